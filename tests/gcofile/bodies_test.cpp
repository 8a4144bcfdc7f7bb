// Every geometry, topology, mesh and structure body written and read back in
// both forms and compared field by field; the ASCII text read and written
// again in the binary form and back gives the same text; the fields that the
// layout does not carry come back as the entity library's defaults.
#include "tests/gcofile/gcofile_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// 0 through the binary form (bit for bit); through the ASCII form the
// sixteen significant digits it keeps.
double relative_tolerance = 0.0;

// a is the written side and b the one read back. A failed value does not end the loop, so each
// differing index is reported.
void expect_doubles(const double *a, const double *b, int n, const char *what)
{
    for (int k = 0; k < n; ++k) {
        // The bound scales with the written value, so a zero has to come back as exactly zero,
        // while 1e300 may differ by 1e285.
        if (relative_tolerance == 0.0) EXPECT_EQ(a[k], b[k]) << what << " " << k;
        else EXPECT_NEAR(a[k], b[k], relative_tolerance * std::fabs(a[k])) << what << " " << k;
    }
}

void expect_ints(const int *a, const int *b, int n, const char *what)
{
    for (int k = 0; k < n; ++k) EXPECT_EQ(a[k], b[k]) << what << " " << k;
}

void expect_same_pcurve(const Gco_pcurve *a, const Gco_pcurve *b)
{
    // ASSERT leaves only this function, so the caller goes on with its next field after a failure
    // here.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->type, b->type);
    EXPECT_EQ(a->degree, b->degree);
    // The counts have to match before the arrays are compared, because the loops run over both
    // arrays with the length of a.
    ASSERT_EQ(a->npoints, b->npoints);
    expect_doubles(a->points, b->points, 4 * a->npoints, "points");
    // A curve of another type ends here, since its file record need not bring back the rest: the
    // type S curve below is written with origin 5 and read with 0.
    if (a->type != 'n') return;
    // A curve of degree 2 with 4 points has 2 + 4 - 1 = 5 knots.
    expect_doubles(a->knots, b->knots, a->degree + a->npoints - 1, "knots");
    expect_doubles(a->origin, b->origin, 3, "origin");
    expect_doubles(a->extents, b->extents, 2, "extents");
    EXPECT_EQ(a->trim, b->trim);
    EXPECT_EQ(a->rational, b->rational);
    EXPECT_EQ(a->closed, b->closed);
    EXPECT_EQ(a->planar, b->planar);
}

void expect_same_psurface(const Gco_psurface *a, const Gco_psurface *b)
{
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->type, b->type);
    EXPECT_EQ(a->extra_value, b->extra_value);
    ASSERT_EQ(a->ncols, b->ncols);
    ASSERT_EQ(a->nrows, b->nrows);
    // Each row is reached through its own pointer and holds ncols points with four values each, so
    // rows are compared one at a time.
    for (int j = 0; j < a->nrows; ++j) expect_doubles(a->rows[j], b->rows[j], 4 * a->ncols, "row");
    if (a->type != 'n') return;
    // Degree 2 with 4 columns gives 5 knots in u; degree 1 with 3 rows gives 3 in v.
    expect_doubles(a->uknots, b->uknots, a->ncols + a->degree_u - 1, "u knots");
    expect_doubles(a->vknots, b->vknots, a->nrows + a->degree_v - 1, "v knots");
    expect_doubles(a->origin, b->origin, 3, "origin");
    EXPECT_EQ(a->vclosed, b->vclosed);
}

void expect_same_generator(const Gco_generator *a, const Gco_generator *b)
{
    ASSERT_TRUE(a && b);
    // curve is an untyped pointer whose meaning comes from gen_type, so unequal types must stop
    // here before either is cast.
    ASSERT_EQ(a->gen_type, b->gen_type);
    if (a->gen_type == GCO_PCURVE)
        expect_same_pcurve(static_cast<Gco_pcurve *>(a->curve), static_cast<Gco_pcurve *>(b->curve));
    else expect_same_entity(a->gen_type, a->curve, b->curve);
}

void expect_same_loops(const int *a, const int *b, int nloops)
{
    // A negative loop count, as in the second facet of the sample, is turned positive for the
    // length. The length includes the point count in front of each loop: two loops of three points
    // take 8 ints.
    int n = fsol_loop_list_length(a, nloops < 0 ? -nloops : nloops);
    expect_ints(a, b, n, "loops");
}

