// The initial records of a new model: the model settings, model parameters
// and master workspace records built here (from the start part when one is
// open), then the draft, view, set, axis, plane and window pairs, the start
// part's copies and the CH-SYMBD pair.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_model.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/driver/startpart.h"
#include "catia4/write/elements/model_file_records.h"
#include "catia4/write/records/format/record_format.h"
#include "catia4/write/records/model/initial_records.h"
#include "catia4/write/records/model/startpart_copies.h"
#include "catia4/write/records/model_records.h"
#include "catia4/write/write_options.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

namespace {

// Stores the low 16 bits of v high byte first, whatever the byte order of the host; higher bits
// are dropped. 0x8001 becomes the bytes 80 01.
void be16(uint8_t *r, int byte, int v)
{
    r[byte] = uint8_t(uint32_t(v) >> 8);
    r[byte + 1] = uint8_t(v);
}

// The eight-byte head of a sub-record. units counts eight-byte units with the head included, so
// the content starts at byte + 8 and the next head belongs at byte + 8 * units: a head at 16 with
// 2 units is followed by one at 32.
void sub_head(uint8_t *r, int byte, int ordinal, int type, int units)
{
    be16(r, byte, ordinal);
    be16(r, byte + 2, type);
    write_be32(r + byte + 4, uint32_t(units));
}

// Allocates a record of units * 8 bytes with its 16-byte header filled in; the first sub-record
// goes at byte 16. The zeroed memory matters, because the builders leave reserved bytes and whole
// bodies untouched. Word 0 takes the current index position, so a frame must be made before its
// index record is written. The caller owns the result, which is null without memory.
uint8_t *data_frame(int units, int flags, int subrecords, int sequence)
{
    auto *r = static_cast<uint8_t *>(calloc(size_t(units), 8));
    if (!r) return nullptr;
    write_be32(r, uint32_t(catia_writer.index_words));
    write_be32(r + 4, uint32_t(units));
    be16(r, 8, flags);
    be16(r, 10, subrecords);
    write_be32(r + 12, uint32_t(sequence));
    return r;
}

void single(uint8_t *r, int byte, double v)
{
    // The bound is the smallest normal float. Anything smaller in size becomes a true zero, so
    // that no denormal reaches the conversion to the model's number format.
    if (std::fabs(v) < 1.1754943508222875e-38) v = 0.0;
    put_model_single(float(v), catia_writer.mvs, r + byte);
}

// Types are stored one higher than they are held, so -1 is written as 0; the readers of these
// bytes subtract 1 again.
uint8_t type_byte(int v) { return uint8_t(v + 1); }

// The sixteen visualisation bytes of the model settings, and back.
void put_visualisation(uint8_t *b)
{
    const Display_setting &wire = display_settings[DISPLAY_WIREFRAME];
    const Display_setting &plane = display_settings[DISPLAY_PLANE];
    const Display_setting &face = display_settings[DISPLAY_FACE];
    const Display_setting &surf = display_settings[DISPLAY_SURFACE];
    b[0] = type_byte(wire.boundary_line_type);
    b[1] = type_byte(wire.isoparm_line_type);
    b[2] = type_byte(plane.boundary_line_type);
    b[3] = uint8_t(catia_write_options.thickness);
    b[4] = 0;
    b[5] = type_byte(wire.edge_line_type);
    // Any nonzero flag counts as set here, but only its one bit is stored. The bit positions in
    // this byte and the next must match the shifts in take_visualisation.
    b[6] = uint8_t((face.boundary_pick ? 1 : 0) | (face.isoparm_pick ? 2 : 0));
    b[7] = uint8_t((wire.ids_shown ? 1 : 0) | (plane.ids_shown ? 2 : 0) | (plane.boundary_visible ? 4 : 0) |
                   (face.ids_shown ? 8 : 0) | (surf.boundary_visible ? 16 : 0) | (surf.boundary_pick ? 32 : 0) |
                   (surf.isoparm_pick ? 64 : 0) | (face.boundary_visible ? 128 : 0));
    b[8] = type_byte(surf.boundary_line_type);
    b[9] = type_byte(surf.isoparm_line_type);
    b[10] = uint8_t(surf.isoparms_u);
    b[11] = uint8_t(surf.isoparms_v);
    b[12] = type_byte(face.boundary_line_type);
    b[13] = type_byte(face.isoparm_line_type);
    b[14] = uint8_t(face.isoparms_u);
    b[15] = uint8_t(face.isoparms_v);
}

// The inverse of put_visualisation, except that byte 4 is not read. It overwrites the global
// display settings and line thickness, so whatever is built afterwards uses the start part's
// values. The caller must make sure that sixteen bytes are there.
void take_visualisation(const uint8_t *b)
{
    Display_setting &wire = display_settings[DISPLAY_WIREFRAME];
    Display_setting &plane = display_settings[DISPLAY_PLANE];
    Display_setting &face = display_settings[DISPLAY_FACE];
    Display_setting &surf = display_settings[DISPLAY_SURFACE];
    wire.boundary_line_type = b[0] - 1;
    wire.isoparm_line_type = b[1] - 1;
    plane.boundary_line_type = b[2] - 1;
    catia_write_options.thickness = b[3];
    wire.edge_line_type = b[5] - 1;
    face.boundary_pick = b[6] & 1;
    face.isoparm_pick = (b[6] >> 1) & 1;
    wire.ids_shown = b[7] & 1;
    plane.ids_shown = (b[7] >> 1) & 1;
    plane.boundary_visible = (b[7] >> 2) & 1;
    face.ids_shown = (b[7] >> 3) & 1;
    surf.boundary_visible = (b[7] >> 4) & 1;
    surf.boundary_pick = (b[7] >> 5) & 1;
    surf.isoparm_pick = (b[7] >> 6) & 1;
    face.boundary_visible = (b[7] >> 7) & 1;
    surf.boundary_line_type = b[8] - 1;
    surf.isoparm_line_type = b[9] - 1;
    surf.isoparms_u = b[10];
    surf.isoparms_v = b[11];
    face.boundary_line_type = b[12] - 1;
    face.isoparm_line_type = b[13] - 1;
    face.isoparms_u = b[14];
    face.isoparms_v = b[15];
}

// Fills 24 bytes: eight of user name, two blanks and fourteen of date. Only the first ten are
// converted for an MVS model; converting the date as well would translate it twice.
void put_logon_and_date(uint8_t *content)
{
    memcpy(content, catia_writer.logon_user, 8);
    content[8] = content[9] = ' ';
    if (catia_writer.mvs) convert_ebcdic_ascii(reinterpret_cast<char *>(content), 10, 1);
    // The copy of the date is held in the model's own character set.
    memcpy(content + 10, catia_writer.creation_date_copy, 14);
}

// The start part's model settings, made this model's: its user and date,
// and the settings it carries taken over.
void adopt_startpart_settings(uint8_t *r, int size)
{
    // Words 0 and 3 are the position and sequence that data_frame gives a new record; the start
    // part's values belong to its own model.
    write_be32(r, uint32_t(catia_writer.index_words));
    write_be32(r + 12, 1);
    Catia_write_options &wo = catia_write_options;
    for (int k = 1;; ++k) {
        const int at = find_record_subrecord(r, size, 0, k);
        if (at < 0) break;
        const int type = int(read_be16u(r + at + 2));
        const int units = read_be32(r + at + 4);
        // The length in the head includes the head itself, so 4 units leave 24 bytes of content.
        // The room tests below keep each case within its own sub-record; one that is too short is
        // left as it is and its settings are not taken over.
        const int room = units * 8 - 8;
        uint8_t *content = r + at + 8;
        if (type == 117 && room >= 24) {
            put_logon_and_date(content);
        } else if (type == 46 && room >= 16) {
            take_visualisation(content);
        } else if (type == 47 && room >= 5) {
            // Content byte 0 is skipped, to match the built record, where the content starts at
            // byte 72 and these four values lie at 73 to 76.
            wo.draw_thickness = content[1];
            wo.draw_curve_type = content[2] - 1;
            wo.draw_point_type = content[3] - 1;
            wo.draw_line_type = content[4] - 1;
        }
    }
}

// One initial pair: the data record written (unless kept), then its index
// record; the base added to the first failure.
using Data_builder = int (*)(uint8_t **, int *);
using Index_builder = int (*)(int, uint8_t **, int *);

// Takes ownership of record and frees it on success and failure alike, so callers must not touch
// it afterwards. A slot of -1 means that the pair's position is not noted.
int write_pair(FILE *data, FILE *index, uint8_t *record, int size, Index_builder build_index, int slot, int base)
{
    uint8_t *ir = nullptr;
    int isize = 0;
    int status = build_index(size, &ir, &isize);
    if (status == 0) {
        // Noted before the index record is written, while index_words still is the place that
        // record will take. Slot 0 goes to entry 1, slot 3 to entry 4.
        if (slot >= 0) catia_writer.initial_positions[slot + 1] = catia_writer.index_words;
        status = write_data_record(data, record, size);
        if (status == 0) status = write_index_record(index, ir, isize);
    }
    free(ir);
    free(record);
    // Success stays 0, while a status of 1 with base 410 is reported as 411.
    return status ? status + base : 0;
}

// Runs the data builder and hands its record on to write_pair, which then owns it. When the
// builder fails, anything it left behind is freed here and its status gets the same base as a
// write failure.
int built_pair(FILE *data, FILE *index, Data_builder build, Index_builder build_index, int slot, int base)
{
    uint8_t *record = nullptr;
    int size = 0;
    const int status = build(&record, &size);
    if (status != 0) {
        free(record);
        return status + base;
    }
    return write_pair(data, index, record, size, build_index, slot, base);
}

// Fits the view's index builder, which has one more output, to the Index_builder signature. A
// position reported from the start part is registered with the index position the new view record
// is about to take, so this has to run before that record is written.
int view_index(int data_size, uint8_t **record, int *size)
{
    int startpart_position = 0;
    const int status = build_view_index_record(data_size, record, size, &startpart_position);
    if (status == 0 && startpart_position > 0) add_startpart_relocation(startpart_position, catia_writer.index_words);
    return status;
}

// Whether every counted sub-record lies inside the record: the builders
// patch start part records in place by their sub-record heads.
bool subrecords_within(const uint8_t *r, int size)
{
    const int count = int(read_be16u(r + 10));
    long at = 16;
    for (int k = 0; k < count; ++k) {
        // The head must fit before its length is read. A length below 1 is refused too, as the
        // walk would not move forward. In a record of 184 bytes, a head at 160 may claim 3 units
        // (160 + 24 = 184) but not 4.
        if (at + 8 > size) return false;
        const long units = read_be32(r + at + 4);
        if (units < 1 || at + 8 * units > size) return false;
        at += 8 * units;
    }
    return true;
}

// The start part's record of a kind (0 to 2: records 1 to 3 of a new
// model), or null when there is none or it cannot be used as it stands.
uint8_t *startpart_initial_record(int kind, int *size)
{
    *size = 0;
    if (!stp_is_open()) return nullptr;
    uint8_t *r = stp_ira_data_record(kind, size);
    // A missing record is returned as null without a warning; only one that fails the check is
    // reported and freed. A record that passes belongs to the caller.
    if (!r || subrecords_within(r, *size)) return r;
    print_progress_warn("Warning - STARTPART %s record %d runs past its end - built-in record used\n",
                        catia_write_options.startpart, kind + 1);
    free(r);
    *size = 0;
    return nullptr;
}

}  // namespace

