// Triangulation of (u,v) polygons: holes bridged into the outer loop, then
// ears clipped with the shortest valid cut, spikes and collinear points
// removed where no cut is left. It works on (u,v) alone; the triangles
// refer to the polygon's point indices. Work arrays are kept between calls
// and only grow, so that facetting a block allocates nothing per polygon.
#include "brep/brep.h"
#include "brep/facet.h"

#include "gco/library.h"
#include "runtime/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The work arrays for n points. They grow through the entity library's test
// switch too, so that a heap that runs out under a polygon is reached by
// the tests: std::bad_alloc either way.
Triangulation_work &triangulation_work(int n)
{
    Triangulation_work &w = brep_state.triangulation;
    const size_t size = static_cast<size_t>(std::max(n, 1)) + 3;
    if (w.convexity.size() < size) {
        if (gco_allocation_fails_now()) throw std::bad_alloc();
        w.convexity.resize(size);
        w.cut_lengths.resize(size);
        w.cut_dirs.resize(2 * size);
        w.ear_flags.resize(size);
    }
    return w;
}

inline int wrap(int k, int n) { return k < 0 ? k + n : (k >= n ? k - n : k); }

// Unit direction from point a to point b (zero for coincident points).
void unit_dir(const double *uv, int a, int b, double *d)
{
    d[0] = uv[2 * b] - uv[2 * a];
    d[1] = uv[2 * b + 1] - uv[2 * a + 1];
    const double l = std::hypot(d[0], d[1]);
    if (l > 0.0) {
        d[0] /= l;
        d[1] /= l;
    }
}

inline double cross2(const double *a, const double *b) { return a[0] * b[1] - a[1] * b[0]; }

// Convexity, cut length and cut direction of vertex k.
void vertex_cut(int k, int n, const double *uv, double *convexity, double *cut_lengths, double *cut_dirs)
{
    const int p = wrap(k - 1, n), q = wrap(k + 1, n);
    double din[2], dout[2];
    unit_dir(uv, p, k, din);
    unit_dir(uv, k, q, dout);
    const double c = cross2(din, dout);
    convexity[k] = c > 1e-4 ? c : 0.0;
    if (convexity[k] > 0.0) {
        const double du = uv[2 * q] - uv[2 * p], dv = uv[2 * q + 1] - uv[2 * p + 1];
        cut_lengths[k] = std::hypot(du, dv);
        unit_dir(uv, p, q, cut_dirs + 2 * k);
    } else {
        cut_lengths[k] = 0.0;
        cut_dirs[2 * k] = cut_dirs[2 * k + 1] = 0.0;
    }
}

bool emit(int *slots, int *ntri, int capacity, int a, int b, int c)
{
    if (*ntri >= capacity) return false;
    int *s = slots + 4 * static_cast<size_t>(*ntri);
    s[0] = 3;
    s[1] = a;
    s[2] = b;
    s[3] = c;
    ++*ntri;
    return true;
}

void report_polygon(int n, const double *uv)
{
    for (int k = 0; k < n; ++k) {
        const int q = wrap(k + 1, n);
        print_progress_info("INSERT LINE : X %.6f Y %.6f Z 0.0, X %.6f Y%.6f\n", uv[2 * k], uv[2 * k + 1], uv[2 * q],
                            uv[2 * q + 1]);
    }
}

// Drops repeated indices in a row and a last point equal to the first.
void drop_repeated_points(int *indices, int *n, double *uv)
{
    for (int k = 1; k < *n;) {
        if (indices[k] == indices[k - 1]) remove_uv_polygon_vertex(indices, n, k, uv, nullptr, nullptr, nullptr, nullptr);
        else ++k;
    }
    if (*n > 1 && indices[*n - 1] == indices[0]) --*n;
}

}  // namespace

// ---- holes -------------------------------------------------------------------------------------------

