// Frames around an annotation's texts: a box, an indication panel, an
// oblong, a circle, a triangle or a rhombus drawn about the box of the
// texts that the frame's codes select. Each frame becomes the frame record
// of a text block, and its outline segments become frame graphics of the
// dimension2. Every frame belongs to the whole text, never to a sub-text.
#include <cmath>
#include <cstdlib>

#include "catia4/read/cat_annotations.h"
#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_dim2_internal.h"
#include "catia4/read/cat_drawings.h"
#include "catia4/read/cat_model.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

namespace {

// The shape of a frame kind code and its number of segments; false for a
// kind code outside the shapes.
bool frame_shape(int kind_code, int *shape, int *segments)
{
    // The segment counts must agree with the cases of dim2_frame_geometry, which draws one segment
    // per call. Kinds 11 to 13 repeat the shapes of 1 to 3 with a smaller margin, and 14 to 18 are
    // circles of fixed radius. For other kinds both outputs are left untouched.
    switch (kind_code) {
    case 1: case 11: *shape = 1; *segments = 4; return true;
    case 2: case 12: *shape = 2; *segments = 5; return true;
    case 3: case 13: *shape = 3; *segments = 4; return true;
    case 4: case 14: case 15: case 16: case 17: case 18: *shape = 4; *segments = 1; return true;
    case 19: case 20: *shape = 6; *segments = 3; return true;
    case 21: *shape = 7; *segments = 4; return true;
    default: return false;
    }
}

// The name serves the debug output only; the type goes into the frame record.
struct Shape_name {
    const char *name;
    int type;   // the frame type stored
};

// An indication panel points at its front, where its tip stands.
Shape_name shape_name(int shape)
{
    static const Shape_name names[9] = {{"Undefined", -1},     {"rectangular", 0}, {"indication panel", 1},
                                        {"oblong", 0},         {"circular", 7},    {"square", 12},
                                        {"triangular", 8},     {"rhombus", 13},    {"split circle", 15}};
    // Shape 0, which util_dim_frame starts with, and numbers outside the table both give type -1.
    return shape >= 0 && shape <= 8 ? names[shape] : names[0];
}

}  // namespace

// Reads the frame codes and style from subrecord 161, and the number of values from 164 for kind
// 6. Returns 0 or a negative code. Some outputs are written before the last check, so a caller may
// use them only after a 0.
int util_dim_frame_attrs(int address, int *kind_code, int *frame_code, int *line_code, int *chamfer_code,
                         double *width, int *contour, int *interior)
{
    Dim2_subrecord s161(address, 161);
    if (s161.missing()) return -2;
    int leader = 0, dual = 0, score = 0, frame = 0, added_first = 0, added_dual = 0, length_arc = 0, chain = 0;
    const int layout =
        util_dim_comp_layout(address, &leader, &dual, &score, &frame, &added_first, &added_dual, &length_arc, &chain);
    if (layout != 0) return layout - 10;
    int kind = 0, sub_kind = 0;
    if (util_dim_type(address, &kind, &sub_kind) != 0) return -4;
    int status = 0, S = 0, position = 0, has_frame = 0;
    // The two failures add up, so -20, -30 and -50 tell whether the scan, the standard or both
    // could not be read.
    if (util_dim_desc_scan(address, kind, sub_kind, dual, &S, &position, &has_frame, kind_code) != 0) status -= 20;
    int standard = 0;
    if (util_dim_standard(address, &standard) != 0) status -= 30;
    if (status != 0) return status;
    const Dim2_areas a = dim2_areas(s161);
    // The frame code follows the leading bytes, 3 for standard 2 and 5 otherwise, plus S. With
    // standard 2 and S = 1 the frame code is at B + 4, the line code at B + 5 and the chamfer code
    // at B + 6.
    const long long o = (standard == 2 ? 3 : 5) + S;
    *frame_code = s161.byte(a.B + o);
    *line_code = dual ? s161.byte(a.B + o + 1) : 0;
    *width = s161.real4(4 * (a.A + 2 * S));
    *contour = s161.word(a.W);
    *interior = s161.word(a.W + 1);
    int chamfer = 0;
    if (kind == 6) {
        Dim2_subrecord s164(address, 164);
        if (s164.missing()) return -2;
        const int values = s164.word(1);
        if (s164.overrun) return -2;
        // A chamfer code is read only with four values, or with two values and a line code of 0;
        // otherwise it stays 0.
        if (values == 4 || (values == 2 && *line_code == 0)) chamfer = s161.byte(a.B + o + 2);
    }
    // One check after the last read covers all the reads from 161 above.
    if (s161.overrun) return -2;
    *chamfer_code = chamfer;
    return 0;
}

