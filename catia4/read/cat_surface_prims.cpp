// The CSG primitives that stand on geometry of their own: a polyhedral
// surface or face and a planar face refer to the surface, plane or one-face
// body read for them; an offset, a project and a close read their base
// surface, face or skin, simplify its psurfaces, place it and append the
// primitive record that points to it.
//
// Sub-record 14 and the element beside it come from the file: lengths are
// checked before a value is taken, the base's entities are appended only
// where the dispatch made room (cat_primitive_room), and a base that cannot
// be read or placed fails its primitive alone.
#include "catia4/read/cat_surface_prims.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "brep/analysis.h"
#include "brep/brep_transform.h"
#include "catia4/read/cat_elements.h"
#include "catia4/read/cat_faces.h"
#include "catia4/read/cat_faces_internal.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_traverse.h"
#include "catia4/read/cat_walk_internal.h"
#include "gco/gco.h"
#include "gco/vector.h"
#include "geometry/curve_ops.h"
#include "geometry/transform.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

constexpr int DEFINITION_KIND = 14;
// INDEX word of the primitive's record that names its base element.
constexpr int BASE_LINK_WORD = 10;
constexpr int TYPE_PLANE = 4;
constexpr int TYPE_SURFACE = 5;
constexpr int TYPE_FACE = 6;
constexpr int TYPE_SKIN = 13;
// Doubles of the first data buffer; util_dr_data grows it for larger arrays.
constexpr int BASE_BUFFER = 500;
// Sub-record lengths in double words (head included) that hold the values read.
constexpr int SPANS_LENGTH = 4;
constexpr int OFFSET_LENGTH = 6;
constexpr int PROJECT_LENGTH = 16;
// Slots a skin base may take at most; a larger one fails its primitive.
constexpr long long MAX_SKIN_SLOTS = 1 << 20;

using Rows = const double (*)[3];

Rows rows_of(const double *placement)
{
    return reinterpret_cast<Rows>(placement);
}

bool mirrors(const double *placement)
{
    double det = 0.0;
    mat3_determinant(rows_of(placement), &det);
    return det < 0.0;
}

struct Base_info {
    int element = 0, type = 0, stype = 0, lmat = 0, layer = 0, show = 0, colour = 0, colour_default = 0;
};

int read_base_info(int model, int element, Base_info *b)
{
    b->element = element;
    return entity_info(model, element, &b->type, &b->stype, &b->lmat, &b->layer, &b->show, &b->colour,
                       &b->colour_default);
}

// The base element's information; false with the reader's message and
// entity_info's code in *ier when it cannot be had.
bool read_base_or_report(int model, int element, const char *message, Base_info *b, int *ier)
{
    const int info = read_base_info(model, element, b);
    if (info == 0) return true;
    print_progress_error(message, info);
    *ier = info;
    return false;
}

bool room_for(int num_ents, int need)
{
    return need >= 0 && static_cast<long long>(num_ents) + need <= cat_primitive_room;
}

// ---- sub-record 14 -------------------------------------------------------------------------------------

// The first sub-record 14 of the primitive's chain (at least `length` double
// words), the two span counts and the base element named by word 10 of the
// INDEX record whose DATA record holds it. 0, 1991, 1992 or 1999.
int fetch_definition(int primitive, int length, Cat_subrecord_head *head, int *element, int *first_spans,
                     int *second_spans)
{
    int owner = -1;
    const int ier = find_subrecord_below_limit(primitive, DEFINITION_KIND, head, &owner);
    if (ier != 0) return ier;
    if (head->length < length) return CAT_IER_BROKEN;
    if (read_block_half(CAT_BLOCK_DATA, head->address + 24, first_spans) != 0 ||
        read_block_half(CAT_BLOCK_DATA, head->address + 26, second_spans) != 0)
        return CAT_IER_BROKEN;
    // The base's DATA pointer as the pointer reader gives it (its flag byte
    // masked under KS_QRN_FULL_DRA), the word index w of element (w + 2) / 2.
    const int target = owner < 0 ? -1 : get_index_ptr(owner, BASE_LINK_WORD);
    const int w = target < 0 ? -1 : get_index_ptr(target, 5);
    *element = w < 0 ? 0 : (w + 2) / 2;
    return *element > 0 ? 0 : CAT_IER_BROKEN;
}