// Field by field for the types the shared comparison does not know.
void expect_same_body(int type, const void *pa, const void *pb)
{
    // type comes from the written model and decides the cast for both pointers, so b has to hold
    // the same structure; a null on either side fails.
    ASSERT_TRUE(pa && pb);
    switch (type) {
    case GCO_PCURVE: expect_same_pcurve(static_cast<const Gco_pcurve *>(pa), static_cast<const Gco_pcurve *>(pb)); break;
    case GCO_PSURFACE:
        expect_same_psurface(static_cast<const Gco_psurface *>(pa), static_cast<const Gco_psurface *>(pb));
        break;
    case GCO_TCYLINDER: {
        auto a = static_cast<const Gco_tcylinder *>(pa), b = static_cast<const Gco_tcylinder *>(pb);
        EXPECT_EQ(a->low_bound, b->low_bound);
        EXPECT_EQ(a->high_bound, b->high_bound);
        expect_same_generator(a->directrix, b->directrix);
        expect_same_generator(a->generator, b->generator);
        break;
    }
    case GCO_SREVOLUTION: {
        auto a = static_cast<const Gco_srevolution *>(pa), b = static_cast<const Gco_srevolution *>(pb);
        expect_same_entity(GCO_STRING, a->axis, b->axis);
        EXPECT_EQ(a->start_angle, b->start_angle);
        EXPECT_EQ(a->end_angle, b->end_angle);
        expect_same_generator(a->generator, b->generator);
        break;
    }
    case GCO_RSURFACE: {
        auto a = static_cast<const Gco_rsurface *>(pa), b = static_cast<const Gco_rsurface *>(pb);
        EXPECT_EQ(a->jdir, b->jdir);
        EXPECT_EQ(a->pform, b->pform);
        EXPECT_EQ(a->Vstart, b->Vstart);
        EXPECT_EQ(a->Vend, b->Vend);
        expect_same_entity(GCO_STRING, a->ref_string, b->ref_string);
        expect_same_generator(a->generators[0], b->generators[0]);
        expect_same_generator(a->generators[1], b->generators[1]);
        break;
    }
    case GCO_VERTEX: {
        auto a = static_cast<const Gco_vertex *>(pa), b = static_cast<const Gco_vertex *>(pb);
        expect_doubles(a->org, b->org, 3, "org");
        EXPECT_EQ(a->solid, b->solid);
        ASSERT_EQ(a->ncurves, b->ncurves);
        expect_ints(a->edgelist, b->edgelist, a->ncurves, "edges");
        break;
    }
    case GCO_EDGE: {
        auto a = static_cast<const Gco_edge *>(pa), b = static_cast<const Gco_edge *>(pb);
        EXPECT_EQ(a->curvid, b->curvid);
        EXPECT_EQ(a->nface, b->nface);
        // Both places are compared whatever nface says, so the -1 in an unused place has to return
        // as well.
        expect_ints(a->faceid, b->faceid, 2, "faces");
        expect_ints(a->vertid, b->vertid, 2, "vertices");
        break;
    }
    case GCO_FACE: {
        auto a = static_cast<const Gco_face *>(pa), b = static_cast<const Gco_face *>(pb);
        EXPECT_EQ(a->solid, b->solid);
        EXPECT_EQ(a->surfid, b->surfid);
        ASSERT_EQ(a->ndom, b->ndom);
        expect_ints(a->nedges, b->nedges, a->ndom, "nedges");
        // The edge arrays run through all domains without a break, so their length is the sum of
        // the counts: 2 + 1 = 3 in the model.
        int n = 0;
        for (int k = 0; k < a->ndom; ++k) n += a->nedges[k];
        expect_ints(a->edgeptr, b->edgeptr, n, "edgeptr");
        expect_ints(a->direction, b->direction, n, "direction");
        // expect_same_pcurve fails on null, so a face compared here needs a curve in each slot.
        for (int k = 0; k < n; ++k) expect_same_pcurve(a->edgecurve[k], b->edgecurve[k]);
        EXPECT_EQ(a->dirn, b->dirn);
        break;
    }
    // Both types share Gco_brep; which of them a body has when read back depends on complet, as
    // the second test shows.
    case GCO_BSOLID:
    case GCO_OPEN_SOLID: {
        auto a = static_cast<const Gco_brep *>(pa), b = static_cast<const Gco_brep *>(pb);
        EXPECT_EQ(a->complet, b->complet);
        ASSERT_EQ(a->nshells, b->nshells);
        expect_ints(a->nfaces, b->nfaces, a->nshells, "nfaces");
        int m = 0;
        for (int k = 0; k < a->nshells; ++k) m += a->nfaces[k];
        expect_ints(a->faceid, b->faceid, m, "faceid");
        break;
    }
    case GCO_FSOL: {
        auto a = static_cast<const Gco_fsol *>(pa), b = static_cast<const Gco_fsol *>(pb);
        ASSERT_EQ(a->npts, b->npts);
        ASSERT_EQ(a->nfac, b->nfac);
        // The points are stored as one block of triples, which lets them be compared as 3 * npts
        // plain values.
        expect_doubles(&a->points[0][0], &b->points[0][0], 3 * a->npts, "points");
        for (int k = 0; k < a->nfac; ++k) {
            EXPECT_EQ(a->facets[k].nloops, b->facets[k].nloops);
            EXPECT_EQ(a->facets[k].colour, b->facets[k].colour);
            expect_doubles(a->facets[k].normal, b->facets[k].normal, 3, "normal");
            expect_same_loops(a->facets[k].loops, b->facets[k].loops, a->facets[k].nloops);
        }
        break;
    }
    case GCO_FSOL2: {
        auto a = static_cast<const Gco_fsol2 *>(pa), b = static_cast<const Gco_fsol2 *>(pb);
        ASSERT_EQ(a->npts, b->npts);
        ASSERT_EQ(a->nfac, b->nfac);
        expect_doubles(&a->points[0][0], &b->points[0][0], 3 * a->npts, "points");
        // There is one normal for each point, not one for each facet as in GCO_FSOL, so npts sets
        // this length too.
        expect_doubles(&a->normals[0][0], &b->normals[0][0], 3 * a->npts, "normals");
        for (int k = 0; k < a->nfac; ++k) {
            EXPECT_EQ(a->facets[k].int1, b->facets[k].int1);
            EXPECT_EQ(a->facets[k].int3, b->facets[k].int3);
            EXPECT_EQ(a->facets[k].colour, b->facets[k].colour);
            expect_same_loops(a->facets[k].loops, b->facets[k].loops, a->facets[k].nloops);
        }
        ASSERT_EQ(a->nfaces, b->nfaces);
        for (int k = 0; k < a->nfaces; ++k) {
            EXPECT_EQ(a->ffac[k]->face, b->ffac[k]->face);
            ASSERT_EQ(a->ffac[k]->nfacets, b->ffac[k]->nfacets);
            expect_ints(a->ffac[k]->facets, b->ffac[k]->facets, a->ffac[k]->nfacets, "face facets");
        }
        break;
    }
    case GCO_COMP_CRV: {
        auto a = static_cast<const Gco_comp_crv *>(pa), b = static_cast<const Gco_comp_crv *>(pb);
        ASSERT_EQ(a->ncurves, b->ncurves);
        expect_ints(a->curve_ids, b->curve_ids, a->ncurves, "ids");
        expect_ints(a->directions, b->directions, a->ncurves, "directions");
        expect_ints(a->continuity, b->continuity, a->ncurves, "continuity");
        EXPECT_EQ(a->closed, b->closed);
        // Single values such as this one are compared exactly in the ASCII form as well, so the
        // model has to use numbers that sixteen digits bring back unchanged, such as 0.001 or
        // 0.75.
        EXPECT_EQ(a->tolerance, b->tolerance);
        break;
    }
    default: expect_same_entity(type, pa, pb); break;
    }
}

