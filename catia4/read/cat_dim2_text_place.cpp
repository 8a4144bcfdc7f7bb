// Where a dimension's texts stand: their colour and thickness, the distance
// from the carrying line, the gap beside a prefix or suffix, the offset
// along the line, the orientation, the carrying line itself with its angle,
// and the stored text position of a chained annotation. Sub-record 161 keeps
// these at positions that move with the optional components the annotation
// has, which is why every reader first asks the component layout.
#include <cmath>

#include "catia4/read/cat_dim2_value_text.h"
#include "platform/math_constants.h"

namespace {

// The component layout and the head fields every reader here needs.
struct Place_inputs {
    // Layout numbers from util_dim_comp_layout. The readers below use them as multipliers in their
    // offset sums, so a 0 shifts nothing.
    int g = 0, d = 0, e1 = 0, e2 = 0, t1 = 0, t2 = 0, k = 0, c = 0;
    int T = 0, sub = 0, s = 0;
    int w1 = 0;
    Dim2_areas a{};
};

// Each step moves its error code into a range of its own, so a layout error of -4 comes back as
// -14 and a type error of -4 as -24. A record that is absent or too short gives -2.
int read_inputs(int address, const Dim2_subrecord &s161, Place_inputs *in)
{
    if (s161.missing()) return -2;
    const int lc = util_dim_comp_layout(address, &in->g, &in->d, &in->e1, &in->e2, &in->t1, &in->t2, &in->k, &in->c);
    if (lc != 0) return lc - 10;
    const int kc = util_dim_type(address, &in->T, &in->sub);
    if (kc != 0) return kc - 20;
    const int sc = util_dim_standard(address, &in->s);
    if (sc != 0) return sc - 30;
    in->w1 = s161.word(1);
    in->a = dim2_areas(s161);
    return s161.overrun ? -2 : 0;
}

int flag(bool x)
{
    return x ? 1 : 0;
}

}  // namespace

double dim2_asin(double x)
{
    // A chord a rounding longer than the diameter still means a half turn;
    // fmin also takes a NaN to the bound.
    return std::asin(std::fmax(-1.0, std::fmin(1.0, x)));
}

// Brings an angle into the range from 0 up to a full turn: -PI/2 becomes 3*PI/2 and 5*PI becomes
// PI. Infinite and NaN input gives 0.
double dim2_normalise_angle(double angle)
{
    if (!std::isfinite(angle)) return 0;
    // Testing for near zero first keeps a tiny negative such as -0.00001 from turning into almost
    // a full turn.
    if (std::fabs(angle) < 0.0001) return 0;
    // The fmod bounds the two loops below to some 32 steps; without it a huge angle could take
    // very long, or never change when 2*PI is lost in rounding.
    if (std::fabs(angle) > 64 * PI_V4) angle = std::fmod(angle, 2 * PI_V4);
    while (angle >= 2 * PI_V4) angle -= 2 * PI_V4;
    while (angle < 0) angle += 2 * PI_V4;
    return angle;
}

// ---- attributes ---------------------------------------------------------------------------------------

