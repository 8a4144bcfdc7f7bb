// Exact solids of CATIA V4 model files, built from the element builders of
// cat_model_builder.cpp: boxes, volumes, SOLIDEs and polygon faces.
#include "tests/support/cat_exact_builder.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Builds solid geometry bottom-up: lines and circles first, then planes or surfaces, then edges
// that tie a uv curve to its line or circle, then faces, and last a volume, skin or solid listing
// the faces or bodies. Each step needs the index returned by the one before, so creation order
// cannot be changed freely. The neighbouring faces of the prism, grid and cylinder share line or
// circle elements, which is what joins them. Functions with a ring parameter append to it what the
// caller must later put in a workspace; the volume, skin or solid itself is returned and not
// appended.
Cat_elem_ref add_listing(Cat_model_image &m, int raw_type, int subtype, const std::vector<int> &members,
                         const std::vector<Cat_subrecord> &subrecords)
{
    const Cat_elem_ref e = cat_add_element(m, raw_type, subtype, static_cast<int>(members.size()), subrecords);
    // Links count from 1, so member k lands in link k + 1, and the order of members is the order
    // in which a shell table's senses apply.
    for (size_t k = 0; k < members.size(); ++k) cat_set_link(m, e.index, static_cast<int>(k) + 1, members[k]);
    return e;
}

}  // namespace

Cat_elem_ref cat_add_box_volume(Cat_model_image &m, const Cat_box_refs &box, const std::vector<Cat_subrecord> &extra)
{
    const std::vector<int> faces = cat_face_indices(box);
    std::vector<Cat_subrecord> subrecords{
        cat_volume_shell_subrecord(59, {static_cast<int>(faces.size())}, std::vector<int>(faces.size(), 1))};
    // The shell table stays in front, and the caller's records follow it in the order given.
    subrecords.insert(subrecords.end(), extra.begin(), extra.end());
    return cat_add_volume_element(m, faces, subrecords);
}

Cat_elem_ref cat_add_solide(Cat_model_image &m, const std::vector<int> &bodies, const std::string &ident, int colour,
                            const std::vector<Cat_subrecord> &extra)
{
    // The body list has to exist before the solid, because the solid's only link is the list's
    // index.
    const Cat_elem_ref list = add_listing(m, 254, 1, bodies, {});
    std::vector<Cat_subrecord> subrecords;
    // An empty ident leaves the ident record out altogether instead of writing a blank one.
    if (!ident.empty()) subrecords.push_back(cat_ident_subrecord(m, ident));
    subrecords.insert(subrecords.end(), extra.begin(), extra.end());
    const Cat_elem_ref solid = add_listing(m, 17, 2, {list.index}, subrecords);
    cat_show_element(m, solid.index, colour);
    return solid;
}

Cat_elem_ref cat_add_csg_volume(Cat_model_image &m, const std::vector<int> &faces)
{
    return add_listing(m, 232, 7, faces,
                       {cat_volume_shell_subrecord(59, {static_cast<int>(faces.size())},
                                                   std::vector<int>(faces.size(), 1))});
}

