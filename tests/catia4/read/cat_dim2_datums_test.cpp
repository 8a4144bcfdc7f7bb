// Datums of dimensions and the named drafting descriptions: which datum
// candidates a dimension's displayed lines reach (and at which end), the
// parents step of second-form annotations, and the description reader with
// its debug echo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catia4/read/cat_annotations.h"
#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_dim2.h"
#include "catia4/read/cat_dim2_internal.h"
#include "catia4/read/cat_drawings.h"
#include "tests/catia4/read/cat_read_fixture.h"

namespace cat_dim2_datum_tests {

// A small entity array outside any block: entities and headers are owned
// here and freed with it.
struct Datum_block {
    // The three lists run in step: entry k of each belongs to the same entity. The destructor
    // reads the type from headers and the pointer from owned.
    std::vector<Gco_entity_header> headers;
    std::vector<Gco_data> data;
    std::vector<void *> owned;

    explicit Datum_block(size_t capacity)
    {
        headers.reserve(capacity);
        data.reserve(capacity);
    }
    ~Datum_block()
    {
        // Each entity goes back through the free function of its own type. Types other than 1, 3
        // and 14 are passed over, which suits the conic that a test adds with a null entity.
        for (size_t k = 0; k < data.size(); ++k) {
            if (headers[k].entity_type == 1) {
                auto *p = static_cast<Gco_point *>(owned[k]);
                free_point(&p);
            } else if (headers[k].entity_type == 3) {
                auto *s = static_cast<Gco_string *>(owned[k]);
                free_string(&s);
            } else if (headers[k].entity_type == 14) {
                auto *d = static_cast<Gco_drawing *>(owned[k]);
                free_drawing(&d);
            }
        }
    }
    void add(int he_id, int type, void *entity, char realm, int realm_id)
    {
        Gco_entity_header h{};
        h.entity_type = static_cast<signed char>(type);
        h.realm = realm;
        h.realm_id = realm_id;
        headers.push_back(h);
        owned.push_back(entity);
        Gco_data g{};
        g.he_id = he_id;
        g.entity = entity;
        data.push_back(g);
        // Every record is pointed at its header again, not just the new one, because a push beyond
        // the reserved capacity moves the headers and would leave the earlier pointers dangling.
        for (size_t k = 0; k < data.size(); ++k) data[k].header = &headers[k];
    }
    void point(int he_id, double x, double y, char realm = 'm', int realm_id = 0)
    {
        add(he_id, 1, create_point(100, x, y, 0.0), realm, realm_id);
    }
    void line(int he_id, double x1, double y1, double x2, double y2, char realm = 'm', int realm_id = 0)
    {
        const double ends[6] = {x1, y1, 0, x2, y2, 0};
        add(he_id, 3, create_line_string(ends), realm, realm_id);
    }
    int count() const { return static_cast<int>(data.size()); }
};

class Dim2_datums : public Cat_read_fixture {
protected:
    Gco_dimension2 *d = nullptr;

