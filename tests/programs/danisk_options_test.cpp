// danisk's option stage and options table driven in-process: the values
// that option words leave after init_options (the read leg's, the write
// leg's and the shared core's), the messages of the write options, the
// ks_cfile words in front of the command line, and the rows that non-default
// values add to the options table in text and XML form.
#include "programs/danisk/danisk.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "catia4/write/catia_writer.h"
#include "catia4/write/write_options.h"
#include "rerere/read/read_options.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "tests/support/options_fixture.h"
#include "tests/support/test_values.h"

#ifdef KS_HAVE_LIBXML2
#include <libxml/parser.h>
#include <libxml/tree.h>
#endif

namespace {

// Drives the option stage inside the test process: a word list goes through init_options, which
// leaves its results in process-wide option structures, and the tests then read those directly or
// print them with print_options and read the progress file back. The helpers keep the order this
// needs: the run state first, then init_program, then init_options, and only then an opened
// progress file and the table. Since the structures outlive a call, many cases also depend on
// init_options setting defaults again before it applies its words.
class Danisk_options : public Options_fixture {
protected:
    // init_program runs on the state that the base set-up leaves, the same order that
    // start_danisk_run keeps for a later run.
    void SetUp() override
    {
        Options_fixture::SetUp();
        danisk::init_program();
    }

    // Another run, which takes the environment as it is now.
    void start_danisk_run()
    {
        // A changed environment variable counts only after this step, so a test that sets one must
        // do so before it calls start_danisk_run. Calling init alone parses new words but stays in
        // the same run.
        start_next_run();
        danisk::init_program();
    }

    // init_options over danisk's fixed arguments followed by words; what it
    // printed on standard output.
    std::string init(const std::vector<std::string> &words, int *result = nullptr)
    {
        // These seven entries are already enough for init_options to parse the line, so an empty
        // words list gives the plain defaults and not the usage text. The option words under test
        // begin at index 7.
        std::vector<std::string> argv = {"danisk", "-i", "a.sea", "-o", "o.model", "-t", "T"};
        argv.insert(argv.end(), words.begin(), words.end());
        return init_exactly(argv, result);
    }

    // Adds no fixed arguments, so that lines too short to be parsed can be tried as well.
    std::string init_exactly(const std::vector<std::string> &argv, int *result = nullptr)
    {
        Word_list_copy list(argv);
        int r = 0;
        // capture_stdout hands back the printed text, so the return code has to leave the lambda
        // through r.
        std::string out = capture_stdout([&] { r = danisk::init_options(list.count(), list.data()); });
        if (result) *result = r;
        return out;
    }

    // The options table after init_options over words.
    std::string table(const std::vector<std::string> &words, bool xml = false)
    {
        // The words must be parsed and the progress file opened before print_options, which writes
        // into that file. What init_options prints on standard output is dropped here.
        init(words);
        open_progress("p.log", xml);
        danisk::print_options("");
        return progress_text();
    }
};

// The check functions in the case table capture nothing, so they can reach the results only
// through names at namespace scope such as these. They are views of the live structures, not
// copies, and show the values of the latest init. Being const, they cannot be used to set a value;
// a test that must do so writes to catia_write_options itself.
const Rerere_read_options &ro = rerere_read_options;
const Catia_write_options &wo = catia_write_options;
const Display_setting *const ds = display_settings;


}  // namespace

