// The annotations of CATIA V4 drawings: see cat_annotation_builder.h.
#include "tests/support/cat_annotation_builder.h"

#include <cstring>

namespace {

// Encodes drawing annotations (dimensions, texts, arrows, areas, dittos and symbols) as test data
// for a model image. The record functions turn a definition into the bytes of subrecord 2, where
// the offsets of the variable parts follow from the counts stored near the front. The add
// functions wrap those bytes in an element, then set its plane, layer, colour and links, and
// return a reference. They do not put the element on a ring: the model builders at the end push
// its index themselves, in the order wanted. Real numbers and characters are encoded according to
// mvs, so a record built apart from its model, such as a symbol member, must use the same mvs as
// that model.
constexpr int MISC_STANDARD_BYTES = 496;
constexpr int DATUM_LINK_KIND = 74;
// Used just for the second hop of a chained datum, from the index record in between to the datum.
// The link that leaves the dimension has DATUM_LINK_KIND in both cases.
constexpr int CHAIN_LINK_KIND = 122;

// Rounds up to a multiple of 8: 54 gives 56, and 56 stays 56.
size_t round8(size_t n)
{
    return (n + 7) / 8 * 8;
}

// Writes the encoded characters without a length or terminator, so the caller has to store the
// length. Callers also advance by text.size(), which holds as long as the encoding gives one byte
// per character.
void put_text(Cat_bytes &b, size_t at, const std::string &text, int mvs)
{
    const Cat_bytes bytes = cat_text_bytes(text, mvs);
    for (size_t k = 0; k < bytes.size(); ++k) cat_put_byte(b, at + k, bytes[k]);
}

// Extra texts: a length byte and the characters, one after the other.
void put_extra_texts(Cat_bytes &b, size_t at, const std::vector<Cat_dim_text_def> &texts, int mvs)
{
    for (const Cat_dim_text_def &t : texts) {
        // The length has a single byte, so a text may have at most 255 characters.
        cat_put_byte(b, at, static_cast<unsigned>(t.text.size()));
        put_text(b, at + 1, t.text, mvs);
        at += t.text.size() + 1;
    }
}

// Writes all upper tolerances first, then all lower ones, one 4-byte word each, starting at word
// t_word. The number of slots comes from the values, not from the tolerance lists: a missing
// tolerance becomes 0 and surplus ones are ignored. With two values and t_word 26, the uppers take
// words 26 and 27 and the lowers 28 and 29.
void put_tolerances(Cat_bytes &b, const Cat_dimension_def &d, long long t_word, int mvs)
{
    const size_t n = d.values.size();
    for (size_t k = 0; k < n; ++k) {
        cat_put_short_real(b, 4 * (t_word + k), k < d.upper.size() ? d.upper[k] : 0.0, mvs);
        cat_put_short_real(b, 4 * (t_word + n + k), k < d.lower.size() ? d.lower[k] : 0.0, mvs);
    }
}

// Index settings shared by the annotation elements. Colours are counted from 1 in the definitions
// and from 0 in the index, so colour 3 is stored as 2, while 1, 0 and negative values all give 0.
void place_on(Cat_model_image &m, int index, int plane, int layer, int colour)
{
    cat_set_index_number(m, index, plane);
    cat_set_index_layer(m, index, layer);
    cat_set_index_graphics(m, index, 0x86, static_cast<unsigned>(colour > 0 ? colour - 1 : 0));
}

}  // namespace

// Fixed-size record: every field has its own offset and the bytes not set here stay zero. The last
// real starts at byte 488 and ends inside the 496 bytes.
Cat_subrecord cat_standard_subrecord(const Cat_standard_def &s, int mvs)
{
    Cat_subrecord r{2, Cat_bytes(MISC_STANDARD_BYTES, 0)};
    cat_put_byte(r.data, 15, static_cast<unsigned>(s.terminator));
    cat_put_byte(r.data, 42, static_cast<unsigned>(s.decimal_code));
    cat_put_short_real(r.data, 64, s.overshoot, mvs);
    cat_put_short_real(r.data, 72, s.half_angle, mvs);
    cat_put_short_real(r.data, 76, s.arrow_length, mvs);
    // The font name is cut to 16 characters so that it stays within bytes 152 to 167.
    put_text(r.data, 152, s.font.substr(0, 16), mvs);
    for (int i = 0; i < 4; ++i) {
        // Four heights in bytes 300 to 315, followed directly by four widths in bytes 316 to 331.
        cat_put_short_real(r.data, 300 + 4 * static_cast<size_t>(i), s.heights[i], mvs);
        cat_put_short_real(r.data, 316 + 4 * static_cast<size_t>(i), s.widths[i], mvs);
    }
    cat_put_short_real(r.data, 488, s.diameter, mvs);
    return r;
}

