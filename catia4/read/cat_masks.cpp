// The mask file and the name masks of the CATIA V4 read leg: the reader of
// the mask file that sets the entity-class, layer and no-show masks, the
// named layer filter and the three name lists (sets, entity tags, drafts);
// the matching of an entity's set, tag or draft against those lists; and the
// rows the lists add to the options table. What a mask value means for a
// class or a layer is the traversal's business; here values are only stored.
#include "catia4/read/cat_read.h"
#include "catia4/read/cat_read_state.h"
#include "catia4/read/cat_traverse.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "catia4/read/cat_model.h"
#include "platform/platform.h"
#include "runtime/frame.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

// Fills the read leg's filter settings from a text file and answers whether an element, tag or
// draft passes them. Each line is cut into blank-separated words; its first word gives the value,
// its second the mask or list that receives it, and later words the names or numbers. Settings
// accumulate in line order in the shared masks, so a later line overrides an earlier one for the
// same slot. The check functions consult the lists afterwards, so the file has to be read before
// traversal. Callers that go through the hook table need install_cat_mask_hooks first.
char (&layer_filter_name)[LAYER_FILTER_NAME_SIZE] = cat_read_state.masks.layer_filter_name;
Name_mask_list &set_mask = cat_read_state.masks.set_mask;
Name_mask_list &tag_mask = cat_read_state.masks.tag_mask;
Name_mask_list &draft_mask = cat_read_state.masks.draft_mask;

