// Fillet features of smart CSG solids: the fillet data sub-record decoded
// into result stacks the way the CATIA V4 query gives them, the constant
// fillet reader that makes a fillet primitive and records its values for
// the history division, and the variable fillet reader.
//
// Group and item counts come from the file: every item is read only inside
// the sub-record, and a count that leads past it fails the fillet as data
// that cannot be read.
#include "catia4/read/cat_features.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_solids.h"
#include "gco/features.h"
#include "gco/param_records.h"
#include "gco/topology.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

// Decodes the fillet sub-record of a CATIA V4 solid into three stacks (radius values, item counts
// per group, item kinds) and builds fillet primitives from them in a GCO block. The constant
// reader has the stacks filled, reads them back into vectors, copies these to a node registered
// under the new entity id, then stores a primitive with the first radius and resolves its edge
// picks. The variable reader gathers one fillet edge per constraint and answers NOT_VARIABLE when
// no constraint turns out to be variable. Both readers take the next entity id from *num_ents, and
// errors travel through *ier, where 0 means success.
constexpr int ITEM_SIZE = 32;
constexpr int LONG_ITEM_SIZE = 56;   // kind 9: two further reals and an integer
constexpr int SHORT_ITEM_SIZE = 4;   // kind 1 with flag 2: no radius
constexpr int LONG_ITEM_KIND = 9;
// A variable fillet without a variable constraint is read as a constant one.
constexpr int NOT_VARIABLE = -99;

// Tracing is on at exactly level 21; a higher debug level does not switch it on.
bool tracing()
{
    return cat_debug_level == 21;
}

// Pushes the values of a list onto a new stack (0 stays when the list is
// empty); the push status.
template <typename T>
int push_all(const std::vector<T> &values, int *stack)
{
    // Stops at the first failed push. What was pushed before stays on the stack, so the caller
    // still has to delete it.
    for (const T &v : values) {
        const int r = cat_stack_push(static_cast<int>(sizeof(T)), stack, &v);
        if (r != 0) return r;
    }
    return 0;
}

// The elements of a stack; the status of the query that failed, its kind
// in *failed (1 the count, 2 an element).
template <typename T>
int read_stack(int stack, std::vector<T> *out, int *failed)
{
    int length = 0, count = 0, status = 0;
    cat_stack_info(&stack, &length, &count, &status);
    // The element length must match T before anything is copied, because cat_stack_element writes
    // straight into the vector's storage. An empty stack skips the length test, since it has no
    // element to overrun.
    if (status != 0 || (count > 0 && length != static_cast<int>(sizeof(T)))) {
        *failed = 1;
        // A length mismatch comes with a query status of 0, so 197 is returned in its place to
        // keep the caller from taking it as success.
        return status != 0 ? status : 197;
    }
    out->assign(static_cast<size_t>(count > 0 ? count : 0), T{});
    // Stack elements count from 1, vector elements from 0.
    for (int n = 1; n <= count; ++n) {
        cat_stack_element(&stack, &n, &(*out)[static_cast<size_t>(n - 1)], &status);
        if (status != 0) {
            *failed = 2;
            return status;
        }
    }
    return 0;
}

// The format is applied to one value at a time, so its conversion must fit T: %d for int lists, %f
// for double lists.
template <typename T>
void trace_list(const char *head, const std::vector<T> &values, const char *format)
{
    if (!tracing()) return;
    print_progress_debug("%s", head);
    for (const T &v : values) print_progress_continue(format, v);
    print_progress_continue("\n");
}

void delete_stack(int stack)
{
    // Stack number 0 would delete every stack of the store.
    if (stack == 0) return;
    // The status of the deletion is dropped: this is cleanup, and it must not replace the error
    // the caller is already returning.
    int status = 0;
    cat_stack_delete(&stack, &status);
}

// ---- queries of a variable fillet ---------------------------------------------------------------
// This system does not emulate the CATIA V4 queries of a variable fillet's
// blocks and constraints: they answer success and no blocks, so that the
// constant reader reads every fillet.

int query_fillet_blocks(int fillet, int *count)
{
    (void)fillet;
    *count = 0;
    // With zero blocks neither loop of read_feat_var_fillet runs, its variable flag stays false
    // and the call ends with NOT_VARIABLE.
    return 0;
}

int query_fillet_block(int fillet, int block, int *constraints, int *propagation)
{
    (void)fillet;
    (void)block;
    *constraints = 0;
    *propagation = 0;
    return 0;
}