// Needs n of at least 3, since with fewer corners the sides have no area. For n = 4 it makes 12
// lines and 6 faces; ring receives the lines first, then a plane and face pair for each face.
Cat_elem_ref cat_add_prism_volume(Cat_model_image &m, int n, std::vector<int> *ring)
{
    const double pi = 3.141592653589793;
    std::vector<std::array<double, 3>> p(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) p[k] = {10.0 * std::cos(2 * pi * k / n), 10.0 * std::sin(2 * pi * k / n), 0.0};
    auto up = [](std::array<double, 3> a) {
        a[2] = 1.0;
        return a;
    };
    std::vector<int> bottom_lines, top_lines, side_lines;
    // Bottom and top line k run from corner k to corner k + 1, the last wrapping round to corner
    // 0, while side line k stands on corner k. The loops below find their lines by this numbering.
    for (int k = 0; k < n; ++k) {
        const auto &a = p[k], &c = p[(k + 1) % n];
        bottom_lines.push_back(cat_add_line_element(m, a, c).index);
        top_lines.push_back(cat_add_line_element(m, up(a), up(c)).index);
        side_lines.push_back(cat_add_line_element(m, a, up(a)).index);
    }
    ring->insert(ring->end(), bottom_lines.begin(), bottom_lines.end());
    ring->insert(ring->end(), top_lines.begin(), top_lines.end());
    ring->insert(ring->end(), side_lines.begin(), side_lines.end());
    std::vector<int> faces;
    // The table given to each face says one loop and its edge count, so it must be derived from
    // the same loop that is passed in.
    auto add = [&](int plane, const std::vector<int> &loop) {
        const Cat_elem_ref face = cat_add_face_with_table(m, plane, loop, {1, static_cast<unsigned>(loop.size())});
        cat_show_element(m, face.index, 0);
        ring->push_back(plane);
        ring->push_back(face.index);
        faces.push_back(face.index);
    };
    // Bottom (normal -z: u = y, v = x) and top (normal +z).
    const int bottom = cat_add_plane_element(m, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}).index;
    const int top = cat_add_plane_element(m, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}).index;
    std::vector<int> bottom_loop, top_loop;
    // The bottom plane has u along y and v along x, so its edges pass y before x; the top plane
    // keeps x before y. Both walk the corners in the same order and reuse the shared lines.
    for (int k = 0; k < n; ++k) {
        const auto &a = p[k], &c = p[(k + 1) % n];
        bottom_loop.push_back(cat_add_face_edge(m, cat_uv_line_chain(a[1], a[0], c[1], c[0]), bottom_lines[k]).index);
        top_loop.push_back(cat_add_face_edge(m, cat_uv_line_chain(a[0], a[1], c[0], c[1]), top_lines[k]).index);
    }
    add(bottom, bottom_loop);
    add(top, top_loop);
    for (int k = 0; k < n; ++k) {
        const auto &a = p[k], &c = p[(k + 1) % n];
        // Dividing by L makes the u axis a unit vector, so u measures real length and the bottom
        // edge runs from 0 to L. For n = 4, L is the square root of 200, about 14.14.
        const double dx = c[0] - a[0], dy = c[1] - a[1], L = std::sqrt(dx * dx + dy * dy);
        const int plane = cat_add_plane_element(m, a, {dx / L, dy / L, 0}, {0, 0, 1}).index;
        const std::vector<int> loop{
            cat_add_face_edge(m, cat_uv_line_chain(0, 0, L, 0), bottom_lines[k]).index,
            cat_add_face_edge(m, cat_uv_line_chain(L, 0, L, 1), side_lines[(k + 1) % n]).index,
            cat_add_face_edge(m, cat_uv_line_chain(L, 1, 0, 1), top_lines[k]).index,
            cat_add_face_edge(m, cat_uv_line_chain(0, 1, 0, 0), side_lines[k]).index};
        add(plane, loop);
    }
    return cat_add_volume_element(
        m, faces,
        {cat_volume_shell_subrecord(59, {static_cast<int>(faces.size())}, std::vector<int>(faces.size(), 1))});
}

Cat_elem_ref cat_add_grid_skin(Cat_model_image &m, int rows, int cols, std::vector<int> *ring)
{
    // These two index functions must match the fill order of the loops below. With 2 rows and 3
    // columns there are 9 lines across and 8 along; cell (1, 2) uses across 5 and 8 and along 6
    // and 7.
    auto h = [&](int i, int j) { return i * cols + j; };              // (j, i) to (j + 1, i)
    auto v = [&](int i, int j) { return i * (cols + 1) + j; };        // (j, i) to (j, i + 1)
    std::vector<int> across, along;
    for (int i = 0; i <= rows; ++i)
        for (int j = 0; j < cols; ++j) across.push_back(cat_add_line_element(m, {1.0 * j, 1.0 * i, 0}, {j + 1.0, 1.0 * i, 0}).index);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j <= cols; ++j) along.push_back(cat_add_line_element(m, {1.0 * j, 1.0 * i, 0}, {1.0 * j, i + 1.0, 0}).index);
    ring->insert(ring->end(), across.begin(), across.end());
    ring->insert(ring->end(), along.begin(), along.end());
    std::vector<int> faces;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            // The plane starts at the cell's own corner, so every cell has the same uv square from
            // 0 to 1 wherever it lies.
            const int plane = cat_add_plane_element(m, {1.0 * j, 1.0 * i, 0}, {1, 0, 0}, {0, 1, 0}).index;
            const std::vector<int> loop{cat_add_face_edge(m, cat_uv_line_chain(0, 0, 1, 0), across[h(i, j)]).index,
                                        cat_add_face_edge(m, cat_uv_line_chain(1, 0, 1, 1), along[v(i, j + 1)]).index,
                                        cat_add_face_edge(m, cat_uv_line_chain(1, 1, 0, 1), across[h(i + 1, j)]).index,
                                        cat_add_face_edge(m, cat_uv_line_chain(0, 1, 0, 0), along[v(i, j)]).index};
            const Cat_elem_ref face = cat_add_face_with_table(m, plane, loop, {1, 4});
            cat_show_element(m, face.index, 0);
            ring->push_back(plane);
            ring->push_back(face.index);
            faces.push_back(face.index);
        }
    return cat_add_skin_element(m, faces);
}

