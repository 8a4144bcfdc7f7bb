// The hook tables morvelt fills at the start of a run, right after the
// reset that empties them: the CATIA V4 read leg's mask readers for the
// options core and the B-rep routines for the kernel. Every table it links
// is checked here, so an empty entry ends the run at once instead of
// failing quietly in the middle of a conversion.
#include "programs/morvelt/morvelt.h"

#include "brep/hooks.h"
#include "catia4/read/cat_read.h"
#include "geometry/hooks.h"
#include "runtime/masks.h"

void fill_morvelt_hook_tables(void)
{
    install_cat_mask_hooks();
    install_brep_hooks();
    check_mask_reader_hooks();
    check_geometry_hooks();
}
