// The detail block copy, which lifts one detail's members and everything
// they refer to into a standalone block of their own, and the block move,
// which hands every live record of a block to another block squeezing out
// deleted and vacant slots. Both renumber the ids held inside the entities
// with the rules of the block copy. The walk over what an entity reaches and
// the NUM_ALLOC attribute of details and groups live here too.
#include "gco/block_ops.h"

#include <cstdlib>
#include <vector>

#include "gco/block_internal.h"
#include "gco/gco.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

// ---- the reach walk ------------------------------------------------------------------------------------

// Stamps of the groups expanded in the current walk (kept in the run state):
// each group is expanded once, so a group that holds itself ends, and a new
// walk costs nothing.
void begin_reach_walk(Reach_walk *walk)
{
    // The stamps outlive the walk. The epoch is not 0 once a walk has begun, so a slot added with
    // 0 counts as not expanded, as does one stamped by an earlier walk. The state is shared: a
    // second walk begun before the first has ended would make the first expand its groups again.
    std::vector<unsigned> &expanded_stamp = gco_state.expanded_stamp;
    unsigned &walk_epoch = gco_state.walk_epoch;
    if (expanded_stamp.size() < static_cast<size_t>(walk->count > 0 ? walk->count : 0))
        expanded_stamp.resize(static_cast<size_t>(walk->count), 0);
    // When the unsigned counter wraps to 0, stamps left from long ago could match the new small
    // epochs and hide groups, so all are cleared and counting restarts at 1.
    if (++walk_epoch == 0) {
        std::fill(expanded_stamp.begin(), expanded_stamp.end(), 0u);
        walk_epoch = 1;
    }
}

void widen_range(Reach_walk *walk, int id)
{
    // Ids past the block name nothing: they are left out and become -1 in
    // the copy. Ids below 0 make the range (and the copy) fail.
    if (id >= walk->count) return;
    // Both bounds start at the detail's own id. With detail 40, count 60 and visited ids 12, 55
    // and 70, the range ends as 12..55.
    if (id < walk->lo) walk->lo = id;
    if (id > walk->hi) walk->hi = id;
}

// An id may be met again over another path, which only writes the same 1 once more. The test
// against lo keeps the table index from going negative.
void mark_table(Reach_walk *walk, int id)
{
    if (id >= walk->lo && id <= walk->hi && id < walk->count) walk->table[id - walk->lo] = 1;
}

// The data of record id when it exists and has the type.
static void *typed_data(Reach_walk *walk, int id, int type)
{
    if (id < 0 || id >= walk->count) return nullptr;
    const Gco_data &r = walk->gco_data[id];
    if (!r.header || r.header->entity_type != type) return nullptr;
    return r.entity;
}

static int record_type(Reach_walk *walk, int id)
{
    // A record without data gives 0 just like a missing one, so a caller that gets a nonzero type
    // may index the record and cast its entity without further tests.
    if (id < 0 || id >= walk->count || !walk->gco_data[id].header || !walk->gco_data[id].entity) return 0;
    return walk->gco_data[id].header->entity_type;
}

static void visit_list(Reach_walk *walk, const int *ids, int n)
{
    if (!ids) return;
    for (int k = 0; k < n; ++k) walk->visit(walk, ids[k]);
}

// The first value of the first attribute with the code (or of every one),
// when it is an int or double.
static void visit_attribute_ids(Reach_walk *walk, int id, int code, bool every)
{
    const Gco_attributes *list = walk->gco_data[id].attributes;
    if (!list || !list->records) return;
    for (int j = 0; j < list->count; ++j) {
        const Gco_attribute *a = &list->records[j];
        if (a->code != code) continue;
        if (a->values && a->count > 0 && (a->value_type == 'i' || a->value_type == 'd')) {
            // A double beyond every int names no entity.
            int id = a->value_type == 'i' ? a->values[0].i : 0;
            if (a->value_type == 'i' || double_to_int(a->values[0].d, &id) == 0) walk->visit(walk, id);
        }
        // Also reached when the matching attribute had no usable value: unless every is set, the
        // first attribute with the code decides and later ones are not tried.
        if (!every) return;
    }
}

