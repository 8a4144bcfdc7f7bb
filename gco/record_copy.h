// Records and copies of counted arrays for the record families of the
// entity library (topology, solids, annotations, facetted solids, structure
// entities and feature primitives): every record and array is taken through
// the library's allocation wrapper, so that the out-of-memory paths can be
// run in tests and any routine of the family may release it with free().
#pragma once

#include <cstddef>
#include <cstring>

#include "gco/library.h"

// A zeroed record from the wrapper; null after GCO_ERR 6 under routine's name.
template <class T>
T *gco_new_record(const char *routine)
{
    T *record = static_cast<T *>(gco_calloc(1, sizeof(T)));
    if (!record) print_gco_error(GCO_ERR_MALLOC, routine);
    return record;
}

// A new copy of the n elements at source; null when n is 0 or less, when
// source is null or when storage is exhausted (tell the cases apart by the
// arguments).
template <class T>
T *gco_copy_array(const T *source, long long n)
{
    if (n <= 0 || !source) return nullptr;
    T *copy = static_cast<T *>(gco_malloc(sizeof(T) * static_cast<size_t>(n)));
    if (copy) std::memcpy(copy, source, sizeof(T) * static_cast<size_t>(n));
    return copy;
}

// A zero-filled array of n elements; null when n is 0 or less or storage is
// exhausted.
template <class T>
T *gco_new_array(long long n)
{
    if (n <= 0) return nullptr;
    return static_cast<T *>(gco_calloc(static_cast<size_t>(n), sizeof(T)));
}