// ---- the model of every body ---------------------------------------------------------------------------

const double orient[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
// Values the shared comparison sees exactly in both forms.
const double thirds[] = {0.125, 2.5, -1e-300, 1e300};

Gco_pcurve *nurbs_curve(double shift)
{
    // shift moves only the x of the second point, which makes the curves of one face distinct. The
    // value 1.0 / 3 has no finite decimal form and is the kind of number the ASCII tolerance is
    // for.
    const double points[16] = {0, 0, 0, 1, 1 + shift, 2, 0, 0.5, 2, 1.0 / 3, 0, 1, 3, 0, 0.1, 1};
    const double knots[5] = {0, 0, 1, 1, 1};
    const double origin[3] = {0.25, 0, -0.5};
    const double extents[2] = {0.1, 0.9};
    return create_pcurve(GCO_CREATE_PCURVE_N, 2, 4, points, knots, origin, 1, extents, 0, 1, 0, 3, 1);
}

Gco_string *two_point_string(double z)
{
    const double ends[6] = {0, 0, z, 0, 0, z + 1};
    return create_line_string(ends);
}


// A facetted solid of two facets, the second with two loops and a colour.
Gco_fsol *sample_fsol()
{
    Gco_fsol *fsol = create_fsol(GCO_CREATE_FSOL, 5, 2);
    // Thirds force the ASCII form to its sixteenth digit: 4 / 3 is written as 1.333333333333333.
    for (int k = 0; k < 5; ++k) fsol->points[k][0] = k / 3.0, fsol->points[k][1] = 1, fsol->points[k][2] = -k;
    // A loop starts with its number of points, followed by their indices: quad is one loop over 0
    // to 3, two holds the triangles 0, 3, 4 and 4, 2, 1.
    const int quad[5] = {4, 0, 1, 2, 3}, two[8] = {3, 0, 3, 4, 3, 4, 2, 1};
    fsol->facets[0].nloops = 1;
    // The list goes to the heap because the solid outlives this function and the local array does
    // not.
    fsol->facets[0].loops = static_cast<int *>(std::malloc(sizeof quad));
    std::memcpy(fsol->facets[0].loops, quad, sizeof quad);
    fsol->facets[1].nloops = -2;
    fsol->facets[1].colour = 0x123456;
    fsol->facets[1].normal[2] = 1;
    fsol->facets[1].loops = static_cast<int *>(std::malloc(sizeof two));
    std::memcpy(fsol->facets[1].loops, two, sizeof two);
    return fsol;
}

// A facetted solid with normals: one triangle, and one face that holds it.
Gco_fsol2 *sample_fsol2()
{
    Gco_fsol2 *fsol2 = create_fsol2(GCO_CREATE_FSOL2, 3, 1);
    // Every value set: the create routine leaves points and normals unset.
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j) fsol2->points[k][j] = j == k ? 1 : 0, fsol2->normals[k][j] = j == 2 ? 1 : 0;
    fsol2->facets[0].nloops = 1;
    fsol2->facets[0].int1 = 7;
    fsol2->facets[0].loops = static_cast<int *>(std::malloc(4 * sizeof(int)));
    const int tri[4] = {3, 0, 1, 2};
    std::memcpy(fsol2->facets[0].loops, tri, sizeof tri);
    fsol2->nfaces = 1;
    fsol2->ffac = static_cast<Face_facets **>(std::calloc(1, sizeof(Face_facets *)));
    fsol2->ffac[0] = static_cast<Face_facets *>(std::calloc(1, sizeof(Face_facets)));
    fsol2->ffac[0]->face = 9;
    fsol2->ffac[0]->nfacets = 1;
    // calloc leaves the one entry at 0, which is the index of the only triangle.
    fsol2->ffac[0]->facets = static_cast<int *>(std::calloc(1, sizeof(int)));
    return fsol2;
}

