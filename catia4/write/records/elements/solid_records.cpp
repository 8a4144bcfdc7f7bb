// The records that make a solide of a volume: the node elements of its CSG
// tree, its one primitive and the solid element itself. The tree's links
// run both ways, so the later builders patch link words and reference
// counts of index records already in the stream.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_record_layout.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/elements/element_writers.h"
#include "catia4/write/records/encoders/element_records.h"
#include "catia4/write/records/encoders/encoder_support.h"
#include "catia4/write/records/format/record_format.h"
#include "catia4/write/records/model_records.h"
#include "platform/platform.h"

using namespace cat_record;

namespace {

// The kind tells what a link leads to: LINK_NODE joins nodes and the solid in both directions,
// LINK_FACE_SET leads from a node to its volume geometry, LINK_PRIMITIVE from the solid to its
// primitive, and LINK_VOLUME from the primitive to the volume.
constexpr uint32_t LINK_NODE = 122;
constexpr uint32_t LINK_FACE_SET = 22;
constexpr uint32_t LINK_PRIMITIVE = 6;
constexpr uint32_t LINK_VOLUME = 0;
constexpr int DATA_UNREAD = 951, INDEX_UNREAD = 952, INDEX_UNWRITTEN = 953;
// Must equal the 16, 24 and 40 bytes that make_solid_data_record copies out of the stamp.
constexpr int SOLID_STAMP_BYTES = 80;

// The index position of the element whose DATA record is at data position
// p: word 0 of that record.
int element_index_position(int p, int *position)
{
    uint8_t word[4];
    // Position 0, the value of an element that was not made, is refused here without touching the
    // stream.
    if (p < 1 || read_file_word(data_stream(), nullptr, 2L * p - 1, word) != 0) return DATA_UNREAD;
    *position = int(((uint32_t(word[0]) << 24) | (uint32_t(word[1]) << 16) | (uint32_t(word[2]) << 8) | word[3]) &
                    POINTER_MASK);
    return 0;
}

// Overwrites one link of an index record that is already in the stream. Links count from 1: for
// link 1 the word is 2q + 9, which is byte 40 of the record, just after the fixed header.
int set_link(int q, int link, uint32_t kind, int position)
{
    const uint32_t v = link_word(kind, uint32_t(position));
    const uint8_t word[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    return write_file_words(index_stream(), nullptr, 2L * q + 8 + link, 1, word) == 0 ? 0 : INDEX_UNWRITTEN;
}

// Raises the word at byte 32 of the index record at q by one: its low half
// is the reference count.
int raise_reference_count(int q)
{
    uint8_t word[4];
    if (read_file_word(index_stream(), nullptr, 2L * q + 7, word) != 0) return INDEX_UNREAD;
    uint32_t v = (uint32_t(word[0]) << 24) | (uint32_t(word[1]) << 16) | (uint32_t(word[2]) << 8) | word[3];
    // The whole word is read and written back so that its high half is kept: 0x00020003 becomes
    // 0x00020004.
    ++v;
    const uint8_t out[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    return write_file_words(index_stream(), nullptr, 2L * q + 7, 1, out) == 0 ? 0 : INDEX_UNWRITTEN;
}

// A node or primitive INDEX record: current layer, always shown and
// pickable without colour.
uint8_t *tree_index_record(int bytes, int type, int subtype, int data_length, int links)
{
    uint8_t *r = new_record(bytes);
    if (r)
        put_index_fields(r, bytes, type, subtype, catia_writer.current_layer,
                         GRAPHIC_BASE + GRAPHIC_PICK + GRAPHIC_SHOW, 0, 2, 0, data_length, links);
    return r;
}

// Hands the record over before registering its position, so the caller owns it and must free it
// even when this returns an error. The data position reported is the current end of the data
// stream, which holds good only if this element's pair is appended next.
int finish_index(uint8_t *r, uint8_t **record, int *data_position)
{
    *record = r;
    *data_position = catia_writer.data_words;
    return add_record_pointer(1, catia_writer.index_words);
}

// Brings the number of 4-byte slots to an even figure with at least one spare: 1 domain gives 2
// slots, 2 and 3 domains both give 4.
int domain_pad(int domains) { return domains % 2 ? 1 : 2; }
// Two slots make a unit, and 4 more units hold the head and the 24 fixed bytes: 1 domain takes 5
// units, 3 domains take 6.
int domain_table_units(int domains) { return (domains + domain_pad(domains)) / 2 + 4; }

void put_reals(uint8_t *at, const double *v, int n)
{
    for (int k = 0; k < n; ++k) put_model_double(v[k], catia_writer.mvs, at + 8 * k);
}

void put_single_value(double value, uint8_t *out)
{
    float f = 0.0f;
    set_native_single(&f, value);
    put_model_single(f, catia_writer.mvs, out);
}

// The sub-records the two primitives share; each returns the next head.
int put_frame(uint8_t *r, int at, int ordinal, int type)
{
    // Three unit axes followed by a zero origin; these 12 doubles and the head make up the 13
    // units.
    static const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    put_subrecord_head(r, at, ordinal, type, 13);
    put_reals(r + at + 8, identity, 12);
    return at + 104;
}

int put_domain_table(uint8_t *r, int at, int ordinal)
{
    const Solide_step_values &s = catia_writer.solide_step;
    const int units = domain_table_units(s.domains);
    put_subrecord_head(r, at, ordinal, 14, units);
    uint8_t *b = r + at + 8;
    put_be16(b, 0, 91);
    put_be16(b, 2, 1);
    put_be16(b, 6, 65);
    put_be32(b, 12, 65);
    put_be16(b, 18, 4);
    put_be16(b, 24, s.domains);
    // The domain count and the first face count share the slot at byte 24. Each later count is in
    // the low half of its own slot, so entry i is at 26 + 4i.
    for (int i = 0; i < s.domains; ++i) put_be16(b, 26 + 4 * i, s.domain_faces[i]);
    return at + 8 * units;
}

int put_box(uint8_t *r, int at, int ordinal)
{
    const double *box = catia_writer.solide_step.box;
    put_subrecord_head(r, at, ordinal, 3, 8);
    put_be16(r, at + 8, 1);
    put_be16(r, at + 10, 1);
    put_be16(r, at + 12, 1);
    put_be16(r, at + 14, 3);
    // One corner followed by three edge vectors along the axes. A box from (0,0,0) to (10,20,30)
    // gives 0,0,0, then 10,0,0, then 0,20,0, then 0,0,30.
    const double values[12] = {box[0], box[1], box[2], box[3] - box[0], 0, 0, 0, box[4] - box[1], 0, 0, 0,
                               box[5] - box[2]};
    for (int k = 0; k < 12; ++k) put_single_value(values[k], r + at + 16 + 4 * k);
    return at + 64;
}

int put_display_reals(uint8_t *r, int at, int ordinal)
{
    // The two lengths are divided by the unit factor, so a factor of 10 gives 3 and 100. A factor
    // of zero or less counts as 1, which avoids dividing by zero.
    const double u = catia_writer.unit_factor > 0 ? catia_writer.unit_factor : 1.0;
    put_subrecord_head(r, at, ordinal, 172, 3);
    put_be16(r, at + 8, 1);
    put_be16(r, at + 10, 259);
    put_be16(r, at + 14, 7);
    put_single_value(30.0 / u, r + at + 16);
    put_single_value(1000.0 / u, r + at + 20);
    return at + 24;
}

}  // namespace

// ---- node elements ----------------------------------------------------------------------------

int make_solid_node2_data_record(uint8_t **record, int *length)
{
    *record = nullptr;
    *length = 0;
    // Two units of record head and one sub-record of two units; its body starts at byte 24.
    uint8_t *r = new_record(32);
    if (!r) return ENCODER_NO_DATA_MEMORY;
    put_data_head(r, catia_writer.index_words, 4, 0, 1, 1, take_sequence_number());
    put_subrecord_head(r, DA_FIRST_HEAD, 1, 11, 2);
    put_be16(r, 24, 2);
    put_be16(r, 26, 1);
    *record = r;
    *length = 32;
    return 0;
}

// Used in mode 3 alone, where this node is the first element of the tree to be written. It can
// link only to itself and its geometry for now, as the records of node 1 and the solid do not
// exist yet.
int make_solid_node2_index_record(uint8_t **record, int data_length, int e2, int *data_position)
{
    *record = nullptr;
    int e2_index = 0;
    if (int s = element_index_position(e2, &e2_index)) return s;
    uint8_t *r = tree_index_record(56, 254, 2, data_length, 3);
    if (!r) return ENCODER_NO_INDEX_MEMORY;
    const int own = catia_writer.index_words;
    // These two links are placeholders: make_solid_node1_index_record replaces the first and
    // make_solid_index_record the second.
    put_be32(r, IX_FIRST_LINK, link_word(LINK_NODE, uint32_t(own)));
    put_be32(r, IX_FIRST_LINK + 4, link_word(LINK_NODE, uint32_t(own)));
    put_be32(r, IX_FIRST_LINK + 8, link_word(LINK_FACE_SET, uint32_t(e2_index)));
    return finish_index(r, record, data_position);
}

// In mode 3 this node points to node 2 and patches node 2 to point back, so node 2's index record
// must already be in the stream. In the other modes there is no node 2, and both node links name
// this record until the solid patches them.
int make_solid_node1_index_record(uint8_t **record, int data_length, int e1, int node2, int *data_position)
{
    *record = nullptr;
    const bool tree3 = catia_writer.solide == 3;
    int e1_index = 0, node2_index = 0;
    // Elements are passed by data position, but links name index records, hence the lookup. It
    // comes before the allocation so that a failure has nothing to free.
    if (int s = element_index_position(e1, &e1_index)) return s;
    if (tree3)
        if (int s = element_index_position(node2, &node2_index)) return s;
    uint8_t *r = tree_index_record(56, 254, 1, data_length, 3);
    if (!r) return ENCODER_NO_INDEX_MEMORY;
    const int own = catia_writer.index_words;
    put_be32(r, IX_FIRST_LINK, link_word(LINK_NODE, uint32_t(own)));
    put_be32(r, IX_FIRST_LINK + 4, link_word(LINK_NODE, uint32_t(tree3 ? node2_index : own)));
    put_be32(r, IX_FIRST_LINK + 8, link_word(LINK_FACE_SET, uint32_t(e1_index)));
    // The position own is written into node 2 before this record is in the stream, which is right
    // only if this record is the next index record appended.
    if (tree3)
        if (int s = set_link(node2_index, 1, LINK_NODE, own)) {
            free(r);
            return s;
        }
    return finish_index(r, record, data_position);
}

// ---- primitives ---------------------------------------------------------------------------------

int make_volume_primitive_data_record(uint8_t **record, int *length)
{
    *record = nullptr;
    *length = 0;
    const int D = catia_writer.solide_step.domains;
    // The 43 units are 2 of head, 13 for each of two frames, 4 fixed ones of the domain table, 8
    // of box and 3 of display reals. One domain adds 1, giving 44 units or 352 bytes, which is
    // where the last sub-record ends.
    const int bytes = 8 * (43 + (D + domain_pad(D)) / 2);
    uint8_t *r = new_record(bytes);
    if (!r) return ENCODER_NO_DATA_MEMORY;
    // The 5 is the number of sub-records and must match the ordinals given below.
    put_data_head(r, catia_writer.index_words, bytes / 8, 0x80, 1, 5, take_sequence_number());
    int at = put_frame(r, DA_FIRST_HEAD, 1, 2);
    at = put_domain_table(r, at, 2);
    at = put_frame(r, at, 3, 34);
    at = put_box(r, at, 4);
    put_display_reals(r, at, 5);
    *record = r;
    *length = bytes;
    return 0;
}

int make_volume_primitive_index_record(int e0, uint8_t **record, int data_length, int *data_position)
{
    *record = nullptr;
    int e0_index = 0;
    if (int s = element_index_position(e0, &e0_index)) return s;
    uint8_t *r = tree_index_record(48, 255, 16, data_length, 1);
    if (!r) return ENCODER_NO_INDEX_MEMORY;
    put_be32(r, IX_FIRST_LINK, link_word(LINK_VOLUME, uint32_t(e0_index)));
    // The link to the volume is counted in the volume's index record, which therefore has to be in
    // the stream before the primitive is made.
    if (int s = raise_reference_count(e0_index)) {
        free(r);
        return s;
    }
    return finish_index(r, record, data_position);
}

int make_import_primitive_data_record(uint8_t **record, int *length)
{
    *record = nullptr;
    *length = 0;
    const Solide_step_values &s = catia_writer.solide_step;
    const int D = s.domains, F = s.face_total;
    // Fixed units are 2 of head, 13 of frame, 4 of domain table, 8 of box, 3 of display reals, 3
    // of face list and 2 at the end, 35 in all. Two domains with 4 and 2 faces add 2 + 6 + 6, so
    // the record has 49 units or 392 bytes.
    const int bytes = 8 * (35 + (D + domain_pad(D)) / 2 + F + 3 * D);
    uint8_t *r = new_record(bytes);
    if (!r) return ENCODER_NO_DATA_MEMORY;
    put_data_head(r, catia_writer.index_words, bytes / 8, 0x80, 1, 6, take_sequence_number());
    int at = put_frame(r, DA_FIRST_HEAD, 1, 2);
    at = put_domain_table(r, at, 2);
    at = put_box(r, at, 3);
    at = put_display_reals(r, at, 4);
    // The head and four leading words take 3 units, each domain's six words another 3, and each
    // face's pair of words 1. The loop fills exactly this space as long as F is the sum of the
    // domain face counts, which keep_solide_step_values sees to.
    put_subrecord_head(r, at, 5, 196, F + 3 * D + 3);
    int w = at + 8;
    auto word = [&](uint32_t v) {
        put_be32(r, w, v);
        w += 4;
    };
    word(uint32_t(F + 2));
    word(uint32_t(F));
    word(uint32_t(D));
    word(1);
    for (int i = 0; i < D; ++i) {
        const int n = s.domain_faces[i];
        // A domain with 4 faces starts with 4, 8, 65536, 0, 10, 0; its face pairs then run (3, 1),
        // (4, 2), (5, 3), (6, 4).
        for (uint32_t v : {uint32_t(n), uint32_t(2 * n), 65536u, 0u, 10u, 0u}) word(v);
        // Every domain numbers its faces from (3, 1) again.
        for (int j = 1; j <= n; ++j) {
            word(uint32_t(j + 2));
            word(uint32_t(j));
        }
    }
    at += 8 * (F + 3 * D + 3);
    put_subrecord_head(r, at, 6, 224, 2);
    put_be32(r, at + 8, 1);
    put_be16(r, at + 12, F);
    *record = r;
    *length = bytes;
    return 0;
}

// This primitive has no links and raises no counts: in mode 3 the geometry is reached through the
// two nodes.
int make_import_primitive_index_record(uint8_t **record, int data_length, int *data_position)
{
    *record = nullptr;
    uint8_t *r = tree_index_record(40, 255, 46, data_length, 0);
    if (!r) return ENCODER_NO_INDEX_MEMORY;
    return finish_index(r, record, data_position);
}

// ---- the solid element --------------------------------------------------------------------------

int make_solid_ident_stamp(uint8_t *stamp, int *units, int *width, char *identifier)
{
    int &counter = catia_writer.counters[MODEL_SOLIDS];
    *width = identifier_width(counter);
    // The width and the name must come from the same counter value, so the counter goes up after
    // both. It is not taken back if a later step fails.
    make_element_name("*SOL", counter, identifier, *width);
    ++counter;
    const double u = catia_writer.unit_factor > 0 ? catia_writer.unit_factor : 1.0;
    memset(stamp, 0, SOLID_STAMP_BYTES);
    put_be16(stamp, 0, 2);
    put_be16(stamp, 2, 1);
    put_be16(stamp, 8, catia_writer.solide == 3 ? 130 : 91);
    put_be16(stamp, 18, 91);
    put_be16(stamp, 20, 1);
    put_be16(stamp, 22, 0x3C00);
    struct tm t {};
    plat_local_time_fields(&t);
    char text[40];
    // The day of the year counts from 1 and is followed directly by the hour: day 32 at 14:05:09
    // gives .03214.05.09 after the year. With a four-digit year that is 16 characters, the number
    // copied below without the terminator.
    snprintf(text, sizeof text, "%4d.%03d%02d.%02d.%02d", t.tm_year + 1900, t.tm_yday + 1, t.tm_hour, t.tm_min,
             t.tm_sec);
    memcpy(stamp + 24, text, 16);
    put_be32(stamp, 40, 1);
    put_be32(stamp, 44, 1);
    put_model_double(0.2 / u, catia_writer.mvs, stamp + 48);
    put_model_double(100000.0 / u, catia_writer.mvs, stamp + 56);
    put_be16(stamp, 64, -1);
    put_be16(stamp, 66, -1);
    put_model_single(0.7f, catia_writer.mvs, stamp + 68);
    *units = SOLID_STAMP_BYTES / 8;
    return 0;
}

// Lays the stamp out as three sub-records after the identifier. The width must be a multiple of 8,
// because the identifier's length in units is width / 8 plus one for the head and nothing is
// rounded up.
int make_solid_data_record(const uint8_t *stamp, int, int width, const char *identifier, uint8_t **record,
                           int *length)
{
    *record = nullptr;
    *length = 0;
    const int views = pending_surface_view_bytes();
    // The 128 bytes are 16 of record head, 8 of identifier head, and sub-records of 24, 32 and 48.
    // An 8-byte identifier without views gives 136; 24 bytes of views add 32, their head included.
    const int bytes = 128 + width + (views > 0 ? views + 8 : 0);
    uint8_t *r = new_record(bytes);
    if (!r) return ENCODER_NO_DATA_MEMORY;
    put_data_head(r, catia_writer.index_words, bytes / 8, 0x80, 1, views > 0 ? 5 : 4, take_sequence_number());
    int at = DA_FIRST_HEAD;
    put_subrecord_head(r, at, 1, 1, 1 + width / 8);
    memcpy(r + at + 8, identifier, size_t(width));
    at += 8 + width;
    put_subrecord_head(r, at, 2, 11, 3);
    memcpy(r + at + 8, stamp, 16);
    at += 24;
    put_subrecord_head(r, at, 3, 2, 4);
    memcpy(r + at + 8, stamp + 16, 24);
    at += 32;
    put_subrecord_head(r, at, 4, 173, 6);
    memcpy(r + at + 8, stamp + 40, 40);
    at += 48;
    if (views > 0) append_surface_view_entries(r, at, 5);
    *record = r;
    *length = bytes;
    return 0;
}

// Closes the tree into a ring with links both ways. In mode 3 the first links run solid, node 2,
// node 1, solid and the second links run the opposite way. In the other modes the solid and node 1
// name each other in both links. The nodes and the primitive must already be in the streams.
int make_solid_index_record(uint8_t **record, int data_length, int primitive, int node2, int node1,
                            int *data_position)
{
    *record = nullptr;
    const bool tree3 = catia_writer.solide == 3;
    int primitive_index = 0, node2_index = 0, node1_index = 0;
    if (int s = element_index_position(primitive, &primitive_index)) return s;
    if (tree3)
        if (int s = element_index_position(node2, &node2_index)) return s;
    if (int s = element_index_position(node1, &node1_index)) return s;
    uint8_t *r = new_record(56);
    if (!r) return ENCODER_NO_INDEX_MEMORY;
    int graphic = 0, colour = 0;
    element_graphic_bytes(0, &graphic, &colour);
    put_index_fields(r, 56, 17, 0, catia_writer.current_layer, graphic, colour, 2, 0, data_length, 3);
    const int own = catia_writer.index_words;
    put_be32(r, IX_FIRST_LINK, link_word(LINK_NODE, uint32_t(tree3 ? node2_index : node1_index)));
    put_be32(r, IX_FIRST_LINK + 4, link_word(LINK_NODE, uint32_t(node1_index)));
    put_be32(r, IX_FIRST_LINK + 8, link_word(LINK_PRIMITIVE, uint32_t(primitive_index)));
    int s = 0;
    // Replaces the placeholder links that the nodes were written with; their third link, to the
    // geometry, is left as it is.
    if (tree3) s = set_link(node2_index, 2, LINK_NODE, own);
    if (s == 0) s = set_link(node1_index, 1, LINK_NODE, own);
    if (s == 0 && !tree3) s = set_link(node1_index, 2, LINK_NODE, own);
    // The solid links to the primitive, so the primitive's reference count goes up by one.
    if (s == 0) s = raise_reference_count(primitive_index);
    if (s != 0) {
        free(r);
        return s;
    }
    return finish_index(r, record, data_position);
}

// ---- the solide's records in order ----------------------------------------------------------------

namespace {

int append_tree_pair(uint8_t *data, int data_size, uint8_t *index)
{
    int s = write_data_record(data_stream(), data, data_size);
    if (s == 0) s = write_index_record(index_stream(), index, (index[0] << 8 | index[1]) * 8);
    return s;
}

// One step: data record, index record, both appended, both freed.
template <typename Data, typename Index> int tree_step(Data make_data, Index make_index, int *data_position)
{
    uint8_t *data = nullptr, *index = nullptr;
    int size = 0;
    int s = make_data(&data, &size);
    if (s == 0) s = make_index(&index, size, data_position);
    if (s == 0) s = append_tree_pair(data, size, index);
    free(data);
    free(index);
    return s;
}

}  // namespace

// Builds a solid from the elements that write_volume_element left in solide_step, so that call
// must have succeeded first. The order is fixed by the links: node 2 in mode 3, node 1, the
// primitive, then the solid, each later element linking to or patching earlier ones.
int create_catia_solid(int *solid)
{
    *solid = 0;
    const Solide_step_values &v = catia_writer.solide_step;
    const bool tree3 = catia_writer.solide == 3;
    int node2 = 0, node1 = 0, primitive = 0;
    // Stays 0 outside mode 3, so a tree without node 2 passes the joint check below.
    int s1 = 0;
    if (tree3)
        s1 = tree_step(make_solid_node2_data_record,
                       [&](uint8_t **r, int n, int *d) { return make_solid_node2_index_record(r, n, v.e2, d); },
                       &node2);
    const int s2 = tree_step([](uint8_t **r, int *n) { return make_ident_record(0, nullptr, r, n, 2); },
                             [&](uint8_t **r, int n, int *d) {
                                 // node2 is captured by reference and was filled in by the step
                                 // above; outside mode 3 it is 0 and is not looked up.
                                 return make_solid_node1_index_record(r, n, v.e1, node2, d);
                             },
                             &node1);
    if (s1 != 0 || s2 != 0) return SOLID_STEP_FAILED;
    int s3 = 0;
    if (tree3)
        s3 = tree_step(make_import_primitive_data_record, make_import_primitive_index_record, &primitive);
    else
        s3 = tree_step(make_volume_primitive_data_record,
                       [&](uint8_t **r, int n, int *d) { return make_volume_primitive_index_record(v.e0, r, n, d); },
                       &primitive);
    // Failures of the tree steps are reported under this one code, so the more exact codes of the
    // builders do not reach the caller.
    if (s3 != 0) return SOLID_STEP_FAILED;

    uint8_t stamp[SOLID_STAMP_BYTES];
    char identifier[ELEMENT_IDENT_ROOM];
    int units = 0, width = 0;
    // Runs after the nodes and the primitive, so a failure in those uses up no solid number.
    if (int s = make_solid_ident_stamp(stamp, &units, &width, identifier)) return s;
    if (catia_writer.mvs) convert_ebcdic_ascii(identifier, width, 1);
    const int s4 = tree_step(
        [&](uint8_t **r, int *n) { return make_solid_data_record(stamp, units, width, identifier, r, n); },
        [&](uint8_t **r, int n, int *d) { return make_solid_index_record(r, n, primitive, node2, node1, d); },
        solid);
    return s4 == 0 ? 0 : SOLID_STEP_FAILED;
}

// Copies what create_catia_solid needs of the volume: the face count of each shell, their sum and
// the box. A negative shell count is taken as 0.
int keep_solide_step_values(const Volume_faces *volume)
{
    Solide_step_values &s = catia_writer.solide_step;
    const int shells = volume->shells > 0 ? volume->shells : 0;
    // The array only grows and is used again for later volumes, so domains and not the capacity
    // tells how many entries are valid.
    if (s.domain_capacity < shells) {
        auto *grown = static_cast<int *>(realloc(s.domain_faces, sizeof(int) * size_t(shells)));
        // The result of realloc is checked before it is stored, so on failure the writer still
        // owns the old array and its former values are unchanged.
        if (!grown) return ENCODER_NO_DATA_MEMORY;
        s.domain_faces = grown;
        s.domain_capacity = shells;
    }
    s.domains = shells;
    s.face_total = 0;
    for (int i = 0; i < shells; ++i) {
        s.domain_faces[i] = volume->faces_per_shell[i];
        // Shells with 4 and 2 faces give a total of 6, the F from which the import primitive's
        // record is sized.
        s.face_total += volume->faces_per_shell[i];
    }
    memcpy(s.box, volume->box, sizeof s.box);
    return 0;
}
