// What the exact-solid readers share: how much of the block they may write,
// the checked element map, idents, emptying and moving records, colours and
// the mass-property sum of faces. The readers themselves are in
// cat_face_tsurf.cpp, cat_volumes.cpp, cat_skins.cpp and cat_exact_passes.cpp.
#include <algorithm>
#include <climits>
#include <cstring>

#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_read_state.h"
#include "catia4/read/cat_exact_internal.h"
#include "catia4/read/cat_exact_solids.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_solids.h"
#include "catia4/read/cat_traverse.h"
#include "gco/attributes.h"
#include "runtime/options.h"
#include "runtime/progress.h"

// A reference to the pointer held in cat_read_state, so assigning through either name changes the
// same block.
GCO_block_struct *&cat_exact_block = cat_read_state.solids.exact_block;

// The limit is known only for the exact block's current record array; a different pointer gets
// INT_MAX, which means no limit.
int exact_read_room(const Gco_data *gco_data)
{
    if (cat_exact_block && gco_data == cat_exact_block->gco_data) return cat_exact_block->nalloc;
    return INT_MAX;
}

// Caps a boundary walk by what the index record can hold. A record length of 8 leaves room for 2 *
// 8 - 10 = 6 links, so a claimed count of 50 becomes 6; a length under 5 goes negative and is
// clamped to 0.
int boundary_walk_bound(int element)
{
    const int i = get_elem_index_word(element);
    if (i < 0) return 0;
    // A damaged count can claim more links than the record holds behind
    // its 40-byte head.
    const int links = std::min(get_index_link_count(4 * i), 2 * get_index_record_length(i) - 10);
    return std::clamp(links, 0, cat_exact::BOUNDARY_WALK_LIMIT);
}

// Feeds each found element back as the current one, starting from 0. The bound ends a chain that
// never reports its end, and the count so far is then returned; a query error gives -1.
int count_face_edges(int model, int face)
{
    int current = 0, count = 0;
    const int bound = boundary_walk_bound(face);
    for (int step = 0; step < bound; ++step) {
        int next = 0, end = 0, ier = 0;
        next_boundary_entity(&model, &face, &current, &next, &end, &ier);
        if (ier != 0) return -1;
        if (end != 0) return count;
        ++count;
        current = next;
    }
    return count;
}

namespace cat_exact {

// A negative gco_ids[0] holds minus the highest element number: -500 admits 1 to 500. Otherwise no
// upper limit is tested here, unlike in gco_ids_has.
bool map_has(const int *gco_ids, int element)
{
    return gco_ids && element >= 1 && (gco_ids[0] >= 0 || element <= -gco_ids[0]);
}

int map_get(const int *gco_ids, int element)
{
    return map_has(gco_ids, element) ? gco_ids[element] : -1;
}

void map_set(int *gco_ids, int element, int value)
{
    if (map_has(gco_ids, element)) gco_ids[element] = value;
}

// An element without an ident still gives true, with empty text; only a failed query gives false.
bool element_ident(int element, char text[IDENT_SIZE])
{
    int length = 0, ier = 0;
    text[0] = '\0';
    get_ent_ident(&element, &length, text, &ier);
    if (ier != 0 || length <= 0) {
        text[0] = '\0';
        return ier == 0;
    }
    text[IDENT_SIZE - 1] = '\0';
    strip_trailing_blanks(text);
    return true;
}

bool names_on()
{
    const int v = translator_options.node_value;
    return v == CNODE_ON || v == PPOINT_ON;
}

int record_type(const Gco_data *gco_data, int id)
{
    return gco_data[id].header ? gco_data[id].header->entity_type : 0;
}

void empty_records(Gco_data *gco_data, int *gco_ids, int from, int to)
{
    for (int id = from; id < to; ++id) {
        Gco_data &r = gco_data[id];
        // The map entry is cleared only while it still points at this record, so an element since
        // mapped to another slot keeps its entry.
        if (r.he_id > 0 && map_get(gco_ids, r.he_id) == id) map_set(gco_ids, r.he_id, -1);
        delete_gco_entity(gco_data, id);
        r.he_id = GCO_ID_VACANT;
        r.tg_id = GCO_ID_VACANT;
    }
}

// Ownership moves with the copied pointers, so the source is nulled to keep one owner. The target
// must be vacant already, and g must differ from m.
void move_record(Gco_data *gco_data, int *gco_ids, int g, int m)
{
    Gco_data &from = gco_data[g];
    Gco_data &to = gco_data[m];
    to = from;
    if (to.he_id > 0 && map_get(gco_ids, to.he_id) == g) map_set(gco_ids, to.he_id, m);
    from.entity = nullptr;
    from.header = nullptr;
    from.relations = nullptr;
    from.attributes = nullptr;
    from.he_id = GCO_ID_VACANT;
    from.tg_id = GCO_ID_VACANT;
}

// Packs kept records downwards and returns the next free slot; at must not exceed from. With at 10
// and range 12 to 15, keeping 12 and 14 fills slots 10 and 11 and returns 12.
int keep_standalone_records(Gco_data *gco_data, int *gco_ids, int at, int from, int to)
{
    int m = at;
    for (int g = from; g < to; ++g) {
        Gco_data &r = gco_data[g];
        if (r.header && r.header->usage == 'n' && r.entity) {
            if (g != m) {
                move_record(gco_data, gco_ids, g, m);
                print_progress_read("Entity with gco_id %d moved to gco_id %d\n", g, m);
            }
            ++m;
        } else {
            empty_records(gco_data, gco_ids, g, g + 1);
        }
    }
    return m;
}

void debug4(const char *format, int a, int b)
{
    if (cat_debug_level == 4) print_progress_debug(format, a, b);
}

int rgb_of(int model, int colour)
{
    cat_colour_to_rgb(model, &colour);
    return colour;
}

void force_colour(Gco_data *gco_data, int id, int rgb)
{
    // A result of -2 from the add makes the colour be set instead.
    if (add_colour_attribute(gco_data, id, 100, rgb) == -2) set_colour_attribute(gco_data, id, 100, rgb);
}

void add_sum_mass_props(Gco_data *gco_data, int id, double sum[5], const char *label, const char *ident,
                        int element)
{
    if (sum[1] <= 0.0) return;
    // The sums are divided by the area in place, so an array must not be passed twice: area 4 and
    // sum 10 give 2.5.
    for (int k = 2; k < 5; ++k) sum[k] /= sum[1];
    add_double_arr_attribute(gco_data, id, ATTR_MPROPS, "MPROPS", 5, sum);
    if (std::strcmp(label, "face") == 0)
        print_progress_read("Validation props for face catia id %d\n", element);
    else
        print_progress_read("Validation props for %s %s catia id %d\n", label, ident, element);
    print_progress_read("    Surface Area %g\n", sum[1]);
    print_progress_read("    X c.o.g.     %g\n", sum[2]);
    print_progress_read("    Y c.o.g.     %g\n", sum[3]);
    print_progress_read("    Z c.o.g.     %g\n", sum[4]);
}

}  // namespace cat_exact
