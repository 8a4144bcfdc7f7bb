// The environment switches of the B-rep layer: each is read once in a run,
// at its first use, and forgotten again by reset_brep_state so that the
// next run reads it afresh.
#include "brep/brep.h"

#include "platform/platform.h"

#include <cstring>

namespace {

// -1 not read yet in this run, else the switch's value.
int validation_off = -1;
int edge_uv_dump = -1;
int triangulation_trace = -1;

}  // namespace

void reset_brep_switches(void)
{
    validation_off = -1;
    edge_uv_dump = -1;
    triangulation_trace = -1;
}

bool solid_validation_switched_off(void)
{
    if (validation_off < 0) {
        const char *mode = plat_getenv("KSC_VALIDATE");
        validation_off = mode && std::strcmp(mode, "OFF") == 0 ? 1 : 0;
    }
    return validation_off == 1;
}

bool edge_uv_debug_dump_wanted(void)
{
    if (edge_uv_dump < 0) {
        const char *flag = plat_getenv("DEBUG_FIX_SOLID");
        edge_uv_dump = flag && std::strcmp(flag, "OFF") != 0 ? 1 : 0;
    }
    return edge_uv_dump == 1;
}

bool triangulation_trace_wanted(void)
{
    // Any value asks for the traces here, "OFF" too: the triangulation's
    // traces have no off word, unlike the edge uv dump above.
    if (triangulation_trace < 0) triangulation_trace = plat_getenv("DEBUG_FIX_SOLID") ? 1 : 0;
    return triangulation_trace == 1;
}
