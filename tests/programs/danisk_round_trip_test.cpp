// A GCO model built in code goes out through the RERERE writer, danisk turns
// the database into a CATIA V4 model (AIX and MVS), morvelt reads that back
// into a database, and the read leg loads it: the same points, lines, conics,
// curves and surfaces come back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "gco/attributes.h"
#include "gco/entities.h"
#include "gco/freeform.h"
#include "gco/topology.h"
#include "geometry/bspline.h"
#include "geometry/curve_query.h"
#include "geometry/curves.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "rerere/rerere.h"
#include "tests/rerere/read/read_fixture.h"
#include "tests/rerere/read/db_builder.h"
#include "tests/rerere/rerere_fixture.h"
#include "tests/support/program_runner.h"

namespace danisk_round_trip_test {

const double pi = 4.0 * std::atan(1.0);

void expect_rel(double got, double want, double tol, const std::string &what)
{
    EXPECT_LE(std::fabs(got - want), tol * std::fmax(1.0, std::fabs(want))) << what << ": " << got << " vs " << want;
}

class Danisk_round_trip : public Rerere_write_read_fixture {
protected:
    // The model's entities, and what each should come back as.
    // A RERERE point carries no colour: these go out and are not looked at
    // on the way back (the surfaces' colours are).
    struct Point_in {
        const char *tag;
        int layer, red, green, blue;
        double xyz[3];
    };
    std::vector<Point_in> points = {{"p white", 1, 255, 255, 255, {1, 2, 3}},
                                    {"p red", 2, 255, 0, 0, {-1.5, 0.1, 1e3}},
                                    {"p green", 3, 0, 255, 0, {0.3333333333333333, -78.9, 1e-3}},
                                    {"p blue", 4, 0, 0, 255, {7, 8, 9}},
                                    {"p yellow", 5, 255, 255, 0, {-7, -8, -9}}};
    struct Conic_in {
        char kind;
        double hmajor, hminor, start, end;
        double back_start, back_end;
    };
    std::vector<Conic_in> conics = {{'a', 5.0, 0.0, 7.0, 8.0, 7.0 - 2 * pi, 8.0 - 2 * pi},
                                    {'a', 7.0, 0.0, 0.25, pi, 0.25, pi},
                                    {'e', 10.0, 5.0, 0.3, 2.0, 0.3, 2.0}};
    std::vector<std::vector<double>> lines = {{0, 0, 0, 10, 5, 0}, {1, 1, 1, -4, 2, 6}};
    std::vector<int> curves, surfaces;
    const int surface_rgb[5] = {0x0000FF, 0xFFFF00, 0xFFFFFF, 0xFF0000, 0x00FF00};

    void build_model()
    {
        for (const Point_in &p : points) {
            const int id = model.add(GCO_POINT, create_point(100, p.xyz[0], p.xyz[1], p.xyz[2]));
            set_layer(model, id, p.layer);
            set_tag(model, id, p.tag);
            set_colour(model, id, p.red, p.green, p.blue);
        }
        for (const std::vector<double> &l : lines) add_string(model, l);
        for (const Conic_in &c : conics) add_conic(model, c.kind, c.hmajor, c.hminor, c.start, c.end);
        // A cubic Bezier, a uniform cubic B-spline and a NURBS cubic of two
        // spans, and a rational one of a single span.
        const std::vector<double> poles = {0, 0, 0, 1, 2, 0, 3, 2, 1, 4, 0, 1, 6, 1, 0};
        const int bezier = add_pcurve(model, 3, std::vector<double>(poles.begin(), poles.begin() + 12), {0, 0, 0, 1, 1, 1});
        static_cast<Gco_pcurve *>(model.data()[bezier].entity)->type = 'z';
        curves.push_back(bezier);
        const int uniform = add_pcurve(model, 3, poles, {0, 0, 0, 1, 2, 2, 2});
        static_cast<Gco_pcurve *>(model.data()[uniform].entity)->type = 's';
        curves.push_back(uniform);
        curves.push_back(add_pcurve(model, 3, poles, {0, 0, 0, 0.5, 2, 2, 2}));
        const int rational = add_pcurve(model, 2, {0, 0, 0, 1, 1, 0, 2, 0, 0}, {0, 0, 1, 1});
        auto *c = static_cast<Gco_pcurve *>(model.data()[rational].entity);
        c->points[4 * 1 + 3] = 2.0;
        c->rational = 1;
        curves.push_back(rational);

        // A bilinear patch and a bicubic of two spans in u with one weight
        // off 1 (written with nurbs, so it keeps its NURBS form).
        surfaces.push_back(add_unit_psurface(model, 20.0));
        std::vector<double> net;
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 5; ++i) net.insert(net.end(), {30.0 + i, double(j), 0.1 * i * j * (i - 2), 1.0});
        net[4 * 6 + 3] = 1.5;
        const double ku[7] = {0, 0, 0, 1, 2, 2, 2}, kv[6] = {0, 0, 0, 1, 1, 1}, origin[3] = {0, 0, 0};
        Gco_psurface *bicubic =
            create_psurface(GCO_CREATE_PSURFACE_N, 3, 3, 5, 4, net.data(), 0.0, ku, kv, origin, 0, 0, 1);
        surfaces.push_back(model.add(GCO_PSURFACE, bicubic));
        // Three more bilinear patches, so that each of the five fixed colours
        // goes out on a surface, whose colour the database carries.
        for (double x : {40.0, 42.0, 44.0}) surfaces.push_back(add_unit_psurface(model, x));
        for (size_t k = 0; k < surfaces.size(); ++k)
            set_colour(model, surfaces[k], surface_rgb[k] >> 16, (surface_rgb[k] >> 8) & 0xFF, surface_rgb[k] & 0xFF);
    }

