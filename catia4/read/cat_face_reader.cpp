// The common reader of exact CATIA V4 faces: one face element becomes a copy
// of its base surface, one 3D curve per edge (read from the model, taken
// from the matching edge of a face read earlier in the same item, or
// computed from the edge's uv curve), one edge record per edge, the GCO face
// with its loops and one vertex per edge. The volume, skin, standalone-face
// and feature readers call it once per face.
//
// The loop table, boundary list and links come from the model file: the loop
// table is checked against the face's data array, every walk is bounded, and
// a face that cannot be made is dropped with its message while its base
// surface and curves stay as standalone geometry.
#include "catia4/read/cat_faces.h"
#include "catia4/read/cat_read_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "brep/face_geometry.h"
#include "catia4/read/cat_elements.h"
#include "catia4/read/cat_exact_internal.h"
#include "catia4/read/cat_exact_solids.h"
#include "catia4/read/cat_faces_internal.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_traverse.h"
#include "catia4/read/cat_walk_internal.h"
#include "gco/attributes.h"
#include "gco/dumps.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "reports/reports.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

using cat_faces::mm;
using cat_faces::slot_as;
using cat_faces::slot_type;

// Slot number that splits the element map into this item's slots and older ones. A mapped curve at
// or above it is reused, one below it is read again, and a partner edge counts only when its slot
// lies strictly above it. The name is a reference into the shared read state, and nothing in this
// reader assigns it.
int &item_start = cat_read_state.solids.item_start;

// ---- the face and geometry layer recorder ------------------------------------------------------
// Two run-wide tables indexed by layer, a count and a list per layer; the
// model read driver clears them before each model.
namespace {
constexpr int LAYER_TABLE_SIZE = CAT_LAYER_TABLE_SIZE;
int (&face_geom_lay_counts)[LAYER_TABLE_SIZE] = cat_read_state.solids.face_geom_lay_counts;
int *(&face_geom_lay_lists)[LAYER_TABLE_SIZE] = cat_read_state.solids.face_geom_lay_lists;
}  // namespace

// Frees the list of each layer and zeroes its count. The pointers are set to null as well, so a
// second call finds nothing to free.
void clear_face_geom_lays(void)
{
    for (int k = 0; k < LAYER_TABLE_SIZE; ++k) {
        std::free(face_geom_lay_lists[k]);
        face_geom_lay_lists[k] = nullptr;
        face_geom_lay_counts[k] = 0;
    }
}

namespace {

using cat_exact::IDENT_SIZE;

// Starting size, in doubles, of the buffers for element data. util_dr_data takes the buffer and
// its size by address, so both must be reread after each call.
constexpr int WORK_REALS = 5000;
// Limit on the steps partner_curve takes round the ring of one edge; when they run out the edge
// counts as having no partner.
constexpr int PARTNER_TRIES = 10;
constexpr int CREATED_CODE = 12407;
// Largest sum of loop edge counts accepted; a table above it is treated as unreadable, which also
// keeps the sum within an int.
constexpr int MAX_LOOP_EDGES = 50000;

struct Free_reals {
    void operator()(double *p) const { std::free(p); }
};

// Prints only when the debug level equals the given one, so level 5 does not include the lines of
// level 4.
void debug_line(int level, const char *format, int a = 0, int b = 0, int c = 0, int d = 0, int e = 0, int f = 0)
{
    if (cat_debug_level != level) return;
    print_progress_debug(format, a, b, c, d, e, f);
}

// The element map: entry 0 holds minus its size when the caller made it so.
bool map_index_ok(const int *gco_ids, int element)
{
    // When entry 0 is -500, elements 1 to 500 are accepted. When entry 0 is zero or positive only
    // the lower end is checked, and the caller must keep the element inside the array.
    return element >= 1 && (gco_ids[0] >= 0 || element <= -gco_ids[0]);
}

// Gives -1 for an element outside the map, the same value free_slot writes for a slot it has
// released.
int map_get(const int *gco_ids, int element)
{
    return map_index_ok(gco_ids, element) ? gco_ids[element] : -1;
}

// A write outside the map is dropped without a message, and a later map_get of that element still
// gives -1.
void map_set(int *gco_ids, int element, int value)
{
    if (map_index_ok(gco_ids, element)) gco_ids[element] = value;
}

// The element's ident; empty when it has none or it cannot be read.
void element_ident(int element, char text[IDENT_SIZE])
{
    int length = 0, ier = 0;
    text[0] = '\0';
    get_ent_ident(&element, &length, text, &ier);
    // Cleared a second time because the call may have written text before it reported an error or
    // a zero length.
    if (ier != 0 || length <= 0) text[0] = '\0';
}

// Overload of the library routine with another argument order: here the slot comes before the
// element, there the element comes first.
void add_ident_tag(Gco_data *gco_data, int slot, int element)
{
    if (use_ident_tags()) add_ident_tag(element, gco_data, slot);
}

// A slot's data may be a face edge record's uv pcurve (under an edge header)
// or a GCO edge; both structures begin with their type code.
int data_type(const Gco_data &slot)
{
    // An empty slot gives 0, so callers can compare the result with a type code without testing
    // the pointer first.
    return slot.entity ? *static_cast<const int *>(slot.entity) : 0;
}

void free_slot(Gco_data *gco_data, int *gco_ids, int id)
{
    Gco_data &slot = gco_data[id];
    // The map entry is cleared only while it still names this slot. A later read of the same
    // element may have pointed it at a newer slot, which must stay reachable.
    if (slot.he_id > 0 && map_get(gco_ids, slot.he_id) == id) map_set(gco_ids, slot.he_id, -1);
    // The header says edge while the data is a uv pcurve, so the data is freed here by its own
    // type and the pointer cleared. free_entity_data then finds nothing left in the slot.
    if (slot_type(gco_data, id) == GCO_EDGE && data_type(slot) == GCO_PCURVE) {
        auto *pcurve = static_cast<Gco_pcurve *>(slot.entity);
        free_pcurve(&pcurve);
        slot.entity = nullptr;
    }
    free_entity_data(gco_data, id);
    slot.entity = nullptr;
    // The header goes after the data, because the edge test above still needs the slot's type.
    free_entity_header(&slot.header);
    // The list routines report a null list as a bad object.
    if (slot.attributes) free_attributes(&slot.attributes);
    if (slot.relations) free_relations(&slot.relations);
    slot.he_id = -1;
}

// Slots from..to-1 written for a face that failed: the caller treats them
// as free, so nothing may stay in them.
void discard_slots(Gco_data *gco_data, int *gco_ids, int from, int to)
{
    for (int id = from; id < to; ++id) free_slot(gco_data, gco_ids, id);
}

// The edge records of a dropped face lose their uv pcurves: a record under an
// edge header must hold an edge or nothing.
void empty_edge_records(Gco_data *gco_data, const std::vector<int> &records, int limit)
{
    for (int r : records) {
        // Edges that were never read have record -1, and slots from the limit up are not in use.
        if (r < 0 || r >= limit) continue;
        Gco_data &slot = gco_data[r];
        // Only the uv curve is freed. The header, he_id and the map entry stay, and a slot that
        // already holds a real edge is left alone.
        if (slot_type(gco_data, r) == GCO_EDGE && data_type(slot) == GCO_PCURVE) {
            auto *pcurve = static_cast<Gco_pcurve *>(slot.entity);
            free_pcurve(&pcurve);
            slot.entity = nullptr;
        }
    }
}

}  // namespace

