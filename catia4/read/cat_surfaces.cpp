// The CATIA V4 surface decoder: a grid of polynomial patches (with its
// optional B-spline block) into one NURBS psurface, made exactly closed where
// its net closes, with collapsed boundaries where a boundary degenerates to a
// point, and marked when a boundary collapses only partly (the entity
// decoder turns the mark into the PDEGEN attribute, which the write leg's
// face repair reads).
//
// The patch table is walked once against lmat before anything is gathered.
#include "catia4/read/cat_freeform.h"

#include <climits>
#include <cmath>
#include <vector>

#include "catia4/read/cat_elements.h"
#include "catia4/read/cat_model.h"
#include "gco/dumps.h"
#include "geometry/patches.h"
#include "geometry/surface_query.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

// Positions in xmat count in slots of one real, and a slot holds four halfwords, so halfword h of
// slot p is read at 4 * p + h. Slot 0 carries the patch counts and the first patch begins at slot
// 4.
constexpr int PATCH_TABLE_SLOT = 4;
// Relative to the patch's own first slot: the first x coefficient of a patch at slot 4 is in slot
// 9.
constexpr int PATCH_COEFFICIENT_SLOT = 5;   // four slots between head and coefficients
constexpr int DEBUG_BLOCK = 19;
constexpr int DEBUG_NO_READ_ERROR = 200;

// Highest orders of the nu x nv patch grid; false when a patch does not lie
// inside the lmat slots or is malformed.
bool patch_table_orders(const double *xmat, int lmat, int nu, int nv, int *ku, int *kv)
{
    // Passing this walk is the precondition of get_srf_patch_coeffs, which follows the same sizes
    // and orders with no bounds test of its own.
    if (nu < 1 || nv < 1) return false;
    long long p = PATCH_TABLE_SLOT;
    *ku = 0;
    *kv = 0;
    const long long count = static_cast<long long>(nu) * nv;
    for (long long s = 0; s < count; ++s) {
        if (p < 0 || p >= lmat) return false;
        const int size = xmat_half(xmat, static_cast<int>(4 * p));
        const int a = xmat_half(xmat, static_cast<int>(4 * p + 1));
        const int b = xmat_half(xmat, static_cast<int>(4 * p + 2));
        if (a < 1 || b < 1) return false;
        // The x, y and z blocks hold a * b reals each, so a 4 x 4 patch needs 5 + 48 = 53 slots.
        const long long need = PATCH_COEFFICIENT_SLOT + 3LL * a * b;
        // The stored size may exceed the need, and the walk steps by the size. Since a size is at
        // least 8 here, the walk moves forward on every pass and runs out of lmat early when nu *
        // nv is far larger than the record.
        if (size < need || p + need > lmat) return false;
        if (a > *ku) *ku = a;
        if (b > *kv) *kv = b;
        p += size;
    }
    return true;
}

// Compares coordinate by coordinate, so the region is a cube of half side t and not a sphere. A
// NaN coordinate makes the points not near.
bool near_point(const double *a, const double *b, double t)
{
    return std::fabs(a[0] - b[0]) <= t && std::fabs(a[1] - b[1]) <= t && std::fabs(a[2] - b[2]) <= t;
}

void print_surface_block(int length, const double *block, const Bspline_part &u, const Bspline_part &v)
{
    print_progress_debug(" Length of B-Spline block LEN     %d\n", length);
    const Bspline_part *parts[2] = {&u, &v};
    const char *names[2] = {"U", "V"};
    const char *npt_text[2] = {" Number of control points U nptu   %d\n", " Number of control points V nptv   %d\n"};
    const char *deg_text[2] = {" Degree of the curve U      ndegu  %d\n", " Degree of the curve V      ndegv  %d\n"};
    // An irat of 3 is printed as polynomial, and other values as rational.
    const char *rat_text[2] = {" Rationality index U        iratu  %d %s form\n",
                               " Rationality index V        iratv  %d %s form\n"};
    const char *typ_text[2] = {" Type of knot sequence U    itypnu %d %s sequence\n",
                               " Type of knot sequence V    itypnv %d %s sequence\n"};
    const char *deb_text[2] = {" Starting Parameter U       udeb   %lf\n", " Starting Parameter V       vdeb   %lf\n"};
    const char *fin_text[2] = {" Ending Parameter U         ufin   %lf\n", " Ending Parameter V         vfin   %lf\n"};
    for (int d = 0; d < 2; ++d) {
        const Bspline_part &p = *parts[d];
        print_progress_debug(npt_text[d], p.npt);
        print_progress_debug(deg_text[d], p.ndeg);
        print_progress_debug(rat_text[d], p.irat, p.irat == 3 ? "Polynomial" : "Rational");
        print_progress_debug(typ_text[d], p.itype, p.itype == 1 ? "Uniform" : "Non-uniform");
        print_progress_debug(deb_text[d], p.start);
        print_progress_debug(fin_text[d], p.end);
        if (p.itype == 1) {
            print_progress_debug(" Knot vector not stored along %s\n", names[d]);
            continue;
        }
        print_progress_debug(" Knot vector along %s\n", names[d]);
        // A stored vector has npt + ndeg + 1 knots, starting five reals past the start of the
        // part: 8 knots for 4 points of degree 3.
        for (int i = 0; i <= p.npt + p.ndeg; ++i)
            print_progress_debug(" T(%d) %lf\n", i, bspline_block_real(block, p.at + 5 + i));
    }
}

