// Builder of surface-based CSG primitives and the small bases they stand on.
#include "tests/support/cat_surface_prim_builder.h"

#include <cmath>
#include <utility>

// Any kind other than 49 to 52 gets subtype 18 with no error raised, so a new kind needs its own
// case here.
int cat_surface_prim_subtype(int kind)
{
    switch (kind) {
    case 49: return 102;
    case 50: return 104;
    case 51: return 12;
    case 52: return 14;
    default: return 18;
    }
}

// The record always has 120 bytes and starts zeroed, so kinds other than 51 and 52 leave
// everything past the two span counts at zero.
Cat_bytes cat_surface_prim_definition(const Cat_surface_prim_def &def, int mvs)
{
    Cat_bytes d(120, 0);
    // Data offsets are those from the head less its 8 bytes.
    cat_put_be16(d, 16, static_cast<unsigned>(def.u_spans) & 0xFFFF);
    cat_put_be16(d, 18, static_cast<unsigned>(def.v_spans) & 0xFFFF);
    if (def.kind == 51) {
        cat_put_real(d, 24, def.offset1, mvs);
        cat_put_real(d, 32, def.offset2, mvs);
    }
    if (def.kind == 52) {
        // Direction fills offsets 24 to 47. The plane then follows by coordinate, not by vector:
        // the x parts of origin, u and v go to 48, 56 and 64, the y parts start at 72 and the z
        // parts at 96. The last real starts at 112 and ends the 120 bytes exactly.
        for (size_t k = 0; k < 3; ++k) cat_put_real(d, 24 + 8 * k, def.direction[k], mvs);
        for (size_t k = 0; k < 3; ++k) {
            cat_put_real(d, 48 + 24 * k, def.plane_origin[k], mvs);
            cat_put_real(d, 56 + 24 * k, def.plane_u[k], mvs);
            cat_put_real(d, 64 + 24 * k, def.plane_v[k], mvs);
        }
    }
    return d;
}

Cat_elem_ref cat_add_surface_primitive(Cat_model_image &m, const Cat_surface_prim_def &def)
{
    Cat_primitive_def p;
    p.subtype = cat_surface_prim_subtype(def.kind);
    p.trasfc = def.trasfc;
    p.definition_bytes = cat_surface_prim_definition(def, m.mvs);
    p.definition_in_continuation = def.in_continuation;
    p.referenced = def.base;
    p.ident = def.ident;
    const Cat_elem_ref prim = cat_add_primitive(m, p);
    if (def.in_continuation) {
        // The primitive must be added first, because the continuation's index is read back from
        // its index word 11. The mask keeps the low 24 bits and drops the top byte.
        const int continuation = static_cast<int>(cat_get_index_word(m, prim.index, 11) & 0xFFFFFF);
        cat_set_link(m, continuation, 1, def.base);
    }
    return prim;
}

// Each term pairs a coefficient slot with its value, where slot = u power + 4 * v power. Slot 5 is
// thus u v and slot 8 is v^2. Slots must lie in 0 to 15, as nothing checks them; those not named
// stay zero.
Cat_elem_ref cat_add_power_patch(Cat_model_image &m, const std::string &ident, const Cat_power_terms &x,
                                 const Cat_power_terms &y, const Cat_power_terms &z)
{
    Cat_patch patch;
    patch.ku = patch.kv = 4;
    for (auto [c, terms] : {std::pair{&patch.x, &x}, std::pair{&patch.y, &y}, std::pair{&patch.z, &z}}) {
        c->assign(16, 0.0);
        for (const auto &[k, value] : *terms) (*c)[static_cast<size_t>(k)] = value;
    }
    return cat_add_surface_element(m, Cat_patch_grid{1, 1, {patch}}, ident);
}

// x = 5 + 10 u, y = 10 v, z = u^2 + 2 u v + v^3.
Cat_elem_ref cat_add_bicubic_patch(Cat_model_image &m, const std::string &ident)
{
    return cat_add_power_patch(m, ident, {{0, 5.0}, {1, 10.0}}, {{4, 10.0}}, {{2, 1.0}, {5, 2.0}, {12, 1.0}});
}

