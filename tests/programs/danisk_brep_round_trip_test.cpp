// danisk and morvelt end to end on the B-rep part of a model: a database of
// faces (a plate, a bicubic face with a hole, a shell of two faces), a
// bicubic and a rational surface, a scan of triangles, a work plane and a
// polygon curve taken as a cst, the surfaces and the shell in colours, is
// written as a CATIA V4 model (AIX and MVS forms) and read back by morvelt;
// the database morvelt writes is read again and held against the source,
// entity by entity.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "gco/attributes.h"
#include "gco/entities.h"
#include "gco/facetted.h"
#include "gco/freeform.h"
#include "gco/misc_entities.h"
#include "gco/topology.h"
#include "geometry/bspline.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "rerere/read/rerere_read.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/run_state.h"
#include "tests/programs/rerere_read_back.h"
#include "tests/rerere/read/db_builder.h"
#include "tests/support/gco_records.h"
#include "tests/support/program_runner.h"

namespace danisk_brep_round_trip_test {

using B = Rerere_db_builder;
using rerere_read_back::of_type;
using rerere_read_back::read_database;
using Point = std::array<double, 3>;

// Every number is held to this share of the part's size (some 60 units);
// the (u, v) boundaries of a face inside its surface are refitted by the
// write leg's preparation to 1e-7 of the model size (10000).
constexpr double TOL = 1e-9 * 100;
constexpr double FIT_TOL = 1e-7 * 10000;

B::Face_def holed_bicubic_face()
{
    B::Face_def f;
    f.degree_u = f.degree_v = 3;
    f.n_u = f.n_v = 4;
    f.mults_u = f.mults_v = {4, 4};
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) f.poles.insert(f.poles.end(), {20.0 + i, double(j), 0.2 * (i % 3) * (j % 2)});
    f.loops = {{B::uv_line(0, 0, 1, 0), B::uv_line(1, 0, 1, 1), B::uv_line(1, 1, 0, 1), B::uv_line(0, 1, 0, 0)},
               {B::uv_line(0.4, 0.4, 0.4, 0.6), B::uv_line(0.4, 0.6, 0.6, 0.6), B::uv_line(0.6, 0.6, 0.6, 0.4),
                B::uv_line(0.6, 0.4, 0.4, 0.4)}};
    return f;
}

// A material of the diffuse colour; its number.
int coloured_material(B &b, const char *name, double red, double green, double blue)
{
    DbasisDefDataMaterial m;
    const double diffuse[4] = {red, green, blue, 1};
    for (int k = 0; k < 4; ++k) m.diffuse[k] = diffuse[k];
    return b.material(name, m);
}

void build_parts(const std::string &path)
{
    // The coloured entities take colours of the CATIA V4 colour table, so
    // that each comes back as it went.
    B b;
    const int red = coloured_material(b, "red", 1, 0, 0), blue = coloured_material(b, "blue", 0, 0, 1);
    const int yellow = coloured_material(b, "yellow", 1, 1, 0);
    b.face(B::planar_face(0, 0, 4, 2, 1), "plate", 3);
    b.face(holed_bicubic_face(), "holed", 4);
    b.shell_display(b.shell({B::planar_face(0, 10, 1, 11, 5), B::planar_face(1, 10, 2, 11, 5)}, 0.001, "pair", 5),
                    yellow);
    b.surface_display(b.bicubic_patch(40.0, "bicubic"), red);
    b.surface_display(b.rational_patch(50.0, "rational"), blue);
    b.scan(0, 3, {0, 0, 30, 1, 0, 30, 0, 1, 30, 0, 0, 31}, {}, {1, 3, 2, 1, 2, 4, 2, 3, 4, 1, 4, 3});
    const double origin[3] = {0, 0, 5}, u[3] = {2, 0, 0}, v[3] = {1, 1, 0};
    b.work_plane(origin, u, v, "frame");
    b.polygon_of_type(1, {0, 0, 60, 1, 0, 60, 1, 1, 60}, "path");
    ASSERT_TRUE(b.save(path));
}

