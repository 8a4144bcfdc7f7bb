// CATIA V4 model file images for tests, fuzz seeds and the sample model; see
// cat_model_builder.h for the layout written.
#include "tests/support/cat_model_builder.h"
#include "tests/support/cat_surface_prim_builder.h"

#include <initializer_list>
#include <utility>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Length records, title, signature and closing records are cut or padded to this size, and each
// section body is rounded up to a whole number of them, so every part of the file starts at a
// multiple of 80 bytes.
constexpr int RECORD = 80;
constexpr size_t MODEL_SECTION_SIZE = 1280;  // 16 records: every header word the reader takes
// Two double words stay zero at the head of the data section, so the first data record starts at
// byte 16 and gets pointer 16 / 8 + 1 = 3. Pointers below that are not handed out, which keeps 0
// free to mean no element.
constexpr size_t DATA_RESERVED = 16;
// With 40 bytes taken, the first record that cat_add_index_record makes gets INDEX pointer 40 / 8
// + 1 = 6.
constexpr size_t INDEX_RESERVED = 40;        // INDEX pointer 1: a spare 5-double-word record

// These are byte offsets into the model section. The first three hold 32-bit words and the other
// four hold 8-byte reals in the model's own number form.
constexpr int MODEL_DATA_END = 40;
constexpr int MODEL_INDEX_END = 44;
constexpr int MODEL_MASTER_WORKSPACE = 648;
constexpr int MODEL_CURVE_TOLERANCE = 1104;
constexpr int MODEL_POINT_TOLERANCE = 1112;
constexpr int MODEL_UNIT = 1208;
constexpr int MODEL_DIMENSION = 1216;

// Grows the buffer with zeros up to size and does not shrink it. The put helpers rely on this:
// they may write at any offset in any order, and bytes skipped on the way read as zero.
void ensure(Cat_bytes &bytes, size_t size)
{
    if (bytes.size() < size) bytes.resize(size, 0);
}

// INDEX pointers count double words from 1, so pointer 6 is byte 40. The argument must be at least
// 1: 0 stands for no record and has no offset.
size_t index_offset(int index)
{
    return 8 * static_cast<size_t>(index - 1);
}

// Rounds the length up to a multiple of 8: 13 bytes become 16, and 16 stay 16. Pointers count
// double words, so a record that began anywhere else could not be named.
void pad_to_double_words(Cat_bytes &bytes)
{
    ensure(bytes, (bytes.size() + 7) / 8 * 8);
}

unsigned char ebcdic_of(char c)
{
    if (c >= 'A' && c <= 'I') return static_cast<unsigned char>(0xC1 + (c - 'A'));
    if (c >= 'J' && c <= 'R') return static_cast<unsigned char>(0xD1 + (c - 'J'));
    if (c >= 'S' && c <= 'Z') return static_cast<unsigned char>(0xE2 + (c - 'S'));
    if (c >= 'a' && c <= 'i') return static_cast<unsigned char>(0x81 + (c - 'a'));
    if (c >= 'j' && c <= 'r') return static_cast<unsigned char>(0x91 + (c - 'j'));
    if (c >= 's' && c <= 'z') return static_cast<unsigned char>(0xA2 + (c - 's'));
    if (c >= '0' && c <= '9') return static_cast<unsigned char>(0xF0 + (c - '0'));
    if (c == '.') return 0x4B;
    if (c == '-') return 0x60;
    if (c == '_') return 0x6D;
    if (c == '*') return 0x5C;
    if (c == '$') return 0x5B;
    return 0x40;
}

// A section: its length record, then its bytes in whole records.
void append_section(Cat_bytes &file, const Cat_bytes &section)
{
    // The length record is filled with 0x40 after its first word. That word holds the true byte
    // count of the section, not the rounded one, so a 100-byte section says 100 and is followed by
    // 160 bytes.
    Cat_bytes length(RECORD, 0x40);
    cat_put_be32(length, 0, static_cast<uint32_t>(section.size()));
    file.insert(file.end(), length.begin(), length.end());
    Cat_bytes body = section;
    // An empty section rounds to no records at all and leaves just its length record.
    ensure(body, (body.size() + RECORD - 1) / RECORD * RECORD);
    file.insert(file.end(), body.begin(), body.end());
}

// The resize works both ways: a short record is filled with zeros and one longer than 80 bytes is
// cut without notice.
void append_record(Cat_bytes &file, const Cat_bytes &record)
{
    Cat_bytes r = record;
    r.resize(RECORD, 0);
    file.insert(file.end(), r.begin(), r.end());
}

}  // namespace

// ---- byte helpers ---------------------------------------------------------------------

void cat_put_byte(Cat_bytes &bytes, size_t offset, unsigned value)
{
    ensure(bytes, offset + 1);
    bytes[offset] = static_cast<unsigned char>(value);
}

// High byte first. Bits above the low 16 are dropped, so a negative int cast to unsigned is stored
// as its 16-bit two's complement.
void cat_put_be16(Cat_bytes &bytes, size_t offset, unsigned value)
{
    ensure(bytes, offset + 2);
    bytes[offset] = static_cast<unsigned char>(value >> 8);
    bytes[offset + 1] = static_cast<unsigned char>(value);
}

// Shifting the value, not copying its memory, gives the same byte order on every host.
void cat_put_be32(Cat_bytes &bytes, size_t offset, uint32_t value)
{
    ensure(bytes, offset + 4);
    for (int k = 0; k < 4; ++k) bytes[offset + k] = static_cast<unsigned char>(value >> (24 - 8 * k));
}

// IBM hexadecimal from frexp: v = m 2^e with 0.5 <= m < 1, the hex exponent
// h = ceil(e / 4) and the fraction m 2^(e - 4h) 2^56.
Cat_bytes cat_ibm_double_bytes(double value)
{
    Cat_bytes out(8, 0);
    // Zero has no normalised fraction, so it is returned as eight zero bytes. Negative zero
    // compares equal and loses its sign here.
    if (value == 0.0) return out;
    int e = 0;
    const double m = std::frexp(std::fabs(value), &e);
    // The two branches make integer division round towards plus infinity: e = 1 gives 1, e = -3
    // gives 0 and e = -5 gives -1. Plain (e + 3) / 4 truncates towards zero and is used just where
    // the numerator is positive.
    const int h = e >= 0 ? (e + 3) / 4 : -((-e) / 4);
    // For 1.0, m = 0.5 and e = 1, so h = 1 and the fraction is 2^52, which gives the bytes 41 10
    // 00 and on. The shift e - 4h lies between -3 and 0, so the 53 bits of a double fit the 56-bit
    // fraction whole and the cast to an integer loses nothing.
    const double fraction = std::ldexp(m, e - 4 * h + 56);
    const uint64_t f = static_cast<uint64_t>(fraction);
    // The exponent is kept with an excess of 64 in seven bits beside the sign, so h must lie
    // between -64 and 63. A larger h would run into the sign bit.
    out[0] = static_cast<unsigned char>((value < 0 ? 0x80 : 0) | (h + 64));
    for (int k = 1; k < 8; ++k) out[k] = static_cast<unsigned char>(f >> (8 * (7 - k)));
    return out;
}

// Every real of a model passes through here or through cat_ibm_double_bytes, which is how one
// builder serves both platforms: IBM hexadecimal for MVS, big-endian IEEE for AIX.
void cat_put_real(Cat_bytes &bytes, size_t offset, double value, int mvs)
{
    ensure(bytes, offset + 8);
    if (mvs) {
        const Cat_bytes ibm = cat_ibm_double_bytes(value);
        std::memcpy(bytes.data() + offset, ibm.data(), 8);
        return;
    }
    uint64_t bits;
    // The bits are taken by memcpy because reading a double through an integer pointer is
    // undefined in C++.
    std::memcpy(&bits, &value, 8);
    for (int k = 0; k < 8; ++k) bytes[offset + k] = static_cast<unsigned char>(bits >> (56 - 8 * k));
}

// Each character becomes one byte in both forms, so lengths and counts taken from the text also
// hold for the encoded bytes.
Cat_bytes cat_text_bytes(const std::string &text, int mvs)
{
    Cat_bytes out(text.begin(), text.end());
    if (mvs)
        for (size_t k = 0; k < text.size(); ++k) out[k] = ebcdic_of(text[k]);
    return out;
}

// ---- models ---------------------------------------------------------------------------------

Cat_model_image cat_new_model(const std::string &title, int mvs)
{
    Cat_model_image m;
    // The form must be set before the reals below are written, because cat_set_model_real picks
    // their encoding from it.
    m.mvs = mvs;
    m.title = title;
    m.model.assign(MODEL_SECTION_SIZE, 0);
    m.data.assign(DATA_RESERVED, 0);
    m.index.assign(INDEX_RESERVED, 0);
    // Record 1 states its length of five double words, matching the 40 bytes reserved, so the next
    // record is found where cat_add_index_record puts the first one.
    cat_put_be16(m.index, 0, 5);
    // Each INDEX record names its own position, by which a walk of the
    // index section steps from record to record.
    cat_put_be32(m.index, 36, 1);
    cat_set_model_real(m, MODEL_CURVE_TOLERANCE, 0.1);
    cat_set_model_real(m, MODEL_POINT_TOLERANCE, 0.001);
    cat_set_model_real(m, MODEL_UNIT, 1.0);
    cat_set_model_real(m, MODEL_DIMENSION, 10000.0);
    return m;
}

// Appends a zeroed INDEX record and returns its pointer. The record has ten words of head, 40
// bytes, and then one word per link: the length is at byte 0, the type and subtype at bytes 4 and
// 5, the link count at 32 and the record's own pointer at 36. The data pointer, layer, graphics
// and links stay zero until other calls fill them.
int cat_add_index_record(Cat_model_image &m, int raw_type, int subtype, int links)
{
    pad_to_double_words(m.index);
    const int pointer = static_cast<int>(m.index.size() / 8) + 1;
    // Ten head words plus the links, rounded up to double words: no links give 5, one or two give
    // 6 and three give 7.
    const int length = std::max(5, (10 + links + 1) / 2);
    const size_t at = m.index.size();
    ensure(m.index, at + 8 * static_cast<size_t>(length));
    cat_put_be16(m.index, at, static_cast<unsigned>(length));
    cat_put_byte(m.index, at + 4, static_cast<unsigned>(raw_type));
    cat_put_byte(m.index, at + 5, static_cast<unsigned>(subtype));
    cat_put_be16(m.index, at + 32, static_cast<unsigned>(links));
    cat_put_be32(m.index, at + 36, static_cast<uint32_t>(pointer));
    return pointer;
}

// Words are counted from 0 within the record. The write is not checked against the record's
// length, so a word past its end lands in the record that follows, or lengthens the section if
// this is the last one.
void cat_set_index_word(Cat_model_image &m, int index, int word, uint32_t value)
{
    cat_put_be32(m.index, index_offset(index) + 4 * static_cast<size_t>(word), value);
}

uint32_t cat_get_index_word(const Cat_model_image &m, int index, int word)
{
    const size_t at = index_offset(index) + 4 * static_cast<size_t>(word);
    // A word beyond the section reads as 0, the same as a link that was not set.
    if (at + 4 > m.index.size()) return 0;
    return (uint32_t{m.index[at]} << 24) | (uint32_t{m.index[at + 1]} << 16) | (uint32_t{m.index[at + 2]} << 8) |
           m.index[at + 3];
}

// The number is a 16-bit half at byte 6, just after the type and subtype, and higher bits are
// masked off.
void cat_set_index_number(Cat_model_image &m, int index, int number)
{
    cat_put_be16(m.index, index_offset(index) + 6, static_cast<unsigned>(number) & 0xFFFF);
}

void cat_set_index_layer(Cat_model_image &m, int index, int layer)
{
    cat_put_byte(m.index, index_offset(index) + 10, static_cast<unsigned>(layer));
}

// The four graphics bytes are bytes 12 to 15 and are written together, so a second call replaces
// what an earlier one set, including the bytes it passes as 0.
void cat_set_index_graphics(Cat_model_image &m, int index, unsigned b12, unsigned b13, unsigned b14, unsigned b15)
{
    const size_t at = index_offset(index) + 12;
    cat_put_byte(m.index, at, b12);
    cat_put_byte(m.index, at + 1, b13);
    cat_put_byte(m.index, at + 2, b14);
    cat_put_byte(m.index, at + 3, b15);
}

// Links count from 1 and start at word 10, byte 40. The record must have been made with at least
// that many links, or the write falls into the next record; link 0 would overwrite the record's
// own pointer.
void cat_set_link(Cat_model_image &m, int index, int link, int target, int kind)
{
    // The kind takes the top byte and the pointer the low 24 bits, so target 6 with kind 0 is
    // simply the word 6.
    const uint32_t word = (static_cast<uint32_t>(kind & 0xFF) << 24) | (static_cast<uint32_t>(target) & 0xFFFFFF);
    cat_set_index_word(m, index, 9 + link, word);
}

// The next pointer of a ring is word 7 of the head, apart from the links. There is one such word
// per record, so an element belongs to one workspace ring and a second call moves it.
void cat_set_ring_next(Cat_model_image &m, int index, int next)
{
    cat_set_index_word(m, index, 7, static_cast<uint32_t>(next));
}

