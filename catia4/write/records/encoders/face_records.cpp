// The face element: its identifier and loop table, the display blocks that
// its DATA record carries beside the iso-line data, and the INDEX record
// that links the face to its edge elements in loop order and counts it in
// each of them.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_record_layout.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/encoders/element_records.h"
#include "catia4/write/records/encoders/encoder_support.h"
#include "catia4/write/records/format/record_format.h"
#include "catia4/write/write_options.h"
#include "platform/platform.h"
#include "runtime/progress.h"

using namespace cat_record;

namespace {

constexpr int FACE_TYPE = 6;
constexpr int DISPLAY_WORDS = 5;
constexpr int SHADED_MARK = 65;
constexpr int UNSHADED_MARK = 129;

}  // namespace

// All outputs are cleared first, so a refusal leaves no stale pointer or count behind. On success
// the caller receives both the calloc'd loop table and the identifier buffer.
int prepare_face_element(int loops, const int *edges_per_loop, int *edges, uint16_t **table, int *words,
                         int *width, char **identifier)
{
    *edges = *words = *width = 0;
    *table = nullptr;
    *identifier = nullptr;
    if (loops < 1 || loops > RECORD_COUNT_LIMIT) return refuse_element("face", "loop count", loops);
    long total = 0;
    for (int l = 0; l < loops; ++l) {
        if (edges_per_loop[l] < 0 || edges_per_loop[l] > RECORD_COUNT_LIMIT)
            return refuse_element("face", "edge count of a loop", edges_per_loop[l]);
        total += edges_per_loop[l];
    }
    // Each loop may pass its own check while the sum does not. The total is kept as a long until
    // this test, which comes before it is narrowed to the int in edges.
    if (total > RECORD_COUNT_LIMIT) return refuse_element("face", "edge count", total);
    // The table holds loops + 1 16-bit entries, four to an 8-byte word, rounded up: 3 loops fill 1
    // word, 4 loops need 2. The calloc leaves the unused entries zero.
    const int w = (loops + 1 + 3) / 4;
    auto *t = static_cast<uint16_t *>(calloc(size_t(w), 8));
    if (!t) return ENCODER_NO_MEMORY;
    auto *b = reinterpret_cast<uint8_t *>(t);
    // The entries are stored big-endian despite the uint16_t type, so make_face_data_record can
    // copy the table as it stands.
    put_be16(b, 0, loops);
    for (int l = 0; l < loops; ++l) put_be16(b, 2 + 2 * l, edges_per_loop[l]);
    // Taken last, because making an identifier advances the face counter: a face refused by the
    // checks above uses up no number.
    const int status = make_counted_identifier("*FAC", MODEL_FACES, width, identifier);
    if (status != 0) {
        free(t);
        return status;
    }
    *edges = int(total);
    *table = t;
    *words = w;
    return 0;
}

// Hands over the iso-line block held by the writer. The writer's pointer and count are cleared, so
// a second call gives null and 0, and the block is the caller's to release.
void get_face_iso_data(double **data, int *words)
{
    Catia_writer &w = catia_writer;
    *data = w.face_iso_data;
    *words = w.face_iso_data ? w.face_iso_words : 0;
    w.face_iso_data = nullptr;
    w.face_iso_words = 0;
}

int make_face_display_data(int skin_face, double **block, int *words)
{
    *block = nullptr;
    *words = 0;
    auto *b = static_cast<uint8_t *>(calloc(DISPLAY_WORDS, 8));
    if (!b) return ENCODER_NO_DATA_MEMORY;
    const double *standard = catia_standard_values[DISPLAY_FACE];
    // A skin face takes the unshaded mark even when the face display setting asks for shading.
    const bool shaded = display_settings[DISPLAY_FACE].shaded && !skin_face;
    put_display_parameters(b, standard[0], standard[1], shaded ? SHADED_MARK : UNSHADED_MARK);
    *block = reinterpret_cast<double *>(b);
    *words = DISPLAY_WORDS;
    return 0;
}

// Converts in place, so it must run once per block. Word 0 holds the display group bytes and is
// skipped; in every later word the single is the second half, hence the + 4. With count 7, words 1
// to 6 are converted, which is two line segments.
void convert_face_data_to_ibm(double *iso, int count, double *)
{
    // The display block was made in its final form; only the iso-line
    // fractions are still IEEE.
    for (int k = 1; iso && k < count; ++k) float_to_ibm32(reinterpret_cast<uint8_t *>(iso + k) + 4);
}