void expect_near(const Point &a, const Point &b, const std::string &what, double tol = TOL)
{
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[size_t(k)], b[size_t(k)], tol) << what << " coordinate " << k;
}

// The surface on a 10 x 10 grid of its own parameter range.
std::vector<Point> surface_grid(Test_block &b, int id)
{
    double domain[4];
    get_surface_uv_range(b.block.gco_data, id, domain);
    std::vector<double> uv;
    for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 10; ++i)
            uv.insert(uv.end(), {domain[0] + (domain[1] - domain[0]) * i / 9, domain[2] + (domain[3] - domain[2]) * j / 9});
    std::vector<Point> points(100);
    EXPECT_EQ(eval_surface_points(b.block.gco_data, id, 100, uv.data(), points[0].data()), 0);
    return points;
}

// Per loop of a face, the sorted 3D ends of its (u, v) boundary curves
// mapped through the face's surface.
std::vector<std::vector<Point>> face_loops(Test_block &b, int id)
{
    const Gco_face *f = static_cast<const Gco_face *>(b.block.gco_data[id].entity);
    std::vector<std::vector<Point>> loops;
    int at = 0;
    for (int l = 0; l < f->ndom; ++l) {
        std::vector<Point> ends;
        for (int e = 0; e < f->nedges[l]; ++e, ++at) {
            Gco_pcurve *uv = f->edgecurve[at];
            if (!uv) continue;
            const double t[2] = {0, 1};
            double uvw[6];
            EXPECT_EQ(eval_pcurve_points(uv, 2, t, 1, uvw), 0);
            const double params[4] = {uvw[0], uvw[1], uvw[3], uvw[4]};
            Point p[2];
            EXPECT_EQ(eval_surface_points(b.block.gco_data, f->surfid, 2, params, p[0].data()), 0);
            ends.push_back(p[0]);
            ends.push_back(p[1]);
        }
        std::sort(ends.begin(), ends.end());
        loops.push_back(ends);
    }
    return loops;
}

// Faces by the smallest point of their outer loop, so that both blocks
// list them alike.
std::vector<int> faces_in_place_order(Test_block &b)
{
    std::vector<int> faces = of_type(b, GCO_FACE);
    std::vector<std::pair<Point, int>> keyed;
    for (int f : faces) {
        const auto loops = face_loops(b, f);
        keyed.push_back({loops.empty() || loops[0].empty() ? Point{} : loops[0][0], f});
    }
    std::sort(keyed.begin(), keyed.end());
    for (size_t k = 0; k < keyed.size(); ++k) faces[k] = keyed[k].second;
    return faces;
}

// A facet's loop list with each loop turned to start at its smallest
// point: the same loops whatever point they were written from.
std::vector<int> cyclic_loops(const int *loops, int length)
{
    std::vector<int> list(loops, loops + length);
    for (size_t at = 0; at < list.size(); at += size_t(list[at]) + 1) {
        const auto first = list.begin() + long(at) + 1, last = first + list[at];
        std::rotate(first, std::min_element(first, last), last);
    }
    return list;
}

// The record whose name is the text, -1 without one.
int named(Test_block &b, const std::string &text)
{
    for (int i = 0; i < b.block.num_ents; ++i) {
        if (!b.block.gco_data[i].header || b.block.gco_data[i].he_id < 0) continue;
        char *tag = get_tag_attribute(b.block.gco_data, i);
        const bool same = tag && text == tag;
        free(tag);
        if (same) return i;
    }
    return -1;
}

