// The viewer file's facet section: the record writer against hand-written
// lines, the numbering of surfaces, solids, details and dittos, the grid
// triangles of a surface entity, the triangles of faceted solids, the
// levels of a box's faces and the rule for records too large to index.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "brep/facet.h"
#include "brep/primitives/primitives.h"
#include "gco/gco.h"
#include "gcofile/ogl_facets.h"
#include "tests/gcofile/gcofile_fixture.h"
#include "tests/support/brep_builders.h"
#include "tests/support/surface_builders.h"

namespace {

// A definition of the given points and one-loop facets (vertex normals
// (0, 0, 1) when asked), owned like a built one.
Ogl_fsurf make_definition(const std::vector<double> &xyz, const std::vector<std::vector<int>> &tris, int face_id,
                          bool vertex_normals)
{
    Ogl_fsurf d{};
    const int np = static_cast<int>(xyz.size() / 3), nf = static_cast<int>(tris.size());
    EXPECT_EQ(grow_ogl_fsurf_points(&d, np, nf), 0);
    for (int k = 0; k < np; ++k) {
        std::memcpy(d.points + 3 * k, xyz.data() + 3 * k, 3 * sizeof(double));
        d.uv[2 * k] = xyz[3 * k];
        d.uv[2 * k + 1] = xyz[3 * k + 1];
    }
    d.npoints = np;
    for (int t = 0; t < nf; ++t) {
        Ogl_facet_group &g = d.groups[t];
        g = Ogl_facet_group{};
        g.normal[2] = 1.0;
        g.nloops = 1;
        const int n = static_cast<int>(tris[t].size());
        g.loops = static_cast<int *>(std::malloc(sizeof(int) * (n + 1)));
        g.loops[0] = n;
        for (int k = 0; k < n; ++k) g.loops[k + 1] = tris[t][k];
        g.surface = face_id;
        if (vertex_normals) {
            g.point_normals = static_cast<double *>(std::calloc(3 * tris[t].size(), sizeof(double)));
            for (int k = 0; k < n; ++k) g.point_normals[3 * k + 2] = 1.0;
        }
    }
    d.ngroups = nf;
    return d;
}

std::vector<std::string> split_lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

Gco_fsol *make_fsol(const std::vector<double> &xyz, const std::vector<std::vector<int>> &loops_per_facet,
                    const std::vector<int> &nloops)
{
    const int np = static_cast<int>(xyz.size() / 3), nf = static_cast<int>(nloops.size());
    Gco_fsol *f = create_fsol(2851, np, nf);
    for (int k = 0; k < np; ++k) std::memcpy(f->points[k], xyz.data() + 3 * k, 3 * sizeof(double));
    for (int t = 0; t < nf; ++t) {
        Gco_fsol_facet &g = f->facets[t];
        g.normal[0] = g.normal[1] = 0.0;
        g.normal[2] = 1.0;
        g.nloops = nloops[t];
        g.colour = 40 + t;
        g.loops = static_cast<int *>(std::malloc(sizeof(int) * loops_per_facet[t].size()));
        std::memcpy(g.loops, loops_per_facet[t].data(), sizeof(int) * loops_per_facet[t].size());
    }
    return f;
}

double triangle_area(const Gco_fsol *f, const int *loop)
{
    const double *a = f->points[loop[1]], *b = f->points[loop[2]], *c = f->points[loop[3]];
    return 0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
}

}  // namespace

