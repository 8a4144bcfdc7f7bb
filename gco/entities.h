// The data structures of the simple entity types and their create, copy and
// free routines: point, conic and string; plane and the analytic surfaces;
// design, detail, group and ditto; the text record and the font character
// map; drawing, view, view_3d and espace. Each structure begins with its own
// type code. Create routines take a mode first and the further arguments by
// mode (doubles must be passed as doubles, chars as ints); copies take the
// address of the source pointer and share nothing with it; frees take the
// address of the pointer and null it. Included by gco/gco.h.
#pragma once

#include <cstdint>

#include "gco/vector.h"

struct Gco_data;

struct Gco_xy {
    double x, y;
};

struct Gco_extents {
    Gco_xy min_extent;
    Gco_xy max_extent;
};

// ---- point, conic, string -----------------------------------------------------------------
struct Gco_point {
    int gco_type;   // 1
    double x, y, z;
};

struct Gco_conic {
    int gco_type;          // 2
    char type;             // 'a' arc, 'e' ellipse, 'h' hyperbola, 'p' parabola; 0 empty
    Vector vertex;         // centre or vertex in the conic's own frame
    double theta;          // rotation of the major axis about the frame's Z
    double hmajor;
    double hminor;
    double start_angle;
    double end_angle;
    double orient[3][3];   // columns: the frame's X, Y, Z in model coordinates
};

struct Gco_string_section {
    int16_t npoints;
    double *points;        // npoints x 3, owned
};

struct Gco_string {
    int gco_type;          // 3
    int16_t nsections;
    Gco_string_section *sections;   // owned
};

// create_point(100, x, y, z), (101, const double xyz[3]), (0 | -1) origin.
Gco_point *create_point(int mode, ...);
Gco_point *ks_copy_point(Gco_point **point);
void free_point(Gco_point **point);
// create_conic(200, vertex, radius, start, end, orient),
// (204 | 206, vertex, theta, hmajor, hminor, start, end, orient),
// (208, vertex, theta, hmajor, start, end, orient), (0 | -1, vertex ignored);
// orient is a const double * to nine doubles row by row.
Gco_conic *create_conic(int mode, const double *vertex, ...);
Gco_conic *copy_conic(Gco_conic **conic);
void free_conic(Gco_conic **conic);
// create_string(item, ..., 304): 300 n then 3n doubles; 301 n, const double *;
// 302 six doubles; 303 const double *six; a first item 0 gives an empty
// string, -1 the default line (0,0,0)-(1,1,1).
Gco_string *create_string(int code, ...);
Gco_string *copy_string(Gco_string **string);
// 1 (n, const double *points) appends a section; 61 (Gco_string **other)
// replaces the string by a copy of the other.
Gco_string *modify_string(Gco_string **string, int action, ...);
void free_string(Gco_string **string);

// ---- typed forms of the variadic creators --------------------------------------------
// The project's own calls go through these, so that the compiler checks
// every argument's type; the variadic entry points stay for the callers
// that pass a mode at run time. Modes are those of gco/library.h.
inline Gco_point *create_point_xyz(double x, double y, double z) { return create_point(100, x, y, z); }
inline Gco_point *create_point_at(const double xyz[3]) { return create_point(101, xyz); }
// The arc create_arc makes, filled into storage of the caller's (nothing
// allocated): 0, or -1 for a degenerate frame (the conic is then not usable).
int fill_arc_conic(Gco_conic *c, const double vertex[3], double radius, double start, double end,
                   const double orient[9]);
inline Gco_conic *create_arc(const double vertex[3], double radius, double start, double end, const double orient[9])
{
    return create_conic(200, vertex, radius, start, end, orient);
}
inline Gco_conic *create_ellipse(const double vertex[3], double theta, double hmajor, double hminor, double start,
                                 double end, const double orient[9])
{
    return create_conic(204, vertex, theta, hmajor, hminor, start, end, orient);
}
inline Gco_conic *create_hyperbola(const double vertex[3], double theta, double hmajor, double hminor, double start,
                                   double end, const double orient[9])
{
    return create_conic(206, vertex, theta, hmajor, hminor, start, end, orient);
}
inline Gco_conic *create_parabola(const double vertex[3], double theta, double focal, double start, double end,
                                  const double orient[9])
{
    return create_conic(208, vertex, theta, focal, start, end, orient);
}
// A string of one section of two points: start x, y, z then end x, y, z.
inline Gco_string *create_line_string(const double ends[6]) { return create_string(303, ends, 304); }
// A string of one section through n points (three doubles each).
inline Gco_string *create_polyline_string(int n, const double *points) { return create_string(301, n, points, 304); }