// The members from radii on, and definition, are stack numbers, with 0 for no stack. nradii is
// only traced; the number of points comes from the length of the radii stack.
struct Fillet_constraint {
    int type = 0, definition = 0, nradii = 0, radii = 0, lambdas = 0, tangency_types = 0, tangents = 0;
};

int query_fillet_constraint(int fillet, int block, int constraint, Fillet_constraint *c)
{
    (void)fillet;
    (void)block;
    (void)constraint;
    *c = Fillet_constraint{};
    return 0;
}

// Types 5 and 9 share kind 2. Any type outside 5 to 9 gives kind 1, the one kind that does not
// mark the fillet as variable.
int fillet_edge_kind(int type)
{
    switch (type) {
    case 5: return 2;
    case 6: return 3;
    case 7: return 4;
    case 8: return 5;
    case 9: return 2;
    default: return 1;
    }
}

// One stack of a variable fillet's constraint into values; reports and
// gives the failing status.
template <typename T>
int read_constraint_stack(int stack, int fillet, std::vector<T> *values, const char *head, const char *format,
                          const char *count_error, const char *value_error)
{
    // A missing stack is no error: the list stays empty and the caller falls back to its defaults.
    if (stack == 0) return 0;
    int failed = 0;
    const int r = read_stack(stack, values, &failed);
    if (r != 0) {
        print_progress_error(failed == 1 ? count_error : value_error, r, fillet);
        return r;
    }
    if (tracing()) {
        // Here the head is itself a format and must hold one %d for the size, unlike the head of
        // trace_list, which is printed as plain text.
        print_progress_debug(head, static_cast<int>(values->size()));
        for (const T &v : *values) print_progress_continue(format, v);
        print_progress_continue("\n");
    }
    return 0;
}

void free_fillet_edges(std::vector<Gco_fillet_edge *> &edges)
{
    // Iterates by reference because free_fillet_edge takes the address of the pointer.
    for (Gco_fillet_edge *&e : edges) free_fillet_edge(&e);
    edges.clear();
}

// One constraint of a variable fillet as a fillet edge; the failing status.
int read_variable_constraint(int fillet, int b, int k, bool *variable, std::vector<Gco_fillet_edge *> *edges)
{
    Fillet_constraint c;
    int r = query_fillet_constraint(fillet, b, k, &c);
    if (r != 0) {
        print_progress_error("ERROR  : %d - reading fillet values for fillet %d\n", r, fillet);
        return r;
    }
    if (tracing()) {
        print_progress_debug("<FEAT> : Fillet Constraint %d : Type %d : Def Stack %d : No. of Radii %d\n", k, c.type,
                             c.definition, c.nradii);
        print_progress_debug(
            "<FEAT> : Fillet Constraint %d : Radii Stack %d : Lambda stack %d : Tangency type stack %d : Tangent "
            "stack %d\n",
            k, c.radii, c.lambdas, c.tangency_types, c.tangents);
    }
    const int kind = fillet_edge_kind(c.type);
    // The flag is only ever raised, so a single constraint of another kind makes the whole fillet
    // variable, whatever the constraints after it are.
    if (kind != 1) *variable = true;
    std::vector<int> definition, tangency_types;
    std::vector<double> radii, lambdas, tangents;
    // The chain stops at the first list that fails, with its status left in r. The failure has
    // already been reported by read_constraint_stack, so it is only passed on.
    if ((r = read_constraint_stack(c.definition, fillet, &definition, "<FEAT> : Fillet Definition Elements (%d) :",
                                   " %d ", "ERROR  : %d - reading fillet definition stack for fillet %d\n",
                                   "ERROR  : %d - reading definition stack for fillet %d\n")) != 0 ||
        (r = read_constraint_stack(c.radii, fillet, &radii, "<FEAT> : Fillet Radius Values (%d) :", " %f ",
                                   "ERROR  : %d - reading fillet radius stack for fillet %d\n",
                                   "ERROR  : %d - reading fillet radius values for fillet %d\n")) != 0 ||
        (r = read_constraint_stack(c.lambdas, fillet, &lambdas, "<FEAT> : Fillet Lambda Values (%d) :", " %f ",
                                   "ERROR  : %d - reading fillet lambda stack for fillet %d\n",
                                   "ERROR  : %d - reading fillet lambda values for fillet %d\n")) != 0 ||
        (r = read_constraint_stack(c.tangency_types, fillet, &tangency_types,
                                   "<FEAT> : Fillet Tangency Type (%d) :", " %d ",
                                   "ERROR  : %d - reading fillet tangency type stack for fillet %d\n",
                                   "ERROR  : %d - reading fillet tangency type  values for fillet %d\n")) != 0 ||
        (r = read_constraint_stack(c.tangents, fillet, &tangents, "<FEAT> : Fillet Tangency Values (%d) :", " %f ",
                                   "ERROR  : %d - reading fillet tangency stack for fillet %d\n",
                                   "ERROR  : %d - reading fillet tangency values for fillet %d\n")) != 0)
        return r;
    // One point per radius; the other lists fill the points by position.
    std::vector<Gco_fillet_point *> points;
    // The radii decide the number of points. With radii 5 and 8 and the single lambda 0.5, the
    // first point gets lambda 0.5 and the second 0.0; lambdas beyond the last radius are ignored.
    for (size_t i = 0; i < radii.size(); ++i) {
        const double lambda = i < lambdas.size() ? lambdas[i] : 0.0;
        const int tangency_type = i < tangency_types.size() ? tangency_types[i] : 0;
        const double tangent = i < tangents.size() ? tangents[i] : 0.0;
        points.push_back(create_fillet_point(GCO_CREATE_PSOL, radii[i], format_value(radii[i]).text, lambda,
                                             tangency_type, tangent));
    }
    const int npoints = static_cast<int>(points.size());
    edges->push_back(create_fillet_edge(GCO_CREATE_PSOL, kind, 0, 0, 0.0, nullptr, 0.0, nullptr, npoints,
                                        points.data()));
    // The points are still owned here after the edge is made, and are freed whether or not that
    // succeeded.
    for (Gco_fillet_point *&p : points) free_fillet_point(&p);
    return 0;
}

}  // namespace