bool stored_doubles(const Cat_subrecord_head &head, int byte, int n, double *out)
{
    return get_block_items(CAT_BLOCK_DATA, 1, head.address + byte, 8 * n, out) == 0;
}

// ---- reading the base ----------------------------------------------------------------------------------

// The base element's data array decoded into the next slot with the usage,
// mapped and given its he_id. The slot, -1 when the data array was not read
// or there is no room, -2 when it was not decoded.
int read_base_entity(int model, const Base_info &b, char usage, int *gco_ids, Gco_data *gco_data, int *num_ents)
{
    if (!room_for(*num_ents, 1)) return -1;
    int capacity = BASE_BUFFER;
    double *xmat = static_cast<double *>(std::malloc(sizeof(double) * BASE_BUFFER));
    if (!xmat) return -1;
    if (util_dr_data(model, b.element, b.lmat, &xmat, &capacity) != 0) {
        std::free(xmat);
        return -1;
    }
    const int slot = *num_ents;
    const int made = dr_cat_ent(model, b.element, xmat, b.lmat, b.type, b.stype, b.layer, usage, &gco_data[slot]);
    std::free(xmat);
    if (made != 0 || !gco_data[slot].header) return -2;
    set_gco_id(gco_ids, b.element, slot);
    gco_data[slot].he_id = b.element;
    *num_ents = slot + 1;
    return slot;
}

Gco_brep *body_at(Gco_data *gco_data, int id)
{
    if (id < 0 || !gco_data[id].header || gco_data[id].header->entity_type != GCO_OPEN_SOLID) return nullptr;
    return static_cast<Gco_brep *>(gco_data[id].entity);
}

// Faces of the body's first shell.
int first_shell_faces(Gco_data *gco_data, int body, const int **faces)
{
    const Gco_brep *brep = body_at(gco_data, body);
    if (!brep || brep->nshells < 1 || !brep->nfaces || !brep->faceid || brep->nfaces[0] < 1) return 0;
    *faces = brep->faceid;
    return brep->nfaces[0];
}

int first_face(Gco_data *gco_data, int body)
{
    const int *faces = nullptr;
    return first_shell_faces(gco_data, body, &faces) > 0 ? faces[0] : -1;
}

Gco_face *face_at(Gco_data *gco_data, int id, int count)
{
    if (id < 0 || id >= count || !gco_data[id].header || gco_data[id].header->entity_type != GCO_FACE) return nullptr;
    return static_cast<Gco_face *>(gco_data[id].entity);
}

// Edges of a face element by its loop table; -1 when it cannot be read.
int face_edge_total(int model, int face, int lmat)
{
    if (lmat <= 0) return -1;
    int capacity = BASE_BUFFER;
    double *xmat = static_cast<double *>(std::malloc(sizeof(double) * BASE_BUFFER));
    if (!xmat) return -1;
    int nloops = 0, total = -1;
    if (util_dr_data(model, face, lmat, &xmat, &capacity) == 0) total = loop_table_total(xmat, std::min(lmat, capacity), &nloops);
    std::free(xmat);
    return total;
}

// Slots one face element read on its own needs: the body and the face's.
int face_body_slots(int model, int face, int lmat)
{
    const int edges = face_edge_total(model, face, lmat);
    return edges < 0 ? -1 : 1 + face_slots_needed(edges, true);
}

// Slots a skin needs: its body and, per face, the face's; -1 when a face
// cannot be sized.
int skin_body_slots(int model, int skin)
{
    int faces = 0, signs = 0, offsets = 0, ier = 0;
    const int mode = cat_skin_read_mode;
    cat_skin_read_mode = 1;
    get_skin_faces(model, skin, &faces, &signs, &offsets, &ier);
    cat_skin_read_mode = mode;
    long long need = 1;
    int length = 0, count = 0, status = 0;
    if (ier == 0 && faces > 0) cat_stack_info(&faces, &length, &count, &status);
    if (ier != 0 || faces <= 0 || status != 0) need = -1;
    for (int n = 1; need > 0 && n <= count; ++n) {
        int face = 0;
        cat_stack_element(&faces, &n, &face, &status);
        Base_info b;
        const int slots = status == 0 && read_base_info(model, face, &b) == 0 && b.type == TYPE_FACE
                              ? face_body_slots(model, face, b.lmat)
                              : -1;
        need = slots < 0 || need + slots > MAX_SKIN_SLOTS ? -1 : need + slots;
    }
    for (int stack : {faces, signs, offsets})
        if (stack > 0) cat_stack_delete(&stack, &status);
    return static_cast<int>(need);
}