int util_dim_text_attributes(int address, int *colour, double *thickness, int *texture)
{
    Dim2_subrecord s(address, 161);
    Place_inputs in;
    const int ic = read_inputs(address, s, &in);
    if (ic != 0) return ic;
    const int not6 = flag(in.T != 6);
    // V sums what the optional components add before the colour word, D what they add before the
    // thickness real. With all layout numbers 0, type 1 reads word 2 and real 12; setting e1 to 1
    // moves them to word 3 and real 16.
    const int V = in.e1 + flag(in.t1 > 0) + 2 * in.e2 + 2 * in.d + in.g * not6;
    const int D = in.e2 + 4 * in.e1 + 5 * in.d + 8 * in.k - 2 * in.k * flag(in.s == 2) +
                  flag(in.t1 > 0 || in.t2 > 0) + 2 * in.t1 + 2 * in.t2 + 2 * in.d * flag(in.T == 6) + in.g * not6;
    int X = V + 2, Y = 0;
    switch (in.T) {
    case 1: case 2: Y = D + 12; break;
    case 3: Y = D + 11; break;
    case 4: {
        int form = 0;
        if (util_dim_radius_form(address, &form) != 0) return -6;
        Y = D + 14;
        // The two shifts add up: a type 4 with w1 equal to 2 and a non-zero form reads at V + 5
        // and D + 23.
        if (in.w1 == 2) X += 1, Y += 3;
        if (form) X += 2, Y += 6;
        break;
    }
    case 5:
        Y = D + 15;
        // Sub-type 6 is tested before w1, so the two shifts are not combined. With d equal to 1
        // and the other layout numbers 0, V is 2 and D is 5, which leads to word 5 and real 25.
        if (in.sub == 6) X += 1, Y += 3 + (in.d == 1 ? 2 : 0);
        else if (in.w1 == 2) X += 1, Y += 3;
        break;
    case 6: Y = D + 14; break;
    default: return -4;
    }
    const int c = s.word(in.a.W + X);
    const double t = s.real4(4 * (in.a.A + Y));
    // The outputs are written only after this check, so a failed call leaves all three as they
    // were.
    if (s.overrun) return -2;
    *colour = c;
    *thickness = t;
    *texture = 1;
    return 0;
}

// ---- distances ----------------------------------------------------------------------------------------

int util_dim_text_distances(int address, float *distance, float *gap, float *offset, int *position)
{
    Dim2_subrecord s(address, 161);
    Place_inputs in;
    const int ic = read_inputs(address, s, &in);
    if (ic != 0) return ic;
    const int not6 = flag(in.T != 6), is6 = flag(in.T == 6), ansi = flag(in.s == 2);
    // Nb is the shift of the position byte, F that of the gap, and E that of the line distance and
    // the offset reals. With all layout numbers 0 and a standard other than 2, type 1 reads gap 7,
    // distance 14, position byte 38 and offset 19.
    const int Nb = 3 * in.e2 + in.e1 + 2 * in.k + 2 * in.t1 + 6 * in.d + 2 * in.t2 + 2 * in.d * is6 +
                   flag(in.d && in.e1) + 6 * in.g * not6 + 2 * in.c + 5 * flag(in.g && in.c) - flag(ansi && in.d == 1);
    const int F = in.e2 + 4 * in.e1 + 8 * in.k - 2 * in.k * ansi;
    const int E = F + 5 * in.d + flag(in.t1 > 0 || in.t2 > 0) + 2 * in.t1 + 2 * in.t2 + 2 * in.d * is6 +
                  in.g * not6 + 4 * in.c;
    int R = 0, L = 0, P = 0, O = 0;
    if (!ansi) {
        switch (in.T) {
        case 1: case 2: R = F + 7, L = E + 14, P = Nb + 38, O = E + 19; break;
        case 3: R = F + 7, L = E + 13, P = Nb + 38, O = E + 18; break;
        case 4: R = F + 9, L = E + 16, P = Nb + 36, O = E + 21; break;
        case 5: R = F + 9, L = E + 17, P = Nb + 40, O = E + 22; break;
        case 6: R = F + 7, L = F + 16, P = Nb + 31, O = E + 21; break;
        default: return -4;
        }
    } else {
        switch (in.T) {
        case 1: case 2: R = F + 7, P = Nb + 31, O = E + 18; break;
        case 3: R = F + 7, P = Nb + 31, O = E + 17; break;
        case 4: R = F + 9, P = Nb + 33, O = E + 20; break;
        case 5: R = F + 9, P = Nb + 33, O = E + 21; break;
        case 6: R = F + 7, P = Nb + 24, O = E + 20; break;
        default: return -4;
        }
    }
    // These corrections come on top of the table above. For type 4 the form alone does not move
    // the gap; with w1 equal to 2 as well, and d and t2 at 0, R grows by 11, L and O by 9 and P by
    // 3.
    if (in.T == 4) {
        int form = 0;
        if (util_dim_radius_form(address, &form) != 0) return -6;
        if (form) P += 2, L += 6, O += 6;
        if (in.w1 == 2) P += 1, R += 6 * form + 5 + 5 * in.d + 2 * in.t2, L += 3, O += 3;
    } else if (in.T == 5 && in.sub == 6) {
        P += 1, R += 6, L += 3, O += 3;
        if (in.d == 1) L += 2, O += 2;
    } else if (in.T == 5 && in.w1 == 2) {
        P += 1, R += 6 + 5 * in.d + 2 * in.t2, L += 3, O += 3;
    }
    const float g = static_cast<float>(s.real4(4 * (in.a.A + R)));
    // For standard 2 no L was set, so the distance is 0 without a read; otherwise real 0 of the
    // area would be taken for it.
    float line = ansi ? 0.0f : static_cast<float>(s.real4(4 * (in.a.A + L)));
    if (s.overrun) return -2;
    // A non-zero d overrides the distance with 1 under either standard.
    if (in.d) line = 1;
    *gap = g;
    *distance = line;
    // Here the call succeeds with offset 0 but leaves *position untouched, so a caller has to set
    // it beforehand.
    if (!in.g && in.T != 6) {
        *offset = 0;
        return 0;
    }
    int n = 0;
    const int nc = util_dim_line_comp_count(address, &n);
    if (nc != 0) return nc - 40;
    *position = 0;
    const int code = s.byte(in.a.B + (in.T == 6 && n == 1 ? P - 1 : P));
    // Picks one of four neighbouring reals by line count and position code. With two lines, code 2
    // reads slot 1 for type 6 but slot 2 for the others, because the two layouts order the slots
    // differently. For type 1 with g equal to 1 and the rest 0, O is 20, so that read lands on
    // real 22.
    int j = 0;
    if (in.T == 6) j = n == 2 ? (code == 2 ? 1 : 3) : (code == 2 ? 0 : 2);
    else j = n == 2 ? (code == 2 ? 2 : 3) : (code == 2 ? 0 : 1);
    const float o = static_cast<float>(s.real4(4 * (in.a.A + O + j)));
    if (s.overrun) return -2;
    *position = code;
    *offset = o;
    return 0;
}

