// Draw dittos and draw symbols: a draw ditto places a detail workspace on a
// background plane, a draw symbol places the members kept in its
// definition's own data; both are expanded into ordinary entities that the
// instance's 2D transform carries.
//
// Symbol members are read only within the definition's data (a member
// whose length is below 1 ends the walk), and a detail that is already being
// expanded is not expanded again: a ditto that places its own detail would
// recurse without end.
#include "catia4/read/cat_annotations.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "brep/brep_transform.h"
#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_drawings.h"
#include "catia4/read/cat_walk_internal.h"
#include "reports/reports.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

// Bounds the counting pass of dr_cat_dditto, so an element chain that never reports its end still
// terminates. The converting pass is bounded by the count that pass found.
constexpr int DETAIL_WALK_LIMIT = 50000;
constexpr int SYMBOL_IDENT_CODE = 11001;
constexpr int HIDDEN_LIST_SUBRECORD = 42;

// Types routed to read_ann_gco, which may append several entities or none. They share no value
// with is_decoded_member, so the order of the two tests does not matter.
bool is_annotation(int type)
{
    return type == 91 || type == 98 || type == 99 || type == 100 || type == 102;
}

// Types handed to dr_cat_ent, which fills exactly one slot. A type in neither list is skipped
// without a message. Type 90 is in neither: the detail walk handles it before these tests.
bool is_decoded_member(int type)
{
    switch (type) {
    case 1: case 2: case 3: case 4: case 5: case 17: case 117: case 20: case 21: case 22: case 23: case 103:
    case 80: case 81: case 82: case 182: case 86: case 186: case 87: case 187: case 88: case 188: case 89:
        return true;
    default: return false;
    }
}

// Text for the progress listing only. The fallback keeps the result from being null when
// general_element_label knows no name.
const char *member_label(int type, int subtype)
{
    switch (type) {
    case 17:
    case 117: return "solid";
    case 91: return "draw v3 dimension ";
    case 98: return "draw v4 annotation ";
    case 99: return "draw v3 text ";
    case 100: return "draw arrow ";
    case 102: return "draw shape ";
    default: {
        const char *label = general_element_label(type, subtype);
        return label ? label : "element";
    }
    }
}

// Sets a flag that stays set while reading goes on, so one bad member marks the whole run without
// ending it.
void read_error(void)
{
    translator_options.read_errors = 1;
}

int element_index(int element)
{
    const int data = get_elem_data_addr(element);
    return data >= 0 ? get_elem_index_addr(data) : -1;
}

// The wanted size is 64-bit so that three slots per member cannot overflow before the range test.
// The callers use this only to size the block ahead; ensure_free_slots tests the room again before
// a decoded entity is written.
bool grow_for(GCO_block_struct *block, long long wanted, int nviews, int *views)
{
    if (wanted <= block->nalloc) return true;
    if (wanted > INT32_MAX) return false;
    realloc_gco_data(block, static_cast<int>(wanted), nviews, views);
    return wanted <= block->nalloc;
}

}  // namespace

// Rows 0 and 1 are the images of the x and y axes and row 3 is the shift, for points multiplied as
// row vectors.
void instance_matrix(const double t[6], double m[4][3])
{
    const double s = std::sqrt(t[0] * t[0] + t[1] * t[1]);
    m[0][0] = t[0];
    m[0][1] = t[1];
    m[0][2] = 0.0;
    m[1][0] = t[2];
    m[1][1] = t[3];
    m[1][2] = 0.0;
    m[2][0] = 0.0;
    m[2][1] = 0.0;
    // The z scale is the 2D determinant over the length of the x axis image. A scale of 2 gives 4
    // / 2 = 2, which is uniform. The mirrored {-2, 0, 0, 2} gives -4 / 2 = -2, so z flips too and
    // the 3D handedness is kept. A zero-length axis falls back to 1 instead of dividing by zero.
    m[2][2] = s > 0 ? (t[0] * t[3] - t[1] * t[2]) / s : 1.0;
    m[3][0] = t[4];
    m[3][1] = t[5];
    m[3][2] = 0.0;
}

// ---- draw dittos -----------------------------------------------------------------------------------

