// Round trips inside the project: a GCO model built in code is written by
// the RERERE write leg and read back by the read leg, and every entity is
// compared with the one it came from.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gco/facetted.h"
#include "rerere/read/rerere_read.h"
#include "rerere/rerere.h"
#include "rerere/writer.h"
#include "runtime/options.h"
#include "tests/rerere/rerere_fixture.h"
#include "tests/rerere/read/read_fixture.h"
#include "tests/support/block_builder.h"

namespace {

// The allowance grows with the expected value b but does not fall below 1e-12: for b = 1000 it is
// 1e-9, for b = 0 it stays 1e-12. A NaN in a or b fails the check, because no comparison with NaN
// holds.
void expect_close(double a, double b, const char *what)
{
    EXPECT_LE(std::fabs(a - b), 1e-12 * std::fmax(1.0, std::fabs(b))) << what << ": " << a << " vs " << b;
}

// The control point i of a pcurve or of a psurface row in model space.
void model_point(const double *p, const double origin[3], double out[3])
{
    // Points are stored relative to an origin, so two curves may hold different numbers and still
    // be the same; adding the origin makes them comparable. The fourth number, the weight, is not
    // touched here.
    for (int k = 0; k < 3; ++k) out[k] = p[k] + origin[k];
}

// Gives -1 for a missing attribute; as every number expected below is positive, an absent
// attribute fails the comparison instead of passing by chance. The position that find_attribute
// fills in is used only after it returned 0.
int attribute_int(Gco_data *gco_data, int id, int code, int value)
{
    int position = 0;
    if (find_attribute(gco_data, id, code, &position) != 0) return -1;
    return gco_data[id].attributes->records[position].values[value].i;
}

// An absent attribute gives the same "" as an empty text, so a comparison has to expect some text
// to prove that the attribute is there.
std::string attribute_text(Gco_data *gco_data, int id, int code)
{
    int position = 0;
    if (find_attribute(gco_data, id, code, &position) != 0) return "";
    return gco_data[id].attributes->records[position].values[0].t;
}

}  // namespace

class Round_trip : public Rerere_write_read_fixture {};

