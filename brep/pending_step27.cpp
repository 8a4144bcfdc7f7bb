// PENDING: stand-ins for the quadrant-split services of brep/pending_step27.h
// until the quadrant split of closed faces lands. Each fails or does
// nothing, so that a face that needs a seam cut fails its validation
// instead of being cut wrongly.
#include "brep/pending_step27.h"

int corner_line_code(const double *, int, int, int, int, int *, double *)
{
    // PENDING: the corner and line table of the quadrant grid.
    return -1;
}

void find_grid_corner_vertices(Gco_face *, int, const double *, Gco_data *, const int *, const double *,
                               int *corners)
{
    // PENDING: vertices already at the grid corners.
    if (corners)
        for (int i = 0; i < 4; ++i) corners[i] = -1;
}

int assemble_quadrant_face(Gco_data *, int, int *, int *, int, int *, int *, double *, int, const double *, int *,
                           int, int *, int *, Gco_face *, std::vector<Grid_edge> *, double *)
{
    // PENDING: one new face traced along the curve-end links and grid lines.
    return -1;
}

int create_first_quadrant_face(Gco_data *, int *, int *, const double *, int *, int, Gco_face *, int *, int *,
                               double *, std::vector<Grid_edge> *, double *)
{
    // PENDING: the first quadrant of a face whose curves touch no grid line.
    return -1;
}

int create_free_edge_faces(std::vector<Grid_edge> *, int *, Gco_data *, int, int, int *, int *, const double *,
                           std::vector<double> *, std::vector<int> *, std::vector<int> *)
{
    // PENDING: faces of the quadrants bounded by free grid edges only.
    return -1;
}

void remove_small_split_edges(std::vector<Grid_edge> *, Gco_data *)
{
    // PENDING: tiny closed edges left by the split removed.
}

int close_split_face_vertex_gaps(Gco_data *, int, double)
{
    // PENDING: small gaps between consecutive edges of a new face closed.
    return -1;
}

int trim_generator_curve(Gco_generator *, double, double)
{
    // PENDING: conic angles, string cut or pcurve extents set to the range.
    return -1;
}

int snap_cone_generator_to_axis(Gco_srevolution *)
{
    // PENDING: the generator line's end moved to the axis.
    return -1;
}
