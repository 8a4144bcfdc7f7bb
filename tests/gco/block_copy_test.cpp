// The block copy and the block free: records and their parts copied, every
// held gco id renumbered into the target, bodies taken with their topology,
// unsupported types refused before anything is made.
#include "brep/brep.h"
#include "gco/gco.h"
#include "tests/support/block_builder.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Vertex ids for an edge without end vertices. Both are -1, the id that names no entity, so edges
// made with it give the copy no vertex to renumber.
const int no_vertices[2] = {-1, -1};

// The block copy reports a refusal in the progress log and not only by its result, so the log is
// open before each test body runs and progress_text() can be compared with what the copy wrote.
class Block_copy : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("progress.log", false);
    }
};

// With an empty target nothing is shifted: source id 0 lands in slot 0, so the ids must come out
// equal, while the header must be a separate allocation.
TEST_F(Block_copy, SinglePointIntoEmptyTarget)
{
    Test_block source, target;
    add_point(source, 1, 2, 3);
    ASSERT_EQ(copy_gco_block(&source.block, &target.block), 0);
    ASSERT_EQ(target.block.num_ents, 1);
    const Gco_data &r = target.data()[0];
    EXPECT_EQ(r.he_id, source.data()[0].he_id);
    EXPECT_EQ(r.tg_id, source.data()[0].tg_id);
    // Checked first because a null header would also differ from the source's and so pass the next
    // line.
    ASSERT_NE(r.header, nullptr);
    EXPECT_NE(r.header, source.data()[0].header);
    EXPECT_EQ(point_at(target.data(), 0)->z, 3.0);
}

TEST_F(Block_copy, UnsupportedTypeIsRefusedBeforeAnythingIsMade)
{
    Test_block source, target;
    add_point(target, 0, 0, 0);
    add_point(source, 1, 2, 3);
    // The unsupported record comes after a good point, so a copy that checked types as it went
    // would already have made the point by the time it reached this one.
    source.add(GCO_DIMENSION, std::calloc(1, sizeof(Gco_dimension)));
    EXPECT_EQ(copy_gco_block(&source.block, &target.block), -1);
    EXPECT_NE(progress_text().find("Error in copy block - unsupported type 11\n"), std::string::npos);
    EXPECT_EQ(target.block.num_ents, 1);
    // The count alone would miss a record written into a spare slot before num_ents was raised.
    // Slot 0 holds the target's own point, so the search starts at 1.
    for (int i = 1; i < target.block.nalloc; ++i) EXPECT_EQ(target.data()[i].header, nullptr) << i;
}

// The detail is source id 0 and the ditto is 1. With the detail left out, the ditto closes the gap
// and lands in slot 1, not 2. Its reference must become -1, because a stale 0 would now name the
// target's own point.
TEST_F(Block_copy, RecordsThatAreNotLiveAreLeftOutAndTheirIdsBecomeMinusOne)
{
    Test_block source, target;
    add_point(target, 0, 0, 0);
    int detail = add_detail(source, {});
    const double t[3] = {0, 0, 0};
    add_ditto(source, detail, 1.0, t);
    source.data()[detail].he_id = -1;  // a detail that is not live is not copied
    ASSERT_EQ(copy_gco_block(&source.block, &target.block), 0);
    ASSERT_EQ(target.block.num_ents, 2);
    EXPECT_EQ(target.data()[1].header->entity_type, GCO_DITTO);
    EXPECT_EQ(static_cast<Gco_ditto *>(target.data()[1].entity)->detail, -1);
}

