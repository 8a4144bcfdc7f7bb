// pellory's option set: the shared core, the RERERE read options that pellory
// shares with danisk and four of its own (the file form, rendering data, a
// forced model unit), with pellory's defaults and table rows.
#include "programs/pellory/pellory.h"

#include <cstdio>
#include <cstdlib>

#include "brep/facet.h"
#include "gcofile/gcofile.h"
#include "rerere/read/read_options.h"
#include "runtime/options.h"
#include "runtime/program_options.h"
#include "runtime/progress.h"

namespace {

using M = Option_match;


// The form switch: 1 ASCII, 0 binary.
int ascii_form = 0;

void set_form(Option_word_list &, const Option_row &row) { ascii_form = row.value; }

void set_forced_unit(Option_word_list &, const Option_row &row) { gco_file_write_options.forced_unit = row.value; }

// vwr_prep and zuv_prep: rendering data, and a tolerance when the next word
// is a positive number (the word is then taken).
void parse_viewer_prep(Option_word_list &s, const Option_row &)
{
    gco_file_write_options.viewer_prep = 1;
    const char *v = option_value_word(s);
    if (!v) return;
    double value = std::strtod(v, nullptr);
    if (value > 0.0) {
        gco_file_write_options.viewer_tolerance = value;
        consume_option_value(s);
    } else {
        gco_file_write_options.viewer_tolerance = -1.0;
    }
}

const Option_row own_rows[] = {
    {"ascii", M::word, nullptr, 1, nullptr, set_form},
    {"binary", M::word, nullptr, 0, nullptr, set_form},
    {"vwr_prep", M::lower_word, nullptr, 0, nullptr, parse_viewer_prep},
    {"VWR_prep", M::lower_word, nullptr, 0, nullptr, parse_viewer_prep},
    {"zuv_prep", M::word, nullptr, 0, nullptr, parse_viewer_prep},
    {"force_units_mm", M::word, nullptr, 1, nullptr, set_forced_unit},
    {"force_units_inch", M::word, nullptr, 2, nullptr, set_forced_unit},
    {"force_units_m", M::word, nullptr, 3, nullptr, set_forced_unit},
};

void print_usage(void)
{
    std::fputs("  Usage - pellory RERERE_file_name GCO_file_name\n", stdout);
    std::fflush(stdout);
}

}  // namespace

namespace pellory {

int writer_mode(void) { return ascii_form ? 1 : 0; }

void parse_options(int count, char **words)
{
    parse_viewer_program_options(count, words, apply_rerere_read_option, own_rows, static_cast<int>(sizeof own_rows / sizeof own_rows[0]));
}

int init_options(int argc, char **argv)
{
    set_core_option_defaults();
    set_rerere_read_option_defaults();
    reset_rerere_read_state();
    reset_gco_file_state();
    ascii_form = 0;
    read_progress_environment();

    // The read leg writes no line per entity unless asked, and shells are
    // sewn without merging their edges.
    translator_options.ent_messages = 0;
    gco_progress_globals.read_ents = 0;
    gco_progress_globals.write_ents = 0;
    translator_options.merge_sewn_edges = 0;
    rerere_read_options.read_names = 1;

    // The viewer's facets count every knot span; no option changes these.
    facet_span_switch = 1;
    facet_tolerance = -1.0;
    facet_debug_switch = 0;

    if (argc < 3 || !argv) {
        print_usage();
        return 10;
    }
    int count = 0;
    char **words = nullptr;
    if (build_viewer_option_words(argc, argv, &count, &words) != 0) return -1;
    parse_options(count, words);
    return 0;
}

void print_options(const char *mask_path)
{
    print_options_table_start(mask_path);
    print_rerere_read_option_rows();
    if (ascii_form) print_progress_opts("| ascii         | ON                 | Produce ASCII GCO file           |\n");
    else print_progress_opts("| binary        | ON                 | Produce BINARY GCO file          |\n");
    const Gco_file_write_options &w = gco_file_write_options;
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
    print_options_table_end();
}

}  // namespace pellory
