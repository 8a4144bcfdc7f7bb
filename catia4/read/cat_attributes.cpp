// CATIA V4 user attributes: the project attribute map (from the model's
// project record, or else from the project attribute file named with the
// read_attr option), loaded once per run and reported; the walk of an
// element's attribute numbers and raw values by kind; and the copy of an
// element's attributes onto its GCO entity.
//
// The map and the element sub-records are untrusted: every count, length and
// offset is checked against the bytes actually read, and a table that runs
// past its buffer keeps only the definitions that fit.
#include "catia4/read/cat_traverse.h"
#include "catia4/read/cat_read_state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "catia4/read/cat_model.h"
#include "gco/attributes.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "reports/reports.h"
#include "runtime/utils.h"
#include "platform/platform.h"

namespace {

// ---- the map --------------------------------------------------------------------------------

constexpr int CAT_ATTRIBUTE_CODE = 44444;
// Returned when the map has no definition of the number asked for. The two element value readers
// also start with it as their status and keep it until the entry is found.
constexpr int CAT_ATTR_NOT_DEFINED = 71;
// The four tables share one record layout: 8 bytes of added_by, the number at byte 8, an
// identifier of 16 bytes at 24 and a text of 80 bytes at 40, which ends at 120. Only the use of
// bytes 16 to 23 differs by table.
constexpr int DEFINITION_SIZE = 120;
constexpr int PROJECT_RECORD_TYPE = -113;
constexpr int PROJECT_MAP_SUBRECORD = 280;
// Byte offset of the first table's count inside the project sub-record. The project file holds the
// same tables further in, at PROJECT_FILE_MAP_START, so one parser serves both sources.
constexpr int PROJECT_RECORD_MAP_START = 128;
constexpr int PROJECT_FILE_MAP_START = 440;
constexpr int MODEL_MASTER_WORKSPACE = 648;
constexpr int ATTR_NAME_SIZE = 81;       // attribute names are cut to 80 characters
// Includes the terminator. copy_one_attribute sizes its buffer with this constant and
// get_text_attr_value cuts to it, so a caller with a smaller buffer would be overrun.
constexpr int ATTR_TEXT_VALUE_SIZE = 256;





Cat_attribute_map &attribute_map = cat_read_state.looks.attribute_map;
// 0 means no load has been settled yet, 1 that the map is filled, and -1 that loading failed. Any
// value but 0 makes load_attribute_map return at once.
int &attribute_map_state = cat_read_state.looks.attribute_map_state;

// A bounded view of the map buffer.
struct Map_reader {
    const unsigned char *bytes;
    long long size;

