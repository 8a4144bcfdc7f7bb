// The steps of the haldrin and sorbeth entry points that the two share: the
// leg's run state, the library's document hooks, the confirm file, the
// progress-file name and the input and output checks. Each path or name
// copied into a fixed field is checked against the field first.
#include "catia5/catia5.h"

#include <cstdlib>
#include <cstring>

#include "gco/block_ops.h"
#include "gcofile/gcofile.h"
#include "platform/platform.h"
#include "runtime/frame.h"
#include "runtime/hooks.h"
#include "runtime/program_options.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/run_state.h"
#include "runtime/text_file.h"
#include "runtime/traps.h"

namespace {

// The body goes under a temporary name that the library renames; the
// writer's closing box would name that file, so it is kept quiet.
int write_document_body(const char *path, GCO_block_struct *block)
{
    const int quiet = translator_options.quiet;
    translator_options.quiet = 1;
    int result = write_gco_file(path, 0, block->gco_data, block->num_ents);
    translator_options.quiet = quiet;
    return result;
}

// The block keeps the read-leg code its driver set; a body the reader
// refuses leaves nothing behind.
int read_document_body(const char *path, GCO_block_struct *block)
{
    const int code = block->read_leg_code;
    int count = read_gco_file(path, block);
    block->read_leg_code = code;
    if (count < 0) {
        free_gco_block(block);
        block->read_leg_code = code;
        return -1;
    }
    return 0;
}

// Both messages of a failed check.
int report_check(const char *format, const char *path, int code)
{
    std::printf(format, path);
    std::fflush(stdout);
    print_progress_info(format, path);
    return code;
}

}  // namespace

void install_catia5_document_hooks(void)
{
    catia5_set_document_hooks(Catia5_document_hooks{write_document_body, read_document_body});
}

void check_catia5_document_hooks(void)
{
    check_hook_table(CATIA5_DOCUMENT_HOOKS_NAME, empty_catia5_document_hook());
}

// ---- the confirm file ----------------------------------------------------------------------------

int catia5_confirm_number(int argc, char **argv)
{
    if (!argv) return 0;
    for (int k = 1; k + 1 < argc; ++k) {
        if (!argv[k] || std::strcmp(argv[k], "confirm") != 0 || !argv[k + 1]) continue;
        char *end = nullptr;
        long n = std::strtol(argv[k + 1], &end, 10);
        if (end == argv[k + 1] || n < 1 || n > 2147483647L) return 0;
        return static_cast<int>(n);
    }
    return 0;
}

std::string catia5_confirm_path(int number) { return confirm_file_path(number); }

void remove_old_confirm_file(const std::string &path)
{
    // Only a confirm file of the user's goes: anything else at the name (a
    // FIFO, whose open would wait for a writer, a link, another user's
    // file) is left, and the line at the end says why none is written.
    plat_remove_side_file(path.c_str());
}

int catia5_confirm_code(int read_errors, int write_errors)
{
    int c = 0;
    switch (read_errors) {
    case 0: c = 0; break;
    case -999: c = 10; break;
    case -998: c = 13; break;
    case -997: c = 14; break;
    case -996: c = 15; break;
    default: c = 1; break;
    }
    if (write_errors == -999) return 11;
    if (write_errors == -998) return 12;
    return write_errors != 0 ? c + 2 : c;
}

void write_catia5_confirm_file(const std::string &path, int read_errors, int write_errors, const char *output_name)
{
    // A line that the RERERE program wrote meanwhile stands; the new file
    // takes the name only while nothing stands there, and is never written
    // through a link (one to nothing included) or into a FIFO.
    int status = plat_check_side_name(path.c_str());
    if (status == PLAT_SIDE_OK && plat_name_exists(path.c_str())) return;
    FILE *file = status == PLAT_SIDE_OK ? plat_open_side_file(path.c_str(), PLAT_SIDE_IF_FREE, &status) : nullptr;
    if (file) {
        const int code = catia5_confirm_code(read_errors, write_errors);
        if (output_name) std::fprintf(file, "%d,%s\n", code, output_name);
        else std::fprintf(file, "%d\n", code);
        status = plat_place_side_file(file);
    }
    if (status != PLAT_SIDE_OK && status != PLAT_SIDE_TAKEN) report_side_file_refusal("Confirm file", path.c_str(), status);
}

// ---- run state -----------------------------------------------------------------------------------

Catia5_state catia5_state;

void reset_catia5_state(void)
{
    catia5_state = Catia5_state{};
    Catia5_state &s = catia5_state;
    s.progress_file_named = plat_getenv("KSC_PROG_FILE") != nullptr;
    const char *ext = plat_getenv("KSC_PROG_EXT");
    s.progress_ext_set = ext != nullptr;
    s.progress_ext = ext ? ext : "";
    s.debug_time = plat_getenv("KSC_DEBUG_TIME") != nullptr;
}

namespace {
[[maybe_unused]] const int catia5_state_registered = register_layer_reset(RUN_LAYER_CATIA5, reset_catia5_state);
}  // namespace