// The face element as a one-face body in the next slot, when there is room
// for it; the face reader's result.
int read_face_body(int model, const Base_info &b, int *gco_ids, Gco_data *gco_data, int *num_ents)
{
    if (!room_for(*num_ents, face_body_slots(model, b.element, b.lmat))) return -1;
    return RD_face_tsurf_CATIA(model, b.element, b.lmat, b.layer, gco_ids, gco_data, num_ents);
}

int read_skin_body(int model, const Base_info &b, int *gco_ids, Gco_data *gco_data, int *num_ents)
{
    if (!room_for(*num_ents, skin_body_slots(model, b.element))) return -1;
    const int first = *num_ents;
    const int r = RD_skin_CATIA(model, b.element, 0, b.colour, b.colour_default, TYPE_SKIN, gco_ids, gco_data,
                                num_ents, nullptr);
    // A skin skipped with a warning (an offset skin, one without faces) made no body.
    return r != 0 || *num_ents <= first || !body_at(gco_data, first) ? -1 : 0;
}

// Every face of the body's first shell: its surface simplified, each
// announced with the line given.
void simplify_body_faces(Gco_data *gco_data, int count, int body, const char *line, int first_spans,
                         int second_spans, bool all)
{
    const int *faces = nullptr;
    const int n = first_shell_faces(gco_data, body, &faces);
    for (int f = 0; f < n && (all || f == 0); ++f) {
        const Gco_face *face = face_at(gco_data, faces[f], count);
        if (!face) continue;
        print_progress_info(line, face->surfid);
        if (face->surfid > 0 && face->surfid < count)
            simplify_primitive_surface(gco_data, face->surfid, first_spans, second_spans);
    }
}

// A skin base as a subordinate body whose face surfaces are all simplified,
// each announced by face_line; its id, or -1 after the reader's two lines.
int read_skin_base(int model, const Base_info &b, const char *reader, const char *face_line, int first_spans,
                   int second_spans, int *gco_ids, Gco_data *gco_data, int *num_ents)
{
    const int body = *num_ents;
    if (read_skin_body(model, b, gco_ids, gco_data, num_ents) != 0) {
        print_progress_info("%s of CATIA skin entity not supported\n", reader);
        print_progress_info("Contact Korvale Solutions for information\n");
        return -1;
    }
    gco_data[body].header->usage = 'g';
    simplify_body_faces(gco_data, *num_ents, body, face_line, first_spans, second_spans, true);
    return body;
}

// ---- placing the base ----------------------------------------------------------------------------------

// The base placed by traspa, then by trasfc: a body with all it references,
// a psurface or a plane. false when a transform fails.
bool place_base(Gco_data *gco_data, int count, int id, const double *traspa, const double *trasfc)
{
    for (const double *m : {traspa, trasfc}) {
        int status = -1;
        switch (gco_data[id].header->entity_type) {
        case GCO_OPEN_SOLID:
        case GCO_BSOLID: status = transform_brep_solid(gco_data, count, 0, rows_of(m), id); break;
        case GCO_PSURFACE:
            status = transform_psurface(rows_of(m), reinterpret_cast<Gco_psurface **>(&gco_data[id].entity));
            break;
        case GCO_PLANE:
            status = transform_plane(rows_of(m), reinterpret_cast<Gco_plane **>(&gco_data[id].entity));
            break;
        default: break;
        }
        if (status == -1) return false;
    }
    return true;
}

