// The RERERE write driver as a whole: a small model written through
// write_rerere into a database file, loaded back through the database
// layer; the success lines, the end messages, the entity report and the
// result box in the progress file; the result codes and the max_nerr stop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "rerere/rerere.h"
#include "rerere/writer.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "tests/rerere/rerere_fixture.h"
#include "tests/support/block_builder.h"
#include "tests/support/program_runner.h"

namespace {

// atan(1) is pi/4, so twice that is pi/2, about 1.5708. It is the end angle of the arc and the
// ellipse below, which start at 0.0 and so cover a quarter turn.
const double kHalfPi = 2.0 * std::atan(1.0);

// A psurface that no writer accepts: its u degree is cleared after creation.
int add_broken_psurface(Test_block &b)
{
    int id = add_unit_psurface(b);
    // The cast holds because the record was just made as a psurface. The record and its id stay in
    // the model, so the driver still reaches the entity and the failure comes from the write
    // itself.
    static_cast<Gco_psurface *>(b.data()[id].entity)->degree_u = 0;
    return id;
}

std::string file_head(const std::string &path, size_t n)
{
    // Binary mode keeps line ends as they are on disk, which matters for the signature that ends
    // in a newline.
    std::ifstream in(path, std::ios::binary);
    std::string head(n, '\0');
    in.read(&head[0], static_cast<std::streamsize>(n));
    // A short file yields what it has: with n = 10 and 4 bytes on disk the result has 4 characters
    // instead of 6 trailing zero bytes. A file that can't be opened gives an empty string, because
    // gcount is then 0.
    head.resize(static_cast<size_t>(in.gcount()));
    return head;
}

}  // namespace

using Write_driver = Rerere_fixture;

TEST_F(Write_driver, WritesWireframeWithNamesLayersAndOneLinePerEntity)
{
    int point = add_point(model, 1, 2, 3);
    int line = add_string(model, {0, 0, 0, 10, 0, 0});
    int arc = add_conic(model, 'a', 10.0, 0.0, 0.0, kHalfPi);
    int ellipse = add_conic(model, 'e', 5.0, 2.0, 0.0, kHalfPi);
    // Twelve coordinates make four control points. For degree 3 the six knots are 4 + 3 - 1, the
    // form that leaves out one knot at each end.
    int curve = add_pcurve(model, 3, {0, 0, 0, 1, 1, 0, 2, 1, 0, 3, 0, 0}, {0, 0, 0, 1, 1, 1});
    int plane = add_xy_plane(model);
    int text = model.add(GCO_TEXT, create_text(-1));
    set_tag(model, point, "P1");
    set_tag(model, line, "L1");
    set_layer(model, point, 3);
    set_layer(model, arc, 1500);  // beyond the database's range: forced into it

    // A fatal check, since all that follows reads the saved file or the progress text of this
    // write.
    ASSERT_EQ(write(), RERERE_WRITTEN);
    // The driver must leave none of these pointers set in the global options, and no id map
    // either, once it has returned.
    EXPECT_EQ(translator_options.app_name, nullptr);
    EXPECT_EQ(translator_options.app_vendor, nullptr);
    EXPECT_EQ(translator_options.app_version, nullptr);
    EXPECT_EQ(rerere_id_map, nullptr);

    struct Case {
        int gco_id;
        const char *word;
        int rerere_type;
    };
    // Each row pairs the word in the success line with the type stored in the database. Arc and
    // ellipse share both, as a circular arc is stored as an ellipse too.
    const Case cases[] = {
        {point, "point", DBASIS_POINT},   {line, "string", DBASIS_LINE},        {arc, "conic", DBASIS_ELLIPSE},
        {ellipse, "conic", DBASIS_ELLIPSE}, {curve, "curve", DBASIS_SPLINE_CURVE}, {plane, "plane", DBASIS_WORK_PLANE},
    };
    DbasisDatabase *db = load();
    ASSERT_NE(db, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        // The text stops at the # sign, so the test does not depend on which database id was given
        // out. A count of one catches a missing line as well as a repeated one.
        const std::string lead = "gco id " + std::to_string(c.gco_id) + " type " + c.word + " written as rerere id #";
        EXPECT_EQ(count_in_progress(lead), 1);
        DbasisEntity e = DbasisEntity::cast(DbasisRelPtr(db, written_id_of(c.gco_id)));
        EXPECT_EQ(e.get_entity_type(), c.rerere_type);
    }
    // Six lines for seven added records: the text is the one left out. The total also shows that
    // nothing beyond the table was reported.
    EXPECT_EQ(count_in_progress("written as rerere id #"), 6);
    // The space after the number keeps a short id from matching a longer one: "gco id 6 " is not
    // found in "gco id 60 ".
    EXPECT_EQ(count_in_progress("gco id " + std::to_string(text) + " "), 0);

    DbasisEntity p = DbasisEntity::cast(DbasisRelPtr(db, written_id_of(point)));
    EXPECT_STREQ(p.get_name(), "P1");
    EXPECT_EQ(p.get_layer_number(), 3);
    EXPECT_STREQ(DbasisEntity::cast(DbasisRelPtr(db, written_id_of(line))).get_name(), "L1");
    // This test sets no layer on the line, so 7 is what it has without a set_layer call, in
    // contrast to the 3 set on the point.
    EXPECT_EQ(DbasisEntity::cast(DbasisRelPtr(db, written_id_of(line))).get_layer_number(), 7);
    const int arc_layer = DbasisEntity::cast(DbasisRelPtr(db, written_id_of(arc))).get_layer_number();
    // 1500 lies above the range 0 to 1023. The test accepts whatever layer inside the range the
    // writer picks and does not pin the value.
    EXPECT_GE(arc_layer, 0);
    EXPECT_LE(arc_layer, 1023);
    const double *position = DbasisPoint::cast(DbasisRelPtr(db, written_id_of(point))).get_position_ptr();
    // Index 2 is z, the 3 of the point (1, 2, 3). Exact comparison is fine because 3.0 has an
    // exact binary form.
    EXPECT_EQ(position[2], 3.0);

    // The entity report after the save, then the result box.
    const std::string text_of_progress = progress();
    const size_t report = text_of_progress.find("  List of RERERE entities written:-");
    const size_t box = text_of_progress.find("RERERE file successfully created");
    // Both positions must be real before they are compared: npos is the largest size_t, so a
    // missing box would pass the order check below.
    ASSERT_NE(report, std::string::npos);
    ASSERT_NE(box, std::string::npos);
    EXPECT_LT(report, box);
    EXPECT_NE(text_of_progress.find("Points"), std::string::npos);
    EXPECT_NE(text_of_progress.find(output_path()), std::string::npos);
    EXPECT_EQ(file_head(output_path(), 10), "//_0xKSDB\n");  // binary unless ascii is asked for
}

