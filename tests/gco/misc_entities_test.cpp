// Composite curves, materials, csts, sketches, constraints and expressions:
// creation by mode, copies that own their storage, and the reports of bad
// input.
#include "gco/gco.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

TEST(CompCrv, ModesAndCopy)
{
    Gco_comp_crv *e = create_comp_crv(0);
    ASSERT_NE(e, nullptr);
    // An empty curve starts with tolerance -1.0, a value that no real tolerance would have.
    EXPECT_EQ(e->tolerance, -1.0);
    EXPECT_EQ(e->ncurves, 0);
    free_comp_crv(&e);
    const int ids[2] = {4, 5}, dirs[2] = {1, -1}, cont[2] = {0, 1};
    // With a count of 0 the id, direction and continuity arrays are ignored and curve_ids stays
    // null, but the tolerance of 0.5 is still stored.
    Gco_comp_crv *none = create_comp_crv(3700, 0, ids, dirs, cont, 1, 0.5);
    EXPECT_EQ(none->ncurves, 0);
    EXPECT_EQ(none->curve_ids, nullptr);
    EXPECT_EQ(none->tolerance, 0.5);
    free_comp_crv(&none);

    Gco_comp_crv *c = create_comp_crv(3700, 2, ids, dirs, cont, 1, 0.01);
    Gco_comp_crv *k = copy_comp_crv(&c);
    // The source is freed before the copy is read, so an array shared between the two would show
    // up as a use after free.
    free_comp_crv(&c);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->curve_ids[1], 5);
    EXPECT_EQ(k->directions[1], -1);
    EXPECT_EQ(k->continuity[1], 1);
    EXPECT_EQ(k->closed, 1);
    free_comp_crv(&k);
}

// Each piece is allocated on its own, since the material that takes the parameter over releases it
// piece by piece. The strings therefore have to be duplicates, not literals.
Gco_material_parameter *parameter(int type)
{
    Gco_material_parameter *p = static_cast<Gco_material_parameter *>(std::calloc(1, sizeof *p));
    p->unknown = 'k';
    p->type = type;
    p->ctype = gco_strdup("RGB");
    p->format = 't';
    // numitems has to match the length of the item array allocated next, because that pointer
    // carries no length.
    p->numitems = 2;
    p->item = static_cast<Gco_material_item *>(std::calloc(2, sizeof(Gco_material_item)));
    p->item[0].text_value = gco_strdup("red");
    p->item[1].text_value = gco_strdup("green");
    return p;
}

TEST(Material, TakeOverModeOwnsTheGivenRecords)
{
    // The records pass to the material and must not be freed here. The array holding the two
    // pointers is local, so the material keeps its own array with the same pointers in it, as the
    // checks below show.
    Gco_material_parameter *analysis[2] = {parameter(1), parameter(2)};
    Gco_material *m = create_material(3502, "steel", "metal", 5, 2, analysis, 0, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->name, "steel");
    EXPECT_EQ(m->type, 5);
    EXPECT_NE(m->analysis, analysis);
    EXPECT_EQ(m->analysis[1], analysis[1]);
    free_material(&m);   // releases both parameters (the leak checker sees the rest)
    EXPECT_EQ(m, nullptr);
}

TEST(Material, EmptyAndNamelessCopies)
{
    Gco_material *e = create_material(0);
    ASSERT_NE(e, nullptr);
    // An empty material has empty strings for its name and family, not null pointers.
    EXPECT_STREQ(e->name, "");
    EXPECT_STREQ(e->family, "");
    Gco_material *c = copy_material(&e);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->name, e->name);
    free_material(&c);
    // The name is set to null after being freed, or free_material would release it a second time.
    // Copying such a record gives an empty name.
    std::free(e->name);
    e->name = nullptr;
    c = copy_material(&e);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->name, "");
    free_material(&c);
    free_material(&e);
    // free_material has set e to null, so this copy gets a null record and reports it.
    std::string out = capture_stdout([&] { c = copy_material(&e); });
    EXPECT_EQ(c, nullptr);
    EXPECT_NE(out.find("%GCO_ERR% 1 in Function [copy_material]"), std::string::npos);
}

