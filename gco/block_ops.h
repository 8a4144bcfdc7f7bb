// Operations on whole GCO blocks: the block copy that appends one block to
// another with every held gco id renumbered, the block free, the detail block
// copy that lifts one detail and everything it reaches into a block of its
// own, the block move that compacts a block, and the structure dumps. The
// detail explosion, which moves solids, is in brep/explode.h.
// Included by gco/gco.h.
#pragma once

#include "gco/dumps.h"

struct Gco_data;
struct GCO_block_struct;

// ---- block copy and free --------------------------------------------------------------
// Appends a copy of every live record of source (and the members of its
// bodies) to target, renumbering the gco ids held inside the copies. 0; -1
// when the target cannot grow or a record of a type without a copy is met
// (the records already made are released and target is left as it was).
int copy_gco_block(GCO_block_struct *source, GCO_block_struct *target);
// The same copy under the name the readers that append a block of their own
// to the model's block call it by.
inline int append_gco_block(GCO_block_struct *source, GCO_block_struct *target)
{
    return copy_gco_block(source, target);
}
// Releases every record of the array (slots beyond num_ents included, which
// a builder may have filled before raising it) and the array; nothing at all
// when KS_DONT_FREE_BLOCK is set. 0.
int free_gco_block(GCO_block_struct *block);

// ---- detail block copy and block move ------------------------------------------------------
// Fills new_block (which must be empty) with the detail's header at index 0
// and a copy of every entity its members reach at 1, 2, ... (count records
// of gco_data may be read). 0; -1 on failure; what was built belongs to
// new_block either way.
int copy_detail_block(Gco_data *gco_data, int count, int detail, GCO_block_struct *new_block);
// The same from the detail at gco id detail of source, each copy's tg_id
// holding the gco id of the record it was made from. 0; -1.
int copy_detail_to_block(GCO_block_struct *source, int detail, GCO_block_struct *new_block);
// Hands every live record of source over to target in order, squeezing out
// deleted and vacant slots, with every held id renumbered. 0; -1 when the
// target cannot grow or a record of an unsupported type is met.
int copy_move_block_gco_block(GCO_block_struct *source, GCO_block_struct *target);
// The smallest and largest gco id that the detail reaches (count records of
// gco_data exist). 0; -1 when the range reaches below 0 or past the block.
int get_detail_range(Gco_data *gco_data, int count, int detail, int *lo, int *hi);
// Writes 1 at table[id - lo] for every id that the detail or group reaches;
// ids outside lo..hi are left out. 0.
int mark_detail_entities(Gco_data *gco_data, int count, int detail, int lo, int hi, int *table);
// Drops the negative member ids of every live detail of the block.
void remove_invalid_detail_members(GCO_block_struct *block);
// The first value of the record's NUM_ALLOC attribute, 0 when it has none.
void get_num_alloc(Gco_data *gco_data, int index, int *value);
