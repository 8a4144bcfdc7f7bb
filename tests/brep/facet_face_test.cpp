// Facetting of single faces end to end (copy into a work block,
// preparation, initialisation, block facet generation) on the fixture
// solids, and the smaller routines of the facetting against hand values.
#include "brep/brep.h"
#include "brep/conversion_services.h"
#include "brep/face_geometry.h"
#include "brep/facet.h"
#include "brep/overlap_repair.h"
#include "gco/gco.h"
#include "gco/vector.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "runtime/options.h"
#include "tests/support/brep_builders.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class FacetFace : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("facet_face.txt", false);
        reset_brep_state();
        facet_tolerance = 0.01;
    }
    void TearDown() override
    {
        reset_brep_state();
        Progress_fixture::TearDown();
    }
    std::string dump(GCO_block_struct *block);
    struct Initialised_face;
    void initialise_psurface_face(Initialised_face &f);
};

// A four-edge psurface face copied into a work block and initialised for
// facetting, with the facet attributes of its solid, face and edges read
// back; everything is freed at the end of the test.
struct FacetFace::Initialised_face {
    Test_block b;
    GCO_block_struct work{nullptr, 0, 0, 6};
    int solid = -1, face = -1, nfaces = 0, nedges = 0, *ids = nullptr;
    Ogl_surface_block block{};
    std::vector<Ogl_edge_record> edges;
    ~Initialised_face()
    {
        std::free(block.loop_edges);
        std::free(block.edges);
        for (Ogl_edge_record &e : edges) {
            std::free(e.params);
            std::free(e.uv);
            std::free(e.point_ids);
        }
        std::free(ids);
        free_gco_block(&work);
    }
};

void FacetFace::initialise_psurface_face(Initialised_face &f)
{
    const Brep_model m = build_psurface_face(f.b, 2);
    ASSERT_EQ(copy_face_to_work_block(f.b.data(), m.faces[0], 0, &f.work, &f.solid), 0);
    ASSERT_EQ(prepare_face_block_for_facets(&f.work, f.solid), 0) << progress_text();
    ASSERT_EQ(init_ogl_fsurf(f.work.gco_data, f.solid), 0) << progress_text();
    Gco_data *g = f.work.gco_data;
    ASSERT_EQ(read_ogl_solid_attributes(g, f.solid, &f.nfaces, &f.nedges, &f.ids), 0);
    ASSERT_EQ(f.nedges, 4);
    f.face = static_cast<Gco_brep *>(g[f.solid].entity)->faceid[0];
    ASSERT_EQ(read_ogl_face_attributes(g, 1, &f.face, &f.block), 0);
    f.edges.assign(4, Ogl_edge_record{});
    ASSERT_EQ(read_ogl_edge_attributes(g, 4, f.ids, f.edges.data()), 0);
}

// Frees the result at the end of a test.
struct Result {
    Ogl_fsurf f{};
    ~Result() { free_ogl_facets(&f); }
};

const double *vertex(const Ogl_fsurf &f, int g, int k) { return f.points + 3 * f.groups[g].loops[1 + k]; }

double triangle_area(const Ogl_fsurf &f, int g, double *normal = nullptr)
{
    const double *a = vertex(f, g, 0), *b = vertex(f, g, 1), *c = vertex(f, g, 2);
    double e1[3], e2[3], n[3];
    vec3_sub(b, a, e1);
    vec3_sub(c, a, e2);
    vec3_cross(e1, e2, n);
    const double len = vec3_length(n);
    if (normal)
        for (int k = 0; k < 3; ++k) normal[k] = len > 0.0 ? n[k] / len : 0.0;
    return 0.5 * len;
}

double total_area(const Ogl_fsurf &f)
{
    double s = 0.0;
    for (int g = 0; g < f.ngroups; ++g) s += triangle_area(f, g);
    return s;
}

// Every group a triangle whose indices name points of the result.
void expect_triangles(const Ogl_fsurf &f)
{
    ASSERT_GT(f.ngroups, 0);
    for (int g = 0; g < f.ngroups; ++g) {
        ASSERT_EQ(f.groups[g].nloops, 1) << g;
        ASSERT_EQ(f.groups[g].loops[0], 3) << g;
        for (int k = 1; k <= 3; ++k) {
            ASSERT_GE(f.groups[g].loops[k], 0);
            ASSERT_LT(f.groups[g].loops[k], f.npoints);
        }
        ASSERT_NE(f.groups[g].point_normals, nullptr);
    }
}

}  // namespace

// The dump of every record of the block, as the structure dumps write it.
std::string FacetFace::dump(GCO_block_struct *block)
{
    const size_t before = progress_text().size();
    for (int i = 0; i < block->num_ents; ++i) print_gco_data(&block->gco_data[i]);
    return progress_text().substr(before);
}

namespace {

// The one-face open solid of a closed surface, as the wrapping makes it.
int wrap_surface(Test_block &b, int surface)
{
    for (int k = 0; k < 14; ++k) b.add_slot();
    int solid = -1, next = surface + 1;
    EXPECT_EQ(create_open_solid_from_surface(b.data(), surface, &solid, &next), 0);
    const Gco_brep *s = static_cast<const Gco_brep *>(b.data()[solid].entity);
    return s->faceid[0];
}

}  // namespace

// ---- whole faces --------------------------------------------------------------------------------------

TEST_F(FacetFace, TopOfATenMillimetreBoxIsItsSquare)
{
    Test_block b;
    const Brep_model box = build_box_of_size(b, 10.0);
    const int top = box.faces[1];
    Result r;
    const std::string before = dump(&b.block);
    ASSERT_NE(before.find("GCO_DATA"), std::string::npos);
    ASSERT_EQ(facet_face(&b.block, top, &r.f), 0) << progress_text();
    EXPECT_EQ(progress_text().find("rror"), std::string::npos) << progress_text();
    EXPECT_EQ(dump(&b.block), before);
    expect_triangles(r.f);
    EXPECT_NEAR(total_area(r.f), 100.0, 1e-7);
    for (int p = 0; p < r.f.npoints; ++p) EXPECT_NEAR(r.f.points[3 * p + 2], 10.0, 1e-9) << p;
    for (int g = 0; g < r.f.ngroups; ++g) {
        double n[3];
        triangle_area(r.f, g, n);
        EXPECT_NEAR(n[2], 1.0, 1e-9) << g;
        EXPECT_NEAR(r.f.groups[g].normal[2], 1.0, 1e-9) << g;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(r.f.groups[g].point_normals[3 * k + 2], 1.0, 1e-9);
    }

    // The same face reversed: the same points, every normal turned over.
    static_cast<Gco_face *>(b.data()[top].entity)->dirn = -1;
    Result rev;
    ASSERT_EQ(facet_face(&b.block, top, &rev.f), 0) << progress_text();
    expect_triangles(rev.f);
    ASSERT_EQ(rev.f.npoints, r.f.npoints);
    for (int p = 0; p < r.f.npoints; ++p)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(rev.f.points[3 * p + c], r.f.points[3 * p + c], 1e-12);
    EXPECT_NEAR(total_area(rev.f), 100.0, 1e-7);
    for (int g = 0; g < rev.f.ngroups; ++g) {
        double n[3];
        triangle_area(rev.f, g, n);
        EXPECT_NEAR(n[2], -1.0, 1e-9) << g;
        EXPECT_NEAR(rev.f.groups[g].normal[2], -1.0, 1e-9) << g;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(rev.f.groups[g].point_normals[3 * k + 2], -1.0, 1e-9);
    }
}

