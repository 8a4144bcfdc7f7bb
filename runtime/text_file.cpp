#include "runtime/text_file.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "runtime/progress.h"
#include "runtime/runtime_state.h"

namespace {

struct Text_output {
    FILE *file;
    std::string temp_path;
    std::string target;
};

// The outputs open now; a handful at most, so a list serves. Open files are
// the process's, not a run's: the run reset leaves them (see
// runtime_state.h).
std::vector<Text_output> &open_outputs()
{
    static std::vector<Text_output> outputs;
    return outputs;
}

bool take_output(FILE *file, Text_output *out)
{
    auto &outputs = open_outputs();
    for (size_t k = 0; k < outputs.size(); ++k) {
        if (outputs[k].file != file) continue;
        *out = outputs[k];
        outputs.erase(outputs.begin() + long(k));
        return true;
    }
    return false;
}

}  // namespace

int start_text_output(const char *path, int append, FILE **file)
{
    *file = nullptr;
    if (!path || !*path) return -1;
    char temp[4096];
    if (plat_create_temp_beside(path, temp, sizeof temp) != 0) return -1;
    // The old text goes into the temporary file first, so that the target
    // only ever holds either the old text or the old and the new.
    if (append && plat_is_regular_file(path) && plat_copy_file(path, temp) != 0) {
        plat_remove_file(temp);
        return -1;
    }
    FILE *f = plat_fopen_write_nofollow(temp, append ? "a" : "w");
    if (!f) {
        plat_remove_file(temp);
        return -1;
    }
    open_outputs().push_back(Text_output{f, temp, path});
    *file = f;
    return 0;
}

int finish_text_output(FILE *file)
{
    Text_output out{};
    if (!file || !take_output(file, &out)) return -1;
    const bool written = std::fflush(file) == 0 && !std::ferror(file);
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || plat_rename_file(out.temp_path.c_str(), out.target.c_str()) != 0) {
        plat_remove_file(out.temp_path.c_str());
        return -1;
    }
    return 0;
}

void abandon_text_output(FILE *file)
{
    Text_output out{};
    if (!file || !take_output(file, &out)) return;
    std::fclose(file);
    plat_remove_file(out.temp_path.c_str());
}

int open_text_file(const char *path, FILE **file)
{
    const int append = runtime_env(ENV_KS_APPEND_TO_CONFIRM_FILE) != nullptr;
    if (start_text_output(path, append, file) == 0) return 0;
    print_progress_error("Error - failure to open text file for write access\n");
    print_progress_error("File name %s\n", path ? path : "");
    return -1;
}

int close_text_file(FILE *file)
{
    if (finish_text_output(file) == 0) return 0;
    print_progress_error("Error in close of text file\n");
    return -1;
}

void write_text_line(FILE *file, const char *text)
{
    std::fprintf(file, "%s\n", text);
}

void strip_leading_blanks(char *text)
{
    if (!text) return;
    size_t k = 0;
    while (text[k] == ' ') ++k;
    if (k) std::memmove(text, text + k, std::strlen(text + k) + 1);
}
