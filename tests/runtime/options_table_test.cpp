// The options report and the mask tables as they reach the progress file:
// the whole text table of morvelt's defaults, rows for changed options, the
// entity and layer mask tables, and the XML and switched-off forms.
#include "runtime/options.h"

#include "runtime/masks.h"
#include "tests/support/options_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Tests that need changed options call parse first and report afterwards, because parse works on
// the global options and the text is made from them when report prints. Without a parse, the
// report shows the state the fixture has set up. Neither helper goes through init_options, so the
// environment switches and the ks_cfile words are left to the Options_setup tests.
class Options_table : public Options_fixture {
protected:
    // The progress file's text after init_masks and print_options.
    std::string report(bool xml = false, const char *mask_path = "")
    {
        // The file must be open before the next two calls, since the text returned at the end is
        // read back from it. The mask setup then comes before the printing, so a mask table in the
        // report shows the masks of this run.
        open_progress("progress.log", xml);
        init_masks(mask_path);
        print_options(mask_path);
        return progress_text();
    }
    // Parses the words over morvelt's defaults.
    static void parse(std::vector<std::string> words)
    {
        // The list is a named local so that the words stay alive while parse_options works on
        // them. No program name goes in front here, so count and data cover the option words
        // alone.
        Word_list_copy list(words);
        // The captured text is dropped: what the parser says on standard output is not under test
        // and would only clutter the test log.
        capture_stdout([&] { parse_options(list.count(), list.data()); });
    }
};

// Splits on newlines and drops them. The newline that ends the last line adds no empty entry,
// while a blank line in the middle gives one: "a\n\nb\n" becomes "a", "", "b". Empty text gives an
// empty vector.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The column widths are 15, 20 and 34 characters; with the four plus signs that makes 73, the
// width the layout test asks of the rows.
const char RULE[] = "+---------------+--------------------+----------------------------------+";

}  // namespace

TEST_F(Options_table, MorveltDefaultsGiveTheirRowsInOrder)
{
    // The spacing is part of what is checked. The remove_axis_ row has a value column of 19
    // characters instead of 20, so it is 72 wide, and it must stay that way here. The create_ and
    // explode_groups options take two lines each, the second with an empty value column.
    const std::string expected =
        "\n"
        "  System Information   : Linux\n"
        "\n"
        "+-----------------------------------------------------------------------+\n"
        "|     Print of Selected and Default Options                             |\n"
        "+-----------------------------------------------------------------------+\n"
        "| Option        | Value              | Description                      |\n"
        "+---------------+--------------------+----------------------------------+\n"
        "| concat_assy   | OFF                | Assy toplevel name NOT prefixed  |\n"
        "| delete_parts  | OFF                | Use pre-existing assembly parts  |\n"
        "| Polys to tris | ON                 | Convert polygons to tristrips    |\n"
        "| create_       | OFF                | Dont create material entities -  |\n"
        "|               |                    | store colours on solids          |\n"
        "| remove_axis_  | OFF               | Create file listing attributes   |\n"
        "| system_groups |                    |                                  |\n"
        "| model         | 1                  | CATIA model number to process    |\n"
        "| offditto      | ON                 | Explode ditto/detail Structure   |\n"
        "| show info     | ON                 | Display Comment page for model   |\n"
        "| Pipelines     | UNGROUP            | Group pipeline segments in detail|\n"
        "| Axis Txt name | OFF                | Use name from Axis not Text ent  |\n"
        "| facet_colour  | OFF                | Read facet colour on SOLIDM's    |\n"
        "| write_names   | ON                 | Use ent names from source system |\n"
        "| ensure_bezier | ON                 | Single seg splines to Bezier     |\n"
        "| pln_to_wpln   | ON                 | Convert free Planes to WPlanes   |\n"
        "| write material| ON                 | Writes colour to material table  |\n"
        "| explode_groups| ON                 | Explodes NX feature groups from  |\n"
        "|               |                    | level 2 bottom up                |\n"
        "+---------------+--------------------+----------------------------------+\n"
        "\n";
    // The whole text is compared, so a row that is added, dropped, moved or respaced fails the
    // test, and so does a change in the blank lines around the table.
    EXPECT_EQ(report(), expected);
}

