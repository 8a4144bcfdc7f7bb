// tolbrek's per-part conversions run whole: RERERE part files made with the
// database layer (one point each, whatever their extension), an
// installation whose bin holds the built launcher stand-in (which runs the
// project's pellory on each part), and the exit code, progress file, side
// files and assembly viewer file they leave. The stand-in's knobs make a
// run fail, hang, or write a given confirm line.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "gcofile/gcofile.h"
#include "platform/platform.h"
#include "refman/refman.h"
#include "tests/rerere/read/db_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

namespace {

const char CONV_VARIANT[] = "Variant { VariantName { \"All\" } Visible { True True True } }\n";

void conv_part(const std::string &path, double x)
{
    Rerere_db_builder b;
    b.point(x, 2 * x, 3 * x, "pt");
    ASSERT_TRUE(b.save(path));
}

void conv_install(const std::string &from, const std::string &to)
{
    write_file(to, read_file(from));
    chmod(to.c_str(), 0755);
}

// A scratch folder with the parts wheel.icem, axle.icem and door.CATPart
// in parts/, an installation with the launcher stand-in and the output
// folder out/.
struct Conv_setup {
    Scratch_dir dir;
    std::string parts, inst, out, rms, vwr, log;
    Scoped_env prog{"KSC_PROG_FILE", nullptr}, release{"KS_CATIA5_VERSION", nullptr}, sleep{"KSC_ICEM_REFMAN_SLEEP", "0"};
    Scoped_env standin_log{"KS_STANDIN_LOG", nullptr};
    std::unique_ptr<Scoped_env> ks_inst, temp;

    explicit Conv_setup(const std::string &name, const std::vector<std::string> &launchers = {"trelmo.cmd"})
        : dir(name)
    {
        parts = dir.file("parts");
        inst = dir.file("inst");
        out = dir.file("out");
        for (const std::string &d : {parts, inst, inst + "/bin", out, dir.file("tmp")}) mkdir(d.c_str(), 0755);
        for (const std::string &l : launchers) conv_install(program_path("trelmo.cmd"), inst + "/bin/" + l);
        conv_part(parts + "/wheel.icem", 1);
        conv_part(parts + "/axle.icem", 2);
        conv_part(parts + "/door.CATPart", 3);
        rms = dir.file("assy.rms");
        vwr = out + "/assy.vwr";
        log = dir.file("standin.log");
        write_file(rms, references({"wheel.icem", "axle.icem", "door.CATPart"}) + CONV_VARIANT);
        ks_inst = std::make_unique<Scoped_env>("KS_INST", inst.c_str());
        temp = std::make_unique<Scoped_env>("TEMP", dir.file("tmp").c_str());
    }
    std::string references(const std::vector<std::string> &names) const
    {
        std::string text;
        for (const std::string &n : names) text += "Reference { FilePath { \"" + parts + "/" + n + "\" } }\n";
        return text;
    }
    Program_run run(std::vector<std::string> options)
    {
        std::vector<std::string> words{rms, vwr};
        words.insert(words.end(), options.begin(), options.end());
        Scoped_env logging("KS_STANDIN_LOG", log.c_str());
        return run_program("tolbrek", words, dir);
    }
    std::string progress() const { return read_file(vwr + ".progva.log"); }
    // The launcher runs logged so far: each one's words, and the most alive
    // at once.
    std::vector<std::string> launches(int *most_alive = nullptr) const
    {
        std::istringstream in(read_file(log));
        std::vector<std::string> words;
        int alive = 0, most = 0;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("start ", 0) == 0) {
                most = std::max(most, ++alive);
                words.push_back(line.substr(line.find(' ', 6) + 1));
            } else if (line.rfind("end ", 0) == 0) {
                --alive;
            }
        }
        if (most_alive) *most_alive = most;
        return words;
    }
};

std::vector<std::string> conv_entries(const std::string &folder)
{
    std::vector<std::string> names;
    plat_list_folder(
        folder.c_str(),
        [](const char *name, void *context) {
            static_cast<std::vector<std::string> *>(context)->push_back(name);
            return 0;
        },
        &names);
    return names;
}

int conv_count(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

struct Conv_assembly {
    GCO_block_struct block{nullptr, 0, 0, 0};
    int count;
    explicit Conv_assembly(const std::string &path) { count = read_gco_file(path.c_str(), &block); }
    ~Conv_assembly() { free_gco_block(&block); }
    std::string text(int i, const char *name) const
    {
        char *t = refman::get_named_text_attribute(block.gco_data, i, name);
        std::string s = t ? t : "<none>";
        std::free(t);
        return s;
    }
    // The part details in block order, by their MPARTNAME.
    std::map<std::string, int> details() const
    {
        std::map<std::string, int> found;
        for (int i = 0; i < count; ++i)
            if (block.gco_data[i].header && block.gco_data[i].header->entity_type == GCO_DETAIL &&
                text(i, "MPARTNAME") != "<none>")
                found[text(i, "MPARTNAME")] = i;
        return found;
    }
};

}  // namespace

