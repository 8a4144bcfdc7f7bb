// The stand-in CATIA V5 library: version and file-name services, the
// configuration file, usage and options-table texts, the stand-in document's
// read and write, and the sub-process run. Everything the real library would
// decide about CATIA V5 itself (what a document holds, how masks steer a
// read) is reduced to what the drivers need to see: a block in, a block out,
// and the results the knobs ask for.
#include "platform/catia5/catia5.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "platform/platform.h"
#include "platform/platform_hooks.h"

namespace {

// Acts as a small CATIA V5 library whose document is a fixed magic text followed by a body. Two
// hooks installed by the program write and read that body: a write wraps the hook's output and
// publishes it under the part name, and a read strips the magic into a scratch file and hands that
// to the hook. The hooks and the state holding switches and knobs last for one run. Both are
// emptied at the platform reset, so hooks must be installed after it. Environment knobs can
// replace versions, commands and results before any file is touched.
Catia5_document_hooks document_hooks{nullptr, nullptr};

// The run's start empties the table; the program fills it again.
void empty_document_hooks(void) { document_hooks = Catia5_document_hooks{}; }

// The initializer is there for its side effect: it registers the reset while the program's statics
// are set up. The constant itself is not read afterwards.
[[maybe_unused]] const int document_hooks_registered = register_platform_reset(empty_document_hooks);

// An entry met empty: the error line in the driver's progress file (the
// library has no other way to report).
void report_empty_document_hook(FILE *progress, const char *entry)
{
    // Without a progress file the report is dropped; the caller's result code still tells of the
    // failure.
    if (!progress) return;
    std::fprintf(progress, PLAT_EMPTY_HOOK_FORMAT, CATIA5_DOCUMENT_HOOKS_NAME, entry);
    std::fflush(progress);
}

// ---- run state ------------------------------------------------------------------------------------

constexpr int PROGRESS_SWITCHES = 16;
// Both constants are positions, counted from 0, in the parameter list of
// KSC_set_gco_progress_globals: options is its ninth parameter, hence 8, and progress_xml its
// fourteenth, hence 13. Moving a parameter there means changing them here.
constexpr int SWITCH_OPTIONS = 8;
constexpr int SWITCH_PROGRESS_XML = 13;

// The knobs of the stand-in, and PATH, through which it finds the program
// it starts as the real library's process call would.
enum Knob : int {
    // Each enumerator indexes both KNOB_NAMES and the stored texts. A new knob goes before
    // KNOB_COUNT, with its name at the same position in the table; a name left out would compile
    // and leave a null entry.
    KNOB_NO_COMMAND,
    KNOB_COMMAND_1,
    KNOB_COMMAND_2,
    KNOB_VERSION,
    KNOB_BUILD_RELEASE,
    KNOB_RUN_RELEASE,
    KNOB_VERSION_CALL,
    KNOB_READ_ERROR_FLAG,
    KNOB_READ_RESULT,
    KNOB_WRITE_ERRORS,
    KNOB_WRITE_RESULT,
    KNOB_PATH,
    KNOB_COUNT
};

// Their names, in the order of Knob.
const char *const KNOB_NAMES[KNOB_COUNT] = {
    "KS_CATIA5_NO_COMMAND",
    "KS_CATIA5_COMMAND_1",
    "KS_CATIA5_COMMAND_2",
    "KS_CATIA5_VERSION",
    "KS_CATIA5_BUILD_RELEASE",
    "KS_CATIA5_RUN_RELEASE",
    "KS_CATIA5_VERSION_CALL",
    "KS_CATIA5_READ_ERROR_FLAG",
    "KS_CATIA5_READ_RESULT",
    "KS_CATIA5_WRITE_ERRORS",
    "KS_CATIA5_WRITE_RESULT",
    "PATH",
};

// The stand-in's values of a run: the progress switches the driver hands
// over (in the order of KSC_set_gco_progress_globals) and the knobs as the
// start of the run found them. The library lives in the program's process,
// so the knobs are taken once, at the platform's reset, like every other
// value of the environment (or at their first use when no reset came
// first).
struct Catia5_standin_state {
    // All zero until the driver hands its switches over, so print_row prints nothing before that
    // call.
    int progress_switches[PROGRESS_SWITCHES] = {};
    bool knobs_taken = false;
    Env_text knobs[KNOB_COUNT];
};

Catia5_standin_state standin_state;

// Replaces all stored texts at once; a change of the environment after this is not seen until the
// next reset.
void take_knobs(void)
{
    for (int k = 0; k < KNOB_COUNT; ++k) standin_state.knobs[k] = plat_read_env_text(KNOB_NAMES[k]);
    standin_state.knobs_taken = true;
}

// The knob's text, null when it was not set.
const char *knob(Knob k)
{
    if (!standin_state.knobs_taken) take_knobs();
    return standin_state.knobs[k].get();
}

constexpr char DEFAULT_VERSION[] = "27.0.001";
constexpr char DEFAULT_RELEASE[] = "R28";

// ---- small helpers ------------------------------------------------------------------------------

const char *knob_or(Knob k, const char *fallback)
{
    // Only an unset knob gives the fallback. A knob set to an empty text counts as set and yields
    // that empty text.
    const char *value = knob(k);
    return value ? value : fallback;
}

// Reads a whole decimal number or gives 0: unset, empty, "12x" and values outside int all come out
// as 0. Callers take 0 as "nothing asked for", so a mistyped knob leaves the normal course in
// place.
int knob_int(Knob k)
{
    const char *value = knob(k);
    if (!value || !*value) return 0;
    char *end = nullptr;
    long v = std::strtol(value, &end, 10);
    if (*end || v > INT_MAX || v < INT_MIN) return 0;
    return static_cast<int>(v);
}

// The copy comes from malloc, so whoever receives it releases it with free. It is null when memory
// runs out; text itself must not be null.
char *copy_text(const char *text)
{
    size_t n = std::strlen(text);
    char *copy = static_cast<char *>(std::malloc(n + 1));
    if (copy) std::memcpy(copy, text, n + 1);
    return copy;
}

char *copy_text(const std::string &text) { return copy_text(text.c_str()); }

// Cuts text to the field: size bytes with the NUL.
void copy_field(char *field, size_t size, const char *text) { std::snprintf(field, size, "%s", text ? text : ""); }

// An empty word needs quotes too, since catia5_split_command would otherwise see only blanks and
// lose it.
bool needs_quotes(const char *word)
{
    if (!*word) return true;
    for (const char *p = word; *p; ++p)
        if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '"' || *p == '\\') return true;
    return false;
}

