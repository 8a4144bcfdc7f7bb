// The transformation dispatchers and the transforms that only make sense
// inside a GCO block: one record by its entity type (transform_entity), a
// range of freshly read records (transform_entity_range), and a block
// entity with everything it references (transform_block_entity): solids
// with their faces, edges and curves, groups, dittos, designs, composite
// curves, saved 3D views, CSG solids, and the attributes that carry geometry
// (mass properties, surface-check points) or travel with moved entities
// (colour, material parameters).
//
// Ids held inside entities come from the files the model was read from:
// every one is checked against the record count before it is followed, and
// an entity reached from a solid, primitive or composite curve is moved only
// when it is not itself such a composite, so that a damaged model can
// neither recurse without end nor move a record twice through a cycle.
#include "brep/brep_transform.h"
#include "brep/brep_state.h"

#include <climits>
#include <cmath>
#include <numbers>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gco/gco.h"
#include "geometry/transform_internal.h"
#include "gco/vector.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

namespace {

// Code of the attributes whose first three doubles move_surface_check_points treats as a position.
// Several may hang on one record, and each is moved.
constexpr int ATTR_SURFACE_CHECK_POINT = 241103;
// Code shared by the saved view's named attributes; transform_view_3d tells positions from
// directions by the attribute name, not by this code.
constexpr int ATTR_VIEW_POINT = 444445;

// A negative determinant means the matrix turns right-handed axes into left-handed ones: negating
// x alone gives -1, negating x and y gives +1 and is a plain half turn. Zero does not count as a
// mirror.
bool is_mirror(double det) { return det < 0.0; }

// The three steps of an analytic surface: turned with N, scaled, moved.
int transform_analytic(Gco_data *record, int type, const double m[][3], const double n[][3], double s)
{
    // Spheres borrow the cylinder's scale and translate helpers, and a torus borrows the cone's
    // translate, hence the casts to a type other than the record's own. The three results are
    // added, so a non-zero sum tells the caller that a step failed but not which one.
    switch (type) {
    case GCO_CYLINDER: {
        auto **e = reinterpret_cast<Gco_cylinder **>(&record->entity);
        return rotate_cylinder(n, e) + scale_cylinder(s, e) + translate_cylinder(m[3], e);
    }
    case GCO_SPHERE: {
        auto **e = reinterpret_cast<Gco_cylinder **>(&record->entity);
        return rotate_sphere(n, e) + scale_cylinder(s, e) + translate_cylinder(m[3], e);
    }
    case GCO_CONE: {
        auto **e = reinterpret_cast<Gco_cone **>(&record->entity);
        return rotate_cone(n, e) + scale_cone(s, e) + translate_cone(m[3], e);
    }
    default: {
        auto **e = reinterpret_cast<Gco_torus **>(&record->entity);
        return rotate_torus(n, e) + scale_torus(s, e) + translate_cone(m[3], e);
    }
    }
}

// The types whose move is the same in all three dispatchers. Returns true
// with *status set when the type is one of them.
bool transform_plain_entity(Gco_data *record, int type, const double m[][3], const double n[][3], double s,
                            double det, int *status)
{
    // The helpers get the address of the record's entity slot rather than the entity, so the slot
    // itself has to be passed on and not a local copy of the pointer.
    void **e = &record->entity;
    switch (type) {
    case GCO_POINT: *status = transform_point_entity(m, reinterpret_cast<Gco_point **>(e)); return true;
    case GCO_CONIC: *status = transform_conic_scaled(m, n, s, det, reinterpret_cast<Gco_conic **>(e)); return true;
    case GCO_STRING: *status = transform_string(m, reinterpret_cast<Gco_string **>(e)); return true;
    case GCO_PCURVE: *status = transform_pcurve(m, reinterpret_cast<Gco_pcurve **>(e)); return true;
    case GCO_PSURFACE: *status = transform_psurface(m, reinterpret_cast<Gco_psurface **>(e)); return true;
    case GCO_TCYLINDER:
        *status = transform_tcylinder(m, n, s, det, reinterpret_cast<Gco_tcylinder **>(e));
        return true;
    case GCO_SREVOLUTION:
        *status = transform_srevolution(m, n, s, det, reinterpret_cast<Gco_srevolution **>(e));
        return true;
    case GCO_RSURFACE:
        *status = transform_rsurface(m, n, s, det, reinterpret_cast<Gco_rsurface **>(e));
        return true;
    case GCO_ESPACE: *status = transform_espace(m, n, s, det, reinterpret_cast<Gco_espace **>(e)); return true;
    case GCO_PLANE: *status = transform_plane_scaled(m, n, s, det, reinterpret_cast<Gco_plane **>(e)); return true;
    case GCO_VERTEX: *status = transform_vertex(m, reinterpret_cast<Gco_vertex **>(e)); return true;
    // The four analytic surfaces share one path. A missing entity is answered with -1 here, before
    // the steps of transform_analytic run on it.
    case GCO_CYLINDER:
    case GCO_CONE:
    case GCO_SPHERE:
    case GCO_TORUS:
        *status = record->entity ? transform_analytic(record, type, m, n, s) : -1;
        return true;
    case GCO_CST: *status = transform_cst(m, reinterpret_cast<Gco_cst **>(e)); return true;
    // *status is left untouched for a type not listed, so the caller has to look at the return
    // value first. A listed type whose move failed still returns true, with the failure in
    // *status.
    default: return false;
    }
}

// Surfaces whose surface-check points follow them when the option is on.
// A surface whose own transform failed has not moved, so its check points
// stay with it: moved alone they would lie off the surface they test and
// the check would report a deviation that is not there. A face's points
// follow whatever its (u,v) work returned, since its surface moves as a
// record of its own.
bool carries_surface_check(int type)
{
    // GCO_FACE is listed for the range dispatcher. In block_entity a face is not a plain entity,
    // so it never reaches this test there and its own branch moves the points.
    return type == GCO_PSURFACE || type == GCO_TCYLINDER || type == GCO_SREVOLUTION || type == GCO_RSURFACE ||
           type == GCO_PLANE || is_analytic_surface(type) || type == GCO_FACE;
}

// The fsol move of the range and record dispatchers: turned, scaled and
// moved, and its facets or normals reversed under a mirror.
int transform_fsol_record(Gco_data *record, const double m[][3], double det)
{
    // The kind is read once before the move and used for both the move and the reversal. Unlike
    // the block dispatcher, this path does not look at brep_state.scale_fsol and leaves mass
    // properties alone.
    const int fsol_type = get_fsol_type(record);
    auto **f = reinterpret_cast<Gco_fsol **>(&record->entity);
    const int status = transform_fsol(fsol_type, m, f);
    if (is_mirror(det)) reverse_fsol_facets(f, fsol_type);
    return status;
}

int transform_fsol2_record(Gco_data *record, const double m[][3], double det)
{
    auto **f = reinterpret_cast<Gco_fsol2 **>(&record->entity);
    const int status = transform_fsol2(m, f);
    if (is_mirror(det)) reverse_fsol2_facets(f);
    return status;
}

// The mass properties of the record moved with it; 0 when it has none.
int update_mass_properties(Gco_data *gco_data, int index, int type, const double m[][3], double s)
{
    // Five values: one that grows with the cube of the scale, one with its square, then the three
    // coordinates of the centre of gravity. Designs need the other getter, which accepts design,
    // detail and ditto records.
    double values[5];
    const int found = type == GCO_DESIGN ? get_detail_mass_properties(gco_data, index, values)
                                         : get_mass_properties(gco_data, index, values);
    // Having no readable properties is normal and must not count as a failure, so it answers 0.
    // Only a failed store is passed back to the caller's sum.
    if (found != 0) return 0;
    transform_mass_properties(values, m, s);
    return store_mass_properties(gco_data, index, values, 5);
}

// Declared ahead because the calls form a loop: block_entity moves solids, primitives and
// composite curves, and those come back to it through referenced_entity for the records they name.
int block_entity(Gco_data *gco_data, int count, int index, const double m[][3], const double n[][3], double s,
                 double det, bool nested);

// A referenced entity: moved unless it is a composite that would follow
// references of its own (which a sound model never nests this way).
int referenced_entity(Gco_data *gco_data, int count, int id, const double m[][3], const double n[][3], double s,
                      double det)
{
    // The nested flag is what ends the recursion. With it set, block_entity answers -1 for a
    // composite, so following ids goes one level down from the entity first asked for and no
    // further.
    return block_entity(gco_data, count, id, m, n, s, det, true);
}

// The guard list for nested calls. A type whose branch in block_entity starts calling
// referenced_entity has to be added here, or two such records naming each other would recurse
// without end.
bool follows_references(int type)
{
    return type == GCO_BSOLID || type == GCO_OPEN_SOLID || type == GCO_PSOL || type == GCO_CSOL ||
           type == GCO_COMP_CRV;
}

// The entities a primitive references by id: the curves of pipes and
// pyramids, the surface of closes, offsets and projections.
void transform_psol_references(Gco_data *gco_data, int count, Gco_psol *psol, const double m[][3],
                               const double n[][3], double s, double det)
{
    // The results of the referenced moves are dropped, so a bad id inside a primitive leaves the
    // primitive's own status unchanged. A primitive without data references nothing.
    if (!psol || !psol->data) return;
    switch (psol->kind) {
    case PSOL_PIPE: {
        const Gco_ppipe *p = static_cast<const Gco_ppipe *>(psol->data);
        // The null test sits in the loop condition, so a missing id array with a non-zero nids
        // gives no iterations. Range checks on each id are left to block_entity.
        for (int i = 0; p->ids && i < p->nids; ++i) referenced_entity(gco_data, count, p->ids[i], m, n, s, det);
        break;
    }
    case PSOL_PYRAMID: {
        const Gco_prmd *p = static_cast<const Gco_prmd *>(psol->data);
        for (int i = 0; p->ids && i < p->nids; ++i) referenced_entity(gco_data, count, p->ids[i], m, n, s, det);
        break;
    }
    case PSOL_CLOSE:
        referenced_entity(gco_data, count, static_cast<const Gco_pclos *>(psol->data)->id, m, n, s, det);
        break;
    case PSOL_OFFSET:
        referenced_entity(gco_data, count, static_cast<const Gco_pofst *>(psol->data)->id, m, n, s, det);
        break;
    case PSOL_PROJECT:
        referenced_entity(gco_data, count, static_cast<const Gco_pproj *>(psol->data)->id, m, n, s, det);
        break;
    default: break;
    }
}

// Moves one record and, unless it was reached through a reference, whatever it refers to. Plain
// types return early; the rest go through the switch. The answer is 0 on success and otherwise a
// sum of statuses, so it should be tested against zero and not against -1.
int block_entity(Gco_data *gco_data, int count, int index, const double m[][3], const double n[][3], double s,
                 double det, bool nested)
{
    if (!gco_data || index < 0 || index >= count) return -1;
    Gco_data *record = &gco_data[index];
    if (!record->header) return -1;
    const int type = record->header->entity_type;
    // Refused before anything is touched, so a composite met through a reference stays unmoved and
    // adds -1 to the sum of the solid or curve that named it.
    if (nested && follows_references(type)) return -1;
    int status = 0, annotation_status = 0;
    if (transform_plain_entity(record, type, m, n, s, det, &status)) {
        // The points may move only after the surface has, which is why the status is tested first
        // and this cannot be done ahead of the transform.
        if (status == 0 && translator_options.surf_check == 1 && carries_surface_check(type))
            move_surface_check_points(gco_data, index, m);
        return status;
    }
    void **e = &record->entity;
    switch (type) {
    case GCO_TEXT: annotation_status = transform_text(m, reinterpret_cast<Gco_char_block **>(e)); break;
    case GCO_DIMENSION: annotation_status = transform_dimension(m, record); break;
    case GCO_DESIGN: {
        if (!record->entity) return -1;
        // The geometry is not touched; the design's unit factor takes the scale instead. With s =
        // 2 a factor of 1 becomes 2, and the stored mass properties are brought along.
        static_cast<Gco_design *>(record->entity)->units_factor *= s;
        status += update_mass_properties(gco_data, index, type, m, s);
        break;
    }
    // Nothing is stored for an edge here, yet it needs its own case: the default would answer -1
    // and make every solid whose list includes edges look failed.
    case GCO_EDGE: break;
    case GCO_FACE:
        status = transform_face(gco_data, count, index, m, n, s, det);
        if (translator_options.surf_check == 1) move_surface_check_points(gco_data, index, m);
        break;
    case GCO_BSOLID:
    case GCO_OPEN_SOLID:
        // The solid's faces and the other collected records move first. The mass properties belong
        // to the solid's own record, so they are updated here and not by the walk over its parts.
        status = transform_solid_entities(gco_data, count, index, m, n, s, det);
        status += update_mass_properties(gco_data, index, type, m, s);
        break;
    case GCO_FSOL: {
        const int fsol_type = get_fsol_type(record);
        auto **f = reinterpret_cast<Gco_fsol **>(e);
        status = transform_fsol(fsol_type, m, f);
        // This multiplies the coordinates as transform_fsol left them, so the translation is
        // scaled too: a point that ended at x = 11 goes to 22 for s = 2. It is skipped after a
        // failed move.
        if (status == 0 && brep_state.scale_fsol) scale_fsol_points(s, f);
        if (is_mirror(det) && fsol_type == 0) reverse_fsol_facets(f, fsol_type);
        status += update_mass_properties(gco_data, index, type, m, s);
        break;
    }
    case GCO_PSOL:
        status = transform_psol(m, n, s, reinterpret_cast<Gco_psol **>(e));
        // The entity is read from the record again rather than kept from before, because
        // transform_psol was given the address of the slot.
        transform_psol_references(gco_data, count, static_cast<Gco_psol *>(record->entity), m, n, s, det);
        break;
    case GCO_CSOL: {
        Gco_csol *csol = static_cast<Gco_csol *>(record->entity);
        if (!csol) return -1;
        status = transform_csol(m, n, s, csol, gco_data, count);
        // transform_csol treats codes 4 and 5 alike, so the half-spaces can be exchanged after the
        // walk. The exchange must run once per mirror, since a second one would undo it.
        if (is_mirror(det)) exchange_csol_half_spaces(csol);
        status += update_mass_properties(gco_data, index, type, m, s);
        break;
    }
    case GCO_DITTO: status = transform_ditto(reinterpret_cast<Gco_ditto **>(e), m, n, s); break;
    case GCO_DIMENSION2: annotation_status = transform_dimension2(m, gco_data, count, index); break;
    case GCO_XHATCH: annotation_status = transform_xhatch(m, record); break;
    case GCO_CONSTRAINT: status = transform_constraint(m, reinterpret_cast<Gco_constraint **>(e)); break;
    case GCO_SKETCH: status = transform_sketch(m, reinterpret_cast<Gco_sketch **>(e)); break;
    case GCO_EXPRESSION: break;
    case GCO_COMP_CRV: status = transform_comp_crv(gco_data, count, index, m, n, s, det); break;
    case GCO_VIEW_3D: status = transform_view_3d(m, n, s, gco_data, index); break;
    case GCO_FSOL2: {
        auto **f = reinterpret_cast<Gco_fsol2 **>(e);
        status = transform_fsol2(m, f);
        if (status == 0 && brep_state.scale_fsol) scale_fsol_points(s, f);
        if (is_mirror(det)) reverse_fsol2_facets(f);
        status += update_mass_properties(gco_data, index, type, m, s);
        break;
    }
    // Groups and details end here too: a group has to go through transform_group, which walks its
    // members and calls this dispatcher for each one.
    default: return -1;
    }
    return status + annotation_status;
}

}  // namespace

