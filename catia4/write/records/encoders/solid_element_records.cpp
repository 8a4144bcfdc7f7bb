// The faceted solid element: a header pair (identifier and creation date)
// and a geometry pair (points, faces by domain, loops as edge numbers, the
// edge table and the box), built from the facet buffer the solid writer
// packs.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_record_layout.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/elements/element_writers.h"
#include "catia4/write/records/elements/facet_buffer.h"
#include "catia4/write/records/encoders/element_records.h"
#include "catia4/write/records/encoders/encoder_support.h"
#include "catia4/write/records/format/record_format.h"
#include "catia4/write/write_options.h"
#include "platform/platform.h"

using namespace cat_record;

namespace {

// Turns the packed facet buffer into two linked record pairs. The geometry block is built in host
// byte order: one walk over the facets sizes it and a second fills it. It then goes through
// solid_block_to_big_endian and, for IBM output, through solid_blocks_to_ibm, which reads its
// counts as big-endian and so must come second. Both conversions share one walk that finds the
// parts from the counts stored in the block itself. The index records take their positions from
// catia_writer, so the header's must be appended before the geometry's is made.
constexpr int SOLID_HEADER_TYPE = 17;
constexpr int SOLID_GEOMETRY_TYPE = 254;
constexpr int SOLID_GEOMETRY_GRAPHIC = 0x67;
constexpr int EDGE_LIMIT = 32767;
constexpr int DATE_TEXT = 16;
constexpr int DOMAIN_LOOK = 64;
constexpr int DOMAIN_MARK = 0x8801;

// The colour word of face i: colour + 0x7FFF, a byte above 128 read as
// 256 - byte; 0 without facet colours or without a colour of the face.
int face_colour_word(int i)
{
    const Catia_writer &w = catia_writer;
    // A face index past the end of the colour array also gets 0, so an array shorter than the
    // facet count is not overread.
    if (!catia_write_options.facet_colour || !w.facet_colours || i >= w.facet_colour_count) return 0;
    const int byte = w.facet_colours[i];
    if (byte == NO_FACET_COLOUR_BYTE) return 0;
    // Byte 200 gives 56 + 32767 = 32823. Even byte 0 gives 32767, which stays distinct from the 0
    // that means no colour.
    return (byte > 128 ? 256 - byte : byte) + 0x7FFF;
}

}  // namespace

int prepare_solid_element(int *width, char **identifier)
{
    return make_counted_identifier("*SOL", MODEL_SOLIDS, width, identifier);
}

// The halves are written big-endian at once, unlike the geometry block, so only the text is left
// to convert for IBM. The caller owns the block; on failure it is null with 0 words.
int make_solid_date_block(const uint8_t *buffer, uint8_t **block, int *words)
{
    *block = nullptr;
    *words = 0;
    auto *b = static_cast<uint8_t *>(calloc(32, 1));
    if (!b) return ENCODER_NO_DATA_MEMORY;
    int domains = 1;
    count_solid_domains(buffer, &domains);
    put_be16(b, 0, domains);
    put_be16(b, 2, 4);
    put_be16(b, 4, 1);
    put_be16(b, 6, 0x5000);
    struct tm now {};
    plat_local_time_fields(&now);
    char text[32];
    // Day 64 of the year at 09:05:07 gives yyyy.06409.05.07: the day and the hour run together,
    // and the whole is exactly 16 characters.
    snprintf(text, sizeof text, "%4d.%03d%02d.%02d.%02d", now.tm_year + 1900, now.tm_yday + 1, now.tm_hour,
             now.tm_min, now.tm_sec);
    // The terminator is left behind; 8 bytes of halves and 16 of text make up the 3 words
    // reported.
    memcpy(b + 8, text, DATE_TEXT);
    *block = b;
    *words = 3;
    return 0;
}