// The position of an add call is the id of its entity, and the references further down are written
// as plain numbers: 18 is the vertex, 19 the edge, 20 the face and 21 the solid. Putting a body in
// between means renumbering them.
void build_every_body(Test_block &m)
{
    const double vertex[3] = {1, 2, 3};
    m.add(GCO_POINT, create_point_xyz(thirds[0], thirds[2], thirds[3]));
    m.add(GCO_CONIC, create_arc(vertex, 5, 0.1, 3.0, orient));
    m.add(GCO_CONIC, create_ellipse(vertex, 0.3, 5, 2, 0, 6.2, orient));
    m.add(GCO_CONIC, create_hyperbola(vertex, 0.3, 5, 2, -1, 1, orient));
    m.add(GCO_CONIC, create_parabola(vertex, 0.3, 5, -1, 1, orient));
    const double pts[9] = {0, 0, 0, 1, 0.1, 0, 2, 0, 1e-8};
    m.add(GCO_STRING, create_polyline_string(3, pts));
    m.add(GCO_PCURVE, nurbs_curve(0));
    const double bez[12] = {0, 0, 0, 1, 1, 1, 0, 1, 2, 0, 0, 1};
    m.add(GCO_PCURVE, create_pcurve(GCO_CREATE_PCURVE_Z, 2, 3, bez));
    // Three rows of four points with four values each make 48 doubles. Both surfaces below are
    // built from this one grid.
    std::vector<double> grid;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i) grid.insert(grid.end(), {i * 1.0, j * 1.0, i * j / 3.0, 1.0});
    const double uk[5] = {0, 0, 0.5, 1, 1};
    const double vk[3] = {0, 1, 1};
    const double sorigin[3] = {1, 2, 3};
    m.add(GCO_PSURFACE, create_psurface(GCO_CREATE_PSURFACE_N, 2, 1, 4, 3, grid.data(), 0.75, uk, vk, sorigin, 0, 1,
                                        0, 0, 1, 0, 0));
    m.add(GCO_PSURFACE, create_psurface(GCO_CREATE_PSURFACE_Z, 3, 2, 4, 3, grid.data(), -2.0));

    // axis and curve go into more than one body, so they stay alive until the last of them is
    // built. They are freed before the model is written, which works only because each body has
    // its own copy.
    Gco_string *axis = two_point_string(0);
    Gco_pcurve *curve = nurbs_curve(0.5);
    Gco_conic *arc = create_arc(vertex, 2, 0, 1, orient);
    m.add(GCO_TCYLINDER, create_tcylinder(GCO_CREATE_TCYLINDER, 0, 10, GCO_STRING, &axis, GCO_PCURVE, &curve));
    Gco_generator *g = create_generator(GCO_CREATE_GENERATOR, GCO_CONIC, &arc);
    m.add(GCO_SREVOLUTION, create_srevolution(GCO_CREATE_SREVOLUTION, 0.5, 3.0, &axis, &g));
    Gco_generator *g1 = create_generator(GCO_CREATE_GENERATOR, GCO_PCURVE, &curve);
    Gco_generator *g2 = create_generator(GCO_CREATE_GENERATOR, GCO_STRING, &axis);
    m.add(GCO_RSURFACE, create_rsurface(GCO_CREATE_RSURFACE, 1, 0, 0.25, 0.75, &axis, &g1, &g2));
    free_generator(&g);
    free_generator(&g1);
    free_generator(&g2);
    free_string(&axis);
    free_pcurve(&curve);
    free_conic(&arc);

    const double org[3] = {1, 2, 3}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    m.add(GCO_PLANE, create_plane(2500, 0, 0, 1, -3, org, u, v));
    m.add(GCO_CYLINDER, create_cylinder(3000, 2.5, org, u, z));
    m.add(GCO_SPHERE, create_sphere(3200, 2.5, org, u, z));
    m.add(GCO_CONE, create_cone(3100, 2.5, 0.3, org, u, z));
    m.add(GCO_TORUS, create_torus(3300, 10.0, 1.5, org, u, z));
    const int edges[3] = {19, 3, 5};
    m.add(GCO_VERTEX, create_vertex(GCO_CREATE_VERTEX, org, 21, 3, edges));
    const int faces[2] = {20, -1}, verts[2] = {18, 18};
    m.add(GCO_EDGE, create_edge(GCO_CREATE_EDGE, 12, 2, faces, verts));
    Gco_face *face = create_face(GCO_CREATE_FACE, 21, 14, 2, 3, -1);
    face->nedges[0] = 2;
    face->nedges[1] = 1;
    for (int k = 0; k < 3; ++k) {
        // The middle slot uses the edge reversed: the negative id and direction -1 go together,
        // and both are stored, so both are compared.
        face->edgeptr[k] = k % 2 ? -19 : 19;
        face->direction[k] = k % 2 ? -1 : 1;
        face->edgecurve[k] = nurbs_curve(k);
    }
    m.add(GCO_FACE, face);
    // Two shells with 2 and 1 faces need 2 + 1 = 3 ids in one list.
    const int nfaces[2] = {2, 1}, faceids[3] = {20, 20, 20};
    m.add(GCO_BSOLID, create_bsolid(GCO_CREATE_BSOLID, 0, 2, nfaces, faceids));

    m.add(GCO_FSOL, sample_fsol());
    m.add(GCO_FSOL2, sample_fsol2());

    const double mapping[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The name holds a comma and a '#', the characters that separate fields and begin a record in
    // the ASCII form, so it shows that names are not split there.
    m.add(GCO_ESPACE, create_espace(1800, "SPACE, with #", 1.0, 2.0, 3.0, 1.0, 1.0, 2.0, mapping));
    const int members[3] = {0, 1, 5};
    m.add(GCO_DETAIL, create_detail(2700, 3, members));
    const double twelve[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, 20, 30};
    // 25 is the id of the detail added just before.
    m.add(GCO_DITTO, create_ditto(2710, 25, 2.0, twelve));
    const int dirs[3] = {1, -1, 1}, cont[3] = {0, 1, 2};
    m.add(GCO_COMP_CRV, create_comp_crv(GCO_CREATE_COMP_CRV, 3, members, dirs, cont, 1, 0.001));
    m.add(GCO_DESIGN, create_design(900, "model name", 'v', 12345, 67890, 25.4));
    Gco_detail *group = create_detail(2700, 3, members);
    // A group uses the structure of a detail, so it is made with the detail code and its type is
    // changed by hand afterwards.
    group->gco_type = GCO_GROUP;
    m.add(GCO_GROUP, group);
    add_sample_lists(m.data(), 0);
}

}  // namespace

