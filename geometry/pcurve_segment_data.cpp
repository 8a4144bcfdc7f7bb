// The evaluation cache of a pcurve: breakpoints at its distinct knots with
// the knot span of each, and samples (point with origin, first derivative)
// at the breakpoints and at subdivisions of the spans where the curve turns,
// is rational or has few spans. Projection and intersection start from these
// samples instead of evaluating the curve. Built once per pcurve and kept
// until the curve changes.
#include "geometry/curve_ops.h"

#include "gco/gco.h"
#include "geometry/bspline.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Breaks at a full-multiplicity knot sit just either side of it; the
// segment between those two crosses the knot and is never subdivided.
enum Break_kind { BREAK_KNOT = 0, BREAK_BEFORE = 1, BREAK_AFTER = 2 };

// Beyond this many breakpoints the spans are not subdivided.
constexpr int MAX_REFINED_BREAKS = 500;

struct Break_list {
    std::vector<double> params;
    std::vector<int> spans;
    std::vector<int> kinds;
    void reserve(int n)
    {
        params.reserve(n);
        spans.reserve(n);
        kinds.reserve(n);
    }
    void add(double t, int span, int kind)
    {
        params.push_back(t);
        spans.push_back(span);
        kinds.push_back(kind);
    }
};

// Breakpoints of a NURBS from its distinct knots. False when the knot
// vector has no span of length.
bool nurbs_breaks(const Gco_pcurve *pc, Break_list *out)
{
    const int p = pc->degree, nk = p + pc->npoints - 1;
    int k = 0;
    double *v = nullptr;
    int *m = nullptr;
    compress_knot_vector_fixed_tol(pc->knots, nk, &k, &v, &m);
    if (k < 2) {
        std::free(v);
        std::free(m);
        return false;
    }
    out->reserve(2 * k);
    int span = m[0] - p;
    out->add(v[0], span, BREAK_KNOT);
    for (int c = 1; c < k - 1; ++c) {
        if (m[c] < p) {
            span += m[c];
            out->add(v[c], span, BREAK_KNOT);
        } else {
            const double left = v[c] - v[c - 1], right = v[c + 1] - v[c];
            const double e = 0.001 * (right < left ? right : left);
            out->add(v[c] - e, span, BREAK_BEFORE);
            span += m[c];
            out->add(v[c] + e, span, BREAK_AFTER);
        }
    }
    out->add(v[k - 1], span, BREAK_KNOT);

    // An unclamped end: breaks whose span would lie before the first (after
    // the last) span that has all its control points get that span.
    if (m[0] < p) {
        int S = 0;
        for (int c = 0; c < k && S < p; ++c) S += m[c];
        for (int &s : out->spans) {
            if (s >= S - p) break;
            s = S - p;
        }
    }
    if (m[k - 1] < p) {
        int T = 0;
        for (int c = k - 1; c >= 0 && T < p; --c) T += m[c];
        const int last = nk - T - p;
        for (int i = static_cast<int>(out->spans.size()) - 1; i >= 0; --i) {
            if (out->spans[i] <= last) break;
            out->spans[i] = last;
        }
    }
    std::free(v);
    std::free(m);
    return true;
}

// Breakpoints of a uniform B-spline or Bezier: one per integer knot value.
bool uniform_breaks(const Gco_pcurve *pc, Break_list *out)
{
    int k = 0;
    double *v = nullptr;
    int *m = nullptr;
    if (make_uniform_distinct_knots(pc->degree, pc->npoints, &k, &v, &m) != 0) return false;
    out->reserve(k);
    for (int c = 0; c < k; ++c) out->add(v[c], c == k - 1 && c > 0 ? c - 1 : c, BREAK_KNOT);
    std::free(v);
    std::free(m);
    return k >= 2;
}

