// The pick side of smart CSG solids, built from the element builders of
// cat_model_builder.cpp.
#include "tests/support/cat_feature_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Writes the records that describe features on a solid (fillets, chamfers, drafts, shells,
// thicknesses, transforms) together with the elements their picks point to. A test normally makes
// faces, for example with the divided box, passes them to cat_add_smart_base, and then finishes
// the feature through cat_add_smart_fillet or cat_finish_smart_feature, which fill in the rest of
// the same Cat_smart_feature. The sub-record functions touch no model and only lay out bytes at
// fixed offsets, big-endian, with reals in the form chosen by mvs. Some take a count that
// overrides the true one, so that a record can disagree with its contents.
void set_links(Cat_model_image &m, int index, int first, const std::vector<int> &targets)
{
    // A target of 0 or below leaves its link unset but still uses up its number: targets 7, 0, 9
    // from link 3 set links 3 and 5.
    for (size_t k = 0; k < targets.size(); ++k)
        if (targets[k] > 0) cat_set_link(m, index, first + static_cast<int>(k), targets[k]);
}

void put_float(Cat_bytes &bytes, size_t offset, double value, int mvs)
{
    // The IBM short and long forms share the sign and exponent byte, so the first four bytes of
    // the long form are the short one, cut off and not rounded.
    if (mvs) {
        const Cat_bytes ibm = cat_ibm_double_bytes(value);
        for (size_t k = 0; k < 4; ++k) cat_put_byte(bytes, offset + k, ibm[k]);
        return;
    }
    const float f = static_cast<float>(value);
    uint32_t word = 0;
    std::memcpy(&word, &f, 4);
    cat_put_be32(bytes, offset, word);
}

}  // namespace

Cat_subrecord cat_position_group_subrecord(const std::vector<Cat_position_group> &groups)
{
    Cat_subrecord s{2, {}};
    cat_put_be32(s.data, 0, static_cast<uint32_t>(groups.size()));
    // Groups begin after a 40-byte head. Each has 16 bytes of its own and then 4-byte face numbers
    // filled up to a multiple of 8, so one or two faces take 24 bytes and three take 32.
    size_t at = 40;
    for (const Cat_position_group &g : groups) {
        cat_put_be16(s.data, at + 2, static_cast<unsigned>(g.faces.size()));
        cat_put_be16(s.data, at + 10, static_cast<unsigned>(g.code));
        for (size_t k = 0; k < g.faces.size(); ++k)
            cat_put_be32(s.data, at + 16 + 4 * k, static_cast<uint32_t>(g.faces[k]));
        at += 16 + 8 * ((g.faces.size() + 1) / 2);
    }
    // Nothing writes the filler after an odd number of faces, nor the rest of the head when there
    // are no groups, so the record is lengthened here to its full size.
    if (s.data.size() < at) s.data.resize(at, 0);
    return s;
}

// Faces start at link 3, hence the 2 + n links; links 1 and 2 are left unset. The shell table puts
// all faces in one shell with sense 1.
Cat_elem_ref cat_add_local_volume(Cat_model_image &m, const std::vector<int> &faces,
                                  const std::vector<Cat_position_group> &groups)
{
    const int n = static_cast<int>(faces.size());
    const Cat_elem_ref v = cat_add_element(
        m, 254, 0, 2 + n,
        {cat_volume_shell_subrecord(59, {n}, std::vector<int>(faces.size(), 1)), cat_position_group_subrecord(groups)});
    set_links(m, v.index, 3, faces);
    return v;
}

Cat_elem_ref cat_add_local_solid(Cat_model_image &m, const std::vector<int> &items, const std::vector<int> &volumes)
{
    Cat_subrecord history{11, {}};
    // The stored count is one more than the number of items, and the items start in the next
    // halfword. A single item 1 is stored as 2, 1.
    cat_put_be16(history.data, 0, static_cast<unsigned>(items.size() + 1));
    // The mask keeps the low 16 bits, so a negative item is stored in two's complement, -11 as
    // 0xFFF5.
    for (size_t k = 0; k < items.size(); ++k)
        cat_put_be16(history.data, 2 * (k + 1), static_cast<unsigned>(items[k]) & 0xFFFF);
    const Cat_elem_ref solid = cat_add_element(m, 17, 0, 2 + static_cast<int>(volumes.size()), {history});
    set_links(m, solid.index, 3, volumes);
    return solid;
}