// The edge is source id 0 and the vertex 1, so of the listed ids 0, 2 and 99 only the first names
// a source record. The 2 tests the boundary, being the first id past the end.
TEST_F(Block_copy, VertexEdgeListLosesIdsOutsideTheSource)
{
    Test_block source, target;
    add_point(target, 0, 0, 0);
    int edge = source.add(GCO_EDGE, create_edge(GCO_CREATE_EDGE, -1, 0, nullptr, no_vertices));
    const double org[3] = {1, 2, 3};
    const int edges[3] = {edge, 2, 99};  // 2 equals the source's count
    int vertex = source.add(GCO_VERTEX, create_vertex(GCO_CREATE_VERTEX, org, -1, 3, edges));
    ASSERT_EQ(copy_gco_block(&source.block, &target.block), 0);
    const Gco_vertex *src = static_cast<Gco_vertex *>(source.data()[vertex].entity);
    const Gco_vertex *copy = static_cast<Gco_vertex *>(target.data()[2].entity);
    // The source changes too: create_vertex was given three ids and knows no block, yet after the
    // copy the source's own list holds one. A caller can't count on the source staying as it was.
    ASSERT_EQ(src->ncurves, 1);
    EXPECT_EQ(src->edgelist[0], edge);
    ASSERT_EQ(copy->ncurves, 1);
    EXPECT_EQ(copy->edgelist[0], 1);  // the edge's new id
    EXPECT_EQ(copy->solid, -1);
}

// A vertex's solid is renumbered like any held id: a copied record gets its
// new id, and the block copy carries an id the source cannot name (negative
// or past its end) as it stands, where the move makes a negative one -1.
TEST_F(Block_copy, VertexSolidOutsideTheSourceIsKeptByTheCopy)
{
    const int copied = -2;  // stands for the id of a record that is copied
    // The -1 is the usual "none", -5 another negative id, 99 lies past the end, and the last is
    // swapped for the real id when the vertex is made, since that id exists only once the block is
    // filled.
    const int cases[] = {-1, -5, 99, copied};
    for (bool move : {false, true})
        for (int solid : cases) {
            Test_block source, target;
            add_point(target, 0, 0, 0);
            // Any record will do as the solid here, because the test looks at the number held in
            // the vertex and not at the type it names.
            int body = add_point(source, 0, 0, 0);
            const double org[3] = {0, 0, 0};
            int vertex = source.add(GCO_VERTEX, create_vertex(GCO_CREATE_VERTEX, org, solid == copied ? body : solid,
                                                              0, nullptr));
            ASSERT_EQ(move ? copy_move_block_gco_block(&source.block, &target.block)
                           : copy_gco_block(&source.block, &target.block),
                      0);
            const Gco_vertex *v = static_cast<Gco_vertex *>(target.data()[1 + vertex].entity);
            ASSERT_NE(v, nullptr);
            // The target starts with one record, so each new id is the old one plus 1. Body 0
            // becomes 1 either way, -5 stays -5 in a copy but becomes -1 in a move, and 99 stays
            // 99 in both.
            const int expected = solid == copied ? 1 + body : (move && solid < 0 ? -1 : solid);
            EXPECT_EQ(v->solid, expected) << (move ? "move" : "copy") << ", solid " << solid;
        }
}

// The target starts with two points, so each source id goes up by 2: curve 0, edge 1, plane 2,
// face 3 and body 4 become 2 to 6, seven records in all.
TEST_F(Block_copy, FaceEdgeListKeepsItsSignsAndBodiesTakeTheirTopology)
{
    Test_block source, target;
    add_point(target, 0, 0, 0);
    add_point(target, 0, 0, 0);
    // Added before the edge so that the edge gets id 1. An id of 0 could not show a sign, since -0
    // equals 0.
    int curve = add_point(source, 0, 0, 0);
    int edge = source.add(GCO_EDGE, create_edge(GCO_CREATE_EDGE, curve, 0, nullptr, no_vertices));
    int plane = source.add(GCO_PLANE, create_plane(-1, 0, 0, 1, 0, nullptr, nullptr, nullptr));
    int face = source.add(GCO_FACE, make_face(3, plane, {{edge, -edge}}));
    int body = source.add(GCO_BSOLID, make_body({face}));
    // Face and body name each other, so one link has to be set afterwards: the body needs the
    // face's id when it is made, and the body's own id is known only now.
    static_cast<Gco_face *>(source.data()[face].entity)->solid = body;
    // On their own, records with he_id -1 are left out of the copy. These four can reach the
    // target only because the body's topology leads to them.
    for (int i : {curve, edge, plane, face}) source.data()[i].he_id = -1;  // members of the body only
    ASSERT_EQ(copy_gco_block(&source.block, &target.block), 0);
    ASSERT_EQ(target.block.num_ents, 7);
    const int k = 2 + edge;
    const Gco_face *f = static_cast<Gco_face *>(target.data()[2 + face].entity);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->edgeptr[0], k);
    // The size of the entry is renumbered and the sign put back, so -1 becomes -3. Adding the
    // shift of 2 to the signed value would give 1, another edge and the wrong direction.
    EXPECT_EQ(f->edgeptr[1], -k);
    EXPECT_EQ(f->surfid, 2 + plane);
    EXPECT_EQ(f->solid, 2 + body);
    const Gco_brep *b = static_cast<Gco_brep *>(target.data()[2 + body].entity);
    EXPECT_EQ(b->faceid[0], 2 + face);
    EXPECT_EQ(static_cast<Gco_edge *>(target.data()[k].entity)->curvid, 2 + curve);
}

