// The option setup of a run: the shared core's and morvelt's defaults, the
// progress switches from the environment, the ks_cfile words in front of the
// command line, and the adjustments and identity strings after the parse.
#include "runtime/options.h"

#include "runtime/masks.h"
#include "tests/support/options_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Drives the complete setup through init_options, where Options_table calls the parser alone. The
// results are read from the globals after init returns, and a test may call init several times to
// see that one setup does not leak into the next.
class Options_setup : public Options_fixture {
protected:
    // Runs init_options over "morvelt" followed by args.
    int init(std::vector<std::string> args, std::string *screen = nullptr)
    {
        // The program name takes the argv[0] place, so four words from a test make an argument
        // count of five. The vector was passed by value, and the caller's list stays as it was.
        args.insert(args.begin(), "morvelt");
        Word_list_copy argv(args);
        int result = 0;
        // The capture returns the printed text, so the result code comes out through the reference
        // in the lambda.
        std::string out = capture_stdout([&] { result = init_options(argv.count(), argv.data()); });
        if (screen) *screen = out;
        return result;
    }
    // The progress environment cleared for the test, from the run this
    // starts on (the variables are read at the start of a run).
    std::vector<std::unique_ptr<Scoped_env>> clear_progress_environment()
    {
        // KS_CFILE is in the list too, so that a config file set up on the developer's machine
        // cannot add words to a test.
        static const char *const names[] = {
            "KS_PROGRESS", "KS_PROGRESS_MESSAGE_HEADER", "KS_PROGRESS_MESSAGE_FOOTER",
            "KS_PROGRESS_MESSAGE_LIST_ENTS", "KS_PROGRESS_MESSAGE_READ_ENTS", "KS_PROGRESS_MESSAGE_WRITE_ENTS",
            "KS_PROGRESS_MESSAGE_ERRORS", "KS_PROGRESS_MESSAGE_WARNINGS", "KS_PROGRESS_MESSAGE_INFO",
            "KS_PROGRESS_MESSAGE_DEBUG", "KS_SCREEN_PRINT", "KS_PROGRESS_OPTIONS", "KS_PROGRESS_CLASSIFY",
            "KS_PROGRESS_XML", "KS_CFILE"};
        std::vector<std::unique_ptr<Scoped_env>> cleared;
        for (const char *n : names) cleared.push_back(std::make_unique<Scoped_env>(n, nullptr));
        // Cleared variables count only from the next run. A test that sets a variable after this
        // call must call start_next_run once more, or the setting is not seen.
        start_next_run();
        // The caller has to hold on to the list for the length of the test, as the variables stay
        // cleared only while these objects live.
        return cleared;
    }
};

// With the program name in front these four words make five arguments, the count at which no
// option word is parsed. Words that a test adds start at index 4.
const std::vector<std::string> fixed = {"-i", "in.model", "-o", "out.rerere"};

std::vector<std::string> with_fixed(std::vector<std::string> words)
{
    words.insert(words.begin(), fixed.begin(), fixed.end());
    return words;
}

}  // namespace

TEST_F(Options_setup, CoreDefaultsAndMorveltsOwnAreKeptApart)
{
    set_core_option_defaults();
    // A reference, not a copy, so the second half of the test sees what
    // set_morvelt_option_defaults has changed.
    const Translator_options &o = translator_options;
    EXPECT_EQ(o.ditto_structure, 1);
    EXPECT_EQ(o.node_value, 0);
    EXPECT_EQ(o.write_names, 0);
    EXPECT_EQ(o.ensure_bezier, 0);
    EXPECT_EQ(o.use_axs_txt_name, 1);
    EXPECT_EQ(o.pln_to_wpln, 0);
    EXPECT_EQ(o.dim_realm, 0);
    EXPECT_EQ(gco_progress_globals.read_ents, 1);
    EXPECT_EQ(gco_progress_globals.write_ents, 1);
    EXPECT_EQ(entmask[MASK_DRAFT], -1);
    EXPECT_EQ(o.fixup, FIXUP_ON);
    EXPECT_EQ(o.assoc, NON_ASSOC);
    EXPECT_EQ(o.prop, PROP_DEFAULT);
    EXPECT_EQ(o.max_nerr, 50);
    EXPECT_DOUBLE_EQ(o.units, 1.0);
    EXPECT_DOUBLE_EQ(o.scale, 1000.0);

    // Runs on top of the core defaults without a reset between. The expectations below are the
    // settings where morvelt departs from the shared core, each the opposite or a replacement of a
    // value checked above.
    set_morvelt_option_defaults();
    EXPECT_EQ(o.ditto_structure, 0);
    EXPECT_EQ(o.node_value, CNODE_ON);
    EXPECT_EQ(o.write_names, 1);
    EXPECT_EQ(o.ensure_bezier, 1);
    EXPECT_EQ(o.use_axs_txt_name, 0);
    EXPECT_EQ(o.pln_to_wpln, 1);
    EXPECT_EQ(o.dim_realm, DIM_VIEW_REALM);
    EXPECT_EQ(gco_progress_globals.read_ents, 0);
    EXPECT_EQ(gco_progress_globals.write_ents, 0);
}

