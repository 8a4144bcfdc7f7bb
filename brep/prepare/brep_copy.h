// Lifting one B-rep body out of an entity array into a compact block of its
// own: the body becomes record 0, its faces, surfaces, edges, curves and
// vertices follow in the order of their old ids, every id they hold
// renumbered. The source array is only read.
#pragma once

struct Gco_data;
struct GCO_block_struct;

// Fills out_block (num_ents members + 1, nalloc twice that, read_leg_code
// -1). 0; -1 when the id range starts below 0 or a member's type cannot be
// copied, out_block then left as the caller set it.
int copy_brep_block(Gco_data *gco_data, int solid_index, GCO_block_struct *out_block);
