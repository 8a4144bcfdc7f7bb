// The facet section of the viewer file: the numbering of the model's
// facettable entities, the fine and coarse facetted definitions of every
// surface, face, faceted solid and pipe, and the writer of one record. The
// facetting of a face's surface blocks is the B-rep layer's; this file only
// drives it and turns its facets into the section's records. No program
// reads the section back.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "brep/brep.h"
#include "brep/face_geometry.h"
#include "brep/facet.h"
#include "brep/primitives/primitives.h"
#include "gco/block_ops.h"
#include "gco/gco.h"
#include "gco/vector.h"
#include "gcofile/gcofile.h"
#include "gcofile/ogl_facets.h"
#include "gcofile/status_values.h"
#include "geometry/surface_eval.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

// collect_ogl_surfaces puts this in each tg_id before numbering starts. The facetting skips
// negative values, so an entity that still holds it has no record.
constexpr int TG_UNNUMBERED = -1;
// Marks a detail whose members have been walked. It is negative too, so a detail is never mistaken
// for an entity with a record.
constexpr int TG_DETAIL_DONE = -2;
// 16-bit signed point indices address 0 .. 32767.
constexpr int OGL_MAX_RECORD_POINTS = 32768;
// Above this, facet_surface_entity thins its grid. Each cell gives two triangles, so the limit
// stands for 15000 cells.
constexpr int OGL_MAX_SURFACE_TRIANGLES = 30000;

// Gives null for a slot without a header or of another type. The id itself is not checked, so it
// must already lie inside the table.
template <typename T> T *entity_as(Gco_data *g, int id, int type)
{
    if (!g[id].header || g[id].header->entity_type != type) return nullptr;
    return static_cast<T *>(g[id].entity);
}

// Adds up the faces of all shells, counting a negative entry as none. The sum runs in 64 bits and
// is capped, so damaged counts cannot overflow the int. Numbering and facetting both use this
// count, so the records reserved for a solid match the ones filled.
int solid_face_count(const Gco_brep *b)
{
    long long n = 0;
    for (int s = 0; b && b->nfaces && s < b->nshells; ++s) n += std::max(b->nfaces[s], 0);
    return static_cast<int>(std::min<long long>(n, 1 << 28));
}

bool is_pipe(Gco_data *g, int id)
{
    const Gco_psol *p = entity_as<Gco_psol>(g, id, GCO_PSOL);
    return p && p->kind == PSOL_PIPE;
}

}  // namespace

// ---- numbering -----------------------------------------------------------------------------------

namespace {

// State of one numbering walk. next is the number the next entity gets, and at the end it is also
// how many numbers were given out.
struct Ogl_numbering {
    Gco_data *g;
    int count;
    int next;
};

void collect_detail_ogl_surfaces(Ogl_numbering *n, int detail);

// The ditto's scale test; a member ditto's difference also goes to the progress file.
void test_ditto_scale(const Gco_ditto *d, bool member)
{
    // A difference is only reported; the ditto is followed all the same. A scale of 1.00000005
    // passes, 1.001 gives the message.
    if (std::fabs(d->scale - 1.0) <= 1e-7) return;
    print_screen_message("Error - non unit scale %f\n", d->scale);
    if (member) print_progress_error("Error - non unit scale %f\n", d->scale);
}

void count_detail_ogl_instances(Ogl_numbering *n, int detail, int depth);

// Leads from a ditto to its detail, after checking that the target is in range and really is a
// detail. The ditto itself gets no number. The members of a detail are numbered once, however many
// dittos refer to it.
void follow_ditto(Ogl_numbering *n, int id, bool member, int depth)
{
    const Gco_ditto *d = entity_as<Gco_ditto>(n->g, id, GCO_DITTO);
    if (!d) return;
    test_ditto_scale(d, member);
    const int det = d->detail;
    if (det < 0 || det >= n->count || !entity_as<Gco_detail>(n->g, det, GCO_DETAIL)) return;
    // The first ditto to reach a detail numbers its members; later ones walk it just for the scale
    // messages. The depth limit is needed because details that refer to each other would otherwise
    // recurse without end.
    if (n->g[det].tg_id == TG_UNNUMBERED) collect_detail_ogl_surfaces(n, det);
    else if (n->g[det].tg_id == TG_DETAIL_DONE && depth < 64) count_detail_ogl_instances(n, det, depth + 1);
}

// Expects an entity whose header is present, which both callers check first. Types not listed here
// keep the unnumbered mark.
void number_entity(Ogl_numbering *n, int id, bool member)
{
    Gco_data &e = n->g[id];
    switch (e.header->entity_type) {
    case GCO_BSOLID:
    case GCO_OPEN_SOLID:
        // A solid takes a run of numbers, one for each face. With next at 5 and six faces it gets
        // 5 to 10 and next becomes 11; face k is later found at tg_id + k.
        e.tg_id = n->next;
        n->next += solid_face_count(static_cast<const Gco_brep *>(e.entity));
        break;
    case GCO_PSURFACE:
    case GCO_TCYLINDER:
    case GCO_SREVOLUTION:
    case GCO_RSURFACE:
    case GCO_FSOL:
        e.tg_id = n->next++;
        break;
    case GCO_PSOL:
        // Of the primitives, just the pipes are facetted, so the others must not take up a number.
        if (is_pipe(n->g, id)) e.tg_id = n->next++;
        break;
    case GCO_DITTO: follow_ditto(n, id, member, 0); break;
    default: break;
    }
}

void collect_detail_ogl_surfaces(Ogl_numbering *n, int detail)
{
    // Set before the members are walked. A member ditto that leads back here then finds the detail
    // done and does not number its members a second time.
    n->g[detail].tg_id = TG_DETAIL_DONE;
    const Gco_detail *d = static_cast<const Gco_detail *>(n->g[detail].entity);
    for (int k = 0; d && d->gco_ids && k < d->num_ents; ++k) {
        const int m = d->gco_ids[k];
        // Members need realm 'm' like the top-level entities, but their usage is not tested here.
        if (m < 0 || m >= n->count || n->g[m].he_id < 0 || !n->g[m].header || n->g[m].header->realm != 'm') continue;
        number_entity(n, m, true);
    }
}

// A detail numbered already: only the scales of its nested dittos are tested.
void count_detail_ogl_instances(Ogl_numbering *n, int detail, int depth)
{
    const Gco_detail *d = static_cast<const Gco_detail *>(n->g[detail].entity);
    for (int k = 0; d && d->gco_ids && k < d->num_ents; ++k) {
        const int m = d->gco_ids[k];
        if (m < 0 || m >= n->count || n->g[m].he_id < 0 || !n->g[m].header || n->g[m].header->realm != 'm') continue;
        const Gco_ditto *dd = entity_as<Gco_ditto>(n->g, m, GCO_DITTO);
        if (!dd) continue;
        test_ditto_scale(dd, true);
        const int det = dd->detail;
        if (det >= 0 && det < n->count && entity_as<Gco_detail>(n->g, det, GCO_DETAIL)) {
            // A detail can still be unnumbered here when details refer back to each other. If A
            // holds dittos of B and then C, and B holds one of A, the walk through B comes back to
            // A and meets C before A's own loop has got that far.
            if (n->g[det].tg_id == TG_UNNUMBERED) collect_detail_ogl_surfaces(n, det);
            else if (depth < 64) count_detail_ogl_instances(n, det, depth + 1);
        }
    }
}

}  // namespace

