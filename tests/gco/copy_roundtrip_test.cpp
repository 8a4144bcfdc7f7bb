// Every entity type of the core library, with header, relations and
// attributes, copied record by record: the copy equals its source and stays
// intact when the source is released (AddressSanitizer watches the reads).
#include "gco/gco.h"
#include "tests/support/gco_records.h"
#include "tests/support/test_values.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {


// One entity of the type with every field set to something other than its default.
void *make_entity(int type)
{
    // These arrays end with the call, while the entities live on in a block. Each create routine
    // must therefore copy what it is given, or later comparisons would read dead memory.
    const double p0[3] = {1, 2, 3}, x[3] = {1, 0, 0}, z[3] = {0, 0, 1}, y[3] = {0, 1, 0};
    const double twelve[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7};
    const double pts[9] = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    const int ids[3] = {3, 1, 2};
    const uint16_t mask[3] = {0xF0F0, 0x0101, 0x8000};
    switch (type) {
    case GCO_POINT: return create_point(100, 1.5, -2.5, 3.5);
    case GCO_CONIC: return create_conic(204, p0, 0.3, 4.0, 2.0, 0.1, 1.2, IDENTITY);
    case GCO_STRING: return create_string(301, 3, pts, 302, 0.0, 0.0, 1.0, 2.0, 2.0, 2.0, 304);
    case GCO_TEXT: {
        Gco_char_block *t = create_text(500, 2, 1.0, 2.0, 3.0, 'c', 'b', 'y', 'n', 3.5, 0.5, 0.1, 2.0, 0.0, 1.5,
                                        0.2, 4, "DSUS");
        // Two strings are allocated but only the first is filled. The second stays zeroed, so the
        // copy also meets a string with no characters and a null pointer.
        t->string = static_cast<Gco_text_string *>(std::calloc(2, sizeof(Gco_text_string)));
        t->string[0].nchars = 3;
        t->string[0].gco_chars = static_cast<int *>(std::malloc(3 * sizeof(int)));
        // The characters are stored as ints without a terminator, so nchars is the only record of
        // their length.
        for (int k = 0; k < 3; ++k) t->string[0].gco_chars[k] = 'A' + k;
        return t;
    }
    case GCO_DESIGN: return create_design(900, "MODEL", 6, 100, 200, 25.4);
    case GCO_DRAWING: return create_drawing(1000, "SHEET", 2, 1.0, 0.0, 0.0, 420.0, 297.0, 0.5, 3, ids, 40, mask,
                                            33, mask, 10, 20);
    case GCO_VIEW: return create_view(1602, "TOP", 1, 2, 0.0, 0.0, 10.0, 20.0, -5.0, 5.0, 1.0, 2.0, 3.0, 4.0,
                                      IDENTITY, -40, mask, 17, mask, 1, 0.5, 3.0, 4.0, 1, 2, 3, 1, 0.35, 0, 4, 2,
                                      3, 0.25, 1, 0, 1, 2, 7, 8);
    case GCO_ESPACE: return create_espace(1800, "AXIS", 1.0, 2.0, 3.0, 1.0, 2.0, 3.0, IDENTITY);
    case GCO_PLANE: return create_plane(2500, 0.0, 0.0, 1.0, -3.0, p0, x, y);
    case GCO_CYLINDER: return create_cylinder(3000, 2.0, p0, x, z);
    case GCO_CONE: return create_cone(3100, 2.0, 0.3, p0, x, z);
    case GCO_SPHERE: return create_sphere(3200, 2.0, p0, x, z);
    case GCO_TORUS: return create_torus(3300, 5.0, 1.0, p0, x, z);
    case GCO_DETAIL: return create_detail(2700, 3, ids);
    // Made by the same routine as a detail; only the form number passed in tells the two apart.
    case GCO_GROUP: return create_detail(2701, 3, ids);
    case GCO_DITTO: return create_ditto(2710, 4, 2.0, twelve);
    case GCO_VIEW_3D: return create_view_3d(3403, "ISO", p0, x, y, 0, 2.0, 1, -1.0, 1.0, 1, 500.0, -1.0, 1.0, -2.0,
                                            2.0);
    }
    // A type without a case gives null, which the callers would store as an entity without data.
    // The record copy test stops on it.
    return nullptr;
}