TEST_F(Write_driver, AsciiOptionSavesTheAsciiForm)
{
    add_point(model, 0, 0, 0);
    // Set before write(), which acts on the global options; the first test leaves the option alone
    // and gets the binary signature.
    translator_options.ascii = 1;
    ASSERT_EQ(write(), RERERE_WRITTEN);
    EXPECT_EQ(file_head(output_path(), 13), "//_ICEM_SURF ");
}

TEST_F(Write_driver, ModelWithoutWritableEntitiesGivesResultTwo)
{
    model.add(GCO_TEXT, create_text(-1));
    model.add(GCO_VIEW, create_view(-1));
    model.add(GCO_DIMENSION2, create_dimension2(0));
    EXPECT_EQ(write(), RERERE_NOTHING_WRITTEN);
    EXPECT_EQ(count_in_progress("  Failure to write any entities to RERERE file\n"), 1);
    EXPECT_EQ(count_in_progress("Too many errors"), 0);
    // Kinds that have no place in the database are passed over without a
    // message: the read listing has already counted them.
    EXPECT_EQ(count_in_progress("Error: gco id"), 0);
    EXPECT_EQ(count_in_progress("Warning"), 0);
    EXPECT_EQ(rerere_warning_flag, 0);
    // The empty database is not put in place, but the table of what was
    // written still follows the save, and the reason for the missing file
    // comes before the result box.
    EXPECT_FALSE(std::filesystem::exists(output_path()));
    const std::string p = progress();
    const size_t report = p.find("  List of RERERE entities written:-\n");
    const size_t none = p.find("  No entities written\n");
    const size_t reason = p.find("Error: no entity written to RERERE file " + output_path() + ", no file saved\n");
    const size_t box = p.find("No data written to RERERE file");
    ASSERT_NE(report, std::string::npos) << p;
    ASSERT_NE(box, std::string::npos) << p;
    // The comparisons form a chain, so "none" and "reason" need no check of their own: if one is
    // missing it is npos, and the comparison with it on the left fails.
    EXPECT_LT(report, none) << p;
    EXPECT_LT(none, reason) << p;
    EXPECT_LT(reason, box) << p;
}

