// Writes the seed corpus of the model file fuzz harness: small well-formed
// model files made by the tests' model image builder, one per structure the
// layer walks (rings, curve chains, pipes, CSG expressions, dittos, boundary
// lists, layer filters, planes, details behind space dittos, the comment
// page, isolated and CSG solids with their primitives), in both part forms.
//
//   cat_seed_corpus DIRECTORY
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/seed_files.h"
#include "tests/support/cat_annotation_builder.h"
#include "tests/support/cat_dim2_builder.h"
#include "tests/support/cat_dim2_builder_values.h"
#include "tests/support/cat_dim2_builder_lines.h"
#include "tests/support/cat_exact_builder.h"
#include "tests/support/cat_feature_builder.h"
#include "tests/support/cat_model_builder.h"
#include "tests/support/cat_surface_prim_builder.h"
// The drawing seeds.
#include "tests/support/cat_drawing_builder.h"
// The seeds of annotation frames and dimension datums.
#include "tests/support/cat_dim2_builder_frames.h"

namespace {

// Second-form annotations of every kind (the dimension kinds read their
// heads and counts, the texts are read whole), a text with leader, two
// chains and the annotation kinds that are warned about.
Cat_model_image dim2_kinds_model(int mvs)
{
    std::vector<Cat_dim2_def> annotations;
    for (int kind : {1, 2, 3, 4, 5, 6, 7, 9, 11, 15}) {
        Cat_dim2_def d;
        d.kind = kind;
        d.sub_kind = kind == 5 ? 6 : 2;
        d.subtype = kind % 2 ? 2 : 1;
        d.texts = {{"FIRST", 1}, {"SECOND", 1}, {"THIRD", 2}};
        if (kind == 15) d.leaders = {{2, false}, {1, true}};
        if (kind == 6) d.standard = 2;
        d.score_code = kind == 9 ? 2 : 0;
        annotations.push_back(d);
    }
    Cat_dim2_def a, b;
    a.texts = {{"A"}};
    b.texts = {{"B"}};
    b.angle = 2.356194490192345;
    return cat_dim2_model(mvs, annotations, {{a, b}, {b}});
}

// Dimension annotations with their values: decimals, fractions and angles
// with tolerances, dual values in both record forms, chamfers, text items
// of every kind, under ISO and ANSI.
Cat_model_image dim2_values_model(int mvs)
{
    std::vector<Cat_dim2_def> annotations;
    const double degree = 3.141592654 / 180;
    for (int kind = 1; kind <= 6; ++kind)
        for (int standard : {1, 2}) {
            Cat_dim2_dimension d;
            d.def.kind = kind;
            d.def.sub_kind = 1;
            d.def.subtype = 2;
            d.def.standard = standard;
            d.def.text_scale = 3.5;
            d.def.texts.clear();
            for (int code : {2, 13, 3, 14, 4, 15, 5, 16, 6, 17, 10, 11})
                if ((code + kind) % 3 == 0) d.def.texts.push_back({"T" + std::to_string(code), 1, 1, 1, code, 0});
            const bool angular = kind == 3;
            const Cat_dim2_value first{angular ? 45.25 * degree : 12.5, kind % 2 ? 0.01 : 16, 1,
                                       angular ? 6 + standard : 1, kind % 2 ? 1 : 2, 0};
            d.values.values = {first};
            if (standard == 2 || kind == 6) d.values.values.push_back({angular ? 10.5 * degree : 0.4921, 0.1, 1, 3, 1, 0});
            if (kind == 6 && standard == 2) d.values.values.push_back(first), d.values.values.push_back(first);
            d.values.long_form = standard == 2;
            d.values.tolerances = {{1, 1, 0.1}, {1, 2, -0.05}};
            Cat_dim2_text_params p;
            p.kind = kind;
            p.standard = standard;
            p.dual = d.values.values.size() == 2 && kind != 6;
            cat_dim2_put_text_params(d.areas, p);
            annotations.push_back(cat_dim2_dimension_def(d, mvs));
        }
    return cat_dim2_model(mvs, annotations);
}

// Second-form annotations with their lines and symbols: a distance with
// extension lines and arrows, a radius with a secondary component, an angle
// on a circular line, a chamfer with its leader segment, a distance with
// two leader segments, a text with leader of two entries with their own
// attributes, and a chain whose head keeps its mode and chain symbol.
Cat_model_image dim2_lines_model(int mvs)
{
    auto dimension = [&](int kind, int sub_kind, const Cat_dim2_lines_def &l, const Cat_dim2_param_areas &a) {
        Cat_dim2_def d;
        d.kind = kind;
        d.sub_kind = sub_kind;
        d.subtype = 2;
        d.texts = {};
        d.replace = {cat_dim2_line_geometry(d, l, mvs), cat_dim2_param_subrecord(a, mvs)};
        if (kind == 6) {
            // One chamfer value.
            Cat_bytes values(40, 0);
            cat_put_be16(values, 2, 1);
            d.replace.push_back({164, values});
        }
        return d;
    };
    Cat_dim2_plain_params p;
    p.gap = 1;
    p.overrun = 2;
    p.offset = 10;
    Cat_dim2_lines_def plain;
    plain.p1 = {0, 0};
    plain.p2 = {20, 0};
    plain.origin1 = {0, -10};
    plain.origin2 = {20, -10};
    plain.symbols = {{257}, {258, 8}, {1283, 780}};
    Cat_dim2_lines_def radius = plain;
    radius.secondary = 2;
    Cat_dim2_param_areas radius_areas = cat_dim2_plain_areas(4, p);
    radius_areas.reals4[12] = -3;
    radius_areas.bytes[23] = 1;
    Cat_dim2_lines_def arc = plain;
    arc.plot = 2;
    arc.p1 = {10, 0};
    arc.p2 = {0, 10};
    Cat_dim2_lines_def chamfer = plain;
    chamfer.chamfer_code = 2;
    Cat_dim2_lines_def leader = plain;
    leader.leader_code = 2;
    leader.leader_segments = 2;
    Cat_dim2_plain_params lp = p;
    lp.leader = 1;
    Cat_dim2_param_areas leader_areas = cat_dim2_plain_areas(1, lp);
    leader_areas.bytes[29] = 2;
    leader_areas.bytes[31] = 3;
    leader_areas.bytes[44] = 1;
    leader_areas.reals4[27] = 6;
    leader_areas.reals4[29] = 8;
    Cat_dim2_def note;
    note.kind = 15;
    note.anchor[0] = 50;
    note.anchor[1] = 20;
    Cat_dim2_lines_def notes;
    notes.leaders = {{{{30, 10}, {40, 20}}}, {{{60, 0}}, true, 0.5, 3}};
    notes.symbol_attrs = {{2, 0.3, 4, 5}, {-1, -1, 6, -1}};
    note.replace = {cat_dim2_line_geometry(note, notes, mvs)};
    Cat_dim2_def chained = dimension(1, 0, plain, cat_dim2_plain_areas(1, p));
    chained.replace.push_back(cat_dim2_chain_data(3, 0, 2, 128));
    const std::vector<Cat_dim2_def> annotations{
        dimension(1, 0, plain, cat_dim2_plain_areas(1, p)), dimension(4, 1, radius, radius_areas),
        dimension(3, 1, arc, cat_dim2_plain_areas(3, p)),   dimension(6, 0, chamfer, cat_dim2_plain_areas(6, p)),
        dimension(1, 0, leader, leader_areas),              note};
    return cat_dim2_model(mvs, annotations, {{chained, chained, chained}});
}

// One model holding one of each structure, all in the master workspace.

// Exact faces, volumes, skins and Skd elements: the cube volume, and a skin
// of two of its faces with offsets, a skin with sense bytes, a hidden skin
// in an Skd element, and a volume with colour groups and three shells.
Cat_model_image exact_solids_model(int mvs)
{
    Cat_cube_refs refs;
    Cat_model_image m = cat_cube_volume_model(mvs, &refs);
    std::vector<int> faces;
    for (const Cat_elem_ref &f : refs.faces) faces.push_back(f.index);
    cat_add_volume_element(m, faces, {cat_volume_colour_subrecord({{128, 6, {1, 2, 3}}, {0, 9, {4, 5, 6}}}),
                                      cat_volume_shell_subrecord(59, {2, 2, 2}, {1, 0, 1, 0, 1, 1})});
    cat_add_skin_element(m, {faces[0], faces[1]}, {cat_skin_offset_subrecord(1, {-2.5, 0.0}, mvs)});
    cat_add_skin_element(m, {faces[2], faces[3]}, {cat_skin_sense_subrecord({0, 1})});
    const Cat_elem_ref hidden = cat_add_skin_element(m, {faces[4]});
    cat_add_skd_element(m, {hidden.index});
    return m;
}

// The exact-solid passes: a SOLIDE of two boxes (one with a face that
// cannot be read), a transparent SOLIDE with mass properties, an Skd of a
// skin and an offset skin, a CSG solid of a volume primitive, a CSG solid of
// a macro whose detail holds two CSG solids, and two damaged volumes (a
// shell table of more faces than the boundary, a boundary list that comes
// back to its first face), a SOLIDE of a cylinder and a standalone disc.
Cat_model_image exact_passes_model(int mvs)
{
    Cat_model_image m = cat_new_model("KS FUZZ EXACT", mvs);
    std::vector<int> ring, bodies;
    for (int k = 0; k < 3; ++k) {
        const Cat_box_refs box = cat_add_box(m, {{3.0 * k, 0, 0}, {1, 1, 1}, -1, k == 1 ? 2 : -1});
        ring.insert(ring.end(), box.ring.begin(), box.ring.end());
        bodies.push_back(cat_add_box_volume(m, box).index);
    }
    ring.push_back(cat_add_solide(m, {bodies[0], bodies[1]}, "S", 5).index);
    ring.push_back(cat_add_solide(m, {bodies[2]}, "ONE", 6,
                                  {cat_mass_props_subrecord(1.0, 6.0, {6.5, 0.5, 0.5}, mvs),
                                   cat_transparency_subrecord(true)})
                       .index);
    const Cat_box_refs open_box = cat_add_box(m, {{10, 0, 0}, {1, 1, 1}, 1});
    ring.insert(ring.end(), open_box.ring.begin(), open_box.ring.end());
    const std::vector<int> five = cat_face_indices(open_box);
    const Cat_elem_ref skin = cat_add_skin_element(m, five, {cat_skin_sense_subrecord({1, 0, 1, 1, 1})});
    const Cat_elem_ref offset = cat_add_skin_element(m, five, {cat_skin_offset_subrecord(1, {0, 0.5, 0, 0, 0}, mvs)});
    cat_show_element(m, skin.index, 4, true);
    cat_show_element(m, offset.index, 4, true);
    ring.push_back(cat_add_skd_element(m, {skin.index, offset.index}).index);

    const Cat_box_refs prim_box = cat_add_box(m, {{20, 0, 0}, {1, 1, 1}});
    Cat_primitive_def volume;
    volume.subtype = 16;
    volume.doubles = {0.0};
    volume.referenced = cat_add_csg_volume(m, cat_face_indices(prim_box)).index;
    volume.placement = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 5};
    const Cat_elem_ref vsolid = cat_add_csg_solid(m, {1}, {cat_add_primitive(m, volume).index}, "VOL.1");
    cat_show_element(m, vsolid.index, 5);
    ring.push_back(vsolid.index);

