// Draft and chamfer features of smart CSG solids: the draft's neutral
// element, pulling direction and angle with the position the neutral plane
// gives the feature, and the chamfer's constraints with the values they
// record for the history division.
//
// Positions and counts come from the data sub-record of the primitive and
// are read only inside it; a neutral element that leads nowhere leaves the
// draft without a position instead of taking a link for an element.
#include "catia4/read/cat_features.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_solids.h"
#include "gco/features.h"
#include "gco/topology.h"
#include "runtime/progress.h"

namespace {

// Byte offsets into the draft's data sub-record. The direction is three 8-byte reals in a row, at
// 40, 48 and 56, and the angle is one real at 80.
constexpr int DIRECTION_AT = 40;
constexpr int ANGLE_AT = 80;
// Layout of one chamfer constraint, relative to its start: a half word for the type at 16 and two
// reals at 24 and 32. The second real ends at byte 40, exactly where the next constraint begins.
constexpr int CONSTRAINT_SIZE = 40;
constexpr int CONSTRAINT_TYPE_AT = 16;
constexpr int CONSTRAINT_REAL1_AT = 24;
constexpr int CONSTRAINT_REAL2_AT = 32;
constexpr int OFFSET_CONSTRAINT = 22;
constexpr int PLANE_KIND = 10, OTHER_SURFACE_KIND = 5;
// Codes that resolve_functional_surface returns through ier, as distinct from the codes of the
// calls it makes, which it doesn't pass on.
constexpr int NOT_RELIMITED = 1, NOT_RESOLVED = 2;
constexpr int POSITION_UNSUPPORTED = -1;

bool tracing()
{
    return cat_debug_level == 21;
}

// An element number of zero or below gets CAT_TYPE_NONE without any lookup.
int type_of(int element)
{
    return element > 0 ? get_elem_type_at(relim_index_address(element)) : CAT_TYPE_NONE;
}

// The first element a relimited element stands for, replaced by its
// support: 0 with the code when it resolves to nothing.
int relimited_support(int model, int index_address, int *support_type, int *ier)
{
    int type = 0, number = 0, referenced = 0;
    *ier = read_relimited_edge(index_address, &type, &number, &referenced);
    // Nothing has been allocated yet, so this return has nothing to free.
    if (*ier != 0) return 0;
    int count = 0;
    int *faces = resolve_relimited_edge(type, number, referenced, &count, ier);
    // Only the first resolved element counts. It is copied out before the array is freed, and a
    // null array or an empty list becomes 0.
    const int first = faces && count > 0 ? faces[0] : 0;
    std::free(faces);
    // An empty list returns 0 while the code is still 0, so callers must test the returned element
    // as well as the code.
    if (*ier != 0 || first <= 0) return 0;
    int support = 0;
    get_support_element(&model, &first, &support, support_type, ier);
    return *ier == 0 ? support : 0;
}

// Classes a constraint as 1 for one offset, 2 for two offsets or 3 for offset and angle. With the
// offset type, 2.0 and 2.0 give 1, while 2.0 and 3.0 give 2; the comparison is exact, without a
// tolerance. Any other type gives 3 whatever its reals are.
int chamfer_kind(int type, double real1, double real2)
{
    if (type != OFFSET_CONSTRAINT) return 3;
    return real1 == real2 ? 1 : 2;
}

}  // namespace

// ---- drafts --------------------------------------------------------------------------------------------

