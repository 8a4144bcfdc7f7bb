// Frame, score and arc-symbol fields of second-form annotations; the
// layouts are listed in the header.
#include "tests/support/cat_dim2_builder_frames.h"

#include <cstddef>

#include "tests/support/cat_annotation_builder.h"
#include "tests/support/cat_dim2_builder.h"
#include "tests/support/cat_drawing_builder.h"

namespace {

// Writes the fields of frames, scores and arc-length symbols into sub-records 161 and 166, and
// builds drawings that use them. Positions in 161 follow from the counts stored in the sub-record
// itself and from which parts are present, because a score or a frame pushes later fields on. The
// results reach an annotation as replacements in its definition, which cat_dim2_subrecords swaps
// in for the plain ones. A separate drawing ties a linear dimension to datum points.
unsigned be16_at(const Cat_bytes &b, size_t offset)
{
    return offset + 1 < b.size() ? (static_cast<unsigned>(b[offset]) << 8) | b[offset + 1] : 0;
}

}  // namespace

void cat_dim2_put_frame_params(Cat_subrecord &s, const Cat_dim2_frames &f, int mvs)
{
    Cat_bytes &b = s.data;
    // The four counts must already be in the data, as the area starts are derived from them. A
    // count beyond the end of a short buffer reads as 0.
    const size_t w0 = be16_at(b, 0), w1 = be16_at(b, 2), w2 = be16_at(b, 4), w4 = be16_at(b, 8);
    const size_t A = 2 * (w0 + w1 + 2), W = 2 * (A + w2), B = 2 * (W + w4);
    // S, F and D serve as 0 or 1 in the index sums below, so an absent part adds no shift.
    const int S = f.score_code != 0 ? 1 : 0, F = f.frame_kind != 0 ? 1 : 0, D = f.dual ? 1 : 0;
    const bool ansi = f.standard == 2;
    auto real = [&](size_t k, double value) { cat_put_short_real(b, 4 * (A + k), value, mvs); };
    auto word = [&](size_t k, int value) { cat_put_be16(b, 2 * (W + k), static_cast<unsigned>(value) & 0xFFFF); };
    auto byte = [&](size_t k, int value) { cat_put_byte(b, B + k, static_cast<unsigned>(value)); };
    if (F) {
        const size_t o = (ansi ? 3 : 5) + S;
        byte(o, f.frame_code);
        if (D) byte(o + 1, f.line_code);
        if (f.kind == 6) byte(o + 2, f.chamfer_code);
        // With a score, reals 0 and 1 hold its offset and first extension, so the frame width
        // moves from real 0 to real 2.
        real(2 * S, f.frame_width);
        word(0, f.contour);
        word(1, f.interior);
    }
    if (S) {
        byte(ansi ? 1 : 3, f.first_form);
        if (D) {
            // The place of the dual form depends on the kind. A framed kind 5, sub-kind 6 under
            // standard 1 gives 3 + 11 + 3 = 17; a framed kind 4, sub-kind 1 under standard 2
            // without the radius form gives 3 + 5 + 4 - 2 = 10.
            int g = ansi ? 3 * F + 5 : 3 * F + 11;
            if (f.kind == 2 && f.sub_kind == 2) g += 2;
            if (f.kind == 5) g += f.sub_kind == 6 ? 3 : 2;
            if (f.kind == 6) g += 6;
            if (f.kind == 4) g += (ansi && f.sub_kind == 1 ? 4 : 0) - (f.radius_form ? 0 : 2);
            byte(static_cast<size_t>(g), f.dual_form);
        }
        real(0, f.score_offset);
        real(1, f.score_before);
        // A frame width at real 2 pushes these two on by one: they are reals 3 and 4 with a frame,
        // 2 and 3 without. The frame's two colour words likewise move the score colour from word 0
        // to word 2.
        real(static_cast<size_t>(F + 2), f.score_width);
        real(static_cast<size_t>(F + 3), f.score_after);
        word(static_cast<size_t>(2 * F), f.score_colour);
    }
    if (f.arc_symbol) {
        byte(static_cast<size_t>(S + 3 * F + (ansi ? 3 : 5)), 2);
        // With frame and score k is 11. Standard 2 then has height and offset at reals 13 and 15;
        // the others have the chords at 11 and 13, height and offset at 15 and 17.
        const size_t k = static_cast<size_t>(6 + 4 * S + F);
        if (ansi) {
            real(k + 2, f.arc_height);
            real(k + 4, f.arc_offset);
        } else {
            real(k, f.arc_min);
            real(k + 2, f.arc_max);
            real(k + 4, f.arc_height);
            real(k + 6, f.arc_offset);
        }
    }
    while (b.size() % 8 != 0) b.push_back(0);
}

Cat_subrecord cat_dim2_frame_params(const Cat_dim2_frames &f, int mvs)
{
    constexpr unsigned reals = 24, words = 8;
    const size_t A = 2 * (0 + 0 + 2), W = 2 * (A + reals), B = 2 * (W + words);
    Cat_subrecord s{161, Cat_bytes(B + 48, 0)};
    // The counts go in before the fields, because cat_dim2_put_frame_params finds its areas
    // through them. They give B = 128 and a buffer of 176 bytes.
    cat_put_be16(s.data, 4, reals);
    cat_put_be16(s.data, 8, words);
    cat_dim2_put_frame_params(s, f, mvs);
    return s;
}