TEST(TolbrekConversions, PartsRunInParallelAndFreshViewerFilesAreReused)
{
    Conv_setup s("tolbrek_parallel");
    // Each run lasts a second, so that three parts over two slots overlap.
    Scoped_env slow("KS_STANDIN_SLEEP", "1");
    Program_run run = s.run({"max_processes", "2"});
    ASSERT_EQ(run.exit_code, 0) << run.out << s.progress();
    int most = 0;
    std::vector<std::string> launched = s.launches(&most);
    ASSERT_EQ(launched.size(), 3u) << read_file(s.log);
    EXPECT_LE(most, 2);
    EXPECT_EQ(most, 2);
    const std::string progress = s.progress();
    const std::map<std::string, std::string> systems{{"wheel.icem", "RereRE_Read"}, {"axle.icem", "RereRE_Read"},
                                                    {"door.CATPart", "CATIA5ZZ_Read"}};
    for (const auto &[leaf, system] : systems) {
        const std::string part = s.parts + "/" + leaf, viewer = s.out + "/" + leaf + ".vwr";
        const std::string expected = s.inst + "/bin/trelmo.cmd|" + system + "|-i|" + part + "|-o|" + viewer +
                                     "|progress_file|" + viewer + ".log|read_materials|confirm|";
        EXPECT_EQ(std::count_if(launched.begin(), launched.end(),
                                [&](const std::string &w) { return w.rfind(expected, 0) == 0; }),
                  1)
            << expected << "\n" << read_file(s.log);
        EXPECT_NE(progress.find("Converted: " + part + " to " + viewer), std::string::npos) << progress;
        EXPECT_NE(read_file(viewer + "_screen.log").find("trelmo stand-in: pellory"), std::string::npos) << leaf;
        EXPECT_NE(read_file(viewer + ".cmd").find(">" + viewer + "_screen.log"), std::string::npos) << leaf;
    }
    EXPECT_EQ(conv_count(progress, "Command: "), 3) << progress;
    EXPECT_EQ(conv_count(progress, "completed condition   0 Successfull"), 3) << progress;
    EXPECT_NE(progress.find("Info: All processes finished successfully"), std::string::npos);
    EXPECT_EQ(read_file(s.out + "/assy.processed.csv").size() > 0, true);
    {
        Conv_assembly a(s.vwr);
        const auto details = a.details();
        ASSERT_EQ(details.size(), 3u);
        for (const auto &[leaf, id] : details) {
            EXPECT_EQ(a.text(id, "EXT_GCO_FILE"), s.out + "/" + leaf + ".vwr");
            int when = 0;
            char flag = 0;
            EXPECT_EQ(refman::get_named_int_attribute(a.block.gco_data, id, "KS_ATTR_FILESAVETIME", &when, &flag), 1)
                << leaf;
        }
    }
    // The confirm files' folder is gone with the run.
    EXPECT_TRUE(conv_entries(s.dir.file("tmp")).empty());

    // Again: the viewer files are newer than the parts, nothing runs.
    run = s.run({"max_processes", "2"});
    ASSERT_EQ(run.exit_code, 0) << run.out;
    EXPECT_EQ(s.launches().size(), 3u);
    const std::string again = s.progress();
    EXPECT_EQ(conv_count(again, "file exists and is newer than"), 3) << again;
    EXPECT_NE(again.find("Info: All processes finished successfully"), std::string::npos);

    // gco_files_rerun converts every part again.
    run = s.run({"max_processes", "2", "gco_files_rerun"});
    ASSERT_EQ(run.exit_code, 0) << run.out;
    EXPECT_EQ(s.launches().size(), 6u);
}

TEST(TolbrekConversions, FailedAndHangingPartsAreReportedAndTheRestWritten)
{
    Conv_setup s("tolbrek_failures");
    write_file(s.parts + "/door.CATPart", "not a database\n");
    Program_run run = s.run({"max_processes", "2"});
    EXPECT_EQ(run.exit_code, 2) << run.out;
    std::string progress = s.progress();
    const size_t warn = progress.find("Warn: Detail");
    ASSERT_NE(warn, std::string::npos) << progress;
    const std::string line = progress.substr(warn, progress.find('\n', warn) - warn);
    EXPECT_NE(line.find("completed condition"), std::string::npos) << line;
    EXPECT_EQ(line.find("completed condition   0"), std::string::npos) << line;
    EXPECT_NE(progress.find("Warn: 1 processes reported issues"), std::string::npos) << progress;
    {
        Conv_assembly a(s.vwr);
        EXPECT_EQ(a.details().size(), 3u);
    }

    // A run past the time limit is ended with what it started; the others
    // are converted.
    conv_part(s.parts + "/door.CATPart", 3);
    // A limit that a loaded machine's ordinary run (sanitizer build, many
    // builds beside it) keeps well inside.
    Scoped_env limit("KSC_ICEM_REFMAN_TIMEOUT", "25");
    Scoped_env slow("KS_STANDIN_SLEEP", "120");
    Scoped_env only("KS_STANDIN_SLEEP_IF", "axle");
    const auto start = std::chrono::steady_clock::now();
    run = s.run({"max_processes", "2", "gco_files_rerun"});
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(run.exit_code, 2) << run.out;
    // Well short of the sleeping run's 120 seconds: it was ended, not waited
    // for (the other parts' conversions take their own time on a loaded
    // machine).
    EXPECT_LT(seconds, 100);
    progress = s.progress();
    EXPECT_NE(progress.find("timed out"), std::string::npos) << progress;
    EXPECT_NE(run.out.find("ERROR: Detail"), std::string::npos) << run.out;
    EXPECT_TRUE(plat_path_exists((s.out + "/wheel.icem.vwr").c_str()));
    EXPECT_TRUE(plat_path_exists((s.out + "/door.CATPart.vwr").c_str()));
    EXPECT_FALSE(plat_path_exists((s.out + "/axle.icem.vwr").c_str()));
    // No launcher run outlives tolbrek.
    int most = 0;
    s.launches(&most);
    EXPECT_EQ(conv_count(read_file(s.log), "start "), conv_count(read_file(s.log), "end ") + 1);
}

