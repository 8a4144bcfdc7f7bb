// The mask file: how each line sets the class, layer and no-show masks, the
// layer filter name and the name lists, what it reports, and how the set and
// tag lists match an element of a model.
#include <sys/stat.h>

#include <cstring>

#include "catia4/read/cat_walk_internal.h"
#include "tests/catia4/read/cat_read_fixture.h"

namespace {

using Mask_file_test = Cat_read_fixture;

std::string layers_with(int value)
{
    std::string out;
    for (int k = 0; k < LAYMASK_SIZE; ++k)
        if (laymask[k] == value) out += std::to_string(k) + " ";
    return out;
}

}  // namespace

TEST_F(Mask_file_test, LinesSetClassesLayersAndNoShow)
{
    struct Case {
        const char *text;
        int slot;         // entmask slot checked, -1 none
        int value;
        int noshow;       // expected noshow_mask
        const char *on_layers;  // layers of value 2, or null
    };
    const Case cases[] = {
        {"OFF ALL\nON POI\n", MASK_POINT, 1, 0, nullptr},
        {"OFF ALL\nON POI\n", MASK_LINE, 0, 0, nullptr},
        {"OFF CUR\nON BCU\n", MASK_CURVE, 2, 0, nullptr},
        {"ONLY CUR\n", MASK_CURVE, 1, 0, nullptr},
        {"ON NCU\n", MASK_CURVE, 5, 0, nullptr},
        {"OFF BSU\n", MASK_SURFACE, 1, 0, nullptr},
        {"off points\n", MASK_POINT, 0, 0, nullptr},          // four-letter word, lower case
        {"ONE LIN\n", MASK_LINE, 1, 0, nullptr},              // ONE reads as ON
        {"OFF ALL \n", MASK_POINT, 1, 0, nullptr},            // a third, empty word: nothing
        {"ON NOSHOW LAY 7\n", -1, 0, -8, nullptr},
        {"OFF NOSHOW LAY 7\n", -1, 0, -8, nullptr},
        {"ON NOSHOW LAY\n", -1, 0, 0, nullptr},
        {"ON NOSHOW\n", -1, 0, 1, nullptr},
        {"ONLY LAY 1,3 5-7\n", -1, 0, 0, "1 3 5 6 7 "},
        {"ON\n\n# ON POI\n", -1, 0, 0, nullptr},
        {"OFF DRA\n", MASK_DRAFT, 2, 0, nullptr},
        {"ON DRA SHEET 1\n", MASK_DRAFT, 1, 0, nullptr},
        {"OFF ALL DRA\n", MASK_DRAFT, 0, 0, nullptr},
        {"OFF SOL\nOFF BRE\n", MASK_SOLID, 0, 0, nullptr},
        {"ON BRE\n", MASK_SOLID, 1, 0, nullptr},             // solids come with exact solids
        {"ONLY BRE\n", MASK_SOLID, 0, 0, nullptr},           // only an entry of 1 brings them
        {"OFF SKI\n", MASK_SKIN, 0, 0, nullptr},
    };
    for (const Case &c : cases) {
        reset_masks();
        EXPECT_EQ(apply_mask_file(c.text), 1) << c.text;
        if (c.slot >= 0) {
            EXPECT_EQ(entmask[c.slot], c.value) << c.text;
        }
        EXPECT_EQ(noshow_mask, c.noshow) << c.text;
        if (c.on_layers) {
            EXPECT_EQ(layers_with(2), c.on_layers) << c.text;
        }
    }
}

TEST_F(Mask_file_test, UnknownWordsAreReportedAndCommentsAreNot)
{
    std::string screen = capture_stdout([&] { apply_mask_file("On FOO\nHIDE POI\n# OFF POI\nON FILTER\nON FILTER A B\n"); });
    const std::string text = progress_text();
    for (const char *line : {"Info: Unknown mask option On FOO\n", "Info: Unknown mask option HIDE\n",
                             "Info: Unknown mask option On FILTER\n"}) {
        EXPECT_TRUE(contains(screen, line)) << line;
        EXPECT_TRUE(contains(text, line)) << line;
    }
    EXPECT_FALSE(contains(text, "Unknown mask option #"));
    EXPECT_EQ(entmask[MASK_POINT], 1);
}

