// Extension and leader lines of second-form annotations. The element keeps
// no segments for them: sub-record 163 holds the dimension line's points and
// the points on the measured geometry (or, for a text with leader, the
// leader's points), sub-record 161 the gap, overrun and attributes. These
// routines count the lines, read their parameters and rebuild each segment,
// and answer the chain questions (the chain's mode, a member's place) that
// decide which extension line a chained member draws.
#include <cmath>

#include "catia4/read/cat_dim2_lines.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_walk_internal.h"
#include "platform/math_constants.h"

// ---- points ---------------------------------------------------------------------------------------------

double dim2_length(Dim2_xy a)
{
    return std::hypot(a.x, a.y);
}

// Gives the direction of a, so (3, 4) with length 5 becomes (0.6, 0.8). On false *u is left as it
// was, so the result must be tested before use.
bool dim2_unit(Dim2_xy a, Dim2_xy *u)
{
    const double l = dim2_length(a);
    // Written as a negated comparison so that a NaN length fails too; an infinite one is caught by
    // the second test.
    if (!(l > 1e-12) || !std::isfinite(l)) return false;
    *u = {a.x / l, a.y / l};
    return true;
}

// Turns counter-clockwise about the origin, with the angle in radians: (1, 0) turned by a quarter
// circle becomes (0, 1).
Dim2_xy dim2_turn(Dim2_xy a, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    return {a.x * c - a.y * s, a.x * s + a.y * c};
}

// The arguments are byte offsets, so this point and the two below lie one after another in 8-byte
// reals. None of them checks for a short record; callers test s.overrun once after a group of
// reads.
Dim2_xy dim2_point_1(const Dim2_subrecord &s)
{
    return {s.real8(8), s.real8(16)};
}

Dim2_xy dim2_point_2(const Dim2_subrecord &s)
{
    return {s.real8(24), s.real8(32)};
}

Dim2_xy dim2_centre(const Dim2_subrecord &s)
{
    return {s.real8(40), s.real8(48)};
}

// ---- chains ---------------------------------------------------------------------------------------------

int dim2_chain_head(int address, int *head)
{
    // Returns 0 with the head's data address, 1 for an element that is no chain member, and a
    // negative code on failure. *head is written only in the first case.
    const int index = address >= 0 ? get_elem_index_addr(address) : -1;
    if (index < 1) return -2;
    if (get_elem_type_at(index) != DIM2_CHAIN_MEMBER_TYPE) return 1;
    // A ring that never reaches its head is damaged; no chain holds more
    // members than the model has INDEX records. A ring that turns back on
    // its members is left as soon as a member comes round again: Brent's
    // cycle search, the mark moved on after 1, 2, 4, ... steps.
    const int bound = cat_walk_bound() > 0 ? cat_walk_bound() : 1;
    int at = index, mark = index, power = 1, since = 0;
    for (int step = 0;; ++step) {
        if (step >= bound) return -3;
        at = find_index_link_of_kind(at, DIM2_CHAIN_LINK_KIND, 2);
        if (at < 0) return -3;
        if (get_elem_type_at(at) != DIM2_CHAIN_MEMBER_TYPE) break;
        // With three members A, B, C linked in a circle without a head, the mark goes to B after
        // one step and back to A after three. The sixth step lands on A again and ends the search,
        // provided the bound allows that many.
        if (at == mark) return -3;
        if (++since == power) {
            mark = at;
            power *= 2;
            since = 0;
        }
    }
    // The walk leaves the members at the first element of another type, which counts as the head
    // only if it is an annotation itself.
    if (get_elem_type_at(at) != DIM2_ELEMENT_TYPE) return -4;
    const int data = get_index_data_addr(at);
    if (data < 1) return -5;
    *head = data;
    return 0;
}

// The mode is kept with the chain's head, not with its members, so any member's address gives the
// same answer. An annotation outside a chain succeeds with mode 0.
int util_dim_chain_mode(int address, int *mode)
{
    *mode = 0;
    int head = 0;
    const int code = dim2_chain_head(address, &head);
    if (code == 1) return 0;
    if (code != 0) return code;
    Dim2_subrecord s(head, 167);
    if (s.missing()) return -6;
    const int m = s.high(2);
    if (s.overrun) return -6;
    *mode = m;
    return 0;
}

