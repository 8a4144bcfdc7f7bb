// Defaults of the RERERE read options and the start of the reader's run
// state. What each value means is the reader's; this file only says where
// every run starts.
#include "rerere/read/read_options.h"

#include <cmath>
#include <cstdlib>

#include "runtime/progress.h"
#include "runtime/run_state.h"

Rerere_read_state rerere_read_state;
Rerere_read_options &rerere_read_options = rerere_read_state.options;

void set_rerere_read_option_defaults(void)
{
    Rerere_read_options &o = rerere_read_options;
    o = Rerere_read_options{};
    o.icem_tol = 0.0025;
    o.icem_tight_tol = 0.0025;
    o.sew_tol = -1.0;
    o.read_names = 1;
    o.sew_shells = 1;
    o.read_material = 1;
    o.split_face = 1;
}

void reset_rerere_read_state(void)
{
    const Rerere_read_options options = rerere_read_state.options;
    rerere_read_state = Rerere_read_state{};
    rerere_read_state.options = options;
}

void reset_rerere_read_run(void) { rerere_read_state = Rerere_read_state{}; }

namespace {
[[maybe_unused]] const int rerere_read_state_registered = register_layer_reset(RUN_LAYER_RERERE_READ, reset_rerere_read_run);
}  // namespace

// ---- the option group -------------------------------------------------------------------------------
// One parser and one set of table rows for every program that reads
// databases (danisk, pellory); each sets its own defaults first.

namespace {

using M = Option_match;
using Word_list = Option_word_list;
Rerere_read_options &ro = rerere_read_options;

// A read tolerance may stand without its value: it is taken when the next
// word's value is above 0, and otherwise keeps the value it had. The next
// option in its place ("icem_tol read_names") is no value and passes
// without a word; any other word is named.
void take_read_tolerance(Word_list &s, const char *keyword, double *field)
{
    take_optional_option_number(s, keyword, 0.0, HUGE_VAL, Option_number_form::leading_number, field, nullptr);
}

void parse_icem_tol(Word_list &s, const Option_row &) { take_read_tolerance(s, "icem_tol", &ro.icem_tol); }
void parse_icem_tight_tol(Word_list &s, const Option_row &)
{
    take_read_tolerance(s, "icem_tight_tol", &ro.icem_tight_tol);
}
void parse_sew_tol(Word_list &s, const Option_row &) { take_read_tolerance(s, "sew_tol", &ro.sew_tol); }

// At most one raw-data conversion is on: the row's value names it.
void set_raw_data_conversion(Word_list &, const Option_row &row)
{
    ro.mc_to_bsp = row.value == MC_TO_BSP_ON ? MC_TO_BSP_ON : 0;
    ro.mc_to_lin = row.value == MC_TO_LIN_ON ? MC_TO_LIN_ON : 0;
    ro.mc_to_cst = row.value == MC_TO_CST_ON ? MC_TO_CST_ON : 0;
}

// Tested in this order: a word that begins with an earlier prefix is taken
// by it. One table serves danisk and pellory, so refit3d, read2d and
// reference_directory are words of danisk too; they match no other row and
// set values that danisk's own reading never looks at.
const Option_row read_option_rows[] = {
    {"icem_tol", M::word, nullptr, 0, nullptr, parse_icem_tol},
    {"icem_tight_tol", M::word, nullptr, 0, nullptr, parse_icem_tight_tol},
    {"refit3d", M::word, &ro.refit3d, REFIT3D_READ_ON, nullptr, nullptr},
    {"read2d", M::word, &ro.read2d, READ2D_READ_ON, nullptr, nullptr},
    {"mc_to_bsp", M::word, nullptr, MC_TO_BSP_ON, nullptr, set_raw_data_conversion},
    {"mc_to_lin", M::word, nullptr, MC_TO_LIN_ON, nullptr, set_raw_data_conversion},
    {"mc_to_cst", M::word, nullptr, MC_TO_CST_ON, nullptr, set_raw_data_conversion},
    {"break_shells", M::word, &ro.break_shells, 1, nullptr, nullptr},
    {"sew_tol", M::word, nullptr, 0, nullptr, parse_sew_tol},
    {"read_names", M::word, &ro.read_names, 1, nullptr, nullptr},
    {"no_read_names", M::word, &ro.read_names, 0, nullptr, nullptr},
    {"auto_face", M::word, &ro.auto_face, 1, nullptr, nullptr},
    {"no_auto_face", M::word, &ro.auto_face, 0, nullptr, nullptr},
    {"sew_shells", M::word, &ro.sew_shells, 1, nullptr, nullptr},
    {"no_sew_shells", M::word, &ro.sew_shells, 0, nullptr, nullptr},
    {"read_material", M::begins, &ro.read_material, 1, nullptr, nullptr},
    {"dont_read_material", M::begins, &ro.read_material, 0, nullptr, nullptr},
    {"merge_common_edges", M::begins, &ro.split_face, 2, nullptr, nullptr},
    {"split_face", M::begins, &ro.split_face, 1, nullptr, nullptr},
    {"no_split_face", M::begins, &ro.split_face, 0, nullptr, nullptr},
    {"read_variants", M::word, &ro.read_variants, 1, nullptr, nullptr},
    {"reference_only", M::word, &ro.reference_only, 1, nullptr, nullptr},
    {"reference_directory", M::word, &ro.reference_directory, 1, nullptr, nullptr},
};

}  // namespace

