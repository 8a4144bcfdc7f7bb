// The CSG side of the CATIA V4 read leg: isolated (facetted) solids and
// their bodies, the isolate primitive, the primitive fetch and dispatch, the
// analytic primitives with their plane frames, the CSG solid pass with its
// history, flattening and local-solid table, the history table and the
// detail-tree mode. Also the readers of later primitive kinds that the
// dispatch calls.
//
// Histories, links, counts and lengths come from an untrusted file: every
// step operand, sub-record length and ring link is checked before use, and a
// damaged primitive fails alone with its message while the pass goes on.
//
// The whole-workspace pass (read_csg_gco), RD_isol_CATIA and the body and
// fetch queries the counting code uses are declared in cat_decode.h.
#pragma once

#include <vector>

#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_model.h"

struct Gco_pcurve;
struct Gco_cont_def;

// ============================================================================
// Primitive types of the dispatch (from the element subtype)
// ============================================================================

constexpr int PRIM_ISOLATE = 0;
constexpr int PRIM_SPLIT_PLANE = 1;
constexpr int PRIM_SKIN = 3;
constexpr int PRIM_CUBOID = 9;
constexpr int PRIM_SPHERE = 16;
constexpr int PRIM_CYLINDER = 17;
constexpr int PRIM_CONE = 18;
constexpr int PRIM_TORUS = 19;
constexpr int PRIM_SWEEP = 23;
constexpr int PRIM_PRISM = 24;
constexpr int PRIM_PYRAMID = 25;
constexpr int PRIM_FILLET = 26;
constexpr int PRIM_DRAFT = 27;
constexpr int PRIM_CHAMFER = 28;
constexpr int PRIM_SHELL = 29;
constexpr int PRIM_UNTIL = 31;
constexpr int PRIM_PIPE = 32;
constexpr int PRIM_THICKNESS = 33;
constexpr int PRIM_TRANSFORM = 35;
constexpr int PRIM_IMPORT = 36;
constexpr int PRIM_VASE = 40;
constexpr int PRIM_LIMIT_TRIM = 44;
constexpr int PRIM_VOLUME = 48;
constexpr int PRIM_POLY_SURFACE = 49;
constexpr int PRIM_PLANAR_FACE = 50;
constexpr int PRIM_OFFSET = 51;
constexpr int PRIM_PROJECT = 52;
constexpr int PRIM_CLOSE = 53;
constexpr int PRIM_MACRO = 100;

// Fetch status of a subtype without a primitive kind.
constexpr int CAT_IER_UNSUPPORTED_PRIMITIVE = 3032;
// Body statuses: the record chain ended before the body, or the walk bound
// came first.
constexpr int CAT_IER_NO_BODY = 4002;
constexpr int CAT_IER_BODY_BOUND = 4001;
// A local-solid table asked of a solid without its ring of local solids.
constexpr int CAT_IER_NOT_SMART = 2001;

// ============================================================================
// Isolated solids
// ============================================================================

// Size S in words of the body sub-record whose head is at DATA byte address
// head; 0 valid, -1 not a valid body.
int check_isol_body(int head, int *size);
// Size of valid body k (from 1) of the element; the status.
int get_isol_body_size(int element, int k, int *status);
// Body k as an edge-referenced fsol data array into xmat (capacity slots);
// lmat out; the status.
void read_isol_body(int element, int k, double *xmat, int capacity, int *lmat, int *status);
// Forgets the bodies listed for the element last walked (a new model may
// reuse its number).
void forget_isol_bodies(void);
// Isolate primitive: fsol and Isol primitive solid per body, placed by
// traspa then trasfc (native, 12 each).
void RD_isolate_primitive_CATIA(int model, int solid, int primitive, const double *trasfc, const double *traspa,
                                int *gco_ids, Gco_data *gco_data, int *num_ents, int *ier);
void RD_isolate_bodies_CATIA(int model, int solid, int referenced, const double *trasfc, const double *traspa,
                             int *gco_ids, Gco_data *gco_data, int *num_ents, int bodies, int *ier);
