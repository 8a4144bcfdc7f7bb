// The entity counts of a CATIA V4 model: how many GCO entities the main
// workspace, the detail behind a space or draw ditto, and a CSG solid will
// give. They are estimates that size the GCO block once and bound the walks
// of the details. Every walk is bounded by the model's own index size, and a
// walk that stops early says so.
#include "catia4/read/cat_traverse.h"
#include "catia4/read/cat_walk_internal.h"

#include <algorithm>
#include <vector>

#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_model.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

// These kinds come from get_primitive_catia and choose the way count_csg_prim_entities counts a
// primitive.
constexpr int CSG_KIND_ISOLATED = 0;
constexpr int CSG_KIND_DITTO = 100;
constexpr int CSG_KIND_SIXTEEN = 52;   // the kind counted as 16 entities

// Draw elements a draw ditto's detail may hold.
constexpr int dditto_types[] = {90, 80, 81, 82, 83, 84, 85, 86, 87,  88,  89,  92,  93,
                                100, 101, 102, 104, 110, 91, 99, 98, 182, 186, 187, 188};

bool solid_counting_on(void)
{
    // Either mask is enough, but it has to be exactly 1. With both off, element_count gives 0 for
    // solids.
    return entmask[MASK_SOLID] == 1 || entmask[MASK_CSG] == 1;
}

void restore_workspace(int model, int workspace)
{
    // Workspace 0 stands for the main one and has its own call. The error code is dropped, since
    // the count is already finished at this point.
    int ier = 0;
    if (workspace == 0) set_master_workspace(&model, &ier);
    else set_current_workspace(&model, &workspace, &ier);
}

// The count of one element met by a main-workspace or detail walk (in
// workspace, 0 the main one), the dittos excepted. *code gets a code of the
// structure queries that ends the walk.
int element_count(int model, int element, int type, int workspace, int *code)
{
    int count = 0, ier = 0;
    if (type == 17 || type == 117) {
        // A solid brings its own count and leaves *code alone, so a failed solid query does not
        // end the walk.
        return solid_counting_on() ? count_ents_csg(model, element, workspace) : 0;
    } else if (type == 24) {
        get_ccv_curve_count(&model, &element, &count, &ier);
    } else if (type == 163) {
        count_pipe_segments(&model, &element, &count, &ier);
        // A segment walk that ends on a group element is only a short count.
        if (ier == 1001) ier = 0;
    } else {
        // Elements without a query get a fixed estimate: 4 for type 12, 2 for type 6 and 1 for the
        // others.
        return type == 12 ? 4 : type == 6 ? 2 : 1;
    }
    // The element adds nothing, and the code makes the walking lambda return false.
    if (ier != 0) {
        *code = ier;
        return 0;
    }
    return count;
}

void report_count_end(int ier, bool flag)
{
    print_progress_error("Error: unexpected end of entity count - ier %d\n", ier);
    // The main walk passes true and marks the whole read as having errors. A detail walk passes
    // false and just prints the message.
    if (flag) translator_options.read_errors = 1;
}

void debug_count_step(const char *routine, int previous, int element, int ier, int count, int type, int subtype)
{
    if (cat_debug_level == 5)
        print_progress_debug("Debug: %s jadp %d jadf %d ier %d count %d ptype %d stype %d\n", routine, previous,
                             element, ier, count, type, subtype);
}

}  // namespace

// ---- main workspace --------------------------------------------------------------------------------