// Control characters, tabs and line ends included, become blanks. The cast to unsigned char
// matters where char is signed: bytes from 128 up would otherwise be negative, pass the test for
// less than 32 and be blanked, which would destroy UTF-8 text.
std::string xml_escaped(const std::string &text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += (static_cast<unsigned char>(c) < 32) ? ' ' : c; break;
        }
    }
    return out;
}

// One options-table row, or its element in XML mode; only while the
// options switch is on.
void print_row(FILE *progress, const std::string &name, const std::string &value, const std::string &description)
{
    if (!progress || !standin_state.progress_switches[SWITCH_OPTIONS]) return;
    if (standin_state.progress_switches[SWITCH_PROGRESS_XML]) {
        std::fprintf(progress, "<ks_opt Name=\"%s\"  Description=\"%s\">%s</ks_opt>\n", xml_escaped(name).c_str(),
                     xml_escaped(description).c_str(), xml_escaped(value).c_str());
    } else {
        // Each column is both padded and cut to its width, so a long value loses its end here,
        // while the XML element carries it whole.
        std::fprintf(progress, "| %-13.13s | %-18.18s | %-32.32s |\n", name.c_str(), value.c_str(),
                     description.c_str());
    }
}

// A double is shown with six significant digits, so 0.123456789 prints as 0.123457; text is
// returned at full length.
std::string value_text(const Catia5_arg_value &v)
{
    char text[64];
    if (v.kind == 'i') std::snprintf(text, sizeof text, "%d", v.i);
    else if (v.kind == 'd') std::snprintf(text, sizeof text, "%g", v.d);
    else return v.t;
    return text;
}

// The name with the extension of its last component (from its last '.')
// replaced by extension.
std::string replace_extension(const char *name, const char *extension)
{
    std::string out = name;
    size_t base = plat_path_basename_offset(name);
    size_t dot = out.find_last_of('.');
    // The dot must lie beyond the start of the last component. In "dir.v5/wheel" the last dot is
    // at 3 and the component starts at 7, so nothing is cut; a leading dot, as in ".part", is kept
    // as well.
    if (dot != std::string::npos && dot > base) out.erase(dot);
    return out + extension;
}