// A psol of the kind holding record in the next slot (header on the base's
// layer, he_id the solid); false with the record freed when it cannot be made.
template <class Record, class Free>
bool append_psol(Gco_data *gco_data, int *num_ents, int kind, Record *record, Free free_record, int layer, int solid)
{
    Gco_psol *psol = room_for(*num_ents, 1) ? create_psol(2600, kind) : nullptr;
    if (!psol || !record || !store_solid_entity(gco_data, *num_ents, psol, GCO_PSOL, layer, solid)) {
        free_psol(&psol);
        free_record(&record);
        return false;
    }
    psol->data = record;
    ++*num_ents;
    return true;
}

// The base of a polyhedral or planar face: a face element as its one-face
// body, anything else as the entity its data array decodes to, which must
// be of the wanted entity type. Placed by traspa and trasfc, and turned
// over when trasfc mirrors (the face's sense and loops, the surface's u
// direction, the plane's normal), beyond what the transforms do. 0 with
// *gco_id; -15 the face was not read; -1 otherwise.
int read_placed_face_base(int model, const Base_info &b, int wanted, const double *trasfc, const double *traspa,
                          int *gco_ids, Gco_data *gco_data, int *num_ents, int *gco_id)
{
    const bool face = b.type == TYPE_FACE;
    int id = *num_ents;
    if (face) {
        if (read_face_body(model, b, gco_ids, gco_data, num_ents) != 0) return -15;
    } else {
        id = read_base_entity(model, b, 'n', gco_ids, gco_data, num_ents);
        if (id < 0 || gco_data[id].header->entity_type != wanted) return -1;
    }
    if (!place_base(gco_data, *num_ents, id, traspa, trasfc)) return -1;
    if (mirrors(trasfc)) {
        if (face) {
            if (Gco_face *f = face_at(gco_data, first_face(gco_data, id), *num_ents)) reverse_face(&f);
        } else if (wanted == GCO_PSURFACE) {
            reverse_psurface_u(static_cast<Gco_psurface *>(gco_data[id].entity));
        } else {
            flip_plane(static_cast<Gco_plane *>(gco_data[id].entity));
        }
    }
    *gco_id = id;
    return 0;
}

void not_supported(const char *first_line, int type)
{
    print_progress_info(first_line, type);
    print_progress_info("Contact Korvale Solutions for information\n");
}

}  // namespace

// ---- fetches ----------------------------------------------------------------------------------------------

void get_surface_prim_data_catia(int, int, int primitive, int *element, int *first_spans, int *second_spans,
                                 int *ier)
{
    Cat_subrecord_head head{};
    *ier = fetch_definition(primitive, SPANS_LENGTH, &head, element, first_spans, second_spans);
}

void get_offset_data_catia(int, int, int primitive, int *element, double *first, double *second, int *first_spans,
                           int *second_spans, int *ier)
{
    Cat_subrecord_head head{};
    *ier = fetch_definition(primitive, OFFSET_LENGTH, &head, element, first_spans, second_spans);
    if (*ier != 0) return;
    double stored[2];
    if (!stored_doubles(head, 32, 2, stored)) {
        *ier = CAT_IER_BROKEN;
        return;
    }
    // The first distance is stored with the opposite sign.
    const double negated = -decode_model_double(&stored[0]);
    get_model_double(&negated, first);
    *second = stored[1];
}

void get_project_data_catia(int, int, int primitive, int *element, double *direction, double *plane,
                            int *first_spans, int *second_spans, int *ier)
{
    Cat_subrecord_head head{};
    *ier = fetch_definition(primitive, PROJECT_LENGTH, &head, element, first_spans, second_spans);
    if (*ier != 0) return;
    if (!stored_doubles(head, 32, 3, direction) || !stored_doubles(head, 56, 9, plane)) *ier = CAT_IER_BROKEN;
}

int surface_primitive_slots(int model, int primitive)
{
    int element = 0, s1 = 0, s2 = 0;
    Cat_subrecord_head head{};
    Base_info b;
    if (fetch_definition(primitive, SPANS_LENGTH, &head, &element, &s1, &s2) != 0 ||
        read_base_info(model, element, &b) != 0)
        return 0;
    // The psol and a bare surface's body (side curves, edges, vertices, body, face).
    const int own = 16;
    const int base = b.type == TYPE_FACE ? face_body_slots(model, element, b.lmat)
                     : b.type == TYPE_SKIN ? skin_body_slots(model, element)
                                           : 1;
    return base < 0 ? 0 : base + own;
}

