// The lines step of second-form annotations: every dimension line component
// and every extension or leader line component is read, stored as a graphic
// of the dimension2 and handed to the symbols step so that the terminator
// symbols on it are tied to it. Under the drafting standard that masks its
// lines, a line is cut where it would run through the box around the texts.
#include <cmath>

#include "catia4/read/cat_annotations.h"
#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_dim2_lines.h"
#include "catia4/read/cat_faces_internal.h"
#include "catia4/read/cat_model.h"
#include "geometry/transform.h"
#include "gco/vector.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

namespace {

// Indexed by component kind minus 1, for kinds 1 to 6; the debug output tests that range before it
// looks a name up.
const char *const component_names[6] = {"dimension main component",     "dimension secondary component",
                                        "main component of the leader", "secondary component of the leader",
                                        "underscore of a text leader",  "foreshortened segment"};

// One component as the readers fill it; kept for the whole step.
struct Component {
    int kind = 0, line = 0;
    double thickness = 0.2;
    int colour = 0, texture = 0, plot = 0;
    double xy[6] = {0, 0, 0, 0, 0, 0};
};

// Gives the direction of the line through the first two points of a component, in degrees. The
// last two numbers of xy are not used.
double direction_degrees(const double *xy)
{
    const double p[3] = {xy[0], xy[1], 0}, q[3] = {xy[2], xy[3], 0};
    double angle = 0, opposite = 0;
    line_direction_angles(p, q, &angle, &opposite);
    return angle * 180.0 / PI;
}

// Gives radians. Cut arcs are rebuilt as centre + R * (cos, sin), so this has to be the angle of
// the point as seen from the centre.
double angle_from(double x, double y, double cx, double cy)
{
    const double p[3] = {x, y, 0}, c[3] = {cx, cy, 0};
    double angle = 0, opposite = 0;
    line_direction_angles(p, c, &angle, &opposite);
    return angle;
}

void store_piece(int model, int ident, int graphic_type, int component, double thickness, int colour, int texture,
                 int plot, const double *xy, int symbols, bool with_symbols, int symbol_mode, Gco_dimension2 *d)
{
    // The graphic is stored first because the symbols are tied to it by its index. When storing
    // fails the index is negative and the symbols are left out.
    const int index = dr_cat_dim_grapics(graphic_type, thickness, colour, texture, plot, xy, &d->ngraphics,
                                         &d->graphics);
    if (index >= 0 && with_symbols)
        dr_cat_dim_symbols_v4(model, ident, symbol_mode, symbols, component, index, d, colour);
}

}  // namespace

// ---- the step -------------------------------------------------------------------------------------------

void dr_cat_dim_lines_v4(int model, int ident, int dim_lines, int ext_lines, int symbols, int masks,
                         Gco_dimension2 *d, int colour, int kind)
{
    Component c;
    // Holds back symbols on dimension lines for kinds from 9 up; extension and leader lines
    // further down get theirs for every kind.
    const bool dimension_symbols = kind < 9;
    for (int i = 1; i <= dim_lines; ++i) {
        int status = 0;
        cygadk(&model, &ident, &i, &c.kind, &c.thickness, &c.colour, &c.texture, &c.plot, c.xy, &status);
        if (status != 0) {
            if (cat_debug_level == 4) print_progress_error("Error: in dr_cat_dim_lines_v4 from cygadk - %i\n", status);
            // A component that cannot be read is skipped and the rest are still stored.
            continue;
        }
        // A colour of 0 means that the component has none of its own and takes the caller's, which
        // is used without conversion.
        if (c.colour == 0) c.colour = colour;
        else cat_colour_to_rgb(model, &c.colour);
        if (cat_debug_level == 10)
            print_progress_debug("Debug: Dimension line %d type is %s\n", i,
                                 c.kind >= 1 && c.kind <= 6 ? component_names[c.kind - 1] : "");
        // The type matters beyond the stored graphic: type 0 selects symbol mode 1 and lets the
        // line be drawn out to a box beyond its end.
        const int graphic_type = c.kind == 1 || c.kind == 2 ? 0 : 2;
        dr_cat_dim_store_lines_v4(model, ident, graphic_type, i, c.thickness, c.colour, c.texture, c.plot, c.xy,
                                  masks, symbols, dimension_symbols, d);
        // Written for each component, so the last one read decides. The angle uses xy as the store
        // call leaves it, and cutting an arc there moves its first point.
        d->dim_angle = direction_degrees(c.xy);
    }
    for (int j = 1; j <= ext_lines; ++j) {
        int status = 0;
        util_dim_ext_line_comp(&model, &ident, &j, &c.line, &c.thickness, &c.colour, &c.texture, &c.plot, c.xy,
                               &status);
        if (status != 0) {
            if (cat_debug_level == 4) print_progress_warn("Warning: reading extension line information %d\n", status);
            continue;
        }
        if (c.colour == 0) c.colour = colour;
        else cat_colour_to_rgb(model, &c.colour);
        const int graphic_type = translator_options.pt_assoc && kind >= 9 && kind <= 15 ? 2 : 1;
        if (cat_debug_level == 10) print_progress_debug("Debug: Extension line component %d line %d\n", j, c.line);
        dr_cat_dim_store_lines_v4(model, ident, graphic_type, j, c.thickness, c.colour, c.texture, c.plot, c.xy,
                                  masks, symbols, true, d);
        // Only the first extension line sets this angle; when that one cannot be read, proj_angle
        // is not written here.
        if (j == 1) d->proj_angle = direction_degrees(c.xy);
    }
}

