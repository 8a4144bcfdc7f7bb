// The encoders of the CATIA V4 element records that danisk writes for
// curves, conics, surfaces and planes: each builds one DATA or INDEX record
// (or a part of one) in file byte order from what the element writers hand
// it, reading and advancing the writer's state (word counters, element
// sequence number, name counters, layer, colour, pick and show switches,
// pending view visibility entries, the registered curve or surface). They
// keep no state of their own.
//
// Records are malloc'd and belong to the caller, who appends them to the
// streams (DATA first) before the next pair is built and frees them: a
// record's positions are the word counters at the time it is built.
// Native curve and surface records are arrays of 8-byte words whose 16-bit
// and single fields lie in host order until the *_to_big_endian routines
// turn them into file order.
//
// Results: 0; 1 no memory for a DATA record (also a display array), 3 no
// memory for an INDEX record, 1001 no memory for an identifier or a NURBS
// record, 1002 the name routine failed, 1003 the element cannot be written
// (a count beyond its 16-bit field, a record beyond the 24-bit length of
// its INDEX record, a value that is not finite) with an error line naming
// it; otherwise the failure of add_record_pointer or of a stream word.
#pragma once

#include <cstdint>
#include <cstdio>

struct Gco_data;
struct Gco_pcurve;

constexpr int ENCODER_NO_DATA_MEMORY = 1;
constexpr int ENCODER_NO_INDEX_MEMORY = 3;
constexpr int ENCODER_NO_MEMORY = 1001;
constexpr int ENCODER_NAME_FAILED = 1002;
constexpr int ENCODER_REFUSED = 1003;
// A ditto identifier that cannot be made.
constexpr int DITTO_NAME_FAILED = -2;

// The largest count a 16-bit field of these records holds, and the largest
// DATA record (in 8-byte words) the 24-bit length of an INDEX record holds.
constexpr int RECORD_COUNT_LIMIT = 32767;
constexpr int RECORD_WORDS_LIMIT = (1 << 24) - 1;
// The 8-byte words of the head of a native curve or surface record.
constexpr int CURVE_HEAD_WORDS = 4;
constexpr int SURFACE_HEAD_WORDS = 4;
// The bytes of a curve view entry: view number and flags, then the start
// and end parameters as native doubles in its last 16 bytes.
constexpr int CURVE_VIEW_ENTRY = 32;

// ---- record heads, identifiers and curve headers ------------------------------------------

// The identifier DATA record of an element: with pass 0, n >= 1 and a text,
// 24 + n bytes holding it (n a multiple of 8); else 16 bytes. 0 or 1.
int make_ident_record(int n, const char *text, uint8_t **record, int *size, int pass);
// The 48-byte curve header INDEX record paired with an identifier record of
// ident_size bytes; own_position = the header's index position, and
// data_position = the identifier record's, the element's identity.
int make_curve_header_record(uint8_t **record, int ident_size, int *own_position, int *data_position, int pass);
// As make_curve_header_record, but only pass 2 is a solid pass.
int make_hyperbola_header_record(uint8_t **record, int ident_size, int *own_position, int *data_position,
                                 int pass);
// The same three records lent from the writer's DATA (identifier) and INDEX
// (headers) slots (lend_record): appended before the next record is lent
// from the slot, never freed.
int lend_ident_record(int n, const char *text, uint8_t **record, int *size, int pass);
int lend_curve_header_record(uint8_t **record, int ident_size, int *own_position, int *data_position, int pass);
int lend_hyperbola_header_record(uint8_t **record, int ident_size, int *own_position, int *data_position,
                                 int pass);
// A DATA record of flag bytes 0 and 1 whose one type-2 sub-record holds the
// c words at data (already in file order); 8c + 24 bytes. 0 or 1.
int make_geometry_data_record(int c, const void *data, uint8_t **record, int *size);

// ---- polynomial curves --------------------------------------------------------------------

// Lays out a native curve record of 4 + N (3n + 7) words: segments first to
// last with fractions, N segments of degree n, coefficients (n + 1 triples
// per segment in rising power).
void fill_curve_segment_record(int first, int last, double start_fraction, double end_fraction, int N, int n,
                               const double *coefficients, double *record);
