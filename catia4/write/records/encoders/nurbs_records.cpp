// The NURBS curve and NURBS surface elements: one DATA record of identifier,
// B-spline block, range, display blocks, display counts and boxes, and one
// INDEX record each. The records are built directly in file order (IBM reals
// and EBCDIC identifiers on MVS targets); the boxes evaluate the pcurve or
// psurface registered as the element being written, many parameters per
// kernel call.
#include <cmath>
#include <cstdlib>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_record_layout.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/encoders/element_records.h"
#include "catia4/write/records/encoders/encoder_support.h"
#include "catia4/write/records/format/record_format.h"
#include "geometry/bspline.h"
#include "geometry/surface_eval.h"

using namespace cat_record;

namespace {

// Samples per parameter direction: 30 for a curve box, 30 x 30 = 900 for a surface box. The step
// divides by BOX_SAMPLES - 1, so the value must stay at 2 or more.
constexpr int BOX_SAMPLES = 30;
constexpr int CURVE_SPAN_COUNT = 19;
constexpr int SURFACE_PATCH_COUNT = 35;

// Records are measured in 8-byte words and four 16-bit halves fill one. The result rounds up: 4
// halves give 1 word, 5 give 2.
int quarter_words(int halves) { return (halves + 3) / 4; }

// Sequential writer of a record's bytes.
struct Cursor {
    // Next byte to write. The cursor does not know where the record ends, so the word totals
    // computed before allocation must match what is written, item for item.
    uint8_t *p;
    int mvs;
    void half(int v)
    {
        put_be16(p, 0, v);
        p += 2;
    }
    void word(uint32_t v)
    {
        put_be32(p, 0, v);
        p += 4;
    }
    void real(double v)
    {
        put_model_double(v, mvs, p);
        p += 8;
    }
    void single(double v)
    {
        // Magnitudes below the smallest normal float become a plain zero, so no denormal single
        // reaches the conversion.
        const float f = std::fabs(v) < 1.1754943508222875e-38 ? 0.0f : float(v);
        put_model_single(f, mvs, p);
        p += 4;
    }
    void bytes(std::initializer_list<int> v)
    {
        for (int b : v) *p++ = uint8_t(b);
    }
    // Completes the last 8-byte word with zero halves: 5 written gives 3 more, 8 gives none. The
    // lengths count this padding through quarter_words, so the two must agree.
    void pad_halves(int written)
    {
        while (written % 4 != 0) half(0), ++written;
    }
    // Writes an 8-byte sub-record head. The length in words includes the head itself, hence the +
    // 1 in the callers' lengths.
    void head(int ordinal, int type, int words)
    {
        half(ordinal);
        half(type);
        word(uint32_t(words));
    }
};

// The box of n points widened by margin on every side.
void widened_box(const double *points, int n, float margin, float box[6])
{
    // The first point seeds both ends, so n must be at least 1. The box is stored as minimum then
    // maximum for x, y and z in turn.
    for (int a = 0; a < 3; ++a) box[2 * a] = box[2 * a + 1] = float(points[a]);
    for (int k = 1; k < n; ++k)
        for (int a = 0; a < 3; ++a) {
            const float v = float(points[3 * k + a]);
            if (v < box[2 * a]) box[2 * a] = v;
            if (v > box[2 * a + 1]) box[2 * a + 1] = v;
        }
    for (int a = 0; a < 3; ++a) {
        // The margin also gives a flat box some thickness: points lying in z = 0 with a margin of
        // 0.03 get a z range from -0.03 to 0.03.
        box[2 * a] -= margin;
        box[2 * a + 1] += margin;
    }
}

// Separate knots by their cumulated multiplicities: rising, within the
// full knot vector of count values, finite.
bool knots_fit(int nbvns, const int *mult, const double *vn, int count)
{
    // mult[i] is the 1-based position in vn of the last copy of separate knot i. With count 8 and
    // mult {4, 8} the values read are vn[3] and vn[7]. The bounds test precedes the read, so vn is
    // not indexed beyond count.
    for (int i = 0; i < nbvns; ++i) {
        if (mult[i] < 1 || mult[i] > count || (i > 0 && mult[i] <= mult[i - 1])) return false;
        if (!std::isfinite(vn[mult[i] - 1])) return false;
    }
    return true;
}

// On success the caller owns the identifier and must free it; the curve counter has then advanced
// by one.
int identifier_for(char **identifier, int *width)
{
    const int status = make_counted_identifier("*CRV", MODEL_CURVES, width, identifier);
    return status;
}

void put_identifier(Cursor &c, int ordinal, const char *identifier, int width)
{
    // The text is rounded up to whole words: a width of 10 takes 2 words, and the 6 bytes left
    // over stay zero because new_record clears the record.
    const int text_words = (width + 7) / 8;
    c.head(ordinal, 1, text_words + 1);
    memcpy(c.p, identifier, size_t(width));
    // The conversion works on the copy in the record and stops at width, so the caller's string
    // and the zero padding keep their bytes.
    if (c.mvs) convert_ebcdic_ascii(reinterpret_cast<char *>(c.p), width, 1);
    c.p += 8 * text_words;
}

}  // namespace

