// tolbrek's attribute tables and small helpers: its forms of the shared
// named-attribute routines (the shared name tables of the RERERE legs with
// tolbrek's few differing rows in front or behind), the view visibility
// mask, XML escaping, folder listings and path pieces.
#include "refman/refman.h"

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "refman/refman_state.h"
#include "rerere/read/rerere_read.h"
#include "rerere/writer.h"
#include "runtime/progress.h"
#include "runtime/text_file.h"

namespace refman {

// ---- paths ---------------------------------------------------------------------------------------------

size_t path_name_offset(const char *path)
{
    if (!path) return 0;
    size_t offset = 0;
    for (size_t k = 0; path[k]; ++k)
        if (path[k] == '/' || path[k] == '\\') offset = k + 1;
    return offset;
}

std::string path_stem(const char *path)
{
    if (!path) return std::string();
    std::string name = path + path_name_offset(path);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

std::string path_extension(const char *path)
{
    if (!path) return std::string();
    const char *name = path + path_name_offset(path);
    const char *dot = std::strrchr(name, '.');
    return dot ? std::string(dot) : std::string();
}

std::string side_file_name(const char *output, const char *suffix)
{
    std::string name = output ? output : "";
    const size_t base = path_name_offset(name.c_str());
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot >= base) name.erase(dot);
    return name + suffix;
}

// ---- name tables ---------------------------------------------------------------------------------------

namespace {

struct Own_code {
    const char *name;
    int code;
    char flag;  // ATTR_KNOWN sets the caller's flag, 0 leaves it
};

// tolbrek's whole-name text rows; the shared rows follow them.
const Own_code own_text_names[] = {
    {"TAG", ATTR_TAG, 0},
    {"MATERIAL_FAMILY", 60007, 0},
    {"MATERIAL_STYLE", 60008, 0},
    {"MATERIAL_TEXTURE_IMAGE", 46240, 0},
    {"REFLMAP_TEXTURE_FILE", 60009, 0},
    {"EXT_GCO_FILE", 21003, ATTR_KNOWN},
};

// tolbrek's part-of-name text rows, behind the shared ones.
const Own_code own_text_parts[] = {
    {"FILEOWNER", 33300000, ATTR_UNKNOWN},
    {"FILESAVETIME", 33300001, ATTR_UNKNOWN},
    {"FILENAME", 33300005, ATTR_UNKNOWN},
    {"NGID", 21115, ATTR_KNOWN},
};

constexpr int SHARED_ICEM_SRC_CODE = 21116;
constexpr int NGID_CODE = 21115;
constexpr int REFASSYNAME_CODE = 21101;
constexpr int OTHER_CODE = 44444;
constexpr int FILESAVETIME_INT_CODE = 33300001;
constexpr int FILESIZE_INT_CODE = 33300006;
constexpr int MATERIAL_GUMID_INT_CODE = 60004;

// The int code of a name and whether it is a known one: the shared adders'
// rows, "KS_ATTR_FILESAVETIME" added, and the test for FILESIZE standing
// where the shared table has MATERIAL_GUMID. 0 for any other name.
int int_code_of(const char *name, char *flag)
{
    if (std::strcmp(name, "KS_ATTR_FILESAVETIME") == 0) {
        *flag = ATTR_KNOWN;
        return FILESAVETIME_INT_CODE;
    }
    const int shared = named_int_attribute_code(name);
    if (shared != 0 && shared != MATERIAL_GUMID_INT_CODE) {
        *flag = ATTR_KNOWN;
        return shared;
    }
    if (std::strstr(name, "FILESIZE")) {
        *flag = ATTR_UNKNOWN;
        return FILESIZE_INT_CODE;
    }
    return 0;
}

Gco_attributes *attribute_list(Gco_data *gco_data, int index)
{
    if (!gco_data || index < 0) return nullptr;
    Gco_attributes *list = gco_data[index].attributes;
    return list && list->records && list->count > 0 ? list : nullptr;
}

// The first text attribute of the code, or null.
Gco_attribute *first_text_of_code(Gco_data *gco_data, int index, int code)
{
    Gco_attributes *list = attribute_list(gco_data, index);
    if (!list) return nullptr;
    for (int i = 0; i < list->count; ++i) {
        Gco_attribute &a = list->records[i];
        if (a.code == code && a.value_type == 't' && a.count >= 1 && a.values) return &a;
    }
    return nullptr;
}

// Replaces the first text of a by text (a new copy). 0, or -1 when memory ran out.
int replace_text(Gco_attribute *a, const std::string &text)
{
    char *copy = gco_strdup(text.c_str());
    if (!copy) return -1;
    std::free(a->values[0].t);
    a->values[0].t = copy;
    return 0;
}

}  // namespace

int text_attribute_code(const char *name, char *flag)
{
    if (!name) return OTHER_CODE;
    for (const Own_code &c : own_text_names) {
        if (std::strcmp(name, c.name) != 0) continue;
        if (c.flag && flag) *flag = c.flag;
        return c.code;
    }
    if (int code = exact_attribute_name_code(name, flag)) return code;
    if (int code = contained_attribute_name_code(name, flag, SHARED_ICEM_SRC_CODE)) return code;
    for (const Own_code &c : own_text_parts) {
        if (!std::strstr(name, c.name)) continue;
        if (c.flag && flag) *flag = c.flag;
        return c.code;
    }
    return OTHER_CODE;
}

int add_named_int_attribute(Gco_data *gco_data, int index, const char *name, int value, char flag)
{
    if (index < 0 || !gco_data || !name) return 0;
    char known = flag;
    int code = int_code_of(name, &known);
    if (code == 0) code = OTHER_CODE;
    return add_coded_int_attribute(gco_data, index, code, known, name, value);
}

int get_named_int_attribute(Gco_data *gco_data, int index, const char *name, int *value, char *flag)
{
    Gco_attributes *list = attribute_list(gco_data, index);
    if (!list || !name) return 0;
    char known = ATTR_UNKNOWN;
    // An unknown name has code 0, which no table gives an attribute.
    const int code = int_code_of(name, &known);
    for (int i = 0; i < list->count; ++i) {
        const Gco_attribute &a = list->records[i];
        if (a.code != code) continue;
        if (value) *value = (a.count >= 1 && a.values) ? a.values[0].i : 0;
        if (flag) *flag = a.known;
        return 1;
    }
    return 0;
}

char *get_named_text_attribute(Gco_data *gco_data, int index, const char *name)
{
    if (!name) return nullptr;
    int code = std::strcmp(name, "TAG") == 0 ? ATTR_TAG : named_text_attribute_code(name, SHARED_ICEM_SRC_CODE);
    if (code == 0 && std::strstr(name, "NGID")) code = NGID_CODE;
    return get_coded_text_attribute(gco_data, index, code, name);
}

int add_named_text_attribute(int report, Gco_data *gco_data, int index, const char *name, const char *value)
{
    if (!gco_data || !name || !value || index < 0) return 0;
    char cut[81];
    std::strncpy(cut, name, sizeof cut - 1);
    cut[sizeof cut - 1] = '\0';
    char flag = ATTR_UNKNOWN;
    const int code = text_attribute_code(cut, &flag);

    // A part's file name and its NGID path are kept up to date rather than
    // refused: the name replaces, the NGID grows by its parent's path.
    if (code == REFASSYNAME_CODE || code == NGID_CODE) {
        if (Gco_attribute *held = first_text_of_code(gco_data, index, code)) {
            const std::string old = held->values[0].t ? held->values[0].t : "";
            std::string text = value;
            if (code == NGID_CODE) text.append(":").append(old);
            return replace_text(held, text) == 0 ? 0 : -1;
        }
    }
    const int result = add_coded_text_attribute(gco_data, index, code, flag, cut, value);
    if (result == 0 && report) print_progress_info("Info: %-19s : %s <=========\n", cut, value);
    return result;
}

int add_named_text_attribute_w(int report, Gco_data *gco_data, int index, const char *name, const char *value)
{
    if (!name || index < 0) return 0;
    return add_named_text_attribute(report, gco_data, index, name, value ? value : "");
}

int clear_entity(Gco_data *gco_data, int index)
{
    const int result = ::clear_entity(gco_data, index);
    if (result == 0) gco_data[index].he_id = GCO_ID_DELETED;
    return result;
}

// ---- visibility mask -------------------------------------------------------------------------------

int add_visibility_mask_attribute(Gco_data *gco_data, int index, int bit_count, unsigned char **bits)
{
    if (!gco_data || index < 0) return 0;
    int position = 0;
    if (find_attribute(gco_data, index, ATTR_VIEW_VISIBILITY, &position) == 0) return -2;
    if (add_entity_attribute(gco_data, index, ATTR_VIEW_VISIBILITY, ATTR_KNOWN, "VIEW ENT VIS BITMASK", 'i', 2,
                             bit_count, 0) != 0)
        return -1;
    Gco_attributes *list = gco_data[index].attributes;
    Gco_attribute &a = list->records[list->count - 1];
    // The list owns the mask under the value type 't', as every copy of a
    // mask attribute does, so that freeing the list frees the mask too; under
    // 'i' the entity library would neither free nor copy it. The viewer file
    // carries the type, and its readers take a mask whatever its type.
    a.value_type = 't';
    a.values[1].mask = bits ? *bits : nullptr;
    if (bits) *bits = nullptr;
    return 0;
}

int test_mask_bit(int n, const unsigned char *bits)
{
    if (!bits || n < 0) return 0;
    return bits[n / 8] & (0x80 >> (n % 8));
}

void set_mask_bit(int n, unsigned char *bits)
{
    if (bits && n >= 0) bits[n / 8] = static_cast<unsigned char>(bits[n / 8] | (0x80 >> (n % 8)));
}

void clear_mask_bit(int n, unsigned char *bits)
{
    if (bits && n >= 0) bits[n / 8] = static_cast<unsigned char>(bits[n / 8] & ~(0x80 >> (n % 8)));
}

// ---- XML --------------------------------------------------------------------------------------------

void write_xml_escaped(FILE *file, const char *text)
{
    if (!file || !text) return;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        switch (*p) {
        case '\n': std::fputs("&#10;", file); break;
        case '\r': std::fputs("&#13;", file); break;
        case '"': std::fputs("&quot;", file); break;
        case '&': std::fputs("&amp;", file); break;
        case '\'':
        case 0x92: std::fputs("&apos;", file); break;
        case '<': std::fputs("&lt;", file); break;
        case '>': std::fputs("&gt;", file); break;
        default: std::fputc(*p, file); break;
        }
    }
}

