/*
 * Runs a whole write for the driver tests and reads the result back. A test fills the model block,
 * write() sends it to a file in the scratch directory, and load() opens that file through a second
 * application object. The fixture keeps that object, since the database handed to the test comes
 * from it. The progress text connects the two sides: written_id_of looks up in it the database
 * number a model record was given. The free functions at the end build model records.
 */
#include "tests/rerere/driver_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "rerere/rerere.h"
#include "rerere/writer.h"
#include "runtime/options.h"
#include "runtime/progress.h"

void Rerere_driver_fixture::SetUp()
{
    Options_fixture::SetUp();
    gco_progress_globals.write_ents = 1;
    gco_progress_globals.screen_print = 0;
    open_progress("progress.txt", false);
    reset_rerere_state();
    reset_rerere_entity_stats();
    translator_options.app_name = gco_strdup("morvelt");
    translator_options.app_vendor = gco_strdup("Korvale Solutions Limited");
    translator_options.app_version = gco_strdup("27.0.001");
}

void Rerere_driver_fixture::TearDown()
{
    reader.reset();
    reset_rerere_state();
    Options_fixture::TearDown();
}

int Rerere_driver_fixture::write() { return write_rerere(&model.block, output_path().c_str()); }

DbasisDatabase *Rerere_driver_fixture::load()
{
    // Replaces the reader of an earlier load, so a test should finish with one loaded database
    // before it loads the next.
    reader = std::make_unique<DbasisMApplication>(nullptr, DbasisAllocationScheme(0), "danisk", "Korvale",
                                                  "27.0.001", nullptr, nullptr);
    DbasisErrorDescription err;
    DbasisDatabase *db = reader->open_database(&err, nullptr, output_path().c_str(), 1, nullptr);
    EXPECT_NE(db, nullptr) << err.get_message();
    return db;
}

int Rerere_driver_fixture::count_in_progress(const std::string &text)
{
    const std::string all = progress();
    int n = 0;
    // Moves on by one character after a match, so overlapping occurrences count separately.
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
    return n;
}

int Rerere_driver_fixture::written_id_of(int gco_id)
{
    const std::string all = progress();
    // The word after the number closes it off, so a search for id 1 does not match id 12.
    const std::string lead = "gco id " + std::to_string(gco_id) + " type ";
    for (size_t at = all.find(lead); at != std::string::npos; at = all.find(lead, at + 1)) {
        // Accepts the text at the start of a line or after a blank, which allows for indented
        // lines.
        if (at > 0 && all[at - 1] != '\n' && all[at - 1] != ' ') continue;
        const size_t end = all.find('\n', at);
        const std::string line = all.substr(at, end - at);
        const size_t mark = line.find(" written as rerere id #");
        // 23 is the length of the marker text, so the number is read from just behind the '#'. A
        // line about the same id without the marker, such as a failure message, is passed over and
        // the search goes on.
        if (mark != std::string::npos) return std::atoi(line.c_str() + mark + 23);
    }
    return -1;
}

std::vector<DbasisEntity> Rerere_driver_fixture::entities_of(DbasisDatabase *db)
{
    IcArray<DbasisRelPtr> list;
    db->get_entities(0, list);
    std::vector<DbasisEntity> out;
    for (int i = 0; i < list.get_size(); ++i) {
        DbasisEntity e = DbasisEntity::cast(list[i]);
        // Groups are left out so that tests can index the geometry directly.
        if (e.get_entity_type() != DBASIS_GROUP) out.push_back(e);
    }
    return out;
}

std::vector<DbasisEntity> Rerere_driver_fixture::members_of(const DbasisRelPtr &group)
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
    for (int m : members) EXPECT_EQ(add_group_member(b.data(), id, m), 0);
    if (name) set_tag(b, id, name);
    return id;
}

int add_xy_plane(Test_block &b)
{
    const double org[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    return b.add(GCO_PLANE, create_plane(GCO_CREATE_PLANE, 0.0, 0.0, 1.0, 0.0, org, u, v));
}