bool ends_with(const std::string &text, const char *tail)
{
    // An empty tail matches nothing; without this test it would match every text.
    size_t n = std::strlen(tail);
    return n > 0 && text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// A file of the program's own folder, else null.
std::string own_folder_program(const char *name)
{
    char path[4096];
    if (plat_program_path(path, sizeof path) != 0) return "";
    path[plat_path_basename_offset(path)] = '\0';
    std::string candidate = std::string(path) + name;
    // An empty string means that there is no such file; KSC_get_CATIA5_gco_command tests for it
    // with empty().
    return plat_is_regular_file(candidate.c_str()) ? candidate : "";
}

// The program found through PATH, or the name itself.
std::string find_in_path(const std::string &name)
{
    // A name with a slash is already a path and is not searched for.
    if (name.find('/') != std::string::npos) return name;
    const char *path = knob(KNOB_PATH);
    if (!path) return name;
    std::string list = path;
    size_t from = 0;
    // The comparison includes the end of the list so that an empty last entry counts. With "/bin:"
    // the second round starts at 5, the list's size, finds an empty folder and tries the current
    // one; from then becomes 6 and the loop ends.
    while (from <= list.size()) {
        size_t to = list.find(':', from);
        if (to == std::string::npos) to = list.size();
        std::string folder = list.substr(from, to - from);
        if (folder.empty()) folder += '.';
        std::string candidate = folder + "/" + name;
        // Both tests are needed: a folder can carry the execute permission as well, and access
        // alone would accept it.
        if (plat_is_regular_file(candidate.c_str()) && access(candidate.c_str(), X_OK) == 0) return candidate;
        from = to + 1;
    }
    return name;
}

// Copies the rest of from into a new file at path; 0 when all was copied.
int copy_stream_to(FILE *from, FILE *to)
{
    // Copying starts at the current position of from. The document reader relies on this: it has
    // already consumed the magic, so only the body is copied.
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, from)) > 0)
        if (std::fwrite(buffer, 1, n, to) != n) return -1;
    // fread gives 0 at the end of the file and on an error alike; ferror tells them apart, so a
    // broken read is not taken for a complete copy.
    return std::ferror(from) ? -1 : 0;
}

// The words of a configuration file: runs of characters other than blanks
// and line ends. 0, or 1 when the file cannot be read.
int read_config_words(const char *path, std::vector<std::string> &words)
{
    if (!plat_is_regular_file(path)) return 1;
    FILE *file = std::fopen(path, "r");
    if (!file) return 1;
    std::string word;
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(c);
        }
    }
    // The last word may end with the file instead of a blank. Quotes have no meaning here, so a
    // word cannot contain blanks.
    if (!word.empty()) words.push_back(word);
    int failed = std::ferror(file);
    std::fclose(file);
    return failed ? 1 : 0;
}

}  // namespace

void catia5_set_document_hooks(const Catia5_document_hooks &hooks) { document_hooks = hooks; }

// Names the first hook that is not set, the write hook before the read hook, or gives null when
// both are there.
const char *empty_catia5_document_hook(void)
{
    if (!document_hooks.write_body) return "write_body";
    if (!document_hooks.read_body) return "read_body";
    return nullptr;
}

void reset_catia5_standin(void)
{
    // The fresh state also clears the switches and the taken mark, so the knobs must be taken
    // after it, not before.
    standin_state = Catia5_standin_state{};
    take_knobs();
}

namespace {
[[maybe_unused]] const int standin_state_registered = register_platform_reset(reset_catia5_standin);
}  // namespace

// ---- argument objects -----------------------------------------------------------------------------

int Catia5_args::valid_arg(const char *word, const char *next) const
{
    // Gives 2 when the word is a known option and another word follows it, and 0 otherwise; "-o"
    // as the last word, with next null, is therefore not accepted.
    if (!word || !next) return 0;
    static const char *const file_words[] = {"-i", "-o", "-s", "-pn", "-t", "-l"};
    for (const char *w : file_words)
        if (std::strcmp(word, w) == 0) return 2;
    return std::strcmp(word, CATIA5_ARG_KEYWORD) == 0 ? 2 : 0;
}

