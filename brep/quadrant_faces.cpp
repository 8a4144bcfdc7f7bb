// The faces of a quadrant split that own curves of the parent face: the
// loop of each quadrant traced from the sorted curve ends, the gaps of the
// loop closed along the grid lines by edges that neighbouring quadrants
// share, and the first quadrant of a face closed both ways whose curves
// touch no grid line at all.
#include "brep/quadrant_split.h"
#include "brep/quadrant_split_internal.h"

#include "brep/face_edge.h"
#include "brep/face_edge_internal.h"
#include "gco/gco.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "runtime/progress.h"

#include <algorithm>
#include <cmath>
#include <vector>

using face_edge::edge_record;
using face_edge::face_record;
using face_edge::total_slots;
using namespace quadrant;

// ---- edges along grid lines ------------------------------------------------------------------------------

Gco_pcurve *create_grid_uv_line(int line, double a, double b, const double *range)
{
    if (line < 1 || line > 6) return nullptr;
    const double x = range[line - 1];
    Gco_pcurve *pc = nullptr;
    if (line % 2 == 1)
        create_uv_line_pcurve(x, a, x, b, &pc);
    else
        create_uv_line_pcurve(a, x, b, x, &pc);
    return pc;
}

int create_grid_edge(double a, double b, int line, const double *range, int surface, Gco_data *gco_data,
                     int *search_start, int *next_id, int nface, int start_vertex, int end_vertex, const int *faces,
                     int *edge)
{
    if (line < 1 || line > 6) return -1;
    const bool u_line = line % 2 == 1;
    int curve_type = 0;
    void *curve = nullptr;
    if (get_surface_iso_curve(gco_data, surface, u_line ? 1 : 2, range[line - 1], 0, &curve_type, &curve) != 0 ||
        !curve) {
        print_progress_error("Error in generation of surface edge curve\n");
        return -1;
    }
    const int curve_id = take_slot(gco_data, search_start, next_id);
    if (curve_id < 0) {
        free_curve_data(&curve, curve_type);
        return -1;
    }
    set_header(gco_data, curve_id, curve_type, layer_of(gco_data, surface));
    gco_data[curve_id].he_id = 0;
    gco_data[curve_id].entity = curve;

    if (curve_type == GCO_STRING) {
        // A string runs over the whole line: positions become its fractions.
        const double lo = u_line ? range[1] : range[0], hi = u_line ? range[5] : range[4];
        if (hi != lo) {
            a = (a - lo) / (hi - lo);
            b = (b - lo) / (hi - lo);
        }
    }
    const int surface_type = edge_uv::record_type(gco_data, surface);
    if (!u_line && (surface_type == GCO_CYLINDER || surface_type == GCO_CONE)) {
        // The straight lines of cylinders and cones end at the vertices themselves.
        const int ends[2] = {start_vertex, end_vertex};
        double *params[2] = {&a, &b};
        for (int k = 0; k < 2; ++k) {
            const Gco_vertex *v = face_edge::vertex_record(gco_data, ends[k]);
            double foot[3], t = 0.0, distance = 0.0;
            if (v && project_point_to_curve_fixed_tol(gco_data, curve_id, v->org, foot, &t, &distance) == 0)
                *params[k] = t;
        }
    }
    if (trim_curve_to_range(gco_data, curve_id, std::min(a, b), std::max(a, b)) != 0) {
        print_progress_error("Error in trim of surface edge curve\n");
        return -1;
    }
    if (a > b) reverse_curve(&gco_data[curve_id]);

    const int id = take_slot(gco_data, search_start, next_id);
    if (id < 0) return -1;
    const int vertid[2] = {start_vertex, end_vertex};
    set_header(gco_data, id, GCO_EDGE, layer_of(gco_data, surface));
    gco_data[id].he_id = 1;
    gco_data[id].entity = create_edge(GCO_CREATE_EDGE, curve_id, nface, faces, vertid);
    if (!gco_data[id].entity) return -1;
    add_vertex_edge_id(gco_data, start_vertex, id);
    add_vertex_edge_id(gco_data, end_vertex, id);
    *edge = id;
    return 0;
}

