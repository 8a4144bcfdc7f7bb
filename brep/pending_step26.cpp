// PENDING: stand-ins for the iso-line split services of brep/pending_step26.h
// until the face splitting along iso lines lands; each fails, so a face to
// be split is reported and left whole.
#include "brep/pending_step26.h"

int classify_curve_to_iso_line(Gco_pcurve *, int, double, double, int *, int *)
{
    // PENDING: the control-point classes against the line.
    return -1;
}

int filter_iso_split_params(Gco_data *, int, int, int, double, double, int *, double *)
{
    // PENDING: stretches along the line kept whole.
    return -1;
}

int clamp_split_curves_to_iso_line(Gco_data *, int, int, int, int, double, double)
{
    // PENDING: stray control points set 0.9 tol on their side.
    return 0;
}

int split_face_edge_at_params(Gco_data *, int, int *, int, const double *, int, int, int, double)
{
    // PENDING: the edge, its curves and the neighbour's use split with rollback.
    return -1;
}

int create_iso_split_faces(Gco_data *, int, int *, int, const int *, const int *, const double *, int, double,
                           int *nnew, int **ids)
{
    // PENDING: the new faces traced along the line.
    if (nnew) *nnew = 0;
    if (ids) *ids = nullptr;
    return -1;
}
