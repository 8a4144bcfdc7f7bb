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

// PENDING: the linear sweep builder (two planar caps, one lateral face per
// contour segment) replaces this.
int plswp_to_brep(Gco_data, Gco_data *, Gco_data **, int *) { return -1; }

// PENDING: the revolve builder (closed and open profiles, full and partial
// turns) replaces this.
int prswp_to_brep(Gco_data, Gco_data *, Gco_data **, int *) { return -1; }

// PENDING: the split of centre lines and contours (lines and pcurves, in
// order, into Bezier segment pcurves) replaces these.
int split_pipe_centre_line(int, const int *, Gco_data *, int *, Gco_pcurve ***) { return -1; }
int split_sweep_contour(int, const int *, Gco_data *, int *, int **, Gco_pcurve ***) { return -1; }
