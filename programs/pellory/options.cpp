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

// The RERERE read options, then the viewer-file words (zuv_prep is
// pellory's other name of vwr_prep), each stage on the word the one before
// left current.
bool pellory_option_group(Option_word_list &list)
{
    const bool taken = apply_rerere_read_option(list);
    return apply_viewer_file_option(list, "zuv_prep") || taken;
}


}  // namespace

namespace pellory {

void pellory_print_usage(void)
{
    std::fputs("  Usage - pellory RERERE_file_name GCO_file_name\n", stdout);
    std::fflush(stdout);
}

int writer_mode(void) { return gco_file_write_options.ascii_form ? 1 : 0; }

void pellory_parse_options(int count, char **words)
{
    parse_viewer_program_options(count, words, pellory_option_group, nullptr, 0);
}

int pellory_init_options(int argc, char **argv)
{
    set_core_option_defaults();
    set_rerere_read_option_defaults();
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
        pellory_print_usage();
        return 10;
    }
    int count = 0;
    char **words = nullptr;
    if (build_viewer_option_words(argc, argv, &count, &words) != 0) return -1;
    pellory_parse_options(count, words);
    return 0;
}

void pellory_print_options(const char *mask_path)
{
    print_options_table_start(mask_path);
    print_rerere_read_option_rows();
    print_viewer_file_option_rows();
    print_options_table_end();
}

}  // namespace pellory