// ---- dispatchers ------------------------------------------------------------------------------------------------

int transform_entity_derived(Gco_data *record, const double m[][3], const double n[][3], double s, double det)
{
    // This dispatcher sees one record and not the array, so it cannot follow ids. Composite types
    // get just the part stored in themselves, and the records they name must be moved by separate
    // calls.
    if (!record || !record->header) return -1;
    const int type = record->header->entity_type;
    int status = 0;
    if (transform_plain_entity(record, type, m, n, s, det, &status)) return status;
    void **e = &record->entity;
    switch (type) {
    case GCO_TEXT: return transform_text(m, reinterpret_cast<Gco_char_block **>(e));
    // transform_dimension2 needs the record array, which is not at hand here, so both dimension
    // types take the single-record routine.
    case GCO_DIMENSION:
    case GCO_DIMENSION2: return transform_dimension(m, record);
    case GCO_FACE:
        if (!record->entity) return -1;
        // The normal of a mirrored surface points to the other side, so the sense of the face is
        // reversed with it: 1 becomes -1 and back.
        if (is_mirror(det)) static_cast<Gco_face *>(record->entity)->dirn *= -1;
        return 0;
    case GCO_FSOL: return record->entity ? transform_fsol_record(record, m, det) : -1;
    case GCO_PSOL: return transform_psol(m, n, s, reinterpret_cast<Gco_psol **>(e));
    case GCO_CSOL:
        if (!record->entity) return -1;
        // The node list is not walked, so primitives and half-space surfaces stay put here. Just
        // the codes that say which side of a surface is kept are changed.
        if (is_mirror(det)) exchange_csol_half_spaces(static_cast<Gco_csol *>(record->entity));
        return 0;
    case GCO_XHATCH: return transform_xhatch(m, record);
    case GCO_CONSTRAINT: return transform_constraint(m, reinterpret_cast<Gco_constraint **>(e));
    case GCO_SKETCH: return transform_sketch(m, reinterpret_cast<Gco_sketch **>(e));
    case GCO_EXPRESSION: return 0;
    case GCO_COMP_CRV:
        if (!record->entity) return -1;
        // The tolerance is a length and so takes the scale. The curves are not moved from here,
        // unlike in transform_comp_crv, which does both.
        static_cast<Gco_comp_crv *>(record->entity)->tolerance *= s;
        return 0;
    case GCO_FSOL2: return record->entity ? transform_fsol2_record(record, m, det) : -1;
    // Edges, solids, designs, dittos and views answer -1 here, although block_entity handles them.
    default: return -1;
    }
}

