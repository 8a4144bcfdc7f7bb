// Description blocks read out of built models: the sub-record search over
// continuation elements, the layout of each type's array, the sizes that
// cirsiz answers for them, and damaged elements, which give their status and
// never a read or write outside the model or the array.
#include <algorithm>
#include <cstdint>
#include <string>

#include "tests/catia4/read/cat_element_test_util.h"

namespace {

constexpr int CONTINUATION_RAW = 0xF7;  // type code -9

// The stored bytes of slot k of a data array.
Cat_bytes slot_bytes(const std::vector<double> &xmat, int k)
{
    const auto *p = reinterpret_cast<const unsigned char *>(xmat.data() + k);
    return Cat_bytes(p, p + 8);
}

Cat_bytes real_bytes(double value, int mvs)
{
    Cat_bytes b;
    cat_put_real(b, 0, value, mvs);
    return b;
}

// Reads element e's array: lmat in (announced) and out, and the ier.
struct Array_read {
    std::vector<double> xmat;
    int lmat;
    int ier = -99;
    Array_read(int element, int announced = 0, int room = 4096) : xmat(static_cast<size_t>(room), 0.0), lmat(announced)
    {
        const int model = 1;
        dr_cat_data(&model, &element, &lmat, xmat.data(), &ier);
    }
    double real(int k) const { return xmat_real(xmat.data(), k); }
};

int size_of(int element)
{
    const int model = 1;
    int size = 0, ier = 0;
    cirsiz(&model, &element, &size, &ier);
    return ier == 0 ? size : -ier;
}

struct Opened {
    Open_model_file file;
    explicit Opened(const Cat_model_image &m) : file("element_blocks", m) { EXPECT_EQ(file.select(1), 0); }
};

}  // namespace

// ---- the sub-record search -------------------------------------------------------------------

TEST(ElementBlocks, LineSubrecordsSplitOverContinuationsAreReadWhole)
{
    for (int mvs : {0, 1}) {
        SCOPED_TRACE(mvs);
        Cat_model_image m = cat_new_model("LINES", mvs);
        const Cat_elem_ref line = cat_add_element(m, 2, 0, 2, {cat_reals_subrecord(3, {1, 2}, mvs)});
        // An empty continuation in the middle is passed over.
        const Cat_elem_ref middle = cat_add_element(m, CONTINUATION_RAW, 0, 2, {});
        const Cat_elem_ref last =
            cat_add_element(m, CONTINUATION_RAW, 0, 2, {cat_reals_subrecord(2, {0, 0, 1, 7, 8, 9}, mvs)});
        cat_set_continuation(m, line.index, middle.index);
        cat_set_continuation(m, middle.index, last.index);
        Opened model(m);
        Array_read read(line.element);
        ASSERT_EQ(read.ier, 0);
        EXPECT_EQ(read.lmat, 8);
        const double want[8] = {1, 2, 0, 0, 1, 7, 8, 9};
        for (int k = 0; k < 8; ++k) EXPECT_EQ(read.real(k), want[k]);
        // The array keeps the stored bytes.
        EXPECT_EQ(slot_bytes(read.xmat, 5), real_bytes(7, mvs));
    }
}