    // Offsets and lengths are long long, so the sum cannot wrap for the int-sized values read from
    // the data.
    bool has(long long offset, long long n) const { return offset >= 0 && n >= 0 && offset + n <= size; }
    // Reads a big-endian signed word without a bounds check, so the caller must have established
    // that four bytes are there. The first byte is shifted as unsigned because a value from 0x80
    // up would overflow an int; the bytes FF FF FF 8F give -113.
    int word(long long offset) const
    {
        const unsigned char *p = bytes + offset;
        return static_cast<int>((static_cast<unsigned>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]);
    }
    // A text field of width bytes: terminated after its width, trailing
    // blanks removed, no code conversion.
    void text(long long offset, int width, char *out) const
    {
        // Nothing is checked here: the caller guarantees width readable bytes, and out needs width
        // + 1 bytes for the terminator.
        std::memcpy(out, bytes + offset, static_cast<size_t>(width));
        out[width] = '\0';
        strip_trailing_blanks(out);
    }
};

// The count of a table and how many of its definitions the buffer holds.
int table_count(const Map_reader &r, long long *at)
{
    // -1 means that not even the 8-byte count header fits, which the parser treats differently
    // from a table of 0 definitions. On that path the offset stays where it was.
    if (!r.has(*at, 8)) return -1;
    long long count = r.word(*at);
    *at += 8;
    if (count < 0) count = 0;
    // The count from the data is cut to what the buffer can hold, so the loops that follow can
    // read whole definitions without further checks. With 1000 bytes and a header at 440, the
    // definitions start at 448 and 552 / 120 = 4 fit, so a count of 10 comes back as 4.
    const long long fits = (r.size - *at) / DEFINITION_SIZE;
    return static_cast<int>(count < fits ? count : fits);
}

// Reads the tables in their stored order: discrete, numeric, text, binary, then the comment blocks
// of the discrete definitions. The offset runs through them without a directory, so each table is
// found only by stepping over the one before it. The result is false only when the first header is
// missing; data that ends later keeps the tables read so far and counts as success.
bool parse_attribute_map(const Map_reader &r, long long at, Cat_attribute_map *map)
{
    int n = table_count(r, &at);
    if (n < 0) return false;
    map->discrete.resize(static_cast<size_t>(n));
    for (Discrete_def &d : map->discrete) {
        d = Discrete_def{};
        r.text(at, 8, d.added_by);
        d.number = r.word(at + 8);
        // Only the number of comments is stored here. Their texts lie behind the binary table and
        // are fetched by the last loop.
        d.comments = r.word(at + 16);
        r.text(at + 24, 16, d.ident);
        r.text(at + 40, 80, d.value);
        at += DEFINITION_SIZE;
    }
    n = table_count(r, &at);
    // Ending here also skips the comment blocks, so discrete definitions may announce comments
    // whose texts stay blank.
    if (n < 0) return true;
    map->numeric.resize(static_cast<size_t>(n));
    for (Numeric_def &d : map->numeric) {
        d = Numeric_def{};
        r.text(at, 8, d.added_by);
        d.number = r.word(at + 8);
        r.text(at + 16, 8, d.unit);
        r.text(at + 24, 16, d.ident);
        r.text(at + 40, 80, d.comment);
        at += DEFINITION_SIZE;
    }
    // Text and binary definitions have the same fields, so one loop fills both; the order of the
    // list must follow the order of the tables in the buffer.
    for (std::vector<Text_def> *table : {&map->text, &map->binary}) {
        n = table_count(r, &at);
        if (n < 0) return true;
        table->resize(static_cast<size_t>(n));
        for (Text_def &d : *table) {
            d = Text_def{};
            r.text(at, 8, d.added_by);
            d.number = r.word(at + 8);
            r.text(at + 24, 16, d.ident);
            r.text(at + 40, 80, d.value);
            at += DEFINITION_SIZE;
        }
    }
    // Comment blocks come in the order of the discrete definitions, and definitions without
    // comments have no block. Skipping those without moving the offset keeps the remaining blocks
    // matched to their owners.
    for (Discrete_def &d : map->discrete) {
        if (d.comments <= 0) continue;
        // A block has 8 leading bytes, then 70 bytes of text padded to 72 for each comment: 8 + 72
        // = 80 for one, 8 + 144 = 152 for two. The second text therefore starts at 80. A count
        // above 2 is read as two.
        const int block = d.comments >= 2 ? 152 : 80;
        // Later blocks can only be located through this one, so the loop ends here instead of
        // trying the next definition.
        if (!r.has(at, block)) break;
        r.text(at + 8, 70, d.comment[0]);
        if (d.comments >= 2) r.text(at + 80, 70, d.comment[1]);
        at += block;
    }
    return true;
}

// The running index restarts at 0 for each table and is only a position; the number printed beside
// it is the one that elements refer to. Comment lines are limited to the two texts a definition
// can hold, whatever its count says.
void report_attribute_map(const Cat_attribute_map &map)
{
    print_progress_info("Info: Attribute read table\n");
    print_progress_info("Info: %d Discrete values\n", static_cast<int>(map.discrete.size()));
    int i = 0;
    for (const Discrete_def &d : map.discrete) {
        print_progress_info("Info: Discrete Attribute %d Number %d\n", i++, d.number);
        print_progress_info("Info: Discrete Added by %s\n", d.added_by);
        print_progress_info("Info: Discrete Ident %s\n", d.ident);
        print_progress_info("Info: Discrete Value %s\n", d.value);
        print_progress_info("Info: Discrete Attribute comments %d\n", d.comments);
        if (d.comments > 0) print_progress_info("Info: Discrete Comment 1 %s\n", d.comment[0]);
        if (d.comments > 1) print_progress_info("Info: Discrete Comment 2 %s\n", d.comment[1]);
    }
    print_progress_info("Info: %d Numeric values\n", static_cast<int>(map.numeric.size()));
    i = 0;
    for (const Numeric_def &d : map.numeric) {
        print_progress_info("Info: Numeric Attribute %d Number %d\n", i++, d.number);
        print_progress_info("Info: Numeric Added by %s\n", d.added_by);
        print_progress_info("Info: Numeric Ident %s\n", d.ident);
        print_progress_info("Info: Numeric Comment %s\n", d.comment);
        print_progress_info("Info: Numeric Unit %s\n", d.unit);
    }
    print_progress_info("Info: %d Alphanumeric values\n", static_cast<int>(map.text.size()));
    i = 0;
    for (const Text_def &d : map.text) {
        print_progress_info("Info: Alphanumeric Attribute %d Number %d\n", i++, d.number);
        print_progress_info("Info: Alphanumeric Added by %s\n", d.added_by);
        print_progress_info("Info: Alphanumeric Ident %s\n", d.ident);
        print_progress_info("Info: Alphanumeric Value %s\n", d.value);
    }
    print_progress_info("Info: %d Binary values\n", static_cast<int>(map.binary.size()));
    i = 0;
    for (const Text_def &d : map.binary) {
        print_progress_info("Info: Binary Attribute %d Number %d\n", i++, d.number);
        print_progress_info("Info: Binary Added by %s\n", d.added_by);
        print_progress_info("Info: Binary Ident %s\n", d.ident);
        print_progress_info("Info: Binary Value %s\n", d.value);
    }
}

// The INDEX byte address of the project model record, -1 when none.
int project_record_address(void)
{
    int master = 0;
    if (read_block_word(CAT_BLOCK_MODEL, MODEL_MASTER_WORKSPACE, &master) != 0) return -1;
    // Only the low 24 bits of the master word are taken as the pointer; the top byte is masked off
    // before the conversion to an address.
    const int workspace = pointer_address(static_cast<unsigned>(master) & 0xFFFFFF);
    if (workspace < 0) return -1;
    const int project = get_index_word6_addr(workspace);
    // Any negative answer is folded into -1, the single "none" value promised to the caller.
    return project < 0 ? -1 : project;
}

// The whole project attribute file, or an empty buffer after its message.
std::vector<unsigned char> read_attribute_file(const char *path)
{
    std::vector<unsigned char> bytes;
    const int size = file_size(path);
    FILE *file = plat_fopen_input(path, "rb");
    if (file && size > 0) {
        bytes.resize(static_cast<size_t>(size));
        // A short read drops what was read, so a truncated file is reported as unreadable instead
        // of being parsed as a smaller map. A file of size 0 ends at the same message because the
        // buffer stays empty.
        if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
    }
    if (file) std::fclose(file);
    if (bytes.empty()) print_progress_error("Error: Failed to read attribute file %s\n", path);
    return bytes;
}

// ---- element attribute entries ----------------------------------------------------------

constexpr int attribute_subrecord_types[5] = {0, 52, 53, 54, 55};

// The kind's sub-record of the element, null when there is none.
std::unique_ptr<unsigned char, decltype(&std::free)> attribute_subrecord(int element, int kind, int *length)
{
    *length = 0;
    int status = 0;
    const int data = get_elem_data_addr(element);
    unsigned char *bytes = nullptr;
    // The kind is range-checked before it indexes the type table: 1 discrete, 2 numeric, 3 text, 4
    // binary.
    if (data >= 0 && kind >= 1 && kind <= 4)
        bytes = get_elem_subrecord(data, attribute_subrecord_types[kind], 1, length, &status);
    if (!bytes) *length = 0;
    // The sub-record was allocated for the caller, so it is handed on with free as its deleter,
    // and the readers below may return at any point without releasing it. A null pointer is
    // allowed and frees nothing.
    return {bytes, &std::free};
}

int be_word(const unsigned char *p)
{
    return static_cast<int>((static_cast<unsigned>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]);
}

// Size in bytes of the entry at offset, 0 when no whole entry lies there. A
// text entry holds its text in (n + 8) / 8 double words; a negative length
// is no entry that can be walked past.
int entry_size(const unsigned char *bytes, int length, int kind, int offset)
{
    // Eight bytes are the smallest entry and also cover the length word of a text entry, which is
    // read next.
    if (offset < 0 || offset + 8 > length) return 0;
    long long size = 16;
    if (kind == 1) size = 8;
    if (kind == 3) {
        const int n = be_word(bytes + offset + 4);
        if (n < 0) return 0;
        // The rounding leaves at least one byte after the text. A length of 8 gives (8 + 8) / 8 =
        // 2 double words and an entry of 24 bytes; a length of 0 still takes one double word, 16
        // bytes in total. The sum is done in long long because n may be close to the largest int.
        size = 8 + 8 * ((static_cast<long long>(n) + 8) / 8);
    }
    return offset + size <= length ? static_cast<int>(size) : 0;
}

// Offset of the entry of number, -1 when none.
int find_entry(const unsigned char *bytes, int length, int kind, int number)
{
    // The loop ends because a whole entry is at least 8 bytes long, so the offset grows until no
    // entry fits. With repeated numbers the first entry is the one found.
    for (int offset = 0;;) {
        const int size = entry_size(bytes, length, kind, offset);
        if (size == 0) return -1;
        if (be_word(bytes + offset) == number) return offset;
        offset += size;
    }
}

// Cuts the text to size - 1 characters and always terminates it.
void copy_text(char *out, size_t size, const char *text)
{
    std::snprintf(out, size, "%s", text);
}

// ---- attribute makers --------------------------------------------------------------------------
// The reader's makers take the entity record and the attribute's name only:
// code, class and flag are those of every CATIA attribute. They share their
// names with the GCO layer's general makers, which they call qualified.

void cut_name(char *out, const char *name)
{
    std::snprintf(out, ATTR_NAME_SIZE, "%.*s", ATTR_NAME_SIZE - 1, name);
}

// A null name or text adds nothing, while an empty text is still passed on.
void add_text_attribute(Gco_data *record, const char *name, const char *text)
{
    if (!name || !text) return;
    char cut[ATTR_NAME_SIZE];
    cut_name(cut, name);
    ::add_text_attribute(record, 0, CAT_ATTRIBUTE_CODE, cut, text);
    if (cat_debug_level == 5) print_progress_info("INFO: Added Attibute %s %s\n", cut, text);
}

void add_int_attribute(Gco_data *record, const char *name, int value)
{
    char cut[ATTR_NAME_SIZE];
    cut_name(cut, name);
    ::add_int_attribute(record, 0, CAT_ATTRIBUTE_CODE, cut, value);
    if (cat_debug_level == 5) print_progress_info("INFO: Added Attibute %s %d\n", cut, value);
}

void add_real_attribute(Gco_data *record, const char *name, double value)
{
    char cut[ATTR_NAME_SIZE];
    cut_name(cut, name);
    add_double_attribute(record, 0, CAT_ATTRIBUTE_CODE, cut, value);
    if (cat_debug_level == 5) print_progress_info("INFO: Added Attibute %s %g\n", cut, value);
}

// One attribute of an element, by kind, onto the record.
void copy_one_attribute(int element, int kind, int number, Gco_data *record)
{
    // The definition getters copy up to 17 and 81 bytes without being told the buffer sizes, so
    // these two must not shrink. The name has room for the longest identifier, 16 characters, plus
    // the suffixes built below.
    char ident[17], value[81], name[ATTR_NAME_SIZE + 32];
    if (kind == 1) {
        int count = 0;
        // A number without a definition has no identifier to build names from, so the element's
        // entry is left out altogether.
        if (get_discrete_attr_def(number, &count, ident, value) != 0) return;
        add_text_attribute(record, ident, value);
        // A discrete attribute with identifier ABC and two comments becomes four entries: ABC with
        // the definition's value, "ABC : NBVAL" with 2, then "ABC : VALUE 1" and "ABC : VALUE 2"
        // with the comment texts.
        std::snprintf(name, sizeof name, "%s : NBVAL", ident);
        add_int_attribute(record, name, count);
        for (int i = 1; i <= count; ++i) {
            char text[71];
            // Only two comment texts are held per definition, so a higher index is refused and
            // skipped, while NBVAL still shows the count as stored.
            if (get_discrete_attr_value(number, i, text) != 0) continue;
            std::snprintf(name, sizeof name, "%s : VALUE %d", ident, i);
            add_text_attribute(record, name, text);
        }
    } else if (kind == 2) {
        char unit[9];
        if (get_numeric_attr_def(number, unit, ident, value) != 0) return;
        add_text_attribute(record, ident, value);
        std::snprintf(name, sizeof name, "%s : UNIT", ident);
        add_text_attribute(record, name, unit);
        int found = 0, status = 0;
        double real = 0.0;
        // The definition supplies identifier, comment and unit; the value belongs to the element
        // and is read from its own sub-record. If it is not found, the name and unit stay on the
        // record without a VALUE entry.
        get_numeric_attr_value(&element, &number, &found, &real, &status);
        if (found == 1 && status == 0) {
            std::snprintf(name, sizeof name, "%s : VALUE", ident);
            add_real_attribute(record, name, real);
        }
    } else if (kind == 3) {
        if (get_text_attr_def(number, ident, value) != 0) return;
        add_text_attribute(record, ident, value);
        int found = 0, status = 0;
        char text[ATTR_TEXT_VALUE_SIZE] = "";
        get_text_attr_value(&element, &number, &found, text, &status);
        // An empty text is reported as not found with status 0, so it produces no VALUE entry.
        if (found == 1) {
            std::snprintf(name, sizeof name, "%s : VALUE", ident);
            add_text_attribute(record, name, text);
        }
    } else {
        // For the binary kind only the definition is copied; the element's data is not read.
        if (get_binary_attr_def(number, ident, value) != 0) return;
        add_text_attribute(record, ident, value);
    }
}

}  // namespace

