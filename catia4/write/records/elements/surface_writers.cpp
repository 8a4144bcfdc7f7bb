// Surface and plane elements: GCO psurfaces converted into native
// power-basis patch records, the polynomial and NURBS surface element
// writers, the plane element writer, and the tabulated cylinder, which has
// no element of its own.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "catia4/read/cat_model.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/records/elements/freeform_writers.h"
#include "catia4/write/records/encoders/element_records.h"
#include "catia4/write/records/encoders/encoder_support.h"
#include "catia4/write/records/format/record_format.h"
#include "catia4/write/records/model_records.h"
#include "catia4/write/write_options.h"
#include "gco/freeform.h"
#include "gco/library.h"
#include "geometry/catia_geometry.h"

namespace {

// The degree a rational patch may rise to when it is approximated within
// the surfopt tolerance.
constexpr int SURFOPT_MAX_DEGREE = 11;

// A patch takes three doubles for each of its c x d coefficients and five words besides: a bicubic
// patch (c = d = 4) needs 3 * 16 + 5 = 53. patches_to_record sizes its allocation by this, so it
// must agree with what fill_surface_patch_record writes.
int patch_words(int c, int d) { return 3 * c * d + 5; }

// The net relative to its first point (the kernel works there, and the
// constant terms get the first point back) and the weights.
struct Net {
    std::vector<double> xyz, weights;
    double first[3];
};

// Gatekeeper of the three converters: a direction needs degree 1 or more and at least degree + 1
// poles, and the first row must exist because take_net reads through it without a check of its
// own.
bool net_counts_agree(const Gco_psurface *s)
{
    return s && s->degree_u >= 1 && s->degree_v >= 1 && s->ncols >= s->degree_u + 1 &&
           s->nrows >= s->degree_v + 1 && s->rows && s->rows[0];
}

// Reads the whole net through rows[0] as one run of x, y, z, weight quadruples and ignores the
// other row pointers, so the poles must lie contiguously in memory.
void take_net(const Gco_psurface *s, Net *net)
{
    const size_t n = size_t(s->ncols) * size_t(s->nrows);
    const double *p = s->rows[0];
    net->xyz.resize(n * 3);
    net->weights.resize(n);
    memcpy(net->first, p, sizeof net->first);
    for (size_t k = 0; k < n; ++k) {
        // The first pole becomes (0, 0, 0). With first poles at x = 100 and x = 103 the net holds
        // 0 and 3, and patches_to_record adds the 100 back after the conversion.
        for (int a = 0; a < 3; ++a) net->xyz[k * 3 + size_t(a)] = p[4 * k + size_t(a)] - net->first[a];
        net->weights[k] = p[4 * k + 3];
    }
}

// Lays out the patch record from the kernel's patches (npu x npv, each of
// (p + 1) x (q + 1) triples); the first point and the origin go into every
// constant term. Null when storage runs out or the counts overflow a field.
double *patches_to_record(const Gco_psurface *s, const Net &net, double *coefs, int npu, int npv, int p, int q)
{
    const int c = p + 1, d = q + 1;
    // Tested before the product is formed and before coefs is changed, so a refused count leaves
    // the coefficients as the kernel gave them.
    if (npu < 1 || npv < 1 || npu > RECORD_COUNT_LIMIT || npv > RECORD_COUNT_LIMIT) return nullptr;
    const long patches = long(npu) * npv;
    // Moving a polynomial patch changes nothing but its constant term, the first triple of the
    // patch. For c = d = 4 a patch fills 48 doubles, so patch 2 has its constant term at coefs[96]
    // to coefs[98].
    for (long k = 0; k < patches; ++k)
        for (int a = 0; a < 3; ++a) coefs[k * c * d * 3 + a] += net.first[a] + s->origin[a];
    // The record is a separate allocation that passes to the caller; coefs is copied from and
    // stays with whoever supplied it.
    auto *record = static_cast<double *>(gco_malloc(sizeof(double) * size_t(SURFACE_HEAD_WORDS + patches * patch_words(c, d))));
    if (record) fill_surface_patch_record(npu, npv, c, d, coefs, record);
    return record;
}

// Pass k (0 normal, 1 repeat) of an element in the solide mode: solide 3
// has no normal pass, only solides 2 and 3 repeat.
bool pass_written(int k, int mode) { return k == 0 ? mode != 3 : mode > 1; }


}  // namespace

// Takes the patch size from the first half of the first patch and applies it to all of them: 2 x 3
// patches of 53 words give 318 words after the head. The record must still be in native byte
// order, so call this before the record is converted for the stream.
int surface_record_words(const double *record)
{
    const long patches = long(native_half(record, 0)) * native_half(record, 1);
    // Without a patch there is no patch head to read a size from, so the answer is the head alone.
    if (patches < 1) return SURFACE_HEAD_WORDS;
    return int(SURFACE_HEAD_WORDS + patches * native_half(record + SURFACE_HEAD_WORDS, 0));
}

