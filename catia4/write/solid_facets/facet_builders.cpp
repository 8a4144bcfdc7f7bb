// The builders with which every face route adds geometry to a solid's facet
// list: surface points, triangles, quadrilaterals and polygons, each facet
// with its CATIA normal. Room for facets is made only when the list is
// exactly full, in steps of the list's increment, so most facets cost no
// growth of the facet array.
#include "catia4/write/solid_facets/solid_facets.h"
#include "catia4/write/solid_facets/solid_facets_internal.h"

#include "brep/face_geometry.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/write_options.h"
#include "gco/gco.h"
#include "gco/vector.h"
#include "geometry/surface_eval.h"
#include "runtime/options.h"
#include "runtime/progress.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace solid_facets {

// Only the exact value 1 switches this on; check_facet_topology reads it once per solid to decide
// whether to list edges and sort counts.
bool diagnostics(void) { return catia_write_options.soldiags == 1; }

// Units within 0.1 of 25.4 get the tight limit of 1e-5; any other value, 1.0 for instance, gets
// 5e-4. check_facets holds the distance of each polygon point from its facet plane against the
// result.
double planarity_tolerance(void)
{
    return std::fabs(translator_options.units - 25.4) < 0.1 ? 1e-5 : 5e-4;
}

// The origin is the first point of the first loop, and the u axis runs to a point about halfway
// round it: entry 3 of 4, or entry 4 of 6. A distant point gives a steadier direction than the
// next one would. Returns -1 when no axis can be formed, leaving the axes unset.
int facet_plane_frame(const Facet_point_set *list, const Facet_record &f, double *origin, double *uaxis,
                      double *vaxis)
{
    const int *loop = f.loops;
    const int k = loop[0];
    if (k < 1) return -1;
    const int l = loop[1];
    int m = loop[(k + 2) / 2 <= k ? (k + 2) / 2 : k];
    // The halfway entry may repeat the first point's id, so the loop is searched from its second
    // entry for a different one.
    for (int q = 2; m == l && q <= k; ++q) m = loop[q];
    std::memcpy(origin, point(list, l), 3 * sizeof(double));
    double A[3];
    vec3_sub(point(list, m), origin, A);
    const double a2 = A[0] * A[0] + A[1] * A[1] + A[2] * A[2];
    // A loop whose points all sit on its first has no plane frame; it
    // fails rather than dividing by a zero length.
    if (!(a2 > 0.0)) return -1;
    double nA[3];
    vec3_cross(f.normal, A, nA);
    for (int c = 0; c < 3; ++c) {
        // Dividing by the squared length makes projected coordinates relative to A. With A =
        // (2,0,0) the u axis is (0.5,0,0), so the halfway point lands at u = 1 whatever the
        // facet's size.
        uaxis[c] = A[c] / a2;
        vaxis[c] = nA[c] / a2;
    }
    return 0;
}

// Writes u and v alternately, so uv needs room for 2 * n doubles. Holes must be projected with the
// frame of the outer loop if their coordinates are to be comparable.
void project_loop(const Facet_point_set *list, const int *ids, int n, const double *origin, const double *uaxis,
                  const double *vaxis, double *uv)
{
    for (int j = 0; j < n; ++j) {
        const double *P = point(list, ids[j]);
        const double d[3] = {P[0] - origin[0], P[1] - origin[1], P[2] - origin[2]};
        uv[2 * j] = d[0] * uaxis[0] + d[1] * uaxis[1] + d[2] * uaxis[2];
        uv[2 * j + 1] = d[0] * vaxis[0] + d[1] * vaxis[1] + d[2] * vaxis[2];
    }
}