TEST(TolbrekConversions, ConfirmLinesGiveTheRunsCondition)
{
    struct Case {
        const char *line;
        const char *shown;
        int exit_code;
    } cases[] = {
        {"-998,x", "Warn: Detail", 2},
        {"0,x", "Info: Detail", 0},
        {"0", "Info: Detail", 0},
        {"", "Warn: Detail", 2},
    };
    const char *conditions[] = {"completed condition  22 Startup Error", "completed condition   0 Successfull",
                                "completed condition   0 Successfull", "completed condition  -1 Unknown"};
    Conv_setup s("tolbrek_confirm");
    write_file(s.rms, s.references({"wheel.icem"}) + "Variant { VariantName { \"V\" } Visible { True } }\n");
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        const Case &c = cases[k];
        Scoped_env confirm("KS_STANDIN_CONFIRM", c.line);
        Program_run run = s.run({"max_processes", "2", "gco_files_rerun"});
        EXPECT_EQ(run.exit_code, c.exit_code) << c.line << "\n" << run.out;
        const std::string progress = s.progress();
        const size_t at = progress.find(conditions[k]);
        ASSERT_NE(at, std::string::npos) << c.line << "\n" << progress;
        const size_t start = progress.rfind('\n', at) + 1;
        EXPECT_EQ(progress.substr(start, 12), c.shown) << c.line;
    }
}

TEST(TolbrekConversions, ARunThatEndsWithoutItsConfirmFileIsAnIssue)
{
    // The launcher ends at once and leaves neither a viewer file nor a
    // confirm file: the final wait finds the process gone, and the summary
    // does not call the run a success.
    Conv_setup s("tolbrek_no_confirm");
    write_file(s.rms, s.references({"wheel.icem"}) + "Variant { VariantName { \"V\" } Visible { True } }\n");
    Scoped_env none("KS_STANDIN_NO_OUTPUT", "1");
    Program_run run = s.run({"max_processes", "2", "gco_files_rerun"});
    EXPECT_EQ(run.exit_code, 2) << run.out;
    EXPECT_NE(run.out.find("ERROR: Detail"), std::string::npos) << run.out;
    const std::string progress = s.progress();
    EXPECT_NE(progress.find("not running"), std::string::npos) << progress;
    EXPECT_NE(progress.find("Warn: 1 processes reported issues"), std::string::npos) << progress;
    EXPECT_EQ(progress.find("All processes finished successfully"), std::string::npos) << progress;
}

