// Test-support builder of the CATIA V4 CSG primitives that stand on a
// surface, plane, face or skin: polyhedral surface (kind 49), planar face
// (50), offset (51), project (52) and close (53). Their sub-record 14 holds
// the two span counts at bytes 24-27 (from the head), the offsets at 32 and
// 40, or the projection direction at 32-55 and the plane at 56-127 (origin,
// first and second direction interleaved by coordinate); INDEX word 10 of
// the record that holds it names the base element.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/cat_model_builder.h"

struct Cat_surface_prim_def {
    int kind = 49;
    int base = 0;   // INDEX pointer of the base element
    int u_spans = 0, v_spans = 0;
    double offset1 = 0.0, offset2 = 0.0;
    std::array<double, 3> direction{0, 0, 1};
    std::array<double, 3> plane_origin{0, 0, 0}, plane_u{1, 0, 0}, plane_v{0, 1, 0};
    std::array<double, 12> trasfc{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // Sub-record 14 in a continuation element, whose own word 10 then names
    // the base.
    bool in_continuation = false;
    std::string ident;
};
// The element subtype of a kind (102, 104, 12, 14, 18).
int cat_surface_prim_subtype(int kind);
// The data of sub-record 14 (120 bytes) in the part's stored form.
Cat_bytes cat_surface_prim_definition(const Cat_surface_prim_def &def, int mvs);
Cat_elem_ref cat_add_surface_primitive(Cat_model_image &m, const Cat_surface_prim_def &def);

// One bicubic surface patch of the power coefficients given per coordinate,
// each as (index b x 4 + a of the term u^a v^b, value).
using Cat_power_terms = std::vector<std::pair<int, double>>;
Cat_elem_ref cat_add_power_patch(Cat_model_image &m, const std::string &ident, const Cat_power_terms &x,
                                 const Cat_power_terms &y, const Cat_power_terms &z);
// A bicubic patch over 0 .. 10 x 0 .. 10: x = 5 + 10 u, y = 10 v,
// z = u^2 + 2 u v + v^3.
Cat_elem_ref cat_add_bicubic_patch(Cat_model_image &m, const std::string &ident = "");
// A cap whose bottom boundary (v = 0) is one point, the pole (0, 0, 5):
// x = 10 v (2 u - 1), y = 10 v, z = 5 - 3 v^2.
Cat_elem_ref cat_add_pole_cap(Cat_model_image &m, const std::string &ident = "");
// The square 0 .. 10 x 0 .. 10 at height z as a face on its plane, its four
// edges on line elements (each drawn from the end of its edge back to its
// start when backwards is set); the face.
Cat_elem_ref cat_add_square_face(Cat_model_image &m, double z = 0.0, const std::string &ident = "",
                                 bool backwards = false);
// The unit disc about the origin in the xy plane as a face on its plane,
// bounded by one face edge on a full circle element; the face.
Cat_elem_ref cat_add_disc_face(Cat_model_image &m, const std::string &ident = "");
// The unit cube volume model (cat_cube_volume_model) with a skin of its
// bottom and four sides (an open box), the skin out. The caller names its
// own master workspace; the cube's elements are reached through links.
Cat_model_image cat_open_box_model(const std::string &title, int mvs, Cat_elem_ref *skin);
