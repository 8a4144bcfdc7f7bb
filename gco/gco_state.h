// The entity library's run-wide values, kept in one record so that the start
// of a run puts every one of them back with one assignment: a value added
// here later is reset without anyone having to remember it.
#pragma once

#include <cstdio>
#include <vector>

struct Gco_removed_entity_log;

struct Gco_state {
    // Test-only allocation switch (gco_alloc_fail_countdown).
    long alloc_fail_countdown = 0;
    // The removal log of the B-rep repairs (removed_entity_log) and the
    // repair code's status (repair_status).
    Gco_removed_entity_log *removed_entity_log = nullptr;
    int repair_status = 0;
    // The feature audit stream (feature_audit_file); closed by the reset.
    FILE *feature_audit_file = nullptr;
    // The reach walks: the stamp of the walk that last expanded each group
    // and the current walk's stamp.
    std::vector<unsigned> expanded_stamp;
    unsigned walk_epoch = 0;
    // Environment, read once at the start of the run: KS_DIM2_ALL_GRAPHICS
    // set (the dimension2 dump prints every graphic) and KS_DONT_FREE_BLOCK
    // set (free_gco_block releases nothing).
    bool dim2_all_graphics = false;
    bool keep_freed_blocks = false;
    // Records a record's first attribute list has room for
    // (set_first_attribute_room).
    int first_attribute_room = 1;
};

extern Gco_state gco_state;

// Every run-wide value of the entity library to its start value: the
// removal log is released and the feature audit stream closed, then the
// record is replaced by a fresh one and the environment read again.
void reset_gco_state(void);
