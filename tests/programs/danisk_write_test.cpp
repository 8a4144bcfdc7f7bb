// danisk's CATIA V4 write leg around the model: output name limits, the
// mvs drafting message, PUTCATDEBUG, start part messages and unit warnings,
// exit codes and that nothing is left behind by a failed run.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/rerere/read/db_builder.h"
#include "tests/support/cat_model_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/progress_fixture.h"

namespace {

// morvelt's wireframe sample as a RERERE database of its arcs and conics:
// these runs are about the model around the entities.
std::string sample_database(const Scratch_dir &dir)
{
    const std::string sample = std::string(KS_SOURCE_DIR) + "/samples/wireframe.model";
    const std::string database = dir.file("wire.sea");
    write_file(dir.file("no_wire.mask"), "OFF ALL ENT\nON ARC\nON CON\n");
    Program_run run = run_program(
        "morvelt", {"-i", sample, "-o", database, "-l", dir.file("m.log"), "mask", dir.file("no_wire.mask")}, dir);
    EXPECT_EQ(run.exit_code, 0);
    return database;
}

// A directory whose path has exactly length characters, under /tmp.
std::string directory_of_length(size_t length)
{
    std::string path = "/tmp/ks" + std::to_string(plat_getpid()) + "_";
    path.resize(length, 'd');
    std::filesystem::create_directory(path);
    return path;
}

struct Danisk_write : ::testing::Test {
    Scratch_dir dir{"danisk_write"};
    std::string database = sample_database(dir);
    std::string progress;
    // A run for a fresh output name: a model left by an earlier run goes
    // first (keep it to see that a run does not overwrite it).
    Program_run run_danisk(const std::string &output, std::vector<std::string> options, bool keep = false)
    {
        if (!keep) plat_remove_file(output.c_str());
        std::vector<std::string> args = {"-i", database, "-o", output, "-t", "T", "-l", dir.file("d.log")};
        args.insert(args.end(), options.begin(), options.end());
        Program_run run = run_program("danisk", args, dir);
        progress = read_file(dir.file("d.log"));
        plat_remove_file(dir.file("d.log").c_str());
        return run;
    }
};

TEST_F(Danisk_write, NameLimits)
{
    const std::string limit = "Error: file name exceeds CATIA 80 character limit";
    Program_run run = run_danisk(dir.file(std::string(80, 'a') + ".model"), {});
    EXPECT_EQ(run.exit_code, 64) << progress;
    EXPECT_NE(run.out.find(limit), std::string::npos);
    EXPECT_NE(progress.find(limit), std::string::npos);
    run = run_danisk(dir.file(std::string(79, 'a') + ".model"), {});
    EXPECT_EQ(run.out.find(limit), std::string::npos);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(plat_path_exists(dir.file(std::string(79, 'a') + ".model").c_str()));

    const std::string session = "exceeds CATIA limit (44 chars)";
    for (size_t length : {45u, 44u}) {
        const std::string d = directory_of_length(length);
        run = run_danisk(d + "/part.model", {"session"});
        std::filesystem::remove_all(d);
        if (length == 45) {
            EXPECT_EQ(run.exit_code, 64) << progress;
            EXPECT_NE(run.out.find("Error: Unable to create session file because directory"), std::string::npos);
            EXPECT_NE(run.out.find(session), std::string::npos);
        } else {
            EXPECT_EQ(run.out.find(session), std::string::npos) << run.out;
            EXPECT_EQ(run.exit_code, 0);
        }
    }
    // Session mode upper-cases the file name, not the directory: the master
    // model is written under the name so formed.
    {
        const std::string d = directory_of_length(30);
        run = run_danisk(d + "/part.model", {"session"});
        EXPECT_TRUE(plat_path_exists((d + "/PART.model").c_str())) << run.out;
        EXPECT_FALSE(plat_path_exists((d + "/part.model").c_str()));
        std::filesystem::remove_all(d);
        // ps_assy mode writes the assembly's structure, not a model, and
        // ends with its own result box; without dittos it has nothing to
        // place, so the run fails and leaves no structure folder behind.
        const std::string e = directory_of_length(30);
        run = run_danisk(e + "/Part.model", {"ps_assy"});
        EXPECT_EQ(run.exit_code, 67);
        EXPECT_NE(run.out.find("No data written to CATIA _ps file"), std::string::npos) << run.out;
        EXPECT_FALSE(plat_path_exists((e + "/part.model").c_str()));
        std::filesystem::remove_all(e);
    }
}

// The session files and the structure file do not depend on the model's
// records, so any database shows them.
TEST_F(Danisk_write, SessionAndStructureFiles)
{
    // Session files take a directory of at most 44 characters; structure
    // mode lower-cases the whole output path.
    const std::string d = directory_of_length(30);
    const auto at = [&](const std::string &name) { return d + "/" + name; };
    run_danisk(at("eng.model"), {"session"});
    EXPECT_EQ(read_file(at("KSCSAD.iuaproc")).substr(0, 29), "* RADD MODEL TO SESSION FILE\n");
    EXPECT_EQ(read_file(at("KSCOUT.iuapanel")).substr(0, 6), ")ATTR\n");
    EXPECT_EQ(read_file(at("SOLIDE.iuaproc")).substr(0, 31), "* CREATE SOLIDE's FROM VOLUMES\n");
    const std::string eng = read_file(at("ENG.iuaproc"));
    ASSERT_GT(eng.size(), 28u) << progress;
    EXPECT_EQ(eng.substr(0, 28), "* SESSION CONSTRUCTION FILE\n");
    EXPECT_NE(eng.find("\n LET TITLE = 'ENG'\n LET XMAT(1) = 1.0000000000000000000000000   \n"), std::string::npos);
    EXPECT_EQ(eng.substr(eng.size() - 5), " END\n");
    EXPECT_NE(progress.find("Created Session IUA : " + at("ENG.iuaproc")), std::string::npos);

    // A session data set directory takes the files, the name cut to eight.
    std::filesystem::create_directory(at("sess"));
    std::filesystem::create_directory(at("out"));
    run_danisk(at("out/enginehousing.model"), {"session", at("sess"), "solide"});
    for (const char *name : {"ENGINEHO.iuaproc", "KSCSAD.iuaproc", "KSCOUT.iuapanel", "UPDATE.iuaproc"})
        EXPECT_TRUE(plat_path_exists(at(std::string("sess/") + name).c_str())) << name;
    EXPECT_FALSE(plat_path_exists(at("sess/SOLIDE.iuaproc").c_str()));

    // Without dittos no part model is written for a structure to place:
    // the run fails, says so instead of a success box, and leaves neither a
    // _ps file naming models that are not there nor the folder for it.
    Program_run run = run_danisk(at("asm.model"), {"ps_assy"});
    EXPECT_EQ(run.exit_code, 67) << progress;
    for (const std::string &text : {run.out, progress}) {
        EXPECT_EQ(text.find("successfully created"), std::string::npos) << text;
        EXPECT_NE(text.find("No data written to CATIA _ps file"), std::string::npos) << text;
    }
    EXPECT_NE(progress.find("Error - no part models written for the _ps file"), std::string::npos) << progress;
    EXPECT_EQ(progress.find("Root node output as"), std::string::npos) << progress;
    EXPECT_FALSE(plat_path_exists(at("asm.model").c_str()));
    std::filesystem::remove_all(d);
}

// The session files lie in the output's folder under fixed names: a file
// of the user's there is replaced, as the session asks, but a link, a FIFO
// or another user's file there is never written through or replaced, and
// the run names it on standard error.
TEST_F(Danisk_write, SessionFilesAreNeverWrittenThroughOrOverAnotherUsersFile)
{
    const std::string d = directory_of_length(30);
    const auto at = [&](const std::string &name) { return d + "/" + name; };
    write_file(dir.file("victim"), "VICTIM\n");
    ASSERT_EQ(symlink(dir.file("victim").c_str(), at("KSCSAD.iuaproc").c_str()), 0);
    ASSERT_EQ(mkfifo(at("KSCOUT.iuapanel").c_str(), 0644), 0);
    write_file(at("SOLIDE.iuaproc"), "THEIRS\n");
    ASSERT_EQ(chown(at("SOLIDE.iuaproc").c_str(), 4321, 4321), 0);
    write_file(at("ENG.iuaproc"), "MINE\n");
    const Program_run run = run_danisk(at("eng.model"), {"session"});
    struct stat st;
    ASSERT_EQ(lstat(at("KSCSAD.iuaproc").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_file(dir.file("victim")), "VICTIM\n");
    ASSERT_EQ(lstat(at("KSCOUT.iuapanel").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(lstat(at("SOLIDE.iuaproc").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(read_file(at("SOLIDE.iuaproc")), "THEIRS\n");
    for (const char *name : {"KSCSAD.iuaproc", "KSCOUT.iuapanel", "SOLIDE.iuaproc"}) {
        EXPECT_NE(run.err.find(at(name) + " cannot be written"), std::string::npos) << name << "\n" << run.err;
        EXPECT_NE(progress.find("Error: Unable to open IUA session procedure file\n       " + at(name)), std::string::npos)
            << progress;
    }
    // The model write report tells that the session was not written whole.
    EXPECT_NE(progress.find("Failure to write file data to CATIA"), std::string::npos) << progress;
    // Without its companions the construction procedure is not written.
    EXPECT_EQ(read_file(at("ENG.iuaproc")), "MINE\n");

    // With the names free again, the user's files there are replaced.
    for (const char *name : {"KSCSAD.iuaproc", "KSCOUT.iuapanel", "SOLIDE.iuaproc", "ENG.model"})
        plat_remove_file(at(name).c_str());
    write_file(at("KSCSAD.iuaproc"), "MINE\n");
    EXPECT_EQ(run_danisk(at("eng.model"), {"session"}).exit_code, 0) << progress;
    EXPECT_EQ(read_file(at("KSCSAD.iuaproc")).substr(0, 29), "* RADD MODEL TO SESSION FILE\n");
    EXPECT_EQ(read_file(at("ENG.iuaproc")).substr(0, 28), "* SESSION CONSTRUCTION FILE\n");
    std::filesystem::remove_all(d);
}

TEST_F(Danisk_write, MvsDraftingAndDebugLines)
{
    Program_run run = run_danisk(dir.file("part.model"), {"mvs", "draft"});
    EXPECT_NE(run.out.find("Creation of MVS 2D is not allowed defaulting to AIX"), std::string::npos) << run.out;

    Scoped_env debug("PUTCATDEBUG", "20004");
    run = run_danisk(dir.file("part.model"), {"debug"});
    EXPECT_NE(progress.find("DEBUG put catia debug level 20004"), std::string::npos) << progress;
    EXPECT_NE(progress.find("DEBUG MASK_SOLID = "), std::string::npos);
    EXPECT_NE(progress.find(" , MASK_BREP = 1"), std::string::npos);
    // The one debug level reaches the element writers too: the entity
    // loop's line of level 1234.
    Scoped_env entities("PUTCATDEBUG", "1234");
    run = run_danisk(dir.file("part.model"), {"debug"});
    EXPECT_NE(progress.find("DEBUG i 0 type "), std::string::npos) << progress;
}

TEST_F(Danisk_write, StartPartMessagesAndUnits)
{
    Cat_model_image inch = cat_new_model("START", 0);
    cat_set_model_real(inch, 1208, 25.4);
    const std::string part = dir.file("std_in.model");
    ASSERT_TRUE(cat_write_bytes(part, cat_model_block_bytes(inch)));
    Program_run run = run_danisk(dir.file("part.model"), {"startpart", part});
    EXPECT_NE(run.out.find("Warning: Start part units of inch inconsistent with model !"), std::string::npos)
        << run.out;
    run = run_danisk(dir.file("part.model"), {"startpart", part, "units", "inches"});
    EXPECT_EQ(run.out.find("inconsistent with model"), std::string::npos);
    // The model made from the start part (its header records copied from
    // it) is opened by the reader under the run's title.
    Program_run back =
        run_program("morvelt", {"-i", dir.file("part.model"), "-o", dir.file("b.sea"), "-l", dir.file("b.log")}, dir);
    EXPECT_NE(back.out.find("CATIA title   : T\n"), std::string::npos) << back.out;

    run = run_danisk(dir.file("part.model"), {"startpartprefix", "nosuch", "units", "inches"});
    EXPECT_NE(run.out.find("Error STARTPART nosuch_in.model doesn't exist"), std::string::npos) << run.out;
    run = run_danisk(dir.file("part.model"), {"startpartprefix", "nosuch", "units", "1"});
    EXPECT_NE(run.out.find("Error STARTPART nosuch_mm.model doesn't exist"), std::string::npos) << run.out;
    // The prefix names an existing part: it is opened and its units warned about.
    run = run_danisk(dir.file("part.model"), {"startpartprefix", dir.file("std")});
    EXPECT_NE(run.out.find("Error STARTPART"), std::string::npos);
    run = run_danisk(dir.file("part.model"), {"startpartprefix", dir.file("std"), "units", "inches"});
    EXPECT_EQ(run.out.find("Error STARTPART"), std::string::npos) << run.out;
    EXPECT_NE(progress.find("Using start part"), std::string::npos) << progress;
}

// The validate run's listing of the target id map: the selector picks the
// records by tg_id (nothing is written yet, so every record keeps -2).
TEST_F(Danisk_write, ValidateListing)
{
    const std::string output = dir.file("part.model");
    struct Case {
        const char *check;
        bool listed, finds;
    };
    const Case cases[] = {{"DEBUG", true, true}, {"DEBUG_2", true, false}, {"DEBUG_3", false, false},
                          {"NODEBUG", false, false}};
    for (const Case &c : cases) {
        Scoped_env check("Hesk_CHECK", c.check);
        Program_run run = run_danisk(output, {"validate"});
        EXPECT_EQ(progress.find("MAP: gco_id 0 he_id 1 tg_id -2 jele\n") != std::string::npos, c.listed)
            << c.check << progress;
        EXPECT_EQ(run.out.find("Find gco id index ") != std::string::npos, c.finds) << c.check;
        EXPECT_EQ(run.out.find("Find  -1\n") != std::string::npos, c.finds) << c.check;
    }
}


}  // namespace

namespace {

bool directory_empty(const std::string &path)
{
    return std::filesystem::is_empty(path);
}

TEST_F(Danisk_write, TemporaryDirectoryAndNothingLeftBehind)
{
    const std::string output = dir.file("part.model");
    {
        Scoped_env temp("KSC_TEMP_DIR", dir.file("nosuch").c_str());
        Program_run run = run_danisk(output, {});
        EXPECT_EQ(run.exit_code, 67) << progress;
        EXPECT_NE(progress.find("Using temporary directory : " + dir.file("nosuch")), std::string::npos) << progress;
        EXPECT_NE(run.out.find("  Error opening the model - error 311"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Check file and directory access permissions"), std::string::npos);
        EXPECT_NE(run.out.find("Failure to write file data to CATIA"), std::string::npos);
    }
    const std::string temp = dir.file("temp");
    std::filesystem::create_directory(temp);
    Scoped_env temp_env("KSC_TEMP_DIR", temp.c_str());
    // The model file is complete under its name, in whole 80-byte blocks,
    // with no temporary file left anywhere.
    Program_run run = run_danisk(output, {});
    EXPECT_EQ(run.exit_code, 0) << progress;
    const auto size = std::filesystem::file_size(output);
    EXPECT_EQ(size % 80, 0u);
    EXPECT_GT(size, 4640u);
    EXPECT_TRUE(directory_empty(temp));
    for (const auto &entry : std::filesystem::directory_iterator(dir.path))
        EXPECT_EQ(entry.path().filename().string().rfind(".ks_", 0), std::string::npos) << entry.path();
    // morvelt reads it back.
    Program_run back = run_program("morvelt", {"-i", output, "-o", dir.file("back.sea"), "-l", dir.file("b.log")}, dir);
    EXPECT_NE(back.out.find("CATIA title   : T"), std::string::npos) << back.out;
    EXPECT_EQ(read_file(dir.file("b.log")).find("Error"), std::string::npos) << read_file(dir.file("b.log"));
    // A second run leaves the first model as it is.
    const auto written = std::filesystem::last_write_time(output);
    run = run_danisk(output, {}, true);
    EXPECT_NE(run.exit_code, 0);
    EXPECT_EQ(std::filesystem::file_size(output), size);
    EXPECT_EQ(std::filesystem::last_write_time(output), written);
    // With tmp_files the record files stay for inspection.
    plat_remove_file(output.c_str());
    run = run_danisk(output, {"tmp_files"});
    EXPECT_FALSE(directory_empty(temp));
    EXPECT_TRUE(plat_path_exists(output.c_str()));
}

// A signal while the model is open: its line and the starred lines, the
// program's trap exit code, and neither the model nor a record file left.
// The programs raise the fault only in builds with assertions, as the
// tests are built: a Release build has no hook to raise it.
#ifndef NDEBUG
TEST_F(Danisk_write, SignalDuringTheWrite)
{
    const std::string output = dir.file("part.model");
    const std::string temp = dir.file("temp");
    std::filesystem::create_directory(temp);
    Scoped_env temp_env("KSC_TEMP_DIR", temp.c_str());
    struct Case {
        const char *signal, *line;
    };
    const Case cases[] = {{"15", "*** software termination signal \n"}, {"11", "*** (*) segmentation violation \n"}};
    for (const Case &c : cases) {
        Scoped_env raise("KS_TEST_RAISE_SIGNAL", c.signal);
        Program_run run = run_danisk(output, {});
        EXPECT_EQ(run.exit_code, 25) << c.signal;
        const std::string starred = std::string("***  Signal    ") + c.signal + " Error Occured - EXITING  ***\n";
        for (const std::string &text : {std::string(c.line), starred}) {
            EXPECT_NE(run.out.find(text), std::string::npos) << run.out;
            EXPECT_NE(progress.find(text), std::string::npos) << progress;
        }
        EXPECT_NE(run.out.find(" *******************************************\n" + starred), std::string::npos);
        EXPECT_FALSE(plat_path_exists(output.c_str()));
        EXPECT_TRUE(directory_empty(temp)) << c.signal;
        for (const auto &entry : std::filesystem::directory_iterator(dir.path))
            EXPECT_EQ(entry.path().filename().string().rfind(".ks_", 0), std::string::npos) << entry.path();
    }
}

// A model that would pass its position limit (here a small one, set through
// the test builds' hook) is no model: the run fails with the write leg's
// code, says why on the screen and in the progress file, and leaves neither
// the model nor a record file. A surface is refused while the model's
// closing records still fit, so the close alone would call the model made.
TEST_F(Danisk_write, ModelPastItsPositionLimit)
{
    database = dir.file("patches.sea");
    {
        Rerere_db_builder b;
        for (int k = 0; k < 12; ++k) b.bicubic_patch(3.0 * k);
        ASSERT_TRUE(b.save(database));
    }
    const std::string output = dir.file("part.model");
    const std::string temp = dir.file("temp");
    std::filesystem::create_directory(temp);
    Scoped_env temp_env("KSC_TEMP_DIR", temp.c_str());
    Scoped_env limit("KS_TEST_POSITION_LIMIT", "1000");
    Program_run run = run_danisk(output, {});
    EXPECT_EQ(run.exit_code, 64) << progress;
    EXPECT_NE(progress.find("Catia write error 7 on gco id "), std::string::npos) << progress;
    for (const std::string &text : {run.out, progress}) {
        EXPECT_EQ(text.find("successfully created"), std::string::npos) << text;
        for (const char *line : {"  Error: data record at position ", " would pass the model's position limit\n",
                                 "  CATIA write failure during part conversion\n", "  Part full\n",
                                 "  Not all of part has been converted\n", "* Failure to write file data to CATIA *"})
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
        EXPECT_EQ(text.find("disk may be full"), std::string::npos) << text;
    }
    EXPECT_FALSE(plat_path_exists(output.c_str()));
    EXPECT_TRUE(directory_empty(temp));
    for (const auto &entry : std::filesystem::directory_iterator(dir.path))
        EXPECT_EQ(entry.path().filename().string().rfind(".ks_", 0), std::string::npos) << entry.path();
}
#endif


}  // namespace

namespace {

// A box of 2 x 2 grid sides sewn into a solid and a bicubic tube over its
// seam, as a RERERE database in dir; empty when it cannot be saved.
std::string shell_and_tube_database(const Scratch_dir &dir)
{
    using B = Rerere_db_builder;
    B b;
    b.shell(B::grid_box_faces(2), 0.001, "box");
    b.face(B::tube_face(), "tube");
    const std::string database = dir.file("solids.sea");
    return b.save(database) ? database : std::string();
}

TEST(Danisk_prepare, SolidsOfAShellAndATubeArePreparedForCatia)
{
    // The preparation takes the box and the tube without an error, and the
    // model reads back.
    Scratch_dir dir("danisk_prepare");
    const std::string database = shell_and_tube_database(dir);
    ASSERT_FALSE(database.empty());
    for (const char *mode : {"", "solidm"}) {
        std::vector<std::string> args = {"-i", database, "-o", dir.file("s.model"), "-t", "T", "-l", dir.file("d.log")};
        if (*mode) args.push_back(mode);
        plat_remove_file(dir.file("s.model").c_str());
        Program_run run = run_program("danisk", args, dir);
        const std::string log = read_file(dir.file("d.log"));
        plat_remove_file(dir.file("d.log").c_str());
        for (const char *fault : {"Error in initial data pre-processing", "is not fully defined",
                                  "is not acceptably defined", "Error in Psurface conversion", "not supported",
                                  "Error in solid facetting", "Segmentation", "Signal"})
            EXPECT_EQ(log.find(fault), std::string::npos) << mode << ": " << fault << "\n" << log;
        EXPECT_TRUE(run.exit_code == 0 || run.exit_code == 67) << log;
        // The box's 24 grid faces and the tube's four come back through
        // morvelt, as the faces of two skins, once: with solidm as well,
        // where only brep solids change their form.
        const std::string back = dir.file(std::string("back") + mode + ".sea");
        Program_run read = run_program("morvelt", {"-i", dir.file("s.model"), "-o", back, "-l", dir.file("m.log")}, dir);
        const std::string read_log = read_file(dir.file("m.log"));
        plat_remove_file(dir.file("m.log").c_str());
        EXPECT_EQ(read.exit_code, 0) << mode << "\n" << read_log;
        EXPECT_NE(read_log.find("  Faces         28                   28"), std::string::npos) << mode << read_log;
        EXPECT_NE(read_log.find("  Open solids   2        2"), std::string::npos) << mode << read_log;
    }
}

TEST(Danisk_prepare, WriteOfSolidsEndsWithoutProcessingSummary)
{
    // The driver prints the solid processing summary after the write; it
    // records no per-solid result, so neither progress form holds a summary.
    Scratch_dir dir("danisk_summary");
    const std::string database = shell_and_tube_database(dir);
    ASSERT_FALSE(database.empty());
    for (const char *xml : {"OFF", "ON"}) {
        Scoped_env form("KS_PROGRESS_XML", xml);
        const std::string output = dir.file(std::string("s") + xml + ".model");
        Program_run run =
            run_program("danisk", {"-i", database, "-o", output, "-t", "T", "-l", dir.file("d.log")}, dir);
        std::string log = read_file(dir.file("d.log"));
        plat_remove_file(dir.file("d.log").c_str());
        EXPECT_TRUE(run.exit_code == 0 || run.exit_code == 67) << xml << log;
        EXPECT_TRUE(plat_path_exists(output.c_str())) << xml << log;
        for (char &c : log) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const char *summary : {"processing summary", "processing_summary", "summary>"})
            EXPECT_FALSE(contains(log, summary)) << xml << ": " << summary << "\n" << log;
    }
}

}  // namespace