TEST_F(Mask_file_test, FilterNameIsBlankPadded)
{
    apply_mask_file("ONLY FILTER current_layer_filter\n");
    EXPECT_EQ(entmask[MASK_FILTER], 2);
    EXPECT_EQ(std::strlen(layer_filter_name), 80u);
    EXPECT_EQ(std::string(layer_filter_name, 20), "current_layer_filter");
    EXPECT_EQ(layer_filter_name[20], ' ');
}

TEST_F(Mask_file_test, MissingFileKeepsDefaults)
{
    // A FIFO is never waited on: it cannot be opened as a missing file cannot.
    const std::string fifo = scratch_file("fifo.mask");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string &path : {scratch_file("none.mask"), fifo}) {
        // On standard error, and the run's result tells of it.
        translator_options.read_errors = 0;
        std::string screen = capture_stderr([&] { EXPECT_EQ(init_masks(path.c_str()), -1); });
        EXPECT_TRUE(contains(screen, "    Mask file defined - cannot be opened => " + path + "\n"));
        EXPECT_EQ(translator_options.read_errors, 1);
        EXPECT_EQ(entmask[MASK_POINT], 1);
    }
    EXPECT_EQ(read_mask_file(""), 0);
}

TEST_F(Mask_file_test, LongLinesAreReadInPieces)
{
    // 79 characters fill the buffer; the rest of the line is a line of its own.
    std::string line = "OFF LIN" + std::string(72, ' ') + "OFF POI\n";
    apply_mask_file(line);
    EXPECT_EQ(entmask[MASK_LINE], 0);
    EXPECT_EQ(entmask[MASK_POINT], 0);
}

TEST_F(Mask_file_test, NameListsKeepUpperCaseNamesWithBlanks)
{
    apply_mask_file("ON SET my set\nOFF SET PIPE%\nON TAG 1234\nOFF TAG\n");
    ASSERT_EQ(set_mask.count, 2);
    EXPECT_STREQ(set_mask.names[0], "MY SET");
    EXPECT_EQ(set_mask.values[0], 1);
    EXPECT_STREQ(set_mask.names[1], "PIPE%");
    EXPECT_EQ(tag_mask.default_value, 0);
    add_set_mask("My Set\n", 0);   // the same name again: its value is replaced
    EXPECT_EQ(set_mask.count, 2);
    EXPECT_EQ(set_mask.values[0], 0);

    open_progress("options.log", false);
    print_set_mask_table();
    print_tag_mask_table(progress_file);
    const std::string text = progress_text();
    EXPECT_TRUE(contains(text, "| Set   0       | MY SET")) << text;
    EXPECT_TRUE(contains(text, "| Ent Tag Mask  | Off                | Mask for ents                    |\n")) << text;
    EXPECT_TRUE(contains(text, "| Ent Tag     0 | 1234               | On                               |\n")) << text;
    EXPECT_EQ(check_draft_mask("ANY"), 1);
}

