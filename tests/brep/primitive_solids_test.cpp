// The consistency check of solids built from primitives: a sound body
// passes in silence, and each kind of damage gives its line and -1.
#include "brep/primitives/primitives.h"

#include "gco/topology.h"
#include "tests/support/brep_builders.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Primitive_block : Test_block {
    Primitive_block() { add_slot(); }
};

template <typename T> T *primitive_entity(Test_block &b, int id) { return static_cast<T *>(b.data()[id].entity); }

class BrepCheck : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("check.txt", false);
        m = build_box_of_size(b, 10.0);
    }
    Primitive_block b;
    Brep_model m;
};

TEST_F(BrepCheck, SoundBodiesPassSilently)
{
    EXPECT_EQ(check_brep_solid(b.data(), m.solid), 0);
    Primitive_block c;
    const Brep_model cyl = build_cylinder(c);
    EXPECT_EQ(check_brep_solid(c.data(), cyl.solid), 0);
    EXPECT_EQ(progress_text(), "");
}

TEST_F(BrepCheck, FaceInsteadOfSolidIsRefused)
{
    const int face = m.faces[0];
    EXPECT_EQ(check_brep_solid(b.data(), face), -1);
    EXPECT_NE(progress_text().find("Error - entity " + std::to_string(face) + " is not a brep solid\n"),
              std::string::npos)
        << progress_text();
}

TEST_F(BrepCheck, VertexOffItsEdgesIsMeasured)
{
    const int vertex = m.vertices[0];
    primitive_entity<Gco_vertex>(b, vertex)->org[0] += 0.001;
    EXPECT_EQ(check_brep_solid(b.data(), m.solid), -1);
    const std::string text = progress_text();
    EXPECT_NE(text.find("(id " + std::to_string(vertex) + ") not on curve 0.001000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Maximum distance error found was 0.001000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Error - solid " + std::to_string(m.solid) + " face 0 (id "), std::string::npos) << text;
}

TEST_F(BrepCheck, NegatedFaceSenseBreaksEdgeUsage)
{
    primitive_entity<Gco_face>(b, m.faces[0])->dirn *= -1;
    EXPECT_EQ(check_brep_solid(b.data(), m.solid), -1);
    const std::string text = progress_text();
    EXPECT_TRUE(text.find("- usage incorrect 2\n") != std::string::npos ||
                text.find("- usage incorrect -2\n") != std::string::npos)
        << text;
    EXPECT_EQ(text.find("not on"), std::string::npos) << text;
}

TEST_F(BrepCheck, BrokenLinksAreReportedWithoutReadingMissingData)
{
    // An edge slot pointing at a vertex, a vertex of another solid and an
    // emptied face record: each is a fault line, none is dereferenced.
    Gco_face *face = primitive_entity<Gco_face>(b, m.faces[1]);
    const int edge = face->edgeptr[0];
    primitive_entity<Gco_vertex>(b, primitive_entity<Gco_edge>(b, edge)->vertid[1])->solid = 999;
    face->edgeptr[1] = m.vertices[0];
    void *const emptied = b.data()[m.faces[2]].entity;
    b.data()[m.faces[2]].entity = nullptr;
    EXPECT_EQ(check_brep_solid(b.data(), m.solid), -1);
    b.data()[m.faces[2]].entity = emptied;
    const std::string text = progress_text();
    EXPECT_NE(text.find("is not a face\n"), std::string::npos) << text;
    EXPECT_NE(text.find("is not a edge\n"), std::string::npos) << text;
    EXPECT_NE(text.find("does not link to solid\n"), std::string::npos) << text;
}

}  // namespace
