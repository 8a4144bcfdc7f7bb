// The command-line option parser: word lists and the option values and
// messages they give, value words that must not be read as options, values
// missing at the end of the list and values too long for their fields.
#include "runtime/options.h"

#include "runtime/masks.h"
#include "runtime/run_state.h"
#include "tests/support/options_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Tests feed word lists to parse_options and then read the global option, progress and mask state
// that it changed. The table tests go through run_cases, which puts the defaults back before each
// row, so rows do not depend on their order. The other tests call parse(), which resets nothing: a
// second call in the same test starts from what the first one left, and a test that needs a fresh
// start must reset the defaults itself.
class Parser : public Options_fixture {
protected:
    // Parses the words and returns what went to the standard output.
    static std::string parse(const std::vector<std::string> &words)
    {
        // The list is a named local so that its words stay alive until parse_options has returned.
        Word_list_copy list(words);
        return capture_stdout([&] { parse_options(list.count(), list.data()); });
    }
};

// One row of a table. The checks capture nothing: they read the global state through opts and
// progress, so a row can test any mixture of fields. An empty screen text is a check too, namely
// that the words were taken or ignored without any message.
struct Case {
    std::vector<std::string> words;
    std::function<void()> check;
    const char *screen;  // the standard output expected, exactly
};

// Runs each row from fresh defaults and compares both the state and the screen text. The word list
// stays in scope until after the check, so a text option that pointed into the list would still be
// readable there.
void run_cases(const Case *cases, size_t n)
{
    for (size_t k = 0; k < n; ++k) {
        const Case &c = cases[k];
        // Many rows expect a default to survive, so both sets must be put back each time. For
        // example, {"units", "2.5"} leaves 2.5 behind, and the next row, {"units", "-3"}, expects
        // the refused value to leave 1.0.
        set_core_option_defaults();
        set_morvelt_option_defaults();
        Word_list_copy list(c.words);
        std::string out = capture_stdout([&] { parse_options(list.count(), list.data()); });
        std::string label;
        // The checks do not know which row they belong to, so the words themselves become the
        // trace text. Each word is cut to 40 characters to keep a failure message readable.
        for (const std::string &w : c.words) label += w.substr(0, 40) + " ";
        SCOPED_TRACE(label);
        c.check();
        EXPECT_EQ(out, c.screen);
    }
}

// References rather than copies, so the checks see the values as they are after the latest parse;
// const, so a check cannot change the state by mistake.
const Translator_options &opts = translator_options;
const Gco_progress_globals &progress = gco_progress_globals;

}  // namespace