int Catia5_args::get_arg(int id) const
{
    auto it = values_.find(id);
    if (it == values_.end()) return 0;
    if (it->second.kind == 'i') return it->second.i;
    // The limit comes before the cast because converting a double that does not fit an int is
    // undefined. NaN fails the comparison too and gives 0. The fraction is dropped: 2.9 gives 2.
    // Text values and ids not set also give 0.
    if (it->second.kind == 'd' && std::fabs(it->second.d) < 2147483647.0) return static_cast<int>(it->second.d);
    return 0;
}

double Catia5_args::get_arg_double(int id) const
{
    auto it = values_.find(id);
    if (it == values_.end()) return 0.0;
    return it->second.kind == 'd' ? it->second.d : it->second.kind == 'i' ? it->second.i : 0.0;
}

// Each overload replaces the whole entry, its kind included, so the last setting of an id wins
// even when it changes from number to text.
void Catia5_args::set_arg(int id, int value) { values_[id] = Catia5_arg_value{'i', value, 0.0, ""}; }
void Catia5_args::set_arg(int id, double value) { values_[id] = Catia5_arg_value{'d', 0, value, ""}; }
void Catia5_args::set_arg(int id, const char *text) { values_[id] = Catia5_arg_value{'t', 0, 0.0, text ? text : ""}; }

void Catia5_args::process_args(int first, int count, char **words)
{
    if (!words) return;
    // The bound leaves room for the word after the keyword. That word is consumed by the increment
    // below even when its setting turns out to be unusable, so it is never taken for a keyword
    // itself.
    for (int i = first < 0 ? 0 : first; i + 1 < count; ++i) {
        if (!words[i] || std::strcmp(words[i], CATIA5_ARG_KEYWORD) != 0 || !words[i + 1]) continue;
        const char *setting = words[++i];
        char *end = nullptr;
        errno = 0;
        long id = std::strtol(setting, &end, 10);
        // Skips a setting without leading digits, without '=' right after the id, or with an id
        // outside 0 to 100000.
        if (end == setting || *end != '=' || errno || id < 0 || id > 100000) continue;
        const char *value = end + 1;
        errno = 0;
        long v = std::strtol(value, &end, 10);
        // The kind follows from what reads the value to its end. "7=12" is stored as an int; for
        // "7=2.5" strtol stops at the dot and strtod takes it as a double; "7=abc" stays text. A
        // whole number too large for int, such as 3000000000, falls through to the double as well.
        if (*value && !*end && !errno && v >= INT_MIN && v <= INT_MAX) {
            set_arg(static_cast<int>(id), static_cast<int>(v));
            continue;
        }
        double d = std::strtod(value, &end);
        // Infinite and NaN values fail this test and are kept as text, so stored doubles from the
        // command line are finite.
        if (*value && !*end && std::isfinite(d)) set_arg(static_cast<int>(id), d);
        else set_arg(static_cast<int>(id), value);
    }
}

void Catia5_args::print_args(FILE *progress, const char *title) const
{
    print_row(progress, "catia5", "STAND-IN", title);
    for (const auto &[id, value] : values_) {
        // Zero numbers and empty texts are left out, so an argument set explicitly to 0 looks the
        // same in the table as one never set.
        if (value.kind == 'i' && value.i == 0) continue;
        if (value.kind == 'd' && value.d == 0.0) continue;
        if (value.kind == 't' && value.t.empty()) continue;
        print_row(progress, "arg " + std::to_string(id), value_text(value), "Stand-in argument");
    }
}

catia5_read_args::catia5_read_args() { set_default_read_args(); }
catia5_read_args::~catia5_read_args() = default;

void catia5_read_args::set_default_read_args()
{
    // Drops everything set so far, so defaults must be restored before process_read_args runs, or
    // the command line's settings are lost.
    values_.clear();
    set_arg(CATIA5_READ_ARG_FLAGS, 0);
    set_arg(CATIA5_READ_ARG_ENTITY_MESSAGES, 1);
}

void catia5_read_args::process_read_args(int first, int count, char **words, int, int *)
{
    process_args(first, count, words);
}

void catia5_read_args::print_read_args(FILE *progress) const { print_args(progress, "CATIA V5 read arguments"); }

