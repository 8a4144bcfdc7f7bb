// Topology of exact solids as the face reader leaves them: every face owns
// its edges and vertices, two faces on one curve each have an edge on it.
// The fixtures are built in code in that form (a box, a cylinder whose seam
// one face uses twice, a torus split into two faces); the pairing, vertex
// merge, shells, senses, domain table and outward orientation are checked
// on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "catia4/read/cat_faces.h"
#include "gco/entities.h"
#include "gco/freeform.h"
#include "gco/topology.h"
#include "runtime/options.h"
#include "tests/support/brep_builders.h"
#include "tests/support/gco_records.h"
#include "tests/support/progress_fixture.h"

namespace {

// One face of an exploded model: its surface and its loop of (curve,
// direction) entries, each entry from start corner to end corner.
struct Loop_entry {
    int curve;
    int direction;
    const double *start;   // point where the entry starts in loop direction
    const double *end;
};

// Appends a face with edges and vertices of its own, as the face reader
// makes them: vertex k at the start of entry k, edge k from vertex k to
// k + 1 in loop direction, the last edge ending at the first vertex.
int add_exploded_face(Test_block &b, int surface, const std::vector<std::vector<Loop_entry>> &loops, int dirn = 1)
{
    int total = 0;
    for (const auto &l : loops) total += static_cast<int>(l.size());
    std::vector<int> edges, vertices;
    for (const auto &l : loops)
        for (const Loop_entry &e : l) {
            vertices.push_back(b.add(GCO_VERTEX, create_vertex(2300, e.start, 0, 0, nullptr)));
            (void)e;
        }
    for (const auto &l : loops)
        for (size_t k = 0; k < l.size(); ++k) {
            const int vid[2] = {-1, -1};
            edges.push_back(b.add(GCO_EDGE, create_edge(2200, l[k].curve, 0, nullptr, vid)));
        }
    Gco_face *face = create_face(2100, 0, surface, static_cast<int>(loops.size()), total, dirn);
    const int f = b.add(GCO_FACE, face);
    int at = 0;
    for (size_t li = 0; li < loops.size(); ++li) {
        const auto &l = loops[li];
        const int m = static_cast<int>(l.size());
        face->nedges[li] = m;
        for (int k = 0; k < m; ++k) {
            const int slot = at + k, next = at + (k + 1) % m, prev = at + (k + m - 1) % m;
            face->edgeptr[slot] = edges[slot];
            face->direction[slot] = l[k].direction;
            auto *edge = static_cast<Gco_edge *>(b.data()[edges[slot]].entity);
            edge->nface = 1;
            edge->faceid[0] = f;
            const int from = vertices[slot], to = vertices[next];
            edge->vertid[0] = l[k].direction > 0 ? from : to;
            edge->vertid[1] = l[k].direction > 0 ? to : from;
            auto *vertex = static_cast<Gco_vertex *>(b.data()[vertices[slot]].entity);
            vertex->ncurves = 2;
            vertex->edgelist = static_cast<int *>(std::malloc(2 * sizeof(int)));
            vertex->edgelist[0] = edges[prev];
            vertex->edgelist[1] = edges[slot];
        }
        at += m;
    }
    return f;
}

struct Exploded {
    std::vector<int> faces, curves, edges, vertices;
    int first_edge = 0, end = 0;
};

const double CORNERS[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};

// The unit cube, faces z = 0, z = 1, y = 0, y = 1, x = 0, x = 1 with loops
// counter-clockwise about their outward normals (uvec x vvec); the twelve
// line curves are shared between the faces, the edges and vertices are not.
// inward gives every face dirn -1.
Exploded build_exploded_box(Test_block &b, bool inward = false)
{
    struct Side {
        double org[3], u[3], v[3];
        int corners[4];
    };
    const Side sides[6] = {
        {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 2, 3, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {4, 5, 7, 6}},
        {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 5, 4}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {2, 6, 7, 3}},
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 4, 6, 2}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 3, 7, 5}},
    };
    Exploded x;
    std::map<std::pair<int, int>, int> lines;
    for (const Side &s : sides)
        for (int k = 0; k < 4; ++k) {
            const int a = s.corners[k], c = s.corners[(k + 1) % 4];
            const auto key = std::make_pair(std::min(a, c), std::max(a, c));
            if (lines.count(key)) continue;
            const double *p = CORNERS[key.first], *q = CORNERS[key.second];
            lines[key] = add_string_curve(b, {p[0], p[1], p[2], q[0], q[1], q[2]});
            x.curves.push_back(lines[key]);
        }
    x.first_edge = b.block.num_ents;
    for (const Side &s : sides) {
        const int plane = add_plane_surface(b, s.org, s.u, s.v);
        std::vector<Loop_entry> loop;
        for (int k = 0; k < 4; ++k) {
            const int a = s.corners[k], c = s.corners[(k + 1) % 4];
            const auto key = std::make_pair(std::min(a, c), std::max(a, c));
            loop.push_back({lines[key], a == key.first ? 1 : -1, CORNERS[a], CORNERS[c]});
        }
        x.faces.push_back(add_exploded_face(b, plane, {loop}, inward ? -1 : 1));
    }
    x.end = b.block.num_ents;
    return x;
}