namespace {

const char *const mask_value_names[3] = {"Off", "On", "Only"};

// The value is itself the index into the names, so their order is tied to the numeric mask values.
// Anything outside 0 to 2 gives an empty string instead of reading past the array.
const char *mask_value_name(int value)
{
    return value >= 0 && value <= 2 ? mask_value_names[value] : "";
}

// ---- name lists ------------------------------------------------------------------------------

void add_name_mask(Name_mask_list *list, const char *name, int value)
{
    if (!name) return;
    // The list owns this copy until free_name_mask releases it. If an allocation fails here or
    // below, the name is dropped and the existing entries stay as they were.
    char *copy = static_cast<char *>(std::malloc(std::strlen(name) + 1));
    if (!copy) return;
    std::strcpy(copy, name);
    str_to_upper(copy);
    const size_t n = std::strlen(copy);
    if (n > 0 && copy[n - 1] == '\n') copy[n - 1] = '\0';
    // A name already present only gets the new value and keeps its place, which matters because
    // matching takes the first hit.
    for (int k = 0; k < list->count; ++k) {
        if (std::strcmp(list->names[k], copy) == 0) {
            list->values[k] = value;
            std::free(copy);
            return;
        }
    }
    // The result goes to a temporary first, since a failed realloc leaves the old array alive and
    // still owned by the list.
    char **names = static_cast<char **>(std::realloc(list->names, sizeof(char *) * (list->count + 1)));
    if (!names) {
        std::free(copy);
        return;
    }
    // Stored at once because realloc may have released the old block. Should the values array then
    // fail to grow, count is unchanged and the extra slot is simply never looked at.
    list->names = names;
    int *values = static_cast<int *>(std::realloc(list->values, sizeof(int) * (list->count + 1)));
    if (!values) {
        std::free(copy);
        return;
    }
    list->values = values;
    list->names[list->count] = copy;
    list->values[list->count] = value;
    ++list->count;
}

// Clearing the pointers and the count leaves an empty list that can be filled again or freed a
// second time.
void free_name_mask(Name_mask_list *list, int default_value)
{
    for (int k = 0; k < list->count; ++k) std::free(list->names[k]);
    std::free(list->names);
    std::free(list->values);
    *list = Name_mask_list{0, nullptr, nullptr, default_value};
}

// The value of the first list name that matches text; the default's 0/1
// when none does. A name ending in '%' matches every text it begins.
int match_name_mask(const Name_mask_list *list, const char *text)
{
    for (int k = 0; k < list->count; ++k) {
        const char *name = list->names[k];
        const size_t n = std::strlen(name);
        // The '%' itself is left out of the comparison: "WING%" compares four characters and
        // matches "WING_L", while a lone "%" compares none and matches every text.
        const bool matched = (n > 0 && name[n - 1] == '%') ? std::strncmp(name, text, n - 1) == 0
                                                            : std::strcmp(name, text) == 0;
        // List order decides between overlapping names: with "A%" first and "AB" second, the text
        // "AB" gets the value of "A%".
        if (matched) return list->values[k];
    }
    // A default of ONLY counts as 1 here, the same as ON.
    return list->default_value == MASK_OFF ? 0 : 1;
}

// ---- the mask file -----------------------------------------------------------------------------

constexpr int MASK_LINE_SIZE = 80;
// The read buffer yields at most 79 characters at a time, so even a line made of one word fits
// with its terminator.
constexpr int MASK_WORD_SIZE = 81;
// Generous for the buffer: 79 characters of single letters and single blanks make 40 words.
constexpr int MASK_MAX_WORDS = MASK_LINE_SIZE;

// A view into the caller's line buffer, not a copy: it is valid until the next line is read.
// Offsets count from text, and entries from nwords on are not set.
struct Mask_line {
    const char *text;           // without the line end
    int nwords;
    int offsets[MASK_MAX_WORDS];
    int lengths[MASK_MAX_WORDS];
};

// Only the blank separates words; a line ending in blanks before its line
// end counts one more, empty word.
void split_mask_line(char *line, Mask_line *out)
{
    size_t len = std::strlen(line);
    const bool had_line_end = len > 0 && line[len - 1] == '\n';
    // The line end is cut in the caller's buffer and len shrinks with it, so the last word and the
    // test for trailing blanks below see only real content.
    if (had_line_end) line[--len] = '\0';
    out->text = line;
    out->nwords = 0;
    size_t k = 0;
    while (k < len && out->nwords < MASK_MAX_WORDS) {
        while (k < len && line[k] == ' ') ++k;
        if (k >= len) break;
        const size_t start = k;
        while (k < len && line[k] != ' ') ++k;
        out->offsets[out->nwords] = static_cast<int>(start);
        out->lengths[out->nwords] = static_cast<int>(k - start);
        ++out->nwords;
    }
    // The extra word changes which form a line takes: "ON ALL " with a blank before its line end
    // has three words, so apply_mask_line does not treat it as the two-word form that sets
    // everything.
    if (had_line_end && len > 0 && line[len - 1] == ' ' && out->nwords < MASK_MAX_WORDS) {
        out->offsets[out->nwords] = static_cast<int>(len);
        out->lengths[out->nwords] = 0;
        ++out->nwords;
    }
}

// Words count from 0. Upper-casing the copy makes keywords independent of case while the line
// itself keeps its spelling.
void mask_word(const Mask_line &line, int i, char *word)
{
    get_word(i, line.offsets, line.lengths, line.text, word, MASK_WORD_SIZE);
    str_to_upper(word);
}

// Only the first n characters count, so "LAY", "LAYER" and "LAYERS" are one keyword. A word
// shorter than the key fails at its terminator.
bool is_key(const char *word, const char *key, size_t n)
{
    return std::strncmp(word, key, n) == 0;
}

// Both strings are always passed on, so a format with a single %s needs an empty second argument.
// The progress file gets the message only when one is open.
void mask_info(const char *format, const char *a, const char *b)
{
    print_screen_message(format, a, b);
    if (progress_file) print_progress_info(format, a, b);
}

// Curve and surface slots hold bits: OFF of the general kind clears them
// all, OFF of a B-spline or NURBS kind only its own bit.
void set_mask_bit(int slot, int bit, int value)
{
    // Bits build up: CUR ON then BCU ON gives 3 from an empty slot; BCU OFF leaves 1, and CUR OFF
    // gives 0 whatever was set. ONLY sets the bit just as ON does.
    if (value == MASK_OFF)
        entmask[slot] = bit == 1 ? 0 : entmask[slot] & ~bit;
    else
        entmask[slot] |= bit;
}

// One keyword of three significant letters and the entmask slot it controls.
struct Class_key {
    const char *key;
    int slot;
};

constexpr Class_key first_classes[] = {{"POI", MASK_POINT}, {"LIN", MASK_LINE}, {"ARC", MASK_ARC}, {"CON", MASK_CONIC}};
constexpr Class_key bit_classes[] = {{"CUR", MASK_CURVE}, {"BCU", MASK_CURVE}, {"NCU", MASK_CURVE},
                                     {"SUR", MASK_SURFACE}, {"BSU", MASK_SURFACE}, {"NSU", MASK_SURFACE}};
// Parallel to bit_classes by position: a row added or moved there needs its bit at the same place
// here.
constexpr int bit_class_bits[] = {1, 2, 4, 1, 2, 4};
constexpr Class_key more_classes[] = {
    {"FAC", MASK_FACE},     {"SOL", MASK_SOLID},     {"CSG", MASK_CSG},      {"BRE", MASK_BREP},
    {"ISO", MASK_ISOL},     {"DIM", MASK_DIMENSION}, {"DTX", MASK_DTEXT},    {"TEX", MASK_TEXT},
    {"DPO", MASK_DPOINT},   {"DLI", MASK_DLINE},     {"DCI", MASK_DCIRCLE},  {"DAX", MASK_DAXIS},
    {"DCU", MASK_DCURVE},   {"DEL", MASK_DELLIPSE},  {"DPA", MASK_DPARABOLA}, {"DHY", MASK_DHYPERBOLA},
};
constexpr Class_key last_classes[] = {{"AXI", MASK_AXIS}, {"PIP", MASK_PIPE}, {"GPR", MASK_GPR},
                                      {"STR", MASK_STR},  {"CST", MASK_CST},  {"SKI", MASK_SKIN}};

// False means no key matched and entmask is untouched, which lets apply_mask_line go on to its
// next table.
bool set_class_from(const Class_key *keys, size_t n, const char *word, int value)
{
    for (size_t k = 0; k < n; ++k) {
        if (is_key(word, keys[k].key, 3)) {
            entmask[keys[k].slot] = value;
            return true;
        }
    }
    return false;
}

// The bound is inclusive. Curve and surface slots receive the plain value too, replacing any bits
// gathered by earlier lines.
void set_all_classes(int value)
{
    for (int k = 0; k <= MASK_LAST_CLASS; ++k) entmask[k] = value;
}

void set_all_layers(int value)
{
    for (int &layer : laymask) layer = value;
}

// The no-show layer form: -1 - m, m the fourth word as a decimal number
// (kept inside the int range whatever the file holds).
int noshow_layer_value(const char *word)
{
    // "5" gives -6 and "0" gives -1; text without a leading number parses as 0 and so also gives
    // -1. The limits below keep both the narrowing and the subtraction from overflowing.
    long long m = std::strtoll(word, nullptr, 10);
    if (m > INT_MAX - 1) m = INT_MAX - 1;
    if (m < static_cast<long long>(INT_MIN) + 1) m = static_cast<long long>(INT_MIN) + 1;
    return static_cast<int>(-1 - m);
}

// Gives the value of the line's first word to what its second word names.
void apply_mask_line(const Mask_line &line, int value)
{
    const int n = line.nwords;
    char second[MASK_WORD_SIZE], third[MASK_WORD_SIZE];
    // Needs at least two words, which read_mask_file checks before calling.
    mask_word(line, 1, second);
    // Left empty on a two-word line so that no keyword test on it can succeed.
    third[0] = '\0';
    if (n > 2) mask_word(line, 2, third);
    // The rest of the line in its original form, inner blanks included, so a name may consist of
    // several words: "OFF SET WING LEFT" stores the single name "WING LEFT".
    const char *rest = n > 2 ? line.text + line.offsets[2] : "";

    if (is_key(second, "ALL", 3)) {
        if (n == 2) {
            set_all_classes(value);
            set_all_layers(value);
        } else if (is_key(third, "ENT", 3)) {
            set_all_classes(value);
        } else if (is_key(third, "LAY", 3)) {
            set_all_layers(value);
        } else if (is_key(third, "DRA", 3)) {
            draft_mask.default_value = value;
            // The draft slot has its own coding: 2 when drafts are on by default, 0 when off, and
            // 1 once a draft is named further down.
            entmask[MASK_DRAFT] = value != MASK_OFF ? 2 : 0;
        } else if (is_key(third, "SET", 3)) {
            set_mask.default_value = value;
        } else if (is_key(third, "TAG", 3)) {
            tag_mask.default_value = value;
        }
        return;
    }
    if (is_key(second, "LAY", 3)) {
        if (n >= 3) {
            int flags[LAYMASK_SIZE];
            // Layers not flagged keep what earlier lines gave them, so several LAY lines add up. A
            // LAY line without numbers changes nothing.
            parse_number_ranges(rest, LAYMASK_SIZE, flags);
            for (int k = 0; k < LAYMASK_SIZE; ++k)
                if (flags[k]) laymask[k] = value;
        }
        return;
    }
    if (is_key(second, "SET", 3)) {
        if (n == 2) set_mask.default_value = value;
        else add_name_mask(&set_mask, rest, value);
        return;
    }
    if (is_key(second, "TAG", 3)) {
        if (n == 2) tag_mask.default_value = value;
        else add_name_mask(&tag_mask, rest, value);
        return;
    }
    if (set_class_from(first_classes, std::size(first_classes), second, value)) return;
    for (size_t k = 0; k < std::size(bit_classes); ++k) {
        if (is_key(second, bit_classes[k].key, 3)) {
            set_mask_bit(bit_classes[k].slot, bit_class_bits[k], value);
            return;
        }
    }
    if (set_class_from(more_classes, std::size(more_classes), second, value)) return;
    if (is_key(second, "NOSHOW", 6)) {
        if (n == 2) {
            noshow_mask = value;
        } else if (n == 4 && is_key(third, "LAY", 3)) {
            // In this form the layer number replaces the line's value: "ON NOSHOW LAY 5" and "OFF
            // NOSHOW LAY 5" both store -6.
            char fourth[MASK_WORD_SIZE];
            mask_word(line, 3, fourth);
            noshow_mask = noshow_layer_value(fourth);
        }
        return;
    }
    if (set_class_from(last_classes, std::size(last_classes), second, value)) return;
    if (is_key(second, "FILTER", 6) && n == 3) {
        // The filter name is held at fixed width, padded with blanks and terminated; a longer name
        // is cut to fit.
        std::memset(layer_filter_name, ' ', LAYER_FILTER_NAME_SIZE - 1);
        layer_filter_name[LAYER_FILTER_NAME_SIZE - 1] = '\0';
        char name[MASK_WORD_SIZE];
        // Taken with get_word directly, not mask_word, so the filter name is not upper-cased here.
        get_word(2, line.offsets, line.lengths, line.text, name, sizeof name);
        const size_t len = std::strlen(name);
        std::memcpy(layer_filter_name, name, len < LAYER_FILTER_NAME_SIZE - 1 ? len : LAYER_FILTER_NAME_SIZE - 1);
        entmask[MASK_FILTER] = value;
        return;
    }
    if (is_key(second, "DRA", 3)) {
        if (n >= 3) {
            add_name_mask(&draft_mask, rest, value);
            entmask[MASK_DRAFT] = 1;
        } else {
            draft_mask.default_value = value;
            entmask[MASK_DRAFT] = 2;
        }
        return;
    }
    // An unknown keyword is only reported; reading continues with the next line. A FILTER line
    // without exactly three words ends up here as well.
    mask_info("Info: Unknown mask option %s %s\n", mask_value_name(value), second);
}

}  // namespace

