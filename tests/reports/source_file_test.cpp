// Source-file attributes, the feature audit file, the search path and the
// trimming of unused entity slots.
#include "reports/reports.h"
#include "tests/support/block_builder.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace {

// Checks the report functions that depend on the world outside the model: a model file's name,
// size and save time, environment variables, and the audit file on disk. Most tests take one path:
// set a variable with Scoped_env, call reset_report_state so that it is read, call the function,
// then look at the result and the progress text. That order matters, because a variable changed
// after the reset is not seen until the next one. The options and the audit stream are globals
// that outlive a test. The last test needs none of this and trims a hand-built entity block.
class Source_file : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        reset_report_state();
        open_progress("progress.log", false);
        // A path given as an option wins over the environment, so one left here by another test
        // would hide the variables these tests set.
        translator_options.search_path = nullptr;
    }
    std::string write_file(const std::string &name, const std::string &text)
    {
        std::string p = scratch_file(name);
        // Binary mode keeps the bytes as given, so the file size equals the text length and a
        // "\r\n" stays two characters. The stream closes on return, before the caller uses the
        // path.
        std::ofstream out(p, std::ios::binary);
        out << text;
        return p;
    }
};

// Returns the record inside the entity's own attribute list, or null when the code is absent. The
// position has no value until find_attribute returns 0, so it is not used before that check.
const Gco_attribute *find(Test_block &b, int id, int code)
{
    int position;
    if (find_attribute(b.data(), id, code, &position) != 0) return nullptr;
    return &b.data()[id].attributes->records[position];
}

// The result tells three outcomes apart: 1 when the attributes were added, 0 when the entity
// already had them, and -1 for a null name or a file that does not exist.
TEST_F(Source_file, FileAttributesAreAddedOnce)
{
    Scoped_env format("KS_TIME_DATE", "%Y-%m-%d");
    reset_report_state();  // the environment is read at the start of a run
    std::string file = write_file("part.model", "0123456789");
    Test_block b;
    int design = b.add(GCO_DESIGN, create_design(GCO_CREATE_DESIGN, "MODEL", 6, 0, 0, 1.0));
    EXPECT_EQ(add_file_attributes(file.c_str(), b.data(), design), 1);
    const Gco_attribute *saved = find(b, design, 33300001);
    ASSERT_NE(saved, nullptr);
    EXPECT_STREQ(saved->name, "FILESAVETIME");
    // Only the shape of the date can be tested, since the file was saved at the moment the test
    // ran.
    EXPECT_TRUE(std::regex_match(saved->values[0].t, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}"))) << saved->values[0].t;
    const Gco_attribute *name = find(b, design, 33300005);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->values[0].t, file.c_str());
    const Gco_attribute *size = find(b, design, 33300006);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->value_type, 'i');
    EXPECT_EQ(size->values[0].i, 10);
    EXPECT_EQ(size->known, 'u');
    ASSERT_NE(find(b, design, 20010904), nullptr);
    int count = b.data()[design].attributes->count;
    EXPECT_EQ(add_file_attributes(file.c_str(), b.data(), design), 0);
    EXPECT_EQ(b.data()[design].attributes->count, count);
    EXPECT_EQ(add_file_attributes(nullptr, b.data(), design), -1);
    EXPECT_EQ(add_file_attributes(scratch_file("absent").c_str(), b.data(), design), -1);
}

TEST_F(Source_file, SaveTimeWithoutFormatIsTheCalendarForm)
{
    Scoped_env format("KS_TIME_DATE", nullptr);
    reset_report_state();  // the environment is read at the start of a run
    std::string file = write_file("part.model", "x");
    Test_block b;
    int p = add_point(b, 0, 0, 0);
    ASSERT_EQ(add_file_attributes(file.c_str(), b.data(), p), 1);
    const Gco_attribute *saved = find(b, p, 33300001);
    ASSERT_NE(saved, nullptr);
    // Weekday, month, day, time and year with four blanks make 3+1+3+1+2+1+8+1+4 = 24 characters,
    // so no newline may follow. The pattern below wants two digits for the day, so the 5th must
    // read 05.
    EXPECT_EQ(std::strlen(saved->values[0].t), 24u);
    EXPECT_TRUE(std::regex_match(saved->values[0].t,
                                 std::regex("[A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}")))
        << saved->values[0].t;
}