// ---- first-form dimensions ------------------------------------------------------------------------

Cat_bytes cat_dimension_record(const Cat_dimension_def &d, int mvs)
{
    // Just the fixed front part. Offsets computed below soon pass byte 48, so the put functions
    // have to extend the buffer as they write.
    Cat_bytes b(48, 0);
    // n counts the values and m the extra texts. Both are stored in one byte each and determine
    // where the later parts begin.
    const long long n = static_cast<long long>(d.values.size()), m = static_cast<long long>(d.texts.size());
    cat_put_byte(b, 1, static_cast<unsigned>(m));
    cat_put_byte(b, 3, static_cast<unsigned>(d.size_index));
    cat_put_byte(b, 4, static_cast<unsigned>(d.istand));
    cat_put_byte(b, 5, static_cast<unsigned>(n));
    cat_put_byte(b, 6, d.dual ? 201u : 0u);
    cat_put_byte(b, 7, static_cast<unsigned>(d.byte7));
    cat_put_short_real(b, 8, d.anchor[0], mvs);
    cat_put_short_real(b, 12, d.anchor[1], mvs);
    cat_put_short_real(b, 16, d.angle, mvs);
    // Index of the first tolerance word, counted in 4-byte words from the start of the record.
    // Each of the three layouts below must set it, because the placement bytes, the tolerances and
    // the extra texts are all located from it.
    long long t_word = 0;
    if (d.subtype >= 16 && d.subtype <= 18) {
        cat_put_short_real(b, 20, d.word5, mvs);
        cat_put_byte(b, 31, static_cast<unsigned>(d.tolerance_byte));
        const long long runs = static_cast<long long>(d.runs.size());
        for (long long j = 0; j < runs; ++j) {
            // A run takes 8 bytes from byte 36: two unused bytes, a 16-bit tag and a real. Masking
            // keeps a negative tag as its 16-bit two's complement, so -1 is stored as 65535.
            cat_put_be16(b, static_cast<size_t>(36 + 8 * j + 2), static_cast<unsigned>(d.runs[j].first) & 0xFFFF);
            cat_put_short_real(b, static_cast<size_t>(36 + 8 * j + 4), d.runs[j].second, mvs);
        }
        // Word of the first position real. Its tag sits in the two bytes before it, so the
        // position pairs continue the 8-byte pattern of the runs: two runs fill bytes 36 to 51, p
        // is 14, the first tag is at byte 54 and its real at 56.
        const long long p = 10 + 2 * runs;
        // One tag and position pair per value, then one per extra text. Values without an entry in
        // the lists get tag 1 and position 0.
        for (long long k = 0; k < n + m; ++k) {
            const bool value = k < n;
            const int tag = value ? (static_cast<size_t>(k) < d.position_tags.size() ? d.position_tags[k] : 1)
                                  : d.texts[k - n].tag;
            const double position = value ? (static_cast<size_t>(k) < d.positions.size() ? d.positions[k] : 0.0)
                                           : d.texts[k - n].position;
            cat_put_be16(b, static_cast<size_t>(4 * (p + 2 * k) - 2), static_cast<unsigned>(tag) & 0xFFFF);
            cat_put_short_real(b, static_cast<size_t>(4 * (p + 2 * k)), position, mvs);
        }
        for (long long k = 0; k < n; ++k) cat_put_short_real(b, static_cast<size_t>(4 * (p + 2 * (n + m) + 2 * k)), d.values[k], mvs);
        // Values are two words apart after the n + m pairs. With two runs, two values and two
        // texts, p is 14, the values are in words 22 and 24, and the tolerances start at word 26.
        t_word = p + 2 * m + 4 * n;
    } else if (d.subtype >= 64 && d.subtype <= 66) {
        cat_put_byte(b, 20, static_cast<unsigned>(d.tolerance_byte));
        cat_put_byte(b, 23, static_cast<unsigned>(d.byte23));
        cat_put_short_real(b, 24, d.radius, mvs);
        // Subtype 64 has no run, which is why its variable part starts at word 8 rather than 10.
        if (d.subtype != 64) {
            cat_put_be16(b, 30, static_cast<unsigned>(d.angle_run.first) & 0xFFFF);
            cat_put_short_real(b, 32, d.angle_run.second, mvs);
        }
        const long long h = d.subtype == 64 ? 8 : 10;
        // Room for m + n pairs is kept before the values, as in the layout above, but positions
        // and tags are not written here. Subtype 65 with two values and two texts has its values
        // in words 18 and 20 and t_word 22.
        for (long long k = 0; k < n; ++k) cat_put_short_real(b, static_cast<size_t>(4 * (h + 2 * (m + n) + 2 * k)), d.values[k], mvs);
        t_word = h + 2 * m + 4 * n;
    } else {
        cat_put_short_real(b, 20, d.word5, mvs);
        cat_put_byte(b, 24, static_cast<unsigned>(d.tolerance_byte));
        cat_put_short_real(b, 32, d.bend, mvs);
        cat_put_short_real(b, 36, d.bent_length, mvs);
        // The remaining subtypes keep two words per text but none per value before the values.
        // Subtypes 83 and 86 shift everything by two words, and so does dual.
        const long long h = (d.subtype == 83 || d.subtype == 86 ? 16 : 14) + (d.dual ? 2 : 0);
        // Sigma takes the word just before the first value. Without texts and dual, subtype 81 has
        // sigma in word 13 and its value in word 14, while subtype 83 has them in words 15 and 16.
        cat_put_short_real(b, static_cast<size_t>(4 * (h + 2 * m - 1)), d.sigma, mvs);
        for (long long k = 0; k < n; ++k) cat_put_short_real(b, static_cast<size_t>(4 * (h + 2 * m + 2 * k)), d.values[k], mvs);
        t_word = h + 2 * m + 2 * n;
    }
    // Values are one word long but two apart, so the word before t_word is free and holds the
    // placement of the first two texts, one byte each. This needs at least one value: with none,
    // in the last layout, that word is the one of sigma.
    if (d.subtype >= 64) {
        for (size_t j = 0; j < 2 && j < d.texts.size(); ++j)
            cat_put_byte(b, static_cast<size_t>(4 * (t_word - 1)) + j, static_cast<unsigned>(d.texts[j].placement));
    }
    if (d.tolerance_byte != 0) put_tolerances(b, d, t_word, mvs);
    // The texts start after the 2n tolerance words even when no tolerances were written, so their
    // offset does not depend on tolerance_byte.
    put_extra_texts(b, static_cast<size_t>(4 * (t_word + 2 * n)), d.texts, mvs);
    // The added 1 ensures at least one zero byte after the last data: 129 bytes become 136, and
    // 136 become 144.
    b.resize(round8(b.size() + 1), 0);
    return b;
}

