// Pipes along free-form centre lines: the centre line is cut into Bezier
// segments, the circular section is carried along each by a moving frame at
// positions spaced by the line's bending, and each half of the section
// sweeps an interpolating psurface (cubic along the pipe, the exact
// rational half circle across it). Centre lines of lines and arcs go to the
// exact builder instead.
#include "brep/primitives/primitive_parts.h"
#include "brep/primitives/primitives.h"

#include "brep/edge_uv_internal.h"
#include "gco/gco.h"
#include "gco/vector.h"
#include "geometry/bspline.h"
#include "geometry/convert.h"
#include "geometry/patches.h"
#include "runtime/progress.h"
#include "runtime/utils.h"
#include "platform/math_constants.h"

#include <climits>
#include <cmath>

namespace {

using edge_uv::record_type;

// ---- positions along a segment --------------------------------------------------------------------

// Cumulative step counts over the segment's parameter, made whole at every
// knot where the curve may bend sharply.
struct Step_counts {
    std::vector<double> params, counts;
    size_t whole_from = 0;   // first entry after the last whole point
    double whole_count = 0.0;
    void make_whole(double span_increase)
    {
        const double last = counts.back();
        const double whole = std::ceil(last - 0.01 * span_increase);
        const double c0 = whole_count;
        if (last - c0 > 0.0)
            for (size_t k = whole_from; k < counts.size(); ++k)
                counts[k] = c0 + (counts[k] - c0) * (whole - c0) / (last - c0);
        whole_count = whole;
        whole_from = counts.size();
    }
};

int count_pipe_steps(const Gco_pcurve *pc, double r, Step_counts &steps)
{
    const int p = pc->degree, np = pc->npoints, nk = np + p - 1;
    std::vector<double> knots(nk), xyz(static_cast<size_t>(np) * 3), w(np);
    if (pc->type == 'n') std::copy(pc->knots, pc->knots + nk, knots.begin());
    else if (make_uniform_knots(p, nk, knots.data()) != 0) return -1;
    for (int i = 0; i < np; ++i) {
        for (int k = 0; k < 3; ++k) xyz[3 * i + k] = pc->points[4 * i + k];
        w[i] = pc->points[4 * i + 3];
    }
    double ts = knots[0], te = knots[nk - 1];
    if (pc->type != 'n') {
        ts = 0.0;
        te = np - p;
    } else if (pc->trim == 1) {
        ts = pc->extents[0];
        te = pc->extents[1];
    }
    const double L = te - ts;
    const double delta = 1e-5 * (knots[nk - 1] - knots[0]);
    const double eps = std::min(delta * r, 1e-6);
    steps.params.assign(1, ts);
    steps.counts.assign(1, 0.0);
    double previous_count = 0.0;
    for (int j = p, i = 0; j <= nk - p; i = j, ++j) {
        const double ki = knots[i], kj = knots[j];
        if (!(kj > ki + delta && ts < kj - delta && ki + delta < te)) continue;
        const double a = std::max(ki, ts), b = std::min(kj, te);
        const double step = (b - a) / 4.0;
        double h[5];
        for (int l = 0; l < 5; ++l) {
            double d[9];
            if (eval_bspline_curve_derivs(xyz.data(), np, p, knots.data(), pc->rational, w.data(), 3, 2, a + l * step,
                                          d) != 0)
                return -1;
            const double *d1 = d + 3, *d2 = d + 6;
            double s2, s12;
            vec3_dot(d1, d1, &s2);
            if (s2 < eps) return -1;
            vec3_dot(d1, d2, &s12);
            double perp[3];
            for (int k = 0; k < 3; ++k) perp[k] = d2[k] - s12 / s2 * d1[k];
            const double kappa = vec3_length(perp);
            h[l] = (r < kappa * L * L / 8.0) ? std::sqrt(8.0 * r / kappa) : L;
        }
        for (int l = 0; l < 4; ++l) {
            steps.counts.push_back(steps.counts.back() + 2.0 * step / (h[l] + h[l + 1]));
            steps.params.push_back(steps.params.back() + step);
        }
        // A knot of full multiplicity (or the last) may be a corner: the
        // count is made whole there so that a position falls on it.
        if (j + 1 >= nk || knots[j + 1] <= kj + delta || p < 2) steps.make_whole(steps.counts.back() - previous_count);
        previous_count = steps.counts.back();
    }
    return 0;
}

int distribute_pipe_positions(const Gco_pcurve *pc, const Step_counts &steps, std::vector<double> &positions)
{
    const double total = steps.counts.back();
    const int b = clamped_int(std::ceil(total - 0.01), INT_MIN, INT_MAX);
    positions.clear();
    if (b > 2) {
        positions.push_back(steps.params.front());
        size_t k = 1;
        for (int target = 1; target < b; ++target) {
            while (k + 1 < steps.counts.size() && steps.counts[k] < target) ++k;
            const double c0 = steps.counts[k - 1], c1 = steps.counts[k];
            const double f = c1 > c0 ? (target - c0) / (c1 - c0) : 0.0;
            positions.push_back(steps.params[k - 1] + f * (steps.params[k] - steps.params[k - 1]));
        }
        positions.push_back(steps.params.back());
        return 0;
    }
    const int nk = pc->npoints + pc->degree - 1;
    const double D = pc->type == 'n' ? pc->knots[nk - 1] - pc->knots[0] : pc->npoints - pc->degree;
    for (int m = 0; m < 4; ++m) positions.push_back(D * m / 3.0);
    return 0;
}

int get_pipe_positions(const Gco_pcurve *pc, double r, std::vector<double> &positions)
{
    Step_counts steps;
    if (count_pipe_steps(pc, r, steps) != 0) return -1;
    return distribute_pipe_positions(pc, steps, positions);
}

// ---- the moving section -----------------------------------------------------------------------------

struct Section {
    double u[3], v[3], n[3], P[3];
    Gco_pcurve *halves[2] = {nullptr, nullptr};
};

Gco_plane *section_plane(const Section &s)
{
    double d;
    vec3_dot(s.n, s.P, &d);
    return create_plane(2500, s.n[0], s.n[1], s.n[2], -d, s.P, s.u, s.v);
}

bool make_section_halves(Section &s, double r)
{
    return make_arc_pcurve(0.0, PI, r, s.P, s.u, s.v, &s.halves[0]) == 0 &&
           make_arc_pcurve(PI, 2.0 * PI, r, s.P, s.u, s.v, &s.halves[1]) == 0;
}

int make_pipe_start_frame(const double *P, const double *T, Section &s)
{
    int k = 0;
    for (int i = 1; i < 3; ++i)
        if (std::fabs(T[i]) < std::fabs(T[k])) k = i;
    double e[3] = {0.0, 0.0, 0.0};
    e[k] = 1.0;
    if (vec3_unit_cross(e, T, s.u, 0.001) != 0 || vec3_unit_cross(T, s.u, s.v, 0.001) != 0 ||
        vec3_unit_cross(s.u, s.v, s.n, 0.001) != 0)
        return -1;
    for (int c = 0; c < 3; ++c) s.P[c] = P[c];
    return 0;
}

// The frame carried to (P, T) with the least turn; false when the tangent
// gives no frame (the section then stays as it was).
bool move_pipe_frame(Section &s, const double *P, const double *T)
{
    double u[3], v[3], n[3];
    if (vec3_unit_cross(T, s.u, v, 0.001) != 0) {
        if (vec3_unit_cross(s.v, T, u, 0.001) != 0 || vec3_unit_cross(T, u, v, 0.001) != 0) return false;
    } else if (vec3_unit_cross(v, T, u, 0.001) != 0) {
        return false;
    }
    if (vec3_unit_cross(u, v, n, 0.001) != 0) return false;
    for (int c = 0; c < 3; ++c) {
        s.u[c] = u[c];
        s.v[c] = v[c];
        s.n[c] = n[c];
        s.P[c] = P[c];
    }
    return true;
}

void dump_matrix(const double *m, int n)
{
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) print_progress_error(" %f", m[r * n + c]);
        print_progress_error(" \n");
    }
}