void read_draft_data(int model, int draft, int *neutral, double *angle, double direction[3], int *ier)
{
    *ier = 0;
    *angle = 0.0;
    direction[0] = direction[1] = direction[2] = 0.0;
    const int index = relim_index_address(draft);
    const Feature_subrecord data(index, FEATURE_DATA_KIND);
    // The reals are collected here first and copied out at the very end, so any failure on the way
    // leaves the caller with a zero angle and direction.
    double values[4];
    for (int k = 0; k < 3; ++k)
        if (!data.real(DIRECTION_AT + 8 * k, &values[k])) *ier = VALUES_UNREAD;
    if (!data.real(ANGLE_AT, &values[3])) *ier = VALUES_UNREAD;
    if (*ier != 0) return;
    const int link = get_index_link_count(index) >= 1 ? get_index_link_addr(index, 1) : -1;
    // A link to a relimited edge of subtype 0 is followed to the support of the first element it
    // resolves to. Any other link gives its element number directly, and no link gives 0, which
    // means a draft without a neutral element.
    if (link > 0 && relim_elem_type(link) == RELIM_EDGE && relim_elem_subtype(link) == 0) {
        int support_type = 0;
        *neutral = relimited_support(model, link, &support_type, ier);
        if (*ier != 0) return;
    } else {
        *neutral = link > 0 ? relim_elem_number(link) : 0;
    }
    // This only warns, and the angle and direction are still returned. A neutral element that is
    // not a plane is turned down later, when the position is read.
    if (*neutral > 0 && type_of(*neutral) != RELIM_PLANE) print_progress_warn("WARNING: Draft neutral entity not plane\n");
    for (int k = 0; k < 3; ++k) direction[k] = values[k];
    *angle = values[3];
}

// Finds the surface under a relimited element and sorts it into plane or other. The kind is
// written only on success, so callers must check ier before using it.
void resolve_functional_surface(int model, int element, int *support, int *flag, int *kind, int *ier)
{
    *ier = 0;
    *flag = 1;
    const int index = relim_index_address(element);
    if (relim_elem_type(index) != RELIM_EDGE) {
        *ier = NOT_RELIMITED;
        return;
    }
    int support_type = 0, code = 0;
    *support = relimited_support(model, index, &support_type, &code);
    // The inner code is dropped: a failed call and an empty result both end as NOT_RESOLVED.
    if (*support <= 0) {
        *ier = NOT_RESOLVED;
        return;
    }
    *kind = support_type == RELIM_PLANE ? PLANE_KIND : OTHER_SURFACE_KIND;
}

// Writes the origin of the neutral plane into vector1 of the feature's info. That info is looked
// up by slot in the block, so the feature record must be stored before this is called.
void read_feature_position(int model, int element, GCO_block_struct *block, int feature, int *ier)
{
    *ier = 0;
    int type = 0, subtype = 0, spare = 0;
    cirtps(&model, &element, &type, &subtype, &spare, ier);
    if (*ier != 0) {
        print_progress_error("ERROR  : %d getting type for parent geometry %d\n", *ier, element);
        return;
    }
    if (tracing()) print_progress_debug("<FEAT> : Feature Position Element %d ptype %d stype %d\n", element, type, subtype);
    // A plane is used as it is; a relimited edge is replaced by its support, which must itself be
    // a plane.
    int plane = element;
    if (type == RELIM_EDGE) {
        int flag = 0, kind = 0;
        resolve_functional_surface(model, element, &plane, &flag, &kind, ier);
        if (*ier != 0) {
            print_progress_error("ERROR  : %d evaluating functional surface %d\n", *ier, element);
            return;
        }
        if (kind != PLANE_KIND) {
            *ier = POSITION_UNSUPPORTED;
            print_progress_error("ERROR  : Element %d Primary type %d not supported for feature positioning\n", plane,
                                 kind);
            return;
        }
    } else if (type != RELIM_PLANE) {
        *ier = POSITION_UNSUPPORTED;
        print_progress_error("ERROR  : Element %d Primary type %d not supported for feature positioning\n", element,
                             type);
        return;
    }
    std::vector<double> xmat;
    int lmat = 0;
    *ier = read_reference_data(model, plane, "plane", xmat, &lmat);
    if (*ier != 0) return;
    Gco_feature_info *info = feature_info_of(block->gco_data, feature);
    // A plane's block holds its origin in reals 1, 4 and 7.
    if (!info || lmat < 7) {
        *ier = CAT_IER_BROKEN;
        print_progress_error("ERROR  : %d getting description block for plane %d\n", *ier, plane);
        return;
    }
    // k = 0, 1, 2 picks xmat[0], xmat[3] and xmat[6]; the last of these is why fewer than seven
    // reals are refused above.
    for (int k = 0; k < 3; ++k) info->vector1[k] = decode_model_double(&xmat[static_cast<size_t>(3 * k)]);
}