// ---- the fillet data sub-record -------------------------------------------------------------------

void read_fillet_stacks(int model, int fillet, int *radius_stack, int *number_stack, int *edge_stack, int *ier)
{
    (void)model;
    *ier = 0;
    *radius_stack = *number_stack = *edge_stack = 0;
    const Feature_subrecord data(relim_index_address(fillet), FEATURE_DATA_KIND);
    int groups = 0;
    // A negative count is refused along with an unreadable one, as it would otherwise pass for a
    // fillet without groups.
    if (!data.word(GROUPS_AT, &groups) || groups < 0) {
        *ier = VALUES_UNREAD;
        return;
    }
    // Each further value of a long item has its own list, so that they can be appended behind all
    // radii afterwards. The integers are held as doubles because a stack has one element length.
    std::vector<double> radii, seconds, integers, thirds;
    std::vector<int> numbers, kinds;
    // The offset is 64 bits wide since it grows with counts taken from the file.
    long long at = FIRST_GROUP_AT;
    for (int g = 0; g < groups; ++g) {
        int items = 0;
        if (!data.half(at + 2, &items) || items < 0) {
            *ier = VALUES_UNREAD;
            return;
        }
        // One entry per group, and a group without items is entered as 0.
        numbers.push_back(items);
        at += GROUP_HEAD;
        for (int i = 0; i < items; ++i) {
            int kind = 0, flag = 0;
            if (!data.half(at + 2, &kind) || !data.half(at + 4, &flag)) {
                *ier = VALUES_UNREAD;
                return;
            }
            // The list is capped at the number of groups but filled item by item: with two groups
            // of 3 and 1 items it holds the kinds of the first two items of the first group.
            if (static_cast<int>(kinds.size()) < groups) kinds.push_back(kind);
            // Such an item still counts in its group's number and may enter the kinds, so there
            // can be fewer radii than items.
            if (kind == 1 && flag == 2) {
                at += SHORT_ITEM_SIZE;
                continue;
            }
            double radius = 0.0;
            // The radius fills the last 8 bytes of an ordinary item, from 24 to 32. A long item
            // has it in the same place and goes on behind it.
            if (!data.real(at + 24, &radius)) {
                *ier = VALUES_UNREAD;
                return;
            }
            radii.push_back(radius);
            if (kind == LONG_ITEM_KIND) {
                double second = 0.0, third = 0.0;
                int integer = 0;
                // The integer at 40 is followed by a gap up to 48, where the third real starts;
                // that real ends at 56, the size of a long item.
                if (!data.real(at + 32, &second) || !data.word(at + 40, &integer) || !data.real(at + 48, &third)) {
                    *ier = VALUES_UNREAD;
                    return;
                }
                seconds.push_back(second);
                integers.push_back(integer);
                thirds.push_back(third);
                at += LONG_ITEM_SIZE;
            } else {
                at += ITEM_SIZE;
            }
        }
    }
    // The further values of long items follow the radii on the radius stack.
    radii.insert(radii.end(), seconds.begin(), seconds.end());
    // The order is by value, not by item: two long items give r1 r2 s1 s2 i1 i2 t1 t2.
    radii.insert(radii.end(), integers.begin(), integers.end());
    radii.insert(radii.end(), thirds.begin(), thirds.end());
    // Nothing is pushed until the whole sub-record has been decoded, so unreadable data leaves all
    // three stack numbers at 0. A failed push can leave stacks behind for the caller to delete.
    int r = push_all(radii, radius_stack);
    if (r == 0) r = push_all(numbers, number_stack);
    if (r == 0) r = push_all(kinds, edge_stack);
    if (r != 0) *ier = r;
}

