// PENDING: the standalone-face reader that wraps one face element into a
// one-face open solid. Until it is built no face is read this way: the
// face-based primitives report their face as not read.
#include "catia4/read/cat_solids.h"

// PENDING: replaced by the standalone-face reader; nothing is made.
int RD_face_tsurf_CATIA(int, int, int, int, int *, Gco_data *, int *)
{
    return -1;
}
