// The layout of a dimension's texts: for one text of the annotation's text
// list, its centre, size, angle and attributes, placed along the line that
// carries it (the dimension line, or for some chained annotations an
// extension or leader line). Also the number of texts the callers loop over
// and how the dual line is aligned to the primary line.
//
// Everything that does not depend on the text asked for (the carrying line,
// the distances, the angles, the reference frame of each of the two lines)
// is read once per annotation and kept with the text list, because the
// texts step, every mask edge and the graphics ask for every text in turn.
#include <cmath>
#include <cstring>

#include "catia4/read/cat_dim2_value_text.h"
#include "catia4/read/cat_read_state.h"
#include "catia4/read/cat_drawings.h"
#include "platform/math_constants.h"

namespace {

// One tolerance for drawing lengths, unit vector components, and angles in radians and degrees
// alike.
constexpr double EPS = 0.0001;
// The room beside a chamfer sign in the layout is the double 0.857; the
// boxes drawn around the texts hold it in single precision, as they say.
constexpr double CHAMFER_ROOM = 0.857;

using Vec = Dim2_vec;
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator-(Vec a) { return {-a.x, -a.y}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s}; }
double length(Vec a) { return std::hypot(a.x, a.y); }
// Counter-clockwise for a positive angle: (1, 0) turned by PI_V4 / 2 becomes (0, 1).
Vec turned(Vec a, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    return {c * a.x - s * a.y, s * a.x + c * a.y};
}

// Reads left to right, or upwards: the test that turns a direction round.
bool reads_backwards(Vec u)
{
    // An x within EPS of zero counts as vertical, and then the sign of y decides: (0, -1) is
    // backwards, (0, 1) is not.
    return (std::fabs(u.x) < EPS && u.y < 0) || u.x < -EPS;
}



// The layout of a single annotation, keyed by its address. The flag says that the reads were
// tried, not that they succeeded: a failure is kept as well, in status.
bool &kept_valid = cat_read_state.dim2.layout_kept_valid;
Layout_inputs &kept = cat_read_state.dim2.layout_kept;

bool ansi(const Layout_inputs &in)
{
    return in.sigma == 2;
}

