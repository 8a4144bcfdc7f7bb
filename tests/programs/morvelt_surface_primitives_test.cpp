// morvelt converting CSG solids that stand on surfaces, as a user runs it: a
// polyhedral surface, an offset, a project and a close on a bicubic patch,
// on a cap whose bottom is a pole and on a planar face whose edges run
// against it, and planar faces on the face and on a plane, each under an
// identity, a translating and a mirroring placement, in AIX and MVS form
// beside a point; the exit code, the READ lines and the listing. A project
// of the cap collapses at its pole, and an offset of a skin outside an Skd
// finds no skin: each is dropped alone.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/cat_model_builder.h"
#include "tests/support/cat_surface_prim_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/test_values.h"

namespace {

struct Solid_ref {
    int element;
    int kind;
    bool fails;
};

enum class Base { patch, cap, face };

// A point and one CSG solid per kind, each of one primitive on the base,
// all placed by trasfc; the solids' elements out. Beside a face, a planar
// face on a plane and an offset of an open-box skin.
Cat_model_image surface_model(Base kind_of_base, const std::array<double, 12> &trasfc, int mvs,
                              std::vector<Solid_ref> &solids)
{
    Cat_elem_ref skin{};
    Cat_model_image m = kind_of_base == Base::face ? cat_open_box_model("FACE PRIMITIVES", mvs, &skin)
                                                   : cat_new_model("SURFACE PRIMITIVES", mvs);
    const Cat_elem_ref base = kind_of_base == Base::cap     ? cat_add_pole_cap(m, "CAP.1")
                              : kind_of_base == Base::patch ? cat_add_bicubic_patch(m, "PATCH.1")
                                                            : cat_add_square_face(m, 2.0, "SQUARE.1", true);
    const Cat_elem_ref point = cat_add_element(m, 1, 0, 0, {cat_reals_subrecord(2, {1, 2, 3}, mvs)});
    std::vector<int> ring{point.index};
    std::vector<std::pair<int, int>> prims;
    for (int kind : {49, 51, 52, 53}) prims.push_back({kind, base.index});
    if (kind_of_base == Base::face) {
        prims.push_back({50, base.index});
        prims.push_back({50, cat_add_plane_element(m, {0, 0, 3}, {1, 0, 0}, {0, 1, 0}).index});
        prims.push_back({51, skin.index});
    }
    for (const auto &[kind, on] : prims) {
        Cat_surface_prim_def def;
        def.kind = kind;
        def.base = on;
        def.trasfc = trasfc;
        def.offset1 = 1.5;
        def.offset2 = 0.5;
        def.direction = {0, 0, -1};
        def.plane_origin = {0, 0, -20};
        def.in_continuation = kind == 53;
        const Cat_elem_ref prim = cat_add_surface_primitive(m, def);
        const Cat_elem_ref solid = cat_add_csg_solid(m, {1}, {prim.index}, "SOLID." + std::to_string(kind));
        solids.push_back({solid.element, kind, (kind_of_base == Base::cap && kind == 52) || on == skin.index});
        ring.push_back(solid.index);
    }
    for (int index : ring) {
        cat_set_index_layer(m, index, 1);
        cat_set_index_graphics(m, index, 0x84, 0x05);
    }
    cat_set_master_workspace(m, cat_add_workspace(m, {ring}));
    return m;
}

const char *kind_name(int kind)
{
    switch (kind) {
    case 49: return "polyhedral surface/face";
    case 50: return "planar face";
    case 51: return "offset";
    case 52: return "project";
    default: return "close";
    }
}

}  // namespace

TEST(MorveltSurfacePrimitives, SurfaceBasesConvertEndToEnd)
{
    struct Placement {
        const char *name;
        std::array<double, 12> trasfc;
    };
    const Placement placements[] = {
        {"identity", {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
        {"shift", {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, -5, 2}},
        {"mirror", {-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
    };
    Scoped_env list("LIST_ENTITIES", "1");
    for (const Base base : {Base::patch, Base::cap, Base::face})
        for (const Placement &p : placements)
            for (int mvs = 0; mvs <= 1; ++mvs) {
                const char *base_name = base == Base::patch ? "patch_" : base == Base::cap ? "cap_" : "face_";
                const std::string name = base_name + std::string(p.name) + (mvs ? "_mvs" : "_aix");
                SCOPED_TRACE(name);
                Scratch_dir dir("morvelt_surface_" + name);
                std::vector<Solid_ref> solids;
                const std::string input = dir.file(name + ".model"), output = dir.file(name + ".sea"),
                                  log = dir.file(name + ".log");
                ASSERT_TRUE(cat_write_bytes(input, cat_model_file_bytes({surface_model(base, p.trasfc, mvs, solids)})));
                const Program_run run =
                    run_program("morvelt", {"-i", input, "-o", output, "-l", log, "ent_messages", "prim_surf"}, dir);
                const std::string progress = read_file(log);
                EXPECT_EQ(run.exit_code, 0) << progress;
                int made = 0;
                for (const Solid_ref &s : solids) {
                    const std::string processed = "INFO : catia csol id " + std::to_string(s.element) + " - gco id ";
                    EXPECT_EQ(contains(progress, processed), !s.fails) << s.kind << progress;
                    if (!s.fails) {
                        EXPECT_TRUE(contains(progress, std::string(" - ") + kind_name(s.kind) + " primitive processed"))
                            << s.kind << progress;
                    }
                    made += s.fails ? 0 : 1;
                }
                EXPECT_EQ(contains(progress, "Error: projection primitive projected surface becomes degenerate"),
                          base == Base::cap)
                    << progress;
                EXPECT_EQ(contains(progress, "u_min boundary is degenerate"), base == Base::cap) << progress;
                // A skin element is read as one only inside an Skd: here its type is -3.
                EXPECT_EQ(contains(progress, "Offset of CATIA entity type -3 not supported"), base == Base::face)
                    << progress;
                EXPECT_TRUE(contains(progress, "  CSG Solids    " + std::to_string(made) + " ")) << progress;
                for (const char *type : {"Type 'Offset'", "Type 'Close'"})
                    EXPECT_TRUE(contains(progress, type)) << type << progress;
                EXPECT_EQ(contains(progress, "Type 'Project'"), base != Base::cap) << progress;
            }
}
