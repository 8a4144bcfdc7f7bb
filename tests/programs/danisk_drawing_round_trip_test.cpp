// One drawing with one view holding a 2D point, a line and an arc, written
// through the CATIA V4 write leg with drafts and read back by the CATIA V4
// read leg: the same 2D geometry in the same view, on its layers and in its
// colours, and the standards a model with drafts carries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_read.h"
#include "catia4/write/catia_write.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/write_options.h"
#include "gco/gco.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/run_state.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"

namespace danisk_drawing_round_trip_test {

// Writes a small block of 2D elements to a model file in process, reads the file into a fresh
// block, and checks a flattened copy of what returned. The copy owns its strings and numbers, so
// the block can be freed before the checks run. Both legs work on global masks and state: the
// fixture prepares them for the write, the test resets the write state before reading, and the
// reader resets its own state on entry and after a completed read. The meaning of the copied
// values depends on the entity type, so the checks branch on type before indexing them.
struct Drawn {
    int type, layer, realm_id, colour;
    char realm;
    std::vector<double> values;
};

// A model that cannot be opened leaves these counts at zero and the lists empty, which the test's
// count checks then report.
struct Model_read {
    int drawings = 0, views = 0;
    std::vector<std::pair<int, std::string>> view_names;  // number, name
    std::vector<Drawn> drawn;
};

Model_read read_model(const std::string &path)
{
    reset_run_state();
    reset_cat_read_state();
    set_core_option_defaults();
    set_morvelt_option_defaults();
    init_masks("");
    // Set after init_masks, so that the initialisation cannot replace this value.
    entmask[MASK_DRAFT] = 2;
    Model_read out;
    char title[CAT_TITLE_SIZE] = "";
    if (open_cat_model_checked(title, path.c_str(), 0) != 0) return out;
    GCO_block_struct block{nullptr, 0, 0, 1};
    if (get_cat_gco(&block) == 0) {
        for (int id = 0; id < block.num_ents; ++id) {
            Gco_data &r = block.gco_data[id];
            if (r.he_id < 0 || !r.header || !r.entity) continue;
            const int type = r.header->entity_type;
            if (type == GCO_DRAWING) ++out.drawings;
            if (type == GCO_VIEW) {
                ++out.views;
                const auto *v = static_cast<const Gco_view *>(r.entity);
                out.view_names.push_back({v->number, v->name ? v->name : ""});
            }
            // Realm 'm' marks model space. This test drops the model point at (7, 8, 9) here,
            // which is why three drawn entities are expected and not four.
            if (r.header->realm == 'm' || (type != GCO_POINT && type != GCO_STRING && type != GCO_CONIC)) continue;
            // The colour starts at -1 and keeps that value when no colour attribute is found, so
            // the test can tell a lost colour from a returned one.
            Drawn d{type, r.header->layer_number, r.header->realm_id, -1, r.header->realm, {}};
            int first = 0, packed = 0;
            if (get_colour_attribute(block.gco_data, id, &first, &packed) == 0) d.colour = packed;
            if (type == GCO_POINT) {
                const auto *p = static_cast<const Gco_point *>(r.entity);
                d.values = {p->x, p->y};
            } else if (type == GCO_STRING) {
                const auto *s = static_cast<const Gco_string *>(r.entity);
                // Six doubles are the first two points, x, y and z each. A string with fewer
                // points leaves the values empty, and the test's size check catches that before
                // any element is indexed.
                if (s->nsections > 0 && s->sections[0].npoints >= 2)
                    d.values.assign(s->sections[0].points, s->sections[0].points + 6);
            } else {
                const auto *c = static_cast<const Gco_conic *>(r.entity);
                d.values = {c->vertex.x, c->vertex.y, c->hmajor, c->start_angle, c->end_angle};
            }
            out.drawn.push_back(d);
        }
    }
    end_cat_read();
    free_gco_block(&block);
    // The record array is released separately, and only after free_gco_block, which still needs it
    // to reach the entities.
    std::free(block.gco_data);
    reset_cat_read_state();
    reset_run_state();
    return out;
}

// Brings the write leg to a known state around each test. The base class is set up first and torn
// down last, because the progress file opened here relies on it. The masks are global and outlive
// the test, so the line entry is saved and restored, and the draft entry is put to -1.
class Danisk_drawing_round_trip : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        reset_catia_write_state();
        set_catia_write_option_defaults();
        open_progress("progress.txt", false);
        entmask[MASK_DRAFT] = 2;
        entmask[MASK_DRAW] = 1;
        saved_line = entmask[MASK_LINE];
        entmask[MASK_LINE] = 1;
    }
    void TearDown() override
    {
        reset_catia_write_state();
        entmask[MASK_DRAFT] = -1;
        entmask[MASK_LINE] = saved_line;
        Progress_fixture::TearDown();
    }
    // Adds an entity as an element of view 1 and returns its record index. The realm id is the
    // view's number, as given to create_view, and not the he_id 500 by which the drawing lists the
    // view.
    int put(int type, void *entity, int layer, int colour)
    {
        const int i = b.add(type, entity);
        b.data()[i].header->realm = 'v';
        b.data()[i].header->realm_id = 1;
        b.data()[i].header->layer_number = layer;
        EXPECT_EQ(add_colour_attribute(b.data(), i, 1, colour), 0);
        return i;
    }
    Test_block b;
    int saved_line = 0;
};

