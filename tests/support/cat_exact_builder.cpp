// Exact solids of CATIA V4 model files, built from the element builders of
// cat_model_builder.cpp: boxes, volumes, SOLIDEs and polygon faces.
#include "tests/support/cat_exact_builder.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// A face whose loop table is given (it may disagree with the edges).
Cat_elem_ref add_face(Cat_model_image &m, int support, const std::vector<int> &edges,
                      const std::vector<unsigned> &table, const std::string &ident)
{
    std::vector<Cat_subrecord> subrecords;
    if (!ident.empty()) subrecords.push_back(cat_ident_subrecord(m, ident));
    subrecords.push_back(cat_halves_subrecord(2, table));
    const int record = cat_add_index_record(m, 0xF0, 0, 3);
    cat_set_link(m, record, 3, support);
    const Cat_elem_ref face = cat_add_element(m, 6, 0, static_cast<int>(edges.size()) + 1, subrecords);
    cat_set_link(m, face.index, 1, record);
    for (size_t k = 0; k < edges.size(); ++k) cat_set_link(m, face.index, static_cast<int>(k) + 2, edges[k]);
    return face;
}

Cat_elem_ref add_listing(Cat_model_image &m, int raw_type, int subtype, const std::vector<int> &members,
                         const std::vector<Cat_subrecord> &subrecords)
{
    const Cat_elem_ref e = cat_add_element(m, raw_type, subtype, static_cast<int>(members.size()), subrecords);
    for (size_t k = 0; k < members.size(); ++k) cat_set_link(m, e.index, static_cast<int>(k) + 1, members[k]);
    return e;
}

}  // namespace

void cat_show_element(Cat_model_image &m, int index, int colour, bool skin)
{
    const unsigned show = skin ? 0x42 : 0x06;
    if (colour > 0)
        cat_set_index_graphics(m, index, 0x80 | show, static_cast<unsigned>(colour - 1));
    else
        cat_set_index_graphics(m, index, show, 0);
}

Cat_box_refs cat_add_box(Cat_model_image &m, const Cat_box_def &box)
{
    Cat_box_refs refs;
    std::array<double, 3> corners[8];
    for (int c = 0; c < 8; ++c)
        for (int i = 0; i < 3; ++i) corners[c][i] = box.low[i] + (((c >> i) & 1) ? box.size[i] : 0.0);
    struct Side {
        std::array<double, 3> org, u, v;
        int corners[4];
    };
    // Unit-cube sides; origins are scaled onto the box below.
    const Side sides[6] = {
        {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 2, 3, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {4, 5, 7, 6}},
        {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 5, 4}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {2, 6, 7, 3}},
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 4, 6, 2}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 3, 7, 5}},
    };
    std::vector<std::pair<int, int>> keys;
    for (int s = 0; s < 6; ++s) {
        if (s == box.skip) continue;
        for (int k = 0; k < 4; ++k) {
            const int a = sides[s].corners[k], c = sides[s].corners[(k + 1) % 4];
            const auto key = std::make_pair(std::min(a, c), std::max(a, c));
            if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
            keys.push_back(key);
            refs.lines.push_back(cat_add_line_element(m, corners[key.first], corners[key.second]));
            refs.ring.push_back(refs.lines.back().index);
        }
    }
    for (int s = 0; s < 6; ++s) {
        if (s == box.skip) continue;
        const Side &side = sides[s];
        std::array<double, 3> org;
        for (int i = 0; i < 3; ++i) org[i] = box.low[i] + side.org[i] * box.size[i];
        const Cat_elem_ref plane = cat_add_plane_element(m, org, side.u, side.v);
        refs.planes.push_back(plane);
        refs.ring.push_back(plane.index);
        auto uv = [&](int corner, double *u, double *v) {
            double d[3];
            for (int i = 0; i < 3; ++i) d[i] = corners[corner][i] - org[i];
            *u = d[0] * side.u[0] + d[1] * side.u[1] + d[2] * side.u[2];
            *v = d[0] * side.v[0] + d[1] * side.v[1] + d[2] * side.v[2];
        };
        std::vector<int> loop;
        for (int k = 0; k < 4; ++k) {
            const int a = side.corners[k], c = side.corners[(k + 1) % 4];
            const auto key = std::make_pair(std::min(a, c), std::max(a, c));
            const int line = refs.lines[std::find(keys.begin(), keys.end(), key) - keys.begin()].index;
            double u0, v0, u1, v1;
            uv(a, &u0, &v0);
            uv(c, &u1, &v1);
            loop.push_back(cat_add_face_edge(m, cat_uv_line_chain(u0, v0, u1, v1), line).index);
        }
        // A broken side claims a second loop its edges do not hold.
        const std::vector<unsigned> table = s == box.broken ? std::vector<unsigned>{2, 4, 1} : std::vector<unsigned>{1, 4};
        const Cat_elem_ref face =
            add_face(m, plane.index, loop, table, box.prefix + "." + std::to_string(refs.faces.size() + 1));
        cat_show_element(m, face.index, box.colour);
        refs.faces.push_back(face);
        refs.ring.push_back(face.index);
    }
    return refs;
}

std::vector<int> cat_face_indices(const Cat_box_refs &box)
{
    std::vector<int> faces;
    for (const Cat_elem_ref &f : box.faces) faces.push_back(f.index);
    return faces;
}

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
        const Cat_elem_ref face = add_face(m, plane, loop, {1, static_cast<unsigned>(loop.size())}, "");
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
            const Cat_elem_ref face = add_face(m, plane, loop, {1, 4}, "");
            cat_show_element(m, face.index, 0);
            ring->push_back(plane);
            ring->push_back(face.index);
            faces.push_back(face.index);
        }
    return cat_add_skin_element(m, faces);
}
