// Boxes around a chosen set of an annotation's texts, and the score lines
// along them. Frames, the dual-value separator, scores and the arc-length
// symbol are drawn around, between, under, over or through the texts, and
// the line masks keep the dimension lines out of them; all of them grow
// their box by one rule, text by text in list order, from the laid-out
// texts. A box that selects no text has no place on the view: it fails
// rather than being drawn at the origin.
#include <algorithm>
#include <cmath>
#include <exception>

#include "catia4/read/cat_dim2_internal.h"
#include "platform/math_constants.h"

// ---- the texts -------------------------------------------------------------------------------------------

int dim2_read_box_texts(int address, Dim2_box_texts *out)
{
    out->texts.clear();
    out->u[0] = 1;
    out->u[1] = 0;
    out->v[0] = 0;
    out->v[1] = 1;
    out->gap = 0;
    int n = 0;
    const int counted = util_dim_text_count(address, &n);
    if (counted != 0) return counted - 20;
    try {
        out->texts.reserve(n > 0 ? static_cast<size_t>(n) : 0);
    } catch (const std::exception &) {
        return -1;
    }
    for (int i = 1; i <= n; ++i) {
        Dim2_text_info info;
        int dual_line = 0;
        const int laid = util_dim_build_text_layout(address, i, &info, &dual_line);
        if (laid != 0) return laid - 30;
        if (i == 1) {
            const double a = info.size[4] * PI_V4 / 180.0;
            out->u[0] = std::cos(a);
            out->u[1] = std::sin(a);
            out->v[0] = -out->u[1];
            out->v[1] = out->u[0];
        }
        out->texts.push_back({info.kind, dual_line, info.size[0], info.size[1], {info.position[0], info.position[1]}});
    }
    float distance = 0, gap = 0, offset = 0;
    int position = 0;
    if (util_dim_text_distances(address, &distance, &gap, &offset, &position) != 0) return -39;
    out->gap = gap;
    return 0;
}

// ---- the box rule ----------------------------------------------------------------------------------------

namespace {

void move(double *p, const double *dir, double by)
{
    p[0] += by * dir[0];
    p[1] += by * dir[1];
}

// Starts the box on text t (a value, or a denominator stacked under the
// numerator n when there is one).
void start_box(Dim2_box *b, const Dim2_box_text &t, const Dim2_box_text *n, const double *u, const double *v)
{
    const Dim2_box_text &top = n ? *n : t;
    b->A[0] = top.centre[0];
    b->A[1] = top.centre[1];
    move(b->A, u, t.length / 2);
    move(b->A, v, top.height / 2);
    b->B[0] = t.centre[0];
    b->B[1] = t.centre[1];
    move(b->B, u, -t.length / 2);
    move(b->B, v, -t.height / 2);
    b->L = t.length;
    b->H = b->Q = n ? 1.25 * n->height + 1.25 * t.height : t.height;
    b->started = true;
}

// Raises the box by half the height above Q on each side.
void raise_over(Dim2_box *b, double height, const double *v)
{
    if (height <= b->Q) return;
    const double rise = (height - b->Q) / 2;
    move(b->B, v, -rise);
    move(b->A, v, rise);
    b->H += height - b->Q;
}

}  // namespace

