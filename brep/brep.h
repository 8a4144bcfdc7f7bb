// B-rep validation, repair and face splitting: the services that the entity
// library calls of it.
#pragma once

struct Gco_face;

// create_face(0 | -1): an empty face (dirn 1). create_face(2100, solid,
// surfid, ndom, total edges, dirn): nedges for ndom domains (at least one),
// edgeptr 0, direction 1 and edgecurve null for every edge (at least one).
Gco_face *create_face(int mode, ...);

// The repair code's run-wide status; 0 at start, -1 when the removal log
// could not be allocated.
extern int repair_status;
