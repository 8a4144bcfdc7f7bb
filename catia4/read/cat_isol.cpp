// Isolated (facetted) solids: the body sub-records of a solid element, each
// a polyhedron of points, face entries and an edge table, counted, sized and
// copied into the edge-referenced fsol data array; the standalone reader
// that makes one fsol per body, and the isolate primitive that places the
// bodies of the solid it refers to and adds an Isol primitive solid for each.
//
// Every count and length of a body comes from the file: a body is valid only
// when its counts and face entries fit inside its own sub-record, and the
// copy never reads past the sub-record nor writes past the caller's array.
#include "catia4/read/cat_solids.h"
#include "catia4/read/cat_read_state.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "catia4/read/cat_elements.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_walk_internal.h"
#include "gco/attributes.h"
#include "geometry/transform.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "reports/reports.h"

namespace {

// Finds the valid bodies of a facetted solid once, keeps their addresses and sizes in a list in
// the shared read state, and serves counting, sizing and copying from it. A copied body goes into
// an array from which an fsol is built in the next free slot of gco_data. With fewer than two
// bodies the solid is read as a whole instead. The standalone reader stops at the fsol, while the
// isolate primitive also transforms it and puts a primitive solid into the slot after it. The
// readers do not check for free slots, so room must be reserved first.
constexpr int BODY_KIND = 2;
// Words 0 and 1 are the sub-record head and words 2 and 3 the counts. Words 4 to 11 are passed
// over when a body is copied.
constexpr int BODY_POINTS_WORD = 12;   // first point word of a body

// ---- body words ------------------------------------------------------------------------------

struct Body {
    int head;          // DATA byte address of the sub-record head
    long long words;   // 2L: the sub-record's words, head included
};

bool body_word(const Body &b, long long k, int *value)
{
    // The sub-record's own length is the limit, so a damaged count cannot lead the reader into the
    // next sub-record.
    if (k < 0 || k >= b.words) return false;
    return read_block_word(CAT_BLOCK_DATA, static_cast<int>(b.head + 4 * k), value) == 0;
}

int upper_half(int word)
{
    // Halves are signed: a word of 0x0008000C has the halves 8 and 12, and 0xFFFF in a half gives
    // -1.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned>(word) >> 16));
}

int lower_half(int word)
{
    return static_cast<int16_t>(static_cast<uint16_t>(word & 0xFFFF));
}

// The body at a head, with L from the whole length word, when it lies inside
// the DATA block.
bool open_body(int head, Body *b)
{
    int length = 0;
    if (read_block_word(CAT_BLOCK_DATA, head + 4, &length) != 0 || length < 2) return false;
    // The length is in double words and includes the head. Once the whole body is known to lie
    // inside the block, later reads need to test their word number against b.words alone.
    if (static_cast<long long>(head) + 8LL * length > get_block_size(CAT_BLOCK_DATA)) return false;
    *b = Body{head, 2LL * length};
    return true;
}

struct Body_counts {
    int npts, nface, nedge;
};

bool body_counts(const Body &b, Body_counts *c)
{
    int w2 = 0, w3 = 0;
    if (!body_word(b, 2, &w2) || !body_word(b, 3, &w3)) return false;
    *c = Body_counts{upper_half(w2), lower_half(w2), upper_half(w3)};
    // Four points and six edges are those of a tetrahedron, the smallest polyhedron. One face is
    // enough because a face may hold several facets. Counts above 32767 read as negative and fail
    // here too.
    return c->npts >= 4 && c->nface >= 1 && c->nedge >= 6;
}

// ---- walking the valid bodies ---------------------------------------------------------------------

Body_list &body_list = cat_read_state.solids.body_list;

int visit_body(const Cat_desc_head *head, void *context)
{
    auto *list = static_cast<Body_list *>(context);
    if (head->kind != BODY_KIND) return 0;
    int size = 0;
    // An invalid body is left out of the list and does not end the walk, so body numbers count
    // valid bodies only. last_ok keeps the result of the last body seen, which count_isol_bodies
    // reports.
    list->last_ok = check_isol_body(head->address, &size) == 0;
    if (list->last_ok) list->bodies.emplace_back(head->address, size);
    return 0;
}

constexpr int BODY_WALK = CAT_WALK_EMPTY_CONTINUES | CAT_WALK_FSOL_CHAIN;

const Body_list &list_bodies(int element)
{
    // A second request for the same element is answered without walking again, including a list
    // whose walk had failed. The list is shared, so a call for another element overwrites what an
    // earlier returned reference shows.
    if (element > 0 && body_list.element == element) return body_list;
    body_list.element = element;
    body_list.bodies.clear();
    body_list.last_ok = true;
    const int address = get_elem_data_addr(element);
    // The bodies take the element blocks' sub-record walk with its bound,
    // one record fewer than the model has elements, where the solid's own
    // reference walks them all: the bound only ends a looping chain, and no
    // sound chain holds every element of its model.
    body_list.status = address < 0 ? CAT_IER_BROKEN : walk_element_subrecords(address / 4, BODY_WALK, visit_body, &body_list);
    return body_list;
}

// Valid body k: 0 with its head and size, or the status.
int find_body(int element, int k, int *head, int *size)
{
    const Body_list &list = list_bodies(element);
    // A body that was found is delivered even when the walk ended in an error after it; the status
    // matters just for numbers outside the list.
    if (k >= 1 && static_cast<size_t>(k) <= list.bodies.size()) {
        *head = list.bodies[static_cast<size_t>(k) - 1].first;
        *size = list.bodies[static_cast<size_t>(k) - 1].second;
        return 0;
    }
    // A walk that reached the regular end of the chain means that body k does not exist, so it
    // becomes CAT_IER_NO_BODY and not a success.
    if (list.status == CAT_WALK_CHAIN_END) return CAT_IER_NO_BODY;
    if (list.status == CAT_IER_BOUND) return CAT_IER_BODY_BOUND;
    return list.status;
}

// ---- the body array ---------------------------------------------------------------------------------

struct Body_copy {
    Body body;
    unsigned char *out;   // the array's bytes
    long long limit;      // words the array may hold
    long long n;          // words written
    long long in;         // next body word
};

// Moves a run of words from the body to the array and advances both positions. They are separate
// because parts of the body are skipped on the way. Nothing is read or written when the run would
// pass the end of the body or the limit of the array.
int copy_words(Body_copy &c, long long count)
{
    if (count < 0 || c.in + count > c.body.words || c.n + count > c.limit) return CAT_IER_BAD_FSOL;
    if (count == 0) return 0;
    if (get_block_items(CAT_BLOCK_DATA, 1, static_cast<int>(c.body.head + 4 * c.in), static_cast<int>(4 * count),
                        c.out + 4 * c.n) != 0)
        return CAT_IER_BAD_FSOL;
    c.in += count;
    c.n += count;
    return 0;
}

void put_out_half(Body_copy &c, long long word, int half, int value)
{
    // Half 0 is the upper half of the word and half 1 the lower. The high byte goes first on every
    // host, so -2 is stored as FF FE.
    unsigned char *p = c.out + 4 * word + 2 * half;
    p[0] = static_cast<unsigned char>((value >> 8) & 0xFF);
    p[1] = static_cast<unsigned char>(value & 0xFF);
}

// One facet record: head, normal, then double words of loop counts and edge
// numbers until every loop is complete.
int copy_body_facet(Body_copy &c, bool first_of_face)
{
    int head = 0;
    if (!body_word(c.body, c.in, &head)) return CAT_IER_BAD_FSOL;
    // The lower half of the facet's first word is its number of loops; a facet without a loop
    // makes the body invalid.
    const int loops = lower_half(head);
    if (loops < 1) return CAT_IER_BAD_FSOL;
    const long long head_out = c.n;
    // Eight words are the two of the facet head and the three doubles of the normal.
    if (copy_words(c, 8) != 0) return CAT_IER_BAD_FSOL;
    // The first facet of a face gets its loop count negated in the array. The face heads are not
    // copied, so this sign is what still marks where a face begins: facets with 1, 2 and 1 loops
    // in one face are stored as -1, 2 and 1.
    if (first_of_face) put_out_half(c, head_out, 1, -loops);
    int loops_left = loops, edges_left = 0;
    // Each round takes two more words from the body, so damaged counts cannot keep the loop going:
    // copy_words or body_word fails at the end of the body at the latest.
    while (loops_left > 0 || edges_left > 0) {
        int halves[4];
        int a = 0, b = 0;
        if (!body_word(c.body, c.in, &a) || !body_word(c.body, c.in + 1, &b)) return CAT_IER_BAD_FSOL;
        halves[0] = upper_half(a);
        halves[1] = lower_half(a);
        halves[2] = upper_half(b);
        halves[3] = lower_half(b);
        if (copy_words(c, 2) != 0) return CAT_IER_BAD_FSOL;
        if (!step_loop_stream(halves, &loops_left, &edges_left)) return CAT_IER_BAD_FSOL;
    }
    return 0;
}

// ---- entities ---------------------------------------------------------------------------------

bool naming_on()
{
    return use_ident_tags();
}

// An fsol from a data array into slot n; false when none was made (the slot
// stays free).
bool make_fsol(int model, int element, double *xmat, int lmat, int type, int stype, int layer, char usage,
               Gco_data *gco_data, int n)
{
    // Only a facetted solid can be placed as one: a damaged link can name
    // an element of any other kind.
    if (dr_cat_ent(model, element, xmat, lmat, type, stype, layer, usage, &gco_data[n]) != 0 ||
        !gco_data[n].header || gco_data[n].header->entity_type != GCO_FSOL) {
        release_gco_slot(gco_data, n);
        return false;
    }
    gco_data[n].he_id = element;
    gco_data[n].tg_id = 0;
    return true;
}

// The Isol primitive solid for the fsol at fsol_id, in slot n.
bool make_isol_psol(Gco_data *gco_data, int n, int fsol_id, int layer, int solid)
{
    Gco_psol *psol = create_psol(2600, PSOL_ISOL);
    // The primitive solid refers to its fsol by slot number, so the fsol must already be in its
    // final slot.
    if (psol) psol->id = fsol_id;
    if (!psol || !store_solid_entity(gco_data, n, psol, 29, layer, solid)) {
        // The primitive solid was not stored in the slot, so it is still owned here and has to be
        // released.
        free_psol(&psol);
        return false;
    }
    return true;
}

// Places the fsol by traspa, then trasfc; false when either fails.
bool place_fsol(Gco_data *gco_data, int id, const double *trasfc, const double *traspa)
{
    const int kind = get_fsol_type(&gco_data[id]);
    auto *fsol = reinterpret_cast<Gco_fsol **>(&gco_data[id].entity);
    // The order matters, since transformations in general do not commute: traspa is applied first
    // and trasfc to its result. When the second one fails, the fsol is left with the first already
    // applied.
    if (transform_fsol(kind, reinterpret_cast<const double (*)[3]>(traspa), fsol) != 0 ||
        transform_fsol(kind, reinterpret_cast<const double (*)[3]>(trasfc), fsol) != 0) {
        print_progress_error("Error: in transformation of facetted solid\n");
        return false;
    }
    return true;
}

// One body into a fresh array; the status (1889 for an invalid body).
int read_body_array(int element, int k, std::vector<double> *xmat, int *lmat)
{
    int status = 0;
    const int size = get_isol_body_size(element, k, &status);
    if (status != 0) return -2;
    // The size counts words but the array holds doubles, so there is more room than the copy
    // needs. At least one element is kept so that data() points to storage. The vector is reused
    // from body to body, and assign clears the previous contents.
    xmat->assign(static_cast<size_t>(size > 0 ? size : 1), 0.0);
    read_isol_body(element, k, xmat->data(), static_cast<int>(xmat->size()), lmat, &status);
    return status;
}

void report_body_array_error(int status)
{
    if (status == -2)
        print_progress_error("Error: multi body isolated solid data error\n");
    else if (status == CAT_IER_BAD_FSOL)
        print_progress_error("Error: multi-body isolated solid data is invalid\n");
    else
        print_progress_error("Error: processing multi-body isolated solid data\n");
}

}  // namespace

