// Services the read legs call around their work on one input: the
// attributes that record where a model or part file came from, one text
// attribute flagged unknown, the feature audit stream, the search path for
// the part files of an assembly or session, and the release of entity slots
// a read leg allocated but did not need.
#include "reports/reports.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/platform.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

// ---- source-file attributes --------------------------------------------------------------------

constexpr int ATTR_FILEOWNER = 33300000;
constexpr int ATTR_FILESAVETIME = 33300001;
constexpr int ATTR_FILENAME = 33300005;
constexpr int ATTR_FILESIZE = 33300006;

int add_text_attribute(Gco_data *gco_data, int id, int code, const char *name, const char *text)
{
    return add_text_attribute_k_u(gco_data, id, code, name, text, ATTR_UNKNOWN);
}

// The file's save time as text: the KS_TIME_DATE format when one is set and
// gives a non-empty text of at most 39 characters, else the fixed calendar
// form "Wed Jan 02 02:03:55 1980".
static void format_save_time(long long seconds, char *out, size_t size)
{
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    const std::tm *tm = std::localtime(&t);
    if (tm) local = *tm;
    out[0] = '\0';
    const char *format = report_state.time_date.get();
    if (format) {
        char text[40];
        size_t n = std::strftime(text, sizeof text, format, &local);
        if (n > 0 && n < size) std::memcpy(out, text, n + 1);
    }
    if (!out[0]) std::strftime(out, size, "%a %b %d %H:%M:%S %Y", &local);
    size_t n = std::strlen(out);
    if (n > 0 && out[n - 1] == '\n') out[n - 1] = '\0';
}

static bool has_source_file_attributes(Gco_data *gco_data, int id)
{
    int position;
    return find_attribute(gco_data, id, ATTR_FILEOWNER, &position) == 0 ||
           find_attribute(gco_data, id, ATTR_FILESAVETIME, &position) == 0;
}

int add_file_attributes(const char *file_name, Gco_data *gco_data, int id)
{
    long long mtime = 0;
    if (!file_name || !gco_data || id < 0 || plat_file_mtime(file_name, &mtime) != 0) return -1;
    char mtime_text[32];
    std::snprintf(mtime_text, sizeof mtime_text, "%lld", mtime);

    if (has_source_file_attributes(gco_data, id)) {
        add_mtime_attribute(gco_data, id, mtime_text);
        return 0;
    }
    char owner[256];
    if (get_file_owner(file_name, owner, sizeof owner, nullptr) == 1)
        add_text_attribute(gco_data, id, ATTR_FILEOWNER, "FILEOWNER", owner);
    char save_time[64];
    format_save_time(mtime, save_time, sizeof save_time);
    add_text_attribute(gco_data, id, ATTR_FILESAVETIME, "FILESAVETIME", save_time);
    add_text_attribute(gco_data, id, ATTR_FILENAME, "FILENAME", file_name);
    add_int_attribute(gco_data, id, ATTR_FILESIZE, "FILESIZE", file_size(file_name));
    add_mtime_attribute(gco_data, id, mtime_text);
    return 1;
}

// ---- feature audit file ------------------------------------------------------------------------------

int open_feature_audit_file(void)
{
    const char *name = report_state.feature_audit_name.get();
    if (!name) return 0;
    // An existing file is updated in place (the body records are appended at
    // its end by the reader); a missing one is created. It is a log the user
    // names, opened as the progress file is: never through a link, and a
    // FIFO or a device there never holds the run.
    feature_audit_file = plat_fopen_log(name, plat_name_exists(name), 0, nullptr);
    if (!feature_audit_file) {
        print_progress_error("ERROR : No feature audit file available\n");
        print_progress_error("ERROR : Check permissions on file %s\n", name);
        return -1;
    }
    return 0;
}

// ---- search path -----------------------------------------------------------------------------------------

void free_search_path(Search_path_list *list)
{
    if (!list) return;
    for (int i = 0; i < list->count; ++i) std::free(list->entries[i]);
    std::free(list->entries);
    list->entries = nullptr;
    list->count = 0;
    list->capacity = 0;
}

static int search_path_memory_error(const char *message)
{
    print_progress_error("%s", message);
    translator_options.read_errors = 1;
    return -1;
}

