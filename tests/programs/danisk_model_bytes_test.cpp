// danisk's CATIA V4 model of a few thousand points, lines, splines and
// surfaces, byte for byte: a change in how the writer keeps, reads back and
// patches its record streams must leave every byte of the model as it was.
// The model is built in code and goes out through the RERERE writer, or is
// the generated CATIA V4 model of points and lines that the conversion
// benchmarks use, taken through morvelt; the run's creation date is the only
// text that may differ between runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "brep/hooks.h"
#include "gco/entities.h"
#include "gco/freeform.h"
#include "programs/danisk/danisk.h"
#include "rerere/rerere.h"
#include "runtime/frame.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/run_state.h"
#include "tests/rerere/read/read_fixture.h"
#include "tests/rerere/rerere_fixture.h"
#include "tests/support/cat_model_builder.h"
#include "tests/support/program_runner.h"

namespace danisk_model_bytes_test {

class Danisk_model_bytes : public Rerere_write_read_fixture {
protected:
    // Points and lines, each on one of seven layers and five colours, a few
    // splines and two surfaces.
    void build_model(int pairs)
    {
        const int rgb[5][3] = {{255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
        for (int k = 0; k < pairs; ++k) {
            const double x = 0.37 * k, y = 0.11 * (k % 500), z = 0.01 * (k % 100);
            const int point = model.add(GCO_POINT, create_point(100, x, y, z));
            set_layer(model, point, 1 + k % 7);
            set_colour(model, point, rgb[k % 5][0], rgb[k % 5][1], rgb[k % 5][2]);
            const int line = add_string(model, {x, y, z, x + 5.0, y + 2.0, z + 1.0});
            set_layer(model, line, 1 + k % 7);
            set_colour(model, line, rgb[(k + 2) % 5][0], rgb[(k + 2) % 5][1], rgb[(k + 2) % 5][2]);
        }
        for (int k = 0; k < 12; ++k) {
            const double d = 2.0 * k;
            const std::vector<double> poles = {d, 0, 0, d + 1, 2, 0, d + 3, 2, 1, d + 4, 0, 1, d + 6, 1, 0};
            const int curve = add_pcurve(model, 3, poles, {0, 0, 0, 0.5, 2, 2, 2});
            set_colour(model, curve, rgb[k % 5][0], rgb[k % 5][1], rgb[k % 5][2]);
        }
        const int surface = add_unit_psurface(model, 20.0);
        set_colour(model, surface, 255, 0, 0);
        std::vector<double> net;
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 5; ++i) net.insert(net.end(), {30.0 + i, double(j), 0.1 * i * j * (i - 2), 1.0});
        const double ku[7] = {0, 0, 0, 1, 2, 2, 2}, kv[6] = {0, 0, 0, 1, 1, 1}, origin[3] = {0, 0, 0};
        model.add(GCO_PSURFACE, create_psurface(GCO_CREATE_PSURFACE_N, 3, 3, 5, 4, net.data(), 0.0, ku, kv, origin, 0,
                                                0, 1));
    }
    Scratch_dir work{"danisk_model_bytes"};
};

// 64-bit FNV-1a of the bytes.
uint64_t fnv1a(const std::string &bytes)
{
    uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ULL;
    return h;
}

// The model with its creation date (the first 14 bytes of the third record,
// and every other place that text stands, in EBCDIC or in ASCII) replaced
// by a fixed text. False when the third record holds no date in the
// writer's "YY.DDDHH.MM.SS" form.
bool without_date(std::string &model)
{
    if (model.size() < 240) return false;
    const std::string date = model.substr(160, 14);
    std::string ascii = date;
    // EBCDIC digits are F0 to F9, the point 4B.
    for (size_t i = 0; i < date.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(date[i]);
        const bool point = i == 2 || i == 8 || i == 11;
        if (point ? c != 0x4B : (c < 0xF0 || c > 0xF9)) return false;
        ascii[i] = point ? '.' : char('0' + (c - 0xF0));
    }
    for (const std::string &text : {date, ascii})
        for (size_t at = model.find(text); at != std::string::npos; at = model.find(text, at + 14))
            model.replace(at, 14, std::string(14, '#'));
    return true;
}

// danisk's run as its entry point makes it, in this process: the same
// steps in the same order, without the signal traps. The run's exit code.
int run_danisk_here(std::vector<std::string> args)
{
    args.insert(args.begin(), "danisk");
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int argc = int(args.size());
    // The reset first: the hook tables are filled after it, as at the start
    // of every run.
    reset_run_state();
    install_brep_hooks();
    std::snprintf(program_version, sizeof program_version, "%s", DANISK_VERSION);
    danisk::init_program();
    danisk::Argument_positions positions;
    if (danisk::scan_arguments(argc, argv.data(), &positions) != 0) return -1;
    if (danisk::init_options(argc, argv.data()) != 0) return -2;
    if (open_progress_file() != 0) return -3;
    danisk::check_input_output(argv.data(), &positions);
    const char *input = argv[size_t(positions.input)];
    const char *output = argv[size_t(positions.output)];
    const char *title = argv[size_t(positions.title)];
    danisk::print_run_header(input, output, title, program_version);
    danisk::print_options(translator_options.mask);
    print_read_leg_start("RERERE", program_version);
    if (const int end = danisk::translate_model(input, output, title, program_version)) return end_progress_file(end);
    print_progress_end();
    return end_progress_file(danisk::completed_run_exit_code());
}

// The size and sum of danisk's model of a database, in one of the forms.
struct Model_sum {
    bool mvs;
    size_t size;
    uint64_t hash;
};

// danisk run on the database as a user runs it, once for each form: every
// model must have its size and sum.
void expect_model_sums(const std::string &database, const Scratch_dir &work, const char *title,
                       std::initializer_list<Model_sum> sums)
{
    for (const Model_sum &c : sums) {
        SCOPED_TRACE(c.mvs ? "MVS" : "AIX");
        const std::string output = work.file(c.mvs ? "mvs.model" : "aix.model");
        std::vector<std::string> args = {"-i", database, "-o", output, "-t", title, "-l", work.file("d.log")};
        if (c.mvs) args.push_back("mvs");
        const Program_run run = run_program("danisk", args, work);
        ASSERT_EQ(run.exit_code, 0) << ::read_file(work.file("d.log"));
        std::string bytes = ::read_file(output);
        ASSERT_TRUE(without_date(bytes));
        EXPECT_EQ(bytes.size(), c.size);
        EXPECT_EQ(fnv1a(bytes), c.hash) << std::hex << fnv1a(bytes);
    }
}

TEST_F(Danisk_model_bytes, ModelIsTheSameByteForByte)
{
    build_model(1500);
    const std::string database = scratch_file("model.sea");
    ASSERT_EQ(write_rerere(&model.block, database.c_str()), RERERE_WRITTEN);
    expect_model_sums(database, work, "BYTES",
                      {{false, 532320, 0x09c60dfddcd3897bULL}, {true, 532320, 0xcc889ac8b4b993b7ULL}});
}

// The generated model of points and lines (half each) that the conversion
// benchmarks time, through morvelt and then danisk as a user runs them: the
// sums are those of the programs before the read and write legs were made
// faster, so the faster legs write the same model.
TEST(Danisk_generated_model_bytes, PointsAndLinesModelIsTheSameByteForByte)
{
    Scratch_dir work{"danisk_generated_bytes"};
    const std::string catia = work.file("pl.model"), database = work.file("pl.icem");
    ASSERT_TRUE(cat_write_bytes(catia, cat_model_file_bytes({cat_points_lines_model(4000)})));
    const Program_run morvelt = run_program("morvelt", {"-i", catia, "-o", database, "-l", work.file("m.log")}, work);
    ASSERT_EQ(morvelt.exit_code, 0) << ::read_file(work.file("m.log"));
    expect_model_sums(database, work, "PL",
                      {{false, 715840, 0xd71f04fd1eb22fd2ULL}, {true, 715840, 0x764d0157a12fb421ULL}});
}

// Runs one after the other in one process, each with options the one before
// did not have: every run gives the model a fresh process gives (the sums
// above), so nothing of a run reaches the next.
TEST_F(Danisk_model_bytes, RunsInOneProcessGiveTheModelsOfFreshRuns)
{
    build_model(1500);
    const std::string database = scratch_file("model.sea");
    ASSERT_EQ(write_rerere(&model.block, database.c_str()), RERERE_WRITTEN);
    const auto run = [&](const std::string &output, const std::vector<std::string> &options) {
        std::vector<std::string> args = {"-i", database, "-o", output, "-t", "BYTES", "-l", work.file("d.log")};
        args.insert(args.end(), options.begin(), options.end());
        return run_danisk_here(args);
    };
    // A run that leaves a target id map and the MVS texts behind.
    ASSERT_EQ(run(work.file("first.model"), {"mvs", "validate"}), 0) << ::read_file(work.file("d.log"));
    struct Case {
        std::vector<std::string> options;
        uint64_t hash;
    };
    const Case cases[] = {
        {{}, 0x09c60dfddcd3897bULL},
        {{"mvs"}, 0xcc889ac8b4b993b7ULL},
        {{}, 0x09c60dfddcd3897bULL},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(n);
        const std::string output = work.file("run" + std::to_string(n++) + ".model");
        ASSERT_EQ(run(output, c.options), 0) << ::read_file(work.file("d.log"));
        std::string bytes = ::read_file(output);
        ASSERT_TRUE(without_date(bytes));
        EXPECT_EQ(fnv1a(bytes), c.hash) << std::hex << fnv1a(bytes);
    }
}

}  // namespace danisk_model_bytes_test
