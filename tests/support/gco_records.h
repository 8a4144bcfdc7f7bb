// Test support for the entity library: a block that releases its records at
// the end of a test, record builders with header, relations and attributes,
// and deep comparisons of records and entity data that also check that a
// copy shares no storage with its source.
#pragma once

#include "gco/gco.h"

#include <string>

// A block that owns its records and releases them (and the array) when it goes.
struct Test_block {
    GCO_block_struct block{nullptr, 0, 0, 1};
    Test_block() = default;
    Test_block(const Test_block &) = delete;
    Test_block &operator=(const Test_block &) = delete;
    ~Test_block();
    Gco_data *data() { return block.gco_data; }
    // Appends a record of the type with a mode-600 header, he_id equal to its
    // index and the given data; returns its index.
    int add(int entity_type, void *entity);
    // Appends a vacant slot (for copies into a given slot); returns its index.
    int add_slot();
};

// Gives the record two relations and attributes of every value type,
// including a view visibility mask.
void add_sample_lists(Gco_data *gco_data, int index);

// Deep comparisons; each also fails when a copy shares an owned pointer.
void expect_same_header(const Gco_entity_header *a, const Gco_entity_header *b);
void expect_same_relations(const Gco_relations *a, const Gco_relations *b);
void expect_same_attributes(const Gco_attributes *a, const Gco_attributes *b);
void expect_same_entity(int entity_type, const void *a, const void *b);
// ids, header, relations, attributes and data.
void expect_same_record(const Gco_data &a, const Gco_data &b);