// Checks the record (record_words: the words laid out), makes "*CRV" + the
// curve counter in a new buffer of width + 1 bytes and advances the counter;
// record_words becomes the record's length D.
int prepare_curve_element(const double *record, int *record_words, int *width, char **identifier);
// Sets the record's display counts and boxes and makes the display array of
// 2N + 1 words (count); leaves the display total for the edge writers. 0 or 1.
int compute_curve_display_data(double *record, double **display, int *count);
// The same display data written into out, 2N + 1 zeroed words of the
// caller's (curve_display_words of the record): 0, or the refusal's code.
int curve_display_words(const double *record);
int fill_curve_display_data(double *record, double *out);
void curve_records_to_big_endian(double *record, double *display);
int curve_records_to_ibm(double *record, double *display);
int make_curve_data_record(int D, const double *record, int E, const double *display, uint8_t **out, int *size,
                           int pass);
int make_curve_geometry_index_record(uint8_t **record, int data_size, int header_position, int pass);
// The same two records in the writer's DATA and INDEX slots (lend_record):
// the caller appends them before the next record is lent and never frees them.
int lend_curve_data_record(int D, const double *record, int E, const double *display, uint8_t **out, int *size,
                           int pass);
int lend_curve_geometry_index_record(uint8_t **record, int data_size, int header_position, int pass);

// ---- NURBS curves and surfaces ----------------------------------------------------------------

// mult: per separate knot the 1-based position of its last occurrence in
// the full knot vector vn. The boxes evaluate catia_writer.current_curve
// (or current_surface). Records in file order, IBM and EBCDIC on MVS.
int make_nurbs_curve_data_record(int npol, const double *poles, int irat, const double *weights, int ndeg,
                                 int nbvns, const int *mult, const double *vn, double udeb, double ufin, int *size,
                                 uint8_t **record);
int make_nurbs_curve_index_record(uint8_t **record, int data_size, int *own_position, int *data_position);
// Poles and weights are written in the order given: the psurface's stored
// order, rows of npolu points, which is the order the reader takes them in.
int make_nurbs_surface_data_record(int npolu, int npolv, const double *poles, int irat, const double *weights,
                                   int ndegu, int ndegv, int nbvnsu, const int *multu, const double *vnu,
                                   double udeb, double ufin, int nbvnsv, const int *multv, const double *vnv,
                                   double vdeb, double vfin, int *size, uint8_t **record);
int make_nurbs_surface_index_record(uint8_t **record, int data_size, int *data_position);

// ---- conics ---------------------------------------------------------------------------------

// The conic frame: nine values by rows x, y, z, each (origin, first axis,
// second axis). The value routines make "*CRV" + the curve counter and the
// seven conic values (count 7), and fit the pending view visibility
// entries to the conic's range.
int make_circle_values(const double frame[9], const double centre[3], double radius, double start_degrees,
                       double end_degrees, double **values, int *count, int *width, char **identifier);
int make_ellipse_values(const double frame[9], const double centre[3], double hmajor, double hminor,
                        double theta_degrees, double start_degrees, double end_degrees, double **values, int *count,
                        int *width, char **identifier);
int make_parabola_values(const double frame[9], const double centre[3], double hmajor, double theta_degrees,
                         double negated_end, double negated_start, double **values, int *count, int *width,
                         char **identifier);
int make_hyperbola_values(const double frame[9], const double centre[3], double hmajor, double a_degrees,
                          double theta_degrees, double start, double end, double **values, int *count, int *width,
                          char **identifier);
// Converts the frame in place to file order and appends the definition
// plane's record pair; plane_position = its DATA position. 0, or the
// failing step's code plus 1000 (DATA), 2000 (INDEX), 3000 (appending the
// DATA record), 4000 (appending the INDEX record).
int write_conic_definition_block(double frame[9], int *plane_position);
int make_circle_data_record(int count, const double *values, uint8_t **record, int *size);
int make_conic_data_record(int count, const double *values, uint8_t **record, int *size, int pass);
// The 64-byte geometry INDEX records; they raise the definition plane's
// reference count in the index stream: 962 its DATA record unread, 952 its
// INDEX record unread, 965 the raised count unwritten.
int make_circle_geometry_index_record(uint8_t **record, int data_size, int header_position, int plane_data_position,
                                     int pass);
int make_ellipse_geometry_index_record(uint8_t **record, int data_size, int header_position,
                                       int plane_data_position, int pass);
// Parabolas and hyperbolas.
int make_parabola_data_header(uint8_t **record, int data_size, int header_position, int plane_data_position,
                              int pass);