// Gives the caller a record to free, either the start part's adopted one or a new one, and returns
// 1 without memory. The new one has 23 units: 2 of header, then sub-records of 2, 4, 2, 10 and 3,
// which puts their heads at bytes 16, 32, 64, 80 and 160. Changing one length moves all later
// offsets.
int build_model_settings_record(uint8_t **record, int *size)
{
    if ((*record = startpart_initial_record(0, size))) {
        adopt_startpart_settings(*record, *size);
        return 0;
    }
    const Catia_write_options &wo = catia_write_options;
    uint8_t *r = data_frame(23, 0x8001, 5, 1);
    if (!r) return 1;
    sub_head(r, 16, 1, 108, 2);
    write_be32(r + 24, 2);
    sub_head(r, 32, 2, 46, 4);
    put_visualisation(r + 40);
    single(r, 56, 1.0);
    single(r, 60, 1.0);
    sub_head(r, 64, 3, 47, 2);
    r[73] = uint8_t(wo.draw_thickness);
    r[74] = type_byte(wo.draw_curve_type);
    r[75] = type_byte(wo.draw_point_type);
    r[76] = type_byte(wo.draw_line_type);
    sub_head(r, 80, 4, 117, 10);
    put_logon_and_date(r + 88);
    char version[48];
    memset(version, ' ', sizeof version);
    // At most 48 bytes are taken and a shorter text stays padded with blanks. The field runs from
    // byte 112 to 160, where the next head starts. For MVS only the last 32 bytes are converted.
    memcpy(version, catia_writer.version_text, size_t(std::min(catia_writer.version_length, 48)));
    if (catia_writer.mvs) convert_ebcdic_ascii(version + 16, 32, 1);
    memcpy(r + 112, version, 48);
    sub_head(r, 160, 5, 200, 3);
    const int pairs[8] = {56, 4, 1, 6, 0, 3, 2, 0};
    for (int k = 0; k < 8; ++k) be16(r, 168 + 2 * k, pairs[k]);
    *record = r;
    *size = 184;
    return 0;
}