TEST_F(Mask_file_test, SetAndTagMasksMatchTheModelsIdents)
{
    Cat_model_image m = cat_new_model("MASKS");
    const Cat_elem_ref in_pipe = cat_add_element(m, 1, 0, 0, {cat_ident_subrecord(m, "P1")});
    const Cat_elem_ref in_mine = cat_add_element(m, 1, 0, 0, {cat_ident_subrecord(m, "P2")});
    const Cat_elem_ref loose = cat_add_element(m, 1, 0, 0);
    const Cat_elem_ref lower = cat_add_element(m, 1, 0, 0, {cat_ident_subrecord(m, "p2")});
    const Cat_elem_ref blank = cat_add_element(m, 1, 0, 0, {cat_ident_subrecord(m, "    ")});
    // Two set rings (ring starts of subtype 36) and a plain ring.
    const int ws = cat_add_workspace(m, {{loose.index}, {in_pipe.index}, {in_mine.index}});
    const int pipe_set = static_cast<int>(cat_get_index_word(m, ws, 11) & 0xFFFFFF);
    const int mine_set = static_cast<int>(cat_get_index_word(m, pipe_set, 11) & 0xFFFFFF);
    for (int set : {pipe_set, mine_set}) cat_put_byte(m.index, 8 * static_cast<size_t>(set - 1) + 5, 36);
    cat_add_data_record(m, pipe_set, {cat_ident_subrecord(m, "PIPE.12 ")});
    cat_add_data_record(m, mine_set, {cat_ident_subrecord(m, "MY SET  ")});
    cat_set_master_workspace(m, ws);
    ASSERT_EQ(open_model(write_model("masks.model", m)), 0);

    int set = 0, kind = 0, owner = 0, type = 0, ier = 0;
    get_ent_set(&in_pipe.element, &set, &kind, &owner, &type, &ier);
    EXPECT_EQ(ier, 0);
    EXPECT_EQ(set, pipe_set);
    EXPECT_EQ(kind, 2);
    get_ent_set(&loose.element, &set, &kind, &owner, &type, &ier);
    EXPECT_EQ(set, 1);

    apply_mask_file("ON SET MY SET\nOFF SET PIPE%\nOFF ALL SET\n");
    EXPECT_EQ(check_set_mask(1, in_pipe.element), 0);
    EXPECT_EQ(check_set_mask(1, in_mine.element), 1);
    EXPECT_EQ(check_set_mask(1, loose.element), 1);   // in no set

    apply_mask_file("OFF ALL TAG\nON TAG P2\nON TAG " + std::to_string(loose.element) + "\n");
    EXPECT_EQ(check_tag_mask(1, in_pipe.element), 0);
    EXPECT_EQ(check_tag_mask(1, in_mine.element), 1);
    EXPECT_EQ(check_tag_mask(1, loose.element), 1);   // matched by its number
    EXPECT_EQ(check_tag_mask(1, lower.element), 0);   // list names are upper case, idents keep theirs
    EXPECT_EQ(check_tag_mask(1, blank.element), 1);   // an ident of blanks names nothing
}

TEST_F(Mask_file_test, DraftListMatchesNamesAndPrintsItsRows)
{
    EXPECT_EQ(check_draft_mask("SHEET"), 1);   // empty list
    apply_mask_file("ON DRA sheet 1\nOFF DRA DET%\nOFF ALL DRA\nON DRA DETAIL A\n");
    EXPECT_EQ(entmask[MASK_DRAFT], 1);
    struct Case {
        const char *name;
        int value;
    };
    const Case cases[] = {
        {"SHEET 1", 1}, {"sheet 1", 0}, {"DETAIL A", 0},   // the first matching name wins
        {"DET", 0},     {"SHEET 2", 0},                      // no name matches: the default Off
    };
    for (const Case &c : cases) EXPECT_EQ(check_draft_mask(c.name), c.value) << c.name;
    apply_mask_file("ON ALL DRA\n");
    EXPECT_EQ(check_draft_mask("SHEET 2"), 1);
    EXPECT_EQ(entmask[MASK_DRAFT], 2);

    open_progress("drafts.log", false);
    apply_mask_file("OFF ALL DRA\n");
    EXPECT_EQ(print_draft_mask_table(), 3);
    const std::string text = progress_text();
    EXPECT_TRUE(contains(text, "| Draft Mask      | Off                | Mask for drafts                  |\n")) << text;
    EXPECT_TRUE(contains(text, "| Draft   0    | SHEET 1 On  \n")) << text;
    EXPECT_TRUE(contains(text, "| Draft   1    | DET% Off \n")) << text;
}

