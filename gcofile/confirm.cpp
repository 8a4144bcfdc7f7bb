// The confirm file of the viewer file programs: one line appended at the end
// of a run, from which a calling program learns that the run has ended and
// how. The path and the line are sized to what they hold, so that a long
// TEMP folder or output name is never cut or overrun.
#include "gcofile/gcofile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "runtime/options.h"
#include "runtime/progress.h"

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
    const char *folder = plat_getenv("TEMP");
    if (!folder || !*folder) folder = plat_system_temp_dir();
    std::string path = folder;
    if (!path.empty() && !plat_is_separator(path.back())) path += plat_path_separator();
    return path + "ks_confirm" + std::to_string(number);
}

int write_confirm_file(const char *output_name)
{
    int number = translator_options.confirm;
    if (number <= 0) return 0;
    const std::string path = confirm_file_path(number);
    FILE *file = std::fopen(path.c_str(), "a");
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
    if (std::fclose(file) != 0) print_progress_error("Error in close of text file\n");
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
