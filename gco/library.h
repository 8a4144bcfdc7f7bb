// The entity library's conventions: the GCO_ERR codes and their printer, the
// structure-kind and content tests that every copy and free routine runs
// first, the create-mode codes, and the allocation wrapper through which the
// library takes its storage (with a test-only switch that makes an
// allocation fail, so that the out-of-memory paths can really be run).
#pragma once

#include <cstddef>

// ---- error codes --------------------------------------------------------------------
// Printed by print_gco_error with the text of the code; 0 and 5 are never reported.
enum GCO_ERR : int {
    GCO_ERR_NONE = 0,          // "NO ERROR FOUND"
    GCO_ERR_BAD_OBJECT = 1,    // "BAD OBJECT TYPE"
    GCO_ERR_BAD_CREATE = 2,    // "BAD ARGUMENT SENT TO CREATELIB"
    GCO_ERR_BAD_MODIFY = 3,    // "BAD ARGUMENT SENT TO MODIFYLIB"
    GCO_ERR_BAD_COPY = 4,      // "BAD ARGUMENT SENT TO COPYLIB"
    GCO_ERR_BAD_POINTER = 5,   // "BAD GCO POINTER FOUND"
    GCO_ERR_MALLOC = 6,        // "MALLOC / REALLOC RETURNED A NULL POINTER"
    GCO_ERR_NULL_POINTER = 7   // "NULL POINTER"
};

// Writes "\n%GCO_ERR% <code> in Function [<routine>]\n [<text>]\n" to the standard output.
void print_gco_error(int code, const char *routine);

// ---- structure kinds ------------------------------------------------------------------
// The kinds the kind test knows: the entity type codes 1-4, 6-10, 13-16, 46 and 48,
// the header, relation list, attribute list and generator, and 5, 12, 21 (unused).
enum Gco_struct_kind : int {
    GCO_KIND_HEADER = 17,
    GCO_KIND_RELATIONS = 18,
    GCO_KIND_ATTRIBUTES = 19,
    GCO_KIND_GENERATOR = 20
};

// 0 when kind is a known structure kind and both address and *address are
// non-null; -1 otherwise. address is the address of a structure pointer.
int check_gco_structure(int kind, const void *address);
// -1 when the structure holds what its copy needs, 0 when it is empty (a null
// structure counts as empty); unknown kinds report GCO_ERR 1 and give 0.
int check_null_structure(int kind, const void *address);

// ---- creation codes --------------------------------------------------------------------
// The first argument of the create routines: 0 (mostly also -1) makes an empty
// or default structure, the type's own code fills it from the arguments.
enum Gco_create_mode : int {
    GCO_CREATE_EMPTY = 0,
    GCO_CREATE_DEFAULT = -1,
    GCO_CREATE_POINT = 100, GCO_CREATE_POINT_ARRAY = 101,
    GCO_CREATE_ARC = 200, GCO_CREATE_ELLIPSE = 204, GCO_CREATE_HYPERBOLA = 206,
    GCO_CREATE_PARABOLA = 208,
    GCO_STRING_INLINE = 300, GCO_STRING_ARRAY = 301, GCO_STRING_LINE = 302,
    GCO_STRING_LINE_ARRAY = 303, GCO_STRING_END = 304,
    GCO_CREATE_TEXT = 500,
    GCO_CREATE_HEADER = 600, GCO_CREATE_HEADER_TYPE = 601,
    GCO_CREATE_DESIGN = 900,
    GCO_CREATE_DRAWING = 1000,
    GCO_CREATE_VIEW = 1600, GCO_CREATE_VIEW_PLACED = 1601, GCO_CREATE_VIEW_FULL = 1602,
    GCO_CREATE_RELATIONS = 1700, GCO_CREATE_RELATIONS_ARRAY = 1701,
    GCO_CREATE_RELATIONS_VALUES = 1703,
    GCO_CREATE_ESPACE = 1800,
    GCO_CREATE_ATTRIBUTES = 1900, GCO_CREATE_ATTRIBUTES_COPY = 1901,
    GCO_CREATE_ATTRIBUTES_ARRAYS = 1902,
    GCO_CREATE_PLANE = 2500,
    GCO_CREATE_DETAIL = 2700, GCO_CREATE_GROUP = 2701, GCO_CREATE_DITTO = 2710,
    GCO_CREATE_CYLINDER = 3000, GCO_CREATE_CYLINDER_SHORT = 3002,
    GCO_CREATE_CONE = 3100, GCO_CREATE_CONE_SHORT = 3102,
    GCO_CREATE_SPHERE = 3200, GCO_CREATE_SPHERE_SHORT = 3202,
    GCO_CREATE_TORUS = 3300, GCO_CREATE_TORUS_SHORT = 3302,
    GCO_CREATE_VIEW_3D = 3401, GCO_CREATE_VIEW_3D_SWITCHED = 3402, GCO_CREATE_VIEW_3D_FULL = 3403
};

// ---- storage -------------------------------------------------------------------------------
// Every structure of the library is taken from and given back to the C heap
// (malloc/free), so that any routine of the family may release it.
void *gco_malloc(size_t size);
void *gco_calloc(size_t count, size_t size);
void *gco_realloc(void *pointer, size_t size);
// A malloc'ed copy of text; null for a null text or when storage is exhausted.
char *gco_strdup(const char *text);
// The exceptions to the C heap: the value arrays of attributes, made and
// released by the attribute routines alone, a few per entity, and the entity
// headers, made and released by the header routines. Zeroed room
// for count items of size bytes, small arrays taken from pooled blocks (no
// heap allocation and no header of their own); null when storage is
// exhausted. gco_small_free gives it back, and takes storage from the C
// heap as well (free for anything outside the pool).
void *gco_small_calloc(size_t count, size_t size);
void gco_small_free(void *pointer);

// A new zeroed structure with its type code set; null after GCO_ERR 6 in the
// name of routine when storage is exhausted.
template <typename T> T *gco_new_structure(int gco_type, const char *routine)
{
    T *p = static_cast<T *>(gco_calloc(1, sizeof(T)));
    if (!p) {
        print_gco_error(GCO_ERR_MALLOC, routine);
        return nullptr;
    }
    p->gco_type = gco_type;
    return p;
}

// Test-only: when set to n > 0, the n-th following allocation through the
// wrapper fails (and the switch disarms). 0 leaves every allocation alone.
extern long &gco_alloc_fail_countdown;
// Counts one allocation against the switch: true when it is the one to
// fail. For allocations of the layers above that do not go through the
// wrapper (their records made with new), so that tests reach their
// failure paths too.
bool gco_allocation_fails_now(void);

// The library's run state and its reset (reset_gco_state).
#include "gco/gco_state.h"
