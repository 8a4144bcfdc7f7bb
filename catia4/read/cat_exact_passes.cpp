// The exact-solid passes over one CATIA V4 workspace: SOLIDEs body by body,
// standalone volumes, skins and Skd elements, and (in detail workspaces)
// the faces no earlier pass consumed. Each pass picks its elements, hands
// them to their reader and finishes the result: CATIA id, layer, name,
// colour, view visibility, mass properties and opacity. Also the body list
// of a SOLIDE and the marking of a SOLIDE that is not read.
//
// Before each element the pass makes room in the block for the element's
// worst case (its faces' records counted from their boundary lists); a
// failed element never stops its pass.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "brep/output_prep.h"
#include "brep/solid_checks.h"
#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_elements.h"
#include "catia4/read/cat_exact_internal.h"
#include "catia4/read/cat_exact_solids.h"
#include "catia4/read/cat_faces.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_solids.h"
#include "catia4/read/cat_traverse.h"
#include "catia4/read/cat_walk_internal.h"
#include "gco/attributes.h"
#include "gco/topology.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/progress.h"

using namespace cat_exact;

namespace {

constexpr int SOLIDE_TYPE = 317;
constexpr int BODY_LIST_SUBTYPE = 1;
constexpr int BODY_SUBTYPE = 0;
constexpr int IER_SHORT_RECORD = 1997;
constexpr int IER_NO_BODY_LIST = 1996;

// The block grown for what the element may need; a reader that still runs
// out fails the element with its message.
void reserve_for(GCO_block_struct *block, int model, int element, bool standalone)
{
    reserve_block_slots(block, exact_slots_needed(model, element, standalone) + CAT_READER_HEADROOM);
}

// The INDEX record of element i's linked elements (link words 10 up to twice
// the record length minus 1); false when the record is too short.
bool linked_records(int i, std::vector<int> *out)
{
    out->clear();
    const int length = get_index_record_length(i);
    if (length < 0 || 2 * length - 10 < 1) return false;
    for (int w = 10; w < 2 * length; ++w) {
        const int r = get_index_ptr(i, w);
        if (r >= 0) out->push_back(r);
    }
    return true;
}

// A body of a SOLIDE's body list: a record of type -2 and subtype 0. While
// the option csg_entity is positive the type rules answer 7 (a volume) for
// those records, and the solid pass of a detail runs whatever that option
// says: its bodies would be lost.
bool is_solide_body(int r)
{
    const int type = get_elem_type(r);
    return get_elem_subtype(r) == BODY_SUBTYPE &&
           (type == -2 || (type == 7 && translator_options.csg_entity > 0));
}

// The bodies of a SOLIDE, in link order, each once; the error code.
int solid_bodies(int solid, std::vector<int> *bodies)
{
    bodies->clear();
    const int i = get_elem_index_word(solid);
    std::vector<int> links;
    if (i < 0 || !linked_records(i, &links)) return IER_SHORT_RECORD;
    int list = -1;
    for (int r : links)
        if (get_elem_type(r) == -2 && get_elem_subtype(r) == BODY_LIST_SUBTYPE) {
            list = r;
            break;
        }
    if (list < 0) return IER_NO_BODY_LIST;
    if (!linked_records(list, &links)) return IER_SHORT_RECORD;
    for (int r : links) {
        if (!is_solide_body(r)) continue;
        // The body's number from its DATA pointer, the flag byte masked
        // under KS_QRN_FULL_DRA as every pointer of such a model; none (a
        // null or unreadable pointer) is no body.
        const int data = get_index_data_addr(4 * r);
        const int id = data <= 0 ? 0 : data / 8 + 1;
        // A body listed twice would be read twice into one solid.
        if (id <= 0 || id == solid || std::find(bodies->begin(), bodies->end(), id) != bodies->end()) continue;
        bodies->push_back(id);
    }
    return 0;
}

// One body of the solid pass's table.
struct Body_entry {
    int tag;            // tag-mask value of the solid
    int body;
    int solid;
    int colour;         // index
    int opacity;        // 255 opaque, 100 transparent
    int colour_default;
    int layer;
};

bool selected_by_masks(int model, int element, int type, int subtype, int *layer, int show)
{
    return gcheck_mask_cat(type, subtype, layer, show) > 0 && check_set_mask(model, element) != 0 &&
           check_tag_mask(model, element) != 0;
}

// The faces of every shell of the body at id.
std::vector<int> body_faces(Gco_data *gco_data, int id)
{
    std::vector<int> faces;
    if (record_type(gco_data, id) != GCO_BSOLID && record_type(gco_data, id) != GCO_OPEN_SOLID) return faces;
    const auto *brep = static_cast<const Gco_brep *>(gco_data[id].entity);
    if (!brep) return faces;
    int total = 0;
    for (int s = 0; s < brep->nshells; ++s) total += brep->nfaces[s];
    for (int k = 0; k < total; ++k)
        if (record_type(gco_data, brep->faceid[k]) == GCO_FACE) faces.push_back(brep->faceid[k]);
    return faces;
}

void heal_degenerate_surfaces(Gco_data *gco_data, int first)
{
    const Translator_options &o = translator_options;
    if (o.heal_degen_surf != 1) return;
    const double units = o.units > 0.0 ? o.units : 1.0;
    check_degenerate_surface_topology(gco_data, first, o.heal_value / units);
}

// Steps next_entity with the drawing switch cleared; 0 or its code.
int next_exact_element(int model, Cat_element_props *e)
{
    const int kept = entmask[MASK_DRAFT];
    entmask[MASK_DRAFT] = 0;
    const int code = next_element(model, e);
    entmask[MASK_DRAFT] = kept;
    return code;
}

// The growth step of the volume and skin passes before each element.
void grow_before_element(GCO_block_struct *block, int nviews, int *views)
{
    if (static_cast<double>(block->nalloc) < 1.5 * static_cast<double>(block->num_ents) &&
        3LL * block->num_ents <= INT_MAX)
        realloc_gco_data(block, 3 * block->num_ents, nviews, views);
}

// One body of the solid pass read and finished.
void finish_solid_body(int model, const std::vector<Body_entry> &table, size_t k, int first, int *gco_ids,
                       GCO_block_struct *block, int nviews, int *views, bool *warned)
{
    const Translator_options &o = translator_options;
    const Body_entry &b = table[k];
    const int nsame = static_cast<int>(
        std::count_if(table.begin(), table.end(), [&](const Body_entry &x) { return x.solid == b.solid; }));
    char ident[IDENT_SIZE];
    const bool ident_ok = element_ident(b.solid, ident);
    debug4("Debug: in read_solide_cat get_ident ier %d\n", ident_ok ? 0 : 1);
    print_progress_read("Catia solid %s catia id %d gco entid %d layer %d\n", ident, b.solid, first, b.layer);
    block->gco_data[first].he_id = b.solid;
    if (block->gco_data[first].header) {
        block->gco_data[first].header->layer_number = b.layer;
        set_entity_view_visibility(model, block->gco_data, block->num_ents, first, b.solid, nullptr, 0, SOLIDE_TYPE,
                                   nviews, views);
        reserve_block_slots(block, CAT_READER_HEADROOM);
        // The texts take the SOLIDE's colour index: the text reader makes
        // the RGB of an index itself, and an RGB given here would be taken
        // for an index and converted a second time.
        read_element_texts(model, b.solid, b.layer, b.colour, SOLIDE_TYPE, block, nviews, views);
        read_cat_attributes(model, b.solid, SOLIDE_TYPE, &block->gco_data[first]);
        if (o.mprops == MPROPS_ON) {
            if (nsame == 1) {
                if (!add_solid_mass_props(model, b.solid, ident, block->gco_data, first,
                                          "Validation props for solid %s catia id %d\n"))
                    print_progress_warn("Warning: No mass props available for solid %s\ncatia id %d\n", ident, b.solid);
            } else if (!*warned) {
                print_progress_warn(
                    "Warning: Unable to read mass props for solid %s\ncatia id %d as consists of more than 1 volume\n",
                    ident, b.solid);
                *warned = true;
            }
        }
    }
    Gco_data *gco_data = block->gco_data;
    if (names_on()) {
        size_t start = k;
        while (start > 0 && table[start - 1].solid == b.solid) --start;
        const size_t rank = k - start;
        if (rank == 0) {
            add_tag_attribute(gco_data, first, ident);
        } else {
            char name[IDENT_SIZE + 16];
            std::snprintf(name, sizeof name, "%s#%d", ident, static_cast<int>(rank));
            add_tag_attribute(gco_data, first, name);
        }
    }
    const int rgb = rgb_of(model, b.colour);
    force_colour(gco_data, first, rgb);
    const std::vector<int> faces = body_faces(gco_data, first);
    if (!(o.face_colours == 1 && b.colour_default != 0))
        for (int f : faces) force_colour(gco_data, f, rgb);
    if (b.opacity == OPACITY_TRANSPARENT)
        for (int f : faces) add_material_attribute(gco_data, f, OPACITY_TRANSPARENT, OPACITY_TRANSPARENT, MATERIAL_OPACITY);
    heal_degenerate_surfaces(gco_data, first);
    if (b.tag == 0) {
        // Read only to consume its elements: they stay read, without an
        // entity of their own, so no map entry names a slot given back.
        for (int id = first; id < block->num_ents; ++id) {
            const int element = gco_data[id].he_id;
            if (element > 0 && map_get(gco_ids, element) == id) map_set(gco_ids, element, 0);
            delete_gco_entity(gco_data, id);
            gco_data[id].he_id = GCO_ID_VACANT;
            gco_data[id].tg_id = GCO_ID_VACANT;
        }
        block->num_ents = first;
    }
}

}  // namespace

