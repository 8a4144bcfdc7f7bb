// NURBS curve and surface elements (types 46 and 47): poles, weights and
// knots read straight from their sub-records 2 (the parameter ranges from
// sub-record 3) into one NURBS pcurve or psurface each, appended to the GCO
// block with its header, tag and colour.
//
// The counts come from the file: a sub-record too short for them is refused,
// and so are multiplicities that do not add up to poles + degree + 1, the
// room the expanded knot vector has.
#include "catia4/read/cat_freeform.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_elements.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_walk_internal.h"
#include "gco/dumps.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

// The poles, weights and knots are listed when cat_debug_level equals this value exactly; a higher
// level does not include the listing.
constexpr int DEBUG_NURBS = 19;
constexpr int NURBS_NO_DEGREE = 4508;
// Shares its value with CAT_IER_EMPTY, so a caller cannot tell counts that do not fit from that
// status handed up by a sub-record read. The readers below treat both alike and return -1 without
// a message.
constexpr int NURBS_BAD_COUNTS = 1997;
// Multiplicities that do not make a knot vector of poles + degree + 1.
constexpr int NURBS_BAD_KNOTS = 1996;
// Kept apart from NURBS_BAD_KNOTS so that the surface reader can say which direction, U or V, has
// the bad multiplicities.
constexpr int NURBS_BAD_V_KNOTS = 1995;
constexpr const char *EXPANDED_FORM =
    "Improved IGES type knot data, extended knotes and cumulated multiple knots";

// Signed big-endian 16-bit number at a byte offset. The cast through int16_t keeps the sign, so
// stored bytes FF FF give -1 and not 65535; the checks for negative multiplicities and counts
// below 1 depend on that. The caller must have checked that offset + 1 lies inside the buffer.
int be_half(const unsigned char *b, int offset)
{
    return static_cast<int16_t>(static_cast<uint16_t>((b[offset] << 8) | b[offset + 1]));
}

// dw counts double words from the start of the sub-record, so dw 2 is byte 16. The decoding
// follows cat_mvs_part at the time of the call, which must therefore still describe the model the
// bytes came from.
double be_real(const unsigned char *b, long long dw)
{
    return decode_cat_double(b + 8 * dw);
}

// A sub-record of the element, freed by the owner.
struct Subrecord {
    // Released with free when the struct goes out of scope, which covers the many early returns
    // below. A copy would free the same buffer twice, so pass it by reference.
    unsigned char *data = nullptr;
    int size = 0;
    ~Subrecord() { std::free(data); }
};

int fetch(int element, int kind, Subrecord &s)
{
    int status = 0;
    s.data = get_elem_subrecord(get_elem_data_addr(element), kind, 1, &s.size, &status);
    if (!s.data) return status != 0 ? status : CAT_IER_BROKEN;
    return 0;
}

// Double words taken by r packed 16-bit values, four to a double word, rounded up: 4 values take
// 1, 5 values take 2. The knots start on the next double word boundary after the multiplicities.
long long quarter_words(long long r)
{
    return (r + 3) / 4;
}

// One direction's multiplicities at double word dw and its distinct knots
// after them; the knot form expanded or distinct. Returns the double word
// after the knots; -1 for multiplicities that do not add up to `total`.
long long read_knot_part(const unsigned char *b, long long dw, int r, int total, int expanded, int *mults,
                         double *knots)
{
    // The multiplicities are read and summed before any knot is written, because in expanded form
    // they decide how many entries go into knots. With degree 3 and 5 poles the total is 9:
    // multiplicities 4, 1, 4 pass, while 4, 2, 4 are refused before they could overrun the 9
    // entries.
    long long sum = 0;
    for (int j = 0; j < r; ++j) {
        mults[j] = be_half(b, static_cast<int>(8 * dw + 2 * j));
        if (mults[j] < 0) return -1;
        sum += mults[j];
    }
    // In distinct form the sum is not compared, since r values are written whatever the
    // multiplicities say; knots then needs room for r entries instead of total.
    if (expanded && sum != total) return -1;
    const long long values = dw + quarter_words(r);
    int m = 0;
    // Expanded form repeats each distinct knot by its multiplicity: knots 0, 0.5, 1 with
    // multiplicities 4, 1, 4 become 0 0 0 0 0.5 1 1 1 1. A multiplicity of 0 contributes no entry.
    for (int j = 0; j < r; ++j) {
        const double v = be_real(b, values + j);
        if (expanded)
            for (int q = 0; q < mults[j]; ++q) knots[m++] = v;
        else
            knots[j] = v;
    }
    return values + r;
}