// Sums the edge counts of the loop table: half 0 holds the number of loops and the next halves
// hold one count per loop. Halves 2, 4, 3 give two loops and a total of 7. Any bad value returns
// -1, and nloops is written only on success.
int loop_table_total(const double *xmat, int lmat, int *nloops)
{
    // One real holds four halves. With lmat 2 there are 8 of them, so at most 7 loops fit behind
    // the loop count.
    const long long halves = 4LL * lmat;
    if (halves < 1) return -1;
    const int n = xmat_half(xmat, 0);
    if (n < 0 || n + 1 > halves) return -1;
    long long total = 0;
    for (int l = 1; l <= n; ++l) {
        const int count = xmat_half(xmat, l);
        if (count < 0) return -1;
        total += count;
    }
    if (total > MAX_LOOP_EDGES) return -1;
    *nloops = n;
    return static_cast<int>(total);
}

namespace {

// Finds the first loop whose count is not zero, as the place for a corrected edge count. Counts 0,
// 3 give 2; when all are zero the first loop is taken.
int first_loop_half(const double *xmat, int nloops)
{
    for (int l = 1; l <= nloops; ++l)
        if (xmat_half(xmat, l) > 0) return l;
    return 1;
}

// The boundary list of the face, at most `limit` edges; the edges found.
struct Boundary_pass {
    std::vector<int> edges;
    int outcome = 0;
};

}  // namespace

// ---- uv ids of an edge's uv curve ------------------------------------------------------------------

void get_edge_uv_ids(const Gco_pcurve *pcurve, int *surface_id, int *curve_id)
{
    *surface_id = *curve_id = 0;
    if (!pcurve) return;
    // Each id is split over two shorts, the low halves at 0 and 1 and the high halves at 2 and 3.
    // The low half is read as unsigned, because a low part of 40000 is stored as -25536 and would
    // otherwise pull the id down by 65536.
    const auto *f = pcurve->uv_ids;
    *surface_id = static_cast<int>(f[2]) * 65536 + static_cast<unsigned short>(f[0]);
    *curve_id = static_cast<int>(f[3]) * 65536 + static_cast<unsigned short>(f[1]);
}

// Stores the surface id when which is 1 and the curve id when it is 2; any other value, or a null
// curve, changes nothing. Id 70000 is written as low 4464 and high 1. Ids must not be negative,
// since the high half is then written as 0 and the sign is lost.
void set_edge_uv_id(Gco_pcurve *pcurve, int which, int id)
{
    if (!pcurve || (which != 1 && which != 2)) return;
    const int low = which == 1 ? 0 : 1, high = which == 1 ? 2 : 3;
    pcurve->uv_ids[low] = static_cast<short>(static_cast<unsigned short>(id & 0xFFFF));
    pcurve->uv_ids[high] = static_cast<short>(id >= 65536 ? id / 65536 : 0);
}

// ---- the partner of an edge ------------------------------------------------------------------------

