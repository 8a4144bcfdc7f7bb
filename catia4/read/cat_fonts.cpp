// The run-wide font table of the CATIA V4 reader: font (graphism) numbers to
// their 8-character names, 4-character codes, kind and three factors. It
// starts from the 52 built-in CATIA V4 fonts and is extended or overridden
// by a font file; with KS_QRN_FONTS the file is the only source.
//
// The font file is untrusted: a line that does not match the record format
// ends the loading with a warning, a font number below 1 is refused, and a
// lookup that finds no entry gives empty texts, never a read outside the
// table.
#include "catia4/read/cat_drawings.h"
#include "catia4/read/cat_read_state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_model.h"
#include "gco/library.h"
#include "platform/platform.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

// Entry k holds font number k + 1, so the order of the list matters. Names are filled up with
// blanks to 8 characters, as in "KANJI   ".
struct Builtin_font {
    const char *name;
    const char *code;
};
constexpr Builtin_font BUILTIN_FONTS[BUILTIN_FONT_COUNT] = {
    {"CHR_DSUS", "DSUS"}, {"CHR_DSDT", "DSDT"}, {"CHR_DSFC", "DSFC"}, {"CHR_DSHB", "DSHB"}, {"CHR_DSIT", "DSIT"},
    {"CHR_DSJP", "DSJP"}, {"CHR_DSSD", "DSSD"}, {"CHR_DSUK", "DSUK"}, {"CHR_DSFT", "DSFT"}, {"CHR_DSIS", "DSIS"},
    {"CHR_KANJ", "KANJ"}, {"????????", "????"}, {"????????", "????"}, {"EUUS_VCF", "DSUS"}, {"EUDT_VCF", "DSDT"},
    {"EUFC_VCF", "DSFC"}, {"EUHB_VCF", "DSHB"}, {"EUIT_VCF", "DSIT"}, {"EUJP_VCF", "DSJP"}, {"EUSD_VCF", "DSSD"},
    {"EUUK_VCF", "DSUK"}, {"EUUS_SCF", "DSUS"}, {"EUDT_SCF", "DSDT"}, {"EUFC_SCF", "DSFC"}, {"EUHB_SCF", "DSHB"},
    {"EUIT_SCF", "DSIT"}, {"EUJP_SCF", "DSJP"}, {"EUSD_SCF", "DSSD"}, {"EUUK_SCF", "DSUK"}, {"CPL_CHR ", "DSUS"},
    {"CPL_USSM", "DSUS"}, {"CPL_USLG", "DSUS"}, {"CPL_FTSM", "DSFT"}, {"CPL_FTLG", "DSFT"}, {"CHR_DSES", "DSES"},
    {"NLS_ISO1", "ISO1"}, {"NLS_I850", "I850"}, {"NLS_S932", "S932"}, {"EUUS_MCF", "DSUS"}, {"EUDT_MCF", "DSDT"},
    {"EUFC_MCF", "DSFC"}, {"EUHB_MCF", "DSHB"}, {"EUIT_MCF", "DSIT"}, {"EUJP_MCF", "DSJP"}, {"EUSD_MCF", "DSSD"},
    {"EUUK_MCF", "DSUK"}, {"NLS_ISO2", "ISO2"}, {"NLS_ISO5", "ISO5"}, {"UNKNOWN ", "MYST"}, {"UNKNOWN ", "MYST"},
    {"KANJI   ", "KANJ"}, {"KANJI   ", "KANJ"}};

// The built-in records live for the process; their reported flags for the run.
Font_record (&builtin_records)[BUILTIN_FONT_COUNT] = cat_read_state.looks.builtin_records;
bool &builtin_made = cat_read_state.looks.builtin_made;

// The table: entry pointers grown with the entity library's allocator, so
// that a failed growth can be provoked; a null entry is an empty position.
Font_record **&font_table = cat_read_state.looks.font_table;
int &font_count = cat_read_state.looks.font_count;
// Entries allocated, at least font_count. A font_count of 0 makes the lookups load the table
// first.
int &font_capacity = cat_read_state.looks.font_capacity;

