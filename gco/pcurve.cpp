// The pcurve entity (type 6): create by mode, deep copy and free. Bezier
// ('z') and uniform B-spline ('s') curves carry generated uniform knots and
// no origin, trim or flags; NURBS ('n') curves carry all of their own.
// Evaluation is in geometry/bspline.h.
#include "gco/gco.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Counts that fit the record's shorts and give at least one knot; anything
// else would size the arrays differently from what evaluation reads.
bool pcurve_counts_ok(int degree, int npoints)
{
    return degree >= 1 && npoints >= 1 && degree <= INT16_MAX && npoints <= INT16_MAX;
}

// Releases what a half-filled pcurve owns, and the pcurve.
void discard_pcurve(Gco_pcurve *pc)
{
    std::free(pc->points);
    std::free(pc->knots);
    free_pcurve_segment_data(&pc->segment_data);
    std::free(pc);
}

const char *const create_name = "create_pcurve";

// Modes 700 and 701: points copied, knots generated, everything else zero.
Gco_pcurve *fill_uniform_pcurve(Gco_pcurve *pc, char kind, int degree, int npoints, const double *points)
{
    pc->type = kind;
    pc->degree = static_cast<short>(degree);
    pc->npoints = static_cast<short>(npoints);
    if (!points) {
        print_gco_error(GCO_ERR_NULL_POINTER, create_name);
        discard_pcurve(pc);
        return nullptr;
    }
    const int m = degree + npoints - 1;
    pc->points = copy_double_array(points, static_cast<std::size_t>(npoints) * 4);
    pc->knots = static_cast<double *>(gco_malloc(sizeof(double) * m));
    if (!pc->points || !pc->knots) {
        print_gco_error(GCO_ERR_MALLOC, create_name);
        discard_pcurve(pc);
        return nullptr;
    }
    make_uniform_knots(degree, m, pc->knots);
    pc->extents[0] = 0.0;
    pc->extents[1] = pc->knots[m - 1];
    return pc;
}

// Mode 702: every stored field from the arguments.
Gco_pcurve *fill_nurbs_pcurve(Gco_pcurve *pc, int degree, int npoints, const double *points,
                              const double *knots, const double *origin, int trim, const double *extents,
                              int uniform, int rational, int closed, int iges_type, int planar)
{
    pc->type = 'n';
    pc->degree = static_cast<short>(degree);
    pc->npoints = static_cast<short>(npoints);
    const int m = degree + npoints - 1;
    // The inputs are tested in the order the fields are filled, so the first
    // missing one is the one reported.
    const double *missing_order[] = {points, knots, origin, extents};
    for (const double *input : missing_order)
        if (!input) {
            print_gco_error(GCO_ERR_NULL_POINTER, create_name);
            discard_pcurve(pc);
            return nullptr;
        }
    pc->points = copy_double_array(points, static_cast<std::size_t>(npoints) * 4);
    pc->knots = copy_double_array(knots, m);
    if (!pc->points || !pc->knots) {
        print_gco_error(GCO_ERR_MALLOC, create_name);
        discard_pcurve(pc);
        return nullptr;
    }
    std::memcpy(pc->origin, origin, sizeof pc->origin);
    pc->trim = static_cast<short>(trim);
    if (trim == 1) {
        pc->extents[0] = extents[0];
        pc->extents[1] = extents[1];
    } else {
        pc->extents[0] = knots[0];
        pc->extents[1] = knots[m - 1];
    }
    pc->uniform = static_cast<short>(uniform);
    pc->rational = static_cast<short>(rational);
    pc->closed = static_cast<short>(closed);
    pc->iges_type = static_cast<short>(iges_type);
    pc->planar = static_cast<short>(planar);
    return pc;
}

}  // namespace

double *copy_double_array(const double *source, std::size_t count)
{
    double *copy = static_cast<double *>(gco_malloc(sizeof(double) * count));
    if (copy && count) std::memcpy(copy, source, sizeof(double) * count);
    return copy;
}

