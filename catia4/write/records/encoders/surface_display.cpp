// The patch display data of a polynomial surface: display counts along u
// and v, patch and surface boxes, boundary lengths, and how sharply the
// surface turns across each patch boundary and its seams. A fixed amount of
// work per patch; the scratch arrays are taken once per call, sized by the
// patches' order along v alone.
#include <array>
#include <cmath>
#include <cstdlib>

#include "catia4/write/catia_writer.h"
#include "catia4/write/records/elements/display_numerics.h"
#include "catia4/write/records/encoders/element_records.h"
#include "catia4/write/records/encoders/encoder_support.h"
#include "gco/vector.h"
#include "gco/library.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

namespace {

constexpr int SIDE_SAMPLES = 21;
constexpr int SAMPLE_DOUBLES = 3 * SIDE_SAMPLES;
constexpr double NORMAL_TOLERANCE = 1e-9;

// The samples of one boundary: points, cross-boundary tangents, normals.
struct Boundary {
    double *points, *tangents, *normals;
};

// The rows (patch_rows_at) a patch's lines are evaluated from. A line along
// v has one u, so one set of rows serves its 21 samples. A line along u
// needs rows at each of its 21 u values; a patch has three such lines (v = 0
// and 1, and on small grids 0.5) and the fallbacks of their normals at the
// same u, so the 21 sets are made once per patch and kept while the walk
// stays on it.
struct Rows {
    double *values, *derivs;  // 3 d rows of count u values each
    int d, count;             // count: 21 (along u) or 1 (along v)
};

// The sample parameters k 0.05.
const double *sample_params()
{
    static const auto params = [] {
        std::array<double, SIDE_SAMPLES> t{};
        for (int k = 0; k < SIDE_SAMPLES; ++k) t[k] = k * 0.05;
        return t;
    }();
    return params.data();
}

void make_rows(const double *patch, bool along_u, double fixed, const Rows &r)
{
    patch_rows_at(patch, along_u ? sample_params() : &fixed, r.count, r.values, r.derivs);
}

// A boundary of a patch from its rows: along u at the fixed v (across = the
// v tangent), or along v at the rows' u (across = the u tangent). Where the
// normal cannot be formed (a degenerate edge) it is taken at the fallback
// line instead; along v that line has rows of its own, made at the first
// sample that needs them.
void sample_boundary(const double *patch, bool along_u, double fixed, double fallback, const Rows &r, double *spare,
                     const Boundary &b)
{
    const int n = 3 * r.d;
    double du[SAMPLE_DOUBLES], dv[SAMPLE_DOUBLES];
    if (along_u)
        patch_points_from_rows(r.values, r.derivs, r.count, r.d, 1, &fixed, 0, SIDE_SAMPLES, b.points, du, dv);
    else
        patch_points_from_rows(r.values, r.derivs, r.count, r.d, 0, sample_params(), 1, SIDE_SAMPLES, b.points, du, dv);
    bool spare_made = false;
    for (int k = 0; k < SIDE_SAMPLES; ++k) {
        const double *across = along_u ? dv + 3 * k : du + 3 * k;
        for (int a = 0; a < 3; ++a) b.tangents[3 * k + a] = across[a];
        if (vec3_unit_cross(du + 3 * k, dv + 3 * k, b.normals + 3 * k, NORMAL_TOLERANCE) != 0) {
            if (!along_u && !spare_made) {
                patch_rows_at(patch, &fallback, 1, spare, spare + n);
                spare_made = true;
            }
            double p[3], fu[3], fv[3];
            if (along_u)
                patch_points_from_rows(r.values + k, r.derivs + k, r.count, r.d, 1, &fallback, 0, 1, p, fu, fv);
            else
                patch_points_from_rows(spare, spare + n, 1, r.d, 0, sample_params() + k, 1, 1, p, fu, fv);
            vec3_cross(fu, fv, b.normals + 3 * k);
        }
    }
}

struct Turn {
    double normal = 0, tangent = 0, gap = 0;
};

// Largest folded angles (and distance) between corresponding samples.
Turn compare_boundaries(const Boundary &a, const Boundary &b)
{
    Turn t;
    for (int k = 0; k < SIDE_SAMPLES; ++k) {
        double angle = 0;
        vector_angle_acos(a.tangents + 3 * k, b.tangents + 3 * k, &angle);
        t.tangent = std::max(t.tangent, fold_angle(angle, PI, HALF_PI, TWO_PI));
        vector_angle_acos(a.normals + 3 * k, b.normals + 3 * k, &angle);
        t.normal = std::max(t.normal, fold_angle(angle, PI, HALF_PI, TWO_PI));
        const double *p = a.points + 3 * k, *q = b.points + 3 * k;
        const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
        t.gap = std::max(t.gap, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    return t;
}

// The display count and length of one sampled line; false when its points
// (of a damaged surface: a coefficient of 1e20, NaN) give no count at all.
bool count_line(const double *points, double chord, double step, double *length, int *n)
{
    return count_display_segments(points, SIDE_SAMPLES, chord, step, length, n) == 0;
}

// Scratch of one call: three boundaries (the row's first, and the two being
// compared), one middle line, and the rows: two patches' worth along u (the
// patch the walk is on and the next), along v the two boundary lines, the
// middle line and a fallback line.
struct Scratch {
    Boundary first, other, near;
    double *mid;
    Rows along_u[2], along_v[3];
    double *spare;
};

long scratch_doubles(int d) { return 10L * SAMPLE_DOUBLES + 2L * 2 * SIDE_SAMPLES * 3 * d + 4L * 2 * 3 * d; }

Scratch split_scratch(double *at, int d)
{
    Scratch s;
    Boundary *b[3] = {&s.first, &s.other, &s.near};
    for (Boundary *x : b) {
        *x = {at, at + SAMPLE_DOUBLES, at + 2 * SAMPLE_DOUBLES};
        at += 3 * SAMPLE_DOUBLES;
    }
    s.mid = at;
    at += SAMPLE_DOUBLES;
    const long line = 3L * d, lines = SIDE_SAMPLES * line;
    for (Rows &r : s.along_u) {
        r = {at, at + lines, d, SIDE_SAMPLES};
        at += 2 * lines;
    }
    for (Rows &r : s.along_v) {
        r = {at, at + line, d, 1};
        at += 2 * line;
    }
    s.spare = at;
    return s;
}

struct Grid {
    double *record;
    int nu, nv, patch_length;
    double *display;
    double chord, step;
    bool small;
    Scratch *scratch;

    double *patch(int i, int l) const { return record + 4 + long(i * nv + l) * patch_length; }
    double *entry(int i, int l) const { return display + 8L * (i * nv + l); }
    float *box(int i, int l) const { return reinterpret_cast<float *>(patch(i, l) + 2); }
    // Counts along u live in the patch head, counts along v in its
    // display word.
    int count(int i, int l, bool along_u) const { return native_half(patch(i, l) + (along_u ? 0 : 1), along_u ? 3 : 0); }
    void set_count(int i, int l, bool along_u, int c) const
    {
        set_native_half(patch(i, l) + (along_u ? 0 : 1), along_u ? 3 : 0, c);
    }
    void raise_count(int i, int l, bool along_u, int c) const
    {
        if (c > count(i, l, along_u)) set_count(i, l, along_u, c);
    }
    // A count set for the first time: on small grids the patch's middle
    // line may ask for more. False when that line gives no count. rows are
    // the patch's (along u: its 21 sets; along v: made here at u = 0.5).
    bool first_count(int i, int l, bool along_u, int c, const Rows &rows) const
    {
        set_count(i, l, along_u, c);
        if (!small) return true;
        double *mid = scratch->mid;
        const double half = 0.5;
        if (!along_u) patch_rows_at(patch(i, l), &half, 1, rows.values, nullptr);
        if (along_u)
            patch_points_from_rows(rows.values, nullptr, rows.count, rows.d, 1, &half, 0, SIDE_SAMPLES, mid, nullptr,
                                   nullptr);
        else
            patch_points_from_rows(rows.values, nullptr, 1, rows.d, 0, sample_params(), 1, SIDE_SAMPLES, mid, nullptr,
                                   nullptr);
        double length = 0;
        int n_pieces = 0;
        if (!count_line(mid, chord, step, &length, &n_pieces)) return false;
        raise_count(i, l, along_u, n_pieces);
        extend_float_box(mid, SIDE_SAMPLES, box(i, l));
        return true;
    }
    void store_turn(int i, int l, int word, const Turn &t) const
    {
        double normal = t.normal;
        if (nu == 1 && nv == 1 && std::fabs(normal - HALF_PI) <= 1e-5) normal = 0;
        set_native_single(entry(i, l) + word, normal);
        set_native_single(reinterpret_cast<uint8_t *>(entry(i, l) + word) + 4, t.tangent);
    }
};

// One direction of the walk: boundaries along u (at v = 0, 1) when along_u,
// else along v; one row of patches across the boundaries after another
// (the rows share no patch, so each patch sees its steps in the same order
// as in any other order of rows). False when a boundary gives no display
// count.
bool walk_direction(const Grid &g, bool along_u)
{
    // Rows across the boundaries and positions along the walk.
    const int rows = along_u ? g.nu : g.nv, steps = along_u ? g.nv : g.nu;
    auto at = [&](int row, int s, int *i, int *l) {
        *i = along_u ? row : s;
        *l = along_u ? s : row;
    };
    // Entry words: lengths of the 0 and 1 boundaries, the turn and the gap.
    const int length0 = along_u ? 6 : 4, length1 = along_u ? 7 : 5, turn = along_u ? 3 : 1, gap = along_u ? 2 : 0;
    const Scratch &sc = *g.scratch;
    const Boundary &first = sc.first, &other = sc.other, &near = sc.near;
    // Along u the rows of the patch at the walk's position and of the next
    // one; along v the lines at 1 and 0 and the middle line.
    const Rows *here = along_u ? &sc.along_u[0] : &sc.along_v[0], *next = along_u ? &sc.along_u[1] : &sc.along_v[1];
    const Rows &middle = along_u ? *here : sc.along_v[2];
    double length = 0;
    int n = 0, i = 0, l = 0;
    for (int row = 0; row < rows; ++row) {
        at(row, 0, &i, &l);
        make_rows(g.patch(i, l), along_u, 0.0, *here);
        sample_boundary(g.patch(i, l), along_u, 0.0, 0.01, *here, sc.spare, first);
        if (!count_line(first.points, g.chord, g.step, &length, &n)) return false;
        g.entry(i, l)[length0] = length;
        if (!g.first_count(i, l, along_u, n, along_u ? *here : middle)) return false;
        extend_float_box(first.points, SIDE_SAMPLES, g.box(i, l));
        for (int s = 0; s + 1 < steps; ++s) {
            int i1 = 0, l1 = 0;
            at(row, s, &i, &l);
            at(row, s + 1, &i1, &l1);
            if (!along_u) make_rows(g.patch(i, l), false, 1.0, *here);
            make_rows(g.patch(i1, l1), along_u, 0.0, *next);
            sample_boundary(g.patch(i, l), along_u, 1.0, 0.99, *here, sc.spare, other);
            sample_boundary(g.patch(i1, l1), along_u, 0.0, 0.01, *next, sc.spare, near);
            const Turn t = compare_boundaries(other, near);
            if (!count_line(near.points, g.chord, g.step, &length, &n)) return false;
            g.entry(i, l)[length1] = length;
            g.entry(i1, l1)[length0] = length;
            g.raise_count(i, l, along_u, n);
            if (!g.first_count(i1, l1, along_u, n, along_u ? *next : middle)) return false;
            extend_float_box(near.points, SIDE_SAMPLES, g.box(i, l));
            extend_float_box(near.points, SIDE_SAMPLES, g.box(i1, l1));
            g.store_turn(i, l, turn, t);
            // Along u the next patch's rows serve its own v = 1 line.
            if (along_u) std::swap(here, next);
        }
        // The seam: the last boundary against the first, which tells whether
        // and how the surface closes.
        at(row, steps - 1, &i, &l);
        if (!along_u) make_rows(g.patch(i, l), false, 1.0, *here);
        sample_boundary(g.patch(i, l), along_u, 1.0, 0.99, *here, sc.spare, other);
        const Turn t = compare_boundaries(other, first);
        if (!count_line(other.points, g.chord, g.step, &length, &n)) return false;
        g.entry(i, l)[length1] = length;
        g.raise_count(i, l, along_u, n);
        extend_float_box(other.points, SIDE_SAMPLES, g.box(i, l));
        g.store_turn(i, l, turn, t);
        set_native_single(g.entry(i, l) + gap, t.gap);
        set_native_single(reinterpret_cast<uint8_t *>(g.entry(i, l) + gap) + 4, t.gap);
    }
    return true;
}

}  // namespace

double fold_angle(double angle, double pi, double half_pi, double two_pi)
{
    if (angle > pi && angle <= two_pi) angle = two_pi - angle;
    if (angle > half_pi && angle <= pi) angle = pi - angle;
    return angle;
}

int compute_surface_display_data(double *record, double **display, int *words)
{
    *display = nullptr;
    *words = 0;
    const int nu = native_half(record, 0), nv = native_half(record, 1);
    const double *first_patch = record + 4;
    const int c = native_half(first_patch, 1), d = patch_order_v(first_patch);
    const long patches = long(nu) * nv;
    auto *out = static_cast<double *>(gco_calloc(size_t(8 * patches), 8));
    auto *scratch = static_cast<double *>(gco_malloc(size_t(scratch_doubles(d)) * 8));
    if (!out || !scratch) {
        free(out);
        free(scratch);
        print_progress_error("Error: Failed to malloc memory for surface srec5 ni %d nj %d\n", nu, nv);
        return ENCODER_NO_DATA_MEMORY;
    }
    init_patch_record_boxes(record);
    const double u = catia_writer.unit_factor > 0 ? catia_writer.unit_factor : 1.0;
    Scratch sc = split_scratch(scratch, d);
    Grid g{record, nu, nv, 3 * c * d + 5, out, 0.2 / u, 15.0 / u, nu < 4 || nv < 4, &sc};
    if (!walk_direction(g, true) || !walk_direction(g, false)) {
        free(out);
        free(scratch);
        return refuse_element("surface", "display count out of range", patches);
    }
    // Interior samples (the rows of each u serve its nine v), then the
    // margins of patch and surface boxes.
    const double margin = 0.2 / u;
    auto *surface_box = reinterpret_cast<float *>(record + 1);
    double interior[3 * 81], tenths[9];
    for (int a = 1; a <= 9; ++a) tenths[a - 1] = a * 0.1;
    double *rows = sc.along_u[0].values;
    for (int i = 0; i < nu; ++i) {
        for (int l = 0; l < nv; ++l) {
            patch_rows_at(g.patch(i, l), tenths, 9, rows, nullptr);
            for (int a = 0; a < 9; ++a)
                patch_points_from_rows(rows + a, nullptr, 9, d, 0, tenths, 1, 9, interior + 27 * a, nullptr, nullptr);
            extend_float_box(interior, 81, g.box(i, l));
            grow_patch_box(margin, g.box(i, l), surface_box);
        }
    }
    free(scratch);
    *display = out;
    *words = int(8 * patches);
    return 0;
}
