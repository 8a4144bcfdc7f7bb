// Cutting faces along iso lines: whole models (a one-face open solid on a
// bilinear psurface, with and without a hole, and a box of six bilinear
// psurface faces) cut at u = 0.5 and checked for their faces, edges,
// vertices, surfaces and topology; the edge split at uv parameters with its
// absorption at joints and its rollback; the crossing filter, the side
// classification, seam and vertex-loop domains and the period shift.
#include "brep/brep.h"
#include "brep/face_edge.h"
#include "brep/face_split.h"
#include "brep/output_prep.h"
#include "brep/seam_split.h"
#include "brep/solid_checks.h"

#include "gco/attributes.h"
#include "gco/freeform.h"
#include "gco/topology.h"
#include "geometry/curve_ops.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "tests/support/block_builder.h"
#include "tests/support/brep_builders.h"
#include "tests/support/progress_fixture.h"
#include "tests/support/surface_builders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace face_split_tests {

template <typename T> T *at(Test_block &b, int id) { return static_cast<T *>(b.data()[id].entity); }

Gco_pcurve *uv_line(double u0, double v0, double u1, double v1)
{
    Gco_pcurve *c = nullptr;
    return create_uv_line_pcurve(u0, v0, u1, v1, &c);
}

void uv_point(const Gco_pcurve *c, int i, double *uv)
{
    const int k = i < 0 ? c->npoints + i : i;
    uv[0] = c->points[4 * k] + c->origin[0];
    uv[1] = c->points[4 * k + 1] + c->origin[1];
}

// S(u, v) = org + u U + v V over [0, 1]^2: degree 1 both ways.
int add_bilinear_psurface(Test_block &b, const double *org, const double *U, const double *V)
{
    std::vector<double> xyz;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 3; ++k) xyz.push_back(org[k] + c * U[k] + r * V[k]);
    return b.add(GCO_PSURFACE, make_polynomial_psurface(1, 1, 2, 2, xyz));
}

int add_line_curve(Test_block &b, const double *p, const double *q)
{
    return add_pcurve_curve(b, 1, {p[0], p[1], p[2], q[0], q[1], q[2]}, {0, 1});
}

// A face on the unit square of the xy plane (uv = xy) with a counter-
// clockwise outer loop (its top edge used reversed) and, when asked, a
// clockwise hole over [0.1, 0.3] x [0.4, 0.6]; every slot has its uv line.
struct Square {
    int face = -1, surface = -1, solid = -1;
    std::vector<int> edges, vertices;
};

Square build_square(Test_block &b, bool hole, bool plane = false)
{
    Square m;
    const double O[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    m.surface = plane ? add_plane_surface(b, O, X, Y) : add_bilinear_psurface(b, O, X, Y);
    auto ring = [&](const std::vector<std::array<double, 2>> &uv, bool reverse_third) {
        std::vector<int> v;
        for (const auto &p : uv) {
            const double x[3] = {p[0], p[1], 0};
            v.push_back(add_vertex(b, x));
        }
        std::vector<Slot> loop;
        const int n = static_cast<int>(v.size());
        for (int k = 0; k < n; ++k) {
            const int a = v[k], c = v[(k + 1) % n];
            const double *pa = at<Gco_vertex>(b, a)->org, *pc = at<Gco_vertex>(b, c)->org;
            const bool rev = reverse_third && k == 2;
            const int e = rev ? add_edge(b, add_line_curve(b, pc, pa), c, a) : add_edge(b, add_line_curve(b, pa, pc), a, c);
            m.edges.push_back(e);
            loop.push_back({e, rev ? -1 : 1});
        }
        m.vertices.insert(m.vertices.end(), v.begin(), v.end());
        return loop;
    };
    std::vector<std::vector<Slot>> loops{ring({{{0, 0}}, {{1, 0}}, {{1, 1}}, {{0, 1}}}, true)};
    if (hole) loops.push_back(ring({{{0.1, 0.4}}, {{0.1, 0.6}}, {{0.3, 0.6}}, {{0.3, 0.4}}}, false));
    m.face = add_face(b, m.surface, loops);
    Gco_face *f = at<Gco_face>(b, m.face);
    for (int s = 0, t = 0; s < f->ndom; ++s)
        for (int k = 0; k < f->nedges[s]; ++k, ++t) {
            const Gco_edge *e = at<Gco_edge>(b, f->edgeptr[t]);
            const double *p = at<Gco_vertex>(b, e->vertid[f->direction[t] < 0 ? 1 : 0])->org;
            const double *q = at<Gco_vertex>(b, e->vertid[f->direction[t] < 0 ? 0 : 1])->org;
            f->edgecurve[t] = uv_line(p[0], p[1], q[0], q[1]);
        }
    m.solid = add_solid(b, {m.face});
    b.data()[m.solid].header->entity_type = GCO_OPEN_SOLID;
    return m;
}

int loop_of_slot(const Gco_face *f, int slot)
{
    for (int d = 0, first = 0; d < f->ndom; first += f->nedges[d], ++d)
        if (slot < first + f->nedges[d]) return d;
    return -1;
}

int total_slots_of(const Gco_face *f)
{
    int n = 0;
    for (int d = 0; d < f->ndom; ++d) n += f->nedges[d];
    return n;
}

// The cut of a face whose uv curves are straight lines at u = c, as the
// repair drivers make it: every slot that crosses the line is split, the
// curves are sorted to their sides with their ends on the line linked, and
// the faces are built. The new face ids, or -1 when a step fails.
int split_face_at_u(Test_block &b, int face, double c, int *next, std::vector<int> *new_faces)
{
    const double tol = 5e-6;
    for (int s = 0; s < total_slots_of(at<Gco_face>(b, face)); ++s) {
        Gco_face *f = at<Gco_face>(b, face);
        const Gco_pcurve *uv = f->edgecurve[s];
        double p[2], q[2];
        uv_point(uv, 0, p);
        uv_point(uv, -1, q);
        if ((p[0] - c) * (q[0] - c) >= 0) continue;
        const double k0 = uv->knots[0], k1 = uv->knots[uv->npoints + uv->degree - 2];
        double t = k0 + (c - p[0]) / (q[0] - p[0]) * (k1 - k0);
        if (split_face_edge_at_params(&b.block, face, next, 1, &t, loop_of_slot(f, s), s, 1, c) != 0) return -1;
        ++s;
    }
    Gco_face *f = at<Gco_face>(b, face);
    const int n = total_slots_of(f);
    std::vector<int> sides(n), codes(2 * n, -10000);
    std::vector<double> params(2 * n, 0.0);
    for (int s = 0; s < n; ++s) {
        int on = 0;
        if (classify_curve_to_iso_line(f->edgecurve[s], 1, c, tol, &sides[s], &on) != 0) return -1;
    }
    for (int d = 0, first = 0; d < f->ndom; first += f->nedges[d], ++d)
        for (int k = 0; k < f->nedges[d]; ++k) {
            const int s = first + k, prev = first + (k + f->nedges[d] - 1) % f->nedges[d];
            if (sides[s] == sides[prev]) {
                codes[2 * s] = -prev;
                codes[2 * prev + 1] = -s;
            } else {
                double e[2], st[2];
                uv_point(f->edgecurve[prev], -1, e);
                uv_point(f->edgecurve[s], 0, st);
                codes[2 * prev + 1] = codes[2 * s] = 1;
                params[2 * prev + 1] = e[1];
                params[2 * s] = st[1];
            }
        }
    int count = 0, *ids = nullptr;
    const int r = create_iso_split_faces(&b.block, face, next, n, sides.data(), codes.data(), params.data(), 1, c,
                                         &count, &ids);
    if (r == 0) new_faces->assign(ids, ids + count);
    std::free(ids);
    return r;
}

// The two ways a face is cut here: the repair's own iso-line driver, and
// its steps written out above for faces of straight uv lines.
enum Driver { OWN_STEPS, REPAIR_DRIVER };

int split_face_by(Driver d, Test_block &b, int face, double c, int *next, std::vector<int> *new_faces)
{
    if (d == OWN_STEPS) return split_face_at_u(b, face, c, next, new_faces);
    int nnew = 0, *ids = nullptr;
    const int r = split_face_at_iso_line(&b.block, face, 1, c, next, &nnew, &ids);
    if (r == 0) new_faces->assign(ids, ids + nnew);
    std::free(ids);
    return r;
}

std::vector<Driver> drivers() { return {OWN_STEPS, REPAIR_DRIVER}; }

// Every uv control point of the face's domain d lies in the box.
void expect_domain_in(Test_block &b, int face, int d, double u0, double u1, double v0, double v1)
{
    Gco_face *f = at<Gco_face>(b, face);
    int first = 0;
    for (int k = 0; k < d; ++k) first += f->nedges[k];
    for (int s = first; s < first + f->nedges[d]; ++s) {
        ASSERT_NE(f->edgecurve[s], nullptr);
        for (int i = 0; i < f->edgecurve[s]->npoints; ++i) {
            double p[2];
            uv_point(f->edgecurve[s], i, p);
            EXPECT_GE(p[0], u0 - 1e-9) << "face " << face << " slot " << s;
            EXPECT_LE(p[0], u1 + 1e-9) << "face " << face << " slot " << s;
            EXPECT_GE(p[1], v0 - 1e-9);
            EXPECT_LE(p[1], v1 + 1e-9);
        }
    }
}

// Each slot's uv curve maps onto its edge's curve ends (its vertices).
void expect_uv_on_edges(Test_block &b, int face)
{
    Gco_face *f = at<Gco_face>(b, face);
    for (int s = 0, n = total_slots_of(f); s < n; ++s) {
        if (f->edgeptr[s] <= 0) continue;
        const Gco_edge *e = at<Gco_edge>(b, f->edgeptr[s]);
        const bool fwd = f->direction[s] >= 1;
        for (int end = 0; end < 2; ++end) {
            double uv[3] = {0, 0, 0}, P[3];
            uv_point(f->edgecurve[s], end ? -1 : 0, uv);
            ASSERT_EQ(eval_surface_points(b.data(), f->surfid, 1, uv, P), 0);
            const double *V = at<Gco_vertex>(b, e->vertid[(end == 1) == fwd ? 1 : 0])->org;
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(P[k], V[k], 1e-9) << "face " << face << " slot " << s;
        }
    }
}

void expect_same_pcurve(const Gco_pcurve *x, const Gco_pcurve *y)
{
    ASSERT_EQ(x->type, y->type);
    ASSERT_EQ(x->degree, y->degree);
    ASSERT_EQ(x->npoints, y->npoints);
    for (int i = 0; i < 4 * x->npoints; ++i) EXPECT_EQ(x->points[i], y->points[i]);
    for (int i = 0; i < x->npoints + x->degree - 1 && x->knots; ++i) EXPECT_EQ(x->knots[i], y->knots[i]);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(x->origin[k], y->origin[k]);
    EXPECT_EQ(x->trim, y->trim);
    EXPECT_EQ(x->closed, y->closed);
}

// Records equal in ids and data, topology records field by field.
void expect_same_model_record(const Gco_data &a, const Gco_data &b)
{
    ASSERT_NE(a.header, nullptr);
    const int type = a.header->entity_type;
    if (type == GCO_BSOLID) return;   // not copied; the split never touches it
    EXPECT_EQ(a.he_id, b.he_id);
    ASSERT_NE(b.header, nullptr);
    EXPECT_EQ(type, b.header->entity_type);
    switch (type) {
    case GCO_PCURVE:
        expect_same_pcurve(static_cast<const Gco_pcurve *>(a.entity), static_cast<const Gco_pcurve *>(b.entity));
        return;
    case GCO_VERTEX: {
        const auto *x = static_cast<const Gco_vertex *>(a.entity), *y = static_cast<const Gco_vertex *>(b.entity);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(x->org[k], y->org[k]);
        ASSERT_EQ(x->ncurves, y->ncurves);
        for (int k = 0; k < x->ncurves; ++k) EXPECT_EQ(x->edgelist[k], y->edgelist[k]);
        return;
    }
    case GCO_EDGE: {
        const auto *x = static_cast<const Gco_edge *>(a.entity), *y = static_cast<const Gco_edge *>(b.entity);
        EXPECT_EQ(x->curvid, y->curvid);
        EXPECT_EQ(x->nface, y->nface);
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(x->faceid[k], y->faceid[k]);
            EXPECT_EQ(x->vertid[k], y->vertid[k]);
        }
        return;
    }
    case GCO_FACE: {
        const auto *x = static_cast<const Gco_face *>(a.entity), *y = static_cast<const Gco_face *>(b.entity);
        ASSERT_EQ(x->ndom, y->ndom);
        ASSERT_EQ(total_slots_of(x), total_slots_of(y));
        for (int d = 0; d < x->ndom; ++d) EXPECT_EQ(x->nedges[d], y->nedges[d]);
        for (int s = 0; s < total_slots_of(x); ++s) {
            EXPECT_EQ(x->edgeptr[s], y->edgeptr[s]);
            EXPECT_EQ(x->direction[s], y->direction[s]);
            ASSERT_EQ(x->edgecurve[s] == nullptr, y->edgecurve[s] == nullptr);
            if (x->edgecurve[s]) expect_same_pcurve(x->edgecurve[s], y->edgecurve[s]);
        }
        return;
    }
    default: expect_same_entity(type, a.entity, b.entity);
    }
}

