// Relimited edges resolved to faces through the local solids of a smart
// solid: the local-solid table lookups, the position-code order of a local
// solid's faces, each relimitation type's selection (runs of faces on one
// support, face maps, sweep ends, picks, transformations, links), and the
// references that name nothing: damaged forms, numbers beyond the faces.
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "catia4/read/cat_features.h"
#include "catia4/read/cat_solids.h"
#include "tests/catia4/read/cat_read_fixture.h"
#include "tests/support/cat_env.h"
#include "tests/support/cat_feature_builder.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

namespace {

int index_address(int index)
{
    return (index - 1) * 8;
}

// The count is read through its address after the call has set it.
std::vector<int> taken(int *faces, const int *n)
{
    std::vector<int> out;
    if (faces && *n > 0) out.assign(faces, faces + *n);
    std::free(faces);
    return out;
}

// A smart solid of one step, the lone primitive A, whose local solid's
// volume holds the faces [cylinder, P1a, P1b, P2] in position-code order,
// stored in the links as [P2, P1b, cylinder, P1a] with codes 3, 2, 0, 1:
// the types that do not sort see that link order.
// A carries the face map and sweep angles a case asks for; R is an element
// whose link 1 names the first face (type 30), X a subtype-106 primitive
// whose link-1 element lists the faces (link n is face n).
struct Smart_fixture {
    Cat_model_image m = cat_new_model("SMART");
    Cat_elem_ref solid{}, prim{}, local{}, volume{}, link_select{}, skin_prim{}, skin{};
    Cat_elem_ref cyl{}, p1a{}, p1b{}, p2{};

