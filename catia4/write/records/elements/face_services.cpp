// What the face creator calls before a face element is written: the table
// of 3D curve elements already written for face edges, the check that each
// loop closes in uv (or in 3D across seams), the boundary polygons with the
// hatch lines kept off their points, and the face's centre point.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "brep/conversion_services.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/records/elements/face_writers.h"
#include "catia4/write/write_options.h"
#include "gco/gco.h"
#include "gco/topology.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/surface_eval.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

// ---- edge-curve table ------------------------------------------------------------------------------

Edge_curve_table &edge_curve_table() { return catia_write_state.edge_curves; }

// The number of entries by which add_edge_curve_element asks for more room when the table is full.
constexpr int EDGE_CURVE_TABLE_STEP = 10;

// ---- continuity ------------------------------------------------------------------------------------

constexpr double UV_GAP = 0.01;
constexpr int CONTINUITY_DEBUG_LEVEL = 15;

// The result is null when the entry has no entity, so callers test it before use; the index itself
// is not checked.
const Gco_face *face_of(Gco_data *gco, int face) { return static_cast<const Gco_face *>(gco[face].entity); }

// Positions j count through all loops of the face, not from the start of one loop. A pointer of 0
// or less marks a position that has a uv curve slot but no edge entity.
bool has_edge(const Gco_face *f, int j) { return f->edgeptr[j] >= 1; }

// Call this only where has_edge holds, because the edge pointer is used as an index straight away.
int curve_of_edge(Gco_data *gco, const Gco_face *f, int j)
{
    const auto *edge = static_cast<const Gco_edge *>(gco[f->edgeptr[j]].entity);
    return edge ? edge->curvid : -1;
}

int he_id_of(Gco_data *gco, int id) { return id >= 0 ? gco[id].he_id : -1; }

// The 3D point of the edge at position j at its end (end = true) or start
// in the loop's sense.
bool edge_point_3d(Gco_data *gco, const Gco_face *f, int j, bool end, double p[3])
{
    if (!has_edge(f, j)) return false;
    const int curve = curve_of_edge(gco, f, j);
    if (curve < 0) return false;
    const bool forward = f->direction[j] >= 1;
    // The loop's end lies at parameter 1 on an edge used forward and at 0 on one used backward.
    // For direction -1 and end = true the two flags differ, so t is 0.
    const double t = end == forward ? 1.0 : 0.0;
    return eval_curve_points(gco, curve, 1, &t, 1, p) == 0;
}

void print_face_edge(Gco_data *gco, int face, const Gco_face *f, int j)
{
    if (has_edge(f, j))
        print_progress_error("  Face %s %d, edge number %d, curve %s %d\n", source_id_label, gco[face].he_id, j + 1,
                             source_id_label, he_id_of(gco, curve_of_edge(gco, f, j)));
    else
        print_progress_error("  Face %s %d, edge number %d\n", source_id_label, gco[face].he_id, j + 1);
}

// A uv gap between the previous edge p and the following edge q passes
// when their 3D ends meet within tol.
bool ends_meet_3d(Gco_data *gco, const Gco_face *f, int p, int q, double tol, double prev_end[3], bool *have_end)
{
    *have_end = false;
    // Without an edge entity on both sides there is no 3D point to compare, so the uv gap stands
    // as an error.
    if (p < 0 || q < 0 || !has_edge(f, p) || !has_edge(f, q)) return false;
    double b[3];
    if (!edge_point_3d(gco, f, p, true, prev_end)) return false;
    *have_end = true;
    // have_end is already true here, so the message can still give a place when the following edge
    // cannot be evaluated.
    if (!edge_point_3d(gco, f, q, false, b)) return false;
    const double d = std::sqrt((prev_end[0] - b[0]) * (prev_end[0] - b[0]) + (prev_end[1] - b[1]) * (prev_end[1] - b[1]) +
                               (prev_end[2] - b[2]) * (prev_end[2] - b[2]));
    return d <= tol;
}

void print_gap(bool have_end, const double end[3])
{
    if (have_end)
        print_progress_error("Error in face edge continuity at %f %f %f\n", end[0], end[1], end[2]);
    else
        print_progress_error("Error in face edge continuity\n");
}

}  // namespace

// ---- edge-curve table ----------------------------------------------------------------------------------

void reset_edge_curve_table(void)
{
    Edge_curve_table &t = edge_curve_table();
    // Both containers are emptied together, since last_of_curve holds indices into entries.
    t.entries = {};
    t.last_of_curve = {};
}

