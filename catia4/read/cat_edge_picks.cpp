// Edge and face picks resolved on the solid before the feature: for a
// fillet or chamfer pick, the B-rep edges that run between the pick's two
// faces; for a face pick, the faces of the solid on the picked face's
// surface. Candidate faces of the solid are chosen by their boxes first and
// only then read, temporarily, into the block above its entity count, where
// their edges are tested geometrically; every slot so read is freed again
// and its element's map entry reset, on every path.
#include "catia4/read/cat_features.h"
#include "catia4/read/cat_read_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_exact_internal.h"
#include "catia4/read/cat_exact_solids.h"
#include "catia4/read/cat_faces.h"
#include "catia4/read/cat_model.h"
#include "gco/features.h"
#include "gco/topology.h"
#include "gco/vector.h"
#include "geometry/curve_ops.h"
#include "geometry/surface_query.h"
#include "platform/platform.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

// Sub-record kinds that hold an element's box: 180 on a face, 2 on a surface. get_face_box asks a
// face for its own box first and falls back to the box of the surface that carries it.
constexpr int FACE_BOX_KIND = 180;
constexpr int SURFACE_BOX_KIND = 2;
// Lower bounds for the slots wanted before a read and for one growth of the block.
// read_pick_face_gco raises both when a face may need more, so 500 and 2500 are floors, not
// limits.
constexpr int SLOT_MARGIN = 500;
constexpr int SLOT_GROWTH = 2500;
// For this pick kind get_operand_solid_faces takes the second solid index, the result, in place of
// the local one.
constexpr int UNTIL_KIND = 36;
// No chain of trimmed edges is open. The open states in search_candidates are the negative answers
// of check_edge_trims stored unchanged, so this value must stay apart from -1, -2 and -3.
constexpr int CHAIN_NONE = 0;

bool tracing()
{
    return cat_debug_level == 21;
}

// The 0.01 tolerance divided by the units option: with units 25.4 it is about 0.00039. A zero or
// negative option counts as 1, which also keeps the division defined.
double feature_tolerance()
{
    return 0.01 / (translator_options.units > 0 ? translator_options.units : 1.0);
}