void util_dim_frame_info(const int *model, const int *ident, const int *frame, int *shape, double *width,
                         int *contour, int *interior, int *texture, int *segments, int *text_index, int *status)
{
    (void)model;
    (void)frame;
    *status = 0;
    *texture = 1;
    *segments = 0;
    *text_index = -1;
    int kind_code = 0, P = 0, Q = 0, C = 0;
    if (util_dim_frame_attrs(dim2_address(*ident), &kind_code, &P, &Q, &C, width, contour, interior) != 0) {
        *status = DIM2_STATUS_FAILED;
        return;
    }
    int s = 0, n = 0;
    // An unknown kind is no failure: the status stays 0 with no segments, and the shape keeps the
    // value the caller passed in.
    if (frame_shape(kind_code, &s, &n)) {
        *shape = s;
        *segments = n;
    }
}

namespace {

// The frame and line codes that the chamfer code and the frame number give
// the frames of a chamfer.
void adjust_codes(int C, int F, int *P, int *Q)
{
    // Both codes are changed in place, and later tests see earlier changes, so the order of the
    // statements matters. Combinations that are not listed pass through unchanged.
    int &p = *P, &q = *Q;
    auto to = [](int &x, int from, int value) {
        if (x == from) x = value;
    };
    // Without a chamfer code only line code 2 changes, to 3 for the first frame and to 4 for later
    // ones.
    if (C == 0) {
        to(q, 2, F == 1 ? 3 : 4);
        return;
    }
    if (C == 1) {
        switch (F) {
        case 1:
            // The line code goes first because the frame code depends on it: codes 3 and 2 become
            // 4 and 3, while 3 and 1 become 5 and 1.
            to(q, 2, 3);
            to(p, 2, 6);
            to(p, 3, q == 1 ? 5 : 4);
            break;
        case 2:
            if (p == 3) to(q, 2, 3);
            else if (q == 2) q = 4, to(p, 2, 6);
            else p = 4;
            break;
        case 3:
            if (p == 3) p = 4, q = 4;
            else if (q == 2) p = 4, q = 3;
            else p = 3;
            break;
        case 4:
            if (p == 3) q = 4;
            else p = 3, q = 3;
            break;
        // Frames 5 and 6 get fixed codes whatever was read.
        case 5: p = 4, q = 4; break;
        case 6: p = 3, q = 4; break;
        default: break;
        }
        return;
    }
    if (C == 2) {
        switch (F) {
        case 1:
            // Codes 2 and 2 become 6 and 3 here; a frame code other than 2 becomes 5.
            to(q, 2, 3);
            p = p == 2 ? 6 : 5;
            break;
        case 2:
            if (p == 3) {
                p = 5, q = 4;
            } else {
                to(p, 2, 5);
                to(q, 2, 3);
            }
            break;
        case 3:
            q = 4;
            p = p == 1 ? 5 : 6;
            break;
        case 4:
            q = 4;
            to(p, 2, 5);
            break;
        default: break;
        }
    }
}

// Whether the far side of a chamfer's panel or oblong frame is pulled back.
bool pulled_back(int P, int Q, int F)
{
    // Expects the codes as read from the record, before adjust_codes has changed them.
    const bool P12 = P == 1 || P == 2, Q34 = Q == 3 || Q == 4;
    return (P12 && Q34 && F == 3) || (P12 && Q == 2 && (F == 4 || F == 6)) || (P == 3 && Q34 && F == 2) ||
           (P == 3 && Q == 2 && (F == 2 || F == 4));
}

struct Xy {
    double x, y;
};
Xy operator+(Xy a, Xy b) { return {a.x + b.x, a.y + b.y}; }
Xy operator-(Xy a, Xy b) { return {a.x - b.x, a.y - b.y}; }
Xy operator*(double k, Xy a) { return {k * a.x, k * a.y}; }

// Fills the first four numbers only; the last two keep the zeros that util_dim_build_frame_segment
// stored.
void put_line(double *g, Xy a, Xy b)
{
    g[0] = a.x, g[1] = a.y, g[2] = b.x, g[3] = b.y;
}

// Stores start, end and centre, and sets plot to 2 to tell an arc from a line. A full circle is
// passed with the same start and end point.
void put_arc(double *g, int *plot, Xy a, Xy b, Xy centre)
{
    put_line(g, a, b);
    g[4] = centre.x, g[5] = centre.y;
    *plot = 2;
}

}  // namespace