// ---- the progress file ----------------------------------------------------------------------------

int set_catia5_progress_path(const char *path)
{
    if (!path || std::strlen(path) >= static_cast<size_t>(PROGRESS_PATH_SIZE)) return -1;
    std::memcpy(progress_file_path, path, std::strlen(path) + 1);
    return 0;
}

void derive_catia5_progress_path(const char *name, const char *const *markers, const char *fallback_ext)
{
    const Catia5_state &s = catia5_state;
    if (progress_file_path[0] || s.progress_file_named || !name || !*name) return;
    std::string path = name;
    for (int k = 0; markers && markers[k]; ++k) {
        size_t at = path.find(markers[k]);
        if (at != std::string::npos) {
            path.erase(at);
            break;
        }
    }
    if (s.progress_ext_set) {
        if (s.progress_ext[0] != '.') path += '.';
        path += s.progress_ext;
    } else {
        path += fallback_ext;
    }
    // An over-long name is dropped for the default name.
    if (set_catia5_progress_path(path.c_str()) == 0) catia5_state.progress_path_derived = true;
}

void rename_catia5_xml_progress_path(void)
{
    if (!gco_progress_globals.progress_xml || std::strstr(progress_file_path, ".xml")) return;
    std::string path = progress_file_path;
    if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".log") == 0) path.erase(path.size() - 4);
    path += ".xml";
    set_catia5_progress_path(path.c_str());
}

void hand_progress_switches_to_library(void)
{
    const Gco_progress_globals &g = gco_progress_globals;
    KSC_set_gco_progress_globals(g.header, g.footer, g.list_ents, g.errors, g.warnings, g.info, g.read_ents,
                                 g.write_ents, g.options, g.debug, g.classify, g.screen_print, g.message_printed,
                                 g.progress_xml, g.xml_section, g.off_ditto);
}

void print_catia5_time(const char *label, long long start_time)
{
    if (!catia5_state.debug_time) return;
    const int seconds = static_cast<int>(plat_time_now() - start_time);
    std::printf("%s: %5d seconds\n", label, seconds);
    std::fflush(stdout);
    if (progress_file) print_progress_info("%s: %5d seconds\n", label, seconds);
}

// ---- input and output checks -------------------------------------------------------------------------

int check_catia5_input(const char *input)
{
    // Tested without waiting on it: a FIFO or a device would hold the
    // library's read. Anything but a readable regular file is one that
    // cannot be examined; the line before the verdict names the reason.
    const int kind = check_input_file(input);
    if (kind == PLAT_INPUT_READABLE) return 0;
    if (kind == PLAT_INPUT_DIRECTORY) return report_check("Input file %s is a directory.\n", input, 12);
    std::fputs("Failure to open input file for identification.\n", stdout);
    std::fflush(stdout);
    print_progress_info("Failure to open input file for identification.\n");
    return 13;
}

int check_catia5_output(const char *output)
{
    if (!output) return report_check("Unable to create the output file %s in the required directory.\n", "", 20);
    switch (get_output_path_state(output)) {
    case OUTPUT_PATH_DIRECTORY: return report_check("Output file %s is a directory.\n", output, 23);
    case OUTPUT_PATH_EXISTS: return report_check("Output file %s exists already.\n", output, 24);
    case OUTPUT_PATH_NOT_CREATABLE:
        return report_check("Unable to create the output file %s in the required directory.\n", output, 20);
    default: return 0;
    }
}

int open_catia5_progress_file(int path_refused, const char *input, const char *output)
{
    // The log would overwrite the model it reports on.
    if (!path_refused && progress_path_conflicts(progress_file_path, input, output)) return 65;
    // Two runs on one output would write one log: it is held as the shared
    // default is.
    if (catia5_state.progress_path_derived) take_progress_path_as_default();
    if (path_refused || open_progress_file() != 0) {
        report_run_error(" Error opening progress file %.4096s\n", path_refused ? "(name too long)" : progress_file_path);
        return 65;
    }
    // The interrupt lines go into the progress file from here on.
    refresh_signal_report();
    return 0;
}

// ---- start of a run ------------------------------------------------------------------------------------

void start_catia5_run(const char *name, void (*fill_hooks)(void))
{
    reset_run_state();
    // The reset emptied the hook tables; the program fills its own.
    fill_hooks();
    // An interrupt from here on ends the run the program started and
    // removes the intermediate files, before any input is opened.
    install_signal_traps();
    // A progress file that is the input or the output, or that cannot be
    // opened or written, is a failed set-up in both drivers.
    set_run_file_codes(65, 65);
    program_name = name;
    std::snprintf(program_version, sizeof program_version, "%s", CATIA5_EXECUTABLE_VERSION);
}

