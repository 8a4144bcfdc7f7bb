// Stand-in for the family's per-part launcher scripts (trelmo.cmd,
// trelmo_UI.cmd and the CATIA V5 run-list launchers trelmo_c5r*_vwr.cmd):
// every part it is asked to convert, whatever its system, is read by the
// project's pellory as a RERERE file. No CATIA V5, IGES, EDF or STL part is
// converted here. Forms:
//   <system>_Read -i <input> -o <output> progress_file <log> [-c <file>]
//       [read_materials] confirm <n>
//   run_list <list> progress_file <log> [read_materials] confirm <n>
// where each line of the list is "<input> <output> progress_file <log>"
// (names holding blanks in double quotes). The pellory run is the one the
// knob KS_STANDIN_PELLORY names, else the one beside this program, else the
// one of the build's installation folder. The knobs of standin_knobs.h
// apply. An interrupt goes on to the pellory run, and the launcher ends
// once that has gone.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/standins/standin_knobs.h"

namespace {

std::string pellory_path(const char *self)
{
    const char *knob = plat_getenv("KS_STANDIN_PELLORY");
    if (knob && *knob) return knob;
    std::string beside = self;
    beside.erase(plat_path_basename_offset(self));
    beside += "pellory";
    if (plat_is_regular_file(beside.c_str())) return beside;
    return KS_INST_BIN_PATH "/pellory";
}

// The words of a run-list line, double quotes grouping a name with blanks.
std::vector<std::string> split_line(const std::string &line)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t' || c == '\r' || c == '\n') && !quoted) {
            if (any || !word.empty()) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
        }
    }
    if (any || !word.empty()) words.push_back(word);
    return words;
}

// One part through pellory: its exit code, the knobs applied. confirm is
// passed on unless a knob writes the confirm line itself.
int convert(const std::string &pellory, const std::string &input, const std::string &output,
            const std::vector<std::string> &rest, const std::string &confirm)
{
    standin_sleep(input);
    if (standin_knob("NO_OUTPUT", input)) {
        const char *code = standin_knob("EXIT", input);
        return code ? std::atoi(code) : 0;
    }
    const char *line = standin_knob("CONFIRM", input);
    std::vector<std::string> words{pellory, input, output};
    words.insert(words.end(), rest.begin(), rest.end());
    if (!confirm.empty() && !line) {
        words.push_back("confirm");
        words.push_back(confirm);
    }
    std::printf("trelmo stand-in: pellory %s %s\n", input.c_str(), output.c_str());
    std::fflush(stdout);
    int code = standin_run(words);
    if (line && !confirm.empty()) standin_write_confirm(confirm, line);
    if (const char *forced = standin_knob("EXIT", input)) code = std::atoi(forced);
    return code;
}

// A run list: each part in turn; the run's confirm line is its worst result.
int convert_list(const std::string &pellory, const std::string &list, const std::vector<std::string> &rest,
                 const std::string &confirm)
{
    FILE *file = std::fopen(list.c_str(), "r");
    if (!file) return 7;
    std::vector<std::string> extra;
    for (size_t k = 0; k < rest.size(); ++k) {
        if (rest[k] == "progress_file") ++k;  // the list's own log
        else extra.push_back(rest[k]);
    }
    int worst = 0;
    std::string line;
    for (int c = std::fgetc(file);; c = std::fgetc(file)) {
        if (c != EOF && c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        std::vector<std::string> words = split_line(line);
        line.clear();
        if (words.size() >= 2) {
            std::vector<std::string> part_words(words.begin() + 2, words.end());
            part_words.insert(part_words.end(), extra.begin(), extra.end());
            const int code = convert(pellory, words[0], words[1], part_words, "");
            if (code != 0 && worst == 0) worst = code;
        }
        if (c == EOF) break;
    }
    std::fclose(file);
    if (!confirm.empty()) standin_write_confirm(confirm, std::to_string(worst) + "," + list);
    return worst;
}

int launch(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "trelmo stand-in: <system>_Read -i <input> -o <output> ... or run_list <list> ...\n");
        return 13;
    }
    const std::string pellory = pellory_path(argv[0]);
    std::string input, output, list, confirm;
    std::vector<std::string> rest;  // pellory's words after the output
    const bool run_list = std::strcmp(argv[1], "run_list") == 0;
    for (int k = 2; k < argc; ++k) {
        const std::string word = argv[k];
        const bool has_value = k + 1 < argc;
        if (run_list && k == 2) {
            list = word;
        } else if (word == "-i" && has_value) {
            input = argv[++k];
        } else if (word == "-o" && has_value) {
            output = argv[++k];
        } else if (word == "-c" && has_value) {
            rest.push_back("ks_cfile");
            rest.push_back(argv[++k]);
        } else if (word == "confirm" && has_value) {
            confirm = argv[++k];
        } else if (word == "progress_file" && has_value) {
            rest.push_back(word);
            rest.push_back(argv[++k]);
        } else {
            rest.push_back(word);
        }
    }
    if (run_list) return convert_list(pellory, list, rest, confirm);
    if (input.empty() || output.empty()) return 13;
    return convert(pellory, input, output, rest, confirm);
}

}  // namespace

int main(int argc, char **argv)
{
    // An interrupt ends the part's conversion with the launcher.
    standin_pass_on_interrupts();
    standin_log(argc, argv, true);
    const int code = launch(argc, argv);
    standin_log(argc, argv, false);
    return code;
}