int exact_slots_needed(int model, int element, bool standalone, int depth)
{
    long long need = 1;
    int current = 0;
    const int bound = boundary_walk_bound(element);
    for (int step = 0; step < bound; ++step) {
        int next = 0, end = 0, ier = 0;
        next_boundary_entity(&model, &element, &current, &next, &end, &ier);
        if (ier != 0 || end != 0) break;
        current = next;
        int type = 0, stype = 0, lmat = 0, layer = 0, show = 0, colour = 0, cdef = 0;
        if (entity_info(model, next, &type, &stype, &lmat, &layer, &show, &colour, &cdef) != 0) continue;
        if (type == 6)
            need += (standalone ? 1 : 0) + face_slots_needed(std::max(count_face_edges(model, next), 0), standalone);
        else if (depth == 0)
            need += exact_slots_needed(model, next, standalone, 1);
        if (need > INT_MAX / 4) return INT_MAX / 4;
    }
    return static_cast<int>(need);
}

// ---- SOLIDE bodies -------------------------------------------------------------------------------

void count_solid_bodies(int solid, int *count)
{
    std::vector<int> bodies;
    *count = solid_bodies(solid, &bodies) == 0 ? static_cast<int>(bodies.size()) : -1;
}

void list_solid_bodies(int solid, int *count, int *ids, int capacity)
{
    std::vector<int> bodies;
    if (solid_bodies(solid, &bodies) != 0) {
        *count = -1;
        return;
    }
    *count = static_cast<int>(std::min<size_t>(bodies.size(), capacity > 0 ? static_cast<size_t>(capacity) : 0));
    std::copy(bodies.begin(), bodies.begin() + *count, ids);
}

