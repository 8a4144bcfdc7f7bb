// morvelt on damaged models: every way the model below is cut or damaged
// ends with an exit code morvelt documents, and a run that lost data says so
// in its progress file. Whatever the damage, the run either converts the
// model as if nothing had happened or leaves a message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/cat_model_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/test_values.h"

namespace {

// 3 points, 2 lines and a circle in one ring, MVS form, each with an ident.
struct Small_model {
    Cat_model_image image;
    std::vector<Cat_elem_ref> elements;   // points, lines, circle
};

Small_model small_model()
{
    Small_model s{cat_new_model("KS DAMAGED", 1), {}};
    Cat_model_image &m = s.image;
    std::vector<int> ring;
    for (int k = 0; k < 3; ++k) {
        Cat_wire_element p{Cat_wire_kind::point, "POINT." + std::to_string(k + 1), 1, 2};
        p.xyz = {10.0 * k, 1, 2};
        s.elements.push_back(cat_add_wire_element(m, p));
    }
    for (int k = 0; k < 2; ++k) {
        Cat_wire_element l{Cat_wire_kind::line, "LINE." + std::to_string(k + 1), 1, 3};
        l.line = {0, 10, {1, 0, 0}, {0, 5.0 * k, 0}};
        s.elements.push_back(cat_add_wire_element(m, l));
    }
    Cat_wire_element c{Cat_wire_kind::conic, "CIRCLE.1", 1, 4};
    c.conic = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.0, 50, 0, 25, 0, 0, 6.283185307179586};
    s.elements.push_back(cat_add_wire_element(m, c));
    for (const Cat_elem_ref &e : s.elements) ring.push_back(e.index);
    cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
    return s;
}

struct Run_result {
    int code;
    std::string progress;
    std::string output;
};

Run_result run_morvelt(const Scratch_dir &dir, const Cat_bytes &bytes)
{
    const std::string input = dir.file("in.model"), output = dir.file("out.sea"), log = dir.file("p.log");
    plat_remove_file(output.c_str());
    cat_write_bytes(input, bytes);
    Program_run run = run_program("morvelt", {"-i", input, "-o", output, "-l", log}, dir);
    return Run_result{run.exit_code, read_file(log), read_file(output)};
}