void catia5_read_args::print_help_read_args(const char *) const
{
    std::printf("  %s read arguments:\n    %s <id>=<value>   sets a read argument\n", CATIA5_STANDIN_NAME,
                CATIA5_ARG_KEYWORD);
    std::fflush(stdout);
}

catia5_write_args::catia5_write_args() { set_default_write_args(); }
catia5_write_args::~catia5_write_args() = default;

void catia5_write_args::set_default_write_args()
{
    // As for reading: a call after process_write_args would discard the settings taken from the
    // command line.
    values_.clear();
    set_arg(CATIA5_WRITE_ARG_FLAGS, 0);
    set_arg(CATIA5_WRITE_ARG_ENTITY_MESSAGES, 1);
    set_arg(CATIA5_WRITE_ARG_SEW, 1);
}

void catia5_write_args::process_write_args(int first, int count, char **words, int)
{
    process_args(first, count, words);
}

void catia5_write_args::print_write_args(FILE *progress) const { print_args(progress, "CATIA V5 write arguments"); }

// ---- catia5quorvanta ---------------------------------------------------------------------------------

char *KSC_get_CATIA5_gco_command(int mode, const char *, const char *)
{
    // Being set is enough here, whatever the knob's text. The null result tells the caller that
    // there is no command.
    if (knob(KNOB_NO_COMMAND)) return nullptr;
    if (mode != 1 && mode != 2) return nullptr;
    // The knob's text is a complete command line and is passed on unchanged, so it has to bring
    // its own quotes around words with blanks.
    if (const char *command = knob(mode == 1 ? KNOB_COMMAND_1 : KNOB_COMMAND_2)) return copy_text(command);
    const char *name = mode == 1 ? "vinscar" : "pellory";
    std::string program = own_folder_program(name);
    std::string command;
    // Appending to the empty string adds quotes where needed: a program in a folder named "my
    // tools" stays one word when catia5_split_command takes the command apart.
    KSC_strscat(command, program.empty() ? name : program.c_str());
    return copy_text(command);
}

int KSC_get_CATIA5_version(char *library_version, char *version_chars, char *build_release, char *run_release)
{
    // The sizes are part of the contract: the caller's buffers must hold at least 16, 8, 24 and 24
    // bytes, and longer texts are cut to fit.
    copy_field(library_version, 16, knob_or(KNOB_VERSION, DEFAULT_VERSION));
    copy_field(version_chars, 8, "r0");
    copy_field(build_release, 24, knob_or(KNOB_BUILD_RELEASE, DEFAULT_RELEASE));
    copy_field(run_release, 24, knob_or(KNOB_RUN_RELEASE, DEFAULT_RELEASE));
    const char *call = knob(KNOB_VERSION_CALL);
    // The call succeeds unless the knob is exactly "0"; the four texts are filled in either way.
    return call && std::strcmp(call, "0") == 0 ? 0 : 1;
}

int KSC_process_config_file(char **path, const char *key, int, int *count, char ***words, int, void *)
{
    if (!path || !count || !words) return 1;
    std::vector<std::string> file_words;
    if (*path) {
        if (read_config_words(*path, file_words) != 0) return 1;
    } else {
        // Without a path the default file is looked up relative to the working directory. Its
        // absence is no error and just adds no words, whereas a path that was given must be
        // readable.
        std::string name = std::string("ks_cfile.") + (key ? key : "");
        if (plat_is_regular_file(name.c_str())) {
            if (read_config_words(name.c_str(), file_words) != 0) return 1;
            *path = copy_text(name);
        }
    }
    std::vector<std::string> list;
    const bool expand = *count > 0 && *words;
    if (expand) list.push_back((*words)[0] ? (*words)[0] : "");
    list.insert(list.end(), file_words.begin(), file_words.end());
    // Word 0 stays, words 1 and 2 give way to the file's words, and the rest follows. For "prog x
    // y -l p" and a file holding "a b" the list becomes "prog a b -l p".
    if (expand)
        for (int k = 3; k < *count; ++k) list.push_back((*words)[k] ? (*words)[k] : "");
    // One slot more than the words, zeroed, keeps the array null-terminated. Array and words are
    // new allocations for the caller; the array passed in is not freed here. Count and words
    // change only after every copy has succeeded.
    char **made = static_cast<char **>(std::calloc(list.size() + 1, sizeof(char *)));
    if (!made) return 1;
    for (size_t k = 0; k < list.size(); ++k) {
        made[k] = copy_text(list[k]);
        if (!made[k]) {
            for (size_t j = 0; j < k; ++j) std::free(made[j]);
            std::free(made);
            return 1;
        }
    }
    *count = static_cast<int>(list.size());
    *words = made;
    return 0;
}