int transform_entity(Gco_data *record, const double m[][3])
{
    // m has four rows: the first three turn and scale, the fourth is the translation.
    // derive_transform gives n for turning directions without the scale, s for lengths, and det,
    // whose sign shows a mirror. Callers with many records should derive these once and use
    // transform_entity_derived.
    double n[4][3], s, det;
    derive_transform(m, n, &s, &det);
    return transform_entity_derived(record, m, n, s, det);
}

namespace {

// Types that a range transform leaves where they are (drawing annotations,
// solids, details, views) or does not know.
bool range_moves(int type)
{
    switch (type) {
    case GCO_TEXT: case GCO_DIMENSION: case GCO_DESIGN: case GCO_EDGE: case GCO_BSOLID: case GCO_OPEN_SOLID:
    case GCO_DETAIL: case GCO_DITTO: case GCO_DIMENSION2: case GCO_XHATCH: case GCO_CONSTRAINT: case GCO_SKETCH:
    case GCO_EXPRESSION: case GCO_VIEW_3D:
        return false;
    default: break;
    }
    // These tests rely on the numeric order of the type constants: a type given a number inside
    // one of the ranges will be moved unless it is also listed in the switch above.
    return (type >= GCO_POINT && type <= GCO_RSURFACE && type != 5) || type == GCO_ESPACE ||
           (type >= GCO_PLANE && type <= GCO_CST) || type == GCO_COMP_CRV || type == GCO_FSOL2;
}

}  // namespace

