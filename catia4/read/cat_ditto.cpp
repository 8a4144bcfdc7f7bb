// Space dittos and the details they place. With the ditto structure kept, a
// detail is read once into a GCO detail entity and every ditto becomes a GCO
// ditto entity that refers to it; otherwise the detail's elements are read
// again for every ditto and moved into place. The component selection
// (COMPONENT, COMPONENTS, SUBASSY) is carried here too: the component is the
// detail of that name.
//
// Dittos nest, and a damaged model may nest a detail inside itself: every
// detail entered is kept on a bounded stack and one already on it is
// refused, so that neither the counts nor the reads recurse without end.
#include "catia4/read/cat_read.h"
#include "catia4/read/cat_read_state.h"
#include "catia4/read/cat_traverse.h"
#include "brep/brep_transform.h"
#include "catia4/read/cat_walk_internal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_solids.h"
#include "geometry/transform.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/progress.h"

int &detail_reading = cat_read_state.assembly.detail_reading;
int &component_found = cat_read_state.assembly.component_found;

// ---- detail nesting ------------------------------------------------------------------------------

namespace {

constexpr int MAX_DETAIL_NESTING = Cat_assembly_run::MAX_DETAIL_NESTING;
int (&detail_stack)[MAX_DETAIL_NESTING] = cat_read_state.assembly.detail_stack;
int &detail_depth = cat_read_state.assembly.detail_depth;

}  // namespace

bool enter_detail(int workspace)
{
    for (int k = 0; k < detail_depth; ++k) {
        if (detail_stack[k] == workspace) {
            print_progress_error("Error: detail %d is placed inside itself - ditto not read\n", workspace);
            translator_options.read_errors = 1;
            return false;
        }
    }
    if (detail_depth >= MAX_DETAIL_NESTING) {
        print_progress_error("Error: dittos nested deeper than %d details - ditto not read\n", MAX_DETAIL_NESTING);
        translator_options.read_errors = 1;
        return false;
    }
    detail_stack[detail_depth++] = workspace;
    return true;
}

void leave_detail(void)
{
    if (detail_depth > 0) --detail_depth;
}

namespace {

constexpr int CLASS_ENTRIES = MASK_LAST_CLASS + 1;

int &keep_dittos = translator_options.ditto_structure;

bool component_mode_on(void)
{
    return translator_options.component != 0 && translator_options.component_name;
}

bool is_component_name(const char *name)
{
    return component_mode_on() && std::strcmp(name, translator_options.component_name) == 0;
}

bool component_is_master(void)
{
    return component_mode_on() && std::strcmp(translator_options.component_name, "*MASTER") == 0;
}

void restore_parent(int model, int parent, int *ier)
{
    if (parent == 0) set_master_workspace(&model, ier);
    else set_current_workspace(&model, &parent, ier);
}

// The GCO ids of a detail's members.
struct Member_list {
    int *ids = nullptr;
    int count = 0;
    int capacity = 0;
    ~Member_list() { std::free(ids); }
};

bool start_members(Member_list *list, int capacity)
{
    list->ids = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(capacity)));
    if (!list->ids) {
        print_progress_error("Error: malloc of %d failed for ditto ids array\n",
                             static_cast<int>(sizeof(int)) * capacity);
        return false;
    }
    list->capacity = capacity;
    return true;
}

// Adds one member, growing the list to five times what the detail's read
// has added so far when it is full.
bool add_member(Member_list *list, int id, int added)
{
    if (list->count >= list->capacity) {
        long long capacity = 5LL * added;
        if (capacity <= list->count) capacity = list->count + 1;
        if (capacity > 0x3FFFFFFF) capacity = list->count + 1;
        int *ids = static_cast<int *>(std::realloc(list->ids, sizeof(int) * static_cast<size_t>(capacity)));
        if (!ids) {
            print_progress_error("Error: realloc of %d failed for ditto ids array\n",
                                 static_cast<int>(sizeof(int) * capacity));
            return false;
        }
        list->ids = ids;
        list->capacity = static_cast<int>(capacity);
    }
    list->ids[list->count++] = id;
    return true;
}