void KSC_usage(const char *program_path, const char *source, const char *target, const char *input_usage,
               const char *output_usage, const char *library_version, const char *, const char *)
{
    std::printf("\n  Usage - %s %s %s [-l progress_file] [options]\n", program_path ? program_path : "",
                input_usage ? input_usage : "", output_usage ? output_usage : "");
    std::printf("  %sto %s through the %s %s\n\n", source ? source : "", target ? target : "", CATIA5_STANDIN_NAME,
                library_version ? library_version : "");
    std::fflush(stdout);
}

int KSC_get_CATIA5_file_names(FILE *, int input_position, int count, char **words, const char *extension,
                              const char *, int, int, char **output_name, int *document_value, catia5_read_args *)
{
    if (!words || !output_name) return 0;
    if (document_value) *document_value = 0;
    // An explicit -o decides the name, the first one if there are several, and its word is used as
    // it stands, without touching the extension.
    for (int k = 1; k + 1 < count; ++k) {
        if (words[k] && std::strcmp(words[k], "-o") == 0 && words[k + 1]) {
            *output_name = copy_text(words[k + 1]);
            return *output_name ? 1 : 0;
        }
    }
    // Only now does the input matter: its position must name a non-empty word after the program's
    // own. With extension ".CATPart", "wheel.dat" gives "wheel.CATPart".
    if (input_position < 1 || input_position >= count || !words[input_position] || !*words[input_position]) return 0;
    *output_name = copy_text(replace_extension(words[input_position], extension ? extension : ""));
    return *output_name ? 1 : 0;
}

int KSC_get_CATIA5_part_name(catia5_write_args *, const char *input, const char *output, int,
                             const char *const *extensions, char **part_name)
{
    if (!part_name) return -1;
    *part_name = nullptr;
    if (output && *output) {
        *part_name = copy_text(output);
        return *part_name ? 0 : -1;
    }
    if (!input || !*input) return -1;
    std::string name = input;
    // The list ends at a null or an empty entry, and only the first matching extension is cut.
    // With ".dat" listed "wheel.dat" becomes "wheel.CATPart"; without it the name becomes
    // "wheel.dat.CATPart".
    for (int k = 0; extensions && extensions[k] && *extensions[k]; ++k) {
        if (ends_with(name, extensions[k])) {
            name.erase(name.size() - std::strlen(extensions[k]));
            break;
        }
    }
    *part_name = copy_text(name + ".CATPart");
    return *part_name ? 0 : -1;
}

