// The model read driver: standards report, comment page, debug level and
// tolerances, the element count that sizes the block, the named layer
// filter and the design entity of slot 0.
#include <cstring>

#include "catia4/read/cat_decode.h"
#include "tests/support/cat_env.h"
#include "tests/catia4/read/cat_read_fixture.h"

namespace {

using Read_driver_test = Cat_read_fixture;

constexpr int MODEL_CURVE_TOLERANCE = 1104;
constexpr int MODEL_UNIT = 1208;
constexpr int MODEL_LAYER_FILTER = 1024;

Cat_subrecord point_data(const Cat_model_image &m, double x, double y, double z)
{
    Cat_subrecord s{2, {}};
    cat_put_real(s.data, 0, x, m.mvs);
    cat_put_real(s.data, 8, y, m.mvs);
    cat_put_real(s.data, 16, z, m.mvs);
    return s;
}

// A model whose master workspace holds n shown points on layer 1, then
// elements of the extra raw types (no data), all in one ring.
Cat_model_image points_model(int n, int mvs = 0, const std::vector<int> &extra = {})
{
    Cat_model_image m = cat_new_model("POINTS", mvs);
    std::vector<int> ring;
    for (int k = 0; k < n; ++k) {
        const Cat_elem_ref p = cat_add_element(m, 1, 0, 0, {point_data(m, k, 2.0 * k, 3.0)});
        cat_set_index_layer(m, p.index, 1);
        cat_set_index_graphics(m, p.index, 0x84, 0x05);
        ring.push_back(p.index);
    }
    for (int raw : extra) ring.push_back(cat_add_element(m, raw, 0, 0).index);
    cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
    return m;
}

}  // namespace

TEST_F(Read_driver_test, StandardsReportFlagsToleranceOffTheDimension)
{
    struct Case { double curve; bool flagged; };
    const Case cases[] = {{0.1, false}, {0.01, true}};
    for (const Case &c : cases) {
        open_progress("standards.log", false);
        Cat_model_image m = points_model(0);
        cat_set_model_real(m, MODEL_CURVE_TOLERANCE, c.curve);
        // An empty workspace: nothing to read, and no entities.
        EXPECT_EQ(read_model(write_model("standards.model", m)), -1);
        EXPECT_EQ(block.num_ents, 0);
        const std::string text = progress_text();
        EXPECT_TRUE(contains(text, "Model dimension           10000")) << text;
        EXPECT_EQ(contains(text, "(Non recommended)"), c.flagged) << text;
        EXPECT_TRUE(contains(text, "Identical Point Tolerance 0.001")) << text;
    }
}

TEST_F(Read_driver_test, DesignEntityStandsForTheModelInSlotZero)
{
    const std::string path = write_model("design.model", points_model(3));
    ASSERT_EQ(read_model(path), 0);
    ASSERT_GE(block.num_ents, 1);
    const Gco_data &design = block.gco_data[0];
    ASSERT_NE(design.header, nullptr);
    EXPECT_EQ(design.header->entity_type, 13);
    EXPECT_EQ(design.he_id, 10);
    EXPECT_EQ(design.header->status, 'n');
    const Gco_design *d = static_cast<const Gco_design *>(design.entity);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->name, "design");
    EXPECT_EQ(d->design_code, 6);
    char tag[64] = "";
    EXPECT_EQ(copy_tag_attribute(block.gco_data, 0, tag, sizeof tag), 0);
    EXPECT_STREQ(tag, "design");
    int position = -1;
    EXPECT_EQ(find_attribute(block.gco_data, 0, 33300005, &position), 0);   // source file name
    EXPECT_NE(find_attribute(block.gco_data, 0, 11002, &position), 0);      // no comment page
}

TEST_F(Read_driver_test, CommentPageIsPrintedAndKept)
{
    Cat_model_image m = points_model(1, 1);
    cat_set_comment_page(m, {"AUTHOR    J. SMITH", "PART      BRACKET-12"});
    ASSERT_EQ(read_model(write_model("comment.model", m)), 0);
    const std::string text = progress_text();
    EXPECT_TRUE(contains(text, "Info: Catia Comment Page\n")) << text;
    EXPECT_TRUE(contains(text, "AUTHOR    J. SMITH")) << text;
    int position = -1;
    ASSERT_EQ(find_attribute(block.gco_data, 0, 11002, &position), 0);
    const std::string comment = block.gco_data[0].attributes->records[position].values[0].t;
    EXPECT_EQ(comment.substr(0, 9), "J. SMITH ");
    EXPECT_EQ(comment.size(), 2u * 71u);
    EXPECT_TRUE(contains(comment, "BRACKET-12"));
}