int merge_uv_polygon_holes(int nloops, const int *loops, double *uv, int *indices, int *count)
{
    const int room = *count;
    if (nloops < 1) return -1;
    if (nloops == 1) {
        if (loops[0] < 0 || loops[0] > room) return -1;
        std::memcpy(indices, loops + 1, sizeof(int) * loops[0]);
        *count = loops[0];
        return 0;
    }
    // Loop offsets in the loop list and in the uv list.
    int total = 0, need = 0;
    {
        int pos = 0;
        for (int l = 0; l < nloops; ++l) {
            if (loops[pos] < 0) return -1;
            total += loops[pos];
            pos += loops[pos] + 1;
        }
        need = total + 2 * (nloops - 1);
        if (need > room) return -1;
    }
    Triangulation_work &w = triangulation_work(need);
    if (w.uv.size() < 2 * static_cast<size_t>(total)) w.uv.resize(2 * static_cast<size_t>(total));
    std::memcpy(w.uv.data(), uv, sizeof(double) * 2 * total);
    const double *src = w.uv.data();

    // The polygon is built in place in indices and uv: the outer loop first.
    int n = loops[0];
    std::memcpy(indices, loops + 1, sizeof(int) * n);
    std::memcpy(uv, src, sizeof(double) * 2 * n);

    struct Hole {
        int list, first, length, leftmost;
        bool merged;
    };
    std::vector<Hole> holes;
    holes.reserve(nloops - 1);
    {
        int pos = loops[0] + 1, first = loops[0];
        for (int l = 1; l < nloops; ++l) {
            Hole h{pos + 1, first, loops[pos], 0, false};
            for (int k = 1; k < h.length; ++k)
                if (src[2 * (first + k)] < src[2 * (first + h.leftmost)]) h.leftmost = k;
            holes.push_back(h);
            first += loops[pos];
            pos += loops[pos] + 1;
        }
    }
    for (int round = 1; round < nloops; ++round) {
        Hole *hole = nullptr;
        for (Hole &h : holes)
            if (!h.merged && h.length > 0 &&
                (!hole || src[2 * (h.first + h.leftmost)] < src[2 * (hole->first + hole->leftmost)]))
                hole = &h;
        if (!hole) break;
        hole->merged = true;
        const double f = src[2 * (hole->first + hole->leftmost)], B = src[2 * (hole->first + hole->leftmost) + 1];

        // Ray towards decreasing u: the nearest polygon edge spanning v = B.
        double best = -10000.0;
        int hit = -1;
        for (int k = 0; k < n; ++k) {
            const int e = wrap(k + 1, n);
            const double ua = uv[2 * k], va = uv[2 * k + 1], ub = uv[2 * e], vb = uv[2 * e + 1];
            if ((va - B) * (vb - B) > 0.0) continue;
            double u;
            if (std::fabs(vb - va) <= 1e-6) {
                if (ua < f && ub < f) u = std::max(ua, ub);
                else u = std::fabs(va - B) <= std::fabs(vb - B) ? ua : ub;
            } else {
                // Interpolated from the edge's lower end, so that the two
                // copies of a bridge, one segment run both ways, cross at
                // the same u and meet the tie rule below.
                const bool up = va < vb;
                const double u0 = up ? ua : ub, v0 = up ? va : vb, u1 = up ? ub : ua, v1 = up ? vb : va;
                u = u0 + (B - v0) / (v1 - v0) * (u1 - u0);
            }
            if (u >= f) continue;
            // On the two copies of an earlier bridge (one edge run both
            // ways), the copy that runs towards decreasing v keeps the
            // polygon simple. Any other tie, such as a ray through a vertex
            // where two edges meet, keeps the first crossing.
            const bool copies = hit >= 0 && indices[k] == indices[wrap(hit + 1, n)] && indices[e] == indices[hit];
            if (u > best || (u == best && copies && vb < va)) {
                best = u;
                hit = k;
            }
        }
        int bridge = 0;
        if (hit >= 0) {
            const int e = wrap(hit + 1, n);
            const bool sloped = std::fabs(uv[2 * e + 1] - uv[2 * hit + 1]) > 1e-6;
            bridge = uv[2 * hit] < f && sloped ? hit : e;
            // A vertex inside the triangle of P, the crossing and the bridge
            // vertex would be hidden from P: the one nearest the ray is used.
            const double Mu = uv[2 * bridge], Mv = uv[2 * bridge + 1];
            const double lo_u = std::min(best, Mu), lo_v = std::min(B, Mv), hi_v = std::max(B, Mv);
            const double side_p = (Mu - best) * (B - B) - (Mv - B) * (f - best);
            int inner = -1;
            double nearest = 0.0;
            for (int k = 0; k < n; ++k) {
                if (k == bridge) continue;
                const double qu = uv[2 * k], qv = uv[2 * k + 1];
                if (!(qu > lo_u && qu < f) || qv < lo_v || qv > hi_v) continue;
                const double side = (Mu - best) * (qv - B) - (Mv - B) * (qu - best);
                if (side * side_p <= 0.0) continue;
                if (inner < 0 || std::fabs(qv - B) < nearest) {
                    inner = k;
                    nearest = std::fabs(qv - B);
                }
            }
            if (inner >= 0) {
                bridge = inner;
                if (uv[2 * inner + 1] > B)
                    for (int k = inner + 1; k < n; ++k)
                        if (indices[k] == indices[inner]) {
                            bridge = k;
                            break;
                        }
            }
        }
        // Insert after the bridge vertex: the hole from its leftmost point
        // round to it again, then the bridge vertex once more.
        const int grow = hole->length + 2, at = bridge + 1;
        std::memmove(indices + at + grow, indices + at, sizeof(int) * (n - at));
        std::memmove(uv + 2 * (at + grow), uv + 2 * at, sizeof(double) * 2 * (n - at));
        for (int k = 0; k <= hole->length; ++k) {
            const int h = (hole->leftmost + k) % hole->length;
            indices[at + k] = loops[hole->list + h];
            uv[2 * (at + k)] = src[2 * (hole->first + h)];
            uv[2 * (at + k) + 1] = src[2 * (hole->first + h) + 1];
        }
        indices[at + hole->length + 1] = indices[bridge];
        uv[2 * (at + hole->length + 1)] = uv[2 * bridge];
        uv[2 * (at + hole->length + 1) + 1] = uv[2 * bridge + 1];
        n += grow;
    }
    *count = n;
    return 0;
}

