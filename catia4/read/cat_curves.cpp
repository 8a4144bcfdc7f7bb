// Polynomial segment chains of CATIA V4 curves and draw curves to NURBS
// pcurves: the limiting segments of a chain, the coefficient gathering, the
// exact power-to-Bezier change of basis, the piecewise Bezier conversion with
// chord-length knots, the CATIA knot descriptions, the element's B-spline
// block, and the two decoders. The continuity-optimised conversion is in
// cat_curve_continuity.cpp.
//
// The segment table comes from the file: it is walked once against lmat
// before anything is gathered, so that no later step can read past it.
#include "catia4/read/cat_freeform.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "catia4/read/cat_elements.h"
#include "catia4/read/cat_model.h"
#include "gco/dumps.h"
#include "geometry/curve_ops.h"
#include "gco/vector.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

constexpr int SEG_TABLE_SLOT = 4;
constexpr double LIMIT_TOL = 0.001;
constexpr int DEBUG_LIMITS = 8;
constexpr int DEBUG_BLOCK = 19;
constexpr int DEBUG_DCURVE_ARRAY = 4;
constexpr int DEBUG_DCURVE = 2;
// Fields of the B-spline block (bytes, then double words).
constexpr int BLOCK_NPT = 2;
constexpr int BLOCK_NDEG = 4;
constexpr int BLOCK_IRAT = 10;
constexpr int BLOCK_ITYPE = 16;
constexpr int BLOCK_START = 3;
constexpr int BLOCK_KNOTS = 5;

int half_at(const double *xmat, int lmat, long long h, int *value)
{
    if (h < 0 || h / 4 >= lmat) return -1;
    *value = xmat_half(xmat, static_cast<int>(h));
    return 0;
}

double length3(const double *a, const double *b)
{
    const double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

double unit_factor(void)
{
    return translator_options.units > 0.0 ? translator_options.units : 1.0;
}

// Slot of the head of segment `index` (from 0) of a validated table.
long long segment_head(const double *xmat, int index)
{
    long long p = SEG_TABLE_SLOT;
    for (int s = 0; s < index; ++s) p += xmat_half(xmat, static_cast<int>(4 * p));
    return p;
}

// |a1| + ... of the first and second coordinate of the segment at head p:
// the chord of the segment projected on them; 0 for a segment whose
// coefficients would lie past the array.
void chord_sums(const double *xmat, int lmat, long long p, int coefficient_slot, double *sx, double *sy)
{
    *sx = 0.0;
    *sy = 0.0;
    if (p < 0 || 4 * p + 1 >= 4LL * lmat) return;
    const int k = xmat_half(xmat, static_cast<int>(4 * p + 1));
    const long long x = p + coefficient_slot, y = x + k;
    if (k < 1 || y + k > lmat) return;
    for (int i = 1; i < k; ++i) {
        *sx += xmat_real(xmat, static_cast<int>(x + i));
        *sy += xmat_real(xmat, static_cast<int>(y + i));
    }
}

// A B-spline block's 16-bit field and real.
int block_half(const unsigned char *b, int offset)
{
    return static_cast<int16_t>(static_cast<uint16_t>((b[offset] << 8) | b[offset + 1]));
}

}  // namespace

// ---- the segment table ---------------------------------------------------------------------------

int crv_seg_table_order(const double *xmat, int lmat, int nseg, int ncoord, int coefficient_slot)
{
    if (nseg < 1) return -1;
    long long p = SEG_TABLE_SLOT;
    int highest = 0;
    for (int s = 0; s < nseg; ++s) {
        int size = 0, k = 0;
        if (half_at(xmat, lmat, 4 * p, &size) != 0 || half_at(xmat, lmat, 4 * p + 1, &k) != 0) return -1;
        const long long need = static_cast<long long>(coefficient_slot) + static_cast<long long>(ncoord) * k;
        if (k < 1 || size < need || p + need > lmat) return -1;
        if (k > highest) highest = k;
        p += size;
    }
    return highest;
}