    std::vector<int> detail;
    for (int k = 0; k < 2; ++k) {
        Cat_primitive_def cuboid;
        cuboid.subtype = 3;
        cuboid.doubles = cat_cuboid_doubles({2.0 * k, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
        const Cat_elem_ref part = cat_add_csg_solid(m, {1}, {cat_add_primitive(m, cuboid).index});
        cat_show_element(m, part.index, 5);
        detail.push_back(part.index);
    }
    Cat_primitive_def macro;
    macro.subtype = 20;
    macro.doubles = {0.0};
    macro.referenced = cat_add_workspace(m, {detail});
    const Cat_elem_ref msolid = cat_add_csg_solid(m, {1}, {cat_add_primitive(m, macro).index}, "MACRO.1");
    cat_show_element(m, msolid.index, 5);
    ring.push_back(msolid.index);

    const Cat_box_refs bad = cat_add_box(m, {{30, 0, 0}, {1, 1, 1}});
    std::vector<int> faces = cat_face_indices(bad);
    ring.insert(ring.end(), bad.ring.begin(), bad.ring.end());
    const Cat_elem_ref more = cat_add_volume_element(m, faces, {cat_volume_shell_subrecord(59, {7}, {1, 1, 1, 1, 1, 1, 1})});
    faces.push_back(faces[0]);
    const Cat_elem_ref looping = cat_add_volume_element(m, faces, {cat_volume_shell_subrecord(2, {7}, {1, 1, 1, 1, 1, 1, 1})});
    ring.push_back(cat_add_solide(m, {more.index, looping.index}, "BAD", 7).index);
    const Cat_elem_ref cylinder = cat_add_cylinder_volume(m, 2.0, 3.0, &ring);
    ring.push_back(cat_add_solide(m, {cylinder.index}, "CYL", 8).index);
    cat_add_disc_face(m, 1.0, "DISC.1", &ring);
    cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
    return m;
}

Cat_model_image structures_model(int mvs)
{
    Cat_model_image m = cat_new_model("KS FUZZ STRUCTURES", mvs);
    std::vector<int> ring1, ring2;

    // A curve whose data continues in a continuation element, and a conic.
    const Cat_elem_ref cont = cat_add_element(m, 246, 0, 0, {Cat_subrecord{2, Cat_bytes(16, 0)}});
    const Cat_elem_ref curve = cat_add_element(m, 3, 0, 2, {Cat_subrecord{7, Cat_bytes(8, 0)}});
    cat_set_link(m, curve.index, 1, cont.index, 122);
    cat_set_link(m, curve.index, 2, cont.index, 122);
    const Cat_elem_ref conic = cat_add_element(m, 3, 0, 0, {Cat_subrecord{2, Cat_bytes(8, 0)}, cat_halves_subrecord(75, {1})});
    ring1.insert(ring1.end(), {curve.index, conic.index});

    // A pipe of two segments with a bend.
    const Cat_elem_ref pipe = cat_add_element(m, 131, 0, 3);
    const int anchor = cat_add_index_record(m, 23, 0, 2);
    const Cat_elem_ref seg1 = cat_add_element(m, 24, 1, 6);
    const Cat_elem_ref seg2 = cat_add_element(m, 24, 2, 4);
    const Cat_elem_ref bend = cat_add_element(m, 24, 4, 0);
    const Cat_elem_ref end1 = cat_add_element(m, 21, 0);
    const Cat_elem_ref end2 = cat_add_element(m, 21, 0);
    for (int k = 1; k <= 3; ++k) cat_set_link(m, pipe.index, k, anchor);
    cat_set_link(m, anchor, 2, seg1.index);
    cat_set_link(m, seg1.index, 2, seg2.index);
    cat_set_link(m, seg2.index, 2, anchor);
    for (const Cat_elem_ref &s : {seg1, seg2}) {
        cat_set_link(m, s.index, 3, end1.index);
        cat_set_link(m, s.index, 4, end2.index);
        cat_set_index_graphics(m, s.index, 0x06, 0x03);
    }
    cat_set_link(m, seg1.index, 5, bend.index);
    ring1.push_back(pipe.index);

    // A CSG solid over three primitives.
    std::vector<Cat_elem_ref> prims;
    for (int k = 0; k < 3; ++k) prims.push_back(cat_add_element(m, 1, 0, 0, {cat_halves_subrecord(14, {1})}));
    const Cat_elem_ref solid =
        cat_add_element(m, 253, 0, 5, {cat_halves_subrecord(11, {7, 0x8002, 0x8004, 1, 2, 0x8007, 3})});
    for (int k = 0; k < 3; ++k) cat_set_link(m, solid.index, k + 3, prims[k].index);
    ring2.push_back(solid.index);

    // A space ditto and a draw ditto of a detail workspace.
    const int detail = cat_add_workspace(m, {{prims[0].index}});
    Cat_subrecord transform{2, {}};
    for (int k = 0; k < 12; ++k) cat_put_real(transform.data, 8 * static_cast<size_t>(k), k % 4 == 0 ? 1.0 : 0.5, mvs);
    const Cat_elem_ref ditto = cat_add_element(m, 36, 0, 2, {transform});
    cat_set_link(m, ditto.index, 2, detail, 0);
    Cat_subrecord place{2, {}};
    for (int k = 0; k < 4; ++k) cat_put_real(place.data, 8 * static_cast<size_t>(k), 1.0 + k, mvs);
    const Cat_elem_ref dditto = cat_add_element(m, 93, 0, 1, {place});
    cat_set_link(m, dditto.index, 1, detail, 0);
    ring2.insert(ring2.end(), {ditto.index, dditto.index});

    // A volume bounded by a face on a surface, and its edges.
    const Cat_elem_ref surface = cat_add_element(m, 5, 0, 0, {cat_halves_subrecord(75, {2}), Cat_subrecord{2, Cat_bytes(16, 0)}});
    const Cat_elem_ref geometry = cat_add_element(m, 1, 0, 3);
    cat_set_link(m, geometry.index, 3, surface.index);
    const Cat_elem_ref face = cat_add_element(m, 6, 0, 1);
    cat_set_link(m, face.index, 1, geometry.index);
    const Cat_elem_ref edge = cat_add_element(m, 249, 0, 2);
    cat_set_link(m, edge.index, 2, curve.index);
    const Cat_elem_ref volume = cat_add_element(m, 7, 0, 3);
    cat_set_link(m, volume.index, 1, face.index);
    cat_set_link(m, volume.index, 2, edge.index);
    cat_set_link(m, volume.index, 3, surface.index);
    ring2.insert(ring2.end(), {volume.index, face.index, edge.index});

    // Layer filters: the element list of type 1, and an element's own filter.
    Cat_subrecord bits{21, Cat_bytes(32, 0)};
    bits.data[0] = 0x10;
    const Cat_elem_ref filtered = cat_add_element(m, 2, 0, 0, {bits});
    ring1.push_back(filtered.index);
    Cat_subrecord named{2, Cat_bytes(32, 0xF0)};
    const Cat_elem_ref filter = cat_add_element(m, 251, 0, 0, {named, cat_ident_subrecord(m, "FILTER.1")});
    const int list = cat_add_index_record(m, 0, 0, 0);
    cat_set_ring_next(m, list, filter.index);
    cat_set_ring_next(m, filter.index, 1);
    cat_set_model_word(m, 872, static_cast<uint32_t>(list));

    // Background planes and the workspace's own number record.
    const int owner = cat_add_index_record(m, 83, 0, 0);
    cat_set_index_number(m, owner, 1);
    const int plane = cat_add_index_record(m, 83, 128, 0);
    cat_set_index_number(m, plane, 2);
    ring1.insert(ring1.begin(), {owner, plane});

    cat_set_master_workspace(m, cat_add_workspace(m, {ring1, ring2}));
    return m;
}

// Isolated and CSG solids: a solid of three bodies (one invalid), CSG trees
// of every analytic primitive and an isolate primitive, and the damaged forms
// the reader must survive (a reference to a later step, a ring of local
// solids that loops, a placement that cannot be inverted, a body whose counts
// run past it).
// CSG solids over contours: a prism over a square with a round hole and a
// pyramid over a triangle of lines.
Cat_model_image contours_model(int mvs)
{
    Cat_model_image m = cat_new_model("KS FUZZ CONTOURS", mvs);
    std::vector<int> ring;
    Cat_primitive_def prism;
    prism.subtype = 4;
    prism.contour_curves = {cat_add_line_element(m, {0, 0, 0}, {10, 0, 0}).index,
                            cat_add_line_element(m, {10, 10, 0}, {0, 10, 0}).index,
                            cat_add_line_element(m, {10, 10, 0}, {10, 0, 0}).index,
                            cat_add_line_element(m, {0, 10, 0}, {0, 0, 0}).index,
                            cat_add_circle_element(m, 5, 5, 2).index};
    prism.definition_bytes = cat_prism_definition({0, 0, 1, 0}, {4, 1}, {0, 0, 1}, {0, 0, 1, 0}, {0, 0, 1, -10}, mvs);
    Cat_primitive_def pyramid;
    pyramid.subtype = 6;
    pyramid.contour_curves = {cat_add_line_element(m, {0, 0, 0}, {10, 0, 0}).index,
                              cat_add_line_element(m, {0, 10, 0}, {10, 0, 0}).index,
                              cat_add_line_element(m, {0, 10, 0}, {0, 0, 0}).index};
    pyramid.definition_bytes = cat_pyramid_definition({0, 0, 1, 0}, 3, {3, 3, 8}, mvs);
    const int refs[2] = {cat_add_primitive(m, prism).index, cat_add_primitive(m, pyramid).index};
    const int u = cat_csg_op(1);
    ring.push_back(cat_add_csg_solid(m, {u, 1, 2}, {refs[0], refs[1]}, "CONTOURS").index);
    ring.push_back(cat_add_element(m, 1, 0, 0, {cat_reals_subrecord(2, {1, 2, 3}, mvs)}).index);
    cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
    return m;
}

// CSG solids over a profile or a centre line: a vase turning a rectangle
// about an axis in its plane, a pipe along a line and an arc, and a sweep
// of a circle along the same two curves with its reference plane and axis
// system (read when the reader runs with "smart").
Cat_model_image turned_swept_model(int mvs)
{
    Cat_model_image m = cat_new_model("KS FUZZ TURNED SWEPT", mvs);
    std::vector<int> ring;
    const double quarter = std::atan(1.0) * 2;
    auto csg = [&](const Cat_primitive_def &d, const char *ident) {
        const int prim = cat_add_primitive(m, d).index;
        ring.push_back(cat_add_csg_solid(m, {1}, {prim}, ident).index);
    };
    Cat_primitive_def vase;
    vase.subtype = 10;
    vase.contour_curves = {cat_add_line_element(m, {1, 0, 0}, {3, 0, 0}).index,
                           cat_add_line_element(m, {3, 5, 0}, {3, 0, 0}).index,
                           cat_add_line_element(m, {3, 5, 0}, {1, 5, 0}).index,
                           cat_add_line_element(m, {1, 5, 0}, {1, 0, 0}).index};
    vase.definition_bytes = cat_vase_definition({0, 0, 1, 0}, 1, 4, {0, 0, 0}, {0, 1, 0}, 0, quarter, mvs);
    csg(vase, "VASE");
    Cat_wire_element arc{Cat_wire_kind::conic, "", 0, 1};
    arc.conic = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.0, 10, 5, 5, 0.0, -quarter, 0.0};
    const int line = cat_add_line_element(m, {0, 0, 0}, {10, 0, 0}).index, bend = cat_add_wire_element(m, arc).index;
    Cat_primitive_def pipe;
    pipe.subtype = 8;
    pipe.contour_curves = {line, bend};
    pipe.definition_bytes = cat_pipe_definition(0, 2, 1.5, 4, mvs);
    csg(pipe, "PIPE");
    Cat_primitive_def sweep;
    sweep.subtype = 24;
    sweep.contour_curves = {cat_add_plane_element(m, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}).index,
                            cat_add_axis_element(m, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 0}, "SWEEP.AXIS").index,
                            line, bend, cat_add_circle_element(m, 0, 0, 1).index};
    sweep.definition_bytes = cat_sweep_definition(1, 0, 2, 1, mvs);
    csg(sweep, "SWEEP");
    ring.push_back(cat_add_element(m, 1, 0, 0, {cat_reals_subrecord(2, {1, 2, 3}, mvs)}).index);
    cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
    return m;
}

