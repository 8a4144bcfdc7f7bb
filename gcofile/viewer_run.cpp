// What the viewer file programs (pellory, vinscar) share of their frame:
// the start of a run (the shared subsystems' resets, the identity), its end (the
// completion line and the progress file's close) and the confirm file, one
// line appended at the end of a run from which a calling program learns
// that the run has ended and how. The path and the line are sized to what
// they hold, so that a long TEMP folder or output name is never cut or
// overrun.
#include "gcofile/gcofile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "brep/brep.h"
#include "geometry/surface_query.h"
#include "platform/platform.h"
#include "reports/reports.h"
#include "runtime/frame.h"
#include "runtime/program_options.h"
#include "runtime/run_state.h"
#include "runtime/text_file.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/traps.h"

int confirm_code(void)
{
    if (translator_options.write_errors) return CONFIRM_WRITE_FAILED;
    switch (translator_options.read_errors) {
    case 0: return CONFIRM_OK;
    case ERROR_STATE_STOPPED: return CONFIRM_STOPPED;
    case ERROR_STATE_NO_ENTITIES: return CONFIRM_NO_ENTITIES;
    default: return CONFIRM_ERRORS;
    }
}

std::string confirm_file_path(int number)
{
    // The folder the caller named in TEMP, else the system's temporary folder.
    const char *folder = gco_file_state.temp_folder.c_str();
    if (!*folder) folder = plat_system_temp_dir();
    std::string path = folder;
    if (!path.empty() && !plat_is_separator(path.back())) path += plat_path_separator();
    return path + "ks_confirm" + std::to_string(number);
}

int write_confirm_file(const char *output_name)
{
    int number = translator_options.confirm;
    if (number <= 0) return 0;
    const std::string path = confirm_file_path(number);
    // TEMP is open to every user: the line is added as a side file's text
    // is, never through a link put at the name or into a FIFO there, which
    // would hold the run for ever.
    FILE *file = open_side_output("Confirm file", path.c_str(), 1);
    if (!file) return -1;
    std::string line = std::to_string(confirm_code());
    if (output_name) {
        if (std::strlen(output_name) <= 1000) {
            line += ',';
            line += output_name;
        } else {
            std::fputs("KS Confirm file name too long !\n", stdout);
            std::fflush(stdout);
        }
    }
    line += '\n';
    std::fputs(line.c_str(), file);
    if (place_side_output("Confirm file", file) != 0) {
        print_progress_error("Error in close of text file\n");
        return -1;
    }
    return 0;
}

void confirm_after_failure(int argc, char **argv, const char *output_name)
{
    if (translator_options.confirm == 0 && argc >= 2 && argv) {
        for (int k = 1; k + 1 < argc; ++k) {
            if (!argv[k] || std::strcmp(argv[k], "confirm") != 0 || !argv[k + 1]) continue;
            // The leading digits of the following word; 0 when there are none.
            translator_options.confirm = static_cast<int>(std::strtol(argv[k + 1], nullptr, 10));
        }
    }
    if (translator_options.confirm <= 0) return;
    write_confirm_file(output_name);
}

// ---- start and end of a run ----------------------------------------------------------------------

void start_viewer_program(const char *name, const char *code_suffix, const char *label, const char *version,
                          void (*fill_hooks)(void))
{
    reset_run_state();
    // The reset emptied the hook tables; the program fills its own.
    fill_hooks();
    // An interrupt from here on ends the run through the traps, before any
    // input is opened.
    install_signal_traps();
    std::snprintf(program_version, sizeof program_version, "%s", version);
    std::snprintf(program_code, sizeof program_code, "%.6s%s", KS_PRODUCT_PREFIX, code_suffix);
    program_name = name;
    set_progress_file_name();
    std::snprintf(source_id_label, sizeof source_id_label, "%s", label);
    decode_program_code(program_code);
}

int open_viewer_progress_file(int argc, char **argv)
{
    // Opened for writing, a progress file that names the input or the
    // output would destroy it.
    const char *input = argc > 1 && argv ? argv[1] : nullptr;
    const char *output = argc > 2 && argv ? argv[2] : nullptr;
    if (progress_path_conflicts(progress_file_path, input, output)) return -1;
    const int result = open_progress_file();
    // The interrupt lines go into the progress file from here on.
    if (result == 0) refresh_signal_report();
    return result;
}

