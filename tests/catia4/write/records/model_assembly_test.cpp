// Whole model files of no elements, opened, closed and assembled by the
// writer, against bytes worked out by hand from the layouts, and read back
// through the project's own CATIA V4 reader.
#include <cstring>
#include <filesystem>
#include <memory>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "catia4/read/cat_model.h"
#include "catia4/write/catia_write.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/driver/startpart.h"
#include "catia4/write/driver/model_file.h"
#include "catia4/write/driver/write_driver.h"
#include "catia4/write/elements/model_file_records.h"
#include "catia4/write/write_options.h"
#include "platform/platform.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "tests/support/progress_fixture.h"

namespace model_assembly_test {

using Bytes = std::vector<unsigned char>;

uint32_t word_at(const Bytes &b, size_t byte)
{
    return (uint32_t(b[byte]) << 24) | (uint32_t(b[byte + 1]) << 16) | (uint32_t(b[byte + 2]) << 8) | b[byte + 3];
}

Bytes ebcdic(const std::string &text)
{
    std::string t = text;
    convert_ebcdic_ascii(t.data(), int(t.size()), 1);
    return Bytes(t.begin(), t.end());
}

Bytes slice(const Bytes &b, size_t from, size_t n) { return Bytes(b.begin() + long(from), b.begin() + long(from + n)); }

Bytes read_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A written model opened by the reader, model 1 selected.
struct Read_back {
    int opened = -1, selected = -1;
    char title[CAT_TITLE_SIZE] = {};
    explicit Read_back(const std::string &path)
    {
        reset_cat_model_state();
        cat_mvs_part = 0;
        open_cat_model_file(path.c_str(), &opened);
        int model = 1;
        if (opened == 0) set_current_model(&model, title, &selected);
    }
    ~Read_back()
    {
        int status = 0;
        close_cat_model(&status);
        reset_cat_model_state();
        cat_mvs_part = 0;
    }
};

class Model_assembly : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        reset_catia_write_state();
        set_catia_write_option_defaults();
        open_progress("progress.txt", false);
        gco_progress_globals.write_ents = 1;
        temp = scratch_file("temp");
        std::filesystem::create_directory(temp);
        env = std::make_unique<Scoped_env>("KSC_TEMP_DIR", temp.c_str());
        read_catia_write_environment();
        fix_local_time(2026, 12, 16, 14, 5, 9);
        saved_draft = entmask[MASK_DRAFT];
        entmask[MASK_DRAFT] = 0;
    }
    void TearDown() override
    {
        entmask[MASK_DRAFT] = saved_draft;
        plat_fix_local_time(-1);
        reset_catia_write_state();
        set_catia_write_option_defaults();
        Progress_fixture::TearDown();
    }
    // Opens, closes and assembles a model of no elements; the close status.
    int write_empty(const std::string &path, const char *title, int mvs, double unit, double dimension)
    {
        catia_write_options.mvs = mvs;
        translator_options.units = unit;
        char name[256];
        EXPECT_EQ(allocate_model_file("MODEL   ", path.c_str(), name, sizeof name), 0);
        int replaced = 0;
        EXPECT_EQ(open_catia_model(path.c_str(), title, dimension, unit, &replaced), 0);
        const int status = close_model_file(path.c_str(), title, 1, replaced);
        if (status != 0) discard_model_output();
        return status;
    }
    bool temp_empty() const
    {
        for (int i = 0; i < MODEL_TEMP_FILES; ++i)
            if (catia_writer.temp_paths[i][0] && plat_path_exists(catia_writer.temp_paths[i])) return false;
        return true;
    }
    std::string temp;
    std::unique_ptr<Scoped_env> env;
    int saved_draft = 0;
};

// Record k (from 1) of a model file.
size_t rec(int k) { return size_t(80 * (k - 1)); }