// Appends a data record for the INDEX record given and ties the two together: the data head names
// the INDEX pointer and word 5 of the INDEX record names the data. The head is 16 bytes with the
// sub-record count at byte 10. Calling it again for the same index repoints word 5 to the newer
// record and leaves the older bytes in place.
int cat_add_data_record(Cat_model_image &m, int index, const std::vector<Cat_subrecord> &subrecords)
{
    pad_to_double_words(m.data);
    const size_t at = m.data.size();
    const int element = static_cast<int>(at / 8) + 1;
    ensure(m.data, at + 16);
    cat_put_be32(m.data, at, static_cast<uint32_t>(index));
    cat_put_be16(m.data, at + 10, static_cast<unsigned>(subrecords.size()));
    unsigned ordinal = 0;
    for (const Cat_subrecord &sub : subrecords) {
        // Each sub-record starts where the one before ended. Its size is in whole double words, so
        // the start stays aligned with no further padding.
        const size_t head = m.data.size();
        // The length counts the 8-byte head too: 24 bytes of data make 4 double words, and empty
        // data makes 1.
        const size_t words = (sub.data.size() + 7) / 8 + 1;
        ensure(m.data, head + 8 * words);
        // Ordinals count from 1 in the order given, so the order of the list is part of what the
        // model says.
        cat_put_be16(m.data, head, ++ordinal);
        cat_put_be16(m.data, head + 2, static_cast<unsigned>(sub.type));
        cat_put_be32(m.data, head + 4, static_cast<uint32_t>(words));
        std::copy(sub.data.begin(), sub.data.end(), m.data.begin() + static_cast<long>(head + 8));
    }
    // The record's length, which a copy of the record reads it by.
    cat_put_be32(m.data, at + 4, static_cast<uint32_t>((m.data.size() - at) / 8));
    cat_set_index_word(m, index, 5, static_cast<uint32_t>(element));
    return element;
}

Cat_elem_ref cat_add_element(Cat_model_image &m, int raw_type, int subtype, int links,
                             const std::vector<Cat_subrecord> &subrecords)
{
    // The INDEX record has to come first because the data record stores its pointer;
    // cat_add_data_record then writes the data pointer back. Links are filled in later by the
    // caller, once the elements they name exist.
    const int index = cat_add_index_record(m, raw_type, subtype, links);
    return Cat_elem_ref{index, cat_add_data_record(m, index, subrecords)};
}

// Packs the values two bytes apart from byte 0. The result may end inside a double word, since
// cat_add_data_record rounds each sub-record up.
Cat_subrecord cat_halves_subrecord(int type, const std::vector<unsigned> &values)
{
    Cat_subrecord s{type, {}};
    for (size_t k = 0; k < values.size(); ++k) cat_put_be16(s.data, 2 * k, values[k]);
    return s;
}

// The name takes the encoding of the model, so m.mvs must be final before any ident is made.
Cat_subrecord cat_ident_subrecord(const Cat_model_image &m, const std::string &ident)
{
    return Cat_subrecord{1, cat_text_bytes(ident, m.mvs)};
}

// ---- element records ---------------------------------------------------------------------

Cat_subrecord cat_reals_subrecord(int type, const std::vector<double> &values, int mvs)
{
    Cat_subrecord s{type, {}};
    for (size_t k = 0; k < values.size(); ++k) cat_put_real(s.data, 8 * k, values[k], mvs);
    return s;
}

// The owner needs at least two links. Link 2 also chains local solids, pipe segments and composite
// curve members, so a record cannot have a continuation and a place in such a chain together.
void cat_set_continuation(Cat_model_image &m, int owner, int continuation)
{
    cat_set_link(m, owner, 2, continuation);
}

namespace {

// Appends 16-bit values, padding the last double word with zeros.
void append_halves(Cat_bytes &bytes, const std::vector<int> &halves)
{
    // Starts at the present end of the buffer, which the callers keep on a double word boundary.
    // The padding at the end keeps it there, so reals can follow directly.
    size_t at = bytes.size();
    for (int h : halves) {
        cat_put_be16(bytes, at, static_cast<unsigned>(h) & 0xFFFF);
        at += 2;
    }
    pad_to_double_words(bytes);
}

}  // namespace

// Writes the body in one pass of appends: the counts, four zero double words, the points, the
// faces with their facets, and the edge table. Points are numbered from 1, as are the edges that
// the loops name. The faces vary in length, so each states its own length in front.
Cat_subrecord cat_fsol_subrecord(const std::vector<std::array<double, 3>> &points,
                                 const std::vector<Cat_fsol_face> &faces,
                                 const std::vector<std::array<int, 2>> &edges, int mvs)
{
    Cat_subrecord s{2, {}};
    Cat_bytes &b = s.data;
    append_halves(b, {static_cast<int>(points.size()), static_cast<int>(faces.size()),
                      static_cast<int>(edges.size()), 0});
    b.resize(b.size() + 4 * 8, 0);   // data doubles 1-4: not read
    for (const auto &p : points)
        for (double c : p) cat_put_real(b, b.size(), c, mvs);
    for (const Cat_fsol_face &face : faces) {
        // The face entry's length in double words: its header and facets.
        int entry = 2;
        for (const Cat_fsol_facet &facet : face.facets) {
            size_t stream = 0;
            for (const auto &loop : facet.loops) stream += 1 + loop.size();
            entry += 4 + static_cast<int>((stream + 3) / 4);
        }
        append_halves(b, {entry, static_cast<int>(face.facets.size()), static_cast<int>(face.colour_value), 0});
        b.resize(b.size() + 8, 0);
        for (const Cat_fsol_facet &facet : face.facets) {
            // The loops of a facet run together in one stream, each as its edge count followed by
            // its edge numbers. They are padded once at the end, not loop by loop.
            std::vector<int> stream;
            for (const auto &loop : facet.loops) {
                stream.push_back(static_cast<int>(loop.size()));
                stream.insert(stream.end(), loop.begin(), loop.end());
            }
            const int stream_doubles = static_cast<int>((stream.size() + 3) / 4);
            append_halves(b, {4 + stream_doubles, static_cast<int>(facet.loops.size()), 0, 0});
            for (double c : facet.normal) cat_put_real(b, b.size(), c, mvs);
            append_halves(b, stream);
        }
    }
    // Each edge is two point numbers and a zero, packed without padding between edges: the 12
    // edges of a cube make 36 halves, exactly 9 double words.
    std::vector<int> table;
    for (const auto &e : edges) table.insert(table.end(), {e[0], e[1], 0});
    append_halves(b, table);
    return s;
}

Cat_subrecord cat_fsol_cube_subrecord(int mvs)
{
    std::vector<std::array<double, 3>> points;
    // The bits of k give x, y and z, so point k + 1 is a corner of the unit cube: k = 3 is point 4
    // at (1, 1, 0) and k = 4 is point 5 at (0, 0, 1).
    for (int k = 0; k < 8; ++k) points.push_back({double(k & 1), double((k >> 1) & 1), double((k >> 2) & 1)});
    // Points numbered from 1: bottom 1 2 4 3, top 5 6 8 7.
    const std::vector<std::array<int, 2>> edges = {{1, 2}, {2, 4}, {4, 3}, {3, 1}, {5, 6}, {6, 8},
                                                   {8, 7}, {7, 5}, {1, 5}, {2, 6}, {4, 8}, {3, 7}};
    // Loops as edge numbers, edges listed along and against the loop: the
    // first two edges meet every way an edge chain can start.
    const std::vector<std::vector<int>> loops = {{1, 4, 3, 2},   {5, 6, 7, 8},   {9, 1, 10, 5},
                                                 {10, 2, 11, 6}, {11, 3, 12, 7}, {9, 8, 12, 4}};
    // Normal f belongs to loop f, so the two lists must keep the same order: loop 3 uses edges 9,
    // 1, 10 and 5, which all lie in y = 0, and its normal is (0, -1, 0).
    const std::array<std::array<double, 3>, 6> normals = {
        {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}}};
    std::vector<Cat_fsol_face> faces;
    for (size_t f = 0; f < loops.size(); ++f) faces.push_back({0, {Cat_fsol_facet{normals[f], {loops[f]}}}});
    return cat_fsol_subrecord(points, faces, edges, mvs);
}

// ---- solids and CSG primitives ------------------------------------------------------------------

Cat_elem_ref cat_add_isol_solid(Cat_model_image &m, const std::vector<Cat_subrecord> &bodies, const std::string &ident,
                                const std::vector<Cat_subrecord> &extra)
{
    // The order of ident, bodies, then extra is kept in the record. An empty ident writes no
    // sub-record at all, which leaves the solid unnamed instead of naming it with an empty text.
    std::vector<Cat_subrecord> subrecords;
    if (!ident.empty()) subrecords.push_back(cat_ident_subrecord(m, ident));
    subrecords.insert(subrecords.end(), bodies.begin(), bodies.end());
    subrecords.insert(subrecords.end(), extra.begin(), extra.end());
    return cat_add_element(m, 17, 0, 2, subrecords);
}

// Twelve reals with the volume at double 1, the centre at 2 to 4 and the area at 11. The others
// stay zero.
Cat_subrecord cat_mass_props_subrecord(double volume, double area, const std::array<double, 3> &centre, int mvs)
{
    std::vector<double> values(12, 0.0);
    values[1] = volume;
    values[2] = centre[0];
    values[3] = centre[1];
    values[4] = centre[2];
    values[11] = area;
    return cat_reals_subrecord(13, values, mvs);
}

Cat_subrecord cat_transparency_subrecord(bool transparent)
{
    // The body is sized to 32 bytes first, so that a false flag gives a sub-record of the same
    // length as a true one.
    Cat_subrecord s{173, Cat_bytes(32, 0)};
    cat_put_be32(s.data, 24, transparent ? 1 : 0);
    return s;
}

// An operator is stored with the top bit of its half set. Code 1 gives -32767, which
// cat_add_csg_solid masks to 0x8001, so it cannot be mistaken for a small operand number.
int cat_csg_op(int code)
{
    return code - 0x8000;
}

Cat_elem_ref cat_add_csg_solid(Cat_model_image &m, const std::vector<int> &items, const std::vector<int> &primitives,
                               const std::string &ident, const std::vector<Cat_subrecord> &extra)
{
    std::vector<Cat_subrecord> subrecords;
    if (!ident.empty()) subrecords.push_back(cat_ident_subrecord(m, ident));
    Cat_subrecord history{11, {}};
    // The count written is one more than the number of items: three items give 4. The items follow
    // from byte 2.
    cat_put_be16(history.data, 0, static_cast<unsigned>(items.size() + 1));
    for (size_t k = 0; k < items.size(); ++k) cat_put_be16(history.data, 2 * (k + 1), static_cast<unsigned>(items[k]) & 0xFFFF);
    subrecords.push_back(history);
    // The solid's faceted result, as CATIA keeps it beside the history.
    subrecords.push_back(cat_fsol_cube_subrecord(m.mvs));
    subrecords.insert(subrecords.end(), extra.begin(), extra.end());
    // Links 1 and 2 are left empty for the ring that cat_set_local_solid_ring ties to the solid.
    // The primitives start at link 3, so primitives[0] is link 3.
    const Cat_elem_ref solid = cat_add_element(m, 17, 0, 2 + static_cast<int>(primitives.size()), subrecords);
    for (size_t k = 0; k < primitives.size(); ++k) cat_set_link(m, solid.index, 3 + static_cast<int>(k), primitives[k]);
    return solid;
}

// Makes a head element, names it in link 1 of the solid and chains the local solids through link
// 2: solid, first local, and so on to the last, then back to the head when close is set. With no
// locals, link 2 of the solid points straight at the head. With close false, the last link 2 keeps
// the value it had.
void cat_set_local_solid_ring(Cat_model_image &m, int solid, const std::vector<int> &locals, bool close)
{
    const Cat_elem_ref head = cat_add_element(m, 0xFE, 2, 2, {cat_halves_subrecord(3, {0})});
    cat_set_link(m, solid, 1, head.index);
    int previous = solid;
    for (int local : locals) {
        // This overwrites link 2 of each local solid, so a local can stand in one ring at a time
        // and must have been made with at least two links.
        cat_set_link(m, previous, 2, local);
        previous = local;
    }
    if (close) cat_set_link(m, previous, 2, head.index);
}

