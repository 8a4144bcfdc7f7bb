// The parameters of a dimension line's components: how far the line runs
// past its points, the lengths and angles of the secondary component and of
// the leader segments, and the line's thickness and colour. Sub-record 161
// keeps them among the text, symbol and frame parameters, so their places
// move with everything else the annotation holds; where the file marks a
// length as fitted to the value text it is worked out from the text block.
#include <cmath>

#include "catia4/read/cat_dim2_lines.h"
#include "platform/math_constants.h"

namespace {

// Everything the position formulas are built from.
struct Layout {
    // These are the terms of the place sums below, filled in util_dim_line_comp_params. Most of
    // them are multiplied by a fixed number of places, so one wrong value shifts the reads behind
    // it instead of failing at once.
    int L, D, Ja, Jb, Ka, Kb, G, C;
    int T, U, N, K, M;
};

// The length the text block covers along its line.
double text_span(double w, double h, double phi, double psi)
{
    // The width and the height of the block are both projected on the direction psi. With w = 10
    // and h = 4, a block along the line (psi = phi) covers 10, one square to it covers 4, and one
    // turned by 30 degrees covers 8.66 + 2 = 10.66.
    return w * std::fabs(std::cos(psi - phi)) + h * std::fabs(std::cos(PI_V4 / 2 - (psi - phi)));
}

// Failure codes are shifted by 40 here and by 50 for the angles, so that the number returned to
// the caller tells which of the two reads failed.
int read_block(int address, double *w, double *h)
{
    const int code = util_dim_text_block_size(address, w, h);
    return code != 0 ? code - 40 : 0;
}

int read_angles(int address, double *phi, double *psi)
{
    const int code = util_dim_text_angle(address, phi, psi);
    return code != 0 ? code - 50 : 0;
}

// The span of a text block fitted to its line: 0, or the block size's
// code - 40, the angles' code - 50.
int fitted_span(int address, double *g)
{
    // The span is written only when both reads succeed; on failure the caller's value stays as it
    // was.
    double w = 0, h = 0, phi = 0, psi = 0;
    const int bc = read_block(address, &w, &h);
    if (bc != 0) return bc;
    const int ac = read_angles(address, &phi, &psi);
    if (ac != 0) return ac;
    *g = text_span(w, h, phi, psi);
    return 0;
}

// Turns a condition into a term of 0 or 1, so that an optional parameter can be added to a place
// sum.
int b(bool c) { return c ? 1 : 0; }

// Sub-record 161 of one annotation and its layout: the places of the
// parameters below are worked out from these.
struct Comp_reader {
    // Members are initialised in the order they are declared, not in the order of this list.
    // dual_chamfer uses D and T, and less uses N2 and D, so those must stay declared above them.
    Comp_reader(const Dim2_subrecord &s, int address, const Layout &l, double F, int component_class)
        : s(s), address(address), l(l), a(dim2_areas(s)), F(F), component_class(component_class), T(l.T), U(l.U),
          D(l.D), L(l.L), C(l.C), N2(l.N == 2), dual_chamfer(2 * D * b(T == 6)), less(b(N2 && D == 1))
    {
    }

    // These four readers return a bare value and no status. The steps therefore read a group of
    // values and then test s.overrun before they trust them. Here j counts 8-byte reals from byte
    // 16, so real(1) starts at byte 24.
    double real(long long j) const { return s.real8(16 + 8 * j); }
    double short_real(long long k) const { return s.real4(4 * (a.A + k)); }
    int word(long long m) const { return s.word(a.W + m); }
    int byte(long long i) const { return s.byte(a.B + i); }

    // Each step gives 0, or the code the reader fails with.
    int first_extension(Dim2_line_params *p) const;
    int secondary_component(int Ld, Dim2_line_params *p) const;
    int leader_segments(int Ld, Dim2_line_params *p) const;
    int second_extension(int S, int Ld, Dim2_line_params *p, double *thickness, int *colour, int *texture) const;