double distance(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Turns a byte address in the index into a one-based entry number for the trace, at 8 bytes an
// entry: address 0 gives 1, address 16 gives 3.
int print_number(int index_address)
{
    return index_address / 8 + 1;
}

// Box reals are four bytes wide in both kinds of model, but an MVS part holds them as IBM
// hexadecimal floats and the others as big-endian IEEE floats. Reading one as the other gives a
// plausible but wrong box.
double box_real(const unsigned char *p)
{
    return cat_mvs_part ? ibm_short_to_ieee_double(p) : static_cast<double>(read_be_float(p));
}

// Fills box as xmin, xmax, ymin, ymax, zmin, zmax. On false the box is left unwritten, so a caller
// must test the result before using the numbers.
bool box_from_subrecord(int element, int kind, double box[6])
{
    const int data = get_elem_data_addr(element);
    if (data < 0) return false;
    int length = 0, status = 0;
    unsigned char *sub = get_elem_subrecord(data, kind, 1, &length, &status);
    // Six reals of 4 bytes start at byte 8, so the last one ends at byte 32; a shorter sub-record
    // would be read past its end.
    const bool ok = sub && length >= 32;
    if (ok)
        for (int k = 0; k < 6; ++k) box[k] = box_real(sub + 8 + 4 * k);
    std::free(sub);
    return ok;
}

// The element that carries this one, or -1 when the lookup fails. Callers that need a real element
// test for a value above 0.
int support_of(int element)
{
    int model = 0, support = 0, type = 0, ier = 0;
    get_support_element(&model, &element, &support, &type, &ier);
    return ier == 0 ? support : -1;
}

// The record as an edge, or null when the id is zero or negative, the slot is empty or it holds
// another type. The id has no upper check, so it must come from the block itself.
const Gco_edge *edge_record(const Gco_data *gco_data, int id)
{
    if (id <= 0 || !gco_data[id].header || gco_data[id].header->entity_type != GCO_EDGE) return nullptr;
    return static_cast<const Gco_edge *>(gco_data[id].entity);
}

// Works as edge_record does, except that index 0 is accepted here and only negative ids are
// refused.
const Gco_vertex *vertex_record(const Gco_data *gco_data, int id)
{
    if (id < 0 || !gco_data[id].header || gco_data[id].header->entity_type != GCO_VERTEX) return nullptr;
    return static_cast<const Gco_vertex *>(gco_data[id].entity);
}

// Distance of a point from a surface; false when the projection fails.
bool surface_distance(const double *point, Gco_data *gco_data, int surface, double tol, double *d)
{
    double out[9], uv[2] = {0, 0};
    if (project_point_to_surface(point, gco_data, surface, tol, 0, 1, out, uv) != 0) return false;
    *d = distance(point, out);
    return true;
}

// Frees the temporary slots from..to-1 and resets every map entry that
// names one of them: the face reader maps partner edges to records of
// other elements, so the records' own elements are not enough.
void free_temporary_slots(GCO_block_struct *block, int *gco_ids, int from, int to)
{
    // The range is half open, so equal bounds mean that nothing was read and there is nothing to
    // release.
    if (to <= from) return;
    cat_exact::empty_records(block->gco_data, gco_ids, from, to);
    if (!gco_ids) return;
    // Entry 0 of the map holds the negated number of elements: -500 there means that entries 1 to
    // 500 are in use. Entries outside the freed range belong to permanent records and keep their
    // value; -1 marks an element as not converted.
    for (int e = 1; e <= -gco_ids[0]; ++e)
        if (gco_ids[e] >= from && gco_ids[e] < to) gco_ids[e] = -1;
}

// Prints one face set, ten faces to a line. The errors flag only chooses the channel of the
// heading; the face numbers follow as continuations of it.
void list_faces(const char *head, int k, const Pick_face_set &set, bool errors)
{
    auto print = errors ? print_progress_error : print_progress_debug;
    print(head, k, set.type, set.number, print_number(set.element), set.nfaces);
    for (int f = 0; f < set.nfaces; ++f) {
        if (f % 10 == 0) print_progress_continue("\nDebug: Faces ");
        print_progress_continue("%6d ", set.faces[f]);
    }
    print_progress_continue("\n");
}

void list_pick(const Feature_pick *pick)
{
    list_faces("<DEBUG>: Face %d type %3d pos %3d prim %6d nface %3d", 1, pick->face1, false);
    list_faces("<DEBUG>: Face %d type %3d pos %3d prim %6d nface %3d", 2, pick->face2, false);
    for (int t = 0; t < pick->ntrims; ++t)
        list_faces("<DEBUG>: Trim %d type %3d pos %3d prim %6d nface %3d", t, pick->trims[t], false);
}

// Hands a vector over as a malloc array that the caller releases with free. An empty vector and a
// failed allocation both give null with a count of 0, so the count never promises elements that
// are not there.
int *malloc_copy(const std::vector<int> &v, int *count)
{
    *count = 0;
    if (v.empty()) return nullptr;
    auto *out = static_cast<int *>(std::malloc(v.size() * sizeof(int)));
    if (!out) return nullptr;
    std::copy(v.begin(), v.end(), out);
    *count = static_cast<int>(v.size());
    return out;
}

// The count is read through its address after the call has set it.
std::vector<int> taken_array(int *array, const int *n)
{
    // The array is released whatever the count is, since a null or an unused one also passes
    // through here. The caller must not touch the array afterwards.
    std::vector<int> v;
    if (array && *n > 0) v.assign(array, array + *n);
    std::free(array);
    return v;
}

bool contains(const std::vector<int> &v, int x)
{
    return std::find(v.begin(), v.end(), x) != v.end();
}

// Grows the box by tol on all six sides. boxes_overlap compares strictly, so a search box must be
// widened before it is tested; otherwise faces that only share its limits would be ruled out.
void widen(double box[6], double tol)
{
    for (int a = 0; a < 3; ++a) {
        box[2 * a] -= tol;
        box[2 * a + 1] += tol;
    }
}

// The operand solid's faces, or empty after the message.
std::vector<int> operand_faces(int kind)
{
    int n = 0;
    int *faces = get_operand_solid_faces(kind, &n);
    std::vector<int> v = taken_array(faces, &n);
    if (v.empty()) print_progress_error("<Error>: Failed to get faces for local solid\n");
    return v;
}

// Box F meets search box S on every axis (all comparisons strict).
bool boxes_overlap(const double s[6], const double f[6])
{
    // The three cases are: the search box covers the start of F, it covers the end of F, or it
    // lies inside F. The interval [0, 10] against an equal [0, 10] fails all three, while the
    // widened [-0.01, 10.01] passes the first. A flat face with [5, 5] passes against [4.99, 5.01]
    // in the same way.
    for (int a = 0; a < 3; ++a) {
        const double smin = s[2 * a], smax = s[2 * a + 1], fmin = f[2 * a], fmax = f[2 * a + 1];
        if (!((smax > fmin && smin < fmin) || (smin < fmax && fmax < smax) || (fmin < smin && smax < fmax)))
            return false;
    }
    return true;
}

// The face elements' records read for one pick search, freed on leaving.
struct Pair_reading {
    // The block is held by pointer because reads may grow it and move its records. The destructor
    // frees from num_ents up to the current *ngco, so num_ents must not change while this object
    // lives; it also runs on each continue and break of the pair loops.
    GCO_block_struct *block;
    int *gco_ids;
    int *ngco;
    ~Pair_reading()
    {
        free_temporary_slots(block, gco_ids, block->num_ents, *ngco);
        *ngco = block->num_ents;
    }
};

// Every edge of every loop of the face, in loop order, loop by loop.
template <typename Visit> void for_each_loop_edge(const Gco_face *face, Visit visit)
{
    // The edge ids of all loops lie in one flat array and nedges gives the length of each loop.
    // With nedges {4, 2}, loop 0 takes positions 0 to 3 and loop 1 takes 4 and 5. Without a nedges
    // array each loop counts as empty.
    int at = 0;
    for (int d = 0; d < face->ndom; ++d) {
        const int n = face->nedges ? face->nedges[d] : 0;
        for (int k = 0; k < n; ++k) visit(d, k == 0, face->edgeptr[at + k]);
        at += n;
    }
}

// The element number behind a surface record, with 0 for no surface. Two zeros must not count as
// the same surface, which is why the callers test for 0 before they compare.
int surface_he(const Gco_data *gco_data, int surface)
{
    return surface > 0 ? gco_data[surface].he_id : 0;
}

// The edges of the candidate faces that lie on both picked faces and pass
// the trims, for one pair of picked faces and one search box.
void search_candidates(int model, const Feature_pick *pick, const std::vector<int> &candidates, int s1, int s2,
                       const std::vector<int> &trim_surfaces, int *gco_ids, GCO_block_struct *block, int *ngco,
                       std::vector<int> *result, int *marker, int *ier)
{
    const double tol = feature_tolerance();
    for (size_t ci = 0; ci < candidates.size(); ++ci) {
        const int c = candidates[ci];
        if (tracing()) print_progress_debug("<DEBUG>: Read face %d %d\n", static_cast<int>(ci), c);
        // Marks where this candidate's records begin. The picked faces and trim surfaces lie below
        // the mark and must survive until the last candidate has been tested.
        const int noted = *ngco;
        int surface = 0, code = 0;
        const Gco_face *face = read_pick_face_gco(model, c, block, gco_ids, ngco, &surface, &code);
        // Fetched only after the read, since read_pick_face_gco may grow the block and move the
        // array. The surfaces s1, s2 and the trims are kept as indices and stay valid across such
        // a move.
        Gco_data *gco_data = block->gco_data;
        if (face && code == 0) {
            const int c_he = surface_he(gco_data, face->surfid);
            // A chain is a run of edges that starts on one trim and ends on another. The variable
            // state tells whether one is open and from which side, chain_start is the size of the
            // result before its first edge, and last is the curve taken most recently. Record
            // indices such as last mean nothing once this candidate is freed.
            int state = CHAIN_NONE, chain_start = 0, last = -1;
            auto end_loop = [&]() {
                // A chain still open at the end of its loop never reached the second trim. With an
                // even number of trims it is taken back: if it opened when the result held 3
                // curves, the result is cut to 3 again. With an odd number it stays.
                if (state < 0 && pick->ntrims % 2 == 0) result->resize(static_cast<size_t>(chain_start));
                state = CHAIN_NONE;
            };
            int current_loop = -1;
            for_each_loop_edge(face, [&](int loop, bool, int id) {
                // A new loop number closes the loop before it, since a chain may not run on from
                // one loop into another. The last loop has no successor and is closed after the
                // walk.
                if (loop != current_loop) {
                    if (current_loop >= 0) end_loop();
                    current_loop = loop;
                }
                const Gco_edge *edge = edge_record(gco_data, id);
                if (!edge) return;
                const int curve_he = edge->curvid >= 0 ? gco_data[edge->curvid].he_id : 0;
                // Neighbouring faces share their edges, so the same curve turns up again when the
                // second face is read; it is kept only once.
                if (contains(*result, curve_he)) return;
                // An edge of a face on the picked surface element lies on that surface by
                // construction, so equal element numbers settle the question without any
                // projection. Only otherwise are the edge's points measured against the surface.
                const bool on1 = (c_he != 0 && c_he == surface_he(gco_data, s1)) ||
                                 (s1 > 0 && edge_on_surface(id, s1, tol, gco_data));
                const bool on2 = (c_he != 0 && c_he == surface_he(gco_data, s2)) ||
                                 (s2 > 0 && edge_on_surface(id, s2, tol, gco_data));
                if (!on1 || !on2) return;
                *marker = *marker == 0 ? curve_he : -*marker;
                bool take = true;
                if (pick->ntrims > 0) {
                    // Zero means that the trims do not admit this edge by itself, 1 that it is
                    // complete, and a negative value that only one end is settled and further
                    // edges must follow.
                    const int t = check_edge_trims(edge->curvid, pick->ntrims, trim_surfaces.data(), tol, gco_data);
                    // An edge the trims do not admit can still be a middle piece of a chain, but
                    // only when one is open; otherwise it is dropped here.
                    if (t == 0 && state == CHAIN_NONE) {
                        take = false;
                    } else {
                        bool tangent = false;
                        // The open side decides the order of the arguments, because
                        // curves_meet_tangentially looks only at the end of its first curve. A
                        // chain begun with -1 goes on from the end of the last curve; one begun
                        // with -2 grows backwards, so the new curve must end at the last one.
                        if (state == -1 && last >= 0) tangent = curves_meet_tangentially(last, edge->curvid, tol, gco_data);
                        if (state == -2 && last >= 0) tangent = curves_meet_tangentially(edge->curvid, last, tol, gco_data);
                        take = t != 0 || tangent;
                        // Noted before the edge is appended, so that cutting the result to this
                        // size removes the opening edge too.
                        if (take && t < 0 && state == CHAIN_NONE) chain_start = static_cast<int>(result->size());
                    }
                    // The first negative answer opens a chain and the next one closes it. For two
                    // trims: -1 opens, edges with 0 that join smoothly are taken, and -2 closes,
                    // after which the end of the loop no longer cuts anything.
                    if (t < 0 && state == CHAIN_NONE)
                        state = t;
                    else if (t < 0 && state < 0)
                        state = CHAIN_NONE;
                }
                if (!take) return;
                *marker = -*marker;
                // The element number of the curve is stored, not its record index, because the
                // record is freed below while the element can be read again later.
                result->push_back(curve_he);
                last = edge->curvid;
            });
            if (current_loop >= 0) end_loop();
        }
        (void)ier;
        // Releases this candidate before the next one is read, so the block needs room for the
        // picks and one candidate rather than for the whole solid.
        free_temporary_slots(block, gco_ids, noted, *ngco);
        *ngco = noted;
    }
}

// The candidates of a box: the box test first, then the surfaces.
std::vector<int> box_candidates(int model, const std::vector<int> &operand, const Feature_pick *pick,
                                const double box[6], int support1, int support2, int *gco_ids, GCO_block_struct *block,
                                int *ier)
{
    // The count is passed on by address and read after select_box_faces has returned. The array
    // becomes a vector here, so callers have nothing to free.
    int n = 0;
    int *c = select_box_faces(model, static_cast<int>(operand.size()), operand.data(), pick, box, support1, support2,
                              gco_ids, block, &n, ier);
    return taken_array(c, &n);
}

}  // namespace