TEST(TolbrekConversions, MergedPartsAndTheRunList)
{
    Conv_setup s("tolbrek_merge");
    Program_run run = s.run({"gco_files_merge", "gco_files_delete"});
    ASSERT_EQ(run.exit_code, 0) << run.out << s.progress();
    const std::string progress = s.progress();
    EXPECT_EQ(conv_count(progress, "Command: "), 3);
    for (size_t at = progress.find("Command: "); at != std::string::npos; at = progress.find("Command: ", at + 1))
        EXPECT_EQ(progress.substr(at, progress.find('\n', at) - at).find('>'), std::string::npos);
    {
        Conv_assembly a(s.vwr);
        const auto details = a.details();
        ASSERT_EQ(details.size(), 3u);
        const std::map<std::string, double> x{{"wheel.icem", 1}, {"axle.icem", 2}, {"door.CATPart", 3}};
        for (const auto &[leaf, id] : details) {
            const Gco_detail *d = static_cast<const Gco_detail *>(a.block.gco_data[id].entity);
            ASSERT_EQ(d->num_ents, 1) << leaf;
            const Gco_data &member = a.block.gco_data[d->gco_ids[0]];
            ASSERT_EQ(member.header->entity_type, GCO_POINT) << leaf;
            EXPECT_EQ(static_cast<const Gco_point *>(member.entity)->x, x.at(leaf)) << leaf;
            EXPECT_EQ(member.header->usage, 'g');
            EXPECT_FALSE(plat_path_exists((s.out + "/" + leaf + ".vwr").c_str())) << leaf;
        }
        // The skeleton's dittos still place the details.
        int dittos = 0;
        for (int i = 0; i < a.count; ++i)
            if (a.block.gco_data[i].header && a.block.gco_data[i].header->entity_type == GCO_DITTO) ++dittos;
        EXPECT_EQ(dittos, 3);
    }

    // gco_files_multi without a run-list launcher: the CATIA V5 part is
    // listed and not converted.
    Conv_setup m("tolbrek_multi");
    run = m.run({"gco_files_multi"});
    ASSERT_EQ(run.exit_code, 0) << run.out;
    const std::string door_vwr = m.out + "/door.CATPart.vwr";
    EXPECT_EQ(read_file(m.out + "/assy.v5_run_list.txt"),
              m.parts + "/door.CATPart " + door_vwr + " progress_file " + door_vwr + ".log\n");
    EXPECT_FALSE(plat_path_exists(door_vwr.c_str()));
    EXPECT_TRUE(plat_path_exists((m.out + "/wheel.icem.vwr").c_str()));
    EXPECT_EQ(m.launches().size(), 2u);

    // With one, the list is converted by one run.
    Conv_setup l("tolbrek_run_list", {"trelmo.cmd", "trelmo_c5r29_vwr.cmd"});
    run = l.run({"gco_files_multi"});
    ASSERT_EQ(run.exit_code, 0) << run.out << l.progress();
    EXPECT_TRUE(plat_path_exists((l.out + "/door.CATPart.vwr").c_str())) << l.progress();
    const std::vector<std::string> launched = l.launches();
    ASSERT_EQ(launched.size(), 3u);
    EXPECT_EQ(launched[2].rfind(l.inst + "/bin/trelmo_c5r29_vwr.cmd|run_list|" + l.out + "/assy.v5_run_list.txt", 0), 0u)
        << launched[2];
}

TEST(TolbrekConversions, PartRoutesFindTheirFiles)
{
    Conv_setup s("tolbrek_routes");
    // An STL part with an ICEM twin, a part found only in the input
    // folder's subfolder of its name's last folder, an IGES part through
    // icutility, and a part that is nowhere.
    conv_part(s.parts + "/body.stl", 4);
    conv_part(s.parts + "/body.icem", 5);
    mkdir(s.dir.file("sub").c_str(), 0755);
    conv_part(s.dir.file("sub/hinge.icem"), 6);
    conv_part(s.parts + "/panel.igs", 7);
    const std::string surf = s.dir.file("surf");
    for (const std::string &d : {surf, surf + "/code", surf + "/code/bin"}) mkdir(d.c_str(), 0755);
    conv_install(program_path("icutility.exe"), surf + "/code/bin/icutility.exe");
    Scoped_env surf_acn("SURF_ACN", surf.c_str());
    write_file(s.rms, "Reference { FilePath { \"" + s.parts + "/body.stl\" } }\n"
                      "Reference { FilePath { \"C:\\elsewhere\\sub\\hinge.icem\" } }\n"
                      "Reference { FilePath { \"" + s.parts + "/panel.igs\" } }\n"
                      "Reference { FilePath { \"/nowhere/lost.icem\" } }\n"
                      "Reference { FilePath { \"" + s.parts + "/..\" } }\n"
                      "Reference { FilePath { \"" + s.parts + "/part.sea\" } }\n"
                      "Variant { VariantName { \"V\" } Visible { True True True True True True } }\n");
    write_file(s.parts + "/part.sea", "a part of no known type\n");
    Program_run run = s.run({"iges_icem", "use_cmd_files"});
    ASSERT_EQ(run.exit_code, 0) << run.out << s.progress();
    const std::string progress = s.progress();
    EXPECT_NE(progress.find("Info: STL type but using .icem version " + s.parts + "/body.icem"), std::string::npos)
        << progress;
    EXPECT_TRUE(plat_path_exists((s.out + "/body.icem.vwr").c_str()));
    EXPECT_TRUE(plat_path_exists((s.out + "/hinge.icem.vwr").c_str())) << progress;
    EXPECT_TRUE(plat_path_exists((s.out + "/panel.igs.icem").c_str())) << progress;
    EXPECT_TRUE(plat_path_exists((s.out + "/panel.igs.vwr").c_str())) << progress;
    const std::string missing = read_file(s.out + "/assy.missing_files.txt");
    EXPECT_NE(missing.find(s.parts + "/body.stl - Used " + s.parts + "/body.icem\n"), std::string::npos) << missing;
    EXPECT_NE(missing.find("lost.icem"), std::string::npos) << missing;
    EXPECT_NE(run.out.find("Missing Files"), std::string::npos);
    // A part of no known type is listed with the missing ones, and the
    // screen and the progress file both say why and list it.
    EXPECT_NE(missing.find(s.parts + "/part.sea\n"), std::string::npos) << missing;
    const std::string &screen = run.out;
    for (const std::string *text : {&screen, &progress}) {
        EXPECT_NE(text->find("Error unrecognised type .sea\n"), std::string::npos) << *text;
        const size_t listed = text->find("Missing Files    : ");
        ASSERT_NE(listed, std::string::npos) << *text;
        EXPECT_NE(text->find(s.parts + "/part.sea ", listed), std::string::npos) << *text;
    }
    // Nothing was written outside the output folder for the ".." part.
    EXPECT_FALSE(plat_path_exists((s.parts + "/...vwr").c_str()));
    EXPECT_FALSE(plat_path_exists((s.dir.path + "/.vwr").c_str()));

    // use_cmd_files runs the kept command file as it stands.
    const std::string wheel = s.out + "/hinge.icem.vwr";
    plat_remove_file(wheel.c_str());
    write_file(wheel + ".cmd", s.inst + "/bin/trelmo.cmd RereRE_Read -i \"" + s.dir.file("sub/hinge.icem") + "\" -o " + wheel +
                                   " progress_file " + wheel + ".log extra_word confirm 7>" + wheel + "_screen.log\n");
    // (One run at a time: the kept command's confirm number is not this run's.)
    run = s.run({"iges_icem", "use_cmd_files", "max_processes", "1"});
    ASSERT_EQ(run.exit_code, 0) << run.out;
    const std::vector<std::string> launched = s.launches();
    EXPECT_NE(launched.back().find("|extra_word|confirm|7"), std::string::npos) << launched.back();
    EXPECT_TRUE(plat_path_exists(wheel.c_str()));
}