// Whether the segment between breaks c - 1 and c is subdivided, from the
// samples at its ends.
bool needs_subdivision(const Gco_pcurve *pc, const Break_list &b, const double *ptd, int c)
{
    const double *P0 = ptd + 6 * (c - 1), *T0 = P0 + 3, *P1 = ptd + 6 * c, *T1 = P1 + 3;
    const double h = b.params[c] - b.params[c - 1];
    const double d = (T0[0] * T1[0] + T0[1] * T1[1] + T0[2] * T1[2]) * h;
    const double s = (T0[0] * T0[0] + T0[1] * T0[1] + T0[2] * T0[2]) * h;
    const double q = (P1[0] - P0[0]) * T0[0] + (P1[1] - P0[1]) * T0[1] + (P1[2] - P0[2]) * T0[2];
    return d < 0.0 || q < 1e-6 || std::fabs(d + s) > std::fabs(pc->degree * q) || b.params.size() == 2 ||
           pc->rational == 1 || b.kinds[c - 1] == BREAK_AFTER ||
           b.kinds[c] == BREAK_BEFORE;
}

// A segment of a rational cubic between breaks on one or neighbouring knot
// spans is a cubic in homogeneous space on its whole length: the homogeneous
// sums at its two breaks give the samples inside it by Hermite interpolation,
// without a basis. Beyond 16 parts the weights are not tabled.
constexpr int MAX_HERMITE_PARTS = 16;

bool hermite_segment(const Break_list &b, int c, int parts)
{
    const int jump = b.spans[c] - b.spans[c - 1];
    return parts <= MAX_HERMITE_PARTS && jump >= 0 && jump <= 1;
}

// Weights of the end values and end derivatives at u = i / parts, then
// those of the derivative in u.
struct Hermite_weights {
    double w[MAX_HERMITE_PARTS][8];
    explicit Hermite_weights(int parts)
    {
        for (int i = 1; i < parts && i < MAX_HERMITE_PARTS; ++i) {
            const double u = static_cast<double>(i) / parts, u2 = u * u, u3 = u2 * u;
            const double v[8] = {2 * u3 - 3 * u2 + 1, u3 - 2 * u2 + u,     3 * u2 - 2 * u3, u3 - u2,
                                 6 * u2 - 6 * u,      3 * u2 - 4 * u + 1, 6 * u - 6 * u2,  3 * u2 - 2 * u};
            for (int k = 0; k < 8; ++k) w[i][k] = v[k];
        }
    }
};

// The parts - 1 samples inside segment c from the sums at its breaks.
void hermite_samples(const Gco_pcurve *pc, const Break_list &b, const std::vector<double> &hom, int c, int parts,
                     const Hermite_weights &hw, double *out)
{
    const double L = b.params[c] - b.params[c - 1], inv = 1.0 / L;
    const double *H0 = &hom[8 * (c - 1)], *H1 = &hom[8 * c];
    for (int i = 1; i < parts; ++i) {
        const double *w = hw.w[i];
        double H[8];
        for (int k = 0; k < 4; ++k) {
            H[k] = w[0] * H0[k] + w[1] * L * H0[4 + k] + w[2] * H1[k] + w[3] * L * H1[4 + k];
            H[4 + k] = (w[4] * H0[k] + w[6] * H1[k]) * inv + w[5] * H0[4 + k] + w[7] * H1[4 + k];
        }
        rational_sample_from_homogeneous(H, pc->origin, out + 6 * (i - 1));
    }
}

// The samples inside the subdivided segments, parts - 1 each in the order of
// extra: by hermite_samples where the segment allows, else on their span.
bool eval_extra_samples(Gco_pcurve *pc, const Break_list &b, const std::vector<char> &subdivide, int parts,
                        const std::vector<double> &hom, std::vector<double> &extra, std::vector<int> &extra_spans,
                        double *extra_ptd)
{
    const int nb = static_cast<int>(b.params.size());
    if (hom.empty())
        return eval_pcurve_span_derivs(pc, static_cast<int>(extra.size()), extra.data(), 0, extra_spans.data(), 1,
                                       extra_ptd) == 0;
    const Hermite_weights hw(parts);
    std::size_t e = 0;
    for (int c = 1; c < nb; ++c) {
        if (!subdivide[c]) continue;
        const int n = parts - 1;
        if (hermite_segment(b, c, parts))
            hermite_samples(pc, b, hom, c, parts, hw, extra_ptd + 6 * e);
        else if (eval_pcurve_span_derivs(pc, n, &extra[e], 0, &extra_spans[e], 1, extra_ptd + 6 * e) != 0)
            return false;
        e += n;
    }
    return true;
}