int KSC_get_CATIA5_gco_block(FILE *progress, const char *input, catia5_read_args *, int *, int *, int, int, const char *, int,
                             const char *, int, GCO_block_struct *block, int *document_value, double *units, int, int,
                             int, int *error_flag, int, CATDocument *)
{
    if (units) *units = 1.0;
    if (document_value) *document_value = 0;
    // The flag is only ever raised, so the caller has to clear it beforehand. It is independent of
    // the result knob below, which ends the call before the input is looked at.
    if (error_flag && knob_int(KNOB_READ_ERROR_FLAG)) *error_flag = 1;
    if (int r = knob_int(KNOB_READ_RESULT)) return r;
    if (!input || !block || !plat_is_regular_file(input)) return CATIA5_READ_NOT_A_DOCUMENT;
    FILE *file = std::fopen(input, "rb");
    if (!file) return CATIA5_READ_NOT_A_DOCUMENT;
    // The magic is compared without its terminating NUL, which the writer's fputs does not put
    // into the file either.
    const size_t n = sizeof CATIA5_STANDIN_MAGIC - 1;
    char first[sizeof CATIA5_STANDIN_MAGIC];
    if (std::fread(first, 1, n, file) != n || std::memcmp(first, CATIA5_STANDIN_MAGIC, n) != 0) {
        std::fclose(file);
        return CATIA5_READ_NOT_A_DOCUMENT;
    }
    // The body goes to a file of its own, which the viewer-file reader takes.
    char body[4096];
    if (plat_path_join(body, sizeof body, plat_temp_dir(), "ks_catia5_readXXXXXX") != 0 ||
        plat_make_unique_name(body) != 0) {
        std::fclose(file);
        return CATIA5_READ_BODY_REFUSED;
    }
    // Made and listed in one step: an interrupt in between would leave it.
    plat_hold_interrupts(1);
    FILE *out = plat_fopen_exclusive_rw(body);
    if (out) plat_add_scratch_path(body, PLAT_SCRATCH_FILE);
    plat_hold_interrupts(0);
    int copied = out ? copy_stream_to(file, out) : -1;
    std::fclose(file);
    // Buffered bytes may reach the disk only at this close, so a full disk can show up here first;
    // the body then counts as not copied.
    if (out && std::fclose(out) != 0) copied = -1;
    int r = CATIA5_READ_BODY_REFUSED;
    if (copied == 0 && !document_hooks.read_body) report_empty_document_hook(progress, "read_body");
    else if (copied == 0 && document_hooks.read_body(body, block) == 0) r = CATIA5_READ_OK;
    // The scratch file goes whatever the hook returned. With out null this call made no file, so
    // there is nothing of its own to remove.
    if (out) plat_remove_file(body);
    return r;
}

int KSC_put_CATIA5_gco_block(FILE *&progress, long long, catia5_write_args *, const char *, double, double, double,
                             const char *, const char *part_name, int, int, GCO_block_struct *block, int &error_count,
                             int)
{
    // Added to the caller's count, not stored over it, and done before the result knob can end the
    // call.
    error_count += knob_int(KNOB_WRITE_ERRORS);
    if (int h = knob_int(KNOB_WRITE_RESULT)) return h;
    if (!part_name || !*part_name || !block) return CATIA5_WRITE_FAILED;
    if (!document_hooks.write_body) {
        report_empty_document_hook(progress, "write_body");
        return CATIA5_WRITE_FAILED;
    }
    char body[4096], document[4096];
    // The hook writes to a path, not into an open stream, so the body gets a temporary file first
    // and is copied behind the magic into a second one.
    if (plat_create_temp_beside(part_name, body, sizeof body) != 0) return CATIA5_WRITE_FAILED;
    if (document_hooks.write_body(body, block) != 0) {
        plat_remove_file(body);
        return CATIA5_WRITE_FAILED;
    }
    int h = CATIA5_WRITE_FAILED;
    if (plat_create_temp_beside(part_name, document, sizeof document) == 0) {
        FILE *in = std::fopen(body, "rb");
        FILE *out = std::fopen(document, "wb");
        // The order is fixed by the reader, which expects the magic at the very start. The chain
        // stops at the first failure, so a file that could not be opened is never written to.
        bool written = in && out && std::fputs(CATIA5_STANDIN_MAGIC, out) >= 0 && copy_stream_to(in, out) == 0;
        if (in) std::fclose(in);
        // Closing comes before publishing, because a failed flush must still keep the document
        // from appearing under the part name.
        if (out && std::fclose(out) != 0) written = false;
        // Under the part name only when complete, and never over a file
        // that appeared there meanwhile.
        if (written && plat_publish_file(document, part_name) == 0) h = CATIA5_WRITE_OK;
        else plat_remove_file(document);
    }
    plat_remove_file(body);
    return h;
}

int KSC_mask_procy(const char *mask_file, catia5_read_args *, int *mask_flag1, int *mask_flag2, int *, int *)
{
    // The mask is only checked for being an existing regular file; its content is not read, and
    // the result is 0 even when it is absent.
    if (mask_flag1) *mask_flag1 = mask_file && *mask_file && plat_is_regular_file(mask_file) ? 1 : 0;
    if (mask_flag2) *mask_flag2 = 0;
    return 0;
}

