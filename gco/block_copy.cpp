// The block copy, which appends a copy of every live record of one block to
// another and renumbers every gco id held inside the copies so that they
// refer to each other in their new places, and the block free. The
// renumbering of ids inside entity data and attributes lives here too: the
// detail block copy and the block move use the same rules.
#include "gco/block_ops.h"

#include <climits>
#include <cstdlib>
#include <vector>

#include "gco/block_internal.h"
#include "gco/entity_table.h"
#include "gco/gco.h"
#include "platform/platform.h"
#include "runtime/progress.h"

// ---- id tables ------------------------------------------------------------------------------------

bool id_in_table(const Id_map *map, int id)
{
    return id >= map->lo && static_cast<long long>(id) - map->lo < map->size;
}

int map_id(const Id_map *map, int id)
{
    if (!id_in_table(map, id)) return map->outside == ID_OUTSIDE_KEEP ? id : -1;
    return map->table[id - map->lo];
}

// ---- renumbering helpers ----------------------------------------------------------------------------

// Makes the entity at the new id subordinate.
static void mark_subordinate(Renumber_context *c, int new_id)
{
    if (new_id < 0 || new_id >= c->target_count) return;
    Gco_entity_header *h = c->target[new_id].header;
    if (h) h->usage = 'g';
}

static void renumber(Renumber_context *c, int *id, bool subordinate_in_detail_copy)
{
    *id = map_id(&c->map, *id);
    if (subordinate_in_detail_copy && c->mode == RENUMBER_DETAIL_COPY) mark_subordinate(c, *id);
}

static void renumber_list(Renumber_context *c, int *ids, int n, bool subordinate_in_detail_copy)
{
    if (!ids) return;
    for (int k = 0; k < n; ++k) renumber(c, &ids[k], subordinate_in_detail_copy);
}

// Ids that every mode makes subordinate (the contour curves of sweeps).
static void renumber_subordinates(Renumber_context *c, int *ids, int n)
{
    if (!ids) return;
    for (int k = 0; k < n; ++k) {
        ids[k] = map_id(&c->map, ids[k]);
        mark_subordinate(c, ids[k]);
    }
}

// A face's edge: the sign says which way the face uses it. An edge that was
// not copied becomes 0 (no edge): -1 would read as edge 1 reversed.
static void renumber_signed_edge(Renumber_context *c, int *edge)
{
    if (*edge == 0) return;
    int old = *edge > 0 ? *edge : -*edge;
    int mapped = map_id(&c->map, old);
    if (mapped < 0) *edge = 0;
    else *edge = *edge > 0 ? mapped : -mapped;
}

// A CSG operand above 0 names an entity; 0 and below are "none" and step
// results. One that was not copied becomes 0: -1 would name step 0.
static void renumber_operand(Renumber_context *c, int *operand)
{
    if (*operand <= 0) return;
    int mapped = map_id(&c->map, *operand);
    *operand = mapped < 0 ? 0 : mapped;
    if (c->mode == RENUMBER_DETAIL_COPY) mark_subordinate(c, *operand);
}

static void renumber_contour(Renumber_context *c, Gco_cont_def *contour)
{
    if (!contour || !contour->solutions) return;
    for (int s = 0; s < contour->count; ++s) {
        Gco_cont_sol *sol = contour->solutions[s];
        if (!sol || !sol->domains) continue;
        for (int d = 0; d < sol->count; ++d)
            if (sol->domains[d]) renumber_subordinates(c, sol->domains[d]->ids, sol->domains[d]->count);
    }
}

static void renumber_feature_info(Renumber_context *c, Gco_feature_info *f)
{
    if (!f) return;
    renumber_list(c, f->edges, f->nedges, true);
    renumber_list(c, f->faces, f->nfaces, true);
    renumber_list(c, f->edges2, f->nedges2, true);
    renumber_list(c, f->faces2, f->nfaces2, true);
}

