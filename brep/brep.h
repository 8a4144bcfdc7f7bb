// B-rep validation, repair and face splitting: the services that the entity
// library calls of it.
#pragma once

// The face maker (create_face) and the repair code's run-wide status
// (repair_status) belong to the records, in gco/topology.h.
#include "gco/gco.h"

// Every run-wide value of the B-rep layer (repair status, facetting
// settings) to its start value.
void reset_brep_state(void);

struct Gco_data;
// Rebuilds the face's (u,v) edge curves, vertex-loop and degenerate-edge data
// from its 3D edges and its surface. 0; -1 after "Error in generation of face
// %d ... data\n" (flag 1) with the face record's he_id set to -9999.
int regenerate_face_edge_data(Gco_data *gco_data, int face, double tolerance, int flag);

struct GCO_block_struct;
// Splits the faces of B-rep and open solids on NURBS psurfaces flagged
// PDEGEN 6 along their collapsed spans; *errors rises by one for each face
// that failed (declared with the other output repairs in brep/output_prep.h).
void fix_partial_degeneracies(GCO_block_struct *block, int *errors);
