// The iso-line data of a face: u and v lines across the face's parameter
// plane clipped to its boundary polygons, encoded as the words of the face
// DATA record's iso-line sub-record, with the check that every clipped
// line enters the face before it leaves it (a loop running the wrong way
// breaks that).
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_record_layout.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/records/elements/face_hatch.h"
#include "catia4/write/records/encoders/element_records.h"
#include "catia4/write/records/encoders/encoder_support.h"
#include "catia4/write/records/format/record_format.h"
#include "catia4/write/write_options.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

using namespace cat_record;

namespace {

constexpr double ISO_TOLERANCE = 1e-4;
constexpr double SMALLEST_SINGLE = 1.1754943508222875e-38;
constexpr double SMALLEST_START = 1.11022e-15;

enum Iso_value { LINE_VALUE, START_VALUE, END_VALUE };

// One word: direction (or 0), span + 1 and the fraction, in file order.
void put_iso_word(uint8_t *w, int direction, double t, Iso_value kind, bool plane)
{
    double s = 0, f = t;
    if (plane) {
        if (kind != LINE_VALUE) f = 0.5 + t * (0.05 / (catia_writer.model_size > 0 ? catia_writer.model_size : 1.0));
    } else {
        s = std::trunc(t);
        f = t - s;
        // A line ending on a span boundary ends its span rather than
        // opening the next one with nothing of it.
        if (kind == END_VALUE && s != 0 && std::fabs(f) <= ISO_TOLERANCE) {
            s -= 1;
            f = 1.0;
        }
    }
    if (std::fabs(f) < SMALLEST_SINGLE)
        f = 0;
    else if (kind == START_VALUE && f < SMALLEST_START)
        f = SMALLEST_START;
    put_be16(w, 0, direction);
    put_be16(w, 2, clamped_int(s, -32768, 32766) + 1);
    put_model_single(float(f), 0, w + 4);
}

// The crossings of the line c = value (c 0: a u line, 1: a v line) with
// the boundary segments, into values and directions (room for every
// segment); their count.
int line_crossings(int loops, const int *points_per_loop, const double *uv, int c, double value, double *values,
                   int *directions)
{
    int n = 0;
    const double *loop = uv;
    for (int l = 0; l < loops; ++l) {
        for (int i = 0; i + 1 < points_per_loop[l]; ++i) {
            const double *a = loop + 2 * i, *b = a + 2;
            if ((b[c] - value) * (value - a[c]) <= 0) continue;
            values[n] = a[1 - c] + (value - a[c]) / (b[c] - a[c]) * (b[1 - c] - a[1 - c]);
            directions[n] = c == 0 ? (value - a[0] > 0 ? 1 : -1) : (value - a[1] < 0 ? 1 : -1);
            ++n;
        }
        loop += 2 * points_per_loop[l];
    }
    return n;
}

}  // namespace

int make_face_iso_lines(int loops, const int *points_per_loop, double *uv, int plane, int nu, int nv,
                        double **data, int *words)
{
    *data = nullptr;
    *words = 0;
    const Display_setting &s = display_settings[DISPLAY_FACE];
    if (nu <= 0 && nv <= 0 && !s.boundary_visible && !s.isoparms_visible) return 0;
    if (loops < 0 || nu < 0 || nv < 0 || nu > RECORD_COUNT_LIMIT || nv > RECORD_COUNT_LIMIT)
        return refuse_element("face", "iso-line count", nu > nv ? nu : nv);
    long points = 0;
    for (int l = 0; l < loops; ++l) {
        if (points_per_loop[l] < 0) return refuse_element("face", "boundary point count", points_per_loop[l]);
        points += points_per_loop[l];
    }
    if (!all_finite(uv, 2 * points)) return refuse_element("face", "boundary point not finite", 0);

    // Work arrays, once per face: the line values and one crossing per
    // boundary segment at most.
    const long room = (points > 0 ? points : 1) + nu + nv;
    auto *work = static_cast<double *>(malloc(sizeof(double) * size_t(room)));
    auto *directions = static_cast<int *>(malloc(sizeof(int) * size_t(points > 0 ? points : 1)));
    if (!work || !directions) {
        free(work);
        free(directions);
        return ENCODER_NO_DATA_MEMORY;
    }
    double *u_lines = work, *v_lines = work + nu, *crossings = work + nu + nv;
    // The iso values (compute_face_iso_values, at the iso tolerance) are the
    // face writer's hatch lines, and the crossings of a line are sorted
    // (sort_iso_crossings) by sort_crossings inside pair_crossings: one
    // routine each, kept under the face writer's names.
    if (points > 0) place_hatch_lines(loops, points_per_loop, uv, nu, nv, ISO_TOLERANCE, u_lines, v_lines);

    // The segments first counted, so that the data is allocated once.
    long segments = 0;
    for (int c = 0; c < 2; ++c)
        for (int m = 0; m < (c == 0 ? nu : nv); ++m)
            segments += line_crossings(loops, points_per_loop, uv, c, c == 0 ? u_lines[m] : v_lines[m], crossings,
                                       directions) / 2;
    const long total = 1 + 3 * segments;
    if (total > RECORD_WORDS_LIMIT) {
        free(work);
        free(directions);
        return refuse_element("face", "iso-line data too long, words", total);
    }
    auto *out = static_cast<uint8_t *>(calloc(size_t(total), 8));
    if (!out) {
        free(work);
        free(directions);
        return ENCODER_NO_DATA_MEMORY;
    }
    const int thickness = element_thickness();
    if (nu > 0 || nv > 0) {
        out[0] = uint8_t(iso_graphic(s));
        out[2] = uint8_t(thickness);
        out[3] = uint8_t(16 * s.isoparm_line_type);
    }
    out[4] = uint8_t(boundary_graphic(s));
    out[6] = uint8_t(thickness);
    out[7] = uint8_t(16 * s.boundary_line_type);
    bool misrun = false;
    uint8_t *w = out + 8;
    for (int c = 0; c < 2; ++c) {
        for (int m = 0; m < (c == 0 ? nu : nv); ++m) {
            const double value = c == 0 ? u_lines[m] : v_lines[m];
            const int n = line_crossings(loops, points_per_loop, uv, c, value, crossings, directions);
            const int pairs = pair_crossings(crossings, directions, n, &misrun);
            for (int k = 0; k < pairs; ++k) {
                put_iso_word(w, c, value, LINE_VALUE, plane != 0);
                put_iso_word(w + 8, 0, crossings[2 * k], START_VALUE, plane != 0);
                put_iso_word(w + 16, 0, crossings[2 * k + 1], END_VALUE, plane != 0);
                w += 24;
            }
        }
    }
    free(work);
    free(directions);
    if (misrun) print_progress_error("face definition error - boundary may have incorrect circulation\n");
    *data = reinterpret_cast<double *>(out);
    *words = int(total);
    return 0;
}