// Each entity gets its own layer and tag, goes through the file and is then looked up by its place
// in the block, so the expected order of the records is part of what is tested.
TEST_F(Round_trip, ModelWrittenAndReadBack)
{
    const double pi = 4.0 * std::atan(1.0);
    int point = add_point(model, 1, 2, 3);
    int line = add_string(model, {0, 0, 0, 10, 5, 0});
    int arc = add_conic(model, 'a', 7.0, 0.0, 0.25, pi);
    int ellipse = add_conic(model, 'e', 10.0, 5.0, 0.3, 2.0);
    // Five control points of degree 3 go with 5 + 3 - 1 = 7 knots, the same count the knot
    // comparison below runs over.
    int curve = add_pcurve(model, 3, {0, 0, 0, 1, 2, 0, 3, 2, 1, 4, 0, 1, 6, 1, 0}, {0, 0, 0, 1, 2, 2, 2});
    int surface = add_unit_psurface(model, 2.0);
    set_colour(model, surface, 255, 0, 0);
    // Read row by row, this is a quarter turn about z; an identity matrix would not show rows and
    // columns being swapped.
    const double mapping[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    int axis = model.add(GCO_ESPACE, create_espace(1800, "axis_a", 5.0, 6.0, 7.0, 1.0, 1.0, 1.0, mapping));
    const int ids[] = {point, line, arc, ellipse, curve, surface};
    int layer = 3;
    for (int id : ids) {
        // Layers run from 3 to 8 and each tag contains the source id, so two entities that changed
        // places would be noticed.
        set_layer(model, id, layer++);
        set_tag(model, id, std::string("e").append(std::to_string(id)).c_str());
    }

    const std::string path = scratch_file("part_a.sea");
    ASSERT_EQ(write_rerere(&model.block, path.c_str()), RERERE_WRITTEN);
    ASSERT_EQ(read_file(path), RERERE_READ_OK);

    // Record 0: the design.
    Gco_data *in = out.block.gco_data;
    const Gco_design *design = data_at<Gco_design>(0, GCO_DESIGN);
    ASSERT_NE(design, nullptr);
    EXPECT_STREQ(design->name, "part_a");
    EXPECT_EQ(in[0].he_id, 1);
    EXPECT_EQ(in[0].header->usage, 'n');
    ASSERT_EQ(attribute_codes(0), (std::vector<int>{30313, ATTR_TAG}));
    EXPECT_EQ(attribute_int(in, 0, 30313, 0), 14);
    EXPECT_EQ(in[0].attributes->records[0].known, 'k');
    EXPECT_EQ(tag_of(0), "part_a");

    // The axis system from the entity list, once: the layer keeps work planes out of groups.
    ASSERT_EQ(out.block.num_ents, 8);
    const Gco_espace *e = data_at<Gco_espace>(1, GCO_ESPACE);
    ASSERT_NE(e, nullptr);
    // The name was given as axis_a and comes back in upper case.
    EXPECT_STREQ(e->name, "AXIS_A");
    expect_close(e->offset.x, 5.0, "offset");
    expect_close(e->offset.z, 7.0, "offset");
    for (int i = 0; i < 9; ++i) expect_close(e->mapping[i / 3][i % 3], mapping[i], "mapping");
    (void)axis;

    // Then the top group's members in the order they were written.
    int id = 2;
    for (int source : ids) {
        SCOPED_TRACE(source);
        const Gco_data &r = in[id];
        ASSERT_NE(r.header, nullptr);
        EXPECT_EQ(r.header->layer_number, model.data()[source].header->layer_number);
        EXPECT_EQ(r.header->usage, 'n');
        EXPECT_EQ(tag_of(id), "e" + std::to_string(source));
        ++id;
    }

    const Gco_point *p = data_at<Gco_point>(2, GCO_POINT);
    ASSERT_NE(p, nullptr);
    expect_close(p->z, 3.0, "point");
    const Gco_string *s = data_at<Gco_string>(3, GCO_STRING);
    ASSERT_NE(s, nullptr);
    const double line_points[6] = {0, 0, 0, 10, 5, 0};
    for (int i = 0; i < 6; ++i) expect_close(s->sections[0].points[i], line_points[i], "line");

    struct Conic_case {
        int id, source;
    };
    for (Conic_case c : {Conic_case{4, arc}, Conic_case{5, ellipse}}) {
        const Gco_conic *got = data_at<Gco_conic>(c.id, GCO_CONIC);
        const Gco_conic *want = static_cast<const Gco_conic *>(model.data()[c.source].entity);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->type, want->type);
        EXPECT_NEAR(got->hmajor, want->hmajor, 1e-9);
        // The arc was built with a minor value of 0.0, so only the ellipse has one worth
        // comparing.
        if (want->type == 'e') {
            EXPECT_NEAR(got->hminor, want->hminor, 1e-9);
        }
        EXPECT_NEAR(got->start_angle, want->start_angle, 1e-9);
        EXPECT_NEAR(got->end_angle, want->end_angle, 1e-9);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(got->orient[i][j], want->orient[i][j], 1e-9);
    }

    const Gco_pcurve *pc = data_at<Gco_pcurve>(6, GCO_PCURVE);
    const Gco_pcurve *pw = static_cast<const Gco_pcurve *>(model.data()[curve].entity);
    ASSERT_NE(pc, nullptr);
    ASSERT_EQ(pc->npoints, pw->npoints);
    ASSERT_EQ(pc->degree, pw->degree);
    for (int i = 0; i < pc->npoints + pc->degree - 1; ++i) expect_close(pc->knots[i], pw->knots[i], "knot");
    for (int i = 0; i < pc->npoints; ++i) {
        double a[3], b[3];
        // Each control point takes four doubles, x, y, z and weight, which is why the step is 4
        // and the weight sits at 4 * i + 3.
        model_point(pc->points + 4 * i, pc->origin, a);
        model_point(pw->points + 4 * i, pw->origin, b);
        for (int k = 0; k < 3; ++k) expect_close(a[k], b[k], "control point");
        expect_close(pc->points[4 * i + 3], pw->points[4 * i + 3], "weight");
    }

    const Gco_psurface *sc = data_at<Gco_psurface>(7, GCO_PSURFACE);
    const Gco_psurface *sw = static_cast<const Gco_psurface *>(model.data()[surface].entity);
    ASSERT_NE(sc, nullptr);
    ASSERT_EQ(sc->ncols, sw->ncols);
    ASSERT_EQ(sc->nrows, sw->nrows);
    for (int r = 0; r < sc->nrows; ++r)
        for (int c = 0; c < sc->ncols; ++c) {
            double a[3], b[3];
            model_point(sc->rows[r] + 4 * c, sc->origin, a);
            model_point(sw->rows[r] + 4 * c, sw->origin, b);
            for (int k = 0; k < 3; ++k) expect_close(a[k], b[k], "surface point");
        }
    for (int i = 0; i < sc->ncols + sc->degree_u - 1; ++i) expect_close(sc->uknots[i], sw->uknots[i], "u knot");
    EXPECT_EQ(attribute_text(in, 7, 60000), "Red");
    EXPECT_EQ(attribute_int(in, 7, 99991002, 0), 100);
    // The colour was set as 255, 0, 0, and 255 * 65536 = 16711680.
    EXPECT_EQ(attribute_int(in, 7, 99991002, 1), 16711680);
    EXPECT_EQ(attribute_int(in, 7, ATTR_COLOUR, 1), 16711680);
    EXPECT_EQ(attribute_int(in, 7, 99991003, 0), 100);
    EXPECT_EQ(attribute_int(in, 7, 99991003, 1), 16777215);
}