static void renumber_psol(Renumber_context *c, Gco_psol *psol)
{
    if (psol->kind == PSOL_VOLUME || psol->kind == PSOL_ISOL) {
        renumber(c, &psol->id, true);
        return;
    }
    if (!psol->data || psol->kind == PSOL_PLANE) return;
    // Every feature-primitive record begins with its feature information.
    renumber_feature_info(c, *static_cast<Gco_feature_info **>(psol->data));
    switch (psol->kind) {
    case PSOL_VASE: renumber_contour(c, static_cast<Gco_prswp *>(psol->data)->contour); break;
    case PSOL_PRISM: renumber_contour(c, static_cast<Gco_plswp *>(psol->data)->contour); break;
    case PSOL_PIPE: {
        Gco_ppipe *p = static_cast<Gco_ppipe *>(psol->data);
        renumber_list(c, p->ids, p->nids, true);
        break;
    }
    case PSOL_PYRAMID: {
        Gco_prmd *p = static_cast<Gco_prmd *>(psol->data);
        renumber_list(c, p->ids, p->nids, true);
        break;
    }
    case PSOL_CLOSE: renumber(c, &static_cast<Gco_pclos *>(psol->data)->id, true); break;
    case PSOL_OFFSET: renumber(c, &static_cast<Gco_pofst *>(psol->data)->id, true); break;
    case PSOL_PROJECT: renumber(c, &static_cast<Gco_pproj *>(psol->data)->id, true); break;
    case PSOL_SWEEP: {
        Gco_pswgd *p = static_cast<Gco_pswgd *>(psol->data);
        renumber_contour(c, p->contour);
        renumber_subordinates(c, p->ids, p->nids);
        if (p->id1 > 0) {
            p->id1 = map_id(&c->map, p->id1);
            mark_subordinate(c, p->id1);
        }
        if (p->id2 > 0) {
            p->id2 = map_id(&c->map, p->id2);
            mark_subordinate(c, p->id2);
        }
        break;
    }
    default: break;
    }
}

static void renumber_graphic_ids(Renumber_context *c, Gco_dim_graphic **graphics, int n, bool subordinate)
{
    if (!graphics) return;
    for (int k = 0; k < n; ++k) {
        Gco_dim_graphic *g = graphics[k];
        if (!g) continue;
        switch (g->sub_type) {
        case DIM_GRAPHIC_CONIC: renumber(c, &g->dim_graphics.dim_conic, subordinate); break;
        case DIM_GRAPHIC_PCURVE: renumber(c, &g->dim_graphics.dim_pcurve, subordinate); break;
        case DIM_GRAPHIC_FSOL: renumber(c, &g->dim_graphics.dim_fsol, subordinate); break;
        default: break;
        }
    }
}

static void renumber_sketch(Renumber_context *c, Gco_sketch *s)
{
    renumber_list(c, s->list1, s->nlist1, false);
    renumber_list(c, s->list2, s->nlist2, false);
    renumber_list(c, s->dim_ids, s->ndims, false);
    renumber_list(c, s->dim_links, s->ndims, false);
    renumber_list(c, s->list4, s->nlist4, false);
    if (s->dim_ids)
        for (int k = 0; k < s->ndims; ++k)
            if (s->dim_ids[k] >= 0) c->dim2_ids.push_back(s->dim_ids[k]);
}

// ---- renumbering of entity data ------------------------------------------------------------------------

