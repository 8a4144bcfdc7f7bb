// Removal of features smaller than the writer's tolerance from every solid
// of a block: short edges, sliver faces, edge spikes and pinched faces, one
// kind after the other, with a fresh measurement after each kind that tried
// a repair, in at most three passes. Each action goes to the progress file
// under "#AMSG00". The repairs themselves live with their own kinds; this
// file only selects the features from the measurement attributes and keeps
// the face walk of a solid honest while faces disappear under it.
#include "brep/prepare/prepare.h"

#include "brep/analysis.h"
#include "brep/face_edge_internal.h"
#include "brep/output_prep.h"
#include "brep/solid_checks.h"
#include "gco/attributes.h"
#include "gco/gco.h"
#include "gco/topology.h"
#include "runtime/progress.h"

#include <algorithm>
#include <vector>

namespace {

using face_edge::edge_record;
using face_edge::face_record;
using face_edge::total_slots;

constexpr int MAX_PASSES = 3;

enum Fix_opt { FIX_SMALL_EDGE = 1, FIX_SLIVER = 2, FIX_SPIKE = 3, FIX_PINCH = 4 };

Gco_brep *solid_data(Gco_data *gco_data, int solid)
{
    const Gco_data &r = gco_data[solid];
    if (!r.header || !r.entity) return nullptr;
    const int type = r.header->entity_type;
    return type == GCO_BSOLID || type == GCO_OPEN_SOLID ? static_cast<Gco_brep *>(r.entity) : nullptr;
}

int solid_face_count(Gco_data *gco_data, int solid)
{
    const Gco_brep *b = solid_data(gco_data, solid);
    if (!b || !b->nfaces || !b->faceid) return 0;
    int n = 0;
    for (int k = 0; k < b->nshells; ++k) n += std::max(b->nfaces[k], 0);
    return n;
}

// The face at a position of the solid's flat face list; -1 past its end.
int face_at(Gco_data *gco_data, int solid, int position)
{
    const Gco_brep *b = solid_data(gco_data, solid);
    if (!b || position < 0 || position >= solid_face_count(gco_data, solid)) return -1;
    return b->faceid[position];
}

// One value of a measurement attribute; false when the face has none or it
// holds more values than asked for.
bool read_values(Gco_data *gco_data, int entity, int code, int count, double *values, int *position = nullptr)
{
    int at = -1;
    if (find_attribute(gco_data, entity, code, &at) != 0) return false;
    int n = count;
    if (get_double_attribute_values(gco_data, entity, at, &n, values) != 0) return false;
    if (position) *position = at;
    return n >= 1;
}

// State of one solid's repairs.
struct Fix_run {
    GCO_block_struct *block;
    int solid;
    double tol;
    int n = 0;            // faces of the solid, walked by position
    int tries = 0;        // repairs tried by the current option
    int changed = 0;      // something changed in this pass
    std::vector<double> widths;
    Gco_data *data() const { return block->gco_data; }
};

bool face_gone(Gco_data *gco_data, int face) { return face_record(gco_data, face) == nullptr; }

void fix_small_edges(Fix_run &run)
{
    for (int fp = 0; fp < run.n;) {
        Gco_data *gco_data = run.data();
        const int face = face_at(gco_data, run.solid, fp);
        const Gco_face *f = face >= 0 ? face_record(gco_data, face) : nullptr;
        if (!f) {
            ++fp;
            continue;
        }
        bool removed = false;
        int slots = total_slots(f);
        for (int s = 0; s < slots;) {
            f = face_record(gco_data, face);
            const int edge = f->edgeptr[s];
            const Gco_edge *e = edge > 0 ? edge_record(gco_data, edge) : nullptr;
            double length = 0.0;
            if (!e || e->faceid[0] != face || !read_values(gco_data, edge, EDGE_CURVE_LENGTH, 1, &length) ||
                !(length < run.tol)) {
                ++s;
                continue;
            }
            ++run.tries;
            const int r = delete_short_edge(gco_data, edge, run.tol);
            if (r != 0) {
                print_progress_info("#AMSG00 Solid %d Face %d Small Edge remove FAILED (Error=%d)\n", run.solid, face,
                                    r);
                ++s;
                continue;
            }
            print_progress_info("#AMSG00 Solid %d Face %d Small Edge REMOVED\n", run.solid, face);
            run.changed = 1;
            if (face_gone(gco_data, face)) {
                print_progress_info("#AMSG00 Removal of small edge has led to removal of face\n");
                removed = true;
                break;
            }
            f = face_record(gco_data, face);
            slots = total_slots(f);
            // When the list closed up over the removed edge the slot now
            // holds its successor, which has not been looked at yet.
            if (s < slots && f->edgeptr[s] != edge) continue;
            ++s;
        }
        if (removed) run.n = std::min(run.n - 1, solid_face_count(run.data(), run.solid));
        else ++fp;
    }
}

void fix_slivers(Fix_run &run)
{
    for (int fp = 0; fp < run.n;) {
        Gco_data *gco_data = run.data();
        const int face = face_at(gco_data, run.solid, fp);
        double width = -1.0;
        int at = -1;
        if (face < 0 || face_gone(gco_data, face) ||
            !read_values(gco_data, face, FACE_SLIVER_WIDTH, 1, &width, &at) ||
            !(width >= 0.0 && width < run.tol * 1.001)) {
            ++fp;
            continue;
        }
        ++run.tries;
        const int r = split_merge_face_edges(run.block, run.solid, face, run.tol);
        gco_data = run.data();
        if (r != 0) {
            print_progress_info("#AMSG00 Error - Solid %d Sliver Face %d  NOT removed (Error=%d)\n", run.solid, face,
                                r);
            ++fp;
            continue;
        }
        run.changed = 1;
        if (!face_gone(gco_data, face)) {
            int now = -1;
            if (find_attribute(gco_data, face, FACE_SLIVER_WIDTH, &now) == 0 && now == at)
                delete_attribute(gco_data, face, at);
            print_progress_info("#AMSG00 Solid %d Sliver Face %d DELETION FAILED\n", run.solid, face);
            ++fp;
            continue;
        }
        run.n = std::min(run.n - 1, solid_face_count(gco_data, run.solid));
        print_progress_info("#AMSG00 Solid %d Sliver Face %d REMOVED\n", run.solid, face);
    }
}

void fix_spikes(Fix_run &run)
{
    for (int fp = 0; fp < run.n;) {
        Gco_data *gco_data = run.data();
        const int face = face_at(gco_data, run.solid, fp);
        const Gco_face *f = face >= 0 ? face_record(gco_data, face) : nullptr;
        const int s = f ? total_slots(f) : 0;
        int at = -1;
        if (s < 1 || find_attribute(gco_data, face, FACE_EDGE_EDGE_WIDTH, &at) != 0) {
            ++fp;
            continue;
        }
        if (static_cast<int>(run.widths.size()) < s) run.widths.resize(s);
        int got = s;
        if (get_double_attribute_values(gco_data, face, at, &got, run.widths.data()) != 0) {
            ++fp;
            continue;
        }
        bool removed = false;
        for (int k = 0; k < std::min(s, got); ++k) {
            const double w = run.widths[k];
            // Chosen a little wider than the spike repair works (1.001): a face
            // between the two is tried in every pass and left as it is.
            if (!(f->edgeptr[k] > 0 && w >= 0.0 && w < run.tol * 1.01)) continue;
            ++run.tries;
            fix_face_all_edge_edge_width(gco_data, face, s, run.widths.data(), run.tol);
            run.changed = 1;
            const Gco_face *g = face_record(gco_data, face);
            if (g && total_slots(g) == 0) {
                if (delete_face_from_solid(gco_data, face) != 0) {
                    print_progress_error("#AMSG00 Error deleting face %d from solid %d\n", face, run.solid);
                } else {
                    print_progress_info("#AMSG00 Removal of spike edge has led to removal of face\n");
                    removed = true;
                }
                if (solid_data(gco_data, run.solid) &&
                    check_solid_topology(gco_data, run.solid) != SOLID_TOPOLOGY_SOUND)
                    print_progress_error("#AMSG00 Error with solid toplology after deleting face %d from solid %d\n",
                                         face, run.solid);
            }
            break;
        }
        if (removed) run.n = std::min(run.n - 1, solid_face_count(gco_data, run.solid));
        else ++fp;
    }
}

// One pinch repair with its report; true when it succeeded.
bool repair_pinched_face(Fix_run &run, int face, const char *failure)
{
    ++run.tries;
    const int r = fix_face_pinch_points(run.block, face, run.tol);
    if (r != 0) {
        print_progress_info(failure, run.solid, face, r);
        return false;
    }
    print_progress_info("#AMSG00 Solid %d Pinched Face %d FIXED\n", run.solid, face);
    run.changed = 1;
    return true;
}

void fix_pinches(Fix_run &run)
{
    bool fixed_one = false;
    double values[9];
    for (int fp = 0; fp < run.n; ++fp) {
        const int face = face_at(run.data(), run.solid, fp);
        int at = -1;
        if (face < 0 || face_gone(run.data(), face) || find_attribute(run.data(), face, FACE_SELF_INTERSECT, &at) != 0)
            continue;
        if (repair_pinched_face(run, face, "#AMSG00 Solid %d Pinched Face %d NOT fixed (err=%d)\n")) fixed_one = true;
    }
    if (fixed_one) run.n = solid_face_count(run.data(), run.solid);
    for (int fp = 0; fp < run.n; ++fp) {
        const int face = face_at(run.data(), run.solid, fp);
        int at = -1;
        if (face < 0 || face_gone(run.data(), face) || find_attribute(run.data(), face, FACE_MIN_WIDTH, &at) != 0)
            continue;
        int got = 9;
        if (get_double_attribute_values(run.data(), face, at, &got, values) != 0 || got < 3 || !(values[2] < run.tol))
            continue;
        repair_pinched_face(run, face, "#AMSG00 Solid %d Pinched Face %d NOT fixed (Error=%d)\n");
    }
}

}  // namespace

