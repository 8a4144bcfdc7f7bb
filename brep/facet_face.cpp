// Facetting of one face of a B-rep solid: the face, its surface, edges,
// curves and vertices are copied into a work block of their own as a
// one-face open solid, so that nothing the caller holds is changed; the
// copy is prepared (analytic surfaces as surfaces of revolution, poles and
// double edges repaired, the solid validated), its topology and edge facet
// points are stored as OGL facet attributes and read back, and every
// surface block is facetted into the caller's result.
#include "brep/facet.h"

#include "brep/brep.h"
#include "brep/face_edge.h"
#include "brep/face_edge_internal.h"
#include "brep/output_prep.h"
#include "brep/seam_split.h"
#include "brep/solid_checks.h"
#include "gco/entity_table.h"
#include "gco/gco.h"
#include "geometry/surface_query.h"
#include "runtime/options.h"
#include "runtime/progress.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <new>
#include <vector>

namespace {

int type_of(const Gco_data *gco_data, int id)
{
    return id >= 0 && gco_data[id].header ? gco_data[id].header->entity_type : 0;
}

double units_factor(void)
{
    const double u = translator_options.units;
    return u > 0.0 ? u : 1.0;
}

std::vector<int> solid_face_list(Gco_data *gco_data, int solid)
{
    std::vector<int> faces;
    const int t = type_of(gco_data, solid);
    if ((t != GCO_BSOLID && t != GCO_OPEN_SOLID) || !gco_data[solid].entity) return faces;
    const Gco_brep *s = static_cast<const Gco_brep *>(gco_data[solid].entity);
    int total = 0;
    for (int k = 0; k < s->nshells; ++k) total += s->nfaces ? s->nfaces[k] : 0;
    for (int k = 0; s->faceid && k < total; ++k) faces.push_back(s->faceid[k]);
    return faces;
}

// Makes room for n more records after num_ents.
bool make_room(GCO_block_struct *block, int n)
{
    return block->nalloc - block->num_ents >= n || grow_gco_data(block, n) == 0;
}

// A new header for a record of the work block; it keeps its source's id.
// False when the header cannot be had: the record's data is released then,
// since a slot whose header does not name its type could never release it.
bool give_header(Gco_data &r, int type, int layer, char usage, int he_id)
{
    r.he_id = he_id;
    r.tg_id = -1;
    Gco_entity_header *h = create_entity_header(600, type, layer, static_cast<int>('m'), static_cast<int>('y'),
                                                static_cast<int>('y'), static_cast<int>(usage));
    if (!h) {
        const Gco_entity_routines *routines = find_entity_routines(type);
        if (r.entity && routines && routines->free_data) routines->free_data(&r.entity);
        return false;
    }
    if (r.header) free_entity_header(&r.header);
    r.header = h;
    return true;
}

// Copies source record from into work slot to with a new header. 0, or -1.
int copy_geometry(Gco_data *source, int from, Gco_data *g, int to, int layer)
{
    if (copy_gco_data_entity(source, from, g, to) != 0 || (source[from].entity && !g[to].entity)) return -1;
    return give_header(g[to], type_of(source, from), layer, 'g', source[from].he_id) ? 0 : -1;
}

// The surfaces that the facetting replaces before it starts.
struct Surface_replacement {
    int type;
    int (*convert)(Gco_data *, int, int);
    const char *message;
};
const Surface_replacement replacements[] = {
    {GCO_RSURFACE, convert_rsurface_face_to_psurface, "Error in conversion of rsurface to psurf\n"},
    {GCO_CYLINDER, convert_cylinder_face_to_srev, "Error in conversion of cylinder to srev\n"},
    {GCO_CONE, convert_cone_face_to_srev, "Error in conversion of cone to srev\n"},
    {GCO_SPHERE, convert_sphere_face_to_srev, "Error in conversion of sphere to srev\n"},
    {GCO_TORUS, convert_torus_face_to_srev, "Error in conversion of torus to srev\n"},
};

}  // namespace

// ---- the work block ---------------------------------------------------------------------------------------