class FaceSplit : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("split.txt", false);
    }
};

// ---- whole models ---------------------------------------------------------------------------------------

TEST_F(FaceSplit, OneFaceSolidCutAtHalfGivesTwoFacesSharingTheLineEdge)
{
    for (Driver d : drivers()) {
        SCOPED_TRACE(d == OWN_STEPS ? "own steps" : "repair driver");
        Test_block b;
        const Square m = build_square(b, false);
        const int pdegen = add_entity_attribute(b.data(), m.surface, 200108, 'u', "PDEGEN", 'i', 1, 6);
        ASSERT_EQ(pdegen, 0);
        int next = b.block.num_ents;
        const int start = next;
        std::vector<int> faces;
        ASSERT_EQ(split_face_by(d, b, m.face, 0.5, &next, &faces), 0);
        ASSERT_EQ(faces.size(), 1u);
        const int second = faces[0];

        Gco_face *f1 = at<Gco_face>(b, m.face), *f2 = at<Gco_face>(b, second);
        ASSERT_EQ(f1->ndom, 1);
        ASSERT_EQ(f2->ndom, 1);
        EXPECT_EQ(f1->nedges[0], 4);
        EXPECT_EQ(f2->nedges[0], 4);
        EXPECT_EQ(b.data()[second].header->entity_type, GCO_FACE);
        EXPECT_EQ(f1->solid, m.solid);

        // The one edge on the line: forward in the first face, reversed in the second.
        int line_edge = -1, s1 = -1, s2 = -1;
        for (int s = 0; s < 4; ++s)
            if (f1->edgeptr[s] >= start) line_edge = f1->edgeptr[s], s1 = s;
        ASSERT_GE(line_edge, start);
        for (int s = 0; s < 4; ++s)
            if (f2->edgeptr[s] == line_edge) s2 = s;
        ASSERT_GE(s2, 0);
        EXPECT_EQ(f1->direction[s1], 1);
        EXPECT_EQ(f2->direction[s2], -1);
        const Gco_edge *le = at<Gco_edge>(b, line_edge);
        EXPECT_EQ(le->nface, 2);
        EXPECT_EQ(le->faceid[0], m.face);
        EXPECT_EQ(le->faceid[1], second);
        for (int v : le->vertid) EXPECT_DOUBLE_EQ(at<Gco_vertex>(b, v)->org[0], 0.5);

        // Every old edge names the face that now uses it.
        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(at<Gco_edge>(b, f1->edgeptr[s])->faceid[0], m.face);
            if (f2->edgeptr[s] != line_edge) {
                EXPECT_EQ(at<Gco_edge>(b, f2->edgeptr[s])->faceid[0], second);
            }
        }

        // Surfaces: each face its own piece, the second re-based to start at u = 0.
        EXPECT_NE(f1->surfid, m.surface);
        EXPECT_NE(f2->surfid, m.surface);
        expect_domain_in(b, m.face, 0, 0.0, 0.5, 0.0, 1.0);
        expect_domain_in(b, second, 0, 0.0, 0.5, 0.0, 1.0);
        double d[4];
        get_surface_uv_range(b.data(), f2->surfid, d);
        EXPECT_NEAR(d[0], 0.0, 1e-12);
        EXPECT_NEAR(d[2], 0.5, 1e-12);
        const double uv[2] = {0.25, 0.5};
        double P[3];
        ASSERT_EQ(eval_surface_points(b.data(), f2->surfid, 1, uv, P), 0);
        EXPECT_NEAR(P[0], 0.75, 1e-12);
        expect_uv_on_edges(b, m.face);
        expect_uv_on_edges(b, second);
        int pos = -1;
        EXPECT_NE(find_attribute(b.data(), f1->surfid, 200108, &pos), 0) << "the pieces drop PDEGEN 6";
        EXPECT_EQ(b.data()[m.surface].he_id, -1);
        EXPECT_EQ(b.data()[m.surface].header->entity_type, 0);
        EXPECT_EQ(b.data()[m.surface].entity, nullptr);
        EXPECT_EQ(b.block.num_ents, next);

        // In the shell beside its sister face the open solid passes the check.
        Gco_brep *solid = at<Gco_brep>(b, m.solid);
        int *ids = static_cast<int *>(std::malloc(2 * sizeof(int)));
        ids[0] = m.face;
        ids[1] = second;
        std::free(solid->faceid);
        solid->faceid = ids;
        solid->nfaces[0] = 2;
        EXPECT_EQ(check_solid_topology(b.data(), m.solid), 0) << progress_text();
    }
}