int find_edge_curve_element(int curve, int pair[2])
{
    // Zeroed first so that an unknown curve gives the caller 0, 0 and not an old pair.
    pair[0] = pair[1] = 0;
    const Edge_curve_table &t = edge_curve_table();
    const auto it = t.last_of_curve.find(curve);
    if (it == t.last_of_curve.end()) return 0;
    const Edge_curve_entry &e = t.entries[it->second];
    pair[0] = e.normal;
    pair[1] = e.repeat;
    // The display total is taken over for any curve found, even when the return value is 0.
    catia_writer.last_curve_display_total = e.display_count;
    // The result depends on the pass: an entry with normal element 12 and repeat element 0 gives 1
    // in general but 0 for solide 3, although pair[0] is still 12.
    return (catia_writer.solide == 3 ? pair[1] : pair[0]) != 0 ? 1 : 0;
}

int add_edge_curve_element(int curve, const int pair[2])
{
    Edge_curve_table &t = edge_curve_table();
    try {
        // Room is asked for in steps: with 10 entries in a capacity of 10, space for at least 20
        // is reserved.
        if (t.entries.size() == t.entries.capacity()) t.entries.reserve(t.entries.size() + EDGE_CURVE_TABLE_STEP);
        // The entry takes the display total left by the last curve written, so this must be called
        // before another curve changes it.
        t.entries.push_back({curve, catia_writer.last_curve_display_total, pair[0], pair[1]});
        // A second entry for the same curve takes over the lookup, while the older one stays in
        // entries unused. Indices are kept, not addresses, because the vector moves when it grows.
        t.last_of_curve[curve] = t.entries.size() - 1;
    } catch (const std::bad_alloc &) {
        // The map insertion can fail after the entry was appended. Emptying both keeps the index
        // and the list in step.
        reset_edge_curve_table();
        return -1;
    }
    return 0;
}

// ---- continuity -------------------------------------------------------------------------------------------

