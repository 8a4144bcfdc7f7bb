// One step of every workspace walk of the read leg and what the walks share:
// `next_entity` (the entity search with the element's properties), the mask
// test `gcheck_mask_cat`, the raw element buffer of a traversal level, the
// checks on slots and on the element-to-entity map, and the general element
// path that takes a plain geometric or drawing element to one GCO entity.
#include "catia4/read/cat_traverse.h"
#include "catia4/read/cat_read_state.h"
#include "brep/brep_transform.h"
#include "catia4/read/cat_walk_internal.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_drawings.h"
#include "catia4/read/cat_elements.h"
#include "catia4/read/cat_model.h"
#include "gco/dumps.h"
#include "platform/platform.h"
#include "geometry/transform.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/progress.h"

// ---- shared checks -----------------------------------------------------------------------------

bool gco_ids_has(const int *gco_ids, int element)
{
    return gco_ids && element > 0 && element <= -gco_ids[0];
}

void set_gco_id(int *gco_ids, int element, int slot)
{
    if (gco_ids_has(gco_ids, element)) gco_ids[element] = slot;
}

bool ensure_free_slots(GCO_block_struct *block, int need, int nviews, int *views)
{
    const long long wanted = static_cast<long long>(block->num_ents) + need;
    if (wanted <= block->nalloc) return true;
    long long capacity = 3LL * block->num_ents;
    if (capacity < wanted) capacity = wanted;
    if (capacity > INT32_MAX) return false;
    realloc_gco_data(block, static_cast<int>(capacity), nviews, views);
    return wanted <= block->nalloc;
}

void place_gco_entity(Gco_data *slot, void *entity, Gco_entity_header *header, int he_id)
{
    slot->entity = entity;
    slot->header = header;
    slot->relations = nullptr;
    slot->attributes = nullptr;
    slot->he_id = he_id;
    slot->tg_id = 0;
}

void release_gco_slot(Gco_data *gco_data, int slot)
{
    delete_gco_entity(gco_data, slot);
    gco_data[slot].he_id = GCO_ID_VACANT;
    gco_data[slot].tg_id = GCO_ID_VACANT;
}

bool use_ident_tags(void)
{
    const int v = translator_options.node_value;
    return v == CNODE_ON || v == PPOINT_ON;
}

void add_ident_tag(int element, Gco_data *gco_data, int slot)
{
    char ident[CAT_TITLE_SIZE];
    add_ident_tag_read(element, gco_data, slot, ident);
}

int add_ident_tag_read(int element, Gco_data *gco_data, int slot, char *ident)
{
    int length = 0, ier = 0;
    get_ent_ident(&element, &length, ident, &ier);
    if (ier == 0 && length > 0) add_tag_attribute(gco_data, slot, ident);
    return length;
}

int colour_as_rgb(int model, int colour)
{
    cat_colour_to_rgb(model, &colour);
    return colour;
}

// ---- raw element buffer ---------------------------------------------------------------------

int alloc_cat_xmat(Cat_xmat *xmat)
{
    xmat->data = static_cast<double *>(std::malloc(sizeof(double) * CAT_XMAT_START));
    xmat->capacity = xmat->data ? CAT_XMAT_START : 0;
    return xmat->data ? 0 : -1;
}

void free_cat_xmat(Cat_xmat *xmat)
{
    std::free(xmat->data);
    *xmat = Cat_xmat{nullptr, 0};
}

int read_cat_xmat(int model, int element, int lmat, Cat_xmat *xmat)
{
    if (lmat <= 0) return CAT_IER_EMPTY;
    return util_dr_data(model, element, lmat, &xmat->data, &xmat->capacity);
}

// ---- the walk log ------------------------------------------------------------------------------
// The read leg walks the same workspace several times (the solid, volume,
// skin and face passes, then the element pass), each step asking gisetl
// for the next element and entity_info for its properties. What a step
// answers follows from the model's blocks and a few switches alone, so the
// steps of a walk are kept in walk order with everything they answered, and
// a later walk under the same blocks and switches takes them from here.
// A step whose element gave an error, or during which a switch moved, is
// kept as a mark only: a later walk asks it again, with every message it
// gives, and goes on from the log after it.