// ---- orientation, carrying line and angles ------------------------------------------------------------

int util_dim_text_orient(int address, int *mode, int *reference, double *angle)
{
    Dim2_subrecord s(address, 161);
    Place_inputs in;
    const int ic = read_inputs(address, s, &in);
    if (ic != 0) return ic;
    const int ansi = flag(in.s == 2);
    const int G = 3 * in.e2 + in.e1 + 2 * in.k + 6 * in.d + flag(in.d && in.e1) + 2 * in.t1 + 2 * in.t2 + in.c +
                  2 * in.d * flag(in.T == 6) - flag(ansi && in.d == 1);
    // M is the mode byte, with the reference four bytes after it; N selects the eight-byte real of
    // the angle. N of 5 gives byte offset 56, and 6, used for type 5 with sub-type 6, gives 64.
    int M = 0, N = 5;
    switch (in.T) {
    case 1: case 2: case 3: M = ansi ? G + 8 : G + 14; break;
    case 4: {
        M = ansi ? G + 10 : G + 12;
        if (in.w1 == 2) M += 1;
        int form = 0;
        if (util_dim_radius_form(address, &form) != 0) return -6;
        if (form) M += 2;
        break;
    }
    case 5:
        M = ansi ? G + 10 : G + 16;
        if (in.sub == 6) M += 1, N = 6;
        else if (in.w1 == 2) M += 1;
        break;
    case 6: M = ansi ? G + 14 : G + 20; break;
    default: return -4;
    }
    const int m = s.byte(in.a.B + M), r = s.byte(in.a.B + M + 4);
    const double a = s.real8(16 + 8 * N);
    if (s.overrun) return -2;
    *mode = m;
    *reference = r;
    *angle = a;
    return 0;
}

