// The B-rep elements of the CATIA V4 model file: the edge elements of a
// face (its uv trimming curves as polynomial segments local to the support
// surface's patches, in a ring with the edge's 3D curve element or its
// partner edge), the face element with the services its creator calls
// (edge-curve table, loop continuity, boundary polygons and hatch lines,
// centre point), and the skin element listing faces with their senses.
//
// Words of records already in the streams are read and patched by 1-based
// stream word (word k of the record at position p is stream word
// 2p - 1 + k). Every word read back is checked before anything is patched:
// a stream that does not hold what the ring or the count expects gives the
// code named below and leaves the streams as they were.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "catia4/write/records/elements/edge_geometry.h"
#include "catia4/write/records/elements/face_hatch.h"

#include "gco/gco.h"

struct Gco_pcurve;

// ---- edge records -------------------------------------------------------------------------------------

constexpr int EDGE_DATA_UNREAD = 960;
constexpr int EDGE_CURVE_LINK_UNREAD = 961;
constexpr int EDGE_RING_PREVIOUS_UNREAD = 962;
constexpr int EDGE_RING_NEXT_UNREAD = 963;
constexpr int EDGE_NEXT_TYPE_UNREAD = 964;
constexpr int EDGE_NEXT_LINK1_UNREAD = 965;
constexpr int EDGE_NEXT_LINK2_UNREAD = 966;
constexpr int EDGE_SURFACE_DATA_UNREAD = 967;
constexpr int EDGE_SURFACE_TYPE_UNREAD = 968;
constexpr int EDGE_SURFACE_COUNT_UNREAD = 969;
constexpr int EDGE_RING_UNWRITTEN = 970;
constexpr int EDGE_RING_PREVIOUS_UNWRITTEN = 971;
constexpr int EDGE_RING_NEXT_UNWRITTEN = 972;
constexpr int EDGE_NEXT_UNWRITTEN = 973;
constexpr int EDGE_SURFACE_COUNT_UNWRITTEN = 974;
constexpr int EDGE_RING_WORDS_DIFFER = 980;
constexpr int EDGE_RING_NOT_EDGE = 981;
constexpr int EDGE_RING_NOT_BACK = 990;

// The edge geometry block, the edge DATA record and make_edge_index_record
// are declared in edge_geometry.h.
void clear_bit(uint32_t *word, int bit);
// The big-endian word at a 1-based stream word position; false when the
// stream does not hold it.
bool read_stream_word(FILE *f, long position, uint32_t *value);

// ---- face services --------------------------------------------------------------------------------

// The 3D curve elements written for face edges, by GCO curve: the pair of
// the curve's last entry (and its display total becomes the last curve's);
// 1 when the pass being written has its element, else 0.
int find_edge_curve_element(int curve, int pair[2]);
// 0, or -1 when storage runs out (the table is then emptied).
int add_edge_curve_element(int curve, const int pair[2]);
// Empties the table; every model starts with none.
void reset_edge_curve_table(void);

// The face's loops close in uv, or across a seam or a collapsed side in 3D
// within 0.1 mm. 0, or -1 after the message naming the face and edge.
int check_face_edge_continuity(Gco_data *gco, int face);
// The loops as uv polygons: 20 samples per edge and the loop's first point
// again. 0, or -1 after the message when an edge cannot be evaluated.
int face_boundary_polygons(Gco_data *gco, int face, std::vector<double> *uv, std::vector<int> *points_per_loop);
// The surface at the middle of the face's uv extents ((0.5, 0.5) without
// them); the _in_box form probes four more points when that one lies
// outside the face box (xmin, ymin, zmin, xmax, ymax, zmax).
void face_centre_point(Gco_data *gco, int face, int surface, double point[3]);
void face_centre_point_in_box(Gco_data *gco, int face, int surface, const double face_box[6], double point[3]);
// The point face_centre_point found last (the face element's identifier
// display point).
void last_face_centre(double point[3]);
// place_hatch_lines and sort_crossings are declared in face_hatch.h.

// ---- face and edge element writers ---------------------------------------------------------------

// The support surface of a face by its type (psurface, tcylinder,
// srevolution, plane); -1 for any other type. The patch counts are those
// the edges are placed on (1 and 1 for a plane).
int create_face_surface(int model, Gco_data surface, int nurbs, int slots[2], int *patches_u, int *patches_v);
// The face's boundary block (its iso-line data) into the writer's slot for
// its face element; 0 or -1.
int build_face_boundary_polygons(Gco_data *gco_data, int face, int surface);
// An edge's 3D curve: checked only (0, or -1 to -3 after the message), or
// written as its curve element (the curve writer's result; -1 for an
// entity other than a conic, string or pcurve).
int check_edge_curve(Gco_data curve, int direction);
int create_edge_curve(int model, Gco_data curve, int direction, int slots[2]);
// first and second: on entry the partner edge elements (0 none), on return
// this edge's elements. The uv curve is reversed and restored for an edge
// used against its 3D curve.
int wr_edg_catia(int model, const int surface[2], Gco_pcurve *uv, int direction, int *first, int *second,
                 const int curve[2], int patches_u, int patches_v);
// The face element from the loop table (edges with an edge entity per loop)
// and the edge elements (normal passes, then repeat passes). 2000 for a
// face without edges (nothing written).
void write_face_element(int loops, const int *counts, const int *edge_elements, int slots[2], int *result);

// ---- skin records -----------------------------------------------------------------------------------

// The skin's DATA record: "*SKI" and the skin counter, the senses (+1, -1)
// of its F faces, the skin centre (catia_writer.skin_centre, the
// identifier's display point) and display settings of skins, and the
// pending view block. The third argument is not read. 0, 1 or 1001.
int make_skin_data_record(int F, const int *faces, const double *unused, const int *senses, int *size,
                          uint8_t **record);
// Links the F face elements (DATA positions) and raises each one's reference
// count; data_position = the skin's. 0, 3, 951 (a face's DATA word), 952 /
// 953 (its count unread / unwritten), or the pointer list's code. A skin
// that fails counts in none of its faces.
int make_skin_index_record(uint8_t **record, int data_size, const int *faces, int F, int *data_position);
// The identifier of the element whose DATA record is at p, as stored (EBCDIC
// on MVS), at most size bytes; length 0 when it has none. error 901 when a
// word of the record cannot be read.
void read_element_ident(int p, int *length, char *ident, int size, int *error);