static void reach_edge(Reach_walk *walk, int edge)
{
    // The id is visited before its record is looked up, so it counts even when no edge is found
    // there. The curve and the vertices are visited but not followed.
    walk->visit(walk, edge);
    const Gco_edge *e = static_cast<const Gco_edge *>(typed_data(walk, edge, GCO_EDGE));
    if (!e) return;
    walk->visit(walk, e->curvid);
    walk->visit(walk, e->vertid[0]);
    walk->visit(walk, e->vertid[1]);
}

static void reach_face(Reach_walk *walk, int face)
{
    const Gco_face *f = static_cast<const Gco_face *>(typed_data(walk, face, GCO_FACE));
    if (!f) return;
    walk->visit(walk, face);
    walk->visit(walk, f->surfid);
    if (!f->nedges || !f->edgeptr) return;
    // nedges holds one count per domain, and edgeptr is one flat list for all of them: counts {4,
    // 3} mean 7 entries. A negative count adds nothing, and the sum is a long long so that large
    // counts do not overflow it.
    long long total = 0;
    for (int d = 0; d < f->ndom; ++d) total += f->nedges[d] > 0 ? f->nedges[d] : 0;
    for (long long k = 0; k < total; ++k) {
        int e = f->edgeptr[k];
        // The sign selects the depth: a positive entry brings in the edge with its curve and
        // vertices, a negative one only the record numbered -e, and 0 is skipped.
        if (e > 0) reach_edge(walk, e);
        else if (e < 0) walk->visit(walk, -e);
    }
}

// Follows the faces of a body but does not visit the body itself; its callers do that first. Other
// types are ignored, so it may be called with an unchecked id.
void reach_body(Reach_walk *walk, int body)
{
    if (body < 0 || body >= walk->count) return;
    const Gco_data &r = walk->gco_data[body];
    if (!r.header || (r.header->entity_type != GCO_BSOLID && r.header->entity_type != GCO_OPEN_SOLID)) return;
    const Gco_brep *b = static_cast<const Gco_brep *>(r.entity);
    if (!b || !b->nfaces || !b->faceid) return;
    long long total = 0;
    for (int s = 0; s < b->nshells; ++s) total += b->nfaces[s] > 0 ? b->nfaces[s] : 0;
    for (long long k = 0; k < total; ++k) reach_face(walk, b->faceid[k]);
}

static void reach_contour(Reach_walk *walk, const Gco_cont_def *contour)
{
    if (!contour || !contour->solutions) return;
    for (int s = 0; s < contour->count; ++s) {
        const Gco_cont_sol *sol = contour->solutions[s];
        if (!sol || !sol->domains) continue;
        for (int d = 0; d < sol->count; ++d)
            if (sol->domains[d]) visit_list(walk, sol->domains[d]->ids, sol->domains[d]->count);
    }
}

