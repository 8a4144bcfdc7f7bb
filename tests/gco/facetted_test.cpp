// Facetted solids: creation, loop lists of marked facets, copies that own
// their storage, the fsol type from attributes, and the point and fsol
// transformations.
#include "gco/gco.h"
#include "geometry/transform.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds facetted solids with index lists from malloc, hands those lists to their facets or face
// groups, and frees them along with the solid. The copy tests free the source before they read the
// copy, so any storage still shared would be read after its release. The remaining tests derive a
// type number from a record's attributes and apply matrices to a point and to a solid. Matrices
// are used with row vectors, and any fourth row is a translation that only some of the data takes.
int *fsol_int_list(std::initializer_list<int> values)
{
    int *list = static_cast<int *>(std::malloc(sizeof(int) * values.size()));
    int i = 0;
    for (int v : values) list[i++] = v;
    return list;
}

TEST(Fsol, CreateAllocatesUncolouredFacets)
{
    Gco_fsol *f = create_fsol(2851, 4, 2);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->gco_type, GCO_FSOL);
    EXPECT_EQ(f->npts, 4);
    ASSERT_NE(f->points, nullptr);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(f->facets[i].nloops, 0);
        EXPECT_EQ(f->facets[i].loops, nullptr);
        EXPECT_EQ(f->facets[i].colour, FACET_NO_COLOUR);
    }
    free_fsol(&f);
    EXPECT_EQ(f, nullptr);
    // This passes no address at all, which is different from the address of a null pointer; it too
    // must end in error 1.
    std::string out = capture_stdout([] { free_fsol(nullptr); });
    EXPECT_NE(out.find("%GCO_ERR% 1 in Function [free_fsol]"), std::string::npos);
}

TEST(Fsol, MarkedFacetCopiesItsWholeLoopList)
{
    Gco_fsol *f = create_fsol(2851, 4, 1);
    for (int i = 0; i < 4; ++i) {
        f->points[i][0] = i;
        f->points[i][1] = 2 * i;
        f->points[i][2] = 0;
    }
    // The minus sign marks the facet and the size is the number of loops, here two. The sign has
    // to be dropped before the loop list is walked, but kept in the copy.
    f->facets[0].nloops = -2;
    // Each loop is a point count followed by that many point indices, so the length must be found
    // by walking: 1 + 3 for the first loop and 1 + 3 for the second make 8.
    f->facets[0].loops = fsol_int_list({3, 0, 1, 2, 3, 2, 3, 0});
    f->facets[0].normal[2] = 1;
    f->facets[0].colour = 0xFF0000;
    EXPECT_EQ(fsol_loop_list_length(f->facets[0].loops, 2), 8);
    Gco_fsol *c = copy_fsol(&f);
    ASSERT_NE(c, nullptr);
    free_fsol(&f);
    EXPECT_EQ(c->facets[0].nloops, -2);
    EXPECT_EQ(c->facets[0].colour, 0xFF0000);
    EXPECT_EQ(c->facets[0].normal[2], 1);
    EXPECT_EQ(c->facets[0].loops[7], 0);
    EXPECT_EQ(c->points[3][1], 6);
    free_fsol(&c);
}

TEST(Fsol2, CopyOwnsFacetsAndFaceGroups)
{
    Gco_fsol2 *f = create_fsol2(2861, 3, 2);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->facets[1].int1, -1);
    EXPECT_EQ(f->facets[1].int3, -1);
    EXPECT_EQ(f->facets[1].colour, FACET_NO_COLOUR);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            f->points[i][k] = i + k;
            f->normals[i][k] = k == 2;
        }
    f->facets[0].nloops = 1;
    f->facets[0].loops = fsol_int_list({3, 0, 1, 2});
    // Face groups are counted by nfaces, apart from the facets. The first lists facets 0 and 1 for
    // face 9; the second is left zeroed to show that an empty group is copied with a null list.
    f->nfaces = 2;
    f->ffac = static_cast<Face_facets **>(std::calloc(2, sizeof(Face_facets *)));
    f->ffac[0] = static_cast<Face_facets *>(std::calloc(1, sizeof(Face_facets)));
    f->ffac[0]->face = 9;
    f->ffac[0]->nfacets = 2;
    f->ffac[0]->facets = fsol_int_list({0, 1});
    f->ffac[1] = static_cast<Face_facets *>(std::calloc(1, sizeof(Face_facets)));
    Gco_fsol2 *c = copy_fsol2(&f);
    ASSERT_NE(c, nullptr);
    free_fsol2(&f);
    EXPECT_EQ(c->points[2][2], 4);
    EXPECT_EQ(c->normals[1][2], 1);
    EXPECT_EQ(c->facets[0].loops[3], 2);
    EXPECT_EQ(c->facets[1].loops, nullptr);
    ASSERT_EQ(c->nfaces, 2);
    EXPECT_EQ(c->ffac[0]->face, 9);
    EXPECT_EQ(c->ffac[0]->facets[1], 1);
    EXPECT_EQ(c->ffac[1]->facets, nullptr);
    free_fsol2(&c);
}

