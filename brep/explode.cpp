// The detail explosion that ends the CATIA V4 assembly and session reads:
// every standalone ditto is replaced by its detail's entities moved to the
// ditto's place, with the ditto's colour and material carried over, and the
// block is then compacted. Nested dittos are resolved first, depth first.
//
// The number of dittos placing each detail is counted once and kept up to
// date as dittos go, so that no ditto rescans the block: the explosion stays
// close to linear in the size of the block.
#include "brep/explode.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "brep/brep_transform.h"
#include "gco/gco.h"
#include "gco/vector.h"
#include "runtime/progress.h"

constexpr int ATTR_PLACEMENT = 44445;

// ---- the explosion's bookkeeping -------------------------------------------------------------------

struct Explosion {
    GCO_block_struct *block;
    std::vector<int> placements;     // dittos (with data) placing each detail id
    std::vector<char> in_progress;   // details whose nested dittos are being resolved
    // A step of a nested resolution failed: it printed its own message, and
    // the whole explosion fails, but the resolution around it goes on and
    // does not fail (only an allocation does).
    bool nested_step_failed = false;
};

static Gco_ditto *ditto_data(GCO_block_struct *block, int id)
{
    if (id < 0 || id >= block->num_ents) return nullptr;
    const Gco_data &r = block->gco_data[id];
    if (!r.header || r.header->entity_type != GCO_DITTO) return nullptr;
    return static_cast<Gco_ditto *>(r.entity);
}

static Gco_detail *detail_data(GCO_block_struct *block, int id)
{
    if (id < 0 || id >= block->num_ents) return nullptr;
    const Gco_data &r = block->gco_data[id];
    if (!r.header || r.header->entity_type != GCO_DETAIL) return nullptr;
    return static_cast<Gco_detail *>(r.entity);
}

static void begin_explosion(Explosion *x, GCO_block_struct *block)
{
    x->block = block;
    x->placements.assign(static_cast<size_t>(block->num_ents), 0);
    x->in_progress.assign(static_cast<size_t>(block->num_ents), 0);
    for (int i = 0; i < block->num_ents; ++i) {
        const Gco_ditto *d = ditto_data(block, i);
        if (d && d->detail >= 0 && d->detail < block->num_ents) ++x->placements[static_cast<size_t>(d->detail)];
    }
}

// True when a ditto other than the one being exploded places the detail.
static bool is_shared_detail(const Explosion *x, int detail)
{
    return detail >= 0 && static_cast<size_t>(detail) < x->placements.size() &&
           x->placements[static_cast<size_t>(detail)] > 1;
}

static void delete_ditto(Explosion *x, int ditto, int detail)
{
    delete_gco_entity(x->block->gco_data, ditto);
    if (detail >= 0 && static_cast<size_t>(detail) < x->placements.size()) --x->placements[static_cast<size_t>(detail)];
}

static void set_usage(GCO_block_struct *block, int id, char usage)
{
    if (id >= 0 && id < block->num_ents && block->gco_data[id].header) block->gco_data[id].header->usage = usage;
}

// ---- transformations ------------------------------------------------------------------------------------

void build_ditto_transform(const Gco_data *ditto_record, double transform[12])
{
    const Gco_ditto *d = static_cast<const Gco_ditto *>(ditto_record->entity);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) transform[3 * r + c] = d->matrix[r][c] * d->scale;
    for (int c = 0; c < 3; ++c) transform[9 + c] = d->translation[c];
}

// Twelve doubles seen as the transformations' four rows of three.
static const double (*as_rows(const double *t))[3]
{
    return reinterpret_cast<const double(*)[3]>(t);
}

// s (the length of T's first column), R (T's 3 x 3 part over s, no
// translation) and the determinant of T's 3 x 3 part.
static void split_transform(const double transform[12], double rotation[12], double *scale, double *det)
{
    derive_transform(as_rows(transform), reinterpret_cast<double(*)[3]>(rotation), scale, det);
}

static bool is_live_standalone(const Gco_data &r)
{
    return r.header && r.he_id >= 0 && r.entity && r.header->usage == 'n';
}