int RD_dditto_CATIA(int model, int ditto, int parent, int colour, GCO_block_struct *block, int *gco_ids, int plane,
                    int *num_ents, int nviews, int *views)
{
    int workspace = 0, ier = 0;
    double transform[6];
    get_dditto_info(&model, &ditto, &workspace, transform, &ier);
    if (ier != 0) return ier;
    // A refusal returns before the workspace is switched, so there is nothing to restore. After a
    // successful entry each way out must call leave_detail, or later dittos of this detail would
    // be refused as well.
    if (!enter_detail(workspace)) return -1;
    set_current_workspace(&model, &workspace, &ier);
    if (ier != 0) {
        leave_detail();
        return ier;
    }
    const int expanded = dr_cat_dditto(model, workspace, transform, colour, block, gco_ids, plane, num_ents, nviews,
                                       views);
    leave_detail();
    // Done even when the expansion failed: the caller's next_entity walk takes no workspace
    // argument and has to resume in the workspace it started in. A parent of 0 stands for the
    // master workspace.
    if (parent != 0) set_current_workspace(&model, &parent, &ier);
    else set_master_workspace(&model, &ier);
    int current = plane;
    int restore = 0;
    // Members may have made another plane current. The status of this call is dropped, so the
    // return value covers only the expansion and the workspace switch.
    cicbpl(&model, &current, &restore);
    return expanded != 0 ? -1 : ier;
}

// Walks the current workspace twice, first to count and then to convert, so the caller must have
// made the detail current. The workspace argument only serves as the parent for nested dittos.
int dr_cat_dditto(int model, int workspace, const double transform[6], int colour, GCO_block_struct *block,
                  int *gco_ids, int plane, int *num_ents, int nviews, int *views)
{
    const int start = *num_ents;
    block->num_ents = start;
    // Every element of the detail is made again for this instance.
    int count = 0;
    int jent = 0;
    for (int step = 0; step < DETAIL_WALK_LIMIT && jent >= 0; ++step) {
        int type = 0, subtype = 0, lmat = 0, layer = 0, sho = 0, index = 0, colour_default = 0;
        const int code = next_entity(model, &jent, &type, &subtype, &lmat, &layer, &sho, &index, &colour_default);
        // An element on another plane still belongs to the detail, so that code does not end the
        // walk. Both passes must accept the same codes, or the count would not fit the second one.
        if (code != 0 && code != CAT_IER_OTHER_PLANE) break;
        if (jent > 0) {
            ++count;
            if (gco_ids_has(gco_ids, jent)) gco_ids[jent] = -1;
        }
    }
    // Three slots per element is an estimate: with 10 entities present and 4 elements counted,
    // room for 22 is requested.
    grow_for(block, start + 3LL * count, nviews, views);
    Cat_xmat xmat{nullptr, 0};
    if (alloc_cat_xmat(&xmat) != 0) {
        print_progress_error("Error: no malloc of xmat\n");
        return -1;
    }
    int n = start;
    jent = 0;
    for (int k = 0; k < count && jent >= 0; ++k) {
        int type = 0, subtype = 0, lmat = 0, layer = 0, sho = 0, index = 0, colour_default = 0;
        const int code = next_entity(model, &jent, &type, &subtype, &lmat, &layer, &sho, &index, &colour_default);
        if (code != 0 && code != CAT_IER_OTHER_PLANE) {
            print_progress_error("Error: next entity error %d\n", code);
            read_error();
            free_cat_xmat(&xmat);
            block->num_ents = n;
            *num_ents = n;
            return -1;
        }
        if (jent <= 0) continue;
        int rgb = colour;
        // An element's own colour index wins; index 0 inherits the colour of the ditto. The result
        // is also what a nested ditto hands down to its members.
        if (index != 0) {
            rgb = index;
            cat_colour_to_rgb(model, &rgb);
        }
        // The block carries its own count, and ensure_free_slots is given no other, so it must
        // agree with n before anything is added.
        block->num_ents = n;
        if (type == 90) {
            // Passing this workspace as parent brings the nested call back here, so jent stays
            // valid for the next step. A failed nested ditto is reported and the walk continues.
            const int result = RD_dditto_CATIA(model, jent, workspace, rgb, block, gco_ids, plane, &n, nviews, views);
            if (result != 0) {
                print_progress_error("Error: processing nested draw ditto - %d\n", result);
                read_error();
            }
            continue;
        }
        if (is_annotation(type)) {
            if (gcheck_mask_cat(type, subtype, &layer, sho) != 1) continue;
            int own_plane = plane;
            // A text of the detail, like a dimension, is read by a call that
            // refuses it unless its own plane is current: on the ditto's
            // plane it would be lost.
            if (type == 91 || type == 99) {
                // The ditto's plane stays in use when the element's own plane cannot be found.
                int found = plane;
                if (entity_bpln(model, jent, type, subtype, &found) == 0) own_plane = found;
            }
            int ier = 0;
            cicbpl(&model, &own_plane, &ier);
            read_ann_gco(model, jent, type, subtype, nullptr, lmat, layer, rgb, own_plane, block, &n, -1, 0, nviews,
                         views);
            cicbpl(&model, &plane, &ier);
            continue;
        }
        if (gcheck_mask_cat(type, subtype, &layer, sho) != 1 || !is_decoded_member(type)) continue;
        // Running out of room ends the walk, but what was converted so far is still transformed
        // and counted below.
        if (!ensure_free_slots(block, 1, nviews, views)) {
            report_block_full(jent);
            break;
        }
        // The data must be loaded before dr_cat_ent reads it, hence the order of the two tests. On
        // failure n does not move, so the next element reuses the slot.
        if (read_cat_xmat(model, jent, lmat, &xmat) != 0 ||
            dr_cat_ent(model, jent, xmat.data, lmat, type, subtype, layer, 'n', &block->gco_data[n]) != 0) {
            report_cat_ent_error(model, jent, type);
            read_error();
            continue;
        }
        // Taken from the block afresh for each element, because growing the block can move the
        // array.
        Gco_data *gco_data = block->gco_data;
        gco_data[n].he_id = jent;
        add_colour_attribute(gco_data, n, 100, rgb);
        gco_data[n].header->realm_id = plane;
        gco_data[n].header->realm = plane == 0 || is_draw_bpln(gco_data, n, plane) ? 'm' : 'v';
        // The count passed is n + 1 because the new entity is not yet included in n.
        if (set_entity_view_visibility(model, gco_data, n + 1, n, jent, xmat.data, lmat, type, 0, nullptr) != 0)
            print_progress_error("Error: reading visibility attributes.\n");
        print_cat_ent_processed(model, jent, layer, member_label(type, subtype), n);
        ++n;
        block->num_ents = n;
    }
    free_cat_xmat(&xmat);
    double matrix[4][3];
    instance_matrix(transform, matrix);
    // Applied once to the range from start up to n, after the walk. Entities of a nested ditto
    // already carry their own transform, so the outer one comes on top of it, in the order the
    // nesting requires.
    transform_dditto(block->gco_data, start, n, matrix);
    block->num_ents = n;
    *num_ents = n;
    return 0;
}

