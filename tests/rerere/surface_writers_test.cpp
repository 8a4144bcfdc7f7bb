// The surface, plane, axis and faceted-solid writers: what the database
// holds after a save and a load, the model changes the conversions leave,
// and the failures they report.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <string>
#include <vector>

#include "rerere/writer.h"
#include "runtime/options.h"
#include "tests/rerere/rerere_fixture.h"

namespace {

// Copies n doubles into a vector, so one gtest comparison checks the list element by element for
// exact equality and prints both lists when they differ.
std::vector<double> value_list(const double *p, int n) { return std::vector<double>(p, p + n); }

// Gives -1 for an entity without a display parameter, so a single comparison checks both that the
// parameter exists and which material it holds.
int display_material(const DbasisEntity &e)
{
    DbasisRelPtr display = e.get_display_parameter(0);
    return display.is_null() ? -1 : dbasis_display_material(display);
}

// A facet of one loop through the vertices (indices from 0).
void set_facet(Gco_fsol *fsol, int f, const std::vector<int> &vertices)
{
    // A facet's loop array is a vertex count followed by that many indices, hence the one extra
    // int: {1, 2, 3, 4} is stored as 4, 1, 2, 3, 4. The block is handed to the facet and is not
    // freed here.
    int *loops = static_cast<int *>(std::malloc(sizeof(int) * (vertices.size() + 1)));
    loops[0] = static_cast<int>(vertices.size());
    for (size_t k = 0; k < vertices.size(); ++k) loops[k + 1] = vertices[k];
    fsol->facets[f].nloops = 1;
    fsol->facets[f].loops = loops;
}

// The axis systems made here all sit at (5, 5, 5), which AxisSystems expects back as the working
// plane's origin; only the mapping and the name vary.
int add_espace(Test_block &b, const double mapping[9], const char *name)
{
    return b.add(GCO_ESPACE, create_espace(1800, name, 5.0, 5.0, 5.0, 1.0, 1.0, 1.0, mapping));
}

}  // namespace

using Surface_writers = Rerere_fixture;

// Both surfaces get the same material attribute, so the write_material option alone decides which
// of them comes back with a display parameter.
TEST_F(Surface_writers, PsurfaceWithAndWithoutDisplayParameters)
{
    int shaded = add_unit_psurface(model, 0.0);
    int plain = add_unit_psurface(model, 2.0);
    ASSERT_EQ(add_named_int_attribute(model.data(), shaded, "MATERIAL_GUMID", 3, ATTR_KNOWN), 0);
    ASSERT_EQ(add_named_int_attribute(model.data(), plain, "MATERIAL_GUMID", 3, ATTR_KNOWN), 0);
    ASSERT_EQ(add_tag_attribute(model.data(), shaded, "SKIN"), 0);
    int ids[2] = {-1, -1};
    ASSERT_EQ(in_transaction([&] { return write_rerere_psurface(entry, shaded, model.data(), &ids[0]); }), 0);
    // Cleared between the two writes, so only the second one runs without materials. Moved above
    // the first write, it would spoil the check for material 3 below.
    translator_options.write_material = 0;
    ASSERT_EQ(in_transaction([&] { return write_rerere_psurface(entry, plain, model.data(), &ids[1]); }), 0);
    EXPECT_EQ(rerere_entity_stats[DBASIS_SPLINE_SURFACE][RERERE_STANDALONE], 2);

    DbasisDatabase *loaded = save_and_reload();
    ASSERT_NE(loaded, nullptr);
    // The ids filled in by the writers are still valid after the save and load, so they serve to
    // find the same entities in the loaded database.
    DbasisSplSrf surface = DbasisSplSrf::cast(DbasisRelPtr(loaded, ids[0]));
    EXPECT_STREQ(surface.get_name(), "SKIN");
    EXPECT_EQ(display_material(surface), 3);
    // Twelve values are four poles of x, y, z: (0,0,0), (1,0,0), (0,1,0), (1,1,0). Along the poles
    // x changes fastest, then y.
    EXPECT_EQ(value_list(surface.get_control_points_ptr(), 12), (std::vector<double>{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}));
    EXPECT_EQ(display_material(DbasisEntity::cast(DbasisRelPtr(loaded, ids[1]))), -1);
}

