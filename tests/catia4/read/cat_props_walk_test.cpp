// Element property queries and structure walkers on small built models.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/platform.h"
#include "runtime/masks.h"
#include "tests/support/cat_env.h"
#include "tests/catia4/read/cat_test_util.h"

namespace {

// The queries take their integer inputs by address, so the model number needs a variable and can't
// be passed as a literal.
const int model_one = 1;

// Every field starts at -1, a value that no check here expects, so an output the query leaves
// unwritten shows up as a failure.
struct Vis {
    int show = -1, pick = -1, colour = -1, blank = -1, thickness = -1, line_type = -1, ier = -1;
};

// The error code is returned with the other fields and not checked here; a caller that cares must
// look at ier itself.
Vis vis_of(int element)
{
    Vis v;
    cirvis(&model_one, &element, &v.show, &v.pick, &v.colour, &v.blank, &v.thickness, &v.line_type, &v.ier);
    return v;
}

// Layers are numbered from the high bit of each byte: layer 9 falls in byte 1 as 0x80 >> 1 = 0x40.
// The default 32 bytes hold layers 0 to 255. Nothing checks the range, so a layer must be below
// eight times the byte count.
Cat_subrecord bits_subrecord(int type, const std::vector<int> &set_layers, size_t bytes = 32)
{
    Cat_subrecord s{type, Cat_bytes(bytes, 0)};
    for (int layer : set_layers) s.data[layer / 8] |= static_cast<unsigned char>(0x80 >> (layer % 8));
    return s;
}

}  // namespace

TEST(CatProperties, SizesOfTheFixedTypes)
{
    Cat_model_image m = cat_new_model("SIZES");
    const Cat_elem_ref line = cat_add_element(m, 2, 0);
    const Cat_elem_ref point = cat_add_element(m, 1, 0);
    const Cat_elem_ref other_plane = cat_add_element(m, 83, 0);
    // Moving this element to index number 3 is what should make the size query answer 14 instead
    // of giving a size.
    cat_set_index_number(m, other_plane.index, 3);
    const Cat_elem_ref unknown = cat_add_element(m, 50, 0);
    const Cat_elem_ref no_curve = cat_add_element(m, 3, 0);
    const Cat_elem_ref dcurve = cat_add_element(m, 89, 0);  // its size is -1 without its sub-record
    const Cat_elem_ref point_grid = cat_add_element(m, 85, 0);
    const Cat_elem_ref line_grid = cat_add_element(m, 92, 0);
    Open_model_file file("cat_props_sizes", m);
    ASSERT_EQ(file.select(1), 0);
    struct Case {
        int element, size, ier;
    };
    // A failure does not imply one fixed size: two rows share code 1997, but one expects size 0
    // and the other -1. Both outputs therefore have to be compared in every row.
    const Case cases[] = {
        {line.element, 8, 0},  {point.element, 3, 0},     {other_plane.element, 0, 14},
        {unknown.element, 0, 153}, {no_curve.element, 0, 1997}, {dcurve.element, -1, 1997},
        {0, 0, 1},
        // Grids are sized as their readers take them: origin, angles, steps, counts (and subdivisions).
        {point_grid.element, 8, 0}, {line_grid.element, 7, 0},
    };
    for (const Case &c : cases) {
        // The start value is -5 because -1 is a genuine expected size in this table and could hide
        // an output that was not written.
        int size = -5, ier = -5;
        cirsiz(&model_one, &c.element, &size, &ier);
        EXPECT_EQ(ier, c.ier) << c.element;
        EXPECT_EQ(size, c.size) << c.element;
    }
}

