// The offset boundary of a face in its (u, v) plane: every boundary point
// gets a point a small model distance into the face, so that the grid
// facets keep away from the boundary's own points and the strip between
// boundary and offset can be fanned into facets. Distances are measured in
// model units through local u and v scales of the surface; the offsets are
// then cut back until no offset loop crosses itself, its own boundary or
// another loop. How far each offset was cut back (its factor) shrinks the
// snap steps of the later grid intersection.
//
// Every repair works on the arrays it is given: nothing is allocated per
// point or per crossing.
#include "catia4/write/solid_facets/solid_facets.h"

#include "brep/facet.h"
#include "gco/gco.h"
#include "geometry/surface_eval.h"
#include "geometry/transform.h"
#include "runtime/progress.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Whether the boxes of the segments a0 -> a1 and b0 -> b1 overlap: the
// cheap test that keeps the all-pairs repairs from solving most pairs.
bool boxes_overlap(const double *a0, const double *a1, const double *b0, const double *b1)
{
    for (int c = 0; c < 2; ++c)
        if (std::max(a0[c], a1[c]) < std::min(b0[c], b1[c]) || std::max(b0[c], b1[c]) < std::min(a0[c], a1[c]))
            return false;
    return true;
}

// Ray from b towards o (parameter 1 at o) against the segment p -> q:
// true with r on the ray and s on the segment. reach: the largest ray
// parameter the caller takes (a hit beyond it may be reported as none).
bool ray_meets(const double *b, const double *o, const double *p, const double *q, double *r, double *s,
               double reach)
{
    const double d[2] = {o[0] - b[0], o[1] - b[1]}, e[2] = {q[0] - p[0], q[1] - p[1]};
    const double far[2] = {b[0] + reach * d[0], b[1] + reach * d[1]};
    if (!boxes_overlap(b, far, p, q)) return false;
    double pt[2];
    return intersect_2d_lines_dir(b, d, p, e, r, s, pt) == 1;
}

// The offset moved to a fraction of its ray from b.
void pull_offset(const double *b, double *o, double f)
{
    o[0] = b[0] + f * (o[0] - b[0]);
    o[1] = b[1] + f * (o[1] - b[1]);
}

// A loop of the boundary: its first point and its count.
struct Loop {
    int first, count;
};

}  // namespace

// ---- scales ---------------------------------------------------------------------------------------------

void uv_points_bbox(const double *uv, int n, double *box)
{
    box[0] = box[1] = uv[0];
    box[2] = box[3] = uv[1];
    for (int k = 1; k < n; ++k) {
        box[0] = std::min(box[0], uv[2 * k]);
        box[1] = std::max(box[1], uv[2 * k]);
        box[2] = std::min(box[2], uv[2 * k + 1]);
        box[3] = std::max(box[3], uv[2 * k + 1]);
    }
}

