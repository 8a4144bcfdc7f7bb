// Transform and until features of smart CSG solids: the kind, repetition
// number and matrix of a transform (a mirror's from its mirror plane) made
// into a transform primitive, and the faces that limit an until, listed as
// parents of the feature it limits.
//
// A transform whose data cannot be read, or whose code or matrix gives no
// transform, becomes the identity: a zero scale is never divided by.
#include "catia4/read/cat_features.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_solids.h"
#include "gco/features.h"
#include "gco/topology.h"
#include "gco/vector.h"
#include "runtime/progress.h"

namespace {

// Reads a transform element's sub-record into a kind, a number and a 12-value matrix, splits the
// scale off the matrix and stores the result as a psol in the next free slot of the caller's
// entity array. read_feat_transform drives this through read_transform_data, which hands mirrors
// to read_mirror_matrix because their matrix comes from a linked plane. Matrices hold the 3x3 part
// by rows in 0 to 8 and the translation in 9 to 11. The until side stores no entity of its own:
// read_feat_until only counts picks, and read_feat_until_parents needs the limited feature to be
// in the block already.
constexpr int NUMBER_AT = 36;
constexpr int CODE_AT = 38;
constexpr int MATRIX_AT = 40;
// Follows directly on the nine 8-byte reals of the 3x3 part: 40 + 9 * 8 = 112.
constexpr int TRANSLATION_AT = 112;
constexpr int PLANE_VECTORS_KIND = 2;
constexpr int KIND_ROTATION = 1, KIND_TRANSLATION = 2, KIND_SCALE = 3, KIND_MIRROR = 4, KIND_UNKNOWN = -1;

bool tracing()
{
    return cat_debug_level == 21;
}

// The stored codes are numbered differently from the KIND_ values, so they must pass through here:
// code 2 becomes kind 1, code 0 becomes kind 4. Code 3 has no case and gives KIND_UNKNOWN.
int kind_of_code(int code)
{
    switch (code) {
    case 0: return KIND_MIRROR;
    case 1: return KIND_TRANSLATION;
    case 2: return KIND_ROTATION;
    case 4: return KIND_SCALE;
    default: return KIND_UNKNOWN;
    }
}

const char *kind_name(int kind)
{
    switch (kind) {
    case KIND_MIRROR: return "Mirror";
    case KIND_TRANSLATION: return "Translation";
    case KIND_ROTATION: return "Rotation";
    case KIND_SCALE: return "Scale";
    default: return "Unknown";
    }
}

void set_identity(double matrix[12])
{
    for (int k = 0; k < 12; ++k) matrix[k] = 0.0;
    matrix[0] = matrix[4] = matrix[8] = 1.0;
}

// The mirror plane's vectors as the columns of the 3x3 part; the
// resolution's code.
int read_mirror_matrix(int model, int transform, double matrix[12])
{
    const int index = relim_index_address(transform);
    const int link = get_index_link_count(index) >= 1 ? get_index_link_addr(index, 1) : -1;
    int plane = 0, plane_type = relim_elem_type(link);
    // An edge link leads to the plane through the first face it resolves to; a plane link gives
    // its element number directly. With any other link plane stays 0 and the matrix is left as the
    // caller passed it.
    if (plane_type == RELIM_EDGE) {
        int type = 0, number = 0, referenced = 0, count = 0;
        int ier = read_relimited_edge(link, &type, &number, &referenced);
        if (ier != 0) return ier;
        // resolve_relimited_edge does not clear ier on entry; it is 0 here because the test above
        // has returned on any other value.
        int *faces = resolve_relimited_edge(type, number, referenced, &count, &ier);
        const int first = faces && count > 0 ? faces[0] : 0;
        // The first face number is copied out before the array is freed, and the free comes before
        // the status test so that the error return does not leak it.
        std::free(faces);
        if (ier != 0) return ier;
        if (first > 0) get_support_element(&model, &first, &plane, &plane_type, &ier);
        if (ier != 0) return ier;
    } else if (plane_type == RELIM_PLANE) {
        plane = relim_elem_number(link);
    }
    if (plane <= 0 || plane_type != RELIM_PLANE) return 0;
    const Feature_subrecord vectors(relim_index_address(plane), PLANE_VECTORS_KIND);
    // All nine reals are read before the matrix is touched, so a short sub-record cannot leave it
    // half filled.
    double reals[9];
    for (int k = 0; k < 9; ++k)
        if (!vectors.real(8 * k, &reals[k])) return 0;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) matrix[3 * r + c] = reals[3 * c + r];
    return 0;
}

}  // namespace