// Builds one primitive from its definition: the sub-records present in a fixed order, then the
// element, then the links that need its pointer. The definition goes either in the primitive
// itself or in a continuation element named by link 2.
Cat_elem_ref cat_add_primitive(Cat_model_image &m, const Cat_primitive_def &def)
{
    Cat_subrecord definition = cat_reals_subrecord(14, def.doubles, m.mvs);
    // Ready-made bytes replace the encoded doubles whole, including double 0, so the flag is not
    // written into them.
    if (!def.definition_bytes.empty()) {
        definition.data = def.definition_bytes;
    } else {
        // A definition without doubles still needs its first 8 bytes, because the flag is put
        // there.
        if (definition.data.size() < 8) definition.data.resize(8, 0);
        // Data double 0 is no real: its second word holds the flag.
        for (int k = 0; k < 8; ++k) definition.data[static_cast<size_t>(k)] = 0;
        cat_put_be16(definition.data, 4, static_cast<unsigned>(def.flag) & 0xFFFF);
    }
    std::vector<Cat_subrecord> subrecords;
    if (!def.ident.empty()) subrecords.push_back(cat_ident_subrecord(m, def.ident));
    if (def.with_trasfc) subrecords.push_back(cat_reals_subrecord(2, std::vector<double>(def.trasfc.begin(), def.trasfc.end()), m.mvs));
    if (!def.placement.empty()) subrecords.push_back(cat_reals_subrecord(34, def.placement, m.mvs));
    if (!def.definition_in_continuation) subrecords.push_back(definition);
    // There are at least two links even without contour curves, so that links 1 and 2 exist for
    // the referenced element and the continuation set below.
    const int links = std::max(2, static_cast<int>(def.contour_curves.size()));
    const Cat_elem_ref primitive = cat_add_element(m, 232, def.subtype, links, subrecords);
    for (size_t k = 0; k < def.contour_curves.size(); ++k)
        cat_set_link(m, primitive.index, static_cast<int>(k) + 1, def.contour_curves[k]);
    if (def.colour > 0) cat_set_index_graphics(m, primitive.index, 0x84, static_cast<unsigned>(def.colour));
    // Set after the contour curves, so a reference given together with curves takes the place of
    // the first curve in link 1. Zero or less leaves link 1 as it is.
    if (def.referenced > 0) cat_set_link(m, primitive.index, 1, def.referenced);
    if (def.definition_in_continuation) {
        // The continuation is made after the primitive and carries the definition as its one
        // sub-record. Setting link 2 also replaces a second contour curve, so such a primitive can
        // have one curve at most.
        const Cat_elem_ref continuation = cat_add_element(m, 0xF7, 0, 2, {definition});
        cat_set_continuation(m, primitive.index, continuation.index);
    }
    return primitive;
}

// Lays out the part of a definition that depends on its form: the plane and the counts, at places
// that differ by form. The builders below call it first and then put their own reals and halves
// into the bytes it left zero, so their offsets must not touch the ones used here.
Cat_bytes cat_contour_definition(int form, const std::array<double, 4> &plane, int iclos,
                                 const std::vector<int> &counts, int mvs, int words)
{
    // Sized for form 4, whose counts run on from word 36, and used for all forms, which gives at
    // least 38 words or 152 bytes. The words argument can make it longer but not shorter.
    const int count_words = 37 + static_cast<int>(counts.size()) / 2 + 1;
    Cat_bytes d(4 * static_cast<size_t>(std::max(words, count_words)), 0);
    // Words are 4 bytes and counted from 0; which is 1 for the high half and 2 for the low. Word
    // 20 with which 2 is therefore byte 82.
    auto half = [&](int word, int which, int value) {
        cat_put_be16(d, 4 * static_cast<size_t>(word) + (which == 1 ? 0 : 2), static_cast<unsigned>(value) & 0xFFFF);
    };
    auto put_plane = [&](int word) {
        for (int k = 0; k < 4; ++k) cat_put_real(d, 4 * static_cast<size_t>(word) + 8 * static_cast<size_t>(k), plane[static_cast<size_t>(k)], mvs);
    };
    // An empty list of counts is stored as a count of 0, where reading counts[0] would run off the
    // vector.
    const int first = counts.empty() ? 0 : counts[0];
    switch (form) {
    case 4:
        put_plane(28);
        half(36, 1, static_cast<int>(counts.size()));
        // The counts follow their own number, half by half: counts[0] is the second half of word
        // 36, counts[1] the first half of word 37 and counts[2] the second half of word 37.
        for (size_t k = 0; k < counts.size(); ++k) half(36 + static_cast<int>(k + 1) / 2, (k + 1) % 2 ? 2 : 1, counts[k]);
        break;
    case 6:
        put_plane(12);
        half(20, 2, first);
        break;
    case 8:
        half(8, 1, iclos);
        half(8, 2, first);
        break;
    case 10:
        put_plane(22);
        half(30, 1, iclos);
        half(30, 2, first);
        break;
    case 24: half(10, 2, first); break;
    // A form not listed gives zeros of the full size, without plane or counts.
    default: break;
    }
    return d;
}

Cat_bytes cat_prism_definition(const std::array<double, 4> &plane, const std::vector<int> &counts,
                               const std::array<double, 3> &sweep, const std::array<double, 4> &limit1,
                               const std::array<double, 4> &limit2, int mvs)
{
    // The reals fill the gap ahead of the plane of form 4 exactly: sweep at bytes 24 to 47, limit1
    // at 48 to 79, limit2 at 80 to 111, and the plane from 112. The iclos argument, here 1, is not
    // written for this form.
    Cat_bytes d = cat_contour_definition(4, plane, 1, counts, mvs);
    for (size_t k = 0; k < 3; ++k) cat_put_real(d, 24 + 8 * k, sweep[k], mvs);
    for (size_t k = 0; k < 4; ++k) {
        cat_put_real(d, 48 + 8 * k, limit1[k], mvs);
        cat_put_real(d, 80 + 8 * k, limit2[k], mvs);
    }
    return d;
}

Cat_bytes cat_pyramid_definition(const std::array<double, 4> &plane, int nbct, const std::array<double, 3> &apex,
                                 int mvs)
{
    // In form 6 the plane occupies bytes 48 to 79 and the count byte 82, so the apex fits at 24 to
    // 47.
    Cat_bytes d = cat_contour_definition(6, plane, 1, {nbct}, mvs);
    for (size_t k = 0; k < 3; ++k) cat_put_real(d, 24 + 8 * k, apex[k], mvs);
    return d;
}

Cat_bytes cat_pipe_definition(int iclos, int nbct, double radius, int n, int mvs)
{
    // Form 8 writes no plane, so the zeros passed are ignored. It puts iclos and nbct at bytes 32
    // and 34, right behind the radius at 24 to 31.
    Cat_bytes d = cat_contour_definition(8, {0, 0, 0, 0}, iclos, {nbct}, mvs);
    cat_put_be16(d, 22, static_cast<unsigned>(n) & 0xFFFF);
    cat_put_real(d, 24, radius, mvs);
    return d;
}

Cat_bytes cat_sweep_definition(int iclos, int npass, int nspine, int nprof, int mvs)
{
    // Form 24 stores just the count, at byte 42, and ignores iclos and the plane. That is why
    // iclos is written separately at byte 40.
    Cat_bytes d = cat_contour_definition(24, {0, 0, 1, 0}, iclos, {nprof}, mvs);
    cat_put_be16(d, 40, static_cast<unsigned>(iclos) & 0xFFFF);
    cat_put_be16(d, 26, static_cast<unsigned>(npass) & 0xFFFF);
    cat_put_be16(d, 30, static_cast<unsigned>(nspine) & 0xFFFF);
    return d;
}

Cat_bytes cat_vase_definition(const std::array<double, 4> &plane, int iclos, int nbct,
                              const std::array<double, 3> &point, const std::array<double, 3> &direction, double start,
                              double end, int mvs)
{
    // The plane of form 10 takes bytes 88 to 119 and the two halves after it 120 and 122. The
    // direction, point, start and end fill bytes 24 to 87 before it without overlap.
    Cat_bytes d = cat_contour_definition(10, plane, iclos, {nbct}, mvs);
    for (size_t k = 0; k < 3; ++k) {
        cat_put_real(d, 24 + 8 * k, direction[k], mvs);
        cat_put_real(d, 48 + 8 * k, point[k], mvs);
    }
    cat_put_real(d, 72, start, mvs);
    cat_put_real(d, 80, end, mvs);
    return d;
}

namespace {

// Builds a definition from (position, value) pairs, where the position is the number of the
// double. The vector grows to the highest position named and the gaps are zero, so its length
// depends on the pairs given.
std::vector<double> definition_doubles(std::initializer_list<std::pair<int, std::array<double, 3>>> vectors,
                                       std::initializer_list<std::pair<int, double>> values)
{
    // Double 0 exists from the start: cat_add_primitive clears it and keeps the flag in it, so
    // real values begin at double 1 or later.
    std::vector<double> d(1, 0.0);
    auto put = [&](int at, double v) {
        if (d.size() <= static_cast<size_t>(at)) d.resize(static_cast<size_t>(at) + 1, 0.0);
        d[static_cast<size_t>(at)] = v;
    };
    for (const auto &v : vectors)
        for (int k = 0; k < 3; ++k) put(v.first + k, v.second[k]);
    for (const auto &v : values) put(v.first, v.second);
    return d;
}

}  // namespace

std::vector<double> cat_split_plane_doubles(const std::array<double, 3> &origin, const std::array<double, 3> &u,
                                            const std::array<double, 3> &v)
{
    // The three vectors are interleaved by coordinate: doubles 1 to 3 are the x of origin, u and
    // v, 4 to 6 their y and 7 to 9 their z.
    std::vector<double> d(10, 0.0);
    for (int i = 0; i < 3; ++i) {
        d[static_cast<size_t>(1 + 3 * i)] = origin[static_cast<size_t>(i)];
        d[static_cast<size_t>(2 + 3 * i)] = u[static_cast<size_t>(i)];
        d[static_cast<size_t>(3 + 3 * i)] = v[static_cast<size_t>(i)];
    }
    return d;
}

std::vector<double> cat_cuboid_doubles(const std::array<double, 3> &centre, const std::array<double, 3> &u,
                                       const std::array<double, 3> &v, const std::array<double, 3> &w, double further)
{
    // The vectors fill doubles 3 to 14 and further is double 15, so the definition has 16 doubles,
    // with 1 and 2 left zero.
    return definition_doubles({{3, centre}, {6, u}, {9, v}, {12, w}}, {{15, further}});
}

std::vector<double> cat_sphere_doubles(const std::array<double, 3> &centre, double first, double second)
{
    // Here and in the cylinder the first value stands at double 5 and the second at 4, the reverse
    // of the argument order. The torus has its first at 3 and its second at 4.
    return definition_doubles({{6, centre}}, {{5, first}, {4, second}});
}

std::vector<double> cat_cylinder_doubles(const std::array<double, 3> &a, const std::array<double, 3> &b, double first,
                                         double second)
{
    return definition_doubles({{6, a}, {9, b}}, {{5, first}, {4, second}});
}

std::vector<double> cat_cone_doubles(const std::array<double, 3> &p1, double r1, const std::array<double, 3> &p2,
                                     double r2)
{
    // The second end comes before the first in the record: p2 is at doubles 5 to 7 and p1 at 8 to
    // 10, r2 at 3 and r1 at 4. Swapping one pair without the other would give each end the radius
    // of the opposite one.
    return definition_doubles({{8, p1}, {5, p2}}, {{4, r1}, {3, r2}});
}

std::vector<double> cat_torus_doubles(const std::array<double, 3> &centre, const std::array<double, 3> &axis,
                                      double first, double second)
{
    return definition_doubles({{5, centre}, {8, axis}}, {{3, first}, {4, second}});
}

namespace {

// The support plane of a conic (origin and axes interleaved by coordinate).
Cat_elem_ref add_conic_plane(Cat_model_image &m, const Cat_conic_def &c)
{
    std::vector<double> frame(9);
    for (int i = 0; i < 3; ++i) {
        frame[3 * i] = c.origin[i];
        frame[3 * i + 1] = c.x_axis[i];
        frame[3 * i + 2] = c.y_axis[i];
    }
    return cat_add_element(m, 4, 0, 0, {cat_reals_subrecord(2, frame, m.mvs)});
}

}  // namespace

// A conic is two elements: a support plane, made first so that its pointer is known, and the
// conic, which names it through link 5. The plane is not returned and so does not reach the
// caller's ring.
Cat_elem_ref cat_add_conic_element(Cat_model_image &m, const Cat_conic_def &c, const std::string &ident)
{
    const Cat_elem_ref plane = add_conic_plane(m, c);
    std::vector<Cat_subrecord> subrecords;
    if (!ident.empty()) subrecords.push_back(cat_ident_subrecord(m, ident));
    subrecords.push_back(cat_reals_subrecord(2, {c.e, c.u, c.v, c.a, c.theta, c.start, c.end}, m.mvs));
    const Cat_elem_ref conic = cat_add_element(m, 3, 0, 5, subrecords);
    cat_set_link(m, conic.index, 5, plane.index);
    return conic;
}

// Makes one start record per ring and strings the members behind it through their next pointers,
// back to the start. The starts are linked in a circle of their own through link 2. The start of
// the first ring is returned and stands for the whole workspace.
int cat_add_workspace(Cat_model_image &m, const std::vector<std::vector<int>> &rings)
{
    // With no rings at all, one empty ring is made, so that there is a start to return. Its next
    // pointer then names itself.
    const std::vector<std::vector<int>> all = rings.empty() ? std::vector<std::vector<int>>{{}} : rings;
    std::vector<int> starts;
    // All starts are made before any is linked, because the last one has to name the first and
    // each needs the pointer of the next.
    for (size_t r = 0; r < all.size(); ++r) starts.push_back(cat_add_index_record(m, 0, 0, 2));
    for (size_t r = 0; r < all.size(); ++r) {
        int previous = starts[r];
        for (int member : all[r]) {
            cat_set_ring_next(m, previous, member);
            previous = member;
        }
        cat_set_ring_next(m, previous, starts[r]);
        // Three starts link 1 to 2, 2 to 3 and 3 to 1, while a single one links to itself.
        cat_set_link(m, starts[r], 2, starts[(r + 1) % starts.size()]);
    }
    return starts[0];
}