void cisedg(int edge, int previous, int *nextaddr, int *is_edge, int *icend, int *ier)
{
    *nextaddr = 0;
    *is_edge = 0;
    *icend = 0;
    *ier = 0;
    // The walk starts at the edge for the first call and at the element found last for the
    // following ones, so repeated calls step along the ring. On each error return the other
    // results are still zero.
    const int start = get_elem_index_word(previous != 0 ? previous : edge);
    if (start < 0) {
        *ier = CAT_IER_BROKEN;
        return;
    }
    int r = get_index_ptr(start, 11);
    if (r < 0) {
        *ier = CAT_IER_BROKEN;
        return;
    }
    // The number of index records bounds the walk, so links of a damaged file that loop without
    // reaching an element cannot hang the read.
    const int bound = cat_model_state.max_index_records - 1;
    for (int step = 0; step < bound; ++step) {
        // A record with a type of zero or more ends the walk as the element looked for; records
        // with a negative type are only passed through.
        if (get_elem_type(r) >= 0) break;
        int next = get_index_ptr(r, 10);
        if (next < 0) {
            *ier = CAT_IER_BROKEN;
            return;
        }
        // Link 10 has led back to the start, so the walk leaves the current record by link 13
        // instead. When that link points at the record itself there is nowhere further to go, and
        // the end is reported with nextaddr still 0.
        if (next == start) {
            next = get_index_ptr(r, 13);
            if (next < 0) {
                *ier = CAT_IER_BROKEN;
                return;
            }
            if (next == r) {
                *icend = 1;
                return;
            }
        }
        r = next;
    }
    // At the walk bound the record reached stands as the answer; a ring
    // that never ends there gives a partner of no use, not an error.
    *nextaddr = get_index_elem_number_at(r);
    // Coming back to the edge itself also counts as the end. Here nextaddr keeps the number found,
    // while is_edge stays 0.
    if (*nextaddr == edge || r == start) {
        *icend = 1;
        return;
    }
    *is_edge = get_elem_type(r) == 12 ? 1 : 0;
}

// ---- the parts of a face ------------------------------------------------------------------------------

int util_face_srf(int model, int *support, int layer, int *gco_ids, Gco_data *gco_data, int *ngco)
{
    // On entry support is a CATIA element number and on success it becomes the GCO slot. The
    // surface is read anew even when the map already has it, so each face gets its own copy. On
    // failure neither support nor ngco changes.
    const int element = *support;
    int type = 0, stype = 0, lmat = 0, lay = 0, show = 0, colour = 0, colour_default = 0;
    if (entity_info(model, element, &type, &stype, &lmat, &lay, &show, &colour, &colour_default) != 0) {
        print_progress_info("Surface %d data extract failed \n", element);
        return -3;
    }
    int capacity = WORK_REALS;
    double *xmat = static_cast<double *>(std::malloc(sizeof(double) * WORK_REALS));
    if (!xmat) {
        print_progress_error("Failure to allocate memory for face base surface read\n");
        return -1;
    }
    // Holds a reference to the pointer, not its value, so the buffer freed is the current one even
    // if util_dr_data has replaced it.
    struct Buffer_guard {
        double *&p;
        ~Buffer_guard() { std::free(p); }
    } guard{xmat};
    if (util_dr_data(model, element, lmat, &xmat, &capacity) != 0) {
        print_progress_info("Surface %d read failed \n", element);
        return -4;
    }
    const char *kind = type == 4 ? "plane" : "surface";
    if (type != 4 && type != 5) {
        print_progress_info("  Base surface of face %d not plane or surface\n", element);
        return -5;
    }
    // Subtype 2 surfaces go through the decoder as subtype 1; util_face_crv does the same for
    // curves of type 3.
    if (type == 5 && stype == 2) stype = 1;
    // Writes straight into the next slot without a capacity check, so the caller must have grown
    // the block for the whole face beforehand.
    const int slot = *ngco;
    if (dr_cat_ent(model, element, xmat, lmat, type, stype, layer, 'g', &gco_data[slot]) != 0) {
        print_progress_info("Surface %d processing failed \n", element);
        return -6;
    }
    add_ident_tag(gco_data, slot, element);
    char ident[IDENT_SIZE];
    element_ident(element, ident);
    print_progress_read("  base %s %s catia id %d gco entid %d\n", kind, ident, element, slot);
    // The map now names the newest copy of the surface. Older copies keep their he_id, which is
    // why free_slot compares slot numbers before it clears an entry.
    map_set(gco_ids, element, slot);
    gco_data[slot].he_id = element;
    *ngco = slot + 1;
    *support = slot;
    return 0;
}

