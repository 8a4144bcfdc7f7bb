// Composite curves: every member becomes a curve entity of its own, named
// after the composite curve and carrying its element number, layer and
// colour. A member stored as a member record is read through a synthetic
// element; a member that is itself a composite curve is expanded in place.
//
// The member chain is walked at most once round: a chain that comes back to
// a record already met, or a composite curve that holds itself directly or
// through nested ones, fails the composite curve instead of being expanded
// without end.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_read_state.h"
#include "catia4/read/cat_elements.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_traverse.h"
#include "catia4/read/cat_walk_internal.h"
#include "gco/attributes.h"
#include "runtime/progress.h"

namespace {

// Composite curves nested deeper than this are refused.
constexpr int CCV_MAX_DEPTH = 64;
constexpr int CCV_START_WORDS = 500;
constexpr int CCV_CHAIN_LOOPS = 1993;

bool is_ccv_type(int type)
{
    return type == 24 || type == 212;
}

// The member records of a composite curve in chain order (INDEX word
// indexes, -1 where the chain breaks); false with CCV_CHAIN_LOOPS when the
// chain comes back to a record already met.
bool member_records(int element, int count, std::vector<int> *records, int *ier)
{
    records->assign(static_cast<size_t>(count), -1);
    const int start = get_elem_index_word(element);
    if (start < 0) return true;
    std::vector<int> seen{start};
    int current = start;
    for (int k = 0; k < count; ++k) {
        const int next = get_index_ptr(current, 11);
        if (next < 0) break;
        for (int s : seen)
            if (s == next) {
                *ier = CCV_CHAIN_LOOPS;
                return false;
            }
        seen.push_back(next);
        (*records)[static_cast<size_t>(k)] = next;
        current = next;
    }
    return true;
}

// The composite curves being expanded, outermost first, and the members
// left to read under the outermost one.
std::vector<int> &ccv_stack = cat_read_state.solids.ccv_stack;
int &ccv_budget = cat_read_state.solids.ccv_budget;

struct Ccv_guard {
    bool entered = false;
    explicit Ccv_guard(int element)
    {
        if (ccv_stack.size() >= static_cast<size_t>(CCV_MAX_DEPTH)) return;
        for (int e : ccv_stack)
            if (e == element) return;
        if (ccv_stack.empty()) ccv_budget = cat_walk_bound();
        ccv_stack.push_back(element);
        entered = true;
    }
    ~Ccv_guard()
    {
        if (entered) ccv_stack.pop_back();
    }
};

const char *member_label(int type, int stype)
{
    switch (type) {
    case 2: return "line of ccv";
    case 3: return stype == 2 ? "bspline curve of ccv" : "curve of ccv";
    case 20: return "arc of ccv";
    case 21:
    case 22:
    case 23:
    case 103: return "conic of ccv";
    default: return "unknown type";
    }
}

}  // namespace

void get_ccv_curves(int model, int element, int *count, int **members, int *ier)
{
    *members = nullptr;
    get_ccv_curve_count(&model, &element, count, ier);
    if (*ier != 0) return;
    std::vector<int> records;
    if (!member_records(element, *count, &records, ier)) return;
    int *list = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(*count)));
    if (!list) {
        *ier = CAT_IER_NO_MEMORY;
        return;
    }
    *ier = CAT_IER_NO_MEMORY;
    for (int k = 0; k < *count; ++k) {
        const int r = records[static_cast<size_t>(k)];
        list[k] = -1;
        if (r < 0) continue;
        if (is_ccv_type(get_elem_type(r))) {
            // A nested composite curve is read as the element it is: the
            // member builder makes elements of line, curve and conic members
            // only and would refuse it, where the composite reader and the
            // contour check expand a nested composite curve in place.
            list[k] = get_index_elem_number_at(r);
        } else {
            int status = 0;
            const int made = make_ccv_member_elem(r, &status);
            if (status == 0 && made > 0) list[k] = made;
        }
        if (list[k] > 0) *ier = 0;
    }
    *members = list;
}

