// Dimension line components of second-form annotations. The element stores
// the dimension line as two points (and a centre for a circular line) plus
// the lengths and angles of its pieces; CATIA V4 shows up to three
// components: the main component lengthened or cut back at its ends, a
// secondary component beside it, and the segments of a leader that carries
// the value text away. Each is rebuilt here from sub-record 163 and the
// parameters of sub-record 161, and a chained member's main component is
// aligned with the one before it.
#include <cmath>

#include "catia4/read/cat_dim2_lines.h"
#include "catia4/read/cat_model.h"
#include "platform/math_constants.h"

namespace {

// The float literal is widened to double, so the comparison uses the nearest single-precision
// value, slightly below 0.0001.
constexpr double NEGLIGIBLE_LENGTH = 0.0001f;   // held in single precision by the system

// The stored geometry of one annotation that the builders read from
// sub-record 163.
struct Stored_line {
    // The centre matters only to the arc builders. An end code of 1 makes the builders work at p1;
    // for most of them any other value means p2.
    Dim2_xy p1, p2, c;
    int end_code;
};

Stored_line stored_line(const Dim2_subrecord &s163)
{
    return {dim2_point_1(s163), dim2_point_2(s163), dim2_centre(s163), s163.low(0)};
}

// Fixes the layout shared by all components: two points, then a centre that is zero for straight
// pieces. The target must hold six doubles, and an earlier centre is overwritten.
void put(double *coordinates, Dim2_xy a, Dim2_xy b, Dim2_xy c = {})
{
    coordinates[0] = a.x;
    coordinates[1] = a.y;
    coordinates[2] = b.x;
    coordinates[3] = b.y;
    coordinates[4] = c.x;
    coordinates[5] = c.y;
}

Dim2_xy first_point(const double *c) { return {c[0], c[1]}; }
Dim2_xy second_point(const double *c) { return {c[2], c[3]}; }

// asin of a sine that rounding may have carried just past 1.
double safe_asin(double x)
{
    // A chord of a half circle can give 1.0000000001, for which asin would return NaN; it is cut
    // to 1 and gives a quarter turn.
    return std::asin(x > 1.0 ? 1.0 : x < -1.0 ? -1.0 : x);
}

// The direction has to be a unit vector for the point to lie at the given length; a negative
// length goes the opposite way.
Dim2_xy offset_point(Dim2_xy base, double length, double angle, Dim2_xy direction)
{
    return base + length * dim2_turn(direction, angle);
}

// Turned about the centre: clockwise lengthens an arc at its start,
// counter-clockwise at its end.
Dim2_xy about(Dim2_xy p, Dim2_xy centre, double angle)
{
    return centre + dim2_turn(p - centre, angle);
}

// ---- the builders ---------------------------------------------------------------------------------------

int util_dim_build_main_line(double x1, double x2, const Dim2_subrecord &s163, int T, int U, int N, int S,
                             double *coordinates)
{
    const Stored_line g = stored_line(s163);
    Dim2_xy P1 = g.p1, P2 = g.p2, u;
    if (!dim2_unit(P2 - P1, &u)) return DIM2_DEGENERATE_LINE;
    const double e = dim2_length(P2 - P1);
    if (T == 4 && U == 2) {
        // A radius drawn along its circle ends at the lengthened second point.
        const Dim2_xy R = P2 + x2 * u;
        const bool x1_small = std::fabs(x1) < NEGLIGIBLE_LENGTH;
        if (N == 2) {
            // The old second point is saved because x1 is measured from it, not from the
            // lengthened one.
            const Dim2_xy old_p2 = P2;
            P2 = R;
            if (!x1_small) P1 = old_p2 - x1 * u;
            if (S == 0) {
                const Dim2_xy t = P1;
                P1 = P2;
                P2 = t;
            }
        } else {
            const Dim2_xy old_p1 = P1, old_p2 = P2;
            P1 = R;
            P2 = x1_small ? old_p1 : old_p2 - x1 * u;
        }
        put(coordinates, P1, P2);
        return 0;
    }
    // Keeps the last |x2| before P2: from 0 to 10 with x2 = -3 the line runs from 7 to 10.
    // Clearing x2 stops the lengthening steps below from using it again.
    if (x2 < 0) {
        P1 = P1 + (e + x2) * u;
        x2 = 0;
    }
    if (x1 < 0) {
        // Normally the last |x1| before P2 is kept, which replaces any start set by x2 above. With
        // T 4 and U 4 the piece is measured forward from P1 instead.
        if (T == 4 && U == 4) P2 = P1 - x1 * u;
        else P1 = P2 + x1 * u;
        x1 = 0;
    }
    if (x1 != 0) {
        // The end code says which end takes x1, and x2 goes to the other. From 0 to 10 with x1 = 5
        // and x2 = 2, code 1 gives -5 to 12 and other codes give -2 to 15. With T 4, x2 is ignored
        // here.
        if (g.end_code == 1) {
            if (T != 4 && x2 > 0) P2 = P2 + x2 * u;
            P1 = P1 - x1 * u;
        } else {
            P2 = P2 + x1 * u;
            if (T != 4 && x2 > 0) P1 = P1 - x2 * u;
        }
    } else if (x2 != 0) {
        // With x2 alone both ends grow, so 0 to 10 with x2 = 2 becomes -2 to 12. T 4 grows one end
        // only, the second for end code 2 and the first otherwise.
        if (T != 4) {
            P2 = P2 + x2 * u;
            P1 = P1 - x2 * u;
        } else if (g.end_code == 2) {
            P2 = P2 + x2 * u;
        } else {
            P1 = P1 - x2 * u;
        }
    }
    put(coordinates, P1, P2);
    return 0;
}

// The arc version of the main component: lengths along the arc become turns about the centre, and
// the arc runs counter-clockwise from start to end.
int util_dim_build_main_arc(double x1, double x2, const Dim2_subrecord &s163, double *coordinates)
{
    const Stored_line g = stored_line(s163);
    Dim2_xy start = g.p1, end = g.p2;
    const Dim2_xy C = g.c;
    double r = dim2_length(start - C);
    // Written as a negated comparison so a NaN radius fails too. Coinciding ends are refused, so a
    // full circle cannot be built here.
    if (!(r > 1e-12) || dim2_length(end - start) <= 1e-12) return DIM2_DEGENERATE_LINE;
    if (x1 < 0) {
        // Keep only the last |x1| of the arc's length before its end.
        start = about(end, C, -std::fabs(x1) / r);
        x1 = 0;
    }
    if (x1 != 0 || x2 != 0) {
        // The turns go by the radius of the start as it now stands.
        r = dim2_length(start - C);
        if (!(r > 1e-12)) return DIM2_DEGENERATE_LINE;
        // Arc length over radius gives the turn: 5 along a radius of 10 is 0.5 radian. A negative
        // x2 has no step of its own; it turns the other way and so shortens the arc.
        const double t1 = x1 / r, t2 = x2 / r;
        if (g.end_code == 1 && x1 != 0) {
            start = about(start, C, -t1);
            if (x2 != 0) end = about(end, C, t2);
        } else if (x1 != 0) {
            if (x2 != 0) start = about(start, C, -t2);
            end = about(end, C, t1);
        } else {
            // As with the straight line, x2 alone opens the arc at both ends.
            start = about(start, C, -t2);
            end = about(end, C, t2);
        }
    }
    put(coordinates, start, end, C);
    return 0;
}

// Builds the main line first, because the secondary piece starts at one of its finished ends. The
// coordinates serve as working space and hold only the secondary piece on success.
int util_dim_build_second_line(double x1, double l, double a, int o, double x2, const Dim2_subrecord &s163, int T,
                               int U, int N, int S, double *coordinates)
{
    const Stored_line g = stored_line(s163);
    const int main = util_dim_build_main_line(x1, x2, s163, T, U, N, S, coordinates);
    if (main != 0) return main;
    const Dim2_xy Q1 = first_point(coordinates), Q2 = second_point(coordinates);
    Dim2_xy v;
    if (!dim2_unit(Q2 - Q1, &v)) return DIM2_DEGENERATE_LINE;
    // For T 4 with U 4 the second end is used whatever the stored code says.
    const int end_code = T == 4 && U == 4 ? 2 : g.end_code;
    Dim2_xy start, direction;
    if (end_code == 1) {
        start = Q1;
        // With o = 1 the angle is taken from the line itself, pointing outward; at the first end
        // that means reversing the line's direction and the sign of the angle. Otherwise it is
        // taken from the horizontal.
        if (o == 1) {
            direction = -1.0 * v;
            a = -a;
        } else {
            direction = {-1, 0};
        }
    } else {
        start = Q2;
        // Away from the first end the horizontal follows the line's own sense: a line running to
        // the left gives a piece starting out to the left.
        direction = o == 1 ? v : v.x >= 0 ? Dim2_xy{1, 0} : Dim2_xy{-1, 0};
    }
    put(coordinates, start, offset_point(start, l, a, direction));
    return 0;
}

// Follows the same plan as the straight version, with the tangent at the arc's end in place of the
// line's direction. The result is straight, so its centre is written as zero.
int util_dim_build_second_arc(double x1, double l, double a, int o, double x2, const Dim2_subrecord &s163,
                              double *coordinates)
{
    const Stored_line g = stored_line(s163);
    const int main = util_dim_build_main_arc(x1, x2, s163, coordinates);
    if (main != 0) return main;
    const Dim2_xy Q1 = first_point(coordinates), Q2 = second_point(coordinates), C = g.c;
    Dim2_xy start, direction;
    if (g.end_code == 1) {
        start = Q1;
        direction = {1, 0};
        // The tangent points clockwise, away from the arc: a start at (10, 0) from the centre
        // gives (0, -1). With o other than 1 the horizontal set above stays.
        if (o == 1 && !dim2_unit({(Q1 - C).y, -(Q1 - C).x}, &direction)) return DIM2_DEGENERATE_LINE;
    } else {
        start = Q2;
        Dim2_xy t;
        // Needed even when o is not 1, since the sign of its x decides between left and right.
        if (!dim2_unit({-(Q2 - C).y, (Q2 - C).x}, &t)) return DIM2_DEGENERATE_LINE;
        direction = o == 1 ? t : t.x < 0 ? Dim2_xy{-1, 0} : Dim2_xy{1, 0};
    }
    put(coordinates, start, offset_point(start, l, a, direction));
    return 0;
}

// The ends of the line a leader leaves: in a chain those of the main
// component aligned with the annotation before, else the stored points.
int leader_base(int address, const Stored_line &g, int component_class, bool *chained, Dim2_xy *A, Dim2_xy *B)
{
    int position = 0;
    const int pc = util_dim_chain_position(address, &position);
    // The offsets of 10 here and 20 below keep the two failing steps apart in the caller's code.
    if (pc != 0) return pc - 10;
    *chained = position != 0;
    *A = g.p1;
    *B = g.p2;
    if (!*chained) return 0;
    int kind = 0, colour = 0, texture = 0, plot = 0;
    double thickness = 0, main[6] = {0, 0, 0, 0, 0, 0};
    // Component 101 asks for the main component without the chain's shift. That component does not
    // call the leader builders, so this call back into the reader ends there.
    const int mc = util_dim_build_dim_comp(address, 101, component_class, &kind, &thickness, &colour, &texture,
                                           &plot, main);
    if (mc != 0) return mc - 20;
    *A = first_point(main);
    *B = second_point(main);
    return 0;
}

// The leader starts at A for T 6 and at the middle of the line otherwise; from 0 to 10 that is 5.
// The angle is measured from the direction A to B.
int util_dim_build_leader_line(int address, double l, double a, int T, int component_class,
                               const Dim2_subrecord &s163, double *coordinates)
{
    const Stored_line g = stored_line(s163);
    bool chained = false;
    Dim2_xy A, B;
    const int bc = leader_base(address, g, component_class, &chained, &A, &B);
    if (bc != 0) return bc;
    // An unchained T 6 leaves from the stored second point unless the end code is 1; the swap also
    // reverses the direction the angle is taken from.
    if (!chained && T == 6 && g.end_code != 1) {
        const Dim2_xy t = A;
        A = B;
        B = t;
    }
    // Mirrors the angle for a leader on the first end's side, so a quarter of PI_V4 becomes three
    // quarters.
    if (T != 6 && g.end_code == 1) a = PI_V4 - a;
    Dim2_xy d;
    if (!dim2_unit(B - A, &d)) return DIM2_DEGENERATE_LINE;
    const Dim2_xy start = T == 6 ? A : 0.5 * (A + B);
    put(coordinates, start, offset_point(start, l, a, d));
    return 0;
}

// Finds the middle of the arc from its chord and radius, then leaves it at an angle taken from the
// radius there.
int util_dim_build_leader_arc(int address, double l, double a, double measured, int component_class,
                              const Dim2_subrecord &s163, double *coordinates)
{
    const Stored_line g = stored_line(s163);
    bool chained = false;
    Dim2_xy A, B;
    const int bc = leader_base(address, g, component_class, &chained, &A, &B);
    if (bc != 0) return bc;
    const Dim2_xy C = g.c;
    const double h = dim2_length(B - A), r = dim2_length(A - C);
    if (!(r > 1e-12)) return DIM2_DEGENERATE_LINE;
    // Half the arc's opening follows from chord and radius: a chord of 10 on a radius of 10 gives
    // 30 degrees, so an arc of 60.
    double alpha = safe_asin(h / (2 * r));
    // asin stops at a quarter turn, so the same chord cannot tell 60 degrees from 300. The
    // measured angle settles it: above a half turn, 30 becomes 150.
    if (!chained && measured > PI_V4) alpha = PI_V4 - alpha;
    // The leader leaves from the middle of the arc.
    const Dim2_xy w = dim2_turn(A - C, alpha);
    const Dim2_xy start = C + w;
    // w still has the length r after turning, so dividing by r gives the unit vector outward from
    // the centre.
    const Dim2_xy d = (1.0 / r) * w;
    // Shifted by a quarter turn because the angle counts from the tangent: a = PI_V4 / 2 leaves
    // straight outward. End code 2 mirrors it.
    double b = a - PI_V4 / 2;
    if (g.end_code == 2) b = -b;
    put(coordinates, start, offset_point(start, l, b, d));
    return 0;
}

// The second leader piece starts where the first ends, so the first is built into the same
// coordinates, read back, and then overwritten.
int util_dim_build_leader2_line(int address, double l1, double l2, double a1, double a2, int o, int T,
                                int component_class, const Dim2_subrecord &s163, double *coordinates)
{
    const int end_code = s163.low(0);
    const int first = util_dim_build_leader_line(address, l1, a1, T, component_class, s163, coordinates);
    if (first != 0) return first;
    const Dim2_xy S1 = first_point(coordinates), E1 = second_point(coordinates);
    // Settled before a1 and a2 are changed below, since it depends on the values passed in.
    const double sign = a1 < 0 && a2 != 0 ? -1 : 1;
    Dim2_xy d{1, 0};
    if (o == 1) {
        Dim2_xy v;
        if (!dim2_unit(E1 - S1, &v)) return DIM2_DEGENERATE_LINE;
        if (a1 < 0 && a2 > 0) a2 = PI_V4 - a2;
        if (end_code == 1) a2 = -a2;
        else a1 = -a1;
        // Undoes the first piece's turn. With end code other than 1 it turned by a1, so turning
        // back by a1 restores the base line's direction, from which a2 is measured.
        d = dim2_turn(v, a1);
    } else if (T != 6 && end_code == 1 && a2 == 0) {
        // A zero angle on the first end's side sends the piece to the left instead of the right.
        a2 = PI_V4;
    }
    d = sign * d;
    put(coordinates, E1, offset_point(E1, l2, a2, d));
    return 0;
}

int util_dim_build_leader2_arc(int address, double l1, double l2, double a1, double a2, int o, double x2,
                               double measured, int component_class, const Dim2_subrecord &s163,
                               double *coordinates)
{
    // Built only for its checks and its centre, which must be read before the leader call below
    // overwrites both coordinates with zero. x1 is passed as 0 as it does not affect the centre.
    const int main = util_dim_build_main_arc(0, x2, s163, coordinates);
    if (main != 0) return main;
    const Dim2_xy C{coordinates[4], coordinates[5]};
    const int first = util_dim_build_leader_arc(address, l1, a1, measured, component_class, s163, coordinates);
    if (first != 0) return first;
    const Dim2_xy S1 = first_point(coordinates), E1 = second_point(coordinates);
    // Above a half turn the horizontal piece points to the left. With o = 1 this is replaced by
    // the outward radius through the leader's start.
    Dim2_xy d{measured > PI_V4 ? -1.0 : 1.0, 0};
    if (o == 1 && !dim2_unit(S1 - C, &d)) return DIM2_DEGENERATE_LINE;
    put(coordinates, E1, offset_point(E1, l2, a2, d));
    return 0;
}

}  // namespace

