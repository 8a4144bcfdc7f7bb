// The slot sequence of a face and the small record helpers that every face
// edge data file of brep/ shares (see face_edge_internal.h).
#include "brep/face_edge_internal.h"

#include "gco/attributes.h"
#include "gco/freeform.h"

#include <cstdlib>
#include <cstring>

namespace face_edge {

// Keeps a face's slots as one flat sequence in three parallel arrays (edgeptr, direction,
// edgecurve), which nedges divides into consecutive loops. Slot numbers therefore run over the
// whole face, and inserting or removing a slot shifts the slots of later loops too. Edits move all
// three arrays together and change the loop's count last, because the total is derived from those
// counts. The remaining helpers read curve control points, discard temporary uv curves and vacate
// records.
void release_uv_curve(Gco_pcurve **curve)
{
    if (curve && *curve) free_pcurve(curve);
}

int total_slots(const Gco_face *face)
{
    if (!face || !face->nedges) return 0;
    int n = 0;
    for (int d = 0; d < face->ndom; ++d) n += face->nedges[d] > 0 ? face->nedges[d] : 0;
    return n;
}

bool face_has_uv_curves(const Gco_face *face)
{
    if (!face || !face->edgecurve) return false;
    for (int s = 0, n = total_slots(face); s < n; ++s)
        if (face->edgecurve[s]) return true;
    return false;
}

// made_ is fixed before the caller builds anything: true means the face had no uv curve in any
// slot, so whatever the destructor finds later is temporary.
Uv_curves_for_a_look::Uv_curves_for_a_look(Gco_data *gco_data, int face_id)
    : gco_data_(gco_data), face_id_(face_id), he_id_(gco_data[face_id].he_id),
      made_(!face_has_uv_curves(face_record(gco_data, face_id)))
{
}

Uv_curves_for_a_look::~Uv_curves_for_a_look()
{
    if (!made_) return;
    // The face is looked up again by id instead of keeping a pointer across the caller's build.
    Gco_face *f = face_record(gco_data_, face_id_);
    if (f && f->edgecurve)
        for (int s = 0, n = total_slots(f); s < n; ++s) release_uv_curve(&f->edgecurve[s]);
    gco_data_[face_id_].he_id = he_id_;
}

int loop_first_slot(const Gco_face *face, int loop)
{
    int k = 0;
    for (int d = 0; d < loop && d < face->ndom; ++d) k += face->nedges[d];
    return k;
}

// With loop counts 3 and 2, slot 4 gives loop 1 and position 1; a slot outside every loop gives -1
// and leaves position unset.
int slot_loop(const Gco_face *face, int slot, int *position)
{
    int k = 0;
    for (int d = 0; face && face->nedges && d < face->ndom; ++d) {
        if (slot >= k && slot < k + face->nedges[d]) {
            if (position) *position = slot - k;
            return d;
        }
        k += face->nedges[d];
    }
    return -1;
}

void uv_control_point(const Gco_pcurve *c, int i, double *uv)
{
    if (!c || c->npoints < 1 || !c->points) {
        uv[0] = uv[1] = 0.0;
        return;
    }
    // Negative indices count from the end: with 5 points, -2 reads point 3. Indices still out of
    // range are clamped to the first or last point.
    if (i < 0) i += c->npoints;
    if (i < 0) i = 0;
    if (i >= c->npoints) i = c->npoints - 1;
    // Points are stored four doubles apart and relative to origin, so shifting a curve by a period
    // only has to change origin.
    uv[0] = c->points[4 * i] + c->origin[0];
    uv[1] = c->points[4 * i + 1] + c->origin[1];
}

void remove_face_slot(Gco_face *face, int loop, int slot)
{
    const int total = total_slots(face);
    if (slot < 0 || slot >= total) return;
    release_uv_curve(&face->edgecurve[slot]);
    for (int k = slot; k + 1 < total; ++k) {
        face->edgeptr[k] = face->edgeptr[k + 1];
        face->direction[k] = face->direction[k + 1];
        face->edgecurve[k] = face->edgecurve[k + 1];
    }
    // The last pointer was copied down one place, so clearing it keeps one curve from being owned
    // by two slots.
    face->edgecurve[total - 1] = nullptr;
    face->nedges[loop]--;
}

int open_face_slot_after(Gco_face *face, int loop, int slot)
{
    const int total = total_slots(face);
    const size_t n = static_cast<size_t>(total) + 1;
    // Each array is stored back as soon as it has grown, so a later failure leaves valid pointers
    // and unchanged counts.
    int *e = static_cast<int *>(std::realloc(face->edgeptr, n * sizeof(int)));
    if (!e) return -1;
    face->edgeptr = e;
    int *dir = static_cast<int *>(std::realloc(face->direction, n * sizeof(int)));
    if (!dir) return -1;
    face->direction = dir;
    auto **c = static_cast<Gco_pcurve **>(std::realloc(face->edgecurve, n * sizeof(Gco_pcurve *)));
    if (!c) return -1;
    face->edgecurve = c;
    // Runs from the top down so that no entry is overwritten before it is copied.
    for (int k = total; k > slot + 1; --k) {
        face->edgeptr[k] = face->edgeptr[k - 1];
        face->direction[k] = face->direction[k - 1];
        face->edgecurve[k] = face->edgecurve[k - 1];
    }
    face->edgeptr[slot + 1] = 0;
    face->direction[slot + 1] = 1;
    face->edgecurve[slot + 1] = nullptr;
    face->nedges[loop]++;
    return 0;
}

void free_and_clear_by_hand(Gco_data *gco_data, int id)
{
    Gco_data &r = gco_data[id];
    free_entity_data(gco_data, id);
    r.entity = nullptr;
    if (r.attributes) free_attributes(&r.attributes);
    if (r.relations) free_relations(&r.relations);
    r.he_id = GCO_ID_VACANT;
    if (r.header) r.header->entity_type = 0;
}

}  // namespace face_edge
