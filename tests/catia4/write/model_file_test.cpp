// The writer state of a new model: header texts with a fixed clock, the
// unit-dependent model dimension, temporary names and their exclusive
// creation.
#include "catia4/write/driver/model_file.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/resource.h>
#include <ctime>
#include <string>
#include <vector>

#include "catia4/write/catia_write.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/driver/startpart.h"
#include "catia4/write/driver/write_driver.h"
#include "catia4/write/elements/drawing_elements.h"
#include "catia4/write/write_options.h"
#include "gco/attributes.h"
#include "gco/entities.h"
#include "gco/topology.h"
#include "platform/platform.h"
#include "tests/support/block_builder.h"
#include "tests/support/cat_model_builder.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"

namespace {

// Exercises the state a new CATIA V4 model starts from and what is left on disk and in the
// progress text when writing succeeds or fails. The fixture gives each test a reset writer,
// default options, an open progress file and a fixed local clock, so that date fields can be
// compared exactly. Most of the state checked is global: tests set catia_write_options, call the
// writer, then read catia_writer, the progress text or the file system. Where the temporary
// directory matters, the environment variable is set first and read_catia_write_environment is
// called before the model is opened. The later tests write whole models from a small block of
// entities and look at the result boxes.
class Model_file_test : public Progress_fixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first because the progress file is opened on top of it; TearDown
        // goes through the same layers in reverse.
        Progress_fixture::SetUp();
        reset_catia_write_state();
        set_catia_write_option_defaults();
        open_progress("progress.txt", false);
        // 2026-03-05 14:07:09 local time.
        struct tm t {};
        // The year counts from 1900 and the month from 0, so 126 and 2 mean March 2026.
        t.tm_year = 126;
        t.tm_mon = 2;
        t.tm_mday = 5;
        t.tm_hour = 14;
        t.tm_min = 7;
        t.tm_sec = 9;
        // A negative value makes mktime work out daylight saving for the zone of the machine, so
        // the clock reads 14:07:09 wherever the test runs.
        t.tm_isdst = -1;
        plat_fix_local_time(mktime(&t));
    }
    void TearDown() override
    {
        plat_fix_local_time(-1);
        reset_catia_write_state();
        Progress_fixture::TearDown();
    }
};

// Takes exactly n characters, so a field that has no terminator, or that holds a zero byte, is
// compared in full.
std::string bytes(const char *p, int n) { return std::string(p, size_t(n)); }