bool add_members(Member_list *list, int from, int to, int first)
{
    for (int id = from; id < to; ++id)
        if (!add_member(list, id, to - first)) return false;
    return true;
}

// The detail element number (for the solid readers) of a workspace pointer.
int workspace_element(int workspace)
{
    const int address = pointer_address(workspace);
    const int data = address >= 0 ? get_index_data_addr(address) : -1;
    return data > 0 ? data / 8 + 1 : 0;
}

// The ditto's 12 stored reals in native form.
void convert_ditto_transform(const int raw[24], double transform[12])
{
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(raw);
    for (int k = 0; k < 12; ++k) transform[k] = decode_cat_double(bytes + 8 * k);
}

// What the two walks of a detail share: where the entities go and how.
struct Detail_walk {
    int model;
    int detail;                 // workspace pointer
    int *kept_entmask;
    GCO_block_struct *block;
    int *gco_ids;
    int nviews;
    int *views;
    int first;                  // num_ents when the detail's read began
    Member_list *members;       // null: no detail entity is made
    General_path_mode general;
    char ccv_usage;
};

// The passes over a detail workspace (solids, volumes, skins, faces). 0, or
// -1 when a volume or skin pass fails.
int read_detail_passes(const Detail_walk &w, int count, const char *solide_message)
{
    Translator_options &o = translator_options;
    GCO_block_struct *block = w.block;
    const int element = workspace_element(w.detail);
    auto csg_pass = [&]() {
        int n = block->num_ents;
        if (read_csg_gco(w.model, count, element, w.kept_entmask, w.gco_ids, block, &n) != 0) {
            print_progress_error("Error: processing csg solids\n");
            o.read_errors = 1;
        } else {
            block->num_ents = n;
        }
    };
    if (o.smart) csg_pass();
    if (entmask[MASK_BREP] == 1 && read_solide_gco(w.model, w.gco_ids, block, w.nviews, w.views) != 0) {
        print_progress_error("%s", solide_message);
        o.read_errors = 1;
    }
    if (!o.smart) csg_pass();
    int code = 0;
    if (entmask[MASK_BREP] == 1 && (code = read_vol_gco(w.model, w.gco_ids, block, w.nviews, w.views)) != 0) {
        print_progress_error("Error: processing volumes %d\n", code);
        o.read_errors = 1;
        return -1;
    }
    if (entmask[MASK_SKIN] == 1 && (code = read_skin_gco(w.model, 0, w.gco_ids, block, w.nviews, w.views)) != 0) {
        print_progress_error("Error: processing skins %d\n", code);
        o.read_errors = 1;
        return -1;
    }
    if (!ensure_free_slots(block, count + CAT_READER_HEADROOM, w.nviews, w.views)) return report_block_full(element);
    int n = block->num_ents;
    if ((code = read_fac_gco(w.model, count, w.gco_ids, block->gco_data, &n)) != 0) {
        print_progress_error("Error: processing faces %d\n", code);
        o.read_errors = 1;
    }
    if (n > block->num_ents && n <= block->nalloc) block->num_ents = n;
    return 0;
}

// The wanted test of a detail walk (no background plane).
bool detail_element_wanted(int model, Cat_element_props *e, const int *gco_ids)
{
    if (e->jent <= 0 || !gco_ids_has(gco_ids, e->jent) || gco_ids[e->jent] >= 0) return false;
    if (check_set_mask(model, e->jent) == 0) return false;
    if (check_tag_mask(model, e->jent) == 0 && e->type != 28) return false;
    return gcheck_mask_cat(e->type, e->subtype, &e->layer, e->sho) > 0;
}

// Registers entities first .. num_ents - 1 as members of the detail.
bool join_members(const Detail_walk &w, int from)
{
    return !w.members || add_members(w.members, from, w.block->num_ents, w.first);
}

