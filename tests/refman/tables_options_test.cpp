// tolbrek's attribute tables and helpers, and its options: the codes its
// names map to (where they differ from the shared tables), the attributes
// that are updated in place rather than refused, mask bits, XML escaping,
// folder listings, the option words and the options table.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gco/library.h"
#include "gcofile/gcofile.h"
#include "refman/refman.h"
#include "tests/support/block_builder.h"
#include "tests/support/options_fixture.h"
#include "tests/support/program_runner.h"

using namespace refman;

namespace {

// The texts of every attribute of the code on the record.
std::vector<std::string> texts_of(Gco_data *data, int index, int code)
{
    // An entity without attributes has a null list, which the loop condition turns into an empty
    // result. The texts are copied in stored order, so a result stays valid when the attributes
    // change later.
    std::vector<std::string> texts;
    const Gco_attributes *list = data[index].attributes;
    for (int i = 0; list && i < list->count; ++i)
        if (list->records[i].code == code && list->records[i].value_type == 't')
            texts.push_back(list->records[i].values[0].t);
    return texts;
}

}  // namespace

TEST(RefmanTables, TextNamesMapToTolbreksCodes)
{
    // The flag column tells whether the call marked the name as known: 'k' when it did, 'u' when
    // the starting value was left or written again. A name without a row of its own, like
    // "anything", falls back to the free code 44444.
    struct Case {
        const char *name;
        int code;
        char flag;  // after a call that starts with 'u'
    } cases[] = {
        {"TAG", 1001, 'u'},
        {"PART_FILENAME", 33300005, 'u'},
        {"FILEOWNER_X", 33300000, 'u'},
        {"LAST_FILESAVETIME", 33300001, 'u'},
        {"OLD_ICEM_SRC", 44444, 'u'},      // the shared table's ICEM_SRC row is not tolbrek's
        {"EXT_GCO_FILE", 21003, 'k'},
        {"MATERIAL_FAMILY", 60007, 'u'},
        {"MATERIAL_TEXTURE_IMAGE", 46240, 'u'},
        {"NGID", 21115, 'k'},
        {"REFASSYNAME", 21101, 'k'},       // shared rows stay
        {"SELECTION_SET_7", 44447, 'k'},
        {"SHAPE_NAME_A", 1021, 'k'},
        {"anything", 44444, 'u'},
    };
    for (const Case &c : cases) {
        // Set anew for every name. Otherwise the 'k' from EXT_GCO_FILE would still be there when
        // MATERIAL_FAMILY, which must give 'u', is looked up.
        char flag = 'u';
        EXPECT_EQ(text_attribute_code(c.name, &flag), c.code) << c.name;
        EXPECT_EQ(flag, c.flag) << c.name;
    }
}

TEST(RefmanTables, IntNamesAndTheirLookup)
{
    Test_block b;
    const int p = add_point(b, 0, 0, 0);
    // The flag is the one stored on the attribute, which need not be the one passed in: every call
    // below passes 'k', yet PART_FILESIZE ends up with 'u'.
    struct Case {
        const char *name;
        int code;
        char flag;
    } cases[] = {
        {"KS_ATTR_FILESAVETIME", 33300001, 'k'},
        {"PART_FILESIZE", 33300006, 'u'},
        {"KS_ATTR_READ_LEG_CODE", 30313, 'k'},
        {"MATERIAL_GUMID", 44444, 'k'},   // the FILESIZE row stands in its place
        {"SOMETHING", 44444, 'k'},
    };
    // Counts up by one per row, so a value tells which row stored it. PART_FILESIZE is the second
    // row, hence the 2 expected from the lookup further down.
    int value = 1;
    for (const Case &c : cases) {
        // The last two rows both end up under 44444 on the same point and both are accepted: the
        // free code may repeat, while the table's own codes may not.
        ASSERT_EQ(add_named_int_attribute(b.data(), p, c.name, value, 'k'), 0) << c.name;
        const Gco_attributes *list = b.data()[p].attributes;
        // A new attribute goes to the end of the list, so the last record is the one just added.
        // The list is fetched again in each round because adding may have moved it.
        const Gco_attribute &a = list->records[list->count - 1];
        EXPECT_EQ(a.code, c.code) << c.name;
        EXPECT_EQ(a.known, c.flag) << c.name;
        ++value;
    }
    int got = 0;
    char flag = 0;
    EXPECT_EQ(get_named_int_attribute(b.data(), p, "PART_FILESIZE", &got, &flag), 1);
    EXPECT_EQ(got, 2);
    EXPECT_EQ(flag, 'u');
    // An unknown name has code 0, which nothing carries.
    EXPECT_EQ(get_named_int_attribute(b.data(), p, "SOMETHING", &got, &flag), 0);
    // The shared rule for a code present already: refused.
    EXPECT_EQ(add_named_int_attribute(b.data(), p, "KS_ATTR_FILESAVETIME", 9, 'k'), -2);
}