TEST_F(Surface_writers, AxisSystems)
{
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Negating x turns the determinant of the mapping from 1 to -1, a left-handed system, which
    // the writer refuses as mirrored.
    const double mirror[9] = {-1, 0, 0, 0, 1, 0, 0, 0, 1};
    int good = add_espace(model, identity, "DATUM");
    int mirrored = add_espace(model, mirror, "MIRROR");
    ASSERT_EQ(add_tag_attribute(model.data(), good, "TAGGED"), 0);
    int ids[2] = {-1, -1};
    ASSERT_EQ(in_transaction([&] { return write_rerere_axis(entry, good, model.data(), &ids[0]); }), 0);
    // A refused axis system gives -1 and leaves the caller's id as it was, so the -1 set above is
    // still there afterwards.
    EXPECT_EQ(in_transaction([&] { return write_rerere_axis(entry, mirrored, model.data(), &ids[1]); }), -1);
    EXPECT_EQ(ids[1], -1);
    EXPECT_NE(progress().find("Warning: Axis gco " + std::to_string(mirrored) + " ignored as it is mirrored\n"),
              std::string::npos);
    EXPECT_EQ(rerere_error_flag, 1);
    EXPECT_EQ(rerere_warning_flag, 1);  // a warning, though it fails the entity
    EXPECT_EQ(rerere_entity_stats[DBASIS_WORK_PLANE][RERERE_STANDALONE], 1);
    // The refused system is counted as failed in the same row as the good one, since both would
    // have become working planes.
    EXPECT_EQ(rerere_entity_stats[DBASIS_WORK_PLANE][RERERE_FAILED], 1);

    DbasisDatabase *loaded = save_and_reload();
    ASSERT_NE(loaded, nullptr);
    DbasisWPlane plane = DbasisWPlane::cast(DbasisRelPtr(loaded, ids[0]));
    DbasisDefDataWPlane data;
    plane.get_definition_data(data);
    EXPECT_EQ(value_list(data.origin, 3), (std::vector<double>{5, 5, 5}));
    EXPECT_EQ(value_list(data.first_axis, 3), (std::vector<double>{1, 0, 0}));
    // The second axis is the mapping's z direction, not its y: identity comes back as x (1, 0, 0)
    // and z (0, 0, 1).
    EXPECT_EQ(value_list(data.second_axis, 3), (std::vector<double>{0, 0, 1}));
    EXPECT_STREQ(plane.get_name(), "DATUM") << "an axis system is named after itself, not its TAG";
}

