// Exact solids of CATIA V4 model files, built from the element builders of
// cat_model_builder.cpp: boxes, volumes, SOLIDEs and polygon faces.
#include "tests/support/cat_exact_builder.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

Cat_elem_ref add_listing(Cat_model_image &m, int raw_type, int subtype, const std::vector<int> &members,
                         const std::vector<Cat_subrecord> &subrecords)
{
    const Cat_elem_ref e = cat_add_element(m, raw_type, subtype, static_cast<int>(members.size()), subrecords);
    for (size_t k = 0; k < members.size(); ++k) cat_set_link(m, e.index, static_cast<int>(k) + 1, members[k]);
    return e;
}

}  // namespace

Cat_elem_ref cat_add_box_volume(Cat_model_image &m, const Cat_box_refs &box, const std::vector<Cat_subrecord> &extra)
{
    const std::vector<int> faces = cat_face_indices(box);
    std::vector<Cat_subrecord> subrecords{
        cat_volume_shell_subrecord(59, {static_cast<int>(faces.size())}, std::vector<int>(faces.size(), 1))};
    subrecords.insert(subrecords.end(), extra.begin(), extra.end());
    return cat_add_volume_element(m, faces, subrecords);
}

Cat_elem_ref cat_add_solide(Cat_model_image &m, const std::vector<int> &bodies, const std::string &ident, int colour,
                            const std::vector<Cat_subrecord> &extra)
{
    const Cat_elem_ref list = add_listing(m, 254, 1, bodies, {});
    std::vector<Cat_subrecord> subrecords;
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
    for (int k = 0; k < n; ++k) {
        const auto &a = p[k], &c = p[(k + 1) % n];
        bottom_loop.push_back(cat_add_face_edge(m, cat_uv_line_chain(a[1], a[0], c[1], c[0]), bottom_lines[k]).index);
        top_loop.push_back(cat_add_face_edge(m, cat_uv_line_chain(a[0], a[1], c[0], c[1]), top_lines[k]).index);
    }
    add(bottom, bottom_loop);
    add(top, top_loop);
    for (int k = 0; k < n; ++k) {
        const auto &a = p[k], &c = p[(k + 1) % n];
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