bool apply_rerere_read_option(Option_word_list &list)
{
    return apply_option_rows(list, read_option_rows, static_cast<int>(sizeof read_option_rows / sizeof read_option_rows[0]));
}

void print_rerere_read_option_rows(void)
{
    const Rerere_read_options &o = rerere_read_options;
    if (o.icem_tol > 0.0)
        print_progress_opts("| icem_tol      | %-7g            | Geometric tolerance to be used   |\n", o.icem_tol);
    if (o.icem_tight_tol > 0.0) {
        print_progress_opts("| icem_tight_tol| %-7g            | Geometric tolerance to be used   |\n",
                            o.icem_tight_tol);
        print_progress_opts("|               |                    | For marked surfaces              |\n");
    }
    if (o.mc_to_bsp == MC_TO_BSP_ON)
        print_progress_opts("| mc_to_bsp     | ON                 | Convert raw data to B-Splines    |\n");
    if (o.mc_to_cst == MC_TO_CST_ON)
        print_progress_opts("| mc_to_cst     | ON                 | Convert raw data to CST entities |\n");
    if (o.mc_to_lin == MC_TO_LIN_ON)
        print_progress_opts("| mc_to_lin     | ON                 | Convert raw data to Lines        |\n");
    if (o.break_shells == 1)
        print_progress_opts("| break_shells  | ON                 | Break Shells into seperate Faces |\n");
    if (o.sew_tol > 0.0)
        print_progress_opts("| sewing tol    | %-7g            | Shell sewing tolerance           |\n", o.sew_tol);
    if (o.read_names == 1)
        print_progress_opts("| read_names    | ON                 | Read DB entity names             |\n");
    else if (o.read_names == 0)
        print_progress_opts("| read_names    | OFF                | Ignore DB entity names           |\n");
    if (o.auto_face == 1)
        print_progress_opts("| auto_face     | ON                 | Auto-face free Bezier patches    |\n");
    if (o.sew_shells == 0)
        print_progress_opts("| sew_shells    | OFF                | Do NOT sew Shells after reading  |\n");
    if (o.split_face == 0)
        print_progress_opts("| split_face    | OFF                | Do NOT split face with common edge|\n");
    else if (o.split_face == 1)
        print_progress_opts("| split_face    | ON                 | Split face with common edge      |\n");
    else if (o.split_face == 2)
        print_progress_opts("| split_face    | MERGE              | merge common edges on face       |\n");
    if (o.read_variants)
        print_progress_opts("| read_variants | ON                 | Read variants as views          |\n");
    print_progress_opts("| read_material | %s                | Read material data               |\n",
                        o.read_material == 1 ? "ON " : "OFF");
    if (o.reference_only)
        print_progress_opts("| reference_only | ON                | External references only        |\n");
}

