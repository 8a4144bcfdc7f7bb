// PENDING: stand-ins for the B-rep analysis services of segment trees and
// face checks until the B-rep analysis lands: no tree can be built, no
// answer is found at shared vertices, nothing is recorded on faces and no
// pcurve is taken as a line.
#include "brep/face_segments.h"

int build_conic_segments(Gco_conic *, Curve_segment_tree *)
{
    // PENDING: one piece per radian from the conic's points and tangents.
    return -1;
}

int build_string_segments(Gco_string *, Curve_segment_tree *)
{
    // PENDING: one piece per leg of the first section.
    return -1;
}

int build_pcurve_segments(Gco_pcurve *, Curve_segment_tree *)
{
    // PENDING: one piece per sample interval of the pcurve's cache.
    return -1;
}

int segment_end_angle(Curve_segment_tree *, Curve_segment_tree *, int, int, double, double *, double *, double *,
                      double *, int *state)
{
    // PENDING: the comparison of end directions and the parting parameters.
    if (state) *state = 0;
    return -1;
}

int check_face_segment_self_intersection(Curve_segment_tree *, int, int, int, int, const double *, const double *,
                                         Gco_data *, int, int, int, double)
{
    // PENDING: the FACE_SELF_INTERSECT and FACE_MIN_WIDTH attributes.
    return 0;
}

int simplify_pcurve_to_line(Gco_pcurve *, double, Gco_string **)
{
    // PENDING: the chord test of the control points.
    return -1;
}