Cat_model_image solids_model(int mvs)
{
    Cat_model_image m = cat_new_model("KS FUZZ SOLIDS", mvs);
    std::vector<int> ring;
    Cat_subrecord bad_body = cat_fsol_cube_subrecord(mvs);
    cat_put_be16(bad_body.data, 4, 40);
    const Cat_elem_ref isol = cat_add_isol_solid(
        m, {cat_fsol_cube_subrecord(mvs), bad_body, cat_fsol_cube_subrecord(mvs)}, "BODIES",
        {cat_mass_props_subrecord(1, 6, {0.5, 0.5, 0.5}, mvs), cat_transparency_subrecord(true)});
    ring.push_back(isol.index);

    auto prim = [&](int subtype, const std::vector<double> &doubles) {
        Cat_primitive_def def;
        def.subtype = subtype;
        def.doubles = doubles;
        return def;
    };
    std::vector<Cat_primitive_def> defs = {
        prim(3, cat_cuboid_doubles({0, 0, 0}, {10, 0, 0}, {0, 20, 0}, {0, 0, 30})),
        prim(7, cat_cylinder_doubles({0, 0, 0}, {0, 0, 40}, 4, 4)),
        prim(5, cat_sphere_doubles({0, 0, 0}, 6, 0)),
        prim(9, cat_cone_doubles({0, 0, 0}, 0.0005, {0, 0, 20}, 2)),
        prim(11, cat_torus_doubles({0, 0, 0}, {0, 0, 1}, 20, 3)),
        prim(99, cat_split_plane_doubles({0, 0, 10}, {1, 0, 0}, {0, 1, 0})),
    };
    defs[5].flag = -1;
    defs[2].definition_in_continuation = true;
    defs[1].placement = {0, 1, 0, -1, 0, 0, 0, 0, 1, 5, 6, 7};
    Cat_primitive_def isolate;
    isolate.subtype = 0;
    isolate.referenced = isol.index;
    defs.push_back(isolate);
    std::vector<int> refs;
    for (const Cat_primitive_def &d : defs) refs.push_back(cat_add_primitive(m, d).index);

    const int u = cat_csg_op(1), s = cat_csg_op(3), split = cat_csg_op(8);
    const Cat_elem_ref tree = cat_add_csg_solid(
        m, {split, s, u, u, u, u, 1, 2, 3, 4, 5, 7, 6}, refs, "TREE",
        {cat_mass_props_subrecord(100, 60, {1, 2, 3}, mvs)});
    ring.push_back(tree.index);
    const Cat_elem_ref later = cat_add_csg_solid(m, {u, 1, -3}, refs, "LATER");
    ring.push_back(later.index);
    const Cat_elem_ref looping = cat_add_csg_solid(m, {cat_csg_op(101), 1, 2}, refs, "LOOP");
    const Cat_elem_ref first = cat_add_element(m, 17, 0, 2);
    const Cat_elem_ref local = cat_add_element(m, 17, 0, 2);
    cat_set_local_solid_ring(m, looping.index, {first.index, local.index}, false);
    cat_set_link(m, local.index, 2, local.index);
    ring.push_back(looping.index);
    Cat_primitive_def singular = defs[0];
    singular.placement = {1, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0};
    const Cat_elem_ref bad = cat_add_primitive(m, singular);
    const Cat_elem_ref misplaced = cat_add_csg_solid(m, {u, 1, 2}, {refs[0], bad.index}, "SINGULAR");
    ring.push_back(misplaced.index);
    cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
    return m;
}