// ---- shared with the CSG pass ------------------------------------------------------------------------

// MPROPS (volume, surface area, centre) and its INFO lines; false when the
// solid stores none.
bool add_solid_mass_props(int model, int element, const char *ident, Gco_data *gco_data, int slot, const char *head)
{
    double values[11] = {};
    int status = 0;
    read_mass_props_catia(model, element, values, &status);
    if (status != 0) return false;
    // The attribute's order differs from that of the values read: volume is value 0, surface area
    // value 10, and the centre values 1 to 3.
    const double mprops[5] = {values[0], values[10], values[1], values[2], values[3]};
    add_double_arr_attribute(gco_data, slot, ATTR_MPROPS, "MPROPS", 5, mprops);
    auto print = head ? print_progress_read : print_progress_info;
    // A caller's head is used as the format string itself, so it must take a string and then an
    // integer, as the default does.
    print(head ? head : "Mass props for solid %s catia id %d\n", ident, element);
    print("    Volume       %g\n", mprops[0]);
    print("    Surface Area %g\n", mprops[1]);
    print("    X c.o.g.     %g\n", mprops[2]);
    print("    Y c.o.g.     %g\n", mprops[3]);
    print("    Z c.o.g.     %g\n", mprops[4]);
    return true;
}

// ---- bodies -----------------------------------------------------------------------------------------

