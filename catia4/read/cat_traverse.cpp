// The traversal of the main workspace of a CATIA V4 model: the whole-model
// passes (drafts, CSG and exact solids, volumes, skins, faces, annotations,
// sets), the walk of the main workspace element by element with the mask
// test, and the dispatch of each wanted element to the reader of its type.
// Space dittos lead into their details (cat_ditto.cpp); plain elements take
// the general element path (cat_entity_walk.cpp).
//
// The walk is bounded by the model's own index size rather than by the
// block's slots, and a walk cut at that bound is reported as such.
#include "catia4/read/cat_traverse.h"
#include "brep/brep_transform.h"
#include "catia4/read/cat_walk_internal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_exact_solids.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_solids.h"
#include "gco/dumps.h"
#include "geometry/transform.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

constexpr int CLASS_ENTRIES = MASK_LAST_CLASS + 1;
// The catia ids a warning about many elements names.
constexpr int NAMED_IDS = 10;

// The state of one traversal of the main workspace.
struct Main_walk {
    int model;
    int *gco_ids;
    GCO_block_struct *block;
    int nviews;
    int *views;
    int kept_entmask[CLASS_ENTRIES];
    Cat_xmat xmat;
    // One bit per INDEX double word: the records of the elements the walk
    // was given.
    std::vector<uint64_t> reached;
};

bool master_component(void)
{
    const Translator_options &o = translator_options;
    return o.component != 0 && o.component_name && std::strcmp(o.component_name, "*MASTER") == 0;
}

void fail_element(const Main_walk &w, const Cat_element_props &e)
{
    report_cat_ent_error(w.model, e.jent, e.type);
    translator_options.read_errors = 1;
}

// Entities first .. num_ents - 1 take the new count when the reader kept
// inside the block; false for a count the block cannot hold.
bool take_count(GCO_block_struct *block, int first, int n)
{
    if (n < first || n > block->nalloc) return false;
    block->num_ents = n;
    return true;
}

// ---- whole-model passes --------------------------------------------------------------------------------

int run_csg_pass(Main_walk &w, const char *message)
{
    int n = w.block->num_ents;
    if (read_csg_gco(w.model, w.block->nalloc, 0, w.kept_entmask, w.gco_ids, w.block, &n) != 0) {
        print_progress_error("%s", message);
        translator_options.read_errors = 1;
        return -1;
    }
    take_count(w.block, w.block->num_ents, n);
    return 0;
}

// Each csol lists the B-rep solids read from the same element.
void link_csg_breps(GCO_block_struct *block)
{
    Gco_data *gco_data = block->gco_data;
    for (int c = 0; c < block->num_ents; ++c) {
        Gco_data &csol_record = gco_data[c];
        if (!csol_record.header || csol_record.header->entity_type != 30 || csol_record.he_id <= 0 ||
            !csol_record.entity)
            continue;
        Gco_csol *csol = static_cast<Gco_csol *>(csol_record.entity);
        std::free(csol->vals);
        csol->vals = nullptr;
        csol->nvals = 0;
        for (int b = 0; b < block->num_ents; ++b) {
            Gco_data &brep = gco_data[b];
            if (!brep.header || brep.header->entity_type != 26 || brep.he_id != csol_record.he_id) continue;
            int *vals = static_cast<int *>(std::realloc(csol->vals, sizeof(int) * (csol->nvals + 1)));
            if (!vals) break;
            csol->vals = vals;
            csol->vals[csol->nvals++] = b;
            brep.header->usage = 'g';
        }
    }
}