int add_grid_edge(double a, double b, int line, const double *range, int start_vertex, int end, int *corners,
                  Gco_data *gco_data, int *search_start, int *next_id, int parent_surface, int new_face_id,
                  Grid_edge_table *edges, Gco_face *new_face, int slot)
{
    if (!new_face || slot < 0 || slot >= total_slots(new_face) || line < 1 || line > 6) return -1;
    face_edge::release_uv_curve(&new_face->edgecurve[slot]);
    new_face->edgecurve[slot] = create_grid_uv_line(line, a, b, range);
    if (!new_face->edgecurve[slot]) return -1;

    int w = -1;
    bool fresh_corner = false;
    if (end >= 0) {
        if (end > 3) return -1;
        w = corners[end];
        if (w == -1) {
            const double x = range[line - 1];
            const double uv[2] = {line % 2 == 1 ? x : b, line % 2 == 1 ? b : x};
            double point[3];
            if (eval_surface_points(gco_data, parent_surface, 1, uv, point) != 0) {
                print_progress_error("Error in evaluation of vertex coordinates\n");
                return -1;
            }
            w = make_vertex(gco_data, search_start, next_id, point, -1, layer_of(gco_data, new_face_id), 0);
            if (w < 0) return -1;
            corners[end] = w;
            fresh_corner = true;
        }
    } else {
        w = -end;
    }
    if (w <= 0 || start_vertex <= 0) return -1;

    if (!fresh_corner) {
        // The neighbour on the other side of the line made this piece already,
        // running the other way.
        const int wanted = a < b ? -1 : 1;
        for (Grid_edge &g : *edges) {
            if (g.start_vertex != w || g.end_vertex != start_vertex || g.direction != wanted) continue;
            if (std::abs(g.line_code - line) == 2) continue;
            if (take_edge_reversed(gco_data, g, new_face, slot, new_face_id)) return 0;
        }
    }
    const int faces[2] = {new_face_id, -1};
    int edge = 0;
    if (create_grid_edge(a, b, line, range, parent_surface, gco_data, search_start, next_id, 1, start_vertex, w, faces,
                         &edge) != 0)
        return -1;
    new_face->edgeptr[slot] = edge;
    new_face->direction[slot] = 1;
    edges->push_back({start_vertex, w, a < b ? 1 : -1, edge, line});
    return 0;
}

namespace {

// The nearest start of a curve of another quadrant on the line (or its
// twin) lying ahead of position x in the walking sense, more than tol from
// x and more than tol short of limit; vertex loops, curves already taken and
// curves starting at skip_vertex are passed over. With margin a later start
// must also be nearer than the best so far by more than tol (a side that
// turns a corner); without it the nearest wins. -1 when there is none.
int nearest_other_start(Gco_data *gco_data, const Gco_face *parent, const Split_curve_tables &tables, int quadrant,
                        int line, double x, double sign, double limit, double tol,
                        const std::vector<char> &taken, int skip_vertex, bool margin)
{
    const int slots = parent ? total_slots(parent) : 0;
    int best = -1;
    double best_d = limit - tol;
    for (int j = 0; j < tables.count && j < slots; ++j) {
        if (taken[j] || tables.quadrant[j] == quadrant || !on_line(tables.end_code[2 * j], line)) continue;
        if (parent->edgeptr[j] < 0) continue;
        const double d = (tables.end_param[2 * j] - x) * sign;
        if (!(d > tol && d < best_d)) continue;
        if (skip_vertex > 0 && slot_vertex(gco_data, parent, j, -1) == skip_vertex) continue;
        best = j;
        best_d = margin ? d - tol : d;
    }
    return best;
}

}  // namespace