// Values as the debug printer lists them: eight to a line.
void print_values(const double *v, int n)
{
    // A line ends after every eighth value and after the last one, so 10 values give lines of 8
    // and 2, and 8 values give one line with no blank line after it. With n of 0 nothing is
    // printed, not even the line end.
    for (int i = 0; i < n; ++i) {
        print_progress_continue("%10f", v[i]);
        if (i % 8 == 7 || i == n - 1) print_progress_continue("\n");
    }
}

void print_ints(const int *v, int n)
{
    for (int i = 0; i < n; ++i) {
        print_progress_continue(" %d", v[i]);
        if (i % 8 == 7 || i == n - 1) print_progress_continue("\n");
    }
}

// The entity at the next slot: header, data, map entry, tag, colour, the
// progress line; the slot advanced.
void register_entity(int model, int element, int layer, int colour, int *gco_ids, int *num_ents, Gco_data *gco_data,
                     Gco_entity_header *header, void *entity, const char *label)
{
    // gco_data must have room at index *num_ents. The header and entity pointers are stored in
    // that slot, so the caller must not free them after this call. The count moves on last, once
    // the slot is filled and its tag and colour have been added.
    const int slot = *num_ents;
    gco_data[slot].header = header;
    gco_data[slot].entity = entity;
    gco_data[slot].he_id = element;
    gco_data[slot].tg_id = 0;
    set_gco_id(gco_ids, element, slot);
    if (use_ident_tags()) add_ident_tag(element, gco_data, slot);
    add_colour_attribute(gco_data, slot, 100, colour_as_rgb(model, colour));
    print_cat_ent_processed(model, element, layer, label, slot);
    *num_ents = slot + 1;
}

Gco_entity_header *nurbs_header(int gco_type, int layer, int shown)
{
    return create_entity_header(600, gco_type, layer, static_cast<int>('m'), static_cast<int>('y'),
                                static_cast<int>(shown ? 'y' : 'n'), static_cast<int>('n'));
}

// NURBS elements are read while plain or B-spline curves are wanted.
bool nurbs_selected(void)
{
    // Either of the two lowest mask bits is enough. The surface reader asks the same question, so
    // NURBS surfaces too follow the curve mask and not a surface one.
    return (entmask[MASK_CURVE] & 3) != 0;
}

}  // namespace

// ---- sub-record reads -----------------------------------------------------------------------------------------

void get_nurbs_crv_header(int workspace, int element, int *counts, int *status)
{
    (void)workspace;
    Subrecord s;
    if ((*status = fetch(element, 2, s)) != 0) return;
    // The last field read from the header is the half word at byte 14, so 16 bytes are the least
    // that can be decoded.
    if (s.size < 16) {
        *status = NURBS_BAD_COUNTS;
        return;
    }
    const int p = be_half(s.data, 4), r = be_half(s.data, 6), n = be_half(s.data, 8);
    counts[0] = p;
    counts[1] = r;
    counts[2] = n;
    counts[3] = be_half(s.data, 14);
    // Double words the counts call for: 2 of header, 3 per pole, the packed multiplicities, r
    // knots and n weights. For 5 poles and 3 distinct knots that is 2 + 15 + 1 + 3 + 5 = 26, or
    // 208 bytes. counts is already filled when this check fails, so the status must be looked at
    // before the counts are used.
    const long long words = 2 + 3LL * n + quarter_words(r) + r + n;
    // A curve without degree has no knot span a pcurve can hold: it is
    // refused with the damaged counts, silently as every failed sub-record
    // read of a curve is (only the surface's missing degree has a message).
    if (p < 1 || r < 1 || n < 1 || 8 * words > s.size) *status = NURBS_BAD_COUNTS;
}

