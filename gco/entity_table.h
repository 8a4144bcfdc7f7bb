// The per-type routines of entity data: one row per entity type code with
// its free routine, its copy routine and whether each of the two record
// copies handles the type. The block routines dispatch through it; each
// later entity type is added as a row in gco/entity_table.cpp.
#pragma once

#include "gco/gco.h"

struct Gco_entity_routines {
    int entity_type;
    // Releases the data and nulls the pointer; null: the type has no data routines.
    void (*free_data)(void **data);
    // A new copy of the data, or null; null routine: the type is not copied.
    void *(*copy_data)(void **data);
    // Copies the data straight into a record slot (groups); 0 or -1.
    int (*copy_into_slot)(Gco_data *gco_data, int index, void **data);
    bool in_copy_entity_list;
    bool in_copy_gco_data_entity;
};

// The row of the type, or null for a type without data routines.
const Gco_entity_routines *find_entity_routines(int entity_type);
