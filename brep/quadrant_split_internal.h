// Helpers shared by the files of the quadrant split (quadrant_grid.cpp,
// quadrant_faces.cpp, free_edge_faces.cpp, split_cleanup.cpp). Not for use
// outside brep/.
#pragma once

struct Gco_data;
struct Gco_face;
struct Grid_edge;

namespace quadrant {

// alloc_split_slot, after which the search goes on from the counter. -1
// when no record can be had.
int take_slot(Gco_data *gco_data, int *search_start, int *next_id);
// A recycled record keeps its header (the type set); any other gets a new
// one: the type, the layer, realm 'm', status and visible 'y', usage 'g'.
void set_header(Gco_data *gco_data, int id, int type, int layer);
// The layer of the record's header (0 without one).
int layer_of(Gco_data *gco_data, int id);
// A vertex with no edges at point, in a record of the split. Its id, or -1.
int make_vertex(Gco_data *gco_data, int *search_start, int *next_id, const double *point, int solid, int layer,
                int he_id);
// split_curve_end_vertex as a value (0 when the slot has no edge).
int slot_vertex(Gco_data *gco_data, const Gco_face *face, int slot, int end);
// A curve end code on the line or its twin (codes 4 apart are one line).
bool on_line(int code, int line);
// The second face takes the table entry's edge into slot, used reversed:
// the edge names the face second and the entry is spent. false when the
// entry names no edge.
bool take_edge_reversed(Gco_data *gco_data, Grid_edge &entry, Gco_face *face, int slot, int face_id);

}  // namespace quadrant