// A refused value leaves the field at its default and is named in the message: "-3" leaves units
// at 1.0, and "0" leaves scale at 1000.0. Units are held as millimetres per unit, so inches give
// 25.4 and feet 304.8. A word refused as a value is still read as a keyword: {"units", "quiet"}
// reports the error and also sets quiet.
TEST_F(Parser, ValuesOfGeneralOptions)
{
    // Options differ in whether they use up the next word. confirm takes "quiet" as its value, so
    // quiet stays 0, while max_nerr takes only a number, so it keeps 50 and quiet acts. Some of
    // the expected messages end without a newline, and as the comparison is exact, adding one in
    // the parser would fail these rows. Related keywords may set the same field to different
    // values: remove_features alone gives 2, but tag_ALL_holes sets it to 1.
    const Case cases[] = {
        {{"units", "inches"}, [] { EXPECT_DOUBLE_EQ(opts.units, 25.4); }, ""},
        {{"UNITS", "FEET"}, [] { EXPECT_DOUBLE_EQ(opts.units, 304.8); }, ""},
        {{"unit", "metres"}, [] { EXPECT_DOUBLE_EQ(opts.units, 1000.0); }, ""},
        // The number is the value and is not read as a keyword of its own.
        {{"units", "2.5"}, [] { EXPECT_DOUBLE_EQ(opts.units, 2.5); }, ""},
        {{"units", "-3"}, [] { EXPECT_DOUBLE_EQ(opts.units, 1.0); }, "Error - Units value invalid - -3\n"},
        {{"units", "quiet"},
         [] { EXPECT_DOUBLE_EQ(opts.units, 1.0); EXPECT_EQ(opts.quiet, 1); },
         "Error - Units value invalid - quiet\n"},
        {{"scale", "0"}, [] { EXPECT_DOUBLE_EQ(opts.scale, 1000.0); }, "Error - Scale value invalid - 0\n"},
        {{"scale", "10"}, [] { EXPECT_DOUBLE_EQ(opts.scale, 10.0); }, ""},
        {{"from", "12", "to", "40"}, [] { EXPECT_EQ(opts.from, 12); EXPECT_EQ(opts.to, 40); }, ""},
        {{"FROM", "-1"}, [] { EXPECT_EQ(opts.from, -1); }, "Error - FROM parameter invalid - -1\n"},
        {{"to", "x"}, [] { EXPECT_EQ(opts.to, -1); }, "Error - TO parameter invalid - x\n"},
        // progress_file takes the next word, which then also acts as a progress word.
        {{"progress_file", "debug"},
         [] { EXPECT_STREQ(progress_file_path, "debug"); EXPECT_EQ(progress.debug, 1); },
         ""},
        {{"append_progress_file", "run.log"},
         [] { EXPECT_STREQ(progress_file_path, "run.log"); EXPECT_EQ(opts.append_progress_file, 1); },
         ""},
        {{"confirm", "quiet"}, [] { EXPECT_EQ(opts.confirm, 1); EXPECT_EQ(opts.quiet, 0); }, ""},
        {{"confirm", "7"}, [] { EXPECT_EQ(opts.confirm, 7); }, ""},
        {{"confirm"}, [] { EXPECT_EQ(opts.confirm, 1); }, ""},
        // equip_id takes no value word: it stores the list's word 1, and the
        // word after it is read as a keyword of its own.
        {{"equip_id", "quiet"}, [] { EXPECT_STREQ(opts.equip_id, "quiet"); EXPECT_EQ(opts.quiet, 1); }, ""},
        {{"-i", "in.model", "equip_id", "quiet"},
         [] { EXPECT_STREQ(opts.equip_id, "in.model"); EXPECT_EQ(opts.quiet, 1); },
         ""},
        {{"equip_id"}, [] { EXPECT_STREQ(opts.equip_id, ""); }, ""},
        {{"MAP_FONT_STROKED", "fonts.map"},
         [] { EXPECT_STREQ(opts.map_font_stroked, "fonts.map"); EXPECT_EQ(opts.map_font, 0); },
         ""},
        {{"map_font"}, [] { EXPECT_EQ(opts.map_font, 1); EXPECT_EQ(opts.map_font_stroked, nullptr); }, ""},
        {{"map_font_stroked"}, [] { EXPECT_EQ(opts.map_font_stroked, nullptr); },
         "  No 'map_font_stroked' filename given\n"},
        {{"ALT_MESSAGES_OFF"}, [] { EXPECT_EQ(opts.alt_messages, 0); }, ""},
        {{"Alt_Messages_Dir", "msgs"}, [] { EXPECT_EQ(opts.alt_messages_dir, nullptr); }, ""},
        {{"alt_messages_dir", "msgs"}, [] { EXPECT_STREQ(opts.alt_messages_dir, "msgs"); }, ""},
        {{"no_ent_messages"},
         [] { EXPECT_EQ(opts.ent_messages, 0); EXPECT_EQ(progress.read_ents, 0); EXPECT_EQ(progress.write_ents, 0); },
         ""},
        {{"ent_messages"},
         [] { EXPECT_EQ(opts.ent_messages, 1); EXPECT_EQ(progress.read_ents, 1); EXPECT_EQ(progress.write_ents, 1); },
         ""},
        {{"offditto"}, [] { EXPECT_EQ(opts.off_ditto, 1); EXPECT_EQ(opts.ditto_structure, 0); EXPECT_EQ(progress.off_ditto, 1); }, ""},
        {{"entity_colour", "1", "2"}, [] { EXPECT_EQ(opts.entity_colour[0], -1); },
         "ENTITY_COLOUR command line argument specified requires 3 integer args [0-255] - ignored"},
        {{"entity_color", "10", "20", "30", "quiet"},
         [] {
             // The three numbers are taken together or not at all: with only "1" and "2" the row
             // above expects entity_colour[0] to stay -1. Here the first and last numbers are
             // checked, and quiet shows that reading goes on at the word after the third.
             EXPECT_EQ(opts.entity_colour[0], 10);
             EXPECT_EQ(opts.entity_colour[2], 30);
             EXPECT_EQ(opts.quiet, 1);
         },
         ""},
        {{"component"}, [] { EXPECT_EQ(opts.component, 0); },
         "COMPONENT command line argument specified with no name - ignored"},
        {{"subassy", "ENGINE"},
         [] { EXPECT_EQ(opts.component, 3); EXPECT_STREQ(opts.component_name, "ENGINE"); },
         ""},
        {{"draft"}, [] { EXPECT_EQ(entmask[MASK_DRAFT], 2); }, ""},
        {{"max_nerr", "0"}, [] { EXPECT_EQ(opts.max_nerr, 0); }, ""},
        {{"max_nerr", "quiet"}, [] { EXPECT_EQ(opts.max_nerr, 50); EXPECT_EQ(opts.quiet, 1); }, ""},
        {{"analyse", "0.5"}, [] { EXPECT_EQ(opts.analyse, 1); EXPECT_DOUBLE_EQ(opts.analyse_tol, 0.5); }, ""},
        {{"simplify_solids", "2"},
         [] {
             // One value word sets the switch and both tolerances: 2 gives 2.0 for the faces and
             // 0.2 for the edges. The next row shows a keyword of the same family that leaves the
             // face tolerance at -1.0 although a number follows it.
             EXPECT_EQ(opts.simplify_faces, 1);
             EXPECT_DOUBLE_EQ(opts.simp_faces_tol, 2.0);
             EXPECT_DOUBLE_EQ(opts.simp_edges_tol, 0.2);
         },
         ""},
        {{"simplify_faces_srev", "12"},
         [] { EXPECT_EQ(opts.simplify_faces, 3); EXPECT_DOUBLE_EQ(opts.simp_faces_tol, -1.0); },
         ""},
        {{"base_layer", "-4"}, [] { EXPECT_EQ(opts.base_layer, -1); }, "Error - base_layer invalid - -4\n"},
        {{"search_path"}, [] { EXPECT_EQ(opts.search_path, nullptr); }, "  No search path given\n"},
        {{"tag_ALL_holes"}, [] { EXPECT_EQ(opts.tag_holes, 3); EXPECT_EQ(opts.remove_features, 1); }, ""},
        {{"remove_features"}, [] { EXPECT_EQ(opts.remove_features, 2); }, ""},
        {{"direct_indexing", "polys_to_tris_off"},
         [] { EXPECT_EQ(opts.reuse_vertices, 0); EXPECT_EQ(opts.polys_to_tris, 0); },
         ""},
        {{"write_stroked_pmi"},
         [] { EXPECT_EQ(opts.write_stroked_pmi, 1); EXPECT_EQ(opts.pp_pmi, 1); EXPECT_EQ(opts.stroke_pmi, 1); },
         ""},
        {{"non_assoc", "assoc"}, [] { EXPECT_EQ(opts.assoc, 0); }, ""},
        {{"mprops", "mprops_tol", "0.01"},
         [] { EXPECT_EQ(opts.mprops, MPROPS_ON); EXPECT_DOUBLE_EQ(opts.mprops_tol, 0.01); },
         ""},
        {{"progress_bar_wr"}, [] { EXPECT_EQ(opts.progress_bar, 21); }, ""},
        {{"n_threads", "4", "quads_feature_angle", "30"},
         [] { EXPECT_EQ(opts.n_threads, 4); EXPECT_DOUBLE_EQ(opts.quads_feature_angle, 30.0); },
         ""},
    };
    // The count comes from the array itself, so a row can be added without changing anything else.
    run_cases(cases, std::size(cases));
}