// Moves each record as an independent item. Solids are passed over, and their faces, surfaces and
// curves move because they are records of the range themselves. The result is the sum of the
// statuses, and a failed record does not stop the loop.
int transform_entity_range(Gco_data *gco_data, int first, int last, const double m[][3])
{
    if (!gco_data) return 0;
    double n[4][3], s, det;
    derive_transform(m, n, &s, &det);
    int sum = 0;
    // last is exclusive and a negative first is raised to 0, so first = -3 with last = 4 visits
    // records 0 to 3. The caller must make sure that last does not exceed the array.
    for (int i = first < 0 ? 0 : first; i < last; ++i) {
        Gco_data *record = &gco_data[i];
        if (!record->header) continue;
        const int type = record->header->entity_type;
        if (!range_moves(type)) continue;
        // A face needs the record array for its (u,v) work, so it cannot use the single-record
        // dispatcher. last is passed as the record count, which sets the limit for ids to be
        // followed.
        const int status = type == GCO_FACE ? transform_face(gco_data, last, i, m, n, s, det)
                                            : transform_entity_derived(record, m, n, s, det);
        if ((status == 0 || type == GCO_FACE) && translator_options.surf_check == 1 && carries_surface_check(type))
            move_surface_check_points(gco_data, i, m);
        sum += status;
    }
    return sum;
}

int transform_block_entity(Gco_data *gco_data, int count, int index, const double m[][3], const double n[][3],
                           double s, double det)
{
    // nested is false for the entity asked for, so a solid, primitive or composite curve may
    // follow its references; the records reached from it may not.
    return block_entity(gco_data, count, index, m, n, s, det, false);
}

// ---- groups -----------------------------------------------------------------------------------------------------