static void reach_psol(Reach_walk *walk, int id)
{
    const Gco_psol *p = static_cast<const Gco_psol *>(typed_data(walk, id, GCO_PSOL));
    if (!p) return;
    if (p->kind == PSOL_VOLUME) {
        walk->visit(walk, p->id);
        reach_body(walk, p->id);
        return;
    }
    if (p->kind == PSOL_ISOL) {
        walk->visit(walk, p->id);
        return;
    }
    if (!p->data || p->kind == PSOL_PLANE) return;
    // The data of every kind that gets this far is read as beginning with a Gco_feature_info
    // pointer. A new kind whose structure starts with something else must return before this line.
    if (const Gco_feature_info *f = *static_cast<Gco_feature_info *const *>(p->data)) {
        for (int k = 0; f->edges && k < f->nedges; ++k) reach_edge(walk, f->edges[k]);
        for (int k = 0; f->faces && k < f->nfaces; ++k) reach_face(walk, f->faces[k]);
        for (int k = 0; f->edges2 && k < f->nedges2; ++k) reach_edge(walk, f->edges2[k]);
        for (int k = 0; f->faces2 && k < f->nfaces2; ++k) reach_face(walk, f->faces2[k]);
    }
    int single = -1;
    switch (p->kind) {
    case PSOL_VASE: reach_contour(walk, static_cast<const Gco_prswp *>(p->data)->contour); break;
    case PSOL_PRISM: reach_contour(walk, static_cast<const Gco_plswp *>(p->data)->contour); break;
    case PSOL_PIPE: {
        const Gco_ppipe *q = static_cast<const Gco_ppipe *>(p->data);
        visit_list(walk, q->ids, q->nids);
        break;
    }
    case PSOL_PYRAMID: {
        const Gco_prmd *q = static_cast<const Gco_prmd *>(p->data);
        visit_list(walk, q->ids, q->nids);
        break;
    }
    case PSOL_CLOSE: single = static_cast<const Gco_pclos *>(p->data)->id; break;
    case PSOL_OFFSET: single = static_cast<const Gco_pofst *>(p->data)->id; break;
    case PSOL_PROJECT: single = static_cast<const Gco_pproj *>(p->data)->id; break;
    case PSOL_SWEEP: {
        const Gco_pswgd *q = static_cast<const Gco_pswgd *>(p->data);
        reach_contour(walk, q->contour);
        visit_list(walk, q->ids, q->nids);
        // These two are visited only when positive, so a -1 in them does not make the range fail
        // as it would in the list above.
        if (q->id1 > 0) walk->visit(walk, q->id1);
        if (q->id2 > 0) walk->visit(walk, q->id2);
        break;
    }
    default: break;
    }
    // The single id may name a face, and reach_face then adds its surface and edges; for another
    // type it returns at once.
    if (p->kind == PSOL_CLOSE || p->kind == PSOL_OFFSET || p->kind == PSOL_PROJECT) {
        walk->visit(walk, single);
        reach_face(walk, single);
    }
}

static void reach_csol(Reach_walk *walk, int id)
{
    const Gco_csol *s = static_cast<const Gco_csol *>(typed_data(walk, id, GCO_CSOL));
    if (!s) return;
    for (int k = 0; s->nodes && k < s->count; ++k)
        for (int o = 1; o <= 2; ++o) {
            // Nodes are triples whose second and third values are operands: for k = 2 they are
            // nodes[7] and nodes[8], while nodes[6] is not followed. An operand that is itself a
            // GCO_CSOL is visited but not expanded.
            int operand = s->nodes[3 * k + o];
            if (operand <= 0) continue;
            walk->visit(walk, operand);
            int type = record_type(walk, operand);
            if (type == GCO_PSOL) reach_psol(walk, operand);
            else if (type == GCO_BSOLID || type == GCO_OPEN_SOLID) reach_body(walk, operand);
        }
    visit_list(walk, s->vals, s->nvals);
}

static void reach_dimension2(Reach_walk *walk, int id)
{
    const Gco_dimension2 *d = static_cast<const Gco_dimension2 *>(typed_data(walk, id, GCO_DIMENSION2));
    if (!d) return;
    for (int k = 0; d->graphics && k < d->ngraphics; ++k) {
        const Gco_dim_graphic *g = d->graphics[k];
        if (!g) continue;
        if (g->sub_type == DIM_GRAPHIC_CONIC) walk->visit(walk, g->dim_graphics.dim_conic);
        else if (g->sub_type == DIM_GRAPHIC_PCURVE) walk->visit(walk, g->dim_graphics.dim_pcurve);
        else if (g->sub_type == DIM_GRAPHIC_FSOL) walk->visit(walk, g->dim_graphics.dim_fsol);
    }
    visit_attribute_ids(walk, id, ATTR_DIMENSION_OWNER, false);
    // Followed in the range pass only. Such an entity can widen lo..hi but is not marked on this
    // account, so unless something else reaches it number_detail_members gives it -1.
    if (walk->range_step) visit_attribute_ids(walk, id, ATTR_DIMENSION_ENTITY, true);
}

