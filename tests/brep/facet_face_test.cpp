// Facetting of single faces end to end (copy into a work block,
// preparation, initialisation, block facet generation) on the fixture
// solids, and the smaller routines of the facetting against hand values.
#include "brep/brep.h"
#include "brep/face_geometry.h"
#include "brep/facet.h"
#include "brep/overlap_repair.h"
#include "gco/gco.h"
#include "gco/vector.h"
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
};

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
        ASSERT_EQ(facet_face(&b.block, face, &r.f), 0) << progress_text();
        EXPECT_EQ(dump(&b.block), before);
        expect_triangles(r.f);
        if (c.kind != 0) EXPECT_NEAR(total_area(r.f), c.area, 0.005 * c.area);
        else EXPECT_NEAR(total_area(r.f), c.area, 0.005 * c.area);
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
        if (c.kind == 0) EXPECT_LT(worst_centroid, 0.01);
        EXPECT_EQ(wrong_side, 0);
        if (std::getenv("KS_FACET_TEST_TRACE"))
            std::printf("%s: %d triangles, %d points, area %.6f of %.6f, vertex %.3g centroid %.3g\n%s\n", c.name,
                        r.f.ngroups, r.f.npoints, total_area(r.f), c.area, worst_vertex, worst_centroid,
                        progress_text().c_str());
        (void)sense;
    }
}