// The first sub-record of a kind in a primitive's record chain (followed
// through continuations of type below -1) and the INDEX word index of the
// element whose record holds it; 0, 1992, 1999 or 1991.
int find_primitive_subrecord(int element, int kind, Cat_subrecord_head *head, int *owner);
// The same walk over at most the element limit less one records, as the
// analytic and surface-based definitions are fetched.
int find_subrecord_below_limit(int element, int kind, Cat_subrecord_head *head, int *owner);
// The first sub-record of a kind as get_elem_subrecord finds it (the
// element's own record and one continuation), by its head: 0, or that
// lookup's code (-5 none of the kind, -2 a damaged record, -3 no record).
int find_elem_subrecord_head(int element, int kind, Cat_subrecord_head *head);
// At least need free slots behind the block's entity count, growing it;
// false when it cannot.
bool reserve_block_slots(GCO_block_struct *block, int need);
// The entity into slot n with its header (realm 'm', shown, usage 'n') on
// the layer, he_id the solid; false with the slot untouched when the header
// cannot be made (the caller still owns the entity).
bool store_solid_entity(Gco_data *gco_data, int n, void *entity, int type, int layer, int solid);
// MPROPS (volume, surface area, centre of gravity) of a solid and its INFO
// lines; false when the solid stores no mass properties. With a head line
// (its ident and element), the lines go to the read printer under it.
bool add_solid_mass_props(int model, int element, const char *ident, Gco_data *gco_data, int slot,
                          const char *head = nullptr);
// Free slots an isolated solid's bodies need beyond num_ents, grown when
// short; false when the block cannot hold them.
bool reserve_isol_slots(GCO_block_struct *block, int element, int per_body);
// The element's ident without its trailing blanks ("" when it has none),
// the form every solid and primitive is named by; *ier the ident reader's.
void read_solid_ident(int element, char ident[CAT_TITLE_SIZE], int *ier);
// cnode or ppoint on: that ident, when it is not empty, as the slot's TAG.
void add_solid_ident_tag(int element, Gco_data *gco_data, int slot);

// ============================================================================
// Plane frames and placements
// ============================================================================

// Nine frame reals (origin, first and second direction interleaved by
// coordinate) into a frame of twelve (O, u, v, n); 0 or -1.
int make_plane_frame(const double reals[9], double frame[12]);
// A frame moved by a placement (three axis columns, then the translation).
int transform_plane_frame(const double placement[12], const double in[12], double out[12]);
// A point or a direction under a placement.
void place_point(const double placement[12], const double p[3], double out[3]);
void place_direction(const double placement[12], const double d[3], double out[3]);
// Stored reals of the current model: 8 bytes to a native double; 4 bytes
// widened to the 8-byte stored form.
double decode_model_double(const void *p);
void widen_model_float(const void *p, void *out);

// The contour frame of a plane equation a x + b y + c z + d = 0: origin
// -d (a, b, c), first direction from the normal with its smallest component
// zeroed and the other two exchanged, the larger negated; second direction
// normal x first. 0, or -1 for a zero normal.
int plane_equation_frame(const double equation[4], double origin[3], double u[3], double v[3]);
// The same frame as nine stored reals of the current model; 0 or -1.
int equation_to_stored_frame(const double equation[4], double *frame);
// Free slots of the block the running primitive reader may fill up to (the
// block's allocation, set by the dispatch before each reader).
extern int &cat_primitive_room;

// ---- prism ----
void get_prism_data_catia(const int *model, const int *solid, const int *primitive, int *nbdom, int *counts,
                          int *curves, int capacity, double *sweep, double *limit1, double *limit2, int *ier);
int set_prism_limits(const double plane[12], double limit1[12], double limit2[12], double q[3], double *length1,
                     double *length2, int *parallel);
int align_limit_planes(const double plane[12], double limit1[12], double limit2[12], double *d1, double *d2,
                       int *parallel);
