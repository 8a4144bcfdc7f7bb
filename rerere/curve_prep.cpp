// Curve preparation and the fixes that run around the RERERE write: the
// removal of near-zero segments from NURBS pcurves and face uv curves, the
// check of composite-curve members, the unlinking of face edge curves into
// standalone copies, the split of faces on partially degenerate surfaces
// and the renaming of faces that a split has added to a shell. The morvelt
// translate driver calls the unlinking and the degeneracy fix before
// write_rerere; the write and its preparation call the rest.
#include "rerere/rerere.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "brep/output_prep.h"
#include "geometry/bspline.h"
#include "gco/attributes.h"
#include "gco/vector.h"
#include "geometry/curve_ops.h"
#include "rerere/driver.h"
#include "rerere/writer.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

constexpr double DEGENERATE_SPLIT_TOLERANCE = 0.001;

// ---- distinct knots ----------------------------------------------------------------------------

struct Distinct_knots {
    std::vector<double> values;
    std::vector<int> mults;
};

// The knots compressed at decreasing tolerances until no interior knot is
// more than degree-fold; the tolerance last tried goes to *tol. 1 clean,
// 0 none was clean, -1 an end knot below degree-fold or no memory.
int compress_clean(const double *knots, int m, int degree, Distinct_knots &out, double *tol)
{
    for (int e = 8; e <= 11; ++e) {
        *tol = std::pow(10.0, -e);
        int nd = 0;
        double *values = nullptr;
        int *mults = nullptr;
        compress_knot_vector(knots, m, *tol, &nd, &values, &mults);
        if (nd == 0) return -1;
        bool interior_over = false;
        for (int d = 1; d < nd - 1; ++d)
            if (mults[d] > degree) interior_over = true;
        int result = 0;
        if (!interior_over) {
            result = (mults[0] < degree || mults[nd - 1] < degree) ? -1 : 1;
            if (result == 1) {
                out.values.assign(values, values + nd);
                out.mults.assign(mults, mults + nd);
            }
        }
        std::free(values);
        std::free(mults);
        if (result != 0) return result;
    }
    return 0;
}

// The distinct knots read straight off the vector when no tolerance gave a
// clean compression: the first value degree-fold, then every knot from
// position degree on starts a value that takes up to degree - 1 following
// knots lying within ten times the tolerance of it.
void distinct_knots_directly(const double *knots, int m, int degree, double tol, Distinct_knots &out)
{
    const double near = 10.0 * tol * (knots[m - 1] - knots[0]);
    out.values.assign(1, knots[0]);
    out.mults.assign(1, degree);
    int i = degree;
    while (i <= m - degree) {
        int mult = 1;
        int j = i + 1;
        while (j < m && mult < degree && knots[j] - knots[i] <= near) {
            ++mult;
            ++j;
        }
        out.values.push_back(knots[i]);
        out.mults.push_back(mult);
        i = j;
    }
}

// Removes count entries of size doubles each at position from of an array
// of total entries.
void erase_entries(double *array, int total, int from, int count, int size)
{
    std::memmove(array + static_cast<size_t>(from) * size, array + static_cast<size_t>(from + count) * size,
                 sizeof(double) * static_cast<size_t>(total - from - count) * size);
}

}  // namespace

// ---- zero-length segments --------------------------------------------------------------------------