int set_nosolide_gco(int model, int solid, int *gco_ids)
{
    debug4("Debug: in set_nosolide_gco\n");
    std::vector<int> bodies;
    if (solid_bodies(solid, &bodies) != 0 || bodies.empty()) return 0;
    for (int body : bodies) {
        int current = 0;
        const int faces = boundary_walk_bound(body);
        for (int step = 0; step < faces; ++step) {
            int face = 0, end = 0, ier = 0;
            next_boundary_entity(&model, &body, &current, &face, &end, &ier);
            // A step that reports an error is not repeated: the same step
            // gives the same error again until the walk bound.
            if (ier != 0 || end != 0) break;
            current = face;
            map_set(gco_ids, face, 0);
            int support = 0, type = 0, sier = 0;
            get_support_element(&model, &face, &support, &type, &sier);
            if (sier == 0 && support > 0) map_set(gco_ids, support, 0);
            int edge_at = 0;
            const int edges = boundary_walk_bound(face);
            for (int e = 0; e < edges; ++e) {
                int edge = 0, eend = 0, eier = 0;
                next_boundary_entity(&model, &face, &edge_at, &edge, &eend, &eier);
                if (eier != 0 || eend != 0) break;
                edge_at = edge;
                int curve = 0, count = 0, cier = 0;
                cirmnp(&model, &edge, &curve, &count, &cier);
                if (cier == 0 && count == 1) map_set(gco_ids, curve, 0);
            }
        }
    }
    return 0;
}