int get_crv_seg_limits_at(const double *xmat, int lmat, int nseg, int coefficient_slot, int *first, int *last,
                          double *t0, double *t1)
{
    const int f = xmat_half(xmat, 0), l = xmat_half(xmat, 1);
    *t0 = xmat_real(xmat, 1);
    *t1 = xmat_real(xmat, 2);
    if (cat_debug_level == DEBUG_LIMITS) print_progress_debug("%d %d %g %g\n", f, l, *t0, *t1);
    if (f == 1 && l == nseg && *t0 == 0.0 && *t1 == 1.0) {
        *first = -1;
        *last = nseg;
        return 0;
    }
    *first = f - 2;
    *last = l;
    if (std::fabs(1.0 - *t0) < LIMIT_TOL && *last - *first > 2 && f >= 1 && f <= nseg) {
        double sx = 0.0, sy = 0.0;
        chord_sums(xmat, lmat, segment_head(xmat, f - 1), coefficient_slot, &sx, &sy);
        if (std::fabs(1.0 - *t0) * (std::fabs(sx) + std::fabs(sy)) < LIMIT_TOL) {
            *t0 = 0.0;
            *first += 1;
        }
    }
    if (std::fabs(*t1) < LIMIT_TOL && nseg > 0 && *last - *first > 2) {
        // A last segment past the table (a range over the seam) is the copy
        // of segment last - 1 - nseg: the walk goes to that segment and the
        // whole turns count as walked. Walking on past the table's end would
        // stop one segment short there (the array ends with the table) and
        // lose the last table segment and every wrapped one.
        const int turns = (*last - 1) / nseg * nseg;
        long long p = SEG_TABLE_SLOT;
        int walked = 0;
        bool early = false;
        for (; walked < *last - 1 - turns; ++walked) {
            const long long next = p + xmat_half(xmat, static_cast<int>(4 * p));
            if (next >= lmat) {
                early = true;
                break;
            }
            p = next;
        }
        if (early) {
            *last = turns + walked;
            *t1 = 1.0;
        }
        if (std::fabs(*t1) < LIMIT_TOL) {
            double sx = 0.0, sy = 0.0;
            chord_sums(xmat, lmat, p, coefficient_slot, &sx, &sy);
            if (std::fabs(*t1) * (std::fabs(sx) + std::fabs(sy)) < LIMIT_TOL) {
                *t1 = 1.0;
                *last -= 1;
            }
        }
    }
    return 1;
}

int get_crv_seg_limits(const double *xmat, int lmat, int nseg, int *first, int *last, double *t0, double *t1)
{
    return get_crv_seg_limits_at(xmat, lmat, nseg, 1, first, last, t0, t1);
}

namespace {

void gather_coefficients(const double *xmat, int k, int nseg, int ncoord, double *X, double *Y, double *Z)
{
    long long p = SEG_TABLE_SLOT;
    double *out[3] = {X, Y, Z};
    for (int s = 0; s < nseg; ++s) {
        const int kk = xmat_half(xmat, static_cast<int>(4 * p + 1));
        for (int c = 0; c < 3; ++c) {
            double *o = out[c] + static_cast<size_t>(s) * k;
            for (int i = 0; i < k; ++i)
                o[i] = (c < ncoord && i < kk) ? xmat_real(xmat, static_cast<int>(p + 1 + c * kk + i)) : 0.0;
        }
        p += xmat_half(xmat, static_cast<int>(4 * p));
    }
}

}  // namespace

void get_crv_seg_coeffs(const double *xmat, int k, int nseg, double *X, double *Y, double *Z)
{
    gather_coefficients(xmat, k, nseg, 3, X, Y, Z);
}

void get_dcrv_seg_coeffs(const double *xmat, int k, int nseg, double *X, double *Y, double *Z)
{
    gather_coefficients(xmat, k, nseg, 2, X, Y, Z);
}

// ---- power basis to Bezier ---------------------------------------------------------------------------

// P_j = sum over i <= j of C(j, i) / C(n, i) a_i; the binomials run as
// integer recurrences in doubles, exact far beyond any stored order.
void power_to_bezier(const double *cx, const double *cy, const double *cz, int n, const double *origin,
                     double *points)
{
    const double *c[3] = {cx, cy, cz};
    for (int j = 0; j <= n; ++j) {
        double sum[3] = {0.0, 0.0, 0.0};
        double cj = 1.0, cn = 1.0;   // C(j, i) and C(n, i)
        for (int i = 0; i <= j; ++i) {
            const double f = cj / cn;
            for (int a = 0; a < 3; ++a) sum[a] += f * (i == 0 ? c[a][0] - origin[a] : c[a][i]);
            cj = cj * (j - i) / (i + 1);
            cn = cn * (n - i) / (i + 1);
        }
        for (int a = 0; a < 3; ++a) points[3 * j + a] = sum[a];
    }
}

