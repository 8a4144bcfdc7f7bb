// Parameter trims of the generated surfaces that change their defining data
// instead of converting them: a generator curve cut to a range, a ruled
// surface cut in u through both rails, a surface of revolution cut in its
// angle and a tabulated cylinder cut along its straight directrix. The u
// trims of surfaces of revolution and tabulated cylinders and the dispatch
// by surface type live with the face surface trims.
#include "brep/conversion_services.h"

#include "gco/gco.h"
#include "geometry/convert.h"
#include "geometry/curve_query.h"
#include "runtime/progress.h"

int trim_generator_curve(Gco_generator *generator, double t0, double t1)
{
    if (!generator || !generator->curve) return -1;
    switch (generator->gen_type) {
    case GCO_CONIC:
    case GCO_STRING:
    case GCO_PCURVE: return trim_curve_data_to_range(&generator->curve, generator->gen_type, t0, t1);
    default: return -1;
    }
}

int trim_rsurf_u(Gco_rsurface *rsurface, double a, double b)
{
    if (!rsurface || !rsurface->generators) return -1;
    double s0 = 0.0, e0 = 0.0, s1 = 0.0, e1 = 0.0;
    // Both ranges first, so that a rail that cannot be read leaves the other whole.
    if (get_generator_extents(rsurface->generators[0], &s0, &e0) != 0) return -1;
    if (get_generator_extents(rsurface->generators[1], &s1, &e1) != 0) return -1;
    // The same fractions of u on both rails keep the rulings paired. With
    // jdir 1 the first rail runs against u (the surface takes it at 1 - u),
    // so its part of u [a, b] is [1 - b, 1 - a] of its own range: cut at a
    // and b it would pair other rulings than the surface's.
    const double f0 = rsurface->jdir == 1 ? 1.0 - b : a, g0 = rsurface->jdir == 1 ? 1.0 - a : b;
    const int r1 = trim_generator_curve(rsurface->generators[1], s1 + a * (e1 - s1), s1 + b * (e1 - s1));
    const int r0 = trim_generator_curve(rsurface->generators[0], s0 + f0 * (e0 - s0), s0 + g0 * (e0 - s0));
    return r0 + r1;
}

int trim_srev_v(Gco_srevolution *srevolution, double a, double b)
{
    if (!srevolution) return -1;
    srevolution->start_angle = a;
    srevolution->end_angle = b;
    free_srevolution_segment_data(&srevolution->segment_data);
    return 0;
}

int trim_tcyl_v(Gco_tcylinder *tcylinder, double a, double b)
{
    if (!tcylinder) return -1;
    const Gco_generator *directrix = tcylinder->directrix;
    const Gco_string *line = directrix && directrix->gen_type == GCO_STRING
                                 ? static_cast<const Gco_string *>(directrix->curve)
                                 : nullptr;
    const int nsegs = line ? line->nsections : 0;
    const int nlocs = line && nsegs > 0 && line->sections ? line->sections[0].npoints : 0;
    if (nsegs != 1 || nlocs != 2 || !line->sections[0].points) {
        print_progress_error("  Tcyl unsupported directrix definition nsegs %d nlocs %d\n", nsegs, nlocs);
        return -1;
    }
    const double low = tcylinder->low_bound, high = tcylinder->high_bound;
    // The bounds give the directrix its scale; without a span there is none.
    if (!(high != low)) return -1;
    double *p = line->sections[0].points;
    const double fa = (a - low) / (high - low), fb = (b - low) / (high - low);
    double moved[6];
    for (int c = 0; c < 3; ++c) {
        moved[c] = p[c] + fa * (p[3 + c] - p[c]);
        moved[3 + c] = p[c] + fb * (p[3 + c] - p[c]);
    }
    for (int c = 0; c < 6; ++c) p[c] = moved[c];
    tcylinder->low_bound = a;
    tcylinder->high_bound = b;
    free_tcylinder_segment_data(&tcylinder->segment_data);
    return 0;
}
