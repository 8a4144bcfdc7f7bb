// Drawing annotations: the older fixed dimension (type 11, built only for
// the viewer file reader and never copied), the
// general annotation dimension2 (type 37) with its appearance, value
// formats, text blocks of sub-texts in fonts, 2D graphic elements, symbols
// and datums, and the cross hatch (type 38), whose boundaries are made of
// the same graphic elements. Every pointer is owned by the record holding
// it; lists of sub-records are arrays of pointers. Included by gco/topology.h.
#pragma once

#include "gco/entities.h"

// ---- type 11 dimension ------------------------------------------------------------------------
struct Gco_dim_appearance {
    int standard;
    char value_show, prefix_show, suffix_show, text_show;
    int linear_precision;
    int toler_precision;
    char angular_precision, decimal_separator, tolerance_show;
    char tolerance_type[8];
    char dual_mode;
    char first_mode[8];
    char second_mode[8];
    int arrow_type;
    char arrows_in;
    double arrow_diam;
    double arrow_length;
};

// Dimension and extension lines.
struct Gco_dim_line {
    char visible, start_arrow, end_arrow;
    Gco_xy start, end;
};

struct Gco_dim_arc {
    char visible, start_arrow, end_arrow;
    Gco_xy origin;
    double radius, start_angle, end_angle;
};

// A datum of either dimension form. type 1 (tangent point): dim_point is the
// tangency parameter 0..100; otherwise 0 all vertices, 1 end 1, 2 end 2,
// another value a vertex id; type -1 is the origin.
struct Gco_dim_datum {
    int he_id;
    int picture;
    int type;
    int dim_point;
};

constexpr int GCO_DIM_TEXT_SLOTS = 10;

struct Gco_dimension {
    int gco_type;                    // 11
    int dim_type;
    int sub_type;
    Gco_dim_appearance *appearance;
    int picture_number;
    int nvals;
    double value_factor;
    double *value, *lower_tol_value, *upper_tol_value;   // nvals each
    // 4 x nvals slots each, filled from the start, empty slots null.
    Gco_char_block **value_text, **upper_tol_text, **lower_tol_text, **prefix, **suffix;
    Gco_char_block **text;           // GCO_DIM_TEXT_SLOTS slots
    double dim_angle, proj_angle;
    char associative;
    int ndimline;
    Gco_dim_line **dimline;
    int nextline;
    Gco_dim_line **extline;
    int ndimarc;
    Gco_dim_arc **dimarc;
    int ndatum;
    Gco_dim_datum **datum;
};

// Mode 0 an empty dimension, -1 (nvals) the default one, 2700 one shaped by
// its counts and filled from the arguments: value_factor, nvals, ndimline,
// nextline, ndimarc, ndatum, dim_type, sub_type, standard, value_show,
// prefix_show, suffix_show, text_show, linear_precision, toler_precision,
// angular_precision, decimal_separator, tolerance_show, tolerance_type,
// dual_mode, first_mode, second_mode, arrow_type, arrows_in, arrow_diam,
// arrow_length, picture_number, dim_angle, proj_angle, associative (chars
// as ints, texts cut to their 8-character fields with a warning). Null
// after GCO_ERR 6; another mode gives GCO_ERR 2 and the bare structure.
constexpr int GCO_CREATE_DIMENSION = 2700;
Gco_dimension *create_dimension(int mode, ...);
void free_dimension(Gco_dimension **dimension);

// ---- dimension2 parts -----------------------------------------------------------------------------
struct Gco_dim2_value_format {
    int value_show;                  // 0 none, 1 decimal, 2..4 fractions
    int linear_precision;
    int toler_precision;
    int fraction_denominator;
    char angular_precision;          // 'd' decimal, 'l' linear, 'm' minutes, 's' seconds
    char decimal_separator;
    char suppress_trailing_zeros;    // 'n' not suppressed
    char tolerance_show;             // 'n' not shown
    int tolerance_type;
    int tolerance_site;
    char units[8];                   // NUL-terminated, e.g. "MM"
};

struct Gco_dim2_appearance {
    int standard;
    int dual_mode_display;
    int dual_mode_position;
    Gco_dim2_value_format *first_value;   // may be null
    Gco_dim2_value_format *dual_value;    // may be null
    int presentation_type;
    int folded;
    int text_pos;
    double break_pos;
};

struct Gco_dim2_frame {
    int type;
    double length, height, end_size;
    int colour, int_colour, line_font, line_density;
    double line_width;
    int ngraphics;
    int *graphics;                   // indexes into the dimension2's graphics
};

struct Gco_dim2_score {
    int type;
    int colour;
    double dist;
    int line_font, line_density;
    double line_width;
    int graphics;                    // index of one graphic element
};

constexpr int GCO_DIM2_FONT_NAME_SIZE = 16;
// The font_id of a sub-text whose string holds UTF-8 text: the character
// array then holds nchars bytes of UTF-8 followed by a NUL (room for at
// least nchars + 1 bytes), not nchars character codes.
constexpr int GCO_FONT_UTF8 = -2;

struct Gco_dim2_subtext_params {
    double height, slant, width, line_spacing, inter_char_spacing;
    int colour;
    int font_id;                     // GCO_FONT_UTF8 for UTF-8 text
    char font_name[GCO_DIM2_FONT_NAME_SIZE];
    int text_density;
    double text_width;
};

// One run of characters in one font.
struct Gco_dim2_subtext {
    int nline;                       // line number
    Gco_text_string *string;
    int origin_in_use;               // 0 relative, 1 absolute, 2 upper, 3 lower
    Gco_xy origin;
    double radius;
    Gco_dim2_subtext_params params;
    Gco_dim2_frame *frame;           // may be null
    Gco_dim2_score *score;           // may be null
};

