// Drafts and views of the CATIA V4 writer: the draft names, the draft, view
// and background plane records byte for byte with the view's placement
// entry, and the drawings that are refused.
#include "catia4/write/elements/drawing_elements.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "catia4/write/driver/startpart.h"
#include "catia4/write/driver/write_driver.h"
#include "catia4/write/records/format/header_records.h"
#include "catia4/write/records/model/startpart_copies.h"
#include "gco/entities.h"
#include "tests/catia4/write/records/record_test_support.h"
#include "tests/support/cat_model_builder.h"
#include "tests/support/gco_records.h"

namespace drafts_test {

using namespace record_test;

class Drafts : public Element_records {
protected:
    void SetUp() override
    {
        Element_records::SetUp();
        catia_writer.model_size = 10000.0;
        catia_writer.drafts_written = 1;
        int size = 0;
        ASSERT_EQ(build_master_record(&size), 0);
    }
    // The identifier of the draft whose DATA record starts at element.
    static std::string draft_name(int element)
    {
        const Bytes data = stream_bytes(data_stream());
        const size_t at = 8 * size_t(element - 1);
        const int units = int(be32_at(data, at + 20)) - 1;
        std::string name(reinterpret_cast<const char *>(&data[at + 24]), size_t(8 * units));
        while (!name.empty() && name.back() == ' ') name.pop_back();
        return name;
    }
    std::string draft_of(const char *given)
    {
        int view = 0, draft = 0, status = -1;
        create_draft_records(1, int(strlen(given)), given, &view, &draft, &status);
        EXPECT_EQ(status, 0);
        return draft_name(draft);
    }
};

TEST_F(Drafts, NamesTakenByTheStartPartAreRenamed)
{
    ASSERT_EQ(add_startpart_draft_name("FRONT", 5), 0);
    ASSERT_EQ(add_startpart_draft_name("ABCDEFGHIJKLMNOP", 16), 0);
    EXPECT_EQ(draft_of("FRONT"), "FRONT_00");
    EXPECT_EQ(draft_of("ABCDEFGHIJKLMNOP"), "ABCDEFGHIJKLM_00");
    EXPECT_EQ(draft_of("SIDE"), "SIDE");
    EXPECT_EQ(draft_of("SIDE"), "SIDE");
    // A name that a taken one begins with is taken too.
    ASSERT_EQ(add_startpart_draft_name("ABC", 3), 0);
    EXPECT_EQ(draft_of("AB"), "AB_00");
    const std::string log = progress_text();
    EXPECT_NE(log.find("Warning: Draft \"FRONT\" has been used renamed to \"FRONT_00\""), std::string::npos);
    EXPECT_EQ(log.find("\"SIDE\" has been used"), std::string::npos);
}

TEST_F(Drafts, DraftAndViewRecordsByteForByte)
{
    catia_writer.sequence_number = 40;
    const int data0 = catia_writer.data_words, index0 = catia_writer.index_words;
    int first_view = 0, draft = 0, status = -1;
    create_draft_records(1, 5, "PLANS", &first_view, &draft, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(draft, data0);
    const Bytes data = stream_bytes(data_stream()), index = stream_bytes(index_stream());
    const Bytes draft_data(data.begin(), data.begin() + 48);
    EXPECT_EQ(draft_data, Expect{}
                              .be32(uint32_t(index0)).be32(6).be16(1).be16(2).be32(40)
                              .be16(1).be16(1).be32(2).text("PLANS   ")
                              .be16(2).be16(108).be32(2).be32(42).zeros(4)
                              .b);
    const Bytes draft_index(index.begin(), index.begin() + 40);
    EXPECT_EQ(draft_index, Expect{}
                               .be16(5).be16(191).be16(161).be16(0).be16(0).be16(0).be16(0x6700).be16(512)
                               .be32((1u << 24) | 6).be32(uint32_t(data0)).zeros(8).be16(0).be16(0)
                               .be32(uint32_t(index0))
                               .b);
    // The draft's view count word holds the next sequence number after its
    // first view; the draft starts a ring of pointer list 3.
    EXPECT_EQ(catia_writer.lists[3].values[catia_writer.lists[3].last - 1], -index0);

    // A view of the drawing with its plane: shown, named, turned about z.
    const double origin[3] = {0, 0, 0}, u[3] = {0, 1, 0}, v[3] = {-1, 0, 0};
    const int view_data = catia_writer.data_words, view_index = catia_writer.index_words;
    int number = 0, view = 0, plane = 0;
    create_view_records(1, origin, u, v, 1, &number, &view, &plane, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(view, view_data);
    EXPECT_EQ(number, 2);
    const Bytes all = stream_bytes(data_stream()), ix = stream_bytes(index_stream());
    const Bytes view_record(all.begin() + 8 * (view_data - 1), all.begin() + 8 * (view_data - 1) + 136);
    Expect ev;
    ev.be32(uint32_t(view_index)).be32(17).be16(1).be16(3).be32(42);
    ev.be16(1).be16(1).be32(2).text("*VU2    ");
    ev.be16(2).be16(6).be32(8).be16(256).be16(0);
    for (double f : {0.0, 1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 0.0, -1e5, 1e5, -1e5, 1e5}) ev.flt(f);
    ev.be16(3).be16(21).be32(5);
    for (int k = 0; k < 32; ++k) ev.bytes({0xFF});
    EXPECT_EQ(view_record, ev.b);
    const Bytes view_ix(ix.begin() + 8 * (view_index - 1), ix.begin() + 8 * (view_index - 1) + 48);
    EXPECT_EQ(view_ix, Expect{}
                           .be16(6).be16(191).be16(7808).be16(2).be16(0).be16(256).be16(0x4500).be16(0x8220)
                           .be32((1u << 24) | 17).be32(uint32_t(view_data)).zeros(8).be16(1).be16(0)
                           .be32(uint32_t(view_index)).be16(0x5000).be16(11).zeros(4)
                           .b);
    const Bytes plane_record(all.begin() + 8 * (plane - 1), all.begin() + 8 * (plane - 1) + 88);
    Expect ep;
    ep.be32(uint32_t(view_index + 6)).be32(11).be16(1).be16(2).be32(43);
    ep.be16(1).be16(2).be32(7);
    for (double d : {0.0, -1.0, 1.0, 0.0, 0.0, 0.0}) ep.dbl(d);
    ep.be16(2).be16(4).be32(2).be16(14).be16(28).zeros(4);
    EXPECT_EQ(plane_record, ep.b);
    const Bytes plane_ix(ix.begin() + 8 * (view_index + 5), ix.begin() + 8 * (view_index + 5) + 40);
    EXPECT_EQ(plane_ix, Expect{}
                            .be16(5).be16(191).be16(21377).be16(2).be16(0).be16(256).be16(0x6700).be16(512)
                            .be32((1u << 24) | 11).be32(uint32_t(plane)).zeros(8).be16(0).be16(0)
                            .be32(uint32_t(view_index + 6))
                            .b);

    // The placement entry of view 2: its number and the plane's axes
    // interleaved by coordinate, after the model's first entry.
    const Bytes master(catia_writer.master_record, catia_writer.master_record + catia_writer.master_size);
    const size_t table = 4 * size_t(catia_writer.master_draft_word);
    EXPECT_EQ(be32_at(master, table + 4), 21u);
    const Bytes entry(master.begin() + long(table) + 88, master.begin() + long(table) + 168);
    Expect ee;
    ee.be16(2).zeros(6);
    for (double d : {0.0, 0.0, -1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0}) ee.dbl(d);
    EXPECT_EQ(entry, ee.b);
    // The new view is the current one; the draft's first view was not.
    EXPECT_EQ(catia_writer.current_view_data, view);
    EXPECT_EQ(catia_writer.current_view_number, 2);
}

// A view whose two axes are parallel: the normal falls back on the x axis,
// or on the z axis when u itself lies along x, and the second axis is the
// normal x u. The placement entry holds origin, u and second axis
// interleaved by coordinate.
TEST_F(Drafts, ParallelViewAxesTakeAFallbackNormal)
{
    struct Case {
        double u[3];
        double entry[9];
    };
    const Case cases[] = {
        {{0, 1, 0}, {0, 0, 0, 0, 1, 0, 0, 0, 1}},
        {{1, 0, 0}, {0, 1, 0, 0, 0, 1, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.u[0]);
        fresh(0);
        catia_writer.model_size = 10000.0;
        catia_writer.drafts_written = 1;
        int size = 0;
        ASSERT_EQ(build_master_record(&size), 0);
        int first_view = 0, draft = 0, status = -1;
        create_draft_records(1, 5, "PLANS", &first_view, &draft, &status);
        ASSERT_EQ(status, 0);
        const double origin[3] = {0, 0, 0};
        int number = 0, view = 0, plane = 0;
        create_view_records(1, origin, c.u, c.u, 1, &number, &view, &plane, &status);
        ASSERT_EQ(status, 0);
        ASSERT_EQ(number, 2);
        const Bytes master(catia_writer.master_record, catia_writer.master_record + catia_writer.master_size);
        const size_t table = 4 * size_t(catia_writer.master_draft_word);
        const Bytes entry(master.begin() + long(table) + 88, master.begin() + long(table) + 168);
        Expect ee;
        ee.be16(2).zeros(6);
        for (double d : c.entry) ee.dbl(d);
        EXPECT_EQ(entry, ee.b);
    }
}

// The flag byte of a view's background plane: shown unless a noshow file
// turned planes off; a file that does not name planes changes nothing.
TEST_F(Drafts, NoshowFileDecidesTheBackgroundPlaneFlags)
{
    struct Case {
        const char *file;  // null: no noshow file
        int flags;
    };
    const Case cases[] = {{nullptr, 0x67}, {"OFF PLN\n", 0x23}, {"off *pln\n", 0x23},
                          {"ON PLN\n", 0x67}, {"OFF POI\n", 0x67}, {"OFF PLN\nON PLN\n", 0x67}};
    int n = 0;
    for (const Case &c : cases) {
        fresh(0);
        catia_writer.model_size = 10000.0;
        catia_writer.drafts_written = 1;
        int size = 0;
        ASSERT_EQ(build_master_record(&size), 0);
        if (c.file) {
            const std::string path = scratch_file("noshow" + std::to_string(n++));
            FILE *f = fopen(path.c_str(), "w");
            ASSERT_NE(f, nullptr);
            fputs(c.file, f);
            fclose(f);
            Test_block b;
            ASSERT_EQ(read_noshow_file(path.c_str(), &b.block), 1);
        }
        int first_view = 0, draft = 0, status = -1;
        create_draft_records(1, 5, "PLANS", &first_view, &draft, &status);
        ASSERT_EQ(status, 0);
        const double origin[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
        const int plane_index = catia_writer.index_words + 6;
        int number = 0, view = 0, plane = 0;
        create_view_records(1, origin, u, v, 1, &number, &view, &plane, &status);
        ASSERT_EQ(status, 0);
        const Bytes ix = stream_bytes(index_stream());
        const size_t at = 8 * size_t(plane_index - 1);
        ASSERT_EQ(be16_at(ix, at + 4), 21377) << (c.file ? c.file : "none");
        EXPECT_EQ(ix[at + 12], c.flags) << (c.file ? c.file : "none");
        EXPECT_EQ(ix[at + 13], 0);
    }
}

// Without a start part the model's first draft is the draft that the header
// names (header record 12 word 8, record 13 words 4 and 16); later drafts
// and a start part's own draft leave it.
TEST_F(Drafts, FirstDraftIsTheOneTheHeaderNames)
{
    catia_writer.initial_positions[4] = 17;
    const int first = catia_writer.index_words;
    EXPECT_EQ(draft_of("FRONT"), "FRONT");
    EXPECT_EQ(draft_of("SIDE"), "SIDE");
    EXPECT_EQ(catia_writer.initial_positions[4], first);
    unsigned char r12[80], r13[80];
    ASSERT_EQ(build_header_record(12, r12), 0);
    ASSERT_EQ(build_header_record(13, r13), 0);
    const Bytes h12(r12, r12 + 80), h13(r13, r13 + 80);
    EXPECT_EQ(be32_at(h12, 32), uint32_t(first));
    EXPECT_EQ(be32_at(h13, 16), uint32_t(first));
    EXPECT_EQ(be32_at(h13, 64), uint32_t(first));
    // The draft INDEX record it names is the first draft's.
    const Bytes ix = stream_bytes(index_stream());
    EXPECT_EQ(be16_at(ix, 8 * size_t(first - 1) + 4), 161);

    const std::string path = scratch_file("start.model");
    ASSERT_TRUE(cat_write_bytes(path, cat_model_block_bytes(cat_new_model("START PART", 0))));
    fresh(0);
    catia_writer.model_size = 10000.0;
    catia_writer.drafts_written = 1;
    int size = 0;
    ASSERT_EQ(build_master_record(&size), 0);
    catia_writer.initial_positions[4] = 17;
    ASSERT_EQ(stp_open(path.c_str()), 0);
    EXPECT_EQ(draft_of("FRONT"), "FRONT");
    EXPECT_EQ(catia_writer.initial_positions[4], 17);
    stp_close();
}

TEST_F(Drafts, DrawingsThatAreNotDrawingsAreRefused)
{
    Test_block b;
    const int point = b.add(GCO_POINT, create_point(100, 1.0, 2.0, 3.0));
    int rows = -1;
    Draft_row *table = nullptr;
    EXPECT_EQ(create_draft(1, point, &b.block, b.block.num_ents, 0, &rows, &table), DRAFT_BAD_DRAWING);
    EXPECT_EQ(table, nullptr);
    const std::string log = progress_text();
    EXPECT_NE(log.find("Error -1 invalid drawing id, id was 0"), std::string::npos);
}

// A drawing name of fewer than two characters gives way to its number.
TEST_F(Drafts, ShortDrawingNameTakesTheDrawingNumber)
{
    Test_block b;
    uint16_t all[16];
    memset(all, 0xFF, sizeof all);
    const int drawing =
        b.add(GCO_DRAWING, create_drawing(1000, "A", 7, 1.0, -100.0, -100.0, 100.0, 100.0, 1.0, 0, nullptr, 256, all,
                                          256, all, 0, 0));
    int rows = 0;
    Draft_row *table = nullptr;
    ASSERT_EQ(create_draft(1, drawing, &b.block, b.block.num_ents, 0, &rows, &table), 0);
    ASSERT_EQ(rows, 1);
    free(table);
    EXPECT_NE(progress_text().find("Warning drawing name A invalid < 2 characters changed to d_7\n"),
              std::string::npos)
        << progress_text();
    const Bytes data = stream_bytes(data_stream());
    EXPECT_NE(std::string(data.begin(), data.end()).find("d_7     "), std::string::npos);
}

}  // namespace drafts_test