TEST_F(Options_setup, EnvironmentSetsProgressSwitches)
{
    struct Setting { const char *name; const char *value; };
    struct Case {
        std::vector<Setting> env;
        std::vector<std::string> words;
        // A pointer to member lets one loop check a different switch in each case.
        int Gco_progress_globals::*field;
        int want;
    };
    // A word on the command line beats the environment: SUMMARY turns warnings off, and the word
    // warnings turns them on again. A value that is not recognised changes nothing, so "X" leaves
    // errors at 1 and the lower-case "full" leaves read_ents at morvelt's 0. Cases without words
    // have only five arguments, which shows that the environment counts even when no option word
    // is parsed.
    const Case cases[] = {
        {{{"KS_PROGRESS", "SUMMARY"}}, {}, &Gco_progress_globals::warnings, 0},
        {{{"KS_PROGRESS", "SUMMARY"}}, {}, &Gco_progress_globals::options, 1},
        {{{"KS_PROGRESS", "SUMMARY"}}, {"warnings"}, &Gco_progress_globals::warnings, 1},
        {{{"KS_PROGRESS", "NONE"}}, {}, &Gco_progress_globals::errors, 0},
        {{{"KS_PROGRESS", "FULL"}}, {}, &Gco_progress_globals::read_ents, 1},
        {{{"KS_PROGRESS", "full"}}, {}, &Gco_progress_globals::read_ents, 0},  // values are upper case
        {{{"KS_PROGRESS_XML", "ON"}}, {}, &Gco_progress_globals::progress_xml, 1},
        {{{"KS_PROGRESS_XML", "on"}}, {}, &Gco_progress_globals::progress_xml, 0},
        {{{"KS_SCREEN_PRINT", "OFF"}}, {}, &Gco_progress_globals::screen_print, 0},
        {{{"KS_PROGRESS_MESSAGE_DEBUG", "ON"}}, {}, &Gco_progress_globals::debug, 1},
        {{{"KS_PROGRESS_MESSAGE_DEBUG", "ON"}}, {"nodebug"}, &Gco_progress_globals::debug, 0},
        {{{"KS_PROGRESS_MESSAGE_ERRORS", "X"}}, {}, &Gco_progress_globals::errors, 1},
        {{{"KS_PROGRESS_CLASSIFY", "ON"}, {"KS_PROGRESS_OPTIONS", "OFF"}}, {}, &Gco_progress_globals::options, 0},
    };
    for (const Case &c : cases) {
        auto cleared = clear_progress_environment();
        // Declared after cleared, so it is destroyed first: the settings of the case go before the
        // cleared variables get their old values back.
        std::vector<std::unique_ptr<Scoped_env>> env;
        for (const Setting &s : c.env) env.push_back(std::make_unique<Scoped_env>(s.name, s.value));
        // The second start in this pass; the one inside clear_progress_environment came before the
        // settings of the case were made.
        start_next_run();
        ASSERT_EQ(init(with_fixed(c.words)), 0);
        EXPECT_EQ(gco_progress_globals.*c.field, c.want) << c.env[0].name << "=" << c.env[0].value;
    }
}

