// One NURBS pcurve made of two of the same degree where the first ends at
// the start of the second; the closed-curve restart joins a curve to itself
// this way. The inputs are never changed.
#include "brep/conversion_services.h"

#include "gco/gco.h"
#include "geometry/curve_ops.h"

#include <cmath>
#include <vector>

namespace {

// Frees the two work copies on every way out.
struct Pcurve_copies {
    Gco_pcurve *a = nullptr;
    Gco_pcurve *b = nullptr;
    ~Pcurve_copies()
    {
        free_pcurve(&a);
        free_pcurve(&b);
    }
};

bool has_nurbs_data(const Gco_pcurve *pc)
{
    return pc && pc->degree >= 1 && pc->npoints >= 2 && pc->points && pc->knots;
}

}  // namespace

int join_pcurves(Gco_pcurve *first, Gco_pcurve *second, Gco_pcurve **joined)
{
    if (!joined) return -1;
    *joined = nullptr;
    if (!first || !second || first->degree != second->degree) return -1;
    Pcurve_copies work;
    work.a = copy_pcurve(&first);
    work.b = copy_pcurve(&second);
    if (!work.a || !work.b) return -1;
    // Explicit trims: the join works on the knot ranges the trims leave.
    if (trim_pcurve(&work.a) != 0 || trim_pcurve(&work.b) != 0) return -1;
    const Gco_pcurve *a = work.a, *b = work.b;
    if (!has_nurbs_data(a) || !has_nurbs_data(b)) return -1;
    const int p = a->degree, na = a->npoints, nb = b->npoints;

    const double *last = a->points + 4 * (na - 1), *start = b->points;
    for (int c = 0; c < 3; ++c)
        if (std::fabs((last[c] + a->origin[c]) - (start[c] + b->origin[c])) > 1e-4) return -1;
    if (std::fabs(last[3] - start[3]) > 1e-4) return -1;

    const int n = na + nb - 1;
    if (n > 32767) return -1;
    std::vector<double> points(4 * static_cast<size_t>(n));
    for (int i = 0; i < 4 * na; ++i) points[i] = a->points[i];
    for (int i = 1; i < nb; ++i) {
        double *q = points.data() + 4 * (na - 1 + i);
        const double *s = b->points + 4 * i;
        for (int c = 0; c < 3; ++c) q[c] = s[c] + b->origin[c] - a->origin[c];
        q[3] = s[3];
    }
    // A's knots, then B's past its first p, shifted to follow; the joint
    // keeps the multiplicity p that A ends with.
    const int ka = na + p - 1, kb = nb + p - 1;
    std::vector<double> knots(static_cast<size_t>(n + p - 1));
    for (int i = 0; i < ka; ++i) knots[i] = a->knots[i];
    const double shift = a->knots[ka - 1] - b->knots[0];
    for (int i = p; i < kb; ++i) knots[ka + i - p] = b->knots[i] + shift;
    const double extents[2] = {knots.front(), knots.back()};
    const int rational = (first->rational || second->rational) ? 1 : 0;
    *joined = create_pcurve(GCO_CREATE_PCURVE_N, p, n, points.data(), knots.data(), a->origin, 0, extents, 0,
                            rational, 0, 0, 0);
    return *joined ? 0 : -1;
}