TEST_F(Model_assembly, EmptyAixModelByteForByte)
{
    const std::string path = scratch_file("empty.model");
    ASSERT_EQ(write_empty(path, "test", 0, 1.0, 10000), 0);
    const Bytes f = read_bytes(path);
    ASSERT_EQ(f.size(), 4640u);
    EXPECT_EQ(slice(f, rec(1), 80), ebcdic(std::string("TEST").append(76, ' ')));
    EXPECT_EQ(slice(f, rec(2), 8), (Bytes{0x43, 0x41, 0x54, 0x49, 0x41, 0x20, 0x20, 0x20}));
    EXPECT_EQ(word_at(f, rec(2) + 32), 7u);
    EXPECT_EQ(slice(f, rec(3), 14), ebcdic("26.35014.05.09"));
    EXPECT_EQ(slice(f, rec(3) + 14, 26), ebcdic("00.00000.00.0000.00000.000"));
    EXPECT_EQ(slice(f, rec(3) + 48, 4), (Bytes{0xC1, 0xE2, 0xC3, 0xC9}));
    EXPECT_EQ(word_at(f, rec(3) + 52), 120u);
    EXPECT_EQ(word_at(f, rec(4)), 0x620u);
    for (int w = 1; w < 20; ++w) EXPECT_EQ(word_at(f, rec(4) + 4 * w), 0x40404040u);
    const int rec5[5][2] = {{3, 490}, {4, 98}, {9, 501}, {10, 245}, {11, 49}};
    for (const auto &x : rec5) EXPECT_EQ(word_at(f, rec(5) + 4 * x[0]), uint32_t(x[1])) << "record 5 word " << x[0];
    const int rec12[7][2] = {{6, 1}, {8, 17}, {9, 34}, {10, 34}, {11, 39}, {13, 22}, {17, 28}};
    for (const auto &x : rec12) EXPECT_EQ(word_at(f, rec(12) + 4 * x[0]), uint32_t(x[1])) << "record 12 word " << x[0];
    const int rec13[8][2] = {{2, 11}, {4, 17}, {14, 11}, {15, 44}, {16, 17}, {17, 34}, {18, 34}, {19, 39}};
    for (const auto &x : rec13) EXPECT_EQ(word_at(f, rec(13) + 4 * x[0]), uint32_t(x[1])) << "record 13 word " << x[0];
    EXPECT_EQ(slice(f, rec(24) + 48, 32), Bytes(32, 0x40));
    EXPECT_EQ(word_at(f, rec(25)), 1960u);
    EXPECT_EQ(word_at(f, rec(51)), 392u);
    for (int w = 0; w < 40; ++w)
        EXPECT_EQ(word_at(f, 4480 + 4 * size_t(w)), w % 20 == 0 ? 0xFFFFFFFFu : 0x40404040u) << w;

    // Rings of the index section (record 52 on): low 24 bits of words 6, 7.
    const size_t index = rec(52);
    const int rings[9][3] = {{1, 44, 6},  {6, 1, 44},   {44, 6, 1},   {17, 22, 22}, {22, 17, 17},
                             {28, 28, 28}, {34, 11, 39}, {39, 34, 11}, {11, 39, 34}};
    for (const auto &r : rings) {
        const size_t at = index + 8 * size_t(r[0] - 1);
        EXPECT_EQ(word_at(f, at + 24) & 0xFFFFFFu, uint32_t(r[1])) << "ring of " << r[0];
        EXPECT_EQ(word_at(f, at + 28) & 0xFFFFFFu, uint32_t(r[2])) << "ring of " << r[0];
    }
    const size_t master_index = index + 8 * 10;
    EXPECT_EQ(word_at(f, master_index + 28), 0x07000022u);
    EXPECT_EQ(word_at(f, master_index + 16), 0x0100001Au);
    EXPECT_EQ(word_at(f, master_index + 20), 219u);
    // The master workspace and model records carry the next sequence number.
    const size_t data = rec(26);
    const size_t master = data + 8 * 218;
    EXPECT_EQ(word_at(f, master), 11u);
    EXPECT_EQ(word_at(f, master + 32) & 0xFFFF, 108u);
    EXPECT_EQ(word_at(f, master + 40), 4u);
    EXPECT_EQ(word_at(f, data + 16) & 0xFFFF, 108u);
    EXPECT_EQ(word_at(f, data + 24), 4u);
    // Nothing of the temporary files stays.
    EXPECT_TRUE(temp_empty());
    const std::string progress = progress_text();
    EXPECT_NE(progress.find("\n  Created :-\n     Axis      - 1\n     Sets      - 1\n\n"), std::string::npos)
        << progress;
    EXPECT_EQ(progress.find("Points"), std::string::npos);
}