// ---- piecewise Bezier conversion ----------------------------------------------------------------------

double joint_knot_span(double h_previous, double first_leg, double last_leg_previous)
{
    if (!(last_leg_previous > 1e-6)) return 1.0;
    const double h = h_previous * first_leg / last_leg_previous;
    // A segment that starts at rest has no speed to carry over: the ratio
    // would give it no span, its joint knot 2n times over and a curve that
    // loses the segment. It keeps the span before it, as the continuity
    // conversion keeps equal spans where it finds no ratio.
    return h > 0.0 ? h : h_previous;
}

int poly_segs_to_bezier(int nseg, int n, const double *X, const double *Y, const double *Z, double *t0, double *t1,
                        int first, int last, int *npoints, double *points, double *origin, double *knots)
{
    const int k = n + 1;
    origin[0] = X[0];
    origin[1] = Y[0];
    origin[2] = Z[0];
    for (int i = 0; i < n; ++i) knots[i] = 0.0;
    int p = 0, m = n;
    double h = 0.0, ll_previous = 0.0;
    const double units = unit_factor();
    for (int i = 0; i < nseg; ++i) {
        double *P = points + 3 * static_cast<size_t>(p);
        power_to_bezier(X + static_cast<size_t>(i) * k, Y + static_cast<size_t>(i) * k, Z + static_cast<size_t>(i) * k,
                        n, origin, P);
        const double lf = length3(P, P + 3);
        const double ll = length3(P + 3 * (n - 1), P + 3 * n);
        bool dropped = false;
        if (i == 0) {
            const double chord = length3(P, P + 3 * n);
            h = chord;
            if (chord * chord < 1e-6) h = ll * ll > 1e-6 ? n * ll : 1.0;
        } else {
            h = joint_knot_span(h, lf, ll_previous);
            // A tiny straight piece after a long leg is noise of the system
            // that wrote it: it goes, unless it bends away from the tangent.
            if (lf < 1e-4 * ll_previous) {
                double polygon = 0.0;
                for (int j = 1; j <= n; ++j) polygon += length3(P + 3 * (j - 1), P + 3 * j);
                if (polygon < 0.01 / units) {
                    dropped = true;
                    const double *before = P - 3;
                    for (int j = 1; j <= n && dropped; ++j) {
                        double foot[3], t = 0.0, distance = 0.0;
                        project_point_to_line(before, P, P + 3 * j, 3, foot, &t, &distance);
                        if (distance > 0.001 * units) dropped = false;
                    }
                }
            }
        }
        ll_previous = ll;
        const double K = knots[m - 1];
        if (i == first) *t0 = K + *t0 * h;
        if (i == last) *t1 = K + *t1 * h;
        for (int q = 0; q < n; ++q) knots[m + q] = knots[m + q - n] + h;
        if (!dropped) {
            p += n;
            m += n;
        }
    }
    *npoints = p + 1;
    return 0;
}

// ---- CATIA knot descriptions --------------------------------------------------------------------------

int cat_knots_to_gco(int p, int npt, double start, double end, const double *stored, double *out)
{
    if (p < 1 || npt < p + 1) return -1;
    const int count = npt + p - 1;
    if (stored) {
        const double low = stored[0], high = stored[npt + p];
        for (int i = 1; i <= p; ++i)
            if (!(std::fabs(stored[i] - low) <= 1e-5)) return -1;
        for (int i = npt; i <= npt + p - 1; ++i)
            if (!(std::fabs(stored[i] - high) <= 1e-5)) return -1;
        for (int i = 0; i < count; ++i) out[i] = stored[i + 1];
        return 0;
    }
    int m = 0;
    for (int i = 0; i < p; ++i) out[m++] = start;
    const int spans = npt - p;
    for (int j = 1; j <= spans - 1; ++j) out[m++] = start + j * (end - start) / spans;
    for (int i = 0; i < p; ++i) out[m++] = end;
    return 0;
}

// ---- the B-spline block ---------------------------------------------------------------------------------