int count_ents_catia(int model, int *highest)
{
    int types[CAT_WANTED_TYPES_MAX], counts[CAT_WANTED_TYPES_MAX];
    const int ntyp = build_wanted_types(entmask[MASK_DRAFT] > 0 ? 1 : 0, types, counts);
    if (cat_debug_level == 5) print_progress_debug("Debug: in count_ents_catia ntyp %d\n", ntyp);
    std::vector<int> details_seen;
    int count = 0, code = 0, previous = 0;
    // The walk goes on while the lambda returns true. The lambda keeps the running count and the
    // previous element, the latter just for the debug line.
    int ier = walk_workspace(model, ntyp, types, highest, [&](int element) {
        int type = 0, subtype = 0, spare = 0, tier = 0;
        cirtps(&model, &element, &type, &subtype, &spare, &tier);
        debug_count_step("count_ents_catia", previous, element, tier, count, type, subtype);
        previous = element;
        if (type == 28) {
            // With this option a detail is counted once, however many dittos point to it;
            // otherwise each ditto adds it again. Three dittos on one detail that counts 21 give
            // 21 with the option and 63 without. A ditto whose data cannot be read is skipped
            // here.
            if (translator_options.ditto_structure == 1) {
                int workspace = 0, transform[24], dier = 0;
                get_ditto_info(&model, &element, &workspace, transform, &dier);
                if (dier != 0 ||
                    std::find(details_seen.begin(), details_seen.end(), workspace) != details_seen.end())
                    return true;
                details_seen.push_back(workspace);
            }
            count += count_ents_ditto(model, highest, element, 0, 0);
        } else if (type == 90) {
            count += cnt_ents_dditto(model, highest, element, 0);
        } else {
            count += element_count(model, element, type, 0, &code);
            if (code != 0) return false;
        }
        return true;
    });
    // An error of the walk itself comes first; code tells of a stop asked for by element_count. In
    // both cases the count reached so far is returned.
    if (ier == 0) ier = code;
    if (ier != 0) report_count_end(ier, true);
    return count;
}

// ---- details ----------------------------------------------------------------------------------------

int count_ents_ditto(int model, int *highest, int ditto, int parent, int end_workspace)
{
    (void)parent;
    int workspace = 0, transform[24], ier = 0;
    get_ditto_info(&model, &ditto, &workspace, transform, &ier);
    if (ier != 0) return -1;
    // A successful enter_detail must be paired with leave_detail on each later return. If it
    // refuses, the result is -1 and the workspace has not been changed.
    if (!enter_detail(workspace)) return -1;
    set_current_workspace(&model, &workspace, &ier);
    if (ier != 0) {
        leave_detail();
        return -1;
    }
    if (cat_debug_level == 5) print_progress_debug("Debug: count_ents_ditto detail wsp %d\n", workspace);

    int types[CAT_WANTED_TYPES_MAX], counts[CAT_WANTED_TYPES_MAX];
    const int ntyp = build_wanted_types(0, types, counts);
    // The count starts at 1 for the ditto itself, so an empty detail still gives 1.
    int count = 1, code = 0, previous = 0;
    ier = walk_workspace(model, ntyp, types, highest, [&](int element) {
        int type = 0, subtype = 0, spare = 0, tier = 0;
        cirtps(&model, &element, &type, &subtype, &spare, &tier);
        debug_count_step("count_ents_ditto", previous, element, tier, count, type, subtype);
        previous = element;
        if (type == 28) {
            // The nested call changes the current workspace. Passing this one as end_workspace
            // makes it current again, so the walk here can go on.
            count += count_ents_ditto(model, highest, element, workspace, workspace);
        } else {
            count += element_count(model, element, type, workspace, &code);
            if (code != 0) return false;
        }
        return true;
    });
    if (ier == 0) ier = code;
    if (ier != 0) report_count_end(ier, false);
    leave_detail();
    // The restore comes after the walk, because the walk runs in the detail's workspace.
    restore_workspace(model, end_workspace);
    return count;
}

int cnt_ents_dditto(int model, int *highest, int ditto, int end_workspace)
{
    if (cat_debug_level == 25) print_progress_debug("Debug: in cnt_ents_dditto\n");
    int nump = 0, workspace = 0, ier = 0;
    bool found = false;
    // The ditto's data is tried with one background plane after another made current, until
    // get_dditto_info succeeds. The search starts from 0, goes on from the plane just tried, and
    // gives -1 at the end of the planes or when the bound is used up.
    for (int step = 0; step < cat_walk_bound() && !found; ++step) {
        int numf = 0, end = 0;
        cisbpl(&model, &nump, &numf, &end, &ier);
        if (cat_debug_level == 4)
            print_progress_debug("Debug: cisbpl nump %d numf %d iend %d ier1 %d\n", nump, numf, end, ier);
        if (ier != 0) print_progress_error("Error: finding next background plane %d\n", ier);
        if (ier != 0 || end) return -1;
        cicbpl(&model, &numf, &ier);
        double transform[6];
        int dier = 0;
        get_dditto_info(&model, &ditto, &workspace, transform, &dier);
        found = dier == 0;
        nump = numf;
    }
    if (!found || !enter_detail(workspace)) return -1;
    set_current_workspace(&model, &workspace, &ier);
    if (ier != 0) {
        leave_detail();
        return -1;
    }
    const int ntyp = static_cast<int>(std::size(dditto_types));
    int count = 1;
    ier = walk_workspace(model, ntyp, dditto_types, highest, [&](int element) {
        int type = 0, subtype = 0, spare = 0, tier = 0;
        cirtps(&model, &element, &type, &subtype, &spare, &tier);
        // A nested draw ditto is counted through its own detail and then returns to this
        // workspace. Other elements count as 1, without asking element_count.
        count += type == 90 ? cnt_ents_dditto(model, highest, element, workspace) : 1;
        return true;
    });
    if (ier != 0) print_progress_error("Error: unexpected end of entity count - ier %d\n", ier);
    leave_detail();
    restore_workspace(model, end_workspace);
    return count;
}