// ---- face data ---------------------------------------------------------------------------------

void get_face_box(int element, double box[6], int *ier)
{
    // The answer depends on the type in the index: a surface has one place for its box, while a
    // face has two. Planes and other types fall through to the -1 at the end.
    const int index = relim_index_address(element);
    const int type = relim_elem_type(index);
    if (type == RELIM_SURFACE) {
        *ier = box_from_subrecord(element, SURFACE_BOX_KIND, box) ? 0 : -1;
        return;
    }
    if (type == RELIM_FACE) {
        if (box_from_subrecord(element, FACE_BOX_KIND, box)) {
            *ier = 0;
            return;
        }
        // A face without its own box borrows the box of its support, but only when that support is
        // a surface; a face on a plane therefore ends without a box.
        const int support = support_of(element);
        if (support > 0 && relim_elem_type(relim_index_address(support)) == RELIM_SURFACE) {
            *ier = box_from_subrecord(support, SURFACE_BOX_KIND, box) ? 0 : -1;
            return;
        }
    }
    // Planes have no box; other elements none either, and they say so with
    // -1 too: the callers start from 0 and read an unchanged code as a box
    // found, which would leave them a box never written.
    *ier = -1;
}

// Reads a pick into slots from *ngco on and moves *ngco past them. A face returns its record; a
// bare surface returns null with *ier 0 and its index in *surface, so null alone is not a failure.
// Nothing is freed here, not even on an error: the caller releases everything from its own mark up
// to *ngco.
Gco_face *read_pick_face_gco(int model, int element, GCO_block_struct *block, int *gco_ids, int *ngco, int *surface,
                             int *ier)
{
    *surface = 0;
    int type = 0, stype = 0, lmat = 0, layer = 0, show = 0, colour = 0, colour_default = 0;
    if (entity_info(model, element, &type, &stype, &lmat, &layer, &show, &colour, &colour_default) != 0 || lmat <= 0) {
        *ier = -1;
        return nullptr;
    }
    // Room for the face's worst case, not only the usual margin: a face of
    // many edges must never be written past the block's capacity.
    const int edges = type == RELIM_FACE ? std::max(count_face_edges(model, element), 0) : 0;
    // At least 500 slots, more when the edge count asks for it. If a face needed 3200 slots, the
    // block would also grow by 3200 rather than by the usual 2500.
    const long long need = std::max<long long>(SLOT_MARGIN, face_slots_needed(edges, false));
    if (*ngco + need > block->nalloc) {
        const int by = static_cast<int>(std::max<long long>(SLOT_GROWTH, need));
        // The capacity is tested again after growing, so a growth that reports success but leaves
        // too little room is refused as well.
        if (grow_gco_data(block, by) != 0 || *ngco + need > block->nalloc) {
            *ier = -1;
            print_progress_error("ERROR  : unable to extend storage - no memory\n");
            return nullptr;
        }
    }
    // Taken after the possible growth; a pointer fetched earlier could name the old array.
    Gco_data *gco_data = block->gco_data;
    if (type == RELIM_FACE) {
        const int start = *ngco, kept_start = item_start;
        // Everything the face needs is read afresh into the temporary slots.
        item_start = start;
        double sum[5] = {0, 0, 0, 0, 0};
        *ier = RD_face_CATIA(model, element, lmat, layer, 0, gco_ids, gco_data, ngco, sum);
        // The shared start index is put back before the result is looked at, so a failed read
        // cannot leave later conversions with the temporary one.
        item_start = kept_start;
        if (*ier != 0) return nullptr;
        const int f = cat_exact::map_get(gco_ids, element);
        // The map must name a face record within the slots just filled. An entry below start would
        // be a record from before this read, which the caller would neither own nor free.
        if (f < start || f >= *ngco || !gco_data[f].header || gco_data[f].header->entity_type != GCO_FACE) {
            *ier = -1;
            return nullptr;
        }
        auto *face = static_cast<Gco_face *>(gco_data[f].entity);
        *surface = face ? face->surfid : 0;
        return face;
    }
    if (type == RELIM_SURFACE) {
        // The call takes the element number in this variable and replaces it with the index of the
        // surface record, so the value handed on afterwards is an index.
        int support = element;
        *ier = util_face_srf(model, &support, layer, gco_ids, gco_data, ngco);
        if (*ier == 0) *surface = support;
        return nullptr;
    }
    *ier = -1;
    return nullptr;
}