namespace {

// The cubic quarter arc q (0..3) of the circle of radius r, counter-clockwise
// from angle q pi / 2, as power-basis coefficients per coordinate (x, y).
std::array<std::array<double, 4>, 2> quarter_arc(int q, double r)
{
    // The constant k is 4/3 tan(pi/8), the usual handle length for a cubic quarter circle. The
    // curve meets the ends and tangents exactly and strays from the true circle by less than 0.03
    // per cent of the radius in between.
    const double k = 0.5522847498307936, half_pi = 1.5707963267948966;
    const double a = q * half_pi, b = a + half_pi;
    const double p0[2] = {r * std::cos(a), r * std::sin(a)}, p3[2] = {r * std::cos(b), r * std::sin(b)};
    const double p1[2] = {p0[0] - k * r * std::sin(a), p0[1] + k * r * std::cos(a)};
    const double p2[2] = {p3[0] + k * r * std::sin(b), p3[1] - k * r * std::cos(b)};
    std::array<std::array<double, 4>, 2> c{};
    // Turns the four control points into coefficients of 1, t, t^2 and t^3. For q = 0 and r = 1, x
    // becomes about 1, 0, -1.343, 0.343, which gives 1 at t = 0 and 0 at t = 1.
    for (int i = 0; i < 2; ++i)
        c[i] = {p0[i], 3 * (p1[i] - p0[i]), 3 * (p0[i] - 2 * p1[i] + p2[i]), -p0[i] + 3 * p1[i] - 3 * p2[i] + p3[i]};
    return c;
}

Cat_elem_ref add_circle_at(Cat_model_image &m, double r, double z)
{
    Cat_wire_element w{Cat_wire_kind::conic, "", 0, 1};
    w.conic = {{0, 0, z}, {1, 0, 0}, {0, 1, 0}, 0.0, 0.0, 0.0, r, 0.0, 0.0, 2 * std::acos(-1.0)};
    return cat_add_wire_element(m, w);
}

// A uv segment on patch (pu, 1) from (u0, v0) to (u1, v1) in the patch's own
// parameters.
Cat_poly_segment patch_segment(int pu, double u0, double v0, double u1, double v1)
{
    Cat_poly_segment s;
    // Each coordinate is start plus t times the difference, so t = 0 gives the first point and t =
    // 1 the second.
    s.coefficients = {{u0, u1 - u0}, {v0, v1 - v0}};
    s.patch_u = pu;
    return s;
}

}  // namespace

Cat_segment_chain cat_uv_circle_chain(double r, double cu, double cv)
{
    std::vector<Cat_poly_segment> quarters;
    for (int q = 0; q < 4; ++q) {
        auto c = quarter_arc(q, r);
        // Moving the centre changes only the constant terms; the higher coefficients describe
        // shape and stay as they are.
        c[0][0] += cu;
        c[1][0] += cv;
        Cat_poly_segment s;
        for (int i = 0; i < 2; ++i) s.coefficients.push_back({c[i].begin(), c[i].end()});
        quarters.push_back(s);
    }
    return cat_whole_chain(quarters);
}