TEST(TolbrekConversions, TypesSwitchedOffAreSkippedOrUnrecognised)
{
    // With every route off nothing runs: CATIA V5, ICEM and IGES parts are
    // passed over without a word, while EDF and STL parts are reported as
    // unrecognised types and listed with the missing files; the run still
    // ends 0.
    Conv_setup s("tolbrek_routes_off");
    for (const char *name : {"panel.igs", "skin.edf", "body.stl"}) write_file(s.parts + "/" + name, "part\n");
    write_file(s.rms, s.references({"door.CATPart", "wheel.icem", "panel.igs", "skin.edf", "body.stl"}) +
                          "Variant { VariantName { \"V\" } Visible { True True True True True } }\n");
    Program_run run = s.run({"no_v5", "no_icem", "no_iges", "no_edf", "no_stl"});
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_TRUE(s.launches().empty());
    const std::string progress = s.progress();
    for (const char *type : {".edf", ".stl"})
        EXPECT_NE(progress.find(std::string("Error unrecognised type ") + type + "\n"), std::string::npos) << progress;
    for (const char *type : {".CATPart", ".icem", ".igs"})
        EXPECT_EQ(progress.find(std::string("Error unrecognised type ") + type), std::string::npos) << progress;
    EXPECT_EQ(read_file(s.out + "/assy.missing_files.txt"), s.parts + "/skin.edf\n" + s.parts + "/body.stl\n");
}

TEST(TolbrekConversions, ReferenceOnlyGathersThePartFiles)
{
    Conv_setup s("tolbrek_reference_only");
    write_file(s.rms, s.references({"door.CATPart", "wheel.icem"}) + "Variant { VariantName { \"V\" } Visible { True True } }\n");
    Scoped_env no_surf("SURF_ACN", nullptr);
    Program_run run = s.run({"reference_only"});
    EXPECT_EQ(run.exit_code, 2) << run.out;
    std::string progress = s.progress();
    EXPECT_NE(progress.find("Info: Copying " + s.parts + "/door.CATPart\nInfo: File copy successful\n"), std::string::npos)
        << progress;
    EXPECT_NE(progress.find("Warn: SURF_ACN not set\nError: Could not access icutility.exe for EDF conversion\n"),
              std::string::npos);
    EXPECT_EQ(read_file(s.out + "/door.CATPart"), read_file(s.parts + "/door.CATPart"));
    {
        Conv_assembly a(s.vwr);
        EXPECT_EQ(a.text(a.details().at("door.CATPart"), "EXT_REF_PART"), s.out + "/door.CATPart");
    }
    EXPECT_TRUE(s.launches().empty());

    const std::string surf = s.dir.file("surf");
    for (const std::string &d : {surf, surf + "/code", surf + "/code/bin"}) mkdir(d.c_str(), 0755);
    conv_install(program_path("icutility.exe"), surf + "/code/bin/icutility.exe");
    Scoped_env surf_acn("SURF_ACN", surf.c_str());
    run = s.run({"reference_only"});
    EXPECT_EQ(run.exit_code, 0) << run.out << s.progress();
    progress = s.progress();
    EXPECT_NE(progress.find("Info: Conversion successful"), std::string::npos) << progress;
    {
        Conv_assembly a(s.vwr);
        EXPECT_EQ(a.text(a.details().at("wheel.icem"), "EXT_REF_PART"), s.out + "/wheel.edf");
    }
    EXPECT_TRUE(plat_path_exists((s.out + "/wheel.edf").c_str()));
    EXPECT_FALSE(plat_path_exists((s.out + "/wheel_icutility.log").c_str()));
}

