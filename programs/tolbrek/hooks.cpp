// The hook tables tolbrek fills at the start of a run, right after the
// reset that empties them: no mask readers (tolbrek has no CATIA V4 read
// leg) and the B-rep routines for the kernel. Every table it links is
// checked here, so an empty entry ends the run at once instead of failing
// quietly in the middle of a conversion.
#include "programs/tolbrek/tolbrek.h"

#include "brep/hooks.h"
#include "geometry/hooks.h"
#include "runtime/masks.h"

namespace tolbrek {

void fill_hook_tables(void)
{
    mask_reader_hooks = no_mask_readers;
    install_brep_hooks();
    check_mask_reader_hooks();
    check_geometry_hooks();
}

}  // namespace tolbrek
