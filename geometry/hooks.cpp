// The kernel's hook table; see geometry/hooks.h.
#include "geometry/hooks.h"

Geometry_hooks geometry_hooks;