// ---- the solid pass ------------------------------------------------------------------------------

int read_solide_gco(int model, int *gco_ids, GCO_block_struct *block, int nviews, int *views)
{
    const Translator_options &o = translator_options;
    debug4("Debug: in read_solide_gco\n");
    if (entmask[MASK_SOLID] <= 0 && entmask[MASK_CSG] <= 0 && entmask[MASK_BREP] <= 0) return 0;
    debug4("Debug: in read_solide_gco MASK_SOLID or MASK_CSG set to 1\n");
    Exact_block_scope scope(block);
    std::vector<Body_entry> table;
    const int types[1] = {SOLIDE_TYPE};
    // The walk is bounded by the model's element count rather than a fixed
    // 50000 steps: no ring holds more elements than the model, and a ring
    // past 50000 elements keeps its later SOLIDEs.
    int yielded = 0;
    walk_workspace(model, 1, types, nullptr, [&](int solid) {
        // A ring that leads back to the element just handed over hands it
        // over again: it is handled once.
        if (solid == yielded) return true;
        yielded = solid;
        int type = 0, subtype = 0, lmat = 0, layer = 0, show = 0, colour = 0, cdef = 0;
        if (entity_info(model, solid, &type, &subtype, &lmat, &layer, &show, &colour, &cdef) != 0) {
            debug4("Debug: in read_solide_gco entity_info error\n");
            type = SOLIDE_TYPE;
            layer = 1;
            show = 1;
        }
        if (type == 17 && subtype == 2) type = SOLIDE_TYPE;
        const bool selected = gcheck_mask_cat(type, subtype, &layer, show) > 0 && check_set_mask(model, solid) != 0;
        const bool chosen = selected && (map_get(gco_ids, solid) < 0 || o.csg_brep);
        const int tag = check_tag_mask(model, solid);
        debug4("Debug: in read_solide_gco ichk %d\n", chosen ? 1 : 0);
        if (chosen) {
            char ident[IDENT_SIZE];
            element_ident(solid, ident);
            print_progress_read("Solide %s brep evaluation.\n", ident);
            int opaque = 1, tstatus = 0;
            get_transparency_catia(model, solid, &opaque, &tstatus);
            const int opacity = tstatus == 0 && !opaque ? OPACITY_TRANSPARENT : 255;
            std::vector<int> bodies;
            if (solid_bodies(solid, &bodies) != 0) {
                // A damaged body list fails this SOLIDE alone: ending the
                // pass would drop every SOLIDE found before it as well.
                print_progress_error("Error: counting number of bodies in solid\n");
                translator_options.read_errors = 1;
                return true;
            }
            if (!bodies.empty()) {
                print_progress_read("Solide contains %d bodies\n", static_cast<int>(bodies.size()));
                for (int body : bodies) table.push_back({tag, body, solid, colour, opacity, cdef, layer});
            }
            map_set(gco_ids, solid, 0);
        } else if (type == SOLIDE_TYPE && entmask[MASK_CSG] == 1) {
            set_nosolide_gco(model, solid, gco_ids);
        }
        return true;
    });
    bool warned = false;
    for (size_t k = 0; k < table.size(); ++k) {
        const Body_entry &b = table[k];
        debug4("Debug: in read_solide_gco processing SOL/VOL %d\n", b.body);
        print_progress_read("Processing body number %d\n", static_cast<int>(k + 1));
        reserve_for(block, model, b.body, false);
        const int first = block->num_ents;
        int n = first;
        const int r = RD_volume_CATIA(model, b.body, gco_ids, b.colour, block->gco_data, &n);
        block->num_ents = std::max(n, first);
        if (r < 0) {
            print_progress_error("Error: processing body %d\n", b.body);
            if (b.tag != 0) {
                print_progress_info("Re read body %d as separate faces\n", b.body);
                reserve_for(block, model, b.body, true);
                n = block->num_ents;
                RD_volume_faces_CATIA(model, b.body, gco_ids, block->gco_data, &n);
                block->num_ents = std::max(n, block->num_ents);
            }
            translator_options.read_errors = 1;
            continue;
        }
        if (r >= 1) {
            print_progress_error("Error: processing body %d transfering as open solid\n", b.solid);
            translator_options.read_errors = 1;
        }
        finish_solid_body(model, table, k, first, gco_ids, block, nviews, views, &warned);
    }
    // The feature report runs here, at the end of the exact-solid pass, and
    // not again after the whole read: the solids it sums up are these.
    if (o.face_feat_attr && cat_debug_level == 21)
        report_solid_feature_attributes(block->gco_data, block->num_ents, 1);
    return 0;
}

