// The edges of a fillet or chamfer: each curve element of a picked edge
// becomes a GCO curve with two vertices and an edge, appended to the
// feature's edge list unless an edge of the list is already that curve;
// once all are in, edges that continue each other share their vertices and
// one edge of each path moves to the front of the list.
//
// A curve element may be of any kind the file says: kinds without a decoder
// make nothing, and every count of made entities is checked against the
// block before it is written.
#include "catia4/read/cat_features.h"

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_elements.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_walk_internal.h"
#include "gco/attributes.h"
#include "gco/features.h"
#include "gco/topology.h"
#include "geometry/curve_ops.h"
#include "gco/vector.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

// Spare slots asked for on top of each counted need, so small additions do not each force the
// block to grow.
constexpr int FREE_SLOTS = 100;
constexpr int GROWTH = 500;
// Stands for a pair of ends that must not be joined. It is far above any joining tolerance, and
// since a candidate must be strictly below the best so far, such a pair is never chosen.
constexpr double NO_PAIR = 1e20;

// Tracing belongs to level 21 alone; a higher debug level does not switch it on.
bool tracing()
{
    return cat_debug_level == 21;
}

double distance(const double *a, const double *b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The slot's entity is left alone when no header can be made, so the caller still has to release
// the slot.
bool set_header(Gco_data *slot, int type)
{
    slot->header = create_entity_header(GCO_CREATE_HEADER, type, 1, 'm', 'y', 'y', 'g');
    return slot->header != nullptr;
}

// The curve entity a decoder made, by the element type it was given; -1
// for types without a decoder.
int decode_curve(int model, int curve, int type, int subtype, double *xmat, int lmat, void **entity, int *gco_type)
{
    // The curve decoder fills a typed pointer, so its result goes through this local and reaches
    // the caller's entity only on success.
    Gco_pcurve *pcurve = nullptr;
    switch (type) {
    case 2: *gco_type = GCO_STRING; return dr_cat_line(xmat, lmat, entity);
    case 3:
        *gco_type = GCO_PCURVE;
        if (const int r = dr_cat_crv(subtype == 1 ? 0 : model, curve, xmat, lmat, &pcurve); r != 0) return r;
        *entity = pcurve;
        return 0;
    case 20: *gco_type = GCO_CONIC; return dr_cat_arc(xmat, lmat, entity);
    case 21: *gco_type = GCO_CONIC; return dr_cat_ellipse(xmat, lmat, entity);
    case 22: *gco_type = GCO_CONIC; return dr_cat_parabola(xmat, lmat, entity);
    case 23: *gco_type = GCO_CONIC; return dr_cat_hyperbola(xmat, lmat, entity);
    case 103: *gco_type = GCO_CONIC; return dr_cat_conic(xmat, lmat, entity);
    // The caller filters with decodable() first and sends type 24 to the composite reader, so this
    // answer guards against the lists drifting apart.
    default: return -1;
    }
}

const char *decode_failure(int type)
{
    switch (type) {
    case 2: return "ERROR  : in reading line data\n";
    case 3: return "ERROR  : in reading curve data\n";
    case 20: return "ERROR  : in reading circle data\n";
    case 21: return "ERROR  : in reading ellipse data\n";
    case 22: return "ERROR  : in reading parabola data\n";
    case 23: return "ERROR  : in reading hyperbola data\n";
    default: return "ERROR  : in reading conic data\n";
    }
}

// Type 24, the composite curve, passes here although decode_curve has no case for it, because
// store_feature_edge_curve reads it by its members. A new kind of curve needs an entry here, in
// decode_curve and in decode_failure, whose default text speaks of conics.
bool decodable(int type)
{
    return type == 2 || type == 3 || (type >= 20 && type <= 24) || type == 103;
}

// Makes sure that need slots are free behind num_ents, growing by at least GROWTH. With 950 of
// 1000 slots used and 100 needed, 50 are free, so the block grows by 500. A true result may mean
// the slot array has moved: fetch block->gco_data again after the call.
bool room_for(GCO_block_struct *block, int need)
{
    if (block->nalloc - block->num_ents >= need) return true;
    const int by = need > GROWTH ? need : GROWTH;
    return grow_gco_data(block, by) == 0 && block->nalloc - block->num_ents >= need;
}

// The curve's three points at 0, 0.5 and 1 match an edge of the list.
bool already_stored(Gco_data *gco_data, const Gco_feature_info *info, const double points[9], int curve)
{
    // The middle parameter stays the middle when a curve runs the other way, so the three points
    // can be compared whatever the direction of the two curves.
    static const double params[3] = {0.0, 0.5, 1.0};
    // The tolerance is divided by the units factor: 0.01 at a factor of 1, 0.001 at 10. A factor
    // that is zero or negative counts as 1, which also keeps the division valid.
    const double tol = 0.01 / (translator_options.units > 0 ? translator_options.units : 1.0);
    for (int k = 0; k < info->nedges; ++k) {
        const int e = info->edges[k];
        const auto *edge = e >= 0 && gco_data[e].header && gco_data[e].header->entity_type == GCO_EDGE
                               ? static_cast<const Gco_edge *>(gco_data[e].entity)
                               : nullptr;
        double ref[9];
        // A list entry that is no edge, or whose curve cannot be evaluated, is passed over as no
        // match, so one bad entry does not stop the search. On success ref holds the start at 0,
        // the middle at 3 and the end at 6.
        if (!edge || eval_curve_points(gco_data, edge->curvid, 3, params, 1, ref) != 0) continue;
        if (tracing())
            for (int p = 0; p < 3; ++p)
                print_progress_debug("<FEAT> : reference curve %d point %d %g %g %g\n", edge->curvid, p, ref[3 * p],
                                     ref[3 * p + 1], ref[3 * p + 2]);
        // Each end of the new curve may lie on either end of the stored one, so a curve stored in
        // the opposite direction still matches.
        const bool start = distance(points, ref) <= tol || distance(points, ref + 6) <= tol;
        const bool end = distance(points + 6, ref) <= tol || distance(points + 6, ref + 6) <= tol;
        if (!start || !end) continue;
        if (distance(points + 3, ref + 3) > tol) return false;
        if (tracing())
            print_progress_debug("<FEAT> : CATIA Curve %d already stored as GCO edge %d curve %d\n", curve, e,
                                 edge->curvid);
        return true;
    }
    return false;
}

// Adds one id at the end of the list. If realloc fails, the old list and its count stay as they
// were and still belong to the info.
bool append_edge_id(Gco_feature_info *info, int id)
{
    auto *edges = static_cast<int *>(std::realloc(info->edges, sizeof(int) * (static_cast<size_t>(info->nedges) + 1)));
    if (!edges) return false;
    edges[info->nedges++] = id;
    info->edges = edges;
    return true;
}

// Marks the slot with the CATIA curve number and drops any relations and attributes it holds.
void make_plain(Gco_data *slot, int curve)
{
    slot->he_id = curve;
    slot->tg_id = -1;
    if (slot->relations) free_relations(&slot->relations);
    if (slot->attributes) free_attributes(&slot->attributes);
}

// A vertex at each end of the curve in slot c and the edge between them,
// in the three slots from num_ents; false after the message.
bool store_edge(GCO_block_struct *block, int c, int curve, Gco_feature_info *info, int *ier)
{
    // This pointer stays good for the whole function because nothing here grows the block. The
    // caller must have reserved three slots for each curve beforehand; they are not checked again.
    Gco_data *gco_data = block->gco_data;
    double ends[6];
    const int r = get_curve_end_points(gco_data, c, ends);
    if (r != 0) {
        *ier = r;
        print_progress_error("ERROR  : %d getting ends of curve %d\n", r, curve);
        return false;
    }
    // The three ids are fixed before anything is made, because the vertices name the edge and the
    // edge names the vertices. With num_ents at 40 the vertices become 40 and 41 and the edge 42.
    const int v0 = block->num_ents, v1 = v0 + 1, e = v0 + 2;
    const int faces[2] = {-1, -1}, vertices[2] = {v0, v1};
    gco_data[v0].entity = create_vertex(2300, ends, -1, 1, &e);
    gco_data[v1].entity = create_vertex(2300, ends + 3, -1, 1, &e);
    gco_data[e].entity = create_edge(2200, c, 0, faces, vertices);
    // The edge id is appended last in this chain, so the feature's list never names an edge whose
    // slot is released below. Everything before it must have succeeded for the append to be tried.
    if (!gco_data[v0].entity || !gco_data[v1].entity || !gco_data[e].entity || !set_header(&gco_data[v0], GCO_VERTEX) ||
        !set_header(&gco_data[v1], GCO_VERTEX) || !set_header(&gco_data[e], GCO_EDGE) || !append_edge_id(info, e)) {
        for (int s = v0; s <= e; ++s) release_gco_slot(gco_data, s);
        *ier = -1;
        print_progress_error("ERROR  : unable to extend storage - no memory\n");
        return false;
    }
    // The entity just before the vertices: the curve itself, or, for the
    // members of a composite curve, the last member, once; the others keep
    // the names and colours their reader gave them.
    for (int s : {v0 - 1, v0, v1, e}) make_plain(&gco_data[s], curve);
    // The count moves once all three slots are complete. After a failure it still points at v0,
    // while the curve in slot c remains in the block.
    block->num_ents = e + 1;
    return true;
}

}  // namespace