int add_box_solid(Test_block &b, const std::vector<int> &faces)
{
    const int n = static_cast<int>(faces.size());
    return b.add(GCO_BSOLID, create_bsolid(2400, 1, 1, &n, faces.data()));
}

struct Counts {
    int edges = 0, vertices = 0, deleted_edges = 0, deleted_vertices = 0;
    std::vector<int> vertex_curves;
};

Counts count_topology(Test_block &b, int from, int to)
{
    Counts c;
    for (int id = from; id < to; ++id) {
        const Gco_data &r = b.data()[id];
        if (r.he_id == -24) ++c.deleted_edges;
        if (r.he_id == -23) ++c.deleted_vertices;
        if (!r.header || !r.entity) continue;
        if (r.header->entity_type == GCO_EDGE) ++c.edges;
        if (r.header->entity_type == GCO_VERTEX) {
            ++c.vertices;
            c.vertex_curves.push_back(static_cast<Gco_vertex *>(r.entity)->ncurves);
        }
    }
    return c;
}

class CatTopology : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("topology.txt", false);
        b.add_slot();   // ids start at 1, as in a block with its first slot used
        translator_options.units = 1.0;
    }
    Test_block b;
};

}  // namespace

TEST_F(CatTopology, BoxEdgesPairAndCornersMergeIntoOneShell)
{
    Exploded x = build_exploded_box(b);
    const int n = b.block.num_ents;
    std::vector<int> gco_ids(64, -1);
    gco_ids[0] = -63;
    ASSERT_EQ(pair_volume_edges(6, x.faces.data(), b.data(), n, gco_ids.data()), 0);
    const Counts c = count_topology(b, x.first_edge, x.end);
    EXPECT_EQ(c.edges, 12);
    EXPECT_EQ(c.deleted_edges, 12);
    EXPECT_EQ(c.vertices, 8);
    EXPECT_EQ(c.deleted_vertices, 16);
    for (int k : c.vertex_curves) EXPECT_EQ(k, 3);
    // Every live edge has two faces and two different live vertices.
    for (int id = x.first_edge; id < x.end; ++id) {
        const Gco_data &r = b.data()[id];
        if (!r.header || r.header->entity_type != GCO_EDGE || !r.entity) continue;
        const auto *e = static_cast<const Gco_edge *>(r.entity);
        EXPECT_EQ(e->nface, 2);
        EXPECT_NE(e->faceid[0], e->faceid[1]);
        EXPECT_NE(e->vertid[0], e->vertid[1]);
        for (int v : e->vertid) EXPECT_EQ(b.data()[v].header->entity_type, GCO_VERTEX);
    }

    int nshells = 0, *per_shell = nullptr;
    ASSERT_EQ(sort_faces_into_shells(6, x.faces.data(), b.data(), n, &nshells, &per_shell), 0);
    EXPECT_EQ(nshells, 1);
    EXPECT_EQ(per_shell[0], 6);
    std::free(per_shell);
    for (int f : x.faces) EXPECT_EQ(static_cast<Gco_face *>(b.data()[f].entity)->dirn, 1);
}

