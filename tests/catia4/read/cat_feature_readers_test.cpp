// The feature readers of smart CSG solids on builder models: the thickness
// and shell queries in both real forms, the fillet, chamfer, draft, shell,
// thickness, transform and until readers called as the primitive dispatch
// calls them, damaged feature data, and the division of fillet, chamfer
// and thickness operations on a history built in place.
#include <cmath>
#include <cstdlib>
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

// Twelve numbers make a placement: three rows of the matrix, then the translation in the last
// three places.
const double IDENTITY[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// Readers here write into three shared places: the block, the map from elements to block ids, and
// the run-wide fillet and chamfer list. open prepares the first two for each model, SetUp and
// TearDown empty the list, and call runs a reader with the arguments they have in common. Tests
// that look at the list's head inside a loop must empty it themselves between passes.
class Feature_reader_test : public Cat_read_fixture {
protected:
    std::vector<int> gco_ids;

    void SetUp() override
    {
        Cat_read_fixture::SetUp();
        free_fillet_chamfer_records();
    }
    // The list is freed before the base fixture takes its own state down.
    void TearDown() override
    {
        free_fillet_chamfer_records();
        Cat_read_fixture::TearDown();
    }
    // Opens the model and gives the block room and an empty element map.
    void open(const Cat_model_image &m, const std::string &name)
    {
        open_progress(name + ".log", false);
        ASSERT_EQ(open_model(write_model(name + ".model", m)), 0);
        // The size comes from the length of the model's data, not from a count of elements. A
        // length of 800 gives 102, so the map has 103 entries.
        const size_t elements = m.data.size() / 8 + 2;
        gco_ids.assign(elements + 1, -1);
        // Entry 0 is no element: it holds the map's size as a negative number, -102 in the example
        // above. The other entries start at -1, no entity yet.
        gco_ids[0] = -static_cast<int>(elements);
        ASSERT_EQ(grow_gco_data(&block, 100), 0);
        // Slot 0 stands for the solid's csol.
        block.num_ents = 1;
        // Has to follow the growth of the block, since it takes over the new size.
        cat_primitive_room = block.nalloc;
    }
    // Returns null for an id outside the block or a slot without a header, so a failed reader can
    // be checked without reading past the entities. It does not look at the entity type; the
    // caller must know that the id is a psol.
    const Gco_psol *psol(int id) const
    {
        if (id < 0 || id >= block.num_ents || !block.gco_data[id].header) return nullptr;
        return static_cast<const Gco_psol *>(block.gco_data[id].entity);
    }
    // Calls a reader of the block-taking form; the id it made or -1.
    template <typename Reader>
    int call(Reader reader, int element, int *ier)
    {
        int n = block.num_ents, id = -1;
        // The 7 is the number the made entity carries later as its he_id.
        reader(1, 7, element, IDENTITY, IDENTITY, gco_ids.data(), &block, &n, &id, ier);
        EXPECT_EQ(n, block.num_ents);
        return id < block.num_ents ? id : -1;
    }
};

// ---- thickness and shell queries ---------------------------------------------------------------

TEST_F(Feature_reader_test, ThicknessAndShellQueriesReadTheirSubrecord)
{
    for (int mvs = 0; mvs <= 1; ++mvs) {
        SCOPED_TRACE(mvs ? "MVS" : "AIX");
        Cat_model_image m = cat_new_model("QUERIES", mvs);
        const int thick = cat_add_feature_primitive(m, 40, {}, {cat_thickness_data({1.5, 2.25, -3.5}, mvs)}).element;
        const int shell = cat_add_feature_primitive(m, 32, {}, {cat_shell_data(2.0, 0.5, {}, mvs)}).element;
        const int bare = cat_add_feature_primitive(m, 40, {}, {}).element;
        // A count that promises more offsets than the sub-record holds.
        const int past = cat_add_feature_primitive(m, 40, {}, {cat_thickness_data({1.0, 2.0}, mvs, 3)}).element;
        open(m, mvs ? "queries_mvs" : "queries_aix");
        // The queries take their inputs by address, so even constants need a variable.
        const int model = 1;
        int count = -1, ier = -1;
        girsec(&model, &thick, &count, &ier);
        EXPECT_EQ(ier, 0);
        EXPECT_EQ(count, 3);
        // The 9s cannot come from the record, so a value left unwritten would show.
        double offsets[3] = {9, 9, 9};
        int stacks[3] = {0, 0, 0}, propagation = 0;
        girseg(&model, &thick, &count, &propagation, offsets, stacks, &ier);
        EXPECT_EQ(ier, 0);
        EXPECT_EQ(propagation, 1);
        EXPECT_EQ(offsets[0], 1.5);
        EXPECT_EQ(offsets[1], 2.25);
        EXPECT_EQ(offsets[2], -3.5);
        EXPECT_EQ(stacks[2], -1);
        // The record has three offsets, and asking for two is refused. The offsets asked for are
        // set to 0, so 1.5 and 2.25 from the call before do not linger.
        const int two = 2;
        girseg(&model, &thick, &two, &propagation, offsets, stacks, &ier);
        EXPECT_EQ(ier, 1);
        EXPECT_EQ(offsets[0], 0.0);
        EXPECT_EQ(offsets[1], 0.0);
        // One element has no sub-record, the other promises three offsets and holds two. Both must
        // reset the count, which still stands at 3 from the good element.
        for (const int element : {bare, past}) {
            girsec(&model, &element, &count, &ier);
            EXPECT_EQ(ier, 1);
            EXPECT_EQ(count, 0);
        }
        double o1 = 0, o2 = 0;
        int value = -1;
        read_shell_offsets(&model, &shell, &o1, &o2, &value, &ier);
        EXPECT_EQ(ier, 0);
        EXPECT_EQ(o1, 2.0);
        EXPECT_EQ(o2, 0.5);
        EXPECT_EQ(value, 0);
        // On failure the first offset becomes 1.0, which looks like a real value, so callers have
        // to go by ier.
        read_shell_offsets(&model, &bare, &o1, &o2, &value, &ier);
        EXPECT_EQ(ier, 1);
        EXPECT_EQ(o1, 1.0);
        EXPECT_EQ(o2, 0.0);
        EXPECT_EQ(value, 0);
        free_block();
    }
}

// ---- fillets ----------------------------------------------------------------------------------

TEST_F(Feature_reader_test, FilletValuesGoToStacksNodeAndRecord)
{
    Cat_model_image m = cat_new_model("FILLET");
    const int fillet =
        cat_add_feature_primitive(m, 26, {}, {cat_fillet_data({{{2, 0, 2.0}}, {{2, 0, 3.0}}, {{2, 0, 4.0}}}, 0)})
            .element;
    // Items without a radius and long items among them: radii in file
    // order, then the long items' further values.
    const int mixed = cat_add_feature_primitive(
                          m, 26, {}, {cat_fillet_data({{{1, 2}, {9, 0, 6.0, 7.0, 8.0, 5}}, {{2, 0, 1.0}}}, 0)})
                          .element;
    open(m, "fillet");
    int radius = -1, number = -1, edge = -1, ier = -1;
    read_fillet_stacks(1, fillet, &radius, &number, &edge, &ier);
    ASSERT_EQ(ier, 0);
    // Copies a stack out and deletes it, so each handle can be read once. The argument gives the
    // element type, 0.0 for reals and 0 for integers, and must fit the stack, since the value is
    // written through a plain address. Positions count from 1.
    auto values = [](int stack, auto zero) {
        std::vector<decltype(zero)> out;
        int length = 0, count = 0, status = 0;
        cat_stack_info(&stack, &length, &count, &status);
        for (int n = 1; n <= count; ++n) {
            decltype(zero) v{};
            cat_stack_element(&stack, &n, &v, &status);
            out.push_back(v);
        }
        cat_stack_delete(&stack, &status);
        return out;
    };
    EXPECT_EQ(values(radius, 0.0), (std::vector<double>{2, 3, 4}));
    // One entry per group, holding the number of its items: three groups of one item each.
    EXPECT_EQ(values(number, 0), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(values(edge, 0), (std::vector<int>{2, 2, 2}));
    read_fillet_stacks(1, mixed, &radius, &number, &edge, &ier);
    ASSERT_EQ(ier, 0);
    // The first items with a radius give 6 and 1 in file order. The long item's remaining values
    // follow, and its 7, 8, 5 come out as 7, 5, 8.
    EXPECT_EQ(values(radius, 0.0), (std::vector<double>{6, 1, 7, 5, 8}));
    // The first group has two items, the second one. The radius stack has five entries here, so
    // the stacks need not be equally long.
    EXPECT_EQ(values(number, 0), (std::vector<int>{2, 1}));
    EXPECT_EQ(values(edge, 0), (std::vector<int>{1, 9}));

    const int id = call(read_feat_fillet, fillet, &ier);
    ASSERT_GT(id, 0) << progress_text();
    ASSERT_NE(psol(id), nullptr);
    EXPECT_EQ(psol(id)->kind, PSOL_FILLET);
    const auto *fill = static_cast<const Gco_pfill *>(psol(id)->data);
    // The record has room for one radius and takes the first of 2, 3 and 4. The others stay in the
    // node until the operation is divided.
    EXPECT_EQ(fill->param1.value, 2.0);
    EXPECT_STREQ(fill->param1.text, "2");
    EXPECT_EQ(block.gco_data[id].he_id, 7);
    const fillet_chamfer_node *node = fillet_chamfer_list;
    ASSERT_NE(node, nullptr);
    // This id links the node to its entity, and the later division searches the list by it.
    EXPECT_EQ(node->feature_id, id);
    EXPECT_EQ(node->nvalues, 3);
    EXPECT_EQ(node->nnumbers, 3);
    // The reader deletes the stacks it made, and only those.
    int length = 0, count = 0, status = 0;
    const int one = 1;
    cat_stack_info(&one, &length, &count, &status);
    // status starts at 0, so a nonzero value comes from the query: stack 1 no longer exists.
    EXPECT_NE(status, 0);
}

// A failed read leaves the block as it was but still leaves a node with zero counts in the list.
// The later pass therefore finds a node for the feature, although it has no values.
TEST_F(Feature_reader_test, DamagedFilletOrChamferMakesNoEntity)
{
    struct Case {
        const char *name;
        int subtype;
        std::vector<Cat_subrecord> subrecords;
        const char *message;
    };
    // Each message is a format string with exactly one %d, filled with the element number below.
    // The 40 claims forty groups where the data has one, and the item {1, 2} is too short to carry
    // a radius.
    const Case cases[] = {
        {"fillet without data", 26, {}, "ERROR  : 1 - reading fillet values for fillet %d\n"},
        {"fillet groups past the data", 26, {cat_fillet_data({{{2, 0, 1.0}}}, 0, 40)},
         "ERROR  : 1 - reading fillet values for fillet %d\n"},
        {"fillet without a radius", 26, {cat_fillet_data({{{1, 2}}}, 0)},
         "ERROR  : 1 - reading fillet values for fillet %d\n"},
        {"chamfer without data", 30, {}, "ERROR  : 1 - reading chamfer values for chamfer %d\n"},
        {"chamfer without a constraint", 30, {cat_chamfer_data({{}}, 0)},
         "ERROR  : 1 - reading chamfer values for chamfer %d\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Cat_model_image m = cat_new_model("DAMAGED");
        const int element = cat_add_feature_primitive(m, c.subtype, {}, c.subrecords).element;
        open(m, "damaged");
        const int before = block.num_ents;
        int ier = 0;
        // Both readers have the same signature, so one call serves the two subtypes.
        call(c.subtype == 26 ? read_feat_fillet : read_feat_chamfer, element, &ier);
        EXPECT_EQ(ier, 1);
        EXPECT_EQ(block.num_ents, before);
        char message[128];
        std::snprintf(message, sizeof message, c.message, element);
        EXPECT_TRUE(contains(progress_text(), message)) << progress_text();
        ASSERT_NE(fillet_chamfer_list, nullptr);
        EXPECT_EQ(fillet_chamfer_list->nvalues, 0);
        EXPECT_EQ(fillet_chamfer_list->nnumbers, 0);
        EXPECT_EQ(fillet_chamfer_list->nedges, 0);
        // The checks above look at the head of the list, which would otherwise still be the node
        // of the previous case.
        free_fillet_chamfer_records();
        free_block();
    }
}

// The code -99 is neither success nor the 1 of damaged data. Nothing may be added to the block,
// because the constant reader is to take the same element afterwards.
TEST_F(Feature_reader_test, VariableFilletEndsSoTheConstantReaderRuns)
{
    Cat_model_image m = cat_new_model("VARIABLE");
    const int fillet = cat_add_feature_primitive(m, 26, {}, {cat_fillet_data({{{2, 0, 2.0}}}, 0)}).element;
    open(m, "variable");
    const int before = block.num_ents;
    int ier = 0;
    call(read_feat_var_fillet, fillet, &ier);
    EXPECT_EQ(ier, -99);
    EXPECT_EQ(block.num_ents, before);
}

// ---- chamfers, drafts, shells ----------------------------------------------------------------------

TEST_F(Feature_reader_test, ChamferKindsFollowTheConstraints)
{
    struct Case {
        const char *name;
        std::vector<Cat_chamfer_constraint> constraints;
        int kind;
        double offset2, angle;   // of the first constraint in the record
    };
    // For {5, 2.0, 0.5} the second offset repeats the first, 2.0, and 0.5 is the angle. In the
    // mixed case the kind comes from the last constraint, 3, but the values from the first, so
    // offsets 2.0 and 3.0 stand beside an angle of 0.
    const Case cases[] = {
        {"single offset", {{22, 2.0, 2.0}}, 1, 2.0, 0.0},
        {"double offset", {{22, 2.0, 3.0}}, 2, 3.0, 0.0},
        {"offset and angle", {{5, 2.0, 0.5}}, 3, 2.0, 0.5},
        {"mixed: the last kind", {{22, 2.0, 3.0}, {5, 1.0, 0.25}}, 3, 3.0, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Cat_model_image m = cat_new_model("CHAMFER");
        const int element = cat_add_feature_primitive(m, 30, {}, {cat_chamfer_data({c.constraints}, 0)}).element;
        open(m, "chamfer");
        int ier = 0;
        const int id = call(read_feat_chamfer, element, &ier);
        ASSERT_GT(id, 0) << progress_text();
        const auto *chamfer = static_cast<const Gco_pchmf *>(psol(id)->data);
        EXPECT_EQ(psol(id)->kind, PSOL_CHAMFER);
        EXPECT_EQ(chamfer->int1, c.kind);
        EXPECT_EQ(chamfer->param1.value, 2.0);
        EXPECT_EQ(chamfer->param2.value, c.offset2);
        EXPECT_EQ(chamfer->param3.value, c.angle);
        const fillet_chamfer_node *node = fillet_chamfer_list;
        ASSERT_NE(node, nullptr);
        // The node keeps one value per constraint, while the record above keeps the first alone.
        ASSERT_EQ(node->nvalues, static_cast<int>(c.constraints.size()));
        const Cat_chamfer_constraint &last = c.constraints.back();
        EXPECT_EQ(node->offsets1[node->nvalues - 1], last.real1);
        // For type 22 the second real is an offset, so the angle has to be 0 and not that value.
        EXPECT_EQ(node->angles[node->nvalues - 1], last.type == 22 ? 0.0 : last.real2);
        free_fillet_chamfer_records();
        free_block();
    }
}

// The draft is made whatever its neutral element is, so a positive id does not mean success; the
// quality of the neutral shows in ier and in the log.
TEST_F(Feature_reader_test, DraftTakesItsAngleDirectionAndNeutralPlane)
{
    enum Neutral { PLANE, LINE, UNREADABLE_PLANE };
    struct Case {
        const char *name;
        Neutral neutral;
        bool warned;
        int ier;
    };
    // A plane whose block runs on into a continuation without a DATA
    // record: the read's own code is the draft's.
    const Case cases[] = {{"neutral plane", PLANE, false, 0},
                          {"neutral line", LINE, true, -1},
                          {"neutral plane not readable", UNREADABLE_PLANE, false, CAT_IER_NOT_FOUND}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Cat_model_image m = cat_new_model("DRAFT");
        int neutral = 0;
        if (c.neutral == PLANE) {
            neutral = cat_add_plane_element(m, {1, 2, 3}, {1, 0, 0}, {0, 1, 0}).index;
        } else if (c.neutral == LINE) {
            neutral = cat_add_line_element(m, {0, 0, 0}, {1, 0, 0}).index;
        } else {
            // The element has the type of a plane but just an ident sub-record, and its
            // continuation leads to an index record alone.
            neutral = cat_add_element(m, 4, 0, 2, {cat_ident_subrecord(m, "P")}).index;
            cat_set_continuation(m, neutral, cat_add_index_record(m, 0xF7, 0, 2));
        }
        const int draft =
            cat_add_feature_primitive(m, 28, {neutral}, {cat_draft_data({0, 0, 1}, 0.1, 0)}).element;
        open(m, "draft");
        // 99 is preset so that the 0 of the good case has to come from the reader.
        int ier = 99;
        const int id = call(read_feat_draft, draft, &ier);
        ASSERT_GT(id, 0) << progress_text();
        EXPECT_EQ(ier, c.ier) << progress_text();
        EXPECT_EQ(psol(id)->kind, PSOL_DRAFT);
        const auto *record = static_cast<const Gco_pdrft *>(psol(id)->data);
        // The angle's text is written with sixteen decimals.
        EXPECT_STREQ(record->param1.text, "0.1000000000000000");
        // vector2 holds the pull direction given in the draft data, vector1 the origin of the
        // neutral plane, here (1, 2, 3).
        EXPECT_EQ(record->finfo->vector2[2], 1.0);
        if (c.neutral == PLANE) {
            EXPECT_EQ(record->finfo->vector1[0], 1.0);
            EXPECT_EQ(record->finfo->vector1[2], 3.0);
        }
        // Comparing the two truth values checks both sides: the line's case must warn, and the
        // plane cases must not.
        EXPECT_EQ(contains(progress_text(), "WARNING: Draft neutral entity not plane"), c.warned) << progress_text();
        free_block();
    }
}

// The record takes the first offset. A second one that is not zero brings a warning, but neither
// an error code nor the loss of the shell.
TEST_F(Feature_reader_test, ShellWarnsOfASecondOffsetAndIsMade)
{
    for (const double offset2 : {0.0, 2.5}) {
        SCOPED_TRACE(offset2);
        Cat_model_image m = cat_new_model("SHELL");
        const int shell = cat_add_feature_primitive(m, 32, {}, {cat_shell_data(3.0, offset2, {}, 0)}).element;
        open(m, "shell");
        int ier = -1;
        const int id = call(read_feat_shell, shell, &ier);
        ASSERT_GT(id, 0) << progress_text();
        EXPECT_EQ(ier, 0);
        EXPECT_EQ(psol(id)->kind, PSOL_SHELL);
        EXPECT_EQ(static_cast<const Gco_pshll *>(psol(id)->data)->param1.value, 3.0);
        char warning[96];
        // 2.500000 is how the reader prints 2.5. The pass with offset 0 looks for the same text
        // and must not find it.
        std::snprintf(warning, sizeof warning, "WARNING : shell %d unsupported non-zero offset2 (2.500000)\n", shell);
        EXPECT_EQ(contains(progress_text(), warning), offset2 != 0.0) << progress_text();
        free_block();
    }
}

// The link holds the face's index, but the answer is its element number. Without a link the kind
// is 35 and the further value is reset from -1 to 0.
TEST_F(Feature_reader_test, SkinPrimitiveNamesItsLinkedElement)
{
    Cat_model_image m = cat_new_model("SKIN");
    const Cat_elem_ref face = cat_add_box(m, Cat_box_def{}).faces[0];
    const int linked = cat_add_feature_primitive(m, 106, {face.index}, {}).element;
    const int bare = cat_add_element(m, 232, 106, 0).element;
    open(m, "skin");
    int skin = -1, kind = -1, further = -1, ier = -1;
    get_skin_prim_ref(1, 7, linked, &skin, &kind, &further, &ier);
    EXPECT_EQ(ier, 0);
    EXPECT_EQ(kind, 6);
    EXPECT_EQ(skin, face.element);
    get_skin_prim_ref(1, 7, bare, &skin, &kind, &further, &ier);
    EXPECT_EQ(kind, 35);
    EXPECT_EQ(further, 0);
}

// ---- transforms and untils ------------------------------------------------------------------------

TEST_F(Feature_reader_test, TransformsBecomeUnitRowsScaleAndNumber)
{
    using Columns = std::array<std::array<double, 3>, 3>;
    const Columns unit{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    // These are columns, each of length 2, so the scale is 2. Row 0 gathers the first component of
    // each column, (0, -2, 0), and divides it by 2 to give (0, -1, 0).
    const Columns doubled{{{0, 2, 0}, {-2, 0, 0}, {0, 0, 2}}};
    const double mirrored[12] = {-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    struct Case {
        const char *name;
        bool data;
        int code;
        Columns columns;
        const double *placement;
        int kind, number;
        double scale;
        double row0[3];
        double translation[3];
    };
    // Fallback to the identity also drops the translation (4, 5, 6), with an unknown code as with
    // a zero matrix, though the number 3 is kept. A mirroring placement turns the number into -3
    // and leaves the rows alone. The mirror without a plane ends with a zero row and the number 1.
    const Case cases[] = {
        {"rotation scaled by 2", true, 2, doubled, IDENTITY, 1, 3, 2.0, {0, -1, 0}, {4, 5, 6}},
        {"translation", true, 1, unit, IDENTITY, 2, 3, 1.0, {1, 0, 0}, {4, 5, 6}},
        {"no data: identity", false, 0, unit, IDENTITY, -1, 1, 1.0, {1, 0, 0}, {0, 0, 0}},
        {"unknown code: identity", true, 3, doubled, IDENTITY, -1, 3, 1.0, {1, 0, 0}, {0, 0, 0}},
        {"zero matrix: identity", true, 2, Columns{}, IDENTITY, 1, 3, 1.0, {1, 0, 0}, {0, 0, 0}},
        {"mirroring placement", true, 1, unit, mirrored, 2, -3, 1.0, {1, 0, 0}, {4, 5, 6}},
        {"mirror without plane", true, 0, unit, mirrored, 4, 1, 1.0, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Cat_model_image m = cat_new_model("TRANSFORM");
        std::vector<Cat_subrecord> subrecords;
        // Without data the primitive has no sub-record at all, which is a different case from data
        // full of zeros.
        if (c.data) subrecords.push_back(cat_transform_data(3, c.code, c.columns, {4, 5, 6}, 0));
        const int transform = cat_add_feature_primitive(m, 44, {}, subrecords).element;
        open(m, "transform");
        int n = block.num_ents, ier = -1;
        // Unlike the readers run through call, this one gets the bare entity array and a count. It
        // fills the next slot and raises n, but cannot change the block's own count.
        read_feat_transform(1, 7, transform, c.placement, IDENTITY, gco_ids.data(), block.gco_data, &n, &ier);
        ASSERT_EQ(ier, 0);
        ASSERT_EQ(n, block.num_ents + 1);
        // The test takes the slot over itself; psol would refuse the id before the count has gone
        // up.
        const int id = block.num_ents++;
        EXPECT_EQ(block.gco_data[id].header->usage, 'g');
        ASSERT_EQ(psol(id)->kind, PSOL_TRANSFORM);
        const auto *t = static_cast<const Gco_ptransf *>(psol(id)->data);
        EXPECT_EQ(t->int1, c.kind);
        EXPECT_EQ(t->iparam1.value, c.number);
        // Number and text have to agree, sign included: -3 goes with "-3".
        EXPECT_EQ(std::to_string(c.number), t->iparam1.text);
        EXPECT_EQ(t->param1.value, c.scale);
        for (int k = 0; k < 3; ++k) {
            // The rows have been divided by the scale, so they get a tolerance; the translation is
            // passed through and must match exactly.
            EXPECT_NEAR(t->transform[k], c.row0[k], 1e-12) << k;
            EXPECT_EQ(t->transform[9 + k], c.translation[k]) << k;
        }
        free_block();
    }
}

// An until becomes no operation here: the faces it picks are written as parents into the record of
// the feature it limits.
TEST_F(Feature_reader_test, UntilPicksBecomeParentsOfTheLimitedFeature)
{
    Cat_model_image m = cat_new_model("UNTIL");
    const Cat_box_refs box = cat_add_box(m, Cat_box_def{});
    // Negative link values name the picked face itself at link -2 x value.
    const int until = cat_add_feature_primitive(m, 36,
                                                {0, box.faces[0].index, 0, box.faces[1].index, 0, box.faces[2].index},
                                                {cat_face_pick_table(3, {{4, 1, -1}, {4, 2, -2}, {4, 3, -3}})})
                          .element;
    open(m, "until");
    Gco_feature_info *info = create_feature_info(0);
    // Stands for the limited feature and has to be in the block before the until is read, since
    // the reader gets its id.
    Gco_psol *base = create_psol(GCO_CREATE_PSOL, PSOL_SHELL);
    base->data = create_pshll(GCO_CREATE_PSOL, info, 1.0, "1", 0.0, "0", 0, nullptr);
    free_feature_info(&info);
    const int base_id = store_feature_psol(&block, base, 7, 'n');
    ASSERT_GT(base_id, 0);
    int ier = -1;
    read_feat_until_parents(1, 7, until, IDENTITY, IDENTITY, gco_ids.data(), &block, base_id, &ier);
    EXPECT_EQ(ier, 0);
    // Looked up after the call, as the reader adds face entities to the block and parents to the
    // record.
    const Gco_feature_info *parents = feature_info_of(block.gco_data, base_id);
    ASSERT_EQ(parents->nfaces, 3) << progress_text();
    for (int k = 0; k < 3; ++k) {
        // Parents are ids of entities in the block, not CATIA element numbers, so each face must
        // have been made first.
        EXPECT_EQ(block.gco_data[parents->faces[k]].header->entity_type, GCO_FACE);
        EXPECT_EQ(parents->face_values[k], 0);
    }
}

// ---- history division on a csol built in place -----------------------------------------------------

// A block holding a csol and feature psols whose edges are made here.
struct History_block {
    GCO_block_struct block{nullptr, 0, 0, 1};
    // add does not check for room, so a test must stay within these 40 slots. EXPECT is used
    // because ASSERT cannot stand in a constructor.
    History_block() { EXPECT_EQ(grow_gco_data(&block, 40), 0); }
    ~History_block() { free_gco_block(&block); }
    int add(void *entity, int type)
    {
        const int id = block.num_ents++;
        block.gco_data[id].entity = entity;
        block.gco_data[id].header = create_entity_header(600, type, 1, 'm', 'y', 'y', 'n');
        return id;
    }
    // Points differ in x alone; the checks on division rest on shared vertex ids, not on
    // distances.
    int vertex(double x)
    {
        const double p[3] = {x, 0, 0};
        return add(create_vertex(2300, p, 0, 0, nullptr), GCO_VERTEX);
    }
    // Two edges touch when they are given the same vertex id.
    int edge(int v0, int v1)
    {
        const int v[2] = {v0, v1};
        return add(create_edge(2200, 0, 0, nullptr, v), GCO_EDGE);
    }
    // Fillets and chamfers get a record with the value 1 and the text "1". Tests use that text as
    // a mark: if it is still there, the pass did not write to the operation.
    int feature(int kind, const std::vector<int> &edges)
    {
        const double zero[3] = {0, 0, 0};
        Gco_feature_info *info = create_feature_info(GCO_CREATE_PSOL, 0, static_cast<int>(edges.size()), edges.data(),
                                                     0, nullptr, nullptr, zero, zero, zero);
        Gco_psol *p = create_psol(GCO_CREATE_PSOL, kind);
        if (kind == PSOL_FILLET) p->data = create_pfill(GCO_CREATE_PSOL, info, 1.0, "1");
        if (kind == PSOL_CHAMFER) p->data = create_pchmf(GCO_CREATE_PSOL, info, 1, 1.0, "1", 1.0, "1", 0.0, "0");
        free_feature_info(&info);
        return add(p, GCO_PSOL);
    }
    // Nodes come as triples of an operation and two operands. An operand from 0 up is an entity
    // id, a negative one names a node: -1 is node 0, -2 is node 1. Twelve numbers thus make four
    // nodes, and the node values all start at 0.
    int csol(const std::vector<int> &nodes)
    {
        const int count = static_cast<int>(nodes.size() / 3);
        const std::vector<int> values(static_cast<size_t>(count), 0);
        return add(create_csol(2800, count, nodes.data(), values.data()), GCO_CSOL);
    }
    const Gco_csol *history(int id) const { return static_cast<const Gco_csol *>(block.gco_data[id].entity); }
    Gco_feature_info *info(int id) { return feature_info_of(block.gco_data, id); }
};

// Fills the node as a fillet read from a model would leave it, with the number 1 for each radius.
// The arrays belong to the node from then on, and a test frees them by emptying the list.
fillet_chamfer_node *fillet_node(int feature, const std::vector<double> &radii)
{
    fillet_chamfer_node *node = append_fillet_chamfer_node(1, feature);
    const size_t n = radii.size();
    node->nvalues = node->nnumbers = static_cast<int>(n);
    node->radii = static_cast<double *>(std::malloc(sizeof(double) * n));
    node->numbers = static_cast<int *>(std::malloc(sizeof(int) * n));
    for (size_t k = 0; k < n; ++k) {
        node->radii[k] = radii[k];
        node->numbers[k] = 1;
    }
    return node;
}

// Needs no CATIA model, as the history is built in memory. The list and the debug level are global
// and are reset here, so this also happens when a test stops early.
class History_test : public Progress_fixture {
protected:
    void TearDown() override
    {
        free_fillet_chamfer_records();
        cat_debug_level = 0;
        Progress_fixture::TearDown();
    }
};

// One fillet with radii 3 and 5 becomes two operations in a row. The edges are shared out between
// them, and the nodes behind the new one have to be renumbered.
TEST_F(History_test, FilletOfTwoRadiiIsDividedAndLaterReferencesMove)
{
    open_progress("divide.log", false);
    cat_debug_level = 21;
    gco_progress_globals.debug = 1;
    History_block h;
    // e0 and e1 picked; e2 touches e1, e3 touches nothing.
    const int a = h.vertex(0), b = h.vertex(1), c = h.vertex(2), d = h.vertex(3), e = h.vertex(4), f = h.vertex(5);
    const int e0 = h.edge(a, b), e1 = h.edge(c, d), e2 = h.edge(d, e), e3 = h.edge(f, f);
    const int fillet = h.feature(PSOL_FILLET, {e0, e1, e2, e3});
    const int base = h.feature(PSOL_FILLET, {});
    // Node 1 is the fillet; node 2 refers to it, node 3 to node 0 and 2.
    const int csol = h.csol({1, base, base, 11, -1, fillet, 1, -2, base, 3, -1, -3});
    // Two radii with the number 1 each belong to the first two edges: 3 to e0 and 5 to e1.
    fillet_node(fillet, {3, 5});
    const int before = h.block.num_ents;
    int ier = -1;
    post_process_fillets_chamfers(&h.block, csol, &ier);
    EXPECT_EQ(ier, 0);
    ASSERT_EQ(h.block.num_ents, before + 1);
    // The copy is the single new entity, so its id is the count from before the pass.
    const int copy = before;
    const Gco_csol *s = h.history(csol);
    ASSERT_EQ(s->count, 5);
    // The copy's node goes in as node 2 and works on node 1. The old reference -2 becomes -3, so
    // the next operation builds on both fillets, and -3 becomes -4. -1 points before the insertion
    // and stays.
    const int expected[15] = {1, base, base, 11, -1, fillet, 11, -2, copy, 1, -3, base, 3, -1, -4};
    for (int q = 0; q < 15; ++q) EXPECT_EQ(s->nodes[q], expected[q]) << q;
    // The inserted node is marked with 1; the nodes built by csol started at 0.
    EXPECT_EQ(s->node_values[2], 1);
    const auto *own = static_cast<const Gco_pfill *>(static_cast<const Gco_psol *>(h.block.gco_data[fillet].entity)->data);
    const auto *other = static_cast<const Gco_pfill *>(static_cast<const Gco_psol *>(h.block.gco_data[copy].entity)->data);
    // The original keeps the last radius and the copy takes the earlier one, matching their order
    // in the history with the later portion's edges below.
    EXPECT_EQ(own->param1.value, 5.0);
    EXPECT_STREQ(own->param1.text, "5.000000");
    EXPECT_EQ(other->param1.value, 3.0);
    EXPECT_STREQ(other->param1.text, "3.000000");
    // e2 follows e1 through their common vertex. e3 touches neither picked edge and is left out of
    // both lists.
    EXPECT_EQ(std::vector<int>(h.info(fillet)->edges, h.info(fillet)->edges + h.info(fillet)->nedges),
              (std::vector<int>{e1, e2}));
    EXPECT_EQ(std::vector<int>(h.info(copy)->edges, h.info(copy)->edges + h.info(copy)->nedges), (std::vector<int>{e0}));
    const std::string text = progress_text();
    EXPECT_TRUE(contains(text, "<FEAT> : Adding 1 new lines of history\n")) << text;
    EXPECT_TRUE(contains(text, "<FEAT> : Unattached Edge " + std::to_string(e3) + " being ignored \n")) << text;
}

// Division needs at least two different values, the number 1 for each, and an edge for every
// value. When one of these is missing, the pass succeeds and changes nothing.
TEST_F(History_test, OperationsThatMustNotBeDividedStayWhole)
{
    struct Case {
        const char *name;
        std::vector<double> radii;
        int number;
        int edges;
    };
    const Case cases[] = {
        {"all values equal", {4, 4}, 1, 2},
        {"a single value", {4}, 1, 2},
        {"a number other than 1", {3, 5}, 2, 2},
        {"fewer edges than values", {3, 5}, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        History_block h;
        std::vector<int> edges;
        // Each edge gets two vertices of its own, so no edge can join another's portion.
        for (int k = 0; k < c.edges; ++k) edges.push_back(h.edge(h.vertex(2 * k), h.vertex(2 * k + 1)));
        const int fillet = h.feature(PSOL_FILLET, edges);
        const int csol = h.csol({11, fillet, fillet});
        // Changes the first number alone; one value that does not stand for a single edge is
        // enough to stop the division.
        fillet_node(fillet, c.radii)->numbers[0] = c.number;
        const int before = h.block.num_ents;
        int ier = -1;
        post_process_fillets_chamfers(&h.block, csol, &ier);
        EXPECT_EQ(ier, 0);
        EXPECT_EQ(h.block.num_ents, before);
        EXPECT_EQ(h.history(csol)->count, 1);
        const auto *own =
            static_cast<const Gco_pfill *>(static_cast<const Gco_psol *>(h.block.gco_data[fillet].entity)->data);
        // The mark "1" is still there, so even equal radii of 4 are not written into the record by
        // this pass.
        EXPECT_STREQ(own->param1.text, "1");
        free_fillet_chamfer_records();
    }
}

// Two portions are divided, and the original chamfer ends with the second one's values. Its type
// must be worked out anew from them, not taken from the 1 it was made with.
TEST_F(History_test, ChamferTypeFollowsTheValuesOfItsPortion)
{
    struct Case {
        const char *name;
        double offset2, angle;
        int type;
    };
    // The second portion has offset 2. With 2 beside it the type is 1, with 3 it is 2. An angle of
    // 45 gives type 3 although the offsets differ as well, so the angle is decisive.
    const Case cases[] = {{"equal offsets", 2, 0, 1}, {"two offsets", 3, 0, 2}, {"offset and angle", 3, 45, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        History_block h;
        const int e0 = h.edge(h.vertex(0), h.vertex(1)), e1 = h.edge(h.vertex(2), h.vertex(3));
        const int chamfer = h.feature(PSOL_CHAMFER, {e0, e1});
        const int csol = h.csol({13, chamfer, chamfer});
        fillet_chamfer_node *node = append_fillet_chamfer_node(2, chamfer);
        node->nvalues = node->nnumbers = 2;
        node->offsets1 = static_cast<double *>(std::malloc(2 * sizeof(double)));
        node->offsets2 = static_cast<double *>(std::malloc(2 * sizeof(double)));
        node->angles = static_cast<double *>(std::malloc(2 * sizeof(double)));
        node->numbers = static_cast<int *>(std::malloc(2 * sizeof(int)));
        const double o1[2] = {1, 2}, o2[2] = {1, c.offset2}, an[2] = {0, c.angle};
        for (int k = 0; k < 2; ++k) {
            node->offsets1[k] = o1[k];
            node->offsets2[k] = o2[k];
            node->angles[k] = an[k];
            // Number 1 for both values, and one edge for each, so the operation qualifies for
            // division.
            node->numbers[k] = 1;
        }
        int ier = -1;
        post_process_fillets_chamfers(&h.block, csol, &ier);
        // One node has become two, which shows that the checks below look at a divided operation.
        EXPECT_EQ(h.history(csol)->count, 2);
        const auto *own =
            static_cast<const Gco_pchmf *>(static_cast<const Gco_psol *>(h.block.gco_data[chamfer].entity)->data);
        EXPECT_EQ(own->int1, c.type);
        EXPECT_EQ(own->param1.value, 2.0);
        free_fillet_chamfer_records();
    }
}

// A fillet in the history without a node in the list is an error that stops the pass, in contrast
// to a node whose values merely do not call for a division.
TEST_F(History_test, OperationWithoutValuesEndsThePass)
{
    open_progress("missing.log", false);
    History_block h;
    const int fillet = h.feature(PSOL_FILLET, {});
    const int csol = h.csol({11, fillet, fillet});
    int ier = 0;
    post_process_fillets_chamfers(&h.block, csol, &ier);
    EXPECT_EQ(ier, -1);
    EXPECT_TRUE(contains(progress_text(), "ERROR  : fillet/chamfer not found \n"));
    // An operand that names no feature primitive is passed over.
    const int bad = h.csol({11, -5, 999, 13, 0, 0});
    // 999 lies beyond the block's entities. Its node holds two different radii, so the values
    // alone would call for a division; the count of 2 below shows that the operand is checked as
    // well.
    fillet_node(999, {1, 2});
    post_process_fillets_chamfers(&h.block, bad, &ier);
    EXPECT_EQ(h.history(bad)->count, 2);
}

}  // namespace