namespace {

constexpr uint8_t STEP_SHOWN = 1, STEP_COLOUR_DEFAULT = 2, STEP_SETS_RING = 4, STEP_ASK_AGAIN = 8;
constexpr size_t NO_STEP = CAT_WALK_NO_STEP;

Walk_log &walk_log = cat_read_state.walk.log;
// The environment switches the type, size and colour queries look at, one
// bit each, as the run found them at its start.
unsigned walk_environment(int previous)
{
    (void)previous;
    const Cat_read_env &env = cat_read_state.env;
    const bool on[] = {env.allow_pol_ent.set, env.catia4_catia5_faces.set, env.catia5_catia4.set, env.full_dra.set};
    unsigned bits = 0;
    for (unsigned k = 0; k < sizeof on / sizeof on[0]; ++k)
        if (on[k]) bits |= 1u << k;
    return bits;
}

Walk_stamp walk_stamp(int model, int drawing, unsigned environment)
{
    const Translator_options &o = translator_options;
    const Cat_model_state &m = cat_model_state;
    return Walk_stamp{cat_block_generation(),
                      model,
                      m.current_workspace,
                      m.current_plane,
                      walk_visualisation_mode(),
                      cat_csg_read_mode,
                      cat_skin_read_mode,
                      o.csg_entity,
                      o.cvm,
                      drawing,
                      m.max_index_records,
                      m.data_end,
                      environment};
}

// Steps that print or that follow links of one element only are never kept.
bool walk_log_usable(int model)
{
    Cat_preloaded_elem preloaded{};
    get_preloaded_elem(&preloaded);
    return cat_debug_level == 0 && cat_single_entity <= 0 && preloaded.type == 0 &&
           model == cat_model_state.current_model_num;
}

// The answers of a walk step from previous, taken from the log: true when
// it holds them. *at is where the step stands in the log (NO_STEP when
// the log does not go on from previous).
bool replay_walk_step(const Walk_stamp &stamp, size_t *at, int *jent, int *type, int *subtype, int *lmat, int *layer,
                      int *sho, int *colour, int *colour_default)
{
    Walk_log &log = walk_log;
    *at = NO_STEP;
    if (log.steps.empty() || !(stamp == log.stamp)) return false;
    if (*jent == 0) {
        *at = 0;
    } else if (log.cursor < log.steps.size() && log.steps[log.cursor].element == *jent) {
        *at = log.cursor + 1;
    } else {
        return false;
    }
    if (*at >= log.steps.size()) return false;
    const Walk_step &s = log.steps[*at];
    if (s.flags & STEP_ASK_AGAIN) return false;
    if (s.flags & STEP_SETS_RING) {
        const auto r = std::lower_bound(log.ring_starts.begin(), log.ring_starts.end(), std::make_pair(*at, INT_MIN));
        if (r == log.ring_starts.end() || r->first != *at) return false;
        set_workspace_start(&r->second);
    }
    log.cursor = *at;
    *jent = s.element;
    if (s.element < 0) return true;
    *type = s.type;
    *subtype = s.subtype;
    *lmat = s.lmat;
    *layer = s.layer;
    *sho = (s.flags & STEP_SHOWN) ? 1 : 0;
    *colour = s.colour;
    *colour_default = (s.flags & STEP_COLOUR_DEFAULT) ? 1 : 0;
    return true;
}

bool fits_int16(int v)
{
    return v >= INT16_MIN && v <= INT16_MAX;
}

// The answers of a walk step from previous that was asked of gisetl and
// entity_info: the element found (-1 at the end), whether the answers hold
// for a later walk (complete is false after an error or when a switch
// moved during the step) and whether the step moved the walk to another
// ring. at is where replay_walk_step placed the step.
struct Walk_step_answers {
    int element;
    bool complete, moved_ring;
    int type, subtype, lmat, layer, sho, colour, colour_default;
};

void note_walk_step(const Walk_stamp &stamp, size_t at, int previous, const Walk_step_answers &a)
{
    Walk_log &log = walk_log;
    if (previous == 0 && (log.steps.empty() || !(stamp == log.stamp))) {
        log.steps.clear();
        log.ring_starts.clear();
        log.stamp = stamp;
        log.open = true;
        at = 0;
        // Room for a step per INDEX record (five double words at least) at
        // once: no copies as the walk grows.
        const size_t records = static_cast<size_t>(get_block_size(CAT_BLOCK_INDEX)) / 40 + 2;
        if (log.steps.capacity() < records) {
            try {
                log.steps.reserve(records);
            } catch (const std::bad_alloc &) {
                // The steps are then kept as room allows.
            }
        }
    }
    if (at == NO_STEP) return;
    if (at < log.steps.size()) {
        // A step kept as a mark, asked again: the walk goes on from it.
        if (log.steps[at].element == a.element) {
            log.cursor = at;
        } else {
            log.steps.resize(at);
            log.open = false;
        }
        return;
    }
    if (!log.open || at != log.steps.size()) return;
    const bool kept = a.complete && (a.element < 0 || (fits_int16(a.type) && a.layer >= 0 && a.layer <= UINT8_MAX &&
                                                        fits_int16(a.colour) &&
                                                        a.subtype >= INT8_MIN && a.subtype <= INT8_MAX &&
                                                        (a.sho == 0 || a.sho == 1) &&
                                                        (a.colour_default == 0 || a.colour_default == 1)));
    Walk_step s{a.element, 0, 0, 0, 0, 0, STEP_ASK_AGAIN};
    if (kept && a.element >= 0) {
        s = Walk_step{a.element,
                      a.lmat,
                      static_cast<int16_t>(a.colour),
                      static_cast<int16_t>(a.type),
                      static_cast<uint8_t>(a.layer),
                      static_cast<int8_t>(a.subtype),
                      static_cast<uint8_t>((a.sho ? STEP_SHOWN : 0) | (a.colour_default ? STEP_COLOUR_DEFAULT : 0))};
    } else if (kept) {
        s.flags = 0;
    }
    if (kept && a.moved_ring) s.flags |= STEP_SETS_RING;
    try {
        if (kept && a.moved_ring) log.ring_starts.emplace_back(at, cat_model_state.workspace_start);
        log.steps.push_back(s);
    } catch (const std::bad_alloc &) {
        reset_cat_walk_log();
        return;
    }
    log.cursor = at;
}

}  // namespace