// ---- shared steps ------------------------------------------------------------------------------------

void simplify_primitive_surface(Gco_data *gco_data, int id, int first_spans, int second_spans)
{
    if (id < 0 || !gco_data[id].header || gco_data[id].header->entity_type != GCO_PSURFACE || !gco_data[id].entity)
        return;
    snap_psurface_boundary(static_cast<Gco_psurface *>(gco_data[id].entity), 0.0001);
    // A refused redefinition leaves the surface as snapped.
    if (translator_options.prim_surf == PRIM_SURF_ON) redefine_psurface(gco_data, id, first_spans, second_spans);
}

int check_projected_surface(const double frame[12], Gco_psurface *ps, const double direction[3], double tol)
{
    if (!ps || !ps->rows || ps->ncols < 1 || ps->nrows < 1) return -1;
    const double *o = frame, *n = frame + 9;
    const int nc = ps->ncols, nr = ps->nrows;
    auto signed_distance = [&](const double *stored) {
        double c = 0.0;
        for (int k = 0; k < 3; ++k) c += (stored[k] + ps->origin[k] - o[k]) * n[k];
        return c;
    };
    bool moved = false;
    // Boundary control points lying within tol of the plane go onto it.
    auto snap = [&](double *stored) {
        const double c = signed_distance(stored);
        if (std::fabs(c) < tol && c != 0.0) {
            for (int k = 0; k < 3; ++k) stored[k] -= c * n[k];
            moved = true;
        }
    };
    for (int r = 0; r < nr; ++r) {
        snap(ps->rows[r]);
        if (nc > 1) snap(ps->rows[r] + 4 * (nc - 1));
    }
    for (int c = 1; c < nc - 1; ++c) {
        snap(ps->rows[0] + 4 * c);
        if (nr > 1) snap(ps->rows[nr - 1] + 4 * c);
    }
    double dn = 0.0;
    vec3_dot(direction, n, &dn);
    // Along a direction parallel to the plane nothing projects.
    if (std::fabs(dn) > 1e-12) {
        auto project = [&](const double *stored, double q[3]) {
            const double s = signed_distance(stored) / dn;
            for (int k = 0; k < 3; ++k) q[k] = stored[k] + ps->origin[k] - s * direction[k];
        };
        using cat_faces::dist2;
        // Lines: first and last column, then first and last row; each from
        // its start, then from its end.
        struct Line {
            bool column;
            int fixed;
            bool used;
        };
        const Line lines[4] = {{true, 0, nr > 2}, {true, nc - 1, nr > 2}, {false, 0, nc > 2}, {false, nr - 1, nc > 2}};
        for (const Line &line : lines) {
            if (!line.used) continue;
            const int len = line.column ? nr : nc;
            for (int end = 0; end < 2; ++end) {
                auto at = [&](int step) {
                    const int j = end == 0 ? step : len - 1 - step;
                    return line.column ? ps->rows[j] + 4 * line.fixed : ps->rows[line.fixed] + 4 * j;
                };
                double q0[3], q1[3], q2[3];
                project(at(0), q0);
                project(at(1), q1);
                project(at(2), q2);
                // The squared distance is compared with tol itself.
                if (!(dist2(q1, q0) < tol)) continue;
                const double d02 = dist2(q2, q0);
                if (d02 < tol * tol) {
                    print_progress_error("Error: projection primitive projected surface becomes degenerate\n");
                    return -1;
                }
                const double len02 = std::sqrt(d02);
                double *p1 = at(1);
                for (int k = 0; k < 3; ++k) p1[k] += q0[k] + 2.0 * tol * (q2[k] - q0[k]) / len02 - q1[k];
                moved = true;
            }
        }
    }
    if (moved) {
        // Control points moved under the cached evaluation data.
        free_psurface_segment_data(&ps->segment_data);
        ps->degenerate_codes = 0;
    }
    return 0;
}

// ---- polyhedral and planar faces ---------------------------------------------------------------------