// Places the detail workspace with twelve reals in the order given. In the models here these are
// nine of an identity matrix, then the translation. The detail must already exist, since its
// pointer goes into link 1.
Cat_elem_ref cat_add_space_ditto(Cat_model_image &m, int detail, const double placement[12])
{
    Cat_subrecord transform{2, {}};
    for (int k = 0; k < 12; ++k) cat_put_real(transform.data, 8 * static_cast<size_t>(k), placement[k], m.mvs);
    const Cat_elem_ref ditto = cat_add_element(m, 28, 0, 1, {transform});
    cat_set_link(m, ditto.index, 1, detail);
    return ditto;
}

// cat_add_workspace makes its start records without data, and this gives the start a data record
// holding the name. To name a workspace twice leaves the first name's bytes behind, unreferenced.
void cat_name_workspace(Cat_model_image &m, int workspace, const std::string &name)
{
    cat_add_data_record(m, workspace, {cat_ident_subrecord(m, name)});
}

void cat_set_comment_page(Cat_model_image &m, const std::vector<std::string> &lines)
{
    Cat_subrecord page{20, {}};
    for (const std::string &line : lines) {
        // Each line is cut or blank-filled to 80 characters before it is encoded, so the filling
        // is converted too and is 0x40 in an MVS model. The lines then follow one another with no
        // separator.
        std::string padded = line.substr(0, RECORD);
        padded.resize(RECORD, ' ');
        const Cat_bytes bytes = cat_text_bytes(padded, m.mvs);
        page.data.insert(page.data.end(), bytes.begin(), bytes.end());
    }
    const Cat_elem_ref head = cat_add_element(m, 0, 0, 0, {page});
    // The page is found through this word of the model section. The element is put in no ring, and
    // a later call replaces the page.
    cat_set_model_word(m, 584, static_cast<uint32_t>(head.index));
}

void cat_set_master_workspace(Cat_model_image &m, int workspace)
{
    cat_set_model_word(m, MODEL_MASTER_WORKSPACE, static_cast<uint32_t>(workspace));
}

void cat_set_model_word(Cat_model_image &m, int offset, uint32_t value)
{
    cat_put_be32(m.model, static_cast<size_t>(offset), value);
}

void cat_set_model_real(Cat_model_image &m, int offset, double value)
{
    // Needs m.mvs set to its final value, as the real is encoded at once and is not converted
    // later.
    cat_put_real(m.model, static_cast<size_t>(offset), value, m.mvs);
}

// ---- files ---------------------------------------------------------------------------------------

namespace {

// One model's records: title, signature, spare, the three sections and the
// closing record given.
void append_model_records(Cat_bytes &file, const Cat_model_image &source, const Cat_bytes &closing)
{
    // Works on a copy, so the caller's image is neither padded nor given end pointers and can be
    // extended and written again.
    Cat_model_image m = source;
    pad_to_double_words(m.data);
    pad_to_double_words(m.index);
    // The ends are the pointers of the first free double words: the reader
    // appends its synthetic elements there.
    const long long data_words = static_cast<long long>(std::max(m.data.size(), m.index.size()) / 8) + 1;
    const long long index_words = static_cast<long long>(m.index.size() / 8) + 1;
    // A value of zero or more in data_end or index_end is written in place of the computed
    // pointer, which lets a test state ends that do not fit the sections. A negative value means
    // computed.
    cat_set_model_word(m, MODEL_DATA_END, static_cast<uint32_t>(m.data_end >= 0 ? m.data_end : data_words));
    cat_set_model_word(m, MODEL_INDEX_END, static_cast<uint32_t>(m.index_end >= 0 ? m.index_end : index_words));

    // Both platforms keep the title in EBCDIC.
    Cat_bytes title = cat_text_bytes(m.title.substr(0, RECORD), 1);
    title.resize(RECORD, 0x40);
    append_record(file, title);
    Cat_bytes signature = cat_text_bytes("CATIA", m.mvs);
    // Unlike the title, the signature follows the platform, so its filling has to be the blank of
    // the same encoding.
    signature.resize(RECORD, m.mvs ? 0x40 : ' ');
    append_record(file, signature);
    append_record(file, Cat_bytes{});
    // Each section carries its own length, so the reader can step over it, but nothing in the
    // stream says which section it is: the order model, data, index tells them apart.
    append_section(file, m.model);
    append_section(file, m.data);
    append_section(file, m.index);
    append_record(file, closing);
}

// Four bytes are enough here because append_record fills the rest of the 80 with zeros.
const Cat_bytes END_RECORD{0xFF, 0xFF, 0xFF, 0xFF};

}  // namespace

Cat_bytes cat_model_file_bytes(const std::vector<Cat_model_image> &models)
{
    Cat_bytes file;
    // Each model closes with a record of zeros, and the end record follows once after the last
    // one. An empty list gives a file of just the end record.
    for (const Cat_model_image &m : models) append_model_records(file, m, Cat_bytes{});
    append_record(file, END_RECORD);
    return file;
}

void cat_append_section(Cat_bytes &file, const Cat_bytes &section) { append_section(file, section); }

void cat_append_record(Cat_bytes &file, const Cat_bytes &record) { append_record(file, record); }

Cat_bytes cat_model_block_bytes(const Cat_model_image &model)
{
    Cat_bytes file;
    // A lone block closes with the end record directly, where a file of models has a zero record
    // and then the end record.
    append_model_records(file, model, END_RECORD);
    return file;
}

bool cat_write_bytes(const std::string &path, const Cat_bytes &bytes)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    // Empty input skips the write and still leaves an empty file behind.
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // too, because buffered bytes may first fail to reach the disk at this point.
    return std::fclose(file) == 0 && ok;
}

// A model with details nested two deep. The master holds d1, which places the detail of three
// points, and d2, which places a second detail whose one member is another ditto of the first.
Cat_model_image cat_details_model(int mvs)
{
    Cat_model_image m = cat_new_model("KS DETAILS MODEL", mvs);
    std::vector<int> points;
    for (int k = 0; k < 3; ++k) {
        Cat_subrecord xyz{2, {}};
        for (int c = 0; c < 3; ++c) cat_put_real(xyz.data, 8 * static_cast<size_t>(c), k + c, mvs);
        const std::string ident = std::string(1, 'P') + char('0' + k);
        const Cat_elem_ref p = cat_add_element(m, 1, 0, 0, {cat_ident_subrecord(m, ident), xyz});
        cat_set_index_layer(m, p.index, 1);
        cat_set_index_graphics(m, p.index, 0x84, 0x05);
        points.push_back(p.index);
    }
    // The points are in the ring of the detail and not of the master, so they enter the model
    // through the dittos.
    const int detail = cat_add_workspace(m, {points});
    cat_name_workspace(m, detail, "BOLT");
    // An identity matrix followed by a translation of 10 along x. All three dittos use the same
    // numbers.
    const double place[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 0, 0};
    const Cat_elem_ref inner = cat_add_space_ditto(m, detail, place);
    const int outer_detail = cat_add_workspace(m, {{inner.index}});
    const Cat_elem_ref d1 = cat_add_space_ditto(m, detail, place);
    const Cat_elem_ref d2 = cat_add_space_ditto(m, outer_detail, place);
    // The inner ditto needs its graphics too, although it stands in a detail and not in the
    // master.
    for (const Cat_elem_ref &d : {inner, d1, d2}) cat_set_index_graphics(m, d.index, 0x84, 0x00);
    cat_set_comment_page(m, {"AUTHOR    KS", "PART      DETAILS"});
    cat_set_master_workspace(m, cat_add_workspace(m, {{d1.index, d2.index}}));
    return m;
}

// Makes the element of the kind given and then sets the layer and graphics common to all kinds. A
// point or line writes its ident even when empty, as a sub-record with no data, while an empty
// ident on a conic writes none.
Cat_elem_ref cat_add_wire_element(Cat_model_image &m, const Cat_wire_element &e)
{
    Cat_elem_ref ref{};
    switch (e.kind) {
    case Cat_wire_kind::point:
        ref = cat_add_element(m, 1, 0, 0,
                              {cat_ident_subrecord(m, e.ident), cat_reals_subrecord(2, {e.xyz[0], e.xyz[1], e.xyz[2]}, m.mvs)});
        break;
    case Cat_wire_kind::line: {
        const Cat_line_def &l = e.line;
        // The line is a range of t in sub-record 3 and then direction and origin, in that order,
        // in sub-record 2. A point of it is origin + t * direction, so the length of the direction
        // scales t.
        ref = cat_add_element(m, 2, 0, 0,
                              {cat_ident_subrecord(m, e.ident), cat_reals_subrecord(3, {l.t0, l.t1}, m.mvs),
                               cat_reals_subrecord(2,
                                                   {l.direction[0], l.direction[1], l.direction[2], l.origin[0],
                                                    l.origin[1], l.origin[2]},
                                                   m.mvs)});
        break;
    }
    case Cat_wire_kind::conic: ref = cat_add_conic_element(m, e.conic, e.ident); break;
    }
    cat_set_index_layer(m, ref.index, e.layer);
    // Shown, pickable, own colour given.
    cat_set_index_graphics(m, ref.index, 0x86, static_cast<unsigned>(e.colour - 1));
    return ref;
}

Cat_elem_ref cat_add_line_element(Cat_model_image &m, const std::array<double, 3> &a, const std::array<double, 3> &b)
{
    Cat_wire_element w{Cat_wire_kind::line, "", 0, 1};
    // The direction is the full difference b - a and not a unit vector, so t from 0 to 1 runs from
    // a to b whatever the distance.
    w.line = {0, 1, {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, a};
    return cat_add_wire_element(m, w);
}

Cat_elem_ref cat_add_circle_element(Cat_model_image &m, double cx, double cy, double r)
{
    Cat_wire_element w{Cat_wire_kind::conic, "", 0, 1};
    // The circle lies in the plane z = 0, with centre and radius in plane coordinates, and runs a
    // full turn from 0 to 2 pi.
    w.conic = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.0, cx, cy, r, 0.0, 0.0, 2 * std::acos(-1.0)};
    return cat_add_wire_element(m, w);
}

Cat_model_image cat_wire_model(const std::string &title, const std::vector<Cat_wire_element> &elements, int mvs)
{
    Cat_model_image m = cat_new_model(title, mvs);
    std::vector<int> ring;
    for (const Cat_wire_element &e : elements) ring.push_back(cat_add_wire_element(m, e).index);
    cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
    return m;
}

Cat_model_image cat_sample_model(int mvs)
{
    Cat_wire_element point{Cat_wire_kind::point, "POINT.1", 1, 6};
    point.xyz = {10, 20, 30};
    Cat_wire_element line{Cat_wire_kind::line, "LINE.1", 1, 6};
    line.line = {0, 100, {1, 1, 1}, {0, 0, 0}};
    Cat_wire_element circle{Cat_wire_kind::conic, "CIRCLE.1", 1, 6};
    circle.conic = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.0, 50, 0, 25, 0, 0, 6.283185307179586};
    return cat_wire_model("KS SAMPLE MODEL", {point, line, circle}, mvs);
}

namespace {

// The elements of cat_elements_model in ring order.
std::vector<int> add_wireframe_elements(Cat_model_image &m, int mvs, bool with_solid)
{
    // Each element gets a layer and a colour of its own, so that a mix-up between elements shows
    // in what is read. The ellipse lies in the tilted plane x = 0 at z = 10, with e = 0.6 and half
    // a turn.
    Cat_wire_element point{Cat_wire_kind::point, "POINT.1", 1, 4};
    point.xyz = {10, 20, 30};
    Cat_wire_element line{Cat_wire_kind::line, "LINE.1", 2, 3};
    line.line = {0, 10, {1, 0, 0}, {0, 5, 0}};
    Cat_wire_element circle{Cat_wire_kind::conic, "CIRCLE.1", 3, 22};
    circle.conic = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.0, 1, 2, 5, 0, 0, 6.283185307179586};
    Cat_wire_element ellipse{Cat_wire_kind::conic, "ELLIPSE.1", 4, 50};
    ellipse.conic = {{0, 0, 10}, {0, 1, 0}, {0, 0, 1}, 0.6, 0, 0, 5, 0, 0, 3.141592653589793};
    std::vector<int> ring;
    for (const Cat_wire_element &e : {point, line, circle, ellipse}) ring.push_back(cat_add_wire_element(m, e).index);
    if (with_solid) {
        const Cat_elem_ref cube =
            cat_add_element(m, 17, 0, 0, {cat_ident_subrecord(m, "CUBE.1"), cat_fsol_cube_subrecord(mvs)});
        cat_set_index_layer(m, cube.index, 5);
        cat_set_index_graphics(m, cube.index, 0x86, 7 - 1);
        ring.push_back(cube.index);
    }
    return ring;
}

}  // namespace

Cat_model_image cat_elements_model(int mvs, bool with_solid)
{
    Cat_model_image m = cat_new_model("KS ELEMENTS MODEL", mvs);
    cat_set_master_workspace(m, cat_add_workspace(m, {add_wireframe_elements(m, mvs, with_solid)}));
    return m;
}

// ---- free-form elements ------------------------------------------------------------------

Cat_segment_chain cat_whole_chain(const std::vector<Cat_poly_segment> &segments)
{
    // Takes in every segment: first is 1 and last the number of segments. The limits t0 and t1
    // keep the values a new chain starts with. No segments give last = 0.
    Cat_segment_chain chain;
    chain.first = 1;
    chain.last = static_cast<int>(segments.size());
    chain.segments = segments;
    return chain;
}

