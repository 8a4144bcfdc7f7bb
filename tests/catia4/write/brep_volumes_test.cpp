// Brep solids, primitive solids and faceted solids of a block built in code,
// written through the write leg's entry into a model file and read back by
// morvelt: the VOLume elements of real faces (their edges shared between
// neighbours), the isolated solid of the solide option, the primitives
// converted on the fly, and a faceted solid too large for its element.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "catia4/write/catia_write.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/write_options.h"
#include "gco/attributes.h"
#include "gco/entities.h"
#include "gco/topology.h"
#include "runtime/options.h"
#include "tests/catia4/write/record_builder_stand_in.h"
#include "tests/support/block_builder.h"
#include "tests/support/brep_builders.h"
#include "tests/support/primitive_builders.h"
#include "tests/support/program_runner.h"
#include "tests/support/progress_fixture.h"

namespace {

class Brep_volumes : public Progress_fixture {
protected:
    Scratch_dir dir{"brep_volumes"};
    std::unique_ptr<Scoped_env> env;
    void SetUp() override
    {
        Progress_fixture::SetUp();
        reset_catia_write_state();
        set_catia_write_option_defaults();
        open_progress("progress.txt", false);
        const std::string temp = dir.file("temp");
        std::filesystem::create_directory(temp);
        env = std::make_unique<Scoped_env>("KSC_TEMP_DIR", temp.c_str());
        read_catia_write_environment();
    }
    void TearDown() override
    {
        reset_catia_write_state();
        set_catia_write_option_defaults();
        env.reset();
        Progress_fixture::TearDown();
    }
    // Every entity but the solids is one of their parts, written only
    // through them.
    static void subordinate_parts(Test_block &b)
    {
        for (int i = 0; i < b.block.num_ents; ++i) {
            Gco_entity_header *h = b.data()[i].header;
            if (h && h->entity_type != GCO_BSOLID && h->entity_type != GCO_OPEN_SOLID && h->entity_type != GCO_PSOL &&
                h->entity_type != GCO_FSOL)
                h->usage = 'g';
        }
    }
    // The block written to name.model; the write result. What the write
    // leg prints on the screen goes to screen.
    int write(Test_block &b, const std::string &name, std::string *screen = nullptr)
    {
        std::string path = dir.file(name + ".model");
        std::vector<char> buffer(path.begin(), path.end());
        buffer.push_back('\0');
        int result = -1;
        const std::string out = capture_stdout([&] { result = put_catia_gco_block(buffer.data(), "volumes", &b.block); });
        if (screen) *screen = out;
        return result;
    }
    // morvelt's progress file on name.model (its exit code checked).
    std::string read_back(const std::string &name)
    {
        const std::string log = dir.file(name + ".log");
        const Program_run run =
            run_program("morvelt", {"-i", dir.file(name + ".model"), "-o", dir.file(name + ".sea"), "-l", log}, dir);
        const std::string text = read_file(log);
        EXPECT_EQ(run.exit_code, 0) << text;
        return text;
    }
    // The standalone and subordinate counts of a row of morvelt's listing
    // (columns of 14, 8 and 12 characters after two blanks).
    static std::pair<int, int> listed(const std::string &progress, const std::string &label)
    {
        const size_t at = progress.find("\n  " + label + " ");
        if (at == std::string::npos) return {-1, -1};
        const std::string line = progress.substr(at + 1, progress.find('\n', at + 1) - at - 1);
        const auto column = [&](size_t from) {
            return line.size() > from && line[from] != ' ' ? std::atoi(line.c_str() + from) : 0;
        };
        return {column(25), column(37)};
    }
};

TEST_F(Brep_volumes, BoxAndCylinderComeBackAsSolidsOfTheirFaces)
{
    // The cylinder's side is split into two halves by the preparation; the
    // box's twelve edges and the cylinder's six are each one edge of two
    // faces, shared between the neighbours' face edges.
    struct Case {
        int solide, mvs;
        const char *name;
    };
    for (const Case &c : {Case{0, 0, "volumes"}, Case{SOLIDE_ON, 0, "solides"}, Case{0, 1, "mvs"}}) {
        SCOPED_TRACE(c.name);
        Test_block b;
        build_box(b);
        build_cylinder(b);
        subordinate_parts(b);
        reset_catia_write_state();
        set_catia_write_option_defaults();
        catia_write_options.solide = c.solide;
        catia_write_options.mvs = c.mvs;
        translator_options.surf_check = 1;
        ASSERT_EQ(write(b, c.name), 0) << progress_text();
        const std::string back = read_back(c.name);
        EXPECT_EQ(listed(back, "Bsolids"), std::make_pair(2, 0)) << back;
        EXPECT_EQ(listed(back, "Faces"), std::make_pair(0, 10));
        EXPECT_EQ(listed(back, "Edges"), std::make_pair(0, 18));
        EXPECT_EQ(listed(back, "Vertices"), std::make_pair(0, 12));
        // The face check file lists each solide's identifier after its faces.
        const std::string fcp = read_file(dir.file(std::string(c.name) + ".fcp"));
        EXPECT_EQ(fcp.find("*SOL1\n") != std::string::npos, c.solide != 0) << fcp;
        EXPECT_EQ(fcp.find("*SOL2\n") != std::string::npos, c.solide != 0);
        translator_options.surf_check = 0;
    }
}

// With gvp the write leg opens the validation properties file with its
// units line, and each written solid adds its mass properties and element
// identifier.
TEST_F(Brep_volumes, ValidationPropertiesFileOfTheRun)
{
    Test_block b;
    const Brep_model box = build_box(b);
    subordinate_parts(b);
    const double mass[5] = {1, 6, 0.5, 0.5, 0.5};
    ASSERT_EQ(add_double_arr_attribute(b.data(), box.solid, ATTR_MPROPS, "MASS", 5, mass), 0);
    const double units = translator_options.units;
    translator_options.gvp = 1;
    translator_options.units = 25.4;
    const int result = write(b, "props");
    translator_options.gvp = 0;
    translator_options.units = units;
    ASSERT_EQ(result, 0) << progress_text();
    const std::string props = read_file(dir.file("props.props"));
    ASSERT_EQ(props.rfind("25.4 Units\n1 6 0.5 0.5 0.5 ", 0), 0u) << props;
    EXPECT_EQ(props.back(), '\n');
    EXPECT_NE(progress_text().find("Info: VALIDATION PROPERTIES PRINT "), std::string::npos);
}

TEST_F(Brep_volumes, PrimitivesOfEachKindComeBackAsSolids)
{
    // A square prism (6 faces), a pipe along one line (side in two halves
    // and two caps) and a rectangle turned a full turn about z (inner and
    // outer sides in two halves each, two rings).
    Test_block b;
    add_prism(b, {add_polygon(b, {0, 0, 10, 0, 10, 10, 0, 10})}, 5.0);
    const int line = add_string_curve(b, {0, 0, 0, 0, 0, 20});
    add_pipe(b, {line}, 2.0);
    add_revolve(b, add_xz_polyline(b, {2, 0, 4, 0, 4, 3, 2, 3}, true), 1, 0.0, 6.283185307179586);
    subordinate_parts(b);
    std::string screen;
    ASSERT_EQ(write(b, "primitives", &screen), 0) << progress_text();
    EXPECT_EQ(screen.find("GCO_ERR"), std::string::npos) << screen;
    const std::string back = read_back("primitives");
    EXPECT_EQ(listed(back, "Bsolids"), std::make_pair(3, 0)) << back;
    EXPECT_EQ(listed(back, "Faces"), std::make_pair(0, 18));
}

TEST_F(Brep_volumes, FacetedSolidOverTheEdgeLimitIsLeftOut)
{
    // A grid of 105 x 105 squares cut into triangles: 33,285 edges.
    const int n = 105;
    Test_block b;
    Gco_fsol *grid = create_fsol(GCO_CREATE_FSOL, (n + 1) * (n + 1), 2 * n * n);
    for (int j = 0, p = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i, ++p) {
            grid->points[p][0] = i;
            grid->points[p][1] = j;
            grid->points[p][2] = 0;
        }
    for (int j = 0, f = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i;
            for (const std::vector<int> &t : {std::vector<int>{a, a + 1, a + n + 2}, {a, a + n + 2, a + n + 1}}) {
                Gco_fsol_facet &facet = grid->facets[f++];
                facet.normal[2] = 1;
                facet.nloops = 1;
                facet.loops = static_cast<int *>(malloc(4 * sizeof(int)));
                facet.loops[0] = 3;
                for (int k = 0; k < 3; ++k) facet.loops[k + 1] = t[size_t(k)];
                facet.colour = FACET_NO_COLOUR;
            }
        }
    b.add(GCO_FSOL, grid);
    add_point(b, 1, 2, 3);
    ASSERT_EQ(write(b, "facets"), 0) << progress_text();
    EXPECT_NE(progress_text().find("Error - limit on number of edges reached - model too big"), std::string::npos)
        << progress_text();
    const std::string back = read_back("facets");
    EXPECT_EQ(listed(back, "Points").first, 1) << back;
    EXPECT_EQ(listed(back, "Fsolids").first, -1);
}

TEST_F(Brep_volumes, SkinFacesShowTheirLinesAndVolumeFacesNone)
{
    // The shading, boundary and iso-line switches the face encoders read
    // while each face is written (seen through the recording stand-in): a
    // skin's faces are unshaded with boundary and iso lines shown, a
    // volume's faces show nothing; the run's own settings (shading on, and
    // iso lines as a start part may set them) are back after each solid.
    struct Case {
        const char *name;
        int solid_type, isoparms;
        std::vector<int> switches;
    };
    for (const Case &c : {Case{"skin", GCO_OPEN_SOLID, 0, {0, 1, 1}}, Case{"volume", GCO_BSOLID, 1, {0, 0, 0}}}) {
        SCOPED_TRACE(c.name);
        reset_catia_write_state();
        set_catia_write_option_defaults();
        Display_setting &face = display_settings[DISPLAY_FACE];
        face.shaded = 1;
        face.isoparms_visible = c.isoparms;
        Test_block b;
        const Brep_model box = build_box(b);
        b.data()[box.solid].header->entity_type = c.solid_type;
        subordinate_parts(b);
        Recording_builders builders(false);
        ASSERT_EQ(write(b, c.name), 0) << progress_text();
        const std::vector<Builder_call> faces = builders.of("face switches");
        EXPECT_EQ(faces.size(), 6u);
        for (const Builder_call &call : faces) EXPECT_EQ(call.ints, c.switches);
        EXPECT_EQ(face.shaded, 1);
        EXPECT_EQ(face.boundary_visible, 1);
        EXPECT_EQ(face.isoparms_visible, c.isoparms);
    }
}

}  // namespace