// One wanted element of a detail, by type (nested dittos excepted). 0 read
// or passed over, -1 the element failed, -2 stop the walk.
int read_detail_element(const Detail_walk &w, const Cat_element_props &e, Cat_xmat *xmat)
{
    const int model = w.model;
    GCO_block_struct *block = w.block;
    if (!ensure_free_slots(block, CAT_READER_HEADROOM, w.nviews, w.views)) return report_block_full(e.jent);
    const int before = block->num_ents;
    int n = before;
    switch (e.type) {
    case 17:
    case 117: {
        if (!reserve_isol_slots(block, e.jent, 1)) return report_block_full(e.jent);
        // Bodies made before a failing one stay, so the count takes them.
        const int r = RD_isol_CATIA(model, e.jent, block->gco_data, w.gco_ids, &n);
        if (n < before || n > block->nalloc) return -1;
        block->num_ents = n;
        if (r != 0) return -1;
        return join_members(w, before) ? 0 : -2;
    }
    case 46:
    case 47: {
        if (!(mask_class_entry(e.type, e.subtype) & 4)) return 0;
        const int r = e.type == 46 ? dr_cat_nurbs_crv(model, e.jent, e.type, e.layer, e.colour, e.sho, w.gco_ids, &n,
                                                      block->gco_data)
                                   : dr_cat_nurbs_srf(model, e.jent, e.type, e.layer, e.colour, e.sho, w.gco_ids, &n,
                                                      block->gco_data);
        if (r != 0 || n < before || n > block->nalloc) return -1;
        block->num_ents = n;
        if (!join_members(w, before)) return -2;
        read_element_texts(model, e.jent, e.layer, e.colour, e.type, block, w.nviews, w.views);
        return 0;
    }
    case 24: {
        if (!ensure_free_slots(block, count_ccv_entities(model, e.jent, 0) + 1, w.nviews, w.views))
            return report_block_full(e.jent);
        const int r = dr_cat_ccv(model, e.jent, e.layer, e.colour, w.ccv_usage, &n, block->gco_data);
        if (n < before || n > block->nalloc) return -1;
        block->num_ents = n;
        if (r != 0) return -1;
        print_cat_ent_processed(model, e.jent, e.layer, "composite curve", -1);
        if (!join_members(w, before)) return -2;
        read_element_texts(model, e.jent, e.layer, e.colour, e.type, block, w.nviews, w.views);
        return 0;
    }
    case 163: {
        if (read_cat_xmat(model, e.jent, e.lmat, xmat) != 0) return -1;
        if (!ensure_free_slots(block, pipe_entity_bound(xmat->data, e.lmat), w.nviews, w.views))
            return report_block_full(e.jent);
        int ier = 0;
        dr_cat_pipe(xmat->data, e.lmat, e.jent, e.layer, e.colour, block->gco_data, &n, &ier);
        if (n < before || n > block->nalloc) return -1;
        block->num_ents = n;
        if (ier != 0 || n == before) return -1;
        set_gco_id(w.gco_ids, e.jent, n - 1);
        return join_members(w, before) ? 0 : -2;
    }
    default: {
        if (!general_element_label(e.type, e.subtype) || e.type == 14 || is_drawing_element(e.type)) return 0;
        int slot = -1;
        const int r = read_general_element(model, e, w.general, xmat, block, w.gco_ids, w.nviews, w.views, &slot);
        if (r < 0) return r;
        if (r == 0 && w.members && !add_member(w.members, slot, block->num_ents - w.first)) return -2;
        return 0;
    }
    }
}

// A 3D axis system of a detail read for its structure.
int read_detail_axis(const Detail_walk &w, const Cat_element_props &e, Cat_xmat *xmat)
{
    int slot = -1;
    const int r = read_axis_element(w.model, e, 'g', xmat, w.block, w.gco_ids, w.nviews, w.views, &slot);
    if (r != 0) return r == 1 ? 0 : r;
    if (w.members && !add_member(w.members, slot, w.block->num_ents - w.first)) return -2;
    return 0;
}