static void reach_sketch(Reach_walk *walk, int id)
{
    const Gco_sketch *s = static_cast<const Gco_sketch *>(typed_data(walk, id, GCO_SKETCH));
    if (!s) return;
    visit_list(walk, s->list1, s->nlist1);
    visit_list(walk, s->list2, s->nlist2);
    visit_list(walk, s->list4, s->nlist4);
    for (int k = 0; s->dim_ids && k < s->ndims; ++k) {
        // A dimension of the sketch adds its own id and those of its datums here, but not its
        // graphics; reach_dimension2 handles those when the dimension is a member in its own
        // right.
        walk->visit(walk, s->dim_ids[k]);
        const Gco_dimension2 *d =
            static_cast<const Gco_dimension2 *>(typed_data(walk, s->dim_ids[k], GCO_DIMENSION2));
        for (int t = 0; d && d->datum && t < d->ndatum; ++t)
            if (d->datum[t]) walk->visit(walk, d->datum[t]->he_id);
        if (s->dim_links) walk->visit(walk, s->dim_links[k]);
    }
}

void reach_member(Reach_walk *walk, int member)
{
    // Visited before the record is looked at, so a member id whose record is gone still takes part
    // in the range.
    walk->visit(walk, member);
    int type = record_type(walk, member);
    switch (type) {
    case 0: return;
    case GCO_BSOLID:
    case GCO_OPEN_SOLID: reach_body(walk, member); break;
    case GCO_PSOL: reach_psol(walk, member); break;
    case GCO_CSOL: reach_csol(walk, member); break;
    case GCO_DIMENSION2: reach_dimension2(walk, member); break;
    case GCO_CONSTRAINT: {
        const Gco_constraint *k = static_cast<const Gco_constraint *>(walk->gco_data[member].entity);
        for (int g = 0; k->geometry && g < k->ngeometry; ++g)
            if (k->geometry[g]) walk->visit(walk, k->geometry[g]->entity_id);
        break;
    }
    case GCO_SKETCH: reach_sketch(walk, member); break;
    case GCO_COMP_CRV: {
        const Gco_comp_crv *c = static_cast<const Gco_comp_crv *>(walk->gco_data[member].entity);
        visit_list(walk, c->curve_ids, c->ncurves);
        break;
    }
    case GCO_GROUP: {
        // A group met again is not expanded, which ends a cycle such as group 5 holding group 6
        // holding group 5. The stamp is set before the recursion because the inner calls have to
        // see it.
        if (gco_state.expanded_stamp[static_cast<size_t>(member)] == gco_state.walk_epoch) break;
        gco_state.expanded_stamp[static_cast<size_t>(member)] = gco_state.walk_epoch;
        const Gco_detail *g = static_cast<const Gco_detail *>(walk->gco_data[member].entity);
        for (int k = 0; g->gco_ids && k < g->num_ents; ++k) reach_member(walk, g->gco_ids[k]);
        break;
    }
    default: break;
    }
    // Done for members and the members of nested groups, but not for entities reached deeper, such
    // as the faces of a body. The referenced entity is visited and not followed.
    visit_attribute_ids(walk, member, ATTR_REFERENCED_ENTITY, false);
}

// ---- range and marking of a detail ----------------------------------------------------------------------------

static const Gco_detail *detail_or_group(Gco_data *gco_data, int count, int id)
{
    if (!gco_data || id < 0 || id >= count) return nullptr;
    const Gco_data &r = gco_data[id];
    if (!r.header || (r.header->entity_type != GCO_DETAIL && r.header->entity_type != GCO_GROUP)) return nullptr;
    return static_cast<const Gco_detail *>(r.entity);
}

static void walk_detail_members(Reach_walk *walk, const Gco_detail *detail)
{
    // Must come first: without a new epoch, groups expanded in the last walk would be passed over,
    // and the stamp array might be too short for this block.
    begin_reach_walk(walk);
    for (int k = 0; detail->gco_ids && k < detail->num_ents; ++k) reach_member(walk, detail->gco_ids[k]);
}