// ---- converters -----------------------------------------------------------------------------------

double *bezier_to_catia_surface_data(Gco_psurface *s)
{
    // With exactly degree + 1 poles each way the net is a single Bezier patch, so no knots are
    // needed and the record is laid out as 1 x 1. A larger net is refused here.
    if (!net_counts_agree(s) || s->ncols != s->degree_u + 1 || s->nrows != s->degree_v + 1) return nullptr;
    Net net;
    take_net(s, &net);
    std::vector<double> coefs(net.xyz.size());
    bezier_patch_to_power_basis(net.xyz.data(), s->degree_u, s->degree_v, coefs.data());
    return patches_to_record(s, net, coefs.data(), 1, 1, s->degree_u, s->degree_v);
}

// Builds uniform knots of its own and leaves the knots of the surface unread;
// psurface_to_catia_surface_data is the converter that uses those.
double *bspline_to_catia_surface_data(Gco_psurface *s)
{
    if (!net_counts_agree(s)) return nullptr;
    int p = s->degree_u, q = s->degree_v;
    // The knot count is poles + degree - 1: five columns of degree 3 give 7 knots.
    // make_uniform_knots and the kernel both work on vectors of this length.
    std::vector<double> uk(size_t(s->ncols + p - 1)), vk(size_t(s->nrows + q - 1));
    make_uniform_knots(p, int(uk.size()), uk.data());
    make_uniform_knots(q, int(vk.size()), vk.data());
    Net net;
    take_net(s, &net);
    double *coefs = nullptr, *ub = nullptr, *vb = nullptr;
    int npu = 0, npv = 0;
    // The degrees go in by address, and the record is laid out with the values p and q hold after
    // the call, not with those of the surface.
    if (bspline_surface_to_power_patches(net.xyz.data(), s->ncols, s->nrows, &p, &q, uk.data(), vk.data(),
                                         s->rational, net.weights.data(), &coefs, &ub, &vb, &npu, &npv) != 0)
        return nullptr;
    double *record = patches_to_record(s, net, coefs, npu, npv, p, q);
    free(coefs);
    free(ub);
    free(vb);
    return record;
}

// Answers 0 with a record, -1 for an unusable surface or a record that could not be made, and
// otherwise the kernel's own status. *record is null in every failing case.
int psurface_to_catia_surface_data(Gco_psurface *s, double **record)
{
    *record = nullptr;
    if (!net_counts_agree(s) || !s->uknots || !s->vknots) return -1;
    int p = s->degree_u, q = s->degree_v;
    Net net;
    take_net(s, &net);
    double *coefs = nullptr, *ub = nullptr, *vb = nullptr;
    int npu = 0, npv = 0, status = 0;
    // With surfopt set, the conversion may approximate within surfopt_tol and raise the degree up
    // to SURFOPT_MAX_DEGREE; otherwise the other kernel is used, which takes no tolerance.
    if (catia_write_options.surfopt)
        status = rational_surface_to_power_patches_tol(net.xyz.data(), s->ncols, s->nrows, &p, &q, s->uknots,
                                                       s->vknots, s->rational, net.weights.data(), SURFOPT_MAX_DEGREE,
                                                       catia_write_options.surfopt_tol, &coefs, &ub, &vb, &npu, &npv);
    else
        status = bspline_surface_to_power_patches(net.xyz.data(), s->ncols, s->nrows, &p, &q, s->uknots, s->vknots,
                                                  s->rational, net.weights.data(), &coefs, &ub, &vb, &npu, &npv);
    if (status != 0) return status;
    *record = patches_to_record(s, net, coefs, npu, npv, p, q);
    free(coefs);
    free(ub);
    free(vb);
    return *record ? 0 : -1;
}

// ---- writers --------------------------------------------------------------------------------------