void get_bspline_block(int workspace, int element, int *length, double *buffer, int *status)
{
    (void)workspace;
    int size = 0;
    unsigned char *data = get_elem_subrecord(get_elem_data_addr(element), 75, 1, &size, status);
    if (!data) {
        if (*status == 0) *status = CAT_IER_BROKEN;
        return;
    }
    if (size < 16) {
        std::free(data);
        *status = CAT_IER_BROKEN;
        return;
    }
    int own = block_half(data, 0);
    if (8LL * own > size) {
        // Small integers stored in the other byte order.
        for (int b = 0; b < 16; b += 2) {
            const unsigned char t = data[b];
            data[b] = data[b + 1];
            data[b + 1] = t;
        }
        own = block_half(data, 0);
    }
    // Only the sub-record's bytes exist: a block claiming more is not used.
    if (own < 1 || 8LL * own > size || own > *length) {
        std::free(data);
        *status = CAT_IER_BROKEN;
        return;
    }
    std::memcpy(buffer, data, 8 * static_cast<size_t>(own));
    std::free(data);
    *length = own;
    *status = 0;
}

// ---- block parts -----------------------------------------------------------------------------

double bspline_block_real(const double *block, int k)
{
    return decode_cat_double(block + k);
}

int read_bspline_part(const double *block, int length, int at, Bspline_part *part)
{
    if (at < 0 || at + BLOCK_KNOTS > length) return -1;
    const auto *b = reinterpret_cast<const unsigned char *>(block + at);
    part->npt = block_half(b, BLOCK_NPT);
    part->ndeg = block_half(b, BLOCK_NDEG);
    part->irat = block_half(b, BLOCK_IRAT);
    part->itype = block_half(b, BLOCK_ITYPE);
    part->start = bspline_block_real(block, at + BLOCK_START);
    part->end = bspline_block_real(block, at + BLOCK_START + 1);
    part->at = at;
    part->words = BLOCK_KNOTS;
    if (part->npt < 1 || part->ndeg < 1) return -1;
    if (part->itype != 1) {
        const long long count = static_cast<long long>(part->npt) + part->ndeg + 1;
        if (at + BLOCK_KNOTS + count > length) return -1;
        part->words += static_cast<int>(count);
    }
    return 0;
}

const double *decode_part_knots(const double *block, const Bspline_part &part, std::vector<double> &out)
{
    if (part.itype == 1) return nullptr;
    out.resize(static_cast<size_t>(part.npt) + part.ndeg + 1);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = bspline_block_real(block, part.at + BLOCK_KNOTS + static_cast<int>(i));
    return out.data();
}

void fetch_bspline_block(int workspace, int element, std::vector<double> &block)
{
    block.clear();
    if (workspace <= 0 || element <= 0) return;
    int length = 0, status = 0;
    get_bspline_block_len(&element, &length, &status);
    if (status != 0 || length <= 0) return;
    block.assign(static_cast<size_t>(length), 0.0);
    get_bspline_block(workspace, element, &length, block.data(), &status);
    if (status != 0) {
        block.clear();
        return;
    }
    block.resize(static_cast<size_t>(length));
}