TEST(RefmanTables, FileNameReplacesAndNgidGrowsInPlace)
{
    Test_block b;
    const int d = b.add(GCO_DETAIL, create_detail(0));
    ASSERT_EQ(add_named_text_attribute(0, b.data(), d, "REFASSYNAME", "C:\\a.prt"), 0);
    // A second REFASSYNAME succeeds like the first, and the list still holds one text: the new
    // path has taken the place of the old.
    EXPECT_EQ(add_named_text_attribute(0, b.data(), d, "REFASSYNAME", "C:\\b.prt"), 0);
    EXPECT_EQ(texts_of(b.data(), d, 21101), std::vector<std::string>{"C:\\b.prt"});
    ASSERT_EQ(add_named_text_attribute(0, b.data(), d, "NGID", "a"), 0);
    EXPECT_EQ(add_named_text_attribute(0, b.data(), d, "NGID", "b"), 0);
    // The newer text goes in front, separated by a colon: "b" added to "a" gives "b:a" in a single
    // attribute.
    EXPECT_EQ(texts_of(b.data(), d, 21115), std::vector<std::string>{"b:a"});
    // Other codes: refused twice, free names repeat.
    ASSERT_EQ(add_named_text_attribute(0, b.data(), d, "MPARTNAME", "a.prt"), 0);
    EXPECT_EQ(add_named_text_attribute(0, b.data(), d, "MPARTNAME", "b.prt"), -2);
    EXPECT_EQ(add_named_text_attribute(0, b.data(), d, "OWNER", "x"), 0);
    EXPECT_EQ(add_named_text_attribute(0, b.data(), d, "OWNER", "y"), 0);
    EXPECT_EQ(texts_of(b.data(), d, 44444).size(), 2u);

    // Lookup: TAG first, NGID by a part of the name, free names by name.
    add_tag_attribute(b.data(), d, "axle");
    char *tag = get_named_text_attribute(b.data(), d, "TAG");
    // MY_NGID was never added. The lookup finds the NGID attribute because the asked name contains
    // that word.
    char *ngid = get_named_text_attribute(b.data(), d, "MY_NGID");
    char *owner = get_named_text_attribute(b.data(), d, "OWNER");
    EXPECT_STREQ(tag, "axle");
    EXPECT_STREQ(ngid, "b:a");
    // Two OWNER texts are stored, and the lookup by name stops at the first, "x".
    EXPECT_STREQ(owner, "x");
    std::free(tag);
    std::free(ngid);
    std::free(owner);
    // A name that is not there gives null, not an empty text, so callers must test the result
    // before using it.
    EXPECT_EQ(get_named_text_attribute(b.data(), d, "ALIAS"), nullptr);
}

TEST(RefmanTables, ClearedEntityIsMarkedDeleted)
{
    Test_block b;
    const int p = add_point(b, 1, 2, 3);
    add_named_text_attribute(0, b.data(), p, "OWNER", "x");
    // Clearing keeps the record and its header in the array and only empties them: the type
    // becomes 0, the entity pointer null and both ids GCO_ID_DELETED. Indices of other entities
    // therefore do not shift.
    EXPECT_EQ(refman::clear_entity(b.data(), p), 0);
    EXPECT_EQ(b.data()[p].he_id, GCO_ID_DELETED);
    EXPECT_EQ(b.data()[p].tg_id, GCO_ID_DELETED);
    ASSERT_NE(b.data()[p].header, nullptr);
    EXPECT_EQ(b.data()[p].header->entity_type, 0);
    EXPECT_EQ(b.data()[p].entity, nullptr);
    // An index below zero is turned away with -1 before any record is touched.
    EXPECT_EQ(refman::clear_entity(b.data(), -1), -1);
}

