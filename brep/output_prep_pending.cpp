// PENDING: stand-ins for the B-rep services of brep/output_prep.h until the
// B-rep validation, repair and face-splitting subsystem (and the sliver
// measurement of the B-rep analysis) land. Each fails or does nothing, so that the RERERE model
// preparation reports the solids it cannot prepare and writes the rest.
#include "brep/output_prep.h"

int validate_gco_solid(GCO_block_struct *, int)
{
    // PENDING: seam cleaning and seam face splitting of every face.
    return -1;
}

int fix_face_periodic_seam(Gco_data *, int)
{
    // PENDING: degenerate slots inserted along collapsed boundaries.
    return -1;
}