int get_detail_range(Gco_data *gco_data, int count, int detail, int *lo, int *hi)
{
    const Gco_detail *d = detail_or_group(gco_data, count, detail);
    if (!d) return -1;
    Reach_walk walk{gco_data, count, true, widen_range, detail, detail, nullptr};
    walk_detail_members(&walk, d);
    *lo = walk.lo;
    *hi = walk.hi;
    // Both outputs are set even when a negative id makes the result -1, but not when the id names
    // neither a detail nor a group.
    return walk.lo < 0 ? -1 : 0;
}

int mark_detail_entities(Gco_data *gco_data, int count, int detail, int lo, int hi, int *table)
{
    // Only ones are written, so the caller has to clear the table first and give it hi - lo + 1
    // entries.
    const Gco_detail *d = detail_or_group(gco_data, count, detail);
    if (!d || !table) return 0;
    Reach_walk walk{gco_data, count, false, mark_table, lo, hi, table};
    walk_detail_members(&walk, d);
    return 0;
}

// ---- NUM_ALLOC ----------------------------------------------------------------------------------------------------

void get_num_alloc(Gco_data *gco_data, int index, int *value)
{
    *value = 0;
    int position;
    // A missing attribute, an empty one and one whose value is not an int all read as 0.
    if (find_attribute(gco_data, index, ATTR_NUM_ALLOC, &position) != 0) return;
    const Gco_attribute *a = &gco_data[index].attributes->records[position];
    if (a->values && a->count > 0 && a->value_type == 'i') *value = a->values[0].i;
}

int set_num_alloc(Gco_data *gco_data, int index, int value)
{
    int position;
    if (find_attribute(gco_data, index, ATTR_NUM_ALLOC, &position) == 0) {
        Gco_attribute *a = &gco_data[index].attributes->records[position];
        if (a->values && a->count > 0) {
            a->values[0].i = value;
            return 0;
        }
    }
    Gco_attributes *list =
        create_attributes(GCO_CREATE_ATTRIBUTES, 1, ATTR_NUM_ALLOC, ATTR_KNOWN, "NUM_ALLOC", 'i', 1, value);
    if (list) {
        add_entity_attributes(gco_data, index, list);
        free_attributes(&list);
    }
    return 0;
}

// ---- detail block copy ---------------------------------------------------------------------------------------------

static bool is_detail_copy_type(int type)
{
    // GCO_DITTO is let in without asking is_block_copy_type, since its record is copied without
    // data. GCO_DETAIL and GCO_XHATCH are turned away whatever that function says of them.
    return type == GCO_DITTO || (type != GCO_DETAIL && type != GCO_XHATCH && is_block_copy_type(type));
}

namespace {

// The new numbers (from 1) of the records a detail reaches, at table[id -
// lo]; -1 for the others. The count of records of the copy (the detail's
// own at 0 included); -1 when the range cannot be had.
int number_detail_members(Gco_data *gco_data, int count, int detail, int *lo, std::vector<int> &table)
{
    int hi;
    if (get_detail_range(gco_data, count, detail, lo, &hi) != 0) return -1;
    // Both ends count: 12..55 needs 44 entries. Each lo + k is a valid index, since widen_range
    // ignores ids from count up and get_detail_range fails below 0.
    const int size = hi - *lo + 1;
    table.assign(static_cast<size_t>(size), 0);
    mark_detail_entities(gco_data, count, detail, *lo, hi, table.data());
    // A member that names a deleted or free record has nothing to copy; the
    // references to it become -1.
    int c = 1;
    // New numbers follow ascending id, not member order. With lo = 10, marks {1, 0, 1, 1} and
    // record 12 without a header, the table becomes {1, -1, -1, 2} and the result is 3: two copies
    // and the detail at 0.
    for (int k = 0; k < size; ++k) {
        if (table[static_cast<size_t>(k)] && gco_data[*lo + k].header) table[static_cast<size_t>(k)] = c++;
        else table[static_cast<size_t>(k)] = -1;
    }
    return c;
}

}  // namespace