void read_feat_draft(int model, int solid, int primitive, const double *trasfc, const double *traspa, int *gco_ids,
                     GCO_block_struct *block, int *num_ents, int *gco_id, int *ier)
{
    (void)trasfc;
    (void)traspa;
    // The block's count is set from the caller's first, and the id is given out before anything is
    // read, so the caller receives it even when the draft fails.
    block->num_ents = *num_ents;
    *gco_id = block->num_ents;
    Gco_feature_info *info = create_feature_info(0);
    if (!info) {
        *ier = CAT_IER_NO_MEMORY;
        return;
    }
    int neutral = 0;
    double angle = 0.0;
    read_draft_data(model, primitive, &neutral, &angle, info->vector2, ier);
    if (*ier != 0) {
        print_progress_error("Error %d - reading draft %d\n", *ier, primitive);
        free_feature_info(&info);
        return;
    }
    char text[64];
    // The angle is passed on both as a number and as text with 16 decimals, so 5.0 becomes
    // 5.0000000000000000.
    std::snprintf(text, sizeof text, "%.16f", angle);
    Gco_psol *psol = create_psol(GCO_CREATE_PSOL, PSOL_DRAFT);
    if (psol) psol->data = create_pdrft(GCO_CREATE_PSOL, info, angle, text);
    free_feature_info(&info);
    const int slot = store_feature_psol(block, psol, solid, 'n');
    if (slot < 0) {
        *ier = CAT_IER_NO_MEMORY;
        return;
    }
    // The record is already in the block by now, so a positioning error stays in ier but the faces
    // are still read and the entity count is still updated.
    if (neutral > 0) read_feature_position(model, neutral, block, slot, ier);
    // The faces report into their own variable, so their code neither replaces a positioning error
    // nor fails the draft.
    int faces_ier = 0;
    read_feature_faces(model, FEAT_DRAFT, primitive, slot, gco_ids, block, &faces_ier);
    *num_ents = block->num_ents;
}

// ---- chamfers ------------------------------------------------------------------------------------------

void read_chamfer_data(int model, int chamfer, int *count, int **types, double **reals1, double **reals2, int *ier)
{
    (void)model;
    *ier = 0;
    *count = 0;
    *types = nullptr;
    *reals1 = *reals2 = nullptr;
    const Feature_subrecord data(relim_index_address(chamfer), FEATURE_DATA_KIND);
    int groups = 0;
    if (!data.word(GROUPS_AT, &groups) || groups < 0) {
        *ier = VALUES_UNREAD;
        return;
    }
    // Constraints of all groups are gathered into flat lists, and the output arrays are made only
    // after the last group is read. A failure midway therefore leaves the outputs null and the
    // count 0.
    std::vector<int> t;
    std::vector<double> r1, r2;
    long long at = FIRST_GROUP_AT;
    for (int g = 0; g < groups; ++g) {
        int n = 0;
        if (!data.half(at + 2, &n) || n < 0) {
            *ier = VALUES_UNREAD;
            return;
        }
        at += GROUP_HEAD;
        // The position moves on with each constraint, so after the loop it stands at the next
        // group's head. Two constraints move it 80 bytes past this one's head.
        for (int k = 0; k < n; ++k, at += CONSTRAINT_SIZE) {
            int type = 0;
            double a = 0.0, b = 0.0;
            // Each read is checked against the sub-record's length, so a count that is too large
            // fails at the first constraint lying outside it.
            if (!data.half(at + CONSTRAINT_TYPE_AT, &type) || !data.real(at + CONSTRAINT_REAL1_AT, &a) ||
                !data.real(at + CONSTRAINT_REAL2_AT, &b)) {
                *ier = VALUES_UNREAD;
                return;
            }
            t.push_back(type);
            r1.push_back(a);
            r2.push_back(b);
        }
    }
    // No constraints is not an error here: ier stays 0 with null arrays, and read_feat_chamfer
    // decides that such a chamfer is unusable.
    if (t.empty()) return;
    *types = static_cast<int *>(std::malloc(sizeof(int) * t.size()));
    *reals1 = static_cast<double *>(std::malloc(sizeof(double) * t.size()));
    *reals2 = static_cast<double *>(std::malloc(sizeof(double) * t.size()));
    // Freeing a null pointer does nothing, so this also cleans up when only some of the
    // allocations succeeded.
    if (!*types || !*reals1 || !*reals2) {
        std::free(*types);
        std::free(*reals1);
        std::free(*reals2);
        *types = nullptr;
        *reals1 = *reals2 = nullptr;
        *ier = CAT_IER_NO_MEMORY;
        return;
    }
    for (size_t k = 0; k < t.size(); ++k) {
        (*types)[k] = t[k];
        (*reals1)[k] = r1[k];
        (*reals2)[k] = r2[k];
    }
    *count = static_cast<int>(t.size());
}

