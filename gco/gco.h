// The GCO model: the block of entity records that read legs fill, the
// geometry and B-rep code works on in place, and write legs walk. This header
// holds the records, the header and relation routines and the block routines;
// it is the one header callers include: the library's conventions, the
// attributes and every entity type's data with its create, copy and free
// routines come with it from the headers included at the end.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- entity type codes ------------------------------------------------------------
enum Gco_entity_type : int {
    GCO_POINT = 1, GCO_CONIC = 2, GCO_STRING = 3, GCO_TEXT = 4, GCO_PCURVE = 6,
    GCO_PSURFACE = 7, GCO_TCYLINDER = 8, GCO_SREVOLUTION = 9, GCO_RSURFACE = 10,
    GCO_DIMENSION = 11, GCO_DESIGN = 13, GCO_DRAWING = 14, GCO_VIEW = 15, GCO_ESPACE = 16,
    GCO_PLANE = 22, GCO_VERTEX = 23, GCO_EDGE = 24, GCO_FACE = 25, GCO_BSOLID = 26,
    GCO_OPEN_SOLID = 27, GCO_FSOL = 28, GCO_PSOL = 29, GCO_CSOL = 30, GCO_CYLINDER = 31,
    GCO_CONE = 32, GCO_SPHERE = 33, GCO_TORUS = 34, GCO_DETAIL = 35, GCO_DITTO = 36,
    GCO_DIMENSION2 = 37, GCO_XHATCH = 38, GCO_CST = 39, GCO_CONSTRAINT = 40, GCO_SKETCH = 41,
    GCO_EXPRESSION = 42, GCO_ANALYSIS = 43, GCO_COMP_CRV = 44, GCO_GROUP = 45,
    GCO_VIEW_3D = 46, GCO_FSOL2 = 47, GCO_MATERIAL = 48
};

// ---- entity header and relations ---------------------------------------------------
struct Gco_entity_header {
    signed char entity_type;  // Gco_entity_type; 0 in an empty or cleared header
    int32_t layer_number;
    char realm;               // 'm' model, 'v' view, 'd' drawing sheet
    int32_t realm_id;
    char status;              // 'y' / 'n'
    char visible;             // 'y' / 'n'
    char usage;               // 'n' standalone, 'g' subordinate, 't' moved group member
};

struct Gco_relation {
    char kind;
    int32_t id;
    int32_t value;
};

struct Gco_relations {
    int16_t count;
    Gco_relation *records;
};

struct Gco_attributes;

// ---- the block and its records -------------------------------------------------------
// Field order and types are a binary interface: the same layout is handed to
// the outside CATIA V5 library.
struct Gco_data {
    int32_t he_id;            // >= 0 in use, -1 vacant or cleared, -999 deleted
    int32_t tg_id;
    Gco_entity_header *header;
    Gco_relations *relations;
    Gco_attributes *attributes;
    void *entity;             // the type's data; begins with its gco_type
};

struct GCO_block_struct {
    Gco_data *gco_data;
    int32_t num_ents;
    int32_t nalloc;
    int32_t read_leg_code;    // 1 CATIA V4, 10 GCO viewer file
};

// The outside library relies on these: 40-byte records, the block's fields in order.
static_assert(sizeof(void *) != 8 || sizeof(Gco_data) == 40, "Gco_data is a 40-byte record");
static_assert(offsetof(GCO_block_struct, num_ents) == sizeof(Gco_data *), "block layout");
static_assert(offsetof(GCO_block_struct, read_leg_code) == offsetof(GCO_block_struct, nalloc) + 4,
              "block layout");

constexpr int32_t GCO_ID_VACANT = -1;
constexpr int32_t GCO_ID_DELETED = -999;

// ---- block routines --------------------------------------------------------------------
// Callers grow the block before they append; growth moves the array, so every
// pointer into gco_data taken before it is re-read after it. 0, or -1 with the
// block unchanged.
int grow_gco_data(GCO_block_struct *block, int n);
// Frees the record's data through its type's free routine; header, relations
// and attributes stay.
void free_entity_data(Gco_data *gco_data, int index);
// Keeps the header (entity type 0); he_id -1, tg_id -999. -1 for a negative index.
int clear_entity(Gco_data *gco_data, int index);
// Releases everything of the record; both ids -999. -1 for a negative index.
int delete_gco_entity(Gco_data *gco_data, int index);
// Appends copies of the listed records to the target; types this copy does
// not handle are reported and skipped. 0, or -1 when the target cannot grow.
int copy_entity_list(Gco_data *source, const int *ids, int count, GCO_block_struct *target);
// Copies one record into an existing target slot. 0, or -1 for a type it does
// not copy, a header that cannot be copied or a group that cannot be made.
int copy_gco_data_entity(Gco_data *source, int source_index, Gco_data *target, int target_index);

// ---- header and relation routines --------------------------------------------------------
// create_entity_header(600, type, layer, realm, status, visible, usage): the
// chars are passed as ints; 601 takes the type only, 0 and -1 nothing. The mode
// is compared as a 16-bit value.
Gco_entity_header *create_entity_header(int mode, ...);
Gco_entity_header *copy_entity_header(Gco_entity_header **header);
void free_entity_header(Gco_entity_header **header);
// create_relations(1700, count, {id, kind, value}...), (1701, count, records),
// (1703, count, id, kind, values); 0 and -1 give an empty list.
Gco_relations *create_relations(int mode, ...);
Gco_relations *copy_relations(Gco_relations **relations);
void free_relations(Gco_relations **relations);

#include "gco/library.h"
#include "gco/attributes.h"
#include "gco/entities.h"
#include "gco/freeform.h"
#include "gco/topology.h"
#include "gco/block_ops.h"
