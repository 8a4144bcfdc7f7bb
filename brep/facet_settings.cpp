// The run's facetting settings, read by the facet geometry of the kernel and
// set by the facetting options of the programs that facet.
#include "brep/facet.h"

double facet_tolerance = -1.0;
int facet_debug_switch = 0;
