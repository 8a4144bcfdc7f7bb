// The model preparation of the CATIA V4 write leg, in three cases:
// - the fitting of uv edge curves to the patches of their surface: the four
//   edges of a diamond-shaped loop that runs diagonally across a bicubic
//   psurface of 20 x 20 patches, each edge a cubic uv curve of 12 control
//   points with its 3D edge curve, reported as edges per second;
// - the facetting of a torus (radii 3 and 1) into a facetted solid at a
//   facet tolerance of 0.01 mm, reported as facets per second;
// - the preparation steps of the write leg on a box of side 20 whose sides
//   are 20 x 20 grids of flat bicubic faces (2,400 faces), reported as
//   faces per second;
// - the same steps on 200,000 points and lines (half each, every one with
//   its name, laid out in memory in the order a read leg makes them), with
//   the walks over every record (argument 0, as without the walk index) and
//   with the index the entry makes (1), reported as records per second.
#include "catia4/write/catia_writer.h"
#include "catia4/write/driver/catia_prepare.h"
#include "catia4/write/write_options.h"
#include "gco/gco.h"
#include "geometry/surface_eval.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "tests/catia4/write/solid_facets/solid_facet_driver.h"
#include "tests/support/brep_builders.h"
#include "tests/support/surface_builders.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

void settle_options()
{
    set_catia_write_option_defaults();
    translator_options.units = 1.0;
    catia_writer.model_size = 10000.0;
    entmask[MASK_BREP] = 1;
    entmask[MASK_FACE] = 1;
}

// ---- uv edge curves across 20 x 20 patches ----------------------------------------------------------
constexpr int PATCHES = 20;

Gco_psurface *patch_grid_psurface()
{
    const int n = 3 * PATCHES + 1;
    std::vector<double> xyz;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const double u = c / 3.0, v = r / 3.0;
            xyz.insert(xyz.end(), {u, v, 0.5 * std::sin(0.3 * u) * std::cos(0.2 * v)});
        }
    Gco_psurface *s = make_polynomial_psurface(3, 3, n, n, xyz);
    for (int i = 0; i < n + 2; ++i) s->uknots[i] = s->vknots[i] = std::floor(i / 3.0);
    return s;
}

struct Diamond {
    Test_block b;
    int surface = 0;
    std::vector<int> curves;
    std::vector<Gco_pcurve *> uv;
    std::vector<double> table;
    Diamond()
    {
        b.add_slot();
        surface = b.add(GCO_PSURFACE, patch_grid_psurface());
        const double corners[5][2] = {{10, 0.5}, {19.5, 10}, {10, 19.5}, {0.5, 10}, {10, 0.5}};
        const int n = 12;
        std::vector<double> knots;
        for (int i = 0; i < n + 2; ++i) knots.push_back(std::min(std::max(i - 2, 0), n - 3));
        for (int e = 0; e < 4; ++e) {
            std::vector<double> uvp, xyz;
            for (int i = 0; i < n; ++i) {
                const double f = double(i) / (n - 1), bow = 0.3 * std::sin(M_PI * f);
                const double du = corners[e + 1][0] - corners[e][0], dv = corners[e + 1][1] - corners[e][1];
                const double p[2] = {corners[e][0] + f * du - bow * dv / 13.4, corners[e][1] + f * dv + bow * du / 13.4};
                double s[3];
                eval_surface_points(b.data(), surface, 1, p, s);
                uvp.insert(uvp.end(), {p[0], p[1], 0.0, 1.0});
                xyz.insert(xyz.end(), {s[0], s[1], s[2], 1.0});
            }
            const double o[3] = {0, 0, 0}, ext[2] = {0.0, double(n - 3)};
            uv.push_back(create_pcurve(GCO_CREATE_PCURVE_N, 3, n, uvp.data(), knots.data(), o, 0, ext));
            curves.push_back(
                b.add(GCO_PCURVE, create_pcurve(GCO_CREATE_PCURVE_N, 3, n, xyz.data(), knots.data(), o, 0, ext)));
        }
        for (int i = 0; i <= PATCHES; ++i) table.push_back(i);
    }
    ~Diamond()
    {
        for (Gco_pcurve *c : uv) free_pcurve(&c);
    }
};