    // Runs danisk and morvelt on the written database; the read-back
    // database's path.
    std::string convert(const std::string &database, bool mvs, std::vector<std::string> extra = {})
    {
        const std::string model_file = scratch_file(mvs ? "mvs.model" : "aix.model");
        std::vector<std::string> args = {"-i", database, "-o", model_file, "-t", "RT", "-l",
                                         scratch_file("d.log"), "writeents"};
        if (mvs) args.push_back("mvs");
        for (const std::string &e : extra) args.push_back(e);
        Program_run run = run_program("danisk", args, work);
        EXPECT_EQ(run.exit_code, 0) << read_file_text(scratch_file("d.log"));
        const std::string back = scratch_file(mvs ? "back_mvs.sea" : "back_aix.sea");
        // NURBS curves and surfaces are read only when the mask asks.
        write_file(scratch_file("nurbs.mask"), "ON NCU\nON NSU\n");
        run = run_program(
            "morvelt", {"-i", model_file, "-o", back, "-l", scratch_file("m.log"), "mask", scratch_file("nurbs.mask")},
            work);
        EXPECT_EQ(run.exit_code, 0) << read_file_text(scratch_file("m.log"));
        return back;
    }
    static std::string read_file_text(const std::string &path) { return ::read_file(path); }

    Scratch_dir work{"danisk_round_trip"};
};

