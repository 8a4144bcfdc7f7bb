// A fixture for the tests of the RERERE write driver, its preparation and
// groups: morvelt's option defaults with the write lines switched on, a text
// progress file, fresh writer globals and the application identity texts
// that write_rerere takes over, a model block, and the output database in
// a scratch directory that a test loads back through the database layer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gco/gco.h"
#include "platform/icem/dbasis.h"
#include "tests/support/gco_records.h"
#include "tests/support/options_fixture.h"

class Rerere_driver_fixture : public Options_fixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // write_rerere on the model into the output path; its result.
    int write();
    // The written database loaded back; null after a failed assertion.
    DbasisDatabase *load();
    std::string progress() { return progress_text(); }
    std::string output_path() const { return scratch_file("model.rerere"); }
    // The number of times text occurs in the progress file.
    int count_in_progress(const std::string &text);
    // The rerere id of the success line of the gco id ("gco id %d type %s
    // written as rerere id #%d"); -1 when there is none.
    int written_id_of(int gco_id);
    // The standalone entities of the loaded database that are not groups,
    // in number order.
    std::vector<DbasisEntity> entities_of(DbasisDatabase *db);
    // The members of a database group, in order.
    std::vector<DbasisEntity> members_of(const DbasisRelPtr &group);

    Test_block model;

private:
    std::unique_ptr<DbasisMApplication> reader;
};

// A record's layer and TAG name.
void set_layer(Test_block &b, int id, int layer);
void set_tag(Test_block &b, int id, const char *name);
// A group of the members (whose usage becomes 'g'), itself standalone.
int add_group(Test_block &b, const std::vector<int> &members, const char *name);
// A plane at the origin spanned by x and y.
int add_xy_plane(Test_block &b);
