// PENDING: the standalone-face reader of the exact-solid passes replaces
// this stand-in; until then no standalone face is read (a failed face, which
// the face pass counts and reports as a read error).
#include "catia4/read/cat_solids.h"

int RD_face_tsurf_CATIA(int, int, int, int, int *, Gco_data *, int *) { return -1; }