int renumber_entity_data(Renumber_context *c, Gco_data *record)
{
    if (!record->header || !record->entity) return 0;
    void *data = record->entity;
    switch (record->header->entity_type) {
    case GCO_VERTEX: {
        Gco_vertex *v = static_cast<Gco_vertex *>(data);
        // The block copy renumbers the solid like any id, so one the source
        // cannot name is carried as it stands; the move and the detail copy
        // make every negative one -1.
        if (c->mode == RENUMBER_BLOCK_COPY) v->solid = map_id(&c->map, v->solid);
        else v->solid = v->solid < 0 ? -1 : map_id(&c->map, v->solid);
        renumber_list(c, v->edgelist, v->ncurves, false);
        return 0;
    }
    case GCO_EDGE: {
        Gco_edge *e = static_cast<Gco_edge *>(data);
        renumber(c, &e->curvid, true);
        int nface = e->nface < 0 ? 0 : (e->nface > 2 ? 2 : e->nface);
        renumber_list(c, e->faceid, nface, false);
        renumber_list(c, e->vertid, 2, false);
        return 0;
    }
    case GCO_FACE: {
        Gco_face *f = static_cast<Gco_face *>(data);
        renumber(c, &f->solid, false);
        renumber(c, &f->surfid, true);
        if (f->nedges && f->edgeptr) {
            long long total = 0;
            for (int d = 0; d < f->ndom; ++d) total += f->nedges[d] > 0 ? f->nedges[d] : 0;
            for (long long k = 0; k < total; ++k) renumber_signed_edge(c, &f->edgeptr[k]);
        }
        return 0;
    }
    case GCO_BSOLID:
    case GCO_OPEN_SOLID: {
        Gco_brep *b = static_cast<Gco_brep *>(data);
        if (b->nfaces && b->faceid) {
            long long total = 0;
            for (int s = 0; s < b->nshells; ++s) total += b->nfaces[s] > 0 ? b->nfaces[s] : 0;
            for (long long k = 0; k < total; ++k) renumber(c, &b->faceid[k], true);
        }
        return 0;
    }
    case GCO_PSOL: renumber_psol(c, static_cast<Gco_psol *>(data)); return 0;
    case GCO_CSOL: {
        Gco_csol *s = static_cast<Gco_csol *>(data);
        if (s->nodes)
            for (int k = 0; k < s->count; ++k) {
                renumber_operand(c, &s->nodes[3 * k + 1]);
                renumber_operand(c, &s->nodes[3 * k + 2]);
            }
        renumber_list(c, s->vals, s->nvals, true);
        return 0;
    }
    case GCO_DETAIL:
    case GCO_GROUP: {
        Gco_detail *d = static_cast<Gco_detail *>(data);
        renumber_list(c, d->gco_ids, d->num_ents, true);
        return 0;
    }
    case GCO_DITTO: renumber(c, &static_cast<Gco_ditto *>(data)->detail, false); return 0;
    case GCO_DIMENSION2: {
        Gco_dimension2 *d = static_cast<Gco_dimension2 *>(data);
        renumber_graphic_ids(c, d->graphics, d->ngraphics, true);
        return 0;
    }
    case GCO_XHATCH: {
        // The boundary elements name the entities they come from like a
        // dimension2's graphics do; a copied hatch must name the copies.
        Gco_xhatch *x = static_cast<Gco_xhatch *>(data);
        renumber_graphic_ids(c, x->graphics, x->ngraphics, false);
        renumber_list(c, x->ent_list, x->nents, false);
        return 0;
    }
    case GCO_CONSTRAINT: {
        Gco_constraint *k = static_cast<Gco_constraint *>(data);
        if (k->geometry)
            for (int g = 0; g < k->ngeometry; ++g)
                if (k->geometry[g]) renumber(c, &k->geometry[g]->entity_id, false);
        return 0;
    }
    case GCO_SKETCH: renumber_sketch(c, static_cast<Gco_sketch *>(data)); return 0;
    case GCO_COMP_CRV: {
        Gco_comp_crv *cc = static_cast<Gco_comp_crv *>(data);
        renumber_list(c, cc->curve_ids, cc->ncurves, true);
        return 0;
    }
    case GCO_POINT: case GCO_CONIC: case GCO_STRING: case GCO_TEXT: case GCO_PCURVE:
    case GCO_PSURFACE: case GCO_TCYLINDER: case GCO_SREVOLUTION: case GCO_RSURFACE:
    case GCO_DESIGN: case GCO_DRAWING: case GCO_VIEW: case GCO_ESPACE: case GCO_PLANE:
    case GCO_FSOL: case GCO_CYLINDER: case GCO_CONE: case GCO_SPHERE: case GCO_TORUS:
    case GCO_CST: case GCO_EXPRESSION: case GCO_VIEW_3D: case GCO_FSOL2: case GCO_MATERIAL:
        return 0;
    default: return -1;
    }
}

// ---- renumbering of attribute values -----------------------------------------------------------------------