Cat_elem_ref cat_add_relimited_edge(Cat_model_image &m, int type, int number, int referenced, bool long_form, int kind)
{
    // Type and number fill the second halves of the last two 8-byte items. With 4 items these
    // start at 24 and 32, giving offsets 28 and 36; the long form has two more items in front,
    // which moves them to 44 and 52.
    const int items = long_form ? 6 : 4;
    Cat_subrecord s{190, Cat_bytes(8 + 8 * static_cast<size_t>(items), 0)};
    cat_put_be16(s.data, 2, static_cast<unsigned>(items));
    cat_put_byte(s.data, 7, static_cast<unsigned>(kind));
    cat_put_be32(s.data, long_form ? 44 : 28, static_cast<uint32_t>(type));
    cat_put_be32(s.data, long_form ? 52 : 36, static_cast<uint32_t>(number));
    const Cat_elem_ref e = cat_add_element(m, 36, 0, 2, {s});
    if (referenced > 0) cat_set_link(m, e.index, 2, referenced);
    return e;
}

Cat_elem_ref cat_add_functional_edge(Cat_model_image &m, int kind, const std::vector<Cat_face_ref> &blocks,
                                     const std::vector<int> &referenced, int skipped, int items)
{
    // The record is always sized from skipped and blocks. A non-negative items changes only the
    // count written in the head, so the two can be made to differ.
    const size_t count = static_cast<size_t>(skipped) + 2 + 2 * blocks.size();
    Cat_subrecord s{190, Cat_bytes(8 + 8 * count, 0)};
    cat_put_be16(s.data, 2, static_cast<unsigned>(items >= 0 ? items : static_cast<int>(count)));
    cat_put_byte(s.data, 7, static_cast<unsigned>(kind));
    for (int k = 0; k < skipped; ++k) cat_put_be16(s.data, 8 + 8 * static_cast<size_t>(k), 1);
    // Blocks follow the 8-byte head, the skipped items and two more items. With none skipped the
    // first block is at 24, so its type and number land at 28 and 36, just as in a short relimited
    // edge.
    size_t at = 8 + 8 * static_cast<size_t>(skipped) + 16;
    for (const Cat_face_ref &b : blocks) {
        cat_put_be32(s.data, at + 4, static_cast<uint32_t>(b.type));
        cat_put_be32(s.data, at + 12, static_cast<uint32_t>(b.number));
        at += 16;
    }
    const Cat_elem_ref e = cat_add_element(m, 36, 0, 1 + static_cast<int>(referenced.size()), {s});
    set_links(m, e.index, 2, referenced);
    return e;
}