// ---- mask pieces -------------------------------------------------------------------------------------------

int dim2_mask_pieces(const double *xy, const Dim2_crossing crossings[2], int found, bool reach_box,
                     double pieces[2][6])
{
    auto piece = [&](int k, double x1, double y1, double x2, double y2) {
        const double p[6] = {x1, y1, x2, y2, 0, 0};
        for (int i = 0; i < 6; ++i) pieces[k][i] = p[i];
    };
    // A line that runs through the box meets its outline twice. Any other count, such as 0 for a
    // line that misses it, keeps the line whole.
    if (found != 2) {
        piece(0, xy[0], xy[1], xy[2], xy[3]);
        return 1;
    }
    // Sorts the two crossings by their place along the line: n comes first from the start, f
    // second. The edges are tested in box order, so they can arrive either way round.
    const Dim2_crossing &n = crossings[0].t < crossings[1].t ? crossings[0] : crossings[1];
    const Dim2_crossing &f = &n == &crossings[0] ? crossings[1] : crossings[0];
    // Crossings are taken on the component's whole straight line. A box
    // wholly beyond one end draws a dimension line out to the text it
    // carries; an extension or leader line is not grown towards a text it
    // does not reach, so it stays as it is.
    if (!reach_box && ((n.t >= 1 && f.t >= 1) || (n.t <= 0 && f.t <= 0))) {
        piece(0, xy[0], xy[1], xy[2], xy[3]);
        return 1;
    }
    int count = 0;
    // For a line from (0, 0) to (10, 0) and a box from x = 4 to 6, the pieces run from 0 to 4 and
    // from 10 back to 6. A box from 12 to 15 with reach_box set gives one piece from 0 to 12. A
    // line wholly inside the box gives none, so the result can be 0.
    if (n.t > 0) piece(count++, xy[0], xy[1], n.x, n.y);
    if (f.t < 1) piece(count++, xy[2], xy[3], f.x, f.y);
    return count;
}

// ---- storing one component ------------------------------------------------------------------------------

