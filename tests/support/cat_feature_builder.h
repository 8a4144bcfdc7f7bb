// Builds the pick side of smart CSG solids in CATIA V4 model files byte by
// byte: local solids whose links from 3 on are volume elements with their
// face links and position groups, relimited-edge elements in their two
// forms and the functional and trimming edges of fillets and chamfers, the
// face maps and sweep angles of primitives, pick tables, face boxes, and
// the feature primitives that carry them. Everything goes through the
// element builders of cat_model_builder.h, in AIX or MVS form as the model is.
#pragma once

#include <array>
#include <utility>
#include <string>
#include <vector>

#include "tests/support/cat_model_builder.h"

// ---- local solids --------------------------------------------------------------------
// A position group of sub-record 2: the code and the face numbers (from 1,
// counted from link 3 of the volume element).
struct Cat_position_group {
    int code = 0;
    std::vector<int> faces;
};
Cat_subrecord cat_position_group_subrecord(const std::vector<Cat_position_group> &groups);
// A volume element of a local solid (raw 254, subtype 0): links 1 and 2
// empty, the faces from link 3, one shell of senses 1 (sub-record 59) and
// the position groups (sub-record 2).
Cat_elem_ref cat_add_local_volume(Cat_model_image &m, const std::vector<int> &faces,
                                  const std::vector<Cat_position_group> &groups);
// A local solid: raw 17 whose history items (as cat_add_csg_solid's, whose
// operand numbers name the owning solid's links) are followed by no result,
// links 1 and 2 left for the ring and the volume elements from link 3.
Cat_elem_ref cat_add_local_solid(Cat_model_image &m, const std::vector<int> &items, const std::vector<int> &volumes);

// ---- relimited edges -------------------------------------------------------------------
// A relimited edge (raw 36, subtype 0) naming the referenced element through
// link 2: sub-record 190 of 40 bytes (4 items) or, long, 56 bytes (6 items)
// with the kind byte given.
Cat_elem_ref cat_add_relimited_edge(Cat_model_image &m, int type, int number, int referenced, bool long_form = false,
                                    int kind = 0);
// A functional (kind 250) or trimming (kind 7) edge, or an end mark (251):
// after the head `skipped` items whose first half is 1, 16 bytes, then one
// 16-byte block per face reference (type, number). Links 2 on name the
// referenced elements in block order. items < 0 writes the true count.
struct Cat_face_ref {
    int type = 0, number = 0;
};
Cat_elem_ref cat_add_functional_edge(Cat_model_image &m, int kind, const std::vector<Cat_face_ref> &blocks,
                                     const std::vector<int> &referenced, int skipped = 1, int items = -1);

// ---- primitive sub-records ----------------------------------------------------------------
// Face map (sub-record 206): rows of (type, number, face position).
Cat_subrecord cat_face_map_subrecord(const std::vector<std::array<int, 3>> &rows);
// Sweep angles (sub-record 14): start and end in radians at bytes 72 and 80.
Cat_subrecord cat_sweep_angle_subrecord(double start, double end, int mvs);
// Pick table of a fillet or chamfer (sub-record 224): the highest pick
// number, then per pick (kind, number, face-1 link, kind, number, face-2
// link). entries < 0 writes twice the pick count.
Cat_subrecord cat_edge_pick_table(int highest, const std::vector<std::array<int, 6>> &picks, int entries = -1);
// Pick table of a draft, until or thickness (sub-record 224): entries of
// (kind, number, link value).
Cat_subrecord cat_face_pick_table(int highest, const std::vector<std::array<int, 3>> &entries);
// Pick table of a shell (sub-record 14): 32-bit link values from byte 48.
Cat_subrecord cat_shell_pick_table(const std::vector<int> &links);
// A box (x min, x max, y min, y max, z min, z max) as six 4-byte reals from
// byte 8: sub-record 180 of a face, 2 of a surface.
Cat_subrecord cat_face_box_subrecord(int type, const std::array<double, 6> &box, int mvs);

// A feature primitive (raw 232 with the subtype: 26 fillet, 30 chamfer, 28
// draft, 32 shell, 36 until, 40 thickness) with its links and sub-records.
Cat_elem_ref cat_add_feature_primitive(Cat_model_image &m, int subtype, const std::vector<int> &links,
                                       const std::vector<Cat_subrecord> &subrecords);

