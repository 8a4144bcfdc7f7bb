// The names of an assembly's outputs: sub-part model files unique in the
// run and legal for CATIA V4, the names of the part-structure file, and the
// placement arithmetic of nested dittos.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "catia4/write/catia_writer.h"
#include "catia4/write/driver/assembly_outputs.h"
#include "catia4/write/driver/session_files.h"
#include "catia4/write/driver/write_driver.h"
#include "catia4/write/write_options.h"
#include "runtime/options.h"
#include "tests/support/block_builder.h"
#include "tests/support/progress_fixture.h"

namespace {

class Assembly_names : public Progress_fixture {
protected:
    Test_block b;
    Subpart_node *list = nullptr;
    Scoped_env prefix{"KS_CATIA_PREFIX", nullptr};
    Scoped_env repchar{"KS_CATIA_REPCHAR", nullptr};
    Scoped_env outchars{"KS_CATIA_OUTCHARS", nullptr};
    void SetUp() override
    {
        Progress_fixture::SetUp();
        reset_catia_write_state();
        set_catia_write_option_defaults();
        open_progress("progress.txt", false);
    }
    void TearDown() override
    {
        free_subpart_list(&list);
        reset_catia_write_state();
        Progress_fixture::TearDown();
    }
    int detail(const char *name)
    {
        const int p = add_point(b, 0, 0, 0, 'g');
        return add_detail(b, {p}, name);
    }
    std::pair<int, std::string> name(int d, double scale, int mirror = 1)
    {
        char file[SUBPART_FILE_NAME_SIZE + 8];
        const int r = name_subpart_file("out/engine.model", b.data(), d, mirror, scale, file, &list);
        return {r, file};
    }
    int nodes() const
    {
        int n = 0;
        for (Subpart_node *p = list; p; p = p->next) ++n;
        return n;
    }
};

TEST_F(Assembly_names, SubpartFilesOnePerDetailAndScale)
{
    const int bolt = detail("bolt m8");
    EXPECT_EQ(name(bolt, 1.0), (std::pair<int, std::string>{1, "out/BOLT_M8.model"}));
    ASSERT_EQ(nodes(), 1);
    EXPECT_STREQ(list->detail_name, "bolt m8");
    EXPECT_STREQ(list->file_name, "out/BOLT_M8");
    EXPECT_EQ(list->scale, 1.0);
    EXPECT_EQ(name(bolt, 2.0), (std::pair<int, std::string>{1, "out/BOLT_M8_2.model"}));
    EXPECT_EQ(name(bolt, -0.5), (std::pair<int, std::string>{1, "out/BOLT_M8_0.5.model"}));
    // Asked again (the session pass does): the earlier name, nothing added.
    EXPECT_EQ(name(bolt, 1.000001), (std::pair<int, std::string>{0, "out/BOLT_M8.model"}));
    EXPECT_EQ(nodes(), 3);

    // Two names that map to one text: the second takes its gco id.
    const int lower = detail("a.b"), upper = detail("A.B");
    EXPECT_EQ(name(lower, 1.0).second, "out/A.B.model");
    EXPECT_EQ(name(upper, 1.0), (std::pair<int, std::string>{1, "out/A.B_" + std::to_string(upper) + ".model"}));

    // No TAG: the gco id alone, and asked again a clash without a new name.
    const int bare = detail(nullptr);
    EXPECT_EQ(name(bare, 1.0), (std::pair<int, std::string>{1, "out/" + std::to_string(bare) + ".model"}));
    EXPECT_EQ(name(bare, 1.0), (std::pair<int, std::string>{0, "out/" + std::to_string(bare) + ".model"}));
    EXPECT_NE(progress_text().find("Warning: Unable to generate unique named file\n"), std::string::npos);
    EXPECT_NE(progress_text().find("INFO ASSY: TSLREF    : " + std::to_string(bolt) +
                                   " :SCALE : 2.000000 :MIRROR : no\n"),
              std::string::npos);

    char file[SUBPART_FILE_NAME_SIZE];
    int used = 0;
    Subpart_node *own = nullptr;
    EXPECT_EQ(make_unique_subpart_name(file, "", "", &used, "out/", "out/engine.model", 1234, -1, 1.0, 68, &own), 1);
    EXPECT_STREQ(file, "out/1234");
    EXPECT_EQ(used, 1);
    free_subpart_list(&own);
}

TEST_F(Assembly_names, PrefixesAndReplacements)
{
    const int bolt = detail("bolt m8");
    struct Case {
        const char *prefix, *repchar;
        int concat;
        const char *expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, 1, "out/engine.model_BOLT_M8.model"},
        {"ab", nullptr, 0, "out/ab.BOLT_M8.model"},
        {nullptr, "x", 0, "out/BOLTxM8.model"},
    };
    for (const Case &c : cases) {
        Scoped_env p("KS_CATIA_PREFIX", c.prefix), r("KS_CATIA_REPCHAR", c.repchar);
        read_catia_write_environment();
        translator_options.concat_assy = c.concat;
        free_subpart_list(&list);
        EXPECT_EQ(name(bolt, 1.0).second, c.expected);
    }
}

// The leg reads its variables once, at the start of a run: one set during a
// run counts from the next run on, and one gone by then is gone for it.
TEST_F(Assembly_names, VariablesCountFromTheStartOfTheNextRun)
{
    const auto mapped = [] {
        catia_write_options.file_type = CATIA_FILE_SESSION;
        std::string text = "A B";
        map_catia_name_chars(text.data());
        return text;
    };
    {
        Scoped_env r("KS_CATIA_REPCHAR", "x");
        EXPECT_EQ(mapped(), "A_B");
        reset_catia_write_state();
        EXPECT_EQ(mapped(), "AxB");
    }
    EXPECT_EQ(mapped(), "AxB");
    reset_catia_write_state();
    EXPECT_EQ(mapped(), "A_B");
}