TEST_F(Options_table, ChangedOptionsGiveTheirRows)
{
    // The words go to parse as they stand; the row is then searched for anywhere in the report.
    // Each row text ends in a newline, which pins its right-hand edge as well.
    struct Case { std::vector<std::string> words; const char *row; };
    // The value column shows what was stored, not what was typed: "units inches" and "units 25.4"
    // give the same row, and "cvm etype" gives 3. Colour numbers are padded to three places, so
    // 255, 0, 12 reads "255 0   12". The label heal_degen_surf is too long for its column, and its
    // value column is two characters narrower to make up for it. Both group_pipelines and
    // group_pipes print under the label Pipelines, with different values and descriptions.
    const Case cases[] = {
        {{"units", "inches"}, "| units         | 25.4               | Units Factor (1.0 = mm.)         |\n"},
        {{"units", "25.4"}, "| units         | 25.4               | Units Factor (1.0 = mm.)         |\n"},
        {{"from", "12"}, "| from          | 12                 | GCO id to start output from      |\n"},
        {{"max_nerr", "7"}, "| max no. err's | 7                  | Maximnum number of err's         |\n"},
        {{"smart_sketch"}, "| smart sketch  | ON                 | Use sketches for feature creation|\n"},
        {{"struct_read"}, "| struct_read   | ON                 | Read structure only (no geometry)|\n"},
        {{"draft"}, "| draft         | ON                 | Process ALL drafts               |\n"},
        {{"components", "WHEEL"}, "| components    | WHEEL              | Exploded geom from comp and below|\n"},
        {{"entity_colour", "255", "0", "12"},
         "| entity colour | 255 0   12         | Colour all entities              |\n"},
        {{"cvm", "etype"}, "| cvm           | 3                  | Element Colour Visualization Mode|\n"},
        {{"surf_check", "surf_check_diags_all"},
         "|Surf_Check Info| ON                 | Full Surf Check Report           |\n"},
        {{"heal_degen_surf", "0.5"}, "| heal_degen_surf | 0.5              | Heal degenerate surfaces         |\n"},
        {{"group_pipelines"}, "| Pipelines     | GROUP              | Group pipeline segments in detail|\n"},
        {{"group_pipes"}, "| Pipelines     | group_pipes        | Maintain pipe groups             |\n"},
        {{"mask_dummy", "search_path", "/data/parts"},
         "| search_path   | /data/parts                                           |\n"},
        {{"ensure_bezier_both"}, "| ensure_bezier | ON                 | Single patch surfaces to Bezier  |\n"},
        {{"pln_to_srf", "50"}, "| plength       | 50                 | Side length of Surfs from Planes |\n"},
        {{"no_break_breps"}, "| break_breps   | OFF                | Convert Brep Solids to Shells    |\n"},
        // A row's second line: the rest of the option word as its label,
        // when it has one.
        {{"append_progress_file", "x.log"}, "| progress_file |                    | append to it.                    |\n"},
        {{"no_exploded_views"}, "| views         |                    | data.                            |\n"},
        {{"material_mapping_file", "m.txt"},
         "| mapping_file  |                    | material values from named file. |\n"},
        {{"create_materials"}, "| materials     |                    | referenced by solids etc         |\n"},
        {{"progress_bar"}, "| Progress Bar  | ON                 | Output progress bar data         |\n"},
        {{"tag_holes"}, "|remove_features| ON                 | Remove face inner domains        |\n"},
    };
    // The steps of report are written out in this loop because the append flag has to change
    // between opening the file and printing.
    for (const Case &c : cases) {
        // The options are globals, so without this reset a word from one case would still show in
        // the next. The core defaults go first and morvelt's own are laid over them; the other way
        // round the core would undo morvelt's values.
        set_core_option_defaults();
        set_morvelt_option_defaults();
        // The draft case changes this entry, which DraftOptionKeepsDrawingsOn finds at 2 after a
        // report. It goes back to -1, the value expected after the core defaults, before the next
        // words are parsed.
        entmask[MASK_DRAFT] = -1;
        std::snprintf(progress_file_path, PROGRESS_PATH_SIZE, "%s", "unused");
        parse(c.words);
        // append_progress_file names a file to append to; the report goes
        // to a fresh file of the test's own.
        int append = translator_options.append_progress_file;
        // Cleared only while the file is opened. The parsed value is kept in a local and put back
        // before print_options, so that the report sees the option as the words set it and the
        // append case can show its row.
        translator_options.append_progress_file = 0;
        open_progress("progress.log", false);
        translator_options.append_progress_file = append;
        init_masks("");
        print_options("");
        std::string text = progress_text();
        // A failed search does not stop the loop, so one run shows every broken row. The message
        // gives the first word of the case and the full report to compare with.
        EXPECT_NE(text.find(c.row), std::string::npos) << c.words[0] << "\n" << text;
    }
}