// A start part's record is kept except for its position and sequence. A new one has 121 units: 2
// of header and sub-records of 49, 5 and 65. The body of the first stays zero.
int build_model_parameters_record(uint8_t **record, int *size)
{
    if ((*record = startpart_initial_record(1, size))) {
        write_be32(*record, uint32_t(catia_writer.index_words));
        write_be32(*record + 12, 1);
        return 0;
    }
    uint8_t *r = data_frame(121, 1, 3, 1);
    if (!r) return 1;
    sub_head(r, 16, 1, 15, 49);
    sub_head(r, 408, 2, 16, 5);
    const double thickness[6] = {0.1, 0.2, 0.4, 0.6, 0.8, 1.0};
    // The thicknesses are divided by the unit factor: with a factor of 2, 0.1 is stored as 0.05.
    // Six singles fill bytes 416 to 439, right up to the word set next.
    for (int k = 0; k < 6; ++k) single(r, 416 + 4 * k, thickness[k] / catia_writer.unit_factor);
    write_be32(r + 440, catia_writer.drafts_written ? 1 : 2);
    sub_head(r, 448, 3, 17, 65);
    // 257 is 0x0101, so all 512 bytes of the body become 1. This is the 128-word body that
    // override_colours replaces at the close, and it looks for the length of 65 units given above.
    for (int k = 0; k < 256; ++k) be16(r, 456 + 2 * k, 257);
    *record = r;
    *size = 968;
    return 0;
}