// Free-form elements the traversal does not read by default: a face edge
// over its seam, a draw curve, a curve with a stored knot vector in its
// B-spline block written in the other byte order, and a closed curve
// limited over its seam.
Cat_model_image freeform_extras_model(int mvs)
{
    Cat_model_image m = cat_new_model("KS FUZZ FREEFORM", mvs);
    auto leg = [](std::vector<std::vector<double>> c, int pu = 1, int pv = 1) {
        Cat_poly_segment s;
        s.coefficients = std::move(c);
        s.patch_u = pu;
        s.patch_v = pv;
        return s;
    };
    Cat_segment_chain edge = cat_whole_chain({leg({{0, 1, 0, 0}, {0.5, 0, 0, 0}}), leg({{0, 1, 0, 0}, {0.5, 0, 0, 0}}, 2)});
    edge.first = 2;
    edge.last = 3;
    edge.t0 = 0.25;
    edge.t1 = 0.5;
    const Cat_elem_ref e = cat_add_edge_element(m, edge);
    const Cat_elem_ref d = cat_add_dcurve_element(m, cat_whole_chain({leg({{0, 3}, {0, 0}}), leg({{3, 0, 0, 1}, {0, 1, 0, 0}})}));
    Cat_bspline_part part;
    part.npt = 4;
    part.ndeg = 3;
    part.itype = 2;
    part.knots = {0, 0, 0, 0, 1, 1, 1, 1};
    const Cat_segment_chain one = cat_whole_chain({leg({{0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}})});
    const Cat_elem_ref b = cat_add_element(m, 3, 0, 0,
                                           {cat_chain_limits_subrecord(one, mvs),
                                            cat_chain_table_subrecord(one, CAT_CHAIN_CURVE, mvs),
                                            cat_bspline_block_subrecord({part}, mvs, true)});
    Cat_segment_chain closed = cat_whole_chain({leg({{0, 1}, {0, 0}, {0, 0}}), leg({{1, 0}, {0, 1}, {0, 0}}),
                                                leg({{1, -1}, {1, -1}, {0, 0}})});
    closed.first = 2;
    closed.last = 4;
    closed.t0 = 0.5;
    closed.t1 = 0.5;
    const Cat_elem_ref c = cat_add_curve_element(m, closed, "CLOSED");
    cat_set_master_workspace(m, cat_add_workspace(m, {{e.index, d.index, b.index, c.index}}));
    return m;
}

}  // namespace