// Sums trapezoids under the closed loop, giving minus twice the enclosed area for a
// counterclockwise loop. The unit square (0,0), (1,0), (1,1), (0,1) gives -2, and the same points
// reversed give +2. check_facets relies on this sign.
double loop_circulation(const double *uv, int n)
{
    double s = 0.0;
    for (int j = 0; j < n; ++j) {
        const int p = j == 0 ? n - 1 : j - 1;
        s += (uv[2 * j + 1] + uv[2 * p + 1]) * (uv[2 * j] - uv[2 * p]);
    }
    return s;
}

}  // namespace solid_facets

using solid_facets::point;

// ---- points ---------------------------------------------------------------------------------------------

int add_surface_facet_points(Gco_data *gco_data, int surface, int n, const double *uv, int grow, int *ids,
                             Facet_point_set *list)
{
    if (n <= 0) return 0;
    // The caller's reservation is trusted only as far as it goes: a short
    // one is made good here rather than written past.
    (void)grow;
    // Room is secured before anything is evaluated, and points are appended only after the
    // evaluation succeeds, so a failure leaves npoints as it was.
    if (grow_facet_points(list, n) != 0) return -1;
    // Up to 20 points are evaluated on the stack; a larger request takes a heap buffer that the
    // unique_ptr frees on each return.
    double local[3 * 20];
    std::unique_ptr<double[]> heap;
    double *out = local;
    if (n > 20) {
        heap.reset(new (std::nothrow) double[3 * static_cast<size_t>(n)]);
        if (!heap) {
            print_progress_error("Memory allocation error - cannot allocate additional memory");
            print_progress_error(" for points creation\n");
            return -1;
        }
        out = heap.get();
    }
    if (eval_surface_points(gco_data, surface, n, uv, out) != 0) {
        print_progress_error("  Error in calculating points on surface %s %d\n", source_id_label,
                             surface >= 0 ? gco_data[surface].he_id : -1);
        return -1;
    }
    for (int k = 0; k < n; ++k) {
        // New ids are consecutive indices: with 10 points already listed, three new ones become
        // 10, 11 and 12.
        const int id = list->npoints++;
        std::memcpy(list->points[id].xyz, out + 3 * k, 3 * sizeof(double));
        ids[k] = id;
    }
    return 0;
}

// ---- normals and facets --------------------------------------------------------------------------------

void catia_normal(const Facet_point_set *list, int a, int b, int c, int direction, double *out)
{
    const double *Pa = point(list, a), *Pb = point(list, b), *Pc = point(list, c);
    double e1[3], e2[3];
    vec3_sub(Pb, Pa, e1);
    vec3_sub(Pc, Pa, e2);
    const double t = vec3_length(e1), u = vec3_length(e2);
    // A side this short gives no dependable direction, so a fixed unit vector is returned, and
    // direction is not applied to it.
    if (t < 1e-7 || u < 1e-7) {
        print_progress_warn("  Warning - facet too small - size %f by %f\n", t, u);
        print_progress_warn("        at %f, %f, %f\n", Pa[0], Pa[1], Pa[2]);
        print_progress_warn("  Normal set to 1,0,0\n");
        out[0] = 1.0;
        out[1] = out[2] = 0.0;
        return;
    }
    // With both sides scaled to length one, the cross product's length is the sine of the angle at
    // a, so the test below measures collinearity and not facet size.
    for (int k = 0; k < 3; ++k) {
        e1[k] /= t;
        e2[k] /= u;
    }
    double n[3];
    vec3_cross(e1, e2, n);
    for (double &x : n) x *= direction;
    double m = vec3_length(n);
    if (m < 1e-7) {
        print_progress_error("  Error - catia_normal magnitude error, points %d %d %d\n", a, b, c);
        print_progress_error("  X %f Y %f Z %f\n", Pa[0], Pa[1], Pa[2]);
        // The floor avoids a division by zero but leaves the result shorter than one: a length of
        // 1e-9 becomes 0.01. check_triangle_normal rescales such a normal, or refuses it when it
        // is 1e-6 or less.
        m = 1e-7;
    }
    for (int k = 0; k < 3; ++k) out[k] = n[k] / m;
}

