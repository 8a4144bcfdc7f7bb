/*
 * Releases the psurface inversion context as the geometry layer's reset.
 */
#include "geometry/geometry.h"
#include "geometry/surface_query.h"

void reset_geometry_state(void) { release_psurface_inversion_context(); }
