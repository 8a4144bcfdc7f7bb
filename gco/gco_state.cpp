// The entity library's run state and its reset.
#include "gco/gco_state.h"

#include "gco/library.h"
#include "gco/topology.h"
#include "platform/platform.h"
#include "runtime/run_state.h"

Gco_state gco_state;

// The names the rest of the system knows these values by.
long &gco_alloc_fail_countdown = gco_state.alloc_fail_countdown;
FILE *&feature_audit_file = gco_state.feature_audit_file;

void reset_gco_state(void)
{
    free_removed_entity_log();
    if (gco_state.feature_audit_file) std::fclose(gco_state.feature_audit_file);
    gco_state = Gco_state{};
    gco_state.dim2_all_graphics = plat_getenv("KS_DIM2_ALL_GRAPHICS") != nullptr;
    gco_state.keep_freed_blocks = plat_getenv("KS_DONT_FREE_BLOCK") != nullptr;
}

namespace {
[[maybe_unused]] const int gco_state_registered = register_layer_reset(RUN_LAYER_GCO, reset_gco_state);
}  // namespace
