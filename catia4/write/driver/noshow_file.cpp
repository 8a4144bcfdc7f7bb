// The noshow file: classes of standalone entities switched off are written
// as no-show elements.
#include "catia4/write/driver/write_driver.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "catia4/write/catia_writer.h"
#include "platform/platform.h"
#include "runtime/frame.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

struct Class_key {
    const char *key;
    int index;
};

// Row order, except that the cst keys come last.
constexpr Class_key class_keys[] = {
    {"POI", 1},  {"*PT", 1},  {"LIN", 2},  {"*LN", 2},  {"CON", 3},  {"*CRV", 3}, {"CUR", 4},  {"SUR", 5},
    {"*SUR", 5}, {"PLN", 6},  {"*PLN", 6}, {"FAC", 7},  {"*FAC", 7}, {"SKI", 8},  {"*SKI", 8}, {"SOL", 9},
    {"*SOL", 9}, {"DIT", 10}, {"*DIT", 10}, {"DIM", 12}, {"*DIM", 12}, {"AXI", 13}, {"*AXS", 13}, {"DAX", 14},
    {"*AXD", 14}, {"CST", 11}, {"*CST", 11}};

bool starts_with(const char *word, size_t length, const char *key)
{
    const size_t n = strlen(key);
    return length >= n && memcmp(word, key, n) == 0;
}

// The class index of a GCO entity type; 0 for a type no class hides.
int class_of_type(int type)
{
    switch (type) {
    case 1: return 1;
    case 3: return 2;
    case 2: return 3;
    case 6: return 4;
    case 7: case 8: case 9: return 5;
    case 22: return 6;
    case 25: return 7;
    case 27: return 8;
    case 26: case 28: return 9;
    case 36: return 10;
    case 39: return 11;
    case 37: return 12;
    case 16: return 13;
    default: return 0;
    }
}

}  // namespace

int noshow_class_state(int index)
{
    if (!catia_writer.noshow_table_held || index < 1 || index > 14) return -1;
    return catia_writer.noshow_classes[index];
}

int read_noshow_file(const char *path, GCO_block_struct *block)
{
    if (!path || !path[0]) return 0;
    // A FIFO or a device would hold the run in the open.
    FILE *file = plat_fopen_input(path, "r");
    if (!file) {
        // The run goes on with the defaults, and its result says so: a run
        // under other settings than its user named is no clean conversion.
        report_run_warning("    Mask file defined - cannot be opened => %s\n", path);
        translator_options.read_errors = 1;
        return -1;
    }
    int *classes = catia_writer.noshow_classes;
    for (int k = 0; k < 15; ++k) classes[k] = -1;
    bool any = false;
    char line[80];
    while (fgets(line, sizeof line, file)) {
        size_t n = strcspn(line, "\n");
        line[n] = '\0';
        for (size_t k = 0; k < n; ++k) line[k] = char(toupper(static_cast<unsigned char>(line[k])));
        // Two words at most are looked at; blanks alone separate them.
        const char *word[2] = {nullptr, nullptr};
        size_t length[2] = {0, 0};
        int words = 0;
        for (size_t k = 0; k < n && words < 2;) {
            if (line[k] == ' ') {
                ++k;
                continue;
            }
            word[words] = line + k;
            while (k < n && line[k] != ' ') ++k;
            length[words] = size_t(line + k - word[words]);
            ++words;
        }
        if (words < 2) continue;
        const int state = starts_with(word[0], length[0], "ON") ? 1 : starts_with(word[0], length[0], "OFF") ? 0 : -1;
        if (state < 0) {
            if (word[0][0] != '#') {
                print_screen_message("Info: Unknown noshow option %.*s\n", int(length[0]), word[0]);
                print_progress_info("Info: Unknown noshow option %.*s\n", int(length[0]), word[0]);
            }
            continue;
        }
        int index = 0;
        for (const Class_key &c : class_keys)
            if (starts_with(word[1], length[1], c.key)) {
                index = c.index;
                break;
            }
        if (index == 0) {
            const char *said = state ? "On" : "Off";
            print_screen_message("Info: Unknown noshow option %s %.*s\n", said, int(length[1]), word[1]);
            print_progress_info("Info: Unknown noshow option %s %.*s\n", said, int(length[1]), word[1]);
            continue;
        }
        classes[index] = state;
        any = true;
    }
    fclose(file);
    catia_writer.noshow_table_held = any ? 1 : 0;
    if (!any) return 1;
    for (int i = 0; i < block->num_ents; ++i) {
        Gco_data &r = block->gco_data[i];
        if (r.he_id < 0 || !r.header || r.header->usage != 'n') continue;
        const int index = class_of_type(r.header->entity_type);
        if (index > 0 && classes[index] == 0) r.header->visible = 'n';
    }
    return 1;
}
