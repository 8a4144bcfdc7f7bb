// The whole chain read back: morvelt converts builder models of points,
// lines, circles and ellipses on several layers, in AIX and MVS form, and
// the RERERE file it wrote is opened through the database layer's read
// queries; every entity's type, coordinates, name and layer are checked
// against what the builder wrote. The database keeps no colour for points
// and curves, so the colours are checked where the chain keeps them: on
// the entities the read leg makes of the same file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_read.h"
#include "gco/gco.h"
#include "platform/icem/dbasis.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/run_state.h"
#include "tests/support/cat_model_builder.h"
#include "tests/support/program_runner.h"

namespace {

constexpr double TOLERANCE = 1e-12;
constexpr double TWO_PI = 6.283185307179586;

// What one element must become: its database type, the values the read
// queries give (a point's position; a line's start and vector; a conic's
// centre and its two axis lengths), its name, layer and packed colour.
struct Expected {
    Cat_wire_element element;
    int type;
    std::vector<double> values;
    unsigned rgb;
};

Expected point(const char *ident, int layer, int colour, unsigned rgb, double x, double y, double z)
{
    Cat_wire_element e{Cat_wire_kind::point, ident, layer, colour};
    e.xyz = {x, y, z};
    return {e, DBASIS_POINT, {x, y, z}, rgb};
}

// A line from a to b, stored as origin a, direction b - a and t from 0 to 1.
Expected line(const char *ident, int layer, int colour, unsigned rgb, std::array<double, 3> a, std::array<double, 3> b)
{
    Cat_wire_element e{Cat_wire_kind::line, ident, layer, colour};
    const std::array<double, 3> d = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    e.line = {0.0, 1.0, d, a};
    return {e, DBASIS_LINE, {a[0], a[1], a[2], d[0], d[1], d[2]}, rgb};
}

// A conic in the xy plane through origin o, centred at o + (u, v, 0):
// eccentricity 0 a circle of radius a, else an ellipse of axes a and
// a sqrt(1 - e^2).
Expected conic(const char *ident, int layer, int colour, unsigned rgb, std::array<double, 3> o, double u, double v,
               double e, double a)
{
    Cat_wire_element w{Cat_wire_kind::conic, ident, layer, colour};
    w.conic = {o, {1, 0, 0}, {0, 1, 0}, e, u, v, a, 0.0, 0.0, TWO_PI};
    return {w, DBASIS_ELLIPSE, {o[0] + u, o[1] + v, o[2], a, a * std::sqrt(1.0 - e * e)}, rgb};
}

// The colours of the built-in table (no table in the model): index 2 red,
// 3 green, 4 blue, 5 yellow.
constexpr unsigned RED = 0xFF0000, GREEN = 0x00FF00, BLUE = 0x0000FF, YELLOW = 0xFFFF00;

struct Model_case {
    const char *name;
    std::vector<Expected> entities;
};

std::vector<Model_case> model_cases()
{
    return {
        {"points_lines_circles",
         {point("P1", 1, 2, RED, 10, 20, 30), point("P2", 1, 3, GREEN, -1.5, 0.25, 1e3),
          point("P3", 2, 4, BLUE, 0, 0, 0), point("P4", 7, 5, YELLOW, 123.456, -78.9, 0.001),
          line("L1", 2, 2, RED, {0, 0, 0}, {100, 0, 0}), line("L2", 3, 3, GREEN, {1, 2, 3}, {4, 6, 8}),
          line("L3", 9, 4, BLUE, {-10, 5, 2}, {-10, 5, 50}),
          conic("C1", 4, 5, YELLOW, {0, 0, 0}, 1, 2, 0.0, 5), conic("C2", 5, 2, RED, {0, 0, 7}, -20, 0, 0.0, 12.5)}},
        {"ellipses_and_a_named_point",
         {conic("E1", 11, 3, GREEN, {0, 0, 0}, 0, 0, 0.6, 5), conic("E2", 12, 4, BLUE, {3, 4, 5}, 1, 1, 0.8, 10),
          point("NAMED.POINT", 13, 5, YELLOW, 1, 2, 3)}},
    };
}

std::vector<double> readback_values(const DbasisEntity &entity)
{
    switch (entity.get_entity_type()) {
    case DBASIS_POINT: {
        const double *p = DbasisPoint::cast(entity).get_position_ptr();
        return {p[0], p[1], p[2]};
    }
    case DBASIS_LINE: {
        DbasisLine l = DbasisLine::cast(entity);
        double start[3];
        l.get_start_point(start);
        const double *d = l.get_vector_ptr();
        return {start[0], start[1], start[2], d[0], d[1], d[2]};
    }
    case DBASIS_ELLIPSE: {
        DbasisEllipse c = DbasisEllipse::cast(entity);
        const double *centre = c.get_center_ptr();
        return {centre[0], centre[1], centre[2], c.get_length_axis_1(), c.get_length_axis_2()};
    }
    default: return {};
    }
}

// The packed colours of the read leg's entities of the model file, by TAG.
std::map<std::string, unsigned> read_leg_colours(const std::string &path)
{
    reset_run_state();
    reset_cat_read_state();
    set_core_option_defaults();
    set_morvelt_option_defaults();
    translator_options.node_value = CNODE_ON;
    init_masks("");
    std::map<std::string, unsigned> colours;
    char title[CAT_TITLE_SIZE] = "";
    if (open_cat_model_checked(title, path.c_str(), 0) != 0) return colours;
    GCO_block_struct block{nullptr, 0, 0, 1};
    if (get_cat_gco(&block) == 0) {
        for (int id = 0; id < block.num_ents; ++id) {
            char *tag = get_tag_attribute(block.gco_data, id);
            int first = 0, packed = 0;
            if (tag && get_colour_attribute(block.gco_data, id, &first, &packed) == 0) {
                // An MVS ident keeps the blanks that fill its field.
                std::string name = tag;
                while (!name.empty() && name.back() == ' ') name.pop_back();
                colours[name] = static_cast<unsigned>(packed);
            }
            std::free(tag);
        }
    }
    end_cat_read();
    free_gco_block(&block);
    std::free(block.gco_data);
    reset_cat_read_state();
    reset_run_state();
    return colours;
}

}  // namespace

