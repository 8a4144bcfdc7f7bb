// Bounding boxes of GCO entities, one member per entity type. Curves and
// surfaces given by control points are boxed by their control points (an
// outer bound, one pass, no projection); conics by the points at their
// extreme angles; drawing items in their plane with z = 0.
#include "brep/sew/bbox.h"
#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/curves.h"
#include "platform/math_constants.h"

#include <cfloat>
#include <cmath>

namespace {

// Looks up an entity by id and returns its data when the header carries the wanted type code,
// otherwise null. The cast is valid only if T is the struct that belongs to that code, so the two
// arguments must be kept in step. A negative id is caught here, but the upper end of the table is
// not known, so ids must come from the same model.
template <class T>
T *typed(Gco_data *gco_data, int id, int type)
{
    if (id < 0) return nullptr;
    Gco_data &r = gco_data[id];
    if (!r.header || r.header->entity_type != type) return nullptr;
    return static_cast<T *>(r.entity);
}

// The same check as typed for callers that already hold the record. A null record or one of
// another type gives null, which lets the bbox_add_ members treat a wrong entity as adding
// nothing.
template <class T>
T *record_data(Gco_data *record, int type)
{
    if (!record || !record->header || record->header->entity_type != type) return nullptr;
    return static_cast<T *>(record->entity);
}

// An entity counts as infinite through the presence of an integer attribute with this code; the
// attribute's value is not read.
bool is_infinite(const Gco_data &r)
{
    if (!r.attributes || !r.attributes->records) return false;
    for (int i = 0; i < r.attributes->count; ++i) {
        const Gco_attribute &a = r.attributes->records[i];
        if (a.code == GCO_ATTR_INFINITE && a.value_type == 'i') return true;
    }
    return false;
}

// A box is six doubles: the minima of x, y, z at 0 to 2 and the maxima at 3 to 5. Passing lo
// greater than hi makes an inverted box that stands for "empty".
void set_box(double *box, double lo, double hi)
{
    for (int k = 0; k < 3; ++k) {
        box[k] = lo;
        box[k + 3] = hi;
    }
}

// Points of a drawing arc at 21 even steps from start to end angle.
void add_arc_points(double cx, double cy, double radius, double start, double end, double *box)
{
    // The bound is inclusive so that both end angles are hit. A quarter turn from 0 is stepped by
    // 4.5 degrees; an end angle below the start gives a negative step and covers the same arc
    // backwards.
    for (int j = 0; j <= 20; ++j) {
        const double a = start + j * (end - start) / 20.0;
        bbox_add_xyz(cx + radius * std::cos(a), cy + radius * std::sin(a), 0.0, box);
    }
}

// Text counts by its origin alone; the extent of its characters is not measured.
void add_text_block_position(const Gco_char_block *text, double *box)
{
    if (text) bbox_add_xyz(text->origin.x, text->origin.y, text->origin.z, box);
}

// The first angle of a shifted by whole turns that lies strictly inside
// (start, end); false when none of the shifts does.
bool angle_inside(double a, double start, double end, double *out)
{
    if (start < a && a < end) {
        *out = a;
        return true;
    }
    // Tries shifts from -3 to +3 turns. For a = -PI/2 in (0, 2 PI), m = 0 to 3 gives -6.5, -4.5,
    // -2.5 and -0.5 PI, all outside, and m = 4 gives 1.5 PI, which is returned. The comparison is
    // strict because the caller has already added both end angles.
    for (int m = 0; m <= 6; ++m) {
        const double b = a - 6.0 * PI + 2.0 * PI * m;
        if (start < b && b < end) {
            *out = b;
            return true;
        }
    }
    return false;
}

// The sub_type decides which member of dim_graphics may be read. Graphics of other sub-types, and
// those not marked visible with 'y', add nothing.
void add_graphic(const Gco_dim_graphic *g, double *box)
{
    if (!g || g->visible != 'y') return;
    if (g->sub_type == DIM_GRAPHIC_LINE) {
        bbox_add_xyz(g->dim_graphics.dim_line.start.x, g->dim_graphics.dim_line.start.y, 0.0, box);
        bbox_add_xyz(g->dim_graphics.dim_line.end.x, g->dim_graphics.dim_line.end.y, 0.0, box);
    } else if (g->sub_type == DIM_GRAPHIC_ARC) {
        const auto &a = g->dim_graphics.dim_arc;
        add_arc_points(a.origin.x, a.origin.y, a.radius, a.start_angle, a.end_angle, box);
    }
}

// Groups of groups deeper than this are taken for a cycle in a damaged
// model and not walked further.
constexpr int MAX_BOX_GROUP_DEPTH = 64;

// Declared ahead because add_entity and these two call one another: a group may hold a ditto whose
// detail holds another group. The depth argument is what ends that recursion.
void add_group_members(Gco_data *gco_data, int id, int skip_infinite, int depth, double *box);
void add_ditto_at_depth(Gco_data *gco_data, int id, int skip_infinite, int depth, double *box);

// One entity by the member of its type; walk_group limits the walk to the
// types a group may hold.
void add_entity(Gco_data *gco_data, int id, int skip_infinite, bool walk_group, int depth, double *box)
{
    Gco_data *r = &gco_data[id];
    // The header is dereferenced without a test; both callers, bbox_of_entity_range and
    // add_group_members, skip records that have none.
    switch (r->header->entity_type) {
    case 1: bbox_add_point_entity(r, box); break;
    case 2: bbox_add_conic(r, box); break;
    case 3: bbox_add_string(r, box); break;
    case 4: if (!walk_group) bbox_add_text(r, box); break;
    case 6: bbox_add_pcurve(r, box); break;
    case 7: bbox_add_psurface(r, box); break;
    case 11: if (!walk_group) bbox_add_dimension(r, box); break;
    // A loose face inside a group is skipped, but the faces of a solid in the group still count,
    // because bbox_add_solid calls bbox_add_face itself.
    case 25: if (!walk_group) bbox_add_face(gco_data, id, box); break;
    case 26:
    case 27: bbox_add_solid(gco_data, id, box); break;
    case 28: bbox_add_fsol(r, box); break;
    // A ditto is boxed as bbox_add_ditto boxes it, skip off: the skip
    // leaves out the walk's own infinite members, not what a detail holds.
    case 36: add_ditto_at_depth(gco_data, id, 0, depth, box); break;
    case 37: if (!walk_group) bbox_add_dimension2(r, box); break;
    case 38: if (!walk_group) bbox_add_xhatch(r, box); break;
    case 39: bbox_add_cst(r, box); break;
    case 44: bbox_add_comp_crv(gco_data, id, box); break;
    // Depth grows here and in add_ditto_at_depth, once per nesting level. Type 35, which
    // add_group_members also accepts, has no case of its own, so in a walk it adds its members
    // only through a ditto that refers to it.
    case 45: add_group_members(gco_data, id, skip_infinite, depth + 1, box); break;
    case 47: bbox_add_fsol2(r, box); break;
    default: break;
    }
}

} // namespace