// Tests the end vertices first, as they are the cheapest way to rule an edge out, and then three
// points along the curve. A distance equal to tol still counts as lying on the surface. Returns 0
// as well when the id names no edge.
int edge_on_surface(int edge, int surface, double tol, Gco_data *gco_data)
{
    const Gco_edge *e = edge_record(gco_data, edge);
    if (!e) return 0;
    double d = 0;
    for (int k = 0; k < 2; ++k) {
        const Gco_vertex *v = vertex_record(gco_data, e->vertid[k]);
        const bool projected = v && surface_distance(v->org, gco_data, surface, tol, &d);
        if (projected && d > tol) return 0;
        if (!projected && k == 1) return 1;
    }
    // Ends alone prove little: an arc may start and finish on a plane and bulge away from it in
    // between. The quarter, half and three-quarter points catch that.
    static const double params[3] = {0.25, 0.5, 0.75};
    double points[9];
    if (eval_curve_points(gco_data, e->curvid, 3, params, 1, points) != 0) return 0;
    for (int k = 0; k < 3; ++k) {
        // A middle point that does not project cannot be shown to lie on it.
        if (!surface_distance(points + 3 * k, gco_data, surface, tol, &d) || d > tol) return 0;
    }
    return 1;
}

// Compares the start, middle and end of the curve with each trim surface. Returns 0 when the edge
// is not admitted, 1 when it is complete by itself, -1 when only its start is on a trim, -2 when
// only its end is, and -3 when it lies along one of two trims. The loop stops as soon as the
// answer is 1.
int check_edge_trims(int curve, int ntrims, const int *trims, double tol, Gco_data *gco_data)
{
    static const double params[3] = {0.0, 0.5, 1.0};
    double p[9];
    if (eval_curve_points(gco_data, curve, 3, params, 1, p) != 0) return 0;
    int result = 0, remembered = 0;
    for (int t = 0; t < ntrims && result <= 0; ++t) {
        // Surface indices start at 1 here; find_pick_edges leaves 0 for a trim it could not read.
        // Such a trim is passed over but still counts in ntrims.
        if (trims[t] < 1) continue;
        // A failed projection counts as infinitely far away, so that end is never taken to be on
        // the trim.
        double d0 = HUGE_VAL, d1 = HUGE_VAL, dm = HUGE_VAL;
        if (!surface_distance(p, gco_data, trims[t], tol, &d0)) d0 = HUGE_VAL;
        if (!surface_distance(p + 6, gco_data, trims[t], tol, &d1)) d1 = HUGE_VAL;
        const bool on0 = d0 < tol, on1 = d1 < tol;
        if (!on0 && !on1) {
            // Neither end touches this trim, so the nearer end is noted: -1 for the start, -2 for
            // the end. It is compared with the result after the loop.
            remembered = d1 > d0 ? -1 : -2;
        } else if (on0 && on1) {
            // With both ends on the trim the middle decides. If it is off, the edge leaves the
            // trim and returns, and is complete; if it is on, the edge runs along the trim.
            if (!surface_distance(p + 3, gco_data, trims[t], tol, &dm)) dm = HUGE_VAL;
            if (dm > tol)
                result = 1;
            else if (ntrims == 2)
                result = -3;
        } else if (on0) {
            // The other end was already settled by an earlier trim, so the edge spans both. For
            // example, the end on the first trim gives -2, and the start on the second then gives
            // 1.
            result = (result == -2 || result == -3) ? 1 : -1;
        } else {
            result = (result == -1 || result == -3) ? 1 : -2;
        }
    }
    // Drops an edge that leads away from the other trim. Say it starts on the first trim, giving
    // -1. With distances 3 and 8 from the second trim its start is the nearer end, so -1 is
    // remembered and the answer is 0. With 8 and 3 it remembers -2, and the -1 stands and opens a
    // chain.
    if (result < 0 && result == remembered) return 0;
    // With a single trim there is no second one to reach, so touching it at one end is enough.
    if (result < 0 && ntrims == 1) return 1;
    return result;
}

