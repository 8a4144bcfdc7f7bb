// The drawing writer's own values and bytes: symbol figure sub-records, the
// conic values of the 2D creators, arrow sizes and line densities, the
// visibility intervals of a drawing entity and the view erase and z-clip
// entries of a model entity.
#include "catia4/write/elements/drawing_elements.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catia4/write/catia_writer.h"
#include "catia4/write/write_options.h"
#include "catia4/write/records/elements/view_visibility.h"
#include "gco/annotation.h"
#include "gco/freeform.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"

namespace drawing_figures_test {

using Bytes = std::vector<uint8_t>;

// Holds one figure buffer and its length, which the figure builders enlarge through pointers, and
// checks what they append byte by byte. The builders and list functions also read or fill the
// global writer state and options, so that state is reset before and after a test. Tests of
// visibility and clipping build a small block of entities, run a list function on it and decode
// the pending lists kept in the global writer. The decoding helpers copy what they read, so the
// expected values can be compared as whole vectors. Text runs and score lines are checked directly
// on the values their functions return.
class Drawing_figures : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        // The reset comes before the option defaults and the two settings below, which would
        // otherwise be at risk of being wiped by it.
        reset_catia_write_state();
        set_catia_write_option_defaults();
        catia_writer.model_size = 10000.0;
        catia_writer.unit_factor = 1.0;
    }
    void TearDown() override
    {
        // The builders allocate this buffer through the pointer they are given and the fixture
        // owns it, so a test that stops at a failed assertion still releases it. It is null in
        // tests that build no figure, which free accepts.
        free(figure);
        reset_catia_write_state();
        Progress_fixture::TearDown();
    }
    Bytes bytes() const { return Bytes(figure, figure + length); }
    // Reads a big-endian IEEE real by reversing its eight bytes for a little-endian host. The
    // offset counts from the start of the whole buffer, and all eight bytes must lie within
    // length. It cannot read the IBM reals written for an MVS target.
    double real_at(int byte) const
    {
        uint8_t b[8];
        for (int k = 0; k < 8; ++k) b[k] = figure[byte + 7 - k];
        double v;
        memcpy(&v, b, 8);
        return v;
    }
    uint8_t *figure = nullptr;
    int length = 0;
};