TEST(CatProperties, GraphicAttributesAndLayer)
{
    Cat_model_image m = cat_new_model("VIS");
    const Cat_elem_ref curve = cat_add_element(m, 2, 0);
    // The expected colour is one more than the low seven bits of the second byte: 0x05 gives 6
    // here, and 0x7F gives 128 for the element named high.
    cat_set_index_graphics(m, curve.index, 0xC6, 0x05, 3, 0x20);
    cat_set_index_layer(m, curve.index, 200);
    const Cat_elem_ref skin = cat_add_element(m, 253, 52);
    // The top bit of 0x85 is the one expected back as blank = 1, while the colour is expected as 0
    // in skin mode despite the low bits holding 5.
    cat_set_index_graphics(m, skin.index, 0x40, 0x85);
    const Cat_elem_ref high = cat_add_element(m, 2, 0);
    cat_set_index_graphics(m, high.index, 0x86, 0x7F);
    const Cat_elem_ref volume = cat_add_element(m, 7, 0);
    cat_set_index_graphics(m, volume.index, 0x86, 0x7E);
    const Cat_elem_ref face = cat_add_element(m, 6, 0);
    cat_set_index_graphics(m, face.index, 0x86, 0x7D);
    Open_model_file file("cat_props_vis", m);
    ASSERT_EQ(file.select(1), 0);

    Vis v = vis_of(curve.element);
    EXPECT_EQ(v.ier, 0);
    EXPECT_EQ(v.show, 1);
    EXPECT_EQ(v.pick, 1);
    EXPECT_EQ(v.colour, 6);
    EXPECT_EQ(v.blank, 0);
    EXPECT_EQ(v.thickness, 3);
    EXPECT_EQ(v.line_type, 3);
    // The read mode is a global, so it is switched on for this single query and put back before
    // the checks; otherwise the later queries would run in skin mode too.
    cat_skin_read_mode = 1;
    v = vis_of(skin.element);
    cat_skin_read_mode = 0;
    EXPECT_EQ(v.show, 1);
    EXPECT_EQ(v.blank, 1);
    EXPECT_EQ(v.colour, 0);

    v = vis_of(high.element);
    EXPECT_EQ(v.show, 0);
    EXPECT_EQ(v.pick, 0);
    EXPECT_EQ(v.colour, 128);
    {
        // The setting object lives to the end of the inner block, which keeps it away from the
        // volume and face queries below. With it, the same element turns from hidden with colour
        // 128 to shown with colour 0.
        Scoped_cat_env env("KS_CATIA5_CATIA4", "1");
        v = vis_of(high.element);
        EXPECT_EQ(v.show, 1);
        EXPECT_EQ(v.colour, 0);
    }
    // The volume carries the same 0x86 byte as the hidden curve, yet it is expected to be shown
    // with colour 0 without any setting.
    v = vis_of(volume.element);
    EXPECT_EQ(v.colour, 0);
    EXPECT_EQ(v.show, 1);
    // A face stays hidden by default and needs its own setting, different from the one used for
    // the curve, to be shown.
    v = vis_of(face.element);
    EXPECT_EQ(v.show, 0);
    {
        Scoped_cat_env env("KS_CATIA4_CATIA5_FACES", "1");
        v = vis_of(face.element);
        EXPECT_EQ(v.show, 1);
        EXPECT_EQ(v.colour, 0);
    }
    EXPECT_EQ(vis_of(0).ier, 1);

    int layer = -1, ier = -1;
    cirlay(&model_one, &curve.element, &layer, &ier);
    EXPECT_EQ(ier, 0);
    EXPECT_EQ(layer, 200);
}

TEST(CatProperties, CurveOfAnEdge)
{
    Cat_model_image m = cat_new_model("EDGES");
    const Cat_elem_ref curve = cat_add_element(m, 3, 0);
    const Cat_elem_ref mesh = cat_add_element(m, 12, 0);  // code 24: two curves
    const Cat_elem_ref cont = cat_add_element(m, 250, 0, 1);  // code -6
    cat_set_link(m, cont.index, 1, curve.index);
    const Cat_elem_ref via = cat_add_element(m, 249, 0, 2);  // code 12, stepped through
    cat_set_link(m, via.index, 2, cont.index);
    const Cat_elem_ref edge1 = cat_add_element(m, 249, 0, 2);
    cat_set_link(m, edge1.index, 2, mesh.index);
    const Cat_elem_ref edge2 = cat_add_element(m, 249, 0, 2);
    // The longest chain: edge2 leads by link 2 to via, by link 2 again to cont, and by link 1 to
    // the curve. The query must report the curve at the end, not a step on the way.
    cat_set_link(m, edge2.index, 2, via.index);
    const Cat_elem_ref lonely = cat_add_element(m, 249, 0, 2);
    // An edge linked to itself, and below it a pair linked to each other, check that the search
    // ends on a cycle. Both should give element 0 and count 0 with no error, not an endless loop.
    cat_set_link(m, lonely.index, 2, lonely.index);
    const Cat_elem_ref a = cat_add_element(m, 249, 0, 2);
    const Cat_elem_ref b = cat_add_element(m, 249, 0, 2);
    cat_set_link(m, a.index, 2, b.index);
    cat_set_link(m, b.index, 2, a.index);
    Open_model_file file("cat_props_edges", m);
    ASSERT_EQ(file.select(1), 0);
    struct Case {
        int edge, curve, count, ier;
    };
    const Case cases[] = {
        {edge1.element, mesh.element, 2, 0},
        {edge2.element, curve.element, 1, 0},
        {lonely.element, 0, 0, 0},
        {a.element, 0, 0, 0},
    };
    for (const Case &c : cases) {
        int got = -1, count = -1, ier = -1;
        cirmnp(&model_one, &c.edge, &got, &count, &ier);
        EXPECT_EQ(ier, c.ier) << c.edge;
        EXPECT_EQ(got, c.curve) << c.edge;
        EXPECT_EQ(count, c.count) << c.edge;
    }
}

