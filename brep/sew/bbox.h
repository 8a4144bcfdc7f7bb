// Axis-aligned bounding boxes of GCO entities: outer bounds for model
// extents, culling and the sewing's edge-against-vertex pre-test. Curves and
// surfaces given by control points are boxed by those points, not by their
// exact shape; only the sampled pcurve member evaluates the curve. A box is
// six doubles {xmin, ymin, zmin, xmax, ymax, zmax}; every bbox_add_ member
// only extends the box it is given.
#pragma once

struct Gco_data;
struct Gco_conic;
struct Gco_pcurve;

// The attribute code that marks an infinite entity (integer value).
constexpr int GCO_ATTR_INFINITE = 30318;

// ---- box values ------------------------------------------------------------------------------
// The empty box: the largest double as each minimum, its negative as each maximum.
void bbox_set_empty(double *box);
void bbox_add_xyz(double x, double y, double z, double *box);
void bbox_add_point3(const double *point, double *box);

// ---- whole model and entity ranges -------------------------------------------------------------
// Resets the box and adds every record of [first, end) with he_id >= 0, a
// header, usage other than 'g' and the realm (for realm 'm' any realm id,
// else only realm_id); with skip_infinite records carrying an integer
// INFINITE attribute are left out. A box that stays empty becomes
// {-1, -1, -1, 1, 1, 1}.
void bbox_of_entity_range(Gco_data *gco_data, int first, int end, char realm, int realm_id, int skip_infinite,
                          double *box);
void bbox_of_entities(Gco_data *gco_data, int count, char realm, int realm_id, double *box);
// Extends the box by a conic, string or pcurve record; any other type sets
// the box to {1, 1, 1, -1, -1, -1}, which holds nothing. A pcurve is boxed
// by pcurve_member: its control points unless the caller asks for another.
using Bbox_pcurve_member = void (*)(Gco_pcurve *pcurve, double *box);
void bbox_of_curve(Gco_data *curve, double *box, Bbox_pcurve_member pcurve_member = nullptr);

// ---- members by entity type -----------------------------------------------------------------------
void bbox_add_point_entity(Gco_data *record, double *box);
void bbox_add_conic(Gco_data *record, double *box);
// The conic data itself (the member above reads it from its record).
void bbox_add_conic_data(const Gco_conic *conic, double *box);
void bbox_add_string(Gco_data *record, double *box);
void bbox_add_text(Gco_data *record, double *box);
void bbox_add_pcurve(Gco_data *record, double *box);
void bbox_add_pcurve_points(const Gco_pcurve *pcurve, double *box);
// 251 points at the normalised parameters 0, 0.004, ..., 1; the control
// points when the curve cannot be evaluated.
void bbox_add_pcurve_sampled(Gco_pcurve *pcurve, double *box);
void bbox_add_psurface(Gco_data *record, double *box);
void bbox_add_dimension(Gco_data *record, double *box);
void bbox_add_face(Gco_data *gco_data, int face_id, double *box);
void bbox_add_solid(Gco_data *gco_data, int solid_id, double *box);
void bbox_add_fsol(Gco_data *record, double *box);
void bbox_add_fsol2(Gco_data *record, double *box);
void bbox_add_dimension2(Gco_data *record, double *box);
void bbox_add_xhatch(Gco_data *record, double *box);
void bbox_add_cst(Gco_data *record, double *box);
void bbox_add_comp_crv(Gco_data *gco_data, int id, double *box);
// Members of a detail (35) or group (45), recursively.
void bbox_add_group(Gco_data *gco_data, int id, int skip_infinite, double *box);
// The placed box of a ditto's detail as a cube of 0.7 times its half diagonal.
void bbox_add_ditto_placed(Gco_data *gco_data, int id, int skip_infinite, double *box);
void bbox_add_ditto(Gco_data *gco_data, int id, double *box);