// Makes the ditto entity that places the detail entity detail_id.
int make_ditto_entity(GCO_block_struct *block, int detail_id, const double transform[12], int nviews, int *views)
{
    if (!ensure_free_slots(block, 1, nviews, views)) return report_block_full(detail_id);
    double placement[12];
    const double scale = std::sqrt(transform[0] * transform[0] + transform[1] * transform[1] + transform[2] * transform[2]);
    // A zero scale (a damaged ditto) keeps the stored matrix as it is.
    for (int k = 0; k < 9; ++k) placement[k] = scale > 0.0 ? transform[k] / scale : transform[k];
    for (int k = 9; k < 12; ++k) placement[k] = transform[k];
    const int slot = block->num_ents;
    Gco_data &r = block->gco_data[slot];
    r.entity = create_ditto(2710, detail_id, scale, placement);
    r.header = create_entity_header(600, 36, 0, 'm', 'y', 'y', 'n');
    if (!r.entity || !r.header) {
        release_gco_slot(block->gco_data, slot);
        return -1;
    }
    r.tg_id = 0;
    block->num_ents = slot + 1;
    return 0;
}

// Makes the detail entity from the member list; its gco id, or -1.
int make_detail_entity(GCO_block_struct *block, int detail, const char *name, Member_list *members, int first,
                       int nviews, int *views)
{
    if (!ensure_free_slots(block, 1, nviews, views)) return report_block_full(detail);
    if (block->num_ents > first) print_progress_read("***detail entities from %d to %d\n", first, block->num_ents - 1);
    const int slot = block->num_ents;
    Gco_data *gco_data = block->gco_data;
    gco_data[slot].entity = create_detail(2700, members->count, members->ids);
    gco_data[slot].header = create_entity_header(600, 35, 0, 'm', 'y', 'y', 'g');
    if (!gco_data[slot].entity || !gco_data[slot].header) {
        release_gco_slot(gco_data, slot);
        return -1;
    }
    gco_data[slot].he_id = detail;
    gco_data[slot].tg_id = 0;
    if (name[0]) {
        print_progress_read("catia detail %s id %d processed - gco id %d\n", name, detail, slot);
        add_tag_attribute(gco_data, slot, name);
    } else {
        print_progress_read("catia detail id %d processed - gco id %d\n", detail, slot);
    }
    block->num_ents = slot + 1;
    for (int k = 0; k < members->count; ++k) {
        const int id = members->ids[k];
        if (id >= 0 && id < slot && gco_data[id].header) gco_data[id].header->usage = 'g';
    }
    return slot;
}

void restore_class_entries(const int *kept)
{
    if (kept) std::memcpy(entmask, kept, sizeof(int) * CLASS_ENTRIES);
}

// The detail walk of read_detail_gco; 0, or -1 after a failure that stops it.
int walk_detail(Detail_walk &w, Cat_xmat *xmat)
{
    Translator_options &o = translator_options;
    const int model = w.model;
    int jent = 0;
    // No more steps than INDEX records: a damaged detail ring is not walked for ever.
    const int bound = cat_walk_bound();
    int step = 0;
    for (; step < bound; ++step) {
        Cat_element_props e{};
        e.jent = jent;
        const int code = next_element(model, &e);
        if (code != 0) {
            print_screen_message("next entity error %d\n", code);
            o.read_errors = 1;
            return -1;
        }
        if (e.jent < 0) return 0;
        jent = e.jent;
        if (!detail_element_wanted(model, &e, w.gco_ids)) continue;
        int r = 0;
        if (e.type == 28) {
            if ((e.sho != 1 && noshow_mask != 1) || (o.component == 1 && component_found == 1)) continue;
            const int before = w.block->num_ents;
            int n = before;
            const int result = RD_ditto_CATIA(model, e.jent, w.detail, w.kept_entmask, w.block, w.gco_ids, &n,
                                              w.nviews, w.views);
            if (result < 0) {
                print_progress_error("Error: processing nested ditto - %d\n", result);
                o.read_errors = 1;
            } else if (result == 0 && n > before && !add_member(w.members, n - 1, n - w.first)) {
                return -1;
            }
            continue;
        }
        if (e.type == 8) {
            if (!o.struct_read || (o.component != 0 && component_found != 1)) continue;
            r = read_detail_axis(w, e, xmat);
        } else {
            r = read_detail_element(w, e, xmat);
        }
        if (r == -2) return -1;
        if (r == -1) {
            report_cat_ent_error(model, e.jent, e.type);
            o.read_errors = 1;
        }
    }
    print_progress_error("Error: next entity error %d\n", CAT_IER_BOUND);
    o.read_errors = 1;
    return 0;
}

}  // namespace