int remove_zero_length_segments(Gco_pcurve *pcurve)
{
    if (!pcurve || !pcurve->knots || !pcurve->points) return -1;
    const int p = pcurve->degree;
    int n = pcurve->npoints;
    if (p < 1 || n < 2) return -1;
    int m = p + n - 1;
    double *knots = pcurve->knots;
    const double range = knots[m - 1] - knots[0];
    if (!(range > 0.0)) return -1;
    const double limit = 1e-5 * range;

    Distinct_knots dk;
    double tol = 0.0;
    int clean;
    try {
        clean = compress_clean(knots, m, p, dk, &tol);
        if (clean == 0) distinct_knots_directly(knots, m, p, tol, dk);
    } catch (const std::bad_alloc &) {
        return -1;
    }
    if (clean < 0) return -1;
    int sum = 0;
    for (int k : dk.mults) sum += k;
    // Positions of knots and control points below follow from the
    // multiplicities; a vector they do not add up to cannot be edited.
    if (sum != m) return -1;

    int removed = 0;
    size_t d = 1;
    while (d + 1 < dk.values.size()) {
        if (dk.values[d] - dk.values[d - 1] >= limit) {
            ++d;
            continue;
        }
        const int k = dk.mults[d];
        int knot_at = 0;
        for (size_t j = 0; j < d; ++j) knot_at += dk.mults[j];
        const int point_at = 1 + knot_at - dk.mults[0];
        // The end points stay; a removal that would reach them is not made.
        if (point_at < 1 || point_at + k > n - 1) break;
        erase_entries(knots, m, knot_at, k, 1);
        erase_entries(pcurve->points, n, point_at, k, 4);
        m -= k;
        n -= k;
        dk.values.erase(dk.values.begin() + static_cast<long>(d));
        dk.mults.erase(dk.mults.begin() + static_cast<long>(d));
        ++removed;
    }

    const size_t nd = dk.values.size();
    if (nd >= 3 && dk.values[nd - 1] - dk.values[nd - 2] < limit) {
        // The short last span is folded into the end: the end knot takes the
        // place of the second-last value, and the end point stays the end.
        const int k = dk.mults[nd - 2];
        if (n - k >= 2) {
            int knot_at = m - dk.mults[nd - 1] - k;
            for (int j = 0; j < k; ++j) knots[knot_at + j] = knots[m - 1];
            m -= k;
            std::memcpy(pcurve->points + 4 * static_cast<size_t>(n - 1 - k), pcurve->points + 4 * static_cast<size_t>(n - 1),
                        sizeof(double) * 4);
            n -= k;
            ++removed;
        }
    }

    if (removed > 0) {
        pcurve->npoints = static_cast<short>(n);
        free_pcurve_segment_data(&pcurve->segment_data);
    }
    return removed;
}

int remove_pcurve_zero_segments(Gco_data *gco_data, int num_ents)
{
    if (translator_options.fixup != FIXUP_ON) return 0;
    const bool messages = translator_options.ent_messages != 0;

    for (int id = 0; id < num_ents; ++id) {
        Gco_pcurve *pc = static_cast<Gco_pcurve *>(rerere_entity_of(gco_data, num_ents, id, GCO_PCURVE));
        if (!pc || gco_data[id].he_id < 0 || pc->type != 'n') continue;
        int n = remove_zero_length_segments(pc);
        if (n > 0 && messages) print_progress_info("%d segments removed from gco curve %d\n", n, id);
    }

    for (int s = 0; s < num_ents; ++s) {
        Gco_brep *brep = rerere_solid_of(gco_data, num_ents, s);
        const int faces = rerere_solid_face_count(brep);
        for (int i = 0; i < faces; ++i) {
            const int face_id = brep->faceid[i];
            Gco_face *face = rerere_live_face(gco_data, num_ents, face_id);
            if (!face || !face_has_uv_curves(face)) continue;
            const int slots = rerere_face_slot_count(face);
            for (int k = 0; k < slots; ++k) {
                int n = remove_zero_length_segments(face->edgecurve[k]);
                if (n > 0 && messages)
                    print_progress_info("%d segments removed from gco Face %d, 2D curve %d\n", n, face_id, k + 1);
            }
        }
    }
    return 0;
}

// ---- composite curves ---------------------------------------------------------------------------------

int check_comp_crv_members(Gco_data *gco_data, int gco_id, int num_ents)
{
    Gco_comp_crv *comp = static_cast<Gco_comp_crv *>(rerere_entity_of(gco_data, num_ents, gco_id, GCO_COMP_CRV));
    if (!comp || comp->ncurves < 1 || !comp->curve_ids) return -1;
    const int n = comp->ncurves;

    if (comp->directions) {
        for (int i = 0; i < n; ++i) {
            const int member = comp->curve_ids[i];
            if (comp->directions[i] != -1 || member < 0 || member >= num_ents) continue;
            reverse_curve(&gco_data[member]);
            comp->directions[i] = 1;
        }
    }
    const double tol = comp->tolerance;
    if (tol <= 0.0) return 0;

    // Start and end points of one member; false when they cannot be had.
    auto ends_of = [&](int i, double out[6]) {
        const int member = comp->curve_ids[i];
        return member >= 0 && member < num_ents && member != gco_id && get_curve_end_points(gco_data, member, out) == 0;
    };
    double first[6], previous[6], current[6];
    if (!ends_of(0, first)) return -1;
    std::memcpy(previous, first, sizeof previous);
    bool joined = true;
    for (int i = 1; i < n; ++i) {
        if (!ends_of(i, current)) return -1;
        double gap;
        vec3_distance(previous + 3, current, &gap);
        if (gap > tol) {
            print_rerere_warning("Warning: Members of Comp_crv gco id %d do not join to tolerance %f\n", gco_id, tol);
            joined = false;
            break;
        }
        std::memcpy(previous, current, sizeof previous);
    }
    if (joined && comp->closed) {
        double gap;
        vec3_distance(previous + 3, first, &gap);
        if (gap > tol)
            print_rerere_warning("Warning: Comp_crv gco id %d not closed to within tolerance %f\n", gco_id, tol);
    }
    return 0;
}