int transform_gco_block(GCO_block_struct *block, const double transform[12])
{
    if (!block || !block->gco_data) return 0;
    double rotation[12], scale, det;
    split_transform(transform, rotation, &scale, &det);
    Gco_data *gd = block->gco_data;
    const int n = block->num_ents;
    for (int i = 0; i < n; ++i)
        if (is_live_standalone(gd[i]) && gd[i].header->entity_type == GCO_GROUP) set_group_member_usage(gd, n, i, 'n');
    int sum = 0;
    for (int i = 0; i < n; ++i)
        if (is_live_standalone(gd[i]) && gd[i].header->entity_type != GCO_GROUP)
            sum += transform_block_entity(gd, n, i, as_rows(transform), as_rows(rotation), scale, det);
    for (int i = 0; i < n; ++i)
        if (is_live_standalone(gd[i]) && gd[i].header->entity_type == GCO_GROUP) set_group_member_usage(gd, n, i, 'g');
    // Placements kept on dittos and designs follow the transformation.
    for (int i = 0; i < n; ++i) {
        Gco_data &r = gd[i];
        if (!r.header || r.he_id < 0 || !r.entity || !r.attributes || !r.attributes->records) continue;
        if (r.header->entity_type != GCO_DITTO && r.header->entity_type != GCO_DESIGN) continue;
        for (int j = 0; j < r.attributes->count; ++j) {
            Gco_attribute *a = &r.attributes->records[j];
            if (a->code != ATTR_PLACEMENT || a->value_type != 'd' || a->count != 13 || !a->values) continue;
            double placement[12];
            for (int k = 0; k < 12; ++k) placement[k] = a->values[k + 1].d;
            if (compose_transforms(as_rows(transform), as_rows(placement), reinterpret_cast<double(*)[3]>(placement)) == 0)
                for (int k = 0; k < 12; ++k) a->values[k + 1].d = placement[k];
        }
    }
    return sum;
}

int transform_detail_entities(Gco_data *gco_data, int count, int detail, const double transform[12])
{
    if (!gco_data || detail < 0 || detail >= count) return -1;
    const Gco_data &r = gco_data[detail];
    if (!r.header || r.header->entity_type != GCO_DETAIL || !r.entity) return -1;
    const Gco_detail *d = static_cast<const Gco_detail *>(r.entity);
    double rotation[12], scale, det;
    split_transform(transform, rotation, &scale, &det);
    int sum = 0;
    bool had_group = false;
    for (int k = 0; d->gco_ids && k < d->num_ents; ++k) {
        int m = d->gco_ids[k];
        if (m < 0 || m >= count) {
            sum -= 1;
            continue;
        }
        if (gco_data[m].header && gco_data[m].header->entity_type == GCO_GROUP) {
            had_group = true;
            sum += transform_group(gco_data, count, m, as_rows(transform));
        } else {
            sum += transform_block_entity(gco_data, count, m, as_rows(transform), as_rows(rotation), scale, det);
        }
    }
    if (had_group)
        for (int k = 0; k < d->num_ents; ++k) {
            int m = d->gco_ids[k];
            if (m >= 0 && m < count && gco_data[m].header && gco_data[m].header->entity_type == GCO_GROUP)
                clear_group_transform_marks(gco_data, count, m);
        }
    return sum;
}

// ---- appearance -------------------------------------------------------------------------------------------

int copy_ditto_appearance(GCO_block_struct *ditto_block, int ditto, GCO_block_struct *target_block, int target)
{
    Gco_data *from = ditto_block->gco_data;
    Gco_data *to = target_block->gco_data;
    int result = 0;
    int first, packed;
    if (get_colour_attribute(from, ditto, &first, &packed) == 0) {
        result = set_colour_attribute(to, target, first, packed);
        const Gco_entity_header *h = to[target].header;
        if (h && (h->entity_type == GCO_BSOLID || h->entity_type == GCO_OPEN_SOLID))
            set_solid_colour(to, target_block->num_ents, target, first, packed);
    }
    static const int parameters[] = {5, 6, 7, 8, 9, 1, 2, 3, 4};
    for (int p : parameters) {
        double value;
        if (get_material_parameter(from, ditto, &value, p) == 0)
            result = set_material_parameter(to, target, COLOUR_FIRST_VALUE, value, p);
    }
    const Gco_attributes *list = from[ditto].attributes;
    for (int j = 0; list && list->records && j < list->count; ++j) {
        const Gco_attribute *a = &list->records[j];
        if (std::strcmp(a->name, "MATERIAL_NAME") != 0) continue;
        const char *text = a->value_type == 't' && a->count > 0 && a->values ? a->values[0].t : nullptr;
        result = add_text_attribute_k_u(to, target, a->code, "MATERIAL_NAME", text, ATTR_UNKNOWN);
        break;
    }
    return result;
}