int surface_uv_scale_at(Gco_data *gco_data, int surface, double u, double v, const double *box, double *su,
                        double *sv)
{
    const double Du = box[1] - box[0], Dv = box[3] - box[2];
    const double hu = std::max(std::min(0.2 * Du, 0.001), 0.01 * Du);
    const double hv = std::max(std::min(0.2 * Dv, 0.001), 0.01 * Dv);
    if (std::fabs(hu) < 1e-7 || std::fabs(hv) < 1e-7) return -1;
    double F0 = 0.0, G0 = 0.0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A step that would reach the far side of the box is taken backwards.
        const double su_step = u + hu >= box[1] ? -hu : hu, sv_step = v + hv >= box[3] ? -hv : hv;
        const double uv[6] = {u, v, u + su_step, v, u, v + sv_step};
        double P[9];
        if (eval_surface_points(gco_data, surface, 3, uv, P) != 0) {
            print_progress_error("  Error in calculating points on surface %s %d\n", source_id_label,
                                 surface >= 0 ? gco_data[surface].he_id : -1);
            return -1;
        }
        const double F = std::sqrt((P[3] - P[0]) * (P[3] - P[0]) + (P[4] - P[1]) * (P[4] - P[1]) +
                                   (P[5] - P[2]) * (P[5] - P[2]));
        const double G = std::sqrt((P[6] - P[0]) * (P[6] - P[0]) + (P[7] - P[1]) * (P[7] - P[1]) +
                                   (P[8] - P[2]) * (P[8] - P[2]));
        *su = F / hu;
        *sv = G / hv;
        if (F >= 1e-5 && G >= 1e-5) return 0;
        if (attempt == 0) {
            // At a pole the derivative vanishes: measure once more a step in.
            u += su_step;
            v += sv_step;
            F0 = F;
            G0 = G;
            continue;
        }
        // A small derivative that stays small one step further in is the
        // surface's own: accepted when the two measures agree.
        const bool small_u = F > 1e-11 && F < 1e-5 && F0 > 1e-11 && G > 1e-5 && F0 / F > 0.4 && F0 / F < 2.5;
        const bool small_v = G > 1e-11 && G < 1e-5 && G0 > 1e-11 && F > 1e-5 && G0 / G > 0.4 && G0 / G < 2.5;
        return small_u || small_v ? 0 : -1;
    }
    return -1;
}

int get_boundary_uv_scales(Gco_data *gco_data, int surface, const double *uv, int L, const int *edge_starts,
                           int nedges, double *scales, double *limits)
{
    double box[4];
    uv_points_bbox(uv, L, box);
    for (int q = 0; q < nedges; ++q) {
        const int p = std::abs(edge_starts[q]);
        if (surface_uv_scale_at(gco_data, surface, uv[2 * p], uv[2 * p + 1], box, &scales[2 * q],
                                &scales[2 * q + 1]) != 0) {
            print_progress_error("Failure to calculate u to v ratio for surface %d at %f, %f\n", surface, uv[2 * p],
                                 uv[2 * p + 1]);
            return -1;
        }
        if (q == 0) {
            limits[0] = limits[1] = scales[0];
            limits[2] = limits[3] = scales[1];
        }
        limits[0] = std::min(limits[0], scales[2 * q]);
        limits[1] = std::max(limits[1], scales[2 * q]);
        limits[2] = std::min(limits[2], scales[2 * q + 1]);
        limits[3] = std::max(limits[3], scales[2 * q + 1]);
    }
    return 0;
}

// ---- offset points ---------------------------------------------------------------------------------------

void offset_boundary_point(const double *a, const double *b, const double *c, double su, double sv, double g,
                           double *out)
{
    double d1[2] = {(b[0] - a[0]) * su, (b[1] - a[1]) * sv}, d2[2] = {(c[0] - b[0]) * su, (c[1] - b[1]) * sv};
    const double l1 = std::hypot(d1[0], d1[1]), l2 = std::hypot(d2[0], d2[1]);
    // A repeated point contributes no direction; the other side gives it.
    if (l1 > 0.0) d1[0] /= l1, d1[1] /= l1;
    if (l2 > 0.0) d2[0] /= l2, d2[1] /= l2;
    double m[2] = {0.5 * (d1[0] + d2[0]), 0.5 * (d1[1] + d2[1])};
    if (l1 <= 0.0 || l2 <= 0.0) m[0] *= 2.0, m[1] *= 2.0;
    double m2 = m[0] * m[0] + m[1] * m[1];
    if (m2 < 1e-12) {
        // The boundary turns straight back: the normal of its first side.
        m[0] = d1[0];
        m[1] = d1[1];
        m2 = m[0] * m[0] + m[1] * m[1];
    }
    if (m2 <= 0.0) {
        out[0] = b[0];
        out[1] = b[1];
        return;
    }
    out[0] = b[0] - g * m[1] / (m2 * su);
    out[1] = b[1] + g * m[0] / (m2 * sv);
}