// The knots of one direction from the block; 1 replaced, 0 counts differ,
// -1 the stored vector is not clamped.
int block_knots(const double *block, const Bspline_part &part, int npoints, int degree, double *knots)
{
    // The sum fixes the length of the knot vector, so a match also means that the copy below fits
    // the caller's array of npoints + degree - 1 knots.
    if (npoints + degree != part.npt + part.ndeg) return 0;
    // The GCO vector is two knots shorter than the stored one: 6 instead of 8 for 4 points of
    // degree 3.
    std::vector<double> stored, out(static_cast<size_t>(part.npt) + part.ndeg - 1);
    const double *T = decode_part_knots(block, part, stored);
    // The conversion writes to a scratch vector so that a refusal leaves the caller's computed
    // knots untouched.
    if (cat_knots_to_gco(part.ndeg, part.npt, part.start, part.end, T, out.data()) != 0) return -1;
    std::copy(out.begin(), out.end(), knots);
    return 1;
}

// Exact closure, collapsed boundaries and the partial-degeneracy mark.
void settle_closure_and_degeneracy(Gco_psurface *ps)
{
    // The tolerances are divided by the unit factor: with units of 10 the coarse test uses 0.001
    // and the fine one 0.0001. A factor that is not positive counts as 1.
    const double f = translator_options.units > 0.0 ? translator_options.units : 1.0;
    int uclosed = 0, vclosed = 0, cu = 0, cv = 0;
    double box[4], domain[4];
    // Closure and degeneracy are both measured on the net as decoded, before the closing step or a
    // collapse moves any points.
    check_psurface_closed(ps, 0.01 / f, &uclosed, &vclosed, box);
    check_psurface_degenerate(ps, 0.01 / f, &cu, &cv, domain);
    if (uclosed == 1 || vclosed == 1) make_psurface_closed(ps, uclosed == 1, vclosed == 1);
    ps->uclosed = static_cast<short>(uclosed);
    ps->vclosed = static_cast<short>(vclosed);
    // The codes stay cached from the coarse test, so this finds them again
    // as they were: sides flagged at 0.01 but not at 0.001 in both
    // directions then go through the side filter below as such a side in
    // one direction does, and the sides that fold back are collapsed.
    if (cu != 0 && cv != 0) check_psurface_degenerate(ps, 0.001 / f, &cu, &cv, domain);
    if (cu != 0 || cv != 0) {
        // Clearing the cached codes forces the next check to measure the sides again at the finer
        // tolerance; otherwise it would return the coarse result.
        ps->degenerate_codes = 0;
        int cu2 = 0, cv2 = 0;
        check_psurface_degenerate(ps, 0.001 / f, &cu2, &cv2, domain);
        // Sides that still collapse at the fine tolerance are collapsed outright, and the coarse
        // codes are then ignored. When none does, the coarse candidates must first pass the
        // filter, which may clear cu and cv.
        if (cu2 != 0 || cv2 != 0) {
            collapse_degenerate_psurface_edges(ps, cu2, cv2);
        } else {
            filter_degenerate_psurface_edges(ps, &cu, &cv);
            if (cu != 0 || cv != 0) collapse_degenerate_psurface_edges(ps, cu, cv);
        }
    }
    // Runs only when no whole side is left as collapsed, including when the filter has just
    // rejected the candidates. With the pdegen option set the search is skipped.
    if (cu == 0 && cv == 0 && !translator_options.pdegen) check_psurface_partial_degeneracy(ps, 1e-4 / f);
}

}  // namespace