// Drafts with views on two background planes (one view hidden, one with a
// layer filter), draw lines on them, a 3D point hidden in one view by its
// display entries, a point grid and a line grid, a standalone face, the
// misc1 element with its colour table and the colour mode byte, and a set.
Cat_model_image drawings_model(int mvs)
{
    Cat_model_image m = cat_new_model("KS DRAWINGS", mvs);
    std::vector<int> ring{cat_add_background_plane(m, 1), cat_add_background_plane(m, 2, 129)};
    ring.push_back(cat_add_draw_line(m, 1, 0, 1, 5, 0, 10, 3, 4).index);
    ring.push_back(cat_add_draw_line(m, 2, 1, 0, 2, -1, 1, 4, 5).index);
    ring.push_back(
        cat_add_element(m, 1, 0, 0, {cat_reals_subrecord(2, {1, 2, 3}, mvs), cat_display_subrecord({{1, true}, {2, false}})})
            .index);
    Cat_grid_def grid;
    grid.subdivisions[0] = 1;
    ring.push_back(cat_add_grid(m, 85, grid, 2).index);
    ring.push_back(cat_add_grid(m, 92, Cat_grid_def{}, 2).index);
    ring.push_back(cat_add_square_face(m, 0.0, "FACE.1").index);
    const int member = cat_add_element(m, 1, 0, 0, {cat_reals_subrecord(2, {4, 5, 6}, mvs)}).index;
    cat_add_misc1(m, {cat_misc1_colour_subrecord({{3, 4}, {272, 6}})}, 2);
    const int ws = cat_add_workspace(m, {ring, {member}});
    Cat_plane_def second;
    second.origin = {0, 0, 10};
    second.axis1 = {0, 1, 0};
    second.axis2 = {0, 0, 1};
    std::vector<double> reals{0, 1, 0, 0, 0, 1, 0, 0, 0, 0};
    for (double r : cat_plane_table_reals({Cat_plane_def{}, second})) reals.push_back(r);
    cat_set_workspace_data(m, ws, "WS", reals);
    Cat_view_def front, side;
    front.ident = "FRONT";
    front.cosine = 0;
    front.sine = 1;
    front.tr[0] = 10;
    front.tr[1] = 20;
    side.ident = "SIDE";
    side.plane = 2;
    side.ishow = 0;
    side.with_filter = true;
    side.layers_off = {3, 255};
    cat_add_draft(m, "SHEET1", ws, {front, side});
    cat_add_draft(m, "SHEET2", ws, {front}, 161);
    cat_set_master_workspace(m, ws);
    return m;
}