int build_grid_boundary(int start_line, double start_param, int start_vertex, int end_line, double end_param,
                        int end_vertex, const double *range, int quadrant, int mode, Gco_face *new_face, int *slot,
                        int parent_surface, int new_face_id, const Gco_face *parent_face,
                        const Split_curve_tables *tables, Gco_data *gco_data, int *search_start, int *next_id,
                        int *corners, Grid_edge_table *edges)
{
    if (end_vertex <= 0 || start_vertex <= 0) return -1;
    const double tol = 1e-5 * std::max(range[4] - range[0], range[5] - range[1]);
    const Split_curve_tables none{0, nullptr, nullptr, nullptr};
    const Split_curve_tables &t = tables ? *tables : none;
    std::vector<char> taken(static_cast<size_t>(std::max(t.count, 0)), 0);
    auto piece = [&](double a, double b, int line, int v, int end) {
        if (add_grid_edge(a, b, line, range, v, end, corners, gco_data, search_start, next_id, parent_surface,
                          new_face_id, edges, new_face, *slot) != 0)
            return false;
        ++*slot;
        return true;
    };

    int line = start_line, vertex = start_vertex;
    double x = start_param;
    // Pieces up to each start of a neighbour's curve on the line before
    // limit, nearest first; each curve cuts once. On the end line (last)
    // curves starting at the current vertex are passed over; on a side
    // before a corner a start cuts only when nearer than the one found by
    // more than tol.
    auto cut_at_neighbours = [&](double limit, double sign, bool last) {
        for (;;) {
            const int j = nearest_other_start(gco_data, parent_face, t, quadrant, line, x, sign, (limit - x) * sign,
                                              tol, taken, last ? vertex : 0, !last);
            if (j < 0) return true;
            taken[j] = 1;
            // A piece ends at the start's vertex; a start without one (a slot
            // holding no edge) cannot end a piece, and the boundary fails.
            const int v = slot_vertex(gco_data, parent_face, j, -1);
            if (v <= 0 || !piece(x, t.end_param[2 * j], line, vertex, -v)) return false;
            x = t.end_param[2 * j];
            vertex = v;
        }
    };
    bool walk = line != end_line;
    if (!walk && mode == SPLIT_MODE_UV) {
        int next_line, corner, pi, npi;
        next_grid_corner(line, quadrant, &next_line, &corner, &pi, &npi);
        walk = (range[pi] - x) * (end_param - x) < 0.0;
    }
    // Around the grid's corners: a quadrant has four sides.
    for (int turns = 0; walk; ++turns) {
        if (turns >= 4) return -1;
        int next_line, corner, pi, npi;
        next_grid_corner(line, quadrant, &next_line, &corner, &pi, &npi);
        const double F = range[pi], sign = F > x ? 1.0 : -1.0;
        if (!cut_at_neighbours(F, sign, false) || !piece(x, F, line, vertex, corner)) return -1;
        vertex = corners[corner];
        line = next_line;
        x = range[npi];
        walk = line != end_line;
    }
    const double sign = end_param < x ? -1.0 : 1.0;
    if (!cut_at_neighbours(end_param, sign, true)) return -1;
    return piece(x, end_param, line, vertex, -end_vertex) ? 0 : -1;
}

// ---- tracing the loop of a quadrant ------------------------------------------------------------------------

