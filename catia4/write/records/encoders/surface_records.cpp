// The polynomial surface element: its native patch record, identifier,
// boundary and iso-line blocks, the conversions into file order and the
// DATA and INDEX records. The patch display data are in surface_display.
#include <cmath>
#include <cstdlib>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_record_layout.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/encoders/element_records.h"
#include "catia4/write/records/encoders/encoder_support.h"
#include "catia4/write/records/format/record_format.h"
#include "catia4/write/write_options.h"
#include "runtime/utils.h"

using namespace cat_record;

namespace {

// Builds the parts of a polynomial surface in host byte order, brings them into file order and
// packs them into one DATA record with its INDEX record. prepare_surface_element checks the patch
// record first, and the later steps rely on what it has established. The boundary and iso-line
// blocks read the patch counts in host order, so they must be made before
// surface_records_to_big_endian swaps the record. surface_records_to_ibm works on the big-endian
// result, so it can only follow that step. The DATA record copies the finished bytes unchanged.
int patch_words(int c, int d) { return 3 * c * d + 5; }

const Display_setting &surface_settings() { return display_settings[DISPLAY_SURFACE]; }

// One (direction, patch, parameter) entry of a boundary or iso-line block.
void put_native_entry(double *word, int direction, int patch, double parameter)
{
    set_native_half(word, 0, direction);
    set_native_half(word, 1, patch);
    set_native_single(reinterpret_cast<uint8_t *>(word) + 4, parameter);
}

// The entries of a block from word first on: halves swapped, single made
// big-endian (or, with ibm, the big-endian single made IBM).
void entries_to_file(double *block, int first, int words, bool ibm)
{
    for (int k = first; k < words; ++k) {
        auto *w = reinterpret_cast<uint8_t *>(block + k);
        // The IBM step comes after the big-endian one, so the halves are already in file order and
        // must not be swapped again.
        if (ibm) {
            float_to_ibm32(w + 4);
        } else {
            swap_halves(w, 2);
            bswap32_inplace(w + 4);
        }
    }
}

// The patch walk of a native record whose header is still in host order.
template <typename F> void for_each_patch(double *record, F f)
{
    const long patches = long(native_half(record, 0)) * native_half(record, 1);
    double *patch = record + SURFACE_HEAD_WORDS;
    for (long p = 0; p < patches; ++p) {
        // The orders are saved before f runs, because f may swap the patch head and the step to
        // the next patch still needs them.
        const int c = native_half(patch, 1), d = native_half(patch, 2);
        f(patch, c, d);
        patch += patch_words(c, d);
    }
}

}  // namespace

// The caller provides room for the head and nu * nv patches of 3 * c * d + 5 words. The box words
// in the record and patch heads are left at zero; the display computation fills them.
void fill_surface_patch_record(int nu, int nv, int c, int d, const double *coefficients, double *record)
{
    memset(record, 0, size_t(SURFACE_HEAD_WORDS) * 8);
    set_native_half(record, 0, nu);
    set_native_half(record, 1, nv);
    double *patch = record + SURFACE_HEAD_WORDS;
    const long n = long(c) * d;
    for (long p = 0; p < long(nu) * nv; ++p, patch += patch_words(c, d)) {
        memset(patch, 0, 5 * 8);
        set_native_half(patch, 0, patch_words(c, d));
        set_native_half(patch, 1, c);
        set_native_half(patch, 2, d);
        const double *k = coefficients + p * n * 3;
        // Regroups x, y, z triples into all x, then all y, then all z. With c = d = 4, n is 16,
        // and the y of coefficient 2 moves from k[7] to patch[5 + 16 + 2] = patch[23].
        for (long m = 0; m < n; ++m)
            for (int a = 0; a < 3; ++a) patch[5 + a * n + m] = k[3 * m + a];
    }
}