TEST_F(Source_file, SearchPathFromTheFirstPlaceThatHasOne)
{
    Scoped_env catia("KS_CATIA_SEARCH_PATH", nullptr);
    // Semicolons separate the entries and empty pieces are dropped, so these four pieces give two
    // paths. The colon after a drive letter does not split. PDN_PATH is set as well, to show that
    // it is not reached once this variable has a value.
    Scoped_env ks("KS_SEARCH_PATH", "c:\\parts;;d:\\lib;");
    Scoped_env pdn("PDN_PATH", "never");
    reset_report_state();  // the environment is read at the start of a run
    Search_path_list list{};
    EXPECT_EQ(get_search_path("KS_CATIA_SEARCH_PATH", &list), 2);
    EXPECT_STREQ(list.entries[0], "c:\\parts");
    EXPECT_STREQ(list.entries[1], "d:\\lib");
    EXPECT_NE(progress_text().find("\nSearch paths are (in order):\n    c:\\parts\n    d:\\lib\n\n"), std::string::npos);

    std::string lines;
    for (int i = 0; i < 12; ++i) lines += "/dir" + std::to_string(i) + "\r\n";
    // When the variable names a file that exists, each line of the file is an entry, and its
    // "\r\n" is not part of the path.
    Scoped_env from_file("KS_CATIA_SEARCH_PATH", write_file("paths.txt", lines).c_str());
    reset_report_state();
    // The list still holds the two earlier entries; the result of 12, not 14, shows that a call
    // replaces them.
    EXPECT_EQ(get_search_path("KS_CATIA_SEARCH_PATH", &list), 12);  // grows past its first ten
    EXPECT_STREQ(list.entries[11], "/dir11");

    Scoped_env empty("KS_CATIA_SEARCH_PATH", write_file("empty.txt", "").c_str());
    reset_report_state();
    // An empty file ends the search with 0 entries. KS_SEARCH_PATH still holds two paths here, but
    // it is not used as a fallback.
    EXPECT_EQ(get_search_path("KS_CATIA_SEARCH_PATH", &list), 0);

    std::string option = "/opt/a;/opt/b";
    // The option is read at the call, so no reset is needed. It points into the string's buffer
    // and must be cleared before the string goes away.
    translator_options.search_path = option.data();
    EXPECT_EQ(get_search_path("KS_CATIA_SEARCH_PATH", &list), 2);
    EXPECT_STREQ(list.entries[0], "/opt/a");
    translator_options.search_path = nullptr;
    free_search_path(&list);
}

TEST_F(Source_file, LegSearchPathIsTheOneTheRunStartedWith)
{
    Scoped_env ks("KS_SEARCH_PATH", nullptr);
    Scoped_env pdn("PDN_PATH", nullptr);
    // This value names no existing file, so it is itself the single entry, unlike the list files
    // in the test above.
    Scoped_env catia("KS_CATIA_SEARCH_PATH", "/at/start");
    reset_report_state();
    Scoped_env later("KS_CATIA_SEARCH_PATH", "/changed/later");
    Search_path_list list{};
    ASSERT_EQ(get_search_path("KS_CATIA_SEARCH_PATH", &list), 1);
    EXPECT_STREQ(list.entries[0], "/at/start");
    Scoped_env unset("KS_CATIA_SEARCH_PATH", nullptr);
    ASSERT_EQ(get_search_path("KS_CATIA_SEARCH_PATH", &list), 1);
    EXPECT_STREQ(list.entries[0], "/at/start");
    reset_report_state();  // the next run takes the environment as it is then
    EXPECT_EQ(get_search_path("KS_CATIA_SEARCH_PATH", &list), 0);
    free_search_path(&list);
}

TEST_F(Source_file, NoSearchPathIsAWarning)
{
    Scoped_env ks("KS_SEARCH_PATH", nullptr);
    Scoped_env pdn("PDN_PATH", nullptr);
    reset_report_state();  // the environment is read at the start of a run
    Search_path_list list{};
    // A null name means that there is no leg variable to consult, which leaves the general
    // variables cleared above.
    EXPECT_EQ(get_search_path(nullptr, &list), 0);
    EXPECT_NE(progress_text().find("No search path defined\n"), std::string::npos);
    free_search_path(&list);
}

