// Stand-ins for the solid builders that are not written yet; each refuses
// the primitive so that the writer skips it.
#include "brep/primitives/primitives.h"

#include "gco/gco.h"

// PENDING: the fitted pipe builder (Bezier segments, moving section frame,
// interpolated psurfaces) replaces this.
int ppipe_to_brep(Gco_data, Gco_data *, Gco_data **, int *) { return -1; }

// PENDING: the pipe builder along lines and arcs (surfaces of revolution,
// conic and line edges) replaces this.
int ppipe_to_brep_analytic(Gco_data, Gco_data *, Gco_data **, int *) { return -1; }

// PENDING: the revolve builder (closed and open profiles, full and partial
// turns) replaces this.
int prswp_to_brep(Gco_data, Gco_data *, Gco_data **, int *) { return -1; }