// The reference frame and start point of line L (0 primary, 1 dual).
int frame_line(const Layout_inputs &in, int L, Line_frame *f)
{
    // Works in steps: a base point B on the carrying line, the reading direction u with v across
    // it, then the middle S of the text line, set off from B along k, and last the start point Q.
    // Both lines run through the same steps and use the wider width Wmax, which keeps them aligned
    // to each other.
    const Dim2_text_list &list = *in.list;
    const int address = in.address;
    const double Wmax = std::max(list.W1, list.W2);
    const double Wline = L ? list.W2 : list.W1, Hline = L ? list.H2 : list.H1;
    const bool has_dual = list.s != DIM2_NO_DUAL_LINE;
    const Vec P0{in.p[0], in.p[1]}, P1{in.p[2], in.p[3]}, C{in.p[4], in.p[5]};
    double theta_l = in.theta_l, theta_t = in.theta_t;
    // Taken before the branches below replace theta_l or theta_t, so rho stays the angle between
    // text and line as read.
    const double rho = in.theta_t - in.theta_l;
    double d = in.d;

    int c = 0;
    if (util_dim_chain_position(address, &c) != 0) c = 0;
    // The first line code, read for chained distance and angular annotations;
    // 1, the carrying line's own fallback, when it is not read.
    int lambda1 = 1;
    bool codes_read = false;
    if (c != 0 && (in.t == 1 || in.t == 3)) {
        int codes[4] = {0, 0, 0, 0};
        if (util_dim_line_codes(address, codes) == 0) {
            lambda1 = codes[0];
            codes_read = true;
        }
    }
    int chain_code = 0;
    double a = 0, o = 0, chain_angle = 0;
    bool chain_pos = false;
    if (c != 0) chain_pos = util_dim_chain_text_pos(address, &chain_code, &a, &o, &chain_angle) == 0;

    Vec B, u, v, e, m;
    double alpha = 0;
    if (in.plot == 2 && c != 0 && chain_pos) {
        theta_t = chain_angle;
        const Vec r = P1 - C;
        const double Rr = length(r);
        // The distance a is measured along the arc, so dividing by the radius gives the turn in
        // radians: a = 5 on radius 50 turns by 0.1 clockwise from P1.
        const Vec q = turned(r, -a / Rr);
        m = q * (1 / Rr);
        e = {m.y, -m.x};
        theta_l = std::atan2(e.y, e.x);
        alpha = theta_l + theta_t;
        u = {std::cos(alpha), std::sin(alpha)};
        v = {-std::sin(alpha), std::cos(alpha)};
        const double lift = std::fabs(std::sin(theta_t));
        Vec z;
        if (reads_backwards(u)) v = -v;
        else z = e * (lift * Hline);
        B = C + q + z + u * (0.5 * Wmax + lift * o) - v * (lift * o);
        // v was turned only to place B. It must match u again here, because the common step
        // further down turns u, v and k together.
        v = {-std::sin(alpha), std::cos(alpha)};
    } else if (in.plot == 2) {
        // Half the angle over the chord: a chord of 10 on radius 10 gives asin(0.5), 30 degrees to
        // the middle of a 60 degree arc. A chord cannot tell 120 degrees from 240, and for t = 3
        // half the stored angle is used instead, with its sense.
        double beta = dim2_asin(length(P1 - P0) / (2 * length(P0 - C)));
        if (in.t == 3) {
            Dim2_subrecord s164(address, 164);
            if (s164.missing()) return -3;
            Dim2_subrecord s163(address, 163);
            if (s163.missing()) return -4;
            const double measured = s164.real8(8);
            const int way = s164.low(0);
            if (s164.overrun) return -3;
            beta = measured / 2;
            if (way == 2) beta = -beta;
        }
        const Vec q = turned(P0 - C, beta);
        B = C + q;
        m = q * (1 / length(q));
        e = {m.y, -m.x};
        // A chained annotation does not read the mode and keeps 1, so under ansi its text is
        // horizontal.
        int mode = 1;
        if (c == 0) {
            const int mc = util_dim_chain_mode(address, &mode);
            if (mc != 0) return mc - 80;
        }
        if (ansi(in) && mode > 0) {
            alpha = 0;
        } else {
            theta_l = std::atan2(e.y, e.x);
            alpha = theta_l + rho;
        }
        u = {std::cos(alpha), std::sin(alpha)};
        v = {-std::sin(alpha), std::cos(alpha)};
    } else if ((in.t == 1 || in.t == 3) && c != 0 && codes_read && lambda1 != 3 && chain_pos) {
        theta_t = chain_angle;
        const double L1 = length(P1 - P0);
        // Coinciding end points would divide by zero, so the line is then taken as horizontal.
        e = L1 > 0 ? (P1 - P0) * (1 / L1) : Vec{1, 0};
        m = {-e.y, e.x};
        theta_l = std::atan2(e.y, e.x);
        // The drawing angle takes the chain angle as read; only the angle
        // that sizes the offsets below is turned into the reading half.
        const double theta_0 = theta_t;
        alpha = theta_l + theta_t;
        if (theta_t > PI_V4 / 2 && theta_t <= 3 * PI_V4 / 2) theta_t += PI_V4;
        theta_t = dim2_normalise_angle(theta_t);
        alpha = dim2_normalise_angle(alpha);
        u = {std::cos(alpha), std::sin(alpha)};
        v = {-std::sin(alpha), std::cos(alpha)};
        // For lambda1 = 1 v is not turned along with u; its side is settled below by the range of
        // theta_0.
        if (reads_backwards(u)) {
            u = -u;
            if (lambda1 != 1) v = -v;
        }
        // Half the text width as projected on the line: Wmax = 20 at 60 degrees takes 5. For
        // lambda1 = 1 the text is placed from P1 back towards P0, otherwise beyond P1.
        const double cw = 0.5 * Wmax * std::fabs(std::cos(theta_t));
        const double lift = std::fabs(std::sin(theta_t));
        if (lambda1 == 1) {
            B = P1 - e * (a + cw);
            if (!has_dual) B = B + m * (o + 0.5 * Wmax * lift);
            if (PI_V4 - EPS <= theta_0 && theta_0 < 2 * PI_V4 - EPS) v = -v;
        } else if (has_dual || ansi(in)) {
            B = P1 + e * (a + cw + 0.5 * Hline * lift);
        } else {
            B = P1 + e * (a + cw + 0.5 * Hline * lift) - v * (0.5 * Hline - o);
        }
        // B is already set off by the chain's own distances, so in.d must not be added to the
        // shift below.
        d = 0;
    } else {
        const double L1 = length(P1 - P0);
        const Vec e0 = L1 > 0 ? (P1 - P0) * (1 / L1) : Vec{1, 0};
        B = (P0 + P1) * 0.5;
        // The displacement follows e0, from P0 to P1 as stored, and not e, which is turned to the
        // right or upwards afterwards. A lambda of 6 moves by 6 when mu is 1, otherwise by 3.
        B = B + e0 * (in.mu == 1 ? in.lambda : in.lambda / 2.0);
        e = e0;
        const double dx = P0.x - P1.x, dy = P0.y - P1.y;
        if (dx > EPS || (std::fabs(dx) < EPS && dy > EPS)) e = -e;
        m = {-e.y, e.x};
        alpha = dim2_normalise_angle(theta_t);
        u = {std::cos(alpha), std::sin(alpha)};
        v = {-std::sin(alpha), std::cos(alpha)};
        if (reads_backwards(u)) u = -u, v = -v;
        Dim2_subrecord s163(address, 163);
        if (s163.missing()) return -4;
        const int placement = in.t == 6 ? s163.low(34) : s163.high(2);
        const double room = Wmax * std::cos(rho);
        // A line too short for its text moves the text by half the shortfall: with room 30 and L1
        // = 20 the centre goes from 10 to 15, so without displacement the text starts at P0 and
        // runs past P1.
        if ((in.sigma == 1 || (ansi(in) && placement == 2)) && L1 < room) B = B + e0 * (0.5 * (room - L1));
    }

    // The two text lines are stacked along k: the normal of the carrying line for t = 6 with sigma
    // 1, otherwise the text's own v.
    Vec k = in.t == 6 && in.sigma == 1 ? m : v;
    if (reads_backwards(u)) u = -u, v = -v, k = -k;

    double shift = d;
    const int n = list.n;
    // s is the index of the first dual text. The minimum keeps the primary range inside the list
    // when there is no dual line.
    const int first = L ? list.s : 0, end = L ? n : std::min(n, list.s);
    for (int j = first; j < end; ++j) {
        // Kind 9 stands above its line and kind 10 below, and each pushes the line away by 1.5
        // times its height. The signs swap for the dual line because its shift is subtracted
        // later: a kind 9 of height 4 moves either line by 6 against k.
        if (list.kind[j] == 9) shift += L ? 1.5 * list.height[j] : -1.5 * list.height[j];
        if (list.kind[j] == 10) shift += L ? -1.5 * list.height[j] : 1.5 * list.height[j];
    }
    const bool chained = c != 0 && lambda1 != 3;
    Vec S;
    if (L) {
        const double H2 = list.H2;
        if (ansi(in)) {
            S = B - k * shift;
            if (chained) S = S - k * (0.5 * H2);
            if (in.ansi_dual) S = S - k * (0.5 * H2);
        } else if (in.t == 6) {
            // For t = 6 the text is slanted against the line, so half the height of its turned box
            // is used, made up of both its height and its width.
            S = B - k * (shift + 0.5 * H2 * std::fabs(std::cos(rho)) + 0.5 * list.W2 * std::fabs(std::sin(rho)));
        } else {
            S = B - k * (shift + 0.5 * H2);
            if (chained) S = S - k * (0.5 * H2);
        }
    } else {
        const double H1 = list.H1;
        const bool chain_rule = c != 0 && has_dual && (lambda1 == 1 || (lambda1 == 2 && in.t == 1));
        if (ansi(in)) {
            S = B + k * shift;
            if (chain_rule) S = S + k * (0.5 * H1);
            if (in.ansi_dual) S = S + k * (0.5 * H1);
        } else if (in.t == 6) {
            S = B + k * (shift + 0.5 * H1 * std::fabs(std::cos(rho)) + 0.5 * list.W1 * std::fabs(std::sin(rho)));
        } else {
            S = B + k * (shift + 0.5 * H1);
            if (chain_rule) S = S + k * (0.5 * H1);
        }
    }

    int separator = 0, colour = 0, alignment = 0;
    double thickness = 0;
    // Alignment 2 centres, and so does the 0 left in place when the call succeeds without setting
    // one. With Wmax 30, Wline 20 and S at 0, alignment 1 starts at -15, 3 at -5 and centring at
    // -10.
    if (util_dim_dual_layout(address, &separator, &thickness, &colour, &alignment) != 0) alignment = 2;
    if (alignment == 1) f->Q = S - u * (0.5 * Wmax);
    else if (alignment == 3) f->Q = S + u * (0.5 * Wmax - Wline);
    else f->Q = S - u * (0.5 * Wline);

    double angle = std::atan2(u.y, u.x) * 180 / PI_V4;
    // Without this a tiny negative angle would come out of the loops below as nearly 360.
    if (std::fabs(angle) < EPS) angle = 0;
    while (angle >= 360) angle -= 360;
    while (angle < 0) angle += 360;
    f->u = u;
    f->v = v;
    f->angle = angle;
    return 0;
}