namespace {

// Room for one more facet, asked only when the list is exactly full.
bool room_for_facet(Facet_point_set *list)
{
    // An increment of zero or less is taken as one, so that a full list still asks for a free
    // slot.
    return list->nfacets < list->facets_allocated || reserve_facets(list, list->growth > 0 ? list->growth : 1) == 0;
}

}  // namespace

// Winding and normal turn together: with direction -1, points 4, 5, 6 are stored as 6, 5, 4 and
// their normal is negated. The facet is counted only once it is complete, so a failed allocation
// adds nothing and is visible to the caller only through nfacets.
void add_triangle_facet(Facet_point_set *list, int a, int b, int c, int direction)
{
    if (!room_for_facet(list)) return;
    int *loop = static_cast<int *>(std::malloc(4 * sizeof(int)));
    if (!loop) return;
    loop[0] = 3;
    loop[1] = direction > 0 ? a : c;
    loop[2] = b;
    loop[3] = direction > 0 ? c : a;
    // The reference is taken after room_for_facet, because growing the list could move the array.
    Facet_record &f = list->facets[list->nfacets];
    catia_normal(list, a, b, c, direction, f.normal);
    f.nloops = 1;
    f.loops = loop;
    ++list->nfacets;
}

// Fewer than three points, or no room, adds nothing. Any direction above zero is passed on as 1
// and any other as -1.
void add_polygon_facet(const int *ids, int n, const double *normal, int direction, Facet_point_set *list)
{
    if (n < 3 || !room_for_facet(list)) return;
    store_facet_loop(ids, n, normal, direction > 0 ? 1 : -1, list);
}

// Tries to keep the four points as one facet and falls back to two triangles when they are bent or
// folded.
void add_quad_facet(Facet_point_set *list, int p0, int p1, int p2, int p3, int direction)
{
    const double *P0 = point(list, p0), *P1 = point(list, p1), *P2 = point(list, p2), *P3 = point(list, p3);
    double d1[3], d2[3], d3[3], N1[3], N2[3];
    vec3_sub(P1, P0, d1);
    vec3_sub(P2, P0, d2);
    vec3_sub(P3, P0, d3);
    vec3_cross(d1, d2, N1);
    vec3_cross(d2, d3, N2);
    const double l1 = N1[0] * N1[0] + N1[1] * N1[1] + N1[2] * N1[2];
    const double l2 = N2[0] * N2[0] + N2[1] * N2[1] + N2[2] * N2[2];
    // The larger of the triangles p0 p1 p2 and p0 p2 p3 supplies the plane, as its normal is less
    // sensitive to rounding. The corner that it does not use is then measured against that plane.
    const double *N = l1 > l2 ? N1 : N2;
    const double *test = l1 > l2 ? d3 : d1;
    const double len = std::sqrt(l1 > l2 ? l1 : l2);
    const double dot12 = N1[0] * N2[0] + N1[1] * N2[1] + N1[2] * N2[2];
    // A positive dot product means that both halves face the same way; a quadrilateral folded back
    // over the diagonal p0 p2 fails here even if it is flat.
    if (len > 0.0 && dot12 > 0.0) {
        const double n[3] = {N[0] / len, N[1] / len, N[2] / len};
        // The limit lies just under the tighter planarity tolerance of 1e-5. A unit square with
        // one corner lifted by 0.001 is about 0.001 off and is split.
        if (std::fabs(n[0] * test[0] + n[1] * test[1] + n[2] * test[2]) < 9e-6) {
            const int ids[4] = {p0, p1, p2, p3};
            add_polygon_facet(ids, 4, n, direction, list);
            return;
        }
    }
    // The triangles share the diagonal p1 p3 and run along it in opposite directions, as
    // check_facet_topology requires of neighbours.
    add_triangle_facet(list, p0, p1, p3, direction);
    add_triangle_facet(list, p3, p1, p2, direction);
}