// ---- patches ---------------------------------------------------------------------------------------

void get_srf_patch_coeffs(const double *xmat, int ku, int kv, int nu, int nv, double *X, double *Y, double *Z)
{
    // The record stores patches with the v index running fastest, while the output has u fastest.
    // With nu = 2 and nv = 3 the second stored patch is (i, j) = (0, 1) and goes to output patch 0
    // + 1 * 2 = 2.
    long long p = PATCH_TABLE_SLOT;
    const size_t patch = static_cast<size_t>(ku) * kv;
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j) {
            const int a_order = xmat_half(xmat, static_cast<int>(4 * p + 1));
            const int b_order = xmat_half(xmat, static_cast<int>(4 * p + 2));
            const long long block = static_cast<long long>(a_order) * b_order;
            const size_t base = (static_cast<size_t>(i) + static_cast<size_t>(j) * nu) * patch;
            for (int b = 0; b < kv; ++b)
                for (int a = 0; a < ku; ++a) {
                    const size_t at = base + static_cast<size_t>(b) * ku + a;
                    // A patch of lower order is padded with zero coefficients for the higher
                    // powers, which leaves its polynomial unchanged and gives all patches one
                    // size. With ku = 4, the coefficient (a, b) = (1, 1) of a 2 x 2 patch is read
                    // at offset 3 and written at offset 5.
                    if (a < a_order && b < b_order) {
                        const long long c = p + PATCH_COEFFICIENT_SLOT + static_cast<long long>(b) * a_order + a;
                        X[at] = xmat_real(xmat, static_cast<int>(c));
                        Y[at] = xmat_real(xmat, static_cast<int>(c + block));
                        Z[at] = xmat_real(xmat, static_cast<int>(c + 2 * block));
                    } else {
                        X[at] = Y[at] = Z[at] = 0.0;
                    }
                }
            p += xmat_half(xmat, static_cast<int>(4 * p));
        }
}

// Tensor form of the curve change of basis: along u for every power of v,
// then along v; the factors C(j, i) / C(n, i) as integer recurrences.
int patch_to_bezier(const double *X, const double *Y, const double *Z, int du, int dv, const double *origin,
                    double *points)
{
    const int ku = du + 1, kv = dv + 1;
    const double *c[3] = {X, Y, Z};
    // points first takes the u-converted coefficients: (alpha, b) at b ku + alpha.
    for (int b = 0; b < kv; ++b)
        for (int alpha = 0; alpha < ku; ++alpha) {
            // cj runs through C(alpha, a) and cn through C(du, a). For du = 3 and alpha = 2 the
            // factors are 1, 2/3 and 1/3. As a check, 1 + 2t + 3t^2 with du = 2 gives the control
            // values 1, 2 and 6.
            double sum[3] = {0.0, 0.0, 0.0}, cj = 1.0, cn = 1.0;
            for (int a = 0; a <= alpha; ++a) {
                const double f = cj / cn;
                for (int d = 0; d < 3; ++d)
                    sum[d] += f * (c[d][b * ku + a] - (a == 0 && b == 0 ? origin[d] : 0.0));
                cj = cj * (alpha - a) / (a + 1);
                cn = cn * (du - a) / (a + 1);
            }
            for (int d = 0; d < 3; ++d) points[3 * (b * ku + alpha) + d] = sum[d];
        }
    // Along v, in place from the highest beta down: each result needs only
    // the entries b <= beta of its column, which are still unconverted.
    for (int alpha = 0; alpha < ku; ++alpha)
        for (int beta = dv; beta >= 0; --beta) {
            // The same factors as along u, now with beta and dv. Going upwards in beta would
            // overwrite entries that the higher results still need.
            double sum[3] = {0.0, 0.0, 0.0}, cj = 1.0, cn = 1.0;
            for (int b = 0; b <= beta; ++b) {
                const double f = cj / cn;
                for (int d = 0; d < 3; ++d) sum[d] += f * points[3 * (b * ku + alpha) + d];
                cj = cj * (beta - b) / (b + 1);
                cn = cn * (dv - b) / (b + 1);
            }
            for (int d = 0; d < 3; ++d) points[3 * (beta * ku + alpha) + d] = sum[d];
        }
    return 0;
}