// Gives each facettable entity its number in tg_id and returns how many numbers were used. Each
// number stands for a pair of records, so the caller needs twice as many.
int collect_ogl_surfaces(Gco_data *gco_data, int count)
{
    // The whole table is reset before the first number is given, because a ditto can lead to
    // entities further on. Resetting inside the loop below would wipe numbers already handed out.
    for (int i = 0; i < count; ++i) gco_data[i].tg_id = TG_UNNUMBERED;
    Ogl_numbering n{gco_data, count, 0};
    for (int i = 0; i < count; ++i) {
        const Gco_data &e = gco_data[i];
        // The walk starts from entities of usage 'n'. What belongs to a detail is reached through
        // the dittos that refer to it.
        if (e.he_id < 0 || !e.header || e.header->realm != 'm' || e.header->usage != 'n') continue;
        number_entity(&n, i, false);
    }
    return n.next;
}

// ---- surfaces ------------------------------------------------------------------------------------

void set_ogl_triangle_normal(Ogl_fsurf *d, int t)
{
    Ogl_facet_group &f = d->groups[t];
    // The normal starts as the z direction and stays so when the loop has fewer than three
    // corners, an index is out of range or the corners lie almost on one line.
    f.normal[0] = f.normal[1] = 0.0;
    f.normal[2] = 1.0;
    if (!f.loops || f.loops[0] < 3) return;
    const int a = f.loops[1], b = f.loops[2], c = f.loops[3];
    if (a < 0 || b < 0 || c < 0 || a >= d->npoints || b >= d->npoints || c >= d->npoints) return;
    const double *pa = d->points + 3 * a, *pb = d->points + 3 * b, *pc = d->points + 3 * c;
    double cb[3], ab[3], n[3];
    for (int k = 0; k < 3; ++k) {
        // Both edges start at the second corner, and c - b is crossed with a - b. For a = (0,0,0),
        // b = (1,0,0), c = (0,1,0) this gives (0,0,1), so a counter-clockwise triangle faces the
        // viewer. Swapping the two vectors would turn the normal round.
        cb[k] = pc[k] - pb[k];
        ab[k] = pa[k] - pb[k];
    }
    if (vec3_unit_cross(cb, ab, n, 1e-13) == 0) std::memcpy(f.normal, n, sizeof n);
}

void free_ogl_facetted_surface(Ogl_fsurf *d)
{
    free_ogl_facets(d);
}

namespace {

// Picks the grid routine by surface type, always for block 0 because the entity is its own single
// block. The block is cleared first, so the caller can free its value arrays whatever the result.
int surface_entity_grid(Gco_data *g, int id, int type, double tol, Ogl_surface_block *b)
{
    *b = Ogl_surface_block{};
    b->surface = id;
    b->surface_type = type;
    switch (type) {
    case GCO_PSURFACE: return get_psurface_facet_grid(g, 0, b, tol);
    case GCO_TCYLINDER: return get_tcyl_facet_grid(g, 0, b, tol);
    case GCO_SREVOLUTION: return get_srev_facet_grid(g, 0, b, tol);
    case GCO_RSURFACE: return get_rsurf_facet_grid(g, 0, b, tol);
    default: return -1;
    }
}

// Keeps the values at 0, s, 2s, ... below n - 1, then the last one.
int thin_grid_values(double *v, int n, int s)
{
    // Works in place, since the write position never passes the read position. Ten values with s =
    // 3 keep those at 0, 3 and 6 and then the one at 9. The last value is kept so that the surface
    // still reaches its edge.
    int kept = 0;
    for (int i = 0; i < n - 1; i += s) v[kept++] = v[i];
    v[kept++] = v[n - 1];
    return kept;
}

}  // namespace

