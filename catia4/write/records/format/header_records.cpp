// Header records: fixed fields, the model's counters and initial record
// positions, the model-wide reals, and the always-EBCDIC title and dates.
#include "catia4/write/records/format/header_records.h"

#include <cctype>
#include <cstring>

#include "catia4/read/cat_model.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/driver/startpart.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/format/record_format.h"
#include "catia4/write/write_options.h"
#include "runtime/progress.h"

namespace {

// The helpers address a record differently: put_word by 4-byte word, put_half by byte, put_real by
// 8-byte unit. Word 8, byte 32 and unit 4 are the same place, so fields can overlap unnoticed.
void put_word(unsigned char *r, int word, int value)
{
    const uint32_t v = uint32_t(value);
    unsigned char *p = r + 4 * word;
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

void put_half(unsigned char *r, int byte, int value)
{
    r[byte] = uint8_t(uint32_t(value) >> 8);
    r[byte + 1] = uint8_t(value);
}

// Reads back what put_word stores; needed to compare the sizes in a copied record 5.
int get_word(const unsigned char *r, int word)
{
    const unsigned char *p = r + 4 * word;
    return int32_t((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]));
}

void put_real(unsigned char *r, int unit, double value)
{
    put_model_double(value, catia_writer.mvs, r + 8 * unit);
}

void put_reals(unsigned char *r, const double *values, int n, int first_unit)
{
    for (int k = 0; k < n; ++k) put_real(r, first_unit + k, values[k]);
}

void put_filler(unsigned char *r, int from_byte) { memset(r + from_byte, 0x40, size_t(HEADER_RECORD_BYTES - from_byte)); }

// A text in the target's character set: ASCII on AIX, EBCDIC on MVS.
void put_platform_text(unsigned char *r, int byte, const char *text, int n)
{
    memcpy(r + byte, text, size_t(n));
    if (catia_writer.mvs) convert_ebcdic_ascii(reinterpret_cast<char *>(r + byte), n, 1);
}

// Converts whatever the target, unlike put_platform_text, which leaves the text as it is on AIX.
void put_ebcdic_text(unsigned char *r, int byte, const char *text, int n)
{
    memcpy(r + byte, text, size_t(n));
    convert_ebcdic_ascii(reinterpret_cast<char *>(r + byte), n, 1);
}

// The counters stand one above the number of elements made, so a counter of 1 means none.
int done(int kind) { return catia_writer.counters[kind] - 1; }

bool v3() { return catia_write_options.catiav3 == CATIAV3_ON; }

int pos(int n) { return catia_writer.initial_positions[n]; }

// Whether record k starts as a copy of the STARTPART's record k.
bool copies_startpart(int k)
{
    // Both tests must pass before a copy is made, so a STARTPART lacking record k falls back to a
    // built one.
    if (!stp_is_open() || !stp_header_record(k)) return false;
    switch (k) {
    // Records 1, 7 and 12 to 15 are not in the list: they carry this model's title, element counts
    // and initial positions and are built every time.
    case 2: case 3: case 4: case 5: case 6: case 8: case 9: case 10: case 11: case 16: case 17:
        return true;
    default:
        // Records 18 to 24 hold values scaled by the model size, so a given model dimension forces
        // them to be built anew.
        return k >= 18 && k <= 24 && !catia_writer.model_dimension_given;
    }
}

// The sheet's width and height in model units: A0 in millimetres, or its
// inch equivalent in an inch model.
void sheet_size(double *w, double *h)
{
    // The range catches an inch factor of 25.4, where 1188 / 25.4 gives the 46.77165 used. A
    // factor of 1 gives 1188 by 840.
    const double u = catia_writer.unit_factor;
    if (u > 25 && u < 26) {
        *w = 46.77165;
        *h = 33.07087;
    } else {
        *w = 1188.0 / u;
        *h = 840.0 / u;
    }
}

void print_creation_summary()
{
    struct Line {
        int kind;
        const char *text, *xml;
    };
    // Each row holds the plain and the XML form of one kind, and the row order is the printed
    // order. Each format takes exactly one int.
    static const Line lines[] = {
        {MODEL_POINTS, "     Points    - %d\n", "<ks_list Type= \"Points\"  > %d </ks_list>\n"},
        {MODEL_LINES, "     Lines     - %d\n", "<ks_list Type= \"Lines\"> %d </ks_list>\n"},
        {MODEL_CURVES, "     Curves    - %d\n", "<ks_list Type= \"Curves\"  > %d </ks_list>\n"},
        {MODEL_PLANES, "     Planes    - %d\n", "<ks_list Type= \"Planes\"  > %d </ks_list>\n"},
        {MODEL_SURFACES, "     Surfaces  - %d\n", "<ks_list Type= \"Surfaces\"> %d </ks_list>\n"},
        {MODEL_FACES, "     Faces     - %d\n", "<ks_list Type= \"Faces\"   > %d </ks_list>\n"},
        {MODEL_EDGES, "     Edges     - %d\n", "<ks_list Type= \"Edges\"   > %d </ks_list>\n"},
        {MODEL_SKINS, "     Skin      - %d\n", "<ks_list Type= \"Skin\"    > %d </ks_list>\n"},
        {MODEL_VOLUMES, "     Volumes   - %d\n", "<ks_list Type= \"Volumes\" > %d </ks_list>\n"},
        {MODEL_SOLIDS, "     Solids    - %d\n", "<ks_list Type= \"Solids\"  > %d </ks_list>\n"},
        {MODEL_DETAILS, "     Details   - %d\n", "<ks_list Type= \"Details\" > %d </ks_list>\n"},
        {MODEL_DITTOS, "     Dittos    - %d\n", "<ks_list Type= \"Dittos\"  > %d </ks_list>\n"},
        {MODEL_AXES, "     Axis      - %d\n", "<ks_list Type= \"Axis\"    > %d </ks_list>\n"},
        {MODEL_DRAFTS, "     Drafts    - %d\n", "<ks_list Type= \"Drafts\"  > %d </ks_list>\n"},
        {MODEL_VIEWS, "     Views     - %d\n", "<ks_list Type= \"Views\"   > %d </ks_list>\n"},
        {MODEL_SETS, "     Sets      - %d\n", "<ks_list Type= \"Sets\"    > %d </ks_list>\n"},
    };
    // XML goes straight to progress_file and is dropped when that is null; plain text goes through
    // the progress printer.
    const bool xml = gco_progress_globals.progress_xml != 0;
    if (xml) {
        if (progress_file) fprintf(progress_file, "<ks_entities Description= \"List of Created Entities\">\n");
    } else {
        print_progress_write("\n  Created :-\n");
    }
    for (const Line &l : lines) {
        if (catia_writer.counters[l.kind] <= 1) continue;
        if (xml) {
            if (progress_file) fprintf(progress_file, l.xml, done(l.kind));
        } else {
            print_progress_write(l.text, done(l.kind));
        }
    }
    if (xml) {
        if (progress_file) fprintf(progress_file, "</ks_entities>\n");
    } else {
        print_progress_continue("\n");
    }
}

// Expects a zeroed record and sets only the fields that differ from zero. Fields that a copied
// record needs as well belong in build_header_record, since this function is skipped for copies.
void build_record(int k, unsigned char *r)
{
    const int D = catia_writer.data_words, I = catia_writer.index_words;
    const double md = catia_writer.model_size, u = catia_writer.unit_factor;
    const int mvs = catia_writer.mvs;
    double w = 0, h = 0;
    sheet_size(&w, &h);
    switch (k) {
    case 1: {
        char title[HEADER_RECORD_BYTES];
        memset(title, ' ', sizeof title);
        // The bounded length copes with a title that fills its array without a terminator. Longer
        // titles are cut at the record size, shorter ones keep the blanks set above.
        const size_t n = strnlen(catia_writer.title, sizeof catia_writer.title);
        for (size_t i = 0; i < n && i < sizeof title; ++i)
            title[i] = char(toupper(static_cast<unsigned char>(catia_writer.title[i])));
        put_ebcdic_text(r, 0, title, HEADER_RECORD_BYTES);
        break;
    }
    case 2:
        put_platform_text(r, 0, "CATIA   ", 8);
        put_word(r, 8, 7);
        break;
    case 3:
        // Words 10 and 11 are bytes 40 to 47, which put_dates zeroes on MVS, so they are set only
        // for the other target.
        if (v3() && !mvs) {
            put_word(r, 10, 1);
            put_word(r, 11, 12940);
        }
        put_ebcdic_text(r, 48, mvs ? "DATA" : "ASCI", 4);
        put_word(r, 13, v3() ? (mvs ? 4 : 0) : (mvs ? 0 : 120));
        break;
    case 4:
        put_word(r, 0, 1568);
        put_filler(r, 4);
        break;
    case 5: {
        // Words 10, 11, 14 and 15 are stored again by build_header_record, which has to set them
        // in a copy too.
        const int words[20] = {1568, 256, 0, 2 * D, 2 * I, 2 * D, 2 * I, 1568, 0, 501,
                               D,    I,   1, 1,     D,     I,     1,     1,    1, 191};
        for (int i = 0; i < 20; ++i) put_word(r, i, words[i]);
        // Bytes 32 to 35 are word 8, which the loop has just stored as 0, so these two halves must
        // come after it.
        put_half(r, 32, 86);
        put_half(r, 34, 32192);
        break;
    }
    case 6: {
        static const unsigned char fixed[8] = {0x83, 0x11, 0x1E, 0x00, 0x00, 0x11, 0x00, 0x00};
        memcpy(r + 32, fixed, 8);
        break;
    }
    case 7:
        put_word(r, 0, done(MODEL_VOLUMES));
        put_word(r, 1, catia_writer.counters[MODEL_AXES] - 1);
        put_word(r, 6, done(MODEL_SKINS));
        put_word(r, 7, done(MODEL_CST));
        put_word(r, 10, done(MODEL_SOLIDS));
        break;
    case 8:
        // Stores the counter itself, one more than the number of views made, and not done() as in
        // record 7.
        put_word(r, 3, catia_writer.counters[MODEL_VIEWS]);
        break;
    case 11:
        put_half(r, 40, 1);
        put_half(r, 42, 7);
        put_platform_text(r, 45, "S", 1);
        break;
    case 12: {
        // Pairs of a word and an index into the initial positions. Index 0 is not looked up but
        // stands for the constant 34: {6, 1} stores pos(1) in word 6, {9, 0} stores 34 in word 9.
        // Record 13 works the same way.
        const int at[7][2] = {{6, 1}, {8, 4}, {10, 7}, {11, 8}, {13, 5}, {17, 6}, {9, 0}};
        for (const auto &a : at) put_word(r, a[0], a[1] ? pos(a[1]) : 34);
        break;
    }
    case 13: {
        const int at[8][2] = {{2, 3}, {4, 4}, {14, 3}, {15, 9}, {16, 4}, {18, 7}, {19, 8}, {17, 0}};
        for (const auto &a : at) put_word(r, a[0], a[1] ? pos(a[1]) : 34);
        break;
    }
    case 14:
        put_word(r, 1, pos(5));
        put_word(r, 5, pos(6));
        break;
    case 15: {
        const Record_pointer_list &l4 = catia_writer.lists[4];
        // Word 10 stays 0 unless solids are switched on and list 4 holds at least one entry.
        if (catia_write_options.solide == SOLIDV_ON && l4.values && l4.last >= 0) put_word(r, 10, pos(10));
        put_word(r, 18, pos(2));
        break;
    }
    case 16:
        put_word(r, 0, 1);
        put_word(r, 11, 8193);
        r[48] = 3;
        put_word(r, 15, 3);
        break;
    case 17: {
        const double v[10] = {1.0, 0, 0, 1.0, 1.0, 0, 0, 1.0, 0, 0};
        put_reals(r, v, 10, 0);
        break;
    }
    case 18:
        // Lengths scale with the model size: a size of 10000 gives 0.1 and 0.001 here. These two
        // fill the last units of the record, and the series runs on through records 19 and 20.
        put_real(r, 8, 1e-5 * md);
        put_real(r, 9, 1e-7 * md);
        break;
    case 19: {
        const double v[10] = {10 * md, (1e-7 * md) * (1e-7 * md), 1e-6, 3e-6 * md, 0.002 * md,
                              1e-6 * md, 0.1, 0.004, 1e-7 * md, 1e-12};
        put_reals(r, v, 10, 0);
        break;
    }
    case 20: {
        const double v[5] = {1.0, u, md, w, h};
        put_reals(r, v, 5, 0);
        break;
    }
    case 21: {
        // Records 21 to 23 repeat the reals of records 18 to 20 one unit earlier, so 10 * md moves
        // from the start of record 19 to the end of record 21. A changed value has to be changed
        // in both series.
        put_word(r, 2, 5);
        put_word(r, 3, 5);
        put_word(r, 4, 9);
        const double v[3] = {1e-5 * md, 1e-7 * md, 10 * md};
        put_reals(r, v, 3, 7);
        break;
    }
    case 22: {
        const double v[10] = {(1e-7 * md) * (1e-7 * md), 1e-6, 3e-6 * md, 0.002 * md, 1e-6 * md,
                              0.1, 0.004, 1e-7 * md, 1e-12, 1.0};
        put_reals(r, v, 10, 0);
        break;
    }
    case 23: {
        const double v[4] = {u, md, w, h};
        put_reals(r, v, 4, 0);
        break;
    }
    case 24:
        // The same three words 5, 5 and 9 as in record 21, here two words earlier.
        put_word(r, 0, 5);
        put_word(r, 1, 5);
        put_word(r, 2, 9);
        put_filler(r, 48);
        break;
    default:
        break;
    }
}

// The date fields of record 3, over a built record and a copy alike.
void put_dates(unsigned char *r)
{
    const char *date = catia_writer.creation_date;  // already EBCDIC
    // The date is copied raw since it is EBCDIC already; a conversion here would garble it.
    memcpy(r, date, 14);
    // Every branch fills at least bytes 0 to 39, so no date of a copied STARTPART record survives.
    // MVS clears up to byte 47, just short of the text at byte 48.
    if (catia_writer.mvs) {
        memcpy(r + 14, date, 14);
        memset(r + 28, 0, 20);
    } else if (v3()) {
        memcpy(r + 14, date, 14);
        memcpy(r + 28, date, 6);
        memcpy(r + 34, date, 6);
    } else {
        put_ebcdic_text(r, 14, "00.00000.00.0000.00000.000", 26);
    }
}

}  // namespace