// ---- plane and analytic surfaces ---------------------------------------------------------------
struct Gco_plane {
    int gco_type;          // 22
    double a, b, c;        // normal
    double d;              // a x + b y + c z + d = 0
    double org[3];
    double uvec[3];
    double vvec[3];
};

// Cylinder (31) and sphere (33).
struct Gco_cylinder {
    int gco_type;
    double radius;
    double centre_point[3];
    double ref_axis[3];        // X, perpendicular to the axis
    double centre_vector[3];   // Z, the axis
};
using Gco_sphere = Gco_cylinder;

struct Gco_cone {
    int gco_type;              // 32
    double radius;
    double cone_angle;         // half angle, radians
    double centre_point[3];
    double ref_axis[3];
    double centre_vector[3];
};

struct Gco_torus {
    int gco_type;              // 34
    double major_radius;
    double minor_radius;
    double centre_point[3];
    double ref_axis[3];
    double centre_vector[3];
};

Gco_plane *create_plane(int mode, double a, double b, double c, double d, const double *org,
                        const double *uvec, const double *vvec);
Gco_plane *copy_plane(Gco_plane **plane);
void free_plane(Gco_plane **plane);
// Full modes (3000, 3100, 3200, 3300) take centre_point, ref_axis and
// centre_vector (const double *) after the values, short modes (3002 ...)
// centre_point only; -1 is the default.
Gco_cylinder *create_cylinder(int mode, double radius, ...);
Gco_cone *create_cone(int mode, double radius, double cone_angle, ...);
Gco_sphere *create_sphere(int mode, double radius, ...);
Gco_torus *create_torus(int mode, double major_radius, double minor_radius, ...);
Gco_cylinder *copy_cylinder(Gco_cylinder **cylinder);
Gco_cone *copy_cone(Gco_cone **cone);
Gco_sphere *copy_sphere(Gco_sphere **sphere);
Gco_torus *copy_torus(Gco_torus **torus);
void free_cylinder(Gco_cylinder **cylinder);
void free_cone(Gco_cone **cone);
void free_sphere(Gco_sphere **sphere);
void free_torus(Gco_torus **torus);

// ---- design, detail, group, ditto ---------------------------------------------------------------
struct Gco_design {
    int gco_type;                  // 13
    char *name;                    // owned; null in an empty design
    signed char design_code;       // reader's code (6 CATIA V4, 'v' ICEM Surf ...)
    int creation_date;             // seconds since 1970-01-01 UTC
    int last_modification_date;
    double units_factor;           // millimetres per model length unit
};

// Detail (35) and group (45).
struct Gco_detail {
    int gco_type;
    int num_ents;
    int *gco_ids;                  // owned; a group built member by member may hold more (NUM_ALLOC)
};

struct Gco_ditto {
    int gco_type;                  // 36
    int detail;                    // gco id of the placed detail
    double scale;
    double matrix[3][3];           // rows; followed by the translation as a 4x3 matrix
    double translation[3];
};

// create_design(900, name, code, creation, modification, units_factor),
// (-1) "GCODESIGN" dated now, (0) empty.
Gco_design *create_design(int mode, ...);
Gco_design *copy_design(Gco_design **design);
void free_design(Gco_design **design);
// create_detail(2700 | 2701, count, const int *ids); 0, -1 empty detail, 2, -2 empty group.
Gco_detail *create_detail(int mode, ...);
Gco_detail *copy_detail(Gco_detail **detail);
// Builds a group from the source into the slot's data and sets its NUM_ALLOC; 0 or -1.
int copy_group(Gco_data *gco_data, int index, Gco_detail **group);
void free_detail(Gco_detail **detail);
// create_ditto(2710, detail, scale, const double twelve[12]); 0, -1 default.
Gco_ditto *create_ditto(int mode, ...);
Gco_ditto *copy_ditto(Gco_ditto **ditto);
void free_ditto(Gco_ditto **ditto);

// ---- text ---------------------------------------------------------------------------------------
struct Gco_text_string {
    int nchars;
    int *gco_chars;                // owned; null when nchars is 0
};

struct Gco_text_params {
    char justification;
    char vjustification;
    char proportional;
    char mirror;
    double height;
    double thickness;
    double slant;
    double width;
    double base_angle;
    double line_spacing;
    double inter_char_spacing;
};

constexpr int GCO_FONT_NAME_SIZE = 20;

struct Gco_char_block {
    int gco_type;                  // 4
    int nlines;
    Gco_text_string *string;       // nlines records, owned
    Vector origin;
    Gco_text_params params;
    double orient[3][3];
    int font_id;
    char font_name[GCO_FONT_NAME_SIZE];
};

