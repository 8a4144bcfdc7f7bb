// The assembly outputs of a block built in code and written through the
// write leg's entry: the sub-part models, the session procedure files with
// their placements, and the part-structure file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "catia4/write/catia_write.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/driver/session_files.h"
#include "catia4/write/write_options.h"
#include "gco/attributes.h"
#include "gco/entities.h"
#include "platform/platform.h"
#include "runtime/options.h"
#include "tests/support/block_builder.h"
#include "tests/support/progress_fixture.h"

namespace {

std::vector<std::string> lines_of(const std::string &path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool has_line(const std::vector<std::string> &lines, const std::string &line)
{
    for (const std::string &l : lines)
        if (l == line) return true;
    return false;
}

class Assembly_files : public Progress_fixture {
protected:
    Test_block b;
    int bolt = -1, frame = -1;
    // Session outputs take directories of at most 44 characters, and the
    // structure mode lower-cases the whole output path.
    std::string out_dir = "/tmp/ksasm" + std::to_string(plat_getpid()) + "_" + std::to_string(++runs);
    std::optional<Scoped_env> temp;
    static inline int runs = 0;
    void SetUp() override
    {
        Progress_fixture::SetUp();
        reset_catia_write_state();
        set_catia_write_option_defaults();
        open_progress("progress.txt", false);
        std::filesystem::create_directory(out_dir);
        temp.emplace("KSC_TEMP_DIR", out_dir.c_str());
        read_catia_write_environment();
    }
    void TearDown() override
    {
        reset_catia_write_state();
        temp.reset();
        if (!HasFailure()) std::filesystem::remove_all(out_dir);
        Progress_fixture::TearDown();
    }
    std::string out(const std::string &name) const { return out_dir + "/" + name; }
    int ditto(int detail, double scale, std::vector<double> rows, std::vector<double> t, char usage = 'n')
    {
        const double translation[3] = {t[0], t[1], t[2]};
        const int i = add_ditto(b, detail, scale, translation, usage);
        Gco_ditto *d = static_cast<Gco_ditto *>(b.data()[i].entity);
        for (int k = 0; k < 9; ++k) d->matrix[k / 3][k % 3] = rows[size_t(k)];
        return i;
    }
    // A bolt of two points and a line, placed at scale 1, at scale 2, mirrored,
    // and once more turned inside a frame that holds nothing else; one point
    // stands on its own.
    void build_assembly()
    {
        const int p = add_point(b, 0, 0, 0, 'g'), q = add_point(b, 10, 0, 0, 'g');
        const double ends[6] = {0, 0, 0, 10, 0, 0};
        const int line = b.add(GCO_STRING, create_line_string(ends));
        set_usage(b, line, 'g');
        bolt = add_detail(b, {p, q, line}, "bolt");
        const std::vector<double> identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        ditto(bolt, 1, identity, {0, 0, 0});
        ditto(bolt, 2, identity, {100, 0, 0});
        ditto(bolt, 1, {-1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0});
        const int inner = ditto(bolt, 2, {0, 1, 0, -1, 0, 0, 0, 0, 1}, {0, 5, 0}, 'g');
        frame = add_detail(b, {inner}, "frame");
        ditto(frame, 1, identity, {10, 0, 0});
        add_point(b, 1, 2, 3);
    }
    int run(const std::string &output, const char *title = "Engine assembly")
    {
        std::vector<char> name(output.begin(), output.end());
        name.push_back('\0');
        return put_catia_gco_block(name.data(), title, &b.block);
    }
};

TEST_F(Assembly_files, SessionProcedureWithNestedPlacements)
{
    build_assembly();
    catia_write_options.file_type = CATIA_FILE_SESSION;
    EXPECT_EQ(run(out("eng.model")), 0);
    for (const char *model : {"ENG.model", "BOLT.model", "BOLT_2.model", "FRAME.model"})
        EXPECT_TRUE(plat_path_exists(out(model).c_str())) << model;
    EXPECT_EQ(lines_of(out("KSCSAD.iuaproc")).at(0), "* RADD MODEL TO SESSION FILE");
    EXPECT_EQ(lines_of(out("KSCOUT.iuapanel")).at(0), ")ATTR");
    EXPECT_EQ(lines_of(out("SOLIDE.iuaproc")).at(0), "* CREATE SOLIDE's FROM VOLUMES");
    EXPECT_FALSE(plat_path_exists(out("UPDATE.iuaproc").c_str()));

    const std::vector<std::string> eng = lines_of(out("ENG.iuaproc"));
    ASSERT_FALSE(eng.empty());
    EXPECT_EQ(eng.front(), "* SESSION CONSTRUCTION FILE");
    EXPECT_EQ(eng.back(), " END");
    for (const char *line : {" LET SIZE = 0", " LET IMODE = 3", " LET TITLE = 'ENG'",
                             " LET XMAT(1) = 1.0000000000000000000000000   ",
                             " LET XMAT(2) = 0.0000000000000000000000000   ",
                             " EXEC KSCSAD XMAT, SIZE, IMODE, SOLID, DDNAME, TITLE, TMP2,",
                             "%     JMMDLO, NMODEL, NMODS, NMODF, NSOLC, NSOLF", " IF (KODE EQ NO) STOP",
                             "*---        1 ----------------------------------------------------------",
                             "* o   Select if you wish to create solides from volumes",
                             " CHAR*8  SOLACT INIT 'created ' FORMAT 8"})
        EXPECT_TRUE(has_line(eng, line)) << line;
    // Entries in order: the master, the bolt twice and mirrored, then the
    // frame's turned bolt (placed by the frame) before the frame itself.
    std::vector<std::string> titles;
    for (size_t k = 0; k + 1 < eng.size(); ++k)
        if (eng[k].rfind(" LET TITLE = '", 0) == 0 && eng[k + 1].rfind(" LET XMAT(1)", 0) == 0)
            titles.push_back(eng[k].substr(14));
    EXPECT_EQ(titles, (std::vector<std::string>{"ENG'", "BOLT'", "BOLT_2'", "BOLT'", "BOLT_2'", "FRAME'"}));
    // The turned bolt: the inner rows, translated by both placements.
    size_t fifth = 0;
    for (size_t k = 0, n = 0; k < eng.size(); ++k)
        if (eng[k].rfind(" LET IMODE", 0) == 0 && ++n == 5) fifth = k;
    ASSERT_GT(fifth, 0u);
    EXPECT_EQ(eng[fifth + 3], " LET XMAT(2) = 1.0000000000000000000000000   ");
    EXPECT_EQ(eng[fifth + 5], " LET XMAT(4) = -1.0000000000000000000000000  ");
    EXPECT_EQ(eng[fifth + 11], " LET XMAT(10) = 10.0000000000000000000000000  ");
    EXPECT_EQ(eng[fifth + 12], " LET XMAT(11) = 5.0000000000000000000000000   ");
    const std::string progress = progress_text();
    EXPECT_NE(progress.find("| Ditto | Detail | Scale | Model name                                          |\n"),
              std::string::npos);
    EXPECT_NE(progress.find("|     2 | BOLT_2.model"), std::string::npos) << progress;
    // The master model carries the run's title, not the last sub-part's.
    EXPECT_NE(progress.find("Engine assembly"), std::string::npos);
}

// A master model that cannot be made (a folder holds its name) fails the
// run, and the master's box says so, whatever the sub-part models and the
// session files did.
TEST_F(Assembly_files, SessionWhoseMasterCannotBeMadeFails)
{
    build_assembly();
    catia_write_options.file_type = CATIA_FILE_SESSION;
    std::filesystem::create_directory(out("ENG.model"));
    EXPECT_NE(run(out("eng.model")), 0);
    const std::string said = progress_text();
    const size_t error = said.find("  Error opening the required CATIA file " + out("ENG.model"));
    ASSERT_NE(error, std::string::npos) << said;
    EXPECT_EQ(said.find("successfully created", error), std::string::npos) << said;
    EXPECT_NE(said.find("* Failure to write file data to CATIA *", error), std::string::npos) << said;
    EXPECT_TRUE(plat_path_exists(out("BOLT.model").c_str()));
}

TEST_F(Assembly_files, SessionVariants)
{
    build_assembly();
    catia_write_options.file_type = CATIA_FILE_SESSION;
    catia_write_options.solide = SOLIDE_ON;
    catia_write_options.tidy = 1;
    EXPECT_EQ(run(out("eng.model")), 0);
    const std::vector<std::string> update = lines_of(out("UPDATE.iuaproc"));
    ASSERT_FALSE(update.empty());
    EXPECT_EQ(update.at(0), "* UPDATE SOLIDE's     ");
    // The first loop's message goes on a continuation line.
    const auto mess = std::find(update.begin(), update.end(), "         LET MESS(1:46) = ");
    ASSERT_NE(mess, update.end());
    ASSERT_NE(mess + 1, update.end());
    EXPECT_EQ(*(mess + 1), "%         'UPDATED SOLIDE        SUCCESSFUL        FAILED'");
    EXPECT_FALSE(plat_path_exists(out("SOLIDE.iuaproc").c_str()));
    const std::vector<std::string> eng = lines_of(out("ENG.iuaproc"));
    for (const char *line : {"* o   Select if you wish to update the created soliides",
                             " CHAR*8  SOLACT INIT 'updated ' FORMAT 8", " LET TITLE = 'UPDATE SOLIDEs YES,NO ?'"})
        EXPECT_TRUE(has_line(eng, line)) << line;
    EXPECT_FALSE(has_line(eng, " LET TITLE = 'FRAME'"));
    EXPECT_NE(progress_text().find("Info: FRAME.model doesn't contain any entities so not added\n"),
              std::string::npos);
}

TEST_F(Assembly_files, SessionNamesThatCannotStand)
{
    // A quote in the output name would end the title's text early in the
    // statement the user runs: no construction file is made.
    add_point(b, 0, 0, 0);
    catia_write_options.file_type = CATIA_FILE_SESSION;
    run(out("o'k.model"));
    EXPECT_NE(progress_text().find("Error: Model name cannot stand in a session file\n" + out("O'K.model")),
              std::string::npos);
    EXPECT_FALSE(plat_path_exists(out("O'K.iuaproc").c_str()));
    EXPECT_TRUE(plat_path_exists(out("KSCSAD.iuaproc").c_str()));

    // A title past 57 characters goes on a continuation line.
    const std::string path = out("entries.txt");
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    int flag = 1;
    const std::string title(58, 'T');
    write_session_model_entry(f, 0, ("dir/" + title + ".model").c_str(), identity, &flag);
    write_session_model_entry(f, 0, std::string(122, 'x').c_str(), identity, &flag);
    fclose(f);
    EXPECT_EQ(flag, -1);
    const std::vector<std::string> lines = lines_of(path);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], " LET IMODE = 1");
    EXPECT_EQ(lines[2], " LET TITLE = ");
    EXPECT_EQ(lines[3], "% '" + title + "'");
    EXPECT_NE(progress_text().find("Error: Model name is to long\n"), std::string::npos);
}