// ---- ear clipping ----------------------------------------------------------------------------------

void merge_coincident_uv_points(int *indices, int npoints, double *uv)
{
    if (npoints < 2) return;
    double umin = uv[0], umax = uv[0], vmin = uv[1], vmax = uv[1];
    for (int k = 1; k < npoints; ++k) {
        umin = std::min(umin, uv[2 * k]);
        umax = std::max(umax, uv[2 * k]);
        vmin = std::min(vmin, uv[2 * k + 1]);
        vmax = std::max(vmax, uv[2 * k + 1]);
    }
    const double ru = umax - umin, rv = vmax - vmin;
    const double tu = ru > 0.001 ? 1e-6 : 0.001 * ru, tv = rv > 0.001 ? 1e-6 : 0.001 * rv;
    for (int k = 1; k < npoints; ++k)
        for (int j = 0; j < k; ++j)
            if (std::fabs(uv[2 * k] - uv[2 * j]) <= tu && std::fabs(uv[2 * k + 1] - uv[2 * j + 1]) <= tv) {
                indices[k] = indices[j];
                uv[2 * k] = uv[2 * j];
                uv[2 * k + 1] = uv[2 * j + 1];
                break;
            }
}

void remove_uv_polygon_vertex(int *indices, int *npoints, int position, double *uv, double *convexity,
                              double *cut_lengths, double *cut_dirs, int *ear_flags)
{
    const int n = *npoints, rest = n - position - 1;
    if (position < 0 || position >= n) return;
    std::memmove(indices + position, indices + position + 1, sizeof(int) * rest);
    std::memmove(uv + 2 * position, uv + 2 * position + 2, sizeof(double) * 2 * rest);
    if (convexity) std::memmove(convexity + position, convexity + position + 1, sizeof(double) * rest);
    if (cut_lengths) std::memmove(cut_lengths + position, cut_lengths + position + 1, sizeof(double) * rest);
    if (cut_dirs) std::memmove(cut_dirs + 2 * position, cut_dirs + 2 * position + 2, sizeof(double) * 2 * rest);
    if (ear_flags) std::memmove(ear_flags + position, ear_flags + position + 1, sizeof(int) * rest);
    *npoints = n - 1;
}