// Call it with the counts from get_nurbs_crv_header, and with arrays sized from them: 3n poles, n
// weights, r multiplicities, and n + p + 1 knots in expanded form. The outputs are filled as the
// reading goes on, so after a non-zero status some of them may already be written and none should
// be used.
void get_nurbs_crv_data(int workspace, int element, int expanded, const int *counts, double *poles,
                        double *weights, int *multiplicities, double *knots, double *range, int *status)
{
    (void)workspace;
    const int p = counts[0], r = counts[1], n = counts[2];
    Subrecord s;
    if ((*status = fetch(element, 2, s)) != 0) return;
    // The sub-record is fetched anew here, so its length is tested again against the caller's
    // counts before anything is read by them.
    const long long words = 2 + 3LL * n + quarter_words(r) + r + n;
    if (8 * words > s.size) {
        *status = NURBS_BAD_COUNTS;
        return;
    }
    for (long long i = 0; i < 3LL * n; ++i) poles[i] = be_real(s.data, 2 + i);
    // The return value is where the weights start, as they follow the knots directly. With 5 poles
    // and 3 distinct knots the multiplicities are at double word 17, the knots at 18 to 20 and the
    // weights at 21 to 25.
    const long long after = read_knot_part(s.data, 2 + 3LL * n, r, n + p + 1, expanded, multiplicities, knots);
    if (after < 0) {
        *status = NURBS_BAD_KNOTS;
        return;
    }
    for (int i = 0; i < n; ++i) weights[i] = be_real(s.data, after + i);
    Subrecord limits;
    if ((*status = fetch(element, 3, limits)) != 0) return;
    // The first double word of sub-record 3 is passed over and the start and end parameters follow
    // it, hence 3 double words or 24 bytes.
    if (limits.size < 24) {
        *status = NURBS_BAD_COUNTS;
        return;
    }
    range[0] = be_real(limits.data, 1);
    range[1] = be_real(limits.data, 2);
}

void get_nurbs_srf_header(int workspace, int element, int *counts, int *status)
{
    (void)workspace;
    Subrecord s;
    if ((*status = fetch(element, 2, s)) != 0) return;
    if (s.size < 24) {
        *status = NURBS_BAD_COUNTS;
        return;
    }
    // Six consecutive half words from byte 4: degrees, distinct knot counts and pole counts, each
    // as a U, V pair. The rational index stands apart at byte 20, which is why 24 bytes are
    // required above.
    for (int i = 0; i < 6; ++i) counts[i] = be_half(s.data, 4 + 2 * i);
    counts[6] = be_half(s.data, 20);
    const int pu = counts[0], pv = counts[1], ru = counts[2], rv = counts[3], nu = counts[4], nv = counts[5];
    // A direction without degree describes no surface the model can hold.
    if (pu < 1 || pv < 1) {
        *status = NURBS_NO_DEGREE;
        return;
    }
    // Computed in 64 bits because the pole count is a product: two counts of 32767 still fit an
    // int when multiplied, but three coordinates per pole would overflow it and could let a short
    // sub-record pass the length check.
    const long long poles = static_cast<long long>(nu) * nv;
    const long long words = 3 + 3 * poles + quarter_words(ru) + ru + quarter_words(rv) + rv + poles;
    if (ru < 1 || rv < 1 || nu < 1 || nv < 1 || 8 * words > s.size) *status = NURBS_BAD_COUNTS;
}