// ---- box values ------------------------------------------------------------------------------
void bbox_set_empty(double *box) { set_box(box, DBL_MAX, -DBL_MAX); }

void bbox_add_xyz(double x, double y, double z, double *box)
{
    const double p[3] = {x, y, z};
    bbox_add_point3(p, box);
}

void bbox_add_point3(const double *point, double *box)
{
    // The two tests are independent, not if/else: the first point put into an empty box must
    // become both minimum and maximum. A NaN coordinate fails both comparisons and leaves that
    // axis as it was.
    for (int k = 0; k < 3; ++k) {
        if (point[k] < box[k]) box[k] = point[k];
        if (point[k] > box[k + 3]) box[k + 3] = point[k];
    }
}

// ---- whole model and entity ranges -------------------------------------------------------------
void bbox_of_entity_range(Gco_data *gco_data, int first, int end, char realm, int realm_id, int skip_infinite,
                          double *box)
{
    // The box is reset here, whereas the bbox_add_ members extend what the caller passes in.
    bbox_set_empty(box);
    for (int id = first < 0 ? 0 : first; gco_data && id < end; ++id) {
        const Gco_data &r = gco_data[id];
        // Members with usage 'g' are left out of this scan but can still be reached through their
        // group, since add_group_members does not test usage or realm.
        if (r.he_id < 0 || !r.header || r.header->usage == 'g' || r.header->realm != realm) continue;
        // The realm id is compared for realms other than 'm' only.
        if (realm != 'm' && r.header->realm_id != realm_id) continue;
        if (skip_infinite && is_infinite(r)) continue;
        add_entity(gco_data, id, skip_infinite, false, 0, box);
    }
    // Testing x is enough, because each contribution writes all three axes. If nothing was added,
    // the inverted box is replaced by the cube from -1 to 1, so callers do not receive DBL_MAX
    // limits.
    if (box[0] > box[3]) {
        const double unit[6] = {-1, -1, -1, 1, 1, 1};
        for (int k = 0; k < 6; ++k) box[k] = unit[k];
    }
}