TEST(Cst, ConstraintCodesDecideWhatABlockCarries)
{
    struct Case {
        int code;
        int ndir;
        int value;
    };
    // The expected results follow the decimal digits: a nonzero hundreds or tens digit adds one
    // direction each, and a nonzero units digit adds a value. So 110 has two directions and no
    // value, and 5 has a value only.
    const Case cases[] = {{111, 2, 1}, {110, 2, 0}, {101, 1, 1}, {11, 1, 1}, {1, 0, 1}, {0, 0, 0}, {5, 0, 1}};
    for (const Case &c : cases) {
        // Starting from -1, which is no expected result, exposes an output that was never written.
        int ndir = -1, value = -1;
        cst_code_layout(c.code, &ndir, &value);
        EXPECT_EQ(ndir, c.ndir) << c.code;
        EXPECT_EQ(value, c.value) << c.code;
    }
}

TEST(Cst, Code111CarriesTwoVectorsAndAValue)
{
    // Each point takes two integers, the lock flag and then the constraint code: (1, 111) and (0,
    // 5).
    const int pairs[4] = {1, 111, 0, 5};
    // Point 1: xyz, two directions, a value; point 2: xyz and a value.
    const double values[] = {1, 2, 3, 1, 0, 0, 0, 1, 0, 0.25, 7, 8, 9, 0.5};
    // No length is passed for the values; it follows from the codes. Code 111 uses 3 + 6 + 1 = 10
    // doubles and code 5 uses 3 + 1 = 4, so the array must hold 14.
    Gco_cst *c = create_cst(2900, 2, 1, pairs, values);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->num_points, 2);
    EXPECT_EQ(c->inv_dir, 1);
    const Gco_cst_point &a = c->cst_pt_blk[0];
    EXPECT_EQ(a.constraints, 111);
    EXPECT_EQ(a.pt_lock_con, 1);
    EXPECT_EQ(a.cst_pt[2], 3);
    ASSERT_NE(a.cst_vec, nullptr);
    EXPECT_EQ(a.cst_vec[0].i, 1);
    EXPECT_EQ(a.cst_vec[1].j, 1);
    ASSERT_NE(a.cst_crv, nullptr);
    EXPECT_EQ(*a.cst_crv, 0.25);
    const Gco_cst_point &b = c->cst_pt_blk[1];
    // Code 5 has no directions, so the vector pointer is null. Its coordinates start at
    // values[10], so a wrong length for the first point would shift them.
    EXPECT_EQ(b.cst_vec, nullptr);
    EXPECT_EQ(b.cst_pt[0], 7);
    ASSERT_NE(b.cst_crv, nullptr);
    EXPECT_EQ(*b.cst_crv, 0.5);

    Gco_cst *k = copy_cst(&c);
    free_cst(&c);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->cst_pt_blk[0].cst_vec[1].j, 1);
    EXPECT_EQ(*k->cst_pt_blk[1].cst_crv, 0.5);
    free_cst(&k);

    std::string out = capture_stdout([&] { c = create_cst(2901); });
    EXPECT_EQ(c, nullptr);
    EXPECT_NE(out.find("%GCO_ERR% 2 in Function [create_cst]"), std::string::npos);
}