// Samples and their parameters straight in their final order when every
// subdivided segment takes hermite_samples: before each break the new
// parameters below it, then the break, then any new ones not below it (the
// order of merging the breaks with a list of all the new parameters).
void write_hermite_samples(const Gco_pcurve *pc, const Break_list &b, const std::vector<char> &subdivide, int parts,
                           const std::vector<double> &hom, const double *ptd, double *sample_params, double *samples)
{
    const int nb = static_cast<int>(b.params.size());
    const Hermite_weights hw(parts);
    int k = 0;
    for (int c = 0; c < nb; ++c) {
        if (c > 0 && subdivide[c]) {
            const double h = (b.params[c] - b.params[c - 1]) / parts;
            for (int i = 1; i < parts; ++i) sample_params[k + i - 1] = b.params[c - 1] + i * h;
            hermite_samples(pc, b, hom, c, parts, hw, samples + 6 * k);
            k += parts - 1;
        }
        sample_params[k] = b.params[c];
        std::memcpy(samples + 6 * k, ptd + 6 * c, 6 * sizeof(double));
        for (int j = k; j > 0 && c > 0 && subdivide[c] && sample_params[j - 1] >= b.params[c]; --j) {
            std::swap(sample_params[j - 1], sample_params[j]);
            for (int m = 0; m < 6; ++m) std::swap(samples[6 * (j - 1) + m], samples[6 * j + m]);
        }
        ++k;
    }
}

// Array copies in the library's storage, so that the cache's free routine
// can release them.
template <typename T> T *heap_copy(const std::vector<T> &v)
{
    T *p = static_cast<T *>(gco_malloc(sizeof(T) * (v.empty() ? 1 : v.size())));
    if (p)
        for (std::size_t i = 0; i < v.size(); ++i) p[i] = v[i];
    return p;
}

}  // namespace

