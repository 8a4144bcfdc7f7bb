// The faces of the empty quadrants of a split of a face closed both ways:
// every grid edge that only one face uses borders a quadrant without
// curves of the parent face, whose whole boundary lies on the grid. Each
// chain of such edges is walked to the grid corners, the quadrant's other
// three sides are collected from the grid edge table (or made), and the
// face gets its own quadrant surface.
#include "brep/quadrant_split.h"
#include "brep/quadrant_split_internal.h"

#include "brep/face_edge_internal.h"
#include "gco/gco.h"
#include "geometry/curve_ops.h"
#include "runtime/progress.h"

#include <cmath>
#include <vector>

using face_edge::edge_record;
using face_edge::face_record;
using face_edge::total_slots;
using namespace quadrant;

// ---- tables ----------------------------------------------------------------------------------------------

namespace {

// The turn of a free-edge face's walk: coming from corner a, having reached
// corner b in direction c.
struct Free_turn {
    int c, a, b;
    int next, direction, quadrant, line;
};

constexpr Free_turn FREE_TURNS[] = {
    {1, 0, 1, 3, 1, 1, 3},   {1, 0, 2, 3, -1, 2, 4},  {1, 1, 0, 2, 1, 2, 5},   {1, 1, 3, 2, -1, 1, 4},
    {1, 2, 0, 1, -1, 4, 6},  {1, 2, 3, 1, 1, 3, 3},   {1, 3, 1, 0, -1, 3, 6},  {1, 3, 2, 0, 1, 4, 5},
    {-1, 0, 1, 3, -1, 4, 3}, {-1, 0, 2, 3, 1, 3, 4},  {-1, 1, 0, 2, -1, 3, 1}, {-1, 1, 3, 2, 1, 4, 4},
    {-1, 2, 0, 1, 1, 1, 2},  {-1, 2, 3, 1, -1, 2, 3}, {-1, 3, 1, 0, 1, 2, 2},  {-1, 3, 2, 0, -1, 1, 1},
};

// The side between two corners by the entry's direction flag: positions
// from and to (range indices) and the line.
struct Free_side {
    int flag, a, b;
    int from, to, line;
};

constexpr Free_side FREE_SIDES[] = {
    {1, 0, 1, 0, 2, 2},  {1, 0, 2, 1, 3, 5},  {1, 1, 0, 2, 4, 2},  {1, 1, 3, 1, 3, 3},
    {1, 2, 0, 3, 5, 5},  {1, 2, 3, 0, 2, 4},  {1, 3, 1, 3, 5, 3},  {1, 3, 2, 2, 4, 4},
    {-1, 0, 1, 4, 2, 6}, {-1, 0, 2, 5, 3, 1}, {-1, 1, 0, 2, 0, 6}, {-1, 1, 3, 5, 3, 3},
    {-1, 2, 0, 3, 1, 1}, {-1, 2, 3, 4, 2, 4}, {-1, 3, 1, 3, 1, 3}, {-1, 3, 2, 2, 0, 4},
};

// The corner whose vertex this is, testing corners in the given order; -1
// for none.
int corner_of(const int *corners, int vertex, bool ascending)
{
    if (vertex <= 0) return -1;
    for (int i = 0; i < 4; ++i) {
        const int c = ascending ? i : 3 - i;
        if (corners[c] == vertex) return c;
    }
    return -1;
}

}  // namespace

int next_free_edge_corner(int from, int to, int direction, int *next, int *next_direction, int *quadrant, int *line)
{
    for (const Free_turn &t : FREE_TURNS) {
        if (t.c != direction || t.a != from || t.b != to) continue;
        *next = t.next;
        *next_direction = t.direction;
        *quadrant = t.quadrant;
        *line = t.line;
        return 0;
    }
    print_progress_error("Error in corner trace for free edge\n");
    return -1;
}

int free_edge_side_range(const int *corners, int start_vertex, int end_vertex, int direction, const double *range,
                         double *from, double *to, int *line)
{
    // The end corner is found as the start's is, and the same corner for
    // both is a fault of the entry: an edge between two corners that share
    // one vertex (a pole) cannot be placed on a side, so no other corner of
    // that vertex is searched for.
    const int a = corner_of(corners, start_vertex, false), b = corner_of(corners, end_vertex, false);
    if (a < 0 || b < 0 || a == b) {
        print_progress_error("Error in definition of free edge\n");
        return -1;
    }
    for (const Free_side &s : FREE_SIDES) {
        if (s.flag != direction || s.a != a || s.b != b) continue;
        *from = range[s.from];
        *to = range[s.to];
        *line = s.line;
        return 0;
    }
    print_progress_error("Error in edge location for free edge\n");
    return -1;
}

// ---- chains and sides ---------------------------------------------------------------------------------------