// ---- side files -------------------------------------------------------------------------------------

FILE *open_side_file(const char *path)
{
    Side_files &sides = refman_state.side_files;
    int status = PLAT_SIDE_FAILED;
    FILE *file = path ? plat_open_side_file(path, PLAT_SIDE_REPLACE, &status) : nullptr;
    if (file || !path) return file;
    for (const std::string &name : sides.refused)
        if (name == path) return nullptr;
    report_side_file_refusal("Side file", path, status);
    sides.refused.push_back(path);
    return nullptr;
}

void close_side_file(FILE *file, int keep)
{
    if (!file) return;
    if (keep) refman_state.side_files.kept.push_back(file);
    else plat_drop_side_file(file);
}

int place_side_file_now(FILE *file)
{
    if (!file) return -1;
    const std::string path = plat_side_file_name(file);
    if (place_side_output("Side file", file) != 0) return -1;
    // Removed by an interrupt as by a run that fails, until the run keeps it.
    plat_add_scratch_path(path.c_str(), PLAT_SCRATCH_FILE);
    refman_state.side_files.placed.push_back(path);
    return 0;
}

void remove_side_file_at_end(const char *path)
{
    if (path) refman_state.side_files.removed_at_end.push_back(path);
}

int end_side_files(int keep)
{
    Side_files &sides = refman_state.side_files;
    int result = 0;
    for (FILE *file : sides.kept) {
        if (!keep) plat_drop_side_file(file);
        else if (place_side_output("Side file", file) != 0) result = -1;
    }
    for (const std::string &path : sides.placed) {
        plat_drop_scratch_path(path.c_str());
        if (!keep) plat_remove_side_file(path.c_str());
    }
    for (const std::string &path : sides.removed_at_end)
        if (keep) plat_remove_side_file(path.c_str());
    sides = Side_files{};
    return result;
}