// The passes before the element walk (drafts, solids, volumes, skins);
// 0, or -1 after a failure that stops the read.
int run_solid_passes(Main_walk &w)
{
    Translator_options &o = translator_options;
    GCO_block_struct *block = w.block;
    int code = 0;
    if (o.csg_entity == 0) {
        if (entmask[MASK_DRAFT] > 0) {
            int n = block->num_ents;
            code = read_draft_gco(w.model, block->nalloc, w.gco_ids, block->gco_data, &n, &w.nviews, &w.views);
            if (code != 0) {
                print_progress_error("Error: processing drafts %d\n", code);
                o.read_errors = 1;
                return -1;
            }
            take_count(block, block->num_ents, n);
        }
        if (o.component != 0) {
            if (!master_component()) {
                for (int k = 0; k < CLASS_ENTRIES; ++k) entmask[k] = 0;
            } else {
                if (o.component == 2) o.ditto_structure = 0;
                if (o.component == 3) o.ditto_structure = 1;
            }
        }
        if (o.struct_read == 1) {
            o.ditto_structure = 1;
            for (int k = 0; k < CLASS_ENTRIES; ++k) entmask[k] = 0;
        }
        if (o.smart && run_csg_pass(w, "ERROR : processing csg solids\n") != 0) return -1;
        if (cat_debug_level == 4) print_progress_debug("Debug: entmask[MASK_BREP] %d\n", entmask[MASK_BREP]);
        if (entmask[MASK_BREP] == 1 && read_solide_gco(w.model, w.gco_ids, block, w.nviews, w.views) != 0) {
            print_progress_error("Error: processing exact solids\n");
            return -1;
        }
    }
    if ((!o.smart && o.csg_entity == 0) || o.csg_entity == -1) {
        if (run_csg_pass(w, "Error: processing csg solids\n") != 0) return -1;
    }
    if (o.csg_entity >= 0) {
        if (entmask[MASK_BREP] == 1) {
            if (o.csg_entity > 0) {
                cat_single_entity = o.csg_entity;
                cat_single_link_cursor = 3;
            }
            if ((code = read_vol_gco(w.model, w.gco_ids, block, w.nviews, w.views)) != 0) {
                print_progress_error("Error: processing volumes %d\n", code);
                o.read_errors = 1;
                return -1;
            }
        }
        if (entmask[MASK_SKIN] == 1) {
            if (o.csg_entity > 0) {
                cat_single_entity = o.csg_entity;
                cat_single_link_cursor = 3;
            }
            if ((code = read_skin_gco(w.model, 1, w.gco_ids, block, w.nviews, w.views)) != 0) {
                print_progress_error("Error: processing skins %d\n", code);
                o.read_errors = 1;
                return -1;
            }
        }
        cat_single_entity = 0;
    }
    if (o.csg_brep) link_csg_breps(block);
    return 0;
}

// ---- dittos, draw dittos and draw symbols ------------------------------------------------------------------

// A draw ditto's or symbol's new entities go onto its background plane.
void place_on_plane(Main_walk &w, int type, int plane, int first)
{
    GCO_block_struct *block = w.block;
    Gco_data *gco_data = block->gco_data;
    const char *label = type == 90 ? "draw ditto" : "draw symbol";
    if (is_draw_bpln(gco_data, block->num_ents, plane)) {
        for (int id = first; id < block->num_ents; ++id) {
            if (!gco_data[id].header) continue;
            gco_data[id].header->realm = 'd';
            gco_data[id].header->realm_id = plane;
        }
        return;
    }
    double transform[4][3];
    const bool moved = get_bpln_transform(w.model, plane, transform) == 0;
    if (cat_debug_level == 4) {
        print_progress_debug("Debug: %s in VIEW bpln %d\n", label, plane);
        for (const auto &row : transform) print_progress_debug("Debug: transform [%f,%f,%f]\n", row[0], row[1], row[2]);
    }
    for (int id = first; id < block->num_ents; ++id) {
        Gco_entity_header *header = gco_data[id].header;
        if (!header) continue;
        const int t = header->entity_type;
        const bool annotation = t == 37 || t == 4 || t == 38 || (type == 95 && t == 11);
        if (moved && !annotation) transform_entity(&gco_data[id], transform);
        header->realm = 'v';
        header->realm_id = plane;
    }
    if (cat_debug_level == 20) {
        print_progress_debug("Debug: after translation onto drawing\n");
        for (int id = first; id < block->num_ents; ++id) print_gco_data(&gco_data[id]);
    }
}

