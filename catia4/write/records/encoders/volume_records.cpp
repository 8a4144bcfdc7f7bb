// The volume element that closes a B-rep solid whose faces are written: its
// shell table and display blocks, the INDEX record that links and counts
// its faces, and the geometry pair written for a solid in the solid modes.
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

using namespace cat_record;

namespace {

// Type codes that the two INDEX records pass on: make_volume_index_record uses 7,
// make_volume_geometry_index_record uses 254.
constexpr int VOLUME_INDEX_TYPE = 7;
constexpr int VOLUME_GEOMETRY_TYPE = 254;
constexpr int SHELL_TABLE_SUBRECORD = 59;
constexpr int VOLUME_BOX_MARK = 91;
constexpr int FACE_DISPLAY_MARK = 65;

// Halves of the domain counts (D and one count per domain), whole words.
int domain_halves(int domains) { return domains - domains % 4 + 4; }

// Checks the shells of a volume and counts its faces; 0 or the refusal.
int count_volume_faces(int domains, const int *faces_per_domain, int *faces)
{
    *faces = 0;
    // The shell count is checked before faces_per_domain is read, and *faces stays 0 on a refusal.
    // A shell with no faces is accepted as long as the volume has at least one face in total.
    if (domains < 1 || domains > RECORD_COUNT_LIMIT) return refuse_element("volume", "shell count", domains);
    long total = 0;
    for (int d = 0; d < domains; ++d) {
        if (faces_per_domain[d] < 0 || faces_per_domain[d] > RECORD_COUNT_LIMIT)
            return refuse_element("volume", "face count of a shell", faces_per_domain[d]);
        total += faces_per_domain[d];
    }
    // The geometry INDEX record links the faces and itself twice.
    if (total < 1 || total + 2 > RECORD_COUNT_LIMIT) return refuse_element("volume", "face count", total);
    *faces = int(total);
    return 0;
}

// D, the face counts, zeros to whole words, then one sense byte per face
// (1 for +1), the first face of a pair in the high byte.
void put_shell_table(uint8_t *t, int domains, const int *faces_per_domain, const int *senses, int faces)
{
    // Only the count, the face counts and the sense bytes are stored; the padding between them is
    // not touched, so the buffer must arrive zeroed. Two shells of 6 and 3 faces give the halves
    // 2, 6, 3, 0, and nine sense bytes from byte 8.
    put_be16(t, 0, domains);
    for (int d = 0; d < domains; ++d) put_be16(t, 2 + 2 * d, faces_per_domain[d]);
    uint8_t *s = t + 2 * domain_halves(domains);
    // Senses run on across the shells in face order; zero and negative values both become 0.
    for (int f = 0; f < faces; ++f) s[f] = uint8_t(senses[f] > 0 ? 1 : 0);
}

// Fills 24 bytes with the two box corners interleaved by axis: box[0], box[3], box[1], box[4],
// box[2], box[5].
void put_box_singles(uint8_t *at, const double box[6])
{
    for (int c = 0; c < 3; ++c) {
        put_record_single(box[c], 0, at + 8 * c);
        put_record_single(box[c + 3], 0, at + 8 * c + 4);
    }
}

}  // namespace

// Builds the table and identifier that make_volume_data_record later copies. On success both
// buffers pass to the caller; on failure *table is null and nothing of the table is left
// allocated.
int prepare_volume_element(int domains, const int *faces_per_domain, const int *senses, int *faces,
                           uint16_t **table, int *words, int *width, char **identifier)
{
    *words = *width = 0;
    *table = nullptr;
    *identifier = nullptr;
    int status = count_volume_faces(domains, faces_per_domain, faces);
    if (status != 0) return status;
    // The sense bytes are counted as halves and the sum is rounded up to four halves, one 8-byte
    // word. With 2 shells and 9 faces this is 4 + 5 = 9, rounded to 12 halves or 3 words.
    const int halves = (domain_halves(domains) + (*faces + 1) / 2 + 3) / 4 * 4;
    auto *t = static_cast<uint16_t *>(calloc(size_t(halves), 2));
    if (!t) return ENCODER_NO_MEMORY;
    put_shell_table(reinterpret_cast<uint8_t *>(t), domains, faces_per_domain, senses, *faces);
    // The identifier comes last, so a failure here leaves only the table to free.
    status = make_counted_identifier("*VOL", MODEL_VOLUMES, width, identifier);
    if (status != 0) {
        free(t);
        return status;
    }
    *table = t;
    *words = halves / 4;
    return 0;
}