// Gives plain arrays access to the same calculation; the direction is used as passed and is not
// normalised.
void util_dim_build_offset_point(const double base[2], double length, double angle, const double direction[2],
                                 double result[2])
{
    const Dim2_xy p = offset_point({base[0], base[1]}, length, angle, {direction[0], direction[1]});
    result[0] = p.x;
    result[1] = p.y;
}

// ---- one component --------------------------------------------------------------------------------------

int util_dim_line_component(int address, int n, int component_class, int *kind, double *thickness, int *colour,
                            int *texture, int *plot_type, double *coordinates)
{
    int T = 0, U = 0;
    if (util_dim_type(address, &T, &U) != 0) return -7;
    if ((T < 0 || T > 6) && T != 15) return -8;
    int N = 0;
    if (util_dim_standard(address, &N) != 0) return -9;
    double measured = 0;
    // Only T 3 reads a measured angle; for other types it stays 0 and the tests for more than a
    // half turn fail.
    if (T == 3) {
        Dim2_subrecord s164(address, 164);
        if (s164.missing()) return -2;
        measured = s164.real8(8);
        if (s164.overrun) return -2;
    }
    Dim2_subrecord s(address, 163);
    if (s.missing()) return -4;
    int fourth = 0;
    if (T == 1 || T == 3) {
        int position = 0;
        const int pc = util_dim_chain_position(address, &position);
        if (pc != 0) return pc - 100;
        if (position != 0) {
            int codes[4] = {0, 0, 0, 0};
            // Failing to read the codes is no error: the fourth code stays 0 and the numbering is
            // not shifted.
            if (util_dim_line_codes(address, codes) == 0) fourth = codes[3];
        }
        // A chained member whose line starts with a shared piece counts its
        // components from the next one; 100 more asks for them unshifted.
        if (fourth == 1 && n < 100) n += 1;
        if (n > 100) n -= 100;
    }
    // Succeeds without writing any output, so kind and coordinates keep what the caller put there.
    if (T == 15) return 0;
    int plot = s.high(1);
    if (s.overrun) return -4;
    if (plot == 4) plot = 1;
    *plot_type = plot;
    int S = 0, Ld = 0;
    if (T == 6) {
        // Here the main component is not offered: adding 1 sends component 1 to the first leader
        // piece and component 2 to the second.
        if (s.low(34) == 2) {
            Ld = s.low(2);
            if (n > Ld) return s.overrun ? -4 : -6;
            n += 1;
        }
    } else {
        // The mask drops the lowest bit, so 3 counts as 2 and 1 as 0.
        S = s.low(2) & 254;
        if (s.high(2) == 2) Ld = s.byte(plot == 2 ? 58 : 42);
        // Main component, secondary and leader pieces together. With S = 0 and Ld = 1 the total is
        // 2.
        const int total = S + Ld + 1;
        if (n > total) {
            if (fourth != 1) return s.overrun ? -4 : -6;
            // Takes back the shift for a shared first piece when it went past the end: with a
            // total of 2, asking for 2 became 3 and returns to 2.
            n -= 1;
            if (n > total) return -6;
        }
    }
    if (s.overrun) return -4;
    Dim2_line_params p;
    const int pc = util_dim_line_comp_params(address, S, Ld, component_class, &p, thickness, colour, texture);
    if (pc != 0) return pc - 10;
    int code = 0;
    switch (n) {
    case 1: {
        // With a leader and p.chain other than 1, the main line gets no x1. A negative e1 in a
        // chain is dropped when the fourth code is 1; otherwise, at text position 3, the offset is
        // added to the kept piece: -4 with an offset of 2 becomes -6.
        double x1 = p.e1;
        if (Ld != 0 && p.chain != 1) {
            x1 = 0;
        } else if (p.e1 < 0 && p.chain == 1) {
            if (fourth == 1) {
                x1 = 0;
            } else {
                int position = 0;
                double offset = 0, length2 = 0, angle = 0;
                if (util_dim_chain_text_pos(address, &position, &offset, &length2, &angle) == 0 && position == 3)
                    x1 = p.e1 - offset;
            }
        }
        if (plot == 2) {
            code = util_dim_build_main_arc(x1, p.x2, s, coordinates);
            if (code != 0) return code - 30;
        } else {
            code = util_dim_build_main_line(x1, p.x2, s, T, U, N, S, coordinates);
            if (code != 0) return code - 20;
        }
        *kind = 1;
        return 0;
    }
    case 2:
        // Without a secondary piece the second component is the leader itself.
        if (S == 0) {
            // T 6 keeps its leader lengths one place earlier, in e1 and e2, where the others use
            // e2 and e3.
            const double l = T == 6 ? p.e1 : p.e2;
            if (plot == 2) {
                // The leader is straight even when it leaves an arc, so the plot type is set to 1
                // once it is built.
                code = util_dim_build_leader_arc(address, l, p.a1, measured, component_class, s, coordinates);
                if (code != 0) return code - 70;
                *plot_type = 1;
            } else {
                code = util_dim_build_leader_line(address, l, p.a1, T, component_class, s, coordinates);
                if (code != 0) return code - 60;
            }
            *kind = T == 6 ? 1 : 3;
            // T 6 reports its leader as kind 1, which makes util_dim_build_dim_comp treat it like
            // a main component in a chain.
            return 0;
        }
        if (plot == 2) {
            code = util_dim_build_second_arc(p.e1, p.e2, p.a2, p.o, p.x2, s, coordinates);
            if (code != 0) return code - 50;
            *plot_type = 1;
        } else {
            code = util_dim_build_second_line(p.e1, p.e2, p.a2, p.o, p.x2, s, T, U, N, S, coordinates);
            if (code != 0) return code - 40;
        }
        *kind = 2;
        return 0;
    case 3: {
        const double l1 = T == 6 ? p.e1 : p.e2, l2 = T == 6 ? p.e2 : p.e3;
        *kind = T == 6 ? 2 : 4;
        if (plot == 2) {
            code = util_dim_build_leader2_arc(address, l1, l2, p.a1, p.a2, p.o, p.x2, measured, component_class, s,
                                              coordinates);
            if (code != 0) return code - 90;
            *plot_type = 1;
        } else {
            code = util_dim_build_leader2_line(address, l1, l2, p.a1, p.a2, p.o, T, component_class, s, coordinates);
            if (code != 0) return code - 80;
        }
        return 0;
    }
    // Also catches zero and negative component numbers, which the upper limits above let through.
    default:
        return -6;
    }
}

