// Division of a smart solid's history: a fillet or chamfer operation whose
// values differ from edge to edge, and a thickness whose constraints carry
// different offsets, become one operation per value, each on its own copy
// of the feature primitive, inserted after the divided one with the later
// references of the history renumbered.
//
// Operands come from a history read from the file: a feature operand that
// is not a feature primitive of the operation's kind in the block is
// passed over, and every edge, vertex and face id is checked before use.
// The renumbering is one pass over the later nodes per divided operation;
// the tangent chains are searched among the edges of one feature only.
#include "catia4/read/cat_features.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_solids.h"
#include "catia4/read/cat_walk_internal.h"
#include "gco/features.h"
#include "gco/topology.h"
#include "runtime/progress.h"

namespace {

constexpr int OP_FILLET = 11, OP_CHAMFER = 13, OP_THICK = 28;

bool tracing()
{
    return cat_debug_level == 21;
}

Gco_csol *csol_of(GCO_block_struct *block, int csol_id)
{
    if (csol_id < 0 || csol_id >= block->num_ents) return nullptr;
    const Gco_data &d = block->gco_data[csol_id];
    if (!d.header || d.header->entity_type != GCO_CSOL || !d.entity) return nullptr;
    auto *csol = static_cast<Gco_csol *>(d.entity);
    return csol->nodes && csol->node_values && csol->count > 0 ? csol : nullptr;
}

// The feature record of the psol at an id when it is of the kind asked.
void *feature_record(GCO_block_struct *block, int id, int kind)
{
    if (id <= 0 || id >= block->num_ents) return nullptr;
    const Gco_data &d = block->gco_data[id];
    if (!d.header || d.header->entity_type != GCO_PSOL || !d.entity) return nullptr;
    const auto *psol = static_cast<const Gco_psol *>(d.entity);
    if (psol->kind != kind || !psol->data || !*static_cast<Gco_feature_info *const *>(psol->data)) return nullptr;
    return psol->data;
}

const Gco_edge *edge_at(const GCO_block_struct *block, int id)
{
    if (id < 0 || id >= block->num_ents) return nullptr;
    const Gco_data &d = block->gco_data[id];
    if (!d.header || d.header->entity_type != GCO_EDGE || !d.entity) return nullptr;
    return static_cast<const Gco_edge *>(d.entity);
}

// A copy of the entity in a new slot at the end of the block; the copy's
// id, or -1 with *result the copy's failure.
int copy_to_new_slot(GCO_block_struct *block, int source, int *result)
{
    if (!reserve_block_slots(block, 1)) {
        *result = -1;
        return -1;
    }
    const int slot = block->num_ents;
    *result = copy_gco_data_entity(block->gco_data, source, block->gco_data, slot);
    if (*result != 0) {
        release_gco_slot(block->gco_data, slot);
        return -1;
    }
    ++block->num_ents;
    return slot;
}

void release_copies(GCO_block_struct *block, const std::vector<int> &copies)
{
    for (auto it = copies.rbegin(); it != copies.rend(); ++it) {
        release_gco_slot(block->gco_data, *it);
        if (*it == block->num_ents - 1) --block->num_ents;
    }
}

// A copy of the feature for one more portion, listed in copies; -1 with
// the operation's copies released when it cannot be made, so that the
// operation stays whole rather than lose the edges or faces of a value.
int add_portion_copy(GCO_block_struct *block, int feature, std::vector<int> &copies, int *ier)
{
    int result = 0;
    const int copy = copy_to_new_slot(block, feature, &result);
    *ier = result;
    if (copy < 0) {
        release_copies(block, copies);
        return -1;
    }
    copies.push_back(copy);
    return copy;
}

// New nodes i+1 .. i+m after node i, one per copy, each applying the
// operation to the node before it; later references move on by m, so that
// a reference to node i now names the last new node. False without memory.
bool insert_history_nodes(Gco_csol *csol, int i, const std::vector<int> &copies)
{
    const int m = static_cast<int>(copies.size());
    if (m == 0) return true;
    const int count = csol->count + m;
    auto *nodes = static_cast<int *>(std::realloc(csol->nodes, sizeof(int) * 3 * static_cast<size_t>(count + 1)));
    if (!nodes) return false;
    csol->nodes = nodes;
    auto *values = static_cast<int *>(std::realloc(csol->node_values, sizeof(int) * static_cast<size_t>(count + 1)));
    if (!values) return false;
    csol->node_values = values;
    if (tracing()) print_progress_debug("<FEAT> : Adding %d new lines of history\n", m);
    for (int j = csol->count - 1; j > i; --j) {
        for (int w = 0; w < 3; ++w) nodes[3 * (j + m) + w] = nodes[3 * j + w];
        values[j + m] = values[j];
        for (int w = 1; w < 3; ++w)
            if (nodes[3 * (j + m) + w] <= -(i + 1)) nodes[3 * (j + m) + w] -= m;
    }
    const int code = nodes[3 * i];
    for (int p = 1; p <= m; ++p) {
        nodes[3 * (i + p)] = code;
        nodes[3 * (i + p) + 1] = -(i + p);
        nodes[3 * (i + p) + 2] = copies[static_cast<size_t>(p - 1)];
        values[i + p] = 1;
    }
    nodes[3 * count] = nodes[3 * count + 1] = nodes[3 * count + 2] = 0;
    values[count] = 0;
    csol->count = count;
    return true;
}

char *value_text(const char *format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return gco_strdup(text);
}

void set_param(Gco_param *param, double value)
{
    char *text = value_text("%f", value);
    if (!text) return;
    std::free(param->text);
    param->text = text;
    param->value = value;
}

// ---- fillet and chamfer values ------------------------------------------------------------------

struct Value {
    double v1, v2, angle;
    bool operator==(const Value &o) const { return v1 == o.v1 && v2 == o.v2 && angle == o.angle; }
};

// Largest first by the first value, exchanging as the values are compared;
// a chamfer's runs of equal first offsets then by second offset or angle.
void sort_values(std::vector<Value> &values, std::vector<int> &order, bool chamfer)
{
    const int n = static_cast<int>(values.size());
    auto exchange = [&](int r, int p) {
        std::swap(values[static_cast<size_t>(r)], values[static_cast<size_t>(p)]);
        std::swap(order[static_cast<size_t>(r)], order[static_cast<size_t>(p)]);
    };
    for (int r = 0; r < n - 1; ++r)
        for (int p = r + 1; p < n; ++p)
            if (values[static_cast<size_t>(p)].v1 > values[static_cast<size_t>(r)].v1) exchange(r, p);
    if (!chamfer) return;
    int start = 0;
    for (int r = 0; r < n; ++r) {
        if (r < n - 1 && !(values[static_cast<size_t>(r)].v1 > values[static_cast<size_t>(r + 1)].v1)) continue;
        for (int a = start; a < r; ++a)
            for (int p = a + 1; p <= r; ++p) {
                const Value &vp = values[static_cast<size_t>(p)], &va = values[static_cast<size_t>(a)];
                if (vp.v2 > va.v2 || vp.angle > va.angle) exchange(a, p);
            }
        start = r + 1;
    }
}

void write_value(GCO_block_struct *block, int id, bool chamfer, const Value &v)
{
    if (chamfer) {
        auto *c = static_cast<Gco_pchmf *>(feature_record(block, id, PSOL_CHAMFER));
        if (!c) return;
        c->int1 = v.v1 == v.v2 ? 1 : (v.angle > 0.0 ? 3 : 2);
        set_param(&c->param1, v.v1);
        set_param(&c->param2, v.v2);
        set_param(&c->param3, v.angle);
        if (tracing())
            print_progress_debug("<FEAT> : Chamfer %d Offset1 %f Offset2 %f Offset Angle %f \n", id, v.v1, v.v2,
                                 v.angle);
    } else {
        auto *f = static_cast<Gco_pfill *>(feature_record(block, id, PSOL_FILLET));
        if (!f) return;
        set_param(&f->param1, v.v1);
        if (tracing()) print_progress_debug("<FEAT> : Fillet %d Radius %f \n", id, v.v1);
    }
}

bool values_divide(const fillet_chamfer_node *node, bool chamfer, const Gco_feature_info *info,
                   std::vector<Value> *values)
{
    const int n = node->nvalues;
    if (n < 2 || info->nedges < n) return false;
    if (chamfer ? !node->offsets1 || !node->offsets2 || !node->angles : !node->radii) return false;
    for (int k = 0; k < node->nnumbers; ++k)
        if (!node->numbers || node->numbers[k] != 1) return false;
    values->clear();
    for (int k = 0; k < n; ++k)
        values->push_back(chamfer ? Value{node->offsets1[k], node->offsets2[k], node->angles[k]}
                                  : Value{node->radii[k], 0.0, 0.0});
    for (int k = 0; k + 1 < n; ++k)
        if (!((*values)[static_cast<size_t>(k)] == (*values)[static_cast<size_t>(k + 1)])) return true;
    return false;
}

// Writes the sorted order back into the node's arrays.
void store_sorted(fillet_chamfer_node *node, bool chamfer, const std::vector<Value> &values)
{
    for (size_t k = 0; k < values.size(); ++k) {
        if (chamfer) {
            node->offsets1[k] = values[k].v1;
            node->offsets2[k] = values[k].v2;
            node->angles[k] = values[k].angle;
        } else {
            node->radii[k] = values[k].v1;
        }
    }
}

bool replace_list(int **list, int *count, const std::vector<int> &values)
{
    int *copy = nullptr;
    if (!values.empty()) {
        copy = static_cast<int *>(std::malloc(sizeof(int) * values.size()));
        if (!copy) return false;
        std::memcpy(copy, values.data(), sizeof(int) * values.size());
    }
    std::free(*list);
    *list = copy;
    *count = static_cast<int>(values.size());
    return true;
}

// The edges of every portion: the picked edge of each of its values and the
// tangent chains on both sides of it.
void share_edges(GCO_block_struct *block, const std::vector<int> &portion_ids, const std::vector<int> &portion_of,
                 const std::vector<int> &order, const std::vector<int> &edges, const std::vector<int> &faces, int n)
{
    const bool with_faces = faces.size() == edges.size();
    const int ntangents = static_cast<int>(edges.size()) - n;
    const int *tangents = edges.data() + n;
    std::vector<unsigned char> taken(edges.size(), 0);
    for (size_t p = 0; p < portion_ids.size(); ++p) {
        std::vector<int> own_edges, own_faces;
        auto add = [&](int k, const char *what) {
            own_edges.push_back(edges[static_cast<size_t>(k)]);
            if (with_faces) own_faces.push_back(faces[static_cast<size_t>(k)]);
            if (!tracing()) return;
            if (with_faces)
                print_progress_debug("<FEAT> : %s Edge %d (face %d) added to portion %d \n", what,
                                     edges[static_cast<size_t>(k)], faces[static_cast<size_t>(k)], static_cast<int>(p));
            else
                print_progress_debug("<FEAT> : %s Edge %d added to portion %d \n", what, edges[static_cast<size_t>(k)],
                                     static_cast<int>(p));
        };
        for (size_t r = 0; r < order.size(); ++r) {
            if (portion_of[r] != static_cast<int>(p)) continue;
            const int picked = order[r];
            add(picked, "Picked");
            taken[static_cast<size_t>(picked)] = 1;
            for (int side = 0; side < 2; ++side) {
                int from = edges[static_cast<size_t>(picked)];
                for (int t; (t = next_tangent_edge(block, from, ntangents, tangents, taken.data() + n)) >= 0;) {
                    add(n + t, "Tangential");
                    from = tangents[t];
                }
            }
        }
        Gco_feature_info *info = feature_info_of(block->gco_data, portion_ids[p]);
        if (!info) continue;
        replace_list(&info->edges, &info->nedges, own_edges);
        if (with_faces) replace_list(&info->faces2, &info->nfaces2, own_faces);
    }
    for (size_t k = 0; k < edges.size(); ++k)
        if (!taken[k] && tracing()) print_progress_debug("<FEAT> : Unattached Edge %d being ignored \n", edges[k]);
}

// One fillet or chamfer operation divided; false when the pass must end.
bool divide_fillet_chamfer(GCO_block_struct *block, Gco_csol *csol, int *i, int *ier)
{
    const int code = csol->nodes[3 * *i];
    const bool chamfer = code == OP_CHAMFER;
    const int feature = csol->nodes[3 * *i + 2];
    if (tracing())
        print_progress_debug(chamfer ? "<FEAT> : Post Processing Chamfer %d \n" : "<FEAT> : Post Processing Fillet %d \n",
                             feature);
    fillet_chamfer_node *node = find_fillet_chamfer_node(feature);
    if (!node) {
        *ier = -1;
        return false;
    }
    const Gco_feature_info *info =
        feature_record(block, feature, chamfer ? PSOL_CHAMFER : PSOL_FILLET) ? feature_info_of(block->gco_data, feature)
                                                                             : nullptr;
    std::vector<Value> values;
    if (!info || !values_divide(node, chamfer, info, &values)) return true;
    if (tracing()) {
        print_progress_debug(chamfer ? "<FEAT> : Chamfer offset values are different and match no. of edges\n"
                                     : "<FEAT> : Fillet radius values are different and match no. of edges\n");
        print_progress_debug(chamfer ? "<FEAT> : Chamfer will be divided into separate operations\n"
                                     : "<FEAT> : Fillet will be divided into separate operations\n");
    }
    const int n = static_cast<int>(values.size());
    std::vector<int> order(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) order[static_cast<size_t>(k)] = k;
    sort_values(values, order, chamfer);
    store_sorted(node, chamfer, values);
    const std::vector<int> edges(info->edges, info->edges + info->nedges);
    const std::vector<int> faces = info->nfaces2 == info->nedges && info->faces2
                                       ? std::vector<int>(info->faces2, info->faces2 + info->nfaces2)
                                       : std::vector<int>{};
    // Portions: runs of equal values; every portion after the first on a copy.
    std::vector<int> portion_of(static_cast<size_t>(n), 0), portion_ids{feature}, copies;
    for (int r = 0; r + 1 < n; ++r) {
        if (values[static_cast<size_t>(r + 1)] == values[static_cast<size_t>(r)]) {
            portion_of[static_cast<size_t>(r + 1)] = portion_of[static_cast<size_t>(r)];
            continue;
        }
        const int copy = add_portion_copy(block, feature, copies, ier);
        if (copy < 0) return true;
        portion_ids.push_back(copy);
        portion_of[static_cast<size_t>(r + 1)] = static_cast<int>(portion_ids.size()) - 1;
    }
    for (size_t p = 0; p < portion_ids.size(); ++p)
        for (int r = 0; r < n; ++r)
            if (portion_of[static_cast<size_t>(r)] == static_cast<int>(p)) {
                write_value(block, portion_ids[p], chamfer, values[static_cast<size_t>(r)]);
                break;
            }
    share_edges(block, portion_ids, portion_of, order, edges, faces, n);
    if (!insert_history_nodes(csol, *i, copies)) {
        *ier = CAT_IER_NO_MEMORY;
        return false;
    }
    *i += static_cast<int>(copies.size());
    return true;
}

// ---- thickness ----------------------------------------------------------------------------------

// Keeps the parents (with their second entries, offsets and texts) that
// the test keeps, in order.
template <typename Keep>
void filter_parents(Gco_pthck *thick, Keep keep)
{
    Gco_feature_info *info = thick->finfo;
    int kept = 0;
    for (int k = 0; k < info->nfaces; ++k) {
        if (!keep(k)) {
            if (thick->texts) std::free(thick->texts[k]);
            continue;
        }
        info->faces[kept] = info->faces[k];
        if (info->face_values) info->face_values[kept] = info->face_values[k];
        if (thick->values) thick->values[kept] = thick->values[k];
        if (thick->texts) thick->texts[kept] = thick->texts[k];
        ++kept;
    }
    info->nfaces = kept;
}

// One thickness operation divided; false with *ier when the pass must end.
bool divide_thickness(GCO_block_struct *block, Gco_csol *csol, int *i, int *ier)
{
    const int feature = csol->nodes[3 * *i + 2];
    if (!feature_record(block, feature, PSOL_THICKNESS)) return true;
    const int model = 0;
    const int element = block->gco_data[feature].he_id;
    int c = 0, code = 0;
    girsec(&model, &element, &c, &code);
    if (code != 0) {
        print_progress_error("ERROR  : %d (girsec) - reading thickness %d\n", code, element);
        *ier = code;
        return false;
    }
    if (tracing()) print_progress_debug("<FEAT> : Thickness %d nbcst = %d \n", element, c);
    std::vector<double> offsets(static_cast<size_t>(c));
    std::vector<int> stacks(static_cast<size_t>(c));
    int propagation = 0;
    girseg(&model, &element, &c, &propagation, offsets.data(), stacks.data(), &code);
    if (code != 0) {
        print_progress_error("ERROR  : %d (girseg) - reading thickness constraints\n", code);
        *ier = code;
        return false;
    }
    if (tracing()) {
        print_progress_debug("<FEAT> : Thickness %d : propag %d : Offsets : ", element, propagation);
        for (const double o : offsets) print_progress_continue("%f ", o);
        print_progress_continue("\n");
    }
    if (c <= 1) return true;
    std::vector<double> distinct;
    for (const double o : offsets) {
        bool seen = false;
        for (const double d : distinct) seen = seen || d == o;
        if (!seen) distinct.push_back(o);
    }
    std::vector<int> copies;
    // Face k takes the offset of constraint k; a face past the last
    // constraint has none and stays with the feature.
    auto offset_is = [&](int k, double d) { return k < c && offsets[static_cast<size_t>(k)] == d; };
    for (size_t j = 1; j < distinct.size(); ++j) {
        const int copy = add_portion_copy(block, feature, copies, ier);
        if (copy < 0) return true;
        auto *thick = static_cast<Gco_pthck *>(feature_record(block, copy, PSOL_THICKNESS));
        if (!thick) continue;
        const double d = distinct[j];
        if (thick->values && thick->texts && thick->finfo->nfaces > 0) {
            char *text = value_text("%.16g", d);
            if (text) {
                std::free(thick->texts[0]);
                thick->texts[0] = text;
                thick->values[0] = d;
            }
        }
        if (tracing()) print_progress_debug("<FEAT> : Thickness %d Offset %f \n", copy, d);
        filter_parents(thick, [&](int k) { return offset_is(k, d); });
    }
    auto *own = static_cast<Gco_pthck *>(feature_record(block, feature, PSOL_THICKNESS));
    if (own) filter_parents(own, [&](int k) { return k >= c || offset_is(k, distinct[0]); });
    if (!insert_history_nodes(csol, *i, copies)) {
        *ier = CAT_IER_NO_MEMORY;
        return false;
    }
    *i += static_cast<int>(copies.size());
    return true;
}

}  // namespace