// Space ditto (28), draw ditto (90) or draw symbol (95) of the main workspace.
void read_ditto_or_symbol(Main_walk &w, Cat_element_props &e)
{
    Translator_options &o = translator_options;
    GCO_block_struct *block = w.block;
    if (e.type == 28 && o.component == 1 && master_component()) return;
    const char *label = e.type == 28 ? "ditto" : e.type == 90 ? "draw ditto" : "draw symbol";
    const int first = block->num_ents;
    int kept_layers[LAYMASK_SIZE];
    std::memcpy(kept_layers, laymask, sizeof laymask);
    for (int &layer : laymask) layer = 1;

    int n = first, result = 0;
    if (e.type == 28) {
        result = RD_ditto_CATIA(w.model, e.jent, 0, w.kept_entmask, block, w.gco_ids, &n, w.nviews, w.views);
    } else if (ensure_free_slots(block, CAT_READER_HEADROOM, w.nviews, w.views)) {
        const int rgb = colour_as_rgb(w.model, e.colour);
        result = e.type == 90 ? RD_dditto_CATIA(w.model, e.jent, 0, rgb, block, w.gco_ids, e.plane, &n, w.nviews, w.views)
                              : RD_dsymbol_CATIA(w.model, e.jent, &e.layer, e.sho, 0, rgb, block, w.gco_ids, e.plane,
                                                 &n, w.nviews, w.views);
        if (take_count(block, first, n)) place_on_plane(w, e.type, e.plane, first);
        else result = -1;
    } else {
        result = report_block_full(e.jent);
    }
    if (result < 0) print_progress_error("Error: in %s processing %d\n", label, result);
    if (block->num_ents > first && o.ent_messages && (o.ditto_structure == 0 || e.type == 95)) {
        print_cat_ent_processed(w.model, e.jent, e.layer, label, -1);
        print_progress_read(" ***%s entities from %d to %d\n", label, first, block->num_ents - 1);
    }
    std::memcpy(laymask, kept_layers, sizeof laymask);
}

// ---- the readers of the other element types -------------------------------------------------------------------

// Readers that make their entities from the raw data; 0 read, -1 failed.
int read_from_data(Main_walk &w, const Cat_element_props &e)
{
    GCO_block_struct *block = w.block;
    if (read_cat_xmat(w.model, e.jent, e.lmat, &w.xmat) != 0) return -1;
    if ((e.type == 163 || e.type == 164) &&
        !ensure_free_slots(block, pipe_entity_bound(w.xmat.data, e.lmat), w.nviews, w.views))
        return report_block_full(e.jent);
    const int before = block->num_ents;
    int n = before, ier = 0;
    switch (e.type) {
    case 18: dr_cat_str(w.xmat.data, e.lmat, e.jent, e.layer, e.colour, block->gco_data, &n, &ier); break;
    case 163:
        if (translator_options.pipelines == 2)
            dr_cat_pipe_group(w.xmat.data, e.lmat, e.jent, e.layer, e.colour, block->gco_data, &n, &ier);
        else
            dr_cat_pipe(w.xmat.data, e.lmat, e.jent, e.layer, e.colour, block->gco_data, &n, &ier);
        break;
    case 164: dr_cat_pipe(w.xmat.data, e.lmat, e.jent, e.layer, e.colour, block->gco_data, &n, &ier); break;
    case 165: dr_cat_gpr(w.xmat.data, e.lmat, e.jent, e.layer, e.colour, block->gco_data, &n, &ier); break;
    case 85:
    case 92: {
        const int r = e.type == 85 ? dr_cat_dpg(w.model, e.jent, e.lmat, w.xmat.data, e.layer, block, w.nviews, w.views)
                                   : dr_cat_dlg(w.model, e.jent, e.lmat, w.xmat.data, e.layer, block, w.nviews, w.views);
        if (r != 0 || block->num_ents < before || block->num_ents > block->nalloc) return -1;
        read_element_texts(w.model, e.jent, e.layer, e.colour, e.type, block, w.nviews, w.views);
        if (translator_options.ent_messages)
            print_progress_read("%s catia id %d layer %d processed - gco ids %d to %d\n",
                                e.type == 85 ? "draw point grid" : "draw line grid", e.jent, e.layer, before,
                                block->num_ents - 1);
        return 0;
    }
    default: return 0;
    }
    // Entities a failing pipe made before its failure stay in the model.
    if (!take_count(block, before, n) || ier != 0) return -1;
    // A bar without a section makes nothing and is no failure; a pipe that
    // makes no entity leaves its element out of the model, so it is
    // reported as a failed element.
    if (n == before) return (e.type == 18 || e.type == 165) ? 0 : -1;
    set_gco_id(w.gco_ids, e.jent, n - 1);
    return 0;
}

