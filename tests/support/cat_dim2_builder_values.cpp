// The value side of second-form dimension annotations byte by byte; the
// layouts are listed in the header.
#include "tests/support/cat_dim2_builder_values.h"

#include <algorithm>

#include "tests/support/cat_drawing_builder.h"

// Builds the value side of a dimension in two stages. Plain structs hold the values, text
// parameters and lines, and a caller may alter them freely; cat_dim2_dimension_def then turns them
// into whole sub-records and appends these to a copy of the annotation's definition. Changes made
// to the parts after that don't reach the definition already built. The text parameters carry a
// kind of their own, which must agree with the annotation's kind for the places to fit.
Cat_subrecord cat_dim2_value_records(const Cat_dim2_values_def &v, int mvs)
{
    const size_t size = v.long_form ? 40 : 32;
    // One record's room is kept even without values, because the word at byte 30 is written
    // regardless and the head and tail alone end at byte 16.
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
    // Byte 30 lies 22 bytes into the first record, between its format word and precision type, so
    // it overwrites neither.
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

void cat_dim2_put_text_params(Cat_dim2_param_areas &a, const Cat_dim2_text_params &p)
{
    const int d = p.dual ? 1 : 0, chamfer = p.kind == 6 ? 1 : 0, ansi = p.standard == 2 ? 1 : 0;
    // Grows the area on demand; use the returned reference at once, as a later resize may move the
    // elements.
    auto word = [&](int k) -> int & {
        if (static_cast<size_t>(k) >= a.words.size()) a.words.resize(static_cast<size_t>(k) + 1, 0);
        return a.words[static_cast<size_t>(k)];
    };
    auto real = [&](int k) -> double & {
        if (static_cast<size_t>(k) >= a.reals4.size()) a.reals4.resize(static_cast<size_t>(k) + 1, 0.0);
        return a.reals4[static_cast<size_t>(k)];
    };
    auto byte = [&](int k) -> int & {
        if (static_cast<size_t>(k) >= a.bytes.size()) a.bytes.resize(static_cast<size_t>(k) + 1, 0);
        return a.bytes[static_cast<size_t>(k)];
    };
    // Kind indexes these tables unchecked, so it must not exceed 6.
    static const int thickness_at[7] = {0, 12, 12, 11, 14, 15, 14};
    word(2 * d + 2) = p.colour;
    real(5 * d + 2 * d * chamfer + thickness_at[p.kind]) = p.thickness;
    real(p.kind == 4 || p.kind == 5 ? 9 : 7) = p.gap;
    static const int distance_at[7] = {0, 14, 14, 13, 16, 17, 0};
    if (!ansi) real(p.kind == 6 ? 16 : 5 * d + distance_at[p.kind]) = p.line_distance;
    const int G = 6 * d + 2 * d * chamfer - (ansi && d ? 1 : 0);
    static const int mode_at[7] = {0, 14, 14, 14, 12, 16, 20};
    static const int mode_at_ansi[7] = {0, 8, 8, 8, 10, 10, 14};
    // A dual distance (kind 1) has G = 6 and its mode at byte 20, reference at 24; under standard
    // 2 G is 5 and they sit at 13 and 17.
    const int M = G + (ansi ? mode_at_ansi[p.kind] : mode_at[p.kind]);
    byte(M) = p.orientation;
    byte(M + 4) = p.reference;
    if (a.reals8.size() < 6) a.reals8.resize(6, 0.0);
    a.reals8[5] = p.angle;
}

Cat_dim2_def cat_dim2_dimension_def(const Cat_dim2_dimension &d, int mvs)
{
    Cat_dim2_def def = d.def;
    auto has = [&](int type) {
        return std::any_of(def.replace.begin(), def.replace.end(), [&](const Cat_subrecord &s) { return s.type == type; });
    };
    // Each type is tested separately, so a hand-made sub-record can stand beside generated ones.
    if (!has(161)) def.replace.push_back(cat_dim2_param_subrecord(d.areas, mvs));
    if (!has(163)) def.replace.push_back(cat_dim2_line_geometry(d.def, d.lines, mvs));
    if (!has(164)) def.replace.push_back(cat_dim2_value_records(d.values, mvs));
    return def;
}

Cat_dim2_dimension cat_dim2_valued_distance(void)
{
    Cat_dim2_dimension d;
    d.def.kind = 1;
    d.def.subtype = 2;
    d.def.texts = {};
    d.def.text_scale = 3.5;
    d.lines.p1 = {0, 0};
    d.lines.p2 = {20, 0};
    d.lines.origin1 = {0, -10};
    d.lines.origin2 = {20, -10};
    d.lines.symbols = {{257}, {258}};
    Cat_dim2_plain_params p;
    p.gap = 1;
    p.overrun = 2;
    p.offset = 10;
    d.areas = cat_dim2_plain_areas(1, p);
    // Has to follow the assignment above, which replaces all the areas.
    cat_dim2_put_text_params(d.areas, Cat_dim2_text_params{});
    d.values.values = {{12.5, 0.01, 1, 1, 1, 0}};
    return d;
}