// The reader finds the platform itself, and every model-wide value and
// initial record of the written file.
TEST_F(Model_assembly, ReadBackOnBothPlatforms)
{
    for (int mvs : {0, 1}) {
        const std::string path = scratch_file(mvs ? "mvs.model" : "aix.model");
        ASSERT_EQ(write_empty(path, "test", mvs, 1.0, 10000), 0);
        const Bytes f = read_bytes(path);
        if (mvs) {
            EXPECT_EQ(slice(f, rec(2), 8), (Bytes{0xC3, 0xC1, 0xE3, 0xC9, 0xC1, 0x40, 0x40, 0x40}));
            EXPECT_EQ(slice(f, rec(3) + 14, 14), ebcdic("26.35014.05.09"));
            EXPECT_EQ(slice(f, rec(3) + 48, 4), (Bytes{0xC4, 0xC1, 0xE3, 0xC1}));
            EXPECT_EQ(f[rec(11) + 45], 0xE2);
            // The view record's window at data position 151, in IBM singles.
            EXPECT_EQ(slice(f, rec(26) + 8 * 150 + 80, 8), (Bytes{0xC5, 0x18, 0x6A, 0x00, 0x45, 0x18, 0x6A, 0x00}));
        } else {
            EXPECT_EQ(slice(f, rec(26) + 8 * 150 + 80, 8), (Bytes{0xC7, 0xC3, 0x50, 0x00, 0x47, 0xC3, 0x50, 0x00}));
        }
        catia_write_options.mvs = 0;
        Read_back back(path);
        ASSERT_EQ(back.opened, 0);
        ASSERT_EQ(back.selected, 0) << mvs;
        int status = 0;
        EXPECT_EQ(cat_mvs_part, mvs);
        EXPECT_EQ(cat_model_state.data_end, 245);
        EXPECT_EQ(cat_model_state.index_end, 49);
        EXPECT_EQ(cat_model_state.max_index_records, 9);
        EXPECT_DOUBLE_EQ(cat_model_state.model_dimension, 10000);
        EXPECT_DOUBLE_EQ(cat_model_state.curve_tolerance, 0.1);
        EXPECT_DOUBLE_EQ(cat_model_state.point_tolerance, 0.001);
        const int slots[9] = {0, 5, 10, 16, 21, 27, 33, 38, 43};
        for (int s = 0; s < 9; ++s) EXPECT_EQ(get_model_ira(s), slots[s]) << "slot " << s << " mvs " << mvs;
        const struct {
            int element;
            const char *name;
        } names[4] = {{145, "*DRAFT  "}, {151, "*VU 1   "}, {168, "*SET1   "}, {172, "*AXS1   "}};
        for (const auto &n : names) {
            char buffer[16] = {};
            int length = 0;
            read_ent_ident(&n.element, &length, buffer, sizeof buffer, &status);
            EXPECT_EQ(status, 0);
            if (mvs) convert_ebcdic_ascii(buffer, 8, 0);
            EXPECT_EQ(std::string(buffer, 8), n.name) << mvs;
        }
        // The reals of the axis, plane and window records decode to the
        // values written (the view scale of an empty box: 25).
        const struct {
            int data_position, type;
            std::vector<double> values;
        } reals[3] = {{172, 2, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}}, {189, 2, {1, 0, 0, 1, 0, 0}},
                      {200, 122, {0, 0, 0, 25}}};
        for (const auto &r : reals) {
            int length = 0;
            unsigned char *sub = get_elem_subrecord(8 * (r.data_position - 1), r.type, 1, &length, &status);
            ASSERT_NE(sub, nullptr) << r.data_position;
            const int values = int(r.values.size());
            ASSERT_GE(length, 8 * values);
            const unsigned char *first = sub + length - 8 * values;
            for (int k = 0; k < values; ++k)
                EXPECT_DOUBLE_EQ(decode_cat_double(first + 8 * k), r.values[size_t(k)]) << r.data_position << " " << k;
            free(sub);
        }
    }
}

// An inch model's sheet and tolerances, and a title whose 33rd character
// is a letter, read back.
TEST_F(Model_assembly, InchModelAndLongTitle)
{
    const std::string path = scratch_file("inch.model");
    const std::string title = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMN";
    ASSERT_EQ(write_empty(path, title.c_str(), 0, 25.4, 400), 0);
    const Bytes f = read_bytes(path);
    double w = 0, h = 0;
    memcpy(&w, f.data() + rec(20) + 24, 8);
    swap_double(&w);
    memcpy(&h, f.data() + rec(20) + 32, 8);
    swap_double(&h);
    EXPECT_DOUBLE_EQ(w, 46.77165);
    EXPECT_DOUBLE_EQ(h, 33.07087);
    Read_back back(path);
    ASSERT_EQ(back.selected, 0);
    convert_ebcdic_ascii(back.title, 40, 0);
    EXPECT_EQ(std::string(back.title, 40), title);
}