// ---- the mask file ---------------------------------------------------------------------------------

int read_mask_file(const char *path)
{
    // No path is not an error: the result is 0, against 1 for a file that was read and -1 for one
    // that could not be opened.
    if (!path || !*path) return 0;
    // A FIFO or a device would hold the run in the open.
    FILE *file = plat_fopen_input(path, "r");
    if (!file) {
        // The run goes on with the defaults, and its result says so: a run
        // under other settings than its user named is no clean conversion.
        report_run_warning("    Mask file defined - cannot be opened => %s\n", path);
        translator_options.read_errors = 1;
        return -1;
    }
    char buffer[MASK_LINE_SIZE];
    // A line beyond 79 characters arrives in pieces, and each piece is parsed as a line of its
    // own.
    while (std::fgets(buffer, sizeof buffer, file)) {
        Mask_line line;
        split_mask_line(buffer, &line);
        // Blank lines and lone words are skipped without a message, even when the word is unknown.
        if (line.nwords < 2) continue;
        char first[MASK_WORD_SIZE];
        mask_word(line, 0, first);
        int value;
        // ONLY has to be tested before ON, because the two-letter ON test would accept it too.
        if (is_key(first, "ONLY", 4)) value = MASK_ONLY;
        else if (is_key(first, "ON", 2)) value = MASK_ON;
        else if (is_key(first, "OFF", 3)) value = MASK_OFF;
        else {
            if (first[0] != '#') mask_info("Info: Unknown mask option %s\n", first, "");
            continue;
        }
        apply_mask_line(line, value);
    }
    std::fclose(file);
    return 1;
}