int make_pcurve_segment_data(Gco_pcurve *pc)
{
    if (!pc) return -1;
    free_pcurve_segment_data(&pc->segment_data);
    auto *sd = static_cast<Gco_pcurve_segment_data *>(gco_calloc(1, sizeof(Gco_pcurve_segment_data)));
    if (!sd) return -1;
    pc->segment_data = sd;
    auto fail = [pc]() {
        free_pcurve_segment_data(&pc->segment_data);
        return -1;
    };
    if (!pc->points || !pc->knots || pc->degree < 1 || pc->npoints < pc->degree + 1) return fail();

    Break_list b;
    const bool made = pc->type == 'n' ? nurbs_breaks(pc, &b) : uniform_breaks(pc, &b);
    if (!made) return fail();
    // The premultiplied control points first: the samples are summed from them.
    if (pc->rational) {
        sd->weighted_points = static_cast<double *>(gco_malloc(sizeof(double) * 4 * pc->npoints));
        if (!sd->weighted_points) return fail();
        make_weighted_points(pc->points, pc->npoints, sd->weighted_points);
    }
    const int nb = static_cast<int>(b.params.size());
    double *ptd = static_cast<double *>(gco_malloc(sizeof(double) * 6 * nb));
    if (!ptd) return fail();
    // A rational cubic keeps the homogeneous sums at its breaks: they give the
    // samples inside its segments.
    std::vector<double> hom(pc->rational && pc->degree == 3 ? 8 * static_cast<std::size_t>(nb) : 0);
    if (!hom.empty() && eval_pcurve_span_derivs(pc, nb, b.params.data(), 0, b.spans.data(), 1, ptd, hom.data()) != 0)
        hom.clear();
    if (hom.empty() && eval_pcurve_span_derivs(pc, nb, b.params.data(), 0, b.spans.data(), 1, ptd) != 0) {
        std::free(ptd);
        return fail();
    }

    // Subdivision of the segments where a sample's tangent alone would mislead
    // a projection (decided once for segment c, read by the sample making);
    // the part count is fixed by the first such segment.
    std::vector<char> subdivide(nb, 0);
    int parts = 0, count = 0;
    for (int c = 1; nb <= MAX_REFINED_BREAKS && c < nb; ++c) {
        if (b.kinds[c - 1] == BREAK_BEFORE || b.kinds[c] == BREAK_AFTER || !needs_subdivision(pc, b, ptd, c))
            continue;
        subdivide[c] = 1;
        if (parts == 0) {
            const double *T0 = &ptd[6 * (c - 1) + 3], *T1 = &ptd[6 * c + 3];
            const double turn = T0[0] * T1[0] + T0[1] * T1[1] + T0[2] * T1[2];
            parts = (turn < 0.0 && pc->rational == 1) ? 8 : pc->degree > 3 ? pc->degree + 1 : 4;
        }
        ++count;
    }

    // Samples: the breaks merged with the subdivision points, or the breaks
    // themselves when nothing was added or the added ones cannot be evaluated.
    double *sample_params = nullptr, *samples = nullptr;
    int nsamples = nb;
    bool direct = count > 0 && !hom.empty();
    for (int c = 1; direct && c < nb; ++c) direct = !subdivide[c] || hermite_segment(b, c, parts);
    if (direct) {
        nsamples = nb + count * (parts - 1);
        sample_params = static_cast<double *>(gco_malloc(sizeof(double) * nsamples));
        samples = static_cast<double *>(gco_malloc(sizeof(double) * 6 * nsamples));
        if (sample_params && samples) write_hermite_samples(pc, b, subdivide, parts, hom, ptd, sample_params, samples);
    } else if (count > 0) {
        const std::size_t ne = static_cast<std::size_t>(count) * (parts - 1);
        std::vector<double> extra(ne);
        std::vector<int> extra_spans(ne);
        std::size_t e = 0;
        for (int c = 1; c < nb; ++c) {
            if (!subdivide[c]) continue;
            const double h = (b.params[c] - b.params[c - 1]) / parts;
            for (int i = 1; i < parts; ++i, ++e) {
                extra[e] = b.params[c - 1] + i * h;
                extra_spans[e] = b.spans[c - 1];
            }
        }
        double *extra_ptd = static_cast<double *>(std::malloc(sizeof(double) * 6 * ne));
        if (extra_ptd && eval_extra_samples(pc, b, subdivide, parts, hom, extra, extra_spans, extra_ptd)) {
            nsamples = nb + static_cast<int>(ne);
            sample_params = static_cast<double *>(gco_malloc(sizeof(double) * nsamples));
            samples = static_cast<double *>(gco_malloc(sizeof(double) * 6 * nsamples));
            if (sample_params && samples) {
                // Before each break the new parameters smaller than it, then
                // the break; the new ones left over come last.
                std::size_t j = 0, k = 0;
                auto take = [&](double t, const double *sample) {
                    sample_params[k] = t;
                    std::memcpy(samples + 6 * k, sample, 6 * sizeof(double));
                    ++k;
                };
                for (int i = 0; i < nb; ++i) {
                    for (; j < ne && extra[j] < b.params[i]; ++j) take(extra[j], &extra_ptd[6 * j]);
                    take(b.params[i], &ptd[6 * i]);
                }
                for (; j < ne; ++j) take(extra[j], &extra_ptd[6 * j]);
            }
        }
        std::free(extra_ptd);
    }

    sd->nbreaks = nb;
    sd->break_params = heap_copy(b.params);
    sd->break_index = heap_copy(b.spans);
    if (nsamples == nb) {
        sd->nsamples = nb;
        sd->sample_params = sd->break_params;
        sd->samples = ptd;
    } else {
        std::free(ptd);
        sd->nsamples = nsamples;
        sd->sample_params = sample_params;
        sd->samples = samples;
    }
    // Storage that ran out for the samples leaves no table at all (-1), as
    // for every other array, rather than the unrefined breaks: only an
    // evaluation of the added samples that fails keeps those (above).
    if (!sd->break_params || !sd->break_index || !sd->sample_params || !sd->samples) return fail();
    // Equal weights clear the rational flag at the first evaluation: such a
    // curve keeps no premultiplied points.
    if (!pc->rational && sd->weighted_points) {
        std::free(sd->weighted_points);
        sd->weighted_points = nullptr;
    }
    return 0;
}