// Room for wanted entries (new ones null); false, table unchanged, when the
// list cannot grow.
bool grow_font_table(int wanted)
{
    // Growing at least doubles the room, so adding fonts one by one seldom reallocates: from 0,
    // wanted 52 gives 52, then wanted 53 gives 104.
    if (wanted > font_capacity) {
        const int capacity = wanted > 2 * font_capacity ? wanted : 2 * font_capacity;
        // The result is kept apart from font_table, because a failed reallocation leaves the old
        // block valid and still in use.
        void *grown = gco_realloc(font_table, sizeof(Font_record *) * static_cast<size_t>(capacity));
        if (!grown) return false;
        font_table = static_cast<Font_record **>(grown);
        font_capacity = capacity;
    }
    // New positions must be null: set_font_entry takes a null entry as the sign to allocate a
    // record.
    for (int k = font_count; k < wanted; ++k) font_table[k] = nullptr;
    font_count = wanted;
    return true;
}

void make_builtin_records(void)
{
    // The records are filled once only, so a later load_font_table keeps their reported flags;
    // reset_font_reports clears those.
    if (builtin_made) return;
    for (int k = 0; k < BUILTIN_FONT_COUNT; ++k)
        builtin_records[k] = Font_record{k + 1, 1, 1, 0, 1, 1.0f, 1.0f, 1.0f, const_cast<char *>(BUILTIN_FONTS[k].name),
                                         const_cast<char *>(BUILTIN_FONTS[k].code)};
    builtin_made = true;
}

// Built-in records are part of the reader state and their texts are string literals, so only
// records allocated by set_font_entry are freed here.
void free_user_record(Font_record *r)
{
    if (!r || r->builtin) return;
    std::free(r->name);
    std::free(r->code);
    std::free(r);
}

// The target needs n + 1 bytes. Clearing them first supplies the terminator that strncpy leaves
// out when the source has n or more characters.
void copy_cut(char *to, const char *from, size_t n)
{
    std::memset(to, 0, n + 1);
    std::strncpy(to, from, n);
}

// One line of the font file into the table.
void add_file_record(int line, int number, const char *name, const char *code, int kind, float f1, float f2,
                     float f3, int id, bool file_only)
{
    const int count = font_count;
    if (file_only) {
        print_progress_info("Info: font %d %d id %d %s %s %f %f %f ", line, number, id, name, code, f1, f2, f3);
        print_progress_info("Adding user font\n");
    } else {
        print_progress_info("Info: font %d id %d %s %s %f %f %f ", number, id, name, code, f1, f2, f3);
        // A number within the table replaces the entry at position number - 1; a higher one is
        // appended. With only the 52 built-ins loaded, number 100 goes to position 52, where
        // find_font finds it by its number.
        if (number <= BUILTIN_FONT_COUNT || number <= count) {
            Font_record *r = font_table[number - 1];
            if (number <= BUILTIN_FONT_COUNT && r && r->builtin) {
                print_progress_info("Replacing default font\n");
                // The position is emptied so that set_font_entry allocates a new record. Given the
                // built-in one, it would write into string literals. On failure the built-in
                // pointer is put back.
                font_table[number - 1] = nullptr;
                if (set_font_entry(number - 1, number, name, code, kind, f1, f2, f3, id) != 0) {
                    font_table[number - 1] = r;
                    print_progress_warn("Warning: Failed to replace default font\n");
                }
                return;
            }
            print_progress_info(number <= BUILTIN_FONT_COUNT ? "Replacing user default font\n" : "Replacing user font\n");
            set_font_entry(number - 1, number, name, code, kind, f1, f2, f3, id);
            return;
        }
        print_progress_info("Adding user font\n");
        // An appended font with this name is stored under number 49, whatever the line said, and
        // get_font_number returns that stored number.
        if (std::strcmp(name, "CHR_DSUS") == 0) number = 49;
    }
    if (!grow_font_table(font_count + 1)) {
        print_progress_warn("Warning: Failed to add user fonts\n");
        return;
    }
    // The new position is still null here, so a failure means that no record could be allocated;
    // the count is taken back to drop the empty position.
    if (set_font_entry(font_count - 1, number, name, code, kind, f1, f2, f3, id) != 0) {
        --font_count;
        print_progress_warn("Warning: Failed to add user font\n");
    }
}

// Numbers 1 to 52 are used directly as positions, without comparing the stored number. Higher
// numbers are searched among the entries after these positions, and the first match wins.
const Font_record *find_font(int number)
{
    if (number >= 1 && number <= BUILTIN_FONT_COUNT) {
        if (number > font_count) return nullptr;
        return font_table[number - 1];
    }
    for (int k = BUILTIN_FONT_COUNT; k < font_count; ++k)
        if (font_table[k] && font_table[k]->number == number) return font_table[k];
    return nullptr;
}

}  // namespace

