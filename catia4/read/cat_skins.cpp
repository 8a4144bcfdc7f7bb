// CATIA V4 skins (open sets of faces) and Skd elements (groups of skins)
// read into GCO open solids of one shell. A face element can also be read
// as a skin of one face. Offset skins, whose faces lie at a distance from
// their surfaces, are not converted: they are reported and skipped.
//
// A skin that fails leaves no records behind and its faces unread, so that
// they can still be read on their own; the skin's own map entry is set to
// "consumed" so that no later pass tries it again.
#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_read_state.h"
#include "catia4/read/cat_elements.h"
#include "catia4/read/cat_exact_internal.h"
#include "catia4/read/cat_exact_solids.h"
#include "catia4/read/cat_faces.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_solids.h"
#include "gco/attributes.h"
#include "gco/topology.h"
#include "platform/platform.h"
#include "runtime/options.h"
#include "runtime/progress.h"

using namespace cat_exact;

namespace {

// Local status that shares the variable of the fetch codes, so that a skin with offset faces can
// be told from one whose lists could not be fetched.
constexpr int OFFSET_SKIN = 1234;
// Offsets up to this size, in either direction, count as lying on the surface: 0.000005 passes,
// -0.002 makes the skin an offset skin.
constexpr double NO_OFFSET = 1e-5;

// The three result stacks of a skin, deleted on every way out.
struct Skin_stacks {
    // Zero stands for a stack that was not handed out; the destructor passes over it.
    int faces = 0, signs = 0, offsets = 0;
    ~Skin_stacks()
    {
        int status = 0;
        for (int s : {faces, signs, offsets})
            if (s != 0) cat_stack_delete(&s, &status);
    }
};

// The skin's records given back and its faces unread; the skin itself
// counts as consumed.
int abandon_skin(Gco_data *gco_data, int *gco_ids, int skin, int first, int next, int result)
{
    reset_gco_ids(gco_data, first, next, gco_ids);
    empty_records(gco_data, gco_ids, first, next);
    // Written after the reset of the map over the same skin, so that the consumed mark is what
    // remains.
    map_set(gco_ids, skin, 0);
    return result;
}

// The model's identical-curve tolerance, 0.1 when it gives none.
double sewing_tolerance()
{
    const double t = cat_model_state.curve_tolerance;
    return t > 0.0 ? t : 0.1;
}

}  // namespace

