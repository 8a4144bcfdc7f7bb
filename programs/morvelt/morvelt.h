// morvelt: CATIA V4 model, assembly and session files to a RERERE database.
// The frame every program of the family follows, with morvelt's own legs.
#pragma once

#include "gco/gco.h"
#include "runtime/frame.h"

// Positions in argv of the values of the fixed arguments; 0 means absent.
using Argument_positions = Fixed_argument_positions;

// Fills the hook tables of the program and checks them; called right after
// the run's reset, which empties them.
void fill_morvelt_hook_tables(void);
void set_program_identity(void);
// Returns 0 when every fixed argument has its value, -1 (usage) otherwise.
int scan_fixed_arguments(int argc, char **argv, Argument_positions *positions);
void check_input_output(char **argv, const Argument_positions *positions);
void print_run_header(char **argv, const Argument_positions *positions, const char *version);
void translate(const char *output_path, const char *input_name, int kind, const char *version);
