// Second-form annotations byte by byte; the layouts are listed in the header.
#include "tests/support/cat_dim2_builder.h"

#include <algorithm>

#include "tests/support/cat_annotation_builder.h"
#include "tests/support/cat_drawing_builder.h"

namespace {

// Lays out second-form annotations as sub-records of big-endian fields and places them in model
// images. One function per sub-record type fills a zeroed buffer from the same definition, and
// cat_dim2_subrecords gathers the results, applying the definition's replacements and omissions.
// That list then goes either into a model element, single or as part of a linked chain, or into
// the preloaded form with its table of lengths. Offsets mix units, bytes, two-byte words and
// four-byte reals, so each index is scaled before it is written.
bool omitted(const Cat_dim2_def &d, int type)
{
    return std::find(d.omit.begin(), d.omit.end(), type) != d.omit.end();
}

// Zero bytes fill up to the next double word; a length already divisible by 8, zero included, is
// left alone.
void pad8(Cat_bytes &b)
{
    while (b.size() % 8 != 0) b.push_back(0);
}

}  // namespace

// The real fields start at byte 24, behind the code words, and mvs goes to each real written. The
// masks keep the standard and chain code in the low bytes of words 0 and 9.
Cat_subrecord cat_dim2_head(const Cat_dim2_def &d, int mvs, int chain_code)
{
    Cat_bytes b(48, 0);
    cat_put_be16(b, 0, static_cast<unsigned>(d.standard) & 0xFF);
    cat_put_byte(b, 4, static_cast<unsigned>(d.kind));
    cat_put_byte(b, 5, static_cast<unsigned>(d.sub_kind));
    cat_put_be16(b, 18, static_cast<unsigned>(chain_code) & 0xFF);
    cat_put_real(b, 24, d.angle, mvs);
    cat_put_real(b, 32, d.anchor[0], mvs);
    cat_put_real(b, 40, d.anchor[1], mvs);
    return {160, b};
}

Cat_subrecord cat_dim2_params(const Cat_dim2_def &d, int mvs)
{
    constexpr int reals = 16, words = 4;
    // Each start is counted in units of its own area: A in four-byte reals, W in two-byte words, B
    // in bytes. Doubling converts from one unit to the next smaller one. Here A = 4 (byte 16), W =
    // 40 (byte 80) and B = 88, so the buffer has 120 bytes.
    const int A = 2 * (0 + 0 + 2), W = 2 * (A + reals), B = 2 * (W + words);
    Cat_bytes b(static_cast<size_t>(B + 32), 0);
    cat_put_be16(b, 4, reals);
    cat_put_be16(b, 8, words);
    const bool score = d.score_code != 0;
    // A score puts its own fields ahead of these, so the line width moves from real 6 to real 10
    // and the colour from word 0 to word 1.
    const int width_real = score ? 10 : 6, colour_word = score ? 1 : 0;
    cat_put_short_real(b, static_cast<size_t>(4 * (A + width_real)), d.line_width, mvs);
    cat_put_be16(b, static_cast<size_t>(2 * (W + colour_word)), static_cast<unsigned>(d.text_colour));
    // p is the byte of the anchor code, and the other codes are placed relative to it, so one
    // shift moves them all. Without a score p is 97 under standard 1, 95 under standard 2 and 98
    // under standard 3.
    int p = B + (score ? 10 : 9);
    if (d.standard == 2) p -= 2;
    if (d.standard == 3) p += 1;
    cat_put_byte(b, static_cast<size_t>(p - 3), static_cast<unsigned>(d.orientation));
    cat_put_byte(b, static_cast<size_t>(p - 1), static_cast<unsigned>(d.line_just));
    cat_put_byte(b, static_cast<size_t>(p), static_cast<unsigned>(d.anchor_code));
    cat_put_byte(b, static_cast<size_t>(p + 1), static_cast<unsigned>(d.direction));
    cat_put_byte(b, static_cast<size_t>(p + (d.kind == 15 ? 5 : 4)), static_cast<unsigned>(d.writing_rule));
    return {161, b};
}

Cat_subrecord cat_dim2_geometry(const Cat_dim2_def &d)
{
    Cat_bytes b(56, 0);
    cat_put_be16(b, 48, static_cast<unsigned>(d.leaders.size()));
    for (const Cat_dim2_leader &l : d.leaders) {
        const size_t at = b.size();
        // An entry has 16 head bytes, 8 more for a long head, then 24 per item. A short-headed
        // leader of two items takes 64 bytes, from 56 to 120. The point items themselves stay
        // zero.
        b.resize(at + 16 + (l.long_head ? 8 : 0) + 24 * static_cast<size_t>(l.items), 0);
        cat_put_byte(b, at + 8, static_cast<unsigned>(l.items));
        cat_put_byte(b, at + 11, l.long_head ? 0 : 8);
    }
    // Without leaders the buffer ends at 56, so this brings it to the fixed minimum of 64 and
    // never cuts entries off.
    b.resize(std::max<size_t>(b.size(), 64), 0);
    return {163, b};
}

