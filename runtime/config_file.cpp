// The ks_cfile configuration file: option words, one option per line, read
// into a word array that the option setup puts in front of the command-line
// words. Finding the file (the named path, KS_CFILE, the current directory,
// HOME) and splitting its lines is here; what the words mean is the parser's.
#include "runtime/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "runtime/runtime_state.h"

// A line is read in pieces of at most 511 characters; each piece counts as
// a line of its own, so the word array is sized from the pieces.
constexpr int CFILE_LINE_SIZE = 512;
constexpr size_t CWD_SIZE = 512;

static char *copy_bytes(const char *text, size_t n)
{
    char *copy = static_cast<char *>(std::malloc(n + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}

// ---- finding the file ---------------------------------------------------------------

char *find_config_file(const char *name, const char *suffix)
{
    if (!name) return nullptr;
    std::string path = name;
    while (!path.empty() && path.back() == ' ') path.pop_back();
    if (path.size() > 1 && plat_is_separator(path.back())) path.pop_back();
    if (path.empty() || !plat_path_exists(path.c_str())) return nullptr;

    std::string candidate = path;
    if (plat_is_directory(path.c_str())) {
        std::string file = std::string("ks_cfile.") + (suffix ? suffix : "");
        std::string joined(path.size() + file.size() + 2, '\0');
        if (plat_path_join(joined.data(), joined.size(), path.c_str(), file.c_str()) != 0) return nullptr;
        candidate = joined.c_str();
    }
    if (!plat_path_exists(candidate.c_str())) return nullptr;
    return copy_bytes(candidate.c_str(), candidate.size());
}

static bool names_a_file(const char *name) { return name && name[0] != '\0'; }

// The first configuration file of: path, KS_CFILE, the current directory,
// HOME. A named folder (path or KS_CFILE) that holds no file for this
// program passes the search on to the next place, and so does a name that
// is not there at all; that one also sets *named_missing, so that the
// file the user named and did not get is told.
static char *locate_config_file(const char *path, const char *suffix, bool *named_missing)
{
    *named_missing = false;
    const char *named[2] = {path, runtime_env(ENV_KS_CFILE)};
    for (const char *name : named) {
        if (!names_a_file(name)) continue;
        char *found = find_config_file(name, suffix);
        if (found) return found;
        if (!plat_is_directory(name)) *named_missing = true;
    }
    char *found = nullptr;
    char cwd[CWD_SIZE];
    if (plat_getcwd(cwd, sizeof cwd) == 0) found = find_config_file(cwd, suffix);
    if (!found) found = find_config_file(runtime_env(ENV_HOME), suffix);
    return found;
}

// ---- reading the words ----------------------------------------------------------------

void free_config_words(int count, char **words)
{
    if (!words) return;
    for (int k = 0; k < count; ++k) std::free(words[k]);
    std::free(words);
}

static bool is_line_end_or_blank(char c) { return c == ' ' || c == '\n' || c == '\r'; }

// Adds the words of one piece of a line: the keyword and, when the line
// goes on, its value (quoted when it holds a blank). -1 on memory failure.
static int split_config_line(char *line, char **words, int &count, int room)
{
    size_t len = std::strlen(line);
    while (len > 0 && is_line_end_or_blank(line[len - 1])) line[--len] = '\0';
    const char *p = line;
    while (*p == ' ') ++p;
    if (*p == '\0' || *p == '*') return 0;

    const char *key_end = std::strchr(p, ' ');
    size_t key_len = key_end ? static_cast<size_t>(key_end - p) : std::strlen(p);
    if (count >= room) return 0;
    if (!(words[count] = copy_bytes(p, key_len))) return -1;
    ++count;
    if (!key_end) return 0;

    const char *value = key_end;
    while (*value == ' ') ++value;
    size_t value_len = std::strlen(value);
    if (value_len == 0 || count >= room) return 0;
    bool quoted = value_len >= 2 && value[0] == '"' && value[value_len - 1] == '"';
    if (std::strchr(value, ' ') && !quoted) {
        std::string enclosed = std::string("\"") + value + "\"";
        words[count] = copy_bytes(enclosed.c_str(), enclosed.size());
    } else {
        words[count] = copy_bytes(value, value_len);
    }
    if (!words[count]) return -1;
    ++count;
    return 0;
}

int process_config_file(const char *path, const char *suffix, int argc, int *count, char ***words)
{
    if (count) *count = 0;
    if (words) *words = nullptr;
    if (!count || !words) return 0;

    bool named_missing = false;
    char *found = locate_config_file(path, suffix, &named_missing);
    // A settings file that was named and not found is never passed over in
    // silence: the words of the file found in its place (if any) come with
    // the result that says the named one was not read.
    const int found_result = named_missing ? CFILE_READ_ERROR : 0;
    if (!found) return found_result;
    // Only a regular file is read: a FIFO or a device would hold the run
    // in the open. A file found that cannot be read is told as well, never
    // taken for no file.
    FILE *file = plat_fopen_input(found, "r");
    std::free(found);
    if (!file) return CFILE_READ_ERROR;

    char line[CFILE_LINE_SIZE];
    int pieces = 0;
    while (std::fgets(line, sizeof line, file)) ++pieces;
    if (std::ferror(file)) {
        std::fclose(file);
        return CFILE_READ_ERROR;
    }

    // Two words at most per piece, and room for the caller's argc words.
    int room = 2 * pieces;
    size_t slots = static_cast<size_t>(room) + static_cast<size_t>(argc > 0 ? argc : 0) + 1;
    char **list = static_cast<char **>(std::calloc(slots, sizeof(char *)));
    if (!list) {
        std::fclose(file);
        return CFILE_MEMORY_ERROR;
    }
    if (std::fseek(file, 0L, SEEK_SET) != 0) {
        std::free(list);
        std::fclose(file);
        return CFILE_REWIND_ERROR;
    }
    std::clearerr(file);

    int n = 0;
    while (std::fgets(line, sizeof line, file)) {
        if (split_config_line(line, list, n, room) != 0) {
            free_config_words(n, list);
            std::fclose(file);
            return CFILE_MEMORY_ERROR;
        }
    }
    if (std::ferror(file)) {
        free_config_words(n, list);
        std::fclose(file);
        return CFILE_READ_ERROR;
    }
    std::fclose(file);
    *count = n;
    *words = list;
    return found_result;
}