    // supportless: the cylinder face names no support element.
    explicit Smart_fixture(const std::vector<Cat_subrecord> &prim_subrecords = {}, int mvs = 0,
                           bool supportless = false)
    {
        m = cat_new_model("SMART", mvs);
        const Cat_elem_ref plane1 = cat_add_plane_element(m, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
        const Cat_elem_ref plane2 = cat_add_plane_element(m, {0, 0, 5}, {1, 0, 0}, {0, 1, 0});
        Cat_patch_grid grid{1, 1, {Cat_patch{2, 2, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}};
        const Cat_elem_ref surface = cat_add_surface_element(m, grid);
        cyl = cat_add_face_element(m, supportless ? 0 : surface.index, {});
        p1a = cat_add_face_element(m, plane1.index, {});
        p1b = cat_add_face_element(m, plane1.index, {});
        p2 = cat_add_face_element(m, plane2.index, {});
        volume = cat_add_local_volume(m, {p2.index, p1b.index, cyl.index, p1a.index},
                                      {{3, {1}}, {2, {2}}, {0, {3}}, {1, {4}}});
        prim = cat_add_feature_primitive(m, 3, {}, prim_subrecords);
        solid = cat_add_csg_solid(m, {1}, {prim.index});
        local = cat_add_local_solid(m, {1}, {volume.index});
        const Cat_elem_ref first = cat_add_element(m, 17, 0, 2);
        cat_set_local_solid_ring(m, solid.index, {first.index, local.index});
        const Cat_elem_ref list = cat_add_element(m, 0, 0, 4);
        for (int k = 0; k < 4; ++k)
            cat_set_link(m, list.index, k + 1, std::vector<int>{cyl.index, p1a.index, p1b.index, p2.index}[k]);
        link_select = cat_add_feature_primitive(m, 106, {list.index}, {});
        skin = cat_add_skin_element(m, {p2.index, cyl.index});
        skin_prim = cat_add_feature_primitive(m, 3, {skin.index}, {});
        cat_set_master_workspace(m, cat_add_workspace(m, {{solid.index}}));
    }
};

// A solid of the history (1: Union p1 p2), (2: Fillet -1 fillet) with one
// local solid of the same history in its ring; flags, when given, go into
// the top byte of the local solid's DATA pointer (INDEX word 5).
struct Fillet_local_model {
    Cat_model_image m = cat_new_model("FILLET LOCAL");
    Cat_elem_ref p1{}, p2{}, fillet{}, solid{}, local{};

    explicit Fillet_local_model(uint32_t flags = 0)
    {
        p1 = cat_add_feature_primitive(m, 3, {}, {});
        p2 = cat_add_feature_primitive(m, 3, {}, {});
        fillet = cat_add_feature_primitive(m, 26, {}, {});
        const std::vector<int> items = {cat_csg_op(11), cat_csg_op(1), 1, 2, 3};
        solid = cat_add_csg_solid(m, items, {p1.index, p2.index, fillet.index});
        local = cat_add_local_solid(m, items, {});
        if (flags) cat_set_index_word(m, local.index, 5, flags << 24 | static_cast<uint32_t>(local.element));
        const Cat_elem_ref first = cat_add_element(m, 17, 0, 2);
        cat_set_local_solid_ring(m, solid.index, {first.index, local.index});
        cat_set_master_workspace(m, cat_add_workspace(m, {{solid.index}}));
    }
};

class Relimited_test : public Cat_read_fixture {
protected:
    // Opens the fixture's model and builds the solid's local-solid table.
    void open_smart(const Smart_fixture &f) { open_solid(f.m, f.solid.element); }
    // Opens a model and builds the local-solid table of its solid.
    void open_solid(const Cat_model_image &m, int solid)
    {
        open_progress("relimited.log", false);
        ASSERT_EQ(open_model(write_model("smart.model", m)), 0);
        int updated = 0, status = 0;
        build_local_solid_table(1, solid, &updated, &status);
        ASSERT_EQ(status, 0);
    }
    void TearDown() override
    {
        free_local_solid_tables();
        Cat_read_fixture::TearDown();
    }
    // The elements that a reference to the fixture's primitive resolves to.
    std::vector<int> resolve_prim(const Smart_fixture &f, int type, int number, int *ier)
    {
        int n = -1;
        return taken(resolve_relimited_edge(type, number, index_address(f.prim.index), &n, ier), &n);
    }
    // The fixture's faces by number: 0 cyl, 1 P1a, 2 P1b, 3 P2.
    static std::vector<int> faces_of(const Smart_fixture &f, const std::vector<int> &which)
    {
        const int faces[4] = {f.cyl.element, f.p1a.element, f.p1b.element, f.p2.element};
        std::vector<int> out;
        for (int k : which) out.push_back(faces[k]);
        return out;
    }
};

TEST_F(Relimited_test, LocalSolidOfAPrimitiveAndItsFacesInPositionOrder)
{
    const Smart_fixture f;
    open_smart(f);
    int partner = -1, result = -1, link_type = -1;
    EXPECT_EQ(find_local_solid_index(f.prim.element, &partner, &result, &link_type), f.local.element);
    EXPECT_NE(link_type, RELIM_SKIN);
    EXPECT_EQ(result, 0);
    // A primitive outside the table whose first link is a skin stands for it.
    EXPECT_EQ(find_local_solid_index(f.skin_prim.element, &partner, &result, &link_type), f.skin.element);
    EXPECT_EQ(link_type, RELIM_SKIN);
    // The current operand: the other operand's local solid.
    csg_step_position = 0;
    csg_operand_ordinal = 2;
    EXPECT_EQ(find_local_solid_index(0, &partner, &result, &link_type), f.local.element);
    EXPECT_EQ(partner, 0);

    int n = 0, *codes = nullptr, ier = 0;
    std::vector<int> faces = taken(get_local_solid_faces(f.local.element, 1, &n, &codes, &ier), &n);
    EXPECT_EQ(ier, 0);
    EXPECT_EQ(faces, (std::vector<int>{index_address(f.cyl.index), index_address(f.p1a.index),
                                       index_address(f.p1b.index), index_address(f.p2.index)}));
    EXPECT_EQ(std::vector<int>(codes, codes + n), (std::vector<int>{0, 1, 2, 3}));
    std::free(codes);

    // The order is a selection sort: equal codes do not keep their order.
    int list[3] = {1, 2, 3}, keys[3] = {1, 1, 0};
    sort_faces_by_position(list, keys, 3);
    EXPECT_EQ(std::vector<int>(list, list + 3), (std::vector<int>{3, 2, 1}));
}

TEST_F(Relimited_test, FilletPrimitiveTakesTheLocalSolidOfItsResult)
{
    // (1: Union p1 p2), (2: Fillet -1 fillet): the one local solid matches
    // both steps, so it holds the fillet's result; the fillet has none of
    // its own.
    const Fillet_local_model f;
    open_solid(f.m, f.solid.element);
    int partner = -1, result = -1, link_type = -1;
    EXPECT_EQ(find_local_solid_index(f.fillet.element, &partner, &result, &link_type), f.local.element);
    EXPECT_EQ(result, f.local.element);
    EXPECT_EQ(partner, 0);
    // The union's operands keep no record.
    EXPECT_EQ(find_local_solid_index(f.p1.element, &partner, &result, &link_type), 0);
}

TEST_F(Relimited_test, FlaggedLocalSolidPointerIsMaskedUnderTheFullDataSwitch)
{
    // The local solid of the fillet test, its DATA pointer carrying a flag
    // byte on top: under KS_QRN_FULL_DRA its number is the low 24 bits and
    // it holds the fillet's result; without it the whole word names no
    // element and the ring gives no local solid.
    for (bool masked : {true, false}) {
        SCOPED_TRACE(masked ? "masked" : "whole");
        std::optional<Scoped_cat_env> dra;
        if (masked) dra.emplace("KS_QRN_FULL_DRA", "1");
        const Fillet_local_model f(0x01);
        open_solid(f.m, f.solid.element);
        int partner = -1, result = -1, link_type = -1;
        EXPECT_EQ(find_local_solid_index(f.fillet.element, &partner, &result, &link_type),
                  masked ? f.local.element : 0);
        free_local_solid_tables();
        end_cat_read();
    }
}

TEST_F(Relimited_test, EachTypeSelectsItsFaces)
{
    const double pi = 3.141592653589793;
    struct Case {
        const char *name;
        std::vector<Cat_subrecord> prim_subrecords;
        int type, number;
        std::vector<int> faces;   // 0 cyl, 1 P1a, 2 P1b, 3 P2
        int ier;   // -7: left as the caller set it
    };
    const std::vector<Case> cases = {
        {"runs of a support", {}, 1, 2, {2}, 0},
        {"type 10 starts runs on planes only", {}, 10, 2, {3}, 0},
        {"type 2 without a map adds two", {}, 2, 1, {0}, 0},
        {"type 6 without a map adds two", {}, 6, 0, {2}, 0},
        {"type 7 without a map adds two", {}, 7, 1, {3}, 0},
        {"a face map row selects directly", {cat_face_map_subrecord({{2, 1, 2}})}, 2, 1, {2}, 0},
        {"a face map without the row", {cat_face_map_subrecord({{2, 5, 2}})}, 2, 1, {3}, 0},
        {"half-turn sweep adds its two ends", {cat_sweep_angle_subrecord(0, pi, 0)}, 5, 1, {0}, 0},
        {"full-turn sweep keeps the number", {cat_sweep_angle_subrecord(0, 2 * pi, 0)}, 5, 1, {3}, 0},
        {"type 41 takes face n", {}, 41, 2, {1}, 0},
        {"transformation takes remaining face n", {}, 80, 4, {1}, -7},
        {"transformation beyond its faces", {}, 80, 5, {}, 10},
        {"more than the local solid has", {}, 1, 9, {}, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        free_local_solid_tables();
        const Smart_fixture f(c.prim_subrecords);
        open_smart(f);
        int ier = -7;
        EXPECT_EQ(resolve_prim(f, c.type, c.number, &ier), faces_of(f, c.faces));
        EXPECT_EQ(ier, c.ier);
    }
    const std::string text = progress_text();
    EXPECT_TRUE(contains(text, "ERROR  : Local solid")) << text;
    EXPECT_TRUE(contains(text, "has 4 faces wanted face 9\n")) << text;
    // A transformation short of faces says nothing.
    EXPECT_FALSE(contains(text, "Failed to find local solid for transformation")) << text;
}

TEST_F(Relimited_test, LookupCodesPassThrough)
{
    struct Case {
        const char *name;
        bool supportless;
        int type, number;
        std::vector<int> faces;   // 0 cyl, 1 P1a, 2 P1b, 3 P2
        int ier;
    };
    const std::vector<Case> cases = {
        {"a face without support in the runs", true, 10, 2, {3}, CAT_IER_BROKEN},
        {"a face without support after the run", true, 1, 2, {2}, CAT_IER_BROKEN},
        {"picks of a feature without pick table", false, 14, 1, {}, -5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        free_local_solid_tables();
        const Smart_fixture f({}, 0, c.supportless);
        open_smart(f);
        int ier = -7;
        EXPECT_EQ(resolve_prim(f, c.type, c.number, &ier), faces_of(f, c.faces));
        EXPECT_EQ(ier, c.ier);
    }
}

TEST_F(Relimited_test, ReferencesThroughLinksAndUnknownTypes)
{
    Smart_fixture f;
    // A relimited edge at link 4 of an element that names the fixture's
    // primitive with type 10, number 2.
    const Cat_elem_ref inner = cat_add_relimited_edge(f.m, 10, 2, f.prim.index);
    const Cat_elem_ref holder = cat_add_element(f.m, 0, 0, 4);
    cat_set_link(f.m, holder.index, 1, f.cyl.index);
    cat_set_link(f.m, holder.index, 4, inner.index);
    open_smart(f);
    int n = 0, ier = 0;
    EXPECT_EQ(taken(resolve_relimited_edge(61, 2, index_address(holder.index), &n, &ier), &n),
              std::vector<int>{f.p2.element});
    EXPECT_EQ(taken(resolve_relimited_edge(61, 5, index_address(holder.index), &n, &ier), &n), std::vector<int>{});
    EXPECT_EQ(taken(resolve_relimited_edge(30, 1, index_address(holder.index), &n, &ier), &n),
              std::vector<int>{f.cyl.element});
    // Subtype 106 selects link n of its link-1 element, whatever the type.
    EXPECT_EQ(taken(resolve_relimited_edge(30, 3, index_address(f.link_select.index), &n, &ier), &n),
              std::vector<int>{f.p1b.element});
    // A primitive standing on a skin selects the skin's faces directly.
    EXPECT_EQ(taken(resolve_relimited_edge(1, 2, index_address(f.skin_prim.index), &n, &ier), &n),
              std::vector<int>{f.cyl.element});
    // An unknown type is named, then resolved as the default types.
    ier = 3;
    EXPECT_EQ(taken(resolve_relimited_edge(99, 1, index_address(f.prim.index), &n, &ier), &n),
              std::vector<int>{f.p2.element});
    EXPECT_EQ(ier, 0);
    // An element the table does not know.
    EXPECT_EQ(taken(resolve_relimited_edge(1, 1, index_address(holder.index), &n, &ier), &n), std::vector<int>{});
    EXPECT_EQ(ier, 2);
    const std::string text = progress_text();
    EXPECT_TRUE(contains(text, "Error: Unknown type 99 for relimited edge " +
                                   std::to_string(index_address(f.prim.index) / 8 + 1) + "\n"))
        << text;
    EXPECT_TRUE(contains(text, "ERROR  : Failed to find local solid\n")) << text;
}

TEST_F(Relimited_test, PicksSelectByTheirPlaceInThePickTable)
{
    struct Case {
        const char *name;
        int type, number;
        std::vector<int> faces;
    };
    // Picks (kind, number): (2, 1), (3, 1), (2, 2), (3, 2): the candidate
    // faces are the local solid's in position order.
    const std::vector<Case> cases = {
        {"primary pick number", 14, 2, {2}},
        {"secondary running count", 15, 2, {3}},
        {"pick count plus number", 16, -2, {1}},
        {"pick beyond the candidates", 16, 1, {}},
        {"no such pick", 72, 7, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        free_local_solid_tables();
        const Smart_fixture f({cat_edge_pick_table(4, {{2, 1, 0, 2, 1, 0}, {3, 1, 0, 3, 1, 0}, {2, 2, 0, 2, 2, 0}, {3, 2, 0, 3, 2, 0}})});
        open_smart(f);
        const int faces[4] = {f.cyl.element, f.p1a.element, f.p1b.element, f.p2.element};
        std::vector<int> want;
        for (int k : c.faces) want.push_back(faces[k]);
        int n = 0, ier = 9;
        EXPECT_EQ(taken(resolve_relimited_edge(c.type, c.number, index_address(f.prim.index), &n, &ier), &n), want);
        EXPECT_EQ(ier, 0);
    }
}

TEST_F(Relimited_test, RelimitedEdgeForms)
{
    Smart_fixture f;
    const Cat_elem_ref short_form = cat_add_relimited_edge(f.m, 13, 1, f.prim.index);
    const Cat_elem_ref long_form = cat_add_relimited_edge(f.m, 72, 3, f.prim.index, true);
    const Cat_elem_ref bad_count = cat_add_element(f.m, 36, 0, 2, {cat_halves_subrecord(190, {0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})});
    const Cat_elem_ref without = cat_add_element(f.m, 36, 0, 2, {cat_halves_subrecord(3, {0})});
    open_smart(f);
    struct Case {
        int index, code, type, number, referenced;
    };
    const Case cases[] = {
        {short_form.index, 0, 13, 1, index_address(f.prim.index)},
        {long_form.index, 0, 72, 3, index_address(f.prim.index)},
        {bad_count.index, 3, 0, 0, -1},
        {without.index, 2, 0, 0, -1},
        {f.prim.index, 1, 0, 0, -1},
    };
    for (const Case &c : cases) {
        int type = -5, number = -5, referenced = -5;
        EXPECT_EQ(read_relimited_edge(index_address(c.index), &type, &number, &referenced), c.code) << c.index;
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(referenced, c.referenced);
    }
    const std::string text = progress_text();
    EXPECT_TRUE(contains(text, "Error: Unrecognized subrecord for relimited edge")) << text;
    EXPECT_TRUE(contains(text, "Error: Failed to get subrecord for relimited edge")) << text;
    EXPECT_TRUE(contains(text, "Error: Failed to get relimited edge from entity")) << text;
}

}  // namespace
