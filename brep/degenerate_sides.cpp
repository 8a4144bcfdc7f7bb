// Degenerate slots and pole vertex loops of faces on surfaces with a
// collapsed boundary: where a loop runs into the pole and out again its uv
// curves end at two places along the boundary line, and a slot without an
// edge must run along the line between them; a face covering a pole of a
// surface closed in the other direction needs a vertex loop along the pole
// line. One walker serves both directions: position x is the coordinate
// across the boundary lines (u for lines u = const), y the one along them.
#include "brep/output_prep.h"
#include "brep/face_split.h"
#include "brep/seam_split.h"
#include "brep/seam_split_internal.h"

#include "brep/face_edge.h"
#include "brep/face_edge_internal.h"
#include "gco/freeform.h"
#include "gco/gco.h"
#include "gco/topology.h"
#include "geometry/curve_ops.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "runtime/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace face_edge;
using seam::control_coord;

namespace {

// The code works as two bits: 1 marks the low line as collapsed, 2 the high line, and 3 passes
// both tests.
bool low_degenerate(int code) { return code == 1 || code == 3; }
bool high_degenerate(int code) { return code == 2 || code == 3; }

// Moves one coordinate of a control point to an absolute value. Points lie four doubles apart,
// relative to the curve's origin, so the origin is taken off first. A negative index counts from
// the end: with 5 points, -1 writes at points[16 + k].
void set_ctrl(Gco_pcurve *c, int i, int k, double value)
{
    if (!c || c->npoints < 1 || !c->points) return;
    if (i < 0) i += c->npoints;
    c->points[4 * i + k] = value - c->origin[k];
    // The segment data goes with the old control points, so it is dropped whenever one moves.
    free_pcurve_segment_data(&c->segment_data);
}

// Sense of the curve in x at its end (arrives) and at its start (leaves).
bool arrives_increasing(const Gco_pcurve *c, int x) { return control_coord(c, -1, x) > control_coord(c, -2, x); }
bool arrives_non_increasing(const Gco_pcurve *c, int x) { return control_coord(c, -1, x) <= control_coord(c, -2, x); }
bool leaves_increasing(const Gco_pcurve *c, int x) { return c->npoints > 1 && control_coord(c, 1, x) > control_coord(c, 0, x); }

// Grows the slot arrays by one and puts a slot at pos, counted by loop (-1:
// the loop holding pos; pos may be one past the last slot of the last loop).
int insert_slot_at(Gco_face *f, int pos, int edgeptr, int direction, Gco_pcurve *curve, int loop = -1)
{
    // The slots of all loops lie in one flat run, and nedges tells how many belong to each loop.
    // On success the face holds the curve; on -1 it does not, and the curve stays with the caller.
    const int n = total_slots(f);
    if (loop < 0) loop = pos < n ? slot_loop(f, pos, nullptr) : f->ndom - 1;
    if (loop < 0) return -1;
    // A grown array is stored in the face before the next one is tried. If a later realloc fails,
    // the face still points at valid memory and its counts are unchanged, because nedges is raised
    // last.
    int *e = static_cast<int *>(std::realloc(f->edgeptr, sizeof(int) * (n + 1)));
    if (!e) return -1;
    f->edgeptr = e;
    int *d = static_cast<int *>(std::realloc(f->direction, sizeof(int) * (n + 1)));
    if (!d) return -1;
    f->direction = d;
    Gco_pcurve **c = static_cast<Gco_pcurve **>(std::realloc(f->edgecurve, sizeof(Gco_pcurve *) * (n + 1)));
    if (!c) return -1;
    f->edgecurve = c;
    // Runs from the back so that no slot is overwritten before it is copied. With 4 slots and pos
    // 2, slot 3 goes to 4 and slot 2 to 3, which frees place 2.
    for (int s = n; s > pos; --s) {
        f->edgeptr[s] = f->edgeptr[s - 1];
        f->direction[s] = f->direction[s - 1];
        f->edgecurve[s] = f->edgecurve[s - 1];
    }
    f->edgeptr[pos] = edgeptr;
    f->direction[pos] = direction;
    f->edgecurve[pos] = curve;
    ++f->nedges[loop];
    return 0;
}

// The junction walker of one direction. x indexes the coordinate across the
// boundary lines in a uv pair, y the one along them.
int add_degenerate_side_slots(Gco_face *f, const double *dom, int code, int closed_along, int x, int *inserted)
{
    *inserted = 0;
    if (!f || !f->nedges || !f->edgecurve) return -1;
    const int y = 1 - x;
    const double xmin = dom[x], xmax = dom[x + 2], ymin = dom[y], ymax = dom[y + 2];
    // The period along the line, or 0 where the surface is open that way; with 0 no large jump can
    // pass below as a full turn round the surface.
    const double P = closed_along ? ymax - ymin : 0.0;
    // l says when a point lies on a boundary line, g how far apart two ends may be along it and
    // still meet, and s how far off an end may be in the looser test below. A unit domain gives
    // 0.0001, 0.001 and 0.1.
    const double l = std::min(1e-4, 0.001 * (xmax - xmin));
    const double g = std::min(0.001, 0.001 * (ymax - ymin));
    const double s = 0.1 * (xmax - xmin);
    const bool lowd = low_degenerate(code), highd = high_degenerate(code);
    // Lines along a collapsed boundary run counter-clockwise about the domain.
    const double low_sense = x == 0 ? -1.0 : 1.0;

    bool again = true;
    // A pass places at most one slot per side in a loop. A second one on the same side sets again
    // and is found afresh in the next pass, since the insertion moves the slot positions.
    for (int pass = 0; pass < 10 && again; ++pass) {
        again = false;
        for (int loop = 0; loop < f->ndom; ++loop) {
            const int first = loop_first_slot(f, loop), n = f->nedges[loop];
            if (n < 1 || f->edgeptr[first] < 0) continue;
            bool missing = false;
            for (int k = first; k < first + n; ++k) missing = missing || !f->edgecurve[k];
            if (missing) continue;
            bool failed = false, want_low = false, want_high = false;
            int low_pos = 0, high_pos = 0;
            double low_line[4] = {0}, high_line[4] = {0};
            for (int k = 0; k < n; ++k) {
                // Junction k lies between slots k - 1 and k, and the modulo joins the last slot to
                // the first: n = 4 and k = 0 give 3. In a loop of one slot both pointers are the
                // same curve.
                Gco_pcurve *prev = f->edgecurve[first + (k + n - 1) % n];
                Gco_pcurve *cur = f->edgecurve[first + k];
                double p[2], c[2];
                uv_end(prev, p);
                uv_start(cur, c);
                // End snapping onto a pole line the loop passes over.
                int arrival, departure;
                const bool over_low = lowd && arrives_non_increasing(prev, x) && leaves_increasing(cur, x);
                const bool into_high = highd && control_coord(prev, -1, x) >= control_coord(prev, -2, x) && cur->npoints > 1 &&
                                       control_coord(cur, 1, x) < control_coord(cur, 0, x);
                if (over_low && std::fabs(p[x] - xmin) < l) {
                    // Curve and local copy move together, so the tests below see what the curve
                    // now holds. The sense is set by hand in these branches, because a level
                    // arrival passes the turn test at the high line but could read as -1 in the
                    // plain one.
                    p[x] = xmin, set_ctrl(prev, -1, x, xmin), arrival = -1;
                } else if (into_high && std::fabs(p[x] - xmax) < l) {
                    p[x] = xmax, set_ctrl(prev, -1, x, xmax), arrival = 1;
                } else {
                    arrival = arrives_increasing(prev, x) ? 1 : -1;
                }
                if (over_low && std::fabs(c[x] - xmin) < l) {
                    c[x] = xmin, set_ctrl(cur, 0, x, xmin), departure = 1;
                } else if (into_high && std::fabs(c[x] - xmax) < l) {
                    c[x] = xmax, set_ctrl(cur, 0, x, xmax), departure = -1;
                } else {
                    departure = leaves_increasing(cur, x) ? 1 : -1;
                }
                const double gap = std::fabs(c[y] - p[y]);
                if (gap <= g) continue;

                const double ext_prev = std::fabs(control_coord(prev, -1, x) - control_coord(prev, 0, x));
                const double ext_cur = std::fabs(control_coord(cur, -1, x) - control_coord(cur, 0, x));
                const double ext = std::max(ext_prev, ext_cur);
                // Long curves get a wider reach. In a unit domain an extent of 1.0 across the
                // lines gives 0.01, while 0.05 is below s and falls back to l, 0.0001.
                const double m = ext > s ? 0.01 * ext : l;
                const double ey_prev = std::fabs(control_coord(prev, -1, y) - control_coord(prev, 0, y));
                const double ey_cur = std::fabs(control_coord(cur, -1, y) - control_coord(cur, 0, y));
                const double w = std::max(0.025, 0.2 * std::max(ey_prev, ey_cur));

                // Two ends within m of a line yet more than m apart lie on opposite sides of it,
                // such as -0.004 and 0.008 about 0 with m = 0.01. Both are then put on the line,
                // in the curves and in the local copies.
                if (std::fabs(c[x] - p[x]) > m) {
                    for (int side = 0; side < 2; ++side) {
                        if (!(side == 0 ? lowd : highd)) continue;
                        const double b = side == 0 ? xmin : xmax;
                        const double dc = std::fabs(c[x] - b);
                        if (dc > l && dc < m && std::fabs(p[x] - b) < m) {
                            p[x] = c[x] = b;
                            set_ctrl(prev, -1, x, b);
                            set_ctrl(cur, 0, x, b);
                            arrival = side == 0 ? -1 : 1;
                            departure = side == 0 ? 1 : -1;
                            break;
                        }
                    }
                }
                // Copies for the test alone; p and c keep the places between which the slot's line
                // is drawn.
                double tp = p[x], tc = c[x];
                if (std::fabs(tc - tp) > l && gap > w) {
                    for (int side = 0; side < 2; ++side) {
                        const bool passing = side == 0 ? (lowd && arrival == -1 && departure == 1)
                                                       : (highd && arrival == 1 && departure == -1);
                        if (!passing) continue;
                        const double b = side == 0 ? xmin : xmax;
                        // With one end on the line, the other may lie up to s away and still count
                        // as being there, if the loop turns at this side and jumps by more than w.
                        // In a unit domain 0.00005 and 0.06 pass as level.
                        if (std::fabs(tc - b) < l && std::fabs(tp - b) < s) tp = tc;
                        else if (std::fabs(tp - b) < l && std::fabs(tc - b) < s) tc = tp;
                    }
                }
                if (std::fabs(tc - tp) <= l) {
                    if (lowd && std::fabs(tp - xmin) < l && std::fabs(tc - xmin) < l && arrival == -1 &&
                        departure == 1) {
                        double end = c[y];
                        if (closed_along && (low_sense < 0 ? end >= p[y] : end <= p[y])) end += low_sense * P;
                        // An end one whole period behind lands on the start after the shift, as
                        // 1.0 to 0.0 becomes 1.0 to 1.0 on the low v line, and needs no slot.
                        if (std::fabs(end - p[y]) < 1e-6) continue;
                        if (want_low) {
                            again = true;
                            continue;
                        }
                        want_low = true;
                        low_pos = first + k;
                        // From the arriving curve's end to the leaving one's start: an
                        // end taken at the line only for the test keeps its own place.
                        low_line[x] = p[x], low_line[y] = p[y], low_line[2 + x] = c[x], low_line[2 + y] = end;
                    } else if (highd && std::fabs(tp - xmax) < l && std::fabs(tc - xmax) < l && arrival == 1 &&
                               departure == -1) {
                        double end = c[y];
                        if (closed_along && (low_sense < 0 ? end <= p[y] : end >= p[y])) end -= low_sense * P;
                        if (std::fabs(end - p[y]) < 1e-6) continue;
                        if (want_high) {
                            again = true;
                            continue;
                        }
                        want_high = true;
                        high_pos = first + k;
                        high_line[x] = p[x], high_line[y] = p[y], high_line[2 + x] = c[x], high_line[2 + y] = end;
                    } else if (std::fabs(gap - P) > g && gap > w) {
                        // The ends are level with each other but do not turn at a pole line. A
                        // jump of one period is a seam crossing and passes; another one larger
                        // than w cannot be bridged.
                        failed = true;
                    }
                } else if (gap > w && (x == 1 || std::fabs(tc - tp) > 10.0 * l || std::fabs(gap - P) > 5.0 * g)) {
                    // The ends differ in both directions. Between u lines a slight miss across is
                    // let through if the jump is close to one period; between v lines a jump over
                    // w fails outright.
                    failed = true;
                }
            }
            if (failed) {
                print_progress_warn("WARN : Unable to process surface domain for surface id %d\n", f->surfid);
                return -1;
            }
            if (want_low || want_high) {
                if (insert_degenerate_slots(f, want_low, want_high, low_pos, high_pos, low_line, high_line) != 0)
                    return -1;
                *inserted += (want_low ? 1 : 0) + (want_high ? 1 : 0);
            }
        }
    }
    return 0;
}

// Where a pole loop's vertex lies and the line of its slot, (u, v) pairs.
struct Pole_loop {
    double at[2];
    double line[4];
};

// Vertex records and lines are made first and the loops put into the face afterwards, so a failed
// evaluation frees the lines made so far and leaves the loops as they were. The caller must have
// room in gco_data for up to two more records from *next_id on.
int add_pole_loops(Gco_face *f, Gco_data *gco_data, int *next_id, bool want_high, const Pole_loop &high,
                   bool want_low, const Pole_loop &low)
{
    struct Made {
        int vertex;
        Gco_pcurve *line;
    };
    std::vector<Made> made;
    for (int k = 0; k < 2; ++k) {
        const bool want = k == 0 ? want_high : want_low;
        if (!want) continue;
        const Pole_loop &pl = k == 0 ? high : low;
        double xyz[3];
        if (eval_surface_points(gco_data, f->surfid, 1, pl.at, xyz) != 0) {
            print_progress_error(k == 0 ? "ERROR: Error 1 in evaluation of suface with gco id %d\n"
                                        : "ERROR: Error 2 in evaluation of suface with gco id %d\n",
                                 f->surfid);
            for (Made &m : made) free_pcurve(&m.line);
            return -1;
        }
        const int id = (*next_id)++;
        Gco_data &r = gco_data[id];
        r.entity = create_vertex(2300, xyz, f->solid, 0, nullptr);
        r.header = create_entity_header(600, GCO_VERTEX, 1, 'm', 'y', 'y', 'g');
        r.he_id = 0;
        Gco_pcurve *line = nullptr;
        create_uv_line_pcurve(pl.line[0], pl.line[1], pl.line[2], pl.line[3], &line);
        made.push_back({id, line});
    }
    // Pole loops go in front: the high one first, then the low one.
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        int *grown = static_cast<int *>(std::realloc(f->nedges, sizeof(int) * (f->ndom + 1)));
        if (!grown) return -1;
        f->nedges = grown;
        for (int l = f->ndom; l > 0; --l) f->nedges[l] = f->nedges[l - 1];
        f->nedges[0] = 0;
        ++f->ndom;
        // The negated vertex id marks the slot as a vertex loop. Loop 0 is named outright because
        // the new loop is still empty and place 0 belongs to the loop behind it.
        if (insert_slot_at(f, 0, -it->vertex, 1, it->line, 0) != 0) return -1;
    }
    return 0;
}