// With the name taken between the model's open and its assembly, the file
// there is left alone, the close fails and no temporary file stays.
TEST_F(Model_assembly, NameTakenBeforeTheAssembly)
{
    const std::string path = scratch_file("taken.model");
    char name[256];
    ASSERT_EQ(allocate_model_file("MODEL   ", path.c_str(), name, sizeof name), 0);
    int replaced = 0;
    ASSERT_EQ(open_catia_model(path.c_str(), "t", 10000, 1.0, &replaced), 0);
    const std::string model_temp = catia_writer.model_temp_path;
    {
        std::ofstream other(path, std::ios::binary);
        other << "someone else's";
    }
    EXPECT_NE(close_model_file(path.c_str(), "t", 1, replaced), 0);
    discard_model_output();
    EXPECT_EQ(read_bytes(path), Bytes({'s', 'o', 'm', 'e', 'o', 'n', 'e', ' ', 'e', 'l', 's', 'e', '\'', 's'}));
    EXPECT_FALSE(plat_path_exists(model_temp.c_str()));
    EXPECT_TRUE(temp_empty());
}

// Export file kind: without any template the plain model and three warning
// lines; with one, its bytes in front and the model selected behind them.
TEST_F(Model_assembly, ExportHeader)
{
    catia_write_options.file_type = CATIA_FILE_EXPORT;
    Scoped_env none_a("KS_CATIA_EXPORT_HEADER", nullptr);
    Scoped_env none_b("KS_CATIA_EXPORT_HDR", nullptr);
    Scoped_env inst("KS_INST", temp.c_str());
    read_catia_write_environment();
    const std::string plain = scratch_file("plain.model");
    ASSERT_EQ(write_empty(plain, "test", 0, 1.0, 10000), 0);
    const Bytes p = read_bytes(plain);
    EXPECT_EQ(p.size(), 4640u);
    const std::string progress = progress_text();
    EXPECT_NE(progress.find("Warning: Unable to create export file because"), std::string::npos) << progress;
    EXPECT_NE(progress.find("         CATIA export header " + temp + "/data/catia/export_header doesn't exist"),
              std::string::npos)
        << progress;
    EXPECT_NE(progress.find("         Created model file instead"), std::string::npos);

    // Three records of blanks, a length record (80), one record, an end record.
    Bytes header(480, 0x20);
    const uint8_t eighty[4] = {0, 0, 0, 80};
    std::copy(eighty, eighty + 4, header.begin() + 240);
    std::fill(header.begin() + 244, header.begin() + 320, 0x40);
    std::fill(header.begin() + 400, header.begin() + 404, 0xFF);
    std::fill(header.begin() + 404, header.begin() + 480, 0x40);
    const std::string template_path = scratch_file("export_header");
    {
        std::ofstream out(template_path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(header.data()), long(header.size()));
    }
    Scoped_env given("KS_CATIA_EXPORT_HEADER", template_path.c_str());
    const std::string exported = scratch_file("export.model");
    // A new run: it reads the environment afresh and sets its options.
    reset_catia_write_state();
    set_catia_write_option_defaults();
    catia_write_options.file_type = CATIA_FILE_EXPORT;
    ASSERT_EQ(write_empty(exported, "test", 0, 1.0, 10000), 0);
    const Bytes e = read_bytes(exported);
    ASSERT_EQ(e.size(), 480u + 4640u);
    EXPECT_EQ(slice(e, 0, 480), header);
    // Only the creation dates may differ from the plain file... and they do
    // not: the clock is fixed.
    EXPECT_EQ(slice(e, 480, 4640), p);
    Read_back back(exported);
    ASSERT_EQ(back.selected, 0);
    EXPECT_EQ(cat_model_state.data_end, 245);
    EXPECT_EQ(cat_model_state.index_end, 49);
    const int slots[9] = {0, 5, 10, 16, 21, 27, 33, 38, 43};
    for (int s = 0; s < 9; ++s) EXPECT_EQ(get_model_ira(s), slots[s]);
}

