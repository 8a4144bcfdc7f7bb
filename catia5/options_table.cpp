// The "Print of Selected and Default Options" tables of haldrin and
// sorbeth: the library's system information, the core's frame and shared
// rows, then each program's own rows around the library's argument rows.
#include "catia5/catia5.h"

#include "catia4/write/write_options.h"
#include "rerere/read/read_options.h"
#include "runtime/options.h"
#include "runtime/program_options.h"
#include "runtime/progress.h"

void print_haldrin_options(const char *mask_file, const catia5_read_args *read_args)
{
    KSC_util_sys_v5_info(&progress_file);
    print_options_table_start(mask_file);
    if (read_args) read_args->print_read_args(progress_file);
    print_rerere_write_option_rows();
    print_options_table_end();
}

void print_sorbeth_options(const char *mask_file, const catia5_write_args *write_args)
{
    KSC_util_sys_v5_info(&progress_file);
    print_options_table_start(mask_file);
    print_solid_facet_option_rows();
    print_rerere_read_option_rows();
    if (write_args) write_args->print_write_args(progress_file);
    print_options_table_end();
}