int util_dim_text_line(int address, int component_class, int *plot_type, double coordinates[6])
{
    int kind = 0, sub_kind = 0;
    const int kc = util_dim_type(address, &kind, &sub_kind);
    if (kc != 0) return kc - 10;
    // Code 1 selects the dimension line. It stays in force for kinds other than 1 and 3, for
    // position 0, and when the line codes cannot be read.
    int line_code = 1, position = 0;
    if (kind == 1 || kind == 3) {
        const int pc = util_dim_chain_position(address, &position);
        if (pc != 0) return pc - 20;
        int codes[4] = {0, 0, 0, 0};
        if (position != 0 && util_dim_line_codes(address, codes) == 0) line_code = codes[0];
    }
    int component_kind = 0, colour = 0, texture = 0;
    double thickness = 0;
    if (line_code == 1 || line_code == 3) {
        int n = 0;
        const int nc = util_dim_line_comp_count(address, &n);
        if (nc != 0) return nc - 30;
        const int bc = util_dim_build_dim_comp(address, n, component_class, &component_kind, &thickness, &colour,
                                               &texture, plot_type, coordinates);
        return bc != 0 ? bc - 40 : 0;
    }
    int j = 0;
    const int ec = util_dim_ext_line_count(address, &j);
    if (ec != 0) return ec - 50;
    int v = 2;
    {
        Dim2_subrecord s163(address, 163);
        if (!s163.missing()) v = s163.low(0);
    }
    // The count in j also serves as the number of the line to build, so unless one of these cases
    // resets it to 1, the last extension line is used.
    if (position == 4) {
        if (v == 2) j = 1;
    } else if (j == 2 && v == 1) {
        j = 1;
    }
    int line_number = 0;
    const int bc =
        util_dim_build_ext_comp(address, j, &line_number, &thickness, &colour, &texture, plot_type, coordinates);
    return bc != 0 ? bc - 60 : 0;
}

// If the line cannot be built, the value already in *line_angle is normalised and used, so the
// caller must set it first. Both angles are then still written, though the return code is not 0.
int util_dim_text_angle(int address, double *line_angle, double *text_angle)
{
    *text_angle = 0;
    int mode = 0, reference = 0;
    double stored = 0;
    const int oc = util_dim_text_orient(address, &mode, &reference, &stored);
    if (oc != 0) return oc - 10;
    int plot = 0;
    double p[6] = {0, 0, 0, 0, 0, 0};
    const int lc = util_dim_text_line(address, 0, &plot, p);
    if (lc == 0) {
        if (plot == 2) {
            const double chord = std::hypot(p[2] - p[0], p[3] - p[1]);
            const double radius = std::hypot(p[0] - p[4], p[1] - p[5]);
            // Half the chord over the radius is the sine of half the sweep. Turning the start
            // radius by that half angle points at the middle of the arc, and the tangent there is
            // the line angle. With centre (0,0), start (1,0) and end (0,1), the half angle is PI/4
            // and the tangent -PI/4, normalised to 7*PI/4.
            const double a = dim2_asin(chord / (2 * radius));
            const double rx = p[0] - p[4], ry = p[1] - p[5];
            const double ux = std::cos(a) * rx - std::sin(a) * ry, uy = std::sin(a) * rx + std::cos(a) * ry;
            *line_angle = std::atan2(-ux, uy);
        } else {
            double dx = p[2] - p[0], dy = p[3] - p[1];
            const double ex = p[0] - p[2], ey = p[1] - p[3];
            // Reverses a line that runs to the left, or straight down, so the angle does not
            // depend on which end is stored first. A line from (10,0) to (0,0) gives 0, and one
            // from (0,5) to (0,0) gives PI/2.
            if (ex > 0.0001 || (std::fabs(ex) < 0.0001 && ey > 0.0001)) dx = -dx, dy = -dy;
            *line_angle = std::atan2(dy, dx);
        }
    }
    *line_angle = dim2_normalise_angle(*line_angle);
    // Only reference 3 ties the text to the line. Mode 2 on a line at PI/4 then gives 3*PI/4; the
    // sum is not normalised again, so it can exceed a full turn.
    const double e = reference == 3 ? *line_angle : 0;
    switch (mode) {
    case 1: case 3: *text_angle = e; break;
    case 2: case 4: *text_angle = PI_V4 / 2 + e; break;
    case 5: *text_angle = stored + e; break;
    default: *text_angle = 0; break;
    }
    return lc != 0 ? lc - 20 : 0;
}