TEST_F(Gcofile_test, EveryBodyRoundTripsInBothFormsAndAsciiSurvivesTheBinaryForm)
{
    Test_block model;
    build_every_body(model);
    const int n = model.block.num_ents;
    // ASCII goes first and leaves all.txt, which the text comparison at the end reads again.
    for (int mode : {1, 0}) {
        SCOPED_TRACE(mode);
        relative_tolerance = mode == 1 ? 1e-15 : 0.0;
        const std::string file = path(mode ? "all.txt" : "all.bin");
        ASSERT_EQ(write_gco_file(file.c_str(), mode, model.data(), n), 0);
        Read_block read;
        // Success is 0 for a write but the number of entities for a read.
        ASSERT_EQ(read_gco_file(file.c_str(), &read.block), n) << progress_text();
        for (int i = 0; i < n; ++i) {
            // The comparison helpers are not told which entity they look at; this adds its number
            // to their messages.
            SCOPED_TRACE(i);
            const Gco_data &a = model.data()[i];
            const Gco_data &b = read[i];
            EXPECT_EQ(a.he_id, b.he_id);
            EXPECT_EQ(a.tg_id, b.tg_id);
            expect_same_header(a.header, b.header);
            expect_same_relations(a.relations, b.relations);
            expect_same_attributes(a.attributes, b.attributes);
            expect_same_body(a.header->entity_type, a.entity, b.entity);
        }
    }
    relative_tolerance = 0.0;
    relative_tolerance = 0.0;
    // Text read, written binary, read and written as text again.
    Read_block once;
    // Equal text after a pass through the binary form covers written fields that the comparison
    // above leaves out, and it is exact: a value that changed in its last printed digit on the way
    // would differ.
    ASSERT_EQ(read_gco_file(path("all.txt").c_str(), &once.block), n);
    ASSERT_EQ(write_gco_file(path("again.bin").c_str(), 0, once.block.gco_data, n), 0);
    Read_block twice;
    ASSERT_EQ(read_gco_file(path("again.bin").c_str(), &twice.block), n);
    ASSERT_EQ(write_gco_file(path("again.txt").c_str(), 1, twice.block.gco_data, n), 0);
    EXPECT_EQ(read_file(path("again.txt")), read_file(path("all.txt")));
}

