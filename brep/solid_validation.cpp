// Validation of one B-rep solid before output: edges that a loop runs
// along and straight back are dropped on closed surfaces, every face is
// handed to the seam face split, the faces it makes join the solid's shells
// and the solid's faces, vertices, curves and surfaces are stamped as its
// own. The cut itself lives in the seam split files; this file holds the
// bookkeeping of the solid around it.
#include "brep/brep.h"
#include "brep/output_prep.h"
#include "brep/seam_split.h"

#include "brep/face_edge.h"
#include "brep/face_edge_internal.h"
#include "gco/block_ops.h"
#include "gco/gco.h"
#include "gco/topology.h"
#include "geometry/surface_query.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

using edge_uv::record_type;
using namespace face_edge;

// ---- small helpers ---------------------------------------------------------------------------------

namespace {

Gco_brep *solid_record(Gco_data *gco_data, int id)
{
    const int type = record_type(gco_data, id);
    return type == GCO_BSOLID || type == GCO_OPEN_SOLID ? static_cast<Gco_brep *>(gco_data[id].entity) : nullptr;
}

int solid_face_count(const Gco_brep *solid)
{
    int total = 0;
    if (solid && solid->nfaces)
        for (int s = 0; s < solid->nshells; ++s) total += std::max(0, solid->nfaces[s]);
    return total;
}

// Offset of a shell's first face in faceid.
int shell_first_face(const Gco_brep *solid, int shell)
{
    int first = 0;
    for (int s = 0; s < shell; ++s) first += solid->nfaces[s];
    return first;
}

bool surface_check_on() { return translator_options.surf_check != 0 || translator_options.surf_check_file; }

// The growth terms of one face: d from its single-slot loops and curve
// boxes, e from how far its loops run round the closed directions.
void face_seam_growth(Gco_data *gco_data, int face_id, int *d_out, int *e_out)
{
    *d_out = *e_out = 0;
    Gco_face *f = face_record(gco_data, face_id);
    if (!f || !f->nedges) return;
    int d = 0;
    for (int l = 0; l < f->ndom; ++l)
        if (f->nedges[l] == 1) ++d;
    int uclosed = 0, vclosed = 0;
    double dom[4] = {0, 0, 1, 1};
    if (check_surface_closed(gco_data, f->surfid, &uclosed, &vclosed, dom) != 0 || (!uclosed && !vclosed)) {
        *d_out = d;
        return;
    }
    const double pu = uclosed ? std::max(0.01, dom[2] - dom[0]) : dom[2] - dom[0] + 1000.0;
    const double pv = vclosed ? std::max(0.01, dom[3] - dom[1]) : dom[3] - dom[1] + 1000.0;
    double run[4] = {0.5 * (dom[0] + dom[2]), 0.5 * (dom[1] + dom[3]), 0.5 * (dom[0] + dom[2]),
                     0.5 * (dom[1] + dom[3])};
    const int n = total_slots(f);
    for (int s = 0; s < n; ++s) {
        if (f->edgeptr[s] <= 0 || !f->edgecurve[s]) continue;
        double box[4];
        if (get_pcurve_uv_box(f->edgecurve[s], box) != 0) continue;
        d = clamped_int(2.0 * (box[2] - box[0]) / pu + 2.0 * (box[3] - box[1]) / pv + d, INT_MIN, INT_MAX);
        run[0] = std::min(run[0], box[0]);
        run[1] = std::min(run[1], box[1]);
        run[2] = std::max(run[2], box[2]);
        run[3] = std::max(run[3], box[3]);
    }
    int e = 0;
    const double width = run[2] - run[0], height = run[3] - run[1];
    if (width > 0.5 * pu) e = clamped_int(2.0 * width / pu, INT_MIN, INT_MAX);
    if (height > 0.5 * pv) e = clamped_int(2.0 * height / pv + e, INT_MIN, INT_MAX);
    *d_out = d;
    *e_out = e;
}

// The largest growth estimate of a solid that is taken as it stands; a
// larger one comes from damaged geometry.
constexpr int MAX_TRUSTED_GROWTH = 99999;

// The records a face's split may add, 4 d + 2 e: the terms of a damaged
// face are clamped to the int range, so the sum is taken in 64 bits.
long long face_growth_records(int d, int e) { return 4LL * d + 2LL * e; }

int saturated_int(long long n) { return static_cast<int>(std::clamp<long long>(n, INT_MIN, INT_MAX)); }

int report_growth_failure(int solid)
{
    print_progress_error("Memory allocation failure in validate process\n");
    print_progress_error("Error processing solid gco id %d\n", solid);
    return -1;
}

// Grows the block so that room records lie free above num_ents.
bool ensure_block_room(GCO_block_struct *block, int room)
{
    if (block->nalloc >= static_cast<long long>(block->num_ents) + room) return true;
    return grow_gco_data(block, room) == 0;
}

// Stamps the solid's faces, their vertices, edge curves and surfaces as its
// own. 0, or -1 for an edge id beyond the block.
int stamp_solid_ownership(Gco_data *gco_data, int num_ents, int solid_id, Gco_brep *solid)
{
    const int nfaces = solid_face_count(solid);
    for (int i = 0; i < nfaces; ++i) {
        Gco_face *f = face_record(gco_data, solid->faceid[i]);
        if (!f) continue;
        f->solid = solid_id;
        const int n = total_slots(f);
        for (int s = 0; s < n; ++s) {
            const int e = f->edgeptr[s];
            if (e >= num_ents) {
                print_progress_debug("validate_solid_faces_block edge out of range %d\n", e);
                return -1;
            }
            if (e <= 0) {
                f->edgeptr[s] = 0;
                continue;
            }
            Gco_edge *edge = edge_record(gco_data, e);
            if (!edge) continue;
            for (int k = 0; k < 2; ++k) {
                const int v = edge->vertid[k];
                if (v >= 1 && v < num_ents && record_type(gco_data, v) == GCO_VERTEX)
                    static_cast<Gco_vertex *>(gco_data[v].entity)->solid = solid_id;
            }
            const int c = edge->curvid;
            if (c >= 1 && c < num_ents && gco_data[c].header) gco_data[c].header->usage = 'g';
        }
        if (f->surfid >= 0 && f->surfid < num_ents && gco_data[f->surfid].header)
            gco_data[f->surfid].header->usage = 'g';
    }
    return 0;
}

}  // namespace