namespace {

void print_curve_block(int length, const double *block, const Bspline_part &part)
{
    print_progress_debug("Debug: Length of B-Spline block LEN   %d\n", length);
    print_progress_debug("Debug: Number of control points npt   %d\n", part.npt);
    print_progress_debug("Debug: Degree of the curve      ndeg  %d\n", part.ndeg);
    print_progress_debug("Debug: Rationality index        irat  %d %s form\n", part.irat,
                         part.irat == 3 ? "Debug:Polynomial" : "Rational");
    print_progress_debug("Debug: Type of knot sequence    itype %d %s sequence\n", part.itype,
                         part.itype == 1 ? "Debug:Uniform" : "Non-uniform");
    print_progress_debug("Debug: Starting Parameter       vdeb  %lf\n", part.start);
    print_progress_debug("Debug: Ending Parameter         vfin  %lf\n", part.end);
    if (part.itype == 1) {
        print_progress_debug("Debug: Knot vector not stored\n");
        return;
    }
    print_progress_debug("Debug: Knot vector\n");
    for (int i = 0; i <= part.npt + part.ndeg; ++i)
        print_progress_debug("Debug: T(%d) %lf\n", i, bspline_block_real(block, BLOCK_KNOTS + i));
}

// Work arrays of one chain conversion, sized once per element.
struct Chain_work {
    std::vector<double> X, Y, Z, points, knots, points4;
};

// Sizes the work arrays for nseg segments of order k; the coefficient arrays
// are gathered by the caller.
void size_chain_work(Chain_work &w, int nseg, int k)
{
    const size_t coefficients = static_cast<size_t>(nseg) * k;
    w.X.assign(coefficients, 0.0);
    w.Y.assign(coefficients, 0.0);
    w.Z.assign(coefficients, 0.0);
    const int n = k - 1;
    w.points.assign(3 * (static_cast<size_t>(n) * nseg + 1), 0.0);
    w.knots.assign(static_cast<size_t>(n) * (nseg + 1), 0.0);
}

// Converts the chain by the continuity method when asked (falling back on
// the Bezier method), else by the Bezier method. 0, or -1.
int convert_chain(Chain_work &w, int nseg, int n, bool continuity, double *t0, double *t1, int first, int last,
                  int *npoints, double *origin)
{
    if (continuity) {
        double c0 = *t0, c1 = *t1;
        if (poly_segs_to_bspline(nseg, n, w.X.data(), w.Y.data(), w.Z.data(), &c0, &c1, first, last,
                                 translator_options.cont_tol, npoints, w.points.data(), origin, w.knots.data()) == 0) {
            *t0 = c0;
            *t1 = c1;
            return 0;
        }
    }
    return poly_segs_to_bezier(nseg, n, w.X.data(), w.Y.data(), w.Z.data(), t0, t1, first, last, npoints,
                               w.points.data(), origin, w.knots.data());
}

// The pcurve of the converted points (w = 1 added).
Gco_pcurve *make_chain_pcurve(Chain_work &w, int n, int npoints, const double *origin, int trim, double t0,
                              double t1)
{
    w.points4.resize(4 * static_cast<size_t>(npoints));
    for (int i = 0; i < npoints; ++i) {
        for (int a = 0; a < 3; ++a) w.points4[4 * i + a] = w.points[3 * i + a];
        w.points4[4 * i + 3] = 1.0;
    }
    const double extents[2] = {t0, t1};
    return create_pcurve(GCO_CREATE_PCURVE_N, n, npoints, w.points4.data(), w.knots.data(), origin, trim, extents,
                         0, 0, 0, 0, 0);
}

}  // namespace

// ---- the curve decoder ------------------------------------------------------------------------------------

int dr_cat_crv(int workspace, int element, const double *xmat, int lmat, Gco_pcurve **pcurve)
{
    if (lmat < SEG_TABLE_SLOT + 1) return -1;
    std::vector<double> block;
    fetch_bspline_block(workspace, element, block);
    const int block_length = static_cast<int>(block.size());
    Bspline_part part{};
    if (block_length > 0 && read_bspline_part(block.data(), block_length, 0, &part) != 0) block.clear();
    const bool have_block = !block.empty();
    const bool continuity = translator_options.cont != 0 || have_block;

    const int nseg = xmat_half(xmat, 12);
    const int k = crv_seg_table_order(xmat, lmat, nseg, 3, 1);
    const int n = k - 1;
    if (k < 2 || n > SHRT_MAX) return -1;

    int first = 0, last = 0;
    double t0 = 0.0, t1 = 0.0;
    const int limited = get_crv_seg_limits(xmat, lmat, nseg, &first, &last, &t0, &t1);
    int nseg_used = nseg;
    // A closed curve whose limits run over its seam takes copies of its
    // first segments; no further than one turn.
    if (limited && last >= nseg) {
        if (last > 2 * nseg) return -1;
        nseg_used = last;
    }
    first += 1;
    last -= 1;
    if (first < 0 || first >= nseg_used || last < first || last >= nseg_used) return -1;

    Chain_work w;
    size_chain_work(w, nseg_used, k);
    get_crv_seg_coeffs(xmat, k, nseg, w.X.data(), w.Y.data(), w.Z.data());
    for (int j = nseg; j < nseg_used; ++j) {
        const size_t to = static_cast<size_t>(j) * k, from = static_cast<size_t>(j - nseg) * k;
        for (int i = 0; i < k; ++i) {
            w.X[to + i] = w.X[from + i];
            w.Y[to + i] = w.Y[from + i];
            w.Z[to + i] = w.Z[from + i];
        }
    }

    int npoints = 0;
    double origin[3];
    if (convert_chain(w, nseg_used, n, continuity, &t0, &t1, first, last, &npoints, origin) != 0) return -1;

    int trim = limited;
    if (have_block) {
        if (cat_debug_level == DEBUG_BLOCK) print_curve_block(block_length, block.data(), part);
        if (npoints + n == part.npt + part.ndeg) {
            std::vector<double> stored;
            const double *T = decode_part_knots(block.data(), part, stored);
            std::vector<double> knots(static_cast<size_t>(part.npt) + part.ndeg - 1);
            if (cat_knots_to_gco(part.ndeg, part.npt, part.start, part.end, T, knots.data()) == 0) {
                std::copy(knots.begin(), knots.end(), w.knots.begin());
                trim = 1;
                t0 = part.start;
                t1 = part.end;
            } else {
                print_progress_warn("Warning: Non standard knot sequence found for bspline curve\n");
            }
        } else if (part.itype != 1) {
            print_progress_warn("Warning: Using optimised knot sequence for control polygon\n");
            print_progress_warn("         instead of associated knot sequence\n");
        }
    }

    Gco_pcurve *made = make_chain_pcurve(w, n, npoints, origin, trim, t0, t1);
    if (!made) return -1;
    int result = 0;
    if (nseg_used > nseg) {
        result = trim_pcurve(&made);
        if (result != 0) {
            // The caller stores no curve on failure, so none is left to leak.
            free_pcurve(&made);
            return result < 0 ? result : -1;
        }
    }
    if (have_block && cat_debug_level == DEBUG_BLOCK) print_gco_pcurve(made);
    *pcurve = made;
    return result;
}