int end_viewer_program(const char *legs, int code)
{
    if (progress_file) {
        print_progress_info("%s returning completion code %d\n", legs, code);
        print_progress_end();
        code = end_progress_file(code);
    }
    return code;
}

int run_viewer_program(int argc, char **argv, const Viewer_program *program)
{
    program->set_identity();
    set_run_file_codes(VIEWER_EXIT_STOPPED, VIEWER_EXIT_STOPPED);
    // A request for help is answered before any file is opened.
    if (is_help_request(argc, argv)) {
        program->print_usage();
        return VIEWER_EXIT_STOPPED;
    }

    // The progress file is opened also after failed options, so that the
    // stop is reported in it.
    const int options_result = program->init_options(argc, argv);
    const int progress_result = open_viewer_progress_file(argc, argv);
    Translator_options &o = translator_options;
    int code = VIEWER_EXIT_OK;
    if (options_result != 0 || progress_result != 0) {
        code = VIEWER_EXIT_STOPPED;
        o.read_errors = ERROR_STATE_STOPPED;
        confirm_after_failure(argc, argv, argc > 2 ? argv[2] : nullptr);
    } else {
        if (!o.quiet) program->print_header(argv);
        if (program->read_mask_file) program->read_mask_file(o.mask);
        program->print_options(o.mask);
        print_read_leg_start(program->source, program_version);
        program->convert(argc, argv);
        if (program->run_failed()) code = VIEWER_EXIT_ERRORS;
    }
    return end_viewer_program(program->legs, code);
}

void print_viewer_program_header(const char *source, const char *target, char **argv)
{
    const std::string source_label = std::string(source) + " File";
    const std::string target_label = std::string(target) + " File";
    const char *labels[] = {source_label.c_str(), target_label.c_str()};
    const char *values[] = {argv[1], argv[2]};
    print_translator_header(source, "", target, "", program_version, 2, labels, values);
}

// ---- options ------------------------------------------------------------------------------------

namespace {

using Match = Option_match;

void set_viewer_form(Option_word_list &, const Option_row &row) { gco_file_write_options.ascii_form = row.value; }

void set_viewer_forced_unit(Option_word_list &, const Option_row &row) { gco_file_write_options.forced_unit = row.value; }

// Rendering data on; a next word above 0 is the tolerance and is taken, any
// other is left for the next option.
void take_viewer_prep(Option_word_list &s, const Option_row &)
{
    gco_file_write_options.viewer_prep = 1;
    const char *v = option_value_word(s);
    if (!v) return;
    double value = 0.0;
    if (option_number_of(v, 0.0, HUGE_VAL, Option_number_form::leading_number, &value) == OPTION_NUMBER_TAKEN) {
        gco_file_write_options.viewer_tolerance = value;
        consume_option_value(s);
    } else {
        gco_file_write_options.viewer_tolerance = -1.0;
    }
}

const Option_row viewer_file_rows[] = {
    {"ascii", Match::word, nullptr, 1, nullptr, set_viewer_form},
    {"binary", Match::word, nullptr, 0, nullptr, set_viewer_form},
    {"vwr_prep", Match::lower_word, nullptr, 0, nullptr, take_viewer_prep},
    {"VWR_prep", Match::lower_word, nullptr, 0, nullptr, take_viewer_prep},
    {"force_units_mm", Match::word, nullptr, 1, nullptr, set_viewer_forced_unit},
    {"force_units_inch", Match::word, nullptr, 2, nullptr, set_viewer_forced_unit},
    {"force_units_m", Match::word, nullptr, 3, nullptr, set_viewer_forced_unit},
};

}  // namespace

bool apply_viewer_file_option(Option_word_list &list, const char *prep_word)
{
    if (apply_option_rows(list, viewer_file_rows, static_cast<int>(sizeof viewer_file_rows / sizeof viewer_file_rows[0])))
        return true;
    if (!prep_word) return false;
    const Option_row own{prep_word, Match::word, nullptr, 0, nullptr, take_viewer_prep};
    return apply_option_rows(list, &own, 1);
}