void RD_polyhedral_face_CATIA(int model, int solid, int primitive, const double *trasfc, const double *traspa,
                              int *gco_ids, Gco_data *gco_data, int *num_ents, int *gco_id, int *ier)
{
    int element = 0, s1 = 0, s2 = 0;
    get_surface_prim_data_catia(model, solid, primitive, &element, &s1, &s2, ier);
    if (*ier != 0) {
        print_progress_error("Error: reading split surface data - solid %d\n", solid);
        return;
    }
    Base_info b;
    if (!read_base_or_report(model, element, "Split surface processing read error %d\n", &b, ier)) return;
    // Only a psurface can be placed and turned as this primitive asks.
    *ier = read_placed_face_base(model, b, GCO_PSURFACE, trasfc, traspa, gco_ids, gco_data, num_ents, gco_id);
    if (*ier == -15) print_progress_error(" Error - polyhedral face - read face failure\n");
}

void RD_planar_face_CATIA(int model, int solid, int primitive, const double *trasfc, const double *traspa,
                          int *gco_ids, Gco_data *gco_data, int *num_ents, int *gco_id, int *ier)
{
    int element = 0;
    get_volume_primitive_data(model, solid, primitive, &element, ier);
    if (*ier != 0) {
        print_progress_error("Error: reading plane approximation data - solid %d\n", solid);
        return;
    }
    Base_info b;
    if (!read_base_or_report(model, element, "Plane approximation processing read error %d\n", &b, ier)) return;
    *ier = -1;
    if (b.type != TYPE_PLANE && b.type != TYPE_FACE) {
        print_progress_error("Plane approximation processing type error\n");
        return;
    }
    *ier = read_placed_face_base(model, b, GCO_PLANE, trasfc, traspa, gco_ids, gco_data, num_ents, gco_id);
    if (*ier == -15) {
        print_progress_error("Error - planar face approximation - read face failure\n");
        *ier = -1;
    }
}

// ---- offset --------------------------------------------------------------------------------------------

void RD_offset_CATIA(int model, int solid, int primitive, const double *trasfc, const double *traspa, int *gco_ids,
                     Gco_data *gco_data, int *num_ents, int *ier)
{
    int element = 0, s1 = 0, s2 = 0;
    double stored1 = 0.0, stored2 = 0.0;
    get_offset_data_catia(model, solid, primitive, &element, &stored1, &stored2, &s1, &s2, ier);
    if (*ier != 0) {
        print_progress_error("Error: reading offset data - solid %d\n", solid);
        return;
    }
    double d1 = decode_model_double(&stored1), d2 = decode_model_double(&stored2);
    Base_info b;
    if (!read_base_or_report(model, element, "Offset surface processing read error %d\n", &b, ier)) return;
    *ier = -1;
    int base = -1;
    switch (b.type) {
    case TYPE_SURFACE:
        base = read_base_entity(model, b, 'n', gco_ids, gco_data, num_ents);
        if (base == -2) print_progress_error("Error: Failure to read offset surface\n");
        if (base < 0) return;
        gco_data[base].header->usage = 'g';
        print_progress_info("Offset simplification of surf id %d\n", base);
        simplify_primitive_surface(gco_data, base, s1, s2);
        break;
    case TYPE_FACE:
        base = *num_ents;
        if (read_face_body(model, b, gco_ids, gco_data, num_ents) != 0) {
            print_progress_error(" Error - offset face - read face failure\n");
            return;
        }
        gco_data[base].header->usage = 'g';
        simplify_body_faces(gco_data, *num_ents, base, "Offset simplification of face.  surf id %d\n", s1, s2, false);
        break;
    case TYPE_SKIN:
        base = read_skin_base(model, b, "Offset", "Offset simplification of face.  surf id %d\n", s1, s2, gco_ids,
                              gco_data, num_ents);
        if (base < 0) return;
        break;
    default: not_supported("Offset of CATIA entity type %d not supported\n", b.type); return;
    }
    if (!place_base(gco_data, *num_ents, base, traspa, trasfc)) return;
    // A face or skin offsets from its body's first face.
    if (b.type != TYPE_SURFACE) base = first_face(gco_data, base);
    if (mirrors(trasfc)) {
        d1 = -d1;
        d2 = -d2;
    }
    if (d1 > d2) std::swap(d1, d2);
    const Value_text t1 = format_value(d1), t2 = format_value(d2);
    Gco_feature_info *finfo = create_feature_info(0);
    Gco_pofst *record = create_pofst(2600, finfo, base, d1, t1.text, d2, t2.text);
    free_feature_info(&finfo);
    if (append_psol(gco_data, num_ents, PSOL_OFFSET, record, free_pofst, b.layer, solid)) *ier = 0;
}

