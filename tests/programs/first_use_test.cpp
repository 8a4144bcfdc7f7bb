// The programs as the README shows them to a new user: the build's ready
// installation folder serving tolbrek and pellory's hand-over on the sample
// parts, and every program's table of exit codes, each code given by a run
// of the case that the README names for it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gcofile/gcofile.h"
#include "platform/platform.h"
#include "tests/rerere/read/db_builder.h"
#include "tests/support/cat_model_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/reference_files.h"
#include "tests/support/test_values.h"

namespace {

const std::string BUILD_INSTALLATION = std::string(KS_BINARY_DIR) + "/inst";

std::string bundled_sample(const std::string &name) { return std::string(KS_SOURCE_DIR) + "/samples/" + name; }

std::string first_line_in(const std::string &text) { return text.substr(0, text.find('\n')); }

// A case's word: "@name" is a file of the scratch folder, "@" alone the
// folder itself; any other word is given as it is.
std::string expand_case_word(const Scratch_dir &dir, const std::string &word)
{
    if (word == "@") return dir.path;
    if (!word.empty() && word[0] == '@') return dir.file(word.substr(1));
    return word;
}

// The parts as the demo makes them: the two sample models through morvelt,
// beside the sample reference file that names them.
void lay_out_demo_assembly(const Scratch_dir &dir)
{
    for (const char *part : {"wireframe", "minimal"}) {
        Program_run made = run_program("morvelt", {"-i", bundled_sample(std::string(part) + ".model"), "-o",
                                                   dir.file(std::string(part) + ".icem"), "-l", dir.file("m.log")},
                                       dir);
        ASSERT_EQ(made.exit_code, 0) << part << "\n" << read_file(dir.file("m.log"));
    }
    write_file(dir.file("assembly.rms"), read_file(bundled_sample("assembly.rms")));
}

// The visibility of the assembly's instance dittos by their TAG.
std::map<std::string, char> demo_instance_visibility(const std::string &viewer)
{
    std::map<std::string, char> shown;
    GCO_block_struct block{nullptr, 0, 0, 0};
    const int count = read_gco_file(viewer.c_str(), &block);
    for (int i = 0; i < count; ++i) {
        const Gco_data &r = block.gco_data[i];
        if (!r.header || r.header->entity_type != GCO_DITTO) continue;
        int position = 0;
        if (find_attribute(block.gco_data, i, ATTR_TAG, &position) != 0) continue;
        const Gco_attribute &tag = r.attributes->records[position];
        if (tag.value_type == 't' && tag.count >= 1 && tag.values[0].t) shown[tag.values[0].t] = r.header->visible;
    }
    free_gco_block(&block);
    return shown;
}

// What every run of these tests shares: the build's installation, no pause
// in the reference manager, no progress or reference folder named from
// outside, the scratch folder as TEMP.
struct Installation_env {
    explicit Installation_env(const Scratch_dir &dir) : temp("TEMP", dir.path.c_str()) {}
    Scoped_env inst{"KS_INST", BUILD_INSTALLATION.c_str()};
    Scoped_env no_pause{"KSC_ICEM_REFMAN_SLEEP", "0"};
    Scoped_env prog{"KSC_PROG_FILE", nullptr};
    Scoped_env ref{"KS_ICEM_REF_DIR", nullptr};
    Scoped_env temp;
};

}  // namespace

TEST(FirstUse, TolbrekAndPelloryRunOnTheSamplePartsWithTheBuildsInstallation)
{
    for (const char *name : {"trelmo.cmd", "tolbrek.cmd", "tolbrek", "icutility.exe"}) {
        const std::string path = BUILD_INSTALLATION + "/bin/" + name;
        EXPECT_EQ(access(path.c_str(), X_OK), 0) << path;
    }

    Scratch_dir dir("first_use_tolbrek");
    lay_out_demo_assembly(dir);
    if (HasFatalFailure()) return;

    const Installation_env env(dir);
    const std::string out = dir.file("assembly.vwr");
    Program_run run = run_program("tolbrek", {dir.file("assembly.rms"), out}, dir);
    const std::string progress = read_file(out + ".progva.log");
    ASSERT_EQ(run.exit_code, 0) << run.out << progress;
    EXPECT_TRUE(contains(progress, "Info: Read 2 References & 0 Nodes")) << progress;
    for (const char *part : {"wireframe", "minimal"}) {
        // Each part's own viewer file, binary as pellory writes it by default.
        const std::string viewer = dir.file(std::string(part) + ".icem.vwr");
        GCO_block_struct part_block{nullptr, 0, 0, 0};
        EXPECT_GT(read_gco_file(viewer.c_str(), &part_block), 0) << viewer;
        free_gco_block(&part_block);
    }
    EXPECT_EQ(first_line_in(read_file(out)).substr(0, 7), "KSC GCO");
    GCO_block_struct block{nullptr, 0, 0, 0};
    EXPECT_GE(read_gco_file(out.c_str(), &block), 5);  // design, two details, two dittos
    free_gco_block(&block);

    // pellory hands the reference file over to the installation's tolbrek.cmd.
    const std::string handed = dir.file("handed.vwr");
    Program_run hand_over = run_program("pellory", {dir.file("assembly.rms"), handed, "progress_file", dir.file("p.log")}, dir);
    const std::string log = read_file(dir.file("p.log"));
    EXPECT_EQ(hand_over.exit_code, 0) << log;
    EXPECT_TRUE(contains(log, "Quorvanta process returned exit code 0")) << log;
    EXPECT_EQ(first_line_in(read_file(handed)).substr(0, 7), "KSC GCO");
}

