// The graphic tables of a first-form dimension, as CATIA V4's interface
// hands them to an application: witness lines, dimension lines, dimension
// arcs, terminator symbols and placed texts, computed from the dimension's
// sub-record 2 and the model's drafting standard.
//
// The tables are the caller's, allocated with the lengths that cirdgl gives;
// every write is checked against the table's length, so a record that would
// make more entries than it announced fails instead of writing past a table.
#include "catia4/read/cat_annotations.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_drawings.h"
#include "catia4/read/cat_model.h"
#include "runtime/options.h"
#include "platform/math_constants.h"

namespace {

using P = Dim_xy;
double norm(P a) { return std::hypot(a.x, a.y); }
P dir(double t) { return {std::cos(t), std::sin(t)}; }
// dir(t) turned a quarter turn clockwise, and up_of the same the other way. At t = 0 they give (0,
// -1) and (0, 1), so texts move below or above a line by adding multiples of these.
P normal_of(double t) { return {std::sin(t), -std::cos(t)}; }   // N(t)
P up_of(double t) { return {-std::sin(t), std::cos(t)}; }       // U(t)

// Writes into one table; a write beyond its length clears ok.
struct Tw {
    // A null table is accepted here, but the first write through it clears ok. The functions test
    // ok once at their end instead of after each write, so it must not be set back to true in
    // between.
    Dim_table *t;
    bool ok = true;
    void ints(int slot, int a, int b)
    {
        if (!t || slot < 0 || slot >= t->length) {
            ok = false;
            return;
        }
        // Two 32-bit integers share one 8-byte slot of the table. They go in through memcpy
        // because the slot is otherwise handled as a double.
        const int32_t v[2] = {a, b};
        std::memcpy(t->slots + slot, v, 8);
    }
    void real(int slot, double value)
    {
        if (!t || slot < 0 || slot >= t->length) {
            ok = false;
            return;
        }
        t->slots[slot] = value;
    }
    void xy(int slot, P p)
    {
        // Each coordinate is checked separately, so a point that straddles the end of the table
        // leaves its x written and ok cleared.
        real(slot, p.x);
        real(slot + 1, p.y);
    }
};

// Reads a slot back without touching any ok flag: a null table or a slot out of range gives 0.0.
double table_real(const Dim_table *t, int slot)
{
    return t && slot >= 0 && slot < t->length ? t->slots[slot] : 0.0;
}

// Slots per terminator entry, header included: circle 4 (centre and radius), slash 5 (two points),
// arrowhead 8 (three points and a closing integer pair). These sizes must match what put_circle,
// put_slash and put_arrow write, as cirdgl sizes the table from them.
int symbol_slots(int kind)
{
    return kind == 2 ? 5 : kind == 3 ? 4 : 8;
}

// The witness candidates' lengths from the runs that start at byte first:
// each run's length for as many candidates as it counts, 0 where no run
// reaches.
std::vector<double> candidate_lengths(const Dim_bytes &r, int first, int w, int *runs)
{
    std::vector<double> lengths(static_cast<size_t>(w > 0 ? w : 0), 0.0);
    int sum = 0, read = 0;
    long long item = first;
    // For w = 5 and runs (3, 2.0) and (4, 1.5) the result is 2, 2, 2, 1.5, 1.5. The second run
    // counts past w, so the inner loop cuts it off and sum = 7 ends the outer one.
    while (sum < w && read < w && item + 8 <= r.size) {
        const int c = r.half(item + 2);
        // A count of zero or less ends the list. The candidates not reached keep length 0, which
        // the callers take as having no witness line.
        if (c <= 0) break;
        const double length = r.real4(item + 4);
        for (int k = 0; k < c && sum + k < w; ++k) lengths[sum + k] = length;
        sum += c;
        ++read;
        item += 8;
    }
    // The number of runs read fixes where the values begin in a linear record, so
    // dim_linear_graphics needs it as well as the lengths.
    if (runs) *runs = read;
    return lengths;
}

// One terminator entry at point p: a circle, a slash turned by angle, or an
// arrowhead with its two wings.
void put_circle(Tw &tw, int slot, P centre, double radius)
{
    tw.ints(slot, 3, 4);
    tw.xy(slot + 1, centre);
    tw.real(slot + 3, radius);
}

void put_slash(Tw &tw, int slot, P p, double angle, double length)
{
    // Half the stroke goes to each side of p, so length is the full length of the slash. With
    // angle 0 and length 4, h is about (1.41, 1.41).
    const P h = (length / 2) * P{std::sin(angle + PI / 4), std::cos(angle + PI / 4)};
    tw.ints(slot, 2, 5);
    tw.xy(slot + 1, p + h);
    tw.xy(slot + 3, p - h);
}

void put_arrow(Tw &tw, int slot, P wing1, P tip, P wing2)
{
    tw.ints(slot, 1, 8);
    // The tip is the middle point, so the three points in order trace one wing, the tip and the
    // other wing.
    tw.xy(slot + 1, wing1);
    tw.xy(slot + 3, tip);
    tw.xy(slot + 5, wing2);
    tw.ints(slot + 7, 0, 1);
}

// Circles (kind 3) or slashes (kind 2) at both ends of a segment; false
// for arrowheads, which the caller draws.
bool put_plain_pair(Tw &tw, int kind, int slot, int size, P pa, double angle_a, P pb, double angle_b,
                    const Dim_standard &s)
{
    if (kind == 3) {
        // The drafting standard holds a diameter while the circle entry holds a radius. The second
        // symbol goes one entry further on, at slot + size.
        put_circle(tw, slot, pa, s.diameter / 2);
        put_circle(tw, slot + size, pb, s.diameter / 2);
        return true;
    }
    if (kind == 2) {
        put_slash(tw, slot, pa, angle_a, s.arrow_length);
        put_slash(tw, slot + size, pb, angle_b, s.arrow_length);
        return true;
    }
    return false;
}

void put_line(Tw &tw, int entry, P a, P b)
{
    // Slot 0 is the table's header, so entry 0 starts at slot 1 and entry 1 at slot 6. The end
    // points of entry 0 are therefore in slots 2 to 5, where the text placement reads them back.
    const int slot = 1 + 5 * entry;
    tw.ints(slot, 1, 5);
    tw.xy(slot + 1, a);
    tw.xy(slot + 3, b);
}

// ---- geometry of the three kinds -------------------------------------------------------------------------

int dim_linear_graphics(int n, int w, int nbwit, int nbldl, int nbsmb, const Dim_bytes &r, Dim_table *tbwit,
                        Dim_table *tbldl, Dim_table *tbsmb)
{
    // A linear dimension has exactly one dimension line, whatever its number of values. Result -2
    // stands for counts or a record that do not fit, -3 for a drafting standard that could not be
    // read.
    if (nbwit < 0 || nbldl != 1 || nbsmb < 0) return -2;
    Dim_standard s{};
    // The standard supplies only the overshoot and the terminator sizes, so a dimension without
    // witness lines and symbols does not depend on it.
    if ((nbwit > 0 || nbsmb > 0) && read_drafting_standard(DIM_STANDARD_BYTES, &s) != 0) return -3;
    const P o{r.real4(8), r.real4(12)};
    const double theta = r.real4(16);
    // Direction of the witness lines: perpendicular to the dimension line, plus the slant stored
    // in the record. A slant of 0 gives plain right angles.
    const double phi = theta + PI / 2 + r.real4(20);
    const int m = r.byte(1);
    // With DUAL only every second value measures a segment. The loops below therefore index the
    // values by j * step while n still counts all of them.
    const int step = r.byte(6) == DUAL ? 2 : 1;
    int runs = 0;
    const std::vector<double> lengths = candidate_lengths(r, 36, w, &runs);
    // Byte offset of the first value, counted in 4-byte words: it moves by two words for each run
    // and for each of the n + m items. With one run, n = 1 and m = 0 it is 4 * 14 = 56, and the
    // values then follow 8 bytes apart.
    const long long values = 4LL * (10 + 2 * runs + 2 * (n + m));
    const auto value = [&](int k) { return r.real4(values + 8LL * k); };
    // Distance from o along the dimension line to boundary c, the sum of the first c segments.
    // With step 1 and values 10, 20, 30, boundary(2) is 30. An index past the last segment gives
    // the full length.
    const auto boundary = [&](int c) {
        double x = 0.0;
        for (int j = 0; j < c && j * step < n; ++j) x += value(j * step);
        return x;
    };
    double total = 0.0;
    for (int k = 0; k < n; k += step) total += value(k);

    Tw wit{tbwit}, ldl{tbldl}, smb{tbsmb};
    if (nbwit > 0) {
        int entry = 0;
        // Candidates are taken from the last to the first, so the table lists the witness lines in
        // reverse. One with no length takes no entry, and the following ones close up.
        for (int c = w - 1; c >= 0; --c) {
            const double l = lengths[c];
            if (std::fabs(l) <= 0.0001) continue;
            const P base = o + boundary(c) * dir(theta);
            // The overshoot lies on the side of the dimension line away from the witness line.
            // With overshoot 2, a length of 8 runs from -2 to 8 along phi and a length of -8 from
            // 2 to -8.
            const double g = l > 0 ? -s.overshoot : s.overshoot;
            const int slot = 1 + 5 * entry++;
            wit.ints(slot, 1, 5);
            wit.xy(slot + 1, base + g * dir(phi));
            wit.xy(slot + 3, base + l * dir(phi));
        }
        // The header is written last because the number of entries is known only after the empty
        // candidates have been dropped.
        wit.ints(0, entry, 5 * entry + 1);
    }
    ldl.ints(0, 1, 6);
    put_line(ldl, 0, o, o + total * dir(theta));
    if (nbsmb > 0) {
        // The standard and the table number the terminators differently: 2 becomes the circle,
        // kind 3, and 3 becomes the slash, kind 2. Any other value gives arrowheads.
        int kind = s.terminator == 2 ? 3 : s.terminator == 3 ? 2 : 1;
        const int size = symbol_slots(kind);
        // Segments shorter than this get no symbols. Circles need 1.1 diameters and slashes 1.1
        // times their extent at 45 degrees. With arrowheads the threshold is 0, so no segment is
        // skipped.
        const double threshold = kind == 3 ? 1.1 * s.diameter
                               : kind == 2 ? 1.1 * s.arrow_length * std::cos(PI / 4)
                                           : 0.0;
        const double ls = s.arrow_length, alpha = s.half_angle;
        int entries = 0;
        for (int j = 0; j * step < n; ++j) {
            const double v = value(j * step);
            if (std::fabs(v) < threshold) continue;
            const double a = boundary(j);
            const P pa = o + a * dir(theta), pb = o + (a + v) * dir(theta);
            const int slot = 1 + size * entries;
            // Entries advance only for segments that get symbols, two at a time, so the table has
            // no gaps where a short segment was passed over.
            entries += 2;
            if (!put_plain_pair(smb, kind, slot, size, pa, theta, pb, theta, s)) {
                // Tips sit on the segment's two boundaries. For a positive value the wings lie
                // within the segment, alpha to either side of the line.
                put_arrow(smb, slot, pa + ls * dir(theta - alpha), pa, pa + ls * dir(theta + alpha));
                put_arrow(smb, slot + size, pb - ls * dir(theta - alpha), pb, pb - ls * dir(theta + alpha));
            }
        }
        smb.ints(0, entries, size * entries + 1);
    }
    // Reads from the record are not tested one by one; the reader's bad flag is looked at here,
    // together with the writers' flags.
    return wit.ok && ldl.ok && smb.ok && !r.bad ? 0 : -2;
}

// Fills the tables of an angle dimension and also hands back its values through angles, in
// radians, because place_angle_texts needs them later to find the sector of each text.
int dim_angle_graphics(int n, int subtype, int w, int nbwit, int nbcdl, int nbsmb, const Dim_bytes &r,
                       Dim_table *tbwit, Dim_table *tbcdl, Dim_table *tbsmb, std::vector<double> *angles)
{
    // Symbols are all or nothing here: none, or two for each of the n values.
    if (nbwit < 0 || (nbcdl != 0 && nbcdl != 1) || (nbsmb != 0 && nbsmb != 2 * n)) return -2;
    Dim_standard s{};
    if ((nbwit > 0 || nbsmb > 0) && read_drafting_standard(DIM_STANDARD_BYTES, &s) != 0) return -3;
    const P c{r.real4(8), r.real4(12)};
    const double radius = r.real4(24), a0 = r.real4(16);
    const int m = r.byte(1);
    const int h = subtype == 64 ? 8 : 10;
    angles->assign(static_cast<size_t>(n), 0.0);
    for (int j = 0; j < n; ++j) (*angles)[j] = r.real4(4 * (h + 2LL * (m + n) + 2LL * j));
    // Angle of boundary j: the start angle plus the first j values. From 0.2 with values 0.5 and
    // 0.3, a_of(1) is 0.7 and a_of(2) is 1.0, the end of the arc.
    const auto a_of = [&](int j) {
        double a = a0;
        for (int k = 0; k < j && k < n; ++k) a += (*angles)[k];
        return a;
    };
    Tw wit{tbwit}, cdl{tbcdl}, smb{tbsmb};
    if (nbwit > 0) {
        const std::vector<double> lengths = candidate_lengths(r, 28, w, nullptr);
        wit.ints(0, nbwit, 5 * nbwit + 1);
        int entry = 0;
        // The entry number advances with k even for a skipped candidate, so a candidate's slot
        // depends only on its index. The linear case packs its entries instead.
        for (int k = w - 1; k >= 0; --k, ++entry) {
            const double l = lengths[k];
            if (std::fabs(l) <= 0.0001) continue;
            const double g = l > 0 ? -s.overshoot : s.overshoot;
            const int slot = 1 + 5 * entry;
            wit.ints(slot, 1, 5);
            // Both ends are measured from the arc along the ray. With radius 50, overshoot 2 and
            // length 8 the line goes from 48 to 58 from the centre.
            wit.xy(slot + 1, c + (radius + g) * dir(a_of(k)));
            wit.xy(slot + 3, c + (radius + l) * dir(a_of(k)));
        }
    }
    if (nbcdl == 1) {
        cdl.ints(0, 1, 8);
        cdl.ints(1, 1, 7);
        cdl.xy(2, c);
        cdl.real(4, radius);
        cdl.ints(5, 1, 0);
        // The table holds degrees. place_angle_texts turns slot 6 back into radians with the same
        // SINGLE_PI, so the two conversions must change together or the texts drift off the arc.
        cdl.real(6, a0 * 180.0 / SINGLE_PI);
        cdl.real(7, a_of(n) * 180.0 / SINGLE_PI);
    }
    if (nbsmb == 2 * n && n > 0) {
        const int kind = s.terminator == 2 ? 3 : s.terminator == 3 ? 2 : 1;
        const int size = symbol_slots(kind);
        const double ls = s.arrow_length, alpha = s.half_angle;
        // Room for two arrowheads along the chord, each ls * cos(alpha) deep, plus a tenth. Below
        // it the heads are turned round to point at the arc's ends from outside.
        const double threshold = 2.2 * ls * std::cos(alpha);
        smb.ints(0, 2 * n, size * 2 * n + 1);
        for (int j = 0; j < n; ++j) {
            const double a = a_of(j), b = a_of(j + 1);
            const P pa = c + radius * dir(a), pb = c + radius * dir(b);
            const int slot = 1 + size * 2 * j;
            if (!put_plain_pair(smb, kind, slot, size, pa, a, pb, b, s)) {
                // The wings follow the arc's tangent rather than the chord. The signs that
                // complete the directions for o2, o3 and o4 are applied in the put_arrow calls, so
                // these vectors are not usable offsets on their own.
                P o1 = ls * P{std::sin(alpha - a), std::cos(alpha - a)};
                P o2 = ls * P{std::sin(a + alpha), std::cos(a + alpha)};
                P o3 = ls * P{std::sin(b - alpha), std::cos(b - alpha)};
                P o4 = ls * P{std::sin(b + alpha), std::cos(b + alpha)};
                if (norm(pa - pb) < threshold) {
                    o1 = -1.0 * o1;
                    o2 = -1.0 * o2;
                    o3 = -1.0 * o3;
                    o4 = -1.0 * o4;
                }
                put_arrow(smb, slot, pa + o1, pa, pa + P{-o2.x, o2.y});
                put_arrow(smb, slot + size, pb + P{o3.x, -o3.y}, pb, pb + P{o4.x, -o4.y});
            }
        }
    }
    return wit.ok && cdl.ok && smb.ok && !r.bad ? 0 : -2;
}

// nbldl in: the count announced; out: the entries left in tbldl.
int dim_radius_graphics(int n, int *nbldl, int nbsmb, int s, bool flag, const Dim_bytes &r, Dim_table *tbldl,
                        Dim_table *tbsmb)
{
    if (s < 1 || s > 6) return -3;
    if ((*nbldl != 1 && *nbldl != 2) || (s == 1 && nbsmb != 0 && nbsmb != 2) ||
        (s != 1 && nbsmb > (flag ? 1 : 0) + 1))
        return -2;
    const P c{r.real4(8), r.real4(12)};
    const double q = r.real4(16), e = r.real4(20);
    const int m = r.byte(1);
    // Word offset of the first value. Subtypes 3 and 6 carry two more words, the angle and length
    // of the bent leg. For s = 3 and m = 1 it is 18, so the first value is at byte 72.
    const int v0 = 2 * m + (s == 3 || s == 6 ? 16 : 14);
    double rho = 0.0;
    for (int k = 0; k < n; ++k) rho += r.real4(4 * (v0 + 2LL * k));
    // Subtypes 4 to 6 store the radius itself, while for 1 to 3 the values add up to a diameter.
    const double radius = s >= 4 ? rho : rho / 2;
    // Only the sign of this word matters: it tells on which side of the circle the line leaves.
    const double sigma_real = r.real4(4 * (v0 - 1LL));
    const bool both_ends = s == 1 || (flag && s == 2);
    const double unit = translator_options.units > 0 ? translator_options.units : 1.0;

    Tw ldl{tbldl}, smb{tbsmb};
    P line[2][2] = {{{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}};
    int lines = *nbldl;
    if (s == 1) {
        // With the flag the diameter is split at the centre into two entries; without it one entry
        // runs right across.
        if (flag) {
            line[0][0] = c - radius * dir(q);
            line[0][1] = c;
            line[1][0] = c;
            line[1][1] = c + radius * dir(q);
        } else {
            line[0][0] = c - radius * dir(q);
            line[0][1] = c + radius * dir(q);
        }
    } else if ((s == 2 || s == 5) && flag) {
        const double sigma = sigma_real > 0 ? 1.0 : -1.0;
        // The line passes the circle by e and ends in a horizontal tail of 10 / unit that leads
        // away from its start. With centre (0, 0), radius 5, e = 3, q = 0, unit 1, s = 2 and
        // positive sigma it goes from (-5, 0) to (8, 0), and the tail to (18, 0).
        const P end = c + (sigma * (radius + e)) * dir(q);
        if (s == 2 || sigma_real < 0) line[0][0] = c - (sigma * radius) * dir(q);
        else if (sigma_real > 0) line[0][0] = c;
        line[0][1] = end;
        line[1][0] = end;
        line[1][1] = end.x > line[0][0].x ? end + P{10.0 / unit, 0} : end - P{10.0 / unit, 0};
    } else if (s == 2 || s == 5 || s == 3 || s == 6) {
        // For subtypes 3 and 6 the radial line takes the second entry and the bent leg the first,
        // because the texts are placed along entry 0.
        const int radial = (s == 3 || s == 6) ? 1 : 0;
        const P p = c + radius * dir(q);
        line[radial][0] = p;
        // Either outward from the circle by e, or back through the centre and out the other side
        // by e. With radius 5 and e = 3 the line goes from 5 to 8, or from 5 to -8.
        line[radial][1] = sigma_real > 0 ? p + e * dir(q) : p - (2 * radius + e) * dir(q);
        if (radial == 1) {
            line[0][0] = line[1][1];
            line[0][1] = line[1][1] + r.real4(36) * dir(q + r.real4(32));
        }
    } else if (s == 4) {
        // A stored e of about zero means that the line starts at the centre, not on the circle.
        // Otherwise it starts at radius + e.
        const double k = std::fabs(e) < 0.000001 ? 0.0 : radius + e;
        const P from = c + k * dir(q), to = c + radius * dir(q);
        if (!flag || e < 0) {
            line[0][0] = from;
            line[0][1] = to;
            lines = 1;
        } else {
            const P mid = 0.5 * (from + to);
            line[0][0] = from;
            line[0][1] = mid;
            line[1][0] = mid;
            line[1][1] = to;
        }
    }
    // The caller's table was sized for the announced count, so that count caps the entries. The
    // lower figure goes back through nbldl.
    if (lines > *nbldl) lines = *nbldl;
    ldl.ints(0, lines, (s == 4 && flag && e < 0) ? 6 : 5 * lines + 1);
    for (int k = 0; k < lines; ++k) put_line(ldl, k, line[k][0], line[k][1]);
    *nbldl = lines;

    if (nbsmb > 0) {
        Dim_standard st{};
        if (read_drafting_standard(DIM_STANDARD_BYTES, &st) != 0) return -4;
        const int kind = st.terminator == 2 ? 3 : st.terminator == 3 ? 2 : 1;
        const int size = symbol_slots(kind);
        const double ls = st.arrow_length, alpha = st.half_angle;
        const P t1 = c + radius * dir(q), t2 = c - radius * dir(q);
        const int count = both_ends ? 2 : 1;
        smb.ints(0, nbsmb, size * nbsmb + 1);
        for (int k = 0; k < count && k < nbsmb; ++k) {
            const P t = k == 0 ? t1 : t2;
            const int slot = 1 + size * k;
            if (kind == 3) {
                put_circle(smb, slot, t, st.diameter / 2);
            } else if (kind == 2) {
                put_slash(smb, slot, t, q, ls);
            } else if (both_ends) {
                // Both heads have their wings towards the centre, so the tips touch the circle
                // from inside.
                const double sign = k == 0 ? -1.0 : 1.0;
                put_arrow(smb, slot, t + (sign * ls) * dir(q - alpha), t, t + (sign * ls) * dir(q + alpha));
            } else {
                // A single head lies inside the circle when the line comes from there, its wings
                // towards the centre. Otherwise the wings lie outside and the tip points inward.
                const double sign = (s == 4 || sigma_real < 0 || flag) ? -1.0 : 1.0;
                put_arrow(smb, slot, t + (sign * ls) * dir(q - alpha), t, t + (sign * ls) * dir(q + alpha));
            }
        }
    }
    return ldl.ok && smb.ok && !r.bad ? 0 : -2;
}

// ---- texts --------------------------------------------------------------------------------------------------

int reduced_code(int code)
{
    // The text table gets this reduced code, but the placing functions go on using the full one:
    // they must still tell a text above the line (1) from one below it (11), and 71 from 72.
    if (code >= 11 && code <= 14) return code - 10;
    if (code == 71 || code == 72) return 7;
    if (code == 51) return 5;
    return code;
}

bool is_tolerance(int reduced)
{
    return reduced >= 2 && reduced <= 4;
}

// An item that starts three consecutive items of code 4 (or of 14).
bool starts_three(const Dim_text_items &it, size_t j)
{
    const int code = it.codes[j];
    if (code != 4 && code != 14) return false;
    // The bound on j + 2 is tested first, so a group cut short at the end of the list does not
    // count as three.
    return j + 2 < it.codes.size() && it.codes[j + 1] == code && it.codes[j + 2] == code;
}

// Height and character width of the value texts, then the same for tolerances. cirdgv sets the
// second pair to 0.625 of the first.
struct Text_sizes {
    double h, w, th, tw;
};

void place(Tw &txt, const Dim_text_items &it, size_t j, P anchor, double degrees)
{
    // Relies on it.entries, which cirdgv must have filled before any placing starts.
    const int slot = it.entries[j];
    txt.xy(slot + 1, anchor);
    txt.real(slot + 5, degrees);
}

void set_angle(Tw &txt, const Dim_text_items &it, size_t j, double degrees)
{
    txt.real(it.entries[j] + 5, degrees);
}

// The first line of tbldl with its direction; turned by pi (ends exchanged)
// when the text angle would read upside down.
struct Text_line {
    P a, z, u;
    double length, theta;
};

Text_line text_line(const Dim_table *tbldl, double theta, int line = 0)
{
    Text_line t{};
    t.a = {table_real(tbldl, 2 + 5 * line), table_real(tbldl, 3 + 5 * line)};
    t.z = {table_real(tbldl, 4 + 5 * line), table_real(tbldl, 5 + 5 * line)};
    t.length = norm(t.z - t.a);
    // A line of no length has no direction of its own, so the record's angle supplies it.
    t.u = t.length > 0 ? (1.0 / t.length) * (t.z - t.a) : dir(theta);
    t.theta = theta;
    // Angles strictly between 90 and 270 degrees are turned by half a turn: 120 becomes 300 and
    // 200 becomes 20. The ends and the direction are exchanged too, so distances along the line
    // still count in reading order.
    if (theta > PI / 2 && theta < 3 * PI / 2) {
        t.theta = theta >= PI ? theta - PI : theta + PI;
        std::swap(t.a, t.z);
        t.u = -1.0 * t.u;
    }
    return t;
}

void grow_extent(P s, P k, P *e)
{
    if (std::fabs(k.x - s.x) > std::fabs(e->x - s.x) || std::fabs(k.y - s.y) > std::fabs(e->y - s.y)) *e = k;
}

// Runs after dim_linear_graphics, since it reads the dimension line from the table and finally
// writes it back longer if the texts overhang. s and e follow the two ends of the text extent
// meanwhile.
void place_linear_texts(const Dim_bytes &r, const Dim_text_items &it, const Text_sizes &z, bool istand,
                        Dim_table *tbldl, Tw &txt)
{
    Text_line tl = text_line(tbldl, r.real4(16));
    const double theta = tl.theta;
    const P uu = up_of(theta), nn = normal_of(theta);
    const double degrees = theta * 180.0 / PI;
    int i = 0;
    double ell = 0.0;
    P s{0, 0}, e{0, 0};
    for (size_t j = 0; j < it.codes.size(); ++j) {
        const int code = it.codes[j];
        const int c = it.lengths[j];
        // Each of these codes after the first item moves on to the next stored position.
        // Tolerances are left out and share the position of their value: codes 1, 2, 1 use
        // positions 0, 0, 1.
        if (j > 0 && (code == 1 || code == 11 || code == 5 || code == 6 || code == 71 || code == 72)) ++i;
        const double pos = static_cast<size_t>(i) < it.positions.size() ? it.positions[i] : 0.0;
        const P b = tl.a + pos * tl.u;
        const P t = b + uu;
        if (j == 0) s = e = b;
        set_angle(txt, it, j, degrees);
        switch (code) {
        case 1:
        case 11: {
            // Width estimate of 1.2 character widths for each character: 5 characters of width 2
            // give 12. It is kept for the tolerances that follow this value.
            ell = c * 1.2 * z.w;
            const P k = b + ell * tl.u;
            // t is one unit above the line, so a code 11 text ends up 1 + z.h below it.
            place(txt, it, j, code == 11 ? t + (2 + z.h) * nn : t, degrees);
            if (j == 0) {
                s = b;
                e = k;
            } else {
                grow_extent(s, k, &e);
            }
            break;
        }
        case 2: case 3: case 4: case 12: case 13: case 14: {
            // Tolerances start one small character after the value. The upper one, or the first of
            // three, is raised by z.th so that they stack instead of overlapping.
            const double g = ell + z.tw;
            P anchor = t + g * tl.u;
            if (code >= 12) anchor = anchor + (2 + z.h) * nn;
            if (code == 2 || code == 12 || starts_three(it, j)) anchor = anchor + z.th * uu;
            if (istand && (code == 3 || code == 13)) anchor = anchor + (0.25 * z.th) * nn;
            place(txt, it, j, anchor, degrees);
            grow_extent(s, b + (g + (c + 1) * 1.2 * z.tw) * tl.u, &e);
            break;
        }
        case 5:
            place(txt, it, j, t, degrees);
            s = b;
            break;
        case 6:
            place(txt, it, j, t, degrees);
            e = b + ((c + 1) * 1.2 * z.w) * tl.u;
            break;
        case 71:
        case 72: {
            const P anchor = code == 71 ? b + P{5 * std::sin(theta), -4 * std::cos(theta)}
                                        : b + P{-5 * std::sin(theta), (6 + z.h) * std::cos(theta)};
            place(txt, it, j, anchor, degrees);
            const P k = b + ((c + 1) * 1.2 * z.w) * tl.u;
            if (s.x > b.x || s.y > b.y) s = b;
            if (k.x > e.x || k.y > e.y) e = k;
            break;
        }
        default: break;
        }
    }
    // The dimension line is stretched over the texts.
    Tw ldl{tbldl};
    P a0{table_real(tbldl, 2), table_real(tbldl, 3)}, z0{table_real(tbldl, 4), table_real(tbldl, 5)};
    double length = tl.length;
    // Overhang of the texts at the start. On an unturned line of length 10 whose text begins 3
    // before it, z0 to s measures 13, so the start moves back by 3 and the length becomes 13. The
    // far end is then tested against the new start.
    const double d = norm(z0 - s) - length;
    if (d > 0) {
        a0 = a0 - d * tl.u;
        length += d;
    }
    const double jj = norm(e - a0);
    if (jj > length) z0 = a0 + jj * tl.u;
    ldl.xy(2, a0);
    ldl.xy(4, z0);
}

void place_angle_texts(const Dim_text_items &it, const Text_sizes &z, const Dim_table *tbcdl,
                       const std::vector<double> &v, Tw &txt)
{
    const P c{table_real(tbcdl, 2), table_real(tbcdl, 3)};
    const double radius = table_real(tbcdl, 4);
    const double start = table_real(tbcdl, 6) * SINGLE_PI / 180.0;
    double p5 = 0.0, p6 = 0.0, ell = 0.0, wg = 0.0, theta = 0.0, a = start, b = start;
    int i = 0;
    P s{0, 0}, u{0, 0};
    for (size_t j = 0; j < it.codes.size(); ++j) {
        const int code = it.codes[j];
        const int cc = it.lengths[j];
        if (code == 1) {
            ++i;
            ell = cc * 1.2 * z.w;
            wg = ell;
            // Looks ahead to the next value to get the whole group's width, because centring needs
            // it before the first item is placed. Code 3 adds nothing, as it shares its starting
            // point with the other tolerances.
            for (size_t k = j + 1; k < it.codes.size() && it.codes[k] != 1; ++k) {
                const int ck = it.codes[k], nk = it.lengths[k];
                if (ck == 2 || (ck == 4 && nk > 1)) wg += (nk + 1) * 1.2 * z.tw;
                if (ck == 5) {
                    p5 = (nk + 1) * 1.2 * z.w;
                    wg += p5;
                }
                if (ck == 6) {
                    p6 = (nk + 1) * 1.2 * z.w;
                    wg += p6;
                }
            }
            // Sectors follow one another: each value starts at the angle where the previous one
            // ended.
            a = i == 1 ? start : b;
            b = a + (static_cast<size_t>(i - 1) < v.size() ? v[i - 1] : 0.0);
            const double mid = (a + b) / 2;
            const double reference = (mid > PI / 2 && mid < 3 * PI / 2) ? PI / 2 : a;
            const P mm = c + radius * dir(mid);
            const double cosine = std::cos(mid - reference);
            // q lies on the reference ray where the tangent at the sector's midpoint crosses it:
            // its projection on the mid direction is exactly radius. q - mm is therefore the
            // direction in which the text runs.
            const P q = c + (radius / cosine) * dir(reference);
            const double dq = norm(q - mm);
            theta = mid + PI / 2;
            if (theta > 3 * PI / 2) theta += PI;
            if (std::fabs(cosine) < 1e-12 || !std::isfinite(dq) || dq < 1e-12) {
                // A sector of no width: the texts go to the arc's midpoint.
                u = {0, 0};
                s = mm;
            } else {
                u = (1.0 / dq) * (q - mm);
                // Half the group's width back from the midpoint, then one unit off the arc, which
                // centres the group on its sector.
                s = mm - (wg / 2) * u + normal_of(theta);
            }
        }
        // For a sector with its middle at 60 degrees theta is 150, giving 330: the text slopes
        // down to the right along the tangent.
        double degrees = 180.0 + theta * 180.0 / PI;
        if (degrees > 360.0) degrees -= 360.0;
        set_angle(txt, it, j, degrees);
        // Items ahead of the first value have no sector yet, so they get an angle but no position.
        if (i == 0) continue;
        switch (code) {
        // Order within a group: code 5 at the start, the value after it, the tolerances after the
        // value, and code 6 flush with the group's end.
        case 1: place(txt, it, j, s + p5 * u, degrees); break;
        case 5: place(txt, it, j, s, degrees); break;
        case 6: place(txt, it, j, s + (wg - p6) * u, degrees); break;
        case 2: case 3: case 4: {
            P anchor = s + (ell + p5) * u;
            if (code == 2 || starts_three(it, j)) anchor = anchor + z.th * normal_of(theta);
            place(txt, it, j, anchor, degrees);
            break;
        }
        default: break;
        }
    }
}

void place_radius_texts(const Dim_bytes &r, const Dim_text_items &it, const Text_sizes &z, bool istand, int s,
                        int nbldl, Dim_table *tbldl, Tw &txt)
{
    const double bend = (s == 3 || s == 6) ? r.real4(32) : 0.0;
    Text_line tl{};
    bool swapped = false;
    if (istand) {
        const P start0{table_real(tbldl, 2), table_real(tbldl, 3)}, end0{table_real(tbldl, 4), table_real(tbldl, 5)};
        const P end1{table_real(tbldl, 9), table_real(tbldl, 10)};
        // Upright texts start from the start of a single line, from the joint of the two lines for
        // subtypes 1 and 4, or else from the far end of the second line.
        tl.a = nbldl == 1 ? start0 : (s == 1 || s == 4) ? end0 : end1;
        tl.u = {1, 0};
        tl.length = 1;
        tl.theta = bend;
    } else {
        const double theta = r.real4(16) + bend;
        tl = text_line(tbldl, theta);
        // Must repeat the condition in text_line, so that the code below knows which stored end
        // tl.a came from.
        swapped = theta > PI / 2 && theta < 3 * PI / 2;
    }
    const double theta = tl.theta;
    const double degrees = theta * 180.0 / PI;
    // Widths of the items before the first value and of the first value group.
    double g0 = 0.0, g1 = 0.0, p5 = 0.0, p6 = 0.0;
    int group = -1;
    for (size_t j = 0; j < it.codes.size(); ++j) {
        const int code = it.codes[j], c = it.lengths[j];
        if (code == 1) ++group;
        if (group > 0) break;
        double width = 0.0;
        if (code == 1) width = c * 1.2 * z.w;
        else if (code == 2 || (code == 4 && c > 1)) width = (c + 1) * 1.2 * z.tw;
        else if (code == 5 || code == 6) width = (c + 1) * 1.2 * z.w;
        if (group == 0) {
            if (code == 5) p5 = width;
            if (code == 6) p6 = width;
            g1 += width;
        } else if (code != 51) {
            g0 += (code == 1 || code == 51) ? 0.0 : width;
        }
    }
    const double wmax = g0 > g1 ? g0 : g1;
    double length = tl.length;
    if (!istand && length < wmax) {
        // The line is lengthened to the texts' width plus one character. With length 10, wmax 15.6
        // and z.w = 2, x is 7.6, and centring then leaves 1 free on either side.
        const double x = wmax - length + z.w;
        Tw ldl{tbldl};
        P a{table_real(tbldl, 2), table_real(tbldl, 3)}, e{table_real(tbldl, 4), table_real(tbldl, 5)};
        const double l0 = norm(e - a);
        const P along = l0 > 0 ? (1.0 / l0) * (e - a) : dir(theta);
        // Only the free end moves. Subtype 4 has its end on the circle and so grows at its start;
        // the others named here grow at their end and keep the circle or the joint in place.
        if (s == 2 || s == 3 || s == 5 || s == 6) {
            e = e + x * along;
            ldl.xy(4, e);
        } else if (s == 4) {
            a = a - x * along;
            ldl.xy(2, a);
        }
        tl.a = swapped ? e : a;
        length += x;
    }
    const double offset = istand ? 0.0 : (length - wmax) / 2;
    const P uu = up_of(theta), nn = normal_of(theta);
    int counter = -1;
    double ell = 0.0;
    P t = tl.a + offset * tl.u + uu;
    for (size_t j = 0; j < it.codes.size(); ++j) {
        const int code = it.codes[j];
        if (code == 1) {
            ++counter;
            ell = it.lengths[j] * 1.2 * z.w;
            // The first value goes one unit above the line, any later one 1 + z.h below it.
            t = counter == 0 ? tl.a + offset * tl.u + uu : tl.a + offset * tl.u + (1 + z.h) * nn;
        }
        set_angle(txt, it, j, degrees);
        switch (code) {
        case 1:
        case 51: place(txt, it, j, t + p5 * tl.u, degrees); break;
        case 2: case 3: case 4: {
            P anchor = t + (p5 + ell + z.tw) * tl.u;
            if (code == 2 || starts_three(it, j)) anchor = anchor + z.th * uu;
            place(txt, it, j, anchor, degrees);
            break;
        }
        case 5: place(txt, it, j, t, degrees); break;
        case 6: place(txt, it, j, t + (wmax - p6) * tl.u, degrees); break;
        default: break;
        }
    }
}

// ---- the shared decoding of cirdgl and cirdgv ------------------------------------------------------

}  // namespace

// 0, 1994 or 1998.
int load_dim_record(int element, Dim_record *record)
{
    // Element numbers count from 1 and addresses step by 8 bytes, so element 3 is at 16. The
    // product is formed in 64 bits so that a large number is refused instead of wrapping round.
    const long long address = 8LL * (element - 1);
    if (element < 1 || address > INT32_MAX) return CAT_IER_NO_DATA;
    const int words = dim_subrecord_size(static_cast<int>(address));
    if (words < 1) return CAT_IER_NO_DATA;
    // A failed allocation is turned into an error code here, so it does not leave as an exception.
    try {
        record->bytes.assign(8 * static_cast<size_t>(words), 0);
    } catch (...) {
        return CAT_IER_NO_MEMORY;
    }
    if (read_dim_subrecord(static_cast<int>(address), record->bytes.data()) != 0) return CAT_IER_NO_DATA;
    // The view points into record->bytes, so it is valid only while the record lives and its bytes
    // are not resized.
    record->view = Dim_bytes{record->bytes.data(), static_cast<long long>(record->bytes.size())};
    return 0;
}

namespace {

int counts_code(int result)
{
    return result == -2 ? 5064 : 5063;
}

}  // namespace

void dim_table_ints(const Dim_table &t, int slot, int *a, int *b)
{
    *a = *b = 0;
    if (slot < 0 || slot >= t.length || !t.slots) return;
    int32_t v[2];
    std::memcpy(v, t.slots + slot, 8);
    *a = v[0];
    *b = v[1];
}

double dim_table_real(const Dim_table &t, int slot)
{
    return table_real(&t, slot);
}

// Called before cirdgv, to tell the caller how many entries and slots each table needs. Its sizes
// must stay in step with what cirdgv writes.
void cirdgl(const int *model, const int *element, int counts[6], int lengths[6], int *ier)
{
    (void)model;
    // Cleared first, so an early return leaves no stale sizes for the caller to allocate from.
    for (int k = 0; k < 6; ++k) counts[k] = lengths[k] = 0;
    Dim_record record;
    *ier = load_dim_record(*element, &record);
    if (*ier != 0) return;
    Dim_counts c{};
    const int result = dim_record_counts(*element, record.view, &c);
    if (result != 0) {
        *ier = counts_code(result);
        return;
    }
    Dim_text_items items;
    if (dim_record_texts(c.kind, c.secondary, c.w, 0, record.view, &items) != 0) {
        *ier = 5063;
        return;
    }
    const int nbtxt = static_cast<int>(items.lengths.size());
    counts[0] = c.nbwit;
    counts[1] = c.nbldl;
    counts[2] = c.nbcdl;
    counts[3] = c.nbvdl;
    counts[4] = c.nbsmb;
    counts[5] = nbtxt;
    lengths[0] = 5 * c.nbwit + 1;
    lengths[1] = 5 * c.nbldl + 1;
    lengths[2] = 7 * c.nbcdl + 1;
    lengths[3] = 1;
    lengths[4] = c.nbsmb * symbol_slots(c.symbol_kind) + 1;
    lengths[5] = 10 * nbtxt + 1;
    // Each text takes its ten fixed slots plus its characters rounded up to whole slots: 9
    // characters take 2, so 12 in all. cirdgv computes its entry length by the same rule.
    for (int l : items.lengths) lengths[5] += (l + 7) / 8;
}

void cirdgv(const int *model, const int *element, Dim_table *tbwit, Dim_table *tbldl, Dim_table *tbcdl,
            Dim_table *tbvdl, Dim_table *tbsmb, Dim_table *tbtxt, int *ier)
{
    (void)model;
    Dim_record record;
    *ier = load_dim_record(*element, &record);
    if (*ier != 0) return;
    const Dim_bytes &r = record.view;
    Dim_counts c{};
    const int result = dim_record_counts(*element, r, &c);
    if (result != 0) {
        *ier = counts_code(result);
        return;
    }
    Tw wit{tbwit}, ldl{tbldl}, cdl{tbcdl}, vdl{tbvdl}, smb{tbsmb}, txt{tbtxt};
    // A table without entries still gets a header: no entries, one slot used.
    if (c.nbwit == 0) wit.ints(0, 0, 1);
    if (c.nbldl == 0) ldl.ints(0, 0, 1);
    if (c.nbcdl == 0) cdl.ints(0, 0, 1);
    vdl.ints(0, 0, 1);
    if (c.nbsmb == 0) smb.ints(0, 0, 1);
    const bool istand = r.byte(4) != 0;
    std::vector<double> angles;
    // A copy, because dim_radius_graphics may lower it and the text placement must see the number
    // of lines really written.
    int nbldl = c.nbldl;
    switch (c.kind) {
    case 1:
        if (c.nbwit < 0 || c.nbldl != 1 || c.nbcdl != 0 || c.nbvdl != 0) {
            *ier = 5065;
            return;
        }
        if (dim_linear_graphics(c.n, c.w, c.nbwit, c.nbldl, c.nbsmb, r, tbwit, tbldl, tbsmb) != 0) {
            *ier = CAT_IER_NO_DATA;
            return;
        }
        break;
    case 4:
        if (c.nbwit < 0 || c.nbldl != 0 || (c.nbcdl != 0 && c.nbcdl != 1) || c.nbvdl != 0) {
            *ier = 5065;
            return;
        }
        if (dim_angle_graphics(c.n, c.secondary, c.w, c.nbwit, c.nbcdl, c.nbsmb, r, tbwit, tbcdl, tbsmb, &angles) !=
            0) {
            *ier = CAT_IER_NO_DATA;
            return;
        }
        break;
    case 5:
        if (c.nbwit != 0 || (c.nbldl != 1 && c.nbldl != 2) || c.nbcdl != 0 || c.nbvdl != 0) {
            *ier = 5065;
            return;
        }
        if (dim_radius_graphics(c.n, &nbldl, c.nbsmb, c.secondary, istand, r, tbldl, tbsmb) != 0) {
            *ier = CAT_IER_NO_DATA;
            return;
        }
        break;
    default: *ier = 5063; return;
    }
    Dim_text_items items;
    if (dim_record_texts(c.kind, c.secondary, c.w, 1, r, &items) != 0) {
        *ier = CAT_IER_NO_DATA;
        return;
    }
    Dim_standard s{};
    const int size_index = r.byte(3);
    if (read_drafting_standard(336, &s) != 0 || size_index > 3) {
        *ier = CAT_IER_NO_DATA;
        return;
    }
    const Text_sizes z{s.heights[size_index], s.widths[size_index], 0.625 * s.heights[size_index],
                       0.625 * s.widths[size_index]};
    // Has to come before the slots are given out, since both the entries and the running character
    // offset follow the list order.
    if (c.kind == 1 || c.kind == 5) reorder_dim_texts(c.kind, &items);

    // The entries in list order, then their places.
    const size_t count = items.codes.size();
    items.entries.assign(count, 0);
    int slot = 1;
    size_t at = 0;
    for (size_t j = 0; j < count; ++j) {
        const int n = items.lengths[j];
        const int code = reduced_code(items.codes[j]);
        const int length = (n + 7) / 8 + 10;
        items.entries[j] = slot;
        const bool tol = is_tolerance(code);
        txt.ints(slot, code, length);
        txt.real(slot + 3, tol ? z.th : z.h);
        txt.real(slot + 4, tol ? z.tw : z.w);
        txt.real(slot + 6, 0.0);
        txt.real(slot + 7, 1.25);
        // An out-of-range slot here needs no flag of its own: the write to slot + 9 just below
        // fails too and clears ok.
        if (slot + 8 < tbtxt->length) std::memcpy(tbtxt->slots + slot + 8, "DSUS    ", 8);
        txt.ints(slot + 9, n, 0);
        // Characters are packed eight to a slot. Ten characters fill slot + 10 and put two bytes
        // into slot + 11, whose remaining bytes are left as the caller had them.
        for (int k = 0; k < n; k += 8) {
            const int chunk = n - k < 8 ? n - k : 8;
            const int s8 = slot + 10 + k / 8;
            if (s8 >= tbtxt->length) {
                txt.ok = false;
                break;
            }
            std::memcpy(tbtxt->slots + s8, items.chars.data() + at + k, static_cast<size_t>(chunk));
        }
        at += static_cast<size_t>(n);
        slot += length;
    }
    // By now slot is one past the last entry, which is also the number of slots used, header
    // included.
    txt.ints(0, static_cast<int>(count), slot);
    if (!txt.ok) {
        *ier = CAT_IER_NO_DATA;
        return;
    }
    // Comes after the graphics and the entry loop: placing reads the line or arc back from its
    // table, needs the entry slots, and may lengthen the dimension line.
    if (c.kind == 1) place_linear_texts(r, items, z, istand, tbldl, txt);
    else if (c.kind == 4) place_angle_texts(items, z, tbcdl, angles, txt);
    else place_radius_texts(r, items, z, istand, c.secondary, nbldl, tbldl, txt);
    // Tables may be partly filled when this reports an error, so their contents count only when
    // ier is 0.
    if (!txt.ok || !wit.ok || !ldl.ok || !cdl.ok || !vdl.ok || !smb.ok) *ier = CAT_IER_NO_DATA;
}
