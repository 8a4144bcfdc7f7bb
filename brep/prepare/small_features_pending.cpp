// Stand-ins for the preparation steps not built yet: each gives the neutral
// failure so that callers leave their solids as they found them.
#include "brep/prepare/prepare.h"


// PENDING: pinch point and self-crossing repair of a face.
int fix_face_pinch_points(GCO_block_struct *, int, double) { return -1; }
// PENDING: fresh self-intersection measurement of a face.
int recheck_face_self_intersect(Gco_data *, int, double) { return -1; }
// PENDING: refinement of a pinch point (keeps the point as given).
int refine_pinch_point(GCO_block_struct *, int, int, double *) { return 0; }
// PENDING: repair of a face at one pinch point.
int fix_face_pinch_at_point(GCO_block_struct *, int, int, int, double *, double) { return -1; }
// PENDING: test whether a slot's edge runs back along the next one.
int edge_runs_along_next(Gco_data *, int, int, double) { return 0; }
