#include "geometry/geometry_state.h"

#include "platform/platform.h"

Geometry_state geometry_state;

void reset_geometry_state(void)
{
    // The context's storage beyond its inline block is freed by its release.
    release_psurface_inversion_context();
    geometry_state = Geometry_state{};
    geometry_state.debug_features = plat_getenv("KSL_DEBUG") != nullptr;
}
