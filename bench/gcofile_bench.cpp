// The viewer file's record loops: a model of one fsol of 200,000 points and
// 400,000 triangles and one 300 x 300 psurface written and read in both
// forms, in bytes of file per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gco/gco.h"
#include "gcofile/gcofile.h"
#include "platform/platform.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

struct Bench_model {
    GCO_block_struct block{nullptr, 0, 0, 14};
    Bench_model()
    {
        set_core_option_defaults();
        gco_progress_globals = Gco_progress_globals{};
        translator_options.quiet = 1;
        grow_gco_data(&block, 2);
        const int npts = 200000, nfac = 400000;
        Gco_fsol *fsol = create_fsol(GCO_CREATE_FSOL, npts, nfac);
        for (int k = 0; k < npts; ++k) {
            fsol->points[k][0] = (k % 500) * 0.1234567891234;
            fsol->points[k][1] = (k / 500) * 0.0987654321987;
            fsol->points[k][2] = 0.001 * (k % 97);
        }
        for (int k = 0; k < nfac; ++k) {
            Gco_fsol_facet &f = fsol->facets[k];
            f.nloops = 1;
            f.normal[2] = 1.0;
            f.loops = static_cast<int *>(std::malloc(4 * sizeof(int)));
            int a = (k / 2) % (npts - 501);
            f.loops[0] = 3;
            f.loops[1] = a;
            f.loops[2] = a + 1;
            f.loops[3] = a + 500;
        }
        add(GCO_FSOL, fsol);
        std::vector<double> points;
        points.reserve(300 * 300 * 4);
        for (int j = 0; j < 300; ++j)
            for (int i = 0; i < 300; ++i) points.insert(points.end(), {i / 3.0, j / 7.0, (i * j) / 11.0, 1.0});
        add(GCO_PSURFACE, create_psurface(GCO_CREATE_PSURFACE_Z, 3, 3, 300, 300, points.data(), 0.0));
    }
    void add(int type, void *entity)
    {
        Gco_data &r = block.gco_data[block.num_ents++];
        r.he_id = block.num_ents;
        r.header = create_entity_header(600, type, 0, 'm', 'y', 'y', 'n');
        r.entity = entity;
    }
    ~Bench_model() { free_gco_block(&block); }
};

Bench_model &model()
{
    static Bench_model m;
    return m;
}

std::string bench_path(int mode)
{
    return std::string(plat_system_temp_dir()) + (mode == 1 ? "/ks_gcofile_bench.txt" : "/ks_gcofile_bench.bin");
}

void BM_write_gco_file(benchmark::State &state)
{
    const int mode = static_cast<int>(state.range(0));
    Bench_model &m = model();
    const std::string path = bench_path(mode);
    for (auto _ : state) {
        if (write_gco_file(path.c_str(), mode, m.block.gco_data, m.block.num_ents) != 0) state.SkipWithError("write");
    }
    state.SetBytesProcessed(state.iterations() * plat_file_size(path.c_str()));
}

void BM_read_gco_file(benchmark::State &state)
{
    const int mode = static_cast<int>(state.range(0));
    Bench_model &m = model();
    const std::string path = bench_path(mode);
    write_gco_file(path.c_str(), mode, m.block.gco_data, m.block.num_ents);
    for (auto _ : state) {
        GCO_block_struct block{nullptr, 0, 0, 0};
        if (read_gco_file(path.c_str(), &block) != 2) state.SkipWithError("read");
        free_gco_block(&block);
    }
    state.SetBytesProcessed(state.iterations() * plat_file_size(path.c_str()));
}

}  // namespace

BENCHMARK(BM_write_gco_file)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read_gco_file)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
