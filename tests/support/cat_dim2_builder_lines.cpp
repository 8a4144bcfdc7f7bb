// The line parts of second-form annotations byte by byte; the layouts are
// listed in the header.
#include "tests/support/cat_dim2_builder_lines.h"

#include <algorithm>

#include "tests/support/cat_drawing_builder.h"

namespace {

// Builds the line geometry, symbols and parameter areas of second-form annotations, along with
// complete dimensions made from them. Geometry goes into sub-record 163 and parameters into 161,
// each placed by indices that depend on kind, sub-kind and the leader settings. The parameter
// areas are first filled as plain arrays and only then serialised, so fields can still be shifted
// in between. cat_dim2_line_dimension joins both parts as replacements in an annotation
// definition, and the chain data of sub-record 167 are made separately.
int item_words(int form)
{
    switch (form) {
    case 0: return 4;
    case 8: return 6;
    case 780: return 12;
    case 1799: return 16;
    default: return 8;   // 12, 256, 512, 768 and forms the reader refuses
    }
}

void put_point(Cat_bytes &b, size_t at, Cat_dim2_point p, int mvs)
{
    cat_put_real(b, at, p.x, mvs);
    cat_put_real(b, at + 8, p.y, mvs);
}

Cat_subrecord leader_geometry(const Cat_dim2_lines_def &l, int mvs)
{
    Cat_bytes b(56, 0);
    cat_put_be16(b, 48, static_cast<unsigned>(l.leaders.size()));
    for (const Cat_dim2_leader_points &e : l.leaders) {
        const size_t at = b.size();
        // Attributes lengthen the head by 8 bytes, and byte 11 is 0 instead of 8 to mark it. The
        // first leader starts at 56, so its first item starts at 72 without attributes and at 80
        // with them.
        const size_t first = at + 16 + (e.attributes ? 8 : 0);
        b.resize(first + 24 * e.points.size(), 0);
        // A nonzero negative_count replaces the stored count but not the space: the points in the
        // list are still written. Only the low byte is kept, so -1 is stored as 255.
        const int count = e.negative_count != 0 ? e.negative_count : static_cast<int>(e.points.size());
        cat_put_byte(b, at + 8, static_cast<unsigned>(count) & 0xFF);
        cat_put_byte(b, at + 11, e.attributes ? 0 : 8);
        if (e.attributes) {
            cat_put_short_real(b, at + 16, e.thickness, mvs);
            cat_put_be16(b, at + 20, static_cast<unsigned>(e.colour) & 0xFFFF);
        }
        // Coordinates fill the last 16 bytes of each 24-byte item; the first 8 stay zero.
        for (size_t m = 0; m < e.points.size(); ++m) put_point(b, first + 24 * m + 8, e.points[m], mvs);
    }
    // The symbol attributes follow the last leader, behind 8 bytes that begin with their count.
    // These 8 bytes are present even when the count is 0.
    const size_t attrs = b.size();
    b.resize(attrs + 8, 0);
    cat_put_be16(b, attrs, static_cast<unsigned>(l.symbol_attrs.size()));
    for (const Cat_dim2_symbol_attrs &a : l.symbol_attrs) {
        const size_t at = b.size();
        unsigned f1 = 0, f2 = 0;
        // The flags tell which optional fields follow. A code or colour counts as present from 0
        // up and a width when above -1, so a zero width is still written. One colour is enough for
        // the pair, and a negative partner of -1 is stored as 0xFFFF.
        if (a.code >= 0) f2 |= 0x08;
        if (a.width > -1) f1 |= 0x01;
        if (a.colour_1 >= 0 || a.colour_2 >= 0) f1 |= 0x02;
        b.resize(at + 4, 0);
        cat_put_byte(b, at + 2, f1);
        cat_put_byte(b, at + 3, f2);
        // Present fields are packed without gaps in the order code, width, colours, four bytes
        // each. Code and colours without a width make 16 bytes: the flags, two fields and the four
        // closing zero bytes.
        size_t field = at + 4;
        if (f2 & 0x08) {
            b.resize(field + 4, 0);
            cat_put_byte(b, field + 1, static_cast<unsigned>(a.code) & 0xFF);
            field += 4;
        }
        if (f1 & 0x01) {
            b.resize(field + 4, 0);
            cat_put_short_real(b, field, a.width, mvs);
            field += 4;
        }
        if (f1 & 0x02) {
            b.resize(field + 4, 0);
            cat_put_be16(b, field, static_cast<unsigned>(a.colour_1) & 0xFFFF);
            cat_put_be16(b, field + 2, static_cast<unsigned>(a.colour_2) & 0xFFFF);
            field += 4;
        }
        b.resize(field + 4, 0);
    }
    return {163, b};
}

}  // namespace

