// The pick side of smart CSG solids: the relimited edges that name faces of
// the solid through the local solids it carries, the pick records of
// fillets, chamfers, drafts, shells, thickness and until features, the
// edge curves of a fillet or chamfer stored as GCO curves, vertices and
// edges and joined into paths, the run-wide list of fillet and chamfer
// values, and the resolution of edge and face picks on the solid before the
// feature. The feature readers that call these are elsewhere.
//
// Links, pick numbers, counts and face numbers come from an untrusted file:
// each is read only inside its sub-record and its element's link count. A
// bad pick or relimited edge gives its code and message and the feature
// goes on with what was resolved.
#pragma once

#include "gco/gco.h"

struct Gco_psol;

// ============================================================================
// Relimited edges and local solids
// ============================================================================

// Element type codes of the pick side (raw primitives -1, skins 13,
// volume elements -2 and -3, otherwise the reader's own codes).
constexpr int RELIM_PRIMITIVE = -1;
constexpr int RELIM_PLANE = 4;
constexpr int RELIM_SURFACE = 5;
constexpr int RELIM_FACE = 6;
constexpr int RELIM_SKIN = 13;
constexpr int RELIM_EDGE = 36;

// The element type and raw subtype of the element at an INDEX address.
int relim_elem_type(int index_address);
int relim_elem_subtype(int index_address);
// Element number of the element at an INDEX address (0 when it has none),
// and the INDEX address of an element number (negative when none).
int relim_elem_number(int index_address);
int relim_index_address(int element);

// Relimitation type, number and the referenced element's INDEX address of
// a relimited-edge element; 0, 1 not a relimited edge, 2 no sub-record 190,
// 3 a sub-record of another form.
int read_relimited_edge(int index_address, int *type, int *number, int *referenced);
// The face element numbers a face reference names (malloc'ed, the caller
// frees; null with *nfaces 0 when none). *ier is not cleared on entry.
int *resolve_relimited_edge(int type, int number, int index_address, int *nfaces, int *ier);
// INDEX addresses of a local solid's faces, in step with *codes (their
// position codes); both malloc'ed for the caller. Null with count 0 for an
// element of 0 or below.
int *get_local_solid_faces(int element, int sort, int *nfaces, int **codes, int *ier);
// Selection sort by position code (not stable: a strictly smaller code
// replaces the candidate), faces and codes moving together.
void sort_faces_by_position(int *faces, int *codes, int n);

// ============================================================================
// Pick records
// ============================================================================

struct Pick_face_set {
    int type = -1;      // relimitation type
    int number = -1;    // relimitation number
    int element = -1;   // INDEX address of the referenced element
    int nfaces = 0;
    int *faces = nullptr;   // face element numbers, owned
};

struct Feature_pick {
    int kind = 0;   // 2 primary, 3 secondary, 4 until, 10 thickness
    int ntrims = 0;
    Pick_face_set face1, face2;
    Pick_face_set *trims = nullptr;   // ntrims sets, owned
};

void free_pick_face_set(Pick_face_set *set);
// Frees a pick with everything it owns; null is allowed.
void free_feature_pick(Feature_pick *pick);
// Frees n picks and the array.
void free_feature_picks(Feature_pick **picks, int n);

// Functional and trimming edges, then the pick-table picks of a fillet or
// chamfer primitive (its element number); the array is malloc'ed.
Feature_pick **read_feature_edge_picks(int primitive, int single_auto_pick, int *count, int *ier);
// One functional or trimming edge at an INDEX address, or null (code 4: the
// edge ends the scan of the links).
Feature_pick *read_functional_edge(int single_auto_pick, int index_address, int *ier);
// The face picks of a draft, shell, until or thickness primitive.
Feature_pick **read_feature_face_picks(int primitive, int *count, int *ier);

// ============================================================================
// Feature edge curves
// ============================================================================

// The curve element as GCO curves, vertices and edges appended to the
// feature's edge list, unless an edge of the list already is that curve.
void store_feature_edge_curve(int model, int curve, GCO_block_struct *block, int feature, int *ier);
// Joins edges that continue each other and puts one edge of each path first.
void merge_feature_edges(GCO_block_struct *block, int feature, int *ier);
// The feature record's info of the psol at a GCO id; null when none.
Gco_feature_info *feature_info_of(Gco_data *gco_data, int feature);

// ============================================================================
// Fillet and chamfer values
// ============================================================================

struct fillet_chamfer_node {
    int kind;        // 1 fillet, 2 chamfer
    int feature_id;  // GCO id of the psol
    int nvalues;
    double *radii;
    double *offsets1;
    double *offsets2;
    double *angles;
    int nnumbers;
    int *numbers;
    int nedges;
    int *edges;
    fillet_chamfer_node *next;
};
extern fillet_chamfer_node *&fillet_chamfer_list;

// A zeroed node linked at the tail of the list; null without memory.
fillet_chamfer_node *append_fillet_chamfer_node(int kind, int feature_id);
// The first node of the feature; null after the error line.
fillet_chamfer_node *find_fillet_chamfer_node(int feature_id);
// free_fillet_chamfer_records (cat_solids.h) empties the list.

// ============================================================================
// Edge and face pick resolution
// ============================================================================

void resolve_feature_edge_picks(int model, int kind, int primitive, fillet_chamfer_node *node, int *gco_ids,
                                GCO_block_struct *block, int feature, int *ier);
int *find_pick_edges(int model, int kind, const Feature_pick *pick, int *gco_ids, GCO_block_struct *block,
                     int *count, int *ier);
int *find_gap_edges(int model, int kind, const Feature_pick *pick, int feature, int *gco_ids,
                    GCO_block_struct *block, int *count, int *ier);