    // Only a reference is held, so the sub-record must outlive the reader; the layout is copied.
    const Dim2_subrecord &s;
    const int address;
    const Layout l;
    const Dim2_areas a;
    const double F;  // the text's place along its line
    const int component_class;
    const int T, U, D, L, C;
    const bool N2;
    const int dual_chamfer, less;
};

// The first extension of a chained annotation.
int Comp_reader::first_extension(Dim2_line_params *p) const
{
    // X is the base for byte places and Z the base for short real places. With every count at 0
    // and N2 set, r is 38, sb is 41 and pr is 29, or 28 when T is 3.
    const int X = 3 * l.Jb + l.Ja + 2 * l.G + 6 * D + (D & l.Ja) + 2 * l.Ka + 2 * l.Kb + dual_chamfer - less;
    const int Z = l.Jb + 4 * l.Ja + 8 * l.G + 5 * D + b(l.Ka > 0) + 2 * l.Ka + 2 * l.Kb + dual_chamfer;
    const int r = X + 11 * L + (N2 ? 38 : 45);
    int sb = r + 3;
    int pr = Z + 6 * L + (T == 3 ? (N2 ? 28 : 29) : (N2 ? 29 : 30));
    const int q = pr + 2 * L + 3;
    const int j = N2 ? 2 * L + 6 : 6;
    const int k = byte(r);
    // A code of 2 at r puts two more bytes in front of the length code, so sb has to move before
    // it is read.
    if (k == 2) sb += 2;
    int m = byte(sb);
    if (s.overrun) return -2;
    // The codes are reduced to two cases: 1 for a stored length and 2 for one fitted to the text.
    // Code 4 counts as stored, and when k is 2 its length lies at q instead of pr.
    if (m == 4 || (L == 1 && m == 3 && k == 1)) {
        m = 1;
        if (k == 2) pr = q;
    }
    // File code 2 is moved out of the way before 3 takes its number. With code 5 neither branch
    // below applies, and e1 keeps the 0 set by the caller of this step.
    if (m == 2) m = 5;
    else if (m == 3) m = 2;
    if (component_class == 0) {
        p->e1 = 0;
    } else {
        if (m == 1) {
            p->e1 = short_real(pr);
        } else if (m == 2) {
            // The extension fitted to the text.
            double w = 0, h = 0, phi = 0, psi = 0;
            const int bc = read_block(address, &w, &h);
            if (bc != 0) return bc;
            const int k2 = byte(r + 1);
            const double jr = real(j);
            const int ac = read_angles(address, &phi, &psi);
            if (ac != 0) return ac;
            // The psi that was read is replaced by a direction relative to the text. For k2 = 1
            // the span comes out as the width, for k2 = 2 as the height, and otherwise the stored
            // angle jr is added to phi.
            psi = k2 == 1 ? phi : k2 == 2 ? phi + PI_V4 / 2 : phi + jr;
            p->e1 = text_span(w, h, phi, psi);
        }
        if (s.overrun) return -2;
        // This extension is handed on with its sign turned: a length of 3.5 becomes -3.5.
        p->e1 = -p->e1;
    }
    return 0;
}

// The secondary component.
int Comp_reader::secondary_component(int Ld, Dim2_line_params *p) const
{
    const int X =
        3 * l.Jb + l.Ja + 2 * l.G + 6 * D + (D & l.Ja) + 2 * l.Ka + 2 * l.Kb + dual_chamfer + C - less;
    // The G term counts 8 places, but only 6 when N2 is set.
    const int V = l.Jb + 4 * l.Ja + 8 * l.G - 2 * l.G * b(N2);
    const int Y = b(l.Ka > 0 || l.Kb > 0) + 5 * D + V + 2 * l.Ka + 2 * l.Kb + dual_chamfer + 4 * C;
    const int j = T == 5 && U == 6 ? 4 : 3;
    const bool K2 = l.K == 2, cone_dual = U == 6 && D == 1;
    int r = 0, sb = 0, pr = 0, q = 0, t = -1;
    // r is the place of the orientation code, sb of the length code, pr of the first extension and
    // q of the stored second length. For T = 1 with N2 set and all counts 0 they are 10, 18, 9 and
    // 15. t is set only for T = 6, the only kind that reads it.
    switch (T) {
    case 1: case 2: r = X + (N2 ? 10 : 16), sb = X + (N2 ? 18 : 25), pr = V + 9, q = Y + (N2 ? 15 : 16); break;
    case 3: r = X + (N2 ? 10 : 16), sb = X + (N2 ? 18 : 25), pr = V + 9, q = Y + (N2 ? 14 : 15); break;
    case 4:
        pr = V + 12;
        if (K2) r = X + (N2 ? 13 : 15), sb = X + (N2 ? 21 : 24), q = Y + (N2 ? 20 : 21);
        else r = X + (N2 ? 12 : 14), sb = X + (N2 ? 20 : 23), q = Y + (N2 ? 17 : 18);
        break;
    case 5:
        pr = V + 12;
        if (K2) r = X + (N2 ? 13 : 19), sb = X + (N2 ? 21 : 28), q = Y + (N2 ? 21 : 22) + (cone_dual ? 2 : 0);
        else r = X + (N2 ? 12 : 18), sb = X + (N2 ? 20 : 27), q = Y + (N2 ? 18 : 19);
        break;
    case 6:
        r = X + (N2 ? 16 : 22), sb = X + (N2 ? 24 : 31), pr = V + 9, q = Y + (N2 ? 17 : 18);
        t = X + (N2 ? 12 : 18);
        break;
    default: return -4;
    }
    if (T == 4) {
        int form = 0;
        if (util_dim_radius_form(address, &form) != 0) return -5;
        // The other radius form holds two more bytes and six more short reals ahead of these
        // places. pr stays put, unlike in leader_segments.
        if (form) r += 2, sb += 2, q += 6;
    }
    p->e1 = short_real(pr);
    if (T == 4 && U == 4) p->e1 = -p->e1;
    if (T == 6 && l.M == 1) sb -= 1;
    const int m = byte(sb);
    // real(1) serves twice: its size is added to a fitted length, and its sign turns the angle at
    // the end.
    const double real1 = real(1);
    if (s.overrun) return -2;
    if (component_class == 0) {
        p->e2 = 1;
    } else if (m == 1) {
        p->e2 = short_real(q);
    } else {
        double g = 0;
        const int fc = fitted_span(address, &g);
        if (fc != 0) return fc;
        double added = std::fabs(real1);
        // The stored distance counts from the centre here, so the radius is taken off. For T = 5
        // the value is halved first: a value of 40 and a stored 50 leave 50 - 20 = 30, to which
        // the text span is added.
        if (((T == 4 || T == 5) && U == 1) || (T == 5 && U == 6)) {
            // A radius or diameter leaves room for the circle it measures.
            Dim2_values v;
            const int vc = util_dim_values(address, &v);
            if (vc != 0) return vc - 70;
            const double rho = T == 5 ? v.value[0] / 2 : v.value[0];
            added = std::fabs(real1) - rho;
        }
        // For T = 6 the text's place along its line replaces the added length, so the value
        // computed above is not used.
        p->e2 = g + (T == 6 ? F : added);
    }
    // This has to follow both lengths, since it replaces the first by the finished second.
    if (T == 6 && Ld == 1) p->e1 = p->e2;
    p->a1 = 0;
    // The test on T keeps byte(t) from being called with t = -1.
    if (T == 6) p->a2 = byte(t) == 5 ? real(j) : 0;
    else p->a2 = real(j);
    const int code = byte(r);
    if (s.overrun) return -2;
    if (code == 3) {
        p->o = 1;
        if (real1 < 0) p->a2 = -p->a2;
    } else {
        p->o = 2;
    }
    return 0;
}

// The leader segments.
int Comp_reader::leader_segments(int Ld, Dim2_line_params *p) const
{
    const int X = 3 * l.Jb + l.Ja + 2 * l.G + 6 * D + (D & l.Ja) + 2 * l.Ka + 2 * l.Kb + C - less;
    // A chained annotation moves the four places by different amounts. With C = 1, r moves by 1,
    // sb by 7, pr by 8 and q by 10.
    const int X1 = X + 6 * C;
    const int V = l.Jb + 4 * l.Ja + 8 * l.G + 5 * D - 2 * l.G * b(N2);
    const int Y = b(l.Ka > 0) + V + 2 * l.Ka + 2 * l.Kb + 8 * C;
    const int Y1 = Y + 2 * C;
    const int cone = T == 5 && U == 6 ? 1 : 0;
    const int j1 = 6 + cone, j2 = 7 + cone;
    const bool K2 = l.K == 2;
    int r = 0, sb = 0, pr = 0, q = 0;
    // T = 6 has no case here because its leaders are sent to secondary_component; reaching this
    // switch with it gives -4.
    switch (T) {
    case 1: case 2: r = X + (N2 ? 22 : 29), sb = X1 + (N2 ? 37 : 44), pr = Y + (N2 ? 26 : 27), q = Y1 + (N2 ? 28 : 29); break;
    case 3: r = X + (N2 ? 22 : 29), sb = X1 + (N2 ? 37 : 44), pr = Y + (N2 ? 25 : 26), q = Y1 + (N2 ? 27 : 28); break;
    case 4:
        if (K2) r = X + (N2 ? 25 : 28), sb = X1 + (N2 ? 40 : 43), pr = Y + (N2 ? 31 : 32), q = Y1 + (N2 ? 33 : 34);
        else r = X + (N2 ? 24 : 27), sb = X1 + (N2 ? 39 : 42), pr = Y + (N2 ? 28 : 29), q = Y1 + (N2 ? 30 : 31);
        break;
    case 5:
        if (K2) {
            r = X + (N2 ? 25 : 32), sb = X1 + (N2 ? 40 : 47);
            if (U == 6 && D == 1) pr = Y + (N2 ? 34 : 35), q = Y1 + (N2 ? 36 : 37);
            else pr = Y + (N2 ? 32 : 33), q = Y1 + (N2 ? 34 : 35);
        } else {
            r = X + (N2 ? 24 : 31), sb = X1 + (N2 ? 39 : 46), pr = Y + (N2 ? 29 : 30), q = Y1 + (N2 ? 31 : 32);
        }
        break;
    default: return -4;
    }
    if (T == 4) {
        int form = 0;
        if (util_dim_radius_form(address, &form) != 0) return -5;
        if (form) r += 2, sb += 2, pr += 6, q += 6;
    }
    const int m = byte(sb);
    const double real1 = real(1);
    if (s.overrun) return -2;
    if (component_class == 0) {
        p->e2 = 1;
        p->e3 = 1;
    } else {
        double g = 0;
        // The text block is read only when the length is fitted, so a failure to read it cannot
        // spoil a stored length.
        if (m == 2) {
            const int fc = fitted_span(address, &g);
            if (fc != 0) return fc;
        }
        // The length code at sb governs the last segment: e2 when there is one, e3 when there are
        // two. With two, e2 is a stored length at q.
        if (Ld == 1) {
            p->e2 = m == 2 ? F + g : short_real(pr);
        } else {
            p->e2 = short_real(q);
            p->e3 = m == 2 ? F + g : short_real(pr);
        }
    }
    p->a1 = real(j1);
    if (real1 < 0) p->a1 = -p->a1;
    if (Ld == 2) {
        p->a2 = real(j2);
        // k2 selects the orientation o, and k1 may fix the angle at 0 or 90 degrees. The k1 codes
        // are 1 and 2 under o = 1, but 3 and 4 under o = 2; with other codes the stored angle from
        // j2 stands.
        const int k1 = byte(r), k2 = byte(r + 2);
        if (k2 == 3) {
            p->o = 1;
            if (k1 == 1) p->a2 = 0;
            else if (k1 == 2) p->a2 = PI_V4 / 2;
        } else {
            p->o = 2;
            if (k1 == 3) p->a2 = 0;
            else if (k1 == 4) p->a2 = PI_V4 / 2;
        }
    }
    if (s.overrun) return -2;
    return 0;
}

// The second extension and the line's attributes.
int Comp_reader::second_extension(int S, int Ld, Dim2_line_params *p, double *thickness, int *colour,
                                  int *texture) const
{
    const int X4 = 3 * l.Jb + l.Ja;
    const int Y4 = 6 * D + X4 + (l.Ja & D) + 2 * l.Ka + 2 * l.Kb - b(N2);
    // n is the word place of the colour. With all counts at 0 it is 5; the L term is left out for
    // T = 6.
    int n = l.Ja + b(l.Ka > 0) + 2 * l.Jb + 2 * D + 2 * C + L * b(T != 6) + 5;
    const int V4 = l.Jb + 4 * l.Ja;
    const int Z4 = V4 + 8 * l.G + 5 * D - 2 * l.G * b(N2);
    const int Y5 = b(l.Ka > 0) + Z4 + 2 * l.Ka + 2 * l.Kb + dual_chamfer + 5 * C;
    // A leader puts one more short real before the thickness, or six when the annotation is
    // chained. T = 6 gets none.
    const int u = T == 6 || Ld == 0 ? 0 : C == 0 ? 1 : 6;
    const int Y6 = Y5 + u;
    const int pr = V4 + 5;
    int q = 0, r = 0, sb = 0, t = 0;
    switch (T) {
    case 1: case 2: q = Y6 + (N2 ? 26 : 27); break;
    case 3: q = Y6 + (N2 ? 25 : 26); break;
    case 4:
        q = Y6 + (N2 ? 28 : 29), r = X4 + (N2 ? 4 : 6), sb = Y4 + (N2 ? 19 : 22);
        t = Y5 + b(u >= 1) + (N2 ? 16 : 17);
        break;
    case 5: q = Y6 + (N2 ? 29 : 30), r = X4 + (N2 ? 4 : 10), sb = Y4 + (N2 ? 19 : 26); break;
    case 6: q = Y6 + (N2 ? 28 : 29); break;
    default: return -4;
    }
    if (l.K == 2 && T == 4) n += 1, q += 3;
    if (l.K == 2 && T == 5) n += 1, sb += 1, q += U == 6 && D == 1 ? 5 : 3;
    if (T == 4) {
        int form = 0;
        if (util_dim_radius_form(address, &form) != 0) return -5;
        // The radius form shifts the places of the bytes, words and short reals alike, so all four
        // must move together before any of them is read.
        if (form) sb += 2, n += 2, q += 6, t += 6;
    }
    double x2 = short_real(pr);
    if (s.overrun) return -2;
    if (T == 4 && U == 2) {
        // A radius drawn along its circle.
        if (S != 0 && N2) {
            const int k = byte(r + 1);
            // secondary_component has already put a length in e1. It becomes the second extension
            // here, and must be copied before the next line overwrites it.
            x2 = p->e1;
            p->e1 = k == 1 ? short_real(pr + 1) : 0;
        } else if (S == 0 && Ld == 0 && component_class == 1) {
            // This case is the main component with no leader, where neither of the two middle
            // steps has run.
            const int k = byte(r);
            if (k == 1) {
                const int m = byte(sb);
                if (m == 1) {
                    p->e1 = short_real(t);
                } else {
                    double g = 0;
                    const int fc = fitted_span(address, &g);
                    if (fc != 0) return fc;
                    p->e1 = g + real(1);
                }
            }
        }
        if (s.overrun) return -2;
    }
    // Both values go through locals and the overrun test first, so thickness, colour and texture
    // stay unchanged when the read runs past the record.
    const double line_thickness = short_real(q);
    const int line_colour = word(n);
    if (s.overrun) return -2;
    p->x2 = x2;
    *thickness = line_thickness;
    *colour = line_colour;
    *texture = 1;
    return 0;
}

}  // namespace