void dim2_box_add(Dim2_box *b, const Dim2_box_text &t, const double *u, const double *v, double gap,
                  bool second_values_start)
{
    const int k = t.kind;
    const double l = t.length, h = t.height;
    if (k == 401) {
        b->numerator = t;
        b->has_numerator = true;
        return;
    }
    if (!b->started) {
        // A denominator without a numerator to stack on is boxed as a value.
        if (k == 1 || (second_values_start && (k == 101 || k == 201)) || (k == 501 && !b->has_numerator))
            start_box(b, t, nullptr, u, v);
        else if (k == 501)
            start_box(b, t, &b->numerator, u, v);
        return;
    }
    const bool taller = h > b->H, wider = l > b->L;
    const double rise = (h - b->H) / 2, spread = (l - b->L) / 2;
    auto inline_text = [&](double along, bool before) {
        b->L += along;
        b->Q = std::max(b->Q, h);
        move(before ? b->B : b->A, u, before ? -along : along);
        if (taller) {
            move(b->B, v, -rise);
            move(b->A, v, rise);
            b->H = h;
        }
    };
    auto stacked_text = [&](bool above) {
        b->H += 3 * h;
        move(above ? b->A : b->B, v, above ? 3 * h : -3 * h);
        if (wider) {
            move(b->B, u, -spread);
            move(b->A, u, spread);
            b->L = l;
        }
    };
    switch (k) {
    case 1: case 8: case 11: case 101: case 201: inline_text(l, false); break;
    case 7: inline_text(l, true); break;
    case 15: inline_text(l + gap, true); break;
    case 16: inline_text(l + gap, false); break;
    case 117: case 217: inline_text((1 + 2 * static_cast<double>(0.857f)) * l, false); break;
    case 9: stacked_text(true); break;
    case 10: stacked_text(false); break;
    case 2: case 4:
        b->Tu += l;
        b->Hu = std::max(b->Hu, h);
        break;
    case 3: case 5:
        b->Tl += l;
        b->Hl = std::max(b->Hl, h);
        break;
    case 402: case 404: b->St = 1.25 * h; break;
    case 403: case 405: b->St += 1.25 * h; break;
    case 501:
        if (!b->has_numerator) {
            inline_text(l, false);
            break;
        }
        b->Fv = l;
        b->Sv = 1.25 * b->numerator.height + 1.25 * h;
        break;
    case 502: case 504:
        b->St += 1.25 * h;
        b->Ft = l;
        break;
    case 503: case 505:
        b->Ft = std::max(b->Ft, l);
        b->St += 1.25 * h;
        break;
    default: break;
    }
}

void dim2_box_finish(Dim2_box *b, const double *u, const double *v)
{
    if (b->Tu > 0) {
        const double T = std::max(b->Tu, b->Tl);
        move(b->A, u, T);
        raise_over(b, 1.25 * (b->Hu + b->Hl), v);
        b->L += T;
    }
    if (b->Fv > 0 || b->Ft > 0) {
        const double W = b->Fv + b->Ft;
        b->Sv = std::max(b->Sv, b->St);
        move(b->A, u, W);
        raise_over(b, b->Sv, v);
        b->L += W;
    }
}

namespace {

// The box of the texts that take() chooses (1 taken, 0 passed over, -1 a
// text the caller has no rule for, which fails with -2), in list order.
template <class Take>
int box_of_texts(int address, Take take, Dim2_box *b, Dim2_box_texts *texts)
{
    const int read = dim2_read_box_texts(address, texts);
    if (read != 0) return read;
    for (const Dim2_box_text &t : texts->texts) {
        const int takes = take(t);
        if (takes < 0) return -2;
        if (takes) dim2_box_add(b, t, texts->u, texts->v, texts->gap, true);
    }
    // Not the degenerate box at the origin: frames, scores and separators
    // drawn from it would stand at the view's origin, away from every text.
    if (!b->started) return DIM2_BOX_EMPTY;
    dim2_box_finish(b, texts->u, texts->v);
    return 0;
}

}  // namespace

// ---- scores ----------------------------------------------------------------------------------------------

namespace {

// Whether a score of this position, value and extent takes a text of kind
// k; -1 for a kind a score has no rule for.
int score_takes(int k, int position, int value, int extent)
{
    const bool first = value == 0, whole = first && extent == 3;
    switch (k) {
    case 1: case 15: case 401: case 501: return first;
    case 101: case 201: return value == 1;
    case 2: case 3: case 4: case 5: case 7: case 8: case 11: case 16:
    case 402: case 403: case 404: case 405: case 502: case 503: case 504: case 505: return whole;
    case 9: return whole && position == 2;
    case 10: return whole && position == 1;
    case 117: case 217: return 0;
    default: return -1;
    }
}

}  // namespace