// The misc list's head is read from the file: one beyond any address ends
// the search as a broken list.
TEST(CatProperties, MiscListHeadBeyondAnyAddress)
{
    Cat_model_image m = cat_new_model("MISC");
    // 0x7fffffff is the largest positive signed word, so a test for negative addresses alone would
    // let it through.
    cat_set_model_word(m, 584, 0x7fffffffu);
    Open_model_file file("cat_props_misc_head", m);
    ASSERT_EQ(file.select(1), 0);
    int data = -1;
    EXPECT_EQ(find_misc_subrecord(1, &data), -2);
    // The output started at -1, so 0 shows that the failed search still clears it.
    EXPECT_EQ(data, 0);
}

TEST(CatProperties, LayerFilters)
{
    Cat_model_image m = cat_new_model("FILTERS");
    cat_set_model_word(m, 888, 3);  // current layer
    cat_put_byte(m.model, 1024, 0x40);  // the model filter switches layer 1 off
    // The mode depends on which bits are set relative to current layer 3. No bits give mode 1,
    // layer 3 alone gives 2, layers 3 and 9 give 3, and layer 9 alone gives 0. Changing the
    // current layer above would change these expectations.
    const Cat_elem_ref all_on = cat_add_element(m, 2, 0, 0, {bits_subrecord(21, {})});
    const Cat_elem_ref only_current = cat_add_element(m, 2, 0, 0, {bits_subrecord(21, {3})});
    const Cat_elem_ref current_and_other = cat_add_element(m, 2, 0, 0, {bits_subrecord(21, {3, 9})});
    const Cat_elem_ref other_only = cat_add_element(m, 2, 0, 0, {bits_subrecord(21, {9})});
    // Eight bytes cover just 64 layers, which is expected to be refused with -2.
    const Cat_elem_ref short_filter = cat_add_element(m, 2, 0, 0, {bits_subrecord(21, {}, 8)});
    const Cat_elem_ref f1 = cat_add_element(m, 251, 0, 0, {bits_subrecord(2, {0, 7})});  // code -5
    const Cat_elem_ref mid = cat_add_element(m, 2, 0);
    const Cat_elem_ref f2 = cat_add_element(m, 251, 0, 0, {bits_subrecord(2, {}, 200)});
    // The filters hang on a chain whose head index is stored in word 872: head, f1, mid, f2, then
    // index 1. An ordinary element sits between the filters so that the walk has to step over it.
    const int head = cat_add_index_record(m, 0, 0, 0);
    cat_set_ring_next(m, head, f1.index);
    cat_set_ring_next(m, f1.index, mid.index);
    cat_set_ring_next(m, mid.index, f2.index);
    cat_set_ring_next(m, f2.index, 1);
    cat_set_model_word(m, 872, static_cast<uint32_t>(head));
    Open_model_file file("cat_props_filters", m);
    ASSERT_EQ(file.select(1), 0);

    unsigned char flags[CAT_LAYER_FLAG_CAPACITY];
    int mode = -1, ier = -1;
    const int zero = 0;
    circfi(&model_one, &zero, &mode, flags, &ier);
    EXPECT_EQ(ier, 0);
    EXPECT_EQ(mode, 1);
    // A set bit means off in the model, while a flag of 1 means on. Byte 0x40 sets bit 1, so layer
    // 0 reads 1 and layer 1 reads 0.
    EXPECT_EQ(flags[0], 1);
    EXPECT_EQ(flags[1], 0);
    struct Case {
        int element, mode, ier;
    };
    const Case cases[] = {
        {all_on.element, 1, 0},       {only_current.element, 2, 0}, {current_and_other.element, 3, 0},
        {other_only.element, 0, 0},   {short_filter.element, 1, -2}, {mid.element, 1, -5},
    };
    for (const Case &c : cases) {
        circfi(&model_one, &c.element, &mode, flags, &ier);
        EXPECT_EQ(ier, c.ier) << c.element;
        // On failure only the code is compared; the mode in those two rows is a filler.
        if (c.ier == 0) {
            EXPECT_EQ(mode, c.mode) << c.element;
        }
    }

    std::vector<int> filters;
    int element = 0, end = 0;
    // The walker keeps its place in element, which starts at 0 and is not touched by the loop. The
    // limit of 10 stops a walk that fails to report its end from hanging the test.
    for (int k = 0; k < 10 && !end; ++k) {
        int filter = 0;
        next_layer_filter(&model_one, &element, &filter, &end, &ier);
        ASSERT_EQ(ier, 0);
        if (!end) filters.push_back(filter);
    }
    EXPECT_EQ(filters, (std::vector<int>{f1.element, f2.element}));

    // The fill value 7 is neither on nor off, and the 16 extra bytes lie beyond the flag capacity,
    // so any write past the proper end is visible.
    std::vector<unsigned char> many(CAT_LAYER_FLAG_CAPACITY + 16, 7);
    read_layer_filter_flags(&model_one, &f1.element, many.data(), &ier);
    EXPECT_EQ(ier, 0);
    // Bits 0 and 7 are set in f1, so these two flags are 0 and the rest of the checked ones are 1.
    // Its 32 bytes give 256 flags, which is why entry 256 still holds the filler.
    EXPECT_EQ(many[0], 0);
    EXPECT_EQ(many[1], 1);
    EXPECT_EQ(many[7], 0);
    EXPECT_EQ(many[255], 1);
    EXPECT_EQ(many[256], 7);
    read_layer_filter_flags(&model_one, &f2.element, many.data(), &ier);  // 1600 bits, cut at the buffer
    EXPECT_EQ(many[CAT_LAYER_FLAG_CAPACITY - 1], 1);
    EXPECT_EQ(many[CAT_LAYER_FLAG_CAPACITY], 7);
    // The same element gives -5 when asked for its own filter above, but -2 when passed off as a
    // filter.
    read_layer_filter_flags(&model_one, &mid.element, many.data(), &ier);
    EXPECT_EQ(ier, -2);
}

