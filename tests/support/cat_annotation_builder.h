// Builds the annotations of CATIA V4 drawings into model images for the
// reader's tests, the benchmarks and the fuzz seeds: the drafting standard
// of misc1, first-form dimensions with their datum links, texts and notes,
// draw arrows, hatched areas, draw dittos with their detail workspaces and
// draw symbols with their definitions and hidden-member lists. Works on the
// images of cat_model_builder.h and knows nothing of the reader's code.
#pragma once

#include <string>
#include <vector>

#include "tests/support/cat_drawing_builder.h"

// Sub-record 2 of misc1: 492 bytes (4-byte reals), terminator kind at
// byte 15, decimal separator code at 42, overshoot at 64, arrowhead
// half-angle and length at 72 and 76, font name at 152, text heights at 300
// and widths at 316 for size indexes 0 to 3, circle diameter at 488.
struct Cat_standard_def {
    int terminator = 1;          // 2 circle, 3 slash, other arrowhead
    int decimal_code = 0;
    double overshoot = 2.0;
    double half_angle = 0.2617993877991494;   // 15 degrees
    double arrow_length = 3.0;
    std::string font = "DSUSDSUSDSUSDSUS";
    double heights[4] = {3.5, 5, 7, 10};
    double widths[4] = {2.5, 3.5, 5, 7};
    double diameter = 1.5;
};
Cat_subrecord cat_standard_subrecord(const Cat_standard_def &s, int mvs);

// A first-form dimension (raw type 91) on a plane: sub-record 2 laid out
// for its subtype (16-18 linear, 64-66 angle, 81-86 radius/diameter) and
// datum links of kind 74 (each to an element; chained ones through a kind
// 122 link of a record in between).
struct Cat_dim_text_def {
    std::string text;
    int tag = 1;             // linear: -1, 1 or 3
    double position = 0;     // linear: along the line
    int placement = 1;       // angle and radius: 1 before, 2 after the values
};
struct Cat_dimension_def {
    int subtype = 16;
    int plane = 1;
    int size_index = 0;
    int istand = 0;
    bool dual = false;
    int byte7 = 2;           // decimals (linear, radius) or display format (angle)
    int byte23 = 0;          // angle decimals with display format 1
    double anchor[2] = {0, 0};
    double angle = 0;        // word 4
    double word5 = 0;        // linear: witness slant; radius: leader extension
    double radius = 10;      // angle: arc radius (word 6)
    double bend = 0, bent_length = 0;   // radius s = 3, 6: words 8 and 9
    double sigma = 1;        // radius: the real before the first value
    std::vector<double> values{25.5};
    std::vector<double> positions{12.75};    // linear: one per value
    std::vector<int> position_tags;          // linear: per value (default 1)
    std::vector<std::pair<int, double>> runs;   // linear 17, 18: (count, length)
    std::pair<int, double> angle_run{0, 0};     // angle 65, 66
    int tolerance_byte = 0;
    std::vector<double> upper, lower;
    std::vector<Cat_dim_text_def> texts;
    std::vector<int> datums;   // INDEX pointers of datum elements
    std::vector<int> chained;  // datums reached through a kind-122 link
    int layer = 0;
    int colour = 1;
};
Cat_bytes cat_dimension_record(const Cat_dimension_def &d, int mvs);
Cat_elem_ref cat_add_dimension(Cat_model_image &m, const Cat_dimension_def &d);

// A draw text or note (raw type 99, subtype 1 text, 0 note) on a plane.
struct Cat_subtext_def {
    int line = 1;
    std::string chars;
};
struct Cat_note_leader {
    double angle, length;   // relative to the text angle
};
struct Cat_text2d_def {
    int subtype = 1;
    int plane = 1;
    double position[2] = {0, 0};
    double angle = 0;        // radians
    int istand = 0;
    int attach = 0;          // byte 24
    double k = 0;            // byte 28
    double extents[2] = {0, 0};
    std::vector<Cat_subtext_def> subtexts{{1, "TEXT"}};
    std::vector<Cat_note_leader> left, right;
    int charset = 1;
    double spacing = 0, slant = 0, height = 3.5, width = 2.5;
    int layer = 0;
    int colour = 1;
};
Cat_bytes cat_text2d_record(const Cat_text2d_def &t, int mvs);
Cat_elem_ref cat_add_text2d(Cat_model_image &m, const Cat_text2d_def &t);