void bbox_of_entities(Gco_data *gco_data, int count, char realm, int realm_id, double *box)
{
    bbox_of_entity_range(gco_data, 0, count, realm, realm_id, 0, box);
}

void bbox_of_curve(Gco_data *curve, double *box, Bbox_pcurve_member pcurve_member)
{
    const int type = curve && curve->header ? curve->header->entity_type : 0;
    switch (type) {
    case 2: bbox_add_conic(curve, box); break;
    case 3: bbox_add_string(curve, box); break;
    case 6:
        // Without a member function the control points are boxed. A caller that wants a closer fit
        // can pass one, for which bbox_add_pcurve_sampled has the fitting parameters.
        if (!pcurve_member) bbox_add_pcurve(curve, box);
        else if (Gco_pcurve *pcurve = record_data<Gco_pcurve>(curve, 6)) pcurve_member(pcurve, box);
        break;
    // This overwrites the box with an inverted one instead of leaving it alone, so a caller that
    // accumulates several curves must check the type first, as bbox_add_face and bbox_add_comp_crv
    // do.
    default: set_box(box, 1.0, -1.0); break;
    }
}

// ---- curves and points -----------------------------------------------------------------------------
void bbox_add_point_entity(Gco_data *record, double *box)
{
    const Gco_point *p = record_data<Gco_point>(record, 1);
    if (p) bbox_add_xyz(p->x, p->y, p->z, box);
}

void bbox_add_conic(Gco_data *record, double *box) { bbox_add_conic_data(record_data<Gco_conic>(record, 2), box); }

void bbox_add_conic_data(const Gco_conic *conic, double *box)
{
    if (!conic) return;
    Gco_conic *c = const_cast<Gco_conic *>(conic);
    double pts[3 * 9];
    if (conic->type == 'a' || conic->type == 'e') {
        const double s = conic->start_angle, e = conic->end_angle;
        // Eight slots suffice: two ends plus a maximum and a minimum for each of three axes. The
        // pts array has room for nine points because the 'h' and 'p' branch needs that many.
        double angles[8];
        int n = 0;
        angles[n++] = s;
        angles[n++] = e;
        // The ratio squeezes the sine term of an ellipse; it is 1 for a circular arc and also when
        // hmajor is 0, which avoids the division.
        const double ratio = conic->type == 'e' && conic->hmajor != 0.0 ? conic->hminor / conic->hmajor : 1.0;
        // For a half circle from 0 to PI with unit axes, x peaks at 0 and bottoms at PI, both
        // already present as ends; y peaks at PI/2, which is added; its bottom at 3 PI/2 lies
        // outside. Three points then give the exact box.
        for (int k = 0; k < 3; ++k) {
            // The axis coordinate x_k cos t + r y_k sin t peaks at atan2(r y_k, x_k)
            // and bottoms half a turn away.
            const double t = std::atan2(ratio * conic->orient[k][1], conic->orient[k][0]);
            double a;
            if (angle_inside(t, s, e, &a)) angles[n++] = a;
            const double opposite = s > t ? t + PI : t - PI;
            if (angle_inside(opposite, s, e, &a)) angles[n++] = a;
        }
        // Points go into the box only after the whole evaluation succeeds, so a failure leaves the
        // box unchanged.
        if (eval_conic_points(c, n, angles, 0, pts) != 0) return;
        for (int i = 0; i < n; ++i) bbox_add_point3(pts + 3 * i, box);
        return;
    }
    if (conic->type == 'h' || conic->type == 'p') {
        // These two types are sampled at fractions 0, 0.125 up to 1 of their range, ends included,
        // which is why 1 is passed here where the arcs pass 0 with true angles. Any further type
        // adds nothing.
        double params[9];
        for (int i = 0; i < 9; ++i) params[i] = 0.125 * i;
        if (eval_conic_points(c, 9, params, 1, pts) != 0) return;
        for (int i = 0; i < 9; ++i) bbox_add_point3(pts + 3 * i, box);
    }
}

