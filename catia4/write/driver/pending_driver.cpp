// Stand-ins for the write leg's routines of later steps. The preparation
// steps answer 0 and change nothing, so that a block that needs no
// preparation is written as it is.
#include "catia4/write/driver/model_file.h"
#include "catia4/write/driver/write_driver.h"

#include <cstdio>

// PENDING: replaced by the solid and face preparation steps.
int prep_faces_initial(GCO_block_struct *) { return 0; }
// PENDING: replaced by the solid and face preparation steps.
int prep_curves_and_tolerances(GCO_block_struct *) { return 0; }
// PENDING: replaced by the solid and face preparation steps.
int prep_solids_to_facets(GCO_block_struct *) { return 0; }
// PENDING: replaced by the solid and face preparation steps.
int prep_faces_catia(GCO_block_struct *) { return 0; }
// PENDING: replaced by the solid and face preparation steps.
int prep_planar_solids(GCO_block_struct *) { return 0; }
// PENDING: replaced by the solid and face preparation steps.
int fix_solide_catia(GCO_block_struct *) { return 0; }
// PENDING: replaced by the solid and face preparation steps.
int prep_convert_surfaces(GCO_block_struct *) { return 0; }
// PENDING: replaced by the solid and face preparation steps.
int prep_layers(GCO_block_struct *) { return 0; }

// PENDING: replaced by the draft writer.
int put_drafts(GCO_block_struct *, int *) { return 10001; }
// PENDING: replaced by the drawing writer.
int put_draft_contents(GCO_block_struct *, int *) { return 10001; }
