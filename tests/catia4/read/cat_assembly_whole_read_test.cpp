// Assembly and session reads with the real model reader behind them: the
// referenced files are model files made by the model builder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_read.h"
#include "runtime/options.h"
#include "tests/catia4/read/cat_assembly_fixture.h"

namespace {

// Fixture for reads that go through to real model files. SetUp installs read_model_into_block as
// the component reader and writes sample.model to the scratch directory. Each test then writes
// assembly or session bytes beside it, reads them into the inherited block and checks the dittos
// and details found there.
class Whole_read : public Assembly_fixture {
protected:
    void SetUp() override
    {
        Assembly_fixture::SetUp();
        component_model_reader = read_model_into_block;
        // The components name their files without a directory, so the scratch directory has to be
        // on the search path. strdup gives the option its own copy of the text.
        translator_options.search_path = strdup(scratch_path().c_str());
        bytes_file("sample.model", cat_model_file_bytes({cat_sample_model()}));
    }
    // The entities one read of the sample model gives, outside any structure.
    int sample_entities()
    {
        GCO_block_struct one{nullptr, 0, 0, 1};
        const int result = read_model_into_block(scratch_file("sample.model").c_str(), &one);
        // A failed read gives -1, so the callers' check for more than zero catches both a failure
        // and an empty model.
        const int count = result == 0 ? one.num_ents : -1;
        free_gco_block(&one);
        return count;
    }
};

TEST_F(Whole_read, AssemblyOfANestedAssemblyUsedTwice)
{
    const int per_model = sample_entities();
    ASSERT_GT(per_model, 0);
    bytes_file("sub.asm", cat_assembly_file("SUB", {cat_asm_component("SAMPLE", "s1", "sample.model")}).bytes);
    // Both components refer to the same sub.asm, the second shifted by 100, so the read should
    // give two dittos.
    const std::string top =
        bytes_file("top.asm", cat_assembly_file("", {cat_asm_component("SUBASM", "left", "sub.asm", "SUB"),
                                                     cat_asm_component("SUBASM", "right", "sub.asm", "SUB", 100, 0, 0)})
                                  .bytes);
    translator_options.ditto_structure = 1;
    read_catasm_gco(top.c_str(), &block);
    const std::vector<int> dittos = entities_of_type(block, GCO_DITTO);
    ASSERT_EQ(dittos.size(), 2u) << progress_text();
    const int detail = ditto_at(block, dittos[0])->detail;
    ASSERT_NE(detail_at(block, detail), nullptr);
    // The detail carries the component's name SUBASM, not the name SUB given to the file.
    EXPECT_EQ(tag_of(block, detail), "SUBASM");
    EXPECT_GT(detail_at(block, detail)->num_ents, 0);

    // Exploded, the model's entities stand twice in the block.
    free_gco_block(&block);
    translator_options.ditto_structure = 0;
    read_catasm_gco(top.c_str(), &block);
    EXPECT_TRUE(entities_of_type(block, GCO_DITTO).empty());
    int standalone = 0;
    // Counts only entities with a header whose usage is 'n', leaving out details and designs,
    // which are structure rather than geometry.
    for (int i = 0; i < block.num_ents; ++i)
        if (block.gco_data[i].header && block.gco_data[i].header->usage == 'n' &&
            block.gco_data[i].header->entity_type != GCO_DETAIL && block.gco_data[i].header->entity_type != GCO_DESIGN)
            ++standalone;
    // sample_entities() counts every entity, so the sample model is read again and counted with
    // the same filter. If it holds N such entities, the exploded assembly must hold 2 * N.
    int per_model_standalone = 0;
    {
        GCO_block_struct one{nullptr, 0, 0, 1};
        read_model_into_block(scratch_file("sample.model").c_str(), &one);
        for (int i = 0; i < one.num_ents; ++i)
            if (one.gco_data[i].header && one.gco_data[i].header->usage == 'n' &&
                one.gco_data[i].header->entity_type != GCO_DETAIL && one.gco_data[i].header->entity_type != GCO_DESIGN)
                ++per_model_standalone;
        free_gco_block(&one);
    }
    EXPECT_EQ(standalone, 2 * per_model_standalone);
}

TEST_F(Whole_read, SessionWithThreeInstances)
{
    ASSERT_GT(sample_entities(), 0);
    Cat_session_image image;
    Cat_ses_model m;
    m.model_name = "SAMPLE_MODEL";
    m.file_name = "sample";
    m.directory = scratch_path();
    // One model with three instances must give three dittos, and no second copy of the file is
    // needed.
    m.instances = {cat_ses_instance("I1"), cat_ses_instance("I2", 10), cat_ses_instance("I3", 20)};
    image.models = {m};
    const std::string path = bytes_file("s.session", cat_session_file(image).bytes);
    translator_options.ditto_structure = 1;
    read_catses_gco(path.c_str(), &block);
    EXPECT_EQ(entities_of_type(block, GCO_DITTO).size(), 3u);
    const std::vector<int> details = entities_of_type(block, GCO_DETAIL);
    ASSERT_FALSE(details.empty());
    // The tag comes from file_name, not from model_name. The block may hold more than one detail,
    // and the test takes the last as the model's.
    EXPECT_EQ(tag_of(block, details.back()), "sample");
    EXPECT_GT(detail_at(block, details.back())->num_ents, 0);
}

}  // namespace
