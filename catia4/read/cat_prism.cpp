// The prism (a planar contour, possibly with holes, swept along a direction
// between two limit planes, read as a linear sweep primitive), the pyramid
// (a contour joined to an apex), the pipe (a circle swept along a centre
// line of curves) and the vase (a profile turned about an axis
// in its plane, read as a rotational sweep primitive).
//
// Curve counts are checked against the definition sub-record and the
// prism's INDEX links before any curve is named; the reader fills no slot
// beyond the room the dispatch made.
#include "catia4/read/cat_solids.h"
#include "catia4/read/cat_read_state.h"
#include "catia4/read/cat_features.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_elements.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_walk_internal.h"
#include "gco/entities.h"
#include "gco/features.h"
#include "gco/freeform.h"
#include "gco/topology.h"
#include "gco/vector.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

// Highest number of entity slots the readers here may fill, bound by reference to the shared read
// state so that a limit changed there is seen at once. Slot checks compare *num_ents plus the
// slots about to be filled with it. Each RD_ reader fetches the stored definition, converts the
// contour curves into slots, places and chains them, and last appends one solid entity that refers
// to those slots by id.
int &cat_primitive_room = cat_read_state.solids.primitive_room;

namespace {

// Kind of sub-record that the get_ functions below look up for a primitive's definition.
constexpr int DEFINITION_KIND = 14;
// INDEX word of the first contour curve link; linked_element counts from the same place, its link
// 1 being word 10.
constexpr int FIRST_CURVE_WORD = 10;

// Word w counts 4-byte words after the sub-record's first 8 bytes. The length is in 8-byte units
// and includes that first unit, so a length of 4 leaves 3 units, which is words 0 to 5; w = 6
// gives 7 > 6 and is refused before anything is read.
bool sub_word(const Cat_subrecord_head &head, int w, int *value)
{
    if (w < 0 || w + 1 > 2 * (head.length - 1)) return false;
    return read_block_word(CAT_BLOCK_DATA, head.address + 8 + 4 * w, value) == 0;
}

// Position w still counts 4-byte words, while each real takes two of them: three reals at word 6
// cover words 6 to 11. The values come back in the model's stored form and must go through
// decode_model_double before any arithmetic.
bool sub_reals(const Cat_subrecord_head &head, int w, int n, double *stored)
{
    if (w < 0 || w + 2 * n > 2 * (head.length - 1)) return false;
    return get_block_items(CAT_BLOCK_DATA, 1, head.address + 8 + 4 * w, 8 * n, stored) == 0;
}

// Element numbers of the n contour curves the primitive's INDEX record
// names from word 10 on; false when it has fewer links or one is broken.
bool linked_curves(int primitive, int n, int *curves)
{
    // The position is in words, so the link count call gets it times 4 and the record length,
    // counted in double words, is doubled for the comparison.
    const int index = get_elem_index_word(primitive);
    const int links = index < 0 ? -1 : get_index_link_count(4 * index);
    // Both the link count and the record length must cover all n links before the first is
    // followed. With n = 4 the record needs at least 14 words, 10 to 13 being the links. An n of 0
    // passes when the index exists.
    if (n < 0 || index < 0 || links < n || 2 * get_index_record_length(index) < FIRST_CURVE_WORD + n) return false;
    for (int k = 0; k < n; ++k) {
        // Two hops are needed: the link leads to the curve's own INDEX record, and word 5 of that
        // record leads to the element. A failure here leaves the entries already written in
        // curves, so callers must not use the list after false.
        const int curve = get_index_ptr(index, FIRST_CURVE_WORD + k);
        const int w = curve < 0 ? -1 : get_index_ptr(curve, 5);
        if (w < 0) return false;
        // Turns a zero-based word position into a one-based element number at two words per
        // element: position 0 is element 1, position 6 is element 4.
        curves[k] = (w + 2) / 2;
    }
    return true;
}

// Most callers pass a unit vector as one argument, which makes the result a signed distance or a
// cosine.
double dot3(const double *a, const double *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A layer that cannot be read becomes layer 0 instead of failing the primitive.
int primitive_layer(int model, int primitive)
{
    int layer = 0, ier = 0;
    cirlay(&model, &primitive, &layer, &ier);
    return ier == 0 ? layer : 0;
}

// The curve and source lists of a contour primitive (nbct entries each,
// replaced as composite curves are expanded).
struct Contour_lists {
    // Both pointers may be replaced while the primitive is read, since the expansion and
    // conversion steps take their addresses. They must therefore come from the malloc family,
    // which realloc and free expect.
    int *curves;
    int *sources;
    // At least one entry is asked for even when nbct is 0 or less, so that a null pointer means a
    // failed allocation and ok() can test for just that.
    explicit Contour_lists(int nbct)
        : curves(static_cast<int *>(std::calloc(static_cast<size_t>(nbct > 0 ? nbct : 1), sizeof(int)))),
          sources(static_cast<int *>(std::calloc(static_cast<size_t>(nbct > 0 ? nbct : 1), sizeof(int))))
    {
    }
    // Frees whatever the pointers hold at the end, which need not be the blocks the constructor
    // allocated.
    ~Contour_lists()
    {
        std::free(curves);
        std::free(sources);
    }
    // A copy would hold the same pointers and free them a second time.
    Contour_lists(const Contour_lists &) = delete;
    Contour_lists &operator=(const Contour_lists &) = delete;
    bool ok() const { return curves && sources; }
};

// The contour curves of a primitive as GCO curves: composite curves
// expanded (five levels at most), every curve converted, and the list made
// the consecutive ids from the first one made when pieces were added. 0, or
// -1 with ier as the failing step set it. The two steps stay apart because
// the sweep traces the list between them.
int expand_contour_curves(int model, int nbdom, int *counts, int **curves, int **sources, int nbct, int *ier)
{
    // Before expansion every curve is its own source; the copy has to be made first because the
    // passes rewrite both lists.
    for (int k = 0; k < nbct; ++k) (*sources)[k] = (*curves)[k];
    int changed = 1;
    // Each pass may bring up composites nested in the ones it expanded, so passes repeat until one
    // reports no change. Reaching the fifth pass with changes still reported is not an error.
    for (int pass = 0; pass < 5 && changed; ++pass)
        if (util_chk_ccv(model, nbdom, counts, curves, sources, &changed, ier) != 0) return -1;
    return 0;
}

// The list enters holding element numbers and is meant to leave holding slot ids. The counts must
// already be those after expansion, while nbct must still be the count before it, because the
// difference is how growth is noticed.
int convert_contour_curves(int model, int nbdom, int *counts, int **curves, int *sources, int nbct, int *gco_ids,
                           Gco_data *gco_data, int *num_ents, int *ier)
{
    // Taken before the conversion, which moves *num_ents past the slots it fills.
    const int first_id = *num_ents;
    if (read_contour_curves(model, nbdom, counts, *curves, sources, gco_ids, gco_data, num_ents, cat_primitive_room,
                            ier) != 0)
        return -1;
    int total = 0;
    for (int d = 0; d < nbdom; ++d) total += counts[d];
    // Growth means composites were expanded. With nbct = 3, counts now adding up to 5 and first_id
    // = 20, the list becomes 20, 21, 22, 23, 24. Without growth the list stays as
    // read_contour_curves left it.
    if (total > nbct) {
        // The result goes into a local first: when realloc fails the old block is still valid, and
        // *curves must keep pointing at it so that the owning Contour_lists can free it.
        int *rebuilt = static_cast<int *>(std::realloc(*curves, sizeof(int) * static_cast<size_t>(total)));
        if (!rebuilt) {
            *ier = CAT_IER_NO_MEMORY;
            return -1;
        }
        *curves = rebuilt;
        // The entire list is written anew, including the entries that were there before the
        // growth, so the domains stay in order with no gaps between them.
        for (int k = 0; k < total; ++k) rebuilt[k] = first_id + k;
    }
    return 0;
}

// Runs both steps for the readers that trace nothing in between. The same nbct goes to each, so it
// stays the count before expansion while counts is updated in place.
int load_contour_curves(int model, int nbdom, int *counts, int **curves, int **sources, int nbct, int *gco_ids,
                        Gco_data *gco_data, int *num_ents, int *ier)
{
    if (expand_contour_curves(model, nbdom, counts, curves, sources, nbct, ier) != 0) return -1;
    return convert_contour_curves(model, nbdom, counts, curves, *sources, nbct, gco_ids, gco_data, num_ents, ier);
}

// A psol of the kind holding the record in the next slot; false with the
// record freed when it cannot be stored.
template <class Record>
bool append_psol(Gco_data *gco_data, int *num_ents, int kind, Record *record, void (*free_record)(Record **),
                 int layer, int solid)
{
    // A null record, left by a create call that failed, is turned down here along with a full slot
    // table, so callers can pass the result of their create call without testing it. Ownership of
    // the record passes to this function in every outcome.
    if (!record || *num_ents + 1 > cat_primitive_room) {
        free_record(&record);
        return false;
    }
    Gco_psol *psol = create_psol(2600, kind);
    if (psol) psol->data = record;
    if (!psol || !store_solid_entity(gco_data, *num_ents, psol, 29, layer, solid)) {
        // The record is detached before the psol is freed, so free_record below is the one place
        // that releases it.
        if (psol) psol->data = nullptr;
        free_psol(&psol);
        free_record(&record);
        return false;
    }
    // The count moves only after the slot is stored, so a failed store leaves *num_ents as it was
    // and the slot outside the counted range.
    ++*num_ents;
    return true;
}

}  // namespace

// Definition layout as read here: the sweep vector in words 6 to 11, two plane equations of four
// reals in words 12 to 27, and from word 36 a run of 16-bit numbers holding the domain count
// followed by the curve count of each domain. The sweep and limits are returned in stored form for
// the caller to decode. The outputs are only meaningful when *ier is 0.
void get_prism_data_catia(const int *, const int *, const int *primitive, int *nbdom, int *counts, int *curves,
                          int capacity, double *sweep, double *limit1, double *limit2, int *ier)
{
    *ier = 0;
    Cat_subrecord_head head{};
    int owner = -1;
    *ier = find_primitive_subrecord(*primitive, DEFINITION_KIND, &head, &owner);
    if (*ier != 0) return;
    int word = 0;
    if (!sub_word(head, 36, &word)) {
        *ier = CAT_IER_BROKEN;
        return;
    }
    *nbdom = static_cast<int>((static_cast<unsigned>(word) >> 16) & 0xFFFF);
    if (*nbdom > capacity) {  // every domain holds a curve; counts has room for capacity entries
        *ier = CAT_IER_BROKEN;
        return;
    }
    int total = 0;
    for (int d = 0; d < *nbdom; ++d) {
        // The domain count takes half word 0, so domain d has half word d + 1. Even positions are
        // the upper half of a word and odd ones the lower. For d = 0 that is the lower half of
        // word 36; for d = 1, position 2, it is the upper half of word 37.
        const int pos = d + 1;
        if (!sub_word(head, 36 + pos / 2, &word)) {
            *ier = CAT_IER_BROKEN;
            return;
        }
        counts[d] = static_cast<int>((pos % 2 ? static_cast<unsigned>(word) : static_cast<unsigned>(word) >> 16) &
                                     0xFFFF);
        total += counts[d];
    }
    // The total is tested first because linked_curves writes one entry per curve and knows nothing
    // of the array's size.
    if (total > capacity || !linked_curves(*primitive, total, curves)) {
        *ier = CAT_IER_BROKEN;
        return;
    }
    double equations[8];
    if (!sub_reals(head, 6, 3, sweep) || !sub_reals(head, 12, 8, equations)) {
        *ier = CAT_IER_BROKEN;
        return;
    }
    // The equations are decoded here since the frames are worked out from plain numbers. The
    // resulting frames are again in stored form, so the caller's own decoding of them is not a
    // second decoding of the same values.
    for (int k = 0; k < 8; ++k) equations[k] = decode_model_double(&equations[k]);
    if (equation_to_stored_frame(equations, limit1) != 0 || equation_to_stored_frame(equations + 4, limit2) != 0)
        *ier = CAT_IER_BROKEN;
}

// Twelve-value frames hold the origin at 0, the two axes at 3 and 6 and the normal at 9. Each
// limit is turned to face the same way as the contour plane, and *d1 and *d2 are the signed
// distances of the limit origins from that plane along its normal. Normals are expected to have
// unit length; the result is 0 in every case.
int align_limit_planes(const double plane[12], double limit1[12], double limit2[12], double *d1, double *d2,
                       int *parallel)
{
    const double *n = plane + 9;
    double *limits[2] = {limit1, limit2};
    bool both = true;
    for (double *l : limits) {
        // With unit normals this is the cosine of the angle between the limit and the contour
        // plane.
        const double c = dot3(n, l + 9);
        if (c < 0)
            for (int k = 0; k < 3; ++k) {
                // Second axis and normal are reversed together, which keeps the frame
                // right-handed: x cross -y is -(x cross y). Reversing the normal alone would turn
                // it into a left-handed one.
                l[6 + k] = -l[6 + k];
                l[9 + k] = -l[9 + k];
            }
        // A cosine within 1e-5 of 1 in size allows a tilt of about 0.26 degrees. One limit beyond
        // that is enough to make the pair count as not parallel.
        if (std::fabs(std::fabs(c) - 1) > 1e-5) both = false;
    }
    *parallel = both ? 1 : 0;
    // Nearly parallel limits take over the contour plane's axes and normal exactly, which removes
    // the small tilt. Their origins stay, so the distances below are not affected.
    if (both)
        for (double *l : limits)
            for (int k = 3; k < 12; ++k) l[k] = plane[k];
    double a[3], b[3];
    for (int k = 0; k < 3; ++k) {
        a[k] = limit1[k] - plane[k];
        b[k] = limit2[k] - plane[k];
    }
    *d1 = dot3(a, n);
    *d2 = dot3(b, n);
    return 0;
}

// Turns the plane distances into lengths along the sweep vector q, which must have unit length. On
// success q points to the side of the contour normal and *length1 is not greater than *length2.
// With distances -5 and 10 and a sweep at 60 degrees to the normal, s is 0.5 and the lengths are
// -10 and 20.
int set_prism_limits(const double plane[12], double limit1[12], double limit2[12], double q[3], double *length1,
                     double *length2, int *parallel)
{
    double d1 = 0, d2 = 0;
    align_limit_planes(plane, limit1, limit2, &d1, &d2, parallel);
    double s = dot3(q, plane + 9);
    if (s < 0) {
        // Reversing q together with s leaves the swept line the same and makes the divisor
        // positive, so the lengths keep the signs of the distances.
        for (int k = 0; k < 3; ++k) q[k] = -q[k];
        s = -s;
    }
    // The lengths are divided by s, so a sweep almost within the contour plane would make them
    // grow without bound.
    if (s < 1e-4) {
        print_progress_error("Sweep vector in plane of contour\n");
        return -1;
    }
    *length1 = d1 / s;
    *length2 = d2 / s;
    // After the flips above the two limits may come in either order along q; the record is to
    // start at the smaller length.
    if (*length1 > *length2) {
        std::swap(*length1, *length2);
        for (int k = 0; k < 9; ++k) std::swap(limit1[k], limit2[k]);
    }
    return 0;
}

// Every contour-based primitive opens the same way: contour counts, then the plane frame it was drawn in.
static bool read_contour_header(int model, int solid, int primitive, const char *what, int *nbct, int *iclos,
                                int *nbdom, double frame[9], int *ier)
{
    double stored[9];
    // The frame arrives in stored form in a local array, so the caller's frame is written only
    // after the read has succeeded.
    get_contour_data_catia(&model, &solid, &primitive, nbct, stored, iclos, nbdom, ier);
    if (*ier != 0) {
        print_progress_error("Error: reading %s contour data - solid %d\n", what, solid);
        return false;
    }
    // The nine values form three rows whose columns are origin, first axis and second axis, so the
    // origin sits at 0, 3 and 6.
    for (int k = 0; k < 9; ++k) frame[k] = decode_model_double(&stored[k]);
    return true;
}

// Builds the contour from the inside out: one record per domain, a solution over the domains, then
// the definition on the plane. The lower records are released here whatever happens, so the caller
// owns just the returned definition, or gets null when a step failed.
Gco_cont_def *make_contour_records(int nbdom, const int *counts, const int *ids, int iclos, const double plane[12])
{
    int total = 0;
    for (int d = 0; d < nbdom; ++d) total += counts[d];
    // Every curve gets a value of zero with the text "0.0". One pair of arrays serves all domains,
    // and sizing it by the total makes it long enough for the largest of them.
    std::vector<double> zeros(static_cast<size_t>(total > 0 ? total : 1), 0.0);
    std::vector<const char *> texts(zeros.size(), "0.0");
    std::vector<Gco_cont_dom *> domains(static_cast<size_t>(nbdom > 0 ? nbdom : 1), nullptr);
    bool ok = true;
    // ids holds the domains one after another and at is where the current one starts: counts of 4
    // and 2 give domain 0 the entries 0 to 3 and domain 1 the entries 4 and 5.
    for (int d = 0, at = 0; d < nbdom; at += counts[d], ++d) {
        domains[static_cast<size_t>(d)] = create_cont_dom(2600, counts[d], ids + at, zeros.data(), texts.data());
        // The loop goes on after a failure; the flag then keeps a list with a null domain from
        // reaching create_cont_sol.
        ok = ok && domains[static_cast<size_t>(d)];
    }
    Gco_cont_sol *solution = ok ? create_cont_sol(2600, nbdom, domains.data(), iclos) : nullptr;
    // Runs after failure as well, so the domains that were made are not leaked.
    for (Gco_cont_dom *&dom : domains) free_cont_dom(&dom);
    if (!solution) return nullptr;
    Gco_cont_def *def = create_cont_def(2600, 1, &solution, plane);
    free_cont_sol(&solution);
    return def;
}

// The order of steps matters: the curves must be converted before they can be split, chained and
// oriented, and the contour plane that the limits are measured from comes out of the chaining.
// From the conversion on, *ier is held at -1 and cleared only when the solid entity is stored, so
// each early return reports failure. Curve slots filled before such a return stay counted in
// *num_ents.
void RD_prism_CATIA(int model, int solid, int primitive, const double *trasfc, const double *traspa, int *gco_ids,
                    Gco_data *gco_data, int *num_ents, int *ier)
{
    int nbct = 0, iclos = 0, nbdom = 0;
    double frame[9];
    if (!read_contour_header(model, solid, primitive, "prism", &nbct, &iclos, &nbdom, frame, ier)) return;
    // The definition has a domain count of its own, allowed up to nbct, and it is compared with
    // the header's only after the counts are written. The larger of the two is therefore the size
    // needed.
    std::vector<int> counts(static_cast<size_t>(std::max({nbdom, nbct, 1})), 0);
    Contour_lists lists(nbct);
    if (!lists.ok()) {
        *ier = CAT_IER_NO_MEMORY;
        return;
    }
    // References, not copies: when expansion replaces a list, the new pointer lands in lists and
    // is freed by its destructor.
    int *&curves = lists.curves;
    int *&sources = lists.sources;
    double sweep_stored[3], limit_stored[2][9];
    int nbdom_data = 0;
    get_prism_data_catia(&model, &solid, &primitive, &nbdom_data, counts.data(), curves, nbct, sweep_stored,
                         limit_stored[0], limit_stored[1], ier);
    // A prism of no domain is damage: its contour plane would come from a
    // chain that never runs, and its sweep would hold nothing.
    if (*ier == 0 && (nbdom_data != nbdom || nbdom < 1)) *ier = CAT_IER_BROKEN;
    if (*ier != 0) {
        print_progress_error("Error: reading prism data - solid %d\n", solid);
        return;
    }
    const int layer = primitive_layer(model, primitive);
    double q[3], limits9[2][9];
    for (int k = 0; k < 3; ++k) q[k] = decode_model_double(&sweep_stored[k]);
    for (int l = 0; l < 2; ++l)
        for (int k = 0; k < 9; ++k) limits9[l][k] = decode_model_double(&limit_stored[l][k]);

    if (load_contour_curves(model, nbdom, counts.data(), &curves, &sources, nbct, gco_ids, gco_data, num_ents,
                            ier) != 0) {
        return;
    }
    *ier = -1;
    // A domain of one curve, such as a full circle, is split before chaining. One slot is reserved
    // per split and one for the solid entity: with 40 slots used and two such domains the room
    // must be at least 43. The test has to come first, as the split call is not told the limit.
    int singles = 0;
    for (int d = 0; d < nbdom; ++d) singles += counts[static_cast<size_t>(d)] == 1;
    if (*num_ents + singles + 1 > cat_primitive_room ||
        split_single_curve_domains(model, nbdom, counts.data(), &curves, gco_data, num_ents) != 0) {
        return;
    }
    double w[3];
    // The placing transform may scale the vector, so it is normalised again afterwards;
    // set_prism_limits relies on unit length when it reads a cosine from it.
    place_direction(trasfc, q, w);
    const double ww = dot3(w, w);
    // Written as a negated test so that a NaN is refused too. The bound applies to the squared
    // length, so the shortest vector accepted is about 3.2e-4 long.
    if (!(ww >= 1e-7)) {
        print_progress_error("Invalid sweep vector\n");
        return;
    }
    for (int k = 0; k < 3; ++k) q[k] = w[k] / std::sqrt(ww);

    double plane[12];
    // Domains are chained one at a time, all with the same frame, and at follows the start of each
    // in the shared list. The plane is written anew by each call, and the one from the last domain
    // is used below.
    for (int d = 0, at = 0; d < nbdom; ++d) {
        int n = counts[static_cast<size_t>(d)];
        if (chain_contour_curves(gco_data, curves + at, &n, iclos, frame, traspa, trasfc, plane) != 0) {
                return;
        }
        // Chaining may leave fewer curves than it was given, and the later domains must then move
        // down to stay contiguous. With counts 5 and 4 and one curve lost in the first, entries 5
        // to 8 move to 4 to 7.
        const int lost = counts[static_cast<size_t>(d)] - n;
        if (lost > 0) {
            int rest = 0;
            for (int e = d + 1; e < nbdom; ++e) rest += counts[static_cast<size_t>(e)];
            // Copying upwards from the front is correct here because each target lies below its
            // source.
            for (int k = 0; k < rest; ++k) curves[at + n + k] = curves[at + n + lost + k];
        }
        counts[static_cast<size_t>(d)] = n;
        at += n;
    }
    // The first domain is oriented with 1 and the others with -1, so holes run in the opposite
    // sense to the outer loop. It needs a pass of its own because the plane is final only after
    // the last domain is chained.
    for (int d = 0, at = 0; d < nbdom; at += counts[static_cast<size_t>(d)], ++d)
        orient_contour_loop(gco_data, curves + at, counts[static_cast<size_t>(d)], iclos, plane, plane, d == 0 ? 1 : -1);

    double limit1[12], limit2[12], placed1[12], placed2[12];
    // The contour plane is already in placed coordinates, so the limits are transformed as well
    // before the two are compared. The frames need their normals first, hence make_plane_frame
    // ahead of the transform.
    if (make_plane_frame(limits9[0], limit1) != 0 || transform_plane_frame(trasfc, limit1, placed1) != 0 ||
        make_plane_frame(limits9[1], limit2) != 0 || transform_plane_frame(trasfc, limit2, placed2) != 0) {
        return;
    }
    double length1 = 0, length2 = 0;
    int parallel = 0;
    // May reverse q, turn the limit frames and exchange the lengths, so the texts and the record
    // must be made after it.
    if (set_prism_limits(plane, placed1, placed2, q, &length1, &length2, &parallel) != 0) {
        return;
    }
    const Value_text t1 = format_value(length1), t2 = format_value(length2);
    Gco_cont_def *contour = make_contour_records(nbdom, counts.data(), curves, iclos, plane);
    Gco_feature_info *finfo = create_feature_info(0);
    Gco_plswp *record = contour ? create_plswp(2600, finfo, contour, q, parallel, length1, t1.text, length2, t2.text,
                                               placed1, placed2, 0, "0.0", 0, "0.0", 0, "0.0", 0)
                                : nullptr;
    // Both inputs are released whether or not the record was made; a null record then goes to
    // append_psol, which refuses it and leaves *ier at -1.
    free_feature_info(&finfo);
    free_cont_def(&contour);
    if (append_psol(gco_data, num_ents, PSOL_PRISM, record, free_plswp, layer, solid)) *ier = 0;
}

// The apex is in words 6 to 11 and the curve count in the lower half of word 20. The apex is
// returned in stored form.
void get_pyramid_data_catia(const int *, const int *, const int *primitive, int *nbct, int *curves, int capacity,
                            double *apex, int *ier)
{
    Cat_subrecord_head head{};
    int owner = -1;
    *ier = find_primitive_subrecord(*primitive, DEFINITION_KIND, &head, &owner);
    if (*ier != 0) return;
    int word = 0;
    if (!sub_word(head, 20, &word) || !sub_reals(head, 6, 3, apex)) {
        *ier = CAT_IER_BROKEN;
        return;
    }
    *nbct = static_cast<int>(static_cast<unsigned>(word) & 0xFFFF);
    // The capacity is tested before linked_curves writes into the list.
    if (*nbct > capacity || !linked_curves(*primitive, *nbct, curves)) *ier = CAT_IER_BROKEN;
}

// Same course as the prism but with a single loop and no limits: the placed apex and the oriented
// base curves make up the record, without contour records in between.
void RD_pyramid_CATIA(int model, int solid, int primitive, const double *trasfc, const double *traspa, int *gco_ids,
                      Gco_data *gco_data, int *num_ents, int *ier)
{
    int nbct = 0, iclos = 0, nbdom = 0;
    double frame[9];
    if (!read_contour_header(model, solid, primitive, "pyramid", &nbct, &iclos, &nbdom, frame, ier)) return;
    const int layer = primitive_layer(model, primitive);
    Contour_lists lists(nbct);
    if (!lists.ok()) {
        *ier = CAT_IER_NO_MEMORY;
        return;
    }
    int *&curves = lists.curves;
    int *&sources = lists.sources;
    double apex_stored[3];
    int listed = 0;
    get_pyramid_data_catia(&model, &solid, &primitive, &listed, curves, nbct, apex_stored, ier);
    // The primitive's curves must be its contour's: a count that differs is damage.
    if (*ier == 0 && listed != nbct) *ier = CAT_IER_BROKEN;
    if (*ier != 0) {
        print_progress_error("Error: reading pyramid data - solid %d\n", solid);
        return;
    }
    double apex[3], placed_apex[3];
    for (int k = 0; k < 3; ++k) apex[k] = decode_model_double(&apex_stored[k]);
    // The whole contour is one loop, whatever its domain count says.
    int count = nbct;
    if (load_contour_curves(model, 1, &count, &curves, &sources, nbct, gco_ids, gco_data, num_ents, ier) != 0) {
        return;
    }
    *ier = -1;
    // Only a closed loop made of a single curve is split; a single open curve already has two
    // distinct ends. The two slots are for the extra piece and for the solid entity.
    if (iclos == 1 && count == 1 &&
        (*num_ents + 2 > cat_primitive_room ||
         split_single_curve_domains(model, 1, &count, &curves, gco_data, num_ents) != 0)) {
        return;
    }
    // The apex goes through the same primitive transform as the contour, so both end up in one
    // coordinate system.
    place_point(trasfc, apex, placed_apex);
    double plane[12];
    if (chain_contour_curves(gco_data, curves, &count, iclos, frame, traspa, trasfc, plane) != 0) {
        return;
    }
    orient_contour_loop(gco_data, curves, count, iclos, plane, plane, 1);
    Gco_feature_info *finfo = create_feature_info(0);
    // Uses count, not nbct, because expansion, splitting and chaining may each have changed the
    // number of curves.
    Gco_prmd *record = create_prmd(2600, finfo, count, curves, placed_apex, plane);
    free_feature_info(&finfo);
    if (append_psol(gco_data, num_ents, PSOL_PYRAMID, record, free_prmd, layer, solid)) *ier = 0;
}

// ---- vase ----

namespace {

// The profile point a curve starts (or ends) at, as a pointer into its
// points; *origin the offset the point is relative to. Null when the curve
// holds no point.
double *profile_end(Gco_data &record, bool last, const double **origin)
{
    // Static so that *origin stays valid after the return; callers can add the offset without
    // asking which kind of curve they have.
    static const double none[3] = {0, 0, 0};
    *origin = none;
    if (!record.header || !record.entity) return nullptr;
    if (record.header->entity_type == 3) {
        auto *s = static_cast<Gco_string *>(record.entity);
        if (s->nsections < 1 || !s->sections) return nullptr;
        // The curve as a whole ends in its last section, so the section and the point are both
        // chosen by last.
        Gco_string_section &sec = s->sections[last ? s->nsections - 1 : 0];
        if (sec.npoints < 1 || !sec.points) return nullptr;
        // String points take three doubles each, so the last of 5 points starts at offset 12.
        return sec.points + (last ? 3 * (sec.npoints - 1) : 0);
    }
    if (record.header->entity_type == 6) {
        auto *p = static_cast<Gco_pcurve *>(record.entity);
        if (p->npoints < 1 || !p->points) return nullptr;
        *origin = p->origin;
        // Points here take four doubles each, so the last of 5 starts at offset 16, and the
        // position is the point plus the origin. The pointer is not const because
        // close_vase_profile moves end points through it.
        return p->points + (last ? 4 * (p->npoints - 1) : 0);
    }
    return nullptr;
}

// Converts a fixed 0.001 by the unit factor, so a factor of 10 gives 0.0001. A factor of zero or
// less leaves the value unconverted and avoids the division.
double vase_profile_tolerance()
{
    const double f = translator_options.units;
    return f > 0 ? 0.001 / f : 0.001;
}

}  // namespace

// Axis direction in words 6 to 11, axis point in 12 to 17, the two angles in 18 to 21 and the
// curve count in the lower half of word 30. All reals are returned in stored form.
void get_vase_data_catia(const int *, const int *, const int *primitive, int *nbct, int *curves, int capacity,
                         double *axis_point, double *axis_direction, double *start, double *end, int *ier)
{
    Cat_subrecord_head head{};
    int owner = -1;
    *ier = find_primitive_subrecord(*primitive, DEFINITION_KIND, &head, &owner);
    if (*ier != 0) return;
    int word = 0;
    double angles[2];
    if (!sub_word(head, 30, &word) || !sub_reals(head, 12, 3, axis_point) || !sub_reals(head, 6, 3, axis_direction) ||
        !sub_reals(head, 18, 2, angles)) {
        *ier = CAT_IER_BROKEN;
        return;
    }
    *nbct = static_cast<int>(static_cast<unsigned>(word) & 0xFFFF);
    if (*nbct > capacity || !linked_curves(*primitive, *nbct, curves)) {
        *ier = CAT_IER_BROKEN;
        return;
    }
    double *out[2] = {start, end};
    for (int k = 0; k < 2; ++k) {
        // The angles are stored in radians and handed on in degrees, so PI becomes 180. They are
        // encoded again because the caller decodes each value it gets from here.
        const double degrees = decode_model_double(&angles[k]) * 180 / PI;
        get_model_double(&degrees, out[k]);
    }
}

// Works in the primitive's own coordinates, before any placing. An axis tilted out of the contour
// plane is fatal, while one that is parallel but offset is repaired by moving the plane. The frame
// may thus change and has to be checked before the curves are chained in it.
int check_vase_axis(const double point[3], const double direction[3], double frame[9])
{
    double plane[12];
    if (make_plane_frame(frame, plane) != 0) {
        print_progress_error("Error: in contour plane - degenerate vectors\n");
        return -1;
    }
    const double f = translator_options.units;
    // Small or zero unit factors fall back to 0.01, which also keeps the division from blowing the
    // tolerance up.
    const double a = f > 0.1 ? 0.01 / f : 0.01;
    const double *n = plane + 9;
    const double offset[3] = {point[0] - plane[0], point[1] - plane[1], point[2] - plane[2]};
    // d_off is how far the axis point lies from the plane. d_par is the direction's component
    // along the normal, which is the sine of the tilt when the direction has unit length.
    const double d_off = dot3(offset, n), d_par = dot3(direction, n);
    if (std::fabs(d_par) > a) {
        print_progress_error("Error: in contour plane - axis is not parallel to plane\n");
        print_progress_error("Error: is %f per unit axis\n", d_par);
        print_progress_error("Invalid rotational solid\n");
        return -1;
    }
    if (std::fabs(d_off) > a) {
        print_progress_error("Error: in rotational solid definition - axis is not in contour plane\n");
        print_progress_error("Error: is %f \n", d_off);
        print_progress_error("Warning: only - continuing with corrected plane definition\n");
        // Records that the model was read with a correction although the primitive itself goes on.
        translator_options.read_errors = 1;
    }
    // Origin components sit at 0, 3 and 6, the first column of the frame. The shift is made even
    // when it is within tolerance, so the plane passes exactly through the axis point: an axis 0.2
    // above the plane moves the origin 0.2 along the normal.
    for (int k = 0; k < 3; ++k) frame[3 * k] += d_off * n[k];
    return 0;
}

// Tells whether a profile piece just runs along the axis and so would sweep no surface. Only
// pieces of exactly two points qualify, and both must be closer than e to the axis, measured along
// w, the in-plane direction across it. Empty slots and other entity types count as not on the
// axis.
int curve_on_axis(Gco_data *gco_data, int slot, const double point[3], const double w[3], double e)
{
    Gco_data &r = gco_data[slot];
    if (!r.header || !r.entity) return 0;
    if (r.header->entity_type == 3) {
        const auto *s = static_cast<const Gco_string *>(r.entity);
        if (s->nsections != 1 || !s->sections || s->sections[0].npoints != 2) return 0;
    } else if (r.header->entity_type != 6 || static_cast<const Gco_pcurve *>(r.entity)->npoints != 2) {
        return 0;
    }
    for (int last = 0; last < 2; ++last) {
        const double *origin = nullptr;
        const double *p = profile_end(r, last == 1, &origin);
        if (!p) return 0;
        const double q[3] = {p[0] + origin[0] - point[0], p[1] + origin[1] - point[1], p[2] + origin[2] - point[2]};
        // Negated so that a NaN distance counts as off the axis.
        if (!(std::fabs(dot3(q, w)) < e)) return 0;
    }
    return 1;
}

// Removes profile pieces lying on the axis, opens a closed profile where such a piece was, and
// moves ends that nearly touch the axis onto it. Updates ids, *count and *iclos, and rewrites
// direction as a unit vector within the contour plane. Expects placed coordinates and an already
// chained list, since it relies on neighbouring ids being joined.
int close_vase_profile(Gco_data *gco_data, int *ids, int *count, int *iclos, const double point[3],
                       double direction[3], const double plane[12], double closing[12])
{
    const double e = vase_profile_tolerance();
    double m[3], w[3], d[3];
    // m is the plane normal, w lies in the plane across the axis, and d is the part of the axis
    // direction within the plane. For an axis along z and a normal along y, w is -x and d is z
    // again.
    vec3_cross(plane + 3, plane + 6, m);
    vec3_cross(direction, m, w);
    const double ww = dot3(w, w);
    // Zero when the direction is null or stands at right angles to the plane, in which case no
    // across direction exists.
    if (!(ww > 0)) return -1;
    for (double &c : w) c /= std::sqrt(ww);
    vec3_cross(m, w, d);
    const double dd = dot3(d, d);
    if (!(dd > 0)) return -1;
    for (int k = 0; k < 3; ++k) direction[k] = d[k] / std::sqrt(dd);

    int n = *count;
    if (*iclos == 1) {
        int at = -1;
        // Stops at the first piece found on the axis; a closed profile is opened at one place
        // only.
        for (int k = 0; k < n && at < 0; ++k)
            if (curve_on_axis(gco_data, ids[k], point, w, e)) at = k;
        // A closed profile clear of the axis needs no closing, so it keeps its order and closed
        // flag and closing is left as the caller set it.
        if (at < 0) return 0;
        // Brings the piece on the axis to the end, where dropping it opens the loop without
        // breaking the chain: with a, b, c, d and b on the axis the list becomes c, d, a, b and
        // then c, d, a.
        std::rotate(ids, ids + at + 1, ids + n);
        --n;
        *iclos = 0;
    } else {
        // In a chained open profile only the two outer pieces are tested, as taking one from the
        // middle would leave two separate parts.
        if (n > 0 && curve_on_axis(gco_data, ids[0], point, w, e)) {
            std::copy(ids + 1, ids + n, ids);
            --n;
        }
        // n is tested again because removing the first piece may have emptied the list.
        if (n > 0 && curve_on_axis(gco_data, ids[n - 1], point, w, e)) --n;
    }
    *count = n;
    // Nothing left to turn once the pieces on the axis are gone.
    if (n < 1) return -1;
    double q[2];
    for (int end = 0; end < 2; ++end) {
        const double *origin = nullptr;
        double *p = profile_end(gco_data[ids[end ? n - 1 : 0]], end == 1, &origin);
        if (!p) return -1;
        // closing receives four points: the profile start, its foot on the axis, the profile end
        // and its foot, at offsets 0, 3, 6 and 9.
        double *s = closing + 6 * end, *foot = s + 3;
        for (int k = 0; k < 3; ++k) s[k] = p[k] + origin[k];
        const double rel[3] = {s[0] - point[0], s[1] - point[1], s[2] - point[2]};
        q[end] = dot3(rel, w);
        for (int k = 0; k < 3; ++k) foot[k] = s[k] - q[end] * w[k];
        // An end within tolerance is moved onto the axis in the stored curve itself. The shift is
        // a difference, so it applies to the point without regard to the curve's origin. The copy
        // in closing keeps the position from before the move.
        if (std::fabs(q[end]) < e)
            for (int k = 0; k < 3; ++k) p[k] -= q[end] * w[k];
    }
    // Compares the two feet, not the ends themselves, so it measures the distance between the ends
    // along the axis.
    const double gap[3] = {closing[3] - closing[9], closing[4] - closing[10], closing[5] - closing[11]};
    if (dot3(gap, gap) < e * e && q[0] > e && q[1] > e) {
        print_progress_error("Error: in open contour closure - end points coincident\n");
        print_progress_error("Invalid rotational solid\n");
        return -1;
    }
    return 0;
}

// The axis is checked in the primitive's own coordinates first, because the corrected frame is
// what the curves are chained in. Axis and profile are then placed, the profile is trimmed against
// the axis, and only then oriented and recorded. As in the prism, *ier stays at -1 from the
// conversion until the solid is stored.
void RD_vase_CATIA(int model, int solid, int primitive, const double *trasfc, const double *traspa, int *gco_ids,
                   Gco_data *gco_data, int *num_ents, int *ier)
{
    int nbct = 0, iclos = 0, nbdom = 0;
    double frame[9];
    if (!read_contour_header(model, solid, primitive, "vase", &nbct, &iclos, &nbdom, frame, ier)) return;
    Contour_lists lists(nbct);
    if (!lists.ok()) {
        *ier = CAT_IER_NO_MEMORY;
        return;
    }
    int *&curves = lists.curves;
    int *&sources = lists.sources;
    double point_stored[3], direction_stored[3], start_stored = 0, end_stored = 0;
    int listed = 0;
    get_vase_data_catia(&model, &solid, &primitive, &listed, curves, nbct, point_stored, direction_stored,
                        &start_stored, &end_stored, ier);
    // The primitive's curves must be its contour's: a count that differs is damage.
    if (*ier == 0 && listed != nbct) *ier = CAT_IER_BROKEN;
    if (*ier != 0) {
        print_progress_error("Error: reading vase data - solid %d\n", solid);
        return;
    }
    const int layer = primitive_layer(model, primitive);
    double point[3], direction[3];
    for (int k = 0; k < 3; ++k) {
        point[k] = decode_model_double(&point_stored[k]);
        direction[k] = decode_model_double(&direction_stored[k]);
    }
    double start = decode_model_double(&start_stored), end = decode_model_double(&end_stored);
    if (check_vase_axis(point, direction, frame) != 0) {
        *ier = -1;
        return;
    }
    int count = nbct;
    if (load_contour_curves(model, 1, &count, &curves, &sources, nbct, gco_ids, gco_data, num_ents, ier) != 0) return;
    *ier = -1;
    // Same rule as for the pyramid: one slot for the split of a lone closed curve and one for the
    // solid entity.
    if (iclos == 1 && count == 1 &&
        (*num_ents + 2 > cat_primitive_room ||
         split_single_curve_domains(model, 1, &count, &curves, gco_data, num_ents) != 0)) {
        return;
    }
    double placed_point[3], placed_direction[3];
    place_point(trasfc, point, placed_point);
    place_direction(trasfc, direction, placed_direction);
    const double dd = dot3(placed_direction, placed_direction);
    // Guards the division below; a NaN fails the test too.
    if (!(dd >= 1e-7)) return;
    for (double &c : placed_direction) c /= std::sqrt(dd);

    // Zeroed because close_vase_profile returns without filling it when a closed profile stays
    // clear of the axis.
    double plane[12], closing[12] = {};
    if (chain_contour_curves(gco_data, curves, &count, iclos, frame, traspa, trasfc, plane) != 0) return;
    // Changes count, iclos and the axis direction, so the calls below have to use the values as
    // they stand afterwards.
    if (close_vase_profile(gco_data, curves, &count, &iclos, placed_point, placed_direction, plane, closing) != 0)
        return;
    orient_contour_loop(gco_data, curves, count, iclos, closing, plane, 1);

    // The angles came in degrees; the record takes radians as numbers and degrees as text.
    start *= RADIANS_PER_DEGREE;
    end *= RADIANS_PER_DEGREE;
    const double m[3][3] = {{trasfc[0], trasfc[1], trasfc[2]},
                            {trasfc[3], trasfc[4], trasfc[5]},
                            {trasfc[6], trasfc[7], trasfc[8]}};
    // A negative determinant means the transform mirrors, which reverses the sense of turning
    // about the axis.
    double det = 0;
    mat3_determinant(m, &det);
    if (det < 0) {
        // Negating alone would put the larger angle first, so the two are exchanged as well: 30 to
        // 90 degrees becomes -90 to -30.
        const double s = start;
        start = -end;
        end = -s;
    }
    const Value_text t1 = format_value(start * DEGREES_PER_RADIAN), t2 = format_value(end * DEGREES_PER_RADIAN);
    Gco_cont_def *contour = make_contour_records(1, &count, curves, iclos, plane);
    Gco_feature_info *finfo = create_feature_info(0);
    Gco_prswp *record = contour ? create_prswp(2600, finfo, contour, placed_point, placed_direction, start, t1.text,
                                               end, t2.text, 0, "0.0", 0, "0.0")
                                : nullptr;
    free_feature_info(&finfo);
    free_cont_def(&contour);
    if (append_psol(gco_data, num_ents, PSOL_VASE, record, free_prswp, layer, solid)) *ier = 0;
}

// ---- pipe ----

void get_pipe_data_catia(const int *, const int *, const int *primitive, int *nbct, int *curves, int capacity,
                         double *radius, int *n, int *ier)
{
    Cat_subrecord_head head{};
    int owner = -1;
    *ier = find_primitive_subrecord(*primitive, DEFINITION_KIND, &head, &owner);
    if (*ier != 0) return;
    int count_word = 0, n_word = 0;
    if (!sub_word(head, 8, &count_word) || !sub_word(head, 5, &n_word) || !sub_reals(head, 6, 1, radius)) {
        *ier = CAT_IER_BROKEN;
        return;
    }
    *nbct = static_cast<int>(static_cast<unsigned>(count_word) & 0xFFFF);
    *n = static_cast<int>(static_cast<unsigned>(n_word) & 0xFFFF);
    // A subdivision count below 1 leaves no chordal value to store; more
    // curves than the contour counts would not fit the caller's lists.
    if (*n < 1 || *nbct > capacity || !linked_curves(*primitive, *nbct, curves)) *ier = CAT_IER_BROKEN;
}

// Height of the arc over a chord when a quarter circle is cut into n parts, half of one part being
// 45/n degrees. A radius of 10 gives about 2.93 for n = 1 and 0.76 for n = 2. n must be at least
// 1, which get_pipe_data_catia enforces.
double pipe_chordal_value(double radius, int n)
{
    return radius * (1 - std::cos(PI / 4 / n));
}

// Reads the contour data directly instead of through read_contour_header because the centre line
// needs no plane frame. There is also no splitting or orienting: the chained path and the radius
// describe the pipe.
void RD_pipe_CATIA(int model, int solid, int primitive, const double *trasfc, const double *traspa, int *gco_ids,
                   Gco_data *gco_data, int *num_ents, int *ier)
{
    int nbct = 0, iclos = 0, nbdom = 0;
    double stored[9];
    get_contour_data_catia(&model, &solid, &primitive, &nbct, stored, &iclos, &nbdom, ier);
    if (*ier != 0) {
        print_progress_error("Error: reading pipe contour data - solid %d\n", solid);
        return;
    }
    Contour_lists lists(nbct);
    if (!lists.ok()) {
        *ier = CAT_IER_NO_MEMORY;
        return;
    }
    int *&curves = lists.curves;
    int *&sources = lists.sources;
    double radius_stored = 0;
    int listed = 0, n = 0;
    get_pipe_data_catia(&model, &solid, &primitive, &listed, curves, nbct, &radius_stored, &n, ier);
    // The primitive's curves must be its contour's: a count that differs is damage.
    if (*ier == 0 && listed != nbct) *ier = CAT_IER_BROKEN;
    if (*ier != 0) {
        print_progress_error("Error: reading pipe data - solid %d\n", solid);
        return;
    }
    const int layer = primitive_layer(model, primitive);
    const double radius = decode_model_double(&radius_stored);
    const double chordal = pipe_chordal_value(radius, n);
    int count = nbct;
    if (load_contour_curves(model, 1, &count, &curves, &sources, nbct, gco_ids, gco_data, num_ents, ier) != 0) {
        *ier = -1;
        return;
    }
    *ier = -1;
    // count goes in by value, so the number of curves in the record is the one the conversion
    // gave.
    if (chain_pipe_path(gco_data, curves, count, iclos, traspa, trasfc) != 0) return;
    const Value_text text = format_value(radius);
    Gco_feature_info *finfo = create_feature_info(0);
    Gco_ppipe *record = create_ppipe(2600, finfo, count, curves, radius, text.text, 0, "0.0", chordal);
    free_feature_info(&finfo);
    if (append_psol(gco_data, num_ents, PSOL_PIPE, record, free_ppipe, layer, solid)) *ier = 0;
}

// ---- sweep ----

namespace {

// The element a primitive's INDEX link names (1-based), or -1.
int linked_element(int primitive, int link)
{
    // Link 1 is INDEX word 10, so link 3 is word 12 and the record must have at least 13 words.
    // The steps to an element number are those of linked_curves.
    const int index = get_elem_index_word(primitive);
    if (index < 0 || link < 1 || get_index_link_count(4 * index) < link ||
        2 * get_index_record_length(index) < 10 + link)
        return -1;
    const int ptr = get_index_ptr(index, 9 + link);
    const int w = ptr < 0 ? -1 : get_index_ptr(ptr, 5);
    return w < 0 ? -1 : (w + 2) / 2;
}

// The stack handle is passed by address because it starts as 0, meaning no stack yet, and the push
// may set it.
bool stack_element(int *stack, int element)
{
    return cat_stack_push(4, stack, &element) == 0;
}


// The ident, type and subtype of a reference element, traced as `what`
// ("reference" or "axis").
void sweep_element_ident(int model, int element, const char *message, const char *what)
{
    // One byte less than the buffer is offered, and the buffer is zeroed, so the text stays
    // terminated for the trace. Failures here are reported but do not stop the sweep.
    char ident[80] = {};
    int length = 0, status = 0;
    read_ent_ident(&element, &length, ident, 79, &status);
    if (status != 0) print_progress_error(message, status, element);
    int type = 0, subtype = 0, spare = 0, tier = 0;
    cirtps(&model, &element, &type, &subtype, &spare, &tier);
    if (cat_debug_level == 21)
        print_progress_debug("<FEAT> : sweep data : %s element name = %s type = %d %d \n", what, ident, type, subtype);
}

void place_sweep_reference(Gco_data *slot, int id, const double *traspa, const double *trasfc, const char *what)
{
    // The parent transform is applied before the primitive's own. Either failure is only reported,
    // and the entity keeps its slot.
    if (place_sweep_entity(slot, traspa) != 0)
        print_progress_error("ERROR : applying parent transform to %s %d\n", what, id);
    if (place_sweep_entity(slot, trasfc) != 0)
        print_progress_error("ERROR : applying primitive transform to %s %d\n", what, id);
}

void trace_sweep_list(const char *what, const int *ids, int count, const int *sources, const Gco_data *gco_data)
{
    // Without sources the element number is taken from the slot, which requires ids to be slot
    // ids. Before conversion the list still holds element numbers, so sources must be given then.
    for (int k = 0; k < count; ++k)
        print_progress_debug("<FEAT> : sweep data : %s curve %d gco id = %d jele = %d\n", what, k + 1, ids[k],
                             sources ? sources[k] : gco_data[ids[k]].he_id);
}

// The curves of a stack as GCO curves (the first `wanted` of them, all when
// 0); false with ier set after the message. `what` is "contour" or "spine";
// the contour's trace shows the axis system (origin and two axes, nine
// decoded values) as its plane.
bool read_sweep_curves(int model, int stack, int wanted, const char *what, const double *axis, std::vector<int> &ids,
                       int *gco_ids, Gco_data *gco_data, int *num_ents, int *ier)
{
    // Takes over the stack, emptying it into a list and deleting it before the curves are
    // converted, so the caller must not use the handle again.
    const bool trace = cat_debug_level == 21;
    int length = 0, count = 0, status = 0;
    cat_stack_info(&stack, &length, &count, &status);
    if (status != 0) {
        print_progress_error("ERROR  %d getting No. of curves in sweep %s\n", status, what);
        *ier = status;
        return false;
    }
    // The wanted number is taken as given; asking for more than the stack holds shows up as a
    // failing cat_stack_element call below.
    const int n = wanted > 0 ? wanted : count;
    if (trace) print_progress_debug("<FEAT> : sweep data : No. of curves in %s = %d \n", what, n);
    Contour_lists lists(n);
    if (!lists.ok()) {
        *ier = CAT_IER_NO_MEMORY;
        return false;
    }
    // Stack items are numbered from 1, the list from 0.
    for (int k = 1; k <= n; ++k) {
        cat_stack_element(&stack, &k, &lists.curves[k - 1], &status);
        if (status != 0) {
            print_progress_error("ERROR  %d getting curve item %d in sweep %s\n", status, k, what);
            // The delete writes status again, so the error code is taken after it, with -1
            // standing in for zero to keep the failure visible.
            cat_stack_delete(&stack, &status);
            *ier = status ? status : -1;
            return false;
        }
        if (trace) print_progress_debug("<FEAT> : sweep data : %s curve %d = %d \n", what, k, lists.curves[k - 1]);
    }
    cat_stack_delete(&stack, &status);
    // Serves as the counts array of a single domain, so expansion updates it while n keeps the
    // count from before.
    int total = n;
    if (expand_contour_curves(model, 1, &total, &lists.curves, &lists.sources, n, ier) != 0) return false;
    // The spine's list is traced between the steps, while it still holds element numbers; the
    // contour's follows after conversion, along with its plane.
    if (trace && !axis) {
        print_progress_debug("<FEAT> : sweep data : No. of curves in %s (after CCV expansion) = %d \n", what, total);
        trace_sweep_list(what, lists.curves, total, lists.sources, gco_data);
    }
    if (convert_contour_curves(model, 1, &total, &lists.curves, lists.sources, n, gco_ids, gco_data, num_ents, ier) !=
        0)
        return false;
    if (trace && axis) {
        print_progress_debug("<FEAT> : sweep data : Contour plane org %g %g %g\n", axis[0], axis[1], axis[2]);
        print_progress_debug("<FEAT> :                           uvec %g %g %g\n", axis[3], axis[4], axis[5]);
        print_progress_debug("<FEAT> :                           Rvvec%g %g %g\n", axis[6], axis[7], axis[8]);
        print_progress_debug("<FEAT> : sweep data : No. of curves in %s (after CCV expansion) = %d \n", what, total);
    } else if (trace) {
        print_progress_debug("<FEAT> : sweep data : No. of curves in %s (after CCV dr_cat_contr) = %d \n", what,
                             total);
    }
    if (trace) trace_sweep_list(what, lists.curves, total, nullptr, gco_data);
    // Copied out because the lists are freed on return.
    ids.assign(lists.curves, lists.curves + total);
    return true;
}

}  // namespace

// Returns 0 or the failing step's code, with the message already printed. xmat may be reused from
// one element to the next: it is resized and zeroed for each, so no values of the previous one
// remain.
int read_reference_data(int model, int element, const char *what, std::vector<double> &xmat, int *lmat)
{
    int size = 0, ier = 0;
    cirsiz(&model, &element, &size, &ier);
    // A size of none is an empty block, whatever cirsiz said of it.
    if (ier == 0 && size < 1) ier = CAT_IER_EMPTY;
    if (ier != 0) {
        print_progress_error("ERROR  : %d getting description block size for %s %d\n", ier, what, element);
        return ier;
    }
    xmat.assign(static_cast<size_t>(size), 0.0);
    *lmat = size;
    read_cat_ent_data(&model, &element, lmat, xmat.data(), &ier);
    if (ier != 0) print_progress_error("ERROR  : %d getting description block for %s %d\n", ier, what, element);
    return ier;
}

// Link order in the INDEX record: reference plane, axis, npass links that are skipped, the spine
// curves, the profile curves. The two curve lists are returned as stacks the caller must delete,
// with a handle of 0 where nothing was pushed. A missing reference or axis is returned as 0.
void get_sweep_data(int model, int primitive, int *jprof, int *jspin, int *iplan, int *iclos, int *jref, int *jaxis,
                    int *ier)
{
    *jprof = *jspin = *iplan = *iclos = *jref = *jaxis = 0;
    const bool end_face = cat_read_state.env.end_face_for_sweep.set;
    Cat_subrecord_head head{};
    *ier = find_elem_subrecord_head(primitive, DEFINITION_KIND, &head);
    if (*ier != 0) return;
    *jref = std::max(0, linked_element(primitive, 1));
    *jaxis = std::max(0, linked_element(primitive, 2));
    int w6 = 0, w7 = 0, w10 = 0;
    if (!sub_word(head, 6, &w6) || !sub_word(head, 7, &w7) || !sub_word(head, 10, &w10)) {
        *ier = CAT_IER_BROKEN;
        return;
    }
    // Two 16-bit numbers share each word; first is the upper half and second the lower.
    auto first = [](int w) { return static_cast<int>((static_cast<unsigned>(w) >> 16) & 0xFFFF); };
    auto second = [](int w) { return static_cast<int>(static_cast<unsigned>(w) & 0xFFFF); };
    *iplan = first(w6);
    const int npass = second(w6), nspine = second(w7), nprof = second(w10);
    *iclos = first(w10);
    // With this setting on, the profile comes from the boundary of the first face returned for the
    // primitive instead of from the profile links, and the spine links are not read.
    if (end_face) {
        const int index = get_elem_index_word(primitive);
        int nfaces = 0, status = 0;
        int *faces = index < 0 ? nullptr : resolve_relimited_edge(13, 1, 4 * index, &nfaces, &status);
        if (faces && nfaces > 0) {
            const int face_index = get_elem_index_word(faces[0]);
            const int links = face_index < 0 ? 0 : get_index_link_count(4 * face_index);
            for (int l = 1; l <= links; ++l) {
                int edge = linked_element(faces[0], l), curve = 0, count = 0, e = 0;
                // Links that lead to no element are passed over, so one of them does not end the
                // search for the face's edges.
                if (edge < 0) continue;
                cirmnp(&model, &edge, &curve, &count, &e);
                if (e == 0 && curve > 0) stack_element(jprof, curve);
            }
        }
        // The face list is heap memory owned here, and free accepts the null it holds when there
        // was no index.
        std::free(faces);
        return;
    }
    const int index = get_elem_index_word(primitive);
    // The 2 stands for the plane and axis links. With npass = 1, nspine = 2 and nprof = 4 nine
    // links are needed: the spine is links 4 and 5, the profile links 6 to 9.
    if (index < 0 || get_index_link_count(4 * index) < npass + nspine + nprof + 2) return;
    for (int k = 0; k < nspine; ++k) {
        const int e = linked_element(primitive, npass + 3 + k);
        if (e < 0 || !stack_element(jspin, e)) return;
    }
    for (int k = 0; k < nprof; ++k) {
        const int e = linked_element(primitive, npass + nspine + 3 + k);
        if (e < 0 || !stack_element(jprof, e)) return;
    }
}

// Plane and axis are made first because the final record refers to them by slot id, then the
// profile and the spine. Contour data that cannot be read is not fatal here, unlike in the other
// readers: defaults take its place. Both stacks must be deleted on every way out, through
// drop_stacks or by read_sweep_curves.
void RD_sweep_CATIA(int model, int solid, int primitive, const double *trasfc, const double *traspa, int *gco_ids,
                    Gco_data *gco_data, int *num_ents, int *ier)
{
    const int layer = primitive_layer(model, solid);
    int nbct = 0, iclos = 0, nbdom = 0;
    double stored[9];
    // Default frame with origin, first axis and second axis as columns: origin at zero and the
    // axes along x and y.
    double frame[9] = {0, 1, 0, 0, 0, 1, 0, 0, 0};
    get_contour_data_catia(&model, &solid, &primitive, &nbct, stored, &iclos, &nbdom, ier);
    if (*ier != 0) {
        print_progress_error("ERROR  : reading sweep contour data - solid %d\n", solid);
        // A count of 0 makes read_sweep_curves take every curve on the profile stack. The error
        // code is then overwritten by get_sweep_data, so the read goes on.
        nbct = 0;
        iclos = 1;
        nbdom = 1;
    } else {
        for (int k = 0; k < 9; ++k) frame[k] = decode_model_double(&stored[k]);
        if (cat_debug_level == 21)
            print_progress_debug("<FEAT> : sweep contour data : nbct = %d iclos = %d nbdom = %d\n", nbct, iclos, nbdom);
        if (nbdom < 1) {
            print_progress_warn("<WARNING> : nbdom = %d - changed to 1\n", nbdom);
            nbdom = 1;
        }
    }
    int jprof = 0, jspin = 0, iplan = 0, sweep_iclos = 0, jref = 0, jaxis = 0;
    get_sweep_data(model, primitive, &jprof, &jspin, &iplan, &sweep_iclos, &jref, &jaxis, ier);
    if (*ier != 0) {
        print_progress_error("ERROR  : reading sweep data - solid %d\n", solid);
        return;
    }
    if (cat_debug_level == 21) {
        print_progress_debug("<FEAT> : sweep data : jprof = %d jspin = %d iplan = %d\n", jprof, jspin, iplan);
        print_progress_debug("<FEAT> : sweep data : iclos = %d jref = %d jaxis = %d\n", sweep_iclos, jref, jaxis);
    }
    // A handle of 0 is skipped, so it can be called at any point once the handles have been
    // cleared or were never set.
    auto drop_stacks = [&]() {
        int status = 0;
        if (jprof) cat_stack_delete(&jprof, &status);
        if (jspin) cat_stack_delete(&jspin, &status);
    };
    std::vector<double> xmat;
    int lmat = 0;
    // Reference plane.
    int plane_id = 0;
    sweep_element_ident(model, jref, "ERROR  %d - getting reference plane %d ident\n", "reference");
    *ier = read_reference_data(model, jref, "reference plane", xmat, &lmat);
    if (*ier != 0) {
        drop_stacks();
        return;
    }
    void *plane_entity = nullptr;
    // When there is no room or the plane cannot be made, plane_id stays 0 and the sweep is still
    // read.
    if (*num_ents + 1 <= cat_primitive_room && dr_cat_plane(xmat.data(), lmat, &plane_entity) == 0 && plane_entity) {
        Gco_data &slot = gco_data[*num_ents];
        slot.header = create_entity_header(GCO_CREATE_HEADER, 22, layer, 'm', 'y', 'y', 'g');
        slot.entity = plane_entity;
        slot.he_id = jref;
        slot.tg_id = 0;
        if (slot.header) {
            plane_id = *num_ents;
            set_gco_id(gco_ids, jref, plane_id);
            // Counted only once header and entity are both in place; otherwise the slot is
            // released and remains free for the next entity.
            ++*num_ents;
            place_sweep_reference(&slot, plane_id, traspa, trasfc, "plane");
        } else {
            release_gco_slot(gco_data, *num_ents);
        }
    }
    // Axis system.
    int axis_id = 0;
    sweep_element_ident(model, jaxis, "ERROR  %d - getting sweep axis %d ident\n", "axis");
    *ier = read_reference_data(model, jaxis, "axis", xmat, &lmat);
    if (*ier != 0) {
        drop_stacks();
        return;
    }
    if (*num_ents + 1 <= cat_primitive_room) {
        const int r = dr_cat_axis(model, jaxis, xmat.data(), lmat, layer, 'g', &gco_data[*num_ents]);
        if (r != 0) {
            print_progress_error("ERROR  : %d reading axis %d for sweep feature\n", r, jaxis);
            if (r != 1000) release_gco_slot(gco_data, *num_ents);
        } else {
            // As for the plane, the id is kept and the slot counted only on success; after a
            // failure axis_id stays 0 and the sweep continues.
            axis_id = *num_ents;
            set_gco_id(gco_ids, jaxis, axis_id);
            ++*num_ents;
            if (cat_debug_level == 21) print_progress_debug("<FEAT> : axis espace created = %d \n", axis_id);
            place_sweep_reference(&gco_data[axis_id], axis_id, traspa, trasfc, "axis");
        }
    }
    // Profile, then spine.
    // The profile's trace shows the axis system: origin, then the first two
    // axes (the data array holds the three axes before the origin).
    double axis_trace[9] = {};
    for (int k = 0; k < 9; ++k) {
        // Trace entries 0 to 2 come from words 9 to 11 and entries 3 to 8 from words 0 to 5. Words
        // beyond the block's length are left at zero instead of being read.
        const int word = k < 3 ? 9 + k : k - 3;
        if (word < lmat) axis_trace[k] = decode_model_double(&xmat[static_cast<size_t>(word)]);
    }
    std::vector<int> profile, spine;
    const bool read_profile =
        read_sweep_curves(model, jprof, nbct, "contour", axis_trace, profile, gco_ids, gco_data, num_ents, ier);
    // Cleared so that drop_stacks does not delete a stack that read_sweep_curves has already
    // consumed.
    jprof = 0;
    if (!read_profile) {
        drop_stacks();
        return;
    }
    double plane[12];
    if (place_sweep_curves(gco_data, profile.data(), static_cast<int>(profile.size()), frame, traspa, trasfc, plane) !=
        0) {
        drop_stacks();
        *ier = -1;
        return;
    }
    const bool read_spine = read_sweep_curves(model, jspin, 0, "spine", nullptr, spine, gco_ids, gco_data, num_ents, ier);
    jspin = 0;
    // Both handles are 0 by now, so there is nothing left to drop.
    if (!read_spine) return;
    if (place_sweep_curves(gco_data, spine.data(), static_cast<int>(spine.size()), frame, traspa, trasfc, plane) != 0) {
        *ier = -1;
        return;
    }
    *ier = -1;
    // Taken from the list itself, since expanding composites may have made it longer than nbct.
    const int count = static_cast<int>(profile.size());
    Gco_cont_def *contour = make_contour_records(1, &count, profile.data(), iclos, plane);
    Gco_feature_info *finfo = create_feature_info(0);
    Gco_pswgd *record = contour ? create_pswgd(2600, finfo, contour, 0, "0.0", 0, "0.0", 0, "0.0",
                                               static_cast<int>(spine.size()), spine.data(), plane_id, axis_id)
                                : nullptr;
    free_feature_info(&finfo);
    free_cont_def(&contour);
    if (append_psol(gco_data, num_ents, PSOL_SWEEP, record, free_pswgd, layer, solid)) *ier = 0;
}