// The pole side of a face whose loops do not say it themselves: x = 0 for
// poles on u lines. 0 with the loops wanted, or -1 after the warning.
int process_degenerate_sides(int code, Gco_face *f, Gco_data *gco_data, int *next_id, int x)
{
    if (!f || !f->nedges) return -1;
    const int y = 1 - x;
    int uclosed = 0, vclosed = 0;
    double dom[4] = {0, 0, 1, 1};
    check_surface_closed(gco_data, f->surfid, &uclosed, &vclosed, dom);
    int inserted = 0;
    // The closed flag handed on is that of the direction along the lines: v for poles on u lines,
    // u for poles on v lines.
    const int r = x == 0 ? add_degenerate_side_slots_u(f, dom, code, vclosed, &inserted)
                         : add_degenerate_side_slots_v(f, dom, code, uclosed, &inserted);
    if (r != 0) {
        const double at[2] = {dom[2], dom[1]};
        double p[3] = {0, 0, 0};
        eval_surface_points(gco_data, f->surfid, 1, at, p);
        print_progress_warn("WARN : ... Problem at %f %f %f\n", p[0], p[1], p[2]);
        return -1;
    }
    // A slot's line may end one period away from the next curve's start, as 1.2 against 0.2, so
    // the periods are aligned before loop ends are compared below.
    if (inserted > 0 && align_face_uv_periods(f, gco_data) != 0) return -1;
    if (inserted == 2) return 0;
    if (!uclosed && !vclosed) return 0;

    bool vertex_loops = false;
    for (int l = 0; l < f->ndom; ++l)
        vertex_loops = vertex_loops || (f->nedges[l] == 1 && f->edgeptr[loop_first_slot(f, l)] < 0);
    if (vertex_loops) {
        // The records in use all lie below the next free id.
        GCO_block_struct view{gco_data, *next_id, *next_id, 1};
        if (set_vertex_loop_domain_lines(&view, f, dom, x == 0 ? 1 : 2) != 0) return -1;
    }

    const double range_y = dom[y + 2] - dom[y];
    auto along_area = [f, x](int loop, double *a) {
        return x == 0 ? face_domain_area_v(f, loop, a) : face_domain_area_u(f, loop, a);
    };
    int lowest = -1, highest = -1, first_wrap = -1, lowest_dir = 0, highest_dir = 0;
    double first_start_y = 0.0, lowest_x = 0.0, highest_x = 0.0, reference = 0.0;
    bool reference_set = false;
    for (int l = 0; l < f->ndom; ++l) {
        const int first = loop_first_slot(f, l), n = f->nedges[l];
        if (n < 1 || !f->edgecurve[first] || !f->edgecurve[first + n - 1]) continue;
        double a[2], b[2];
        uv_start(f->edgecurve[first], a);
        uv_end(f->edgecurve[first + n - 1], b);
        // A loop goes round when its net travel in y is one whole range, to within 0.1%: with
        // range 1, 0.3 to 1.3 does and 0.3 back to 0.3 does not.
        if (std::fabs(std::fabs(b[y] - a[y]) - range_y) >= 0.001 * range_y) continue;
        const int dir = b[y] > a[y] ? 1 : -1;
        if (first_wrap < 0) {
            first_wrap = lowest = highest = l;
            lowest_dir = highest_dir = dir;
            first_start_y = a[y];
            lowest_x = highest_x = a[x];
            continue;
        }
        // Loops that start at the same y can be ranked by their x there. For other starts x may
        // vary along the loop, so areas are compared instead.
        if (std::fabs(a[y] - first_start_y) < 0.001 * range_y) {
            if (a[x] < lowest_x) lowest = l, lowest_x = a[x], lowest_dir = dir;
            else if (a[x] > highest_x) highest = l, highest_x = a[x], highest_dir = dir;
            continue;
        }
        if (!reference_set) {
            along_area(first_wrap, &reference);
            reference *= lowest_dir;
            reference_set = true;
        }
        double value = 0.0;
        along_area(l, &value);
        if (value * dir < reference) lowest = l, lowest_dir = dir;
        else highest = l, highest_dir = dir;
    }
    bool want_low = false, want_high = false;
    if (first_wrap >= 0) {
        // A loop running round the closed direction leaves the pole on the
        // side it keeps to its left.
        want_low = x == 0 ? lowest_dir > 0 : lowest_dir < 0;
        // On u lines a single loop running up in v wants the low pole and not the high one. Two
        // loops bounding a band, the lower running down and the upper running up, want neither.
        want_high = x == 0 ? highest_dir < 0 : highest_dir > 0;
        if ((want_low && code == 2) || (want_high && code == 1)) {
            print_progress_warn("WARN : Unable to process degenerate surface edges for surface id %d\n", f->surfid);
            return -1;
        }
    } else {
        if (inserted > 0) return 0;
        double first_area = 0.0;
        const bool one_closed = (uclosed != 0) != (vclosed != 0);
        // A face whose one loop is a seam edge used twice gets its pole slots
        // below (code 3 only): the single-loop return would never let it.
        const bool seam_face = x == 1 && code == 3 && f->ndom == 1 && f->nedges[0] == 2 && f->edgeptr[0] > 0 &&
                               f->edgeptr[0] == f->edgeptr[1];
        if (x == 1 || one_closed) {
            if (face_domain_area_u(f, 0, &first_area) == 0 && first_area < 0.0) return 0;
            if (f->ndom == 1 && !seam_face) return 0;
        } else {
            double most_negative = 0.0, largest_positive = 0.0;
            bool negative = false, positive = false;
            for (int l = 0; l < f->ndom; ++l) {
                double value = 0.0;
                if (face_domain_area_u(f, l, &value) != 0) continue;
                if (value < 0.0) negative = true, most_negative = std::min(most_negative, value);
                if (value > 0.0) positive = true, largest_positive = std::max(largest_positive, value);
            }
            // The larger side decides: areas of -3 and 2 return here, while -2 and 3 go on to ask
            // for both poles.
            if ((negative && !positive) || -most_negative > largest_positive) return 0;
        }
        // With no loop going round to tell one side from the other, both poles are wanted, which
        // needs both lines collapsed.
        if (code != 3) {
            print_progress_warn("WARN : Unable to process degenerate surface edges for surf id %d\n", f->surfid);
            return -1;
        }
        if (seam_face) {
            close_seam_domain(f, dom);
            return 0;
        }
        want_low = want_high = true;
    }
    Pole_loop high{}, low{};
    if (x == 0) {
        // The lines run counter-clockwise: up at umax and down at umin, and in the other branch
        // leftwards at vmax and rightwards at vmin. The vertex is evaluated at one end of its
        // line, since the whole line is one point in space.
        high = {{dom[2], dom[1]}, {dom[2], dom[1], dom[2], dom[3]}};
        low = {{dom[0], dom[1]}, {dom[0], dom[3], dom[0], dom[1]}};
    } else {
        high = {{dom[2], dom[3]}, {dom[2], dom[3], dom[0], dom[3]}};
        low = {{dom[0], dom[1]}, {dom[0], dom[1], dom[2], dom[1]}};
    }
    return add_pole_loops(f, gco_data, next_id, want_high, high, want_low, low);
}

}  // namespace

