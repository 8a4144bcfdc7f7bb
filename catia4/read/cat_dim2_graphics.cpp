// The graphic components of an annotation besides its lines, symbols and
// frames: the separator between the value and the dual value, the
// arc-length symbol over the value of an arc-length dimension, the scores
// under, over or through a text, and the fraction bars. The graphics step
// asks for them one by one, in that order, through an emulated interface
// routine, and appends each as a graphic of the dimension2; a component
// that cannot be read or built is skipped and the others stay.
#include <cmath>

#include "catia4/read/cat_annotations.h"
#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_dim2_internal.h"
#include "catia4/read/cat_model.h"
#include "gco/vector.h"
#include "geometry/transform.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

namespace {

// The graphic type a component is stored with: scores are scores, the
// separator and the fraction bars separators, the arc-length symbol a symbol.
int component_graphic_type(int kind)
{
    // Kinds 1 to 3 are the positions that util_dim_score_params reports. Kind 4 serves both the
    // separator and the fraction bars, so these two share a type.
    return kind >= 1 && kind <= 3 ? 5 : kind == 5 ? 3 : 6;
}

}  // namespace

// ---- flags and counts ------------------------------------------------------------------------------------

int util_dim_arc_symbol_flag(int address, int *flag)
{
    *flag = 0;
    int standard = 0, kind = 0, sub_kind = 0;
    if (util_dim_standard(address, &standard) != 0) return -10;
    if (util_dim_type(address, &kind, &sub_kind) != 0) return -20;
    // Only kind 2 with sub-kind 2 can carry the symbol; the others succeed with a flag of 0.
    if (kind != 2 || sub_kind != 2) return 0;
    Dim2_subrecord s(address, 161);
    if (s.missing()) return -2;
    int leader = 0, dual = 0, S = 0, F = 0, first = 0, second = 0, arc = 0, chain = 0;
    const int layout = util_dim_comp_layout(address, &leader, &dual, &S, &F, &first, &second, &arc, &chain);
    if (layout != 0) return layout - 30;
    const long long Y = dim2_areas(s).B;
    // The byte moves with the counts before it: with standard 2, S = 1 and F = 1 it is read at Y +
    // 7. The value 2 asks for the symbol.
    const int byte = s.byte(Y + S + 3 * F + (standard == 2 ? 3 : 5));
    if (s.overrun) return -2;
    *flag = byte == 2 ? 1 : 0;
    return 0;
}

// Reads how the first and the dual line are scored, and with what style. The forms run from 1 to
// 3, where 1 means no score; a dual form of 0 means that there is no dual line. Having nothing to
// score is reported as -7, so callers should ask only where a score is expected.
int util_dim_score_params(int address, int *position, int *first_form, int *dual_form, double *thickness,
                          int *colour, double *before, double *after, double *offset)
{
    Dim2_subrecord s(address, 161);
    if (s.missing()) return -2;
    int leader = 0, D = 0, S = 0, F = 0, first = 0, second = 0, arc = 0, chain = 0;
    const int layout = util_dim_comp_layout(address, &leader, &D, &S, &F, &first, &second, &arc, &chain);
    if (layout != 0) return layout - 10;
    int kind = 0, sub_kind = 0;
    if (util_dim_type(address, &kind, &sub_kind) != 0) return -4;
    int score = 0, frame = 0, frame_kind = 0;
    const int scan = util_dim_desc_scan(address, kind, sub_kind, D, &score, position, &frame, &frame_kind);
    // A scan result of -4 is accepted here; other failures end the read.
    if (scan != 0 && scan != -4) return -20;
    int standard = 0;
    if (util_dim_standard(address, &standard) != 0) return -30;
    const Dim2_areas a = dim2_areas(s);
    const bool ansi = standard == 2;
    const int q = s.byte(a.B + (ansi ? 1 : 3));
    if (s.overrun) return -2;
    if (q < 1 || q > 3) return -5;
    int r = 0;
    if (D) {
        // The place of the dual form depends on the standard, F and the kind. With standard 2, F =
        // 0, kind 4, sub-kind 1 and no radius form it is 5 + 4 - 2 = 7.
        long long g = ansi ? 3 * F + 5 : 3 * F + 11;
        if (kind == 2 && sub_kind == 2) g += 2;
        if (kind == 5) g += sub_kind == 6 ? 3 : 2;
        if (kind == 6) g += 6;
        if (kind == 4) {
            if (ansi && sub_kind == 1) g += 4;
            int radius_form = 0;
            if (util_dim_radius_form(address, &radius_form) != 0) return -40;
            if (!radius_form) g -= 2;
        }
        // Without a dual line r keeps its 0, which later tells a missing line from one that is not
        // scored.
        r = s.byte(a.B + g);
        if (s.overrun) return -2;
        if (r < 1 || r > 3) return -6;
    }
    if (q <= 1 && r <= 1) return -7;
    *first_form = q;
    *dual_form = r;
    *offset = s.real4(4 * a.A);
    *before = s.real4(4 * (a.A + 1));
    *thickness = s.real4(4 * (a.A + F + 2));
    *after = s.real4(4 * (a.A + F + 3));
    *colour = s.word(a.W + 2 * F);
    // The style values are already stored when this check is made, so callers must test the result
    // before using them.
    if (s.overrun) return -2;
    return 0;
}