// The cases share one run and go through init one after the other, so the expected values hold
// only if nothing is left over from the case before. For example, one case leaves thickness at 60
// and the next, whose value is refused, expects the default 2 again.
TEST_F(Danisk_options, WordsSetTheirValues)
{
    struct Case {
        std::vector<std::string> words;
        // A plain function pointer, which a lambda converts to only when it captures nothing.
        void (*check)();
    };
    const Case cases[] = {
        {{}, [] {
             EXPECT_EQ(ro.icem_tol, 0.0025);
             // -1.0 stands for no tolerance given: the word sew_tol without a value, further down,
             // leaves the same number.
             EXPECT_EQ(ro.sew_tol, -1.0);
             EXPECT_EQ(translator_options.merge_sewn_edges, 0);
             EXPECT_EQ(gco_progress_globals.read_ents, 0);
             EXPECT_EQ(wo.tag_names, 1);
             EXPECT_EQ(rerere_read_state.current_group_id, -1);
             EXPECT_EQ(rerere_read_state.highest_layer, 2147483647);
             EXPECT_EQ(catia_standard_values[DISPLAY_SKIN][2], 30.0);
             EXPECT_EQ(surfopt_parameter, 11);
         }},
        // The last raw-data word wins, and the write leg's copy follows it.
        {{"mc_to_lin", "mc_to_bsp"}, [] {
             EXPECT_EQ(ro.mc_to_bsp, 250299);
             EXPECT_EQ(ro.mc_to_lin, 0);
             EXPECT_EQ(wo.raw_data_lines, 0);
         }},
        {{"mc_to_cst", "mc_to_lin"}, [] {
             EXPECT_EQ(ro.mc_to_cst, 0);
             EXPECT_EQ(wo.raw_data_lines, 200202);
         }},
        {{"icem_tol", "0"}, [] { EXPECT_EQ(ro.icem_tol, 0.0025); }},
        {{"ICEM_TOL", "0.01", "icem_tight_tol", "0.02", "sew_tol", "0.5"}, [] {
             // The upper-case ICEM_TOL sets the same value as the lower-case word. A value of 0,
             // as in the case before, is not taken and leaves 0.0025.
             EXPECT_EQ(ro.icem_tol, 0.01);
             EXPECT_EQ(ro.icem_tight_tol, 0.02);
             EXPECT_EQ(ro.sew_tol, 0.5);
         }},
        {{"sew_tol"}, [] { EXPECT_EQ(ro.sew_tol, -1.0); }},
        {{"dont_read_material"}, [] { EXPECT_EQ(ro.read_material, 0); }},
        {{"dont_read_material", "read_materials"}, [] { EXPECT_EQ(ro.read_material, 1); }},
        {{"no_split_faces"}, [] { EXPECT_EQ(ro.split_face, 0); }},
        // The flags without table rows; reference_directory takes no value.
        {{"REFIT3D", "read2d", "reference_directory", "sew_shells"}, [] {
             EXPECT_EQ(ro.refit3d, 121196);
             EXPECT_EQ(ro.read2d, 221196);
             EXPECT_EQ(ro.reference_directory, 1);
             EXPECT_EQ(ro.sew_shells, 1);
         }},
        {{"merge_common_edges_please"}, [] { EXPECT_EQ(ro.split_face, 2); }},
        {{"no_read_names", "use_tag"}, [] {
             EXPECT_EQ(ro.read_names, 0);
             // use_tag clears this flag, which is 1 by default.
             EXPECT_EQ(wo.tag_names, 0);
         }},
        {{"groups_on"}, [] { EXPECT_EQ(translator_options.groups, 0); }},
        {{"thickness", "7"}, [] { EXPECT_EQ(wo.thickness, 2); }},
        {{"thickness", "0.35", "draw_thickness", "3.2"}, [] {
             // Both thicknesses are kept in whole tenths with the rest cut off: 0.35 gives 3 and
             // 3.2 gives 32. A refused value leaves the default, as 7 does in the case before.
             EXPECT_EQ(wo.thickness, 3);
             EXPECT_EQ(wo.draw_thickness, 32);
         }},
        // The whole tenths are tested against the limits, not ten times the value.
        {{"thickness", "6.05", "draw_thickness", "3.25"}, [] {
             // Ten times 6.05 is 60.5, but the whole tenths are 60, which is still accepted; 7
             // would make 70 and is refused.
             EXPECT_EQ(wo.thickness, 60);
             EXPECT_EQ(wo.draw_thickness, 32);
         }},
        {{"thickness", "0.09", "draw_thickness", "1e300"}, [] {
             // 0.09 has no whole tenth and is refused. 1e300 is far beyond what an int can hold,
             // so it has to be refused before it is turned into one.
             EXPECT_EQ(wo.thickness, 2);
             EXPECT_EQ(wo.draw_thickness, 2);
         }},
        {{"conic_centers", "0"}, [] { EXPECT_EQ(wo.conic_centers, 0); }},
        {{"conic_centers", "300"}, [] { EXPECT_EQ(wo.conic_centers, 254); }},
        {{"version", "4.1"}, [] { EXPECT_STREQ(wo.version, "4.1"); }},
        {{"version", "41"}, [] { EXPECT_EQ(wo.version, nullptr); }},
        {{"model_dimension", "500", "inch"}, [] {
             // The unit may stand as a word of its own after the number, as here, or be joined to
             // it, as 12mm in the next case. Inches are unit 2 and millimetres unit 1.
             EXPECT_EQ(wo.mdim, 210797);
             EXPECT_EQ(wo.mdim_value, 500.0);
             EXPECT_EQ(wo.mdim_unit, 2);
         }},
        {{"mdim", "12mm"}, [] {
             EXPECT_EQ(wo.mdim_value, 12.0);
             EXPECT_EQ(wo.mdim_unit, 1);
         }},
        {{"skin_ids", "skin_ids"}, [] { EXPECT_EQ(ds[DISPLAY_SKIN].ids_shown, 1); }},
        {{"skin_ids", "shade_vol"}, [] {
             // The word flips the flag: one skin_ids turns the default 1 into 0, and two of them
             // in the case before bring it back to 1.
             EXPECT_EQ(ds[DISPLAY_SKIN].ids_shown, 0);
             EXPECT_EQ(ds[DISPLAY_VOLUME].shaded, 0);
         }},
        {{"surfopt", "-2"}, [] {
             // A negative value still turns surfopt on, with -1.0 in place of the number given. A
             // value of 0 leaves it off, which WriteOptionMessages checks.
             EXPECT_EQ(wo.surfopt, 1);
             EXPECT_EQ(wo.surfopt_tol, -1.0);
         }},
        {{"solide", "catiav3"}, [] {
             // catiav3 cancels solide although solide came first. The next case has the words the
             // other way round and ends at 0 too, while solidv alone gives -2.
             EXPECT_EQ(wo.catiav3, 3697);
             EXPECT_EQ(wo.solide, 0);
         }},
        {{"V3", "solidv"}, [] { EXPECT_EQ(wo.solide, 0); }},
        {{"solidv"}, [] { EXPECT_EQ(wo.solide, -2); }},
        // tidy counts only once session or ps_assy came first.
        {{"tidy", "session"}, [] {
             EXPECT_EQ(wo.file_type, 2);
             EXPECT_EQ(wo.tidy, 0);
         }},
        {{"ps_assy", "tidy", "leaf_nodes"}, [] {
             EXPECT_EQ(wo.tidy, 1);
             EXPECT_EQ(wo.leaf_nodes, 1);
         }},
        // An unreadable font file sets everything else and stays a keyword.
        {{"hesk_options", "nurbs"}, [] {
             EXPECT_EQ(wo.hesk_options, 1);
             EXPECT_EQ(wo.draw_wr, 3);
             EXPECT_EQ(wo.draw_layer, 9);
             EXPECT_EQ(wo.catia_fonts, nullptr);
             EXPECT_EQ(wo.nurbs, 1);
             EXPECT_EQ(entmask[MASK_DRAFT], 2);
         }},
        // Values of fixed arguments and of core options are not keywords.
        {{"-s", "export", "mask", "session"}, [] {
             // Had session been read as a word of its own, file_type would be 2. Here it is the
             // value of mask, and export is the value of -s.
             EXPECT_EQ(wo.file_type, 0);
             EXPECT_STREQ(translator_options.mask, "session");
         }},
        // equip_id takes no value, so the word after it is an option.
        {{"-s", "export", "equip_id", "session"}, [] {
             EXPECT_EQ(wo.file_type, 2);
             EXPECT_STREQ(translator_options.equip_id, "a.sea");   // word 1: the input path
         }},
        {{"export_header", "H1"}, [] {
             EXPECT_EQ(wo.file_type, 4);
             EXPECT_STREQ(wo.export_header, "H1");
         }},
        {{"plane_boundary", "dotted", "face_boundary", "off", "vol_edge", "dashed"}, [] {
             // A line type given to a boundary word leaves the boundary visible, and off clears
             // the flag. The types seen in these cases are 1 dotted, 2 dashed, 3 dot-dash and 4
             // phantom.
             EXPECT_EQ(ds[DISPLAY_PLANE].boundary_visible, 1);
             EXPECT_EQ(ds[DISPLAY_PLANE].boundary_line_type, 1);
             EXPECT_EQ(ds[DISPLAY_FACE].boundary_visible, 0);
             EXPECT_EQ(ds[DISPLAY_VOLUME].edge_line_type, 2);
         }},
        {{"point_type", "x", "line_type", "PHANTOM", "curve_type", "dot-dash", "face_isoparms", "dotted"}, [] {
             // The wireframe entry holds three unrelated settings in fields named for other uses:
             // the point type in boundary_line_type, the line type in edge_line_type and the curve
             // type in isoparm_line_type.
             EXPECT_EQ(ds[DISPLAY_WIREFRAME].boundary_line_type, 2);
             EXPECT_EQ(ds[DISPLAY_WIREFRAME].edge_line_type, 4);
             EXPECT_EQ(ds[DISPLAY_WIREFRAME].isoparm_line_type, 3);
             EXPECT_EQ(ds[DISPLAY_FACE].isoparm_line_type, 1);
         }},
        {{"surface_isoparms_nu", "150", "face_isoparms_nv", "7", "vol_isoparms", "solid"}, [] {
             // 150 is out of range and ends as 1, not as the nearest limit, unlike conic_centers,
             // where 300 is cut to 254.
             EXPECT_EQ(ds[DISPLAY_SURFACE].isoparms_u, 1);
             EXPECT_EQ(ds[DISPLAY_FACE].isoparms_v, 7);
             EXPECT_EQ(ds[DISPLAY_VOLUME].isoparms_visible, 1);
         }},
        {{"debug_level", "0", "tarnwick_min", "abc"}, [] {
             // A level of 0 ends as 1, and text that is no number leaves tarnwick_min at 0.
             EXPECT_EQ(wo.debug_level, 1);
             EXPECT_EQ(wo.tarnwick_min, 0);
         }},
        {{"pcurve_to_arc", "-5", "ident_curve_tol", "0.2", "sew_check", "0.1"}, [] {
             // The negative tolerance is replaced by 0.0001. For sew_check, a value of its own
             // sets the mode to 2 and is kept in sew_check_tol.
             EXPECT_EQ(wo.pcurve_to_arc, 0.0001);
             EXPECT_EQ(wo.ident_curve_tol, 0.2);
             EXPECT_EQ(wo.sew_check, 2);
             EXPECT_EQ(wo.sew_check_tol, 0.1);
         }},
        {{"draw_layer", "0", "catia_fillet"}, [] {
             // Layer 0 is a valid value here. catia_fillet without a number is switched on with
             // -1.0 as its tolerance.
             EXPECT_EQ(wo.draw_layer, 0);
             EXPECT_EQ(wo.catia_fillet, 1);
             EXPECT_EQ(wo.catia_fillet_tol, -1.0);
         }},
        {{"merge_sewn_edges", "readents"}, [] {
             EXPECT_EQ(translator_options.merge_sewn_edges, 1);
             EXPECT_EQ(gco_progress_globals.read_ents, 1);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words.empty() ? std::string("defaults") : c.words[0]);
        // Starts at a value other than 0, so the check below cannot pass on a result that was not
        // written.
        int result = -9;
        init(c.words, &result);
        EXPECT_EQ(result, 0);
        c.check();
    }
}

// session takes the next word only when it names a directory or a new name
// in one; otherwise the word stays to be parsed.
TEST_F(Danisk_options, SessionTakesADirectoryWord)
{
    const std::string dir = scratch_file("sessions");
    std::filesystem::create_directory(dir);
    // This file has to exist: it shows that an existing path which is not a directory is left to
    // the parser, while dir + "/s1", which does not exist but whose parent does, is taken.
    const std::string plain = scratch_file("plain.txt");
    {
        std::FILE *f = std::fopen(plain.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    struct Case {
        std::string word;
        bool taken;
    } cases[] = {
        {dir, true},
        {dir + "/s1", true},
        {plain, false},
        {scratch_file("nowhere/s1"), false},
        {"nurbs", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        int result = -9;
        init({"session", c.word}, &result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(wo.file_type, 2);
        EXPECT_EQ(wo.mvs, 0);
        if (c.taken) {
            // Ends the test on a null pointer, since building a std::string from one is undefined
            // behaviour.
            ASSERT_NE(wo.session_dsname, nullptr);
            EXPECT_EQ(std::string(wo.session_dsname), c.word);
        } else {
            // The first refused word follows two accepted ones, so null here also shows that the
            // earlier directory name was cleared.
            EXPECT_EQ(wo.session_dsname, nullptr);
        }
    }
    // A word left to the parser is a keyword in its own turn.
    init({"session", "nurbs"});
    EXPECT_EQ(wo.nurbs, 1);
}

// The loop checks what is printed, with the screen switch off and on; the lines after it check
// which values a refused or missing argument leaves.
TEST_F(Danisk_options, WriteOptionMessages)
{
    struct Case {
        std::vector<std::string> words;
        const char *screen;  // KS_SCREEN_PRINT
        const char *text;    // expected on standard output, "" none
    };
    const Case cases[] = {
        // These go to standard output whatever the screen switch says.
        {{"soltol", "-1"}, "OFF", "Invalid SOLTOL supplied\n"},
        {{"soltol"}, "OFF", "SOLTOL option specified with no tolerance value\n"},
        {{"edgetol", "0"}, "OFF", "Invalid EDGE_TOL supplied\n"},
        {{"maxtol", "0"}, "OFF", ""},
        {{"maxtol", "0"}, "ON", "Invalid MAXTOL tolerance value supplied\n"},
        {{"startpart", "missing.model"}, "ON", "Error STARTPART missing.model doesn't exist\n"},
        {{"solide", "catiav3"}, "ON", "Incompatable arguments SOLIDE and V3 used. Solide will not be created.\n"},
        {{"catiav3", "solide"}, "ON", "Incompatable arguments SOLIDE and V3 used.\nSolide will not be created.\n"},
        {{"draft", "v3"}, "ON", "Incompatable arguments DRAFT and V3 used. Drawings will not be translated.\n"},
        {{"surfopt"}, "ON",
         "SURFOPT option specified with no tolerance ************************\n"
         "A tolerance must be given with this option ************************\n"},
        {{"catia_fonts"}, "ON", "  No font file given\n"},
        // A value longer than its fixed field is refused, never cut or overrun.
        {{"startpartprefix", std::string(40000, 'p')}, "ON",
         "Error - 'startpartprefix' value too long - 40000 characters, at most 32767 allowed\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words[0] + " " + c.screen);
        Scoped_env screen("KS_SCREEN_PRINT", c.screen);
        // The new run must start after the switch is set, or the words would be judged by the
        // environment of the run before.
        start_danisk_run();
        std::string out = init(c.words);
        // An empty text demands that nothing at all is printed, which a search for it could not
        // show, as an empty string is found in any output.
        if (*c.text) EXPECT_TRUE(contains(out, c.text)) << out;
        else EXPECT_EQ(out, "");
    }
    // The switch set inside the loop was undone at the end of each pass, so it is set again for a
    // new run.
    Scoped_env screen("KS_SCREEN_PRINT", "ON");
    start_danisk_run();
    init({"soltol", "-1"});
    EXPECT_EQ(wo.soltol, -1.0);
    init({"startpart", "missing.model"});
    EXPECT_STREQ(wo.startpart, "");
    init({"surfopt", "0"});
    EXPECT_EQ(wo.surfopt, 0);
    init({"startpartprefix", std::string(40000, 'p')});
    EXPECT_STREQ(wo.startpartprefix, "");
    // 32767 characters is the longest prefix allowed and is kept whole, while the 40000 above are
    // refused outright and not shortened to the limit.
    init({"startpartprefix", std::string(32767, 'p')});
    EXPECT_EQ(std::strlen(wo.startpartprefix), 32767u);
}

TEST_F(Danisk_options, ShortCommandLinesAreNotParsed)
{
    int result = -9;
    std::string out = init_exactly({"danisk", "thickness", "0.5"}, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(out, "  Usage - danisk -i RERERE_file_name -o CATIA_model_name -t CATIA_title\n");
    // The default is still there; had the line been parsed, 0.5 would have made it 5, as it does
    // below.
    EXPECT_EQ(wo.thickness, 2);
    // Six words after the program's path are parsed.
    init_exactly({"danisk", "-i", "a", "-o", "b", "thickness", "0.5"}, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(wo.thickness, 5);
}

TEST_F(Danisk_options, ConfigFileWordsComeFirst)
{
    const std::string dir = scratch_file("cfile");
    std::filesystem::create_directories(dir);
    // The ks_cfile word is given the directory, and the words are found in the file of this name
    // inside it.
    write_file(dir + "/ks_cfile.v1", "thickness 0.5\nnurbs\n");
    init({"ks_cfile", dir, "thickness", "0.3"});
    // The file's 0.5 alone would give 5. The command line's 0.3 is applied after it and wins with
    // 3, while nurbs, given only in the file, stays on.
    EXPECT_EQ(wo.thickness, 3);
    EXPECT_EQ(wo.nurbs, 1);
    // Without the word the file is not read.
    init({"thickness", "0.3"});
    EXPECT_EQ(wo.nurbs, 0);
    // A file that cannot be read is reported on standard error; the command
    // line still counts, and the run's result tells of it.
    int result = -9;
    // init already captures standard output, so only the standard error text is gathered by the
    // outer capture.
    const std::string err =
        capture_stderr([&] { init({"ks_cfile", dir + "/missing", "thickness", "0.3", "nurbs"}, &result); });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(contains(err, "Error: processing config file " + dir + "/missing\n")) << err;
    // init_options still returns 0 for a bad config file, so this counter is where the failure is
    // kept.
    EXPECT_EQ(translator_options.read_errors, 1);
    EXPECT_EQ(wo.thickness, 3);
    EXPECT_EQ(wo.nurbs, 1);
}

TEST_F(Danisk_options, TableRowsOfChangedValues)
{
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> rows;
    };
    // The rows are matched to the character, padding and line end included, and some are wider or
    // narrower than the rest. A change to a column width or wording in print_options must be
    // carried over here.
    const Case cases[] = {
        {{"no_conic_edges", "conic_centers", "12"},
         {"| no_edge_conics| ON                 | Write solid edge conic as Pcrv |\n"}},
        {{"conic_centers", "12"}, {"| conic_centers | ON Layer 12        | Create conic edge centers    |\n"}},
        {{"pcurve_to_arc", "0.01"}, {"| pcurve_to_arc | 0.01               | Tolerance - Pcurve to Arc conv   |\n"}},
        {{"mc_to_bsp", "sew_tol", "0.5", "no_sew_shells", "merge_common_edges"},
         {"| mc_to_bsp     | ON                 | Convert raw data to B-Splines    |\n",
          "| sewing tol    | 0.5                | Shell sewing tolerance           |\n",
          "| sew_shells    | OFF                | Do NOT sew Shells after reading  |\n",
          "| split_face    | MERGE              | merge common edges on face       |\n"}},
        {{"line_type", "phantom", "plane_boundary", "dashed", "point_type", "*"},
         {"| Plane type    | Dashed             | Solid plane boundary type    |\n",
          "| Point type    | * Star             | Displayed point type             |\n",
          "| Line type     | Phantom            | Displayed line type              |\n"}},
        {{"model_dimension", "500", "inch", "sew_check"},
         {"| mdim          | 500     inches     | Model Dimension Value            |\n",
          "| Sew Checking  | ON Tol 0.005       | Check edge sewing to model dim   |\n"}},
        {{"export_header", "HEAD", "version", "4.1", "tarnwick_min", "0.5"},
         {"| file type     | export             | Produce a CATIA export file      |\n",
          "| export_header | HEAD                                                  |\n",
          "| version       | 4.1                 | Produce a specific   CATIA model |\n",
          "| tarnwick_opt    | MIN-PATCH 0.5000   | Refit with minimum patch width   |\n"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words[0]);
        std::string text = table(c.words);
        for (const std::string &row : c.rows) EXPECT_TRUE(contains(text, row)) << row << text;
    }
    // The default table has no row for this option, so the row in the case above comes from the
    // changed value.
    EXPECT_FALSE(contains(table({}), "pcurve_to_arc"));
}

TEST_F(Danisk_options, UnknownDrawTypesAreReportedAndReset)
{
    init({});
    // Set directly and after init, because init_options would put the defaults back.
    catia_write_options.draw_line_type = 5;
    catia_write_options.draw_point_type = 4;
    open_progress("p.log", false);
    danisk::print_options("");
    std::string text = progress_text();
    EXPECT_TRUE(contains(text, "| Draw Line type | Unknown            | Displayed draw line type solid   |\n")) << text;
    EXPECT_TRUE(contains(text, "| Draw Point type | Unknown            | Displayed draw point type dot   |\n")) << text;
    // print_options changes the options it prints: a type it does not know is reported and then
    // set to 0. Code that reads these values after the table sees the reset ones.
    EXPECT_EQ(catia_write_options.draw_line_type, 0);
    EXPECT_EQ(catia_write_options.draw_point_type, 0);

    // With the options switch off no row is written, yet the reset holds.
    init({"nooptions"});
    catia_write_options.draw_curve_type = 9;
    open_progress("q.log", false);
    danisk::print_options("");
    // No bar anywhere in the progress text means that neither a row nor the table's heading was
    // written.
    EXPECT_FALSE(contains(progress_text(), "|")) << progress_text();
    EXPECT_EQ(catia_write_options.draw_curve_type, 0);
}

TEST_F(Danisk_options, XmlTableHasOneElementPerRow)
{
    // Each of these words adds a row that the default table lacks, so the count below covers
    // optional rows as well as fixed ones.
    const std::vector<std::string> words = {"conic_centers", "12", "plane_boundary", "dotted", "version", "4.1"};
    std::string xml = table(words, true);
    EXPECT_TRUE(contains(xml, "<ks_options Description=\"Print of Selected and Default Options\">\n")) << xml;
    EXPECT_TRUE(contains(xml, "<ks_opt Name=\" conic_centers \"  Description=\" Create conic edge centers   \">"
                              " ON Layer 12        </ks_opt>\n"))
        << xml;
    EXPECT_TRUE(contains(xml, "<ks_opt Name=\" Plane type    \"  Description=\" Solid plane boundary type   \">"
                              " Dotted             </ks_opt>\n"))
        << xml;
    EXPECT_TRUE(contains(xml, "</ks_options>\n")) << xml;
    EXPECT_FALSE(contains(xml, "+-----")) << xml;
#ifdef KS_HAVE_LIBXML2
    // The file has to be ended before it is parsed, and its text read again, since the copy taken
    // above stops after the table.
    print_progress_end();
    xml = progress_text();
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "progress.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    ASSERT_NE(doc, nullptr) << xml;
    size_t elements = 0;
    // The ks_opt elements stand two levels down, inside a child of the root, hence the two loops.
    // Text nodes between the elements are passed over by the type tests.
    for (xmlNodePtr n = xmlDocGetRootElement(doc)->children; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE)
            for (xmlNodePtr o = n->children; o; o = o->next)
                if (o->type == XML_ELEMENT_NODE && std::string(reinterpret_cast<const char *>(o->name)) == "ks_opt")
                    ++elements;
    // Only the count is needed from here on, so the tree can go before the comparison, which may
    // fail.
    xmlFreeDoc(doc);
    // The text form of the same table: every row between the rules.
    std::string text = table(words, false);
    size_t rows = 0;
    // Rows start with a bar and a space at the beginning of a line, while the rules start with a
    // plus sign and are not counted. A continuation row with an empty name counts too, so the XML
    // form must give it an element of its own.
    for (size_t at = text.find("\n| "); at != std::string::npos; at = text.find("\n| ", at + 1)) ++rows;
    rows -= 2;  // the title and the column heading
    EXPECT_EQ(elements, rows) << text;
#endif
}