// A body member that has a header but no data is carried with its header and
// lists, and what names it keeps naming it; a cleared record (a header of
// type 0) has nothing to carry and is left out. The move hands records over
// by the same numbering.
TEST_F(Block_copy, BodyMemberWithoutDataIsCarriedByCopyAndMove)
{
    for (bool move : {false, true}) {
        Test_block source, target;
        add_point(target, 0, 0, 0);
        int curve = add_point(source, 0, 0, 0);
        // The id is valid and the header says vertex, but there is no data behind it, so the copy
        // must decide by the header and not by the entity pointer.
        int vertex = source.add(GCO_VERTEX, nullptr);
        set_name(source, vertex, "V1");
        const int ends[2] = {vertex, vertex};
        int edge = source.add(GCO_EDGE, create_edge(GCO_CREATE_EDGE, curve, 0, nullptr, ends));
        int cleared = add_point(source, 0, 0, 0);
        // Clearing keeps the slot, so the records added next still get ids 4, 5 and 6, and the
        // numbering has a hole at 3 that the copy must close.
        clear_entity(source.data(), cleared);
        int plane = source.add(GCO_PLANE, create_plane(-1, 0, 0, 1, 0, nullptr, nullptr, nullptr));
        int face = source.add(GCO_FACE, make_face(-1, plane, {{edge, cleared}}));
        source.add(GCO_BSOLID, make_body({face}));
        // The cleared record is not in this list because clear_entity has already set its he_id to
        // -1. The body stays live and carries the others along.
        for (int i : {curve, vertex, edge, plane, face}) source.data()[i].he_id = -1;
        ASSERT_EQ(move ? copy_move_block_gco_block(&source.block, &target.block)
                       : copy_gco_block(&source.block, &target.block),
                  0);
        // Old ids 0 1 2 4 5 6 become 1 2 3 4 5 6; the cleared record 3 is gone.
        ASSERT_EQ(target.block.num_ents, 7) << (move ? "move" : "copy");
        const Gco_data &v = target.data()[2];
        ASSERT_NE(v.header, nullptr);
        EXPECT_EQ(v.header->entity_type, GCO_VERTEX);
        EXPECT_EQ(v.entity, nullptr);
        char *name = get_tag_attribute(target.data(), 2);
        EXPECT_STREQ(name, "V1");
        // The caller owns the string that get_tag_attribute returns and must release it.
        std::free(name);
        const Gco_edge *e = static_cast<Gco_edge *>(target.data()[3].entity);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->vertid[0], 2);
        EXPECT_EQ(e->vertid[1], 2);
        const Gco_face *f = static_cast<Gco_face *>(target.data()[5].entity);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->edgeptr[0], 3);
        // An edge that was left out becomes 0 here and not -1 as in the ditto test. Entries carry
        // a sign, so -1 would read as edge 1 taken backwards.
        EXPECT_EQ(f->edgeptr[1], 0);
    }
}

