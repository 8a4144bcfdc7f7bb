// The environment switches of the B-rep layer, as the start of the run read
// them into the layer's state (reset_brep_state).
#include "brep/brep.h"

bool solid_validation_switched_off(void) { return brep_state.validation_off; }

bool edge_uv_debug_dump_wanted(void) { return brep_state.edge_uv_dump; }

bool triangulation_trace_wanted(void) { return brep_state.triangulation_trace; }
