// The viewer file's encodings against bytes derived by hand: the one-point
// model in both forms, the ASCII line rules (a line ending in its comma, a
// line beginning with one, long and empty strings, negative chars) and
// their reading back, and the writer's treatment of frames without header,
// unsupported types and bodies without data.
#include "tests/gcofile/gcofile_fixture.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

// The one-point model: he_id 5, a NAME attribute P1, the point (1, 2.5, 0).
void add_one_point(Test_block &model)
{
    // Identifiers, layer and attributes are pinned here because each appears in the expected
    // record line, for instance he_id as the 5 right after #0.
    int i = model.add(GCO_POINT, create_point_xyz(1.0, 2.5, 0.0));
    Gco_data &r = model.data()[i];
    r.he_id = 5;
    r.tg_id = 0;
    r.header->layer_number = 0;
    // The second argument is the number of attribute records. Each record then lists its number, a
    // letter, the name, the value type letter, the value count and the values, so the counts must
    // match what follows them.
    r.attributes = create_attributes(1900, 1, 1001, 'k', "NAME", 't', 1, "P1");
}

// Gives up to n bytes from offset at as two-digit hex separated by spaces. The range is cut at the
// end of the data, so a file that is too short yields a shorter string and a failed comparison
// instead of a read out of bounds.
std::string hex_at(const std::string &bytes, size_t at, size_t n)
{
    std::string out;
    // Two digits, a space and the terminating null fill the four chars exactly. Without the cast
    // to unsigned char a byte such as 0xC8 could be sign-extended and print as FFFFFFC8, which
    // would be truncated.
    char two[4];
    for (size_t k = at; k < at + n && k < bytes.size(); ++k) {
        std::snprintf(two, sizeof two, "%02X ", static_cast<unsigned char>(bytes[k]));
        out += two;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

}  // namespace

// Writes the same model in each form, compares the bytes with literals, then reads both files back
// into records that must equal the one in memory.
TEST_F(Gcofile_test, OnePointModelInBothFormsIsTheHandDerivedBytesAndReadsBack)
{
    Test_block model;
    add_one_point(model);
    ASSERT_EQ(write_gco_file(path("a.gco").c_str(), 1, model.data(), 1), 0);
    EXPECT_EQ(read_file(path("a.gco")),
              "KSC GCO ,9,1,1\n#0,5,0,2,1,0,109,0,121,121,110,10,0,1,1,107,1001,4,NAME,116,1,2,P1\n1,1,2.5,0\n");

    // Modes 0 and 2 must both give the binary form; mode 1 gives the text form.
    for (int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(write_gco_file(path("b.gco").c_str(), mode, model.data(), 1), 0);
        const std::string b = read_file(path("b.gco"));
        // The size adds up as 24 bytes of file header, 69 of record header with its attribute, and
        // 28 of body: a 4-byte int and three 8-byte doubles.
        ASSERT_EQ(b.size(), 121u);
        // The 8 magic bytes are followed by the ints 9 and 1, and 3F F0 starts the double 1.0 for
        // the units.
        EXPECT_EQ(hex_at(b, 0, 18), "6B 73 63 20 67 63 6F 20 00 00 00 09 00 00 00 01 3F F0");
        // The mark # (0x23) and entity number 0 share one 4-byte word, the mark in its top byte.
        EXPECT_EQ(hex_at(b, 24, 4), "23 00 00 00");
        // Chars take a single byte in the binary form, so the 109 of the text line is just 6D
        // here.
        EXPECT_EQ(hex_at(b, 45, 1), "6D");
        // 0x3E9 is 1001, the number of the NAME attribute.
        EXPECT_EQ(hex_at(b, 70, 4), "00 00 03 E9");
        // This is the y coordinate 2.5: the body starts at 93 with an int, x is at 97 and y at
        // 105.
        EXPECT_EQ(hex_at(b, 105, 8), "40 04 00 00 00 00 00 00");
    }

    for (const char *name : {"a.gco", "b.gco"}) {
        SCOPED_TRACE(name);
        Read_block read;
        // On success the reader returns the number of entities, not zero as the writer does.
        ASSERT_EQ(read_gco_file(path(name).c_str(), &read.block), 1);
        EXPECT_EQ(read.block.read_leg_code, 10);
        EXPECT_EQ(read.block.num_ents, 1);
        EXPECT_EQ(read.block.nalloc, 5);
        expect_same_record(model.data()[0], read[0]);
    }
    EXPECT_NE(progress_text().find("gco id 0 - point entity read"), std::string::npos);
}

// Drives the writer's value operations directly, without a model, so that each line break can be
// provoked by chosen lengths. The flushes between groups make each group start on a line of its
// own.
TEST_F(Gcofile_test, AsciiLineRulesMatchTheHandWrittenLinesAndReadBack)
{
    Gco_file_writer w;
    ASSERT_EQ(open_gco_file_write(path("lines.gco").c_str(), 1, &w), 0);
    int status = 0;
    // Opening has already put the magic into the buffer, so this flush leaves it alone on the
    // first line.
    status |= flush_gco_buffer(&w);
    // The plane body of fourteen values.
    Gco_plane plane{GCO_PLANE, 0.7071067811865476, -0.7071067811865476, 0, 12.5, {100.25, -20.125, 0},
                    {0.7071067811865476, 0.7071067811865476, 0}, {-0.7071067811865476, 0.7071067811865476, 0}};
    // The plane writer reports through the status pointer; the other put calls return their
    // status, which is or-ed in so that one check covers them all.
    put_plane(&w, &plane, &status);
    status |= flush_gco_buffer(&w);
    // 5 and a string of 100 letters, then 7.
    const std::string hundred(100, 'A');
    status |= put_gco_int(&w, 5);
    // The length 100 goes out first. The letters do not fit behind "5,100," and start a new line,
    // which is full after 80, leaving 20 for the next.
    status |= put_gco_string(&w, hundred.c_str());
    status |= put_gco_int(&w, 7);
    status |= flush_gco_buffer(&w);
    // An empty string, then 7; the char 0xC8; a text with separators and a line feed.
    status |= put_gco_string(&w, "");
    status |= put_gco_int(&w, 7);
    // 0xC8 is 200, which the text form writes as the signed char value 200 - 256 = -56.
    status |= put_gco_char(&w, 0xC8);
    // The length prefix is 8 and counts the line feed, which the text form writes as a space so
    // that it cannot break the line.
    status |= put_gco_string(&w, "a,b #c\nd");
    status |= flush_gco_buffer(&w);
    // A line of exactly 80 characters, so that the next line begins with the comma.
    for (int k = 0; k < 26; ++k) status |= put_gco_int(&w, 10);
    // Twenty-six tens take 2 + 25 * 3 = 77 characters and ",12" makes 80. The following 2 no
    // longer fits, so its comma opens the next line.
    status |= put_gco_int(&w, 12);
    status |= put_gco_int(&w, 2);
    ASSERT_EQ(status, 0);
    // No flush precedes the close, so closing must write out the pending last line.
    ASSERT_EQ(close_gco_file_write(&w, 1), 0);

    std::string expected = "KSC GCO \n";
    expected += "1,0.7071067811865476,-0.7071067811865476,0,12.5,100.25,-20.125,0,\n";
    expected += "0.7071067811865476,0.7071067811865476,0,-0.7071067811865476,0.7071067811865476,0\n";
    expected += "5,100,\n" + std::string(80, 'A') + "\n" + std::string(20, 'A') + ",7\n";
    expected += "0,,7,-56,8,a,b #c d\n";
    std::string tens;
    for (int k = 0; k < 26; ++k) tens += (k ? ",10" : "10");
    expected += tens + ",12\n,2\n";
    const std::string text = read_file(path("lines.gco"));
    EXPECT_EQ(text, expected);
    // The magic line takes 9 characters, so the plane starts at offset 9. Its first line stops at
    // 65 because the next number has 18 characters and would bring it to 83.
    EXPECT_EQ(expected.find('\n', 9) - 9, 65u);

    // Read back through the reader's value operations.
    Gco_file_reader r;
    ASSERT_EQ(open_gco_file_read(path("lines.gco").c_str(), &r), 0);
    // The magic stands alone on its line here, so the next line must be loaded before the first
    // value. The later line changes are left to the read operations.
    ASSERT_EQ(fill_gco_buffer(&r), 0);
    void *read_plane = nullptr;
    ASSERT_EQ(get_plane(&r, &read_plane), 0);
    expect_same_entity(GCO_PLANE, &plane, read_plane);
    free_plane(reinterpret_cast<Gco_plane **>(&read_plane));
    int v = 0;
    char *s = nullptr;
    ASSERT_EQ(read_gco_int(&r, &v), 0);
    EXPECT_EQ(v, 5);
    ASSERT_EQ(read_gco_string(&r, &s), 0);
    EXPECT_EQ(std::string(s), hundred);
    // Each string read hands over a new allocation that the caller frees, before the pointer is
    // used for the next one.
    std::free(s);
    ASSERT_EQ(read_gco_int(&r, &v), 0);
    EXPECT_EQ(v, 7);
    ASSERT_EQ(read_gco_string(&r, &s), 0);
    EXPECT_EQ(std::string(s), "");
    std::free(s);
    ASSERT_EQ(read_gco_int(&r, &v), 0);
    EXPECT_EQ(v, 7);
    ASSERT_EQ(read_gco_char(&r, &v), 0);
    // The mask accepts the char as -56 or as 200, since both have the low byte 0xC8.
    EXPECT_EQ(v & 0xFF, 0xC8);
    ASSERT_EQ(read_gco_string(&r, &s), 0);
    EXPECT_EQ(std::string(s), "a,b #c d");
    std::free(s);
    for (int k = 0; k < 26; ++k) ASSERT_EQ(read_gco_int(&r, &v), 0);
    ASSERT_EQ(read_gco_int(&r, &v), 0);
    EXPECT_EQ(v, 12);
    ASSERT_EQ(read_gco_int(&r, &v), 0);
    EXPECT_EQ(v, 2);
    // With the values used up, a further read must fail rather than repeat the last one.
    EXPECT_NE(read_gco_int(&r, &v), 0);
    close_gco_file_read(&r);
}

TEST_F(Gcofile_test, BinaryValuesAreBigEndianAndSurviveBlockBoundaries)
{
    Gco_file_writer w;
    ASSERT_EQ(open_gco_file_write(path("b.gco").c_str(), 0, &w), 0);
    // 790 bytes of ints put the next double across the first 800-byte block.
    int status = 0;
    for (int k = 0; k < 198; ++k) status |= put_gco_int(&w, k - 100);
    status |= put_gco_double(&w, 0.1);
    status |= put_gco_char(&w, 0xC8);
    status |= put_gco_string(&w, "a\nb");
    status |= put_gco_id(&w, 16777216);
    status |= put_gco_id(&w, 3);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(close_gco_file_write(&w, 1), 0);
    const std::string b = read_file(path("b.gco"));
    // The first int is -100, stored in two's complement with the high byte first.
    EXPECT_EQ(hex_at(b, 8, 4), "FF FF FF 9C");
    // The 8 magic bytes and 198 ints of 4 bytes make 800, so the double starts at offset 800.
    EXPECT_EQ(hex_at(b, 800, 8), "3F B9 99 99 99 99 99 9A");
    EXPECT_EQ(hex_at(b, 808, 1), "C8");
    // A 4-byte length precedes the characters, and the line feed 0A is kept as it is, unlike in
    // the text form.
    EXPECT_EQ(hex_at(b, 809, 7), "00 00 00 03 61 0A 62");
    // 16777216 is 2 to the 24th and needs the top byte itself, so it is written as a plain int
    // without the mark. The id 3 leaves that byte free for 23.
    EXPECT_EQ(hex_at(b, 816, 8), "01 00 00 00 23 00 00 03");

    Gco_file_reader r;
    ASSERT_EQ(open_gco_file_read(path("b.gco").c_str(), &r), 0);
    int v = 0;
    for (int k = 0; k < 198; ++k) {
        ASSERT_EQ(read_gco_int(&r, &v), 0);
        ASSERT_EQ(v, k - 100);
    }
    double d = 0;
    ASSERT_EQ(read_gco_double(&r, &d), 0);
    EXPECT_EQ(d, 0.1);
    ASSERT_EQ(read_gco_char(&r, &v), 0);
    EXPECT_EQ(v, 0xC8);
    char *s = nullptr;
    ASSERT_EQ(read_gco_string(&r, &s), 0);
    EXPECT_EQ(std::string(s), "a\nb");
    std::free(s);
    ASSERT_EQ(read_gco_id(&r, &v), 0);
    EXPECT_EQ(v, 16777216);
    ASSERT_EQ(read_gco_id(&r, &v), 0);
    EXPECT_EQ(v, 3);
    EXPECT_NE(read_gco_int(&r, &v), 0);
    close_gco_file_read(&r);
}

TEST_F(Gcofile_test, HeaderlessEntitiesGetTheDefaultAndUnsupportedTypesBecomeZero)
{
    Test_block model;
    // This slot is left without a header; the write must create one in the model itself, which the
    // checks on the header below rely on.
    int i = model.add_slot();
    model.data()[i].he_id = 0;
    model.data()[i].tg_id = 0;
    ASSERT_EQ(write_gco_file(path("h.gco").c_str(), 1, model.data(), 1), 0);
    // The last 0 is the attribute count, and no body line follows. The 109 and 103 are the letters
    // m and g of the default realm and usage.
    EXPECT_EQ(read_file(path("h.gco")), "KSC GCO ,9,1,1\n#0,0,0,2,0,0,109,0,121,121,103,10,0,1,0\n");
    ASSERT_NE(model.data()[0].header, nullptr);
    EXPECT_EQ(model.data()[0].header->usage, 'g');
    EXPECT_EQ(model.data()[0].header->realm, 'm');

    Test_block unsupported;
    // The missing body does no harm here, because the type is set to 0 and the write still returns
    // 0.
    unsupported.add(5, nullptr);
    const std::string err = capture_stderr([&] {
        EXPECT_EQ(write_gco_file(path("u.gco").c_str(), 1, unsupported.data(), 1), 0);
    });
    EXPECT_EQ(unsupported.data()[0].header->entity_type, 0);
    EXPECT_NE(progress_text().find("Unsupported entity id 0 - Design Instance"), std::string::npos);
    // The fifth number is the entity type, now 0, where the point of the first test has 1.
    EXPECT_NE(read_file(path("u.gco")).find("\n#0,0,100,2,0,7,"), std::string::npos);
    EXPECT_NE(err.find("Write errors found - see progress file"), std::string::npos);
    EXPECT_EQ(report_gco_write("x", 0, 1, 1), GCO_WRITE_INCOMPLETE);
}

TEST_F(Gcofile_test, BodyWithoutDataFailsTheWriteAndLeavesNoFile)
{
    // One of three points, at index, has no body. A null message means that the code from
    // report_gco_write is checked instead of the error text, so the code of -1 in the viewer cases
    // is not compared.
    struct Case {
        int index;
        bool viewer;
        int code;
        const char *message;
    };
    const Case cases[] = {
        {2, false, GCO_WRITE_NOTHING, nullptr},
        {2, true, -1, "  VWR write failure during part output\n"},
        {0, false, GCO_WRITE_NOTHING, nullptr},
        {0, true, -1, "  Failure to write entities to VWR file\n"},
    };
    for (const Case &c : cases) {
        // The trace number joins both settings: 21 is index 2 with the viewer on, 0 is index 0
        // without it.
        SCOPED_TRACE(c.index * 10 + c.viewer);
        Test_block model;
        for (int k = 0; k < 3; ++k) model.add(GCO_POINT, k == c.index ? nullptr : create_point_xyz(k, 0, 0));
        translator_options.viewer = c.viewer;
        // Cleared in each round, since exactly one error is expected per failed write.
        translator_options.write_errors = 0;
        const std::string out = path("fail.gco");
        std::string err = capture_stderr([&] { EXPECT_NE(write_gco_file(out.c_str(), 1, model.data(), 3), 0); });
        EXPECT_FALSE(plat_path_exists(out.c_str()));
        EXPECT_EQ(translator_options.write_errors, 1);
        if (c.message) {
            EXPECT_NE(err.find(c.message), std::string::npos) << err;
            EXPECT_NE(progress_text().find(c.message), std::string::npos);
            // Only a failure at the last point comes after others have been output, so only then
            // is the part reported as incomplete.
            if (c.index == 2) {
                EXPECT_NE(err.find("  Not all of part has been output\n"), std::string::npos);
            }
        } else {
            EXPECT_EQ(report_gco_write(out.c_str(), -1, c.index + 1, 0), c.code);
        }
    }
    // The options are global and the last case leaves the viewer on.
    translator_options.viewer = 0;
    // An empty model is refused, and leaves no file at all: an empty one
    // would pass for a made output.
    translator_options.write_errors = 0;
    EXPECT_NE(write_gco_file(path("empty.gco").c_str(), 0, nullptr, 0), 0);
    EXPECT_EQ(translator_options.write_errors, 1);
    EXPECT_FALSE(plat_path_exists(path("empty.gco").c_str()));
    const std::filesystem::path folder = std::filesystem::path(path("empty.gco")).parent_path();
    // Searching backwards from position 0 can match only at the start of the name, so this asserts
    // that no file with the .ks_ prefix stays behind in the folder.
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        EXPECT_NE(entry.path().filename().string().rfind(".ks_", 0), 0u) << entry.path();
}

TEST_F(Gcofile_test, TextFormAppendsToTheTargetOnlyWhileAskedTo)
{
    Test_block model;
    add_one_point(model);
    const std::string out = path("append.gco");
    for (bool append : {false, true}) {
        SCOPED_TRACE(append);
        // The old text is put back in each round, so that replacing and appending give different
        // results.
        write_file(out, "earlier text\n");
        Scoped_env env("KS_APPEND_TO_CONFIRM_FILE", append ? "1" : nullptr);
        reset_gco_file_state();  // the environment is read at the start of a run
        ASSERT_EQ(write_gco_file(out.c_str(), 1, model.data(), 1), 0);
        const std::string text = read_file(out);
        // The two checks are opposites: in each round one start of the text must be found and the
        // other must not.
        EXPECT_EQ(text.rfind("KSC GCO ", 0) == 0, !append) << text;
        EXPECT_EQ(text.rfind("earlier text\nKSC GCO ", 0) == 0, append) << text;
    }
    // The binary form always starts the file afresh.
    write_file(out, "earlier text\n");
    Scoped_env env("KS_APPEND_TO_CONFIRM_FILE", "1");
    reset_gco_file_state();
    ASSERT_EQ(write_gco_file(out.c_str(), 0, model.data(), 1), 0);
    // The lower-case magic marks the binary form; at position 0 it shows that the earlier text is
    // gone.
    EXPECT_EQ(read_file(out).rfind("ksc gco ", 0), 0u);
}

TEST_F(Gcofile_test, ForcedUnitsAndDebugLevelReachTheFileHeader)
{
    Test_block model;
    model.add(GCO_POINT, create_point_xyz(0, 0, 0));
    // The units differ from the forced unit, so the 25.4 in the header can only come from
    // forced_unit.
    translator_options.units = 1000.0;
    {
        Scoped_env debug("PUTGCODEBUG", "20005");
        reset_gco_file_state();  // the environment is read at the start of a run
        gco_file_write_options.forced_unit = 2;
        gco_progress_globals.debug = 1;
        ASSERT_EQ(write_gco_file(path("inch.gco").c_str(), 1, model.data(), 1), 0);
    }
    // Nineteen characters reach just past the line feed to the # of the first record, so anything
    // added to the header line would show.
    EXPECT_EQ(read_file(path("inch.gco")).substr(0, 19), "KSC GCO ,9,1,25.4\n#");
    EXPECT_NE(progress_text().find("DEBUG put gco debug level 20005"), std::string::npos);
    Read_block read;
    ASSERT_EQ(read_gco_file(path("inch.gco").c_str(), &read.block), 1);
    // Reading takes the units from the file header, replacing the 1000 set above.
    EXPECT_EQ(translator_options.units, 25.4);
}

TEST_F(Gcofile_test, MaskAndColourRecordAttributesAreWrittenWithTheirFixedCounts)
{
    // A mask held with one value slot and a colour record of three slots:
    // the file carries 2 and 8 values, which the reader requires.
    Test_block model;
    int i = model.add(GCO_POINT, create_point_xyz(0, 0, 0));
    model.data()[i].attributes =
        create_attributes(1900, 2, ATTR_VIEW_VISIBILITY, 'u', "MASK", 'i', 1, 9, ATTR_COLOUR_RECORD, 'u', "RGB", 'i',
                          3, 1, 2, 3);
    ASSERT_EQ(write_gco_file(path("m.gco").c_str(), 1, model.data(), 1), 0);
    const std::string text = read_file(path("m.gco"));
    EXPECT_NE(text.find("117,1,4,MASK,105,2,9,0,0,117,2,3,RGB,\n105,8,1,2,"), std::string::npos) << text;
    EXPECT_NE(text.find(",0,0,0,0,0\n1,0,0,0\n"), std::string::npos) << text;
    Read_block read;
    ASSERT_EQ(read_gco_file(path("m.gco").c_str(), &read.block), 1);
    const Gco_attribute &mask = read[0].attributes->records[0];
    EXPECT_EQ(mask.count, 2);
    EXPECT_EQ(mask.values[0].i, 9);
    const Gco_attribute &rgb = read[0].attributes->records[1];
    EXPECT_EQ(rgb.count, 8);
    EXPECT_EQ(rgb.values[1].i, 2);
    // The slots beyond the three given values are filled with zeros up to the fixed count of 8.
    for (int k = 3; k < 8; ++k) EXPECT_EQ(rgb.values[k].i, 0);

    // A debug level of 20000 or less is no level: no line.
    Scoped_env debug("PUTGCODEBUG", "20000");
    reset_gco_file_state();
    // The switch is on as in the test before, so the absence of the line is due to the level
    // alone.
    gco_progress_globals.debug = 1;
    ASSERT_EQ(write_gco_file(path("n.gco").c_str(), 1, model.data(), 1), 0);
    EXPECT_EQ(progress_text().find("DEBUG put gco debug level"), std::string::npos);
}

TEST_F(Gcofile_test, WriterAndImageBuilderAgreeOnEveryLineBreakAndTheReaderFollows)
{
    // Sequences of ints, doubles and strings of every length around the
    // line's 80 characters, written by the writer and by the builder.
    uint32_t state = 12345;
    // A linear congruential generator with a fixed seed repeats the same sequence in every run. It
    // relies on the wrap of 32-bit unsigned arithmetic, and the shift drops the low bits, which
    // have short periods.
    auto next = [&state](uint32_t n) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % n;
    };
    for (bool ascii : {true, false}) {
        for (int round = 0; round < 30; ++round) {
            SCOPED_TRACE(round);
            Gco_file_writer w;
            const std::string file = path("seq.gco");
            ASSERT_EQ(open_gco_file_write(file.c_str(), ascii ? 1 : 0, &w), 0);
            Gco_file_image image(ascii);
            // The writer puts the magic in when it opens the file; the builder has to be told.
            image.magic();
            struct Item {
                int kind;
                int i;
                double d;
                std::string s;
            };
            std::vector<Item> items;
            int status = 0;
            for (int k = 0; k < 40; ++k) {
                // Braced initialisers are evaluated left to right, so the draws keep a fixed
                // order. The cast comes before the subtraction because an unsigned result would
                // wrap below zero; the ints run from -100000 to 99999.
                Item it{static_cast<int>(next(3)), static_cast<int>(next(200000)) - 100000, next(1000) / 7.0, ""};
                if (it.kind == 2) {
                    // A quarter of the strings have 0 to 2 characters, the rest up to 169, enough
                    // to run over more than one line.
                    size_t n = next(4) == 0 ? next(3) : next(170);
                    // About one character in five is a comma, so the reader must go by the length
                    // and not by the separators.
                    for (size_t c = 0; c < n; ++c) it.s += static_cast<char>(next(5) == 0 ? ',' : 'a' + next(26));
                }
                items.push_back(it);
                if (it.kind == 0) {
                    status |= put_gco_int(&w, it.i);
                    image.i(it.i);
                } else if (it.kind == 1) {
                    status |= put_gco_double(&w, it.d);
                    image.d(it.d);
                } else {
                    status |= put_gco_string(&w, it.s.c_str());
                    image.s(it.s);
                }
            }
            ASSERT_EQ(status, 0);
            ASSERT_EQ(close_gco_file_write(&w, 1), 0);
            ASSERT_EQ(read_file(file), image.bytes());

            Gco_file_reader r;
            ASSERT_EQ(open_gco_file_read(file.c_str(), &r), 0);
            // The file carries no type marks for these values, so they must be read in the order
            // and with the types they were written.
            for (const Item &it : items) {
                if (it.kind == 0) {
                    int v = 0;
                    ASSERT_EQ(read_gco_int(&r, &v), 0);
                    EXPECT_EQ(v, it.i);
                } else if (it.kind == 1) {
                    double v = 0;
                    ASSERT_EQ(read_gco_double(&r, &v), 0);
                    // The tolerance is relative, since the decimal text may lose the last bits;
                    // for 0 it is zero and the match must be exact.
                    EXPECT_NEAR(v, it.d, 1e-15 * std::fabs(it.d));
                } else {
                    char *s = nullptr;
                    ASSERT_EQ(read_gco_string(&r, &s), 0);
                    EXPECT_EQ(std::string(s), it.s);
                    std::free(s);
                }
            }
            close_gco_file_read(&r);
        }
    }
}
