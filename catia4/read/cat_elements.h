// The element layer of the CATIA V4 read leg: an element's description block
// read out of the model's records into a data array (`xmat`, `lmat` 8-byte
// slots holding the stored bytes), the decoding of such an array into one
// GCO entity, the per-element progress lines, the element colour table, the
// element information query, and the mass-property, transparency and
// material services of solids and faces.
//
// The description blocks come from an untrusted file: every reader here is
// bounded by the array it was given and by the DATA block, every count and
// length read from an element is checked before it is used, and a damaged
// element gives that element's status code, never an access outside a buffer.
//
// The entry points the workspace traversal calls (element information, data
// arrays, entity decoding, progress lines, colour conversion) are declared
// with the traversal's other readers in cat_decode.h; this header adds what
// the element readers share among themselves. The readers of the element
// types that make several entities (solids, pipes, composite curves, texts)
// are elsewhere.
#pragma once

#include "catia4/read/cat_decode.h"
#include "gco/gco.h"

// ============================================================================
// Status codes of the description-block readers
// ============================================================================

constexpr int CAT_IER_ARRAY_TOO_SMALL = -1;   // caller's array shorter than lmat
constexpr int CAT_IER_BAD_FSOL = 1889;        // fsol shorter than its counts announce
constexpr int CAT_IER_NO_COLOUR_TABLE = 466;  // the model keeps no usable colour table
constexpr int CAT_IER_NO_MASS_PROPS = 2065;   // element without stored mass properties

// ============================================================================
// Data arrays and entity decoding
// ============================================================================

// The stored bytes of slot k of a data array as a real of the current model
// (IBM hexadecimal in an MVS part, big-endian IEEE otherwise).
double xmat_real(const double *xmat, int k);
// Signed big-endian half word h of a data array (word k holds 4k to 4k+3).
int xmat_half(const double *xmat, int h);
void set_xmat_half(double *xmat, int h, int value);

// read_cat_ent_data, dr_cat_data, util_dr_data, dr_cat_ent,
// report_cat_ent_error and print_cat_ent_processed: cat_decode.h. The array
// is zeroed to lmat before it is filled; util_dr_data announces its buffer's
// capacity (never less than one slot), so that no element is read past it,
// and answers 1998 with the buffer freed when it cannot grow.

// ============================================================================
// Description-block readers (one per element type)
// ============================================================================
// w: DATA word index of the element (2p - 2 for DATA pointer p); b: DATA
// byte address (4w). Each writes at most lmat slots of xmat.

void read_desc_point(int w, double *xmat, int lmat, int *ier);
void read_desc_line(int w, double *xmat, int lmat, int *ier);
void read_desc_curve(int w, double *xmat, int lmat, int *ier);
void read_desc_conic(int w, double *xmat, int lmat, int *ier);
void read_desc_plane(int w, double *xmat, int lmat, int *ier);
void read_desc_surface(int w, double *xmat, int lmat, int *ier);
void read_desc_face(int w, double *xmat, int lmat, int *ier);
void read_desc_axis(int w, double *xmat, int lmat, int *ier);
void read_desc_edge(int w, double *xmat, int lmat, int *ier);
void read_desc_constraint(int w, double *xmat, int lmat, int *ier);
void read_desc_str(int w, double *xmat, int lmat, int *ier);
void read_desc_neg2(int w, double *xmat, int lmat, int *ier);
void read_desc_gpr(int w, double *xmat, int lmat, int *ier);
// lmat in: the slots of xmat; out: the slots written.
void read_desc_fsol(int w, double *xmat, int *lmat, int *ier);
// One double word of a facet's loop stream (four 16-bit numbers, each loop
// its edge count and then its edge numbers); the counts of loops and edges
// still to come carry over to the next double word. false for a negative
// edge count.
bool step_loop_stream(const int halves[4], int *loops_left, int *edges_left);
// The drafting readers answer 0, -2 (sub-record missing), -3 (unreadable)
// or -5 (sub-record 194 unreadable).
int read_desc_draw(int b, double *xmat, int lmat);
int read_desc_dparabola(int b, double *xmat, int lmat);
int read_desc_dcurve(int b, double *xmat, int lmat);
int read_desc_type94(int b, double *xmat, int lmat);
int read_desc_darrow(int b, double *xmat, int lmat);
int read_desc_dshape(int b, double *xmat, int lmat);

// Appends a synthetic element whose continuation is the composite-curve
// member at INDEX word index `member` (type -8, -9 or -10), so that the
// member can be read with read_cat_ent_data. Returns the new element number;
// ier 0, 1997 (member type), 1998 (curve member without segments) or the
// status of the block write.
int make_ccv_member_elem(int member, int *ier);