void print_viewer_file_option_rows(void)
{
    const Gco_file_write_options &w = gco_file_write_options;
    if (w.ascii_form) print_progress_opts("| ascii         | ON                 | Produce ASCII GCO file           |\n");
    else print_progress_opts("| binary        | ON                 | Produce BINARY GCO file          |\n");
    if (w.viewer_prep) {
        if (w.viewer_tolerance > 0.0)
            print_progress_opts("| vwr_prep tol  | %-7g            | Prepare rendering data           |\n", w.viewer_tolerance);
        else
            print_progress_opts("| vwr_prep      | ON (default tol)   | Prepare rendering data           |\n");
    }
    switch (w.forced_unit) {
    case 1: print_progress_opts("| force_units   | MM                 | Set model units as MM            |\n"); break;
    case 2: print_progress_opts("| force_units   | INCH               | Set model units as INCHES        |\n"); break;
    case 3: print_progress_opts("| force_units   | M                  | Set model units as METERS        |\n"); break;
    default: break;
    }
}

namespace {

// The run's option words; text options keep pointers into them.
char **&viewer_words = gco_file_state.viewer_words;
int &viewer_word_count = gco_file_state.viewer_word_count;

}  // namespace

int build_viewer_option_words(int argc, char **argv, int *count, char ***words)
{
    free_config_words(viewer_word_count, viewer_words);
    viewer_words = nullptr;
    viewer_word_count = 0;
    *count = 0;
    *words = nullptr;
    if (build_option_words(argc, argv, viewer_word_count, viewer_words) != 0) {
        viewer_words = nullptr;
        viewer_word_count = 0;
        return -1;
    }
    *count = viewer_word_count;
    *words = viewer_words;
    return 0;
}

namespace {

struct Viewer_groups {
    bool (*group)(Option_word_list &);
    const Option_row *own;
    int own_count;
};

// The leg's group, then the program's own rows on the word the group left
// current, whatever the group took.
bool apply_viewer_groups(Option_word_list &s, void *context)
{
    const Viewer_groups &g = *static_cast<const Viewer_groups *>(context);
    const bool taken = g.group && g.group(s);
    return apply_option_rows(s, g.own, g.own_count) || taken;
}

}  // namespace

void parse_viewer_program_options(int count, char **words, bool (*group)(Option_word_list &), const Option_row *own,
                                  int own_count)
{
    // A word can match in several groups: the value word of a core keyword
    // is offered to the later groups as well, and the progress keywords are
    // tried again after them.
    Viewer_groups groups{group, own, own_count};
    walk_option_words(count, words, Option_walk{0, 0, nullptr, apply_viewer_groups, &groups, 1});
}

// ---- running another program ----------------------------------------------------------------------

int run_command_and_wait(const char *const *words, int timeout_seconds)
{
    if (!words || !words[0]) return -1;
    // The joined line is only shown; the words themselves are handed over.
    std::string line;
    for (int k = 0; words[k]; ++k) {
        const bool blank = std::strchr(words[k], ' ') != nullptr;
        line += blank ? "\"" : "";
        line += words[k];
        line += blank ? "\" " : " ";
    }
    if (progress_file) print_progress_debug("Command: %s", line.c_str());
    // A group of its own, so that the run can be ended whole: when it passes
    // its limit, and when an interrupt ends the caller, whose trap ends
    // every such run (a signal sent to the caller alone reaches no child).
    const Plat_run_command run_command{words, nullptr, nullptr, nullptr, 1};
    const int pid = plat_spawn(&run_command, nullptr);
    if (pid <= 0) {
        const int error = plat_last_error();
        print_progress_error("ERROR: %d invoking CreateProcess\n", error);
        return error;
    }
    int exit_code = 0;
    const int waited = plat_wait_process_for(pid, timeout_seconds > 0 ? timeout_seconds * 1000 : -1, &exit_code);
    if (waited == 1) {
        // Past its time: the run goes with everything it started.
        plat_end_process_group(pid, 2000);
        print_progress_error("ERROR: process %d ended after %d seconds\n", pid, timeout_seconds);
        return RUN_TIMED_OUT;
    }
    if (waited != 0) {
        const int error = plat_last_error();
        print_progress_error("ERROR: %d invoking CloseHandle for Process\n", error);
        return error;
    }
    print_progress_info("Quorvanta process returned exit code %d\n", exit_code);
    return exit_code;
}
