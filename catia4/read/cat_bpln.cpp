// Background planes of drafting elements: which plane of the workspace holds
// an element (made current on the way), the transform that carries plane
// coordinates into model space, and the two interface answers on drafting
// elements that the plane walk asks: the general data of a first-form text
// (cirdtg) and the kind and counts of a first-form dimension (cirdig).
//
// Whether a plane belongs to the drawings being read is answered with the
// drawing index of cat_drafts.cpp.
#include "catia4/read/cat_drawings.h"
#include "catia4/read/cat_read_state.h"

#include <vector>

#include "catia4/read/cat_annotations.h"
#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_traverse.h"
#include "runtime/progress.h"

namespace {

// The last field that cirdtg reads is the float at bytes 28 to 31, so the buffer cannot be
// shorter.
constexpr int TEXT_GENERAL_BYTES = 32;
constexpr int PARAMETER_LINK_KIND = 74;

// Types that entity_bpln probes through cirsiz. Types 90, 91 and 99 are left out because each has
// its own query there.
bool is_2d_type(int type)
{
    switch (type) {
    case 80: case 81: case 82: case 83: case 86: case 87: case 88: case 89: case 93: case 182: case 186: case 187:
    case 188: return true;
    default: return false;
    }
}

std::vector<Workspace_planes> &plane_lists = cat_read_state.drawings.plane_lists;

// Lists the planes of the current workspace once and keeps the list, since entity_bpln asks for it
// again for each drafting element. The reference points into plane_lists and is valid only until
// that vector grows or is cleared.
const Workspace_planes &workspace_planes(int model)
{
    const int workspace = cat_model_state.current_workspace;
    for (const Workspace_planes &w : plane_lists)
        if (w.workspace == workspace) return w;
    plane_lists.push_back(Workspace_planes{workspace, {}, {}});
    Workspace_planes &w = plane_lists.back();
    int nump = 0;
    // The walk takes at most one step per index record, and at least one step when the record
    // count is not positive.
    const int bound = cat_model_state.max_index_records > 0 ? cat_model_state.max_index_records : 1;
    for (int step = 0; step < bound; ++step) {
        int numf = 0, end = 0, ier = 0;
        cisbpl(&model, &nump, &numf, &end, &ier);
        if (end) break;
        w.planes.push_back(numf);
        // The code is stored beside its plane instead of ending the walk, so entity_bpln can
        // report it when it reaches that plane.
        w.codes.push_back(ier);
        // A plane number met twice would lead round the same planes again.
        bool seen = false;
        // The number just added is compared with those before it. If the walk yields 5, 9, 5, the
        // third is removed again with its code and the list stays 5, 9.
        for (size_t k = 0; k + 1 < w.planes.size() && !seen; ++k) seen = w.planes[k] == numf;
        if (seen) {
            w.planes.pop_back();
            w.codes.pop_back();
            break;
        }
        nump = numf;
    }
    return w;
}

// Goes from the element to its data and from there back to its index record; -1 when the element
// has no data address.
int element_index_address(int element)
{
    const int data = get_elem_data_addr(element);
    return data >= 0 ? get_elem_index_addr(data) : -1;
}

float read_model_float(const unsigned char *p)
{
    return cat_mvs_part ? static_cast<float>(ibm_short_to_ieee_double(p)) : read_be_float(p);
}

}  // namespace

void forget_workspace_planes(void)
{
    // The next request for any workspace walks its planes anew.
    plane_lists.clear();
}