// How a keyword is compared depends on the option, so a change of one option's match kind shows up
// here. A word that matches nothing is ignored without a message: "No_Fixup" leaves fixup on and
// prints nothing.
TEST_F(Parser, KeywordCaseAndPrefixFamilies)
{
    // Words that share a stem may differ in what they store: print_mask_layer gives 2 and
    // progress_bar_rd gives 11. When two words set the same field the later one counts, so
    // {"ppoint", "cnode_x"} ends with CNODE_ON.
    const Case cases[] = {
        // Lower case as written or all upper case; nothing in between.
        {{"No_Fixup"}, [] { EXPECT_EQ(opts.fixup, FIXUP_ON); }, ""},
        {{"NO_FIXUP"}, [] { EXPECT_EQ(opts.fixup, 0); }, ""},
        {{"QUIET"}, [] { EXPECT_EQ(opts.quiet, 1); }, ""},
        // Lower case only.
        {{"PROGRESS_BAR_RD"}, [] { EXPECT_EQ(opts.progress_bar, 0); }, ""},
        {{"progress_bar_rd"}, [] { EXPECT_EQ(opts.progress_bar, 11); }, ""},
        {{"KEEP_KS_ATTRS"}, [] { EXPECT_EQ(opts.remove_ks_attrs, 1); }, ""},
        // Any case.
        {{"Dev_Debug"}, [] { EXPECT_EQ(opts.dev_debug, 1); }, ""},
        // A family matches its whole stem and acts only for its own words.
        {{"mpropsX"}, [] { EXPECT_EQ(opts.mprops, 0); }, ""},
        {{"smart_sketch"}, [] { EXPECT_EQ(opts.smart, 1); EXPECT_EQ(opts.smart_sketch, 1); }, ""},
        {{"print_mask_layer"}, [] { EXPECT_EQ(opts.print_mask, 2); }, ""},
        {{"ppoints"}, [] { EXPECT_EQ(opts.node_value, PPOINT_ON); }, ""},
        {{"ppoint", "cnode_x"}, [] { EXPECT_EQ(opts.node_value, CNODE_ON); }, ""},
        {{"write_material_brep"}, [] { EXPECT_EQ(opts.write_material, 2); }, ""},
        {{"dont_write_materials"}, [] { EXPECT_EQ(opts.write_material, 0); }, ""},
        {{"uncontained", "overwrite"},
         [] { EXPECT_EQ(opts.concat_assy, 0); EXPECT_EQ(opts.delete_parts, 1); },
         ""},
        {{"summary", "warnings"},
         [] {
             // The second word works on top of what the first one set, so the list ends with
             // warnings on while info is off and options is on.
             EXPECT_EQ(progress.warnings, 1);
             EXPECT_EQ(progress.info, 0);
             EXPECT_EQ(progress.options, 1);
         },
         ""},
        {{"NOPROGRESS"}, [] { EXPECT_EQ(progress.header, 0); EXPECT_EQ(progress.errors, 0); }, ""},
        {{"noscreenprint", "progress_xml"},
         [] { EXPECT_EQ(progress.screen_print, 0); EXPECT_EQ(progress.progress_xml, 1); },
         ""},
    };
    run_cases(cases, std::size(cases));
}