// ---- transforms --------------------------------------------------------------------------------------

void read_transform_data(int model, int solid, int transform, int *kind, int *number, double matrix[12], int *ier)
{
    (void)solid;
    *ier = 0;
    // A mirror fills only the 3x3 part, so its translation stays the zero set here.
    for (int k = 0; k < 12; ++k) matrix[k] = 0.0;
    const Feature_subrecord data(relim_index_address(transform), FEATURE_DATA_KIND);
    int n = 0, code = 0;
    // On this return kind and number are left untouched, so the caller must set them beforehand.
    if (!data.half(NUMBER_AT, &n) || !data.half(CODE_AT, &code)) {
        *ier = VALUES_UNREAD;
        return;
    }
    *number = n;
    *kind = kind_of_code(code);
    if (*kind == KIND_MIRROR) {
        *ier = read_mirror_matrix(model, transform, matrix);
        return;
    }
    // An unknown code returns with status 0 and a zero matrix, so callers have to test the kind as
    // well as the status.
    if (*kind == KIND_UNKNOWN) return;
    // The file stores the 3x3 part by columns and the matrix is kept by rows: the second stored
    // real, at byte 48, has c = 0 and r = 1 and goes to values[3]. The local array keeps a partial
    // read out of the matrix.
    double values[12];
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            if (!data.real(MATRIX_AT + 8 * (3 * c + r), &values[3 * r + c])) *ier = VALUES_UNREAD;
    for (int k = 0; k < 3; ++k)
        if (!data.real(TRANSLATION_AT + 8 * k, &values[9 + k])) *ier = VALUES_UNREAD;
    if (*ier == 0)
        for (int k = 0; k < 12; ++k) matrix[k] = values[k];
}

