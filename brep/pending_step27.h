// Services of the quadrant (seam) split of closed faces that the seam face
// assembly calls: the corner line codes and corner vertices of the grid, the
// faces traced from the cut uv curves, the whole first quadrant of a face
// closed in both directions, the faces made from free grid edges and the
// clean-up of the new faces; and the generated-surface services that the
// face trims and the facetting's surface replacements call: the parameter
// trim of a generator curve and the snap of a cone's generator end onto
// its axis.
//
// Conventions: a range record is {umin, vmin, umid, vmid, umax, vmax}; a
// split mode is 1 closed in u, 2 in v, 3 both; per parent uv curve (slot
// order) the split curve tables hold its quadrant (1 to 4), two end codes
// (a grid line code 1..6, or 0 or below for minus the adjacent curve) and
// two line parameters; the allocation state is the search start and the
// next new id; the corner vertex table holds four vertex ids (-1 unknown).
#pragma once

#include <vector>

struct Gco_data;
struct Gco_face;
struct Gco_generator;
struct Gco_srevolution;

// One edge along a grid line: direction +1 when the line parameter grows
// from start to end, -1 when it falls, 0 once a second face took it.
struct Grid_edge {
    int start_vertex;
    int end_vertex;
    int direction;
    int edge_id;
    int line_code;
};

// corner_u 0, 2, 4 and corner_v 1, 3, 5 (range record positions); end 1
// start, 2 end. 0, or -1 for a combination that cannot occur.
int corner_line_code(const double *range, int corner_u, int corner_v, int quadrant, int end, int *code,
                     double *param);
void find_grid_corner_vertices(Gco_face *face, int ncurves, const double *range, Gco_data *gco_data,
                               const int *end_codes, const double *line_params, int *corners);
// *new_face_id 0 for the first face (it takes face_id), else set here.
int assemble_quadrant_face(Gco_data *gco_data, int face_id, int *search_start, int *next_id, int ncurves,
                           int *quadrants, int *end_codes, double *line_params, int mode, const double *range,
                           int *corners, int start_curve, int *used, int *new_face_id, Gco_face *face,
                           std::vector<Grid_edge> *grid_edges, double *offset);
int create_first_quadrant_face(Gco_data *gco_data, int *search_start, int *next_id, const double *range,
                               int *corners, int face_id, Gco_face *face, int *quadrants, int *end_codes,
                               double *line_params, std::vector<Grid_edge> *grid_edges, double *offset);
// Appends each face made to faces, its quadrant to quadrants and its
// surface offset (2 doubles) to offsets.
int create_free_edge_faces(std::vector<Grid_edge> *grid_edges, int *corners, Gco_data *gco_data, int face_id,
                           int surface_id, int *search_start, int *next_id, const double *range,
                           std::vector<double> *offsets, std::vector<int> *faces, std::vector<int> *quadrants);
void remove_small_split_edges(std::vector<Grid_edge> *grid_edges, Gco_data *gco_data);
int close_split_face_vertex_gaps(Gco_data *gco_data, int face, double tol);

// Sets the generator curve's parameter range to [t0, t1]. 0, the pcurve
// trim's result, or -1 for another kind of curve.
int trim_generator_curve(Gco_generator *generator, double t0, double t1);
// Moves one end of the straight generator onto its meeting with the axis.
// 0, or -1 when the generator is no line or does not meet the axis.
int snap_cone_generator_to_axis(Gco_srevolution *srevolution);