// ---- polynomial surfaces ---------------------------------------------------------------------

// Lays out a native surface record of 4 + nu nv (3cd + 5) words; the
// coefficients of each patch in the order k c + m, x, y, z triples.
void fill_surface_patch_record(int nu, int nv, int c, int d, const double *coefficients, double *record);
int prepare_surface_element(const double *record, int *record_words, int *width, char **identifier);
int make_surface_boundary_block(const double *record, double **block, int *words);
int make_surface_isoparm_block(const double *record, double **block, int *words);
// Counts and boxes into the record and the patch display data (8 nu nv
// words). 0 or 1.
int compute_surface_display_data(double *record, double **display, int *words);
// An angle from acos folded into 0 .. pi / 2.
double fold_angle(double angle, double pi, double half_pi, double two_pi);
void surface_records_to_big_endian(double *record, int D, double *boundary, int boundary_words, double *iso,
                                   int iso_words, double *display);
int surface_records_to_ibm(double *record, int D, double *boundary, int boundary_words, double *iso, int iso_words,
                           double *display);
int make_surface_data_record(int w, const char *identifier, int D, const double *record, int boundary_words,
                             const double *boundary, int iso_words, const double *iso, int display_words,
                             const double *display, uint8_t **out, int *size, int pass);
int make_surface_index_record(uint8_t **record, int data_size, int *data_position, int pass);

// ---- planes ------------------------------------------------------------------------------------

// Identifier ("*PLN" + the plane counter, none when unnamed) and the nine
// frame values O.x, U.x, V.x, O.y, ... into values (72 bytes of the caller).
int prepare_plane_element(int unnamed, const double origin[3], const double u[3], const double v[3], int *width,
                          char **identifier, int *count, double values[9]);
int make_plane_data_record(int a, const char *identifier, int n, const double *values, int unnamed,
                           uint8_t **record, int *size);
int make_plane_index_record(int data_size, int unnamed, uint8_t **record, int *element);

// ---- edges of faces -----------------------------------------------------------------------------

// Checks that the edge's 3D curve (a conic, string or pcurve entity) can be
// written as a curve, reversed for a negative direction, and leaves its
// display total for the edge's segments. 0; -1 another entity type, -2 no
// curve data or display, -3 a curve too short; each printed.
int compute_edge_curve_display(const Gco_data *curve, int direction);
// The (u, v) segment record of an edge's trimming curve on a surface of
// u_patches x v_patches patches (host order, malloc'd); with repair,
// segments shorter than repair_tolerance are dropped. A rational curve
// that cannot be fitted within the surfopt tolerance gives an empty record
// (all head fields 0). 0, 1 or 1003.
int make_edge_uv_record(Gco_pcurve *uv, int u_patches, int v_patches, int repair, double repair_tolerance,
                        double **record);
// Writes the edge element's record pairs from a host-order segment record
// (turned into file order in place): the plain pair unless the solid mode
// is 3, the solid-pass pair in modes 2 and 3, each with its slot of the
// surface and curve element pairs; slots: in the partner edges' DATA
// positions, out the new ones. The edge counter advances on success.
int write_edge_element(double *record, const int surface[2], const int curve[2], int slots[2]);
// A debug listing of a file-order segment record on the info printer.
void print_edge_uv_record(const double *record);
// Word position (1-based, 32-bit) of an open record file into word,
// leaving the file position as it was: 0 (also for a short read), -1 at
// the end of the file, -2 no file position, -3 a read error.
int read_file_word_lenient(FILE *file, const char *path, long position, void *word);

// ---- faces and their iso lines ----------------------------------------------------------------

// The "*FAC" identifier (the face counter advances) and the loop table in
// file order: the number of loops, each loop's edge count, zeros to whole
// words (words = its length); edges = the edge total. 0, 1001, 1002, 1003.
int prepare_face_element(int loops, const int *edges_per_loop, int *edges, uint16_t **table, int *words,
                         int *width, char **identifier);