// Direct datums are linked first, then the chained ones. The element is created with its full
// number of links, so that number has to match the links set below.
Cat_elem_ref cat_add_dimension(Cat_model_image &m, const Cat_dimension_def &d)
{
    const int links = static_cast<int>(d.datums.size() + d.chained.size());
    const Cat_elem_ref ref = cat_add_element(m, 91, d.subtype, links, {{2, cat_dimension_record(d, m.mvs)}});
    place_on(m, ref.index, d.plane, d.layer, d.colour);
    // Links are numbered from 1, and the count runs on from the direct datums into the chained
    // ones.
    int link = 1;
    for (int datum : d.datums) cat_set_link(m, ref.index, link++, datum, DATUM_LINK_KIND);
    for (int datum : d.chained) {
        // A chained datum is reached in two steps: the dimension links to a new index record of
        // type 133, whose single link leads to the datum.
        const int middle = cat_add_index_record(m, 133, 0, 1);
        cat_set_link(m, middle, 1, datum, CHAIN_LINK_KIND);
        cat_set_link(m, ref.index, link++, middle, DATUM_LINK_KIND);
    }
    return ref;
}

// ---- texts and notes --------------------------------------------------------------------------------

Cat_bytes cat_text2d_record(const Cat_text2d_def &t, int mvs)
{
    Cat_bytes b(40, 0);
    const size_t n = t.subtexts.size(), g = t.left.size() + t.right.size();
    cat_put_byte(b, 1, static_cast<unsigned>(n));
    cat_put_byte(b, 4, static_cast<unsigned>(t.istand));
    cat_put_byte(b, 5, g > 0 ? 1u : 0u);
    cat_put_byte(b, 6, static_cast<unsigned>(t.left.size()));
    cat_put_byte(b, 7, static_cast<unsigned>(t.right.size()));
    cat_put_short_real(b, 8, t.position[0], mvs);
    cat_put_short_real(b, 12, t.position[1], mvs);
    cat_put_short_real(b, 16, t.angle, mvs);
    cat_put_byte(b, 24, static_cast<unsigned>(t.attach));
    cat_put_short_real(b, 28, t.k, mvs);
    cat_put_short_real(b, 32, t.extents[0], mvs);
    cat_put_short_real(b, 36, t.extents[1], mvs);
    size_t at = 40;
    // Left leaders come before right ones. Only the counts in bytes 6 and 7 tell where one side
    // ends and the other begins.
    for (const std::vector<Cat_note_leader> *side : {&t.left, &t.right})
        for (const Cat_note_leader &l : *side) {
            cat_put_short_real(b, at, l.angle, mvs);
            cat_put_short_real(b, at + 4, l.length, mvs);
            at += 8;
        }
    for (const Cat_subtext_def &s : t.subtexts) {
        cat_put_be32(b, at, static_cast<uint32_t>(s.line));
        cat_put_short_real(b, at + 4, 0.0, mvs);
        at += 8;
    }
    // A second pass, because the line entries of all subtexts come before the first characters.
    // Each text has a zero byte and a length byte in front, so it is limited to 255 characters.
    for (const Cat_subtext_def &s : t.subtexts) {
        cat_put_byte(b, at, 0);
        cat_put_byte(b, at + 1, static_cast<unsigned>(s.chars.size()));
        put_text(b, at + 2, s.chars, mvs);
        at += 2 + s.chars.size();
    }
    const size_t base = round8(at);
    // With leaders the charset byte lies 8 bytes further on. The 16 bytes kept for this block
    // cover both cases, so tail does not depend on g.
    if (g > 0) {
        cat_put_be32(b, base, 0);
        cat_put_byte(b, base + 9, static_cast<unsigned>(t.charset));
    } else {
        cat_put_byte(b, base + 1, static_cast<unsigned>(t.charset));
    }
    const size_t tail = round8(base + 16);
    cat_put_short_real(b, tail, t.spacing, mvs);
    cat_put_short_real(b, tail + 4, t.slant, mvs);
    cat_put_short_real(b, tail + 8, t.height, mvs);
    cat_put_short_real(b, tail + 12, t.width, mvs);
    b.resize(tail + 16, 0);
    return b;
}