// What an interrupted tolbrek must leave: its terminating line and code,
// none of the launcher runs it started, no viewer file or side file of its
// own (its progress file aside), no temporary file of a part's run in the
// output folder (the part viewer files, logs and command files of the runs
// aside) and no confirm folder in TEMP.
void conv_expect_interrupted(const Conv_setup &s, const Program_run &run)
{
    EXPECT_EQ(run.exit_code, 25) << run.out;
    EXPECT_TRUE(contains(s.progress(), "Program terminating  due to unknown error (signal 15)\n")) << s.progress();
    std::istringstream in(read_file(s.log));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("start ", 0) != 0) continue;
        const int launcher = std::atoi(line.c_str() + 6);
        for (int k = 0; k < 100 && plat_signal_process(launcher, 0) == 0; ++k) plat_sleep_ms(20);
        EXPECT_NE(plat_signal_process(launcher, 0), 0) << line;
    }
    for (const std::string &name : conv_entries(s.out)) {
        if (name == "assy.vwr.progva.log") continue;
        EXPECT_NE(name.rfind("assy.vwr", 0), 0u) << name;
        EXPECT_NE(name.rfind("assy.", 0), 0u) << name;
        const bool part_file = std::regex_match(name, std::regex(".*\\.vwr(\\.log|_screen\\.log|\\.cmd)?"));
        EXPECT_TRUE(part_file) << "left " << name;
    }
    EXPECT_TRUE(conv_entries(s.dir.file("tmp")).empty()) << conv_entries(s.dir.file("tmp")).front();
}

TEST(TolbrekConversions, AnInterruptEndsTheRunsAndLeavesNoViewerFile)
{
    Conv_setup s("tolbrek_interrupt");
    Scoped_env slow("KS_STANDIN_SLEEP", "30");
    Scoped_env logging("KS_STANDIN_LOG", s.log.c_str());
    const int pid = start_program("tolbrek", {s.rms, s.vwr, "max_processes", "2"}, s.dir);
    ASSERT_GT(pid, 0);
    for (int k = 0; k < 3000 && conv_count(read_file(s.log), "start ") < 2; ++k) plat_sleep_ms(20);
    ASSERT_EQ(conv_count(read_file(s.log), "start "), 2) << read_file(s.log);
    plat_signal_process(pid, SIGTERM);
    conv_expect_interrupted(s, finish_program(pid, s.dir));
}

// The parts' runs are ended while pellory writes a part's viewer file: it
// removes its temporary file before it goes.
TEST(TolbrekConversions, AnInterruptWhileAPartIsWrittenLeavesNoTemporaryFile)
{
    Conv_setup s("tolbrek_interrupt_write");
    {
        Rerere_db_builder b;
        for (int k = 0; k < 5000; ++k) b.point(k, k % 100, 1.0);
        ASSERT_TRUE(b.save(s.parts + "/wheel.icem"));
    }
    Scoped_env logging("KS_STANDIN_LOG", s.log.c_str());
    bool writing = false;
    // Under load the part can be written before it is seen; such a run is
    // tried again.
    for (int attempt = 0; attempt < 5 && !writing; ++attempt) {
        for (const std::string &name : conv_entries(s.out)) std::remove((s.out + "/" + name).c_str());
        std::remove(s.log.c_str());
        const int pid = start_program("tolbrek", {s.rms, s.vwr}, s.dir);
        ASSERT_GT(pid, 0);
        for (int k = 0; k < 20000 && !writing; ++k) {
            int code = 0;
            if (plat_wait_process_for(pid, 0, &code) == 0) break;
            for (const std::string &name : conv_entries(s.out))
                writing = writing || (name.rfind("wheel", 0) == 0 && !contains(name, ".log") && !contains(name, ".cmd") &&
                                      name != "wheel.icem.vwr") ||
                          name.rfind(".ks_", 0) == 0;
            if (!writing) plat_sleep_ms(1);
        }
        if (writing) plat_signal_process(pid, SIGTERM);
        Program_run run = finish_program(pid, s.dir);
        if (writing) conv_expect_interrupted(s, run);
    }
    EXPECT_TRUE(writing) << "no part was seen being written";
}

TEST(TolbrekConversions, ConfirmCodesNoIntHoldsAreNoCodes)
{
    Scratch_dir dir("tolbrek_confirm_range");
    const std::string path = dir.file("c.confirm");
    struct Case {
        const char *line;
        int result;
    } cases[] = {{"0,ok\n", 0},          {"-998,x\n", -998}, {"4294967296,x\n", -1}, {"99999999999999999999\n", -1},
                 // The family's bare codes, and lines that hold no code.
                 {"0\n", 0},             {"2 \n", 2},         {"5x\n", -1},           {"", -1}};
    for (const Case &c : cases) {
        write_file(path, c.line);
        int result = 7;
        EXPECT_EQ(refman::read_confirm_result(path.c_str(), 1, &result), 1) << c.line;
        EXPECT_EQ(result, c.result) << c.line;
    }
}

