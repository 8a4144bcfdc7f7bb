// The CATIA V4 read leg as the program frame sees it: the input-kind test,
// the model open with its title, the three read entries that fill a GCO
// block, and the entity and layer masks.
#pragma once

#include <cstdio>

#include "gco/gco.h"

// ---- input test and model open --------------------------------------------------------
// The kinds of input get_cat_input_kind tells apart.
enum Cat_input_kind : int {
    CAT_INPUT_UNREADABLE = 0,   // missing, a directory or unreadable
    CAT_INPUT_ASSEMBLY = 1,
    CAT_INPUT_SESSION = 2,
    CAT_INPUT_MODEL = -1,
};
// One of the kinds above.
int get_cat_input_kind(const char *path, int report);
// title: at least 81 bytes; receives the model's 80-character title.
[[nodiscard]] int open_cat_model_checked(char *title, const char *path, int report);
// Why the last open_cat_model_checked failed, in a few words for the line
// that names the file ("the file ends inside its model data"); "" after a
// success.
const char *cat_open_failure_reason(void);
// Trims and converts the title in place, then prints it.
void print_cat_title(char *title);

// ---- read-leg entries -------------------------------------------------------------------
int read_catasm_gco(const char *name, GCO_block_struct *block);
int read_catses_gco(const char *name, GCO_block_struct *block);
[[nodiscard]] int get_cat_gco(GCO_block_struct *block);
void end_cat_read(void);

// ---- run state ----------------------------------------------------------------------------
// Every run-wide value of the CATIA V4 read leg (model file and caches,
// masks, tables, assembly and session state, search path, modes) to its
// start value; an open model or session file is closed.
void reset_cat_read_state(void);
// The environment variables the leg looks at into its run state, as they
// stand now; the reset above calls it.
void take_cat_read_environment(void);
void reset_cat_stacks(void);

// ---- masks --------------------------------------------------------------------------------
[[nodiscard]] int read_mask_file(const char *path);
void add_set_mask(const char *name, int value);
void set_default_set_mask(int value);
void add_tag_mask(const char *name, int value);
void set_default_tag_mask(int value);
void print_set_mask_table(void);
void print_tag_mask_table(FILE *file);
// Hands the mask readers above to the options core (runtime/masks.h); a
// program with this read leg calls it at start.
void install_cat_mask_hooks(void);