int util_dim_score_count(int address, int *count)
{
    *count = 0;
    Dim2_scan scan;
    const int scanned = dim2_scan_items(address, &scan);
    if (scanned != 0) return scanned;
    if (!scan.score) return 0;
    const int kind = scan.kind;
    int position = 0, q = 0, r = 0, colour = 0;
    double thickness = 0, before = 0, after = 0, offset = 0;
    const int params =
        util_dim_score_params(address, &position, &q, &r, &thickness, &colour, &before, &after, &offset);
    if (params != 0) return params;
    // One score for each line whose form is 2 or 3.
    int n = (q == 2 || q == 3 ? 1 : 0) + (r == 2 || r == 3 ? 1 : 0);
    if (kind == 6) {
        Dim2_subrecord s164(address, 164);
        if (s164.missing()) return -2;
        const int values = s164.word(1);
        if (s164.overrun) return -2;
        // Each scored line then carries two values and needs a score under each: q = 2 and r = 3
        // with four values give 4. Two values count double only without a dual line, where both
        // stand on the first.
        if (values == 4 || (values == 2 && r == 0)) n *= 2;
    }
    *count = n;
    return 0;
}

// ---- fraction bars ----------------------------------------------------------------------------------------

namespace {

// A denominator stands for its whole fraction, so one bar is drawn for each text of these kinds.
bool denominator(int kind)
{
    return kind >= 501 && kind <= 505;
}

}  // namespace

// Lays out the texts one by one and counts the denominators. One text that cannot be laid out
// fails the whole count, which then stays 0.
int util_dim_fraction_bar_count(int address, int *count)
{
    *count = 0;
    int n = 0;
    const int counted = util_dim_text_count(address, &n);
    if (counted != 0) return counted - 10;
    int bars = 0;
    for (int i = 1; i <= n; ++i) {
        Dim2_text_info info;
        int dual_line = 0;
        const int laid = util_dim_build_text_layout(address, i, &info, &dual_line);
        if (laid != 0) return laid - 20;
        if (denominator(info.kind)) ++bars;
    }
    *count = bars;
    return 0;
}

void dim2_fraction_bar_geometry(int kind, const double *centre, double length, double height, double angle,
                                double *coordinates)
{
    // The angle comes in degrees; u runs along the bar and v points from the denominator towards
    // it.
    const double t = angle * PI_V4 / 180.0;
    const double u[2] = {std::cos(t), std::sin(t)}, v[2] = {-u[1], u[0]};
    // A value's bar stands higher over its denominator than a tolerance's.
    const double k = kind == 501 ? 0.75 : 0.625;
    // For kind 501 with height 4, length 10, angle 0 and centre (0, 0) the bar runs from (-5, 3)
    // to (5, 3).
    const double px = centre[0] + k * height * v[0], py = centre[1] + k * height * v[1];
    coordinates[0] = px - length / 2 * u[0];
    coordinates[1] = py - length / 2 * u[1];
    coordinates[2] = px + length / 2 * u[0];
    coordinates[3] = py + length / 2 * u[1];
}