struct Gco_char_block2_params {
    char justification, vjustification, horiz_just, proportional, mirror, direction;
    double base_angle;
};

// One text block of a dimension2.
struct Gco_char_block2 {
    int text_type;
    int nlines;
    int nstxt;
    Gco_dim2_subtext **stxt;
    Vector origin;
    Gco_char_block2_params params;
    double orient[3][3];
    int orientation_relative_to;
    int text_orientation;
    double text_to_dim_line_dist;
    Gco_dim2_frame *frame;           // may be null
    Gco_dim2_score *score;           // may be null
};

enum Gco_dim_graphic_sub_type : int {
    DIM_GRAPHIC_LINE = 0, DIM_GRAPHIC_ARC = 1, DIM_GRAPHIC_CONIC = 2, DIM_GRAPHIC_PCURVE = 3,
    DIM_GRAPHIC_FSOL = 4
};

// One 2D element of a dimension2 or a cross hatch.
struct Gco_dim_graphic {
    int type;
    int sub_type;                    // Gco_dim_graphic_sub_type
    union {
        struct { Gco_xy start, end; } dim_line;
        struct { Gco_xy origin; double radius, start_angle, end_angle; } dim_arc;
        int dim_conic;               // gco ids of entities of the same block
        int dim_pcurve;
        int dim_fsol;
    } dim_graphics;
    char visible;                    // 'n' invisible
    int colour;
    int line_font;
    int line_density;
    double line_width;
    int nsymbols;
    int *term_symbols;               // indexes into the dimension2's term_symbols
};

struct Gco_dim2_symbol {
    int type, sub_type;
    int assoc_graphics;              // index of the graphic element that carries it
    int location;
    char visible;
    double length, diam, angle;
    int symbol_in;
    int colour, int_colour, line_font, line_density;
    double line_width;
    Gco_xy position;
    int ngraphics;
    int *graphics;                   // indexes into the dimension2's graphics
};

struct Gco_dimension2 {
    int gco_type;                    // 37
    int dim_type;
    int sub_type;
    Gco_dim2_appearance *appearance; // may be null
    int picture_number;
    int nvals;
    double value_factor;
    double *value, *lower_tol_value, *upper_tol_value;     // nvals each
    double *dual_lower_tol_value, *dual_upper_tol_value;   // only with a dual value format
    int ntext;
    Gco_char_block2 **text;
    double dim_angle, proj_angle;
    char associative;                // 'n' when built empty
    int ngraphics;
    Gco_dim_graphic **graphics;
    int nsymbols;
    Gco_dim2_symbol **term_symbols;
    int ndatum;
    Gco_dim_datum **datum;
};

// ---- dimension2 routines ------------------------------------------------------------------------------
// Modes 0 and 1 make an undefined annotation (dim_type -1), -1 and -2 a
// linear one (dim_type 0); 1 and -2 attach an appearance with a first value
// format (-2: decimal, '.', trailing zeros suppressed, "MM", break_pos 0.5).
Gco_dimension2 *create_dimension2(int mode);
Gco_dimension2 *copy_dimension2(Gco_dimension2 **dimension2);
void free_dimension2(Gco_dimension2 **dimension2);
// The colours of a dimension2's parts, for the passes that recolour an
// annotation as a whole: visit gets the address of every sub-text's colour,
// of its frame's and score's, of every graphic element's and of every
// terminator symbol's; with fills also of the frames' and symbols' fill
// colours. Missing lists and records are passed over. The sum of visit's
// results.
int visit_dimension2_colours(Gco_dimension2 *dimension2, bool fills, int (*visit)(int *colour, void *context),
                             void *context);
// Mode 0: an empty text block (proportional 'y', mirror 'n').
Gco_char_block2 *create_gco_char_block2(int mode);
void free_gco_char_block2(Gco_char_block2 **block);
// Mode 0: an empty sub-text with its empty string.
Gco_dim2_subtext *create_dimension2_stxt(int mode);
// Frees a sub-text with its string, frame and score; null is left alone.
void free_dimension2_stxt(Gco_dim2_subtext **subtext);

// The graphic element copy and release shared with the cross hatch. The copy
// reports failures under routine's name and returns null.
Gco_dim_graphic *copy_dim_graphic(const Gco_dim_graphic *graphic, const char *routine);
void free_dim_graphic(Gco_dim_graphic **graphic);

// ---- cross hatch -------------------------------------------------------------------------------------------
struct Gco_xhatch_line {
    Gco_xy start, end;
};

struct Gco_xhatch {
    int gco_type;                    // 38
    int hatch_type;                  // -1 "Undefined", 1 "Iron/General Use" ...
    int nbnds;
    int *nbnd_graphics;              // graphic elements per boundary
    int ngraphics;
    Gco_dim_graphic **graphics;      // all boundaries, one after the other
    int nents;
    int *ent_list;                   // gco ids of the boundary entities, same order
    double angle, offset, tolerance;
    int nlines;
    Gco_xhatch_line **lines;
};

// Mode -1: hatch_type 1; mode 0: hatch_type -1; the readers fill the rest.
Gco_xhatch *create_xhatch(int mode);
Gco_xhatch *copy_xhatch(Gco_xhatch **xhatch);
void free_xhatch(Gco_xhatch **xhatch);
// The name of a hatch_type value, or null outside the table.
const char *xhatch_type_name(int hatch_type);
