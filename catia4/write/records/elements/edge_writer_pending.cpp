// Stand-ins for the face edge writer's services until they are built: each
// gives its neutral failure, so that an edge element is not written. They
// are weak, so that the built routines take their place as they land.
#include <cstdlib>

#include "catia4/write/records/elements/edge_geometry.h"

// PENDING: replaced by the edge INDEX record with its ring and surface
// links; until then no edge element is written.
__attribute__((weak)) int make_edge_index_record(uint8_t **record, int, int, int, int *, int)
{
    *record = nullptr;
    return 3;
}

// PENDING: replaced by the curve writer's pcurve conversion; until then an
// edge's 3D curve cannot be checked.
__attribute__((weak)) double *pcurve_to_catia_curve_data(Gco_pcurve *) { return nullptr; }