// After an 8-byte head each row takes three halfwords, so row r starts at 8 + 6r, the second row
// at 14.
Cat_subrecord cat_face_map_subrecord(const std::vector<std::array<int, 3>> &rows)
{
    Cat_subrecord s{206, Cat_bytes(8 + 6 * rows.size(), 0)};
    cat_put_be16(s.data, 2, static_cast<unsigned>(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t k = 0; k < 3; ++k) cat_put_be16(s.data, 8 + 6 * r + 2 * k, static_cast<unsigned>(rows[r][k]));
    return s;
}

Cat_subrecord cat_sweep_angle_subrecord(double start, double end, int mvs)
{
    Cat_subrecord s{14, Cat_bytes(88, 0)};
    cat_put_real(s.data, 72, start, mvs);
    cat_put_real(s.data, 80, end, mvs);
    return s;
}

// A pick is two entries of three halfwords, so the default entry count is twice the number of
// picks: 3 picks give 6 entries in 36 bytes after the head. A non-negative entries replaces that
// count without changing the bytes.
Cat_subrecord cat_edge_pick_table(int highest, const std::vector<std::array<int, 6>> &picks, int entries)
{
    Cat_subrecord s{224, Cat_bytes(24 + 12 * picks.size(), 0)};
    cat_put_be16(s.data, 4, static_cast<unsigned>(highest));
    cat_put_be16(s.data, 6, static_cast<unsigned>(entries >= 0 ? entries : 2 * static_cast<int>(picks.size())));
    for (size_t p = 0; p < picks.size(); ++p)
        for (size_t k = 0; k < 6; ++k) cat_put_be16(s.data, 24 + 12 * p + 2 * k, static_cast<unsigned>(picks[p][k]) & 0xFFFF);
    return s;
}

Cat_subrecord cat_face_pick_table(int highest, const std::vector<std::array<int, 3>> &entries)
{
    Cat_subrecord s{224, Cat_bytes(24 + 6 * entries.size(), 0)};
    cat_put_be16(s.data, 4, static_cast<unsigned>(highest));
    // Here a row is a single entry, so unlike in the edge table the count is not doubled.
    cat_put_be16(s.data, 6, static_cast<unsigned>(entries.size()));
    for (size_t p = 0; p < entries.size(); ++p)
        for (size_t k = 0; k < 3; ++k) cat_put_be16(s.data, 24 + 6 * p + 2 * k, static_cast<unsigned>(entries[p][k]) & 0xFFFF);
    return s;
}

Cat_subrecord cat_shell_pick_table(const std::vector<int> &links)
{
    Cat_subrecord s{14, Cat_bytes(48 + 4 * links.size(), 0)};
    // The count at 42 lies behind the two offsets that cat_shell_data later writes at 24 and 32,
    // so both fit in one record.
    cat_put_be16(s.data, 42, static_cast<unsigned>(links.size()));
    for (size_t k = 0; k < links.size(); ++k) cat_put_be32(s.data, 48 + 4 * k, static_cast<uint32_t>(links[k]));
    return s;
}

Cat_subrecord cat_face_box_subrecord(int type, const std::array<double, 6> &box, int mvs)
{
    Cat_subrecord s{type, Cat_bytes(32, 0)};
    // The callers here give the box as minimum and maximum of x, then of y, then of z; six 4-byte
    // reals fill bytes 8 to 31.
    for (size_t k = 0; k < 6; ++k) put_float(s.data, 8 + 4 * k, box[k], mvs);
    return s;
}

Cat_elem_ref cat_add_feature_primitive(Cat_model_image &m, int subtype, const std::vector<int> &links,
                                       const std::vector<Cat_subrecord> &subrecords)
{
    // At least two links are reserved even when fewer are given; the unused ones stay unset.
    const Cat_elem_ref e = cat_add_element(m, 232, subtype, std::max<int>(2, static_cast<int>(links.size())), subrecords);
    set_links(m, e.index, 1, links);
    return e;
}

// Each side is cut into strips faces, so strips must be at least 1. With 2 there are 8 sides and
// 10 faces in all: faces[0] is the bottom, faces[1] the lid and faces[2 + i] the strip from
// perimeter point i.
Cat_divided_box cat_add_divided_box(Cat_model_image &m, int strips, const std::array<double, 3> &low,
                                    const std::array<double, 3> &size, bool share_planes,
                                    bool round)
{
    using P = std::array<double, 3>;
    Cat_divided_box out;
    const double h = size[2];
    // The perimeter at the bottom, counter-clockwise from above.
    const P corners[4] = {{low[0], low[1], low[2]},
                          {low[0] + size[0], low[1], low[2]},
                          {low[0] + size[0], low[1] + size[1], low[2]},
                          {low[0], low[1] + size[1], low[2]}};
    std::vector<P> ring;
    for (int s = 0; s < 4; ++s)
        for (int k = 0; k < strips; ++k) {
            // The parameter t never reaches 1, because the end corner is the first point of the
            // next side. This keeps the perimeter free of duplicates, which would give lines of
            // zero length.
            const double t = static_cast<double>(k) / strips;
            const P &a = corners[s], &b = corners[(s + 1) % 4];
            ring.push_back({a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2]});
        }
    const int n = static_cast<int>(ring.size());
    // Puts the same number of points on the ellipse inscribed in the base rectangle, still
    // counter-clockwise. Neighbouring strips are then no longer in one plane, so plane sharing is
    // switched off whatever the caller asked.
    if (round) {
        const double pi = std::acos(-1.0);
        for (int i = 0; i < n; ++i)
            ring[static_cast<size_t>(i)] = {low[0] + 0.5 * size[0] * (1 + std::cos(2 * pi * i / n)),
                                            low[1] + 0.5 * size[1] * (1 + std::sin(2 * pi * i / n)), low[2]};
        share_planes = false;
    }
    auto up = [&](P p) {
        p[2] += h;
        return p;
    };
    std::vector<int> bottom, top, vertical;
    // Bottom and top line i go from point i to the next, and vertical line i stands on point i.
    // All faces below pick their lines by this numbering, so neighbours share them.
    for (int i = 0; i < n; ++i) {
        bottom.push_back(cat_add_line_element(m, ring[i], ring[(i + 1) % n]).index);
        top.push_back(cat_add_line_element(m, up(ring[i]), up(ring[(i + 1) % n])).index);
        vertical.push_back(cat_add_line_element(m, ring[i], up(ring[i])).index);
    }
    for (int i = 0; i < n; ++i) out.ring.insert(out.ring.end(), {bottom[i], top[i], vertical[i]});
    out.top_lines = top;
    struct Frame {
        P org, u, v;
        double uv(const P &p, int which) const
        {
            // Projects the point on one axis of the frame, which gives a true plane coordinate
            // only because every frame used here has perpendicular unit axes.
            const P &axis = which == 0 ? u : v;
            return (p[0] - org[0]) * axis[0] + (p[1] - org[1]) * axis[1] + (p[2] - org[2]) * axis[2];
        }
    };
    auto add_plane = [&](const Frame &f) {
        const int plane = cat_add_plane_element(m, f.org, f.u, f.v).index;
        out.ring.push_back(plane);
        return plane;
    };
    auto add_face = [&](int plane, const Frame &f, const std::vector<std::pair<P, P>> &edges,
                        const std::vector<int> &lines, const std::array<double, 6> &box) {
        std::vector<int> loop;
        // edges[k] is laid on lines[k], so the two lists must have equal length and order. An edge
        // may run against its line.
        for (size_t k = 0; k < edges.size(); ++k)
            loop.push_back(cat_add_face_edge(m,
                                             cat_uv_line_chain(f.uv(edges[k].first, 0), f.uv(edges[k].first, 1),
                                                               f.uv(edges[k].second, 0), f.uv(edges[k].second, 1)),
                                             lines[k])
                               .index);
        const Cat_elem_ref face = cat_add_face_element(m, plane, {loop}, "", {cat_face_box_subrecord(180, box, m.mvs)});
        out.faces.push_back(face);
        out.ring.push_back(face.index);
    };
    const std::array<double, 6> whole{low[0], low[0] + size[0], low[1], low[1] + size[1], low[2], low[2]};
    std::vector<std::pair<P, P>> edges;
    std::vector<int> lines;
    // The perimeter is counter-clockwise from above, but the bottom looks down, as its axes y and
    // x have the normal -z. Walking it backwards makes the loop counter-clockwise when seen from
    // outside.
    for (int i = n - 1; i >= 0; --i) {
        edges.push_back({ring[(i + 1) % n], ring[i]});
        lines.push_back(bottom[i]);
    }
    const Frame base{low, {0, 1, 0}, {1, 0, 0}};
    add_face(add_plane(base), base, edges, lines, whole);
    edges.clear();
    lines.clear();
    for (int i = 0; i < n; ++i) {
        edges.push_back({up(ring[i]), up(ring[(i + 1) % n])});
        lines.push_back(top[i]);
    }
    std::array<double, 6> lid = whole;
    // The lid is flat, so both z limits take the upper height; the x and y limits are those of the
    // base.
    lid[4] = lid[5] = low[2] + h;
    const Frame lid_frame{up(low), {1, 0, 0}, {0, 1, 0}};
    add_face(add_plane(lid_frame), lid_frame, edges, lines, lid);
    // The strips of one side share its plane.
    int side_plane = 0;
    Frame side{};
    for (int i = 0; i < n; ++i) {
        const P a = ring[i], b = ring[(i + 1) % n];
        const double len = std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]));
        // A shared plane is made at the first strip of a side and its frame is kept for the rest,
        // so u runs on along the side. With 2 strips on a side of 10, the second strip goes from u
        // = 5 to 10.
        if (i % strips == 0 || !share_planes) {
            side = Frame{a, {(b[0] - a[0]) / len, (b[1] - a[1]) / len, 0}, {0, 0, 1}};
            side_plane = add_plane(side);
        }
        const Frame &f = side;
        // Two of the four sides run towards smaller x or y, so the limits need min and max instead
        // of start and end.
        const std::array<double, 6> box{std::min(a[0], b[0]), std::max(a[0], b[0]), std::min(a[1], b[1]),
                                        std::max(a[1], b[1]), low[2], low[2] + h};
        add_face(side_plane, f, {{a, b}, {b, up(b)}, {up(b), up(a)}, {up(a), a}},
                 {bottom[i], vertical[(i + 1) % n], top[i], vertical[i]}, box);
    }
    return out;
}