namespace {

// Answers null for a record that is not a group as well as for a group without an entity, so
// callers need one test. A group stores its member list in the Gco_detail structure.
Gco_detail *group_data(Gco_data *gco_data, int count, int index)
{
    Gco_data *r = live_record(gco_data, count, index);
    return r && r->header->entity_type == GCO_GROUP ? static_cast<Gco_detail *>(r->entity) : nullptr;
}

// Groups being walked: a group that (through others) contains itself is
// not entered again.
using Group_walk = std::vector<char>;

int group_usage(Gco_data *gco_data, int count, int index, char usage, bool solids, Group_walk &active)
{
    Gco_detail *g = group_data(gco_data, count, index);
    if (!g) return -1;
    // The flag marks the groups on the current path and is cleared on the way out. If A holds B
    // and B holds A, the second A is skipped; if B and C both hold D, D is walked from each, which
    // does no harm as it receives the same usage.
    active[index] = 1;
    int sum = 0;
    for (int k = 0; g->gco_ids && k < g->num_ents; ++k) {
        const int id = g->gco_ids[k];
        if (id < 0 || id >= count || !gco_data[id].header) continue;
        Gco_entity_header *h = gco_data[id].header;
        switch (h->entity_type) {
        // A nested group passes the usage on to its members, but its own header is left as it was.
        case GCO_GROUP:
            if (!active[id]) sum += group_usage(gco_data, count, id, usage, solids, active);
            break;
        // Faces, edges and vertices keep their usage even when they are direct members of the
        // group.
        case GCO_FACE:
        case GCO_EDGE:
        case GCO_VERTEX: break;
        case GCO_BSOLID:
        case GCO_OPEN_SOLID:
            if (solids) h->usage = usage;
            break;
        default: h->usage = usage; break;
        }
    }
    active[index] = 0;
    return sum;
}

// Uses the header's usage as a "moved" mark: a record belonging to two groups is moved with the
// first and skipped in the second. The marks outlive the call, so clear_group_transform_marks has
// to run before the same group can be moved again.
int group_transform(Gco_data *gco_data, int count, int index, const double m[][3], const double n[][3], double s,
                    double det)
{
    Gco_detail *g = group_data(gco_data, count, index);
    if (!g) return -1;
    int sum = 0;
    for (int k = 0; g->gco_ids && k < g->num_ents; ++k) {
        const int id = g->gco_ids[k];
        if (id < 0 || id >= count || !gco_data[id].header || gco_data[id].header->usage == 't') continue;
        Gco_entity_header *h = gco_data[id].header;
        if (h->entity_type == GCO_GROUP) {
            // Marked before it is entered, so that a group within itself stops here.
            h->usage = 't';
            sum += group_transform(gco_data, count, id, m, n, s, det);
        } else {
            // The member is marked after its move whether or not that succeeded, so a failed
            // member is not tried again through another group; the failure shows in the sum.
            sum += transform_block_entity(gco_data, count, id, m, n, s, det);
            h->usage = 't';
        }
    }
    return sum;
}

}  // namespace

int set_group_member_usage(Gco_data *gco_data, int count, int index, char usage)
{
    // 't' is refused because group_transform reserves it for members already moved. Set from
    // outside, it would make the next group move skip them.
    if (usage != 'n' && usage != 'g') return -1;
    if (!group_data(gco_data, count, index)) return -1;
    // One flag per record. The group has been looked up just before, so index is a usable position
    // in this vector.
    Group_walk active(static_cast<size_t>(count), 0);
    // The option is negative: solids take the new usage while tgroup_off is not set.
    return group_usage(gco_data, count, index, usage, !brep_state.tgroup_off, active);
}

int transform_group(Gco_data *gco_data, int count, int index, const double m[][3])
{
    if (!group_data(gco_data, count, index)) return -1;
    double n[4][3], s, det;
    derive_transform(m, n, &s, &det);
    // The starting group is not marked itself. If it contains itself it is entered once more, but
    // members already marked 't' are passed over, so none moves twice.
    return group_transform(gco_data, count, index, m, n, s, det);
}

int clear_group_transform_marks(Gco_data *gco_data, int count, int index)
{
    // Follows the marks and not the whole tree: a nested group without a mark is not entered. Each
    // cleared member becomes 'g', whatever its usage was before the move, so a different value has
    // to be set again by the caller.
    Gco_detail *g = group_data(gco_data, count, index);
    if (!g) return -1;
    int sum = 0;
    for (int k = 0; g->gco_ids && k < g->num_ents; ++k) {
        const int id = g->gco_ids[k];
        if (id < 0 || id >= count || !gco_data[id].header || gco_data[id].header->usage != 't') continue;
        // Cleared before its members, so that a group within itself stops here.
        gco_data[id].header->usage = 'g';
        if (gco_data[id].header->entity_type == GCO_GROUP) sum += clear_group_transform_marks(gco_data, count, id);
    }
    return sum;
}

int exchange_csol_half_spaces(Gco_csol *csol)
{
    if (!csol) return -1;
    for (int i = 0; csol->nodes && i < csol->count; ++i) {
        // Nodes are stored as triples of a code and two operands, so the codes lie at 0, 3, 6 and
        // so on. Codes 4 and 5 are the two sides of a half-space, which a mirror swaps; other
        // codes stay.
        int &code = csol->nodes[3 * i];
        if (code == 4)
            code = 5;
        else if (code == 5)
            code = 4;
    }
    return 0;
}

// ---- solids --------------------------------------------------------------------------------------------------------

int transform_solid_entities(Gco_data *gco_data, int count, int index, const double m[][3], const double n[][3],
                             double s, double det)
{
    const int capacity = solid_entity_capacity(gco_data, count, index);
    if (capacity <= 0) return -1;
    int *list = static_cast<int *>(std::malloc(sizeof(int) * capacity));
    if (!list) return -1;
    int listed = 0;
    collect_solid_entities(gco_data, count, index, list, capacity, &listed);
    const Gco_brep *b = solid_body(gco_data, count, index);
    for_each_solid_face(b, [&](int face) {
        // The list never grows past the capacity worked out at the start, so surplus faces are
        // dropped instead of written beyond the buffer.
        if (listed < capacity) list[listed++] = face;
    });
    int sum = 0;
    for (int i = 0; i < listed; ++i) sum += referenced_entity(gco_data, count, list[i], m, n, s, det);
    std::free(list);
    // transform_face has turned the faces over; their edge data follows.
    if (is_mirror(det)) sum += repair_mirrored_faces(gco_data, count, b, false);
    return sum;
}

// ---- mass properties -------------------------------------------------------------------------------------------------

void transform_mass_properties(double values[5], const double m[][3], double s)
{
    values[0] *= s * s * s;
    values[1] *= s * s;
    rotate_point_mat3(values + 2, m);
    vec3_add(values + 2, m[3], values + 2);
}

