// The viewer programs run twice in one process, as a caller that
// links them runs them: every run starts from its own state, so a run gives
// the same output as the first one and sees nothing that an earlier run
// chose or read from the environment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gcofile/gcofile.h"
#include "programs/pellory/pellory.h"
#include "programs/vinscar/vinscar.h"
#include "runtime/run_state.h"
#include "tests/support/program_runner.h"
#include "tests/support/progress_fixture.h"

namespace {

// A program's run in this process on the words; its exit code.
int run_here(int (*run)(int, char **), std::vector<std::string> words)
{
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return run(static_cast<int>(words.size()), argv.data());
}

// morvelt's wireframe sample as a RERERE, made by the program itself.
std::string wireframe_database(const Scratch_dir &dir)
{
    const std::string path = dir.file("wireframe.sea");
    Program_run made = run_program("morvelt", {"-i", std::string(KS_SOURCE_DIR) + "/samples/wireframe.model", "-o",
                                               path, "-l", dir.file("morvelt.log")},
                                   dir);
    EXPECT_EQ(made.exit_code, 0) << made.out;
    return path;
}

// True when a line of the text is exactly line.
bool has_line(const std::string &text, const std::string &line)
{
    return text.rfind(line + "\n", 0) == 0 || text.find("\n" + line + "\n") != std::string::npos;
}

}  // namespace

TEST(RunState, ViewerProgramsRunTwiceInOneProcessAsOnce)
{
    Scratch_dir dir("run_state_viewer");
    Scoped_env prog("KSC_PROG_FILE", dir.file("run.log").c_str());
    Scoped_env temp("TEMP", dir.path.c_str());
    const std::string database = wireframe_database(dir);
    const std::string text = dir.file("model.gco"), binary = dir.file("binary.gco");

    // pellory: the ASCII form chosen by one run is not the next run's form,
    // and the same words give the same file again.
    ASSERT_EQ(run_here(pellory::pellory_main, {"pellory", database, text, "ascii"}), 0);
    const std::string first = read_file(text);
    ASSERT_EQ(first.rfind("KSC GCO ", 0), 0u);
    ASSERT_EQ(run_here(pellory::pellory_main, {"pellory", database, binary}), 0);
    EXPECT_EQ(read_file(binary).rfind("ksc gco ", 0), 0u);
    ASSERT_EQ(run_here(pellory::pellory_main, {"pellory", database, text, "ascii"}), 0);
    EXPECT_EQ(read_file(text), first);

    // vinscar: the source system and KS_RERERE_SLEEP of one run are not the
    // next run's.
    {
        Scoped_env sleep("KS_RERERE_SLEEP", "1");
        const std::string shown = capture_stdout(
            [&] { EXPECT_EQ(run_here(vinscar::vinscar_main, {"vinscar", text, dir.file("a.sea"), "from_cadds"}), 0); });
        EXPECT_TRUE(has_line(shown, text)) << shown;
        EXPECT_EQ(vinscar::source_system_code(), 0);
    }
    const std::string shown =
        capture_stdout([&] { EXPECT_EQ(run_here(vinscar::vinscar_main, {"vinscar", text, dir.file("b.sea")}), 0); });
    EXPECT_FALSE(has_line(shown, text)) << shown;
    EXPECT_EQ(vinscar::source_system_code(), 10);
    reset_run_state();
}