Cat_subrecord cat_dim2_line_geometry(const Cat_dim2_def &d, const Cat_dim2_lines_def &l, int mvs)
{
    // Kind 15 has the leader layout instead, and none of the offsets below apply to it.
    if (d.kind == 15) return leader_geometry(l, mvs);
    Cat_bytes b(200, 0);
    const int kind = d.kind, sub = d.sub_kind;
    cat_put_byte(b, 1, static_cast<unsigned>(l.end_code));
    cat_put_byte(b, 2, static_cast<unsigned>(l.radius_form ? 4 : l.plot));
    cat_put_byte(b, 4, static_cast<unsigned>(l.leader_code));
    cat_put_byte(b, 5, static_cast<unsigned>(l.secondary));
    put_point(b, 8, l.p1, mvs);
    put_point(b, 24, l.p2, mvs);
    put_point(b, 40, l.centre, mvs);
    // This must come after the centre: byte 42 lies inside the centre's x, at 40 to 47, and
    // writing the centre later would erase the count. Byte 58 lies behind the centre.
    if (l.leader_code == 2) cat_put_byte(b, l.plot == 2 ? 58 : 42, static_cast<unsigned>(l.leader_segments));
    if (kind == 6) cat_put_byte(b, 69, static_cast<unsigned>(l.chamfer_code));
    const bool curved = kind == 3 || (kind == 2 && sub == 2);
    const bool shifted = kind != 6 && l.leader_code == 2;
    // r is the shift in double words. Without it the origins stand at bytes 80 and 120; kind 3
    // with leader code 2 has r = 5, giving 120 and 160. Kind 6 ignores the leader shift.
    const size_t r = (curved ? 2 : 0) + (shifted ? 3 : 0);
    put_point(b, 8 * (r + 10), l.origin1, mvs);
    put_point(b, 8 * (r + 15), l.origin2, mvs);
    const size_t radius = kind == 4 && l.radius_form ? 8 : 0;
    // From here positions count two-byte words, so the leader's three double words become 12 and
    // the two of kind 3 become 8.
    const size_t one = 24 + (kind == 3 ? 8 : 0) + (shifted ? 12 : 0) + radius;
    cat_put_be16(b, 2 * one, l.one_ext_line ? 1 : 0);
    // P is the word holding the symbol count. With two extension lines and no shift it is 68, byte
    // 136, right behind the second origin; one extension line moves it back to 48, byte 96.
    size_t P = (l.one_ext_line ? 48 : 68) + (kind == 3 ? 8 : 0) + (shifted ? 12 : 0) + radius;
    if (kind == 2 && sub == 2) P += 8;
    if ((kind == 4 || kind == 5) && sub == 2) P += l.one_ext_line ? 8 : 16;
    // A symbol_count of 0 or more is stored in place of the list's length, so the count can differ
    // from the items written.
    const int count = l.symbol_count >= 0 ? l.symbol_count : static_cast<int>(l.symbols.size());
    cat_put_be16(b, 2 * P, static_cast<unsigned>(count) & 0xFFFF);
    size_t at = P + 4;
    for (const Cat_dim2_symbol_item &s : l.symbols) {
        cat_put_be16(b, 2 * at, static_cast<unsigned>(s.role));
        cat_put_be16(b, 2 * at + 2, static_cast<unsigned>(s.form));
        // The form decides an item's length, so a wrong entry in item_words would misplace every
        // later item.
        at += static_cast<size_t>(item_words(s.form));
    }
    // Leaves at least 8 bytes behind the last item and never shrinks the initial 200 bytes.
    b.resize(std::max(b.size(), 2 * at + 8), 0);
    return {163, b};
}

