// Stand-ins for the solid builders that are not written yet; each refuses
// the primitive so that the writer skips it.
#include "brep/primitives/primitives.h"

#include "gco/gco.h"

// PENDING: the revolve builder (closed and open profiles, full and partial
// turns) replaces this.
int prswp_to_brep(Gco_data, Gco_data *, Gco_data **, int *) { return -1; }