int util_face_crv(int model, int *curve, int layer, double **work, int *work_size, int *gco_ids, Gco_data *gco_data,
                  int *ngco)
{
    const int element = *curve;
    const int existing = map_get(gco_ids, element);
    // With item_start 100, a curve mapped to slot 120 is shared, while one mapped to 80 or to -1
    // is read into a new slot.
    if (existing >= item_start) {
        print_progress_read("  geometric curve catid %d existing gco curve id %d\n", element, existing);
        *curve = existing;
        return 0;
    }
    int type = 0, stype = 0, lmat = 0, lay = 0, show = 0, colour = 0, colour_default = 0;
    if (entity_info(model, element, &type, &stype, &lmat, &lay, &show, &colour, &colour_default) != 0) {
        print_progress_info("  edge geometry curve %d info not found\n", element);
        return -11;
    }
    // Composite curves are refused before any slot is touched; the negative code makes
    // RD_face_CATIA discard the whole face.
    if (type == 24 || type == 212) {
        print_progress_info("  edge geometry curve %d is composite - not supported\n", element);
        return -11;
    }
    if (type == 3 && stype == 2) stype = 1;
    const int slot = *ngco;
    // A curve the decoder cannot make leaves its slot as it was.
    if (util_dr_data(model, element, lmat, work, work_size) != 0 ||
        dr_cat_ent(model, element, *work, lmat, type, stype, layer, 'g', &gco_data[slot]) != 0) {
        print_progress_info("  edge geometry curve %d not read\n", element);
        return -12;
    }
    map_set(gco_ids, element, slot);
    gco_data[slot].he_id = element;
    add_ident_tag(gco_data, slot, element);
    char ident[IDENT_SIZE];
    element_ident(element, ident);
    if (ident[0])
        print_progress_read("  geometric curve catid %d %s gco curve id %d\n", element, ident, slot);
    else
        print_progress_read("  geometric curve catid %d gco curve id %d\n", element, slot);
    if (slot_type(gco_data, slot) == GCO_PCURVE) {
        // trim_pcurve gets the address of the slot's own pointer, so a curve it replaces lands in
        // the slot. A failed trim is not fatal: the curve stays and the read goes on.
        auto **pc = reinterpret_cast<Gco_pcurve **>(&gco_data[slot].entity);
        if ((*pc)->trim == 1 && trim_pcurve(pc) != 0) {
            print_progress_error("Error: in trimming of face geometry curve - gco id %d\n", slot);
            print_progress_error("Continuing with parametric trimmed curve\n");
        }
    }
    if (cat_debug_level == 4) {
        print_progress_debug("Debug: in util_face_crv gco %d\n", slot);
        print_gco_data(&gco_data[slot]);
    }
    *ngco = slot + 1;
    *curve = slot;
    return 0;
}

int util_dr_edge(int model, int edge, int surface_id, int curve_id, int layer, double **work, int *work_size,
                 int *gco_ids, Gco_data *gco_data, int *ngco)
{
    int type = 0, stype = 0, lmat = 0, lay = 0, show = 0, colour = 0, colour_default = 0;
    if (entity_info(model, edge, &type, &stype, &lmat, &lay, &show, &colour, &colour_default) != 0) {
        print_progress_error("Edge %d processing failed \n", edge);
        return -9;
    }
    if (type != 12) {
        print_progress_error("  face edge %d is not edge\n", edge);
        return -10;
    }
    if (util_dr_data(model, edge, lmat, work, work_size) != 0) {
        print_progress_error("  edge %d data not read\n", edge);
        return -13;
    }
    const int slot = *ngco;
    const int status = dr_cat_ent(model, edge, *work, lmat, type, stype, layer, 'g', &gco_data[slot]);
    debug_line(4, "Debug: in util_dr_edge , dr_cat_ent returned %d\n", status);
    // Only a uv pcurve can serve as an edge record. Anything else that was decoded is freed again
    // and ngco stays put, so the slot can be reused.
    if (status != 0 || data_type(gco_data[slot]) != GCO_PCURVE) {
        if (status == 0) free_slot(gco_data, gco_ids, slot);
        return -1;
    }
    auto *uv = static_cast<Gco_pcurve *>(gco_data[slot].entity);
    // The record carries the ids of its surface and its 3D curve inside the uv curve. A curve id
    // of 0 means none is known yet, and read_face_edge may fill it in afterwards.
    set_edge_uv_id(uv, 1, surface_id);
    set_edge_uv_id(uv, 2, curve_id);
    // This replaces the slot of an earlier reading of the same edge, so a caller that needs the
    // old slot must fetch it before the call.
    map_set(gco_ids, edge, slot);
    gco_data[slot].he_id = edge;
    *ngco = slot + 1;
    return 0;
}

// Computes a 3D curve from the uv curve lying on the surface and puts it in the next slot, on the
// surface's layer. A status other than 0 is handed back with no slot used.
int util_create_face_crv(int surface_id, int edge_record, double tol, Gco_data *gco_data, int *ngco)
{
    auto *uv = static_cast<Gco_pcurve *>(gco_data[edge_record].entity);
    Gco_data surface = gco_data[surface_id];
    Gco_pcurve *curve = nullptr;
    const int status = create_edge_curve_from_uv(uv, &surface, tol, &curve);
    if (status != 0) {
        // A curve left behind by a failed computation belongs to no slot yet, so it must be freed
        // here.
        if (curve) free_pcurve(&curve);
        return status;
    }
    const int slot = *ngco;
    const int layer = gco_data[surface_id].header ? gco_data[surface_id].header->layer_number : 0;
    gco_data[slot].entity = curve;
    gco_data[slot].header = static_cast<Gco_entity_header *>(
        create_entity_header(600, GCO_PCURVE, layer, static_cast<int>('m'), static_cast<int>('y'),
                             static_cast<int>('y'), static_cast<int>('g')));
    // The tag tells a computed curve apart from the curves read out of the model.
    add_text_attribute(gco_data, slot, CREATED_CODE, "CREATED", "CATIA READ");
    gco_data[slot].he_id = surface_id;
    *ngco = slot + 1;
    return 0;
}