// ---- the sub-record walk shared by the readers and the size routines --------

// One sub-record head met by the walk.
struct Cat_desc_head {
    int address;        // byte address of the head in the DATA block
    int kind;
    int length;         // low 16 bits of the length field (double words, head included)
    long long length32; // the whole 32-bit field, signed
    int record;         // byte address of the DATA record holding it
};

// Walk flags: a record without sub-records goes on to its continuation
// (otherwise it ends the walk with 1992); continuations of type -99 end the
// chain (the faceted-solid form).
constexpr int CAT_WALK_EMPTY_CONTINUES = 1;
constexpr int CAT_WALK_FSOL_CHAIN = 2;
// The walk's answer when the chain ended without the visitor stopping it.
constexpr int CAT_WALK_CHAIN_END = -1992;

// Returns 1 to stop the walk, 0 to go on.
typedef int (*Cat_desc_visitor)(const Cat_desc_head *head, void *context);

// Visits the sub-record heads of the element at DATA word index w and of its
// continuation elements (INDEX link 11 to an element of negative type), at
// most the model's element limit of records. 0 when the visitor stopped it;
// CAT_WALK_CHAIN_END when the chain ended; 1992 for a damaged record or a
// negative sub-record count, 1999 for a continuation without a valid DATA
// pointer, 1991 when the element limit was reached.
int walk_element_subrecords(int w, int flags, Cat_desc_visitor visit, void *context);
// Byte address of data double j of the sub-record whose head is at address.
inline int desc_data_address(int head_address, int j)
{
    return head_address + 8 + 8 * j;
}

// ============================================================================
// Decoders (one GCO entity from a data array)
// ============================================================================
// Each stores a new structure in *entity and returns 0, or returns -1 with
// *entity untouched.

int dr_cat_point(const double *xmat, int lmat, void **entity);
int dr_cat_line(const double *xmat, int lmat, void **entity);
int dr_cat_arc(const double *xmat, int lmat, void **entity);
int dr_cat_ellipse(const double *xmat, int lmat, void **entity);
int dr_cat_parabola(const double *xmat, int lmat, void **entity);
int dr_cat_hyperbola(const double *xmat, int lmat, void **entity);
int dr_cat_conic(const double *xmat, int lmat, void **entity);
int dr_cat_conic_circle(const double *xmat, int lmat, void **entity);
int dr_cat_conic_ellipse(const double *xmat, int lmat, void **entity);
int dr_cat_conic_parabola(const double *xmat, int lmat, void **entity);
int dr_cat_conic_hyperbola(const double *xmat, int lmat, void **entity);

int dr_cat_dpoint(const double *xmat, int lmat, void **entity);
int dr_cat_dline(const double *xmat, int lmat, void **entity);
int dr_cat_dcircle(const double *xmat, int lmat, void **entity);
int dr_cat_dellipse(const double *xmat, int lmat, void **entity);
int dr_cat_dparabola(const double *xmat, int lmat, void **entity);
int dr_cat_dhyperbola(const double *xmat, int lmat, void **entity);

// Faceted solids: the vertex-loop form (type 17), and the edge-referenced
// form (117, 217), which is rewritten in place into the vertex-loop form.
int dr_cat_fsol(int workspace, const double *xmat, int lmat, void **entity);
int dr_cat_fsol_edges(int workspace, double *xmat, int lmat, void **entity);

// The per-facet colour bytes that read_desc_fsol gathers while the option
// facet_colour is on and dr_cat_fsol consumes: below 128 a colour index, above
// 128 256 - index of a facet continuing its face, 128 no colour.
struct Fsol_facet_colours {
    unsigned char *bytes;  // malloc'ed
    int count;
};
extern Fsol_facet_colours &fsol_facet_colours;
void free_fsol_facet_colours(void);

// The angle atan(sinh t) (the Gudermannian of t) by which GCO hyperbolas
// are parametrised.
double hyperbolic_param_angle(double t);

// ============================================================================
// Element colours
// ============================================================================

// cat_colour_to_rgb (cat_decode.h): a colour index (1-125; any other
// becomes 1) in, the packed 0xRRGGBB out.

// The components (0 to 1) of one entry of the model's table; ier 0, or 466
// when the model keeps no usable table. free_colour_table (cat_model.h)
// forgets the table at the end of a model.
void get_colour_table_rgb(int workspace, int *index, double *r, double *g, double *b, int *ier);
// Builds the table entries 0-125 from the stored colour table sub-record of
// length bytes; 0, or -1 when the sub-record is too short to hold them.
int fill_colour_table(const unsigned char *subrecord, int length, double table[][3]);