int entity_bpln(int model, int element, int type, int subtype, int *plane)
{
    (void)subtype;
    *plane = 0;
    // These elements are located by trial: each plane is made current, then a query suited to the
    // type is asked, whose status is 0 only when it can answer for that plane. The values returned
    // by the query are discarded. On success the loop stops with the right plane still current;
    // otherwise the last plane tried and its status are returned, or plane 0 and status 1 if there
    // are none.
    if (is_2d_type(type) || type == 90 || type == 91 || type == 99) {
        const Workspace_planes &w = workspace_planes(model);
        int status = 1;
        for (size_t k = 0; k < w.planes.size(); ++k) {
            if (w.codes[k] != 0) print_progress_error("Error: finding next background plane %d\n", w.codes[k]);
            *plane = w.planes[k];
            int ier = 0;
            cicbpl(&model, plane, &ier);
            if (is_2d_type(type)) {
                int size = 0;
                cirsiz(&model, &element, &size, &ier);
            } else if (type == 90) {
                int workspace = 0;
                double transform[12];
                get_dditto_info(&model, &element, &workspace, transform, &ier);
            } else if (type == 91) {
                int ityp = 0, nbval = 0, nbtxt = 0, nbpar = 0, nbwit = 0, iwitns = 0, itolm[2] = {0, 0};
                cirdig(&model, &element, &ityp, &nbval, &nbtxt, &nbpar, &nbwit, &iwitns, itolm, &ier);
            } else {
                int ityptx = 0, iboxed = 0, nstext = 0, ipar = 0, istand = 0, iustv = 0, iusth = 0;
                double position[2], angle = 0, xlinsp = 0;
                cirdtg(&model, &element, &ityptx, &iboxed, &nstext, &ipar, position, &angle, &istand, &xlinsp, &iustv,
                       &iusth, &ier);
            }
            status = ier;
            if (status == 0) break;
        }
        return status;
    }
    // For these types the owner number in the index record names the plane directly, so no search
    // is needed. A missing index or an owner that is not positive selects plane 0.
    if (type == 98 || type == 100 || type == 102 || type == 95) {
        const int index = element_index_address(element);
        const int number = index >= 0 ? get_index_owner_num(index) : 0;
        *plane = number > 0 ? number : 0;
        int ier = 0;
        cicbpl(&model, plane, &ier);
        return 0;
    }
    // For other types the plane is reported as 0 and the current plane is left alone.
    return 0;
}

int get_bpln_transform(int model, int plane, double transform[4][3])
{
    double origin[3], a1[3], a2[3];
    int ier = 0;
    gcrbpl(&model, &plane, origin, a1, a2, &ier);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) transform[r][c] = (r == c) ? 1.0 : 0.0;
    // The identity, with a zero origin row, is already in place, so a caller that ignores the
    // error code still has a defined transform.
    if (ier != 0) return ier;
    for (int c = 0; c < 3; ++c) {
        // Rows 0 and 1 are the plane's axes, row 2 its normal and row 3 its origin, so plane point
        // (u, v) maps to origin + u * a1 + v * a2.
        transform[0][c] = a1[c];
        transform[1][c] = a2[c];
        transform[3][c] = origin[c];
    }
    // The normal is the cross product a1 x a2, whose order fixes its direction: axes (1,0,0) and
    // (0,1,0) give (0,0,1).
    transform[2][0] = a1[1] * a2[2] - a1[2] * a2[1];
    transform[2][1] = a1[2] * a2[0] - a1[0] * a2[2];
    transform[2][2] = a1[0] * a2[1] - a1[1] * a2[0];
    return 0;
}

// Gives -1 for an element that is not of a drafting type, 0 when its owner is the current plane
// and CAT_IER_OTHER_PLANE otherwise. The answer depends on the plane made current beforehand.
void check_draft_elem_plane(const int *model, const int *element, int *ier)
{
    (void)model;
    const int index = element_index_address(*element);
    const int i = index >= 0 ? index_addr_to_word(index) : -1;
    const int type = i >= 0 ? get_elem_type(i) : CAT_TYPE_NONE;
    const bool drafting = (type >= 80 && type <= 83) || (type >= 86 && type <= 92) || type == 95 || type == 99;
    if (!drafting) {
        *ier = -1;
        return;
    }
    *ier = get_index_owner_num(index) == cat_model_state.current_plane ? 0 : CAT_IER_OTHER_PLANE;
}

