// sorbeth's mask file: a small dialect of the CATIA V4 reader's, read into
// the run-wide entity-class and layer masks that the options table shows.
// Lines are read in pieces of at most 79 characters, so that a long line
// never runs past the buffer; each piece counts as a line of its own.
#include "catia5/catia5.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "runtime/frame.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/utils.h"

namespace {

constexpr int MASK_PIECE = 80;  // 79 characters and the NUL

struct Class_word {
    const char *word;
    size_t compared;
    int slot;
};

const Class_word class_words[] = {
    {"POI", 3, MASK_POINT}, {"LIN", 3, MASK_LINE},   {"ARC", 3, MASK_ARC},          {"CON", 3, MASK_CONIC},
    {"CUR", 3, MASK_CURVE}, {"SUR", 3, MASK_SURFACE}, {"FAC", 3, MASK_FACE},        {"CSG", 3, MASK_CSG},
    {"SOL", 3, MASK_SOLID}, {"DIM", 3, MASK_DIMENSION}, {"AXIS", 4, MASK_AXIS},    {"SKIN", 4, MASK_SKIN},
    {"PIPE", 4, MASK_PIPE}, {"BREP", 4, MASK_BREP},   {"ISOL", 4, MASK_ISOL},       {"TEXT", 4, MASK_TEXT},
    {"CCRV", 4, MASK_COMP_CRV},
};

bool begins(const std::string &word, const char *upper, size_t n) { return word.compare(0, n, upper, n) == 0; }

void set_classes(int value)
{
    for (int k = 0; k <= MASK_LAST_CLASS; ++k) entmask[k] = value;
}

void set_layers(int value)
{
    for (int k = 0; k < LAYMASK_SIZE; ++k) laymask[k] = value;
}

void apply_mask_line(const char *line)
{
    // Words in upper case with their offsets; one-character words are not
    // counted. Only blanks separate them: "ON<tab>POI" is one word.
    std::vector<std::string> words;
    std::vector<size_t> offsets;
    for (size_t i = 0; line[i];) {
        while (line[i] == ' ') ++i;
        size_t from = i;
        while (line[i] && line[i] != ' ') ++i;
        if (i - from < 2) continue;
        std::string w(line + from, i - from);
        for (char &c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        words.push_back(w);
        offsets.push_back(from);
    }
    if (words.size() < 2) return;
    int value;
    if (begins(words[0], "ON", 2)) value = MASK_ON;
    else if (begins(words[0], "OFF", 3)) value = MASK_OFF;
    else return;
    const std::string &what = words[1];
    if (begins(what, "ALL", 3)) {
        if (words.size() == 2) {
            set_classes(value);
            set_layers(value);
        } else if (begins(words[2], "ENT", 3)) {
            set_classes(value);
        } else if (begins(words[2], "LAY", 3)) {
            set_layers(value);
        }
        return;
    }
    if (begins(what, "LAY", 3)) {
        if (words.size() < 3) return;
        int flags[LAYMASK_SIZE];
        parse_number_ranges(line + offsets[2], LAYMASK_SIZE, flags);
        for (int k = 0; k < LAYMASK_SIZE; ++k)
            if (flags[k]) laymask[k] = value;
        return;
    }
    if (begins(what, "NOSHOW", 6)) {
        sorbeth_noshow = value;
        return;
    }
    for (const Class_word &c : class_words) {
        if (begins(what, c.word, c.compared)) {
            entmask[c.slot] = value;
            return;
        }
    }
}

}  // namespace

int read_sorbeth_mask_file(const char *mask_file)
{
    set_classes(MASK_ON);
    entmask[MASK_DRAW] = MASK_OFF;
    entmask[MASK_TEXT] = MASK_OFF;
    set_layers(MASK_ON);
    sorbeth_noshow = 0;
    sorbeth_mask_file_read = 0;
    if (!mask_file || !*mask_file) return 0;
    // A FIFO or a device would hold the run in the open.
    FILE *file = plat_fopen_input(mask_file, "r");
    if (!file) {
        // The run goes on with the defaults, and its result says so: a run
        // under other settings than its user named is no clean conversion.
        report_run_warning("    Mask file defined - cannot be opened => %s\n", mask_file);
        translator_options.read_errors = 1;
        return -1;
    }
    sorbeth_mask_file_read = 1;
    char piece[MASK_PIECE];
    while (std::fgets(piece, sizeof piece, file)) {
        size_t n = std::strlen(piece);
        while (n > 0 && (piece[n - 1] == '\n' || piece[n - 1] == '\r')) piece[--n] = '\0';
        apply_mask_line(piece);
    }
    std::fclose(file);
    return 0;
}
