// The grid side of a surface block's facets: the surface at every grid node
// with the two triangle planes of every cell, the crossings of the block's
// boundary polygon (its snapped copy) with the constant-u, constant-v and
// diagonal line pieces of the grid, and the state of every node (inside,
// outside, or on a crossing) from the crossings on its own u line.
//
// A boundary segment is tested only against the grid lines that bracket it,
// and a node finds its crossings through a per-column index, so the cost
// follows the boundary and the grid rather than their product.
//
// A node whose nearest crossings above and below both touch its u line
// without crossing it takes its state from the nearest crossings beyond
// them that do cross (equal directions); when they disagree or there are
// none it is outside.
#include "brep/facet.h"

#include "gco/gco.h"
#include "gco/vector.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "runtime/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

// Steps forward within a loop and wraps at its end. An entry of -1 marks a loop's first point:
// with {-1, 0, 0, -1, 0} point 2 is followed by 0 and point 4 by 3. A loop of one point is its own
// successor.
int next_loop_point(const int *loop_starts, int n, int k)
{
    if (k + 1 < n && loop_starts[k + 1] != -1) return k + 1;
    int f = k;
    while (f > 0 && loop_starts[f] != -1) --f;
    return f;
}

// The reverse of next_loop_point: with {-1, 0, 0, -1, 0} point 3 is preceded by 4, and 0 by 2.
// Entry 0 must be -1, or the step back from point 0 would leave the array.
int prev_loop_point(const int *loop_starts, int n, int k)
{
    if (loop_starts[k] != -1) return k - 1;
    int e = k + 1;
    while (e < n && loop_starts[e] != -1) ++e;
    return e - 1;
}