// Works as get_nurbs_crv_data does, with two knot parts one after the other and the same need for
// arrays sized from the header's counts. range receives U start, U end, V start, V end.
void get_nurbs_srf_data(int workspace, int element, int expanded, const int *counts, double *poles,
                        double *weights, int *u_multiplicities, double *u_knots, int *v_multiplicities,
                        double *v_knots, double *range, int *status)
{
    (void)workspace;
    const int pu = counts[0], pv = counts[1], ru = counts[2], rv = counts[3], nu = counts[4], nv = counts[5];
    Subrecord s;
    if ((*status = fetch(element, 2, s)) != 0) return;
    const long long npoles = static_cast<long long>(nu) * nv;
    const long long words = 3 + 3 * npoles + quarter_words(ru) + ru + quarter_words(rv) + rv + npoles;
    if (8 * words > s.size) {
        *status = NURBS_BAD_COUNTS;
        return;
    }
    for (long long i = 0; i < 3 * npoles; ++i) poles[i] = be_real(s.data, 3 + i);
    long long at = read_knot_part(s.data, 3 + 3 * npoles, ru, nu + pu + 1, expanded, u_multiplicities, u_knots);
    if (at < 0) {
        *status = NURBS_BAD_KNOTS;
        return;
    }
    // The V part begins where the U part ended, so the U part has to be read first; its own end is
    // in turn the start of the weights.
    at = read_knot_part(s.data, at, rv, nv + pv + 1, expanded, v_multiplicities, v_knots);
    if (at < 0) {
        *status = NURBS_BAD_V_KNOTS;
        return;
    }
    for (long long i = 0; i < npoles; ++i) weights[i] = be_real(s.data, at + i);
    Subrecord limits;
    if ((*status = fetch(element, 3, limits)) != 0) return;
    // One double word passed over and four parameters: 5 double words, 40 bytes.
    if (limits.size < 40) {
        *status = NURBS_BAD_COUNTS;
        return;
    }
    for (int i = 0; i < 4; ++i) range[i] = be_real(limits.data, 1 + i);
}

// ---- the curve reader ----------------------------------------------------------------------------------------

int dr_cat_nurbs_crv(int model, int element, int type, int layer, int colour, int shown, int *gco_ids,
                     int *num_ents, Gco_data *gco_data)
{
    (void)type;
    // An unwanted element returns 0, the same as one that was read, so the caller does not count
    // it as a failure; *num_ents tells the two apart.
    if (!nurbs_selected()) return 0;
    int counts[4] = {}, status = 0;
    get_nurbs_crv_header(model, element, counts, &status);
    if (status != 0) return -1;
    const int p = counts[0], r = counts[1], n = counts[2];
    if (p > SHRT_MAX) return -1;
    std::vector<double> poles(3 * static_cast<size_t>(n)), weights(static_cast<size_t>(n));
    // The header check has made n and p at least 1, so these unsigned sizes cannot wrap below
    // zero. The GCO knot vector is two entries shorter than the expanded one: 5 poles of degree 3
    // give 9 expanded knots and 7 GCO knots.
    std::vector<double> knots(static_cast<size_t>(n) + p + 1), gco_knots(static_cast<size_t>(n) + p - 1);
    std::vector<int> mults(static_cast<size_t>(r));
    double range[2] = {0.0, 0.0};
    get_nurbs_crv_data(model, element, 1, counts, poles.data(), weights.data(), mults.data(), knots.data(), range,
                       &status);
    if (status == NURBS_BAD_KNOTS) {
        print_progress_error("Error: Non standard knot sequence found for NURBS curve\n");
        return -1;
    }
    if (status != 0) return -1;
    if (cat_debug_level == DEBUG_NURBS) {
        print_progress_debug(" %s\n", EXPANDED_FORM);
        print_progress_debug(" Number of control points %d\n", n);
        for (int i = 0; i < n; ++i)
            print_progress_debug("     pol %d %f %f %f\n", i, poles[3 * i], poles[3 * i + 1], poles[3 * i + 2]);
        print_progress_debug(" Rational index %s\n", counts[3] == 1 ? "Rational" : "Polynomial");
        print_progress_debug(" Weights\n");
        print_values(weights.data(), n);
        print_progress_debug(" Polynomial degree %d\n", p);
        print_progress_debug(" Number of separate knots %d\n", r);
        print_progress_debug(" Uniformity index %s\n", "Not PDES-uniform");
        print_progress_debug(" Multiple knots  ");
        print_ints(mults.data(), r);
        print_progress_debug(" Single knot vector %d\n", n + p + 1);
        print_values(knots.data(), n + p + 1);
        print_progress_debug(" Initial parameter %f\n", range[0]);
        print_progress_debug(" Final parameter %f\n", range[1]);
    }
    // The multiplicities can add up and the knots still be refused here, so the same message is
    // given in both places.
    if (cat_knots_to_gco(p, n, range[0], range[1], knots.data(), gco_knots.data()) != 0) {
        print_progress_error("Error: Non standard knot sequence found for NURBS curve\n");
        return -1;
    }
    // The first pole becomes the curve's origin and the poles are stored relative to it: with a
    // first pole of (10, 20, 30), a pole at (12, 20, 30) is stored as (2, 0, 0). Points and origin
    // must therefore be passed on together. Each point takes four doubles, the weight last, and
    // the coordinates are not multiplied by it.
    const double origin[3] = {poles[0], poles[1], poles[2]};
    std::vector<double> points(4 * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        for (int d = 0; d < 3; ++d) points[4 * i + d] = poles[3 * i + d] - origin[d];
        points[4 * i + 3] = weights[i];
    }
    Gco_entity_header *header = nurbs_header(GCO_PCURVE, layer, shown);
    if (!header) return -1;
    Gco_pcurve *pcurve = create_pcurve(GCO_CREATE_PCURVE_N, p, n, points.data(), gco_knots.data(), origin, 1, range,
                                       0, 1, 0, 0, 0);
    // Until register_entity puts the header into a slot this function still owns it, so it has to
    // be freed when the curve cannot be made.
    if (!pcurve) {
        free_entity_header(&header);
        return -1;
    }
    if (cat_debug_level == DEBUG_NURBS) print_gco_pcurve(pcurve);
    register_entity(model, element, layer, colour, gco_ids, num_ents, gco_data, header, pcurve, "nurbs curve");
    return 0;
}

