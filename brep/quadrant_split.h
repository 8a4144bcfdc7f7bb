// The quadrant split of a face on a surface closed in u, in v or in both:
// the grid of middle and limit lines that cuts the face's uv domain into
// halves or quadrants, the edges along those lines (shared by neighbouring
// quadrants), the faces of the quadrants (with their own trimmed surface
// copies), the faces of empty quadrants built from free grid edges, and the
// tidying of the result. The seam-face split driver sorts the curve ends of
// the face and calls these; it owns the curve tables, these routines own
// nothing beyond the records they put into the block.
//
// Conventions:
// - A split range is six doubles {umin, vmin, umid, vmid, umax, vmax}; grid
//   line k (1 u = umin, 2 v = vmin, 3 u = umid, 4 v = vmid, 5 u = umax,
//   6 v = vmax) has the value range[k - 1]. A position on a line is the
//   other coordinate. Lines whose codes differ by 4 are one curve on the
//   closed surface.
// - Quadrants: 1 u low v low, 2 u high v low, 3 u low v high, 4 u high
//   v high. Split mode 1 (closed in u) has halves 1 and 2, mode 2 (closed in
//   v) halves 1 and 3, mode 3 all four.
// - Corners: 0 (u limit, v limit), 1 (umid, v limit), 2 (u limit, vmid),
//   3 (umid, vmid); the corner vertex table holds their vertex ids, -1 while
//   unknown.
// - Records come from alloc_split_slot through the allocation state
//   (*search_start, *next_id): deleted or empty records from the search
//   start up are reused before new ones at *next_id. The split driver grows
//   the block before each face (by at least 300 records), which is far more
//   than one split takes.
#pragma once

#include <vector>

struct Gco_data;
struct Gco_face;
struct Gco_pcurve;

// ---- split records ------------------------------------------------------------------------------

enum Split_mode : int { SPLIT_MODE_U = 1, SPLIT_MODE_V = 2, SPLIT_MODE_UV = 3 };

// One edge along a grid line that a new face uses.
struct Grid_edge {
    int start_vertex;
    int end_vertex;
    int direction;   // +1 the line parameter grows from start to end, -1 it falls; 0 once two faces use it
    int edge_id;     // 0 for a side of a free-edge face still to be made
    int line_code;
};
// Grows as entries are appended; walks over it are bounded by its size.
using Grid_edge_table = std::vector<Grid_edge>;

// Per uv curve of the parent face, in slot order over all its loops, the
// driver's split curve tables: count quadrants (1..4), and two end codes
// (start, end: a grid line code 1..6, or 0 / -k joined to curve k) and two
// line parameters (the positions on those lines) per curve. The quadrant
// routines see them through this record.
struct Split_curve_tables {
    int count;
    const int *quadrant;
    int *end_code;
    double *end_param;
};

// ---- grid model and set-up ----------------------------------------------------------------------
// The line along which the counter-clockwise boundary of the curve's
// quadrant arrives at the corner (end 1, a curve start) or leaves it (end 2),
// and the corner's position on it. Corner: u_index 0, 2 or 4 (umin, umid,
// umax) and v_index 1, 3 or 5. 0, or -1 for a combination that cannot occur.
int corner_line_code(const double *range, int u_index, int v_index, int quadrant, int end, int *line,
                     double *param);
// Fills corners[4] from the ends of the face's ncurves curves that lie on
// grid corners (end_codes, line_params: two per curve).
void find_grid_corner_vertices(Gco_face *face, int ncurves, const double *range, Gco_data *gco_data,
                               const int *end_codes, const double *line_params, int *corners);
// The corner reached by walking line counter-clockwise for the quadrant:
// the next line, the corner index and the range indices (0..5) of the
// corner's position on this line and on the next.
void next_grid_corner(int line, int quadrant, int *next_line, int *corner, int *param_index,
                      int *next_param_index);
// Four vertices at (umin, vmin), (umid, vmin), (umin, vmid), (umid, vmid).
// 0, or -1 after "Error in evaluation of surface for vertex definition\n".
int create_grid_corner_vertices(const double *range, Gco_data *gco_data, int *search_start, int *next_id,
                                int surface, int *corners);
// A record id: a deleted or empty record from *search_start below *next_id
// (its attributes and relations freed), else *next_id, raised by one.
int alloc_split_slot(Gco_data *gco_data, int *search_start, int *next_id);
// A vertex at the start of the uv curve on the surface. 0, or -1.
int create_curve_start_vertex(Gco_data *gco_data, int *search_start, int *next_id, int surface, int solid,
                              const Gco_pcurve *curve, int *vertex);
// A copy of the parent surface trimmed to the quadrant (or half); its id and
// where its parameters start (u0, v0). 0, or -1 with a message.
int create_quadrant_surface(int quadrant, int mode, const double *range, Gco_data *gco_data,
                            int *search_start, int *next_id, int parent_surface, int *surface, double *offset);

// ---- edges along grid lines ---------------------------------------------------------------------
// Fills slots of the new face from *slot on along the grid from the end of
// one curve (start_line, start_param, start_vertex) to the start of the next
// (end_line, end_param, end_vertex), cutting pieces where a curve of another
// quadrant starts on the line; *slot ends past the last piece. 0, or -1.
int build_grid_boundary(int start_line, double start_param, int start_vertex, int end_line, double end_param,
                        int end_vertex, const double *range, int quadrant, int mode, Gco_face *new_face,
                        int *slot, int parent_surface, int new_face_id, const Gco_face *parent_face,
                        const Split_curve_tables *tables, Gco_data *gco_data, int *search_start,
                        int *next_id, int *corners, Grid_edge_table *edges);