// Answers 1 for the first member, 2 for one in between, 3 for the last and 0 for an element that
// is no chain member. It relies on the ring passing through the head, so that the head is a
// neighbour of both ends.
int util_dim_chain_member_pos(int address, int *position)
{
    *position = 0;
    const int index = address >= 0 ? get_elem_index_addr(address) : -1;
    if (index < 1) return -2;
    if (get_elem_type_at(index) != DIM2_CHAIN_MEMBER_TYPE) return 0;
    const int next = find_index_link_of_kind(index, DIM2_CHAIN_LINK_KIND, 2);
    if (next < 0) return -3;
    // Asked before the previous link, so the only member of a chain counts as last, not first.
    if (get_elem_type_at(next) == DIM2_ELEMENT_TYPE) {
        *position = 3;
        return 0;
    }
    const int previous = find_index_link_of_kind(index, DIM2_CHAIN_LINK_KIND, 1);
    if (previous < 0) return -3;
    *position = get_elem_type_at(previous) == DIM2_ELEMENT_TYPE ? 1 : 2;
    return 0;
}

namespace {

// Whether a chained member's single extension line is the annotation's
// second one, by the chain's mode and the member's place in it.
int single_line_is_second(int address, int mode, bool *second)
{
    *second = false;
    if (mode != 1 && mode != 2 && mode != 3) return 0;
    int position = 0;
    const int code = util_dim_chain_member_pos(address, &position);
    if (code != 0) return code;
    // In mode 3 the middle and last members draw the second line; in modes 1 and 2 the first and
    // middle ones do. The member at the other end is left to the line codes below.
    if (mode == 3 ? position == 2 || position == 3 : position == 1 || position == 2) {
        *second = true;
        return 0;
    }
    // Unreadable line codes are no error here: the line then counts as the first one.
    int codes[4] = {0, 0, 0, 0};
    *second = util_dim_line_codes(address, codes) == 0 && codes[1] == 1;
    return 0;
}

// The two extension origins on the measured geometry: their 8-byte reals
// move by two for the curved lines of angles and arc lengths, and by three
// after the leader segments' fields.
void ext_origins(const Dim2_subrecord &s, int kind, int sub_kind, Dim2_xy *o1, Dim2_xy *o2)
{
    // For a straight distance without leader fields r is 0, and the origins start at bytes 80 and
    // 120. For an angle with them r is 5, which moves the starts to bytes 120 and 160.
    long long r = kind == 3 || (kind == 2 && sub_kind == 2) ? 2 : 0;
    if (kind != 6 && s.high(2) == 2) r += 3;
    *o1 = {s.real8(8 * (r + 10)), s.real8(8 * (r + 11))};
    *o2 = {s.real8(8 * (r + 15)), s.real8(8 * (r + 16))};
}

}  // namespace

// ---- count ----------------------------------------------------------------------------------------------

int util_dim_ext_line_count(int address, int *count)
{
    // *count is written only on success. util_dim_build_ext_line calls this again to check its
    // line number, so a rule changed here also changes which lines can be built.
    int kind = 0, sub_kind = 0;
    if (util_dim_type(address, &kind, &sub_kind) != 0) return -4;
    if ((kind < 1 || kind > 6) && kind != 15) return -5;
    int n = 0;
    // The second circle form has a circular extension line, so no straight ones are counted. The
    // chain test further down may still set the number to one.
    if ((kind == 4 || kind == 5) && sub_kind == 2) {
        n = 0;
    } else {
        int one = 0;
        if (util_dim_one_ext_line(address, &one) != 0) return -6;
        n = one ? 1 : 2;
    }
    int mode = 0;
    if (util_dim_chain_mode(address, &mode) != 0) return -9;
    bool second = false;
    if (single_line_is_second(address, mode, &second) != 0) return -7;
    // The chain's rule overrides the annotation's own number: a member that draws only the second
    // line has exactly one.
    if (second) n = 1;
    Dim2_subrecord s(address, 163);
    if (s.missing()) return -2;
    if (kind == 15) {
        int total = 0;
        // Every leader point yields one line, to the point before it or to the anchor, so the
        // number of points is the number of lines. The gap test below does not apply to them.
        if (dim2_walk_leaders(s, [&](const Dim2_leader_entry &e) { total += e.items; }) < 0) return -2;
        *count = total;
        return 0;
    }
    double offset = 0, overrun = 0, gap = 0, angle = 0, thickness = 0;
    int colour = 0, texture = 0;
    if (util_dim_ext_line_params(address, 0, &offset, &overrun, &gap, &angle, &thickness, &colour, &texture) != 0)
        return -8;
    Dim2_xy o1, o2;
    ext_origins(s, kind, sub_kind, &o1, &o2);
    const Dim2_xy p1 = dim2_point_1(s), p2 = dim2_point_2(s);
    const int selector = s.low(0);
    if (s.overrun) return -2;
    // An extension line shorter than its gap is not drawn.
    if (n == 1) {
        const Dim2_xy p = selector == 1 ? p1 : p2;
        if (dim2_length(p - o1) < gap) n = 0;
    } else if (n == 2) {
        if (dim2_length(p1 - o1) < gap) --n;
        if (dim2_length(p2 - o2) < gap) --n;
    }
    *count = n;
    return 0;
}