Cat_subrecord cat_dim2_param_subrecord(const Cat_dim2_param_areas &a, int mvs)
{
    const int n8 = static_cast<int>(a.reals8.size()), w2 = static_cast<int>(a.reals4.size());
    const int w4 = static_cast<int>(a.words.size());
    // The 2 in A stands for the 16 count bytes before the reals. With 8 eight-byte reals, 80
    // four-byte reals and 40 words, A is 20 (byte 80), W 200 (byte 400) and B 480.
    const int A = 2 * (n8 + 2), W = 2 * (A + w2), B = 2 * (W + w4);
    Cat_bytes b(static_cast<size_t>(B) + a.bytes.size(), 0);
    // The first two counts split the eight-byte reals between them and add up to n8, so w1 must
    // not exceed the number of reals.
    cat_put_be16(b, 0, static_cast<unsigned>(n8 - a.w1));
    cat_put_be16(b, 2, static_cast<unsigned>(a.w1));
    cat_put_be16(b, 4, static_cast<unsigned>(w2));
    cat_put_be16(b, 8, static_cast<unsigned>(w4));
    for (int j = 0; j < n8; ++j) cat_put_real(b, static_cast<size_t>(16 + 8 * j), a.reals8[static_cast<size_t>(j)], mvs);
    for (int k = 0; k < w2; ++k)
        cat_put_short_real(b, static_cast<size_t>(4 * (A + k)), a.reals4[static_cast<size_t>(k)], mvs);
    for (int m = 0; m < w4; ++m)
        cat_put_be16(b, static_cast<size_t>(2 * (W + m)), static_cast<unsigned>(a.words[static_cast<size_t>(m)]) & 0xFFFF);
    for (size_t i = 0; i < a.bytes.size(); ++i) cat_put_byte(b, static_cast<size_t>(B) + i, static_cast<unsigned>(a.bytes[i]) & 0xFF);
    return {161, b};
}

Cat_dim2_param_areas cat_dim2_numbered_areas(int w1)
{
    Cat_dim2_param_areas a;
    a.w1 = w1;
    a.reals8[5] = 0.5;
    a.reals8[6] = 0.75;
    a.reals4.resize(80);
    a.words.resize(40);
    a.bytes.resize(100);
    // Values rise with the index, so a value read back tells its position within its area: real 27
    // holds 127, word 5 holds 305 and byte 20 holds 30.
    for (size_t k = 0; k < a.reals4.size(); ++k) a.reals4[k] = 100.0 + static_cast<double>(k);
    for (size_t k = 0; k < a.words.size(); ++k) a.words[k] = 300 + static_cast<int>(k);
    for (size_t k = 0; k < a.bytes.size(); ++k) a.bytes[k] = 10 + static_cast<int>(k);
    return a;
}

