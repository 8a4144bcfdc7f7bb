// Small inline helpers shared by the surface query files of the kernel:
// the angle constants of the kernel,
// 3-vector arithmetic written out for the hot loops, and the view of a
// record of the block as a surface of a given type. Not for use outside
// geometry/.
#pragma once

#include "gco/gco.h"
#include "platform/math_constants.h"

#include <cmath>

namespace surface_query {

inline double dot3(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline void sub3(const double *a, const double *b, double *out)
{
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}
inline void cross3(const double *a, const double *b, double *out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
inline double dist2(const double *a, const double *b)
{
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return dot3(d, d);
}
// Queries refuse non-finite points: a NaN compares false everywhere and
// would walk span searches and iterations off their arrays.
inline bool finite3(const double *a) { return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]); }
inline void copy3(const double *a, double *out)
{
    out[0] = a[0];
    out[1] = a[1];
    out[2] = a[2];
}

inline void set_box(double *box, double umin, double vmin, double umax, double vmax)
{
    box[0] = umin;
    box[1] = vmin;
    box[2] = umax;
    box[3] = vmax;
}

// The entity type of a record in use, or 0 when the record has no header
// or no data.
inline int record_type(const Gco_data *gco_data, int id)
{
    if (!gco_data || id < 0) return 0;
    const Gco_data &r = gco_data[id];
    if (!r.header || !r.entity) return 0;
    return r.header->entity_type;
}

// The two points of a string of one section with exactly two points, or false.
inline bool string_two_points(const Gco_string *s, const double **p0, const double **p1)
{
    if (!s || s->nsections != 1 || !s->sections || s->sections[0].npoints != 2 || !s->sections[0].points) return false;
    *p0 = s->sections[0].points;
    *p1 = s->sections[0].points + 3;
    return true;
}

// Whether the psurface's segment table holds its knots and iso-curves (a
// table made for the cell tree alone holds neither).
inline bool psurface_iso_table_made(const Gco_psurface *ps)
{
    return ps->segment_data && !ps->segment_data->cells_only;
}

}  // namespace surface_query
