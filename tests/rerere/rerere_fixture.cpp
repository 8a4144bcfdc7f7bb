/*
 * Opens a fresh database for each writer test, reloads what was written through a second
 * application, and builds the small model entities that the tests feed in. A writer test writes
 * into db and calls save_and_reload; a driver test fills model, then calls write and load. Both
 * ways end in open_with_reader, which keeps the reading application in reader. What the code under
 * test reported is checked through the progress text, which the counting and id helpers search.
 */
#include "tests/rerere/rerere_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "rerere/rerere.h"
#include "runtime/options.h"
#include "runtime/progress.h"

void Rerere_fixture::SetUp()
{
    // The base set-up comes first and its TearDown last, so the progress file, the option texts
    // and the writer state set here all live inside the base fixture's lifetime.
    Options_fixture::SetUp();
    open_progress("progress.txt", false);
    reset_rerere_state();
    reset_rerere_entity_stats();
    translator_options.app_name = gco_strdup("morvelt");
    translator_options.app_vendor = gco_strdup("Korvale Solutions Limited");
    translator_options.app_version = gco_strdup("27.0.001");
    db = app.open_database(nullptr, nullptr, database_path().c_str(), 1, nullptr);
    ASSERT_NE(db, nullptr);
    // A failed ASSERT_NE above leaves SetUp, so entry is not tied to a null database.
    entry.set_db(db);
}

void Rerere_fixture::TearDown()
{
    // The reading application is destroyed while the base fixture's set-up still stands.
    reader.reset();
    reset_rerere_state();
    Options_fixture::TearDown();
}

DbasisDatabase *Rerere_fixture::save_and_reload(bool ascii)
{
    DbasisErrorDescription err;
    EXPECT_TRUE(app.save_and_close_database(&err, db, true, true, ascii, nullptr, nullptr, false))
        << err.get_message();
    // The save has closed the database, so the pointer is cleared whether or not the save
    // succeeded. EXPECT is used because ASSERT cannot return from a function with a result; after
    // a failed save the load is still tried.
    db = nullptr;
    return open_with_reader(database_path());
}

DbasisDatabase *Rerere_fixture::open_with_reader(const std::string &path)
{
    // Each load builds a new application and then drops the previous one.
    reader = std::make_unique<DbasisMApplication>(nullptr, DbasisAllocationScheme(0), "danisk", "Korvale", "27.0.001",
                                                  nullptr, nullptr);
    DbasisErrorDescription err;
    DbasisDatabase *loaded = reader->open_database(&err, nullptr, path.c_str(), 1, nullptr);
    EXPECT_NE(loaded, nullptr) << err.get_message();
    return loaded;
}

// ---- the write driver --------------------------------------------------------------------------------------

int Rerere_fixture::write()
{
    // written_id_of searches for the per-entity write lines, so they must be switched on before
    // the driver runs.
    gco_progress_globals.write_ents = 1;
    gco_progress_globals.screen_print = 0;
    return write_rerere(&model.block, output_path().c_str());
}

DbasisDatabase *Rerere_fixture::load() { return open_with_reader(output_path()); }

int add_pcurve(Test_block &b, int degree, const std::vector<double> &xyz, const std::vector<double> &knots,
               const double origin[3])
{
    // xyz must hold whole points, since the division drops a remainder. knots must not be empty,
    // because its first and last values become the extents: 0, 0, 0, 2, 2, 2 gives 0 to 2.
    const int n = static_cast<int>(xyz.size() / 3);
    std::vector<double> points;
    for (int i = 0; i < n; ++i) points.insert(points.end(), {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2], 1.0});
    const double zero[3] = {0, 0, 0};
    const double extents[2] = {knots.front(), knots.back()};
    return b.add(GCO_PCURVE, create_pcurve(GCO_CREATE_PCURVE_N, degree, n, points.data(), knots.data(),
                                           origin ? origin : zero, 0, extents));
}

