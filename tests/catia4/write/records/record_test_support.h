// What the tests of the writer's record layer share: expected bytes built
// field by field, stream and record readers, the writer's state on
// temporary streams, and a model written to a file and read back through the
// reader's entity decoders.
#pragma once

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_model.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/driver/model_file.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/elements/model_file_records.h"
#include "catia4/write/records/format/record_format.h"
#include "catia4/write/records/model_records.h"
#include "catia4/write/write_options.h"
#include "gco/gco.h"
#include "platform/platform.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

namespace record_test {

using Bytes = std::vector<uint8_t>;

// ---- expected bytes, built field by field -----------------------------------------------------

struct Expect {
    Bytes b;
    int mvs = 0;
    Expect &be16(int v)
    {
        b.push_back(uint8_t(unsigned(v) >> 8));
        b.push_back(uint8_t(v));
        return *this;
    }
    Expect &be32(uint32_t v)
    {
        for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
        return *this;
    }
    Expect &bytes(std::initializer_list<int> v)
    {
        for (int x : v) b.push_back(uint8_t(x));
        return *this;
    }
    Expect &text(const std::string &t)
    {
        std::string s = t;
        if (mvs) convert_ebcdic_ascii(s.data(), int(s.size()), 1);
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Expect &dbl(double v)
    {
        uint8_t o[8];
        put_model_double(v, mvs, o);
        b.insert(b.end(), o, o + 8);
        return *this;
    }
    Expect &flt(double v)
    {
        uint8_t o[4];
        put_model_single(float(v), mvs, o);
        b.insert(b.end(), o, o + 4);
        return *this;
    }
    Expect &zeros(int n)
    {
        b.insert(b.end(), size_t(n), 0);
        return *this;
    }
};

inline Bytes bytes_of(const uint8_t *r, int size) { return Bytes(r, r + size); }

// The record a builder makes (malloc'd, size in bytes), taken and freed.
inline Bytes take_record(int (*build)(uint8_t **, int *))
{
    uint8_t *r = nullptr;
    int size = 0;
    EXPECT_EQ(build(&r, &size), 0);
    Bytes b(r, r + size);
    free(r);
    return b;
}

inline Bytes stream_bytes(FILE *f)
{
    // A model's record files are held in memory and written through the
    // platform's routines, which the library's own calls do not follow.
    long long at = 0, end = 0;
    if (plat_held_seek(f, 0, SEEK_CUR, &at) == PLAT_HELD_DONE &&
        plat_held_seek(f, 0, SEEK_END, &end) == PLAT_HELD_DONE) {
        Bytes b(size_t(end), 0);
        EXPECT_EQ(plat_held_read(f, 0, b.data(), b.size()), PLAT_HELD_DONE);
        plat_held_seek(f, at, SEEK_SET, &at);
        return b;
    }
    const long here = ftell(f);
    fseek(f, 0, SEEK_END);
    const long n = ftell(f);
    Bytes b(size_t(n), 0);
    fseek(f, 0, SEEK_SET);
    EXPECT_EQ(fread(b.data(), 1, b.size(), f), b.size());
    fseek(f, here, SEEK_SET);
    return b;
}

inline uint32_t be32_at(const Bytes &b, size_t at)
{
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}
inline int be16_at(const Bytes &b, size_t at) { return (b[at] << 8) | b[at + 1]; }

// A stored double or single of the target back to a value, through the
// reader's own conversions.
inline double stored_double(const uint8_t *p, int mvs) { return mvs ? ibm_to_ieee_double(p) : read_be_double(p); }
inline double stored_single(const uint8_t *p, int mvs) { return mvs ? ibm_short_to_ieee_double(p) : read_be_float(p); }

// The type and length of each sub-record of a DATA record.
inline std::vector<std::pair<int, int>> subrecords(const Bytes &r)
{
    std::vector<std::pair<int, int>> out;
    size_t at = 16;
    for (int k = 0; k < be16_at(r, 10) && at + 8 <= r.size(); ++k) {
        out.push_back({be16_at(r, at + 2), int(be32_at(r, at + 4))});
        at += 8 * be32_at(r, at + 4);
    }
    return out;
}

// ---- the writer's state on temporary streams ---------------------------------------------------

class Element_records : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("progress.txt", false);
        fresh(0);
    }
    // A new model's writer state on empty temporary streams.
    void fresh(int mvs)
    {
        reset_catia_write_state();
        set_catia_write_option_defaults();
        catia_writer.files[2] = tmpfile();
        catia_writer.files[4] = tmpfile();
        ASSERT_NE(data_stream(), nullptr);
        ASSERT_NE(index_stream(), nullptr);
        ASSERT_EQ(init_record_pointer_lists(), 0);
        for (int &c : catia_writer.counters) c = 1;
        catia_writer.unit_factor = 1.0;
        set_target(mvs);
    }
    void TearDown() override
    {
        reset_catia_write_state();
        set_catia_write_option_defaults();
        Progress_fixture::TearDown();
    }
    void set_target(int mvs)
    {
        catia_writer.mvs = mvs;
        catia_write_options.mvs = mvs;
    }
    static void append(uint8_t *data, int data_size, uint8_t *index, int index_size)
    {
        ASSERT_EQ(write_data_record(data_stream(), data, data_size), 0);
        ASSERT_EQ(write_index_record(index_stream(), index, index_size), 0);
        free(data);
        free(index);
    }
    static int last_in_list(int list)
    {
        const Record_pointer_list &l = catia_writer.lists[list];
        return l.last < 0 ? 0 : l.values[l.last];
    }
};