void dr_cat_dim_store_lines_v4(int model, int ident, int graphic_type, int component, double thickness, int colour,
                               int texture, int plot, double *xy, int masks, int symbols, bool with_symbols,
                               Gco_dimension2 *d)
{
    const int symbol_mode = graphic_type == 0 ? 1 : 2;
    double A1 = 0, A2 = 0, k = 0;
    if (plot == 2) {
        A1 = angle_from(xy[0], xy[1], xy[4], xy[5]);
        A2 = angle_from(xy[2], xy[3], xy[4], xy[5]);
        // The end angle has to lie above the start angle for the comparisons below. An arc from
        // 350 to 10 degrees becomes 350 to 370, and k adds the same full turn to the corner
        // angles.
        if (A1 > A2) {
            k = TWO_PI;
            A2 += k;
        }
    }
    // Kept so that the arc branch can tell afterwards whether the box moved the end angle.
    const double A2_stored = A2;
    Dim2_crossing crossings[2] = {};
    int found = 0, mask_type = 0;
    if (masks > 0) {
        // Only the first mask is looked at, whatever the value of masks.
        const int mask = 1;
        int edges = 0, third = 0, status = 0;
        cygami(&model, &ident, &mask, &mask_type, &edges, &third, &status);
        if (status != 0) {
            if (cat_debug_level == 4)
                print_progress_error("Error: in dr_cat_dim_store_lines_v4 from cygami - %i\n", status);
        } else if (mask_type == 0 && edges == 4) {
            for (int e = 1; e <= 4; ++e) {
                int flag = 0;
                double edge[6];
                cygamg(&model, &ident, &mask, &e, &flag, edge, &status);
                if (status != 0) {
                    if (cat_debug_level == 4)
                        print_progress_error("Error: in dr_cat_dim_store_lines_v4 from cygamg - %i\n", status);
                    break;
                }
                if (flag != 1) break;
                if (plot == 1) {
                    const double p[2] = {xy[0], xy[1]}, dir[2] = {xy[2] - xy[0], xy[3] - xy[1]};
                    const double q[2] = {edge[0], edge[1]}, edir[2] = {edge[2] - edge[0], edge[3] - edge[1]};
                    double t = 0, u = 0, x[2] = {0, 0};
                    // u is held to the edge itself, but t may lie outside 0 to 1. dim2_mask_pieces
                    // needs those crossings to see a box beyond an end of the line.
                    if (intersect_2d_lines_dir(p, dir, q, edir, &t, &u, x) == 1 && u >= 0 && u <= 1) {
                        // Further hits are counted but not stored, which keeps the array in bounds
                        // and still shows that there were more than two.
                        if (found < 2) crossings[found] = {x[0], x[1], t};
                        ++found;
                    }
                } else {
                    // Every edge gives its first corner, so the four edges cover all corners. A2
                    // drops to the smallest corner angle and A1 rises to the largest: an arc from
                    // 0 to 90 degrees with corners between 40 and 50 ends with A2 = 40 and A1 =
                    // 50.
                    const double a = angle_from(edge[0], edge[1], xy[4], xy[5]) + k;
                    if (A2 > a) A2 = a;
                    if (a > A1) A1 = a;
                }
            }
        }
    }
    if (cat_debug_level == 10) {
        if (masks == 0) print_progress_debug("Debug: no mask present\n");
        else print_progress_debug("Debug: mask is of type %i\n", mask_type);
    }
    auto store = [&](const double *piece, int piece_plot) {
        store_piece(model, ident, graphic_type, component, thickness, colour, texture, piece_plot, piece, symbols,
                    with_symbols, symbol_mode, d);
    };
    if (plot == 1) {
        double pieces[2][6];
        const int n = dim2_mask_pieces(xy, crossings, found, graphic_type == 0, pieces);
        for (int k = 0; k < n; ++k) store(pieces[k], 1);
    } else if (plot == 2) {
        // An end angle that has not moved by more than 1e-4 radians means no cut, and the arc is
        // stored whole.
        if (std::fabs(A2_stored - A2) > 1e-4) {
            const double p1[3] = {xy[0], xy[1], 0}, centre[3] = {xy[4], xy[5], 0};
            double R = 0;
            point_distance(p1, centre, &R);
            if (A2 > TWO_PI) A2 -= TWO_PI;
            // The first piece runs from the old start to A2. It must be built before xy changes,
            // because the second piece reuses xy with its start moved to A1, which also changes
            // the caller's array.
            const double before[6] = {xy[0], xy[1], xy[4] + R * std::cos(A2), xy[5] + R * std::sin(A2), xy[4], xy[5]};
            store(before, 2);
            if (A1 > TWO_PI) A1 -= TWO_PI;
            xy[0] = xy[4] + R * std::cos(A1);
            xy[1] = xy[5] + R * std::sin(A1);
            store(xy, 2);
        } else {
            store(xy, 2);
        }
    } else if (plot == 3) {
        if (cat_debug_level == 4) print_progress_debug("Debug: curvilinear lines not handled\n");
    }
}

// ---- masks ------------------------------------------------------------------------------------------------

void cygami(const int *model, const int *ident, const int *mask, int *mask_type, int *edges, int *third, int *status)
{
    (void)model;
    (void)mask;
    *status = 0;
    *mask_type = 0;
    *third = 0;
    *edges = 0;
    const int address = dim2_address(*ident);
    int count = 0;
    if (util_dim_mask_count(address, &count) != 0) {
        *status = DIM2_STATUS_FAILED;
        return;
    }
    // An annotation without texts has nothing to mask its lines.
    int texts = 0;
    // The count drops to 0 only when the texts were read and there are none; if reading them
    // fails, the mask stays.
    if (count > 0 && util_dim_text_count(address, &texts) == 0 && texts == 0) count = 0;
    *edges = count > 0 ? 4 : 0;
}

