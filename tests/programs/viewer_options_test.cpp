// The option words of pellory and vinscar: which group takes a word, the
// values that follow keywords, and the words that are no keywords.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brep/brep.h"
#include "brep/facet.h"
#include "gcofile/gcofile.h"
#include "programs/pellory/pellory.h"
#include "programs/vinscar/vinscar.h"
#include "rerere/read/read_options.h"
#include "runtime/options.h"
#include "runtime/run_state.h"

namespace {

// Builds a complete command line for pellory, with program name and both file names ahead of the
// tested words, and returns pellory's own status, which callers expect to be 0. The run state is
// reset first so that words of an earlier case cannot leak into this one. The words are taken by
// value because they are changed here and their buffers are handed out as argv.
int init_pellory(std::vector<std::string> words)
{
    reset_run_state();
    words.insert(words.begin(), {"pellory", "in.sea", "out.gco"});
    std::vector<char *> argv;
    // The pointers are gathered only after the insert, which may move the strings. They die with
    // words on return, so the tests look at the option variables afterwards and not at argv.
    for (std::string &w : words) argv.push_back(w.data());
    return pellory::pellory_init_options(static_cast<int>(argv.size()), argv.data());
}

}  // namespace

TEST(ViewerOptions, PelloryWordsAndTheirValues)
{
    struct Case {
        std::vector<std::string> words;
        int mode;
        int prep;
        double tolerance;
        int unit;
    };
    // Where two words set the same thing, the later one wins: ascii then binary gives mode 0, and
    // metres then inches gives unit 2. A word that is no number leaves the tolerance at -1 and
    // still counts as a keyword, so vwr_prep ascii sets both prep and mode 1. Case matters word by
    // word: VWR_prep is taken, VWR_PREP is not.
    const Case cases[] = {
        {{}, 0, 0, -1.0, 0},
        {{"ASCII"}, 1, 0, -1.0, 0},
        {{"ascii", "binary"}, 0, 0, -1.0, 0},
        {{"vwr_prep", "0.5"}, 0, 1, 0.5, 0},
        {{"vwr_prep", "ascii"}, 1, 1, -1.0, 0},
        {{"VWR_prep"}, 0, 1, -1.0, 0},
        {{"VWR_PREP", "0.5"}, 0, 0, -1.0, 0},
        {{"ZUV_PREP", "2"}, 0, 1, 2.0, 0},
        {{"force_units_m", "force_units_inch"}, 0, 0, -1.0, 2},
        {{"FORCE_UNITS_MM"}, 0, 0, -1.0, 1},
        // A core keyword's value word is offered to the later groups too.
        {{"progress_file", "ascii"}, 1, 0, -1.0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words.empty() ? std::string("none") : c.words[0] + " " + c.words.back());
        ASSERT_EQ(init_pellory(c.words), 0);
        EXPECT_EQ(pellory::writer_mode(), c.mode);
        EXPECT_EQ(gco_file_write_options.viewer_prep, c.prep);
        EXPECT_EQ(gco_file_write_options.viewer_tolerance, c.tolerance);
        EXPECT_EQ(gco_file_write_options.forced_unit, c.unit);
    }
    // The read options are danisk's group: a tolerance takes a positive value.
    ASSERT_EQ(init_pellory({"icem_tol", "0.01", "no_read_names", "sew_tol", "-3"}), 0);
    EXPECT_EQ(rerere_read_options.icem_tol, 0.01);
    EXPECT_EQ(rerere_read_options.read_names, 0);
    // The -3 is not positive, so sew_tol keeps its unset value of -1.
    EXPECT_EQ(rerere_read_options.sew_tol, -1.0);
    // The facetting settings that pellory fixes for viewer facets.
    EXPECT_EQ(facet_span_switch, 1);
    EXPECT_EQ(facet_tolerance, -1.0);
    EXPECT_EQ(facet_debug_switch, 0);
    reset_brep_state();
    reset_run_state();
}

TEST(ViewerOptions, VinscarDefaultsAndSourceWords)
{
    struct Case {
        std::vector<std::string> words;
        int source;
        int break_breps;
        int ensure_bezier;
    };
    // The last source word decides, so from_catia followed by from_dgn gives 39. The Bezier
    // setting has three outcomes here: 1 without a word, 3 with ensure_bezier_surfs and 0 with
    // no_ensure_bezier.
    const Case cases[] = {
        {{}, 10, 1, 1},
        {{"from_cadds"}, 0, 1, 1},
        {{"FROM_UGNX", "no_break_breps"}, 5, 0, 1},
        {{"from_catia", "from_dgn", "ensure_bezier_surfs"}, 39, 1, 3},
        {{"from_catia5", "no_ensure_bezier"}, 34, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words.empty() ? std::string("none") : c.words[0]);
        reset_run_state();
        std::vector<std::string> words = {"vinscar", "in.gco", "out.sea"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        std::vector<char *> argv;
        for (std::string &w : words) argv.push_back(w.data());
        ASSERT_EQ(vinscar::vinscar_init_options(static_cast<int>(argv.size()), argv.data(), "27.0.001"), 0);
        EXPECT_EQ(vinscar::source_system_code(), c.source);
        EXPECT_EQ(translator_options.break_breps, c.break_breps);
        EXPECT_EQ(translator_options.ensure_bezier, c.ensure_bezier);
        EXPECT_EQ(translator_options.fixup, FIXUP_ON);
        EXPECT_STREQ(translator_options.app_name, "zentrofalk");
        EXPECT_STREQ(translator_options.app_vendor, "Korvale Solutions Ltd");
    }
    // Leaves no option of the last case behind for tests that run later in the same process.
    reset_run_state();
}
