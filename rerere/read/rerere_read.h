// The RERERE read leg as the program frame sees it.
#pragma once

#include "gco/gco.h"

// Results of read_rerere_gco that the frame maps to its exit codes.
constexpr int RERERE_READ_NO_DATABASE = 2;  // the database cannot be accessed or opened
constexpr int RERERE_READ_NO_ENTITIES = 3;  // the database holds no entities

// Reads the database at path into the empty block. 0 read (members that
// failed are reported and counted), RERERE_READ_NO_DATABASE,
// RERERE_READ_NO_ENTITIES, or -1 when the entity array cannot be allocated.
int read_rerere_gco(const char *path, GCO_block_struct *gco_block);