// Composite curves, isolated solids, NURBS curves and surfaces.
int read_multi_entity(Main_walk &w, const Cat_element_props &e)
{
    GCO_block_struct *block = w.block;
    const int before = block->num_ents;
    int n = before;
    if (e.type == 24) {
        if (!ensure_free_slots(block, count_ccv_entities(w.model, e.jent, 0) + 1, w.nviews, w.views))
            return report_block_full(e.jent);
        const int r = dr_cat_ccv(w.model, e.jent, e.layer, e.colour, 'n', &n, block->gco_data);
        // Members made before a failing one stay in the model.
        if (!take_count(block, before, n) || r != 0) return -1;
        print_cat_ent_processed(w.model, e.jent, e.layer, "composite curve", -1);
    } else if (e.type == 17 || e.type == 117) {
        const int r = RD_isol_CATIA(w.model, e.jent, block->gco_data, w.gco_ids, &n);
        const bool kept = take_count(block, before, n);
        const int last = block->num_ents - 1;
        // The reader names and colours its bodies itself: a TAG and a colour
        // given here again would stand twice on the last one.
        if (r == 0 && kept && last >= before)
            read_element_texts(w.model, e.jent, e.layer, e.colour, e.type, block, w.nviews, w.views);
        // The solid's views are recorded even for a solid that failed part
        // way, when it left an entity behind.
        if (kept && last >= before)
            set_entity_view_visibility(w.model, block->gco_data, block->num_ents, last, e.jent, nullptr, 0, e.type,
                                       w.nviews, w.views);
        return r == 0 && kept ? 0 : -1;
    } else {
        if (!(mask_class_entry(e.type, e.subtype) & 4)) return 0;
        const int r = e.type == 46 ? dr_cat_nurbs_crv(w.model, e.jent, e.type, e.layer, e.colour, e.sho, w.gco_ids, &n,
                                                      block->gco_data)
                                   : dr_cat_nurbs_srf(w.model, e.jent, e.type, e.layer, e.colour, e.sho, w.gco_ids, &n,
                                                      block->gco_data);
        if (r != 0 || !take_count(block, before, n)) return -1;
    }
    read_element_texts(w.model, e.jent, e.layer, e.colour, e.type, block, w.nviews, w.views);
    return 0;
}

// One wanted element of the main workspace, by type; 0 read or passed
// over, -1 failed, -2 the block is full (the walk stops).
int dispatch_element(Main_walk &w, Cat_element_props &e)
{
    switch (e.type) {
    case 28:
    case 90:
    case 95: read_ditto_or_symbol(w, e); return 0;
    case 98: case 91: case 102: case 100: case 99:   // the annotation pass reads these
    case 13: case 35: case 317:                      // the skin and volume passes read these
        return 0;
    case 17: case 117:
        // One slot per body, however many bodies the solid holds.
        if (!reserve_isol_slots(w.block, e.jent, 1)) return report_block_full(e.jent);
        return read_multi_entity(w, e);
    case 24: case 46: case 47:
        if (!ensure_free_slots(w.block, CAT_READER_HEADROOM, w.nviews, w.views)) return report_block_full(e.jent);
        return read_multi_entity(w, e);
    case 8: {
        int slot = -1;
        const int r = read_axis_element(w.model, e, 'n', &w.xmat, w.block, w.gco_ids, w.nviews, w.views, &slot);
        return r == 1 ? 0 : r;
    }
    case 18: case 163: case 164: case 165: case 85: case 92:
        if (!ensure_free_slots(w.block, CAT_READER_HEADROOM, w.nviews, w.views)) return report_block_full(e.jent);
        return read_from_data(w, e);
    default: break;
    }
    if (!general_element_label(e.type, e.subtype)) return 0;
    int slot = -1;
    const int r = read_general_element(w.model, e, General_path_mode{'n', true, 1, true}, &w.xmat, w.block, w.gco_ids,
                                       w.nviews, w.views, &slot);
    return r == 1 ? 0 : r;
}

// ---- elements no walk reads ------------------------------------------------------------------------------