Cat_elem_ref cat_add_disc_face(Cat_model_image &m, double r, const std::string &ident, std::vector<int> *ring)
{
    const Cat_elem_ref plane = cat_add_plane_element(m, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    const Cat_elem_ref circle = cat_add_circle_element(m, 0, 0, r);
    const Cat_elem_ref edge = cat_add_face_edge(m, cat_uv_circle_chain(r), circle.index);
    const Cat_elem_ref face = cat_add_face_element(m, plane.index, {{edge.index}}, ident);
    cat_show_element(m, face.index, 0);
    // The edge is not added to ring; it is reached only through the face's loop.
    ring->insert(ring->end(), {plane.index, circle.index, face.index});
    return face;
}

Cat_elem_ref cat_add_cylinder_volume(Cat_model_image &m, double r, double h, std::vector<int> *ring,
                                     int shell_subrecord)
{
    const Cat_elem_ref bottom_circle = add_circle_at(m, r, 0.0), top_circle = add_circle_at(m, r, h);
    // The seam stands at angle 0, where patch 1 begins and patch 4 ends, so both closing edges of
    // the side loop can lie on it.
    const Cat_elem_ref seam = cat_add_line_element(m, {r, 0, 0}, {r, 0, h});
    // The side: patch q is quarter arc q swept from z = 0 to h (z = h v).
    Cat_patch_grid grid;
    grid.nu = 4;
    grid.nv = 1;
    for (int q = 0; q < 4; ++q) {
        const auto c = quarter_arc(q, r);
        Cat_patch p;
        p.ku = 4;
        p.kv = 2;
        p.x.assign(c[0].begin(), c[0].end());
        p.y.assign(c[1].begin(), c[1].end());
        // Coefficients run through the powers of u first, then repeat for v. The zeros added here
        // make x and y independent of v, and the h at position 4 of z is the term in v alone,
        // giving z = h v.
        p.x.resize(8, 0.0);
        p.y.resize(8, 0.0);
        p.z = {0, 0, 0, 0, h, 0, 0, 0};
        grid.patches.push_back(p);
    }
    const Cat_elem_ref side = cat_add_surface_element(m, grid);
    // Patches are numbered from 1. The bottom run visits 1 to 4 with u rising at v = 0, the top
    // run 4 to 1 with u falling at v = 1, so the loop is continuous.
    std::vector<Cat_poly_segment> along, back;
    for (int q = 0; q < 4; ++q) along.push_back(patch_segment(q + 1, 0, 0, 1, 0));
    for (int q = 3; q >= 0; --q) back.push_back(patch_segment(q + 1, 1, 1, 0, 1));
    const std::vector<int> side_loop{
        cat_add_face_edge(m, cat_whole_chain(along), bottom_circle.index).index,
        cat_add_face_edge(m, cat_whole_chain({patch_segment(4, 1, 0, 1, 1)}), seam.index).index,
        cat_add_face_edge(m, cat_whole_chain(back), top_circle.index).index,
        cat_add_face_edge(m, cat_whole_chain({patch_segment(1, 0, 1, 0, 0)}), seam.index).index};
    const Cat_elem_ref side_face = cat_add_face_element(m, side.index, {side_loop}, "SIDE.1");
    // Both caps on planes facing +z, their loops counter-clockwise; the
    // bottom one is reversed by the volume's sense byte.
    std::vector<int> faces{side_face.index};
    std::vector<int> elements{bottom_circle.index, top_circle.index, seam.index, side.index};
    // The comparison with 0.0 picks circle and name, so h must not be zero or both caps would take
    // the bottom circle.
    for (double z : {0.0, h}) {
        const Cat_elem_ref plane = cat_add_plane_element(m, {0, 0, z}, {1, 0, 0}, {0, 1, 0});
        const Cat_elem_ref edge =
            cat_add_face_edge(m, cat_uv_circle_chain(r), (z == 0.0 ? bottom_circle : top_circle).index);
        const Cat_elem_ref cap = cat_add_face_element(m, plane.index, {{edge.index}}, z == 0.0 ? "BOTTOM.1" : "TOP.1");
        elements.push_back(plane.index);
        faces.push_back(cap.index);
    }
    for (int f : faces) cat_show_element(m, f, 0);
    elements.insert(elements.end(), faces.begin(), faces.end());
    ring->insert(ring->end(), elements.begin(), elements.end());
    // The senses follow the order of faces: side 1, bottom 0, top 1. Reordering faces means
    // reordering these too.
    return cat_add_volume_element(m, faces, {cat_volume_shell_subrecord(shell_subrecord, {3}, {1, 0, 1})});
}
