// The RERERE write leg as the program frame sees it.
#pragma once

#include "gco/gco.h"

// 1 written; 2 nothing written; -3 written with errors; 3 not saved;
// -1 the model could not be prepared.
int write_rerere(GCO_block_struct *block, const char *output_path);
int unlink_face_edges(GCO_block_struct *block);
void fix_rerere_partial_degeneracies(GCO_block_struct *block, int *errors);