int find_next_grid_curve(int line, double x, int quadrant, const Split_curve_tables *tables, int mode,
                         const double *range, int *next, int *pieces)
{
    const double du = range[4] - range[0], dv = range[5] - range[1];
    const double D = 2.0 * std::max(du, dv);
    const double c = du > 10000.0 ? 1e-5 * dv : 1e-5 * D;
    const double o = 1e-4 * c;
    const int k = quadrant;
    double sign;
    switch (line) {
    case 1:
    case 6: sign = -1.0; break;
    case 2:
    case 5: sign = 1.0; break;
    case 4: sign = (k == 1 || k == 2) ? -1.0 : 1.0; break;
    default: sign = (k == 1 || k == 3) ? 1.0 : -1.0; break;
    }
    int count = 1, coincident = -1, turns = 0;
    const int passes = mode == SPLIT_MODE_UV ? 5 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        int candidate = -1;
        double best = D;
        for (int j = 0; j < tables->count; ++j) {
            if (tables->quadrant[j] != k || tables->end_code[2 * j] != line) continue;
            const double d = (tables->end_param[2 * j] - x) * sign;
            if (std::fabs(d) < c) coincident = j;
            if (d > o && d < best) {
                candidate = j;
                best = d;
            }
        }
        for (int j = 0; j < tables->count; ++j) {
            if (tables->quadrant[j] == k || !on_line(tables->end_code[2 * j], line)) continue;
            const double d = (tables->end_param[2 * j] - x) * sign;
            if (d > c && d < best) ++count;
        }
        if (candidate >= 0) {
            *next = candidate;
            *pieces = count;
            return 0;
        }
        if (mode != SPLIT_MODE_UV || turns >= 4) break;
        // Round the corner at the end of this side.
        ++count;
        ++turns;
        switch (line) {
        case 1: line = k == 1 ? 2 : 4; sign = 1.0; x = range[0]; break;
        case 2: line = k == 1 ? 3 : 5; sign = 1.0; x = range[1]; break;
        case 3:
            line = k == 2 ? 2 : (k == 3 ? 6 : 4);
            sign = (k == 1 || k == 3) ? -1.0 : 1.0;
            x = range[2];
            break;
        case 4:
            line = k == 1 ? 1 : (k == 4 ? 5 : 3);
            sign = (k == 1 || k == 2) ? -1.0 : 1.0;
            x = range[3];
            break;
        case 5: line = k == 2 ? 4 : 6; sign = -1.0; x = range[4]; break;
        default: line = k == 3 ? 1 : 3; sign = -1.0; x = range[5]; break;
        }
    }
    if (coincident >= 0) {
        *next = coincident;
        *pieces = 0;
        return 0;
    }
    return -1;
}

int trace_quadrant_domain(int start, Split_curve_tables *tables, int mode, const double *range, int *used, int *loop,
                          int *nloop, int *pieces)
{
    const int n = tables->count;
    if (start < 0 || start >= n) return -1;
    const int k = tables->quadrant[start];
    int count = 0, gaps = 0, c = start;
    loop[count++] = start;
    ++used[start];
    for (int step = 0; step < n; ++step) {
        const int e = tables->end_code[2 * c + 1];
        int next = -1;
        if (e > 0) {
            int p = 0;
            if (find_next_grid_curve(e, tables->end_param[2 * c + 1], k, tables, mode, range, &next, &p) != 0) {
                print_progress_error("Error in split face assembly - unlinked gap in boundary\n");
                return -1;
            }
            gaps += p;
            if (p == 0) {
                // Later passes see the two curves joined directly.
                tables->end_code[2 * c + 1] = -next;
                tables->end_code[2 * next] = -c;
            }
        } else {
            next = -e;
        }
        if (next == start) {
            *nloop = count;
            *pieces = gaps;
            return 0;
        }
        if (next < 0 || next >= n || count >= n) break;
        loop[count++] = next;
        ++used[next];
        c = next;
    }
    print_progress_error("Error in split face assembly - face not closed\n");
    return -1;
}

// ---- faces ----------------------------------------------------------------------------------------------------