// The solid's face list with each shell's new faces after its own; ids that
// no longer name a face are dropped. 0, or -1 when storage runs out.
int rebuild_solid_face_list(Gco_data *gco_data, int num_ents, Gco_brep *solid, const std::vector<int> &new_faces,
                            const std::vector<int> &shell_new)
{
    const int nfaces = solid_face_count(solid);
    int *list = static_cast<int *>(std::malloc(sizeof(int) * (nfaces + new_faces.size() + 1)));
    if (!list) return -1;
    int out = 0, next_new = 0;
    for (int s = 0; s < solid->nshells; ++s) {
        const int first = shell_first_face(solid, s);
        const int start = out;
        for (int i = 0; i < solid->nfaces[s]; ++i) list[out++] = solid->faceid[first + i];
        for (int k = 0; k < shell_new[s]; ++k, ++next_new) {
            const int id = new_faces[next_new];
            if (id >= 1 && id < num_ents && record_type(gco_data, id) == GCO_FACE) list[out++] = id;
        }
        solid->nfaces[s] = out - start;
    }
    std::free(solid->faceid);
    solid->faceid = list;
    return 0;
}

namespace {

// Every id the solid's topology names lies inside the block: the walks of
// the validation read those records without knowing the block's size. The
// first id outside it, or 0 when there is none.
int first_id_outside_block(Gco_data *gco_data, int num_ents, const Gco_brep *solid)
{
    auto outside = [num_ents](int id) { return id >= num_ents || id <= -num_ents; };
    const int nfaces = solid_face_count(solid);
    if (nfaces > 0 && !solid->faceid) return -1;
    for (int i = 0; i < nfaces; ++i) {
        const int face_id = solid->faceid[i];
        if (outside(face_id)) return face_id;
        Gco_face *f = face_id >= 0 ? face_record(gco_data, face_id) : nullptr;
        if (!f) continue;
        if (outside(f->surfid)) return f->surfid;
        const int n = total_slots(f);
        for (int s = 0; s < n; ++s) {
            const int e = f->edgeptr[s];
            if (outside(e)) return e;
            Gco_edge *edge = e > 0 ? edge_record(gco_data, e) : nullptr;
            if (!edge) continue;
            for (int id : {edge->curvid, edge->vertid[0], edge->vertid[1], edge->faceid[0], edge->faceid[1]})
                if (outside(id)) return id;
        }
    }
    return 0;
}

}  // namespace

// ---- solid queries -------------------------------------------------------------------------------------

