// Smart solids read whole through the CSG reader: a unit box primitive
// whose fillet, chamfer or thickness picks its edges and faces through the
// box's local solid, with values that differ per edge or face, so that the
// reader divides the operation and renumbers the history.
#include <string>
#include <vector>

#include "catia4/read/cat_features.h"
#include "catia4/read/cat_solids.h"
#include "gco/features.h"
#include "gco/topology.h"
#include "runtime/progress.h"
#include "tests/catia4/read/cat_read_fixture.h"
#include "tests/support/cat_feature_builder.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

namespace {

// Box faces: 0 bottom, 1 top, 2 y = 0, 3 x = 1, 4 y = 1, 5 x = 0.
constexpr int BOX_TOP = 1, BOX_FRONT = 2, BOX_RIGHT = 3, BOX_BACK = 4;

// The unit box as a cuboid primitive whose local solid holds its faces.
struct Smart_box_model {
    Cat_model_image m = cat_new_model("SMART BOX");
    Cat_smart_feature smart;
    std::vector<Cat_elem_ref> faces;

    Smart_box_model()
    {
        faces = cat_add_divided_box(m, 1, {0, 0, 0}, {1, 1, 1}).faces;
        std::vector<int> indices;
        for (const Cat_elem_ref &f : faces) indices.push_back(f.index);
        Cat_primitive_def box;
        box.subtype = 3;
        box.doubles = cat_cuboid_doubles({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
        smart = cat_add_smart_base(m, indices, &box);
    }
    // A line beside the solid: a workspace of solids alone counts no
    // entities to read.
    void in_workspace() { cat_show_in_master(m, {cat_add_line_element(m, {0, 0, 5}, {1, 0, 5}), smart.solid}); }
};

class Smart_solid_test : public Cat_read_fixture {
protected:
    const Gco_csol *csol = nullptr;

    void read(Smart_box_model &f, const std::string &name)
    {
        f.in_workspace();
        translator_options.smart = 1;
        cat_debug_level = 21;
        gco_progress_globals.debug = 1;
        open_progress(name + ".log", false);
        ASSERT_EQ(read_model(write_model(name + ".model", f.m)), 0) << progress_text();
        for (int k = 0; k < block.num_ents && !csol; ++k)
            if (block.gco_data[k].header && block.gco_data[k].header->entity_type == GCO_CSOL)
                csol = static_cast<const Gco_csol *>(block.gco_data[k].entity);
        ASSERT_NE(csol, nullptr) << progress_text();
    }
    void TearDown() override
    {
        cat_debug_level = 0;
        Cat_read_fixture::TearDown();
    }
    template <typename T>
    const T *record(int id) const
    {
        return static_cast<const T *>(static_cast<const Gco_psol *>(block.gco_data[id].entity)->data);
    }
    const Gco_feature_info *info(int id) { return feature_info_of(block.gco_data, id); }
    // The coordinate shared by both ends of an edge of the feature.
    double edge_vertex(int edge, int end, int axis) const
    {
        const auto *e = static_cast<const Gco_edge *>(block.gco_data[edge].entity);
        return static_cast<const Gco_vertex *>(block.gco_data[e->vertid[end]].entity)->org[axis];
    }
    // Node 0 applies the operation to the box and the feature, node 1 to
    // node 0 and the copy.
    void expect_divided(int code, int *feature, int *copy)
    {
        ASSERT_EQ(csol->count, 2) << progress_text();
        EXPECT_EQ(csol->nodes[0], code);
        EXPECT_EQ(csol->nodes[3], code);
        EXPECT_EQ(csol->nodes[4], -1);
        EXPECT_EQ(csol->node_values[1], 1);
        *feature = csol->nodes[2];
        *copy = csol->nodes[5];
        EXPECT_TRUE(contains(progress_text(), "<FEAT> : Adding 1 new lines of history\n")) << progress_text();
    }
};

TEST_F(Smart_solid_test, FilletOfTwoRadiiBecomesTwoOperations)
{
    Smart_box_model f;
    cat_add_smart_fillet(f.m, f.smart, {{BOX_TOP, BOX_FRONT}, {BOX_TOP, BOX_RIGHT}}, 2, 26,
                         {cat_fillet_data({{{2, 0, 3.0}}, {{2, 0, 5.0}}}, 0), cat_identity_placement(0)});
    read(f, "fillet_radii");
    int fillet = 0, copy = 0;
    expect_divided(11, &fillet, &copy);
    EXPECT_EQ(record<Gco_pfill>(fillet)->param1.value, 5.0);
    EXPECT_STREQ(record<Gco_pfill>(fillet)->param1.text, "5.000000");
    EXPECT_EQ(record<Gco_pfill>(copy)->param1.value, 3.0);
    // The larger radius keeps the edge against the right side (x = 1), the
    // copy the one against the front (y = 0).
    ASSERT_EQ(info(fillet)->nedges, 1);
    ASSERT_EQ(info(copy)->nedges, 1);
    for (int end = 0; end < 2; ++end) {
        EXPECT_EQ(edge_vertex(info(fillet)->edges[0], end, 0), 1.0);
        EXPECT_EQ(edge_vertex(info(copy)->edges[0], end, 1), 0.0);
    }
}

TEST_F(Smart_solid_test, ChamferOfTwoOffsetsBecomesTwoOperations)
{
    Smart_box_model f;
    cat_add_smart_fillet(f.m, f.smart, {{BOX_TOP, BOX_FRONT}, {BOX_TOP, BOX_RIGHT}}, 2, 30,
                         {cat_chamfer_data({{{22, 1.0, 1.0}, {22, 2.0, 2.0}}}, 0), cat_identity_placement(0)});
    read(f, "chamfer_offsets");
    int chamfer = 0, copy = 0;
    expect_divided(13, &chamfer, &copy);
    EXPECT_EQ(record<Gco_pchmf>(chamfer)->int1, 1);
    EXPECT_EQ(record<Gco_pchmf>(chamfer)->param1.value, 2.0);
    EXPECT_EQ(record<Gco_pchmf>(copy)->param2.value, 1.0);
    ASSERT_EQ(info(chamfer)->nedges, 1);
    EXPECT_EQ(edge_vertex(info(chamfer)->edges[0], 0, 0), 1.0);
}

TEST_F(Smart_solid_test, ThicknessOfTwoOffsetsSharesItsFaces)
{
    Smart_box_model f;
    const std::vector<int> &r = f.smart.relimited;
    cat_finish_smart_feature(f.m, f.smart, 40, {r[BOX_FRONT], r[BOX_RIGHT], r[BOX_BACK]},
                             cat_face_pick_table(3, {{10, 1, 1}, {10, 2, 2}, {10, 3, 3}}),
                             {cat_thickness_data({1.0, 2.0, 1.0}, 0), cat_identity_placement(0)});
    read(f, "thickness_offsets");
    int thickness = 0, copy = 0;
    expect_divided(28, &thickness, &copy);
    EXPECT_EQ(block.gco_data[thickness].he_id, f.smart.feature.element);
    auto parents = [&](int id) {
        std::vector<int> elements;
        for (int k = 0; k < info(id)->nfaces; ++k) elements.push_back(block.gco_data[info(id)->faces[k]].he_id);
        return elements;
    };
    EXPECT_EQ(parents(thickness), (std::vector<int>{f.faces[BOX_FRONT].element, f.faces[BOX_BACK].element}))
        << progress_text();
    EXPECT_EQ(parents(copy), (std::vector<int>{f.faces[BOX_RIGHT].element}));
    const auto *own = record<Gco_pthck>(thickness), *other = record<Gco_pthck>(copy);
    EXPECT_EQ(own->values[0], 1.0);
    EXPECT_EQ(own->values[1], 1.0);
    EXPECT_EQ(other->values[0], 2.0);
    EXPECT_STREQ(other->texts[0], "2");
}

}  // namespace