TEST(FirstUse, TheSampleReferenceFileListsAndSelectsItsVariants)
{
    Scratch_dir dir("first_use_variants");
    lay_out_demo_assembly(dir);
    if (HasFatalFailure()) return;
    const Installation_env env(dir);

    // The README's list_variants run: the names on the screen and in the
    // list file, no viewer file.
    const std::string listed = dir.file("listed.vwr");
    Program_run list = run_program("tolbrek", {dir.file("assembly.rms"), listed, "list_variants"}, dir);
    ASSERT_EQ(list.exit_code, 0) << list.out << read_file(listed + ".progva.log");
    EXPECT_EQ(read_file(dir.file("listed.variant_list.txt")), "All\nWireframe\n");
    EXPECT_TRUE(contains(list.out, "Variants       : All")) << list.out;
    EXPECT_TRUE(contains(list.out, "Wireframe")) << list.out;
    EXPECT_NE(access(listed.c_str(), F_OK), 0);

    // The README's variant run: each state shows the instances it names.
    const struct {
        const char *variant;
        char wireframe, minimal;
    } states[] = {{"All", 'y', 'y'}, {"Wireframe", 'y', 'n'}};
    for (const auto &state : states) {
        const std::string out = dir.file(std::string(state.variant) + ".vwr");
        Program_run run = run_program("tolbrek", {dir.file("assembly.rms"), out, "variant", state.variant}, dir);
        ASSERT_EQ(run.exit_code, 0) << state.variant << "\n" << run.out << read_file(out + ".progva.log");
        const std::map<std::string, char> shown = demo_instance_visibility(out);
        ASSERT_EQ(shown.size(), 2u) << state.variant;
        for (const auto &[tag, visible] : shown)
            EXPECT_EQ(visible, tag.rfind("wireframe", 0) == 0 ? state.wireframe : state.minimal) << state.variant << " " << tag;
    }
}

namespace {

// One case of a program's table: its words (placeholders as above), the
// exit code, and an environment variable set for that run only.
struct Code_case {
    std::vector<std::string> words;
    int code;
    const char *knob = nullptr;
    const char *value = nullptr;
};

// The files the cases name, in a scratch folder of their own: a CATIA V4
// model (the sample), an empty one, a database of one point and an empty
// one, a database cut after its first bytes, a reference file, a text file
// and a file in the way of an output. The environment every run shares:
// the build's installation, no progress file or configuration file named
// from outside, the folder as TEMP.
class Exit_codes : public ::testing::Test {
protected:
    Scratch_dir dir{"first_use_codes"};
    Installation_env env{dir};
    Scoped_env cfile{"KS_CFILE", nullptr};

    void SetUp() override
    {
        write_file(dir.file("model.model"), read_file(bundled_sample("wireframe.model")));
        Cat_model_image empty = cat_new_model("EMPTY", 1);
        cat_set_master_workspace(empty, cat_add_workspace(empty, {std::vector<int>{}}));
        ASSERT_TRUE(cat_write_bytes(dir.file("empty.model"), cat_model_file_bytes({empty})));
        Rerere_db_builder db;
        db.point(1, 2, 3, "p");
        ASSERT_TRUE(db.save(dir.file("db.sea")));
        Rerere_db_builder nothing;
        ASSERT_TRUE(nothing.save(dir.file("empty.sea")));
        write_file(dir.file("cut.sea"), read_file(dir.file("db.sea")).substr(0, 40));
        write_file(dir.file("assy.rms"), assembly_reference_file());
        write_file(dir.file("text.txt"), "not a model\n");
        write_file(dir.file("exists.out"), "someone else's file\n");
    }