// Every element of the main workspace that the walk passes over without a
// rule for it: a damaged type byte (one warning with the count and the
// first ten catia ids), or a record of a wanted kind that leads to no data,
// no curve kind or a broken pipe ring (its error line and the read-error
// flag). The masks still decide whether a damaged element was wanted.
void report_unread_elements(const Main_walk &w, const std::vector<Cat_unread_element> &unread)
{
    int unknown = 0;
    std::string ids;
    for (const Cat_unread_element &u : unread) {
        if (u.reason == CAT_UNREAD_UNKNOWN_TYPE) {
            if (unknown++ < NAMED_IDS) {
                ids += ' ';
                ids += std::to_string(u.element);
            }
            continue;
        }
        int layer = 0, ier = 0;
        if (u.element > 0) cirlay(&w.model, &u.element, &layer, &ier);
        const int type = u.type <= -1001 ? 163 : u.type;
        if (gcheck_mask_cat(type, 1, &layer, 1) <= 0) continue;
        if (u.element > 0) report_cat_ent_error(w.model, u.element, type);
        else print_progress_error("Error: for catia index record %d type %d - no data record\n", u.record / 2 + 1, type);
        translator_options.read_errors = 1;
    }
    if (unknown > 0)
        print_progress_warn("Warning: %d element%s of unknown type not read, catia ids%s\n", unknown,
                            unknown == 1 ? "" : "s", ids.c_str());
}

// The elements of the main workspace's rings that the walk was never given:
// a DATA pointer damaged into another element's makes the walk go on from
// that element's place in the rings, past the records between. One warning
// with the count and the first ten catia ids, and the read-error flag, for
// the elements are lost.
void report_unreached_elements(const Main_walk &w)
{
    int types[CAT_WANTED_TYPES_MAX], counts[CAT_WANTED_TYPES_MAX];
    const int ntyp = build_wanted_types(entmask[MASK_DRAFT] > 0 ? 1 : 0, types, counts);
    int count = 0;
    std::vector<int> first;
    count_unreached_elements(&w.model, &ntyp, types, w.reached, NAMED_IDS, &count, &first);
    if (count == 0) return;
    std::string ids;
    // Two appends, not a joined temporary: g++ 12 warns falsely (-Wrestrict) on that at -O2.
    for (int id : first) {
        ids += ' ';
        ids += std::to_string(id);
    }
    print_progress_warn("Warning: %d element%s of the model index not reached, catia ids%s\n", count,
                        count == 1 ? "" : "s", ids.c_str());
    translator_options.read_errors = 1;
}

// Marks the INDEX record of an element the walk was given.
void note_reached_element(Main_walk &w, int element)
{
    const int record = element > 0 ? get_elem_index_word(element) : -1;
    if (record < 0) return;
    const size_t bit = static_cast<size_t>(record) / 2;
    if (bit / 64 < w.reached.size()) w.reached[bit / 64] |= uint64_t{1} << (bit % 64);
}

// The elements of the main workspace that the walk will pass over.
std::vector<Cat_unread_element> find_unread_main_elements(const Main_walk &w)
{
    int types[CAT_WANTED_TYPES_MAX], counts[CAT_WANTED_TYPES_MAX];
    const int ntyp = build_wanted_types(entmask[MASK_DRAFT] > 0 ? 1 : 0, types, counts);
    std::vector<Cat_unread_element> unread;
    // A broken ring is the walk's own error to report.
    find_unread_elements(&w.model, &ntyp, types, &unread);
    return unread;
}

// ---- the element walk ----------------------------------------------------------------------------------

int walk_main_workspace(Main_walk &w)
{
    Translator_options &o = translator_options;
    GCO_block_struct *block = w.block;
    int jent = 0;
    // Not the block's slots: they grow below while the walk reads.
    const int bound = cat_walk_bound();
    // Records begin on double words: one bit for each of the block's.
    w.reached.assign(static_cast<size_t>(get_block_size(CAT_BLOCK_INDEX)) / 8 / 64 + 1, 0);
    for (int step = 0; step < bound; ++step) {
        if (3LL * block->num_ents > 2LL * block->nalloc)
            realloc_gco_data(block, 3 * block->num_ents, w.nviews, w.views);
        Cat_element_props e{};
        e.jent = jent;
        const int code = next_element(w.model, &e);
        if (code != 0) {
            print_progress_error("Error: next entity error %d\n", code);
            if (code != CAT_IER_OTHER_PLANE) {
                o.read_errors = 1;
                return -1;
            }
            if (e.jent > 0) jent = e.jent;
            note_reached_element(w, e.jent);
            continue;
        }
        if (e.jent < 0) return 0;
        jent = e.jent;
        note_reached_element(w, e.jent);

        bool wanted = e.jent > 0 && gco_ids_has(w.gco_ids, e.jent) && w.gco_ids[e.jent] < 0 &&
                      check_set_mask(w.model, e.jent) != 0 &&
                      (check_tag_mask(w.model, e.jent) != 0 || e.type == 28) &&
                      gcheck_mask_cat(e.type, e.subtype, &e.layer, e.sho) > 0;
        if (wanted && entmask[MASK_DRAFT] > 0) {
            entity_bpln(w.model, e.jent, e.type, e.subtype, &e.plane);
            if (e.plane > 0 && !bpln_in_drawing(e.plane, block->gco_data, block->num_ents)) wanted = false;
        }
        if (cat_debug_level == 4)
            print_progress_debug("Debug: in read_cat_gco_block jent %d wanted %d\n", e.jent, wanted ? 1 : 0);
        if (!wanted) continue;
        const int r = dispatch_element(w, e);
        if (r == -2) return -1;
        if (r == -1) fail_element(w, e);
    }
    // More steps than the model has records: the workspace ring is damaged.
    print_progress_error("Error: next entity error %d\n", CAT_IER_BOUND);
    o.read_errors = 1;
    return -1;
}

}  // namespace

