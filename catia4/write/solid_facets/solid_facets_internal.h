// Small helpers shared by the solid facetting files: the run's switches and
// tolerances as these routines read them, and point access on a facet list.
#pragma once

#include "brep/facet.h"

namespace solid_facets {

// 1 when the soldiags option asked for the facetting diagnostics.
bool diagnostics(void);
// Facet planarity: 1e-5 in inch models (unit factor within 0.1 of 25.4),
// 5e-4 otherwise.
double planarity_tolerance(void);
inline const double *point(const Facet_point_set *list, int id) { return list->points[id].xyz; }
// The facet of a polygon's plane frame: its first point, the axis from it
// to the point halfway round the first loop (or the first point that
// differs) and its stored normal. 0, or -1 when the axis has no length.
int facet_plane_frame(const Facet_point_set *list, const Facet_record &f, double *origin, double *uaxis,
                      double *vaxis);
// (u, v) of a loop's points in that frame into uv (2 per point).
void project_loop(const Facet_point_set *list, const int *ids, int n, const double *origin, const double *uaxis,
                  const double *vaxis, double *uv);
// Trapezoid sum of a closed (u, v) polygon: negative anticlockwise.
double loop_circulation(const double *uv, int n);

}  // namespace solid_facets