// The data array of a reference element (as stored) named `what` in the
// messages: 0, or the interface code after "getting description block
// size" or "getting description block".
int read_reference_data(int model, int element, const char *what, std::vector<double> &xmat, int *lmat);
// ---- sweep ----
// The sweep's reference plane and axis system elements, its closure and
// reference flag, and stacks of its spine and profile curve elements (0
// when none were collected); the sub-record's fetch status.
void get_sweep_data(int model, int primitive, int *jprof, int *jspin, int *iplan, int *iclos, int *jref, int *jaxis,
                    int *ier);
// The listed curves placed by traspa, then trasfc, and the placed contour
// plane of the frame; 0 or -1.
int place_sweep_curves(Gco_data *gco_data, const int *ids, int n, const double frame[9], const double traspa[12],
                       const double trasfc[12], double plane[12]);
// One entity placed; 0 or the transform's failure.
int place_sweep_entity(Gco_data *record, const double placement[12]);

// ---- pipe ----
// The pipe's curves (at most capacity), radius as a stored real and
// subdivision count (a count below 1 is a broken definition).
void get_pipe_data_catia(const int *model, const int *solid, const int *primitive, int *nbct, int *curves,
                         int capacity, double *radius, int *n, int *ier);
// The largest distance between a circle of the radius and the inscribed
// polygon of 4 n sides.
double pipe_chordal_value(double radius, int n);
// The centre line as pcurves placed by traspa then trasfc, ordered head to
// tail with each pair of ends joined at its midpoint; 0 or -1.
int chain_pipe_path(Gco_data *gco_data, int *ids, int n, int iclos, const double traspa[12], const double trasfc[12]);

// ---- vase ----
// The vase's curves (at most capacity), axis point and direction as stored
// reals, and its start and end angles as stored reals in degrees.
void get_vase_data_catia(const int *model, const int *solid, const int *primitive, int *nbct, int *curves,
                         int capacity, double *axis_point, double *axis_direction, double *start, double *end,
                         int *ier);
// Checks the axis against the contour frame (nine reals) and moves the
// frame's origin onto the axis; 0 or -1 after the message.
int check_vase_axis(const double point[3], const double direction[3], double frame[9]);
// Opens the profile at a piece on the axis, drops open ends on it, puts ends
// near it onto it and gives the closing points (S, its foot, E, its foot);
// the direction is projected into the plane. 0 or -1.
int close_vase_profile(Gco_data *gco_data, int *ids, int *count, int *iclos, const double point[3],
                       double direction[3], const double plane[12], double closing[12]);
// 1 when the curve in the slot is a straight piece lying on the axis.
int curve_on_axis(Gco_data *gco_data, int slot, const double point[3], const double w[3], double e);

// ---- pyramid ----
void get_pyramid_data_catia(const int *model, const int *solid, const int *primitive, int *nbct, int *curves,
                            int capacity, double *apex, int *ier);
// The GCO contour definition of a contour's final domains; null when it
// cannot be made.
Gco_cont_def *make_contour_records(int nbdom, const int *counts, const int *ids, int iclos, const double plane[12]);

// Conics replaced in their slot by quadratic NURBS pcurves (hyperbolas by a
// polynomial approximation); other entities are left alone. 0, or -1 with
// the conic kept.
int conic_to_nurbs_pcurve(Gco_data *record);
int circle_to_nurbs_pcurve(Gco_data *record);
int ellipse_to_nurbs_pcurve(Gco_data *record);
int parabola_to_nurbs_pcurve(Gco_data *record);

// Texts of primitive values: "%.16g".
struct Value_text {
    char text[32];
};
Value_text format_value(double value);

// ---- contour curves ----
// Composite curves of the curve list replaced by their members (one level
// per call; the lists and counts are replaced). 0 with changed 1 or 0, or
// -1 with ier.
int util_chk_ccv(int model, int nbdom, int *counts, int **curves, int **sources, int *changed, int *ier);
// Every contour curve into GCO curves from slot *num_ents on, never past
// slot `room`; list entries become the GCO ids, the counts the curves made,
// gco_ids (by element number) the last id made per source.
// 0, or -1 with ier.
int read_contour_curves(int model, int nbdom, int *counts, int *curves, int *sources, int *gco_ids,
                        Gco_data *gco_data, int *num_ents, int room, int *ier);