// Finds a bar by its number, from 1, walking the texts in the same order as
// util_dim_fraction_bar_count so that the two agree.
int util_dim_build_fraction_bar(int address, int bar, double *thickness, int *colour, double *coordinates)
{
    for (int k = 0; k < 6; ++k) coordinates[k] = 0;
    int n = 0;
    const int counted = util_dim_text_count(address, &n);
    if (counted != 0) return counted - 10;
    for (int i = 1, seen = 0; i <= n; ++i) {
        Dim2_text_info info;
        int dual_line = 0;
        const int laid = util_dim_build_text_layout(address, i, &info, &dual_line);
        if (laid != 0) return laid - 20;
        // The counter moves only for denominators, because the second test is skipped for other
        // texts.
        if (!denominator(info.kind) || ++seen != bar) continue;
        dim2_fraction_bar_geometry(info.kind, info.position, info.size[0], info.size[1], info.size[4], coordinates);
        *thickness = info.thickness;
        *colour = info.colour;
        break;
    }
    return 0;
}

// ---- separator --------------------------------------------------------------------------------------------

void dim2_separator_geometry(const double *first, const double *dual, const double *u, double *coordinates)
{
    // Starts from the upper edge of the dual box, its first and last corners, and compares it with
    // the lower corners of the first line's box.
    double q0[3] = {dual[0], dual[1], 0}, q1[3] = {dual[6], dual[7], 0};
    const double lower_left[3] = {first[2], first[3], 0}, lower_right[3] = {first[4], first[5], 0};
    const double line0[3] = {q0[0], q0[1], 0}, line1[3] = {q1[0], q1[1], 0};
    double foot_left[3], foot_right[3], t_left = 0, t_right = 0, d_left = 0, d = 0;
    project_point_to_line(line0, line1, lower_left, 2, foot_left, &t_left, &d_left);
    project_point_to_line(line0, line1, lower_right, 2, foot_right, &t_right, &d);
    // A wider first line stretches the separator to its lower corners.
    if (t_left < 0) q0[0] = foot_left[0], q0[1] = foot_left[1];
    // A parameter below 0 or above 1 means that the first line reaches past the dual line at that
    // end.
    if (t_right > 1) q1[0] = foot_right[0], q1[1] = foot_right[1];
    const double v[2] = {-u[1], u[0]};
    // The line is lifted by half the gap. With a dual edge from (0, 0) to (10, 0) and lower
    // corners at (-2, 4) and (12, 4), the ends move to -2 and 12 and the separator runs at height
    // 2.
    coordinates[0] = q0[0] + d / 2 * v[0];
    coordinates[1] = q0[1] + d / 2 * v[1];
    coordinates[2] = q1[0] + d / 2 * v[0];
    coordinates[3] = q1[1] + d / 2 * v[1];
}

int util_dim_build_dual_separator(int address, double *coordinates)
{
    double first[8], dual[8], centre[2], u[2];
    // Line code 3 selects the first line and 4 the dual line. The second call overwrites the
    // direction, so the separator follows the dual line.
    if (util_dim_text_box(address, 6, 3, first, centre, u) != 0) return DIM2_STATUS_FAILED;
    if (util_dim_text_box(address, 6, 4, dual, centre, u) != 0) return DIM2_STATUS_FAILED;
    dim2_separator_geometry(first, dual, u, coordinates);
    return 0;
}

// ---- arc-length symbol -----------------------------------------------------------------------------------

int util_dim_arc_symbol_params(int address, double *thickness, int *colour, double *height, double *offset,
                               double *min_chord, double *max_chord)
{
    *thickness = *height = *offset = *min_chord = *max_chord = 0;
    *colour = 0;
    int standard = 0;
    if (util_dim_standard(address, &standard) != 0) return -10;
    Dim2_subrecord s(address, 161);
    if (s.missing()) return -2;
    int leader = 0, dual = 0, S = 0, F = 0, first = 0, second = 0, arc = 0, chain = 0;
    const int layout = util_dim_comp_layout(address, &leader, &dual, &S, &F, &first, &second, &arc, &chain);
    if (layout != 0) return layout - 20;
    // The symbol's values stand two words apart from word A + k on. With S = 1 and F = 0, k is 10.
    const long long A = dim2_areas(s).A, k = 6 + 4 * S + F;
    // Standard 2 has fixed chord limits, so its height and offset stand one pair earlier than in
    // the other layout.
    if (standard == 2) {
        *min_chord = 6.096;
        *max_chord = 8.89;
        *height = s.real4(4 * (A + k + 2));
        *offset = s.real4(4 * (A + k + 4));
    } else {
        *min_chord = s.real4(4 * (A + k));
        *max_chord = s.real4(4 * (A + k + 2));
        *height = s.real4(4 * (A + k + 4));
        *offset = s.real4(4 * (A + k + 6));
    }
    if (s.overrun) return -2;
    int texture = 0;
    // Colour and thickness are those of the text; the texture is read but not passed on.
    const int attributes = util_dim_text_attributes(address, colour, thickness, &texture);
    if (attributes != 0) return attributes - 30;
    return 0;
}