// Computes one segment, numbered from 1, of the frame about a text box. The box is changed in
// place, so each call needs a freshly read one. An unknown kind or a segment number out of range
// leaves the geometry as it was and still returns 0.
int dim2_frame_geometry(const Dim2_frame_codes &codes, int segment, double *box, const double *centre,
                        const double *dir, int *plot, double *geometry)
{
    const int K = codes.kind, F = codes.frame, j = segment, P = codes.frame_code;
    // The unit vectors follow the text: u runs along it and n is u turned a quarter
    // counter-clockwise.
    const Xy u{dir[0], dir[1]}, n{-dir[1], dir[0]}, s{centre[0], centre[1]};
    double margin = K == 1 || K == 2 || K == 3 ? 2.0 : K == 4 ? 0.8 : K >= 11 && K <= 13 ? 1.0 : 0.0;
    // The adjusted frame code 6 asks for a wider frame: kind 11 then grows by 3 instead of 1.
    // Kinds that are not widened ignore the margin.
    if (P == 6) margin += 2.0;
    const bool widened = (K >= 1 && K <= 4) || (K >= 11 && K <= 13);
    const bool panel = K == 2 || K == 12, oblong = K == 3 || K == 13;
    const bool pull = (panel || oblong) && codes.chamfer == 1 && pulled_back(codes.frame_read, codes.line_read, F);
    auto pull_back = [&]() {
        // Moves the two far corners, the third and fourth, back by 5 along the text.
        for (int c = 4; c < 8; c += 2) {
            box[c] -= 5 * u.x;
            box[c + 1] -= 5 * u.y;
        }
    };
    // An oblong is shortened before it grows, a panel afterwards. As the panel's tip stands 5
    // beyond its far edge, the tip then lands where the edge of the grown box was.
    if (pull && oblong) pull_back();
    if (widened && util_dim_grow_box(margin, dir, 1, box) != 0) return DIM2_STATUS_FAILED;
    if (pull && panel) pull_back();
    const Xy c[4] = {{box[0], box[1]}, {box[2], box[3]}, {box[4], box[5]}, {box[6], box[7]}};
    double *g = geometry;
    switch (K) {
    case 1: case 11:
        // The remainder closes the outline: segment 4 runs from the last corner to the first.
        if (j >= 1 && j <= 4) put_line(g, c[j - 1], c[j % 4]);
        break;
    case 2: case 12: {
        // The far edge is replaced by two slanted lines through the tip, hence five segments.
        const Xy tip = 0.5 * (c[2] + c[3]) + 5.0 * u;
        const Xy from[5] = {c[0], c[1], c[2], tip, c[3]}, to[5] = {c[1], c[2], tip, c[3], c[0]};
        if (j >= 1 && j <= 5) put_line(g, from[j - 1], to[j - 1]);
        break;
    }
    case 3: case 13:
        // The two end sides become arcs about their midpoints, with half the side as radius;
        // segments 2 and 4 join them.
        if (j == 1) put_arc(g, plot, c[0], c[1], 0.5 * (c[0] + c[1]));
        else if (j == 2) put_line(g, c[1], c[2]);
        else if (j == 3) put_arc(g, plot, c[2], c[3], 0.5 * (c[2] + c[3]));
        else if (j == 4) put_line(g, c[3], c[0]);
        break;
    case 4: {
        const Xy d = c[0] - s;
        // The radius reaches from the centre to a corner of the grown box, so a box of 6 by 8
        // centred on s gets a radius of 5.
        const Xy p = s + std::sqrt(d.x * d.x + d.y * d.y) * u;
        put_arc(g, plot, p, p, s);
        break;
    }
    case 14: case 15: case 16: case 17: case 18: {
        // Indexed by kind, from 14 with 3.5 to 18 with 12.5; the size of the text plays no part.
        static const double radius[5] = {3.5, 5, 7, 10, 12.5};
        const Xy p{s.x + radius[K - 14], s.y};
        put_arc(g, plot, p, p, s);
        break;
    }
    case 19: case 20: {
        // An equilateral triangle centred on s: the base lies h below and the apex 2h above. For h
        // = 3.5 the half base w is about 6.06.
        const double h = K == 19 ? 3.5 : 5, w = 3 * h / std::tan(PI_V4 / 3);
        const Xy apex = s + 2 * h * n, left = s - w * u - h * n, right = s + w * u - h * n;
        const Xy from[3] = {apex, left, right}, to[3] = {left, right, apex};
        if (j >= 1 && j <= 3) put_line(g, from[j - 1], to[j - 1]);
        break;
    }
    case 21: {
        // The corners stand 4.95 from the centre along and across the text, which gives sides of
        // about 7.
        const double e = 4.95;
        const Xy p[4] = {s + e * n, s - e * u, s - e * n, s + e * u};
        if (j >= 1 && j <= 4) put_line(g, p[j - 1], p[j % 4]);
        break;
    }
    default: break;
    }
    return 0;
}

