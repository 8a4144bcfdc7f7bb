// Faceted solids: the packed solid of a model element read into its array
// (counts, facet heads, per-facet colours), the edge-referenced loops turned
// into vertex loops, the vertex-loop form decoded into a GCO fsol, and
// solids whose counts or numbers do not hold together.
#include <string>

#include "runtime/options.h"
#include "tests/catia4/read/cat_element_test_util.h"

namespace {

// The facet_colour option for the life of the object.
struct Facet_colours {
    int saved = translator_options.facet_colour;
    explicit Facet_colours(int on) { translator_options.facet_colour = on; }
    ~Facet_colours()
    {
        translator_options.facet_colour = saved;
        free_fsol_facet_colours();
    }
};

std::vector<int> loops_of(const Gco_fsol_facet &f)
{
    return std::vector<int>(f.loops, f.loops + fsol_loop_list_length(f.loops, f.nloops));
}

// A vertex-loop array: counts, points, then facets (head, normal, loops).
struct Vertex_loop_array {
    std::vector<double> xmat;
    int used = 0;
    Vertex_loop_array(int npts, int nfac, const std::vector<std::vector<std::vector<int>>> &facets,
                      const std::vector<int> &heads = {})
    {
        xmat.assign(200, 0.0);
        set_xmat_half(xmat.data(), 0, npts);
        set_xmat_half(xmat.data(), 1, nfac);
        int slot = 1;
        for (int p = 0; p < 3 * npts; ++p) put(slot++, p);
        for (size_t f = 0; f < facets.size(); ++f) {
            set_xmat_half(xmat.data(), 4 * slot, heads.empty() ? static_cast<int>(facets[f].size()) : heads[f]);
            ++slot;
            for (int k = 0; k < 3; ++k) put(slot++, k == 2 ? 1.0 : 0.0);
            int h = 4 * slot;
            for (const auto &loop : facets[f]) {
                set_xmat_half(xmat.data(), h++, static_cast<int>(loop.size()));
                for (int v : loop) set_xmat_half(xmat.data(), h++, v);
            }
            slot = (h + 3) / 4;
        }
        used = slot;
    }
    void put(int slot, double value)
    {
        Cat_bytes b;
        cat_put_real(b, 0, value, cat_mvs_part);
        std::memcpy(xmat.data() + slot, b.data(), 8);
    }
};

Gco_fsol *decode_loops(Vertex_loop_array &a, int lmat = -1)
{
    void *entity = nullptr;
    if (dr_cat_fsol(1, a.xmat.data(), lmat < 0 ? a.used : lmat, &entity) != 0) return nullptr;
    return static_cast<Gco_fsol *>(entity);
}

}  // namespace

TEST(FacetedSolid, EdgeReferencedCubeBecomesVertexLoops)
{
    for (int mvs : {0, 1}) {
        SCOPED_TRACE(mvs);
        Cat_model_image m = cat_new_model("CUBE", mvs);
        const Cat_elem_ref cube = cat_add_element(m, 17, 0, 0, {cat_fsol_cube_subrecord(mvs)});
        cat_set_master_workspace(m, cat_add_workspace(m, {{cube.index}}));
        Open_model_file file("fsol_cube", m);
        ASSERT_EQ(file.select(1), 0);

        Element_read read(cube.element);
        ASSERT_EQ(read.decoded, 0);
        EXPECT_EQ(read.type, 117);
        const Gco_fsol *f = read.entity<Gco_fsol>();
        ASSERT_EQ(f->npts, 8);
        ASSERT_EQ(f->nfac, 6);
        EXPECT_EQ(f->points[6][1], 1.0);
        EXPECT_EQ(f->points[6][2], 1.0);
        const std::vector<int> want[6] = {{4, 1, 0, 2, 3}, {4, 4, 5, 7, 6}, {4, 4, 0, 1, 5},
                                          {4, 5, 1, 3, 7}, {4, 7, 3, 2, 6}, {4, 0, 4, 6, 2}};
        for (int k = 0; k < 6; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(f->facets[k].nloops, 1);
            EXPECT_EQ(loops_of(f->facets[k]), want[k]);
            EXPECT_EQ(f->facets[k].colour, FACET_NO_COLOUR);
        }
        EXPECT_EQ(f->facets[1].normal[2], 1.0);
    }
}