// CSG solids on a surface, a plane, a face and a skin: a polyhedral
// surface, an offset (its definition in a continuation), a project and a
// close on a bicubic patch and on a cap with a pole, a planar face on a
// plane and on a face, and an offset and a close of an open-box skin.
Cat_model_image surface_prims_model(int mvs)
{
    Cat_elem_ref skin{};
    Cat_model_image m = cat_open_box_model("KS FUZZ SURFACE PRIMITIVES", mvs, &skin);
    std::vector<int> ring;
    const int patch = cat_add_bicubic_patch(m, "PATCH").index, cap = cat_add_pole_cap(m, "CAP").index;
    const int plane = cat_add_plane_element(m, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}).index;
    const int face = cat_add_square_face(m, 2.0, "SQUARE").index;
    auto csg = [&](int kind, int base, bool continuation) {
        Cat_surface_prim_def d;
        d.kind = kind;
        d.base = base;
        d.u_spans = 4;
        d.v_spans = 3;
        d.offset1 = 0.5;
        d.offset2 = 1.5;
        d.direction = {0, 0, -1};
        d.plane_origin = {0, 0, -5};
        d.in_continuation = continuation;
        d.trasfc = {-1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 0, 0};
        const int prim = cat_add_surface_primitive(m, d).index;
        ring.push_back(cat_add_csg_solid(m, {1}, {prim}, "SURF." + std::to_string(ring.size())).index);
    };
    for (int base : {patch, cap}) {
        csg(49, base, false);
        csg(51, base, true);
        csg(52, base, false);
        csg(53, base, false);
    }
    csg(50, plane, false);
    csg(50, face, true);
    csg(51, skin.index, false);
    csg(53, skin.index, false);
    csg(52, face, false);
    ring.push_back(cat_add_element(m, 1, 0, 0, {cat_reals_subrecord(2, {1, 2, 3}, mvs)}).index);
    for (int index : ring) cat_set_index_graphics(m, index, 0x84, 0x05);
    cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
    return m;
}