Cat_elem_ref cat_add_text2d(Cat_model_image &m, const Cat_text2d_def &t)
{
    const Cat_elem_ref ref = cat_add_element(m, 99, t.subtype, 0, {{2, cat_text2d_record(t, m.mvs)}});
    place_on(m, ref.index, t.plane, t.layer, t.colour);
    return ref;
}

// ---- arrows and areas ------------------------------------------------------------------------------------

Cat_bytes cat_arrow_record(const Cat_arrow_def &a, int mvs)
{
    return cat_reals_subrecord(2, {a.start[0], a.start[1], a.angle, a.length, a.scale}, mvs).data;
}

Cat_elem_ref cat_add_arrow(Cat_model_image &m, const Cat_arrow_def &a)
{
    std::vector<Cat_subrecord> subrecords{{2, cat_arrow_record(a, m.mvs)}};
    // The flags go into an optional subrecord 194. When they are switched off it is left out
    // altogether, not written as zeros.
    if (a.flags) {
        Cat_subrecord flags{194, Cat_bytes(8, 0)};
        cat_put_be16(flags.data, 0, static_cast<unsigned>(a.f1) & 0xFFFF);
        cat_put_be16(flags.data, 2, static_cast<unsigned>(a.f2) & 0xFFFF);
        subrecords.push_back(flags);
    }
    const Cat_elem_ref ref = cat_add_element(m, 100, a.subtype, 0, subrecords);
    place_on(m, ref.index, a.plane, a.layer, a.colour);
    return ref;
}