TEST(FacetedSolid, ArrayKeepsFacetHeadsAndCountsAndColours)
{
    Facet_colours on(1);
    Cat_model_image m = cat_new_model("FACES");
    std::vector<std::array<double, 3>> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const std::vector<std::array<int, 2>> edges = {{1, 2}, {2, 3}, {3, 1}, {3, 4}, {4, 1}, {2, 4}};
    const Cat_fsol_facet a{{0, 0, 1}, {{1, 2, 3}}}, b{{0, 0, 1}, {{3, 4, 5}}};
    const Cat_subrecord packed = cat_fsol_subrecord(points, {{0x8005, {a, b, a}}, {0x0002, {b, a, b}}}, edges, 0);
    const Cat_elem_ref solid = cat_add_element(m, 17, 0, 0, {packed});
    Open_model_file file("fsol_faces", m);
    ASSERT_EQ(file.select(1), 0);

    std::vector<double> xmat(512);
    int lmat = 512, ier = 0;
    const int model = 1, element = solid.element;
    read_cat_ent_data(&model, &element, &lmat, xmat.data(), &ier);
    ASSERT_EQ(ier, 0);
    // Counts: the fourth number is the total of facets.
    EXPECT_EQ(xmat_half(xmat.data(), 0), 4);
    EXPECT_EQ(xmat_half(xmat.data(), 3), 6);
    // Each facet is head, normal and one stream double: the first facet of
    // each face has its loop count negated.
    const int first = 1 + 3 * 4;
    const int heads[6] = {-1, 1, 1, -1, 1, 1};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(xmat_half(xmat.data(), 4 * (first + 5 * k) + 1), heads[k]) << k;
    // Then the edge table, and nothing after it: the used length.
    EXPECT_EQ(lmat, first + 30 + 5);
    EXPECT_EQ(xmat_half(xmat.data(), 4 * (first + 30)), 1);
    // The second face has no colour of its own (bit 15 clear): every one of
    // its facets gets the byte that means no colour.
    ASSERT_EQ(fsol_facet_colours.count, 6);
    const unsigned char bytes[6] = {6, 250, 250, 128, 128, 128};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(fsol_facet_colours.bytes[k], bytes[k]) << k;

    // The decoder consumes the list: index 6 plain, continuations marked,
    // the uncoloured face as created.
    void *entity = nullptr;
    ASSERT_EQ(dr_cat_fsol_edges(1, xmat.data(), lmat, &entity), 0);
    Gco_fsol *f = static_cast<Gco_fsol *>(entity);
    int six = 6;
    cat_colour_to_rgb(1, &six);
    EXPECT_EQ(f->facets[0].colour, six);
    EXPECT_EQ(f->facets[1].colour, six + 0x2000000);
    for (int k = 3; k < 6; ++k) EXPECT_EQ(f->facets[k].colour, FACET_NO_COLOUR) << k;
    EXPECT_EQ(fsol_facet_colours.bytes, nullptr);
    EXPECT_EQ(loops_of(f->facets[1]), (std::vector<int>{3, 0, 2, 3}));
    free_fsol(&f);
}