int check_isol_body(int head, int *size)
{
    *size = 0;
    Body b{};
    Body_counts c{};
    if (!open_body(head, &b) || !body_counts(b, &c)) return -1;
    // The last point word is 6 * npts + 11: with 8 points the points fill words 12 to 59 and the
    // faces start at word 60. Something must remain behind them.
    if (6LL * c.npts + 11 >= b.words - 2) return -1;
    long long p = 6LL * c.npts + BODY_POINTS_WORD;
    for (int f = 0; f < c.nface && p - 1 < b.words - 1; ++f) {
        int word = 0;
        if (!body_word(b, p, &word)) return -1;
        // The upper half of a face's first word is the length of the whole face entry in double
        // words, with the top bit ignored. A face of length 8 moves p on by 16 words.
        p += 2LL * ((static_cast<unsigned>(word) >> 16) & 0x7FFF);
    }
    // An edge takes three half words and the table is rounded up to whole double words: 12 edges
    // need 36 halves, which are 9 double words, and 6 edges need 18 halves, which round up to 5.
    const long long x = (3LL * c.nedge + 3) / 4;
    // This also catches a face walk that ran off the end, because p is then already at or past
    // b.words. With 8 points, six faces of 8 double words and 12 edges, p is 156 and the body
    // needs 156 + 18 = 174 words, which gives a size of 172 without the head.
    if (p + 2 * x > b.words) return -1;
    *size = static_cast<int>(p + 2 * x - 2);
    return 0;
}