// copy_detail_block, with the numbering of the copy left in lo and table
// (as number_detail_members gives them).
static int copy_numbered_detail(Gco_data *gco_data, int count, int detail, GCO_block_struct *new_block, int &lo,
                                std::vector<int> &table)
{
    if (!new_block) return -1;
    const int c = number_detail_members(gco_data, count, detail, &lo, table);
    if (c < 0) return -1;
    const int size = int(table.size());

    *new_block = GCO_block_struct{nullptr, 0, 0, -1};
    // Room for all c records is made at once, so dst stays valid through both passes.
    if (grow_gco_data(new_block, c) != 0) {
        print_progress_error("Error - Out of Memory for detail processing - Aborting\n");
        return -1;
    }
    Gco_data *dst = new_block->gco_data;
    Gco_data *src_detail = &gco_data[detail];
    // Slot 0 gets the detail's header, relations and attributes, but no member list.
    dst[0].header = copy_entity_header(&src_detail->header);
    if (dst[0].header) dst[0].header->usage = 'g';
    if (src_detail->relations) dst[0].relations = copy_relations(&src_detail->relations);
    if (src_detail->attributes) dst[0].attributes = copy_attributes(&src_detail->attributes);

    // The first pass gives each copy its header, relations and attributes. Data waits for the
    // second pass, so that these are in place before any of it is copied and renumbered.
    for (int k = 0; k < size; ++k) {
        int n = table[static_cast<size_t>(k)];
        if (n < 0) continue;
        Gco_data *s = &gco_data[lo + k];
        dst[n].he_id = s->he_id < 0 ? 0 : s->he_id;
        dst[n].tg_id = s->tg_id;
        dst[n].header = copy_entity_header(&s->header);
        if (dst[n].header) dst[n].header->usage = 'n';
        if (s->relations) dst[n].relations = copy_relations(&s->relations);
        if (s->attributes) dst[n].attributes = copy_attributes(&s->attributes);
    }

    // Ids outside lo..hi are dropped because the new block has no record for them; the block move
    // keeps such ids instead. Inside the range, id 13 with lo = 10 is looked up at table[3].
    Renumber_context ctx{Id_map{table.data(), lo, size, ID_OUTSIDE_DROP}, RENUMBER_DETAIL_COPY, dst, c, {}};
    for (int k = 0; k < size; ++k) {
        int n = table[static_cast<size_t>(k)];
        if (n < 0) continue;
        Gco_data *s = &gco_data[lo + k];
        const int type = s->header->entity_type;
        if (!is_detail_copy_type(type)) {
            print_progress_error("Error in copy detail block - unsupported type %d\n", type);
            return -1;
        }
        if (type != GCO_DITTO && s->entity && dst[n].header) {
            dst[n].entity = copy_record_data(s, dst, n, RENUMBER_DETAIL_COPY);
            if (dst[n].entity) {
                renumber_entity_data(&ctx, &dst[n]);
                if (type == GCO_VERTEX || type == GCO_EDGE) dst[n].header->usage = 'g';
            }
        }
        // A ditto has no data in the copy and passes without it. For another type missing data
        // fails the copy, also when the source record had none itself.
        if (dst[n].entity) renumber_attribute_ids(&ctx, &dst[n]);
        else if (type != GCO_DITTO) {
            print_progress_error("Error in copy detail block - gco_id %d to %d\n", lo + k, n);
            return -1;
        }
    }
    renumber_sketch_datums(&ctx);
    new_block->num_ents = c;
    return 0;
}

int copy_detail_block(Gco_data *gco_data, int count, int detail, GCO_block_struct *new_block)
{
    int lo;
    std::vector<int> table;
    return copy_numbered_detail(gco_data, count, detail, new_block, lo, table);
}

