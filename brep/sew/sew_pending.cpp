// Stand-ins for the sewing routines until they are built: each gives its
// neutral failure so that callers can be written and linked now.
#include "brep/sew/sew.h"
#include "brep/sew/bbox.h"
#include "brep/prepare/brep_copy.h"
#include "gco/gco.h"

#include <cfloat>

// PENDING: replaced by the shell sewing.
int sew_brep_bodies(GCO_block_struct *, int *, int *, double) { return SEW_NO_MEMORY; }
// PENDING: replaced by the shell sewing.
void find_free_gco_slot(Gco_data *, int *start, int *used, int *slot)
{
    *slot = *used;
    *used += 1;
    *start = *slot + 1;
}
// PENDING: replaced by the shell sewing.
void print_gco_face_loops(const Gco_face *) {}
// PENDING: replaced by the vertex merging of the sewing.
int merge_matched_vertices(Gco_data *, int *, int *, int, int, const int *, const int *, const int *)
{
    return SEW_NO_MEMORY;
}
// PENDING: replaced by the edge splitting of the sewing.
int split_edges_at_vertices(GCO_block_struct *, int *, int **, int *, int, const int *, int *, double)
{
    return SEW_NO_MEMORY;
}
// PENDING: replaced by the vertex disconnection of the sewing.
int disconnect_nonmanifold_vertices(GCO_block_struct *, int, const int *, int *) { return SEW_NO_MEMORY; }
// PENDING: replaced by the loop walk of the sewing.
int next_edge_at_vertex(Gco_data *, int, int, int, int, int, int *) { return -1; }
// PENDING: replaced by the short-edge removal.
int remove_short_edges(Gco_data *, int, double) { return 0; }
// PENDING: replaced by the thin-face removal.
int remove_thin_face(Gco_data *, int, int, double) { return 0; }
// PENDING: replaced by the coincident edge merging.
int merge_closed_edge_group(Gco_data *, const int *, int, double) { return SEW_TOPOLOGY; }
// PENDING: replaced by the coincident edge merging.
int measure_edge_pair_offset(Gco_data *, const int *, double tolerance, double *offset)
{
    *offset = 100.0 * tolerance;
    return SEW_TOPOLOGY;
}
// PENDING: replaced by the coincident edge merging.
int merge_edge_pair(Gco_data *, const int *, const int *, double, double) { return SEW_TOPOLOGY; }
// PENDING: replaced by the coincident edge merging.
int merge_edge_group(Gco_data *, const int *, const int *, int, double) { return SEW_TOPOLOGY; }
// PENDING: replaced by the coincident edge merging.
int pair_coincident_edges(Gco_data *, const int *, const int *, int, double) { return SEW_TOPOLOGY; }
// PENDING: replaced by the coincident edge merging.
int sample_curve_points(Gco_data *, int, double **samples, int *count)
{
    *samples = nullptr;
    *count = 0;
    return SEW_CURVE_FAILED;
}
// PENDING: replaced by the coincident edge merging.
int tangents_parallel(const double *, const double *) { return 0; }
// PENDING: replaced by the coincident edge merging.
int max_distance_to_curve(const double *, int, Gco_data *, int, double, double *distance)
{
    *distance = 0.0;
    return 0;
}
// PENDING: replaced by the coincident edge merging.
void keep_simpler_curve(Gco_data *, const int *, const int *) {}
// PENDING: replaced by the curve joins.
int join_curves_at_vertices(GCO_block_struct *, int, const int *, double) { return 0; }
// PENDING: replaced by the curve joins.
int join_pcurve_edges(Gco_data *, int, const int *, const int *, const double *, double) { return -1; }
// PENDING: replaced by the curve joins.
int join_string_edges(Gco_data *, int, const int *, const int *, double) { return -1; }
// PENDING: replaced by the merged-edge curve refit.
int refit_merged_edge_curve(Gco_data *, const int *, double, void **curve, int *type)
{
    *curve = nullptr;
    *type = 0;
    return 0;
}
// PENDING: replaced by the merged-edge curve refit.
void copy_curve(Gco_data *, int, void **out) { *out = nullptr; }
// PENDING: replaced by the merged-edge curve refit.
int fit_pcurve_to_edge_curve(Gco_data *, int, int, int, int, int, double, Gco_pcurve **out)
{
    *out = nullptr;
    return -1;
}
// PENDING: replaced by the curve massage.
int massage_edge_pcurve(Gco_data *, int, int, int, Gco_pcurve *, double, int, int, double *, double *, double *, int,
                        int, int)
{
    return -1;
}
// PENDING: replaced by the curve massage.
int massage_pcurve_to_curve(Gco_data *, int, Gco_pcurve *, double, int, int, double *, double *, double *, int, int)
{
    return -1;
}
// PENDING: replaced by the curve massage.
int massage_pcurve_to_intersection(Gco_data *, int, int, Gco_pcurve *, double, int, int, double *, double *,
                                   double *, int, int, int)
{
    return -1;
}
// PENDING: replaced by the curve massage.
int mean_point_on_surfaces(Gco_data *, int, int, double, double *, double *, double *, double *, double *, int)
{
    return -1;
}
// PENDING: replaced by the plane section of a cylinder or cone.
int srev_plane_section_conic(Gco_srevolution *, Gco_plane *, Gco_conic **conic)
{
    *conic = nullptr;
    return -1;
}

// PENDING: replaced by the block copy.
int copy_brep_block(Gco_data *, int, GCO_block_struct *) { return -1; }

// PENDING: the box routines below are replaced by the bounding boxes.
void bbox_set_empty(double *box)
{
    for (int k = 0; k < 3; ++k) {
        box[k] = DBL_MAX;
        box[k + 3] = -DBL_MAX;
    }
}
void bbox_add_xyz(double, double, double, double *) {}
void bbox_add_point3(const double *, double *) {}
void bbox_of_entity_range(Gco_data *, int, int, char, int, int, double *box)
{
    const double unit[6] = {-1, -1, -1, 1, 1, 1};
    for (int k = 0; k < 6; ++k) box[k] = unit[k];
}
void bbox_of_entities(Gco_data *gco_data, int count, char realm, int realm_id, double *box)
{
    bbox_of_entity_range(gco_data, 0, count, realm, realm_id, 0, box);
}
void bbox_of_curve(Gco_data *, double *) {}
void bbox_add_point_entity(Gco_data *, double *) {}
void bbox_add_conic(Gco_data *, double *) {}
void bbox_add_conic_data(const Gco_conic *, double *) {}
void bbox_add_string(Gco_data *, double *) {}
void bbox_add_text(Gco_data *, double *) {}
void bbox_add_pcurve(Gco_data *, double *) {}
void bbox_add_pcurve_points(const Gco_pcurve *, double *) {}
void bbox_add_pcurve_sampled(Gco_pcurve *, double *) {}
void bbox_add_psurface(Gco_data *, double *) {}
void bbox_add_dimension(Gco_data *, double *) {}
void bbox_add_face(Gco_data *, int, double *) {}
void bbox_add_solid(Gco_data *, int, double *) {}
void bbox_add_fsol(Gco_data *, double *) {}
void bbox_add_fsol2(Gco_data *, double *) {}
void bbox_add_dimension2(Gco_data *, double *) {}
void bbox_add_xhatch(Gco_data *, double *) {}
void bbox_add_cst(Gco_data *, double *) {}
void bbox_add_comp_crv(Gco_data *, int, double *) {}
void bbox_add_group(Gco_data *, int, int, double *) {}
void bbox_add_ditto_placed(Gco_data *, int, int, double *) {}
void bbox_add_ditto(Gco_data *, int, double *) {}