int count_isol_bodies(int element, int *ier)
{
    // The count is returned even when *ier is set, so callers have to look at both. An invalid
    // body sets *ier to -1 only if it was the last one.
    const Body_list &list = list_bodies(element);
    *ier = 0;
    if (list.status == CAT_IER_BOUND)
        *ier = CAT_IER_BOUND;
    else if (list.status != CAT_WALK_CHAIN_END)
        *ier = list.status;
    else if (!list.last_ok)
        *ier = -1;
    return static_cast<int>(list.bodies.size());
}

// The size is in words without the sub-record head. It is an upper limit for the copy, which
// leaves out words 4 to 11 and the face heads.
int get_isol_body_size(int element, int k, int *status)
{
    int head = 0, size = 0;
    *status = find_body(element, k, &head, &size);
    return *status == 0 ? size : 0;
}

void forget_isol_bodies(void)
{
    // The list is keyed by element number alone, so it must be dropped before the same number can
    // mean an element of another model.
    body_list = Body_list{};
}

void read_isol_body(int element, int k, double *xmat, int capacity, int *lmat, int *status)
{
    *lmat = 0;
    int head = 0, size = 0;
    *status = find_body(element, k, &head, &size);
    // Callers of this method get the plain bound status, while get_isol_body_size passes on
    // CAT_IER_BODY_BOUND.
    if (*status == CAT_IER_BODY_BOUND) *status = CAT_IER_BOUND;
    if (*status != 0) return;
    Body b{};
    Body_counts counts{};
    if (!open_body(head, &b) || !body_counts(b, &counts)) {
        *status = CAT_IER_BAD_FSOL;
        return;
    }
    std::memset(xmat, 0, sizeof(double) * static_cast<size_t>(capacity > 0 ? capacity : 0));
    // Copying starts at body word 2, behind the sub-record head, and at word 0 of the array.
    Body_copy c{b, reinterpret_cast<unsigned char *>(xmat), 0, 0, 2};
    // The limit is in words, two for a double of capacity, and is also held to the body's size
    // without its head.
    c.limit = std::min<long long>(b.words - 2, 2LL * (capacity > 0 ? capacity : 0));
    *status = CAT_IER_BAD_FSOL;
    // From here on an early return leaves *status at CAT_IER_BAD_FSOL and *lmat at 0; both are set
    // to their final values after the edge table has been copied.
    if (copy_words(c, 2) != 0) return;
    // Skips words 4 to 11, so in the array the points follow the two count words directly.
    c.in = BODY_POINTS_WORD;
    if (copy_words(c, 6LL * counts.npts) != 0) return;
    long long total = 0;
    for (int f = 0; f < counts.nface; ++f) {
        int word = 0;
        if (!body_word(b, c.in, &word)) return;
        const int facets = lower_half(word);
        if (facets < 1) return;
        // The face head of four words is read for its facet count and then dropped; the facets
        // follow it.
        c.in += 4;
        for (int j = 0; j < facets; ++j)
            if (copy_body_facet(c, j == 0) != 0) return;
        total += facets;
    }
    // The total is stored in a signed half word, which cannot hold more than 32767.
    if (total > 32767) return;
    // Array word 1 is the copy of body word 3, whose upper half is the edge count. Its lower half
    // receives the number of facets: two faces with 1 and 3 facets give 4.
    put_out_half(c, 1, 1, static_cast<int>(total));
    // The table is taken from where the last facet ended, not from the face lengths that
    // check_isol_body added up. All runs copied have an even number of words, so c.n / 2 is an
    // exact count of doubles.
    if (copy_words(c, 2 * ((3LL * counts.nedge + 3) / 4)) != 0) return;
    *lmat = static_cast<int>(c.n / 2);
    *status = 0;
}