// Slot first is kept for the open solid and the faces fill the slots behind it: with *num_ents at
// 40 the solid goes into 40 and the first face starts at 41. The count runs in the local next and
// reaches *num_ents only at the successful end, so a failed or skipped skin leaves the caller's
// count as it was. Returns 0 for a skin read and also for one skipped with a warning, a negative
// or VOLUME_ code for a failure.
int RD_skin_CATIA(int model, int skin, int tolerant, int colour, int colour_default, int type, int *gco_ids,
                  Gco_data *gco_data, int *num_ents, double *sum)
{
    const Translator_options &o = translator_options;
    const bool dont_check = cat_read_state.env.dont_check_skins.set;
    const int first = *num_ents;
    // One past the solid's slot, which stays unfilled until the faces are known.
    int next = first + 1;
    debug4("Debug: in RD_skin_CATIA()\n");
    Skin_stacks stacks;
    int n = 0, code = 0;
    if (type == 13) {
        get_skin_faces(model, skin, &stacks.faces, &stacks.signs, &stacks.offsets, &code);
        if (code == 0 && stacks.faces != 0) {
            int length = 0, status = 0;
            cat_stack_info(&stacks.faces, &length, &n, &status);
            if (status != 0) code = status;
        }
        if (code == 0 && stacks.offsets != 0) {
            for (int i = 1; i <= n; ++i) {
                float offset = 0.0f;
                int status = 0;
                cat_stack_element(&stacks.offsets, &i, &offset, &status);
                // One face at a distance is enough to turn the whole skin down; the remaining
                // offsets need not be looked at.
                if (status == 0 && std::fabs(offset) > NO_OFFSET) {
                    code = OFFSET_SKIN;
                    break;
                }
            }
        }
    } else if (type == 6) {
        // A face element is its own list of one. Any type other than 13 and 6 leaves n at 0 and
        // ends in the warning about no faces.
        n = 1;
    }
    if (n < 1 || code != 0) {
        if (code == OFFSET_SKIN) {
            print_progress_warn("\n");
            print_progress_continue("Warning: Limit 2 Offset Skin %d not processed\n\n", skin);
            return 0;
        }
        if (n == 0) {
            print_progress_warn("\n");
            print_progress_continue("Warning: SKD %d sub-entity found with no faces\n\n", skin);
            return 0;
        }
        return -1;
    }
    const int room = exact_read_room(gco_data);
    if (first >= room) {
        print_progress_error("Error: no room in the block for skin %d\n", skin);
        return -1;
    }
    item_start = first;

    std::vector<int> faces;
    faces.reserve(static_cast<size_t>(n));
    std::unordered_set<int> seen;
    for (int i = 1; i <= n; ++i) {
        // These defaults serve a face element, which has no stacks: the face is the skin element
        // itself, with positive sign.
        int face = skin, sign = 1, status = 0;
        if (type == 13) {
            cat_stack_element(&stacks.faces, &i, &face, &status);
            if (status != 0) break;
            if (stacks.signs != 0) {
                cat_stack_element(&stacks.signs, &i, &sign, &status);
                // A sign that cannot be read counts as positive, since the failed call may not
                // have left a usable value.
                if (status != 0) sign = 1;
            }
        }
        // A face list that comes back to a face it named would read it again
        // into the same skin.
        if (!seen.insert(face).second) {
            print_progress_error("Error: skin %d face list loops at face %d\n", skin, face);
            return abandon_skin(gco_data, gco_ids, skin, first, next, -1);
        }
        int ftype = 0, stype = 0, lmat = 0, layer = 0, show = 0, fcolour = 0, fdefault = 0;
        if (entity_info(model, face, &ftype, &stype, &lmat, &layer, &show, &fcolour, &fdefault) != 0) {
            print_progress_error("Error Skin %d face %d processing failed\n", skin, face);
            return abandon_skin(gco_data, gco_ids, skin, first, next, VOLUME_FACE_INFO_FAILED);
        }
        if (ftype != 6) {
            // RD_skd_CATIA asks for this tolerance: a member that is no face is passed over, where
            // a strict caller loses the whole skin.
            if (tolerant) continue;
            print_progress_error("Error: skin %d face %d is not face\n", skin, face);
            return abandon_skin(gco_data, gco_ids, skin, first, next, VOLUME_NOT_A_FACE);
        }
        // A negative edge count is taken as no edges, so it cannot lower the slots asked for. The
        // sum below is formed in long long, so that a large count cannot overflow int and slip
        // under room.
        const int edges = std::max(count_face_edges(model, face), 0);
        if (static_cast<long long>(next) + face_slots_needed(edges, false) > room) {
            print_progress_error("Error: no room in the block for face %d of skin %d\n", face, skin);
            return abandon_skin(gco_data, gco_ids, skin, first, next, -1);
        }
        // The face reader moves next itself, so after a failure abandon_skin gets the range as far
        // as it was advanced.
        const int r = RD_face_CATIA(model, face, lmat, layer, first, gco_ids, gco_data, &next, sum);
        if (r < 0) {
            print_progress_error("Error: whilst reading face %d for skin %d\n", face, skin);
            // Face failures are shifted by 100 to keep them apart from this function's own -1: a
            // face result of -2 comes back as -102. Running out of memory keeps its code so that
            // callers can still recognise it.
            return abandon_skin(gco_data, gco_ids, skin, first, next, r == FACE_READ_NO_MEMORY ? r : r - 100);
        }
        // The skin's colour is taken when it is a real one, or when the face's colour is a default
        // too and face_colours is not 1. With colour_default 1 and fdefault 0 the face's own
        // colour is used.
        const bool own = colour_default == 0 || (fdefault != 0 && o.face_colours != 1);
        const int rgb = rgb_of(model, own ? colour : fcolour);
        const int f = map_get(gco_ids, face);
        // Only a face record made in this skin's slots may join the solid. An entry of 0, or one
        // pointing at a slot outside the range, is left out.
        if (f <= first || f >= next || record_type(gco_data, f) != GCO_FACE || !gco_data[f].entity) continue;
        static_cast<Gco_face *>(gco_data[f].entity)->dirn = sign < 0 ? -1 : 1;
        add_colour_attribute(gco_data, f, 100, rgb);
        faces.push_back(f);
    }
    const int nfaces = static_cast<int>(faces.size());
    debug4("Debug: in RD_skin_CATIA() after loop thro faces\n");
    if (!dont_check && util_skin_sort(nfaces, faces.data(), gco_data, next) != 0)
        return abandon_skin(gco_data, gco_ids, skin, first, next, -1);
    close_shared_face_surfaces(nfaces, faces.data(), gco_data);
    debug4("Debug: in RD_skin_CATIA() after util_skin_sort()\n");

    gco_data[first].entity = create_bsolid(GCO_CREATE_BSOLID, 1, 1, &nfaces, faces.data());
    debug4("Debug: in RD_skin_CATIA() after create_bsolid()\n");
    int stype_ = 0, ttype = 0, lmat = 0, layer = 0, show = 0, scolour = 0, sdefault = 0;
    // Only the layer is used from this query; if it fails, the solid goes on layer 0.
    if (entity_info(model, skin, &ttype, &stype_, &lmat, &layer, &show, &scolour, &sdefault) != 0) layer = 0;
    gco_data[first].header = create_entity_header(600, GCO_OPEN_SOLID, layer, static_cast<int>('m'),
                                                  static_cast<int>('y'), static_cast<int>('y'), static_cast<int>('n'));
    gco_data[first].relations = nullptr;
    gco_data[first].attributes = nullptr;
    gco_data[first].tg_id = 0;
    map_set(gco_ids, skin, first);
    gco_data[first].he_id = skin;
    // The faces point back at their solid by slot number, which holds because the solid sits in
    // the slot kept for it from the start.
    for (int f : faces) static_cast<Gco_face *>(gco_data[f].entity)->solid = first;
    set_sewing_tolerance_attribute(gco_data, first, sewing_tolerance());
    char ident[IDENT_SIZE];
    if (names_on() && element_ident(skin, ident) && ident[0]) add_tag_attribute(gco_data, first, ident);
    // The count is of faces that joined the solid, not of those listed: a tolerant read of two
    // members, one of them no face, is marked too. A face element read as a skin is not.
    if (type == 13 && nfaces == 1) add_single_face_skin_attribute(gco_data, first);
    debug4("Debug: in RD_skin_CATIA() after util_vol_io()\n");

    // The skin's colour over its faces, surfaces and edges, unless face
    // colours are kept where the skin's colour is only a default.
    const int rgb = rgb_of(model, colour);
    const bool overwrite = !(o.face_colours == 1 && colour_default != 0);
    for (int g = first; g < next; ++g) {
        const int t = record_type(gco_data, g);
        if (!gco_data[g].entity) continue;
        if (t == GCO_OPEN_SOLID && g == first) {
            add_colour_attribute(gco_data, g, 100, rgb);
        } else if (t == GCO_FACE) {
            // Done before the colour test, so that faces are checked even where their colours are
            // kept.
            if (o.surf_check) surf_check_face(model, gco_data, g);
            if (!overwrite) continue;
            force_colour(gco_data, g, rgb);
            const int s = static_cast<Gco_face *>(gco_data[g].entity)->surfid;
            // Only surfaces in this skin's own slots are recoloured; the lower bound also keeps
            // out slot first, the solid.
            if (s > first && s < next && gco_data[s].header) force_colour(gco_data, s, rgb);
        } else if (t == GCO_EDGE && overwrite) {
            force_colour(gco_data, g, rgb);
            const int c = static_cast<Gco_edge *>(gco_data[g].entity)->curvid;
            if (c > first && c < next && gco_data[c].header) force_colour(gco_data, c, rgb);
        }
    }
    *num_ents = next;
    return 0;
}