// ---- draw symbols ----------------------------------------------------------------------------------

void get_dsymbol_info(const int *model, const int *instance, int *definition, double transform[6], int *ier)
{
    (void)model;
    *ier = 0;
    *definition = 0;
    int length = 0, status = 0;
    // The subrecord starts with four 8-byte numbers, x, y, angle and scale, hence the minimum of
    // 32 bytes. The buffer belongs to this function and is freed on both paths.
    unsigned char *data = get_elem_subrecord(get_elem_data_addr(*instance), 2, 1, &length, &status);
    if (!data || length < 32) {
        std::free(data);
        *ier = CAT_IER_NO_DATA;
        return;
    }
    const double x = decode_cat_double(data), y = decode_cat_double(data + 8);
    const double t = decode_cat_double(data + 16), k = decode_cat_double(data + 24);
    std::free(data);
    // A negative scale mirrors the x axis only, since the y axis uses its absolute value. Scale 2
    // at a quarter turn gives {0, 2, -2, 0}; scale -2 at angle 0 gives {-2, 0, 0, 2}.
    transform[0] = k * std::cos(t);
    transform[1] = k * std::sin(t);
    transform[2] = -std::fabs(k) * std::sin(t);
    transform[3] = std::fabs(k) * std::cos(t);
    transform[4] = x;
    transform[5] = y;
    const int index = element_index(*instance);
    const int target = index >= 0 ? get_index_link_addr(index, 1) : -2;
    // The definition's element number is derived from its byte address, counting 8-byte words from
    // 1: address 80 gives element 11. Without a link the definition stays 0 and the status tells
    // the caller.
    const int target_data = target > 0 ? get_index_data_addr(target) : -1;
    if (target_data < 0) {
        *ier = CAT_IER_NO_DATA;
        return;
    }
    *definition = target_data / 8 + 1;
    char ident[81] = {};
    int ident_length = 0;
    get_ent_ident(definition, &ident_length, ident, &status);
    if (ident_length > 0) print_progress_continue("%s", ident);
}