int copy_face_to_work_block(Gco_data *source, int face, int same_block, GCO_block_struct *work, int *solid)
{
    *solid = -1;
    const Gco_face *f = face_edge::face_record(source, face);
    if (!f) return -1;
    const int sid = f->solid;
    bool listed = false;
    for (int id : solid_face_list(source, sid)) listed = listed || id == face;
    if (!listed) return -2;
    const int slots = face_edge::total_slots(f);
    // The solid, the face and its surface; per edge use the edge, its curve
    // and the vertex at which the use starts (the vertex pass below copies
    // no more than one per use); per vertex loop its vertex.
    int need = 3;
    for (int s = 0; s < slots; ++s) need += f->edgeptr[s] != 0 ? (f->edgeptr[s] > 0 ? 3 : 1) : 0;
    if (!make_room(work, need)) {
        print_progress_error("Error in processing - insufficient memory\n");
        return -3;
    }
    if (same_block) source = work->gco_data;
    f = static_cast<const Gco_face *>(source[face].entity);
    Gco_data *g = work->gco_data;
    const int layer = source[sid].header->layer_number;
    const int k = work->num_ents;
    if (f->surfid < 0 || (!source[f->surfid].header && !source[f->surfid].entity)) return -1;

    // The solid, the face and its surface.
    const int nfaces[1] = {1}, faces[1] = {k + 1};
    g[k].entity = create_bsolid(GCO_CREATE_BSOLID, 1, 1, nfaces, faces);
    if (!g[k].entity || !give_header(g[k], GCO_OPEN_SOLID, layer, 'n', source[face].he_id)) return -3;
    Gco_face *src_face = const_cast<Gco_face *>(f);
    Gco_face *nf = copy_face(&src_face);
    if (!nf) return -3;
    nf->solid = k;
    nf->surfid = k + 2;
    g[k + 1].entity = nf;
    if (!give_header(g[k + 1], GCO_FACE, layer, 'g', source[face].he_id)) return -3;
    Gco_attributes *attrs = source[face].attributes;
    if (attrs && !(g[k + 1].attributes = copy_attributes(&attrs))) return -3;
    work->num_ents = k + 3;
    if (copy_geometry(source, f->surfid, g, k + 2, layer) != 0) return -1;

    // Edges with their curves, and vertex loops.
    std::map<int, int> edge_copy, vertex_copy;
    for (int s = 0; s < slots; ++s) {
        const int e = f->edgeptr[s];
        if (e == 0) continue;
        if (e < 0) {
            const int v = -e;
            const Gco_vertex *sv = face_edge::vertex_record(source, v);
            if (!sv) return -1;
            int id = work->num_ents;
            auto it = vertex_copy.find(v);
            if (it != vertex_copy.end()) {
                id = it->second;
            } else {
                Gco_vertex *src = const_cast<Gco_vertex *>(sv);
                Gco_vertex *cv = copy_vertex(&src);
                if (!cv) return -3;
                cv->solid = k;
                g[id].entity = cv;
                // Only the vertices copied along the loops keep their source's header.
                if (!give_header(g[id], GCO_VERTEX, layer, 'g', source[v].he_id)) return -3;
                vertex_copy[v] = id;
                work->num_ents = id + 1;
            }
            nf->edgeptr[s] = -id;
            continue;
        }
        auto it = edge_copy.find(e);
        if (it != edge_copy.end()) {
            // A second use by this face: the copy becomes a two-face edge.
            Gco_edge *ce = static_cast<Gco_edge *>(g[it->second].entity);
            ce->nface = 2;
            ce->faceid[1] = k + 1;
            nf->edgeptr[s] = it->second;
            continue;
        }
        const Gco_edge *se = face_edge::edge_record(source, e);
        if (!se || se->curvid < 0 || (!source[se->curvid].header && !source[se->curvid].entity)) return -1;
        const int id = work->num_ents;
        const int face_ids[1] = {k + 1};
        // The ends are the vertex copies, which the vertex pass below makes
        // and sets for every edge.
        const int ends[2] = {-1, -1};
        Gco_edge *ne = create_edge(GCO_CREATE_EDGE, id + 1, 1, face_ids, ends);
        if (!ne) return -3;
        g[id].entity = ne;
        if (!give_header(g[id], GCO_EDGE, layer, 'g', source[e].he_id)) return -3;
        work->num_ents = id + 2;
        if (copy_geometry(source, se->curvid, g, id + 1, layer) != 0) return -1;
        edge_copy[e] = id;
        nf->edgeptr[s] = id;
    }

    // Vertices, loop by loop: the vertex at which each edge starts as the
    // loop runs is copied and linked to that edge and to the loop's edge
    // before it (its end as the loop runs). A second use of an edge finds
    // its vertices through the copy of the edge; a vertex that two loops
    // share keeps its one copy, so the work solid's topology stays the
    // source's.
    auto list_edge = [&](int id, int edge) {
        const Gco_vertex *cv = static_cast<const Gco_vertex *>(g[id].entity);
        for (int n = 0; n < cv->ncurves; ++n)
            if (cv->edgelist[n] == edge) return;
        if (add_vertex_edge_id(g, id, edge) != 0) print_progress_error("Error in addition of vertex to edge\n");
    };
    for (int l = 0, first = 0; l < f->ndom; first += f->nedges[l], ++l) {
        std::vector<int> uses;
        for (int s = first; s < first + f->nedges[l]; ++s)
            if (f->edgeptr[s] > 0) uses.push_back(s);
        const int count = static_cast<int>(uses.size());
        for (int q = 0; q < count; ++q) {
            const int s = uses[q], before = uses[(q + count - 1) % count];
            const Gco_edge *se = static_cast<const Gco_edge *>(source[f->edgeptr[s]].entity);
            const int ne_id = nf->edgeptr[s], pe_id = nf->edgeptr[before];
            Gco_edge *ne = static_cast<Gco_edge *>(g[ne_id].entity);
            Gco_edge *pe = static_cast<Gco_edge *>(g[pe_id].entity);
            const int start = f->direction[s] > 0 ? 0 : 1, prev_end = f->direction[before] > 0 ? 1 : 0;
            const int v = se->vertid[start];
            const Gco_vertex *sv = face_edge::vertex_record(source, v);
            if (!sv) return -1;
            int id = ne->vertid[start];
            if (id < 0) {
                auto it = vertex_copy.find(v);
                if (it != vertex_copy.end()) {
                    id = it->second;
                    list_edge(id, ne_id);
                } else {
                    // Room was made above for the vertex of every edge use.
                    if (work->num_ents >= work->nalloc) return -3;
                    id = work->num_ents;
                    // A vertex holds its position and links alone: made anew
                    // with the new solid and this edge, it is the copy.
                    Gco_vertex *cv = create_vertex(GCO_CREATE_VERTEX, sv->org, k, 1, &ne_id);
                    g[id].header = copy_entity_header(&source[v].header);
                    if (!cv || !g[id].header) {
                        if (cv) free_vertex(&cv);
                        return -3;
                    }
                    g[id].entity = cv;
                    g[id].he_id = source[v].he_id;
                    g[id].tg_id = -1;
                    work->num_ents = id + 1;
                    vertex_copy[v] = id;
                }
                ne->vertid[start] = id;
            }
            if (pe->vertid[prev_end] < 0) pe->vertid[prev_end] = id;
            list_edge(id, pe_id);
        }
    }
    *solid = k;
    if (check_solid_topology(g, k) != SOLID_TOPOLOGY_SOUND) print_progress_error("Error in topology\n");
    return 0;
}