TEST(ElementBlocks, ChainEndingsGiveTheirStatus)
{
    Cat_model_image m = cat_new_model("CHAINS");
    // The continuation link leads to an element of positive type: the
    // search ends there without the geometry.
    const Cat_elem_ref line = cat_add_element(m, 2, 0, 2, {cat_reals_subrecord(3, {1, 2}, 0)});
    const Cat_elem_ref other = cat_add_element(m, 1, 0, 0, {cat_reals_subrecord(2, {0, 0, 1, 7, 8, 9}, 0)});
    cat_set_continuation(m, line.index, other.index);
    // A continuation whose DATA pointer is beyond the model.
    const Cat_elem_ref broken = cat_add_element(m, 2, 0, 2, {cat_reals_subrecord(3, {1, 2}, 0)});
    const int dangling = cat_add_index_record(m, CONTINUATION_RAW, 0, 0);
    cat_set_index_word(m, dangling, 5, 0x00FFFFF0);
    cat_set_continuation(m, broken.index, dangling);
    // Two elements that continue each other: the element limit ends it.
    const Cat_elem_ref ring_a = cat_add_element(m, CONTINUATION_RAW, 0, 2, {});
    const Cat_elem_ref ring_b = cat_add_element(m, CONTINUATION_RAW, 0, 2, {});
    const Cat_elem_ref looped = cat_add_element(m, 2, 0, 2, {cat_reals_subrecord(3, {1, 2}, 0)});
    cat_set_continuation(m, looped.index, ring_a.index);
    cat_set_continuation(m, ring_a.index, ring_b.index);
    cat_set_continuation(m, ring_b.index, ring_a.index);
    // A point whose only record has no sub-records does not look further.
    const Cat_elem_ref empty_point = cat_add_element(m, 1, 0, 2, {});
    const Cat_elem_ref point_data = cat_add_element(m, CONTINUATION_RAW, 0, 0, {cat_reals_subrecord(2, {1, 2, 3}, 0)});
    cat_set_continuation(m, empty_point.index, point_data.index);
    Opened model(m);

    int ier = 0;
    std::vector<double> xmat(16);
    const int w = get_elem_data_addr(line.element) / 4;
    read_desc_line(w, xmat.data(), 8, &ier);
    EXPECT_EQ(ier, CAT_IER_BROKEN);
    read_desc_line(get_elem_data_addr(broken.element) / 4, xmat.data(), 8, &ier);
    EXPECT_EQ(ier, CAT_IER_NOT_FOUND);
    read_desc_line(get_elem_data_addr(looped.element) / 4, xmat.data(), 8, &ier);
    EXPECT_EQ(ier, CAT_IER_BOUND);
    read_desc_point(get_elem_data_addr(empty_point.element) / 4, xmat.data(), 3, &ier);
    EXPECT_EQ(ier, CAT_IER_BROKEN);
}

// ---- curves and conics ------------------------------------------------------------------------

TEST(ElementBlocks, CurveElementIsReadAsTheKindOfItsFirstGeometry)
{
    Cat_model_image m = cat_new_model("CURVES");
    // Sub-record 3 first: a curve of lmat L(2) + 2.
    std::vector<double> segments(19);
    for (int k = 0; k < 19; ++k) segments[k] = k + 0.5;
    Cat_subrecord range{3, {}};
    cat_put_be16(range.data, 0, 1);
    cat_put_be16(range.data, 2, 3);
    cat_put_real(range.data, 8, 0.25, 0);
    cat_put_real(range.data, 16, 0.75, 0);
    const Cat_elem_ref curve = cat_add_element(m, 3, 0, 0, {range, cat_reals_subrecord(2, segments, 0)});
    // Sub-record 2 first: a conic of 16 slots, plane first.
    const Cat_elem_ref conic =
        cat_add_conic_element(m, {{1, 2, 3}, {1, 0, 0}, {0, 1, 0}, 0.5, 7, 8, 9, 10, 11, 12});
    // A conic without its support plane link.
    const Cat_elem_ref lonely = cat_add_element(m, 3, 0, 0, {cat_reals_subrecord(2, {0, 0, 0, 1, 0, 0, 1}, 0)});
    const Cat_elem_ref neither = cat_add_element(m, 3, 0, 0, {cat_reals_subrecord(9, {1}, 0)});
    Opened model(m);

    EXPECT_EQ(size_of(curve.element), 22);
    Array_read c(curve.element);
    ASSERT_EQ(c.ier, 0);
    EXPECT_EQ(c.lmat, 22);
    EXPECT_EQ(xmat_half(c.xmat.data(), 0), 1);
    EXPECT_EQ(xmat_half(c.xmat.data(), 1), 3);
    EXPECT_EQ(c.real(1), 0.25);
    EXPECT_EQ(c.real(3), 0.5);
    EXPECT_EQ(c.real(21), 18.5);

    EXPECT_EQ(size_of(conic.element), 16);
    Array_read k(conic.element);
    ASSERT_EQ(k.ier, 0);
    const double want[16] = {1, 1, 0, 2, 0, 1, 3, 0, 0, 0.5, 7, 8, 9, 10, 11, 12};
    for (int s = 0; s < 16; ++s) EXPECT_EQ(k.real(s), want[s]) << s;

    EXPECT_EQ(Array_read(lonely.element).ier, CAT_IER_BROKEN);
    EXPECT_EQ(size_of(neither.element), -CAT_IER_EMPTY);
}