TEST_F(Round_trip, FsolCompositeAndLongStringComeBack)
{
    // A tetrahedron of four triangles.
    Gco_fsol *fsol = create_fsol(GCO_CREATE_FSOL, 4, 4);
    const double pts[4][3] = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {0, 0, 4}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) fsol->points[i][k] = pts[i][k];
    // Every edge of the tetrahedron is used by two triangles in opposite directions, for example 2
    // to 1 in the first and 1 to 2 in the third, so the surface is closed and evenly oriented.
    const int tris[4][3] = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}};
    for (int f = 0; f < 4; ++f) {
        // A loop list starts with its corner count, so the first facet holds 3, 0, 2, 1. The list
        // is handed over to the solid and not freed here.
        int *loops = static_cast<int *>(std::malloc(4 * sizeof(int)));
        loops[0] = 3;
        for (int k = 0; k < 3; ++k) loops[k + 1] = tris[f][k];
        fsol->facets[f].nloops = 1;
        fsol->facets[f].loops = loops;
    }
    model.add(GCO_FSOL, fsol);
    std::vector<double> xyz;
    for (int i = 0; i < 1366; ++i) xyz.insert(xyz.end(), {double(i), 0.25 * i, 1.0});
    add_string(model, xyz);

    const std::string path = scratch_file("part_b.sea");
    ASSERT_EQ(write_rerere(&model.block, path.c_str()), RERERE_WRITTEN);
    rerere_read_options.mc_to_lin = MC_TO_LIN_ON;
    ASSERT_EQ(read_file(path), RERERE_READ_OK);

    int fsols = 0, strings = 0, points = 0;
    for (int id = 1; id < out.block.num_ents; ++id) {
        const Gco_data &r = out.block.gco_data[id];
        if (!r.header) continue;
        if (r.header->entity_type == GCO_FSOL) {
            ++fsols;
            const Gco_fsol *f = static_cast<const Gco_fsol *>(r.entity);
            ASSERT_EQ(f->npts, 4);
            ASSERT_EQ(f->nfac, 4);
            for (int i = 0; i < 4; ++i)
                for (int k = 0; k < 3; ++k) expect_close(f->points[i][k], pts[i][k], "fsol point");
            for (int t = 0; t < 4; ++t) {
                ASSERT_EQ(f->facets[t].nloops, 1);
                const std::vector<int> got(f->facets[t].loops, f->facets[t].loops + 4);
                EXPECT_EQ(got, (std::vector<int>{3, tris[t][0], tris[t][1], tris[t][2]})) << t;
            }
        } else if (r.header->entity_type == GCO_STRING) {
            ++strings;
            const Gco_string *s = static_cast<const Gco_string *>(r.entity);
            const int n = s->sections[0].npoints;
            for (int i = 0; i < n; ++i) {
                const double *p = s->sections[0].points + 3 * i;
                expect_close(p[0], points + i, "string x");
                expect_close(p[1], 0.25 * (points + i), "string y");
            }
            // Neighbouring strings share an end point, so each one moves the running index by its
            // n - 1 segments and not by its points. The place of the cut is left open: after a
            // first string of 1000 points the next would start at index 999.
            points += n - 1;
        }
    }
    // Without these counts the loop would pass on a block with no solid or string in it. 1366
    // points have 1365 segments, so the last check also shows that no piece is missing.
    EXPECT_EQ(fsols, 1);
    EXPECT_EQ(strings, 2);
    EXPECT_EQ(points, 1365);
}

// The writer names a faceted solid's scan after the solid; read back with
// names on, the scan's name is the solid's name again.
TEST_F(Round_trip, FsolNameComesBackWithTheNamesRead)
{
    Gco_fsol *fsol = create_fsol(GCO_CREATE_FSOL, 3, 1);
    const double pts[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) fsol->points[i][k] = pts[i][k];
    int *loops = static_cast<int *>(std::malloc(4 * sizeof(int)));
    loops[0] = 3;
    for (int k = 0; k < 3; ++k) loops[k + 1] = k;
    fsol->facets[0].nloops = 1;
    fsol->facets[0].loops = loops;
    set_tag(model, model.add(GCO_FSOL, fsol), "MESH_7");
    const std::string path = scratch_file("named_fsol.sea");
    ASSERT_EQ(write_rerere(&model.block, path.c_str()), RERERE_WRITTEN);

    // The same file is read twice, so only the option can explain why the tag is there the first
    // time and empty the second.
    for (int names : {1, 0}) {
        SCOPED_TRACE(names);
        rerere_read_options.read_names = names;
        ASSERT_EQ(read_file(path), RERERE_READ_OK);
        int fsols = 0;
        for (int id = 1; id < out.block.num_ents; ++id) {
            const Gco_data &r = out.block.gco_data[id];
            if (!r.header || r.header->entity_type != GCO_FSOL) continue;
            ++fsols;
            EXPECT_EQ(tag_of(id), names ? "MESH_7" : "");
        }
        EXPECT_EQ(fsols, 1);
        free_gco_block(&out.block);
    }
}
