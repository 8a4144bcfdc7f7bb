// PENDING: stand-ins for the quadrant split routines of brep/quadrant_split.h
// while they are being built. Each fails without changing the block, so a
// face that needs the quadrant split is abandoned by the split driver.
#include "brep/quadrant_split.h"

int corner_line_code(const double *, int, int, int, int, int *, double *)
{
    // PENDING: the corner line table.
    return -1;
}

void find_grid_corner_vertices(Gco_face *, int, const double *, Gco_data *, const int *, const double *, int *corners)
{
    // PENDING: corner vertices from the curve ends.
    if (corners)
        for (int k = 0; k < 4; ++k) corners[k] = -1;
}

void next_grid_corner(int, int, int *next_line, int *corner, int *param_index, int *next_param_index)
{
    // PENDING: the corner walk table.
    *next_line = *corner = *param_index = *next_param_index = -1;
}

int create_grid_corner_vertices(const double *, Gco_data *, int *, int *, int, int *)
{
    // PENDING: four vertices at the grid corners.
    return -1;
}

int alloc_split_slot(Gco_data *, int *, int *)
{
    // PENDING: record reuse and block growth.
    return -1;
}

int create_curve_start_vertex(Gco_data *, int *, int *, int, int, const Gco_pcurve *, int *)
{
    // PENDING: a vertex at the curve's start.
    return -1;
}

int create_quadrant_surface(int, int, const double *, Gco_data *, int *, int *, int, int *, double *)
{
    // PENDING: the trimmed surface copy of a quadrant.
    return -1;
}

int build_grid_boundary(int, double, int, int, double, int, const double *, int, int, Gco_face *, int *, int,
                        int, const Gco_face *, const Split_curve_tables *, Gco_data *, int *, int *, int *,
                        Grid_edge_table *)
{
    // PENDING: the grid pieces of a gap.
    return -1;
}

void split_curve_end_vertex(Gco_data *, const Gco_face *, int, int, int *)
{
    // PENDING: the vertex at a curve end.
}

int add_grid_edge(double, double, int, const double *, int, int, int *, Gco_data *, int *, int *, int, int,
                  Grid_edge_table *, Gco_face *, int)
{
    // PENDING: one grid piece.
    return -1;
}

Gco_pcurve *create_grid_uv_line(int, double, double, const double *)
{
    // PENDING: the uv line along a grid line.
    return nullptr;
}

int create_grid_edge(double, double, int, const double *, int, Gco_data *, int *, int *, int, int, int,
                     const int *, int *)
{
    // PENDING: the iso curve and edge of a grid piece.
    return -1;
}

int assemble_quadrant_face(Gco_data *, int, int *, int *, int, int *, int *, double *, int, const double *, int *,
                           int, int *, int *, Gco_face *, Grid_edge_table *, double *)
{
    // PENDING: the face of one quadrant loop.
    return -1;
}

int trace_quadrant_domain(int, Split_curve_tables *, int, const double *, int *, int *, int *, int *)
{
    // PENDING: the loop of a quadrant face.
    return -1;
}

int find_next_grid_curve(int, double, int, const Split_curve_tables *, int, const double *, int *, int *)
{
    // PENDING: the next curve along the grid.
    return -1;
}

int create_first_quadrant_face(Gco_data *, int *, int *, const double *, int *, int, Gco_face *, int *, int *,
                               double *, Grid_edge_table *, double *)
{
    // PENDING: quadrant 1 of a face whose curves touch no grid line.
    return -1;
}

int create_free_edge_faces(Grid_edge_table *, int *, Gco_data *, int, int, int *, int *, const double *,
                           std::vector<double> *, std::vector<int> *, std::vector<int> *)
{
    // PENDING: the faces of empty quadrants.
    return -1;
}

int trace_free_edge_chain(int, const Grid_edge_table *, const int *, std::vector<int> *, int *, int *)
{
    // PENDING: the free edge chain between two corners.
    return -1;
}

int next_free_edge_corner(int, int, int, int *, int *, int *, int *)
{
    // PENDING: the corner table of free-edge faces.
    return -1;
}

int collect_free_edge_side(int, int, int, int, const Grid_edge_table *, const int *, std::vector<int> *)
{
    // PENDING: the entries of one side.
    return -1;
}

int fill_free_edge_face(Grid_edge_table *, const std::vector<int> &, const std::vector<int> &, const int *,
                        const double *, Gco_data *, int *, int *, int, int)
{
    // PENDING: the face of a free edge chain.
    return -1;
}

int add_free_edge(Grid_edge_table *, int, const int *, const double *, Gco_data *, int *, int *, int, int,
                  Gco_face *, int)
{
    // PENDING: the edge of a side still to be made.
    return -1;
}

int free_edge_side_range(const int *, int, int, int, const double *, double *, double *, int *)
{
    // PENDING: the side table of free-edge faces.
    return -1;
}

void remove_small_split_edges(Grid_edge_table *, Gco_data *)
{
    // PENDING: tiny closed split edges deleted.
}

int close_split_face_vertex_gaps(Gco_data *, int, double)
{
    // PENDING: vertex gaps of split faces closed.
    return -1;
}