int make_face_data_record(int width, const char *identifier, int loop_words, const uint16_t *loop_table,
                          int iso_words, const double *iso, int display_words, const double *display,
                          const double point[3], const double box[6], uint8_t **record, int *size, int pass)
{
    *record = nullptr;
    *size = 0;
    Catia_writer &w = catia_writer;
    const Display_setting &s = display_settings[DISPLAY_FACE];
    const bool solid = pass >= 2;
    bool with_iso = iso && iso_words >= 1;
    // The variable drops the iso lines of every record, and each record
    // built says so, whether it had iso data or not.
    if (catia_write_env(CW_ENV_QRN_DONT_INCLUDE_SR32)) {
        print_screen_message("DEBUG: Haven't includes type 32 face subrecord\n");
        print_progress_debug("DEBUG: Haven't includes type 32 face subrecord\n");
        with_iso = false;
    }
    const bool autoid = !solid && s.ids_shown;
    const bool shading = !solid && s.shaded && (s.boundary_visible || s.isoparms_visible);
    const int view_bytes = solid ? 0 : pending_surface_view_bytes();
    const int text_words = (width + 7) / 8;
    // Only values that this record will store are tested: the point when an identifier display is
    // written, the box on a solid pass.
    if ((autoid && !all_finite(point, 3)) || (solid && !all_finite(box, 6)))
        return refuse_element("face", "display value not finite", 0);
    // This sum must match the sub calls below, each of which takes one head word plus its body.
    // Loop table 1 word, identifier 1 and display 5 without optional parts give 8 * 6 + 8 * 6 = 96
    // bytes. The 48 and 40 are bodies of 5 and 4 words with their heads.
    long bytes = solid ? 8L * (loop_words + 8) : 8L * (loop_words + text_words + 4) + 8L * (display_words + 1);
    bytes += with_iso ? 8L * (iso_words + 1) : 0;
    bytes += (autoid ? 48 : 0) + (shading ? 40 : 0) + (view_bytes > 0 ? view_bytes + 8 : 0);
    if (bytes / 8 > RECORD_WORDS_LIMIT) return refuse_element("face", "record too long, words", bytes / 8);
    uint8_t *r = new_record(bytes);
    if (!r) return ENCODER_NO_DATA_MEMORY;
    int at = DA_FIRST_HEAD, ordinal = 1;
    // Writes the next sub-record head, moves at past the whole sub-record and returns its body.
    // The order of the calls is therefore the order and numbering in the record.
    auto sub = [&](int type, int body_words) {
        put_subrecord_head(r, at, ordinal++, type, body_words + 1);
        uint8_t *b = r + at + HEAD_SIZE;
        at += 8 * (body_words + 1);
        return b;
    };
    // Only width bytes are copied; the zeroed record supplies the padding up to the whole word.
    if (!solid) memcpy(sub(1, text_words), identifier, size_t(width));
    memcpy(sub(2, loop_words), loop_table, size_t(loop_words) * 8);
    if (solid) {
        uint8_t *b = sub(180, 4);
        put_be32(b, 0, 1);
        const double u = w.unit_factor > 0 ? w.unit_factor : 1.0;
        // The box is widened by 0.02 divided by the unit factor on every side, and stored as low
        // and high pairs per axis. With factor 1, an extent of 0 to 10 becomes -0.02 to 10.02.
        const double m = 0.02 / u;
        for (int c = 0; c < 3; ++c) {
            const double lo = box[c] - m, hi = box[c + 3] + m;
            put_record_single(lo, 0, b + 8 + 8 * c);
            put_record_single(hi, 0, b + 12 + 8 * c);
        }
    }
    if (with_iso) memcpy(sub(32, iso_words), iso, size_t(iso_words) * 8);
    if (autoid) put_identifier_display(sub(4, 5), 0x10, point);
    if (shading) {
        const double *standard = catia_standard_values[DISPLAY_FACE];
        put_shading_body(sub(177, 4), s, standard[2], standard[3], false);
    }
    if (!solid) memcpy(sub(173, display_words), display, size_t(display_words) * 8);
    // Copied, not taken: the entries stay pending for the face writer,
    // which releases them once every pass of the face is written.
    if (view_bytes > 0) memcpy(sub(44, view_bytes / 8), w.pending_surface_views, size_t(view_bytes));
    // ordinal has already moved past the last sub-record, so ordinal - 1 is their count. The
    // sequence number is taken only here, after every refusal.
    put_data_head(r, w.index_words, int(bytes / 8), 0, 1, ordinal - 1, take_sequence_number());
    *record = r;
    *size = int(bytes);
    return 0;
}

// The edges must already be written, since linking reads their records and raises their reference
// counts.
int make_face_index_record(int data_size, const int *edge_ids, int edges, int pass, uint8_t **record,
                           int *element)
{
    *record = nullptr;
    *element = 0;
    if (edges < 0 || edges > RECORD_COUNT_LIMIT) return refuse_element("face", "edge count", edges);
    const Catia_writer &w = catia_writer;
    const bool solid = pass >= 2;
    int graphic = GRAPHIC_BASE + GRAPHIC_PICK * (w.pick ? 1 : 0) + GRAPHIC_SHOW * (w.show ? 1 : 0);
    int colour = GEOMETRY_SOLID_COLOUR;
    if (!solid) {
        // A set colour is stored one lower, so 5 becomes 4. Both 0 and 1 give 0, and only the
        // coloured bit tells them apart.
        colour = w.current_colour > 0 ? w.current_colour - 1 : 0;
        if (w.current_colour > 0) graphic += GRAPHIC_COLOURED;
    }
    // edge_ids holds two runs of edges entries, the second for solid passes: with 3 edges, a solid
    // pass links entries 3 to 5.
    return make_linked_index_record(FACE_TYPE, solid ? 0 : 1, graphic, colour, 0, 0, solid ? 4 : 1, data_size,
                                    solid ? edge_ids + edges : edge_ids, edges, record, element);
}