int get_isol_solid_id(int primitive, int *ier)
{
    Cat_subrecord_head head{};
    int owner = -1;
    *ier = find_primitive_subrecord(primitive, 14, &head, &owner);
    if (*ier != 0) return 0;
    // The solid from its DATA record's word position w, (w + 2) / 2, as the
    // pointer reader gives it (the flag byte masked under KS_QRN_FULL_DRA).
    const int target = get_index_ptr(owner, 10);
    const int w = target < 0 ? -1 : get_index_ptr(target, 5);
    const int solid = w < 0 ? 0 : (w + 2) / 2;
    if (solid <= 0) *ier = CAT_IER_BROKEN;
    return solid;
}

bool reserve_isol_slots(GCO_block_struct *block, int element, int per_body)
{
    int ier = 0;
    const int bodies = count_isol_bodies(element, &ier);
    // At least one body is reckoned with, because a solid with no listed body is still read as a
    // whole. The product is formed in 64 bits; 3 bodies at 2 slots need 6 and the headroom. The
    // isolate primitive uses two slots for a body, the standalone reader one.
    const long long need = static_cast<long long>(per_body) * (bodies > 1 ? bodies : 1) + CAT_READER_HEADROOM;
    if (need > INT32_MAX) return false;
    return reserve_block_slots(block, static_cast<int>(need));
}

// ---- the standalone reader ----------------------------------------------------------------------