// The two segment numbers take the first double word with four bytes to spare, so that the two
// reals stay aligned at bytes 8 and 16.
Cat_subrecord cat_chain_limits_subrecord(const Cat_segment_chain &chain, int mvs)
{
    Cat_subrecord s{3, {}};
    cat_put_be16(s.data, 0, static_cast<unsigned>(chain.first) & 0xFFFF);
    cat_put_be16(s.data, 2, static_cast<unsigned>(chain.last) & 0xFFFF);
    cat_put_real(s.data, 8, chain.t0, mvs);
    cat_put_real(s.data, 16, chain.t1, mvs);
    return s;
}

Cat_subrecord cat_chain_table_subrecord(const Cat_segment_chain &chain, int kind, int mvs)
{
    Cat_subrecord s{2, {}};
    cat_put_be16(s.data, 0, static_cast<unsigned>(chain.segments.size()));
    size_t at = 8;
    for (const Cat_poly_segment &seg : chain.segments) {
        // The coefficient count is read off the first coordinate. All coordinates of a segment
        // need the same count: the size below multiplies by it, while the loop writes whatever
        // each coordinate holds, and a mismatch would put the next segment off its stated place.
        const int k = seg.coefficients.empty() ? 0 : static_cast<int>(seg.coefficients[0].size());
        const int extra = kind == CAT_CHAIN_EDGE ? 1 : 0;
        // The size in double words includes the segment's head and, for an edge, the word of patch
        // numbers. A cubic in x, y and z has 1 + 3 * 4 = 13; a straight edge in u and v has 1 + 1
        // + 2 * 2 = 6.
        const int size = 1 + extra + static_cast<int>(seg.coefficients.size()) * k;
        cat_put_be16(s.data, at, static_cast<unsigned>(size));
        cat_put_be16(s.data, at + 2, static_cast<unsigned>(k));
        at += 8;
        // The segments of an edge lie on a patch of a surface and must say which one. Curves have
        // no such word, so the kind passed here has to suit the raw type of the element.
        if (extra) {
            cat_put_be16(s.data, at, static_cast<unsigned>(seg.patch_u));
            cat_put_be16(s.data, at + 2, static_cast<unsigned>(seg.patch_v));
            at += 8;
        }
        for (const auto &coordinate : seg.coefficients)
            for (double c : coordinate) {
                cat_put_real(s.data, at, c, mvs);
                at += 8;
            }
    }
    return s;
}

// Writes the parts one after another, each as a 40-byte head and its knots. Bytes 0 and 1 of the
// first head are left for the length of the whole block, which is known after the last part.
Cat_subrecord cat_bspline_block_subrecord(const std::vector<Cat_bspline_part> &parts, int mvs, bool swapped)
{
    Cat_subrecord s{75, {}};
    size_t at = 0;
    for (const Cat_bspline_part &p : parts) {
        cat_put_be16(s.data, at + 2, static_cast<unsigned>(p.npt));
        cat_put_be16(s.data, at + 4, static_cast<unsigned>(p.ndeg));
        cat_put_be16(s.data, at + 10, static_cast<unsigned>(p.irat));
        cat_put_be16(s.data, at + 16, static_cast<unsigned>(p.itype));
        cat_put_real(s.data, at + 24, p.start, mvs);
        cat_put_real(s.data, at + 32, p.end, mvs);
        at += 40;
        // A part of type 1 writes no knots even when the list holds some, and the next head then
        // follows its own directly.
        if (p.itype != 1)
            for (double t : p.knots) {
                cat_put_real(s.data, at, t, mvs);
                at += 8;
            }
    }
    ensure(s.data, at);
    cat_put_be16(s.data, 0, static_cast<unsigned>(at / 8));
    // Swaps the bytes of the first eight halves, 16 bytes in all. That covers the total length,
    // npt, ndeg and irat of the first part but not its type at byte 16. It needs at least one
    // part, as an empty block has fewer bytes than that.
    if (swapped)
        for (size_t b = 0; b < 16; b += 2) std::swap(s.data[b], s.data[b + 1]);
    return s;
}

namespace {

// The common path of curves, curves on surfaces and edges, which differ in raw type and in the
// kind of segment table. The elements have no links, so an edge that must name a curve or a
// partner is made by cat_add_face_edge.
Cat_elem_ref add_chain_element(Cat_model_image &m, int raw_type, const Cat_segment_chain &chain, int kind,
                               const std::string &ident, const std::vector<Cat_bspline_part> &block)
{
    std::vector<Cat_subrecord> subrecords;
    if (!ident.empty()) subrecords.push_back(cat_ident_subrecord(m, ident));
    subrecords.push_back(cat_chain_limits_subrecord(chain, m.mvs));
    subrecords.push_back(cat_chain_table_subrecord(chain, kind, m.mvs));
    if (!block.empty()) subrecords.push_back(cat_bspline_block_subrecord(block, m.mvs));
    return cat_add_element(m, raw_type, 0, 0, subrecords);
}

}  // namespace

Cat_elem_ref cat_add_curve_element(Cat_model_image &m, const Cat_segment_chain &chain, const std::string &ident,
                                   const std::vector<Cat_bspline_part> &block)
{
    return add_chain_element(m, 3, chain, CAT_CHAIN_CURVE, ident, block);
}

Cat_elem_ref cat_add_dcurve_element(Cat_model_image &m, const Cat_segment_chain &chain)
{
    return add_chain_element(m, 89, chain, CAT_CHAIN_DCURVE, "", {});
}

Cat_elem_ref cat_add_edge_element(Cat_model_image &m, const Cat_segment_chain &chain)
{
    return add_chain_element(m, 249, chain, CAT_CHAIN_EDGE, "", {});
}

Cat_subrecord cat_surface_subrecord(const Cat_patch_grid &grid, int mvs)
{
    Cat_subrecord s{2, {}};
    cat_put_be16(s.data, 0, static_cast<unsigned>(grid.nu));
    cat_put_be16(s.data, 2, static_cast<unsigned>(grid.nv));
    size_t at = 32;
    for (const Cat_patch &p : grid.patches) {
        const size_t n = static_cast<size_t>(p.ku) * p.kv;
        // The patch size counts its head of five double words and three coordinates of ku * kv
        // terms: for 4 by 2 terms it is 5 + 3 * 8 = 29.
        cat_put_be16(s.data, at, static_cast<unsigned>(5 + 3 * n));
        cat_put_be16(s.data, at + 2, static_cast<unsigned>(p.ku));
        cat_put_be16(s.data, at + 4, static_cast<unsigned>(p.kv));
        at += 40;
        for (const std::vector<double> *c : {&p.x, &p.y, &p.z})
            for (size_t i = 0; i < n; ++i) {
                // A coordinate with fewer than n coefficients is filled with zeros, and more than
                // n are dropped, so the patch matches the size stated in its head.
                cat_put_real(s.data, at, i < c->size() ? (*c)[i] : 0.0, mvs);
                at += 8;
            }
    }
    return s;
}

Cat_elem_ref cat_add_surface_element(Cat_model_image &m, const Cat_patch_grid &grid, const std::string &ident,
                                     const std::vector<Cat_bspline_part> &block)
{
    std::vector<Cat_subrecord> subrecords;
    if (!ident.empty()) subrecords.push_back(cat_ident_subrecord(m, ident));
    subrecords.push_back(cat_surface_subrecord(grid, m.mvs));
    if (!block.empty()) subrecords.push_back(cat_bspline_block_subrecord(block, m.mvs));
    return cat_add_element(m, 5, 0, 0, subrecords);
}

Cat_elem_ref cat_add_plane_element(Cat_model_image &m, const std::array<double, 3> &origin,
                                   const std::array<double, 3> &u, const std::array<double, 3> &v,
                                   const std::string &ident)
{
    // Interleaved by coordinate, as in the plane of a conic: origin (1, 2, 3), u (2, 0, 0) and v
    // (0, 3, 0) are stored as 1 2 0, 2 0 3, 3 0 0.
    std::vector<double> frame(9);
    for (int i = 0; i < 3; ++i) {
        frame[3 * i] = origin[i];
        frame[3 * i + 1] = u[i];
        frame[3 * i + 2] = v[i];
    }
    std::vector<Cat_subrecord> subrecords;
    if (!ident.empty()) subrecords.push_back(cat_ident_subrecord(m, ident));
    subrecords.push_back(cat_reals_subrecord(2, frame, m.mvs));
    return cat_add_element(m, 4, 0, 0, subrecords);
}

// Each block is a head double word with its item count and lock, the three reals of its point, and
// then the items. An item is one double word for its kind followed by its values. The number of
// values is not stored, so the reader has to know it from the kind.
Cat_subrecord cat_constraint_subrecord(const std::vector<Cat_cst_block> &blocks, int mvs)
{
    Cat_subrecord s{2, {}};
    cat_put_be16(s.data, 2, static_cast<unsigned>(blocks.size()));
    size_t at = 8;
    for (const Cat_cst_block &b : blocks) {
        cat_put_be16(s.data, at, static_cast<unsigned>(b.items.size()));
        cat_put_be16(s.data, at + 4, static_cast<unsigned>(b.lock));
        at += 8;
        for (double c : b.point) {
            cat_put_real(s.data, at, c, mvs);
            at += 8;
        }
        for (const Cat_cst_item &item : b.items) {
            cat_put_be16(s.data, at, static_cast<unsigned>(item.kind));
            at += 8;
            for (double v : item.values) {
                cat_put_real(s.data, at, v, mvs);
                at += 8;
            }
        }
    }
    // The next block's head word that the reader skips after the last one.
    ensure(s.data, at + 8);
    return s;
}

Cat_elem_ref cat_add_constraint_element(Cat_model_image &m, const std::vector<Cat_cst_block> &blocks,
                                        const std::string &ident)
{
    std::vector<Cat_subrecord> subrecords;
    if (!ident.empty()) subrecords.push_back(cat_ident_subrecord(m, ident));
    subrecords.push_back(cat_constraint_subrecord(blocks, m.mvs));
    return cat_add_element(m, 14, 0, 0, subrecords);
}

namespace {

// Writes at a fixed offset and does not pad, unlike append_halves. The caller works out where the
// next part begins.
void put_halves_at(Cat_bytes &b, size_t at, const std::vector<int> &values)
{
    for (size_t k = 0; k < values.size(); ++k) cat_put_be16(b, at + 2 * k, static_cast<unsigned>(values[k]) & 0xFFFF);
}

// Multiplicities four to a double word, then the distinct knots.
size_t put_knot_part(Cat_bytes &b, size_t at, const std::vector<int> &mults, const std::vector<double> &knots,
                     int mvs)
{
    put_halves_at(b, at, mults);
    // The offset moves on by whole double words: five multiplicities take 16 bytes, the last six
    // of them left zero. The reader must round in the same way to find the knots.
    at += 8 * ((mults.size() + 3) / 4);
    for (double k : knots) {
        cat_put_real(b, at, k, mvs);
        at += 8;
    }
    return at;
}

}  // namespace

namespace {

// Returns the offset just past the last value, so that calls can be chained. An empty list returns
// the offset unchanged.
size_t put_reals_at(Cat_bytes &b, size_t at, const std::vector<double> &values, int mvs)
{
    for (double v : values) {
        cat_put_real(b, at, v, mvs);
        at += 8;
    }
    return at;
}

size_t put_poles_at(Cat_bytes &b, size_t at, const std::vector<std::array<double, 3>> &poles, int mvs)
{
    for (const auto &p : poles) at = put_reals_at(b, at, {p[0], p[1], p[2]}, mvs);
    return at;
}

// The element of a NURBS sub-record 2 and its ranges in sub-record 3.
Cat_elem_ref add_nurbs_element(Cat_model_image &m, int raw_type, const Cat_subrecord &data,
                               const std::vector<double> &range, const std::string &ident)
{
    std::vector<Cat_subrecord> subrecords;
    if (!ident.empty()) subrecords.push_back(cat_ident_subrecord(m, ident));
    subrecords.push_back(data);
    // The ranges start at double 1 of the sub-record, and double 0 stays zero.
    std::vector<double> values = {0.0};
    values.insert(values.end(), range.begin(), range.end());
    subrecords.push_back(cat_reals_subrecord(3, values, m.mvs));
    return cat_add_element(m, raw_type, 0, 0, subrecords);
}

}  // namespace

// The counts stand in the head and the rest is packed without marks: poles, multiplicities, knots,
// weights. Each part is found by adding up the lengths before it, so the counts must match the
// lists. Weights are written as given, whatever rational says.
Cat_elem_ref cat_add_nurbs_curve_element(Cat_model_image &m, const Cat_nurbs_curve &c, const std::string &ident)
{
    Cat_subrecord data{2, {}};
    put_halves_at(data.data, 4, {c.degree, static_cast<int>(c.knots.size()), static_cast<int>(c.poles.size())});
    put_halves_at(data.data, 14, {c.rational});
    size_t at = put_poles_at(data.data, 16, c.poles, m.mvs);
    at = put_knot_part(data.data, at, c.mults, c.knots, m.mvs);
    put_reals_at(data.data, at, c.weights, m.mvs);
    return add_nurbs_element(m, 46, data, {c.start, c.end}, ident);
}