// Fills the entry at a position (from 0) that the table already has, reusing a user record if
// there is one. Returns 0, or -2 with the table unchanged when the position is outside it or
// memory runs out. The position must not hold a built-in record, whose texts cannot be written.
int set_font_entry(int position, int number, const char *name, const char *code, int kind, float factor_1,
                   float factor_2, float factor_3, int id)
{
    if (position < 0 || position >= font_count) return -2;
    Font_record *r = font_table[position];
    if (!r) {
        r = static_cast<Font_record *>(gco_calloc(1, sizeof(Font_record)));
        char *n = static_cast<char *>(gco_malloc(9));
        char *c = static_cast<char *>(gco_malloc(5));
        // The three allocations are checked together; freeing a null pointer does nothing, so one
        // branch cleans up any partial failure.
        if (!r || !n || !c) {
            std::free(r);
            std::free(n);
            std::free(c);
            return -2;
        }
        r->name = n;
        r->code = c;
        font_table[position] = r;
    }
    r->number = number;
    r->id = id;
    r->builtin = 0;
    // A replaced font counts as new, so its next request is reported again.
    r->reported = 0;
    // Kind 3 is stored as 0; other kinds are kept as given.
    r->kind = kind == 3 ? 0 : kind;
    r->factor_1 = factor_1;
    r->factor_2 = factor_2;
    r->factor_3 = factor_3;
    copy_cut(r->name, name, 8);
    copy_cut(r->code, code, 4);
    return 0;
}

// Rebuilds the table from nothing, so user fonts of an earlier load are lost. Any problem with the
// font file leaves what is loaded so far: the built-ins, or an empty table when the file is the
// only source.
void load_font_table(void)
{
    make_builtin_records();
    const bool file_only = cat_read_state.env.fonts_file_only.set;
    free_font_table();
    if (!file_only) {
        if (!grow_font_table(BUILTIN_FONT_COUNT)) {
            print_progress_error("Error: no memory for the font table\n");
            return;
        }
        for (int k = 0; k < BUILTIN_FONT_COUNT; ++k) font_table[k] = &builtin_records[k];
    }
    // The option takes precedence; the environment setting is used only when the option is null or
    // empty.
    const char *path = translator_options.catia_fonts;
    if (!path || !*path) path = cat_read_state.env.catia_fonts.get();
    if (!path || !*path) {
        print_progress_info("Info: Using default font infomation\n");
        return;
    }
    if (!plat_path_exists(path)) {
        print_progress_warn("Warning: font file %s doesn't exist\n", path);
        return;
    }
    if (plat_is_directory(path)) {
        print_progress_warn("Warning: can't read font file %s\n", path);
        return;
    }
    FILE *file = plat_fopen_input(path, "r");
    if (!file) {
        print_progress_warn("Warning: can't open font file %s\n", path);
        return;
    }
    print_progress_info("Info: Using font file %s\n", path);
    // Here line counts records, not text lines: fscanf skips line breaks like blanks, so empty
    // lines do not count.
    for (int line = 1;; ++line) {
        int number = 0, kind = 0, id = 0;
        // One byte more than the fields read, all zero, because %8c and %4c store no terminator.
        char name[9] = {}, code[5] = {};
        float f1 = 0, f2 = 0, f3 = 0;
        // The blank before %8c skips leading white space, then exactly 8 characters are taken,
        // blanks included. A shorter name must therefore be padded in the file, or the code slides
        // into it.
        const int got = std::fscanf(file, "%d %8c %4c %d %f %f %f %d", &number, name, code, &kind, &f1, &f2, &f3, &id);
        if (got == EOF) break;
        if (got != 8) {
            // fscanf would stop at the same characters again and again.
            print_progress_warn("Warning: font file %s record %d is not a font record, reading stopped\n", path, line);
            break;
        }
        // The number less 1 serves as a table index, so it must be at least 1.
        if (number < 1) {
            print_progress_warn("Warning: font file %s record %d has font number %d, not used\n", path, line, number);
            continue;
        }
        add_file_record(line, number, name, code, kind, f1, f2, f3, id, file_only);
    }
    std::fclose(file);
}