// ---- the ditto ------------------------------------------------------------------------------------

int RD_ditto_CATIA(int model, int ditto, int parent, int *kept_entmask, GCO_block_struct *block, int *gco_ids,
                   int *num_ents, int nviews, int *views)
{
    block->num_ents = *num_ents;
    int workspace = 0, raw[24], ier = 0;
    get_ditto_info(&model, &ditto, &workspace, raw, &ier);
    if (ier != 0) print_progress_error("ERROR : finding workspace from ditto \n");
    if (cat_debug_level == 4) {
        print_progress_debug("Debug: space ditto %d wsp %d ier %d\n", ditto, workspace, ier);
        if (parent != 0) print_progress_debug("Debug: nested ditto inside wsp %d\n", parent);
        else print_progress_debug("Debug: ditto referenced from master wsp \n");
    }
    if (ier != 0) return ier;
    double transform[12];
    convert_ditto_transform(raw, transform);

    int result = 0;
    set_current_workspace(&model, &workspace, &ier);
    if (ier != 0) {
        result = ier;
    } else if (keep_dittos == 1) {
        int n = block->num_ents;
        result = read_detail_gco(model, ditto, parent, workspace, transform, kept_entmask, block, gco_ids, &n, nviews,
                                 views);
        if (result == 0 && block->num_ents > 0) {
            const int slot = block->num_ents - 1;
            Gco_data *gco_data = block->gco_data;
            gco_data[slot].he_id = ditto;
            int type = 0, subtype = 0, lmat = 0, layer = 0, sho = 0, colour = 0, colour_default = 0;
            if (entity_info(model, ditto, &type, &subtype, &lmat, &layer, &sho, &colour, &colour_default) != 0)
                layer = 256;
            print_cat_ent_processed(model, ditto, layer, "ditto", slot);
            add_ident_tag(ditto, gco_data, slot);
            if (colour > 0) add_colour_attribute(gco_data, slot, 100, colour_as_rgb(model, colour));
        }
    } else {
        const int first = block->num_ents;
        int n = first;
        result = read_ditto_entities_gco(model, workspace, transform, kept_entmask, block, gco_ids, &n, nviews, views);
        int type = 0, subtype = 0, lmat = 0, layer = 0, sho = 0, colour = 0, colour_default = 0;
        if (entity_info(model, ditto, &type, &subtype, &lmat, &layer, &sho, &colour, &colour_default) == 0 &&
            colour != 0) {
            const int rgb = colour_as_rgb(model, colour);
            for (int id = first; id < block->num_ents; ++id)
                if (block->gco_data[id].he_id > 0) set_colour_attribute(block->gco_data, id, 100, rgb);
        }
    }
    // The parent's workspace is made current again whatever the detail's
    // read gave: after a failure the detail's would stay current, and the
    // parent's walk would go on in it, meeting the ditto and reading its
    // detail again until the walk bound. A failure of the restore itself
    // becomes the result only where there was none before.
    restore_parent(model, parent, &ier);
    if (ier != 0 && (result == 0 || result == 1)) result = ier;
    *num_ents = block->num_ents;
    return result;
}