TEST_F(FaceSplit, HoleGoesToTheFaceAroundIt)
{
    struct Case {
        double c;
        bool in_second;   // the hole lies beyond the line
        double u0, u1;    // its u range in that face's own parameters
    } cases[] = {{0.5, false, 0.1, 0.3}, {0.05, true, 0.05, 0.25}};
    for (const Case &c : cases)
        for (Driver d : drivers()) {
            SCOPED_TRACE(std::string(d == OWN_STEPS ? "own steps" : "repair driver") + " at " + std::to_string(c.c));
            Test_block b;
            const Square m = build_square(b, true);
            int next = b.block.num_ents;
            std::vector<int> faces;
            ASSERT_EQ(split_face_by(d, b, m.face, c.c, &next, &faces), 0);
            ASSERT_EQ(faces.size(), 1u);
            const int with = c.in_second ? faces[0] : m.face, without = c.in_second ? m.face : faces[0];
            Gco_face *f = at<Gco_face>(b, with);
            ASSERT_EQ(f->ndom, 2);
            EXPECT_EQ(at<Gco_face>(b, without)->ndom, 1);
            EXPECT_EQ(f->nedges[1], 4);
            for (int s = 4; s < 8; ++s) {
                EXPECT_EQ(f->edgeptr[s], m.edges[s]);
                EXPECT_EQ(at<Gco_edge>(b, f->edgeptr[s])->faceid[0], with);
            }
            expect_domain_in(b, with, 1, c.u0, c.u1, 0.4, 0.6);
        }
}

TEST_F(FaceSplit, InternalDomainGoesToTheSurroundingFaceOfItsSide)
{
    // The parent's hole (slots 4 .. 7) between two new faces: the first, under
    // the parent's id, over u 0.5 .. 1, the second over 0 .. 0.5.
    Test_block b;
    const Square m = build_square(b, true);
    Gco_face *parent = copy_face(reinterpret_cast<Gco_face **>(&b.data()[m.face].entity));
    auto square_face = [&](double u0, double u1) {
        Gco_face *g = create_face(GCO_CREATE_FACE, m.solid, m.surface, 1, 4, 1);
        g->nedges[0] = 4;
        const double c[5][2] = {{u0, 0}, {u1, 0}, {u1, 1}, {u0, 1}, {u0, 0}};
        for (int k = 0; k < 4; ++k) g->edgecurve[k] = uv_line(c[k][0], c[k][1], c[k + 1][0], c[k + 1][1]);
        return g;
    };
    Gco_face *old = at<Gco_face>(b, m.face);
    free_face(&old);
    b.data()[m.face].entity = square_face(0.5, 1.0);
    const int second = b.add(GCO_FACE, square_face(0.0, 0.5));
    const int ids[2] = {m.face, second}, face_sides[2] = {1, 1};
    const int sides[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    const int codes[16] = {-3, -1, -0, -2, -1, -3, -2, -0, -7, -5, -4, -6, -5, -7, -6, -4};
    int used[8] = {1, 1, 1, 1, 0, 0, 0, 0};
    ASSERT_EQ(assemble_internal_domain(&b.block, ids, face_sides, 2, parent, sides, used, 8, 4, codes), 0);
    for (int k = 4; k < 8; ++k) EXPECT_EQ(used[k], 1);
    EXPECT_EQ(at<Gco_face>(b, m.face)->ndom, 1);
    Gco_face *g = at<Gco_face>(b, second);
    ASSERT_EQ(g->ndom, 2);
    ASSERT_EQ(g->nedges[1], 4);
    for (int s = 4; s < 8; ++s) {
        EXPECT_EQ(g->edgeptr[s], m.edges[s]);
        EXPECT_EQ(at<Gco_edge>(b, m.edges[s])->faceid[0], second);
    }
    expect_domain_in(b, second, 1, 0.1, 0.3, 0.4, 0.6);

    // Among faces that do not surround it the loop finds no home: that is
    // reported but not a failure, and its curves count as taken.
    int used3[8] = {1, 1, 1, 1, 0, 0, 0, 0};
    EXPECT_EQ(assemble_internal_domain(&b.block, ids, face_sides, 1, parent, sides, used3, 8, 4, codes), 0);
    EXPECT_NE(progress_text().find("Error in locating split face external domain for internal domain\n"),
              std::string::npos);
    for (int k = 4; k < 8; ++k) EXPECT_EQ(used3[k], 1);
    EXPECT_EQ(at<Gco_face>(b, m.face)->ndom, 1);

    // A loop that reaches a split line cannot be an inner domain.
    int codes2[16];
    std::copy(codes, codes + 16, codes2);
    codes2[11] = 1;
    int used2[8] = {1, 1, 1, 1, 0, 0, 0, 0};
    EXPECT_EQ(assemble_internal_domain(&b.block, ids, face_sides, 2, parent, sides, used2, 8, 4, codes2), -1);
    EXPECT_NE(progress_text().find("Error tracing internal domain - split edge found"), std::string::npos);
    free_face(&parent);
}

TEST_F(FaceSplit, OnlyAStepOfPlusPiAboutTheHoleIsReported)
{
    // A face whose first domain is the triangle (1, 0), (-1, dv), (0, 2)
    // about the hole's point (0, 0): its first angle step is about +pi for
    // dv > 0 and about -pi for dv < 0; only the first is worth the line.
    struct Case {
        double dv;
        bool reported;
    } cases[] = {{1e-9, true}, {-1e-9, false}};
    gco_progress_globals.debug = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dv);
        open_progress(c.reported ? "plus_pi.txt" : "minus_pi.txt", false);
        Test_block b;
        Gco_face *parent = create_face(GCO_CREATE_FACE, 0, 0, 1, 4, 1);
        parent->nedges[0] = 4;
        const double h[5][2] = {{0, 0}, {0, 0.1}, {0.1, 0.1}, {0.1, 0}, {0, 0}};
        for (int k = 0; k < 4; ++k) parent->edgecurve[k] = uv_line(h[k][0], h[k][1], h[k + 1][0], h[k + 1][1]);
        Gco_face *f = create_face(GCO_CREATE_FACE, 0, 0, 1, 3, 1);
        f->nedges[0] = 3;
        f->edgecurve[0] = uv_line(1, 0, -1, c.dv);
        f->edgecurve[1] = uv_line(-1, c.dv, 0, 2);
        f->edgecurve[2] = uv_line(0, 2, 1, 0);
        const int ids[1] = {b.add(GCO_FACE, f)}, face_sides[1] = {1}, sides[4] = {1, 1, 1, 1};
        const int codes[8] = {-3, -1, -0, -2, -1, -3, -2, -0};
        int used[4] = {0, 0, 0, 0};
        EXPECT_EQ(assemble_internal_domain(&b.block, ids, face_sides, 1, parent, sides, used, 4, 0, codes), 0);
        free_face(&parent);
        EXPECT_NE(progress_text().find("In assemble_internal_domain\n"), std::string::npos);
        EXPECT_EQ(progress_text().find("Found angle close to pi\n") != std::string::npos, c.reported);
    }
}

TEST_F(FaceSplit, BadInputFailsWithTheModelUnchanged)
{
    Test_block b;
    const Square m = build_square(b, false);
    int next = b.block.num_ents;
    double t = 0.5;
    // Ids that name no face, a slot outside its loop, a slot without a uv curve.
    EXPECT_EQ(split_face_edge_at_params(&b.block, m.surface, &next, 1, &t, 0, 0, 1, 0.5), -1);
    EXPECT_EQ(split_face_edge_at_params(&b.block, m.face, &next, 1, &t, 0, 4, 1, 0.5), -1);
    EXPECT_EQ(split_face_edge_at_params(&b.block, m.face, &next, 1, &t, 1, 0, 1, 0.5), -1);
    Gco_face *f = at<Gco_face>(b, m.face);
    Gco_pcurve *kept = f->edgecurve[0];
    f->edgecurve[0] = nullptr;
    EXPECT_EQ(split_face_edge_at_params(&b.block, m.face, &next, 1, &t, 0, 0, 1, 0.5), -1);
    EXPECT_NE(progress_text().find("Error in evaluation of edge curve split point"), std::string::npos);
    f->edgecurve[0] = kept;
    EXPECT_EQ(next, b.block.num_ents);
    EXPECT_EQ(f->nedges[0], 4);

    const int sides[4] = {1, 1, 1, 1}, codes[8] = {-3, -1, -0, -2, -1, -3, -2, -0};
    const double params[8] = {};
    int count = 0, *ids = nullptr;
    EXPECT_EQ(create_iso_split_faces(&b.block, m.edges[0], &next, 4, sides, codes, params, 1, 0.5, &count, &ids), -1);
    EXPECT_EQ(create_iso_split_faces(&b.block, m.face, &next, 5, sides, codes, params, 1, 0.5, &count, &ids), -1);
    // A loop that never meets the line: nothing to build, nothing changed.
    EXPECT_EQ(create_iso_split_faces(&b.block, m.face, &next, 4, sides, codes, params, 1, 0.5, &count, &ids), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ids, nullptr);
    EXPECT_EQ(at<Gco_face>(b, m.face), f);
    EXPECT_EQ(next, b.block.num_ents);
}

