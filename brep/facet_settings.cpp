// The run's facetting settings, read by the facet geometry of the kernel and
// set by the facetting options of the programs that facet.
#include "brep/brep.h"
#include "brep/face_split.h"
#include "brep/facet.h"
#include "brep/output_prep.h"

#include "runtime/options.h"
#include "runtime/run_state.h"

double facet_tolerance = -1.0;
int facet_debug_switch = 0;
int facet_span_switch = 0;

void reset_brep_state(void)
{
    facet_tolerance = -1.0;
    facet_debug_switch = 0;
    facet_span_switch = 0;
    reset_facet_init_state();
    reset_brep_switches();
    repair_status = 0;
    degenerate_split_active = 0;
}

namespace {
[[maybe_unused]] const int brep_state_registered = register_layer_reset(RUN_LAYER_BREP, reset_brep_state);
}  // namespace

double current_facet_tolerance(void)
{
    if (facet_tolerance > 0.0) return facet_tolerance;
    const double units = translator_options.units;
    return units > 0.0 ? 0.01 / units : 0.01;
}
