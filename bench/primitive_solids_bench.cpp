// The primitive builders on large inputs: a hollow pipe along a cubic
// centre line of 200 spans (the fitted builder, 400 psurfaces) and a closed
// profile of 100 lines turned fully (200 faces of revolution). Each
// iteration builds one solid and frees it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "brep/primitives/primitives.h"
#include "gco/gco.h"

namespace {

// Two benchmarks each time one builder that turns a parametric solid into faces. Model owns the
// input block: add stores an entity in the next slot and returns its index, which later entities
// use to refer to it. The input is put together once before the loop, and its psol is then
// converted again in every iteration. The builder hands back an array separate from the Model,
// which free_result releases inside the timed loop.
struct Model {
    GCO_block_struct block{nullptr, 0, 0, 1};
    ~Model() { free_gco_block(&block); }
    int add(int type, void *entity)
    {
        // Growth comes before the reference r is taken, since growing may move the array and leave
        // an earlier reference dangling.
        if (block.num_ents + 1 > block.nalloc) grow_gco_data(&block, 1);
        Gco_data &r = block.gco_data[block.num_ents];
        r.he_id = block.num_ents;
        r.tg_id = 0;
        r.header = create_entity_header(600, type, 0, 'm', 'y', 'y', 'n');
        r.entity = entity;
        return block.num_ents++;
    }
};

void free_result(Gco_data *data, int count)
{
    // The builders return a bare array and a count; wrapping them in a block, with both sizes set
    // to count, lets free_gco_block release the entities too.
    GCO_block_struct result{data, count, count, 1};
    free_gco_block(&result);
}

int add_psol(Model &m, int kind, void *data)
{
    // kind has to match what data points to, as the void pointer carries no type: PSOL_PIPE goes
    // with create_ppipe, PSOL_VASE with create_prswp.
    Gco_psol *psol = create_psol(GCO_CREATE_PSOL, kind);
    psol->data = data;
    return m.add(GCO_PSOL, psol);
}

void pipe_along_cubic(benchmark::State &state)
{
    Model m;
    const int spans = 200, n = spans + 3;
    std::vector<double> points, knots;
    for (int i = 0; i < n; ++i) points.insert(points.end(), {10.0 * i, 20.0 * std::sin(0.3 * i), 10.0 * std::cos(0.17 * i), 1.0});
    // The end knots are repeated three times, not four: 3 + 199 + 3 = 205 knots, which is 203
    // poles + degree 3 - 1. A change to spans must keep this relation.
    knots.assign(3, 0.0);
    for (int k = 1; k < spans; ++k) knots.push_back(k);
    knots.insert(knots.end(), 3, static_cast<double>(spans));
    const double origin[3] = {0, 0, 0}, extents[2] = {0, static_cast<double>(spans)};
    const int curve = m.add(GCO_PCURVE, create_pcurve(GCO_CREATE_PCURVE_N, 3, n, points.data(), knots.data(), origin,
                                                      0, extents));
    const int pipe = add_psol(m, PSOL_PIPE,
                              create_ppipe(GCO_CREATE_PSOL, nullptr, 1, &curve, 1.0, nullptr, 0.5, nullptr, 0.0));
    for (auto _ : state) {
        Gco_data *out = nullptr;
        int count = 0;
        if (ppipe_to_brep(m.block.gco_data[pipe], m.block.gco_data, &out, &count) != 0) state.SkipWithError("failed");
        benchmark::DoNotOptimize(count);
        free_result(out, count);
    }
    state.counters["solids/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(pipe_along_cubic)->Unit(benchmark::kMillisecond);

void revolve_polygon(benchmark::State &state)
{
    Model m;
    const int sides = 100;
    std::vector<int> ids;
    const double pi = 4.0 * std::atan(1.0);
    for (int i = 0; i < sides; ++i) {
        // The profile approximates a circle of radius 1 about x = 5 in the plane y = 0, starting
        // at (6, 0, 0). It stays at least 4 from the z axis it turns about, and each line ends at
        // the angle where the next begins.
        const double a0 = 2 * pi * i / sides, a1 = 2 * pi * (i + 1) / sides;
        const double ends[6] = {5 + std::cos(a0), 0, std::sin(a0), 5 + std::cos(a1), 0, std::sin(a1)};
        ids.push_back(m.add(GCO_STRING, create_line_string(ends)));
    }
    const std::vector<double> values(sides, 0.0);
    const std::vector<const char *> texts(sides, nullptr);
    Gco_cont_dom *domain = create_cont_dom(GCO_CREATE_PSOL, sides, ids.data(), values.data(), texts.data());
    Gco_cont_sol *solution = create_cont_sol(GCO_CREATE_PSOL, 1, &domain, 1);
    // The frame is the origin followed by the x and z directions, which span the plane y = 0 that
    // holds the profile.
    const double frame[9] = {0, 0, 0, 1, 0, 0, 0, 0, 1}, origin[3] = {0, 0, 0}, axis[3] = {0, 0, 1};
    Gco_cont_def *contour = create_cont_def(GCO_CREATE_PSOL, 1, &solution, frame);
    const int revolve = add_psol(m, PSOL_VASE, create_prswp(GCO_CREATE_PSOL, nullptr, contour, origin, axis, 0.0,
                                                            nullptr, 2 * pi));
    free_cont_def(&contour);
    free_cont_sol(&solution);
    free_cont_dom(&domain);
    for (auto _ : state) {
        Gco_data *out = nullptr;
        int count = 0;
        if (prswp_to_brep(m.block.gco_data[revolve], m.block.gco_data, &out, &count) != 0)
            state.SkipWithError("failed");
        benchmark::DoNotOptimize(count);
        free_result(out, count);
    }
    state.counters["solids/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(revolve_polygon)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
