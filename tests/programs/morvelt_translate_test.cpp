// The translate driver's own model work: with unlink_edges, the arcs under
// the edges of live faces become pcurves before the write.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gco/gco.h"
#include "rerere/rerere.h"
#include "tests/support/test_values.h"

namespace {


// Builds small GCO blocks in memory, runs convert_solid_arc_edges on them and checks which records
// change type. Block_builder's add returns each record's index, and the fixtures store these
// indices as references: an edge names its curve, a face its edges, a solid its faces. A record is
// therefore added before the one that names it, unless a test writes the number by hand. The
// builder's destructor frees the entities, so a test gives up what it passes to add.
struct Block_builder {
    GCO_block_struct block{nullptr, 0, 0, 1};
    int add(int type, void *entity, int he_id = 0)
    {
        // Growth comes before the reference to the record is taken, since a grown array may lie
        // elsewhere in memory.
        if (block.num_ents + 1 > block.nalloc) grow_gco_data(&block, 1);
        int id = block.num_ents++;
        Gco_data &rec = block.gco_data[id];
        rec.he_id = he_id;
        rec.tg_id = 0;
        rec.header = create_entity_header(601, type);
        rec.entity = entity;
        return id;
    }
    ~Block_builder()
    {
        for (int i = 0; i < block.nalloc; ++i) {
            free_entity_data(block.gco_data, i);
            if (block.gco_data[i].header) free_entity_header(&block.gco_data[i].header);
        }
        std::free(block.gco_data);
    }
};

Gco_edge *edge_on(int curve)
{
    const int vertices[2] = {0, 0};
    return create_edge(2200, curve, 0, nullptr, vertices);
}

Gco_conic *arc()
{
    const double centre[3] = {0, 0, 0};
    return create_conic(200, centre, 5.0, 0.0, 1.5, IDENTITY);
}

Gco_face *face_with_edges(int edge_a, int edge_b)
{
    // calloc leaves the fields not set here zero or null. nedges has one entry because ndom is 1,
    // and its value 2 is the length of edgeptr.
    Gco_face *face = static_cast<Gco_face *>(std::calloc(1, sizeof(Gco_face)));
    face->gco_type = GCO_FACE;
    face->ndom = 1;
    face->nedges = static_cast<int *>(std::malloc(sizeof(int)));
    face->nedges[0] = 2;
    face->edgeptr = static_cast<int *>(std::malloc(2 * sizeof(int)));
    face->edgeptr[0] = edge_a;
    face->edgeptr[1] = edge_b;
    return face;
}

}  // namespace

TEST(MorveltUnlinkEdges, ArcsOfLiveFacesBecomePcurves)
{
    Block_builder b;
    int live_arc = b.add(GCO_CONIC, arc());                            // 0
    int dead_arc = b.add(GCO_CONIC, arc());                            // 1
    int live_edge = b.add(GCO_EDGE, edge_on(live_arc));      // 2
    int dead_edge = b.add(GCO_EDGE, edge_on(dead_arc));      // 3
    int live_face = b.add(GCO_FACE, face_with_edges(live_edge, -dead_edge));  // 4
    int dead_face = b.add(GCO_FACE, face_with_edges(dead_edge, 0));           // 5
    b.block.gco_data[dead_face].he_id = -999;
    const int nfaces[1] = {2};
    const int faces[2] = {live_face, dead_face};
    b.add(GCO_BSOLID, create_bsolid(2400, 1, 1, nfaces, faces));

    convert_solid_arc_edges(&b.block);

    EXPECT_EQ(b.block.gco_data[live_arc].header->entity_type, GCO_PCURVE);
    EXPECT_EQ(static_cast<Gco_pcurve *>(b.block.gco_data[live_arc].entity)->gco_type, GCO_PCURVE);
    // Reached only through a reversed use (negative id) and a deleted face.
    EXPECT_EQ(b.block.gco_data[dead_arc].header->entity_type, GCO_CONIC);
}

TEST(MorveltUnlinkEdges, DanglingIdsAreIgnored)
{
    Block_builder b;
    // The block ends with three records, 0 to 2, so 77, 99 and 1234 all lie past its end.
    int edge = b.add(GCO_EDGE, edge_on(77));                 // curve id out of range
    int face = b.add(GCO_FACE, face_with_edges(edge, 99));             // edge id out of range
    const int nfaces[1] = {2};
    const int faces[2] = {face, 1234};
    b.add(GCO_BSOLID, create_bsolid(2400, 1, 1, nfaces, faces));
    convert_solid_arc_edges(&b.block);
    EXPECT_EQ(b.block.gco_data[edge].header->entity_type, GCO_EDGE);
}

TEST(MorveltUnlinkEdges, EdgeIdZeroIsAnEmptySlot)
{
    Block_builder b;
    // This edge has index 0 and names the conic that gets index 1 on the next line. If the face's
    // zeros were followed they would lead through this edge to the arc, so an unchanged conic
    // shows that they were skipped.
    b.add(GCO_EDGE, edge_on(1));                             // 0: a real edge on the arc
    int conic = b.add(GCO_CONIC, arc());                     // 1
    int face = b.add(GCO_FACE, face_with_edges(0, 0));       // 2: both slots empty
    const int nfaces[1] = {1};
    const int faces[1] = {face};
    b.add(GCO_BSOLID, create_bsolid(2400, 1, 1, nfaces, faces));
    convert_solid_arc_edges(&b.block);
    EXPECT_EQ(b.block.gco_data[conic].header->entity_type, GCO_CONIC);
}