// ---- NURBS curves -----------------------------------------------------------------------------

int make_nurbs_curve_data_record(int npol, const double *poles, int irat, const double *weights, int ndeg,
                                 int nbvns, const int *mult, const double *vn, double udeb, double ufin, int *size,
                                 uint8_t **record)
{
    *record = nullptr;
    *size = 0;
    // Counts are checked before the arrays they measure are read, and nothing is allocated until
    // these checks pass, so a refusal here has nothing to free.
    if (npol < 1 || npol > RECORD_COUNT_LIMIT || ndeg < 1 || ndeg > RECORD_COUNT_LIMIT)
        return refuse_element("NURBS curve", "pole count or degree outside its field", npol);
    if (nbvns < 2 || nbvns > RECORD_COUNT_LIMIT || !knots_fit(nbvns, mult, vn, npol + ndeg + 1))
        return refuse_element("NURBS curve", "separate knots do not fit the knot vector", nbvns);
    // The weights are read here and written below even when irat is 0, so the caller must supply
    // npol of them in either case.
    if (!all_finite(poles, 3L * npol) || !all_finite(weights, npol) || !std::isfinite(udeb) || !std::isfinite(ufin))
        return refuse_element("NURBS curve", "pole, weight or range not finite", npol);
    // The boxes come from this registered curve, not from the poles passed in. It must be
    // registered before the call and describe the same geometry.
    Gco_pcurve *curve = catia_writer.current_curve;
    if (!curve) return refuse_element("NURBS curve", "no curve registered for its boxes", 0);
    const int S = nbvns - 1;
    // Words of the B-spline block: 3 for its head and eight halves, 4 per pole (three coordinates
    // and a weight), one per separate knot, and the packed multiplicities. With 4 poles and 2
    // knots that is 2 + 1 + 16 + 3 = 22.
    const long bspline = nbvns + quarter_words(nbvns) + 4L * npol + 3;
    // Adds the range block, the display counts with one half per span, and the boxes. A box is six
    // singles, or 3 words, and there are nbvns of them.
    const long rest = bspline + 4 + (quarter_words(S) + 1) + (3L * nbvns + 1);
    // The identifier does not exist yet; the 4 stands for the 2-word record head and an identifier
    // block with one word of text.
    if (rest + 4 > RECORD_WORDS_LIMIT) return refuse_element("NURBS curve", "record too long", rest);

    // Boxes first: the whole curve, then each span, 30 points each.
    const double u = catia_writer.unit_factor > 0 ? catia_writer.unit_factor : 1.0;
    const float margin = float(0.03 / u);
    // One box for the whole curve plus one for each of the nbvns - 1 spans makes nbvns boxes.
    auto *boxes = static_cast<float *>(malloc(sizeof(float) * 6 * size_t(nbvns)));
    if (!boxes) return ENCODER_NO_MEMORY;
    double params[BOX_SAMPLES], points[3 * BOX_SAMPLES];
    for (int b = 0; b < nbvns; ++b) {
        // Box 0 covers the given range; box b covers the span between separate knots b - 1 and b.
        // With mult {4, 8}, box 1 runs from vn[3] to vn[7].
        const double from = b == 0 ? udeb : vn[mult[b - 1] - 1];
        const double to = b == 0 ? ufin : vn[mult[b] - 1];
        for (int k = 0; k < BOX_SAMPLES; ++k) params[k] = from + k * (to - from) / (BOX_SAMPLES - 1);
        if (eval_pcurve_points(curve, BOX_SAMPLES, params, 0, points) != 0) {
            free(boxes);
            return refuse_element("NURBS curve", "curve cannot be evaluated for its boxes", b);
        }
        widened_box(points, BOX_SAMPLES, margin, boxes + 6 * b);
    }

    int width = 0;
    char *identifier = nullptr;
    // Making the identifier advances the curve counter, so it waits until the last possible
    // refusal is past; a refused curve uses up no number.
    const int status = identifier_for(&identifier, &width);
    if (status != 0) {
        free(boxes);
        return status;
    }
    const long words = 2 + ((width + 7) / 8 + 1) + rest;
    uint8_t *r = new_record(words * 8);
    if (!r) {
        free(identifier);
        free(boxes);
        return ENCODER_NO_MEMORY;
    }
    Cursor c{r, catia_writer.mvs};
    // 5 is the number of sub-records that follow. The record also carries the current index
    // position, the one its INDEX record stores as its own.
    put_data_head(r, catia_writer.index_words, int(words), 128, 1, 5, take_sequence_number());
    c.p += DA_FIRST_HEAD;
    put_identifier(c, 1, identifier, width);
    c.head(2, 2, int(bspline));
    // Eight halves fill two whole words, so no padding follows.
    for (int v : {S, 3, ndeg, nbvns, npol, 0, irat, 0}) c.half(v);
    for (long k = 0; k < 3L * npol; ++k) c.real(poles[k]);
    // mult is cumulated while the record holds separate multiplicities: {4, 5, 9} is written as 4,
    // 1, 4.
    for (int i = 0; i < nbvns; ++i) c.half(i == 0 ? mult[0] : mult[i] - mult[i - 1]);
    c.pad_halves(nbvns);
    for (int i = 0; i < nbvns; ++i) c.real(vn[mult[i] - 1]);
    for (int k = 0; k < npol; ++k) c.real(weights[k]);
    c.head(3, 3, 4);
    for (int v : {1, S, 0, 0}) c.half(v);
    c.real(udeb);
    c.real(ufin);
    c.head(4, 183, quarter_words(S) + 1);
    for (int k = 0; k < S; ++k) c.half(CURVE_SPAN_COUNT);
    c.pad_halves(S);
    c.head(5, 180, 3 * nbvns + 1);
    for (int k = 0; k < 6 * nbvns; ++k) c.single(boxes[k]);
    free(boxes);
    free(identifier);
    *record = r;
    *size = int(words * 8);
    return 0;
}