Gco_pcurve *create_pcurve(int mode, int degree, int npoints, const double *points, const double *knots,
                          const double *origin, int trim, const double *extents, int uniform, int rational,
                          int closed, int iges_type, int planar)
{
    Gco_pcurve *pc = static_cast<Gco_pcurve *>(gco_calloc(1, sizeof(Gco_pcurve)));
    if (!pc) {
        print_gco_error(GCO_ERR_MALLOC, create_name);
        return nullptr;
    }
    pc->gco_type = GCO_PCURVE;
    const int16_t m16 = static_cast<int16_t>(mode);
    if (m16 == GCO_CREATE_PCURVE_S || m16 == GCO_CREATE_PCURVE_Z || m16 == GCO_CREATE_PCURVE_N) {
        if (!pcurve_counts_ok(degree, npoints)) {
            print_gco_error(GCO_ERR_BAD_CREATE, create_name);
            discard_pcurve(pc);
            return nullptr;
        }
        if (m16 == GCO_CREATE_PCURVE_N)
            return fill_nurbs_pcurve(pc, degree, npoints, points, knots, origin, trim, extents, uniform,
                                     rational, closed, iges_type, planar);
        return fill_uniform_pcurve(pc, m16 == GCO_CREATE_PCURVE_S ? 's' : 'z', degree, npoints, points);
    }
    if (m16 == GCO_CREATE_DEFAULT) {
        static const double default_points[16] = {0, 0, 0, 1, 1, 1, 0, 1, 1, 0, 0, 1, 1, -1, 0, 1};
        pc->points = copy_double_array(default_points, 16);
        if (!pc->points) {
            print_gco_error(GCO_ERR_MALLOC, create_name);
            discard_pcurve(pc);
            return nullptr;
        }
        pc->type = 'z';
        pc->degree = 2;
        pc->npoints = 4;
        return pc;
    }
    if (m16 != GCO_CREATE_EMPTY) print_gco_error(GCO_ERR_BAD_CREATE, create_name);
    return pc;
}

Gco_pcurve *copy_pcurve(Gco_pcurve **pcurve)
{
    if (check_gco_structure(GCO_PCURVE, pcurve) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_pcurve");
        return nullptr;
    }
    const Gco_pcurve *src = *pcurve;
    Gco_pcurve *copy;
    if (check_null_structure(GCO_PCURVE, pcurve) == 0) {
        copy = create_pcurve(GCO_CREATE_EMPTY);
    } else if (src->type == 'n') {
        copy = create_pcurve(GCO_CREATE_PCURVE_N, src->degree, src->npoints, src->points, src->knots, src->origin,
                             src->trim, src->extents, src->uniform, src->rational, src->closed, src->iges_type,
                             src->planar);
    } else if (src->type == 's' || src->type == 'z') {
        copy = create_pcurve(src->type == 's' ? GCO_CREATE_PCURVE_S : GCO_CREATE_PCURVE_Z, src->degree,
                             src->npoints, src->points);
    } else {
        print_gco_error(GCO_ERR_BAD_COPY, "copy_pcurve");
        return nullptr;
    }
    if (!copy) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_pcurve");
        return nullptr;
    }
    // The four shorts after planar hold the face reader's two ids of an
    // edge's uv curve (base surface and 3D curve); that reader owns the
    // field and needs them to survive a copy of the face, so every kind of
    // copy keeps them rather than starting them at 0 as creation does.
    for (int k = 0; k < 4; ++k) copy->uv_ids[k] = src->uv_ids[k];
    return copy;
}

void free_pcurve(Gco_pcurve **pcurve)
{
    if (check_gco_structure(GCO_PCURVE, pcurve) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "free_pcurve");
        return;
    }
    discard_pcurve(*pcurve);
    *pcurve = nullptr;
}

// ---- knot vectors ------------------------------------------------------------------

int make_uniform_knots(int degree, int count, double *knots)
{
    if (!knots || degree < 1 || count < 1) return -1;
    // p zeros, a unit step per inner knot, then the end value repeated; the
    // indices stay inside the array whatever the relation of p and m.
    const int p = degree, m = count;
    double value = 0.0;
    for (int i = 0; i < m; ++i) {
        if (i >= p && i <= m - p) value += 1.0;
        knots[i] = value;
    }
    return 0;
}