// ---- unlinked face edges ---------------------------------------------------------------------------------

int unlink_face_edges(GCO_block_struct *block)
{
    const int num_ents = block->num_ents;
    const size_t n = num_ents > 0 ? static_cast<size_t>(num_ents) : 1;
    int *seen = static_cast<int *>(std::calloc(n, sizeof(int)));
    int *list = static_cast<int *>(std::malloc(n * sizeof(int)));
    if (!seen || !list) {
        std::free(seen);
        std::free(list);
        print_progress_error("Memory allocation error\n");
        return -1;
    }

    Gco_data *gco_data = block->gco_data;
    int count = 0;
    for (int s = 0; s < num_ents; ++s) {
        Gco_brep *brep = rerere_solid_of(gco_data, num_ents, s);
        const int faces = rerere_solid_face_count(brep);
        for (int i = 0; i < faces; ++i) {
            Gco_face *face = rerere_live_face(gco_data, num_ents, brep->faceid[i]);
            const int slots = rerere_face_slot_count(face);
            for (int k = 0; k < slots; ++k) {
                const Gco_edge *edge =
                    static_cast<const Gco_edge *>(rerere_entity_of(gco_data, num_ents, face->edgeptr[k], GCO_EDGE));
                if (face->edgeptr[k] < 1 || !edge) continue;
                const int curve = edge->curvid;
                if (curve < 0 || curve >= num_ents || seen[curve] || gco_data[curve].he_id == face->surfid) continue;
                seen[curve] = 1;
                list[count++] = curve;
            }
        }
    }

    int result = 0;
    int unlinked = 0;
    if (count > 0) {
        if (block->num_ents + count > block->nalloc && grow_gco_data(block, count) != 0) {
            result = -1;
        } else if (copy_entity_list(block->gco_data, list, count, block) != 0) {
            print_progress_error("Error whilst unlinking Face edges\n");
            block->num_ents = num_ents;
            result = -1;
        } else {
            // The copies stand on their own, so that the curves are also
            // written as standalone curves.
            for (int id = num_ents; id < block->num_ents; ++id)
                if (block->gco_data[id].header) block->gco_data[id].header->usage = 'n';
            unlinked = block->num_ents - num_ents;
        }
    }
    std::free(seen);
    std::free(list);
    if (result == 0) print_progress_info("Total number of 3D edges unlinked = %d\n", unlinked);
    return result;
}

// ---- partial degeneracies and split face names -----------------------------------------------------------

int *save_shell_face_counts(const Gco_brep *brep)
{
    const int shells = brep->nshells > 0 ? brep->nshells : 0;
    int *counts = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(shells > 0 ? shells : 1)));
    if (counts && shells > 0) std::memcpy(counts, brep->nfaces, sizeof(int) * static_cast<size_t>(shells));
    return counts;
}

namespace {

// The position of the surface's PDEGEN attribute when its first value is
// the partial-degeneracy mark; -1 otherwise.
int partial_degeneracy_attribute(Gco_data *gco_data, int surface)
{
    int position = -1;
    if (find_attribute(gco_data, surface, ATTR_PDEGEN, &position) != 0) return -1;
    const Gco_attribute &a = gco_data[surface].attributes->records[position];
    if (a.value_type != 'i' || a.count < 1 || !a.values || a.values[0].i != PDEGEN_PARTIAL) return -1;
    return position;
}

// The record's TAG text, trailing blanks removed (malloc'ed), or null.
char *stripped_tag(Gco_data *gco_data, int id)
{
    char *tag = get_tag_attribute(gco_data, id);
    if (tag) strip_trailing_blanks(tag);
    return tag;
}

// Gives the record's TAG the text; a record without a TAG keeps none.
void rename_tag(Gco_data *gco_data, int id, const char *text)
{
    int position = -1;
    if (find_attribute(gco_data, id, ATTR_TAG, &position) != 0) return;
    Gco_attribute &a = gco_data[id].attributes->records[position];
    if (a.value_type != 't' || a.count < 1 || !a.values) return;
    const size_t n = std::strlen(text) + 1;
    char *copy = static_cast<char *>(std::malloc(n));
    if (!copy) return;
    std::memcpy(copy, text, n);
    std::free(a.values[0].t);
    a.values[0].t = copy;
}

}  // namespace

