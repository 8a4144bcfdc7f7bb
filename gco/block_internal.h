// What the block copy, the detail block copy and the block move share: the
// table that gives every copied or moved entity its new gco id, the
// renumbering of the gco ids held inside entity data and attributes, and the
// walk over everything an entity reaches (a body's topology, a primitive's
// features, a sketch's dimensions ...). Private to those three routines.
#pragma once

#include <vector>

#include "gco/gco.h"

// ---- id tables ------------------------------------------------------------------------------------
// table[id - lo] is the new id of old id, -1 for an entity not copied. An id
// outside lo .. lo + size - 1 is kept (ID_OUTSIDE_KEEP) or becomes -1
// (ID_OUTSIDE_DROP).
constexpr int ID_OUTSIDE_KEEP = 0;
constexpr int ID_OUTSIDE_DROP = 1;

struct Id_map {
    const int *table;
    int lo;
    int size;
    int outside;
};

int map_id(const Id_map *map, int id);
// True when id lies inside the table.
bool id_in_table(const Id_map *map, int id);

// Attribute codes whose first value is a gco id.
constexpr int ATTR_REFERENCED_ENTITY = 60010;
constexpr int ATTR_DIMENSION_ENTITY = 30301;
constexpr int ATTR_DIMENSION_OWNER = 30311;

// ---- renumbering --------------------------------------------------------------------------------------
// Which of the three routines renumbers: they differ in which referenced
// entities become subordinate and in a few attribute rules.
enum Renumber_mode { RENUMBER_BLOCK_COPY, RENUMBER_DETAIL_COPY, RENUMBER_MOVE };

struct Renumber_context {
    Id_map map;
    Renumber_mode mode;
    Gco_data *target;        // the records the new ids name
    int target_count;
    std::vector<int> dim2_ids;   // new ids of the dimension2s that copied sketches name
};

// Renumbers the gco ids held by the data of the target record (already
// copied or handed over) by its header's entity type. 0; -1 for a type whose
// data holds ids this code does not know (the callers refuse those first).
int renumber_entity_data(Renumber_context *c, Gco_data *record);
// The ids held in the record's attributes: 60010 always, 30311 and 30301 for
// dimension2 and view_3d records.
void renumber_attribute_ids(Renumber_context *c, Gco_data *record);
// The he_id of every datum of each collected dimension2.
void renumber_sketch_datums(Renumber_context *c);

// ---- what an entity reaches -------------------------------------------------------------------------------
struct Reach_walk {
    Gco_data *gco_data;
    int count;               // records that may be read
    bool range_step;         // also the 30301 values of dimension2 members
    void (*visit)(Reach_walk *walk, int id);
    int lo, hi;              // the range walk widens these
    int *table;              // the marking walk writes 1 at table[id - lo] for lo..hi
};

// Starts a walk: every group is expanded at most once per walk.
void begin_reach_walk(Reach_walk *walk);
// The member and everything it reaches (itself, a body's topology, a
// primitive's features, group members recursively ...).
void reach_member(Reach_walk *walk, int member);
// The faces of the body with their surfaces and edges; forward edges with
// their curves and vertices, reversed edges alone.
void reach_body(Reach_walk *walk, int body);
// Visit routines: widen lo/hi, or mark table entries.
void widen_range(Reach_walk *walk, int id);
void mark_table(Reach_walk *walk, int id);

// Numbers the records a block copy or move carries: every live record and
// the topology of its bodies (whatever the members' he_id), from the
// target's num_ents on, in source order; table gets the new id of each
// source record or -1. The target grows to hold them. The number carried,
// or -1 (refusal reported with the type) when a record of a
// type that cannot be carried is met, or when the target cannot grow;
// nothing is made or handed over before this answer.
int number_block_records(Gco_data *src, int n, GCO_block_struct *target, std::vector<int> *table,
                         const char *refusal);

// The live-record test of the block copy and the move: header, he_id of 0 or
// more and data.
bool is_copyable_record(const Gco_data *record);
// True when the type's data can be copied (block copy) or handed over with
// its ids renumbered (move).
bool is_block_copy_type(int type);
// A new copy of the data of source, as the block copy and the detail copy
// make it (rebuilt from the fields for the types that hold ids in fixed
// places); null when it cannot be made. The detail copy's group copy also
// sets the target slot's NUM_ALLOC.
void *copy_record_data(const Gco_data *source, Gco_data *target_gco_data, int target_index,
                       Renumber_mode mode);
