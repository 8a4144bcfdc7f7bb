// The part-structure text outputs of an assembly written in ps_assy mode.
#pragma once

#include "gco/gco.h"

// One entry per distinct placed detail and mirroring.
struct Ps_detail_entry {
    int detail;         // gco id of the detail
    int use_count;
    int instance;
    int kind;           // -1 part name from the part file, else geometry members
    int mirrored;
    char *tag_name;     // owned
    char *class_name;   // owned
    char *component_name;  // owned
};

// Fills the table (room for 2 x details + 1 entries, the caller's) from the
// block's dittos; *count out. 0; -1 on a detail without a tag or a memory
// failure (the table's texts are then freed).
int build_detail_table(GCO_block_struct *block, Ps_detail_entry *table, int *count);
// Writes the _ps file in the directory named by the output path. 0, or the
// first failing node's result, the open failure or -1 on a failed close.
int write_assembly_structure(const char *output, GCO_block_struct *block, Ps_detail_entry *table, int count,
                             int standalone, char *root_model_name, int root_entity);
