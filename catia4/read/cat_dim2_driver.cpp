// The reader of second-form CATIA V4 annotations (element type 98): one
// annotation, or one chain of chained annotations, becomes one dimension2
// entity appended to the entity array. The driver classifies the
// annotation, counts its components and runs the steps that fill the
// entity; the steps themselves live beside it.
#include <cstdlib>
#include <new>
#include <unordered_set>

#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_dim2.h"
#include "catia4/read/cat_dim2_internal.h"
#include "catia4/read/cat_dim2_lines.h"
#include "catia4/read/cat_dim2_value_text.h"
#include "catia4/read/cat_elements.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_walk_internal.h"
#include "gco/dumps.h"
#include "runtime/progress.h"

namespace {

// Shared by radius and diameter, indexed by sub-kind less one. The radius branch accepts sub-kinds
// 1 to 5, so the sixth entry is reached from a diameter alone.
const char *const circle_forms[6] = {"linear extension line on circle", "circular extension line on circle",
                                     "on a circle seen edge on", "on a cylinder", "on a curve", "on a cone"};

}  // namespace

// Returns the names used in messages and writes the type codes straight into d, which must not be
// null. A branch that sets no sub_type, such as the angular one, leaves the value the entity came
// with, and an unlisted kind leaves both codes alone.
Dim2_classification dim2_classify(int model, int ident, int kind, int sub_kind, Gco_dimension2 *d)
{
    Dim2_classification c;
    switch (kind) {
    case 1:
        c.type_name = "distance";
        d->dim_type = 0;
        d->sub_type = 5;
        break;
    case 2:
        c.type_name = "length";
        c.sub_name = sub_kind == 1 ? "linear dimension line" : "curvilinear dimension line";
        d->dim_type = sub_kind == 1 ? 0 : 3;
        d->sub_type = 4;
        break;
    case 3:
        c.type_name = "angular";
        c.sub_name = sub_kind == 1 ? "to a line" : "to a circle";
        d->dim_type = 2;
        break;
    case 4: {
        // Indexed by sub-kind less one: sub-kind 4 is named "on a cylinder" and gets code 12,
        // while sub-kinds 3 and 5 share code 14.
        static const int radius[5] = {13, 11, 14, 12, 14};
        c.type_name = "radius";
        d->dim_type = 1;
        const bool known = sub_kind >= 1 && sub_kind <= 5;
        // The range test has to guard both lookups, because the sub-kind comes from the model and
        // would otherwise index past the tables. An unlisted one gets the name "undefined" and the
        // code -1.
        c.sub_name = known ? circle_forms[sub_kind - 1] : "undefined";
        d->sub_type = known ? radius[sub_kind - 1] : -1;
        break;
    }
    case 5: {
        static const int diameter[6] = {7, 5, 9, 6, 9, 8};
        c.type_name = "diameter";
        d->dim_type = 1;
        const bool known = sub_kind >= 1 && sub_kind <= 6;
        c.sub_name = known ? circle_forms[sub_kind - 1] : "undefined";
        d->sub_type = known ? diameter[sub_kind - 1] : -1;
        break;
    }
    case 6: {
        static const char *const measures[4] = {"C1 distance", "2x4 distance / distance", "2x45 distance / angle",
                                                "45x2 angle / distance"};
        c.type_name = "chamfer";
        d->dim_type = 6;
        int measure = 0;
        // An annotation without the measure attribute gets the same sub_type as measure 1, namely
        // 0. A measure outside 1 to 4 changes nothing.
        if (!dim2_lookup_int(model, ident, "SMECHA  ", "chamfer measure type", &measure)) {
            d->sub_type = 0;
        } else if (measure >= 1 && measure <= 4) {
            // The stored measure counts from one and the entity's code from zero, so measure 3,
            // "2x45 distance / angle", becomes sub_type 2.
            d->sub_type = measure - 1;
            if (cat_debug_level == 10) print_progress_debug("Debug: chamfer %s\n", measures[measure - 1]);
        }
        break;
    }
    case 9:
        c.type_name = "simple text";
        d->dim_type = 9;
        break;
    case 15:
        c.type_name = "text with leader";
        d->dim_type = 9;
        break;
    default: break;
    }
    if (cat_debug_level == 10) {
        print_progress_debug("Debug: dimension type is %s\n", c.type_name);
        print_progress_debug("             sub-type is %s\n", c.sub_name);
    }
    return c;
}