int *get_operand_solid_faces(int kind, int *count);
int *select_box_faces(int model, int nfaces, const int *faces, const Feature_pick *pick, const double box[6],
                      int support1, int support2, int *gco_ids, GCO_block_struct *block, int *count, int *ier);
Gco_face *read_pick_face_gco(int model, int element, GCO_block_struct *block, int *gco_ids, int *ngco,
                             int *surface, int *ier);
void get_face_box(int element, double box[6], int *ier);
int edge_on_surface(int edge, int surface, double tol, Gco_data *gco_data);
int check_edge_trims(int curve, int ntrims, const int *trims, double tol, Gco_data *gco_data);
int curves_meet_tangentially(int curve_a, int curve_b, double tol, Gco_data *gco_data);
int *find_pick_faces(int model, int kind, const Feature_pick *pick, int *gco_ids, GCO_block_struct *block,
                     int *count, int *ier);

// ============================================================================
// Feature data sub-records
// ============================================================================

// A copy of the first sub-record of a kind of the element at an INDEX
// address; p is null and length 0 when there is none. Every field is read
// through the bounded accessors, so that a count from the file cannot lead
// past the copy.
struct Feature_subrecord {
    unsigned char *p = nullptr;
    int length = 0;
    Feature_subrecord(int index_address, int kind);
    ~Feature_subrecord();
    Feature_subrecord(const Feature_subrecord &) = delete;
    Feature_subrecord &operator=(const Feature_subrecord &) = delete;
    // Big-endian fields and stored reals at a byte position; false, the
    // value untouched, when the field does not lie wholly inside.
    bool half(long long at, int *value) const;
    bool word(long long at, int *value) const;
    bool real(long long at, double *value) const;
};

// Sub-record kinds the feature readers look for: a feature's data, the pick
// table of the element it references and a relimited edge's record.
constexpr int FEATURE_DATA_KIND = 14;
constexpr int PICK_TABLE_KIND = 224;
constexpr int RELIMITED_EDGE_KIND = 190;
// The groups of a fillet's or a draft's data: the group count at
// byte GROUPS_AT, the first group at FIRST_GROUP_AT, each after a head of
// GROUP_HEAD bytes.
constexpr int GROUPS_AT = 20;
constexpr int FIRST_GROUP_AT = 24;
constexpr int GROUP_HEAD = 8;
// The status of a feature reader whose values could not all be read.
constexpr int VALUES_UNREAD = 1;

// ============================================================================
// Thickness and shell queries
// ============================================================================

// Constraint count of a thickness primitive (element number); ier 0, or 1
// when its data sub-record is missing or too short for the count it gives.
void girsec(const int *model, const int *element, int *count, int *ier);
// Propagation, the c offsets and stack numbers (-1) of a thickness; ier 0,
// or 1 without the sub-record or when its count is not c.
void girseg(const int *model, const int *element, const int *c, int *propagation, double *offsets, int *stacks,
            int *ier);
// First and second offset and the further value of a shell; ier 0 or 1.
void read_shell_offsets(const int *model, const int *element, double *offset1, double *offset2, int *value,
                        int *ier);

// ============================================================================
// Feature readers
// ============================================================================

// Primitive kind codes of the face picks and of the edge-pick resolution.
constexpr int FEAT_FILLET = 26, FEAT_DRAFT = 28, FEAT_CHAMFER = 30, FEAT_SHELL = 32, FEAT_UNTIL = 36,
              FEAT_THICKNESS = 40;

// The psol (its record already in it) into slot block->num_ents with its
// header (usage as given), he_id as given; num_ents grows. The slot, or -1
// with the psol freed when it cannot be stored (a null psol or record too).
int store_feature_psol(GCO_block_struct *block, Gco_psol *psol, int he_id, int usage);
// Appends a parent to the feature's info (second list entry 0); a
// thickness record's offsets and texts grow in step, the new one taking
// the first offset. false without memory.
bool append_feature_parent(Gco_data *gco_data, int feature, int parent);
// The faces picked for a draft (28), shell (32), until (36) or thickness
// (40) read into the block and appended to the parents of the psol at
// feature.
void read_feature_faces(int model, int code, int primitive, int feature, int *gco_ids, GCO_block_struct *block,
                        int *ier);
// Fillet data as three result stacks (0: not made): radii, item counts per
// group, kind words; ier 0, or 1 without its sub-record or when a count
// leads past it.
void read_fillet_stacks(int model, int fillet, int *radius_stack, int *number_stack, int *edge_stack, int *ier);
// Neutral element, angle and pulling direction of a draft; ier 0, 1, or the
// neutral element's resolution code.
void read_draft_data(int model, int draft, int *neutral, double *angle, double direction[3], int *ier);
// The feature's org from the plane the element names.
void read_feature_position(int model, int element, GCO_block_struct *block, int feature, int *ier);
void resolve_functional_surface(int model, int element, int *support, int *flag, int *kind, int *ier);
// Chamfer constraints (types, first and second reals, malloc'ed for the
// caller); ier 0, or 1 without its sub-record or when a count leads past it.
void read_chamfer_data(int model, int chamfer, int *count, int **types, double **reals1, double **reals2, int *ier);
// Kind, number and matrix (rows of the 3x3 part, then the translation) of
// a transform; kind -1 unless the read sets it.
void read_transform_data(int model, int solid, int transform, int *kind, int *number, double matrix[12], int *ier);

// ============================================================================
// History division
// ============================================================================

// The first candidate not yet taken that shares a vertex with the edge
// (taken then), or -1.
int next_tangent_edge(const GCO_block_struct *block, int edge, int count, const int *candidates, unsigned char *taken);