void util_dim_build_frame_segment(const int *model, const int *ident, const int *frame, const int *segment,
                                  int *plot, double *geometry, int *status)
{
    (void)model;
    *status = 0;
    *plot = 1;
    // A line fills only four of the six numbers, and a segment that is not drawn fills none, so
    // the rest must be zero beforehand.
    for (int k = 0; k < 6; ++k) geometry[k] = 0;
    const int address = dim2_address(*ident);
    Dim2_frame_codes codes;
    codes.frame = *frame;
    int contour = 0, interior = 0;
    double width = 0;
    if (util_dim_frame_attrs(address, &codes.kind, &codes.frame_read, &codes.line_read, &codes.chamfer, &width,
                             &contour, &interior) != 0) {
        *status = DIM2_STATUS_FAILED;
        return;
    }
    // The codes as read stay in the structure for the pull-back test. The adjusted pair selects
    // the texts to enclose, and the adjusted P also sets the margin.
    int P = codes.frame_read, Q = codes.line_read;
    adjust_codes(codes.chamfer, codes.frame, &P, &Q);
    codes.frame_code = P;
    double box[8], centre[2], dir[2];
    if (util_dim_text_box(address, P, Q, box, centre, dir) != 0) {
        *status = DIM2_STATUS_FAILED;
        return;
    }
    *status = dim2_frame_geometry(codes, *segment, box, centre, dir, plot, geometry);
}