namespace {

// The nearest slot of the parent face before (step -1) or after (+1) slot
// that is not edgeless, a vertex loop included; -1 when there is none. The
// search runs through the slot order and wraps round the first loop only:
// going back past slot 0 it goes on at the end of the first loop, going
// forward past that end at slot 0.
int nearest_edge_slot(const Gco_face *parent, int slot, int step)
{
    const int n = total_slots(parent);
    const int first_loop = parent->ndom > 0 ? std::min(parent->nedges[0], n) : 0;
    if (first_loop < 1) return -1;
    int s = slot;
    for (int i = 1; i < n; ++i) {
        if (step < 0)
            s = s > 0 ? s - 1 : first_loop - 1;
        else
            s = s + 1 < first_loop ? s + 1 : 0;
        if (s == slot) return -1;
        if (parent->edgeptr[s] != 0) return s;
    }
    return -1;
}

// The vertex at one end (-1 start, +1 end) of loop curve i; a curve without
// an edge borrows it from its neighbours as the split of a degenerate side
// needs, or gets a new vertex at its start point.
int loop_curve_vertex(Gco_data *gco_data, const Gco_face *parent, const Split_curve_tables &t, const int *loop,
                      int n, int i, int end, int *search_start, int *next_id)
{
    const int c = loop[i];
    const int e = parent->edgeptr[c];
    if (e != 0) return slot_vertex(gco_data, parent, c, end);
    // The neighbour on the side of the wanted end: the curve before for an
    // end vertex, the curve after for a start vertex.
    const int towards = end > 0 ? -1 : 1;
    const int neighbour = loop[((i + towards) % n + n) % n];
    const bool neighbour_on_grid = end > 0 ? t.end_code[2 * neighbour + 1] > 0 : t.end_code[2 * neighbour] > 0;
    int source = -1;
    if (neighbour_on_grid) {
        source = nearest_edge_slot(parent, c, towards);
    } else {
        for (int step = 1; step <= 2 && source < 0; ++step) {
            const int j = loop[((i + step * towards) % n + n) % n];
            if (parent->edgeptr[j] != 0) source = j;
        }
    }
    if (source >= 0) {
        // A vertex loop's vertex lies on another loop: the face cannot be
        // closed with it.
        if (parent->edgeptr[source] < 0) return -1;
        return slot_vertex(gco_data, parent, source, end);
    }
    int vertex = -1;
    if (create_curve_start_vertex(gco_data, search_start, next_id, parent->surfid, parent->solid,
                                  parent->edgecurve[c], &vertex) != 0)
        return -1;
    return vertex;
}

// The record of a further face of the split: header, he_id and attributes
// taken from the parent face. Its id, or -1.
int new_face_record(Gco_data *gco_data, int parent_id, int parent_surface, int id)
{
    if (id < 0) return -1;
    set_header(gco_data, id, GCO_FACE, layer_of(gco_data, parent_id));
    // A parent he_id of 0 gives way to the surface's here as a negative one
    // does; the free-edge faces of the same split keep a 0 (only a negative
    // one gives way there), so the two steps are not merged into one.
    gco_data[id].he_id = gco_data[parent_id].he_id >= 1 ? gco_data[parent_id].he_id : gco_data[parent_surface].he_id;
    if (gco_data[parent_id].attributes) gco_data[id].attributes = copy_attributes(&gco_data[parent_id].attributes);
    return id;
}

}  // namespace

