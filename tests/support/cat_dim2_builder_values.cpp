// The value side of second-form dimension annotations byte by byte; the
// layouts are listed in the header.
#include "tests/support/cat_dim2_builder_values.h"

#include <algorithm>

#include "tests/support/cat_drawing_builder.h"

Cat_subrecord cat_dim2_value_records(const Cat_dim2_values_def &v, int mvs)
{
    const size_t size = v.long_form ? 40 : 32;
    Cat_bytes b(8 + size * std::max<size_t>(v.values.size(), 1) + 16 * v.tolerances.size() + 8, 0);
    cat_put_be16(b, 2, static_cast<unsigned>(v.values.size()));
    cat_put_be16(b, 4, static_cast<unsigned>(v.tolerances.size()));
    for (size_t i = 0; i < v.values.size(); ++i) {
        const Cat_dim2_value &x = v.values[i];
        const size_t at = 8 + size * i;
        cat_put_real(b, at, x.value, mvs);
        cat_put_real(b, at + 8, x.precision, mvs);
        cat_put_short_real(b, at + 16, x.size_factor, mvs);
        cat_put_be16(b, at + 20, static_cast<unsigned>(x.format));
        cat_put_byte(b, at + 25, static_cast<unsigned>(x.precision_type));
        cat_put_byte(b, at + 26, static_cast<unsigned>(x.angle_code));
    }
    cat_put_be16(b, 30, v.long_form ? 48 : static_cast<unsigned>(v.font));
    const size_t base = 8 + size * v.values.size();
    for (size_t k = 0; k < v.tolerances.size(); ++k) {
        const Cat_dim2_tolerance &t = v.tolerances[k];
        const size_t at = base + 16 * k;
        cat_put_be16(b, at + 2, static_cast<unsigned>(t.value_number));
        cat_put_byte(b, at + 4, static_cast<unsigned>(t.code));
        cat_put_real(b, at + 8, t.tolerance, mvs);
    }
    return {164, b};
}

Cat_subrecord cat_dim2_areas(const Cat_dim2_areas_def &a, int mvs)
{
    const int A = 2 * (a.reals8 + 2), W = 2 * (A + a.reals), B = 2 * (W + a.words);
    Cat_bytes b(static_cast<size_t>(B + a.bytes), 0);
    cat_put_be16(b, 0, static_cast<unsigned>(a.reals8));
    cat_put_be16(b, 4, static_cast<unsigned>(a.reals));
    cat_put_be16(b, 8, static_cast<unsigned>(a.words));
    for (const auto &[n, v] : a.real8) cat_put_real(b, static_cast<size_t>(16 + 8 * n), v, mvs);
    for (const auto &[n, v] : a.real4) cat_put_short_real(b, static_cast<size_t>(4 * (A + n)), v, mvs);
    for (const auto &[n, v] : a.word) cat_put_be16(b, static_cast<size_t>(2 * (W + n)), static_cast<unsigned>(v) & 0xFFFF);
    for (const auto &[n, v] : a.byte) cat_put_byte(b, static_cast<size_t>(B + n), static_cast<unsigned>(v));
    return {161, b};
}

void cat_dim2_put_text_params(Cat_dim2_areas_def &a, const Cat_dim2_text_params &p)
{
    const int d = p.dual ? 1 : 0, chamfer = p.kind == 6 ? 1 : 0, ansi = p.standard == 2 ? 1 : 0;
    // Colour word and thickness real.
    const int V = 2 * d, D = 5 * d + 2 * d * chamfer;
    static const int thickness_at[7] = {0, 12, 12, 11, 14, 15, 14};
    a.word[V + 2] = p.colour;
    a.real4[D + thickness_at[p.kind]] = p.thickness;
    // Gap and line distance reals.
    const int E = 5 * d + 2 * d * chamfer;
    a.real4[p.kind == 4 || p.kind == 5 ? 9 : 7] = p.gap;
    static const int distance_at[7] = {0, 14, 14, 13, 16, 17, 0};
    if (!ansi) a.real4[p.kind == 6 ? 16 : E + distance_at[p.kind]] = p.line_distance;
    // Orientation mode and reference bytes, stored angle.
    const int G = 6 * d + 2 * d * chamfer - (ansi && d ? 1 : 0);
    static const int mode_at[7] = {0, 14, 14, 14, 12, 16, 20};
    static const int mode_at_ansi[7] = {0, 8, 8, 8, 10, 10, 14};
    const int M = G + (ansi ? mode_at_ansi[p.kind] : mode_at[p.kind]);
    a.byte[M] = p.orientation;
    a.byte[M + 4] = p.reference;
    a.real8[5] = p.angle;
}

Cat_subrecord cat_dim2_line_geometry(const double p1[2], const double p2[2], int components, int selector, int mvs)
{
    Cat_bytes b(200, 0);
    cat_put_byte(b, 1, static_cast<unsigned>(selector));
    cat_put_byte(b, 5, static_cast<unsigned>(components));
    cat_put_real(b, 8, p1[0], mvs);
    cat_put_real(b, 16, p1[1], mvs);
    cat_put_real(b, 24, p2[0], mvs);
    cat_put_real(b, 32, p2[1], mvs);
    return {163, b};
}

Cat_dim2_def cat_dim2_dimension_def(const Cat_dim2_dimension &d, int mvs)
{
    Cat_dim2_def def = d.def;
    auto has = [&](int type) {
        return std::any_of(def.replace.begin(), def.replace.end(), [&](const Cat_subrecord &s) { return s.type == type; });
    };
    const Cat_subrecord geometry = cat_dim2_line_geometry(d.p1, d.p2, d.components, 1, mvs);
    if (!has(161)) def.replace.push_back(cat_dim2_areas(d.areas, mvs));
    if (!has(163)) def.replace.push_back(geometry);
    if (!has(164)) def.replace.push_back(cat_dim2_value_records(d.values, mvs));
    return def;
}