// A value that is present but unusable is replaced without a message, unlike a missing one: "model
// 0" gives 1, "cvm 7" gives 0 and "debug_level 0" gives 10, each with an empty screen. Range
// limits show as -1.0, as for pln_to_srf with 20000. The Bezier words build on each other:
// ensure_bezier_surfs gives 3, and no_ensure_bezier after it takes away 1 and leaves 2.
TEST_F(Parser, ValuesOfReadAndWriteOptions)
{
    // The progress file is not open: these messages go to the screen.
    const Case cases[] = {
        {{"model"}, [] { EXPECT_EQ(opts.model, 1); },
         "  MODEL option specified with no model number\n  Default model 1 assumed\n"},
        {{"model", "3"}, [] { EXPECT_EQ(opts.model, 3); }, ""},
        {{"model", "0"}, [] { EXPECT_EQ(opts.model, 1); }, ""},
        {{"cvm", "layer"}, [] { EXPECT_EQ(opts.cvm, 2); }, ""},
        {{"cvm", "VIEW"}, [] { EXPECT_EQ(opts.cvm, 4); }, ""},
        {{"cvm", "7"}, [] { EXPECT_EQ(opts.cvm, 0); }, ""},
        {{"cvm"}, [] { EXPECT_EQ(opts.cvm, 0); },
         "  CVM option specified with no argument\n  Default level 0 - assumed\n"},
        {{"debug_level", "0"},
         [] { EXPECT_EQ(opts.debug_level, 10); EXPECT_EQ(progress.debug, 1); },
         ""},
        {{"debug_level", "3"}, [] { EXPECT_EQ(opts.debug_level, 3); }, ""},
        {{"ensure_bezier_surfs"}, [] { EXPECT_EQ(opts.ensure_bezier, 3); }, ""},
        {{"ensure_bezier_surfs", "no_ensure_bezier"}, [] { EXPECT_EQ(opts.ensure_bezier, 2); }, ""},
        {{"no_ensure_bezier", "no_ensure_bezier_surfs", "ensure_bezier_both"},
         [] { EXPECT_EQ(opts.ensure_bezier, 3); },
         ""},
        {{"pln_to_srf", "500"},
         [] { EXPECT_EQ(opts.pln_to_wpln, 2); EXPECT_DOUBLE_EQ(opts.plane_length, 500.0); },
         ""},
        {{"pln_to_srf", "20000"}, [] { EXPECT_DOUBLE_EQ(opts.plane_length, -1.0); }, ""},
        {{"edge_tol", "1", "edge_tight_tol", "2"},
         [] { EXPECT_DOUBLE_EQ(opts.edge_tol, 1.0); EXPECT_DOUBLE_EQ(opts.edge_tight_tol, -1.0); },
         ""},
        {{"unface", "0.25"}, [] { EXPECT_EQ(opts.unface, 1); EXPECT_DOUBLE_EQ(opts.unface_tol, 0.25); }, ""},
        {{"pdegen_fix"}, [] { EXPECT_EQ(opts.pdegen, 1); EXPECT_DOUBLE_EQ(opts.pdegen_tol, -1.0); }, ""},
        {{"heal_degen_surf", "0.3"}, [] { EXPECT_DOUBLE_EQ(opts.heal_value, 0.3); }, ""},
        {{"cont"}, [] { EXPECT_EQ(opts.cont, 1); EXPECT_DOUBLE_EQ(opts.cont_tol, -1.0); }, ""},
        {{"prop", "12"}, [] { EXPECT_EQ(opts.prop, 12); }, ""},
        {{"csg_entity", "17"}, [] { EXPECT_EQ(opts.csg_entity, 17); }, ""},
        {{"read_set"}, [] {}, "  No set name given\n"},
        {{"read_tag"}, [] {}, "  No tag name given\n"},
        {{"surf_check_file", "check.txt"},
         [] { EXPECT_EQ(opts.surf_check, 1); EXPECT_STREQ(opts.surf_check_file, "check.txt"); },
         ""},
        {{"gvp_outfile"}, [] { EXPECT_EQ(opts.gvp, 1); }, "  No output model file given\n"},
        {{"noshow", "mvs", "read2d", "unlink_edges", "bsp_to_mc", "prim_surf"},
         [] {
             // All these switches come from one list, which also shows that none of the words uses
             // up the one after it. If noshow took a value word, for instance, mvs would be lost.
             EXPECT_EQ(opts.noshow, 1);
             EXPECT_EQ(opts.mvs, 1);
             EXPECT_EQ(opts.read2d, READ2D_ON);
             EXPECT_EQ(opts.unlink_edges, UNLINK_EDGES_ON);
             EXPECT_EQ(opts.bsp_to_mc, BSP_TO_MC_ON);
             EXPECT_EQ(opts.prim_surf, PRIM_SURF_ON);
         },
         ""},
        {{"group_pipes"}, [] { EXPECT_EQ(opts.pipelines, 2); }, ""},
        {{"use_axs_txt_name"}, [] { EXPECT_EQ(opts.use_axs_txt_name, 1); }, ""},
        {{"no_facet_colours"}, [] { EXPECT_EQ(opts.facet_colour, 0); }, ""},
        {{"dim_draw_realm"}, [] { EXPECT_EQ(opts.dim_realm, 0); }, ""},
    };
    run_cases(cases, std::size(cases));
}