int assemble_quadrant_face(Gco_data *gco_data, int face_id, int *search_start, int *next_id, int ncurves,
                           int *quadrants, int *end_codes, double *line_params, int mode, const double *range,
                           int *corners, int start_curve, int *used, int *new_face_id, Gco_face *face,
                           Grid_edge_table *grid_edges, double *offset)
{
    if (!gco_data || !face || !quadrants || !end_codes || !line_params || !used || !grid_edges) return -1;
    Split_curve_tables t{std::min(ncurves, total_slots(face)), quadrants, end_codes, line_params};
    if (start_curve < 0 || start_curve >= t.count) return -1;
    std::vector<int> loop(static_cast<size_t>(t.count));
    int n = 0, gaps = 0;
    if (trace_quadrant_domain(start_curve, &t, mode, range, used, loop.data(), &n, &gaps) != 0) return -1;

    const int parent_surface = face->surfid;
    const int id = *new_face_id == 0 ? face_id
                                     : new_face_record(gco_data, face_id, parent_surface,
                                                       take_slot(gco_data, search_start, next_id));
    if (id < 0) return -1;
    int surface = 0;
    if (create_quadrant_surface(quadrants[start_curve], mode, range, gco_data, search_start, next_id, parent_surface,
                                &surface, offset) != 0)
        return -1;
    Gco_face *nf = create_face(GCO_CREATE_FACE, face->solid, surface, 1, n + gaps, face->dirn);
    if (!nf) return -1;
    nf->nedges[0] = n + gaps;
    int slot = 0;
    int status = 0;
    for (int i = 0; i < n && status == 0; ++i) {
        const int c = loop[i];
        if (slot >= n + gaps) {
            status = -1;
            break;
        }
        Gco_pcurve *uv = face->edgecurve[c];
        nf->edgecurve[slot] = uv ? copy_pcurve(&uv) : nullptr;
        nf->edgeptr[slot] = face->edgeptr[c];
        nf->direction[slot] = face->direction[c];
        if (Gco_edge *e = face->edgeptr[c] > 0 ? edge_record(gco_data, face->edgeptr[c]) : nullptr) {
            // One use at a time: a seam edge's two uses go to two faces.
            if (id != face_id) {
                if (e->faceid[0] == face_id)
                    e->faceid[0] = id;
                else if (e->faceid[1] == face_id)
                    e->faceid[1] = id;
            }
        }
        ++slot;
        if (end_codes[2 * c + 1] <= 0) continue;
        const int next = loop[(i + 1) % n];
        const int from = loop_curve_vertex(gco_data, face, t, loop.data(), n, i, 1, search_start, next_id);
        const int to = loop_curve_vertex(gco_data, face, t, loop.data(), n, (i + 1) % n, -1, search_start, next_id);
        if (from <= 0 || to <= 0) {
            status = -1;
            break;
        }
        status = build_grid_boundary(end_codes[2 * c + 1], line_params[2 * c + 1], from, end_codes[2 * next],
                                     line_params[2 * next], to, range, quadrants[start_curve], mode, nf, &slot,
                                     parent_surface, id, face, &t, gco_data, search_start, next_id, corners,
                                     grid_edges);
    }
    nf->nedges[0] = slot;
    for (int s = 0; s < slot; ++s)
        if (nf->edgeptr[s] < 0) nf->edgeptr[s] = 0;
    if (status != 0 && id == face_id) {
        // The parent keeps its record; the driver abandons the split.
        free_face(&nf);
        return -1;
    }
    // A later face goes into its record even after a failure, so that the
    // edges already naming it find a face there.
    gco_data[id].entity = nf;
    *new_face_id = id;
    return status;
}

int create_first_quadrant_face(Gco_data *gco_data, int *search_start, int *next_id, const double *range,
                               int *corners, int face_id, Gco_face *face, int *, int *, double *,
                               Grid_edge_table *grid_edges, double *offset)
{
    if (!gco_data || !face || !grid_edges) return -1;
    const int parent_surface = face->surfid;
    int surface = 0;
    if (create_quadrant_surface(1, SPLIT_MODE_UV, range, gco_data, search_start, next_id, parent_surface, &surface,
                                offset) != 0)
        return -1;
    if (create_grid_corner_vertices(range, gco_data, search_start, next_id, parent_surface, corners) != 0) return -1;
    Gco_face *nf = create_face(GCO_CREATE_FACE, 0, surface, 1, 4, face->dirn);
    if (!nf) return -1;
    nf->nedges[0] = 4;
    // Bottom, right, top and left side of quadrant 1.
    struct Side {
        int line, from_index, to_index, from_corner, to_corner;
    } const sides[4] = {{2, 0, 2, 0, 1}, {3, 1, 3, 1, 3}, {4, 2, 0, 3, 2}, {1, 3, 1, 2, 0}};
    int slot = 0;
    int status = 0;
    for (const Side &s : sides) {
        status = build_grid_boundary(s.line, range[s.from_index], corners[s.from_corner], s.line, range[s.to_index],
                                     corners[s.to_corner], range, 1, SPLIT_MODE_UV, nf, &slot, parent_surface,
                                     face_id, face, nullptr, gco_data, search_start, next_id, corners, grid_edges);
        if (status != 0) break;
    }
    nf->nedges[0] = slot;
    if (status != 0) {
        free_face(&nf);
        return -1;
    }
    gco_data[face_id].entity = nf;
    return 0;
}