// The bound of every walk over a workspace: the model's INDEX records. A
// sound ring passes each record once, so no sound walk takes more steps,
// while a damaged ring that never closes still ends. The block's slots,
// which the reads grow, a detail's estimated count or a fixed number of
// steps would each cut a large model or detail short.
int cat_walk_bound(void)
{
    return cat_model_state.max_index_records > 0 ? cat_model_state.max_index_records : 1;
}

// ---- the traversal ---------------------------------------------------------------------------------------

namespace {

// Every element read is given its colour, most after their name: each
// record's first attribute list is made with room for both, and the room is
// put back when the read ends.
struct Name_and_colour_room {
    const int before = set_first_attribute_room(2);
    Name_and_colour_room() = default;
    Name_and_colour_room(const Name_and_colour_room &) = delete;
    Name_and_colour_room &operator=(const Name_and_colour_room &) = delete;
    ~Name_and_colour_room() { set_first_attribute_room(before); }
};

}  // namespace

int read_cat_gco(int model, int *gco_ids, GCO_block_struct *block, int count)
{
    const Name_and_colour_room attribute_room;
    Translator_options &o = translator_options;
    cat_single_entity = 0;
    cat_single_link_cursor = 3;
    cat_csg_read_mode = 0;
    Main_walk w{};
    w.model = model;
    w.gco_ids = gco_ids;
    w.block = block;
    // Readers that get only the block's array learn its room from here.
    Exact_block_scope exact_block(block);
    std::memcpy(w.kept_entmask, entmask, sizeof w.kept_entmask);
    if (alloc_cat_xmat(&w.xmat) != 0) {
        print_progress_error("Error: no malloc of xmat\n");
        return -1;
    }

    int result = run_solid_passes(w);
    if (result == 0 && o.csg_entity == 0) {
        int code = 0;
        if (entmask[MASK_FACE] == 1) {
            if ((code = read_fac_gco_block(model, gco_ids, block, w.nviews, w.views)) != 0) {
                print_progress_error("Error: processing faces %d\n", code);
                o.read_errors = 1;
                result = -1;
            } else {
                print_progress_info(" \n");
            }
        }
        if (result == 0) {
            const std::vector<Cat_unread_element> unread = find_unread_main_elements(w);
            result = walk_main_workspace(w);
            report_unread_elements(w, unread);
            if (result == 0) report_unreached_elements(w);
        }
        if (result == 0 && entmask[MASK_DRAFT] > 0) {
            int n = block->num_ents;
            if ((code = read_all_ann_gco(model, block->nalloc, gco_ids, block, &n, w.nviews, w.views)) != 0) {
                print_progress_error("Error: %d processing annotation.\n", code);
                o.read_errors = 1;
                result = -1;
            } else {
                take_count(block, block->num_ents, n);
            }
        }
        if (result == 0 && o.set_read) read_sets_gco(model, block, count);
    }
    // Partial degeneracies are fixed by the model read that called this one,
    // once, with its message; fixing them here as well would run the fix twice.
    free_cat_xmat(&w.xmat);
    std::free(w.views);
    if (o.component != 0) std::memcpy(entmask, w.kept_entmask, sizeof w.kept_entmask);
    return result;
}