TEST(CatWalkers, CsgExpressions)
{
    Cat_model_image m = cat_new_model("CSG");
    std::vector<Cat_elem_ref> prims;
    for (int k = 0; k < 3; ++k) prims.push_back(cat_add_element(m, 1, 0));
    // The first half-word counts all half-words including itself, here 4. Values with the 0x8000
    // bit are operators and come before their operands; a small number n means the nth primitive.
    const Cat_elem_ref one = cat_add_element(m, 4, 0, 5, {cat_halves_subrecord(11, {4, 0x8001, 1, 2})});
    const Cat_elem_ref two = cat_add_element(m, 4, 0, 5, {cat_halves_subrecord(11, {6, 0x8002, 0x8001, 1, 2, 3})});
    // The half-word 0x8007 and the 5 after it must be passed over as a pair. Taking 5 for an
    // operand would point past the three primitives.
    const Cat_elem_ref skip = cat_add_element(m, 4, 0, 5, {cat_halves_subrecord(11, {6, 0x8001, 0x8007, 5, 1, 2})});
    const Cat_elem_ref single = cat_add_element(m, 4, 0, 5, {cat_halves_subrecord(11, {2, 1})});
    // The count claims 200 half-words where four are stored, so the walker must check it against
    // the real data and answer 1992.
    const Cat_elem_ref lying = cat_add_element(m, 4, 0, 5, {cat_halves_subrecord(11, {200, 0x8001, 1, 2})});
    const Cat_elem_ref none = cat_add_element(m, 4, 0, 5);
    for (const Cat_elem_ref &s : {one, two, skip, single, lying, none})
        for (int k = 0; k < 3; ++k) cat_set_link(m, s.index, k + 3, prims[k].index);
    Open_model_file file("cat_walk_csg", m);
    ASSERT_EQ(file.select(1), 0);

    struct Count_case {
        int element, count, ier;
    };
    const Count_case counts[] = {{one.element, 1, 0}, {two.element, 2, 0}, {skip.element, 1, 0},
                                 {single.element, 1, 0}, {lying.element, 0, 1992}, {none.element, 0, 0}};
    for (const Count_case &c : counts) {
        int count = -1, ier = -1;
        count_csg_operations(&model_one, &c.element, &count, &ier);
        EXPECT_EQ(count, c.count) << c.element;
        EXPECT_EQ(ier, c.ier) << c.element;
    }

    // Each operation takes three integers, operator, left and right, so this holds the two
    // operations of the largest case.
    int triples[6] = {};
    int ier = -1;
    int so[2] = {one.element, 0};
    int p = 1;
    get_csg_operations(&model_one, so, &p, triples, &ier);
    EXPECT_EQ(ier, 0);
    EXPECT_EQ(std::vector<int>(triples, triples + 3), (std::vector<int>{1, prims[0].element, prims[1].element}));
    so[0] = two.element;
    p = 2;
    get_csg_operations(&model_one, so, &p, triples, &ier);
    EXPECT_EQ(ier, 0);
    // The expression reads as operator 2 applied to (operator 1 on primitives 1 and 2) and
    // primitive 3. The inner operation comes out first, and -1 in the second triple stands for the
    // result of triple 1.
    EXPECT_EQ(std::vector<int>(triples, triples + 6),
              (std::vector<int>{1, prims[0].element, prims[1].element, 2, -1, prims[2].element}));
    so[0] = single.element;
    p = 1;
    get_csg_operations(&model_one, so, &p, triples, &ier);
    // A lone primitive still counts as one operation, with operator 0 and an empty right side.
    EXPECT_EQ(std::vector<int>(triples, triples + 3), (std::vector<int>{0, prims[0].element, 0}));
    p = 0;
    get_csg_operations(&model_one, so, &p, triples, &ier);
    EXPECT_EQ(ier, 1991);
    so[0] = none.element;
    p = 1;
    // Counting treats a solid without an expression as zero operations and no error, but asking
    // for one operation of it must fail.
    get_csg_operations(&model_one, so, &p, triples, &ier);
    EXPECT_EQ(ier, 1991);
}