// ---- name lists ------------------------------------------------------------------------------------

void add_set_mask(const char *name, int value) { add_name_mask(&set_mask, name, value); }
void add_tag_mask(const char *name, int value) { add_name_mask(&tag_mask, name, value); }
void add_draft_mask(const char *name, int value) { add_name_mask(&draft_mask, name, value); }
// The default setters leave the named entries alone; the default applies to texts that no name
// matches.
void set_default_set_mask(int value) { set_mask.default_value = value; }
void set_default_tag_mask(int value) { tag_mask.default_value = value; }
void set_default_draft_mask(int value) { draft_mask.default_value = value; }
void free_set_mask(void) { free_name_mask(&set_mask, MASK_ON); }
void free_tag_mask(void) { free_name_mask(&tag_mask, MASK_ON); }
// Drafts fall back to OFF, unlike sets and tags: once names are listed again, an unlisted draft is
// rejected unless the default is changed.
void free_draft_mask(void) { free_name_mask(&draft_mask, MASK_OFF); }

// ---- matching --------------------------------------------------------------------------------------

int check_set_mask(int model, int element)
{
    (void)model;
    // With no names listed every element passes and the default is not consulted.
    if (set_mask.count == 0) return 1;
    int set = 0, kind = 0, owner = 0, type_info = 0, ier = 0;
    get_ent_set(&element, &set, &kind, &owner, &type_info, &ier);
    // An element whose set cannot be found, or whose set number is 1 or less, passes whatever the
    // list says. The failures further down are treated the same way.
    if (ier != 0 || set <= 1) return 1;
    // The set record is named by its INDEX pointer; its ident lives with
    // the record's element.
    const int data = get_index_data_addr(8 * (set - 1));
    if (data < 0) return 1;
    // Addresses step by 8 bytes while elements count from 1, so address 80 is element 11. The
    // index lookup above uses the inverse: set 5 is at 32.
    const int set_element = data / 8 + 1;
    char ident[CAT_TITLE_SIZE];
    int length = 0;
    get_ent_ident(&set_element, &length, ident, &ier);
    if (ier != 0 || length <= 0) return 1;
    strip_trailing_blanks(ident);
    if (!ident[0]) return 1;
    return match_name_mask(&set_mask, ident);
}