int store_mass_properties(Gco_data *gco_data, int index, const double *values, int count)
{
    int position;
    // There are three outcomes: an attribute with room for count values is overwritten in place, a
    // shorter one is deleted and added anew, and a missing one is added. With count = 5, a stored
    // attribute of 3 values is replaced. A read failure answers -1 and deletes nothing.
    if (find_attribute(gco_data, index, ATTR_MPROPS, &position) == 0) {
        double stored[20];
        int n = 20;
        if (get_double_attribute_values(gco_data, index, position, &n, stored) != 0) return -1;
        if (n >= count) return set_double_attribute_values(gco_data, index, position, count, values) == 0 ? 0 : -1;
        if (delete_attribute(gco_data, index, position) != 0) return -1;
    }
    return add_double_arr_attribute(gco_data, index, ATTR_MPROPS, "MPROPS", count, values) == 0 ? 0 : -1;
}

int get_detail_mass_properties(Gco_data *gco_data, int index, double values[5])
{
    // There is no upper limit to test index against here, so the caller must have checked it
    // against the record count.
    if (!gco_data || index < 0 || !gco_data[index].header) return -1;
    const int type = gco_data[index].header->entity_type;
    if (type != GCO_DETAIL && type != GCO_DITTO && type != GCO_DESIGN) return -1;
    int position;
    if (find_attribute(gco_data, index, ATTR_MPROPS, &position) != 0) return -1;
    double stored[20];
    // Goes in as the capacity of the buffer and comes back as the number of values read.
    int n = 20;
    // A damaged attribute of fewer than five values is not readable: the
    // values it lacks would come from an unset buffer, be moved as a centre
    // of gravity and be stored back as if they had been read.
    if (get_double_attribute_values(gco_data, index, position, &n, stored) != 0 || n < 5) return -1;
    std::memcpy(values, stored, sizeof(double) * 5);
    return 0;
}

// ---- facetted solids, CSG solids, dittos, composite curves, 3D views -------------------------------------------

int scale_fsol_points(double s, Gco_fsol **fsol)
{
    if (!fsol || !*fsol) return -1;
    for (int i = 0; (*fsol)->points && i < (*fsol)->npts; ++i)
        for (double &c : (*fsol)->points[i]) c *= s;
    return 0;
}

int scale_fsol_points(double s, Gco_fsol2 **fsol2)
{
    if (!fsol2 || !*fsol2) return -1;
    for (int i = 0; (*fsol2)->points && i < (*fsol2)->npts; ++i)
        for (double &c : (*fsol2)->points[i]) c *= s;
    return 0;
}

int transform_csol(const double m[][3], const double n[][3], double s, Gco_csol *csol, Gco_data *gco_data,
                   int count)
{
    if (!csol) return -1;
    int sum = 0;
    // Each node is a code and two operands. For {1, 30, 31} both 30 and 31 are primitives; for {4,
    // 12, 30} record 12 is the half-space surface and 30 a primitive. Codes from 6 up are skipped.
    for (int i = 0; csol->nodes && i < csol->count; ++i) {
        const int code = csol->nodes[3 * i];
        int first_operand = 1;
        if (code >= 6) continue;
        if (code == 4 || code == 5) {
            // A half-space surface moves with the solid, planes as the plane entity does.
            const int id = csol->nodes[3 * i + 1];
            Gco_data *r = live_record(gco_data, count, id);
            // A half-space naming any other type, or a record that is not live, is passed over
            // without adding to the sum.
            if (r && r->header->entity_type == GCO_PSURFACE)
                sum += transform_psurface(m, reinterpret_cast<Gco_psurface **>(&r->entity));
            else if (r && r->header->entity_type == GCO_PLANE)
                sum += transform_plane_scaled(m, n, s, 1.0, reinterpret_cast<Gco_plane **>(&r->entity));
            first_operand = 2;
        }
        for (int slot = first_operand; slot <= 2; ++slot) {
            const int id = csol->nodes[3 * i + slot];
            // An operand of 0 or below names no primitive and is ignored without an error.
            if (id > 0) sum += transform_csol_primitive(m, n, s, id, gco_data, count);
        }
    }
    return sum;
}

int transform_ditto(Gco_ditto **ditto, const double m[][3], const double n[][3], double s)
{
    if (!ditto || !*ditto || (*ditto)->gco_type != GCO_DITTO) return -1;
    Gco_ditto *d = *ditto;
    // The scale is kept apart from the rotation: the ditto's factor takes s, its matrix is turned
    // with the scale-free n, and its translation is moved as a point with m. Using m for the
    // matrix would count the scale twice.
    d->scale *= s;
    rotate_point_mat3(d->translation, m);
    vec3_add(d->translation, m[3], d->translation);
    mat3_multiply(d->matrix, n, d->matrix);
    return 0;
}

int transform_comp_crv(Gco_data *gco_data, int count, int index, const double m[][3], const double n[][3],
                       double s, double det)
{
    Gco_data *r = live_record(gco_data, count, index);
    if (!r) return -1;
    Gco_comp_crv *c = static_cast<Gco_comp_crv *>(r->entity);
    c->tolerance *= s;
    int sum = 0;
    for (int i = 0; c->curve_ids && i < c->ncurves; ++i)
        sum += referenced_entity(gco_data, count, c->curve_ids[i], m, n, s, det);
    return sum;
}