// Walks the patches by their own lengths and refuses the surface at the first that does not fit.
// The identifier is made only after all checks, so a refusal leaves it null.
int prepare_surface_element(const double *record, int *record_words, int *width, char **identifier)
{
    *identifier = nullptr;
    const int words = *record_words;
    if (words < SURFACE_HEAD_WORDS) return refuse_element("surface", "record shorter than its head", words);
    const int nu = native_half(record, 0), nv = native_half(record, 1);
    // The halves are signed, so a count above 32767 shows up here as negative and is refused too.
    if (nu < 1 || nv < 1) return refuse_element("surface", "patch count outside 1 to 32767", nu < 1 ? nu : nv);
    long D = SURFACE_HEAD_WORDS;
    int c0 = 0, d0 = 0;
    for (long p = 0; p < long(nu) * nv; ++p) {
        // The 5 head words must lie within the record before the length and orders in them can be
        // read.
        if (D + 5 > words) return refuse_element("surface", "patches run past the record", p + 1);
        const double *patch = record + D;
        const int length = native_half(patch, 0), c = native_half(patch, 1), d = native_half(patch, 2);
        // All patches must share the orders of the first, since the display computation steps
        // through the record with a single patch length. A length too large for its half does not
        // match patch_words and is refused as well.
        if (c < 1 || d < 1 || length != patch_words(c, d) || (c0 && (c != c0 || d != d0)) || D + length > words)
            return refuse_element("surface", "patch head does not fit its record", p + 1);
        if (!all_finite(patch + 5, 3L * c * d)) return refuse_element("surface", "coefficient not finite", p + 1);
        c0 = c;
        d0 = d;
        D += length;
    }
    if (D != words) return refuse_element("surface", "record length does not match its patches", words);
    // The largest DATA record: identifier, surface, both blocks at their
    // largest (99 iso lines each way), display sub-records and data.
    const long largest = 2 + 3 + (D + 1) + 6 + 201 + 5 + 6 + (8L * nu * nv + 1);
    // Refusing here saves the display computation for a surface that could not be written.
    // make_surface_data_record checks the real length again, as it may also add pending views.
    if (largest > RECORD_WORDS_LIMIT) return refuse_element("surface", "record too long", D);
    const int status = make_counted_identifier("*SUR", MODEL_SURFACES, width, identifier);
    if (status == 0) *record_words = int(D);
    return status;
}

int make_surface_boundary_block(const double *record, double **block, int *words)
{
    *block = nullptr;
    *words = 0;
    auto *b = static_cast<double *>(calloc(5, 8));
    if (!b) return ENCODER_NO_DATA_MEMORY;
    const Display_setting &s = surface_settings();
    auto *head = reinterpret_cast<uint8_t *>(b);
    head[0] = uint8_t(boundary_graphic(s));
    head[2] = uint8_t(element_thickness());
    // The line type goes into the upper four bits of the byte: type 2 is stored as 32.
    head[3] = uint8_t(16 * s.boundary_line_type);
    // Patch numbers count from 1. For 3 by 2 patches the four edges are (0, 3, 1.0), (1, 2, 1.0),
    // (0, 1, 0.0) and (1, 1, 0.0).
    put_native_entry(b + 1, 0, native_half(record, 0), 1.0);
    put_native_entry(b + 2, 1, native_half(record, 1), 1.0);
    put_native_entry(b + 3, 0, 1, 0.0);
    put_native_entry(b + 4, 1, 1, 0.0);
    *block = b;
    *words = 5;
    return 0;
}

int make_surface_isoparm_block(const double *record, double **block, int *words)
{
    *block = nullptr;
    *words = 0;
    const Display_setting &s = surface_settings();
    // Negative settings count as no lines; with none either way the block is its head word alone.
    const int NU = s.isoparms_u < 0 ? 0 : s.isoparms_u, NV = s.isoparms_v < 0 ? 0 : s.isoparms_v;
    auto *b = static_cast<double *>(calloc(size_t(1 + NU + NV), 8));
    if (!b) return ENCODER_NO_DATA_MEMORY;
    auto *head = reinterpret_cast<uint8_t *>(b);
    head[0] = uint8_t(iso_graphic(s));
    head[2] = uint8_t(element_thickness());
    head[3] = uint8_t(16 * s.isoparm_line_type);
    // Fractions accumulated in single precision, as they are stored.
    const float du = 1.0f / float(NU + 1), dv = 1.0f / float(NV + 1);
    float f = 0.0f;
    // The lines all lie in the middle patch, counted from 1: patch 1 of 1, patch 3 of 4. Three
    // lines give du = 0.25 and the parameters 0.25, 0.5 and 0.75.
    for (int k = 1; k <= NU; ++k) put_native_entry(b + k, 0, native_half(record, 0) / 2 + 1, f += du);
    f = 0.0f;
    for (int k = 1; k <= NV; ++k) put_native_entry(b + NU + k, 1, native_half(record, 1) / 2 + 1, f += dv);
    *block = b;
    *words = 1 + NU + NV;
    return 0;
}

