// The attributes file: the design, dittos and placed details with their
// attribute pairs, value formatting, parameter pairs and the filter file.
#include "runtime/containers.h"
#include "reports/reports.h"
#include "tests/support/block_builder.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const std::string RULER = "\n--------------------------------------------------------------------\n";

class Attribute_report : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        reset_report_state();
        open_progress("progress.log", false);
        path = scratch_file("attributes.txt");
        translator_options.attributes_file = path.data();
        translator_options.attr_file_include = nullptr;
    }
    void TearDown() override
    {
        // The paths belong to the test, not to the option store.
        translator_options.attributes_file = nullptr;
        translator_options.attr_file_include = nullptr;
        Progress_fixture::TearDown();
    }
    std::string written()
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void write_file(const std::string &name, const std::string &text)
    {
        std::ofstream out(scratch_file(name), std::ios::binary);
        out << text;
    }
    std::string path;
};

TEST_F(Attribute_report, EmptyModelGivesTitleAndClosingRulers)
{
    Test_block b;
    add_point(b, 0, 0, 0);
    write_attributes_file(Gco_block_view{b.data(), b.block.num_ents});
    EXPECT_EQ(written(), "Attributes in GCO\n\n" + RULER + RULER);
}

TEST_F(Attribute_report, DittosAndTheirDetailWithFormattedValues)
{
    Test_block b;
    int design = b.add(GCO_DESIGN, create_design(GCO_CREATE_DESIGN, "MODEL", 6, 0, 0, 1.0));
    add_text_attribute_k_u(b.data(), design, 500, "NOTE", "two\r\nlines", 'u');
    int detail = add_detail(b, {}, "WHEEL");
    Gco_attributes *list = create_attributes(GCO_CREATE_ATTRIBUTES, 4, 600, 'u', "INTS", 'i', 3, 3, 4, 5, 601, 'u',
                                             "TENTH", 'd', 1, 0.1, 602, 'u', "THIRD", 'd', 1, 1.0 / 3.0, 603, 'u',
                                             "LATIN", 't', 1, "caf\xe9");
    add_entity_attributes(b.data(), detail, list);
    free_attributes(&list);
    add_text_attribute_k_u(b.data(), detail, 44448, "PNAME", "Length", 'u');
    add_text_attribute_k_u(b.data(), detail, 44449, "PVALUE", "20 mm", 'u');
    const double zero[3] = {0, 0, 0};
    int first = add_ditto(b, detail, 1.0, zero);
    int second = add_ditto(b, detail, 1.0, zero);
    set_name(b, first, "W1");
    set_name(b, second, "W2");
    write_attributes_file(Gco_block_view{b.data(), b.block.num_ents});

    std::string expect = "Attributes in GCO\n\nDesign Ent Attrs\n\n\tNOTE = two  lines\n";
    expect += RULER + "Ditto Ent Attrs - (instance_node) (2) -> (part_node) (1) \n\n\tTAG = W1\n";
    expect += RULER +
              "Detail Ent Attrs - (part_node) (1)\n\n\tTAG = WHEEL\n\tINTS = 3 4 5\n\tTENTH = 0.1\n"
              "\tTHIRD = 0.3333333333333333\n\tLATIN = caf\xc3\xa9\n\tLength = 20 mm\n";
    expect += RULER + "Ditto Ent Attrs - (instance_node) (3) -> (part_node) (1) \n\n\tTAG = W2\n";
    expect += RULER + RULER;
    EXPECT_EQ(written(), expect);
}

