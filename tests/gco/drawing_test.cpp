// Drawing, view, view_3d and espace entities.
#include "gco/gco.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Creates drawings, views, 3D views and espaces by mode number and checks the defaults, the copies
// and the reports of bad calls. The care goes into argument lists whose length or meaning depends
// on earlier values: mask counts given in bits, and switches that decide which values follow.
// Copies are compared while the source is alive, then both are freed, so the two must not share
// storage.
const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

void expect_all_set(const uint16_t *mask)
{
    // The assertion leaves this helper on a null mask, before the loop would read through it.
    // Sixteen words of 16 bits are the 256 bits that layer_mask_count gives.
    ASSERT_NE(mask, nullptr);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(mask[k], 0xFFFF);
}

TEST(Drawing, DefaultsAndMasks)
{
    Gco_drawing *d = create_drawing(-1);
    EXPECT_STREQ(d->name, "GCODRAWING");
    EXPECT_EQ(d->extents.max_extent.x, 118.9);
    EXPECT_EQ(d->extents.max_extent.y, 84.1);
    EXPECT_EQ(d->layer_mask_count, 256);
    expect_all_set(d->layer_mask);
    expect_all_set(d->entity_mask);
    Gco_view *v = create_view(-1);
    EXPECT_STREQ(v->name, "GCOVIEW");
    // The default view has the drawing's two extents the other way round: 84.1 by 118.9 instead of
    // 118.9 by 84.1.
    EXPECT_EQ(v->extents.max_extent.x, 84.1);
    EXPECT_EQ(v->extents.max_extent.y, 118.9);
    EXPECT_EQ(v->zmin, -10000.0);
    EXPECT_EQ(v->parms, nullptr);
    EXPECT_EQ(v->parent_view, -1);
    expect_all_set(v->entity_mask);
    free_drawing(&d);
    free_view(&v);

    const uint16_t mask[2] = {0x1234, 0x000F};
    const int views[2] = {3, 4};
    // Mask counts are in bits, so 20 bits need two 16-bit words. A count of 0 stores no mask, even
    // though a pointer is passed with it.
    d = create_drawing(1000, "SHEET", 2, 1.0, 0.0, 0.0, 100.0, 50.0, 2.0, 2, views, 20, mask, 0, mask, 5, 6);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->layer_mask[1], 0x000F);   // 20 bits in two words
    EXPECT_EQ(d->entity_mask_count, 0);
    EXPECT_EQ(d->entity_mask, nullptr);
    Gco_drawing *copy = copy_drawing(&d);
    expect_same_entity(GCO_DRAWING, d, copy);
    free_drawing(&d);
    free_drawing(&copy);
}

TEST(View, NegativeLayerCountAndParms)
{
    const uint16_t mask[2] = {1, 2};
    Gco_view *v = create_view(1601, "FRONT", 1, 2, 0.0, 0.0, 10.0, 20.0, -5.0, 5.0, 1.0, 1.0, 0.0, 0.0, identity,
                              -20, mask, 0, mask, 1, 0.5, 3.0, 4.0);
    ASSERT_NE(v, nullptr);
    // A negative count is stored with its sign, while its size still sets the storage: 20 bits,
    // two words. Code that sizes or copies the mask must drop the sign first.
    EXPECT_EQ(v->layer_mask_count, -20);
    EXPECT_EQ(v->layer_mask[1], 2);
    EXPECT_EQ(v->entity_mask, nullptr);
    ASSERT_NE(v->parms, nullptr);
    EXPECT_EQ(v->parms->hidden_line, -1);
    EXPECT_EQ(v->parms->smooth_edge_width, 0.0);
    EXPECT_EQ(v->draw_tr[1], 4.0);
    Gco_view *copy = copy_view(&v);
    expect_same_entity(GCO_VIEW, v, copy);
    EXPECT_EQ(copy->parms->section_xhatch, -1);
    free_view(&v);
    free_view(&copy);
    // A view without parms copies without parms.
    Gco_view *def = create_view(-1);
    Gco_view *def_copy = copy_view(&def);
    expect_same_entity(GCO_VIEW, def, def_copy);
    free_view(&def);
    free_view(&def_copy);
    // The unknown mode still returns a view, with a null name, and that must be freeable. The free
    // runs inside the capture, so the exact match below also shows that it reports nothing.
    std::string out = capture_stdout([] {
        Gco_view *bad = create_view(1603);
        EXPECT_EQ(bad->name, nullptr);
        free_view(&bad);
    });
    EXPECT_EQ(out, "\n%GCO_ERR% 2 in Function [create_view]\n [BAD ARGUMENT SENT TO CREATELIB]\n");
}

TEST(View3d, SwitchedArgumentLists)
{
    const double o[3] = {1, 2, 3}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    // Switches off: the three switches and the four window values.
    Gco_view_3d *a = create_view_3d(3402, "V", o, x, y, 1, 0, 0, -1.0, 1.0, -2.0, 2.0);
    EXPECT_EQ(a->autofit, 1);
    EXPECT_EQ(a->scale, 1.0);
    EXPECT_EQ(a->pdist, 1000.0);
    EXPECT_EQ(a->ymax, 2.0);
    // Switches on: eleven values.
    Gco_view_3d *b = create_view_3d(3402, "V", o, x, y, 0, 3.0, 1, -4.0, 4.0, 1, 50.0, -1.0, 1.0, -2.0, 2.0);
    EXPECT_EQ(b->scale, 3.0);
    EXPECT_EQ(b->zmax, 4.0);
    EXPECT_EQ(b->pdist, 50.0);
    EXPECT_EQ(b->xmin, -1.0);
    Gco_view_3d *c = copy_view_3d(&b);
    expect_same_entity(GCO_VIEW_3D, b, c);
    Gco_view_3d *zero = create_view_3d(0, nullptr, nullptr, nullptr, nullptr);
    // A null name is stored as an empty string here, where an empty espace keeps a null one.
    EXPECT_STREQ(zero->name, "");
    EXPECT_EQ(zero->xmin, -1000.0);
    for (Gco_view_3d *v : {a, b, c, zero}) free_view_3d(&v);
}

TEST(Espace, ModesAndCopy)
{
    Gco_espace *e = create_espace(0);
    // The copy has to cope with a null name. The empty espace has scale 0 but already an identity
    // mapping; mode -1 sets the scale to 1.
    Gco_espace *copy = copy_espace(&e);
    EXPECT_EQ(copy->name, nullptr);
    EXPECT_EQ(copy->scale.x, 0.0);
    EXPECT_EQ(copy->mapping[2][2], 1.0);
    free_espace(&copy);
    free_espace(&e);
    e = create_espace(-1);
    EXPECT_STREQ(e->name, "GCOESPACE");
    EXPECT_EQ(e->scale.z, 1.0);
    free_espace(&e);
    std::string out = capture_stdout([&] { free_espace(&e); });
    EXPECT_EQ(out, "\n%GCO_ERR% 1 in Function [free_espace]\n [BAD OBJECT TYPE]\n");
}

}  // namespace