int check_face_edge_continuity(Gco_data *gco, int face)
{
    const Gco_face *f = face_of(gco, face);
    // A face with no loops needs none of the arrays and passes the check with 0.
    if (!f || f->ndom < 0 || (f->ndom > 0 && (!f->nedges || !f->edgeptr || !f->direction || !f->edgecurve))) {
        print_progress_error("  Face %s %d has loops that cannot be read\n", source_id_label, gco[face].he_id);
        return -1;
    }
    // The tolerance is 0.1 divided by the unit factor, so it is in model units: a factor of 25.4
    // gives about 0.0039. A factor of 0 or less counts as 1.
    const double tol = 0.1 / (catia_writer.unit_factor > 0 ? catia_writer.unit_factor : 1.0);
    const bool debug = catia_write_options.debug_level == CONTINUITY_DEBUG_LEVEL;
    int j0 = 0;
    // The step adds this loop's edge count before loop moves on, and it also runs after a
    // continue, so j0 stays at the first position of the current loop.
    for (int loop = 0; loop < f->ndom; j0 += f->nedges[loop], ++loop) {
        const int n = f->nedges[loop];
        if (n < 1) continue;
        if (n == 1 && f->edgeptr[j0] == 0) continue;
        // The neighbours of a position without an edge entity stay inside
        // the loop: a loop of one slot (a vertex loop) has none of its own.
        const int first_edge = has_edge(f, j0) || n == 1 ? j0 : j0 + 1;
        // For four positions 4 to 7 with no edge at 4 and 7, first_edge is 5 and last_edge is 6.
        // One position is stepped over at most; if its neighbour has no edge either, ends_meet_3d
        // fails.
        const int last_edge = has_edge(f, j0 + n - 1) || n == 1 ? j0 + n - 1 : j0 + n - 2;
        if (debug)
            for (int j = j0; j < j0 + n; ++j) {
                double a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
                edge_point_3d(gco, f, j, false, a);
                edge_point_3d(gco, f, j, true, b);
                print_progress_debug("Edge %d %d %g %g %g - ", j - j0 + 1, f->direction[j], a[0], a[1], a[2]);
                print_progress_debug("%g %g %g\n", b[0], b[1], b[2]);
                const double t[2] = {0.0, 1.0};
                double uv_ends[6] = {0, 0, 0, 0, 0, 0};
                // A missing curve lists as zeros here; the check below reports it.
                if (f->edgecurve[j]) (void)eval_nurbs_pcurve_points(f->edgecurve[j], 2, t, 1, uv_ends);
                print_progress_debug("Edge %d %g %g %g - %g %g %g\n", j - j0 + 1, uv_ends[0], uv_ends[1], uv_ends[2],
                                     uv_ends[3], uv_ends[4], uv_ends[5]);
            }
        double loop_start[2] = {0, 0}, prev_end[2] = {0, 0};
        for (int j = j0; j < j0 + n; ++j) {
            Gco_pcurve *uv = f->edgecurve[j];
            if (!uv) {
                print_progress_error("  Face %s %d, edge number %d has null curvelist\n", source_id_label,
                                     gco[face].he_id, j + 1);
                return -1;
            }
            const double t[2] = {0.0, 1.0};
            // Two points of three values each: u and v of the start at 0 and 1, of the end at 3
            // and 4.
            double ends[6];
            if (eval_nurbs_pcurve_points(uv, 2, t, 1, ends) != 0) {
                print_progress_error("Error in check evaluation of edge points\n");
                print_face_edge(gco, face, f, j);
                return -1;
            }
            if (debug)
                print_progress_debug("Edge %d %g %g %g - %g %g %g \n", j - j0 + 1, ends[0], ends[1], ends[2], ends[3],
                                     ends[4], ends[5]);
            // The first start is kept for the closing test after the loop, as there is no previous
            // end to compare it with yet.
            if (j == j0) {
                loop_start[0] = ends[0];
                loop_start[1] = ends[1];
            } else {
                const double du = prev_end[0] - ends[0], dv = prev_end[1] - ends[1];
                // The squared distance is compared, so UV_GAP = 0.01 allows a gap of 0.1.
                // Differences of 0.06 and 0.06 give 0.0072 and pass; 0.08 and 0.08 give 0.0128 and
                // go on to the 3D test.
                if (du * du + dv * dv > UV_GAP) {
                    // Neighbours across a position without an edge entity.
                    const int q = has_edge(f, j) ? j : (j == j0 + n - 1 ? first_edge : j + 1);
                    // With positions 0, 1, 2 and no edge at 1, the gap seen at j = 1 gives p = 0
                    // and q = 2, and the one at j = 2 gives the same pair. At either end of the
                    // loop the choice wraps round to last_edge or first_edge.
                    const int p = has_edge(f, j - 1) ? j - 1 : (j == j0 + 1 ? last_edge : j - 2);
                    double end3[3];
                    bool have_end = false;
                    if (!ends_meet_3d(gco, f, p, q, tol, end3, &have_end)) {
                        print_gap(have_end, end3);
                        print_face_edge(gco, face, f, j);
                        return -1;
                    }
                }
            }
            // The real uv end is kept even after a gap was accepted in 3D, so the next edge is
            // measured from its own side of the seam.
            prev_end[0] = ends[3];
            prev_end[1] = ends[4];
        }
        // Closing the loop compares the last end with the first start; for a single edge these are
        // its own two ends. A loop that runs once round a closed surface differs here in uv but
        // meets in 3D.
        const double du = prev_end[0] - loop_start[0], dv = prev_end[1] - loop_start[1];
        if (du * du + dv * dv > UV_GAP) {
            double end3[3];
            bool have_end = false;
            if (!ends_meet_3d(gco, f, last_edge, first_edge, tol, end3, &have_end)) {
                print_gap(have_end, end3);
                if (has_edge(f, 0))
                    print_progress_error("  Face %s %d, edge number 1, curve %s %d\n", source_id_label,
                                         gco[face].he_id, source_id_label, he_id_of(gco, curve_of_edge(gco, f, 0)));
                else
                    print_progress_error("  Face %s %d, edge number %d\n", source_id_label, gco[face].he_id, 1);
                return -1;
            }
        }
    }
    return 0;
}

// ---- boundary polygons and centre ---------------------------------------------------------------------------

