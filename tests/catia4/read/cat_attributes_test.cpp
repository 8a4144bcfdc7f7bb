// CATIA V4 user attributes: the project attribute map in the model's project
// record, the walk of an element's attribute entries by kind, their values,
// and the copy onto a GCO entity.
#include <cstring>

#include "tests/catia4/read/cat_read_fixture.h"

namespace {

using Attribute_test = Cat_read_fixture;

// Byte offset of the attribute map in the project record's data. attribute_map() fills the bytes
// before it with zeros, and the tables follow from here in a fixed order.
constexpr size_t MAP_START = 128;

// Writes a fixed-width field without a terminator: short text is padded with blanks and longer
// text is cut at width.
void put_text(Cat_bytes &b, size_t at, const std::string &text, size_t width)
{
    for (size_t k = 0; k < width; ++k) cat_put_byte(b, at + k, k < text.size() ? text[k] : ' ');
}

// The map: discrete 11 (comments "RED", "BLUE"; count 3), numeric 21 (unit
// MM), text 31, binary 41.
Cat_bytes attribute_map(int discrete_comments)
{
    Cat_bytes b(MAP_START, 0);
    size_t at = MAP_START;
    // Starts a table with its number of definitions, a 4-byte count in an 8-byte slot. Both
    // lambdas advance the shared offset, so the order of the calls is the layout of the map.
    auto table = [&](int count) {
        cat_put_be32(b, at, static_cast<uint32_t>(count));
        at += 8;
    };
    // One definition takes 120 bytes: the number at 8, the unit or count at 16, the ident at 24
    // and the text at 40, whose 80 characters end the entry.
    auto definition = [&](int number, const std::string &ident, const std::string &text, int count,
                          const std::string &unit) {
        put_text(b, at, "KS", 8);
        cat_put_be32(b, at + 8, static_cast<uint32_t>(number));
        // The unit and the comment count share the bytes at 16, so a definition with a unit cannot
        // also carry a count.
        if (!unit.empty()) put_text(b, at + 16, unit, 8);
        else cat_put_be32(b, at + 16, static_cast<uint32_t>(count));
        put_text(b, at + 24, ident, 16);
        put_text(b, at + 40, text, 80);
        at += 120;
    };
    table(1);
    definition(11, "COLOUR", "PAINT", discrete_comments, "");
    table(1);
    definition(21, "LENGTH", "OVERALL", 0, "MM");
    table(1);
    definition(31, "PARTNO", "NUMBER", 0, "");
    table(1);
    definition(41, "BLOB", "DATA", 0, "");
    // Comments of the discrete definition: a 152-byte block for two.
    put_text(b, at + 8, "RED", 70);
    // Each comment takes 72 bytes after an 8-byte head, so the second starts at 8 + 72 = 80 and
    // the block ends at 8 + 2 * 72 = 152. The block holds two comments even when the definition's
    // count says 3.
    put_text(b, at + 80, "BLUE", 70);
    return b;
}

// An element with the four kinds of attribute entries.
std::vector<Cat_subrecord> attribute_entries(const Cat_model_image &m)
{
    // The subrecord numbers 52, 53 and 54 hold what walk() finds under kinds 1, 2 and 3. The model
    // is passed in only for its mvs, which sets the stored form of the reals.
    Cat_subrecord discrete{52, {}};
    cat_put_be32(discrete.data, 0, 11);
    cat_put_be32(discrete.data, 4, 0);
    Cat_subrecord numeric{53, {}};
    // Numeric entries are 16 bytes, the number at 0 and the real at 8. The loop writes numbers 5,
    // 7 and 9 at bytes 0, 16 and 32, so 21 follows at 48 and 22 at 64. Of these, only 21 has a
    // definition in the map.
    for (int k = 0; k < 3; ++k) {
        cat_put_be32(numeric.data, 16 * k, static_cast<uint32_t>(5 + 2 * k));
        cat_put_real(numeric.data, 16 * k + 8, 1.5 * k, m.mvs);
    }
    cat_put_be32(numeric.data, 48, 21);
    cat_put_real(numeric.data, 56, 42.5, m.mvs);
    cat_put_be32(numeric.data, 64, 22);
    for (int k = 0; k < 8; ++k) cat_put_byte(numeric.data, 72 + k, 0xFF);
    Cat_subrecord text{54, {}};
    // Text entries vary in size: an 8-byte head with number and length, then (length + 8) / 8
    // double words of text. Twelve characters take 16 bytes, so the next entry starts at 8 + 16 =
    // 24. A wrong step over entry 30 would lose entry 31.
    cat_put_be32(text.data, 0, 30);
    cat_put_be32(text.data, 4, 12);
    put_text(text.data, 8, "TWELVE CHARS", 16);   // (12 + 8) / 8 = 2 double words
    cat_put_be32(text.data, 24, 31);
    cat_put_be32(text.data, 28, 5);
    put_text(text.data, 32, "A-123", 8);
    Cat_subrecord binary{55, {}};
    cat_put_be32(binary.data, 0, 41);
    cat_put_be32(binary.data, 12, 0);
    return {discrete, numeric, text, binary};
}

// A model whose master workspace points (word 6) at the project record.
Cat_model_image attributed_model(int discrete_comments, Cat_elem_ref *element)
{
    Cat_model_image m = cat_new_model("ATTRIBUTES");
    *element = cat_add_element(m, 1, 0, 0, attribute_entries(m));
    // The project record must be added before the workspace word is set, since that word stores
    // its index.
    const Cat_elem_ref project = cat_add_element(m, 143, 0, 0, {Cat_subrecord{280, attribute_map(discrete_comments)}});
    const int ws = cat_add_workspace(m, {});
    cat_set_index_word(m, ws, 6, static_cast<uint32_t>(project.index));
    cat_set_master_workspace(m, ws);
    return m;
}

// Collects the attribute numbers of one kind by passing each number found back as the previous
// one, starting from 0. The limit of ten steps ends a walk that fails to advance, which then shows
// up as a wrong list instead of a hang.
std::vector<int> walk(int element, int kind)
{
    std::vector<int> numbers;
    int previous = 0;
    for (int k = 0; k < 10; ++k) {
        int next = 0, end = 0, status = 0;
        next_cat_attribute(&element, &kind, &previous, &next, &end, &status);
        // The end flag is tested first, so the number from the call that reports the end is not
        // recorded.
        if (end) break;
        numbers.push_back(next);
        previous = next;
    }
    return numbers;
}

// Returns the first value of the named attribute as text, whatever its type. A missing list, an
// unknown name or a value type other than 't', 'i' or 'd' gives "(none)". Doubles go through
// std::to_string, so expected values must be formatted the same way: 42.5 becomes "42.500000".
std::string attribute_text(const Gco_data *gco_data, int id, const char *name)
{
    const Gco_attributes *list = gco_data[id].attributes;
    for (int k = 0; list && k < list->count; ++k) {
        const Gco_attribute &a = list->records[k];
        if (std::strcmp(a.name, name) != 0) continue;
        if (a.value_type == 't') return a.values[0].t;
        if (a.value_type == 'i') return std::to_string(a.values[0].i);
        if (a.value_type == 'd') return std::to_string(a.values[0].d);
    }
    return "(none)";
}

}  // namespace