Cat_subrecord cat_dim2_values(void)
{
    return {164, Cat_bytes(32, 0)};
}

Cat_subrecord cat_dim2_items(const Cat_dim2_def &d, int mvs)
{
    Cat_bytes b(24, 0);
    cat_put_be16(b, 2, static_cast<unsigned>(d.texts.size()));
    cat_put_short_real(b, 8, d.text_scale, mvs);
    // p is the two-byte word index of the current item's length word; the height stands 8 bytes
    // before it.
    size_t p = 12;
    const int first_layout = d.texts.empty() ? 0 : d.texts.front().layout;
    for (size_t k = 0; k < d.texts.size(); ++k) {
        const Cat_dim2_text &t = d.texts[k];
        // The length word and the step to the next item count these converted bytes, not the
        // characters of t.chars.
        const Cat_bytes chars = cat_text_bytes(t.chars, mvs);
        const size_t n = chars.size();
        cat_put_short_real(b, 2 * p - 8, t.height, mvs);
        cat_put_be16(b, 2 * p, static_cast<unsigned>(n));
        cat_put_be16(b, 2 * p + 2, static_cast<unsigned>(t.font));
        cat_put_byte(b, 2 * p + 4, static_cast<unsigned>(t.code));
        cat_put_byte(b, 2 * p + 7, static_cast<unsigned>(t.layout));
        for (size_t c = 0; c < n; ++c) cat_put_byte(b, 2 * p + 20 + c, chars[c]);
        // The characters are rounded up to four-byte groups. Four bytes from p = 12 fill bytes 44
        // to 47 and p becomes 28, so the next height lands at byte 48, directly behind them.
        p += 14 + 2 * ((n + 3) / 4);
        if (t.layout != first_layout) p += 4;
        b.resize(std::max(b.size(), 2 * p), 0);
    }
    pad8(b);
    return {165, b};
}

Cat_subrecord cat_dim2_order(const Cat_dim2_def &d)
{
    // The highest line number among the texts of code 9 sets the number of groups, so a line
    // without texts still gets a group with count 0. With no such text only the structure item is
    // written.
    int lines = 0;
    for (const Cat_dim2_text &t : d.texts)
        if (t.code == 9) lines = std::max(lines, t.line);
    const int N = 1 + lines;
    Cat_bytes b(16, 0);
    cat_put_be16(b, 2, static_cast<unsigned>(N));
    cat_put_byte(b, 10, 39);
    cat_put_byte(b, 13, static_cast<unsigned>(lines));
    for (int k = 0; k < lines; ++k) cat_put_be16(b, static_cast<size_t>(14 + 2 * k), static_cast<unsigned>(k + 2));
    // q is the byte of a group's opcode, and its flags begin two bytes earlier. The line starts
    // are padded to a four-byte boundary first: one line gives q = 20, two or three lines give 24.
    size_t q = 16 + 4 * static_cast<size_t>((lines + 2) / 2);
    for (int line = 1; line <= lines; ++line) {
        // Text numbers count the texts of code 9 in item order, from 1.
        std::vector<int> own;
        // Counting restarts for each line but runs over the texts of all lines, so a number
        // identifies a text within the whole annotation, not within its line.
        int counter = 0;
        for (const Cat_dim2_text &t : d.texts)
            if (t.code == 9) {
                ++counter;
                if (t.line == line) own.push_back(counter);
            }
        const size_t g = own.size();
        cat_put_byte(b, q - 2, 18);
        cat_put_byte(b, q - 1, static_cast<unsigned>(d.score_code));
        cat_put_byte(b, q, 61);
        cat_put_byte(b, q + 1, static_cast<unsigned>(g));
        for (size_t v = 0; v < g; ++v) cat_put_be16(b, q + 2 + 2 * v, static_cast<unsigned>(own[v]));
        q += 16 + 4 * (g / 2);
        b.resize(std::max(b.size(), q - 2), 0);
    }
    pad8(b);
    return {166, b};
}