TEST_F(Model_file_test, HeaderTextsWithAFixedClock)
{
    Scoped_env temp("KSC_TEMP_DIR", scratch_file("").c_str());
    // Must follow the Scoped_env: the directory is expected to come from the variable as it stands
    // at this call.
    read_catia_write_environment();
    struct Case {
        int mvs, v3;
        const char *version;
        std::string tag, version_text;
    };
    // With no version given the release reads 1.5 and is repeated behind a leading 4, as 4.1.5;
    // the version 2.1 gives RELEASE 2.1 and 4.2.1 in the same way. A set mvs changes both the tag
    // and the version text, while catiav3 changes the text alone.
    const Case cases[] = {
        {0, 0, nullptr, "\xC1\xE2\xC3\xC9", "CATIA SOLUTIONS V4      RELEASE 1.5 4.1.5 "},
        {0, 0, "2.1", "\xC1\xE2\xC3\xC9", "CATIA SOLUTIONS V4      RELEASE 2.1 4.2.1 "},
        {0, 1, nullptr, "\xC1\xE2\xC3\xC9", "  CATIA VERSION 3           RELEASE 2.1         "},
        {1, 0, nullptr, "\xC4\xC1\xE3\xC1",
         "\xC3\xC1\xE3\xC9\xC1\x40\xE2\xD6\xD3\xE4\xE3\xC9\xD6\xD5" "S V4      RELEASE 1.5 FR 4.1.5 "},
    };
    for (const Case &c : cases) {
        catia_write_options.mvs = c.mvs;
        catia_write_options.catiav3 = c.v3 ? CATIAV3_ON : 0;
        catia_write_options.version = c.version;
        // The same global writer is opened again for each case without a reset between them, so a
        // field left over from the case before would show up as a mismatch.
        ASSERT_EQ(init_model_writer(25.4, 400.0), 0);
        EXPECT_EQ(bytes(catia_writer.format_tag, 4), c.tag);
        EXPECT_EQ(bytes(catia_writer.blank_field, 2), "\x40\x40");
        EXPECT_EQ(bytes(catia_writer.creation_date, 14), "\xF2\xF6\x4B\xF0\xF6\xF4\xF1\xF4\x4B\xF0\xF7\x4B\xF0\xF9");
        // The date is a two-digit year, a point and the day of the year, followed directly by the
        // time: 5 March is day 31 + 28 + 5 = 64, which gives 26.064 and then 14.07.09. The copy
        // holds plain characters, except with mvs, where it equals the first field byte for byte.
        EXPECT_EQ(bytes(catia_writer.creation_date_copy, 14),
                  c.mvs ? bytes(catia_writer.creation_date, 14) : "26.06414.07.09");
        // version_length bounds the text, so trailing blanks count in the comparison.
        EXPECT_EQ(std::string(catia_writer.version_text, size_t(catia_writer.version_length)), c.version_text);
        EXPECT_DOUBLE_EQ(catia_writer.unit_factor, 25.4);
        EXPECT_DOUBLE_EQ(catia_writer.model_size, 400.0);
        EXPECT_EQ(catia_writer.lists[1].capacity, 1000);
        EXPECT_EQ(catia_writer.n_temp_paths, 6);
        // Names are numbered from 1 and the array from 0, so index 2 holds the T3 name. Only the
        // beginning is compared, because the rest of the name is made unique.
        EXPECT_EQ(std::string(catia_writer.temp_paths[2]).rfind(scratch_file("/T3"), 0), 0u);
        // Opening the writer only chooses the names; the files themselves are made later by
        // open_model_temp_files.
        EXPECT_FALSE(plat_path_exists(catia_writer.temp_paths[0]));
    }
    EXPECT_NE(progress_text().find("Using temporary directory : " + scratch_file("")), std::string::npos);
}

// The solide mode is armed (negative) from the options when the model is
// opened, before any solid is written; a CATIA V3 model has none.
TEST_F(Model_file_test, ModelOpenArmsTheSolideMode)
{
    struct Case {
        int option, v3, mode;
    };
    // The last case shows that catiav3 wins over the option: SOLIDE_ON alone gives -3, but
    // together with catiav3 the mode is 0.
    const Case cases[] = {{SOLIDE_ON, 0, -3}, {SOLIDV_ON, 0, -2}, {0, 0, 0}, {SOLIDE_ON, 1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.option * 10 + c.v3);
        catia_write_options.solide = c.option;
        catia_write_options.catiav3 = c.v3 ? CATIAV3_ON : 0;
        // A leftover positive mode, different from each expected value, so that the cases
        // expecting 0 also prove that the open writes the field.
        catia_writer.solide = 3;
        ASSERT_EQ(init_model_writer(1.0, 10000.0), 0);
        EXPECT_EQ(catia_writer.solide, c.mode);
    }
}

// Symbol names are numbered within a model: every model opened in a run
// names its first symbol from 0 again.
TEST_F(Model_file_test, ModelOpenNumbersTheSymbolsFromZero)
{
    // Any count other than 0 will do; it stands for symbols named by an earlier model of the run.
    set_symbol_counter(7);
    ASSERT_EQ(init_model_writer(1.0, 10000.0), 0);
    EXPECT_EQ(symbol_counter(), 0);
}

