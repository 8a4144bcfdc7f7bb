// PENDING: readers of element types whose steps come later (pipe
// description blocks) and the visualisation colour of the drawing reader.
// Each gives the neutral failure its caller already handles: a decoder
// failure (the element is reported as not converted), a reader status, or no
// colour.
#include "catia4/read/cat_elements.h"

#include "catia4/read/cat_model.h"

// PENDING: the pipe description blocks; 153 (no reader yet).
void read_desc_pipe(int, double *, int, int *ier) { *ier = CAT_IER_UNKNOWN_TYPE; }
// PENDING: the pipe segment block sizes; 1103 (segment kind not known).
void pipe_seg_desc_size(int, int, int *size, int *ier)
{
    *size = 0;
    *ier = 1103;
}
// PENDING: the colour visualisation modes of the drawing reader; 0, no colour.
int get_visualisation_colour(int, int, int) { return 0; }