// Joins the separate Bezier patches into one net of (du * nu + 1) x (dv * nv + 1) points, u
// running fastest, with coordinates relative to origin. All patches must already be padded to the
// common degrees du and dv.
int poly_patches_to_bezier(int nu, int nv, int du, int dv, const double *X, const double *Y, const double *Z,
                           const double *origin, double *points, double *uknots, double *vknots)
{
    const int ku = du + 1, kv = dv + 1, ncols = du * nu + 1;
    const size_t patch = static_cast<size_t>(ku) * kv;
    std::vector<double> local(3 * patch);
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i) {
            const size_t base = (static_cast<size_t>(i) + static_cast<size_t>(j) * nu) * patch;
            patch_to_bezier(X + base, Y + base, Z + base, du, dv, origin, local.data());
            for (int b = 0; b < kv; ++b)
                for (int a = 0; a < ku; ++a) {
                    // Neighbouring patches share a boundary column or row, because i * du + du
                    // equals (i + 1) * du. The patch handled later overwrites the shared points,
                    // so a small gap between two patches is closed in favour of the later one.
                    const size_t to = static_cast<size_t>(j * dv + b) * ncols + static_cast<size_t>(i * du + a);
                    for (int d = 0; d < 3; ++d) points[3 * to + d] = local[3 * (static_cast<size_t>(b) * ku + a) + d];
                }
        }
    // Each integer from 0 to nu is repeated du times, which keeps every patch a Bezier span of its
    // own. For du = 3 and nu = 2 the knots are 0 0 0 1 1 1 2 2 2, nine for the 7 columns.
    int m = 0;
    for (int s = 0; s <= nu; ++s)
        for (int q = 0; q < du; ++q) uknots[m++] = s;
    m = 0;
    for (int s = 0; s <= nv; ++s)
        for (int q = 0; q < dv; ++q) vknots[m++] = s;
    return 0;
}

// ---- partial degeneracy ---------------------------------------------------------------------------------

void check_psurface_partial_degeneracy(Gco_psurface *ps, double x)
{
    if (!ps || ps->type != 'n' || !ps->rows) return;
    // The old mark is dropped first, so the result depends on the present net alone. A surface
    // that is not NURBS or has no rows returns before this and keeps its mark.
    ps->pdegen = 0;
    const int nr = ps->nrows, nc = ps->ncols, du = ps->degree_u, dv = ps->degree_v;
    if (nr < 1 || nc < 1) return;
    // A control point takes four doubles, of which near_point compares the first three; the weight
    // is not looked at.
    auto P = [ps](int r, int c) { return ps->rows[r] + 4 * c; };
    // Each test: does the run of `count` points from (r0, c0) stepping
    // (dr, dc) lie near its anchor?
    auto run_near = [&](int ar, int ac, int r0, int c0, int dr, int dc, int count, double t) {
        for (int i = 0; i < count; ++i)
            if (!near_point(P(r0 + i * dr, c0 + i * dc), P(ar, ac), t)) return false;
        return true;
    };
    // More than one span is required in the direction of the run. With exactly dv + 1 rows the run
    // would cover the whole side, which is a full collapse and not a partial one.
    const bool rows_ok = nr > dv + 1, cols_ok = nc > du + 1;
    struct Test {
        bool applies;
        int ar, ac, r0, c0, dr, dc, count;
        bool strip;   // decided by the strip test (else 6 directly)
        const char *text;
        int number;
    };
    // Each of the four corners is tried along both of its sides. With dv = 3 and 7 rows, the first
    // test compares rows 1, 2 and 3 of column 0 with row 0. Order matters: a test without the
    // strip flag is reached only after the test at the opposite end of the same strip did not mark
    // the surface, so it can go directly to 6.
    const Test tests[8] = {
        {rows_ok, 0, 0, 1, 0, 1, 0, dv, true, "   Row %d : u0 == 1, n0 = 0\n", 1},
        {rows_ok, nr - 1, 0, nr - 2, 0, -1, 0, dv, true, "   Row %d : u0 == 1, n0 = psurf->numV - 1\n", nr - 2},
        {rows_ok, 0, nc - 1, 1, nc - 1, 1, 0, dv, false, "   Row %d : u1 = psurf->numU - 1, n0 = 0\n", 1},
        {rows_ok, nr - 1, nc - 1, nr - 2, nc - 1, -1, 0, dv, false,
         "   Row %d : u1 = psurf->numU - 1, n0 = psurf->numV - 1\n", nr - 2},
        {cols_ok, 0, 0, 0, 1, 0, 1, du, true, "   Col %d : v0 = 1, n0 = 0\n", 1},
        {cols_ok, 0, nc - 1, 0, nc - 2, 0, -1, du, true, "   Col %d : v0 = 1, n0 = psurf->numU - 1\n", nc - 2},
        {cols_ok, nr - 1, 0, nr - 1, 1, 0, 1, du, false, "   Col %d : v0 = psurf->numV - 1, n0 = 0\n", 1},
        {cols_ok, nr - 1, nc - 1, nr - 1, nc - 2, 0, -1, du, false,
         "   Col %d : v0 = psurf->numV - 1, n0 = psurf->numU - 1 : Col %d\n", nc - 2},
    };
    // The first corner that collapses decides the mark, and the remaining tests are skipped.
    for (int k = 0; k < 8 && ps->pdegen == 0; ++k) {
        const Test &t = tests[k];
        if (!t.applies || !run_near(t.ar, t.ac, t.r0, t.c0, t.dr, t.dc, t.count, x)) continue;
        int code = 6;
        if (t.strip) {
            // The same collapse across the whole boundary strip.
            bool strip = true;
            if (t.dc == 0) {
                // The other columns are allowed 1.5 times the tolerance of the corner run, each
                // measured against its own point in the anchor row. Code 5 means that the end span
                // collapses at every column, 6 that it does so only at the corner.
                for (int c = 1; c < nc && strip; ++c) strip = run_near(t.ar, c, t.r0, c, t.dr, 0, t.count, 1.5 * x);
            } else {
                for (int r = 1; r < nr && strip; ++r) strip = run_near(r, t.ac, r, t.c0, 0, t.dc, t.count, 1.5 * x);
            }
            code = strip ? 5 : 6;
        }
        ps->pdegen = static_cast<short>(code);
        print_progress_error("Surface partial degeneracy Error\n");
        if (cat_debug_level > 0) {
            // The number is passed twice because the last text has two conversions; the other
            // texts ignore the extra argument.
            print_progress_debug(t.text, t.number, t.number);
            print_gco_psurface(ps);
        }
        // The mark is set at any debug level, but at level 200 it is not counted as a read error.
        if (cat_debug_level != DEBUG_NO_READ_ERROR) translator_options.read_errors = 1;
    }
}