TEST(RefmanTables, MaskBitsAndTheMaskAttribute)
{
    unsigned char bits[2] = {0, 0};
    bits[0] = 0x01;
    // Bits are counted from the high end of each byte: bit n lies in byte n / 8 under the mask
    // 0x80 >> (n % 8). Bit 7 is thus 0x01 of the first byte, bit 0 is 0x80 of it, and bit 8 is
    // 0x80 of the second.
    EXPECT_NE(test_mask_bit(7, bits), 0);
    EXPECT_EQ(test_mask_bit(0, bits), 0);
    set_mask_bit(8, bits);
    EXPECT_EQ(bits[1], 0x80);
    set_mask_bit(0, bits);
    EXPECT_EQ(bits[0], 0x81);
    clear_mask_bit(7, bits);
    // Clearing bit 7 takes away 0x01 only. The 0x80 set for bit 0 has to stay, so 0x81 becomes
    // 0x80.
    EXPECT_EQ(bits[0], 0x80);

    // The attribute owns the mask: freeing the block frees it (the
    // sanitizers' leak check sees a mask left behind), and a copy is deep.
    Test_block b;
    const int p = add_point(b, 0, 0, 0);
    unsigned char *mask = static_cast<unsigned char *>(std::calloc(2, 1));
    set_mask_bit(3, mask);
    EXPECT_EQ(add_visibility_mask_attribute(b.data(), p, 9, &mask), 0);
    // The call takes the address of the pointer so that it can null it: after success the
    // attribute owns the mask and the caller has nothing left to free.
    EXPECT_EQ(mask, nullptr);
    unsigned char *second = static_cast<unsigned char *>(std::calloc(2, 1));
    // One record holds at most one such mask. The refused call does not take the second one over,
    // so it must be freed here.
    EXPECT_EQ(add_visibility_mask_attribute(b.data(), p, 9, &second), -2);
    std::free(second);
    const Gco_attribute &a = b.data()[p].attributes->records[0];
    EXPECT_EQ(a.code, 1);
    EXPECT_STREQ(a.name, "VIEW ENT VIS BITMASK");
    // The first value is the number of flags and the second the mask itself. Nine flags fill one
    // byte and one bit of the next, which is why the masks here have two bytes.
    EXPECT_EQ(a.values[0].i, 9);
    EXPECT_NE(test_mask_bit(3, a.values[1].mask), 0);
}

TEST(RefmanTables, XmlEscapingIsComplete)
{
    // The rows cover more than the five XML special characters. The byte 0x92 is written as an
    // apostrophe, and carriage return and line feed become numeric references, since a parser
    // would otherwise normalize them. Other bytes above 0x7f, like the UTF-8 pair in the last row,
    // pass unchanged.
    struct Case {
        const char *text;
        const char *written;
    } cases[] = {
        {"a<b&\"c\"", "a&lt;b&amp;&quot;c&quot;"},
        {"it's \x92x\x92", "it&apos;s &apos;x&apos;"},
        {"a>b\r\nc", "a&gt;b&#13;&#10;c"},
        {"plain \xc3\xa9", "plain \xc3\xa9"},
    };
    for (const Case &c : cases) {
        char *buffer = nullptr;
        size_t size = 0;
        FILE *f = open_memstream(&buffer, &size);
        write_xml_escaped(f, c.text);
        // open_memstream promises a valid buffer and size only after a flush or close, so the
        // stream is closed before they are read. The buffer then belongs to the caller.
        std::fclose(f);
        EXPECT_EQ(std::string(buffer, size), c.written) << c.text;
        std::free(buffer);
    }
}