TEST_F(Write_driver, PlaneWithoutPlaneConversionIsPassedOverSilently)
{
    translator_options.pln_to_wpln = 0;
    int plane = add_xy_plane(model);
    // The point gives the run something to store. With the plane passed over, an otherwise empty
    // model would end in RERERE_NOTHING_WRITTEN.
    add_point(model, 0, 0, 0);
    EXPECT_EQ(write(), RERERE_WRITTEN);
    EXPECT_EQ(count_in_progress("gco id " + std::to_string(plane) + " "), 0);
    EXPECT_EQ(count_in_progress("Warning"), 0);
    EXPECT_EQ(rerere_error_count, 0);
}

TEST_F(Write_driver, FailedEntitiesGiveResultMinusThreeAndNamedFailures)
{
    add_point(model, 0, 0, 0);
    int broken = add_broken_psurface(model);
    EXPECT_EQ(write(), RERERE_WRITTEN_WITH_ERRORS);
    // The line names the entity by its gco id and by the driver's word for it, which for a
    // psurface is nsurface.
    EXPECT_EQ(count_in_progress("Error: gco id " + std::to_string(broken) + " type nsurface not written\n"), 1);
    EXPECT_EQ(count_in_progress("  RERERE write errors during part conversion\n"), 1);
    EXPECT_EQ(count_in_progress("  Not all of part has been converted\n"), 1);
    EXPECT_EQ(count_in_progress("Too many errors"), 0);
    EXPECT_NE(progress().find("RERERE file output with errors found"), std::string::npos);
}

TEST_F(Write_driver, AWarningOfAnyWriterEndsTheWriteWithTheWarningLine)
{
    // A mirrored axis system is a warning that also fails its entity.
    add_point(model, 0, 0, 0);
    // The first axis is reversed, so the determinant is -1 * 1 * 1 = -1 and the system is
    // left-handed.
    const double mirror[9] = {-1, 0, 0, 0, 1, 0, 0, 0, 1};
    model.add(GCO_ESPACE, create_espace(1800, "MIRROR", 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, mirror));
    EXPECT_EQ(write(), RERERE_WRITTEN_WITH_ERRORS);
    const std::string p = progress();
    const size_t errors = p.find("  RERERE write errors during part conversion\n");
    const size_t warnings = p.find("  RERERE write warnings during part conversion\n");
    ASSERT_NE(errors, std::string::npos) << p;
    ASSERT_NE(warnings, std::string::npos) << p;
    // One entity sets off both end messages, and the one about errors comes first.
    EXPECT_LT(errors, warnings);
    EXPECT_EQ(count_in_progress("  RERERE write warnings during part conversion\n"), 1);
}

TEST_F(Write_driver, MaxNerrStopsBothPassesAtTheSecondFailure)
{
    // The limit is the number of failures still tolerated: the first one does not stop the run,
    // the second does.
    translator_options.max_nerr = 1;
    int first = add_point(model, 0, 0, 0);
    add_broken_psurface(model);
    add_broken_psurface(model);
    int after = add_point(model, 1, 0, 0);
    EXPECT_EQ(write(), RERERE_WRITTEN_WITH_ERRORS);
    EXPECT_EQ(count_in_progress("not written\n"), 2);
    EXPECT_NE(written_id_of(first), -1);
    // The point added last is valid, so its missing id shows that the run stopped before reaching
    // it. The order in which the model is filled therefore matters here.
    EXPECT_EQ(written_id_of(after), -1);
    EXPECT_EQ(count_in_progress("  Too many errors encountered\n"), 1);
}

TEST_F(Write_driver, MaxNerrZeroMeansNoLimit)
{
    translator_options.max_nerr = 0;
    for (int i = 0; i < 3; ++i) add_broken_psurface(model);
    // Comes after three failures, so it gets an id only if none of them ended the run.
    int after = add_point(model, 1, 0, 0);
    EXPECT_EQ(write(), RERERE_WRITTEN_WITH_ERRORS);
    EXPECT_EQ(count_in_progress("not written\n"), 3);
    EXPECT_NE(written_id_of(after), -1);
}