// ---- one radius -------------------------------------------------------------------------------------

// Work arrays sized once per segment.
struct Segment_work {
    std::vector<double> t, derivs, knots, matrix, inverse, data, points, seam;
};

// The interpolation matrix A of the segment's positions (row 0 and row n-1
// pin the ends, row m the four cubic basis values at position m) and its
// inverse into w.inverse. 0; -1 with both matrices written out when a basis
// cannot be evaluated or A cannot be inverted.
int make_interpolation_inverse(Segment_work &w, int n)
{
    w.matrix.assign(static_cast<size_t>(n) * n, 0.0);
    w.inverse.assign(static_cast<size_t>(n) * n, 0.0);
    w.matrix[0] = 1.0;
    w.matrix[static_cast<size_t>(n) * n - 1] = 1.0;
    bool ok = true;
    for (int m = 1; m < n - 1 && ok; ++m) {
        double basis[4];
        int first = 0;
        if (eval_bspline_basis_derivs(n + 2, 3, w.knots.data(), w.t[m] - w.t[0], 0, basis, &first) != 0) ok = false;
        for (int q = 0; q < 4 && ok; ++q)
            if (first + q >= 0 && first + q < n) w.matrix[static_cast<size_t>(m) * n + first + q] = basis[q];
    }
    if (!ok || invert_matrix_banded(w.matrix.data(), n, w.inverse.data()) != 0) {
        print_progress_error("Pipe primitive surface matrix inversion failed\n");
        print_progress_error("input mat\n");
        dump_matrix(w.matrix.data(), n);
        print_progress_error("output mat\n");
        dump_matrix(w.inverse.data(), n);
        return -1;
    }
    return 0;
}

