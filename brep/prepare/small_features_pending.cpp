// Stand-ins for the preparation steps not built yet: each gives the neutral
// failure so that callers leave their solids as they found them.
#include "brep/prepare/prepare.h"

// PENDING: edge-edge width repair of every slot of a face (changes nothing yet).
int fix_face_all_edge_edge_width(Gco_data *, int, int, double *, double) { return 0; }
// PENDING: removal of one edge spike.
int fix_edge_spike(Gco_data *, int, int, double) { return -1; }
// PENDING: merge of a spike edge with the neighbour it runs along.
int merge_spike_with_neighbour(Gco_data *, int, int, int, int, int) { return -1; }
// PENDING: trim of the neighbour of a spike at the spike's far end.
int trim_spike_neighbour(Gco_data *, int, int, int, int, int, int, int, int, const double *) { return -1; }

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