// The inputs of the annotation at address, read once and kept.
const Layout_inputs &layout_inputs(int address)
{
    const Dim2_text_list *list = nullptr;
    const int lc = dim2_text_list(address, &list);
    if (kept_valid && kept.address == address) return kept;
    kept = Layout_inputs{};
    // Set before the reads, so an annotation that fails is not read again for each text; later
    // calls get the kept status.
    kept_valid = true;
    kept.address = address;
    Layout_inputs &in = kept;
    // A pointer and not a copy: the kept layout is usable only as long as the list it points to.
    in.list = list;
    if (lc != 0) return in.status = lc - 10, in;
    const int tc = util_dim_text_line(address, 1, &in.plot, in.p);
    if (tc != 0) return in.status = tc - 20, in;
    in.mu = 0;
    if (util_dim_text_distances(address, &in.d, &in.g, &in.lambda, &in.mu) != 0) return in.status = -29, in;
    const int sc = util_dim_standard(address, &in.sigma);
    if (sc != 0) return in.status = sc - 40, in;
    // For ansi with a dual line the distance read above is replaced by 2, and ansi_dual adds half
    // a text height in frame_line.
    if (in.sigma == 2 && in.list->s != DIM2_NO_DUAL_LINE) {
        in.d = 2;
        in.ansi_dual = true;
    }
    const int ac = util_dim_text_attributes(address, &in.colour, &in.thickness, &in.texture);
    if (ac != 0) return in.status = ac - 50, in;
    // From here on the attributes are good even if a later read fails, and
    // util_dim_build_text_layout hands them out before it looks at status.
    in.attributes = true;
    const int gc = util_dim_text_angle(address, &in.theta_l, &in.theta_t);
    if (gc != 0) return in.status = gc - 60, in;
    const double theta_c = std::atan2(in.p[3] - in.p[1], in.p[2] - in.p[0]);
    // The end points outweigh the stored line angle. Both angles move together to keep their
    // difference: 0 and 90 degrees on a line at 30 become 30 and 120.
    if (!ansi(in) && std::fabs(in.theta_l - theta_c) > EPS) {
        in.theta_t = in.theta_t - in.theta_l + theta_c;
        in.theta_l = theta_c;
    }
    const int kc = util_dim_type(address, &in.t, &in.sub);
    if (kc != 0) return in.status = kc - 70, in;
    // Has to come last, since frame_line uses all the inputs above. Each line has its own status,
    // so a failed dual line does not stop the texts of the primary one.
    for (int L = 0; L < 2; ++L) in.line[L].status = frame_line(in, L, &in.line[L]);
    return in;
}

