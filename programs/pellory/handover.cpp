// The hand-over of ICEM reference files: pellory does not read an "rms"
// input itself but runs the installation's tolbrek.cmd on its own words,
// with the script's progress going to a log beside pellory's progress file
// that is copied in afterwards. The log has a short temporary name of its
// own there, so that a file of the user's at the name it was once given
// (the progress file's name less its extension, then "_rms.log") is never
// written over or removed. The script is started from an argument
// vector, never through a shell, so that no word of the command line can
// become a command of its own.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gcofile/gcofile.h"
#include "platform/platform.h"
#include "programs/pellory/pellory.h"
#include "runtime/frame.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/run_state.h"

namespace pellory {

Pellory_state pellory_state;

void reset_pellory_state(void)
{
    pellory_state = Pellory_state{};
    if (const char *inst = plat_getenv("KS_INST")) pellory_state.installation = inst;
    if (const char *dir = plat_getenv("KS_ICEM_REF_DIR")) pellory_state.reference_dir = dir;
}

namespace {
[[maybe_unused]] const int pellory_state_registered = register_layer_reset(RUN_LAYER_PROGRAM, reset_pellory_state);
}  // namespace

namespace {

constexpr char SCRIPT_NAME[] = "tolbrek.cmd";

// dir, a separator unless dir ends in one, then name; an empty or unset
// variable gives no place.
std::string place_in(const char *dir, const char *name)
{
    if (!dir || !*dir) return std::string();
    std::string path = dir;
    if (!plat_is_separator(path.back())) path += plat_path_separator();
    return path + name;
}

// The places looked at, in order: the installation's bin folder, the
// reference-file program's folder, the running program's own folder.
std::vector<std::string> script_places(void)
{
    std::vector<std::string> places;
    const std::string bin = std::string("bin") + plat_path_separator() + SCRIPT_NAME;
    std::string p = place_in(pellory_state.installation.c_str(), bin.c_str());
    if (!p.empty()) places.push_back(p);
    p = place_in(pellory_state.reference_dir.c_str(), SCRIPT_NAME);
    if (!p.empty()) places.push_back(p);
    char self[4096];
    if (plat_program_path(self, sizeof self) == 0) {
        const size_t base = plat_path_basename_offset(self);
        places.push_back(std::string(self, base) + SCRIPT_NAME);
    }
    return places;
}

// Appends the log to pellory's progress file, line by line.
void copy_log_to_progress(const char *log_path)
{
    FILE *log = std::fopen(log_path, "r");
    if (!log) return;
    char line[1024];
    while (std::fgets(line, sizeof line, log))
        if (progress_file) std::fputs(line, progress_file);
    if (progress_file) std::fflush(progress_file);
    std::fclose(log);
}

}  // namespace

char *find_reference_script(void)
{
    for (const std::string &p : script_places())
        if (plat_path_exists(p.c_str())) {
            char *path = static_cast<char *>(std::malloc(p.size() + 1));
            if (path) std::memcpy(path, p.c_str(), p.size() + 1);
            return path;
        }
    return nullptr;
}

int run_command_line(const char *const *words) { return run_command_and_wait(words, 0); }

int hand_over_reference_file(int argc, char **argv)
{
    char *script = find_reference_script();
    if (!script) {
        // Once a quiet stop that left pellory's code at 0: no viewer file is
        // written without the script, and a batch that reads the code would
        // take the failed conversion for a made one. The places looked at
        // are named, and the run fails.
        std::string looked;
        for (const std::string &p : script_places()) looked += " " + p;
        report_run_error("Error - %s not found; looked for%s\n", SCRIPT_NAME, looked.c_str());
        translator_options.read_errors = 1;
        return -1;
    }
    print_screen_message(" Converting ICEM reference file to vwr file...\n");
    print_progress_info("Converting ICEM reference file to vwr file...\n");

    std::vector<std::string> words;
    words.push_back(script);
    std::string log_path;
    for (int k = 1; k < argc; ++k) {
        words.push_back(argv[k]);
        if (std::strcmp(argv[k], "progress_file") == 0 || std::strcmp(argv[k], "PROGRESS_FILE") == 0) {
            // Made empty and listed for an interrupt to remove.
            char log[4096];
            if (log_path.empty() && plat_create_temp_beside(progress_file_path, log, sizeof log) != 0) {
                report_run_error("Error - no temporary file can be made beside %s\n", progress_file_path);
                translator_options.read_errors = 1;
                std::free(script);
                return -1;
            }
            if (log_path.empty()) log_path = log;
            words.push_back(log_path);
            ++k;  // the progress file's own name is replaced
        }
    }
    words.push_back("quiet");
    words.push_back("noheader");
    std::vector<const char *> list;
    for (const std::string &w : words) list.push_back(w.c_str());
    list.push_back(nullptr);
    // The run's log is copied here and removed: the run leaves the line on
    // where its reasons are to this one, whose own line ends the run.
    set_caller_reports_for_runs(1);
    const int code = run_command_line(list.data());
    set_caller_reports_for_runs(0);

    if (!log_path.empty()) {
        copy_log_to_progress(log_path.c_str());
        plat_remove_file(log_path.c_str());
    }
    std::free(script);
    // The started run made the viewer file, or said why not: a batch that
    // reads pellory's code must not take a failed conversion for a made one.
    if (code != 0) {
        report_run_error("Error - reference file %s was not converted: %s ended with exit code %d\n", argv[1],
                         SCRIPT_NAME, code);
        translator_options.read_errors = 1;
        return code;
    }
    return 0;
}

}  // namespace pellory
