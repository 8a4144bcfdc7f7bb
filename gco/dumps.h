// The structure dumps: one routine per GCO data structure that writes its
// fields, one per line, through the INFO printer, so that a debug run can be
// read against the data model. Diagnostic output only; a null structure
// prints nothing. Included by gco/block_ops.h.
#pragma once

#include "gco/gco.h"

// ---- dispatchers -------------------------------------------------------------------------------
void print_gco_data(const Gco_data *record);
// The curve (conic, string, pcurve) or surface of record index, then a flush.
void print_gco_curve(const Gco_data *gco_data, int index);
void print_gco_surface(const Gco_data *gco_data, int index);

// ---- one structure each ------------------------------------------------------------------------
void print_gco_header(const Gco_entity_header *header);
void print_gco_point(const Gco_point *point);
void print_gco_conic(const Gco_conic *conic);
void print_gco_string(const Gco_string *string);
void print_gco_text(const Gco_char_block *text);
void print_gco_pcurve(const Gco_pcurve *pcurve);
void print_gco_psurface(const Gco_psurface *psurface);
void print_gco_tcylinder(const Gco_tcylinder *tcylinder);
void print_gco_srevolution(const Gco_srevolution *srevolution);
void print_gco_rsurface(const Gco_rsurface *rsurface);
void print_gco_dimension(const Gco_dimension *dimension);
void print_gco_drawing(const Gco_drawing *drawing);
void print_gco_view(const Gco_view *view);
void print_gco_espace(const Gco_espace *espace);
void print_gco_plane(const Gco_plane *plane);
void print_gco_vertex(const Gco_vertex *vertex);
void print_gco_edge(const Gco_edge *edge);
void print_gco_face(const Gco_face *face);
void print_gco_brep(const Gco_brep *brep);
// Takes the record: the fsol's type comes from its attributes.
void print_gco_fsol(const Gco_data *record);
void print_gco_cylinder(const Gco_cylinder *cylinder);
void print_gco_cone(const Gco_cone *cone);
void print_gco_sphere(const Gco_sphere *sphere);
void print_gco_torus(const Gco_torus *torus);
void print_gco_detail(const Gco_detail *detail);
void print_gco_ditto(const Gco_ditto *ditto);
void print_gco_dimension2(const Gco_dimension2 *dimension2);
void print_gco_dimension2_text(const Gco_char_block2 *block);
void print_gco_xhatch(const Gco_xhatch *xhatch);
void print_gco_cst(const Gco_cst *cst);
void print_gco_comp_crv(const Gco_comp_crv *comp_crv);
void print_gco_view_3d(const Gco_view_3d *view_3d);
void print_gco_fsol2(const Gco_fsol2 *fsol2);
void print_gco_material(const Gco_material *material);