TEST(CatWalkers, DittosAndCompositeCurves)
{
    Cat_model_image m = cat_new_model("DITTOS");
    const int detail_ws = cat_add_workspace(m, {});
    Cat_subrecord transform{2, {}};
    // Twelve reals of eight bytes hold the values 1 to 12, so each position can be told apart when
    // it is read back.
    for (int k = 0; k < 12; ++k) cat_put_real(transform.data, 8 * static_cast<size_t>(k), k + 1.0, m.mvs);
    const Cat_elem_ref ditto = cat_add_element(m, 36, 0, 2, {transform});
    cat_set_link(m, ditto.index, 2, detail_ws, 0);
    const Cat_elem_ref short_ditto = cat_add_element(m, 36, 0, 1, {Cat_subrecord{2, Cat_bytes(16, 0)}});
    Cat_subrecord place{2, {}};
    // The four reals act as x offset, y offset, angle and scale, here a quarter turn at double
    // size.
    const double values[4] = {10.0, 20.0, std::acos(-1.0) / 2, 2.0};
    for (int k = 0; k < 4; ++k) cat_put_real(place.data, 8 * static_cast<size_t>(k), values[k], m.mvs);
    const Cat_elem_ref dditto = cat_add_element(m, 93, 0, 1, {place});
    cat_set_link(m, dditto.index, 1, detail_ws, 0);
    const Cat_elem_ref ccv = cat_add_element(m, 8, 0, 0, {cat_halves_subrecord(2, {5})});
    const Cat_elem_ref empty_ccv = cat_add_element(m, 8, 0, 0, {cat_halves_subrecord(2, {0})});
    Open_model_file file("cat_walk_dittos", m);
    ASSERT_EQ(file.select(1), 0);

    int workspace = 0, words[24] = {}, ier = -1;
    get_ditto_info(&model_one, &ditto.element, &workspace, words, &ier);
    EXPECT_EQ(ier, 0);
    EXPECT_EQ(workspace, detail_ws);
    // Each real comes back as two raw words, so words 22 and 23 are the twelfth, whose value is
    // 12.
    EXPECT_EQ(decode_cat_double(&words[22]), 12.0);
    get_ditto_info(&model_one, &short_ditto.element, &workspace, words, &ier);
    EXPECT_EQ(ier, 1992);

    double t[6] = {};
    get_dditto_info(&model_one, &dditto.element, &workspace, t, &ier);
    EXPECT_EQ(ier, 0);
    EXPECT_EQ(workspace, detail_ws);
    // With scale 2 and a quarter turn, 2 cos is 0 and 2 sin is 2. The cosine of a rounded angle is
    // not exactly zero, hence the tolerance; the offsets are plain copies and compare exactly.
    EXPECT_NEAR(t[0], 0.0, 1e-12);
    EXPECT_NEAR(t[1], 2.0, 1e-12);
    EXPECT_NEAR(t[2], -2.0, 1e-12);
    EXPECT_EQ(t[4], 10.0);
    EXPECT_EQ(t[5], 20.0);
    // The current plane is shared state: 7 makes the query answer 14, and it must go back to 0 or
    // later queries would see the wrong plane.
    cat_model_state.current_plane = 7;
    get_dditto_info(&model_one, &dditto.element, &workspace, t, &ier);
    EXPECT_EQ(ier, 14);
    cat_model_state.current_plane = 0;

    int count = -1;
    get_ccv_curve_count(&model_one, &ccv.element, &count, &ier);
    EXPECT_EQ(ier, 0);
    EXPECT_EQ(count, 5);
    // A stored count of zero curves is an error, not an empty composite.
    get_ccv_curve_count(&model_one, &empty_ccv.element, &count, &ier);
    EXPECT_EQ(ier, 1997);
}