// Point elements written as stand-ins for the elements that a record links
// (faces of a volume, edges of a face); their DATA positions.
inline std::vector<int> stand_in_elements(int n)
{
    std::vector<int> ids;
    for (int k = 0; k < n; ++k) {
        const double p[3] = {double(k), 1, 0};
        int element = 0, status = -1;
        write_point_element(1, p, &element, &status);
        EXPECT_EQ(status, 0);
        ids.push_back(element);
    }
    return ids;
}

// The reference count of the INDEX record of the element at DATA position
// element, read from the streams.
inline int reference_count(int element)
{
    const Bytes data = stream_bytes(data_stream()), index = stream_bytes(index_stream());
    return be16_at(index, 8 * size_t(be32_at(data, 8 * size_t(element - 1)) - 1) + 34);
}

// Writes a model of elements into a file and reads its elements back with
// the reader's entity decoders.
class Element_read_back : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        reset_catia_write_state();
        set_catia_write_option_defaults();
        open_progress("progress.txt", false);
        temp = scratch_file("temp");
        std::filesystem::create_directory(temp);
        env = std::make_unique<Scoped_env>("KSC_TEMP_DIR", temp.c_str());
        read_catia_write_environment();
        fix_local_time(2026, 12, 17, 9, 0, 0);
        saved_draft = entmask[MASK_DRAFT];
        entmask[MASK_DRAFT] = 0;
    }
    void TearDown() override
    {
        int status = 0;
        close_cat_model(&status);
        reset_cat_model_state();
        cat_mvs_part = 0;
        entmask[MASK_DRAFT] = saved_draft;
        plat_fix_local_time(-1);
        reset_catia_write_state();
        set_catia_write_option_defaults();
        Progress_fixture::TearDown();
    }
    bool open_model(const std::string &path, int mvs)
    {
        catia_write_options.mvs = mvs;
        translator_options.units = 1.0;
        char name[256];
        int replaced = 0;
        return allocate_model_file("MODEL   ", path.c_str(), name, sizeof name) == 0 &&
               open_catia_model(path.c_str(), "readback", 10000, 1.0, &replaced) == 0;
    }
    bool close_and_read(const std::string &path)
    {
        if (close_model_file(path.c_str(), "readback", 1, 0) != 0) return false;
        catia_write_options.mvs = 0;
        reset_cat_model_state();
        cat_mvs_part = 0;
        int opened = -1, selected = -1, model = 1;
        char title[CAT_TITLE_SIZE] = {};
        open_cat_model_file(path.c_str(), &opened);
        if (opened == 0) set_current_model(&model, title, &selected);
        return opened == 0 && selected == 0;
    }
    // The element decoded into slot; its reader type and layer.
    struct Decoded {
        int type = 0, stype = 0, layer = -1, status = -1;
        Gco_data slot{};
    };
    static void decode(int element, Decoded *d)
    {
        int lmat = 0, show = 0, colour = 0, source = 0;
        entity_info(1, element, &d->type, &d->stype, &lmat, &d->layer, &show, &colour, &source);
        std::vector<double> xmat(size_t(lmat > 0 ? lmat : 1));
        int model = 1, ier = 0;
        read_cat_ent_data(&model, &element, &lmat, xmat.data(), &ier);
        if (ier != 0) return;
        d->status = dr_cat_ent(1, element, xmat.data(), lmat, d->type, d->stype, d->layer, 'n', &d->slot);
    }
    std::string temp;
    std::unique_ptr<Scoped_env> env;
    int saved_draft = 0;
};

// ---- visualisation options of a standard member ----------------------------------------------

struct Visu_sub_option {
    const char *key;
    int index;
};
struct Visu_option {
    const char *key;
    std::vector<Visu_sub_option> subs;
};

// The body (after its head) of an options sub-record: the counts, the
// byte, real and word tables and the entries. Only the reals take the
// platform's form; the keys are compared as they are stored.
inline Bytes visu_options_body(const std::vector<Visu_option> &options, const Bytes &byte_table,
                               const std::vector<double> &reals, const std::vector<int32_t> &words, int mvs = 0)
{
    Expect body;
    body.mvs = mvs;
    body.zeros(28);
    body.be32(uint32_t(options.size())).be32(uint32_t(words.size())).be32(uint32_t(byte_table.size())).zeros(12);
    body.be32(uint32_t(reals.size())).zeros(8);
    for (uint8_t b : byte_table) body.bytes({b});
    body.zeros(int((8 - byte_table.size() % 8) % 8));
    for (double r : reals) body.dbl(r);
    body.mvs = 0;
    for (int32_t w : words) body.be32(uint32_t(w));
    for (const Visu_option &o : options) {
        body.text(std::string(o.key, 8)).be32(uint32_t(o.subs.size()));
        for (const Visu_sub_option &s : o.subs) body.text(std::string(s.key, 8)).be32(uint32_t(s.index)).be32(0);
    }
    body.zeros(int((8 - body.b.size() % 8) % 8));
    return body.b;
}

}  // namespace record_test
