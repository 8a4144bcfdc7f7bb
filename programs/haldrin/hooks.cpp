// The hook tables haldrin fills at the start of a run, right after the
// reset that empties them: no mask readers of the options core (the CATIA
// V5 library takes the masks), the B-rep routines for the kernel, and the
// viewer-file body of the CATIA V5 library's documents. Every table it
// links is checked here, so an empty entry ends the run at once instead of
// failing quietly in the middle of a conversion.
#include "programs/haldrin/haldrin.h"

#include "brep/hooks.h"
#include "catia5/catia5.h"
#include "geometry/hooks.h"
#include "runtime/masks.h"

namespace haldrin {

void fill_hook_tables(void)
{
    mask_reader_hooks = no_mask_readers;
    install_brep_hooks();
    install_catia5_document_hooks();
    check_mask_reader_hooks();
    check_geometry_hooks();
    check_catia5_document_hooks();
}

}  // namespace haldrin
