// The B-rep layer's run state and its reset.
#include "brep/brep_state.h"

#include "brep/brep.h"
#include "brep/facet.h"
#include "platform/platform.h"
#include "runtime/run_state.h"

#include <cstdlib>
#include <cstring>

Brep_state brep_state;

// The names the rest of the system knows the facetting settings by.
double &facet_tolerance = brep_state.facet_tolerance;
int &facet_debug_switch = brep_state.facet_debug_switch;
int &facet_span_switch = brep_state.facet_span_switch;

void reset_brep_state(void)
{
    brep_state = Brep_state{};
    Brep_state &s = brep_state;
    const char *validate = plat_getenv("KSC_VALIDATE");
    s.validation_off = validate && std::strcmp(validate, "OFF") == 0;
    const char *fix_solid = plat_getenv("DEBUG_FIX_SOLID");
    s.edge_uv_dump = fix_solid && std::strcmp(fix_solid, "OFF") != 0;
    // Any value asks for the triangulation's traces, "OFF" too: they have
    // no off word, unlike the edge uv dump.
    s.triangulation_trace = fix_solid != nullptr;
    s.sew_debug_wanted = plat_getenv("KS_DEBUG_SEW_SOLID") != nullptr;
    s.fillet_debug = plat_getenv("KS_FILLET_DEBUG") != nullptr;
    s.scale_fsol = plat_getenv("KS_SCALE_FSOL") != nullptr;
    s.tgroup_off = plat_getenv("KS_TGROUP_OFF") != nullptr;
    const char *max_face_uv = plat_getenv("KS_MAX_FACE_UV");
    s.max_face_uv_setting = max_face_uv ? std::atoi(max_face_uv) : 0;
}

namespace {
[[maybe_unused]] const int brep_state_registered = register_layer_reset(RUN_LAYER_BREP, reset_brep_state);
}  // namespace