// Smart CSG solids whose steps take their faces from local solids: a
// fillet of the top edges of a box, a draft of the halves of a divided box's
// front and its top (one picked through a relimited edge, one directly),
// and an import of a cube volume (read when the reader runs with "smart").
Cat_model_image smart_solids_model(int mvs)
{
    Cat_model_image m = cat_new_model("KS FUZZ SMART", mvs);
    std::vector<int> ring;
    auto faces_of = [](const Cat_divided_box &box) {
        std::vector<int> faces;
        for (const Cat_elem_ref &f : box.faces) faces.push_back(f.index);
        return faces;
    };
    Cat_smart_feature fillet = cat_add_smart_base(m, faces_of(cat_add_divided_box(m, 1, {0, 0, 0}, {10, 10, 10})));
    cat_add_smart_fillet(m, fillet, {{1, 2}, {1, 3}, {1, 4}, {5, 1}});
    ring.push_back(fillet.solid.index);
    const std::vector<int> divided = faces_of(cat_add_divided_box(m, 2, {20, 0, 0}, {10, 10, 10}));
    Cat_smart_feature draft = cat_add_smart_base(m, divided);
    cat_finish_smart_feature(m, draft, 28, {draft.relimited[2], divided[1], draft.relimited[3]},
                             cat_face_pick_table(3, {{2, 1, 1}, {2, 2, -1}, {3, 3, 3}}));
    ring.push_back(draft.solid.index);
    const Cat_box_refs box = cat_add_box(m, Cat_box_def{});
    const Cat_elem_ref volume = cat_add_box_volume(m, box);
    Cat_primitive_def def;
    def.subtype = 46;
    const Cat_elem_ref prim = cat_add_primitive(m, def);
    const Cat_elem_ref solid = cat_add_csg_solid(m, {1}, {prim.index}, "IMPORT.1");
    const Cat_elem_ref local = cat_add_local_solid(m, {1}, {volume.index});
    const Cat_elem_ref first = cat_add_element(m, 17, 0, 2);
    cat_set_local_solid_ring(m, solid.index, {first.index, local.index});
    ring.push_back(solid.index);
    ring.push_back(cat_add_line_element(m, {0, 0, 0}, {10, 0, 0}).index);
    for (int e : ring) cat_set_index_graphics(m, e, 0x84, 0x05);
    cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
    return m;
}