// Removed after the assembly, the temporary files are assembled from the
// bytes they hold in memory and never written; kept for inspection, they
// are closed, reopened and copied. Both ways give the same model, and the
// kept files hold every byte of it past the header.
TEST_F(Model_assembly, HeldAndKeptTemporaryFilesGiveTheSameModel)
{
    const std::string held = scratch_file("held.model"), kept = scratch_file("kept.model");
    ASSERT_EQ(write_empty(held, "same", 0, 1.0, 10000), 0);
    EXPECT_TRUE(temp_empty());
    catia_write_options.tmp_files = 1;
    ASSERT_EQ(write_empty(kept, "same", 0, 1.0, 10000), 0);
    const Bytes h = read_bytes(held), k = read_bytes(kept);
    ASSERT_EQ(h.size(), 4640u);
    EXPECT_EQ(h, k);
    size_t kept_bytes = 0;
    for (int i = 0; i < MODEL_TEMP_FILES; ++i) {
        ASSERT_TRUE(plat_path_exists(catia_writer.temp_paths[i])) << i;
        kept_bytes += read_bytes(catia_writer.temp_paths[i]).size();
        plat_remove_file(catia_writer.temp_paths[i]);
    }
    EXPECT_EQ(kept_bytes, h.size());
}

// Failures of the close: the streams cannot be reopened once removed; each
// code stops the sequence and leaves no model file.
TEST_F(Model_assembly, ReopenFailureNamesTheFile)
{
    const std::string path = scratch_file("gone.model");
    char name[256];
    ASSERT_EQ(allocate_model_file("MODEL   ", path.c_str(), name, sizeof name), 0);
    int replaced = 0;
    ASSERT_EQ(open_catia_model(path.c_str(), "t", 10000, 1.0, &replaced), 0);
    ASSERT_EQ(finish_model_streams(catia_writer.model_file, catia_writer.files), 0);
    plat_remove_file(catia_writer.temp_paths[2]);
    FILE *files[5] = {};
    EXPECT_EQ(reopen_temp_files(files), 713);
    close_temp_files(files);
    remove_temp_record_files();
    discard_model_output();
    EXPECT_FALSE(plat_path_exists(path.c_str()));
    EXPECT_TRUE(temp_empty());
}