// ---- chained text position ----------------------------------------------------------------------------

int util_dim_chain_text_pos(int address, int *position, double *offset, double *length2, double *angle)
{
    Dim2_subrecord s(address, 161);
    if (s.missing()) return -2;
    Place_inputs in;
    const int lc = util_dim_comp_layout(address, &in.g, &in.d, &in.e1, &in.e2, &in.t1, &in.t2, &in.k, &in.c);
    if (lc != 0) return lc - 10;
    if (!in.c) return -3;
    const int kc = util_dim_type(address, &in.T, &in.sub);
    if (kc != 0) return kc - 20;
    const int sc = util_dim_standard(address, &in.s);
    if (sc != 0) return sc - 30;
    const Dim2_areas a = dim2_areas(s);
    const bool ansi = in.s == 2;
    const int angular = flag(in.T == 3);
    // G1 is the shift for bytes and G4 and G4b those for reals. Raising g by one moves them by 11,
    // 5 and 8; type 3 sits one real earlier, hence the subtraction of angular.
    const int G1 = 3 * in.e2 + in.e1 + 6 * in.d + flag(in.d && in.e1) + 2 * in.t1 + 2 * in.t2 + 11 * in.g -
                   flag(ansi && in.d == 1);
    const int G4 = in.e2 + 4 * in.e1 + 5 * in.d + flag(in.t1 > 0 || in.t2 > 0) + 2 * in.t1 + 2 * in.t2 + 5 * in.g -
                   angular;
    const int G4b = G4 + 3 * in.g;
    auto byte = [&](int n) { return s.byte(a.B + n); };
    auto real = [&](int n) { return s.real4(4 * (a.A + n)); };
    const int b1 = byte(ansi ? G1 + 38 : G1 + 45);
    int status = 0;
    if (b1 == 2) {
        if (byte(ansi ? G1 + 42 : G1 + 49) == 3) {
            *position = 1;
            *offset = real(ansi ? G4 + 24 : G4 + 25);
            int n = 0;
            const int ec = util_dim_ext_line_count(address, &n);
            if (ec != 0) {
                // A failure here leaves position and offset set, but the length and the angle are
                // then skipped.
                status = ec - 40;
            } else {
                double ext_offset = 0, overrun = 0, gap = 0, ext_angle = 0, thickness = 0;
                int colour = 0, texture = 0;
                const int pc = util_dim_ext_line_params(address, n, &ext_offset, &overrun, &gap, &ext_angle,
                                                        &thickness, &colour, &texture);
                if (pc != 0) status = pc - 50;
                else *offset -= overrun;
            }
        } else {
            *position = 2;
            *offset = real(ansi ? G4 + 25 : G4 + 26);
        }
        if (status == 0) *length2 = ansi ? 0 : real(G4b + 35);
    } else {
        if (byte(ansi ? G1 + 41 : G1 + 48) == 3) {
            *position = 3;
            *offset = real(ansi ? G4 + 22 : G4 + 23);
        } else {
            *position = 4;
            *offset = real(ansi ? G4 + 23 : G4 + 24);
        }
        *length2 = real(ansi ? G4b + 36 : G4b + 38);
    }
    if (status == 0) {
        const int b4 = byte(ansi ? G1 + 39 : G1 + 46);
        *angle = b4 == 2 ? PI_V4 / 2 : b4 == 3 ? s.real8(64) : 0;
    }
    if (s.overrun) return -2;
    // Runs last because it replaces position 3 or 4 with 5, while the offset and length read for
    // that position are kept.
    if (status == 0 && in.g && b1 != 2) *position = 5;
    return status;
}
