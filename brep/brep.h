// B-rep validation, repair and face splitting: the services that the entity
// library calls of it.
#pragma once

// The face maker (create_face) and the repair code's run-wide status
// (repair_status) belong to the records, in gco/topology.h.
#include "brep/brep_state.h"
#include "gco/gco.h"

// Every run-wide value of the B-rep layer (brep_state: facetting settings,
// environment switches, work room) to its start value, the environment read
// again.
void reset_brep_state(void);

// The environment switches, read once at the start of the run:
// KSC_VALIDATE exactly "OFF" switches the solid validation off;
// DEBUG_FIX_SOLID set and not exactly "OFF" asks for the dump of the samples
// of an edge whose uv curve could not be fitted.
bool solid_validation_switched_off(void);
bool edge_uv_debug_dump_wanted(void);
// DEBUG_FIX_SOLID set at all: the uv triangulation traces its failures.
bool triangulation_trace_wanted(void);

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