void reset_cat_walk_log(void)
{
    cat_read_state.walk = Cat_walk_run{};
}

// ---- the walk step -----------------------------------------------------------------------------

int next_entity(int model, int *jent, int *type, int *subtype, int *lmat, int *layer, int *sho, int *colour,
                int *colour_default)
{
    // The wanted types depend only on the drawing switch: made once for each
    // of its two values rather than for every element of a large model.
    struct Wanted_types {
        int ntyp;
        int types[CAT_WANTED_TYPES_MAX], counts[CAT_WANTED_TYPES_MAX];
    };
    static const Wanted_types wanted[2] = {
        [] { Wanted_types w{}; w.ntyp = build_wanted_types(0, w.types, w.counts); return w; }(),
        [] { Wanted_types w{}; w.ntyp = build_wanted_types(1, w.types, w.counts); return w; }()};
    const int drawing = entmask[MASK_DRAFT] > 0 ? 1 : 0;
    const bool logged = walk_log_usable(model);
    const unsigned environment = walk_environment(*jent);
    const Walk_stamp stamp = walk_stamp(model, drawing, environment);
    size_t at = NO_STEP;
    if (logged && replay_walk_step(stamp, &at, jent, type, subtype, lmat, layer, sho, colour, colour_default))
        return 0;

    const Wanted_types &w = wanted[drawing];
    const int ntyp = w.ntyp;
    const int *types = w.types, *counts = w.counts;
    const int previous = *jent;
    const unsigned ring_sets = cat_model_state.workspace_start_sets;
    int found = 0, end = 0, ier = 0;
    gisetl(&model, &ntyp, types, counts, jent, &found, &end, &ier);
    if (cat_debug_level == 25)
        print_progress_debug("Debug: in next_entity() ntyp %d jadp %d jadf %d ier %d\n", ntyp, *jent, found, ier);
    if (ier != 0) {
        print_progress_error("Error: in next entity search gisetl %d\n", ier);
        return ier;
    }
    if (end) {
        *jent = -1;
        if (logged) {
            const bool still = walk_stamp(model, drawing, environment) == stamp;
            note_walk_step(stamp, at, previous,
                           Walk_step_answers{-1, still, cat_model_state.workspace_start_sets != ring_sets, 0, 0, 0, 0,
                                             0, 0, 0});
        }
        return 0;
    }
    int code = entity_info(model, found, type, subtype, lmat, layer, sho, colour, colour_default);
    if (logged) {
        const bool complete = code == 0 && walk_stamp(model, drawing, environment) == stamp;
        note_walk_step(stamp, at, previous,
                       Walk_step_answers{found, complete, cat_model_state.workspace_start_sets != ring_sets, *type,
                                         *subtype, *lmat, *layer, *sho, *colour, *colour_default});
    }
    if (code == CAT_IER_NO_MEMORY && *type == 163 && *subtype == 1) code = 0;
    if (cat_single_entity > 0) *sho = 1;
    *jent = found;
    return code;
}