TEST(FacetedSolid, VertexLoopFacetsAndTheirColourBytes)
{
    Part_kind aix(0);
    {
        // Five of six facets in the array: no solid, and a line on the screen.
        Progress_capture progress("fsol_expired");
        gco_progress_globals.screen_print = 1;
        Vertex_loop_array a(3, 6, std::vector<std::vector<std::vector<int>>>(6, {{1, 2, 3}}));
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(decode_loops(a, a.used - 2), nullptr);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Fsolid xmat expired before all facets defined \n");
        Gco_fsol *whole = decode_loops(a);
        EXPECT_NE(whole, nullptr);
        free_fsol(&whole);
    }
    {
        // A loop count of -1 counts as one loop; negative vertex counts too.
        Vertex_loop_array a(4, 1, {{{1, 2, 3, 4}}}, {-1});
        Gco_fsol *f = decode_loops(a);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->facets[0].nloops, 1);
        EXPECT_EQ(loops_of(f->facets[0]), (std::vector<int>{4, 0, 1, 2, 3}));
        free_fsol(&f);
    }
    {
        // A facet of two loops holding more vertex numbers than the solid
        // has points.
        Vertex_loop_array a(3, 1, {{{1, 2, 3}, {3, 2, 1}}});
        Gco_fsol *f = decode_loops(a);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(loops_of(f->facets[0]), (std::vector<int>{3, 0, 1, 2, 3, 2, 1, 0}));
        free_fsol(&f);
    }
    // A vertex number outside the points gives no solid.
    Vertex_loop_array bad(3, 1, {{{1, 2, 4}}});
    EXPECT_EQ(decode_loops(bad), nullptr);

    Facet_colours on(1);
    fsol_facet_colours.bytes = static_cast<unsigned char *>(std::malloc(3));
    fsol_facet_colours.count = 3;
    const unsigned char bytes[3] = {4, 252, 128};
    std::memcpy(fsol_facet_colours.bytes, bytes, 3);
    Vertex_loop_array a(3, 3, std::vector<std::vector<std::vector<int>>>(3, {{1, 2, 3}}));
    Gco_fsol *f = decode_loops(a);
    ASSERT_NE(f, nullptr);
    int four = 4;
    cat_colour_to_rgb(1, &four);
    EXPECT_EQ(f->facets[0].colour, four);
    EXPECT_EQ(f->facets[1].colour, four + 0x2000000);
    EXPECT_EQ(f->facets[2].colour, FACET_NO_COLOUR);
    free_fsol(&f);
}