// ---- boxes of many faces ------------------------------------------------------------------
// The box from low to low + size whose four sides are each divided into
// `strips` planar faces (top and bottom whole), every face of four or more
// edges on shared line elements and carrying its box (sub-record 180).
// Faces: bottom, top, then the strips round the box counter-clockwise seen
// from above, starting at the low corner along x. top_lines[i] is the line
// between the top and strip i. The strips of a side share its plane unless
// share_planes is false. Round puts the 4 x strips corners on the regular
// polygon inscribed in the box's extent instead, every side a plane of its own.
struct Cat_divided_box {
    std::vector<Cat_elem_ref> faces;
    std::vector<int> top_lines;
    std::vector<int> ring;   // every element made
};
Cat_divided_box cat_add_divided_box(Cat_model_image &m, int strips, const std::array<double, 3> &low,
                                    const std::array<double, 3> &size, bool share_planes = true,
                                    bool round = false);

// ---- smart solids of one feature ------------------------------------------------------------
// A smart solid whose one step is a feature of a primitive P (a fillet with
// history code 11, a draft with 12): P's local solid holds the faces given
// in one volume (position code = place), and relimited[k], a relimited edge
// of type 41 over P, names face k. The solid and its ring are made by
// cat_finish_smart_feature; the solid is not placed in a workspace.
struct Cat_smart_feature {
    Cat_elem_ref prim{}, solid{}, feature{};
    std::vector<int> relimited;
    int volume = 0;
};
// With a base definition P is that primitive (read by the CSG reader),
// otherwise a bare cuboid element that only the picks name.
Cat_smart_feature cat_add_smart_base(Cat_model_image &m, const std::vector<int> &faces,
                                     const Cat_primitive_def *base = nullptr);
// The feature's history code follows its subtype (26 fillet 11, 30 chamfer
// 13, 28 draft 12, 32 shell 14, 40 thickness 28); extra sub-records (its
// data, its placement) follow the pick table.
void cat_finish_smart_feature(Cat_model_image &m, Cat_smart_feature &s, int subtype, const std::vector<int> &links,
                              const Cat_subrecord &table, const std::vector<Cat_subrecord> &extra = {});
// A fillet (or, subtype 30, a chamfer) of one pick per pair of face places,
// all of the kind given, behind the end mark of its functional edges.
void cat_add_smart_fillet(Cat_model_image &m, Cat_smart_feature &s, const std::vector<std::array<int, 2>> &pairs,
                          int kind = 2, int subtype = 26, const std::vector<Cat_subrecord> &extra = {});

// ---- feature data sub-records -----------------------------------------------------------------
// The data sub-record (14) of each feature primitive, reals in the part's
// form. Thickness: the constraint count at 18 (count < 0 writes the size of
// offsets), one 24-byte group per constraint whose offset is at 32 + 24k.
Cat_subrecord cat_thickness_data(const std::vector<double> &offsets, int mvs, int count = -1);
// Shell: the face pick links from byte 48 with their count at 42 (as
// cat_shell_pick_table), the offsets at 24 and 32.
Cat_subrecord cat_shell_data(double offset1, double offset2, const std::vector<int> &links, int mvs);
// Fillet: groups of items; an item of kind 9 carries the further values,
// kind 1 with flag 2 no radius (four bytes). G < 0 writes the group count.
struct Cat_fillet_item {
    int kind = 2;
    int flag = 0;
    double radius = 0;
    double second = 0, third = 0;
    int integer = 0;
};
Cat_subrecord cat_fillet_data(const std::vector<std::vector<Cat_fillet_item>> &groups, int mvs, int groups_count = -1);
// Chamfer: groups of constraints (type, first real, second real).
struct Cat_chamfer_constraint {
    int type = 22;
    double real1 = 0, real2 = 0;
};
Cat_subrecord cat_chamfer_data(const std::vector<std::vector<Cat_chamfer_constraint>> &groups, int mvs);
// Draft: pulling direction at 40, angle at 80.
Cat_subrecord cat_draft_data(const std::array<double, 3> &direction, double angle, int mvs);
// Transform: number at 36, code at 38, the 3x3 part by columns from 40
// (columns[c][r]), the translation at 112.
Cat_subrecord cat_transform_data(int number, int code, const std::array<std::array<double, 3>, 3> &columns,
                                 const std::array<double, 3> &translation, int mvs);
// The identity placement (sub-record 2) that the primitive fetch needs.
Cat_subrecord cat_identity_placement(int mvs);

// The elements on layer 1, shown and pickable, as the one ring of the
// master workspace.
void cat_show_in_master(Cat_model_image &m, const std::vector<Cat_elem_ref> &elements);

// ---- a model of every feature kind -----------------------------------------------------------------
// A line and a smart solid FEATURES.1 holding every feature kind: a box
// filleted (radii 2 and 3), chamfered, drafted against a plane, shelled,
// thickened (offsets 1, 2, 1) and moved, united with a second box limited
// by an until, eight steps in all. The features pick nothing, so that each
// is read on its own data. The solid's element number out.
Cat_model_image cat_smart_features_model(int mvs, int *solid_element);