// ---- layout -------------------------------------------------------------------------------------------

int dim2_read_layout(int address, Dim2_layout *l)
{
    // The three lookups get separate ranges of codes by subtracting 10, 20 or 30, so a caller can
    // tell which one failed. Fields of l read before a failure stay filled.
    const int layout = util_dim_comp_layout(address, &l->leader, &l->dual, &l->score, &l->frame, &l->added_first,
                                            &l->added_dual, &l->length_arc, &l->chain);
    if (layout != 0) return layout - 10;
    const int kind = util_dim_type(address, &l->kind, &l->sub_kind);
    if (kind != 0) return kind - 20;
    const int standard = util_dim_standard(address, &l->standard);
    if (standard != 0) return standard - 30;
    return 0;
}

// ---- parameters -----------------------------------------------------------------------------------------

int util_dim_ext_line_params(int address, int component, double *offset, double *overrun, double *gap,
                             double *angle, double *thickness, int *colour, int *texture)
{
    // A negative number asks for the values without the text's own gap.
    bool correction = component >= 0;
    // The sign only carries the request above; -1 still means the first line. Component 0 cannot
    // carry it and always gets the correction.
    const int b = component < 0 ? -component : component;
    Dim2_subrecord s(address, 161);
    if (s.missing()) return -2;
    Dim2_layout l;
    const int lc = dim2_read_layout(address, &l);
    if (lc != 0) return lc;
    const int g = l.leader, d = l.dual, e1 = l.score, e2 = l.frame, t1 = l.added_first, t2 = l.added_dual;
    const int k = l.length_arc, c = l.chain, kind = l.kind, sub_kind = l.sub_kind, standard = l.standard;
    const int w1 = s.word(1);
    const int gk = kind != 6 ? g : 0;
    // The record has no fixed layout: optional parts push later fields along, so each index is
    // summed from the layout flags. With all flags zero a distance has its gap at real 0, overrun
    // at 1, thickness at 11 and colour at word 1, each counted from its area's base.
    const long long C = e2 + 4 * e1;
    const long long V = e1 + (t1 > 0 ? 1 : 0) + 2 * e2 + 2 * d + gk;
    const long long P = 3 * e2 + e1 + 6 * d + (d && e1 ? 1 : 0) + 2 * t1 + 2 * t2 + 8 * g + 3 * g * c -
                        (standard == 2 && d == 1 ? 1 : 0);
    // One flag can move several fields by different amounts. With only the frame flag set to 1, a
    // distance's gap moves by one to real 1, its thickness by one to 12 and its colour by two to
    // word 3.
    const long long D = C + 5 * d + 8 * k - (standard == 2 ? 2 * k : 0) + (t1 > 0 || t2 > 0 ? 1 : 0) + 2 * t1 +
                        2 * t2 + (kind == 6 ? 2 * d : 0) + gk;
    long long T = 0, K = V + 1;
    switch (kind) {
    case 1: case 2: case 15: T = D + 11; break;
    case 3: T = D + 10; break;
    case 4: {
        T = w1 == 2 ? D + 16 : D + 13;
        if (w1 == 2) K = V + 2;
        int form = 0;
        if (util_dim_radius_form(address, &form) != 0) return -6;
        // The radius form moves both fields further, whichever of the two layouts above applied.
        if (form) T += 6, K += 2;
        break;
    }
    case 5:
        if (sub_kind == 6) T = d == 1 ? D + 19 : D + 17;
        else T = w1 == 2 ? D + 17 : D + 14;
        if (sub_kind == 6 || w1 == 2) K = V + 2;
        break;
    case 6: T = D + 13; break;
    default: return -4;
    }
    long long X = 0, G = 0, O = 0, H = 0;
    // These indexes serve the text allowance of chained distances, lengths and angles. Under
    // standard 2 with T at 11 and no leader, G is 24, O is 30 and H is 34; under the others they
    // are 25, 31 and 36.
    if (c && (kind == 1 || kind == 2 || kind == 3)) {
        X = standard == 2 ? P + 40 : P + 47;
        G = T + 4 * g + (standard == 2 ? 13 : 14);
        O = G + g + 6;
        H = O + 2 * g + (standard == 2 ? 4 : 5);
    }
    const Dim2_areas a = dim2_areas(s);
    auto real4 = [&](long long i) { return s.real4(4 * (a.A + i)); };
    // Everything is read into locals first, so a record that ends too soon leaves the caller's
    // values untouched.
    const double read_offset = s.real8(24), read_thickness = real4(T), read_gap = real4(C);
    double read_overrun = real4(C + 1);
    const int read_colour = s.word(a.W + K);
    if (s.overrun) return -2;
    *offset = read_offset;
    *angle = 0;
    *thickness = read_thickness;
    *gap = read_gap;
    *colour = read_colour;
    *texture = 1;
    if (!c) {
        *overrun = read_overrun;
        return 0;
    }
    // A chained annotation's extension line may have to run past the value
    // text that stands on it.
    int status = 0, position = 0;
    // Only the first line's place in the chain is looked up. For other components position stays 0
    // and the allowance below is considered.
    if (correction && b == 1) {
        const int pc = util_dim_chain_position(address, &position);
        if (pc != 0) return pc - 40;
        // Positions 3 and 4 keep the stored overrun, unless the line codes say otherwise; setting
        // position to 0 lets them through the next test.
        if (position == 3 || position == 4) {
            int codes[4] = {0, 0, 0, 0};
            if (util_dim_line_codes(address, codes) == 0 && codes[1] == 1) position = 0;
        }
    }
    if (position < 3 && status == 0) {
        const int m1 = s.byte(a.B + X), m2 = s.byte(a.B + X + 2);
        if (s.overrun) return -2;
        double v = 0;
        if (m1 == 2 || (m1 == 1 && g)) {
            if (m2 == 3) {
                // Without the correction a fixed 5.6 stands in for the gap stored with the text.
                const double text_gap = correction ? real4(G) : 5.6;
                const double h = real4(H);
                const int m3 = s.byte(a.B + X - 1);
                const double text_angle = m3 == 1 ? 0 : m3 == 2 ? PI_V4 / 2 : s.real8(64);
                if (s.overrun) return -2;
                double width = 0, height = 0;
                const int size = util_dim_text_block_size(address, &width, &height);
                if (size != 0) return size - 50;
                // The text's box is projected onto the line: the second cosine equals the sine of
                // the angle. A text 20 wide and 5 high with a text gap of 2 and h of 1 needs 23 at
                // angle 0, but only 8 at a right angle.
                v = static_cast<float>(width * std::fabs(std::cos(text_angle)) +
                                       height * std::fabs(std::cos(PI_V4 / 2 - text_angle)) + text_gap + h);
            } else if (correction) {
                v = real4(O);
                if (s.overrun) return -2;
            } else {
                // Uncorrected values with no text block to measure start from -1. Since v is 0 and
                // correction is now set, the overrun ends as 0 without a leader and stays -1 with
                // one.
                read_overrun = -1;
                correction = true;
            }
        }
        // The allowance can lengthen the overrun but never shorten it: a stored 2 against a v of
        // 23 gives 23. With a leader and the correction on, it applies only if m2 is not 3 and the
        // stored overrun is positive.
        if (v > read_overrun && (!correction || g == 0 || (m2 != 3 && read_overrun > 0))) read_overrun = v;
    }
    *overrun = read_overrun;
    return 0;
}