void bbox_add_string(Gco_data *record, double *box)
{
    const Gco_string *s = record_data<Gco_string>(record, 3);
    if (!s || !s->sections) return;
    for (int i = 0; i < s->nsections; ++i) {
        const Gco_string_section &sec = s->sections[i];
        if (!sec.points) continue;
        for (int j = 0; j < sec.npoints; ++j) bbox_add_point3(sec.points + 3 * j, box);
    }
}

void bbox_add_text(Gco_data *record, double *box)
{
    add_text_block_position(record_data<Gco_char_block>(record, 4), box);
}

void bbox_add_pcurve(Gco_data *record, double *box)
{
    bbox_add_pcurve_points(record_data<Gco_pcurve>(record, 6), box);
}

void bbox_add_pcurve_points(const Gco_pcurve *pcurve, double *box)
{
    if (!pcurve || !pcurve->points) return;
    for (int i = 0; i < pcurve->npoints; ++i) {
        // Points are stored in fours and relative to the curve's origin; the fourth value is not
        // used for the box.
        const double *p = pcurve->points + 4 * i;
        bbox_add_xyz(p[0] + pcurve->origin[0], p[1] + pcurve->origin[1], p[2] + pcurve->origin[2], box);
    }
}

void bbox_add_pcurve_sampled(Gco_pcurve *pcurve, double *box)
{
    if (!pcurve) return;
    double params[251], pts[3 * 251];
    for (int i = 0; i < 251; ++i) params[i] = 0.004 * i;
    // Pins the last parameter to exactly 1, whatever 0.004 * 250 rounds to, so the evaluation
    // cannot be asked for a point past the end.
    params[250] = 1.0;
    // If evaluation fails, the control points stand in for the samples, so the curve still
    // contributes.
    if (eval_pcurve_points(pcurve, 251, params, 1, pts) != 0) {
        bbox_add_pcurve_points(pcurve, box);
        return;
    }
    for (int i = 0; i < 251; ++i) bbox_add_point3(pts + 3 * i, box);
}

void bbox_add_psurface(Gco_data *record, double *box)
{
    const Gco_psurface *s = record_data<Gco_psurface>(record, 7);
    if (!s || !s->rows) return;
    for (int j = 0; j < s->nrows; ++j) {
        const double *row = s->rows[j];
        if (!row) continue;
        for (int i = 0; i < s->ncols; ++i)
            bbox_add_xyz(row[4 * i] + s->origin[0], row[4 * i + 1] + s->origin[1], row[4 * i + 2] + s->origin[2],
                         box);
    }
}

// ---- drawing items ------------------------------------------------------------------------------------
void bbox_add_dimension(Gco_data *record, double *box)
{
    const Gco_dimension *d = record_data<Gco_dimension>(record, 11);
    if (!d) return;
    // The order matters: the loop below picks the slot count by index and takes index 5 as the
    // free texts, so d->text must stay last.
    Gco_char_block **const lists[] = {d->value_text, d->upper_tol_text, d->lower_tol_text,
                                      d->prefix, d->suffix, d->text};
    for (int i = 0; i < d->nvals; ++i) {
        for (int l = 0; l < 6; ++l) {
            // The free texts have a fixed number of slots; the others four per value.
            const int slots = l == 5 ? GCO_DIM_TEXT_SLOTS : 4 * d->nvals;
            if (lists[l] && i < slots) add_text_block_position(lists[l][i], box);
        }
    }
    for (int i = 0; d->dimline && i < d->ndimline; ++i) {
        const Gco_dim_line *l = d->dimline[i];
        // A line that is missing or not marked 'y' is passed over, so hidden parts of a dimension
        // do not widen the box.
        if (!l || l->visible != 'y') continue;
        bbox_add_xyz(l->start.x, l->start.y, 0.0, box);
        bbox_add_xyz(l->end.x, l->end.y, 0.0, box);
    }
    for (int i = 0; d->extline && i < d->nextline; ++i) {
        const Gco_dim_line *l = d->extline[i];
        if (!l || l->visible != 'y') continue;
        bbox_add_xyz(l->start.x, l->start.y, 0.0, box);
        bbox_add_xyz(l->end.x, l->end.y, 0.0, box);
    }
    for (int i = 0; d->dimarc && i < d->ndimarc; ++i) {
        const Gco_dim_arc *a = d->dimarc[i];
        if (a && a->visible == 'y') add_arc_points(a->origin.x, a->origin.y, a->radius, a->start_angle, a->end_angle, box);
    }
}