Cat_smart_feature cat_add_smart_base(Cat_model_image &m, const std::vector<int> &faces, const Cat_primitive_def *base)
{
    Cat_smart_feature s;
    std::vector<Cat_position_group> groups;
    // Group k has code k and holds the face's number in the volume, counted from 1, not its
    // element index. The relimited edges below use the same number k + 1.
    for (size_t k = 0; k < faces.size(); ++k) groups.push_back({static_cast<int>(k), {static_cast<int>(k) + 1}});
    s.volume = cat_add_local_volume(m, faces, groups).index;
    // Without a base a bare primitive of subtype 3 is made, with neither links nor records. It has
    // to come before the relimited edges, since each names it in link 2.
    s.prim = base ? cat_add_primitive(m, *base) : cat_add_feature_primitive(m, 3, {}, {});
    for (size_t k = 0; k < faces.size(); ++k)
        s.relimited.push_back(cat_add_relimited_edge(m, 41, static_cast<int>(k) + 1, s.prim.index).index);
    return s;
}

void cat_finish_smart_feature(Cat_model_image &m, Cat_smart_feature &s, int subtype, const std::vector<int> &links,
                              const Cat_subrecord &table, const std::vector<Cat_subrecord> &extra)
{
    std::vector<Cat_subrecord> subrecords{table};
    subrecords.insert(subrecords.end(), extra.begin(), extra.end());
    s.feature = cat_add_feature_primitive(m, subtype, links, subrecords);
    // The operator must suit the feature's subtype; one not listed, such as 28, gets 12.
    // cat_smart_features_model pairs subtypes and operators the same way.
    const int code = subtype == 26 ? 11 : subtype == 30 ? 13 : subtype == 32 ? 14 : subtype == 40 ? 28 : 12;
    // The numbers 1 and 2 are positions in the list of primitives that follows: the base, then the
    // feature.
    s.solid = cat_add_csg_solid(m, {cat_csg_op(code), 1, 2}, {s.prim.index, s.feature.index});
    // The history holds item 1 alone, the base without the feature, and is tied to the volume made
    // by cat_add_smart_base. In the ring this local solid comes second, after a plain element
    // without records.
    const Cat_elem_ref local = cat_add_local_solid(m, {1}, {s.volume});
    const Cat_elem_ref first = cat_add_element(m, 17, 0, 2);
    cat_set_local_solid_ring(m, s.solid.index, {first.index, local.index});
}