TEST_F(CatTopology, InwardBoxIsTurnedOutwardsAndDomainTableFlipsADomain)
{
    Exploded x = build_exploded_box(b, true);
    ASSERT_EQ(util_skin_sort(6, x.faces.data(), b.data(), b.block.num_ents), 0);
    const int solid = add_box_solid(b, x.faces);
    ASSERT_EQ(check_volume_orientation(b.data(), solid), 0);
    for (int f : x.faces) EXPECT_EQ(static_cast<Gco_face *>(b.data()[f].entity)->dirn, 1);

    // One domain of six faces whose stored flags all say "reversed": the
    // whole domain flips. Flags start at word 4, two per word.
    std::vector<unsigned char> domain(2 * 7, 0);
    domain[1] = 1;
    domain[3] = 6;
    EXPECT_EQ(check_volume_domains(b.data(), solid, domain.data(), static_cast<int>(domain.size())), 0);
    for (int f : x.faces) EXPECT_EQ(static_cast<Gco_face *>(b.data()[f].entity)->dirn, -1);
    // Now the first face agrees with a flag of +1 (word above 255) and the
    // second does not: the second face is named, nothing flips.
    domain[8] = 1;
    EXPECT_EQ(check_volume_domains(b.data(), solid, domain.data(), static_cast<int>(domain.size())), x.faces[1]);
    for (int f : x.faces) EXPECT_EQ(static_cast<Gco_face *>(b.data()[f].entity)->dirn, -1);
    domain[3] = 5;
    EXPECT_EQ(check_volume_domains(b.data(), solid, domain.data(), static_cast<int>(domain.size())), -2);
    domain[1] = 2;
    EXPECT_EQ(check_volume_domains(b.data(), solid, domain.data(), static_cast<int>(domain.size())), -1);
    // Flags the data does not hold.
    domain[1] = 1;
    domain[3] = 6;
    EXPECT_EQ(check_volume_domains(b.data(), solid, domain.data(), 10), -2);
}