// ============================================================================
// Mass properties, transparency and materials
// ============================================================================

constexpr int MATERIAL_AMBIENT_COLOUR = 1;
constexpr int MATERIAL_DIFFUSE_COLOUR = 2;
constexpr int MATERIAL_SPECULAR_COLOUR = 3;
constexpr int MATERIAL_EMISSIVE_COLOUR = 4;
constexpr int MATERIAL_SHININESS = 5;
constexpr int MATERIAL_OPACITY = 6;
constexpr int ATTR_OPACITY = 99991006;
constexpr int OPACITY_TRANSPARENT = 100;
constexpr int OPACITY_OPAQUE = 255;

// values[0..10]: the eleven stored reals (volume or area, centre x y z, ...).
// status 0, 2065 without stored mass properties, 1997 when they cannot be read.
void read_mass_props_catia(int workspace, int element, double *values, int *status);
// opaque 0 for an element displayed transparent, else 1; status 0, 1 for an
// element number of 0 or below, 2 without a readable display record.
void get_transparency_catia(int workspace, int element, int *opaque, int *status);
// One material attribute of a kind above; 0, -2 when the entity has one of
// that kind already, -1 for an unknown kind or when it cannot be made.
int add_material_attribute(Gco_data *gco_data, int gco_id, int first, int second, int kind);

// ============================================================================
// Decoders and readers of other element types (built with their own steps)
// ============================================================================

int dr_cat_crv(int workspace, int element, const double *xmat, int lmat, Gco_pcurve **pcurve);
int dr_cat_srf(int workspace, int element, const double *xmat, int lmat, Gco_psurface **psurface);
int dr_cat_plane(const double *xmat, int lmat, void **entity);
int dr_cat_edge(const double *xmat, int lmat, void **entity);
int dr_cat_cst(const double *xmat, int lmat, void **entity);
int dr_cat_dcrv(const double *xmat, int lmat, Gco_pcurve **pcurve);
void read_desc_pipe(int w, double *xmat, int lmat, int *ier);
// The steps of read_desc_pipe for one segment (pipe and segment are element
// numbers; a single-section pipe is its own segment): the diameter as
// stored (-1201 to -1207), and the segment's kind, colour (its group's when
// the colour walk finds one) and geometry block of capacity slots
// (1001-1003, 2001-2202).
void read_pipe_diameter(int pipe, int segment, double *diameter, int *ier);
void read_pipe_seg_desc(int pipe, int segment, double *block, int capacity, int *kind, int *colour, int *ier);
// The 8-slot line block from a to b (model form); 1 when they lie closer
// than 0.001.
int line_desc_from_points(const double a[3], const double b[3], double *block);
// A bend block (16 slots: A, dA, B, dB) rewritten as the arc block the
// circle decoder reads; -1 (block unchanged) for a degenerate bend.
int calc_pipe_bend(double *block);

// ---- 3D texts and axis names ----
// The text records of the element's first sub-record 4 (its continuations
// searched too): the count, and for an axis system the first record's
// characters (at most 80 and a string end into characters, which holds 81),
// position, first half word and whether the text stands at 90 degrees.
void count_text3d(int model, int element, int *count, int *ier);
// Text j (from 1) of the element's text records: its n characters and a
// string end into characters (which holds TEXT3D_MAX_CHARS + 1), position,
// base and up vectors, font (holds 9), colour index (0 when the text has
// none of its own), angle, thickness, size and the centred, fixed, italic
// and shown flags; attributes missing from the record take their defaults.
// ier 0, or 1992 for a missing or damaged record.
constexpr int TEXT3D_MAX_CHARS = 65535;
void read_text3d(int model, int element, int j, int *n, char *characters, double *position, double *base, double *up,
                 char *font, int *colour, int *angle, int *thickness, int *size, int *centred, int *fixed, int *italic,
                 int *shown, int *ier);
void read_axis_text(int model, int element, int *length, char *characters, double *position, int *first_half,
                    int *upright, int *status);
// The name of an axis system from its text (characters holds 81); 0 or -1.
int get_axis_text_name(int model, int element, int number, char *name, double *position);
// Slots of one pipe segment's geometry block; ier 0 or the pipe codes.
void pipe_seg_desc_size(int pipe, int segment, int *size, int *ier);

// ============================================================================
// Services of the drawing reader
// ============================================================================

// The colour index the model's colour visualisation mode gives the element.
int get_visualisation_colour(int model, int element, int type);
