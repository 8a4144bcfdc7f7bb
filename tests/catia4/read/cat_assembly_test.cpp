// CATIA V4 assembly files: the records of placed components, the search for
// the files they name, nested assemblies as details with dittos, and the
// damage that costs a component or a file, never the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_read.h"
#include "runtime/options.h"
#include "runtime/traps.h"
#include "tests/catia4/read/cat_assembly_fixture.h"

namespace {

class Assembly : public Assembly_fixture {
protected:
    void SetUp() override
    {
        Assembly_fixture::SetUp();
        // Stored names are relative: they are found through the search path.
        translator_options.search_path = strdup(scratch_path().c_str());
    }
    std::string assembly(const std::string &name, const std::string &code, const std::vector<Cat_asm_component> &c)
    {
        return bytes_file(name, cat_assembly_file(code, c).bytes);
    }
    std::string progress() { return progress_text(); }
    bool said(const std::string &text) { return progress_text().find(text) != std::string::npos; }
};

// ---- structure -------------------------------------------------------------------------------------

TEST_F(Assembly, TwoUsesOfANestedAssemblyMakeOneDetailAndTwoDittos)
{
    model_file("wheel.model", "WHEEL");
    assembly("axle.asm", "AXLECODE", {cat_asm_component("WHEEL", "w1", "parts/wheel.model")});
    const std::string top = assembly("car.asm", "", {cat_asm_component("AXLE", "front", "axle.asm", "AXLECODE"),
                                                      cat_asm_component("AXLE", "rear", "axle.asm", "AXLECODE", 0, 50, 0)});
    ASSERT_EQ(get_cat_input_kind(top.c_str(), 0), CAT_INPUT_ASSEMBLY);
    translator_options.ditto_structure = 1;
    EXPECT_EQ(read_catasm_gco(top.c_str(), &block), 0);

    EXPECT_TRUE(said(" Leaf node WHEEL parts/wheel.model\n")) << progress();
    EXPECT_EQ(stand_in_paths.back(), scratch_file("wheel.model"));   // found through the search path
    const std::vector<int> details = entities_of_type(block, GCO_DETAIL);
    const std::vector<int> dittos = entities_of_type(block, GCO_DITTO);
    ASSERT_EQ(details.size(), 1u);
    ASSERT_EQ(dittos.size(), 2u);
    EXPECT_EQ(tag_of(block, details[0]), "AXLE");
    EXPECT_EQ(text_attribute(block, details[0], 21001), "wheel");
    EXPECT_EQ(text_attribute(block, details[0], 21101), scratch_file("wheel.model"));
    const Gco_detail *d = detail_at(block, details[0]);
    ASSERT_EQ(d->num_ents, 1);
    EXPECT_EQ(block.gco_data[d->gco_ids[0]].header->entity_type, GCO_POINT);
    EXPECT_EQ(block.gco_data[d->gco_ids[0]].header->usage, 'g');
    EXPECT_EQ(tag_of(block, dittos[0]), "front");
    EXPECT_EQ(tag_of(block, dittos[1]), "rear");
    for (int ditto : dittos) {
        EXPECT_EQ(ditto_at(block, ditto)->detail, details[0]);
        EXPECT_EQ(block.gco_data[ditto].header->usage, 'n');
    }
    EXPECT_DOUBLE_EQ(ditto_at(block, dittos[1])->translation[1], 50.0);
    // The second use made only its ditto: the nested file and part were read once.
    EXPECT_EQ(stand_in_paths.size(), 2u);   // the stored path, then the search path
}

TEST_F(Assembly, DebugLevelTracesWithoutChangingTheStructure)
{
    model_file("wheel.model", "WHEEL");
    assembly("axle.asm", "AX", {cat_asm_component("WHEEL", "w1", "wheel.model")});
    const std::string top = assembly("car.asm", "", {cat_asm_component("AXLE", "front", "axle.asm", "AX")});
    translator_options.ditto_structure = 1;
    cat_debug_level = 1;
    read_catasm_gco(top.c_str(), &block);
    EXPECT_EQ(entities_of_type(block, GCO_DETAIL).size(), 1u);
    EXPECT_EQ(entities_of_type(block, GCO_DITTO).size(), 1u);
    EXPECT_TRUE(said("DEBUG: set tag attribute AXLE")) << progress();
    EXPECT_TRUE(said("1.000000 0.000000 0.000000\n"));
    // The nested file's detail takes its part's attributes, each step told.
    const std::string text = progress();
    size_t at = 0;
    for (const char *line : {"DEBUG: Stripped extension on wheel\n", "DEBUG: Added attribute wheel\n",
                             "DEBUG: Freed attribute wheel\n", "DEBUG: Freed model_file\n"}) {
        at = text.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << text;
    }
}

// A nested file of two parts: the detail holds the entities of both, for
// none of them would belong anywhere else.
TEST_F(Assembly, NestedFileOfTwoPartsKeepsBothInItsDetail)
{
    model_file("a.model", "A");
    model_file("b.model", "B");
    assembly("pair.asm", "PAIR", {cat_asm_component("A", "a1", "a.model"), cat_asm_component("B", "b1", "b.model")});
    const std::string top = assembly("top.asm", "", {cat_asm_component("PAIR", "p1", "pair.asm", "PAIR")});
    translator_options.ditto_structure = 1;
    read_catasm_gco(top.c_str(), &block);
    const std::vector<int> details = entities_of_type(block, GCO_DETAIL);
    ASSERT_EQ(details.size(), 1u);
    const Gco_detail *d = detail_at(block, details[0]);
    ASSERT_EQ(d->num_ents, 2);
    EXPECT_EQ(tag_of(block, d->gco_ids[0]), "A");
    EXPECT_EQ(tag_of(block, d->gco_ids[1]), "B");
    for (int k = 0; k < 2; ++k) EXPECT_EQ(block.gco_data[d->gco_ids[k]].header->usage, 'g');
}

TEST_F(Assembly, ExplodedWhenDittosAreNotKept)
{
    model_file("wheel.model", "WHEEL");
    assembly("axle.asm", "AX", {cat_asm_component("WHEEL", "w1", "wheel.model", "", 1, 0, 0)});
    const std::string top = assembly("car.asm", "", {cat_asm_component("AXLE", "front", "axle.asm", "AX"),
                                                      cat_asm_component("AXLE", "rear", "axle.asm", "AX", 0, 50, 0)});
    translator_options.ditto_structure = 0;
    read_catasm_gco(top.c_str(), &block);
    EXPECT_EQ(translator_options.ditto_structure, 0);
    EXPECT_TRUE(entities_of_type(block, GCO_DITTO).empty());
    EXPECT_EQ(point_coordinates(block, 1), (std::vector<double>{2.0, 52.0}));
}

TEST_F(Assembly, PartsOfTheTopFileAndAMissingOne)
{
    model_file("a.model", "A");
    model_file("c.model", "C");
    const std::string top = assembly("top.asm", "", {cat_asm_component("PA", "ia", "a.model"),
                                                      cat_asm_component("PB", "ib", "dir/b.model"),
                                                      cat_asm_component("PC", "ic", "c.model")});
    translator_options.ditto_structure = 1;
    read_catasm_gco(top.c_str(), &block);
    EXPECT_TRUE(said(" Leaf node PA a.model\n"));
    EXPECT_TRUE(said(" Leaf node PB dir/b.model\n"));
    EXPECT_TRUE(said("Error: Failed to locate catia model b.model\n"));
    // The run goes on: both found parts are read, standalone, without structure.
    const std::vector<int> points = entities_of_type(block, GCO_POINT);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(tag_of(block, points[0]), "A");
    EXPECT_EQ(tag_of(block, points[1]), "C");
    EXPECT_EQ(block.gco_data[points[0]].header->usage, 'n');
    EXPECT_TRUE(entities_of_type(block, GCO_DETAIL).empty());
}

TEST_F(Assembly, SinglePartFile)
{
    model_file("only.model", "ONLY");
    const std::string top = bytes_file("single.asm", cat_single_part_assembly_file("", "ONLY_PART", "only.model").bytes);
    read_catasm_gco(top.c_str(), &block);
    EXPECT_TRUE(said(" Leaf node ONLY_PART only.model\n")) << progress();
    EXPECT_EQ(entities_of_type(block, GCO_POINT).size(), 1u);
}

TEST_F(Assembly, SearchOrderAndStoredNames)
{
    struct Case {
        const char *name;
        int only_search;
        const char *location;
        std::vector<std::string> tried;   // relative to the scratch directory, "=" for the location itself
    };
    const Case cases[] = {
        {"stored_first", 0, "x/y.model", {"=", "y.model", "y.model@"}},
        {"search_only", 1, "x/y.model", {"y.model"}},
    };
    for (const Case &c : cases) {
        stand_in_paths.clear();
        translator_options.only_use_search_path = c.only_search;
        const std::string top = assembly(std::string(c.name) + ".asm", "", {cat_asm_component("P", "i", c.location)});
        GCO_block_struct b{nullptr, 0, 0, 1};
        read_catasm_gco(top.c_str(), &b);
        free_gco_block(&b);
        std::vector<std::string> want;
        for (const std::string &t : c.tried) {
            if (t == "=") want.push_back(c.location);
            else if (t.back() == '@') want.push_back(t.substr(0, t.size() - 1));
            else want.push_back(scratch_file(t));
        }
        EXPECT_EQ(stand_in_paths, want) << c.name;
    }
    // A name that is not found as stored is tried with its blanks as byte 177.
    stand_in_paths.clear();
    translator_options.only_use_search_path = 0;
    model_file("big\xB1wheel.model", "BIG");
    const std::string top = assembly("blank.asm", "", {cat_asm_component("P", "i", "big wheel.model")});
    read_catasm_gco(top.c_str(), &block);
    EXPECT_EQ(entities_of_type(block, GCO_POINT).size(), 1u);
    EXPECT_EQ(stand_in_paths.back(), scratch_file("big\xB1wheel.model"));
}

TEST_F(Assembly, LocationsOutsideTheDirectoryAreReported)
{
    const std::string top = assembly("out.asm", "", {cat_asm_component("P1", "i", "../../etc/part.model"),
                                                      cat_asm_component("P2", "i", "/abs/part.model")});
    read_catasm_gco(top.c_str(), &block);
    EXPECT_TRUE(said("Warning: referenced file ../../etc/part.model lies outside the referencing directory"));
    EXPECT_TRUE(said("Warning: referenced file /abs/part.model lies outside"));
}

TEST_F(Assembly, ComponentSelection)
{
    model_file("a.model", "A");
    model_file("b.model", "B");
    const std::string top = assembly("sel.asm", "", {cat_asm_component("PA", "ia", "a.model"),
                                                      cat_asm_component("PB", "ib", "b.model")});
    translator_options.component = 1;
    translator_options.component_name = strdup("PB");
    read_catasm_gco(top.c_str(), &block);
    const std::vector<int> points = entities_of_type(block, GCO_POINT);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(tag_of(block, points[0]), "B");
    EXPECT_EQ(translator_options.component, 1);
}

// ---- damage -----------------------------------------------------------------------------------------

TEST_F(Assembly, NestedCodeMismatchGivesAnEmptyDetail)
{
    model_file("wheel.model", "WHEEL");
    assembly("axle.asm", "REALCODE", {cat_asm_component("WHEEL", "w1", "wheel.model")});
    const std::string top = assembly("car.asm", "", {cat_asm_component("AXLE", "front", "axle.asm", "OTHER")});
    translator_options.ditto_structure = 1;
    read_catasm_gco(top.c_str(), &block);
    EXPECT_TRUE(said("Error: Failed to match code in assembly file"));
    const std::vector<int> details = entities_of_type(block, GCO_DETAIL);
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(tag_of(block, details[0]), "AXLE");
    EXPECT_EQ(detail_at(block, details[0])->num_ents, 0);
    EXPECT_EQ(entities_of_type(block, GCO_DITTO).size(), 1u);
    EXPECT_TRUE(stand_in_paths.empty());
}

TEST_F(Assembly, DamagedFilesAndRecords)
{
    model_file("a.model", "A");
    model_file("b.model", "B");
    const Cat_asm_file good = cat_assembly_file("", {cat_asm_component("PA", "ia", "a.model"),
                                                     cat_asm_component("PB", "ib", "b.model")});
    const Cat_asm_record *last_product = good.find("product", 1);
    const Cat_asm_record *first_location = good.find("DS_ExternalLocation", 0);
    const Cat_asm_record *first_usage = good.find("next_assembly_usage_occurrence", 0);
    ASSERT_TRUE(last_product && first_location && first_usage);
    struct Case {
        const char *name;
        size_t offset;
        uint32_t value;
        int points;             // parts read
        const char *message;    // "" none expected
    };
    const Case cases[] = {
        {"l1_negative", 32, 0xFFFFFFF0u, 0, "Error damaged assembly file"},
        {"l2_huge", 36, 0x7FFFFFFFu, 0, "Error damaged assembly file"},
        {"e_past_end", good.origin + 24, 0x00FFFFFFu, 0, "Error damaged assembly file"},
        {"e_negative", good.origin + 24, 0x80000000u, 0, "Error damaged assembly file"},
        // The last component's product cannot be found: the whole file fails.
        {"last_product_lost", last_product->index_entry, 0x01020304u, 0, "Error failed to find product offset"},
        // Index offsets outside the records are not followed: the component is dropped.
        {"offset_outside", first_location->index_entry + 4, 0x7FFFFFF0u, 1, "Error failed to find DS_ExternalLocation offset"},
        {"offset_negative", first_location->index_entry + 4, 0xFFFFFF00u, 1, "Error failed to find DS_ExternalLocation offset"},
        // A record whose name length runs past the records.
        {"name_length", first_usage->offset + 3, 0x7FFF0000u, 1, "next_assembly_usage_occurrence"},
        // A string length inside a record that runs past the records.
        {"string_length", first_usage->offset + 5 + 30 + 5, 0x7FF00000u, 1, "Error failed to find next_assembly_usage_occurrence"},
    };
    for (const Case &c : cases) {
        Cat_bytes bytes = good.bytes;
        cat_put_be32(bytes, c.offset, c.value);
        const std::string top = bytes_file(std::string(c.name) + ".asm", bytes);
        GCO_block_struct b{nullptr, 0, 0, 1};
        read_catasm_gco(top.c_str(), &b);
        EXPECT_EQ(static_cast<int>(entities_of_type(b, GCO_POINT).size()), c.points) << c.name;
        free_gco_block(&b);
        EXPECT_TRUE(said(c.message)) << c.name;
    }
}

TEST_F(Assembly, ComponentLostToADamagedRecordIsReported)
{
    model_file("a.model", "A");
    model_file("b.model", "B");
    model_file("c.model", "C");
    const Cat_asm_file good = cat_assembly_file("", {cat_asm_component("PA", "ia", "a.model", "", 0, 0, 0),
                                                     cat_asm_component("PB", "ib", "b.model", "", 10, 0, 0),
                                                     cat_asm_component("PC", "ic", "c.model", "", 20, 0, 0)});
    struct Damage {
        const char *name;
        size_t at;            // from the placement record's start
        unsigned char value;
    };
    const Damage damages[] = {
        // The high byte of the record's 16-bit name length: 0x0026 -> 0x0826.
        {"name length", 3, 0x08},
        // One letter of the type name: the record reads as an unknown one.
        {"first letter", 5, 'x'},
        {"inner letter", 5 + 20, 'q'},
    };
    for (const Damage &d : damages) {
        for (size_t nth = 0; nth < 3; ++nth) {
            SCOPED_TRACE(std::string(d.name) + " of placement " + std::to_string(nth));
            const Cat_asm_record *placement = good.find("context_dependent_shape_representation", nth);
            ASSERT_TRUE(placement);
            Cat_bytes bytes = good.bytes;
            bytes[placement->offset + d.at] = d.value;
            const std::string top = bytes_file("jumped.asm", bytes);
            GCO_block_struct b{nullptr, 0, 0, 1};
            open_progress("jumped.log", false);
            translator_options.read_errors = 0;
            read_catasm_gco(top.c_str(), &b);
            EXPECT_LT(entities_of_type(b, GCO_POINT).size(), 3u);
            free_gco_block(&b);
            EXPECT_TRUE(said("Error damaged assembly file " + top + "\n"));
            EXPECT_EQ(translator_options.read_errors, 1);
        }
    }
    // The whole file: nothing said, no flag.
    GCO_block_struct b{nullptr, 0, 0, 1};
    open_progress("clean.log", false);
    translator_options.read_errors = 0;
    read_catasm_gco(bytes_file("good.asm", good.bytes).c_str(), &b);
    EXPECT_EQ(entities_of_type(b, GCO_POINT).size(), 3u);
    free_gco_block(&b);
    EXPECT_FALSE(said("Error damaged assembly file"));
    EXPECT_EQ(translator_options.read_errors, 0);
}

TEST_F(Assembly, TruncatedFilesNeverReadPastTheirEnd)
{
    model_file("a.model", "A");
    model_file("b.model", "B");
    const Cat_asm_file good = cat_assembly_file("", {cat_asm_component("PA", "ia", "a.model"),
                                                     cat_asm_component("PB", "ib", "b.model")});
    // The assembly mark "CATMPMAss" stands after the code text, whose length
    // is the big-endian word at byte 32.
    const size_t code_length = (size_t(good.bytes[32]) << 24) | (size_t(good.bytes[33]) << 16) |
                               (size_t(good.bytes[34]) << 8) | size_t(good.bytes[35]);
    const size_t mark_end = 56 + code_length + 9, index_entry = 16;
    ASSERT_LT(mark_end, good.index_table);
    ASSERT_EQ((good.bytes.size() - good.index_table) % index_entry, 0u);
    // Every cut keeps the file's own T inside the bytes only by chance; the
    // reader must hold to the bytes it has, whatever the cut, and read no
    // part of a file that lost what its placements need.
    for (size_t keep = 60; keep < good.bytes.size(); keep += 37) {
        SCOPED_TRACE("first " + std::to_string(keep) + " of " + std::to_string(good.bytes.size()) + " bytes");
        const std::string top = bytes_file("cut.asm", Cat_bytes(good.bytes.begin(), good.bytes.begin() + keep));
        GCO_block_struct b{nullptr, 0, 0, 1};
        open_progress("cut.log", false);
        translator_options.read_errors = 0;
        read_catasm_gco(top.c_str(), &b);
        const size_t points = entities_of_type(b, GCO_POINT).size();
        free_gco_block(&b);
        if (keep < mark_end) {
            // Without its mark the file is no assembly: the kind check
            // refuses it before any record is read.
            EXPECT_EQ(points, 0u);
        } else if (keep < good.index_table) {
            // The index table lies past the end: the whole file is refused.
            EXPECT_EQ(points, 0u);
            EXPECT_TRUE(said("Error damaged assembly file " + top + "\n")) << progress();
        } else if (keep <= good.bytes.size() - index_entry) {
            // Entries of the index are lost: the placements that need them
            // fail, and the run is flagged as one that dropped a component.
            EXPECT_EQ(points, 0u);
            EXPECT_TRUE(said("Error failed to find")) << progress();
            EXPECT_TRUE(said("Error damaged assembly file " + top + "\n")) << progress();
            EXPECT_EQ(translator_options.read_errors, 1);
        } else {
            // Only the last index entry is cut short: no part is read twice
            // or from outside the file.
            EXPECT_LE(points, 2u);
        }
    }
}

TEST_F(Assembly, SelfReferenceIsRefused)
{
    // loop.asm places itself.
    assembly("loop.asm", "LOOP", {cat_asm_component("LOOP", "again", "loop.asm", "LOOP")});
    const std::string top = assembly("top.asm", "", {cat_asm_component("LOOP", "first", "loop.asm", "LOOP")});
    translator_options.ditto_structure = 1;
    read_catasm_gco(top.c_str(), &block);
    EXPECT_TRUE(said("refers back to itself")) << progress();
}

// ---- signals ---------------------------------------------------------------------------------------------

TEST_F(Assembly, SignalInAComponentEndsTheRunAfterItsLines)
{
    // Reading on after a fault could write what a damaged heap holds: the
    // run ends through the trap after the component's fault lines.
    text_file("bad.model", "CRASH");
    model_file("good.model", "GOOD");
    const std::string top = assembly("top.asm", "", {cat_asm_component("BAD", "i1", "bad.model"),
                                                      cat_asm_component("GOOD", "i2", "good.model")});
    const std::string screen = scratch_file("screen.txt");
    EXPECT_EXIT(
        {
            if (!std::freopen(screen.c_str(), "w", stdout)) std::_Exit(3);
            read_catasm_gco(top.c_str(), &block);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(SIGNAL_TRAP_EXIT_CODE & 0xFF), "");
    const std::string text = progress();
    const size_t signal_line = text.find("***  Signal 11 Error Occured - EXITING\n");
    EXPECT_NE(signal_line, std::string::npos) << text;
    EXPECT_LT(signal_line, text.find("Program terminating  due to segmentation violation\n"));
    EXPECT_EQ(signal_guard_depth(), 0);
}

}  // namespace