TEST(CatWalkers, BoundaryListsAndSupports)
{
    Cat_model_image m = cat_new_model("BOUNDARY");
    const Cat_elem_ref surface = cat_add_element(m, 5, 0);
    const Cat_elem_ref cont = cat_add_element(m, 250, 0, 1);  // -6: followed to its link 1
    cat_set_link(m, cont.index, 1, surface.index);
    const Cat_elem_ref geometry = cat_add_element(m, 1, 0, 3);
    cat_set_link(m, geometry.index, 3, cont.index);
    const Cat_elem_ref face = cat_add_element(m, 6, 0, 3);
    cat_set_link(m, face.index, 1, geometry.index);
    const Cat_elem_ref edge1 = cat_add_element(m, 249, 0);
    const Cat_elem_ref edge2 = cat_add_element(m, 249, 0);
    const Cat_elem_ref volume = cat_add_element(m, 7, 0, 4);
    cat_set_link(m, volume.index, 1, surface.index);
    // The boundary starts at link 2, since link 1 holds the surface. The walk should therefore
    // give face, then edge1, then edge2.
    cat_set_link(m, volume.index, 2, face.index);
    cat_set_link(m, volume.index, 3, edge1.index);
    cat_set_link(m, volume.index, 4, edge2.index);
    const Cat_elem_ref stranger = cat_add_element(m, 249, 0);
    Open_model_file file("cat_walk_boundary", m);
    ASSERT_EQ(file.select(1), 0);

    int next = -1, end = -1, ier = -1;
    const int start = 0;
    // The position is passed as the previous element, with 0 for the start, so any call can be
    // made on its own. This is why the test can jump straight to edge2 below.
    next_boundary_entity(&model_one, &volume.element, &start, &next, &end, &ier);
    EXPECT_EQ(next, face.element);
    next_boundary_entity(&model_one, &volume.element, &face.element, &next, &end, &ier);
    EXPECT_EQ(next, edge1.element);
    next_boundary_entity(&model_one, &volume.element, &edge2.element, &next, &end, &ier);
    EXPECT_EQ(end, 1);
    // An element that is not in the volume's list can't serve as a position and gives 2061, which
    // differs from the 1997 for an owner that has no boundary.
    next_boundary_entity(&model_one, &volume.element, &stranger.element, &next, &end, &ier);
    EXPECT_EQ(ier, 2061);
    next_boundary_entity(&model_one, &edge1.element, &start, &next, &end, &ier);
    EXPECT_EQ(ier, 1997);

    int support = -1, type = -1;
    // The support is found through face link 1, geometry link 3 and cont link 1, so the
    // continuation must be followed and not returned itself.
    get_support_element(&model_one, &face.element, &support, &type, &ier);
    EXPECT_EQ(ier, 0);
    EXPECT_EQ(support, surface.element);
    EXPECT_EQ(type, 5);
}