// ---- the volume and skin passes ----------------------------------------------------------------------

namespace {

// The walk both passes share: the block grown before each step, the element
// search with the drawing switch cleared, and the elements of the wanted
// types not read yet that pass the three masks. visit(e) gives 0, 1 (a
// failure, counted) or -1 (out of memory, which ends the pass with -1). A
// failed search ends it with -2.
template <class Wanted, class Visit>
int walk_exact_pass(int model, int *gco_ids, GCO_block_struct *block, int nviews, int *views, bool split_error_line,
                    Wanted wanted, Visit visit)
{
    int failures = 0;
    Cat_element_props e{};
    for (int step = 0; step < block->nalloc && e.jent >= 0; ++step) {
        grow_before_element(block, nviews, views);
        const int code = next_exact_element(model, &e);
        if (code != 0) {
            if (split_error_line) {
                print_progress_error("Error: next entity search error %d", code);
                print_progress_continue(" entity %d\n", e.jent);
            } else {
                print_progress_error("Error: next entity search error %d entity %d\n", code, e.jent);
            }
            translator_options.read_errors = 1;
            return -2;
        }
        if (e.jent < 1 || !wanted(e.type) || map_get(gco_ids, e.jent) >= 0) continue;
        int layer = e.layer;
        if (!selected_by_masks(model, e.jent, e.type, e.subtype, &layer, e.sho)) continue;
        const int r = visit(e);
        if (r < 0) return -1;
        failures += r;
    }
    if (failures > 0) translator_options.read_errors = 1;
    return 0;
}

}  // namespace

int read_vol_gco(int model, int *gco_ids, GCO_block_struct *block, int nviews, int *views)
{
    const Translator_options &o = translator_options;
    Exact_block_scope scope(block);
    return walk_exact_pass(model, gco_ids, block, nviews, views, false, [](int type) { return type == 7; },
                           [&](const Cat_element_props &e) {
        reserve_for(block, model, e.jent, false);
        const int first = block->num_ents;
        int n = first;
        const int r = RD_volume_CATIA(model, e.jent, gco_ids, e.colour, block->gco_data, &n);
        if (r == FACE_READ_NO_MEMORY) return -1;
        block->num_ents = std::max(n, first);
        if (r >= 0) {
            if (r >= 1) {
                print_progress_error("Error: processing body %d transfering as open solid\n", e.jent);
                translator_options.read_errors = 1;
            }
            char ident[IDENT_SIZE];
            if (!element_ident(e.jent, ident)) ident[0] = '\0';
            if (ident[0] && names_on()) add_tag_attribute(block->gco_data, first, ident);
            if (o.mprops == MPROPS_ON &&
                !add_solid_mass_props(model, e.jent, ident, block->gco_data, first,
                                      "Mass props for volume %s catia id %d\n"))
                print_progress_warn("Warning: No mass props available for volume %s catia id %d\n", ident, e.jent);
            print_progress_read("Catia volume %s catia id %d gco entid %d\n", ident, e.jent, first);
        } else {
            print_progress_error("Error: processing body %d\n", e.jent);
            if (entmask[MASK_FACE] >= 1) {
                print_progress_error("Re read body %d as separate faces\n", e.jent);
                reserve_for(block, model, e.jent, true);
                n = block->num_ents;
                RD_volume_faces_CATIA(model, e.jent, gco_ids, block->gco_data, &n);
                block->num_ents = std::max(n, block->num_ents);
            }
        }
        // The entity left at first, the volume's solid or the first of its
        // faces read alone, is shown where the volume was.
        Gco_data *gco_data = block->gco_data;
        if (first < block->num_ents && gco_data[first].header && gco_data[first].entity) {
            add_colour_attribute(gco_data, first, 100, rgb_of(model, e.colour));
            set_entity_view_visibility(model, gco_data, block->num_ents, first, e.jent, nullptr, 0, 7, nviews, views);
            heal_degenerate_surfaces(gco_data, first);
        }
        return r < 0 ? 1 : 0;
    });
}