// The first value of attribute a as an id: int and double values are read.
static bool attribute_id(const Gco_attribute *a, int *id)
{
    if (!a->values || a->count < 1) return false;
    if (a->value_type == 'i') *id = a->values[0].i;
    else if (a->value_type == 'd') {
        // A double beyond the ids an int holds names no entity (and has no
        // int value at all).
        const double d = a->values[0].d;
        if (!(d >= static_cast<double>(INT_MIN) && d <= static_cast<double>(INT_MAX))) return false;
        *id = static_cast<int>(d);
    } else
        return false;
    return true;
}

static void set_attribute_id(Gco_attribute *a, int id)
{
    if (a->value_type == 'i') a->values[0].i = id;
    else a->values[0].d = id;
}

void renumber_attribute_ids(Renumber_context *c, Gco_data *record)
{
    Gco_attributes *list = record->attributes;
    if (!list || !list->records || !record->header) return;
    const int type = record->header->entity_type;
    const bool dimension = type == GCO_DIMENSION2 || type == GCO_VIEW_3D;
    bool first_60010 = true, first_30311 = true;
    for (int j = 0; j < list->count; ++j) {
        Gco_attribute *a = &list->records[j];
        int id;
        if (!attribute_id(a, &id)) continue;
        if (a->code == ATTR_REFERENCED_ENTITY && first_60010) {
            first_60010 = false;
            // An id outside the table keeps its value in every mode.
            if (id_in_table(&c->map, id)) set_attribute_id(a, map_id(&c->map, id));
        } else if (a->code == ATTR_DIMENSION_OWNER && first_30311 && type == GCO_DIMENSION2) {
            first_30311 = false;
            int mapped = map_id(&c->map, id);
            set_attribute_id(a, mapped);
            if (c->mode == RENUMBER_DETAIL_COPY) mark_subordinate(c, mapped);
        } else if (a->code == ATTR_DIMENSION_ENTITY && dimension) {
            int mapped = map_id(&c->map, id);
            // The copies keep the old value for an entity they did not copy.
            if (mapped < 0 && c->mode != RENUMBER_MOVE) continue;
            if (c->mode == RENUMBER_DETAIL_COPY && !id_in_table(&c->map, id)) continue;
            set_attribute_id(a, mapped);
        }
    }
}

void renumber_sketch_datums(Renumber_context *c)
{
    for (int id : c->dim2_ids) {
        if (id < 0 || id >= c->target_count) continue;
        Gco_data *r = &c->target[id];
        if (!r->header || r->header->entity_type != GCO_DIMENSION2 || !r->entity) continue;
        Gco_dimension2 *d = static_cast<Gco_dimension2 *>(r->entity);
        if (!d->datum) continue;
        for (int k = 0; k < d->ndatum; ++k)
            if (d->datum[k]) d->datum[k]->he_id = map_id(&c->map, d->datum[k]->he_id);
    }
}

// ---- copying one record's data -------------------------------------------------------------------------------

bool is_copyable_record(const Gco_data *record)
{
    return record->header && record->he_id >= 0 && record->entity;
}

bool is_block_copy_type(int type)
{
    switch (type) {
    case GCO_VERTEX: case GCO_EDGE: case GCO_FACE: case GCO_BSOLID: case GCO_OPEN_SOLID:
    case GCO_PSOL: case GCO_CSOL: case GCO_DETAIL: case GCO_DITTO: case GCO_DIMENSION2:
    case GCO_CONSTRAINT: case GCO_SKETCH: case GCO_COMP_CRV: case GCO_GROUP: case GCO_VIEW_3D:
    case GCO_POINT: case GCO_CONIC: case GCO_STRING: case GCO_TEXT: case GCO_PCURVE:
    case GCO_PSURFACE: case GCO_TCYLINDER: case GCO_SREVOLUTION: case GCO_RSURFACE:
    case GCO_DESIGN: case GCO_DRAWING: case GCO_VIEW: case GCO_ESPACE: case GCO_PLANE:
    case GCO_FSOL: case GCO_CYLINDER: case GCO_CONE: case GCO_SPHERE: case GCO_TORUS:
    case GCO_XHATCH: case GCO_CST: case GCO_EXPRESSION: case GCO_FSOL2: case GCO_MATERIAL:
        return true;
    default: return false;
    }
}