TEST_F(Gcofile_test, FacetSectionOfTwoRecordsIsTheEightHandWrittenLines)
{
    Gco_ogl_surface_record records[2] = {};
    records[1].fsurf = make_definition({0, 0, 0, 1, 0, 0, 0, 1, 0}, {{0, 1, 2}}, 7, true);
    Gco_file_writer w;
    ASSERT_EQ(open_gco_file_write(path("section.gco").c_str(), 1, &w), 0);
    int status = flush_gco_buffer(&w);
    status |= put_gco_string(&w, "KSL OGL ");
    status |= put_gco_int(&w, 1);
    status |= put_gco_int(&w, 2);
    for (const Gco_ogl_surface_record &r : records) put_ogl_surface_record(&w, &r, &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(close_gco_file_write(&w, 1), 0);
    free_ogl_facets(&records[1].fsurf);
    const std::vector<std::string> lines = split_lines(read_file(path("section.gco")));
    const std::vector<std::string> expected = {"KSC GCO ",  "8,KSL OGL ,1,2,1,0,0,1,3,1",
                                               "0,0,0",     "1,0,0",
                                               "0,1,0",     "0,0",
                                               "1,0",       "0,1",
                                               "0,0,1,1,3,0,1,2,7,0,0,1,0,0,1,0,0,1"};
    EXPECT_EQ(lines, expected);
}

TEST_F(Gcofile_test, FacetSectionNumbersSurfacesSolidFacesAndDetailsOnce)
{
    Test_block b;
    const int surface = b.add(GCO_PSURFACE, make_cylinder_psurface(1.0, 2.0));
    const Brep_model box = build_box(b);
    // A detail holding a surface of its own, placed twice, once at scale 2.
    const int member = b.add(GCO_PSURFACE, make_cylinder_psurface(2.0, 1.0));
    b.data()[member].header->usage = 'g';
    const int ids[1] = {member};
    const int detail = b.add(GCO_DETAIL, create_detail(2700, 1, ids));
    const double placement[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const int ditto1 = b.add(GCO_DITTO, create_ditto(2710, detail, 1.0, placement));
    const int ditto2 = b.add(GCO_DITTO, create_ditto(2710, detail, 2.0, placement));
    // A pipe-less psol and a dead surface are not numbered.
    const int dead = b.add(GCO_PSURFACE, make_cylinder_psurface(1.0, 1.0));
    b.data()[dead].he_id = -1;

    int n = 0;
    const std::string screen = capture_stdout([&] { n = collect_ogl_surfaces(b.data(), b.block.num_ents); });
    EXPECT_EQ(n, 1 + 6 + 1);
    EXPECT_EQ(b.data()[surface].tg_id, 0);
    EXPECT_EQ(b.data()[box.solid].tg_id, 1);
    EXPECT_EQ(b.data()[member].tg_id, 7);
    EXPECT_EQ(b.data()[detail].tg_id, -2);
    for (int id : {ditto1, ditto2, dead, box.faces[0], box.surfaces[0]}) EXPECT_EQ(b.data()[id].tg_id, -1) << id;
    EXPECT_NE(screen.find("Error - non unit scale 2.000000"), std::string::npos) << screen;
}

TEST_F(Gcofile_test, SurfaceEntityIsTwoTrianglesPerGridCellWithUnitCornerNormals)
{
    Test_block b;
    const int s = b.add(GCO_PSURFACE, make_cylinder_psurface(1.0, 2.0));
    facet_tolerance = 0.05;
    Ogl_fsurf d{};
    ASSERT_EQ(facet_surface_entity(b.data(), s, &d), 0);
    facet_tolerance = -1.0;
    // Rows are stored one after the other: the row length is the number of
    // points that share the first row's v.
    int nu = 0;
    while (nu < d.npoints && d.uv[2 * nu + 1] == d.uv[1]) ++nu;
    ASSERT_GE(nu, 3);
    ASSERT_EQ(d.npoints % nu, 0);
    const int nv = d.npoints / nu;
    ASSERT_GE(nv, 2);
    EXPECT_EQ(d.ngroups, 2 * (nu - 1) * (nv - 1));
    // The first cell: (0, nu, 1) and (1, nu, nu + 1).
    const int t1[4] = {3, 0, nu, 1}, t2[4] = {3, 1, nu, nu + 1};
    EXPECT_EQ(std::memcmp(d.groups[0].loops, t1, sizeof t1), 0);
    EXPECT_EQ(std::memcmp(d.groups[1].loops, t2, sizeof t2), 0);
    for (int t = 0; t < d.ngroups; ++t) {
        const Ogl_facet_group &g = d.groups[t];
        ASSERT_NE(g.point_normals, nullptr);
        EXPECT_EQ(g.surface, 0);
        for (int k = 0; k < 3; ++k) {
            const double *p = d.points + 3 * g.loops[k + 1], *n = g.point_normals + 3 * k;
            EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0, 1e-9);
            // On the cylinder the surface normal is radial.
            EXPECT_NEAR(std::fabs(n[0] * p[0] + n[1] * p[1]), 1.0, 1e-6);
            EXPECT_NEAR(n[2], 0.0, 1e-9);
        }
        // The triangles run clockwise in (u, v), so their own normal is
        // against the surface normal of their corners.
        EXPECT_LT(g.normal[0] * g.point_normals[0] + g.normal[1] * g.point_normals[1], 0.0);
    }
    free_ogl_facetted_surface(&d);
    EXPECT_EQ(d.npoints, 0);
}

// A flat bilinear patch of ncols x nrows poles on unit spacing: its facet
// grid holds one value per pole each way, so the thinning rule shows in the
// counts. The grid limit is 30000 triangles: 201 x 201 values are thinned by
// the step 40000 / 15000 + 1 = 3 to indices 0, 3, ..., 198 and 200 (68
// values), 151 x 101 values make exactly 30000 and are kept.
TEST_F(Gcofile_test, SurfaceEntityGridIsThinnedByOneStepOnlyPastTheTriangleLimit)
{
    struct Case {
        int ncols, nrows, nu, nv;
    };
    for (const Case c : {Case{3, 2, 3, 2}, Case{201, 201, 68, 68}, Case{151, 101, 151, 101}}) {
        SCOPED_TRACE(c.ncols);
        std::vector<double> net;
        for (int j = 0; j < c.nrows; ++j)
            for (int i = 0; i < c.ncols; ++i) net.insert(net.end(), {double(i), double(j), 0.0});
        Test_block b;
        const int s = b.add(GCO_PSURFACE, make_polynomial_psurface(1, 1, c.ncols, c.nrows, net));
        facet_tolerance = 0.01;
        Ogl_fsurf d{};
        ASSERT_EQ(facet_surface_entity(b.data(), s, &d), 0);
        facet_tolerance = -1.0;
        EXPECT_EQ(d.npoints, c.nu * c.nv);
        EXPECT_EQ(d.ngroups, 2 * (c.nu - 1) * (c.nv - 1));
        if (c.nu == 68) {
            // The kept u values of the first row: every third, then the last.
            for (int j = 0; j < 67; ++j) EXPECT_NEAR(d.uv[2 * j], 3.0 * j, 1e-9);
            EXPECT_NEAR(d.uv[2 * 67], 200.0, 1e-9);
        }
        if (c.nu == 3) {
            const int want[4][3] = {{0, 3, 1}, {1, 3, 4}, {1, 4, 2}, {2, 4, 5}};
            for (int t = 0; t < 4 && t < d.ngroups; ++t)
                for (int k = 0; k < 3; ++k) EXPECT_EQ(d.groups[t].loops[k + 1], want[t][k]);
        }
        free_ogl_facetted_surface(&d);
    }
}

// The coarse level of a face keeps three grid values each way, the first,
// the middle and the last: a bilinear face of 9 x 5 poles has its grid
// lines at the integers, and of those its coarse level keeps only u 0, 4, 8
// and v 0, 2, 4 (the fine level has them all; points off the grid lines come
// from the cells' trace and are not counted).
TEST_F(Gcofile_test, CoarseLevelOfAFaceThinsItsGridToFirstMiddleAndLast)
{
    std::vector<double> net;
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 9; ++i) net.insert(net.end(), {double(i), double(j), 0.0});
    Test_block b;
    const Brep_model m = build_psurface_boundary_face(b, make_polynomial_psurface(1, 1, 9, 5, net));
    facet_tolerance = 0.01;
    Ogl_fsurf fine{}, coarse{};
    ASSERT_EQ(facet_face_ogl_levels(b.data(), b.block.num_ents, m.faces[0], &fine, &coarse), 0) << progress_text();
    facet_tolerance = -1.0;
    // The grid lines (integer values) a level's points lie on, each way.
    auto grid_lines = [](const Ogl_fsurf &d, int axis) {
        std::vector<int> lines;
        for (int k = 0; k < d.npoints; ++k) {
            const double x = d.uv[2 * k + axis];
            if (std::fabs(x - std::round(x)) < 1e-9) lines.push_back(static_cast<int>(std::round(x)));
        }
        std::sort(lines.begin(), lines.end());
        lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
        return lines;
    };
    EXPECT_EQ(grid_lines(coarse, 0), (std::vector<int>{0, 4, 8}));
    EXPECT_EQ(grid_lines(coarse, 1), (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(grid_lines(fine, 0), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(grid_lines(fine, 1), (std::vector<int>{0, 1, 2, 3, 4}));
    free_ogl_facetted_surface(&fine);
    free_ogl_facetted_surface(&coarse);
}

TEST_F(Gcofile_test, TriangleNormalIsTheCrossProductOrUpForDegenerateCorners)
{
    struct Case {
        std::vector<double> xyz;
        std::vector<int> tri;
        double normal[3];
    };
    const Case cases[] = {
        {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, {0, 0, 1}},  // (P2 - P1) x (P0 - P1)
        {{0, 0, 0, 0, 1, 0, 1, 0, 0}, {0, 1, 2}, {0, 0, -1}},
        {{0, 0, 0, 0, 0, 0, 1, 0, 0}, {0, 1, 2}, {0, 0, 1}},   // two corners equal
        {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 5}, {0, 0, 1}},   // index outside the points
    };
    for (const Case &c : cases) {
        Ogl_fsurf d = make_definition(c.xyz, {c.tri}, 0, false);
        set_ogl_triangle_normal(&d, 0);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(d.groups[0].normal[k], c.normal[k], 1e-12);
        free_ogl_facets(&d);
    }
}

TEST_F(Gcofile_test, FsolPolygonsBecomeTrianglesKeepingNormalAndTrailingValue)
{
    // A quadrilateral, a square with a square hole, and a facet whose points coincide.
    const std::vector<double> xyz = {0, 0, 0, 4, 0, 0, 4, 4, 0, 0, 4, 0,   // 0-3 outer square
                                     1, 1, 0, 1, 3, 0, 3, 3, 0, 3, 1, 0,   // 4-7 hole, clockwise
                                     9, 9, 9};                             // 8
    Gco_fsol *f = make_fsol(xyz, {{4, 0, 1, 2, 3}, {4, 0, 1, 2, 3, 4, 4, 5, 6, 7}, {3, 8, 8, 8}}, {1, 2, 1});
    ASSERT_EQ(triangulate_fsol_facets(f), 0);
    int from_quad = 0, from_ring = 0;
    double ring_area = 0.0;
    for (int t = 0; t < f->nfac; ++t) {
        const Gco_fsol_facet &g = f->facets[t];
        EXPECT_EQ(g.nloops, 1);
        ASSERT_EQ(g.loops[0], 3);
        EXPECT_EQ(g.normal[2], 1.0);
        if (g.colour == 40) ++from_quad;
        if (g.colour == 41) {
            ++from_ring;
            ring_area += std::fabs(triangle_area(f, g.loops));
        }
        EXPECT_NE(g.colour, 42);  // the collapsed facet is dropped
    }
    EXPECT_EQ(from_quad, 2);
    EXPECT_LE(from_ring, 8);
    EXPECT_NEAR(ring_area, 16.0 - 4.0, 1e-9);

    // Copied into a definition after two points already there: indices
    // shifted, face_id 0, no vertex normals, parameters zero.
    Ogl_fsurf d = make_definition({5, 5, 5, 6, 6, 6}, {}, 0, false);
    ASSERT_EQ(facet_fsol_entity(f, &d), 0);
    EXPECT_EQ(d.npoints, 2 + 9);
    EXPECT_EQ(d.ngroups, f->nfac);
    for (int t = 0; t < d.ngroups; ++t) {
        EXPECT_EQ(d.groups[t].surface, 0);
        EXPECT_EQ(d.groups[t].point_normals, nullptr);
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(d.groups[t].loops[k], f->facets[t].loops[k] + 2);
    }
    for (int k = 2; k < d.npoints; ++k) EXPECT_EQ(d.uv[2 * k] + d.uv[2 * k + 1], 0.0);
    free_ogl_facets(&d);
    free_fsol(&f);
}

TEST_F(Gcofile_test, FacetSectionOfABoxGivesTwoLevelsPerFaceWithItsGcoId)
{
    Test_block b;
    const Brep_model box = build_box(b);
    const int fsol = b.add(GCO_FSOL, make_fsol({0, 0, 0, 1, 0, 0, 0, 1, 0}, {{3, 0, 1, 2}}, {1}));
    Gco_ogl_surface_record *records = nullptr;
    int n = 0;
    ASSERT_EQ(build_ogl_fsurfs(b.data(), b.block.num_ents, 0.1, &records, &n), 0);
    ASSERT_EQ(n, 2 * 7);
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        for (int level = 0; level < 2; ++level) {
            const Ogl_fsurf *d = ogl_surface_record_fsurf(ogl_surface_record_at(records, 2 * k + level));
            ASSERT_GT(d->ngroups, 0);
            for (int t = 0; t < d->ngroups; ++t) {
                EXPECT_EQ(d->groups[t].surface, box.faces[k]);
                ASSERT_NE(d->groups[t].point_normals, nullptr);
            }
        }
    }
    // The fsol's fine level holds its triangle; it has no coarse level.
    EXPECT_EQ(b.data()[fsol].tg_id, 6);
    EXPECT_EQ(ogl_surface_record_fsurf(ogl_surface_record_at(records, 12))->ngroups, 1);
    EXPECT_EQ(ogl_surface_record_fsurf(ogl_surface_record_at(records, 13))->npoints, 0);
    free_ogl_fsurfs(records, n);
}

TEST_F(Gcofile_test, FacetedSolidBeyondSixteenBitIndicesIsWrittenEmptyWithAnError)
{
    Test_block b;
    std::vector<double> xyz(3 * 32769, 0.0);
    for (int k = 0; k < 32769; ++k) xyz[3 * k] = k;
    xyz[5] = 1.0;
    const int fsol = b.add(GCO_FSOL, make_fsol(xyz, {{3, 0, 1, 32768}}, {1}));
    Gco_ogl_surface_record *records = nullptr;
    int n = 0;
    ASSERT_EQ(build_ogl_fsurfs(b.data(), b.block.num_ents, 0.1, &records, &n), 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(ogl_surface_record_fsurf(ogl_surface_record_at(records, 0))->npoints, 0);
    EXPECT_EQ(ogl_surface_record_fsurf(ogl_surface_record_at(records, 0))->ngroups, 0);
    free_ogl_fsurfs(records, n);
    EXPECT_NE(progress_text().find("Error - 32769 facet points of entity " + std::to_string(fsol) +
                                   " exceed the 32768 a facet record can index"),
              std::string::npos)
        << progress_text();
}

TEST_F(Gcofile_test, CylinderFaceKeepsItsFullGridAtTheCoarseLevel)
{
    // The side face's cylinder becomes a surface of revolution for the
    // facetting, whose grid the coarse level keeps; the plane caps have
    // grids too small to thin. Every level is the same as its fine one.
    Test_block b;
    const Brep_model cylinder = build_cylinder(b);
    Gco_ogl_surface_record *records = nullptr;
    int n = 0;
    ASSERT_EQ(build_ogl_fsurfs(b.data(), b.block.num_ents, 0.01, &records, &n), 0);
    ASSERT_EQ(n, 6);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const Ogl_fsurf *fine = ogl_surface_record_fsurf(ogl_surface_record_at(records, 2 * k));
        const Ogl_fsurf *coarse = ogl_surface_record_fsurf(ogl_surface_record_at(records, 2 * k + 1));
        EXPECT_GT(fine->ngroups, 0);
        EXPECT_EQ(coarse->ngroups, fine->ngroups);
        EXPECT_EQ(coarse->npoints, fine->npoints);
        if (fine->ngroups > 0) {
            EXPECT_EQ(fine->groups[0].surface, cylinder.faces[k]);
        }
    }
    free_ogl_fsurfs(records, n);
}

TEST_F(Gcofile_test, BrepSolidFacetsGatherEveryFaceIntoOneDefinitionWithFaceIdZero)
{
    Test_block b;
    const Brep_model box = build_box(b);
    facet_tolerance = 0.1;
    Ogl_fsurf d{};
    ASSERT_EQ(facet_brep_solid_ogl(b.data(), b.block.num_ents, box.solid, &d), 0);
    facet_tolerance = -1.0;
    // Six unit squares: at least two triangles each, all of them indexing
    // the definition's points and lying on the cube's surface.
    EXPECT_GE(d.ngroups, 12);
    double area = 0.0;
    for (int t = 0; t < d.ngroups; ++t) {
        const Ogl_facet_group &g = d.groups[t];
        EXPECT_EQ(g.surface, 0);
        ASSERT_EQ(g.loops[0], 3);
        const double *p[3];
        for (int k = 0; k < 3; ++k) {
            ASSERT_GE(g.loops[k + 1], 0);
            ASSERT_LT(g.loops[k + 1], d.npoints);
            p[k] = d.points + 3 * g.loops[k + 1];
        }
        const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const double v[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        const double c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        area += 0.5 * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    }
    EXPECT_NEAR(area, 6.0, 1e-9);
    free_ogl_facets(&d);
    const std::string log = progress_text();
    EXPECT_NE(log.find("Solid OGL conversion initialisation - brep solid"), std::string::npos) << log;
    EXPECT_NE(log.find("solid " + std::to_string(box.solid) + " face [5] gco_id " + std::to_string(box.faces[5])),
              std::string::npos);
    // Not a solid: -1.
    EXPECT_EQ(facet_brep_solid_ogl(b.data(), b.block.num_ents, box.faces[0], &d), -1);
}

namespace {

// A pipe of radius 1 along its centre line (the x axis from 0 to 10 unless given).
int add_pipe(Test_block &b, int centre_line = -1)
{
    if (centre_line < 0) centre_line = add_string_curve(b, {0, 0, 0, 10, 0, 0});
    Gco_feature_info *info = create_feature_info(0);
    Gco_psol *psol = create_psol(GCO_CREATE_PSOL, PSOL_PIPE);
    psol->data = create_ppipe(GCO_CREATE_PSOL, info, 1, &centre_line, 1.0, nullptr, 0.0, nullptr, 0.0);
    free_feature_info(&info);
    return b.add(GCO_PSOL, psol);
}

}  // namespace

TEST_F(Gcofile_test, PipePrimitiveIsFacettedThroughItsSolidAtBothLevels)
{
    Test_block b;
    const int pipe = add_pipe(b);
    Gco_ogl_surface_record *records = nullptr;
    int n = 0;
    ASSERT_EQ(build_ogl_fsurfs(b.data(), b.block.num_ents, 0.1, &records, &n), 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(b.data()[pipe].tg_id, 0);
    const Ogl_fsurf *fine = ogl_surface_record_fsurf(ogl_surface_record_at(records, 0));
    const Ogl_fsurf *coarse = ogl_surface_record_fsurf(ogl_surface_record_at(records, 1));
    ASSERT_GT(fine->ngroups, 0);
    EXPECT_GT(coarse->ngroups, 0);
    EXPECT_LE(coarse->ngroups, fine->ngroups);
    // Every point lies on the pipe: within the radius of the axis, on it
    // for the side points and inside it on the two end discs.
    for (int k = 0; k < fine->npoints; ++k) {
        const double *p = fine->points + 3 * k;
        const double radial = std::sqrt(p[1] * p[1] + p[2] * p[2]);
        EXPECT_LE(radial, 1.0 + 1e-9) << k;
        EXPECT_GE(p[0], -1e-9);
        EXPECT_LE(p[0], 10.0 + 1e-9);
        if (p[0] > 1e-9 && p[0] < 10.0 - 1e-9) {
            EXPECT_NEAR(radial, 1.0, 1e-9) << k;
        }
    }
    for (int t = 0; t < fine->ngroups; ++t) EXPECT_EQ(fine->groups[t].surface, 0);
    free_ogl_fsurfs(records, n);
    EXPECT_EQ(progress_text().find("Error in conversion of pipe primitive"), std::string::npos) << progress_text();
    EXPECT_EQ(translator_options.write_errors, 0);
}

TEST_F(Gcofile_test, ViewerFileCarriesPipeFacetsAndAFailedPipeIsReported)
{
    Test_block b;
    add_pipe(b);
    // A pipe whose centre line is a point cannot be converted.
    const int failed = add_pipe(b, b.add(GCO_POINT, create_point_xyz(0, 0, 0)));
    gco_file_write_options.viewer_prep = 1;
    gco_file_write_options.viewer_tolerance = 0.5;
    EXPECT_EQ(write_gco_file(path("pipe.gco").c_str(), 1, b.data(), b.block.num_ents), 0);
    const std::string text = read_file(path("pipe.gco"));
    const size_t section = text.find("8,KSL OGL ,1,4,");
    ASSERT_NE(section, std::string::npos) << progress_text();
    // The first pipe's fine record holds points and facets.
    int version = 0, points = 0, facets = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + section + 15, "%d,%d,%d", &version, &points, &facets), 3);
    EXPECT_EQ(version, 1);
    EXPECT_GT(points, 0);
    EXPECT_GT(facets, 0);
    EXPECT_NE(progress_text().find("Error in conversion of pipe primitive gco id " + std::to_string(failed) + "\n"),
              std::string::npos)
        << progress_text();
    EXPECT_EQ(translator_options.write_errors, 1);
}