// Finds the feature information behind a solid's slot, or null when the slot holds no solid of a
// kind that has one. The result belongs to the solid's record, so callers may change it but must
// not free it.
Gco_feature_info *feature_info_of(Gco_data *gco_data, int feature)
{
    if (!gco_data || feature < 0 || !gco_data[feature].header || gco_data[feature].header->entity_type != GCO_PSOL)
        return nullptr;
    const auto *psol = static_cast<const Gco_psol *>(gco_data[feature].entity);
    // Planes, volumes and isolated solids carry no feature record.
    if (!psol || psol->kind < PSOL_SPHERE || psol->kind > PSOL_THICKNESS || psol->kind == PSOL_PLANE ||
        psol->kind == PSOL_VOLUME || psol->kind == PSOL_ISOL || !psol->data)
        return nullptr;
    // Every feature record begins with its feature information.
    return *static_cast<Gco_feature_info *const *>(psol->data);
}

// Reads one CATIA curve and turns it into feature edges. Zero in ier covers a stored curve, a
// curve the list already has and a composite without members; other outcomes leave an error code
// there. Edges added before a failure in a later composite member stay in the list.
void store_feature_edge_curve(int model, int curve, GCO_block_struct *block, int feature, int *ier)
{
    int type = 0, subtype = 0, spare = 0, code = 0;
    cirtps(&model, &curve, &type, &subtype, &spare, &code);
    if (code != 0) {
        *ier = code;
        print_progress_error("ERROR  : %d getting type for curve %d\n", code, curve);
        return;
    }
    char ident[CAT_TITLE_SIZE] = "";
    int length = 0;
    read_ent_ident(&curve, &length, ident, CAT_TITLE_SIZE, &code);
    if (code != 0) {
        *ier = code;
        print_progress_error("ERROR  : %d getting ident for curve %d\n ", code, curve);
        return;
    }
    if (!decodable(type)) {
        // No decoder for the kind: nothing is made and no edge added.
        *ier = -1;
        print_progress_error("ERROR  : curve %d of type %d cannot be stored as a feature edge\n", curve, type);
        return;
    }
    // A composite curve has no description block of its own: its members
    // are read one by one.
    int size = 0;
    if (type != 24) cirsiz(&model, &curve, &size, &code);
    if (code != 0 || size < 0) {
        *ier = code != 0 ? code : -1;
        print_progress_error("ERROR  : %d getting description block size for curve %d\n", *ier, curve);
        return;
    }
    // The extra element keeps the buffer non-empty when the size is zero, as it is for a composite
    // curve, so data() is always a usable address.
    std::vector<double> xmat(static_cast<size_t>(size) + 1, 0.0);
    if (type != 24) read_cat_ent_data(&model, &curve, &size, xmat.data(), &code);
    if (code != 0) {
        *ier = code;
        print_progress_error("ERROR  : %d getting description block for curve %d\n", code, curve);
        return;
    }
    if (!room_for(block, FREE_SLOTS)) {
        *ier = -1;
        print_progress_error("ERROR  : unable to extend storage - no memory\n");
        return;
    }
    // Looked up after the growth above, so that it goes through the current slot array.
    Gco_feature_info *info = feature_info_of(block->gco_data, feature);
    if (!info) {
        *ier = -1;
        return;
    }
    // Everything this call makes starts at this slot; it is also where the count returns to when
    // the curve proves to be a duplicate.
    const int first = block->num_ents;
    if (type == 24) {
        const int members = count_ccv_entities(model, curve, 0);
        // A member count of zero or less still reserves one slot beside the spare ones. The reader
        // receives just the array and a running index, so the room must exist before it starts.
        if (!room_for(block, (members > 0 ? members : 1) + FREE_SLOTS)) {
            *ier = -1;
            print_progress_error("ERROR  : unable to extend storage - no memory\n");
            return;
        }
        int n = block->num_ents;
        const int r = dr_cat_ccv(model, curve, 1, 0, 'g', &n, block->gco_data);
        // The members read before a failure stay in the block.
        block->num_ents = n;
        if (r != 0) {
            *ier = r;
            print_progress_error("ERROR  : in reading composite curve data\n");
            return;
        }
    } else {
        void *entity = nullptr;
        int gco_type = 0;
        const int r = decode_curve(model, curve, type, subtype, xmat.data(), size, &entity, &gco_type);
        // A decoder that reports success but hands back no entity counts as a failure too, with -1
        // as its code.
        if (r != 0 || !entity) {
            *ier = r != 0 ? r : -1;
            print_progress_error("%s", decode_failure(type));
            return;
        }
        Gco_data *slot = &block->gco_data[first];
        slot->entity = entity;
        // The slot is not counted until it has a header. If none can be made, releasing the slot
        // gives up the decoded entity as well.
        if (!set_header(slot, gco_type)) {
            release_gco_slot(block->gco_data, first);
            *ier = -1;
            return;
        }
        slot->he_id = curve;
        slot->tg_id = -1;
        ++block->num_ents;
        if (tracing()) print_progress_debug("<FEAT> : Read CATIA curve %d gco id %d\n", curve, first);
    }
    // The end of the new curves is fixed here, because num_ents moves on as vertices and edges are
    // added behind them.
    const int made = block->num_ents;
    if (made == first) {
        *ier = 0;
        return;
    }
    static const double params[3] = {0.0, 0.5, 1.0};
    double points[9];
    const int r = eval_curve_points(block->gco_data, first, 3, params, 1, points);
    if (r != 0) {
        *ier = r;
        print_progress_error("ERROR  : evaluating CATIA curve %d points\n", curve);
        return;
    }
    if (tracing())
        for (int p = 0; p < 3; ++p)
            print_progress_debug("<FEAT> : checking curve %d point %d %g %g %g\n", curve, p, points[3 * p],
                                 points[3 * p + 1], points[3 * p + 2]);
    if (already_stored(block->gco_data, info, points, curve)) {
        // All slots made by this call are given back, then the count is rewound so the next curve
        // reuses them.
        for (int s = first; s < made; ++s) release_gco_slot(block->gco_data, s);
        block->num_ents = first;
        *ier = 0;
        return;
    }
    if (tracing()) print_progress_debug("<FEAT> : CATIA Curve %d to be stored as GCO edge \n", curve);
    // Each new curve needs two vertices and an edge. Four composite members ask for 12 slots plus
    // the spare 100, all reserved now because store_edge cannot grow the block.
    if (!room_for(block, 3 * (made - first) + FREE_SLOTS)) {
        *ier = -1;
        print_progress_error("ERROR  : unable to extend storage - no memory\n");
        return;
    }
    // The grown block may have moved the feature's record, never its info.
    for (int c = first; c < made; ++c)
        if (!store_edge(block, c, curve, info, ier)) return;
    *ier = 0;
}