void *copy_record_data(const Gco_data *source, Gco_data *target_gco_data, int target_index, Renumber_mode mode)
{
    void *data = source->entity;
    switch (source->header->entity_type) {
    case GCO_VERTEX: {
        const Gco_vertex *v = static_cast<const Gco_vertex *>(data);
        return create_vertex(GCO_CREATE_VERTEX, v->org, v->solid, v->ncurves, v->edgelist);
    }
    case GCO_EDGE: {
        const Gco_edge *e = static_cast<const Gco_edge *>(data);
        return create_edge(GCO_CREATE_EDGE, e->curvid, e->nface, e->faceid, e->vertid);
    }
    case GCO_BSOLID:
    case GCO_OPEN_SOLID: {
        const Gco_brep *b = static_cast<const Gco_brep *>(data);
        return create_bsolid(GCO_CREATE_BSOLID, b->complet, b->nshells, b->nfaces, b->faceid);
    }
    case GCO_DETAIL: {
        const Gco_detail *d = static_cast<const Gco_detail *>(data);
        return create_detail(GCO_CREATE_DETAIL, d->num_ents, d->gco_ids);
    }
    case GCO_GROUP: {
        Gco_detail *d = static_cast<Gco_detail *>(data);
        if (mode != RENUMBER_DETAIL_COPY) return create_detail(GCO_CREATE_GROUP, d->num_ents, d->gco_ids);
        if (copy_group(target_gco_data, target_index, &d) != 0) return nullptr;
        return target_gco_data[target_index].entity;
    }
    case GCO_DITTO: {
        const Gco_ditto *d = static_cast<const Gco_ditto *>(data);
        return create_ditto(GCO_CREATE_DITTO, d->detail, d->scale, &d->matrix[0][0]);
    }
    case GCO_COMP_CRV: {
        const Gco_comp_crv *cc = static_cast<const Gco_comp_crv *>(data);
        return create_comp_crv(GCO_CREATE_COMP_CRV, cc->ncurves, cc->curve_ids, cc->directions,
                               cc->continuity, cc->closed, cc->tolerance);
    }
    default: {
        const Gco_entity_routines *routines = find_entity_routines(source->header->entity_type);
        if (!routines || !routines->copy_data) return nullptr;
        void *p = data;
        return routines->copy_data(&p);
    }
    }
}

// ---- numbering of a block copy or move ----------------------------------------------------------------------

int number_block_records(Gco_data *src, int n, GCO_block_struct *target, std::vector<int> *table,
                         const char *refusal)
{
    table->assign(static_cast<size_t>(n), 0);
    std::vector<int> &t = *table;
    Reach_walk walk{src, n, false, mark_table, 0, n - 1, t.data()};
    begin_reach_walk(&walk);
    for (int i = 0; i < n; ++i) {
        if (!is_copyable_record(&src[i])) continue;
        t[static_cast<size_t>(i)] = 1;
        int type = src[i].header->entity_type;
        if (type == GCO_BSOLID || type == GCO_OPEN_SOLID) reach_body(&walk, i);
    }
    // Every type is checked before anything is made or handed over: a copy
    // or move stopped half way would leave records that nobody owns, or a
    // source that has lost some of its own.
    for (int i = 0; i < n; ++i) {
        if (!t[static_cast<size_t>(i)]) continue;
        // A body member without a header, or a cleared one (type 0), has
        // nothing to carry; one with a header but no data keeps its header,
        // name and lists, and the ids that name it keep naming it.
        if (!src[i].header || (!src[i].entity && src[i].header->entity_type == 0)) {
            t[static_cast<size_t>(i)] = 0;
            continue;
        }
        int type = src[i].header->entity_type;
        if (!is_block_copy_type(type)) {
            print_progress_error("%s - unsupported type %d\n", refusal, type);
            return -1;
        }
    }
    const int first = target->num_ents;
    int m = 0;
    for (int i = 0; i < n; ++i) t[static_cast<size_t>(i)] = t[static_cast<size_t>(i)] ? first + m++ : -1;
    if (static_cast<long long>(first) + m > target->nalloc && grow_gco_data(target, m) != 0) return -1;
    return m;
}