void write_poly_surface_element(double *record, int slots[2], int *result)
{
    // The length is measured while the record is in native order; after the conversion below its
    // counts can no longer be read this way.
    int D = surface_record_words(record), width = 0, bw = 0, iw = 0, dw = 0;
    char *identifier = nullptr;
    double *boundary = nullptr, *iso = nullptr, *display = nullptr;
    int s = prepare_surface_element(record, &D, &width, &identifier);
    // Each step runs only if those before it succeeded. The block pointers start as null, so the
    // common clean-up at the end holds for a failure at any step.
    if (s == 0) s = make_surface_boundary_block(record, &boundary, &bw);
    if (s == 0) s = make_surface_isoparm_block(record, &iso, &iw);
    if (s == 0) s = compute_surface_display_data(record, &display, &dw);
    if (s == 0) {
        // Conversion waits until the boundary, isoparametric and display blocks have been computed
        // from native doubles. It happens once, outside the loop, because both passes share these
        // buffers; the caller's record is changed in place.
        surface_records_to_big_endian(record, D, boundary, bw, iso, iw, display);
        if (catia_writer.mvs) {
            surface_records_to_ibm(record, D, boundary, bw, iso, iw, display);
            convert_ebcdic_ascii(identifier, width, 1);
        }
    }
    const int mode = catia_writer.solide;
    // Solide 0 or 1 writes pass 0 alone, solide 2 writes pass 0 and then pass 2, and solide 3
    // writes pass 3 alone. The normal element goes to slots[0] and the repeat to slots[1]; the
    // slot of a skipped pass is left alone.
    for (int k = 0; k < 2 && s == 0; ++k) {
        if (!pass_written(k, mode)) continue;
        const int pass = k == 0 ? 0 : mode;
        uint8_t *data = nullptr, *index = nullptr;
        int size = 0;
        s = make_surface_data_record(width, identifier, D, record, bw, boundary, iw, iso, dw, display, &data, &size,
                                     pass);
        if (s == 0) {
            // Inside a solide the shown copy is the solid's, not the surface's.
            const int saved_show = catia_writer.show;
            if (pass == 0 && mode > 0) catia_writer.show = 0;
            s = make_surface_index_record(&index, size, &slots[pass == 0 ? 0 : 1], pass);
            // Restored before the status is looked at, so a failed INDEX record does not leave the
            // writer's show flag switched off for later elements.
            catia_writer.show = saved_show;
        }
        if (s == 0) s = append_element_records(data, size, index, 40);
        free(data);
        free(index);
    }
    free(identifier);
    free(boundary);
    free(iso);
    free(display);
    *result = s;
}

// One pass whatever the solide mode: slots[1] is not touched. The unnamed integer parameters have
// no effect on the record.
void write_nurbs_surface_element(int npolu, int npolv, const double *poles, int irat, const double *weights,
                                 int ndegu, int ndegv, int nbvnsu, int, int, const int *multu, const double *vnu,
                                 double ustart, double uend, int nbvnsv, int, int, const int *multv,
                                 const double *vnv, double vstart, double vend, int slots[2], int *result)
{
    uint8_t *data = nullptr, *index = nullptr;
    int size = 0;
    int s = make_nurbs_surface_data_record(npolu, npolv, poles, irat, weights, ndegu, ndegv, nbvnsu, multu, vnu,
                                           ustart, uend, nbvnsv, multv, vnv, vstart, vend, &size, &data);
    if (s == 0) s = make_nurbs_surface_index_record(&index, size, &slots[0]);
    if (s == 0) s = append_element_records(data, size, index, 40);
    free(data);
    free(index);
    *result = s;
}

// slots[0] is both input and output. A nonzero value on entry asks for an unnamed plane, and it is
// read before the index step overwrites it, so a caller wanting a named plane must clear it first.
void write_plane_element(int, const double origin[3], const double u[3], const double v[3], int slots[2],
                         int *result)
{
    // A plane a face stands on is preset by its caller: it stays unnamed.
    const int unnamed = slots[0] != 0 ? 1 : 0;
    char *identifier = nullptr;
    int width = 0, count = 0;
    double values[9];
    int s = prepare_plane_element(unnamed, origin, u, v, &width, &identifier, &count, values);
    if (s == 0) {
        doubles_to_big_endian(values, count);
        if (catia_writer.mvs) {
            doubles_to_ibm(values, count);
            // The identifier may be missing here, unlike in the surface writer, hence the test
            // before its text is converted.
            if (identifier && width > 0) convert_ebcdic_ascii(identifier, width, 1);
        }
    }
    const int mode = catia_writer.solide;
    for (int k = 0; k < 2 && s == 0; ++k) {
        if (!pass_written(k, mode)) continue;
        const int pass = k == 0 ? 0 : mode;
        // The repeat pass is always an unnamed copy.
        const int flag = pass == 0 ? unnamed : 1;
        uint8_t *data = nullptr, *index = nullptr;
        int size = 0;
        s = make_plane_data_record(width, identifier, count, values, flag, &data, &size);
        if (s == 0) s = make_plane_index_record(size, flag, &index, &slots[pass == 0 ? 0 : 1]);
        if (s == 0) s = append_element_records(data, size, index, 40);
        free(data);
        free(index);
    }
    free(identifier);
    *result = s;
}

// Reports -1 for any input and writes nothing; the slots keep what the caller put there.
void write_tcyl_element(int, const int *, const double *, double, double, int *, int *result) { *result = -1; }