// Hands over the face's iso-line data (null and 0 when there is none);
// the caller frees it.
void get_face_iso_data(double **data, int *words);
// The 5-word display-parameter block in file order (IBM on MVS); a face
// written for a skin is never shown shaded. 0 or 1.
int make_face_display_data(int skin_face, double **block, int *words);
// On MVS: the fractions of the iso-line data (count words) to IBM singles.
void convert_face_data_to_ibm(double *iso, int count, double *display);
// The face DATA record of a pass. point: the identifier's display point
// (read with STDFACE AUTOID in pass 0); box: the face's box (xmin, ymin,
// zmin, xmax, ymax, zmax; read in the solid passes). 0, 1 or 1003.
int make_face_data_record(int width, const char *identifier, int loop_words, const uint16_t *loop_table,
                          int iso_words, const double *iso, int display_words, const double *display,
                          const double point[3], const double box[6], uint8_t **record, int *size, int pass);
// The face INDEX record linking the edge elements: edge_ids holds the
// edges' plain DATA positions, then their solid-pass ones (2 x edges). 0,
// 3, 951, 952, 953, or the pointer list's code.
int make_face_index_record(int data_size, const int *edge_ids, int edges, int pass, uint8_t **record,
                           int *element);
// The iso-line words of a face from its boundary polygons (uv: u, v pairs,
// points_per_loop per loop, each loop closed by a copy of its first point;
// moved off the lines in place), plane 1 for a face on a plane, nu and nv
// lines. No data (null, 0) when there are no lines and neither boundary nor
// iso lines are shown. 0, 1 or 1003.
int make_face_iso_lines(int loops, const int *points_per_loop, double *uv, int plane, int nu, int nv,
                        double **data, int *words);

// ---- texts, dittos, volumes, csts, axis systems and faceted solids ---------------------------

// Appends the text sub-record of a text line of count characters to a
// point DATA record of size bytes, which it enlarges (realloc); size becomes
// the new size. values: the line's position, its angle in degrees and six
// display values (read only with KS_CATIAV4_USE_TEXT_ANGLE set);
// size_value: the text's size code. 0, 1 or 1003.
int add_text_subrecords(int count, char *characters, const double *values, int size_value, uint8_t **record,
                        int *size);
// The identifier ("*DIT" + the ditto counter, or the current ditto name) and
// the sixteen ditto reals in file form (words = 16); DITTO_NAME_FAILED when
// the name cannot be made.
int prepare_ditto_element(const double *transform, int *width, char **identifier, int *words, double *data);
int make_ditto_data_record(int width, const char *identifier, int words, const double *data, uint8_t **record,
                           int *size);
// Raises the placed detail's reference count; pointer list 1.
int make_ditto_index_record(int data_size, int detail_position, uint8_t **record, int *element);
// Volumes: domains shells of faces_per_domain faces each (faces in all),
// senses +1 or -1 per face in shell order, colours per face (0 none; a null
// array for none at all), the solid's box (xmin, ymin, zmin, xmax, ymax,
// zmax). The shell table is in file order, words 8-byte words long.
int prepare_volume_element(int domains, const int *faces_per_domain, const int *senses, int *faces,
                           uint16_t **table, int *words, int *width, char **identifier);
int make_volume_data_record(int width, const char *identifier, int words, const uint16_t *table,
                            const double box[6], uint8_t **record, int *size);
// Links and counts the faces by their plain DATA positions; pointer list 1.
int make_volume_index_record(int data_size, const int *face_ids, int faces, uint8_t **record, int *element);
int make_volume_geometry_data_record(int domains, const int *faces_per_domain, const int *senses,
                                     const int *colours, const double box[6], int *faces, uint8_t **record,
                                     int *size);
// Links and counts the faces by their solid-pass DATA positions.
int make_volume_geometry_index_record(int data_size, const int *face_ids, int faces, uint8_t **record,
                                      int *element);
// The points of a cst: per point x, y, z, its lock value, and the first
// vector, second vector and curve value with their presence flags.
struct Cst_points {
    int count;
    const double *xyz;
    const int *lock;
    const double *first;
    const int *has_first;
    const double *second;
    const int *has_second;
    const double *value;
    const int *has_value;
    int inv_dir;
};
int prepare_cst_element(const Cst_points *points, int *width, char **identifier, int *words, double **data);
void cst_data_to_big_endian(double *data, int words);
void cst_data_to_ibm(double *data, int words);
int make_cst_data_record(int width, const char *identifier, int words, const double *data, uint8_t **record,
                         int *size);
int make_cst_index_record(int data_size, uint8_t **record, int *element);
// The axis system's record from its origin and axes; it stores the axes
// first and the origin last, as the file holds them.
int make_axis_data_record(const double *origin, const double *x_axis, const double *y_axis, const double *z_axis,
                          uint8_t **record, int *size);