int check_uv_ear(int k, const double *uv, int npoints, const int *indices, const double *convexity,
                 const double *cut_dirs, const double *cut_lengths, int *ear_flags)
{
    const int n = npoints;
    ear_flags[k] = 0;
    if (convexity[k] <= 0.0) return 0;
    const int p = wrap(k - 1, n), q = wrap(k + 1, n);
    const double *c = cut_dirs + 2 * k, L = cut_lengths[k];
    const double pu = uv[2 * p], pv = uv[2 * p + 1];
    // An edge wholly to one side of the cut's box cannot meet the cut; the
    // margin stays above the distances that count as zero below.
    const double margin = 1e-8;
    const double lo_u = std::min(pu, uv[2 * q]) - margin, hi_u = std::max(pu, uv[2 * q]) + margin;
    const double lo_v = std::min(pv, uv[2 * q + 1]) - margin, hi_v = std::max(pv, uv[2 * q + 1]) + margin;
    for (int j = wrap(k + 2, n), m = 0; m < n - 4; ++m, j = wrap(j + 1, n)) {
        const int e = wrap(j + 1, n);
        const double ju = uv[2 * j], jv = uv[2 * j + 1], eu = uv[2 * e], ev = uv[2 * e + 1];
        if ((ju < lo_u && eu < lo_u) || (ju > hi_u && eu > hi_u) || (jv < lo_v && ev < lo_v) ||
            (jv > hi_v && ev > hi_v))
            continue;
        const double au = uv[2 * j] - pu, av = uv[2 * j + 1] - pv, bu = uv[2 * e] - pu, bv = uv[2 * e + 1] - pv;
        double da = c[0] * av - c[1] * au, db = c[0] * bv - c[1] * bu;
        if (da * da < 1e-18) da = 0.0;
        if (db * db < 1e-18) db = 0.0;
        if ((da > 0.0 && db > 0.0) || (da < 0.0 && db < 0.0)) continue;
        const bool shares = indices[j] == indices[p] || indices[j] == indices[q] || indices[e] == indices[p] ||
                            indices[e] == indices[q];
        if ((da * da < 1e-10 || db * db < 1e-10) && shares) continue;
        const double sa = c[0] * au + c[1] * av, sb = c[0] * bu + c[1] * bv;
        double ed[2] = {bu - au, bv - av};
        const double el = std::hypot(ed[0], ed[1]);
        const bool parallel = el == 0.0 || std::fabs(cross2(c, ed) / el) <= 1e-6;
        if (parallel) {
            if (std::max(sa, sb) >= 0.0 && std::min(sa, sb) <= L) {
                ear_flags[k] = 1;
                return 0;
            }
            continue;
        }
        const double s = sa + (sb - sa) * da / (da - db);
        if (s >= 0.0 && s <= L) {
            ear_flags[k] = 1;
            return 0;
        }
    }
    return 0;
}

int triangulate_uv_quad(int *slots, int *ntri, int npoints, const int *indices, const double *dirs)
{
    if (npoints != 4) return -1;
    double x[4];
    for (int k = 0; k < 4; ++k) {
        const double *a = dirs + 2 * k, *b = dirs + 2 * ((k + 1) % 4);
        x[k] = a[0] * b[0] + a[1] * b[1];   // how straight the polygon runs through point k + 1
    }
    int chosen = 0;   // position in x: 0 is p1, 1 p2, 2 p3, 3 p0
    double best = x[0] > -0.9999 ? x[0] : -1.0;
    for (int k = 1; k < 4; ++k)
        if (x[k] > best + 1e-4 || (x[k] > best && (best > 0.9 || (x[k] > 0.0 && best < 0.0)))) {
            best = x[k];
            chosen = k;
        }
    if (best < -0.99999)
        for (int k = 0; k < 4; ++k)
            if (x[k] > x[chosen]) chosen = k;
    const int i0 = indices[0], i1 = indices[1], i2 = indices[2], i3 = indices[3];
    const int capacity = *ntri + 2;
    bool right_angles = true;
    for (int k = 0; k < 4; ++k) right_angles = right_angles && std::fabs(x[k]) <= 1e-6;
    if (right_angles) {
        emit(slots, ntri, capacity, i0, i1, i2);
        emit(slots, ntri, capacity, i2, i3, i0);
        return 0;
    }
    switch (chosen) {
    case 0:   // p1: diagonal p1-p3, predecessor p0 first
        emit(slots, ntri, capacity, i3, i0, i1);
        emit(slots, ntri, capacity, i1, i2, i3);
        break;
    case 1:   // p2: diagonal p0-p2, predecessor p1
        emit(slots, ntri, capacity, i0, i1, i2);
        emit(slots, ntri, capacity, i2, i3, i0);
        break;
    case 2:   // p3: diagonal p1-p3, predecessor p2
        emit(slots, ntri, capacity, i1, i2, i3);
        emit(slots, ntri, capacity, i3, i0, i1);
        break;
    default:  // p0: diagonal p0-p2, predecessor p3
        emit(slots, ntri, capacity, i2, i3, i0);
        emit(slots, ntri, capacity, i0, i1, i2);
        break;
    }
    return 0;
}