    // Every case of the program's table, then the files that no case may
    // touch: the file in the way of an output and the input that a case
    // names as the progress file.
    void expect_codes(const char *program, const std::vector<Code_case> &cases)
    {
        const std::string model = read_file(dir.file("model.model")), db = read_file(dir.file("db.sea"));
        for (const Code_case &c : cases) {
            std::vector<std::string> words;
            std::string shown = program;
            for (const std::string &w : c.words) {
                words.push_back(expand_case_word(dir, w));
                shown += " " + w;
            }
            std::unique_ptr<Scoped_env> knob;
            if (c.knob) {
                knob = std::make_unique<Scoped_env>(c.knob, c.value);
                shown = std::string(c.knob) + "=" + c.value + " " + shown;
            }
            const Program_run run = run_program(program, words, dir);
            EXPECT_EQ(run.exit_code, c.code) << shown << "\n" << run.out << run.err;
        }
        EXPECT_EQ(read_file(dir.file("exists.out")), "someone else's file\n");
        EXPECT_EQ(read_file(dir.file("model.model")), model);
        EXPECT_EQ(read_file(dir.file("db.sea")), db);
    }

    // The viewer file and the CATIA V5 part made from the database.
    void make_viewer_file()
    {
        ASSERT_EQ(run_program("pellory", {dir.file("db.sea"), dir.file("view.gco"), "progress_file", dir.file("v.log")}, dir)
                      .exit_code,
                  0);
    }
    void make_catia5_part()
    {
        ASSERT_EQ(run_program("sorbeth", {"-i", dir.file("db.sea"), "-o", dir.file("part.CATPart"), "-l", dir.file("s.log")},
                              dir)
                      .exit_code,
                  0);
    }
};

}  // namespace

TEST_F(Exit_codes, Morvelt)
{
    expect_codes("morvelt", {
        {{"-i", "@model.model", "-o", "@m0.sea", "-l", "@m0.log"}, 0},
        {{"-i", "@model.model", "-o", "@m1.sea", "-l", "@m1.log", "units", "furlongs"}, 0},
        {{"-i", "@model.model"}, 10},
        {{"-i", "@model.model", "-o", "@m2.sea", "-l", "@model.model"}, 10},
        {{"-i", "@model.model", "-o", "@m3.sea", "-l", "@m3.log", "ks_cfile", "@none.cfg"}, 0},
        {{"-i", "@text.txt", "-o", "@m4.sea", "-l", "@m4.log"}, 11},
        {{"-i", "@model.model", "-o", "@no/m5.sea", "-l", "@m5.log"}, 20},
        {{"-i", "@model.model", "-o", "@m6.sea", "-l", "@"}, 20},
        {{"-i", "@model.model", "-o", "@", "-l", "@m7.log"}, 23},
        {{"-i", "@model.model", "-o", "@exists.out", "-l", "@m8.log"}, 24},
        {{"-i", "@empty.model", "-o", "@m9.sea", "-l", "@m9.log"}, 67},
    });
}

TEST_F(Exit_codes, Danisk)
{
    const std::string long_name = "@" + std::string(80, 'm');  // longer than CATIA V4 allows
    expect_codes("danisk", {
        {{}, 11},
        {{"-i", "@db.sea", "-o", "@d0.model", "-t", "T", "-l", "@d0.log"}, 0},
        {{"-i", "@db.sea", "-o", "@d1.model", "-t", "T", "-l", "@d1.log", "soltol", "abc"}, 0},
        {{"-i", "@db.sea", "-o", "@d2.model", "-l", "@d2.log"}, 10},
        {{"-i", "@db.sea", "-o", "@d3.model", "-t", "T", "-l", "@db.sea"}, 10},
        {{"-i", "@model.model", "-o", "@d4.model", "-t", "T", "-l", "@d4.log"}, 11},
        {{"-i", "@cut.sea", "-o", "@d5.model", "-t", "T", "-l", "@d5.log"}, 13},
        {{"-i", "@db.sea", "-o", "@no/d6.model", "-t", "T", "-l", "@d6.log"}, 20},
        {{"-i", "@db.sea", "-o", "@", "-t", "T", "-l", "@d7.log"}, 23},
        {{"-i", "@db.sea", "-o", "@exists.out", "-t", "T", "-l", "@d8.log"}, 24},
        {{"-i", "@db.sea", "-o", long_name, "-t", "T", "-l", "@d9.log"}, 64},
        {{"-i", "@db.sea", "-o", "@d10.model", "-t", "T", "-l", "@d10.log", "units"}, 66},
        {{"-i", "@empty.sea", "-o", "@d11.model", "-t", "T", "-l", "@d11.log"}, 67},
    });
}