int transform_view_3d(const double m[][3], const double n[][3], double s, Gco_data *gco_data, int index)
{
    if (!gco_data || index < 0 || !gco_data[index].entity) return -1;
    Gco_view_3d *v = static_cast<Gco_view_3d *>(gco_data[index].entity);
    // These are lengths of the view, its window and depth limits among them, so they take the
    // plain factor and no turn.
    for (double *length : {&v->scale, &v->zmin, &v->zmax, &v->pdist, &v->xmin, &v->xmax, &v->ymin, &v->ymax})
        *length *= s;
    // The origin is a position and takes the whole of m with its translation. The axis vectors
    // below are directions, so they are turned with n and keep their length.
    rotate_point_mat3(v->origin, m);
    vec3_add(v->origin, m[3], v->origin);
    rotate_point_mat3(v->xvec, n);
    rotate_point_mat3(v->yvec, n);
    const Gco_attributes *list = gco_data[index].attributes;
    for (int i = 0; list && list->records && i < list->count; ++i) {
        Gco_attribute &a = list->records[i];
        // The camera and clipping data live in attributes outside the view structure, so leaving
        // them out would separate them from the moved view. Only attributes of exactly three
        // doubles qualify; others keep their values.
        if (a.code != ATTR_VIEW_POINT || a.value_type != 'd' || a.count != 3 || !a.values) continue;
        // The values are slots holding either an int or a double, so the coordinates are copied to
        // a plain array for the vector helpers and written back afterwards.
        double p[3] = {a.values[0].d, a.values[1].d, a.values[2].d};
        if (std::strcmp(a.name, "CAMERA_TARGET") == 0 || std::strcmp(a.name, "CLIP_PLANE_ORG") == 0) {
            rotate_point_mat3(p, m);
            vec3_add(p, m[3], p);
        } else if (std::strcmp(a.name, "CLIP_PLANE_NORM") == 0) {
            // A normal is turned but not translated, since adding the translation would change its
            // direction.
            rotate_point_mat3(p, n);
        } else {
            continue;
        }
        for (int c = 0; c < 3; ++c) a.values[c].d = p[c];
    }
    return 0;
}

void move_surface_check_points(Gco_data *gco_data, int index, const double m[][3])
{
    if (!gco_data || index < 0 || !gco_data[index].attributes) return;
    const Gco_attributes *list = gco_data[index].attributes;
    for (int i = 0; list->records && i < list->count; ++i) {
        Gco_attribute &a = list->records[i];
        // Three values are the minimum, not the exact size: a longer attribute has its first three
        // moved as a point and the rest left alone.
        if (a.code != ATTR_SURFACE_CHECK_POINT || a.value_type != 'd' || a.count < 3 || !a.values) continue;
        double p[3] = {a.values[0].d, a.values[1].d, a.values[2].d};
        rotate_point_mat3(p, m);
        vec3_add(p, m[3], p);
        for (int c = 0; c < 3; ++c) a.values[c].d = p[c];
    }
}

// ---- colour and material parameters ------------------------------------------------------------------------------------

void set_solid_colour(Gco_data *gco_data, int count, int index, int c0, int c1)
{
    // Checks the id itself, so faces, surfaces, edges and curves can be passed in as they are
    // stored; an id without a live record is skipped. An edge shared by two faces is reached from
    // both and given the same pair each time.
    auto colour = [&](int id) {
        if (live_record(gco_data, count, id)) set_colour_attribute(gco_data, id, c0, c1);
    };
    for_each_live_face(gco_data, count, solid_body(gco_data, count, index), [&](int id, Gco_face *face) {
        colour(id);
        colour(face->surfid);
        for_each_edge_slot(face, [&](int slot) {
            // The slot is confirmed to be an edge before its entity is read as one, because the
            // curve id comes out of that structure.
            if (Gco_data *er = record_of_type(gco_data, count, slot, GCO_EDGE)) {
                colour(slot);
                colour(static_cast<const Gco_edge *>(er->entity)->curvid);
            }
        });
    });
}

namespace {

struct Material_kind {
    const char *name;
    char value_type;
};

// The position is part of the contract: parameter kind k is entry k - 1, so kind 5 is SHININESS.
// Reordering or inserting entries would change the name and value type written under an existing
// code.
const Material_kind material_kinds[15] = {
    {"AMBIENT_COLOUR", 'i'}, {"DIFFUSE_COLOUR", 'i'},  {"SPECULAR_COLOUR", 'i'},     {"EMISSIVE_COLOUR", 'i'},
    {"SHININESS", 'd'},      {"OPACITY", 'd'},         {"AMBIENT_COEFF", 'd'},       {"DIFFUSE_COEFF", 'd'},
    {"SPECULAR_COEFF", 'd'}, {"TRANSPARENCY_COLOUR", 'i'}, {"BUMP_INTENSITY", 'd'}, {"BUMP_SOFTNESS", 'd'},
    {"REFLECTION", 'd'},     {"REFRACTION_VALUE", 'd'}, {"EMISSIVE_COEFF", 'd'},
};

bool valid_attribute_flag(int flag, const char *routine)
{
    if (flag == ATTR_UNKNOWN || flag == ATTR_KNOWN) return true;
    print_progress_error("ERROR: Invalid 'unknown' flag supplied '%c'\n", flag);
    print_progress_error("     :  Must be ATTR_UNKNOWN or ATTR_KNOWN\n");
    print_progress_error("     :  (in %s)\n", routine);
    return false;
}

// One attribute of count values (packed as value_type) appended to the record.
int add_array_attribute(Gco_data *gco_data, int index, int code, const char *name, int value_type, int count,
                        const void *values, int flag)
{
    // value_type tells how the untyped values pointer is read, so it must match the array the
    // caller passes: 'i' for int, 'd' for double. The temporary list belongs to this routine and
    // is freed whether or not adding it succeeded.
    Gco_attributes *list = create_attributes(GCO_CREATE_ATTRIBUTES_ARRAYS, 1, code, flag, name, value_type, count,
                                             values);
    if (!list) return -1;
    const int status = add_entity_attributes(gco_data, index, list);
    free_attributes(&list);
    return status == 0 ? 0 : -1;
}

}  // namespace