namespace {

// The surface of a face at (u, v) with its unit normal on the face's side.
void face_point(Gco_data *g, int face, const double *uv, double *point, double *normal)
{
    const Gco_face *f = static_cast<const Gco_face *>(g[face].entity);
    double d[9];
    ASSERT_EQ(eval_surface_derivs(g, f->surfid, 1, uv, d), 0);
    for (int c = 0; c < 3; ++c) point[c] = d[c];
    vec3_cross(d + 3, d + 6, normal);
    const double len = vec3_length(normal);
    for (int c = 0; c < 3; ++c) normal[c] *= (f->dirn < 0 ? -1.0 : 1.0) / len;
}

struct Curved_case {
    const char *name;
    int kind;              // 0 cylinder side, 1 sphere, 2 torus
    bool reversed;
    double area;           // exact area of the face
};

// Distance of p from the surface of kind (axis z through the origin).
double surface_distance(int kind, const double *p)
{
    const double rho = std::hypot(p[0], p[1]);
    if (kind == 0) return std::fabs(rho - 10.0);
    if (kind == 1) return std::fabs(std::sqrt(rho * rho + p[2] * p[2]) - 10.0);
    return std::fabs(std::hypot(rho - 10.0, p[2]) - 3.0);
}

// Outward unit normal of the surface of kind at p.
void outward(int kind, const double *p, double *n)
{
    const double rho = std::hypot(p[0], p[1]);
    if (kind == 0) {
        n[0] = p[0] / rho, n[1] = p[1] / rho, n[2] = 0.0;
    } else if (kind == 1) {
        const double r = vec3_length(p);
        for (int c = 0; c < 3; ++c) n[c] = p[c] / r;
    } else {
        const double c0[3] = {10.0 * p[0] / rho, 10.0 * p[1] / rho, 0.0};
        for (int c = 0; c < 3; ++c) n[c] = (p[c] - c0[c]) / 3.0;
    }
}

}  // namespace

TEST_F(FacetFace, CurvedFacesKeepToTheirSurfaces)
{
    const Curved_case cases[] = {
        {"cylinder", 0, false, 2.0 * M_PI * 10.0 * 20.0}, {"cylinder reversed", 0, true, 2.0 * M_PI * 10.0 * 20.0},
        {"sphere", 1, false, 4.0 * M_PI * 100.0},         {"sphere reversed", 1, true, 4.0 * M_PI * 100.0},
        {"torus", 2, false, 4.0 * M_PI * M_PI * 30.0},    {"torus reversed", 2, true, 4.0 * M_PI * M_PI * 30.0},
    };
    for (const Curved_case &c : cases) {
        SCOPED_TRACE(c.name);
        Test_block b;
        int face = -1;
        if (c.kind == 0) face = build_cylinder_of_size(b, 10.0, 20.0).faces[0];
        else if (c.kind == 1) face = wrap_surface(b, add_sphere_surface(b, 10.0));
        else face = wrap_surface(b, add_torus_surface(b, 10.0, 3.0));
        ASSERT_GE(face, 0);
        Gco_face *f = static_cast<Gco_face *>(b.data()[face].entity);
        if (c.reversed) f->dirn = -f->dirn;
        const int sense = f->dirn < 0 ? -1 : 1;
        const std::string before = dump(&b.block);
        Result r;
        const size_t text_before = progress_text().size();
        ASSERT_EQ(facet_face(&b.block, face, &r.f), 0) << progress_text();
        // Every grid facet traced: no partial facetting of a block.
        EXPECT_EQ(progress_text().find("rror", text_before), std::string::npos) << progress_text().substr(text_before);
        EXPECT_EQ(dump(&b.block), before);
        expect_triangles(r.f);
        EXPECT_NEAR(total_area(r.f), c.area, 0.005 * c.area);
        double worst_vertex = 0.0, worst_centroid = 0.0;
        int wrong_side = 0;
        for (int g = 0; g < r.f.ngroups; ++g) {
            double n[3], centroid[3] = {0, 0, 0};
            triangle_area(r.f, g, n);
            for (int k = 0; k < 3; ++k) {
                const double *p = vertex(r.f, g, k);
                worst_vertex = std::max(worst_vertex, surface_distance(c.kind, p));
                for (int d = 0; d < 3; ++d) centroid[d] += p[d] / 3.0;
            }
            worst_centroid = std::max(worst_centroid, surface_distance(c.kind, centroid));
            double out[3], dot = 0.0;
            outward(c.kind, centroid, out);
            vec3_dot(out, n, &dot);
            // The face's side: the surface normal turned by the face sense.
            double surface_sense = 0.0;
            {
                const double *uv = r.f.uv + 2 * r.f.groups[g].loops[1];
                double p[3], fn[3];
                face_point(b.data(), face, uv, p, fn);
                vec3_dot(out, fn, &surface_sense);
            }
            if (dot * surface_sense <= 0.0) ++wrong_side;
        }
        EXPECT_LT(worst_vertex, 1e-6);
        if (c.kind == 0) {
            EXPECT_LT(worst_centroid, 0.01);
        }
        EXPECT_EQ(wrong_side, 0);
        if (std::getenv("KS_FACET_TEST_TRACE"))
            std::printf("%s: %d triangles, %d points, area %.6f of %.6f, vertex %.3g centroid %.3g\n%s\n", c.name,
                        r.f.ngroups, r.f.npoints, total_area(r.f), c.area, worst_vertex, worst_centroid,
                        progress_text().c_str());
        (void)sense;
    }
}

namespace {

// A one-face open solid of the bicubic psurface with poles (i, j, h sin(0.6 i)
// sin(0.6 j)), i, j = 0 .. 11: a strongly twisted face whose iso-curves
// alone give too coarse a grid.
int twisted_psurface_face(Test_block &b, double h, int *surface)
{
    const int n = 12, p = 3;
    std::vector<double> net;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) net.insert(net.end(), {double(i), double(j), h * std::sin(0.6 * i) * std::sin(0.6 * j), 1.0});
    std::vector<double> knots(n + p - 1);
    make_uniform_knots(p, n + p - 1, knots.data());
    const double origin[3] = {0, 0, 0};
    Gco_psurface *ps =
        create_psurface(GCO_CREATE_PSURFACE_N, p, p, n, n, net.data(), 0.0, knots.data(), knots.data(), origin);
    *surface = b.add(GCO_PSURFACE, ps);
    return wrap_surface(b, *surface);
}

// Largest distance from the surface of the grid's facets at the middles of
// their sides and diagonals and at their centroids.
double grid_facet_deviation(Gco_data *g, const Ogl_surface_block &blk)
{
    double worst = 0.0;
    auto at = [&](double u, double v, double *p) {
        const double uv[2] = {u, v};
        eval_surface_points(g, blk.surface, 1, uv, p);
    };
    for (int i = 0; i + 1 < blk.nu; ++i)
        for (int j = 0; j + 1 < blk.nv; ++j) {
            double c[4][3];
            at(blk.u_values[i], blk.v_values[j], c[0]);
            at(blk.u_values[i + 1], blk.v_values[j], c[1]);
            at(blk.u_values[i + 1], blk.v_values[j + 1], c[2]);
            at(blk.u_values[i], blk.v_values[j + 1], c[3]);
            const int probes[6][3] = {{0, 1, 1}, {0, 3, 3}, {0, 2, 2}, {0, 1, 2}, {0, 2, 3}, {1, 2, 2}};
            for (const auto &pr : probes) {
                const double w = pr[1] == pr[2] ? 0.5 : 1.0 / 3.0;
                double q[3], out[9], uv[2] = {0.5 * (blk.u_values[i] + blk.u_values[i + 1]),
                                               0.5 * (blk.v_values[j] + blk.v_values[j + 1])};
                for (int k = 0; k < 3; ++k)
                    q[k] = pr[1] == pr[2] ? w * (c[pr[0]][k] + c[pr[1]][k])
                                          : w * (c[pr[0]][k] + c[pr[1]][k] + c[pr[2]][k]);
                if (project_point_to_surface(q, g, blk.surface, 1e-10, 1, 0, out, uv) != 0) continue;
                worst = std::max(worst, std::sqrt((q[0] - out[0]) * (q[0] - out[0]) + (q[1] - out[1]) * (q[1] - out[1]) +
                                                  (q[2] - out[2]) * (q[2] - out[2])));
            }
        }
    return worst;
}

}  // namespace