TEST_F(Assembly_names, NameCharacters)
{
    struct Case {
        const char *in, *outchars;
        int mode;
        const char *out;
    };
    const Case cases[] = {
        {"wheel hub (left)  ", nullptr, CATIA_FILE_SESSION, "WHEEL_HUB__LEFT_"},
        {"A-1.2", nullptr, CATIA_FILE_SESSION, "A-1.2"},
        {"A-1.2", "-", CATIA_FILE_SESSION, "A-1_2"},
        {"A-1.2", nullptr, CATIA_FILE_PS_ASSY, "A-1.2"},
        {"a=b!", nullptr, CATIA_FILE_PS_ASSY, "A_B_"},
        {"   ", nullptr, CATIA_FILE_SESSION, "___"},
        // A ':' would name a stream of another file on Windows.
        {"A:B", nullptr, CATIA_FILE_SESSION, "A_B"},
        {"A:B", ":", CATIA_FILE_SESSION, "A_B"},
    };
    for (const Case &c : cases) {
        Scoped_env o("KS_CATIA_OUTCHARS", c.outchars);
        read_catia_write_environment();
        catia_write_options.file_type = c.mode;
        std::string text = c.in;
        map_catia_name_chars(text.data());
        EXPECT_STREQ(text.c_str(), c.out) << c.in;
    }
    for (auto [text, usable] : {std::pair<const char *, int>{"", 0}, {"#", 0}, {"#12", 0}, {"#a", 1}, {"part", 1}})
        EXPECT_EQ(is_usable_part_name(text), usable) << text;
}

TEST_F(Assembly_names, NamesThatDoNotFitAreRefused)
{
    // The whole path must fit its field; only its last component is
    // shortened by the rules, so a long directory leaves no name at all.
    const std::string dir(252, 'd');
    const int bolt = detail("bolt m8");
    char file[SUBPART_FILE_NAME_SIZE + 8];
    const int refused = subpart_names_refused;
    EXPECT_EQ(name_subpart_file((dir + "/engine.model").c_str(), b.data(), bolt, 1, 1.0, file, &list), 0);
    EXPECT_EQ(subpart_names_refused, refused + 1);
    EXPECT_NE(progress_text().find("Warning: Unable to generate unique named file\n"), std::string::npos);
    // A long name falls back on the gco id, which fits.
    const int longer = detail(std::string(80, 'n').c_str());
    EXPECT_EQ(name(longer, 1.0), (std::pair<int, std::string>{1, "out/" + std::to_string(longer) + ".model"}));
}

TEST_F(Assembly_names, ComposedPlacements)
{
    const double p[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 0, 0};
    const double d[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 5, 0};
    double r[12];
    compose_ditto_transform(p, d, r);
    const double expected[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 10, 5, 0};
    for (int k = 0; k < 12; ++k) EXPECT_NEAR(r[k], expected[k], 1e-15) << k;
    // The placement's scale stays out of the rows.
    const double scaled[12] = {2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0};
    compose_ditto_transform(scaled, d, r);
    EXPECT_NEAR(r[1], 1.0, 1e-15);
    EXPECT_NEAR(r[3], -1.0, 1e-15);
    EXPECT_NEAR(r[10], 10.0, 1e-15);  // the translation is placed, scale and all

    EXPECT_EQ(last_extension_dot("a.b/c.model"), 5);
    EXPECT_EQ(last_extension_dot("a.b\\c"), -1);
    EXPECT_EQ(last_extension_dot(nullptr), -1);
}

TEST_F(Assembly_names, StructureNames)
{
    char out[64];
    convert_ps_name("/a_b.c", out, 1);
    EXPECT_STREQ(out, "=A&B@C");
    char back[64];
    convert_ps_name(out, back, 0);
    EXPECT_STREQ(back, "/a_b.c");
    convert_ps_name("  x/y z  ", out, 1);
    EXPECT_STREQ(out, "X.Y+Z");
    {
        Scoped_env rep("CADDS_REP_CHAR", "~~");
        read_catia_write_environment();
        reset_ps_names();
        convert_ps_name("p q", out, 0);
        EXPECT_STREQ(out, "p~q");
        EXPECT_NE(progress_text().find("Warning - replacement character provided too long\n"), std::string::npos);
        EXPECT_NE(progress_text().find("          Truncated to \" ~ \"\n"), std::string::npos);
    }
    reset_ps_names();
}

// The structure check finds a placed detail's sub-part model by the detail's
// tag, also when the tag ends in blanks or is longer than the list keeps.
TEST_F(Assembly_names, StructureFindsSubpartModels)
{
    const std::string long_tag = std::string(90, 'L');
    const char *tags[] = {"bolt m8  ", long_tag.c_str()};
    const double at[3] = {0, 0, 0};
    for (const char *tag : tags) {
        const int d = detail(tag);
        add_ditto(b, d, 1.0, at);
        char file[SUBPART_FILE_NAME_SIZE + 8];
        ASSERT_EQ(name_subpart_file(scratch_file("engine.model").c_str(), b.data(), d, 1, 1.0, file, &list), 1);
        // The sub-part model is on disk, as the sub-part pass left it.
        ASSERT_TRUE(std::ofstream(file).good()) << file;
    }
    char title[] = "T";
    ASSERT_EQ(write_ps_assembly(1, scratch_file("asm.model").c_str(), title, 2, &b.block, list), 0);
    EXPECT_EQ(progress_text().find("Cannot find"), std::string::npos) << progress_text();
    EXPECT_EQ(ps_assembly_complete, 1);
}

}  // namespace