int util_dim_line_comp_params(int address, int S, int Ld, int component_class, Dim2_line_params *p,
                              double *thickness, int *colour, int *texture)
{
    // The steps set only the fields that apply to their component, so the others must start at 0.
    p->e1 = p->e2 = p->e3 = p->a1 = p->a2 = 0;
    p->o = 0;
    Dim2_subrecord s(address, 161);
    if (s.missing()) return -2;
    Layout l{};
    l.K = s.word(1);
    if (s.overrun) return -2;
    Dim2_layout read;
    const int lc = dim2_read_layout(address, &read);
    // Copied before the code is tested, so the caller gets the chain value even when the layout
    // read fails.
    p->chain = read.chain;
    if (lc != 0) return lc;
    l.L = read.leader, l.D = read.dual, l.Ja = read.score, l.Jb = read.frame, l.Ka = read.added_first;
    l.Kb = read.added_dual, l.G = read.length_arc, l.C = read.chain;
    l.T = read.kind, l.U = read.sub_kind, l.N = read.standard;
    const int mc = util_dim_line_comp_count(address, &l.M);
    if (mc != 0) return mc - 40;
    float dist = 0, gap = 0, along = 0;
    int position = 0;
    // A text without readable distances is no failure; its place along the line then counts as 0.
    const double F = util_dim_text_distances(address, &dist, &gap, &along, &position) == 0 ? along : 0.0;

    const Comp_reader c(s, address, l, F, component_class);
    if (c.C == 1) {
        // Must run before the other steps: secondary_component writes its own e1 over this one,
        // while the leader step leaves it alone.
        const int first_code = c.first_extension(p);
        if (first_code != 0) return first_code;
    }
    if (S != 0 || (Ld != 0 && c.T == 6)) {
        const int secondary_code = c.secondary_component(Ld, p);
        if (secondary_code != 0) return secondary_code;
    } else if (Ld != 0) {
        const int leader_code = c.leader_segments(Ld, p);
        if (leader_code != 0) return leader_code;
    }
    // Runs for every component that gets this far, and for a main component without a leader it is
    // the only step after the chained extension.
    return c.second_extension(S, Ld, p, thickness, colour, texture);
}
