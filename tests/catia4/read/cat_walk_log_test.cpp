// Walks of the same workspace answered from the kept steps of an earlier
// walk: every answer, error code and ring change is the one a fresh walk
// gives, also after the blocks or the switches a step reads have changed.
#include <string>
#include <vector>

#include "catia4/read/cat_drawings.h"
#include "catia4/read/cat_traverse.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "tests/support/cat_env.h"
#include "tests/catia4/read/cat_test_util.h"

namespace {

struct Walk_answer {
    int jent, code, type, subtype, lmat, layer, sho, colour, colour_default, ring, plane;
    bool operator==(const Walk_answer &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Walk_answer &a)
{
    return out << "{jent " << a.jent << " code " << a.code << " type " << a.type << "/" << a.subtype << " lmat "
               << a.lmat << " layer " << a.layer << " sho " << a.sho << " colour " << a.colour << "/"
               << a.colour_default << " ring " << a.ring << " plane " << a.plane << "}";
}

// Every step of a walk from the start, as next_entity answers it, with the
// ring and background plane it leaves current; the caller's fields hold -77
// before each step, which an answer that fails part way leaves in place.
std::vector<Walk_answer> walk_answers(int model = 1)
{
    std::vector<Walk_answer> answers;
    int jent = 0;
    for (int step = 0; step < 100; ++step) {
        Walk_answer a{jent, 0, -77, -77, -77, -77, -77, -77, -77, 0, 0};
        a.code = next_entity(model, &a.jent, &a.type, &a.subtype, &a.lmat, &a.layer, &a.sho, &a.colour,
                             &a.colour_default);
        get_workspace_start(&a.ring);
        get_current_plane(&a.plane);
        answers.push_back(a);
        if (a.jent < 0 || a.jent == jent) break;
        jent = a.jent;
    }
    return answers;
}

Cat_subrecord real_data(const Cat_model_image &m, int type, const std::vector<double> &values)
{
    Cat_subrecord s{type, {}};
    for (size_t k = 0; k < values.size(); ++k) cat_put_real(s.data, 8 * static_cast<int>(k), values[k], m.mvs);
    return s;
}

// Two rings of points and lines, with coloured and uncoloured elements on
// several layers, an arc that cannot be sized (an error of that element),
// records the walk passes over, and a third ring after them holding a
// point of the colour index that an environment switch reads and records
// whose type the CSG switches give.
struct Walk_model {
    Cat_model_image image = cat_new_model("WALKS");
    std::vector<Cat_elem_ref> elements;

    Walk_model()
    {
        Cat_model_image &m = image;
        auto add = [&](int raw, int layer, unsigned graphics, const std::vector<Cat_subrecord> &data,
                       unsigned colour_index = 0x05) {
            const Cat_elem_ref e = cat_add_element(m, raw, 0, 0, data);
            cat_set_index_layer(m, e.index, layer);
            cat_set_index_graphics(m, e.index, graphics, colour_index);
            elements.push_back(e);
            return e.index;
        };
        const int p1 = add(1, 3, 0x84, {real_data(m, 2, {1, 2, 3})});
        const int l1 = add(2, 4, 0x04, {real_data(m, 2, {0, 0, 0, 1, 1, 1})});
        const int arc = add(20, 5, 0x84, {});
        const int p2 = add(1, 6, 0x00, {real_data(m, 2, {4, 5, 6})});
        const int skipped = cat_add_element(m, 4, 24).index;
        const int zero = cat_add_index_record(m, 1, 0, 0);
        const int l2 = add(2, 7, 0x84, {real_data(m, 2, {1, 0, 0, 2, 0, 0})});
        // Colour index 127: hidden, unless the CATIA V5 colour switch is set.
        const int p3 = add(1, 8, 0x84, {real_data(m, 2, {7, 8, 9})}, 0x7F);
        // The colour of the first view, which the view colour mode gives the
        // elements without a colour of their own.
        cat_set_index_graphics(m, 1, 0, 0x21);
        // Records the walk finds only under the CSG switches, and a drawing
        // point of background plane 1, found only when drawings are read
        // and sized only while its plane is the current one.
        const int skin = cat_add_element(m, 253, 0).index;
        const int primitive = cat_add_element(m, 232, 5).index;
        const int draw_point = cat_add_element(m, 80, 0, 0, {real_data(m, 2, {1, 2})}).index;
        cat_set_index_number(m, draw_point, 1);
        cat_set_master_workspace(
            m, cat_add_workspace(m, {{p1, l1, arc}, {zero, skipped, p2, l2}, {p3, skin, primitive, draw_point}}));
    }
};

struct Walk_log_test : testing::Test {
    Walk_model model;
    Open_model_file file{"cat_walk_log", model.image};
    Translator_options kept_options = translator_options;
    int kept_draft = entmask[MASK_DRAFT];

