// Helpers shared by the edge uv-curve files of brep/: the checked view of a
// record as a curve or surface, evaluation and projection of an edge curve
// over its extent, model-unit tolerances and small 2D/3D arithmetic. Not for
// use outside brep/.
#pragma once

#include "gco/gco.h"

#include <cmath>

namespace edge_uv {

// The entity type of a readable record, or 0 for a negative id or a record
// without header or data.
inline int record_type(const Gco_data *gco_data, int id)
{
    if (!gco_data || id < 0) return 0;
    const Gco_data &r = gco_data[id];
    if (!r.header || !r.entity) return 0;
    return r.header->entity_type;
}

inline bool is_edge_curve_type(int type) { return type == GCO_CONIC || type == GCO_STRING || type == GCO_PCURVE; }
bool is_surface_type(int type);

// A length in millimetres as model units: divided by the units factor, or
// unchanged when the factor is not positive.
double model_tol(double millimetres);

// Points and first derivatives (6 doubles each) of the edge curve at
// parameters of its extent. Strings are taken over their first section as
// 0 .. 1, the derivative scaled to that parameter. 0, or -1.
int eval_edge_curve_derivs(Gco_data *gco_data, int curve_id, int n, const double *params, double *out);
// Points only (3 doubles each), same parameters.
int eval_edge_curve_points(Gco_data *gco_data, int curve_id, int n, const double *params, double *out);
// Nearest curve point with the parameter in the same extent terms; a
// negative tol uses the built-in tolerances.
int project_point_to_edge_curve(Gco_data *gco_data, int curve_id, const double *point, double tol,
                                double *foot, double *param, double *distance);

inline double dot3(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline double len3(const double *a) { return std::sqrt(dot3(a, a)); }
inline double dist2_3(const double *a, const double *b)
{
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return dot3(d, d);
}
inline void cross3(const double *a, const double *b, double *out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
inline bool within(double a, double b, double tol) { return std::fabs(a - b) < tol; }

}  // namespace edge_uv
