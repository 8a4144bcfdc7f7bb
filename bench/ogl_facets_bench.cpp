// The viewer file's facet section, pellory's hot spot: build_ogl_fsurfs on
// a patchwork of 100 bicubic psurface faces (10 x 10 one-face open solids,
// each patch 8 x 8 poles) at facet tolerances 0.1 and 0.01,
// facet_surface_entity on a bicubic psurface of 300 x 300 poles (whose grid
// is thinned to the triangle limit) and triangulate_fsol_facets on a faceted
// solid of 100,000 quadrilaterals. Reports faces, triangles per second.
#include "brep/brep.h"
#include "brep/face_geometry.h"
#include "brep/facet.h"
#include "gco/gco.h"
#include "brep/output_prep.h"
#include "gcofile/gcofile.h"
#include "gcofile/ogl_facets.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Makes an n x n pole bicubic surface, spaced step apart from (x0, y0), its heights taken from one
// wave in absolute x and y. Patches whose borders coincide therefore get the same border poles.
Gco_psurface *bicubic_patch(int n, double x0, double y0, double step)
{
    const int p = 3;
    std::vector<double> net;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const double x = x0 + step * i, y = y0 + step * j;
            // Four numbers a pole, the weight 1 last; i runs fastest, so the net is laid out row
            // by row in y.
            net.insert(net.end(), {x, y, 2.0 * std::sin(0.4 * x) * std::cos(0.3 * y), 1.0});
        }
    // Two knots fewer than the textbook n + p + 1: 8 poles of degree 3 take 10. Both directions
    // have the same degree and pole count, so one vector serves for u and v.
    std::vector<double> knots(n + p - 1);
    make_uniform_knots(p, n + p - 1, knots.data());
    const double origin[3] = {0, 0, 0};
    return create_psurface(GCO_CREATE_PSURFACE_N, p, p, n, n, net.data(), 0.0, knots.data(), knots.data(), origin);
}

// A block of surfaces (usage 'g' when wrapped into solids, 'n' when free).
struct Bench_model {
    GCO_block_struct block{nullptr, 0, 0, 1};
    int faces = 0;
    // The destructor frees the block, so a copy would free it a second time. Declaring this
    // constructor also suppresses the implicit default one, which is why the next line asks for
    // it.
    Bench_model(const Bench_model &) = delete;
    Bench_model() = default;
    ~Bench_model() { free_gco_block(&block); }
    int add_surface(Gco_psurface *ps, char usage)
    {
        // Asks for 16 free slots though the surface takes one, because patchwork claims 14 more
        // straight after without growing the block itself.
        if (block.num_ents + 16 > block.nalloc) grow_gco_data(&block, 256);
        const int id = block.num_ents++;
        block.gco_data[id].entity = ps;
        block.gco_data[id].header = create_entity_header(600, GCO_PSURFACE, 1, 'm', 'y', 'y', usage);
        block.gco_data[id].he_id = id;
        update_rational_flag(block.gco_data, id);
        return id;
    }
};

// Eight poles at step 1 span 7 units, so origins 7 apart make neighbours meet along their borders:
// column 0 ends at x = 7, where column 1 begins.
void patchwork(Bench_model &m)
{
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c) {
            const int s = m.add_surface(bicubic_patch(8, 7.0 * c, 7.0 * r, 1.0), 'g');
            int solid = -1, next = m.block.num_ents;
            // The slots are counted in and blanked before the solid is built in them; afterwards
            // the count drops to the next free index handed back, giving up the unused ones.
            m.block.num_ents += 14;
            for (int k = next; k < m.block.num_ents; ++k)
                m.block.gco_data[k] = Gco_data{-1, -1, nullptr, nullptr, nullptr, nullptr};
            if (create_open_solid_from_surface(m.block.gco_data, s, &solid, &next) == 0) {
                m.block.num_ents = next;
                ++m.faces;
            } else {
                // On failure only the surface stays in the block, and the face is not counted.
                m.block.num_ents = s + 1;
            }
        }
}