int fix_solid_small_features(GCO_block_struct *block, double tol, int solid_index)
{
    if (!block || !block->gco_data || solid_index < 0 || solid_index >= block->num_ents) return -1;
    if (!solid_data(block->gco_data, solid_index)) return -1;
    Fix_run run{block, solid_index, tol, 0, 0, 0, {}};
    int result = 0;
    for (int pass = 1; pass <= MAX_PASSES; ++pass) {
        run.changed = 0;
        for (int fix_opt = FIX_SMALL_EDGE; fix_opt <= FIX_PINCH; ++fix_opt) {
            print_progress_debug("INFO : Processing fix_opt=%d loop\n", fix_opt);
            run.n = solid_face_count(run.data(), solid_index);
            run.tries = 0;
            switch (fix_opt) {
            case FIX_SMALL_EDGE: fix_small_edges(run); break;
            case FIX_SLIVER: fix_slivers(run); break;
            case FIX_SPIKE: fix_spikes(run); break;
            default: fix_pinches(run); break;
            }
            Gco_data *gco_data = run.data();
            if (!gco_data[solid_index].entity) {
                // Keep the record a valid body so that later steps can walk it.
                print_progress_info("#AMSG00 Removal of small features has led to deletion of solid\n");
                const int none = 0;
                gco_data[solid_index].entity = create_bsolid(GCO_CREATE_BSOLID, 1, 1, &none, nullptr);
                if (gco_data[solid_index].header) gco_data[solid_index].header->entity_type = GCO_OPEN_SOLID;
                return result;
            }
            if (run.tries == 0 || solid_face_count(gco_data, solid_index) == 0) continue;
            if (check_viewer_tols(gco_data, solid_index, tol, tol, tol) != 0) {
                print_progress_error("Error in analysis for solid id %d\n", solid_index);
                result = -1;
                break;
            }
        }
        if (!run.changed) break;
    }
    return result;
}

int fix_small_features(GCO_block_struct *block, double tol)
{
    if (!block || !block->gco_data) return -1;
    int result = 0;
    // The repairs may append records and move the array: both are read
    // from the block afresh for every solid.
    for (int index = 0; index < block->num_ents; ++index) {
        const Gco_data &r = block->gco_data[index];
        if (r.he_id < 0 || !r.header || !r.entity) continue;
        if (r.header->entity_type != GCO_BSOLID && r.header->entity_type != GCO_OPEN_SOLID) continue;
        if (check_viewer_tols(block->gco_data, index, tol, tol, tol) != 0) {
            result = -1;
            continue;
        }
        if (fix_solid_small_features(block, tol, index) != 0) result = -1;
    }
    return result;
}