void cygamg(const int *model, const int *ident, const int *mask, const int *edge, int *flag, double *record,
            int *status)
{
    *status = 0;
    *flag = 0;
    for (int k = 0; k < 6; ++k) record[k] = 0;
    int mask_type = 0, edges = 0, third = 0;
    cygami(model, ident, mask, &mask_type, &edges, &third, status);
    // With no mask the status is still 0, so a caller has to look at flag to know whether the
    // record holds an edge.
    if (*status != 0 || edges != 4) return;
    if (*edge < 1 || *edge > 4) {
        *status = DIM2_STATUS_FAILED;
        return;
    }
    *flag = 1;
    double u[2] = {0, 0}, box[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    // flag is already 1 at this point, so on failure the status has to be tested before the flag.
    if (util_dim_build_mask_box(dim2_address(*ident), u, box) != 0) {
        *status = DIM2_STATUS_FAILED;
        return;
    }
    // The order argument must be 2, matching the order in which util_dim_build_mask_box lays out
    // its corners; the other order would push some corners inwards.
    util_dim_grow_box(cat_faces::mm(2.0), u, 2, box);
    // Edge numbers start at 1 and the last edge closes the ring: edge 1 joins corners 0 and 1,
    // edge 4 joins corners 3 and 0.
    const int from = *edge - 1, to = *edge % 4;
    record[0] = box[2 * from];
    record[1] = box[2 * from + 1];
    record[2] = box[2 * to];
    record[3] = box[2 * to + 1];
}

// Fills box with four corners as x, y pairs in ring order, so that neighbours share an edge. Both
// u and box are written only on success.
int util_dim_build_mask_box(int address, double *u, double *box)
{
    Dim2_box_texts texts;
    const int read = dim2_read_box_texts(address, &texts);
    if (read != 0) return read;
    Dim2_box line[2];
    for (const Dim2_box_text &t : texts.texts)
        dim2_box_add(&line[t.dual_line ? 1 : 0], t, texts.u, texts.v, texts.gap, false);
    // Without a value on its first line the box has no place on the view.
    if (!line[0].started) return DIM2_BOX_EMPTY;
    for (Dim2_box &b : line) dim2_box_finish(&b, texts.u, texts.v);
    const Dim2_xy U{texts.u[0], texts.u[1]};
    const Dim2_xy A0{line[0].A[0], line[0].A[1]}, B0{line[0].B[0], line[0].B[1]};
    Dim2_xy corners[4];
    if (line[1].L > 0) {
        // Both lines: the bottom edge along the dual line, the top edge
        // along the first line, as wide as the wider of the two.
        const Dim2_xy A1{line[1].A[0], line[1].A[1]}, B1{line[1].B[0], line[1].B[1]};
        // Gives the foot of p on the line through base in direction U, and in t its place along
        // that line.
        auto project = [&](Dim2_xy base, Dim2_xy p, double *t) {
            const double a[3] = {base.x, base.y, 0}, b[3] = {base.x + U.x, base.y + U.y, 0}, q[3] = {p.x, p.y, 0};
            double foot[3] = {0, 0, 0}, dist = 0;
            project_point_to_line(a, b, q, 2, foot, t, &dist);
            return Dim2_xy{foot[0], foot[1]};
        };
        // B1 is the base and stands at t = 0, so it needs no entry here. The largest and smallest
        // t of the other three points then give the right and left ends over both lines.
        const Dim2_xy points[3] = {A1, B0, A0};
        Dim2_xy right = B1, left = B1;
        double most = 0, least = 0;
        for (const Dim2_xy &p : points) {
            double t = 0;
            const Dim2_xy foot = project(B1, p, &t);
            if (t > most) most = t, right = foot;
            if (t < least) least = t, left = foot;
        }
        double t = 0;
        corners[2] = right;
        corners[3] = left;
        // The ends found on the dual line are carried over to the first line through A0, so that
        // both edges have the same width.
        corners[0] = project(A0, left, &t);
        corners[1] = project(A0, right, &t);
    } else {
        // A0 and B0 are opposite corners of a single line's box. The other two lie one length L
        // from them along U, backwards from A0 and forwards from B0.
        corners[1] = A0;
        corners[3] = B0;
        corners[0] = A0 - line[0].L * U;
        corners[2] = B0 + line[0].L * U;
    }
    for (int k = 0; k < 4; ++k) {
        box[2 * k] = corners[k].x;
        box[2 * k + 1] = corners[k].y;
    }
    u[0] = U.x;
    u[1] = U.y;
    return 0;
}

int util_dim_grow_box(double m, const double *u, int order, double *box)
{
    // V is U turned a quarter to the left. Each corner moves by m along both axes, so the box gets
    // 2 * m longer and higher. With U = (1, 0), m = 2 and order 2, corner 1 at (10, 5) goes to
    // (12, 7) and corner 3 at (0, 0) to (-2, -2).
    const Dim2_xy U{u[0], u[1]}, V{-u[1], u[0]};
    // The two tables hold the same four moves; they differ in corners 1 and 3, for boxes listed in
    // opposite directions round the ring.
    const Dim2_xy first[4] = {V - U, -1.0 * (U + V), U - V, U + V};
    const Dim2_xy second[4] = {V - U, U + V, U - V, -1.0 * (U + V)};
    const Dim2_xy *moves = order == 1 ? first : second;
    for (int k = 0; k < 4; ++k) {
        box[2 * k] += m * moves[k].x;
        box[2 * k + 1] += m * moves[k].y;
    }
    return 0;
}
