// Builds the exact solids of CATIA V4 model files byte by byte for the
// reader's tests, the fuzz seeds and the benchmarks: boxes of planar faces
// on line elements, volumes with their shell tables, SOLIDEs with their body
// lists, skins with offsets and Skd elements, volume and macro primitives,
// and faces of many edges. Everything is written through the element
// builders of cat_model_builder.h, in AIX or MVS form as the model is.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "tests/support/cat_model_builder.h"

// One axis-aligned box: its six sides (z = low, z = high, y = low, y = high,
// x = low, x = high) as faces of four edges on twelve line elements, each
// plane's normal pointing outwards. skip leaves side k out (the box becomes
// an open skin of five faces); broken names a side whose loop table claims
// more edges than the face has, so the face cannot be read.
struct Cat_box_def {
    std::array<double, 3> low{0, 0, 0};
    std::array<double, 3> size{1, 1, 1};
    int skip = -1;
    int broken = -1;
    std::string prefix = "FACE";
    int colour = 0;  // colour index of the faces (0: none given)
};
struct Cat_box_refs {
    std::vector<Cat_elem_ref> faces, lines, planes;
    // Every element made, for a workspace ring.
    std::vector<int> ring;
};
Cat_box_refs cat_add_box(Cat_model_image &m, const Cat_box_def &box);

// INDEX pointers of a box's faces.
std::vector<int> cat_face_indices(const Cat_box_refs &box);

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

// Shown, pickable, with the colour index given (bits of INDEX bytes 12-13);
// a skin keeps its show bit in bit 6 of byte 12, other elements in bit 2.
void cat_show_element(Cat_model_image &m, int index, int colour, bool skin = false);

// A volume element as a volume primitive names it (raw 232, subtype 7) over
// the faces, with one shell of senses 1. The primitive itself is
// cat_add_primitive's subtype 16 with `referenced` naming this element.
Cat_elem_ref cat_add_csg_volume(Cat_model_image &m, const std::vector<int> &faces);

// A closed prism volume of n + 2 planar faces over the regular n-gon of
// radius 10 from z = 0 to 1 (bottom, top, then the sides), every line shared
// by two faces, one shell of senses 1: the benchmark's volume. Its elements
// go to ring.
Cat_elem_ref cat_add_prism_volume(Cat_model_image &m, int n, std::vector<int> *ring);
// An open skin (raw 253, subtype 52) of rows x cols unit squares on z = 0,
// each on a plane of its own, neighbours sharing their lines.
Cat_elem_ref cat_add_grid_skin(Cat_model_image &m, int rows, int cols, std::vector<int> *ring);