TEST_F(Read_driver_test, CountsSizeTheBlock)
{
    // 10 points, a face and a face edge (raw type 249).
    ASSERT_EQ(open_model(write_model("count.model", points_model(10, 0, {6, 249}))), 0);
    int highest = 0;
    EXPECT_EQ(count_ents_catia(1, &highest), 16);
    end_cat_read();

    struct Case { const char *qrn; int bytes; };
    // Any factor above 0 counts, however large; one too large for any block
    // leaves the estimate to the first smaller try, the element count.
    const Case cases[] = {{nullptr, 10100 * 40}, {"2", 4100 * 40},      {"1001", 2002100 * 40},
                          {"0", 6100 * 40},      {"-4", 6100 * 40},     {"99999999999999", 2000 * 40}};
    for (const Case &c : cases) {
        Scoped_cat_env qrn("QRN_KS_COUNT", c.qrn);
        open_progress("slots.log", false);
        Cat_model_image m = points_model(2000);
        m.data_end = 12000000;
        translator_options.debug_level = 20;
        gco_progress_globals.debug = 1;
        ASSERT_EQ(read_model(write_model("slots.model", m)), 0);
        EXPECT_TRUE(contains(progress_text(), "Malloc: gco_block->gco_data " + std::to_string(c.bytes) + "\n"));
        free_block();
        cat_debug_level = 0;
    }
}

TEST_F(Read_driver_test, DebugLevelFromTheEnvironment)
{
    const std::string path = write_model("debug.model", points_model(0));
    {
        Scoped_cat_env level("GETCATDEBUG", "20004");
        std::string screen = capture_stdout([&] { read_model(path); });
        EXPECT_TRUE(contains(screen, "Debug: get catia debug level 20004\n"));
        EXPECT_EQ(cat_debug_level, 4);
    }
    cat_debug_level = 0;
    translator_options.debug_level = 7;
    Scoped_cat_env level("GETCATDEBUG", "20004");
    read_model(path);
    EXPECT_EQ(cat_debug_level, 7);
}

TEST_F(Read_driver_test, ContinuityToleranceFollowsTheModelUnit)
{
    struct Case { double unit; double cont; };
    const Case cases[] = {{25.4, 0.001}, {1000.0, 0.000025}, {1.0, 0.025}};
    for (const Case &c : cases) {
        translator_options.cont_tol = -1.0;
        Cat_model_image m = points_model(1);
        cat_set_model_real(m, MODEL_UNIT, c.unit);
        ASSERT_EQ(read_model(write_model("unit.model", m)), 0);
        EXPECT_DOUBLE_EQ(translator_options.units, c.unit);
        EXPECT_NEAR(translator_options.cont_tol, c.cont, 1e-12);
        free_block();
    }
}

TEST_F(Read_driver_test, CurrentLayerFilterSwitchesItsLayers)
{
    Cat_model_image m = points_model(1);
    // Layers 3 and 7 are the filter's (a clear bit); every other bit is set.
    for (int k = 0; k < 32; ++k) cat_put_byte(m.model, MODEL_LAYER_FILTER + k, 0xFF);
    cat_put_byte(m.model, MODEL_LAYER_FILTER, 0xEE);
    apply_mask_file("OFF FILTER current_layer_filter\n");
    ASSERT_EQ(read_model(write_model("filter.model", m)), 0);
    EXPECT_EQ(laymask[3], 0);
    EXPECT_EQ(laymask[7], 0);
    EXPECT_EQ(laymask[4], 1);
    const std::string text = progress_text();
    EXPECT_TRUE(contains(text, "Layer filter CURRENT WORK SPACE applied\n")) << text;
    EXPECT_TRUE(contains(text, "Off layers\n")) << text;
}

