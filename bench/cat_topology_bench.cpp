// The topology of an exact volume as the CATIA V4 reader joins it: edge
// pairing with the vertex merge, shell grouping with the face senses, and
// the outward orientation, on a box whose six sides are divided into n x n
// planar faces (n = 20: 2,400 faces; n = 40: 9,600 faces). Every face owns
// its edges and vertices as the face reader leaves them; the line curves
// are shared. The time per face must stay flat as the box grows.
#include "catia4/read/cat_faces.h"

#include "gco/block_ops.h"
#include "gco/entities.h"
#include "gco/freeform.h"
#include "gco/gco.h"
#include "gco/topology.h"
#include "runtime/options.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

// Owns the block and everything appended to it; the other members hold only ids into
// block.gco_data, so they stay valid when the array grows.
struct Box_model {
    GCO_block_struct block{nullptr, 0, 0, 1};
    std::vector<int> faces;
    int solid = 0;
    std::vector<int> gco_ids;
    ~Box_model()
    {
        // Entities and headers go first, because their pointers are stored in the array freed
        // last.
        for (int id = 0; id < block.num_ents; ++id) {
            free_entity_data(block.gco_data, id);
            free_entity_header(&block.gco_data[id].header);
        }
        std::free(block.gco_data);
    }
};

// Adds an entity at the end of the block and returns its id, which is its array position; the
// block takes over the entity.
int append(Box_model &m, int type, void *entity)
{
    if (m.block.num_ents + 1 > m.block.nalloc) grow_gco_data(&m.block, m.block.num_ents + 1);
    const int id = m.block.num_ents++;
    // Bound only after the growth above, which may move the array.
    Gco_data &r = m.block.gco_data[id];
    r.he_id = id;
    r.header = create_entity_header(600, type, 1, 'm', 'y', 'y', 'g');
    r.entity = entity;
    return id;
}

