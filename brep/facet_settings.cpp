// The run's facetting settings, read by the facet geometry of the kernel and
// set by the facetting options of the programs that facet.
#include "brep/facet.h"

#include "runtime/options.h"

double current_facet_tolerance(void)
{
    if (facet_tolerance > 0.0) return facet_tolerance;
    const double units = translator_options.units;
    return units > 0.0 ? 0.01 / units : 0.01;
}
