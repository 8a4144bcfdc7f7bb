// A fixture for the tests of the RERERE read leg: morvelt's option defaults
// with the READ lines on and the screen off, a text progress file, a fresh
// reader state, a database builder, and the block a read fills (released
// at the end of the test).
#pragma once

#include <string>

#include "gco/gco.h"
#include "rerere/read/rerere_read.h"
#include "rerere/writer.h"
#include "tests/rerere/read/db_builder.h"
#include "tests/support/gco_records.h"
#include "tests/support/options_fixture.h"

class Rerere_read_fixture : public Options_fixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // read_rerere_database on the builder's database; its result.
    int read_built(const char *path = "part_a.sea");
    // read_rerere_gco on a file; its result.
    int read_file(const std::string &path);
    std::string progress() { return progress_text(); }
    int count_in_progress(const std::string &text);
    // The record's data of the type (fails the test and gives null otherwise).
    template <class T> T *data_at(int id, int type)
    {
        EXPECT_LT(id, out.block.num_ents);
        if (id >= out.block.num_ents) return nullptr;
        const Gco_data &r = out.block.gco_data[id];
        EXPECT_NE(r.header, nullptr);
        if (!r.header) return nullptr;
        EXPECT_EQ(r.header->entity_type, type);
        return r.header->entity_type == type ? static_cast<T *>(r.entity) : nullptr;
    }
    // The "TAG" of the record, "" when it has none.
    std::string tag_of(int id);
    // The code of every attribute of the record, in order.
    std::vector<int> attribute_codes(int id);

    Rerere_db_builder builder;
    Test_block out;
};

// For tests that write a model built in code with the RERERE writer and
// read it back: the writer's statistics and flags start clean as well.
class Rerere_write_read_fixture : public Rerere_read_fixture {
protected:
    void SetUp() override
    {
        Rerere_read_fixture::SetUp();
        reset_rerere_entity_stats();
        rerere_error_count = rerere_error_flag = rerere_warning_flag = rerere_writing_group = 0;
    }
    Test_block model;
};
