// Helpers shared by the sewing files: typed access to records, slot counts
// and the debug switch of the current sewing call.
#pragma once

#include "brep/brep_state.h"
#include "gco/gco.h"

#include <cmath>
#include <vector>

namespace sew {

// On while a sewing call runs with KS_DEBUG_SEW_SOLID set (the run state's
// sew_debug).
inline bool debug_on() { return brep_state.sew_debug != 0; }

inline int type_of(const Gco_data *gco_data, int id)
{
    return id >= 0 && gco_data[id].header ? gco_data[id].header->entity_type : 0;
}

template <class T>
T *get(Gco_data *gco_data, int id, int type)
{
    if (id < 0 || !gco_data[id].header || gco_data[id].header->entity_type != type) return nullptr;
    return static_cast<T *>(gco_data[id].entity);
}

inline Gco_vertex *vertex(Gco_data *g, int id) { return get<Gco_vertex>(g, id, 23); }
inline Gco_edge *edge(Gco_data *g, int id) { return get<Gco_edge>(g, id, 24); }
inline Gco_face *face(Gco_data *g, int id) { return get<Gco_face>(g, id, 25); }
inline Gco_brep *body(Gco_data *g, int id)
{
    const int t = type_of(g, id);
    return t == 26 || t == 27 ? static_cast<Gco_brep *>(g[id].entity) : nullptr;
}

inline double distance3(const double *a, const double *b)
{
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

inline int slot_count(const Gco_face *f)
{
    int n = 0;
    for (int d = 0; f && f->nedges && d < f->ndom; ++d) n += f->nedges[d];
    return f && f->edgeptr ? n : 0;
}

inline int body_face_count(const Gco_brep *b)
{
    int n = 0;
    for (int s = 0; b && b->nfaces && s < b->nshells; ++s) n += b->nfaces[s];
    return b && b->faceid ? n : 0;
}

// Samples of a curve with first derivatives (six doubles each, malloc'ed):
// around every knot span of a pcurve degree + pcurve_extra points, of a
// conic by its sweep when conic_by_sweep is set, else 10. 0, or a result code.
int sample_curve(Gco_data *gco_data, int curve, int pcurve_extra, bool conic_by_sweep, double **samples, int *count);

// A representative of coincident vertices: its vertex-list position, the
// number of vertices matched to it and its position.
struct Rep {
    int position;
    int matches;
    double org[3];
};

// Matches every listed vertex to the first representative within the
// tolerance, on the 100 x 100 x 100 cell grid over their box (without it
// when the box is flat in an axis); table gets -1 for a representative and
// the representative's list position for a matched vertex.
void match_vertices(Gco_data *gco_data, const std::vector<int> &verts, double tol, std::vector<int> &table,
                    std::vector<Rep> &reps);

// Deletes a record as the sewing deletes merged entities: data and header
// freed, he_id -999, the slot reusable.
void delete_record(Gco_data *gco_data, int id);

} // namespace sew