TEST_F(Assembly_files, PartStructure)
{
    build_assembly();
    catia_write_options.file_type = CATIA_FILE_PS_ASSY;
    EXPECT_EQ(run(out("Asm.model")), 0);
    const std::vector<std::string> ps = lines_of(out("asm.model/_ps"));
    const std::vector<std::string> root = {
        "1 COMPONENT-NAME asm.model_1", "1 CLASS-NAME asm.model", "1 INSTANCE 1", "1 PARENT-NAME NULL",
        "1 ITEM-NAME ASM@MODEL", "1 TYPE T PS Y", "1 COMPONENT-ORDER 1",
        "1 ORIENTATION 0.00000000 0.00000000 0.00000000 0.0000000000 0.0000000000 0.0000000000",
        "2 COMPONENT-NAME geom-asm.model_1", "2 CLASS-NAME geom-asm.model", "2 INSTANCE 1",
        "2 PARENT-NAME asm.model_1", "2 ITEM-NAME geom-asm.model", "2 TYPE P CATMODEL N"};
    ASSERT_GE(ps.size(), root.size());
    EXPECT_EQ(std::vector<std::string>(ps.begin(), ps.begin() + long(root.size())), root);
    for (const char *line : {"3 COMPONENT-NAME bolt_1", "3 ITEM-NAME bolt", "3 TYPE P CATMODEL N",
                             "4 COMPONENT-NAME bolt_2",
                             "4 ORIENTATION 10.00000000 0.00000000 0.00000000 0.0000000000 0.0000000000 0.0000000000",
                             "5 COMPONENT-NAME psmirror-bolt_1", "5 CLASS-NAME psmirror-bolt",
                             "5 ITEM-NAME psm-bolt", "6 COMPONENT-NAME frame_1", "6 TYPE C NONE N",
                             "7 COMPONENT-NAME bolt_3", "7 PARENT-NAME frame_1",
                             "7 ORIENTATION 0.00000000 0.50000000 0.00000000 0.0000000000 0.0000000000 1.5707963268"})
        EXPECT_TRUE(has_line(ps, line)) << line;
    EXPECT_EQ(ps.size(), 7u * 8u - 1u);  // the frame's node has no item name
}

