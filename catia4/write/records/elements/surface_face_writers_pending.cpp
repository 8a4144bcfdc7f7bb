// Stand-ins for the element writers of surfaces, planes, faces and skins
// until they are built: each writes nothing and answers its no-memory or
// no-element result, so that the creators above them stop at that step.
#include "catia4/write/records/elements/surface_face_writers.h"
#include "catia4/write/records/encoders/element_records.h"

// PENDING: replaced by the Bezier surface converter.
double *bezier_to_catia_surface_data(Gco_psurface *) { return nullptr; }
// PENDING: replaced by the B-spline surface converter.
double *bspline_to_catia_surface_data(Gco_psurface *) { return nullptr; }
// PENDING: replaced by the NURBS surface converter.
int psurface_to_catia_surface_data(Gco_psurface *, double **record)
{
    *record = nullptr;
    return -1;
}
// PENDING: replaced by the polynomial surface element writer.
void write_poly_surface_element(double *, int slots[2], int *result)
{
    slots[0] = slots[1] = 0;
    *result = ENCODER_NO_DATA_MEMORY;
}
// PENDING: replaced by the NURBS surface element writer.
void write_nurbs_surface_element(int, int, const double *, int, const double *, int, int, int, int, int, const int *,
                                 const double *, double, double, int, int, int, const int *, const double *, double,
                                 double, int slots[2], int *result)
{
    slots[0] = slots[1] = 0;
    *result = ENCODER_NO_DATA_MEMORY;
}
// PENDING: replaced by the plane element writer.
void write_plane_element(int, const double *, const double *, const double *, int slots[2], int *result)
{
    slots[0] = slots[1] = 0;
    *result = ENCODER_NO_DATA_MEMORY;
}
// PENDING: replaced by the tabulated cylinder writer, which writes nothing.
void write_tcyl_element(int, const int *, const double *, double, double, int *, int *result) { *result = -1; }
// PENDING: replaced by the conic element writers.
int create_catia_conic(int, Gco_conic *, int slots[2])
{
    slots[0] = slots[1] = 0;
    return -1;
}

// PENDING: replaced by the face support surface writer.
int create_face_surface(int, Gco_data, int, int slots[2], int *, int *)
{
    slots[0] = slots[1] = 0;
    return -1;
}
// PENDING: replaced by the face loop continuity check.
int check_face_edge_continuity(Gco_data *, int) { return -1; }
// PENDING: replaced by the face boundary polygons.
int build_face_boundary_polygons(Gco_data *, int, int) { return -1; }
// PENDING: replaced by the face centre point.
void face_centre_point(Gco_data *, int, int, double point[3]) { point[0] = point[1] = point[2] = 0.0; }
// PENDING: replaced by the face centre point within the face box.
void face_centre_point_in_box(Gco_data *, int, int, const double *, double point[3])
{
    point[0] = point[1] = point[2] = 0.0;
}
// PENDING: replaced by the edge-curve table.
int find_edge_curve_element(int, int slots[2])
{
    slots[0] = slots[1] = 0;
    return 0;
}
// PENDING: replaced by the edge-curve table.
int add_edge_curve_element(int, const int *) { return -1; }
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

// PENDING: replaced by the skin record builders.
int make_skin_data_record(int, const int *, const double *, const int *, int *size, uint8_t **record)
{
    *size = 0;
    *record = nullptr;
    return ENCODER_NO_DATA_MEMORY;
}
// PENDING: replaced by the skin record builders.
int make_skin_index_record(uint8_t **record, int, const int *, int, int *data_position)
{
    *record = nullptr;
    *data_position = 0;
    return ENCODER_NO_INDEX_MEMORY;
}