TEST_F(FaceSplit, BoxTopCutInTwoStaysAClosedSolid)
{
    for (Driver d : drivers()) {
        SCOPED_TRACE(d == OWN_STEPS ? "own steps" : "repair driver");
        Test_block b;
        add_point(b, 0, 0, 0);   // id 0 names no topology
        const Brep_model box = build_box(b);
        // Every face onto a bilinear psurface of its plane's frame, with uv lines.
        for (size_t k = 0; k < box.faces.size(); ++k) {
            const Gco_plane *pl = at<Gco_plane>(b, box.surfaces[k]);
            const int ps = add_bilinear_psurface(b, pl->org, pl->uvec, pl->vvec);
            Gco_face *f = at<Gco_face>(b, box.faces[k]);
            f->surfid = ps;
            const double corners[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
            for (int s = 0; s < 4; ++s)
                f->edgecurve[s] = uv_line(corners[s][0], corners[s][1], corners[s + 1][0], corners[s + 1][1]);
        }
        for (int face : box.faces) expect_uv_on_edges(b, face);
        ASSERT_EQ(check_solid_topology(b.data(), box.solid), 0) << progress_text();

        int next = b.block.num_ents;
        std::vector<int> faces;
        ASSERT_EQ(split_face_by(d, b, box.faces[1], 0.5, &next, &faces), 0);
        ASSERT_EQ(faces.size(), 1u);
        Gco_brep *solid = at<Gco_brep>(b, box.solid);
        int *ids = static_cast<int *>(std::malloc(7 * sizeof(int)));
        std::copy(solid->faceid, solid->faceid + 6, ids);
        ids[6] = faces[0];
        std::free(solid->faceid);
        solid->faceid = ids;
        solid->nfaces[0] = 7;
        at<Gco_face>(b, faces[0])->solid = box.solid;

        std::set<int> edges, vertices;
        std::vector<int> uses(static_cast<size_t>(b.block.num_ents), 0);
        for (int k = 0; k < 7; ++k) {
            Gco_face *f = at<Gco_face>(b, ids[k]);
            for (int s = 0, n = total_slots_of(f); s < n; ++s) {
                edges.insert(f->edgeptr[s]);
                ++uses[static_cast<size_t>(f->edgeptr[s])];
                for (int v : at<Gco_edge>(b, f->edgeptr[s])->vertid) vertices.insert(v);
            }
            expect_uv_on_edges(b, ids[k]);
        }
        EXPECT_EQ(edges.size(), 15u);
        EXPECT_EQ(vertices.size(), 10u);
        for (int e : edges) {
            EXPECT_EQ(uses[static_cast<size_t>(e)], 2) << "edge " << e;
            EXPECT_EQ(at<Gco_edge>(b, e)->nface, 2) << "edge " << e;
        }
        EXPECT_EQ(check_solid_topology(b.data(), box.solid), 0) << progress_text();
    }
}

TEST_F(FaceSplit, PartiallyDegenerateFaceIsCutAtItsCollapsedSpan)
{
    Test_block b;
    add_point(b, 0, 0, 0);   // id 0 names no topology
    // Degree 1 both ways on v knots 0 1 2: over the first v span the u = 0
    // side collapses to the origin, over the second it runs up to (0, 2, 0).
    const std::vector<double> xyz = {0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 2, 0, 1, 2, 0};
    const int surface = b.add(GCO_PSURFACE, make_polynomial_psurface(1, 1, 2, 3, xyz));
    ASSERT_EQ(add_entity_attribute(b.data(), surface, ATTR_PDEGEN, 'u', "PDEGEN", 'i', 1, 6), 0);
    const double A[3] = {0, 0, 0}, B[3] = {1, 0, 0}, C[3] = {1, 2, 0}, D[3] = {0, 2, 0};
    const int va = add_vertex(b, A), vb = add_vertex(b, B), vc = add_vertex(b, C), vd = add_vertex(b, D);
    const int ab = add_edge(b, add_line_curve(b, A, B), va, vb);
    const int bc = add_edge(b, add_pcurve_curve(b, 1, {1, 0, 0, 1, 1, 0, 1, 2, 0}, {0, 1, 2}), vb, vc);
    const int cd = add_edge(b, add_line_curve(b, C, D), vc, vd);
    const int da = add_edge(b, add_line_curve(b, D, A), vd, va);
    const int face = add_face(b, surface, {{{ab, 1}, {bc, 1}, {cd, 1}, {da, 1}}});
    Gco_face *f = at<Gco_face>(b, face);
    const double uv[5][2] = {{0, 0}, {1, 0}, {1, 2}, {0, 2}, {0, 0}};
    for (int s = 0; s < 4; ++s) f->edgecurve[s] = uv_line(uv[s][0], uv[s][1], uv[s + 1][0], uv[s + 1][1]);
    const int solid = add_solid(b, {face});
    b.data()[solid].header->entity_type = GCO_OPEN_SOLID;

    int errors = 0;
    fix_partial_degeneracies(&b.block, &errors);
    EXPECT_EQ(errors, 0) << progress_text();
    EXPECT_NE(progress_text().find("Surface edge partial degeneracy fixed for Face id " + std::to_string(face)),
              std::string::npos);
    const Gco_brep *body = at<Gco_brep>(b, solid);
    ASSERT_EQ(body->nfaces[0], 2);
    ASSERT_EQ(body->faceid[0], face);
    const int upper = body->faceid[1];
    // The collapsed span is a face of its own whose u = 0 side has no edge.
    Gco_face *lower = at<Gco_face>(b, face);
    int bare = 0;
    for (int s = 0; s < total_slots_of(lower); ++s) bare += lower->edgeptr[s] == 0;
    EXPECT_EQ(bare, 1);
    for (int s = 0; s < total_slots_of(at<Gco_face>(b, upper)); ++s) EXPECT_NE(at<Gco_face>(b, upper)->edgeptr[s], 0);
    expect_domain_in(b, face, 0, 0.0, 1.0, 0.0, 1.0);
    expect_domain_in(b, upper, 0, 0.0, 1.0, 0.0, 1.0);
    expect_uv_on_edges(b, face);
    expect_uv_on_edges(b, upper);
    int pos = -1;
    EXPECT_NE(find_attribute(b.data(), at<Gco_face>(b, upper)->surfid, ATTR_PDEGEN, &pos), 0);
}

TEST_F(FaceSplit, FailedAssemblyLeavesTheParentWhole)
{
    struct Case {
        const char *what;
        bool plane;          // a surface that cannot be split
        bool break_link;     // a loop that does not close
        const char *message;
    } cases[] = {
        {"plane surface", true, false, nullptr},
        {"unclosed loop", false, true, "Error in split face assembly"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Test_block b;
        const Square m = build_square(b, false, c.plane);
        int next = b.block.num_ents;
        // Cut the edges first, then build from tables.
        for (int s = 0; s < total_slots_of(at<Gco_face>(b, m.face)); ++s) {
            Gco_face *f = at<Gco_face>(b, m.face);
            double p[2], q[2];
            uv_point(f->edgecurve[s], 0, p);
            uv_point(f->edgecurve[s], -1, q);
            if ((p[0] - 0.5) * (q[0] - 0.5) >= 0) continue;
            double t = (0.5 - p[0]) / (q[0] - p[0]);
            ASSERT_EQ(split_face_edge_at_params(&b.block, m.face, &next, 1, &t, 0, s, 1, 0.5), 0);
            ++s;
        }
        const int before_next = next, before_ents = b.block.num_ents;
        Gco_face *f = at<Gco_face>(b, m.face);
        std::vector<int> edge_faces;
        for (int s = 0; s < 6; ++s) edge_faces.push_back(at<Gco_edge>(b, f->edgeptr[s])->faceid[0]);
        // Slots 0 .. 5: left-bottom, right-bottom, right, right-top, left-top, left.
        const int sides[6] = {1, 2, 2, 2, 1, 1};
        int codes[12] = {-5, 1, 1, -2, -1, -3, -2, 1, 1, -5, -4, -0};
        const double params[12] = {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0};
        if (c.break_link) codes[9] = -3;   // the left-top piece leads back into the right side
        int count = 7, *ids = reinterpret_cast<int *>(&count);
        EXPECT_EQ(create_iso_split_faces(&b.block, m.face, &next, 6, sides, codes, params, 1, 0.5, &count, &ids), -1);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(ids, nullptr);
        EXPECT_EQ(next, before_next);
        EXPECT_EQ(b.block.num_ents, before_ents);
        EXPECT_EQ(at<Gco_face>(b, m.face), f);
        EXPECT_EQ(f->nedges[0], 6);
        EXPECT_EQ(at<Gco_face>(b, m.face)->surfid, m.surface);
        EXPECT_NE(b.data()[m.surface].entity, nullptr);
        for (int s = 0; s < 6; ++s) EXPECT_EQ(at<Gco_edge>(b, f->edgeptr[s])->faceid[0], edge_faces[s]);
        for (int v : m.vertices) {
            const Gco_vertex *vx = at<Gco_vertex>(b, v);
            for (int k = 0; k < vx->ncurves; ++k) EXPECT_LT(vx->edgelist[k], before_next);
        }
        if (c.message) {
            EXPECT_NE(progress_text().find(c.message), std::string::npos);
        }
    }
}

// ---- edge split at uv parameters ---------------------------------------------------------------------------

TEST_F(FaceSplit, EdgeSplitUsesThreeIdsAndSplitsCurveEdgeAndVertex)
{
    Test_block b;
    const Square m = build_square(b, false);
    int next = b.block.num_ents;
    const int n = next;
    double t = 0.25;
    ASSERT_EQ(split_face_edge_at_params(&b.block, m.face, &next, 1, &t, 0, 0, 1, 0.25), 0);
    EXPECT_EQ(next, n + 3);
    EXPECT_EQ(b.block.num_ents, n + 3);
    EXPECT_EQ(b.data()[n].header->entity_type, GCO_EDGE);
    EXPECT_EQ(b.data()[n + 1].header->entity_type, GCO_VERTEX);
    EXPECT_EQ(b.data()[n + 2].header->entity_type, GCO_PCURVE);
    Gco_face *f = at<Gco_face>(b, m.face);
    ASSERT_EQ(f->nedges[0], 5);
    EXPECT_EQ(f->edgeptr[0], m.edges[0]);
    EXPECT_EQ(f->edgeptr[1], n);
    const double *X = at<Gco_vertex>(b, n + 1)->org;
    EXPECT_DOUBLE_EQ(X[0], 0.25);
    EXPECT_DOUBLE_EQ(X[1], 0.0);
    EXPECT_EQ(at<Gco_edge>(b, m.edges[0])->vertid[1], n + 1);
    EXPECT_EQ(at<Gco_edge>(b, n)->vertid[0], n + 1);
    EXPECT_EQ(at<Gco_edge>(b, n)->vertid[1], m.vertices[1]);
    EXPECT_EQ(at<Gco_edge>(b, n)->curvid, n + 2);
    expect_uv_on_edges(b, m.face);

    // The reversed top edge: the slot takes the new edge (the curve's second
    // part), the slot after it keeps the old one.
    const int top = m.edges[2];
    double tt = 0.5;
    ASSERT_EQ(split_face_edge_at_params(&b.block, m.face, &next, 1, &tt, 0, 3, 1, 0.5), 0);
    EXPECT_EQ(next, n + 6);
    EXPECT_EQ(f->edgeptr[3], n + 3);
    EXPECT_EQ(f->edgeptr[4], top);
    EXPECT_EQ(f->direction[3], -1);
    EXPECT_EQ(f->direction[4], -1);
    EXPECT_EQ(at<Gco_edge>(b, top)->vertid[1], n + 4);
    EXPECT_EQ(at<Gco_edge>(b, n + 3)->vertid[0], n + 4);
    expect_uv_on_edges(b, m.face);
}

TEST_F(FaceSplit, TwoCrossingsOfOneEdgeOnCurvesWithShiftedKnots)
{
    // A V-shaped edge crossing u = 0.5 twice, its curves on knots 1 .. 3.
    Test_block b;
    const double O[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    const int surface = add_bilinear_psurface(b, O, X, Y);
    const std::vector<double> xyz = {0.2, 0.2, 0, 0.8, 0.4, 0, 0.2, 0.6, 0};
    const int curve = add_pcurve_curve(b, 1, xyz, {1, 2, 3});
    const int v0 = add_vertex(b, xyz.data()), v1 = add_vertex(b, xyz.data() + 6);
    const int edge = add_edge(b, curve, v0, v1);
    const int face = add_face(b, surface, {{{edge, 1}}});
    Gco_face *f = at<Gco_face>(b, face);
    f->edgecurve[0] = copy_pcurve(reinterpret_cast<Gco_pcurve **>(&b.data()[curve].entity));
    int next = b.block.num_ents;
    const int n = next;
    double ts[2] = {1.5, 2.5};
    ASSERT_EQ(split_face_edge_at_params(&b.block, face, &next, 2, ts, 0, 0, 1, 0.5), 0);
    EXPECT_EQ(next, n + 6);
    ASSERT_EQ(f->nedges[0], 3);
    const double ends[3][4] = {{0.2, 0.2, 0.5, 0.3}, {0.5, 0.3, 0.5, 0.5}, {0.5, 0.5, 0.2, 0.6}};
    for (int s = 0; s < 3; ++s) {
        double p[2], q[2];
        uv_point(f->edgecurve[s], 0, p);
        uv_point(f->edgecurve[s], -1, q);
        EXPECT_NEAR(p[0], ends[s][0], 1e-12) << s;
        EXPECT_NEAR(p[1], ends[s][1], 1e-12) << s;
        EXPECT_NEAR(q[0], ends[s][2], 1e-12) << s;
        EXPECT_NEAR(q[1], ends[s][3], 1e-12) << s;
    }
    EXPECT_EQ(f->edgeptr[0], edge);
    EXPECT_EQ(f->edgeptr[1], n + 3);
    EXPECT_EQ(f->edgeptr[2], n);
    expect_uv_on_edges(b, face);
}

TEST_F(FaceSplit, SplitsAtJointsAndWithoutEdgesUseNoIds)
{
    Test_block b;
    const Square m = build_square(b, false);
    int next = b.block.num_ents;
    const int n = next;
    // Within 1e-6 of the range of the bottom curve's end: the joint moves onto the line.
    double t = 1.0 - 5e-7;
    const double c = 1.0 - 5e-7;
    ASSERT_EQ(split_face_edge_at_params(&b.block, m.face, &next, 1, &t, 0, 0, 1, c), 0);
    EXPECT_EQ(next, n);
    Gco_face *f = at<Gco_face>(b, m.face);
    EXPECT_EQ(f->nedges[0], 4);
    double uv[2];
    uv_point(f->edgecurve[0], -1, uv);
    EXPECT_DOUBLE_EQ(uv[0], c);
    uv_point(f->edgecurve[1], 0, uv);
    EXPECT_DOUBLE_EQ(uv[0], c);

    // A slot without an edge and a vertex loop are cut in uv only, both
    // pieces keeping the slot's edgeptr.
    for (int edgeptr : {0, -m.vertices[0]}) {
        f->edgeptr[2] = edgeptr;
        // The right side runs up from v = 0; after the first cut it ends at 0.5.
        const double v = edgeptr == 0 ? 0.5 : 0.25;
        double s = v;
        ASSERT_EQ(split_face_edge_at_params(&b.block, m.face, &next, 1, &s, 0, 2, 2, v), 0);
        EXPECT_EQ(next, n);
        EXPECT_EQ(f->edgeptr[2], edgeptr);
        EXPECT_EQ(f->edgeptr[3], edgeptr);
        uv_point(f->edgecurve[2], -1, uv);
        EXPECT_DOUBLE_EQ(uv[1], v);
        uv_point(f->edgecurve[3], 0, uv);
        EXPECT_DOUBLE_EQ(uv[1], v);
    }
    EXPECT_EQ(f->nedges[0], 6);
}

TEST_F(FaceSplit, JointMovedInAOneSlotLoopKeepsItClosedOrOpenAsItWas)
{
    // A loop of one closed edge (a square from (0.2, 0.2) on knots 0 .. 4)
    // crossed 2e-6 from its joint: the crossing is absorbed, and both ends
    // of the only uv curve must move, as it is its own neighbour.
    struct Case {
        const char *what;
        double t;
        int direction;
        double u, v;   // the crossing, on the line
    } cases[] = {
        {"after the joint", 2e-6, 1, 0.2 + 1.2e-6, 0.2},
        {"before the joint", 4.0 - 2e-6, 2, 0.2, 0.2 + 1.2e-6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Test_block b;
        const double O[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
        const int surface = add_bilinear_psurface(b, O, X, Y);
        const std::vector<double> xyz = {0.2, 0.2, 0, 0.8, 0.2, 0, 0.8, 0.8, 0, 0.2, 0.8, 0, 0.2, 0.2, 0};
        const int curve = add_pcurve_curve(b, 1, xyz, {0, 1, 2, 3, 4});
        const int v = add_vertex(b, xyz.data());
        const int face = add_face(b, surface, {{{add_edge(b, curve, v, v), 1}}});
        at<Gco_face>(b, face)->edgecurve[0] = copy_pcurve(reinterpret_cast<Gco_pcurve **>(&b.data()[curve].entity));
        int next = b.block.num_ents;
        const int n = next;
        double t = c.t;
        ASSERT_EQ(split_face_edge_at_params(&b.block, face, &next, 1, &t, 0, 0, c.direction,
                                            c.direction == 1 ? c.u : c.v),
                  0);
        EXPECT_EQ(next, n);
        const Gco_face *f = at<Gco_face>(b, face);
        ASSERT_EQ(f->nedges[0], 1);
        double p[2], q[2];
        uv_point(f->edgecurve[0], 0, p);
        uv_point(f->edgecurve[0], -1, q);
        EXPECT_DOUBLE_EQ(p[0], c.u);
        EXPECT_DOUBLE_EQ(p[1], c.v);
        EXPECT_DOUBLE_EQ(q[0], c.u);
        EXPECT_DOUBLE_EQ(q[1], c.v);
    }

    // A vertex loop whose uv curve is the open pole line u = 0 from v = 1
    // down to 0: only its end moves onto a crossing 5e-7 from it.
    Test_block b;
    const double O[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    const int surface = add_bilinear_psurface(b, O, X, Y);
    const int pole = add_vertex(b, O);
    const int face = add_face(b, surface, {{{-pole, 1}}});
    at<Gco_face>(b, face)->edgecurve[0] = uv_line(0, 1, 0, 0);
    int next = b.block.num_ents;
    double t = 1.0 - 5e-7;
    ASSERT_EQ(split_face_edge_at_params(&b.block, face, &next, 1, &t, 0, 0, 2, 5e-7), 0);
    const Gco_face *f = at<Gco_face>(b, face);
    ASSERT_EQ(f->nedges[0], 1);
    double p[2], q[2];
    uv_point(f->edgecurve[0], 0, p);
    uv_point(f->edgecurve[0], -1, q);
    EXPECT_DOUBLE_EQ(p[1], 1.0);
    EXPECT_DOUBLE_EQ(q[1], 5e-7);
}

TEST_F(FaceSplit, SeamEdgeIsSplitInBothItsSlotsAndTheSecondPairInThePeriod)
{
    // A band of a cylinder psurface (u the circle over 0 .. 4, v the height
    // 0 .. 1): the bottom circle, the seam up at u = 4, the top circle back,
    // the seam down, its uv curve placed a period low at u = -4. The line
    // v = 0.5 crosses the seam once; both uses are cut at the one new vertex.
    Test_block b;
    const int surface = b.add(GCO_PSURFACE, make_cylinder_psurface(1.0, 2.0));
    const double O[3] = {0, 0, 0}, p0[3] = {1, 0, 0}, p1[3] = {1, 0, 2}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    const double top_centre[3] = {0, 0, 2}, two_pi = 8.0 * std::atan(1.0);
    const int v0 = add_vertex(b, p0), v1 = add_vertex(b, p1);
    const int bottom = add_edge(b, add_arc_curve(b, O, X, Y, 1.0, 0.0, two_pi), v0, v0);
    const int top = add_edge(b, add_arc_curve(b, top_centre, X, Y, 1.0, 0.0, two_pi), v1, v1);
    const int seam = add_edge(b, add_line_curve(b, p0, p1), v0, v1);
    const int face = add_face(b, surface, {{{bottom, 1}, {seam, 1}, {top, -1}, {seam, -1}}});
    Gco_face *f = at<Gco_face>(b, face);
    f->edgecurve[0] = uv_line(0, 0, 4, 0);
    f->edgecurve[1] = uv_line(4, 0, 4, 1);
    f->edgecurve[2] = uv_line(4, 1, 0, 1);
    f->edgecurve[3] = uv_line(-4, 1, -4, 0);
    int next = b.block.num_ents;
    const int n = next;
    double t = 0.5;
    ASSERT_EQ(split_face_edge_at_params(&b.block, face, &next, 1, &t, 0, 1, 2, 0.5), 0);
    EXPECT_EQ(next, n + 3);
    f = at<Gco_face>(b, face);
    ASSERT_EQ(f->nedges[0], 6);
    // Up: the old edge, then the new one; down (reversed): the new one first.
    const int edges[6] = {bottom, seam, n, top, n, seam};
    for (int s = 0; s < 6; ++s) EXPECT_EQ(f->edgeptr[s], edges[s]) << s;
    const double *V = at<Gco_vertex>(b, n + 1)->org;
    EXPECT_NEAR(V[0], 1.0, 1e-9);
    EXPECT_NEAR(V[1], 0.0, 1e-9);
    EXPECT_NEAR(V[2], 1.0, 1e-9);
    const Gco_edge *e = at<Gco_edge>(b, n);
    EXPECT_EQ(e->nface, 2);
    EXPECT_EQ(e->faceid[0], face);
    EXPECT_EQ(e->faceid[1], face);
    // The second pair moved up into the period, joined at the new vertex.
    const double ends[2][4] = {{0, 1, 0, 0.5}, {0, 0.5, 0, 0}};
    for (int k = 0; k < 2; ++k) {
        double p[2], q[2];
        uv_point(f->edgecurve[4 + k], 0, p);
        uv_point(f->edgecurve[4 + k], -1, q);
        EXPECT_NEAR(p[0], ends[k][0], 1e-9) << k;
        EXPECT_NEAR(p[1], ends[k][1], 1e-9) << k;
        EXPECT_NEAR(q[0], ends[k][2], 1e-9) << k;
        EXPECT_NEAR(q[1], ends[k][3], 1e-9) << k;
    }
}

TEST_F(FaceSplit, FailedEdgeSplitLeavesTheModelAsItWas)
{
    Test_block b;
    add_point(b, 0, 0, 0);
    const Brep_model box = build_box(b);
    for (size_t k = 0; k < box.faces.size(); ++k) {
        Gco_face *f = at<Gco_face>(b, box.faces[k]);
        const double corners[5][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
        for (int s = 0; s < 4; ++s)
            f->edgecurve[s] = uv_line(corners[s][0], corners[s][1], corners[s + 1][0], corners[s + 1][1]);
    }
    // A copy of the whole block to compare with.
    Test_block before;
    for (int i = 0; i < b.block.num_ents; ++i) {
        const int k = before.add_slot();
        if (b.data()[i].header->entity_type != GCO_BSOLID) {
            ASSERT_EQ(copy_gco_data_entity(b.data(), i, before.data(), k), 0);
        }
    }
    int next = b.block.num_ents;
    const int n = next;
    // The second parameter cannot be evaluated after the first split is made
    // (the curve, the edge, the neighbour face and a vertex have changed).
    double ts[2] = {-50.0, 0.5};
    EXPECT_EQ(split_face_edge_at_params(&b.block, box.faces[1], &next, 2, ts, 0, 0, 1, 0.5), -1);
    EXPECT_NE(progress_text().find("Error in evaluation of edge curve split point"), std::string::npos);
    EXPECT_EQ(next, n);
    ASSERT_EQ(b.block.num_ents, before.block.num_ents);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        expect_same_model_record(b.data()[i], before.data()[i]);
    }
    for (int i = n; i < n + 6 && i < b.block.nalloc; ++i) EXPECT_EQ(b.data()[i].entity, nullptr);
}

// ---- crossings filter and pull-back -----------------------------------------------------------------------

// A face on the unit square whose one slot is an edge on the polyline uv
// (its uv curve a copy of the edge's curve, knots 0, 1, ...).
int polyline_face(Test_block &b, const std::vector<double> &uv, int *edge_out)
{
    const double O[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    const int surface = add_bilinear_psurface(b, O, X, Y);
    const int np = static_cast<int>(uv.size() / 2);
    std::vector<double> xyz, knots;
    for (int i = 0; i < np; ++i) xyz.insert(xyz.end(), {uv[2 * i], uv[2 * i + 1], 0.0}), knots.push_back(i);
    const int curve = add_pcurve_curve(b, 1, xyz, knots);
    const double p0[3] = {xyz[0], xyz[1], 0}, p1[3] = {xyz[3 * np - 3], xyz[3 * np - 2], 0};
    const int edge = add_edge(b, curve, add_vertex(b, p0), add_vertex(b, p1));
    const int face = add_face(b, surface, {{{edge, 1}}});
    at<Gco_face>(b, face)->edgecurve[0] = copy_pcurve(reinterpret_cast<Gco_pcurve **>(&b.data()[curve].entity));
    if (edge_out) *edge_out = edge;
    return face;
}

TEST_F(FaceSplit, FilterKeepsRealCrossingsAndDropsStretchesAlongTheLine)
{
    struct Case {
        const char *what;
        std::vector<double> uv;      // polyline points (u, v)
        std::vector<double> params;  // crossings with u = 0.5 (v = 0.5 for direction 2)
        std::vector<double> kept;
        int direction = 1;
    } cases[] = {
        {"two real crossings", {0.2, 0.2, 0.8, 0.4, 0.2, 0.6}, {0.5, 1.5}, {0.5, 1.5}},
        {"along the line, leaving to the side it came from", {0.2, 0.2, 0.5, 0.4, 0.5, 0.6, 0.2, 0.8}, {1, 2}, {1}},
        {"along the line, coming from the high side", {0.8, 0.2, 0.5, 0.4, 0.5, 0.6, 0.8, 0.8}, {1, 2}, {1, 2}},
        {"starting on the line", {0.5, 0.2, 0.5, 0.4, 0.8, 0.6}, {0.5, 1}, {0.5}},
        // On a constant-v line the travel along it keeps the crossing for the other sense.
        {"v line, from below, along it towards high u", {0.2, 0.2, 0.4, 0.5, 0.6, 0.5, 0.8, 0.2}, {1, 2}, {1, 2}, 2},
        {"v line, from below, along it towards low u", {0.8, 0.2, 0.6, 0.5, 0.4, 0.5, 0.2, 0.2}, {1, 2}, {1}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Test_block b;
        const int face = polyline_face(b, c.uv, nullptr);
        std::vector<double> p = c.params;
        int count = static_cast<int>(p.size());
        ASSERT_EQ(filter_iso_split_params(&b.block, face, 0, c.direction, 0.5, 2e-5, &count, p.data()), 0);
        p.resize(static_cast<size_t>(count));
        EXPECT_EQ(p, c.kept);
    }
    // A geometry curve that cannot be projected onto fails the filter and
    // leaves the crossings as they were.
    Test_block b;
    int edge = -1;
    const int face = polyline_face(b, cases[1].uv, &edge);
    at<Gco_edge>(b, edge)->curvid = at<Gco_face>(b, face)->surfid;
    std::vector<double> p = {1, 2};
    int count = 2;
    EXPECT_EQ(filter_iso_split_params(&b.block, face, 0, 1, 0.5, 2e-5, &count, p.data()), -1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(p, (std::vector<double>{1, 2}));
}

TEST_F(FaceSplit, SplitNearAJointIsWeighedIn3D)
{
    // 5e-5 along the bottom edge: inside a hundred end tolerances of its
    // start, so the distance to the corner (5e-5) against 2.2 gaps decides
    // between a split and a joint moved onto the split point.
    struct Case {
        double gap;
        int result;
        double joint_u;   // the corner joint of slots 3 and 0 afterwards
    } cases[] = {{1e-5, 1, 0.0}, {1e-4, 0, 5e-5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gap);
        Test_block b;
        const Square m = build_square(b, false);
        const double t = 5e-5, uv[3] = {t, 0, 0};
        const int curve = at<Gco_edge>(b, m.edges[0])->curvid;
        EXPECT_EQ(check_edge_split_param(&b.block, m.face, 0, 0, t, curve, t, c.gap, uv), c.result);
        Gco_face *f = at<Gco_face>(b, m.face);
        double p[2], q[2];
        uv_point(f->edgecurve[0], 0, p);
        uv_point(f->edgecurve[3], -1, q);
        EXPECT_DOUBLE_EQ(p[0], c.joint_u);
        EXPECT_DOUBLE_EQ(q[0], c.joint_u);
        EXPECT_DOUBLE_EQ(q[1], 0.0);
    }
    // A curve parameter beyond the geometry curve is a failure.
    Test_block b;
    const Square m = build_square(b, false);
    const double uv[3] = {0.5, 0, 0};
    EXPECT_EQ(check_edge_split_param(&b.block, m.face, 0, 0, 0.5, at<Gco_edge>(b, m.edges[0])->curvid, 1.5, 0.0, uv),
              -1);
}

TEST_F(FaceSplit, SurfacesThatCannotBeEvaluatedAreReported)
{
    Test_block b;
    const double origin[3] = {0, 0, 0};
    const int not_a_surface = add_vertex(b, origin), pole = add_vertex(b, origin);
    const int face = add_face(b, not_a_surface, {{{-pole, 1}}, {{0, 1}, {0, 1}}});
    Gco_face *f = at<Gco_face>(b, face);
    f->edgecurve[1] = uv_line(0, 0, 1, 0);
    f->edgecurve[2] = uv_line(1, 0, 0, 0);
    const double range[4] = {0, 0, 1, 1};
    EXPECT_EQ(set_vertex_loop_domain_lines(&b.block, f, range, 1), -1);
    EXPECT_NE(progress_text().find("Error in processing vertex loop domain surface id " +
                                   std::to_string(not_a_surface) + "\n"),
              std::string::npos);
    EXPECT_EQ(shift_split_curves_into_period(&b.block, face, 1), -1);
    EXPECT_NE(progress_text().find("Error in check for closed surface for edge split\n"), std::string::npos);
}

TEST(FaceSplitPieces, ClampPullsStrayPointsToTheCurvesSide)
{
    Test_block b;
    const double O[3] = {0, 0, 0}, X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
    const int surface = add_bilinear_psurface(b, O, X, Y);
    const int face = add_face(b, surface, {{{0, 1}, {0, 1}}});
    Gco_face *f = at<Gco_face>(b, face);
    const double tol = 1e-3;
    // Mostly below u = 0.5: a point 2 tol above is pulled to 0.9 tol above,
    // one 0.5 tol above stays. The second curve lies above and keeps its points.
    const double pa[16] = {0.2, 0, 0, 1, 0.5 + 2 * tol, 0.3, 0, 1, 0.5 + 0.5 * tol, 0.6, 0, 1, 0.1, 1, 0, 1};
    const double knots[6] = {0, 0, 0, 1, 1, 1};
    const double origin[3] = {0, 0, 0}, ext[2] = {0, 1};
    f->edgecurve[0] = create_pcurve(GCO_CREATE_PCURVE_N, 3, 4, pa, knots, origin, 0, ext);
    f->edgecurve[1] = uv_line(0.9, 1, 0.5 + 0.5 * tol, 0);
    ASSERT_EQ(clamp_split_curves_to_iso_line(&b.block, face, 0, 1, 1, 0.5, tol), 0);
    double uv[2];
    uv_point(f->edgecurve[0], 1, uv);
    EXPECT_DOUBLE_EQ(uv[0], 0.5 + 0.9 * tol);
    uv_point(f->edgecurve[0], 2, uv);
    EXPECT_DOUBLE_EQ(uv[0], 0.5 + 0.5 * tol);
    uv_point(f->edgecurve[1], 1, uv);
    EXPECT_DOUBLE_EQ(uv[0], 0.5 + 0.5 * tol);
}

TEST(FaceSplitPieces, CurvesTakeTheirSideOfTheLine)
{
    struct Case {
        int direction;
        double u0, v0, u1, v1;
        int result, side, on_line;
    } cases[] = {
        {1, 0.1, 0.0, 0.4, 1.0, 0, 1, 0},  {1, 0.6, 0.0, 0.9, 1.0, 0, 2, 0},
        {1, 0.5, 0.2, 0.9, 1.0, 0, 2, 0},  // from the line upwards in u
        {1, 0.1, 0.0, 0.9, 1.0, -1, 0, 0}, // crosses
        {1, 0.5, 0.0, 0.5, 1.0, 0, 1, 1},  {1, 0.5, 1.0, 0.5, 0.0, 0, 2, 1},
        {2, 0.0, 0.5, 1.0, 0.5, 0, 2, 1},  {2, 1.0, 0.5, 0.0, 0.5, 0, 1, 1},
        {2, 0.0, 0.7, 1.0, 0.9, 0, 2, 0},
    };
    for (const Case &c : cases) {
        Gco_pcurve *uv = uv_line(c.u0, c.v0, c.u1, c.v1);
        int side = 0, on = 0;
        EXPECT_EQ(classify_curve_to_iso_line(uv, c.direction, 0.5, 1e-6, &side, &on), c.result)
            << c.u0 << "," << c.v0 << " " << c.u1 << "," << c.v1;
        if (c.result == 0) {
            EXPECT_EQ(side, c.side) << c.u0 << "," << c.v0 << " " << c.u1 << "," << c.v1;
            EXPECT_EQ(on, c.on_line);
        }
        free_pcurve(&uv);
    }
    int side, on;
    EXPECT_EQ(classify_curve_to_iso_line(nullptr, 1, 0.5, 1e-6, &side, &on), -1);
}

TEST(FaceSplitPieces, NextBoundaryCurveWalksAlongTheLineBySide)
{
    // Four curves: 0 and 2 on side 1, 1 and 3 on side 2; starts on the line at v 0, 0, 1, 1.
    const int sides[4] = {1, 2, 1, 2};
    const int codes[8] = {1, 0, 1, 0, 1, 0, 1, 0};
    const double params[8] = {0, 0, 0, 0, 1, 0, 1, 0};
    EXPECT_EQ(find_next_iso_boundary_curve(4, sides, codes, params, 1, 0.0, 1), 2);   // upwards on side 1
    EXPECT_EQ(find_next_iso_boundary_curve(4, sides, codes, params, 1, 1.0, 2), 1);   // downwards on side 2
    EXPECT_EQ(find_next_iso_boundary_curve(4, sides, codes, params, 1, 1.0, 1), -1);
    EXPECT_EQ(find_next_iso_boundary_curve(4, sides, codes, params, 2, 0.5, 2), 3);    // rising u on side 2
}

// ---- seam and vertex-loop domains --------------------------------------------------------------------------

TEST(FaceSplitDomains, SeamDomainGetsLinesAlongItsVLimits)
{
    Gco_face *f = create_face(GCO_CREATE_FACE, 0, 1, 1, 2, 1);
    ASSERT_NE(f, nullptr);
    f->nedges[0] = 2;
    f->edgeptr[0] = f->edgeptr[1] = 7;
    f->direction[1] = -1;
    f->edgecurve[0] = uv_line(0, 1, 0, 0);
    f->edgecurve[1] = uv_line(1, 0, 1, 1);
    const double range[4] = {0, 0, 1, 1};
    ASSERT_EQ(close_seam_domain(f, range), 0);
    ASSERT_EQ(f->nedges[0], 4);
    const int edges[4] = {0, 7, 0, 7};
    const double starts[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(f->edgeptr[s], edges[s]);
        double uv[2];
        uv_point(f->edgecurve[s], 0, uv);
        EXPECT_DOUBLE_EQ(uv[0], starts[s][0]) << s;
        EXPECT_DOUBLE_EQ(uv[1], starts[s][1]) << s;
    }
    EXPECT_EQ(f->direction[0], 1);
    EXPECT_EQ(f->direction[3], -1);
    double au = 0, av = 0;
    ASSERT_EQ(face_domain_area_u(f, 0, &au), 0);
    ASSERT_EQ(face_domain_area_v(f, 0, &av), 0);
    EXPECT_NEAR(au, -2.0, 1e-9);
    EXPECT_NEAR(av, 2.0, 1e-9);
    EXPECT_EQ(face_domain_area_u(f, 1, &au), -1);
    // Already closed: nothing more to add.
    f->nedges[0] = 2;
    f->edgeptr[1] = 7;
    EXPECT_EQ(close_seam_domain(f, range), -1) << "four slots are not a seam domain";
    f->nedges[0] = 4;
    free_face(&f);

    // Two different edges, or two domains: not a seam domain.
    Gco_face *g = create_face(GCO_CREATE_FACE, 0, 1, 1, 2, 1);
    g->nedges[0] = 2;
    g->edgeptr[0] = 7;
    g->edgeptr[1] = 8;
    g->edgecurve[0] = uv_line(0, 1, 0, 0);
    g->edgecurve[1] = uv_line(1, 0, 1, 1);
    EXPECT_EQ(close_seam_domain(g, range), -1);
    EXPECT_EQ(g->nedges[0], 2);
    free_face(&g);
    Gco_face *h = create_face(GCO_CREATE_FACE, 0, 1, 2, 2, 1);
    h->nedges[0] = h->nedges[1] = 1;
    h->edgeptr[0] = h->edgeptr[1] = 7;
    EXPECT_EQ(close_seam_domain(h, range), -1);
    free_face(&h);
}

TEST(FaceSplitDomains, VertexLoopTakesThePoleLineOfItsSide)
{
    Test_block b;
    const int sphere = b.add(GCO_PSURFACE, make_sphere_psurface(1.0));
    double d[4];
    get_surface_uv_range(b.data(), sphere, d);
    const double north[3] = {0, 0, 1}, south[3] = {0, 0, -1};
    const int vn = add_vertex(b, north), vs = add_vertex(b, south);
    const int face = add_face(b, sphere, {{{-vn, 1}}, {{-vs, 1}}});
    Gco_face *f = at<Gco_face>(b, face);
    f->edgecurve[0] = uv_line(0.3, 0.3, 0.4, 0.4);   // replaced
    ASSERT_EQ(set_vertex_loop_domain_lines(&b.block, f, d, 2), 0);
    double p[2], q[2];
    uv_point(f->edgecurve[0], 0, p);
    uv_point(f->edgecurve[0], -1, q);
    EXPECT_DOUBLE_EQ(p[0], d[2]);   // v = vmax to the left
    EXPECT_DOUBLE_EQ(p[1], d[3]);
    EXPECT_DOUBLE_EQ(q[0], d[0]);
    EXPECT_DOUBLE_EQ(q[1], d[3]);
    uv_point(f->edgecurve[1], 0, p);
    uv_point(f->edgecurve[1], -1, q);
    EXPECT_DOUBLE_EQ(p[0], d[0]);   // v = vmin to the right
    EXPECT_DOUBLE_EQ(p[1], d[1]);
    EXPECT_DOUBLE_EQ(q[0], d[2]);
    EXPECT_DOUBLE_EQ(q[1], d[1]);
    EXPECT_EQ(f->edgeptr[0], -vn);

    // A loop id that names no vertex is refused.
    f->edgeptr[1] = -face;
    EXPECT_EQ(set_vertex_loop_domain_lines(&b.block, f, d, 2), -1);
}

TEST(FaceSplitDomains, SplitCurvesMoveByAPeriodIntoTheDomain)
{
    Test_block b;
    const int cylinder = b.add(GCO_PSURFACE, make_cylinder_psurface(1.0, 2.0));
    const int face = add_face(b, cylinder, {{{0, 1}, {0, 1}, {0, 1}}});
    Gco_face *f = at<Gco_face>(b, face);
    int uc = 0, vc = 0;
    double d[4];
    ASSERT_EQ(check_surface_closed(b.data(), cylinder, &uc, &vc, d), 0);
    ASSERT_EQ(uc, 1);
    const double p = d[2] - d[0];
    f->edgecurve[0] = uv_line(d[2] + 0.5, 0.0, d[2] + 1.0, 1.0);             // a period too high
    f->edgecurve[1] = uv_line(d[2], 0.0, d[2] + 1e-6 * p, 1.0);               // on the limit: stays
    f->edgecurve[2] = uv_line(d[0] - 1.0, 0.0, d[0] - 0.5, 1.0);             // not visited
    ASSERT_EQ(shift_split_curves_into_period(&b.block, face, 0), 0);
    double uv[2];
    uv_point(f->edgecurve[0], 0, uv);
    EXPECT_NEAR(uv[0], d[2] + 0.5 - p, 1e-12);
    uv_point(f->edgecurve[1], 0, uv);
    EXPECT_DOUBLE_EQ(uv[0], d[2]);
    uv_point(f->edgecurve[2], 0, uv);
    EXPECT_DOUBLE_EQ(uv[0], d[0] - 1.0);
    ASSERT_EQ(shift_split_curves_into_period(&b.block, face, 1), 0);
    uv_point(f->edgecurve[2], 0, uv);
    EXPECT_NEAR(uv[0], d[0] - 1.0 + p, 1e-12);
}

TEST(FaceSplitPieces, UvCurvesAlongAPoleAreDegenerate)
{
    Test_block b;
    const int sphere = b.add(GCO_PSURFACE, make_sphere_psurface(1.0));
    struct Case {
        double u0, v0, u1, v1, t0, t1;   // the curve and the part tested (-1: all of it)
        int expected;
    } cases[] = {
        {0.0, 0.0, 4.0, 0.0, -1, -1, 1},      // along the south pole
        {0.0, 2.0, 2.0, 2.0, -1, -1, 1},      // along the north pole
        {0.0, 1.0, 4.0, 1.0, -1, -1, 0},      // the equator
        {1.0, 0.0, 1.0, 1.0, -1, -1, 0},      // a meridian
        {0.0, 0.0, 4.0, 0.0, 0.25, 0.75, 1},  // part of the pole line
        {1.0, 0.0, 1.0, 1.0, 0.0, 1e-4, 1},   // the first ten-thousandth of a meridian
    };
    for (const Case &c : cases) {
        Gco_pcurve *uv = uv_line(c.u0, c.v0, c.u1, c.v1);
        const int r = c.t0 < 0 ? is_uv_curve_degenerate(&b.block, sphere, uv, 0.01)
                               : is_uv_curve_part_degenerate(&b.block, sphere, uv, c.t0, c.t1, 0.01);
        EXPECT_EQ(r, c.expected) << c.u0 << "," << c.v0 << " " << c.u1 << "," << c.v1;
        free_pcurve(&uv);
    }
}

TEST(FaceSplitPieces, PartialPsurfaceCopyKeepsTheSurface)
{
    // Kinds other than NURBS and boxes over the whole surface come back whole.
    Gco_psurface *ref = make_reference_psurface(0);
    Gco_psurface *whole = copy_partial_psurface(ref, -1, 100, -1, 100);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->ncols, ref->ncols);
    EXPECT_EQ(whole->nrows, ref->nrows);
    // A box inside: the reduced surface trims, so a whole copy is returned.
    Gco_psurface *part = copy_partial_psurface(ref, 10.5, 20.5, 5, 40);
    ASSERT_NE(part, nullptr);
    const double uv[2] = {15.25, 22.5};
    double a[3], c[3];
    ASSERT_EQ(eval_psurface_points(ref, 1, uv, a), 0);
    ASSERT_EQ(eval_psurface_points(part, 1, uv, c), 0);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], c[k], 1e-9);
    // A strip too thin to trim: the reduced surface comes back untrimmed,
    // only the spans that lie wholly outside the box left out.
    Gco_psurface *strip = copy_partial_psurface(ref, 20.00001, 20.00002, -1, 100);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->ncols, 6);
    EXPECT_EQ(strip->nrows, ref->nrows);
    EXPECT_EQ(strip->uknots[0], 17.0);
    EXPECT_EQ(strip->uknots[7], 24.0);
    const double in_strip[2] = {20.000015, 22.5};
    ASSERT_EQ(eval_psurface_points(ref, 1, in_strip, a), 0);
    ASSERT_EQ(eval_psurface_points(strip, 1, in_strip, c), 0);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], c[k], 1e-9);
    free_psurface(&strip);
    Gco_psurface *none = nullptr;
    EXPECT_EQ(copy_partial_psurface(none, 0, 1, 0, 1), nullptr);
    free_psurface(&part);
    free_psurface(&whole);
    free_psurface(&ref);
}

}  // namespace face_split_tests