// ---- the map ------------------------------------------------------------------------------------

void load_attribute_map(void)
{
    if (attribute_map_state != 0) return;
    const int project = project_record_address();
    // The state stays 0 here, so a later call tries again, unlike a failed parse, which is final.
    if (project < 0) return;

    std::vector<unsigned char> buffer;
    long long start = 0;
    bool have_buffer = false;
    const char *file = translator_options.props_file;
    // The project record takes precedence over the file. Once its type matches, a missing map
    // sub-record leads to the failure at the end and the file option is not consulted.
    if (get_elem_type_at(project) == PROJECT_RECORD_TYPE) {
        const int data = get_index_data_addr(project);
        int length = 0, status = 0;
        unsigned char *bytes = data > 0 ? get_elem_subrecord(data, PROJECT_MAP_SUBRECORD, 1, &length, &status) : nullptr;
        if (bytes) {
            // The bytes are copied into the vector so that both sources reach the parser in the
            // same form, and the allocated original can be freed right away.
            buffer.assign(bytes, bytes + length);
            std::free(bytes);
            have_buffer = true;
        }
        start = PROJECT_RECORD_MAP_START;
    } else if (file && *file) {
        print_progress_info("Info: Attribute read failed to locate Proj Model True record\n");
        print_progress_info("      Getting attribute map from defined project site .Attribute.project file\n%s\n",
                            file);
        if (!file_exists(file)) {
            print_progress_error("Error: Specified attribute file %s doesn't exist\n", file);
            return;
        }
        buffer = read_attribute_file(file);
        have_buffer = !buffer.empty();
        start = PROJECT_FILE_MAP_START;
    } else {
        print_progress_info("Info: Attribute read failed to locate Proj Model True record\n");
        print_progress_info("      and no project site file .Attribute.project defined\n");
    }

    // Parsing goes into a local map that replaces the shared one only on success, so lookups do
    // not see a map that was given up.
    Cat_attribute_map map;
    if (have_buffer && parse_attribute_map(Map_reader{buffer.data(), static_cast<long long>(buffer.size())}, start, &map)) {
        attribute_map = std::move(map);
        attribute_map_state = 1;
        report_attribute_map(attribute_map);
        return;
    }
    // A state of -1 stops further attempts, so this message is not repeated for each element.
    attribute_map_state = -1;
    print_progress_error("Error: Failed to read attribute table\n");
}