int trace_free_edge_chain(int entry, const Grid_edge_table *edges, const int *corners, std::vector<int> *chain,
                          int *end_corner, int *start_corner)
{
    const Grid_edge_table &t = *edges;
    const int count = static_cast<int>(t.size());
    chain->clear();
    if (entry < 0 || entry >= count) return -1;
    // Forwards from the entry's end to the corner the chain ends at.
    std::vector<int> ahead;
    int v = t[entry].end_vertex;
    for (int steps = 0; corner_of(corners, v, true) < 0 && steps < count; ++steps) {
        int found = -1;
        for (int j = 0; j < count && found < 0; ++j)
            if (t[j].start_vertex == v) found = j;
        if (found < 0) break;
        ahead.push_back(found);
        v = t[found].end_vertex;
    }
    *end_corner = corner_of(corners, v, true);
    if (*end_corner < 0) {
        print_progress_error("Error in trace of free edge - no initial corner located\n");
        return -1;
    }
    chain->assign(ahead.rbegin(), ahead.rend());
    chain->push_back(entry);
    // Backwards from the entry's start to the corner the chain starts at.
    v = t[entry].start_vertex;
    for (int steps = 0; corner_of(corners, v, true) < 0 && steps < count; ++steps) {
        int found = -1;
        for (int j = 0; j < count && found < 0; ++j)
            if (t[j].end_vertex == v) found = j;
        if (found < 0) break;
        chain->push_back(found);
        v = t[found].start_vertex;
    }
    *start_corner = corner_of(corners, v, true);
    if (*start_corner < 0) {
        print_progress_error("Error in trace of free edge - no final corner located\n");
        return -1;
    }
    return 0;
}

int collect_free_edge_side(int a, int b, int direction, int line, const Grid_edge_table *edges, const int *corners,
                           std::vector<int> *side)
{
    const Grid_edge_table &t = *edges;
    const int count = static_cast<int>(t.size());
    side->clear();
    int v = corners[a];
    const int target = corners[b];
    for (int steps = 0; steps < count; ++steps) {
        int found = -1;
        for (int j = 0; j < count && found < 0; ++j)
            if (t[j].end_vertex == v && t[j].direction == -direction && t[j].line_code % 2 == line % 2) found = j;
        if (found < 0) break;
        side->push_back(found);
        v = t[found].start_vertex;
        if (v == target) return 0;
    }
    if (side->empty()) return 0;
    print_progress_error("Error in trace of free edge - incomplete trace\n");
    return -1;
}

// ---- faces --------------------------------------------------------------------------------------------------

int add_free_edge(Grid_edge_table *edges, int entry, const int *corners, const double *range, Gco_data *gco_data,
                  int *search_start, int *next_id, int parent_surface, int face_id, Gco_face *face, int slot)
{
    Grid_edge &g = (*edges)[entry];
    double from = 0.0, to = 0.0;
    int line = 0;
    if (free_edge_side_range(corners, g.start_vertex, g.end_vertex, g.direction, range, &from, &to, &line) != 0)
        return -1;
    face->edgecurve[slot] = create_grid_uv_line(line, from, to, range);
    if (!face->edgecurve[slot]) return -1;
    const int faces[2] = {face_id, -1};
    int edge = 0;
    const int start = g.start_vertex, end = g.end_vertex;
    if (create_grid_edge(from, to, line, range, parent_surface, gco_data, search_start, next_id, 2, start, end, faces,
                         &edge) != 0)
        return -1;
    face->edgeptr[slot] = edge;
    face->direction[slot] = 1;
    (*edges)[entry].edge_id = edge;
    return 0;
}

int fill_free_edge_face(Grid_edge_table *edges, const std::vector<int> &entries, const int *corners,
                        const double *range, Gco_data *gco_data, int *search_start, int *next_id,
                        int parent_surface, int face_id)
{
    const int n = static_cast<int>(entries.size());
    Gco_face *face = create_face(GCO_CREATE_FACE, 0, 0, 1, n, 1);
    if (!face) return -1;
    face->nedges[0] = n;
    // Stored first: the edges made below name this record.
    gco_data[face_id].entity = face;
    for (int i = 0; i < n; ++i) {
        Grid_edge &g = (*edges)[entries[i]];
        if (g.edge_id == 0) {
            if (add_free_edge(edges, entries[i], corners, range, gco_data, search_start, next_id, parent_surface,
                              face_id, face, i) != 0) {
                print_progress_error("Failure to fill in free edge face\n");
                return -1;
            }
            continue;
        }
        // An edge that one face uses: this face takes its uv curve reversed.
        // Flag 0 says two faces use it already; a third would break the shell.
        if (g.direction == 0) return -1;
        Gco_edge *edge = edge_record(gco_data, g.edge_id);
        const Gco_face *other = edge ? face_record(gco_data, edge->faceid[0]) : nullptr;
        int domain = -1, position = -1, index = -1;
        if (!other || other->ndom < 1 ||
            find_face_edge(other, g.edge_id, &domain, &position, &index) != 0 || !other->edgecurve[index])
            return -1;
        Gco_pcurve *source = other->edgecurve[index];
        Gco_pcurve *uv = copy_pcurve(&source);
        if (!uv) return -1;
        reverse_pcurve(&uv);
        // An edge on a limit line lies on the opposite limit for this face.
        const int c = g.line_code % 2 == 1 ? 0 : 1;
        const double lo = range[c], hi = range[c + 4], first = uv->origin[c] + uv->points[c];
        if (std::fabs(first - lo) < 0.001)
            uv->origin[c] += hi - lo;
        else if (std::fabs(first - hi) < 0.001)
            uv->origin[c] -= hi - lo;
        face->edgecurve[i] = uv;
        take_edge_reversed(gco_data, g, face, i, face_id);
    }
    return 0;
}