// A parameter pair goes into the file as its name and value stand: its
// name is never converted, and a value converted beside it would make one
// line of two encodings. An attribute's own text value is converted.
TEST_F(Attribute_report, ParameterPairsAreWrittenAsTheyStand)
{
    Test_block b;
    int design = b.add(GCO_DESIGN, create_design(GCO_CREATE_DESIGN, "MODEL", 6, 0, 0, 1.0));
    add_text_attribute_k_u(b.data(), design, 603, "LATIN", "caf\xe9", 'u');
    add_text_attribute_k_u(b.data(), design, 44448, "PNAME", "L\xe4nge", 'u');
    add_text_attribute_k_u(b.data(), design, 44449, "PVALUE", "20 \xb0" "C", 'u');
    write_attributes_file(Gco_block_view{b.data(), b.block.num_ents});
    EXPECT_EQ(written(), "Attributes in GCO\n\nDesign Ent Attrs\n\n\tLATIN = caf\xc3\xa9\n\tL\xe4nge = 20 \xb0"
                         "C\n" + RULER + RULER);
}

// A copied view visibility mask holds its bit count where a text would be:
// it is listed with an empty value, as the reader's own form is, beside the
// entity's other pairs.
TEST_F(Attribute_report, CopiedVisibilityMaskIsListedWithoutAValue)
{
    Test_block b;
    int design = b.add(GCO_DESIGN, create_design(GCO_CREATE_DESIGN, "MODEL", 6, 0, 0, 1.0));
    ASSERT_EQ(add_entity_attribute(b.data(), design, ATTR_VIEW_VISIBILITY, ATTR_KNOWN, "VIEW ENT VIS BITMASK", 'i', 2,
                                   12, 0),
              0);
    unsigned char *mask = static_cast<unsigned char *>(std::calloc(2, 1));
    mask[0] = 0x5;
    b.data()[design].attributes->records[0].values[1].mask = mask;
    add_text_attribute_k_u(b.data(), design, 500, "NOTE", "kept", 'u');
    Gco_attributes *copy = copy_attributes(&b.data()[design].attributes);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->records[0].value_type, 't');
    free_attributes(&b.data()[design].attributes);
    std::free(mask);  // the reader's form does not own its mask; the copy owns its own
    b.data()[design].attributes = copy;
    write_attributes_file(Gco_block_view{b.data(), b.block.num_ents});
    EXPECT_EQ(written(),
              "Attributes in GCO\n\nDesign Ent Attrs\n\n\tVIEW ENT VIS BITMASK = \n\tNOTE = kept\n" + RULER + RULER);
}

TEST_F(Attribute_report, FilterFileKeepsOnlyTheListedNames)
{
    Test_block b;
    int design = b.add(GCO_DESIGN, create_design(GCO_CREATE_DESIGN, "MODEL", 6, 0, 0, 1.0));
    add_text_attribute_k_u(b.data(), design, 500, "KEEP", "yes", 'u');
    add_text_attribute_k_u(b.data(), design, 501, "DROP", "no", 'u');

    std::string missing = scratch_file("missing.txt");
    translator_options.attr_file_include = missing.data();
    write_attributes_file(Gco_block_view{b.data(), b.block.num_ents});
    EXPECT_EQ(written(), "Attributes in GCO\n\n" + RULER + RULER);

    write_file("filter.txt", "KEEP\r\nOTHER\n");
    std::string filter = scratch_file("filter.txt");
    translator_options.attr_file_include = filter.data();
    write_attributes_file(Gco_block_view{b.data(), b.block.num_ents});
    EXPECT_EQ(written(), "Attributes in GCO\n\nDesign Ent Attrs\n\n\tKEEP = yes\n" + RULER + RULER);
}

TEST_F(Attribute_report, ReadLinesCutsLineEndsAndRefusesDuplicates)
{
    write_file("names.txt", "A\r\nB\nA\n\nC");
    Generic_Char_List list;
    EXPECT_EQ(read_lines_into_list(scratch_file("names.txt").c_str(), &list), 0);
    EXPECT_EQ(list.count(), 4);  // A, B, the empty line, C
    EXPECT_EQ(list.contains("C"), 1);
    EXPECT_EQ(list.contains(""), 1);
}

}  // namespace