// The mask value of an element: its class entry times the entry of its
// layer, with no-show elements and pipes handled first.
TEST_F(Mask_file_test, ElementMaskIsClassTimesLayer)
{
    struct Case {
        const char *mask;
        int type, subtype, layer, sho;
        int value;
        int layer_after;   // the layer as the caller sees it afterwards
    };
    const Case cases[] = {
        {"", 1, 1, 3, 1, 1, 3},
        {"OFF POI\n", 1, 1, 3, 1, 0, 3},
        {"ONLY LIN\n", 2, 1, 3, 1, 2, 3},
        {"ONLY LIN\nOFF LAY 3\n", 2, 1, 3, 1, 0, 3},
        {"OFF ALL ENT\n", 28, 1, 3, 1, 1, 3},            // dittos always count
        {"OFF DTX\nONLY DIM\n", 98, 1, 3, 1, 0, 3},     // a drawing text
        {"OFF DTX\nONLY DIM\n", 98, 2, 3, 1, 2, 3},     // a dimension
        {"OFF DTX\nONLY DIM\n", 98, 4, 3, 1, 0, 3},     // no class
        {"ONLY NCU\n", 46, 1, 3, 1, 5, 3},              // curve bits 1 and 4
        {"", 1, 1, 3, 0, 0, 3},                          // no-show, not asked for
        {"", 163, 1, 3, 0, 1, 3},                        // a hidden pipe counts as shown
        {"ON NOSHOW LAY 7\nONLY LAY 7\n", 1, 1, 3, 0, 2, 7},
        {"ON NOSHOW LAY 2000\n", 1, 1, 3, 0, 0, 2000},  // a layer no mask covers
        {"", 1, 1, 1025, 1, 0, 1025},
        {"", 999, 1, 3, 1, 0, 3},
    };
    for (const Case &c : cases) {
        reset_masks();
        apply_mask_file(c.mask);
        int layer = c.layer;
        EXPECT_EQ(gcheck_mask_cat(c.type, c.subtype, &layer, c.sho), c.value) << c.mask << " type " << c.type;
        EXPECT_EQ(layer, c.layer_after) << c.mask << " type " << c.type;
    }
}

// Labels of the general element path, and the subtype a B-spline is decoded
// with: without the B-spline bit of its mask value it is read as a plain one.
TEST_F(Mask_file_test, GeneralPathLabelsAndBsplineDecoding)
{
    struct Case {
        int type, subtype, mask;
        const char *label;
        int decoded;
    };
    const Case cases[] = {
        {1, 1, 1, "point", 1},           {2, 1, 1, "line ", 1},
        {3, 2, 1, "bspline curve", 1},   {3, 2, 3, "bspline curve", 2},
        {3, 1, 3, "curve", 1},           {5, 2, 1, "bspline surface", 1},
        {5, 2, 2, "bspline surface", 2}, {20, 1, 1, "arc  ", 1},
        {103, 1, 1, "conic", 1},         {80, 1, 1, "draw point ", 1},
        {188, 1, 1, "draw hyperbola", 1}, {89, 4, 1, "draw curve", 4},
    };
    for (const Case &c : cases) {
        ASSERT_NE(general_element_label(c.type, c.subtype), nullptr) << c.type;
        EXPECT_STREQ(general_element_label(c.type, c.subtype), c.label) << c.type;
        EXPECT_EQ(decode_subtype(c.type, c.subtype, c.mask), c.decoded) << c.type << " " << c.mask;
    }
    for (int type : {6, 7, 8, 24, 28, 83, 163}) EXPECT_EQ(general_element_label(type, 1), nullptr) << type;
    EXPECT_TRUE(is_drawing_element(82));
    EXPECT_FALSE(is_drawing_element(103));
}

// The command-line words come first: read_set and read_tag turn their
// list's default off and add the name, draft and noshow survive the mask
// set-up, and the mask file adds to the lists after them.
TEST_F(Mask_file_test, CommandLineWordsPresetTheMasks)
{
    reset_masks();
    Word_list_copy words({"read_set", "pipe%", "read_tag", "p2", "draft", "noshow"});
    capture_stdout([&] { parse_options(words.count(), words.data()); });
    const std::string path = scratch_file("words.mask");
    {
        FILE *f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("ON SET MY SET\n", f);
        std::fclose(f);
    }
    EXPECT_EQ(init_masks(path.c_str()), 1);
    EXPECT_EQ(set_mask.default_value, 0);
    ASSERT_EQ(set_mask.count, 2);
    EXPECT_STREQ(set_mask.names[0], "PIPE%");
    EXPECT_EQ(set_mask.values[0], 1);
    EXPECT_STREQ(set_mask.names[1], "MY SET");
    EXPECT_EQ(tag_mask.default_value, 0);
    ASSERT_EQ(tag_mask.count, 1);
    EXPECT_STREQ(tag_mask.names[0], "P2");
    EXPECT_EQ(entmask[MASK_DRAFT], 2);
    EXPECT_EQ(entmask[MASK_DRAW], 1);
    EXPECT_EQ(noshow_mask, 1);
}
