// Small helpers shared by the face reader, the loop checks and the topology
// of exact solids: typed access to block slots that checks the slot's type
// first, and the model-unit tolerances.
#pragma once

#include "gco/gco.h"
#include "runtime/options.h"

namespace cat_faces {

inline int slot_type(const Gco_data *gco_data, int id)
{
    const Gco_data &slot = gco_data[id];
    return slot.header ? slot.header->entity_type : 0;
}

// The slot's data when it holds an entity of that type, else null.
template <typename T> T *slot_as(Gco_data *gco_data, int id, int type, int n = -1)
{
    if (id < 0 || (n >= 0 && id >= n)) return nullptr;
    if (slot_type(gco_data, id) != type || !gco_data[id].entity) return nullptr;
    return static_cast<T *>(gco_data[id].entity);
}

// Millimetres per model unit, 1 when unset.
inline double unit_factor()
{
    return translator_options.units > 0.0 ? translator_options.units : 1.0;
}

// That many millimetres in model units.
inline double mm(double value)
{
    return value / unit_factor();
}

inline double dist2(const double *a, const double *b)
{
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace cat_faces