int prepare_face_block_for_facets(GCO_block_struct *work, int solid)
{
    const int code = work->read_leg_code;
    if ((code == 5 || code == 6 || (code >= 8 && code <= 10)) && work->nalloc < 5 * work->num_ents &&
        grow_gco_data(work, 5 * work->num_ents - work->nalloc) != 0) {
        print_progress_error("Error in gco_block increase for %d entities\n", 5 * work->num_ents);
        return -1;
    }
    for (int id = 0; id < work->num_ents; ++id) {
        const Gco_vertex *v = face_edge::vertex_record(work->gco_data, id);
        if (v && v->solid == solid) improve_vertex_position(work->gco_data, id, 1e-4);
    }
    int result = 0;
    const double tol = current_facet_tolerance();
    for (int fid : solid_face_list(work->gco_data, solid)) {
        if (!face_edge::face_record(work->gco_data, fid) || work->gco_data[fid].he_id < 0) continue;
        if (!make_room(work, 6)) {
            print_progress_error("Error in gco_block increase for %d entities\n", work->num_ents + 6);
            return -1;
        }
        if (split_face_edges_at_poles(fid, work, &work->num_ents) != 0) {
            print_progress_error("Error processing degenerate face\n");
            return -1;
        }
        Gco_data *g = work->gco_data;
        Gco_face *f = static_cast<Gco_face *>(g[fid].entity);
        const int slots = face_edge::total_slots(f);
        if (slots > 0 && f->edgecurve && f->edgecurve[0]) {
            bool missing = false;
            for (int s = 1; s < slots; ++s) missing = missing || (f->edgeptr[s] > 0 && !f->edgecurve[s]);
            // The uv-edge generation's own rebuild of a face's missing edge
            // curves (regenerate_missing_face_edge_curves by another name).
            if (missing) result = generate_face_simple_edge_data(g, fid);
        } else {
            double t = std::max(tol / 10.0, 5e-5);
            int ucode = 0, vcode = 0;
            double domain[4] = {0, 0, 0, 0};
            get_surface_extents_fixed_tol(g, f->surfid, &ucode, &vcode, domain);
            if (ucode + vcode > 0) t = std::min(t, 1e-4 / units_factor());
            const int he = g[fid].he_id;
            // Messages off: a failure falls back to the sampling, which reports its own.
            if (regenerate_face_edge_data(g, fid, t, 0) != 0) {
                if (generate_face_edge_data_by_sampling(g, fid) == 0) {
                    g[fid].he_id = he;
                    print_progress_warn("Warning - Using Simplified Edge Curves");
                    print_progress_warn(" For Face id - %d\n", he);
                } else {
                    result = -1;
                }
            }
        }
        f = static_cast<Gco_face *>(g[fid].entity);
        const int surface = f->surfid;
        const int type = type_of(g, surface);
        int status = 0;
        const Surface_replacement *what = nullptr;
        for (const Surface_replacement &r : replacements)
            if (r.type == type) what = &r;
        if (what) status = what->convert(g, fid, surface);
        if (status != 0) {
            print_progress_error("%s", what->message);
            result = -1;
        }
    }
    if (validate_gco_solid(work, solid) != 0) {
        work->gco_data[solid].he_id = -1;
        print_progress_error("Error - solid %d is not acceptably defined\n", solid);
        return -1;
    }
    for (int fid : solid_face_list(work->gco_data, solid)) {
        Gco_data *g = work->gco_data;
        Gco_face *f = face_edge::face_record(g, fid);
        if (!f || g[fid].he_id < 0) continue;
        for (bool again = true; again;) {
            again = false;
            f = static_cast<Gco_face *>(g[fid].entity);
            const int slots = face_edge::total_slots(f);
            for (int a = 0; a < slots && !again; ++a)
                for (int b = a + 1; b < slots && !again; ++b)
                    if (f->edgeptr[a] > 0 && f->edgeptr[a] == f->edgeptr[b]) {
                        if (remove_double_edge(g, f->edgeptr[a]) != 0) {
                            print_progress_error("Error in removal of double edge for OGL processing\n");
                            break;
                        }
                        again = true;
                    }
            if (!again) break;
        }
        f = static_cast<Gco_face *>(g[fid].entity);
        bool single = false;
        for (int l = 0; l < f->ndom; ++l) single = single || f->nedges[l] == 1;
        if (!single) continue;
        if (!make_room(work, 3 * f->ndom)) {
            print_progress_error("Error in gco_block increase for %d entities\n", work->num_ents + 3 * f->ndom);
            return -1;
        }
        if (split_single_edge_domains(work->gco_data, fid, &work->num_ents) != 0)
            print_progress_error("Error in OGL processing for single bound\n");
    }
    return result;
}

