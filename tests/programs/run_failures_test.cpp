// Failed runs as a batch meets them: the exit code says the output was not
// made, nothing stands at the output's name, and the reason is on standard
// error as well as in the progress file. Also the refused option values, the
// help words and the inputs that would hold a run (FIFOs in the place of a
// start part or a font file).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gco/gco.h"
#include "platform/icem/dbasis.h"
#include "platform/platform.h"
#include "tests/programs/test_databases.h"
#include "tests/support/cat_model_builder.h"
#include "tests/support/gco_file_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/reference_files.h"
#include "tests/support/test_values.h"

namespace {

// An installation whose bin holds the platform's tolbrek.cmd, the trelmo
// stand-in and the built tolbrek.
std::string rf_installation(const Scratch_dir &dir)
{
    const std::string inst = dir.file("inst"), bin = inst + "/bin";
    // mkdir creates one level at a time, so inst has to exist before inst/bin.
    mkdir(inst.c_str(), 0755);
    mkdir(bin.c_str(), 0755);
    write_file(bin + "/tolbrek.cmd", read_file(std::string(KS_SOURCE_DIR) + "/platform/launchers/tolbrek.cmd"));
    write_file(bin + "/trelmo.cmd", read_file(program_path("trelmo.cmd")));
    // The two scripts were copied as contents only, so they get their execute permission here. The
    // program needs none: its entry in bin is a link to the built file.
    for (const char *script : {"tolbrek.cmd", "trelmo.cmd"}) chmod((bin + "/" + script).c_str(), 0755);
    EXPECT_EQ(symlink(program_path("tolbrek").c_str(), (bin + "/tolbrek").c_str()), 0);
    return inst;
}

// A run's surroundings here: the installation above, no poll pause, no
// progress-file variable, TEMP in the scratch folder.
struct Rf_env {
    // Members are initialised in the order they are declared, not in the order of the
    // constructor's list. inst has to stay above ks_inst, whose initialiser reads inst.c_str().
    std::string inst;
    Scoped_env ks_inst;
    Scoped_env ks_ref{"KS_ICEM_REF_DIR", ""};
    Scoped_env sleep{"KSC_ICEM_REFMAN_SLEEP", "0"};
    Scoped_env prog{"KSC_PROG_FILE", nullptr};
    Scoped_env temp;
    explicit Rf_env(const Scratch_dir &dir)
        : inst(rf_installation(dir)), ks_inst("KS_INST", inst.c_str()), temp("TEMP", dir.path.c_str())
    {
    }
};

// The files of the folder, less the runner's own captures of the two streams.
std::vector<std::string> rf_names(const Scratch_dir &dir)
{
    std::vector<std::string> names;
    // The iterator does not descend, so a subfolder counts as one name, and the order of the names
    // is unspecified.
    for (const auto &entry : std::filesystem::directory_iterator(dir.path)) {
        const std::string name = entry.path().filename();
        if (name != ".stdout" && name != ".stderr") names.push_back(name);
    }
    return names;
}

}  // namespace

