// The session files of the session write mode: the construction procedure
// that reads the master model and every sub-part model into a CATIA V4
// session at its place, and its companion procedures and panel.
#pragma once

#include <cstdio>

#include "catia4/write/driver/write_driver.h"
#include "gco/gco.h"

// One model entry of the construction procedure: master 1 for the master
// model (IMODE 3), 0 for a sub-part; transform the 3 x 3 matrix row by row
// and the translation. *error_flag 0, or -1 when the name cannot stand in
// the procedure (nothing is written then).
void write_session_model_entry(FILE *file, int master, const char *model_file, const double transform[12],
                               int *error_flag);
// The entries of a detail's nested dittos, then of the detail itself, at a
// placement and scale. 0, or the code of a failed copy or entry.
int write_session_detail_entries(FILE *file, const char *output, Gco_data *gco_data, int num_ents, int detail,
                                 const double transform[12], double scale, Subpart_node *subparts);
// The ditto's transform d placed by p (d first), rows of the 3 x 3 part
// made unit length so that no scale is carried.
void compose_ditto_transform(const double p[12], const double d[12], double out[12]);
// Index of the last '.' after the last separator of path; -1 for none.
int last_extension_dot(const char *path);

// The fixed texts. update selects the variant for solides written by the
// model (the solide and solidv options).
void write_session_head(FILE *file, int update);
void write_session_tail(FILE *file);
void write_model_read_procedure(FILE *file);
void write_session_report_panel(FILE *file);
void write_update_procedure(FILE *file);
void write_solide_procedure(FILE *file);
