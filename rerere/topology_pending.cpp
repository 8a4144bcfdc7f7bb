// PENDING: stand-ins for the face, shell and B-rep solid writers until the
// face topology definition data and those writers land. Each writes nothing
// and fails, so that the driver and the group writer report the entity as
// not written and count the failure.
#include "rerere/topology_writers.h"

int write_rerere_face(DbasisEntry, int, Gco_data *, int, int *, int *)
{
    // PENDING: the face on its spline surface, with its loops, edges and vertices.
    return -1;
}

int write_rerere_shell(DbasisEntry, int, int, Gco_data *, int, int *, int *)
{
    // PENDING: the shell whose faces share their edges and vertices.
    return -1;
}

int write_rerere_brep_solid(DbasisEntry, int, Gco_data *, int *, int)
{
    // PENDING: the solid shell by shell, or its valid faces one by one.
    return -1;
}
