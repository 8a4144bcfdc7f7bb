// The drawing writers and the drawing pass on a block built in code: which
// entities a drawing takes, the target ids of what is not written, the
// written count, symbol names and the centre of an empty dimension.
#include "catia4/write/elements/drawing_elements.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "catia4/write/driver/tgid_map.h"
#include "gco/annotation.h"
#include "gco/entities.h"
#include "gco/freeform.h"
#include "tests/catia4/write/records/record_test_support.h"
#include "tests/support/gco_records.h"

namespace drawing_writers_test {

using namespace record_test;

class Drawing_writers : public Element_records {
protected:
    Test_block b;
    int drawing = -1, view = -1;
    void SetUp() override
    {
        Element_records::SetUp();
        catia_writer.model_size = 10000.0;
        catia_writer.drafts_written = 1;
        int size = 0;
        ASSERT_EQ(build_master_record(&size), 0);
        entmask[MASK_LINE] = 1;
        entmask[MASK_DIMENSION] = 1;
    }
    // A drawing numbered 3 with one view numbered 5.
    void add_drawing(int views = 1)
    {
        const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        const int view_he_id = 100;
        uint16_t all[16];
        memset(all, 0xFF, sizeof all);
        Gco_drawing *d = create_drawing(1000, "PLAN", 3, 1.0, -100.0, -100.0, 100.0, 100.0, 1.0, views, &view_he_id,
                                        256, all, 256, all, 0, 0);
        drawing = b.add(GCO_DRAWING, d);
        if (views > 0) {
            Gco_view *v = create_view(1600, "TOP", 5, 3, -50.0, -50.0, 50.0, 50.0, -1e9, 1e9, 2.0, 2.0, 0.0, 0.0,
                                      identity, 0, nullptr, 0, nullptr);
            view = b.add(GCO_VIEW, v);
            b.data()[view].he_id = view_he_id;
        }
    }
    int add_2d(int type, void *entity, char realm, int realm_id)
    {
        const int i = b.add(type, entity);
        b.data()[i].header->realm = realm;
        b.data()[i].header->realm_id = realm_id;
        return i;
    }
    int run(int *written)
    {
        int rows = 0;
        Draft_row *table = nullptr;
        EXPECT_EQ(create_draft(1, drawing, &b.block, b.block.num_ents, 0, &rows, &table), 0);
        return write_drawing_entities(1, drawing, &b.block, b.block.num_ents, written, table, rows);
    }
};

TEST_F(Drawing_writers, TargetIdsOfDrawEntitiesThatAreNotDrawn)
{
    add_drawing();
    const double ends[6] = {0, 0, 0, 1e-5, 0, 0};
    const int tiny = add_2d(GCO_STRING, create_line_string(ends), 'd', 3);
    const double far[6] = {0, 0, 0, 10, 0, 0};
    const int other = add_2d(GCO_STRING, create_line_string(far), 'd', 4);
    const int hidden = add_2d(GCO_STRING, create_line_string(far), 'v', 5);
    ASSERT_EQ(add_entity_attribute(b.data(), hidden, ATTR_COLOUR_RECORD, ATTR_KNOWN, "ENT VIS ATTR", 'i', 8, 5, 0, 0, 0,
                                   0, 0, 2, -1),
              0);
    b.data()[hidden].attributes->records[0].values[4].d = 1.0;
    b.data()[hidden].tg_id = TGID_NOT_WRITTEN;
    catia_write_options.draw_lines = 2;
    int written = 0;
    EXPECT_EQ(run(&written), 0);
    EXPECT_EQ(b.data()[tiny].tg_id, TGID_TOO_SMALL);
    EXPECT_EQ(b.data()[other].tg_id, TGID_NOT_IN_VIEW);
    EXPECT_EQ(b.data()[hidden].tg_id, TGID_HIDDEN);
    EXPECT_EQ(written, 0);
    EXPECT_NE(progress_text().find("Warning - line length too small - 0.000010"), std::string::npos);
}

TEST_F(Drawing_writers, WrittenCountTakesOnlyWhatIsWritten)
{
    add_drawing();
    // A face that reaches the loop and a dimension of the model realm with
    // the model-text option off: neither is written, neither counted.
    const int face = b.add(GCO_FACE, nullptr);
    b.data()[face].entity = calloc(1, sizeof(Gco_face));
    static_cast<Gco_face *>(b.data()[face].entity)->gco_type = GCO_FACE;
    b.data()[face].header->realm = 'd';
    b.data()[face].header->realm_id = 3;
    add_2d(GCO_DIMENSION2, create_dimension2(0), 'm', 0);
    // A cross hatch of the drawing without symbols: no element.
    const int hatch = add_2d(GCO_XHATCH, create_xhatch(-1), 'd', 3);
    int written = 0;
    EXPECT_EQ(run(&written), 0);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(b.data()[hatch].tg_id, 100 + hatch);
}

TEST_F(Drawing_writers, EmptyDimensionIsReportedAndSitsAtTheOrigin)
{
    add_drawing(0);
    const int dim = add_2d(GCO_DIMENSION2, create_dimension2(0), 'd', 3);
    double cx = 7, cy = 7, radius = 7;
    uint8_t *figure = nullptr;
    int length = 0;
    EXPECT_EQ(add_dimension_to_nfig(1, b.data(), dim, 1.0, &cx, &cy, &radius, &length, &figure), 0);
    EXPECT_EQ(cx, 0.0);
    EXPECT_EQ(cy, 0.0);
    EXPECT_EQ(radius, 0.0);
    EXPECT_EQ(length, 0);
    free(figure);
    int written = 0;
    run(&written);
    EXPECT_NE(progress_text().find("Warn ignoring dimension 1 as it has no graphics or text"), std::string::npos);
}

TEST_F(Drawing_writers, SymbolNamesFollowTheCounter)
{
    set_symbol_counter(10000);
    int element = 0, error = 0;
    char *name = nullptr;
    write_symbol_element(0, 0, 0, 0, nullptr, 1, &element, &name, &error);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name), "SYM10000        ");
    EXPECT_EQ(symbol_counter(), 10001);
    free(name);
}

TEST_F(Drawing_writers, CoincidentBezierGivesNoDrawCurve)
{
    const double points[12] = {1, 2, 0, 1, 1, 2, 0, 1, 1, 2, 0, 1};
    Gco_pcurve *c = create_pcurve(GCO_CREATE_PCURVE_Z, 2, 3, points);
    ASSERT_NE(c, nullptr);
    Draw_curve_data data{nullptr, 7};
    EXPECT_EQ(bezier_to_draw_curve(c, &data), 1);
    EXPECT_EQ(data.block, nullptr);
    EXPECT_EQ(data.size, 0);
    free_pcurve(&c);
}

}  // namespace drawing_writers_test