int get_discrete_attr_def(int number, int *comments, char *ident, char *value)
{
    // The lookups load the map themselves, so callers need no set-up call; after the first settled
    // load this is one comparison. If loading failed the table is empty and the answer is
    // CAT_ATTR_NOT_DEFINED, with the outputs untouched.
    load_attribute_map();
    for (const Discrete_def &d : attribute_map.discrete) {
        if (d.number != number) continue;
        *comments = d.comments;
        copy_text(ident, 17, d.ident);
        copy_text(value, 81, d.value);
        return 0;
    }
    return CAT_ATTR_NOT_DEFINED;
}

int get_discrete_attr_value(int number, int q, char *text)
{
    load_attribute_map();
    for (const Discrete_def &d : attribute_map.discrete) {
        if (d.number != number) continue;
        // The stored count may exceed the two texts kept, so the 1-based q is checked against the
        // smaller of them: with a count of 5, q = 2 is answered and q = 3 is not. A count of 0 or
        // less refuses any q.
        const int held = d.comments < 2 ? d.comments : 2;
        if (q < 1 || q > held) return CAT_ATTR_NOT_DEFINED;
        copy_text(text, 71, d.comment[q - 1]);
        return 0;
    }
    return CAT_ATTR_NOT_DEFINED;
}

int get_numeric_attr_def(int number, char *unit, char *ident, char *comment)
{
    load_attribute_map();
    for (const Numeric_def &d : attribute_map.numeric) {
        if (d.number != number) continue;
        copy_text(unit, 9, d.unit);
        copy_text(ident, 17, d.ident);
        copy_text(comment, 81, d.comment);
        return 0;
    }
    return CAT_ATTR_NOT_DEFINED;
}

