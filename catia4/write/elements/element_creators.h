// The element creators of the CATIA V4 writer for surfaces, planes, faces,
// skins, volumes, solides, dittos, csts and axis systems, and the small
// record routines of a solide chain: each puts one entity's element data
// together and hands it to the element writers of the record layer, which
// return the new element's number (its DATA position).
//
// Every creator takes the model number first (always 1, passed on) and
// returns 0 or a code; element numbers come back through int arrays of two
// (or three for a volume): the second slot holds the repeat-pass element
// that a solid being written adds.
#pragma once

#include <cstdint>
#include <cstdio>

#include "gco/gco.h"

struct Gco_psurface;
struct Gco_srevolution;
struct Gco_tcylinder;
struct Gco_plane;
struct Gco_ditto;
struct Gco_cst;
struct Gco_espace;

// ---- surfaces and planes --------------------------------------------------------------------

constexpr int SURFACE_PATCHES_FAILED = 9001;
constexpr int SURFACE_TYPE_UNKNOWN = 9002;

// nurbs: 1 lets a truly rational NURBS psurface go out as a NURBS element;
// the patch counts are set only when it goes out as polynomial patches.
int create_catia_surface(int model, Gco_psurface *psurface, int nurbs, int element[2], int *patches_u,
                         int *patches_v);
// The generator curve is written; the surface itself has no element here
// (-1, element 0); an unsupported generator or axis gives 0 and element 0.
int create_catia_srev(int model, const Gco_srevolution *srev, int *element);
int create_catia_tcyl(int model, const Gco_tcylinder *tcyl, int *element);
// element[0] on entry: 0 a standalone plane, non-zero a face's support plane.
int create_catia_plane(int model, const Gco_plane *plane, int element[2]);

// The knot data of one direction of a NURBS psurface: from the stored knots
// (poles + degree - 1 of them) the full vector (poles + degree + 1 values),
// the distinct values within 1e-6 and, per distinct value, the 1-based
// position of its last occurrence in the full vector. full and mult hold
// poles + degree + 1 entries. 0, or -1 for fewer than two poles or a
// negative degree.
int nurbs_knot_data(const double *stored, int poles, int degree, double *full, int *mult, int *distinct,
                    double *start, double *end);
// The orthonormal frame of a plane element from a plane's two axes.
void plane_element_frame(const double u_in[3], const double v_in[3], double u[3], double v[3]);

// ---- faces, skins, volumes and faceted solids -----------------------------------------------

constexpr int FACE_WITHOUT_EDGES = 2000;
constexpr int VOLUME_AS_SKIN = -5;
constexpr int VOLUME_FAILED = -99;

// subordinate: 0 a standalone face, 1 a face of a skin or volume.
int create_catia_face(int model, Gco_data *gco_data, int face, int subordinate, int element[2]);
// A copy of the current tag (use_tag on and one set), else null; the
// restore makes it current again and frees it, or clears the tag.
char *save_element_tag(void);
void restore_element_tag(char *saved);
// The element's identifier (length 0 when it has none), at most 80
// characters and a terminator in text.
void get_element_ident(int model, int element, int *length, char *text, int *status);
void create_catia_skin(int model, int *count, const int *faces, const double *zeros, const int *orientations,
                       int *skin, int *status);
// element: the VOLume, then its repeat-pass companions. 0, -1 (memory),
// VOLUME_AS_SKIN, VOLUME_FAILED.
int create_catia_volume(int model, GCO_block_struct *block, int brep, int element[3]);

// ---- dittos, solides, csts and axis systems -------------------------------------------------

constexpr int ISOLATED_SOLID_FAILED = 1994;

// The twelve placement values of a ditto: its matrix by rows times its
// scale, then its translation.
void ditto_placement(const Gco_ditto *ditto, double placement[12]);
int create_catia_ditto(int model, const Gco_ditto *ditto, int detail_element, int *element);
int create_catia_ditto_identity(int model, int detail_element, int *element);
void create_catia_isolated_solid(int model, const int volume[3], int *solid, int *status);
// What one cst point's constraint code takes of its data: its first
// direction (code 100), its next direction (10), its curve value (1).
struct Gco_cst_point;
void split_cst_constraints(const Gco_cst_point &point, double first[3], int *has_first, double second[3],
                           int *has_second, double *value, int *has_value);
int create_catia_cst(int model, const Gco_cst *cst, int *element);
// 2 when the espace's third row runs against x cross y, else 0.
int axis_handedness(const Gco_espace *espace);
int create_catia_axis(int model, const Gco_espace *espace, int *element);

// ---- solide chain records -------------------------------------------------------------------

// The 16-byte DATA record that stands for a record with nothing of its own.
int make_link_data_record(uint8_t **record, int *size);
// kind 1 the model's chain header (positions from the model's anchors),
// 2 a detail's; links it between previous and next in the INDEX stream.
int make_chain_index_record(int kind, int previous, int next, uint8_t **record, int data_size);
// 0 read (or a short read without end of file or error), -1 end of file,
// -99 read error.
int read_record_block(void *buffer, int length, FILE *file);
