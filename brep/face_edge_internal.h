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
// Whether any slot of the face holds a uv curve. A face counts as having
// none only when every slot is empty: a driver that is still running has
// its degenerate slots empty until their neighbours are built.
bool face_has_uv_curves(const Gco_face *face);

// The uv curves of a face that had none, built for one look at it (its uv
// area, the wrap sense of a loop). When the look ends, on every way out,
// they are freed again and the record's id gets back the value it had, so
// that the failure mark of a build (-9999, or -9998 for a face tried
// again) does not outlive the curves it was about: the writers would drop
// a face that was only looked at. A face that had curves is left alone.
class Uv_curves_for_a_look {
public:
    Uv_curves_for_a_look(Gco_data *gco_data, int face_id);
    ~Uv_curves_for_a_look();
    Uv_curves_for_a_look(const Uv_curves_for_a_look &) = delete;
    Uv_curves_for_a_look &operator=(const Uv_curves_for_a_look &) = delete;
    // True when the face had no uv curve: the caller builds them.
    bool made() const { return made_; }

private:
    Gco_data *gco_data_;
    int face_id_;
    int he_id_;
    bool made_;
};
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
