// The per-entity writers of the 3D elements and the services the detail
// dispatch shares with them: the report line, the colour attachment, the
// use_tag identifier and the shortening of names.
#pragma once

#include "gco/gco.h"

// Writers: the element number out (0 or less: none), 0, 100 (too small)
// or a code.
int wr_point_entity(int model, Gco_data record, int *element);
int wr_string_entity(int model, Gco_data record, int *element);
// One line per segment of the first section; segments before the last are
// reported and counted in written at once.
int wr_string_lines(int model, Gco_data *gco_data, int index, int *element, int *written);
int wr_conic_entity(int model, Gco_data record, int *element);
int wr_text_entity(int model, Gco_data *gco_data, int index, int *element);
int wr_curve_entity(int model, Gco_data record, int nurbs, int *element);
int wr_surface_entity(int model, Gco_data record, int nurbs, int *element);
int wr_tcyl_entity(int model, Gco_data record, int *element);
int wr_srev_entity(int model, Gco_data record, int *element);
int wr_plane_entity(int model, Gco_data record, int *element);
// skin: 1 for a face of a skin or volume. element: the face element and its
// repeat-pass companion.
int wr_face_entity(int model, Gco_data *gco_data, int index, int skin, int element[2]);
int wr_fsolid_entity(int model, Gco_data record, int *element);
int wr_cst_entity(int model, Gco_data record, int *element);
int wr_axis_entity(int model, Gco_data record, int *element);

void report_entity_write(int model, int gco_id, int he_id, int element, int status, const char *type_word);
int attach_entity_colour(Gco_data *gco_data, int index, int model, int element);
int apply_ent_vis_attr(int model, int element, Gco_data *gco_data, int index);
// The element's identifier (NUL-ended, at most 80 characters) into ident;
// 0, or -1 when it has none or cannot be read.
int read_element_identifier(int model, int element, char *ident, int size);

void set_current_tag(Gco_data *gco_data, int index);
void normalise_ditto_name(char *text);
// Upper case a-z, then shortened to limit characters: trailing blanks, then
// one pass of blanks from the left, one of underscores, then a cut.
void shorten_catia_name(char *text, int limit);