// ---- the passes ----------------------------------------------------------------------------------------

int next_tangent_edge(const GCO_block_struct *block, int edge, int count, const int *candidates, unsigned char *taken)
{
    const Gco_edge *e = edge_at(block, edge);
    if (!e) return -1;
    for (int end = 0; end < 2; ++end) {
        const int vertex = e->vertid[end];
        for (int k = 0; k < count; ++k) {
            if (taken[k]) continue;
            const Gco_edge *c = edge_at(block, candidates[k]);
            if (c && (c->vertid[0] == vertex || c->vertid[1] == vertex)) {
                taken[k] = 1;
                return k;
            }
        }
    }
    return -1;
}

void post_process_fillets_chamfers(GCO_block_struct *block, int csol_id, int *ier)
{
    *ier = 0;
    Gco_csol *csol = csol_of(block, csol_id);
    for (int i = 0; csol && i < csol->count; ++i) {
        const int code = csol->nodes[3 * i];
        if ((code == OP_FILLET || code == OP_CHAMFER) && !divide_fillet_chamfer(block, csol, &i, ier)) return;
    }
}

void post_process_thickness(GCO_block_struct *block, int csol_id, int *ier)
{
    *ier = 0;
    Gco_csol *csol = csol_of(block, csol_id);
    for (int i = 0; csol && i < csol->count; ++i)
        if (csol->nodes[3 * i] == OP_THICK && !divide_thickness(block, csol, &i, ier)) return;
}