// ---- the surface decoder ----------------------------------------------------------------------------------

int dr_cat_srf(int workspace, int element, const double *xmat, int lmat, Gco_psurface **psurface)
{
    // Returns 0 with *psurface set, or -1 with *psurface untouched. The slot of the first patch
    // head must exist before anything is read.
    if (lmat < PATCH_TABLE_SLOT + 1) return -1;
    std::vector<double> block;
    fetch_bspline_block(workspace, element, block);
    const int block_length = static_cast<int>(block.size());
    Bspline_part upart{}, vpart{};
    // The V part begins where the words of the U part end. If either part cannot be read the whole
    // block is dropped, and decoding goes on from the patches alone.
    if (block_length > 0 && (read_bspline_part(block.data(), block_length, 0, &upart) != 0 ||
                             read_bspline_part(block.data(), block_length, upart.words, &vpart) != 0))
        block.clear();
    const bool have_block = !block.empty();
    // A usable B-spline block asks for the joined surface even with the option off, since its
    // knots fit only a net with the matching number of points.
    const bool continuity = translator_options.cont != 0 || have_block;

    const int nu = xmat_half(xmat, 0), nv = xmat_half(xmat, 1);
    int ku = 0, kv = 0;
    if (!patch_table_orders(xmat, lmat, nu, nv, &ku, &kv)) return -1;
    const int du = ku - 1, dv = kv - 1;
    // Neighbouring patches share a boundary, so three cubic patches along u give 3 * 3 + 1 = 10
    // columns. The products are formed in 64 bits, ahead of the limit test.
    const long long full_cols = static_cast<long long>(du) * nu + 1, full_rows = static_cast<long long>(dv) * nv + 1;
    // Patches of no degree make no surface, and a GCO surface counts its
    // control points in 16 bits.
    if (du < 1 || dv < 1 || full_cols > SHRT_MAX || full_rows > SHRT_MAX) return -1;
    // The origin is the constant term of the first patch, its point at u = v = 0. For a 4 x 4
    // first patch x, y and z come from slots 9, 25 and 41.
    const int k1u = xmat_half(xmat, 4 * PATCH_TABLE_SLOT + 1), k1v = xmat_half(xmat, 4 * PATCH_TABLE_SLOT + 2);
    const int first_patch = PATCH_TABLE_SLOT + PATCH_COEFFICIENT_SLOT;
    double origin[3] = {xmat_real(xmat, first_patch), xmat_real(xmat, first_patch + k1u * k1v),
                        xmat_real(xmat, first_patch + 2 * k1u * k1v)};

    std::vector<double> X, Y, Z, net, uknots, vknots, points4;
    const size_t coefficients = static_cast<size_t>(nu) * nv * ku * kv;
    const size_t npoints = static_cast<size_t>(full_cols * full_rows);
    // Every patch is padded to the highest orders, so a single patch of high order can make these
    // arrays much larger than the record. Running out of memory fails only this surface.
    try {
        X.assign(coefficients, 0.0);
        Y.assign(coefficients, 0.0);
        Z.assign(coefficients, 0.0);
        net.assign(3 * npoints, 0.0);
        uknots.assign(static_cast<size_t>(nu + 1) * du, 0.0);
        vknots.assign(static_cast<size_t>(nv + 1) * dv, 0.0);
        points4.assign(4 * npoints, 0.0);
    } catch (...) {
        print_progress_error("Error: Malloc failed for surface\n");
        return -1;
    }
    get_srf_patch_coeffs(xmat, ku, kv, nu, nv, X.data(), Y.data(), Z.data());

    int ncols = static_cast<int>(full_cols), nrows = static_cast<int>(full_rows);
    bool converted = false;
    // A single patch has no joint to smooth and goes directly to the Bezier form.
    if (continuity && static_cast<long long>(nu) * nv >= 2) {
        converted = poly_patches_to_bspline_surface(nu, nv, du, dv, X.data(), Y.data(), Z.data(), origin,
                                                    translator_options.cont_tol, &ncols, &nrows, net.data(),
                                                    uknots.data(), vknots.data()) == 0;
        if (!converted) {
            // The failed attempt received the counts and the origin as writable arguments, so they
            // are set again for the Bezier conversion. The net and knots need no reset, as that
            // conversion writes them completely.
            ncols = static_cast<int>(full_cols);
            nrows = static_cast<int>(full_rows);
            origin[0] = xmat_real(xmat, first_patch);
            origin[1] = xmat_real(xmat, first_patch + k1u * k1v);
            origin[2] = xmat_real(xmat, first_patch + 2 * k1u * k1v);
        }
    }
    if (!converted)
        poly_patches_to_bezier(nu, nv, du, dv, X.data(), Y.data(), Z.data(), origin, net.data(), uknots.data(),
                               vknots.data());

    if (have_block) {
        if (cat_debug_level == DEBUG_BLOCK) print_surface_block(block_length, block.data(), upart, vpart);
        // The block supplies only knots, never points. When the counts differ, the knots computed
        // with the net stay in place, and V is still tried.
        const int u = block_knots(block.data(), upart, ncols, du, uknots.data());
        if (u == 0) {
            print_progress_warn("Warning: Unable to calculate correct U control polygon\n");
            print_progress_warn("         to use the associated knot sequence\n");
        }
        // A U vector that is not clamped ends the use of the block: V is not tried, and both
        // computed vectors stand.
        if (u < 0) {
            print_progress_warn("Warning: : Non standard knot sequence found for U bspline\n");
        } else {
            const int v = block_knots(block.data(), vpart, nrows, dv, vknots.data());
            if (v == 0) {
                print_progress_warn("Warning: Unable to calculate correct V control polygon\n");
                print_progress_warn("         and use the associated knot sequence\n");
            } else if (v < 0) {
                print_progress_warn("Warning: : Non standard knot sequence found for V bspline\n");
            }
        }
    }

    // The patches are polynomial, so each point gets weight 1, whatever rationality index the
    // block carries.
    for (int i = 0; i < ncols * nrows; ++i) {
        for (int d = 0; d < 3; ++d) points4[4 * i + d] = net[3 * i + d];
        points4[4 * i + 3] = 1.0;
    }
    // The Bezier net is relative to origin, so the origin has to be handed over together with the
    // points.
    Gco_psurface *ps = create_psurface(GCO_CREATE_PSURFACE_N, du, dv, ncols, nrows, points4.data(), 0.0, uknots.data(),
                                       vknots.data(), origin, 0, 0, 0, 0, 0, 0, 0);
    if (!ps) return -1;
    // Settling works on the finished surface in place, so closure flags, collapsed sides and the
    // partial mark are all set before the caller receives it.
    settle_closure_and_degeneracy(ps);
    if (have_block && cat_debug_level == DEBUG_BLOCK) print_gco_psurface(ps);
    *psurface = ps;
    return 0;
}