// A 32-byte front with the polygon count, then per polygon an 8-byte head with its point count and
// 16 bytes per point, and a 16-byte end block with the pattern. A single triangle ends at byte 88,
// has its pattern at byte 102 and gives 104 bytes.
Cat_bytes cat_area_record(const Cat_area_def &a, int mvs)
{
    Cat_bytes b(32, 0);
    cat_put_be16(b, 0, static_cast<unsigned>(a.polygons.size()));
    size_t at = 32;
    for (const auto &polygon : a.polygons) {
        cat_put_be16(b, at, static_cast<unsigned>(polygon.size()));
        cat_put_be16(b, at + 6, 0);
        at += 8;
        for (const auto &p : polygon) {
            cat_put_real(b, at, p[0], mvs);
            cat_put_real(b, at + 8, p[1], mvs);
            at += 16;
        }
    }
    cat_put_be16(b, at + 14, static_cast<unsigned>(a.pattern) & 0xFFFF);
    b.resize(at + 16, 0);
    return b;
}

Cat_elem_ref cat_add_area(Cat_model_image &m, const Cat_area_def &a)
{
    const Cat_elem_ref ref = cat_add_element(m, 102, 0, 0, {{2, cat_area_record(a, m.mvs)}});
    place_on(m, ref.index, a.plane, a.layer, a.colour);
    return ref;
}

// ---- draw dittos and symbols ---------------------------------------------------------------------------------

int cat_add_detail(Cat_model_image &m, const std::vector<int> &elements)
{
    std::vector<int> ring{cat_add_background_plane(m, 1)};
    ring.insert(ring.end(), elements.begin(), elements.end());
    const int detail = cat_add_workspace(m, {ring});
    cat_set_index_number(m, detail, 1);
    return detail;
}

Cat_elem_ref cat_add_draw_ditto(Cat_model_image &m, int plane, int detail, double scale, double angle, double x,
                                double y)
{
    // The record order is x, y, angle, scale, which differs from the parameter order.
    const Cat_elem_ref ref = cat_add_element(m, 90, 0, 1, {cat_reals_subrecord(2, {x, y, angle, scale}, m.mvs)});
    cat_set_link(m, ref.index, 1, detail, 0);
    place_on(m, ref.index, plane, 0, 1);
    return ref;
}

Cat_symbol_member cat_draw_line_member(double nx, double ny, double d, double t0, double t1, int mvs)
{
    return Cat_symbol_member{81, 0, 1, cat_reals_subrecord(2, {nx, ny, d, t0, t1}, mvs).data};
}

Cat_elem_ref cat_add_draw_symbol(Cat_model_image &m, const Cat_symbol_def &s)
{
    Cat_bytes members;
    for (const Cat_symbol_member &member : s.members) {
        const size_t at = members.size();
        // Length in 8-byte words including the 8-byte head, which lets a reader step from member
        // to member. Data of 40 bytes gives 6 words.
        const size_t words = 1 + round8(member.data.size()) / 8;
        cat_put_be16(members, at, static_cast<unsigned>(words));
        cat_put_byte(members, at + 2, static_cast<unsigned>(member.type) & 0xFF);
        cat_put_byte(members, at + 3, static_cast<unsigned>(member.subtype));
        // The colour is stored with an offset of 127 in one byte, so colour 1 becomes 128 and
        // colour 3 becomes 130.
        cat_put_byte(members, at + 5, static_cast<unsigned>(member.colour + 127) & 0xFF);
        for (size_t k = 0; k < member.data.size(); ++k) cat_put_byte(members, at + 8 + k, member.data[k]);
        // Pads the member to its stated length; the next one starts at members.size(), so the two
        // have to agree.
        members.resize(at + 8 * words, 0);
    }
    std::vector<Cat_subrecord> instance{
        cat_reals_subrecord(2, {s.position[0], s.position[1], s.angle, s.scale}, m.mvs)};
    if (!s.hidden.empty()) {
        Cat_subrecord hidden{42, Cat_bytes(8, 0)};
        // The count fills the first 8-byte word and the 16-bit entries follow from byte 8,
        // extending the buffer. An empty list produces no subrecord.
        cat_put_be32(hidden.data, 0, static_cast<uint32_t>(s.hidden.size()));
        for (size_t k = 0; k < s.hidden.size(); ++k)
            cat_put_be16(hidden.data, 8 + 2 * k, static_cast<unsigned>(s.hidden[k]));
        instance.push_back(hidden);
    }
    const Cat_elem_ref ref = cat_add_element(m, 95, 0, 1, instance);
    // The instance has its one link reserved in either case. Without a definition that link is not
    // set, and the encoded members are not used.
    if (s.with_definition) {
        const Cat_elem_ref definition =
            cat_add_element(m, 94, 0, 0, {cat_ident_subrecord(m, s.ident), Cat_subrecord{49, members}});
        cat_set_link(m, ref.index, 1, definition.index, 0);
    }
    place_on(m, ref.index, s.plane, s.layer, 1);
    return ref;
}

