// The hook tables vinscar fills at the start of a run, right after the
// reset that empties them: no mask readers of the options core (vinscar
// reads its mask file itself) and the B-rep routines for the kernel. Every
// table it links is checked here, so an empty entry ends the run at once
// instead of failing quietly in the middle of a conversion.
#include "programs/vinscar/vinscar.h"

#include "brep/hooks.h"
#include "geometry/hooks.h"
#include "runtime/masks.h"

namespace vinscar {

void fill_hook_tables(void)
{
    mask_reader_hooks = no_mask_readers;
    install_brep_hooks();
    check_mask_reader_hooks();
    check_geometry_hooks();
}

}  // namespace vinscar
