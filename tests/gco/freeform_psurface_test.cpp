// The psurface record: creation by mode, copies by kind, and the boundary
// snapping of nearly equal control point coordinates.
#include "gco/gco.h"
#include "tests/support/progress_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Doubles = std::vector<double>;

// Points are laid out row by row with i running fastest, four doubles each: x, y, z and weight.
// net(4, 2) gives 32 doubles, and its last point (i = 3, j = 1) is 3, 1, 3, 2.
Doubles net(int ncols, int nrows)
{
    Doubles p;
    for (int j = 0; j < nrows; ++j)
        for (int i = 0; i < ncols; ++i) p.insert(p.end(), {double(i), double(j), double(i * j), 1.0 + j});
    return p;
}

TEST(PsurfaceCreate, ModesFillKnotsOnlyForNurbs)
{
    const Doubles p = net(4, 2);
    // The knot arrays hold ncols + degree - 1 values in u and the same form in v: 4 + 3 - 1 = 6
    // and 2 + 1 - 1 = 2.
    const double uk[6] = {0, 0, 0, 1, 1, 1}, vk[2] = {0, 1}, origin[3] = {7, 8, 9};
    Gco_psurface *n = create_psurface(GCO_CREATE_PSURFACE_N, 3, 1, 4, 2, p.data(), 2.5, uk, vk, origin, 1, 0, 1, 1, 0, 3, 1);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->type, 'n');
    EXPECT_EQ(Doubles(n->uknots, n->uknots + 6), Doubles(uk, uk + 6));
    EXPECT_EQ(Doubles(n->vknots, n->vknots + 2), Doubles(vk, vk + 2));
    EXPECT_EQ(n->extra_value, 2.5);
    EXPECT_EQ(n->origin[2], 9.0);
    // Four columns of four doubles make a row of 16, so rows[0] alone can be used to read all 32
    // doubles below.
    EXPECT_EQ(n->rows[1], n->rows[0] + 16);  // one block, row after row
    EXPECT_EQ(Doubles(n->rows[0], n->rows[0] + 32), p);
    // The trailing arguments 1, 0, 1, 1, 0, 3, 1 hold four ones; with flags of 0 or 1 the sum
    // reaches 4 only if all four are set.
    EXPECT_EQ(n->uniform_u + n->rational + n->uclosed + n->planar, 4);
    EXPECT_EQ(n->iges_type, 3);

    Gco_psurface *s = create_psurface(GCO_CREATE_PSURFACE_S, 3, 1, 4, 2, p.data(), 1.5);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->type, 's');
    EXPECT_EQ(s->uknots, nullptr);
    EXPECT_EQ(s->vknots, nullptr);
    EXPECT_EQ(s->extra_value, 1.5);

    Gco_psurface *d = create_psurface(GCO_CREATE_DEFAULT);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->type, 'z');
    // Two small numbers are packed into one check: degrees 3 and 1 give 31, and the 4 by 2 net
    // below gives 42.
    EXPECT_EQ(d->degree_u * 10 + d->degree_v, 31);
    EXPECT_EQ(d->ncols * 10 + d->nrows, 42);
    // 4 * 3 steps over three points, so these are y and z of the fourth point in the second row.
    EXPECT_EQ(d->rows[1][4 * 3 + 1], -1.0);
    EXPECT_EQ(d->rows[1][4 * 3 + 2], 1.0);

    std::string out = capture_stdout([&] {
        // A missing v knot array in this mode yields no record at all, while the unknown mode 803
        // below is reported but still returns a record of type 0, which the caller has to free.
        Gco_psurface *bad = create_psurface(GCO_CREATE_PSURFACE_N, 3, 1, 4, 2, p.data(), 0, uk, nullptr, origin);
        EXPECT_EQ(bad, nullptr);
        Gco_psurface *odd = create_psurface(803);
        ASSERT_NE(odd, nullptr);
        EXPECT_EQ(odd->type, 0);
        free_psurface(&odd);
    });
    EXPECT_EQ(out, "\n%GCO_ERR% 7 in Function [create_psurface]\n [NULL POINTER]\n"
                   "\n%GCO_ERR% 2 in Function [create_psurface]\n [BAD ARGUMENT SENT TO CREATELIB]\n");
    free_psurface(&n);
    free_psurface(&s);
    free_psurface(&d);
    EXPECT_EQ(n, nullptr);
}

