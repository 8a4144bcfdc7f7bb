// The GCO model: the block of entity records that read legs fill, the
// geometry and B-rep code works on in place, and write legs walk. This header
// holds the records and the block routines; every entity type's data and its
// create, copy and free routines are declared in the per-type groups below.
#pragma once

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

constexpr int32_t GCO_ID_VACANT = -1;
constexpr int32_t GCO_ID_DELETED = -999;

// ---- block routines --------------------------------------------------------------------
int grow_gco_data(GCO_block_struct *block, int n);
void free_entity_data(Gco_data *gco_data, int index);
int clear_entity(Gco_data *gco_data, int index);
int delete_gco_entity(Gco_data *gco_data, int index);

// ---- header and relation routines --------------------------------------------------------
Gco_entity_header *create_entity_header(short mode, ...);
Gco_entity_header *copy_entity_header(Gco_entity_header **header);
void free_entity_header(Gco_entity_header **header);