TEST_F(Options_table, EveryLayoutRowIsSeventyThreeCharacters)
{
    // Every option away from its default, so that every row is printed.
    parse({"from", "1", "to", "2", "units", "2", "scale", "3", "assoc", "pt_assoc", "smart_sketch", "csg_brep",
           "quiet", "mprops", "stroke_all_pmi", "pp_pmi", "pmi_attr", "density", "confirm", "3", "components",
           "c", "struct_read", "viewer", "max_nerr", "9", "concat_assy", "delete_parts", "analyse", "0.5",
           "no_ent_messages", "bsh", "map_fig", "map_font", "surf_check", "surf_check_diags",
           "surf_check_tol", "0.01", "plot_surf_check_error_pts", "face_feat_attr", "groups_on",
           "cycle_layer", "base_layer", "3", "progress_bar", "make_face_force", "simplify_faces", "0.1",
           "simplify_edges", "simplify_diags", "validate", "check_tol", "0.5", "assy_script", "tess_output",
           "line_tol", "0.2", "strip_val", "3", "strip_voids", "mfclt_check", "entity_colour", "1", "2",
           "3", "mprops_tol", "0.1", "no_exploded_views", "keep_ks_attrs", "generate_bom_property",
           "create_quads", "aq", "dev_debug", "off_ditto", "tag_all_holes", "create_materials",
           "remove_groups_with_axis_systems", "model", "2", "cont", "0.1", "debug_level", "3", "prim_surf",
           "cvm", "1", "set_read", "pdegen", "merge_edges", "face_colours", "keep_cntr_form",
           "fea_analysis", "only_use_search_path", "use_axs_txt_name", "pipeline_layer", "props",
           "facet_colour", "read2d", "no_fixup", "bsp_to_mc", "unlink_edges", "sdb_diags", "ascii",
           "trim_face_surfs", "unface", "check_rational", "resolve_dup_names", "material_mapping_file",
           "m", "attributes_file", "a"});
    std::string text = report();
    for (const std::string &line : lines_of(text)) {
        // Only table lines are measured. The blank lines and the system information line start
        // with neither character and have no fixed width.
        if (line.empty() || (line[0] != '|' && line[0] != '+')) continue;
        // Rows written whole as the report has always written them.
        if (line.rfind("| remove_axis_", 0) == 0) continue;
        // 73 is 15 + 20 + 34 for the columns plus the four bars. A value or label that overruns
        // its column without being made up for in the next one shows here as a longer line.
        EXPECT_EQ(line.size(), 73u) << line;
    }
    // The width loop says nothing about a row that is missing, so these searches make sure that
    // some of the rows really were printed. They stop inside the row and leave the rest of the
    // description open.
    EXPECT_NE(text.find("| viewer        | ON                 | Processing for "), std::string::npos);
    EXPECT_NE(text.find("| Any Quads     | ON "), std::string::npos);
    EXPECT_NE(text.find("| Beautiful Quad| OFF                | Beaufity quads "), std::string::npos);
}

TEST_F(Options_table, EntityMaskTableFollowsTheMasks)
{
    // The print_mask word is what brings the entity mask table into the report; the default report
    // above has none.
    parse({"print_mask"});
    std::string text = report();
    std::vector<std::string> lines = lines_of(text);
    auto at = std::find(lines.begin(), lines.end(),
                        "+-Mask-Entity---+-Mask-State---------+----------------------------------+");
    ASSERT_NE(at, lines.end());
    // The heading, 33 entity rows and the closing rule make 35 lines. This has to be an ASSERT,
    // because the iterators below would otherwise run past the end of a short report.
    ASSERT_GE(lines.end() - at, 35);
    // The range stops before at + 34, so it holds the 33 lines from at + 1 to at + 33, and
    // rows[32] is the last one before the rule.
    std::vector<std::string> rows(at + 1, at + 34);
    EXPECT_EQ(rows[0], "| Point         | ON                 |                                  |");
    EXPECT_EQ(rows[4], "| Curve         | ON                 |                                  |");
    EXPECT_EQ(rows[5], "| Comp_crv      | ON                 |                                  |");
    EXPECT_EQ(rows[6], "| Surface       | ON                 |                                  |");
    EXPECT_EQ(rows[8], "| Solid         | ON                 |                                  |");  // Brep is on
    EXPECT_EQ(rows[20], "| Draw          | OFF                |                                  |");
    EXPECT_EQ(rows[31], "| COMP_CRV      | ON                 |                                  |");
    EXPECT_EQ(rows[32], "| GROUP         | ON                 |                                  |");
    // Finding the rule exactly here proves that the table has neither more nor fewer than 33 rows.
    EXPECT_EQ(*(at + 34), RULE);

    // B-spline and NURBS bits each get their row; an empty set reads OFF.
    entmask[MASK_CURVE] = 6;
    entmask[MASK_SURFACE] = 0;
    // A new file keeps the first table out of the text; its Curve row would otherwise be found by
    // the search that expects none.
    open_progress("mask2.log", false);
    // Called directly, without another init_masks, so that the table shows the two entries just as
    // they were set by hand.
    print_mask_table();
    text = progress_text();
    EXPECT_EQ(text.find("| Curve         |"), std::string::npos);
    EXPECT_NE(text.find("| Bspline curve | ON                 |"), std::string::npos);
    EXPECT_NE(text.find("| Nurbs curve   | ON                 |"), std::string::npos);
    EXPECT_NE(text.find("| Surface       | OFF                |"), std::string::npos);
}

