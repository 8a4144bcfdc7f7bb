// The segment distribution of a pcurve in tables of its own, shared by the
// edge facet points and the edge segment counts. Not for use outside
// geometry/.
#pragma once

#include "brep/facet.h"
#include "gco/gco.h"

#include <algorithm>
#include <vector>

struct Pcurve_distribution {
    std::vector<double> counts;   // cumulative segment counts, n + 1 used
    std::vector<double> params;   // their parameters
    std::vector<int> flags;
    int n = 0;
};

// The tables sized for four entries per knot span and filled by the
// facetting's distribution. 0, or -1 when it fails or overruns them.
inline int make_pcurve_distribution(Gco_pcurve *pcurve, Pcurve_distribution *d)
{
    const size_t size = static_cast<size_t>(std::max(4 * (pcurve->npoints + pcurve->degree) - 4, 1));
    d->counts.assign(size, 0.0);
    d->params.assign(size, 0.0);
    d->flags.assign(size, 0);
    d->n = 0;
    if (pcurve_segment_distribution(pcurve, d->counts.data(), d->params.data(), d->flags.data(), &d->n) != 0 ||
        d->n < 0 || static_cast<size_t>(d->n) >= size)
        return -1;
    return 0;
}
