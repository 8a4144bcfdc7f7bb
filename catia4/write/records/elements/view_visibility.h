// What the drawing writers ask of GCO views and drawings: a layer's
// visibility, whether an entity is erased in a view, a curve's box and a
// model point's place in a view. Nothing in the model is changed.
#pragma once

struct Gco_data;
struct Gco_attributes;

// 1 when layer is shown in the view or drawing at gco_data[index] (also
// for a layer beyond its mask or without a mask), 0 when hidden; -1 with an
// error message for an entity of another type.
int is_layer_visible_in_view(const Gco_data *gco_data, int index, int layer);
// 1 when the entity at index entity is erased in the view whose attributes
// are given (its bit in the last visibility mask is clear), else 0; an
// entity beyond a mask is judged by the mask's spare last bit.
int is_ent_erased_in_view(const Gco_attributes *attributes, int entity);
// Extends box (xmin, ymin, zmin, xmax, ymax, zmax) by a conic, string or
// pcurve (sampled); any other entity leaves the empty box {1,1,1,-1,-1,-1}.
void bbox_of_curve_entity(Gco_data entry, double box[6]);
// Maps point (in place) into the drawing coordinates of the first view
// numbered view_number among gco_data[0..count): x and y scaled and moved,
// the depth z only turned. 0, or -1 without such a view (point unchanged).
int model_point_to_view(const Gco_data *gco_data, int count, int view_number, double point[3]);