// ---- constant fillets ---------------------------------------------------------------------------------

void read_feat_fillet(int model, int solid, int primitive, const double *trasfc, const double *traspa,
                      int *gco_ids, GCO_block_struct *block, int *num_ents, int *gco_id, int *ier)
{
    (void)trasfc;
    (void)traspa;
    block->num_ents = *num_ents;
    *gco_id = block->num_ents;
    // The node is registered under the id the primitive is about to take, which is how the history
    // division finds it again from the operation's operand.
    fillet_chamfer_node *node = append_fillet_chamfer_node(1, *gco_id);
    int radius_stack = 0, number_stack = 0, edge_stack = 0;
    std::vector<double> radii;
    std::vector<int> numbers, edges;
    *ier = node ? 0 : CAT_IER_NO_MEMORY;
    if (*ier == 0) read_fillet_stacks(model, primitive, &radius_stack, &number_stack, &edge_stack, ier);
    if (*ier != 0) print_progress_error("ERROR  : %d - reading fillet values for fillet %d\n", *ier, primitive);
    int failed = 0;
    if (*ier == 0 && radius_stack != 0 && (*ier = read_stack(radius_stack, &radii, &failed)) != 0)
        print_progress_error(failed == 1 ? "ERROR  : %d - reading fillet radius stack for fillet %d\n"
                                         : "ERROR  : %d - reading fillet radius values for fillet %d\n",
                             *ier, primitive);
    // A fillet without a radius has no value to give its record.
    if (*ier == 0 && radii.empty()) {
        *ier = VALUES_UNREAD;
        print_progress_error("ERROR  : %d - reading fillet values for fillet %d\n", *ier, primitive);
    }
    if (*ier == 0) {
        trace_list("<FEAT> : Fillet Radius Values :", radii, " %f ");
        // Each list is read only if the one before it succeeded, so *ier keeps the first failure.
        if (number_stack != 0 && (*ier = read_stack(number_stack, &numbers, &failed)) != 0)
            print_progress_error(failed == 1 ? "ERROR  : %d - reading fillet number stack for fillet %d\n"
                                             : "ERROR  : %d - reading fillet number values for fillet %d\n",
                                 *ier, primitive);
    }
    if (*ier == 0) {
        trace_list("<FEAT> : Fillet Number Values :", numbers, " %d ");
        if (edge_stack != 0 && (*ier = read_stack(edge_stack, &edges, &failed)) != 0)
            print_progress_error(failed == 1 ? "ERROR  : %d - reading fillet edge stack for fillet %d\n"
                                             : "ERROR  : %d - reading fillet edge values for fillet %d\n",
                                 *ier, primitive);
    }
    if (node) {
        // The node keeps what was read, even for a fillet that fails.
        auto copy_out = [](const auto &values, auto **list, int *count) {
            using T = typename std::decay_t<decltype(values)>::value_type;
            // An empty list leaves the node's pointer and count as they were.
            if (values.empty()) return;
            *list = static_cast<T *>(std::malloc(sizeof(T) * values.size()));
            // The count is set only after the allocation succeeds, so it does not announce an
            // array that is not there.
            if (!*list) return;
            std::memcpy(*list, values.data(), sizeof(T) * values.size());
            *count = static_cast<int>(values.size());
        };
        // nvalues counts the whole radius stack, further values included: one item of kind 9 gives
        // 4. The history division compares this count with the number of edges.
        copy_out(radii, &node->radii, &node->nvalues);
        copy_out(numbers, &node->numbers, &node->nnumbers);
        copy_out(edges, &node->edges, &node->nedges);
    }
    if (*ier == 0) {
        trace_list("<FEAT> : Fillet Edge Values   :", edges, " %d ");
        Gco_feature_info *info = create_feature_info(0);
        Gco_psol *psol = info ? create_psol(GCO_CREATE_PSOL, PSOL_FILLET) : nullptr;
        // The primitive carries only the first radius, which exists because an empty list was
        // refused above. The other values reach the history division through the node.
        if (psol) psol->data = create_pfill(GCO_CREATE_PSOL, info, radii[0], format_value(radii[0]).text);
        free_feature_info(&info);
        if (store_feature_psol(block, psol, solid, 'n') < 0)
            *ier = CAT_IER_NO_MEMORY;
        else
            resolve_feature_edge_picks(model, FEAT_FILLET, primitive, node, gco_ids, block, *gco_id, ier);
    }
    // Reached on failure as well, since a stack may have been filled before a later step failed;
    // numbers still at 0 are skipped.
    delete_stack(radius_stack);
    delete_stack(number_stack);
    delete_stack(edge_stack);
    *num_ents = block->num_ents;
}