// ---- folder listings -------------------------------------------------------------------------------

namespace {

constexpr int LIST_GROWTH = 100;

struct Name_collector {
    const char *pattern;
    const char *folder;   // null: bare names
    char **names;
    int count;
    int capacity;
    bool failed;
};

int collect_name(const char *name, void *context)
{
    Name_collector &c = *static_cast<Name_collector *>(context);
    if (!plat_name_matches(c.pattern, name)) return 0;
    if (c.count + 1 >= c.capacity) {
        const int grown = c.capacity + LIST_GROWTH;
        // Through the library's allocator, as the names are, so that a test
        // can fail either array.
        char **list = static_cast<char **>(gco_realloc(c.names, sizeof(char *) * static_cast<size_t>(grown)));
        if (!list) {
            // The first array and a grown one fail with their own texts.
            std::printf(c.names ? "FindFirstFile failed realloc (%d)\n" : "FindFirstFile failed (%d)\n",
                        plat_last_error());
            c.failed = true;
            return 1;
        }
        c.names = list;
        c.capacity = grown;
    }
    std::string full;
    if (c.folder) full.append(c.folder).append("/");
    full.append(name);
    char *copy = gco_strdup(full.c_str());
    if (!copy) {
        c.failed = true;
        return 1;
    }
    c.names[c.count++] = copy;
    c.names[c.count] = nullptr;
    return 0;
}

char **collect_names(const char *folder, const char *pattern, bool full_names)
{
    Name_collector c{pattern && *pattern ? pattern : "*", full_names ? folder : nullptr, nullptr, 0, 0, false};
    if (plat_list_folder(folder, collect_name, &c) != 0 || c.failed || c.count == 0) {
        for (int k = 0; k < c.count; ++k) std::free(c.names[k]);
        std::free(c.names);
        return nullptr;
    }
    return c.names;
}

}  // namespace

void list_directory(const char *folder, char ***list, const char *pattern)
{
    if (!list) return;
    *list = folder && *folder ? collect_names(folder, pattern, true) : nullptr;
}

char **list_matching_files(const char *wildcard_path)
{
    if (!wildcard_path || !*wildcard_path) return nullptr;
    const size_t base = path_name_offset(wildcard_path);
    // The folder without its closing separator; "/" for the root.
    std::string folder(".");
    if (base > 1) folder.assign(wildcard_path, base - 1);
    else if (base == 1) folder.assign(wildcard_path, 1);
    return collect_names(folder.c_str(), wildcard_path + base, false);
}

void free_name_list(char **list)
{
    if (!list) return;
    for (char **p = list; *p; ++p) std::free(*p);
    std::free(list);
}

}  // namespace refman