int read_skin_gco(int model, int mode, int *gco_ids, GCO_block_struct *block, int nviews, int *views)
{
    (void)mode;
    const Translator_options &o = translator_options;
    Exact_block_scope scope(block);
    return walk_exact_pass(model, gco_ids, block, nviews, views, true,
                           [](int type) { return type == 13 || type == 35; }, [&](const Cat_element_props &e) {
        double sum[5] = {0.0, -1.0, 0.0, 0.0, 0.0};
        reserve_for(block, model, e.jent, false);
        const int first = block->num_ents;
        int n = first;
        const int r = e.type == 13 ? RD_skin_CATIA(model, e.jent, 0, e.colour, e.colour_default, 13, gco_ids,
                                                   block->gco_data, &n, sum)
                                   : RD_skd_CATIA(model, e.jent, e.colour, e.colour_default, gco_ids, block->gco_data,
                                                  &n, sum);
        if (r == FACE_READ_NO_MEMORY) return -1;
        block->num_ents = std::max(n, first);
        if (r < 0) return 1;
        if (r > 0 || first >= block->num_ents) return 0;
        Gco_data *gco_data = block->gco_data;
        char ident[IDENT_SIZE];
        if (!element_ident(e.jent, ident)) ident[0] = '\0';
        if (ident[0] && names_on()) add_tag_attribute(gco_data, first, ident);
        set_entity_view_visibility(model, gco_data, block->num_ents, first, e.jent, nullptr, 0, e.type, nviews, views);
        if (o.mprops == MPROPS_ON) add_sum_mass_props(gco_data, first, sum, "skin", ident, e.jent);
        print_progress_read("Catia skin %s catia id", ident);
        print_progress_continue(" %d gco entid %d\n", e.jent, first);
        return 0;
    });
}

// ---- the face pass of detail workspaces ---------------------------------------------------------------

bool cat_exact::standalone_face_wanted(int model, int element, int type, int subtype, int layer, int show,
                                       const int *gco_ids)
{
    if (element < 1 || type != 6 || !map_has(gco_ids, element) || gco_ids[element] >= 0) return false;
    return selected_by_masks(model, element, type, subtype, &layer, show);
}

int cat_exact::finish_standalone_face(int model, int element, int colour, const int *gco_ids, Gco_data *gco_data,
                                      int count, bool colour_face)
{
    const int body = map_get(gco_ids, element);
    if (body < 1 || body >= count) return -1;
    char ident[IDENT_SIZE];
    if (names_on() && element_ident(element, ident) && ident[0]) add_tag_attribute(gco_data, body, ident);
    const int rgb = rgb_of(model, colour);
    add_colour_attribute(gco_data, body, 100, rgb);
    if (!colour_face) return body;
    const std::vector<int> faces = body_faces(gco_data, body);
    if (!faces.empty() && faces[0] >= 0 && faces[0] < count) add_colour_attribute(gco_data, faces[0], 100, rgb);
    return body;
}

int read_fac_gco(int model, int limit, int *gco_ids, Gco_data *gco_data, int *num_ents)
{
    int next = *num_ents, failures = 0;
    Cat_element_props e{};
    for (int step = 0; step < limit && e.jent >= 0; ++step) {
        const int code = next_element(model, &e);
        if (code != 0) {
            print_progress_error("Error: next entity search error %d entity %d\n", code, e.jent);
            translator_options.read_errors = 1;
            *num_ents = next;
            return -2;
        }
        if (!standalone_face_wanted(model, e.jent, e.type, e.subtype, e.layer, e.sho, gco_ids)) continue;
        const int r = RD_face_tsurf_CATIA(model, e.jent, e.lmat, e.layer, gco_ids, gco_data, &next);
        if (r == FACE_READ_NO_MEMORY) {
            *num_ents = next;
            return -1;
        }
        if (r < 0) {
            ++failures;
            continue;
        }
        finish_standalone_face(model, e.jent, e.colour, gco_ids, gco_data, next, false);
    }
    if (failures > 0) translator_options.read_errors = 1;
    *num_ents = next;
    return 0;
}
