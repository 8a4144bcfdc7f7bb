// Builds CATIA V4 model file images byte by byte, for the reader's tests, the
// fuzz seed corpus and the sample model. A test describes a model as INDEX
// records, DATA records with their sub-records, and workspaces made of rings;
// the builder lays out the three sections, the header words of the Model
// section, and the title, signature, length and end records of the file.
//
// Layout it writes (80-byte records): per model a title record, a signature
// record ("CATIA   " in ASCII for an AIX part, C3 C1 E3 C9 ... in EBCDIC for
// an MVS part), one spare record, then the Model, Data and Index sections,
// each a length record (section length in bytes, then nineteen EBCDIC-blank
// words) followed by its data records, and one spare record. A record whose
// first word is -1 ends the file.
//
// The builder has its own encoders (IBM hexadecimal reals, EBCDIC letters),
// so that a fault in the reader's conversions cannot hide in the fixtures.
// It knows nothing of the reader's code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using Cat_bytes = std::vector<unsigned char>;

// ---- byte helpers ----------------------------------------------------------------
// Each writes big-endian at an offset, growing the vector with zeros as needed.
void cat_put_byte(Cat_bytes &bytes, size_t offset, unsigned value);
void cat_put_be16(Cat_bytes &bytes, size_t offset, unsigned value);
void cat_put_be32(Cat_bytes &bytes, size_t offset, uint32_t value);
// A real in the stored form of the part: big-endian IEEE (mvs 0) or IBM
// hexadecimal (mvs 1).
void cat_put_real(Cat_bytes &bytes, size_t offset, double value, int mvs);
// The 8 stored bytes of an IBM hexadecimal double (exact for values inside
// the IBM range; the builder only writes such values).
Cat_bytes cat_ibm_double_bytes(double value);
// Text as the part stores it: ASCII, or EBCDIC for letters, digits, the
// blank and . - _ * $ (any other character becomes the EBCDIC blank).
Cat_bytes cat_text_bytes(const std::string &text, int mvs);

// ---- models ------------------------------------------------------------------------

// One sub-record of a DATA record: its type and data (padded by the builder
// to whole double words; the head's length counts the 8-byte head too).
struct Cat_subrecord {
    int type;
    Cat_bytes data;
};

// An element as the builder made it: its INDEX pointer and its element
// number (the DATA pointer), both 1-based double-word pointers.
struct Cat_elem_ref {
    int index;
    int element;
};

// One model of a file under construction. The sections are plain byte
// vectors that tests may also change directly to make damaged models.
struct Cat_model_image {
    int mvs = 0;
    std::string title;
    Cat_bytes model;   // Model section: the header words
    Cat_bytes data;    // Data section; its first 16 bytes hold no element
    Cat_bytes index;   // Index section; INDEX pointer 1 is a spare record
    // Written into the Model header by cat_model_file_bytes unless set
    // (>= 0): the DATA end (covering INDEX pointers too, as the reader tests
    // every pointer against it) and the INDEX end, in double words.
    long long data_end = -1;
    long long index_end = -1;
};

// A model with the standard header values: unit 1 (millimetres), model
// dimension 10000, curve tolerance 0.1, point tolerance 0.001, all layers on.
Cat_model_image cat_new_model(const std::string &title, int mvs = 0);

// INDEX records: length max(5, ceil((10 + links) / 2)) double words, the raw
// type and subtype, the link count. Returns the INDEX pointer.
int cat_add_index_record(Cat_model_image &m, int raw_type, int subtype, int links);
void cat_set_index_word(Cat_model_image &m, int index, int word, uint32_t value);
uint32_t cat_get_index_word(const Cat_model_image &m, int index, int word);
void cat_set_index_number(Cat_model_image &m, int index, int number);   // bytes 6-7
void cat_set_index_layer(Cat_model_image &m, int index, int layer);     // byte 10
// Graphic attribute bytes 12-15 (show, pick, colour-given bits; blank and
// colour index; thickness; line type - 1 in the high four bits).
void cat_set_index_graphics(Cat_model_image &m, int index, unsigned b12, unsigned b13, unsigned b14 = 0,
                            unsigned b15 = 0);
// Link b (from 1) of a record: kind in the top byte, target INDEX pointer.
void cat_set_link(Cat_model_image &m, int index, int link, int target, int kind = 0);
// Word 7: the next record of the ring.
void cat_set_ring_next(Cat_model_image &m, int index, int next);