TEST(RunFailures, PelloryEndsWithTheFailureOfTheReferenceFileRunItStarted)
{
    Scratch_dir dir("rf_handover");
    Rf_env env(dir);
    const std::string in = dir.file("assy.rms"), out = dir.file("h.vwr"), progress = dir.file("run.txt");
    write_file(in, assembly_reference_file());

    // Two exit codes are in play: the script ends with 4, which appears only in the messages,
    // while pellory itself ends with 1, the code that its completion line also gives.
    Program_run run = run_program("pellory", {in, out, "variant", "Nope", "progress_file", progress}, dir);
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_FALSE(plat_path_exists(out.c_str()));
    // The line is built once and looked for on standard error and in the progress file, so the two
    // have to carry the same text, line end included.
    const std::string line =
        "Error - reference file " + in + " was not converted: tolbrek.cmd ended with exit code 4\n";
    EXPECT_TRUE(contains(run.err, line)) << run.err;
    const std::string text = read_file(progress);
    EXPECT_TRUE(contains(text, "Quorvanta process returned exit code 4")) << text;
    EXPECT_TRUE(contains(text, line)) << text;
    EXPECT_TRUE(contains(text, "RERERE->VWR returning completion code 1")) << text;

    // No script anywhere: the places looked at are on standard error.
    Scratch_dir bare("rf_handover_bare");
    // This folder has a bin but no script in it, so the search has a real place to look in and
    // still finds nothing.
    mkdir(bare.file("bin").c_str(), 0755);
    Scoped_env no_inst("KS_INST", bare.path.c_str());
    run = run_program("pellory", {in, out, "progress_file", progress}, dir);
    EXPECT_EQ(run.exit_code, 1);
    // The expected text stops after the first path, without a line end, so further places named
    // behind it do not matter.
    EXPECT_TRUE(contains(run.err, "Error - tolbrek.cmd not found; looked for " + bare.path + "/bin/tolbrek.cmd"))
        << run.err;
}