int next_element(int model, Cat_element_props *e)
{
    return next_entity(model, &e->jent, &e->type, &e->subtype, &e->lmat, &e->layer, &e->sho, &e->colour,
                       &e->colour_default);
}

// ---- the mask test ------------------------------------------------------------------------------

namespace {

// The class entry of an element type (0 for the types no class covers).
int class_value(int type, int subtype)
{
    switch (type) {
    case 1: return entmask[MASK_POINT];
    case 2: return entmask[MASK_LINE];
    case 3: case 24: case 46: return entmask[MASK_CURVE];
    case 4: case 5: case 47: return entmask[MASK_SURFACE];
    case 6: return entmask[MASK_FACE];
    case 7: case 317: return entmask[MASK_BREP];
    case 8: return entmask[MASK_AXIS];
    case 13: case 35: return entmask[MASK_SKIN];
    case 14: return entmask[MASK_CST];
    case 17: case 117: return entmask[MASK_SOLID];
    case 18: return entmask[MASK_STR];
    case 20: return entmask[MASK_ARC];
    case 21: case 22: case 23: case 103: return entmask[MASK_CONIC];
    case 28: case 90: case 95: return 1;
    case 80: case 85: return entmask[MASK_DPOINT];
    case 81: case 92: return entmask[MASK_DLINE];
    case 82: case 182: return entmask[MASK_DCIRCLE];
    case 83: return entmask[MASK_DAXIS];
    case 86: case 186: return entmask[MASK_DELLIPSE];
    case 87: case 187: return entmask[MASK_DPARABOLA];
    case 88: case 188: return entmask[MASK_DHYPERBOLA];
    case 89: return entmask[MASK_DCURVE];
    case 91: case 100: case 102: return entmask[MASK_DIMENSION];
    case 98:
        if (subtype == 1) return entmask[MASK_DTEXT];
        return (subtype == 2 || subtype == 3) ? entmask[MASK_DIMENSION] : 0;
    case 99: return entmask[MASK_DTEXT];
    case 163: return entmask[MASK_PIPE];
    case 164: case 165: return entmask[MASK_GPR];
    default: return 0;
    }
}

}  // namespace

int gcheck_mask_cat(int type, int subtype, int *layer, int sho)
{
    if (type == 163 && sho == 0) sho = 1;
    if (cat_debug_level == 4) print_progress_debug("Debug: in gcheck_mask_cat type %d lay %d sho %d\n", type, *layer, sho);
    if (sho == 0 && noshow_mask == 0) return 0;
    const int value = class_value(type, subtype);
    if (cat_debug_level == 4) {
        if (type == 91 || (type == 98 && (subtype == 2 || subtype == 3)))
            print_progress_debug("Debug: CAT_DIMENSION req %d laymask %d\n", value, entmask[MASK_DIMENSION]);
        else if (type == 100)
            print_progress_debug("Debug: CAT_DARROW req %d laymask %d\n", value, entmask[MASK_DIMENSION]);
        else if (type == 102)
            print_progress_debug("Debug: CAT_DSHAPE req %d laymask %d\n", value, entmask[MASK_DIMENSION]);
    }
    if (sho == 0 && noshow_mask < 0) *layer = ~noshow_mask;
    // A layer no mask covers (a damaged element or a no-show layer out of
    // range) is not wanted.
    if (*layer < 0 || *layer >= LAYMASK_SIZE) return 0;
    return value * laymask[*layer];
}