int get_solid_lowest_entity_id(Gco_data *gco_data, int solid_id)
{
    Gco_brep *solid = solid_record(gco_data, solid_id);
    if (!solid) return -1;
    int lowest = solid_id;
    auto take = [&lowest](int id) { lowest = std::min(lowest, id); };
    const int nfaces = solid_face_count(solid);
    for (int i = 0; i < nfaces; ++i) {
        const int face_id = solid->faceid[i];
        take(face_id);
        Gco_face *f = face_record(gco_data, face_id);
        if (!f) continue;
        take(f->surfid);
        const int n = total_slots(f);
        for (int s = 0; s < n; ++s) {
            const int e = f->edgeptr[s];
            if (e < 0) take(-e);
            if (e <= 0) continue;
            take(e);
            Gco_edge *edge = edge_record(gco_data, e);
            if (!edge) continue;
            take(edge->curvid);
            take(edge->vertid[0]);
            take(edge->vertid[1]);
        }
    }
    return lowest;
}

int estimate_seam_split_growth(Gco_data *gco_data, int solid_id, int *crossings, int *extra)
{
    *crossings = *extra = 0;
    Gco_brep *solid = solid_record(gco_data, solid_id);
    if (!solid) return -1;
    // The counts saturate, so that a damaged face's estimate lies beyond
    // the range the caller takes as it stands.
    const int nfaces = solid_face_count(solid);
    for (int i = 0; i < nfaces; ++i) {
        int d = 0, e = 0;
        face_seam_growth(gco_data, solid->faceid[i], &d, &e);
        *crossings = saturated_int(static_cast<long long>(*crossings) + e);
        *extra = saturated_int(*extra + face_growth_records(d, e));
    }
    return 0;
}

// ---- double edges ------------------------------------------------------------------------------------------

int remove_face_double_edges(Gco_data *gco_data, int face_id)
{
    for (;;) {
        Gco_face *f = face_record(gco_data, face_id);
        if (!f || !f->nedges) return 0;
        bool again = false;
        for (int l = 0, first = 0; l < f->ndom && !again; first += f->nedges[l], ++l) {
            const int n = f->nedges[l];
            for (int a = first; a < first + n && !again; ++a) {
                for (int b = a + 1; b < first + n && !again; ++b) {
                    if (f->edgeptr[a] != f->edgeptr[b] || f->direction[a] != -f->direction[b]) continue;
                    if (n == 2) {
                        if (f->ndom == 1) return remove_face_from_solid(gco_data, face_id);
                        remove_face_domain(l, &f, gco_data);
                        again = true;
                    } else if (f->edgeptr[a] > 0) {
                        if (remove_double_edge(gco_data, f->edgeptr[a]) == 0 && l < f->ndom && f->nedges[l] < n)
                            again = true;
                    }
                }
            }
        }
        if (!again) return 0;
    }
}

// ---- the validation ----------------------------------------------------------------------------------------