TEST_F(Danisk_round_trip, WireframeAndSurfacesComeBack)
{
    build_model();
    const std::string database = scratch_file("model.sea");
    ASSERT_EQ(write_rerere(&model.block, database.c_str()), RERERE_WRITTEN);
    for (bool mvs : {false, true}) {
        SCOPED_TRACE(mvs ? "MVS" : "AIX");
        const std::string back = convert(database, mvs, {"nurbs"});
        reset_rerere_read_state();
        Test_block read;
        read.block.read_leg_code = 14;
        ASSERT_EQ(read_rerere_gco(back.c_str(), &read.block), RERERE_READ_OK) << progress();

        std::map<int, int> counts;
        std::map<std::string, int> by_tag;
        std::vector<int> strings, conic_ids, curve_ids, surface_ids;
        Gco_data *in = read.block.gco_data;
        for (int i = 0; i < read.block.num_ents; ++i) {
            if (!in[i].header) continue;
            const int type = in[i].header->entity_type;
            ++counts[type];
            if (type == GCO_POINT) {
                char *tag = get_tag_attribute(in, i);
                by_tag[tag ? tag : ""] = i;
                free(tag);
            }
            if (type == GCO_STRING) strings.push_back(i);
            if (type == GCO_CONIC) conic_ids.push_back(i);
            if (type == GCO_PCURVE) curve_ids.push_back(i);
            if (type == GCO_PSURFACE) surface_ids.push_back(i);
        }
        EXPECT_EQ(counts[GCO_POINT], 5);
        EXPECT_EQ(counts[GCO_STRING], 2);
        EXPECT_EQ(counts[GCO_CONIC], 3);
        EXPECT_EQ(counts[GCO_PCURVE], int(curves.size())) << read_file_text(scratch_file("d.log")) << read_file_text(scratch_file("m.log"));

        for (const Point_in &p : points) {
            std::string upper = p.tag;
            for (char &ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
            auto found = by_tag.find(upper);
            ASSERT_NE(found, by_tag.end()) << upper;
            EXPECT_EQ(in[found->second].header->layer_number, p.layer) << upper;
            const auto *q = static_cast<const Gco_point *>(in[found->second].entity);
            EXPECT_EQ(q->x, p.xyz[0]) << upper;
            EXPECT_EQ(q->y, p.xyz[1]) << upper;
            EXPECT_EQ(q->z, p.xyz[2]) << upper;
        }

        ASSERT_EQ(strings.size(), lines.size());
        for (size_t k = 0; k < lines.size(); ++k) {
            const auto *got = static_cast<const Gco_string *>(in[strings[k]].entity);
            ASSERT_EQ(got->nsections, 1);
            ASSERT_EQ(got->sections[0].npoints, 2);
            for (int j = 0; j < 6; ++j) EXPECT_NEAR(got->sections[0].points[j], lines[k][size_t(j)], 1e-12) << k;
        }

        ASSERT_EQ(conic_ids.size(), conics.size());
        for (size_t k = 0; k < conics.size(); ++k) {
            const Conic_in &want = conics[k];
            const auto *c = static_cast<const Gco_conic *>(in[conic_ids[k]].entity);
            const std::string what = std::string(1, want.kind) + std::to_string(k);
            EXPECT_EQ(c->type, want.kind) << what;
            double centre[3], x_axis[3], y_axis[3], z_axis[3];
            get_conic_axes(&c->vertex.x, c->orient, centre, x_axis, y_axis, z_axis);
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(centre[j], 0.0, 1e-12) << what;
            expect_rel(c->hmajor, want.hmajor, 1e-12, what + " hmajor");
            if (want.kind == 'e') expect_rel(c->hminor, want.hminor, 1e-12, what + " hminor");
            EXPECT_NEAR(c->start_angle, want.back_start, 1e-9) << what;
            EXPECT_NEAR(c->end_angle, want.back_end, 1e-9) << what;
        }

        // Each curve at 20 parameters per span lies on the curve that came
        // back, within 1e-9 of the model size.
        ASSERT_EQ(curve_ids.size(), curves.size());
        for (size_t k = 0; k < curves.size(); ++k) {
            auto *sent = static_cast<Gco_pcurve *>(model.data()[curves[k]].entity);
            auto *got = static_cast<Gco_pcurve *>(in[curve_ids[k]].entity);
            const double first = sent->knots[sent->degree - 1];
            const double last = sent->knots[sent->npoints - 1];
            const int samples = 20 * (sent->npoints - sent->degree);
            for (int s = 0; s <= samples; ++s) {
                const double t = first + (last - first) * s / samples;
                double p[3], foot[3], param = 0, distance = 1;
                ASSERT_EQ(eval_pcurve_points(sent, 1, &t, 0, p), 0);
                ASSERT_EQ(project_point_to_pcurve(got, p, 1e-12, foot, &param, &distance), 0);
                EXPECT_LE(distance, 1e-9 * 10000) << "curve " << k << " at " << t;
            }
        }

        // Each surface on a grid of 20 x 20 per patch lies on the surface
        // that came back.
        ASSERT_EQ(surface_ids.size(), surfaces.size());
        for (size_t k = 0; k < surfaces.size(); ++k) {
            auto *sent = static_cast<Gco_psurface *>(model.data()[surfaces[k]].entity);
            auto *got = static_cast<Gco_psurface *>(in[surface_ids[k]].entity);
            int kind = 0, packed = -1;
            EXPECT_EQ(get_colour_attribute(in, surface_ids[k], &kind, &packed), 0);
            EXPECT_EQ(packed, surface_rgb[k]) << "surface " << k << " kind " << kind;
            const double u0 = sent->uknots[sent->degree_u - 1], u1 = sent->uknots[sent->ncols - 1];
            const double v0 = sent->vknots[sent->degree_v - 1], v1 = sent->vknots[sent->nrows - 1];
            const int nu = 20 * (sent->ncols - sent->degree_u), nv = 20 * (sent->nrows - sent->degree_v);
            for (int i = 0; i <= nu; ++i)
                for (int j = 0; j <= nv; ++j) {
                    const double uv[2] = {u0 + (u1 - u0) * i / nu, v0 + (v1 - v0) * j / nv};
                    double p[3], frame[12], foot_uv[2] = {0, 0}, foot[3];
                    ASSERT_EQ(eval_psurface_points(sent, 1, uv, p), 0);
                    ASSERT_EQ(normal_project_psurface(p, got, 1e-12, 0, 0, frame, foot_uv), 0);
                    ASSERT_EQ(eval_psurface_points(got, 1, foot_uv, foot), 0);
                    const double d = std::sqrt((foot[0] - p[0]) * (foot[0] - p[0]) + (foot[1] - p[1]) * (foot[1] - p[1]) +
                                               (foot[2] - p[2]) * (foot[2] - p[2]));
                    EXPECT_LE(d, 1e-9 * 10000) << "surface " << k << " at " << uv[0] << " " << uv[1];
                }
        }
    }
}

}  // namespace danisk_round_trip_test