// ---- the draw curve decoder ----------------------------------------------------------------------------------

int dr_cat_dcrv(const double *xmat, int lmat, Gco_pcurve **pcurve)
{
    if (lmat < SEG_TABLE_SLOT + 1) return -1;
    if (cat_debug_level == DEBUG_DCURVE_ARRAY) {
        print_progress_debug("Debug: in dr_cat_dcrv xmat->ddata = \n");
        for (int i = 0; i < 8 && i < lmat; ++i) print_progress_debug("\t%f\n", xmat_real(xmat, i));
        print_progress_debug("Debug: in dr_cat_dcrv xmat->sdata = \n");
        for (int h = 0; h < 20 && h / 4 < lmat; ++h) print_progress_debug("\t%d\n", xmat_half(xmat, h));
    }
    const int nseg = xmat_half(xmat, 12);
    const int k = crv_seg_table_order(xmat, lmat, nseg, 2, 1);
    const int n = k - 1;
    if (k < 2 || n > SHRT_MAX) return -1;

    const int f = xmat_half(xmat, 0), l = xmat_half(xmat, 1);
    double t0 = xmat_real(xmat, 1), t1 = xmat_real(xmat, 2);
    // Limits that name no segment of the table are a damaged curve.
    if (f < 1 || f > nseg || l < 1) return -1;
    int first = 0, last = nseg - 1, trim = 0;
    if (!(f == 1 && l == nseg && t0 == 0.0 && t1 == 1.0)) {
        trim = 1;
        first = f - 1;
        last = l - 1;
        if (std::fabs(1.0 - t0) < LIMIT_TOL) {
            t0 = 0.0;
            first += 1;
        }
        if (std::fabs(t1) < LIMIT_TOL) {
            t1 = 1.0;
            last -= 1;
        }
        if (last > nseg - 1) {
            last = nseg - first;
            first = 0;
            // From the first segment that names the segment past the end,
            // where the end limit would never be mapped: it is clamped
            // onto the last segment instead.
            if (last > nseg - 1) last = nseg - 1;
        }
    }
    // Limits that leave no segment between them name no curve.
    if (first > last) return -1;

    Chain_work w;
    size_chain_work(w, nseg, k);
    get_dcrv_seg_coeffs(xmat, k, nseg, w.X.data(), w.Y.data(), w.Z.data());
    int npoints = 0;
    double origin[3];
    if (convert_chain(w, nseg, n, translator_options.cont != 0, &t0, &t1, first, last, &npoints, origin) != 0)
        return -1;
    Gco_pcurve *made = make_chain_pcurve(w, n, npoints, origin, trim, t0, t1);
    if (!made) return -1;
    if (cat_debug_level == DEBUG_DCURVE) print_gco_pcurve(made);
    *pcurve = made;
    return 0;
}
