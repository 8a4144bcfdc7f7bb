// The detail entity dispatch: opening a model's details, writing the
// entities of a detail or of the master workspace as CATIA V4 elements.
#pragma once

#include "gco/gco.h"

// Writes the block's entities (mode 1, usage filter 1) or a detail's
// members (mode 2, usage filter 2) into the open model; written and errors
// are set. The result of the last entity, or -101.
int write_detail_entities(int model, GCO_block_struct *block, int detail_id, int mode, int usage_filter,
                          int set_address, int det_address, int axis_address, int n_details, int detail_switch,
                          const int *detail_ids, const int *det_addresses, int *written, int *errors);
// Opens a detail's records under its (edited) name: the DET, *AXS and *SET
// INDEX addresses and the DET record's patch position out; 0 or a code.
int open_detail_records(int model, char *name, int *det_address, int *axis_address, int *set_address,
                        long *patch_position);
void normalise_detail_name(char *name);
void fit_detail_view(Gco_data *gco_data, int detail_id, double box[6], double view[4]);
void make_ditto_names_unique(Gco_data *gco_data, int num_ents);
// Non-zero when the entity passes the write mask (class and layer).
int check_gco_mask(const Gco_data &record);
// The record pointer lists of a detail, started from its DET, *SET and
// *AXS addresses; 0 or a code.
int begin_detail_pointer_lists(int det_address, int set_address, int axis_address);
int close_detail_write(long patch_position);
int write_solide_chain_header(int level, int detail_element, int detail_position);
