// Stand-ins for the start part's copying steps until they are built: a new
// model from a start part then carries its initial records only.
#include "catia4/write/records/model/startpart_copies.h"

// PENDING: replaced by the copy of the start part's model ring.
int copy_model_ring(FILE *, FILE *) { return 0; }
// PENDING: replaced by the copy of the start part's drafts.
int copy_stp_drafts(FILE *, FILE *, int, int *, int32_t *) { return 0; }
// PENDING: replaced by the copy of the start part's master workspace ring.
int copy_workspace_ring(FILE *, FILE *) { return 0; }
// PENDING: replaced by the copy of the start part's symbol ring.
int copy_symbol_ring(FILE *, FILE *) { return 0; }
// PENDING: replaced by the copy of the start part's subtype-45 ring.
int copy_type45_ring(FILE *, FILE *) { return 0; }
// PENDING: replaced by the copy of the start part's set ring and standards.
int copy_set_ring(FILE *, FILE *, int, int *, int32_t *) { return 0; }