// The n control points inverse x D (D: n data points of 3 doubles) with the
// weight w, as n points of 4 doubles.
void multiply_matrix_points(const double *inverse, int n, const double *D, double weight, double *points)
{
    for (int m = 0; m < n; ++m) {
        double *q = points + static_cast<size_t>(m) * 4;
        q[0] = q[1] = q[2] = 0.0;
        const double *row = inverse + static_cast<size_t>(m) * n;
        for (int s = 0; s < n; ++s)
            for (int c = 0; c < 3; ++c) q[c] += row[s] * D[3 * s + c];
        q[3] = weight;
    }
}

int fit_segment(Gco_pcurve *seg, double r, double step_radius, Section &section, Pipe_radius &geo, int j,
                Segment_work &w)
{
    if (get_pipe_positions(seg, step_radius, w.t) != 0) {
        print_progress_error("Error in evaluating pipe calculation positions\n");
        return -1;
    }
    const int n = static_cast<int>(w.t.size());
    w.derivs.resize(static_cast<size_t>(n) * 6);
    if (eval_pcurve_derivs(seg, n, w.t.data(), 0, w.derivs.data()) != 0) {
        print_progress_error("Error in evaluating pipe centre line points\n");
        return -1;
    }
    if (j == 0) {
        if (make_pipe_start_frame(w.derivs.data(), w.derivs.data() + 3, section) != 0 ||
            !(geo.start_plane = section_plane(section)) || !make_section_halves(section, r)) {
            print_progress_error("Error in calculating pipe starting plane\n");
            return -1;
        }
        geo.curves[0] = section.halves[0];
        geo.curves[1] = section.halves[1];
        for (int h = 0; h < 2; ++h) {
            const double zero = 0.0;
            if (eval_pcurve_points(section.halves[h], 1, &zero, 1, &geo.points[3 * h]) != 0) return -1;
        }
    }
    const double *O = w.derivs.data();
    const double origin[3] = {O[0], O[1], O[2]};

    // Knots: the positions as parameters, the second and last but one left
    // out so that n points fit n cubic control points.
    w.knots.assign(n + 2, 0.0);
    for (int m = 2; m <= n - 3; ++m) w.knots[m + 1] = w.t[m] - w.t[0];
    for (int k = n - 1; k < n + 2; ++k) w.knots[k] = w.t[n - 1] - w.t[0];

    // Section control points at every position, relative to O: per half,
    // per control point k, n points.
    w.data.assign(static_cast<size_t>(2) * 7 * n * 3, 0.0);
    double weights[7];
    Gco_pcurve *current[2] = {section.halves[0], section.halves[1]};
    std::vector<Gco_pcurve *> made;
    bool ok = true;
    for (int m = 0; m < n && ok; ++m) {
        if (m > 0 && move_pipe_frame(section, w.derivs.data() + 6 * m, w.derivs.data() + 6 * m + 3)) {
            Section next = section;
            if (!make_section_halves(next, r)) ok = false;
            current[0] = next.halves[0];
            current[1] = next.halves[1];
            made.push_back(current[0]);
            made.push_back(current[1]);
        }
        for (int h = 0; h < 2 && ok; ++h) {
            const Gco_pcurve *half = current[h];
            for (int k = 0; k < 7; ++k) {
                double *d = &w.data[((static_cast<size_t>(h) * 7 + k) * n + m) * 3];
                for (int c = 0; c < 3; ++c) d[c] = half->origin[c] + half->points[4 * k + c] - origin[c];
                weights[k] = half->points[4 * k + 3];
            }
        }
    }
    auto discard_made = [&](Gco_pcurve *keep0, Gco_pcurve *keep1) {
        for (Gco_pcurve *&p : made)
            if (p != keep0 && p != keep1) free_if_made(&p, free_pcurve);
    };
    if (!ok) {
        discard_made(nullptr, nullptr);
        return -1;
    }

    if (make_interpolation_inverse(w, n) != 0) {
        discard_made(nullptr, nullptr);
        return -1;
    }

    // Control points A^-1 D, row k of the surface from section point k.
    double v_knots[8];
    arc_knots(PI / 3.0, 3, v_knots);
    w.points.assign(static_cast<size_t>(7) * n * 4, 0.0);
    for (int h = 0; h < 2; ++h) {
        for (int k = 0; k < 7; ++k) {
            const double *D = &w.data[(static_cast<size_t>(h) * 7 + k) * n * 3];
            multiply_matrix_points(w.inverse.data(), n, D, weights[k], &w.points[static_cast<size_t>(k) * n * 4]);
        }
        Gco_psurface *surface = create_psurface(GCO_CREATE_PSURFACE_N, 3, 2, n, 7, w.points.data(), 0.0,
                                                w.knots.data(), v_knots, origin, 0, 0, 1, 0, 0, 0, 0);
        geo.surfaces[2 * j + h] = surface;
        if (!surface) ok = false;
        if (h == 0) {
            // The seams are the first and last rows of half 1.
            const double extents[2] = {0.0, w.t[n - 1] - w.t[0]};
            for (int s = 0; s < 2 && ok; ++s) {
                const int row = s == 0 ? 0 : 6;
                w.seam.assign(w.points.begin() + static_cast<long>(row) * n * 4,
                              w.points.begin() + static_cast<long>(row + 1) * n * 4);
                for (int m = 0; m < n; ++m) w.seam[4 * m + 3] = 1.0;
                geo.curves[4 * j + 2 + s] = create_pcurve(GCO_CREATE_PCURVE_N, 3, n, w.seam.data(), w.knots.data(),
                                                          origin, 0, extents, 0, 0, 0, 0, 0);
                if (!geo.curves[4 * j + 2 + s]) ok = false;
            }
        }
    }
    // The halves at the last position end this segment and start the next.
    for (int h = 0; h < 2 && ok; ++h) {
        geo.curves[4 * j + 4 + h] = copy_pcurve(&current[h]);
        section.halves[h] = static_cast<Gco_pcurve *>(geo.curves[4 * j + 4 + h]);
        const double zero = 0.0;
        if (!section.halves[h] ||
            eval_pcurve_points(section.halves[h], 1, &zero, 1, &geo.points[6 * (j + 1) + 3 * h]) != 0)
            ok = false;
    }
    discard_made(nullptr, nullptr);
    return ok ? 0 : -1;
}

