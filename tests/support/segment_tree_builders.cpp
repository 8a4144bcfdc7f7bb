// Segment trees of strings and pcurves for the close-approach tests.
#include "tests/support/segment_tree_builders.h"

#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/curves.h"

#include <cstdlib>

namespace {

// Zeroed memory leaves each piece's hit and sub null, which collect() relies on. The tree keeps
// the curve's address and not a copy. If either allocation fails, both are released, free()
// accepting null.
Curve_segment_tree *new_tree(void *curve, int type, int count)
{
    auto *t = static_cast<Curve_segment_tree *>(std::calloc(1, sizeof(Curve_segment_tree)));
    auto *s = static_cast<Curve_segment *>(std::calloc(count, sizeof(Curve_segment)));
    if (!t || !s) {
        std::free(t);
        std::free(s);
        return nullptr;
    }
    t->curve = curve;
    t->type = type;
    t->count = count;
    t->segments = s;
    return t;
}

// a and b each hold a point in 0..2 and its derivative in 3..5.
void set_piece(Curve_segment &s, double t0, double t1, const double *a, const double *b, bool hermite)
{
    s.level = 1;
    s.span = -1;
    s.t0 = t0;
    s.t1 = t1;
    for (int c = 0; c < 3; ++c) {
        s.P0[c] = a[c];
        s.D0[c] = a[3 + c];
        s.P1[c] = b[c];
        s.D1[c] = b[3 + c];
        double lo = a[c] < b[c] ? a[c] : b[c], hi = a[c] < b[c] ? b[c] : a[c];
        if (hermite) {
            // The inner control points of the cubic through the end data lie a third of the
            // parameter length along the derivatives, and the cubic stays within the hull of its
            // four points. From 0 to 0 over t 0..1 with derivatives 3 and -3, both are 1, so the
            // box reaches 1 where the ends alone give 0.
            const double w = (t1 - t0) / 3.0, h0 = a[c] + w * a[3 + c], h1 = b[c] - w * b[3 + c];
            for (double h : {h0, h1}) {
                if (h < lo) lo = h;
                if (h > hi) hi = h;
            }
        }
        s.box_min[c] = lo;
        s.box_max[c] = hi;
    }
}

// Depth first: a piece's own record comes before those of its child tree, and a null child ends
// the descent.
void collect(const Curve_segment_tree *tree, std::vector<const Segment_intersection *> &out)
{
    if (!tree) return;
    for (int i = 0; i < tree->count; ++i) {
        if (tree->segments[i].hit) out.push_back(tree->segments[i].hit);
        collect(tree->segments[i].sub, out);
    }
}

}  // namespace

Curve_segment_tree *make_string_segment_tree(Gco_string *string)
{
    if (!string || string->nsections < 1 || string->sections[0].npoints < 2) return nullptr;
    const int legs = string->sections[0].npoints - 1;
    Curve_segment_tree *t = new_tree(string, GCO_STRING, legs);
    if (!t) return nullptr;
    for (int k = 0; k < legs; ++k) {
        const double params[2] = {double(k), double(k + 1)};
        // Two parameters, each with a point and a derivative: the end's values start at S + 6.
        double S[12];
        eval_string_derivs(string, 2, params, 0, S);
        // A leg's derivative is constant: the end takes the leg's own.
        for (int c = 0; c < 3; ++c) S[9 + c] = S[3 + c];
        set_piece(t->segments[k], params[0], params[1], S, S + 6, false);
    }
    return t;
}

Curve_segment_tree *make_pcurve_segment_tree(Gco_pcurve *pcurve, int count)
{
    double lo, hi;
    if (count < 1 || get_pcurve_extents(pcurve, &lo, &hi) != 0) return nullptr;
    Curve_segment_tree *t = new_tree(pcurve, GCO_PCURVE, count);
    if (!t) return nullptr;
    for (int k = 0; k < count; ++k) {
        // The last piece takes hi itself, so that rounding cannot leave the range short. For 0..1
        // in 4 pieces, piece 1 is 0.25..0.5.
        const double params[2] = {lo + (hi - lo) * k / count, k + 1 == count ? hi : lo + (hi - lo) * (k + 1) / count};
        double S[12];
        if (eval_pcurve_derivs_by_kind(pcurve, 2, params, 0, S) != 0) {
            // The pieces filled so far go with the tree; no partial tree is returned.
            free_curve_segment_tree(t);
            return nullptr;
        }
        set_piece(t->segments[k], params[0], params[1], S, S + 6, true);
    }
    return t;
}

std::vector<const Segment_intersection *> collect_segment_records(const Curve_segment_tree *tree)
{
    std::vector<const Segment_intersection *> out;
    collect(tree, out);
    return out;
}