// ---- repairs of one loop ---------------------------------------------------------------------------------

void limit_offsets_by_boundary(const double *uv, double *offset, int count, double *factors)
{
    for (int j = 0; j < count; ++j) factors[j] = 1.0;
    for (int j = 0; j < count; ++j)
        for (int k = 0; k < count; ++k) {
            const int k1 = k + 1 < count ? k + 1 : 0;
            if (k == j || k1 == j) continue;
            double r = 0.0, s = 0.0;
            if (!ray_meets(uv + 2 * j, offset + 2 * j, uv + 2 * k, uv + 2 * k1, &r, &s, 2.5)) continue;
            if (s < 0.0 || s > 1.0 || r <= 1e-4 || r > 2.5) continue;
            const double f = r / 3.0;
            factors[j] = std::min(factors[j], f);
            factors[k] = std::min(factors[k], f);
            factors[k1] = std::min(factors[k1], f);
        }
    for (int j = 0; j < count; ++j)
        if (factors[j] < 1.0) pull_offset(uv + 2 * j, offset + 2 * j, factors[j]);
}

void limit_crossing_offset_rays(const double *uv, double *offset, int count, double *factors)
{
    if (count < 2) return;
    // Each pair is judged on the rays as they were before this step: a
    // point's own ray is kept until the next pair has used it, and the last
    // point's from the start (the first pair may move it).
    const double last[2] = {offset[2 * (count - 1)], offset[2 * (count - 1) + 1]};
    double before[2] = {last[0], last[1]};
    for (int i = 0; i < count; ++i) {
        const int p = i == 0 ? count - 1 : i - 1;
        const double mine[2] = {i == count - 1 ? last[0] : offset[2 * i], i == count - 1 ? last[1] : offset[2 * i + 1]};
        const double dp[2] = {before[0] - uv[2 * p], before[1] - uv[2 * p + 1]};
        const double di[2] = {mine[0] - uv[2 * i], mine[1] - uv[2 * i + 1]};
        before[0] = mine[0];
        before[1] = mine[1];
        double s = 0.0, t = 0.0, pt[2];
        if (intersect_2d_lines_dir(uv + 2 * p, dp, uv + 2 * i, di, &s, &t, pt) != 1) continue;
        if (!(std::fabs(s) < 2.0 || std::fabs(t) < 2.0)) continue;
        if (s > 0.0 && s < 1.05) {
            const double f = 0.75 * s;
            offset[2 * p] = uv[2 * p] + f * dp[0];
            offset[2 * p + 1] = uv[2 * p + 1] + f * dp[1];
            factors[p] *= f;
        }
        if (t > 0.0 && t < 1.05) {
            const double f = 0.75 * t;
            offset[2 * i] = uv[2 * i] + f * di[0];
            offset[2 * i + 1] = uv[2 * i + 1] + f * di[1];
            factors[i] *= f;
        }
    }
}

int untangle_offset_loop(const double *uv, double *offset, int count, double *factors)
{
    auto quarter = [&](int k) {
        pull_offset(uv + 2 * k, offset + 2 * k, 0.25);
        factors[k] *= 0.25;
    };
    for (int attempt = 0; attempt < 25; ++attempt) {
        int a = 0, b = 0;
        if (count < 4 || check_polygon_self_intersection(offset, count, &a, &b) != -1) return 0;
        if (a > b) std::swap(a, b);
        if (b - a <= 4) {
            for (int k = a; k <= b; ++k) quarter(k);
            quarter(b + 1 < count ? b + 1 : 0);
        } else if (a + (count - b) > 4) {
            for (int k = 0; k < count; ++k) quarter(k);
        } else {
            for (int k = 0; k <= a + 1 && k < count; ++k) quarter(k);
            for (int k = b; k < count; ++k) quarter(k);
        }
    }
    int a = 0, b = 0;
    return check_polygon_self_intersection(offset, count, &a, &b) == -1 ? -1 : 0;
}

