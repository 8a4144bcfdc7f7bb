// PENDING: the visualisation colour of the drawing reader.
// Each gives the neutral failure its caller already handles: a decoder
// failure (the element is reported as not converted), a reader status, or no
// colour.
#include "catia4/read/cat_elements.h"

#include "catia4/read/cat_model.h"

// PENDING: the colour visualisation modes of the drawing reader; 0, no colour.
int get_visualisation_colour(int, int, int) { return 0; }
