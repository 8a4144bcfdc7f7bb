// The small services every edge uv-curve file leans on: the checked view of
// edge curves and surfaces, evaluation and projection of an edge curve over
// its extent, model-unit tolerances and the scope of a forced fit. No
// algorithm of the generators lives here.
#include "brep/edge_uv.h"
#include "brep/edge_uv_internal.h"

#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "geometry/curves.h"
#include "runtime/options.h"

namespace edge_uv {

bool is_surface_type(int type)
{
    switch (type) {
    case GCO_PSURFACE:
    case GCO_TCYLINDER:
    case GCO_SREVOLUTION:
    case GCO_RSURFACE:
    case GCO_PLANE:
    case GCO_CYLINDER:
    case GCO_CONE:
    case GCO_SPHERE:
    case GCO_TORUS: return true;
    default: return false;
    }
}

double model_tol(double millimetres)
{
    const double f = translator_options.units;
    return f > 0.0 ? millimetres / f : millimetres;
}

namespace {

// Legs of the first section of a string, or 0 when it has none.
int string_legs(const Gco_data *gco_data, int curve_id)
{
    const Gco_string *s = static_cast<const Gco_string *>(gco_data[curve_id].entity);
    if (s->nsections < 1 || !s->sections || s->sections[0].npoints < 2) return 0;
    return s->sections[0].npoints - 1;
}

}  // namespace

int eval_edge_curve_derivs(Gco_data *gco_data, int curve_id, int n, const double *params, double *out)
{
    const int type = record_type(gco_data, curve_id);
    if (!is_edge_curve_type(type)) return -1;
    if (type != GCO_STRING) return eval_curve_derivs(gco_data, curve_id, n, params, 0, out) == 0 ? 0 : -1;
    // The kernel gives a leg's difference vector; over 0 .. 1 of the whole
    // section the derivative is that many times longer.
    const int legs = string_legs(gco_data, curve_id);
    if (legs < 1 || eval_curve_derivs(gco_data, curve_id, n, params, 1, out) != 0) return -1;
    for (int i = 0; i < n; ++i)
        for (int c = 3; c < 6; ++c) out[6 * i + c] *= legs;
    return 0;
}

int eval_edge_curve_points(Gco_data *gco_data, int curve_id, int n, const double *params, double *out)
{
    const int type = record_type(gco_data, curve_id);
    if (!is_edge_curve_type(type)) return -1;
    return eval_curve_points(gco_data, curve_id, n, params, type == GCO_STRING ? 1 : 0, out) == 0 ? 0 : -1;
}

int project_point_to_edge_curve(Gco_data *gco_data, int curve_id, const double *point, double tol, double *foot,
                                double *param, double *distance)
{
    const int type = record_type(gco_data, curve_id);
    if (!is_edge_curve_type(type)) return -1;
    const int r = tol < 0.0 ? project_point_to_curve_fixed_tol(gco_data, curve_id, point, foot, param, distance)
                            : project_point_to_curve(gco_data, curve_id, point, tol, foot, param, distance);
    if (r != 0) return -1;
    // A string answers in legs; the extent is the section as 0 .. 1.
    if (type == GCO_STRING) {
        const int legs = string_legs(gco_data, curve_id);
        if (legs < 1) return -1;
        *param /= legs;
    }
    return 0;
}

}  // namespace edge_uv

Edge_fit_forcing_scope::Edge_fit_forcing_scope()
    : saved_option(translator_options.make_face_force), saved_switch(translator_options.edge_fit_forcing)
{
    translator_options.make_face_force = 1;
    translator_options.edge_fit_forcing = 1;
}

Edge_fit_forcing_scope::~Edge_fit_forcing_scope()
{
    translator_options.make_face_force = saved_option;
    translator_options.edge_fit_forcing = saved_switch;
}