// Tests whether the end of curve_a touches either end of curve_b, and then how well the directions
// agree. The start of curve_a is never considered, so the order of the arguments matters.
int curves_meet_tangentially(int curve_a, int curve_b, double tol, Gco_data *gco_data)
{
    static const double ends[2] = {0.0, 1.0};
    double a[12], b[12];
    if (eval_curve_derivs(gco_data, curve_a, 2, ends, 1, a) != 0 || eval_curve_derivs(gco_data, curve_b, 2, ends, 1, b) != 0)
        return 0;
    // Each parameter yields six numbers, the point and then the first derivative, so the data at
    // the end of the curve begins at index 6.
    const double *a_end = a + 6;
    const double *b_meet = nullptr;
    if (distance(a_end, b) <= tol)
        b_meet = b;
    else if (distance(a_end, b + 6) <= tol)
        b_meet = b + 6;
    else
        return 0;
    if (tracing()) print_progress_debug("<FEAT> : Curves meet ");
    const char *limit_text = cat_read_state.env.check_tangential.get();
    // Without this setting touching ends are enough and the directions are not compared at all.
    if (!limit_text) {
        if (tracing()) print_progress_continue("\n");
        return 1;
    }
    char *end = nullptr;
    double limit = std::strtod(limit_text, &end);
    // A setting that does not begin with a number falls back to 0.1.
    if (end == limit_text) limit = 0.1;
    double ta[3] = {a_end[3], a_end[4], a_end[5]}, tb[3] = {b_meet[3], b_meet[4], b_meet[5]};
    vec3_make_unit(ta);
    vec3_make_unit(tb);
    // One minus the absolute cosine, so opposite directions count as tangential too. With the
    // limit 0.1, tangents 20 degrees apart give 0.06 and pass, while 30 degrees give 0.13 and
    // fail.
    const double off = 1.0 - std::fabs(ta[0] * tb[0] + ta[1] * tb[1] + ta[2] * tb[2]);
    if (off < limit) {
        if (tracing()) print_progress_continue("and are tangential %g < %g\n", off, limit);
        return 1;
    }
    if (tracing()) print_progress_continue("but are not tangential %g > %g\n", off, limit);
    return 0;
}

// ---- candidates ----------------------------------------------------------------------------------

int *get_operand_solid_faces(int kind, int *count)
{
    *count = 0;
    int partner = 0, result = 0, link_type = 0;
    // One call yields both the local solid and the result solid. The pick kind chooses between
    // them, and an index of zero or below means that there is no such solid.
    int local = find_local_solid_index(0, &partner, &result, &link_type);
    if (kind == UNTIL_KIND) local = result;
    if (local <= 0) {
        print_progress_error("ERROR  : Verify that solid is smart and updated\n");
        return nullptr;
    }
    int n = 0, *codes = nullptr, ier = 0;
    int *faces = get_local_solid_faces(local, 0, &n, &codes, &ier);
    std::free(codes);
    std::vector<int> elements;
    for (int k = 0; k < n; ++k) {
        // The faces come back as index addresses and are turned into element numbers here; those
        // that give no positive number are left out, so the count may be smaller than n.
        const int e = relim_elem_number(faces[k]);
        if (e > 0) elements.push_back(e);
    }
    std::free(faces);
    return malloc_copy(elements, count);
}

int *select_box_faces(int model, int nfaces, const int *faces, const Feature_pick *pick, const double box[6],
                      int support1, int support2, int *gco_ids, GCO_block_struct *block, int *count, int *ier)
{
    (void)model;
    (void)pick;
    (void)gco_ids;
    (void)block;
    (void)ier;
    *count = 0;
    // positions runs parallel to candidates and serves the trace alone, where it names each face
    // by its one-based place in the operand solid. Both lists must be filtered together.
    std::vector<int> candidates, positions;
    for (int k = 0; k < nfaces; ++k) {
        double f[6];
        int code = 0;
        get_face_box(faces[k], f, &code);
        // A face without a box cannot be ruled out.
        if (code == 0 && !boxes_overlap(box, f)) continue;
        candidates.push_back(faces[k]);
        positions.push_back(k);
    }
    if (tracing() && !candidates.empty()) {
        print_progress_debug("<DEBUG>: surface for face 1 %d\n", support1);
        print_progress_debug("<DEBUG>: surface for face 2 %d\n", support2);
        print_progress_debug("<DEBUG>: Nfaces %d\n", static_cast<int>(candidates.size()));
    }
    // An optional narrowing to faces carried by the same element as one of the picked faces. When
    // no face matches, the box selection stands, so this step can shorten the list but never empty
    // it.
    if (cat_read_state.env.underlying_surface.set) {
        std::vector<int> kept, kept_positions;
        for (size_t k = 0; k < candidates.size(); ++k) {
            const int s = support_of(candidates[k]);
            if (tracing()) print_progress_debug("<DEBUG>: surface for face %d %d %d\n", static_cast<int>(k), candidates[k], s);
            if (s > 0 && (s == support1 || s == support2)) {
                kept.push_back(candidates[k]);
                kept_positions.push_back(positions[k]);
            }
        }
        if (!kept.empty()) {
            candidates.swap(kept);
            positions.swap(kept_positions);
        }
    }
    if (tracing()) {
        print_progress_debug("<DEBUG>: local solide\n");
        for (size_t k = 0; k < candidates.size(); ++k)
            print_progress_debug("<DEBUG>: %d *FAC%d\n", static_cast<int>(k), positions[k] + 1);
    }
    return malloc_copy(candidates, count);
}

// ---- edge picks ----------------------------------------------------------------------------------

