// The writers of entities that become several CATIA V4 elements or that
// place a detail: open solids (a skin of their faces), brep solids (a
// VOLume and, in solide mode, its isolated solid), primitive solids (a
// brep built on the fly), dittos of details and of groups.
#pragma once

#include "gco/gco.h"

// 0, or -1 when a face, colour or skin failed; element: the skin, or the
// last face written.
int wr_skin_entity(int model, Gco_data *gco_data, int index, int *element);
// The mass properties of a written solid to the ".props" file and the
// progress file (nothing without the file, the element or the properties).
void print_validation_properties(int model, GCO_block_struct *block, int index, int element);
int WR_solide_CATIA(int model, GCO_block_struct *block, int index, int *element);
// Writes nothing when routed output is off; only the element tells whether
// a solid was written.
void wr_primitive_solid(int model, GCO_block_struct *block, int index, int *element);
int wr_ditto_entity(int model, Gco_data *gco_data, int index, int detail_element, int *element);
int wr_group_ditto(int model, Gco_data *gco_data, int index, int detail_element, int *element);