int validate_gco_solid(GCO_block_struct *block, int solid_id)
{
    if (solid_validation_switched_off()) return 0;
    if (!block || !solid_record(block->gco_data, solid_id)) return -1;

    if (const int stray = first_id_outside_block(block->gco_data, block->num_ents, solid_record(block->gco_data, solid_id))) {
        print_progress_debug("validate_solid_faces_block edge out of range %d\n", stray);
        return -1;
    }
    int nfaces = solid_face_count(solid_record(block->gco_data, solid_id));
    int lowest = std::max(0, get_solid_lowest_entity_id(block->gco_data, solid_id));
    int next_id = block->num_ents;

    int crossings = 0, extra = 0;
    const bool estimated = estimate_seam_split_growth(block->gco_data, solid_id, &crossings, &extra) == 0;
    if (estimated && extra >= 1 && extra <= MAX_TRUSTED_GROWTH && block->nalloc < block->num_ents + extra) {
        if (grow_gco_data(block, extra) != 0) return report_growth_failure(solid_id);
    }
    // The buffer grows as faces are made; a crossing count beyond the range
    // the extra count is trusted in comes from a damaged face and would only
    // reserve gigabytes.
    std::vector<int> new_faces;
    const bool crossings_trusted = estimated && crossings >= 0 && crossings <= MAX_TRUSTED_GROWTH;
    const size_t flat = 20 * static_cast<size_t>(nfaces);
    new_faces.reserve(crossings_trusted ? std::max(static_cast<size_t>(crossings), flat) : flat);
    const int nshells = solid_record(block->gco_data, solid_id)->nshells;
    std::vector<int> shell_new(static_cast<size_t>(std::max(0, nshells)), 0);

    // Edges run up and back on closed surfaces go before any cut: the cut
    // would otherwise split them into slivers of no width.
    for (int s = 0; s < nshells; ++s) {
        for (int i = 0;; ++i) {
            Gco_brep *solid = solid_record(block->gco_data, solid_id);
            if (i >= solid->nfaces[s]) break;
            const int before = solid->nfaces[s];
            const int face_id = solid->faceid[shell_first_face(solid, s) + i];
            Gco_face *f = face_record(block->gco_data, face_id);
            if (!f) continue;
            int uclosed = 0, vclosed = 0;
            double dom[4];
            if (check_surface_closed(block->gco_data, f->surfid, &uclosed, &vclosed, dom) != 0) continue;
            if (!uclosed && !vclosed) continue;
            remove_face_double_edges(block->gco_data, face_id);
            solid = solid_record(block->gco_data, solid_id);
            if (solid->nfaces[s] == 0) return 0;
            if (solid->nfaces[s] < before) --i;
        }
    }

    nfaces = solid_face_count(solid_record(block->gco_data, solid_id));
    int result = 0, processed = 0;
    for (int s = 0; s < nshells && result == 0; ++s) {
        for (int i = 0; result == 0; ++i, ++processed) {
            Gco_brep *solid = solid_record(block->gco_data, solid_id);
            if (i >= solid->nfaces[s]) break;
            const int face_id = solid->faceid[shell_first_face(solid, s) + i];
            int d = 0, e = 0;
            face_seam_growth(block->gco_data, face_id, &d, &e);
            // Beyond the flat estimate, room for twice this face's own split
            // growth: a face that crosses its seam often makes more records.
            // Taken in 64 bits and saturated: a damaged face's growth asks for
            // more than a block can hold, and the growth refuses it.
            const int room = saturated_int(
                std::max({300LL, 30LL * (nfaces - processed), 2 * face_growth_records(d, e) + 300}));
            if (!ensure_block_room(block, room)) return report_growth_failure(solid_id);
            Gco_data *gco_data = block->gco_data;
            Gco_face *f = face_record(gco_data, face_id);
            if (!f) continue;
            const int surface = f->surfid;

            // The points are sorted into the new faces by the surface as it was.
            bool check_points = false;
            GCO_block_struct copy{nullptr, 0, 0, block->read_leg_code};
            if (surface_check_on() && update_surface_check_uv(gco_data, face_id) == 0) {
                if (copy_entity_list(gco_data, &surface, 1, &copy) != 0 || copy.num_ents < 1) {
                    free_gco_block(&copy);
                    return -1;
                }
                check_points = true;
            }
            if (gco_data[face_id].he_id < 0) {
                free_gco_block(&copy);
                continue;
            }
            int count = 0;
            const size_t before = new_faces.size();
            const int r = split_seam_face(gco_data, face_id, &lowest, &next_id, &count, &new_faces);
            new_faces.resize(before + static_cast<size_t>(r == 0 ? std::max(0, count) : 0));
            if (r != 0) {
                gco_data[face_id].he_id = -1;
                block->num_ents = next_id;
                result = r;
                free_gco_block(&copy);
                break;
            }
            if (count > 0) {
                f = face_record(gco_data, face_id);
                if (f && f->surfid != surface && surface >= 0) gco_data[surface].he_id = -1;
                if (check_points) {
                    std::vector<int> ids;
                    try {
                        ids.reserve(static_cast<size_t>(count) + 1);
                    } catch (...) {
                        print_progress_error("Memory allocation error in closed surface split process for face %d\n",
                                             face_id);
                        free_gco_block(&copy);
                        return -1;
                    }
                    ids.push_back(face_id);
                    ids.insert(ids.end(), new_faces.begin() + static_cast<long>(before), new_faces.end());
                    apportion_surface_check_data(gco_data, ids.data(), static_cast<int>(ids.size()),
                                                 copy.gco_data, 0);
                }
                shell_new[s] += count;
            }
            free_gco_block(&copy);
            block->num_ents = next_id;
        }
    }

    if (!new_faces.empty()) {
        Gco_brep *solid = solid_record(block->gco_data, solid_id);
        if (rebuild_solid_face_list(block->gco_data, block->num_ents, solid, new_faces, shell_new) != 0)
            return report_growth_failure(solid_id);
        if (stamp_solid_ownership(block->gco_data, block->num_ents, solid_id, solid) != 0) return -1;
    }
    return result;
}