// Evaluates the surface on a grid of parameter values and joins neighbouring rows with two
// triangles for each cell. A surface that cannot be evaluated gives 0 and no facets; -1 is kept
// for running out of memory. The definition is reset without being freed, so d must come in empty.
int facet_surface_entity(Gco_data *gco_data, int index, Ogl_fsurf *d)
{
    const int type = gco_data[index].header ? gco_data[index].header->entity_type : 0;
    // Relies on the four surface types lying next to each other in the type numbering. For another
    // type d is left as it was.
    if (type < GCO_PSURFACE || type > GCO_RSURFACE) return 0;
    Ogl_surface_block grid{};
    // Releases the grid's value arrays on each way out of the function, the early returns
    // included.
    struct Grid_owner {
        Ogl_surface_block *b;
        ~Grid_owner()
        {
            std::free(b->u_values);
            std::free(b->v_values);
        }
    } owner{&grid};
    if (surface_entity_grid(gco_data, index, type, current_facet_tolerance(), &grid) != 0 || grid.nu < 1 ||
        grid.nv < 1 || !grid.u_values || !grid.v_values)
        return 0;
    int nu = grid.nu, nv = grid.nv;
    // A grid of 201 by 301 values has 60000 cells, so s is 5 and 41 by 61 values remain, which
    // makes 4800 triangles. The step applies in both directions, so the count can fall well below
    // the limit. The product is formed in 64 bits because two large counts could overflow an int.
    const long long cells = static_cast<long long>(nu - 1) * (nv - 1);
    if (2 * cells > OGL_MAX_SURFACE_TRIANGLES) {
        const int s = static_cast<int>(cells / 15000 + 1);
        nu = thin_grid_values(grid.u_values, nu, s);
        nv = thin_grid_values(grid.v_values, nv, s);
    }
    const int npoints = nu * nv, nfacets = 2 * (nu - 1) * (nv - 1);
    *d = Ogl_fsurf{};
    std::vector<double> uv, rows;
    bool ok = grow_ogl_fsurf_points(d, npoints, nfacets) == 0;
    int made = 0;
    // The memory of each triangle is taken before any row is evaluated, so the loops below cannot
    // run out of it halfway. A loop list holds the corner count and three point indices; the nine
    // doubles are three corner normals.
    for (; ok && made < nfacets; ++made) {
        Ogl_facet_group &f = d->groups[made];
        f = Ogl_facet_group{};
        f.nloops = 1;
        f.loops = static_cast<int *>(std::malloc(4 * sizeof(int)));
        f.point_normals = static_cast<double *>(std::malloc(9 * sizeof(double)));
        if (!f.loops || !f.point_normals) ok = false;
    }
    // Every facet slot is owned from here on, so that the release frees them all.
    d->ngroups = made;
    if (ok) {
        // The vectors throw when memory runs out. Catching that here lets the common failure path
        // release the facet slots already filled.
        try {
            uv.resize(2 * static_cast<size_t>(nu));
            // Two rows of nine doubles a point: the position, then the two derivative vectors that
            // corner_normal crosses.
            rows.resize(18 * static_cast<size_t>(nu));
        } catch (...) {
            ok = false;
        }
    }
    if (!ok) {
        free_ogl_facetted_surface(d);
        return -1;
    }
    // Counts up again as triangles are completed, so it never covers a slot whose corners are not
    // yet set.
    d->ngroups = 0;
    // The two halves of the buffer take turns. After a row is joined it becomes the previous one
    // and need not be evaluated again.
    double *prev = rows.data(), *cur = rows.data() + 9 * static_cast<size_t>(nu);
    // Leaves the row's parameters in uv, and store_row copies them from there. A row must
    // therefore be stored before the next one is evaluated.
    auto eval_row = [&](int k, double *out) {
        for (int j = 0; j < nu; ++j) {
            uv[2 * j] = grid.u_values[j];
            uv[2 * j + 1] = grid.v_values[k];
        }
        return eval_surface_derivs(gco_data, index, nu, uv.data(), out);
    };
    auto store_row = [&](const double *row) {
        for (int j = 0; j < nu; ++j) {
            std::memcpy(d->points + 3 * static_cast<size_t>(d->npoints + j), row + 9 * j, 3 * sizeof(double));
            std::memcpy(d->uv + 2 * static_cast<size_t>(d->npoints + j), uv.data() + 2 * j, 2 * sizeof(double));
        }
        d->npoints += nu;
    };
    // Without a first row there is nothing to join the next one to, so the surface is given up
    // with no facets.
    if (eval_row(0, prev) != 0) {
        free_ogl_facetted_surface(d);
        return 0;
    }
    store_row(prev);
    // The corner normal: the unit cross of the derivatives, else the triangle's.
    auto corner_normal = [](const double *e, const double *fallback, double *out) {
        if (vec3_unit_cross(e + 3, e + 6, out, 1e-13) != 0) std::memcpy(out, fallback, 3 * sizeof(double));
    };
    for (int k = 1; k < nv; ++k) {
        // A row that cannot be evaluated is skipped: the next stored row is
        // joined to the last stored one.
        if (eval_row(k, cur) != 0) continue;
        // Indices of the first point in the last stored row and in the new one, taken before
        // store_row moves npoints on. With three points a row and six stored, p is 3 and c is 6.
        // Skipped rows store no points, so the two rows are always adjacent in the array.
        const int p = d->npoints - nu, c = d->npoints;
        store_row(cur);
        for (int j = 0; j + 1 < nu; ++j) {
            // With p = 0, c = 3 and j = 0 the cell becomes the triangles 0, 3, 1 and 1, 3, 4. Both
            // run round the same way, so their normals point to the same side.
            Ogl_facet_group &t1 = d->groups[d->ngroups];
            t1.loops[0] = 3;
            t1.loops[1] = p + j;
            t1.loops[2] = c + j;
            t1.loops[3] = p + j + 1;
            t1.surface = 0;
            // Must come before the corner normals, which fall back on the triangle's own normal
            // where the derivatives give none, as at the pole of a sphere.
            set_ogl_triangle_normal(d, d->ngroups);
            corner_normal(prev + 9 * j, t1.normal, t1.point_normals);
            corner_normal(cur + 9 * j, t1.normal, t1.point_normals + 3);
            corner_normal(prev + 9 * (j + 1), t1.normal, t1.point_normals + 6);
            Ogl_facet_group &t2 = d->groups[d->ngroups + 1];
            t2.loops[0] = 3;
            t2.loops[1] = p + j + 1;
            t2.loops[2] = c + j;
            t2.loops[3] = c + j + 1;
            t2.surface = 0;
            set_ogl_triangle_normal(d, d->ngroups + 1);
            // The two corners on the shared diagonal are copied from the first triangle. The
            // normals then agree along that edge even where the first triangle's own normal had to
            // stand in.
            std::memcpy(t2.point_normals, t1.point_normals + 6, 3 * sizeof(double));
            std::memcpy(t2.point_normals + 3, t1.point_normals + 3, 3 * sizeof(double));
            corner_normal(cur + 9 * (j + 1), t2.normal, t2.point_normals + 6);
            d->ngroups += 2;
        }
        // Reached only for a stored row. After a skipped one prev still holds the last good row,
        // and cur is simply overwritten.
        std::swap(prev, cur);
    }
    // Slots left over by skipped rows are released now, not written.
    for (int t = d->ngroups; t < nfacets; ++t) {
        std::free(d->groups[t].loops);
        std::free(d->groups[t].point_normals);
        d->groups[t].loops = nullptr;
        d->groups[t].point_normals = nullptr;
    }
    return 0;
}

// ---- faces of solids -----------------------------------------------------------------------------