namespace {

// The facet grid of the psurface as its iso-curves place it (values freed
// by the caller).
Ogl_surface_block iso_curve_grid(Gco_data *g, int surface)
{
    Ogl_surface_block blk{};
    blk.surface = surface;
    blk.surface_type = GCO_PSURFACE;
    EXPECT_EQ(get_psurface_facet_grid(g, 0, &blk, facet_tolerance), 0);
    return blk;
}

}  // namespace

TEST_F(FacetFace, TwistedPsurfaceGridIsRefinedToTheTolerance)
{
    // The iso-curves of a twisted surface keep their own chords within the
    // tolerance while the diagonals of the cells between them cut deep.
    Test_block b;
    int surface = -1;
    twisted_psurface_face(b, 2.0, &surface);
    facet_tolerance = 0.05;
    Ogl_surface_block blk = iso_curve_grid(b.data(), surface);
    const int nu = blk.nu, nv = blk.nv;
    EXPECT_GT(grid_facet_deviation(b.data(), blk), 2.0 * facet_tolerance);
    ASSERT_EQ(refine_psurface_facet_grid(b.data(), &blk, 0, facet_tolerance, 0), 0);
    EXPECT_GT(blk.nu, nu);
    EXPECT_GT(blk.nv, nv);
    EXPECT_LT(grid_facet_deviation(b.data(), blk), facet_tolerance);
    for (int i = 0; i + 1 < blk.nu; ++i) EXPECT_LT(blk.u_values[i], blk.u_values[i + 1]);
    std::free(blk.u_values), std::free(blk.v_values);

    // A user limit caps the values; a flat net needs nothing.
    Ogl_surface_block capped = iso_curve_grid(b.data(), surface);
    ASSERT_EQ(refine_psurface_facet_grid(b.data(), &capped, 0, facet_tolerance, nu + 2), 0);
    EXPECT_EQ(capped.nu, nu + 2);
    EXPECT_LE(capped.nv, nu + 2);
    std::free(capped.u_values), std::free(capped.v_values);
    Test_block flat;
    int plane_like = -1;
    twisted_psurface_face(flat, 0.0, &plane_like);
    Ogl_surface_block fb = iso_curve_grid(flat.data(), plane_like);
    const int fnu = fb.nu, fnv = fb.nv;
    ASSERT_EQ(refine_psurface_facet_grid(flat.data(), &fb, 0, facet_tolerance, 0), 0);
    EXPECT_EQ(fb.nu, fnu);
    EXPECT_EQ(fb.nv, fnv);
    std::free(fb.u_values), std::free(fb.v_values);
}

TEST_F(FacetFace, TwistedPsurfaceFaceKeepsWithinTheTolerance)
{
    // Every triangle's vertices, side middles and centroid lie within the
    // tolerance of the surface (a little over it near the boundary, whose
    // points come from the edges).
    Test_block b;
    int surface = -1;
    const int face = twisted_psurface_face(b, 2.0, &surface);
    facet_tolerance = 0.05;
    Result r;
    ASSERT_EQ(facet_face(&b.block, face, &r.f), 0) << progress_text();
    expect_triangles(r.f);
    const int face_surface = static_cast<Gco_face *>(b.data()[face].entity)->surfid;
    double worst = 0.0;
    for (int g = 0; g < r.f.ngroups; ++g) {
        const int *ids = r.f.groups[g].loops + 1;
        for (int probe = 0; probe < 7; ++probe) {
            // Vertices, side middles, centroid.
            double q[3] = {0, 0, 0}, uv[2] = {0, 0};
            const int a = probe % 3, c = (probe + 1) % 3;
            const int count = probe < 3 ? 1 : probe < 6 ? 2 : 3;
            for (int k = 0; k < count; ++k) {
                const int id = count == 3 ? ids[k] : k == 0 ? ids[a] : ids[c];
                for (int d = 0; d < 3; ++d) q[d] += r.f.points[3 * id + d] / count;
                for (int d = 0; d < 2; ++d) uv[d] += r.f.uv[2 * id + d] / count;
            }
            double out[9];
            if (project_point_to_surface(q, b.data(), face_surface, 1e-10, 1, 0, out, uv) != 0) continue;
            worst = std::max(worst, std::sqrt((q[0] - out[0]) * (q[0] - out[0]) + (q[1] - out[1]) * (q[1] - out[1]) +
                                              (q[2] - out[2]) * (q[2] - out[2])));
        }
    }
    EXPECT_LT(worst, 1.25 * facet_tolerance);
    if (std::getenv("KS_FACET_TEST_TRACE")) std::printf("twisted face: %d triangles, worst %.4g\n", r.f.ngroups, worst);
}