TEST(RunFailures, FailedRunsLeaveNothingAtTheOutputName)
{
    Scratch_dir dir("rf_no_output");
    Rf_env env(dir);
    write_file(dir.file("empty.rms"), "");
    write_file(dir.file("text.rms"), "no reference file\n");
    // An assembly viewer file: a design, details and dittos, none of which a
    // database holds.
    write_file(dir.file("assy.rms"), assembly_reference_file());
    const std::vector<std::string> assembly = {dir.file("assy.rms"), dir.file("assy.vwr"), "progress_file",
                                               dir.file("a.log")};
    // This run has to succeed before the table is used, because the vinscar case reads the
    // assy.vwr made here as its input.
    ASSERT_EQ(run_program("tolbrek", assembly, dir).exit_code, 0);
    ASSERT_TRUE(cat_write_bytes(dir.file("details.model"), cat_model_file_bytes({cat_details_model()})));

    // output repeats a path that is also in words, because its position there differs: tolbrek and
    // vinscar take it as the second word, morvelt after -o.
    struct Case {
        const char *name;
        const char *program;
        std::vector<std::string> words;
        std::string output;
        std::string reason;
    };
    // Each case has an output name of its own, so a file left by one cannot fail the check of
    // another. The reasons are matched as parts of standard error: the last case accepts any text
    // with "Error: " in it, while the first and third pin a whole line.
    const Case cases[] = {
        {"reference file naming no part", "tolbrek", {dir.file("empty.rms"), dir.file("e.vwr")}, dir.file("e.vwr"),
         "Error: No parts found in reference file " + dir.file("empty.rms") + ", no viewer file written\n"},
        {"text as reference file", "tolbrek", {dir.file("text.rms"), dir.file("t.vwr")}, dir.file("t.vwr"),
         "Error: No parts found in reference file " + dir.file("text.rms")},
        {"assembly viewer file", "vinscar", {dir.file("assy.vwr"), dir.file("d.sea")}, dir.file("d.sea"),
         "Error: no entity written to RERERE file " + dir.file("d.sea") + ", no file saved\n"},
        {"structure only", "morvelt",
         {"-i", dir.file("details.model"), "-o", dir.file("s.sea"), "-l", dir.file("s.log"), "struct_read"},
         dir.file("s.sea"), "Error: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Program_run run = run_program(c.program, c.words, dir);
        // The failure codes differ from program to program, so only success is ruled out here.
        EXPECT_NE(run.exit_code, 0);
        EXPECT_FALSE(plat_path_exists(c.output.c_str()));
        EXPECT_TRUE(contains(run.err, c.reason)) << run.err;
    }
}

TEST(RunFailures, EveryFailureNamesItsReasonOnStandardErrorAndInTheProgressFile)
{
    Scratch_dir dir("rf_reasons");
    Scoped_env prog("KSC_PROG_FILE", nullptr);
    Scoped_env temp("TEMP", dir.path.c_str());
    const std::string empty = test_databases::empty_database(dir, "empty.sea");
    write_file(dir.file("text.gco"), "hello\n");
    // This is a well-formed viewer file whose single entity is a design. It gets past the check
    // that refuses text.gco, so vinscar reaches its message about finding no entities.
    Gco_file_image design(false);
    design.file_header(1).frame(0, 1, 0, GCO_DESIGN).no_lists().design_body("NOTHING");
    write_file(dir.file("design.gco"), design.bytes());
    ASSERT_TRUE(cat_write_bytes(dir.file("bare.model"), cat_model_file_bytes({cat_new_model("KS BARE")})));
    // The sample model cut inside its data section.
    const std::string sample = read_file(std::string(KS_SOURCE_DIR) + "/samples/wireframe.model");
    // substr gives at most 3000 bytes and does not complain about a shorter string. The sample has
    // to stay longer than that, or the copy would be whole and the case would read an undamaged
    // model.
    write_file(dir.file("cut.model"), sample.substr(0, 3000));
    const std::string log = dir.file("p.log");

    struct Case {
        const char *name;
        const char *program;
        std::vector<std::string> words;
        int code;
        std::string reason;
    };
    // The code depends on the program as well as on the failure: a missing input gives 1 from
    // vinscar but 11 from morvelt, and an empty database gives 67 from danisk and sorbeth but 1
    // from pellory.
    const Case cases[] = {
        {"vinscar, missing input", "vinscar", {dir.file("none.gco"), dir.file("n.sea"), "progress_file", log}, 1,
         "Input file " + dir.file("none.gco") + " cannot be read: No such file or directory\n"},
        {"vinscar, no viewer file", "vinscar", {dir.file("text.gco"), dir.file("n.sea"), "progress_file", log}, 1,
         "Input file " + dir.file("text.gco") + " cannot be read: no GCO viewer file, or a damaged one\n"},
        {"vinscar, nothing but a design", "vinscar",
         {dir.file("design.gco"), dir.file("n.sea"), "progress_file", log}, 1,
         "Error: No entities found in GCO file " + dir.file("design.gco") + "\n"},
        {"morvelt, empty master workspace", "morvelt",
         {"-i", dir.file("bare.model"), "-o", dir.file("b.sea"), "-l", log},
         67, "Error: No entities found in CATIA file " + dir.file("bare.model") + "\n"},
        {"morvelt, missing input", "morvelt", {"-i", dir.file("none.model"), "-o", dir.file("b.sea"), "-l", log}, 11,
         "Input file " + dir.file("none.model") + " cannot be read: No such file or directory\n"},
        {"morvelt, cut model", "morvelt", {"-i", dir.file("cut.model"), "-o", dir.file("b.sea"), "-l", log}, 11,
         "Input file " + dir.file("cut.model") + " cannot be read: the file ends inside its model data\n"},
        {"danisk, empty database", "danisk", {"-i", empty, "-o", dir.file("e.model"), "-t", "T", "-l", log}, 67,
         "Error: No entities found in the current database " + empty + "\n"},
        {"pellory, empty database", "pellory", {empty, dir.file("e.gco"), "progress_file", log}, 1,
         "Error: No entities found in the current database " + empty + "\n"},
        // pellory's own line, copied with its log.
        {"sorbeth, empty database", "sorbeth", {"-i", empty, "-o", dir.file("e.CATPart"), "-l", log}, 67,
         "Error: No entities found in the current database " + empty + "\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one log, and the last three expect the very same message about the same
        // empty database. Without the removal, the line danisk left could pass for one that
        // pellory failed to write.
        plat_remove_file(log.c_str());
        const Program_run run = run_program(c.program, c.words, dir);
        EXPECT_EQ(run.exit_code, c.code) << run.out << run.err;
        EXPECT_TRUE(contains(run.err, c.reason)) << run.err;
        EXPECT_TRUE(contains(read_file(log), c.reason)) << read_file(log);
    }
}

TEST(RunFailures, SorbethNamesItsDocumentAndEndsTheProgressFileWithItsOwnLines)
{
    Scratch_dir dir("rf_sorbeth_end");
    Scoped_env prog("KSC_PROG_FILE", nullptr);
    Scoped_env temp("TEMP", dir.path.c_str());
    const std::string db = test_databases::sample_database(dir), part = dir.file("w.CATPart");
    const Program_run run = run_program("sorbeth", {"-i", db, "-o", part, "-l", dir.file("s.log")}, dir);
    // A failed run would make the checks below meaningless, so the test stops here with the reason
    // from standard error.
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "* CATIA5 file successfully created ")) << run.out;
    EXPECT_TRUE(contains(run.out, "* " + part)) << run.out;
    const std::string text = read_file(dir.file("s.log"));
    // sorbeth's progress file takes in lines from pellory's log, and pellory ends its own log with
    // a completion code. That line must not come across, or the file would seem to end with
    // pellory's run.
    EXPECT_FALSE(contains(text, "returning completion code")) << text;
}