void bbox_add_dimension2(Gco_data *record, double *box)
{
    const Gco_dimension2 *d = record_data<Gco_dimension2>(record, 37);
    if (!d) return;
    for (int t = 0; d->text && t < d->ntext; ++t) {
        const Gco_char_block2 *tb = d->text[t];
        if (!tb) continue;
        bbox_add_xyz(tb->origin.x, tb->origin.y, 0.0, box);
        const double th = tb->params.base_angle;
        for (int s = 0; tb->stxt && s < tb->nstxt; ++s) {
            const Gco_dim2_subtext *st = tb->stxt[s];
            // Sub-texts without an origin of their own are skipped; the block's origin added above
            // represents them.
            if (!st || st->origin_in_use != 1) continue;
            const int n = st->string ? st->string->nchars : 0;
            const double w = st->params.width, e = st->params.height;
            // B runs along the text for its full length and U across it for its height. With 10
            // characters of width 2, height 3 and angle 0, B is (20, 0) and U is (0, 3);
            // justification 'l','b' then adds the origin and the point 20 right and 3 up from it.
            // A missing string has n = 0, so B vanishes.
            const double bx = n * w * std::cos(th), by = n * w * std::sin(th);
            const double ux = -e * std::sin(th), uy = e * std::cos(th);
            const double px = st->origin.x, py = st->origin.y;
            // Corners as multiples of B and U, by the horizontal and vertical justification.
            double b1 = 0, u1 = 0, b2 = 0, u2 = 0;
            // A pair of codes not listed leaves the four factors at 0, and both added points fall
            // on the sub-text's origin.
            const char h = tb->params.justification, v = tb->params.vjustification;
            if (h == 'c' && v == 'b') { b1 = -0.5; b2 = 0.5; u2 = 1; }
            else if (h == 'c' && v == 'm') { b1 = -0.5; u1 = 0.5; b2 = 0.5; u2 = 0.5; }
            else if (h == 'c' && v == 't') { b1 = -0.5; b2 = 0.5; u2 = -1; }
            else if (h == 'l' && v == 'b') { b2 = 1; u2 = 1; }
            else if (h == 'l' && v == 'm') { u1 = -0.5; b2 = 1; u2 = 0.5; }
            else if (h == 'l' && v == 't') { b2 = 1; u2 = -1; }
            else if (h == 'r' && v == 'b') { b2 = -1; u2 = -1; }
            else if (h == 'r' && v == 'm') { u1 = -0.5; b2 = -1; u2 = -0.5; }
            else if (h == 'r' && v == 't') { b2 = -1; u2 = 1; }
            bbox_add_xyz(px + b1 * bx + u1 * ux, py + b1 * by + u1 * uy, 0.0, box);
            bbox_add_xyz(px + b2 * bx + u2 * ux, py + b2 * by + u2 * uy, 0.0, box);
        }
    }
    for (int i = 0; d->graphics && i < d->ngraphics; ++i) add_graphic(d->graphics[i], box);
    // The annotation's points are its symbols: each has a visible flag and a
    // position, and a symbol not tied to a line may stand outside the lines.
    for (int i = 0; d->term_symbols && i < d->nsymbols; ++i) {
        const Gco_dim2_symbol *sym = d->term_symbols[i];
        if (sym && sym->visible == 'y') bbox_add_xyz(sym->position.x, sym->position.y, 0.0, box);
    }
}