// step_radius spaces the positions: the same for every radius of a pipe, so
// that all sections ride the same frames and share the end plane.
int fit_pipe_surfaces(double r, double step_radius, int c, Gco_pcurve **segments, Pipe_radius &geo)
{
    geo.surface_type = GCO_PSURFACE;
    geo.surfaces.assign(2 * c, nullptr);
    geo.curves.assign(4 * c + 2, nullptr);
    geo.curve_types.assign(4 * c + 2, GCO_PCURVE);
    geo.points.assign(6 * c + 6, 0.0);
    Section section;
    Segment_work work;
    for (int j = 0; j < c; ++j)
        if (fit_segment(segments[j], r, step_radius, section, geo, j, work) != 0) return -1;
    geo.end_plane = section_plane(section);
    return geo.end_plane ? 0 : -1;
}

struct Segments {
    int n = 0;
    Gco_pcurve **list = nullptr;
    ~Segments() { free_segment_list(n, list); }
};

}  // namespace

int classify_pipe_centre_line(int ncurves, const int *curve_ids, Gco_data *gco_data)
{
    if (ncurves == 1) {
        const int type = record_type(gco_data, curve_ids[0]);
        return type == GCO_STRING || type == GCO_CONIC ? 1 : 0;
    }
    bool all_conics = true;
    for (int k = 0; k < ncurves; ++k) all_conics = all_conics && record_type(gco_data, curve_ids[k]) == GCO_CONIC;
    if (all_conics) return 1;
    // The fitted builder takes lines as degree-1 pcurves; they stay so in the model.
    for (int k = 0; k < ncurves; ++k) {
        Gco_data &record = gco_data[curve_ids[k]];
        if (record_type(gco_data, curve_ids[k]) != GCO_STRING) continue;
        Gco_pcurve *pcurve = nullptr;
        string_to_pcurve(static_cast<const Gco_string *>(record.entity), &pcurve);
        if (!pcurve) continue;
        free_string(reinterpret_cast<Gco_string **>(&record.entity));
        record.entity = pcurve;
        record.header->entity_type = GCO_PCURVE;
    }
    return 0;
}