// line_code 2 right-handed, 3 left-handed; pointer list 0.
int make_axis_index_record(int data_size, int line_code, uint8_t **record, int *element);
// The faceted solid's identifier ("*SOL" + the solid counter).
int prepare_solid_element(int *width, char **identifier);
// The date block (3 words, 32 bytes held) of the facet buffer's solid,
// stamped with the local time of the call.
int make_solid_date_block(const uint8_t *buffer, uint8_t **block, int *words);
// The geometry block in host order; the buffer's loop entries become edge
// numbers. EDGE_LIMIT_REACHED when the solid has more than 32767 edges.
constexpr int EDGE_LIMIT_REACHED = 0x8000;
int make_solid_geometry_block(uint8_t *buffer, double **block, int *words);
void solid_block_to_big_endian(double *block, int words);
// On MVS: the date text to EBCDIC, the box to IBM singles, the points and
// face reals to IBM doubles (the block already in file order).
void solid_blocks_to_ibm(uint8_t *date, double *block, int words);
int make_solid_header_data_record(int width, const char *identifier, int date_words, const uint8_t *date,
                                  uint8_t **record, int *size);
int make_solid_header_index_record(int data_size, uint8_t **record, int *own_position, int *element);
int make_solid_geometry_index_record(int data_size, int header_position, uint8_t **record);

// ---- drawing texts, conics and curves ---------------------------------------------------------
// Results: 0, or -1 when memory runs out (1003 for a refused element, the
// pointer list's code from the INDEX records). Blocks and records are
// malloc'd and belong to the caller.

// The six blocks of a draw text: position (48 bytes), parameters (120
// bytes, with the writer's justification and the draw_wr direction), two
// fixed blocks (8 bytes), the string (n characters; font kind 2 adds the
// proportion), the closing block (48 bytes).
int make_text_position_block(double x, double y, uint8_t **block, int *size);
int make_text_parameter_block(double angle_degrees, uint8_t **block, int *size);
int make_text_type162_block(uint8_t **block, int *size);
int make_text_type164_block(uint8_t **block, int *size);
int make_text_string_block(int n, const char *text, int font_kind, double proportion, uint8_t **block, int *size);
int make_text_type166_block(uint8_t **block, int *size);
// The six blocks in order, from the position, angle, characters and font
// values; 0, or the first failure with none of them left.
int make_text_blocks(double x, double y, double angle, int n, const char *text, int font_kind, double proportion,
                     uint8_t *blocks[6], int sizes[6]);
int make_draw_text_data_record(uint8_t *const blocks[6], const int sizes[6], uint8_t **record, int *size);
// 48 bytes, element type 98, the view number at bytes 6 and 7; pointer
// list 1.
int make_draw_text_index_record(int data_size, int view_number, uint8_t **record, int *element);
// Appends a dimension's text (its head, block table and six blocks) to the
// dimension record of size bytes (a multiple of 8), which grows; position
// x, y; size_factors: height and width factors. 0, 1994 a block not built,
// -1 the record not grown (left as it was).
int append_dimension_text(const double position[2], double angle, int n, const char *text,
                          const double size_factors[2], int colour, const char *font_name, int font_id,
                          uint8_t **record, int *size);
// The 80-byte DATA records of draw conics; angles in radians. The
// parabola's start and end are stored negated.
int make_draw_ellipse_data_record(const double centre[2], double a, double b, double axis, double start, double end,
                                  uint8_t **record, int *size);
int make_draw_parabola_data_record(const double vertex[2], double focal, double axis, double start, double end,
                                   uint8_t **record, int *size);
int make_draw_hyperbola_data_record(const double centre[2], double a, double b, double axis, double start,
                                    double end, uint8_t **record, int *size);
// A draw curve record in file order of n + 4 words (range header of three
// words, then the segments).
int make_draw_curve_data_record(int n, const double *curve, uint8_t **record, int *size);
// The 40-byte INDEX record of a draw element of type 86 (ellipse), 87
// (parabola), 88 (hyperbola) or 89 (curve) in view view_number.
int make_draw_element_index_record(int type, int data_size, int view_number, uint8_t **record, int *element);
// The display count of a draw curve from its 2D sample points: as the
// curves' count, capped at 500.
void count_draw_display_segments(const double *points, int n, double chord_tolerance, double longest_step,
                                 double *length, int *count);