// A polynomial curve's data array as pcurves, one per used segment, tangent
// neighbours merged; the array is allocated (free), the pcurves are the
// caller's. 0 (count 0 when the limits leave nothing) or -1.
int curve_to_pcurves(const double *xmat, int lmat, int *count, Gco_pcurve ***pieces);
int curve_segs_to_pcurves(const double *xmat, int nseg, int limited, int first, int last, double t0, double t1,
                          Gco_pcurve **pieces, int *count);
int crv_seg_to_pcurve(const double *xmat, int head, int coefficients, double t0, double t1, Gco_pcurve **pcurve);
int join_tangent_pcurves(Gco_pcurve **pieces, int *count);

// ---- contour domains ----
// The contour primitives' domains, each a list of GCO curve ids in the block.
// One-curve domains get the second half of their curve in the next free
// slot (the caller has made room for one per such domain) and count 2; the
// curve list is replaced. 0, or -1 when a curve cannot be split.
int split_single_curve_domains(int model, int nbdom, int *counts, int **curves, Gco_data *gco_data, int *num_ents);
int split_curve_in_two(Gco_data *gco_data, int slot, int new_slot);
// One domain brought into one form, placed by traspa then trasfc, ordered
// head to tail, joined across gaps within tolerance and fitted into the
// placed contour plane (twelve doubles out: O, u, v, n). The count drops by
// the insignificant curves removed. 0, or -1 after the message.
int chain_contour_curves(Gco_data *gco_data, int *ids, int *count, int iclos, const double frame[9],
                         const double traspa[12], const double trasfc[12], double plane[12]);
// Orders a domain's end-point table (start, end: six doubles per curve) and
// ids head to tail; sense 1 keeps a curve, -1 reverses it.
void order_contour_curves(double *ends, int *ids, int n, int *sense);
// The loop reversed unless its sense about the plane normal is the one
// asked (1 counter-clockwise, -1 clockwise); open loops close through the
// four closing points (twelve doubles).
void orient_contour_loop(Gco_data *gco_data, int *ids, int n, int iclos, const double closing[12],
                         const double plane[12], int sense);
void reverse_contour_curve(Gco_data *record);
int string_to_line_pcurve(Gco_data *record);
int fit_string_to_contour(Gco_data *record, const double joined[6], const double plane[12]);
int fit_pcurve_to_contour(Gco_data *record, const double joined[6], const double plane[12]);


// ============================================================================
// Analytic primitives
// ============================================================================

void RD_split_plane_CATIA(int model, int solid, int primitive, const double *trasfc, const double *traspa,
                          Gco_data *gco_data, int *num_ents, int *ier);
void RD_cuboid_CATIA(int model, int solid, int primitive, const double *trasfc, Gco_data *gco_data, int *num_ents,
                     int *ier);
void RD_sphere_CATIA(int model, int solid, int primitive, const double *trasfc, Gco_data *gco_data, int *num_ents,
                     int *ier);
void RD_cylinder_CATIA(int model, int solid, int primitive, const double *trasfc, Gco_data *gco_data,
                       int *num_ents, int *ier);
void RD_cone_CATIA(int model, int solid, int primitive, const double *trasfc, Gco_data *gco_data, int *num_ents,
                   int *ier);
void RD_torus_CATIA(int model, int solid, int primitive, const double *trasfc, Gco_data *gco_data, int *num_ents,
                    int *ier);