TEST_F(Options_setup, FiveArgumentsParseNothingAndReadNoConfigFile)
{
    auto cleared = clear_progress_environment();
    const std::string dir = scratch_file("cfg5");
    std::filesystem::create_directories(dir);
    write_file(dir + "/ks_cfile.1v", "quiet\n");
    Scoped_env cfile("KS_CFILE", dir.c_str());
    start_next_run();
    // Characters 6 and 7, counted from 0, are "1v", which gives the file name ks_cfile.1v written
    // above.
    std::snprintf(program_code, sizeof program_code, "%s", "2700011vr0");

    // Both file names are also option words, and KS_CFILE points at a file that says quiet. With
    // five arguments neither source may take effect, so quiet stays 0.
    ASSERT_EQ(init({"-i", "quiet", "-o", "units"}), 0);
    EXPECT_EQ(translator_options.quiet, 0);
    ASSERT_EQ(init(with_fixed({"ks_cfile"})), 0);  // the last word: found through KS_CFILE
    EXPECT_EQ(translator_options.quiet, 1);
}

TEST_F(Options_setup, NamedConfigFileThatCannotBeReadIsToldAndTheSetupGoesOn)
{
    auto cleared = clear_progress_environment();
    std::snprintf(program_code, sizeof program_code, "%s", "2700011vr0");
    const std::string missing = scratch_file("no_such_dir");
    // A file of the current directory takes the missing one's place.
    const std::string cwd = scratch_file("cwd");
    std::filesystem::create_directories(cwd);
    write_file(cwd + "/ks_cfile.1v", "units inches\n");
    struct Named {
        std::vector<std::string> words;
        const char *env;
        bool in_cwd;
        int quiet;
        double units;
    };
    // The word quiet after the missing directory proves that parsing goes on. In the last case the
    // units come from the file in the current directory, 25.4 for inches, yet the error for the
    // missing directory is still expected.
    const Named cases[] = {
        {with_fixed({"ks_cfile", missing, "quiet"}), nullptr, false, 1, 1.0},
        {with_fixed({"KS_CFILE", missing}), nullptr, false, 0, 1.0},
        {with_fixed({"quiet", "ks_cfile"}), missing.c_str(), false, 1, 1.0},  // named by the environment
        {with_fixed({"ks_cfile", missing, "quiet"}), nullptr, true, 1, 25.4},
    };
    const std::filesystem::path old_cwd = std::filesystem::current_path();
    // Points into the scratch area, so that nothing in the real home directory can influence the
    // cases.
    Scoped_env home("HOME", scratch_file("home").c_str());
    for (const Named &c : cases) {
        Scoped_env cfile("KS_CFILE", c.env);
        if (c.in_cwd) std::filesystem::current_path(cwd);
        start_next_run();  // closes the last case's progress file
        std::string screen;
        // On standard error, whatever the screen switch says; the command
        // line is parsed all the same, and the result says read errors.
        const std::string err = capture_stderr([&] { EXPECT_EQ(init(c.words, &screen), 0) << c.words[4]; });
        // Put back at once, before the checks and the next case. The EXPECT inside the lambda does
        // not leave the function on failure, so this line is still reached.
        std::filesystem::current_path(old_cwd);
        EXPECT_EQ(err, "Error: processing config file " + missing + "\n");
        EXPECT_EQ(screen, "");
        EXPECT_EQ(translator_options.quiet, c.quiet);
        EXPECT_DOUBLE_EQ(translator_options.units, c.units);
        // The setup returns 0 in spite of the error; read_errors is where the failure can be seen
        // afterwards.
        EXPECT_EQ(translator_options.read_errors, 1);
        // The message is kept for the progress file.
        open_progress("cfile.log", false);
        EXPECT_EQ(progress_text(), "Error: processing config file " + missing + "\n");
    }
}