Cat_elem_ref cat_add_nurbs_surface_element(Cat_model_image &m, const Cat_nurbs_surface &s, const std::string &ident)
{
    Cat_subrecord data{2, {}};
    put_halves_at(data.data, 4,
                  {s.degree_u, s.degree_v, static_cast<int>(s.uknots.size()), static_cast<int>(s.vknots.size()), s.nu,
                   s.nv});
    put_halves_at(data.data, 20, {s.rational});
    // The poles begin at byte 24, one double word later than in a curve, because the head holds
    // two degrees and four counts.
    size_t at = put_poles_at(data.data, 24, s.poles, m.mvs);
    at = put_knot_part(data.data, at, s.umults, s.uknots, m.mvs);
    at = put_knot_part(data.data, at, s.vmults, s.vknots, m.mvs);
    put_reals_at(data.data, at, s.weights, m.mvs);
    return add_nurbs_element(m, 47, data, {s.range[0], s.range[1], s.range[2], s.range[3]}, ident);
}

Cat_nurbs_surface cat_bilinear_nurbs_surface()
{
    Cat_nurbs_surface s;
    s.degree_u = s.degree_v = 1;
    s.nu = s.nv = 2;
    // Three corners lie in z = 0 and the corner (1, 1) is raised to 1, so the surface is z = x *
    // y. Each direction has degree 1 and two poles, and the multiplicities 2 + 2 = 4 are poles +
    // degree + 1.
    s.poles = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}};
    s.weights = {1, 1, 1, 1};
    s.umults = s.vmults = {2, 2};
    s.uknots = s.vknots = {0, 1};
    return s;
}

namespace {

// x = t, y = t^3 over 0 .. 2, split at t = 1.
std::vector<Cat_poly_segment> cubic_segments()
{
    Cat_poly_segment a, b;
    a.coefficients = {{0, 1, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}};
    // Each segment has its own parameter starting at 0, so the second is the cubic expanded about
    // t = 1: (1 + s)^3 = 1 + 3s + 3s^2 + s^3. At s = 0 it gives 1, where the first segment ends.
    b.coefficients = {{1, 1, 0, 0}, {1, 3, 3, 1}, {0, 0, 0, 0}};
    return {a, b};
}

// Appends the free-form elements to m; their INDEX pointers.
std::vector<int> add_freeform_elements(Cat_model_image &m)
{
    std::vector<Cat_elem_ref> refs;
    refs.push_back(cat_add_curve_element(m, cat_whole_chain(cubic_segments()), "CURVE.1"));
    // This part is attached to the same segments as CURVE.1, so the two elements have the same
    // shape and differ in their ident and the B-spline block.
    Cat_bspline_part curve_part;
    curve_part.npt = 5;
    curve_part.ndeg = 3;
    curve_part.end = 10.0;
    refs.push_back(cat_add_curve_element(m, cat_whole_chain(cubic_segments()), "BCURVE.1", {curve_part}));

    // x = 5 + 10 u, y = 10 v, z = u^2 + 2 u v + v^3.
    refs.push_back(cat_add_bicubic_patch(m, "SURFACE.1"));

    // x = t, y = v, z = t^3 over t in 0 .. 2, v in 0 .. 1, as two patches.
    Cat_patch left, right;
    // The coefficients run through the powers of t first and then through those of v: with four
    // powers of t, place 3 is t^3 and place 4 is v. The right patch is expanded about t = 1, as
    // the second cubic segment is.
    left.ku = right.ku = 4;
    left.kv = right.kv = 2;
    left.x = {0, 1, 0, 0, 0, 0, 0, 0};
    left.y = {0, 0, 0, 0, 1, 0, 0, 0};
    left.z = {0, 0, 0, 1, 0, 0, 0, 0};
    right.x = {1, 1, 0, 0, 0, 0, 0, 0};
    right.y = left.y;
    right.z = {1, 3, 3, 1, 0, 0, 0, 0};
    Cat_bspline_part u_part, v_part;
    u_part.npt = 5;
    u_part.ndeg = 3;
    u_part.end = 2.0;
    v_part.npt = 2;
    v_part.ndeg = 1;
    refs.push_back(cat_add_surface_element(m, Cat_patch_grid{2, 1, {left, right}}, "BSURFACE.1", {u_part, v_part}));

    refs.push_back(cat_add_plane_element(m, {1, 2, 3}, {2, 0, 0}, {0, 3, 0}, "PLANE.1"));
    refs.push_back(cat_add_constraint_element(
        m, {Cat_cst_block{1, {1, 0, 0}, {Cat_cst_item{1, {0, 0, 1}}}},
            Cat_cst_block{0, {2, 0, 0}, {Cat_cst_item{2, {1, 0, 0}}, Cat_cst_item{5, {0.5}}}}},
        "CST.1"));

    Cat_nurbs_curve ncurve;
    ncurve.degree = 3;
    ncurve.poles = {{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}};
    ncurve.weights = {1, 1, 1, 1};
    // Four equal knots at each end with four poles of degree 3 make a single Bezier arc: 4 + 4 = 4
    // + 3 + 1.
    ncurve.mults = {4, 4};
    ncurve.knots = {0, 1};
    refs.push_back(cat_add_nurbs_curve_element(m, ncurve, "NCURVE.1"));
    const Cat_nurbs_surface nsurface = cat_bilinear_nurbs_surface();
    refs.push_back(cat_add_nurbs_surface_element(m, nsurface, "NSURFACE.1"));

    std::vector<int> ring;
    // Eight elements take layers 10 to 17 in the order made. The wireframe elements use layers 1
    // to 4, so the two sets stay apart when they share a model.
    int layer = 10;
    for (const Cat_elem_ref &r : refs) {
        cat_set_index_layer(m, r.index, layer++);
        cat_set_index_graphics(m, r.index, 0x86, 0x02);
        ring.push_back(r.index);
    }
    return ring;
}

}  // namespace

Cat_model_image cat_freeform_model(int mvs, bool with_wireframe)
{
    Cat_model_image m = cat_new_model(with_wireframe ? "KS ELEMENTS MODEL" : "KS FREEFORM MODEL", mvs);
    std::vector<int> ring;
    if (with_wireframe) ring = add_wireframe_elements(m, mvs, false);
    const std::vector<int> freeform = add_freeform_elements(m);
    ring.insert(ring.end(), freeform.begin(), freeform.end());
    cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
    return m;
}

// Makes count elements, points and lines in turn, from arithmetic on k alone, so the same count
// gives the same model. The count must not be negative; 0 gives a master workspace with an empty
// ring.
Cat_model_image cat_points_lines_model(int count, int mvs)
{
    Cat_model_image m = cat_new_model("KS POINTS AND LINES", mvs);
    std::vector<int> members;
    members.reserve(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        const double x = std::fmod(k * 0.37, 1000.0), y = std::fmod(k * 0.11, 500.0), z = 0.01 * (k % 100);
        // A point and the line after it share a number: k = 0 is POINT.1, k = 1 is LINE.1 and k =
        // 2 is POINT.2.
        const std::string number = std::to_string(k / 2 + 1);
        const Cat_elem_ref e =
            k % 2 == 0 ? cat_add_element(m, 1, 0, 0,
                                         {cat_ident_subrecord(m, "POINT." + number), cat_reals_subrecord(2, {x, y, z}, mvs)})
                       : cat_add_element(m, 2, 0, 0,
                                         {cat_ident_subrecord(m, "LINE." + number), cat_reals_subrecord(3, {0.0, 1.0}, mvs),
                                          cat_reals_subrecord(2, {5.0, 2.0, 1.0, x, y, z}, mvs)});
        cat_set_index_layer(m, e.index, 1 + k % 7);
        cat_set_index_graphics(m, e.index, 0xC6, 0x05);
        members.push_back(e.index);
    }
    cat_set_master_workspace(m, cat_add_workspace(m, {members}));
    return m;
}

// ---- texts, axis systems and bars ------------------------------------------------------------

namespace {

void put_triple(Cat_bytes &b, size_t at, const std::array<double, 3> &v, int mvs)
{
    for (int i = 0; i < 3; ++i) cat_put_real(b, at + 8 * static_cast<size_t>(i), v[i], mvs);
}

}  // namespace

// Texts follow one another in one sub-record, each stating its length in double words so that the
// next can be found. A text is 40 bytes of head, its characters rounded up to 8 and, if asked for,
// 64 bytes of attributes: HELLO with attributes is 40 + 8 + 64 = 112 bytes, length 14.
Cat_subrecord cat_text_subrecord(const std::vector<Cat_text_def> &texts, int mvs)
{
    Cat_subrecord s{4, {}};
    for (const Cat_text_def &t : texts) {
        // Raw characters go in as they are, which allows bytes that the encoding table would turn
        // into blanks.
        Cat_bytes chars = t.raw ? Cat_bytes(t.chars.begin(), t.chars.end()) : cat_text_bytes(t.chars, mvs);
        const size_t a = 40 + 8 * ((chars.size() + 7) / 8);
        const size_t length = t.attributes ? a + 64 : a;
        Cat_bytes r(length, 0);
        cat_put_be16(r, 2, static_cast<unsigned>(length / 8));
        put_triple(r, 8, t.position, mvs);
        // A count of zero or more is written in place of the real one, so a test can claim more or
        // fewer characters than the record holds.
        cat_put_be16(r, 34, static_cast<unsigned>(t.count >= 0 ? t.count : static_cast<int>(chars.size())));
        cat_put_be32(r, 36, static_cast<uint32_t>(t.angle));
        for (size_t k = 0; k < chars.size(); ++k) r[40 + k] = chars[k];
        if (t.attributes) {
            // Colour, size and thickness count from 1 outside and from 0 here, so each must be at
            // least 1.
            r[a + 1] = static_cast<unsigned char>(t.colour - 1);
            r[a + 2] = static_cast<unsigned char>(t.size - 1);
            r[a + 3] = static_cast<unsigned char>(t.thickness - 1);
            // The high bit is set when the text has no colour of its own, the reverse of the flag
            // in the definition.
            r[a + 4] = static_cast<unsigned char>((t.centred ? 1 : 0) | (t.own_colour ? 0 : 0x80));
            r[a + 6] = static_cast<unsigned char>((t.fixed ? 1 : 0) | (t.shown ? 2 : 0));
            r[a + 7] = t.italic ? 1 : 0;
            // Eight blanks are added before cutting to 8, so a short or empty font name fills its
            // field with encoded blanks and a long one is cut.
            Cat_bytes font = cat_text_bytes((t.font + "        ").substr(0, 8), mvs);
            for (size_t k = 0; k < 8; ++k) r[a + 8 + k] = font[k];
            put_triple(r, a + 16, t.base, mvs);
            put_triple(r, a + 40, t.up, mvs);
        }
        s.data.insert(s.data.end(), r.begin(), r.end());
    }
    return s;
}

Cat_elem_ref cat_add_axis_element(Cat_model_image &m, const std::array<double, 3> &x, const std::array<double, 3> &y,
                                  const std::array<double, 3> &z, const std::array<double, 3> &origin,
                                  const std::string &ident, const std::vector<Cat_text_def> &texts)
{
    std::vector<Cat_subrecord> subs;
    if (!ident.empty()) subs.push_back(cat_ident_subrecord(m, ident));
    Cat_subrecord geometry{2, {}};
    // The four vectors are stored whole, one after another, and not interleaved by coordinate as
    // in a plane.
    put_triple(geometry.data, 0, x, m.mvs);
    put_triple(geometry.data, 24, y, m.mvs);
    put_triple(geometry.data, 48, z, m.mvs);
    put_triple(geometry.data, 72, origin, m.mvs);
    subs.push_back(geometry);
    if (!texts.empty()) subs.push_back(cat_text_subrecord(texts, m.mvs));
    return cat_add_element(m, 8, 0, 0, subs);
}

Cat_elem_ref cat_add_str_element(Cat_model_image &m, const std::array<double, 3> &p1, const std::array<double, 3> &p2,
                                 const std::array<double, 3> &x, const std::vector<std::array<double, 2>> &vertices,
                                 const std::string &ident)
{
    std::vector<Cat_subrecord> subs;
    if (!ident.empty()) subs.push_back(cat_ident_subrecord(m, ident));
    Cat_subrecord geometry{2, {}};
    put_triple(geometry.data, 8 * 6, p1, m.mvs);
    put_triple(geometry.data, 8 * 9, p2, m.mvs);
    put_triple(geometry.data, 8 * 12, x, m.mvs);
    // Writing a zero at double 20 stretches the record to 21 doubles. The vectors alone would end
    // it after double 14.
    cat_put_real(geometry.data, 8 * 20, 0.0, m.mvs);
    subs.push_back(geometry);
    Cat_subrecord members{41, {}};
    cat_put_be16(members.data, 32, static_cast<unsigned>(vertices.size()));
    for (size_t k = 0; k < vertices.size(); ++k) {
        cat_put_real(members.data, 8 * (5 + 2 * k), vertices[k][0], m.mvs);
        cat_put_real(members.data, 8 * (6 + 2 * k), vertices[k][1], m.mvs);
    }
    // The vertices are pairs from double 5 on, and one more zero double is kept after the last:
    // four vertices give 8 * 13 + 8 = 112 bytes.
    members.data.resize(8 * (5 + 2 * vertices.size()) + 8, 0);
    subs.push_back(members);
    return cat_add_element(m, 18, 0, 0, subs);
}