// The bits that choose how B-spline and NURBS elements are read are those of
// the class entry itself. The mask value multiplies it by the layer's entry,
// and a layer marked ONLY (2) would shift the bits: B-splines read as such
// where the class says plain curves, NURBS dropped where it asks for them.
int mask_class_entry(int type, int subtype)
{
    return class_value(type, subtype);
}

// ---- the general element path ---------------------------------------------------------------------

const char *general_element_label(int type, int subtype)
{
    switch (type) {
    case 1: return "point";
    case 2: return "line ";
    case 3: return subtype == 2 ? "bspline curve" : "curve";
    case 4: return "plane";
    case 5: return subtype == 2 ? "bspline surface" : "surface";
    case 14: return "constraint";
    case 20: return "arc  ";
    case 21: case 22: case 23: case 103: return "conic";
    case 80: return "draw point ";
    case 81: return "draw line ";
    case 82: case 182: return "draw circle";
    case 86: case 186: return "draw ellipse";
    case 87: case 187: return "draw parabola";
    case 88: case 188: return "draw hyperbola";
    case 89: return "draw curve";
    default: return nullptr;
    }
}

bool is_drawing_element(int type)
{
    return (type >= 80 && type <= 89) || (type >= 182 && type <= 188);
}

// The secondary type a B-spline curve or surface is decoded with: without
// the B-spline bit in its class entry it is read as a plain one.
int decode_subtype(int type, int subtype, int entry)
{
    if ((type == 3 || type == 5) && subtype == 2 && !(entry & 2)) return 1;
    return subtype;
}

// Places a decoded drawing element on its background plane.
static int place_drawing_element(int model, Gco_data *gco_data, int slot, int num_ents, int plane)
{
    Gco_entity_header *header = gco_data[slot].header;
    if (is_draw_bpln(gco_data, num_ents, plane)) {
        header->realm = 'd';
    } else {
        double transform[4][3];
        if (get_bpln_transform(model, plane, transform) != 0) return -1;
        if (cat_debug_level == 4) {
            print_progress_debug("Debug: at dr_cat_ent \n");
            for (const auto &row : transform)
                print_progress_debug("Debug: transform1 %f,%f,%f..\n", row[0], row[1], row[2]);
        }
        if (transform_entity(&gco_data[slot], transform) != 0) return -1;
        header->realm = 'v';
    }
    header->realm_id = plane;
    return 0;
}