void cat_dim2_open_frame_fields(Cat_dim2_param_areas &a, const Cat_dim2_frames &f)
{
    const size_t o = f.standard == 2 ? 3 : 5;
    // The insertion point must exist, so a shorter byte area is first filled with zeros up to o.
    if (a.bytes.size() < o) a.bytes.resize(o, 0);
    a.reals4.insert(a.reals4.begin(), f.frame_width);
    a.words.insert(a.words.begin(), {f.contour, f.interior});
    // Call this after the frameless fields are laid. Under standard 1 byte 4 stays and byte 5
    // becomes byte 8; the two unused codes are inserted as 0 so that the shift is always three.
    a.bytes.insert(a.bytes.begin() + static_cast<std::ptrdiff_t>(o),
                   {f.frame_code, f.dual ? f.line_code : 0, f.kind == 6 ? f.chamfer_code : 0});
}

Cat_subrecord cat_dim2_frame_items(const Cat_dim2_frames &f)
{
    Cat_bytes b(16, 0);
    const bool frame = f.frame_kind != 0;
    if (!frame && f.score_code == 0) return {166, b};
    cat_put_byte(b, 3, 1);
    cat_put_byte(b, 10, 1);
    // A frame and a score share this one item. A frame with score code 12 gives 140; the score
    // alone gives 12.
    cat_put_byte(b, 11, static_cast<unsigned>((frame ? 128 : 0) + f.score_code));
    // The item starts at word 5, so it ends at byte 30 with a frame and 26 without; padding makes
    // both 32.
    b.resize(2 * (5 + (frame ? 10 : 8)), 0);
    if (frame) cat_put_byte(b, 2 * 12 + 1, static_cast<unsigned>(f.frame_kind));
    while (b.size() % 8 != 0) b.push_back(0);
    return {166, b};
}

Cat_bytes cat_dim2_preloaded_subrecords(const std::vector<Cat_subrecord> &subrecords)
{
    Cat_bytes bytes(64, 0);
    for (const Cat_subrecord &s : subrecords) {
        if (s.type < 160 || s.type > 166) continue;
        Cat_bytes data = s.data;
        while (data.size() % 8) data.push_back(0);
        cat_put_be32(bytes, static_cast<size_t>(4 * (2 * (s.type - 160) + 1)), static_cast<uint32_t>(data.size() / 8));
        // Data keep the caller's order while lengths are placed by type. Pass the sub-records in
        // type order, each type once, to get the arrangement of cat_dim2_preloaded.
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    return bytes;
}

Cat_model_image cat_dim2_frames_model(int mvs)
{
    struct Variant {
        int kind, sub_kind, standard, frame_kind, score_code;
        bool dual, arc;
    };
    // Every row has a frame, and two have no score. The rows mix standards, kinds and dual values
    // so that the different index shifts are exercised.
    const Variant variants[] = {
        {1, 0, 1, 11, 12, false, false}, {1, 0, 2, 2, 10, true, false}, {2, 2, 2, 16, 9, false, true},
        {2, 2, 1, 20, 0, true, true},    {4, 1, 2, 3, 12, true, false}, {5, 6, 1, 21, 10, true, false},
        {6, 0, 1, 12, 12, true, false},  {3, 1, 3, 4, 0, false, false}, {1, 0, 1, 5, 9, false, false},
    };
    std::vector<Cat_dim2_def> annotations;
    for (const Variant &v : variants) {
        Cat_dim2_frames f;
        f.kind = v.kind;
        f.sub_kind = v.sub_kind;
        f.standard = v.standard;
        f.frame_kind = v.frame_kind;
        f.score_code = v.score_code;
        f.dual = v.dual;
        f.arc_symbol = v.arc;
        f.line_code = v.dual ? 2 : 0;
        f.chamfer_code = v.kind == 6 ? 1 : 0;
        f.first_form = 3;
        f.dual_form = 2;
        Cat_dim2_def d;
        d.kind = v.kind;
        d.sub_kind = v.sub_kind;
        d.standard = v.standard;
        d.subtype = 2;
        d.texts = {{"12.5", 1, 3.5, 1, 1}};
        // Only 161 and 166 are replaced; the other sub-records come from the plain builder.
        d.replace = {cat_dim2_frame_params(f, mvs), cat_dim2_frame_items(f)};
        annotations.push_back(d);
    }
    return cat_dim2_model(mvs, annotations);
}

Cat_model_image cat_datum_dimension_model(int mvs, const std::vector<double> &xs)
{
    Cat_view_def view;
    view.ident = "FRONT";
    return cat_annotation_model(mvs, view, Cat_standard_def{}, [mvs, &xs](Cat_model_image &m, std::vector<int> &ring) {
        Cat_dimension_def dimension = cat_linear_dimension();
        for (double x : xs) {
            const Cat_elem_ref point = cat_add_element(m, 1, 0, 0, {cat_reals_subrecord(2, {x, -10, 0}, mvs)});
            cat_set_index_graphics(m, point.index, 0x84, 0x05);
            ring.push_back(point.index);
            // The points are added before the dimension because its datum links need their element
            // indices.
            dimension.datums.push_back(point.index);
        }
        ring.push_back(cat_add_dimension(m, dimension).index);
    });
}