namespace {

int next_point(const int *loop_starts, int n, int k) { return next_loop_point(loop_starts, n, k); }
int prev_point(const int *loop_starts, int n, int k) { return prev_loop_point(loop_starts, n, k); }

// Fills a record for a point on the segment seg = {u0, v0, u1, v1}. The vectors to the neighbours
// run to the segment's ends for now; sorting and linking shorten them where other crossings lie
// between. The sign stays 0 unless the caller sets it.
void fill_record(Grid_intersection *r, int line, int point, double s, double lp, double u, double v,
                 const double *seg)
{
    r->line = line;
    r->point = point;
    r->catid = -1;
    r->seg_param = s;
    r->line_param = lp;
    r->u = u;
    r->v = v;
    r->to_next[0] = seg[2] - u;
    r->to_next[1] = seg[3] - v;
    r->from_prev[0] = u - seg[0];
    r->from_prev[1] = v - seg[1];
    r->sign = 0;
}

// The side a segment crosses a grid line from: the sign of the cross
// product of the segment's direction and the line's (u lines run up in v,
// v lines up in u, diagonals up in both).
int crossing_sign(double cross) { return cross > 0.0 ? 1 : -1; }

// Hands out the next place in the caller's fixed array, or null once it is full. The count is
// shared with the caller, so a place counts as used as soon as it is given out.
Grid_intersection *new_record(Grid_segment_work *w)
{
    if (*w->count >= w->capacity) return nullptr;
    return &w->records[(*w->count)++];
}

// The interval of values that holds x: the last t < count - 1 with
// values[t] < x, 0 when none.
int interval_of(const double *values, int count, double x)
{
    // For {0, 1, 2, 3}, x = 2.5 gives 2, and so does x = 3 or beyond. The result is at most count
    // - 2, so values[t + 1] exists for the callers, which divide by that interval.
    int t = 0;
    for (int k = 0; k < count - 1; ++k)
        if (values[k] < x) t = k;
    return t;
}

// The first line of values within tol of x, scanning while the value
// minus the window lies below x; -1 when none.
int line_near(const double *values, int count, double x, double tol, double window)
{
    // Relies on ascending values to stop early. The window must be no smaller than the tolerance,
    // or a line just above x would not be reached.
    for (int k = 0; k < count && values[k] - window < x; ++k)
        if (std::fabs(x - values[k]) < tol) return k;
    return -1;
}

// The diagonal of the column that holds u and whose v at u lies within tol
// of v: its cell (column, row) and fraction, or false.
bool diagonal_near(const Ogl_surface_block *b, double u, double v, double tol, int *column, int *row, double *f,
                   double *dv)
{
    const double *U = b->u_values, *V = b->v_values;
    for (int H = 0; H + 1 < b->nu; ++H) {
        const double g = (u - U[H]) / (U[H + 1] - U[H]);
        // Columns ascend, so a u at or before this column's left line lies strictly inside no
        // later column either. A point exactly on a grid line therefore finds no diagonal.
        if (g <= 0.0) return false;
        if (g >= 1.0) continue;
        for (int m = 0; m + 1 < b->nv; ++m) {
            // Each diagonal climbs from the cell's low corner to its high corner: in a cell with v
            // from 2 to 4 it is at 2.5 a quarter of the way across.
            const double d = V[m] + g * (V[m + 1] - V[m]);
            if (std::fabs(d - v) < tol) {
                *column = H;
                *row = m;
                *f = g;
                *dv = d;
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// ---- grid nodes and cells ----------------------------------------------------------------------------

int eval_grid_nodes_and_cells(Gco_data *gco_data, const Ogl_surface_block *block, double *node_values,
                              Grid_cell *cells)
{
    // The cells are formed from the node points, so a failed evaluation must end the work here.
    if (eval_grid_nodes(gco_data, block, node_values) != 0) return -1;
    form_grid_cells(gco_data, block, node_values, cells);
    return 0;
}

// Writes five doubles per node, u, v and the point, with v running fastest. Stops at the first
// point that cannot be evaluated, leaving the nodes after it unwritten.
int eval_grid_nodes(Gco_data *gco_data, const Ogl_surface_block *block, double *node_values)
{
    const int nu = block->nu, nv = block->nv, S = block->surface;
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            // With nv = 4 node (2, 1) is number 9 and starts at entry 45. The widening to size_t
            // keeps a large grid from overflowing an int.
            double *N = node_values + 5 * (static_cast<size_t>(i) * nv + j);
            N[0] = block->u_values[i];
            N[1] = block->v_values[j];
            if (eval_surface_points(gco_data, S, 1, N, N + 2) != 0) {
                print_progress_error("  Failure to evaluate surface %s %d for facet points\n", source_id_label,
                                     S >= 0 && gco_data[S].header ? gco_data[S].he_id : S);
                return -1;
            }
        }
    return 0;
}

// Derives each cell's corner, sizes, edge vectors and two triangle normals from values
// eval_grid_nodes has written. There are (nu - 1) x (nv - 1) cells, so their stride in v is nv -
// 1, not nv.
void form_grid_cells(Gco_data *gco_data, const Ogl_surface_block *block, const double *node_values, Grid_cell *cells)
{
    const int nu = block->nu, nv = block->nv, S = block->surface;
    bool warned = false;
    for (int i = 0; i + 1 < nu; ++i)
        for (int j = 0; j + 1 < nv; ++j) {
            Grid_cell &c = cells[static_cast<size_t>(i) * (nv - 1) + j];
            const double *P00 = node_values + 5 * (static_cast<size_t>(i) * nv + j) + 2;
            // The offset of 2 skips u and v; one step in v is 5 doubles, one step in u a whole
            // column of 5 * nv.
            const double *P01 = P00 + 5, *P10 = P00 + 5 * nv, *P11 = P10 + 5;
            c.u0 = block->u_values[i];
            c.du = block->u_values[i + 1] - c.u0;
            c.v0 = block->v_values[j];
            c.dv = block->v_values[j + 1] - c.v0;
            for (int k = 0; k < 3; ++k) {
                c.p00[k] = P00[k];
                c.p10_p00[k] = P10[k] - P00[k];
                c.p11_p10[k] = P11[k] - P10[k];
                c.p11_p01[k] = P11[k] - P01[k];
                c.p01_p00[k] = P01[k] - P00[k];
            }
            double *normals[2] = {c.n1, c.n2};
            // The pairs are ordered so that both normals point to the same side: on a flat cell
            // with u along x and v along y, both cross products point along +z.
            const double *a[2] = {c.p10_p00, c.p11_p01}, *b[2] = {c.p11_p10, c.p01_p00};
            for (int t = 0; t < 2; ++t) {
                // A triangle that has shrunk to a line or point, as where an edge of the grid
                // collapses, has no normal of its own; the surface's normal at the cell's low
                // corner takes its place.
                if (vec3_unit_cross(a[t], b[t], normals[t], 1e-6) == 0) continue;
                const double uv[2] = {c.u0, c.v0};
                if (get_surface_normal(gco_data, S, uv, normals[t]) == 0) continue;
                // The last resort is an arbitrary unit vector, so that later code still finds a
                // normal of length 1.
                normals[t][0] = 1.0;
                normals[t][1] = normals[t][2] = 0.0;
                // One warning per call is enough; a collapsed side would otherwise repeat it for
                // cell after cell.
                if (!warned) {
                    warned = true;
                    print_progress_warn("  Warning - facet normal evaluation error on surface %d\n",
                                        S >= 0 && gco_data[S].header ? gco_data[S].he_id : S);
                    print_progress_warn("        at %f, %f, %f\n", P00[0], P00[1], P00[2]);
                }
            }
        }
}

// ---- snapping ----------------------------------------------------------------------------------------

void fit_grid_step_to_boundary(const double *P, const int *loop_starts, int n, double *su, double *sv)
{
    // Works on boxes of twice the step, since two points can be caught by the same line while up
    // to two steps apart.
    double bu = 2.0 * *su, bv = 2.0 * *sv;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const double du = std::fabs(P[2 * j] - P[2 * i]), dv = std::fabs(P[2 * j + 1] - P[2 * i + 1]);
            // Looks at pairs close in both directions and leaves out those that coincide to within
            // 1e-5, which no step could separate. The step shrinks where the pair is relatively
            // farther apart: steps of 0.1 and a pair 0.1 apart in u and 0.02 in v give a u step of
            // 0.045, too small for one u line to catch both.
            if (!(du < bu && dv < bv) || (du * du <= 1e-10 && dv * dv <= 1e-10)) continue;
            if (du / bu > dv / bv) bu = 0.9 * du;
            else bv = 0.9 * dv;
            *su = bu / 2.0;
            *sv = bv / 2.0;
        }
    // Second pass for narrow tips: where the boundary turns back in u at a point and its
    // neighbours lie close in v, the v step shrinks so that the two sides are not drawn together,
    // and likewise with u and v exchanged.
    for (int k = 0; k < n; ++k) {
        const int p = prev_point(loop_starts, n, k), q = next_point(loop_starts, n, k);
        const double u = P[2 * k], v = P[2 * k + 1], up = P[2 * p], vp = P[2 * p + 1], un = P[2 * q], vn = P[2 * q + 1];
        if ((u - up) * (un - u) < 0.0 && std::fabs(vp - v) < bv && std::fabs(vn - v) < bv && std::fabs(vp - vn) < bv) {
            // Normally the neighbours' own distance counts: 0.03 makes the box 0.027 and the step
            // 0.0135. If they coincide in v, their distance to the tip is used instead.
            bv = std::fabs(vp - vn) <= 1e-6 ? 0.9 * std::max(std::fabs(vp - v), std::fabs(vn - v)) : 0.9 * std::fabs(vp - vn);
            *sv = bv / 2.0;
        }
        if ((v - vp) * (vn - v) < 0.0 && std::fabs(up - u) < bu && std::fabs(un - u) < bu && std::fabs(up - un) < bu) {
            bu = std::fabs(up - un) <= 1e-6 ? 0.9 * std::max(std::fabs(up - u), std::fabs(un - u)) : 0.9 * std::fabs(up - un);
            *su = bu / 2.0;
        }
    }
}

// Moves boundary points that lie near a grid line, node or diagonal onto it, in place, and then
// records each point that lies on one. Hands back the steps actually used through su and sv; when
// the records run out it returns -1 and leaves those two unchanged.
int snap_boundary_points_to_grid(const Ogl_surface_block *block, double *P, int n, const int *loop_starts,
                                 double *su, double *sv, int quad, Grid_intersection *records, int capacity,
                                 int *count, Grid_crossing_rules rules)
{
    const double *U = block->u_values, *V = block->v_values;
    const int nu = block->nu, nv = block->nv;
    const bool catia = rules == Grid_crossing_rules::catia;
    double su1 = *su, sv1 = *sv;
    fit_grid_step_to_boundary(P, loop_starts, n, &su1, &sv1);
    // How much the fit shrank each step; a step of 0 counts as not shrunk, which avoids the
    // division.
    const double ru = *su > 0.0 ? su1 / *su : 1.0, rv = *sv > 0.0 ? sv1 / *sv : 1.0;
    // Outside the catia rules the stronger shrinkage applies to both directions: steps of 0.1 and
    // 0.2 fitted to 0.05 and 0.18 become 0.05 and 0.1. Under the catia rules each direction keeps
    // its own.
    if (!catia && ru < 1.0 && ru <= rv) sv1 = *sv * ru;
    else if (!catia && rv < 1.0 && rv <= ru) su1 = *su * rv;
    // The window only decides how far line_near scans. It is never below twice the fitted step, so
    // the tolerance alone decides what is found.
    const double wu = catia || su1 > 0.01 * *su ? 2.0 * su1 : 0.02 * *su,
                 wv = catia || sv1 > 0.01 * *sv ? 2.0 * sv1 : 0.02 * *sv;
    // A point is found on the line it snapped to by the snap's own
    // tolerance, or by a hundredth of it in the viewer.
    const double fu = catia ? su1 : 0.01 * su1, fv = catia ? sv1 : 0.01 * sv1;

    // The points are moved in a pass of their own, because the records made in the next one hold
    // vectors to the neighbours and need those in their snapped places.
    for (int k = 0; k < n; ++k) {
        double &u = P[2 * k], &v = P[2 * k + 1];
        // Both lines are looked up before the point moves, so a point near a node moves in u and v
        // together and lands exactly on it.
        const int d = line_near(U, nu, u, su1, wu), e = line_near(V, nv, v, sv1, wv);
        if (d >= 0) u = U[d];
        if (e >= 0) v = V[e];
        int H = 0, m = 0;
        double f = 0.0, dv = 0.0;
        // Diagonals come last, for points no grid line caught. Only v is changed, so the point
        // stays in its column. A nonzero quad turns the diagonals off.
        if (d < 0 && e < 0 && !quad && diagonal_near(block, u, v, sv1, &H, &m, &f, &dv)) v = dv;
    }
    for (int k = 0; k < n; ++k) {
        const double u = P[2 * k], v = P[2 * k + 1];
        const int d = line_near(U, nu, u, fu, wu), e = line_near(V, nv, v, fv, wv);
        int line = 0;
        double lp = 0.0;
        if (d >= 0 && e >= 0) {
            // The line codes count in threes. With nv = 4, column 2 and row 1 make number 9: the
            // node is -27, the u line piece above it 27, the v line piece 28 and the diagonal 29.
            // Node 0 and u line piece 0 share code 0 and are told apart by line_param.
            line = -(e + nv * d) * 3;
        } else if (d >= 0) {
            const int t = interval_of(V, nv, v);
            line = (nv * d + t) * 3;
            lp = (v - V[t]) / (V[t + 1] - V[t]);
        } else if (e >= 0) {
            const int o = interval_of(U, nu, u);
            line = (nv * o + e) * 3 + 1;
            lp = (u - U[o]) / (U[o + 1] - U[o]);
        } else {
            int H = 0, m = 0;
            double f = 0.0, dv = 0.0;
            // A point on none of the lines gets no record; it still serves as the end of its
            // segments.
            if (quad || !diagonal_near(block, u, v, sv1, &H, &m, &f, &dv)) continue;
            line = (nv * H + m) * 3 + 2;
            lp = f;
            P[2 * k + 1] = dv;
        }
        // Checked before the write, so a full array is never overrun.
        if (*count >= capacity) return -1;
        Grid_intersection &r = records[(*count)++];
        const int p = prev_point(loop_starts, n, k), q = next_point(loop_starts, n, k);
        const double seg[4] = {P[2 * p], P[2 * p + 1], P[2 * q], P[2 * q + 1]};
        // Parameter 0 says that the crossing sits on the point itself, which
        // boundary_crossing_direction relies on to look at both neighbouring segments.
        fill_record(&r, line, k, 0.0, lp, P[2 * k], P[2 * k + 1], seg);
    }
    *su = su1;
    *sv = sv1;
    return 0;
}

// ---- crossings of one segment -------------------------------------------------------------------------

void find_grid_intervals(const Ogl_surface_block *block, const double *seg, int *ulo, int *uhi, int *vlo, int *vhi)
{
    // Bisection on the ascending values: the last index >= 1 below the
    // segment's smaller end and the first index >= 1 above its larger end.
    auto bracket = [](const double *values, int count, double a, double b, int *lo, int *hi) {
        // The segment may run either way, so its ends are put in order first.
        const double mn = std::min(a, b), mx = std::max(a, b);
        // Lines the segment's ends lie on fall inside the range, as the bounds are strictly
        // outside. For {0, 1, 2, 3, 4} and ends 2.5 and 1.2 the result is 1 to 3.
        const int below = static_cast<int>(std::lower_bound(values, values + count, mn) - values) - 1;
        *lo = below >= 1 ? below : 0;
        const int above = static_cast<int>(std::upper_bound(values + 1, values + count, mx) - values);
        *hi = above < count ? above : count - 1;
    };
    bracket(block->u_values, block->nu, seg[0], seg[2], ulo, uhi);
    bracket(block->v_values, block->nv, seg[1], seg[3], vlo, vhi);
}

// Notes which lines of the bracketed range the segment's ends already touch, so that no crossing
// is computed there. A mark of -1 means untouched, 0 touched away from a node, and otherwise it is
// the row, or for vmarks the column, of the node. Node index 0 looks like the plain touch, which
// readers of the marks must allow for.
void mark_segment_end_lines(Grid_segment_work *w)
{
    const double *U = w->block->u_values, *V = w->block->v_values;
    // Only the bracketed range is reset; marks outside it are left from earlier segments and must
    // not be read.
    for (int L = w->ulo; L <= w->uhi; ++L) w->umarks[L] = -1;
    for (int l = w->vlo; l <= w->vhi; ++l) w->vmarks[l] = -1;
    for (int end = 0; end < 2; ++end) {
        const double u = w->seg[2 * end], v = w->seg[2 * end + 1];
        for (int L = w->ulo; L <= w->uhi; ++L) {
            if (!(std::fabs(U[L] - u) < w->su)) continue;
            int node = -1;
            for (int l = w->vlo; l <= w->vhi && node < 0; ++l)
                if (std::fabs(V[l] - v) < w->sv) node = l;
            if (node >= 0) {
                w->umarks[L] = node;
                w->vmarks[node] = L;
            } else if (w->umarks[L] == -1) {
                // Set only on an untouched line, so that the second end cannot erase a node noted
                // for the first.
                w->umarks[L] = 0;
            }
        }
    }
    // Covers v lines that an end touches without being at a node; the loop above writes v marks
    // for nodes only.
    for (int l = w->vlo; l <= w->vhi; ++l)
        if (w->vmarks[l] == -1 && (std::fabs(V[l] - w->seg[1]) < w->sv || std::fabs(V[l] - w->seg[3]) < w->sv))
            w->vmarks[l] = 0;
}

// Records where the segment crosses u line a, p being the fraction along the segment. Returns -1
// only when the records are full; a v outside the bracketed rows gives 0 and no record.
int add_u_line_intersection(Grid_segment_work *w, int a, double p)
{
    const Ogl_surface_block *b = w->block;
    const double *U = b->u_values, *V = b->v_values, *s = w->seg;
    const int nv = b->nv;
    const double Vc = s[1] + p * (s[3] - s[1]);
    // A crossing close to a v line is taken as the node itself and gets the node's exact position,
    // whatever small offset was computed.
    for (int j = w->vlo; j <= w->vhi; ++j)
        if (std::fabs(Vc - V[j]) < w->sv) {
            Grid_intersection *r = new_record(w);
            if (!r) return -1;
            fill_record(r, -(j + a * nv) * 3, w->point, p, 0.0, U[a], V[j], s);
            r->sign = crossing_sign(s[2] - s[0]);
            // Marking both lines keeps the v line pass from recording the same node again, and
            // tells the diagonal pass that the segment goes through it.
            w->umarks[a] = j;
            w->vmarks[j] = a;
            return 0;
        }
    for (int i = w->vlo; i < w->vhi; ++i)
        if (Vc < V[i + 1]) {
            Grid_intersection *r = new_record(w);
            if (!r) return -1;
            fill_record(r, (a * nv + i) * 3, w->point, p, (Vc - V[i]) / (V[i + 1] - V[i]), U[a], Vc, s);
            r->sign = crossing_sign(s[2] - s[0]);
            w->umarks[a] = 0;
            return 0;
        }
    return 0;
}

// The counterpart for v line bl. It runs after the u lines, so nodes found there are already
// marked and their v lines are not tested again.
int add_v_line_intersection(Grid_segment_work *w, int bl, double p)
{
    const Ogl_surface_block *b = w->block;
    const double *U = b->u_values, *V = b->v_values, *s = w->seg;
    const int nv = b->nv;
    const double Uc = s[0] + p * (s[2] - s[0]);
    for (int i = w->ulo; i <= w->uhi; ++i) {
        // The node is tried before the piece to its right, so a crossing at or just past U[i]
        // becomes the node instead of a piece crossing with a fraction near 0.
        if (std::fabs(Uc - U[i]) < w->su) {
            // A segment along the node's u line gets the node's second code.
            const bool along = std::fabs(s[0] - U[i]) < w->su && std::fabs(s[2] - U[i]) < w->su;
            Grid_intersection *r = new_record(w);
            if (!r) return -1;
            fill_record(r, along ? -(i * nv + bl) * 3 - 1 : -(bl + i * nv) * 3, w->point, p, 0.0, U[i], V[bl], s);
            // The cross product with a line running up in u is minus the segment's rise in v,
            // hence the order of the operands, opposite to that for u lines.
            r->sign = crossing_sign(s[1] - s[3]);
            w->umarks[i] = bl;
            w->vmarks[bl] = i;
            return 0;
        }
        if (i < w->uhi && Uc < U[i + 1]) {
            Grid_intersection *r = new_record(w);
            if (!r) return -1;
            fill_record(r, (i * nv + bl) * 3 + 1, w->point, p, (Uc - U[i]) / (U[i + 1] - U[i]), Uc, V[bl], s);
            r->sign = crossing_sign(s[1] - s[3]);
            w->vmarks[bl] = 0;
            return 0;
        }
    }
    return 0;
}

// Solves a + s (b - a) = c + t (d - c) by cross products. For a (0,0), b (2,0), c (1,-1), d (1,1)
// the cross product is 4 and both numerators are 2, so s = t = 0.5. The cross product is returned
// even when no solution is, and its sign gives the side.
void intersect_segment_with_line(const double *a, const double *b, const double *c, const double *d, double *s,
                                 double *t, double *cross)
{
    const double d1[2] = {b[0] - a[0], b[1] - a[1]}, d2[2] = {d[0] - c[0], d[1] - c[1]};
    const double w[2] = {c[0] - a[0], c[1] - a[1]};
    const double cr = d1[0] * d2[1] - d1[1] * d2[0];
    const double ns = w[0] * d2[1] - w[1] * d2[0], nt = w[0] * d1[1] - w[1] * d1[0];
    *cross = cr;
    // Holds when both |s| and |t| would be 10 or more, or the lines are parallel. Such a meeting
    // is far outside both pieces, and -10 makes the callers' 0 to 1 test reject it without a
    // division by 0.
    if (cr * cr <= 0.01 * std::min(ns * ns, nt * nt) || cr == 0.0) {
        *s = *t = -10.0;
        return;
    }
    *s = ns / cr;
    *t = nt / cr;
}

// Records the crossing of the segment with the diagonal of cell (a, bl), if there is one. Returns
// -1 only when the records are full.
int add_diagonal_intersection(Grid_segment_work *w, int a, int bl)
{
    const Ogl_surface_block *b = w->block;
    const double *U = b->u_values, *V = b->v_values, *sg = w->seg;
    const double A[2] = {sg[0], sg[1]}, B[2] = {sg[2], sg[3]};
    const double C[2] = {U[a], V[bl]}, D[2] = {U[a + 1], V[bl + 1]};
    double s = 0, t = 0, cr = 0;
    intersect_segment_with_line(A, B, C, D, &s, &t, &cr);
    // The ends are excluded: the ends of the diagonal are nodes, and the ends of the segment are
    // boundary points, both handled elsewhere.
    if (!(s > 0.0 && s < 1.0 && t > 0.0 && t < 1.0)) return 0;
    const double len = std::hypot(D[0] - C[0], D[1] - C[1]);
    const double cu = (D[0] - C[0]) / len, cv = (D[1] - C[1]) / len;
    // Turns the step in v into the matching offset square to the diagonal, split into u and v. At
    // 45 degrees both parts are half of sv; for flat diagonals nearly all of it goes to v.
    const double ut = cu * cv * w->sv, vt = cu * cu * w->sv;
    const double Uc = A[0] + s * (B[0] - A[0]), Vc = A[1] + s * (B[1] - A[1]);
    auto near_end = [&](double fu, double fv) {
        return (std::fabs(Uc - A[0]) <= fu && std::fabs(Vc - A[1]) <= fv) ||
               (std::fabs(Uc - B[0]) <= fu && std::fabs(Vc - B[1]) <= fv);
    };
    // So close to an end of the segment the crossing may just repeat that end. The catia rules
    // drop it; the others drop it within a tenth of the distance and otherwise keep it only if an
    // end of the segment lies on one of the cell's own grid lines.
    if (near_end(ut, vt)) {
        if (w->rules == Grid_crossing_rules::catia || near_end(0.1 * ut, 0.1 * vt)) return 0;
        const double e = 0.001 * vt;
        const bool shares_v = std::fabs(A[1] - C[1]) <= e || std::fabs(A[1] - D[1]) <= e ||
                              std::fabs(B[1] - C[1]) <= e || std::fabs(B[1] - D[1]) <= e;
        const bool shares_u = std::fabs(A[0] - C[0]) <= e || std::fabs(A[0] - D[0]) <= e ||
                              std::fabs(B[0] - C[0]) <= e || std::fabs(B[0] - D[0]) <= e;
        if (!shares_v && !shares_u) return 0;
    }
    Grid_intersection *r = new_record(w);
    if (!r) return -1;
    fill_record(r, (bl + a * b->nv) * 3 + 2, w->point, s, t, Uc, Vc, sg);
    r->sign = crossing_sign(cr);
    return 0;
}

// Orders one segment's crossings from its start to its end and links each with its neighbours. The
// range must hold the records of a single segment, since parameters of different segments do not
// compare.
void sort_segment_intersections(Grid_intersection *records, int first, int end)
{
    for (int i = first; i < end; ++i) {
        int best = i;
        for (int j = i + 1; j < end; ++j)
            if (records[j].seg_param < records[best].seg_param) best = j;
        if (best != i) {
            // Moving the smallest down keeps equal parameters in their order.
            const Grid_intersection keep = records[best];
            // Shifts the records between by one place; the ranges overlap, which memmove allows
            // and memcpy would not.
            std::memmove(records + i + 1, records + i, sizeof(Grid_intersection) * (best - i));
            records[i] = keep;
        }
    }
    // The first record keeps its vector from the segment's start and the last its vector to the
    // end, as fill_record set them.
    for (int i = first; i < end; ++i) {
        if (i > first) {
            records[i].from_prev[0] = records[i].u - records[i - 1].u;
            records[i].from_prev[1] = records[i].v - records[i - 1].v;
        }
        if (i + 1 < end) {
            records[i].to_next[0] = records[i + 1].u - records[i].u;
            records[i].to_next[1] = records[i + 1].v - records[i].v;
        }
    }
}

// The snapping step under the CATIA V4 write leg's rules (its own name
// there).
static int snap_boundary_to_grid(const Ogl_surface_block *block, double *P, int n, const int *loop_starts, double *su,
                                 double *sv, int quad, Grid_intersection *records, int capacity, int *count)
{
    return snap_boundary_points_to_grid(block, P, n, loop_starts, su, sv, quad, records, capacity, count,
                                        Grid_crossing_rules::catia);
}

// Snaps the boundary, then finds each segment's crossings with u lines, v lines and diagonals, in
// that order, since each pass reads the marks of those before it. The snapped points take the
// first nsnapped records; the crossings follow segment by segment. P is changed in place. Returns
// -1 when the records are full.
int intersect_boundary_with_grid(const Ogl_surface_block *block, double *P, int n, const int *loop_starts,
                                 double su, double sv, int quad, Grid_intersection *records, int capacity,
                                 int *nsnapped, int *nrecords, Grid_crossing_rules rules)
{
    *nsnapped = *nrecords = 0;
    const int nu = block->nu, nv = block->nv;
    // Without a single cell or boundary point there is nothing to cross, which is a success with
    // both counts 0.
    if (nu < 2 || nv < 2 || !block->u_values || !block->v_values || n < 1) return 0;
    int count = 0;
    const int snapped = rules == Grid_crossing_rules::catia
                            ? snap_boundary_to_grid(block, P, n, loop_starts, &su, &sv, quad, records, capacity, &count)
                            : snap_boundary_points_to_grid(block, P, n, loop_starts, &su, &sv, quad, records, capacity,
                                                           &count, rules);
    if (snapped != 0) {
        print_progress_error("Error in boundary intersection - too many grid crossings\n");
        return -1;
    }
    *nsnapped = count;
    // These are the fitted steps the snap handed back. A point no u line caught is at least a full
    // step away from each of them, so at 0.95 of it rounding cannot make it count as touching.
    su *= 0.95;
    sv *= 0.95;
    // Work arrays sized once per block.
    std::vector<int> marks(static_cast<size_t>(nu + nv)), snapped_of(static_cast<size_t>(n), -1);
    // Leads from a boundary point to its snap record, of which there is at most one; -1 if the
    // point lies on no line.
    for (int r = 0; r < count; ++r) snapped_of[records[r].point] = r;
    Grid_segment_work w{};
    w.block = block;
    w.su = su;
    w.sv = sv;
    w.umarks = marks.data();
    w.vmarks = marks.data() + nu;
    w.records = records;
    w.capacity = capacity;
    w.count = &count;
    w.rules = rules;
    const double *U = block->u_values, *V = block->v_values;
    for (int k = 0; k < n; ++k) {
        const int q = next_point(loop_starts, n, k);
        // A loop of a single point has no segment.
        if (q == k) continue;
        w.point = k;
        w.seg[0] = P[2 * k];
        w.seg[1] = P[2 * k + 1];
        w.seg[2] = P[2 * q];
        w.seg[3] = P[2 * q + 1];
        const double ua = w.seg[0], va = w.seg[1], ub = w.seg[2], vb = w.seg[3];
        find_grid_intervals(block, w.seg, &w.ulo, &w.uhi, &w.vlo, &w.vhi);
        mark_segment_end_lines(&w);
        const int first = count;
        bool full = false;
        for (int L = w.ulo; L <= w.uhi && !full; ++L) {
            // Skips lines an end already touches, and segments spanning no more than a step in u,
            // which run practically along the line; for those the division below would also be
            // unstable.
            if (w.umarks[L] != -1 || !(std::fabs(ub - ua) > su)) continue;
            const double p = (U[L] - ua) / (ub - ua);
            if (p > 0.0 && p < 1.0) full = add_u_line_intersection(&w, L, p) != 0;
        }
        for (int l = w.vlo; l <= w.vhi && !full; ++l) {
            if (w.vmarks[l] != -1 || !(std::fabs(vb - va) > sv)) continue;
            const double p = (V[l] - va) / (vb - va);
            if (p > 0.0 && p < 1.0) full = add_v_line_intersection(&w, l, p) != 0;
        }
        const int start_rec = snapped_of[k], end_rec = snapped_of[q];
        for (int L = w.ulo; L < w.uhi && !quad && !full; ++L)
            for (int m = w.vlo; m < w.vhi && !full; ++m) {
                const int *um = w.umarks, *vm = w.vmarks;
                // A straight segment meets the diagonal once at most, so one that passes through
                // either of its end nodes has no other crossing with it. This and the next line
                // test the two nodes.
                if (um[L] == m && vm[m] == L) continue;
                if (um[L + 1] == m + 1 && vm[m + 1] == L + 1) continue;
                // The segment meets both lower nodes of the cell, so it runs along the cell's side
                // and not across it. Row 0 is left out, because a mark of 0 may just as well mean
                // a touch away from any node.
                if (um[L] == m && um[L + 1] == m && m != 0) continue;
                if (um[L] == m + 1 && um[L + 1] == m + 1) continue;
                // The same for the cell's sides in v, with column 0 left out for the same reason;
                // the upper row and right column cannot be 0 and need no exception.
                if (vm[m] == L && vm[m + 1] == L && L != 0) continue;
                if (vm[m] == L + 1 && vm[m + 1] == L + 1) continue;
                // An end snapped onto this diagonal already has its record there; computing the
                // crossing would add a second one next to it.
                const int diag = (m + L * nv) * 3 + 2;
                if ((start_rec >= 0 && records[start_rec].line == diag) ||
                    (end_rec >= 0 && records[end_rec].line == diag))
                    continue;
                full = add_diagonal_intersection(&w, L, m) != 0;
            }
        if (full) {
            // nsnapped keeps the number of snap records in this case, while nrecords stays 0.
            print_progress_error("Error in boundary intersection - too many grid crossings\n");
            return -1;
        }
        sort_segment_intersections(records, first, count);
        // The snap records were linked to the neighbouring boundary points. With crossings in
        // between, the nearest one takes that place at each end.
        if (count > first) {
            if (start_rec >= 0) {
                records[start_rec].to_next[0] = records[first].u - records[start_rec].u;
                records[start_rec].to_next[1] = records[first].v - records[start_rec].v;
            }
            if (end_rec >= 0) {
                records[end_rec].from_prev[0] = records[end_rec].u - records[count - 1].u;
                records[end_rec].from_prev[1] = records[end_rec].v - records[count - 1].v;
            }
        }
        for (int r = first; r < count; ++r) records[r].catid = -1;
    }
    *nrecords = count;
    return 0;
}

// ---- node states -------------------------------------------------------------------------------------

void boundary_crossing_direction(const double *P, const int *loop_starts, int n, int k, double s, int *above,
                                 int *below)
{
    // Tells on which side a node lies from a crossing at fraction s of the segment starting at k:
    // above is for a node with the crossing above it, below for one with the crossing beneath. 1
    // is inside, -1 outside, 0 undecided. The inside is to the left of the boundary's direction:
    // over the bottom edge of a counterclockwise square, running right, a node gets 1.
    const int q = next_point(loop_starts, n, k), p = prev_point(loop_starts, n, k);
    const double du = P[2 * q] - P[2 * k], dp = P[2 * k] - P[2 * p];
    const double dvn = P[2 * q + 1] - P[2 * k + 1], dvp = P[2 * k + 1] - P[2 * p + 1];
    int a = 0, b = 0;
    // Away from the segment's start its own direction decides; a segment without extent in u
    // leaves both at 0.
    if (s > 1e-4) {
        if (du > 0.0) a = -1, b = 1;
        else if (du < 0.0) a = 1, b = -1;
    } else if (du * dp > 0.0) {
        // At the point itself, with both segments running the same way in u, the boundary crosses
        // the line just as inside a segment.
        a = dp > 0.0 ? -1 : 1;
        b = -a;
    } else if (du * dp < 0.0) {
        // The boundary turns back in u and only touches the line, so both sides are alike. A right
        // turn means inside and a left turn outside: the rightmost tip of a counterclockwise loop
        // is a left turn.
        a = b = dvn * dp - du * dvp < 0.0 ? 1 : -1;
    } else if (du == 0.0 && dp > 0.0) {
        // The next segment runs along the u line itself. On the side it leaves to, the boundary
        // covers the line and nothing can be said; the other side follows from the arriving
        // segment.
        a = dvn > 0.0 ? -1 : 0;
        b = dvn > 0.0 ? 0 : 1;
    } else if (du == 0.0 && dp < 0.0) {
        a = dvn > 0.0 ? 1 : 0;
        b = dvn > 0.0 ? 0 : -1;
    } else if (dp == 0.0 && du > 0.0) {
        // The same with the arriving segment on the line: the side it came from is undecided, the
        // other follows from the leaving segment.
        a = dvp > 0.0 ? 0 : -1;
        b = dvp > 0.0 ? 1 : 0;
    } else if (dp == 0.0 && du < 0.0) {
        a = dvp > 0.0 ? 0 : 1;
        b = dvp > 0.0 ? -1 : 0;
    }
    *above = a;
    *below = b;
}

// Finds one node's state from the crossings on its u line, given as indexes in column. A crossing
// on the node itself is returned through record with direction 0; otherwise direction is 1 for
// inside and -1 for outside. Returns -1 if the crossings contradict each other.
int classify_grid_node(const Grid_intersection *records, const int *column, int ncolumn, int node_code, int nvvals,
                       const double *P, const int *loop_starts, int n, int *direction, int *record)
{
    // Undoes the node code: with 4 rows, 27 gives column 27 / 12 = 2 and row 9 - 8 = 1.
    const int i = node_code / (3 * nvvals), j = node_code / 3 - i * nvvals;
    *record = -1;
    for (int c = 0; c < ncolumn; ++c) {
        const Grid_intersection &r = records[column[c]];
        // Both codes of a node count. For node 0 the code equals that of the first u line piece,
        // and a line_param near 0 separates the two.
        if ((r.line == -node_code || r.line == -node_code - 1) && (node_code != 0 || r.line_param < 1e-5)) {
            *direction = 0;
            *record = column[c];
            return 0;
        }
    }
    // The nearest crossings below and above the node on its u line;
    // skip_tangential looks past those that only touch the line.
    auto nearest = [&](bool skip_tangential, int *below, int *above, int *dmin, int *dmax) {
        *below = *above = -1;
        for (int c = 0; c < ncolumn; ++c) {
            const Grid_intersection &r = records[column[c]];
            // The row where the crossed piece begins. A piece beginning at the node's own row runs
            // upward from it, so it belongs to the crossings above.
            const int row = std::abs(r.line) / 3 - i * nvvals;
            int up = 0, down = 0;
            if (skip_tangential) boundary_crossing_direction(P, loop_starts, n, r.point, r.seg_param, &up, &down);
            if (row < j) {
                if (skip_tangential && down == 0) continue;
                if (*below < 0 || r.v > records[*below].v) *below = column[c];
            } else {
                if (skip_tangential && up == 0) continue;
                if (*above < 0 || r.v < records[*above].v) *above = column[c];
            }
        }
        // Each call gives both sides; the one facing away from the node is not needed.
        int dummy = 0;
        if (*below >= 0)
            boundary_crossing_direction(P, loop_starts, n, records[*below].point, records[*below].seg_param, &dummy, dmin);
        if (*above >= 0)
            boundary_crossing_direction(P, loop_starts, n, records[*above].point, records[*above].seg_param, dmax, &dummy);
    };
    int below = -1, above = -1, dmin = 0, dmax = 0;
    nearest(false, &below, &above, &dmin, &dmax);
    if (below >= 0 && above >= 0) {
        // Both neighbours leave the node undecided, so the search is repeated with crossings that
        // decide nothing for its side passed over.
        if (dmin == 0 && dmax == 0) {
            nearest(true, &below, &above, &dmin, &dmax);
            *direction = below >= 0 && above >= 0 && dmin == dmax ? dmin : -1;
            return 0;
        }
        // Seen from below and from above the node must have the same state; an undecided side
        // against a decided one is refused as well.
        if (dmin != dmax) {
            print_progress_error("Inconsistency in tracing facets 101\n");
            print_progress_error("corner %d uline %d vseg %d dmin %d dmax %d\n", node_code, i, j, dmin, dmax);
            return -1;
        }
        *direction = dmin;
        return 0;
    }
    // With crossings on one side only, the node is beyond the boundary's reach on that line and
    // must be outside, so a crossing that calls it inside is an error.
    if (above >= 0) {
        if (dmax > 0) {
            print_progress_error("Inconsistency in tracing facets 1022\n");
            print_progress_error("corner %d uline %d vseg %d dirmax %d\n", node_code, i, j, dmax);
            return -1;
        }
        *direction = -1;
        return 0;
    }
    if (below >= 0) {
        if (dmin > 0) {
            print_progress_error("Inconsistency in tracing facets 103\n");
            print_progress_error("corner %d uline %d vseg %d dirmin %d\n", node_code, i, j, dmin);
            return -1;
        }
        *direction = -1;
        return 0;
    }
    *direction = -1;
    return 0;
}

// Sets each node's state: the index of the record lying on it, -1 for inside or -2 for outside.
// The records must come from intersect_boundary_with_grid for the same grid and the same snapped
// P. A contradiction at one node ends the work with -1 and leaves the later states unset.
int classify_grid_nodes(const Ogl_surface_block *block, const double *P, const int *loop_starts, int n,
                        const Grid_intersection *records, int nrecords, Grid_node_state *states)
{
    const int nu = block->nu, nv = block->nv;
    const size_t nodes = static_cast<size_t>(nu) * nv;
    // Index of the records by the u line they lie on, and of the node records.
    std::vector<int> start(static_cast<size_t>(nu) + 1, 0), column(static_cast<size_t>(std::max(nrecords, 1)));
    std::vector<int> on_node(nodes, -1);
    auto column_of = [&](const Grid_intersection &r) {
        const int a = std::abs(r.line);
        // Codes leaving a remainder are v line and diagonal pieces and second node codes. The
        // first two are not on a u line; the last are picked up through on_node.
        if (a % 3 != 0) return -1;
        const int i = a / (3 * nv);
        return i >= 0 && i < nu ? i : -1;
    };
    for (int r = 0; r < nrecords; ++r) {
        const int c = column_of(records[r]);
        // Counts go one place ahead, so that the running sum turns them into start positions: 2, 0
        // and 3 records in three columns give {0, 2, 2, 5}.
        if (c >= 0) ++start[c + 1];
        if (records[r].line < 0 || (records[r].line == 0 && records[r].line_param < 1e-5)) {
            // Brings both node codes to the same value: -27 and -28 each give 27, as the remainder
            // of a negative number is 0 or negative in C++.
            const int code = records[r].line % 3 == 0 ? -records[r].line : -records[r].line - 1;
            const size_t node = static_cast<size_t>(code / 3);
            // The first record on a node wins, which favours snapped boundary points, as they come
            // before the crossings.
            if (code % 3 == 0 && node < nodes && on_node[node] < 0) on_node[node] = r;
        }
    }
    for (int i = 0; i < nu; ++i) start[i + 1] += start[i];
    // A second copy to advance while filling, since start is still needed to find each column
    // afterwards.
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (int r = 0; r < nrecords; ++r) {
        const int c = column_of(records[r]);
        if (c >= 0) column[fill[c]++] = r;
    }
    for (size_t node = 0; node < nodes; ++node) {
        const int i = static_cast<int>(node) / nv;
        Grid_node_state &s = states[node];
        s.catid = -1;
        // Nodes with a record need no search, which also settles those known by their second code
        // alone.
        if (on_node[node] >= 0) {
            s.state = on_node[node];
            continue;
        }
        int direction = -1, record = -1;
        // Only this column's slice of the index is passed, so a node costs as much as its own u
        // line has crossings.
        if (classify_grid_node(records, column.data() + start[i], start[i + 1] - start[i], static_cast<int>(node) * 3,
                               nv, P, loop_starts, n, &direction, &record) != 0)
            return -1;
        s.state = record >= 0 ? record : (direction > 0 ? -1 : -2);
    }
    return 0;
}