    void SetUp() override
    {
        Cat_read_fixture::SetUp();
        gco_progress_globals.debug = 1;
        // The drawing index lives outside the fixture, so it is reset before and after each test,
        // and a drawing from one block cannot be taken for part of the next.
        reset_drawing_index();
        d = create_dimension2(-1);
    }
    void TearDown() override
    {
        free_dimension2(&d);
        reset_drawing_index();
        // The level outlives the fixture, and one left raised would add debug lines to the text
        // that later tests compare.
        cat_debug_level = 0;
        Cat_read_fixture::TearDown();
    }
    void line(int type, int sub_type, double x1, double y1, double x2, double y2)
    {
        // The last pair is the centre when the graphic is an arc. The midpoint lies equally far
        // from both ends, so the arc of any two points has one radius and is a half circle.
        const double p[6] = {x1, y1, x2, y2, (x1 + x2) / 2, (y1 + y2) / 2};
        ASSERT_GE(dr_cat_dim_grapics(type, 0.2, 0, 1, sub_type == 0 ? 1 : 2, p, &d->ngraphics, &d->graphics), 0);
    }
    // Looks for the entity with id datum among those of the block and tests it against the
    // graphics stored in d so far. plane is the number of the dimension's own view, the one view
    // whose entities it may take.
    int check(Datum_block &b, int datum, int plane = 1)
    {
        return check_datum_dim_catia(0, 5, b.count(), b.data.data(), datum, plane, d);
    }
};

// A dimension line along x from (0, 0) to (25.5, 0) with projection lines
// along y (projection angle 90): a datum counts by its x distance alone.
TEST_F(Dim2_datums, DatumEndsReachedWithinATenthAcrossTheProjectionLines)
{
    line(0, 0, 0, 0, 25.5, 0);
    d->proj_angle = 90;
    struct Case {
        const char *name;
        double x1, y1, x2, y2;   // a string, or a point when x2 is NaN-free and y2 flags it
        // Chooses the entity: when true, a point is made from x1 and y1 and the other pair is not
        // used.
        bool point;
        // -1 when nothing is reached, 0 for a point or for a string with both ends reached, 1 or 2
        // when just the string's first or second end is. The string from x = 0.05 to 25.7 is 0.05
        // off at its start but 0.2 off at its end, so it answers 1.
        int expected;
    } cases[] = {
        {"point far along the projection line", 0.05, -100, 0, 0, true, 0},
        {"point on the second end", 25.45, 40, 0, 0, true, 0},
        {"point between the ends", 5, -10, 0, 0, true, -1},
        {"string, start reached only", 0.05, -10, 25.5 + 0.2, -10, false, 1},
        {"string reversed, end reached only", 25.5 + 0.2, -10, 0.05, -10, false, 2},
        {"string with both ends reached", -0.05, -3, 25.55, -3, false, 0},
        {"string reaching nothing", 10, 0, 12, 0, false, -1},
    };
    for (const Case &c : cases) {
        Datum_block b(1);
        if (c.point) b.point(77, c.x1, c.y1);
        else b.line(77, c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(check(b, 77), c.expected) << c.name;
    }
}

TEST_F(Dim2_datums, ADistanceOfExactlyATenthDoesNotCount)
{
    line(0, 0, 0, 0, 10, 0);
    // At angle 0 the projection lines run along x, so the distance is measured in y alone and x =
    // 5, midway along the line, does not matter. The limit itself is excluded: 0.1 fails and
    // 0.0999 passes.
    d->proj_angle = 0;
    Datum_block b(2);
    b.point(1, 5, 0.1);
    b.point(2, 5, 0.0999);
    EXPECT_EQ(check(b, 1), -1);
    EXPECT_EQ(check(b, 2), 0);
}

TEST_F(Dim2_datums, OnlyStraightDimensionAndExtensionLinesCarryDatums)
{
    Datum_block b(1);
    // The point stands on the start of each graphic added below, so a refusal comes from the kind
    // of graphic and not from the distance.
    b.point(9, 0, 0);
    EXPECT_EQ(check(b, 9), -1) << "no lines at all";
    line(0, 1, 0, 0, 1, 0);   // an arc
    line(4, 0, 0, 0, 1, 0);   // a frame
    EXPECT_EQ(check(b, 9), -1) << "arcs and other graphics";
    line(1, 0, 0, 0, 0, 5);   // an extension line; its offset is 0 here
    // The arc and the frame are still stored ahead of the extension line, so the check has to go
    // on past graphics that carry no datum.
    EXPECT_EQ(check(b, 9), 0);
}

TEST_F(Dim2_datums, DatumsThatCannotBeLocatedAnswerMinusOne)
{
    line(0, 0, 0, 0, 10, 0);
    Datum_block b(6);
    b.point(1, 0, 0);
    b.point(1, 50, 50);            // the same id later in the block is never looked at
    b.point(2, 0, 0, 'v', 1);      // in the dimension's own view
    b.point(3, 0, 0, 'v', 2);      // in another view
    // The entity is null, so the check must refuse by type before it touches the entity.
    b.add(4, 2, nullptr, 'm', 0);  // a conic
    const double empty[3] = {0, 0, 0};
    b.add(5, 3, create_polyline_string(0, empty), 'm', 0);   // a string without points
    struct Case {
        // Id 99 is not in the block at all. Ids 2 and 3 hold the same point and differ just in
        // their view, 1 against 2, which alone decides between 0 and -1.
        int datum, plane, expected;
    } cases[] = {{1, 1, 0}, {2, 1, 0}, {3, 1, -1}, {4, 1, -1}, {5, 1, -1}, {99, 1, -1}};
    for (const Case &c : cases) EXPECT_EQ(check(b, c.datum, c.plane), c.expected) << c.datum;
}

TEST_F(Dim2_datums, ADimensionInADrawingTakesNoDatumFromAView)
{
    line(0, 0, 0, 0, 10, 0);
    Datum_block b(3);
    b.add(50, 14, create_drawing(0), 'd', 0);
    // The drawing's number equals the plane that check passes, which puts the dimension in that
    // drawing. The point in view 1 was accepted in the test above, where no drawing was present;
    // here it is refused, and the point with realm 'd' and the same number 1 is taken.
    static_cast<Gco_drawing *>(b.data[0].entity)->number = 1;
    b.point(1, 0, 0, 'v', 1);
    b.point(2, 0, 0, 'd', 1);
    EXPECT_EQ(check(b, 1), -1);
    EXPECT_EQ(check(b, 2), 0);
}

TEST_F(Dim2_datums, DebugLinesOfTheCheckComeAtTheirOwnLevels)
{
    line(0, 0, 0, 0, 10, 0);
    Datum_block b(1);
    b.point(33, 0, 0);
    // The levels are matched one by one and are not thresholds: 20 brings the entry line without
    // the result, 4 brings the result.
    cat_debug_level = 20;
    check(b, 33);
    EXPECT_TRUE(contains(progress_text(), "Debug: in check_datum_dim_catia jpar 33\n")) << progress_text();
    // This must be asked before the run at level 4, because the progress text keeps growing and
    // would then hold the line.
    EXPECT_FALSE(contains(progress_text(), "dim_point found"));
    cat_debug_level = 4;
    check(b, 33);
    EXPECT_TRUE(contains(progress_text(), "Debug: POINT\n"));
    EXPECT_TRUE(contains(progress_text(), "Debug: in check_datum_dim_catia dim_point found 0\n"));
    const std::string before = progress_text();
    // If level 4 meant four or more, a run at 10 would print the same lines again; the text has to
    // stay as it was.
    cat_debug_level = 10;
    check(b, 33);
    EXPECT_EQ(progress_text(), before);
}

TEST_F(Dim2_datums, TheParentsStepFindsNoParents)
{
    Datum_block b(1);
    b.point(7, 0, 0);
    // The step answers 1 although entity 7 is in the block, and leaves the dimension without
    // datums and marked 'n'.
    EXPECT_EQ(dr_cat_dim_par_v4(0, 7, 1, b.count(), b.data.data(), d), 1);
    EXPECT_EQ(d->ndatum, 0);
    EXPECT_EQ(d->datum, nullptr);
    EXPECT_EQ(d->associative, 'n');
}

// ---- descriptions -------------------------------------------------------------------------------------

TEST_F(Dim2_datums, DescriptionsReadEmptyAndEchoOnlyAtLevelTen)
{
    Dim2_description desc;
    // Filled beforehand, so that the reader is seen to empty the lists and not merely to leave
    // them alone.
    desc.tabi = {1};
    EXPECT_EQ(util_dim_description(1, "FRAME1", &desc), 0);
    EXPECT_TRUE(desc.tabr.empty() && desc.tabi.empty() && desc.tabc.empty());
    EXPECT_EQ(progress_text(), "");
    cat_debug_level = 10;
    EXPECT_EQ(util_dim_description(1, "FRAME1", &desc), 0);
    const std::string text = progress_text();
    EXPECT_TRUE(contains(text, "Debug: Description type 1 : FRAME1\n")) << text;
    EXPECT_TRUE(contains(text, "Debug: DEBUG number of real, int & char values 0 0 0\n"));
    // The echo names a position just when the lists reach it, and here they are empty.
    EXPECT_FALSE(contains(text, "Framing type"));
}

TEST_F(Dim2_datums, DescriptionEchoDecodesThePositionsItHas)
{
    struct Case {
        int type;
        // The lists are the reals, the integers and the characters, in that order. In the second
        // case the leading integer 2 is decoded as the indicator panel, and the reals 4, 3 and 2
        // come out as the width, the height and the triangular height.
        Dim2_description d;
        std::vector<std::string> present, absent;
    } cases[] = {
        {1, {{1.5, 2.5}, {0, 2}, {}},
         {"Debug: Framing type: Unknown 0\n", "Debug: Radius of written circle: function of the space occupied 2.5"},
         {"Rectangular"}},
        {1, {{4, 3, 2}, {2, 1, 2, 3}, {}},
         {"Debug: Framing type: indicator panel\n", "Debug: Rectangular squaring width: fixed 4.0",
          "Debug: Rectangular squaring height: with an absolute overlapping 3.0",
          "Debug: Side of given rectangle: left & right side\n", "Debug: Triangular height 2.0"},
         {"Radius"}},
        {3, {{}, {1, 1, 1, 2, 7, 8, 9, 2, 2}, {}},
         {"Debug: Factor number 1\n", "Debug: Character graphism: 7\n", "Debug: Display of first factor: display\n"},
         {"Second Character graphism", "Display of second factor", "Decimal separator"}},
        {3, {{}, {1, 1, 2, 1, 7, 8, 9, 2, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1, 9, 21}, {}},
         {"Debug: Second Character graphism: 8\n", "Debug: Decimal separator: )(\n",
          "Debug: thousands separator Unknown 21\n"},
         {"Third Character graphism"}},
        {5, {}, {"Debug: Multiple tolerance description: \n"}, {}},
    };
    gco_progress_globals.debug = 1;
    for (const Case &c : cases) {
        // Each case is judged by the text it adds. Searching the whole text would fail the second
        // case, which must not mention the radius that the first one has already printed.
        const std::string before = progress_text();
        // Called directly, the echo prints without the level being raised; the test for level ten
        // stands in util_dim_description.
        dim2_echo_description(c.type, c.d);
        const std::string text = progress_text().substr(before.size());
        for (const std::string &p : c.present) EXPECT_TRUE(contains(text, p)) << p << "\n" << text;
        for (const std::string &a : c.absent) EXPECT_FALSE(contains(text, a)) << a << "\n" << text;
    }
}

}  // namespace cat_dim2_datum_tests