TEST(FsolType, FromTheEntityAttributes)
{
    struct Attr {
        int code;
        const char *name;
        const char *text;
    };
    struct Case {
        std::vector<Attr> attrs;
        int type;
    };
    // The flag counts only with the exact text, so CGRX gives 0. With the flag set, the texture
    // attribute raises the type to 2 in either order. The code alone isn't enough: 46239 under
    // another name gives 0.
    const Case cases[] = {
        {{}, 0},
        {{{46238, "CGR_FLAG", "CGR"}}, 1},
        {{{46238, "CGR_FLAG", "CGRX"}}, 0},
        {{{46238, "CGR_FLAG", "CGR"}, {46239, "TEXTURE_UV", "uv"}}, 2},
        {{{46239, "TEXTURE_UV", "uv"}, {46238, "CGR_FLAG", "CGR"}}, 2},
        {{{46239, "OTHER", "uv"}}, 0},
    };
    for (const Case &c : cases) {
        Test_block b;
        int i = b.add(GCO_FSOL, create_fsol(0));
        for (const Attr &a : c.attrs) {
            const char *values[1] = {a.text};
            Gco_attributes *list = create_attributes(1902, 1, a.code, 'u', a.name, 't', 1,
                                                     static_cast<const void *>(values));
            ASSERT_EQ(add_entity_attributes(b.data(), i, list), 0);
            // The list is freed before the type is read, so the record needs its own copy of the
            // attributes.
            free_attributes(&list);
        }
        EXPECT_EQ(get_fsol_type(&b.data()[i]), c.type) << c.attrs.size();
    }
}

TEST(TransformPoint, RowVectorTimesMatrixWithoutTranslation)
{
    Gco_point *p = create_point(100, 1.0, 2.0, 3.0);
    // The fourth row would move the point by 50 on each axis; the unchanged coordinates show that
    // it isn't applied.
    const double identity[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {50, 50, 50}};
    ASSERT_EQ(transform_point(identity, &p), 0);
    EXPECT_EQ(p->x, 1.0);
    EXPECT_EQ(p->z, 3.0);
    // For (1,2,3) as a row, x is 2 * -1 = -2, y is 1 * 1 = 1 and z is 3 * 2 = 6. Taken as a
    // column, x and y would come out as 2 and -1.
    const double m[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 2}};
    ASSERT_EQ(transform_point(m, &p), 0);
    EXPECT_EQ(p->x, -2.0);
    EXPECT_EQ(p->y, 1.0);
    EXPECT_EQ(p->z, 6.0);
    free_point(&p);
    EXPECT_EQ(transform_point(m, &p), -1);
}

TEST(TransformFsol, ScalesRotatesAndMovesOnlyThePositions)
{
    // Type 1: four positions, then four normals.
    Gco_fsol *f = create_fsol(2851, 8, 0);
    for (int i = 0; i < 8; ++i) {
        f->points[i][0] = 1;
        f->points[i][1] = 0;
        f->points[i][2] = 0;
    }
    // The rows have length 2, so this scales as well as turns. A position (1,0,0) becomes (0,2,0)
    // and then, moved, (10,22,30).
    const double m[4][3] = {{0, 2, 0}, {-2, 0, 0}, {0, 0, 2}, {10, 20, 30}};
    ASSERT_EQ(transform_fsol(1, m, &f), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(f->points[i][0], 10);
        EXPECT_DOUBLE_EQ(f->points[i][1], 22);
        EXPECT_DOUBLE_EQ(f->points[i][2], 30);
    }
    // The normals turn but take neither the move nor the scale: (1,0,0) becomes (0,1,0), not
    // (0,2,0), so they keep unit length.
    for (int i = 4; i < 8; ++i) {
        EXPECT_DOUBLE_EQ(f->points[i][0], 0);
        EXPECT_DOUBLE_EQ(f->points[i][1], 1);
    }
    free_fsol(&f);
}

}  // namespace