TEST_F(Gcofile_test, FieldsOutsideTheLayoutReadBackAsTheLibraryDefaults)
{
    Test_block model;
    const double bsp[16] = {0, 0, 0, 1, 1, 0, 0, 1, 2, 1, 0, 1, 3, 0, 0, 1};
    const double origin[3] = {5, 5, 5};
    Gco_pcurve *c = create_pcurve(GCO_CREATE_PCURVE_S, 3, 4, bsp);
    // The fields are set directly on the structure, so the zeros read back below cannot be the
    // values that were written.
    c->origin[0] = origin[0];
    c->trim = 1;
    model.add(GCO_PCURVE, c);
    const int faces[2] = {1, 2}, verts[2] = {3, 4};
    Gco_edge *e = create_edge(GCO_CREATE_EDGE, 0, 2, faces, verts);
    e->reserved[0] = 77;
    model.add(GCO_EDGE, e);
    Gco_face *f = create_face(GCO_CREATE_FACE, 1, 2, 1, 2, 1);
    f->nedges[0] = 2;
    // Only the first of two slots has a curve. Both are expected to be null after reading, so one
    // curve by itself is not kept.
    f->edgecurve[0] = create_pcurve(GCO_CREATE_PCURVE_Z, 2, 3, bsp);
    model.add(GCO_FACE, f);
    model.add(GCO_BSOLID, create_bsolid(GCO_CREATE_BSOLID, 1, 0, nullptr, nullptr));
    // This solid follows the one without shells, so its correct return shows that reading stays in
    // step after an empty body.
    const int nf[1] = {1}, fid[1] = {2};
    model.add(GCO_BSOLID, create_bsolid(GCO_CREATE_BSOLID, 1, 1, nf, fid));
    for (int mode : {1, 0}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(write_gco_file(path("d.gco").c_str(), mode, model.data(), 5), 0);
        Read_block read;
        ASSERT_EQ(read_gco_file(path("d.gco").c_str(), &read.block), 5);
        auto rc = static_cast<Gco_pcurve *>(read[0].entity);
        expect_same_pcurve(c, rc);
        EXPECT_EQ(rc->origin[0], 0.0);
        EXPECT_EQ(rc->trim, 0);
        EXPECT_EQ(static_cast<Gco_edge *>(read[1].entity)->reserved[0], 0);
        auto rf = static_cast<Gco_face *>(read[2].entity);
        EXPECT_EQ(rf->edgecurve[0], nullptr);
        EXPECT_EQ(rf->edgecurve[1], nullptr);
        // No shells: no data, and the read goes on; complet 1 makes an open solid.
        EXPECT_EQ(read[3].entity, nullptr);
        EXPECT_EQ(read[3].header->entity_type, GCO_BSOLID);
        EXPECT_EQ(read[4].header->entity_type, GCO_OPEN_SOLID);
    }
}