// Neither KSC_TEMP_DIR nor TEMP: the system's directory, taken back from a
// unique name made there.
TEST_F(Model_file_test, SystemTemporaryDirectory)
{
    // A null value takes the variable out of the environment for the length of the test, so
    // neither of the two can supply the directory.
    Scoped_env none_a("KSC_TEMP_DIR", nullptr);
    Scoped_env none_b("TEMP", nullptr);
    read_catia_write_environment();
    // Set after the environment was read and still expected to count, since the system's directory
    // is looked up only when it is needed.
    Scoped_env system("TMPDIR", scratch_file("sys").c_str());
    char out[4096];
    EXPECT_EQ(std::string(system_temp_directory(out, sizeof out)), scratch_file("sys"));
    ASSERT_EQ(init_model_writer(1.0, 10000.0), 0);
    EXPECT_EQ(std::string(catia_writer.temp_paths[0]).rfind(scratch_file("sys") + "/T1", 0), 0u);
    // The newline in the expected text pins the end of the path, so a unique name still attached
    // to the directory would not match.
    EXPECT_NE(progress_text().find("Using temporary directory : " + scratch_file("sys") + "\n"), std::string::npos);
}

TEST_F(Model_file_test, TemporaryFilesAreCreatedExclusively)
{
    Scoped_env temp("KSC_TEMP_DIR", scratch_file("").c_str());
    read_catia_write_environment();
    ASSERT_EQ(init_model_writer(1.0, 10000.0), 0);
    // Something placed under the fourth name makes the open fail there.
    ASSERT_EQ(plat_create_file_exclusive(catia_writer.temp_paths[3]), 0);
    // The first three files have been created by the time the fourth name is refused, and they
    // stay on disk until remove_temp_record_files is called.
    EXPECT_EQ(open_model_temp_files(), 314);
    // The blocking file belongs to the test and is removed here, which leaves the fourth name
    // missing for the next call.
    plat_remove_file(catia_writer.temp_paths[3]);
    // The fourth and fifth are not there to remove.
    EXPECT_EQ(remove_temp_record_files(), 98);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(plat_path_exists(catia_writer.temp_paths[i]));

    // A name without the trailing run of X characters has nothing to replace and is refused.
    char name[64] = "abc";
    EXPECT_EQ(plat_make_unique_name(name), -1);
    std::string templ = scratch_file("T1XXXXXX");
    // The names are rewritten in place, so each needs its own writable buffer with a terminator
    // added.
    std::vector<char> a(templ.begin(), templ.end()), b(templ.begin(), templ.end());
    a.push_back('\0');
    b.push_back('\0');
    ASSERT_EQ(plat_make_unique_name(a.data()), 0);
    // Creating the first file claims its name, so the second name, made from the same template,
    // has to come out different.
    ASSERT_EQ(plat_create_file_exclusive(a.data()), 0);
    ASSERT_EQ(plat_make_unique_name(b.data()), 0);
    EXPECT_STRNE(a.data(), b.data());
    // The file exists already, so an exclusive open must fail instead of emptying or sharing it.
    EXPECT_EQ(plat_fopen_exclusive_rw(a.data()), nullptr);
}