int uv_polygon_has_area(int npoints, const double *uv)
{
    if (npoints < 3) return 0;
    const double tol = current_facet_tolerance();
    int far = 0;
    double d2 = -1.0;
    for (int k = 1; k < npoints; ++k) {
        const double du = uv[2 * k] - uv[0], dv = uv[2 * k + 1] - uv[1];
        if (du * du + dv * dv > d2) {
            d2 = du * du + dv * dv;
            far = k;
        }
    }
    if (d2 < tol * tol * 1e-4) return 0;
    const double l = std::sqrt(d2), ex = (uv[2 * far] - uv[0]) / l, ey = (uv[2 * far + 1] - uv[1]) / l;
    for (int k = 1; k < npoints; ++k)
        if (std::fabs((uv[2 * k] - uv[0]) * ey - (uv[2 * k + 1] - uv[1]) * ex) > 0.01 * tol) return 1;
    return 0;
}

int remove_uv_polygon_spikes(int *npoints, double *uv, int *indices)
{
    const double tol = 0.01 * current_facet_tolerance();
    int removed = 0;
    for (int k = 0; k < *npoints && *npoints >= 3;) {
        const int n = *npoints, p = wrap(k - 1, n), q = wrap(k + 1, n);
        // Line from the next neighbour (0) to the previous one (1).
        const double lu = uv[2 * p] - uv[2 * q], lv = uv[2 * p + 1] - uv[2 * q + 1];
        const double xu = uv[2 * k] - uv[2 * q], xv = uv[2 * k + 1] - uv[2 * q + 1];
        const double l2 = lu * lu + lv * lv;
        double t = 0.0, dist;
        if (l2 > 0.0) {
            t = (xu * lu + xv * lv) / l2;
            dist = std::fabs(xu * lv - xv * lu) / std::sqrt(l2);
        } else {
            dist = std::hypot(xu, xv);
        }
        if (dist <= tol && t <= 1.0) {
            // One walk: the point that takes this place is tested next; the
            // point before keeps its verdict, a later call may take it.
            remove_uv_polygon_vertex(indices, npoints, k, uv, nullptr, nullptr, nullptr, nullptr);
            removed = 1;
        } else {
            ++k;
        }
    }
    if (*npoints < 3) *npoints = 0;
    return removed;
}