TEST(ElementBlocks, AnnouncedArraySizeIsComparedUnlessZero)
{
    Cat_model_image m = cat_new_model("ANNOUNCE");
    const Cat_elem_ref conic = cat_add_conic_element(m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0, 0, 0, 1, 0, 0, 1});
    Opened model(m);
    Array_read small(conic.element, 10);
    EXPECT_EQ(small.ier, CAT_IER_ARRAY_TOO_SMALL);
    EXPECT_EQ(small.lmat, 16);
    EXPECT_EQ(small.xmat[0], 0.0);   // nothing was read
    EXPECT_EQ(Array_read(conic.element, 0).ier, 0);
    EXPECT_EQ(Array_read(conic.element, 16).ier, 0);

    // The growing reader never reads more than its buffer holds.
    double *buffer = nullptr;
    int capacity = 0;
    EXPECT_EQ(util_dr_data(1, conic.element, 0, &buffer, &capacity), CAT_IER_ARRAY_TOO_SMALL);
    EXPECT_EQ(util_dr_data(1, conic.element, 16, &buffer, &capacity), 0);
    EXPECT_EQ(capacity, 16);
    EXPECT_EQ(xmat_real(buffer, 12), 1.0);
    std::free(buffer);
}

// ---- sizes ------------------------------------------------------------------------------------------

TEST(ElementSizes, FollowTheStoredLengths)
{
    Cat_model_image m = cat_new_model("SIZES");
    const Cat_elem_ref surface = cat_add_element(m, 5, 0, 0, {Cat_subrecord{2, Cat_bytes(8 * 69999, 0)}});
    const Cat_elem_ref face = cat_add_element(m, 6, 0, 0, {Cat_subrecord{2, Cat_bytes(8 * 30, 0)}});
    const Cat_elem_ref arrow =
        cat_add_element(m, 100, 0, 0, {Cat_subrecord{2, Cat_bytes(8 * 5, 0)}, Cat_subrecord{194, Cat_bytes(8 * 2, 0)}});
    const Cat_elem_ref bare_arrow = cat_add_element(m, 100, 0, 0, {Cat_subrecord{2, Cat_bytes(8 * 5, 0)}});
    const Cat_elem_ref bare_dcurve = cat_add_element(m, 89, 0, 0, {Cat_subrecord{3, Cat_bytes(24, 0)}});
    const Cat_elem_ref bare_edge = cat_add_element(m, 12, 0, 0, {Cat_subrecord{3, Cat_bytes(24, 0)}});
    const Cat_elem_ref neg2 = cat_add_element(m, 0xFE, 0, 0, {Cat_subrecord{59, Cat_bytes(8 * 4, 0)}});
    Opened model(m);
    cat_model_state.current_plane = 0;

    EXPECT_EQ(size_of(surface.element), 69999);
    EXPECT_EQ(size_of(face.element), 30);
    EXPECT_EQ(size_of(arrow.element), 7);
    EXPECT_EQ(size_of(bare_arrow.element), 6);
    EXPECT_EQ(cirsiz_dcurve(get_elem_data_addr(bare_dcurve.element)), -1);
    // A length of -1 sizes no buffer: the draw curve is refused as empty
    // before its array is touched.
    EXPECT_EQ(size_of(bare_dcurve.element), -CAT_IER_EMPTY);
    const Array_read bare(bare_dcurve.element, 0, 2);
    EXPECT_EQ(bare.ier, CAT_IER_EMPTY);
    EXPECT_EQ(cirsiz_edge(get_elem_data_addr(bare_edge.element) / 4), 0);
    EXPECT_EQ(size_of(neg2.element), 4);
    EXPECT_EQ(cirsiz_type165(0), 14);
}

TEST(ElementSizes, LengthsBeyondTheModelSizeNothing)
{
    Cat_model_image m = cat_new_model("HUGE");
    const Cat_elem_ref surface = cat_add_element(m, 5, 0, 0, {Cat_subrecord{2, Cat_bytes(8 * 3, 0)}});
    const Cat_elem_ref curve = cat_add_element(m, 3, 0, 0, {Cat_subrecord{3, Cat_bytes(24, 0)}, Cat_subrecord{2, Cat_bytes(8, 0)}});
    // The length field claims far more than the DATA block holds.
    const size_t surface_head = 8 * static_cast<size_t>(surface.element - 1) + 16;
    cat_put_be32(m.data, surface_head + 4, 0x7FFFFFF0u);
    const size_t curve_second_head = 8 * static_cast<size_t>(curve.element - 1) + 16 + 32;
    cat_put_be32(m.data, curve_second_head + 4, 0xFFFF);
    Opened model(m);
    EXPECT_EQ(size_of(surface.element), -CAT_IER_EMPTY);
    EXPECT_EQ(size_of(curve.element), -CAT_IER_EMPTY);
    std::vector<double> xmat(8);
    int ier = 0;
    read_desc_surface(get_elem_data_addr(surface.element) / 4, xmat.data(), 8, &ier);
    EXPECT_NE(ier, 0);
}