// IGES and EDF parts whose intermediate file cannot be made (no SURF_ACN
// for icutility): the failure line names the part's own type, and a source
// that is missing still gets it, with no intermediate name.
TEST(TolbrekConversions, FailedIntermediatesAreNamedByThePartsType)
{
    Conv_setup s("tolbrek_intermediates");
    Scoped_env no_surf("SURF_ACN", nullptr);
    for (const char *name : {"panel.igs", "gate.edf"}) write_file(s.parts + "/" + name, "part\n");
    write_file(s.rms, s.references({"panel.igs", "gate.edf", "lost.igs"}) +
                          "Variant { VariantName { \"V\" } Visible { True True True } }\n");
    Program_run run = s.run({"iges_icem", "edf_iges"});
    EXPECT_EQ(run.exit_code, 0) << run.out;
    const std::string progress = s.progress();
    const std::string failed = "Error EDF type but failed in creation of ";
    EXPECT_TRUE(contains(progress, failed + "iges file " + s.out + "/panel.igs.icem\n")) << progress;
    EXPECT_TRUE(contains(progress, failed + "edf file " + s.out + "/gate.edf.igs\n")) << progress;
    EXPECT_TRUE(contains(progress, failed + "iges file \n")) << progress;
    EXPECT_EQ(conv_count(progress, failed), 3) << progress;
    EXPECT_TRUE(s.launches().empty());
}

// With the debug switch an up-to-date viewer file's line is followed by
// the two files' times.
TEST(TolbrekConversions, DebugTimesFollowTheAgeLine)
{
    Conv_setup s("tolbrek_debug_times");
    write_file(s.rms, s.references({"wheel.icem"}) + "Variant { VariantName { \"V\" } Visible { True } }\n");
    ASSERT_EQ(s.run({}).exit_code, 0);
    ASSERT_EQ(s.run({"debug"}).exit_code, 0);
    const std::string input = s.parts + "/wheel.icem", output = s.out + "/wheel.icem.vwr";
    const std::string progress = s.progress();
    EXPECT_TRUE(contains(progress, output + " file exists and is newer than " + input + "\n\n" + input + " ")) << progress;
}

// Without a folder for the confirm files no run could report its end:
// nothing is started and the run does not end as a success.
TEST(TolbrekConversions, NoConfirmFolderStartsNoRun)
{
    Conv_setup s("tolbrek_no_confirm_folder");
    Scoped_env temp("TEMP", s.dir.file("no/such/folder").c_str());
    Program_run run = s.run({"max_processes", "2"});
    EXPECT_EQ(run.exit_code, 2) << run.out;
    EXPECT_TRUE(contains(s.progress(), "Error: Failed to make a folder for the confirm files in ")) << s.progress();
    EXPECT_TRUE(s.launches().empty()) << read_file(s.log);
}

// The completed line of a parallel run goes to the screen and the progress
// file only while the info switch is on.
TEST(TolbrekConversions, CompletedLinesFollowTheInfoSwitch)
{
    Conv_setup s("tolbrek_completed_lines");
    write_file(s.rms, s.references({"wheel.icem", "axle.icem"}) +
                          "Variant { VariantName { \"V\" } Visible { True True } }\n");
    struct Case {
        const char *word;
        bool shown;
    } cases[] = {{"info", true}, {"noinfo", false}};
    for (const Case &c : cases) {
        Program_run run = s.run({"max_processes", "2", "gco_files_rerun", c.word});
        ASSERT_EQ(run.exit_code, 0) << run.out;
        EXPECT_EQ(contains(run.out, "completed condition"), c.shown) << c.word << "\n" << run.out;
        EXPECT_EQ(contains(s.progress(), "completed condition"), c.shown) << c.word;
    }
}