TEST_F(Attribute_test, EntriesWalkByKind)
{
    Cat_elem_ref e{};
    ASSERT_EQ(open_model(write_model("attr.model", attributed_model(2, &e))), 0);
    // The numbers must come back in stored order, whether or not the map defines them.
    EXPECT_EQ(walk(e.element, 2), (std::vector<int>{5, 7, 9, 21, 22}));
    EXPECT_EQ(walk(e.element, 3), (std::vector<int>{30, 31}));
    EXPECT_EQ(walk(e.element, 1), (std::vector<int>{11}));
    int found = 0, status = 0, number = 22;
    // Starting from -1.0 shows that the 0.0 expected below was written by the call and not left
    // over.
    double value = -1.0;
    get_numeric_attr_value(&e.element, &number, &found, &value, &status);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(value, 0.0);   // eight 0xFF bytes
    number = 21;
    get_numeric_attr_value(&e.element, &number, &found, &value, &status);
    EXPECT_DOUBLE_EQ(value, 42.5);
    char text[256] = "";
    number = 31;
    get_text_attr_value(&e.element, &number, &found, text, &status);
    EXPECT_EQ(found, 1);
    EXPECT_STREQ(text, "A-123");
}

TEST_F(Attribute_test, MapDefinitionsAndComments)
{
    Cat_elem_ref e{};
    ASSERT_EQ(open_model(write_model("attr.model", attributed_model(2, &e))), 0);
    // The buffers hold the map's field widths of 16, 80 and 70 characters plus the NUL. The
    // strings come back without their blank padding.
    char ident[17], value[81], comment[71];
    int comments = 0;
    ASSERT_EQ(get_discrete_attr_def(11, &comments, ident, value), 0);
    EXPECT_STREQ(ident, "COLOUR");
    EXPECT_STREQ(value, "PAINT");
    EXPECT_EQ(get_discrete_attr_value(11, 1, comment), 0);
    EXPECT_STREQ(comment, "RED");
    EXPECT_EQ(get_discrete_attr_value(11, 2, comment), 0);
    EXPECT_STREQ(comment, "BLUE");
    // A comment index past the count and an attribute number without a definition both return 71.
    EXPECT_EQ(get_discrete_attr_value(11, 3, comment), 71);
    EXPECT_EQ(get_discrete_attr_def(12, &comments, ident, value), 71);
    const std::string text = progress_text();
    EXPECT_TRUE(contains(text, "Info: Attribute read table\n"));
    EXPECT_TRUE(contains(text, "Info: Numeric Unit MM\n"));
}

