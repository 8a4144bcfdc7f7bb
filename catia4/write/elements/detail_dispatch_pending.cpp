// Stand-ins for the detail services that later steps build.
#include "catia4/write/elements/detail_dispatch.h"

// PENDING: replaced by the solide chain header writer; no solide is
// written before it lands, so there is no chain to head.
int write_solide_chain_header(int, int, int) { return 0; }