// A result of 0 does not mean that a stream is open: it is also the answer when no name is set.
// Code that writes records must test feature_audit_file itself.
TEST_F(Source_file, FeatureAuditFileOpensWhenNamed)
{
    {
        Scoped_env unset("KS_FEATURE_AUDIT_FILE", nullptr);
        reset_report_state();  // the environment is read at the start of a run
        feature_audit_file = nullptr;
        EXPECT_EQ(open_feature_audit_file(), 0);
        EXPECT_EQ(feature_audit_file, nullptr);
    }
    {
        Scoped_env named("KS_FEATURE_AUDIT_FILE", scratch_file("audit.txt").c_str());
        reset_report_state();  // the environment is read at the start of a run
        EXPECT_EQ(open_feature_audit_file(), 0);
        ASSERT_NE(feature_audit_file, nullptr);
        std::fclose(feature_audit_file);
        // The global must not keep pointing at a closed stream, since a non-null value is taken to
        // mean that records can be written.
        feature_audit_file = nullptr;
    }
    // Opening a file for writing does not create missing directories, so this name must fail.
    Scoped_env bad("KS_FEATURE_AUDIT_FILE", scratch_file("no/such/dir/audit.txt").c_str());
    reset_report_state();  // the environment is read at the start of a run
    EXPECT_EQ(open_feature_audit_file(), -1);
    EXPECT_NE(progress_text().find("ERROR : No feature audit file available\n"), std::string::npos);
    EXPECT_NE(progress_text().find("ERROR : Check permissions on file "), std::string::npos);
}

// The audit file the user names is a log its runs append to, opened as
// the progress file is: a link at the name is never followed and a FIFO
// there never holds the run; an existing file gets the new records after
// its own.
TEST_F(Source_file, FeatureAuditFileIsNeverWrittenThroughALinkOrAFifo)
{
    const std::string victim = write_file("victim.txt", "VICTIM\n");
    const std::string audit = write_file("kept_audit.txt", "#BODY_RECORD old\n");
    const auto read_file = [](const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ASSERT_EQ(symlink(victim.c_str(), scratch_file("link_audit.txt").c_str()), 0);
    // Nothing reads this FIFO, so a plain blocking open for writing would wait here without end.
    ASSERT_EQ(mkfifo(scratch_file("fifo_audit.txt").c_str(), 0644), 0);
    struct Case {
        const char *name;
        int result;
    } cases[] = {{"link_audit.txt", -1}, {"fifo_audit.txt", -1}, {"kept_audit.txt", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scoped_env named("KS_FEATURE_AUDIT_FILE", scratch_file(c.name).c_str());
        reset_report_state();  // the environment is read at the start of a run
        EXPECT_EQ(open_feature_audit_file(), c.result);
        // Enough records to fill a pipe that nothing reads.
        for (int k = 0; feature_audit_file && k < 400; ++k) write_body_record("part.model", k, 1, 2, 3, 4, 5);
        // Closing flushes the buffered records, which must be on disk before the files are read
        // back below.
        if (feature_audit_file) std::fclose(feature_audit_file);
        feature_audit_file = nullptr;
    }
    EXPECT_EQ(read_file(victim), "VICTIM\n");
    const std::string kept = read_file(audit);
    // Searching backwards from position 0 can match only at the very start, so this asks that the
    // old line comes first and record 0 follows it directly.
    EXPECT_EQ(kept.rfind("#BODY_RECORD old\n#BODY_RECORD part.model,0,", 0), 0u) << kept.substr(0, 80);
}

// With 10 records the limit is 10 * 5 + 1000 = 1050 slots. A block of 2000 shrinks to that, while
// one of 300 is already below it and is not enlarged.
TEST(SlotTrimming, KeepsFiveSlotsPerRecordAndAThousand)
{
    struct Case {
        int nalloc;
        int expect;
    } cases[] = {{2000, 1050}, {300, 300}};
    for (const Case &c : cases) {
        GCO_block_struct block{nullptr, 0, 0, 1};
        // Growing an empty block by n gives 2n slots, so half the wanted number is asked for: 1000
        // for 2000 and 150 for 300.
        ASSERT_EQ(grow_gco_data(&block, c.nalloc / 2), 0);
        ASSERT_EQ(block.nalloc, c.nalloc);
        for (int i = 0; i < 10; ++i) {
            block.gco_data[i].he_id = i;
            block.gco_data[i].header = create_entity_header(600, GCO_POINT, 0, 'm', 'y', 'y', 'n');
            block.gco_data[i].entity = create_point(GCO_CREATE_POINT, 1.0, 2.0, 3.0);
        }
        // The records were put straight into the slots, so the count must be set by hand before
        // the trim, which sizes the block by it.
        block.num_ents = 10;
        trim_gco_block_slots(&block);
        EXPECT_EQ(block.nalloc, c.expect);
        // The array may have moved in the trim, so the last record is reached through the block
        // again, not through an older pointer.
        EXPECT_EQ(static_cast<Gco_point *>(block.gco_data[9].entity)->z, 3.0);
        // The entities hang from the slots, so they are deleted before the array itself is freed.
        for (int i = 0; i < 10; ++i) delete_gco_entity(block.gco_data, i);
        std::free(block.gco_data);
    }
}

}  // namespace