int triangulate_uv_polygon(int *slots, int *ntri, int npoints, double *uv, int *indices, int capacity)
{
    int n = npoints;
    for (;;) {
        merge_coincident_uv_points(indices, n, uv);
        drop_repeated_points(indices, &n, uv);
        if (n < 3) return 0;
        if (n == 3) return emit(slots, ntri, capacity, indices[0], indices[1], indices[2]) ? 0 : -1;

        Triangulation_work &w = triangulation_work(n);
        double *conv = w.convexity.data(), *cut = w.cut_lengths.data(), *cdir = w.cut_dirs.data();
        int *ear = w.ear_flags.data();
        auto quad = [&]() {
            if (*ntri + 2 > capacity) return -1;
            double dirs[8];
            for (int k = 0; k < 4; ++k) unit_dir(uv, k, (k + 1) % 4, dirs + 2 * k);
            return triangulate_uv_quad(slots, ntri, 4, indices, dirs);
        };
        if (n == 4) return quad();

        double L = 0.0;
        for (int k = 0; k < n; ++k) {
            vertex_cut(k, n, uv, conv, cut, cdir);
            L = std::max(L, cut[k]);
        }
        for (int k = 0; k < n; ++k) check_uv_ear(k, uv, n, indices, conv, cdir, cut, ear);

        const int limit = n - 2;
        bool stuck = false;
        for (int cuts = 0; cuts < limit && n > 4; ++cuts) {
            int k = -1;
            double shortest = 2.0 * L;
            for (int j = 0; j < n; ++j) {
                if (conv[j] <= 0.0 || ear[j] || !(cut[j] < shortest)) continue;
                const int p = wrap(j - 1, n), q = wrap(j + 1, n);
                if (conv[p] > 0.0 || conv[q] > 0.0) {
                    // The cut must not leave the polygon at either neighbour.
                    double c[2], dq[2], dp[2];
                    unit_dir(uv, q, p, c);
                    unit_dir(uv, q, wrap(q + 1, n), dq);
                    unit_dir(uv, wrap(p - 1, n), p, dp);
                    const bool q_ok = conv[q] <= 0.0 || cross2(c, dq) < -1e-4 || indices[wrap(q + 1, n)] == indices[p];
                    const bool p_ok = conv[p] <= 0.0 || cross2(c, dp) > 1e-4 || indices[wrap(p - 1, n)] == indices[q];
                    if (!q_ok || !p_ok) continue;
                }
                k = j;
                shortest = cut[j];
            }
            if (k < 0) {
                stuck = true;
                break;
            }
            const int p = wrap(k - 1, n), q = wrap(k + 1, n);
            if (!emit(slots, ntri, capacity, indices[p], indices[k], indices[q])) return -1;
            remove_uv_polygon_vertex(indices, &n, k, uv, conv, cut, cdir, ear);
            // A bridge that folds back on itself leaves a point between two
            // copies of one index: that point and the copy after it go (once
            // per cut), and the cut data of the changed polygon are made anew.
            bool folded = false;
            if (n > 3) {
                const int pp = wrap(k - 1, n), qq = wrap(k, n);
                const int x = indices[wrap(pp - 1, n)] == indices[qq] ? pp
                              : indices[pp] == indices[wrap(qq + 1, n)] ? qq
                                                                        : -1;
                if (x >= 0) {
                    const int y = wrap(x + 1, n);
                    remove_uv_polygon_vertex(indices, &n, std::max(x, y), uv, conv, cut, cdir, ear);
                    remove_uv_polygon_vertex(indices, &n, std::min(x, y), uv, conv, cut, cdir, ear);
                    k = std::min(std::min(x, y), n);
                    folded = true;
                }
            }
            if (n < 3) return 0;
            if (n == 3) return emit(slots, ntri, capacity, indices[0], indices[1], indices[2]) ? 0 : -1;
            if (folded) {
                for (int j = 0; j < n; ++j) {
                    vertex_cut(j, n, uv, conv, cut, cdir);
                    L = std::max(L, cut[j]);
                }
                for (int j = 0; j < n; ++j) check_uv_ear(j, uv, n, indices, conv, cdir, cut, ear);
                continue;
            }
            const int before = wrap(k - 1, n), after = wrap(k, n);
            vertex_cut(before, n, uv, conv, cut, cdir);
            vertex_cut(after, n, uv, conv, cut, cdir);
            L = std::max({L, cut[before], cut[after]});
            check_uv_ear(before, uv, n, indices, conv, cdir, cut, ear);
            check_uv_ear(after, uv, n, indices, conv, cdir, cut, ear);
        }
        if (!stuck) return n == 4 ? quad() : 0;

        // No cut qualifies: a thin remainder is dropped, spikes are removed
        // and the rest tried again.
        if (!uv_polygon_has_area(n, uv)) return 0;
        const int before = n;
        if (remove_uv_polygon_spikes(&n, uv, indices)) {
            if (n == 0) return 0;
            if (n < before) continue;
            if (triangulation_trace_wanted()) print_progress_info("Spike found but npts not reduced");
        }
        if (triangulation_trace_wanted()) report_polygon(n, uv);
        print_progress_error("Error in triangulation - cannot find valid cut\n");
        return -1;
    }
}

// ---- polygon facets of faceted solids ----------------------------------------------------------------