    void SetUp() override
    {
        ASSERT_EQ(file.select(1), 0);
        reset_cat_walk_log();
    }
    void TearDown() override
    {
        translator_options = kept_options;
        entmask[MASK_DRAFT] = kept_draft;
        cat_csg_read_mode = 0;
        reset_cat_walk_log();
    }
    // A walk with nothing kept from before.
    std::vector<Walk_answer> fresh_walk()
    {
        reset_cat_walk_log();
        std::vector<Walk_answer> answers = walk_answers();
        reset_cat_walk_log();
        return answers;
    }
};

}  // namespace

TEST_F(Walk_log_test, LaterWalksAnswerAsTheFirst)
{
    const std::vector<Walk_answer> first = walk_answers();
    // Every element, the failed arc with its code, and the end.
    ASSERT_EQ(first.size(), model.elements.size() + 1);
    EXPECT_EQ(first[2].jent, model.elements[2].element);
    EXPECT_NE(first[2].code, 0);
    EXPECT_EQ(first.back().jent, -1);
    for (int walk = 0; walk < 3; ++walk) EXPECT_EQ(walk_answers(), first) << walk;
    // A walk that starts part way takes up the kept steps from there.
    int jent = model.elements[3].element, type = 0, subtype = 0, lmat = 0, layer = 0, sho = 0, colour = 0, def = 0;
    EXPECT_EQ(next_entity(1, &jent, &type, &subtype, &lmat, &layer, &sho, &colour, &def), 0);
    EXPECT_EQ(jent, first[4].jent);
    EXPECT_EQ(layer, first[4].layer);
    EXPECT_EQ(walk_answers(), fresh_walk());
}

// Bytes written into a block, and the switches a step reads, are seen by
// the next walk as by a fresh one.
TEST_F(Walk_log_test, ChangedBlocksAndSwitchesAreSeen)
{
    const std::vector<Walk_answer> before = walk_answers();
    const int layer_byte = 8 * (model.elements[1].index - 1) + 10;
    int layer = 0;
    ASSERT_EQ(read_block_byte(CAT_BLOCK_INDEX, layer_byte, &layer), 0);
    ASSERT_EQ(layer, 4);
    const int nine = 9;
    ASSERT_EQ(put_block_items(CAT_BLOCK_INDEX, 1, layer_byte, 1, &nine), 0);
    const std::vector<Walk_answer> after = walk_answers();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[1].layer, 9);
    EXPECT_EQ(after, fresh_walk());

    // The colour mode is taken from the switch on the first element without
    // a colour of its own, so it is started afresh when the switch moves.
    struct Switch {
        const char *name;
        void (*set)(int);
        bool colour_mode;
    };
    const Switch switches[] = {
        {"drawings", [](int v) { entmask[MASK_DRAFT] = v; }, false},
        {"csg read mode", [](int v) { cat_csg_read_mode = v; }, false},
        {"csg entity", [](int v) { translator_options.csg_entity = v; }, false},
        {"plane",
         [](int v) {
             entmask[MASK_DRAFT] = 1;
             set_current_plane(&v);
         },
         false},
        {"colour mode", [](int v) { translator_options.cvm = v ? CVM_VIEW : CVM_LAYER; }, true},
    };
    for (const Switch &s : switches) {
        SCOPED_TRACE(s.name);
        auto set = [&](int v) {
            s.set(v);
            if (s.colour_mode) {
                reset_visualisation_mode();
                free_colour_cache();
            }
        };
        set(0);
        const std::vector<Walk_answer> off = fresh_walk();
        set(1);
        const std::vector<Walk_answer> on = fresh_walk();
        EXPECT_NE(on, off);
        // Alternately, each walk after one under the other setting, from
        // either setting first.
        for (int first = 0; first < 2; ++first) {
            reset_cat_walk_log();
            for (int walk = 0; walk < 6; ++walk) {
                const int v = (first + walk) % 2;
                set(v);
                EXPECT_EQ(walk_answers(), v ? on : off) << first << " " << walk;
            }
        }
        set(0);
    }
    translator_options.cvm = kept_options.cvm;
    reset_visualisation_mode();
}

// The environment switches the size and colour queries look at are part of
// what a kept walk stands for: a walk under other switches asks again.
TEST_F(Walk_log_test, EnvironmentSwitchesAreReadAtTheStartOfAWalk)
{
    walk_answers();   // the colour mode is taken during the first walk
    const std::vector<Walk_answer> plain = walk_answers();
    EXPECT_EQ(plain[5].sho, 0);
    for (const char *name : {"KS_CATIA5_CATIA4", "KS_QRN_FULL_DRA"}) {
        SCOPED_TRACE(name);
        std::vector<Walk_answer> set;
        {
            Scoped_cat_env env(name, "1");
            set = walk_answers();
            EXPECT_EQ(set, fresh_walk());
        }
        EXPECT_EQ(walk_answers(), plain);
        if (std::string(name) == "KS_CATIA5_CATIA4") {
            EXPECT_EQ(set[5].sho, 1);
        }
    }
}
