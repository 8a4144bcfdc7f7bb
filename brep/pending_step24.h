// Seam-split and surface-check services that the face preparation for
// output calls: the uv-curve dispatcher of the face edge rebuild, the
// pieces of the iso-line crossing search and the surface-check points of
// split faces.
#pragma once

struct Gco_data;
struct Gco_pcurve;

// The uv curve of the edge's 3D curve on the surface, in the slot's
// direction; end_points gets the 3D start and end (six doubles). 0, or -1.
int make_edge_uv_curve_by_type(Gco_data *gco_data, int surface, int curve, int direction, double tolerance,
                               double *end_points, Gco_pcurve **uv_curve);
// Control points within tolerance of the line u (direction 1) or v (2) = value moved onto it.
void snap_uv_curve_to_iso_line(Gco_pcurve *uv_curve, double value, double tolerance, int direction);
// *flag 1 when the control polygon reaches the line, else 0.
void uv_curve_reaches_iso_line(Gco_pcurve *uv_curve, double value, int direction, int *flag);
// Bezier segments of the uv curve (origin added): (degree + 1) x 3 doubles
// per segment and count + 1 boundary parameters, both malloc'd for the caller. 0, or -1.
int get_uv_curve_bezier_segments(Gco_pcurve *uv_curve, double **points, double **params, int *count, int *degree);
// Crossings of one Bezier segment with the line, parameters in 0..1 (room for 2 x degree).
void find_bezier_iso_crossings(const double *points, const double *weights, int degree, int weighted, double value,
                               double tolerance, int direction, int *count, double *params);
// Sorts the parameters and settles those at the curve's ends; the new count.
int filter_seam_split_params(double *params, int *count, double first, double last, int direction, double value,
                             Gco_pcurve *curve, Gco_pcurve *previous, Gco_pcurve *next);
// 0 when the surf_check option is off or a check point of the face was updated, -1 otherwise.
int update_surface_check_uv(Gco_data *gco_data, int face);
// The split face's check points handed to the faces (faces[0] the split
// face) against the surface copy held in record copy of copy_data. 0, or -1.
int apportion_surface_check_data(Gco_data *gco_data, const int *faces, int count, Gco_data *copy_data, int copy);
