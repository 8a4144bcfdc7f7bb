// Text annotations (simple texts and texts with leader): the text
// information of one text, assembled from its text item, and its
// positioning point, the centre of the text inside the block of lines that
// the annotation's texts form, from the anchor point, anchor code, line
// justification and angle.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "catia4/read/cat_dim2_internal.h"
#include "catia4/read/cat_drawings.h"
#include "runtime/options.h"
#include "platform/math_constants.h"

namespace {

constexpr double WIDTH_RATIO = 0.7285714;
constexpr double SPACING_RATIO = 0.2;

// Offset of the reference point from the anchor point for anchor code g
// (column c, row r) of a box of width w and height h; none outside 1-9.
void anchor_offset(int g, int h, double w, double height, double *along, double *across)
{
    *along = *across = 0;
    if (g < 1 || g > 9) return;
    const int c = (g - 1) / 3 + 1, r = (g - 1) % 3 + 1;
    const int shift = h == 1 ? 1 - c : h == 3 ? 3 - c : 2 - c;
    *along = shift * 0.5 * w;
    *across = (r - 2) * 0.5 * height;
}

}  // namespace

void dim2_note_position(const Dim2_note_place &in, double *x_out, double *y_out)
{
    const double ux = std::cos(in.angle), uy = std::sin(in.angle), vx = -uy, vy = ux;
    const double L = in.L, H = in.H;
    const int g = in.g, h = in.h, T = in.T;
    double along = 0, across = 0;
    // A text the order does not place keeps the origin, not the anchor.
    *x_out = 0;
    *y_out = 0;
    if (T == 1) {
        // A single text is centred on its box, whose corner or edge g is the
        // anchor point; under validate the text keeps the anchor itself.
        if (!translator_options.validate && g >= 1 && g <= 9) {
            const int c = (g - 1) / 3 + 1, r = (g - 1) % 3 + 1;
            along = (2 - c) * 0.5 * L;
            across = (r - 2) * 0.5 * H;
        }
        *x_out = in.px + along * ux + across * vx;
        *y_out = in.py + along * uy + across * vy;
        return;
    }
    if (T < 1 || !in.lines) return;
    auto at = [](const int *a, int k) { return a[k]; };
    int NL = 0;
    for (int e = 0; e < T;) {
        int same = 0;
        for (int k = 0; k < T; ++k)
            if (at(in.lines, k) == at(in.lines, e)) ++same;
        ++NL;
        e += same;
    }
    int e = -1;
    for (int k = 0; k < T; ++k)
        if (at(in.indices, k) + 1 == in.i) e = k;
    if (e < 0) return;
    const int line = at(in.lines, e), count = at(in.counts, e);
    int pre = 0, total = 0, maxc = 0;
    for (int k = 0; k < T; ++k) {
        if (at(in.lines, k) == line) {
            total += at(in.counts, k);
            if (k < e) pre += at(in.counts, k);
        }
        int sum = 0;
        for (int j = 0; j < T; ++j)
            if (at(in.lines, j) == at(in.lines, k)) sum += at(in.counts, j);
        maxc = std::max(maxc, sum);
    }
    // An empty text has no pitch; it stands at the start of its place.
    const float pitch = count != 0 ? static_cast<float>(L / count) : 0.0f;
    const float wb = static_cast<float>(H * (maxc * WIDTH_RATIO + (maxc - 1) * SPACING_RATIO));
    const float hb = static_cast<float>(NL * H + (NL - 1) * H * 2 * SPACING_RATIO);
    anchor_offset(g, h, wb, hb, &along, &across);
    float x = 0;
    if (count != 0) {
        if (h == 1) x = static_cast<float>((count / 2 + pre) * static_cast<double>(pitch));
        else if (h == 3) x = static_cast<float>(-(total - pre - count + count / 2) * static_cast<double>(pitch));
        else x = static_cast<float>((pre + (count - total) / 2.0) * static_cast<double>(pitch));
    }
    // Half the line count exactly: only the offsets along the line truncate.
    const float y = static_cast<float>(((NL - line) - 0.5 - NL / 2.0) * (1 + 2 * SPACING_RATIO) * H);
    *x_out = in.px + along * ux + across * vx + x * ux + y * vx;
    *y_out = in.py + along * uy + across * vy + x * uy + y * vy;
}

int util_dim_note_text_info(int address, int i, Dim2_text_info *info)
{
    double px = 0, py = 0, angle = 0;
    int code = util_dim_anchor_point(address, &px, &py);
    if (code != 0) return code - 10;
    Dim2_entry_details details;
    code = util_dim_text_entry_details(address, 0, i, &details);
    if (code != 0) return code - 20;
    int n = 0;
    char characters[DIM2_TEXT_MAX];
    code = util_dim_text_entry_string(address, 0, i, &n, characters);
    if (code != 0) return code - 30;
    code = util_dim_note_text_angle(address, &angle);
    if (code != 0) return code - 40;

    info->mode = 1;
    for (double &p : info->position) p = 0;
    info->size[2] = 0;
    info->size[3] = 0.2;
    for (int &f : info->flags) f = 1;
    info->texture = 1;
    info->kind = 17;
    info->n = n;
    std::memcpy(info->characters, characters, static_cast<size_t>(n));
    int font_kind = 0;
    float f1 = 0, f2 = 0, f3 = 0;
    char name[16] = {};
    get_graphism_font(details.font_id, 4, name, &font_kind, &f1, &f2, &f3);
    const size_t length = strnlen(name, 8);
    std::memcpy(info->font_name, name, length);
    if (length < 8) info->font_name[length] = '\0';
    const double L = details.length, H = details.height;
    info->size[0] = L;
    info->size[1] = H;
    info->size[4] = angle * 180 / PI_V4;
    info->thickness = details.widths[0];
    info->colour = details.colours[0];

    Dim2_note_place place{px, py, angle, L, H, details.anchor, details.line_just, 0, nullptr, nullptr, nullptr, i};
    code = util_dim_note_text_count(address, &place.T);
    if (code != 0) return code - 50;
    std::vector<int> lines, counts, indices;
    if (place.T > 1) {
        const size_t m = static_cast<size_t>(place.T);
        lines.resize(m), counts.resize(m), indices.resize(m);
        code = util_dim_text_order(address, place.T, lines.data(), counts.data(), indices.data());
        if (code != 0) return code - 160;
        place.lines = lines.data(), place.counts = counts.data(), place.indices = indices.data();
    }
    dim2_note_position(place, &info->position[0], &info->position[1]);
    return 0;
}