// ---- the surface reader -------------------------------------------------------------------------------------

int dr_cat_nurbs_srf(int model, int element, int type, int layer, int colour, int shown, int *gco_ids,
                     int *num_ents, Gco_data *gco_data)
{
    (void)type;
    if (!nurbs_selected()) return 0;
    int counts[7] = {}, status = 0;
    get_nurbs_srf_header(model, element, counts, &status);
    // A missing degree has a message of its own; the other header failures return -1 silently.
    if (status == NURBS_NO_DEGREE) print_progress_error("Error: Invalid mathematical description\n");
    if (status != 0) return -1;
    const int pu = counts[0], pv = counts[1], ru = counts[2], rv = counts[3], nu = counts[4], nv = counts[5];
    const size_t npoles = static_cast<size_t>(nu) * nv;
    if (pu > SHRT_MAX || pv > SHRT_MAX) return -1;
    std::vector<double> poles(3 * npoles), weights(npoles);
    std::vector<double> uknots(static_cast<size_t>(nu) + pu + 1), vknots(static_cast<size_t>(nv) + pv + 1);
    std::vector<double> gco_u(static_cast<size_t>(nu) + pu - 1), gco_v(static_cast<size_t>(nv) + pv - 1);
    std::vector<int> umults(static_cast<size_t>(ru)), vmults(static_cast<size_t>(rv));
    double range[4] = {0.0, 0.0, 0.0, 0.0};
    get_nurbs_srf_data(model, element, 1, counts, poles.data(), weights.data(), umults.data(), uknots.data(),
                       vmults.data(), vknots.data(), range, &status);
    if (status == NURBS_BAD_KNOTS) print_progress_error("Error: Non standard knot sequence found for U NURB\n");
    if (status == NURBS_BAD_V_KNOTS) print_progress_error("Error: Non standard knot sequence found for V NURB\n");
    if (status != 0) return -1;
    if (cat_debug_level == DEBUG_NURBS) {
        print_progress_debug(" %s\n", EXPANDED_FORM);
        print_progress_debug(" %s\n", EXPANDED_FORM);
        print_progress_debug(" Rational index %s\n", counts[6] == 1 ? "Rational" : "Polynomial");
        print_progress_debug(" Number of control points U %d\n", nu);
        print_progress_debug(" Number of control points V %d\n", nv);
        for (int a = 0; a < nu; ++a)
            for (int b = 0; b < nv; ++b) {
                // Poles are stored with the V index running fastest: with nv = 4, pole [2,1] is
                // number 2 * 4 + 1 = 9. The weights use the same numbering.
                const size_t k = static_cast<size_t>(a) * nv + b;
                print_progress_debug("     pol[%d,%d] %f %f %f\n", a, b, poles[3 * k], poles[3 * k + 1],
                                     poles[3 * k + 2]);
            }
        print_progress_debug(" Weights %d %d \n", nu, nv);
        print_values(weights.data(), static_cast<int>(npoles));
        const char *dir[2] = {"U", "V"};
        const int degree[2] = {pu, pv}, distinct[2] = {ru, rv}, total[2] = {nu + pu + 1, nv + pv + 1};
        const int *mults[2] = {umults.data(), vmults.data()};
        const double *knots[2] = {uknots.data(), vknots.data()};
        for (int d = 0; d < 2; ++d) {
            print_progress_debug(" Polynomial degree %s %d\n", dir[d], degree[d]);
            print_progress_debug(" Number of separate knots %s %d\n", dir[d], distinct[d]);
            print_progress_debug(" Uniformity index %s %d %s\n", dir[d], 0, "Not PDES-uniform");
            print_progress_debug(" Multiple knots %s ", dir[d]);
            print_ints(mults[d], distinct[d]);
            print_progress_debug(" Single knot vector %s %d\n", dir[d], total[d]);
            print_values(knots[d], total[d]);
            print_progress_debug(" Initial parameter %s %f\n", dir[d], range[2 * d]);
            print_progress_debug(" Final parameter %s %f\n", dir[d], range[2 * d + 1]);
        }
    }
    // Each direction is converted with its own degree, pole count and pair of range values, the
    // first two for U and the last two for V. Both conversions come before the header is created,
    // so a refusal here leaves nothing to free.
    if (cat_knots_to_gco(pu, nu, range[0], range[1], uknots.data(), gco_u.data()) != 0) {
        print_progress_error("Error: Non standard knot sequence found for U NURB\n");
        return -1;
    }
    if (cat_knots_to_gco(pv, nv, range[2], range[3], vknots.data(), gco_v.data()) != 0) {
        print_progress_error("Error: Non standard knot sequence found for V NURB\n");
        return -1;
    }
    // As for curves, the first pole is the origin and each point holds the offset from it followed
    // by the unmultiplied weight. The order of the poles is kept as read.
    const double origin[3] = {poles[0], poles[1], poles[2]};
    std::vector<double> points(4 * npoles);
    for (size_t i = 0; i < npoles; ++i) {
        for (int d = 0; d < 3; ++d) points[4 * i + d] = poles[3 * i + d] - origin[d];
        points[4 * i + 3] = weights[i];
    }
    Gco_entity_header *header = nurbs_header(GCO_PSURFACE, layer, shown);
    if (!header) return -1;
    Gco_psurface *psurface = create_psurface(GCO_CREATE_PSURFACE_N, pu, pv, nu, nv, points.data(), 0.0, gco_u.data(),
                                             gco_v.data(), origin, 0, 0, 1, 0, 0, 0, 0);
    if (!psurface) {
        free_entity_header(&header);
        return -1;
    }
    if (cat_debug_level == DEBUG_NURBS) print_gco_psurface(psurface);
    register_entity(model, element, layer, colour, gco_ids, num_ents, gco_data, header, psurface, "nurbs surface");
    return 0;
}