// Builds the 40-byte INDEX record from data_size in bytes and the writer's current positions, so
// it must be made before those positions move past the DATA record. The two output positions are
// set on success only.
int make_nurbs_curve_index_record(uint8_t **record, int data_size, int *own_position, int *data_position)
{
    *record = nullptr;
    uint8_t *r = new_record(40);
    if (!r) return ENCODER_NO_INDEX_MEMORY;
    int graphic = 0, colour = 0;
    element_graphic_bytes(0, &graphic, &colour);
    put_index_fields(r, 40, 46, 1, catia_writer.current_layer, graphic, colour, element_thickness(), curve_line_byte(),
                     data_size, 0);
    // If the pointer cannot be added the record is freed here and *record stays null, so the
    // caller has nothing to release.
    const int status = add_record_pointer(1, catia_writer.index_words);
    if (status != 0) {
        free(r);
        return status;
    }
    *own_position = catia_writer.index_words;
    *data_position = catia_writer.data_words;
    *record = r;
    return 0;
}

// ---- NURBS surfaces ----------------------------------------------------------------------------

int make_nurbs_surface_data_record(int npolu, int npolv, const double *poles, int irat, const double *weights,
                                   int ndegu, int ndegv, int nbvnsu, const int *multu, const double *vnu,
                                   double udeb, double ufin, int nbvnsv, const int *multv, const double *vnv,
                                   double vdeb, double vfin, int *size, uint8_t **record)
{
    *record = nullptr;
    *size = 0;
    const long N = long(npolu) * npolv;
    if (npolu < 1 || npolv < 1 || npolu > RECORD_COUNT_LIMIT || npolv > RECORD_COUNT_LIMIT || ndegu < 1 ||
        ndegv < 1 || ndegu > RECORD_COUNT_LIMIT || ndegv > RECORD_COUNT_LIMIT)
        return refuse_element("NURBS surface", "pole count or degree outside its field", N);
    if (nbvnsu < 2 || nbvnsv < 2 || nbvnsu > RECORD_COUNT_LIMIT || nbvnsv > RECORD_COUNT_LIMIT ||
        !knots_fit(nbvnsu, multu, vnu, npolu + ndegu + 1) || !knots_fit(nbvnsv, multv, vnv, npolv + ndegv + 1))
        return refuse_element("NURBS surface", "separate knots do not fit the knot vectors", nbvnsu);
    // Patches are the spans of one direction times those of the other: 3 by 4 separate knots give
    // 2 * 3 = 6.
    const long E = long(nbvnsu - 1) * (nbvnsv - 1);
    // The display block holds two halves per patch, so it is 2 * E that has to stay within the
    // limit.
    if (2 * E > RECORD_COUNT_LIMIT) return refuse_element("NURBS surface", "too many patches", E);
    if (!all_finite(poles, 3 * N) || !all_finite(weights, N) || !std::isfinite(udeb) || !std::isfinite(ufin) ||
        !std::isfinite(vdeb) || !std::isfinite(vfin))
        return refuse_element("NURBS surface", "pole, weight or range not finite", N);
    Gco_psurface *surface = catia_writer.current_surface;
    if (!surface) return refuse_element("NURBS surface", "no surface registered for its boxes", 0);
    const int Su = nbvnsu - 1, Sv = nbvnsv - 1;
    // The leading 4 is the block's head plus twelve halves; a pole and its weight take 4 words,
    // and both directions add their knots and packed multiplicities.
    const long bspline = 4 + 4 * N + nbvnsu + quarter_words(nbvnsu) + nbvnsv + quarter_words(nbvnsv);
    // After the B-spline block come the range (6), two fixed display blocks (6 and 4), the display
    // counts and the boxes. For E = 6 the counts take 15 / 4 + 1 = 4 words, and the seven boxes 3
    // * 6 + 4 = 22 with their head.
    const long rest = bspline + 6 + 6 + 4 + ((2 * E + 3) / 4 + 1) + (3 * E + 4);
    if (rest + 4 > RECORD_WORDS_LIMIT) return refuse_element("NURBS surface", "record too long", rest);

    // The whole surface, then each patch (u span outer), 30 x 30 points
    // each in one kernel call.
    const double unit = catia_writer.unit_factor > 0 ? catia_writer.unit_factor : 1.0;
    const float margin = float(0.03 / unit);
    const int n = BOX_SAMPLES * BOX_SAMPLES;
    // One allocation holds 900 parameter pairs, 900 points and E + 1 boxes. The doubles come
    // first, which keeps the floats behind them aligned, and a single free releases everything.
    auto *work = static_cast<double *>(malloc(sizeof(double) * (5 * size_t(n)) + sizeof(float) * 6 * size_t(E + 1)));
    if (!work) return ENCODER_NO_MEMORY;
    double *uv = work, *points = work + 2 * n;
    auto *boxes = reinterpret_cast<float *>(work + 5 * n);
    for (long b = 0; b <= E; ++b) {
        double u0 = udeb, u1 = ufin, v0 = vdeb, v1 = vfin;
        if (b > 0) {
            // Turns the box number into a u span r and a v span k, with v running fastest. With Su
            // = 2 and Sv = 3, box 5 gives r = 1 and k = 1.
            const int r = int((b - 1) / Sv), k = int((b - 1) % Sv);
            u0 = vnu[multu[r] - 1];
            u1 = vnu[multu[r + 1] - 1];
            v0 = vnv[multv[k] - 1];
            v1 = vnv[multv[k + 1] - 1];
        }
        for (int i = 0; i < BOX_SAMPLES; ++i)
            for (int j = 0; j < BOX_SAMPLES; ++j) {
                // Pairs are stored as u, v with v running fastest; dividing by 29 places samples
                // on both ends of the interval.
                uv[2 * (i * BOX_SAMPLES + j)] = u0 + i * (u1 - u0) / (BOX_SAMPLES - 1);
                uv[2 * (i * BOX_SAMPLES + j) + 1] = v0 + j * (v1 - v0) / (BOX_SAMPLES - 1);
            }
        if (eval_psurface_points(surface, n, uv, points) != 0) {
            free(work);
            return refuse_element("NURBS surface", "surface cannot be evaluated for its boxes", b);
        }
        widened_box(points, n, margin, boxes + 6 * b);
    }

    int width = 0;
    char *identifier = nullptr;
    // As for curves, the counter advances here, after the last refusal.
    int status = make_counted_identifier("*SUR", MODEL_SURFACES, &width, &identifier);
    if (status != 0) {
        free(work);
        return status;
    }
    const long words = 2 + ((width + 7) / 8 + 1) + rest;
    uint8_t *r = new_record(words * 8);
    if (!r) {
        free(identifier);
        free(work);
        return ENCODER_NO_MEMORY;
    }
    Cursor c{r, catia_writer.mvs};
    put_data_head(r, catia_writer.index_words, int(words), 128, 1, 7, take_sequence_number());
    c.p += DA_FIRST_HEAD;
    put_identifier(c, 1, identifier, width);
    c.head(2, 2, int(bspline));
    for (int v : {Su, Sv, ndegu, ndegv, nbvnsu, nbvnsv, npolu, npolv, 0, 0, irat, 0}) c.half(v);
    for (long k = 0; k < 3 * N; ++k) c.real(poles[k]);
    // Lets one loop write both directions, u first: multiplicities, padding, then knot values. The
    // v multiplicities thus start on a whole word.
    const struct {
        int count;
        const int *mult;
        const double *vn;
    } dirs[2] = {{nbvnsu, multu, vnu}, {nbvnsv, multv, vnv}};
    for (const auto &d : dirs) {
        for (int i = 0; i < d.count; ++i) c.half(i == 0 ? d.mult[0] : d.mult[i] - d.mult[i - 1]);
        c.pad_halves(d.count);
        for (int i = 0; i < d.count; ++i) c.real(d.vn[d.mult[i] - 1]);
    }
    for (long k = 0; k < N; ++k) c.real(weights[k]);
    c.head(3, 3, 6);
    // Spans are numbered from 1, so each direction gets its first and last span number.
    for (int v : {1, Su, 1, Sv}) c.half(v);
    for (double v : {udeb, ufin, vdeb, vfin}) c.real(v);
    c.head(4, 30, 6);
    c.bytes({69, 0, 2, 0, 0, 0, 0, 0});
    // Each boundary names a direction (0 for u, 1 for v), the span at that end and its parameter.
    // With Su = 2, ufin goes with span 2 and udeb with span 1.
    const struct {
        int direction, span;
        double parameter;
    } boundary[4] = {{0, Su, ufin}, {1, Sv, vfin}, {0, 1, udeb}, {1, 1, vdeb}};
    for (const auto &e : boundary) {
        c.half(e.direction);
        c.half(e.span);
        c.single(e.parameter);
    }
    c.head(5, 29, 4);
    c.bytes({103, 0, 2, 32, 0, 0, 0, 0});
    c.half(0);
    // Middle span by count, numbered from 1: Su = 1 gives 1, 3 gives 2 and 4 gives 3.
    c.half(Su / 2 + 1);
    c.single(udeb + (ufin - udeb) / 2);
    c.half(1);
    c.half(Sv / 2 + 1);
    c.single(vdeb + (vfin - vdeb) / 2);
    c.head(6, 183, int((2 * E + 3) / 4 + 1));
    for (long k = 0; k < 2 * E; ++k) c.half(SURFACE_PATCH_COUNT);
    c.pad_halves(int(2 * E));
    c.head(7, 180, int(3 * E + 4));
    for (long k = 0; k < 6 * (E + 1); ++k) c.single(boxes[k]);
    // boxes points into work, so this may happen only after the last box is written.
    free(work);
    free(identifier);
    *record = r;
    *size = int(words * 8);
    return 0;
}

// Same order of calls as for curves, but thickness 2 and line byte 0 are fixed here rather than
// taken from the options, and only the data position is handed back.
int make_nurbs_surface_index_record(uint8_t **record, int data_size, int *data_position)
{
    *record = nullptr;
    uint8_t *r = new_record(40);
    if (!r) return ENCODER_NO_INDEX_MEMORY;
    int graphic = 0, colour = 0;
    element_graphic_bytes(0, &graphic, &colour);
    put_index_fields(r, 40, 47, 1, catia_writer.current_layer, graphic, colour, 2, 0, data_size, 0);
    const int status = add_record_pointer(1, catia_writer.index_words);
    if (status != 0) {
        free(r);
        return status;
    }
    *data_position = catia_writer.data_words;
    *record = r;
    return 0;
}
