// Every program ended by SIGTERM in mid-run, as a batch system or a user
// ends it: the terminating line on the screen and in the progress file,
// the termination code -999 (status 25), no temporary or intermediate file
// and no output that was not complete, and no run the program started
// still going. pellory, vinscar, sorbeth and haldrin are ended while a
// viewer file or a database is being written, danisk while it reads its
// database.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gco/gco.h"
#include "platform/catia5/catia5.h"
#include "platform/platform.h"
#include "tests/rerere/read/db_builder.h"
#include "tests/support/gco_file_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

namespace {

// Large enough that each program is still reading or writing when the
// signal comes, small enough for a quick run under the sanitizers.
constexpr int SIGNAL_ENTITIES = 5000;
constexpr char SIGTERM_LINE[] = "Program terminating  due to unknown error (signal 15)\n";

std::string signal_points_database(const Scratch_dir &dir, const std::string &name)
{
    Rerere_db_builder b;
    for (int k = 0; k < SIGNAL_ENTITIES; ++k) b.point(k, k % 100, 1.0);
    const std::string path = dir.file(name);
    EXPECT_TRUE(b.save(path));
    return path;
}

std::string signal_points_viewer_image(void)
{
    Gco_file_image f(false);
    f.file_header(SIGNAL_ENTITIES);
    for (int k = 0; k < SIGNAL_ENTITIES; ++k) f.frame(k, k + 1, 0, GCO_POINT).no_lists().point_body(k, k % 100, 1.0);
    return f.bytes();
}

std::set<std::string> signal_entries(const Scratch_dir &dir)
{
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path)) names.insert(entry.path().filename());
    return names;
}

// The processes that pid started and that still run.
std::vector<int> signal_children_of(int pid)
{
    const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
    std::istringstream in(read_file(task));
    std::vector<int> children;
    for (int child = 0; in >> child;) children.push_back(child);
    return children;
}

struct Signal_case {
    const char *program;
    std::vector<std::string> words;   // "@" stands for the scratch folder
    // Where the signal must find the run: a text in a log (in the folder;
    // "*" any temporary file there), a file beside the inputs that the
    // write makes.
    std::string wait_log;
    std::string wait_text;
    bool wait_new_file;
    bool has_child;                   // the program's own run of another program must be going
    bool xml;                         // an XML progress file
    const char *not_yet;              // a text the progress file must not hold yet
};

const Signal_case signal_cases[] = {
    {"pellory", {"@/points.sea", "@/out.gco", "progress_file", "@/p.log"}, "", "", true, false, false, ""},
    {"vinscar", {"@/points.gco", "@/out.sea", "progress_file", "@/p.log"}, "", "", true, false, false, ""},
    // The read leg opens in the progress file just before the database is
    // read; the listing after the read must not be there yet.
    {"danisk", {"-i", "@/points.sea", "-o", "@/out.model", "-t", "T", "-l", "@/p.log"}, "p.log", "<ks_read_leg",
     false, false, true, "List of gco entities"},
    // vinscar lists what it read, in its log, before it writes.
    {"haldrin", {"-i", "@/points.CATPart", "-o", "@/out.sea", "-l", "@/p.log"}, "*", "List of gco entities",
     false, true, false, ""},
    {"sorbeth", {"-i", "@/points.sea", "-o", "@/out.CATPart", "-l", "@/p.log"}, "", "", true, true, false, ""},
};

// The log holds the text; "*": one of the run's temporary files does.
bool signal_log_holds(const Scratch_dir &dir, const std::string &log, const std::string &text)
{
    if (log != "*") return contains(read_file(dir.file(log)), text);
    for (const std::string &name : signal_entries(dir))
        if (name.rfind(".ks_", 0) == 0 && contains(read_file(dir.file(name)), text)) return true;
    return false;
}

// A file the run made beside the inputs: a temporary file or a viewer file
// (logs aside).
bool signal_run_made_file(const Scratch_dir &dir, const std::set<std::string> &inputs)
{
    for (const std::string &name : signal_entries(dir)) {
        if (inputs.count(name) || name == ".stdout" || name == ".stderr") continue;
        if (name.find(".log") == std::string::npos) return true;
    }
    return false;
}

class ProgramSignals : public ::testing::TestWithParam<Signal_case> {};

}  // namespace

