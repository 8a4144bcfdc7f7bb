// Builds the exact solids of CATIA V4 model files byte by byte for the
// reader's tests, the fuzz seeds and the benchmarks: volumes of boxes
// (cat_add_box) with their shell tables, SOLIDEs with their body lists, the
// volume element of a volume primitive, and volumes and skins of many faces. Everything is written through the element
// builders of cat_model_builder.h, in AIX or MVS form as the model is.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "tests/support/cat_model_builder.h"

// A volume of the box's faces in one shell with all senses 1 and, when
// given, the extra sub-records (mass properties, display).
Cat_elem_ref cat_add_box_volume(Cat_model_image &m, const Cat_box_refs &box,
                                const std::vector<Cat_subrecord> &extra = {});

// A SOLIDE: raw type 17 (subtype 2) whose link 1 names its body list (raw
// 254, subtype 1), which links the bodies (volumes, raw 254 subtype 0), with
// its ident, colour and the extra sub-records (13 mass properties, 173
// display) on the SOLIDE.
Cat_elem_ref cat_add_solide(Cat_model_image &m, const std::vector<int> &bodies, const std::string &ident,
                            int colour, const std::vector<Cat_subrecord> &extra = {});

// A volume element as a volume primitive names it (raw 232, subtype 7) over
// the faces, with one shell of senses 1. The primitive itself is
// cat_add_primitive's subtype 16 with `referenced` naming this element.
Cat_elem_ref cat_add_csg_volume(Cat_model_image &m, const std::vector<int> &faces);

// A closed prism volume of n + 2 planar faces over the regular n-gon of
// radius 10 from z = 0 to 1 (bottom, top, then the sides), every line shared
// by two faces, one shell of senses 1: the benchmark's volume. Its elements
// go to ring.
Cat_elem_ref cat_add_prism_volume(Cat_model_image &m, int n, std::vector<int> *ring);
// The circle of radius r about (cu, cv) of a uv plane, counter-clockwise
// from (cu + r, cv), as four cubic quarter arcs (power basis) on patch (1, 1).
Cat_segment_chain cat_uv_circle_chain(double r, double cu = 0.0, double cv = 0.0);
// A shown disc face of radius r on the plane z = 0 whose one loop is one
// edge on a full circle element; plane, circle and face go to ring.
Cat_elem_ref cat_add_disc_face(Cat_model_image &m, double r, const std::string &ident, std::vector<int> *ring);
// A closed cylinder volume of radius r and height h about the z axis: the
// side a surface of four cubic quarter patches around u, closed in u, whose
// one loop runs along the bottom circle, up the seam line, back along the
// top circle and down the seam again; two planar caps, each bounded by its
// circle alone, the bottom one's plane facing inwards (sense byte 0). One
// shell, side first, in sub-record 59 (a body of a SOLIDE) or 2 (a volume
// read on its own); every element made goes to ring.
Cat_elem_ref cat_add_cylinder_volume(Cat_model_image &m, double r, double h, std::vector<int> *ring,
                                     int shell_subrecord = 59);
// An open skin (raw 253, subtype 52) of rows x cols unit squares on z = 0,
// each on a plane of its own, neighbours sharing their lines.
Cat_elem_ref cat_add_grid_skin(Cat_model_image &m, int rows, int cols, std::vector<int> *ring);