// The lines that report trouble (errors, warnings, the footer's read
// errors).
std::vector<std::string> message_lines(const std::string &progress)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < progress.size()) {
        size_t end = progress.find('\n', start);
        if (end == std::string::npos) end = progress.size();
        const std::string line = progress.substr(start, end - start);
        if (contains(line, "Error") || contains(line, "Warning") || contains(line, "error") || contains(line, "WARN"))
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The tables of what was read and written, which must match the valid
// model's when a damaged run says nothing.
std::string entity_tables(const std::string &progress)
{
    const size_t from = progress.find("List of gco entities");
    const size_t to = progress.find("*****", from == std::string::npos ? 0 : from);
    return from == std::string::npos ? "" : progress.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

}  // namespace

// The table holds some hundreds of whole-program runs: it is dealt into
// shards so that each stays well inside the per-test time limit on a small
// machine and the shards can run side by side.
constexpr int DAMAGE_SHARDS = 16;

class MorveltDamagedTable : public ::testing::TestWithParam<int> {};

TEST_P(MorveltDamagedTable, EveryCutAndFlipEndsDocumentedAndNeverSilent)
{
    const int shard = GetParam();
    Scratch_dir dir("morvelt_damaged_table_" + std::to_string(shard));
    const Small_model base = small_model();
    const Cat_bytes good = cat_model_file_bytes({base.image});
    const Run_result reference = run_morvelt(dir, good);
    ASSERT_EQ(reference.code, 0) << reference.progress;
    const std::vector<std::string> usual = message_lines(reference.progress);
    const std::string tables = entity_tables(reference.progress);
    ASSERT_FALSE(tables.empty()) << reference.progress;
    ASSERT_FALSE(contains(reference.progress, "is damaged")) << reference.progress;

    struct Case {
        std::string name;
        Cat_bytes bytes;
    };
    std::vector<Case> cases;
    for (size_t cut = 80; cut < good.size(); cut += 80) cases.push_back({"cut at " + std::to_string(cut), Cat_bytes(good.begin(), good.begin() + long(cut))});
    // Per element: its type word, each link word, its DATA pointer, the
    // length word and the first data word of its DATA record.
    const uint32_t values[] = {0, 0xFFFFFFFF, 0x7FFFFFFF};
    for (size_t k = 0; k < base.elements.size(); ++k) {
        const Cat_elem_ref &e = base.elements[k];
        const int links = static_cast<int>(cat_get_index_word(base.image, e.index, 8) >> 16);
        std::vector<int> words = {1, 5, 7};
        for (int b = 1; b <= links; ++b) words.push_back(9 + b);
        for (int w : words) {
            for (uint32_t v : values) {
                Small_model s = small_model();
                cat_set_index_word(s.image, e.index, w, v);
                cases.push_back({"element " + std::to_string(k) + " index word " + std::to_string(w) + " = " +
                                     std::to_string(v),
                                 cat_model_file_bytes({s.image})});
            }
        }
        for (size_t word : {size_t{1}, size_t{2}, size_t{4}, size_t{5}}) {
            for (uint32_t v : values) {
                Small_model s = small_model();
                cat_put_be32(s.image.data, 8 * static_cast<size_t>(e.element - 1) + 4 * word, v);
                cases.push_back({"element " + std::to_string(k) + " data word " + std::to_string(word) + " = " +
                                     std::to_string(v),
                                 cat_model_file_bytes({s.image})});
            }
        }
    }
    // The Model header's data end, index end and plane pointer.
    for (int offset : {40, 44, 612}) {
        for (uint32_t v : values) {
            Small_model s = small_model();
            if (offset == 40) s.image.data_end = static_cast<int32_t>(v);
            else if (offset == 44) s.image.index_end = static_cast<int32_t>(v);
            else cat_set_model_word(s.image, offset, v);
            cases.push_back({"header word " + std::to_string(offset) + " = " + std::to_string(v),
                             cat_model_file_bytes({s.image})});
        }
    }
    // The length records of the Model, Data and Index sections (each section
    // padded to whole 80-byte records behind its length record).
    auto records = [](size_t bytes) { return (bytes + 79) / 80; };
    Small_model padded = small_model();
    const size_t model_length = 3 * 80;
    const size_t data_length = model_length + 80 * (1 + records(padded.image.model.size()));
    const size_t index_length = data_length + 80 * (1 + records((padded.image.data.size() + 7) / 8 * 8));
    for (size_t at : {model_length, data_length, index_length}) {
        ASSERT_EQ(good[at + 4], 0x40) << at;   // a length record: the length, then blanks
        for (uint32_t v : values) {
            Cat_bytes bytes = good;
            cat_put_be32(bytes, at, v);
            cases.push_back({"length record at " + std::to_string(at) + " = " + std::to_string(v), bytes});
        }
    }
    const int documented[] = {0, 11, 20, 67};
    for (size_t i = static_cast<size_t>(shard); i < cases.size(); i += DAMAGE_SHARDS) {
        const Case &c = cases[i];
        const Run_result r = run_morvelt(dir, c.bytes);
        bool listed = false;
        for (int code : documented) listed = listed || r.code == code;
        EXPECT_TRUE(listed) << c.name << " exit " << r.code;
        const bool same = r.code == 0 && entity_tables(r.progress) == tables && !r.output.empty();
        const bool told = message_lines(r.progress) != usual;
        EXPECT_TRUE(same || told) << c.name << " exit " << r.code << "\n" << r.progress;
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, MorveltDamagedTable, ::testing::Range(0, DAMAGE_SHARDS));

TEST(MorveltDamagedInput, DamagedCircleIsReportedAndTheRestConverted)
{
    Scratch_dir dir("morvelt_damaged_circle");
    struct Case {
        const char *name;
        int word;          // INDEX word of the circle; -1 the DATA record's sub-record count
        uint32_t value;
        std::string line;  // the circle's catia id (or INDEX pointer) follows
        bool index_pointer;
        bool lost;         // "read errors in translation"
    };
    const Case cases[] = {
        {"support plane link", 14, 0x00FFFFF0, "Error: for catia id ", false, true},
        {"data record link", 5, 0, "Error: for catia index record ", true, true},
        {"data record", -1, 0, "Error: for catia id ", false, true},
        {"type word", 1, 0x3C000000, "Warning: 1 element of unknown type not read, catia ids ", false, false},
        // 0x03 -> 0x0B: a type code that no reader or pass takes either.
        {"type byte 11", 1, 0x0B000000, "Warning: 1 element of unknown type not read, catia ids ", false, false},
    };
    for (const Case &c : cases) {
        Small_model s = small_model();
        const Cat_elem_ref circle = s.elements.back();
        if (c.word >= 0) cat_set_index_word(s.image, circle.index, c.word, c.value);
        else cat_put_be32(s.image.data, 8 * static_cast<size_t>(circle.element - 1) + 8, c.value);
        const Run_result r = run_morvelt(dir, cat_model_file_bytes({s.image}));
        EXPECT_EQ(r.code, 0) << c.name;
        const int id = c.index_pointer ? circle.index : circle.element;
        const std::string named = c.line + std::to_string(id);
        EXPECT_TRUE(contains(r.progress, named + " ") || contains(r.progress, named + "\n")) << c.name << "\n"
                                                                                             << r.progress;
        EXPECT_TRUE(contains(r.progress, "Points        3")) << c.name;
        EXPECT_TRUE(contains(r.progress, "Lines         2")) << c.name;
        EXPECT_FALSE(contains(r.progress, "Arcs")) << c.name;
        EXPECT_EQ(contains(r.progress, "read errors in translation"), c.lost) << c.name;
    }
}

TEST(MorveltDamagedInput, IndexEntriesTheWalkNeverReachesAreCountedInOneWarning)
{
    Scratch_dir dir("morvelt_unreached_entries");
    // The first point's DATA pointer names the circle's DATA record: the
    // walk reads the circle in the point's place and goes on after the
    // circle, so that the point, the other two points and both lines are
    // never reached.
    Small_model s = small_model();
    const std::vector<Cat_elem_ref> &e = s.elements;
    cat_set_index_word(s.image, e[0].index, 5, static_cast<uint32_t>(e[5].element));
    std::string ids;
    for (int k : {5, 1, 2, 3, 4}) ids += " " + std::to_string(e[static_cast<size_t>(k)].element);
    struct Case {
        const char *name;
        Cat_bytes bytes;
        std::string warning;
    };
    // A model of 2 points, 1 line and 3 surfaces with one bit of a DATA
    // pointer flipped (0xdb to 0x1db, the last surface's).
    const std::string finding = read_file(std::string(KS_SOURCE_DIR) + "/fuzz/regressions/cat_model/unreached_index_entries.model");
    const Case cases[] = {
        {"small model", cat_model_file_bytes({s.image}),
         "Warning: 5 elements of the model index not reached, catia ids" + ids + "\n"},
        {"flipped bit", Cat_bytes(finding.begin(), finding.end()),
         "Warning: 5 elements of the model index not reached, catia ids 475 227 235 252 333\n"},
    };
    for (const Case &c : cases) {
        const Run_result r = run_morvelt(dir, c.bytes);
        EXPECT_EQ(r.code, 0) << c.name;
        EXPECT_EQ(count_of(r.progress, c.warning), 1) << c.name << "\n" << r.progress;
        EXPECT_TRUE(contains(r.progress, "read errors in translation")) << c.name;
    }
    // The intact model says nothing of the kind.
    const Run_result intact = run_morvelt(dir, cat_model_file_bytes({small_model().image}));
    EXPECT_EQ(intact.code, 0);
    EXPECT_FALSE(contains(intact.progress, "not reached")) << intact.progress;
    EXPECT_FALSE(contains(intact.progress, "read errors in translation"));
}

TEST(MorveltDamagedInput, CutOrDamagedHeaderIsNamedAndTheModelRead)
{
    Scratch_dir dir("morvelt_damaged_header");
    const Small_model base = small_model();
    const Cat_bytes good = cat_model_file_bytes({base.image});
    struct Case {
        const char *name;
        Cat_bytes bytes;
        const char *named;
    };
    Small_model wide = small_model();
    wide.image.data_end = 0x7FFFFFFF;
    Small_model none = small_model();
    none.image.index_end = 0;
    Small_model plane = small_model();
    cat_set_model_word(plane.image, 612, 0x00FFFFFF);
    const Case cases[] = {
        {"end record cut", Cat_bytes(good.begin(), good.end() - 80), "closing records missing"},
        {"closing records cut", Cat_bytes(good.begin(), good.end() - 160), "closing records missing"},
        {"data end", cat_model_file_bytes({wide.image}), "data end 2147483647"},
        {"index end", cat_model_file_bytes({none.image}), "index end 0"},
        {"plane pointer", cat_model_file_bytes({plane.image}), "plane pointer 16777215"},
    };
    for (const Case &c : cases) {
        const Run_result r = run_morvelt(dir, c.bytes);
        EXPECT_EQ(r.code, 0) << c.name << "\n" << r.progress;
        EXPECT_EQ(count_of(r.progress, "Warning: model 1 is damaged ("), 1) << c.name << "\n" << r.progress;
        EXPECT_TRUE(contains(r.progress, c.named)) << c.name;
        // Every element is still there, so no element was lost.
        EXPECT_TRUE(contains(r.progress, "Points        3")) << c.name << "\n" << r.progress;
        EXPECT_TRUE(contains(r.progress, "Arcs          1")) << c.name;
        EXPECT_FALSE(contains(r.progress, "read errors in translation")) << c.name;
    }
}