TEST_F(Attribute_test, AttributesCopiedOntoTheEntity)
{
    Cat_elem_ref e{};
    // A count of 3 over a block of two comments lets the test tell the declared number from the
    // comments really held.
    ASSERT_EQ(open_model(write_model("attr.model", attributed_model(3, &e))), 0);
    // The copy depends on this option, which the read itself can clear when the model has no map.
    translator_options.props = 1;
    Gco_data slot{1, 0, create_entity_header(600, 1, 0, 'm', 'y', 'y', 'n'), nullptr, nullptr, nullptr};
    EXPECT_EQ(read_cat_attributes(1, e.element, 1, &slot), 0);
    EXPECT_EQ(attribute_text(&slot, 0, "COLOUR"), "PAINT");
    // NBVAL repeats the count from the definition, so it stays 3 although only two values can be
    // found.
    EXPECT_EQ(attribute_text(&slot, 0, "COLOUR : NBVAL"), "3");
    EXPECT_EQ(attribute_text(&slot, 0, "COLOUR : VALUE 2"), "BLUE");
    EXPECT_EQ(attribute_text(&slot, 0, "COLOUR : VALUE 3"), "(none)");   // the map keeps two
    EXPECT_EQ(attribute_text(&slot, 0, "LENGTH : UNIT"), "MM");
    EXPECT_EQ(attribute_text(&slot, 0, "LENGTH : VALUE"), std::to_string(42.5));
    EXPECT_EQ(attribute_text(&slot, 0, "PARTNO : VALUE"), "A-123");
    // For the binary attribute the test expects the definition's text under the plain ident.
    EXPECT_EQ(attribute_text(&slot, 0, "BLOB"), "DATA");
    EXPECT_EQ(slot.attributes->records[0].code, 44444);
    // The slot lives on the stack, but its header and attribute list are freed here by the test.
    free_entity_header(&slot.header);
    free_attributes(&slot.attributes);
}

TEST_F(Attribute_test, NoMapSwitchesAttributeReadingOff)
{
    Cat_model_image m = cat_new_model("NO MAP");
    // This element does carry attribute entries, so the empty list expected below comes from the
    // missing map and not from a lack of data.
    const Cat_elem_ref p = cat_add_element(m, 1, 0, 0, attribute_entries(m));
    const Cat_elem_ref other = cat_add_element(m, 1, 0, 0, {});
    const int ws = cat_add_workspace(m, {});
    cat_set_index_word(m, ws, 6, static_cast<uint32_t>(other.index));   // not a project record
    cat_set_master_workspace(m, ws);
    ASSERT_EQ(open_model(write_model("nomap.model", m)), 0);
    // The option has to be on before the call, or finding it 0 afterwards would prove nothing.
    translator_options.props = 1;
    Gco_data slot{1, 0, create_entity_header(600, 1, 0, 'm', 'y', 'y', 'n'), nullptr, nullptr, nullptr};
    read_cat_attributes(1, p.element, 1, &slot);
    EXPECT_EQ(translator_options.props, 0);
    EXPECT_EQ(slot.attributes, nullptr);
    EXPECT_TRUE(contains(progress_text(), "Error: Failed to read attribute table\n"));
    free_entity_header(&slot.header);
}

TEST_F(Attribute_test, IdentsComeBackAsAsciiText)
{
    // Both values of mvs must give the same ASCII text from the stored idents.
    for (int mvs : {0, 1}) {
        Cat_model_image m = cat_new_model("IDENTS", mvs);
        const Cat_elem_ref named = cat_add_element(m, 1, 0, 0, {cat_ident_subrecord(m, "PT.12")});
        const Cat_elem_ref long_name = cat_add_element(m, 1, 0, 0, {cat_ident_subrecord(m, std::string(100, 'A'))});
        const Cat_elem_ref bare = cat_add_element(m, 1, 0, 0);
        cat_set_master_workspace(m, cat_add_workspace(m, {{named.index, long_name.index, bare.index}}));
        ASSERT_EQ(open_model(write_model("idents.model", m)), 0) << mvs;

        char text[CAT_TITLE_SIZE];
        // The -1 values cannot pass the checks below, so the call must set both.
        int length = -1, ier = -1;
        get_ent_ident(&named.element, &length, text, &ier);
        EXPECT_EQ(ier, 0);
        ASSERT_GE(length, 5) << mvs;   // the stored record may pad the text
        EXPECT_EQ(std::string(text, 5), "PT.12") << mvs;
        EXPECT_EQ(text[length], '\0');
        // The caller's buffer holds 80 characters and the NUL.
        get_ent_ident(&long_name.element, &length, text, &ier);
        EXPECT_EQ(length, CAT_TITLE_SIZE - 1);
        EXPECT_EQ(std::string(text), std::string(CAT_TITLE_SIZE - 1, 'A')) << mvs;
        // The buffer still holds the 80 letters of the last call, so an element without an ident
        // must actively clear it.
        get_ent_ident(&bare.element, &length, text, &ier);
        EXPECT_EQ(length, 0);
        EXPECT_STREQ(text, "");
    }
}