int make_solid_geometry_block(uint8_t *buffer, double **block, int *words)
{
    *block = nullptr;
    *words = 0;
    // The casts keep counts above 32767 positive.
    const int npts = uint16_t(facet_half(buffer, 0)), nfac = uint16_t(facet_half(buffer, 1));
    if (npts < 1 || nfac < 1) return refuse_element("faceted solid", "facet count", nfac);
    long loop_halves = 0;
    int domains = 0;
    walk_facets(buffer, [&](int i, long head, int count, long end) {
        // A negative count marks the first facet of a domain; facet 0 opens one whatever its sign.
        if (i == 0 || count < 0) ++domains;
        loop_halves += end - head - FACET_HEAD_HALVES;
    });
    if (domains > RECORD_COUNT_LIMIT) return refuse_element("faceted solid", "domain count", domains);
    int edges = 0, *table = nullptr;
    // This has to run before the loops are copied below, because the block holds them as edge
    // numbers. From here on each exit must free the table.
    if (number_facet_edges(buffer, &edges, &table) != 0) return ENCODER_NO_DATA_MEMORY;
    if (edges > EDGE_LIMIT) {
        free(table);
        return EDGE_LIMIT_REACHED;
    }
    // An upper bound, as each loop list is rounded up to whole words. Four faces with 4 loop
    // halves each give 16 + (16 + 12) / 4 + 4 = 27 words, where 20 are filled.
    const long face_words = 4L * nfac + (loop_halves + 3 * long(nfac)) / 4 + nfac;
    const long total = 5 + 3L * npts + 2L * domains + face_words + (3L * edges + 3) / 4 + 2;
    if (total > RECORD_WORDS_LIMIT) {
        free(table);
        return refuse_element("faceted solid", "record too long, words", total);
    }
    // The zero fill is relied on: the padding after loops and edge table and the two closing words
    // are not written later.
    auto *out = static_cast<double *>(calloc(size_t(total), 8));
    if (!out) {
        free(table);
        return ENCODER_NO_DATA_MEMORY;
    }
    float box[6];
    faceted_solid_box(buffer, box);
    memcpy(out + 2, box, sizeof box);
    memcpy(out + 5, buffer + 8, 24 * size_t(npts));
    long at = 5 + 3L * npts;
    long domain_head = -1;
    int domain_faces = 0, domain_colour = 0;
    // A domain's head can be written only once its faces are placed, since it holds their number
    // and the length in words, its own 2 included. This runs when the next domain starts and once
    // after the walk; -1 means no domain is open yet.
    auto close_domain = [&] {
        if (domain_head < 0) return;
        set_native_half(out + domain_head, 0, int(at - domain_head));
        set_native_half(out + domain_head, 1, domain_faces);
        set_native_half(out + domain_head, 2, domain_colour);
        set_native_half(out + domain_head, 3, DOMAIN_LOOK);
        set_native_half(out + domain_head + 1, 0, 1);
        set_native_half(out + domain_head + 1, 1, 1);
        set_native_half(out + domain_head + 1, 3, DOMAIN_MARK);
    };
    walk_facets(buffer, [&](int i, long head, int count, long end) {
        if (i == 0 || count < 0) {
            close_domain();
            domain_head = at;
            domain_faces = 0;
            at += 2;
        }
        const long face = at;
        const int colour = face_colour_word(i);
        memcpy(out + face + 1, buffer + 2 * (head + 4), 24);
        const long loops = end - head - FACET_HEAD_HALVES;
        memcpy(out + face + 4, buffer + 2 * (head + FACET_HEAD_HALVES), size_t(2 * loops));
        // Loops are padded to whole words: 5 halves take (5 + 3) / 4 = 2, which makes a face of 6
        // words.
        at = face + 4 + (loops + 3) / 4;
        set_native_half(out + face, 0, int(at - face));
        // The sign only marked the start of a domain, which the domain heads now express.
        set_native_half(out + face, 1, std::abs(count));
        set_native_half(out + face, 2, colour);
        set_native_half(out + face, 3, 1);
        ++domain_faces;
        // The domain ends up with the colour word of its last face.
        domain_colour = colour;
    });
    close_domain();
    set_native_half(out, 0, npts);
    set_native_half(out, 1, domains);
    set_native_half(out, 2, edges);
    set_native_half(out, 3, 1);
    // The position counts words from 1, while at counts from 0: a table at index 39 is stored as
    // 40.
    const int32_t table_position = int32_t(at + 1);
    memcpy(out + 1, &table_position, 4);
    set_native_half(out + 1, 2, 4);
    // The triples run on across word borders: edge 1 starts in the last half of word 0.
    for (int e = 0; e < 3 * edges; ++e) set_native_half(out + at + e / 4, e % 4, table[e]);
    free(table);
    at += (3L * edges + 3) / 4 + 2;
    *block = out;
    *words = int(at);
    return 0;
}