// ---- project -------------------------------------------------------------------------------------------

void RD_project_CATIA(int model, int solid, int primitive, const double *trasfc, const double *traspa,
                      int *gco_ids, Gco_data *gco_data, int *num_ents, int *ier)
{
    const double units = translator_options.units;
    const double tol = units > 0.1 ? 0.01 / units : 0.01;
    int element = 0, s1 = 0, s2 = 0;
    double stored_direction[3], stored_plane[9];
    get_project_data_catia(model, solid, primitive, &element, stored_direction, stored_plane, &s1, &s2, ier);
    if (*ier != 0) {
        print_progress_error("Error: reading project data - solid %d\n", solid);
        return;
    }
    double direction[3], reals[9], frame[12];
    for (int k = 0; k < 3; ++k) direction[k] = decode_model_double(&stored_direction[k]);
    for (int k = 0; k < 9; ++k) reals[k] = decode_model_double(&stored_plane[k]);
    if (make_plane_frame(reals, frame) != 0) {
        *ier = -1;
        return;
    }
    Base_info b;
    if (!read_base_or_report(model, element, "Project surface processing read error %d\n", &b, ier)) return;
    *ier = -1;
    int base = -1;
    switch (b.type) {
    case TYPE_SURFACE: {
        base = read_base_entity(model, b, 'n', gco_ids, gco_data, num_ents);
        if (base == -2) print_progress_error("Error: Failure to read project surface\n");
        if (base < 0) return;
        simplify_primitive_surface(gco_data, base, s1, s2);
        // Only a psurface has the control net the check and the body are made from.
        if (gco_data[base].header->entity_type != GCO_PSURFACE ||
            check_projected_surface(frame, static_cast<Gco_psurface *>(gco_data[base].entity), direction, tol) != 0)
            return;
        break;
    }
    case TYPE_FACE: {
        base = *num_ents;
        if (read_face_body(model, b, gco_ids, gco_data, num_ents) != 0) {
            print_progress_error(" Error - project face - read face failure\n");
            *ier = -15;
            return;
        }
        Gco_face *face = face_at(gco_data, first_face(gco_data, base), *num_ents);
        if (!face) return;
        int slot = 0;
        for (int d = 0; d < face->ndom; ++d)
            for (int e = 0; e < face->nedges[d]; ++e, ++slot) {
                const int edge_id = std::abs(face->edgeptr[slot]);
                if (edge_id <= 0 || edge_id >= *num_ents || !gco_data[edge_id].header ||
                    gco_data[edge_id].header->entity_type != GCO_EDGE)
                    continue;
                auto *edge = static_cast<Gco_edge *>(gco_data[edge_id].entity);
                const int curve = edge->curvid;
                const bool has_curve = curve > 0 && curve < *num_ents && gco_data[curve].header;
                if (has_curve && gco_data[curve].header->entity_type == GCO_CONIC)
                    conic_to_nurbs_pcurve(&gco_data[curve]);
                if (face->direction[slot] < 0) {
                    // The edges run with the face, as the projection expects.
                    if (has_curve) reverse_curve(&gco_data[curve]);
                    face->direction[slot] = 1;
                    std::swap(edge->vertid[0], edge->vertid[1]);
                }
            }
        if (face->surfid > 0 && face->surfid < *num_ents) simplify_primitive_surface(gco_data, face->surfid, s1, s2);
        break;
    }
    case TYPE_SKIN:
        base = read_skin_base(model, b, "Project", "Project simplification of face.  surf id %d\n", s1, s2, gco_ids,
                              gco_data, num_ents);
        if (base < 0) return;
        break;
    default:
        not_supported("Projection of CATIA entity type %d not supported\n", b.type);
        *ier = -19;
        return;
    }
    if (!place_base(gco_data, *num_ents, base, traspa, trasfc)) return;
    if (b.type == TYPE_SURFACE) {
        int body = -1;
        if (make_surface_body(gco_data, base, &body, num_ents) < 0) return;
        base = body;
    }
    double placed[12];
    if (transform_plane_frame(trasfc, frame, placed) != 0) return;
    double d[3];
    place_direction(trasfc, direction, d);
    double dd = 0.0;
    vec3_dot(d, d, &dd);
    if (dd < 1e-7) return;
    vec3_make_unit(d);
    Gco_feature_info *finfo = create_feature_info(0);
    Gco_pproj *record = create_pproj(2600, finfo, first_face(gco_data, base), d, placed);
    free_feature_info(&finfo);
    if (append_psol(gco_data, num_ents, PSOL_PROJECT, record, free_pproj, b.layer, solid)) *ier = 0;
}

