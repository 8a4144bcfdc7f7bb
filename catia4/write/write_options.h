// The CATIA V4 write leg's option values, display settings and constant
// start values. The option stage of the program that writes CATIA V4 sets
// them before anything is read; the write leg reads them (and converts some
// lengths to model units when it starts). Everything starts clean at every
// run through set_catia_write_option_defaults.
#pragma once

// ---- values stored when an option is switched on ------------------------------------
// The write leg compares with exactly these numbers.
constexpr int CATIAV3_ON = 3697;
constexpr int MAXTOL_ON = 30696;
constexpr int MDIM_ON = 210797;

// file_type
constexpr int CATIA_FILE_MODEL = 0;
constexpr int CATIA_FILE_SESSION = 2;
constexpr int CATIA_FILE_EXPORT = 4;
constexpr int CATIA_FILE_PS_ASSY = 5;

// solide
constexpr int SOLIDE_ON = -3;
constexpr int SOLIDV_ON = -2;

// mdim_unit
constexpr int MDIM_UNIT_MM = 1;
constexpr int MDIM_UNIT_INCH = 2;

// Room of the start part and prefix fields, terminator included.
constexpr int STARTPART_SIZE = 32768;
constexpr int TAG_TEXT_SIZE = 256;

// ---- option values ----------------------------------------------------------------------
// Texts marked "word" point into the run's option word list, which lives
// until the end of the run; null when not given.
struct Catia_write_options {
    int force_cont;
    double soltol;              // -1: not given
    double edge_tol;            // -1: not given
    int soldiags;
    int debug_level;
    int mvs;                    // 1: mainframe platform
    int catiav3;                // CATIAV3_ON: a CATIA V3 model
    int surfopt;
    double surfopt_tol;
    int maxtol;                 // MAXTOL_ON when maxtol_value is set
    double maxtol_value;
    int mdim;                   // MDIM_ON when mdim_value is set
    double mdim_value;
    int mdim_unit;              // -1 part units, MDIM_UNIT_MM, MDIM_UNIT_INCH
    char startpart[STARTPART_SIZE];
    char startpartprefix[STARTPART_SIZE];
    int tarnwick_min;
    double tarnwick_min_width;
    int solide;                 // 0, SOLIDE_ON or SOLIDV_ON
    int solidm;
    const char *version;        // word: a release such as "4.1"
    int colour_table;
    int default_colour;         // 1 entities, 2 dittos too
    int nurbs;
    int tmp_files;
    int no_sigtrp;
    int create_edge_curves;
    int simplify;
    double simplify_tol;
    int face_colours;
    int file_type;              // CATIA_FILE_*
    const char *session_dsname; // word
    const char *export_header;  // word
    const char *catia_fonts;    // word
    int skins;
    int plane_create;
    int tidy;
    int leaf_nodes;
    double pcurve_to_arc;
    double ident_curve_tol;
    int catia_fillet;
    double catia_fillet_tol;
    int trim_face_surfs;
    int split_brep;
    int sew_check;              // 1 to the model dimension, 2 to sew_check_tol
    double sew_check_tol;
    int tag_names;
    int tag_length;
    char tag_text[TAG_TEXT_SIZE];
    int nsmooth;
    int routed;                 // 0 off, 1 no inner radius, 2 on
    int conic_edges;
    int conic_centers;          // -1 off, else the layer 0 to 254
    int gvp;
    int facet_colour;
    int draw_symbols;           // 1 symbols, 2 symbols and texts
    int draw_layer;             // -1 not given
    int draw_lines;             // 1 lines, 2 2D lines
    int draw_wr;                // 1 0-360, 2 -90 to +90, 3 geometric
    int draw_nfigs;
    int hesk_options;
    int draw_model_text;
    int ignore_model_text;
    const char *noshow_ents;    // word
    int thickness;              // tenths of a millimetre
    int draw_point_type;        // 0 dot, 1 plus, 2 cross, 3 star
    int draw_line_type;         // 0 solid, 1 dotted, 2 dashed, 3 dot-dash, 4 phantom
    int draw_curve_type;        // as draw_line_type
    int draw_thickness;         // tenths of a millimetre
    int raw_data_lines;         // the read leg's line conversion value after parsing
};

// ---- display settings ---------------------------------------------------------------------
// One record per CATIA V4 element kind; the unnamed fields are set by no option.
struct Display_setting {
    int ids_shown;
    int boundary_pick;
    int boundary_visible;
    int boundary_line_type;     // the point type for wireframe
    int reserved_a;
    int shaded;
    int edge_pick;
    int edge_visible;
    int edge_line_type;         // the line type for wireframe
    int isoparm_pick;
    int isoparms_visible;
    int reserved_b;
    int isoparm_line_type;      // the curve type for wireframe
    int surfaces_masked;
    int isoparms_u;
    int isoparms_v;
};

constexpr int DISPLAY_KINDS = 8;
constexpr int DISPLAY_FACE = 1;
constexpr int DISPLAY_PLANE = 2;
constexpr int DISPLAY_WIREFRAME = 3;  // points, lines, curves
constexpr int DISPLAY_SKIN = 4;
constexpr int DISPLAY_SURFACE = 6;
constexpr int DISPLAY_VOLUME = 7;

// The write options, the display settings and the start values of a run:
// all zero at the start of a run, their defaults once the program's option
// parsing asks for them (set_catia_write_option_defaults). They live in the
// write leg's run state (catia4/write/catia_writer.h), under the names
// catia_write_options, display_settings, catia_standard_values,
// startpart_units_factor, surfopt_parameter and write_drawings.
struct Catia_write_settings {
    Catia_write_options options;
    Display_setting display[DISPLAY_KINDS];
    // Millimetre values per element kind (rows in the order of the display
    // settings) that the write leg divides by the unit factor before use.
    double standard_values[DISPLAY_KINDS][4];
    double startpart_units_factor;
    // The integer passed with surfopt_tol to the surface optimisation.
    int surfopt_parameter;
    // The drawing-output switch, read together with the core draft option.
    int write_drawings;
};

// Every write option, display setting and start value to its default.
void set_catia_write_option_defaults(void);

// ---- the solid facetting words ----------------------------------------------------------------
// force, noforce, soltol, edgetol, soldiags and their other spellings, which
// every program that reads databases takes (danisk, sorbeth): one stage of
// an option loop (true when a row took the word), and their rows of the
// options table. A tolerance must be above 0; the messages go to standard
// output.
struct Option_word_list;
bool apply_solid_facet_option(Option_word_list &list);
void print_solid_facet_option_rows(void);