// ---- models ---------------------------------------------------------------------------------------------------

Cat_dimension_def cat_linear_dimension(void)
{
    return Cat_dimension_def{};
}

Cat_model_image cat_annotations_model(int mvs)
{
    Cat_view_def view;
    view.ident = "FRONT";
    return cat_annotation_model(mvs, view, Cat_standard_def{}, [mvs](Cat_model_image &m, std::vector<int> &ring) {
        ring.push_back(cat_add_dimension(m, cat_linear_dimension()).index);
        Cat_text2d_def text;
        text.subtexts = {{1, "NOTE"}};
        ring.push_back(cat_add_text2d(m, text).index);
        ring.push_back(cat_add_arrow(m, Cat_arrow_def{}).index);
        ring.push_back(cat_add_area(m, Cat_area_def{}).index);
        const Cat_elem_ref detail_line = cat_add_draw_line(m, 1, 0, 1, 0, 0, 1, 0, 2);
        // The line goes into the ring of the detail and not into the drawing ring; the drawing
        // shows it through the ditto, at scale 2.
        const int detail = cat_add_detail(m, {detail_line.index});
        ring.push_back(cat_add_draw_ditto(m, 1, detail, 2.0, 0.0, 5.0, 0.0).index);
        Cat_symbol_def symbol;
        symbol.members = {cat_draw_line_member(0, 1, 0, 0, 4, mvs), cat_draw_line_member(1, 0, 0, 0, 4, mvs)};
        ring.push_back(cat_add_draw_symbol(m, symbol).index);
    });
}

// Spreads count dimensions over the views in turn, one plane per view. views must be at least 1
// when count is positive, since the plane comes from a remainder by views.
Cat_model_image cat_dimensions_model(int count, int views, int mvs)
{
    Cat_model_image m = cat_new_model("KS DIMENSIONS", mvs);
    cat_add_misc1(m, {cat_standard_subrecord(Cat_standard_def{}, mvs)});
    std::vector<int> ring;
    // Starts with one extra entry so that plane p is entry p of the table, which ends up with
    // views + 1 entries.
    std::vector<Cat_plane_def> table{Cat_plane_def{}};
    for (int p = 1; p <= views; ++p) {
        ring.push_back(cat_add_background_plane(m, p));
        table.push_back(Cat_plane_def{});
    }
    for (int k = 0; k < count; ++k) {
        Cat_dimension_def d = cat_linear_dimension();
        // With 4 views, dimension 53 goes on plane 2 and has the value 13.
        d.plane = 1 + k % views;
        d.values = {10.0 + k % 50};
        d.positions = {5.0};
        ring.push_back(cat_add_dimension(m, d).index);
    }
    // The ring has to be complete here, as the workspace is built from it. The draft and the
    // master setting then need the workspace index.
    const int workspace = cat_add_workspace(m, {ring});
    cat_set_workspace_data(m, workspace, "", cat_plane_table_reals(table));
    std::vector<Cat_view_def> defs;
    for (int v = 0; v < views; ++v) {
        Cat_view_def def;
        def.ident = "VIEW" + std::to_string(v + 1);
        def.plane = v + 1;
        defs.push_back(def);
    }
    cat_add_draft(m, "SHEET1", workspace, defs);
    cat_set_master_workspace(m, workspace);
    return m;
}