// Returns the 1-based positions of the members this instance leaves out, in a malloc'd list the
// caller frees. An instance without the subrecord yields a count of 0 and no error.
void get_dsymbol_hidden_list(const int *model, const int *instance, int *count, int **list, int *ier)
{
    (void)model;
    *ier = 0;
    *count = 0;
    *list = nullptr;
    int length = 0, status = 0;
    unsigned char *data = get_elem_subrecord(get_elem_data_addr(*instance), HIDDEN_LIST_SUBRECORD, 1, &length, &status);
    if (!data) return;
    const Dim_bytes r{data, length};
    int n = r.word(0);
    if (n < 0) n = 0;
    // The stored count is cut to what the subrecord can hold: a count of 10 in 14 bytes becomes
    // (14 - 8) / 2 = 3.
    if (8LL + 2LL * n > length) n = length > 8 ? (length - 8) / 2 : 0;
    if (n > 0) {
        *list = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(n)));
        if (!*list) {
            *ier = CAT_IER_NO_MEMORY;
            n = 0;
        }
        // The unsigned cast keeps positions above 32767 positive.
        for (int k = 0; k < n; ++k) (*list)[k] = static_cast<uint16_t>(r.half(8 + 2LL * k));
    }
    *count = n;
    std::free(data);
}