int read_general_element(int model, const Cat_element_props &e, const General_path_mode &mode, Cat_xmat *xmat,
                         GCO_block_struct *block, int *gco_ids, int nviews, int *views, int *slot_out)
{
    int check_layer = e.layer;
    const int mask = gcheck_mask_cat(e.type, e.subtype, &check_layer, 1);
    const int ichk = mask != 0 ? check_set_mask(model, e.jent) : 0;
    if (cat_debug_level == 4)
        print_progress_debug("Debug: jent %d type %d lay %d sho %d ichk %d\n", e.jent, e.type, e.layer, e.sho, ichk);
    if (mask == 0 || ichk == 0) return 1;
    const char *label = general_element_label(e.type, e.subtype);

    if (cat_debug_level == 4) print_progress_debug("Debug: before dr_cat_data , lmat %d\n", e.lmat);
    const int ier = read_cat_xmat(model, e.jent, e.lmat, xmat);
    if (cat_debug_level == 4) print_progress_debug("Debug: after dr_cat_data , ier %d\n", ier);
    if (ier != 0) return -1;

    if (!ensure_free_slots(block, 1, nviews, views)) return report_block_full(e.jent);
    Gco_data *gco_data = block->gco_data;
    const int slot = block->num_ents;
    const int subtype = decode_subtype(e.type, e.subtype, mask_class_entry(e.type, e.subtype));
    if (dr_cat_ent(model, e.jent, xmat->data, e.lmat, e.type, subtype, e.layer, mode.usage, &gco_data[slot]) != 0 ||
        !gco_data[slot].header) {
        release_gco_slot(gco_data, slot);
        return -1;
    }
    const bool drawing = is_drawing_element(e.type);
    if (drawing && mode.place_on_plane) {
        if (place_drawing_element(model, gco_data, slot, slot, e.plane) != 0) {
            release_gco_slot(gco_data, slot);
            return -1;
        }
    } else {
        gco_data[slot].header->realm_id = 0;
    }

    gco_data[slot].he_id = e.jent;
    gco_data[slot].tg_id = 0;
    // The ident is read once for the tag and the progress line.
    char ident[CAT_TITLE_SIZE] = {};
    int ident_length = -1;
    if (use_ident_tags()) ident_length = add_ident_tag_read(e.jent, gco_data, slot, ident);
    add_colour_attribute(gco_data, slot, 100, colour_as_rgb(model, e.colour));
    if (mode.visibility == 1) {
        if (cat_debug_level == 4) {
            print_gco_header(gco_data[slot].header);
            print_progress_debug("Debug: before dr_vis_attr\n");
        }
        if (set_entity_view_visibility(model, gco_data, slot, slot, e.jent, xmat->data, e.lmat, e.type, nviews,
                                       views) != 0) {
            release_gco_slot(gco_data, slot);
            return -1;
        }
    } else if (mode.visibility == 2 && entmask[MASK_DRAFT] > 0 &&
               set_entity_view_visibility(model, gco_data, slot, slot, e.jent, xmat->data, e.lmat, e.type, nviews,
                                          views) != 0) {
        print_progress_error("Error: reading entity visibility\n");
    }
    if (mode.record_gco_id) set_gco_id(gco_ids, e.jent, slot);
    if (ident_length >= 0)
        print_cat_ent_processed_as(e.jent, ident, ident_length, e.layer, label ? label : "", slot);
    else
        print_cat_ent_processed(model, e.jent, e.layer, label ? label : "", slot);
    block->num_ents = slot + 1;
    *slot_out = slot;
    if (!drawing) read_element_texts(model, e.jent, e.layer, e.colour, e.type, block, nviews, views);
    return 0;
}

int read_axis_element(int model, const Cat_element_props &e, char usage, Cat_xmat *xmat, GCO_block_struct *block,
                      int *gco_ids, int nviews, int *views, int *slot_out)
{
    if (!ensure_free_slots(block, 1, nviews, views)) return report_block_full(e.jent);
    if (read_cat_xmat(model, e.jent, e.lmat, xmat) != 0) return -1;
    const int slot = block->num_ents;
    const int r = dr_cat_axis(model, e.jent, xmat->data, e.lmat, e.layer, usage, &block->gco_data[slot]);
    if (r == 1000) return 1;
    if (r != 0) {
        release_gco_slot(block->gco_data, slot);
        return -1;
    }
    set_gco_id(gco_ids, e.jent, slot);
    block->gco_data[slot].he_id = e.jent;
    print_cat_ent_processed(model, e.jent, e.layer, "3d axis", slot);
    block->num_ents = slot + 1;
    *slot_out = slot;
    return 0;
}

// ---- texts and a full block ------------------------------------------------------------------------

void read_element_texts(int model, int element, int layer, int colour, int type, GCO_block_struct *block,
                        int nviews, int *views)
{
    int count = 0, ier = 0;
    count_text3d(model, element, &count, &ier);
    if (!ensure_free_slots(block, count + 1, nviews, views) || count <= 0) return;
    int num_ents = block->num_ents;
    dr_cat_text3d(model, element, layer, colour, &num_ents, block->gco_data, type, nviews, views);
    block->num_ents = num_ents;
}

int report_block_full(int element)
{
    print_progress_error("Error: no room in the gco block for catia id %d\n", element);
    translator_options.read_errors = 1;
    return -2;
}
