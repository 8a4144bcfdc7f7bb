// Exact (B-rep) faces of the CATIA V4 read leg and what joins them into
// solids: the face reader with its base surface, edge curves, edge records,
// loops and vertices; the loop direction checks and repairs; the element data
// of volumes, skins and Skd elements; the topology that pairs the edges of
// independently read faces, merges their vertices, groups them into shells
// and orients them; and the surface check of a face by facetting.
//
// Faces, loop tables, boundary lists and sub-records come from an untrusted
// file: every count is checked against the data it was read from, every
// boundary and ring walk is bounded, and a damaged face is dropped with its
// message while its base surface and curves stay as standalone geometry.
// The volume, skin and standalone-face readers that call these routines are
// elsewhere.
#pragma once

#include "gco/gco.h"

struct Ogl_fsurf;

// ============================================================================
// Face reader
// ============================================================================

// Run-wide reader state shared with the callers of the face reader: the
// first GCO id of the item (volume, skin or standalone face) being read. A
// curve or edge mapped below it belongs to an earlier item and is read again.
extern int &item_start;

// Outcomes of RD_face_CATIA beside its failure codes.
constexpr int FACE_READ_DROPPED = -100;
constexpr int FACE_READ_NO_MEMORY = -5000;

// Slots a face may use beyond ngco: base surface, face, and per edge a
// curve, the edge record and a vertex; a standalone face's repairs add up to
// three per repaired entry. Callers make room for this before the call.
inline int face_slots_needed(int edges, bool standalone)
{
    return 2 + 3 * edges + (standalone ? 3 * edges : 0);
}

// The loop table of a face's data array (lmat doubles): its total edge
// count and *nloops, or -1 when the table does not fit the array or holds
// impossible counts.
int loop_table_total(const double *xmat, int lmat, int *nloops);

// One exact face into slots from *ngco on: its base surface, per edge its
// curve (when not yet read in this item) and edge record, the face and one
// vertex per edge. 0 made; -100 dropped (base surface and curves left as
// standalone geometry, usage 'n'); other negatives fail. *ngco is written
// back on 0 and -100 only. face_mass_sum may be null.
int RD_face_CATIA(int model, int face, int lmat, int layer, int solid, int *gco_ids, Gco_data *gco_data, int *ngco,
                  double *face_mass_sum);
// The face's base surface into slot *ngco; *support in: its element, out:
// its GCO id. 0 or -1, -3, -4, -5, -6.
int util_face_srf(int model, int *support, int layer, int *gco_ids, Gco_data *gco_data, int *ngco);
// An edge's geometric curve unless already read in this item; *curve in:
// its element, out: its GCO id. The work buffer grows as needed. 0, -11, -12.
int util_face_crv(int model, int *curve, int layer, double **work, int *work_size, int *gco_ids, Gco_data *gco_data,
                  int *ngco);
// The face edge record (a uv pcurve under an edge header) into slot *ngco.
// 0, -1, -9, -10, -13.
int util_dr_edge(int model, int edge, int surface_id, int curve_id, int layer, double **work, int *work_size,
                 int *gco_ids, Gco_data *gco_data, int *ngco);
// A 3D curve computed from an edge record's uv curve into slot *ngco: 0 made,
// 1 the uv curve maps to one point, other values fail.
int util_create_face_crv(int surface_id, int edge_record, double tol, Gco_data *gco_data, int *ngco);
// The edge of the adjacent face that matches edge (the interface's own
// computation): the walk from previous (or from the edge when 0).
void cisedg(int edge, int previous, int *nextaddr, int *is_edge, int *icend, int *ier);
// With the cont option: the edge record's uv poles mapped from patch indices
// onto the knot values of its psurface base. 0, or -1 with every pole
// untouched when a pole's parameter is not finite or beyond the int range.
int remap_edge_uv_to_knots(Gco_data *gco_data, int surface_id, int edge_record);
// The two ids a uv pcurve carries: its face's base surface and its edge's 3D
// curve (0: none). which: 1 surface, 2 curve.
void get_edge_uv_ids(const Gco_pcurve *pcurve, int *surface_id, int *curve_id);
void set_edge_uv_id(Gco_pcurve *pcurve, int which, int id);

// ============================================================================
// Face loops and their repair
// ============================================================================

// The GCO face at slot *ngco from the loop table and the edge records, its
// loops oriented, edge records turned into edges, one vertex per edge. 0, or
// -1 after the face was given up.
int build_face_loops(const double *xmat, int *ngco, int layer, int solid, const int *edge_records,
                     Gco_data *gco_data, int *gco_ids);