// Types that the record copy handles, and those copied by their own routine only.
const int record_copied[] = {GCO_POINT,    GCO_CONIC,  GCO_STRING, GCO_TEXT,  GCO_DESIGN, GCO_ESPACE,
                             GCO_PLANE,    GCO_CYLINDER, GCO_CONE, GCO_SPHERE, GCO_TORUS, GCO_DETAIL,
                             GCO_GROUP,    GCO_DITTO,  GCO_VIEW_3D};

TEST(CopyRoundTrip, RecordCopiesSurviveTheirSource)
{
    for (int type : record_copied) {
        // Names the type in each failure message, since all types run through the same lines.
        SCOPED_TRACE(type);
        Test_block b;
        int source = b.add(type, make_entity(type));
        ASSERT_NE(b.data()[source].entity, nullptr);
        add_sample_lists(b.data(), source);
        int copy = b.add_slot();
        // A second copy, needed because the source will be gone by the last comparison. Both slots
        // are added before any record pointer is taken, as growing the block may move the array.
        int reference = b.add_slot();
        ASSERT_EQ(copy_gco_data_entity(b.data(), source, b.data(), copy), 0);
        ASSERT_EQ(copy_gco_data_entity(b.data(), source, b.data(), reference), 0);
        if (type == GCO_GROUP) {
            // The slot copy sets NUM_ALLOC, which the source never had.
            ASSERT_EQ(delete_attribute(b.data(), copy, b.data()[copy].attributes->count - 1), 0);
            ASSERT_EQ(delete_attribute(b.data(), reference, b.data()[reference].attributes->count - 1), 0);
        }
        expect_same_record(b.data()[source], b.data()[copy]);
        delete_gco_entity(b.data(), source);
        // If both copies still shared memory with the source they could agree with each other, so
        // it is the sanitizer, seeing a read of freed memory, that would expose it.
        expect_same_record(b.data()[reference], b.data()[copy]);
    }
}

// Drawings and views are copied here piece by piece, in the way the record copy would do it, with
// the entity's own routine for the last step.
TEST(CopyRoundTrip, ListCopiesOfDrawingTypesByTheirOwnRoutines)
{
    struct Case {
        int type;
        void *(*copy)(void *);
    } cases[] = {
        {GCO_DRAWING, [](void *p) -> void * { auto *d = static_cast<Gco_drawing *>(p); return copy_drawing(&d); }},
        {GCO_VIEW, [](void *p) -> void * { auto *v = static_cast<Gco_view *>(p); return copy_view(&v); }},
    };
    for (const Case &c : cases) {
        Test_block b;
        int source = b.add(c.type, make_entity(c.type));
        add_sample_lists(b.data(), source);
        int copy = b.add_slot();
        // These references are taken only after both slots exist, and they must not be used after
        // the next add, which may move the array.
        Gco_data &s = b.data()[source], &t = b.data()[copy];
        t.he_id = s.he_id;
        t.tg_id = s.tg_id;
        t.header = copy_entity_header(&s.header);
        t.relations = copy_relations(&s.relations);
        t.attributes = copy_attributes(&s.attributes);
        t.entity = c.copy(s.entity);
        void *reference = c.copy(s.entity);
        expect_same_record(s, t);
        delete_gco_entity(b.data(), source);
        // Only the entity data is compared, because the reference is a bare copy with no header or
        // lists.
        expect_same_entity(c.type, reference, t.entity);
        // Hands the loose reference to the block, so that it is released along with the other
        // records.
        int r = b.add(c.type, reference);
        (void)r;
    }
}

TEST(CopyRoundTrip, CopyEntityListAppendsCopies)
{
    Test_block source;
    for (int type : {GCO_POINT, GCO_CONIC, GCO_STRING, GCO_TEXT, GCO_PLANE, GCO_TORUS, GCO_VIEW_3D}) {
        int i = source.add(type, make_entity(type));
        add_sample_lists(source.data(), i);
    }
    Test_block target;
    target.add(GCO_POINT, create_point(0));
    int ids[7];
    // The ids run backwards, to show that the copies follow the order of the list and not that of
    // the source. Source record 6 goes to slot 1, and record 0 to slot 7.
    for (int i = 0; i < 7; ++i) ids[i] = 6 - i;
    ASSERT_EQ(copy_entity_list(source.data(), ids, 7, &target.block), 0);
    ASSERT_EQ(target.block.num_ents, 8);
    // Slot 0 still holds the target's own point, hence the 1 + i. No group is in the list, so no
    // added NUM_ALLOC has to be removed before comparing.
    for (int i = 0; i < 7; ++i) expect_same_record(source.data()[6 - i], target.data()[1 + i]);
}

}  // namespace