// Each fixed argument uses up the word after it, and that word must not reach the keyword tables.
TEST_F(Parser, ValueWordsOfFixedArgumentsAreNotOptions)
{
    // Input and output paths named like options must not act as options.
    std::string out = parse({"-i", "quiet", "-o", "units", "-l", "noprogress", "-s", "draft", "-pn", "viewer", "-t",
                             "offditto", "verbose"});
    // An empty screen is part of the proof. If "units" after -o were read as a keyword, it would
    // try "-l" as its value and print a units error.
    EXPECT_EQ(out, "");
    EXPECT_EQ(translator_options.quiet, 0);
    EXPECT_DOUBLE_EQ(translator_options.units, 1.0);
    // The values here are the ones the defaults give. noprogress would have set header to 0, and
    // draft would have set its mask entry to 2.
    EXPECT_EQ(gco_progress_globals.header, 1);
    EXPECT_EQ(entmask[MASK_DRAFT], -1);
    EXPECT_EQ(translator_options.viewer, 0);
    EXPECT_EQ(translator_options.off_ditto, 0);
    // A fixed argument as the last word has nothing to skip.
    EXPECT_EQ(parse({"quiet", "-o"}), "");
    // The word before the trailing -o has been applied, so a fixed argument without its value does
    // not spoil the rest of the list.
    EXPECT_EQ(translator_options.quiet, 1);
}