// A DATA record for INDEX record `index` with the sub-records given; sets
// INDEX word 5 and DATA word 0 to point at each other. Returns the element
// number.
int cat_add_data_record(Cat_model_image &m, int index, const std::vector<Cat_subrecord> &subrecords);
// An INDEX record and its DATA record in one step.
Cat_elem_ref cat_add_element(Cat_model_image &m, int raw_type, int subtype, int links = 0,
                             const std::vector<Cat_subrecord> &subrecords = {});
// A sub-record of big-endian 16-bit values (counts, CSG items, flags).
Cat_subrecord cat_halves_subrecord(int type, const std::vector<unsigned> &values);
// An ident sub-record (type 1) holding the text in the part's form.
Cat_subrecord cat_ident_subrecord(const Cat_model_image &m, const std::string &ident);

// ---- element records ------------------------------------------------------------------
// The sub-records that the element decoders read, with the reals in the
// part's stored form.

// A sub-record of reals, one double word each.
Cat_subrecord cat_reals_subrecord(int type, const std::vector<double> &values, int mvs);
// Makes `continuation` (an element of negative type code, such as raw type
// 0xF7 for -9) the continuation of `owner`: link 2 (INDEX word 11) of the
// owner leads to it.
void cat_set_continuation(Cat_model_image &m, int owner, int continuation);

// A faceted solid as fsol elements pack it into sub-record 2: the counts,
// the points, then per face a two-double face header (facet count, colour
// value) and its facets (head with the record length and loop count, the
// normal, the loops as edge counts and edge numbers from 1), and last the
// edge table (start and end point numbers from 1).
struct Cat_fsol_facet {
    std::array<double, 3> normal;
    std::vector<std::vector<int>> loops;   // edge numbers per loop
};
struct Cat_fsol_face {
    unsigned colour_value;                 // bit 15 set: colour index - 1 in the low bits
    std::vector<Cat_fsol_facet> facets;
};
Cat_subrecord cat_fsol_subrecord(const std::vector<std::array<double, 3>> &points,
                                 const std::vector<Cat_fsol_face> &faces,
                                 const std::vector<std::array<int, 2>> &edges, int mvs);
// The unit cube in that form: 8 points (point k + 1 at the bits of k as x,
// y, z), 12 edges, 6 faces of one square facet each, the loops listing their
// edges along and against the loop.
Cat_subrecord cat_fsol_cube_subrecord(int mvs);

// ---- solids and CSG primitives ---------------------------------------------------------------
// An isolated solid: raw type 17 with the body sub-records given (each made
// by cat_fsol_subrecord, whose face entries carry their lengths), after the
// ident when one is given, then the extra sub-records (mass properties,
// transparency).
Cat_elem_ref cat_add_isol_solid(Cat_model_image &m, const std::vector<Cat_subrecord> &bodies,
                                const std::string &ident = "", const std::vector<Cat_subrecord> &extra = {});
// Sub-record 13: eleven reals after an unused one (volume first, the
// centre of gravity as reals 2-4, the surface area last).
Cat_subrecord cat_mass_props_subrecord(double volume, double area, const std::array<double, 3> &centre, int mvs);
// Sub-record 173 whose transparency word says transparent (1) or not.
Cat_subrecord cat_transparency_subrecord(bool transparent);

// A CSG solid: raw type 17 whose sub-record 11 holds the history in prefix
// order: operators as cat_csg_op(code) (Split+ve as code 8, Split-ve 5),
// operands as operand numbers k >= 1 naming primitives[k - 1] (link k + 2).
// The faceted result (the unit cube) follows the history, as CATIA keeps
// it. Links 1 and 2 stay free for the ring of local solids.
int cat_csg_op(int code);
Cat_elem_ref cat_add_csg_solid(Cat_model_image &m, const std::vector<int> &items, const std::vector<int> &primitives,
                               const std::string &ident = "", const std::vector<Cat_subrecord> &extra = {});
// The ring of local solids of feature mode: a head element (raw type 0xFE,
// subtype 2) as link 1 of the solid, and the chain solid -> locals... ->
// head through link 2 (the last back to the head unless close is false). The
// reader passes over the first element the solid names.
void cat_set_local_solid_ring(Cat_model_image &m, int solid, const std::vector<int> &locals, bool close = true);