int create_face_edges(int n, Gco_face *face, int face_id, Gco_data *gco_data);
// Reconciles a vertex with its curves and moves the curve ends onto their mean.
void settle_vertex(Gco_data *gco_data, int vertex);
int reconcile_vertex_curves(Gco_data *gco_data, int vertex, double tol);
void fix_face_surface_degeneracy(Gco_data *gco_data, int face, double tol);
void remove_degenerate_psurface_bands(Gco_psurface *psurface, double tol);
// Repairs of a face read on its own: one-edge loops split in two, degenerate
// entries whose ends lie apart in 3D filled with real edges. 0 or -1.
int split_single_edge_loops(int face, Gco_data *gco_data, int *ngco);
int fill_degenerate_loop_edges(int face, Gco_data *gco_data, int *ngco);
int find_uv_param_of_point(Gco_data *gco_data, int surface, Gco_pcurve *pcurve, const double point[3], double *s);

// ============================================================================
// Loop directions
// ============================================================================

int check_face_loop_directions(Gco_face *face, Gco_data *gco_data);
// The area term of a uv curve as the loop checks take it: sum of
// (x_i - x_i-1)(y_i-1 + y_i), positive for a clockwise run, over the poles
// of an untrimmed curve of degree 1, else over points evaluated along it.
// Its own rules, not those of the face-edge builder's routine of that name
// (brep/face_edge.h), which these checks were measured against. 0 or -1.
namespace cat_faces {
int uv_curve_area_term(Gco_pcurve *uv_curve, double *term);
}
int reverse_pole_array(Gco_pcurve **pcurve);
int check_single_loop_closure(Gco_data *gco_data, int curve);
int match_curve_ends(const double a[6], const double b[6], double tol, int *da, int *db);
int match_point_to_curve_ends(const double x[3], const double e[6], double tol, int *d);
int match_curve_between(const double a[6], const double b[6], const double c[6], double tol, int *da, int *db);

// ============================================================================
// Volume, skin and Skd element data
// ============================================================================

// Per face position of a volume its colour index + 1, or 0; *colours is
// allocated here (free it). ier 0, -1 not a volume, -2 no colour sub-record,
// -3 unreadable or inconsistent with its length.
void read_volume_face_colours(int model, int volume, int *nfaces, int **colours, int *ier);
// The volume's shells: faces per shell, face elements in boundary order and
// per face 1 (same sense) or 2 (reversed). The arrays hold capacity entries;
// ier 0, -1 no shell data, -2 counts beyond the sub-record or the capacity.
void get_volume_shells(int model, int volume, int *nshells, int *faces_per_shell, int *face_elements, int *senses,
                       int *ier, int capacity);
// Result stacks of a skin's faces, signs and offsets (0 when not made).
void get_skin_faces(int model, int skin, int *face_stack, int *sign_stack, int *offset_stack, int *ier);
// *element_stack in: the Skd element, out: the stack of its skins. ier 0,
// SKD_EMPTY, SKD_NONE_SHOWN (nothing qualified), or the failing call's code.
constexpr int SKD_EMPTY = 4351;
constexpr int SKD_NONE_SHOWN = 4352;
int get_skd_skins(int model, int mode, int all, int *element_stack, int *ier);

// ============================================================================
// Volume and skin topology
// ============================================================================

int pair_volume_edges(int nfaces, const int *faces, Gco_data *gco_data, int n, int *gco_ids);
int util_skin_sort(int nfaces, const int *faces, Gco_data *gco_data, int n);
int curves_identical(Gco_data *gco_data, int a, int b);
// *faces_per_shell is allocated here and owned by the caller.
int sort_faces_into_shells(int nfaces, const int *faces, Gco_data *gco_data, int n, int *nshells,
                           int **faces_per_shell);
int orient_shell_faces(int nfaces, const int *faces, Gco_data *gco_data, int n);
int close_shared_face_surfaces(int nfaces, const int *faces, Gco_data *gco_data);
int check_volume_domains(Gco_data *gco_data, int solid, const unsigned char *domain, int length);
int check_volume_orientation(Gco_data *gco_data, int solid);

// ============================================================================
// Surface check by facetting
// ============================================================================

int surf_check_face(int model, Gco_data *gco_data, int face);
int check_face_facet_points(int model, Gco_data *gco_data, int face, Ogl_fsurf *facets);
// Closes the surface-check file at the end of a model read.
void close_surf_check_file(void);

// Run-wide state of this file's routines back to its start.
void reset_cat_face_state(void);
