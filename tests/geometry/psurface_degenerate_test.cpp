// Closure, exact closing, collapse of degenerate sides and the filter that
// keeps real short boundaries of psurface nets.
#include "gco/gco.h"
#include "geometry/patches.h"
#include "tests/support/surface_builders.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A net of nrows x ncols points from a function of (row, column).
template <typename F>
Gco_psurface *make_net(int ncols, int nrows, F f)
{
    std::vector<double> xyz;
    for (int i = 0; i < nrows; ++i)
        for (int j = 0; j < ncols; ++j) {
            double p[3];
            f(i, j, p);
            xyz.insert(xyz.end(), p, p + 3);
        }
    return make_polynomial_psurface(ncols > 3 ? 3 : ncols - 1, nrows > 3 ? 3 : nrows - 1, ncols, nrows, xyz);
}

double *P(Gco_psurface *ps, int i, int j) { return ps->rows[i] + 4 * j; }

TEST(PsurfaceClosure, ClosedWhenEndsMeetAndTheLineIsNotShrunk)
{
    const double gap = 0.005;   // within the tolerance 0.01
    struct Case {
        const char *name;
        int ncols;
        double spread;   // how far interior points leave the first
        int stored_u;
        int uclosed, vclosed;
    } cases[] = {
        {"ring", 5, 1.0, 0, 1, 0},
        // Interior points within ten times the end gap: a shrunk row, no seam.
        {"shrunk rows", 5, 0.01, 0, 0, 0},
        {"two columns never close", 2, 1.0, 0, 0, 0},
        {"stored flag answers at once", 5, 0.0, 1, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Gco_psurface *ps = make_net(c.ncols, 3, [&](int i, int j, double *p) {
            const bool end = j == 0 || j == c.ncols - 1;
            p[0] = end ? (j == 0 ? 0.0 : gap) : c.spread * j;
            p[1] = end ? 0.0 : c.spread;
            p[2] = i;
        });
        ps->uclosed = static_cast<short>(c.stored_u);
        int u = -1, v = -1;
        double box[4];
        check_psurface_closed(ps, 0.01, &u, &v, box);
        EXPECT_EQ(u, c.uclosed);
        EXPECT_EQ(v, c.vclosed);
        EXPECT_EQ(ps->uclosed, c.uclosed);
        EXPECT_DOUBLE_EQ(box[2], ps->uknots[ps->ncols + ps->degree_u - 2]);
        make_psurface_closed(ps, u, v);
        if (u == 1 && c.stored_u == 0) {
            EXPECT_DOUBLE_EQ(P(ps, 1, c.ncols - 1)[0], 0.0);
        }
        free_psurface(&ps);
    }
}

TEST(PsurfaceCollapse, SidesAndCorners)
{
    // 3 rows x 4 columns, point (i, j) = (j, i, i * j).
    auto grid = [](int i, int j, double *p) {
        p[0] = j;
        p[1] = i;
        p[2] = i * j;
    };
    struct Case {
        const char *name;
        int ucode, vcode;
        double first_col_x;   // x of the first column afterwards
        double corner_y;      // y of P(0, 0) afterwards
        double untouched_z;   // z of P(1, 2)
    } cases[] = {
        {"first column", 1, 0, 0.0, 1.0, 2.0},
        // Column 0 (x 0, y 0 1 2) and row 0 (x 0 1 2 3, y 0): divisor 7.
        {"corner", 1, 1, 6.0 / 7.0, 3.0 / 7.0, 2.0},
        {"code 3 with a row", 3, 1, 0.0, 0.0, 2.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Gco_psurface *ps = make_net(4, 3, grid);
        collapse_degenerate_psurface_edges(ps, c.ucode, c.vcode);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(P(ps, i, 0)[0], c.first_col_x, 1e-15);
        EXPECT_NEAR(P(ps, 0, 0)[1], c.corner_y, 1e-15);
        EXPECT_NEAR(P(ps, 1, 2)[2], c.untouched_z, 1e-15);
        EXPECT_DOUBLE_EQ(P(ps, 0, 0)[3], 1.0);   // weights never move
        free_psurface(&ps);
    }
    // A linear direction of one span flagged at both ends stays.
    Gco_psurface *ps = make_net(2, 3, grid);
    ps->degree_u = 1;
    collapse_degenerate_psurface_edges(ps, 3, 0);
    EXPECT_DOUBLE_EQ(P(ps, 2, 1)[1], 2.0);
    free_psurface(&ps);
}

TEST(PsurfaceCollapse, FilterKeepsOnlyFoldedSides)
{
    // The first column is short; it runs beside the second column steadily,
    // or steps back and forth.
    struct Case {
        const char *name;
        double wiggle;
        int ucode;
    } cases[] = {{"steady", 0.0, 0}, {"folding", 1.0, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Gco_psurface *ps = make_net(3, 4, [&](int i, int j, double *p) {
            p[0] = j;
            p[1] = j == 0 ? 1e-3 * (i + (i == 2 ? -1.5 * c.wiggle : 0.0)) : i;
            p[2] = 0.0;
        });
        int u = 3, v = 0;
        filter_degenerate_psurface_edges(ps, &u, &v);
        // The last column is long and steady as well: 3 drops by 2 in any case.
        EXPECT_EQ(u, c.ucode);
        free_psurface(&ps);
    }
}

}  // namespace