// A primitive element: raw type 232 with the subtype of its kind (99 split
// plane, 3 cuboid, 5 sphere, 7 cylinder, 9 cone, 11 torus, 0 isolate, ...),
// sub-record 2 (trasfc, 12 reals by columns then the translation),
// sub-record 34 when a placement is given (the rigid placement whose inverse
// is traspa), and the definition sub-record 14 (data doubles from 1; data
// double 0 holds the flag in its second word), in a continuation element
// when asked. An isolate names its solid through link 1.
struct Cat_primitive_def {
    int subtype = 3;
    std::vector<double> doubles;
    int flag = 0;
    bool with_trasfc = true;
    std::array<double, 12> trasfc{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    std::vector<double> placement;
    int referenced = 0;
    bool definition_in_continuation = false;
    std::string ident;
    int colour = 0;
    // When not empty, the raw data of sub-record 14 in place of the doubles
    // (contour primitives lay out words and halves of their own).
    Cat_bytes definition_bytes;
    // INDEX pointers of the contour curves, named by INDEX words 10 on.
    std::vector<int> contour_curves;
};
Cat_elem_ref cat_add_primitive(Cat_model_image &m, const Cat_primitive_def &def);
// The contour definition of a contour primitive of the given form (its
// element subtype: 4 prism, 6 pyramid, 8 pipe, 10 vase, 24 sweep): the
// contour plane equation a, b, c, d at the form's words (4: 28, 6: 12, 10:
// 22), the closure and the per-domain curve counts as 16-bit halves (4:
// domain count in the first half of word 36, the counts from its second
// half on; 6: word 20; 8: closure and count in word 8; 10: word 30; 24:
// word 10). Further words may follow at `words` (reals at even word
// positions are written by the caller with cat_put_real at 4 * word).
Cat_bytes cat_contour_definition(int form, const std::array<double, 4> &plane, int iclos,
                                 const std::vector<int> &counts, int mvs, int words = 40);
// A prism's definition: the contour (form 4) with the sweep vector at word 6
// and the two limit plane equations at words 12 and 20.
Cat_bytes cat_prism_definition(const std::array<double, 4> &plane, const std::vector<int> &counts,
                               const std::array<double, 3> &sweep, const std::array<double, 4> &limit1,
                               const std::array<double, 4> &limit2, int mvs);
// A pyramid's definition: the contour (form 6) of nbct curves with the apex
// at word 6.
Cat_bytes cat_pyramid_definition(const std::array<double, 4> &plane, int nbct, const std::array<double, 3> &apex,
                                 int mvs);
// A pipe primitive's definition: the contour (form 8) of nbct curves, the
// subdivision count n in the second half of word 5 and the radius at word 6.
Cat_bytes cat_pipe_definition(int iclos, int nbct, double radius, int n, int mvs);
// A sweep's definition: the contour (form 24) of nprof profile curves, the
// closure in the first half of word 10, npass (links passed over after the
// reference plane and axis system) in the second half of word 6 and the
// spine count in the second half of word 7.
Cat_bytes cat_sweep_definition(int iclos, int npass, int nspine, int nprof, int mvs);
// A vase's definition: the contour (form 10) of nbct curves, the axis
// direction at word 6, the axis point at word 12 and the start and end
// angles (radians) at words 18 and 20.
Cat_bytes cat_vase_definition(const std::array<double, 4> &plane, int iclos, int nbct,
                              const std::array<double, 3> &point, const std::array<double, 3> &direction, double start,
                              double end, int mvs);
// Definition doubles of the analytic kinds, at the positions they are read.
std::vector<double> cat_split_plane_doubles(const std::array<double, 3> &origin, const std::array<double, 3> &u,
                                            const std::array<double, 3> &v);
std::vector<double> cat_cuboid_doubles(const std::array<double, 3> &centre, const std::array<double, 3> &u,
                                       const std::array<double, 3> &v, const std::array<double, 3> &w,
                                       double further = 0);
std::vector<double> cat_sphere_doubles(const std::array<double, 3> &centre, double first, double second);
std::vector<double> cat_cylinder_doubles(const std::array<double, 3> &a, const std::array<double, 3> &b, double first,
                                         double second);
std::vector<double> cat_cone_doubles(const std::array<double, 3> &p1, double r1, const std::array<double, 3> &p2,
                                     double r2);
std::vector<double> cat_torus_doubles(const std::array<double, 3> &centre, const std::array<double, 3> &axis,
                                      double first, double second);

// A space conic element (raw type 3 whose geometry sub-record 2 comes first)
// with its support plane element, which INDEX link 5 (word 14) names: the
// plane of origin o and axes x, y; eccentricity e, centre (u, v) in the
// plane, a, theta, start and end. An ident, when given, goes in front of the
// geometry.
struct Cat_conic_def {
    std::array<double, 3> origin, x_axis, y_axis;
    double e, u, v, a, theta, start, end;
};
Cat_elem_ref cat_add_conic_element(Cat_model_image &m, const Cat_conic_def &conic, const std::string &ident = "");

// ---- wireframe elements ------------------------------------------------------------
// A line as the element stores it: the points origin + t direction at the
// parameters t0 and t1.
struct Cat_line_def {
    double t0, t1;
    std::array<double, 3> direction, origin;
};
// One element of a wireframe model with its ident, layer and CATIA colour
// index (1-125, stored as index - 1), shown and pickable: a point, a line
// or a conic of the general conic array (its support plane stays outside
// every ring).
enum class Cat_wire_kind { point, line, conic };
struct Cat_wire_element {
    Cat_wire_kind kind = Cat_wire_kind::point;
    std::string ident;
    int layer = 0;
    int colour = 1;
    std::array<double, 3> xyz{};     // point
    Cat_line_def line{};
    Cat_conic_def conic{};
};
Cat_elem_ref cat_add_wire_element(Cat_model_image &m, const Cat_wire_element &e);
// Contour curves: the line from a to b, the full circle of radius r about
// (cx, cy, 0) in the xy plane.
Cat_elem_ref cat_add_line_element(Cat_model_image &m, const std::array<double, 3> &a, const std::array<double, 3> &b);
Cat_elem_ref cat_add_circle_element(Cat_model_image &m, double cx, double cy, double r);
// A model whose master workspace holds the elements in one ring, in order.
Cat_model_image cat_wire_model(const std::string &title, const std::vector<Cat_wire_element> &elements, int mvs = 0);

// ---- free-form elements -------------------------------------------------------------
// Curves, draw curves and face edges store a chain of polynomial segments
// (power basis on 0 .. 1): sub-record 3 holds the limits (first and last
// limiting segment from 1, t0, t1), sub-record 2 the segment count and the
// table (per segment a head of size and order, for face edges a slot of
// patch numbers, then the coefficients coordinate by coordinate).
struct Cat_poly_segment {
    std::vector<std::vector<double>> coefficients;   // per coordinate, a0 .. a(k-1)
    int patch_u = 1, patch_v = 1;                    // face edges only
};
struct Cat_segment_chain {
    int first = 1, last = 1;   // limiting segments, from 1
    double t0 = 0.0, t1 = 1.0;
    std::vector<Cat_poly_segment> segments;
};
// The chain whose first and last segments are the whole table.
Cat_segment_chain cat_whole_chain(const std::vector<Cat_poly_segment> &segments);
// Chain kinds of the table sub-record.
constexpr int CAT_CHAIN_CURVE = 0;    // x y z coefficients
constexpr int CAT_CHAIN_DCURVE = 1;   // x y
constexpr int CAT_CHAIN_EDGE = 2;     // patch numbers, then u v
Cat_subrecord cat_chain_limits_subrecord(const Cat_segment_chain &chain, int mvs);
Cat_subrecord cat_chain_table_subrecord(const Cat_segment_chain &chain, int kind, int mvs);

// The B-spline block (sub-record 75): one part for a curve, U then V for a
// surface; each its counts, rationality (3 polynomial), knot sequence type
// (1 uniform, nothing stored), range and, unless uniform, its knots T(0) ..
// T(npt + ndeg). swapped writes the small integers of the first 16 bytes in
// the other byte order.
struct Cat_bspline_part {
    int npt = 0, ndeg = 0, irat = 3, itype = 1;
    double start = 0.0, end = 1.0;
    std::vector<double> knots;
};
Cat_subrecord cat_bspline_block_subrecord(const std::vector<Cat_bspline_part> &parts, int mvs, bool swapped = false);

// A curve element (raw type 3, limits met before the table), with the
// B-spline block when parts are given.
Cat_elem_ref cat_add_curve_element(Cat_model_image &m, const Cat_segment_chain &chain, const std::string &ident = "",
                                   const std::vector<Cat_bspline_part> &block = {});
// A draw curve (raw type 89) and a face edge (raw type 249).
Cat_elem_ref cat_add_dcurve_element(Cat_model_image &m, const Cat_segment_chain &chain);
Cat_elem_ref cat_add_edge_element(Cat_model_image &m, const Cat_segment_chain &chain);

// A surface's patch grid: per patch its orders and coefficients per
// coordinate, (power a of u, b of v) at b ku + a; patches u-patch by u-patch,
// v fastest.
struct Cat_patch {
    int ku = 0, kv = 0;
    std::vector<double> x, y, z;
};
struct Cat_patch_grid {
    int nu = 0, nv = 0;
    std::vector<Cat_patch> patches;
};
Cat_subrecord cat_surface_subrecord(const Cat_patch_grid &grid, int mvs);
// A surface element (raw type 5), with the B-spline block when parts are given.
Cat_elem_ref cat_add_surface_element(Cat_model_image &m, const Cat_patch_grid &grid, const std::string &ident = "",
                                     const std::vector<Cat_bspline_part> &block = {});

// A plane element (raw type 4): origin and two axes.
Cat_elem_ref cat_add_plane_element(Cat_model_image &m, const std::array<double, 3> &origin,
                                   const std::array<double, 3> &u, const std::array<double, 3> &v,
                                   const std::string &ident = "");
// A constraint element (raw type 14): point blocks with their items (kinds
// 1-4 a vector, 5 one curve value).
struct Cat_cst_item {
    int kind;
    std::vector<double> values;
};
struct Cat_cst_block {
    int lock = 0;
    std::array<double, 3> point{};
    std::vector<Cat_cst_item> items;
};
Cat_subrecord cat_constraint_subrecord(const std::vector<Cat_cst_block> &blocks, int mvs);
Cat_elem_ref cat_add_constraint_element(Cat_model_image &m, const std::vector<Cat_cst_block> &blocks,
                                        const std::string &ident = "");

// NURBS curve (raw type 46) and surface (raw type 47) elements: sub-record 2
// with degrees, counts, poles, knot multiplicities, distinct knots and
// weights; sub-record 3 with the parameter ranges. Surface poles u fastest.
struct Cat_nurbs_curve {
    int degree = 0, rational = 1;
    std::vector<std::array<double, 3>> poles;
    std::vector<double> weights;
    std::vector<int> mults;
    std::vector<double> knots;   // distinct values
    double start = 0.0, end = 1.0;
};
struct Cat_nurbs_surface {
    int degree_u = 0, degree_v = 0, nu = 0, nv = 0, rational = 1;
    std::vector<std::array<double, 3>> poles;
    std::vector<double> weights;
    std::vector<int> umults, vmults;
    std::vector<double> uknots, vknots;
    double range[4] = {0.0, 1.0, 0.0, 1.0};
};
Cat_elem_ref cat_add_nurbs_curve_element(Cat_model_image &m, const Cat_nurbs_curve &c, const std::string &ident = "");
Cat_elem_ref cat_add_nurbs_surface_element(Cat_model_image &m, const Cat_nurbs_surface &s,
                                           const std::string &ident = "");
// The surface (u, v, u v) over the unit square: 2 x 2 poles, degrees 1.
Cat_nurbs_surface cat_bilinear_nurbs_surface();

// ---- texts, axis systems and bars ------------------------------------------------------------
// One text record of a text sub-record (kind 4): position, angle, the
// characters (in the part's form, or as given bytes when raw) and, when
// attributes is set, the attribute part behind them.
struct Cat_text_def {
    std::array<double, 3> position{};
    int angle = 0;
    std::string chars;
    bool raw = false;
    bool attributes = false;
    int colour = 0;             // index; the byte holds index - 1
    bool own_colour = true;     // bit 7 of the flags clear
    int size = 1, thickness = 1;
    bool centred = false, fixed = false, shown = true, italic = false;
    std::string font = "CHR_DSUS";
    std::array<double, 3> base{1, 0, 0}, up{0, 0, 1};
    int count = -1;             // stored character count when >= 0 (damaged texts)
};
Cat_subrecord cat_text_subrecord(const std::vector<Cat_text_def> &texts, int mvs);
// An axis system (raw type 8): sub-record 2 with X, Y, Z and the origin,
// its ident and, when given, its text records.
Cat_elem_ref cat_add_axis_element(Cat_model_image &m, const std::array<double, 3> &x, const std::array<double, 3> &y,
                                  const std::array<double, 3> &z, const std::array<double, 3> &origin,
                                  const std::string &ident = "", const std::vector<Cat_text_def> &texts = {});
// A str bar (raw type 18): member P1 to P2, section x direction and the
// section's vertices (u, v).
Cat_elem_ref cat_add_str_element(Cat_model_image &m, const std::array<double, 3> &p1, const std::array<double, 3> &p2,
                                 const std::array<double, 3> &x, const std::vector<std::array<double, 2>> &vertices,
                                 const std::string &ident = "");
// A gpr bar (raw type 21, subtype 101): form 1 (sub-record 11886: O, X, Y,
// a, b, length) or form 2 (sub-record 11915: O, X, Z, a, b, angle, radius).
Cat_elem_ref cat_add_gpr_element(Cat_model_image &m, int form, const std::array<double, 3> &origin,
                                 const std::array<double, 3> &x, const std::array<double, 3> &third, double a,
                                 double b, double value, double radius = 0, const std::string &ident = "");

// ---- pipes and composite curves --------------------------------------------------------------
// A pipe (raw type 131): its link-1 ring anchor (raw 23) leads through link
// 2 to the segments (raw 24, subtype the kind: 1 straight, 2 bend, 3 curved
// piece), each shown, whose links 3 and 4 name their end nodes (raw 21:
// sub-record 2 point and direction, sub-record 41 the diameter in data
// double 2) and whose link 5, when it has a group, names the group element
// (raw 24, subtype 4). A bend holds its conic (7 conic doubles, then the
// plane's 9 interleaved) unless with_conic is false; a curved piece holds its
// chain.
struct Cat_pipe_node {
    std::array<double, 3> point{}, direction{1, 0, 0};
    double diameter = 20;
};
struct Cat_pipe_segment {
    int kind = 1;
    int first = 0, second = 1;   // node numbers
    bool with_conic = true;
    std::vector<double> conic;   // 16 doubles (with_conic)
    Cat_segment_chain chain;     // kind 3
    std::string ident;
    int group = -1;              // index into the groups
    int colour = 3;
};
struct Cat_pipe_def {
    std::string ident;
    std::vector<Cat_pipe_node> nodes;
    std::vector<Cat_pipe_segment> segments;
    std::vector<std::string> groups;   // group element idents
};
Cat_elem_ref cat_add_pipe(Cat_model_image &m, const Cat_pipe_def &pipe);
// A single-section pipe (raw 21, subtype 103): the chain and the diameter.
Cat_elem_ref cat_add_single_pipe(Cat_model_image &m, const Cat_segment_chain &chain, double diameter,
                                 const std::string &ident = "");
// A composite curve (raw 12) of the member records given, chained from its
// INDEX record through link 2 in order: INDEX pointers of line (raw 0xF6,
// -10), curve (0xF7, -9) or conic (0xF8, -8) member records, or of other
// composite curves (nested). Its sub-record 2 holds the count.
Cat_elem_ref cat_add_ccv(Cat_model_image &m, const std::vector<int> &members, const std::string &ident = "",
                         int count = -1);
// Member records: a line (origin + t direction over t0 .. t1), a curve
// chain, a conic with its support plane behind link 5.
int cat_add_line_member(Cat_model_image &m, const std::array<double, 3> &origin, const std::array<double, 3> &direction,
                        double t0, double t1);
int cat_add_curve_member(Cat_model_image &m, const Cat_segment_chain &chain);
int cat_add_conic_member(Cat_model_image &m, const Cat_conic_def &conic);

// The README's sample: the wireframe elements of cat_elements_model (without
// the solid), then an axis system AXIS.1 at (1, 2, 3) beside the default
// *AXS1, a point TEXTPT.1 carrying the 3D text "HELLO", a composite curve
// CCV.1 of a line, an arc and a curve, a pipe PIPE.1 of a straight (S1), a
// bend and a straight, a single-section pipe SPIPE.1, a str bar STR.1 over
// the unit square and gpr bars GPR.1 (straight) and GPR.2 (curved).
// with_left_axis adds a left-handed axis system LEFT.1.
Cat_model_image cat_readme_model(int mvs = 0, bool with_left_axis = false);

// A model of one free-form element of each kind, each with an ident, in one
// ring of the master workspace: CURVE.1 (x = t, y = t^3 over 0 .. 2 as two
// segments), BCURVE.1 (the same with a uniform B-spline block over 0 .. 10),
// SURFACE.1 (one bicubic patch), BSURFACE.1 (a 2 x 1 grid with a block),
// PLANE.1, CST.1 (two points), NCURVE.1 (a cubic of 4 poles) and NSURFACE.1
// (a bilinear patch). with_wireframe adds the point, line, circle and
// ellipse of cat_elements_model in front: the README's sample.
Cat_model_image cat_freeform_model(int mvs = 0, bool with_wireframe = false);

// A workspace of rings: each ring gets a start record (raw type 0) followed
// by its members (INDEX pointers) through word 7, closing at the start; the
// ring starts are chained through link 2 (word 11), the last back to the
// first. An empty ring list gives a workspace of one empty ring. Returns the
// workspace's INDEX pointer (its first ring start).
int cat_add_workspace(Cat_model_image &m, const std::vector<std::vector<int>> &rings);
// A space ditto (raw type 28) placing a detail workspace: link 1 leads to
// the detail, sub-record 2 holds the 12 reals of the placement (3x3 matrix
// by rows, then the translation).
Cat_elem_ref cat_add_space_ditto(Cat_model_image &m, int detail, const double placement[12]);
// Gives a workspace (its first ring start) a DATA record with an ident: the
// detail's name.
void cat_name_workspace(Cat_model_image &m, int workspace, const std::string &name);
// The comment page: 80-character lines (label in columns 1-9, text in
// 11-80, cut or blank-padded) in sub-record 20 of an element that heads
// element list 0 (Model byte 584).
void cat_set_comment_page(Cat_model_image &m, const std::vector<std::string> &lines);
// Model header words.
void cat_set_master_workspace(Cat_model_image &m, int workspace);   // byte 648
void cat_set_model_word(Cat_model_image &m, int offset, uint32_t value);
void cat_set_model_real(Cat_model_image &m, int offset, double value);

// ---- files -------------------------------------------------------------------------------

// The whole file: every model in order, then the end record.
Cat_bytes cat_model_file_bytes(const std::vector<Cat_model_image> &models);
// A section as files hold it: its length record (length in bytes, then
// EBCDIC blanks), then its bytes in whole 80-byte records.
void cat_append_section(Cat_bytes &file, const Cat_bytes &section);
// One 80-byte record: the bytes given, cut or zero-padded.
void cat_append_record(Cat_bytes &file, const Cat_bytes &record);
// One model as a block of a multi-block file (a session file): as in a model
// file, but closed by an end record (first word -1) instead of a spare one,
// so that the next block follows it.
Cat_bytes cat_model_block_bytes(const Cat_model_image &model);
// Writes bytes to a file; false when it cannot.
bool cat_write_bytes(const std::string &path, const Cat_bytes &bytes);

// A model of details: a detail "BOLT" of three named points on layer 1,
// placed in the master workspace by one space ditto and, through a second
// detail that nests a ditto of it, by another; with a comment page.
Cat_model_image cat_details_model(int mvs = 0);

// The small sample model (samples/minimal.model): one model (AIX unless mvs
// is 1) whose master workspace holds a point (POINT.1 at 10, 20, 30), a line
// (LINE.1 from 0, 0, 0 to 100, 100, 100) and a circle (CIRCLE.1, centre
// 50, 0, 0, radius 25), each on layer 1 in colour 6, in one ring.
Cat_model_image cat_sample_model(int mvs = 0);
// A model of one element of each kind the first decoders read, each with an
// ident, layer and colour, in one ring of the master workspace: a point
// (POINT.1, layer 1, colour index 4), a line (LINE.1, 2, 3), a circle
// (CIRCLE.1, 3, 22), an ellipse (ELLIPSE.1, 4, 50) and the cube as a faceted
// solid (CUBE.1, 5, 7). The support planes of the two conics stay outside
// the ring.
// with_solid false leaves the faceted cube out: the README's sample.
Cat_model_image cat_elements_model(int mvs = 0, bool with_solid = true);
// count elements in one workspace, points and lines by turns (layers 1 to
// 7, idents POINT.n and LINE.n), the whole-conversion benchmark's model.
Cat_model_image cat_points_lines_model(int count, int mvs = 0);

// ---- exact faces, volumes, skins and Skd elements ------------------------------------------
// A face edge (raw type 249) of a uv chain with two links: link 2 names its
// geometric curve, or the partner edge of the adjacent face when it has
// none (the two edges then name each other).
Cat_elem_ref cat_add_face_edge(Cat_model_image &m, const Cat_segment_chain &uv, int curve = 0);
void cat_pair_face_edges(Cat_model_image &m, int edge1, int edge2);
// The straight uv chain from (u0, v0) to (u1, v1) on patch (1, 1).
Cat_segment_chain cat_uv_line_chain(double u0, double v0, double u1, double v1);
// A face (raw type 6): link 1 leads to a support record (raw type 0xF0)
// whose link 3 names the support plane or surface; links 2 on are the
// edges, loop after loop. Sub-record 2 is the loop table (loop count, then
// the edges per loop, 16-bit), then the extra sub-records (13 mass
// properties, 173 display, 180 box).
Cat_elem_ref cat_add_face_element(Cat_model_image &m, int support, const std::vector<std::vector<int>> &loops,
                                  const std::string &ident = "", const std::vector<Cat_subrecord> &extra = {});
// A volume (raw type 254, subtype 0) whose links are its faces in boundary
// order, with the sub-records given.
Cat_elem_ref cat_add_volume_element(Cat_model_image &m, const std::vector<int> &faces,
                                    const std::vector<Cat_subrecord> &subrecords);
// Sub-record 59 (or 2) of shells: the shell count and faces per shell as
// 16-bit words, then one sense byte per face from byte 8 x floor((n + 1) /
// 4) + 8.
Cat_subrecord cat_volume_shell_subrecord(int type, const std::vector<int> &faces_per_shell,
                                         const std::vector<int> &senses);
// Sub-record 2 of face colour groups: the group count at byte 0, the groups
// from byte 40, each a 16-byte head (face count at 2, flag at 4, colour
// index at 5) and its 32-bit face numbers padded to whole double words.
struct Cat_colour_group {
    int flag = 128;
    int colour = 0;
    std::vector<int> faces;
};
Cat_subrecord cat_volume_colour_subrecord(const std::vector<Cat_colour_group> &groups);
// A skin (raw type 253, subtype 52) of its faces, with the sub-records given.
Cat_elem_ref cat_add_skin_element(Cat_model_image &m, const std::vector<int> &faces,
                                  const std::vector<Cat_subrecord> &subrecords = {});
// Sub-record 31 of a skin: the signed scale at word 0, then per face a
// 4-byte real from byte 8 (IEEE single, or IBM short hexadecimal for MVS).
Cat_subrecord cat_skin_offset_subrecord(int scale, const std::vector<double> &offsets, int mvs);
// Sub-record 59 of a skin: one byte per face from byte 8.
Cat_subrecord cat_skin_sense_subrecord(const std::vector<int> &senses);
// An Skd element (raw type 35) listing its skins; shown sets each skin's
// show bit (a hidden skin has it clear).
Cat_elem_ref cat_add_skd_element(Cat_model_image &m, const std::vector<int> &skins);
// A face as cat_add_face_element makes it, with the loop table given as it
// is to be stored (it may disagree with the edges, for damaged faces).
Cat_elem_ref cat_add_face_with_table(Cat_model_image &m, int support, const std::vector<int> &edges,
                                     const std::vector<unsigned> &table, const std::string &ident = "",
                                     const std::vector<Cat_subrecord> &extra = {});
// Shown, pickable, with the colour index given (bits of INDEX bytes 12-13);
// a skin keeps its show bit in bit 6 of byte 12, other elements in bit 2.
void cat_show_element(Cat_model_image &m, int index, int colour, bool skin = false);
// One axis-aligned box: its six sides (z = low, z = high, y = low, y = high,
// x = low, x = high) as faces of four edges on twelve line elements, each
// plane's normal pointing outwards. skip leaves side k out (the box becomes
// an open skin of five faces); broken names a side whose loop table claims
// a second loop its edges do not hold, so the face cannot be read.
struct Cat_box_def {
    std::array<double, 3> low{0, 0, 0};
    std::array<double, 3> size{1, 1, 1};
    int skip = -1;
    int broken = -1;
    std::string prefix = "FACE";
    int colour = 0;     // colour index of the faces (0: none given)
    bool shown = true;  // the faces' show bits
};
struct Cat_box_refs {
    std::vector<Cat_elem_ref> faces, lines, planes;
    // Every element made, lines first, then each plane with its face.
    std::vector<int> ring;
};
Cat_box_refs cat_add_box(Cat_model_image &m, const Cat_box_def &box);
// INDEX pointers of a box's faces.
std::vector<int> cat_face_indices(const Cat_box_refs &box);
// The unit cube as an exact volume: eight corners, twelve line elements,
// six planes (outward normal u x v), six faces of four edges each (each
// edge on its line), and the volume of one shell with sense bytes 1, all in
// one ring of the master workspace. Indices of what was made go to out when
// given: the faces, lines, planes and the volume.
struct Cat_cube_refs {
    std::vector<Cat_elem_ref> faces, lines, planes;
    Cat_elem_ref volume{};
};
Cat_model_image cat_cube_volume_model(int mvs = 0, Cat_cube_refs *out = nullptr);
