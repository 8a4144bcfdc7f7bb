// A CATIA V4 face that belongs to no volume or skin read becomes an open
// solid holding that one face (a "tsurf"). Its one-edge loops and edge-less
// loop entries are repaired first, since a face read on its own has no
// neighbour to lend it the missing edges. When the face cannot be made
// valid, the surface and edge curves already read stay in the model as
// standalone geometry, moved down so that no gap is left in the block.
#include <algorithm>
#include <cstdlib>

#include "catia4/read/cat_exact_internal.h"
#include "catia4/read/cat_exact_solids.h"
#include "catia4/read/cat_faces.h"
#include "catia4/read/cat_model.h"
#include "gco/topology.h"
#include "runtime/options.h"
#include "runtime/progress.h"

using namespace cat_exact;

namespace {

// The face's edges, vertices and itself dropped after a failed repair; its
// surface and edge curves become standalone geometry.
void drop_repaired_face(Gco_data *gco_data, int *gco_ids, int f, int next)
{
    auto *face = static_cast<Gco_face *>(gco_data[f].entity);
    if (face->surfid > 0 && face->surfid < next && gco_data[face->surfid].header)
        gco_data[face->surfid].header->usage = 'n';
    int total = 0;
    for (int l = 0; l < face->ndom; ++l) total += face->nedges[l] > 0 ? face->nedges[l] : 0;
    for (int k = 0; k < total; ++k) {
        const int e = std::abs(face->edgeptr[k]);
        if (e <= 0 || e >= next || record_type(gco_data, e) != GCO_EDGE || !gco_data[e].entity) continue;
        auto *edge = static_cast<Gco_edge *>(gco_data[e].entity);
        if (edge->curvid > 0 && edge->curvid < next && gco_data[edge->curvid].header)
            gco_data[edge->curvid].header->usage = 'n';
        for (int v : edge->vertid)
            if (v > 0 && v < next && record_type(gco_data, v) == GCO_VERTEX) empty_records(gco_data, gco_ids, v, v + 1);
        empty_records(gco_data, gco_ids, e, e + 1);
    }
    empty_records(gco_data, gco_ids, f, f + 1);
}

}  // namespace

int RD_face_tsurf_CATIA(int model, int face, int lmat, int layer, int *gco_ids, Gco_data *gco_data, int *num_ents)
{
    double sum[5] = {0.0, -1.0, 0.0, 0.0, 0.0};
    const int first = *num_ents;
    int next = first + 1;
    // The repairs of a face read on its own may add up to three records per
    // loop entry beyond what the face reader makes.
    const int edges = std::max(count_face_edges(model, face), 0);
    if (static_cast<long long>(first) + 1 + face_slots_needed(edges, true) > exact_read_room(gco_data)) {
        print_progress_error("Error: no room in the block for face %d\n", face);
        return -1;
    }
    item_start = first;
    const int r = RD_face_CATIA(model, face, lmat, layer, first, gco_ids, gco_data, &next, sum);
    if (r < 0 && next <= first + 1) return r;
    if (r < 0) {
        *num_ents = keep_standalone_records(gco_data, gco_ids, first, first + 1, next);
        return r;
    }
    const int f = map_get(gco_ids, face);
    if (f <= first || f >= next || record_type(gco_data, f) != GCO_FACE || !gco_data[f].entity) {
        // The face reader reported a face it did not leave behind.
        print_progress_error("Error: in face processing - geometry will be saved\n");
        *num_ents = keep_standalone_records(gco_data, gco_ids, first, first + 1, next);
        return -1;
    }
    bool repaired = split_single_edge_loops(f, gco_data, &next) == 0;
    if (repaired) repaired = fill_degenerate_loop_edges(f, gco_data, &next) == 0;
    if (!repaired) {
        print_progress_error("Error: in face processing - geometry will be saved\n");
        drop_repaired_face(gco_data, gco_ids, f, next);
        map_set(gco_ids, face, -1);
        *num_ents = keep_standalone_records(gco_data, gco_ids, first, first + 1, next);
        return -1;
    }
    const int one = 1;
    gco_data[first].entity = create_bsolid(GCO_CREATE_BSOLID, 1, 1, &one, &f);
    gco_data[first].header = create_entity_header(600, GCO_OPEN_SOLID, layer, static_cast<int>('m'),
                                                  static_cast<int>('y'), static_cast<int>('y'), static_cast<int>('n'));
    gco_data[first].relations = nullptr;
    gco_data[first].attributes = nullptr;
    gco_data[first].tg_id = 0;
    print_progress_read("  face catia id %d gco tsurf id %d\n", face, first);
    map_set(gco_ids, face, first);
    gco_data[first].he_id = face;
    static_cast<Gco_face *>(gco_data[f].entity)->solid = first;
    if (translator_options.surf_check) surf_check_face(model, gco_data, f);
    if (translator_options.mprops == MPROPS_ON) add_sum_mass_props(gco_data, first, sum, "face", "", face);
    *num_ents = next;
    return 0;
}