std::vector<Cat_subrecord> cat_dim2_subrecords(const Cat_dim2_def &d, int mvs, int chain_code)
{
    std::vector<Cat_subrecord> all{cat_dim2_head(d, mvs, chain_code), cat_dim2_params(d, mvs), cat_dim2_geometry(d),
                                   cat_dim2_values(), cat_dim2_items(d, mvs), cat_dim2_order(d)};
    std::vector<Cat_subrecord> kept;
    for (Cat_subrecord &s : all) {
        // A replacement takes the slot of the built sub-record, which preserves type order; among
        // several of one type the last wins. Omission is tested afterwards and so beats
        // replacement.
        for (const Cat_subrecord &r : d.replace)
            if (r.type == s.type) s = r;
        if (!omitted(d, s.type)) kept.push_back(s);
    }
    // No 167 is built above, so it can only come from the replacements, and it goes last to stay
    // in type order.
    for (const Cat_subrecord &r : d.replace)
        if (r.type == 167) kept.push_back(r);
    return kept;
}

Cat_elem_ref cat_add_dim2(Cat_model_image &m, const Cat_dim2_def &d)
{
    const Cat_elem_ref e = cat_add_element(m, 98, d.subtype, 0, cat_dim2_subrecords(d, m.mvs));
    cat_set_index_number(m, e.index, d.plane);
    cat_set_index_layer(m, e.index, d.layer);
    cat_set_index_graphics(m, e.index, 0x86, static_cast<unsigned>(d.colour > 0 ? d.colour - 1 : 0));
    return e;
}

Cat_elem_ref cat_add_dim2_chain(Cat_model_image &m, const std::vector<Cat_dim2_def> &members, bool close)
{
    // The list must not be empty, since front() is read unchecked. The head takes its plane, layer
    // and colour from this member.
    const Cat_dim2_def &first = members.front();
    // The chain data of sub-record 167 belong to the head.
    std::vector<Cat_subrecord> head_subs{cat_dim2_head(first, m.mvs, 2)};
    for (const Cat_subrecord &r : first.replace)
        if (r.type == 167) head_subs.push_back(r);
    const Cat_elem_ref head = cat_add_element(m, 98, 3, 2, head_subs);
    cat_set_index_number(m, head.index, first.plane);
    cat_set_index_layer(m, head.index, first.layer);
    cat_set_index_graphics(m, head.index, 0x86, static_cast<unsigned>(first.colour > 0 ? first.colour - 1 : 0));
    std::vector<int> ring{head.index};
    for (const Cat_dim2_def &d : members) {
        const Cat_elem_ref e = cat_add_element(m, 133, 0, 2, cat_dim2_subrecords(d, m.mvs, 2));
        cat_set_index_number(m, e.index, d.plane);
        ring.push_back(e.index);
    }
    const size_t n = ring.size();
    for (size_t k = 0; k < n; ++k) {
        // The head is ring element 0. With two members the ring is head, a, b: the head's previous
        // is b, and b's next is the head when closed or b itself when open. The previous links do
        // not depend on close.
        const int previous = ring[(k + n - 1) % n];
        int next = ring[(k + 1) % n];
        if (!close && k == n - 1 && n > 1) next = ring[k];
        cat_set_link(m, ring[k], 1, previous, 122);
        cat_set_link(m, ring[k], 2, next, 122);
    }
    return head;
}

Cat_bytes cat_dim2_preloaded(const Cat_dim2_def &d, int mvs)
{
    Cat_bytes out(64, 0);
    const std::vector<Cat_subrecord> subs = cat_dim2_subrecords(d, mvs);
    // Going by type fixes the data order. The length of type 160 stands at byte 4 and that of 166
    // at byte 52; an omitted type keeps length 0, and 167 has no place in the table.
    for (int type = 160; type <= 166; ++type) {
        for (const Cat_subrecord &s : subs) {
            if (s.type != type) continue;
            Cat_bytes data = s.data;
            pad8(data);
            cat_put_be32(out, static_cast<size_t>(4 * (2 * (type - 160) + 1)), static_cast<uint32_t>(data.size() / 8));
            out.insert(out.end(), data.begin(), data.end());
        }
    }
    return out;
}

Cat_model_image cat_dim2_model(int mvs, const std::vector<Cat_dim2_def> &annotations,
                               const std::vector<std::vector<Cat_dim2_def>> &chains)
{
    Cat_view_def view;
    view.ident = "FRONT";
    return cat_annotation_model(mvs, view, Cat_standard_def{}, [&](Cat_model_image &m, std::vector<int> &ring) {
        ring.push_back(cat_add_draw_line(m, 1, 0, 1, 0, 0, 10).index);
        for (const Cat_dim2_def &d : annotations) ring.push_back(cat_add_dim2(m, d).index);
        // Only the head of a chain joins the view's ring; its members are reached through the
        // chain links.
        for (const std::vector<Cat_dim2_def> &c : chains) ring.push_back(cat_add_dim2_chain(m, c).index);
    });
}