namespace {

// Three values: the first, the middle one and the last.
void thin_block_grid(double *v, int *n)
{
    // Nine values become those at 0, 4 and 8; four or fewer stay as they are. The order of the
    // moves matters: with five values the middle one is v[2] itself, so it has to go to v[1]
    // before the last value takes its place.
    if (*n <= 4) return;
    const int last = *n - 1, mid = *n / 2;
    v[1] = v[mid];
    v[2] = v[last];
    *n = 3;
}

// A result of -2 with facets made means that part of the block was facetted and is kept. Other
// failures are reported as a plain error for the block.
void report_block_result(int r, int made, int face, int surface, bool coarse)
{
    if (r == 0) return;
    const char *kind = coarse ? "coarse " : "";
    if (r == -2 && made > 0) {
        print_progress_error("Errors in creation of OGL %sfacetted definition of face %d", kind, face);
        print_progress_error(" surface block %d\n", surface);
        print_progress_error("   ...continuing with partial facetting performed\n");
    } else {
        print_progress_error("Error in creation of OGL %sfacetted definition of face %d", kind, face);
        print_progress_error(" surface block %d\n", surface);
    }
}

// Facets a copy of the block into the level; -1 when the append fails (the level is emptied).
int facet_block_into_level(Gco_data *g, Ogl_surface_block *blocks, int b, Ogl_edge_record *edges, Ogl_fsurf *level,
                           int face, bool coarse)
{
    // The facets go into a definition of their own first and are then appended to the level. A
    // block that fails is reported but does not fail the face; just a failed append does.
    Ogl_fsurf scratch{};
    const int r = facet_surface_block(g, &blocks[b], b, edges, &scratch);
    // Read before the append, which takes the scratch definition by a pointer it can write
    // through.
    const int made = scratch.ngroups;
    if (append_ogl_facets(&scratch, level) != 0) {
        free_ogl_facets(&scratch);
        free_ogl_facets(level);
        return -1;
    }
    report_block_result(r, made, face, blocks[b].surface, coarse);
    free_ogl_facets(&scratch);
    return 0;
}

}  // namespace

// Copies the face into a work block, prepares it there and splits it into surface blocks. Each
// block is then facetted twice, with its full grid for the fine level and a thinned one for the
// coarse level. Both levels are reset without being freed, so they must come in empty.
int facet_face_ogl_levels(Gco_data *gco_data, int count, int face, Ogl_fsurf *fine, Ogl_fsurf *coarse)
{
    if (face < 0 || face >= count || !entity_as<Gco_face>(gco_data, face, GCO_FACE)) return -1;
    *fine = Ogl_fsurf{};
    *coarse = Ogl_fsurf{};
    GCO_block_struct work{nullptr, 0, 0, 6};
    int solid = -1;
    Ogl_surface_block *blocks = nullptr;
    Ogl_edge_record *edges = nullptr;
    int nblocks = 0, nedges = 0;
    if (copy_face_to_work_block(gco_data, face, 0, &work, &solid) != 0) {
        free_gco_block(&work);
        return -1;
    }
    // Follows solid, first face and surface to the surface's type, or gives 0 where a link is
    // missing. It is called before and after the preparation, which may change the work block, so
    // it looks everything up afresh and keeps no pointers.
    auto surface_type = [&]() {
        const Gco_data *rec = solid >= 0 && solid < work.num_ents ? &work.gco_data[solid] : nullptr;
        const bool body = rec && rec->header &&
                          (rec->header->entity_type == GCO_BSOLID || rec->header->entity_type == GCO_OPEN_SOLID);
        const Gco_brep *b = body ? static_cast<const Gco_brep *>(rec->entity) : nullptr;
        const int fid = b && b->nshells > 0 && b->nfaces && b->nfaces[0] > 0 && b->faceid ? b->faceid[0] : -1;
        if (fid < 0 || fid >= work.num_ents) return 0;
        const Gco_face *f = entity_as<Gco_face>(work.gco_data, fid, GCO_FACE);
        if (!f || f->surfid < 0 || f->surfid >= work.num_ents || !work.gco_data[f->surfid].header) return 0;
        return static_cast<int>(work.gco_data[f->surfid].header->entity_type);
    };
    const int before = surface_type();
    if (prepare_face_block_for_facets(&work, solid) != 0) {
        free_gco_block(&work);
        return -1;
    }
    // True when the preparation has turned another kind of surface into a surface of revolution.
    // Such a face keeps its full grid at the coarse level; one that was a surface of revolution
    // from the start is thinned like the rest.
    const bool keep_grid = surface_type() == GCO_SREVOLUTION && before != GCO_SREVOLUTION;
    if (init_ogl_fsurf(work.gco_data, solid) != 0 ||
        reinit_ogl_fsurf(work.gco_data, solid, &blocks, &edges, &nblocks, &nedges) != 0) {
        free_gco_block(&work);
        return -1;
    }
    const double tol = current_facet_tolerance();
    int result = 0;
    for (int b = 0; b < nblocks && result == 0; ++b) {
        get_surface_facet_grid(work.gco_data, b, blocks, tol);
        if (facet_block_into_level(work.gco_data, blocks, b, edges, fine, face, false) != 0) {
            result = -1;
            break;
        }
        if (!keep_grid) {
            // Thinning overwrites the grid, so it has to wait until the fine level has used it.
            // Afterwards each direction has at most four values.
            thin_block_grid(blocks[b].u_values, &blocks[b].nu);
            thin_block_grid(blocks[b].v_values, &blocks[b].nv);
        }
        // A failure ends the loop through its condition, so the blocks, edges and work block are
        // still released below.
        if (facet_block_into_level(work.gco_data, blocks, b, edges, coarse, face, true) != 0) result = -1;
    }
    free_ogl_fsurf(&blocks, &edges, nblocks, nedges);
    free_gco_block(&work);
    return result;
}

// Overwrites the surface field that the writer puts out with each facet. It must run after the
// last facet has been added, since later ones would keep their own value.
void set_ogl_face_ids(Ogl_fsurf *d, int face_id)
{
    for (int t = 0; t < d->ngroups; ++t) d->groups[t].surface = face_id;
}

// ---- faceted solids ------------------------------------------------------------------------------