// The CATIA V4 interface calls that this writer answers itself, and the
// tolerance line of a new model at debug level 21.
TEST_F(Model_file_test, InterfaceCallsAnsweredByTheWriter)
{
    // Each status starts at a value other than the expected one, so a call that left it untouched
    // would fail the check.
    int status = 0;
    dataset_allocate_stub(&status);
    EXPECT_EQ(status, -1);
    status = 0;
    replace_model_stub(&status);
    EXPECT_EQ(status, -1);
    status = 0;
    end_model_session(&status);
    EXPECT_EQ(status, -1);
    // Ones on entry make the zeros below proof that all five tolerances are written.
    double tol[5] = {1, 1, 1, 1, 1};
    status = 1;
    get_model_tolerances(&tol[0], &tol[1], &tol[2], &tol[3], &tol[4], &status);
    EXPECT_EQ(status, 0);
    for (double t : tol) EXPECT_EQ(t, 0.0);

    FILE *slot = nullptr;
    // The directory nosuch does not exist, so the open fails, and the slot must still be null for
    // a caller that tests it.
    EXPECT_EQ(open_binary_output(scratch_file("nosuch/m.model").c_str(), &slot), -1);
    EXPECT_EQ(slot, nullptr);
    ASSERT_EQ(open_binary_output(scratch_file("m.model").c_str(), &slot), 0);
    ASSERT_NE(slot, nullptr);
    fclose(slot);
    EXPECT_TRUE(plat_path_exists(scratch_file("m.model").c_str()));

    Scoped_env temp("KSC_TEMP_DIR", scratch_file("").c_str());
    read_catia_write_environment();
    // Both debug settings have to be in place before the open, because the tolerance line is
    // printed while the model is being opened.
    catia_write_options.debug_level = 21;
    gco_progress_globals.debug = 1;
    // Starts at 1 so that the 0 expected for a path with no earlier model must have been stored by
    // the call.
    int replaced = 1;
    ASSERT_EQ(open_catia_model(scratch_file("d.model").c_str(), "t", 10000.0, 1.0, &replaced), 0);
    EXPECT_EQ(replaced, 0);
    EXPECT_NE(progress_text().find("tolcv 0.000000 tolpt 0.000000 tolin 0.000000 sag 0.000000 dist 0.000000\n"),
              std::string::npos)
        << progress_text();
    // The model is opened but not closed here, so its temporary files are removed directly.
    remove_temp_record_files();
}

TEST_F(Model_file_test, ModelDimensionByUnits)
{
    struct Case {
        double units;
        int smart;
        double mdim;
        int mdim_unit;
        double dimension, soltol;
    };
    // Without a given dimension the result is 10000 in units of 1.0, 400 in inches and 10 in units
    // of 1000; smart makes it 100 inches, which is 100 * 25.4 = 2540 in units of 1.0. Units of
    // 25.0 are treated like 25.4. A given dimension with unit -1 is taken as it stands, otherwise
    // it is converted: 20 inches become 508, and 254 mm become 10 inches. The tolerance is 0.25
    // divided by the units, but a round 0.01 for inches, where the division would give about
    // 0.00984.
    const Case cases[] = {
        {1.0, 0, 0, -1, 10000.0, 0.25},       {25.4, 0, 0, -1, 400.0, 0.01},
        {25.4, 1, 0, -1, 100.0, 0.01},        {1000.0, 0, 0, -1, 10.0, 0.25 / 1000.0},
        {1.0, 1, 0, -1, 2540.0, 0.25},        {25.0, 0, 0, -1, 400.0, 0.01},
        {1.0, 0, 500.0, -1, 500.0, 0.25},     {25.4, 0, 20.0, MDIM_UNIT_INCH, 20.0, 0.01},
        {1.0, 0, 20.0, MDIM_UNIT_INCH, 508.0, 0.25}, {25.4, 0, 254.0, MDIM_UNIT_MM, 10.0, 0.01},
    };
    for (const Case &c : cases) {
        // The call stores soltol in the options and a case may set mdim there, so the defaults are
        // put back before each case.
        set_catia_write_option_defaults();
        translator_options.smart = c.smart;
        if (c.mdim > 0) {
            catia_write_options.mdim = MDIM_ON;
            catia_write_options.mdim_value = c.mdim;
            catia_write_options.mdim_unit = c.mdim_unit;
        }
        EXPECT_DOUBLE_EQ(settle_model_dimension(c.units), c.dimension) << c.units << " " << c.mdim;
        EXPECT_DOUBLE_EQ(catia_write_options.soltol, c.soltol) << c.units;
    }
    // A start part gives its dimension, converted to the model's units; a
    // start part of other units is warned about, and only the inch warning
    // is followed by an empty warning line: both forms end in one blank line.
    struct Part_case {
        const char *unit;
        double part_units, part_dimension, model_units, dimension;
    };
    // The two cases are the same length seen from both sides: 40 * 25.4 = 1016 and 1016 / 25.4 =
    // 40.
    const Part_case parts[] = {{"inch", 25.4, 40.0, 1.0, 1016.0}, {"mm", 1.0, 1016.0, 25.4, 40.0}};
    for (const Part_case &c : parts) {
        SCOPED_TRACE(c.unit);
        set_catia_write_option_defaults();
        translator_options.smart = 0;
        Cat_model_image start = cat_new_model("START", 0);
        // The start part's units are read from byte 1208 of the model and its dimension from byte
        // 1216.
        cat_set_model_real(start, 1208, c.part_units);
        cat_set_model_real(start, 1216, c.part_dimension);
        const std::string part = scratch_file(std::string(c.unit) + ".model");
        ASSERT_TRUE(cat_write_bytes(part, cat_model_block_bytes(start)));
        ASSERT_EQ(stp_open(part.c_str()), 0);
        const std::string warning =
            std::string("Warning: Start part units of ") + c.unit + " inconsistent with model !";
        // The progress text keeps growing through the test, so only what is added after this point
        // is compared.
        const size_t before = progress_text().size();
        std::string out = capture_stdout([&] { EXPECT_DOUBLE_EQ(settle_model_dimension(c.model_units), c.dimension); });
        EXPECT_NE(out.find(warning), std::string::npos);
        EXPECT_EQ(progress_text().substr(before), "\n" + warning + "\n\n");
        // In its own units the part's dimension is taken as it stands.
        out = capture_stdout([&] { EXPECT_DOUBLE_EQ(settle_model_dimension(c.part_units), c.part_dimension); });
        EXPECT_EQ(out, "");
        // The start part is closed within the round, so the next one is opened with none in place.
        stp_close();
    }
}