void cat_add_smart_fillet(Cat_model_image &m, Cat_smart_feature &s, const std::vector<std::array<int, 2>> &pairs,
                          int kind, int subtype, const std::vector<Cat_subrecord> &extra)
{
    const Cat_elem_ref end = cat_add_relimited_edge(m, 0, 0, 0, false, 251);
    // Link 1 is taken by the end element, so pair n, counted from 1, has links 2n and 2n + 1: the
    // first pair 2 and 3, the second 4 and 5. The picks store these numbers, so the links must be
    // added in step with them.
    std::vector<int> links{end.index};
    std::vector<std::array<int, 6>> picks;
    for (size_t p = 0; p < pairs.size(); ++p) {
        const int n = static_cast<int>(p) + 1;
        // The values in pairs are positions from 0 in s.relimited, so cat_add_smart_base must have
        // filled it first.
        links.push_back(s.relimited[static_cast<size_t>(pairs[p][0])]);
        links.push_back(s.relimited[static_cast<size_t>(pairs[p][1])]);
        picks.push_back({kind, n, 2 * n, kind, n, 2 * n + 1});
    }
    cat_finish_smart_feature(m, s, subtype, links, cat_edge_pick_table(static_cast<int>(pairs.size()), picks), extra);
}

Cat_subrecord cat_thickness_data(const std::vector<double> &offsets, int mvs, int count)
{
    Cat_subrecord s{14, Cat_bytes(32 + 24 * offsets.size(), 0)};
    // Offsets lie 24 bytes apart from byte 32. A non-negative count changes only the number
    // written, not how many offsets are stored.
    cat_put_be16(s.data, 18, static_cast<unsigned>(count >= 0 ? count : static_cast<int>(offsets.size())) & 0xFFFF);
    for (size_t k = 0; k < offsets.size(); ++k) cat_put_real(s.data, 32 + 24 * k, offsets[k], mvs);
    return s;
}