// Covers keywords whose value is missing because the list ends. Words before the keyword must keep
// their effect and nothing beyond the list may be read.
TEST_F(Parser, MissingValueAtTheEndOfTheListIsReported)
{
    // read_error is the expected translator_options.read_errors. In this table it is 1 just for
    // the messages that begin with "Error - "; the others are notices that ignore the option or
    // assume a default, and they leave it at 0.
    struct Missing { const char *keyword; const char *message; int read_error; };
    const Missing cases[] = {
        {"mask", "MASK option specified with no file defined\n", 0},
        {"from", "Error - FROM option specified but no value supplied\n", 1},
        {"to", "Error - TO option specified but no value supplied\n", 1},
        {"progress_file", "Error - 'progress_file' option specified but no filename supplied\n", 1},
        {"append_progress_file", "Error - 'append_progress_file' option specified but no filename supplied\n", 1},
        {"env_file", "Error - 'env_file' option specified but no filename supplied\n", 1},
        {"units", "Error - Units option specified but no value supplied\n", 1},
        {"scale", "Error - Scale option specified but no value supplied\n", 1},
        {"base_layer", "Error - base_layer option specified but no value supplied\n", 1},
        {"surf_check_tol", "Error - surf_check_tol option specified but no value supplied\n", 1},
        {"subassy", "SUBASSY command line argument specified with no name - ignored", 0},
        {"entity_list", "ENTITY_LIST command line argument specified with no name - ignored", 0},
        {"alt_messages_dir", "ALT_MESSAGES_DIR argument specified with no name - ignored\n", 0},
        {"catia_fonts", "  No font file given\n", 0},
        {"debug_level", "  DEBUG_LEVEL option specified with no number\n  Default level 10 assumed\n", 0},
    };
    for (const Missing &c : cases) {
        // Without this reset an error would carry over to the next row: surf_check_tol expects
        // read_errors to be 1, and subassy right after it expects 0.
        set_core_option_defaults();
        // The keyword is the last word of a list whose array holds nothing
        // beyond it, so a read past the end would be caught.
        std::string out = parse({"quiet", c.keyword});
        // The whole output is compared, so a second message for the same missing value would fail
        // as well.
        EXPECT_EQ(out, c.message) << c.keyword;
        EXPECT_EQ(translator_options.read_errors, c.read_error) << c.keyword;
        EXPECT_EQ(translator_options.quiet, 1) << c.keyword;
        // equip_id stores word 1 of the list, and word 1 here is the keyword under test. An empty
        // equip_id therefore shows that none of these keywords set off that store.
        EXPECT_STREQ(translator_options.equip_id, "") << c.keyword;
    }
}

// Tries each field at its exact limit from both sides: size - 1 characters must be taken whole,
// and size characters must be refused, because the terminating null needs the last place.
TEST_F(Parser, OverLongValuesAreRefusedNotOverflowed)
{
    // size is the size of the field's own array, taken with sizeof, so the limits follow the
    // declaration if it changes. field is a function rather than a stored string because the text
    // must be read again after each parse.
    struct Field { const char *keyword; size_t size; std::function<const char *()> field; };
    // progress_file and append_progress_file share one buffer but are separate rows, since each
    // keyword must keep to the limit. The append keyword also has a switch of its own, which is
    // checked further down.
    const Field fields[] = {
        {"mask", sizeof translator_options.mask, [] { return translator_options.mask; }},
        {"equip_id", sizeof translator_options.equip_id, [] { return translator_options.equip_id; }},
        {"env_file", sizeof translator_options.env_file, [] { return translator_options.env_file; }},
        {"progress_file", sizeof progress_file_path, [] { return static_cast<const char *>(progress_file_path); }},
        {"append_progress_file", sizeof progress_file_path,
         [] { return static_cast<const char *>(progress_file_path); }},
    };
    for (const Field &f : fields) {
        set_core_option_defaults();
        // The path buffer is not part of translator_options, so it gets a known text here. With a
        // text in place, a refused value that cleared the buffer can be told from one that left it
        // alone.
        std::snprintf(progress_file_path, PROGRESS_PATH_SIZE, "%s", "before.log");
        // This must be a copy of the characters. The field function returns a pointer into the
        // live buffer, which the next parse overwrites.
        const std::string before = f.field();

        // The longest value that fits is taken whole.
        std::string fits(f.size - 1, 'a');
        // The word is also compared in full afterwards, so a value cut short by one character
        // would not pass.
        EXPECT_EQ(parse({f.keyword, fits}), "") << f.keyword;
        EXPECT_EQ(std::string(f.field()), fits) << f.keyword;

        // The accepted value is still in the field, so the starting state is built again. Only
        // then is the earlier text the right thing to expect after the refusal.
        set_core_option_defaults();
        std::snprintf(progress_file_path, PROGRESS_PATH_SIZE, "%s", "before.log");
        std::string too_long(f.size, 'b');
        // The quiet after the long word shows whether the parser goes on with the list once it has
        // refused a value.
        std::string out = parse({f.keyword, too_long, "quiet"});
        // The message is checked by its beginning and its ending, which leaves the text between
        // them free to differ from one option to another.
        EXPECT_NE(out.find("Error - '"), std::string::npos) << f.keyword;
        EXPECT_NE(out.find("' value too long"), std::string::npos) << f.keyword;
        // The field must be unchanged, neither emptied nor filled with the first part of the long
        // word.
        EXPECT_EQ(std::string(f.field()), before) << f.keyword;
        // Matters for append_progress_file: a refused path must not leave the append switch on, or
        // the run would append to the earlier path.
        EXPECT_EQ(translator_options.append_progress_file, 0) << f.keyword;
        EXPECT_EQ(translator_options.quiet, 1) << f.keyword;  // the list goes on after the refused value
    }
}