int create_free_edge_faces(Grid_edge_table *grid_edges, int *corners, Gco_data *gco_data, int face_id,
                           int surface_id, int *search_start, int *next_id, const double *range,
                           std::vector<double> *offsets, std::vector<int> *faces, std::vector<int> *quadrants)
{
    if (!grid_edges || !corners || !gco_data || !range || !offsets || !faces || !quadrants) return -1;
    Grid_edge_table &t = *grid_edges;
    const Gco_face *parent = face_record(gco_data, face_id);
    if (!parent) return -1;
    const int dirn = parent->dirn;
    std::vector<int> chain, side, entries;
    // The table grows while it is walked: new sides start faces of their own.
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].direction == 0) continue;
        int E = -1, S = -1;
        if (trace_free_edge_chain(static_cast<int>(i), grid_edges, corners, &chain, &E, &S) != 0) return -1;
        const int d0 = -t[i].direction;
        entries = chain;

        // A side from corner a to b that no face has made yet becomes a new
        // entry, its edge made with the face.
        auto side_or_new = [&](int a, int b, int d, int line) {
            if (collect_free_edge_side(a, b, d, line, grid_edges, corners, &side) != 0) return false;
            if (side.empty()) {
                t.push_back({corners[a], corners[b], d, 0, line});
                side.push_back(static_cast<int>(t.size()) - 1);
            }
            entries.insert(entries.end(), side.begin(), side.end());
            return true;
        };
        int C1, d1, quadrant, k1;
        if (next_free_edge_corner(E, S, d0, &C1, &d1, &quadrant, &k1) != 0) return -1;
        if (!side_or_new(S, C1, d1, k1)) return -1;

        int C2, d2, q2, k2;
        if (next_free_edge_corner(S, C1, d1, &C2, &d2, &q2, &k2) != 0) return -1;
        if (collect_free_edge_side(C1, C2, d2, k2, grid_edges, corners, &side) != 0) return -1;
        if (side.empty()) {
            print_progress_error("Failure to locate edges for free edge face\n");
            return -1;
        }
        entries.insert(entries.end(), side.begin(), side.end());

        int C3, d3, q3, k3;
        if (next_free_edge_corner(C1, C2, d2, &C3, &d3, &q3, &k3) != 0) return -1;
        if (!side_or_new(C2, C3, d3, k3)) return -1;
        if (C3 != E) {
            print_progress_error("Failure to trace edges of free edge face\n");
            return -1;
        }

        const int id = (*next_id)++;
        set_header(gco_data, id, GCO_FACE, layer_of(gco_data, face_id));
        // Only a negative parent he_id gives way to the surface's: a 0 stays,
        // where the quadrant faces with curves also pass over a 0.
        gco_data[id].he_id = gco_data[face_id].he_id >= 0 ? gco_data[face_id].he_id : gco_data[surface_id].he_id;
        if (gco_data[id].attributes) free_attributes(&gco_data[id].attributes);
        if (gco_data[face_id].attributes) gco_data[id].attributes = copy_attributes(&gco_data[face_id].attributes);
        if (fill_free_edge_face(grid_edges, entries, corners, range, gco_data, search_start, next_id,
                                surface_id, id) != 0)
            return -1;
        Gco_face *face = face_record(gco_data, id);
        double offset[2] = {0.0, 0.0};
        int surface = 0;
        if (!face || create_quadrant_surface(quadrant, SPLIT_MODE_UV, range, gco_data, search_start, next_id,
                                             surface_id, &surface, offset) != 0)
            return -1;
        face->dirn = dirn;
        face->surfid = surface;
        faces->push_back(id);
        quadrants->push_back(quadrant);
        offsets->insert(offsets->end(), offset, offset + 2);
    }
    return 0;
}