// ---- nested dittos ------------------------------------------------------------------------------------------

// A growing member list in malloc'ed storage, so that the detail can own it.
struct Member_list {
    int *ids = nullptr;
    int count = 0;
    int room = 0;
    ~Member_list() { std::free(ids); }
    bool add(int id)
    {
        if (count == room) {
            int grown = room > 0 ? 2 * room : 16;
            int *p = static_cast<int *>(std::realloc(ids, sizeof(int) * static_cast<size_t>(grown)));
            if (!p) return false;
            ids = p;
            room = grown;
        }
        ids[count++] = id;
        return true;
    }
};

static int explode_nested(Explosion *x, int detail);

// Places detail e by the ditto m inside the detail being resolved, adding
// the placed entities to list. false when the list cannot grow.
static bool resolve_member_ditto(Explosion *x, int m, int e, Member_list *list)
{
    GCO_block_struct *block = x->block;
    double transform[12];
    build_ditto_transform(&block->gco_data[m], transform);
    if (is_shared_detail(x, e)) {
        GCO_block_struct temp{nullptr, 0, 0, -1};
        if (copy_detail_block(block->gco_data, block->num_ents, e, &temp) != 0) {
            print_progress_error("Error in processing of detail - gco id %d\n", e);
            free_gco_block(&temp);
            x->nested_step_failed = true;
            return list->add(m);  // the ditto stays: its detail could not be placed
        }
        transform_gco_block(&temp, transform);
        const int first_new = block->num_ents;
        if (copy_gco_block(&temp, block) != 0) {
            print_progress_error("Error in copying detail - gco id %d\n", e);
            free_gco_block(&temp);
            x->nested_step_failed = true;
            return list->add(m);
        }
        free_gco_block(&temp);
        for (int id = first_new; id < block->num_ents; ++id) {
            Gco_entity_header *h = block->gco_data[id].header;
            if (!h || h->usage != 'n') continue;
            if (!list->add(id)) return false;
            h->usage = 'g';
            copy_ditto_appearance(block, m, block, id);
        }
    } else {
        if (transform_detail_entities(block->gco_data, block->num_ents, e, transform) != 0) {
            print_progress_error("Error in detail transformation - gco id %d\n", e);
            x->nested_step_failed = true;
        }
        const Gco_detail *inner = detail_data(block, e);
        for (int k = 0; inner && inner->gco_ids && k < inner->num_ents; ++k) {
            int member = inner->gco_ids[k];
            if (!list->add(member)) return false;
            if (member >= 0 && member < block->num_ents) copy_ditto_appearance(block, m, block, member);
        }
        delete_gco_entity(block->gco_data, e);
    }
    delete_ditto(x, m, e);
    return true;
}

static int explode_nested(Explosion *x, int detail)
{
    GCO_block_struct *block = x->block;
    Gco_detail *d = detail_data(block, detail);
    if (!d) return -1;
    if (static_cast<size_t>(detail) >= x->in_progress.size()) x->in_progress.resize(static_cast<size_t>(detail) + 1, 0);
    x->in_progress[static_cast<size_t>(detail)] = 1;
    Member_list list;
    bool had_ditto = false;
    const int n = d->num_ents;
    for (int k = 0; k < n; ++k) {
        // The block may have grown (and moved) since the last member.
        d = detail_data(block, detail);
        int m = d->gco_ids ? d->gco_ids[k] : -1;
        const Gco_ditto *ditto = ditto_data(block, m);
        if (!ditto) {
            if (!list.add(m)) {
                x->in_progress[static_cast<size_t>(detail)] = 0;
                return -1;
            }
            continue;
        }
        int e = ditto->detail;
        bool cycle = e >= 0 && static_cast<size_t>(e) < x->in_progress.size() && x->in_progress[static_cast<size_t>(e)];
        bool ok;
        if (cycle || !detail_data(block, e)) {
            // A detail that places itself, directly or through others, would
            // be expanded without end; a ditto of no detail places nothing.
            if (cycle) print_progress_error("Error - detail %d places itself through ditto %d - ditto kept\n", e, m);
            else print_progress_error("Error in explosion of detail id %d\n", e);
            x->nested_step_failed = true;
            ok = list.add(m);
        } else {
            had_ditto = true;
            // The inner resolution reports its own failed steps; this one
            // goes on with whatever the inner detail holds afterwards.
            if (explode_nested(x, e) != 0) x->nested_step_failed = true;
            ok = resolve_member_ditto(x, m, e, &list);
        }
        if (!ok) {
            x->in_progress[static_cast<size_t>(detail)] = 0;
            return -1;
        }
    }
    x->in_progress[static_cast<size_t>(detail)] = 0;
    if (had_ditto) {
        d = detail_data(block, detail);
        std::free(d->gco_ids);
        d->gco_ids = list.count > 0 ? list.ids : nullptr;
        if (list.count == 0) std::free(list.ids);
        d->num_ents = list.count;
        list.ids = nullptr;
    }
    return 0;
}