int copy_detail_to_block(GCO_block_struct *source, int detail, GCO_block_struct *new_block)
{
    if (!source || !new_block || detail < 0 || detail >= source->num_ents) return -1;
    int lo;
    std::vector<int> table;
    // The loop after this call overwrites the tg_id each copy took from its source: with lo = 10
    // and table[3] = 2, record 2 of new_block gets 13. The detail at index 0 has no entry and is
    // left alone.
    if (copy_numbered_detail(source->gco_data, source->num_ents, detail, new_block, lo, table) != 0) return -1;
    // Each copy remembers the record it was made from.
    for (size_t k = 0; k < table.size(); ++k)
        if (table[k] > 0 && table[k] < new_block->num_ents) new_block->gco_data[table[k]].tg_id = lo + int(k);
    return 0;
}

// ---- block move --------------------------------------------------------------------------------------------------

int copy_move_block_gco_block(GCO_block_struct *source, GCO_block_struct *target)
{
    if (!source || !target || target->num_ents < 0) return -1;
    const int n = source->gco_data && source->num_ents > 0 ? source->num_ents : 0;
    Gco_data *src = source->gco_data;
    const int t = target->num_ents;
    std::vector<int> table;
    // The table gives each source slot its index in target, or -1 for one that is not moved. With
    // 100 records in target and slots 0 and 2 live out of three, it is {100, -1, 101} and m is 2.
    const int m = number_block_records(src, n, target, &table, "Error in move block");
    if (m < 0) return -1;
    // Taken only after the numbering, since the target's array may have moved when it grew.
    Gco_data *dst = target->gco_data;

    for (int i = 0; i < n; ++i) {
        int k = table[static_cast<size_t>(i)];
        if (k < 0) continue;
        Gco_data *s = &src[i];
        dst[k] = Gco_data{s->he_id, s->tg_id, s->header, s->relations, s->attributes, s->entity};
        // Ownership has passed to target. Clearing the source pointers keeps a later free of the
        // source block from releasing the same memory twice.
        s->header = nullptr;
        s->relations = nullptr;
        s->attributes = nullptr;
        s->entity = nullptr;
    }
    Renumber_context ctx{Id_map{table.data(), 0, n, ID_OUTSIDE_KEEP}, RENUMBER_MOVE, dst, t + m, {}};
    for (int i = 0; i < n; ++i) {
        int k = table[static_cast<size_t>(i)];
        if (k < 0) continue;
        renumber_entity_data(&ctx, &dst[k]);
        renumber_attribute_ids(&ctx, &dst[k]);
    }
    renumber_sketch_datums(&ctx);
    // Has to precede the clean-up, which looks only at records below num_ents. References to slots
    // that were not moved are -1 by now, and the clean-up takes them out of the member lists.
    target->num_ents = t + m;
    remove_invalid_detail_members(target);
    return 0;
}

void remove_invalid_detail_members(GCO_block_struct *block)
{
    if (!block || !block->gco_data) return;
    for (int i = 0; i < block->num_ents; ++i) {
        Gco_data *r = &block->gco_data[i];
        if (r->he_id < 0 || !r->header || r->header->entity_type != GCO_DETAIL || !r->entity) continue;
        Gco_detail *d = static_cast<Gco_detail *>(r->entity);
        if (!d->gco_ids || d->num_ents <= 0) continue;
        // Counted first, so that a list without negative ids is kept and nothing is allocated. {4,
        // -1, 9} gives kept = 2 and the new list {4, 9}; a list of negative ids alone ends as a
        // null pointer with num_ents 0.
        int kept = 0;
        for (int k = 0; k < d->num_ents; ++k) kept += d->gco_ids[k] >= 0;
        if (kept == d->num_ents) continue;
        int *list = kept > 0 ? static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(kept))) : nullptr;
        if (kept > 0 && !list) continue;  // keep the old list rather than lose members
        int w = 0;
        for (int k = 0; k < d->num_ents; ++k)
            if (d->gco_ids[k] >= 0) list[w++] = d->gco_ids[k];
        print_progress_info("copy_move_block_gco_block : Removed Invalid Detail Entities for Detail %d\n", i);
        std::free(d->gco_ids);
        d->gco_ids = list;
        d->num_ents = kept;
    }
}