// A draw arrow (raw type 100, subtype 11-22): start point, angle, length,
// symbol scale; the flags F1 and F2 in sub-record 194 when given.
struct Cat_arrow_def {
    int subtype = 12;
    int plane = 1;
    double start[2] = {0, 0};
    double angle = 0, length = 10, scale = 1;
    bool flags = true;
    int f1 = 0, f2 = 0;
    int layer = 0;
    int colour = 1;
};
Cat_bytes cat_arrow_record(const Cat_arrow_def &a, int mvs);
Cat_elem_ref cat_add_arrow(Cat_model_image &m, const Cat_arrow_def &a);

// A hatched area (raw type 102): polygons of (x, y) points and a pattern.
struct Cat_area_def {
    int plane = 1;
    std::vector<std::vector<std::array<double, 2>>> polygons{{{0, 0}, {10, 0}, {10, 5}, {0, 5}}};
    int pattern = 15;
    int layer = 0;
    int colour = 1;
};
Cat_bytes cat_area_record(const Cat_area_def &a, int mvs);
Cat_elem_ref cat_add_area(Cat_model_image &m, const Cat_area_def &a);

// A detail workspace for draw dittos: background plane 1 (its own number
// too) and the elements given, which lie on that plane.
int cat_add_detail(Cat_model_image &m, const std::vector<int> &elements);
// A draw ditto (raw type 90) on a plane placing a detail workspace: scale,
// angle (radians) and position in sub-record 2, the detail behind its first
// link.
Cat_elem_ref cat_add_draw_ditto(Cat_model_image &m, int plane, int detail, double scale, double angle, double x,
                                double y);

// A draw symbol (raw type 95) on a plane: its definition (raw type 94, an
// ident and sub-record 49 of members) behind its first link, position,
// angle and scale in sub-record 2 and the hidden members (ordinals from 1)
// in sub-record 42 when there are any.
struct Cat_symbol_member {
    int type = 81;
    int subtype = 0;
    int colour = 1;           // CATIA colour index
    Cat_bytes data;           // the member's words
};
Cat_symbol_member cat_draw_line_member(double nx, double ny, double d, double t0, double t1, int mvs);
struct Cat_symbol_def {
    int plane = 1;
    std::string ident = "SYMB";
    std::vector<Cat_symbol_member> members;
    std::vector<int> hidden;
    double position[2] = {0, 0};
    double angle = 0, scale = 1;
    bool with_definition = true;
    int layer = 0;
};
Cat_elem_ref cat_add_draw_symbol(Cat_model_image &m, const Cat_symbol_def &s);

// A drawing model: the misc1 standard, one draft "SHEET1" with the view
// given (on plane 1), the planes 1 and, for the drawing's own plane, 2; the
// elements that add() puts in the ring are read on them.
template <class Add>
Cat_model_image cat_annotation_model(int mvs, const Cat_view_def &view, const Cat_standard_def &standard, Add add)
{
    Cat_model_image m = cat_new_model("KS ANNOTATIONS", mvs);
    cat_add_misc1(m, {cat_standard_subrecord(standard, mvs)});
    std::vector<int> ring{cat_add_background_plane(m, 1)};
    add(m, ring);
    const int workspace = cat_add_workspace(m, {ring});
    Cat_plane_def plane;
    cat_set_workspace_data(m, workspace, "", cat_plane_table_reals({plane, plane}));
    cat_add_draft(m, "SHEET1", workspace, {view});
    cat_set_master_workspace(m, workspace);
    return m;
}

// The linear dimension of the checks: subtype 16, one value 25.5 at
// position 12.75, 2 decimals, anchor (0, 0), angle 0.
Cat_dimension_def cat_linear_dimension(void);
// A model with one of each annotation kind on the view's plane: that
// linear dimension, a text "NOTE", a filled arrow, a hatched area of
// pattern 15, a draw ditto of a detail holding one draw line and a draw
// symbol of two draw line members; the benchmark's model when count
// linear dimensions are asked for instead (spread over views planes).
Cat_model_image cat_annotations_model(int mvs = 0);
Cat_model_image cat_dimensions_model(int count, int views, int mvs = 0);
// Every annotation kind beside those of cat_annotations_model, in a view
// turned by 90 degrees of scale 2: an ANSI linear dimension of two witness
// runs with datums (one chained) and tolerances, an ANSI angle dimension
// with a run and extra texts, radius and diameter dimensions of each
// secondary type, a note with leaders on both sides, an arrow without
// flags, an area of two polygons and a mirrored symbol with a hidden member
// and an arrow member; circle terminators (slashes for MVS).
Cat_model_image cat_annotation_kinds_model(int mvs = 0);