void expect_same_model(Test_block &source, Test_block &back)
{
    // Standalone surfaces, by evaluation.
    const std::vector<int> s0 = of_type(source, GCO_PSURFACE, true), s1 = of_type(back, GCO_PSURFACE, true);
    ASSERT_EQ(s0.size(), 2u);
    ASSERT_EQ(s1.size(), s0.size());
    for (size_t k = 0; k < s0.size(); ++k) {
        const std::vector<Point> a = surface_grid(source, s0[k]), b = surface_grid(back, s1[k]);
        for (size_t p = 0; p < a.size(); ++p) expect_near(a[p], b[p], "surface " + std::to_string(k));
    }

    // Faces: their loops, (u, v) boundaries and surfaces.
    const std::vector<int> f0 = faces_in_place_order(source), f1 = faces_in_place_order(back);
    ASSERT_EQ(f0.size(), 4u);
    ASSERT_EQ(f1.size(), f0.size());
    for (size_t k = 0; k < f0.size(); ++k) {
        const auto a = face_loops(source, f0[k]), b = face_loops(back, f1[k]);
        ASSERT_EQ(a.size(), b.size()) << "face " << k;
        for (size_t l = 0; l < a.size(); ++l) {
            ASSERT_EQ(a[l].size(), b[l].size()) << "face " << k << " loop " << l;
            for (size_t p = 0; p < a[l].size(); ++p) expect_near(a[l][p], b[l][p], "face loop end", FIT_TOL);
        }
    }

    // The scan's facets, the work plane's frame, the cst's points.
    const std::vector<int> t0 = of_type(source, GCO_FSOL), t1 = of_type(back, GCO_FSOL);
    ASSERT_EQ(t0.size(), 1u);
    ASSERT_EQ(t1.size(), 1u);
    const Gco_fsol *a = static_cast<const Gco_fsol *>(source.block.gco_data[t0[0]].entity);
    const Gco_fsol *b = static_cast<const Gco_fsol *>(back.block.gco_data[t1[0]].entity);
    ASSERT_EQ(b->npts, a->npts);
    ASSERT_EQ(b->nfac, a->nfac);
    for (int p = 0; p < a->npts; ++p)
        expect_near({a->points[p][0], a->points[p][1], a->points[p][2]},
                    {b->points[p][0], b->points[p][1], b->points[p][2]}, "facet point");
    for (int f = 0; f < a->nfac; ++f) {
        ASSERT_EQ(b->facets[f].nloops, a->facets[f].nloops);
        const int n = fsol_loop_list_length(a->facets[f].loops, a->facets[f].nloops);
        EXPECT_EQ(cyclic_loops(b->facets[f].loops, n), cyclic_loops(a->facets[f].loops, n)) << "facet " << f;
    }

    const std::vector<int> e0 = of_type(source, GCO_ESPACE), e1 = of_type(back, GCO_ESPACE);
    ASSERT_EQ(e0.size(), 1u);
    ASSERT_EQ(e1.size(), 1u);
    const Gco_espace *x = static_cast<const Gco_espace *>(source.block.gco_data[e0[0]].entity);
    const Gco_espace *y = static_cast<const Gco_espace *>(back.block.gco_data[e1[0]].entity);
    expect_near({x->offset.x, x->offset.y, x->offset.z}, {y->offset.x, y->offset.y, y->offset.z}, "axis origin");
    // The axes come back as unit vectors: x and y as the plane's, z their
    // cross product (the source's third row agrees with it).
    const auto unit = [](Point p) {
        const double n = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        return Point{p[0] / n, p[1] / n, p[2] / n};
    };
    const Point ax = {x->mapping[0][0], x->mapping[0][1], x->mapping[0][2]};
    const Point ay = {x->mapping[1][0], x->mapping[1][1], x->mapping[1][2]};
    const Point az = {ax[1] * ay[2] - ax[2] * ay[1], ax[2] * ay[0] - ax[0] * ay[2], ax[0] * ay[1] - ax[1] * ay[0]};
    const Point axes[3] = {unit(ax), unit(ay), unit(az)};
    for (int r = 0; r < 3; ++r)
        expect_near(axes[r], {y->mapping[r][0], y->mapping[r][1], y->mapping[r][2]}, "axis row " + std::to_string(r));

    const std::vector<int> c0 = of_type(source, GCO_CST), c1 = of_type(back, GCO_CST);
    ASSERT_EQ(c0.size(), 1u);
    ASSERT_EQ(c1.size(), 1u);
    const Gco_cst *p = static_cast<const Gco_cst *>(source.block.gco_data[c0[0]].entity);
    const Gco_cst *q = static_cast<const Gco_cst *>(back.block.gco_data[c1[0]].entity);
    ASSERT_EQ(q->num_points, p->num_points);
    for (int k = 0; k < p->num_points; ++k) {
        const double *u = p->cst_pt_blk[k].cst_pt, *v = q->cst_pt_blk[k].cst_pt;
        expect_near({u[0], u[1], u[2]}, {v[0], v[1], v[2]}, "cst point");
    }
}

