// Stand-ins for the element writers of surfaces, planes, faces and skins
// until they are built: each writes nothing and answers its no-memory or
// no-element result, so that the creators above them stop at that step.
#include "catia4/write/records/elements/surface_face_writers.h"
#include "catia4/write/records/encoders/element_records.h"

// PENDING: replaced by the face support surface writer.
int create_face_surface(int, Gco_data, int, int slots[2], int *, int *)
{
    slots[0] = slots[1] = 0;
    return -1;
}
// PENDING: replaced by the face boundary polygons.
int build_face_boundary_polygons(Gco_data *, int, int) { return -1; }
// PENDING: replaced by the edge curve check.
int check_edge_curve(Gco_data, int) { return -1; }
// PENDING: replaced by the edge curve writer.
int create_edge_curve(int, Gco_data, int, int slots[2])
{
    slots[0] = slots[1] = 0;
    return -1;
}
// PENDING: replaced by the face edge element writer.
int wr_edg_catia(int, const int *, Gco_pcurve *, int, int *, int *, const int *, int, int) { return -1; }
// PENDING: replaced by the face element writer.
void write_face_element(int, const int *, const int *, int slots[2], int *result)
{
    slots[0] = slots[1] = 0;
    *result = ENCODER_NO_DATA_MEMORY;
}