int check_tag_mask(int model, int element)
{
    (void)model;
    if (tag_mask.count == 0) return 1;
    char ident[CAT_TITLE_SIZE];
    int length = 0, ier = 0;
    get_ent_ident(&element, &length, ident, &ier);
    // An element without an ident is matched by its number, so element 42 can be addressed by a
    // TAG line naming 42.
    if (ier != 0 || length <= 0) std::snprintf(ident, sizeof ident, "%d", element);
    strip_trailing_blanks(ident);
    // An ident of blanks only names nothing: the entity is read, as one in no set is.
    if (!ident[0]) return 1;
    return match_name_mask(&tag_mask, ident);
}

// A null name is matched as empty text, which a lone "%" still matches; otherwise an unnamed draft
// usually gets the default.
int check_draft_mask(const char *name)
{
    if (draft_mask.count == 0) return 1;
    return match_name_mask(&draft_mask, name ? name : "");
}

// ---- options table rows ---------------------------------------------------------------------------

void print_set_mask_table(void)
{
    // The default gets a row only when it is OFF; the named rows follow, numbered from 0 in
    // matching order.
    if (set_mask.default_value == MASK_OFF)
        print_progress_opts("| Set Mask      | %s                | Mask for sets                    |\n", "Off");
    for (int k = 0; k < set_mask.count; ++k)
        print_progress_opts("| Set %3d       | %-50s %3s |\n", k, set_mask.names[k], set_mask.values[k] ? "On " : "Off");
}

// Writes to the file it is given, unlike the set and draft tables, which go through
// print_progress_opts.
void print_tag_mask_table(FILE *file)
{
    if (!file) return;
    if (tag_mask.default_value == MASK_OFF)
        std::fprintf(file, "| Ent Tag Mask  | %s                | Mask for ents                    |\n", "Off");
    for (int k = 0; k < tag_mask.count; ++k)
        std::fprintf(file, "| Ent Tag %5d | %-18s | %s                              |\n", k, tag_mask.names[k],
                     tag_mask.values[k] ? "On " : "Off");
}

// The result counts the named drafts only; the row for the default is not included.
int print_draft_mask_table(void)
{
    if (draft_mask.default_value == MASK_OFF)
        print_progress_opts("| Draft Mask      | %s                | Mask for drafts                  |\n", "Off");
    for (int k = 0; k < draft_mask.count; ++k)
        print_progress_opts("| Draft %3d    | %s %s \n", k, draft_mask.names[k], draft_mask.values[k] ? "On " : "Off");
    return draft_mask.count;
}

// The initializer is positional, so its order must follow the fields of Mask_reader_hooks. The
// draft functions are not among the hooks and are called directly.
void install_cat_mask_hooks(void)
{
    mask_reader_hooks = Mask_reader_hooks{read_mask_file, add_set_mask, set_default_set_mask, add_tag_mask,
                                          set_default_tag_mask, print_set_mask_table, print_tag_mask_table};
}