// A cross hatch holds ids in two places, the entity list and the pcurve graphics, and both must
// follow the curve from 0 to 1. A copy that left either alone would still show 0.
TEST_F(Block_copy, CrossHatchIdsAreRenumberedLikeDimensionIds)
{
    Test_block source, target;
    add_point(target, 0, 0, 0);
    int curve = add_point(source, 0, 0, 0);
    Gco_xhatch *x = create_xhatch(0);
    x->nents = 1;
    x->ent_list = static_cast<int *>(std::malloc(sizeof(int)));
    x->ent_list[0] = curve;
    x->ngraphics = 1;
    x->graphics = static_cast<Gco_dim_graphic **>(std::calloc(1, sizeof(Gco_dim_graphic *)));
    x->graphics[0] = static_cast<Gco_dim_graphic *>(std::calloc(1, sizeof(Gco_dim_graphic)));
    x->graphics[0]->sub_type = DIM_GRAPHIC_PCURVE;
    x->graphics[0]->dim_graphics.dim_pcurve = curve;
    source.add(GCO_XHATCH, x);
    ASSERT_EQ(copy_gco_block(&source.block, &target.block), 0);
    const Gco_xhatch *copy = static_cast<Gco_xhatch *>(target.data()[2].entity);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->ent_list[0], 1);
    EXPECT_EQ(copy->graphics[0]->dim_graphics.dim_pcurve, 1);
}

// The source holds named 0, gone 1 and the dimension 2. As gone is not live, named becomes 1 and
// the dimension 2 in the target.
TEST_F(Block_copy, AttributeIdsFollowTheirRules)
{
    Test_block source, target;
    add_point(target, 0, 0, 0);
    int named = add_point(source, 0, 0, 0);
    int gone = add_point(source, 0, 0, 0);
    source.data()[gone].he_id = -1;
    int dim = source.add(GCO_DIMENSION2, create_dimension2(0));
    Gco_attributes *list = create_attributes(GCO_CREATE_ATTRIBUTES, 4, 60010, 'u', "REF", 'i', 1, named, 30311, 'u',
                                             "OWNER", 'i', 1, named, 30301, 'u', "A", 'i', 1, named, 30301, 'u', "B",
                                             'i', 1, gone);
    add_entity_attributes(source.data(), dim, list);
    // The list is freed before the block copy runs, so the dimension must hold its own attributes
    // by then.
    free_attributes(&list);
    ASSERT_EQ(copy_gco_block(&source.block, &target.block), 0);
    const Gco_attributes *a = target.data()[2].attributes;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->records[0].values[0].i, 1);     // 60010 renumbered
    EXPECT_EQ(a->records[1].values[0].i, 1);     // 30311 renumbered
    EXPECT_EQ(a->records[2].values[0].i, 1);     // 30301 renumbered
    // Unlike a ditto's detail, which becomes -1 when its record is left out, this attribute value
    // is left as it was.
    EXPECT_EQ(a->records[3].values[0].i, gone);  // 30301 of an entity not copied keeps its value
}

// The datums of a dimension2 that a copied sketch names are renumbered with
// the block; a dimension2 that no sketch names keeps its datums' ids.
TEST_F(Block_copy, SketchDimensionDatumsAreRenumbered)
{
    Test_block source, target;
    add_point(target, 0, 0, 0);
    int p = add_point(source, 0, 0, 0);
    // Builds a dimension with one datum that names the given id and returns the dimension's own
    // id. Both dimensions point at the same p, so the sketch is the only thing that sets them
    // apart.
    auto dimension_with_datum = [&](int id) {
        Gco_dimension2 *d = create_dimension2(0);
        d->ndatum = 1;
        d->datum = static_cast<Gco_dim_datum **>(std::calloc(1, sizeof(Gco_dim_datum *)));
        d->datum[0] = static_cast<Gco_dim_datum *>(std::calloc(1, sizeof(Gco_dim_datum)));
        d->datum[0]->he_id = id;
        return source.add(GCO_DIMENSION2, d);
    };
    int named = dimension_with_datum(p);
    int unnamed = dimension_with_datum(p);
    const int dims[1] = {named}, links[1] = {p};
    const double frame[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    source.add(GCO_SKETCH, create_sketch(3400, frame, 0, nullptr, 0, nullptr, 1, dims, links));
    ASSERT_EQ(copy_gco_block(&source.block, &target.block), 0);
    const Gco_dimension2 *a = static_cast<Gco_dimension2 *>(target.data()[1 + named].entity);
    const Gco_dimension2 *b = static_cast<Gco_dimension2 *>(target.data()[1 + unnamed].entity);
    ASSERT_TRUE(a && a->datum && b && b->datum);
    EXPECT_EQ(a->datum[0]->he_id, 1 + p);
    // Here p is 0: the datum of the named dimension moves to 1, while this one still reads 0
    // although p has moved.
    EXPECT_EQ(b->datum[0]->he_id, p);
    const Gco_sketch *k = static_cast<Gco_sketch *>(target.data()[4].entity);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->dim_ids[0], 1 + named);
    EXPECT_EQ(k->dim_links[0], 1 + p);
}