TEST(RunFailures, RefusedOptionValuesAreNamedAndTheOptionKeepsItsDefault)
{
    Scratch_dir dir("rf_option_values");
    Rf_env env(dir);
    const std::string db = test_databases::sample_database(dir);
    const std::string viewer = dir.file("w.gco");
    // vinscar reads viewer files, so the sample database is first turned into one, and its cases
    // depend on this run having worked.
    ASSERT_EQ(run_program("pellory", {db, viewer, "progress_file", dir.file("w.log")}, dir).exit_code, 0);
    write_file(dir.file("empty.rms"), "");
    const std::string log = dir.file("o.log");
    // A word longer than any message buffer is named whole, its line ended.
    const std::string long_word(2000, 'x');
    // The table keeps only a pointer to this text, through c_str(), so the string has to outlive
    // the loop and must not be changed once the table is built.
    const std::string long_line = "Invalid EDGE_TOL value " + long_word + " supplied\n";

    struct Case {
        const char *name;
        const char *program;
        std::vector<std::string> words;
        const char *line;   // on standard error and in the progress file
        const char *table;  // the option's row in the table, "" none
    };
    const Case cases[] = {
        {"pellory icem_tol", "pellory", {db, dir.file("a.gco"), "icem_tol", "abc", "progress_file", log},
         "Invalid ICEM_TOL value abc supplied\n", "| icem_tol      | 0.0025 "},
        {"vinscar edge_tol", "vinscar", {viewer, dir.file("a.sea"), "edge_tol", "abc", "progress_file", log},
         "Invalid EDGE_TOL value abc supplied\n", ""},
        {"vinscar long edge_tol", "vinscar", {viewer, dir.file("a.sea"), "edge_tol", long_word, "progress_file", log},
         long_line.c_str(), ""},
        {"tolbrek max_processes", "tolbrek",
         {dir.file("empty.rms"), dir.file("a.vwr"), "max_processes", "abc", "progress_file", log},
         "Invalid MAX_PROCESSES value abc supplied\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        plat_remove_file(log.c_str());
        // The exit code is left unchecked because it says nothing about the option: the tolbrek
        // case is given an empty reference file, which makes the run fail whatever the option's
        // value.
        const Program_run run = run_program(c.program, c.words, dir);
        EXPECT_TRUE(contains(run.err, c.line)) << run.err;
        const std::string text = read_file(log);
        EXPECT_TRUE(contains(text, c.line)) << text;
        // An empty table text means that the case has no row to look for. For icem_tol the row
        // must show 0.0025, so the refused word abc has not replaced the default.
        if (*c.table) {
            EXPECT_TRUE(contains(text, c.table)) << text;
        }
    }
    // sorbeth's tolerance keeps the text it has on the screen, and the
    // progress file holds it too.
    const Program_run run =
        run_program("sorbeth", {"-i", db, "-o", dir.file("a.CATPart"), "-l", log, "soltol", "abc"}, dir);
    EXPECT_TRUE(contains(run.out, "Invalid SOLTOL supplied\n")) << run.out;
    EXPECT_TRUE(contains(read_file(log), "Invalid SOLTOL supplied\n")) << read_file(log);
}

// A tolerance whose value may be left out takes the next word only when it
// is a value: an option in its place is read as that option, and nothing
// is named (a word that is neither is, as above).
TEST(RunFailures, AnOptionAfterAnOptionalValueIsReadAsThatOption)
{
    Scratch_dir dir("rf_optional_values");
    Rf_env env(dir);
    const std::string db = test_databases::sample_database(dir);
    const std::string viewer = dir.file("w.gco");
    ASSERT_EQ(run_program("pellory", {db, viewer, "progress_file", dir.file("w.log")}, dir).exit_code, 0);
    const std::string log = dir.file("o.log");
    // rows holds what the options table must show after the run: the tolerance still at its
    // default, the following option in effect, or both.
    struct Case {
        const char *name;
        const char *program;
        std::vector<std::string> words;
        std::vector<std::string> rows;  // in the options table
    };
    // In the first case ascii follows icem_tol where a number could stand. It is no number, so
    // icem_tol stays at 0.0025 and the word is read again as an option, which turns the ascii row
    // ON. Were it swallowed as a bad value, that row would not be ON and an "Invalid" line would
    // appear.
    const Case cases[] = {
        {"pellory icem_tol ascii", "pellory", {db, dir.file("a.gco"), "icem_tol", "ascii", "progress_file", log},
         {"| icem_tol      | 0.0025 ", "| ascii         | ON"}},
        {"danisk icem_tight_tol no_read_names", "danisk",
         {"-i", db, "-o", dir.file("a.model"), "-t", "T", "-l", log, "icem_tight_tol", "no_read_names"},
         {"| icem_tight_tol| 0.0025 ", "| read_names    | OFF"}},
        {"sorbeth sew_tol read_names", "sorbeth",
         {"-i", db, "-o", dir.file("a.CATPart"), "-l", log, "sew_tol", "read_names"},
         {"| read_names    | ON"}},
        {"sorbeth icem_tol and a library word", "sorbeth",
         {"-i", db, "-o", dir.file("b.CATPart"), "-l", log, "icem_tol", "catia5_arg", "40=0"},
         {"| icem_tol      | 0.0025 "}},
        {"vinscar edge_tol no_write_names", "vinscar",
         {viewer, dir.file("a.sea"), "edge_tol", "no_write_names", "progress_file", log},
         {"| write_names   | OFF"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        plat_remove_file(log.c_str());
        const Program_run run = run_program(c.program, c.words, dir);
        const std::string text = read_file(log);
        // The refusal lines begin with this word, so its absence from both streams and from the
        // progress file shows that no word was refused.
        EXPECT_FALSE(contains(run.out + run.err, "Invalid")) << run.out << run.err;
        EXPECT_FALSE(contains(text, "Invalid")) << text;
        for (const std::string &row : c.rows) EXPECT_TRUE(contains(text, row)) << row << "\n" << text;
    }
}

TEST(RunFailures, HelpWordsPrintTheUsageAndWriteNoFile)
{
    Scratch_dir dir("rf_help");
    Scoped_env prog("KSC_PROG_FILE", nullptr);
    Scoped_env temp("TEMP", dir.path.c_str());
    struct Case {
        const char *program;
        int code;
        const char *usage;
    };
    // The exit code for help is not shared either: 10, 3 or 25 depending on the program, and none
    // of them is 0.
    const Case cases[] = {
        {"morvelt", 10, "  Usage - morvelt -i CATIA_file_name -o RERERE_file_name\n"},
        {"danisk", 10, "  Usage - danisk -i RERERE_file_name"},
        {"pellory", 3, "  Usage - pellory RERERE_file_name GCO_file_name\n"},
        {"vinscar", 3, "  Usage - vinscar GCO_file_name Rerere_file_name\n"},
        {"tolbrek", 25, " <Input ICEM Reference File> <Output VWR File>\n"},
        {"haldrin", 10, "-i Catia5_Part_Name -o rerere_IpartA_file"},
        {"sorbeth", 10, "-i rerere_file_Name -o CATIA5_File_Name"},
    };
    for (const Case &c : cases) {
        for (const char *word : {"--help", "-h"}) {
            SCOPED_TRACE(std::string(c.program) + " " + word);
            const Program_run run = run_program(c.program, {word}, dir);
            EXPECT_EQ(run.exit_code, c.code);
            EXPECT_TRUE(contains(run.out, c.usage)) << run.out;
            // The index [0] is evaluated only when the check has failed, and then the list has at
            // least one name, so it does not read from an empty vector.
            EXPECT_TRUE(rf_names(dir).empty()) << rf_names(dir)[0];
            // A program that took the help word for a file name could name its progress file after
            // it, such as --help.progva.log. Such a relative name is looked up in the test's own
            // working folder, which the check of the scratch folder does not cover.
            for (const char *kind : {"va", "vy", "yv", "av"})
                EXPECT_FALSE(plat_path_exists((std::string(word) + ".prog" + kind + ".log").c_str()));
        }
    }
}

TEST(RunFailures, AStartPartOrFontFileThatIsAFifoNeverHoldsTheRun)
{
    Scratch_dir dir("rf_fifo");
    Scoped_env prog("KSC_PROG_FILE", nullptr);
    Scoped_env temp("TEMP", dir.path.c_str());
    const std::string db = test_databases::sample_database(dir), fifo = dir.file("pipe");
    // Opening a FIFO for reading normally blocks until some process opens it for writing. Nothing
    // here does so in good time, so a program that simply opens the path would hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char *name;
        const char *program;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"start part", "danisk",
         {"-i", db, "-o", dir.file("s.model"), "-t", "T", "-l", dir.file("s.log"), "startpart", fifo}},
        {"font file", "morvelt",
         {"-i", std::string(KS_SOURCE_DIR) + "/samples/wireframe.model", "-o", dir.file("f.sea"), "-l",
          dir.file("f.log"), "catia_fonts", fifo}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A run held on the FIFO is freed after 30 s by a writer that opens
        // and closes it, and the test fails.
        std::atomic<bool> done{false}, freed{false};
        // The guard uses done, freed and fifo by reference, so it has to be joined before the loop
        // body ends. Each case starts a guard of its own with both flags false.
        std::thread guard([&] {
            // 300 waits of 100 ms make up the 30 s. done is read before each wait, so once a run
            // has ended the guard stops within about 100 ms instead of using up its time.
            for (int k = 0; k < 300 && !done; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // The loop ends either because the run is over or because the time is up, and only the
            // second may touch the FIFO.
            if (done) return;
            freed = true;
            // O_RDWR counts as a writer and does not need a reader to be there, whereas a
            // non-blocking open for writing alone fails when nobody is reading. The guard itself
            // therefore cannot hang, and closing the descriptor lets a waiting reader meet the end
            // of the file.
            const int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
            if (fd >= 0) close(fd);
        });
        const Program_run run = run_program(c.program, c.words, dir);
        // done has to be set before the join. In the other order the guard would wait out its 30 s
        // and set freed, and each case would fail.
        done = true;
        guard.join();
        // Only the hang is judged, not the exit code: whether the program refuses the FIFO or goes
        // on without it is left open. freed is read after the join, so the guard can no longer
        // change it.
        EXPECT_FALSE(freed) << run.out;
    }
}