TEST(RefmanTables, FolderListingsAndPathPieces)
{
    Scratch_dir dir("refman_listing");
    for (const char *name : {"a.icem", "b.icem", "c.ICEM", "d.txt"}) write_file(dir.file(name), "x");
    // A folder whose name fits the pattern is listed like a file, so callers must expect folders
    // among the results.
    mkdir(dir.file("sub.icem").c_str(), 0755);

    char **bare = list_matching_files((dir.path + "/*.icem").c_str());
    std::vector<std::string> names;
    // The list ends with a null pointer, and no match gives a null list instead of an empty one,
    // hence both tests in the loop condition.
    for (char **p = bare; p && *p; ++p) names.push_back(*p);
    // Directory order is not defined, so the names are sorted before they are compared. c.ICEM is
    // absent because the pattern distinguishes upper and lower case.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.icem", "b.icem", "sub.icem"}));
    free_name_list(bare);

    char **full = nullptr;
    list_directory(dir.path.c_str(), &full, "d.*");
    ASSERT_NE(full, nullptr);
    // list_directory gives names with their folder, while list_matching_files above gives them
    // bare.
    EXPECT_EQ(std::string(full[0]), dir.file("d.txt"));
    EXPECT_EQ(full[1], nullptr);
    free_name_list(full);
    list_directory(dir.path.c_str(), &full, "*.none");
    // The variable still held the freed list of the call before, so this also shows that a search
    // without a match overwrites the output with null.
    EXPECT_EQ(full, nullptr);
    EXPECT_EQ(list_matching_files((dir.path + "/missing/*").c_str()), nullptr);

    EXPECT_EQ(path_stem("C:\\parts\\wheel.CATPart"), "wheel");
    EXPECT_EQ(path_extension("C:\\parts\\wheel.CATPart"), ".CATPart");
    // The dot belongs to a folder, not to the last part of the path, so there is no extension.
    EXPECT_EQ(path_extension("/a.b/noext"), "");
    EXPECT_EQ(side_file_name("/out/assy.vwr", ".missing_files.txt"), "/out/assy.missing_files.txt");
    // With an extension the ending replaces it, as in the line above. Without one it is appended,
    // and the dot in out.d is left alone.
    EXPECT_EQ(side_file_name("/out.d/assy", ".processed.csv"), "/out.d/assy.processed.csv");
}

// A listing whose name array cannot be made or grown says which, and gives
// no list: every allocation of the listing is failed in turn.
TEST(RefmanTables, FolderListingWithoutRoomSaysWhichArrayFailed)
{
    Scratch_dir dir("refman_listing_room");
    // Appended, not joined: g++ 12 warns falsely on a literal joined to a temporary.
    for (int k = 0; k < 150; ++k) write_file(dir.file(std::string("p").append(std::to_string(k)).append(".icem")), "x");
    bool first_array = false, grown_array = false;
    // Round n makes the nth allocation of the listing fail. The rounds go on until n exceeds the
    // number of allocations a full listing makes, so every one has failed once by then.
    for (long n = 1;; ++n) {
        // An upper limit, so that a listing that fails in every round ends the test instead of
        // looping forever.
        ASSERT_LT(n, 1000) << "the listing never succeeded";
        char **list = nullptr;
        gco_alloc_fail_countdown = n;
        const std::string screen = capture_stdout([&] { list = list_matching_files((dir.path + "/*.icem").c_str()); });
        // The countdown reaches 0 only if the failing allocation was really asked for. Anything
        // left over means that the listing finished undisturbed.
        const bool failed = gco_alloc_fail_countdown == 0;
        // Switched off before the checks, so that a leftover count cannot make a later allocation
        // fail.
        gco_alloc_fail_countdown = 0;
        if (!failed) {
            size_t count = 0;
            for (char **p = list; p && *p; ++p) ++count;
            EXPECT_EQ(count, 150u);
            free_name_list(list);
            break;
        }
        EXPECT_EQ(list, nullptr) << n;
        // rfind with position 0 tests for a prefix. The two prefixes exclude each other, as one
        // has "(" where the other has "realloc". Results are collected over all rounds because a
        // given round can show at most one kind, and which n hits which array is not fixed here.
        first_array |= screen.rfind("FindFirstFile failed (", 0) == 0;
        grown_array |= screen.rfind("FindFirstFile failed realloc (", 0) == 0;
    }
    EXPECT_TRUE(first_array);
    EXPECT_TRUE(grown_array);
}

// ---- options ----------------------------------------------------------------------------------------------