// The edge tolerances take a value above 0 and up to 1; any other leaves
// them without one (-1), even after an earlier value. A word that is no
// such value is named, unless it is the next option.
TEST_F(Parser, EdgeTolerancesWithoutAValueAreMinusOne)
{
    struct Edge_case {
        std::vector<std::string> words;
        // Both tolerances are compared in each row, so a keyword that changed the other one's
        // field would be noticed.
        double edge_tol, edge_tight_tol;
        const char *named;  // on standard error
    };
    // Most rows first give a good value and then a bad one, so -1 can only come from clearing and
    // not from the default. The last row shows that the two options do not disturb each other and
    // that 1 itself is accepted.
    const Edge_case cases[] = {
        {{"edge_tol", "0.5", "edge_tol", "5"}, -1.0, -1.0, "Invalid EDGE_TOL value 5 supplied\n"},
        {{"edge_tight_tol", "0.5", "edge_tight_tol", "abc"}, -1.0, -1.0, "Invalid EDGE_TIGHT_TOL value abc supplied\n"},
        {{"edge_tol", "0.5", "edge_tol", "0"}, -1.0, -1.0, "Invalid EDGE_TOL value 0 supplied\n"},
        {{"edge_tol", "0.5", "edge_tol", "quiet"}, -1.0, -1.0, ""},
        {{"edge_tight_tol", "0.25", "edge_tight_tol"}, -1.0, -1.0, ""},
        {{"edge_tol", "0.5", "edge_tight_tol", "1"}, 0.5, 1.0, ""},
    };
    for (const Edge_case &c : cases) {
        set_core_option_defaults();
        set_morvelt_option_defaults();
        std::string label;
        for (const std::string &w : c.words) label += w + " ";
        SCOPED_TRACE(label);
        // These messages go to standard error, so the outer capture takes them, while parse()
        // captures the standard output inside it and the result is dropped.
        const std::string err = capture_stderr([&] { parse(c.words); });
        EXPECT_DOUBLE_EQ(opts.edge_tol, c.edge_tol);
        EXPECT_DOUBLE_EQ(opts.edge_tight_tol, c.edge_tight_tol);
        EXPECT_EQ(err, c.named);
    }
}

TEST_F(Parser, LaterWordsOverrideEarlierOnes)
{
    // Each setting is changed twice in one list. units goes to 25.4 and back to 1.0 with "mm",
    // verbose puts quiet back to 0, and write_names undoes no_write_names.
    parse({"units", "inches", "quiet", "units", "mm", "verbose", "no_write_names", "write_names"});
    EXPECT_DOUBLE_EQ(translator_options.units, 1.0);
    EXPECT_EQ(translator_options.quiet, 0);
    EXPECT_EQ(translator_options.write_names, 1);
}

// A program adds a stage of its own: rows that set a field, take a text,
// call a handler, and a stem row that stops its family.
namespace {
// The targets that the rows below point at. They live at file scope so that the table can hold
// their addresses.
int program_switch = 0;
// Holds heap memory once a row has taken a text, and the test releases it with std::free.
char *program_text = nullptr;
int handled_value = 0;
// A handler looks at the next word first and uses it up only if it is a number. With "21" and a
// row value of 2 it stores 42 and moves the list on; with "x" it changes nothing, so the word is
// left to be read as a keyword.
void take_program_number(Option_word_list &list, const Option_row &row)
{
    int n = 0;
    if (option_word_int(option_value_word(list), &n)) {
        handled_value = n * row.value;
        consume_option_value(list);
    }
}
// The order of the rows matters because the first match ends the search. The row that matches the
// stem "fast" must stand after the whole words "fast" and "fast_off"; placed before them it would
// match them first and the switch would never be set. The "times" row shows that one row can both
// set a field and call a handler.
const Option_row program_rows[] = {
    {"fast", Option_match::word, &program_switch, 7, nullptr, nullptr},
    {"fast_off", Option_match::word, &program_switch, 0, nullptr, nullptr},
    {"fast", Option_match::begins, nullptr, 0, nullptr, nullptr},
    {"label", Option_match::lower_word, nullptr, 0, &program_text, nullptr},
    {"times", Option_match::any_case, &program_switch, 2, nullptr, take_program_number},
};
}  // namespace