void surface_records_to_big_endian(double *record, int, double *boundary, int boundary_words, double *iso,
                                   int iso_words, double *display)
{
    const long patches = long(native_half(record, 0)) * native_half(record, 1);
    // A patch is 8 halves in two words, a box of 6 singles in three, then the coefficients as
    // doubles.
    for_each_patch(record, [](double *patch, int c, int d) {
        swap_halves(patch, 8);
        swap_singles(patch + 2, 6);
        doubles_to_big_endian(patch + 5, 3 * c * d);
    });
    // The record's head is swapped only after the patch walk. On a little-endian host a swapped
    // count of 2 would read as 512.
    swap_halves(record, 4);
    swap_singles(record + 1, 6);
    // Word 0 of both blocks holds single bytes, which have no byte order, so the entries start at
    // word 1.
    entries_to_file(boundary, 1, boundary_words, false);
    entries_to_file(iso, 1, iso_words, false);
    for (long p = 0; p < patches; ++p) {
        // Each patch has 8 display words: 8 singles in the first four, then 4 doubles, the
        // boundary lengths.
        swap_singles(display + 8 * p, 8);
        doubles_to_big_endian(display + 8 * p + 4, 4);
    }
}

// Changes only the floating-point values, since integers are the same in both file forms. It must
// run once, on big-endian data.
int surface_records_to_ibm(double *record, int, double *boundary, int boundary_words, double *iso, int iso_words,
                           double *display)
{
    const auto *head = reinterpret_cast<const uint8_t *>(record);
    // for_each_patch cannot serve here, as it reads host-order counts; this walk reads them
    // big-endian.
    const long patches = long(read_be16u(head)) * read_be16u(head + 2);
    singles_to_ibm(record + 1, 6);
    double *patch = record + SURFACE_HEAD_WORDS;
    for (long p = 0; p < patches; ++p) {
        const auto *h = reinterpret_cast<const uint8_t *>(patch);
        const int c = int(read_be16u(h + 2)), d = int(read_be16u(h + 4));
        singles_to_ibm(patch + 2, 6);
        doubles_to_ibm(patch + 5, 3 * c * d);
        patch += patch_words(c, d);
    }
    entries_to_file(boundary, 1, boundary_words, true);
    entries_to_file(iso, 1, iso_words, true);
    for (long p = 0; p < patches; ++p) {
        singles_to_ibm(display + 8 * p, 8);
        doubles_to_ibm(display + 8 * p + 4, 4);
    }
    return 0;
}