// Turns a chord over the value into an arc, stored as start, end and centre. The chord is fitted
// to its limits and moved off the text, and the arc then passes through both ends and an apex at
// the given height.
int dim2_arc_symbol_geometry(const double *chord, double height, double offset, double min_chord, double max_chord,
                             double *coordinates)
{
    double p1[2] = {chord[0], chord[1]}, p2[2] = {chord[2], chord[3]};
    const double c = std::hypot(p2[0] - p1[0], p2[1] - p1[1]);
    // Without a chord the symbol has no direction and no centre.
    if (!(c > 0)) return -30;
    const double u[2] = {(p2[0] - p1[0]) / c, (p2[1] - p1[1]) / c}, n[2] = {-u[1], u[0]};
    double shift = 0;
    // Both ends move by the same amount, so the chord keeps its middle: with a limit of 8.89 a
    // chord of 12 loses 1.555 at each end. A negative shift lengthens a short one.
    if (c > max_chord) shift = (c - max_chord) / 2;
    else if (c < min_chord) shift = -(min_chord - c) / 2;
    for (int k = 0; k < 2; ++k) {
        p1[k] += offset * n[k] + shift * u[k];
        p2[k] += offset * n[k] - shift * u[k];
    }
    // The apex stands above the middle of the fitted chord.
    const double m[2] = {(p1[0] + p2[0]) / 2 + height * n[0], (p1[1] + p2[1]) / 2 + height * n[1]};
    const double half = std::hypot(p2[0] - m[0], p2[1] - m[1]);
    if (!(half > 0)) return -30;
    const double w[2] = {(p2[0] - m[0]) / half, (p2[1] - m[1]) / half};
    const double down[2] = {-n[0], -n[1]}, mid[2] = {(m[0] + p2[0]) / 2, (m[1] + p2[1]) / 2};
    // The centre lies on the line down from the apex and on the perpendicular bisector of the
    // stretch from the apex to p2. For a chord of 8 and a height of 2 the radius is 5 and the
    // centre 3 below the chord.
    const double bisector[2] = {w[1], -w[0]};
    double t = 0, s = 0, x[2] = {0, 0};
    // With a height of 0 the two lines are parallel, and there is no centre.
    if (intersect_2d_lines_dir(m, down, mid, bisector, &t, &s, x) == 0) return -30;
    // The arc starts at p2, so that passing over the apex to p1 runs counter-clockwise.
    coordinates[0] = p2[0];
    coordinates[1] = p2[1];
    coordinates[2] = p1[0];
    coordinates[3] = p1[1];
    coordinates[4] = x[0];
    coordinates[5] = x[1];
    return 0;
}

int util_dim_build_arc_symbol(int address, double *thickness, int *colour, int *plot, double *coordinates)
{
    *thickness = 0;
    *colour = 0;
    *plot = 0;
    for (int k = 0; k < 6; ++k) coordinates[k] = 0;
    double height = 0, offset = 0, min_chord = 0, max_chord = 0;
    const int params = util_dim_arc_symbol_params(address, thickness, colour, &height, &offset, &min_chord, &max_chord);
    if (params != 0) return params - 10;
    double chord[6];
    // The score routine is borrowed for the chord: a score along the first line's value, without
    // extensions or offset. Its first four numbers are the ends.
    const int score = util_dim_build_score(address, 2, 0, 0, 2, 0, 0, 0, chord);
    if (score != 0) return score - 20;
    const int arc = dim2_arc_symbol_geometry(chord, height, offset, min_chord, max_chord, coordinates);
    if (arc != 0) return arc;
    *plot = 2;
    return 0;
}

// ---- the components ---------------------------------------------------------------------------------------

