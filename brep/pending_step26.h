// Iso-line split services that the partial-degeneracy split calls: the side
// of a uv curve against the line, the filtering of split parameters, the
// split of a face edge at them and the faces built from the pieces.
#pragma once

struct Gco_data;
struct Gco_pcurve;

// Side 1 below, 2 above u (direction 1) or v (2) = c; *online 1 when the
// whole curve lies within tol of the line. 0, or -1 when it crosses or is null.
int classify_curve_to_iso_line(Gco_pcurve *uv_curve, int direction, double c, double tol, int *side, int *online);
// Drops parameters between which the slot's edge stays on the line. 0, or -1.
int filter_iso_split_params(Gco_data *gco_data, int face, int slot, int direction, double c, double tol, int *count,
                            double *params);
// Control points of the uv curves at first and the n slots after it pulled back to their side.
int clamp_split_curves_to_iso_line(Gco_data *gco_data, int face, int first, int n, int direction, double c,
                                   double tol);
// Splits the slot's edge at the ascending uv parameters, new slots after it;
// *next advances by 3 per split. 0, or -1 with the face as it was.
int split_face_edge_at_params(Gco_data *gco_data, int face, int *next, int count, const double *params, int loop,
                              int slot, int direction, double c);
// The faces of the split from the per-slot sides, end links (two per slot)
// and line positions (two per slot); *nnew and *ids (malloc'd) the faces
// made besides face. 0, or -1.
int create_iso_split_faces(Gco_data *gco_data, int face, int *next, int count, const int *sides, const int *links,
                           const double *positions, int direction, double c, int *nnew, int **ids);