// At v = 0 every u gives the point (0, 0, 5), so that whole edge of the patch collapses into a
// pole.
Cat_elem_ref cat_add_pole_cap(Cat_model_image &m, const std::string &ident)
{
    // x = -10 v + 20 u v, y = 10 v, z = 5 - 3 v^2.
    return cat_add_power_patch(m, ident, {{4, -10.0}, {5, 20.0}}, {{4, 10.0}}, {{0, 5.0}, {8, -3.0}});
}

// The plane's axes are unit x and y, so uv equals xy. With backwards set, only the 3D lines swap
// their ends; the uv chains keep their direction.
Cat_elem_ref cat_add_square_face(Cat_model_image &m, double z, const std::string &ident, bool backwards)
{
    const Cat_elem_ref plane = cat_add_plane_element(m, {0, 0, z}, {1, 0, 0}, {0, 1, 0});
    // The first corner is repeated at the end so that k + 1 closes the loop without wrapping.
    const double c[5][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    std::vector<int> loop;
    for (int k = 0; k < 4; ++k) {
        const std::array<double, 3> a{c[k][0], c[k][1], z}, b{c[k + 1][0], c[k + 1][1], z};
        const Cat_elem_ref line = backwards ? cat_add_line_element(m, b, a) : cat_add_line_element(m, a, b);
        loop.push_back(cat_add_face_edge(m, cat_uv_line_chain(c[k][0], c[k][1], c[k + 1][0], c[k + 1][1]), line.index)
                           .index);
    }
    return cat_add_face_element(m, plane.index, {loop}, ident);
}

Cat_elem_ref cat_add_disc_face(Cat_model_image &m, const std::string &ident)
{
    const Cat_elem_ref plane = cat_add_plane_element(m, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    const Cat_elem_ref circle = cat_add_circle_element(m, 0, 0, 1);
    // The unit circle in uv as four cubic quarter arcs (power basis).
    std::vector<Cat_poly_segment> quarters;
    // k scales the unit tangent to place the inner Bezier control points of a quarter arc. For q =
    // 0 the points are (1, 0), (1, 0.552), (0.552, 1) and (0, 1).
    const double k = 0.5522847498307936, half_pi = 1.5707963267948966;
    for (int q = 0; q < 4; ++q) {
        const double a = q * half_pi, b = a + half_pi;
        const double p0[2] = {std::cos(a), std::sin(a)}, p3[2] = {std::cos(b), std::sin(b)};
        const double p1[2] = {p0[0] - k * std::sin(a), p0[1] + k * std::cos(a)};
        const double p2[2] = {p3[0] + k * std::sin(b), p3[1] - k * std::cos(b)};
        Cat_poly_segment s;
        // Converts Bezier points to powers of t, constant term first. At t = 1 the four
        // coefficients sum to p3, which is where the next quarter starts.
        for (int c = 0; c < 2; ++c)
            s.coefficients.push_back({p0[c], 3 * (p1[c] - p0[c]), 3 * (p0[c] - 2 * p1[c] + p2[c]),
                                      -p0[c] + 3 * p1[c] - 3 * p2[c] + p3[c]});
        quarters.push_back(s);
    }
    const Cat_elem_ref edge = cat_add_face_edge(m, cat_whole_chain(quarters), circle.index);
    return cat_add_face_element(m, plane.index, {{edge.index}}, ident);
}

// The caller must pass a valid skin pointer, since it is written unconditionally; the reference
// belongs to the returned model.
Cat_model_image cat_open_box_model(const std::string &title, int mvs, Cat_elem_ref *skin)
{
    Cat_cube_refs refs;
    Cat_model_image m = cat_cube_volume_model(mvs, &refs);
    m.title = title;
    std::vector<int> faces;
    // The second face of the cube is its top (z = 1).
    for (size_t k = 0; k < refs.faces.size(); ++k)
        if (k != 1) faces.push_back(refs.faces[k].index);
    *skin = cat_add_skin_element(m, faces);
    return m;
}