// ---- the segment ----------------------------------------------------------------------------------------

namespace {

// Line j of a text with leader: an entry of c items gives c lines, item k to
// item k - 1 and then its last item to the anchor; the numbering runs on
// over the entries. Thickness and colour are those of the entry that
// carries its own.
int leader_line(int address, const Dim2_subrecord &s, int j, double *coordinates, double *thickness, int *colour)
{
    double ax = 0, ay = 0;
    util_dim_anchor_point(address, &ax, &ay);
    const Dim2_xy anchor{ax, ay};
    int i = 0;
    bool found = false;
    Dim2_xy current, previous;
    const long long end = dim2_walk_leaders(s, [&](const Dim2_leader_entry &e) {
        if (found) return;
        // An entry without attributes leaves thickness and colour as an earlier entry or the
        // caller set them, so both need a value before the call.
        if (e.attributes) {
            const double t = s.real4(e.head + 16);
            const int c = s.word((e.head + 20) / 2);
            *thickness = t;
            *colour = c;
        }
        for (int m = 0; m < e.items && !found; ++m) {
            previous = m == 0 ? Dim2_xy{} : dim2_leader_point(s, e, m - 1);
            current = dim2_leader_point(s, e, m);
            if (i == j) found = true;
            else ++i;
        }
        // After the inner loop current still holds the entry's last point, which is the end of the
        // line to the anchor.
        if (!found && e.items > 0 && i == j) {
            found = true;
            previous = anchor;
        }
    });
    if (end < 0 || s.overrun) return -2;
    if (!found) return -4;
    coordinates[0] = current.x;
    coordinates[1] = current.y;
    coordinates[2] = previous.x;
    coordinates[3] = previous.y;
    return 0;
}

}  // namespace