TEST_F(Write_driver, SolidsAreWrittenOnlyByTheirWritersElseCountAsFailures)
{
    // An open solid whose one face is invalid: the face is named, not written.
    int surface = add_unit_psurface(model);
    // Usage 'g' on the surface and the face makes them subordinate, so the driver leaves them to
    // the solid that owns them.
    set_usage(model, surface, 'g');
    Gco_face *face_data = make_face(0, surface, {});
    int face = model.add(GCO_FACE, face_data);
    set_usage(model, face, 'g');
    model.data()[face].he_id = -1;
    int n = 1;
    // Both arrays have a single element, so the addresses of the two local variables serve as
    // arrays.
    int solid = model.add(GCO_OPEN_SOLID, create_bsolid(GCO_CREATE_BSOLID, 1, 1, &n, &face));
    add_point(model, 0, 0, 0);

    EXPECT_EQ(write(), RERERE_WRITTEN_WITH_ERRORS);
    EXPECT_EQ(count_in_progress("Error: Face gco id " + std::to_string(face) + " invalid, not written\n"), 1);
    // The failure is reported twice, once for the face and once for its owner; the owner's line
    // carries the word "face" although the record is an open solid.
    EXPECT_EQ(count_in_progress("Error: gco id " + std::to_string(solid) + " type face not written\n"), 1);
    // Subordinate records are written only through their owner.
    EXPECT_EQ(written_id_of(surface), -1);
}

TEST_F(Write_driver, SaveFailureGivesResultThreeWithoutReport)
{
    add_point(model, 0, 0, 0);
    const std::string missing_dir = scratch_file("no_such_dir") + "/model.rerere";
    // Called directly because this path, whose directory was never created, has to replace the
    // usual output path.
    EXPECT_EQ(write_rerere(&model.block, missing_dir.c_str()), RERERE_NOT_SAVED);
    EXPECT_EQ(count_in_progress("Error whilst saving file: "), 1);
    EXPECT_EQ(count_in_progress("List of RERERE entities written"), 0);
    // The clean-up of the options has to happen on the failing path as well.
    EXPECT_EQ(translator_options.app_name, nullptr);
}

TEST_F(Write_driver, AFileAtTheOutputIsNeverReadNorReplaced)
{
    // Whatever took the output's name while the run worked, database or
    // not, stays as it was, and the run's own database goes with its
    // temporary file.
    add_point(model, 0, 0, 0);
    {
        // The inner scope closes the stream, so the text is on disk before the driver meets the
        // file.
        std::ofstream junk(output_path());
        junk << "not a database\n";
    }
    EXPECT_EQ(write(), RERERE_OUTPUT_TAKEN);
    EXPECT_EQ(rerere_error_flag, 1);
    EXPECT_EQ(read_file(output_path()), "not a database\n");
    EXPECT_EQ(count_in_progress("exists already"), 1);
    EXPECT_EQ(count_in_progress("RERERE file"), 0);  // no result box: nothing was stored
    EXPECT_EQ(translator_options.app_name, nullptr);
    const std::string dir = output_path().substr(0, output_path().rfind('/'));
    // rfind with start 0 can match only at the beginning of a name, so npos means that the entry
    // does not start with the temporary prefix.
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().rfind(".ks_", 0), std::string::npos) << entry.path();
}

TEST_F(Write_driver, StandaloneGroupFillsTheActiveGroup)
{
    int a = add_point(model, 0, 0, 0);
    int b = add_point(model, 1, 0, 0);
    int group = add_group(model, {a, b}, "PARTS");
    ASSERT_EQ(write(), RERERE_WRITTEN);
    DbasisDatabase *db = load();
    ASSERT_NE(db, nullptr);
    const int group_id = written_id_of(group);
    EXPECT_EQ(count_in_progress("gco id " + std::to_string(group) + " type group written as rerere id #"), 1);
    DbasisRelPtr top = db->get_top_level_group();
    // The written group is the database's top group itself, not a child of it, and the two points
    // are its direct members.
    EXPECT_EQ(group_id, top.get_raw_id());
    EXPECT_STREQ(DbasisEntity::cast(top).get_name(), "PARTS");
    EXPECT_EQ(members_of(top).size(), 2u);
    EXPECT_EQ(rerere_entity_stats[DBASIS_GROUP][RERERE_STANDALONE], 1);
    // The points count as subordinate because the group holds them; the group alone counts as
    // standalone.
    EXPECT_EQ(rerere_entity_stats[DBASIS_POINT][RERERE_SUBORDINATE], 2);
}