TEST(CatWalkers, PipeSegments)
{
    Cat_model_image m = cat_new_model("PIPES");
    const Cat_elem_ref single = cat_add_element(m, 21, 103);  // code 164
    const Cat_elem_ref pipe = cat_add_element(m, 131, 0, 3);
    const int anchor = cat_add_index_record(m, 23, 0, 2);
    const Cat_elem_ref seg1 = cat_add_element(m, 24, 1, 4);
    const Cat_elem_ref seg2 = cat_add_element(m, 24, 2, 4);
    const Cat_elem_ref hidden = cat_add_element(m, 24, 3, 4);
    const Cat_elem_ref end1 = cat_add_element(m, 21, 0);
    const Cat_elem_ref end2 = cat_add_element(m, 21, 0);
    for (int k = 1; k <= 3; ++k) cat_set_link(m, pipe.index, k, anchor);
    cat_set_link(m, anchor, 2, seg1.index);
    cat_set_link(m, seg1.index, 2, seg2.index);
    cat_set_link(m, seg2.index, 2, hidden.index);
    // The last segment links back to the anchor, which closes the ring and gives the count its
    // stopping point.
    cat_set_link(m, hidden.index, 2, anchor);
    for (const Cat_elem_ref &s : {seg1, seg2, hidden}) {
        cat_set_link(m, s.index, 3, end1.index);
        cat_set_link(m, s.index, 4, end2.index);
    }
    // Two segments get the 0x04 bit and the third does not, so by default two of the three are
    // counted.
    cat_set_index_graphics(m, seg1.index, 0x04, 0);
    cat_set_index_graphics(m, seg2.index, 0x04, 0);
    const Cat_elem_ref line = cat_add_element(m, 2, 0);
    Open_model_file file("cat_walk_pipes", m);
    ASSERT_EQ(file.select(1), 0);
    ASSERT_EQ(get_elem_type(word_of(pipe.index)), 163);

    struct Case {
        int pipe, count, ier;
    };
    const Case cases[] = {{single.element, 1, 0}, {pipe.element, 2, 0}, {line.element, 0, 5001}};
    for (const Case &c : cases) {
        int count = -1, ier = -1;
        count_pipe_segments(&model_one, &c.pipe, &count, &ier);
        EXPECT_EQ(count, c.count) << c.pipe;
        EXPECT_EQ(ier, c.ier) << c.pipe;
    }
    // The mask is a global, so it is restored straight after the call and before the check. With
    // it set to 1 the third segment counts as well.
    const int saved = noshow_mask;
    noshow_mask = 1;
    int count = -1, ier = -1;
    count_pipe_segments(&model_one, &pipe.element, &count, &ier);
    noshow_mask = saved;
    EXPECT_EQ(count, 3);

    int segment = 0, bend = 0, subtype = 0, end = 0;
    const int first = 0;
    // A pipe stored as a single element has no ring to walk and is returned as its own segment.
    next_pipe_segment(&model_one, &single.element, &first, &segment, &bend, &subtype, &end, &ier);
    EXPECT_EQ(segment, single.element);
    EXPECT_EQ(subtype, 3);
    next_pipe_segment(&model_one, &pipe.element, &first, &segment, &bend, &subtype, &end, &ier);
    EXPECT_EQ(segment, seg1.element);
    EXPECT_EQ(subtype, 1);
    EXPECT_EQ(bend, 0);
}
