// The start part's further records copied into a new model after its
// initial records: model ring, drafts, master workspace ring, symbol ring,
// subtype-45 ring and the set ring with its standards.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// The relocation list: (old index position in the start part, new index
// position) pairs noted while the initial records are written. 0, or 4 when
// memory fails.
int start_startpart_relocations(void);
int add_startpart_relocation(int32_t old_position, int32_t new_position);
void free_startpart_relocations(void);

// The six copying steps, each 0 or its failure code. The drafts' step
// always gives 0; one draft's ring gives the append's code.
int copy_model_ring(FILE *data, FILE *index);
int copy_stp_drafts(FILE *data, FILE *index, int capacity, int *count, int32_t *pairs);
int copy_draft_ring(FILE *data, FILE *index, int draft, int capacity, int *count, int32_t *pairs);
int copy_workspace_ring(FILE *data, FILE *index);
int copy_symbol_ring(FILE *data, FILE *index);
int copy_type45_ring(FILE *data, FILE *index);
int copy_set_ring(FILE *data, FILE *index, int capacity, int *count, int32_t *pairs);
// The chain of standards from the first standard's old position, with the
// set ring's (old, new) map: 0, 952 / 953 when a link word of the index
// stream cannot be read / written, -2 for a member's link that no copy
// moved, or the append's code. One standard's members: 0, -2 or the
// append's code; visualise turns on at the first standard and stays on.
int copy_standard_chain(FILE *data, FILE *index, const std::vector<int32_t> &set_map, int first);
int copy_standard_members(FILE *data, FILE *index, bool *visualise, int ring_next, int standard,
                          const std::vector<int32_t> &set_map);

// What the copies leave until the model is closed: the STARTPART's draft
// names (against which new drafts are named) and the number of subtype-38
// ring members copied. Emptied for the next model.
int add_startpart_draft_name(const char *name, int length);
int startpart_draft_name_count(void);
const char *startpart_draft_name(int k);
int startpart_symbol_relocation_count(void);
void reset_startpart_copy_lists(void);

// The six steps in their order; the first failure stops them and comes back
// with its step's base added (1000 model ring, 2000 drafts, 3000 master
// workspace ring, 6000 subtype-38 ring, 4000 subtype-45 ring, 5000 set ring).
int copy_startpart_records(FILE *data, FILE *index);

// Applies the options sub-record (type 10384) of a standard member's DATA
// record of size bytes to the display settings and standard values; keys
// it does not know are named on the screen. Always 0.
int apply_visu_options(const uint8_t *record, long size);