TEST(ElementSizes, DamagedSubrecordHeadsEndTheWalk)
{
    Cat_model_image m = cat_new_model("DAMAGED");
    const Cat_elem_ref negative = cat_add_element(m, 1, 0, 0, {cat_reals_subrecord(2, {1, 2, 3}, 0)});
    cat_put_be16(m.data, 8 * static_cast<size_t>(negative.element - 1) + 10, 0x8001);
    // A head of length 0 would keep the walk on one place.
    const Cat_elem_ref stuck = cat_add_element(m, 5, 0, 0, {Cat_subrecord{7, Cat_bytes(8, 0)}, cat_reals_subrecord(2, {1}, 0)});
    cat_put_be32(m.data, 8 * static_cast<size_t>(stuck.element - 1) + 16 + 4, 0);
    // A point whose sub-record is shorter than its three coordinates.
    const Cat_elem_ref short_point = cat_add_element(m, 1, 0, 0, {cat_reals_subrecord(2, {1, 2}, 0)});
    Opened model(m);
    EXPECT_EQ(Array_read(negative.element).ier, CAT_IER_BROKEN);
    EXPECT_EQ(size_of(stuck.element), -CAT_IER_EMPTY);
    EXPECT_EQ(Array_read(short_point.element).ier, CAT_IER_BROKEN);
}

// ---- drafting and other layouts ---------------------------------------------------------------------

TEST(ElementBlocks, DraftingLayoutsTakeTheirStoredOrder)
{
    Cat_model_image m = cat_new_model("DRAFTING");
    const Cat_elem_ref parabola = cat_add_element(m, 87, 0, 0, {cat_reals_subrecord(2, {0, 1, 2, 3, 4, 5, 6, 7}, 0)});
    const Cat_elem_ref circle = cat_add_element(m, 82, 0, 0, {cat_reals_subrecord(2, {1, 2, 3, 4, 5, 6, 7}, 0)});
    Cat_subrecord dcurve_range{3, {}};
    for (int k = 0; k < 4; ++k) cat_put_real(dcurve_range.data, 8 * k, 10 + k, 0);
    const Cat_elem_ref dcurve = cat_add_element(m, 89, 0, 0, {dcurve_range, cat_reals_subrecord(2, {20, 21}, 0)});
    const Cat_elem_ref arrow = cat_add_element(m, 100, 0, 0, {cat_reals_subrecord(2, {1, 2}, 0)});
    Opened model(m);
    cat_model_state.current_plane = 0;

    // The first stored double dropped, the fifth and sixth exchanged.
    Array_read p(parabola.element);
    ASSERT_EQ(p.ier, 0);
    EXPECT_EQ(p.lmat, 7);
    const double want[7] = {1, 2, 3, 4, 6, 5, 0};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(p.real(k), want[k]) << k;
    // A stored record longer than the type's lmat is cut to it.
    Array_read c(circle.element);
    EXPECT_EQ(c.lmat, 5);
    EXPECT_EQ(c.real(4), 5.0);
    EXPECT_EQ(c.xmat[5], 0.0);
    // The draw curve: 24 bytes of sub-record 3, then sub-record 2.
    Array_read d(dcurve.element);
    ASSERT_EQ(d.ier, 0);
    EXPECT_EQ(d.lmat, 5);
    EXPECT_EQ(d.real(2), 12.0);
    EXPECT_EQ(d.real(3), 20.0);
    EXPECT_EQ(d.real(4), 21.0);
    // An arrow without sub-record 194: a zero word after its data.
    Array_read a(arrow.element);
    ASSERT_EQ(a.ier, 0);
    EXPECT_EQ(a.lmat, 3);
    EXPECT_EQ(a.real(1), 2.0);
    EXPECT_EQ(a.xmat[2], 0.0);

    // An element outside the current background plane is not read.
    cat_model_state.current_plane = 3;
    EXPECT_EQ(Array_read(circle.element).ier, CAT_IER_OTHER_PLANE);
}