// A model with drafts ends with the dimension standard and the 2DP record
// before the master workspace record; the 2DP record follows its rule.
TEST_F(Model_assembly, DraftsAddTheStandards)
{
    entmask[MASK_DRAFT] = 2;
    const std::string path = scratch_file("drafts.model");
    ASSERT_EQ(write_empty(path, "test", 0, 1.0, 10000), 0);
    const Bytes f = read_bytes(path);
    ASSERT_EQ(f.size(), 185u * 80);
    const size_t data = rec(26);
    const size_t dim = data + 8 * 218;
    EXPECT_EQ(word_at(f, dim), 49u);
    EXPECT_EQ(word_at(f, dim + 4), 1189u);
    EXPECT_EQ(word_at(f, dim + 12), 4u);
    EXPECT_EQ(slice(f, dim + 16, 8), (Bytes{0x00, 0x01, 0x00, 0xA8, 0x00, 0x00, 0x01, 0x2B}));
    EXPECT_EQ(slice(f, dim + 24, 3), (Bytes{'I', 'S', 'O'}));
    // Spot checks across the three sub-records of the built-in standard.
    EXPECT_EQ(slice(f, dim + 2408, 8), (Bytes{0x00, 0x02, 0x00, 0xA9, 0x00, 0x00, 0x03, 0x0F}));
    EXPECT_EQ(slice(f, dim + 8672, 8), (Bytes{0x00, 0x03, 0x00, 0xAA, 0x00, 0x00, 0x00, 0x69}));
    EXPECT_EQ(word_at(f, dim + 5912), 0x3DA14285u);
    EXPECT_EQ(word_at(f, dim + 8664), 0x00202020u);
    EXPECT_EQ(word_at(f, dim + 8668), 0x20202020u);
    EXPECT_EQ(word_at(f, dim + 8680), (3u << 16) | 3709u);
    EXPECT_EQ(word_at(f, dim + 9148), 2009u << 16);
    EXPECT_EQ(slice(f, dim + 3928 + 24 * 8 + 16, 8), (Bytes{'S', 'P', 'H', 'E', 'R', 'E', ' ', 0xF5}));
    const size_t twodp = data + 8 * 1407;
    EXPECT_EQ(word_at(f, twodp), 54u);
    EXPECT_EQ(word_at(f, twodp + 4), 67u);
    EXPECT_EQ(word_at(f, twodp + 12), 5u);
    EXPECT_EQ(word_at(f, twodp + 100), 0x40400000u);
    EXPECT_EQ(slice(f, twodp + 520, 16), Bytes(16, 0));
    const size_t master = data + 8 * 1474;
    EXPECT_EQ(word_at(f, master), 11u);
    EXPECT_EQ(word_at(f, master + 40), 6u);
    // D = 1501 ends on a record boundary: a whole record of fill follows.
    const size_t fill = data + 8 * 1500;
    EXPECT_EQ(word_at(f, fill), 0u);
    EXPECT_EQ(word_at(f, fill + 4), 0u);
    EXPECT_EQ(word_at(f, fill + 8), 0x40404040u);
    const size_t index_length = fill + 80;
    EXPECT_EQ(word_at(f, index_length), 8u * 59);
    const size_t index = index_length + 80;
    const uint32_t dim_index[10] = {5u << 16 | 191, 0xCA020000u, 0, 0x67000200u, 0x010004A5u, 219, 0, 0, 0, 49};
    for (int w : {0, 1, 4, 5, 9}) EXPECT_EQ(word_at(f, index + 8 * 48 + 4 * size_t(w)), dim_index[w]) << w;
    EXPECT_EQ(word_at(f, index + 8 * 53 + 16), 0x01000043u);
    const int ring[5] = {1, 6, 44, 49, 54};
    for (int k = 0; k < 5; ++k) {
        const size_t at = index + 8 * size_t(ring[k] - 1);
        EXPECT_EQ(word_at(f, at + 24) & 0xFFFFFF, uint32_t(ring[(k + 4) % 5])) << ring[k];
        EXPECT_EQ(word_at(f, at + 28) & 0xFFFFFF, uint32_t(ring[(k + 1) % 5])) << ring[k];
    }
    Read_back back(path);
    ASSERT_EQ(back.selected, 0);
    EXPECT_EQ(cat_model_state.data_end, 1501);
    EXPECT_EQ(cat_model_state.index_end, 59);
    int type = 0, subtype = 0, number = 0;
    EXPECT_EQ(get_index_type_info(8 * 48, &type, &subtype, &number), 0);
    EXPECT_EQ(type, 202);
    EXPECT_EQ(subtype, 2);
    EXPECT_EQ(get_index_data_addr(8 * 48), 8 * 218);
}

TEST_F(Model_assembly, TwoDpRuleAndInchSingle)
{
    entmask[MASK_DRAFT] = 2;
    struct Case {
        int hesk;
        const char *include, *dont;
        bool written;
    };
    const Case cases[] = {
        {0, nullptr, nullptr, true}, {0, nullptr, "", false}, {0, "1", nullptr, true},
        {1, nullptr, nullptr, false}, {1, "", nullptr, true}, {1, nullptr, "1", false},
    };
    // hesk_options also brings the CH-SYMBD pair, which takes one more
    // physical record only beside the 2DP record.
    const unsigned records[2][2] = {{178, 185}, {178, 186}};
    int n = 0;
    for (const Case &c : cases) {
        Scoped_env include("KS_INCLUDE_2DP", c.include);
        read_catia_write_environment();
        Scoped_env dont("KS_DONT_INCLUDE_2DP", c.dont);
        read_catia_write_environment();
        reset_catia_write_state();
        catia_write_options.hesk_options = c.hesk;
        const std::string path = scratch_file("rule" + std::to_string(n++) + ".model");
        ASSERT_EQ(write_empty(path, "t", 0, 1.0, 10000), 0);
        EXPECT_EQ(read_bytes(path).size(), records[c.hesk][c.written ? 1 : 0] * 80) << n;
    }
    catia_write_options.hesk_options = 0;
    reset_catia_write_state();
    const std::string inch = scratch_file("inch2dp.model");
    ASSERT_EQ(write_empty(inch, "t", 0, 25.4, 400), 0);
    const Bytes f = read_bytes(inch);
    EXPECT_EQ(slice(f, rec(26) + 8 * 1407 + 100, 4), (Bytes{0x3D, 0xF1, 0xE3, 0xC8}));
}