// ---- close ---------------------------------------------------------------------------------------------

void RD_close_CATIA(int model, int solid, int primitive, const double *trasfc, const double *traspa, int *gco_ids,
                    Gco_data *gco_data, int *num_ents, int *import_flag, int *ier)
{
    *import_flag = 0;
    int element = 0, s1 = 0, s2 = 0;
    get_surface_prim_data_catia(model, solid, primitive, &element, &s1, &s2, ier);
    if (*ier != 0) {
        print_progress_error("ERROR  : reading close data - solid %d\n", solid);
        return;
    }
    Base_info b;
    if (!read_base_or_report(model, element, "ERROR  : Close surface processing read error %d\n", &b, ier)) return;
    const bool trace = cat_debug_level == 21;
    int base = -1;
    switch (b.type) {
    case TYPE_SURFACE:
        base = read_base_entity(model, b, 'g', gco_ids, gco_data, num_ents);
        if (base < 0) {
            *ier = -1;
            return;
        }
        if (trace)
            print_progress_debug("<FEAT> : Close surface catia id %d type %d - gco id %d\n", element, b.type, base);
        print_progress_info("Close simplification of surf id %d\n", base);
        simplify_primitive_surface(gco_data, base, s1, s2);
        add_solid_ident_tag(element, gco_data, base);
        add_colour_attribute(gco_data, base, 100, colour_as_rgb(model, b.colour));
        break;
    case TYPE_FACE: {
        if (trace) {
            print_progress_debug("<FEAT> : close surface type %d\n", b.type);
            char ident[CAT_TITLE_SIZE] = {};
            int length = 0, status = 0;
            get_ent_ident(&element, &length, ident, &status);
            if (status == 0 && length > 0) print_progress_debug("<FEAT> : catia face entity  %s\n", ident);
        }
        base = *num_ents;
        if (read_face_body(model, b, gco_ids, gco_data, num_ents) != 0) {
            print_progress_error("ERROR  : close face - read face failure\n");
            *ier = -15;
            return;
        }
        if (trace) print_progress_debug("<FEAT> :  gco id of face is %d\n", base);
        gco_data[base].header->usage = 'g';
        simplify_body_faces(gco_data, *num_ents, base, "Offset simplification of face.  surf id %d\n", s1, s2, false);
        break;
    }
    case TYPE_SKIN:
        base = read_skin_base(model, b, "Offset", "Offset simplification of face.  surf id %d\n", s1, s2, gco_ids,
                              gco_data, num_ents);
        if (base < 0) {
            *ier = -1;
            return;
        }
        break;
    default:
        print_progress_error("ERROR: Close of CATIA entity type %d not supported\n", b.type);
        print_progress_error("       Contact Korvale Solutions for information\n");
        *ier = -19;
        return;
    }
    *ier = -1;
    // A close keeps the orientation its base has after the placement.
    if (!place_base(gco_data, *num_ents, base, traspa, trasfc)) return;
    Gco_feature_info *finfo = create_feature_info(0);
    Gco_pclos *record = create_pclos(2600, finfo, base);
    free_feature_info(&finfo);
    if (!append_psol(gco_data, num_ents, PSOL_CLOSE, record, free_pclos, b.layer, solid)) return;
    if (trace) print_progress_debug("<FEAT> : close complete \n");
    *ier = 0;
}