// The data of sub-record 14 in stored form. Split plane: nine frame reals
// (second direction already reversed under the flag). Cuboid: corner, three
// unit directions, three lengths, the further real (14 reals). Sphere:
// centre, first, second value. Cylinder: A, B, first, second. Cone: P1, r1,
// P2, r2. Torus: C, V, first, second.
void get_split_plane_data_catia(int model, int solid, int primitive, double *out, int *ier);
void get_cuboid_data_catia(int model, int solid, int primitive, double *out, int *ier);
void get_sphere_data_catia(int model, int solid, int primitive, double *out, int *ier);
void get_cylinder_data_catia(int model, int solid, int primitive, double *out, int *ier);
void get_cone_data_catia(int model, int solid, int primitive, double *out, int *ier);
void get_torus_data_catia(int model, int solid, int primitive, double *out, int *ier);

// ============================================================================
// Primitive dispatch
// ============================================================================

// Reads one primitive operand: type out, the result entity's GCO id in
// *gco_id (in: the limited primitive's id for an until), status in *ier.
void RD_csg_primitive_CATIA(int model, int solid, int primitive, int detail, int *context, int *gco_ids,
                            GCO_block_struct *block, int *num_ents, int *gco_id, int *type, int *ier);

// ============================================================================
// CSG solids
// ============================================================================

// The history step in progress (3 x step index) and operand ordinal (1, 2),
// published for the feature readers.
extern int &csg_step_position;
extern int &csg_operand_ordinal;

int RD_csg_solid_CATIA(int model, int solid, int layer, int detail, int *context, int *gco_ids,
                       GCO_block_struct *block, int *num_ents);
int RD_csg_details_CATIA(int model, int solid, int layer, int detail, int *context, int *gco_ids,
                         GCO_block_struct *block, int *num_ents);
void flatten_csg_solid(int csol_id, Gco_data *gco_data, int *status);
// The local-solid triples of the solid (owned by the workspace's entry),
// the updated flag and the status.
int *build_local_solid_table(int model, int solid, int *updated, int *status);
void free_local_solid_tables(void);
// A primitive (or the operand a step records) with the local solid standing
// for it and the slot of the history it fills.
struct Local_solid_record {
    int value, local_solid, slot;
};
// The current workspace's local-solid table: its slot array (parallel to
// the history triples) and its records; false when there is none.
bool get_local_solid_table(const int **slots, int *nslots, const Local_solid_record **records, int *nrecords);
// Operation name of a history code ("Unknown" outside the table).
const char *csg_operation_name(int code);
void print_csg_history_table(int model, int solid, int steps, const int *history, const int *table);
// Back to the state of a new run.
void reset_csg_reader(void);

// ============================================================================
// Readers of later primitive kinds and feature services
// ============================================================================

void get_skin_prim_ref(int model, int solid, int primitive, int *skin, int *kind, int *further, int *ier);
int RD_skin_CATIA(int model, int skin, int tolerant, int colour, int colour_default, int type, int *gco_ids,
                  Gco_data *gco_data, int *num_ents, double *sum);
// One face element as a one-face open solid in slot *num_ents (the body),
// its face and geometry after it; 0, or the face reader's or the loop
// repair's failure.
int RD_face_tsurf_CATIA(int model, int face, int lmat, int layer, int *gco_ids, Gco_data *gco_data, int *num_ents);
void RD_sweep_CATIA(int model, int solid, int primitive, const double *trasfc, const double *traspa, int *gco_ids,
                    Gco_data *gco_data, int *num_ents, int *ier);
void RD_prism_CATIA(int model, int solid, int primitive, const double *trasfc, const double *traspa, int *gco_ids,
                    Gco_data *gco_data, int *num_ents, int *ier);
void RD_pyramid_CATIA(int model, int solid, int primitive, const double *trasfc, const double *traspa,
                      int *gco_ids, Gco_data *gco_data, int *num_ents, int *ier);
void RD_pipe_CATIA(int model, int solid, int primitive, const double *trasfc, const double *traspa, int *gco_ids,
                   Gco_data *gco_data, int *num_ents, int *ier);
void RD_vase_CATIA(int model, int solid, int primitive, const double *trasfc, const double *traspa, int *gco_ids,
                   Gco_data *gco_data, int *num_ents, int *ier);