void BM_FixEdgeCurveSegments(benchmark::State &state)
{
    settle_options();
    Diamond d;
    const Patch_table t{PATCHES + 1, d.table.data(), d.table.data()};
    long edges = 0;
    int points = 0;
    for (auto _ : state) {
        for (int e = 0; e < 4; ++e) {
            Gco_pcurve *out = nullptr;
            fix_edge_curve_segments(d.b.data(), d.surface, d.curves[e], 0, 0, d.uv[e], &t, &t, 1, 1e-3, 20.0, 20.0,
                                    &out);
            if (out) points = out->npoints;
            free_pcurve(&out);
            ++edges;
        }
    }
    state.counters["points"] = points;
    state.counters["edges/s"] = benchmark::Counter(static_cast<double>(edges), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FixEdgeCurveSegments)->Unit(benchmark::kMicrosecond);

// ---- a torus as a facetted solid ---------------------------------------------------------------------
void BM_BrepToFsolTorus(benchmark::State &state)
{
    settle_options();
    long facets = 0;
    int made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto *b = new Test_block;
        b->add_slot();
        const Brep_model m = build_closed_torus(*b, 3.0, 1.0);
        prepare_solid_for_facets(&b->block, m.solid, 0.01);
        state.ResumeTiming();
        if (brep_to_fsol(b->data(), m.solid, 0.01, -1.0) != 0) {
            state.SkipWithError("facetting failed");
            delete b;
            break;
        }
        made = static_cast<const Gco_fsol *>(b->data()[m.solid].entity)->nfac;
        facets += made;
        state.PauseTiming();
        delete b;
        state.ResumeTiming();
    }
    state.counters["facets"] = made;
    state.counters["facets/s"] = benchmark::Counter(static_cast<double>(facets), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BrepToFsolTorus)->Unit(benchmark::kMillisecond);

// ---- the steps on a box of 2,400 bicubic faces ---------------------------------------------------------
// The box [0, 20]^3 with every side cut into 20 x 20 unit squares, each on
// a flat bicubic psurface of its own.
Brep_model build_bicubic_grid_box(Test_block &b)
{
    b.add_slot();
    Brep_model m = build_grid_box(b, 20);
    for (int f : m.faces) {
        const int s = static_cast<Gco_face *>(b.data()[f].entity)->surfid;
        const Gco_plane *pl = static_cast<const Gco_plane *>(b.data()[s].entity);
        std::vector<double> xyz;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                for (int k = 0; k < 3; ++k) xyz.push_back(pl->org[k] + (c * pl->uvec[k] + r * pl->vvec[k]) / 3.0);
        free_entity_data(b.data(), s);
        b.data()[s].entity = make_polynomial_psurface(3, 3, 4, 4, xyz);
        b.data()[s].header->entity_type = GCO_PSURFACE;
    }
    return m;
}

void BM_PrepareGridBox(benchmark::State &state)
{
    settle_options();
    long faces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto *b = new Test_block;
        const Brep_model m = build_bicubic_grid_box(*b);
        state.ResumeTiming();
        int failures = 0;
        prep_faces_initial(&b->block, &failures);
        prep_curves_and_tolerances(&b->block, &failures);
        prep_faces_catia(&b->block, &failures);
        prep_planar_solids(&b->block, &failures);
        fix_solide_catia(&b->block);
        prep_convert_surfaces(&b->block, &failures);
        prep_layers(&b->block);
        faces += static_cast<long>(m.faces.size());
        state.PauseTiming();
        delete b;
        state.ResumeTiming();
    }
    state.counters["faces/s"] = benchmark::Counter(static_cast<double>(faces), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PrepareGridBox)->Unit(benchmark::kMillisecond)->Iterations(2);

// ---- points and lines ---------------------------------------------------------------------------------
constexpr int POINTS_LINES = 200000;

void build_points_and_lines(Test_block &b)
{
    for (int i = 0; i < POINTS_LINES; ++i) {
        const double a[6] = {i * 0.01, std::sin(i * 0.1), 5.0, i * 0.01 + 1.0, 2.0, 7.5};
        const int id = i % 2 ? b.add(GCO_STRING, create_line_string(a)) : b.add(GCO_POINT, create_point_xyz(a[0], a[1], a[2]));
        add_tag_attribute(b.data(), id, i % 2 ? "LINE" : "POINT");
    }
}

void BM_PreparePointsAndLines(benchmark::State &state)
{
    settle_options();
    const bool indexed = state.range(0) != 0;
    Test_block b;
    build_points_and_lines(b);
    // The entry's table: five times the records.
    grow_gco_data(&b.block, 2 * b.block.num_ents);
    long records = 0;
    for (auto _ : state) {
        int failures = 0;
        if (indexed) begin_prep_walks(&b.block);
        prep_faces_initial(&b.block, &failures);
        prep_curves_and_tolerances(&b.block, &failures);
        prep_faces_catia(&b.block, &failures);
        prep_planar_solids(&b.block, &failures);
        fix_solide_catia(&b.block);
        prep_convert_surfaces(&b.block, &failures);
        prep_layers(&b.block);
        end_prep_walks();
        records += b.block.num_ents;
    }
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PreparePointsAndLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