TEST_F(CatTopology, CurveOfThreeEdgesIsAnInvalidSolid)
{
    Exploded x = build_exploded_box(b);
    // A third face on the bottom face's first curve.
    const double o[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    const int plane = add_plane_surface(b, o, u, v);
    const auto *bottom = static_cast<Gco_face *>(b.data()[x.faces[0]].entity);
    const int curve = static_cast<Gco_edge *>(b.data()[bottom->edgeptr[0]].entity)->curvid;
    const int extra = add_exploded_face(b, plane, {{{curve, 1, CORNERS[0], CORNERS[2]}}});
    std::vector<int> faces = x.faces;
    faces.push_back(extra);
    std::vector<int> gco_ids(128, -1);
    gco_ids[0] = -127;
    EXPECT_EQ(pair_volume_edges(7, faces.data(), b.data(), b.block.num_ents, gco_ids.data()), -1);
    const std::string text = progress_text();
    const auto *extra_face = static_cast<Gco_face *>(b.data()[extra].entity);
    EXPECT_NE(text.find("Face id " + std::to_string(extra) + " edge id " + std::to_string(extra_face->edgeptr[0]) +
                        " curve id " + std::to_string(curve) + " references"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" more than 2 edges"), std::string::npos);
    EXPECT_NE(text.find("Error: Invalid solid"), std::string::npos);
}

TEST_F(CatTopology, SingleUseCurvesFailAVolumeUnlessIdenticalCurvesMerge)
{
    // Two faces sharing no curve: the x = 0 side's edge on its own line and
    // an identical line of a second face.
    const double p[3] = {0, 0, 0}, q[3] = {0, 1, 0}, r[3] = {1, 0, 0}, s[3] = {0, 0, 1};
    const int c1 = add_string_curve(b, {0, 0, 0, 0, 1, 0});
    const int c2 = add_string_curve(b, {0, 0, 0, 0, 1, 0});
    const int c3 = add_string_curve(b, {0, 1, 0, 1, 0, 0});
    const int c4 = add_string_curve(b, {1, 0, 0, 0, 0, 0});
    const int c5 = add_string_curve(b, {0, 1, 0, 0, 0, 1});
    const int c6 = add_string_curve(b, {0, 0, 1, 0, 0, 0});
    const double z[3] = {0, 0, 1};
    const int plane1 = add_plane_surface(b, p, r, q), plane2 = add_plane_surface(b, p, q, z);
    const int f1 = add_exploded_face(b, plane1, {{{c1, 1, p, q}, {c3, 1, q, r}, {c4, 1, r, p}}});
    const int f2 = add_exploded_face(b, plane2, {{{c2, -1, q, p}, {c6, -1, p, s}, {c5, -1, s, q}}});
    const int faces[2] = {f1, f2};
    std::vector<int> gco_ids(64, -1);
    gco_ids[0] = -63;
    EXPECT_EQ(pair_volume_edges(2, faces, b.data(), b.block.num_ents, gco_ids.data()), -1);
    EXPECT_NE(progress_text().find(" of a volume"), std::string::npos);
    // In a skin a single use is a boundary edge.
    EXPECT_EQ(util_skin_sort(2, faces, b.data(), b.block.num_ents), 0);
    EXPECT_TRUE(curves_identical(b.data(), c1, c2));
    EXPECT_FALSE(curves_identical(b.data(), c1, c3));
}

TEST_F(CatTopology, CylinderSeamUsedTwiceByOneFaceBecomesAClosedPair)
{
    const double X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, c0[3] = {0, 0, 0}, c2[3] = {0, 0, 2};
    const double low[3] = {1, 0, 0}, high[3] = {1, 0, 2};
    const int seam = add_string_curve(b, {1, 0, 0, 1, 0, 2});
    const int bottom = add_arc_curve(b, c0, X, Y, 1.0, 0.0, 2.0 * M_PI);
    const int top = add_arc_curve(b, c2, X, Y, 1.0, 0.0, 2.0 * M_PI);
    const int side_surface = add_cylinder_surface(b, 1.0);
    const int cap0_surface = add_plane_surface(b, c0, X, Y), cap2_surface = add_plane_surface(b, c2, Y, X);
    const int first = b.block.num_ents;
    const int side = add_exploded_face(
        b, side_surface, {{{seam, 1, low, high}, {top, 1, high, high}, {seam, -1, high, low}, {bottom, -1, low, low}}});
    const int cap0 = add_exploded_face(b, cap0_surface, {{{bottom, 1, low, low}}});
    const int cap2 = add_exploded_face(b, cap2_surface, {{{top, -1, high, high}}});
    const int faces[3] = {side, cap0, cap2};
    std::vector<int> gco_ids(64, -1);
    gco_ids[0] = -63;
    ASSERT_EQ(pair_volume_edges(3, faces, b.data(), b.block.num_ents, gco_ids.data()), 0);
    const Counts c = count_topology(b, first, b.block.num_ents);
    EXPECT_EQ(c.edges, 3);
    EXPECT_EQ(c.vertices, 2);
    const auto *sf = static_cast<Gco_face *>(b.data()[side].entity);
    EXPECT_EQ(sf->edgeptr[0], sf->edgeptr[2]);   // both seam uses name one edge
    const auto *seam_edge = static_cast<Gco_edge *>(b.data()[sf->edgeptr[0]].entity);
    EXPECT_EQ(seam_edge->nface, 2);
    EXPECT_EQ(seam_edge->faceid[0], side);
    EXPECT_EQ(seam_edge->faceid[1], side);
    int nshells = 0, *per_shell = nullptr;
    ASSERT_EQ(sort_faces_into_shells(3, faces, b.data(), b.block.num_ents, &nshells, &per_shell), 0);
    EXPECT_EQ(nshells, 1);
    EXPECT_EQ(per_shell[0], 3);
    std::free(per_shell);
    for (int f : faces) EXPECT_EQ(static_cast<Gco_face *>(b.data()[f].entity)->dirn, 1);
}

TEST_F(CatTopology, ShellGroupingRefusesUnpairedAndUnorderedFaceLists)
{
    Exploded x = build_exploded_box(b);
    int nshells = 0, *per_shell = nullptr;
    // Before pairing every edge has one face: its neighbour id -1 lies outside
    // the table.
    EXPECT_EQ(sort_faces_into_shells(6, x.faces.data(), b.data(), b.block.num_ents, &nshells, &per_shell), -1);
    EXPECT_EQ(per_shell, nullptr);
    ASSERT_EQ(util_skin_sort(6, x.faces.data(), b.data(), b.block.num_ents), 0);
    // A face listed twice makes the counts fall short of the list.
    std::vector<int> twice = x.faces;
    twice.push_back(x.faces[0]);
    EXPECT_EQ(sort_faces_into_shells(7, twice.data(), b.data(), b.block.num_ents, &nshells, &per_shell), -1);
    // One face against the others' sense is a topology error.
    static_cast<Gco_face *>(b.data()[x.faces[3]].entity)->direction[0] *= -1;
    EXPECT_EQ(sort_faces_into_shells(6, x.faces.data(), b.data(), b.block.num_ents, &nshells, &per_shell), -1);
    EXPECT_NE(progress_text().find("Topology error in face sort - faces"), std::string::npos);
}

TEST_F(CatTopology, SplitTorusClosesItsSurfaceOnlyWhenTwoEdgesAreShared)
{
    // A psurface closed in u within 0.05 (closed at the 0.1 tolerance, not
    // at 0.001): its two copies (one per face, same CATIA element) are made
    // exactly closed when the faces share two edges of the first outer loop.
    auto make_surface = [&](int element) {
        const int nu = 4, nv = 2;
        std::vector<double> pts;
        for (int j = 0; j < nv; ++j)
            for (int i = 0; i < nu; ++i) {
                const double a = 2.0 * M_PI * i / (nu - 1);
                const double r = 3.0 + j;
                pts.insert(pts.end(), {r * std::cos(a) + (i == nu - 1 ? 0.05 : 0.0), r * std::sin(a), 0.0, 1.0});
            }
        const double uk[5] = {0, 0, 1, 2, 2}, vk[1] = {0};
        (void)vk;
        const double vknots[2] = {0, 1}, origin[3] = {0, 0, 0};
        Gco_psurface *ps = create_psurface(802, 2, 1, nu, nv, pts.data(), 0.0, uk, vknots, origin);
        const int id = b.add(GCO_PSURFACE, ps);
        b.data()[id].he_id = element;
        return id;
    };
    const int s1 = make_surface(500), s2 = make_surface(500);
    const double a[3] = {3, 0, 0}, c[3] = {4, 0, 0}, d[3] = {-3, 0, 0}, e[3] = {-4, 0, 0};
    const int l1 = add_string_curve(b, {3, 0, 0, 4, 0, 0});
    const int l2 = add_string_curve(b, {-3, 0, 0, -4, 0, 0});
    const int inner1 = add_string_curve(b, {3, 0, 0, -3, 0, 0});
    const int outer1 = add_string_curve(b, {4, 0, 0, -4, 0, 0});
    const int inner2 = add_string_curve(b, {-3, 0, 0, 3, 0, 0});
    const int outer2 = add_string_curve(b, {-4, 0, 0, 4, 0, 0});
    const int f1 = add_exploded_face(b, s1, {{{l1, 1, a, c}, {outer1, 1, c, e}, {l2, -1, e, d}, {inner1, -1, d, a}}});
    const int f2 = add_exploded_face(b, s2, {{{l2, 1, d, e}, {outer2, 1, e, c}, {l1, -1, c, a}, {inner2, -1, a, d}}});
    const int faces[2] = {f1, f2};
    auto closing_gap = [&](int s) {
        const auto *ps = static_cast<Gco_psurface *>(b.data()[s].entity);
        return std::fabs(ps->rows[0][0] - ps->rows[0][4 * (ps->ncols - 1)]);
    };
    // Unpaired, the faces share no edge: nothing is closed.
    close_shared_face_surfaces(2, faces, b.data());
    EXPECT_NEAR(closing_gap(s1), 0.05, 1e-12);
    ASSERT_EQ(util_skin_sort(2, faces, b.data(), b.block.num_ents), 0);
    EXPECT_EQ(close_shared_face_surfaces(2, faces, b.data()), 0);
    EXPECT_EQ(closing_gap(s1), 0.0);
    EXPECT_EQ(closing_gap(s2), 0.0);
}