namespace {

// Notes a chain member; false when it was met before (or cannot be noted).
bool first_visit(std::unordered_set<int> &members, int member)
{
    // The set's insert reports false for a value it already holds. Running out of memory gives the
    // same answer, so the caller ends the chain with a failure instead of an exception passing
    // through the driver.
    try {
        return members.insert(member).second;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

// Runs the filling steps for one annotation. In a chain it is called once per member with the same
// d, so the steps add to what earlier members left there.
void run_steps(int model, int ident, int subtype, int kind, int view, int count, Gco_data *gco_data,
               Gco_dimension2 *d, int colour, const int counts[7])
{
    // The positions must match the order in which dr_cat_dim_v4 hands the array's elements to
    // dr_cat_dim_counts_v4. All seven are plain integers, so a swap would go unnoticed by the
    // compiler.
    const int texts = counts[0], ext_lines = counts[1], dim_lines = counts[2], symbols = counts[3];
    const int frames = counts[4], geometric = counts[5], masks = counts[6];
    // These are the same subtypes for which the driver creates the entity with -2. They alone get
    // the value step before the texts and the parameter step at the end.
    const bool full = subtype == 2 || subtype == 3;
    if (full) dr_cat_dim_values_v4(model, ident, d);
    dr_cat_dim_texts_v4(model, ident, texts, frames, d, gco_data, colour);
    dr_cat_dim_lines_v4(model, ident, dim_lines, ext_lines, symbols, masks, d, colour, kind);
    dr_cat_dim_symbols_v4(model, ident, 0, symbols, 0, -1, d, colour);
    dr_cat_dim_graphics_v4(model, ident, geometric, d, colour);
    if (full) dr_cat_dim_par_v4(model, ident, view, count, gco_data, d);
}

}  // namespace

// Every count starts at zero, so one that does not apply to the kind, or comes after a failure,
// reads as none. The counts mean something only while status is 0.
void dr_cat_dim_counts_v4(const int *model, const int *ident, int *texts, int *ext_lines, int *dim_lines,
                          int *symbols, int *frames, int *geometric, int *masks, int *status)
{
    (void)model;
    *texts = *ext_lines = *dim_lines = *symbols = *frames = *geometric = *masks = 0;
    *status = 0;
    const int address = dim2_address(*ident);
    int kind = 0, sub_kind = 0;
    if (util_dim_type(address, &kind, &sub_kind) != 0) {
        *status = DIM2_STATUS_FAILED;
        return;
    }
    // Plain texts and texts with leader count their texts by a different routine and have no
    // frames, geometry or masks here. Only kind 15 goes on to count lines and symbols.
    if (kind == 9 || kind == 15) {
        if (util_dim_note_text_count(address, texts) != 0) *status = DIM2_STATUS_FAILED;
        if (kind == 15 && (util_dim_ext_line_count(address, ext_lines) != 0 ||
                           util_dim_line_comp_count(address, dim_lines) != 0 ||
                           util_dim_symbol_count(address, symbols) != 0))
            *status = DIM2_STATUS_FAILED;
        return;
    }
    // The chain of tests stops at the first count that fails, leaving the later ones at zero.
    if (util_dim_text_count(address, texts) != 0 || util_dim_ext_line_count(address, ext_lines) != 0 ||
        util_dim_line_comp_count(address, dim_lines) != 0 || util_dim_symbol_count(address, symbols) != 0 ||
        util_dim_frame_count(address, frames) != 0 || util_dim_geom_count(address, geometric) != 0 ||
        util_dim_mask_count(address, masks) != 0)
        *status = DIM2_STATUS_FAILED;
}

// Returns 0 when an entity was stored and -1 otherwise; the detailed status codes stay inside. The
// caller must leave room for one more element at gco_data[*num_ents], and *num_ents grows only on
// success.
int dr_cat_dim_v4(int model, int ident, int subtype, int layer, char usage, int view, int default_colour,
                  int *num_ents, Gco_data *gco_data)
{
    // The description scan remembers its last element by address alone; a
    // draw symbol's members share one address, and a later model may reuse it.
    reset_dim_desc_scan();
    reset_dim_symbols();
    reset_dim_text_list();
    // Colour 0 means the element has none of its own. The default then applies as given, without
    // the conversion to RGB.
    int colour = get_visualisation_colour(model, ident, DIM2_ELEMENT_TYPE);
    if (colour != 0) cat_colour_to_rgb(model, &colour);
    else colour = default_colour;

    // Fixed for the whole call: all members of a chain work on this one slot, which counts as used
    // only once the entity is complete.
    const int count = *num_ents;
    // A ring that does not close within the model's records is damaged: it is
    // treated as a missing link rather than walked for ever.
    const int bound = cat_walk_bound() > 0 ? cat_walk_bound() : 1;
    // A member met again means the ring turns back before the head: every
    // further step would only read the same members once more.
    std::unordered_set<int> members;
    int status = 0, previous = 0, kind = 0, sub_kind = 0, steps = 0;
    bool end = false, once = false, stored = false;
    Gco_dimension2 *d = nullptr;
    Dim2_classification names;
    // Each turn handles one member. A single annotation sets end at once and takes one turn; a
    // non-zero status stops either form at the next test.
    while (!end && status == 0) {
        int current = 0;
        if (subtype == 3) {
            if (++steps > bound) {
                status = DIM2_STATUS_FAILED;
                continue;
            }
            int ended = 0;
            util_dim_chain_next(&model, &ident, &previous, &current, &ended, &status);
            end = ended != 0;
            // The closing turn is not noted in the set, since it ends the walk anyway.
            if (status == 0 && !end && !first_visit(members, current)) status = DIM2_STATUS_FAILED;
        } else {
            current = ident;
            end = true;
        }
        // Type and entity come from the first member alone; later members are drawn into that
        // entity and do not change its classification.
        if (status == 0 && !once && current > 0) {
            int type_status = 0;
            gyratp(&model, &current, &kind, &sub_kind, &type_status);
            if (type_status != 0) {
                if (cat_debug_level == 10)
                    print_progress_debug("Debug: dr_cat_dim_v4 error %i from gyratp\n", type_status);
                status = 41000 + type_status;
            } else {
                d = create_dimension2(subtype == 2 || subtype == 3 ? -2 : -1);
                if (d) {
                    d->ntext = 0;
                    d->picture_number = view;
                    names = dim2_classify(model, current, kind, sub_kind, d);
                }
            }
        }
        if (status == 0 && d && current > 0) {
            int counts[7] = {0, 0, 0, 0, 0, 0, 0}, counts_status = 0;
            dr_cat_dim_counts_v4(&model, &current, &counts[0], &counts[1], &counts[2], &counts[3], &counts[4],
                                 &counts[5], &counts[6], &counts_status);
            if (counts_status != 0) {
                print_progress_error("Error: for annotation type %s %s\n", names.type_name, names.sub_name);
                // One member that cannot be counted gives up the whole chain, including what
                // earlier members had already added to the entity.
                status = 41100 + counts_status;
                free_dimension2(&d);
            } else {
                if (cat_debug_level == 10) {
                    print_progress_debug("Debug: number of associated texts %d\n", counts[0]);
                    print_progress_debug("Debug: number of extension or leader lines components %d\n", counts[1]);
                    print_progress_debug("Debug: number of dimension line components %d\n", counts[2]);
                    print_progress_debug("Debug: number of symbols %d\n", counts[3]);
                    print_progress_debug("Debug: number of frames %d\n", counts[4]);
                    print_progress_debug("Debug: number of geometric components %d\n", counts[5]);
                    print_progress_debug("Debug: number of masks %d\n", counts[6]);
                }
                run_steps(model, current, subtype, kind, view, count, gco_data, d, colour, counts);
                // The next chain step needs the member just handled to know where to go on from.
                previous = current;
            }
        }
        if (subtype == 3) once = true;
        if (status != 0 || !d) continue;
        // A chain is stored only on its closing turn, after the last member has been drawn.
        if (!end && once) continue;
        // An entity without texts, graphics or symbols would show nothing, so it is not stored and
        // the call returns -1.
        if (d->ntext > 0 || d->ngraphics > 0 || d->nsymbols > 0) {
            const char realm = is_draw_bpln(gco_data, count, view) ? 'd' : 'v';
            Gco_entity_header *header = create_entity_header(600, 37, layer, static_cast<int>(realm), 'y', 'y',
                                                             static_cast<int>(usage));
            if (header) {
                header->realm_id = view;
                Gco_data &slot = gco_data[count];
                // A chained entity is built from several elements and carries 0 here; a single
                // annotation keeps its own ident.
                slot.he_id = subtype == 3 ? 0 : ident;
                slot.header = header;
                slot.entity = d;
                *num_ents = count + 1;
                stored = true;
                if (cat_debug_level == 10) print_gco_dimension2(d);
                // The slot now owns the entity. Clearing d keeps the release after the loop from
                // freeing what was just stored.
                d = nullptr;
                continue;
            }
        }
        status = -1;
    }
    // Catches an entity that was begun but not stored: a chain broken midway, nothing to show, or
    // no header.
    if (d) free_dimension2(&d);
    return stored ? 0 : -1;
}