Cat_subrecord cat_shell_data(double offset1, double offset2, const std::vector<int> &links, int mvs)
{
    Cat_subrecord s = cat_shell_pick_table(links);
    cat_put_real(s.data, 24, offset1, mvs);
    cat_put_real(s.data, 32, offset2, mvs);
    return s;
}

Cat_subrecord cat_fillet_data(const std::vector<std::vector<Cat_fillet_item>> &groups, int mvs, int groups_count)
{
    Cat_subrecord s{14, Cat_bytes(24, 0)};
    cat_put_be32(s.data, 20, static_cast<uint32_t>(groups_count >= 0 ? groups_count : static_cast<int>(groups.size())));
    size_t at = 24;
    for (const std::vector<Cat_fillet_item> &g : groups) {
        cat_put_be16(s.data, at + 2, static_cast<unsigned>(g.size()));
        at += 8;
        for (const Cat_fillet_item &item : g) {
            cat_put_be16(s.data, at + 2, static_cast<unsigned>(item.kind) & 0xFFFF);
            cat_put_be16(s.data, at + 4, static_cast<unsigned>(item.flag) & 0xFFFF);
            // Items differ in length: 4 bytes for kind 1 with flag 2, 56 for kind 9 and 32
            // otherwise. In the 4-byte case the flag lies in the first two bytes of whatever comes
            // next, which neither an item nor a group head writes; a new field there would
            // overwrite it.
            if (item.kind == 1 && item.flag == 2) {
                at += 4;
                continue;
            }
            cat_put_real(s.data, at + 24, item.radius, mvs);
            if (item.kind == 9) {
                cat_put_real(s.data, at + 32, item.second, mvs);
                cat_put_be32(s.data, at + 40, static_cast<uint32_t>(item.integer));
                cat_put_real(s.data, at + 48, item.third, mvs);
                at += 56;
            } else {
                at += 32;
            }
        }
    }
    // An item's last field reaches its end, so only an empty last group needs filling up, to its
    // full 8 bytes.
    if (s.data.size() < at) s.data.resize(at, 0);
    return s;
}

Cat_subrecord cat_chamfer_data(const std::vector<std::vector<Cat_chamfer_constraint>> &groups, int mvs)
{
    Cat_subrecord s{14, Cat_bytes(24, 0)};
    cat_put_be32(s.data, 20, static_cast<uint32_t>(groups.size()));
    size_t at = 24;
    for (const std::vector<Cat_chamfer_constraint> &g : groups) {
        cat_put_be16(s.data, at + 2, static_cast<unsigned>(g.size()));
        at += 8;
        for (const Cat_chamfer_constraint &c : g) {
            // Every constraint takes 40 bytes whatever its type, so one group with one constraint
            // ends at 24 + 8 + 40 = 72.
            cat_put_be16(s.data, at + 16, static_cast<unsigned>(c.type) & 0xFFFF);
            cat_put_real(s.data, at + 24, c.real1, mvs);
            cat_put_real(s.data, at + 32, c.real2, mvs);
            at += 40;
        }
    }
    if (s.data.size() < at) s.data.resize(at, 0);
    return s;
}

Cat_subrecord cat_draft_data(const std::array<double, 3> &direction, double angle, int mvs)
{
    Cat_subrecord s{14, Cat_bytes(88, 0)};
    for (size_t k = 0; k < 3; ++k) cat_put_real(s.data, 40 + 8 * k, direction[k], mvs);
    cat_put_real(s.data, 80, angle, mvs);
    return s;
}