// ---- block copy ------------------------------------------------------------------------------------------------

static void release_record(Gco_data *record)
{
    free_entity_data(record, 0);
    if (record->header) free_entity_header(&record->header);
    if (record->relations) free_relations(&record->relations);
    if (record->attributes) free_attributes(&record->attributes);
    *record = Gco_data{GCO_ID_VACANT, GCO_ID_VACANT, nullptr, nullptr, nullptr, nullptr};
}

int copy_gco_block(GCO_block_struct *source, GCO_block_struct *target)
{
    if (!source || !target || source->num_ents < 0 || target->num_ents < 0) return -1;
    const int n = source->gco_data ? source->num_ents : 0;
    const int t = target->num_ents;
    Gco_data *src = source->gco_data;

    std::vector<int> table;
    const int m = number_block_records(src, n, target, &table, "Error in copy block");
    if (m < 0) return -1;
    Gco_data *dst = target->gco_data;

    // Record parts, then data.
    for (int i = 0; i < n; ++i) {
        int k = table[static_cast<size_t>(i)];
        if (k < 0) continue;
        Gco_data *s = &src[i];
        dst[k] = Gco_data{s->he_id, s->tg_id, copy_entity_header(&s->header), nullptr, nullptr, nullptr};
        if (s->relations) dst[k].relations = copy_relations(&s->relations);
        if (s->attributes) dst[k].attributes = copy_attributes(&s->attributes);
    }
    Renumber_context c{Id_map{table.data(), 0, n, ID_OUTSIDE_KEEP}, RENUMBER_BLOCK_COPY, dst, t + m, {}};
    for (int i = 0; i < n; ++i) {
        int k = table[static_cast<size_t>(i)];
        if (k < 0) continue;
        Gco_data *s = &src[i];
        if (!s->entity) {
            renumber_attribute_ids(&c, &dst[k]);  // a body member without data: its parts alone
            continue;
        }
        if (s->header->entity_type == GCO_VERTEX) {
            // Entries that cannot name a record of the source are dropped
            // from the source itself, so that the copy and the source agree.
            Gco_vertex *v = static_cast<Gco_vertex *>(s->entity);
            int kept = 0;
            for (int e = 0; v->edgelist && e < v->ncurves; ++e)
                if (v->edgelist[e] >= 0 && v->edgelist[e] < n) v->edgelist[kept++] = v->edgelist[e];
            if (v->ncurves > kept) v->ncurves = kept;
        }
        if (!dst[k].header) continue;  // the header copy failed (reported); nothing to hang data on
        Gco_entity_header *h = dst[k].header;
        void *data = copy_record_data(s, dst, k, RENUMBER_BLOCK_COPY);
        dst[k].entity = data;
        if (data) {
            renumber_entity_data(&c, &dst[k]);
            if (h->entity_type == GCO_GROUP) {
                int alloc = 0;
                get_num_alloc(dst, k, &alloc);
                if (alloc > 0) set_num_alloc(dst, k, static_cast<Gco_detail *>(data)->num_ents);
            }
        }
        renumber_attribute_ids(&c, &dst[k]);
    }
    renumber_sketch_datums(&c);
    target->num_ents = t + m;
    return 0;
}

// ---- block free -------------------------------------------------------------------------------------------------

int free_gco_block(GCO_block_struct *block)
{
    if (!block) return 0;
    if (gco_state.keep_freed_blocks) return 0;
    // Every allocated slot: a builder that fills slots before it raises
    // num_ents (the facetting's face blocks) may stop between the two, and
    // what it left there belongs to the block too; vacant slots hold nothing.
    for (int i = 0; block->gco_data && i < block->nalloc; ++i) release_record(&block->gco_data[i]);
    std::free(block->gco_data);
    block->gco_data = nullptr;
    block->num_ents = 0;
    block->nalloc = 0;
    return 0;
}
