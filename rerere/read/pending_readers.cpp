// The reader of the RERERE read leg that is not built yet: shells. It
// answers -1, so the group walk reports the member as not read and goes on.
#include "rerere/read/rerere_read.h"

// PENDING: the shell reader (faces read into a scratch block, sewn and
// appended) replaces this.
int read_rerere_shell(const DbasisShell &, GCO_block_struct *, int *) { return -1; }
