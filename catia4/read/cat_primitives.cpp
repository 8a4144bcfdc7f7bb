// CSG primitives: the walk of a primitive's record chain, its fetch (kind,
// colour and the two placements trasfc and traspa), the plane frames that
// placed planes are built from, the six analytic primitives (split plane,
// cuboid, sphere, cylinder, cone, torus), and the dispatch that reads one
// primitive operand through the reader of its kind and names and colours the
// entity it made.
//
// Sub-record lengths are checked against what each reader takes from them,
// a placement that cannot be inverted fails its primitive, and the dispatch
// grows the block before every reader.
#include "catia4/read/cat_solids.h"
#include "catia4/read/cat_read_state.h"
#include "catia4/read/cat_surface_prims.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "catia4/read/cat_elements.h"
#include "catia4/read/cat_exact_solids.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_walk_internal.h"
#include "brep/brep_transform.h"
#include "geometry/transform.h"
#include "gco/vector.h"
#include "platform/platform.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "reports/reports.h"

namespace {

// Field number given to get_index_ptr to go from the element owning a record to the element that
// continues it.
constexpr int LINK_CONTINUATION = 11;
// The three kinds below are sub-record types. Kind 2 carries trasfc as twelve doubles, kind 34 a
// placement whose inverse becomes traspa, and kind 14 the reals of an analytic primitive.
constexpr int TRANSFORM_KIND = 2;
constexpr int INVERSE_PLACEMENT_KIND = 34;
constexpr int DEFINITION_KIND = 14;
// A skin read but not moved into place: a reading failure of the primitive.
constexpr int PRIMITIVE_NOT_PLACED = -2;

// ---- the record chain of a primitive ---------------------------------------------------------------

// Visits every sub-record head of the element's records and of its
// continuations (type below -1) until visit returns true: 0 then, -1 when
// the chain ended, 1992 for a record without sub-records or a broken head,
// 1999 for a continuation without a DATA record, 1991 once `records`
// records were walked.
template <class Visit>
int walk_primitive_records(int element, int records, Visit visit)
{
    // All addresses in this walk are byte offsets into the DATA block. The halfword at record + 10
    // is the number of sub-records, the word at record + 0 points back to the owner, and the first
    // sub-record head lies at record + 16.
    int record = get_elem_data_addr(element);
    if (record < 0) return CAT_IER_BROKEN;
    // The bound is what ends the walk when continuation links form a loop. A chain that is still
    // running after that many records gives CAT_IER_BOUND instead of spinning.
    for (int links = 0; links < records; ++links) {
        int count = 0, back = 0;
        if (read_block_half(CAT_BLOCK_DATA, record + 10, &count) != 0 || count <= 0) return CAT_IER_BROKEN;
        if (read_block_word(CAT_BLOCK_DATA, record, &back) != 0) return CAT_IER_BROKEN;
        // The owner is taken anew from each record, because a continuation belongs to another
        // element and both the visitor and the step to the next record need the current one.
        const int owner = pointer_word_index(back);
        // Kept in 64 bits because stored lengths are added to it: one step can add up to 8 * 65535
        // bytes, and a damaged record could otherwise overflow an int before the range test below
        // sees it.
        long long head = static_cast<long long>(record) + 16;
        for (int s = 0; s < count; ++s) {
            int kind = 0, length = 0;
            if (head > INT32_MAX - 8 || read_block_half(CAT_BLOCK_DATA, static_cast<int>(head) + 2, &kind) != 0 ||
                read_block_word(CAT_BLOCK_DATA, static_cast<int>(head) + 4, &length) != 0)
                return CAT_IER_BROKEN;
            // The masks make both halfwords non-negative, 0 to 65535, so that a value with its top
            // bit set is neither a negative type nor a negative length.
            const Cat_subrecord_head h{static_cast<int>(head), kind & 0xFFFF, length & 0xFFFF};
            // The visitor runs before the length is tested, so it can be handed a head of length 0
            // and must compare h.length itself before it reads data.
            if (visit(h, owner)) return 0;
            // A length of 0 would leave head where it is and show the same sub-record again for
            // the rest of the count.
            if (h.length < 1) return CAT_IER_BROKEN;
            // Lengths count units of 8 bytes and include the head itself: a sub-record of length
            // 13 is one head and twelve doubles, and the next head follows 104 bytes on.
            head += 8LL * h.length;
        }
        // A record without an owner, or an owner without a continuation link, is the normal end of
        // the chain. The -1 is not an error here; each caller decides whether ending without a
        // match matters.
        const int next = owner < 0 ? -1 : get_index_ptr(owner, LINK_CONTINUATION);
        if (next < 0) return -1;
        // Only types below -1 are continuations. A link to any other element also ends the chain
        // normally, so its records are not read as part of this primitive.
        const int type = get_elem_type(next);
        if (type == CAT_TYPE_NONE || type >= -1) return -1;
        // Field 5 gives the data position in words of 4 bytes. The upper limit keeps the
        // multiplication by 4 within an int.
        const int data = get_index_ptr(next, 5);
        if (data < 0 || data > INT32_MAX / 4) return CAT_IER_NOT_FOUND;
        record = 4 * data;
    }
    return CAT_IER_BOUND;
}

// Data double j of a sub-record, stored bytes, when the sub-record holds it.
bool data_double(const Cat_subrecord_head &head, int j, double *out)
{
    // The head takes the first unit of the length and data double j is unit j + 1, hence the 2: a
    // length of 13 holds j = 0 to 11, and j = 12 is refused since 14 > 13.
    if (j + 2 > head.length) return false;
    return get_block_items(CAT_BLOCK_DATA, 1, head.address + 8 + 8 * j, 8, out) == 0;
}

// ---- placements ------------------------------------------------------------------------------------

// The inverse of a rigid placement [R | t] by cofactors: R' = R^-1, t' =
// -R' t; false when R is singular.
bool invert_placement(const double in[12], double out[12])
{
    // a[i][k]: row i, column k; in holds the columns.
    double a[3][3];
    // Placements are stored by columns throughout: elements 0-2, 3-5 and 6-8 are the images of the
    // three axes and 9-11 the translation. Row i of column k is therefore in[3 * k + i].
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i) a[i][k] = in[3 * k + i];
    // The cofactors of the first row serve twice, for the determinant and, divided by it, as the
    // first column of the inverse.
    const double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    const double c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    const double c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    const double det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    // The limit is absolute. A rotation or mirror has determinant 1 or -1 and passes, while a
    // uniform scale of 1e-5 gives 1e-15 and is refused. NaN and infinity are caught first because
    // NaN would pass the comparison.
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return false;
    double inv[3][3];
    inv[0][0] = c00 / det;
    inv[1][0] = c01 / det;
    inv[2][0] = c02 / det;
    inv[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det;
    inv[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
    inv[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det;
    inv[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
    inv[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det;
    inv[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i) out[3 * k + i] = inv[i][k];
    // The translation needs the finished inverse rotation. With no rotation and a shift of (5, 0,
    // 0) it becomes (-5, 0, 0); with a rotation the shift is turned as well, so negating it alone
    // would not do.
    for (int i = 0; i < 3; ++i) {
        double s = 0;
        for (int k = 0; k < 3; ++k) s += inv[i][k] * in[9 + k];
        out[9 + i] = -s;
    }
    // Dividing by a small determinant can still overflow, so the result is tested too. By then out
    // has been written, and a caller must not use it after false.
    for (int k = 0; k < 12; ++k)
        if (!std::isfinite(out[k])) return false;
    return true;
}

// Twelve values in the column layout of all placements, in native form. It has to be encoded
// before it stands in for a stored placement.
const double IDENTITY_PLACEMENT[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

void encode_reals(const double *values, int n, double *out)
{
    // Here get_model_double takes a native double and writes the model's stored form. The fetches
    // return stored form and the readers decode it, so every value computed inside a fetch has to
    // go back through this step.
    for (int k = 0; k < n; ++k) get_model_double(&values[k], &out[k]);
}

void decode_reals(const double *stored, int n, double *out)
{
    for (int k = 0; k < n; ++k) out[k] = decode_model_double(&stored[k]);
}

// ---- the primitive table -----------------------------------------------------------------------------

struct Subtype_row {
    // Maps the subtype found in the element to the type the dispatch switches on. Subtypes 0 and
    // 100 both lead to type 0, but get_primitive_catia accepts 100 only when allow_pol_ent is set.
    int subtype, type;
};
// The search takes the first match, so a subtype must stand here only once. A type listed here
// also needs a row in TYPES, otherwise the dispatch refuses it as unknown.
const Subtype_row SUBTYPES[] = {
    {0, 0},   {100, 0},  {99, 1},   {3, 9},   {5, 16},  {7, 17},   {9, 18},   {11, 19},  {24, 23},  {4, 24},
    {6, 25},  {8, 32},   {10, 40},  {16, 48}, {102, 49}, {104, 50}, {12, 51},  {14, 52},  {18, 53},  {20, 100},
    {106, 3}, {26, 26},  {28, 27},  {30, 28}, {40, 33}, {32, 29},  {44, 35},  {46, 36},  {36, 31},  {48, 44},
};

struct Type_row {
    int type;
    const char *name;
    const char *label;   // null: no debug line
    // True for the types that are read only when translator_options.smart is set; without it the
    // dispatch reports them as unsupported before any reader runs.
    bool feature_only;
};
const Type_row TYPES[] = {
    {PRIM_ISOLATE, "isolate", "isolate", false},
    {PRIM_SPLIT_PLANE, "split plane", "split plane", false},
    {PRIM_SKIN, "skin", "skin", true},
    {PRIM_CUBOID, "parallelepiped", "parallelepiped", false},
    {PRIM_SPHERE, "sphere", "sphere", false},
    {PRIM_CYLINDER, "cylinder", "cyl", false},
    {PRIM_CONE, "cone", "cone", false},
    {PRIM_TORUS, "torus", "torus", false},
    {PRIM_SWEEP, "sweep", "sweep", true},
    {PRIM_PRISM, "prism", "prism", false},
    {PRIM_PYRAMID, "pyramid", "pyramid", false},
    {PRIM_FILLET, "fillet", "fillet", true},
    {PRIM_DRAFT, "draft", "draft", true},
    {PRIM_CHAMFER, "chamfer", "chamfer", true},
    {PRIM_SHELL, "shell", "shell", true},
    {PRIM_UNTIL, "until", nullptr, true},
    {PRIM_PIPE, "pipe", "pipe", false},
    {PRIM_THICKNESS, "thickness", "thickness", true},
    {PRIM_TRANSFORM, "transform", "transform", true},
    {PRIM_IMPORT, "import", "import", true},
    {PRIM_VASE, "vase", "vase", false},
    {PRIM_LIMIT_TRIM, "limit trim", "limit trim", true},
    {PRIM_VOLUME, "volume", "volume", false},
    {PRIM_POLY_SURFACE, "polyhedral surface/face", "polyhedral surface", false},
    {PRIM_PLANAR_FACE, "planar face", "planar face", false},
    {PRIM_OFFSET, "offset", "offset", false},
    {PRIM_PROJECT, "project", "project", false},
    {PRIM_CLOSE, "close", "close", false},
    {PRIM_MACRO, "macro", nullptr, false},
};

const Type_row *find_type_row(int type)
{
    // A null result is a regular answer: the dispatch then uses the name "unknown" and refuses the
    // type.
    for (const Type_row &row : TYPES)
        if (row.type == type) return &row;
    return nullptr;
}

// ---- analytic primitives --------------------------------------------------------------------------

// Fetches the named data doubles of the first sub-record 14 in stored form.
void fetch_definition(int primitive, const int *doubles, int n, double *out, int *ier)
{
    // The array doubles gives the positions to fetch, and out receives them in that order, not in
    // the order of the record. This is how each primitive gets its own layout for its reader to
    // rely on.
    Cat_subrecord_head head{};
    int owner = -1;
    *ier = find_subrecord_below_limit(primitive, DEFINITION_KIND, &head, &owner);
    if (*ier != 0) return;
    for (int k = 0; k < n; ++k) {
        // A definition shorter than the reals its primitive reads is damaged.
        if (!data_double(head, doubles[k], &out[k])) {
            *ier = CAT_IER_BROKEN;
            // The values before the missing one are already in out, so a caller must test ier
            // before using any of them.
            return;
        }
    }
}

Value_text zero_text()
{
    // The fixed text of a third value that the primitive does not have. It differs from
    // format_value(0.0), which gives "0".
    Value_text t{};
    std::snprintf(t.text, sizeof t.text, "0.0");
    return t;
}

int solid_layer(int model, int solid)
{
    // A failed lookup gives layer 0 instead of an error, so a solid without a readable layer still
    // has its primitives converted.
    int layer = 0, ier = 0;
    cirlay(&model, &solid, &layer, &ier);
    return ier == 0 ? layer : 0;
}

// A psol holding record in slot n (header on the solid's layer, he_id the
// solid); false with nothing kept when it cannot be made.
bool store_psol(Gco_data *gco_data, int n, int kind, void *record, void (*free_record)(void **), int layer,
                int solid)
{
    // The record passes to the psol and the psol to slot n. On failure both are released here, so
    // the caller must not free or use the record after the call, whatever the result.
    Gco_psol *psol = create_psol(2600, kind);
    if (psol && record) psol->data = record;
    if (!psol || !record || !store_solid_entity(gco_data, n, psol, 29, layer, solid)) {
        // The link to the record is cut before the psol is freed, so that the record is released
        // exactly once, by its own free_record below.
        if (psol) psol->data = nullptr;
        free_psol(&psol);
        if (record) free_record(&record);
        return false;
    }
    return true;
}

void free_prot_record(void **record)
{
    // Adapts the typed release function to the void ** signature that store_psol calls. The typed
    // local avoids treating the address of a void * as the address of a Gco_prot *.
    auto *prot = static_cast<Gco_prot *>(*record);
    free_prot(&prot);
    *record = nullptr;
}

void free_ppipd_record(void **record)
{
    auto *ppipd = static_cast<Gco_ppipd *>(*record);
    free_ppipd(&ppipd);
    *record = nullptr;
}

// A revolved primitive (sphere, cylinder, cone, torus) from two placed
// points and three values; the third text given.
void store_prot(int kind, const double *first, const double *second, double v1, double v2, double v3,
                const Value_text &t3, int layer, int solid, Gco_data *gco_data, int *num_ents, int *ier)
{
    // The feature info is owned by this function and released as soon as the record is made, on
    // the failing path as well as on the good one.
    Gco_feature_info *finfo = create_feature_info(0);
    const Value_text t1 = format_value(v1), t2 = format_value(v2);
    Gco_prot *prot = create_prot(2600, finfo, first, second, v1, t1.text, v2, t2.text, v3, t3.text);
    free_feature_info(&finfo);
    // The count is raised only after store_psol has succeeded. On failure it still equals n, and
    // slot n is taken again by the next entity.
    const int n = *num_ents;
    if (!store_psol(gco_data, n, kind, prot, free_prot_record, layer, solid)) {
        *ier = -1;
        return;
    }
    *num_ents = n + 1;
    *ier = 0;
}

}  // namespace

Value_text format_value(double value)
{
    Value_text t{};
    // Sixteen significant digits keep decimal values readable: 0.1 prints as "0.1", where
    // seventeen digits would give "0.10000000000000001". The last bit of some doubles is lost in
    // the text, so the number itself is always passed beside it.
    std::snprintf(t.text, sizeof t.text, "%.16g", value);
    return t;
}

// ---- record chains and block room ------------------------------------------------------------------

namespace {

int find_subrecord_within(int element, int kind, int records, Cat_subrecord_head *head, int *owner)
{
    // The first sub-record of the kind wins, across continuations too. Its owner is returned with
    // it, because the match may lie in a continuation and not in the element asked for. Without a
    // match head and owner keep their old values.
    const int r = walk_primitive_records(element, records, [&](const Cat_subrecord_head &h, int record_owner) {
        if (h.type != kind) return false;
        *head = h;
        *owner = record_owner;
        return true;
    });
    // For a search, a chain that ends normally without the kind is a failure, so the walk's -1
    // becomes CAT_IER_BROKEN. The other codes pass through.
    return r == -1 ? CAT_IER_BROKEN : r;
}

}  // namespace

// Two chain bounds stand side by side: the primitive fetch, and the volume,
// isolate and contour fetches that walk as it does, take as many records as
// the model has elements; the analytic and surface-based fetches count
// their first record as link 1 and stop below the element limit, one record
// fewer. Each keeps the bound its own fetch is given.
int find_primitive_subrecord(int element, int kind, Cat_subrecord_head *head, int *owner)
{
    return find_subrecord_within(element, kind, cat_walk_bound(), head, owner);
}

int find_subrecord_below_limit(int element, int kind, Cat_subrecord_head *head, int *owner)
{
    return find_subrecord_within(element, kind, cat_walk_bound() - 1, head, owner);
}

int find_elem_subrecord_head(int element, int kind, Cat_subrecord_head *head)
{
    int address = 0, size = 0;
    // This search reports the address of the data behind the head and its size in bytes. Both are
    // turned back into the form of the chain walk: 8 bytes less for the address, and 96 bytes of
    // data become 96 / 8 + 1 = 13 units, so that data_double's length test holds for either
    // source.
    const int found = find_elem_subrecord(get_elem_data_addr(element), kind, 1, &address, &size);
    if (found != 0) return found;
    *head = Cat_subrecord_head{address - 8, kind, size / 8 + 1};
    return 0;
}

bool reserve_block_slots(GCO_block_struct *block, int need)
{
    // Room is counted from block->num_ents, so the caller must have brought that field up to date
    // first. RD_csg_primitive_CATIA does this just before it reserves.
    if (ensure_free_slots(block, need, 0, nullptr)) return true;
    // Without views to carry the block grows on its own.
    const long long wanted = static_cast<long long>(block->num_ents) + need;
    // The status of the growth is not enough; the capacity reached is compared with the slots
    // wanted. The sum is 64 bits wide because need can come from counts in the model.
    if (grow_gco_data(block, need) != 0) return false;
    return wanted <= block->nalloc;
}

bool store_solid_entity(Gco_data *gco_data, int n, void *entity, int type, int layer, int solid)
{
    // The header is made before the slot is touched, so false leaves the slot as it was and the
    // entity with the caller. After true the slot holds the entity. The index n is not checked
    // here: the room must have been reserved.
    Gco_entity_header *header = create_entity_header(GCO_CREATE_HEADER, type, layer, 'm', 'y', 'y', 'n');
    if (!header) return false;
    gco_data[n].entity = entity;
    gco_data[n].header = header;
    gco_data[n].he_id = solid;
    gco_data[n].tg_id = 0;
    return true;
}

// ---- stored reals ------------------------------------------------------------------------------------

double decode_model_double(const void *p)
{
    // The model's origin decides the format: IBM hexadecimal floating point when cat_mvs_part is
    // set, big-endian IEEE otherwise. Reading with the wrong one gives plausible but false
    // numbers, so stored reals must pass through here.
    return cat_mvs_part ? ibm_to_ieee_double(p) : read_be_double(p);
}

void widen_model_float(const void *p, void *out)
{
    auto *bytes = static_cast<unsigned char *>(out);
    if (cat_mvs_part) {
        // The IBM short form is the long form cut after its first word.
        std::memcpy(bytes, p, 4);
        // Both IBM forms share sign, exponent and leading fraction digits, so zeros complete the
        // number: 1.0 is 41100000 in short and 4110000000000000 in long form.
        std::memset(bytes + 4, 0, 4);
        return;
    }
    // IEEE float and double differ in exponent width, so padding with zeros would change the
    // number; it is converted by value and encoded again.
    const double value = read_be_float(p);
    get_model_double(&value, out);
}

// ---- plane frames ----------------------------------------------------------------------------------

int make_plane_frame(const double reals[9], double frame[12])
{
    // The nine reals are grouped by coordinate: x of origin, first and second direction, then the
    // three y, then the three z. Each vector is therefore picked up with a step of 3.
    const double o[3] = {reals[0], reals[3], reals[6]};
    double u[3] = {reals[1], reals[4], reals[7]};
    const double v[3] = {reals[2], reals[5], reals[8]};
    double n[3];
    vec3_cross(u, v, n);
    double uu = 0, nn = 0;
    vec3_dot(u, u, &uu);
    vec3_dot(n, n, &nn);
    // The limits apply to squared lengths, so 1e-5 means a length of about 0.0032. A second
    // direction that is too short or parallel to the first shows up in n and needs no test of its
    // own. The negated form also rejects NaN.
    if (!(uu >= 1e-5) || !(nn >= 1e-5)) {
        print_progress_info("Degenerate plane defined\n");
        return -1;
    }
    vec3_make_unit(u);
    vec3_make_unit(n);
    double w[3];
    // The second direction only chooses the side of the normal; the frame's second axis is made
    // perpendicular here. With u = (2, 0, 0) and v = (1, 3, 0), n becomes (0, 0, 1), u (1, 0, 0)
    // and w (0, 1, 0). As n and u are perpendicular units, w needs no scaling.
    vec3_cross(n, u, w);
    for (int k = 0; k < 3; ++k) {
        // Frame layout used by all callers: origin 0-2, first axis 3-5, second axis 6-8, normal
        // 9-11, right-handed.
        frame[k] = o[k];
        frame[3 + k] = u[k];
        frame[6 + k] = w[k];
        frame[9 + k] = n[k];
    }
    return 0;
}

void place_point(const double placement[12], const double p[3], double out[3])
{
    // The arrays p and out must be different, since out[0] is written before p[0] is read for the
    // next row. With no rotation and a translation of (10, 0, 0), the point (1, 2, 3) goes to (11,
    // 2, 3).
    for (int i = 0; i < 3; ++i)
        out[i] = placement[9 + i] + p[0] * placement[i] + p[1] * placement[3 + i] + p[2] * placement[6 + i];
}

void place_direction(const double placement[12], const double d[3], double out[3])
{
    // The translation is left out, so a shift does not change a direction. The result is not
    // normalised: any scale in the placement stays in it, and d and out must be different arrays.
    for (int i = 0; i < 3; ++i) out[i] = d[0] * placement[i] + d[1] * placement[3 + i] + d[2] * placement[6 + i];
}

int transform_plane_frame(const double placement[12], const double in[12], double out[12])
{
    double o[3], u[3], v[3], n[3];
    // Results are gathered in locals first, so in and out may be the same frame here.
    place_point(placement, in, o);
    place_direction(placement, in + 3, u);
    place_direction(placement, in + 6, v);
    vec3_make_unit(u);
    vec3_make_unit(v);
    // The normal is formed again from the moved axes instead of being moved itself. The frame
    // stays right-handed, but under a mirroring placement this normal points opposite to the moved
    // one; RD_split_plane_CATIA corrects that. Axes that became parallel fail here.
    if (vec3_unit_cross(u, v, n, 1e-6) != 0) {
        print_progress_error("Error: in evaluation of transformed plane normal vector\n");
        return -1;
    }
    for (int k = 0; k < 3; ++k) {
        out[k] = o[k];
        out[3 + k] = u[k];
        out[6 + k] = v[k];
        out[9 + k] = n[k];
    }
    return 0;
}

// ---- analytic fetches ----------------------------------------------------------------------------

void get_split_plane_data_catia(int, int, int primitive, double *out, int *ier)
{
    // Doubles 1 to 9 are the nine reals in the order make_plane_frame expects. Double 0 is skipped
    // because it holds the orientation flag read below.
    static const int doubles[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    fetch_definition(primitive, doubles, 9, out, ier);
    if (*ier != 0) return;
    Cat_subrecord_head head{};
    int owner = -1, flag = 0;
    // The same search has just succeeded inside fetch_definition, which does not hand its head
    // out. It is repeated for the address only.
    find_subrecord_below_limit(primitive, DEFINITION_KIND, &head, &owner);
    // The data starts 8 bytes behind the head, so address + 12 is the halfword in the middle of
    // data double 0.
    if (read_block_half(CAT_BLOCK_DATA, head.address + 12, &flag) != 0) {
        *ier = CAT_IER_BROKEN;
        return;
    }
    if (flag != -1) return;
    // Elements 2, 5 and 8 are x, y and z of the second direction. Reversing it turns the normal u
    // x v around and leaves the first axis alone. The values are in stored form, so each is
    // decoded, negated and encoded again.
    for (int k : {2, 5, 8}) {
        const double reversed = -decode_model_double(&out[k]);
        get_model_double(&reversed, &out[k]);
    }
}

void get_cuboid_data_catia(int, int, int primitive, double *out, int *ier)
{
    // After the fetch, stored holds the centre in 0-2, the three edge vectors in 3-11 and one
    // further value in 12.
    static const int doubles[13] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    double stored[13];
    fetch_definition(primitive, doubles, 13, stored, ier);
    if (*ier != 0) return;
    double v[12];
    decode_reals(stored, 12, v);
    double corner[3], dirs[9], lengths[3];
    for (int e = 0; e < 3; ++e) {
        const double *edge = v + 3 + 3 * e;
        lengths[e] = vec3_length(edge);
        // A flat box's zero edge has no direction: 0 rather than the NaN
        // of 0 / 0, which no later step could put right.
        for (int k = 0; k < 3; ++k) dirs[3 * e + k] = lengths[e] > 0 ? edge[k] / lengths[e] : 0.0;
    }
    // The record gives the centre, the result wants a corner: half of the summed edges is
    // subtracted. With the centre at the origin and edges of 2, 4 and 6 along the axes, the corner
    // is (-1, -2, -3) and the lengths are 2, 4 and 6.
    for (int k = 0; k < 3; ++k) corner[k] = v[k] - (v[3 + k] + v[6 + k] + v[9 + k]) / 2;
    // Result layout, all in stored form: corner 0-2, unit directions 3-11, lengths 12-14, further
    // value 15. The last was never decoded and is copied as it is.
    encode_reals(corner, 3, out);
    encode_reals(dirs, 9, out + 3);
    encode_reals(lengths, 3, out + 12);
    out[15] = stored[12];
}

void get_sphere_data_catia(int, int, int primitive, double *out, int *ier)
{
    // The centre comes first, then doubles 5 and 4 in that order. The highest position, 8, means
    // that the definition must have a length of at least 10.
    static const int doubles[5] = {6, 7, 8, 5, 4};
    fetch_definition(primitive, doubles, 5, out, ier);
}

void get_cylinder_data_catia(int, int, int primitive, double *out, int *ier)
{
    // The two axis points, then doubles 5 and 4 as the two values. The height is not fetched; the
    // reader measures it between the points.
    static const int doubles[8] = {6, 7, 8, 9, 10, 11, 5, 4};
    fetch_definition(primitive, doubles, 8, out, ier);
}

void get_cone_data_catia(int, int, int primitive, double *out, int *ier)
{
    // Each end point is followed by its own radius: doubles 8-10 with 4, then 5-7 with 3. The
    // reader depends on this pairing when it swaps the ends.
    static const int doubles[8] = {8, 9, 10, 4, 5, 6, 7, 3};
    fetch_definition(primitive, doubles, 8, out, ier);
}

void get_torus_data_catia(int, int, int primitive, double *out, int *ier)
{
    // The centre, then an axis vector relative to it, not a second point, then the two values. The
    // reader turns the vector into a point.
    static const int doubles[8] = {5, 6, 7, 8, 9, 10, 3, 4};
    fetch_definition(primitive, doubles, 8, out, ier);
}

// ---- analytic readers --------------------------------------------------------------------------------

void RD_split_plane_CATIA(int model, int solid, int primitive, const double *trasfc, const double *traspa,
                          Gco_data *gco_data, int *num_ents, int *ier)
{
    double stored[9];
    get_split_plane_data_catia(model, solid, primitive, stored, ier);
    if (*ier != 0) {
        // Straight to the file: the continuation printer would drop it
        // whenever the line before it was not printed.
        cat_progress_direct("Error: reading split plane data - solid %d\n", solid);
        return;
    }
    const int layer = solid_layer(model, solid);
    double reals[9], frame[12], placed[12], moved[12];
    decode_reals(stored, 9, reals);
    // The order matters: the plane goes through traspa first and trasfc second, as the skin case
    // of the dispatch does with its solid. Either step fails the primitive when its frame
    // degenerates.
    if (make_plane_frame(reals, frame) != 0 || transform_plane_frame(traspa, frame, placed) != 0 ||
        transform_plane_frame(trasfc, placed, moved) != 0) {
        *ier = -1;
        return;
    }
    // The determinant of the column-stored rotation part; only its sign is used, to tell whether
    // trasfc mirrors.
    const double det = trasfc[0] * (trasfc[4] * trasfc[8] - trasfc[7] * trasfc[5]) -
                       trasfc[3] * (trasfc[1] * trasfc[8] - trasfc[7] * trasfc[2]) +
                       trasfc[6] * (trasfc[1] * trasfc[5] - trasfc[4] * trasfc[2]);
    // After a mirror the recomputed normal has the wrong side. Normal and first axis are negated
    // together and the second axis kept, since (-u) x v = -n leaves the frame right-handed.
    if (det < 0)
        for (int k : {3, 4, 5, 9, 10, 11}) moved[k] = -moved[k];
    double d = 0;
    // Taken after the possible reversal, so that the constant matches the final normal. An origin
    // of (0, 0, 5) with normal (0, 0, 1) gives d = 5 and the plane equation z - 5 = 0, hence the
    // -d below.
    vec3_dot(moved, moved + 9, &d);
    Gco_plane *plane = create_plane(GCO_CREATE_PLANE, moved[9], moved[10], moved[11], -d, moved, moved + 3, moved + 6);
    const int n = *num_ents;
    if (!plane || !store_solid_entity(gco_data, n, plane, 22, layer, solid)) {
        free_plane(&plane);
        *ier = -1;
        return;
    }
    *num_ents = n + 1;
}

void RD_cuboid_CATIA(int model, int solid, int primitive, const double *trasfc, Gco_data *gco_data, int *num_ents,
                     int *ier)
{
    double stored[16];
    get_cuboid_data_catia(model, solid, primitive, stored, ier);
    if (*ier != 0) {
        print_progress_error("Error: reading cuboid data - solid %d\n", solid);
        return;
    }
    const int layer = solid_layer(model, solid);
    double v[16];
    decode_reals(stored, 16, v);
    double corner[3], dirs[3][3];
    // The corner is moved as a point and the edges as directions, so only the corner takes the
    // translation. The lengths are passed on as stored, which presumes that trasfc does not scale.
    place_point(trasfc, v, corner);
    for (int e = 0; e < 3; ++e) place_direction(trasfc, v + 3 + 3 * e, dirs[e]);
    // The texts are kept in named locals because length_texts only points into them; they must
    // live until create_ppipd has returned.
    const Value_text texts[3] = {format_value(v[12]), format_value(v[13]), format_value(v[14])};
    const Ptext length_texts[3] = {texts[0].text, texts[1].text, texts[2].text};
    const Value_text further = format_value(v[15]);
    Gco_feature_info *finfo = create_feature_info(0);
    Gco_ppipd *ppipd = create_ppipd(2600, finfo, corner, dirs[0], dirs[1], dirs[2], v + 12, length_texts, v[15],
                                    further.text);
    free_feature_info(&finfo);
    const int n = *num_ents;
    if (!store_psol(gco_data, n, PSOL_PPIPED, ppipd, free_ppipd_record, layer, solid)) {
        *ier = -1;
        return;
    }
    *num_ents = n + 1;
}

void RD_sphere_CATIA(int model, int solid, int primitive, const double *trasfc, Gco_data *gco_data, int *num_ents,
                     int *ier)
{
    double stored[5];
    get_sphere_data_catia(model, solid, primitive, stored, ier);
    if (*ier != 0) {
        print_progress_error("Error: reading sphere data - solid %d\n", solid);
        return;
    }
    double v[5], c[3];
    decode_reals(stored, 5, v);
    place_point(trasfc, v, c);
    // A sphere has no axis, so its centre stands for both points of the shared revolved record,
    // and the third value is the fixed zero.
    store_prot(PSOL_SPHERE, c, c, v[3], v[4], 0.0, zero_text(), solid_layer(model, solid), solid, gco_data,
               num_ents, ier);
}

void RD_cylinder_CATIA(int model, int solid, int primitive, const double *trasfc, Gco_data *gco_data,
                       int *num_ents, int *ier)
{
    double stored[8];
    get_cylinder_data_catia(model, solid, primitive, stored, ier);
    if (*ier != 0) {
        print_progress_error("Error: reading cylinder data - solid %d\n", solid);
        return;
    }
    double v[8], a[3], b[3], h = 0;
    decode_reals(stored, 8, v);
    place_point(trasfc, v, a);
    place_point(trasfc, v + 3, b);
    // The height is measured between the placed points, so it agrees with the geometry that is
    // stored and not with the unplaced record.
    vec3_distance(a, b, &h);
    store_prot(PSOL_CYLINDER, a, b, v[6], v[7], h, format_value(h), solid_layer(model, solid), solid, gco_data,
               num_ents, ier);
}

void RD_cone_CATIA(int model, int solid, int primitive, const double *trasfc, Gco_data *gco_data, int *num_ents,
                   int *ier)
{
    double stored[8];
    get_cone_data_catia(model, solid, primitive, stored, ier);
    if (*ier != 0) {
        print_progress_error("Error: reading cone data - solid %d\n", solid);
        return;
    }
    double v[8], p1[3], p2[3], h = 0;
    decode_reals(stored, 8, v);
    place_point(trasfc, v, p1);
    place_point(trasfc, v + 4, p2);
    double r1 = v[3], r2 = v[7];
    // A cone stored with its apex first is kept with its base first.
    if (r1 < 0.001) {
        // Radii and points are swapped together so that each radius stays with its end. With r1 =
        // 0 at p1 and r2 = 5 at p2, the record gets radius 5 at the old p2 first and 0 at the old
        // p1 second.
        std::swap(r1, r2);
        for (int k = 0; k < 3; ++k) std::swap(p1[k], p2[k]);
    }
    vec3_distance(p1, p2, &h);
    store_prot(PSOL_CONE, p1, p2, r1, r2, h, format_value(h), solid_layer(model, solid), solid, gco_data, num_ents,
               ier);
}

void RD_torus_CATIA(int model, int solid, int primitive, const double *trasfc, Gco_data *gco_data, int *num_ents,
                    int *ier)
{
    double stored[8];
    get_torus_data_catia(model, solid, primitive, stored, ier);
    if (*ier != 0) {
        print_progress_error("Error: reading torus data - solid %d\n", solid);
        return;
    }
    double v[8], c[3], q[3];
    decode_reals(stored, 8, v);
    // The axis vector is added to the centre before placing, so both ends can be moved as points
    // and the translation comes in equally for each.
    const double tip[3] = {v[0] + v[3], v[1] + v[4], v[2] + v[5]};
    place_point(trasfc, v, c);
    place_point(trasfc, tip, q);
    store_prot(PSOL_TORUS, c, q, v[6], v[7], 0.0, zero_text(), solid_layer(model, solid), solid, gco_data,
               num_ents, ier);
}

// ---- the fetch -------------------------------------------------------------------------------------------

void get_primitive_catia(const int *model, const int *solid, const int *primitive, int *type, int *colour,
                         double *trasfc, double *traspa, int *ier)
{
    (void)solid;
    *ier = 0;
    // Both placements are cleared before the first possible return, so a failed fetch leaves zeros
    // and not whatever the caller's arrays held.
    std::memset(trasfc, 0, sizeof(double) * 12);
    std::memset(traspa, 0, sizeof(double) * 12);
    const bool polygonal = cat_read_state.env.allow_pol_ent.set;
    const int i = get_elem_index_word(*primitive);
    // An element without an index word gets subtype -1, which has no table row, and so ends as an
    // unsupported primitive.
    const int subtype = i < 0 ? -1 : get_elem_subtype(i);
    const Subtype_row *found = nullptr;
    for (const Subtype_row &row : SUBTYPES)
        if (row.subtype == subtype) {
            found = &row;
            break;
        }
    // On this return *type is not written, so the caller has to preset it; RD_csg_primitive_CATIA
    // sets -1 and prints that.
    if (!found || (subtype == 100 && !polygonal)) {
        *ier = CAT_IER_UNSUPPORTED_PRIMITIVE;
        return;
    }
    *type = found->type;
    int show = 0, pick = 0, blank = 0, thickness = 0, line_type = 0;
    // Only the colour leaves this function, but a failure of this lookup still fails the whole
    // fetch.
    cirvis(model, primitive, &show, &pick, colour, &blank, &thickness, &line_type, ier);
    if (*ier != 0) return;

    bool have_transform = false, have_inverse = false;
    // Returning true from the visitor makes the walk answer 0 for success and failure alike. This
    // flag tells them apart and must be tested before r. It covers short and unreadable
    // sub-records as well as singular placements.
    bool singular = false;
    const int r = walk_primitive_records(*primitive, cat_walk_bound(), [&](const Cat_subrecord_head &h, int) {
        if (h.type == TRANSFORM_KIND && !have_transform) {
            // Twelve doubles and the head make 13 units. The first transform wins and is copied in
            // stored form, which is what the caller expects to decode.
            if (h.length < 13 || get_block_items(CAT_BLOCK_DATA, 1, h.address + 8, 96, trasfc) != 0) {
                singular = true;
                return true;
            }
            have_transform = true;
        } else if (h.type == INVERSE_PLACEMENT_KIND && !have_inverse) {
            double stored[12], values[12], inverse[12];
            if (h.length < 13 || get_block_items(CAT_BLOCK_DATA, 1, h.address + 8, 96, stored) != 0) {
                singular = true;
                return true;
            }
            // The inversion needs native numbers, so the placement is decoded, inverted and
            // encoded again; traspa then has the same form as trasfc.
            decode_reals(stored, 12, values);
            if (!invert_placement(values, inverse)) {
                singular = true;
                return true;
            }
            encode_reals(inverse, 12, traspa);
            have_inverse = true;
        }
        // The walk stops once both are found, so records behind that point are not read.
        return have_transform && have_inverse;
    });
    if (singular) {
        *ier = CAT_IER_BROKEN;
        return;
    }
    // With the flag clear, 0 means that both placements were found. Past this line the chain ended
    // or broke before that.
    if (r == 0) return;
    if (r != -1) {
        *ier = r;
        return;
    }
    // The two are not equal: a primitive without a transform is damaged, while a missing inverse
    // placement is allowed and becomes the identity below.
    if (!have_transform) {
        *ier = CAT_IER_BROKEN;
        return;
    }
    if (!have_inverse) encode_reals(IDENTITY_PLACEMENT, 12, traspa);
}

// ---- the dispatch -------------------------------------------------------------------------------------

namespace {

void print_placement_rows(const char *name, const double *m)
{
    print_progress_debug("<FEAT> : %s \n", name);
    for (int r = 0; r < 3; ++r) {
        print_progress_debug("<FEAT> :");
        // Prints row r of the column-stored matrix, with the translation as the fourth number.
        print_progress_continue(" %12.6f %12.6f %12.6f %12.6f \n", m[r], m[r + 3], m[r + 6], m[r + 9]);
    }
}

// Free slots a primitive's reader may need: one fsol and one Isol per body
// of an isolate, a reader's headroom otherwise.
bool reserve_primitive_slots(GCO_block_struct *block, int model, int type, int primitive)
{
    // The test relies on these types being numbered without a gap in meaning: whatever type lies
    // between the two takes this way of counting.
    if (type >= PRIM_POLY_SURFACE && type <= PRIM_CLOSE)
        return reserve_block_slots(block, CAT_READER_HEADROOM + surface_primitive_slots(model, primitive));
    if (type == PRIM_ISOLATE) {
        int ier = 0;
        const int referenced = get_isol_solid_id(primitive, &ier);
        // When the count cannot be had, this and the cases below fall through to the plain
        // headroom, and the reader meets and reports the same failure itself.
        if (ier == 0) return reserve_isol_slots(block, referenced, 2);
    }
    if (type == PRIM_VOLUME) {
        // A volume's faces, counted from their boundary lists.
        int volume = 0, ier = 0;
        get_volume_primitive_data(0, 0, primitive, &volume, &ier);
        if (ier == 0) return reserve_block_slots(block, CAT_READER_HEADROOM + exact_slots_needed(0, volume, false));
    }
    if (type == PRIM_PRISM || type == PRIM_PYRAMID || type == PRIM_PIPE || type == PRIM_VASE || type == PRIM_SWEEP) {
        // Room for a few pieces per contour curve; a reader that needs more fails.
        int model = 0, solid = 0, nbct = 0, iclos = 0, nbdom = 0, ier = 0;
        double frame[9];
        get_contour_data_catia(&model, &solid, &primitive, &nbct, frame, &iclos, &nbdom, &ier);
        // The division by 8 keeps 4 * nbct plus the headroom well inside an int. Ten curves ask
        // for 40 slots beyond the headroom.
        if (ier == 0 && nbct > 0 && nbct < (INT32_MAX - CAT_READER_HEADROOM) / 8)
            return reserve_block_slots(block, CAT_READER_HEADROOM + 4 * nbct);
    }
    return reserve_block_slots(block, CAT_READER_HEADROOM);
}

// The reader of one primitive type; *ier its status, *gco_id its result.
void call_primitive_reader(int model, int solid, int primitive, int type, int colour, int detail, int *context,
                           const double *trasfc, const double *traspa, const double *stored_trasfc, int *gco_ids,
                           GCO_block_struct *block, int *num_ents, int *gco_id, int *ier)
{
    const int before = *num_ents;
    // Both are taken after the reservation, so that they describe the block as grown. The bare
    // pointer carries no size; the capacity goes along in cat_primitive_room and must be set again
    // after every growth.
    Gco_data *gco_data = block->gco_data;
    cat_primitive_room = block->nalloc;
    // True means that the reader's result is the last entity it added, and *gco_id is derived from
    // the count at the end. Cases that clear it set *gco_id themselves or let their reader do so.
    bool last_made = true;
    switch (type) {
    case PRIM_ISOLATE:
        RD_isolate_primitive_CATIA(model, solid, primitive, trasfc, traspa, gco_ids, gco_data, num_ents, ier);
        break;
    case PRIM_SPLIT_PLANE:
        RD_split_plane_CATIA(model, solid, primitive, trasfc, traspa, gco_data, num_ents, ier);
        break;
    case PRIM_CUBOID: RD_cuboid_CATIA(model, solid, primitive, trasfc, gco_data, num_ents, ier); break;
    case PRIM_SPHERE: RD_sphere_CATIA(model, solid, primitive, trasfc, gco_data, num_ents, ier); break;
    case PRIM_CYLINDER: RD_cylinder_CATIA(model, solid, primitive, trasfc, gco_data, num_ents, ier); break;
    case PRIM_CONE: RD_cone_CATIA(model, solid, primitive, trasfc, gco_data, num_ents, ier); break;
    case PRIM_TORUS: RD_torus_CATIA(model, solid, primitive, trasfc, gco_data, num_ents, ier); break;
    case PRIM_SKIN: {
        int skin = 0, kind = 0, further = 0;
        get_skin_prim_ref(model, solid, primitive, &skin, &kind, &further, ier);
        if (kind == 35) {
            *ier = -1;
            return;
        }
        *gco_id = before;
        last_made = false;
        *ier = RD_skin_CATIA(model, skin, further, colour, 0, kind, gco_ids, gco_data, num_ents, nullptr);
        // A skin that could not be read is not moved. The placements that follow run traspa first
        // and then trasfc, and the second is skipped when the first fails.
        if (*ier != 0) return;
        // A misplaced skin is a failed primitive, not a success; and one
        // that was read, so not an unsupported one (-1 would say that).
        if (transform_brep_solid(gco_data, *num_ents, block->nalloc, reinterpret_cast<const double (*)[3]>(traspa),
                                 before) == -1 ||
            transform_brep_solid(gco_data, *num_ents, block->nalloc, reinterpret_cast<const double (*)[3]>(trasfc),
                                 before) == -1)
            *ier = PRIMITIVE_NOT_PLACED;
        return;
    }
    case PRIM_SWEEP: RD_sweep_CATIA(model, solid, primitive, trasfc, traspa, gco_ids, gco_data, num_ents, ier); break;
    case PRIM_PRISM: RD_prism_CATIA(model, solid, primitive, trasfc, traspa, gco_ids, gco_data, num_ents, ier); break;
    case PRIM_PYRAMID:
        RD_pyramid_CATIA(model, solid, primitive, trasfc, traspa, gco_ids, gco_data, num_ents, ier);
        break;
    case PRIM_PIPE: RD_pipe_CATIA(model, solid, primitive, trasfc, traspa, gco_ids, gco_data, num_ents, ier); break;
    case PRIM_VASE: RD_vase_CATIA(model, solid, primitive, trasfc, traspa, gco_ids, gco_data, num_ents, ier); break;
    case PRIM_FILLET:
        last_made = false;
        *ier = -1;
        // The preset -1 makes the plain fillet reader run when var_fill is not set. When it is
        // set, the plain reader is the fallback for a failed variable fillet.
        if (cat_read_state.env.var_fill.set)
            read_feat_var_fillet(model, solid, primitive, trasfc, traspa, gco_ids, block, num_ents, gco_id, ier);
        if (*ier != 0) read_feat_fillet(model, solid, primitive, trasfc, traspa, gco_ids, block, num_ents, gco_id, ier);
        break;
    case PRIM_DRAFT:
        last_made = false;
        read_feat_draft(model, solid, primitive, trasfc, traspa, gco_ids, block, num_ents, gco_id, ier);
        break;
    case PRIM_CHAMFER:
        last_made = false;
        read_feat_chamfer(model, solid, primitive, trasfc, traspa, gco_ids, block, num_ents, gco_id, ier);
        break;
    case PRIM_SHELL:
        last_made = false;
        read_feat_shell(model, solid, primitive, trasfc, traspa, gco_ids, block, num_ents, gco_id, ier);
        break;
    case PRIM_THICKNESS:
        last_made = false;
        read_feat_thickness(model, solid, primitive, trasfc, traspa, gco_ids, block, num_ents, gco_id, ier);
        break;
    case PRIM_TRANSFORM:
        read_feat_transform(model, solid, primitive, trasfc, traspa, gco_ids, gco_data, num_ents, ier);
        break;
    case PRIM_UNTIL: {
        last_made = false;
        read_feat_until(model, solid, primitive, trasfc, traspa, gco_ids, gco_data, num_ents, ier);
        // For this type *gco_id comes in as the slot of the entity to be limited. It is saved here
        // because the case ends by setting *gco_id to 0, which tells the dispatch that there is no
        // new entity to tag.
        const int limited_id = *gco_id;
        const int limited =
            limited_id > 0 && limited_id < *num_ents && gco_data[limited_id].header ? gco_data[limited_id].he_id : 0;
        int limited_type = 0, limited_colour = 0;
        double limited_trasfc[12], limited_traspa[12];
        // The limited primitive's own placements are fetched, since its parents are read with
        // those and not with the placements of the until primitive.
        get_primitive_catia(&model, &solid, &limited, &limited_type, &limited_colour, limited_trasfc,
                            limited_traspa, ier);
        if (*ier != 0) {
            print_progress_error("Error: reading untilled primitive %d data\n", limited);
            return;
        }
        read_feat_until_parents(model, solid, primitive, limited_trasfc, limited_traspa, gco_ids, block, limited_id,
                                ier);
        // The limit faces were read into the block behind the count.
        *num_ents = block->num_ents;
        *gco_id = 0;
        break;
    }
    case PRIM_LIMIT_TRIM:
        // Nothing is read for this type: it succeeds without an entity, and the dispatch stops at
        // the zero id before tagging.
        last_made = false;
        *ier = 0;
        *gco_id = 0;
        break;
    case PRIM_IMPORT:
        last_made = false;
        RD_import_primitive_CATIA(model, solid, primitive, trasfc, traspa, 0, gco_ids, block, num_ents, gco_id, ier);
        break;
    case PRIM_VOLUME: {
        int volume = 0;
        // The primitive only refers to a volume element. That element, not the primitive, is what
        // the reader below receives.
        get_volume_primitive_data(model, solid, primitive, &volume, ier);
        if (*ier != 0) {
            print_progress_error("Error: reading volume data - solid %d\n", solid);
            return;
        }
        RD_volume_primitive_CATIA(model, solid, volume, trasfc, traspa, 1, gco_ids, gco_data, num_ents, ier);
        break;
    }
    case PRIM_POLY_SURFACE:
        last_made = false;
        RD_polyhedral_face_CATIA(model, solid, primitive, trasfc, traspa, gco_ids, gco_data, num_ents, gco_id, ier);
        break;
    case PRIM_PLANAR_FACE:
        last_made = false;
        RD_planar_face_CATIA(model, solid, primitive, trasfc, traspa, gco_ids, gco_data, num_ents, gco_id, ier);
        break;
    case PRIM_OFFSET: RD_offset_CATIA(model, solid, primitive, trasfc, traspa, gco_ids, gco_data, num_ents, ier); break;
    case PRIM_PROJECT:
        RD_project_CATIA(model, solid, primitive, trasfc, traspa, gco_ids, gco_data, num_ents, ier);
        break;
    case PRIM_CLOSE: {
        int import_flag = 0;
        RD_close_CATIA(model, solid, primitive, trasfc, traspa, gco_ids, gco_data, num_ents, &import_flag, ier);
        break;
    }
    case PRIM_MACRO:
        last_made = false;
        (void)stored_trasfc;
        // Here the primitive comes before the solid, unlike in the other readers. All are plain
        // ints, so the compiler would not notice a swap.
        RD_macro_primitive_CATIA(model, primitive, solid, detail, context, trasfc, gco_ids, block, num_ents, gco_id,
                                 ier);
        break;
    default: *ier = -1; return;
    }
    // A reader that succeeds without adding anything yields the slot before its own first one.
    // With 7 entities on entry the id is 6, and the dispatch's test against the entry count then
    // leaves that older entity alone.
    if (last_made && *ier == 0) *gco_id = *num_ents - 1;
}

}  // namespace

void RD_csg_primitive_CATIA(int model, int solid, int primitive, int detail, int *context, int *gco_ids,
                            GCO_block_struct *block, int *num_ents, int *gco_id, int *type, int *ier)
{
    int colour = 0;
    double stored_trasfc[12], stored_traspa[12];
    *type = -1;
    get_primitive_catia(&model, &solid, &primitive, type, &colour, stored_trasfc, stored_traspa, ier);
    if (*ier == CAT_IER_UNSUPPORTED_PRIMITIVE) {
        print_progress_error("ERROR  : reading primitive - unsupported type %d - solid id %d\n", *type, solid);
        return;
    }
    if (*ier != 0) {
        print_progress_error("ERROR  : %d reading primitive characteristics %d- solid id %d type\n", *ier, solid,
                             *type);
        return;
    }
    double trasfc[12], traspa[12];
    // Decoded once here, so that the readers can calculate with native doubles.
    decode_reals(stored_trasfc, 12, trasfc);
    decode_reals(stored_traspa, 12, traspa);
    if (cat_debug_level == 21) {
        print_progress_debug("<FEAT> : prim type %2d col %d\n", *type, colour);
        print_placement_rows("trasfc", trasfc);
        print_placement_rows("traspa", traspa);
    }
    const Type_row *row = find_type_row(*type);
    const char *name = row ? row->name : "unknown";
    if (cat_debug_level == 21 && (!row || row->label)) print_progress_debug("<FEAT> : %s\n", row ? row->label : "unknown");
    // Refused before any room is reserved or any reader runs, so the block and the count stay as
    // they were.
    if (!row || (row->feature_only && !translator_options.smart)) {
        *ier = -1;
        print_progress_error("ERROR  : Unsupported primitive type %d %s\n", *type, name);
        return;
    }
    // The reservation counts free slots from the block's own field, which may lag behind the
    // caller's count.
    block->num_ents = *num_ents;
    if (!reserve_primitive_slots(block, model, *type, primitive)) {
        *ier = CAT_IER_NO_MEMORY;
        print_progress_error("ERROR  : Error reading primitive type %d %s\n", *type, name);
        return;
    }
    const int before = *num_ents;
    // On entry *gco_id means something only for an until primitive, as the slot to be limited. For
    // all other types it is cleared, so that a reader which sets nothing reports no entity.
    const int until_slot = *gco_id;
    *gco_id = 0;
    if (*type == PRIM_UNTIL) *gco_id = until_slot;
    *ier = 0;
    call_primitive_reader(model, solid, primitive, *type, colour, detail, context, trasfc, traspa, stored_trasfc,
                          gco_ids, block, num_ents, gco_id, ier);
    // The second test matters as well: a count below the entry value would drop entities of
    // earlier primitives.
    if (*num_ents > block->nalloc || *num_ents < before) {
        // A reader that ran past the block has no entities to keep; it ran
        // out of room, it was not unsupported.
        *num_ents = before;
        *ier = CAT_IER_NO_MEMORY;
    }
    // Brought up to date before the error return, so that the block and the caller's count agree
    // after a failure too.
    block->num_ents = *num_ents;
    if (*ier != 0) {
        // The dispatch owns this message: a reader's -1 reads "Unsupported"
        // here, also where the volume and import readers call their -1 a
        // reading failure and where a prism, pyramid, pipe or vase gives -1
        // after its own geometry message.
        if (*ier == -1)
            print_progress_error("ERROR  : Unsupported primitive type %d %s\n", *type, name);
        else
            print_progress_error("ERROR  : Error reading primitive type %d %s\n", *type, name);
        return;
    }
    print_progress_read("INFO : catia csol id %d - gco id %d - %s primitive processed\n", solid, *num_ents - 1, name);
    const int id = *gco_id;
    // Tag and colour go only to a slot filled by this call. An id of 0 means none, and one below
    // the entry count belongs to an earlier primitive, which keeps its own tag and colour.
    if (id <= 0 || id < before || id >= *num_ents || !block->gco_data[id].header) return;
    add_solid_ident_tag(primitive, block->gco_data, id);
    add_colour_attribute(block->gco_data, id, 100, colour_as_rgb(model, colour));
}