// The record is allocated once at its full size, so each optional block has to be counted in bytes
// under the same condition that later writes it.
int make_volume_data_record(int width, const char *identifier, int words, const uint16_t *table,
                            const double box[6], uint8_t **record, int *size)
{
    *record = nullptr;
    *size = 0;
    Catia_writer &w = catia_writer;
    const Display_setting &s = display_settings[DISPLAY_VOLUME];
    // In the solid modes the shading, parameter and surface view blocks are left out; the
    // identifier display does not depend on the mode.
    const bool plain = w.solide <= 0;
    const bool autoid = s.ids_shown != 0;
    const bool shading = plain && (s.isoparms_visible || s.edge_visible);
    const bool parameters = plain && s.shaded;
    const int view_bytes = plain ? pending_surface_view_bytes() : 0;
    const int text_words = (width + 7) / 8;
    // The 4 extra words are the data head and the heads of the two fixed sub-records. A
    // 5-character identifier and a 3-word table give 8 * (3 + 1 + 4) = 64 bytes: 16 before the
    // first head, then 16 and 32. The optional sizes 48, 40 and 48 are bodies of 5, 4 and 5 words
    // plus a head each.
    const int bytes = 8 * (words + text_words + 4) + (autoid ? 48 : 0) + (shading ? 40 : 0) + (parameters ? 48 : 0) +
                      (view_bytes > 0 ? view_bytes + 8 : 0);
    uint8_t *r = new_record(bytes);
    if (!r) return ENCODER_NO_DATA_MEMORY;
    int at = DA_FIRST_HEAD, ordinal = 1;
    // Writes the next sub-record head, moves at and ordinal past it and returns the body to fill.
    // The order of the calls is therefore the order in the record.
    auto sub = [&](int type, int body_words) {
        put_subrecord_head(r, at, ordinal++, type, body_words + 1);
        uint8_t *b = r + at + HEAD_SIZE;
        at += 8 * (body_words + 1);
        return b;
    };
    memcpy(sub(1, text_words), identifier, size_t(width));
    memcpy(sub(2, words), table, size_t(words) * 8);
    // A unit factor that is not positive counts as 1, which keeps the divisions below defined. A
    // factor of 25.4 turns 0.2 and 1e5 into about 0.0079 and 3937.
    const double u = w.unit_factor > 0 ? w.unit_factor : 1.0;
    if (autoid) {
        const double centre[3] = {(box[0] + box[3]) / 2, (box[1] + box[4]) / 2, (box[2] + box[5]) / 2};
        put_identifier_display(sub(4, 5), 0x30, centre);
    }
    if (shading) {
        const double *standard = catia_standard_values[DISPLAY_VOLUME];
        put_shading_body(sub(177, 4), s, standard[2], standard[3], true);
    }
    if (parameters) {
        put_display_parameters(sub(173, 5), 0.2 / u, 1e5 / u, FACE_DISPLAY_MARK);
    }
    if (view_bytes > 0) append_surface_view_entries(r, at, ordinal++);
    // The head is written last because the number of sub-records is known only now: ordinal starts
    // at 1, so after the two fixed ones it is 3 and the count is 2.
    put_data_head(r, w.index_words, bytes / 8, 0, 1, ordinal - 1, take_sequence_number());
    *record = r;
    *size = bytes;
    return 0;
}