TEST_F(Exit_codes, Pellory)
{
    expect_codes("pellory", {
        {{}, 3},
        {{"@db.sea", "@p0.gco", "progress_file", "@p0.log"}, 0},
        {{"@none.sea", "@p1.gco", "progress_file", "@p1.log"}, 1},
        {{"@db.sea", "@p2.gco", "progress_file", "@db.sea"}, 3},
    });
}

TEST_F(Exit_codes, Vinscar)
{
    make_viewer_file();
    expect_codes("vinscar", {
        {{}, 3},
        {{"@view.gco", "@v0.sea", "progress_file", "@v0.log"}, 0},
        {{"@view.gco", "@exists.out", "progress_file", "@v1.log"}, 1},
        {{"@text.txt", "@v2.sea", "progress_file", "@v2.log"}, 1},
        {{"@view.gco", "@v3.sea", "progress_file", "@view.gco"}, 3},
    });
}

TEST_F(Exit_codes, Tolbrek)
{
    expect_codes("tolbrek", {
        {{}, 25},
        {{"@assy.rms", "@t0.vwr"}, 0},
        {{"@assy.rms", "@no/t1.vwr", "progress_file", "@t1.log"}, 2},
        {{"@assy.rms", "@t2.vwr", "variant", "Nope"}, 4},
        {{"@assy.rms", "@t3.vwr"}, 15, "KS_INST", ""},
        {{"@none.rms", "@t4.vwr"}, 15},
        {{"@assy.rms", "t5.vwr", "progress_file", "@t5.log"}, 15},
        {{"@assy.rms", "@t6.vwr", "progress_file", "@assy.rms"}, 25},
        {{"@assy.rms", "@t7.vwr", "progress_file", "@no/t7.log"}, 26},
    });
}

TEST_F(Exit_codes, Haldrin)
{
    make_catia5_part();
    expect_codes("haldrin", {
        {{}, 64},
        {{"-i", "@part.CATPart", "-o", "@h0.sea"}, 0},
        {{"-i", "@part.CATPart", "-o", "@h1.sea"}, 5, "KS_CATIA5_NO_COMMAND", "1"},
        {{"x", "y", "z"}, 10},
        {{"-i", "@", "-o", "@h2.sea"}, 12},
        {{"-i", "@none.CATPart", "-o", "@h3.sea"}, 13},
        {{"-i", "@part.CATPart", "-o", "@no/h4.sea", "-l", "@h4.log"}, 20},
        {{"-i", "@part.CATPart", "-o", "@", "-l", "@h5.log"}, 23},
        {{"-i", "@part.CATPart", "-o", "@exists.out"}, 24},
        {{"-i", "@part.CATPart", "-o", "@h6.sea", "-l", "@part.CATPart"}, 65},
        {{"-i", "@part.CATPart", "-o", "@h7.sea", "ks_cfile", "@none.cfg"}, 65},
        {{"-i", "@text.txt", "-o", "@h8.sea"}, 68},
        {{"-i", "@part.CATPart", "-o", "@h9.sea"}, 72, "KS_CATIA5_VERSION_CALL", "0"},
    });
}

TEST_F(Exit_codes, Sorbeth)
{
    expect_codes("sorbeth", {
        {{}, 10},
        {{"-i", "@db.sea", "-o", "@s0.CATPart"}, 0},
        {{"-i", "@db.sea", "-o", "@s1.CATPart"}, 1, "KS_CATIA5_WRITE_ERRORS", "2"},
        {{"-i", "@db.sea", "-o", "@no/s2.CATPart", "-l", "@s2.log"}, 20},
        {{"-i", "@db.sea", "-o", "@", "-l", "@s3.log"}, 23},
        {{"-i", "@db.sea", "-o", "@exists.out"}, 24},
        {{"-i", "@db.sea", "-o", "@s4.CATPart"}, 64, "KS_CATIA5_WRITE_RESULT", "1"},
        {{"-i", "@db.sea", "-o", "@s5.CATPart", "-l", "@db.sea"}, 65},
        {{"-i", "@db.sea", "-o", "@s6.CATPart", "ks_cfile", "@none.cfg"}, 1},
        {{"-i", "@empty.sea", "-o", "@s7.CATPart"}, 67},
        {{"-i", "@db.sea", "-o", "@s8.CATPart"}, 70, "KS_CATIA5_WRITE_RESULT", "3"},
        {{"-i", "@db.sea", "-o", "@s9.CATPart"}, 71, "KS_CATIA5_WRITE_RESULT", "4"},
        {{"-i", "@db.sea", "-o", "@s10.CATPart"}, 72, "KS_CATIA5_VERSION_CALL", "0"},
    });
}