// ---- a detail kept as detail and dittos ----------------------------------------------------------------

int read_detail_gco(int model, int ditto, int parent, int detail, const double transform[12], int *kept_entmask,
                    GCO_block_struct *block, int *gco_ids, int *num_ents, int nviews, int *views)
{
    Translator_options &o = translator_options;
    block->num_ents = *num_ents;
    int detail_id = -1;
    for (int id = 0; id < block->num_ents; ++id) {
        const Gco_data &r = block->gco_data[id];
        if (r.header && r.header->entity_type == 35 && r.he_id == detail) {
            detail_id = id;
            break;
        }
    }
    char name[CAT_TITLE_SIZE] = "";
    if (detail_id >= 0) {
        if (detail_reading == 1) print_progress_info("catia detail id %d previously processed - gco id %d\n", detail, detail_id);
    } else if (detail_reading != 0) {
        int length = 0, ier = 0;
        get_detail_name(&detail, &length, name, &ier);
        if (ier != 0) name[0] = '\0';
        strip_trailing_blanks(name);
        if (is_component_name(name) || component_is_master()) {
            component_found = 1;
            if (!o.struct_read) restore_class_entries(kept_entmask);
            if (o.component == 2) keep_dittos = 0;
            if (o.component == 3) keep_dittos = 1;
        }
        const bool selected = component_found == 1 && is_component_name(name);

        int highest = 0;
        int count = count_ents_ditto(model, &highest, ditto, parent, detail);
        if (count == 0 && o.struct_read) count = 1;
        if (count < 0) count = 0;
        if (!enter_detail(detail)) return -1;
        Cat_xmat xmat{};
        if (alloc_cat_xmat(&xmat) != 0) {
            print_progress_error("Error: malloc of %d failed for xmat\n", static_cast<int>(sizeof(double)) * CAT_XMAT_START);
            leave_detail();
            return -1;
        }
        Member_list members;
        const int first = block->num_ents;
        Detail_walk w{model, detail, kept_entmask, block, gco_ids, nviews, views, first, &members,
                      General_path_mode{selected ? 'n' : 'g', false, 0, false}, 'g'};
        int status = read_detail_passes(w, count, "Error: processing ditto solides\n");
        if (status == 0) {
            const int made = block->num_ents - first;
            status = start_members(&members, 5 * (count > made ? count : made) + 1) ? 0 : -1;
        }
        for (int id = first; status == 0 && id < block->num_ents; ++id) {
            const Gco_data &r = block->gco_data[id];
            if (!r.header || r.header->usage != 'n') continue;
            const int t = r.header->entity_type;
            if ((t == 30 || t == 27 || t == 26 || t == 28) && !add_member(&members, id, block->num_ents - first))
                status = -1;
        }
        if (status == 0) status = walk_detail(w, &xmat);
        free_cat_xmat(&xmat);
        leave_detail();
        if (status != 0) {
            *num_ents = block->num_ents;
            return -1;
        }

        const bool added = block->num_ents > first;
        if (!added && !o.struct_read && o.component != 1) {
            *num_ents = block->num_ents;
            return 1;
        }
        if (o.component == 0 || (component_found == 1 && !is_component_name(name)))
            detail_id = make_detail_entity(block, detail, name, &members, first, nviews, views);
        if (component_found == 1 && o.component != 0 && is_component_name(name)) {
            detail_reading = 0;
            component_found = 0;
            keep_dittos = 1;
            for (int k = 0; k < CLASS_ENTRIES; ++k) entmask[k] = 0;
        }
    }
    int result = 1;
    if (((component_found == 1 && detail_reading == 1) || o.component == 0) && detail_id >= 0)
        result = make_ditto_entity(block, detail_id, transform, nviews, views) == 0 ? 0 : -1;
    *num_ents = block->num_ents;
    return result;
}

// ---- a detail read again for every ditto ------------------------------------------------------------------