long count_triangles(Gco_ogl_surface_record *records, int n, int step)
{
    long t = 0;
    for (int k = 0; k < n; k += step) t += ogl_surface_record_fsurf(ogl_surface_record_at(records, k))->ngroups;
    return t;
}

void BM_BuildOglFsurfsPatchwork(benchmark::State &state)
{
    reset_brep_state();
    Bench_model m;
    patchwork(m);
    const double tol = state.range(0) / 1000.0;
    long triangles = 0, faces = 0;
    for (auto _ : state) {
        Gco_ogl_surface_record *records = nullptr;
        int n = 0;
        if (build_ogl_fsurfs(m.block.gco_data, m.block.num_ents, tol, &records, &n) != 0) {
            state.SkipWithError("build_ogl_fsurfs failed");
            break;
        }
        triangles += count_triangles(records, n, 1);
        // Two records are reckoned to a face, while the triangles are summed over all records.
        faces += n / 2;
        free_ogl_fsurfs(records, n);
    }
    state.counters["faces"] = m.faces;
    state.counters["faces/s"] = benchmark::Counter(static_cast<double>(faces), benchmark::Counter::kIsRate);
    state.counters["tri/s"] = benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
    reset_brep_state();
}

void BM_FacetSurfaceEntity(benchmark::State &state)
{
    Bench_model m;
    const int s = m.add_surface(bicubic_patch(300, 0.0, 0.0, 0.1), 'n');
    // The tolerance is a global, not an argument, so it is set before the loop and put to -1.0
    // after it, lest it carry over into another benchmark.
    facet_tolerance = 0.001;
    long triangles = 0;
    for (auto _ : state) {
        Ogl_fsurf d{};
        facet_surface_entity(m.block.gco_data, s, &d);
        triangles += d.ngroups;
        free_ogl_facetted_surface(&d);
    }
    facet_tolerance = -1.0;
    state.counters["tri/s"] = benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
}

// 100,000 unit squares in rows of 1000.
Gco_fsol *quad_fsol()
{
    const int cols = 1000, rows = 100;
    Gco_fsol *f = create_fsol(2851, (cols + 1) * (rows + 1), cols * rows);
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= cols; ++i) {
            // Point (i, j) sits at j * 1001 + i, since 1000 squares in a row need 1001 points; the
            // whole grid has 101,101.
            double *p = f->points[j * (cols + 1) + i];
            p[0] = i;
            p[1] = j;
            p[2] = 0.0;
        }
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            Gco_fsol_facet &g = f->facets[j * cols + i];
            g.normal[0] = g.normal[1] = 0.0;
            g.normal[2] = 1.0;
            g.nloops = 1;
            g.colour = 0;
            g.loops = static_cast<int *>(std::malloc(5 * sizeof(int)));
            const int a = j * (cols + 1) + i;
            // The corner count comes first, then the corners counter-clockwise seen from +z,
            // agreeing with the normal. For i = 2, j = 1: a = 1003 and the loop is 4, 1003, 1004,
            // 2005, 2004.
            const int loop[5] = {4, a, a + 1, a + cols + 2, a + cols + 1};
            std::memcpy(g.loops, loop, sizeof loop);
        }
    return f;
}

void BM_TriangulateFsolQuads(benchmark::State &state)
{
    long triangles = 0;
    for (auto _ : state) {
        // Triangulation works on the solid in place, and nfac is read back as the triangle count,
        // so every pass needs new quadrilaterals; making and freeing them stays off the clock.
        state.PauseTiming();
        Gco_fsol *f = quad_fsol();
        state.ResumeTiming();
        if (triangulate_fsol_facets(f) != 0) state.SkipWithError("triangulation failed");
        triangles += f->nfac;
        state.PauseTiming();
        free_fsol(&f);
        state.ResumeTiming();
    }
    state.counters["tri/s"] = benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
}

}  // namespace

// The argument is the facet tolerance in thousandths.
BENCHMARK(BM_BuildOglFsurfsPatchwork)->Arg(100)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FacetSurfaceEntity)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriangulateFsolQuads)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