// The text buffer needs 9 bytes when length is 8 and 5 bytes for any other length. An unknown
// number gives the values of the first table entry; empty text and zeros come back only when there
// is no such entry.
void get_graphism_font(int number, int length, char *text, int *kind, float *factor_1, float *factor_2,
                       float *factor_3)
{
    // The table is loaded on first use. If it stays empty, each further call tries the load again.
    if (font_count == 0) load_font_table();
    const Font_record *r = find_font(number);
    Font_record *entry = const_cast<Font_record *>(r);
    if (entry) {
        // Each font is reported once, until its flag is cleared. Unknown numbers have no flag and
        // are reported on every request.
        if (!entry->reported) {
            if (number <= BUILTIN_FONT_COUNT)
                print_progress_info("Info: Requested %s graphism id %d %s %s id %d\n",
                                    entry->builtin ? "default" : "user", number, entry->name, entry->code, entry->id);
            else
                print_progress_info("Info: Requested user graphism %d %s %s\n", number, entry->name, entry->code);
            entry->reported = 1;
        }
    } else {
        print_progress_info("Info: Requested unknown graphism id %d\n", number);
        entry = font_count == 0 ? nullptr : font_table[0];
    }
    if (!entry) {
        text[0] = '\0';
        *kind = 0;
        *factor_1 = *factor_2 = *factor_3 = 0.0f;
        return;
    }
    if (length == 8) copy_cut(text, entry->name, 8);
    else copy_cut(text, entry->code, 4);
    *kind = entry->kind;
    *factor_1 = entry->factor_1;
    *factor_2 = entry->factor_2;
    *factor_3 = entry->factor_3;
}

// The zero count left here makes the next lookup load the table again.
void free_font_table(void)
{
    for (int k = 0; k < font_count; ++k) free_user_record(font_table[k]);
    std::free(font_table);
    font_table = nullptr;
    font_count = font_capacity = 0;
}

namespace {

// The font ids that get_font_info has seen in the run.
int *&used_font_ids = cat_read_state.looks.used_font_ids;
int &used_font_count = cat_read_state.looks.used_font_count;

// Font names compare on their first 8 characters, a shorter name as if
// padded with blanks.
bool same_font_name(const char *a, const char *b)
{
    for (int k = 0; k < 8; ++k) {
        // A pointer stops at the terminator and yields blanks from there on, so "KANJI" equals
        // "KANJI   ", and characters after the eighth are ignored.
        const char x = *a ? *a++ : ' ', y = *b ? *b++ : ' ';
        if (x != y) return false;
    }
    return true;
}

}  // namespace

namespace {

// The last entry named name, or the first of that name whose id is font_id.
const Font_record *match_font(const char *name, int font_id, bool by_id)
{
    if (font_count == 0) load_font_table();
    const Font_record *match = nullptr;
    for (int k = 0; k < font_count; ++k) {
        const Font_record *r = font_table[k];
        if (!r || !name || !same_font_name(r->name, name)) continue;
        match = r;
        // Without this stop the loop runs on and the last entry of the name wins. With the
        // built-ins alone, "KANJI" matches 51 and then 52, so get_font_number returns 52.
        if (by_id && r->id == font_id) break;
    }
    return match;
}

}  // namespace

// Returns 1, the number of the first built-in font, when no entry has the name or name is null.
int get_font_number(const char *name)
{
    const Font_record *match = match_font(name, 0, false);
    return match ? match->number : 1;
}

// Returns the font number. Without a match it returns 1 with all factors 1.0 and leaves *kind
// untouched, so the caller must set that beforehand.
int get_font_info(const char *name, int font_id, int *kind, double *height_factor, double *width_factor,
                  double *third_factor)
{
    *height_factor = *width_factor = *third_factor = 1.0;
    bool seen = false;
    for (int k = 0; k < used_font_count; ++k) seen = seen || used_font_ids[k] == font_id;
    if (!seen) {
        void *grown = gco_realloc(used_font_ids, sizeof(int) * static_cast<size_t>(used_font_count + 1));
        if (grown) {
            used_font_ids = static_cast<int *>(grown);
            used_font_ids[used_font_count++] = font_id;
        } else {
            // Only the record of the ids seen suffers: the font is still looked up.
            print_progress_error("Error: no memory to record the use of font %d\n", font_id);
        }
        // Written only for an id not yet recorded, so normally once per id in a run.
        if (translator_options.debug_level >= 20) print_progress_info("DEBUG: Used Font %d\n", font_id);
    }
    const Font_record *match = match_font(name, font_id, true);
    if (!match) return 1;
    *kind = match->kind;
    *height_factor = match->factor_1;
    *width_factor = match->factor_2;
    *third_factor = match->factor_3;
    return match->number;
}

// Brings the font state back to the start of a run. The built-in records outlast the table, so
// their flags are cleared separately; user records go with the table, which the next lookup
// reloads.
void reset_font_reports(void)
{
    free_font_table();
    for (Font_record &r : builtin_records) r.reported = 0;
    std::free(used_font_ids);
    used_font_ids = nullptr;
    used_font_count = 0;
}