TEST_F(Block_copy, GroupKeepsItsAllocatedLengthInStep)
{
    Test_block source, target;
    add_point(target, 0, 0, 0);
    int p = add_point(source, 0, 0, 0, 'g');
    const int ids[1] = {p};
    int group = source.add(GCO_GROUP, create_detail(GCO_CREATE_GROUP, 1, ids));
    // The 50 is deliberately far from the one id in the group. The copy must write a NUM_ALLOC
    // that fits its own list and not carry this number over.
    set_num_alloc(source.data(), group, 50);
    ASSERT_EQ(copy_gco_block(&source.block, &target.block), 0);
    const Gco_detail *g = static_cast<Gco_detail *>(target.data()[2].entity);
    EXPECT_EQ(g->gco_type, GCO_GROUP);
    EXPECT_EQ(g->gco_ids[0], 1);
    // Starts at -1 so that a missing attribute fails the check below.
    int alloc = -1;
    get_num_alloc(target.data(), 2, &alloc);
    EXPECT_EQ(alloc, 1);
}

TEST(BlockFree, ReleasesEverythingOrNothing)
{
    {
        Scoped_env keep("KS_DONT_FREE_BLOCK", "1");
        reset_gco_state();  // the switch is read at the start of a run
        Test_block b;
        add_point(b, 1, 1, 1);
        // A plain struct copy, so it holds the same gco_data pointer and shows whether the call
        // replaced or cleared it.
        GCO_block_struct before = b.block;
        EXPECT_EQ(free_gco_block(&b.block), 0);
        EXPECT_EQ(b.block.gco_data, before.gco_data);
        EXPECT_EQ(b.block.num_ents, before.num_ents);
        EXPECT_EQ(b.block.nalloc, before.nalloc);
    }
    Scoped_env unset("KS_DONT_FREE_BLOCK", nullptr);
    // A second reset is needed: without it the run would still use the switch value read in the
    // block above, and nothing would be freed.
    reset_gco_state();
    // Built by hand instead of with Test_block, because free_gco_block is to release everything,
    // the record array included.
    GCO_block_struct block{nullptr, 0, 0, 1};
    ASSERT_EQ(grow_gco_data(&block, 3), 0);
    block.gco_data[0].he_id = 0;
    block.gco_data[0].header = create_entity_header(600, GCO_POINT, 1, 'm', 'y', 'y', 'n');
    block.gco_data[0].entity = create_point(GCO_CREATE_POINT, 1.0, 2.0, 3.0);
    block.num_ents = 1;
    // A record left beyond num_ents (by a builder stopped before raising it) is the block's too.
    block.gco_data[2].header = create_entity_header(600, GCO_POINT, 1, 'm', 'y', 'y', 'n');
    EXPECT_EQ(free_gco_block(&block), 0);
    EXPECT_EQ(block.gco_data, nullptr);
    EXPECT_EQ(block.num_ents, 0);
    EXPECT_EQ(block.nalloc, 0);
}

}  // namespace