namespace danisk_round_trip_test {

// Faces built straight into a database: a flat one on a bilinear surface
// and a parallelogram, each of one loop of four edges, and the bicubic tube
// whose loop runs up and down its seam. danisk writes them with their edges
// (the tube as its four patches), and morvelt reads back each face on the
// surface it was written on.
TEST(Danisk_faces, FacesComeBackOnTheirSurfaces)
{
    Scratch_dir dir("danisk_faces");
    const std::string database = dir.file("faces.sea");
    using B = Rerere_db_builder;
    const double corner[3] = {5, 0, 1}, u[3] = {2, 0, 0}, v[3] = {1, 3, 0};
    const std::vector<B::Face_def> faces = {B::planar_face(0, 0, 2, 1, 0.5), B::parallelogram_face(corner, u, v),
                                            B::tube_face()};
    {
        B b;
        const char *names[3] = {"flat", "slanted", "tube"};
        for (size_t k = 0; k < faces.size(); ++k) b.face(faces[k], names[k]);
        ASSERT_TRUE(b.save(database));
    }
    for (bool mvs : {false, true}) {
        SCOPED_TRACE(mvs ? "MVS" : "AIX");
        const std::string model = dir.file(mvs ? "mvs.model" : "aix.model");
        const std::string back = dir.file(mvs ? "mvs.sea" : "aix.sea");
        std::vector<std::string> args = {"-i", database, "-o", model, "-t", "F", "-l", dir.file("d.log")};
        if (mvs) args.push_back("mvs");
        Program_run run = run_program("danisk", args, dir);
        ASSERT_EQ(run.exit_code, 0) << read_file(dir.file("d.log"));
        run = run_program("morvelt", {"-i", model, "-o", back, "-l", dir.file("m.log")}, dir);
        const std::string log = read_file(dir.file("m.log"));
        ASSERT_EQ(run.exit_code, 0) << log;
        // The tube goes out as its four patches, each a face of its own.
        EXPECT_NE(log.find("  Faces         6 "), std::string::npos) << log;

        Test_block read;
        read.block.read_leg_code = 14;
        ASSERT_EQ(read_rerere_gco(back.c_str(), &read.block), RERERE_READ_OK);
        Gco_data *in = read.block.gco_data;
        std::vector<int> edges_per_face;
        for (int i = 0; i < read.block.num_ents; ++i) {
            if (!in[i].header || in[i].header->entity_type != GCO_FACE) continue;
            const auto *f = static_cast<const Gco_face *>(in[i].entity);
            int total = 0;
            for (int d = 0; d < f->ndom; ++d) total += f->nedges[d];
            edges_per_face.push_back(total);
            // Each face's corner (the surface at its first uv curve's start)
            // lies on one of the faces sent.
            ASSERT_GE(f->surfid, 0);
            ASSERT_NE(f->edgecurve, nullptr);
            ASSERT_NE(f->edgecurve[0], nullptr);
            double uv[3];
            Gco_pcurve *c = f->edgecurve[0];
            const double t = c->knots[c->degree - 1];
            ASSERT_EQ(eval_pcurve_points(c, 1, &t, 0, uv), 0);
            double p[3];
            ASSERT_EQ(eval_surface_points(in, f->surfid, 1, uv, p), 0);
            const bool flat = std::fabs(p[2] - 0.5) < 1e-9 && p[0] > -1e-9 && p[0] < 2 + 1e-9;
            const bool slanted = std::fabs(p[2] - 1.0) < 1e-9 && p[0] > 5 - 1e-9;
            const bool tube = std::fabs(std::hypot(p[0], p[1]) - 1.0) < 1e-6;
            EXPECT_TRUE(flat || slanted || tube) << p[0] << " " << p[1] << " " << p[2];
        }
        std::sort(edges_per_face.begin(), edges_per_face.end());
        EXPECT_EQ(edges_per_face, std::vector<int>(6, 4));
    }
}

}  // namespace danisk_round_trip_test