// ---- slots along collapsed boundaries ----------------------------------------------------------------------

int insert_degenerate_slots(Gco_face *f, int insert_low, int insert_high, int low_slot, int high_slot,
                            const double *low_line, const double *high_line)
{
    // Both positions are in the numbering from before the call, and a line is given as u, v of its
    // start, then of its end. An edgeptr of 0 means a slot without an edge. If an insertion fails,
    // its line is freed here, as the face has not taken it.
    if (!f) return -1;
    if (insert_low) {
        Gco_pcurve *line = nullptr;
        create_uv_line_pcurve(low_line[0], low_line[1], low_line[2], low_line[3], &line);
        if (insert_slot_at(f, low_slot, 0, 1, line) != 0) {
            free_pcurve(&line);
            return -1;
        }
        // The low slot has pushed everything from its place on by one: low 2 and high 5 give high
        // 6. If both are 2, the high slot follows right behind the low one, at 3.
        if (insert_high && low_slot <= high_slot) ++high_slot;
    }
    if (insert_high) {
        Gco_pcurve *line = nullptr;
        create_uv_line_pcurve(high_line[0], high_line[1], high_line[2], high_line[3], &line);
        if (insert_slot_at(f, high_slot, 0, 1, line) != 0) {
            free_pcurve(&line);
            return -1;
        }
    }
    return 0;
}

