#include "tests/rerere/rerere_fixture.h"

#include <gtest/gtest.h>

void Rerere_fixture::SetUp()
{
    Options_fixture::SetUp();
    open_progress("progress.txt", false);
    reset_rerere_state();
    reset_rerere_entity_stats();
    db = app.open_database(nullptr, nullptr, database_path().c_str(), 1, nullptr);
    ASSERT_NE(db, nullptr);
    entry.set_db(db);
}

void Rerere_fixture::TearDown()
{
    reader.reset();
    reset_rerere_state();
    Options_fixture::TearDown();
}

DbasisDatabase *Rerere_fixture::save_and_reload(bool ascii)
{
    DbasisErrorDescription err;
    EXPECT_TRUE(app.save_and_close_database(&err, db, true, true, ascii, nullptr, nullptr, false))
        << err.get_message();
    db = nullptr;
    reader = std::make_unique<DbasisMApplication>(nullptr, DbasisAllocationScheme(0), "danisk", "Korvale", "27.0.001",
                                                  nullptr, nullptr);
    DbasisDatabase *loaded = reader->open_database(&err, nullptr, database_path().c_str(), 1, nullptr);
    EXPECT_NE(loaded, nullptr) << err.get_message();
    return loaded;
}

int add_pcurve(Test_block &b, int degree, const std::vector<double> &xyz, const std::vector<double> &knots,
               const double origin[3])
{
    const int n = static_cast<int>(xyz.size() / 3);
    std::vector<double> points;
    for (int i = 0; i < n; ++i) points.insert(points.end(), {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2], 1.0});
    const double zero[3] = {0, 0, 0};
    const double extents[2] = {knots.front(), knots.back()};
    return b.add(GCO_PCURVE, create_pcurve(GCO_CREATE_PCURVE_N, degree, n, points.data(), knots.data(),
                                           origin ? origin : zero, 0, extents));
}

int add_conic(Test_block &b, char kind, double hmajor, double hminor, double start, double end)
{
    const double vertex[3] = {0, 0, 0};
    const double orient[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Gco_conic *c = nullptr;
    if (kind == 'a') c = create_conic(GCO_CREATE_ARC, vertex, hmajor, start, end, orient);
    else if (kind == 'p') c = create_conic(GCO_CREATE_PARABOLA, vertex, 0.0, hmajor, start, end, orient);
    else c = create_conic(kind == 'h' ? GCO_CREATE_HYPERBOLA : GCO_CREATE_ELLIPSE, vertex, 0.0, hmajor, hminor, start,
                          end, orient);
    return b.add(GCO_CONIC, c);
}

int add_string(Test_block &b, const std::vector<double> &xyz)
{
    return b.add(GCO_STRING, create_string(GCO_STRING_ARRAY, static_cast<int>(xyz.size() / 3), xyz.data(), GCO_STRING_END));
}

int add_unit_psurface(Test_block &b, double x0)
{
    // Degree 1 with two points each way: the stored vectors are (0, 1).
    const double points[16] = {x0, 0, 0, 1, x0 + 1, 0, 0, 1, x0, 1, 0, 1, x0 + 1, 1, 0, 1};
    const double knots[2] = {0, 1};
    const double origin[3] = {0, 0, 0};
    return b.add(GCO_PSURFACE, create_psurface(GCO_CREATE_PSURFACE_N, 1, 1, 2, 2, points, 0.0, knots, knots, origin));
}

int add_comp_crv(Test_block &b, const std::vector<int> &members, double tolerance)
{
    const int n = static_cast<int>(members.size());
    std::vector<int> directions(members.size(), 1), continuity(members.size(), 0);
    return b.add(GCO_COMP_CRV, create_comp_crv(GCO_CREATE_COMP_CRV, n, members.data(), directions.data(),
                                               continuity.data(), 0, tolerance));
}

void set_colour(Test_block &b, int id, int red, int green, int blue)
{
    ASSERT_EQ(set_colour_attribute(b.data(), id, 0, (red << 16) | (green << 8) | blue), 0);
}

void add_text(Test_block &b, int id, int code, const char *name, const char *text)
{
    ASSERT_EQ(add_text_attribute_k_u(b.data(), id, code, name, text, ATTR_UNKNOWN), 0);
}