// Graphic and colour bytes come from element_graphic_bytes, unlike the geometry INDEX record,
// which sets its own.
int make_volume_index_record(int data_size, const int *face_ids, int faces, uint8_t **record, int *element)
{
    int graphic = 0, colour = 0;
    element_graphic_bytes(0, &graphic, &colour);
    return make_linked_index_record(VOLUME_INDEX_TYPE, 0, graphic, colour, 0, 0, 1, data_size, face_ids, faces, record,
                                    element);
}

// Works from the raw shell arrays, not from the table of prepare_volume_element, so it repeats the
// count check.
int make_volume_geometry_data_record(int domains, const int *faces_per_domain, const int *senses,
                                     const int *colours, const double box[6], int *faces, uint8_t **record,
                                     int *size)
{
    *record = nullptr;
    *size = 0;
    const int status = count_volume_faces(domains, faces_per_domain, faces);
    if (status != 0) return status;
    if (!all_finite(box, 6)) return refuse_element("volume", "box value not finite", 0);
    const int F = *faces;
    const int table_words = domain_halves(domains) / 4 + (F + 7) / 8;
    // One shell with 6 faces has a table of 1 + 1 words, so 16 + 144 + 72 = 232 bytes: 16 before
    // the first head, 192 for the face sub-record and 24 for the shell table.
    const int bytes = 8 * table_words + 24 * F + 72;
    uint8_t *r = new_record(bytes);
    if (!r) return ENCODER_NO_DATA_MEMORY;
    put_data_head(r, catia_writer.index_words, bytes / 8, 128, 1, 2, take_sequence_number());
    // Three words per face, plus one for the head and five for the 40 bytes ahead of the face
    // entries.
    put_subrecord_head(r, DA_FIRST_HEAD, 1, 2, 3 * F + 6);
    uint8_t *b = r + DA_FIRST_HEAD + HEAD_SIZE;
    put_be32(b, 0, uint32_t(F));
    put_be32(b, 4, uint32_t(domains));
    put_be16(b, 12, VOLUME_BOX_MARK);
    put_box_singles(b + 16, box);
    uint8_t *face = b + 40;
    // k numbers the faces across all shells and indexes colours, while d restarts nothing: it only
    // supplies the shell number, counted from 1.
    for (int d = 0, k = 0; d < domains; ++d) {
        for (int f = 0; f < faces_per_domain[d]; ++f, ++k, face += 24) {
            const int c = colours ? colours[k] : 0;
            put_be16(face, 0, 3);
            put_be16(face, 2, 1);
            // Colour c is stored as c - 1 with the 128 mark, so 5 becomes 128 and 4. A colour
            // below 1, or no colour array, gives 0 and 0xFF.
            face[4] = uint8_t(c > 0 ? 128 : 0);
            face[5] = uint8_t(c > 0 ? c - 1 : 0xFF);
            put_be16(face, 6, FACE_DISPLAY_MARK);
            put_be16(face, 8, d + 1);
            // Numbering starts at 3, after the two links that the INDEX record holds besides the
            // faces.
            put_be16(face, 10, k + 3);
            put_be16(face, 12, 1);
            put_be16(face, 14, 1);
            put_be32(face, 16, uint32_t(k + 1));
        }
    }
    // After the loops face points just past the last entry, which is where the second sub-record
    // begins.
    put_subrecord_head(r, int(face - r), 2, SHELL_TABLE_SUBRECORD, table_words + 1);
    put_shell_table(face + HEAD_SIZE, domains, faces_per_domain, senses, F);
    *record = r;
    *size = bytes;
    return 0;
}

int make_volume_geometry_index_record(int data_size, const int *face_ids, int faces, uint8_t **record, int *element)
{
    const Catia_writer &w = catia_writer;
    const int graphic = GRAPHIC_BASE + GRAPHIC_PICK * (w.pick ? 1 : 0) + GRAPHIC_SHOW * (w.show ? 1 : 0);
    return make_linked_index_record(VOLUME_GEOMETRY_TYPE, 0, graphic, GEOMETRY_SOLID_COLOUR, 1, 2,
                                    w.solide < 2 ? 1 : 4, data_size, face_ids, faces, record, element);
}
