// morvelt with the option draft, as a user runs it: a model whose draft
// SHEET1 has one view on plane 1, a draw line on that plane, a standalone
// square face and a point, in AIX and MVS form. The draft is announced, the
// line lands in the view, the face is read as a one-face body and written
// as a face; drawings and views are passed over by the writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/cat_drawing_builder.h"
#include "tests/support/cat_model_builder.h"
#include "tests/support/cat_surface_prim_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

namespace {

Cat_model_image draft_program_model(int mvs, Cat_elem_ref *face)
{
    Cat_model_image m = cat_new_model("KS DRAFT RUN", mvs);
    const int plane = cat_add_background_plane(m, 1);
    const Cat_elem_ref line = cat_add_draw_line(m, 1, 0, 1, 5, 0, 10, 3, 4);
    *face = cat_add_square_face(m, 0.0, "SQUARE.1");
    cat_set_index_graphics(m, face->index, 0x84, 0x05);
    const Cat_elem_ref point = cat_add_element(m, 1, 0, 0, {cat_reals_subrecord(2, {1, 2, 3}, mvs)});
    cat_set_index_graphics(m, point.index, 0x84, 0x05);
    const int workspace = cat_add_workspace(m, {{plane, line.index, face->index, point.index}});
    cat_set_workspace_data(m, workspace, "", cat_plane_table_reals({Cat_plane_def{}}));
    Cat_view_def view;
    view.ident = "FRONT";
    view.cosine = 0;
    view.sine = 1;
    view.tr[0] = 10;
    view.tr[1] = 20;
    cat_add_draft(m, "SHEET1", workspace, {view});
    cat_set_master_workspace(m, workspace);
    return m;
}

}  // namespace

TEST(MorveltDrafts, DraftViewLineAndFaceEndToEnd)
{
    for (int mvs = 0; mvs <= 1; ++mvs) {
        SCOPED_TRACE(mvs);
        const std::string name = mvs ? "draft_mvs" : "draft_aix";
        Scratch_dir dir("morvelt_" + name);
        Cat_elem_ref face{};
        const std::string input = dir.file(name + ".model"), output = dir.file(name + ".sea"),
                          log = dir.file(name + ".log");
        ASSERT_TRUE(cat_write_bytes(input, cat_model_file_bytes({draft_program_model(mvs, &face)})));
        const Program_run run = run_program("morvelt", {"-i", input, "-o", output, "-l", log, "draft"}, dir);
        const std::string progress = read_file(log);
        EXPECT_EQ(run.exit_code, 0) << progress;
        EXPECT_TRUE(contains(progress, "Info: Draft SHEET1 will be read\n")) << progress;
        // The listing of the read: the drawing and its view, the draw line
        // beside the face's edge curves, the face's body.
        for (const char *line : {"  Drawings      1        1", "  Views         1        1", "  Open solids   1        1",
                                 "  Lines         5        1           4", "  Points        1        1"})
            EXPECT_TRUE(contains(progress, line)) << line << progress;
        // The writer passes over the drawing and its view and writes the
        // body as a face.
        EXPECT_TRUE(contains(progress, "  Faces                      1        1           0            0"))
            << progress;
        EXPECT_TRUE(contains(progress, "RERERE file successfully created")) << progress;
    }
}