Cat_elem_ref cat_add_gpr_element(Cat_model_image &m, int form, const std::array<double, 3> &origin,
                                 const std::array<double, 3> &x, const std::array<double, 3> &third, double a,
                                 double b, double value, double radius, const std::string &ident)
{
    std::vector<Cat_subrecord> subs;
    if (!ident.empty()) subs.push_back(cat_ident_subrecord(m, ident));
    // Form 2 has its own sub-record type, and any other form gets the first one. The layout is the
    // same for both, with the third vector and the four values in the same places.
    Cat_subrecord g{form == 2 ? 11915 : 11886, {}};
    put_triple(g.data, 8 * 2, origin, m.mvs);
    put_triple(g.data, 8 * 5, x, m.mvs);
    put_triple(g.data, 8 * 8, third, m.mvs);
    cat_put_real(g.data, 8 * 11, a, m.mvs);
    cat_put_real(g.data, 8 * 12, b, m.mvs);
    cat_put_real(g.data, 8 * 13, value, m.mvs);
    cat_put_real(g.data, 8 * 14, radius, m.mvs);
    subs.push_back(g);
    return cat_add_element(m, 21, 101, 0, subs);
}

// ---- pipes and composite curves --------------------------------------------------------------

Cat_elem_ref cat_add_pipe(Cat_model_image &m, const Cat_pipe_def &pipe)
{
    std::vector<Cat_subrecord> own;
    if (!pipe.ident.empty()) own.push_back(cat_ident_subrecord(m, pipe.ident));
    const Cat_elem_ref element = cat_add_element(m, 131, 0, 3, own);
    cat_set_index_graphics(m, element.index, 0x84, 0x05);
    // The anchor is an INDEX record without data. It must exist before the chain is built, since
    // the chain starts and ends there.
    const int anchor = cat_add_index_record(m, 23, 0, 2);
    for (int k = 1; k <= 3; ++k) cat_set_link(m, element.index, k, anchor);
    std::vector<int> nodes;
    for (const Cat_pipe_node &n : pipe.nodes) {
        Cat_subrecord diameter{41, {}};
        cat_put_real(diameter.data, 16, n.diameter, m.mvs);
        // The zero after the diameter makes the sub-record 32 bytes long, where the diameter alone
        // would end it at 24.
        cat_put_real(diameter.data, 24, 0.0, m.mvs);
        nodes.push_back(cat_add_element(m, 21, 0, 0,
                                        {cat_reals_subrecord(2, {n.point[0], n.point[1], n.point[2], n.direction[0],
                                                                 n.direction[1], n.direction[2]},
                                                             m.mvs),
                                         diameter})
                            .index);
    }
    std::vector<int> groups;
    for (const std::string &g : pipe.groups) {
        const Cat_elem_ref group = cat_add_element(m, 24, 4, 0, {cat_ident_subrecord(m, g)});
        cat_set_index_graphics(m, group.index, 0x84, 0x07);
        groups.push_back(group.index);
    }
    int previous = anchor;
    for (const Cat_pipe_segment &seg : pipe.segments) {
        std::vector<Cat_subrecord> subs;
        if (!seg.ident.empty()) subs.push_back(cat_ident_subrecord(m, seg.ident));
        if (seg.kind == 2 && seg.with_conic) subs.push_back(cat_reals_subrecord(2, seg.conic, m.mvs));
        if (seg.kind == 3) {
            subs.push_back(cat_chain_limits_subrecord(seg.chain, m.mvs));
            subs.push_back(cat_chain_table_subrecord(seg.chain, CAT_CHAIN_CURVE, m.mvs));
        }
        // Links 5 and 6 exist just for a segment with a group; a negative group means none.
        const int links = seg.group >= 0 ? 6 : 4;
        const Cat_elem_ref e = cat_add_element(m, 24, seg.kind, links, subs);
        cat_set_index_graphics(m, e.index, 0x84, static_cast<unsigned>(seg.colour));
        cat_set_index_layer(m, e.index, 2);
        // first and second are places in pipe.nodes counted from 0, and group is a place in
        // pipe.groups. None of them is checked, so they must be in range.
        cat_set_link(m, e.index, 3, nodes[static_cast<size_t>(seg.first)]);
        cat_set_link(m, e.index, 4, nodes[static_cast<size_t>(seg.second)]);
        if (seg.group >= 0) {
            cat_set_link(m, e.index, 5, groups[static_cast<size_t>(seg.group)]);
            cat_set_link(m, e.index, 6, groups[static_cast<size_t>(seg.group)]);
        }
        cat_set_link(m, previous, 2, e.index);
        previous = e.index;
    }
    // Closes the chain. A pipe without segments has previous still at the anchor, which then
    // points at itself.
    cat_set_link(m, previous, 2, anchor);
    return element;
}

Cat_elem_ref cat_add_single_pipe(Cat_model_image &m, const Cat_segment_chain &chain, double diameter,
                                 const std::string &ident)
{
    std::vector<Cat_subrecord> subs;
    if (!ident.empty()) subs.push_back(cat_ident_subrecord(m, ident));
    subs.push_back(cat_chain_limits_subrecord(chain, m.mvs));
    subs.push_back(cat_chain_table_subrecord(chain, CAT_CHAIN_CURVE, m.mvs));
    Cat_subrecord d{41, {}};
    // In this element the diameter is at byte 0 of its sub-record, while in a pipe node it is at
    // byte 16.
    cat_put_real(d.data, 0, diameter, m.mvs);
    cat_put_real(d.data, 8, 0.0, m.mvs);
    subs.push_back(d);
    const Cat_elem_ref e = cat_add_element(m, 21, 103, 0, subs);
    cat_set_index_graphics(m, e.index, 0x84, 0x05);
    return e;
}

// The curve leads to its first member through link 2, and each member leads to the next in the
// same way. The last member's link 2 is not touched, so the count in sub-record 2 and the empty
// link both mark the end. Every member needs at least two links, and a member can be in one chain.
Cat_elem_ref cat_add_ccv(Cat_model_image &m, const std::vector<int> &members, const std::string &ident, int count)
{
    std::vector<Cat_subrecord> subs;
    if (!ident.empty()) subs.push_back(cat_ident_subrecord(m, ident));
    // A count of zero or more replaces the true number of members, for a record that disagrees
    // with its chain.
    subs.push_back(cat_halves_subrecord(2, {static_cast<unsigned>(count >= 0 ? count : static_cast<int>(members.size()))}));
    const Cat_elem_ref e = cat_add_element(m, 12, 0, 2, subs);
    cat_set_index_graphics(m, e.index, 0x84, 0x05);
    int previous = e.index;
    for (int member : members) {
        cat_set_link(m, previous, 2, member);
        previous = member;
    }
    return e;
}

// The members are made with two links although they set none: cat_add_ccv uses link 2 to string
// them together. The INDEX pointer is returned because that is all the chain needs.
int cat_add_line_member(Cat_model_image &m, const std::array<double, 3> &origin, const std::array<double, 3> &direction,
                        double t0, double t1)
{
    return cat_add_element(m, 0xF6, 0, 2,
                           {cat_reals_subrecord(3, {t0, t1}, m.mvs),
                            cat_reals_subrecord(2, {direction[0], direction[1], direction[2], origin[0], origin[1],
                                                    origin[2]},
                                                m.mvs)})
        .index;
}

int cat_add_curve_member(Cat_model_image &m, const Cat_segment_chain &chain)
{
    return cat_add_element(m, 0xF7, 0, 2,
                           {cat_chain_limits_subrecord(chain, m.mvs),
                            cat_chain_table_subrecord(chain, CAT_CHAIN_CURVE, m.mvs)})
        .index;
}

int cat_add_conic_member(Cat_model_image &m, const Cat_conic_def &c)
{
    // The conic has five links so that link 5 can hold its plane while link 2 stays free for the
    // chain.
    const Cat_elem_ref plane = add_conic_plane(m, c);
    const Cat_elem_ref conic = cat_add_element(
        m, 0xF8, 0, 5, {cat_reals_subrecord(2, {c.e, c.u, c.v, c.a, c.theta, c.start, c.end}, m.mvs)});
    cat_set_link(m, conic.index, 5, plane.index);
    return conic.index;
}

Cat_model_image cat_readme_model(int mvs, bool with_left_axis)
{
    Cat_model_image m = cat_new_model("KS ELEMENTS MODEL", mvs);
    std::vector<int> ring = add_wireframe_elements(m, mvs, false);
    std::vector<int> extras;
    extras.push_back(cat_add_axis_element(m, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, "*AXS1").index);
    extras.push_back(cat_add_axis_element(m, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}, "AXIS.1").index);
    if (with_left_axis)
        extras.push_back(cat_add_axis_element(m, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 0}, "LEFT.1").index);
    Cat_text_def hello;
    hello.position = {5, 5, 0};
    hello.chars = "HELLO";
    extras.push_back(cat_add_element(m, 1, 0, 0,
                                     {cat_ident_subrecord(m, "TEXTPT.1"), cat_reals_subrecord(2, {5, 5, 0}, mvs),
                                      cat_text_subrecord({hello}, mvs)})
                         .index);
    Cat_poly_segment up;
    // The three members meet end to end: the line runs to (10, 0), the arc about (10, 5) with
    // radius 5 turns from there to (15, 5), and this segment goes on to (15, 10).
    up.coefficients = {{15, 0}, {5, 5}, {0, 0}};
    const int line = cat_add_line_member(m, {0, 0, 0}, {1, 0, 0}, 0, 10);
    const int arc = cat_add_conic_member(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0, 10, 5, 5, 0, -1.5707963267948966, 0});
    const int curve = cat_add_curve_member(m, cat_whole_chain({up}));
    extras.push_back(cat_add_ccv(m, {line, arc, curve}, "CCV.1").index);
    Cat_pipe_def pipe;
    pipe.ident = "PIPE.1";
    // The nodes fit the segments: straight from (0, 0) to (10, 0), a bend of radius 1 about (10,
    // 1) to (11, 1), and straight on to (11, 11).
    pipe.nodes = {{{0, 0, 0}, {1, 0, 0}}, {{10, 0, 0}, {-1, 0, 0}}, {{11, 1, 0}, {0, 1, 0}}, {{11, 11, 0}, {0, 1, 0}}};
    Cat_pipe_segment s1;
    s1.ident = "S1";
    s1.first = 0;
    s1.second = 1;
    Cat_pipe_segment bend;
    bend.kind = 2;
    bend.first = 1;
    bend.second = 2;
    bend.ident = "B1";
    // The seven values of a conic, as in cat_add_conic_element, are followed by nine for its
    // plane, interleaved by coordinate: here the origin is zero and the axes are x and y.
    bend.conic = {0, 10, 1, 1, 0, -1.5707963267948966, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    Cat_pipe_segment s3;
    s3.first = 2;
    s3.second = 3;
    pipe.segments = {s1, bend, s3};
    extras.push_back(cat_add_pipe(m, pipe).index);
    Cat_poly_segment along;
    along.coefficients = {{0, 0}, {20, 0}, {0, 10}};
    extras.push_back(cat_add_single_pipe(m, cat_whole_chain({along}), 4, "SPIPE.1").index);
    extras.push_back(
        cat_add_str_element(m, {0, 30, 0}, {0, 30, 10}, {1, 0, 0}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, "STR.1").index);
    extras.push_back(cat_add_gpr_element(m, 1, {0, 40, 0}, {1, 0, 0}, {0, 1, 0}, 5, 2, 100, 0, "GPR.1").index);
    extras.push_back(cat_add_gpr_element(m, 2, {0, 60, 0}, {1, 0, 0}, {0, 0, 1}, 5, 2, 90, 50, "GPR.2").index);
    // Graphics and layer are set for all of these at the end, over what cat_add_ccv, cat_add_pipe
    // and cat_add_single_pipe set on their own. The wireframe elements are not in the list and
    // keep theirs.
    for (int index : extras) {
        cat_set_index_graphics(m, index, 0x84, 0x05);
        cat_set_index_layer(m, index, 6);
    }
    ring.insert(ring.end(), extras.begin(), extras.end());
    cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
    return m;
}

// ---- exact faces, volumes, skins and Skd elements ------------------------------------------

Cat_elem_ref cat_add_face_edge(Cat_model_image &m, const Cat_segment_chain &uv, int curve)
{
    const Cat_elem_ref e = cat_add_element(m, 249, 0, 2,
                                           {cat_chain_limits_subrecord(uv, m.mvs),
                                            cat_chain_table_subrecord(uv, CAT_CHAIN_EDGE, m.mvs)});
    // Link 2 names either the curve in space or, after cat_pair_face_edges, the partner edge on
    // the next face. Zero or less leaves it empty.
    if (curve > 0) cat_set_link(m, e.index, 2, curve);
    return e;
}

// Each edge names the other. This replaces a curve set in the same link, so an edge has a curve or
// a partner but not both.
void cat_pair_face_edges(Cat_model_image &m, int edge1, int edge2)
{
    cat_set_link(m, edge1, 2, edge2);
    cat_set_link(m, edge2, 2, edge1);
}

Cat_segment_chain cat_uv_line_chain(double u0, double v0, double u1, double v1)
{
    Cat_poly_segment s;
    // The two coordinates are u and v, each as a start and a difference, so parameter 0 is (u0,
    // v0) and 1 is (u1, v1).
    s.coefficients = {{u0, u1 - u0}, {v0, v1 - v0}};
    return cat_whole_chain({s});
}