int read_ditto_entities_gco(int model, int detail, const double transform[12], int *kept_entmask,
                            GCO_block_struct *block, int *gco_ids, int *num_ents, int nviews, int *views)
{
    Translator_options &o = translator_options;
    block->num_ents = *num_ents;
    const int first = block->num_ents;
    if (!enter_detail(detail)) return -1;

    // Every element of the detail is unread again for this ditto.
    int count = 0, jent = 0;
    // Bounded by the INDEX records, as every walk of a detail's ring.
    for (int step = 0; step < cat_walk_bound(); ++step) {
        Cat_element_props e{};
        e.jent = jent;
        if (next_element(model, &e) != 0 || e.jent < 0) break;
        jent = e.jent;
        ++count;
        set_gco_id(gco_ids, jent, -1);
    }

    Cat_xmat xmat{};
    if (alloc_cat_xmat(&xmat) != 0) {
        print_progress_error("no malloc of xmat\n");
        leave_detail();
        return -1;
    }
    Detail_walk w{model, detail, kept_entmask, block, gco_ids, nviews, views, first, nullptr,
                  General_path_mode{'n', false, 2, false}, 'n'};
    if (read_detail_passes(w, count, "Error: processing ditto solides\n") != 0) {
        free_cat_xmat(&xmat);
        leave_detail();
        *num_ents = block->num_ents;
        return -1;
    }
    print_progress_error(" \n");

    jent = 0;
    int step = 0, status = 0;
    // Bounded by the INDEX records, as every walk of a detail's ring, not by
    // the count above, which is an estimate for the passes.
    const int bound = cat_walk_bound();
    for (; step < bound; ++step) {
        Cat_element_props e{};
        e.jent = jent;
        // A walk that cannot go on stops the detail's read, as it does for a
        // detail kept whole.
        const int code = next_element(model, &e);
        if (code != 0) {
            print_screen_message("next entity error %d\n", code);
            o.read_errors = 1;
            status = -1;
            break;
        }
        if (e.jent < 0) break;
        jent = e.jent;
        if (!detail_element_wanted(model, &e, gco_ids)) continue;
        if (e.type == 28) {
            if ((e.sho != 1 && noshow_mask != 1) || (o.component == 1 && !o.struct_read)) continue;
            int n = block->num_ents;
            const int result = RD_ditto_CATIA(model, e.jent, detail, kept_entmask, block, gco_ids, &n, nviews, views);
            if (result != 0) {
                print_progress_error("Error: processing nested ditto - %d\n", result);
                o.read_errors = 1;
            }
            continue;
        }
        const int r = read_detail_element(w, e, &xmat);
        if (r == -2) {
            status = -1;
            break;
        }
        if (r == -1) {
            report_cat_ent_error(model, e.jent, e.type);
            o.read_errors = 1;
        }
    }
    if (step >= bound) {
        print_progress_error("Error: next entity error %d\n", CAT_IER_BOUND);
        o.read_errors = 1;
    }
    free_cat_xmat(&xmat);
    leave_detail();

    // Nested dittos were moved by their own transform already; moving them
    // again composes the two. What a read that stopped early gave stays in
    // the model, so it is put in place as well.
    const double m[4][3] = {{transform[0], transform[1], transform[2]},
                            {transform[3], transform[4], transform[5]},
                            {transform[6], transform[7], transform[8]},
                            {transform[9], transform[10], transform[11]}};
    transform_entity_range(block->gco_data, first, block->num_ents, m);
    *num_ents = block->num_ents;
    return status;
}

// ---- detail names ----------------------------------------------------------------------------------------------

void get_detail_name(const int *workspace, int *length, char *name, int *ier)
{
    *length = 0;
    name[0] = '\0';
    *ier = 0;
    if (*workspace < 1) {
        *ier = CAT_IER_BAD_INDEX_POINTER;
        return;
    }
    const int element = workspace_element(*workspace);
    get_ent_ident(&element, length, name, ier);
}