void bbox_add_xhatch(Gco_data *record, double *box)
{
    const Gco_xhatch *x = record_data<Gco_xhatch>(record, 38);
    if (!x) return;
    // Boundary graphics pass through add_graphic and its visibility test; the hatch lines below
    // are added without one.
    for (int i = 0; x->graphics && i < x->ngraphics; ++i) add_graphic(x->graphics[i], box);
    for (int i = 0; x->lines && i < x->nlines; ++i) {
        const Gco_xhatch_line *l = x->lines[i];
        if (!l) continue;
        bbox_add_xyz(l->start.x, l->start.y, 0.0, box);
        bbox_add_xyz(l->end.x, l->end.y, 0.0, box);
    }
}

void bbox_add_cst(Gco_data *record, double *box)
{
    const Gco_cst *c = record_data<Gco_cst>(record, 39);
    if (!c || !c->cst_pt_blk) return;
    for (int i = 0; i < c->num_points; ++i) bbox_add_point3(c->cst_pt_blk[i].cst_pt, box);
}

// ---- facetted solids ---------------------------------------------------------------------------------------
void bbox_add_fsol(Gco_data *record, double *box)
{
    const Gco_fsol *f = record_data<Gco_fsol>(record, 28);
    if (!f || !f->points) return;
    // Typed point arrays hold normals (and texture data) behind the positions.
    const int kind = get_fsol_type(record);
    // npts counts the entries of all kinds together: 300 entries hold 150 positions for kind 1 and
    // 100 for kind 2. Reading further would treat normals as points and stretch the box towards
    // the model origin.
    const int n = kind == 1 ? f->npts / 2 : kind == 2 ? f->npts / 3 : f->npts;
    for (int i = 0; i < n; ++i) bbox_add_point3(f->points[i], box);
}

void bbox_add_fsol2(Gco_data *record, double *box)
{
    const Gco_fsol2 *f = record_data<Gco_fsol2>(record, 47);
    if (!f || !f->points) return;
    for (int i = 0; i < f->npts; ++i) bbox_add_point3(f->points[i], box);
}

// ---- entities made of others ------------------------------------------------------------------------------
void bbox_add_face(Gco_data *gco_data, int face_id, double *box)
{
    const Gco_face *face = typed<Gco_face>(gco_data, face_id, 25);
    if (!face || !face->nedges || !face->edgeptr) return;
    int slot = 0;
    for (int d = 0; d < face->ndom; ++d) {
        // The slot index runs on over the loops because edgeptr lists them one after another. It
        // is advanced in the loop header so that the continue statements below cannot put it out
        // of step.
        for (int i = 0; i < face->nedges[d]; ++i, ++slot) {
            const int e = face->edgeptr[slot];
            if (e <= 0) continue;
            const Gco_edge *edge = typed<Gco_edge>(gco_data, e, 24);
            if (!edge || edge->curvid < 0) continue;
            Gco_data *curve = &gco_data[edge->curvid];
            const int type = curve->header ? curve->header->entity_type : 0;
            // The type test keeps bbox_of_curve out of its default case, which would discard what
            // the box has gathered so far. The face is bounded by its edge curves; its surface is
            // not evaluated.
            if (type == 2 || type == 3 || type == 6) bbox_of_curve(curve, box);
        }
    }
}

void bbox_add_solid(Gco_data *gco_data, int solid_id, double *box)
{
    if (solid_id < 0 || !gco_data[solid_id].header) return;
    const int type = gco_data[solid_id].header->entity_type;
    if (type != 26 && type != 27) return;
    const Gco_brep *body = static_cast<const Gco_brep *>(gco_data[solid_id].entity);
    if (!body || !body->nfaces || !body->faceid) return;
    // The face ids of all shells lie in one array, so k is not reset: with shells of 6 and 4
    // faces, the second shell reads entries 6 to 9.
    int k = 0;
    for (int s = 0; s < body->nshells; ++s)
        for (int j = 0; j < body->nfaces[s]; ++j) bbox_add_face(gco_data, body->faceid[k++], box);
}