TEST(DaniskBrepRoundTrip, FacesSurfacesFacetsFramesAndCstComeBackOnBothTargets)
{
    Scratch_dir dir("danisk_round_trip");
    const std::string database = dir.file("parts.sea");
    build_parts(database);
    Test_block source;
    read_database(database, &source);
    write_file(dir.file("nurbs.mask"), "ON NSU\n");
    for (const char *target : {"aix", "mvs"}) {
        SCOPED_TRACE(target);
        const std::string model = dir.file(std::string(target) + ".model"), back = dir.file(std::string(target) + ".sea");
        std::vector<std::string> args = {"-i", database, "-o", model, "-t", "T", "-l", dir.file("d.log"), "mc_to_cst",
                                         "nurbs"};
        if (std::string(target) == "mvs") args.push_back("mvs");
        Program_run run = run_program("danisk", args, dir);
        ASSERT_EQ(run.exit_code, 0) << read_file(dir.file("d.log"));
        run = run_program("morvelt",
                          {"-i", model, "-o", back, "-l", dir.file("m.log"), "mask", dir.file("nurbs.mask")}, dir);
        ASSERT_EQ(run.exit_code, 0) << read_file(dir.file("m.log"));
        Test_block returned;
        read_database(back, &returned);
        expect_same_model(source, returned);
        // Named entities keep their kind and layer; names come back in
        // capitals, as element identifiers are.
        for (const auto &[name, type, layer] : std::vector<std::tuple<std::string, int, int>>{
                 {"PLATE", GCO_FACE, 3}, {"HOLED", GCO_FACE, 4}, {"PAIR", GCO_OPEN_SOLID, 5},
                 {"BICUBIC", GCO_PSURFACE, 0}, {"RATIONAL", GCO_PSURFACE, 0}, {"PATH", GCO_CST, 0}}) {
            const int id = named(returned, name);
            ASSERT_GE(id, 0) << name;
            EXPECT_EQ(returned.block.gco_data[id].header->entity_type, type) << name;
            EXPECT_EQ(returned.block.gco_data[id].header->layer_number, layer) << name;
        }
        // Colours by name: the source's and the returned entity's COLOUR.
        for (const auto &[name, rgb] : std::vector<std::pair<std::string, int>>{
                 {"pair", 0xffff00}, {"bicubic", 0xff0000}, {"rational", 0x0000ff}}) {
            std::string upper = name;
            std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return char(std::toupper(c)); });
            const int from = named(source, name), to = named(returned, upper);
            ASSERT_GE(from, 0) << name;
            ASSERT_GE(to, 0) << name;
            int kind = 0, colour = 0;
            ASSERT_EQ(get_colour_attribute(source.block.gco_data, from, &kind, &colour), 0) << name;
            EXPECT_EQ(colour, rgb) << name;
            ASSERT_EQ(get_colour_attribute(returned.block.gco_data, to, &kind, &colour), 0) << name;
            EXPECT_EQ(colour, rgb) << name;
        }
    }
}

}  // namespace danisk_brep_round_trip_test
