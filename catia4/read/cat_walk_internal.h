// What the workspace walks of the read leg share among themselves: the
// element properties of one walk step, the modes of the general element
// path, the checks on slots and on the element-to-entity map, and the
// helpers that register an entity read from an element. Not for the element
// readers of other subsystems, which see cat_traverse.h.
#pragma once

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_traverse.h"

// The raw element buffer starts at this many doubles.
constexpr int CAT_XMAT_START = 5000;
// Free slots kept in front of a reader that may append several entities of
// an element (texts, members, bodies) before it can say how many.
constexpr int CAT_READER_HEADROOM = 64;

// What next_entity says of one element.
struct Cat_element_props {
    int jent;
    int type;
    int subtype;
    int lmat;
    int layer;
    int sho;
    int colour;
    int colour_default;
    int plane;  // background plane of a drafting element, 0 none
};

// How the general element path registers the entity in the calling walk.
struct General_path_mode {
    char usage;            // 'n' standalone, 'g' member of a detail
    bool place_on_plane;   // drawing elements go onto their background plane
    int visibility;        // 0 none, 1 required, 2 when drafts are read (a failure is only reported)
    bool record_gco_id;    // the element-to-entity map gets the slot
};

// element in 1 .. the map's highest index (entry 0 holds minus it).
bool gco_ids_has(const int *gco_ids, int element);
void set_gco_id(int *gco_ids, int element, int slot);
// At least need free slots behind num_ents, growing the block (3 x num_ents
// or more); false when it cannot.
bool ensure_free_slots(GCO_block_struct *block, int need, int nviews, int *views);
// An entity and its header into a free slot (no relations or attributes
// yet), with its source id.
void place_gco_entity(Gco_data *slot, void *entity, Gco_entity_header *header, int he_id);
// The slot back to a free one (everything it held freed).
void release_gco_slot(Gco_data *gco_data, int slot);
// The "no room" ERROR line and the read-error flag; -2.
int report_block_full(int element);
// cnode or ppoint: every entity read from an element carries its ident.
bool use_ident_tags(void);
void add_ident_tag(int element, Gco_data *gco_data, int slot);
// The same, keeping the ident read in ident (CAT_TITLE_SIZE bytes): its length.
int add_ident_tag_read(int element, Gco_data *gco_data, int slot, char *ident);
int colour_as_rgb(int model, int colour);
// The element's raw data into the buffer (grown to lmat); the reader's ier.
int read_cat_xmat(int model, int element, int lmat, Cat_xmat *xmat);
// The entities a pipe's data array can make at most (curve and pipe per
// segment, a detail and a ditto per group), from its segment count bounded
// by lmat.
int pipe_entity_bound(const double *xmat, int lmat);
// The 3D texts attached to an element, appended behind num_ents.
void read_element_texts(int model, int element, int layer, int colour, int type, GCO_block_struct *block,
                        int nviews, int *views);
// The class entry of an element type; for curves and surfaces the bits
// that choose how B-spline (2) and NURBS (4) elements are read.
int mask_class_entry(int type, int subtype);
// The secondary type a curve or surface is decoded with under its class entry.
int decode_subtype(int type, int subtype, int entry);
bool is_drawing_element(int type);
// next_entity from e->jent into the fields of e; its code.
int next_element(int model, Cat_element_props *e);
// A 3D axis system into the next slot with its map entry, he_id and READ
// line: 0 made (*slot), 1 the default axis (nothing made), -1 the element
// failed, -2 the block is full (reported).
int read_axis_element(int model, const Cat_element_props &e, char usage, Cat_xmat *xmat, GCO_block_struct *block,
                      int *gco_ids, int nviews, int *views, int *slot);
// The general path of one element: 0 read (slot out), 1 masked out, -1 the
// element failed (the caller reports it), -2 the block is full (reported).
int read_general_element(int model, const Cat_element_props &e, const General_path_mode &mode, Cat_xmat *xmat,
                         GCO_block_struct *block, int *gco_ids, int nviews, int *views, int *slot);

// ---- bounded workspace walks ----------------------------------------------------------------

// No workspace holds more elements than the model has INDEX records; a walk
// that makes that many steps goes round a damaged ring.
int cat_walk_bound(void);

// Steps the entity search over the current workspace for the wanted types,
// calling visit(element) for each element found until visit returns false.
// 0 at the workspace's end or when visit stopped it, the search's code, or
// 1991 (walk bound reached) after cat_walk_bound() elements. *highest, when
// not null, is raised to each element before the next step.
template <class Visit>
int walk_workspace(int model, int ntyp, const int *types, int *highest, Visit visit)
{
    const int spare = 0;
    int previous = 0;
    // A count cut at a fixed number of steps would size a large detail's
    // read too small; the INDEX records bound every sound walk.
    const int bound = cat_walk_bound();
    for (int step = 0; step < bound; ++step) {
        if (highest && previous > *highest) *highest = previous;
        int element = 0, end = 0, ier = 0;
        gisetl(&model, &ntyp, types, &spare, &previous, &element, &end, &ier);
        if (ier != 0) return ier;
        if (end) return 0;
        if (!visit(element)) return 0;
        previous = element;
    }
    return CAT_IER_BOUND;
}

// ---- detail nesting ----------------------------------------------------------------------------

// The details being counted or read, outermost first. A detail already on
// the stack (a ditto that places its own detail, directly or through
// others) or a stack at its limit is refused with an ERROR line.
bool enter_detail(int workspace);
void leave_detail(void);
