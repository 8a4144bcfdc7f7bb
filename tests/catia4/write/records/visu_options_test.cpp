// The visualisation options of a standard member's DATA record applied to
// the write leg's display settings: recognised keys, unknown ones, values
// by table kind and platform, and sub-records whose counts run past their
// end.
#include "catia4/write/catia_writer.h"
#include "catia4/write/records/model/startpart_copies.h"

#include "tests/catia4/write/records/record_test_support.h"

namespace visu_options_test {

using namespace record_test;

// A member DATA record: an identifier sub-record, then the options
// sub-record; cut drops that many bytes off the end of the options
// sub-record's body while its counts stay.
Bytes member_record(const std::vector<Visu_option> &options, const Bytes &byte_table, const std::vector<double> &reals,
                    const std::vector<int32_t> &words, int mvs = 0, int cut = 0)
{
    Bytes body = visu_options_body(options, byte_table, reals, words, mvs);
    body.resize(body.size() - size_t(cut));
    Expect r;
    const uint32_t units = uint32_t(2 + 2 + 1 + body.size() / 8);
    r.be32(1).be32(units).bytes({0, 1}).be16(2).be32(9);
    r.be16(1).be16(1).be32(2).text("MEMBER  ");
    r.be16(2).be16(10384).be32(uint32_t(1 + body.size() / 8));
    r.b.insert(r.b.end(), body.begin(), body.end());
    return r.b;
}

class Visu_options : public Element_records {};

TEST_F(Visu_options, TwoStandardsMembersInChainOrder)
{
    display_settings[DISPLAY_SKIN].shaded = 1;
    display_settings[DISPLAY_VOLUME].shaded = 1;
    const Bytes a = member_record({{"STDFACE ", {{"HSAG    ", 1}}}}, {}, {0.5}, {});
    const Bytes b = member_record({{"STDFACE ", {{"DISPMODE", 3}, {"NSTEP   ", 1}}}}, {0, 0, 1}, {200.0}, {});
    EXPECT_EQ(apply_visu_options(a.data(), long(a.size())), 0);
    EXPECT_EQ(apply_visu_options(b.data(), long(b.size())), 0);
    EXPECT_EQ(display_settings[DISPLAY_FACE].shaded, 1);
    EXPECT_EQ(catia_standard_values[DISPLAY_FACE][0], 0.5);
    EXPECT_EQ(catia_standard_values[DISPLAY_FACE][3], 200.0);
    EXPECT_EQ(display_settings[DISPLAY_SKIN].shaded, 0);
    EXPECT_EQ(display_settings[DISPLAY_VOLUME].shaded, 0);
}

TEST_F(Visu_options, UnknownKeysAreNamedAndChangeNothing)
{
    gco_progress_globals.screen_print = 1;
    const Display_setting before = display_settings[DISPLAY_FACE];
    const Bytes r = member_record({{"STDXXX  ", {{"AUTOID  ", 1}}}, {"STDFACE ", {{"NOSUCH  ", 1}}}}, {1}, {}, {});
    const std::string out = capture_stdout([&] { apply_visu_options(r.data(), long(r.size())); });
    EXPECT_NE(out.find("Unrecognised visu option STDXXX  "), std::string::npos) << out;
    EXPECT_NE(out.find("Unrecognised visu sub_option NOSUCH   for option STDFACE "), std::string::npos) << out;
    EXPECT_EQ(display_settings[DISPLAY_FACE].ids_shown, before.ids_shown);
    gco_progress_globals.screen_print = 0;
}

TEST_F(Visu_options, ValuesByKindPlatformAndBounds)
{
    struct Case {
        const char *what;
        Bytes record;
        int mvs;
        int want_boundtyp;     // STDSURF column 3
        double want_sag;       // STDSURF real 2
        int want_mask;         // STDSURF column 13
    };
    const std::vector<Visu_option> all = {{"STDSURF ", {{"BOUNDTYP", 2}, {"SAG     ", 1}, {"MASK    ", 2}}}};
    const Case cases[] = {
        {"every value", member_record(all, {7, 200}, {1.0}, {-5, 3}), 0, 3, 1.0, 200},
        {"on mvs", member_record(all, {7, 200}, {1.0}, {-5, 3}, 1), 1, 3, 1.0, 200},
        // Index 2 of a one-word table skips BOUNDTYP only.
        {"index past its table", member_record(all, {7, 200}, {1.0}, {-5}), 0, -1, 1.0, 200},
        // The last sub-option entry reaches past the sub-record's end.
        {"entry past the end", member_record(all, {7, 200}, {1.0}, {-5, 3}, 0, 8), 0, 3, 1.0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fresh(c.mvs);
        display_settings[DISPLAY_SURFACE].boundary_line_type = -1;
        display_settings[DISPLAY_SURFACE].surfaces_masked = -1;
        catia_standard_values[DISPLAY_SURFACE][2] = -1;
        apply_visu_options(c.record.data(), long(c.record.size()));
        EXPECT_EQ(display_settings[DISPLAY_SURFACE].boundary_line_type, c.want_boundtyp);
        EXPECT_EQ(catia_standard_values[DISPLAY_SURFACE][2], c.want_sag);
        EXPECT_EQ(display_settings[DISPLAY_SURFACE].surfaces_masked, c.want_mask);
    }
    // A record without the options sub-record changes nothing at all.
    display_settings[DISPLAY_FACE].shaded = 1;
    Expect plain;
    plain.be32(1).be32(4).bytes({0, 1}).be16(1).be32(9).be16(1).be16(1).be32(2).text("MEMBER  ");
    apply_visu_options(plain.b.data(), long(plain.b.size()));
    EXPECT_EQ(display_settings[DISPLAY_FACE].shaded, 1);
}

}  // namespace visu_options_test
