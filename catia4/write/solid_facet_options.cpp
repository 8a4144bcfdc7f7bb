// The solid facetting words of the programs that read databases and their
// options-table rows: one parser and one set of rows, each program setting
// its defaults first (set_catia_write_option_defaults).
#include "catia4/write/catia_writer.h"
#include "catia4/write/write_options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

using M = Option_match;
constexpr Catia_write_options &fo = catia_write_options;

// A tolerance above 0 (the number the word begins with: "12mm" is 12)
// takes the next word; anything else is reported on standard output and in
// the progress file, and the word is left for the next option.
void take_tolerance(Option_word_list &s, double *field, const char *missing, const char *invalid)
{
    const char *v = option_value_word(s);
    double value = 0.0;
    const int result = option_number_of(v, 0.0, HUGE_VAL, Option_number_form::leading_number, &value);
    const char *message = result == OPTION_NUMBER_MISSING   ? missing
                          : result == OPTION_NUMBER_REFUSED ? invalid
                                                            : nullptr;
    if (message) {
        std::fputs(message, stdout);
        std::fflush(stdout);
        keep_option_error(message);
        return;
    }
    *field = value;
    consume_option_value(s);
}

void parse_soltol(Option_word_list &s, const Option_row &)
{
    take_tolerance(s, &fo.soltol, "SOLTOL option specified with no tolerance value\n", "Invalid SOLTOL supplied\n");
}

void parse_edgetol(Option_word_list &s, const Option_row &)
{
    take_tolerance(s, &fo.edge_tol, "EDGETOL option specified with no tolerance value\n",
                   "Invalid EDGE_TOL supplied\n");
}

const Option_row solid_facet_rows[] = {
    {"force", M::word, &fo.force_cont, 1, nullptr, nullptr},
    {"force_cont", M::word, &fo.force_cont, 1, nullptr, nullptr},
    {"noforce", M::word, &fo.force_cont, 0, nullptr, nullptr},
    {"soltol", M::word, nullptr, 0, nullptr, parse_soltol},
    {"sol_tol", M::word, nullptr, 0, nullptr, parse_soltol},
    {"facet_tol", M::word, nullptr, 0, nullptr, parse_soltol},
    {"edgetol", M::word, nullptr, 0, nullptr, parse_edgetol},
    {"curve_tol", M::word, nullptr, 0, nullptr, parse_edgetol},
    {"curvetol", M::word, nullptr, 0, nullptr, parse_edgetol},
    {"edge_tol", M::word, nullptr, 0, nullptr, parse_edgetol},
    {"soldiags", M::word, &fo.soldiags, 1, nullptr, nullptr},
    {"soldiag", M::word, &fo.soldiags, 1, nullptr, nullptr},
};

}  // namespace

bool apply_solid_facet_option(Option_word_list &list)
{
    return apply_option_rows(list, solid_facet_rows, static_cast<int>(sizeof solid_facet_rows / sizeof solid_facet_rows[0]));
}

void print_solid_facet_option_rows(void)
{
    const Catia_write_options &o = catia_write_options;
    if (o.force_cont == 1)
        print_progress_opts("| force_cont    | ON                 | Force Continuity for facet       |\n");
    else if (o.force_cont == 0)
        print_progress_opts("| force_cont    | OFF                | Do NOT Force Continuity for facet|\n");
    if (o.soltol != -1.0)
        print_progress_opts("| soltol        | %-7g            | Tolerance for Solid Facetting    |\n", o.soltol);
    if (o.edge_tol != -1.0)
        print_progress_opts("| edge_tol      | %-7g            | Tolerance for Solid Edges   |\n", o.edge_tol);
    if (o.soldiags == 1)
        print_progress_opts("| soldiags      | ON                 | Print solid processing diagnostic|\n");
}