int RD_skd_CATIA(int model, int skd, int colour, int colour_default, int *gco_ids, Gco_data *gco_data,
                 int *num_ents, double *sum)
{
    // The mode has to be back at 0 on every return, including the early one inside the loop.
    cat_skin_read_mode = 1;
    debug4("Debug: in RD_skin_CATIA()\n");
    // Goes in as the Skd element and comes back as the stack of its skins.
    int stack = skd, code = 0;
    get_skd_skins(model, 3, 0, &stack, &code);
    int read = 0;
    if (code == 0 && stack != 0) {
        int length = 0, count = 0, status = 0;
        cat_stack_info(&stack, &length, &count, &status);
        for (int j = 1; status == 0 && j <= count; ++j) {
            int sub = 0;
            cat_stack_element(&stack, &j, &sub, &status);
            if (status != 0) break;
            int type = 0, stype = 0, lmat = 0, layer = 0, show = 0, c = 0, cdef = 0;
            if (entity_info(model, sub, &type, &stype, &lmat, &layer, &show, &c, &cdef) != 0) {
                print_progress_error("Error: Skd %d %d processing failed\n", skd, sub);
                // This return passes by the clean-up behind the loop, so the stack and the mode
                // are dealt with here.
                cat_stack_delete(&stack, &status);
                cat_skin_read_mode = 0;
                return VOLUME_FACE_INFO_FAILED;
            }
            // A skin without a colour takes the Skd's, together with its default flag, because
            // RD_skin_CATIA judges the two as a pair.
            if (c == 0) {
                c = colour;
                cdef = colour_default;
            }
            code = RD_skin_CATIA(model, sub, 1, c, cdef, type, gco_ids, gco_data, num_ents, sum);
            if (code != 0) break;
            // Counts calls that returned 0, which includes skins skipped with a warning.
            ++read;
        }
    }
    int status = 0;
    if (stack != 0) cat_stack_delete(&stack, &status);
    cat_skin_read_mode = 0;
    // One skin is enough for success: if the second of three fails, the loop stops with read at 1
    // and the result is 0, the first skin staying in the block.
    if (read > 0) return 0;
    if (code == 0 || code == SKD_EMPTY) {
        print_progress_warn("Warning: SKD found with no history\n");
        return code;
    }
    if (code == SKD_NONE_SHOWN) {
        print_progress_warn("Warning: SKD found with all subordinate entities in NOSHOW\n");
        return SKD_NONE_SHOWN;
    }
    return -1;
}