namespace {

class Tolbrek_options : public Options_fixture {
protected:
    Refman_settings settings{};
    // Receives the file name given with progress_file. It stays null if the word is not used, and
    // std::free accepts that.
    char *progress = nullptr;
    void SetUp() override
    {
        Options_fixture::SetUp();
        init_refman_settings(&settings);
    }
    void TearDown() override
    {
        free_refman_settings(&settings);
        std::free(progress);
        // The viewer-file options are global and would otherwise carry over from one test to the
        // next.
        reset_gco_file_state();
        Options_fixture::TearDown();
    }
    // Puts the program name and the two paths in front, so a test lists only the words it is
    // about. The copy of the words is kept in a member, so they outlive the call until the next
    // parse().
    int parse(std::vector<std::string> words)
    {
        words.insert(words.begin(), {"tolbrek", "/in/a.rms", "/out/a.vwr"});
        list = std::make_unique<Word_list_copy>(words);
        return parse_tolbrek_options(list->count(), list->data(), translator_options.mask, &progress, &settings);
    }
    // Only the settings go back to their defaults. The global option structures are not touched
    // here.
    void restart()
    {
        free_refman_settings(&settings);
        init_refman_settings(&settings);
    }
    // The options table rows after the shared ones.
    std::string own_rows()
    {
        print_tolbrek_options(translator_options.mask, &settings);
        const std::string text = progress_text();
        // The row named here is the last of the shared ones. If it cannot be found the whole text
        // is returned, so the failing comparison shows what was printed.
        const size_t at = text.find("| system_groups |");
        return at == std::string::npos ? text : text.substr(text.find('\n', at) + 1);
    }
    std::unique_ptr<Word_list_copy> list;
};

}  // namespace

TEST_F(Tolbrek_options, WordsGiveTheirSettings)
{
    // The rows show several rules at once. Letter case does not matter (Fsols, NO_V5). A process
    // count of 0 is raised to 1, and one that is no number leaves the default 8. gco_files_delete
    // does not undo an earlier gco_files_merge. config_edf writes the same slot as
    // config_edf_icem, so the later b.cfg wins.
    struct Case {
        std::vector<std::string> words;
        bool (*holds)(const Refman_settings &);
    } cases[] = {
        {{}, [](const Refman_settings &s) {
             return s.read_materials == 1 && s.max_processes == 8 && s.iges_mode == 1 && s.edf_mode == 2 &&
                    s.gco_files == 0 && !s.material_file && !s.variant;
         }},
        {{"Fsols", "NO_V5", "no_icem", "no_iges", "edf_iges", "no_stl"},
         [](const Refman_settings &s) {
             return s.fsols && !s.read_v5 && !s.read_icem && s.iges_mode == 0 && s.edf_mode == 1 && !s.read_stl;
         }},
        {{"gco_files_merge", "gco_files_delete", "gco_files_keep"},
         [](const Refman_settings &s) { return s.gco_files == GCO_FILES_MERGE; }},
        {{"max_processes", "0"}, [](const Refman_settings &s) { return s.max_processes == 1; }},
        {{"max_processes", "abc"}, [](const Refman_settings &s) { return s.max_processes == 8; }},
        {{"max_processes", "3"}, [](const Refman_settings &s) { return s.max_processes == 3; }},
        {{"dont_read_materials", "READ_MATERIALS", "x.xml"},
         [](const Refman_settings &s) { return s.read_materials == 1 && s.material_file && std::string(s.material_file) == "x.xml"; }},
        {{"dont_read_materials", "read_material"},
         [](const Refman_settings &s) { return s.read_materials == 1 && !s.material_file; }},
        {{"variant", "Open", "variant_clean", "list_variants"},
         [](const Refman_settings &s) { return s.variant && std::string(s.variant) == "Open" && s.variant_clean && s.list_variants; }},
        {{"config_edf_icem", "a.cfg", "config_edf", "b.cfg", "config_iges", "c.cfg"},
         [](const Refman_settings &s) {
             return std::string(s.configs->slots[CONFIG_IGES]) == "c.cfg" && std::string(s.configs->slots[CONFIG_ICEM]) == "b.cfg";
         }},
        {{"reference_only", "reference_directory", "/refs", "dont_copy_parts", "use_vwr_cmd_files", "include_vis_mask"},
         [](const Refman_settings &s) {
             return s.reference_only && std::string(s.reference_directory) == "/refs" && s.dont_copy_parts && s.use_cmd_files &&
                    s.include_vis_mask;
         }},
        // Core keywords that are not tolbrek's: no effect, no value taken.
        {{"read2d", "layer", "gco_files_multi"}, [](const Refman_settings &s) { return s.gco_files == GCO_FILES_MULTI; }},
    };
    for (const Case &c : cases) {
        // Each row must start from the defaults: a variant or material file left by the row before
        // would falsify the next check.
        restart();
        EXPECT_EQ(parse(c.words), 0);
        std::string joined;
        for (const std::string &w : c.words) joined += w + " ";
        EXPECT_TRUE(c.holds(settings)) << joined;
    }
    // The last row held read2d, which the parser passes over, so the shared option keeps its 0.
    // That "layer" took no value is seen from gco_files_multi still having its effect.
    EXPECT_EQ(translator_options.read2d, 0);

    // The viewer-file words: exact forms only, and a tolerance only above 0.
    parse({"VWR_PREP", "ascii"});
    // Written in capitals the word is not recognized, unlike tolbrek's own keywords, while "ascii"
    // after it still is.
    EXPECT_EQ(gco_file_write_options.viewer_prep, 0);
    EXPECT_EQ(gco_file_write_options.ascii_form, 1);
    parse({"vwr_prep", "0.5", "force_units_inch"});
    EXPECT_EQ(gco_file_write_options.viewer_tolerance, 0.5);
    // The number is taken as the value of vwr_prep and is no obstacle to the word behind it:
    // force_units_inch still sets the unit code 2.
    EXPECT_EQ(gco_file_write_options.forced_unit, 2);
    // The core's keywords work, progress_file among them.
    parse({"progress_file", "/tmp/p.log", "noinfo"});
    EXPECT_STREQ(progress, "/tmp/p.log");
    EXPECT_EQ(gco_progress_globals.info, 0);

    // Built by hand because parse() would add the paths. With the program name alone, input and
    // output are missing and the result is 25.
    list = std::make_unique<Word_list_copy>(std::vector<std::string>{"tolbrek"});
    EXPECT_EQ(parse_tolbrek_options(1, list->data(), translator_options.mask, &progress, &settings), 25);
}

