// The B-rep solid writer on a closed box whose six sides are each divided
// into 58 x 58 bilinear psurface faces (20,184 faces sharing their edges
// and vertices), written face by face (break_breps) and as one shell, in a
// model padded with points to 150,000 and to 300,000 entities: faces per
// second. The two model sizes should give the same time per face, since a
// face or shell write touches only the map entries it marked.
#include <benchmark/benchmark.h>

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gco/gco.h"
#include "rerere/topology_writers.h"
#include "rerere/writer.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "tests/support/gco_records.h"

namespace {

constexpr int kCells = 58;

struct Grid_box {
    Test_block block;
    int solid = -1;
    int faces = 0;
};

// Returns the vertex at a lattice point, creating it on first use. The integer key matches
// exactly, so cells of one side, and of two sides meeting at a box edge, get the same vertex id;
// without that the edge keys below would not match and the faces would share no edges.
int add_vertex_at(Test_block &b, const std::array<int, 3> &at, std::map<std::array<int, 3>, int> &vertices)
{
    auto found = vertices.find(at);
    if (found != vertices.end()) return found->second;
    const double org[3] = {double(at[0]), double(at[1]), double(at[2])};
    const int id = b.add(GCO_VERTEX, create_vertex(GCO_CREATE_VERTEX, org, 0, 0, nullptr));
    b.block.gco_data[id].header->usage = 'g';
    vertices[at] = id;
    return id;
}

// Straight line in (u,v) from a to c as a degree 1 curve of two points, each stored as (u, v, 0,
// weight 1). The knot count follows points + degree - 1, here 2 + 1 - 1 = 2.
Gco_pcurve *uv_line(const double *a, const double *c)
{
    const double points[8] = {a[0], a[1], 0, 1, c[0], c[1], 0, 1};
    const double knots[2] = {0, 1};
    const double origin[3] = {0, 0, 0};
    const double extents[2] = {0, 1};
    return create_pcurve(GCO_CREATE_PCURVE_N, 1, 2, points, knots, origin, 0, extents);
}

// Adds the cells side by side, creating vertices and edges only when first met, then closes them
// into one solid and pads the block with points up to padded_to entities. The box alone takes
// about 141,000 records (20,186 vertices, 40,368 edges with a curve each, 20,184 faces with a
// surface each), so a smaller padded_to adds no points.
void build_grid_box(Grid_box &box, int padded_to)
{
    Test_block &b = box.block;
    std::map<std::array<int, 3>, int> vertices;
    std::map<std::pair<int, int>, int> edges;
    std::vector<int> faces;
    // Each side: origin corner, u axis, v axis (u x v outward).
    const int sides[6][9] = {{0, 0, 0, 0, 1, 0, 1, 0, 0}, {0, 0, 1, 1, 0, 0, 0, 1, 0}, {0, 0, 0, 1, 0, 0, 0, 0, 1},
                             {0, 1, 0, 0, 0, 1, 1, 0, 0}, {0, 0, 0, 0, 0, 1, 0, 1, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
    const double uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto &s : sides) {
        for (int j = 0; j < kCells; ++j) {
            for (int i = 0; i < kCells; ++i) {
                std::array<int, 3> corner[4];
                // The corners run anticlockwise in (u,v), which is anticlockwise seen from outside
                // since u x v points outward. On the second side, cell i = 2, j = 3 has corner 0
                // at (2, 3, 58) and corner 2 at (3, 4, 58).
                const int steps[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
                for (int c = 0; c < 4; ++c)
                    for (int k = 0; k < 3; ++k)
                        corner[c][k] = s[k] * kCells + s[3 + k] * steps[c][0] + s[6 + k] * steps[c][1];
                int ids[4];
                for (int c = 0; c < 4; ++c) ids[c] = add_vertex_at(b, corner[c], vertices);
                double points[16];
                // The surface net runs along u first, then v, while the loop goes round the cell,
                // so the last two corners change places.
                const int order[4] = {0, 1, 3, 2};  // p00, p10, p01, p11
                for (int c = 0; c < 4; ++c) {
                    for (int k = 0; k < 3; ++k) points[4 * c + k] = corner[order[c]][k];
                    points[4 * c + 3] = 1;
                }
                const double knots[2] = {0, 1};
                const double origin[3] = {0, 0, 0};
                const int surface = b.add(GCO_PSURFACE, create_psurface(GCO_CREATE_PSURFACE_N, 1, 1, 2, 2, points,
                                                                        0.0, knots, knots, origin));
                b.block.gco_data[surface].header->usage = 'g';
                Gco_face *face = create_face(GCO_CREATE_FACE, 0, surface, 1, 4, 1);
                for (int c = 0; c < 4; ++c) {
                    const int from = ids[c], to = ids[(c + 1) % 4];
                    // The smaller id comes first, so the edge is found whichever way a face runs
                    // along it: 7 to 3 and 3 to 7 both give (3, 7).
                    const std::pair<int, int> key(std::min(from, to), std::max(from, to));
                    auto found = edges.find(key);
                    int edge = 0;
                    if (found == edges.end()) {
                        const double *a = static_cast<Gco_vertex *>(b.block.gco_data[from].entity)->org;
                        const double *z = static_cast<Gco_vertex *>(b.block.gco_data[to].entity)->org;
                        const double xyz[6] = {a[0], a[1], a[2], z[0], z[1], z[2]};
                        const int curve = b.add(GCO_STRING, create_string(GCO_STRING_ARRAY, 2, xyz, GCO_STRING_END));
                        b.block.gco_data[curve].header->usage = 'g';
                        const int vertid[2] = {from, to};
                        edge = b.add(GCO_EDGE, create_edge(GCO_CREATE_EDGE, curve, 0, nullptr, vertid));
                        b.block.gco_data[edge].header->usage = 'g';
                        edges[key] = edge;
                        // The first face to reach an edge sets its sense, from -> to, and so uses
                        // it forwards.
                        face->direction[c] = 1;
                    } else {
                        edge = found->second;
                        // The neighbour normally meets the edge from its other end and gets -1, as
                        // both loops run anticlockwise seen from outside. A closed shell needs
                        // these opposite senses.
                        face->direction[c] = static_cast<Gco_edge *>(b.block.gco_data[edge].entity)->vertid[0] == from
                                                 ? 1
                                                 : -1;
                    }
                    face->edgeptr[c] = edge;
                    // The (u,v) line follows the loop from corner c to the next, even in a slot
                    // whose direction is -1; it belongs to this face alone, unlike the edge's own
                    // curve.
                    face->edgecurve[c] = uv_line(uv[c], uv[(c + 1) % 4]);
                }
                const int face_id = b.add(GCO_FACE, face);
                b.block.gco_data[face_id].header->usage = 'g';
                faces.push_back(face_id);
            }
        }
    }
    const int n = static_cast<int>(faces.size());
    // All faces go into a single shell, with n as its face count.
    box.solid = b.add(GCO_BSOLID, create_bsolid(GCO_CREATE_BSOLID, 1, 1, &n, faces.data()));
    // Kept apart from the entity count, so that the padding points do not enter the faces per
    // second.
    box.faces = n;
    while (b.block.num_ents < padded_to) b.add(GCO_POINT, create_point(GCO_CREATE_POINT, 0.0, 0.0, 0.0));
}

void BM_write_brep_solid(benchmark::State &state)
{
    // The defaults go in before the settings below, which they might otherwise overwrite.
    set_core_option_defaults();
    gco_progress_globals.screen_print = 0;
    gco_progress_globals.write_ents = 0;
    translator_options.break_breps = static_cast<int>(state.range(1));
    Grid_box box;
    build_grid_box(box, static_cast<int>(state.range(0)));
    // Sized after the build, when the padding has settled num_ents, with one zero entry per
    // entity. The passes share this map and nothing here clears it between them.
    std::vector<int> map(static_cast<size_t>(box.block.block.num_ents), 0);
    // Each pass writes into a fresh, never saved database of its own.
    DbasisMApplication app(nullptr, DbasisAllocationScheme(0), "bench", "bench", "1", nullptr, nullptr);
    const std::string path = "/tmp/bench_topology_writers.rerere";
    long long faces = 0;
    for (auto _ : state) {
        // Resetting the writer's state and opening the database are left out of the time, so that
        // the rate covers the solid write.
        state.PauseTiming();
        reset_rerere_state();
        reset_rerere_entity_stats();
        DbasisDatabase *db = app.open_database(nullptr, nullptr, path.c_str(), 1, nullptr);
        DbasisEntry entry;
        entry.set_db(db);
        state.ResumeTiming();
        int result = write_rerere_brep_solid(entry, box.solid, box.block.data(), map.data(), box.block.block.num_ents);
        benchmark::DoNotOptimize(result);
        faces += box.faces;
    }
    // The total over all passes, 2 x 20,184 = 40,368 faces at the two iterations set below,
    // divided by the measured time.
    state.counters["faces/s"] = benchmark::Counter(static_cast<double>(faces), benchmark::Counter::kIsRate);
}

}  // namespace

// Model sizes 150,000 and 300,000 entities; break_breps on (1) and off (0).
BENCHMARK(BM_write_brep_solid)
    ->Args({150000, 1})
    ->Args({300000, 1})
    ->Args({150000, 0})
    ->Args({300000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_MAIN();