TEST(PsurfaceCopy, NurbsKeepsFlagsOthersStartClean)
{
    const Doubles p = net(4, 2);
    const double uk[6] = {0, 0, 0, 1, 1, 1}, vk[2] = {0, 1}, origin[3] = {7, 8, 9};
    Gco_psurface *n = create_psurface(GCO_CREATE_PSURFACE_N, 3, 1, 4, 2, p.data(), 2.5, uk, vk, origin, 1, 1, 1, 1, 1, 3, 1);
    // These fields are not among the creation arguments, so they are set by hand to show that an
    // 'n' copy carries them.
    n->degenerate_codes = 6;
    n->reserved[0] = 11;
    n->reserved[1] = 12;
    // The cache comes from calloc because free_psurface releases it together with the record; the
    // copy must not share this pointer, or it would be left dangling.
    n->segment_data = static_cast<Gco_psurface_segment_data *>(std::calloc(1, sizeof(Gco_psurface_segment_data)));
    Gco_psurface *nc = copy_psurface(&n);
    ASSERT_NE(nc, nullptr);
    EXPECT_EQ(nc->degenerate_codes, 6);
    EXPECT_EQ(nc->reserved[0] * 100 + nc->reserved[1], 1112);
    EXPECT_EQ(nc->uclosed + nc->vclosed + nc->uniform_u + nc->uniform_v, 4);
    EXPECT_EQ(nc->extra_value, 2.5);
    EXPECT_EQ(nc->segment_data, nullptr);
    free_psurface(&n);  // with its cache; the copy is untouched
    EXPECT_EQ(Doubles(nc->rows[0], nc->rows[0] + 32), p);
    free_psurface(&nc);

    Gco_psurface *s = create_psurface(GCO_CREATE_PSURFACE_S, 3, 1, 4, 2, p.data(), 1.5);
    // Set after creation, the closed flag and the origin are dropped by the copy of an 's' record,
    // whereas extra_value is kept.
    s->uclosed = 1;
    s->origin[0] = 3;
    Gco_psurface *sc = copy_psurface(&s);
    ASSERT_NE(sc, nullptr);
    EXPECT_EQ(sc->uclosed, 0);
    EXPECT_EQ(sc->origin[0], 0.0);
    EXPECT_EQ(sc->extra_value, 1.5);
    free_psurface(&s);
    free_psurface(&sc);

    // A record without rows is still a valid source: its copy is a record without rows, not a null
    // pointer.
    Gco_psurface *empty = create_psurface(GCO_CREATE_EMPTY);
    Gco_psurface *ec = copy_psurface(&empty);
    ASSERT_NE(ec, nullptr);
    EXPECT_EQ(ec->rows, nullptr);
    free_psurface(&empty);
    free_psurface(&ec);

    Gco_psurface *none = nullptr;
    const std::string out = capture_stdout([&] {
        EXPECT_EQ(copy_psurface(&none), nullptr);
        free_psurface(&none);
    });
    EXPECT_EQ(out, "\n%GCO_ERR% 1 in Function [copy_psurface]\n [BAD OBJECT TYPE]\n"
                   "\n%GCO_ERR% 1 in Function [free_psurface]\n [BAD OBJECT TYPE]\n");
}

// ---- boundary snapping ---------------------------------------------------------------------