// Loads the definition's data once, then walks its members twice with the same stop test, to count
// and to convert. Layer and show state come from the instance, not from the definition.
int dr_cat_dsymbol(int model, int instance, int definition, int *layer, int show, int colour,
                   const double transform[6], GCO_block_struct *block, int *gco_ids, int plane, int *num_ents,
                   int nviews, int *views)
{
    (void)gco_ids;
    Cat_xmat xmat{nullptr, 0};
    if (alloc_cat_xmat(&xmat) != 0) {
        if (cat_debug_level != 0) print_progress_debug("no malloc of xmat\n");
        return -1;
    }
    int type = 0, subtype = 0, lmat = 0, def_layer = 0, sho = 0, index = 0, colour_default = 0;
    entity_info(model, definition, &type, &subtype, &lmat, &def_layer, &sho, &index, &colour_default);
    const int ier = read_cat_xmat(model, definition, lmat, &xmat);
    if (ier != 0) {
        free_cat_xmat(&xmat);
        return ier;
    }
    char ident[81] = {};
    int ident_length = 0, status = 0;
    get_ent_ident(&definition, &ident_length, ident, &status);
    int hidden_count = 0, *hidden = nullptr;
    // Read from the instance, so two placements of one definition can hide different members. If
    // the list cannot be allocated the count is 0 and no member is hidden.
    get_dsymbol_hidden_list(&model, &instance, &hidden_count, &hidden, &status);

    const auto *bytes = reinterpret_cast<const unsigned char *>(xmat.data);
    // Each member opens with a header word whose first two bytes, high byte first, give its length
    // in 8-byte words, header included: bytes 1 and 2 mean 258 words.
    const auto member_words = [&](int p) { return (bytes[8LL * p] << 8) | bytes[8LL * p + 1]; };
    int members = 0;
    for (int p = 0; p < lmat;) {
        const int words = member_words(p);
        if (words < 1 || p + words > lmat) break;
        ++members;
        p += words;
    }
    int n = *num_ents;
    block->num_ents = n;
    grow_for(block, 3LL * members + n, nviews, views);
    double matrix[4][3];
    instance_matrix(transform, matrix);
    int result = 0, next_hidden = 0;
    // The position i advances for each member, including hidden, masked and unsupported ones,
    // because the hidden list numbers them all.
    for (int p = 0, i = 1; p < lmat; ++i) {
        const int words = member_words(p);
        if (words < 1 || p + words > lmat) break;
        const int member_type = static_cast<signed char>(bytes[8LL * p + 2]);
        const int member_subtype = bytes[8LL * p + 3];
        // The colour byte is stored with an offset of 127, so 130 means index 3, which is then
        // replaced by its RGB value.
        int member_colour = bytes[8LL * p + 5] - 127;
        cat_colour_to_rgb(model, &member_colour);
        const double *member = xmat.data + p + 1;
        const int member_length = words - 1;
        // Advanced before any of the continue statements below, so a skipped member cannot stall
        // the walk.
        p += words;
        while (next_hidden < hidden_count && hidden[next_hidden] < i) ++next_hidden;
        // One cursor serves the whole walk, which relies on the list being in ascending order. A
        // repeated position is passed over by the loop above at the next member.
        if (next_hidden < hidden_count && hidden[next_hidden] == i) {
            ++next_hidden;
            continue;
        }
        // A fresh copy for each member, because the mask check takes the layer by address.
        int member_layer = *layer;
        if (gcheck_mask_cat(member_type, member_subtype, &member_layer, show) != 1) continue;
        const bool decoded = is_decoded_member(member_type);
        if (!decoded && !is_annotation(member_type)) continue;
        if (!ensure_free_slots(block, 4, nviews, views)) {
            result = report_block_full(instance);
            break;
        }
        const int first = n;
        if (decoded) {
            // The decoders read from the array they are given: the member's
            // words are copied so that each stays within its own length.
            std::vector<double> own(member, member + member_length);
            // A member of one word has only its header; the extra zero gives the decoder a real
            // address while the length passed stays 0.
            if (own.empty()) own.push_back(0.0);
            result = dr_cat_ent(model, definition, own.data(), member_length, member_type, member_subtype, *layer, 'n',
                                &block->gco_data[n]);
            if (result == 0) {
                Gco_data *gco_data = block->gco_data;
                gco_data[n].he_id = definition;
                gco_data[n].header->realm_id = plane;
                gco_data[n].header->realm = plane == 0 ? 'm' : is_draw_bpln(gco_data, n, plane) ? 'd' : 'v';
                if (ident_length > 0) add_text_attribute(gco_data, n, SYMBOL_IDENT_CODE, "DSYM", ident);
                print_cat_ent_processed(model, definition, *layer, member_label(member_type, member_subtype), n);
                add_colour_attribute(gco_data, n, 100, member_colour);
                ++n;
                block->num_ents = n;
            }
        } else {
            int ier2 = 0;
            cicbpl(&model, &plane, &ier2);
            // Unlike a decoded member, an annotation gets the instance's colour and is read
            // straight from xmat, which must therefore outlive the loop.
            result = read_ann_gco(model, instance, member_type, member_subtype, member, member_length, *layer, colour,
                                  plane, block, &n, -1, 1, nviews, views);
            // The reader may succeed without adding anything. When it adds several entities, only
            // the last one gets the definition and its ident.
            if (result == 0 && n > first) {
                Gco_data *gco_data = block->gco_data;
                gco_data[n - 1].he_id = definition;
                if (ident_length > 0) add_text_attribute(gco_data, n - 1, SYMBOL_IDENT_CODE, "DSYM", ident);
                print_cat_ent_processed(model, definition, *layer, member_label(member_type, member_subtype), n - 1);
            }
        }
        if (result != 0) {
            report_cat_ent_error(model, definition, member_type);
            read_error();
            // Drops whatever the failed member had added, so its slots are reused and the walk
            // goes on with the next member.
            n = first;
            block->num_ents = n;
            continue;
        }
        // Only this member's entities are moved, so each is transformed exactly once.
        for (int id = first; id < n; ++id) transform_entity(&block->gco_data[id], matrix);
    }
    std::free(hidden);
    free_cat_xmat(&xmat);
    block->num_ents = n;
    *num_ents = n;
    return result;
}

int RD_dsymbol_CATIA(int model, int element, int *layer, int show, int parent, int colour, GCO_block_struct *block,
                     int *gco_ids, int plane, int *num_ents, int nviews, int *views)
{
    (void)parent;
    // Starts a progress line that get_dsymbol_info extends with the ident and the plane message
    // closes, so other output should not come between them.
    print_progress_info("Info: Exploding symbol ");
    int definition = 0, ier = 0;
    // Starts as the identity because get_dsymbol_info leaves the transform untouched when the
    // subrecord is absent or too short.
    double transform[6] = {1, 0, 0, 1, 0, 0};
    get_dsymbol_info(&model, &element, &definition, transform, &ier);
    print_progress_continue(" on bpln %d\n", plane);
    if (ier != 0) {
        // No definition to expand: the instance is reported and left.
        print_progress_error("Error: draw symbol %d has no readable definition\n", element);
        translator_options.read_errors = 1;
        return ier;
    }
    return dr_cat_dsymbol(model, element, definition, layer, show, colour, transform, block, gco_ids, plane, num_ents,
                          nviews, views);
}