void cirdtg(const int *model, const int *element, int *ityptx, int *iboxed, int *nstext, int *ipar, double position[2],
            double *angle, int *istand, double *xlinsp, int *iustv, int *iusth, int *ier)
{
    (void)model;
    *ier = 0;
    const int index = element_index_address(*element);
    if (index < 0) {
        *ier = CAT_IER_NO_DATA;
        return;
    }
    // This refusal is what lets entity_bpln use the call as a test for the right plane. On any
    // error the outputs other than ier are not written.
    if (get_index_owner_num(index) != cat_model_state.current_plane) {
        *ier = CAT_IER_OTHER_PLANE;
        return;
    }
    unsigned char r[TEXT_GENERAL_BYTES];
    if (read_text_subrecord(get_elem_data_addr(*element), TEXT_GENERAL_BYTES, r) != 0) {
        *ier = CAT_IER_NO_DATA;
        return;
    }
    *ityptx = annotation_subtype(*element, 99);
    *iboxed = 0;
    *ipar = 0;
    *nstext = r[1];
    *istand = r[4];
    position[0] = read_model_float(r + 8);
    position[1] = read_model_float(r + 12);
    *angle = read_model_float(r + 16) * 180.0 / SINGLE_PI;
    *xlinsp = read_model_float(r + 28);
    // One byte codes both justifications as a 3 by 3 grid: 5 gives iusth = 5 / 3 + 1 = 2 and iustv
    // = 5 % 3 + 1 = 3. Values above 8 fall back to 1 and 1.
    const int k = r[24];
    if (k <= 8) {
        *iusth = k / 3 + 1;
        *iustv = k % 3 + 1;
    } else {
        *iusth = 1;
        *iustv = 1;
    }
}

void cirdig(const int *model, const int *element, int *ityp, int *nbval, int *nbtxt, int *nbpar, int *nbwit,
            int *iwitns, int itolm[2], int *ier)
{
    check_draft_elem_plane(model, element, ier);
    if (*ier != 0) return;
    const int address = get_elem_data_addr(*element);
    const int words = dim_subrecord_size(address);
    if (words <= 0) {
        *ier = CAT_IER_NO_DATA;
        return;
    }
    std::vector<unsigned char> r;
    try {
        // The size is in double words and comes from the data, so a failed allocation is turned
        // into an error code instead of an exception leaving the function.
        r.resize(8 * static_cast<size_t>(words));
    } catch (...) {
        *ier = CAT_IER_NO_MEMORY;
        return;
    }
    // Bytes up to 35 are read below: a shorter record is a damaged one.
    if (read_dim_subrecord(address, r.data()) != 0 || r.size() < 36) {
        *ier = CAT_IER_NO_DATA;
        return;
    }
    *nbval = r[5];
    *nbtxt = r[1];
    // The subtype range decides ityp and also which byte holds the tolerance code. Within a range
    // the offset gives iwitns: 17 becomes 17 - 15 = 2, and 66 becomes 66 - 63 = 3.
    const int subtype = annotation_subtype(*element, 91);
    int tolerance = 0;
    if (subtype >= 16 && subtype <= 18) {
        *ityp = 1;
        *iwitns = subtype - 15;
        *nbwit = subtype == 16 ? 0 : *nbval + 1;
        tolerance = r[31];
    } else if (subtype >= 32 && subtype <= 34) {
        *ityp = 2;
        *ier = 5064;
    } else if (subtype == 50) {
        *ityp = 3;
        *ier = 5064;
    } else if (subtype >= 64 && subtype <= 66) {
        *ityp = 4;
        *iwitns = subtype - 63;
        const float real32 = read_model_float(r.data() + 32);
        *nbwit = (subtype != 64 && r[31] == *nbval + 1 && real32 != 0.0f) ? *nbval + 1 : 0;
        tolerance = r[20];
    } else if (subtype >= 81 && subtype <= 86) {
        *ityp = 5;
        *iwitns = 1;
        *nbwit = 0;
        tolerance = r[24];
    } else if (subtype == 112) {
        *ityp = 7;
        *ier = 5064;
    } else {
        *ityp = 0;
        *ier = 5063;
        print_progress_error("Error: Dimension %d has unknown secondary type of %d\n", *element, subtype);
    }
    // Kinds that set an error above leave with ityp, nbval and nbtxt filled but without tolerances
    // or a parameter count.
    if (*ier != 0) return;
    // The byte packs two 4-bit codes, low half first: 37 gives 5 and 2.
    itolm[0] = tolerance % 16;
    itolm[1] = tolerance / 16;
    const int index = element_index_address(*element);
    int count = 0;
    for (;;) {
        // Links are asked for by 1-based position until one is missing, so the count is the last
        // position found. A result of -1 is the normal end; anything lower is reported as an
        // error.
        const int target = find_index_link_of_kind(index, PARAMETER_LINK_KIND, count + 1);
        if (target < 0) {
            if (target < -1) *ier = CAT_IER_NO_DATA;
            break;
        }
        ++count;
    }
    *nbpar = count;
}