// Fills the block with one unit box on an integer lattice of 0 .. n per axis, so that corners
// compare exactly, and divides by n only when coordinates are stored.
void build_box(Box_model &m, int n)
{
    // Room for 16 entities per face; about 11 are used (4 vertices, 4 edges, the face and 2 shared
    // lines), so append need not grow the array on the way.
    grow_gco_data(&m.block, 16 * n * n * 6 + 16);
    // Takes id 0, so that no plane, line, vertex, edge or face gets it.
    append(m, GCO_POINT, create_point(101, std::array<double, 3>{0, 0, 0}.data()));
    struct Side {
        int org[3], u[3], v[3];
    };
    // U x V points out of the box on each side: the first has (0,1,0) x (1,0,0) = (0,0,-1) at z =
    // 0.
    const Side sides[6] = {{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
                           {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
                           {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    const long long w = n + 1;
    std::unordered_map<long long, int> lines;
    // Coordinates are at most n, so a point reads as a three-digit number in base w and no two
    // points collide.
    auto lattice = [&](const int p[3]) { return (p[0] * w + p[1]) * w + p[2]; };
    auto line = [&](const int a[3], const int b[3], int *direction) {
        long long ka = lattice(a), kb = lattice(b);
        *direction = ka < kb ? 1 : -1;
        const int *lo = ka < kb ? a : b, *hi = ka < kb ? b : a;
        // Both point keys are below w^3, so the pair is unique in either order; at n = 40 keys
        // reach about 4.75e9, hence long long.
        const long long key = std::min(ka, kb) * w * w * w + std::max(ka, kb);
        auto it = lines.find(key);
        if (it != lines.end()) return it->second;
        // The line runs from the lower to the higher key whoever asks first; the two faces along
        // it therefore get opposite directions.
        const double pts[6] = {double(lo[0]) / n, double(lo[1]) / n, double(lo[2]) / n,
                               double(hi[0]) / n, double(hi[1]) / n, double(hi[2]) / n};
        const int id = append(m, GCO_STRING, create_string(301, 2, pts, 304));
        lines.emplace(key, id);
        return id;
    };
    for (const Side &s : sides) {
        const double org[3] = {double(s.org[0]), double(s.org[1]), double(s.org[2])};
        const double U[3] = {double(s.u[0]), double(s.u[1]), double(s.u[2])};
        const double V[3] = {double(s.v[0]), double(s.v[1]), double(s.v[2])};
        const double N[3] = {U[1] * V[2] - U[2] * V[1], U[2] * V[0] - U[0] * V[2], U[0] * V[1] - U[1] * V[0]};
        // One plane serves all n x n faces of the side; at z = 1 its last coefficient is -1.
        const int plane = append(m, GCO_PLANE,
                                 create_plane(2500, N[0], N[1], N[2], -(N[0] * org[0] + N[1] * org[1] + N[2] * org[2]),
                                              org, U, V));
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b) {
                int c[4][3];
                const int du[4] = {a, a + 1, a + 1, a}, dv[4] = {b, b, b + 1, b + 1};
                // With n = 20, the side at x = 1 and steps 2 and 3 give lattice point (20, 2, 3).
                for (int k = 0; k < 4; ++k)
                    for (int i = 0; i < 3; ++i) c[k][i] = s.org[i] * n + du[k] * s.u[i] + dv[k] * s.v[i];
                int curves[4], dirs[4], verts[4], edges[4];
                for (int k = 0; k < 4; ++k) curves[k] = line(c[k], c[(k + 1) % 4], &dirs[k]);
                for (int k = 0; k < 4; ++k) {
                    const double p[3] = {double(c[k][0]) / n, double(c[k][1]) / n, double(c[k][2]) / n};
                    verts[k] = append(m, GCO_VERTEX, create_vertex(2300, p, 0, 0, nullptr));
                }
                for (int k = 0; k < 4; ++k) {
                    const int from = verts[k], to = verts[(k + 1) % 4];
                    // Vertices follow the curve's own sense, not the loop's, so they swap where
                    // the direction is -1.
                    const int vid[2] = {dirs[k] > 0 ? from : to, dirs[k] > 0 ? to : from};
                    edges[k] = append(m, GCO_EDGE, create_edge(2200, curves[k], 0, nullptr, vid));
                }
                Gco_face *face = create_face(2100, 0, plane, 1, 4, 1);
                const int f = append(m, GCO_FACE, face);
                face->nedges[0] = 4;
                for (int k = 0; k < 4; ++k) {
                    face->edgeptr[k] = edges[k];
                    face->direction[k] = dirs[k];
                    // Needs the face's id, so it is set only after the face is appended; the
                    // second face is left to the pairing.
                    auto *e = static_cast<Gco_edge *>(m.block.gco_data[edges[k]].entity);
                    e->nface = 1;
                    e->faceid[0] = f;
                    auto *v = static_cast<Gco_vertex *>(m.block.gco_data[verts[k]].entity);
                    v->ncurves = 2;
                    v->edgelist = static_cast<int *>(std::malloc(2 * sizeof(int)));
                    // Corner k ends edge k - 1 and starts edge k; corner 0 gets edges 3 and 0.
                    v->edgelist[0] = edges[(k + 3) % 4];
                    v->edgelist[1] = edges[k];
                }
                m.faces.push_back(f);
            }
    }
    const int count = static_cast<int>(m.faces.size());
    m.solid = append(m, GCO_BSOLID, create_bsolid(2400, 1, 1, &count, m.faces.data()));
    // Sized after the last append: entry 0 holds the negated entity count, the others -1.
    m.gco_ids.assign(static_cast<size_t>(m.block.num_ents) + 1, -1);
    m.gco_ids[0] = -m.block.num_ents;
}

void BM_volume_topology(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    translator_options.units = 1.0;
    long long faces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The timed calls modify the box, so each pass builds a new one; holding it by pointer
        // lets it be destroyed while the timer is paused.
        auto owned = std::make_unique<Box_model>();
        Box_model &m = *owned;
        build_box(m, n);
        state.ResumeTiming();
        int nshells = 0, *per_shell = nullptr;
        const int nf = static_cast<int>(m.faces.size());
        // The order matters, as shells are grouped over paired edges and orientation comes last; a
        // failure skips the remaining steps.
        if (pair_volume_edges(nf, m.faces.data(), m.block.gco_data, m.block.num_ents, m.gco_ids.data()) != 0 ||
            sort_faces_into_shells(nf, m.faces.data(), m.block.gco_data, m.block.num_ents, &nshells, &per_shell) != 0 ||
            check_volume_orientation(m.block.gco_data, m.solid) != 0)
            state.SkipWithError("topology failed");
        std::free(per_shell);
        faces += nf;
        state.PauseTiming();
        owned.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(faces);
}

}  // namespace

BENCHMARK(BM_volume_topology)->Arg(20)->Arg(40)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