int project_fsol_facet_2d(const Gco_fsol *fsol, int i, double *uv, int *count)
{
    // Expresses the facet's points in a plane frame with its origin at the first point A. One axis
    // runs from A to a second point B and the other is the normal crossed with it. A lands on
    // (0,0) and B on (1,0). uv must have room for two doubles per index over all loops.
    const Gco_fsol_facet &f = fsol->facets[i];
    const int nloops = std::abs(f.nloops);
    if (!f.loops || nloops < 1) return -1;
    // An index outside the point table gives null, which the code below turns into a failed
    // projection.
    auto P = [&](int idx) -> const double * {
        return idx >= 0 && idx < fsol->npts ? fsol->points[idx] : nullptr;
    };
    const int *first = f.loops + 1;
    const int c = f.loops[0];
    if (c < 1) return -1;
    const double *N = f.normal;
    auto project_all = [&](const double *A, const double *X, int n, const int *idx, double *out) {
        // With N = (0,0,1) and X = (2,0,0), NX is (0,2,0) and L is 4, so the point at offset
        // (2,2,0) becomes (1,1). Both axes are divided by the same L, so the shape keeps its
        // proportions when N is a unit vector at right angles to X.
        double NX[3];
        NX[0] = N[1] * X[2] - N[2] * X[1];
        NX[1] = N[2] * X[0] - N[0] * X[2];
        NX[2] = N[0] * X[1] - N[1] * X[0];
        const double L = X[0] * X[0] + X[1] * X[1] + X[2] * X[2];
        for (int k = 0; k < n; ++k) {
            const double *p = P(idx[k]);
            if (!p) return false;
            const double d[3] = {p[0] - A[0], p[1] - A[1], p[2] - A[2]};
            out[2 * k] = (d[0] * X[0] + d[1] * X[1] + d[2] * X[2]) / L;
            out[2 * k + 1] = (d[0] * NX[0] + d[1] * NX[1] + d[2] * NX[2]) / L;
        }
        return true;
    };
    if (nloops <= 1 && c <= 3) {
        if (c < 3) return -1;
        const double *A = P(first[0]);
        // If the first two indices are the same point, the third gives the direction instead.
        const double *B = first[0] == first[1] ? P(first[2]) : P(first[1]);
        if (!A || !B) return -1;
        const double X[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
        // The projection divides by this squared length, so a zero must be refused first.
        if (X[0] * X[0] + X[1] * X[1] + X[2] * X[2] <= 0.0) return -1;
        if (!project_all(A, X, 3, first, uv)) return -1;
        uv[0] = uv[1] = 0.0;
        *count = 3;
        return 0;
    }
    const double *A = P(first[0]);
    if (!A) return -1;
    // Takes the point about halfway round the outer loop: for four corners that is first[2], the
    // one opposite A.
    int bi = first[(c + 2) / 2 - 1];
    // An outline may pass through its starting point again. The first index that differs from it
    // then takes over, and without one there is no direction to project along.
    if (bi == first[0]) {
        bi = -1;
        for (int k = 1; k < c - 1; ++k)
            if (first[k] != first[0]) {
                bi = first[k];
                break;
            }
        if (bi < 0) return -1;
    }
    const double *B = P(bi);
    if (!B) return -1;
    double X[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
    // The bound is on the squared length, so it refuses a base line shorter than about 3e-5. One
    // other point of the loop is tried before the facet is given up.
    if (X[0] * X[0] + X[1] * X[1] + X[2] * X[2] < 1e-9) {
        int other = -1;
        for (int k = 1; k < c - 1; ++k)
            if (first[k] != first[0] && first[k] != bi) {
                other = first[k];
                break;
            }
        if (other < 0 || !P(other)) return -1;
        B = P(other);
        for (int k = 0; k < 3; ++k) X[k] = B[k] - A[k];
        if (X[0] * X[0] + X[1] * X[1] + X[2] * X[2] < 1e-9) return -1;
    }
    // Loops lie one after another as a count and its indices. In 4,a,b,c,d,3,e,f,g the second loop
    // starts at offset 5, and its coordinates start at uv[8]. Holes use the same A and X as the
    // outline, so they land in their true place inside it.
    int n = 0;
    const int *loop = f.loops;
    for (int l = 0; l < nloops; ++l) {
        if (!project_all(A, X, loop[0], loop + 1, uv + 2 * n)) return -1;
        n += loop[0];
        loop += loop[0] + 1;
    }
    *count = n;
    return 0;
}

namespace {

// One facet with holes or with another corner count is enough to send the whole solid through the
// triangulation.
bool fsol_facets_are_triangles(const Gco_fsol *fsol)
{
    for (int i = 0; i < fsol->nfac; ++i) {
        const Gco_fsol_facet &f = fsol->facets[i];
        if (std::abs(f.nloops) > 1 || !f.loops || f.loops[0] != 3) return false;
    }
    return true;
}

// Indices of all loops of a facet, and whether its loop list is sound.
bool fsol_facet_size(const Gco_fsol_facet &f, int *indices)
{
    const int nloops = std::abs(f.nloops);
    *indices = 0;
    if (!f.loops || nloops < 1) return false;
    const int *loop = f.loops;
    for (int l = 0; l < nloops; ++l) {
        // A negative or huge count means a broken list, and stepping on by it would leave the
        // array.
        if (loop[0] < 0 || loop[0] > (1 << 20)) return false;
        *indices += loop[0];
        loop += loop[0] + 1;
    }
    return true;
}

}  // namespace

// Replaces the solid's facets by triangles. The new list is built completely beside the old one,
// so a return of -1 leaves the solid as it was. Facets with a broken list, fewer than three
// corners or no usable projection are dropped without failing the rest.
int triangulate_fsol_facets(Gco_fsol *fsol)
{
    if (!fsol || fsol->nfac <= 0 || !fsol->facets || fsol_facets_are_triangles(fsol)) return 0;
    long long total = 0;
    int largest = 0;
    for (int i = 0; i < fsol->nfac; ++i) {
        int n = 0;
        if (!fsol_facet_size(fsol->facets[i], &n)) continue;
        const int m = std::abs(fsol->facets[i].nloops);
        // Joining a hole to the outline adds two entries, so n corners in m loops form a ring of n
        // + 2m - 2, and a ring gives two triangles fewer than its entries. A square with a square
        // hole has n = 8 and m = 2, which makes a ring of 10 and 8 triangles.
        total += std::max(n + 2 * m - 4, 0);
        largest = std::max(largest, n + 2 * m);
    }
    if (total > (1 << 28)) return -1;
    // At least one element is requested, because a zero-sized request may return null and would be
    // taken for a lack of memory.
    auto *tris = static_cast<Gco_fsol_facet *>(std::calloc(std::max<long long>(total, 1), sizeof(Gco_fsol_facet)));
    int *slot_loops = static_cast<int *>(std::malloc(sizeof(int) * 4 * std::max<long long>(total, 1)));
    if (!tris || !slot_loops) {
        std::free(tris);
        std::free(slot_loops);
        return -1;
    }
    // Projection buffers sized once to the largest facet, with room for the
    // wrap-around copies.
    std::vector<double> uv(2 * static_cast<size_t>(largest + 2));
    // largest covers n + 2m, while a merged ring has at most n + 2m - 2 entries, so the two copies
    // at its end fit as well.
    std::vector<int> indices(static_cast<size_t>(largest + 3));
    std::vector<int> slots(4 * static_cast<size_t>(std::max(largest, 1)));
    int ntri = 0;
    bool failed = false;
    for (int i = 0; i < fsol->nfac; ++i) {
        const Gco_fsol_facet &f = fsol->facets[i];
        int n = 0, count = 0;
        if (!fsol_facet_size(f, &n) || n < 3) continue;
        if (project_fsol_facet_2d(fsol, i, uv.data(), &count) != 0) continue;
        const int m = std::abs(f.nloops);
        int merged = n + 2 * (m - 1);
        if (merge_uv_polygon_holes(m, f.loops, uv.data(), indices.data(), &merged) != 0) continue;
        // With six merged entries, numbers 6 and 7 repeat 0 and 1. merged stays 6, so the copies
        // are not counted as corners.
        for (int k = 0; k < 2; ++k) {
            uv[2 * (merged + k)] = uv[2 * k];
            uv[2 * (merged + k) + 1] = uv[2 * k + 1];
            indices[merged + k] = indices[k];
        }
        int made = 0;
        const int capacity = std::max(n + 2 * m - 4, 0);
        // A failure does not end the loop, but the whole result is discarded after it and the
        // solid keeps its old facets.
        if (triangulate_uv_polygon(slots.data(), &made, merged, uv.data(), indices.data(), capacity) != 0) {
            translator_options.write_errors = 1;
            failed = true;
        }
        for (int t = 0; t < made && ntri < total; ++t, ++ntri) {
            Gco_fsol_facet &tri = tris[ntri];
            std::memcpy(tri.normal, f.normal, sizeof tri.normal);
            tri.nloops = 1;
            tri.colour = f.colour;
            // Points into the shared pool for now. It must be replaced by a list of its own before
            // the pool is freed.
            tri.loops = slot_loops + 4 * static_cast<size_t>(ntri);
            std::memcpy(tri.loops, slots.data() + 4 * t, 4 * sizeof(int));
        }
    }
    if (failed) {
        std::free(tris);
        std::free(slot_loops);
        return -1;
    }
    // The triangles own separate loop lists like every fsol facet.
    for (int t = 0; t < ntri; ++t) {
        int *own = static_cast<int *>(std::malloc(4 * sizeof(int)));
        if (!own) {
            // Only the first t triangles own their lists at this point. The others still point
            // into the pool, which is freed as one piece.
            for (int k = 0; k < t; ++k) std::free(tris[k].loops);
            std::free(tris);
            std::free(slot_loops);
            return -1;
        }
        std::memcpy(own, tris[t].loops, 4 * sizeof(int));
        tris[t].loops = own;
    }
    std::free(slot_loops);
    // The old facets go only now, when nothing further can fail.
    for (int i = 0; i < fsol->nfac; ++i) std::free(fsol->facets[i].loops);
    std::free(fsol->facets);
    fsol->facets = tris;
    fsol->nfac = ntri;
    return 0;
}

// Appends the solid's points and facets to d, and turns the solid's own facets into triangles on
// the way. After a failure d may hold part of the solid, so the caller empties it.
int facet_fsol_entity(Gco_fsol *fsol, Ogl_fsurf *d)
{
    if (!fsol || triangulate_fsol_facets(fsol) != 0) return -1;
    const int p0 = d->npoints;
    // Growth is requested just for the array that is too small; a zero leaves the other one alone.
    const int need_points = d->npoints + fsol->npts > d->points_allocated ? fsol->npts : 0;
    const int need_groups = d->ngroups + fsol->nfac > d->groups_allocated ? fsol->nfac : 0;
    if ((need_points > 0 || need_groups > 0) && grow_ogl_fsurf_points(d, need_points, need_groups) != 0) return -1;
    for (int k = 0; k < fsol->npts; ++k) {
        std::memcpy(d->points + 3 * static_cast<size_t>(p0 + k), fsol->points[k], 3 * sizeof(double));
        // A faceted solid has no parameters: zeros.
        d->uv[2 * static_cast<size_t>(p0 + k)] = d->uv[2 * static_cast<size_t>(p0 + k) + 1] = 0.0;
    }
    d->npoints += fsol->npts;
    for (int t = 0; t < fsol->nfac; ++t) {
        const Gco_fsol_facet &f = fsol->facets[t];
        Ogl_facet_group &g = d->groups[d->ngroups];
        // The group starts cleared and gets no corner normals, so the writer puts out none for it.
        g = Ogl_facet_group{};
        std::memcpy(g.normal, f.normal, sizeof g.normal);
        g.nloops = 1;
        const int n = f.loops ? std::max(f.loops[0], 0) : 0;
        g.loops = static_cast<int *>(std::malloc(sizeof(int) * (n + 1)));
        if (!g.loops) return -1;
        g.loops[0] = n;
        // The solid's indices count from its own first point. With 100 points already in d, the
        // corners 0, 1, 2 become 100, 101, 102.
        for (int k = 1; k <= n; ++k) g.loops[k] = f.loops[k] + p0;
        // Raised once the loop list is complete, so after a failed allocation the count covers
        // finished groups only.
        ++d->ngroups;
    }
    return 0;
}

// ---- pipe primitives -----------------------------------------------------------------------------

namespace {

// Finds the face that the extraction put into the work block, as the first face of the solid's
// first shell. Gives -1 where a link on the way is missing.
int work_solid_first_face(const GCO_block_struct &work, int solid)
{
    if (solid < 0 || solid >= work.num_ents || !work.gco_data[solid].header) return -1;
    const int type = work.gco_data[solid].header->entity_type;
    if (type != GCO_BSOLID && type != GCO_OPEN_SOLID) return -1;
    const Gco_brep *b = static_cast<const Gco_brep *>(work.gco_data[solid].entity);
    const int fid = b && b->nshells > 0 && b->nfaces && b->nfaces[0] > 0 && b->faceid ? b->faceid[0] : -1;
    return fid >= 0 && fid < work.num_ents ? fid : -1;
}

}  // namespace

// Facets a solid face by face, each in a work block of its own, and adds the result to d. A face
// that cannot be extracted or set up ends the run with -1, and d then keeps the facets of the
// faces before it.
int facet_brep_solid_ogl(Gco_data *gco_data, int count, int s, Ogl_fsurf *d)
{
    const Gco_brep *solid = s >= 0 && s < count && gco_data[s].header &&
                                    (gco_data[s].header->entity_type == GCO_BSOLID ||
                                     gco_data[s].header->entity_type == GCO_OPEN_SOLID)
                                ? static_cast<const Gco_brep *>(gco_data[s].entity)
                                : nullptr;
    if (!solid) return -1;
    print_progress_info("Solid OGL conversion initialisation - brep solid %s %d gco id %d\n", source_id_label,
                        gco_data[s].he_id, s);
    const double tol = current_facet_tolerance();
    const int nfaces = solid_face_count(solid);
    for (int k = 0; k < nfaces && solid->faceid; ++k) {
        const int g = solid->faceid[k];
        print_progress_info("solid %d face [%d] gco_id %d miptr %d\n", s, k, g,
                            g >= 0 && g < count ? gco_data[g].he_id : -1);
        GCO_block_struct work{nullptr, 0, 0, 6};
        int wsolid = -1;
        if (g < 0 || g >= count || copy_face_to_work_block(gco_data, g, 0, &work, &wsolid) != 0) {
            print_progress_error("Error in face extract for ogl processing\n");
            free_gco_block(&work);
            return -1;
        }
        const int wface = work_solid_first_face(work, wsolid);
        // The edges are rebuilt to a thousandth of the facet tolerance, but never finer than 1e-5:
        // a tolerance of 0.1 gives 1e-4, while 0.001 would give 1e-6 and is raised to 1e-5. A
        // failure is reported and the face is still tried.
        if (wface < 0 || regenerate_face_edge_data(work.gco_data, wface, std::max(1e-5, tol * 0.001), 0) != 0)
            print_progress_error("Error in face curvelist creation for ogl\n");
        if (prepare_face_block_for_facets(&work, wsolid) != 0) {
            free_gco_block(&work);
            continue;
        }
        Ogl_surface_block *blocks = nullptr;
        Ogl_edge_record *edges = nullptr;
        int nblocks = 0, nedges = 0;
        if (init_ogl_fsurf(work.gco_data, wsolid) != 0 ||
            reinit_ogl_fsurf(work.gco_data, wsolid, &blocks, &edges, &nblocks, &nedges) != 0) {
            free_gco_block(&work);
            return -1;
        }
        for (int b = 0; b < nblocks; ++b) {
            Ogl_fsurf scratch{};
            const int r = facet_surface_block(work.gco_data, &blocks[b], b, edges, &scratch);
            const int made = scratch.ngroups;
            // Only -2 with at least one facet counts as a partial success that is worth keeping.
            if (r != 0 && !(r == -2 && made > 0)) {
                // A block that cannot be facetted drops only its own facets;
                // the faces and blocks facetted before it stay.
                print_progress_info("Failure to create OGL facetted definition of face %d surface block %d\n", k,
                                    blocks[b].surface);
                free_ogl_facets(&scratch);
                continue;
            }
            if (append_ogl_facets(&scratch, d) != 0)
                print_progress_error("Error in addition of brep face facets to brep block\n");
            if (r == -2) {
                print_progress_error("Errors in creation of OGL facetted definition of face %d surface block %d\n", k,
                                     blocks[b].surface);
                print_progress_error("   ...continuing with partial facetting performed\n");
            }
            free_ogl_facets(&scratch);
        }
        print_progress_info("face %d number of facets %d\n", k, d->ngroups);
        free_ogl_fsurf(&blocks, &edges, nblocks, nedges);
        free_gco_block(&work);
    }
    // A pipe's faces mean nothing to the viewer: its facets carry face_id 0.
    set_ogl_face_ids(d, 0);
    print_progress_info("brep %d fsol points total %d  facets total %d\n", s, d->npoints, d->ngroups);
    return 0;
}

// A pipe is facetted through a solid of its own, made for the call and
// freed after it; its faces carry face_id 0 as every solid's in one
// definition.
int facet_pipe_primitive(Gco_data *gco_data, int index, Ogl_fsurf *d)
{
    // Returns 0 in each case. Failures show in the progress file and in write_errors, so one bad
    // pipe does not stop the section.
    if (gco_data[index].he_id < 0 || !is_pipe(gco_data, index)) return 0;
    Gco_data *pipe = nullptr;
    int count = 0;
    if (ppipe_to_brep(gco_data[index], gco_data, &pipe, &count) != 0) {
        translator_options.write_errors = 1;
        print_progress_error("Error in conversion of pipe primitive gco id %d\n", index);
        return 0;
    }
    // The solid lies in slot 0 of its own table. It takes over the pipe's id so that the messages
    // name the entity the user knows.
    pipe[0].he_id = gco_data[index].he_id;
    if (facet_brep_solid_ogl(pipe, count, 0, d) != 0) {
        translator_options.write_errors = 1;
        print_progress_error("Error in conversion of pipe primitive to facetted form gco id %d\n", index);
    }
    // Wrapping the table as a block lets the block release free the entities with it. This runs
    // after a failed facetting too.
    GCO_block_struct temporary{pipe, count, count, 1};
    free_gco_block(&temporary);
    return 0;
}

// ---- building the section ------------------------------------------------------------------------

namespace {

// Turns the numbers into facets: number t owns record 2t for the fine level and 2t + 1 for the
// coarse one. A failure is reported and leaves the other entities unaffected.
void facet_ogl_surfaces(Gco_data *g, int count, Gco_ogl_surface_record *records, int nrecords)
{
    for (int i = 0; i < count; ++i) {
        const int t = g[i].tg_id;
        // The sign test drops unnumbered entities and walked details alike. The product is formed
        // in 64 bits so that it cannot overflow before the comparison.
        if (t < 0 || 2LL * t >= nrecords || g[i].he_id < 0 || !g[i].header) continue;
        Ogl_fsurf *fine = &records[2 * t].fsurf, *coarse = &records[2 * t + 1].fsurf;
        switch (g[i].header->entity_type) {
        case GCO_PSURFACE:
        case GCO_TCYLINDER:
        case GCO_SREVOLUTION:
        case GCO_RSURFACE: {
            if (facet_surface_entity(g, i, fine) == -1)
                print_progress_error("Error in getting facet data for surface id %d\n", i);
            // The tolerance is a global, so the coarse level is made by raising it tenfold around
            // a second call. It must be put back, or the next entity would be facetted too
            // coarsely.
            const double saved = facet_tolerance;
            facet_tolerance = current_facet_tolerance() * 10.0;
            facet_surface_entity(g, i, coarse);
            facet_tolerance = saved;
            break;
        }
        case GCO_BSOLID:
        case GCO_OPEN_SOLID: {
            const Gco_brep *b = static_cast<const Gco_brep *>(g[i].entity);
            const int nfaces = solid_face_count(b);
            // Face k has the number t + k: with t = 5 and k = 2 its records are 14 and 15. The
            // bound keeps both inside the array.
            for (int k = 0; k < nfaces && 2LL * (t + k) + 1 < nrecords; ++k) {
                // Without a face list the id becomes -1, which facet_face_ogl_levels refuses, so
                // the face gets a message and no facets.
                const int face = b->faceid ? b->faceid[k] : -1;
                Ogl_fsurf *ff = &records[2 * (t + k)].fsurf, *fc = &records[2 * (t + k) + 1].fsurf;
                if (facet_face_ogl_levels(g, count, face, ff, fc) != 0) {
                    print_progress_error("Error in processing face %d of solid %d\n", face, i);
                } else {
                    set_ogl_face_ids(ff, face);
                    set_ogl_face_ids(fc, face);
                }
            }
            break;
        }
        case GCO_FSOL:
            // Fills just the fine record. The coarse one of a faceted solid stays empty.
            if (facet_fsol_entity(static_cast<Gco_fsol *>(g[i].entity), fine) != 0) {
                free_ogl_facets(fine);
                print_progress_error("Error in getting facet data for fsol id %d\n", i);
            }
            break;
        case GCO_PSOL: {
            // The pipe is converted to a solid anew for each level, because the temporary solid
            // does not outlive the call.
            facet_pipe_primitive(g, i, fine);
            const double saved = facet_tolerance;
            facet_tolerance = current_facet_tolerance() * 10.0;
            facet_pipe_primitive(g, i, coarse);
            facet_tolerance = saved;
            break;
        }
        default: break;
        }
    }
}

// A definition that 16-bit indices cannot address is emptied, not written
// with indices that would wrap onto other points.
void empty_unaddressable_definitions(Gco_data *g, int count, Gco_ogl_surface_record *records, int nrecords)
{
    for (int i = 0; i < count; ++i) {
        const int t = g[i].tg_id;
        if (t < 0 || !g[i].header) continue;
        // A solid owns a pair of records for each face, other entities a single pair. With t = 5
        // and six faces the loop below covers records 10 to 21.
        const int span = (g[i].header->entity_type == GCO_BSOLID || g[i].header->entity_type == GCO_OPEN_SOLID)
                             ? solid_face_count(static_cast<const Gco_brep *>(g[i].entity))
                             : 1;
        for (int r = 2 * t; r < 2 * (t + span) && r < nrecords; ++r) {
            Ogl_fsurf &d = records[r].fsurf;
            // Exactly 32768 points are still accepted, as the last one has index 32767.
            if (d.npoints <= OGL_MAX_RECORD_POINTS) continue;
            print_progress_error("Error - %d facet points of entity %d exceed the %d a facet record can index\n",
                                 d.npoints, i, OGL_MAX_RECORD_POINTS);
            free_ogl_facets(&d);
        }
    }
}

}  // namespace

// Numbers the entities, facets them and hands the array to the caller, who releases it with
// free_ogl_fsurfs. A model with nothing to facet gives 0 with a null array. Entities that fail
// leave gaps in the content but not in the numbering.
int build_ogl_fsurfs(Gco_data *gco_data, int count, double tolerance, Gco_ogl_surface_record **records, int *nrecords)
{
    *records = nullptr;
    *nrecords = 0;
    if (!gco_data || count <= 0) return 0;
    const int n = collect_ogl_surfaces(gco_data, count);
    if (n <= 0) return 0;
    // Keeps 2 * n, which is passed on as an int, well inside its range.
    if (n > (1 << 27)) {
        print_progress_error("Error - cannot allocate ogl_fsurfs array\n");
        return -1;
    }
    // Zeroed memory makes each record an empty definition from the start, so one that is never
    // filled can be written and released like the others.
    auto *array = static_cast<Gco_ogl_surface_record *>(
        std::calloc(2 * static_cast<size_t>(n), sizeof(Gco_ogl_surface_record)));
    if (!array) {
        print_progress_error("Error - cannot allocate ogl_fsurfs array\n");
        return -1;
    }
    // The facetting below reads the tolerance from the global, so it is set for this run and put
    // back afterwards.
    const double saved = facet_tolerance;
    facet_tolerance = tolerance;
    facet_ogl_surfaces(gco_data, count, array, 2 * n);
    facet_tolerance = saved;
    empty_unaddressable_definitions(gco_data, count, array, 2 * n);
    *records = array;
    *nrecords = 2 * n;
    return 0;
}

// Gives null when there is no array. k is not checked against the number of records.
const Gco_ogl_surface_record *ogl_surface_record_at(const Gco_ogl_surface_record *records, int k)
{
    return records ? &records[k] : nullptr;
}

const Ogl_fsurf *ogl_surface_record_fsurf(const Gco_ogl_surface_record *record)
{
    return record ? &record->fsurf : nullptr;
}

void free_ogl_fsurfs(Gco_ogl_surface_record *records, int nrecords)
{
    for (int k = 0; records && k < nrecords; ++k) free_ogl_facets(&records[k].fsurf);
    std::free(records);
}

// ---- writing one record --------------------------------------------------------------------------

int put_ogl_surface_record(Gco_file_writer *w, const Gco_ogl_surface_record *record, int *status)
{
    // A missing record is written as a definition without points or facets, so the section keeps
    // its order.
    static const Ogl_fsurf empty{};
    const Ogl_fsurf &d = record ? record->fsurf : empty;
    put_int_s(w, 1, status);
    put_int_s(w, d.npoints, status);
    put_int_s(w, d.ngroups, status);
    // Points come first, then their parameter pairs, then the facets, each on a new line. The
    // loops stop at the first nonzero status, which is also the return value.
    for (int k = 0; k < d.npoints && *status == 0; ++k) {
        end_line_s(w, status);
        put_doubles_s(w, d.points + 3 * static_cast<size_t>(k), 3, status);
    }
    for (int k = 0; k < d.npoints && *status == 0; ++k) {
        end_line_s(w, status);
        put_doubles_s(w, d.uv ? d.uv + 2 * static_cast<size_t>(k) : nullptr, 2, status);
    }
    for (int t = 0; t < d.ngroups && *status == 0; ++t) {
        const Ogl_facet_group &f = d.groups[t];
        end_line_s(w, status);
        put_doubles_s(w, f.normal, 3, status);
        put_int_s(w, f.nloops, status);
        int total = 0;
        const int *loop = f.loops;
        for (int l = 0; l < f.nloops && loop && *status == 0; ++l) {
            put_int_s(w, loop[0], status);
            // Indices go out as 16-bit values. They fit because build_ogl_fsurfs has already
            // emptied definitions with more points than that can address.
            for (int k = 1; k <= loop[0] && *status == 0; ++k) *status = put_gco_short(w, loop[k]);
            total += loop[0];
            loop += loop[0] + 1;
        }
        put_int_s(w, f.surface, status);
        // There is one normal for each corner of all loops together, so a triangle has nine
        // doubles. Facets without them write nothing here, and no marker tells the two kinds
        // apart.
        if (f.point_normals && total > 0) put_doubles_s(w, f.point_normals, 3 * total, status);
    }
    return *status;
}