namespace {

// A plane face (z = 0) bounded by string edges through the (x, y) points of
// each loop: the first loop the outer one, anticlockwise; later loops holes.
int polygon_face(Test_block &b, const std::vector<std::vector<double>> &loops)
{
    const double org[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    const int plane = add_plane_surface(b, org, u, v);
    std::vector<std::vector<Slot>> slots;
    for (const auto &xy : loops) {
        const int n = static_cast<int>(xy.size() / 2);
        std::vector<int> vertices;
        for (int k = 0; k < n; ++k) {
            const double p[3] = {xy[2 * k], xy[2 * k + 1], 0.0};
            vertices.push_back(add_vertex(b, p));
        }
        std::vector<Slot> loop;
        for (int k = 0; k < n; ++k) {
            const int c = (k + 1) % n;
            const int curve = add_string_curve(b, {xy[2 * k], xy[2 * k + 1], 0.0, xy[2 * c], xy[2 * c + 1], 0.0});
            loop.push_back({add_edge(b, curve, vertices[k], vertices[c]), 1});
        }
        slots.push_back(loop);
    }
    const int face = add_face(b, plane, slots);
    add_solid(b, {face});
    return face;
}

double shoelace(const std::vector<double> &xy)
{
    double s = 0.0;
    const size_t n = xy.size() / 2;
    for (size_t k = 0; k < n; ++k) {
        const size_t c = (k + 1) % n;
        s += xy[2 * k] * xy[2 * c + 1] - xy[2 * c] * xy[2 * k + 1];
    }
    return 0.5 * s;
}

// Points round (5, 5) at radii alternating between r1 and r2.
std::vector<double> star(int spikes, double r1, double r2, double turn)
{
    std::vector<double> xy;
    for (int k = 0; k < 2 * spikes; ++k) {
        const double a = turn + M_PI * k / spikes, r = k % 2 ? r2 : r1;
        xy.insert(xy.end(), {5.0 + r * std::cos(a), 5.0 + r * std::sin(a)});
    }
    return xy;
}

}  // namespace

TEST_F(FacetFace, PlaneFacesTracedThroughOneCellKeepTheirArea)
{
    // A plane's grid is one cell: every boundary below crosses its diagonal
    // many times or runs through its corners, so the tracing nests polygon
    // within polygon; a hole of straight edges lies inside one triangle. The
    // triangles still cover the face exactly.
    const std::vector<double> hole = {5.5, 4.6, 5.5, 4.9, 6.0, 4.9, 6.0, 4.6};   // clockwise, below the diagonal
    struct Case {
        const char *name;
        std::vector<std::vector<double>> loops;
    } cases[] = {
        {"square with two corners on the diagonal", {{2, 2, 8, 2, 8, 8, 2, 8}}},
        {"two lobes touching on the diagonal", {{5, 5, 8, 2, 8, 8, 5, 5.0, 2, 8, 2, 2}}},
        {"star of 12 spikes", {star(12, 4.0, 1.5, 0.1)}},
        {"star of 40 spikes", {star(40, 4.0, 2.5, 0.05)}},
        {"square with a hole in one triangle", {{1, 1, 9, 1, 9, 9, 1, 9}, hole}},
        {"star with a hole in one triangle", {star(12, 4.0, 1.5, 0.1), hole}},
        {"comb of teeth across the diagonal", {{1, 1, 9, 1, 9, 9, 8, 9, 8, 3, 7, 3, 7, 9, 6, 9, 6, 3, 5, 3, 5, 9,
                                                 4, 9, 4, 3, 3, 3, 3, 9, 1, 9}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Test_block b;
        const int face = polygon_face(b, c.loops);
        double area = 0.0;
        for (const auto &loop : c.loops) area += shoelace(loop);
        const size_t text_before = progress_text().size();
        Result r;
        ASSERT_EQ(facet_face(&b.block, face, &r.f), 0) << progress_text();
        EXPECT_EQ(progress_text().find("rror", text_before), std::string::npos) << progress_text().substr(text_before);
        expect_triangles(r.f);
        EXPECT_NEAR(total_area(r.f), area, 1e-9 * area);
        for (int g = 0; g < r.f.ngroups; ++g) {
            double n[3];
            if (triangle_area(r.f, g, n) > 1e-12) {
                EXPECT_GT(n[2], 0.0) << g;
            }
        }
    }
}

// ---- bad input ----------------------------------------------------------------------------------------

TEST_F(FacetFace, EntitiesThatAreNoUsableFaceFail)
{
    Test_block b;
    const Brep_model box = build_box_of_size(b, 10.0);
    // Not a face: the result is not touched.
    Result r;
    r.f.npoints = 77;
    EXPECT_EQ(facet_face(&b.block, box.edges[0], &r.f), -1);
    EXPECT_EQ(r.f.npoints, 77);
    EXPECT_EQ(facet_face(&b.block, -4, &r.f), -1);
    EXPECT_EQ(facet_face(&b.block, b.block.num_ents, &r.f), -1);
    r.f.npoints = 0;

    // A face its solid does not list: an empty result.
    Gco_brep *solid = static_cast<Gco_brep *>(b.data()[box.solid].entity);
    const int listed = solid->faceid[1];
    solid->faceid[1] = box.faces[0];
    EXPECT_EQ(facet_face(&b.block, box.faces[1], &r.f), -1);
    EXPECT_EQ(r.f.npoints, 0);
    EXPECT_EQ(r.f.ngroups, 0);
    EXPECT_EQ(r.f.points, nullptr);
    solid->faceid[1] = listed;

    // A face with a negative source id makes its work solid invalid.
    b.data()[box.faces[1]].he_id = -5;
    EXPECT_EQ(facet_face(&b.block, box.faces[1], &r.f), -1);
    EXPECT_EQ(r.f.ngroups, 0);
    EXPECT_NE(progress_text().find("Error - this solid contains an invalid face - gco id"), std::string::npos);
    EXPECT_NE(progress_text().find("Invalid solid\n"), std::string::npos);
}

TEST_F(FacetFace, UnsetToleranceFollowsTheUnits)
{
    Test_block b;
    const Brep_model box = build_box_of_size(b, 10.0);
    translator_options.units = 25.4;
    facet_tolerance = -1.0;
    Result r;
    EXPECT_EQ(facet_face(&b.block, box.faces[1], &r.f), 0);
    EXPECT_DOUBLE_EQ(facet_tolerance, 0.01 / 25.4);
    EXPECT_NEAR(total_area(r.f), 100.0, 1e-7);
}

namespace {

// A bicubic 50 x 50 psurface (47 spans each way) wrapped into a face.
int wavy_psurface_face(Test_block &b)
{
    const int n = 50, p = 3;
    std::vector<double> net;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) net.insert(net.end(), {double(i), double(j), 3.0 * std::sin(0.4 * i) * std::cos(0.3 * j), 1.0});
    std::vector<double> knots(n + p - 1);
    make_uniform_knots(p, n + p - 1, knots.data());
    const double origin[3] = {0, 0, 0};
    const int s = b.add(GCO_PSURFACE, create_psurface(GCO_CREATE_PSURFACE_N, p, p, n, n, net.data(), 0.0,
                                                      knots.data(), knots.data(), origin));
    return wrap_surface(b, s);
}

}  // namespace

TEST_F(FacetFace, OversizedGridsAreCutOrRefusedAsTheUserAsks)
{
    // The face's grid has 65 x 63 values at 0.01.
    struct Case {
        const char *cap;
        int result;
        const char *message;
    } cases[] = {
        {"30", 0, "ERROR: irregular face data (nuvals=65, nvvals=63), reset to user max (30)\n"},
        {"-30", -1, "ERROR: irregular face data (nuvals=65, nvvals=63) - skipping face\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cap);
        Scoped_env env("KS_MAX_FACE_UV", c.cap);
        reset_brep_state();
        facet_tolerance = 0.01;
        Test_block b;
        const int face = wavy_psurface_face(b);
        Result r;
        EXPECT_EQ(facet_face(&b.block, face, &r.f), c.result);
        EXPECT_NE(progress_text().find(c.message), std::string::npos) << progress_text();
        if (c.result == 0) {
            expect_triangles(r.f);
        } else {
            EXPECT_EQ(r.f.ngroups, 0);
        }
    }
}

TEST_F(FacetFace, EdgeWithoutAFaceStopsTheRecords)
{
    Test_block b;
    const Brep_model box = build_box(b);
    Gco_edge *e = static_cast<Gco_edge *>(b.data()[box.edges[0]].entity);
    e->faceid[0] = 0;
    std::vector<int> marks(b.block.num_ents, -10);
    marks[box.edges[0]] = -1;
    std::vector<Ogl_edge_record> records(1);
    EXPECT_EQ(build_facet_edge_records(b.data(), b.block.num_ents, marks.data(), records.data()), -1);
    EXPECT_NE(progress_text().find("Error in face linkage for edge id 0 - face not defined"), std::string::npos);
    // A plane block whose first edge names no face has no grid.
    Ogl_surface_block block{};
    int loop_edges[1] = {1}, list[2] = {box.edges[0], 0};
    block.surface = box.surfaces[0];
    block.nloops = 1;
    block.loop_edges = loop_edges;
    block.edges = list;
    EXPECT_EQ(make_plane_block_grid(b.data(), 0, &block, 0.01), -1);
}

// ---- initialisation ----------------------------------------------------------------------------------

TEST_F(FacetFace, InitialisationOfAFourEdgeFaceStoresItsTopology)
{
    Initialised_face f;
    ASSERT_NO_FATAL_FAILURE(initialise_psurface_face(f));
    Gco_data *g = f.work.gco_data;
    const int solid = f.solid, face = f.face, *ids = f.ids;
    const Ogl_surface_block &block = f.block;
    EXPECT_EQ(f.nfaces, 1);
    ASSERT_EQ(block.nloops, 1);
    EXPECT_EQ(block.loop_edges[0], 4);
    std::vector<int> sorted(block.edges, block.edges + 4);
    std::sort(sorted.begin(), sorted.end());
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(sorted[k], ids[k]);
        EXPECT_EQ(block.edges[4 + k], k) << "edge records follow the loop";
        int position = -1;
        for (int code = OGL_ATTR_EDGE_DATA; code <= OGL_ATTR_EDGE_IPTS; ++code)
            EXPECT_EQ(find_attribute(g, ids[k], code, &position), 0) << code;
    }
    int position = -1;
    EXPECT_EQ(find_attribute(g, solid, OGL_ATTR_SOLID_HEADER, &position), 0);
    EXPECT_EQ(find_attribute(g, face, OGL_ATTR_FACE_NEDGES, &position), 0);
    for (const Ogl_edge_record &e : f.edges) {
        EXPECT_GE(e.npoints, 2);
        EXPECT_EQ(e.face[1], -1);
        EXPECT_EQ(e.block[0], 0);
        EXPECT_EQ(e.block[1], -1);
    }
}

TEST_F(FacetFace, BoundaryPolygonRunsRoundTheLoopThroughTheEdgePoints)
{
    Initialised_face f;
    ASSERT_NO_FATAL_FAILURE(initialise_psurface_face(f));
    Gco_data *g = f.work.gco_data;
    Ogl_surface_block &block = f.block;
    std::vector<Ogl_edge_record> &edges = f.edges;

    double *points = nullptr, area = 0.0;
    int *codes = nullptr, *indices = nullptr, *starts = nullptr, n = 0, e = 0;
    ASSERT_EQ(build_face_boundary_polygon(&block, 0, edges.data(), &points, &codes, &indices, &starts, &n, &e, &area),
              0);
    // Every edge gives its points but the last, which the next edge starts with.
    int expected = 0, last_id = 0;
    std::vector<int> all;
    for (const Ogl_edge_record &r : edges) {
        expected += r.npoints - 1;
        all.insert(all.end(), r.point_ids, r.point_ids + r.npoints);
    }
    EXPECT_EQ(n, expected);
    EXPECT_EQ(e, 4);
    EXPECT_EQ(codes[0], -1);
    for (int i = 1; i < n; ++i) EXPECT_EQ(codes[i], 1) << i;
    EXPECT_EQ(starts[0], 0);
    for (int q = 1; q < 4; ++q) EXPECT_GT(starts[q], std::abs(starts[q - 1])) << q;
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    std::vector<int> seen(indices, indices + n);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, all);
    last_id = all.back();
    // Each polygon point is the (u,v) an edge holds for that facet point
    // (at a vertex the two edges' values differ by a rounding), and the loop
    // runs counter-clockwise.
    for (int i = 0; i < n; ++i) {
        bool found = false;
        for (const Ogl_edge_record &r : edges)
            for (int k = 0; k < r.npoints; ++k)
                found = found || (r.point_ids[k] == indices[i] && std::fabs(points[2 * i] - r.uv[2 * k]) < 1e-7 &&
                                  std::fabs(points[2 * i + 1] - r.uv[2 * k + 1]) < 1e-7);
        EXPECT_TRUE(found) << i << ": " << points[2 * i] << ", " << points[2 * i + 1];
    }
    EXPECT_EQ(is_boundary_anticlockwise(points, n), 0);
    EXPECT_LT(area, 0.0);

    // Neighbours share only their vertex, which the edge before is not
    // tested against: no edge lends another a point.
    Facet_point_set set{};
    ASSERT_EQ(alloc_facet_points(&set, last_id + 1, 1, 4), 0);
    set.npoints = last_id + 1;
    for (const Ogl_edge_record &r : edges)
        for (int i = 0; i < r.npoints; ++i)
            ASSERT_EQ(eval_curve_points(g, r.curve, 1, &r.params[i], 0, set.points[r.point_ids[i]].xyz), 0);
    std::vector<int> before;
    for (const Ogl_edge_record &r : edges) before.push_back(r.npoints);
    ASSERT_EQ(add_edge_points_from_touching_edges(g, &block, 0, 4, edges.data(), 1, &set), 0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(edges[k].npoints, before[k]) << k;

    free_facet_point_set(&set);
    std::free(points);
    std::free(codes);
    std::free(indices);
    std::free(starts);
}

TEST_F(FacetFace, LoopEntryOfZeroIsDroppedFromTheBlock)
{
    Test_block b;
    const Brep_model box = build_box(b);
    const Gco_face *f0 = static_cast<const Gco_face *>(b.data()[box.faces[0]].entity);
    std::vector<Slot> loop;
    for (int s = 0; s < 4; ++s) {
        loop.push_back({f0->edgeptr[s], f0->direction[s]});
        if (s == 1) loop.push_back({0, 1});
    }
    const int face = add_face(b, box.surfaces[0], {loop});
    std::vector<int> marks(b.block.num_ents);
    int ne = 0, nv = 0;
    mark_face_edges_vertices(b.data(), b.block.num_ents, &face, 1, marks.data(), &ne, &nv);
    EXPECT_EQ(ne, 4);
    EXPECT_EQ(nv, 4);
    std::vector<Ogl_edge_record> edges(4);
    std::vector<Ogl_vertex_record> vertices(4);
    ASSERT_EQ(build_facet_edge_records(b.data(), b.block.num_ents, marks.data(), edges.data()), 0);
    ASSERT_EQ(build_facet_vertex_records(b.data(), b.block.num_ents, marks.data(), edges.data(), vertices.data()), 0);
    Ogl_surface_block block{};
    ASSERT_EQ(build_surface_block_records(b.data(), &face, 1, marks.data(), 4, edges.data(), &block), 0);
    EXPECT_EQ(block.loop_edges[0], 4);
    for (int k = 0; k < 4; ++k) {
        EXPECT_GT(block.edges[k], 0);
        EXPECT_EQ(block.edges[4 + k], marks[block.edges[k]]);
    }
    for (const Ogl_vertex_record &v : vertices) {
        EXPECT_EQ(v.nedges, 3) << "every box corner meets three edges";
        std::free(v.edges);
        std::free(v.ends);
    }
    std::free(block.loop_edges);
    std::free(block.edges);
}

TEST_F(FacetFace, WorkCopyTakesTheVerticesInLoopOrder)
{
    // A unit square whose first edge runs from v1 to v0 and is used
    // reversed, and a vertex loop at its middle. In the work block: the
    // solid, face and surface (0-2), each edge with its curve (3-10), the
    // vertex loop's vertex (11), then the vertex at which each edge starts
    // as the loop runs: v0, v1, v2, v3 (12-15), each listing its edge and
    // then the edge before it. Those 16 records are the room the copy asks
    // for (three, and three per edge use and one per vertex loop): a block
    // with exactly that much free is not grown.
    Test_block b;
    const double o[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    const int plane = add_plane_surface(b, o, X, Y);
    const double corners[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, middle[3] = {0.5, 0.5, 0};
    int v[4];
    for (int k = 0; k < 4; ++k) v[k] = add_vertex(b, corners[k]);
    const int hole = add_vertex(b, middle);
    b.data()[hole].header->layer_number = 9;
    auto edge = [&](int from, int to) {
        const double *p = corners[from], *q = corners[to];
        return add_edge(b, add_string_curve(b, {p[0], p[1], p[2], q[0], q[1], q[2]}), v[from], v[to]);
    };
    const int e0 = edge(1, 0), e1 = edge(1, 2), e2 = edge(2, 3), e3 = edge(3, 0);
    const int face = add_face(b, plane, {{{e0, -1}, {e1, 1}, {e2, 1}, {e3, 1}}, {{-hole, 1}}});
    add_solid(b, {face});
    GCO_block_struct work{nullptr, 0, 0, 6};
    ASSERT_EQ(grow_gco_data(&work, 8), 0);
    ASSERT_EQ(work.nalloc, 16);
    int solid = -1;
    ASSERT_EQ(copy_face_to_work_block(b.data(), face, 0, &work, &solid), 0);
    Gco_data *g = work.gco_data;
    ASSERT_EQ(work.num_ents, 16);
    EXPECT_EQ(work.nalloc, 16);
    auto vertex = [&](int id) { return static_cast<const Gco_vertex *>(g[id].entity); };
    auto edges_of = [&](int id) { return std::vector<int>(vertex(id)->edgelist, vertex(id)->edgelist + vertex(id)->ncurves); };
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        ASSERT_NE(vertex(12 + k), nullptr);
        EXPECT_EQ(g[12 + k].he_id, v[k]);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(vertex(12 + k)->org[c], corners[k][c]);
        // The copy of edge k is record 3 + 2k.
        EXPECT_EQ(edges_of(12 + k), (std::vector<int>{3 + 2 * k, 3 + 2 * ((k + 3) % 4)}));
    }
    const Gco_edge *first = static_cast<const Gco_edge *>(g[3].entity);
    EXPECT_EQ(first->vertid[0], 13);
    EXPECT_EQ(first->vertid[1], 12);
    // The vertex loop's copy has a header of the work block.
    EXPECT_EQ(static_cast<const Gco_face *>(g[1].entity)->edgeptr[4], -11);
    EXPECT_EQ(g[11].he_id, hole);
    EXPECT_EQ(g[11].header->layer_number, 7);
    EXPECT_EQ(g[11].header->usage, 'g');
    EXPECT_EQ(g[12].header->usage, 'n');
    free_gco_block(&work);
}

TEST_F(FacetFace, EdgeDataFailureIsReportedByTheSamplingAlone)
{
    // A square whose last edge runs on a point: neither the rebuild of the
    // edge data nor the sampling after it can make its uv curve. The
    // rebuild runs with its messages off, so the face's line comes once.
    Test_block b;
    const Brep_model box = build_box(b);
    const Gco_face *f0 = static_cast<const Gco_face *>(b.data()[box.faces[0]].entity);
    const double at[3] = {0, 0, 0};
    static_cast<Gco_edge *>(b.data()[f0->edgeptr[3]].entity)->curvid = b.add(GCO_POINT, create_point(101, at));
    GCO_block_struct work{nullptr, 0, 0, 6};
    int solid = -1;
    ASSERT_EQ(copy_face_to_work_block(b.data(), box.faces[0], 0, &work, &solid), 0);
    const int face = static_cast<const Gco_brep *>(work.gco_data[solid].entity)->faceid[0];
    EXPECT_NE(prepare_face_block_for_facets(&work, solid), 0);
    const std::string text = progress_text(), line = "Error in generation of face " + std::to_string(face) + " edge data\n";
    size_t count = 0;
    for (size_t at_ = text.find(line); at_ != std::string::npos; at_ = text.find(line, at_ + 1)) ++count;
    EXPECT_EQ(count, 1u) << text;
    free_gco_block(&work);
}

TEST_F(FacetFace, InitialisationFailsCleanlyWhereverStorageRunsOut)
{
    // The initialisation of a four-edge psurface face with each of its
    // allocations failed in turn: every failure ends it with -1 (never an
    // exception), and frees what it made. The mark table, the first
    // allocation, fails it without a message; the records report theirs,
    // and so does the cure of a single crossing, which looks at every
    // one-face solid.
    struct Work_solid {
        Test_block b;
        GCO_block_struct work{nullptr, 0, 0, 6};
        int solid = -1;
        Work_solid()
        {
            const Brep_model m = build_psurface_face(b, 2);
            if (copy_face_to_work_block(b.data(), m.faces[0], 0, &work, &solid) != 0 ||
                prepare_face_block_for_facets(&work, solid) != 0)
                solid = -1;
        }
        ~Work_solid() { free_gco_block(&work); }
    };
    long used = 0;
    {
        Work_solid w;
        ASSERT_GE(w.solid, 0) << progress_text();
        gco_alloc_fail_countdown = 1000000;
        const int status = init_ogl_fsurf(w.work.gco_data, w.solid);
        used = 1000000 - gco_alloc_fail_countdown;
        gco_alloc_fail_countdown = 0;
        ASSERT_EQ(status, 0) << progress_text();
    }
    bool records = false, cure = false;
    for (long k = 1; k <= used; ++k) {
        SCOPED_TRACE(k);
        Work_solid w;
        ASSERT_GE(w.solid, 0);
        const size_t before = progress_text().size();
        gco_alloc_fail_countdown = k;
        const int status = init_ogl_fsurf(w.work.gco_data, w.solid);
        gco_alloc_fail_countdown = 0;
        const std::string text = progress_text().substr(before);
        if (k == 1) {
            EXPECT_EQ(status, -1);
            EXPECT_EQ(text, "");
        }
        if (status == 0) continue;
        EXPECT_EQ(status, -1) << text;
        records = records || text.find("OGL fsurf initialisation - memory allocation failure\n") != std::string::npos;
        cure = cure || text.find("Memory allocation error\n") != std::string::npos;
    }
    EXPECT_TRUE(records);
    EXPECT_TRUE(cure);
}

TEST_F(FacetFace, FacettingFailsCleanlyWhereverStorageRunsOut)
{
    // A four-edge psurface face facetted with each allocation of the
    // facetting failed in turn: the face fails with an empty result, or a
    // block that ran out is reported and the face still returns 0; never
    // an exception, and every record of the work block is released (the
    // sanitiser's leak check holds that: a record left without its header
    // could not be).
    auto facet = [&](long countdown, long *used) {
        reset_brep_state();
        facet_tolerance = 0.01;
        Test_block b;
        const Brep_model m = build_psurface_face(b, 2);
        Result r;
        gco_alloc_fail_countdown = countdown;
        const int status = facet_face(&b.block, m.faces[0], &r.f);
        if (used) *used = countdown - gco_alloc_fail_countdown;
        gco_alloc_fail_countdown = 0;
        if (status != 0) {
            EXPECT_EQ(status, -1);
            EXPECT_EQ(r.f.ngroups, 0);
            EXPECT_EQ(r.f.points, nullptr);
        }
        return status;
    };
    long used = 0;
    ASSERT_EQ(facet(1000000, &used), 0) << progress_text();
    int failed = 0, block_failed = 0;
    for (long k = 1; k <= used; ++k) {
        SCOPED_TRACE(k);
        const size_t before = progress_text().size();
        const int status = facet(k, nullptr);
        failed += status != 0;
        block_failed += status == 0 && progress_text().find("Error in creation of OGL facetted definition of face",
                                                            before) != std::string::npos;
    }
    EXPECT_GT(failed, 0);
    EXPECT_GT(block_failed, 0);
}

TEST_F(FacetFace, ClosedEdgeIsListedOnceAtItsVertex)
{
    // A disc face bounded by one full circle: the edge starts and ends at
    // one vertex, which lists it once, as its start.
    Test_block b;
    const double o[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, p[3] = {2, 0, 0};
    const int plane = add_plane_surface(b, o, X, Y);
    const int circle = add_arc_curve(b, o, X, Y, 2.0, 0.0, 2.0 * M_PI);
    const int v = add_vertex(b, p);
    const int edge = add_edge(b, circle, v, v);
    const int face = add_face(b, plane, {{{edge, 1}}});
    add_solid(b, {face});
    std::vector<int> marks(b.block.num_ents);
    int ne = 0, nv = 0;
    mark_face_edges_vertices(b.data(), b.block.num_ents, &face, 1, marks.data(), &ne, &nv);
    ASSERT_EQ(ne, 1);
    ASSERT_EQ(nv, 1);
    std::vector<Ogl_edge_record> edges(1);
    std::vector<Ogl_vertex_record> vertices(1);
    ASSERT_EQ(build_facet_edge_records(b.data(), b.block.num_ents, marks.data(), edges.data()), 0);
    ASSERT_EQ(build_facet_vertex_records(b.data(), b.block.num_ents, marks.data(), edges.data(), vertices.data()), 0);
    ASSERT_EQ(link_facet_vertex_edges(b.data(), marks.data(), edges.data(), vertices.data(), 1, 1), 0);
    EXPECT_EQ(edges[0].vertex[0], 0);
    EXPECT_EQ(edges[0].vertex[1], 0);
    ASSERT_EQ(vertices[0].nedges, 1);
    EXPECT_EQ(vertices[0].edges[0], 0);
    EXPECT_EQ(vertices[0].ends[0], 0);
    std::free(vertices[0].edges);
    std::free(vertices[0].ends);
}

// ---- one surface block ---------------------------------------------------------------------------------

namespace {

// The face copied into the work block as a one-face solid, prepared and
// initialised as the facetting entry does it; the solid's id, or -1.
int init_work_solid(Test_block &b, int face, GCO_block_struct *work)
{
    int solid = -1;
    if (copy_face_to_work_block(b.data(), face, 0, work, &solid) != 0) return -1;
    if (prepare_face_block_for_facets(work, solid) != 0 || init_ogl_fsurf(work->gco_data, solid) != 0) return -1;
    return solid;
}

}  // namespace

TEST_F(FacetFace, BlockGridIsWidenedRoundTheBoundaryByItsMargin)
{
    // The top of a 10 mm box as a work solid; its block gets a grid of the
    // caller's that stops short of the boundary on every side. The grid's
    // ends move out to the boundary's box plus the margin (0.04 of the box
    // width per interval for up to 21 values, 0.002 of it beyond), the
    // inner values stay, and the face is still covered. Without a grid the
    // block makes one of its own and releases it: the caller's record keeps
    // no grid.
    Test_block b;
    const Brep_model box = build_box_of_size(b, 10.0);
    GCO_block_struct work{nullptr, 0, 0, 6};
    const int solid = init_work_solid(b, box.faces[1], &work);
    ASSERT_GE(solid, 0) << progress_text();
    Ogl_surface_block *blocks = nullptr;
    Ogl_edge_record *edges = nullptr;
    int nblocks = 0, nedges = 0;
    ASSERT_EQ(reinit_ogl_fsurf(work.gco_data, solid, &blocks, &edges, &nblocks, &nedges), 0);
    ASSERT_EQ(nblocks, 1);
    const int face = static_cast<const Gco_brep *>(work.gco_data[solid].entity)->faceid[0];
    double uv[4];
    ASSERT_EQ(face_uv_extents(static_cast<const Gco_face *>(work.gco_data[face].entity), uv), 0);
    const double wu = uv[2] - uv[0], wv = uv[3] - uv[1];
    ASSERT_GT(wu, 0.0);
    ASSERT_GT(wv, 0.0);

    {
        Ogl_fsurf fsurf{};
        EXPECT_EQ(facet_surface_block(work.gco_data, &blocks[0], 0, edges, &fsurf), 0) << progress_text();
        EXPECT_GT(fsurf.ngroups, 0);
        EXPECT_EQ(blocks[0].nu, 0);
        EXPECT_EQ(blocks[0].u_values, nullptr);
        free_ogl_facets(&fsurf);
    }
    for (int count : {3, 21, 22}) {
        SCOPED_TRACE(count);
        std::vector<double> u(static_cast<size_t>(count)), v(static_cast<size_t>(count));
        for (int k = 0; k < count; ++k) {
            u[k] = uv[0] + wu * (0.25 + 0.5 * k / (count - 1));
            v[k] = uv[1] + wv * (0.25 + 0.5 * k / (count - 1));
        }
        const std::vector<double> u_before = u;
        Ogl_surface_block block = blocks[0];
        block.nu = block.nv = count;
        block.u_values = u.data();
        block.v_values = v.data();
        Ogl_fsurf fsurf{};
        EXPECT_EQ(facet_surface_block(work.gco_data, &block, 0, edges, &fsurf), 0) << progress_text();
        const double mu = count - 1 > 20 ? 0.002 * wu : 0.04 * wu / (count - 1);
        const double mv = count - 1 > 20 ? 0.002 * wv : 0.04 * wv / (count - 1);
        EXPECT_NEAR(u.front(), uv[0] - mu, 1e-9);
        EXPECT_NEAR(u.back(), uv[2] + mu, 1e-9);
        EXPECT_NEAR(v.front(), uv[1] - mv, 1e-9);
        EXPECT_NEAR(v.back(), uv[3] + mv, 1e-9);
        for (int k = 1; k + 1 < count; ++k) EXPECT_EQ(u[k], u_before[k]) << k;
        expect_triangles(fsurf);
        EXPECT_NEAR(total_area(fsurf), 100.0, 1e-7);
        free_ogl_facets(&fsurf);
    }
    free_ogl_fsurf(&blocks, &edges, nblocks, nedges);
    free_gco_block(&work);
}

// ---- the smaller routines --------------------------------------------------------------------------------

TEST(FacetPieces, OverlapRefinementQuartersTheEdge)
{
    Test_block b;
    const double centre[3] = {0, 0, 0}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    const int arc = add_arc_curve(b, centre, x, y, 1.0, 0.0, M_PI);
    Facet_point_set set{};
    ASSERT_EQ(alloc_facet_points(&set, 3, 1, 4), 0);
    const double pts[3][3] = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
    for (const auto &p : pts) std::copy(p, p + 3, set.points[set.npoints++].xyz);
    Ogl_edge_record e{};
    e.curve = arc;
    e.npoints = e.requested = 3;
    e.face[0] = e.face[1] = e.block[0] = e.block[1] = -1;
    e.params = static_cast<double *>(std::malloc(3 * sizeof(double)));
    e.point_ids = static_cast<int *>(std::malloc(3 * sizeof(int)));
    e.uv = static_cast<double *>(std::calloc(12, sizeof(double)));
    for (int i = 0; i < 3; ++i) e.params[i] = 0.5 * i, e.point_ids[i] = i;
    Ogl_surface_block block{};
    ASSERT_EQ(refine_overlapping_edge_points(b.data(), &block, 0, &e, 0, &set), 0);
    ASSERT_EQ(e.npoints, 9);
    EXPECT_EQ(e.point_ids[0], 0);
    EXPECT_EQ(e.point_ids[4], 1);
    EXPECT_EQ(e.point_ids[8], 2);
    for (int i = 0; i < 9; ++i) {
        EXPECT_DOUBLE_EQ(e.params[i], i / 8.0);
        const double *p = set.points[e.point_ids[i]].xyz;
        EXPECT_NEAR(p[0], std::cos(M_PI * i / 8.0), 1e-12) << i;
        EXPECT_NEAR(p[1], std::sin(M_PI * i / 8.0), 1e-12) << i;
    }
    std::free(e.params);
    std::free(e.point_ids);
    std::free(e.uv);
    free_facet_point_set(&set);
}

TEST(FacetPieces, GridQuartersAndFacetGrowth)
{
    Ogl_surface_block block{};
    block.nu = 3;
    block.u_values = static_cast<double *>(std::malloc(3 * sizeof(double)));
    block.nv = 2;
    block.v_values = static_cast<double *>(std::malloc(2 * sizeof(double)));
    for (int i = 0; i < 3; ++i) block.u_values[i] = i;
    block.v_values[0] = 0, block.v_values[1] = 1;
    ASSERT_EQ(subdivide_grid_quarters(&block, 0), 0);
    ASSERT_EQ(block.nu, 9);
    for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(block.u_values[i], 0.25 * i);
    EXPECT_EQ(block.nv, 2);
    EXPECT_DOUBLE_EQ(block.v_values[1], 1.0);
    std::free(block.u_values);
    std::free(block.v_values);

    // Growth step 100: a small request gets the step, a large one the step
    // and itself; a failed growth is retried with less.
    struct Case {
        int ask, fail, capacity;
    } cases[] = {{3, 0, 100}, {150, 0, 250}, {3, 1, 51}};
    for (const Case &c : cases) {
        Facet_point_set set{};
        set.growth = 100;
        gco_alloc_fail_countdown = c.fail;
        EXPECT_EQ(reserve_facets(&set, c.ask), 0);
        gco_alloc_fail_countdown = 0;
        EXPECT_EQ(set.facets_allocated, c.capacity) << c.ask << " " << c.fail;
        std::free(set.facets);
    }
}

TEST(FacetPieces, BoundaryTestsAgainstHandValues)
{
    const double square[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    const double reverse[8] = {0, 1, 1, 1, 1, 0, 0, 0};
    EXPECT_EQ(is_boundary_anticlockwise(square, 4), 0);
    EXPECT_EQ(is_boundary_anticlockwise(reverse, 4), -1);

    struct Case {
        double q[8];
        int crossing;
    } cases[] = {
        {{0.5, 0.5, 2, 0.5, 2, 2, 0.5, 2}, -1},   // overlapping squares
        {{1, 1, 2, 1, 2, 2, 1, 2}, 0},            // touching at a corner only
        {{2, 0, 3, 0, 3, 1, 2, 1}, 0},            // apart
    };
    for (const Case &c : cases) {
        int i = -1, j = -1;
        EXPECT_EQ(find_polygons_crossing(square, 4, c.q, 4, &i, &j), c.crossing);
        if (c.crossing) {
            EXPECT_GE(i, 0);
            EXPECT_GE(j, 0);
        }
    }

    const double p0[3] = {0, 0, 0}, p1[3] = {2, 0, 0}, q0[3] = {0.5, -1, 1}, q1[3] = {0.5, 1, 1};
    double at[3];
    EXPECT_EQ(segment_crossing_point(p0, p1, q0, q1, at), 0);
    EXPECT_NEAR(at[0], 0.5, 1e-12);
    EXPECT_NEAR(at[1], 0.0, 1e-12);
    EXPECT_NEAR(at[2], 0.0, 1e-12);
    const double r0[3] = {0, 1, 0}, r1[3] = {3, 1, 0};
    EXPECT_EQ(segment_crossing_point(p0, p1, r0, r1, at), -1);
    EXPECT_EQ(at[0], 0.0);

    const int list[5] = {0, -3, 5, -7, 9};
    int m = 0, n = 0;
    count_negative_entries(2, 4, list, &m, &n);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(n, 2);
    const int starts[4] = {0, 3, -6, 8};
    const int want[10] = {0, 0, 0, 1, 1, 1, 2, 2, 3, 3};
    for (int a = 0; a < 10; ++a) {
        int ea = -1, eb = -1;
        find_boundary_point_edges(a, 9 - a, starts, 4, &ea, &eb);
        EXPECT_EQ(ea, want[a]) << a;
        EXPECT_EQ(eb, want[9 - a]) << a;
    }

    // Both edges refined twice already: the third time is refused.
    int counters[4] = {2, 2, 0, 0};
    EXPECT_EQ(refine_crossing_edges_limited(nullptr, nullptr, 0, counters, 1, 4, starts, 4, nullptr, 0, nullptr), -1);
    EXPECT_EQ(counters[0], 3);
    EXPECT_EQ(counters[1], 3);

    int i = -1, j = -1, type = -1;
    decode_grid_line_number((2 * 5 + 3) * 3 + 2, 5, &i, &j, &type);
    EXPECT_EQ(i, 2);
    EXPECT_EQ(j, 3);
    EXPECT_EQ(type, 2);
}

TEST(FacetPieces, SingleFacetLoops)
{
    // Grid of nv = 4: the lower triangle of cell (1, 1) is facet 2 x 5 = 10,
    // its sides bottom 16, right 27, diagonal 17; the cell's top is 19.
    const int nv = 4;
    struct Case {
        const char *name;
        std::vector<int> locations;   // per point: facet, or -(line + 1)
        std::vector<int> starts;
        int flag;
    } cases[] = {
        {"inside one triangle", {10, 10, 10}, {-1, 1, 1}, 1},
        {"touching its bottom", {10, -17, 10}, {-1, 1, 1}, 1},
        {"touching the top", {10, -20, 10}, {-1, 1, 1}, 0},
        {"two triangles", {10, 11, 10}, {-1, 1, 1}, 0},
        {"hole in one triangle", {3, 25, 40, 10, 10, 10}, {-1, 1, 1, -1, 1, 1}, 2},
        {"all on grid lines", {-17, -28, -18}, {-1, 1, 1}, 0},
    };
    for (const Case &c : cases) {
        const int n = static_cast<int>(c.locations.size());
        std::vector<int> codes(2 * n + 1, 0);
        for (int k = 0; k < n; ++k) codes[k] = 100 + k, codes[n + k] = c.locations[k];
        find_single_facet_loop(codes.data(), c.starts.data(), n, 0, nv);
        EXPECT_EQ(codes[2 * n], c.flag) << c.name;
    }
}

TEST(FacetPieces, ReversedFacetsTurnTheirLoopsAndNormals)
{
    Facet_point_set set{};
    ASSERT_EQ(alloc_facet_points(&set, 1, 1, 4), 0);
    const double normal[3] = {0, 0, 1};
    const int v[4] = {4, 5, 6, 7};
    ASSERT_EQ(store_facet_loop(v, 4, normal, -1, &set), 0);
    ASSERT_EQ(store_facet_loop(v, 2, normal, 1, &set), 0);   // too short: not stored
    ASSERT_EQ(set.nfacets, 1);
    const int want[5] = {4, 7, 6, 5, 4};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(set.facets[0].loops[k], want[k]);
    EXPECT_EQ(set.facets[0].normal[2], -1.0);

    // The single facet of a reversed block: the first catid stays.
    Ogl_surface_block block{};
    block.nv = 2;
    block.direction = -1;
    Grid_cell cell{};
    cell.n1[2] = 1.0;
    const int codes[7] = {20, 21, 22, 0, 0, 0, 1};
    const int starts[3] = {-1, 1, 1};
    ASSERT_EQ(make_single_boundary_facet(codes, starts, 3, &block, &cell, &set), 0);
    ASSERT_EQ(set.nfacets, 2);
    const int loop[4] = {3, 20, 22, 21};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(set.facets[1].loops[k], loop[k]);
    EXPECT_EQ(set.facets[1].normal[2], -1.0);
    free_facet_point_set(&set);
}

TEST_F(FacetFace, CreasedPsurfaceFaceFollowsItsHeightField)
{
    // S(u, v) = (u, v, h(u) + k(v)): every facet point sits at its height
    // (boundary points on the edge curves, fitted through surface points
    // within 1e-4), every normal points up (the face keeps its surface's sense).
    Test_block b;
    const Brep_model m = build_psurface_face(b, 2);
    Result r;
    ASSERT_EQ(facet_face(&b.block, m.faces[0], &r.f), 0) << progress_text();
    expect_triangles(r.f);
    for (int p = 0; p < r.f.npoints; ++p) {
        const double *x = r.f.points + 3 * p;
        EXPECT_NEAR(x[2], creased_psurface_height(x[0], x[1]), 1e-4) << p;
    }
    for (int g = 0; g < r.f.ngroups; ++g) {
        double n[3];
        if (triangle_area(r.f, g, n) < 1e-12) continue;
        EXPECT_GT(n[2], 0.0) << g;
        for (int k = 0; k < 3; ++k) EXPECT_GT(r.f.groups[g].point_normals[3 * k + 2], 0.0) << g;
    }
}