Cat_elem_ref cat_add_face_element(Cat_model_image &m, int support, const std::vector<std::vector<int>> &loops,
                                  const std::string &ident, const std::vector<Cat_subrecord> &extra)
{
    // The table is the number of loops and then the edges in each, while the edges themselves go
    // into one list in loop order: loops of 4 and 3 edges give 2, 4, 3 and seven links.
    std::vector<unsigned> table{static_cast<unsigned>(loops.size())};
    std::vector<int> edges;
    for (const auto &loop : loops) {
        table.push_back(static_cast<unsigned>(loop.size()));
        edges.insert(edges.end(), loop.begin(), loop.end());
    }
    return cat_add_face_with_table(m, support, edges, table, ident, extra);
}

// The table is written as given and not compared with the edges, so a caller can make a face whose
// loops claim edges it does not have.
Cat_elem_ref cat_add_face_with_table(Cat_model_image &m, int support, const std::vector<int> &edges,
                                     const std::vector<unsigned> &table, const std::string &ident,
                                     const std::vector<Cat_subrecord> &extra)
{
    std::vector<Cat_subrecord> subrecords;
    if (!ident.empty()) subrecords.push_back(cat_ident_subrecord(m, ident));
    subrecords.push_back(cat_halves_subrecord(2, table));
    subrecords.insert(subrecords.end(), extra.begin(), extra.end());
    // The support is reached in two steps: link 1 of the face names this record, which has no
    // data, and its link 3 names the surface. The edges therefore begin at link 2 of the face.
    const int record = cat_add_index_record(m, 0xF0, 0, 3);
    cat_set_link(m, record, 3, support);
    const Cat_elem_ref face = cat_add_element(m, 6, 0, static_cast<int>(edges.size()) + 1, subrecords);
    cat_set_link(m, face.index, 1, record);
    for (size_t k = 0; k < edges.size(); ++k) cat_set_link(m, face.index, static_cast<int>(k) + 2, edges[k]);
    return face;
}

namespace {

// Members take links 1 onward in the order given, and the link count is their number. Shell sizes
// and senses kept in sub-records refer to this order.
Cat_elem_ref add_listing_element(Cat_model_image &m, int raw_type, int subtype, const std::vector<int> &members,
                                 const std::vector<Cat_subrecord> &subrecords)
{
    const Cat_elem_ref e = cat_add_element(m, raw_type, subtype, static_cast<int>(members.size()), subrecords);
    for (size_t k = 0; k < members.size(); ++k) cat_set_link(m, e.index, static_cast<int>(k) + 1, members[k]);
    return e;
}

}  // namespace

Cat_elem_ref cat_add_volume_element(Cat_model_image &m, const std::vector<int> &faces,
                                    const std::vector<Cat_subrecord> &subrecords)
{
    return add_listing_element(m, 254, 0, faces, subrecords);
}

Cat_subrecord cat_volume_shell_subrecord(int type, const std::vector<int> &faces_per_shell,
                                         const std::vector<int> &senses)
{
    Cat_subrecord s{type, {}};
    const size_t n = faces_per_shell.size();
    cat_put_be16(s.data, 0, static_cast<unsigned>(n));
    for (size_t k = 0; k < n; ++k) cat_put_be16(s.data, 2 * (k + 1), static_cast<unsigned>(faces_per_shell[k]));
    // The senses start on a double word after the counts: at byte 8 for one or two shells and at
    // byte 16 for three, even though four halves just fill the first eight bytes.
    const size_t at = 8 * ((n + 1) / 4) + 8;
    for (size_t k = 0; k < senses.size(); ++k) cat_put_byte(s.data, at + k, static_cast<unsigned>(senses[k]));
    return s;
}

Cat_subrecord cat_volume_colour_subrecord(const std::vector<Cat_colour_group> &groups)
{
    Cat_subrecord s{2, {}};
    cat_put_be32(s.data, 0, static_cast<uint32_t>(groups.size()));
    size_t at = 40;
    for (const Cat_colour_group &g : groups) {
        cat_put_be16(s.data, at + 2, static_cast<unsigned>(g.faces.size()));
        cat_put_byte(s.data, at + 4, static_cast<unsigned>(g.flag));
        cat_put_byte(s.data, at + 5, static_cast<unsigned>(g.colour));
        for (size_t k = 0; k < g.faces.size(); ++k)
            cat_put_be32(s.data, at + 16 + 4 * k, static_cast<uint32_t>(g.faces[k]));
        // A group is 16 bytes of head and four bytes per face, rounded up to a double word: three
        // faces take 16 + 16 = 32 bytes.
        at += 16 + 8 * ((g.faces.size() + 1) / 2);
    }
    ensure(s.data, at);
    return s;
}

Cat_elem_ref cat_add_skin_element(Cat_model_image &m, const std::vector<int> &faces,
                                  const std::vector<Cat_subrecord> &subrecords)
{
    return add_listing_element(m, 253, 52, faces, subrecords);
}

Cat_subrecord cat_skin_offset_subrecord(int scale, const std::vector<double> &offsets, int mvs)
{
    Cat_subrecord s{31, {}};
    cat_put_be16(s.data, 0, static_cast<unsigned>(scale) & 0xFFFF);
    for (size_t k = 0; k < offsets.size(); ++k) {
        if (mvs) {
            const Cat_bytes b = cat_ibm_double_bytes(offsets[k]);
            // The first four bytes of a long IBM real are a valid short one with the same
            // exponent, so cutting is enough, though it truncates and does not round. An IEEE
            // double cannot be cut in this way and goes through float below.
            for (int i = 0; i < 4; ++i) cat_put_byte(s.data, 8 + 4 * k + i, b[i]);
        } else {
            const float f = static_cast<float>(offsets[k]);
            uint32_t bits = 0;
            std::memcpy(&bits, &f, 4);
            cat_put_be32(s.data, 8 + 4 * k, bits);
        }
    }
    ensure(s.data, 8 + 4 * offsets.size());
    return s;
}

Cat_subrecord cat_skin_sense_subrecord(const std::vector<int> &senses)
{
    Cat_subrecord s{59, {}};
    for (size_t k = 0; k < senses.size(); ++k) cat_put_byte(s.data, 8 + k, static_cast<unsigned>(senses[k]));
    // Keeps the eight head bytes when there are no senses, so the sub-record is not left empty.
    ensure(s.data, 8 + senses.size());
    return s;
}

Cat_elem_ref cat_add_skd_element(Cat_model_image &m, const std::vector<int> &skins)
{
    return add_listing_element(m, 35, 0, skins, {});
}

void cat_show_element(Cat_model_image &m, int index, int colour, bool skin)
{
    // A colour of 1 or more also sets the high bit and is stored less one. Without a colour both
    // are zero, which leaves the element shown but with no colour of its own.
    const unsigned show = skin ? 0x42 : 0x06;
    if (colour > 0)
        cat_set_index_graphics(m, index, 0x80 | show, static_cast<unsigned>(colour - 1));
    else
        cat_set_index_graphics(m, index, show, 0);
}

// Makes the lines first, shared between sides, and then for each side its plane, its four edges in
// the plane's u and v, and the face. Lines, planes and faces go into the ring; the edges do not,
// since they are reached through the faces. A side given as skip is left out, which opens the box.
Cat_box_refs cat_add_box(Cat_model_image &m, const Cat_box_def &box)
{
    Cat_box_refs refs;
    std::array<double, 3> corners[8];
    for (int c = 0; c < 8; ++c)
        for (int i = 0; i < 3; ++i) corners[c][i] = box.low[i] + (((c >> i) & 1) ? box.size[i] : 0.0);
    struct Side {
        std::array<double, 3> org, u, v;
        int corners[4];
    };
    // Unit-cube sides; origins are scaled onto the box below.
    const Side sides[6] = {
        {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 2, 3, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {4, 5, 7, 6}},
        {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 5, 4}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {2, 6, 7, 3}},
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 4, 6, 2}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 3, 7, 5}},
    };
    std::vector<std::pair<int, int>> keys;
    for (int s = 0; s < 6; ++s) {
        if (s == box.skip) continue;
        for (int k = 0; k < 4; ++k) {
            const int a = sides[s].corners[k], c = sides[s].corners[(k + 1) % 4];
            // The smaller corner comes first, so two sides that walk an edge in opposite
            // directions find the same key and share one line. A whole box gives 12 lines, and so
            // does one with a side left out, because each edge of that side also belongs to
            // another.
            const auto key = std::make_pair(std::min(a, c), std::max(a, c));
            if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
            keys.push_back(key);
            refs.lines.push_back(cat_add_line_element(m, corners[key.first], corners[key.second]));
            refs.ring.push_back(refs.lines.back().index);
        }
    }
    for (int s = 0; s < 6; ++s) {
        if (s == box.skip) continue;
        const Side &side = sides[s];
        std::array<double, 3> org;
        for (int i = 0; i < 3; ++i) org[i] = box.low[i] + side.org[i] * box.size[i];
        const Cat_elem_ref plane = cat_add_plane_element(m, org, side.u, side.v);
        refs.planes.push_back(plane);
        refs.ring.push_back(plane.index);
        // The axes are unit vectors, so the dot products are plain lengths measured from the
        // origin of this side.
        auto uv = [&](int corner, double *u, double *v) {
            double d[3];
            for (int i = 0; i < 3; ++i) d[i] = corners[corner][i] - org[i];
            *u = d[0] * side.u[0] + d[1] * side.u[1] + d[2] * side.u[2];
            *v = d[0] * side.v[0] + d[1] * side.v[1] + d[2] * side.v[2];
        };
        std::vector<int> loop;
        for (int k = 0; k < 4; ++k) {
            const int a = side.corners[k], c = side.corners[(k + 1) % 4];
            const auto key = std::make_pair(std::min(a, c), std::max(a, c));
            // The search cannot fail: the first pass took in the edges of these same sides under
            // the same keys.
            const int line = refs.lines[std::find(keys.begin(), keys.end(), key) - keys.begin()].index;
            double u0, v0, u1, v1;
            uv(a, &u0, &v0);
            uv(c, &u1, &v1);
            // The edge follows the loop from a to c, while the line runs from the smaller corner
            // to the larger. The two may be opposed, as on the first side's last edge from corner
            // 1 to 0.
            loop.push_back(cat_add_face_edge(m, cat_uv_line_chain(u0, v0, u1, v1), line).index);
        }
        // A broken side claims a second loop its edges do not hold.
        const std::vector<unsigned> table = s == box.broken ? std::vector<unsigned>{2, 4, 1} : std::vector<unsigned>{1, 4};
        std::vector<Cat_subrecord> extra;
        if (box.mass_props) {
            // With u and v along the axes, each sum picks out one size. A box of 2 by 3 by 4 has
            // eu = 3 and ev = 2 on its first side, so the product passed on is 6 and the centre
            // lies half of each from the origin.
            double eu = 0, ev = 0;
            for (int i = 0; i < 3; ++i) {
                eu += box.size[i] * side.u[i];
                ev += box.size[i] * side.v[i];
            }
            std::array<double, 3> centre;
            for (int i = 0; i < 3; ++i) centre[i] = org[i] + 0.5 * (eu * side.u[i] + ev * side.v[i]);
            extra.push_back(cat_mass_props_subrecord(eu * ev, 0.0, centre, m.mvs));
        }
        // The number in the name counts the faces made so far and not the sides, so a skipped side
        // leaves no gap.
        const Cat_elem_ref face = cat_add_face_with_table(
            m, plane.index, loop, table, box.prefix + "." + std::to_string(refs.faces.size() + 1), extra);
        if (box.shown) cat_show_element(m, face.index, box.colour);
        refs.faces.push_back(face);
        refs.ring.push_back(face.index);
    }
    return refs;
}

std::vector<int> cat_face_indices(const Cat_box_refs &box)
{
    std::vector<int> faces;
    for (const Cat_elem_ref &f : box.faces) faces.push_back(f.index);
    return faces;
}

// A volume over the six faces of a box. The pointers go to out if it is given; null is accepted
// and the model is returned in either case.
Cat_model_image cat_cube_volume_model(int mvs, Cat_cube_refs *out)
{
    Cat_model_image m = cat_new_model("KS CUBE VOLUME", mvs);
    Cat_box_def def;
    // The faces are left without display bits, so they belong to the model through the volume and
    // are not marked as shown on their own.
    def.shown = false;
    const Cat_box_refs box = cat_add_box(m, def);
    Cat_cube_refs refs{box.faces, box.lines, box.planes, {}};
    // The cube's ring: its lines first, then each plane with its face.
    std::vector<int> ring;
    for (const Cat_elem_ref &l : box.lines) ring.push_back(l.index);
    for (size_t k = 0; k < box.faces.size(); ++k) {
        ring.push_back(box.planes[k].index);
        ring.push_back(box.faces[k].index);
    }
    // One shell of six faces, all of sense 1, which suits the outward planes that cat_add_box
    // makes. The six is fixed here and depends on the default box skipping no side.
    refs.volume = cat_add_volume_element(m, cat_face_indices(box), {cat_volume_shell_subrecord(59, {6}, {1, 1, 1, 1, 1, 1})});
    ring.push_back(refs.volume.index);
    cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
    if (out) *out = refs;
    return m;
}
