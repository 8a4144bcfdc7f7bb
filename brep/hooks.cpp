// Fills the kernel's hook table with the B-rep routines it calls up to.
#include "brep/hooks.h"

#include "brep/face_segments.h"
#include "brep/uv_edges.h"
#include "geometry/hooks.h"

void install_brep_hooks(void)
{
    geometry_hooks = Geometry_hooks{get_comp_crv_length, simplify_pcurve_to_line};
}
