// What a new model takes from its STARTPART after the initial records: the
// set ring and the chain of standards with their members' visualisation
// options, the subtype-38 and subtype-45 rings, and the walks that a
// damaged ring must not hang.
#include "catia4/write/catia_writer.h"
#include "catia4/write/records/model/startpart_copies.h"

#include <algorithm>
#include <cstdlib>

#include "catia4/write/catia_write.h"
#include "catia4/write/driver/startpart.h"
#include "catia4/write/records/model/standard_records.h"
#include "tests/catia4/write/records/record_test_support.h"
#include "tests/support/cat_model_builder.h"

namespace startpart_copies_test {

using namespace record_test;

// Model-section offset of byte b of header record n.
int header_byte(int n, int b) { return 80 * (n - 5) + b; }

struct Part {
    Cat_model_image m = cat_new_model("START PART", 0);
    int model = 0, set = 0, master = 0, a = 0, b = 0, r96 = 0, r95 = 0, r98 = 0, stray = 0, h38 = 0, h45 = 0;
};

// One record with a data record, alone in its ring unless linked later.
int record(Cat_model_image &m, int type, int subtype, int links, std::vector<Cat_subrecord> subs = {})
{
    if (subs.empty()) subs.push_back(cat_ident_subrecord(m, "REC     "));
    const Cat_elem_ref e = cat_add_element(m, type, subtype, links, subs);
    cat_set_ring_next(m, e.index, e.index);
    return e.index;
}

// A ring through the members in order: next in word 7, previous in word 6.
void ring(Cat_model_image &m, const std::vector<int> &members)
{
    const size_t n = members.size();
    for (size_t k = 0; k < n; ++k) {
        cat_set_ring_next(m, members[k], members[(k + 1) % n]);
        cat_set_index_word(m, members[(k + 1) % n], 6, uint32_t(members[k]));
    }
}

// The STARTPART of the standards case: standards A and B on the set's
// chain, each with one member carrying options; a set ring of a 96/0 record
// that links to a record not copied, a 98/1 and a 95/0 record; a subtype-38
// ring of three and a subtype-45 record alone.
// With stray_member, A's member links to a record that no copy moves.
Part standards_part(bool damaged_ring = false, bool stray_member = false)
{
    Part p;
    Cat_model_image &m = p.m;
    const int model = p.model = record(m, 0, 0, 0);
    const int graphic = record(m, 0, 0, 0);
    p.master = record(m, 0, 0, 2);
    const int draft = record(m, 0, 161, 0);
    const int view = record(m, 30, 128, 0);
    p.set = record(m, 0, 128, 2);
    const int axis = record(m, 8, 0, 0);
    const int plane = record(m, 83, 129, 0);
    const int window = record(m, 0, 0, 0);
    const int slots[][3] = {{12, 24, model}, {15, 72, graphic}, {13, 8, p.master}, {12, 32, draft},
                            {12, 52, view},  {12, 68, p.set},   {12, 40, axis},     {12, 44, plane},
                            {13, 60, window}, {13, 56, p.master}, {13, 16, draft},  {13, 64, draft},
                            {13, 72, axis},  {13, 76, plane},   {14, 4, view},      {14, 20, p.set}};
    for (auto w : slots) cat_set_model_word(m, header_byte(w[0], w[1]), uint32_t(w[2]));

    p.a = record(m, 0, 30, 2);
    p.b = record(m, 0, 158, 2);
    const int a1 = record(m, 0, 0, stray_member ? 1 : 0, {cat_ident_subrecord(m, "A1      "),
                                       {10384, visu_options_body({{"STDFACE ", {{"HSAG    ", 1}}}}, {}, {0.5}, {})}});
    const int b1 = record(m, 0, 0, 0,
                          {cat_ident_subrecord(m, "B1      "),
                           {10384, visu_options_body({{"STDFACE ", {{"DISPMODE", 1}, {"NSTEP   ", 1}}}}, {1}, {200.0}, {})}});
    ring(m, {p.a, a1});
    ring(m, {p.b, b1});
    // Link 2 runs set -> A -> B -> master -> set, link 1 back.
    cat_set_link(m, p.set, 2, p.a);
    cat_set_link(m, p.a, 1, p.set);
    cat_set_link(m, p.a, 2, p.b);
    cat_set_link(m, p.b, 1, p.a);
    cat_set_link(m, p.b, 2, p.master);
    cat_set_link(m, p.master, 1, p.b);
    cat_set_link(m, p.master, 2, p.set);
    cat_set_link(m, p.set, 1, p.master);

    p.stray = record(m, 0, 0, 0);
    if (stray_member) cat_set_link(m, a1, 1, p.stray);
    p.r96 = record(m, 96, 0, 1);
    cat_set_link(m, p.r96, 1, p.stray);
    p.r98 = record(m, 98, 1, 0);
    p.h38 = record(m, 0, 38, 0);
    const int m1 = record(m, 0, 0, 0), m2 = record(m, 0, 0, 0);
    ring(m, {p.h38, m1, m2});
    p.r95 = record(m, 95, 0, 1);
    cat_set_link(m, p.r95, 1, p.h38);
    ring(m, {p.set, p.r96, p.r98, p.r95});
    // A damaged set ring that never comes back to the set record.
    if (damaged_ring) ring(m, {p.r96, p.r98});
    p.h45 = record(m, 0, 45, 0);
    return p;
}

// The STARTPART of the drafts case: the current draft D (its views V1, the
// current view, and V2 numbered 2), a second draft E with its view W1
// numbered 5, and on the master workspace's ring the current plane P1, a
// plane P2 numbered 2 and a 143/0 record.
struct Draft_part {
    Part p;
    int d = 0, v1 = 0, v2 = 0, e = 0, w1 = 0, p1 = 0, p2 = 0, r143 = 0;
};

Draft_part drafts_part()
{
    Draft_part dp;
    dp.p = standards_part();
    Cat_model_image &m = dp.p.m;
    dp.d = record(m, 0, 161, 0, {cat_ident_subrecord(m, "DRAFT_D ")});
    dp.v1 = record(m, 30, 128, 0);
    dp.v2 = record(m, 30, 0, 0);
    cat_set_index_number(m, dp.v1, 1);
    cat_set_index_number(m, dp.v2, 2);
    ring(m, {dp.d, dp.v1, dp.v2});
    dp.e = record(m, 0, 33, 0, {cat_ident_subrecord(m, "DRAFT_E ")});
    dp.w1 = record(m, 30, 128, 0);
    cat_set_index_number(m, dp.w1, 5);
    ring(m, {dp.e, dp.w1});
    dp.p1 = record(m, 83, 129, 0);
    dp.p2 = record(m, 83, 129, 0);
    dp.r143 = record(m, 143, 0, 0);
    cat_set_index_number(m, dp.p1, 1);
    cat_set_index_number(m, dp.p2, 2);
    ring(m, {dp.p.master, dp.p1, dp.p2, dp.r143});
    const int slots[][3] = {{12, 32, dp.d}, {13, 16, dp.d}, {13, 64, dp.d}, {12, 52, dp.v1},
                            {14, 4, dp.v1}, {12, 44, dp.p1}, {13, 76, dp.p1}};
    for (auto w : slots) cat_set_model_word(m, header_byte(w[0], w[1]), uint32_t(w[2]));
    return dp;
}

class Startpart_copies : public Element_read_back {
protected:
    void TearDown() override
    {
        stp_close();
        Element_read_back::TearDown();
    }
    // A new model over the part; the index and data streams after the
    // initial records and the copies.
    bool open_over(const Part &p, const std::string &name)
    {
        const std::string part = scratch_file(name + ".stp");
        if (!cat_write_bytes(part, cat_model_file_bytes({p.m}))) return false;
        if (stp_open(part.c_str()) != 0) return false;
        return open_model(scratch_file(name + ".model"), 0);
    }
    static Bytes index_at(const Bytes &stream, int position)
    {
        const size_t at = 8 * size_t(position - 1);
        return Bytes(stream.begin() + long(at), stream.begin() + long(at + 8 * size_t(be16_at(stream, at))));
    }
    static int last_of_list2()
    {
        const Record_pointer_list &l = catia_writer.lists[2];
        return l.last < 0 ? 0 : l.values[l.last];
    }
    static uint32_t link(const Bytes &stream, int position, int k)
    {
        return be32_at(index_at(stream, position), size_t(36 + 4 * k)) & 0xFFFFFFu;
    }
};

TEST_F(Startpart_copies, StandardsChainSetRingAndVisualisation)
{
    gco_progress_globals.errors = gco_progress_globals.warnings = 1;
    const Part p = standards_part();
    ASSERT_TRUE(open_over(p, "standards"));
    // Its master workspace record has no draft table: the built-in one is
    // written instead.
    EXPECT_NE(progress_text().find("master work space has no draft table - not used"), std::string::npos);
    const Bytes index = record_test::stream_bytes(index_stream());
    const int a = catia_writer.current_standard;
    ASSERT_GT(a, 0);
    const int b = int(link(index, a, 2));
    ASSERT_GT(b, a);
    EXPECT_EQ(link(index, 28, 2), uint32_t(a));
    EXPECT_EQ(link(index, b, 2), 11u);
    EXPECT_EQ(link(index, 11, 1), uint32_t(b));
    EXPECT_EQ(link(index, b, 1), uint32_t(a));
    EXPECT_EQ(link(index, a, 1), 28u);
    EXPECT_EQ(display_settings[DISPLAY_FACE].shaded, 1);
    EXPECT_EQ(catia_standard_values[DISPLAY_FACE][0], 0.5);
    EXPECT_EQ(catia_standard_values[DISPLAY_FACE][3], 200.0);
    EXPECT_EQ(display_settings[DISPLAY_SKIN].shaded, 0);
    EXPECT_EQ(display_settings[DISPLAY_VOLUME].shaded, 0);

    // The set ring's three records in list 1 after the set record; the 96
    // keeps its link to a record not copied, with an error; the 95 keeps
    // its link to the subtype-38 ring's head without one.
    EXPECT_NE(progress_text().find("Error: found unknown extra pointer in set chain"), std::string::npos);
    const Record_pointer_list &l1 = catia_writer.lists[1];
    ASSERT_GE(l1.last, 3);
    const int r96 = l1.values[l1.last - 2], r95 = l1.values[l1.last];
    EXPECT_EQ(index_at(index, r96)[4], 96);
    EXPECT_EQ(link(index, r96, 1), uint32_t(p.stray));
    EXPECT_EQ(index_at(index, r95)[4], 95);
    EXPECT_EQ(link(index, r95, 1), uint32_t(p.h38));
    // The subtype-38 ring: its head and two members in list 5; the lone
    // subtype-45 record copies nothing.
    EXPECT_EQ(catia_writer.lists[5].last, 2);
    EXPECT_EQ(startpart_symbol_relocation_count(), 2);
    EXPECT_EQ(catia_writer.lists[7].last, -1);
}

TEST_F(Startpart_copies, DamagedSetRingEndsItsWalk)
{
    const Part p = standards_part(true);
    ASSERT_TRUE(open_over(p, "damaged"));
    // The walk met the 96 and 98 records once each and stopped there.
    const Record_pointer_list &l1 = catia_writer.lists[1];
    int copied = 0;
    const Bytes index = record_test::stream_bytes(index_stream());
    for (int k = 0; k <= l1.last; ++k)
        if (l1.values[k] > 44) ++copied;
    EXPECT_EQ(copied, 2);
    EXPECT_GT(catia_writer.current_standard, 0);
}

// The views and planes copied, by their numbers, with drafts written or
// not; the copied draft E opens a ring of its own in list 3.
TEST_F(Startpart_copies, DraftsViewsAndPlanesWithAndWithoutDrafts)
{
    for (int drafts : {0, 1}) {
        SCOPED_TRACE(drafts);
        const Draft_part dp = drafts_part();
        entmask[MASK_DRAFT] = drafts;
        ASSERT_TRUE(open_over(dp.p, drafts ? "with_drafts" : "without_drafts"));
        const Bytes index = record_test::stream_bytes(index_stream());
        std::vector<int> views, planes;
        int draft_rings = 0;
        const Record_pointer_list &l3 = catia_writer.lists[3], &l0 = catia_writer.lists[0];
        for (int k = 1; k <= l3.last; ++k) {
            const int at = std::abs(l3.values[k]);
            if (at <= 44) continue;
            const Bytes r = index_at(index, at);
            if (r[4] == 30) views.push_back(be16_at(r, 6));
            if (r[4] == 0 && l3.values[k] < 0) ++draft_rings;
        }
        for (int k = 0; k <= l0.last; ++k) {
            const int at = std::abs(l0.values[k]);
            if (at <= 44) continue;
            const Bytes r = index_at(index, at);
            if (r[4] == 83) planes.push_back(be16_at(r, 6));
        }
        std::sort(views.begin(), views.end());
        std::sort(planes.begin(), planes.end());
        EXPECT_EQ(draft_rings, 1);
        if (drafts) {
            EXPECT_EQ(views, (std::vector<int>{2, 3, 6}));
            EXPECT_EQ(planes, (std::vector<int>{2, 3}));
        } else {
            // The current view and plane are the initial records' already.
            EXPECT_EQ(views, (std::vector<int>{2, 5}));
            EXPECT_EQ(planes, (std::vector<int>{2}));
        }
        EXPECT_EQ(startpart_draft_name_count(), 2);
        EXPECT_STREQ(startpart_draft_name(0), "DRAFT_D");
        stp_close();
        reset_catia_write_state();
        set_catia_write_option_defaults();
    }
}

}  // namespace startpart_copies_test