// hminor has no effect for 'a' and 'p', and a kind other than 'a', 'p' or 'h' gives an ellipse.
// The 0.0 after the vertex is the rotation angle, which the arc form does not take.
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
    // Degree 1 with two points stores 1 + 2 - 1 = 2 knots, and the same pair serves both
    // directions. The points run along x first, four doubles each with the weight last.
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
    // Each component must be 0 to 255, or it spills into its neighbour: 255, 128, 0 packs to
    // 0xFF8000.
    ASSERT_EQ(set_colour_attribute(b.data(), id, 0, (red << 16) | (green << 8) | blue), 0);
}

void add_text(Test_block &b, int id, int code, const char *name, const char *text)
{
    ASSERT_EQ(add_text_attribute_k_u(b.data(), id, code, name, text, ATTR_UNKNOWN), 0);
}

int Rerere_fixture::count_in_progress(const std::string &text)
{
    const std::string all = progress();
    int n = 0;
    // The search moves on by one character and not by the length of text, so overlapping matches
    // count: "aa" occurs twice in "aaa".
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
    return n;
}

int Rerere_fixture::written_id_of(int gco_id)
{
    const std::string all = progress();
    // The word after the number stops id 1 from matching the lines of id 12.
    const std::string lead = "gco id " + std::to_string(gco_id) + " type ";
    for (size_t at = all.find(lead); at != std::string::npos; at = all.find(lead, at + 1)) {
        // Accepts the lead only at the start of a line or after a space, so it cannot match the
        // tail of a longer word.
        if (at > 0 && all[at - 1] != '\n' && all[at - 1] != ' ') continue;
        const size_t end = all.find('\n', at);
        const std::string line = all.substr(at, end - at);
        const size_t mark = line.find(" written as rerere id #");
        // 23 is the length of the mark, so atoi starts at the first digit after '#'. Change both
        // together. Lines about the entity without the mark are passed over, and the first line
        // that has it decides.
        if (mark != std::string::npos) return std::atoi(line.c_str() + mark + 23);
    }
    return -1;
}

// The parameter hides the fixture's own db, which is null after save_and_reload, so pass the
// loaded database.
std::vector<DbasisEntity> Rerere_fixture::entities_of(DbasisDatabase *db)
{
    IcArray<DbasisRelPtr> list;
    db->get_entities(0, list);
    std::vector<DbasisEntity> out;
    for (int i = 0; i < list.get_size(); ++i) {
        DbasisEntity e = DbasisEntity::cast(list[i]);
        if (e.get_entity_type() != DBASIS_GROUP) out.push_back(e);
    }
    return out;
}

std::vector<DbasisEntity> Rerere_fixture::members_of(const DbasisRelPtr &group)
{
    IcArray<DbasisRelPtr> list;
    DbasisGroup::cast(group).get_members(0, list, false);
    std::vector<DbasisEntity> out;
    for (int i = 0; i < list.get_size(); ++i) out.push_back(DbasisEntity::cast(list[i]));
    return out;
}

void set_layer(Test_block &b, int id, int layer) { b.data()[id].header->layer_number = layer; }

void set_tag(Test_block &b, int id, const char *name) { ASSERT_EQ(add_tag_attribute(b.data(), id, name), 0); }

int add_group(Test_block &b, const std::vector<int> &members, const char *name)
{
    int id = b.add(GCO_GROUP, create_detail(2));
    // The members must already be in the model. A failed member marks the test as failed, but the
    // group's id is still returned.
    for (int m : members) EXPECT_EQ(add_group_member(b.data(), id, m), 0);
    if (name) set_tag(b, id, name);
    return id;
}

int add_xy_plane(Test_block &b)
{
    const double org[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    // The values 0, 0, 1 are the normal, u cross v, and must follow if the axes are changed.
    return b.add(GCO_PLANE, create_plane(GCO_CREATE_PLANE, 0.0, 0.0, 1.0, 0.0, org, u, v));
}
