// Test support: one entity record outside any block, with its own header,
// for the routines that dispatch on a record's entity type. The entity
// data stays the caller's.
#pragma once

#include "gco/gco.h"

struct Entity_record {
    Gco_entity_header header{};
    Gco_data data{};
    Entity_record(int type, void *entity, char realm = 'm', char usage = 'n')
    {
        header.entity_type = static_cast<signed char>(type);
        header.realm = realm;
        header.usage = usage;
        data.header = &header;
        data.entity = entity;
    }
};
