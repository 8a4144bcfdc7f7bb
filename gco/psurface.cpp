// The psurface entity (type 7): create by mode, deep copy, free, and the
// boundary snapping that makes nearly equal control point coordinates along
// the boundaries exactly equal, so that collapsed and axis-parallel
// boundaries are recognised exactly by the closure and degeneracy tests.
// Evaluation is in geometry/surface_eval.h.
#include "gco/gco.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

const char *const create_name = "create_psurface";

// Degrees and counts are stored in 16 bits and size the knot and point
// arrays: one that is not positive or does not fit makes no surface.
bool psurface_counts_ok(int degree_u, int degree_v, int ncols, int nrows)
{
    return degree_u >= 1 && degree_v >= 1 && ncols >= 1 && nrows >= 1 && degree_u <= INT16_MAX &&
           degree_v <= INT16_MAX && ncols <= INT16_MAX && nrows <= INT16_MAX;
}

// Releases what a psurface owns (rows share one point block), and the psurface.
void discard_psurface(Gco_psurface *ps)
{
    if (ps->rows) std::free(ps->rows[0]);
    std::free(ps->rows);
    std::free(ps->uknots);
    std::free(ps->vknots);
    free_psurface_segment_data(&ps->segment_data);
    std::free(ps);
}

Gco_psurface *fail(Gco_psurface *ps, int code)
{
    print_gco_error(code, create_name);
    discard_psurface(ps);
    return nullptr;
}

// Kind, degrees, counts, the control net in one block and extra_value.
Gco_psurface *fill_net(Gco_psurface *ps, char kind, int degree_u, int degree_v, int ncols, int nrows,
                       const double *points, double extra_value)
{
    ps->type = kind;
    ps->degree_u = static_cast<short>(degree_u);
    ps->degree_v = static_cast<short>(degree_v);
    ps->ncols = static_cast<short>(ncols);
    ps->nrows = static_cast<short>(nrows);
    if (!points) return fail(ps, GCO_ERR_NULL_POINTER);
    const std::size_t row_size = static_cast<std::size_t>(ncols) * 4;
    double **rows = static_cast<double **>(gco_calloc(nrows, sizeof(double *)));
    if (!rows) return fail(ps, GCO_ERR_MALLOC);
    ps->rows = rows;
    double *block = copy_double_array(points, row_size * nrows);
    if (!block) {
        std::free(rows);
        ps->rows = nullptr;
        return fail(ps, GCO_ERR_MALLOC);
    }
    for (int j = 0; j < nrows; ++j) rows[j] = block + row_size * j;
    ps->extra_value = extra_value;
    return ps;
}

}  // namespace

Gco_psurface *create_psurface(int mode, int degree_u, int degree_v, int ncols, int nrows, const double *points,
                              double extra_value, const double *uknots, const double *vknots,
                              const double *origin, int uniform_u, int uniform_v, int rational, int uclosed,
                              int vclosed, int iges_type, int planar)
{
    Gco_psurface *ps = static_cast<Gco_psurface *>(gco_calloc(1, sizeof(Gco_psurface)));
    if (!ps) {
        print_gco_error(GCO_ERR_MALLOC, create_name);
        return nullptr;
    }
    ps->gco_type = GCO_PSURFACE;
    const int16_t m16 = static_cast<int16_t>(mode);
    if (m16 == GCO_CREATE_PSURFACE_S || m16 == GCO_CREATE_PSURFACE_Z || m16 == GCO_CREATE_PSURFACE_N) {
        if (!psurface_counts_ok(degree_u, degree_v, ncols, nrows)) return fail(ps, GCO_ERR_BAD_CREATE);
        const char kind = m16 == GCO_CREATE_PSURFACE_S ? 's' : m16 == GCO_CREATE_PSURFACE_Z ? 'z' : 'n';
        if (!fill_net(ps, kind, degree_u, degree_v, ncols, nrows, points, extra_value)) return nullptr;
        if (kind != 'n') return ps;
        if (!uknots || !vknots) return fail(ps, GCO_ERR_NULL_POINTER);
        ps->uknots = copy_double_array(uknots, static_cast<std::size_t>(ncols + degree_u - 1));
        if (!ps->uknots) return fail(ps, GCO_ERR_MALLOC);
        ps->vknots = copy_double_array(vknots, static_cast<std::size_t>(nrows + degree_v - 1));
        if (!ps->vknots) return fail(ps, GCO_ERR_MALLOC);
        if (!origin) return fail(ps, GCO_ERR_NULL_POINTER);
        std::memcpy(ps->origin, origin, sizeof ps->origin);
        ps->uniform_u = static_cast<short>(uniform_u);
        ps->uniform_v = static_cast<short>(uniform_v);
        ps->rational = static_cast<short>(rational);
        ps->uclosed = static_cast<short>(uclosed);
        ps->vclosed = static_cast<short>(vclosed);
        ps->iges_type = static_cast<short>(iges_type);
        ps->planar = static_cast<short>(planar);
        return ps;
    }
    if (m16 == GCO_CREATE_DEFAULT) {
        // A cubic by linear sheet: the quadratic default pcurve's shape
        // swept from z = 0 to z = 1.
        static const double default_points[32] = {0, 0, 0, 1, 1, 1, 0, 1, 1, 0, 0, 1, 1, -1, 0, 1,
                                                   0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, -1, 1, 1};
        return fill_net(ps, 'z', 3, 1, 4, 2, default_points, 0.0);
    }
    if (m16 != GCO_CREATE_EMPTY) print_gco_error(GCO_ERR_BAD_CREATE, create_name);
    return ps;
}

