// Helpers shared by the face edge data files of brep/: checked views of
// records as faces, edges and vertices, the slot sequence of a face, the
// ends and control points of uv curves with their origin, and the removal
// and insertion of slots. Not for use outside brep/.
#pragma once

#include "brep/edge_uv_internal.h"
#include "gco/gco.h"
#include "gco/topology.h"

struct Gco_pcurve;

namespace face_edge {

template <typename T> T *record_as(Gco_data *gco_data, int id, int type)
{
    return edge_uv::record_type(gco_data, id) == type ? static_cast<T *>(gco_data[id].entity) : nullptr;
}
inline Gco_face *face_record(Gco_data *gco_data, int id) { return record_as<Gco_face>(gco_data, id, GCO_FACE); }
inline Gco_edge *edge_record(Gco_data *gco_data, int id) { return record_as<Gco_edge>(gco_data, id, GCO_EDGE); }
inline Gco_vertex *vertex_record(Gco_data *gco_data, int id)
{
    return record_as<Gco_vertex>(gco_data, id, GCO_VERTEX);
}

// Frees a slot's uv curve when it has one (the entity library reports a
// free of nothing as an error).
void release_uv_curve(Gco_pcurve **curve);

// Sum of nedges over all loops (0 for a face without arrays).
int total_slots(const Gco_face *face);
// Index of the first slot of loop (loops before it summed).
int loop_first_slot(const Gco_face *face, int loop);
// The loop holding slot, with the slot's position in it; -1 when none.
int slot_loop(const Gco_face *face, int slot, int *position);

// Control point i of the uv curve plus its origin (x = u, y = v); i may be
// negative to count from the end (-1 the last).
void uv_control_point(const Gco_pcurve *c, int i, double *uv);
inline void uv_start(const Gco_pcurve *c, double *uv) { uv_control_point(c, 0, uv); }
inline void uv_end(const Gco_pcurve *c, double *uv) { uv_control_point(c, -1, uv); }

// Frees the slot's uv curve and closes the slot arrays over it; the loop's
// count drops by one (the loop stays even when it becomes empty).
void remove_face_slot(Gco_face *face, int loop, int slot);
// Grows the slot arrays by one and opens an entry right after slot
// (edge 0, direction 1, no curve); nedges of loop rises. 0, or -1 when
// storage runs out (nothing changed).
int open_face_slot_after(Gco_face *face, int loop, int slot);

// The edge's parameter range on its curve as [low, high]; false when it
// cannot be found.
bool edge_range(Gco_data *gco_data, int edge_id, double *lo, double *hi);

// Frees the record's data, attributes and relations by hand and marks it
// deleted (he_id -1, header type 0) without touching tg_id.
void free_and_clear_by_hand(Gco_data *gco_data, int id);

}  // namespace face_edge