TEST_F(Assembly_files, PartFileNamesKeepToTheirStructureLine)
{
    // A part-file name read from the model holds a line break: written as
    // it stands it would add a node line of its own to the structure.
    const int p = add_point(b, 0, 0, 0, 'g');
    const int d = add_detail(b, {p}, "pin");
    ASSERT_EQ(add_text_attribute_k_u(b.data(), d, 21001, "MPARTNAME", "/parts/pin\n9 PARENT-NAME NULL\r.model",
                                     ATTR_UNKNOWN),
              0);
    const double t[3] = {0, 0, 0};
    add_ditto(b, d, 1.0, t);
    catia_write_options.file_type = CATIA_FILE_PS_ASSY;
    translator_options.struct_read = 1;
    EXPECT_EQ(run(out("asm.model")), 0);
    const std::vector<std::string> ps = lines_of(out("asm.model/_ps"));
    EXPECT_TRUE(has_line(ps, "2 ITEM-NAME pin+9 PARENT-NAME NULL+"));
    EXPECT_FALSE(has_line(ps, "9 PARENT-NAME NULL"));
    EXPECT_EQ(ps.size(), 2u * 8u);  // the root and the pin
}

// The structure is the run's output: placed parts that are all on disk
// already make a finished structure, while a structure with nothing to
// place is nothing written.
TEST_F(Assembly_files, StructureOfPartsAlreadyThereIsAResult)
{
    build_assembly();
    catia_write_options.file_type = CATIA_FILE_PS_ASSY;
    ASSERT_EQ(run(out("first.model")), 0);
    EXPECT_EQ(run(out("second.model")), 0);
    EXPECT_TRUE(plat_path_exists(out("second.model/_ps").c_str()));
    EXPECT_NE(progress_text().find("Warn: Sub-part already exists this will be used in the assemby\n"),
              std::string::npos);

    Test_block alone;
    add_point(alone, 1, 2, 3);
    std::string name = out("none.model");
    EXPECT_EQ(put_catia_gco_block(name.data(), "T", &alone.block), CATIA_WRITE_NOTHING_WRITTEN);
    EXPECT_FALSE(plat_path_exists(out("none.model/_ps").c_str()));
}