void util_dim_frame_desc(int model, int ident, int code, Gco_dim2_frame *frame)
{
    (void)code;
    (void)frame;
    // The description number comes from the drafting parameters, which
    // answer none here: length and height stay 0.
    int result = 0, status = 0;
    unsigned char *numbers =
        util_dim_yrepn(model, ident, "UNMENC2 ", DIM2_PARAM_INT, 3, "frame description number", &result, &status);
    std::free(numbers);
}

namespace {

bool append_index(Gco_dim2_frame *f, int index)
{
    // The first call finds a null list, which realloc treats as a new allocation. On failure the
    // old list stays valid and unchanged.
    auto *grown = static_cast<int *>(std::realloc(f->graphics, sizeof(int) * static_cast<size_t>(f->ngraphics + 1)));
    if (!grown) return false;
    f->graphics = grown;
    f->graphics[f->ngraphics++] = index;
    return true;
}

// Frees the record and its index list. The graphics that the indices refer to belong to the
// dimension2 and stay there.
void free_frame(Gco_dim2_frame *f)
{
    if (!f) return;
    std::free(f->graphics);
    std::free(f);
}

}  // namespace

// Builds the record of the frame that belongs to text index, -1 being the whole text, and adds its
// segments to the dimension2. The caller owns the result, which is null when no frame matches.
Gco_dim2_frame *util_dim_frame(int model, int ident, int nframes, int index, Gco_dimension2 *d, int colour)
{
    int shape = 0;
    Gco_dim2_frame *result = nullptr;
    for (int F = 1; F <= nframes; ++F) {
        double width = 0;
        int contour = 0, interior = 0, texture = 0, segments = 0, text_index = 0, status = 0;
        util_dim_frame_info(&model, &ident, &F, &shape, &width, &contour, &interior, &texture, &segments,
                            &text_index, &status);
        // util_dim_frame_info answers -1 as text index, so a call for a sub-text finds nothing.
        if (status != 0 || text_index != index) continue;
        // Colour 0 means none was given and takes the caller's default as it is; another value is
        // converted through the model.
        if (contour == 0) contour = colour;
        else cat_colour_to_rgb(model, &contour);
        if (interior == 0) interior = colour;
        else cat_colour_to_rgb(model, &interior);
        // The zeroed record gives append_index its null list and count of 0.
        auto *f = static_cast<Gco_dim2_frame *>(std::calloc(1, sizeof(Gco_dim2_frame)));
        if (!f) {
            cat_progress_direct("Warning: unable to malloc frame structure\n");
            continue;
        }
        const Shape_name name = shape_name(shape);
        f->type = name.type;
        f->colour = contour;
        f->int_colour = interior;
        f->line_font = map_catia_line_type(texture);
        f->line_width = width;
        if (cat_debug_level == 10) {
            cat_progress_direct("Debug: frame type is %s\n", name.name);
            cat_progress_direct("Debug: frame thickness is %2.4f\n", width);
            cat_progress_direct("Debug: frame contour colour is %d\n", contour);
            cat_progress_direct("Debug: frame interior colour is %d\n", interior);
            cat_progress_direct("Debug: frame contour texture is %d\n", texture);
            cat_progress_direct("Debug: frame no. segs is %d\n", segments);
        }
        for (int j = 1; j <= segments; ++j) {
            int plot = 1, seg_status = 0;
            double geometry[6];
            util_dim_build_frame_segment(&model, &ident, &F, &j, &plot, geometry, &seg_status);
            // A segment that fails is left out, and the frame keeps the others.
            if (seg_status != 0) continue;
            // The record keeps positions in the dimension2's graphics list, which grows as
            // segments are added. A negative result means there is nothing to refer to.
            const int g = dr_cat_dim_grapics(4, width, contour, texture, plot, geometry, &d->ngraphics, &d->graphics);
            if (g >= 0 && !append_index(f, g)) cat_progress_direct("Warning: unable to malloc frame graphics index\n");
        }
        util_dim_frame_desc(model, ident, index == -1 ? 1 : 2, f);
        // Only the last matching frame is kept for the text.
        free_frame(result);
        result = f;
    }
    return result;
}