int ppipe_to_brep(Gco_data record, Gco_data *gco_data, Gco_data **out_entities, int *out_count)
{
    *out_entities = nullptr;
    *out_count = 0;
    const Gco_psol *psol = static_cast<const Gco_psol *>(record.entity);
    if (!gco_data || !psol || psol->kind != PSOL_PIPE || !psol->data) return -1;
    const Gco_ppipe *pipe = static_cast<const Gco_ppipe *>(psol->data);
    // A pipe without centre-line curves has no solid.
    if (pipe->nids < 1 || !pipe->ids) return -1;
    if (classify_pipe_centre_line(pipe->nids, pipe->ids, gco_data) == 1)
        return ppipe_to_brep_analytic(record, gco_data, out_entities, out_count);

    Segments segs;
    if (split_pipe_centre_line(pipe->nids, pipe->ids, gco_data, &segs.n, &segs.list) != 0) return -1;
    double radii[2];
    const int R = pipe_radii(pipe->param1.value, pipe->param2.value, radii);
    const int c = segs.n;
    Pipe_radius geo[2];
    for (int i = 0; i < R; ++i)
        if (fit_pipe_surfaces(radii[i], radii[R - 1], c, segs.list, geo[i]) != 0) return -1;

    const Pipe_layout layout{c, R};
    Primitive_records out;
    if (out.allocate(record, layout.total(), record.he_id) != 0) return -1;
    if (make_pipe_solid(out, layout) != 0 || make_pipe_faces(out, layout, geo, radii) != 0 ||
        make_pipe_edges(out, layout, geo, true) != 0 || make_pipe_vertices(out, layout, geo) != 0)
        return -1;
    out.hand_out(out_entities, out_count);
    return 0;
}