TEST_P(ProgramSignals, SigtermLeavesNoTempFileOutputOrChild)
{
    const Signal_case &c = GetParam();
    Scratch_dir dir(std::string("signals_") + c.program);
    Scoped_env temp("TEMP", dir.path.c_str());
    Scoped_env prog("KSC_PROG_FILE", nullptr);
    Scoped_env prog_ext("KSC_PROG_EXT", nullptr);
    Scoped_env xml("KS_PROGRESS_XML", c.xml ? "ON" : nullptr);
    const std::string input = c.words[c.words[0] == "-i" ? 1 : 0];
    if (contains(input, ".sea")) signal_points_database(dir, "points.sea");
    else if (contains(input, ".gco")) write_file(dir.file("points.gco"), signal_points_viewer_image());
    else write_file(dir.file("points.CATPart"), std::string(CATIA5_STANDIN_MAGIC) + signal_points_viewer_image());
    const std::set<std::string> inputs = signal_entries(dir);
    std::vector<std::string> words;
    for (const std::string &w : c.words) words.push_back(w[0] == '@' ? dir.path + w.substr(1) : w);

    bool landed = false;
    // Under load a run can finish before the signal finds it where it
    // must; such a run says nothing and is tried again. A writer's window
    // between its first file and its last byte is short on a busy machine,
    // so the tries are many: one that lands ends the loop at once.
    for (int attempt = 0; attempt < 25 && !landed; ++attempt) {
        for (const std::string &name : signal_entries(dir))
            if (!inputs.count(name)) std::filesystem::remove_all(dir.file(name));
        const int pid = start_program(c.program, words, dir);
        ASSERT_GT(pid, 0);
        bool found = false;
        std::vector<int> children;
        for (int k = 0; k < 20000 && !found; ++k) {
            int code = 0;
            if (plat_wait_process_for(pid, 0, &code) == 0) break;   // ended first
            found = c.wait_new_file ? signal_run_made_file(dir, inputs) : signal_log_holds(dir, c.wait_log, c.wait_text);
            if (found && c.has_child) {
                children = signal_children_of(pid);
                found = !children.empty();
            }
            if (!found) plat_sleep_ms(1);
        }
        const bool sent = found && plat_signal_process(pid, SIGTERM) == 0;
        Program_run run = finish_program(pid, dir);
        const std::string log = read_file(dir.file("p.log"));
        // A signal that comes after the output was renamed into place finds
        // a finished run: the output is whole, and the try does not count.
        bool output_whole = false;
        for (const std::string &w : c.words)
            if (w.rfind("@/out.", 0) == 0 && std::filesystem::exists(dir.file(w.substr(2)))) output_whole = true;
        if (!sent || run.exit_code == 0 || output_whole || (*c.not_yet && contains(log, c.not_yet))) continue;
        landed = true;
        EXPECT_EQ(run.exit_code, 25) << run.out << log;
        EXPECT_TRUE(contains(log, SIGTERM_LINE)) << log;
        EXPECT_TRUE(contains(run.out, SIGTERM_LINE)) << run.out;
        // The reason of the run's end, where a failed run's reason always is.
        EXPECT_TRUE(contains(run.err, SIGTERM_LINE)) << run.err;
        // Only the inputs and the program's own progress file are left.
        for (const std::string &name : signal_entries(dir))
            if (!inputs.count(name) && name != "p.log" && name != ".stdout" && name != ".stderr")
                ADD_FAILURE() << "left " << name;
        for (int child : children) {
            for (int k = 0; k < 100 && plat_signal_process(child, 0) == 0; ++k) plat_sleep_ms(20);
            EXPECT_NE(plat_signal_process(child, 0), 0) << "child " << child << " still runs";
        }
    }
    EXPECT_TRUE(landed) << "the signal never found the run in mid-run";
}

namespace {

// A case prints as its program's name.
void PrintTo(const Signal_case &c, std::ostream *out) { *out << c.program; }

}  // namespace

INSTANTIATE_TEST_SUITE_P(EveryProgram, ProgramSignals, ::testing::ValuesIn(signal_cases),
                         ::testing::PrintToStringParamName());

