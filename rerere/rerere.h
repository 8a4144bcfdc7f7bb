// The RERERE write leg as the program frame sees it: the write itself and
// the fixes that the translate driver runs on the model before it.
#pragma once

#include "gco/gco.h"

// Results of write_rerere.
enum Rerere_write_result : int {
    RERERE_WRITTEN = 1,
    RERERE_NOTHING_WRITTEN = 2,
    RERERE_WRITTEN_WITH_ERRORS = -3,
    RERERE_NOT_SAVED = 3,
    // The model could not be prepared, memory ran out, the database could
    // not be opened or a group of a model from UG or NX could not be created.
    RERERE_WRITE_FAILED = -1,
    // The database was made, but another file took the output path while
    // the run worked: that file is left as it was and the database dropped.
    RERERE_OUTPUT_TAKEN = 4,
};

// Stores the block as a new database file at output_path; one of the
// results above. The database is made in a temporary file of its own beside
// the output and moved to output_path only while nothing exists there; a
// file found at output_path is never opened, read or replaced.
[[nodiscard]] int write_rerere(GCO_block_struct *block, const char *output_path);
// The line (in the progress file, after the path) with which a write ends
// when another file took the output path: a program that runs the writer's
// program tells the case by it.
constexpr char RERERE_OUTPUT_TAKEN_LINE[] = "Error whilst saving file: %s exists already\n";
// Appends a standalone copy of every 3D curve of the live faces' edges, so
// that the curves are also written as curves of their own. 0, or -1.
int unlink_face_edges(GCO_block_struct *block);
// Splits faces on partially degenerate NURBS surfaces (PDEGEN 6); each
// failure adds one to *errors.
void fix_rerere_partial_degeneracies(GCO_block_struct *block, int *errors);
// The arc edge curves of every solid's live faces become exact pcurves.
void convert_solid_arc_edges(GCO_block_struct *block);
