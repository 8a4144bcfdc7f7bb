// PENDING: decoders and readers of element types whose steps come later
// (curves, surfaces, planes, face edges, constraints, draw curves, pipe
// description blocks) and the visualisation colour of the drawing reader.
// Each gives the neutral failure its caller already handles: a decoder
// failure (the element is reported as not converted), a reader status, or no
// colour.
#include "catia4/read/cat_elements.h"

#include "catia4/read/cat_model.h"

// PENDING: the curve decoder (segment chains and B-spline blocks to pcurves).
int dr_cat_crv(int, int, const double *, int, Gco_pcurve **) { return -1; }
// PENDING: the surface decoder (patch nets and B-spline blocks to psurfaces).
int dr_cat_srf(int, int, const double *, int, Gco_psurface **) { return -1; }
// PENDING: the plane, face-edge and constraint decoders.
int dr_cat_plane(const double *, int, void **) { return -1; }
int dr_cat_edge(const double *, int, void **) { return -1; }
int dr_cat_cst(const double *, int, void **) { return -1; }
// PENDING: the draw curve decoder.
int dr_cat_dcrv(const double *, int, Gco_pcurve **) { return -1; }
// PENDING: the pipe description blocks; 153 (no reader yet).
void read_desc_pipe(int, double *, int, int *ier) { *ier = CAT_IER_UNKNOWN_TYPE; }
// PENDING: the pipe segment block sizes; 1103 (segment kind not known).
void pipe_seg_desc_size(int, int, int *size, int *ier)
{
    *size = 0;
    *ier = 1103;
}
// PENDING: the colour visualisation modes of the drawing reader; 0, no colour.
int get_visualisation_colour(int, int, int) { return 0; }
