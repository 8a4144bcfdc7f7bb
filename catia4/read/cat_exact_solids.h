// Exact (B-rep) solids of the CATIA V4 read leg: a standalone face as a
// one-face body, a volume as a closed or open B-rep solid, a skin or the
// skins of an Skd element as open solids, the bodies of a SOLIDE, and the
// volume, import and macro primitives of a CSG history. The whole-workspace
// passes that hand these elements over (read_solide_gco, read_vol_gco,
// read_skin_gco, read_fac_gco) are declared with the other passes in
// cat_decode.h; RD_skin_CATIA and RD_face_tsurf_CATIA (a face element as a
// one-face open solid; after a failed face read or loop repair only its
// surface and curves stay, moved down to *num_ents) with the primitive
// readers in cat_solids.h.
//
// Boundary lists, shell tables and body lists come from an untrusted file:
// each is checked against the element it belongs to, every walk is bounded,
// and an element that does not add up fails alone with its message, its
// records emptied and its map entries back at -1, while the pass goes on.
// The faces themselves are read by the face reader (cat_faces.h).
#pragma once

#include "catia4/read/cat_solids.h"
#include "gco/gco.h"

// ============================================================================
// Room in the block
// ============================================================================

// The block the read leg is filling. Readers that get only its entity array
// compare that array with this block's to learn how many slots they may
// write; the passes and the traversal set it. Null outside a read.
extern GCO_block_struct *&cat_exact_block;
// Sets cat_exact_block for a scope and puts the previous one back after it.
struct Exact_block_scope {
    GCO_block_struct *kept;
    explicit Exact_block_scope(GCO_block_struct *block) : kept(cat_exact_block) { cat_exact_block = block; }
    ~Exact_block_scope() { cat_exact_block = kept; }
    Exact_block_scope(const Exact_block_scope &) = delete;
    Exact_block_scope &operator=(const Exact_block_scope &) = delete;
};

// Slots of gco_data the exact-solid readers may write: the allocation of
// cat_exact_block when gco_data is its array, else unbounded (a caller that
// sized the array itself).
int exact_read_room(const Gco_data *gco_data);
// Steps a walk of an element's boundary list can make: its link count. A
// walk that goes on beyond it is going round a damaged list.
int boundary_walk_bound(int element);
// Edges of a face's boundary list (walk bounded); -1 when it cannot be
// walked.
int count_face_edges(int model, int face);
// The slots an element's faces may need when read: per face its worst case
// (and a body of its own when standalone), plus the element's own record.
// The members of a group of skins (an Skd) are walked one level down.
int exact_slots_needed(int model, int element, bool standalone, int depth = 0);

// ============================================================================
// Volumes
// ============================================================================

// Result codes of RD_volume_CATIA beside 0 (closed solid) and the open-solid
// statuses 1 to 4.
constexpr int VOLUME_FACES_LEFT_OUT = -2;
constexpr int VOLUME_FACE_INFO_FAILED = -19;
constexpr int VOLUME_NOT_A_FACE = -20;

// A volume element (standalone, or a body of a SOLIDE) as a B-rep solid at
// slot *num_ents; colour is the caller's colour index for it.
int RD_volume_CATIA(int model, int volume, int *gco_ids, int colour, Gco_data *gco_data, int *num_ents);
// The faces of a volume not yet read, each as a one-face body. 0, -1 walk
// error, -19, -20.
int RD_volume_faces_CATIA(int model, int volume, int *gco_ids, Gco_data *gco_data, int *num_ents);
// Map entries of the elements behind records from .. to-1 back to -1.
void reset_gco_ids(Gco_data *gco_data, int from, int to, int *gco_ids);

// ============================================================================
// Skins and Skd elements
// ============================================================================

// Every shown skin of an Skd element through RD_skin_CATIA: 0 when one or
// more were read, 4351 or 0 (no elements), 4352 (all hidden), -19, -1.
int RD_skd_CATIA(int model, int skd, int colour, int colour_default, int *gco_ids, Gco_data *gco_data,
                 int *num_ents, double *sum);

// ============================================================================
// SOLIDE bodies
// ============================================================================

// Bodies of a SOLIDE: the count, or -1 when its INDEX record or its body
// list's is too short or it has no body list.
void count_solid_bodies(int solid, int *count);
// As count_solid_bodies; ids (room for capacity entries) gets the bodies'
// element ids in link order.
void list_solid_bodies(int solid, int *count, int *ids, int capacity);
// Marks the faces, support surfaces and edge curves of a SOLIDE that is not
// read as consumed. 0.
int set_nosolide_gco(int model, int solid, int *gco_ids);

// ============================================================================
// Volume, import and macro primitives (with those in cat_solids.h)
// ============================================================================

// The volume element of an import primitive: 0, or -1 without a local solid.
int find_import_volume(int model, int solid, int primitive, int *volume);
// The stand-in for the interface call that deletes an element: *ier -1.
void catia_call_unavailable(const int *model, const int *element, int *ier);

