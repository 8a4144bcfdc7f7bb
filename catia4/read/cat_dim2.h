// The second-form CATIA V4 annotations (element type 98) as the annotation
// pass and the first-form dimension readers call them.
#pragma once

#include "gco/gco.h"

// Appends one dimension2 record at *num_ents and raises it; 0, or -1 on
// failure. The caller has room for the record.
int dr_cat_dim_v4(int model, int element, int subtype, int layer, char usage, int plane, int colour, int *num_ents,
                  Gco_data *gco_data);
// The position code of a distance dimension's datum (its dim_point), or -1
// when the datum cannot be located.
int check_datum_dim_catia(int model, int element, int count, Gco_data *gco_data, int datum, int plane,
                          Gco_dimension2 *dimension2);
// Forgets what the annotation reader keeps between annotations (the chain
// reference direction, the last description scan, text list and placed
// symbols); every run starts with it.
void reset_dim2_run_state(void);