// vinscar writes two progress lines per entity, held in the progress
// file's buffer between batches: a SIGTERM in mid-listing leaves every line
// written before it in the file, once, in order, and no part of a line.
TEST(ProgramSignals, SigtermInMidListingKeepsEveryLineWrittenOnce)
{
    constexpr int entities = 20000;
    Scratch_dir dir("signals_listing");
    Scoped_env prog("KSC_PROG_FILE", nullptr);
    Scoped_env xml("KS_PROGRESS_XML", nullptr);
    Gco_file_image f(false);
    f.file_header(entities);
    for (int k = 0; k < entities; ++k) f.frame(k, k + 1, 0, GCO_POINT).no_lists().point_body(k, k % 100, 1.0);
    write_file(dir.file("points.gco"), f.bytes());
    const std::vector<std::string> words = {dir.file("points.gco"), dir.file("out.sea"), "progress_file", dir.file("p.log")};
    bool landed = false;
    for (int attempt = 0; attempt < 10 && !landed; ++attempt) {
        std::filesystem::remove(dir.file("out.sea"));
        const int pid = start_program("vinscar", words, dir);
        ASSERT_GT(pid, 0);
        bool found = false;
        for (int k = 0; k < 20000 && !found; ++k) {
            int code = 0;
            if (plat_wait_process_for(pid, 0, &code) == 0) break;
            found = contains(read_file(dir.file("p.log")), "written as rerere id");
            if (!found) plat_sleep_ms(1);
        }
        const bool sent = found && plat_signal_process(pid, SIGTERM) == 0;
        const Program_run run = finish_program(pid, dir);
        if (!sent || run.exit_code == 0) continue;
        landed = true;
        EXPECT_EQ(run.exit_code, 25) << run.out;
        const std::string log = read_file(dir.file("p.log"));
        const size_t end = log.find(SIGTERM_LINE);
        ASSERT_NE(end, std::string::npos) << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
        ASSERT_GT(end, 0u);
        EXPECT_EQ(log[end - 1], '\n');
        // Every entity read (ids from 0), then the written ones from the first on.
        const std::regex read_line("^gco id ([0-9]+) - point entity read$");
        const std::regex written_line("^gco id ([0-9]+) type point written as rerere id #([0-9]+)$");
        std::istringstream in(log.substr(0, end));
        int reads = 0, writes = 0;
        std::smatch m;
        for (std::string line; std::getline(in, line);) {
            if (std::regex_match(line, m, read_line)) {
                EXPECT_EQ(std::stoi(m[1]), reads++) << line;
            } else if (std::regex_match(line, m, written_line)) {
                EXPECT_EQ(reads, entities);
                EXPECT_EQ(std::stoi(m[1]), writes++) << line;
            } else {
                EXPECT_EQ(line.find("gco id"), std::string::npos) << line;
            }
        }
        EXPECT_EQ(reads, entities);
        EXPECT_GT(writes, 0);
        EXPECT_LE(writes, entities);
    }
    EXPECT_TRUE(landed) << "the signal never found the run in mid-listing";
}

// pellory's hand-over of a reference file runs the installation's script in
// a group of its own: the trap ends it (and what it started) and removes
// the script's log.
TEST(ProgramSignals, PelloryEndsTheHandOverItStarted)
{
    Scratch_dir dir("signals_handover");
    const std::string bin = dir.file("inst/bin");
    std::filesystem::create_directories(bin);
    const std::string script_pid = dir.file("script.pid");
    write_file(bin + "/tolbrek.cmd", "#!/bin/sh\n"
                                     "prev=\n"
                                     "for w in \"$@\"; do\n"
                                     "  if [ \"$prev\" = progress_file ]; then echo 'tolbrek running' > \"$w\"; fi\n"
                                     "  prev=$w\n"
                                     "done\n"
                                     "echo $$ > " + script_pid + "\n"
                                     "exec sleep 30\n");
    std::filesystem::permissions(bin + "/tolbrek.cmd", std::filesystem::perms::owner_all);
    Scoped_env ks_inst("KS_INST", dir.file("inst").c_str());
    Scoped_env ks_ref("KS_ICEM_REF_DIR", "");
    const std::string progress = dir.file("run.txt");
    const int pid = start_program("pellory", {dir.file("assy.rms"), dir.file("assy.gco"), "progress_file", progress}, dir);
    ASSERT_GT(pid, 0);
    for (int k = 0; k < 3000 && read_file(script_pid).empty(); ++k) plat_sleep_ms(5);
    const int script = std::atoi(read_file(script_pid).c_str());
    ASSERT_GT(script, 0);
    ASSERT_EQ(plat_signal_process(pid, SIGTERM), 0);
    Program_run run = finish_program(pid, dir);
    EXPECT_EQ(run.exit_code, 25) << run.out;
    EXPECT_TRUE(contains(read_file(progress), SIGTERM_LINE)) << read_file(progress);
    for (int k = 0; k < 100 && plat_signal_process(script, 0) == 0; ++k) plat_sleep_ms(20);
    EXPECT_NE(plat_signal_process(script, 0), 0) << "the hand-over still runs";
    EXPECT_FALSE(plat_path_exists(dir.file("run_rms.log").c_str()));
}