// The named filter: the model's filter elements (type -5, in the ring of
// element list 1) are searched by ident; the first whose ident begins the
// filter name gives the layers. A filter of another name is passed over.
TEST_F(Read_driver_test, NamedLayerFilterSwitchesItsLayers)
{
    struct Case { const char *mask; int value; const char *heading; };
    const Case cases[] = {{"ON FILTER SHEET_A\n", 1, "On layers\n"}, {"ONLY FILTER SHEET_A\n", 2, "On layers\n"},
                          {"OFF FILTER SHEET_A\n", 0, "Off layers\n"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mask);
        // The filters looked at are bounded by the element count: three.
        Cat_model_image m = points_model(3);
        // Layer bits: a clear bit is a layer of the filter.
        auto filter = [&](const std::string &ident, std::vector<int> layers) {
            Cat_subrecord bits{2, Cat_bytes(32, 0xFF)};
            for (int layer : layers) bits.data[layer / 8] &= static_cast<unsigned char>(~(0x80u >> (layer % 8)));
            return cat_add_element(m, 251, 0, 0, {cat_ident_subrecord(m, ident), bits}).index;
        };
        const int other = filter("SHEET_B", {1, 2});
        const int wanted = filter("SHEET_A", {3, 7, 200});
        const int head = cat_add_element(m, 0, 0, 0).index;
        cat_set_ring_next(m, head, other);
        cat_set_ring_next(m, other, wanted);
        cat_set_ring_next(m, wanted, 1);   // INDEX pointer 1: the end of the list
        cat_set_model_word(m, 872, static_cast<uint32_t>(head));
        open_progress("named_filter.log", false);
        apply_mask_file(c.mask);
        ASSERT_EQ(entmask[MASK_FILTER], c.value);
        for (int k = 0; k < CAT_LAYER_COUNT; ++k) laymask[k] = 5;
        ASSERT_EQ(read_model(write_model("named_filter.model", m)), 0);
        for (int layer : {3, 7, 200}) EXPECT_EQ(laymask[layer], c.value) << layer;
        for (int layer : {1, 2, 4}) EXPECT_EQ(laymask[layer], 5) << layer;
        const std::string text = progress_text();
        // The name as the mask file gave it: blank-padded to 80 characters.
        EXPECT_TRUE(contains(text, "Layer filter SHEET_A" + std::string(73, ' ') + " applied\n")) << text;
        EXPECT_TRUE(contains(text, c.heading)) << text;
        EXPECT_TRUE(contains(text, "3 7 200  \n")) << text;
        free_block();
    }
}

// With the set option the entities read from the members of a named set
// carry its name as "SET"; the master workspace's name and an unnamed ring
// give nothing.
TEST_F(Read_driver_test, SetNamesReachTheEntitiesOfTheirMembers)
{
    Cat_model_image m = cat_new_model("SETS");
    auto point = [&](double x) {
        const Cat_elem_ref p = cat_add_element(m, 1, 0, 0, {point_data(m, x, 0, 0)});
        cat_set_index_layer(m, p.index, 1);
        cat_set_index_graphics(m, p.index, 0x84, 0x05);
        return p;
    };
    const Cat_elem_ref loose = point(1), in_pipe = point(2), in_mine = point(3), in_master = point(4);
    const int ws = cat_add_workspace(m, {{loose.index}, {in_pipe.index}, {in_mine.index}, {in_master.index}});
    const int pipe_set = static_cast<int>(cat_get_index_word(m, ws, 11) & 0xFFFFFF);
    const int mine_set = static_cast<int>(cat_get_index_word(m, pipe_set, 11) & 0xFFFFFF);
    const int master_set = static_cast<int>(cat_get_index_word(m, mine_set, 11) & 0xFFFFFF);
    cat_add_data_record(m, pipe_set, {cat_ident_subrecord(m, "PIPE.12 ")});
    cat_add_data_record(m, mine_set, {cat_ident_subrecord(m, "MY SET  ")});
    cat_add_data_record(m, master_set, {cat_ident_subrecord(m, "*MASTER ")});
    cat_set_master_workspace(m, ws);
    translator_options.set_read = 1;
    ASSERT_EQ(read_model(write_model("sets.model", m)), 0);

    auto set_of = [&](int element) -> std::string {
        for (int id = 0; id < block.num_ents; ++id) {
            const Gco_data &r = block.gco_data[id];
            if (r.he_id != element) continue;
            if (!r.attributes) return "";
            for (int k = 0; k < r.attributes->count; ++k)
                if (r.attributes->records[k].code == 11001) return r.attributes->records[k].values[0].t;
            return "";
        }
        return "(not read)";
    };
    EXPECT_EQ(set_of(in_pipe.element), "PIPE.12");
    EXPECT_EQ(set_of(in_mine.element), "MY SET");
    EXPECT_EQ(set_of(loose.element), "");
    EXPECT_EQ(set_of(in_master.element), "");
    const std::string text = progress_text();
    EXPECT_FALSE(contains(text, "Error: Exceeded max set")) << text;
}

