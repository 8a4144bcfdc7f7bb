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

Cat_elem_ref cat_add_polygon_face(Cat_model_image &m, int n, double z, std::vector<int> *ring)
{
    // n points round the unit square's outline, counter-clockwise.
    std::vector<std::array<double, 3>> p;
    for (int k = 0; k < n; ++k) {
        const double t = 4.0 * k / n;
        const int side = static_cast<int>(t);
        const double f = t - side;
        const double xy[4][2] = {{f, 0}, {1, f}, {1 - f, 1}, {0, 1 - f}};
        p.push_back({xy[side][0], xy[side][1], z});
    }
    const Cat_elem_ref plane = cat_add_plane_element(m, {0, 0, z}, {1, 0, 0}, {0, 1, 0});
    ring->push_back(plane.index);
    std::vector<int> loop;
    for (int k = 0; k < n; ++k) {
        const auto &a = p[k], &c = p[(k + 1) % n];
        const Cat_elem_ref line = cat_add_line_element(m, a, c);
        ring->push_back(line.index);
        loop.push_back(cat_add_face_edge(m, cat_uv_line_chain(a[0], a[1], c[0], c[1]), line.index).index);
    }
    const Cat_elem_ref face = add_face(m, plane.index, loop, {1, static_cast<unsigned>(n)}, "");
    cat_show_element(m, face.index, 0);
    ring->push_back(face.index);
    return face;
}