int reinit_ogl_fsurf(Gco_data *gco_data, int solid, Ogl_surface_block **blocks, Ogl_edge_record **edges,
                     int *nblocks, int *nedges)
{
    *blocks = nullptr;
    *edges = nullptr;
    *nblocks = *nedges = 0;
    int nf = 0, ne = 0, *ids = nullptr;
    if (read_ogl_solid_attributes(gco_data, solid, &nf, &ne, &ids) != 0) return -1;
    const std::vector<int> faces = solid_face_list(gco_data, solid);
    auto *e = static_cast<Ogl_edge_record *>(gco_calloc(std::max(ne, 1), sizeof(Ogl_edge_record)));
    auto *b = static_cast<Ogl_surface_block *>(gco_calloc(std::max(nf, 1), sizeof(Ogl_surface_block)));
    if (!e || !b || nf < 0 || ne < 0 || nf > static_cast<int>(faces.size())) {
        if (!e || !b) print_progress_error("OGL fsurf re-initialisation - memory allocation failure\n");
        std::free(ids);
        std::free(e);
        std::free(b);
        return -1;
    }
    const int status = read_ogl_edge_attributes(gco_data, ne, ids, e);
    std::free(ids);
    if (status != 0 || read_ogl_face_attributes(gco_data, nf, faces.data(), b) != 0) {
        free_ogl_fsurf(&b, &e, nf, ne);
        return -1;
    }
    *blocks = b;
    *edges = e;
    *nblocks = nf;
    *nedges = ne;
    return 0;
}