int *find_pick_edges(int model, int kind, const Feature_pick *pick, int *gco_ids, GCO_block_struct *block, int *count,
                     int *ier)
{
    *count = 0;
    if (tracing()) list_pick(pick);
    const std::vector<int> operand = operand_faces(kind);
    if (operand.empty()) return nullptr;
    const double tol = feature_tolerance();
    std::vector<int> result;
    int marker = 0, first_single = 0;
    // Temporary records are placed above the block's entity count, which is left alone, so the
    // permanent records are never overwritten.
    int ngco = block->num_ents;
    bool ended = false;   // a pair without boxes ends the search for the pick
    // The pairs of picked faces are tried in order, and the first pair that yields an edge ends
    // both loops.
    for (int i = 0; i < pick->face1.nfaces && result.empty() && !ended; ++i) {
        for (int j = 0; j < pick->face2.nfaces && result.empty(); ++j) {
            const int f1 = pick->face1.faces[i], f2 = pick->face2.faces[j];
            Pair_reading reading{block, gco_ids, &ngco};
            ngco = block->num_ents;
            marker = 0;
            int s1 = 0, s2 = 0, code = 0;
            const bool face1 = read_pick_face_gco(model, f1, block, gco_ids, &ngco, &s1, &code) != nullptr;
            const bool face2 = read_pick_face_gco(model, f2, block, gco_ids, &ngco, &s2, &code) != nullptr;
            // A pick may name a surface directly instead of a face; it is then its own support.
            const int support1 = face1 ? support_of(f1) : f1, support2 = face2 ? support_of(f2) : f2;
            double b1[6], b2[6], box[6];
            int c1 = 0, c2 = 0;
            get_face_box(f1, b1, &c1);
            get_face_box(f2, b2, &c2);
            if (c1 == 0 && c2 == 0) {
                // Edges between two faces lie in both boxes, so the first search uses only their
                // common part. Extents [0, 10] and [8, 20] give [8, 10], widened by 0.01 to [7.99,
                // 10.01].
                for (int a = 0; a < 3; ++a) {
                    box[2 * a] = std::max(b1[2 * a], b2[2 * a]);
                    box[2 * a + 1] = std::min(b1[2 * a + 1], b2[2 * a + 1]);
                }
            } else if (c1 == 0) {
                print_progress_warn("<WARNING>: Failed to get volume for face 2\n");
                std::copy(b1, b1 + 6, box);
            } else if (c2 == 0) {
                print_progress_warn("<WARNING>: Failed to get volume for face 1\n");
                std::copy(b2, b2 + 6, box);
            } else {
                print_progress_error("<ERROR>: Failed to get volumes\n");
                ended = true;
                break;
            }
            widen(box, tol);
            // One slot for each trim, 0 until its surface has been read. Only the first face of a
            // trim is used, and the positions must stay in step with pick->trims.
            std::vector<int> trims(static_cast<size_t>(pick->ntrims), 0);
            for (int t = 0; t < pick->ntrims; ++t) {
                if (pick->trims[t].nfaces <= 0) continue;
                int st = 0, ct = 0;
                read_pick_face_gco(model, pick->trims[t].faces[0], block, gco_ids, &ngco, &st, &ct);
                trims[static_cast<size_t>(t)] = st;
            }
            const size_t before = result.size();
            // The second attempt runs only when the first found nothing. It takes the hull of both
            // boxes: for [0, 10] and [8, 20] the range becomes [0, 20] before widening, which lets
            // in more faces and costs more reads.
            for (int attempt = 1; attempt <= 2 && result.size() == before; ++attempt) {
                if (attempt == 2) {
                    if (tracing()) print_progress_debug("<DEBUG>: Minimal volumn search failed\n");
                    // With one box missing the union is the other box.
                    const double *u1 = c1 == 0 ? b1 : b2, *u2 = c2 == 0 ? b2 : b1;
                    for (int a = 0; a < 3; ++a) {
                        box[2 * a] = std::min(u1[2 * a], u2[2 * a]);
                        box[2 * a + 1] = std::max(u1[2 * a + 1], u2[2 * a + 1]);
                    }
                    widen(box, tol);
                }
                const std::vector<int> candidates =
                    box_candidates(model, operand, pick, box, support1, support2, gco_ids, block, ier);
                search_candidates(model, pick, candidates, s1, s2, trims, gco_ids, block, &ngco, &result, &marker, ier);
            }
            if (tracing()) print_progress_debug("<DEBUG>: Found %d edges\n", static_cast<int>(result.size() - before));
            if (marker > 0) first_single = marker;
            else first_single = 0;
        }
    }
    if (result.empty() && first_single > 0) {
        if (tracing()) print_progress_debug("<DEBUG>: only found one edge but failed on trimming\n");
        result.push_back(first_single);
    }
    return malloc_copy(result, count);
}

// The second chance for a pick that find_pick_edges could not resolve. It does not ask whether an
// edge lies on the picked faces; instead it looks near them for edges that join smoothly onto the
// edges the feature already has.
int *find_gap_edges(int model, int kind, const Feature_pick *pick, int feature, int *gco_ids, GCO_block_struct *block,
                    int *count, int *ier)
{
    *count = 0;
    if (tracing()) list_pick(pick);
    int nops = 0;
    const std::vector<int> operand = taken_array(get_operand_solid_faces(kind, &nops), &nops);
    if (operand.empty()) return nullptr;
    const double tol = feature_tolerance();
    std::vector<int> result;
    int ngco = block->num_ents;
    for (int i = 0; i < pick->face1.nfaces; ++i) {
        for (int j = 0; j < pick->face2.nfaces; ++j) {
            const int f1 = pick->face1.faces[i], f2 = pick->face2.faces[j];
            Pair_reading reading{block, gco_ids, &ngco};
            ngco = block->num_ents;
            int s1 = 0, s2 = 0, code = 0;
            read_pick_face_gco(model, f1, block, gco_ids, &ngco, &s1, &code);
            read_pick_face_gco(model, f2, block, gco_ids, &ngco, &s2, &code);
            double b1[6], b2[6], box[6];
            int c1 = 0, c2 = 0;
            get_face_box(f1, b1, &c1);
            get_face_box(f2, b2, &c2);
            // Both boxes are required here. A pair that lacks one is skipped and the search goes
            // on with the next pair.
            if (c1 != 0 || c2 != 0) continue;
            for (int a = 0; a < 3; ++a) {
                box[2 * a] = std::min(b1[2 * a], b2[2 * a]);
                box[2 * a + 1] = std::max(b1[2 * a + 1], b2[2 * a + 1]);
            }
            widen(box, tol);
            const std::vector<int> candidates =
                box_candidates(model, operand, pick, box, support_of(f1), support_of(f2), gco_ids, block, ier);
            for (const int c : candidates) {
                const int noted = ngco;
                int surface = 0, rc = 0;
                const Gco_face *face = read_pick_face_gco(model, c, block, gco_ids, &ngco, &surface, &rc);
                Gco_data *gco_data = block->gco_data;
                // Looked up again for each candidate, because the read before it may have moved
                // the records that hold the feature.
                const Gco_feature_info *info = feature_info_of(gco_data, feature);
                if (face && rc == 0 && info) {
                    for_each_loop_edge(face, [&](int, bool, int id) {
                        const Gco_edge *edge = edge_record(gco_data, id);
                        if (!edge) return;
                        const int curve_he = edge->curvid >= 0 ? gco_data[edge->curvid].he_id : 0;
                        if (contains(result, curve_he)) return;
                        // Two tests with the arguments exchanged, since the meeting test looks
                        // only at the end of its first curve: the end of this edge must touch a
                        // stored edge, and the end of a stored edge must touch this one. Edges
                        // found in this same call are not compared.
                        bool before = false, after = false;
                        for (int k = 0; k < info->nedges && !before; ++k) {
                            const Gco_edge *p = edge_record(gco_data, info->edges[k]);
                            before = p && curves_meet_tangentially(edge->curvid, p->curvid, tol, gco_data);
                        }
                        for (int k = 0; k < info->nedges && before && !after; ++k) {
                            const Gco_edge *p = edge_record(gco_data, info->edges[k]);
                            after = p && curves_meet_tangentially(p->curvid, edge->curvid, tol, gco_data);
                        }
                        if (before && after) result.push_back(curve_he);
                    });
                }
                free_temporary_slots(block, gco_ids, noted, ngco);
                ngco = noted;
            }
        }
    }
    return malloc_copy(result, count);
}

