// Release of the evaluation caches that pcurves, psurfaces, tabulated
// cylinders and surfaces of revolution carry. The caches are built by the
// geometry code on first use; here they only die, with the entity or with a
// change of its geometry. None of these routines reports anything.
#include "gco/gco.h"

#include <cmath>
#include <cstdlib>

void free_pcurve_segment_data(Gco_pcurve_segment_data **data)
{
    if (!data || !*data) return;
    Gco_pcurve_segment_data *sd = *data;
    // The sample parameters may be the breakpoint array itself: one block,
    // released once.
    if (sd->sample_params != sd->break_params) std::free(sd->sample_params);
    std::free(sd->break_params);
    std::free(sd->break_index);
    std::free(sd->samples);
    std::free(sd->weighted_points);
    std::free(sd->chord_runs);
    std::free(sd);
    *data = nullptr;
}

// Entries of one direction's iso arrays: the count the builder stored, else
// 2n - 1 when the parameter at n - 1 lies away from the last distinct knot
// and the one at 2n - 2 on it (mid-span curves were added), else n.
static int psurface_iso_count(int stored, int n, const double *breaks, const double *params)
{
    if (stored > 0) return stored;
    if (n <= 0) return 0;
    if (breaks && params) {
        const double tol = 0.01 * (breaks[n - 1] - breaks[0]);
        if (std::fabs(params[n - 1] - breaks[n - 1]) > tol && std::fabs(params[2 * n - 2] - breaks[n - 1]) < tol)
            return 2 * n - 1;
    }
    return n;
}

static void free_iso_curves(Gco_pcurve **curves, int count)
{
    if (!curves) return;
    for (int i = 0; i < count; ++i)
        if (curves[i]) free_pcurve(&curves[i]);
    std::free(curves);
}

void free_psurface_segment_data(Gco_psurface_segment_data **data)
{
    if (!data || !*data) return;
    Gco_psurface_segment_data *sd = *data;
    free_iso_curves(sd->u_iso_curves, psurface_iso_count(sd->u_iso_count, sd->nu, sd->u_breaks, sd->u_iso_params));
    free_iso_curves(sd->v_iso_curves, psurface_iso_count(sd->v_iso_count, sd->nv, sd->v_breaks, sd->v_iso_params));
    std::free(sd->u_breaks);
    std::free(sd->u_mults);
    std::free(sd->v_breaks);
    std::free(sd->v_mults);
    std::free(sd->u_iso_params);
    std::free(sd->v_iso_params);
    std::free(sd->weighted_poles);
    for (Gco_pcurve *&c : sd->restart_curves)
        if (c) free_pcurve(&c);
    std::free(sd->cell_tree);
    std::free(sd);
    *data = nullptr;
}

void free_srevolution_segment_data(Gco_srevolution_segment_data **data)
{
    if (!data || !*data) return;
    Gco_srevolution_segment_data *sd = *data;
    if (sd->circles) {
        for (int i = 0; i < sd->count; ++i)
            if (sd->circles[i]) free_conic(&sd->circles[i]);
        std::free(sd->circles);
    }
    std::free(sd->params);
    std::free(sd);
    *data = nullptr;
}

void free_tcylinder_segment_data(Gco_tcylinder_segment_data **data)
{
    if (!data || !*data) return;
    Gco_tcylinder_segment_data *sd = *data;
    std::free(sd->params);
    std::free(sd->points);
    std::free(sd);
    *data = nullptr;
}