// Turns uv values that count spans into knot values of the surface: the whole part picks the span,
// the fraction the place in it. With breakpoints 0, 2, 5 the value 1.5 lies in span 1 and becomes
// 2 + 0.5 * 3 = 3.5.
int remap_edge_uv_to_knots(Gco_data *gco_data, int surface_id, int edge_record)
{
    Gco_psurface *ps = slot_as<Gco_psurface>(gco_data, surface_id, GCO_PSURFACE);
    auto *uv = static_cast<Gco_pcurve *>(gco_data[edge_record].entity);
    // Without a spline surface with both knot vectors, or without a uv curve, there is nothing to
    // convert, and that is not an error.
    if (!ps || !uv || !ps->uknots || !ps->vknots || data_type(gco_data[edge_record]) != GCO_PCURVE) return 0;
    int nu = 0, nv = 0, status = 0;
    double *U = nullptr, *V = nullptr;
    if (get_knot_breakpoints(ps->uknots, ps->ncols + ps->degree_u - 1, ps->degree_u, &nu, &U) == 0 &&
        get_knot_breakpoints(ps->vknots, ps->nrows + ps->degree_v - 1, ps->degree_v, &nv, &V) == 0 && nu >= 2 &&
        nv >= 2) {
        // The span of a parameter is its whole part: a value of a damaged
        // file (NaN, 1e23) has none and fails the edge, every pole untouched.
        auto span = [](double x, int n, int *i) {
            if (double_to_int(std::floor(x), i) != 0) return -1;
            *i = std::clamp(*i, 0, n - 2);
            return 0;
        };
        // Checks all points before the loop below changes the first one, so a failing curve is
        // never left half converted.
        for (int k = 0; k < uv->npoints && status == 0; ++k) {
            const double *p = uv->points + 4 * k;
            int i = 0;
            if (span(p[0] + uv->origin[0], nu, &i) != 0 || span(p[1] + uv->origin[1], nv, &i) != 0) status = -1;
        }
        for (int k = 0; k < uv->npoints && status == 0; ++k) {
            double *p = uv->points + 4 * k;
            const double u = p[0] + uv->origin[0], v = p[1] + uv->origin[1];
            int i = 0, j = 0;
            // The results can be ignored, because the loop above has tested the same sums.
            span(u, nu, &i);
            span(v, nv, &j);
            p[0] = U[i] + (u - i) * (U[i + 1] - U[i]);
            p[1] = V[j] + (v - j) * (V[j + 1] - V[j]);
        }
        // The origin is now part of each point, and leaving it set would add it a second time.
        if (status == 0) uv->origin[0] = uv->origin[1] = 0.0;
    }
    // Either pointer may still be null when a breakpoint call failed or was skipped, which free
    // accepts.
    std::free(U);
    std::free(V);
    return status;
}

// ---- the face reader ------------------------------------------------------------------------------