TEST_F(Assembly_files, StructureAloneIsAResult)
{
    const int p = add_point(b, 0, 0, 0, 'g');
    const int d = add_detail(b, {p}, "pin");
    const double t[3] = {0, 0, 0};
    add_ditto(b, d, 1.0, t);
    catia_write_options.file_type = CATIA_FILE_PS_ASSY;
    translator_options.struct_read = 1;
    EXPECT_EQ(run(out("asm.model")), 0);
    EXPECT_TRUE(plat_path_exists(out("asm.model/_ps").c_str()));
    EXPECT_FALSE(plat_path_exists(out("PIN.model").c_str()));
}

}  // namespace

namespace {

std::string file_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The target id map only changes what tg_id holds: a model with details
// comes out byte for byte the same with it, the first detail (slot 0 of the
// map) closed like the others.
TEST_F(Assembly_files, DetailsAreClosedAlikeWithTheTargetIdMap)
{
    fix_local_time(2026, 3, 4, 5, 6, 7);
    build_assembly();
    std::string models[2];
    for (int validate = 0; validate <= 1; ++validate) {
        reset_catia_write_state();
        set_catia_write_option_defaults();
        translator_options.validate = validate;
        const std::string path = out("plain" + std::to_string(validate) + ".model");
        EXPECT_EQ(run(path), 0);
        models[validate] = file_bytes(path);
        if (validate) {
            EXPECT_EQ(b.data()[bolt].tg_id, 0);
        }
    }
    plat_fix_local_time(-1);
    ASSERT_GT(models[0].size(), 0u);
    EXPECT_TRUE(models[0] == models[1]);
}

}  // namespace