int face_boundary_polygons(Gco_data *gco, int face, std::vector<double> *uv, std::vector<int> *points_per_loop)
{
    const Gco_face *f = face_of(gco, face);
    // Unlike the continuity check, this refuses a face without loops, since there would be no
    // polygon to build.
    if (!f || f->ndom < 1 || !f->nedges || !f->edgecurve) return -1;
    constexpr int SAMPLES = 20;
    double t[SAMPLES], out[3 * SAMPLES];
    // The parameters run from 0 to 0.95. The end at 1 is left out because the next edge begins
    // there, which avoids double points in the polygon.
    for (int k = 0; k < SAMPLES; ++k) t[k] = double(k) / SAMPLES;
    uv->clear();
    points_per_loop->clear();
    int j = 0;
    for (int loop = 0; loop < f->ndom; ++loop) {
        const int n = f->nedges[loop];
        const size_t start = uv->size();
        for (int e = 0; e < n; ++e, ++j) {
            Gco_pcurve *c = f->edgecurve[j];
            if (!c || eval_nurbs_pcurve_points(c, SAMPLES, t, 1, out) != 0) {
                print_progress_error("Error in evaluation of face edge values\n");
                print_progress_error("  Face %s %d, edge number %d, curve %s %d\n", source_id_label, gco[face].he_id,
                                     j + 1, source_id_label,
                                     has_edge(f, j) ? he_id_of(gco, curve_of_edge(gco, f, j)) : -1);
                // The output vectors are partly filled at this point, so the caller must drop
                // them.
                return -1;
            }
            for (int k = 0; k < SAMPLES; ++k) uv->insert(uv->end(), {out[3 * k], out[3 * k + 1]});
        }
        // The closing copy makes the loop end where it began, as place_hatch_lines expects. A loop
        // of four edges gives 4 * 20 + 1 = 81 points. The braces copy both values before the
        // vector grows, so reading from it here is sound.
        if (uv->size() > start) uv->insert(uv->end(), {(*uv)[start], (*uv)[start + 1]});
        // An empty loop is entered with 0 points, which keeps one count per loop.
        points_per_loop->push_back(int((uv->size() - start) / 2));
    }
    return 0;
}

void last_face_centre(double point[3])
{
    for (int a = 0; a < 3; ++a) point[a] = catia_writer.face_centre[a];
}

void face_centre_point(Gco_data *gco, int face, int surface, double point[3])
{
    double box[4];
    double uv[2] = {0.5, 0.5};
    if (face_uv_extents(face_of(gco, face), box) == 0) {
        // The extents hold the u bounds at 0 and 2 and the v bounds at 1 and 3.
        uv[0] = (box[0] + box[2]) / 2;
        uv[1] = (box[1] + box[3]) / 2;
    }
    // A surface that cannot be evaluated gives the origin, not an error, so the caller cannot tell
    // the two apart.
    if (eval_surface_points(gco, surface, 1, uv, point) != 0) point[0] = point[1] = point[2] = 0.0;
    // Stored for last_face_centre, which write_face_element uses later. face_centre_point_in_box
    // does not store its point.
    for (int a = 0; a < 3; ++a) catia_writer.face_centre[a] = point[a];
}

void face_centre_point_in_box(Gco_data *gco, int face, int surface, const double face_box[6], double point[3])
{
    double box[4];
    double uv[2] = {0.5, 0.5};
    const bool extents = face_uv_extents(face_of(gco, face), box) == 0;
    if (extents) {
        uv[0] = (box[0] + box[2]) / 2;
        uv[1] = (box[1] + box[3]) / 2;
    }
    if (eval_surface_points(gco, surface, 1, uv, point) != 0) point[0] = point[1] = point[2] = 0.0;
    // Points on the box's sides count as inside.
    auto inside = [face_box](const double p[3]) {
        for (int a = 0; a < 3; ++a)
            if (p[a] < face_box[a] || p[a] > face_box[3 + a]) return false;
        return true;
    };
    // Without extents box was not filled, so the probes cannot be formed and the first point is
    // returned as it is.
    if (!extents || inside(point)) return;
    // A quarter and three quarters of the sum of the extents, as the face
    // boxes of this writer have always been probed.
    const double a = (box[0] + box[2]) * 0.25, b = (box[0] + box[2]) * 0.75;
    const double c = (box[1] + box[3]) * 0.25, d = (box[1] + box[3]) * 0.75;
    const double probes[4][2] = {{a, c}, {b, c}, {a, d}, {b, d}};
    for (const auto &q : probes) {
        double p[3];
        // The first probe inside the box wins, with u changing before v. When none fits, or none
        // can be evaluated, point keeps the middle found above even though it lies outside.
        if (eval_surface_points(gco, surface, 1, q, p) == 0 && inside(p)) {
            memcpy(point, p, sizeof p);
            return;
        }
    }
}