namespace {

// A part database large enough that its pellory run is still converting
// when the signal comes.
constexpr int TOLBREK_PART_POINTS = 60000;
constexpr char SIGINT_LINE[] = "Program terminating due to user interrupt";

}  // namespace

// tolbrek's interrupt ends every part run it started at once, each with
// what it started, and waits for them: no part viewer file appears after
// the run has ended, though every part was being converted when the signal
// came.
TEST(ProgramSignals, TolbrekEndsEveryPartRunItStartedBeforeItEnds)
{
    Scratch_dir dir("signals_tolbrek");
    Rerere_db_builder b;
    for (int k = 0; k < TOLBREK_PART_POINTS; ++k) b.point(k, k % 100, 1.0);
    ASSERT_TRUE(b.save(dir.file("a.icem")));
    const std::vector<std::string> leaves = {"a.icem", "b.icem", "c.icem"};
    std::string references;
    for (const std::string &leaf : leaves) {
        if (leaf != leaves[0]) std::filesystem::copy_file(dir.file(leaves[0]), dir.file(leaf));
        references += "Reference { FilePath { \"" + leaf + "\" } }\n";
    }
    write_file(dir.file("assy.rms"), references + "Variant { Name { \"All\" } Items { } }\nCurrentVariant { { } }\n");
    const std::set<std::string> inputs = signal_entries(dir);
    Scoped_env inst("KS_INST", (std::string(KS_BINARY_DIR) + "/inst").c_str());
    Scoped_env no_pause("KSC_ICEM_REFMAN_SLEEP", "0");
    Scoped_env temp("TEMP", dir.path.c_str());
    Scoped_env prog("KSC_PROG_FILE", nullptr);
    Scoped_env ref("KS_ICEM_REF_DIR", nullptr);
    Scoped_env converter("KS_STANDIN_PELLORY", nullptr);
    Scoped_env no_sleep("KS_STANDIN_SLEEP", nullptr);
    const std::string out = dir.file("assy.vwr");
    auto part_viewer_files = [&] {
        int n = 0;
        for (const std::string &leaf : leaves) n += plat_path_exists(dir.file(leaf + ".vwr").c_str());
        return n;
    };

    bool landed = false;
    for (int attempt = 0; attempt < 5 && !landed; ++attempt) {
        for (const std::string &name : signal_entries(dir))
            if (!inputs.count(name)) std::filesystem::remove_all(dir.file(name));
        const int pid = start_program("tolbrek", {dir.file("assy.rms"), out}, dir);
        ASSERT_GT(pid, 0);
        // Every part's pellory has opened its log.
        bool converting = false;
        for (int k = 0; k < 20000 && !converting; ++k) {
            int code = 0;
            if (plat_wait_process_for(pid, 0, &code) == 0) break;
            converting = true;
            for (const std::string &leaf : leaves)
                converting = converting && !read_file(dir.file(leaf + ".vwr.log")).empty();
            if (!converting) plat_sleep_ms(1);
        }
        // A part finished before the signal: too late for this try.
        const bool sent = converting && part_viewer_files() == 0 && plat_signal_process(pid, SIGINT) == 0;
        Program_run run = finish_program(pid, dir);
        if (!sent || run.exit_code == 0) continue;
        landed = true;
        EXPECT_EQ(run.exit_code, 25) << run.out;
        EXPECT_TRUE(contains(run.out, SIGINT_LINE)) << run.out;
        EXPECT_TRUE(contains(run.err, SIGINT_LINE)) << run.err;
        EXPECT_TRUE(contains(read_file(out + ".progva.log"), SIGINT_LINE));
        // A run that outlived tolbrek would finish its part meanwhile.
        plat_sleep_ms(3000);
        EXPECT_EQ(part_viewer_files(), 0) << "a part run went on after the signal";
        EXPECT_FALSE(plat_path_exists(out.c_str()));
        for (const std::string &name : signal_entries(dir))
            EXPECT_EQ(name.rfind(".ks_", 0), std::string::npos) << "left " << name;
    }
    EXPECT_TRUE(landed) << "the signal never found the part runs converting";
}