// ---- the component reader with the chain's alignment ----------------------------------------------------

int util_dim_build_dim_comp(int address, int component, int component_class, int *kind, double *thickness,
                            int *colour, int *texture, int *plot_type, double *coordinates)
{
    const int code = util_dim_line_component(address, component, component_class, kind, thickness, colour, texture,
                                             plot_type, coordinates);
    if (code != 0) return code - 10;
    if (*kind != 1) return 0;
    int position = 0;
    const int pc = util_dim_chain_position(address, &position);
    if (pc != 0) return pc - 20;
    if (position != 2 && position != 3) return 0;
    // A middle or last member of a chain starts where the one before ends.
    const int index = get_elem_index_addr(address);
    if (index < 1) return -2;
    const int previous = find_index_link_of_kind(index, DIM2_CHAIN_LINK_KIND, 1);
    if (previous < 0) return -3;
    const int data = get_index_data_addr(previous);
    if (data < 1) return -4;
    int other_kind = 0, other_colour = 0, other_texture = 0, other_plot = 0;
    double other_thickness = 0, other[6] = {0, 0, 0, 0, 0, 0};
    // Calls the plain reader, not this function, so the preceding member comes back unaligned and
    // the chain is not walked further.
    const int oc = util_dim_line_component(data, component, component_class, &other_kind, &other_thickness,
                                           &other_colour, &other_texture, &other_plot, other);
    if (oc != 0) return oc - 10;
    // Compares one point only, with a tolerance of 1e-4 on each axis.
    auto same = [](const double *a, const double *b) {
        return std::fabs(a[0] - b[0]) < 1e-4 && std::fabs(a[1] - b[1]) < 1e-4;
    };
    // Members measured from a common start overlap: with the preceding line from 0 to 10 and this
    // one from 0 to 25, this start moves to 10. If the ends coincide instead, this end moves to
    // the other's start; if neither does, nothing changes.
    if (same(coordinates, other)) {
        coordinates[0] = other[2];
        coordinates[1] = other[3];
    } else if (same(coordinates + 2, other + 2)) {
        coordinates[2] = other[0];
        coordinates[3] = other[1];
    }
    return 0;
}

// Entry point taking everything by pointer. It asks for component class 1 and folds every error
// code into the single failed status, so callers who need the cause must use
// util_dim_build_dim_comp.
void cygadk(const int *model, const int *ident, const int *component, int *kind, double *thickness, int *colour,
            int *texture, int *plot_type, double *coordinates, int *status)
{
    (void)model;
    *status = util_dim_build_dim_comp(dim2_address(*ident), *component, 1, kind, thickness, colour, texture,
                                      plot_type, coordinates) != 0
                  ? DIM2_STATUS_FAILED
                  : 0;
}