// Builds line j, counted from 1, from x, o and q, for which util_dim_build_ext_comp passes offset,
// overrun and gap. *line_number may come back one higher than j. The coordinates array must hold
// six values: all are cleared, and the first four become start and end.
int util_dim_build_ext_line(int address, int j, int *line_number, double x, double o, double q,
                            double *coordinates, double *thickness, int *colour)
{
    *line_number = j;
    for (int k = 0; k < 6; ++k) coordinates[k] = 0;
    int n = 0;
    const int nc = util_dim_ext_line_count(address, &n);
    if (nc != 0) return nc - 10;
    if (j > n || j < 1) return -4;
    Dim2_subrecord s(address, 163);
    if (s.missing()) return -2;
    int kind = 0, sub_kind = 0;
    const int kc = util_dim_type(address, &kind, &sub_kind);
    if (kc != 0) return kc - 20;
    if (kind == 15) return leader_line(address, s, j, coordinates, thickness, colour);
    if (kind < 1 || kind > 6) return -4;

    Dim2_xy o1, o2;
    ext_origins(s, kind, sub_kind, &o1, &o2);
    const Dim2_xy p1 = dim2_point_1(s), p2 = dim2_point_2(s), centre = dim2_centre(s);
    const int raw_selector = s.low(0);
    if (s.overrun) return -2;
    int mode = 0;
    bool mode_read = false;
    // Reads the mode at most once, and only when a branch needs it. A later call returns 0 without
    // reading, so a failure has to be acted on at the first call, as both users do.
    auto read_mode = [&]() {
        if (mode_read) return 0;
        mode_read = true;
        return util_dim_chain_mode(address, &mode);
    };
    // For an angle the chain's mode decides which pair the selector names.
    auto pair_selector = [&](int *selector) {
        if (kind == 3) {
            const int mc = read_mode();
            if (mc != 0) return mc - 50;
        }
        *selector = kind != 3 || mode == 1 || mode == 2 ? 1 : raw_selector;
        return 0;
    };
    Dim2_xy F, P;
    int selector = raw_selector;
    if (j == 1 && n == 1) {
        int one = 0;
        const int oc = util_dim_one_ext_line(address, &one);
        if (oc != 0) return oc - 30;
        const int mc = read_mode();
        if (mc != 0) return mc - 50;
        bool second = false;
        const int pc = single_line_is_second(address, mode, &second);
        if (pc != 0) return pc - 40;
        // The only line drawn is the annotation's second one, so it is reported as number 2
        // although j is 1.
        if (second) *line_number += 1;
        if (one) {
            F = o1;
            P = raw_selector == 1 ? p1 : p2;
            // Line and origin coincide at the chosen point, which leaves no direction to draw in,
            // so the other point is taken.
            if (dim2_length(P - F) < 1e-6) P = raw_selector == 1 ? p2 : p1;
        } else if (second) {
            const bool first_pair = (raw_selector == 1 && mode != 3) || (raw_selector == 2 && mode == 3);
            F = first_pair ? o1 : o2;
            P = first_pair ? p1 : p2;
        } else {
            F = o1;
            P = p1;
            // A gap longer than the first line means the count dropped that line, so the one left
            // is the second pair. This works only if q is the same gap that the count used.
            if (q > dim2_length(P - F)) {
                F = o2;
                P = p2;
            }
        }
    } else {
        const int sc = pair_selector(&selector);
        if (sc != 0) return sc;
        const bool first_pair = (j == 1) == (selector == 1);
        F = first_pair ? o1 : o2;
        P = first_pair ? p1 : p2;
    }
    Dim2_xy d = P - F;
    const double L = dim2_length(d);
    // A vector too short to divide by its length is left as it is, which keeps both ends close to
    // F.
    if (L > 1e-5) d = (1.0 / L) * d;
    if (kind == 3 && j == 2) {
        // The second line of an angle keeps the first one's reach from the
        // vertex.
        const Dim2_xy Q = selector == 1 ? o1 : o2;
        const double hF = dim2_length(F - centre), hQ = dim2_length(Q - centre);
        // With the first origin 30 from the vertex, this one 20 and x at 5, x becomes 15, and both
        // lines reach 35. A negative x grows the other way, from -5 to -15, because only its size
        // is used below.
        if (hF != hQ) x = x > 0 ? x + (hQ - hF) : x - (hQ - hF);
    }
    // The line must reach at least to P plus the overrun, but a length over twice that is taken
    // back to it. With L at 10 and o at 2, an x of 4 gives 12, an x of 15 gives 17, and an x of 30
    // would give 32 and so falls back to 12.
    double len = std::fabs(x) + o;
    if (L + o > len) len = L + o;
    // The first test keeps the division from a zero or negative sum, as a negative overrun can
    // make it.
    if (L + o > 0 && len / (L + o) > 2.0) len = L + o;
    // Both ends are measured from the origin F, so the gap shortens the line at its start and does
    // not move its end.
    const Dim2_xy start = F + q * d, end = F + len * d;
    coordinates[0] = start.x;
    coordinates[1] = start.y;
    coordinates[2] = end.x;
    coordinates[3] = end.y;
    return 0;
}

