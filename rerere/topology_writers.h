// The writers of B-rep topology: one gco face as a database face, one shell
// of a closed or open solid as a database shell, and a whole B-rep solid
// shell by shell (or face by face when it is invalid or break_breps is on).
// The write driver calls them in its solids pass, the group writer for
// group members. id_map is the driver's working map of num_ents ints.
#pragma once

#include "gco/gco.h"
#include "platform/icem/dbasis.h"

// 0 with written_id set, or -1 having reported the failure.
int write_rerere_face(DbasisEntry entry, int face_id, Gco_data *gco_data, int num_ents, int *id_map,
                      int *written_id);
int write_rerere_shell(DbasisEntry entry, int brep_id, int shell_index, Gco_data *gco_data, int num_ents,
                       int *id_map, int *written_id);
// Manages its own transactions. 0, or -1 when the group of a solid with
// voids cannot be created.
int write_rerere_brep_solid(DbasisEntry entry, int brep_id, Gco_data *gco_data, int *id_map, int num_ents);