int triangulate_fsol_facet(const Gco_fsol *fsol, int facet, std::vector<int> *corners)
{
    if (!fsol || !fsol->facets || facet < 0 || facet >= fsol->nfac) return -1;
    const Gco_fsol_facet &f = fsol->facets[facet];
    const int nloops = f.nloops < 0 ? -f.nloops : f.nloops;
    if (nloops < 1 || !f.loops) return 0;
    const int npts = fsol->points ? fsol->npts : 0;
    int total = 0;
    for (int l = 0, pos = 0; l < nloops; ++l) {
        const int n = f.loops[pos];
        if (n < 0) return -1;
        for (int k = 1; k <= n; ++k)
            if (f.loops[pos + k] < 0 || f.loops[pos + k] >= npts) return -1;
        total += n;
        pos += n + 1;
    }
    const int outer = f.loops[0];
    if (outer < 3) return 0;
    if (nloops == 1 && outer == 3) {
        corners->insert(corners->end(), f.loops + 1, f.loops + 4);
        return 0;
    }

    // The plane: the outer loop's normal by Newell's method (twice its
    // area), so that the loop runs counter-clockwise in it whichever way the
    // stored normal points. A loop without area gives no triangle.
    const double(*p)[3] = fsol->points;
    const int *ring = f.loops + 1;
    double n[3] = {0.0, 0.0, 0.0}, size = 0.0;
    for (int k = 0; k < outer; ++k) {
        const double *a = p[ring[k]], *b = p[ring[(k + 1) % outer]];
        n[0] += (a[1] - b[1]) * (a[2] + b[2]);
        n[1] += (a[2] - b[2]) * (a[0] + b[0]);
        n[2] += (a[0] - b[0]) * (a[1] + b[1]);
        for (int c = 0; c < 3; ++c) size = std::max(size, std::fabs(b[c] - a[c]));
    }
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(length > 1e-12 * size * size)) return 0;
    for (double &c : n) c /= length;
    // e1 across the normal's smallest component, e2 = n x e1.
    double e1[3] = {0.0, 0.0, 0.0};
    const int smallest = std::fabs(n[0]) <= std::fabs(n[1]) && std::fabs(n[0]) <= std::fabs(n[2]) ? 0
                         : std::fabs(n[1]) <= std::fabs(n[2])                                   ? 1
                                                                                                 : 2;
    e1[smallest] = 1.0;
    const double along = e1[0] * n[0] + e1[1] * n[1] + e1[2] * n[2];
    for (int c = 0; c < 3; ++c) e1[c] -= along * n[c];
    const double l1 = std::sqrt(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]);
    for (double &c : e1) c /= l1;
    const double e2[3] = {n[1] * e1[2] - n[2] * e1[1], n[2] * e1[0] - n[0] * e1[2], n[0] * e1[1] - n[1] * e1[0]};

    // Room: the points, 2 per bridged hole and the 2 wrap-around copies.
    Triangulation_work &w = brep_state.triangulation;
    const size_t room = static_cast<size_t>(total) + 2 * static_cast<size_t>(nloops) + 2;
    if (w.facet_uv.size() < 2 * room) w.facet_uv.resize(2 * room);
    if (w.facet_indices.size() < room) w.facet_indices.resize(room);
    if (w.facet_slots.size() < 4 * room) w.facet_slots.resize(4 * room);
    double *uv = w.facet_uv.data();
    int *indices = w.facet_indices.data();
    // The points in the plane, scaled to a unit extent: the triangulation's
    // tolerances are those of a (u,v) range, whatever the model's size.
    double lo[2] = {0.0, 0.0}, hi[2] = {0.0, 0.0};
    for (int l = 0, pos = 0, m = 0; l < nloops; ++l) {
        for (int k = 1; k <= f.loops[pos]; ++k, ++m) {
            const double *q = p[f.loops[pos + k]];
            uv[2 * m] = q[0] * e1[0] + q[1] * e1[1] + q[2] * e1[2];
            uv[2 * m + 1] = q[0] * e2[0] + q[1] * e2[1] + q[2] * e2[2];
            for (int c = 0; c < 2; ++c) {
                lo[c] = m == 0 ? uv[2 * m + c] : std::min(lo[c], uv[2 * m + c]);
                hi[c] = m == 0 ? uv[2 * m + c] : std::max(hi[c], uv[2 * m + c]);
            }
        }
        pos += f.loops[pos] + 1;
    }
    const double extent = std::max(hi[0] - lo[0], hi[1] - lo[1]);
    if (!(extent > 0.0)) return 0;
    for (int m = 0; m < total; ++m) {
        uv[2 * m] = (uv[2 * m] - lo[0]) / extent;
        uv[2 * m + 1] = (uv[2 * m + 1] - lo[1]) / extent;
    }
    int count = static_cast<int>(room) - 2;
    if (merge_uv_polygon_holes(nloops, f.loops, uv, indices, &count) != 0) return -1;
    for (int k = 0; k < 2 && count > 0; ++k) {
        indices[count + k] = indices[k % count];
        uv[2 * (count + k)] = uv[2 * (k % count)];
        uv[2 * (count + k) + 1] = uv[2 * (k % count) + 1];
    }
    int *slots = w.facet_slots.data();
    int ntri = 0;
    const int status = triangulate_uv_polygon(slots, &ntri, count, uv, indices, static_cast<int>(room));
    for (int t = 0; t < ntri; ++t) corners->insert(corners->end(), slots + 4 * t + 1, slots + 4 * t + 4);
    return status;
}