TEST_F(Read_driver_test, DittoAndSolidCounts)
{
    Cat_model_image m = cat_new_model("COUNTS");
    std::vector<int> detail_ring;
    for (int k = 0; k < 5; ++k) detail_ring.push_back(cat_add_element(m, 1, 0, 0, {point_data(m, k, 0, 0)}).index);
    const int detail = cat_add_workspace(m, {detail_ring});
    const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const Cat_elem_ref d1 = cat_add_space_ditto(m, detail, identity);
    const Cat_elem_ref d2 = cat_add_space_ditto(m, detail, identity);
    const Cat_elem_ref solid = cat_add_element(m, 17, 0, 0, {cat_fsol_cube_subrecord(0)});
    cat_set_master_workspace(m, cat_add_workspace(m, {{d1.index, d2.index, solid.index}}));
    const std::string path = write_model("counts.model", m);

    struct Case { int keep; const char *mask; int count; };
    const Case cases[] = {
        {1, "OFF SOL\nOFF CSG\nOFF BRE\n", 6},
        {0, "OFF SOL\nOFF CSG\nOFF BRE\n", 12},
        {1, "", 7},   // the isolated solid of one body
    };
    for (const Case &c : cases) {
        reset_masks();
        apply_mask_file(c.mask);
        translator_options.ditto_structure = c.keep;
        ASSERT_EQ(open_model(path), 0);
        int highest = 0;
        EXPECT_EQ(count_ents_catia(1, &highest), c.count) << c.keep << " " << c.mask;
        EXPECT_GE(highest, d1.element);
        end_cat_read();
    }
}

// Points count one entity each, a face two and an edge (type code 12) four.
TEST_F(Read_driver_test, PlainElementsCountByType)
{
    Cat_model_image m = cat_new_model("PLAIN");
    std::vector<int> ring;
    for (int k = 0; k < 10; ++k) ring.push_back(cat_add_element(m, 1, 0, 0, {point_data(m, k, 0, 0)}).index);
    ring.push_back(cat_add_element(m, 6, 0).index);     // a face
    ring.push_back(cat_add_element(m, 249, 0).index);   // raw 249: an edge
    cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
    ASSERT_EQ(open_model(write_model("plain.model", m)), 0);
    int highest = 0;
    EXPECT_EQ(count_ents_catia(1, &highest), 16);
    end_cat_read();
}

// A point read from the main workspace with ident tags on and without: the
// tag and the progress line carry the element's ident (its blanks beyond
// the sixth character gone in the line), an element without one has
// neither.
TEST_F(Read_driver_test, GeneralElementTagAndProgressLineShareTheIdent)
{
    struct Case {
        int node_value;
        bool tagged;
    };
    for (const Case c : {Case{CNODE_ON, true}, Case{0, false}}) {
        SCOPED_TRACE(c.node_value);
        open_progress("ident_lines.log", false);
        gco_progress_globals.read_ents = 1;
        translator_options.node_value = c.node_value;
        Cat_model_image m = cat_new_model("IDENTS");
        const Cat_elem_ref named = cat_add_element(m, 1, 0, 0, {cat_ident_subrecord(m, "PT.7      "), point_data(m, 1, 2, 3)});
        const Cat_elem_ref anonymous = cat_add_element(m, 1, 0, 0, {point_data(m, 4, 5, 6)});
        for (const Cat_elem_ref &e : {named, anonymous}) {
            cat_set_index_layer(m, e.index, 1);
            cat_set_index_graphics(m, e.index, 0x84, 0x05);
        }
        cat_set_master_workspace(m, cat_add_workspace(m, {{named.index, anonymous.index}}));
        ASSERT_EQ(read_model(write_model("idents.model", m)), 0);
        ASSERT_EQ(block.num_ents, 3);
        char tag[CAT_TITLE_SIZE] = "";
        EXPECT_EQ(copy_tag_attribute(block.gco_data, 1, tag, sizeof tag) == 0, c.tagged);
        if (c.tagged) {
            EXPECT_STREQ(tag, "PT.7      ");
        }
        EXPECT_NE(copy_tag_attribute(block.gco_data, 2, tag, sizeof tag), 0);
        const std::string text = progress_text();
        EXPECT_TRUE(contains(text, "point catia id " + std::to_string(named.element) +
                                       " ident PT.7   layer 1 processed - gco id 1\n"))
            << text;
        EXPECT_TRUE(contains(text, "point catia id " + std::to_string(anonymous.element) +
                                       " layer 1 processed - gco id 2\n"))
            << text;
        free_block();
    }
}