static int text_def_lookup(const std::vector<Text_def> &table, int number, char *ident, char *value)
{
    // The table is bound by reference before the map is loaded. That works because loading assigns
    // into the existing attribute_map, so the reference sees the new definitions.
    load_attribute_map();
    for (const Text_def &d : table) {
        if (d.number != number) continue;
        copy_text(ident, 17, d.ident);
        copy_text(value, 81, d.value);
        return 0;
    }
    return CAT_ATTR_NOT_DEFINED;
}

int get_text_attr_def(int number, char *ident, char *value)
{
    return text_def_lookup(attribute_map.text, number, ident, value);
}

int get_binary_attr_def(int number, char *ident, char *value)
{
    return text_def_lookup(attribute_map.binary, number, ident, value);
}

// ---- element attributes -----------------------------------------------------------------------

void next_cat_attribute(const int *element, const int *kind, const int *previous, int *next, int *end, int *status)
{
    *status = 0;
    *end = 1;
    int length = 0;
    auto bytes = attribute_subrecord(*element, *kind, &length);
    if (!bytes) return;
    const unsigned char *b = bytes.get();
    int offset = 0;
    // A previous number of 0 asks for the first entry. Otherwise the position is found again by
    // number, because the sub-record is fetched afresh on each call and no offset survives between
    // calls.
    if (*previous != 0) {
        offset = find_entry(b, length, *kind, *previous);
        // When previous is no longer found, end is still 1 from the top, so the walk stops instead
        // of starting over.
        if (offset < 0) return;
        offset += entry_size(b, length, *kind, offset);
    }
    if (entry_size(b, length, *kind, offset) == 0) return;
    *next = be_word(b + offset);
    *end = 0;
}