namespace {

struct Score_choice {
    int line, value, extent;
    bool drop_before, drop_after;
};

// Which text line, value and extent score f of V takes, and which of its
// extensions it loses where it meets the next.
Score_choice score_choice(int f, int V, int q, int r)
{
    // The first line's scores come before the dual line's. With V = 4, scores 1 and 2 cover the
    // values of the first line and 3 and 4 those of the dual line; with V = 2 and both lines
    // scored, each line has one score and keeps both extensions.
    switch (f) {
    case 1:
        if (q > 1) return {0, 0, q, false, V == 4 || (V == 2 && r < 2)};
        return {1, 0, r, false, V == 2};
    case 2:
        if (q > 1 && r > 1 && V == 2) return {1, 0, r, false, false};
        if (q > 1) return {0, 1, q, true, false};
        return {1, 1, r, true, false};
    case 3: return {1, 0, r, false, true};
    default: return {1, 1, r, true, false};
    }
}

// Turns the running number into a component: the separator if present, the arc-length symbol if
// present, the scores, then the bars. With G = 1, R = 0 and V = 2, number 1 is the separator, 2
// and 3 are scores, and 4 is the first bar.
int build_component(int address, int i, Dim2_component *c)
{
    int G = 0, alignment = 0;
    // Thickness and colour filled in here are replaced by the component's own values below.
    if (util_dim_dual_layout(address, &G, &c->thickness, &c->colour, &alignment) != 0) return -1;
    int texture = 0;
    if (i == 1 && G == 1) {
        c->kind = 4;
        if (util_dim_text_attributes(address, &c->colour, &c->thickness, &texture) != 0) return -1;
        return util_dim_build_dual_separator(address, c->coordinates);
    }
    int R = 0;
    if (util_dim_arc_symbol_flag(address, &R) != 0) return -1;
    if (R == 1 && i == G + 1) {
        c->kind = 5;
        return util_dim_build_arc_symbol(address, &c->thickness, &c->colour, &c->plot, c->coordinates);
    }
    int V = 0;
    if (util_dim_score_count(address, &V) != 0) return -1;
    // G and R act as counts of 0 or 1, so f numbers the scores from 1, and what exceeds V numbers
    // the bars.
    const int f = i - G - R;
    if (f <= V) {
        int q = 0, r = 0;
        double e1 = 0, e2 = 0, m = 0;
        if (util_dim_score_params(address, &c->kind, &q, &r, &c->thickness, &c->colour, &e1, &e2, &m) != 0)
            return -1;
        const Score_choice s = score_choice(f, V, q, r);
        // An extension is dropped where two scores meet, so that they do not overlap.
        return util_dim_build_score(address, c->kind, s.line, s.value, s.extent, s.drop_before ? 0 : e1,
                                    s.drop_after ? 0 : e2, m, c->coordinates);
    }
    int N = 0;
    if (util_dim_fraction_bar_count(address, &N) != 0) return -1;
    c->kind = 4;
    return util_dim_build_fraction_bar(address, f - V, &c->thickness, &c->colour, c->coordinates);
}

}  // namespace

void util_dim_graphic_component(const int *model, const int *ident, const int *number, Dim2_component *c)
{
    (void)model;
    // The caller reuses one structure for all components, so these fields must be reset or a line
    // could inherit an arc's plot code or centre.
    c->status = 0;
    c->texture = 1;
    c->plot = 1;
    for (double &x : c->coordinates) x = 0;
    // The detailed codes end here; the caller learns only that the component failed.
    if (build_component(dim2_address(*ident), *number, c) != 0) c->status = DIM2_STATUS_FAILED;
}

void dr_cat_dim_graphics_v4(int model, int ident, int n, Gco_dimension2 *d, int colour)
{
    Dim2_component c;
    // The numbers must run from 1 without gaps, as build_component derives each component from its
    // position.
    for (int i = 1; i <= n; ++i) {
        util_dim_graphic_component(&model, &ident, &i, &c);
        if (c.status != 0) {
            if (cat_debug_level == 4) print_progress_warn("Warning: reading graphics data information %d\n", c.status);
            continue;
        }
        int component_colour = c.colour;
        // A component without a colour of its own takes the caller's default, which is not
        // converted.
        if (component_colour == 0) component_colour = colour;
        else cat_colour_to_rgb(model, &component_colour);
        dr_cat_dim_grapics(component_graphic_type(c.kind), c.thickness, component_colour, c.texture, c.plot,
                           c.coordinates, &d->ngraphics, &d->graphics);
    }
}