// With hesk_options the CH-SYMBD pair follows the initial records, heads
// list 5 and, with drafts and symbols drawn, gets the model's next sequence
// number at the close. Symbols drawn without hesk_options write no pair.
TEST_F(Model_assembly, SymbolPairAfterTheInitialRecords)
{
    catia_write_options.draw_symbols = 1;
    entmask[MASK_DRAFT] = 0;
    const std::string plain = scratch_file("symbols_only.model");
    ASSERT_EQ(write_empty(plain, "t", 0, 1.0, 10000), 0);
    {
        Read_back back(plain);
        ASSERT_EQ(back.selected, 0);
        EXPECT_EQ(cat_model_state.index_end, 49);
    }
    for (int drafts : {0, 2}) {
        entmask[MASK_DRAFT] = drafts;
        reset_catia_write_state();
        // What the hesk_options switch sets besides itself.
        catia_write_options.hesk_options = 1;
        catia_write_options.draw_symbols = 1;
        const std::string path = scratch_file("symbols" + std::to_string(drafts) + ".model");
        ASSERT_EQ(write_empty(path, "t", 0, 1.0, 10000), 0);
        const Bytes f = read_bytes(path);
        const size_t data = rec(26);
        const size_t symbd = data + 8 * 218;
        EXPECT_EQ(word_at(f, symbd), 49u);
        EXPECT_EQ(word_at(f, symbd + 4), 6u);
        EXPECT_EQ(word_at(f, symbd + 8), 0x80010002u);
        EXPECT_EQ(word_at(f, symbd + 12), 4u);
        EXPECT_EQ(slice(f, symbd + 24, 8), (Bytes{'C', 'H', '-', 'S', 'Y', 'M', 'B', 'D'}));
        EXPECT_EQ(word_at(f, symbd + 32), (2u << 16) | 108u);
        EXPECT_EQ(word_at(f, symbd + 40), drafts ? 5u : 0u);
        Read_back back(path);
        ASSERT_EQ(back.selected, 0);
        int type = 0, subtype = 0, number = 0;
        EXPECT_EQ(get_index_type_info(8 * 48, &type, &subtype, &number), 0);
        EXPECT_EQ(type, 0);
        EXPECT_EQ(subtype, 38);
        EXPECT_EQ(get_index_data_addr(8 * 48), 8 * 218);
        // With hesk_options the trailer's 2DP record is left out.
        EXPECT_EQ(cat_model_state.index_end, drafts ? 59 : 54);
    }
    catia_write_options.draw_symbols = 0;
    catia_write_options.hesk_options = 0;
}


// Where an initial record slot's data record starts in a written model, and
// the number its index record carries (bytes 6-7).
struct Slot_at {
    size_t data = 0;
    int number = -1;
};

Slot_at slot_at(const std::string &path, int slot)
{
    Slot_at at;
    const Bytes f = read_bytes(path);
    Read_back back(path);
    if (back.selected != 0) return at;
    const int ira = get_model_ira(slot);
    const size_t data = rec(26);
    at.data = data + size_t(get_index_data_addr(8 * ira));
    const size_t index = data + (8 * size_t(cat_model_state.data_end) + 79) / 80 * 80 + 80;
    const size_t own = index + 8 * size_t(ira);
    if (own + 8 <= f.size()) at.number = (f[own + 6] << 8) | f[own + 7];
    return at;
}

double real_at(const Bytes &b, size_t byte)
{
    double v = 0;
    memcpy(&v, b.data() + byte, 8);
    swap_double(&v);
    return v;
}