// Works in stages: read the picks, resolve each on the solid, retry the failures against the edges
// already stored, remove stray edges of kind 3 and merge what is left. The order matters, as the
// retry and the stray test both compare with the feature's stored edges.
void resolve_feature_edge_picks(int model, int kind, int primitive, fillet_chamfer_node *node, int *gco_ids,
                                GCO_block_struct *block, int feature, int *ier)
{
    *ier = 0;
    const bool single_auto = node && node->nedges == 1 && node->edges && node->edges[0] == 8;
    int n = 0;
    Feature_pick **picks = read_feature_edge_picks(primitive, single_auto ? 1 : 0, &n, ier);
    // For a single automatic edge the first two picks take their first face from the second face
    // of the third pick. That pick is then dropped and the later ones move down: four picks become
    // three.
    if (single_auto && n >= 3 && picks[0] && picks[1] && picks[2]) {
        for (int p = 0; p < 2; ++p) {
            Pick_face_set &to = picks[p]->face1;
            const Pick_face_set &from = picks[2]->face2;
            // The old list is released before it is replaced, and each pick gets a copy of its
            // own, because the source is freed right after the loop and each pick later frees its
            // own list.
            free_pick_face_set(&to);
            to = Pick_face_set{from.type, from.number, from.element, 0, nullptr};
            std::vector<int> copy(from.faces, from.faces + from.nfaces);
            to.faces = malloc_copy(copy, &to.nfaces);
        }
        free_feature_pick(picks[2]);
        for (int p = 3; p < n; ++p) picks[p - 1] = picks[p];
        --n;
    }
    if (n == 0 || *ier != 0) {
        free_feature_picks(picks, n);
        return;
    }
    std::vector<int> kinds;
    std::vector<Feature_pick *> failed;
    // Storing an edge can grow the block and move its records, so the feature is looked up anew
    // each time instead of keeping a pointer.
    auto info_now = [&]() { return feature_info_of(block->gco_data, feature); };
    auto store = [&](const std::vector<int> &curves, int pick_kind) {
        if (tracing()) {
            print_progress_debug("<FEAT> : Found %d edges ", static_cast<int>(curves.size()));
            for (size_t k = 0; k < curves.size(); ++k) {
                print_progress_continue("%d ", curves[k]);
                if (k % 8 == 7) print_progress_continue("\n");
            }
            print_progress_continue("\n");
        }
        for (const int c : curves) {
            const Gco_feature_info *info = info_now();
            const int before = info ? info->nedges : 0;
            store_feature_edge_curve(model, c, block, feature, ier);
            info = info_now();
            // One curve may add no edge, one or several. Adding one kind for each new edge keeps
            // kinds in step with the feature's edge list, which the later removal by index relies
            // on.
            for (int k = before; info && k < info->nedges; ++k) kinds.push_back(pick_kind);
        }
    };
    for (int p = 0; p < n; ++p) {
        int count = 0;
        const std::vector<int> curves = taken_array(find_pick_edges(model, kind, picks[p], gco_ids, block, &count, ier), &count);
        if (curves.empty()) {
            failed.push_back(picks[p]);
            continue;
        }
        store(curves, picks[p]->kind);
        free_feature_pick(picks[p]);
    }
    // Frees only the array of pointers. The picks that gave edges are already freed, and the
    // failed ones are still held by the failed list.
    std::free(picks);
    if (!failed.empty()) {
        const Gco_feature_info *info = info_now();
        // Gaps are filled by joining onto known edges, so without a single stored edge there is
        // nothing to start from and the feature is given up with -10.
        if (!info || info->nedges == 0) {
            *ier = -10;
        } else {
            print_progress_warn("Warning: Failed to read full curve list on first attempt to fill gaps\n");
            std::vector<Feature_pick *> still;
            for (Feature_pick *pick : failed) {
                int count = 0;
                // Only picks of kind 3 are searched for gaps. Edges stored for one pick are
                // already part of the feature when the next is tried, so a gap can close step by
                // step.
                const std::vector<int> curves =
                    pick->kind == 3
                        ? taken_array(find_gap_edges(model, kind, pick, feature, gco_ids, block, &count, ier), &count)
                        : std::vector<int>{};
                if (curves.empty())
                    still.push_back(pick);
                else
                    store(curves, pick->kind);
            }
            failed.swap(still);
        }
        for (Feature_pick *pick : failed) free_feature_pick(pick);
        if (!failed.empty()) print_progress_error("ERROR  : Failed to read full curve list\n");
    }
    Gco_feature_info *info = info_now();
    if (!info) return;
    // Makes the list exactly as long as the edge list, so that indexing by edge is valid below. An
    // edge without a recorded kind gets 2 and is thereby exempt from the stray test.
    kinds.resize(static_cast<size_t>(info->nedges), 2);
    bool marked = false;
    const double tol = feature_tolerance();
    static const double ends[2] = {0.0, 1.0};
    for (int k = 0; k < info->nedges; ++k) {
        if (kinds[static_cast<size_t>(k)] != 3) continue;
        Gco_data *gco_data = block->gco_data;
        const Gco_edge *e = edge_record(gco_data, info->edges[k]);
        double pk[6] = {};
        if (e) *ier = eval_curve_points(gco_data, e->curvid, 2, ends, 1, pk);
        if (cat_debug_level == 21 && e)
            print_progress_info("Info: Edge %d %d endpoints\n%g %g %g %g %g %g\n", k, e->curvid, pk[0], pk[1], pk[2],
                                pk[3], pk[4], pk[5]);
        bool connected = false;
        for (int j = 0; j < info->nedges && !connected && e; ++j) {
            if (j == k) continue;
            const Gco_edge *o = edge_record(gco_data, info->edges[j]);
            double pj[6];
            if (!o) continue;
            *ier = eval_curve_points(gco_data, o->curvid, 2, ends, 1, pj);
            if (*ier != 0) continue;
            // Compares both ends of this edge with both ends of the other, four distances at most,
            // and stops at the first that is below the tolerance.
            for (int a = 0; a < 2 && !connected; ++a)
                for (int b = 0; b < 2 && !connected; ++b) connected = distance(pk + 3 * a, pj + 3 * b) < tol;
            if (connected && cat_debug_level == 21) print_progress_info("Info: Matched with %d\n", j);
        }
        if (connected) continue;
        // A negative kind marks the edge for removal. The list is not shortened yet, because the
        // loop still uses its indices and later edges may be compared with this one.
        kinds[static_cast<size_t>(k)] = -3;
        marked = true;
        print_progress_info("\n");
        print_progress_info("Info: Removing edge %d\n", k);
    }
    if (marked && !cat_read_state.env.keep_single_auto_picks.set) {
        int kept = 0;
        // Moves the remaining edges down within the same array and keeps their order. Since kept
        // never runs ahead of k, no entry is overwritten before it has been read.
        for (int k = 0; k < info->nedges; ++k)
            if (kinds[static_cast<size_t>(k)] > 0) info->edges[kept++] = info->edges[k];
        info->nedges = kept;
    }
    if (info->nedges > 0) merge_feature_edges(block, feature, ier);
    // This compares edges with picks, and one pick can yield several edges, so a difference is
    // only reported and does not change the status.
    if (info->nedges != n) print_progress_warn("Warning: Different number of edge curves obtained to expected\n");
}