TEST(MorveltReadBack, EveryEntityReachesTheDatabaseAsTheBuilderWroteIt)
{
    for (const Model_case &c : model_cases()) {
        for (int mvs : {0, 1}) {
            const std::string name = std::string(c.name) + (mvs ? "_mvs" : "_aix");
            SCOPED_TRACE(name);
            Scratch_dir dir("morvelt_readback_" + name);
            std::vector<Cat_wire_element> elements;
            for (const Expected &e : c.entities) elements.push_back(e.element);
            const std::string input = dir.file(name + ".model");
            ASSERT_TRUE(cat_write_bytes(input, cat_model_file_bytes({cat_wire_model("READ BACK", elements, mvs)})));
            const std::string output = dir.file(name + ".sea");
            const std::string log = dir.file(name + ".log");
            Program_run run = run_program("morvelt", {"-i", input, "-o", output, "-l", log, "cnode"}, dir);
            const std::string progress = read_file(log);
            ASSERT_EQ(run.exit_code, 0) << progress;
            EXPECT_EQ(progress.find("Error"), std::string::npos) << progress;
            // Both encodings keep the title in EBCDIC; it prints plain.
            EXPECT_NE(run.out.find("    CATIA title   : READ BACK\n"), std::string::npos) << run.out;

            DbasisMApplication reader(nullptr, DbasisAllocationScheme(0), "readback", "Korvale", "27.0.001", nullptr,
                                      nullptr);
            DbasisErrorDescription err;
            DbasisDatabase *db = reader.open_database(&err, nullptr, output.c_str(), 1, nullptr);
            ASSERT_NE(db, nullptr) << err.get_message();
            IcArray<DbasisRelPtr> list;
            db->get_entities(0, list);
            std::map<std::string, DbasisEntity> by_name;
            int entities = 0;
            for (int i = 0; i < list.get_size(); ++i) {
                DbasisEntity e = DbasisEntity::cast(list[i]);
                // Groups and the material table hold no geometry of their own.
                if (e.get_entity_type() == DBASIS_GROUP || e.get_entity_type() == DBASIS_MATERIAL_TABLE) continue;
                ++entities;
                EXPECT_TRUE(by_name.emplace(e.get_name(), e).second) << "twice: " << e.get_name();
            }
            EXPECT_EQ(entities, static_cast<int>(c.entities.size()));

            const std::map<std::string, unsigned> colours = read_leg_colours(input);
            for (const Expected &x : c.entities) {
                const std::string &ident = x.element.ident;
                SCOPED_TRACE(ident);
                auto found = by_name.find(ident);
                ASSERT_NE(found, by_name.end());
                const DbasisEntity &e = found->second;
                EXPECT_EQ(e.get_entity_type(), x.type);
                EXPECT_EQ(e.get_layer_number(), x.element.layer);
                const std::vector<double> values = readback_values(e);
                ASSERT_EQ(values.size(), x.values.size());
                for (size_t k = 0; k < values.size(); ++k) EXPECT_NEAR(values[k], x.values[k], TOLERANCE) << k;
                if (x.type == DBASIS_ELLIPSE) {
                    EXPECT_EQ(DbasisEllipse::cast(e).is_circle(), x.values[3] == x.values[4]);
                }
                auto colour = colours.find(ident);
                ASSERT_NE(colour, colours.end());
                EXPECT_EQ(colour->second, x.rgb);
            }
        }
    }
}