namespace {

// Everything one face read holds while it runs.
struct Face_read {
    int model = 0, face = 0, layer = 0, solid = 0;
    int *gco_ids = nullptr;
    Gco_data *gco_data = nullptr;
    int first = 0;    // the face's first slot
    int ng = 0;       // next free slot
    // Owned by the guard in RD_face_CATIA; element reads overwrite its contents and may replace
    // the buffer.
    double *work = nullptr;
    int work_size = 0;
    int surface = 0;  // GCO id of the base surface
    // Three lists with one entry per edge, in boundary order: the CATIA edge number, the slot of
    // its record, and the last slot in use just before that record was made. The latter two are -1
    // until the edge has been read.
    std::vector<int> edges, records, last_slot;
};

// The partner search of an edge without a geometric curve: the curve of the
// matching edge of a face read earlier in this item, or 0.
int partner_curve(Face_read &r, int edge, int prevread, int record, int *curve)
{
    *curve = 0;
    // Each round continues from the element found in the one before, starting at the edge itself.
    int previous = 0;
    for (int j = 0; j < PARTNER_TRIES; ++j) {
        int next = 0, is_edge = 0, icend = 0, ier = 0;
        cisedg(edge, previous, &next, &is_edge, &icend, &ier);
        debug_line(5, "Debug: in RD_face_CATIA cisedg - edge %d prevread %d icend %d nextaddr %d gco_ids[nextaddr] %d j %d\n",
                   edge, prevread, icend, next, map_get(r.gco_ids, next), j);
        if (ier != 0) {
            print_progress_error("Error: in locating edge corresponding curve\n");
            print_progress_error("Error: in face processing\n");
            return -ier;
        }
        // Two cases give a curve. Either another edge on the ring was already read in this item,
        // or the ring ends at the first step and this very edge was read before, as slot prevread.
        // Comparing with item_start keeps out slots of earlier items.
        const bool usable = (icend == 0 && is_edge && next > 0 && next != edge && map_get(r.gco_ids, next) > item_start) ||
                            (icend == 1 && j == 0 && prevread > item_start);
        if (!usable) {
            if (icend != 0) return 0;
            previous = next;
            continue;
        }
        // The curve id is about to be written into this record, so it must really be under an edge
        // header.
        if (slot_type(r.gco_data, record) != GCO_EDGE) {
            print_progress_error("Error: Matching edges - entity is not edge\n");
            print_progress_error("Error: in face processing\n");
            return 0;
        }
        // util_dr_edge has just mapped the edge to its new record. When the ring closed on the
        // edge itself, this points the map back at the earlier slot, so that the lookup below does
        // not find the new record.
        if (prevread > item_start) map_set(r.gco_ids, next, prevread);
        const int P = map_get(r.gco_ids, next);
        // The slot must lie below the next free one and still hold data; the record of a dropped
        // face may have been emptied.
        const bool readable = P > 0 && P < r.ng && r.gco_data[P].entity;
        // A partner within the face being read is still a uv curve and carries the curve id in its
        // uv ids. One that has already become an edge gives it as curvid.
        if (readable && P > r.first && data_type(r.gco_data[P]) == GCO_PCURVE) {
            int surface = 0;
            get_edge_uv_ids(static_cast<Gco_pcurve *>(r.gco_data[P].entity), &surface, curve);
        } else if (readable && data_type(r.gco_data[P]) == GCO_EDGE) {
            *curve = static_cast<Gco_edge *>(r.gco_data[P].entity)->curvid;
        } else {
            print_progress_error("Error: Matched edges - entity is not edge or curve\n");
            print_progress_error("Error: in face processing\n");
            return -1;
        }
        set_edge_uv_id(static_cast<Gco_pcurve *>(r.gco_data[record].entity), 2, *curve);
        print_progress_read("Edge %d has existing created curve %d\n", edge, *curve);
        return 0;
    }
    return 0;
}

// One edge of the second pass: its curve, its record and, without a
// geometric curve, the curve of its partner or one made from its uv curve.
int read_face_edge(Face_read &r, int k, double tol)
{
    const int edge = r.edges[k];
    const int mapped = map_get(r.gco_ids, edge);
    // Must be taken before util_dr_edge, which maps the edge to its new record. The value 0 stands
    // for an edge not read before.
    const int prevread = mapped >= 1 ? mapped : 0;
    int jcrv = 0, inum = 0, ier = 0;
    cirmnp(&r.model, &edge, &jcrv, &inum, &ier);
    debug_line(5, "Debug: in RD_face_CATIA cirmnp - edge %d gco_id %d jcrv %d inum %d ier %d\n", edge, mapped, jcrv,
               inum, ier);
    int curve = 0;
    // Slots are filled in a fixed order: a newly read curve, then the edge record, then a computed
    // curve. Starting at slot 20, an edge with a new curve takes 20 and 21; one without takes 20
    // for the record and perhaps 21 for the computed curve.
    if (inum > 0) {
        const int existing = map_get(r.gco_ids, jcrv);
        if (existing < item_start) {
            debug_line(5, "gco_ids[jcrv] %d < item_start %d\n", existing, item_start);
            // Goes in as a CATIA element number and comes back as a GCO slot.
            curve = jcrv;
            const int status = util_face_crv(r.model, &curve, r.layer, &r.work, &r.work_size, r.gco_ids, r.gco_data, &r.ng);
            if (status < 0) return status;
            if (cat_debug_level == 4) print_gco_data(&r.gco_data[curve]);
            debug_line(4, "Debug: in RD_face_CATIA after util_face_crv ngco %d\n", r.ng);
        } else {
            print_progress_read("  geometric curve catid %d gco curve id %d already read\n", jcrv, existing);
            curve = existing;
        }
    }
    // This is the slot of the curve when one was just read; otherwise it is whatever slot came
    // before, so users of the list must check its type.
    r.last_slot[k] = r.ng - 1;
    debug_line(5, "Debug: in RD_face_CATIA before util_dr_edge ngco %d jcrv %d edge %d\n", r.ng, jcrv, edge);
    const int status =
        util_dr_edge(r.model, edge, r.surface, curve, r.layer, &r.work, &r.work_size, r.gco_ids, r.gco_data, &r.ng);
    debug_line(5, "Debug: in RD_face_CATIA after util_dr_edge ngco %d ier %d\n", r.ng, status);
    if (status < 0) return status;
    const int record = r.ng - 1;
    r.records[k] = record;
    // The conversion comes before any curve is computed from the record, so that both use the
    // surface's own parameter range.
    if (translator_options.cont && remap_edge_uv_to_knots(r.gco_data, r.surface, record) != 0) {
        print_progress_error("Error: edge %d uv curve lies beyond the range of its surface\n", edge);
        return -1;
    }
    // An edge with a geometric curve is complete here; the partner search and the computation
    // serve only edges without one.
    if (inum != 0) return 0;
    int found = 0;
    const int partner = partner_curve(r, edge, prevread, record, &found);
    if (partner < 0) return partner;
    if (found > 0) return 0;
    const int made = util_create_face_crv(r.surface, record, tol, r.gco_data, &r.ng);
    debug_line(5, "Debug: in RD_face_CATIA after util_create_face_crv ngco %d\n", r.ng);
    auto *uv = static_cast<Gco_pcurve *>(r.gco_data[record].entity);
    if (made == 0) {
        set_edge_uv_id(uv, 2, r.ng - 1);
        print_progress_warn("Warning: edge %d has no geometric curve -", edge);
        print_progress_continue(" curve creation gco id %d\n", r.ng - 1);
        return 0;
    }
    // Status 1 is accepted: the edge stays in the face with curve id 0, that is without a 3D
    // curve.
    if (made == 1) {
        set_edge_uv_id(uv, 2, 0);
        return 0;
    }
    return made;
}

// The mass properties of a made face: its attribute, the running sum and
// the READ lines.
void add_face_mass_props(Face_read &r, int F, double *sum)
{
    char ident[IDENT_SIZE];
    element_ident(r.face, ident);
    double values[11] = {};
    int status = 0;
    read_mass_props_catia(r.model, r.face, values, &status);
    // Missing mass properties do not harm the face; it only lacks the attribute, and the running
    // sum stays as it was.
    if (status != 0) {
        print_progress_warn("Warning: No mass props available for face %s\ncatia id %d\n", ident, r.face);
        return;
    }
    const double A = values[0];
    const double props[5] = {A, A, values[1], values[2], values[3]};
    add_double_arr_attribute(r.gco_data, F, ATTR_MPROPS, "MPROPS", 5, props);
    if (sum) {
        // A negative entry means nothing has been added yet, so it is reset before the first area
        // goes in.
        if (sum[1] < 0.0) sum[1] = 0.0;
        sum[0] += A;
        sum[1] += A;
        // Centres are added weighted by area, to be divided by the total area. Area 2 at x 3 and
        // area 1 at x 6 sum to 12, and 12 / 3 gives x 4.
        for (int k = 0; k < 3; ++k) sum[2 + k] += A * values[1 + k];
    }
    print_progress_read("Mass props for face %s catia id %d\n", ident, r.face);
    print_progress_read("    Surface Area %g\n", A);
    print_progress_read("    X c.o.g.     %g\n", values[1]);
    print_progress_read("    Y c.o.g.     %g\n", values[2]);
    print_progress_read("    Z c.o.g.     %g\n", values[3]);
}

}  // namespace