// The start-of-run value of a read leg's own search path variable, null when
// it was unset then or the name is no leg's.
static const char *leg_search_path(const char *variable)
{
    if (std::strcmp(variable, CATIA_SEARCH_PATH_VARIABLE) == 0) return report_state.catia_search_path.get();
    return nullptr;
}

// The whole content of a search-path file. 0; -3 when it ends before its
// size, -2 on a read error, -1 when no memory.
static int read_search_path_file(const char *path, std::vector<char> *content)
{
    long long size = plat_file_size(path);
    // Opened as tested, without waiting: a FIFO put under the name since the
    // caller found a regular file there cannot hold the run.
    FILE *f = plat_fopen_input(path, "rb");
    if (size < 0 || !f) {
        if (f) std::fclose(f);
        return -2;
    }
    try {
        content->assign(static_cast<size_t>(size) + 1, '\0');
    } catch (...) {
        std::fclose(f);
        return -1;
    }
    size_t got = std::fread(content->data(), 1, static_cast<size_t>(size), f);
    int result = 0;
    if (got < static_cast<size_t>(size)) result = std::feof(f) ? -3 : -2;
    std::fclose(f);
    return result;
}

int get_search_path(const char *variable, Search_path_list *list)
{
    if (!list) return -1;
    free_search_path(list);
    list->entries = static_cast<char **>(std::malloc(10 * sizeof(char *)));
    if (!list->entries) return search_path_memory_error("Memory Allocation Problem allocating search path\n");
    list->capacity = 10;

    const char *value = translator_options.search_path;
    if (!value && variable) value = leg_search_path(variable);
    if (!value) value = report_state.search_path.get();
    if (!value) value = report_state.pdn_path.get();
    if (!value) {
        print_progress_warn("No search path defined\n");
        print_progress_warn("          Will attempt to find Parts in current directory\n\n");
        print_progress_warn("          Refer to Quorvanta documentation on setting search path\n");
        return 0;
    }

    // A value naming a file is replaced by the file's content, one entry per line.
    std::vector<char> text;
    const char *separators = ";";
    if (plat_is_regular_file(value)) {
        int r = read_search_path_file(value, &text);
        if (r == -1) return search_path_memory_error("Memory Allocation Problem allocating path\n");
        if (r != 0) return r;
        separators = "\r\n";
    } else {
        text.assign(value, value + std::strlen(value) + 1);
    }

    for (char *piece = text.data(); *piece;) {
        size_t len = std::strcspn(piece, separators);
        if (len > 0) {
            if (list->count == list->capacity) {
                char **grown = static_cast<char **>(
                    std::realloc(list->entries, static_cast<size_t>(list->capacity + 10) * sizeof(char *)));
                if (!grown) return search_path_memory_error("Memory Allocation Problem re-allocating path\n");
                list->entries = grown;
                list->capacity += 10;
            }
            char *entry = static_cast<char *>(std::malloc(len + 1));
            if (!entry) return search_path_memory_error("Memory Allocation Problem allocating path\n");
            std::memcpy(entry, piece, len);
            entry[len] = '\0';
            list->entries[list->count++] = entry;
        }
        piece += len;
        if (*piece) ++piece;
    }

    print_progress_opts("\nSearch paths are (in order):\n");
    for (int i = 0; i < list->count; ++i) print_progress_opts("    %s\n", list->entries[i]);
    print_progress_opts("\n");
    return list->count;
}

// ---- slot trimming ------------------------------------------------------------------------------------------

void trim_gco_block_slots(GCO_block_struct *block)
{
    if (!block || !block->gco_data || block->num_ents < 0) return;
    long long keep = 5LL * block->num_ents + 1000;
    if (keep >= block->nalloc) return;
    for (int i = static_cast<int>(keep); i < block->nalloc; ++i) delete_gco_entity(block->gco_data, i);
    Gco_data *shrunk =
        static_cast<Gco_data *>(std::realloc(block->gco_data, static_cast<size_t>(keep) * sizeof(Gco_data)));
    // A failed shrink keeps the larger array; the released slots are vacant again.
    if (!shrunk) {
        for (int i = static_cast<int>(keep); i < block->nalloc; ++i)
            block->gco_data[i] = Gco_data{GCO_ID_VACANT, GCO_ID_VACANT, nullptr, nullptr, nullptr, nullptr};
        return;
    }
    block->gco_data = shrunk;
    block->nalloc = static_cast<int32_t>(keep);
}
