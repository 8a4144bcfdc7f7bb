// Readers of the RERERE read leg that are not built yet: faces, shells
// and the facing of free Bezier
// patches. Each answers -1, so the group walk reports the member as not
// read and goes on.
#include "rerere/read/rerere_read.h"

// PENDING: the face reader (base surface, loops, uv and edge curves, open
// solid) replaces this.
int read_rerere_face(const DbasisFace &, GCO_block_struct *, int *, int, int *, double, const char *) { return -1; }

// PENDING: the shell reader (faces read into a scratch block, sewn and
// appended) replaces this.
int read_rerere_shell(const DbasisShell &, GCO_block_struct *, int *) { return -1; }

// PENDING: the auto-face step (one-face open solids of free Bezier patches)
// replaces this.
int auto_face_bezier_patches(GCO_block_struct *) { return -1; }