// Every file tolbrek makes for itself beside the output, one of the part
// run's own (its screen log, its command file) among them: a link or a
// FIFO put at its name by anyone who can write to the folder is never
// written through, waited on or replaced, and the run names it on
// standard error. The rest of the assembly is still converted.
TEST(TolbrekConversions, SideFileNamesAreNeverWrittenThroughOrWaitedOn)
{
    const char *const names[] = {"wheel.icem.vwr_screen.log", "wheel.icem.vwr.cmd", "assy.processed.csv",
                                 "assy.missing_files.txt",    "assy.snap_shot.xml", "assy.variant_list.txt",
                                 "assy.v5_run_list.txt",      "mat.xml"};
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "FIFOs" : "links");
        Conv_setup s(fifo ? "tolbrek_side_fifos" : "tolbrek_side_links");
        write_file(s.rms, s.references({"wheel.icem", "axle.icem", "door.CATPart", "lost.icem"}) +
                              "Variant { VariantName { \"All\" } Visible { True True True True } }\n");
        for (const char *name : names) {
            const std::string at = s.out + "/" + name, victim = s.dir.file(std::string("victim.") + name);
            write_file(victim, "VICTIM\n");
            ASSERT_EQ(fifo ? mkfifo(at.c_str(), 0644) : symlink(victim.c_str(), at.c_str()), 0) << name;
        }
        bool ended = false;
        std::vector<std::string> words{s.rms, s.vwr, "max_processes", "2", "gco_files_multi", "output_materials",
                                       s.out + "/mat.xml"};
        const Program_run run = run_program_within("tolbrek", words, s.dir, 60, &ended);
        ASSERT_TRUE(ended) << run.out << s.progress();
        for (const char *name : names) {
            const std::string at = s.out + "/" + name;
            struct stat st;
            ASSERT_EQ(lstat(at.c_str(), &st), 0) << name;
            EXPECT_TRUE(fifo ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode)) << name;
            EXPECT_EQ(read_file(s.dir.file(std::string("victim.") + name)), "VICTIM\n") << name;
            EXPECT_TRUE(contains(run.err, at + " cannot be written")) << name << "\n" << run.err;
        }
        EXPECT_TRUE(plat_path_exists((s.out + "/axle.icem.vwr").c_str())) << s.progress();
        EXPECT_TRUE(plat_path_exists(s.vwr.c_str())) << s.progress();
        // The part whose screen log cannot be made is not run.
        EXPECT_EQ(run.exit_code, 2) << run.out;
        EXPECT_FALSE(plat_path_exists((s.out + "/wheel.icem.vwr").c_str()));
    }
}

// A run that fails leaves none of the side files it made, and those of the
// last run that succeeded stay as they were; a relative output, which is
// refused, gives no file beside it in the current folder either.
TEST(TolbrekConversions, AFailedRunLeavesNoSideFile)
{
    Conv_setup s("tolbrek_failed_side_files");
    const std::string materials = s.out + "/mat.xml";
    ASSERT_EQ(s.run({"output_materials", materials}).exit_code, 0) << s.progress();
    std::map<std::string, std::string> kept;
    for (const std::string &name : conv_entries(s.out))
        if (name.rfind("assy.", 0) == 0 && name != "assy.vwr" && name != "assy.vwr.progva.log")
            kept[name] = read_file(s.out + "/" + name);
    ASSERT_EQ(kept.size(), 3u);  // processed, snapshot, variant list
    kept["mat.xml"] = read_file(materials);

    struct Case {
        const char *name;
        std::string reference_file;
        std::vector<std::string> options;
        int exit_code;
    } cases[] = {
        {"variant not in the file", read_file(s.rms), {"variant", "Nope", "gco_files_rerun"}, 4},
        {"no part in the reference file", "", {}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(s.rms, c.reference_file);
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"output_materials", materials});
        const Program_run run = s.run(options);
        EXPECT_EQ(run.exit_code, c.exit_code) << run.out << s.progress();
        for (const std::string &name : conv_entries(s.out)) {
            if (name.rfind("assy.", 0) != 0 && name != "mat.xml") continue;
            if (name == "assy.vwr" || name == "assy.vwr.progva.log") continue;
            ASSERT_TRUE(kept.count(name)) << "made " << name;
            EXPECT_EQ(read_file(s.out + "/" + name), kept[name]) << name;
        }
        for (const auto &[name, text] : kept) EXPECT_TRUE(plat_path_exists((s.out + "/" + name).c_str())) << name;
    }

    // The log of a run on a relative output goes where the default one does.
    Scoped_env folder("KSC_TEMP_DIR", nullptr);
    const std::string relative = "tolbrek_relative_" + std::to_string(plat_getpid()) + ".vwr";
    Program_run run = run_program("tolbrek", {s.rms, relative}, s.dir);
    EXPECT_EQ(run.exit_code, 15) << run.out;
    EXPECT_FALSE(plat_path_exists((relative + ".progva.log").c_str()));
    plat_remove_file((relative + ".progva.log").c_str());
    EXPECT_TRUE(contains(read_file(s.dir.file("tmp/kscprogressva.log")), "is not an absolute path"));
}

// With gco_files_merge a part's viewer file that is there is read back as
// it stands: a FIFO put at its name never holds the run, it is a viewer
// file that cannot be read.
TEST(TolbrekConversions, AFifoAtAPartsViewerFileNeverHoldsTheMerge)
{
    Conv_setup s("tolbrek_merge_fifo");
    ASSERT_EQ(mkfifo((s.out + "/wheel.icem.vwr").c_str(), 0644), 0);
    bool ended = false;
    const Program_run run = run_program_within("tolbrek", {s.rms, s.vwr, "gco_files_merge"}, s.dir, 60, &ended);
    ASSERT_TRUE(ended) << run.out;
    EXPECT_EQ(run.exit_code, 2) << run.out;
    EXPECT_TRUE(contains(s.progress(), "Error: Failed to read gco file " + s.out + "/wheel.icem.vwr")) << s.progress();
    {
        Conv_assembly a(s.vwr);
        EXPECT_EQ(a.details().size(), 3u);
    }
}