namespace startpart_copies_test {

// Views copied from a STARTPART's drafts: the current draft's views take new
// sequence numbers and its current view turns into a plain view; the views
// of another draft keep their sequence numbers and their subtype 128. Over
// every view record of the new model (the initial ones included), number 1
// is held once: by the model's own view without drafts, by the draft
// written from the drawings with them.
TEST_F(Startpart_copies, ViewSequenceNumbersAndSubtypesByDraft)
{
    for (int drafts : {0, 1}) {
        SCOPED_TRACE(drafts);
        Draft_part dp = drafts_part();
        Cat_model_image &m = dp.p.m;
        const int stamped[3][2] = {{dp.v1, 701}, {dp.v2, 702}, {dp.w1, 705}};
        for (auto s : stamped) {
            const uint32_t element = cat_get_index_word(m, s[0], 5);
            cat_put_be32(m.data, 8 * (size_t(element) - 1) + 12, uint32_t(s[1]));
        }
        entmask[MASK_DRAFT] = drafts;
        ASSERT_TRUE(open_over(dp.p, drafts ? "seq_with_drafts" : "seq_without_drafts"));
        const Bytes index = record_test::stream_bytes(index_stream());
        const Bytes data = record_test::stream_bytes(data_stream());
        struct View {
            int number, subtype;
            uint32_t sequence;
        };
        std::vector<View> copied;
        int numbered_one = 0;
        const Record_pointer_list &l3 = catia_writer.lists[3];
        for (int k = 0; k <= l3.last; ++k) {
            const int at = std::abs(l3.values[k]);
            if (at < 1) continue;
            const Bytes r = index_at(index, at);
            if (r[4] != 30) continue;
            if (be16_at(r, 6) == 1) ++numbered_one;
            if (at <= 44) continue;
            const uint32_t d = be32_at(r, 20);
            copied.push_back({be16_at(r, 6), r[5], be32_at(data, 8 * (size_t(d) - 1) + 12)});
        }
        EXPECT_LE(numbered_one, 1);
        std::sort(copied.begin(), copied.end(), [](const View &a, const View &b) { return a.number < b.number; });
        // Without drafts the current view (V1) is the model's own view.
        ASSERT_EQ(copied.size(), size_t(drafts ? 3 : 2));
        const View &w1 = copied.back();
        EXPECT_EQ(w1.number, drafts ? 6 : 5);
        EXPECT_EQ(w1.subtype, 128);
        EXPECT_EQ(w1.sequence, 705u);
        for (size_t k = 0; k + 1 < copied.size(); ++k) {
            EXPECT_EQ(copied[k].subtype, 0) << k;
            EXPECT_NE(copied[k].sequence, 701u) << k;
            EXPECT_NE(copied[k].sequence, 702u) << k;
        }
        stp_close();
        reset_catia_write_state();
        set_catia_write_option_defaults();
    }
}

}  // namespace startpart_copies_test