// A keyword's value word is a value: after one of tolbrek's own keywords
// took it, it is no progress word; after a core keyword took it, it still
// is, as the core's walk has it.
TEST_F(Tolbrek_options, ValueWordsAreNoProgressWordsOnceTaken)
{
    struct Case {
        std::vector<std::string> words;
        // The state expected of the three progress switches afterwards. With no word against them,
        // header and info are 1 and debug is 0.
        int header, info, debug;
    } cases[] = {
        {{"output_materials", "noinfo", "variant", "debug"}, 1, 1, 0},
        {{"mask", "noheader", "noinfo"}, 0, 0, 0},
        {{"read_material", "debug", "max_processes", "noheader"}, 1, 1, 0},
        {{"fsols", "debug"}, 1, 1, 1},
    };
    for (const Case &c : cases) {
        restart();
        // The row with noheader turns the header off and the next one expects it on again.
        // restart() resets only the settings, so the parser itself has to put the switches back at
        // its start.
        ASSERT_EQ(parse(c.words), 0);
        SCOPED_TRACE(c.words[0]);
        EXPECT_EQ(gco_progress_globals.header, c.header);
        EXPECT_EQ(gco_progress_globals.info, c.info);
        EXPECT_EQ(gco_progress_globals.debug, c.debug);
    }
}

TEST_F(Tolbrek_options, TableRowsForDefaultsAndChoices)
{
    open_progress("opts.log", false);
    parse({});
    // The whole block is compared, so the order of the rows, the column widths and the closing
    // rule count as well. The default table has no gco_files row, since none of those words was
    // given.
    EXPECT_EQ(own_rows(),
              "| binary        | ON                 | Produce BINARY GCO file          |\n"
              "| v5            | ON                 | Read v5 data                     |\n"
              "| icem          | ON                 | Read icem data                   |\n"
              "| iges          | V5                 | Read iges data using V5          |\n"
              "| edf           | ICEM               | Read edf data using ICEM         |\n"
              "| stl           | ON                 | Read stl data                    |\n"
              "| read_materials| read_materials     | Read materials                   |\n"
              "| max_processes | 8                  | Maximum number processes         |\n"
              "| current_variant_transform | ON     | Apply current variant transforms |\n"
              "+---------------+--------------------+----------------------------------+\n\n");

    // own_rows() cuts at the first system_groups row it finds, so the second table needs a log of
    // its own; behind the first one it would not be seen.
    open_progress("opts2.log", false);
    restart();
    parse({"gco_files_merge", "gco_files_delete", "gco_files_keep", "vwr_prep", "ascii", "iges_icem", "no_edf"});
    const std::string rows = own_rows();
    // Here the rows are searched for one by one, so their order is not tested. Merging and keeping
    // are separate choices and give two gco_files rows.
    for (const char *row : {"| ascii         | ON                 | Produce ASCII GCO file           |\n",
                            "| vwr_prep      | ON (default tol)   | Prepare rendering data           |\n",
                            "| iges          | ICEM               | Read iges data using ICEM        |\n",
                            "| edf           | OFF                | Dont read edf data               |\n",
                            "| gco_files     | MERGE              | Merge created subnode GCO files  |\n",
                            "| gco_files     | KEEP               | Delete created subnode GCO files |\n"})
        EXPECT_NE(rows.find(row), std::string::npos) << row << rows;

    // In XML the same rows are elements of the options section.
    open_progress("opts.xml", true);
    // Printed directly, because own_rows() looks for a marker in the form of the text table. The
    // settings of the parse above still apply, which is why ASCII and merge appear again.
    print_tolbrek_options(translator_options.mask, &settings);
    const std::string xml = progress_text();
    EXPECT_NE(xml.find("Produce ASCII GCO file"), std::string::npos) << xml;
    EXPECT_NE(xml.find("Merge created subnode GCO files"), std::string::npos);
    EXPECT_NE(xml.find("</ks_options>"), std::string::npos);
}