// Compares every pair of listed edges. Where their nearest ends touch and their tangents line up,
// the second edge takes over the first one's vertex and both join one path. Touching edges that
// meet at a corner keep separate vertices. Without edges, ier is left as the caller set it.
void merge_feature_edges(GCO_block_struct *block, int feature, int *ier)
{
    Gco_data *gco_data = block->gco_data;
    Gco_feature_info *info = feature_info_of(gco_data, feature);
    if (!info || info->nedges <= 0) return;
    const int n = info->nedges;
    const double tol = 0.01 / (translator_options.units > 0 ? translator_options.units : 1.0);
    if (tracing()) print_progress_debug("<FEAT> : Feature %d : No. of parent edges = %d\n", feature, n);
    // The path number of each list position, 0 while it has none. Numbers in use run from 1 to
    // paths without gaps, which the reordering at the end relies on.
    std::vector<int> label(static_cast<size_t>(n), 0);
    label[0] = 1;
    int paths = 1;
    // Gives null for ids outside the counted slots and for slots of another type, so a stale list
    // entry is skipped.
    auto edge_at = [&](int k) -> Gco_edge * {
        const int id = info->edges[k];
        if (id < 0 || id >= block->num_ents || !gco_data[id].header || gco_data[id].header->entity_type != GCO_EDGE)
            return nullptr;
        return static_cast<Gco_edge *>(gco_data[id].entity);
    };
    auto vertex_at = [&](int id) -> const Gco_vertex * {
        if (id < 0 || id >= block->num_ents || !gco_data[id].header || gco_data[id].header->entity_type != GCO_VERTEX)
            return nullptr;
        return static_cast<const Gco_vertex *>(gco_data[id].entity);
    };
    for (int i = 0; i + 1 < n; ++i) {
        Gco_edge *ei = edge_at(i);
        for (int j = i + 1; j < n && ei; ++j) {
            Gco_edge *ej = edge_at(j);
            if (!ej) continue;
            const int a[2] = {ei->vertid[0], ei->vertid[1]}, b[2] = {ej->vertid[0], ej->vertid[1]};
            double best = NO_PAIR;
            int pair = -1;
            // The four pairings of ends: p / 2 picks the end of edge i and p % 2 that of edge j.
            // So p = 2 pairs the end of i with the start of j.
            for (int p = 0; p < 4; ++p) {
                const int va = a[p / 2], vb = b[p % 2];
                const Gco_vertex *x = vertex_at(va), *y = vertex_at(vb);
                // Ends that already share a vertex are ruled out, since there is nothing left to
                // join. Two edges can still be joined at their other ends, which closes a loop.
                const double d = (va == vb || !x || !y) ? NO_PAIR : distance(x->org, y->org);
                if (d < best) {
                    best = d;
                    pair = p;
                }
            }
            if (pair < 0 || !(best < tol)) continue;
            static const double ends[2] = {0.0, 1.0};
            // Six numbers for each end: the position, then the slope. The start fills 0 to 5 and
            // the end 6 to 11.
            double di[12] = {}, dj[12] = {};
            const int ri = eval_curve_derivs(gco_data, ei->curvid, 2, ends, 1, di);
            const int rj = eval_curve_derivs(gco_data, ej->curvid, 2, ends, 1, dj);
            *ier = rj != 0 ? rj : ri;
            if (tracing()) {
                for (int s = 0; s < 2; ++s) {
                    const double *d = s == 0 ? di : dj;
                    const char *which = s == 0 ? "i" : "j";
                    const int at = s == 0 ? i : j;
                    print_progress_debug("<FEAT> : Edge(%s) %d : Start Position : %f %f %f\n", which, at, d[0], d[1], d[2]);
                    print_progress_debug("<FEAT> : Edge(%s) %d : Start Slope    : %f %f %f\n", which, at, d[3], d[4], d[5]);
                    print_progress_debug("<FEAT> : Edge(%s) %d : End   Position : %f %f %f\n", which, at, d[6], d[7], d[8]);
                    print_progress_debug("<FEAT> : Edge(%s) %d : End   Slope    : %f %f %f\n", which, at, d[9], d[10], d[11]);
                }
            }
            const int kept = a[pair / 2], removed = b[pair % 2], slot = pair % 2;
            double ta[3], tb[3];
            for (int k = 0; k < 3; ++k) {
                // Vertex 0 is taken to lie at parameter 0 and vertex 1 at parameter 1. For p = 2
                // this reads di[9] to di[11], the slope at the end of i, and the next line dj[3]
                // to dj[5], the slope at the start of j.
                ta[k] = di[6 * (pair / 2) + 3 + k];
                tb[k] = dj[6 * (pair % 2) + 3 + k];
            }
            vec3_make_unit(ta);
            vec3_make_unit(tb);
            const double dot = ta[0] * tb[0] + ta[1] * tb[1] + ta[2] * tb[2];
            if (tracing())
                print_progress_debug("<FEAT> : Vertex(i) %d : Vertex(j) %d : distance %f : dot %f\n", kept, removed, best,
                                     dot);
            // Both signs are accepted because the two curves may run in opposite directions. The
            // limit of 0.999 allows about 2.6 degrees between the tangents.
            if (!((dot > 0.999 && dot < 1.001) || (dot > -1.001 && dot < -0.999))) continue;
            int &li = label[static_cast<size_t>(i)], &lj = label[static_cast<size_t>(j)];
            if (li == 0 && lj == 0) {
                li = lj = ++paths;
            } else if (li == 0 || lj == 0) {
                // One of the two is zero, so the sum is the number of the existing path: 0 and 3
                // give 3 for both.
                li = lj = li + lj;
            } else if (li != lj) {
                // Copied before the loop, because li and lj refer to elements the loop rewrites.
                // The higher path takes the lower number and those above it move down by one:
                // joining 1 and 2 in labels 1, 2, 3 gives 1, 1, 2 with two paths left.
                const int high = li > lj ? li : lj, low = li < lj ? li : lj;
                for (int &l : label) {
                    if (l == high)
                        l = low;
                    else if (l > high)
                        --l;
                }
                --paths;
            }
            // The dropped vertex keeps its slot, so no other id shifts; it loses its CATIA number
            // and edge j now points to the kept vertex.
            gco_data[removed].he_id = -1;
            ej->vertid[slot] = kept;
            if (tracing()) print_progress_debug("<FEAT> : Vertex(i) %d saved : Vertex(j) %d : deleted\n", kept, removed);
        }
        // Edge i has been tried against all later edges and joined none, so it becomes a path of
        // its own.
        if (label[static_cast<size_t>(i)] == 0) label[static_cast<size_t>(i)] = ++paths;
    }
    // Puts an edge of path l at position l - 1. With labels 1, 1, 2, path 2 swaps positions 1 and
    // 2, giving 1, 2, 1. Labels and edge ids must be swapped together. Positions already filled
    // hold lower numbers, so later swaps do not disturb them.
    for (int l = 1; l <= paths; ++l) {
        if (l - 1 >= n || label[static_cast<size_t>(l) - 1] == l) continue;
        for (int j = 0; j < n; ++j) {
            if (label[static_cast<size_t>(j)] != l) continue;
            if (tracing()) print_progress_debug("<FEAT> : Swapping edges %d %d\n", l - 1, j);
            std::swap(info->edges[l - 1], info->edges[j]);
            std::swap(label[static_cast<size_t>(l) - 1], label[static_cast<size_t>(j)]);
            break;
        }
    }
    if (tracing())
        for (int l = 1; l <= paths; ++l) {
            print_progress_debug("<FEAT> : Path %d : ", l);
            for (int j = 0; j < n; ++j)
                if (label[static_cast<size_t>(j)] == l) print_progress_continue("%d ", j);
            print_progress_continue("\n");
        }
}