// create_text(500, nlines, ox, oy, oz, justification, vjustification,
// proportional, mirror, height, thickness, slant, width, base_angle,
// line_spacing, inter_char_spacing, font_id, font_name); -1 default, 0 zero.
Gco_char_block *create_text(int mode, ...);
Gco_char_block *copy_text(Gco_char_block **text);
void free_text(Gco_char_block **text);
// One font of the font character map: its system (kind), its number (-1
// ends the map), its name and the character code of each source byte.
struct Font_entry {
    int system;
    int font_number;
    char name[16];
    int codes[256];
};
// The font character map, read by the texts of both legs; it ends with an
// entry whose number is -1.
const Font_entry *font_map_table(void);
// Maps count source bytes to character codes through the font character map;
// 0 when a font entry applied, -1 (codes equal to the bytes) otherwise.
int map_font_chars(int system, const char *bytes, int count, int font_number,
                   const char *font_name, int *codes);

// ---- drawing, view, view_3d, espace ---------------------------------------------------------------
struct Gco_drawing {
    int gco_type;                  // 14
    char *name;
    int number;
    double units;
    Gco_extents extents;
    double scale;
    int view_count;
    int *view_ids;
    int layer_mask_count;          // bits; (count + 15) / 16 words
    uint16_t *layer_mask;
    int entity_mask_count;
    uint16_t *entity_mask;
    int creation_date;
    int last_modification_date;
};

struct Gco_view_parms {
    int hidden_line;
    int hidden_line_colour;
    int hidden_line_font;
    int hidden_line_density;
    double hidden_line_width;
    int smooth_edges;
    int smooth_edge_colour;
    int smooth_edge_font;
    int smooth_edge_density;
    double smooth_edge_width;
    int silhouettes;
    int section_background;
    int section_xhatch;
};

struct Gco_view {
    int gco_type;                  // 15
    char *name;
    int number;
    int drawing_id;
    Gco_extents extents;
    double zmin, zmax;
    Gco_xy scale;
    Gco_xy model_origin;
    double model_to_draw[3][3];
    int layer_mask_count;          // may be negative: the mask is sized by its magnitude
    uint16_t *layer_mask;
    int entity_mask_count;
    uint16_t *entity_mask;
    int draw_data;
    double draw_angle;
    double draw_tr[2];
    Gco_view_parms *parms;         // owned, may be null
    int view_type;
    int parent_view;
    int section_line;
};

struct Gco_view_3d {
    int gco_type;                  // 46
    char *name;
    double origin[3];
    double xvec[3];
    double yvec[3];
    int autofit;
    double scale;
    int zclip;
    double zmin, zmax;
    int perspective;
    double pdist;
    double xmin, xmax, ymin, ymax;
};

struct Scale {
    double x, y, z;
};
typedef double Mat3x3[3][3];

struct Gco_espace {
    int gco_type;                  // 16
    char *name;
    Vector offset;
    Scale scale;
    Mat3x3 mapping;
};

// create_drawing(1000, name, number, units, minx, miny, maxx, maxy, scale,
// view_count, const int *view_ids, layer_mask_count, const uint16_t *layer_mask,
// entity_mask_count, const uint16_t *entity_mask, creation, modification).
Gco_drawing *create_drawing(int mode, ...);
Gco_drawing *copy_drawing(Gco_drawing **drawing);
void free_drawing(Gco_drawing **drawing);
// create_view(1600 | 1601 | 1602, name, number, drawing_id, minx, miny, maxx,
// maxy, zmin, zmax, scale_x, scale_y, origin_x, origin_y, const double
// model_to_draw[9], layer_mask_count, const uint16_t *layer_mask,
// entity_mask_count, const uint16_t *entity_mask; 1601 and 1602: draw_data,
// draw_angle, draw_tr0, draw_tr1; 1602: the thirteen parms values in order,
// view_type, parent_view, section_line).
Gco_view *create_view(int mode, ...);
Gco_view *copy_view(Gco_view **view);
void free_view(Gco_view **view);
// create_view_3d(mode, name, origin, xvec, yvec, ...): 3402 takes autofit,
// [scale when autofit is 0], zclip, [zmin, zmax when zclip is 1],
// perspective, [pdist when perspective is 1], xmin, xmax, ymin, ymax; 3403
// every value in order.
Gco_view_3d *create_view_3d(int mode, const char *name, const double *origin, const double *xvec,
                            const double *yvec, ...);
Gco_view_3d *copy_view_3d(Gco_view_3d **view_3d);
void free_view_3d(Gco_view_3d **view_3d);
// create_espace(1800, name, ox, oy, oz, sx, sy, sz, const double mapping[9]).
Gco_espace *create_espace(int mode, ...);
Gco_espace *copy_espace(Gco_espace **espace);
void free_espace(Gco_espace **espace);