int add_int_arr_attribute_k_u(Gco_data *gco_data, int index, int code, const char *name, int count,
                              const int *values, int flag)
{
    if (!valid_attribute_flag(flag, "add_int_arr_attribute_k_u")) return -1;
    return add_array_attribute(gco_data, index, code, name, 'i', count, values, flag);
}

int add_double_arr_attribute_k_u(Gco_data *gco_data, int index, int code, const char *name, int count,
                                 const double *values, int flag)
{
    if (!valid_attribute_flag(flag, "add_double_arr_attribute_k_u")) return -1;
    return add_array_attribute(gco_data, index, code, name, 'd', count, values, flag);
}

// Stores the pair (a, v) as one parameter of the record. Answers 0 when an existing attribute was
// updated, 1 when a new one was added and -1 on failure, so a positive result is a success too.
int set_material_parameter(Gco_data *gco_data, int index, int a, double v, int kind)
{
    // kind may be the plain number 1 to 15 or the full attribute code; ATTR_MATERIAL_PARAMETER + 5
    // and 5 both end as 5. Anything else is refused on the next line, which also protects the
    // table index.
    if (kind > ATTR_MATERIAL_PARAMETER && kind <= ATTR_MATERIAL_PARAMETER + 15) kind -= ATTR_MATERIAL_PARAMETER;
    if (kind < 1 || kind > 15) return -1;
    // The range is only reported: the value is still stored as given.
    if (kind == 5 && (v < 0.0 || v > 1.0)) print_progress_error("Shininess value %g outside GCO range 0.0 - 1.0\n", v);
    const Material_kind &k = material_kinds[kind - 1];
    const int code = ATTR_MATERIAL_PARAMETER + kind;
    const Gco_attributes *list = gco_data && index >= 0 ? gco_data[index].attributes : nullptr;
    for (int i = 0; list && list->records && i < list->count; ++i) {
        Gco_attribute &attr = list->records[i];
        if (attr.code != code) continue;
        // A stored parameter of another shape cannot take the pair; a short one is grown.
        if (attr.value_type != k.value_type) return -1;
        if (attr.count < 2 || !attr.values) {
            // attr.values is tested again after the call because it may have been null before. The
            // count is set to 2 by hand, and both slots are filled just below.
            if (resize_attribute_values(gco_data, index, i, 2, k.value_type) != 0 || !attr.values) return -1;
            attr.count = 2;
        }
        if (k.value_type == 'i') {
            attr.values[0].i = a;
            // Integer kinds cannot hold every double, so v is limited to the int range before it
            // is stored.
            attr.values[1].i = clamped_int(v, INT_MIN, INT_MAX);
        } else {
            attr.values[0].d = a;
            attr.values[1].d = v;
        }
        return 0;
    }
    // Reached when no attribute with this code was found, including a record with no attribute
    // list at all.
    int status;
    if (k.value_type == 'i') {
        const int values[2] = {a, clamped_int(v, INT_MIN, INT_MAX)};
        status = add_int_arr_attribute_k_u(gco_data, index, code, k.name, 2, values, ATTR_KNOWN);
    } else {
        const double values[2] = {static_cast<double>(a), v};
        status = add_double_arr_attribute_k_u(gco_data, index, code, k.name, 2, values, ATTR_KNOWN);
    }
    if (status != 0) {
        // A parameter that could not be added is not answered as added.
        print_progress_error("Failed to add attribute to GCO Entity\n");
        return -1;
    }
    return 1;
}

// ---- drawing dittos -------------------------------------------------------------------------------------------------

int transform_dditto(Gco_data *gco_data, int first, int last, const double m[][3])
{
    if (!gco_data) return 0;
    double n[4][3], scale, det;
    derive_transform(m, n, &scale, &det);
    double rotation;
    // The angle is taken once from the scale-free matrix and used for each text, since a text
    // stores its direction as an angle and cannot be turned by the matrix itself.
    matrix_plane_angle(n, &rotation);
    int sum = 0;
    for (int i = first < 0 ? 0 : first; i < last; ++i) {
        Gco_data *record = &gco_data[i];
        if (!record->header) continue;
        switch (record->header->entity_type) {
        case GCO_TEXT:
            // Placed in the drawing, its direction turned with the view; frame and sizes stay.
            if (Gco_char_block *t = static_cast<Gco_char_block *>(record->entity)) {
                // The origin is passed as the address of x, which relies on y and z following it
                // directly in the structure.
                transform_point_3d(m, &t->origin.x);
                t->params.base_angle += rotation;
                if (t->params.base_angle > std::numbers::pi) t->params.base_angle -= std::numbers::pi;
            }
            break;
        case GCO_FACE: sum += transform_face(gco_data, last, i, m, n, scale, det); break;
        // The status is not added to the sum, so a dimension that fails here does not show in the
        // result.
        case GCO_DIMENSION2: transform_dimension2(m, gco_data, last, i); break;
        case GCO_POINT: case GCO_CONIC: case GCO_STRING: case GCO_PCURVE: case GCO_PSURFACE:
        case GCO_DIMENSION: case GCO_PLANE: case GCO_VERTEX: case GCO_FSOL: case GCO_PSOL: case GCO_CSOL:
        case GCO_XHATCH: case GCO_COMP_CRV: case GCO_FSOL2:
            sum += transform_entity_derived(record, m, n, scale, det);
            break;
        // Types not named above stay where they are, among them solids, nested dittos and the
        // analytic surfaces, which transform_entity_range would move.
        default: break;
        }
    }
    return sum;
}