namespace startpart_copies_test {

// The identifier of the element whose index record is at position.
std::string startpart_copy_ident(const Bytes &index, const Bytes &data, int position)
{
    const uint32_t d = be32_at(index, 8 * size_t(position - 1) + 20);
    const size_t at = 8 * (size_t(d) - 1) + 24;
    return std::string(data.begin() + long(at), data.begin() + long(at + 8));
}

// With hesk_options the CH-SYMBD pair heads list 5 only when no member of
// the STARTPART's subtype-38 ring was copied: a ring of three takes its
// place, a lone subtype-38 record copies nothing and leaves it written.
TEST_F(Startpart_copies, SymbolRingFromStartpartReplacesTheSymbolPair)
{
    for (bool lone : {false, true}) {
        SCOPED_TRACE(lone);
        Part p = standards_part();
        if (lone) cat_set_ring_next(p.m, p.h38, p.h38);
        catia_write_options.hesk_options = 1;
        ASSERT_TRUE(open_over(p, lone ? "lone38" : "ring38"));
        const Bytes index = record_test::stream_bytes(index_stream());
        const Bytes data = record_test::stream_bytes(data_stream());
        const Record_pointer_list &l5 = catia_writer.lists[5];
        std::vector<std::string> idents;
        for (int k = 0; k <= l5.last; ++k) {
            ASSERT_GT(l5.values[k], 48);
            idents.push_back(startpart_copy_ident(index, data, l5.values[k]));
        }
        if (lone) {
            EXPECT_EQ(idents, (std::vector<std::string>{"CH-SYMBD"}));
            EXPECT_EQ(startpart_symbol_relocation_count(), 0);
        } else {
            EXPECT_EQ(idents, (std::vector<std::string>(3, "REC     ")));
            EXPECT_EQ(startpart_symbol_relocation_count(), 2);
            // What the copies leave lives until the model's lists are freed.
            ASSERT_GT(startpart_draft_name_count(), 0);
            ASSERT_GT(catia_writer.bpln_count, 0);
            EXPECT_EQ(free_model_lists(), 0);
            EXPECT_EQ(startpart_symbol_relocation_count(), 0);
            EXPECT_EQ(startpart_draft_name_count(), 0);
            EXPECT_EQ(catia_writer.bpln_count, 0);
            EXPECT_EQ(catia_writer.bpln_table, nullptr);
            for (const Record_pointer_list &l : catia_writer.lists) EXPECT_EQ(l.values, nullptr);
        }
        stp_close();
        reset_catia_write_state();
        set_catia_write_option_defaults();
    }
}

// A failing append ends the copies with the code plus the base of the step
// that failed; a failure inside the drafts' step is not passed on, so the
// drafts part fails at its master workspace ring.
TEST_F(Startpart_copies, FailedAppendCarriesItsStepsBase)
{
    struct Case {
        const char *name;
        int expected;
    };
    const Case cases[] = {{"model_ring", 1004}, {"drafts", 3004}, {"workspace_ring", 3004},
                          {"symbol_ring", 6004}, {"type45_ring", 4004}, {"set_ring", 5004}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        Part p = name == "drafts" ? drafts_part().p : standards_part();
        Cat_model_image &m = p.m;
        if (name == "model_ring") {
            ring(m, {p.model, record(m, 201, 1, 0)});
        } else if (name == "workspace_ring") {
            ring(m, {p.master, record(m, 143, 0, 0)});
        } else if (name == "type45_ring" || name == "set_ring") {
            cat_set_ring_next(m, p.h38, p.h38);
            if (name == "type45_ring") ring(m, {p.h45, record(m, 0, 0, 0)});
        }
        ASSERT_TRUE(open_over(p, name));
        // Every append to a stream opened for reading fails.
        const std::string read_only = scratch_file(name + ".stp");
        FILE *data = fopen(read_only.c_str(), "rb");
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(copy_startpart_records(data, index_stream()), c.expected);
        fclose(data);
        stp_close();
        reset_catia_write_state();
        set_catia_write_option_defaults();
    }
}

// The chain of standards patches two link words of the index stream before
// it appends a standard: an unreadable word gives 952, an unwritable one
// 953. A member linking a record that no copy moved gives -2 with its
// message; the model is still written, with the chain cut at that member.
TEST_F(Startpart_copies, StandardChainFailures)
{
    gco_progress_globals.errors = 1;
    const Part p = standards_part(false, true);
    ASSERT_TRUE(open_over(p, "chain"));
    EXPECT_NE(progress_text().find("Error found unknown extra pointer on standard chain"), std::string::npos);
    const Bytes index = record_test::stream_bytes(index_stream());
    const int a = catia_writer.current_standard;
    ASSERT_GT(a, 0);
    EXPECT_EQ(link(index, 28, 2), uint32_t(a));
    // B was never reached: A is the last standard in the stream.
    EXPECT_EQ(link(index, 11, 1), uint32_t(a));

    const std::vector<int32_t> no_map;
    EXPECT_EQ(copy_standard_chain(data_stream(), index_stream(), no_map, p.a), -2);
    FILE *empty = tmpfile();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(copy_standard_chain(data_stream(), empty, no_map, p.a), 952);
    fclose(empty);
    const std::string stp = scratch_file("chain.stp");
    FILE *read_only = fopen(stp.c_str(), "rb");
    ASSERT_NE(read_only, nullptr);
    EXPECT_EQ(copy_standard_chain(data_stream(), read_only, no_map, p.a), 953);
    fclose(read_only);
}

}  // namespace startpart_copies_test