void read_feat_transform(int model, int solid, int primitive, const double *trasfc, const double *traspa,
                         int *gco_ids, Gco_data *gco_data, int *num_ents, int *ier)
{
    (void)traspa;
    (void)gco_ids;
    int kind = KIND_UNKNOWN, number = 1;
    double matrix[12];
    read_transform_data(model, solid, primitive, &kind, &number, matrix, ier);
    double scale = 1.0;
    // The scale is the length of the first row, which stands for all three: a first row of 2, 0, 0
    // gives 2. A mirror keeps scale 1.
    if (*ier == 0 && kind != KIND_MIRROR && kind != KIND_UNKNOWN)
        scale = std::sqrt(matrix[0] * matrix[0] + matrix[1] * matrix[1] + matrix[2] * matrix[2]);
    // Unread data, an unknown code or a matrix without scale give no
    // transform at all: the identity.
    if (*ier != 0 || kind == KIND_UNKNOWN || !(scale > 0.0) || !std::isfinite(scale)) {
        // The negated comparison also catches a NaN scale, which fails every ordered comparison.
        // The number goes back to 1 only for unread data, since it may have been set before a
        // matrix real failed; an unknown code keeps the number it was read with.
        set_identity(matrix);
        scale = 1.0;
        if (*ier != 0) number = 1;
    } else if (kind != KIND_MIRROR) {
        // Only the 3x3 part is divided; the translation in 9 to 11 keeps its stored length.
        for (int k = 0; k < 9; ++k) matrix[k] /= scale;
    }
    *ier = 0;
    // The status was cleared above because unread data has already been replaced by the identity;
    // from here on only CAT_IER_NO_MEMORY is reported.
    if (tracing()) {
        print_progress_debug("<FEAT> : Transform data : type %s number %d scale %f\n", kind_name(kind), number, scale);
        for (int r = 0; r < 3; ++r)
            print_progress_debug("<FEAT> : Transform data : rotation %f %f %f\n", matrix[3 * r], matrix[3 * r + 1],
                                 matrix[3 * r + 2]);
        print_progress_debug("<FEAT> : Transform data : translation %f %f %f\n", matrix[9], matrix[10], matrix[11]);
    }
    Gco_feature_info *info = create_feature_info(0);
    // The room is tested before anything is built for slot *num_ents, which is the one written
    // below.
    if (!info || *num_ents >= cat_primitive_room) {
        free_feature_info(&info);
        *ier = CAT_IER_NO_MEMORY;
        return;
    }
    // The info takes the placement's translation and its first two rows; the third row is used
    // only in the determinant below.
    for (int k = 0; k < 3; ++k) {
        info->vector1[k] = trasfc[9 + k];
        info->vector2[k] = trasfc[k];
        info->vector3[k] = trasfc[3 + k];
    }
    const double placement[3][3] = {{trasfc[0], trasfc[1], trasfc[2]},
                                    {trasfc[3], trasfc[4], trasfc[5]},
                                    {trasfc[6], trasfc[7], trasfc[8]}};
    double determinant = 0.0;
    mat3_determinant(placement, &determinant);
    // A placement that reverses handedness turns the repetition round: with rows 1 0 0, 0 1 0 and
    // 0 0 -1 the determinant is -1 and a number of 3 becomes -3. The mirror rule has to come after
    // this, so that a mirror keeps 1 under such a placement too.
    if (determinant < 0.0) number = -number;
    // A mirror's number would come from a query of its stacks that is not
    // emulated; without it a mirror is applied once.
    if (kind == KIND_MIRROR) number = 1;
    char number_text[16];
    std::snprintf(number_text, sizeof number_text, "%d", number);
    Gco_psol *psol = create_psol(GCO_CREATE_PSOL, PSOL_TRANSFORM);
    if (psol)
        psol->data = create_ptransf(GCO_CREATE_PSOL, info, kind, number, number_text, scale, format_value(scale).text,
                                    matrix);
    free_feature_info(&info);
    // Until it is stored the psol belongs to this function, which frees it on failure. The count
    // grows only after success, so a failed transform does not count as an entity.
    if (!psol || !psol->data || !store_solid_entity(gco_data, *num_ents, psol, GCO_PSOL, 1, solid)) {
        free_psol(&psol);
        *ier = CAT_IER_NO_MEMORY;
        return;
    }
    gco_data[*num_ents].header->usage = 'g';
    ++*num_ents;
}

// ---- untils --------------------------------------------------------------------------------------

void read_feat_until(int model, int solid, int primitive, const double *trasfc, const double *traspa,
                     int *gco_ids, Gco_data *gco_data, int *num_ents, int *ier)
{
    (void)model;
    (void)solid;
    (void)trasfc;
    (void)traspa;
    (void)gco_ids;
    (void)gco_data;
    (void)num_ents;
    // The limit faces are read with the limited feature; here the pick
    // table is only looked at and reported.
    const Feature_subrecord table(relim_index_address(primitive), PICK_TABLE_KIND);
    // Stays 0 when the field cannot be read, since half leaves its target alone, so the trace line
    // has a defined value.
    int entries = 0;
    *ier = table.half(6, &entries) ? 0 : VALUES_UNREAD;
    if (tracing()) print_progress_debug("<FEAT> : Until %d : No. of picks = %d\n", primitive, entries);
}

void read_feat_until_parents(int model, int solid, int until, const double *trasfc, const double *traspa,
                             int *gco_ids, GCO_block_struct *block, int gco_id, int *ier)
{
    (void)solid;
    (void)trasfc;
    (void)traspa;
    *ier = 0;
    // A gco_id without a feature record is not an error: the function returns with status 0 and
    // reads no faces.
    if (!feature_info_of(block->gco_data, gco_id)) return;
    int faces_ier = 0;
    // The status of the face reading stays in faces_ier and is not passed on, so the caller sees 0
    // even when picks fail, and the feature keeps the parents that were appended.
    read_feature_faces(model, FEAT_UNTIL, until, gco_id, gco_ids, block, &faces_ier);
    // Looked up again after the call, which adds to the block, instead of holding a pointer from
    // before it.
    const Gco_feature_info *info = feature_info_of(block->gco_data, gco_id);
    if (tracing() && info)
        print_progress_debug("<FEAT> : Feature %d : No. of parent faces = %d\n", gco_id, info->nfaces);
}