// A net whose x coordinates are given, y and z filled apart (so that they
// never snap), weights distinct.
Gco_psurface *net_with_x(int ncols, int nrows, const Doubles &x)
{
    // The + 1 keeps y and z away from zero, to which a corner can snap. Neighbouring weights
    // differ by 0.0001, less than the tolerance of 0.001 used below, so a snap that also treated
    // weights would show up.
    Doubles p;
    for (int j = 0; j < nrows; ++j)
        for (int i = 0; i < ncols; ++i) p.insert(p.end(), {x[j * ncols + i], 10.0 * i + 1, 10.0 * j + 1, 1.0 + 0.0001 * i});
    return create_psurface(GCO_CREATE_PSURFACE_S, 1, 1, ncols, nrows, p.data());
}

// The x values come out in the same row order that net_with_x takes, so they compare directly with
// a case's list.
Doubles x_of(const Gco_psurface *ps)
{
    Doubles x;
    for (int j = 0; j < ps->nrows; ++j)
        for (int i = 0; i < ps->ncols; ++i) x.push_back(ps->rows[j][4 * i]);
    return x;
}

TEST(PsurfaceSnap, BoundaryRunsAndCornersBecomeExact)
{
    // In the first case 0.0004 goes to 0 and 2.9995 to the last point's 3.0. In the third, 2.0004
    // is near 2.0 but not 3.0, so it takes 2.0. In the last, 0.001 lies exactly at the tolerance
    // and stays, so the comparison is strict.
    struct Case {
        const char *what;
        int ncols, nrows;
        Doubles before, after;
    } cases[] = {
        {"first row: corner to 0, trailing run to the last point", 5, 1,
         {0.0004, 1.0, 2.0, 2.9995, 3.0}, {0, 1.0, 2.0, 3.0, 3.0}},
        {"a run from the row start", 4, 2,
         {5.0, 5.0005, 7, 8,  //
          6.0, 6.0009, 6.0002, 9},
         {5.0, 5.0, 7, 8,  //
          6.0, 6.0, 6.0, 9}},
        {"far corner takes the first near reference", 2, 2,
         {1.0, 2.0,  //
          3.0, 2.0004},
         {1.0, 2.0,  //
          3.0, 2.0}},
        {"tolerance or more never moves", 3, 2,
         {0.001, 1.001, 2.0,  //
          5.0, 6.0, 7.0},
         {0.001, 1.001, 2.0,  //
          5.0, 6.0, 7.0}},
    };
    for (const Case &c : cases) {
        Gco_psurface *ps = net_with_x(c.ncols, c.nrows, c.before);
        ASSERT_NE(ps, nullptr);
        // The net is saved before the call because snapping changes the record in place.
        const Doubles before = Doubles(ps->rows[0], ps->rows[0] + 4 * c.ncols * c.nrows);
        snap_psurface_boundary(ps, 0.001);
        EXPECT_EQ(x_of(ps), c.after) << c.what;
        for (int k = 0; k < c.ncols * c.nrows; ++k) {
            EXPECT_EQ(ps->rows[0][4 * k + 1], before[4 * k + 1]) << c.what;  // y, z and w unchanged
            EXPECT_EQ(ps->rows[0][4 * k + 3], before[4 * k + 3]) << c.what;
        }
        free_psurface(&ps);
    }
}

TEST(PsurfaceSnap, MovingAPoleDropsTheCache)
{
    // The second point is 0.0002 from the first, so it moves, and a moved pole must release
    // segment data made for the old net.
    Gco_psurface *ps = net_with_x(3, 1, {0.0, 0.0002, 5.0});
    ps->segment_data = static_cast<Gco_psurface_segment_data *>(std::calloc(1, sizeof(Gco_psurface_segment_data)));
    snap_psurface_boundary(ps, 0.001);
    EXPECT_EQ(ps->segment_data, nullptr);
    EXPECT_EQ(ps->rows[0][4], 0.0);
    free_psurface(&ps);
}

}  // namespace