// Models written over a start part the writer made itself: each model with
// drafts opens a new draft 1 in front of the part's draft table and moves
// what follows the table 80 bytes on.
TEST_F(Model_assembly, DraftTableGrowsOverAStartPart)
{
    entmask[MASK_DRAFT] = 2;
    std::string part = scratch_file("part0.model");
    ASSERT_EQ(write_empty(part, "part", 0, 1.0, 10000), 0);
    const Bytes first = read_bytes(part);
    const size_t first_entry = slot_at(part, 2).data + 56;
    for (int g = 1; g <= 3; ++g) {
        const Bytes before = read_bytes(part);
        const Slot_at old_master = slot_at(part, 2);
        reset_catia_write_state();
        ASSERT_EQ(stp_open(part.c_str()), 0);
        const std::string next = scratch_file("part" + std::to_string(g) + ".model");
        ASSERT_EQ(write_empty(next, "part", 0, 1.0, 10000), 0) << g;
        reset_catia_write_state();
        const Bytes after = read_bytes(next);
        const Slot_at master = slot_at(next, 2);
        ASSERT_GT(master.data, 0u);
        const uint32_t old_units = word_at(before, old_master.data + 4);
        ASSERT_EQ(word_at(after, master.data + 4), old_units + 10) << g;
        EXPECT_EQ(word_at(after, master.data + 52), 11u + 10u * uint32_t(g)) << g;
        // The new draft 1 as a fresh model has it; the part's drafts behind
        // it, renumbered 2 on, their contents kept.
        EXPECT_EQ(slice(after, master.data + 56, 80), slice(first, first_entry, 80)) << g;
        for (int k = 1; k <= g; ++k) {
            const size_t entry = master.data + 56 + 80 * size_t(k);
            EXPECT_EQ(word_at(after, entry) >> 16, uint32_t(k + 1)) << g << " " << k;
            EXPECT_EQ(slice(after, entry + 2, 78), slice(before, old_master.data + 56 + 80 * size_t(k - 1) + 2, 78))
                << g << " " << k;
        }
        const size_t old_behind = old_master.data + 56 + 80 * size_t(g);
        const size_t behind_bytes = 8 * size_t(old_units) - (56 + 80 * size_t(g));
        EXPECT_EQ(slice(after, master.data + 56 + 80 * size_t(g + 1), behind_bytes),
                  slice(before, old_behind, behind_bytes))
            << g;
        part = next;
    }
    // The last table holds drafts 1 to 4; the first is on the main plane.
    const Bytes last = read_bytes(part);
    const size_t table = slot_at(part, 2).data + 56;
    const double plane[9] = {0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (int k = 0; k < 9; ++k) EXPECT_DOUBLE_EQ(real_at(last, table + 8 + 8 * size_t(k)), plane[k]) << k;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(word_at(last, table + 80 * size_t(k)) >> 16, uint32_t(k + 1)) << k;
}

// Over a start part with drafts, a model without drafts keeps the part's
// larger data size word and, unless a model dimension is given, the part's
// model-wide reals; its view and plane keep the part's numbers.
TEST_F(Model_assembly, HeaderAndViewsOverAStartPart)
{
    entmask[MASK_DRAFT] = 2;
    const std::string part = scratch_file("drafted.model");
    ASSERT_EQ(write_empty(part, "part", 0, 1.0, 10000), 0);
    const Bytes p = read_bytes(part);
    ASSERT_EQ(word_at(p, rec(5) + 12), 2u * 1501);
    const Slot_at part_view = slot_at(part, 4), part_plane = slot_at(part, 7);
    ASSERT_GT(part_view.number, 0);
    entmask[MASK_DRAFT] = 0;
    for (bool given : {false, true}) {
        reset_catia_write_state();
        catia_write_options.mdim = given ? MDIM_ON : 0;
        catia_write_options.mdim_value = given ? 500 : 0;
        ASSERT_EQ(stp_open(part.c_str()), 0);
        const std::string path = scratch_file(given ? "given.model" : "plain.model");
        ASSERT_EQ(write_empty(path, "t", 0, 1.0, given ? 500 : 10000), 0) << given;
        reset_catia_write_state();
        catia_write_options.mdim = 0;
        const Bytes f = read_bytes(path);
        EXPECT_EQ(word_at(f, rec(5) + 12), 2u * 1501) << given;
        if (given) {
            EXPECT_DOUBLE_EQ(real_at(f, rec(18) + 64), 0.005);
            EXPECT_DOUBLE_EQ(real_at(f, rec(18) + 72), 5e-05);
            EXPECT_DOUBLE_EQ(real_at(f, rec(19)), 5000);
            EXPECT_DOUBLE_EQ(real_at(f, rec(20) + 16), 500);
            EXPECT_DOUBLE_EQ(real_at(f, rec(23) + 8), 500);
        } else {
            EXPECT_EQ(slice(f, rec(18), 7 * 80), slice(p, rec(18), 7 * 80));
        }
        const Slot_at view = slot_at(path, 4), plane = slot_at(path, 7);
        EXPECT_EQ(view.number, part_view.number) << given;
        EXPECT_EQ(plane.number, part_plane.number) << given;
        Read_back back(path);
        ASSERT_EQ(back.selected, 0) << given;
        EXPECT_DOUBLE_EQ(cat_model_state.model_dimension, given ? 500 : 10000);
    }
}

}  // namespace model_assembly_test