// ---- the entry ------------------------------------------------------------------------------------------

int facet_face(GCO_block_struct *block, int face, Ogl_fsurf *result)
{
    if (!block || !result || face < 0 || face >= block->num_ents || type_of(block->gco_data, face) != GCO_FACE)
        return -1;
    *result = Ogl_fsurf{};
    GCO_block_struct work{nullptr, 0, 0, 6};
    if (facet_tolerance < 0.0) facet_tolerance = 0.01 / units_factor();
    int solid = -1;
    Ogl_surface_block *blocks = nullptr;
    Ogl_edge_record *edges = nullptr;
    int nblocks = 0, nedges = 0;
    // A heap that runs out under the work arrays of any step fails this
    // face (or below, this block), never the run.
    bool ready = false;
    try {
        ready = copy_face_to_work_block(block->gco_data, face, 0, &work, &solid) == 0 &&
                prepare_face_block_for_facets(&work, solid) == 0 && init_ogl_fsurf(work.gco_data, solid) == 0 &&
                reinit_ogl_fsurf(work.gco_data, solid, &blocks, &edges, &nblocks, &nedges) == 0;
    } catch (const std::bad_alloc &) {
        ready = false;
    }
    if (!ready) {
        free_gco_block(&work);
        return -1;
    }
    const int limit = std::abs(facet_max_face_uv());
    for (int i = 0; i < nblocks; ++i) {
        Ogl_fsurf part{};
        int status = -1;
        try {
            // A psurface grid is fixed by six iso-curves and the 21-value
            // count table, which see neither the surface's twist nor its
            // bending between them: on that grid alone the facets of a
            // twisted face stray from it by more than the tolerance. So the
            // fixed grid is not the last word here: the cells that stray are
            // split until their triangles keep to the tolerance (a grid that
            // keeps to it is left as it is; the viewer file's levels of
            // detail keep their own grids).
            if (blocks[i].surface_type == GCO_PSURFACE) {
                const double tol = current_facet_tolerance();
                if (blocks[i].nu < 2 || blocks[i].nv < 2) get_surface_facet_grid(work.gco_data, i, blocks, tol);
                refine_psurface_facet_grid(work.gco_data, blocks, i, tol, limit);
            }
            status = facet_surface_block(work.gco_data, &blocks[i], i, edges, &part);
        } catch (const std::bad_alloc &) {
            free_ogl_facets(&part);
            status = -1;
        }
        const int made = part.ngroups;
        if (append_ogl_facets(&part, result) != 0) {
            free_ogl_facets(&part);
            free_ogl_facets(result);
        }
        if (status == -2 && made > 0) {
            print_progress_error("Errors in creation of OGL facetted definition of face %d", face);
            print_progress_error(" surface block %d\n", blocks[i].surface);
            print_progress_error("   ...continuing with partial facetting performed\n");
        } else if (status != 0) {
            print_progress_error("Error in creation of OGL facetted definition of face %d", face);
            print_progress_error(" surface block %d\n", blocks[i].surface);
        }
        free_ogl_facets(&part);
    }
    free_ogl_fsurf(&blocks, &edges, nblocks, nedges);
    free_gco_block(&work);
    return 0;
}