// ---- CSG solids ---------------------------------------------------------------------------------------

int count_ents_csg(int model, int solid, int workspace)
{
    (void)workspace;
    int n = 0, ier = 0;
    count_csg_operations(&model, &solid, &n, &ier);
    // A solid without operations, or whose operations cannot be counted, is taken as an isolated
    // one. Primitive 0 stands for the solid itself.
    if (ier != 0 || n <= 0) return count_isol_prim_bodies(solid, model, 0);

    // The vector is zero-filled, so an entry that is not written has operands of 0 and is skipped
    // below.
    std::vector<int> triples(7 * static_cast<size_t>(n) + 2, 0);
    const int solid_and_owner[2] = {solid, 0};
    get_csg_operations(&model, solid_and_owner, &n, triples.data(), &ier);
    int count = 0;
    if (ier == 0) {
        for (int j = 0; j < n; ++j) {
            const int *t = &triples[3 * static_cast<size_t>(j)];
            // An entry is an operation code followed by two operands. Codes from 6 up are skipped,
            // and so are operands of 0 or less: (1, 3, 5) and (2, -1, 8) count primitives 3, 5 and
            // 8. A primitive that cannot be read adds nothing.
            if (t[0] >= 6) continue;
            for (int k = 1; k <= 2; ++k) {
                if (t[k] <= 0) continue;
                int c = 0, pier = 0;
                count_csg_prim_entities(solid, model, t[k], 0, &c, &pier);
                if (pier == 0) count += c;
            }
        }
    }
    if (cat_debug_level == 5) print_progress_debug("Debug: count_ents_csg count %d\n", count);
    return count;
}

void count_csg_prim_entities(int solid, int model, int primitive, int owner, int *count, int *ier)
{
    (void)owner;
    int kind = 0, colour = 0;
    double trasfc[12], traspa[12];
    get_primitive_catia(&model, &solid, &primitive, &kind, &colour, trasfc, traspa, ier);
    *count = 1;
    if (*ier != 0) return;
    if (kind == CSG_KIND_ISOLATED) {
        *count = count_isol_prim_bodies(solid, model, primitive);
    } else if (kind == 24 || kind == 25 || kind == 32 || kind == 40) {
        int nbct = 0, iclos = 0, nbdom = 0, cier = 0;
        double frame[9];
        get_contour_data_catia(&model, &solid, &primitive, &nbct, frame, &iclos, &nbdom, &cier);
        // The estimate is 11 entities per unit of nbct, so nbct = 4 gives 44. If the contour data
        // cannot be read the count stays 1 and *ier stays 0, because the error is kept in cier.
        if (cier == 0) *count = 11 * nbct;
    } else if (kind == CSG_KIND_SIXTEEN) {
        *count = 16;
    } else if (kind == CSG_KIND_DITTO) {
        int highest = 0;
        // The current workspace is noted so that count_ents_ditto can return to it. Its -1 for a
        // detail that could not be entered is raised to 1, which keeps the sum in count_ents_csg
        // from shrinking.
        const int here = cat_model_state.current_workspace;
        *count = std::max(1, count_ents_ditto(model, &highest, primitive, here, here));
    }
}

int count_isol_prim_bodies(int solid, int model, int primitive)
{
    (void)model;
    int ier = 0;
    int element = solid;
    if (primitive != 0) {
        // A primitive number has to be turned into the id of its isolated solid first. If that or
        // the body count fails, the estimate is one body.
        element = get_isol_solid_id(primitive, &ier);
        if (ier != 0) return 1;
    }
    const int bodies = count_isol_bodies(element, &ier);
    return ier != 0 ? 1 : bodies;
}