// Drawing annotations beside those of cat_annotations_model: an ANSI
// linear dimension of two witness runs with a datum and a tolerance, an
// angle dimension with a run and extra texts, radius and diameter
// dimensions of each secondary type, a note with leaders on both sides,
// an arrow without flags, an area of two polygons, and a symbol with a
// hidden member and an annotation member.
Cat_model_image cat_annotation_kinds_model(int mvs)
{
    Cat_view_def view;
    view.scale = 2;
    // Cosine 0 and sine 1 turn the view by a quarter turn, on top of its scale of 2.
    view.cosine = 0;
    view.sine = 1;
    Cat_standard_def standard;
    standard.terminator = 2 + mvs;
    return cat_annotation_model(mvs, view, standard, [mvs](Cat_model_image &m, std::vector<int> &ring) {
        const Cat_elem_ref point = cat_add_element(m, 1, 0, 0, {cat_reals_subrecord(2, {1, 2, 3}, mvs)});
        ring.push_back(point.index);
        Cat_dimension_def linear = cat_linear_dimension();
        // Subtypes 16 to 18 select the layout with runs and stored positions.
        linear.subtype = 17;
        linear.istand = 1;
        linear.values = {10, 15};
        linear.positions = {5, 18};
        linear.runs = {{2, 8.0}, {1, -4.0}};
        linear.tolerance_byte = 1;
        linear.upper = {0.1, 0.2};
        linear.lower = {-0.1, -0.1};
        linear.texts = {{"PRE", 1, -3}, {"POST", 1, 40}};
        linear.datums = {point.index};
        // The same point is used directly and through a chain, so the dimension has two links that
        // end at one element.
        linear.chained = {point.index};
        ring.push_back(cat_add_dimension(m, linear).index);
        Cat_dimension_def angle;
        angle.subtype = 65;
        angle.istand = 1;
        angle.values = {0.5, 0.25};
        angle.angle_run = {3, 6.0};
        angle.texts = {{"A", 1, 0, 1}, {"B", 1, 0, 2}};
        ring.push_back(cat_add_dimension(m, angle).index);
        // All six subtypes take the last layout of cat_dimension_record, with 83 and 86 in its
        // longer form. Sigma is -1 for 81 and 84 and 1 for the others, and istand is 1 for the odd
        // subtypes.
        for (int subtype = 81; subtype <= 86; ++subtype) {
            Cat_dimension_def radius;
            radius.subtype = subtype;
            radius.istand = subtype % 2;
            radius.values = {12};
            radius.positions.clear();
            radius.word5 = 3;
            radius.bend = 0.5;
            radius.bent_length = 4;
            radius.sigma = subtype % 3 == 0 ? -1 : 1;
            ring.push_back(cat_add_dimension(m, radius).index);
        }
        Cat_text2d_def note;
        note.subtype = 0;
        note.attach = 5;
        note.left = {{3.0, 4.0}, {2.5, 2.0}};
        note.right = {{0.2, 6.0}};
        note.subtexts = {{1, "NOTE"}, {2, "TWO"}};
        ring.push_back(cat_add_text2d(m, note).index);
        Cat_arrow_def arrow;
        arrow.flags = false;
        arrow.subtype = 17;
        ring.push_back(cat_add_arrow(m, arrow).index);
        Cat_area_def area;
        area.polygons.push_back({{20, 20}, {25, 20}, {22, 24}});
        area.pattern = 44;
        ring.push_back(cat_add_area(m, area).index);
        Cat_symbol_def symbol;
        symbol.members = {cat_draw_line_member(0, 1, 2, 0, 1, mvs), cat_draw_line_member(1, 0, 2, 0, 1, mvs),
                          Cat_symbol_member{100, 12, 3, cat_arrow_record(Cat_arrow_def{}, mvs)}};
        symbol.hidden = {2};
        symbol.scale = -1;
        ring.push_back(cat_add_draw_symbol(m, symbol).index);
    });
}