// ---- face picks ----------------------------------------------------------------------------------

int *find_pick_faces(int model, int kind, const Feature_pick *pick, int *gco_ids, GCO_block_struct *block, int *count,
                     int *ier)
{
    *count = 0;
    if (tracing()) list_faces("<DEBUG>: Face %d type %3d pos %3d prim %6d nface %3d", 1, pick->face1, true);
    const std::vector<int> operand = operand_faces(kind);
    if (operand.empty()) return nullptr;
    const double tol = feature_tolerance();
    std::vector<int> result;
    int ngco = block->num_ents;
    for (int i = 0; i < pick->face1.nfaces; ++i) {
        const int f = pick->face1.faces[i];
        Pair_reading reading{block, gco_ids, &ngco};
        ngco = block->num_ents;
        int surface = 0, code = 0;
        const bool is_face = read_pick_face_gco(model, f, block, gco_ids, &ngco, &surface, &code) != nullptr;
        // A picked face whose surface could not be read names no faces.
        if (surface <= 0) continue;
        double box[6];
        int boxed = 0;
        get_face_box(f, box, &boxed);
        widen(box, tol);
        std::vector<int> candidates, positions;
        for (size_t k = 0; k < operand.size(); ++k) {
            double b[6];
            int c = 0;
            get_face_box(operand[k], b, &c);
            // Without a box on either side a face cannot be ruled out.
            if (c == 0 && boxed == 0 && !boxes_overlap(box, b)) continue;
            candidates.push_back(operand[k]);
            positions.push_back(static_cast<int>(k));
        }
        if (candidates.empty()) continue;
        // Elements of the operand are compared by their support, so a picked face is replaced by
        // its support while a picked surface stands for itself.
        const int support = is_face ? support_of(f) : f;
        std::vector<int> kept, kept_positions;
        for (size_t k = 0; k < candidates.size(); ++k)
            if (support_of(candidates[k]) == support) {
                kept.push_back(candidates[k]);
                kept_positions.push_back(positions[k]);
            }
        // If no candidate shares the support element, all of them are kept: the same geometry may
        // be carried by a different element, and the edge test below decides.
        if (kept.empty()) {
            kept = candidates;
            kept_positions = positions;
        }
        if (tracing()) {
            print_progress_debug("<DEBUG>: local solide \n");
            for (size_t k = 0; k < kept.size(); ++k)
                print_progress_debug("<DEBUG>: %d *FAC%d\n", static_cast<int>(k), kept_positions[k] + 1);
        }
        for (const int c : kept) {
            const int noted = ngco;
            int s = 0, rc = 0;
            const Gco_face *face = read_pick_face_gco(model, c, block, gco_ids, &ngco, &s, &rc);
            Gco_data *gco_data = block->gco_data;
            if (face && rc == 0) {
                bool on = true;
                for_each_loop_edge(face, [&](int, bool, int id) {
                    // One edge off the picked surface is enough to reject the face; the remaining
                    // edges are then no longer projected.
                    if (on && id > 0) on = edge_on_surface(id, surface, tol, gco_data) == 1;
                });
                // Stores the operand's element number, which stays valid after the face's
                // temporary records are freed below.
                if (on) result.push_back(c);
            }
            free_temporary_slots(block, gco_ids, noted, ngco);
            ngco = noted;
        }
    }
    (void)ier;
    return malloc_copy(result, count);
}