// The vertex at an end (-1 start, +1 end) of the edge use of the parent
// face's slot; unchanged output for a slot without an edge.
void split_curve_end_vertex(Gco_data *gco_data, const Gco_face *parent_face, int slot, int end, int *vertex);
// One piece on line from a to b: end is a corner index (0..3) or minus a
// vertex id. Reuses the table's edge running the other way, else makes one.
int add_grid_edge(double a, double b, int line, const double *range, int start_vertex, int end,
                  int *corners, Gco_data *gco_data, int *search_start, int *next_id, int parent_surface,
                  int new_face_id, Grid_edge_table *edges, Gco_face *new_face, int slot);
// The straight uv line on line from position a to b; null on failure.
Gco_pcurve *create_grid_uv_line(int line, double a, double b, const double *range);
// The iso curve on line from a to b and its edge between the vertices,
// declaring nface uses (faces: nface ids). 0 with *edge, or -1.
int create_grid_edge(double a, double b, int line, const double *range, int surface, Gco_data *gco_data,
                     int *search_start, int *next_id, int nface, int start_vertex, int end_vertex,
                     const int *faces, int *edge);

// ---- faces of the split ---------------------------------------------------------------------------
// Builds the face of the loop that starts with start_curve: *new_face_id 0
// for the first face (it takes face_id, the parent's), otherwise a new id is
// given. face is the parent face's data (the driver's copy); offset gets
// (u0, v0) of the new surface copy. 0, or -1.
int assemble_quadrant_face(Gco_data *gco_data, int face_id, int *search_start, int *next_id, int ncurves,
                           int *quadrants, int *end_codes, double *line_params, int mode, const double *range,
                           int *corners, int start_curve, int *used, int *new_face_id, Gco_face *face,
                           Grid_edge_table *grid_edges, double *offset);
// The loop's curves in order (room for tables->count) and the number of
// grid pieces it needs. 0, or -1.
int trace_quadrant_domain(int start, Split_curve_tables *tables, int mode, const double *range, int *used,
                          int *loop, int *nloop, int *pieces);
// The next curve of the loop from position x on line and the number of grid
// pieces to reach it. 0, or -1.
int find_next_grid_curve(int line, double x, int quadrant, const Split_curve_tables *tables, int mode,
                         const double *range, int *next, int *pieces);
// Quadrant 1 of a face closed both ways whose curves touch no grid line: a
// face of four grid edges put in the parent's record. 0, or -1.
int create_first_quadrant_face(Gco_data *gco_data, int *search_start, int *next_id, const double *range,
                               int *corners, int face_id, Gco_face *face, int *quadrants, int *end_codes,
                               double *line_params, Grid_edge_table *grid_edges, double *offset);

// ---- faces of empty quadrants ------------------------------------------------------------------------
// One face per chain of grid edges that only one face uses; each face made
// is appended to faces, its quadrant to quadrants and its surface offset
// (two doubles) to offsets. 0, or -1 with a message.
int create_free_edge_faces(Grid_edge_table *grid_edges, int *corners, Gco_data *gco_data, int face_id,
                           int surface_id, int *search_start, int *next_id, const double *range,
                           std::vector<double> *offsets, std::vector<int> *faces, std::vector<int> *quadrants);
// The entries (table indices) of the chain through entry, from the corner
// at its end back to the corner at its start, and both corners. 0, or -1.
int trace_free_edge_chain(int entry, const Grid_edge_table *edges, const int *corners, std::vector<int> *chain,
                          int *end_corner, int *start_corner);
// The walk's next corner after coming from corner from and reaching corner
// to in direction: the next corner, direction, quadrant and line. 0, or -1.
int next_free_edge_corner(int from, int to, int direction, int *next, int *next_direction, int *quadrant,
                          int *line);
// The entries that make up the side from corner a to corner b. 0 (perhaps
// with none), or -1.
int collect_free_edge_side(int a, int b, int direction, int line, const Grid_edge_table *edges,
                           const int *corners, std::vector<int> *side);
// Builds and stores the face of the entry list. 0, or -1.
int fill_free_edge_face(Grid_edge_table *edges, const std::vector<int> &entries, const int *corners,
                        const double *range, Gco_data *gco_data, int *search_start,
                        int *next_id, int parent_surface, int face_id);
// Makes the edge of an entry still without one and puts it in the slot. 0, or -1.
int add_free_edge(Grid_edge_table *edges, int entry, const int *corners, const double *range,
                  Gco_data *gco_data, int *search_start, int *next_id, int parent_surface, int face_id,
                  Gco_face *face, int slot);
// The positions from and to on the side between two corner vertices and its
// line code. 0, or -1 with a message.
int free_edge_side_range(const int *corners, int start_vertex, int end_vertex, int direction,
                         const double *range, double *from, double *to, int *line);

// ---- clean-up -------------------------------------------------------------------------------------------
// Deletes closed single-use split edges shorter than 0.01 mm.
void remove_small_split_edges(Grid_edge_table *grid_edges, Gco_data *gco_data);
// Closes gaps where consecutive edges of the face's loops end at nearby
// vertices. 0, or -1.
int close_split_face_vertex_gaps(Gco_data *gco_data, int face, double tolerance);
