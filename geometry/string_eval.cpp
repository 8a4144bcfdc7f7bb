// Strings (polylines) as curves: evaluation by segment index and fraction on
// the first section, the polyline's length, the straight-line test and
// reversal. Every routine reads the first section only; later sections are
// kept for the writers.
#include "geometry/curves.h"

#include "gco/gco.h"
#include "gco/vector.h"
#include "runtime/progress.h"

#include <utility>

namespace {

// The first section when it has the two points that evaluation needs.
const Gco_string_section *first_section(const Gco_string *s)
{
    if (!s || s->nsections < 1 || !s->sections) return nullptr;
    const Gco_string_section *sec = &s->sections[0];
    if (sec->npoints < 2 || !sec->points) return nullptr;
    return sec;
}

// Segment i and fraction f of parameter t on npoints points: segment 0 below
// 1, the last segment from npoints - 1 on, so that parameters outside the
// range extend the end segments. The comparisons run on doubles, so no
// parameter (however large, or not a number) reaches an integer conversion
// it does not fit.
void locate_segment(double t, int npoints, int *i, double *f)
{
    const int last = npoints - 2;
    if (!(t >= 1.0))
        *i = 0;
    else if (t >= npoints - 1)
        *i = last;
    else
        *i = static_cast<int>(t);
    *f = t - *i;
}

// -1 (nothing written) for a string whose first section has fewer than two
// points: 0 would hand the caller points that were never written.
int eval_string(Gco_string *string, int n, const double *params, int normalise, bool derivs, double *out)
{
    const Gco_string_section *sec = first_section(string);
    if (!sec || n < 0 || (n > 0 && (!params || !out))) return -1;
    const int stride = derivs ? 6 : 3;
    for (int k = 0; k < n; ++k) {
        const double t = normalise == 1 ? params[k] * (sec->npoints - 1) : params[k];
        int i;
        double f;
        locate_segment(t, sec->npoints, &i, &f);
        const double *A = sec->points + 3 * i, *B = A + 3;
        double *o = out + k * stride;
        for (int c = 0; c < 3; ++c) {
            o[c] = (1.0 - f) * A[c] + f * B[c];
            if (derivs) o[3 + c] = B[c] - A[c];
        }
    }
    return 0;
}

}  // namespace

int eval_string_points(Gco_string *string, int n, const double *params, int normalise, double *out)
{
    return eval_string(string, n, params, normalise, false, out);
}

int eval_string_derivs(Gco_string *string, int n, const double *params, int normalise, double *out)
{
    return eval_string(string, n, params, normalise, true, out);
}

int get_string_length(const Gco_string *string, double *length)
{
    *length = 0.0;
    const Gco_string_section *sec = first_section(string);
    if (!sec) return 0;
    double sum = 0.0, prev[3];
    vec3_copy(sec->points, prev);
    for (int i = 1; i < sec->npoints; ++i) {
        double d;
        vec3_distance(prev, sec->points + 3 * i, &d);
        sum += d;
        vec3_copy(sec->points + 3 * i, prev);
    }
    *length = sum;
    return 0;
}

int get_string_line(const Gco_string *string, double *ends, double *direction)
{
    const Gco_string_section *sec = first_section(string);
    if (!sec || string->nsections != 1 || sec->npoints != 2) return -1;
    for (int c = 0; c < 6; ++c) ends[c] = sec->points[c];
    vec3_sub(sec->points + 3, sec->points, direction);
    if (vec3_make_unit(direction) != 0) {
        print_progress_error("ERROR: string length too small (< 0. 0000000001) - not processed\n");
        return -1;
    }
    return 0;
}

void reverse_string(Gco_string *string)
{
    if (!string || string->nsections < 1 || !string->sections) return;
    Gco_string_section &sec = string->sections[0];
    if (!sec.points) return;
    for (int i = 0, j = sec.npoints - 1; i < j; ++i, --j)
        for (int c = 0; c < 3; ++c) std::swap(sec.points[3 * i + c], sec.points[3 * j + c]);
}
