/*
 * Replaces any mask readers set earlier, then installs the B-rep hooks.
 */
#include "tests/support/hook_tables.h"

#include "brep/hooks.h"
#include "runtime/masks.h"

void fill_test_hook_tables(void)
{
    mask_reader_hooks = no_mask_readers;
    install_brep_hooks();
}