// Sums of widths over texts j in [from, to) of the kinds given (0 ends).
double widths(const Dim2_text_list &l, int from, int to, const int *kinds, double plus = 0)
{
    // plus is added once for each text that matches, which puts a gap beside each. An empty range
    // gives 0.
    double sum = 0;
    for (int j = from; j < to; ++j)
        for (const int *k = kinds; *k; ++k)
            if (l.kind[j] == *k) sum += l.width[j] + plus;
    return sum;
}

double first_height(const Dim2_text_list &l, int from, int to, int kind)
{
    for (int j = from; j < to; ++j)
        if (l.kind[j] == kind) return l.height[j];
    return 0;
}

// The widest tolerance run of the line's texts [from, to).
double widest_tolerance(const Dim2_text_list &l, int from, int to)
{
    // Tolerance kinds 2 to 5 are stacked over the same stretch, so the longest run counts and not
    // their sum: kind 2 of width 8 and kind 3 of width 10 take 10.
    double widest = 0;
    for (int b = 2; b <= 5; ++b) {
        const int kinds[3] = {b, b + 500, 0};
        widest = std::max(widest, widths(l, from, to, kinds));
    }
    return widest;
}

}  // namespace

// Has to run before an address can stand for another annotation, because the address is all that
// the kept layout is checked against.
void reset_dim_text_layout(void)
{
    kept_valid = false;
    kept = Layout_inputs{};
}

