// The element writers of the CATIA V4 model file that the surface, face and
// skin creators call: surfaces, planes and the generators of surfaces of
// revolution and tabulated cylinders, the support surface of a face, the
// edge curves and edge elements of its loops, the face element, and the
// skin records. Writers hand back the DATA positions of the normal pass
// (slot 0) and of the solide repeat pass (slot 1).
#pragma once

#include <cstdint>

#include "gco/gco.h"

struct Gco_pcurve;
struct Gco_psurface;
struct Gco_conic;

// ---- surfaces and planes -----------------------------------------------------------------------------

// Native patch records (malloc'd); null, or -1 from the NURBS form, when
// the surface cannot be converted. The record begins with the patch counts
// in u and v as two 16-bit numbers.
double *bezier_to_catia_surface_data(Gco_psurface *surface);
double *bspline_to_catia_surface_data(Gco_psurface *surface);
int psurface_to_catia_surface_data(Gco_psurface *surface, double **record);
void write_poly_surface_element(double *record, int slots[2], int *result);
void write_nurbs_surface_element(int npolu, int npolv, const double *poles, int irat, const double *weights,
                                 int ndegu, int ndegv, int nbvnsu, int iuniu, int imodu, const int *multu,
                                 const double *valuesu, double ustart, double uend, int nbvnsv, int iuniv,
                                 int imodv, const int *multv, const double *valuesv, double vstart, double vend,
                                 int slots[2], int *result);
void write_plane_element(int model, const double origin[3], const double u[3], const double v[3], int slots[2],
                         int *result);
void write_tcyl_element(int model, const int *generator, const double direction[3], double low, double high,
                        int *slot, int *result);
int create_catia_conic(int model, Gco_conic *conic, int slots[2]);

// ---- faces --------------------------------------------------------------------------------------------

// The support surface of a face by its type (psurface, tcylinder,
// srevolution, plane); -1 for any other type.
int create_face_surface(int model, Gco_data surface, int nurbs, int slots[2], int *patches_u, int *patches_v);
// 0, or -1 after its message when the loops do not close.
int check_face_edge_continuity(Gco_data *gco_data, int face);
// The face's boundary block for its face element; 0 or -1.
int build_face_boundary_polygons(Gco_data *gco_data, int face, int surface);
void face_centre_point(Gco_data *gco_data, int face, int surface, double point[3]);
void face_centre_point_in_box(Gco_data *gco_data, int face, int surface, const double box[6], double point[3]);
// The edge-curve table of the model: 1 when the curve's element of the
// current pass is there (slots filled), else 0; add: 0 or -1.
int find_edge_curve_element(int curve, int slots[2]);
int add_edge_curve_element(int curve, const int slots[2]);
int check_edge_curve(Gco_data curve, int direction);
int create_edge_curve(int model, Gco_data curve, int direction, int slots[2]);
// first and second: on entry the partner edge elements (0 none), on return
// this edge's elements.
int wr_edg_catia(int model, const int surface[2], Gco_pcurve *uv, int direction, int *first, int *second,
                 const int curve[2], int patches_u, int patches_v);
void write_face_element(int loops, const int *counts, const int *edge_elements, int slots[2], int *result);

// ---- skins -----------------------------------------------------------------------------------------------

// The skin's records from its F face elements (DATA positions) and their
// senses; centre: the identifier display point.
int make_skin_data_record(int F, const int *faces, const double centre[3], const int *senses, int *size,
                          uint8_t **record);
int make_skin_index_record(uint8_t **record, int data_size, const int *faces, int F, int *data_position);