// Starts from a copy or a built record, then applies the fields that must be right in both. The
// counters and positions are read at this moment, so they have to be final before the call.
int build_header_record(int k, unsigned char *record)
{
    if (k < 1 || k > HEADER_RECORDS || !record) return 100 + k;
    const bool copy = copies_startpart(k);
    if (copy) {
        memcpy(record, stp_header_record(k), HEADER_RECORD_BYTES);
    } else {
        // A copy overwrites the whole buffer, but build_record relies on this zeroing, because the
        // caller reuses one buffer for all records.
        memset(record, 0, HEADER_RECORD_BYTES);
        build_record(k, record);
    }
    const int D = catia_writer.data_words, I = catia_writer.index_words;
    switch (k) {
    case 3:
        put_dates(record);
        break;
    case 5:
        if (copy) {
            if (get_word(record, 3) < 2 * D) put_word(record, 3, 2 * D);
            if (get_word(record, 4) < 2 * I) put_word(record, 4, 2 * I);
        }
        put_word(record, 10, D);
        put_word(record, 14, D);
        put_word(record, 11, I);
        put_word(record, 15, I);
        break;
    case 6:
        put_real(record, 0, 1.0);
        put_word(record, 3, catia_writer.last_view_sequence);
        // Words 14 to 19 take six kinds in a row, so this depends on the order of the kinds that
        // follow MODEL_POINTS.
        for (int i = 0; i < 6; ++i) put_word(record, 14 + i, done(MODEL_POINTS + i));
        break;
    case 8:
        put_word(record, 1, done(MODEL_DITTOS));
        break;
    case 9:
        // The plain counter goes here, while word 5 of record 16 takes the number of details made,
        // one less.
        put_word(record, 18, catia_writer.counters[MODEL_DETAILS]);
        break;
    case 16:
        put_word(record, 5, done(MODEL_DETAILS));
        if (catia_writer.override_colour) record[12] = record[13] = 1;
        // A built record has 1 in word 0 already; only a copy can need it set.
        if (copy && catia_writer.drafts_written) put_word(record, 0, 1);
        // The summary is a side effect of record 16, so each build of that record prints it once
        // more.
        print_creation_summary();
        break;
    case 17:
        // These units are zero in a built record, so the loop matters only for a copy, whose other
        // units are kept.
        for (int unit : {1, 2, 5, 6}) memset(record + 8 * unit, 0, 8);
        break;
    default:
        break;
    }
    return 0;
}

int write_model_header_records(FILE *header)
{
    unsigned char record[HEADER_RECORD_BYTES];
    for (int k = 1; k <= HEADER_RECORDS; ++k) {
        // The result names the step and the record: 105 means record 5 could not be built, 205
        // that it could not be written. The first failure ends the run, with the earlier records
        // already in the stream.
        if (build_header_record(k, record) != 0) return 100 + k;
        if (!header || append_file_bytes(header, record, HEADER_RECORD_BYTES) != 0) return 200 + k;
    }
    return 0;
}