int check_offset_loop(const double *uv, double *offset, int count, double *factors)
{
    int a = 0, b = 0;
    if (count >= 4 && check_polygon_self_intersection(uv, count, &a, &b) == -1) {
        print_progress_error("  Error = outer boundary self intersection\n");
        return -1;
    }
    limit_offsets_by_boundary(uv, offset, count, factors);
    limit_crossing_offset_rays(uv, offset, count, factors);
    if (untangle_offset_loop(uv, offset, count, factors) != 0) {
        print_progress_error("  Failure to create inner boundary which does not self-intersect\n");
        return -1;
    }
    return 0;
}

// ---- repairs between loops ---------------------------------------------------------------------------------

namespace {

bool segments_meet(const double *p, const double *q, const double *a, const double *b)
{
    if (!boxes_overlap(p, q, a, b)) return false;
    const double d[2] = {q[0] - p[0], q[1] - p[1]}, e[2] = {b[0] - a[0], b[1] - a[1]};
    double s = 0.0, t = 0.0, pt[2];
    return intersect_2d_lines_dir(p, d, a, e, &s, &t, pt) == 1 && s >= 0.0 && s <= 1.0 && t >= 0.0 && t <= 1.0;
}

void shrink_offsets_crossing_boundary(const double *uv, double *offset, Loop X, Loop Y, double *factors)
{
    bool found = true;
    for (int pass = 0; pass < 15 && found; ++pass) {
        found = false;
        for (int i = 0; i < X.count; ++i) {
            const int a = X.first + i, a1 = X.first + (i + 1) % X.count;
            for (int j = 0; j < Y.count; ++j) {
                const int b = Y.first + j, b1 = Y.first + (j + 1) % Y.count;
                if (!segments_meet(uv + 2 * a, uv + 2 * a1, offset + 2 * b, offset + 2 * b1)) continue;
                found = true;
                for (int k : {b, b1}) {
                    pull_offset(uv + 2 * k, offset + 2 * k, 0.25);
                    factors[k] /= 16.0;
                }
            }
        }
    }
}

// Cuts the offset rays of X back to 1 / limit of their distance to the
// closed polygon (the boundary or the offsets of Y).
void limit_offsets_by_other_polygon(const double *uv, double *offset, Loop X, Loop Y, const double *polygon,
                                    double limit, double *factors)
{
    for (int i = 0; i < X.count; ++i) {
        const int a = X.first + i;
        double best = limit + 0.01;
        for (int j = 0; j < Y.count; ++j) {
            const int b = Y.first + j, b1 = Y.first + (j + 1) % Y.count;
            double r = 0.0, s = 0.0;
            if (ray_meets(uv + 2 * a, offset + 2 * a, polygon + 2 * b, polygon + 2 * b1, &r, &s, best) && s >= 0.0 &&
                s <= 1.0 && r >= 0.0 && r < best)
                best = r;
        }
        if (best < limit) {
            pull_offset(uv + 2 * a, offset + 2 * a, best / limit);
            factors[a] *= best / limit;
        }
    }
}

void limit_offsets_by_other_boundary(const double *uv, double *offset, Loop X, Loop Y, double *factors)
{
    limit_offsets_by_other_polygon(uv, offset, X, Y, uv, 3.0, factors);
}

void limit_offsets_by_other_offsets(const double *uv, double *offset, Loop X, Loop Y, double *factors)
{
    limit_offsets_by_other_polygon(uv, offset, X, Y, offset, 2.0, factors);
}

}  // namespace