namespace {

// Entry 1 of the draft table: draft 1 on the model's main plane.
void put_first_draft(uint8_t *entry)
{
    // An entry is 80 bytes: eight that start with the draft number, then nine doubles. Clearing it
    // first removes whatever a start part had in the bytes not set here.
    memset(entry, 0, 80);
    be16(entry, 0, 1);
    const double v[9] = {0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (int k = 0; k < 9; ++k) put_model_double(v[k], catia_writer.mvs, entry + 8 + 8 * k);
}

}  // namespace

// Builds the master record but does not write it: the writer keeps it, and write_master_record
// appends it at the close. A record left from an earlier call is freed first. The result is -1
// without memory or when the draft entry cannot be inserted, and then no record is held.
int build_master_record(int *size)
{
    Catia_writer &w = catia_writer;
    free(w.master_record);
    w.master_record = nullptr;
    w.master_draft_word = -1;
    int n = 0;
    uint8_t *r = startpart_initial_record(2, &n);
    if (r) {
        write_be32(r, uint32_t(w.index_words));
        write_be32(r + 12, 2);
        // Both the buffer and its size are passed by address, so only the values of r and n after
        // this call may be used.
        if (insert_stp_draft_entry(&r, &n, &w.master_draft_word) != 0) {
            free(r);
            return -1;
        }
        // Without a draft table the record cannot carry the model's drafts
        // nor serve as the background plane table.
        if (w.master_draft_word < 0) {
            print_progress_warn("Warning - STARTPART %s master work space has no draft table - not used\n",
                                catia_write_options.startpart);
            free(r);
            r = nullptr;
        }
    }
    if (!r) {
        r = data_frame(26, 0x8001, 4, 2);
        if (!r) return -1;
        n = 208;
        sub_head(r, 16, 1, 8, 2);
        memcpy(r + 24, "*MASTER ", 8);
        if (w.mvs) convert_ebcdic_ascii(reinterpret_cast<char *>(r + 24), 8, 1);
        sub_head(r, 32, 2, 108, 2);
        // This word is overwritten at the close, where write_master_record finds sub-record 108
        // and puts the model's sequence number at its head + 8, here 32 + 8 = 40.
        write_be32(r + 40, 188);
        sub_head(r, 48, 3, 9, 11);
        // Counted in four-byte words: word 12 is byte 48, the head of the draft table, and entry 1
        // follows it at 4 * 12 + 8 = 56.
        w.master_draft_word = 12;
        put_first_draft(r + 56);
        sub_head(r, 136, 4, 8583, 9);
        const int halves[4] = {0, 1, 0, 0};
        for (int k = 0; k < 4; ++k) be16(r, 144 + 2 * k, halves[k]);
        memcpy(r + 152, "DATAMARK", 8);
        for (int g = 0; g < 3; ++g)
            for (int k = 0; k < 4; ++k) be16(r, 160 + 8 * g + 2 * k, halves[k]);
        const int tail[4] = {0, 3, 0, 2};
        for (int k = 0; k < 4; ++k) be16(r, 184 + 2 * k, tail[k]);
        memcpy(r + 192, "CAT_NLS_SUPPORT ", 16);
    }
    // The 88 bytes are the table's head and one entry of 80, so a table too close to the record's
    // end is left alone. This matters for a start part's record, whose first entry is replaced; a
    // built one already holds the same values.
    if (w.drafts_written && w.master_draft_word >= 0 && 4 * w.master_draft_word + 88 <= n)
        put_first_draft(r + 4 * w.master_draft_word + 8);
    w.master_record = r;
    w.master_size = n;
    *size = n;
    return 0;
}

// Writes the pairs in a fixed order and stops at the first failure, whose code tells by its tens
// which pair it was.
int write_initial_model_records(FILE *data, FILE *index)
{
    Catia_writer &w = catia_writer;
    w.last_chain_element = -1;
    const bool startpart_open = stp_is_open() != 0;
    if (startpart_open && start_startpart_relocations() != 0) return 410 + 4;
    int status = built_pair(data, index, build_model_settings_record, build_model_index_record, 0, 410);
    if (status == 0) {
        // Taken before the write, while data_words is still where this record will start;
        // override_colours searches from here at the close.
        w.graphic_table_data = w.data_words;
        status = built_pair(data, index, build_model_parameters_record, build_graphic_table_index_record, 1, 420);
    }
    if (status == 0) {
        int size = 0;
        status = build_master_record(&size);
        uint8_t *ir = nullptr;
        int isize = 0;
        // Only the index record is written now. Its data record follows at the close, when
        // write_master_record uses the index position in word 0 to patch in the length and data
        // position. No other index record may therefore be written between building the master
        // record and writing this one.
        if (status == 0) status = build_workspace_index_record(size, &ir, &isize);
        if (status == 0) {
            w.initial_positions[3] = w.index_words;
            status = write_index_record(index, ir, isize);
        }
        free(ir);
        // Each record owns the ten codes from its base: the -1 of a master
        // record without memory would give 429, a code of the record before.
        if (status != 0) status = (status < 0 ? 1 : status) + 430;
    }
    struct Pair {
        Data_builder data;
        Index_builder index;
        int base;
    };
    static const Pair pairs[6] = {
        {build_draft_record, build_draft_index_record, 440}, {build_view_record, view_index, 450},
        {build_set_record, build_set_index_record, 460},     {build_axis_record, build_axis_index_record, 470},
        {build_plane_record, build_plane_index_record, 480}, {build_window_record, build_window_index_record, 490},
    };
    // Slots 3 to 8 fill entries 4 to 9 of the initial positions, after the master record's entry
    // 3. Reordering the table would change both the positions and the order in the file.
    for (int k = 0; k < 6 && status == 0; ++k)
        status = built_pair(data, index, pairs[k].data, pairs[k].index, k + 3, pairs[k].base);
    // Comes after the pairs, since the view's index builder may have registered a relocation by
    // then.
    if (status == 0 && startpart_open) status = copy_startpart_records(data, index);
    free_startpart_relocations();
    // A symbol ring copied from the start part already heads list 5; a
    // second head would split the ring. The pair belongs to the symbol
    // standard that hesk_options sets up, as the record's own layout has it,
    // not to the symbol drawing mode of the writers.
    if (status == 0 && catia_write_options.hesk_options != 0 && startpart_symbol_relocation_count() == 0)
        status = built_pair(data, index, build_symbd_record, build_symbd_index_record, -1, 500);
    return status;
}