void get_numeric_attr_value(const int *element, const int *number, int *found, double *value, int *status)
{
    *found = 0;
    *status = CAT_ATTR_NOT_DEFINED;
    int length = 0;
    auto bytes = attribute_subrecord(*element, 2, &length);
    if (!bytes) return;
    const int offset = find_entry(bytes.get(), length, 2, *number);
    if (offset < 0) return;
    // find_entry accepts only whole entries, 16 bytes for this kind, so the 8 value bytes behind
    // the number and its companion word are inside the buffer.
    const unsigned char *p = bytes.get() + offset + 8;
    const int high = be_word(p), low = be_word(p + 4);
    // Both words zero or both all ones are taken as 0.0 before any conversion; as an IEEE double,
    // the all-ones pattern would be a NaN. Other values are read as IBM or IEEE doubles according
    // to cat_mvs_part.
    if ((high == 0 && low == 0) || (high == -1 && low == -1)) *value = 0.0;
    else *value = cat_mvs_part == 1 ? ibm_to_ieee_double(p) : read_be_double(p);
    *found = 1;
    *status = 0;
}

void get_text_attr_value(const int *element, const int *number, int *found, char *text, int *status)
{
    // text holds ATTR_TEXT_VALUE_SIZE bytes; a longer value is cut to fit.
    *found = 0;
    *status = CAT_ATTR_NOT_DEFINED;
    int length = 0;
    auto bytes = attribute_subrecord(*element, 3, &length);
    if (!bytes) return;
    const int offset = find_entry(bytes.get(), length, 3, *number);
    if (offset < 0) return;
    *status = 0;
    // The length cannot be negative here, because entry_size rejects such an entry and find_entry
    // would not have returned it.
    int n = be_word(bytes.get() + offset + 4);
    if (n == 0) {
        text[0] = '\0';
        return;
    }
    // One byte is kept for the terminator: a stored length of 300 copies 255 bytes and puts the
    // zero at index 255.
    if (n > ATTR_TEXT_VALUE_SIZE - 1) n = ATTR_TEXT_VALUE_SIZE - 1;
    std::memcpy(text, bytes.get() + offset + 8, static_cast<size_t>(n));
    text[n] = '\0';
    *found = 1;
}

// ---- copy onto an entity --------------------------------------------------------------------------

int read_cat_attributes(int model, int element, int type, Gco_data *record)
{
    (void)model;
    (void)type;
    Translator_options &o = translator_options;
    if (!o.props) return 0;
    if (attribute_map_state != 1) {
        load_attribute_map();
        // Without a map no attribute can be named, so the option itself is switched off and later
        // calls return at the first test.
        if (attribute_map_state != 1) o.props = 0;
    }
    if (!record || !record->header) return 0;
    for (int kind = 1; kind <= 4; ++kind) {
        int previous = 0;
        // Each step moves on to a later entry of the sub-record, so the
        // walk ends; the cap only guards against a sub-record of repeated
        // numbers, which would lead back to the first of them.
        for (int step = 0; step < cat_model_state.max_index_records + 1; ++step) {
            int next = 0, end = 0, status = 0;
            next_cat_attribute(&element, &kind, &previous, &next, &end, &status);
            if (end || status != 0) break;
            copy_one_attribute(element, kind, next, record);
            previous = next;
        }
    }
    return 0;
}
