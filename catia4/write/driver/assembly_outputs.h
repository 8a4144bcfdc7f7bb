// The part-structure text outputs of an assembly written in ps_assy mode.
#pragma once

#include <cstdio>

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
    char *file_name;    // owned; the sub-part model's file, null when none was named
    int absent;         // 1 when its sub-part model is not on disk
};

// Fills the table (room for 2 x details + 1 entries, the caller's) from the
// block's dittos; *count out. 0; -1 on a detail without a tag or a memory
// failure (the table's texts are then freed).
int build_detail_table(GCO_block_struct *block, Ps_detail_entry *table, int *count);
// The texts of the first count entries freed and cleared.
void free_detail_table(Ps_detail_entry *table, int count);
// Writes the _ps file in the directory named by the output path. 0, or the
// first failing node's result, the open failure or -1 on a failed close.
int write_assembly_structure(const char *output, GCO_block_struct *block, Ps_detail_entry *table, int count,
                             int standalone, char *root_model_name, int root_entity);
// The node of one ditto and, below it, of the dittos its detail holds. 0; 1
// when the orientation cannot be had; -1 when no table entry matches.
int write_ps_ditto_node(GCO_block_struct *block, int ditto, Ps_detail_entry *table, int count, const char *parent,
                        int *node_counter, FILE *file);
// The seven records of one node; transform holds the translation (x, y, z)
// and the three angles. 0.
int write_ps_component(const char *component, const char *item, int instance, const char *parent,
                       const double transform[6], int kind, int *node_counter, FILE *file);
// A name for the structure file (mode 1: upper case, '/' '_' '.' coded) or
// back from it (mode 0: lower case). destination holds strlen(source) + 1.
void convert_ps_name(const char *source, char *destination, int mode);
// The replacement character and the root item name back to their start.
void reset_ps_names(void);