TEST_F(Parser, ProgramTablesApplyTheFirstMatchingRow)
{
    // next is the expected list position after the call. It is the index of the last word used and
    // not the one after it: "fast" alone gives 0, "label left" gives 1. An on value of -1 means
    // that the switch was not touched.
    struct Row_case { std::vector<std::string> words; bool matched; int on; const char *text; int handled; int next; };
    const Row_case cases[] = {
        {{"FAST"}, true, 7, nullptr, 0, 0},
        {{"fast_off"}, true, 0, nullptr, 0, 0},
        {{"fastest"}, true, -1, nullptr, 0, 0},    // the stem stops the family
        {{"Fast"}, false, -1, nullptr, 0, 0},      // neither as written nor upper case
        {{"label", "left"}, true, -1, "left", 0, 1},
        {{"LABEL", "left"}, false, -1, nullptr, 0, 0},
        {{"label"}, true, -1, nullptr, 0, 0},      // no value: nothing taken
        {{"TiMeS", "21"}, true, 2, nullptr, 42, 1},
        {{"times", "x"}, true, 2, nullptr, 0, 0},
    };
    for (const Row_case &c : cases) {
        // -1 is a value that no row stores, so an untouched switch can be told from the 0 that
        // fast_off sets.
        program_switch = -1;
        handled_value = 0;
        // Releases the text that the previous row may have taken. The pointer is null at first,
        // which std::free accepts.
        std::free(program_text);
        program_text = nullptr;
        Word_list_copy list(c.words);
        Option_word_list words{list.count(), list.data(), 0};
        SCOPED_TRACE(c.words[0]);
        // A row that only stops its family still counts as a match, so "fastest" returns true
        // although it sets nothing.
        EXPECT_EQ(apply_option_rows(words, program_rows, static_cast<int>(std::size(program_rows))), c.matched);
        EXPECT_EQ(program_switch, c.on);
        EXPECT_EQ(handled_value, c.handled);
        EXPECT_EQ(words.i, c.next);
        if (c.text) EXPECT_STREQ(program_text, c.text);
        else EXPECT_EQ(program_text, nullptr);
    }
    // The loop frees a text only at the start of the next row, so the last one is released here.
    std::free(program_text);
    program_text = nullptr;
}

// Messages produced while the options are read come before the progress file exists. They are kept
// and written when it opens, and the error and warning switches then decide which of them the file
// receives.
TEST_F(Parser, StartUpMessagesReachTheProgressFileInOrderUnderTheirSwitch)
{
    struct Switch_case { int errors; int warnings; const char *expected; };
    const Switch_case cases[] = {
        {1, 1,
         "Error - Units value invalid - furlongs\nMASK option specified with no file defined\n"
         "Error - Scale value invalid - x\nlater\n"},
        {1, 0, "Error - Units value invalid - furlongs\nError - Scale value invalid - x\n"},
        {0, 1, "MASK option specified with no file defined\nlater\n"},
    };
    int n = 0;
    for (const Switch_case &c : cases) {
        SCOPED_TRACE(n);
        // Each case begins as a new run. The switches under test are set after the defaults, so
        // that the defaults do not replace them.
        reset_run_state();
        set_default_switches();
        gco_progress_globals.errors = c.errors;
        gco_progress_globals.warnings = c.warnings;
        // Before the file opens the screen alone shows them ...
        std::string screen = parse({"units", "furlongs", "mask"});
        // The screen shows both messages in all cases, even when a switch is 0; the switches are
        // seen to act only on the file.
        EXPECT_EQ(screen, "Error - Units value invalid - furlongs\nMASK option specified with no file defined\n");
        screen = parse({"scale", "x"});
        // ... and the file gets them, in order, once it is open; later ones go straight in.
        open_progress("startup" + std::to_string(n++) + ".log", false);
        // "later" is a warning, so it follows the warnings switch like the kept MASK message: with
        // warnings at 0 neither of them is in the file.
        capture_stdout([] { print_option_warning("later\n"); });
        EXPECT_EQ(progress_text(), c.expected);
    }
    // The kept messages are written once.
    open_progress("again.log", false);
    // Opening a second file must not bring the kept messages back, so it starts empty.
    EXPECT_EQ(progress_text(), "");
}