TEST_F(Write_driver, NxGroupsEndUnderTheTopGroupWithParentIds)
{
    // With this code set, groups land in a group named DB below the top group. The previous test
    // leaves it alone, and there the single group becomes the top group.
    model.block.read_leg_code = 5;
    int p0 = add_point(model, 0, 0, 0);
    int p1 = add_point(model, 1, 0, 0);
    int p2 = add_point(model, 2, 0, 0);
    // Groups are built from the inside out because a group needs the ids of its members. The gco
    // ids therefore rise from G2 through G1 to G0.
    int g2 = add_group(model, {p2}, "G2");
    int g1 = add_group(model, {p1, g2}, "G1");
    int g0 = add_group(model, {p0, g1}, "G0");
    ASSERT_EQ(write(), RERERE_WRITTEN);

    // The write stores the parent's gco id on the source model, which keeps the link from G1 to G0
    // that the flatter database layout no longer shows.
    EXPECT_EQ(get_named_int_attribute(model.data(), g1, "PARENT_GROUP_ID"), g0);
    EXPECT_EQ(get_named_int_attribute(model.data(), g2, "PARENT_GROUP_ID"), g1);

    DbasisDatabase *db = load();
    ASSERT_NE(db, nullptr);
    std::vector<DbasisEntity> top = members_of(db->get_top_level_group());
    ASSERT_EQ(top.size(), 1u);
    EXPECT_STREQ(top[0].get_name(), "DB");
    // In gco id order: G1, made after G2 and before G0, comes first.
    std::vector<DbasisEntity> in_db = members_of(top[0]);
    ASSERT_EQ(in_db.size(), 2u);
    EXPECT_STREQ(in_db[0].get_name(), "G1");
    EXPECT_STREQ(in_db[1].get_name(), "G0");
    EXPECT_EQ(members_of(in_db[1]).size(), 1u);  // p0 only: G1 was detached
    std::vector<DbasisEntity> in_g1 = members_of(in_db[0]);
    ASSERT_EQ(in_g1.size(), 2u);
    // G2 stays nested in G1, behind p1, so being moved up to DB applies to G1 and not to the level
    // below it.
    EXPECT_STREQ(in_g1[1].get_name(), "G2");
}

TEST_F(Write_driver, ColoursBecomeMaterialsThatTheSurfacesDisplay)
{
    // The materials pass numbers the colours; the surface writer then shades
    // each coloured surface with its number. No number is set by hand.
    const int red = add_unit_psurface(model);
    const int blue = add_unit_psurface(model, 4.0);
    const int plain = add_unit_psurface(model, 8.0);
    set_colour(model, red, 255, 0, 0);
    set_colour(model, blue, 0, 0, 255);
    translator_options.write_material = 1;
    ASSERT_EQ(write(), RERERE_WRITTEN);
    EXPECT_EQ(count_in_progress("Info: Writing Materials\n"), 1);
    EXPECT_EQ(count_in_progress("Info: Committed Materials\n"), 1);
    const int red_material = get_named_int_attribute(model.data(), red, "MATERIAL_GUMID");
    const int blue_material = get_named_int_attribute(model.data(), blue, "MATERIAL_GUMID");
    EXPECT_GE(red_material, 1);
    EXPECT_GE(blue_material, 1);
    EXPECT_NE(red_material, blue_material);

    DbasisDatabase *db = load();
    ASSERT_NE(db, nullptr);
    // Gives the material number stored with the entity's first display parameter, or -1 if it has
    // none. Real numbers are at least 1 here, so -1 cannot be mistaken for one.
    const auto shading = [&](int gco_id) {
        DbasisRelPtr display = DbasisEntity::cast(DbasisRelPtr(db, written_id_of(gco_id))).get_display_parameter(0);
        return display.is_null() ? -1 : dbasis_display_material(display);
    };
    EXPECT_EQ(shading(red), red_material);
    EXPECT_EQ(shading(blue), blue_material);
    // The surface without a colour is the control: it must come back with no shading at all, not
    // with a neighbour's material.
    EXPECT_EQ(shading(plain), -1);
}