// ---- the component reader -------------------------------------------------------------------------------

int util_dim_build_ext_comp(int address, int component, int *line_number, double *thickness, int *colour,
                            int *texture, int *plot_type, double *coordinates)
{
    *plot_type = 1;
    int kind = 0, sub_kind = 0;
    if (util_dim_type(address, &kind, &sub_kind) != 0) return -10;
    double offset = 0, overrun = 0, gap = 0, angle = 0;
    // This must come before the segment is built: it supplies offset, overrun and gap, and also
    // the thickness and colour that a leader entry without attributes leaves unchanged.
    const int pc = util_dim_ext_line_params(address, component, &offset, &overrun, &gap, &angle, thickness, colour,
                                            texture);
    if (pc != 0) return pc - 20;
    // Any failure here becomes -29. That includes a negative component, which the parameter reader
    // accepts but the segment builder rejects.
    if (util_dim_build_ext_line(address, component, line_number, offset, overrun, gap, coordinates, thickness,
                                colour) != 0)
        return -29;
    return 0;
}

// Form of the component reader with pointer arguments and a single failure status, which hides the
// detailed codes. After a failure some outputs may already have been written, so the status has to
// be tested first.
void util_dim_ext_line_comp(const int *model, const int *ident, const int *component, int *line_number,
                            double *thickness, int *colour, int *texture, int *plot_type, double *coordinates,
                            int *status)
{
    (void)model;
    *status = util_dim_build_ext_comp(dim2_address(*ident), *component, line_number, thickness, colour, texture,
                                      plot_type, coordinates) != 0
                  ? DIM2_STATUS_FAILED
                  : 0;
}