// Reads one face in two passes, first collecting and checking its edges, then reading them and
// building the loops. A hard error frees all slots of the face and leaves ngco as it was.
// FACE_READ_DROPPED instead advances ngco, because the surface and curves stay behind. The block
// must already have room for the worst case, since slots are not checked here.
int RD_face_CATIA(int model, int face, int lmat, int layer, int solid, int *gco_ids, Gco_data *gco_data, int *ngco,
                  double *face_mass_sum)
{
    const double tol = mm(0.001);
    Face_read r;
    r.model = model;
    r.face = face;
    r.layer = layer;
    r.solid = solid;
    r.gco_ids = gco_ids;
    r.gco_data = gco_data;
    r.first = r.ng = *ngco;
    // The entry line alone shows at level 20 as well.
    if (cat_debug_level == 4 || cat_debug_level == 20) print_progress_debug("Debug: in RD_face_CATIA ngco %d\n", r.ng);
    r.work = static_cast<double *>(std::malloc(sizeof(double) * WORK_REALS));
    if (!r.work) {
        print_progress_error("Error: Failure to allocate memory for face read\n");
        return FACE_READ_NO_MEMORY;
    }
    r.work_size = WORK_REALS;
    // Refers to the struct rather than the pointer, so each return frees the buffer that is
    // current at that moment.
    struct Work_guard {
        Face_read &r;
        ~Work_guard() { std::free(r.work); }
    } guard{r};
    // Clears the slots from the first to the last one used and their map entries. Since ngco is
    // not advanced, the next face starts at the same slot.
    auto fail = [&](int code) {
        discard_slots(gco_data, gco_ids, r.first, r.ng);
        return code;
    };

    char ident[IDENT_SIZE];
    element_ident(face, ident);
    print_progress_read("Catia face entity %d  %s  layer %d\n", face, ident, layer);
    int outcome = 0, nloops = 0, total = -1;
    bool have_data = util_dr_data(model, face, lmat, &r.work, &r.work_size) == 0;
    // The table is limited to the reals that both the element and the buffer have, so a wrong
    // length cannot lead the sum past the buffer.
    if (have_data) total = loop_table_total(r.work, std::min(lmat, r.work_size), &nloops);
    if (!have_data || total < 0) {
        print_progress_error("Error: face %d data not read\n", face);
        // Not returned at once: the base surface is still read below and kept as standalone
        // geometry.
        outcome = FACE_READ_DROPPED;
        have_data = false;
    }

    int support = 0, support_type = 0, ier = 0;
    get_support_element(&model, &face, &support, &support_type, &ier);
    if (ier != 0) {
        print_progress_error("Error: in identifying the base surface\n");
        return fail(-4);
    }
    const int srf = util_face_srf(model, &support, layer, gco_ids, gco_data, &r.ng);
    if (srf < 0) return fail(srf);
    r.surface = support;
    debug_line(5, "Debug: in RD_face_CATIA after util_face_srf ngco %d\n", r.ng);

    if (outcome == 0) {
        // First pass: the edges of the boundary list, checked.
        int current = 0;
        // One step more than the walk bound leaves room for the call that reports the end of the
        // list.
        const int bound = boundary_walk_bound(face) + 1;
        for (int step = 0; step < bound; ++step) {
            int next = 0, end = 0, status = 0;
            next_boundary_entity(&model, &face, &current, &next, &end, &status);
            // An error ends the walk just like the end of the list; edges lost that way show up in
            // the count comparison further down.
            if (end != 0 || status != 0) break;
            // Extra edges are left out with a warning, and the face goes on with as many as the
            // loop table announces.
            if (static_cast<int>(r.edges.size()) >= total) {
                print_progress_warn("Warning: More edges than in xmat for face %d\n", face);
                break;
            }
            int type = 0, stype = 0, elmat = 0, lay = 0, show = 0, colour = 0, colour_default = 0;
            if (entity_info(model, next, &type, &stype, &elmat, &lay, &show, &colour, &colour_default) != 0) {
                print_progress_error("Error:Edge %d processing failed \n", next);
                return fail(-7);
            }
            if (type != 12) {
                print_progress_error("Error: face %d edge %d is not edge\n", face, next);
                return fail(-8);
            }
            int jcrv = 0, inum = 0, cier = 0;
            cirmnp(&model, &next, &jcrv, &inum, &cier);
            // Several curves on one edge drop the face but do not fail it, so the base surface is
            // kept.
            if (inum > 1) {
                print_progress_warn("Warning: edge %d has multiple geometric curves - not supported\n", next);
                outcome = FACE_READ_DROPPED;
                break;
            }
            r.edges.push_back(next);
            current = next;
        }
    }
    if (outcome == 0) {
        r.records.assign(r.edges.size(), -1);
        r.last_slot.assign(r.edges.size(), -1);
        for (size_t k = 0; k < r.edges.size() && outcome == 0; ++k) {
            debug_line(5, "Debug: in RD_face_CATIA - LOOP EDGES ngco %d\n", r.ng);
            debug_line(5, "Debug: in RD_face_CATIA jent %d jedp %d jedf %d iend %d ier %d\n", face,
                       k > 0 ? r.edges[k - 1] : 0, r.edges[k], 0, 0);
            const int status = read_face_edge(r, static_cast<int>(k), tol);
            if (status < 0) return fail(status);
        }
        // Reading the edges and curves has overwritten the shared buffer, so the face data must be
        // fetched again before the loops are built. A total that differs from the first reading
        // means the table cannot be relied on.
        if (util_dr_data(model, face, lmat, &r.work, &r.work_size) != 0 ||
            loop_table_total(r.work, std::min(lmat, r.work_size), &nloops) != total) {
            print_progress_error("Error: face %d data not read\n", face);
            outcome = FACE_READ_DROPPED;
            have_data = false;
        }
    }
    // With a single loop the count can be corrected: a table that says 5 with 4 edges found is
    // rewritten to 4. With several loops it is not known which one is short, so the face is
    // dropped. The test needs the face data still in the buffer, hence have_data.
    if (have_data && static_cast<int>(r.edges.size()) != total) {
        print_progress_warn("Warning: face %d edge count not consistent\n", face);
        if (nloops == 1)
            set_xmat_half(r.work, first_loop_half(r.work, nloops), static_cast<int>(r.edges.size()));
        else
            outcome = FACE_READ_DROPPED;
    }
    int F = -1;
    if (outcome == 0) {
        // Taken before build_face_loops moves the counter, as this slot is the one the face gets.
        F = r.ng;
        if (build_face_loops(r.work, &r.ng, layer, solid, r.records.data(), gco_data, gco_ids) != 0) {
            // Slots left without data must not stay in the map, or a later face would take them
            // for geometry already read.
            for (int id = r.first; id <= F; ++id) {
                Gco_data &slot = gco_data[id];
                if (!slot.entity && slot.he_id >= 0 && map_get(gco_ids, slot.he_id) == id) {
                    map_set(gco_ids, slot.he_id, -1);
                    slot.he_id = -1;
                }
            }
            print_progress_error("Error: in reading face data - catia id %d\n", face);
            outcome = FACE_READ_DROPPED;
        } else {
            map_set(gco_ids, face, F);
            gco_data[F].he_id = face;
            // Starts as opaque, and the attribute is added only when the query succeeds and says
            // otherwise.
            int opaque = 1, status = 0;
            get_transparency_catia(model, face, &opaque, &status);
            if (status == 0 && !opaque) add_material_attribute(gco_data, F, OPACITY_TRANSPARENT, OPACITY_TRANSPARENT,
                                                               MATERIAL_OPACITY);
            add_ident_tag(gco_data, F, face);
            if (translator_options.mprops == MPROPS_ON) add_face_mass_props(r, F, face_mass_sum);
            print_progress_read("  face processing complete  gco id %d\n", F);
        }
    }
    if (outcome == FACE_READ_DROPPED) {
        empty_edge_records(gco_data, r.records, r.ng);
        // A geometric curve of a damaged model may itself be a face edge: its
        // slot holds a uv pcurve under an edge header, which only this face
        // knows to free.
        std::vector<int> own_curves;
        // Entries of -1, for edges never reached, are passed over here.
        for (int slot : r.last_slot)
            if (slot >= r.first) own_curves.push_back(slot);
        empty_edge_records(gco_data, own_curves, r.ng);
        // The surface no longer belongs to a face, so its usage changes from the 'g' it was read
        // with to 'n'.
        if (gco_data[r.surface].header) gco_data[r.surface].header->usage = 'n';
        for (int slot : r.last_slot) {
            if (slot <= 0 || slot >= r.ng) continue;
            const int type = slot_type(gco_data, slot);
            // The type test is needed because the entry may name the surface or another edge's
            // record instead of a curve; those keep their usage.
            if ((type == GCO_CONIC || type == GCO_STRING || type == GCO_PCURVE) && gco_data[slot].header)
                gco_data[slot].header->usage = 'n';
        }
    } else if (translator_options.pdegen) {
        // The tolerance option counts only above 0 and up to 1; with 0, a negative value or 2.5
        // the default of mm(0.001) is used.
        const double t = translator_options.pdegen_tol > 0.0 && translator_options.pdegen_tol <= 1.0
                             ? translator_options.pdegen_tol
                             : mm(0.001);
        // Reached only when the face was built, so F is a valid slot here.
        fix_face_surface_degeneracy(gco_data, F, t);
    }
    *ngco = r.ng;
    return outcome;
}