int explode_nested_dittos(GCO_block_struct *block, int detail)
{
    if (!block || !block->gco_data) return -1;
    Explosion x;
    begin_explosion(&x, block);
    return explode_nested(&x, detail);
}

// ---- the explosion --------------------------------------------------------------------------------------------

// Places detail d by the standalone ditto i. The ditto is deleted once its
// detail's entities stand in its place; it is kept when they could not be
// brought there, so that nothing of the model is lost silently.
static int explode_standalone_ditto(Explosion *x, int i, int d)
{
    GCO_block_struct *block = x->block;
    int result = 0;
    double transform[12];
    build_ditto_transform(&block->gco_data[i], transform);
    if (is_shared_detail(x, d)) {
        GCO_block_struct temp{nullptr, 0, 0, -1};
        if (copy_detail_block(block->gco_data, block->num_ents, d, &temp) != 0) {
            print_progress_error("Error in processing copy of detail - gco id %d\n", d);
            free_gco_block(&temp);
            return -1;
        }
        transform_gco_block(&temp, transform);
        for (int e = 0; e < temp.num_ents; ++e) {
            const Gco_entity_header *h = temp.gco_data[e].header;
            if (h && h->usage == 'n') copy_ditto_appearance(block, i, &temp, e);
        }
        if (copy_gco_block(&temp, block) != 0) {
            print_progress_error("Error in return copy detail - gco id %d\n", d);
            free_gco_block(&temp);
            return -1;
        }
        free_gco_block(&temp);
        delete_ditto(x, i, d);
        return 0;
    }
    if (transform_detail_entities(block->gco_data, block->num_ents, d, transform) != 0) {
        print_progress_error("Error in detail transformation - gco id %d\n", d);
        result = -1;
    }
    const Gco_detail *detail = detail_data(block, d);
    for (int k = 0; detail->gco_ids && k < detail->num_ents; ++k) set_usage(block, detail->gco_ids[k], 'n');
    for (int k = 0; detail->gco_ids && k < detail->num_ents; ++k) {
        int member = detail->gco_ids[k];
        if (member >= 0 && member < block->num_ents) copy_ditto_appearance(block, i, block, member);
    }
    delete_gco_entity(block->gco_data, d);
    delete_ditto(x, i, d);
    return result;
}

int explode_dittos(GCO_block_struct *block)
{
    if (!block || !block->gco_data) return 0;
    Explosion x;
    begin_explosion(&x, block);
    const int n = block->num_ents;
    int result = 0;
    int exploded = 0;
    for (int i = 0; i < n; ++i) {
        const Gco_data &r = block->gco_data[i];
        if (!r.header || r.header->entity_type != GCO_DITTO || r.header->usage != 'n' || !r.entity) continue;
        int d = static_cast<const Gco_ditto *>(r.entity)->detail;
        if (!detail_data(block, d)) {
            print_progress_error("Error in explosion of detail id %d\n", d);
            result = -1;
            continue;
        }
        ++exploded;
        if (explode_nested(&x, d) != 0) {
            print_progress_error("Error in explosion of detail id %d\n", d);
            result = -1;
        }
        if (explode_standalone_ditto(&x, i, d) != 0) result = -1;
    }
    if (x.nested_step_failed) result = -1;
    if (exploded == 0) return result;

    GCO_block_struct compact{nullptr, 0, 0, block->read_leg_code};
    if (copy_move_block_gco_block(block, &compact) != 0) {
        free_gco_block(&compact);
        return -1;
    }
    free_gco_block(block);
    block->gco_data = compact.gco_data;
    block->num_ents = compact.num_ents;
    block->nalloc = compact.nalloc;
    return result;
}