TEST_F(Danisk_drawing_round_trip, PointLineAndArcComeBackInTheirView)
{
    uint16_t all[16];
    // Sixteen 16-bit words make 256 bits, all set, matching the count of 256 passed with each use
    // of the array.
    memset(all, 0xFF, sizeof all);
    int view_ids[1] = {500};
    const int drawing = b.add(GCO_DRAWING, create_drawing(1000, "SHEET", 1, 1.0, -200.0, -200.0, 200.0, 200.0, 1.0, 1,
                                                         view_ids, 256, all, 256, all, 0, 0));
    b.data()[drawing].header->realm = 'm';
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const int view = b.add(GCO_VIEW, create_view(1600, "FRONT", 1, 1, -100.0, -100.0, 100.0, 100.0, -1e9, 1e9, 1.0,
                                                 1.0, 0.0, 0.0, identity, 256, all, 0, nullptr));
    // Must equal the entry in view_ids, since that is how the drawing refers to its view.
    b.data()[view].he_id = 500;
    put(GCO_POINT, create_point(100, 3.0, 4.0, 0.0), 2, 3);
    const double ends[6] = {-2, 5, 0, 3, 5, 0};
    put(GCO_STRING, create_line_string(ends), 3, 5);
    const double centre[3] = {1, 1, 0};
    // A quarter circle of radius 5 about (1, 1), from angle 0 to half pi; these are the five
    // values checked at the end.
    put(GCO_CONIC, create_conic(200, centre, 5.0, 0.0, M_PI / 2, identity), 4, 7);

    // A model point beside the drawing: 2D elements alone do not count as
    // written data.
    const int model_point = b.add(GCO_POINT, create_point(100, 7.0, 8.0, 9.0));
    b.data()[model_point].header->realm = 'm';
    const std::string dir = scratch_file("out");
    std::filesystem::create_directory(dir);
    const std::string path = dir + "/sheet.model";
    std::vector<char> name(path.begin(), path.end());
    // A vector built from the string's characters has no terminator, so one is added before the
    // buffer is passed as a C string.
    name.push_back('\0');
    ASSERT_EQ(put_catia_gco_block(name.data(), "SHEET", &b.block), 0);
    reset_catia_write_state();

    const Model_read back = read_model(path);
    // The model's own first draft comes back beside the drawing written.
    EXPECT_EQ(back.drawings, 2);
    // An assertion that stops the test, because the next step reads the first element.
    ASSERT_EQ(back.drawn.size(), 3u);
    // All three in one view, the one named as written.
    const int view_number = back.drawn[0].realm_id;
    int named = 0;
    // Number and name must match in the same view, so a view called FRONT under another number
    // does not count.
    for (const auto &[number, name] : back.view_names) named += number == view_number && name == "FRONT";
    EXPECT_EQ(named, 1);
    std::set<int> colours;
    for (const Drawn &d : back.drawn) {
        SCOPED_TRACE(testing::Message() << "type " << d.type);
        EXPECT_EQ(d.realm, 'v');
        EXPECT_EQ(d.realm_id, view_number);
        // The returned colour is a packed value, so it is not compared with the 3, 5 and 7
        // written; the test asks only that each is present and that they differ.
        EXPECT_NE(d.colour, -1);
        colours.insert(d.colour);
        if (d.type == GCO_POINT) {
            EXPECT_EQ(d.layer, 2);
            ASSERT_EQ(d.values.size(), 2u);
            EXPECT_NEAR(d.values[0], 3, 1e-9);
            EXPECT_NEAR(d.values[1], 4, 1e-9);
        } else if (d.type == GCO_STRING) {
            EXPECT_EQ(d.layer, 3);
            const std::vector<double> want = {-2, 5, 0, 3, 5, 0};
            ASSERT_EQ(d.values.size(), want.size());
            for (size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(d.values[k], want[k], 1e-9) << k;
        } else {
            EXPECT_EQ(d.layer, 4);
            ASSERT_EQ(d.values.size(), 5u);
            EXPECT_NEAR(d.values[0], 1, 1e-9);
            EXPECT_NEAR(d.values[1], 1, 1e-9);
            EXPECT_NEAR(d.values[2], 5, 1e-9);
            EXPECT_NEAR(d.values[3], 0, 1e-9);
            EXPECT_NEAR(d.values[4], M_PI / 2, 1e-9);
        }
    }
    // Three colours written, three told apart.
    EXPECT_EQ(colours.size(), 3u);
    // The standards of a model with drafts: the index records of the
    // dimension standard (type 202, subtype 2) and of the 2DP record
    // (subtype 1).
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The explicit length of 4 is needed because the pattern starts with a zero byte, at which a
    // plain C string would end. The byte CA is 202 in decimal, and the last byte is the subtype.
    EXPECT_NE(bytes.find(std::string("\x00\xBF\xCA\x02", 4)), std::string::npos);
    EXPECT_NE(bytes.find(std::string("\x00\xBF\xCA\x01", 4)), std::string::npos);
}

}  // namespace danisk_drawing_round_trip_test