void RD_polyhedral_face_CATIA(int model, int solid, int primitive, const double *trasfc, const double *traspa,
                              int *gco_ids, Gco_data *gco_data, int *num_ents, int *gco_id, int *ier);
void RD_planar_face_CATIA(int model, int solid, int primitive, const double *trasfc, const double *traspa,
                          int *gco_ids, Gco_data *gco_data, int *num_ents, int *gco_id, int *ier);
void RD_offset_CATIA(int model, int solid, int primitive, const double *trasfc, const double *traspa, int *gco_ids,
                     Gco_data *gco_data, int *num_ents, int *ier);
void RD_project_CATIA(int model, int solid, int primitive, const double *trasfc, const double *traspa,
                      int *gco_ids, Gco_data *gco_data, int *num_ents, int *ier);
void RD_close_CATIA(int model, int solid, int primitive, const double *trasfc, const double *traspa, int *gco_ids,
                    Gco_data *gco_data, int *num_ents, int *import_flag, int *ier);
void get_volume_primitive_data(int model, int solid, int primitive, int *volume, int *ier);
void RD_volume_primitive_CATIA(int model, int solid, int volume, const double *trasfc, const double *traspa,
                               int mode, int *gco_ids, Gco_data *gco_data, int *num_ents, int *ier);
void RD_import_primitive_CATIA(int model, int solid, int primitive, const double *trasfc, const double *traspa,
                               int mode, int *gco_ids, GCO_block_struct *block, int *num_ents, int *gco_id,
                               int *ier);
void RD_macro_primitive_CATIA(int model, int primitive, int solid, int detail, int *context, const double *trasfc,
                              int *gco_ids, GCO_block_struct *block, int *num_ents, int *gco_id, int *ier);
// The local solid of the current workspace's local-solid table that holds
// the primitive (element 0: the current operand), with the partner's and
// the step result's entries and the link type; 0 when none.
int find_local_solid_index(int element, int *partner, int *result, int *link_type);
// Feature readers: the block and the GCO id slot, which they set.
void read_feat_fillet(int model, int solid, int primitive, const double *trasfc, const double *traspa,
                      int *gco_ids, GCO_block_struct *block, int *num_ents, int *gco_id, int *ier);
void read_feat_var_fillet(int model, int solid, int primitive, const double *trasfc, const double *traspa,
                          int *gco_ids, GCO_block_struct *block, int *num_ents, int *gco_id, int *ier);
void read_feat_draft(int model, int solid, int primitive, const double *trasfc, const double *traspa,
                     int *gco_ids, GCO_block_struct *block, int *num_ents, int *gco_id, int *ier);
void read_feat_chamfer(int model, int solid, int primitive, const double *trasfc, const double *traspa,
                       int *gco_ids, GCO_block_struct *block, int *num_ents, int *gco_id, int *ier);
void read_feat_shell(int model, int solid, int primitive, const double *trasfc, const double *traspa,
                     int *gco_ids, GCO_block_struct *block, int *num_ents, int *gco_id, int *ier);
void read_feat_thickness(int model, int solid, int primitive, const double *trasfc, const double *traspa,
                         int *gco_ids, GCO_block_struct *block, int *num_ents, int *gco_id, int *ier);
void read_feat_transform(int model, int solid, int primitive, const double *trasfc, const double *traspa,
                         int *gco_ids, Gco_data *gco_data, int *num_ents, int *ier);
void read_feat_until(int model, int solid, int primitive, const double *trasfc, const double *traspa,
                     int *gco_ids, Gco_data *gco_data, int *num_ents, int *ier);
void read_feat_until_parents(int model, int solid, int until, const double *trasfc, const double *traspa,
                             int *gco_ids, GCO_block_struct *block, int gco_id, int *ier);
void post_process_fillets_chamfers(GCO_block_struct *block, int csol_id, int *ier);
void post_process_thickness(GCO_block_struct *block, int csol_id, int *ier);
// Empties the fillet and chamfer records the feature readers gathered.
void free_fillet_chamfer_records(void);
