// The viewer file's record loops, written and read in both forms, in bytes
// of file per second: a model of one fsol of 200,000 points and 400,000
// triangles and one 300 x 300 psurface, and a model of 30,000 primitive
// solids of six kinds, each with its feature information.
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

// Holds the large-entity model and the global state both models run under. The destructor hands
// the whole block back, so entities passed to add() must not be freed elsewhere.
struct Bench_model {
    GCO_block_struct block{nullptr, 0, 0, 14};
    Bench_model()
    {
        // Options and progress are global, and Primitive_model sets neither. It gets these
        // settings because model() builds this struct first.
        set_core_option_defaults();
        gco_progress_globals = Gco_progress_globals{};
        translator_options.quiet = 1;
        // add() takes the next slot without growing the array, so this count has to cover each
        // add() call below.
        grow_gco_data(&block, 2);
        const int npts = 200000, nfac = 400000;
        Gco_fsol *fsol = create_fsol(GCO_CREATE_FSOL, npts, nfac);
        // Points lie in rows of 500, which gives 400 rows. For k = 501 the column and row are both
        // 1, and z is 0.001 * (501 % 97) = 0.016.
        for (int k = 0; k < npts; ++k) {
            fsol->points[k][0] = (k % 500) * 0.1234567891234;
            fsol->points[k][1] = (k / 500) * 0.0987654321987;
            fsol->points[k][2] = 0.001 * (k % 97);
        }
        for (int k = 0; k < nfac; ++k) {
            Gco_fsol_facet &f = fsol->facets[k];
            f.nloops = 1;
            f.normal[2] = 1.0;
            // One loop takes four ints: the corner count, then three point indices.
            f.loops = static_cast<int *>(std::malloc(4 * sizeof(int)));
            // The modulus keeps the largest index, a + 500, inside the point array: a is at most
            // 199,498, which gives 199,998 of 200,000. The last facet, k = 399,999, has k / 2 =
            // 199,999 and wraps to a = 500.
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
        // num_ents has already been raised here, so ids count from 1: the record in slot 0 gets
        // he_id 1.
        r.he_id = block.num_ents;
        r.header = create_entity_header(600, type, 0, 'm', 'y', 'y', 'n');
        r.entity = entity;
    }
    ~Bench_model() { free_gco_block(&block); }
};

// Primitive solids: the per-record walk over many small records.
struct Primitive_model {
    GCO_block_struct block{nullptr, 0, 0, 14};
    Primitive_model()
    {
        const int n = 30000;
        // Room for all n records is made once, since the loop fills slots without checking the
        // capacity.
        grow_gco_data(&block, n);
        const double frame[9] = {1, 2, 3, 1, 0, 0, 0, 1, 0}, twelve[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 4, 5, 6};
        const double lengths[3] = {4, 5, 6};
        const char *texts[3] = {"L1", "L2", "L3"};
        // The array lengths must agree with the counts 4 and 3 passed to create_feature_info.
        const int edges[4] = {3, 4, 5, 6}, faces[3] = {7, 8, 9}, values[3] = {0, 1, 2};
        for (int k = 0; k < n; ++k) {
            Gco_feature_info *fi = create_feature_info(GCO_CREATE_PSOL, k, 4, edges, 3, faces, values, frame,
                                                       frame + 3, frame + 6, 1, edges, 1, faces);
            const double r = 1.0 + k * 1e-3;
            Gco_psol *psol = nullptr;
            void *data = nullptr;
            // The kinds alternate from record to record, 5,000 of each, so neighbouring records
            // always differ in kind. The remainder 5 falls to the default case.
            switch (k % 6) {
            case 0:
                psol = create_psol(GCO_CREATE_PSOL, PSOL_CYLINDER);
                data = create_prot(GCO_CREATE_PSOL, fi, frame, frame + 3, r, "radius", 2 * r, "height", 0, "");
                break;
            case 1:
                psol = create_psol(GCO_CREATE_PSOL, PSOL_PPIPED);
                data = create_ppipd(GCO_CREATE_PSOL, fi, frame, frame + 3, frame + 6, frame + 3, lengths, texts, r, "p");
                break;
            case 2:
                psol = create_psol(GCO_CREATE_PSOL, PSOL_HOLE);
                data = create_phole(GCO_CREATE_PSOL, fi, 1, r, "d", 2, "depth", 3, "a", 4, 5, "5", 6, "6", 7, "7",
                                    8, "8");
                break;
            case 3:
                psol = create_psol(GCO_CREATE_PSOL, PSOL_INSTANCE);
                data = create_pinst(GCO_CREATE_PSOL, fi, 1, 2, "i2", 3, "i3", 4, "i4", r, "5", 6, "6", 7, "7", 8,
                                    "8");
                break;
            case 4:
                psol = create_psol(GCO_CREATE_PSOL, PSOL_TRANSFORM);
                data = create_ptransf(GCO_CREATE_PSOL, fi, 1, 2, "i", r, "v", twelve);
                break;
            default:
                psol = create_psol(GCO_CREATE_PSOL, PSOL_POCKET);
                data = create_ppock(GCO_CREATE_PSOL, fi, 2, r, "1", 2, "2", 3, "3", 4, "4", 5, "5", 6, "6", 7, "7");
                break;
            }
            // Must stay after the switch, because each creator is passed fi.
            free_feature_info(&fi);
            psol->data = data;
            Gco_data &record = block.gco_data[block.num_ents++];
            record.he_id = block.num_ents;
            record.header = create_entity_header(600, GCO_PSOL, 0, 'm', 'y', 'y', 'n');
            record.entity = psol;
        }
    }
    ~Primitive_model() { free_gco_block(&block); }
};

// Model 0 the facets and the psurface, 1 the primitive solids.
GCO_block_struct &model(int which)
{
    // Built on the first call and kept for later runs. This comes before the test of which, so
    // asking for model 1 builds the facets too and sets the global options before the primitives
    // are made.
    static Bench_model facets;
    if (which == 0) return facets.block;
    static Primitive_model primitives;
    return primitives.block;
}

std::string bench_path(int mode)
{
    return std::string(plat_system_temp_dir()) + (mode == 1 ? "/ks_gcofile_bench.txt" : "/ks_gcofile_bench.bin");
}

void BM_write_gco_file(benchmark::State &state)
{
    const int mode = static_cast<int>(state.range(0));
    GCO_block_struct &m = model(static_cast<int>(state.range(1)));
    const std::string path = bench_path(mode);
    for (auto _ : state) {
        if (write_gco_file(path.c_str(), mode, m.gco_data, m.num_ents) != 0) state.SkipWithError("write");
    }
    // Each pass rewrites the same file from the same model, so the final size stands for every
    // iteration.
    state.SetBytesProcessed(state.iterations() * plat_file_size(path.c_str()));
}

void BM_read_gco_file(benchmark::State &state)
{
    const int mode = static_cast<int>(state.range(0));
    GCO_block_struct &m = model(static_cast<int>(state.range(1)));
    const std::string path = bench_path(mode);
    // The path depends on the form alone, so the file there may hold the other model. Writing it
    // here, outside the timed loop, also lets the read benchmarks run without the write ones.
    write_gco_file(path.c_str(), mode, m.gco_data, m.num_ents);
    for (auto _ : state) {
        // Each pass starts from an empty block and frees it inside the loop, so the reported rate
        // includes the release as well as the read.
        GCO_block_struct block{nullptr, 0, 0, 0};
        // The return value is compared with the number of records written, so a short read counts
        // as an error.
        if (read_gco_file(path.c_str(), &block) != m.num_ents) state.SkipWithError("read");
        free_gco_block(&block);
    }
    state.SetBytesProcessed(state.iterations() * plat_file_size(path.c_str()));
}

}  // namespace

// Arguments: the form (0 binary, 1 ASCII), the model.
BENCHMARK(BM_write_gco_file)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read_gco_file)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