Cat_dim2_param_areas cat_dim2_plain_areas(int kind, const Cat_dim2_plain_params &p)
{
    Cat_dim2_param_areas a;
    // L moves most of the indices below by the places a leader adds; kind 6 gets no shift.
    const int L = kind != 6 ? p.leader : 0;
    a.reals8[1] = p.offset;
    // Extension lines: gap and overrun first, thickness and colour after
    // the places the leader flag adds.
    a.reals4[0] = p.gap;
    a.reals4[1] = p.overrun;
    // The kind moves the later reals as a block: for each kind dim_t is ext_t + 16 and u is L +
    // ext_t + 2. A change to one table therefore affects the others.
    const int ext_t = kind == 3 ? 10 : kind == 4 || kind == 6 ? 13 : kind == 5 ? 14 : 11;
    a.reals4[static_cast<size_t>(L + ext_t)] = p.ext_thickness;
    a.words[static_cast<size_t>(L + 1)] = p.ext_colour;
    // The dimension line: second extension, thickness and colour.
    a.reals4[5] = p.x2;
    const int dim_t = kind == 3 ? 26 : kind == 4 || kind == 6 ? 29 : kind == 5 ? 30 : 27;
    a.reals4[static_cast<size_t>(L + dim_t)] = p.dim_thickness;
    a.words[static_cast<size_t>(L + 5)] = p.dim_colour;
    // Symbols: code and colour words, scale, length, vertex angle, width.
    const int c = L + 3;
    a.words[static_cast<size_t>(c)] = p.symbol_code;
    a.words[static_cast<size_t>(c + 1)] = p.symbol_colour;
    // With a leader the symbol code is written a second time, at word L.
    if (L) a.words[static_cast<size_t>(c - 3)] = p.symbol_code;
    const int u = L + (kind == 3 ? 12 : kind == 4 || kind == 6 ? 15 : kind == 5 ? 16 : 13);
    // v leaves out L, so length, vertex angle and width keep their places when a leader is set,
    // unlike the scale at u.
    const int v = kind == 3 ? 24 : kind == 4 || kind == 6 ? 27 : kind == 5 ? 28 : 25;
    a.reals4[static_cast<size_t>(u)] = p.symbol_scale;
    a.reals4[static_cast<size_t>(v - 1)] = p.symbol_length;
    a.reals4[static_cast<size_t>(v)] = p.vertex;
    a.reals4[static_cast<size_t>(v + 1)] = p.symbol_width;
    return a;
}

Cat_dim2_def cat_dim2_line_dimension(int kind, int sub_kind, const Cat_dim2_lines_def &l, const Cat_dim2_param_areas &a,
                                     int mvs)
{
    Cat_dim2_def d;
    d.kind = kind;
    d.sub_kind = sub_kind;
    d.subtype = 2;
    // Removes the default text, which leaves sub-record 165 with an item count of 0.
    d.texts = {};
    // Kind and sub-kind must be set by now, since cat_dim2_line_geometry reads them from d to
    // choose its offsets.
    d.replace = {cat_dim2_line_geometry(d, l, mvs), cat_dim2_param_subrecord(a, mvs)};
    if (kind == 6) {
        // Kind 6 also replaces the empty 32-byte sub-record 164 with 40 bytes whose word 1 is 1.
        Cat_bytes values(40, 0);
        cat_put_be16(values, 2, 1);
        d.replace.push_back({164, values});
    }
    return d;
}

Cat_dim2_def cat_dim2_arrowed_distance(int mvs)
{
    Cat_dim2_lines_def l;
    l.p1 = {0, 0};
    l.p2 = {20, 0};
    // The origins lie 10 below the ends of the dimension line, matching the offset of 10 in the
    // parameters.
    l.origin1 = {0, -10};
    l.origin2 = {20, -10};
    l.symbols = {{257}, {258}};
    Cat_dim2_plain_params p;
    p.gap = 1;
    p.overrun = 2;
    p.offset = 10;
    return cat_dim2_line_dimension(1, 0, l, cat_dim2_plain_areas(1, p), mvs);
}

// Put the result in the replace list of a chain's first member: cat_add_dim2_chain copies a 167
// found there to the head.
Cat_subrecord cat_dim2_chain_data(int mode, int symbol_code, int marker, int flag)
{
    Cat_bytes b(40, 0);
    cat_put_byte(b, 4, static_cast<unsigned>(mode));
    cat_put_byte(b, 29, static_cast<unsigned>(symbol_code));
    cat_put_byte(b, 30, static_cast<unsigned>(marker));
    cat_put_byte(b, 31, static_cast<unsigned>(flag));
    return {167, b};
}