// ---- variable fillets -----------------------------------------------------------------------------------

void read_feat_var_fillet(int model, int solid, int primitive, const double *trasfc, const double *traspa,
                          int *gco_ids, GCO_block_struct *block, int *num_ents, int *gco_id, int *ier)
{
    (void)model;
    (void)trasfc;
    (void)traspa;
    (void)gco_ids;
    // Nothing is added to the block before the final store, so the early returns below can leave
    // *num_ents untouched.
    block->num_ents = *num_ents;
    *gco_id = block->num_ents;
    int nblocks = 0;
    *ier = query_fillet_blocks(primitive, &nblocks);
    if (*ier != 0) {
        print_progress_error("ERROR  : %d - reading fillet values for fillet %d\n", *ier, primitive);
        return;
    }
    if (tracing()) print_progress_debug("<FEAT> : Fillet No. of Blocks : %d\n", nblocks);
    // Reports a failing block itself, so both passes only have to return its status.
    auto block_query = [&](int b, int *constraints) {
        int propagation = 0;
        const int r = query_fillet_block(primitive, b, constraints, &propagation);
        if (r != 0)
            print_progress_error("ERROR  : %d - reading fillet block %d for fillet %d\n", r, b, primitive);
        else if (tracing())
            print_progress_debug("<FEAT> : Fillet Block %d : No. of Constraints %d : Propagation %d\n", b,
                                 *constraints, propagation);
        return r;
    };
    // The first pass only checks every block before any is read.
    for (int b = 1; b <= nblocks; ++b) {
        int m = 0;
        if ((*ier = block_query(b, &m)) != 0) return;
    }
    std::vector<Gco_fillet_edge *> edges;
    bool variable = false;
    for (int b = 1; b <= nblocks; ++b) {
        int m = 0;
        // The constraint count is asked for again because the first pass does not keep it. From
        // here on a failure also has to free the edges gathered so far.
        if ((*ier = block_query(b, &m)) != 0) {
            free_fillet_edges(edges);
            return;
        }
        for (int k = 1; k <= m; ++k)
            if ((*ier = read_variable_constraint(primitive, b, k, &variable, &edges)) != 0) {
                free_fillet_edges(edges);
                return;
            }
    }
    // Nothing has been stored yet, so the same id is still free for the constant reader.
    if (!variable) {
        free_fillet_edges(edges);
        *ier = NOT_VARIABLE;
        return;
    }
    // Zero or negative units count as 1, which keeps the division below from dividing by zero;
    // units of 25.4 turn 0.01 into about 0.00039.
    const double units = translator_options.units > 0 ? translator_options.units : 1.0;
    Gco_feature_info *info = create_feature_info(0);
    Gco_psol *psol = info ? create_psol(GCO_CREATE_PSOL, PSOL_VFILLET) : nullptr;
    if (psol)
        psol->data = create_pvfll(GCO_CREATE_PSOL, info, 0, 0, 0, 0, 0, 0.01 / units, static_cast<int>(edges.size()),
                                  edges.data());
    free_feature_info(&info);
    // The edges are released on success and on failure alike, and only after create_pvfll has used
    // them.
    free_fillet_edges(edges);
    *ier = store_feature_psol(block, psol, solid, 'n') < 0 ? CAT_IER_NO_MEMORY : 0;
    *num_ents = block->num_ents;
}