Cat_subrecord cat_transform_data(int number, int code, const std::array<std::array<double, 3>, 3> &columns,
                                 const std::array<double, 3> &translation, int mvs)
{
    Cat_subrecord s{14, Cat_bytes(136, 0)};
    cat_put_be16(s.data, 36, static_cast<unsigned>(number) & 0xFFFF);
    cat_put_be16(s.data, 38, static_cast<unsigned>(code) & 0xFFFF);
    for (size_t c = 0; c < 3; ++c)
        for (size_t r = 0; r < 3; ++r) cat_put_real(s.data, 40 + 8 * (3 * c + r), columns[c][r], mvs);
    for (size_t k = 0; k < 3; ++k) cat_put_real(s.data, 112 + 8 * k, translation[k], mvs);
    return s;
}

Cat_subrecord cat_identity_placement(int mvs)
{
    // Nine reals of a unit matrix, then three zeros for the translation.
    return cat_reals_subrecord(2, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, mvs);
}

Cat_model_image cat_smart_features_model(int mvs, int *solid_element)
{
    Cat_model_image m = cat_new_model("SMART FEATURES", mvs);
    const Cat_subrecord placement = cat_identity_placement(mvs);
    const Cat_subrecord no_edges = cat_edge_pick_table(0, {}), no_faces = cat_face_pick_table(0, {});
    Cat_primitive_def box;
    box.subtype = 3;
    box.doubles = cat_cuboid_doubles({0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10});
    const int plane = cat_add_plane_element(m, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}).index;
    const std::array<std::array<double, 3>, 3> unit{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    // The items below name these primitives by position from 1, so inserting or moving one means
    // renumbering the items.
    const std::vector<int> prims{
        cat_add_primitive(m, box).index,
        cat_add_feature_primitive(m, 26, {}, {placement, cat_fillet_data({{{2, 0, 2.0}}, {{2, 0, 3.0}}}, mvs), no_edges})
            .index,
        cat_add_feature_primitive(m, 30, {}, {placement, cat_chamfer_data({{{22, 1.0, 1.5}}}, mvs), no_edges}).index,
        cat_add_feature_primitive(m, 28, {plane}, {placement, cat_draft_data({0, 0, 1}, 0.1, mvs), no_faces}).index,
        cat_add_feature_primitive(m, 32, {}, {placement, cat_shell_data(1.0, 0.0, {}, mvs)}).index,
        cat_add_feature_primitive(m, 40, {}, {placement, cat_thickness_data({1.0, 2.0, 1.0}, mvs), no_faces}).index,
        cat_add_feature_primitive(m, 44, {}, {placement, cat_transform_data(2, 1, unit, {20, 0, 0}, mvs)}).index,
        cat_add_primitive(m, box).index,
        cat_add_feature_primitive(m, 36, {}, {placement, no_faces}).index,
    };
    // Operators stand before their operands. The innermost, 11, joins the box 1 with the fillet 2;
    // 13, 12, 14, 28 and 30 then add primitives 3 to 7 in turn; the outer 1 joins that result with
    // operator 20 applied to 8 and 9.
    const std::vector<int> items{cat_csg_op(1),  cat_csg_op(30), cat_csg_op(28), cat_csg_op(14), cat_csg_op(12),
                                 cat_csg_op(13), cat_csg_op(11), 1, 2, 3, 4, 5, 6, 7, cat_csg_op(20), 8, 9};
    const Cat_elem_ref solid = cat_add_csg_solid(m, items, prims, "FEATURES.1");
    *solid_element = solid.element;
    cat_show_in_master(m, {cat_add_line_element(m, {0, 0, 0}, {10, 0, 0}), solid});
    return m;
}

// Every call makes a new one-ring workspace and sets it as the master, so pass all elements to be
// shown in one call, after they have been created.
void cat_show_in_master(Cat_model_image &m, const std::vector<Cat_elem_ref> &elements)
{
    std::vector<int> ring;
    for (const Cat_elem_ref &e : elements) {
        cat_set_index_layer(m, e.index, 1);
        cat_set_index_graphics(m, e.index, 0x84, 0x05);
        ring.push_back(e.index);
    }
    cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
}
