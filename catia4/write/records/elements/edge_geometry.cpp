// The edge geometry block: segments placed in the support surface's
// patches, and the conversions and DATA record of an edge element.
#include "catia4/write/records/elements/edge_geometry.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_record_layout.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/records/encoders/encoder_support.h"
#include "catia4/write/records/format/record_format.h"
#include "runtime/utils.h"

using namespace cat_record;

namespace {

constexpr int EDGE_HEAD_UNITS = 4;
constexpr int DEFAULT_DISPLAY_POINTS = 20;

// The patch (0-based) that the coordinate c (0 u, 1 v) of a segment starts
// in; a start on a patch border goes to the patch the segment runs into.
int start_patch(const double *coefficients, int order, int c, int patches, double lift)
{
    if (patches < 2) return 0;
    const double a0 = coefficients[c];
    // Held in range before the cast; the end clamps it to the patches.
    int k = clamped_int(std::trunc(a0 + lift), -1, patches);
    // A start on a border, or lifted over it, was counted into the upper patch. With a0 = 2.0, k
    // is 2, and a curve that heads downwards belongs to patch 1 instead.
    if (a0 - k < 1e-5 && k > 0) {
        // The m-th derivative at 0 over n!/(n - m)!: m! a_m (n - m)! / n!.
        const int n = order - 1;
        double ratio = 1.0;
        // The first derivative that is clearly not zero decides: positive keeps the patch,
        // negative steps back one. If all are flat, k stays.
        for (int m = 1; m <= n; ++m) {
            // Builds the factor step by step; for n = 3 it runs 1/3, 1/3, 1.
            ratio *= double(m) / double(n - m + 1);
            const double d = ratio * coefficients[2 * m + c];
            if (d > 1e-5) break;
            if (d < -1e-5) {
                --k;
                break;
            }
        }
    }
    if (k < 0) k = 0;
    // A start on the far border of the surface gives k = patches, which has no patch of its own
    // and goes to the last one.
    if (k > patches - 1) k = patches - 1;
    return k;
}

}  // namespace

void segment_patch_indices(const double *coefficients, int order, int u_patches, int v_patches, int *u_patch,
                           int *v_patch)
{
    *u_patch = start_patch(coefficients, order, 0, u_patches, 5e-6) + 1;
    *v_patch = start_patch(coefficients, order, 1, v_patches, 5e-5) + 1;
}

void fill_edge_geometry(int first, int last, double start, double end, int S, int n, const double *coefficients,
                        int u_patches, int v_patches, double *block)
{
    set_native_half(block, 0, first);
    set_native_half(block, 1, last);
    set_native_half(block, 2, 0);
    set_native_half(block, 3, 0);
    block[1] = start;
    block[2] = end;
    set_native_half(block + 3, 0, S);
    set_native_half(block + 3, 1, 0);
    set_native_half(block + 3, 2, 0);
    set_native_half(block + 3, 3, 0);
    int c = catia_writer.last_curve_display_total;
    // Shares the total among the segments, with 4 as the least: a total of 100 over 4 segments
    // gives 26 each, a total of 10 gives 4. The next line lets negative values through unchanged
    // and replaces 0, 1 and anything above 999 by the default.
    if (c > 0 && S > 1) c = 3 * S < c ? c / S + 1 : 4;
    const int d = (c >= 2 && c <= 999) || c < 0 ? c : DEFAULT_DISPLAY_POINTS;
    double *segment = block + EDGE_HEAD_UNITS;
    for (int s = 0; s < S; ++s) {
        const double *k = coefficients + 2 * (n + 1) * s;
        int pu = 1, pv = 1;
        segment_patch_indices(k, n + 1, u_patches, v_patches, &pu, &pv);
        // Two head units plus 2(n + 1) coefficients. The other block routines step from segment to
        // segment by this value, so it must match the advance at the end of the loop.
        set_native_half(segment, 0, 2 * n + 4);
        set_native_half(segment, 1, n + 1);
        set_native_half(segment, 2, d);
        set_native_half(segment, 3, 0);
        set_native_half(segment + 1, 0, pu);
        set_native_half(segment + 1, 1, pv);
        set_native_half(segment + 1, 2, 0);
        set_native_half(segment + 1, 3, 0);
        // Separates the interleaved pairs into all u, then all v.
        for (int j = 0; j <= n; ++j) {
            segment[2 + j] = k[2 * j];
            segment[3 + n + j] = k[2 * j + 1];
        }
        // Makes the curve local to its patch: a u constant of 2.4 in patch 3 becomes 0.4. A shift
        // touches the constant terms only, so the higher coefficients stay as copied.
        segment[2] -= pu - 1;
        segment[3 + n] -= pv - 1;
        segment += 2 * n + 4;
    }
}

int edge_geometry_length(const double *block, int *units)
{
    long total = EDGE_HEAD_UNITS;
    const int S = native_half(block + 3, 0);
    // Two segments of degree 3 give 4 + 10 + 10 = 24 units.
    for (int s = 0; s < S; ++s) total += native_half(block + total, 0);
    *units = int(total);
    return 0;
}

void edge_geometry_to_big_endian(double *block)
{
    // The count, and below each segment's length and order, must be read before their half-words
    // are swapped; afterwards native_half would give wrong values and the walk would lose its way.
    const int S = native_half(block + 3, 0);
    swap_halves(block, 4);
    doubles_to_big_endian(block + 1, 2);
    swap_halves(block + 3, 4);
    double *segment = block + EDGE_HEAD_UNITS;
    for (int s = 0; s < S; ++s) {
        const int length = native_half(segment, 0), order = native_half(segment, 1);
        swap_halves(segment, 8);
        doubles_to_big_endian(segment + 2, 2 * order);
        segment += length;
    }
}

int edge_geometry_to_ibm(double *block)
{
    doubles_to_ibm(block + 1, 2);
    const auto *head = reinterpret_cast<const uint8_t *>(block + 3);
    // The heads are already in file order here, hence be16 and not native_half; this conversion
    // therefore runs after edge_geometry_to_big_endian. Only the reals change.
    const int S = be16(head);
    double *segment = block + EDGE_HEAD_UNITS;
    for (int s = 0; s < S; ++s) {
        const auto *h = reinterpret_cast<const uint8_t *>(segment);
        const int length = be16(h), order = be16(h + 2);
        doubles_to_ibm(segment + 2, 2 * order);
        segment += length;
    }
    return 0;
}

int make_edge_data_record(int units, const double *block, uint8_t **record, int *size)
{
    *record = nullptr;
    *size = 0;
    // The 32 extra bytes are the 16-byte record head and two sub-record heads of 8; a block of 24
    // units makes a record of 224 bytes, or 28 units.
    const int bytes = 8 * units + 32;
    uint8_t *r = new_record(bytes);
    if (!r) return 1;
    put_data_head(r, catia_writer.index_words, units + 4, 0, 1, 2, take_sequence_number());
    put_subrecord_head(r, DA_FIRST_HEAD, 1, 3, 4);
    memcpy(r + DA_FIRST_HEAD + HEAD_SIZE, block, 24);
    // The block is split after its first three units, which end at byte 48. This sub-record takes
    // the other units - 3, from the segment count on, and its length adds one for the head. Both
    // parts are copied as they are, so the block must already be in its final form.
    put_subrecord_head(r, 48, 2, 2, units - 2);
    memcpy(r + 56, reinterpret_cast<const uint8_t *>(block) + 24, size_t(8 * units - 24));
    *record = r;
    *size = bytes;
    return 0;
}