namespace {

// Members counted over a composite curve and the ones nested in it: no
// more than the model has records, so that a web of nested composite
// curves cannot multiply the work.
int count_members(int model, int element, std::vector<int> *path, int *budget)
{
    int count = 0, ier = 0;
    get_ccv_curve_count(&model, &element, &count, &ier);
    std::vector<int> records;
    if (ier != 0 || path->size() >= static_cast<size_t>(CCV_MAX_DEPTH) ||
        !member_records(element, count, &records, &ier))
        return 0;
    path->push_back(element);
    int total = 0;
    for (int r : records) {
        if (r < 0 || *budget <= 0) continue;
        --*budget;
        if (!is_ccv_type(get_elem_type(r))) {
            ++total;
            continue;
        }
        const int nested = get_index_elem_number_at(r);
        bool on_path = false;
        for (int e : *path) on_path = on_path || e == nested;
        if (!on_path) total += count_members(model, nested, path, budget);
    }
    path->pop_back();
    return total;
}

}  // namespace

int count_ccv_entities(int model, int element, int depth)
{
    (void)depth;
    std::vector<int> path;
    int budget = cat_walk_bound();
    return count_members(model, element, &path, &budget);
}

int dr_cat_ccv(int model, int element, int layer, int colour, char usage, int *num_ents, Gco_data *gco_data)
{
    Ccv_guard guard(element);
    int count = 0, ier = 0;
    int *members = nullptr;
    if (guard.entered) get_ccv_curves(model, element, &count, &members, &ier);
    if (!guard.entered || ier != 0 || !members) {
        std::free(members);
        print_progress_error("Error: Processing contour curve\n");
        return -1;
    }
    char ident[96] = "";
    int ident_length = 0, ident_ier = 0;
    get_ent_ident(&element, &ident_length, ident, &ident_ier);
    size_t cut = std::strlen(ident);
    while (cut > 0 && ident[cut - 1] == ' ') ident[--cut] = '\0';
    const bool named = use_ident_tags() && ident_ier == 0 && ident_length > 0 && ident[0] != '\0';
    const int rgb = colour_as_rgb(model, colour);
    int capacity = CCV_START_WORDS;
    double *xmat = static_cast<double *>(std::malloc(8 * static_cast<size_t>(capacity)));
    if (!xmat) capacity = 0;
    int result = 0;
    for (int k = 0; k < count && result == 0; ++k) {
        const int member = members[k];
        if (member < 0) continue;
        if (--ccv_budget < 0) {
            print_progress_error("Error: Processing contour curve\n");
            result = -1;
            break;
        }
        int type = 0, stype = 0, lmat = 0, member_layer = 0, show = 0, member_colour = 0, colour_default = 0;
        const int status =
            entity_info(model, member, &type, &stype, &lmat, &member_layer, &show, &member_colour, &colour_default);
        if (status != 0) {
            print_progress_error("Error: in composite curve processing %d", status);
            print_progress_continue("  curve %d\n", member);
            result = -1;
            break;
        }
        if (is_ccv_type(type)) {
            if (dr_cat_ccv(model, member, layer, colour, usage, num_ents, gco_data) != 0) result = -1;
            continue;
        }
        const int access = util_dr_data(model, member, lmat, &xmat, &capacity);
        if (access != 0) {
            print_progress_error("Error: in composite curve access %d", access);
            print_progress_continue("  curve %d\n", member);
            result = -1;
            break;
        }
        const char *label = member_label(type, stype);
        // The B-spline bit is the curve class's own, whatever the member's
        // layer asks for.
        const int decode_stype = type == 3 ? decode_subtype(type, stype, mask_class_entry(type, stype)) : stype;
        const int slot = *num_ents;
        if (dr_cat_ent(model, member, xmat, lmat, type, decode_stype, layer, usage, &gco_data[slot]) != 0 ||
            !gco_data[slot].header) {
            release_gco_slot(gco_data, slot);
            print_progress_error("Error: in curve read - catia id %d type %d\n", member, type);
            result = -1;
            break;
        }
        print_progress_read("%s catia id %d layer %d processed - gco id %d\n", label, member, layer, slot);
        gco_data[slot].he_id = element;
        gco_data[slot].tg_id = 0;
        if (named) {
            char name[120];
            if (k == 0) std::snprintf(name, sizeof name, "%s", ident);
            else std::snprintf(name, sizeof name, "%s#%d", ident, k);
            add_tag_attribute(gco_data, slot, name);
        }
        add_colour_attribute(gco_data, slot, 100, rgb);
        *num_ents = slot + 1;
    }
    std::free(members);
    std::free(xmat);
    return result;
}
