// What an element reader asks about an element before it decodes it, in one
// call: type and subtype, data-array length, layer, show flag and colour. It
// chains the interface queries cirtps, cirsiz, cirlay and cirvis and adds two
// rules of its own: the types that have no data array are not sized, and an
// element without a colour of its own takes the one the model's colour
// visualisation mode gives it.
#include "catia4/read/cat_elements.h"

#include "catia4/read/cat_model.h"
#include "runtime/progress.h"

namespace {

constexpr int DEBUG_INFO = 5;

bool has_no_data_array(int type, int subtype)
{
    switch (type) {
    case 13:
    case 24:
    case 28:
    case 35:
    case 37:
    case 46:
    case 47:
    case 90:
    case 91:
    case 95:
    case 98:
    case 99:
    case 212:
    case 317:
    case -3: return true;
    case 17: return subtype == 2;
    default: return false;
    }
}

bool keeps_own_colour(int type)
{
    return type == 28 || type == 90 || type == 163;
}

}  // namespace

int entity_info(int model, int element, int *ptype, int *stype, int *lmat, int *layer, int *show, int *colour,
                int *colour_source)
{
    int ier = 0, spare = 0;
    Cat_elem_lookup ref = cat_elem_lookup(element);
    cirtps_of(&ref, ptype, stype, &spare, &ier);
    if (cat_debug_level == DEBUG_INFO) print_progress_debug("Debug: cirtps ptype %d stype %d ier %d\n", *ptype, *stype, ier);

    if (ier != 0 || has_no_data_array(*ptype, *stype)) {
        *lmat = 0;
    } else {
        cirsiz_of(&ref, lmat, &ier);
        if (cat_debug_level == DEBUG_INFO) print_progress_debug("Debug: in entity_info cirsiz lmat %d ier %d\n", *lmat, ier);
        // A drafting element is sized in its own background plane: make that
        // plane current and ask once more.
        int plane = 0;
        if (ier == CAT_IER_OTHER_PLANE && entity_bpln(model, element, *ptype, *stype, &plane) == 0) {
            ref = cat_elem_lookup(element);
            cirsiz_of(&ref, lmat, &ier);
        }
    }
    if (cat_debug_level == DEBUG_INFO) print_progress_debug("Debug: in entity_info lmat = %d ier = %d\n", *lmat, ier);

    if (ier == 0) {
        cirlay_of(ref, layer, &ier);
        if (cat_debug_level == DEBUG_INFO) print_progress_debug("Debug: cirlay lay %d ier %d\n", *layer, ier);
    }
    int pick = 0, blank = 0, thickness = 0, line_type = 0;
    if (ier == 0) cirvis_of(&ref, show, &pick, colour, &blank, &thickness, &line_type, &ier);

    // Runs after a failed query too: the colour the caller held is tested.
    *colour_source = 0;
    if (*colour == 0 && !keeps_own_colour(*ptype)) {
        *colour = get_visualisation_colour(model, element, *ptype);
        *colour_source = 1;
    }
    if (cat_debug_level == DEBUG_INFO)
        print_progress_debug("Debug: cirvis ent %d sho %d pic %d col %d blnk %d thk %d lng %d ier %d\n", element, *show,
                             pick, *colour, blank, thickness, line_type, ier);
    return ier;
}