void bbox_add_comp_crv(Gco_data *gco_data, int id, double *box)
{
    const Gco_comp_crv *c = typed<Gco_comp_crv>(gco_data, id, 44);
    if (!c || !c->curve_ids) return;
    for (int i = 0; i < c->ncurves; ++i) {
        const int m = c->curve_ids[i];
        if (m < 0 || !gco_data[m].header) continue;
        const int type = gco_data[m].header->entity_type;
        if (type != 2 && type != 3 && type != 6) continue;
        // Each member curve gets its own box first, so one that yields no points can be recognised
        // and dropped. Adding the corners of an empty box would push the result out to DBL_MAX.
        double one[6];
        bbox_set_empty(one);
        bbox_of_curve(&gco_data[m], one);
        if (one[0] > one[3]) continue;
        bbox_add_point3(one, box);
        bbox_add_point3(one + 3, box);
    }
}

void bbox_add_group(Gco_data *gco_data, int id, int skip_infinite, double *box)
{
    add_group_members(gco_data, id, skip_infinite, 0, box);
}

// Here the skip flag reaches the members of the detail, unlike in bbox_add_ditto and in the entity
// walk, which both pass 0.
void bbox_add_ditto_placed(Gco_data *gco_data, int id, int skip_infinite, double *box)
{
    add_ditto_at_depth(gco_data, id, skip_infinite, 0, box);
}

namespace {

void add_group_members(Gco_data *gco_data, int id, int skip_infinite, int depth, double *box)
{
    // The depth test ends longer cycles, such as A holding B and B holding A; a group that lists
    // itself directly is caught in the loop below.
    if (id < 0 || depth > MAX_BOX_GROUP_DEPTH || !gco_data[id].header) return;
    const int type = gco_data[id].header->entity_type;
    if (type != 35 && type != 45) return;
    const Gco_detail *g = static_cast<const Gco_detail *>(gco_data[id].entity);
    if (!g || !g->gco_ids) return;
    for (int i = 0; i < g->num_ents; ++i) {
        const int m = g->gco_ids[i];
        if (m < 0 || m == id) continue;
        const Gco_data &r = gco_data[m];
        if (!r.header || r.he_id < 0) continue;
        if (skip_infinite && is_infinite(r)) continue;
        add_entity(gco_data, m, skip_infinite, true, depth, box);
    }
}

void add_ditto_at_depth(Gco_data *gco_data, int id, int skip_infinite, int depth, double *box)
{
    const Gco_ditto *d = typed<Gco_ditto>(gco_data, id, 36);
    if (!d) return;
    double b[6];
    bbox_set_empty(b);
    // The detail is boxed in its own coordinates into a separate box, since the placement must be
    // applied before anything reaches the caller's box.
    add_group_members(gco_data, d->detail, skip_infinite, depth + 1, b);
    double diag = 0.0, c[3];
    for (int k = 0; k < 3; ++k) {
        const double ext = b[k + 3] - b[k];
        // A negative extent means the detail added nothing and its box is still inverted, so the
        // ditto adds nothing either.
        if (ext < 0.0) return;
        diag += ext * ext;
        c[k] = 0.5 * (b[k] + b[k + 3]);
    }
    // Half the box diagonal, from which the cube's half edge is taken: a 2 by 2 by 2 detail gives
    // sqrt(12) / 2, about 1.73, and h about 1.21. The size does not depend on the matrix, which
    // moves the centre alone.
    const double half = 0.5 * std::sqrt(diag);
    // A detail that shrinks to a single point has no diagonal and is left out; written as a
    // negation, the test also stops a NaN.
    if (!(half > 0.0)) return;
    // The detail's scale is not applied: the cube is a generous outer bound.
    const double h = 0.7 * half;
    for (int i = 0; i < 3; ++i) {
        double placed = d->translation[i];
        // The centre is multiplied as a row vector, so row k of the matrix is the image of axis k.
        // Centre (1, 0, 0) with row 0 equal to (0, 1, 0) and translation (5, 5, 0) lands on (5, 6,
        // 0).
        for (int k = 0; k < 3; ++k) placed += c[k] * d->matrix[k][i];
        if (placed - h < box[i]) box[i] = placed - h;
        if (placed + h > box[i + 3]) box[i + 3] = placed + h;
    }
}

} // namespace

void bbox_add_ditto(Gco_data *gco_data, int id, double *box) { bbox_add_ditto_placed(gco_data, id, 0, box); }