int check_catia5_versions(Catia5_versions *v, int sorbeth)
{
    *v = Catia5_versions{};
    // No progress file is open yet: the reasons are on standard error.
    if (!KSC_get_CATIA5_version(v->library, v->chars, v->build, v->run)) {
        if (sorbeth && !v->run[0]) report_run_error("\n Error CATIA 5 version unable to get run version.\n");
        else if (sorbeth) report_run_error("\n Error CATIA 5 version incompatible build %s run %s\n", v->build, v->run);
        else report_run_error("\n Error: CATIA 5 version incompatible build %s run %s\n", v->build, v->run);
        return 72;
    }
    if (std::strncmp(v->library, CATIA5_REQUIRED_VERSION, 4) != 0) {
        report_run_error("\n Error Korvale executable version %s incompatible with catia5quorvanta.dll version %s\n",
                         CATIA5_REQUIRED_VERSION, v->library);
        return 72;
    }
    return 0;
}

void print_catia5_releases(const Catia5_versions &v)
{
    if (v.run[0]) {
        std::printf("    Run Release     : CATIAV5.%s\n", v.run);
        print_progress_header("    Run Release     : CATIAV5.%s\n", v.run);
    }
    std::printf("    Build Release   : CATIAV5.%s\n", v.build);
    std::fflush(stdout);
    print_progress_header("    Build Release   : CATIAV5.%s\n", v.build);
}

void set_catia5_program_code(const char *systems, const Catia5_versions &v)
{
    std::snprintf(program_code, sizeof program_code, "%.6s%.2s%.2s", KS_PRODUCT_PREFIX, systems, v.chars);
    decode_program_code(program_code);
}

// The list without the "ks_cfile <path>" of words 1 and 2, as the library
// expands a file that has no entries; -1 when it cannot be made.
static int drop_config_words(Catia5_words *w)
{
    const int dropped = w->count > 2 ? 2 : 1;
    const int count = w->count - dropped;
    char **words = static_cast<char **>(std::calloc(static_cast<size_t>(count) + 1, sizeof(char *)));
    if (!words) return -1;
    for (int k = 0; k < count; ++k) {
        const char *word = w->words[k == 0 ? 0 : k + dropped];
        if (!(words[k] = strdup(word ? word : ""))) {
            for (int j = 0; j < k; ++j) std::free(words[j]);
            std::free(words);
            return -1;
        }
    }
    free_catia5_words(w);
    w->count = count;
    w->words = words;
    w->owned = 1;
    return 0;
}

int expand_catia5_config_words(Catia5_words *w, const char *key, int go_on)
{
    if (w->count < 2 || !w->words[1] || std::strcmp(w->words[1], "ks_cfile") != 0) return 0;
    char *named = w->count > 2 ? w->words[2] : nullptr;
    char *path = named;
    int count = w->count;
    char **words = w->words;
    if (KSC_process_config_file(&path, key, 1, &count, &words, 1, nullptr) != 0) {
        // A settings file that cannot be read is never passed over in
        // silence. A program whose result can say so goes on with the
        // command line alone, the line kept for its progress file; one whose
        // end is the result of the program it runs, which is never handed
        // these settings or their loss, ends instead: it would convert
        // otherwise and still end as a success. No progress file is open
        // yet: the line is on standard error.
        if (!go_on) {
            report_run_error("Error: processing config file %s\n", named ? named : "");
            return 65;
        }
        print_option_refusal("Error: processing config file %s\n", named ? named : "");
        w->config_unread = 1;
        if (drop_config_words(w) != 0) {
            report_run_error("Memory allocation error\n");
            return 65;
        }
        return 0;
    }
    if (path) w->config_name = path;
    if (path != named) std::free(path);
    w->count = count;
    w->words = words;
    w->owned = 1;
    return 0;
}

void free_catia5_words(Catia5_words *w)
{
    if (!w->owned) return;
    for (int k = 0; k < w->count; ++k) std::free(w->words[k]);
    std::free(w->words);
    w->owned = 0;
    w->words = nullptr;
    w->count = 0;
}

void scan_catia5_arguments(const Catia5_words &w, Catia5_arguments *a)
{
    *a = Catia5_arguments{};
    for (int k = 1; k < w.count; ++k) {
        const char *word = w.words[k];
        if (!word) continue;
        int *slot = nullptr;
        if (std::strcmp(word, "-i") == 0) slot = &a->input;
        else if (std::strcmp(word, "-o") == 0) slot = &a->output;
        else if (std::strcmp(word, "-s") == 0) slot = &a->s;
        else if (std::strcmp(word, "-pn") == 0) slot = &a->pn;
        else if (std::strcmp(word, "-t") == 0) slot = &a->title;
        else if (std::strcmp(word, "-l") == 0) slot = &a->progress;
        else if (std::strcmp(word, "progress_bar") == 0 || std::strcmp(word, "PROGRESS_BAR") == 0) {
            progress_bar_state = 1;
            ++k;
            continue;
        }
        // A fixed argument without a word after it names nothing.
        if (!slot || k + 1 >= w.count || !w.words[k + 1]) continue;
        *slot = ++k;
        if (slot == &a->progress && set_catia5_progress_path(w.words[k]) != 0) a->progress_refused = 1;
    }
}