namespace {

// The solid geometry block's walk in file terms: the head, box and point
// words, then per domain and face their head words and loops, by the
// counts each head holds (read by half); convert is told each part.
enum Solid_part { HALVES, POSITION, BOX, REALS };
template <typename Half, typename Visit> void walk_solid_block(double *block, int words, Half half, Visit visit)
{
    if (words < 5) return;
    // Counts are read before visit gets the word, because the visitor may swap it in place. The
    // domain and face heads below keep the same order.
    const int npts = half(block, 0), domains = half(block, 1), edges = half(block, 2);
    visit(block, 1, HALVES);
    visit(block + 1, 1, POSITION);
    visit(block + 2, 3, BOX);
    long at = 5;
    if (at + 3L * npts > words) return;
    visit(block + at, 3 * npts, REALS);
    at += 3L * npts;
    for (int d = 0; d < domains && at + 2 <= words; ++d) {
        const long domain_end = at + half(block + at, 0);
        const int faces = half(block + at, 1);
        visit(block + at, 2, HALVES);
        at += 2;
        for (int f = 0; f < faces && at + 4 <= words; ++f) {
            const long face_words = half(block + at, 0);
            // A face shorter than its 4 fixed words would give a negative loop length, so the walk
            // ends here, as it does for a face running past the block.
            if (face_words < 4 || at + face_words > words) return;
            visit(block + at, 1, HALVES);
            visit(block + at + 1, 3, REALS);
            visit(block + at + 4, int(face_words - 4), HALVES);
            at += face_words;
        }
        // If a domain's length disagrees with the sum of its faces, the walk stops and the rest,
        // edge table included, stays unconverted.
        if (domain_end != at) return;
    }
    const long table = (3L * edges + 3) / 4;
    if (at + table <= words) visit(block + at, int(table), HALVES);
}

}  // namespace

void solid_block_to_big_endian(double *block, int words)
{
    if (words < 5) return;
    walk_solid_block(
        block, words, [](const double *w, int k) { return int(uint16_t(native_half(w, k))); },
        [](double *w, int n, Solid_part part) {
            // n counts 8-byte words, so the 3 box words hold 6 singles and one word of halves
            // holds 4.
            if (part == BOX) swap_singles(w, 2 * n);
            if (part == REALS) doubles_to_big_endian(w, n);
            if (part == HALVES) swap_halves(w, 4 * n);
            // The edge table's 32-bit position, then two halves.
            if (part == POSITION) {
                bswap32_inplace(w);
                swap_halves(reinterpret_cast<uint8_t *>(w) + 4, 2);
            }
        });
}

// Both blocks must be big-endian already. Integers are the same in both file forms, so only the
// date text, the box and the doubles change.
void solid_blocks_to_ibm(uint8_t *date, double *block, int words)
{
    convert_ebcdic_ascii(reinterpret_cast<char *>(date + 8), DATE_TEXT, 1);
    walk_solid_block(
        block, words, [](const double *w, int k) { return be16(reinterpret_cast<const uint8_t *>(w) + 2 * k); },
        [](double *w, int n, Solid_part part) {
            if (part == BOX) singles_to_ibm(w, 2 * n);
            if (part == REALS) doubles_to_ibm(w, n);
        });
}

int make_solid_header_data_record(int width, const char *identifier, int date_words, const uint8_t *date,
                                  uint8_t **record, int *size)
{
    const int status = make_named_data_record(width, identifier, date_words, date, record, size);
    if (status == 0) (*record)[DA_FLAG_A] = 128;
    return status;
}

int make_solid_header_index_record(int data_size, uint8_t **record, int *own_position, int *element)
{
    *record = nullptr;
    *own_position = *element = 0;
    uint8_t *r = new_record(48);
    if (!r) return ENCODER_NO_INDEX_MEMORY;
    int graphic = 0, colour = 0;
    element_graphic_bytes(0, &graphic, &colour);
    put_index_fields(r, 48, SOLID_HEADER_TYPE, 0, catia_writer.current_layer, graphic, colour, 2, 0, data_size, 2);
    const int own = catia_writer.index_words;
    // The record is 48 bytes, or 6 words, so the geometry record must follow it directly: with own
    // at 100, both links name 106.
    put_be32(r, IX_FIRST_LINK, link_word(LINK_PAIR, uint32_t(own + 6)));
    put_be32(r, IX_FIRST_LINK + 4, link_word(LINK_PAIR, uint32_t(own + 6)));
    const int status = add_record_pointer(1, own);
    if (status != 0) {
        free(r);
        return status;
    }
    *own_position = own;
    *element = catia_writer.data_words;
    *record = r;
    return 0;
}

// The counterpart of the header's link, pointing back at header_position. index_words is taken as
// this record's own position, so it must have moved past the header record by now.
int make_solid_geometry_index_record(int data_size, int header_position, uint8_t **record)
{
    *record = nullptr;
    uint8_t *r = new_record(48);
    if (!r) return ENCODER_NO_INDEX_MEMORY;
    put_index_fields(r, 48, SOLID_GEOMETRY_TYPE, 0, 0, SOLID_GEOMETRY_GRAPHIC, 0, 2, 0, data_size, 2);
    put_be32(r, IX_FIRST_LINK, link_word(LINK_PAIR, uint32_t(header_position)));
    put_be32(r, IX_FIRST_LINK + 4, link_word(LINK_PAIR, uint32_t(header_position)));
    const int status = add_record_pointer(1, catia_writer.index_words);
    if (status != 0) {
        free(r);
        return status;
    }
    *record = r;
    return 0;
}