TEST(Sketch, CopyKeepsFrameAndLists)
{
    Gco_sketch *e = create_sketch(0);
    EXPECT_EQ(e->xvec[0], 1.0);
    EXPECT_EQ(e->yvec[1], 1.0);
    free_sketch(&e);
    // The nine numbers are the origin, the x vector and the y vector, so yvec[2] is the last of
    // them.
    const double frame[9] = {1, 2, 3, 0, 1, 0, 0, 0, 1};
    const int l1[2] = {5, 6}, dims[1] = {7}, links[1] = {1}, l4[3] = {8, 9, 10};
    // Each list follows its count, and a count of 0 may go with a null pointer, but dims and links
    // share the single count 1.
    Gco_sketch *s = create_sketch(3400, frame, 2, l1, 0, nullptr, 1, dims, links, 3, l4);
    ASSERT_NE(s, nullptr);
    Gco_sketch *c = copy_sketch(&s);
    free_sketch(&s);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->origin[2], 3);
    EXPECT_EQ(c->yvec[2], 1);
    EXPECT_EQ(c->list1[1], 6);
    EXPECT_EQ(c->nlist2, 0);
    EXPECT_EQ(c->dim_ids[0], 7);
    EXPECT_EQ(c->dim_links[0], 1);
    EXPECT_EQ(c->list4[2], 10);
    free_sketch(&c);

    // A count of 2 with no list behind it is refused, and no sketch is returned.
    std::string out = capture_stdout([&] { s = create_sketch(3400, frame, 2, nullptr); });
    EXPECT_EQ(s, nullptr);
    EXPECT_NE(out.find("%GCO_ERR% 7 in Function [create_sketch]"), std::string::npos);
}

TEST(Constraint, GeometryRecordsAreCopied)
{
    const double p[3] = {1, 2, 3};
    Gco_constraint_geometry *g[3];
    // The records differ in id and value so that a mixed-up order shows: the third has id 12 and
    // value 2 * 0.5 = 1.0.
    for (int i = 0; i < 3; ++i) g[i] = create_constraint_geometry(3500, 10 + i, i, 0, 0, p, i * 0.5);
    Gco_constraint *c = create_gco_constraint(3500, 4, 3, g);
    // The originals can go at once because the constraint copies them, unlike a material, which
    // takes its records over. The loop variable is a reference so that the array's own pointers
    // are cleared.
    for (auto &one : g) free_constraint_geometry(&one);
    ASSERT_NE(c, nullptr);
    Gco_constraint *k = copy_constraint(&c);
    free_constraint(&c);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->type, 4);
    ASSERT_EQ(k->ngeometry, 3);
    EXPECT_EQ(k->geometry[2]->entity_id, 12);
    EXPECT_EQ(k->geometry[2]->value, 1.0);
    free_constraint(&k);
}

TEST(Expression, CopyAndWrongTypes)
{
    Gco_expression *e = create_expression(3600, 2, "a+b", 1.0, 2.0, 3.0);
    ASSERT_NE(e, nullptr);
    Gco_expression *c = copy_expression(&e);
    free_expression(&e);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->text, "a+b");
    EXPECT_EQ(c->value3, 3.0);
    free_expression(&c);

    Gco_sketch *s = create_sketch(0);
    // The cast hides the sketch from the compiler, so copy_expression has to recognise the wrong
    // kind from the record itself. The sketch keeps its owner and is freed as a sketch.
    Gco_expression *wrong = reinterpret_cast<Gco_expression *>(s);
    std::string out = capture_stdout([&] { c = copy_expression(&wrong); });
    EXPECT_EQ(c, nullptr);
    EXPECT_NE(out.find("%GCO_ERR% 1 in Function [copy_expression]"), std::string::npos);
    free_sketch(&s);

    // Mode 3600 requires a text and returns null without one; only an expression built empty may
    // have none.
    out = capture_stdout([&] { c = create_expression(3600, 1, nullptr); });
    EXPECT_EQ(c, nullptr);
    EXPECT_NE(out.find("%GCO_ERR% 7 in Function [create_expression]"), std::string::npos);
    // An expression built empty has no text; it copies as an empty one.
    e = create_expression(0);
    c = copy_expression(&e);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->text, nullptr);
    free_expression(&e);
    free_expression(&c);
}

}  // namespace
