// Readers of the RERERE read leg that are not built yet: faces, shells,
// polygon curves, composite curves and scans, and the facing of free Bezier
// patches. Each answers -1, so the group walk reports the member as not
// read and goes on.
#include "rerere/read/rerere_read.h"

// PENDING: the face reader (base surface, loops, uv and edge curves, open
// solid) replaces this.
int read_rerere_face(const DbasisFace &, GCO_block_struct *, int *, int, int *, double, const char *) { return -1; }

// PENDING: the shell reader (faces read into a scratch block, sewn and
// appended) replaces this.
int read_rerere_shell(const DbasisShell &, GCO_block_struct *, int *) { return -1; }

// PENDING: the polygon-curve reader (pieces of at most 1365 points as
// pcurves, strings or csts by the raw-data switch) replaces this.
int read_rerere_polygon_curve(const DbasisPolygon &, Gco_data *, int *) { return -1; }

// PENDING: the composite-curve reader (members through
// read_rerere_comp_curve_member, then the comp_crv) replaces this.
int read_rerere_composite_curve(const DbasisCurveComposite &, GCO_block_struct *, int *) { return -1; }

// PENDING: the scan reader (a faceted solid of the scan's triangles)
// replaces this.
int read_rerere_scan(const DbasisScan &, Gco_data *, int *) { return -1; }

// PENDING: the auto-face step (one-face open solids of free Bezier patches)
// replaces this.
int auto_face_bezier_patches(GCO_block_struct *) { return -1; }