TEST_F(Surface_writers, PlaneAsWorkingPlane)
{
    // The two vectors have lengths 2 and 3 and the origin lies off zero, so the unit axes expected
    // below show that the direction is kept and the length dropped.
    const double org[3] = {1, 2, 3}, uvec[3] = {2, 0, 0}, vvec[3] = {0, 3, 0};
    // The coefficients describe z - 3 = 0, which holds at the origin (1, 2, 3): 0*1 + 0*2 + 1*3 -
    // 3 = 0. Equation and origin have to agree.
    int plane = model.add(GCO_PLANE, create_plane(GCO_CREATE_PLANE, 0, 0, 1, -3, org, uvec, vvec));
    int id = -1;
    ASSERT_EQ(in_transaction([&] { return write_rerere_plane(entry, plane, model.data(), &id); }), 0);
    EXPECT_EQ(rerere_entity_stats[DBASIS_WORK_PLANE][RERERE_STANDALONE], 1);
    DbasisDatabase *loaded = save_and_reload();
    ASSERT_NE(loaded, nullptr);
    DbasisDefDataWPlane data;
    DbasisWPlane::cast(DbasisRelPtr(loaded, id)).get_definition_data(data);
    EXPECT_EQ(value_list(data.origin, 3), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(value_list(data.first_axis, 3), (std::vector<double>{1, 0, 0}));
    // The second axis is the plane's normal: (2, 0, 0) x (0, 3, 0) = (0, 0, 6), which has the
    // direction (0, 0, 1).
    EXPECT_EQ(value_list(data.second_axis, 3), (std::vector<double>{0, 0, 1}));
}

TEST_F(Surface_writers, PlaneAsSquareSurfaceRunsFromZeroToOne)
{
    // With this value the plane writer makes a spline surface; the test above, which leaves the
    // option alone, gets a working plane from the same function.
    translator_options.pln_to_wpln = 2;
    const double org[3] = {0, 0, 0}, uvec[3] = {1, 0, 0}, vvec[3] = {0, 1, 0};
    struct Case {
        // The option as set, and half the side expected from it. A length of 250 gives poles at
        // -125 and 125, while -1 gives a square of side 1 with poles at -0.5 and 0.5.
        double length;
        double half;
    } cases[] = {{-1.0, 0.5}, {250.0, 125.0}};
    for (const Case &c : cases) {
        translator_options.plane_length = c.length;
        int plane = model.add(GCO_PLANE, create_plane(GCO_CREATE_PLANE, 0, 0, 1, 0, org, uvec, vvec));
        int id = -1;
        ASSERT_EQ(in_transaction([&] { return write_rerere_plane(entry, plane, model.data(), &id); }), 0);
        // Read from the database being written, without a save and load, so both cases can go into
        // the same database one after the other.
        DbasisSplSrf surface = DbasisSplSrf::cast(DbasisRelPtr(db, id));
        ASSERT_FALSE(surface.is_null());
        // The breakpoints stay 0 and 1 whatever the size, so the parameter does not measure length
        // on the larger square.
        EXPECT_EQ(value_list(surface.get_bp_val_u_ptr(), 2), (std::vector<double>{0, 1})) << c.length;
        EXPECT_EQ(value_list(surface.get_bp_val_v_ptr(), 2), (std::vector<double>{0, 1})) << c.length;
        const double *p = surface.get_control_points_ptr();
        // The square is centred on the plane's origin, so the first pole has x = -half. Index 10
        // is the y of the fourth pole: three poles of three values, plus one.
        EXPECT_DOUBLE_EQ(p[0], -c.half);
        EXPECT_DOUBLE_EQ(p[10], c.half) << "last pole y";
        EXPECT_EQ(model.data()[plane].header->entity_type, GCO_PLANE) << "the square never enters the model";
    }
    EXPECT_EQ(rerere_entity_stats[DBASIS_SPLINE_SURFACE][RERERE_STANDALONE], 2);
}

// On success the cylinder and revolution writers replace the model entity by the psurface they
// converted it to, and later readers of that id find the new type. A failed conversion leaves the
// entity as it was.
TEST_F(Surface_writers, GeneratedSurfacesBecomePsurfacesForGood)
{
    Gco_string *generator = create_string(GCO_STRING_LINE, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, GCO_STRING_END);
    Gco_string *directrix = create_string(GCO_STRING_LINE, 0.0, 0.0, 0.0, 0.0, 0.0, 2.0, GCO_STRING_END);
    // This directrix turns a corner: (0,0,0), (0,0,1), (0,1,1). It is the only difference between
    // the two tabulated cylinders, and the one using it cannot be converted.
    Gco_string *bent = create_string(GCO_STRING_ARRAY, 3, std::vector<double>{0, 0, 0, 0, 0, 1, 0, 1, 1}.data(),
                                     GCO_STRING_END);
    int tcyl = model.add(GCO_TCYLINDER, create_tcylinder(GCO_CREATE_TCYLINDER, 0.0, 1.0, GCO_STRING, &directrix,
                                                         GCO_STRING, &generator));
    int bad_tcyl = model.add(GCO_TCYLINDER, create_tcylinder(GCO_CREATE_TCYLINDER, 0.0, 1.0, GCO_STRING, &bent,
                                                             GCO_STRING, &generator));
    Gco_string *axis = create_string(GCO_STRING_LINE, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, GCO_STRING_END);
    // A line parallel to the z axis at distance 5, so turning it about the axis gives part of a
    // cylinder of radius 5.
    Gco_string *profile = create_string(GCO_STRING_LINE, 5.0, 0.0, 0.0, 5.0, 0.0, 1.0, GCO_STRING_END);
    Gco_generator *curve = create_generator(GCO_CREATE_GENERATOR, GCO_STRING, &profile);
    int srev = model.add(GCO_SREVOLUTION, create_srevolution(GCO_CREATE_SREVOLUTION, 0.0, 1.5, &axis, &curve));
    free_generator(&curve);
    // The loop passes the address of its own copy of each pointer, so generator, directrix and the
    // others keep their old values and must not be used after this line.
    for (Gco_string *s : {generator, directrix, bent, axis, profile}) free_string(&s);

    int ids[3] = {-1, -1, -1};
    ASSERT_EQ(in_transaction([&] { return write_rerere_tcylinder(entry, tcyl, model.data(), &ids[0]); }), 0);
    EXPECT_EQ(in_transaction([&] { return write_rerere_tcylinder(entry, bad_tcyl, model.data(), &ids[1]); }), -1);
    ASSERT_EQ(in_transaction([&] { return write_rerere_srevolution(entry, srev, model.data(), &ids[2]); }), 0);
    EXPECT_NE(progress().find("Error: Unable to convert Tcyl gco id " + std::to_string(bad_tcyl) + " to Nurbs\n"),
              std::string::npos);
    EXPECT_EQ(model.data()[tcyl].header->entity_type, GCO_PSURFACE);
    // The type is held twice, in the header and in the entity itself, and the conversion has to
    // change both.
    EXPECT_EQ(static_cast<Gco_psurface *>(model.data()[tcyl].entity)->gco_type, GCO_PSURFACE);
    EXPECT_EQ(model.data()[bad_tcyl].header->entity_type, GCO_TCYLINDER);
    EXPECT_EQ(model.data()[srev].header->entity_type, GCO_PSURFACE);
    EXPECT_EQ(rerere_entity_stats[DBASIS_SPLINE_SURFACE][RERERE_STANDALONE], 2);
    EXPECT_EQ(rerere_entity_stats[DBASIS_SPLINE_SURFACE][RERERE_FAILED], 1);
}

TEST_F(Surface_writers, FacetedSolidAsScanInMillimetres)
{
    // Point coordinates are multiplied by this factor on the way out: (1, 2, 3) becomes (25.4,
    // 50.8, 76.2), as checked on the first vertex below.
    translator_options.units = 25.4;
    Gco_fsol *fsol = create_fsol(GCO_CREATE_FSOL, 5, 5);
    const double points[5][3] = {{1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    for (int i = 0; i < 5; ++i)
        for (int c = 0; c < 3; ++c) fsol->points[i][c] = points[i][c];
    set_facet(fsol, 0, {0, 1, 2});
    set_facet(fsol, 1, {0, 1, 3});
    set_facet(fsol, 2, {1, 2, 3, 4});  // a quadrilateral goes in as two triangles
    set_facet(fsol, 3, {0, 2, 3});
    set_facet(fsol, 4, {1, 2, 4});
    int gco = model.add(GCO_FSOL, fsol);
    ASSERT_EQ(add_tag_attribute(model.data(), gco, "MESH"), 0);
    ASSERT_EQ(add_named_int_attribute(model.data(), gco, "MATERIAL_GUMID", 1, ATTR_KNOWN), 0);

    int id = -1;
    ASSERT_EQ(in_transaction([&] { return write_rerere_fsol(entry, gco, model.data(), &id); }), 0);
    EXPECT_EQ(rerere_entity_stats[DBASIS_SCAN][RERERE_STANDALONE], 1);
    DbasisDatabase *loaded = save_and_reload();
    ASSERT_NE(loaded, nullptr);
    DbasisScan scan = DbasisScan::cast(DbasisRelPtr(loaded, id));
    EXPECT_STREQ(scan.get_name(), "MESH");
    EXPECT_TRUE(scan.is_in_final_list());
    EXPECT_EQ(display_material(scan), 1);
    DbasisDataScan1 data = scan.get_scan1_implementation();
    ASSERT_EQ(data.get_n_vertices(), 5);
    const double *first = data.get_vertex_ptr();
    EXPECT_DOUBLE_EQ(first[0], 25.4);
    EXPECT_DOUBLE_EQ(first[1], 50.8);
    EXPECT_DOUBLE_EQ(first[2], 76.2);
    // Four triangular facets give one triangle apiece and the quadrilateral gives two, so five
    // facets become six.
    ASSERT_EQ(data.get_n_face3s(), 6);
    // The scan counts vertices from 1 and keeps the order of the facets: {0, 1, 2} is stored as 1,
    // 2, 3. Values 0 to 5 are the first two facets, 6 to 11 the quadrilateral, and 12 to 17 the
    // last two.
    const int *f = data.get_face3_ptr();
    EXPECT_EQ(std::vector<int>(f, f + 6), (std::vector<int>{1, 2, 3, 1, 2, 4}));
    EXPECT_EQ(std::vector<int>(f + 12, f + 18), (std::vector<int>{1, 3, 4, 2, 3, 5}));
    // The quadrilateral's two triangles share a diagonal and hold its four
    // corners between them.
    std::vector<int> quad(f + 6, f + 12);
    // Either diagonal is accepted. Cut from 2 to 4, the triangles 2 3 4 and 2 4 5 sort to 2 2 3 4
    // 4 5; cut from 3 to 5, the triangles 2 3 5 and 3 4 5 sort to 2 3 3 4 5 5.
    std::sort(quad.begin(), quad.end());
    EXPECT_TRUE(quad == (std::vector<int>{2, 2, 3, 4, 4, 5}) || quad == (std::vector<int>{2, 3, 3, 4, 5, 5}))
        << ::testing::PrintToString(quad);
}

TEST_F(Surface_writers, FacetNamingAMissingPointIsLeftOutWithAWarning)
{
    Gco_fsol *fsol = create_fsol(GCO_CREATE_FSOL, 3, 2);
    const double points[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c) fsol->points[i][c] = points[i][c];
    set_facet(fsol, 0, {0, 1, 2});
    // Index 7 lies outside the solid's three points, 0 to 2, so this facet cannot be written while
    // the one before it can.
    set_facet(fsol, 1, {0, 1, 7});
    int gco = model.add(GCO_FSOL, fsol);

    int id = -1;
    // A facet left out does not fail the entity: the write still gives 0, and the loss shows only
    // in the warning and its flag.
    ASSERT_EQ(in_transaction([&] { return write_rerere_fsol(entry, gco, model.data(), &id); }), 0);
    EXPECT_EQ(count_in_progress("Warning: 1 facets of fsol gco id " + std::to_string(gco) +
                                " could not be cut into triangles; left out\n"),
              1)
        << progress();
    EXPECT_EQ(rerere_warning_flag, 1);
    EXPECT_EQ(rerere_error_flag, 0);  // the scan holds the rest
    DbasisDatabase *loaded = save_and_reload();
    ASSERT_NE(loaded, nullptr);
    DbasisDataScan1 data = DbasisScan::cast(DbasisRelPtr(loaded, id)).get_scan1_implementation();
    ASSERT_EQ(data.get_n_face3s(), 1);
    const int *f = data.get_face3_ptr();
    EXPECT_EQ(std::vector<int>(f, f + 3), (std::vector<int>{1, 2, 3}));
}