// The two facetted solid records to the byte: the ASCII lines as the layout
// gives them (version, counts, a point a line, a facet a line with its
// loops and colour, the faces' facets), and the binary file by its length
// and fingerprint.
TEST_F(Gcofile_test, FacettedSolidBodiesKeepTheirBytesInBothForms)
{
    Test_block model;
    model.add(GCO_FSOL, sample_fsol());
    model.add(GCO_FSOL2, sample_fsol2());
    ASSERT_EQ(write_gco_file(path("f.txt").c_str(), 1, model.data(), 2), 0) << progress_text();
    // The second facet reads as loop count -2, normal 0, 0, 1, the eight loop values and the
    // colour 0x123456 in decimal, 1193046. A facet given no colour carries 16777216, one more than
    // the largest 24-bit value. The last line is face 9 with one facet, number 0.
    EXPECT_EQ(read_file(path("f.txt")), "KSC GCO ,9,2,1\n"
                                        "#0,0,100,2,28,7,109,0,121,121,110,10,0,1,0\n"
                                        "666999667,5,2\n"
                                        "0,1,0\n"
                                        "0.3333333333333333,1,-1\n"
                                        "0.6666666666666666,1,-2\n"
                                        "1,1,-3\n"
                                        "1.333333333333333,1,-4\n"
                                        "1,0,0,0,4,0,1,2,3,16777216\n"
                                        "-2,0,0,1,3,0,3,4,3,4,2,1,1193046\n"
                                        "#1,1,101,2,47,7,109,0,121,121,110,10,0,1,0\n"
                                        "666999667,3,1\n"
                                        "1,0,0\n"
                                        "0,1,0\n"
                                        "0,0,1\n"
                                        "0,0,1\n"
                                        "0,0,1\n"
                                        "0,0,1\n"
                                        "7,1,-1,-1,3,0,1,2,16777216,1\n"
                                        "9,1,0\n");
    ASSERT_EQ(write_gco_file(path("f.bin").c_str(), 0, model.data(), 2), 0) << progress_text();
    const std::string binary = read_file(path("f.bin"));
    // The length tells a lost or added field from a changed value, which only the fingerprint
    // shows. Both belong to the sample solids as built above, so a change to those functions
    // changes these numbers and the ASCII text.
    EXPECT_EQ(binary.size(), 570u);
    EXPECT_EQ(file_fingerprint(binary), 3423906073839102571ull);
}