int RD_isol_CATIA(int model, int element, Gco_data *gco_data, int *gco_ids, int *num_ents)
{
    Translator_options &o = translator_options;
    if (cat_debug_level == 4) print_progress_debug("Debug: in RD_isol_CATIA \n");
    int type = 0, stype = 0, lmat = 0, layer = 0, show = 0, colour = 0, colour_default = 0;
    int status = entity_info(model, element, &type, &stype, &lmat, &layer, &show, &colour, &colour_default);
    if (status != 0) {
        print_progress_error("Error: in isolated solid processing read %d\n", status);
        return status;
    }
    const int rgb = colour_as_rgb(model, colour);
    int ier = 0;
    const int bodies = count_isol_bodies(element, &ier);
    // An error in counting also leads to reading the solid as a whole, which then reports its own
    // status.
    if (ier != 0 || bodies < 2) {
        if (cat_debug_level == 4) print_progress_debug("Debug: in RD_isol_CATIA single body solid\n");
        std::vector<double> xmat(static_cast<size_t>(lmat > 0 ? lmat : 1), 0.0);
        int n_words = static_cast<int>(xmat.size());
        dr_cat_data(&model, &element, &n_words, xmat.data(), &status);
        if (status != 0) {
            print_progress_error(status == CAT_IER_BAD_FSOL ? "Error: isolated solid data is invalid\n"
                                                              : "Error: processing isolated solid data\n");
            return -1;
        }
        const int n = *num_ents;
        if (!make_fsol(model, element, xmat.data(), n_words, type, stype, layer, 'n', gco_data, n)) {
            report_cat_ent_error(model, element, type);
            o.read_errors = 1;
            return -1;
        }
        *num_ents = n + 1;
        set_gco_id(gco_ids, element, n);
        print_cat_ent_processed(model, element, layer, "solid", n);
        add_colour_attribute(gco_data, n, 100, rgb);
        char ident[CAT_TITLE_SIZE];
        int ident_ier = 0;
        read_solid_ident(element, ident, &ident_ier);
        if (naming_on() && ident[0]) add_tag_attribute(gco_data, n, ident);
        // The solid is already stored and counted at this point, so a nonzero result here does not
        // mean that no entity was added.
        if (ident_ier != 0) return ident_ier;
        if (o.mprops && !add_solid_mass_props(model, element, ident, gco_data, n)) {
            print_progress_warn("Warning: No mass props available for facetted solid ");
            print_progress_continue("%s\ncatia id %d\n", ident, element);
        }
        return 0;
    }
    char ident[CAT_TITLE_SIZE];
    int ident_ier = 0;
    read_solid_ident(element, ident, &ident_ier);
    std::vector<double> xmat;
    // Bodies made before a failing one stay in their slots and stay counted in *num_ents.
    for (int k = 1; k <= bodies; ++k) {
        int body_lmat = 0;
        const int r = read_body_array(element, k, &xmat, &body_lmat);
        if (r != 0) {
            report_body_array_error(r);
            return -1;
        }
        const int n = *num_ents;
        if (!make_fsol(model, element, xmat.data(), body_lmat, type, stype, layer, 'n', gco_data, n)) {
            print_progress_error("Error: isolated solid data read - catia id %d type %d\n", element, type);
            return -1;
        }
        *num_ents = n + 1;
        set_gco_id(gco_ids, element, n);
        print_cat_ent_processed(model, element, layer, "multi-body solid", n);
        if (naming_on() && ident[0]) add_tag_attribute(gco_data, n, ident);
        // Stored mass properties belong to the solid as a whole and not to one of its bodies, so
        // none are attached and a warning is printed for each body.
        if (o.mprops) {
            print_progress_warn("Warning: Unable to read mass props for facetted solid %s", ident);
            print_progress_continue("catia id %d as consists of more than 1 Body\n", element);
        }
        add_colour_attribute(gco_data, n, 100, rgb);
    }
    return 0;
}

// ---- the isolate primitive --------------------------------------------------------------------------