namespace startpart_copies_test {

// The dimension standard of the trailer: copied from the STARTPART's model
// ring, re-addressed and numbered 1 without taking a sequence number; the
// built-in one when the environment says so (no warning) or when the ring
// holds none (with the warning).
TEST_F(Startpart_copies, DimensionStandardFromTheStartpart)
{
    gco_progress_globals.warnings = 1;
    struct Case {
        const char *name;
        bool on_ring, dont_copy;
    };
    const Case cases[] = {{"copied", true, false}, {"not copied", true, true}, {"none on the ring", false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scoped_env dont("KS_DONT_COPY_DIM_STD", c.dont_copy ? "" : nullptr);
        read_catia_write_environment();
        Part p = standards_part();
        if (c.on_ring) {
            const int standard = record(p.m, 202, 2, 0, {cat_ident_subrecord(p.m, "DIMSTD  "),
                                                          cat_halves_subrecord(168, {7, 8, 9, 10})});
            ring(p.m, {p.model, standard});
        }
        ASSERT_TRUE(open_over(p, c.dont_copy ? "dimstd_kept" : c.on_ring ? "dimstd" : "dimstd_none"));
        const size_t mark = progress_text().size();
        const int sequence = catia_writer.sequence_number;
        uint8_t *r = nullptr;
        int size = 0;
        ASSERT_EQ(make_dim_std_data_record(&r, &size), 0);
        const Bytes record(r, r + size);
        free(r);
        const bool copied = c.on_ring && !c.dont_copy;
        EXPECT_EQ(be32_at(record, 0), uint32_t(catia_writer.index_words));
        if (copied) {
            ASSERT_EQ(size, 48);
            EXPECT_EQ(be32_at(record, 12), 1u);
            EXPECT_EQ(std::string(record.begin() + 24, record.begin() + 32), "DIMSTD  ");
            EXPECT_EQ(be16_at(record, 34), 168);
            EXPECT_EQ(catia_writer.sequence_number, sequence);
        } else {
            ASSERT_EQ(size, 9512);
            EXPECT_EQ(be32_at(record, 12), uint32_t(sequence));
            EXPECT_EQ(catia_writer.sequence_number, sequence + 1);
        }
        const bool warned = progress_text().find("Warn: Failed to locate DIM STD record\n", mark) != std::string::npos;
        EXPECT_EQ(warned, !c.on_ring);
        // The index record joins list 2 with the copied record's length.
        uint8_t *ir = nullptr;
        ASSERT_EQ(make_dim_std_index_record(&ir, size), 0);
        const Bytes index(ir, ir + STANDARD_INDEX_BYTES);
        free(ir);
        EXPECT_EQ(be32_at(index, 16), 0x01000000u + uint32_t(size / 8));
        EXPECT_EQ(index[4], 202);
        EXPECT_EQ(index[5], 2);
        EXPECT_EQ(last_of_list2(), catia_writer.index_words);
        stp_close();
        reset_catia_write_state();
        set_catia_write_option_defaults();
    }
}

}  // namespace startpart_copies_test