void fix_rerere_partial_degeneracies(GCO_block_struct *block, int *errors)
{
    const bool names = translator_options.write_names != 0;
    for (int s = 0; s < block->num_ents; ++s) {
        Gco_brep *brep = rerere_solid_of(block->gco_data, block->num_ents, s);
        if (!brep) continue;
        const int shells = brep->nshells;
        int *counts = names ? save_shell_face_counts(brep) : nullptr;
        Rerere_face_list faces;
        if ((names && !counts) || !faces.take(brep)) {
            print_progress_error("Memory allocation error\n");
            std::free(counts);
            (*errors)++;
            continue;
        }
        for (int face_id : faces) {
            Gco_data *gco_data = block->gco_data;
            Gco_face *face = rerere_live_face(gco_data, block->num_ents, face_id);
            if (!face) continue;
            const int surface = face->surfid;
            Gco_psurface *ps =
                static_cast<Gco_psurface *>(rerere_entity_of(gco_data, block->num_ents, surface, GCO_PSURFACE));
            if (!ps || ps->type != 'n' || partial_degeneracy_attribute(gco_data, surface) < 0) continue;
            if (split_degenerate_face(block, face_id, DEGENERATE_SPLIT_TOLERANCE) != 0) {
                print_progress_error("Error whilst checking Face id %d for partial degeneracy\n", face_id);
                (*errors)++;
                continue;
            }
            print_progress_info("Surface edge partial degeneracy fixed for Face id %d\n", face_id);
            // The split may have grown the block.
            int position = partial_degeneracy_attribute(block->gco_data, surface);
            if (position >= 0) delete_attribute(block->gco_data, surface, position);
        }
        if (names) resolve_split_face_names(block->gco_data, block->num_ents, s, counts, shells);
        std::free(counts);
    }
}

void resolve_split_face_names(Gco_data *gco_data, int num_ents, int solid, const int *counts, int shells)
{
    if (!translator_options.resolve_dup_names || !counts) return;
    Gco_brep *brep = rerere_solid_of(gco_data, num_ents, solid);
    if (!brep || !brep->nfaces || !brep->faceid) return;

    int first = 0;
    for (int s = 0; s < brep->nshells && s < shells; ++s) {
        const int now = brep->nfaces[s] > 0 ? brep->nfaces[s] : 0;
        const int before = counts[s] > 0 ? counts[s] : 0;
        const int *ids = brep->faceid + first;
        first += now;
        if (now <= before) continue;
        // The faces a split added follow the shell's former faces, those of
        // one former face together and in its order.
        int next = before;
        for (int i = 0; i < before && next < now; ++i) {
            char *name = stripped_tag(gco_data, ids[i]);
            if (!name) continue;
            for (int k = 2; next < now; ++k, ++next) {
                const int added = ids[next];
                if (added < 0 || added >= num_ents) break;
                char *other = stripped_tag(gco_data, added);
                const bool same = other && std::strcmp(other, name) == 0;
                std::free(other);
                if (!same) break;
                char ending[16];
                std::snprintf(ending, sizeof ending, "_%d", k);
                std::string renamed(name);
                renamed += ending;
                rename_tag(gco_data, added, renamed.c_str());
                const Gco_face *face =
                    static_cast<const Gco_face *>(rerere_entity_of(gco_data, num_ents, added, GCO_FACE));
                if (face && face->surfid >= 0 && face->surfid < num_ents) {
                    char *surface_name = stripped_tag(gco_data, face->surfid);
                    if (surface_name) {
                        std::string surface_renamed(surface_name);
                        surface_renamed += ending;
                        rename_tag(gco_data, face->surfid, surface_renamed.c_str());
                    }
                    std::free(surface_name);
                }
            }
            std::free(name);
        }
    }
}