TEST_F(Drawing_figures, PointSubRecordIsLaidOutByteForByte)
{
    const double p[2] = {1, 2};
    // A start value other than zero proves that the call itself reports success.
    int error = -5;
    add_nfig_point(p, 3, 7, 0, &length, &figure, &error);
    ASSERT_EQ(error, 0);
    // The first two bytes give the size in 8-byte words, header included: 3 words are 24 bytes.
    // The marker 3 fills the high half of byte 7 (0x30), the 7 lands in byte 4, and 1.0 and 2.0
    // follow as big-endian IEEE reals.
    const Bytes expected = {0x00, 0x03, 0x50, 0x00, 0x07, 0x80, 0x02, 0x30, 0x3F, 0xF0, 0x00, 0x00,
                            0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(bytes(), expected);
}

TEST_F(Drawing_figures, MvsTargetStoresIbmReals)
{
    catia_writer.mvs = 1;
    const double p[2] = {1, 2};
    int error = -5;
    add_nfig_point(p, 0, 0, 1, &length, &figure, &error);
    ASSERT_EQ(error, 0);
    // An IBM real has a base-16 exponent biased by 64: 0x41 means 16 to the power 1, so the
    // fraction 0x10 (1/16) gives 1.0 and 0x20 (2/16) gives 2.0. Byte 5 is 0x80 for colour 1 here
    // and also for colour 0 in the test above.
    const Bytes expected = {0x00, 0x03, 0x50, 0x00, 0x00, 0x80, 0x02, 0x00, 0x41, 0x10, 0x00, 0x00,
                            0x00, 0x00, 0x00, 0x00, 0x41, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(bytes(), expected);
}

TEST_F(Drawing_figures, ConicSubRecordsHoldTheirValues)
{
    const double c[2] = {3, 4};
    int error = 0;
    // The four calls append to one buffer, so the sub-records begin at bytes 0, 48, 112 and 176.
    // Changing the size of one moves the offsets used for those after it.
    add_nfig_arc(c, 5, 0, 90, 2, 1, 0, 5, &length, &figure, &error);
    add_nfig_ellipse(c, 5, 3, 0, 0, 360, 2, 3, 1, 0, &length, &figure, &error);
    add_nfig_hyperbola(c, 2, std::atan(1.0) * 180 / M_PI, 0, -1, 1, 2, 1, 1, 0, &length, &figure, &error);
    add_nfig_parabola(c, 2, 0, -1, 1, 2, 1, 1, 0, &length, &figure, &error);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(length, 48 + 64 + 64 + 64);
    // Circle: 6 words, colour 5 gives 0x84, the end angle in radians.
    EXPECT_EQ(figure[1], 6);
    EXPECT_EQ(figure[2], 82);
    EXPECT_EQ(figure[5], 0x84);
    // The end angle is the fifth real after the 8-byte header, behind centre x, centre y, radius
    // and start angle. It is passed as 90 degrees.
    EXPECT_NEAR(real_at(8 + 32), 1.570796327, 1e-9);
    // Ellipse: 8 words, line type 3 in the high half of byte 7.
    EXPECT_EQ(figure[48 + 1], 8);
    EXPECT_EQ(figure[48 + 2], 86);
    // The line type is stored less one: 3 becomes 2 in the high half, which is 0x20.
    EXPECT_EQ(figure[48 + 7], 0x20);
    // The first real of these conics is the eccentricity. For half axes 5 and 3 it is sqrt(1 -
    // 9/25) = 0.8.
    EXPECT_NEAR(real_at(48 + 8), 0.8, 1e-12);
    // The hyperbola is given a 45 degree angle, and 1 / cos(45) is sqrt(2). The parabola's value
    // below is 1.
    EXPECT_NEAR(real_at(112 + 8), std::sqrt(2.0), 1e-9);
    EXPECT_EQ(figure[112 + 2], 88);
    EXPECT_EQ(real_at(176 + 8), 1.0);
    EXPECT_EQ(figure[176 + 2], 87);
}

TEST_F(Drawing_figures, LineDensitiesAndArrowSizes)
{
    struct Case {
        int density;
        int code;
        double width;
    };
    for (const Case &c : {Case{0, 3, 0.7}, Case{1, 2, 0.2}, Case{3, 1, 0.1}, Case{2, 3, 0.4}}) {
        // The width is both input and output, so it is set afresh for each case and one density
        // cannot affect the next. Densities 0 and 2 share code 3 and differ only in the resulting
        // width.
        double width = 0.7;
        EXPECT_EQ(map_line_density(c.density, &width), c.code) << c.density;
        EXPECT_DOUBLE_EQ(width, c.width) << c.density;
    }
    double arrow = 0, dot = 0;
    EXPECT_EQ(terminator_arrow_type(1, 1, &arrow), 5);
    EXPECT_EQ(terminator_arrow_type(3, 0, &dot), 9);
    // The function returns a relative size, which is scaled by the symbol length (6 here) and
    // divided by the divisor. The arrow's ratio to the divisor is 1/3, giving 2.0, and the dot's
    // is 1/12, giving 0.5.
    EXPECT_DOUBLE_EQ(arrow * 1.0 * 6.0 / arrow_size_divisor(), 2.0);
    EXPECT_DOUBLE_EQ(dot * 1.0 * 6.0 / arrow_size_divisor(), 0.5);
    catia_write_options.hesk_options = 1;
    catia_writer.unit_factor = 25.4;
    // The divisor is read again after the option and unit change, while the arrow's relative size
    // stays as it was. The result grows by the unit factor: 2.0 x 25.4 = 50.8.
    EXPECT_NEAR(arrow * 6.0 / arrow_size_divisor(), 50.8, 1e-12);
    EXPECT_EQ(terminator_arrow_type(0, 0, &arrow), 0);
}

// Returns a circle of radius 2 by value with angles in radians. reversed_z is 1 or -1 and becomes
// the z entry of the third axis. Nothing is allocated, so callers may alter the copy and need not
// free it.
Gco_conic arc_conic(double reversed_z, double start, double end)
{
    Gco_conic c{};
    c.gco_type = GCO_CONIC;
    c.type = 'a';
    c.hmajor = 2;
    c.hminor = 2;
    c.start_angle = start;
    c.end_angle = end;
    const double o[3][3] = {{1, 0, 0}, {0, -reversed_z, 0}, {0, 0, reversed_z}};
    memcpy(c.orient, o, sizeof o);
    return c;
}

TEST_F(Drawing_figures, ReversedArcAndExchangedEllipseAxes)
{
    Draw_conic_values v;
    Gco_conic reversed = arc_conic(-1, 0, M_PI / 2);
    draw_arc_values(&reversed, &v);
    // Seen from the other side, 0 to 90 degrees runs from -90 to 0. A full turn is added, giving
    // 270 to 360, so the start stays below the end.
    EXPECT_NEAR(v.start, 270.0, 1e-9);
    EXPECT_NEAR(v.end, 360.0, 1e-9);
    Gco_conic plain = arc_conic(1, 0, M_PI / 2);
    draw_arc_values(&plain, &v);
    EXPECT_NEAR(v.start, 0.0, 1e-9);
    EXPECT_NEAR(v.end, 90.0, 1e-9);

    Gco_conic e = arc_conic(1, 0, M_PI / 2);
    e.type = 'e';
    e.hmajor = 2;
    e.hminor = 3;
    draw_ellipse_values(&e, &v);
    // The second half axis is the longer one, so the two are exchanged to make a the larger. The
    // angles then count from an axis a quarter turn away, and 0 to 90 becomes 90 to 180.
    EXPECT_EQ(v.a, 3);
    EXPECT_EQ(v.b, 2);
    EXPECT_NEAR(v.start, 90.0, 1e-9);
    EXPECT_NEAR(v.end, 180.0, 1e-9);
}

// ---- visibility intervals and view lists ------------------------------------------------------

int add_string(Test_block &b, char realm)
{
    const double pts[6] = {0, 0, 0, 10, 0, 0};
    Gco_string *s = create_string(301, 2, pts, 304);
    const int id = b.add(GCO_STRING, s);
    b.data()[id].header->realm = realm;
    return id;
}

// Adds one visibility record for a view, where -1 stands for every view. A font of 0 marks the
// range as hidden; another value is a line style. A failed assertion leaves this helper but does
// not stop the calling test.
void add_vis(Test_block &b, int id, int view, double start, double end, int font)
{
    ASSERT_EQ(add_entity_attribute(b.data(), id, ATTR_COLOUR_RECORD, ATTR_KNOWN, "ENT VIS ATTR", 'i', 8, view, 0, 0,
                                   0, 0, font, 2, -1),
              0);
    // The attribute is created from integers, so the real start and end are written into slots 2
    // and 4 afterwards. The new record is the last in the list, hence count - 1.
    Gco_attribute &a = b.data()[id].attributes->records[b.data()[id].attributes->count - 1];
    a.values[2].d = start;
    a.values[4].d = end;
}

// Turns the intervals into rows of flag, start and end, where flag 1 means hidden. flags[0] holds
// the count, so the flags are shifted by one against the pairs. Null flags give an empty result.
std::vector<std::vector<double>> intervals_of(Test_block &b, int id, int view)
{
    Vis_intervals v{nullptr, nullptr};
    get_view_vis_intervals(view, b.data(), id, &v);
    std::vector<std::vector<double>> out;
    for (int k = 0; v.flags && k < v.flags[0]; ++k)
        out.push_back({double(v.flags[k + 1]), v.pairs[2 * k], v.pairs[2 * k + 1]});
    free_vis_intervals(&v);
    return out;
}

TEST_F(Drawing_figures, VisibilityIntervalsOfADrawingEntity)
{
    Test_block b;
    const int none = add_string(b, 'v');
    // An entity without records yields one visible interval over the whole range, not an empty
    // list.
    EXPECT_EQ(intervals_of(b, none, 3), (std::vector<std::vector<double>>{{0, 0, 1}}));
    const int whole = add_string(b, 'v');
    add_vis(b, whole, 3, 0, 1, 0);
    EXPECT_EQ(intervals_of(b, whole, 3), (std::vector<std::vector<double>>{{1, 0, 1}}));
    const int middle = add_string(b, 'v');
    add_vis(b, middle, 3, 0.25, 0.5, 0);
    add_vis(b, middle, 4, 0.0, 1.0, 0);  // another view's record
    add_vis(b, middle, 3, 0.0, 1.0, 2);  // a style, not a hidden portion
    // The visible gaps around the hidden portion are returned as well, so the intervals cover 0 to
    // 1 without a break.
    EXPECT_EQ(intervals_of(b, middle, 3),
              (std::vector<std::vector<double>>{{0, 0, 0.25}, {1, 0.25, 0.5}, {0, 0.5, 1}}));
}

// One decoded 32-byte entry of the pending curve list. Equality compares the reals exactly, so
// whole-entry comparisons suit values such as 0.25 that binary holds exactly; computed limits need
// a tolerance.
struct Entry {
    int view, hidden, range;
    uint32_t flag_word;
    int byte15;
    double start, end;
    bool operator==(const Entry &) const = default;
};

std::vector<Entry> zclip_entries()
{
    std::vector<Entry> out;
    const Catia_writer &w = catia_writer;
    for (int k = 0; k + 32 <= w.pending_curve_views_length; k += 32) {
        const uint8_t *r = w.pending_curve_views + k;
        Entry e{(r[0] << 8) | r[1], r[2], r[3], uint32_t(r[4] << 24 | r[5] << 16 | r[6] << 8 | r[7]), r[15], 0, 0};
        // The reals are copied without reversing, because the pending list keeps them in host byte
        // order, while the view number and flag word are big-endian.
        memcpy(&e.start, r + 16, 8);
        memcpy(&e.end, r + 24, 8);
        out.push_back(e);
    }
    return out;
}

TEST_F(Drawing_figures, ZclipEntriesOfAStringInOneView)
{
    Test_block b;
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The depth limits of -1e9 and 1e9 lie far beyond the string, so the ranges found below come
    // from its visibility record alone.
    Gco_view *view = create_view(1600, "V", 3, 0, -10.0, -10.0, 10.0, 10.0, -1e9, 1e9, 1.0, 1.0, 0.0, 0.0,
                                 identity, 0, nullptr, 0, nullptr);
    ASSERT_NE(view, nullptr);
    const int v = b.add(GCO_VIEW, view);
    const int s = add_string(b, 'm');
    add_vis(b, s, -1, 0.25, 0.5, 0);
    // Group entries are counted from 1: element 0 is a filler and the group's count of 1 leaves it
    // out. The last number, 7, is what the list entries carry as their view, not the view's own
    // number 3.
    const View_group_entry entries[2] = {{-1, 0, 0}, {v, 3, 7}};
    const View_group group{1, entries};
    build_zclip_list(b.data(), b.block.num_ents, s, 1, &group);
    EXPECT_EQ(zclip_entries(), (std::vector<Entry>{{7, 0, 1, 0, 0, 0, 0.25}, {7, 1, 1, 8, 0, 0.25, 0.5},
                                                   {7, 0, 1, 0, 0, 0.5, 1.0}}));
    // Bytes 9 and 11 mark a range of an entity other than a conic.
    EXPECT_EQ(catia_writer.pending_curve_views[9], 1);
    EXPECT_EQ(catia_writer.pending_curve_views[11], 1);

    // A font of 4 for every view turns the visible ranges into font records.
    add_vis(b, s, -1, 0, 0, 4);
    // The second build replaces the earlier list, which is why three entries are expected and not
    // six.
    build_zclip_list(b.data(), b.block.num_ents, s, 1, &group);
    const std::vector<Entry> e = zclip_entries();
    ASSERT_EQ(e.size(), 3u);
    // Font 4 is stored less one in the high half of byte 15, giving 0x30, and the flag word
    // becomes 1. The hidden range in the middle keeps 0 in that byte.
    EXPECT_EQ(e[0].byte15, 0x30);
    EXPECT_EQ(e[0].flag_word, 1u);
    EXPECT_EQ(e[1].byte15, 0);
    EXPECT_EQ(e[2].byte15, 0x30);
}

TEST_F(Drawing_figures, ErasedViewEntries)
{
    add_view_erase_record(GCO_POINT, 5, 1);
    ASSERT_EQ(catia_writer.pending_surface_views_length, 16);
    const Bytes erase(catia_writer.pending_surface_views, catia_writer.pending_surface_views + 16);
    EXPECT_EQ(erase, (Bytes{0, 5, 1, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0}));
    // A string hidden as a whole goes to the curve list with range 0 and both limits zero, unlike
    // a hidden portion, which has range 1. The point above went to the surface list.
    add_zclip_hidden_view(GCO_STRING, 5, 1);
    EXPECT_EQ(zclip_entries(), (std::vector<Entry>{{5, 1, 0, 8, 0, 0, 0}}));
    // A start above the end adds nothing.
    add_zclip_segment(GCO_STRING, 5, 0, 0.6, 0.5);
    EXPECT_EQ(zclip_entries().size(), 1u);
    clear_view_lists();
    EXPECT_EQ(catia_writer.pending_curve_views_length, 0);
}

// A view whose depth runs along the model's z, clipped to -0.5 .. 0.5.
int add_clip_view(Test_block &b)
{
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Gco_view *view = create_view(1600, "Z", 4, 0, -10.0, -10.0, 10.0, 10.0, -0.5, 0.5, 1.0, 1.0, 0.0, 0.0, identity,
                                 0, nullptr, 0, nullptr);
    return b.add(GCO_VIEW, view);
}

TEST_F(Drawing_figures, CurvesWhoseDepthTurnsAreNotClipped)
{
    Test_block b;
    const int v = add_clip_view(b);
    double probe[3] = {0, 0, 0};
    // Confirms that the view's mapping works. Without this, the empty lists expected below could
    // come from a failed mapping instead of a turning depth.
    ASSERT_EQ(model_point_to_view(b.data(), 1, 4, probe), 0);
    // Down from z 1 to -1 and up again.
    const double points[12] = {0, 0, 1, 1, 1, 0, -3, 1, 2, 0, 1, 1};
    // The control depths 1, -3 and 1 give z = 1 - 8t + 8t², lowest at -1 for t = 0.5. The curve
    // therefore passes both limits twice.
    const int bent = b.add(GCO_PCURVE, create_pcurve(GCO_CREATE_PCURVE_Z, 2, 3, points));
    // Three quarters of a circle of radius 1 standing in the xz plane.
    Gco_conic *arc = create_conic(0, nullptr);
    arc->type = 'a';
    arc->hmajor = arc->hminor = 1;
    arc->start_angle = 0;
    arc->end_angle = 1.5 * M_PI;
    // This orientation puts the circle's second axis along the model's z, so the depth follows the
    // sine of the angle and turns back after a quarter turn.
    const double o[3][3] = {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    memcpy(arc->orient, o, sizeof o);
    const int turning = b.add(GCO_CONIC, arc);
    // A straight line from z -1 to 1 is clipped at both limits.
    const double line[12] = {0, 0, -1, 1, 1, 0, 0, 1, 2, 0, 1, 1};
    const int straight = b.add(GCO_PCURVE, create_pcurve(GCO_CREATE_PCURVE_Z, 2, 3, line));
    const View_group_entry entries[2] = {{-1, 0, 0}, {v, 4, 4}};
    const View_group group{1, entries};
    build_zclip_list(b.data(), b.block.num_ents, bent, 1, &group);
    // No entry at all is written for a curve whose depth turns, not even for the parts outside the
    // limits.
    EXPECT_EQ(catia_writer.pending_curve_views_length, 0);
    build_zclip_list(b.data(), b.block.num_ents, turning, 1, &group);
    EXPECT_EQ(catia_writer.pending_curve_views_length, 0);
    build_zclip_list(b.data(), b.block.num_ents, straight, 1, &group);
    const std::vector<Entry> e = zclip_entries();
    // Depth clipping lists the hidden ends and leaves the visible middle out, unlike the
    // visibility records, whose visible ranges are listed too.
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].hidden, 1);
    EXPECT_EQ(e[0].start, 0.0);
    // The depth is z = -1 + 2t, which reaches the lower limit -0.5 at t = 0.25.
    EXPECT_NEAR(e[0].end, 0.25, 1e-12);
    EXPECT_EQ(e[1].hidden, 1);
    EXPECT_NEAR(e[1].start, 0.8, 1e-12);
    EXPECT_NEAR(e[1].end, 1.0, 1e-12);
    // The same line running down from z 1 to -1 is clipped alike (the
    // lower limit's range comes first).
    const double falling[12] = {0, 0, 1, 1, 1, 0, 0, 1, 2, 0, -1, 1};
    const int down = b.add(GCO_PCURVE, create_pcurve(GCO_CREATE_PCURVE_Z, 2, 3, falling));
    build_zclip_list(b.data(), b.block.num_ents, down, 1, &group);
    const std::vector<Entry> d = zclip_entries();
    ASSERT_EQ(d.size(), 2u);
    // Entries follow the order of the limits, so a reader must not expect them sorted by start.
    EXPECT_EQ(d[0].hidden, 1);
    EXPECT_NEAR(d[0].start, 0.8, 1e-12);
    EXPECT_NEAR(d[0].end, 1.0, 1e-12);
    EXPECT_EQ(d[1].hidden, 1);
    EXPECT_EQ(d[1].start, 0.0);
    EXPECT_NEAR(d[1].end, 0.25, 1e-12);
}

TEST_F(Drawing_figures, EntityErasedInAView)
{
    Test_block b;
    const int v = add_clip_view(b);
    const int s = add_string(b, 'm');
    // The view's visibility mask with the string's bit clear.
    uint16_t mask = 0xFFFF;
    ASSERT_EQ(add_entity_attribute(b.data(), v, ATTR_VIEW_VISIBILITY, ATTR_KNOWN, "VIEW ENT VIS BITMASK", 'i', 2, 16,
                                   0),
              0);
    // The view has no other attribute, so its mask is record 0. It is created with integer values
    // and then changed to type 't' with a pointer in slot 1.
    Gco_attribute &a = b.data()[v].attributes->records[0];
    auto *bits = static_cast<unsigned char *>(malloc(2));
    memcpy(bits, &mask, 2);
    // Bits count from the top of each byte: index 1 clears 0x40 of byte 0 and leaves 0xBF. The
    // mask has two bytes, so the index must stay below 16.
    bits[s / 8] = uint8_t(bits[s / 8] & ~(0x80 >> (s % 8)));
    a.value_type = 't';
    a.values[1].mask = bits;
    ASSERT_EQ(is_ent_erased_in_view(b.data()[v].attributes, s), 1);
    const View_group_entry entries[2] = {{-1, 0, 0}, {v, 4, 9}};
    const View_group group{1, entries};
    build_view_erase_list(b.data(), b.block.num_ents, s, 1, &group);
    EXPECT_EQ(Bytes(catia_writer.pending_surface_views, catia_writer.pending_surface_views + 16),
              (Bytes{0, 9, 1, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0}));
    // The string lies at depth 0, inside the view's limits, so this hidden entry results from the
    // mask and not from clipping.
    build_zclip_list(b.data(), b.block.num_ents, s, 1, &group);
    EXPECT_EQ(zclip_entries(), (std::vector<Entry>{{9, 1, 0, 8, 0, 0, 0}}));
}

TEST_F(Drawing_figures, DrawCurveFigureInFileOrder)
{
    const double points[8] = {0, 0, 0, 1, 2, 0, 0, 1};
    Gco_pcurve *c = create_pcurve(GCO_CREATE_PCURVE_Z, 1, 2, points);
    Draw_curve_data data{nullptr, 0};
    ASSERT_EQ(bezier_to_draw_curve(c, &data), 0);
    // The curve can be freed here because the converted data stands on its own.
    free_pcurve(&c);
    ASSERT_EQ(data.size, 32 + 56);
    uint16_t first = 0;
    // The block holds its numbers in host byte order, so the first segment number reads directly
    // as 1. The figure built from it is big-endian.
    memcpy(&first, data.block, 2);
    // A failed assertion leaves the test at once, so the data is released before it is reached.
    if (first != 1) free_draw_curve_data(&data);
    ASSERT_EQ(first, 1);
    int error = -5;
    add_nfig_curve(&data, 2, 3, 4, 0, &length, &figure, &error);
    free_draw_curve_data(&data);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(length, 8 + 88);
    const Bytes head(figure, figure + 48);
    // 12 words are 96 bytes: this 8-byte header and the 88 bytes of curve data.
    EXPECT_EQ(Bytes(head.begin(), head.begin() + 8), (Bytes{0x00, 0x0C, 89, 0, 4, 0x80, 2, 0x20}));
    // First and last segment 1, from 0 to 1, one segment.
    EXPECT_EQ(Bytes(head.begin() + 8, head.begin() + 12), (Bytes{0, 1, 0, 1}));
    EXPECT_EQ(real_at(16), 0.0);
    EXPECT_EQ(real_at(24), 1.0);
    EXPECT_EQ(Bytes(head.begin() + 32, head.begin() + 34), (Bytes{0, 1}));
    // The segment: 7 words, 2 coefficients, x = 0 + 2t, y = 0.
    EXPECT_EQ(Bytes(head.begin() + 40, head.begin() + 44), (Bytes{0, 7, 0, 2}));
    // Coefficients are stored coordinate by coordinate with the constant term first: 0 and 2 for
    // x, then 0 and 0 for y.
    EXPECT_EQ(real_at(48), 0.0);
    EXPECT_EQ(real_at(56), 2.0);
    EXPECT_EQ(real_at(64), 0.0);
    EXPECT_EQ(real_at(72), 0.0);
}

// ---- text runs ----------------------------------------------------------------------------------

Gco_dim2_subtext *subtext(const std::string &text, const char *font)
{
    Gco_dim2_subtext *t = create_dimension2_stxt(0);
    t->string->nchars = int(text.size());
    t->string->gco_chars = text.empty() ? nullptr : static_cast<int *>(malloc(sizeof(int) * text.size()));
    for (size_t k = 0; k < text.size(); ++k) t->string->gco_chars[k] = text[k];
    t->params.width = 2.0;
    t->params.inter_char_spacing = 1.5;
    snprintf(t->params.font_name, sizeof t->params.font_name, "%s", font);
    return t;
}

TEST_F(Drawing_figures, TextRunsOfKanjiEmptyAndLongSubTexts)
{
    const Text_fonts none{0, nullptr, nullptr};
    struct Case {
        std::string text;
        const char *font;
        std::string run;
        const char *graphism;
        double advance;
    };
    // Two KANJ characters are padded to four, yet the advance counts two: 2 x 3 = 6. Empty text
    // yields one blank with no advance. Of 140 characters 132 are kept, while the advance covers
    // the full 140 x 3 = 420.
    const Case cases[] = {
        {"AB", "KANJ", "AB  ", "CHR_KANJ", 6.0},
        {"", "DSFT", " ", "CHR_DSFT", 0.0},
        {std::string(140, 'Q'), "DSFT", std::string(132, 'Q'), "CHR_DSFT", 420.0},
    };
    for (const Case &c : cases) {
        Gco_dim2_subtext *t = subtext(c.text, c.font);
        int at = 0;
        Text_run run{};
        next_text_run(none, t, &at, run);
        EXPECT_EQ(std::string(run.chars, size_t(run.n)), c.run) << c.font;
        EXPECT_STREQ(run.graphism, c.graphism);
        EXPECT_DOUBLE_EQ(run.advance, c.advance);
        // The position moves past the whole sub-text even when the run was cut, so the characters
        // beyond 132 do not come back in a further run.
        EXPECT_EQ(at, int(c.text.size()));
        free_dimension2_stxt(&t);
    }
}

TEST_F(Drawing_figures, ScoreLinesLieAcrossTheTextByTheirType)
{
    const double cs = std::cos(0.3), sn = std::sin(0.3), d = 4.0;
    double a0[2], e0[2], a1[2], e1[2], a2[2], e2[2];
    text_score_line(10, 20, cs, sn, 2, 3, 1.2, 1.5, 8, d, 0, a0, e0);
    text_score_line(10, 20, cs, sn, 2, 3, 1.2, 1.5, 8, d, 1, a1, e1);
    text_score_line(10, 20, cs, sn, 2, 3, 1.2, 1.5, 8, d, 2, a2, e2);
    EXPECT_NEAR(std::hypot(e0[0] - a0[0], e0[1] - a0[1]), 8.0, 1e-12);
    // The shift runs along (-sin, cos), the direction across the text. With d = 4, type 1 lies 2
    // from the type 0 line and type 2 lies 4 from it.
    EXPECT_NEAR(a1[0] - a0[0], -0.5 * d * sn, 1e-12);
    EXPECT_NEAR(a1[1] - a0[1], 0.5 * d * cs, 1e-12);
    EXPECT_NEAR(e2[0] - e0[0], -d * sn, 1e-12);
    EXPECT_NEAR(e2[1] - e0[1], d * cs, 1e-12);
}

}  // namespace drawing_figures_test