void RD_isolate_primitive_CATIA(int model, int solid, int primitive, const double *trasfc, const double *traspa,
                                int *gco_ids, Gco_data *gco_data, int *num_ents, int *ier)
{
    const int referenced = get_isol_solid_id(primitive, ier);
    if (*ier != 0) {
        print_progress_error("Error: reading isolated solid identifier - solid %d\n", solid);
        return;
    }
    const int bodies = count_isol_bodies(referenced, ier);
    // With two or more sound bodies each one gets its own fsol. In other cases, a counting error
    // included, the solid is read in one piece below and *ier starts again from 0.
    if (*ier == 0 && bodies >= 2) {
        RD_isolate_bodies_CATIA(model, solid, referenced, trasfc, traspa, gco_ids, gco_data, num_ents, bodies, ier);
        return;
    }
    *ier = 0;
    int type = 0, stype = 0, lmat = 0, layer = 0, show = 0, colour = 0, colour_default = 0;
    const int info = entity_info(model, referenced, &type, &stype, &lmat, &layer, &show, &colour, &colour_default);
    if (info != 0) {
        print_progress_error("Error: in isolated solid processing read %d\n", info);
        *ier = info;
        return;
    }
    double *xmat = nullptr;
    int capacity = 0;
    const int status = util_dr_data(model, referenced, lmat, &xmat, &capacity);
    if (status != 0) {
        if (status == CAT_IER_BAD_FSOL)
            print_progress_error("Error: isolated solid data is invalid\n");
        else
            print_progress_error("Error: isolated solid processing data read %d\n", status);
        // The array is released with free on this path and after the fsol has been made, so
        // neither way out keeps it.
        std::free(xmat);
        *ier = -1;
        return;
    }
    // The fsol goes into slot n and its primitive solid into n + 1. *num_ents is raised after each
    // success, so a failure of the second leaves the fsol counted and slot n + 1 free.
    const int n = *num_ents;
    const bool made = make_fsol(model, referenced, xmat, lmat, type, stype, layer, 'g', gco_data, n);
    std::free(xmat);
    if (!made) {
        print_progress_error("Error: in isolated solid data read - catia id %d type %d\n", solid, type);
        *ier = -1;
        return;
    }
    *num_ents = n + 1;
    set_gco_id(gco_ids, referenced, n);
    if (!place_fsol(gco_data, n, trasfc, traspa)) return;
    if (!make_isol_psol(gco_data, n + 1, n, layer, solid)) {
        *ier = -1;
        return;
    }
    *num_ents = n + 2;
}

void RD_isolate_bodies_CATIA(int model, int solid, int referenced, const double *trasfc, const double *traspa,
                             int *gco_ids, Gco_data *gco_data, int *num_ents, int bodies, int *ier)
{
    *ier = 0;
    int type = 0, stype = 0, lmat = 0, layer = 0, show = 0, colour = 0, colour_default = 0;
    const int info = entity_info(model, referenced, &type, &stype, &lmat, &layer, &show, &colour, &colour_default);
    if (info != 0) {
        print_progress_error("Error: in isolated solid processing read %d\n", info);
        *ier = info;
        return;
    }
    char ident[CAT_TITLE_SIZE] = {};
    // With naming off the text stays empty, so the loop below needs to test ident[0] alone before
    // adding a tag.
    if (naming_on()) {
        int ident_ier = 0;
        read_solid_ident(referenced, ident, &ident_ier);
    }
    const int rgb = colour_as_rgb(model, colour);
    std::vector<double> xmat;
    // Every body takes two neighbouring slots: three bodies starting at slot 10 put their fsols
    // into 10, 12 and 14 and the primitive solids that refer to them into 11, 13 and 15.
    for (int k = 1; k <= bodies; ++k) {
        int body_lmat = 0;
        const int r = read_body_array(referenced, k, &xmat, &body_lmat);
        if (r != 0) {
            report_body_array_error(r);
            *ier = -1;
            return;
        }
        const int n = *num_ents;
        if (!make_fsol(model, referenced, xmat.data(), body_lmat, type, stype, layer, 'g', gco_data, n)) {
            print_progress_error("Error: in isolated solid data read - catia id %d type %d\n", solid, type);
            *ier = -1;
            return;
        }
        *num_ents = n + 1;
        set_gco_id(gco_ids, referenced, n);
        if (ident[0]) add_tag_attribute(gco_data, n, ident);
        add_colour_attribute(gco_data, n, 100, rgb);
        // The fsol is transformed in its slot before the primitive solid is made, so no primitive
        // solid is added for an fsol that could not be placed.
        if (!place_fsol(gco_data, n, trasfc, traspa)) return;
        if (!make_isol_psol(gco_data, n + 1, n, layer, solid)) {
            *ier = -1;
            return;
        }
        *num_ents = n + 2;
        // The number printed is the slot of the primitive solid, not of the fsol. No message is
        // printed here for the last body.
        if (k < bodies) print_progress_info("catia csol id %d - gco id %d - isolate primitive processed\n", solid, n + 1);
    }
}