void separate_offset_loops(const double *uv, double *offset, int nloops, const int *loops, double *factors)
{
    for (int x = 0; x < nloops; ++x)
        for (int y = x + 1; y < nloops; ++y) {
            const Loop X{loops[2 * x], loops[2 * x + 1]}, Y{loops[2 * y], loops[2 * y + 1]};
            shrink_offsets_crossing_boundary(uv, offset, X, Y, factors);
            shrink_offsets_crossing_boundary(uv, offset, Y, X, factors);
            limit_offsets_by_other_boundary(uv, offset, X, Y, factors);
            limit_offsets_by_other_boundary(uv, offset, Y, X, factors);
            limit_offsets_by_other_offsets(uv, offset, X, Y, factors);
            limit_offsets_by_other_offsets(uv, offset, Y, X, factors);
        }
}

// ---- the offset boundary --------------------------------------------------------------------------------

int offset_face_boundary(Gco_data *gco_data, int surface, const double *uv, int L, const int *edge_starts,
                         int nedges, double *du, double *dv, double *offset)
{
    if (L < 1 || nedges < 1) return -1;
    // Work of the face, sized once: per edge its scales, per point its
    // factor, per loop its first point and count.
    std::vector<double> scales(2 * static_cast<size_t>(nedges)), factors(static_cast<size_t>(L), 1.0);
    std::vector<int> loops;
    double limits[4];
    if (get_boundary_uv_scales(gco_data, surface, uv, L, edge_starts, nedges, scales.data(), limits) != 0) return -1;
    const double g = 10.0 * std::min(*du * limits[0], *dv * limits[2]);
    if (*du * limits[1] * 4.0 > g && limits[1] > 0.0) {
        const double nu = g / (4.0 * limits[1]);
        *dv *= nu / *du;
        *du = nu;
    }
    if (*dv * limits[3] * 4.0 > g && limits[3] > 0.0) {
        const double nv = g / (4.0 * limits[3]);
        *du *= nv / *dv;
        *dv = nv;
    }
    for (int q = 0; q < nedges;) {
        // One loop: edges q .. e - 1, points first .. end - 1.
        int e = q + 1;
        while (e < nedges && edge_starts[e] > 0) ++e;
        const int first = std::abs(edge_starts[q]);
        const int end = e < nedges ? std::abs(edge_starts[e]) : L;
        const int count = end - first;
        if (count < 1) return -1;
        loops.push_back(first);
        loops.push_back(count);
        for (int k = q; k < e; ++k) {
            const int from = std::abs(edge_starts[k]), to = k + 1 < e ? std::abs(edge_starts[k + 1]) : end;
            const int next = k + 1 < e ? k + 1 : q;
            for (int i = from; i < to; ++i) {
                const double t = to > from ? static_cast<double>(i - from) / (to - from) : 0.0;
                const double su = scales[2 * k] + t * (scales[2 * next] - scales[2 * k]);
                const double sv = scales[2 * k + 1] + t * (scales[2 * next + 1] - scales[2 * k + 1]);
                const int a = i > first ? i - 1 : end - 1, c = i + 1 < end ? i + 1 : first;
                offset_boundary_point(uv + 2 * a, uv + 2 * i, uv + 2 * c, su, sv, g, offset + 2 * i);
            }
        }
        if (check_offset_loop(uv + 2 * first, offset + 2 * first, count, factors.data() + first) != 0) return -1;
        q = e;
    }
    separate_offset_loops(uv, offset, static_cast<int>(loops.size() / 2), loops.data(), factors.data());
    const double c = std::min(1.0, *std::min_element(factors.begin(), factors.end()));
    if (2.0 * c < 0.99) {
        *du *= 2.0 * c;
        *dv *= 2.0 * c;
    }
    for (int i = 0; i + 1 < L; ++i) {
        const double Du = std::fabs(offset[2 * i + 2] - offset[2 * i]), Dv = std::fabs(offset[2 * i + 3] - offset[2 * i + 1]);
        if (*du > Du && *dv > Dv) {
            if (Du > Dv) *du = 0.4 * Du;
            else *dv = 0.4 * Dv;
        }
    }
    return 0;
}