int add_degenerate_side_slots_u(Gco_face *face_data, const double *domain, int ucode, int vclosed, int *inserted)
{
    return add_degenerate_side_slots(face_data, domain, ucode, vclosed, 0, inserted);
}

int add_degenerate_side_slots_v(Gco_face *face_data, const double *domain, int vcode, int uclosed, int *inserted)
{
    return add_degenerate_side_slots(face_data, domain, vcode, uclosed, 1, inserted);
}

int process_degenerate_u_sides(int ucode, Gco_face *face_data, Gco_data *gco_data, int *next_id)
{
    return process_degenerate_sides(ucode, face_data, gco_data, next_id, 0);
}

int process_degenerate_v_sides(int vcode, Gco_face *face_data, Gco_data *gco_data, int *next_id)
{
    return process_degenerate_sides(vcode, face_data, gco_data, next_id, 1);
}

int fix_face_periodic_seam(Gco_data *gco_data, int face_id, double tol)
{
    // Fills junction slots alone, without pole vertex loops. The result is 0 when there is nothing
    // to treat: no such face, no collapsed side, or a failed test for closed directions.
    Gco_face *f = face_record(gco_data, face_id);
    if (!f) return 0;
    int ucode = 0, vcode = 0, uclosed = 0, vclosed = 0;
    double dom[4] = {0, 0, 1, 1};
    get_surface_extents(gco_data, f->surfid, tol, &ucode, &vcode, dom);
    if (ucode == 0 && vcode == 0) return 0;
    if (check_surface_closed(gco_data, f->surfid, &uclosed, &vclosed, dom) != 0) return 0;
    int inserted = 0;
    // One direction is walked per call, and u takes precedence when both have collapsed sides.
    if (ucode > 0) return add_degenerate_side_slots_u(f, dom, ucode, vclosed, &inserted);
    return add_degenerate_side_slots_v(f, dom, vcode, uclosed, &inserted);
}
