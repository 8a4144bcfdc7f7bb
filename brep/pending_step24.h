// The seam-split and surface-check services are declared in brep/seam_split.h.
#pragma once

#include "brep/seam_split.h"