TEST(FacetedSolid, EdgeLoopsThatDoNotChainFailWithTheirPoints)
{
    Part_kind aix(0);
    // Edge form by hand: 3 points, one facet whose second edge shares no
    // point with the first.
    auto edge_array = [](std::vector<int> loop, std::vector<std::array<int, 2>> edges, int length) {
        std::vector<double> x(128, 0.0);
        set_xmat_half(x.data(), 0, 3);
        set_xmat_half(x.data(), 3, 1);
        const int head = 10;
        set_xmat_half(x.data(), 4 * head, length);
        set_xmat_half(x.data(), 4 * head + 1, 1);
        int h = 4 * (head + 4);
        set_xmat_half(x.data(), h++, static_cast<int>(loop.size()));
        for (int e : loop) set_xmat_half(x.data(), h++, e);
        int t = 4 * (head + length);
        for (const auto &e : edges) {
            set_xmat_half(x.data(), t++, e[0]);
            set_xmat_half(x.data(), t++, e[1]);
            set_xmat_half(x.data(), t++, 0);
        }
        return x;
    };
    struct Case {
        std::vector<int> loop;
        std::vector<std::array<int, 2>> edges;
        int length;
        const char *message;
    };
    const Case cases[] = {
        {{1, 2, 3}, {{1, 2}, {3, 3}, {3, 1}}, 6, "Error: Facet edges do not match, pts 1 2 3 3\n"},
        {{1, 2, 3, 4}, {{1, 2}, {2, 3}, {1, 1}, {3, 1}}, 6, "Error: Facet edges do not match, pts 3 1 1\n"},
        {{1, 2, 3}, {{1, 2}, {2, 3}, {3, 1}}, -6, "Error: Processing Solid - facets chain incorrect\n"},
        {{1, 2, 3}, {{1, 2}, {2, 3}, {3, 1}}, 60, "Error: Processing Solid - facets chain incorrect\n"},
        // An edge number beyond the table fails without a line of its own.
        {{1, 9, 3}, {{1, 2}, {2, 3}, {3, 1}}, 6, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        Progress_capture progress("fsol_edges");
        std::vector<double> x = edge_array(c.loop, c.edges, c.length);
        void *entity = nullptr;
        EXPECT_EQ(dr_cat_fsol_edges(1, x.data(), 20, &entity), -1);
        EXPECT_EQ(entity, nullptr);
        EXPECT_EQ(progress.text(), c.message);
    }
    {
        // Through the entity decoder the kind's line follows.
        Progress_capture progress("fsol_edges_entity");
        std::vector<double> x = edge_array(cases[0].loop, cases[0].edges, cases[0].length);
        Test_block block;
        const int s = block.add_slot();
        EXPECT_EQ(dr_cat_ent(1, 0, x.data(), 20, 117, 1, 0, 'n', &block.data()[s]), -1);
        EXPECT_EQ(block.data()[s].entity, nullptr);
        EXPECT_EQ(block.data()[s].header, nullptr);
        EXPECT_EQ(progress.text(), std::string(cases[0].message) + "Error: in reading fsol data\n");
    }
    std::vector<double> good = edge_array({1, 2, 3}, {{1, 2}, {2, 3}, {3, 1}}, 6);
    void *entity = nullptr;
    ASSERT_EQ(dr_cat_fsol_edges(1, good.data(), 20, &entity), 0);
    Gco_fsol *f = static_cast<Gco_fsol *>(entity);
    EXPECT_EQ(loops_of(f->facets[0]), (std::vector<int>{3, 0, 1, 2}));
    free_fsol(&f);
}

TEST(FacetedSolid, PackedCountsOutOfRangeFail)
{
    Cat_model_image m = cat_new_model("BAD FSOL");
    std::vector<std::array<double, 3>> three = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const std::vector<std::array<int, 2>> edges = {{1, 2}, {2, 3}, {3, 1}, {1, 2}, {2, 3}, {3, 1}};
    const Cat_fsol_facet tri{{0, 0, 1}, {{1, 2, 3}}};
    const Cat_elem_ref few_points = cat_add_element(m, 17, 0, 0, {cat_fsol_subrecord(three, {{0, {tri}}}, edges, 0)});
    // The cube with its sub-record cut short in the middle of its facets.
    Cat_subrecord cut = cat_fsol_cube_subrecord(0);
    cut.data.resize(cut.data.size() - 8 * 12);
    const Cat_elem_ref short_solid = cat_add_element(m, 17, 0, 0, {cut});
    // Two sub-records 2 in the chain: the later one is the solid.
    const Cat_elem_ref two = cat_add_element(m, 17, 0, 2, {Cat_subrecord{2, Cat_bytes(8, 0)}});
    const Cat_elem_ref more = cat_add_element(m, 0xF7, 0, 0, {cat_fsol_cube_subrecord(0)});
    cat_set_continuation(m, two.index, more.index);
    Open_model_file file("fsol_bad", m);
    ASSERT_EQ(file.select(1), 0);

    for (int element : {few_points.element, short_solid.element}) {
        std::vector<double> xmat(512);
        int lmat = 512, ier = 0;
        const int model = 1;
        read_cat_ent_data(&model, &element, &lmat, xmat.data(), &ier);
        EXPECT_EQ(ier, CAT_IER_BAD_FSOL);
    }
    EXPECT_EQ(cirsiz_fsol(get_elem_data_addr(two.element) / 4), static_cast<int>(cat_fsol_cube_subrecord(0).data.size() / 8));
    Element_read read(two.element);
    ASSERT_EQ(read.decoded, 0);
    EXPECT_EQ(read.entity<Gco_fsol>()->nfac, 6);
}