// Smart solids whose feature primitives carry their data: a fillet and a
// thickness whose values differ per edge and face, so that the history is
// divided (the feature-kinds seed holds every kind).
Cat_model_image feature_values_model(int mvs)
{
    Cat_model_image m = cat_new_model("KS FUZZ FEATURES", mvs);
    std::vector<int> faces;
    for (const Cat_elem_ref &f : cat_add_divided_box(m, 1, {30, 0, 0}, {10, 10, 10}).faces) faces.push_back(f.index);
    Cat_primitive_def box;
    box.subtype = 3;
    box.doubles = cat_cuboid_doubles({30, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10});
    Cat_smart_feature fillet = cat_add_smart_base(m, faces, &box);
    cat_add_smart_fillet(m, fillet, {{1, 2}, {1, 3}}, 2, 26,
                         {cat_fillet_data({{{2, 0, 3.0}}, {{9, 0, 5.0, 1.0, 2.0, 4}}, {{1, 2}}}, mvs),
                          cat_identity_placement(mvs)});
    Cat_smart_feature thick = cat_add_smart_base(m, faces, &box);
    cat_finish_smart_feature(m, thick, 40, {thick.relimited[2], thick.relimited[3]},
                             cat_face_pick_table(2, {{10, 1, 1}, {10, 2, 2}}),
                             {cat_thickness_data({1.0, 2.0}, mvs), cat_identity_placement(mvs)});
    const std::vector<int> ring{fillet.solid.index, thick.solid.index};
    for (int e : ring) cat_set_index_graphics(m, e, 0x84, 0x05);
    cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
    return m;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = write_seed(dir, "sample_aix.model", cat_model_file_bytes({cat_sample_model(0)}));
    ok = write_seed(dir, "sample_mvs.model", cat_model_file_bytes({cat_sample_model(1)})) && ok;
    ok = write_seed(dir, "structures_aix.model", cat_model_file_bytes({structures_model(0)})) && ok;
    ok = write_seed(dir, "structures_mvs.model", cat_model_file_bytes({structures_model(1)})) && ok;
    ok = write_seed(dir, "drawings_aix.model", cat_model_file_bytes({drawings_model(0)})) && ok;
    ok = write_seed(dir, "drawings_mvs.model", cat_model_file_bytes({drawings_model(1)})) && ok;
    ok = write_seed(dir, "dim2_frames_aix.model", cat_model_file_bytes({cat_dim2_frames_model(0)})) && ok;
    ok = write_seed(dir, "dim2_frames_mvs.model", cat_model_file_bytes({cat_dim2_frames_model(1)})) && ok;
    ok = write_seed(dir, "dim_datums_aix.model", cat_model_file_bytes({cat_datum_dimension_model(0, {0, 25.5, 5})})) &&
         ok;
    ok = write_seed(dir, "dim_datums_mvs.model", cat_model_file_bytes({cat_datum_dimension_model(1, {0, 25.5, 5})})) &&
         ok;
    ok = write_seed(dir, "details_aix.model", cat_model_file_bytes({cat_details_model(0)})) && ok;
    ok = write_seed(dir, "details_mvs.model", cat_model_file_bytes({cat_details_model(1)})) && ok;
    ok = write_seed(dir, "freeform_aix.model", cat_model_file_bytes({cat_freeform_model(0)})) && ok;
    ok = write_seed(dir, "freeform_mvs.model", cat_model_file_bytes({cat_freeform_model(1, true)})) && ok;
    ok = write_seed(dir, "freeform_extras_aix.model", cat_model_file_bytes({freeform_extras_model(0)})) && ok;
    ok = write_seed(dir, "freeform_extras_mvs.model", cat_model_file_bytes({freeform_extras_model(1)})) && ok;
    ok = write_seed(dir, "multi_aix.model", cat_model_file_bytes({cat_readme_model(0, true)})) && ok;
    ok = write_seed(dir, "multi_mvs.model", cat_model_file_bytes({cat_readme_model(1, true)})) && ok;
    ok = write_seed(dir, "two_models.model", cat_model_file_bytes({cat_sample_model(0), structures_model(0)})) && ok;
    ok = write_seed(dir, "solids_aix.model", cat_model_file_bytes({solids_model(0)})) && ok;
    ok = write_seed(dir, "solids_mvs.model", cat_model_file_bytes({solids_model(1)})) && ok;
    ok = write_seed(dir, "contours_aix.model", cat_model_file_bytes({contours_model(0)})) && ok;
    ok = write_seed(dir, "contours_mvs.model", cat_model_file_bytes({contours_model(1)})) && ok;
    ok = write_seed(dir, "turned_swept_aix.model", cat_model_file_bytes({turned_swept_model(0)})) && ok;
    ok = write_seed(dir, "turned_swept_mvs.model", cat_model_file_bytes({turned_swept_model(1)})) && ok;
    ok = write_seed(dir, "smart_solids_aix.model", cat_model_file_bytes({smart_solids_model(0)})) && ok;
    ok = write_seed(dir, "smart_solids_mvs.model", cat_model_file_bytes({smart_solids_model(1)})) && ok;
    for (int mvs = 0; mvs <= 1; ++mvs) {
        const std::string form = mvs ? "_mvs.model" : "_aix.model";
        int solid = 0;
        ok = write_seed(dir, "feature_kinds" + form, cat_model_file_bytes({cat_smart_features_model(mvs, &solid)})) && ok;
        ok = write_seed(dir, "feature_values" + form, cat_model_file_bytes({feature_values_model(mvs)})) && ok;
    }
    ok = write_seed(dir, "exact_solids_aix.model", cat_model_file_bytes({exact_solids_model(0)})) && ok;
    ok = write_seed(dir, "exact_solids_mvs.model", cat_model_file_bytes({exact_solids_model(1)})) && ok;
    ok = write_seed(dir, "exact_passes_aix.model", cat_model_file_bytes({exact_passes_model(0)})) && ok;
    ok = write_seed(dir, "exact_passes_mvs.model", cat_model_file_bytes({exact_passes_model(1)})) && ok;
    ok = write_seed(dir, "surface_prims_aix.model", cat_model_file_bytes({surface_prims_model(0)})) && ok;
    ok = write_seed(dir, "surface_prims_mvs.model", cat_model_file_bytes({surface_prims_model(1)})) && ok;
    ok = write_seed(dir, "annotations_aix.model", cat_model_file_bytes({cat_annotations_model(0)})) && ok;
    ok = write_seed(dir, "annotations_mvs.model", cat_model_file_bytes({cat_annotations_model(1)})) && ok;
    ok = write_seed(dir, "annotation_kinds_aix.model", cat_model_file_bytes({cat_annotation_kinds_model(0)})) && ok;
    ok = write_seed(dir, "annotation_kinds_mvs.model", cat_model_file_bytes({cat_annotation_kinds_model(1)})) && ok;
    ok = write_seed(dir, "dim2_kinds_aix.model", cat_model_file_bytes({dim2_kinds_model(0)})) && ok;
    ok = write_seed(dir, "dim2_kinds_mvs.model", cat_model_file_bytes({dim2_kinds_model(1)})) && ok;
    ok = write_seed(dir, "dim2_values_aix.model", cat_model_file_bytes({dim2_values_model(0)})) && ok;
    ok = write_seed(dir, "dim2_values_mvs.model", cat_model_file_bytes({dim2_values_model(1)})) && ok;
    ok = write_seed(dir, "dim2_lines_aix.model", cat_model_file_bytes({dim2_lines_model(0)})) && ok;
    ok = write_seed(dir, "dim2_lines_mvs.model", cat_model_file_bytes({dim2_lines_model(1)})) && ok;
    return ok ? 0 : 1;
}