TEST_F(Model_file_test, EdgeWorkFieldsAreClearedOnEdgesInUse)
{
    Gco_edge used{}, vacant{};
    // Nonzero values that differ by position show both a field that was missed and one that was
    // changed on the vacant record.
    for (int k = 0; k < 4; ++k) used.reserved[k] = vacant.reserved[k] = k + 1;
    Gco_entity_header edge_header{};
    edge_header.entity_type = GCO_EDGE;
    // Both records carry the same edge header, so the vacant id alone decides which one is left
    // untouched.
    Gco_data records[2] = {{0, 0, &edge_header, nullptr, nullptr, &used},
                           {GCO_ID_VACANT, 0, &edge_header, nullptr, nullptr, &vacant}};
    clear_edge_work_fields(records, 2);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(used.reserved[k], 0);
        EXPECT_EQ(vacant.reserved[k], k + 1);
    }
}

}  // namespace

namespace {

// A sub-part model whose file cannot be put together (here: the file size
// limit of the process lets every record stream through but not the whole
// model) is removed, and its result box says that nothing was stored.
TEST_F(Model_file_test, SubpartWhoseCloseFailsIsReportedAsNotWritten)
{
    Scoped_env temp("KSC_TEMP_DIR", scratch_file("").c_str());
    read_catia_write_environment();
    Test_block b;
    for (int k = 0; k < 300; ++k) add_point(b, k, 2 * k, 0);
    const auto write = [&](const std::string &path, int *written) {
        // The path goes in through a writable, terminated buffer because the writer takes a plain
        // char pointer.
        std::vector<char> name(path.begin(), path.end());
        name.push_back('\0');
        char title[96] = "SUB";
        int errors = 0, replaced = 0;
        *written = 0;
        return write_catia_model(name.data(), title, 10000.0, 1, 0, &b.block, written, &errors, &replaced);
    };
    int written = 0;
    const std::string whole = scratch_file("whole.model");
    // A first run without a limit proves that the block can be written and gives the full size
    // from which the limit is derived.
    ASSERT_EQ(write(whole, &written), 0);
    ASSERT_EQ(written, 300);
    const long size = long(std::filesystem::file_size(whole));
    // Keeps the limit of size - 2000 above 2000 bytes, so that it cannot become negative or
    // trivially small.
    ASSERT_GT(size, 4000);
    const std::string cut = scratch_file("cut.model");
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a write passes the limit; ignored, the write
    // fails with an error that the writer can report.
    void (*handler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = saved;
    // Only the soft limit is lowered, so the process may raise it again afterwards without special
    // rights.
    limit.rlim_cur = rlim_t(size - 2000);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const size_t from = progress_text().size();
    const std::string screen = capture_stdout([&] { write(cut, &written); });
    // Restored before anything is checked, because the limit applies to all files the process
    // writes, the progress file included.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, handler);
    EXPECT_NE(last_model_status, 0);
    EXPECT_FALSE(plat_path_exists(cut.c_str()));
    const std::string said = progress_text().substr(from);
    // Since the file is removed, the box has to report a failure and not an incomplete model.
    EXPECT_EQ(said.find("Incomplete CATIA"), std::string::npos) << said;
    EXPECT_NE(said.find("Failure to write file data to CATIA"), std::string::npos) << said;
}

}  // namespace

namespace {

// A model whose passes failed with nothing written reports once, whatever
// its kind.
TEST_F(Model_file_test, ModelThatWroteNothingReportsOnce)
{
    Scoped_env temp("KSC_TEMP_DIR", scratch_file("").c_str());
    read_catia_write_environment();
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        Test_block b;
        // The two ends lie only 0.0005 apart, and the checks below expect that no element comes
        // out of this string.
        const double close[6] = {0, 0, 0, 0.0005, 0, 0};
        b.add(GCO_STRING, create_line_string(close));
        const std::string path = scratch_file("nothing" + std::to_string(kind) + ".model");
        std::vector<char> name(path.begin(), path.end());
        name.push_back('\0');
        char title[96] = "NOTHING";
        int written = 0, errors = 0, replaced = 0;
        const size_t from = progress_text().size();
        capture_stdout([&] {
            // The call itself returns 0 even though nothing was written; the count and the box
            // carry that news.
            EXPECT_EQ(write_catia_model(name.data(), title, 10000.0, kind, 0, &b.block, &written, &errors, &replaced),
                      0);
        });
        EXPECT_EQ(written, 0);
        const std::string said = progress_text().substr(from);
        size_t boxes = 0;
        // Searching on from one place past each hit counts every occurrence, so a second box would
        // be seen.
        for (size_t at = said.find("* Failure to write file data to CATIA *"); at != std::string::npos;
             at = said.find("* Failure to write file data to CATIA *", at + 1))
            ++boxes;
        EXPECT_EQ(boxes, 1u) << said;
        EXPECT_FALSE(plat_path_exists(path.c_str()));
    }
}

// A detail's name is made from its whole TAG text, so that the shortening
// takes blanks and underscores out before the name is cut.
TEST_F(Model_file_test, DetailNamesComeFromTheWholeTag)
{
    Scoped_env temp("KSC_TEMP_DIR", scratch_file("").c_str());
    read_catia_write_environment();
    Test_block b;
    // Blanks and underscores go first, leaving MYDETAILNAMELONGX and MYDETAILNAMELONGY; cut to 16
    // characters, both become MYDETAILNAMELONG and clash. Cutting first would leave "my detail
    // name_l" and so the shorter MYDETAILNAMEL, which the message below would not match.
    for (const char *tag : {"my detail name_long_x", "my detail name_long_y"}) {
        const int p = add_point(b, 0, 0, 0, 'g');
        const int d = add_detail(b, {p});
        ASSERT_EQ(add_tag_attribute(b.data(), d, tag), 0);
    }
    const std::string path = scratch_file("details.model");
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    char title[96] = "DETAILS";
    int written = 0, errors = 0, replaced = 0;
    capture_stdout([&] {
        // A name clash is only reported; the model is still written and the call returns 0.
        EXPECT_EQ(write_catia_model(name.data(), title, 10000.0, 0, 1, &b.block, &written, &errors, &replaced), 0);
    });
    EXPECT_NE(progress_text().find("Detail name clash MYDETAILNAMELONG: name cannot be used\n"), std::string::npos)
        << progress_text();
}

}  // namespace
