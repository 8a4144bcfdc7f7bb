// The kernel's hook table, its check and its emptying at the start of a run;
// see geometry/hooks.h.
#include "geometry/hooks.h"

#include "runtime/hooks.h"
#include "runtime/run_state.h"

Geometry_hooks geometry_hooks;

namespace {

void empty_geometry_hooks(void) { geometry_hooks = Geometry_hooks{}; }

[[maybe_unused]] const int geometry_hooks_registered = register_layer_reset(RUN_LAYER_GEOMETRY, empty_geometry_hooks);

}  // namespace

const char *empty_geometry_hook(void)
{
    if (!geometry_hooks.get_comp_crv_length) return "get_comp_crv_length";
    if (!geometry_hooks.simplify_pcurve_to_line) return "simplify_pcurve_to_line";
    return nullptr;
}

void check_geometry_hooks(void) { check_hook_table(GEOMETRY_HOOKS_NAME, empty_geometry_hook()); }