// i counts from 1. x is the distance from the start Q of the text line to the left edge of the
// text, y the offset of its centre across the line; the two meet in the centre computed at the
// end. On an error info may already be partly filled.
int util_dim_build_text_layout(int address, int i, Dim2_text_info *info, int *dual_line)
{
    const Layout_inputs &in = layout_inputs(address);
    if (in.attributes) {
        info->colour = in.colour;
        info->thickness = in.thickness;
        info->texture = in.texture;
    }
    if (in.status != 0) return in.status;
    const Dim2_text_list &l = *in.list;
    const int k = i - 1;
    if (k < 0 || k >= l.n) return -80;

    const int K = l.kind[k];
    const double w = l.width[k], h = l.height[k];
    info->mode = 1;
    info->position[2] = info->position[3] = 0;
    info->kind = K;
    const int plain_kind = K > 500 ? K - 500 : K > 400 ? K - 400 : K;
    info->formatted = (plain_kind >= 1 && plain_kind <= 5) || K == 101 || K == 117 || K == 201 || K == 217;
    info->size[0] = w;
    info->size[1] = h;
    info->size[2] = 0;
    info->size[3] = 0.2;
    for (int &flag : info->flags) flag = 1;
    const int count = std::min(l.count[k], DIM2_TEXT_MAX);
    info->n = count;
    if (count > 0) std::memcpy(info->characters, l.chars + l.start[k], static_cast<size_t>(count));
    const bool marked = l.count[k] > 0 && dim2_is_mark(static_cast<unsigned char>(l.chars[l.start[k]]));
    int font_kind = 0;
    float f1 = 1, f2 = 1, f3 = 1;
    char name[16] = {};
    get_graphism_font(l.font[k], 4, name, &font_kind, &f1, &f2, &f3);
    std::memcpy(info->font_name, name, 8);
    info->font_name[8] = '\0';
    // Kinds 101 and 117 belong to the primary line even when they are listed after the first dual
    // text.
    const int L = k >= l.s && K != 101 && K != 117 ? 1 : 0;
    *dual_line = static_cast<short>(L);
    const Line_frame &f = in.line[L];
    if (f.status != 0) return f.status;

    // The line's texts and those before this one.
    const int from = L ? l.s : 0, to = L ? l.n : std::min(l.n, l.s);
    // Because of those kinds k can lie outside the line's range; the clamp keeps the sums from
    // running into the other line's texts.
    const int before = std::max(from, std::min(k, to));
    const double g = in.g;
    const double Tmax = widest_tolerance(l, from, to);
    const double lift = marked ? 0.2 * h : 0;
    static const int k1[] = {1, 501, 0}, k7[] = {7, 0}, k15[] = {15, 0}, k7_11[] = {7, 11, 0},
                     k15_16[] = {15, 16, 0}, k7_8_11[] = {7, 8, 11, 0}, k1_7_8_11[] = {1, 7, 8, 11, 0},
                     k101[] = {101, 0}, k117[] = {117, 0}, k1_201[] = {1, 201, 0}, k217[] = {217, 0}, k1o[] = {1, 0};
    const double H = L ? l.H2 : l.H1;
    double x = 0, y = 0;
    bool plain = false;
    const int base = K > 500 ? K - 500 : K > 400 ? K - 400 : K;
    switch (K) {
    case 1: case 11: case 401: case 501:
        // Kinds 7 and 15 stand at the head of the line, so they are summed over all of it and not
        // just up to this text. Kind 401 is never in the sums: it shares its stretch with the 501
        // after it, one 0.75 h up and the other as far down.
        x = widths(l, from, before, k1) + widths(l, from, to, k7) + (L ? 0 : widths(l, from, to, k15, g));
        y = K == 401 ? 0.75 * h : K == 501 ? -0.75 * h : lift;
        plain = K == 11;
        break;
    case 2: case 3: case 4: case 5: case 402: case 403: case 404: case 405: case 502: case 503: case 504: case 505: {
        const int kinds[5] = {1, 501, base, base + 500, 0};
        x = widths(l, from, before, kinds) + widths(l, from, to, k7_11) + (L ? 0 : widths(l, from, to, k15, g));
        // A split tolerance has its parts at 2.0 and 0.75 heights, and the unsplit text before it
        // goes to their mean, 1.375. At height 4 that is 8, 3 and 5.5, upwards for kinds 2 and 4,
        // downwards for 3 and 5.
        double factor = 0.75;
        if (K == base) {
            for (int j = k + 1; j < l.n; ++j)
                if (l.kind[j] != K) {
                    if (l.kind[j] == K + 400) factor = 1.375;
                    break;
                }
        } else if (K == 402 || K == 404 || K == 503 || K == 505) {
            factor = 2.0;
        }
        const bool up = K == 2 || K == 4 || K == 402 || K == 404 || K == 502 || K == 504;
        y = (up ? factor : -factor) * h + lift;
        break;
    }
    case 7: plain = true; break;
    case 8:
        x = widths(l, from, before, k1) + Tmax + widths(l, from, to, k7_11) +
            (L ? 0 : widths(l, from, to, k15_16, g));
        plain = true;
        break;
    case 9: case 10: {
        const double V = widths(l, from, before, k1);
        x = widths(l, from, to, k7) + (L ? 0 : widths(l, from, to, k15, g)) + 0.5 * (V - w);
        // frame_line has already shifted the line for a text on the opposite side; the last term
        // takes that shift out again. first_height gives 0 when there is no such text.
        if (K == 9) y = 0.5 * H + h - 1.5 * first_height(l, from, to, 10);
        else y = -0.5 * H - h + 1.5 * first_height(l, from, to, 9);
        plain = true;
        break;
    }
    // The kinds below stand on one of the two lines only: 15, 16, 101 and
    // 117 on the first, 201 and 217 on the dual one.
    case 15:
        if (L) return -2;
        x = widths(l, from, to, k7);
        break;
    case 16:
        if (L) return -2;
        x = g + widths(l, from, before, k1) + Tmax + widths(l, from, to, k7_11) + widths(l, from, to, k15, g);
        break;
    case 101:
        if (L) return -2;
        // Kind 117 takes its width plus room on both sides, 1 + 2 * 0.857 = 2.714 widths, so a
        // sign of width 3 pushes this text on by 8.142. Kinds 101 and 117 are looked for outside
        // the primary range too.
        x = widths(l, 0, std::min(k, l.s), k1o) + widths(l, from, to, k7_8_11) + widths(l, from, to, k15_16, g) +
            widths(l, 0, k, k101) + (1 + 2 * CHAMFER_ROOM) * widths(l, 0, l.n, k117) + Tmax;
        y = lift;
        break;
    case 117:
        if (L) return -2;
        x = CHAMFER_ROOM * w + widths(l, from, to, k1_7_8_11) + widths(l, from, to, k15_16, g) + Tmax;
        break;
    case 201:
        if (!L) return -2;
        x = widths(l, from, before, k1_201) + widths(l, from, to, k7_8_11) +
            (1 + 2 * CHAMFER_ROOM) * widths(l, from, to, k217) + Tmax;
        y = lift;
        break;
    case 217:
        if (!L) return -2;
        x = CHAMFER_ROOM * w + widths(l, from, to, k1_7_8_11) + Tmax;
        break;
    default: return -2;
    }
    // Has to follow the general attributes set at the start, which it overrides for these kinds.
    if (plain) {
        info->thickness = ansi(in) ? 0.8128 : 0.2;
        info->colour = 0;
    }
    double width = w;
    // Centres the upper part on the width of the part below it: widths 4 and 10 both get their
    // centre at x + 5.
    if (K >= 401 && K <= 405 && k + 1 < l.n && l.kind[k + 1] == K + 100) width = l.width[k + 1];
    const Vec centre = f.Q + f.u * (x + 0.5 * width) + f.v * y;
    info->position[0] = centre.x;
    info->position[1] = centre.y;
    info->size[4] = f.angle;
    return 0;
}