void KSC_util_sys_v5_info(FILE **progress)
{
    if (!progress || !*progress) return;
    const char *version = knob_or(KNOB_VERSION, DEFAULT_VERSION);
    // The plain line cuts the version to 15 characters, as the 16-byte field of
    // KSC_get_CATIA5_version does; the XML element shows it in full.
    if (standin_state.progress_switches[SWITCH_PROGRESS_XML])
        std::fprintf(*progress, "<ks_info>%s %s, no CATIA V5 installation</ks_info>\n", CATIA5_STANDIN_NAME,
                     xml_escaped(version).c_str());
    else
        std::fprintf(*progress, "\n %s %.15s, no CATIA V5 installation\n", CATIA5_STANDIN_NAME, version);
    std::fflush(*progress);
}

void KSC_close_tmp(FILE *progress, long long, const char *)
{
    // The stream is closed for the caller, who must not use it afterwards.
    if (progress) std::fclose(progress);
}

void KSC_strscpy(std::string &destination, const char *text) { destination = text ? text : ""; }

void KSC_strscat(std::string &destination, const char *word)
{
    // A null word adds nothing, not even the separating blank, while an empty word adds a pair of
    // quotes.
    if (!word) return;
    if (!destination.empty()) destination += ' ';
    if (!needs_quotes(word)) {
        destination += word;
        return;
    }
    destination += '"';
    for (const char *p = word; *p; ++p) {
        // Only quotes and backslashes are escaped, the same two that catia5_split_command undoes
        // inside quotes, so a word appended here comes back unchanged from there.
        if (*p == '"' || *p == '\\') destination += '\\';
        destination += *p;
    }
    destination += '"';
}

// ---- catia5auxlib ------------------------------------------------------------------------------------

std::vector<std::string> catia5_split_command(const char *command)
{
    std::vector<std::string> words;
    if (!command) return words;
    std::string word;
    // in_word is kept apart from the collected text so that a pair of quotes with nothing between
    // them still counts as an empty word.
    bool in_word = false, quoted = false;
    for (const char *p = command; *p; ++p) {
        char c = *p;
        if (quoted) {
            // A backslash escapes only inside quotes and only before a quote or another backslash;
            // elsewhere it is an ordinary character.
            if (c == '\\' && (p[1] == '"' || p[1] == '\\')) word += *++p;
            else if (c == '"') quoted = false;
            else word += c;
        } else if (c == ' ' || c == '\t') {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else if (c == '"') {
            // Quotes may open in the middle of a word and do not end it when they close: a"b c"d
            // is the single word ab cd.
            quoted = in_word = true;
        } else {
            word += c;
            in_word = true;
        }
    }
    // The last word ends with the text, also when its closing quote is missing.
    if (in_word) words.push_back(word);
    return words;
}

int KSC_create_subprocess(const char *command, const char *, int, int, int, void *)
{
    std::vector<std::string> words = catia5_split_command(command);
    if (words.empty()) return -1;
    words[0] = find_in_path(words[0]);
    std::vector<const char *> argv;
    // argv points into the strings of words, so words must stay unchanged from here until the
    // process has been started; the program's path is therefore put in before.
    for (const std::string &w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    // A group of its own: an interrupted caller ends it with everything it
    // started.
    const Plat_run_command run_command{argv.data(), nullptr, nullptr, nullptr, 1};
    int pid = plat_spawn(&run_command, nullptr);
    int code = -1;
    // A failed start and a failed wait both give -1. Otherwise the caller gets the code that
    // plat_wait_process reported, and only after the process has ended.
    if (pid <= 0 || plat_wait_process(pid, &code) != 0) {
        std::printf(" Error %d starting %s\n", plat_last_error(), words[0].c_str());
        std::fflush(stdout);
        return -1;
    }
    return code;
}

void KSC_set_gco_progress_globals(int header, int footer, int list_ents, int errors, int warnings, int info,
                                  int read_ents, int write_ents, int options, int debug, int classify,
                                  int screen_print, int message_printed, int progress_xml, int xml_section,
                                  int off_ditto)
{
    // This order defines the positions behind SWITCH_OPTIONS and SWITCH_PROGRESS_XML; the values
    // stay in force until the next call or reset.
    const int ordered[PROGRESS_SWITCHES] = {header, footer, list_ents, errors, warnings, info, read_ents, write_ents,
                                            options, debug, classify, screen_print, message_printed, progress_xml,
                                            xml_section, off_ditto};
    for (int k = 0; k < PROGRESS_SWITCHES; ++k) standin_state.progress_switches[k] = ordered[k];
}

char KSC_get_directory_separator(void) { return plat_path_separator(); }
