#include "geometry/geometry_state.h"

#include "platform/platform.h"
#include "runtime/run_state.h"

Geometry_state geometry_state;

void reset_geometry_state(void)
{
    // The context's storage beyond its inline block is freed by its release.
    release_psurface_inversion_context();
    geometry_state = Geometry_state{};
    geometry_state.debug_features = plat_getenv("KSL_DEBUG") != nullptr;
}

namespace {
// Registered here, with the record: every program that links the kernel's
// state resets it at the start of its run.
[[maybe_unused]] const int geometry_state_registered = register_layer_reset(RUN_LAYER_GEOMETRY, reset_geometry_state);
}  // namespace
