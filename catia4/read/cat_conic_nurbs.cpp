// Conics as exact quadratic NURBS pcurves for the contour and path
// preparation of the CSG primitives: arcs and ellipses rational, parabolas
// polynomial, hyperbolas approximated. The entity keeps its slot and id.
#include "catia4/read/cat_solids.h"

#include <cmath>
#include <vector>

#include "gco/entities.h"
#include "gco/freeform.h"
#include "gco/vector.h"
#include "geometry/curve_query.h"
#include "platform/math_constants.h"

namespace {

void replace_by_pcurve(Gco_data *record, Gco_conic *conic, Gco_pcurve *pcurve)
{
    free_conic(&conic);
    record->entity = pcurve;
    if (record->header) record->header->entity_type = 6;
}

// Control points in the conic frame (x, y, z, w) mapped by the conic's
// orientation, the conic replaced by the pcurve built on them.
int store_quadratic(Gco_data *record, Gco_conic *conic, std::vector<double> &points, const std::vector<double> &knots,
                    int rational, int iges_type)
{
    const int npoints = static_cast<int>(points.size() / 4);
    double transposed[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) transposed[i][j] = conic->orient[j][i];
    for (int k = 0; k < npoints; ++k) rotate_points_mat3(&points[4 * static_cast<size_t>(k)], 1, transposed);
    const double origin[3] = {0, 0, 0};
    const double extents[2] = {knots.front(), knots.back()};
    Gco_pcurve *pcurve = create_pcurve(GCO_CREATE_PCURVE_N, 2, npoints, points.data(), knots.data(), origin, 0,
                                       extents, 0, rational, 0, iges_type, 0);
    if (!pcurve) return -1;
    replace_by_pcurve(record, conic, pcurve);
    return 0;
}

// Knots of n quadratic segments of width h as pcurves store them.
std::vector<double> segment_knots(int n, double h)
{
    std::vector<double> knots;
    for (int k = 0; k <= n; ++k) {
        knots.push_back(k * h);
        knots.push_back(k * h);
    }
    return knots;
}

// Arcs and elliptic arcs share the construction: n segments over the sweep,
// each a middle point scaled by 1 / cos(h / 2) with that weight.
int elliptic_to_nurbs(Gco_data *record, double ry, double theta, double factor, int iges_type)
{
    auto *conic = static_cast<Gco_conic *>(record->entity);
    const double rx = conic->hmajor;
    const double a0 = conic->start_angle;
    const double sweep = conic->end_angle - conic->start_angle;
    // An arc of no sweep, or of more than a turn, has no segments to make.
    if (!std::isfinite(sweep) || sweep <= 0 || sweep > 2 * PI + 1e-9) return -1;
    const int n = 1 + static_cast<int>(std::trunc(std::trunc(sweep - 0.01) * factor / PI));
    const double h = sweep / n, c = std::cos(h / 2);
    const double ct = std::cos(theta), st = std::sin(theta);
    std::vector<double> points;
    points.reserve(4 * static_cast<size_t>(2 * n + 1));
    auto put = [&](double a, double s, double w) {
        const double x = s * rx * std::cos(a), y = s * ry * std::sin(a);
        points.push_back(conic->vertex.x + x * ct - y * st);
        points.push_back(conic->vertex.y + x * st + y * ct);
        points.push_back(conic->vertex.z);
        points.push_back(w);
    };
    put(a0, 1, 1);
    for (int k = 0; k < n; ++k) {
        put(a0 + (k + 0.5) * h, 1 / c, c);
        put(a0 + (k + 1) * h, 1, 1);
    }
    return store_quadratic(record, conic, points, segment_knots(n, h), 1, iges_type);
}

}  // namespace

int circle_to_nurbs_pcurve(Gco_data *record)
{
    auto *conic = static_cast<Gco_conic *>(record->entity);
    return elliptic_to_nurbs(record, conic->hmajor, 0, 1.5, 2);
}

int ellipse_to_nurbs_pcurve(Gco_data *record)
{
    auto *conic = static_cast<Gco_conic *>(record->entity);
    return elliptic_to_nurbs(record, conic->hminor, conic->theta, 3, 3);
}

int parabola_to_nurbs_pcurve(Gco_data *record)
{
    auto *conic = static_cast<Gco_conic *>(record->entity);
    const double f = conic->hmajor, t0 = conic->start_angle, t1 = conic->end_angle;
    // The poles divide by the focal parameter: none, no parabola.
    if (!std::isfinite(f) || f == 0) return -1;
    const double local[3][2] = {{t0 * t0 / f, t0}, {t0 * t1 / f, (t0 + t1) / 2}, {t1 * t1 / f, t1}};
    const double ct = std::cos(conic->theta), st = std::sin(conic->theta);
    std::vector<double> points;
    for (const auto &p : local) {
        points.push_back(conic->vertex.x + p[0] * ct - p[1] * st);
        points.push_back(conic->vertex.y + p[0] * st + p[1] * ct);
        points.push_back(conic->vertex.z);
        points.push_back(1);
    }
    return store_quadratic(record, conic, points, {0, 0, 1, 1}, 0, 4);
}

int conic_to_nurbs_pcurve(Gco_data *record)
{
    if (!record || !record->entity) return 0;
    auto *conic = static_cast<Gco_conic *>(record->entity);
    if (conic->gco_type != 2) return 0;
    switch (conic->type) {
    case 'a': return circle_to_nurbs_pcurve(record);
    case 'e': return ellipse_to_nurbs_pcurve(record);
    case 'p': return parabola_to_nurbs_pcurve(record);
    case 'h': {
        Gco_pcurve *pcurve = nullptr;
        if (conic_to_poly_pcurve_order(conic, 11, &pcurve) != 0 || !pcurve) return -1;
        replace_by_pcurve(record, conic, pcurve);
        return 0;
    }
    default: return 0;
    }
}