// Adds up the pieces of values and tolerances and one for each kind flag equal to 2: values of 1
// and 2 pieces, a tolerance of 2 and one such flag give 6.
int util_dim_text_count(int address, int *count)
{
    *count = 0;
    Dim2_value_text v;
    const int vc = util_dim_value_text(address, &v);
    dim2_free_value_text(&v);
    // A value text too long for its arrays still counts what it holds: its
    // texts then fail one by one and the annotation keeps its lines.
    if (vc != 0 && vc != DIM2_VALUE_TEXT_FULL) return vc - 10;
    int n = 0;
    for (int k = 0; k < v.nvalues; ++k) n += v.value_pieces[k];
    for (int j = 0; j < v.ntols; ++j) n += v.tol_pieces[j];
    *count = n;
    int flags[DIM2_TEXT_KIND_FLAGS];
    // If this fails, *count still holds the pieces counted so far.
    const int fc = util_dim_text_kinds(address, flags);
    if (fc != 0) return fc - 20;
    for (int flag : flags)
        if (flag == 2) ++n;
    *count = n;
    return 0;
}

// *alignment is written only when the record gives one. Without a dual line, or with a code other
// than 1 or 2, the call returns 0 and leaves the caller's value alone, so the caller must preset
// it.
int util_dim_dual_layout(int address, int *flag, double *thickness, int *colour, int *alignment)
{
    *flag = 0;
    *thickness = 0;
    *colour = 0;
    Dim2_subrecord s(address, 161);
    if (s.missing()) return -2;
    int f = 0, dual = 0, a = 0, b = 0, p = 0, q = 0, l = 0, c = 0;
    const int lc = util_dim_comp_layout(address, &f, &dual, &a, &b, &p, &q, &l, &c);
    if (lc != 0) return lc - 10;
    if (dual != 1) return 0;
    int t = 0, sub = 0, sigma = 0;
    if (util_dim_type(address, &t, &sub) != 0) return -20;
    if (util_dim_standard(address, &sigma) != 0) return -30;
    const bool ansi_standard = sigma == 2;
    const Dim2_areas areas = dim2_areas(s);
    const int w1 = s.word(1);
    int form = 0;
    // The position within area B depends on how much the other parts of the layout take up. For a
    // = 1, b = 0 and l = 2 it is 1 + 4 + 10 + 1 + 1 = 17, before the changes for type and
    // standard. The code, the separator and the alignment are three bytes in a row from there.
    int j = a + 3 * b + 2 * l + 10 + (a != 0 && dual == 1 ? 1 : 0) + 1;
    if (t == 4) {
        if (ansi_standard) j += 4;
        if (util_dim_radius_form(address, &form) != 0) return -40;
        if (form == 0) j -= 2;
    } else if (t == 5) {
        j += sub == 6 ? 3 : 2;
    } else if (t == 6) {
        j += 6;
    }
    if (ansi_standard) j -= 7;
    const int code = s.byte(areas.B + j);
    if (s.overrun) return -2;
    if (code == 2) {
        *alignment = 2;
        return 0;
    }
    if (code != 1) return 0;
    const int align = s.byte(areas.B + j + 2), separator = s.byte(areas.B + j + 1);
    const int pq = p > 0 || q > 0 ? 1 : 0, lead = t != 6 ? f : 0;
    // r counts 4-byte reals from area A and r2 words from area W. With a = 1, l = 2, dual = 1 and
    // the other counts 0, r is 4 + 16 + 5 + 12 = 37 and r2 is 1 + 2 + 2 = 5, before the changes
    // for type and standard.
    int r = pq + b + 4 * a + 8 * l + 5 * dual + 2 * p + 2 * q + 12 + lead;
    if (ansi_standard && l == 1) r -= 2;
    if (t == 3) r -= 1;
    if (t == 4) r += (w1 == 2 ? 5 : 2) + (form == 1 ? 6 : 0);
    if (t == 5) r += sub == 6 ? 8 : w1 == 2 ? 6 : 3;
    if (t == 6) r += 6;
    int r2 = pq + a + 2 * b + 2 * dual + 2 + lead;
    if (t == 4) r2 += (w1 == 2 ? 1 : 0) + (form == 1 ? 2 : 0);
    if (t == 5 && (sub == 6 || w1 == 2)) r2 += 1;
    double width = 0;
    int hue = 0;
    // Thickness and colour are read only for separator 2, so other separators cannot fail on these
    // positions.
    if (separator == 2) {
        width = s.real4(4 * (areas.A + r));
        hue = s.word(areas.W + r2);
    }
    if (s.overrun) return -2;
    *alignment = align;
    if (separator == 2) {
        *flag = 1;
        *thickness = width;
        *colour = hue;
    }
    return 0;
}