// ---- command words ----------------------------------------------------------------------------------------

TEST(PartCommands, CommandLinesAndCommandFilesHoldTheSameWords)
{
    // Only words with a space are put in quotes; &, | and the apostrophe stay bare. The
    // redirection follows the last word without a space, and an empty one leaves out the >
    // altogether.
    struct Case {
        refman::Part_command command;
        const char *line;
    } cases[] = {
        {{{"/inst/bin/trelmo.cmd", "RereRE_Read", "-i", "/my parts/a&b.icem", "-o", "/out/a&b.icem.vwr", "confirm", "9"},
          "/out/a&b.icem.vwr_screen.log"},
         "/inst/bin/trelmo.cmd RereRE_Read -i \"/my parts/a&b.icem\" -o /out/a&b.icem.vwr confirm 9>/out/a&b.icem.vwr_screen.log"},
        {{{"/bin/tool", "x|y", "it's"}, "/o u t/s.log"}, "/bin/tool x|y it's>\"/o u t/s.log\""},
        {{{"/bin/tool", "a b", "c"}, ""}, "/bin/tool \"a b\" c"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(refman::join_part_command(&c.command), c.line);
        // Splitting must undo joining exactly. The first row is the delicate one: in "confirm
        // 9>/out/..." the 9 has to come back as a word of its own, not as the number of an output
        // stream.
        const refman::Part_command back = refman::split_part_command(c.line);
        EXPECT_EQ(back.words, c.command.words) << c.line;
        EXPECT_EQ(back.redirect, c.command.redirect) << c.line;
    }
    // A redirection written apart from its name.
    const refman::Part_command apart = refman::split_part_command("/bin/tool a > out.log");
    // Spaces around the > are allowed on reading although joining never writes them, and neither
    // the sign nor the file name ends up among the words.
    EXPECT_EQ(apart.words, (std::vector<std::string>{"/bin/tool", "a"}));
    EXPECT_EQ(apart.redirect, "out.log");
}

TEST(PartCommands, StartResultsFollowTheReasonAStartFailed)
{
    Scratch_dir dir("part_command_starts");
    const std::string text = dir.file("plain.txt");
    write_file(text, "not a program\n");
    // The file must be executable, so that the start gets past the permission check and fails on
    // the content. That is the difference between 105 here and 104 for a program that does not
    // exist.
    chmod(text.c_str(), 0755);
    struct Case {
        std::string program;
        int result;
    } cases[] = {{dir.file("missing"), 104}, {text, 105}};
    for (const Case &c : cases) {
        const refman::Part_command command{{c.program, "x"}, ""};
        refman::Part_process_slot slot{-1, 0, 0, 0, 0};
        // The same start is tried with both values of the third argument, since the reason for a
        // failure has to come back the same way in either case.
        EXPECT_EQ(refman::start_process(&command, 0, 1, &slot), c.result) << c.program;
        EXPECT_EQ(refman::start_process(&command, 0, 0, &slot), c.result) << c.program;
    }
    // Over the length limit nothing starts.
    const refman::Part_command longest{{"/bin/true", std::string(32768, 'x')}, ""};
    refman::Part_process_slot slot{-1, 0, 0, 0, 0};
    EXPECT_EQ(refman::start_process(&longest, 0, 0, &slot), -1);
    EXPECT_EQ(slot.pid, 0);
}
