// Builds the drawing side of CATIA V4 model images for the reader's tests,
// the benchmarks and the fuzz seeds: the workspace plane table, background
// planes, drafts whose INDEX ring holds their views, views with their view
// record, per-element display entries, draw lines, point and line grids, the
// misc1 element and sets. Works on the images of cat_model_builder.h and, as
// it does, knows nothing of the reader's code.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "tests/support/cat_model_builder.h"

// A 4-byte real as drafting records store it: IEEE single, or the IBM
// short hexadecimal form for MVS parts.
void cat_put_short_real(Cat_bytes &bytes, size_t offset, double value, int mvs);

// Sub-record 9 of the workspace: the plane table, 8-byte reals; plane n
// starts at real 10(n - 1) (its first real unused), then origin x, axis-1 x,
// axis-2 x, origin y, axis-1 y, axis-2 y, origin z, axis-1 z, axis-2 z.
struct Cat_plane_def {
    std::array<double, 3> origin{0, 0, 0}, axis1{1, 0, 0}, axis2{0, 1, 0};
};
std::vector<double> cat_plane_table_reals(const std::vector<Cat_plane_def> &planes);
// Gives the workspace (its first ring start) a DATA record: its ident when
// named, and the plane table of the reals given when not empty.
void cat_set_workspace_data(Cat_model_image &m, int workspace, const std::string &name,
                            const std::vector<double> &plane_reals);
// A background plane record (raw type 83, subtype 128 or 129) numbered
// `number` (INDEX bytes 6-7); put it in the workspace ring.
int cat_add_background_plane(Cat_model_image &m, int number, int subtype = 128);

// A view's record (sub-record 6): 4-byte reals (IEEE single, or IBM short
// hexadecimal for MVS).
struct Cat_view_def {
    std::string ident = "VIEW";
    int plane = 1;
    int ishow = 1;
    double cosine = 1, sine = 0;
    double tr[2] = {0, 0};
    double scale = 1;
    double clip[4] = {0, 100, 0, 100};   // x min, x max, y min, y max
    // Layers switched off in the view's layer filter (sub-record 21). CATIA
    // V4 writes every view with its filter; with_filter false leaves it out,
    // as in a damaged view.
    std::vector<int> layers_off;
    bool with_filter = true;
};
// A draft (raw type 0, subtype 33 or 161, with its ident) whose INDEX ring
// holds its views (raw type 30, a link of kind 80 to the workspace), each on
// its plane. Returns the draft; the views' references go to views when given.
Cat_elem_ref cat_add_draft(Cat_model_image &m, const std::string &ident, int workspace,
                           const std::vector<Cat_view_def> &views, int subtype = 33,
                           std::vector<Cat_elem_ref> *view_refs = nullptr);

// A draw line (raw type 81) on a plane: the points d n + t (ny, -nx) for t0
// to t1, with n = (nx, ny) the unit normal.
Cat_elem_ref cat_add_draw_line(Cat_model_image &m, int plane, double nx, double ny, double d, double t0, double t1,
                               int layer = 0, int colour = 1);
// A draw point grid (raw type 85) or line grid (raw type 92): origin, two
// direction angles, two steps, four counts and (point grids) two
// subdivisions.
struct Cat_grid_def {
    double origin[2] = {0, 0};
    double a1 = 0, a2 = 1.5707963267948966;
    double h1 = 1, h2 = 1;
    int counts[4] = {0, 0, 2, 1};
    int subdivisions[2] = {0, 0};
};
Cat_elem_ref cat_add_grid(Cat_model_image &m, int raw_type, const Cat_grid_def &grid, int layer = 0);

// Per-view display entries (sub-record 44) of a non-curve element: 16 bytes
// per view plane, valid, bit 3 of byte 7 when hidden.
struct Cat_display_entry {
    int plane;
    bool hidden;
};
Cat_subrecord cat_display_subrecord(const std::vector<Cat_display_entry> &entries);

// The misc1 element (raw type -54, subtype 1) with the sub-records given,
// put on the model's first element list (Model byte 584); the colour
// visualisation mode byte 923 set to mode - 1 when mode > 0.
Cat_elem_ref cat_add_misc1(Cat_model_image &m, const std::vector<Cat_subrecord> &subrecords, int mode = 0);
// Sub-record 15 of misc1: 383 bytes, positions 0-255 layer colours, 256-382
// element type colours (index - 1 stored).
Cat_subrecord cat_misc1_colour_subrecord(const std::vector<std::pair<int, int>> &position_bytes);

// The ring starts of a workspace made by cat_add_workspace: the first is the
// workspace itself, the others its sets.
std::vector<int> cat_ring_starts(const Cat_model_image &m, int workspace);

// A model of one draft "SHEET1" with one view on plane 1 (cosine 0, sine 1,
// translation (10, 20), scale 1) and a draw line on plane 1; the plane table
// holds plane 0's identity at its start and plane 1 (origin 0, unit axes).
Cat_model_image cat_draft_model(int mvs = 0, int ishow = 1);
// count draw lines on the view planes of drawings drafts of views views each
// (the benchmark's model).
Cat_model_image cat_draft_lines_model(int drawings, int views, int count, int mvs = 0);