void read_feat_chamfer(int model, int solid, int primitive, const double *trasfc, const double *traspa,
                       int *gco_ids, GCO_block_struct *block, int *num_ents, int *gco_id, int *ier)
{
    (void)trasfc;
    (void)traspa;
    block->num_ents = *num_ents;
    *gco_id = block->num_ents;
    fillet_chamfer_node *node = append_fillet_chamfer_node(2, *gco_id);
    int n = 0;
    int *types = nullptr;
    double *reals1 = nullptr, *reals2 = nullptr;
    *ier = node ? 0 : CAT_IER_NO_MEMORY;
    if (*ier == 0) read_chamfer_data(model, primitive, &n, &types, &reals1, &reals2, ier);
    // A chamfer without a constraint has no values to give its record.
    if (*ier == 0 && n == 0) *ier = VALUES_UNREAD;
    // On each path into this branch the three arrays are still null, so there is nothing to free.
    if (*ier != 0) {
        print_progress_error("ERROR  : %d - reading chamfer values for chamfer %d\n", *ier, primitive);
        return;
    }
    node->offsets1 = static_cast<double *>(std::malloc(sizeof(double) * static_cast<size_t>(n)));
    node->offsets2 = static_cast<double *>(std::malloc(sizeof(double) * static_cast<size_t>(n)));
    node->angles = static_cast<double *>(std::malloc(sizeof(double) * static_cast<size_t>(n)));
    node->numbers = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(n)));
    int kind = 0;
    if (node->offsets1 && node->offsets2 && node->angles && node->numbers) {
        // The counts are set only once all four arrays exist, so they never promise values that
        // were not allocated.
        node->nvalues = node->nnumbers = n;
        for (int k = 0; k < n; ++k) {
            kind = chamfer_kind(types[k], reals1[k], reals2[k]);
            node->numbers[k] = 1;
            node->offsets1[k] = reals1[k];
            // For offset and angle, reals of 5 and 45 are stored as offsets 5 and 5 with angle 45.
            // For two offsets, 2 and 3 are stored as they are with angle 0.
            node->offsets2[k] = kind == 3 ? reals1[k] : reals2[k];
            node->angles[k] = kind == 3 ? reals2[k] : 0.0;
            if (tracing())
                print_progress_debug(kind == 3   ? "<FEAT> : Chamfer offset angle %g %g %g\n"
                                     : kind == 2 ? "<FEAT> : Chamfer double offset %g %g %g\n"
                                                 : "<FEAT> : Chamfer single offset %g %g %g\n",
                                     node->offsets1[k], node->offsets2[k], node->angles[k]);
        }
    } else {
        *ier = CAT_IER_NO_MEMORY;
    }
    if (*ier == 0) {
        // Index 0 exists because a chamfer without constraints was turned away above.
        const double o1 = node->offsets1[0], o2 = node->offsets2[0], a = node->angles[0];
        Gco_feature_info *info = create_feature_info(0);
        Gco_psol *psol = info ? create_psol(GCO_CREATE_PSOL, PSOL_CHAMFER) : nullptr;
        if (psol)
            psol->data = create_pchmf(GCO_CREATE_PSOL, info, kind, o1, format_value(o1).text, o2,
                                      format_value(o2).text, a, format_value(a).text);
        free_feature_info(&info);
        // The edge picks are resolved only after the chamfer's record has been stored in the
        // block.
        if (store_feature_psol(block, psol, solid, 'n') < 0)
            *ier = CAT_IER_NO_MEMORY;
        else
            resolve_feature_edge_picks(model, FEAT_CHAMFER, primitive, node, gco_ids, block, *gco_id, ier);
    }
    // These are the temporary arrays from read_chamfer_data; the node keeps its own copies of the
    // values.
    std::free(types);
    std::free(reals1);
    std::free(reals2);
    *num_ents = block->num_ents;
}