TEST_F(Options_table, DraftOptionKeepsDrawingsOn)
{
    // The report runs init_masks after this parse, so the test shows that the mask setup respects
    // the draft word. Without the word the Draw row reads OFF, as the entity table test expects.
    parse({"draft", "print_mask"});
    std::string text = report();
    EXPECT_NE(text.find("| Draw          | ON                 |"), std::string::npos);
    EXPECT_NE(text.find("| draft         | ON                 | Process ALL drafts"), std::string::npos);
    // The draft entry ends at 2, while the solid entry holds 1 and the filter entry -1: the word
    // moves the drawing mask and leaves these two where they are.
    EXPECT_EQ(entmask[MASK_DRAFT], 2);
    EXPECT_EQ(entmask[MASK_SOLID], 1);
    EXPECT_EQ(entmask[MASK_FILTER], -1);
}

TEST_F(Options_table, LayerTableHasFortyOneRows)
{
    parse({"print_mask_layer"});
    init_masks("");
    // Set after init_masks, so that the setup cannot write over it. A single zero among ones shows
    // which position in a row belongs to which layer.
    laymask[7] = 0;
    std::vector<std::string> layer_rows;
    open_progress("layers.log", false);
    print_mask_table();
    for (const std::string &line : lines_of(progress_text()))
        if (line.rfind("| Layer", 0) == 0) layer_rows.push_back(line);
    // An ASSERT, since the checks below index rows 0 and 40.
    ASSERT_EQ(layer_rows.size(), 41u);
    // A row holds 25 flags in five groups split by dots. The zero is the third flag of the second
    // group, position 5 + 2 = 7 counted from 0, so the first flag is layer 0.
    EXPECT_EQ(layer_rows[0], "| Layer   0- 25 | 1 1 1 1 1.1 1 0 1 1.1 1 1 1 1.1 1 1 1 1.1 1 1 1 1     |");
    // With 25 flags to a row, layer 1000 starts row 1000 / 25 = 40, the last one. Its four-digit
    // numbers widen the label by two characters, which is why only the first 19 are compared.
    EXPECT_EQ(layer_rows[40].substr(0, 19), "| Layer 1000-1025 |");
}

TEST_F(Options_table, NoshowWordSurvivesIntoTheMasks)
{
    parse({"noshow"});
    init_masks("");
    EXPECT_EQ(noshow_mask, 1);
    // The second half checks the way back: once the defaults have cleared the word, a new
    // init_masks must bring the mask to 0 and not leave the earlier 1 standing.
    set_core_option_defaults();
    init_masks("");
    EXPECT_EQ(noshow_mask, 0);
}

TEST_F(Options_table, XmlFormAndTheOptionsSwitch)
{
    std::string xml = report(true);
    EXPECT_NE(xml.find("<ks_options Description=\"Print of Selected and Default Options\">\n"), std::string::npos);
    EXPECT_NE(xml.find("</ks_options>\n"), std::string::npos);
    EXPECT_NE(xml.find("Linux"), std::string::npos);
    // The section counter is back at zero after the report, so output that follows in the same
    // file does not land inside ks_options.
    EXPECT_EQ(gco_progress_globals.xml_section, 0);

    // With the switch off, the XML form drops the system information along with the options,
    // unlike the text form checked at the end.
    gco_progress_globals.options = 0;
    xml = report(true);
    EXPECT_EQ(xml.find("ks_options"), std::string::npos);
    EXPECT_EQ(xml.find("Linux"), std::string::npos);

    // Text form with the switch off: the system line alone.
    gco_progress_globals.options = 0;
    std::string text = report(false);
    // An exact comparison: neither the table heading nor a closing rule may follow the system
    // line.
    EXPECT_EQ(text, "\n  System Information   : Linux\n");
}
