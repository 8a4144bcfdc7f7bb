// Face uv-edge generation: the services that the geometry kernel calls of it.
#pragma once

struct Gco_data;

// The length of composite curve id: the sum of its members' lengths. 0, or
// -1 when it has no members or a member cannot be measured.
int get_comp_crv_length(Gco_data *gco_data, int id, double *length);