TEST_F(Options_setup, ConfigFileWordsComeBeforeTheCommandLine)
{
    auto cleared = clear_progress_environment();
    const std::string dir = scratch_file("cfg");
    std::filesystem::create_directories(dir);
    // The file exercises the line format: a line starting with a star is skipped, extra blanks
    // around the words do not matter, and the rest of a line after the option is one value even
    // with a blank in it.
    write_file(dir + "/ks_cfile.1v",
               "* morvelt settings\n"
               "   units   inches\n"
               "search_path /models/my parts\n"
               "quiet\n");
    std::snprintf(program_code, sizeof program_code, "%s", "2700011vr0");

    ASSERT_EQ(init(with_fixed({"ks_cfile", dir, "verbose"})), 0);
    EXPECT_DOUBLE_EQ(translator_options.units, 25.4);
    // The value with a blank is stored together with its quotes, which are part of the expected
    // string.
    EXPECT_STREQ(translator_options.search_path, "\"/models/my parts\"");
    EXPECT_EQ(translator_options.quiet, 0);  // the command line's verbose comes later

    // A command-line word overrides the file's entry for the same option.
    ASSERT_EQ(init(with_fixed({"KS_CFILE", dir, "units", "mm"})), 0);
    // The file's inches had set 25.4 and the later "units mm" brings it back to 1.0. As 1.0 is
    // also the default, the quiet check that follows is what proves the file was read.
    EXPECT_DOUBLE_EQ(translator_options.units, 1.0);
    EXPECT_EQ(translator_options.quiet, 1);

    // The file is named after program-code characters 6 and 7.
    std::snprintf(program_code, sizeof program_code, "%s", "270001v1r0");
    // The code now has "v1" at positions 6 and 7, so ks_cfile.1v no longer matches. The units stay
    // at the default 1.0, and the setup still returns 0.
    ASSERT_EQ(init(with_fixed({"ks_cfile", dir})), 0);
    EXPECT_DOUBLE_EQ(translator_options.units, 1.0);
}

TEST_F(Options_setup, AdjustmentsAndIdentityAfterTheParse)
{
    auto cleared = clear_progress_environment();
    // The name and version must be in place before init, which takes the identity strings from
    // them.
    program_name = "morvelt";
    std::snprintf(program_version, sizeof program_version, "%s", "27.0.001");

    // Morvelt's default for node_value is CNODE_ON, but it does not stay on when names are not
    // written; the adjustment after the parse sets it to 0.
    ASSERT_EQ(init(with_fixed({"no_write_names"})), 0);
    EXPECT_EQ(translator_options.node_value, 0);
    // Every setup starts again from the defaults, so the no_write_names of the previous call has
    // no effect here.
    ASSERT_EQ(init(with_fixed({"ppoint"})), 0);
    EXPECT_EQ(translator_options.node_value, PPOINT_ON);

    EXPECT_STREQ(translator_options.app_name, "morvelt");
    EXPECT_STREQ(translator_options.app_vendor, KS_VENDOR_NAME);
    EXPECT_STREQ(translator_options.app_version, "27.0.001");
}

TEST_F(Options_setup, StringsOfAnEarlierSetupAreReleased)
{
    auto cleared = clear_progress_environment();
    // Run twice with every owned string set; the leak checker of the
    // sanitizer build catches a string that a reset forgets.
    const std::vector<std::string> words = with_fixed({
        "component", "c", "alt_messages_dir", "d", "surf_check_file", "f", "catia_fonts", "f",
        "gvp_outfile", "o", "gvp_repfile", "r", "attributes_file", "a", "attr_file_include", "i",
        "search_path", "s", "map_font_stroked", "m", "cops_data", "c", "as_command", "x",
        "as_out_dir", "x", "as_out_type", "x", "as_leaf_node_args", "x", "as_top_level_args", "x",
        "as_update_file", "x", "as_top_level_name", "x", "assembly_info_file", "x",
        "material_mapping_file", "x"});
    ASSERT_EQ(init(words), 0);
    // The second setup replaces every string that the first one stored, and a string lost in that
    // step is what the leak checker reports.
    ASSERT_EQ(init(words), 0);
    EXPECT_STREQ(translator_options.material_mapping_file, "x");
    // A plain reset without a new parse must also leave null pointers, so that no option still
    // points at a released string.
    set_core_option_defaults();
    EXPECT_EQ(translator_options.search_path, nullptr);
    EXPECT_EQ(translator_options.app_name, nullptr);
}