int util_dim_build_score(int address, int position, int line, int value, int extent, double e1, double e2,
                         double m, double *coordinates)
{
    std::fill(coordinates, coordinates + 6, 0.0);
    Dim2_box_texts texts;
    Dim2_box b;
    const int boxed = box_of_texts(
        address,
        [&](const Dim2_box_text &t) { return t.dual_line != line ? 0 : score_takes(t.kind, position, value, extent); },
        &b, &texts);
    if (boxed != 0) return boxed;
    const double *u = texts.u, *v = texts.v;
    double p[2], q[2];
    switch (position) {
    case 1:
        p[0] = b.B[0], p[1] = b.B[1];
        q[0] = b.B[0], q[1] = b.B[1];
        move(q, u, b.L);
        move(p, v, -m);
        move(q, v, -m);
        break;
    case 2:
        p[0] = b.A[0], p[1] = b.A[1];
        q[0] = b.A[0], q[1] = b.A[1];
        move(p, u, -b.L);
        move(p, v, m);
        move(q, v, m);
        break;
    case 3:
        // The middles of the left and the right side.
        p[0] = (b.B[0] + b.A[0] - b.L * u[0]) / 2, p[1] = (b.B[1] + b.A[1] - b.L * u[1]) / 2;
        q[0] = (b.B[0] + b.L * u[0] + b.A[0]) / 2, q[1] = (b.B[1] + b.L * u[1] + b.A[1]) / 2;
        break;
    default: return 0;
    }
    move(p, u, -e1);
    move(q, u, e2);
    coordinates[0] = p[0];
    coordinates[1] = p[1];
    coordinates[2] = q[0];
    coordinates[3] = q[1];
    return 0;
}

// ---- text boxes ------------------------------------------------------------------------------------------

namespace {

// Whether frame code y leaves out a text of kind k.
bool frame_leaves_out(int k, int y)
{
    switch (k) {
    case 1: return y == 4;
    case 2: case 3: case 4: case 5: case 11: case 16:
    case 402: case 403: case 404: case 405: case 502: case 503: case 504: case 505: return y == 1 || y == 4;
    case 7: case 8: case 9: case 10: return y == 1 || y == 2 || y == 4;
    case 101: case 201: return y == 1 || y == 2 || y == 3;
    case 117: case 217: return y != 5 && y != 6;
    default: return false;
    }
}

void box_centre(const double *box, double *centre)
{
    centre[0] = (box[0] + box[4]) / 2;
    centre[1] = (box[3] + box[7]) / 2;
}

}  // namespace

int util_dim_text_box(int address, int frame_code, int line_code, double *box, double *centre, double *direction)
{
    std::fill(box, box + 8, 0.0);
    centre[0] = centre[1] = 0;
    direction[0] = direction[1] = 0;
    const int y = frame_code, z = line_code;
    if (z == 1 || (z == 0 && (y == 5 || y == 6))) {
        int n = 0;
        const int counted = util_dim_text_count(address, &n);
        if (counted != 0) return counted - 20;
        // No text, no box: refused rather than drawn at the origin.
        if (n < 1) return DIM2_BOX_EMPTY;
        double u[2] = {0, 0}, mask[8];
        const int masked = util_dim_build_mask_box(address, u, mask);
        if (masked != 0) return masked - 50;
        // The mask box runs upper-left, upper-right, lower-right, lower-left.
        const int order[4] = {0, 3, 2, 1};
        for (int c = 0; c < 4; ++c) {
            box[2 * c] = mask[2 * order[c]];
            box[2 * c + 1] = mask[2 * order[c] + 1];
        }
        box_centre(box, centre);
        direction[0] = u[0];
        direction[1] = u[1];
        return 0;
    }
    Dim2_box_texts texts;
    Dim2_box b;
    const int boxed = box_of_texts(
        address,
        [&](const Dim2_box_text &t) {
            const bool on_line = z == 0 || (z == 3 && t.dual_line == 0) || (z == 4 && t.dual_line == 1);
            return on_line && !frame_leaves_out(t.kind, y) ? 1 : 0;
        },
        &b, &texts);
    if (boxed != 0) return boxed;
    const double *u = texts.u;
    const double corners[8] = {b.A[0] - b.L * u[0], b.A[1] - b.L * u[1], b.B[0], b.B[1],
                               b.B[0] + b.L * u[0], b.B[1] + b.L * u[1], b.A[0], b.A[1]};
    std::copy(corners, corners + 8, box);
    box_centre(box, centre);
    direction[0] = u[0];
    direction[1] = u[1];
    return 0;
}