// The pass decides the contents: pass 0 alone carries the identifier, and from pass 2 on the
// shading, display parameters and views are left out. The blocks passed in stay the caller's,
// while the record goes to the caller.
int make_surface_data_record(int w, const char *identifier, int D, const double *record, int boundary_words,
                             const double *boundary, int iso_words, const double *iso, int display_words,
                             const double *display, uint8_t **out, int *size, int pass)
{
    *out = nullptr;
    *size = 0;
    Catia_writer &cw = catia_writer;
    const Display_setting &s = surface_settings();
    const bool plain = pass < 2;
    const bool named = pass == 0 && w >= 1 && identifier;
    const bool boundary_shown = s.boundary_visible || s.isoparms_visible;
    const bool display_block = plain && s.shaded && boundary_shown;
    const bool display_parameters = plain && s.shaded;
    const int view_bytes = plain && cw.pending_surface_views ? cw.pending_surface_views_length : 0;
    const int text_words = named ? (w + 7) / 8 : 0;
    // Two words of record head, then each sub-record with one head word of its own. The three
    // counted here are present in every pass.
    long words = 2 + (D + 1) + (iso_words + 1) + (display_words + 1);
    int count = 3;
    // These conditions must match those of the sub calls below, or the size and count in the head
    // would not fit what is written. A 10-byte identifier takes (10 + 7) / 8 = 2 words and its
    // head word.
    if (named) words += text_words + 1, ++count;
    if (boundary_shown) words += boundary_words + 1, ++count;
    if (display_block) words += 5, ++count;
    if (display_parameters) words += 6, ++count;
    if (view_bytes > 0) words += (view_bytes + 8) / 8, ++count;
    if (words > RECORD_WORDS_LIMIT) return refuse_element("surface", "record too long", words);
    uint8_t *r = new_record(words * 8);
    if (!r) return ENCODER_NO_DATA_MEMORY;
    // The sequence number is taken after the length check and the allocation, so a refused surface
    // uses none up. index_words must still be the position its INDEX record will get.
    put_data_head(r, cw.index_words, int(words), 128, 1, count, take_sequence_number());
    long at = DA_FIRST_HEAD;
    int ordinal = 1;
    // Appends a sub-record and moves on by its full length. With a null body only the head is
    // written, and the returned pointer lets the caller fill the rest.
    auto sub = [&](int type, long body_words, const void *body, size_t bytes) {
        put_subrecord_head(r, int(at), ordinal++, type, int(body_words + 1));
        if (body) memcpy(r + at + HEAD_SIZE, body, bytes);
        uint8_t *b = r + at + HEAD_SIZE;
        at += 8 * (body_words + 1);
        return b;
    };
    if (named) sub(1, text_words, identifier, size_t(w));
    sub(2, D, record, size_t(D) * 8);
    if (boundary_shown) sub(30, boundary_words, boundary, size_t(boundary_words) * 8);
    sub(29, iso_words, iso, size_t(iso_words) * 8);
    // The standard's values are in the model's units already: the write
    // leg divides them by the unit factor once per run.
    const double *standard = catia_standard_values[DISPLAY_SURFACE];
    if (display_block) put_shading_body(sub(177, 4, nullptr, 0), s, standard[2], standard[3], false);
    if (display_parameters) put_display_parameters(sub(173, 5, nullptr, 0), standard[0], standard[1], 65);
    sub(45, display_words, display, size_t(display_words) * 8);
    if (view_bytes > 0) {
        sub(44, view_bytes / 8, cw.pending_surface_views, size_t(view_bytes));
        // Pending views belong to one surface: once copied they are freed and cleared, so the next
        // does not repeat them. The failure exits above leave them pending.
        free(cw.pending_surface_views);
        cw.pending_surface_views = nullptr;
        cw.pending_surface_views_length = 0;
    }
    *out = r;
    *size = int(words * 8);
    return 0;
}

// Reads index_words and data_words as they stand, so it must run before this surface's records are
// appended.
int make_surface_index_record(uint8_t **record, int data_size, int *data_position, int pass)
{
    *record = nullptr;
    uint8_t *r = new_record(40);
    if (!r) return ENCODER_NO_INDEX_MEMORY;
    const bool solid = pass >= 2;
    // From pass 2 on the surface belongs to a solid and takes these fixed values; earlier passes
    // replace them with the element's own graphic and colour.
    int graphic = 103, colour = GEOMETRY_SOLID_COLOUR;
    if (!solid) element_graphic_bytes(pass, &graphic, &colour);
    put_index_fields(r, 40, 5, 0, catia_writer.current_layer, graphic, colour, element_thickness(), 0, data_size, 0);
    // Surfaces of solids are registered under 4 instead of 1. If that fails, the record is freed
    // and its output stays null.
    const int status = add_record_pointer(solid ? 4 : 1, catia_writer.index_words);
    if (status != 0) {
        free(r);
        return status;
    }
    *data_position = catia_writer.data_words;
    *record = r;
    return 0;
}