Gco_psurface *copy_psurface(Gco_psurface **psurface)
{
    if (check_gco_structure(GCO_PSURFACE, psurface) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_psurface");
        return nullptr;
    }
    const Gco_psurface *src = *psurface;
    if (check_null_structure(GCO_PSURFACE, psurface) == 0) {
        Gco_psurface *copy = create_psurface(GCO_CREATE_EMPTY);
        if (!copy) print_gco_error(GCO_ERR_BAD_OBJECT, "copy_psurface");
        return copy;
    }
    if (src->type != 'n' && src->type != 's' && src->type != 'z') {
        print_gco_error(GCO_ERR_BAD_COPY, "copy_psurface");
        return nullptr;
    }
    // Rows are gathered one by one: the copy does not rely on the source's
    // rows lying in one block.
    const int nc = src->ncols, nr = src->nrows;
    const std::size_t row_size = nc > 0 ? static_cast<std::size_t>(nc) * 4 : 0;
    double *points = static_cast<double *>(gco_malloc(sizeof(double) * row_size * (nr > 0 ? nr : 0)));
    if (!points) {
        print_gco_error(GCO_ERR_MALLOC, "copy_psurface");
        return nullptr;
    }
    for (int j = 0; j < nr; ++j)
        if (src->rows[j]) std::memcpy(points + row_size * j, src->rows[j], sizeof(double) * row_size);
        else std::memset(points + row_size * j, 0, sizeof(double) * row_size);
    Gco_psurface *copy;
    if (src->type == 'n') {
        copy = create_psurface(GCO_CREATE_PSURFACE_N, src->degree_u, src->degree_v, nc, nr, points,
                               src->extra_value, src->uknots, src->vknots, src->origin, src->uniform_u,
                               src->uniform_v, src->rational, src->uclosed, src->vclosed, src->iges_type,
                               src->planar);
        if (copy) {
            copy->degenerate_codes = src->degenerate_codes;
            copy->reserved[0] = src->reserved[0];
            copy->reserved[1] = src->reserved[1];
            copy->pdegen = src->pdegen;
        }
    } else {
        copy = create_psurface(src->type == 's' ? GCO_CREATE_PSURFACE_S : GCO_CREATE_PSURFACE_Z, src->degree_u,
                               src->degree_v, nc, nr, points, src->extra_value);
    }
    std::free(points);
    if (!copy) print_gco_error(GCO_ERR_BAD_OBJECT, "copy_psurface");
    return copy;
}

void free_psurface(Gco_psurface **psurface)
{
    if (check_gco_structure(GCO_PSURFACE, psurface) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "free_psurface");
        return;
    }
    discard_psurface(*psurface);
    *psurface = nullptr;
}

// ---- boundary snapping -------------------------------------------------------------------

namespace {

// One coordinate of the control net, P(i, j) = point i of row j.
struct Net_coordinate {
    double **rows;
    int c;
    bool moved = false;

    double &at(int i, int j) { return rows[j][i * 4 + c]; }
    static bool near(double a, double b, double tol) { return std::fabs(a - b) < tol; }
    // Takes the reference value when within tol of it; true when it matched.
    bool take(int i, int j, double reference, double tol)
    {
        double &v = at(i, j);
        if (!near(v, reference, tol)) return false;
        if (v != reference) moved = true;
        v = reference;
        return true;
    }
    // The corner takes the first reference within tol, else 0 when near 0.
    void corner(int i, int j, const double *references, int count, double tol)
    {
        for (int k = 0; k < count; ++k)
            if (take(i, j, references[k], tol)) return;
        take(i, j, 0.0, tol);
    }
};

void snap_coordinate(Net_coordinate &P, int nc, int nr, double tol)
{
    // Corners.
    P.take(0, 0, 0.0, tol);
    const double c00 = P.at(0, 0);
    P.corner(0, nr - 1, &c00, 1, tol);
    P.corner(nc - 1, 0, &c00, 1, tol);
    const double far_refs[3] = {P.at(nc - 1, 0), P.at(0, nr - 1), P.at(0, 0)};
    P.corner(nc - 1, nr - 1, far_refs, 3, tol);

    // First row: forward from the first corner, then back from the last one.
    bool full = true;
    for (int i = 1; i < nc; ++i)
        if (!P.take(i, 0, P.at(0, 0), tol)) {
            full = false;
            break;
        }
    if (!full)
        for (int i = nc - 2; i >= 1; --i)
            if (!P.take(i, 0, P.at(nc - 1, 0), tol)) break;

    // First column likewise.
    full = true;
    for (int j = 1; j < nr; ++j)
        if (!P.take(0, j, P.at(0, 0), tol)) {
            full = false;
            break;
        }
    if (!full)
        for (int j = nr - 2; j >= 1; --j)
            if (!P.take(0, j, P.at(0, nr - 1), tol)) break;

    // The start of every other row and every other column.
    for (int j = 1; j < nr; ++j)
        for (int i = 1; i < nc; ++i)
            if (!P.take(i, j, P.at(0, j), tol)) break;
    for (int i = 1; i < nc; ++i)
        for (int j = 1; j < nr; ++j)
            if (!P.take(i, j, P.at(i, 0), tol)) break;
}

}  // namespace

void snap_psurface_boundary(Gco_psurface *psurface, double tol)
{
    if (!psurface || !psurface->rows || psurface->ncols < 1 || psurface->nrows < 1) return;
    for (int j = 0; j < psurface->nrows; ++j)
        if (!psurface->rows[j]) return;
    bool moved = false;
    for (int c = 0; c < 3; ++c) {
        Net_coordinate P{psurface->rows, c};
        snap_coordinate(P, psurface->ncols, psurface->nrows, tol);
        moved = moved || P.moved;
    }
    // Moved control points make any cached samples stale.
    if (moved) free_psurface_segment_data(&psurface->segment_data);
}