TEST(ElementBlocks, StrWordZeroIsNativeAndGprTellsItsRecord)
{
    Cat_model_image m = cat_new_model("STR");
    std::vector<double> geometry(21);
    for (int k = 0; k < 21; ++k) geometry[k] = k;
    Cat_subrecord members = cat_reals_subrecord(41, {0, 0, 0, 0, 0, 50, 60, 70, 80}, 0);
    cat_put_be16(members.data, 32, 2);
    const Cat_elem_ref str = cat_add_element(m, 18, 0, 0, {cat_reals_subrecord(2, geometry, 0), members});
    const Cat_elem_ref bare_str = cat_add_element(m, 18, 0, 0, {members});
    std::vector<double> pipe(15);
    for (int k = 0; k < 15; ++k) pipe[k] = 100 + k;
    const Cat_elem_ref gpr = cat_add_element(m, 21, 101, 0, {cat_reals_subrecord(11915, pipe, 0)});
    Opened model(m);

    Array_read s(str.element);
    ASSERT_EQ(s.ier, 0);
    EXPECT_EQ(s.lmat, 18);
    int native = 0;
    std::memcpy(&native, s.xmat.data(), sizeof native);
    EXPECT_EQ(native, 2);
    EXPECT_EQ(s.real(1), 6.0);
    EXPECT_EQ(s.real(9), 14.0);
    EXPECT_EQ(s.real(10), 17.0);
    EXPECT_EQ(s.real(13), 20.0);
    EXPECT_EQ(s.real(14), 50.0);
    EXPECT_EQ(s.real(17), 80.0);
    EXPECT_NE(Array_read(bare_str.element).ier, 0);

    Array_read g(gpr.element);
    ASSERT_EQ(g.ier, 0);
    EXPECT_EQ(g.lmat, 14);
    EXPECT_EQ((Cat_bytes{0, 0, 0, 2, 0, 0, 0, 0}), slot_bytes(g.xmat, 0));
    EXPECT_EQ(g.real(1), 102.0);
    EXPECT_EQ(g.real(12), 113.0);
    EXPECT_EQ(g.real(13), 114.0);
}

// ---- the synthetic composite-curve member ---------------------------------------------------------

TEST(CompositeMemberElement, ReadsTheMemberThroughItsContinuation)
{
    Cat_model_image m = cat_new_model("MEMBERS");
    const Cat_elem_ref line_member =
        cat_add_element(m, 0xF6, 0, 0, {cat_reals_subrecord(3, {0, 2}, 0), cat_reals_subrecord(2, {1, 0, 0, 5, 6, 7}, 0)});
    const Cat_elem_ref empty_curve = cat_add_element(m, CONTINUATION_RAW, 0, 0, {cat_halves_subrecord(3, {0, 0})});
    // Room for the new records after the model's ends.
    m.data_end = static_cast<long long>(std::max(m.data.size(), m.index.size()) / 8) + 1;
    m.index_end = static_cast<long long>(m.index.size() / 8) + 1;
    Opened model(m);
    int data_end = 0, index_end = 0, limit = 0;
    get_model_data_end(&data_end);
    get_index_end(&index_end);
    get_max_index_records(&limit);

    int ier = 0;
    EXPECT_EQ(make_ccv_member_elem(2 * (empty_curve.index - 1), &ier), 0);
    EXPECT_EQ(ier, CAT_IER_NO_MEMORY);
    int now = 0;
    get_model_data_end(&now);
    EXPECT_EQ(now, data_end);
    get_index_end(&now);
    EXPECT_EQ(now, index_end);

    const int element = make_ccv_member_elem(2 * (line_member.index - 1), &ier);
    ASSERT_EQ(ier, 0);
    EXPECT_EQ(element, data_end);
    get_model_data_end(&now);
    EXPECT_EQ(now, data_end + 4);
    get_index_end(&now);
    EXPECT_EQ(now, index_end + 6);
    get_max_index_records(&now);
    EXPECT_EQ(now, limit + 1);
    Array_read line(element);
    ASSERT_EQ(line.ier, 0);
    EXPECT_EQ(line.lmat, 8);
    EXPECT_EQ(line.real(1), 2.0);
    EXPECT_EQ(line.real(7), 7.0);
}
