// str and gpr elements: a section swept along a bar. The section's edges
// become degree-1 pcurves wrapped in a contour definition, and the bar one
// primitive solid: a Prism with a linear sweep, or for the curved gpr form a
// Vase with a rotational sweep.
//
// A bar whose directions cannot be made unit (a member of zero length, the
// member parallel to the section's x direction, x parallel to y or z) has
// no defined section plane; it is reported as a failed element and makes
// nothing, rather than a degenerate sweep.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_elements.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_solids.h"
#include "catia4/read/cat_traverse.h"
#include "catia4/read/cat_walk_internal.h"
#include "gco/attributes.h"
#include "gco/entities.h"
#include "gco/features.h"
#include "gco/topology.h"
#include "gco/vector.h"
#include "geometry/convert.h"
#include "runtime/options.h"

namespace {

// The str's section vertices come from a 16-bit count; more than this many
// would not fit any sub-record.
constexpr int STR_MAX_VERTICES = 32767;

struct Bar_section {
    std::vector<double> corners;   // 3 per corner, closed back to the first
};

void read_point(const double *xmat, int slot, double p[3])
{
    for (int i = 0; i < 3; ++i) p[i] = xmat_real(xmat, slot + i);
}

// One degree-1 pcurve from a to b in slot n (usage 'g'); false when none
// could be made.
bool store_edge_pcurve(const double a[3], const double b[3], int element, int layer, Gco_data *gco_data, int n)
{
    const double ends[6] = {a[0], a[1], a[2], b[0], b[1], b[2]};
    Gco_string *string = create_line_string(ends);
    if (!string) return false;
    Gco_pcurve *pcurve = nullptr;
    string_to_pcurve(string, &pcurve);
    free_string(&string);
    if (!pcurve) return false;
    Gco_entity_header *header = create_entity_header(GCO_CREATE_HEADER, 6, layer, 'm', 'y', 'y', 'g');
    if (!header) {
        free_pcurve(&pcurve);
        return false;
    }
    place_gco_entity(&gco_data[n], pcurve, header, element);
    return true;
}

// The section's edges from *num_ents on; their ids.
std::vector<int> make_section_edges(const Bar_section &s, int element, int layer, Gco_data *gco_data, int *num_ents)
{
    std::vector<int> ids;
    const size_t corners = s.corners.size() / 3;
    for (size_t k = 0; k < corners; ++k) {
        const double *a = &s.corners[3 * k];
        const double *b = &s.corners[3 * ((k + 1) % corners)];
        if (!store_edge_pcurve(a, b, element, layer, gco_data, *num_ents)) continue;
        ids.push_back(*num_ents);
        ++*num_ents;
    }
    return ids;
}

Gco_cont_def *make_contour(const std::vector<int> &ids, const double frame[9])
{
    const size_t n = ids.size();
    std::vector<double> values(n, 0.0);
    std::vector<const char *> texts(n, "0.0");
    Gco_cont_dom *dom = create_cont_dom(2600, static_cast<int>(n), ids.data(), values.data(), texts.data());
    if (!dom) return nullptr;
    Gco_cont_sol *sol = create_cont_sol(2600, 1, &dom, 1);
    free_cont_dom(&dom);
    if (!sol) return nullptr;
    Gco_cont_def *def = create_cont_def(2600, 1, &sol, frame);
    free_cont_sol(&sol);
    return def;
}

void free_plswp_record(void **record)
{
    auto *p = static_cast<Gco_plswp *>(*record);
    free_plswp(&p);
    *record = nullptr;
}

void free_prswp_record(void **record)
{
    auto *p = static_cast<Gco_prswp *>(*record);
    free_prswp(&p);
    *record = nullptr;
}

// The sweep of the bar; the record or null.
struct Bar_sweep {
    int kind;              // PSOL_PRISM or PSOL_VASE
    double f1[9], f2[9];   // start and end frames (origin, x, y)
    double direction[3];   // linear sweep direction, or the rotation axis
    double axis_point[3];  // rotational sweeps
    double end_value;
    char end_text[40];
};

void *make_sweep_record(const Bar_sweep &sw, const Gco_cont_def *contour)
{
    Gco_feature_info *finfo = create_feature_info(0);
    void *record = nullptr;
    if (sw.kind == PSOL_PRISM)
        record = create_plswp(2600, finfo, contour, sw.direction, 1, 0.0, "0.0", sw.end_value, sw.end_text, sw.f1,
                              sw.f2, 0.0, "0.0", 0.0, "0.0", 0.0, "0.0", 0);
    else
        record = create_prswp(2600, finfo, contour, sw.axis_point, sw.direction, 0.0, "0.0", sw.end_value,
                              sw.end_text, 0.0, "0.0", 0.0, "0.0");
    free_feature_info(&finfo);
    return record;
}

// Section edges, contour, sweep and the primitive, with its attributes and
// READ line. Nothing is kept when no edge could be made.
void make_bar(const Bar_section &s, const Bar_sweep &sw, const char *label, int element, int layer, int colour,
              Gco_data *gco_data, int *num_ents, int *ier)
{
    const int first = *num_ents;
    int n = first;
    const std::vector<int> ids = make_section_edges(s, element, layer, gco_data, &n);
    if (ids.empty()) return;
    Gco_cont_def *contour = make_contour(ids, sw.f1);
    void *record = contour ? make_sweep_record(sw, contour) : nullptr;
    free_cont_def(&contour);
    const int slot = n;
    Gco_psol *psol = record ? create_psol(2600, sw.kind) : nullptr;
    if (psol) psol->data = record;
    if (!psol || !store_solid_entity(gco_data, slot, psol, 29, layer, element)) {
        if (psol) psol->data = nullptr;
        free_psol(&psol);
        if (record) (sw.kind == PSOL_PRISM ? free_plswp_record : free_prswp_record)(&record);
        for (int k = first; k < n; ++k) release_gco_slot(gco_data, k);
        *ier = -1;
        return;
    }
    int model = 1;
    add_colour_attribute(gco_data, slot, 100, colour_as_rgb(model, colour));
    if (use_ident_tags() && translator_options.write_names) {
        char ident[96] = "";
        int length = 0, status = 0;
        get_ent_ident(&element, &length, ident, &status);
        if (status != 0) *ier = status;
        else if (length > 0 && ident[0] != '\0') add_tag_attribute(gco_data, slot, ident);
    }
    print_cat_ent_processed(model, element, layer, label, slot);
    *num_ents = slot + 1;
}

// The caller reports the element and sets the read-error flag.
void fail_bar(int element, int *ier)
{
    (void)element;
    *ier = -1;
}

uint32_t read_be_u32(const double *xmat)
{
    const auto *b = reinterpret_cast<const unsigned char *>(xmat);
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

}  // namespace

void dr_cat_str(double *xmat, int lmat, int element, int layer, int colour, Gco_data *gco_data, int *num_ents,
                int *ier)
{
    int32_t count = 0;
    std::memcpy(&count, xmat, sizeof count);
    // The array was sized from the same count; a count that disagrees with
    // it is a damaged element.
    if (count <= 0) return;
    if (count > STR_MAX_VERTICES || (lmat > 0 && 14LL + 2LL * count > lmat)) {
        fail_bar(element, ier);
        return;
    }
    double p1[3], p2[3], x[3], d[3], y[3];
    read_point(xmat, 1, p1);
    read_point(xmat, 4, p2);
    read_point(xmat, 7, x);
    for (int i = 0; i < 3; ++i) d[i] = p2[i] - p1[i];
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (vec3_make_unit(x) != 0 || vec3_make_unit(d) != 0 || vec3_unit_cross(d, x, y, 1e-9) != 0) {
        fail_bar(element, ier);
        return;
    }
    Bar_section s;
    s.corners.reserve(3 * static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        const double u = xmat_real(xmat, 14 + 2 * k), v = xmat_real(xmat, 15 + 2 * k);
        for (int i = 0; i < 3; ++i) s.corners.push_back(p1[i] + u * x[i] + v * y[i]);
    }
    Bar_sweep sw{};
    sw.kind = PSOL_PRISM;
    for (int i = 0; i < 3; ++i) {
        sw.f1[i] = p1[i];
        sw.f2[i] = p2[i];
        sw.f1[3 + i] = sw.f2[3 + i] = x[i];
        sw.f1[6 + i] = sw.f2[6 + i] = y[i];
        sw.direction[i] = d[i];
    }
    sw.end_value = length;
    std::snprintf(sw.end_text, sizeof sw.end_text, "%10g", length);
    make_bar(s, sw, "str", element, layer, colour, gco_data, num_ents, ier);
}

void dr_cat_gpr(double *xmat, int lmat, int element, int layer, int colour, Gco_data *gco_data, int *num_ents,
                int *ier)
{
    (void)lmat;
    const int form = static_cast<int>(read_be_u32(xmat));
    double o[3], x[3], third[3], y[3], z[3];
    read_point(xmat, 1, o);
    read_point(xmat, 4, x);
    read_point(xmat, 7, third);
    const double a = xmat_real(xmat, 10), b = xmat_real(xmat, 11), value = xmat_real(xmat, 12);
    Bar_sweep sw{};
    double centre[3];
    if (form == 2) {
        std::memcpy(z, third, sizeof z);
        if (vec3_make_unit(x) != 0 || vec3_make_unit(z) != 0 || vec3_unit_cross(x, z, y, 1e-5) != 0) {
            fail_bar(element, ier);
            return;
        }
        const double r = xmat_real(xmat, 13);
        for (int i = 0; i < 3; ++i) centre[i] = o[i] + r * x[i];
        sw.kind = PSOL_VASE;
        std::memcpy(sw.axis_point, o, sizeof o);
        std::memcpy(sw.direction, y, sizeof y);
        sw.end_value = value * 3.1415926536 / 180.0;
        std::snprintf(sw.end_text, sizeof sw.end_text, "%.16g", value);
    } else {
        std::memcpy(y, third, sizeof y);
        if (vec3_make_unit(x) != 0 || vec3_make_unit(y) != 0 || vec3_unit_cross(x, y, z, 1e-5) != 0) {
            fail_bar(element, ier);
            return;
        }
        std::memcpy(centre, o, sizeof centre);
        sw.kind = PSOL_PRISM;
        std::memcpy(sw.direction, z, sizeof z);
        sw.end_value = value;
        std::snprintf(sw.end_text, sizeof sw.end_text, "%.16g", value);
    }
    for (int i = 0; i < 3; ++i) {
        sw.f1[i] = o[i];
        sw.f2[i] = o[i] + (form == 2 ? 0.0 : value * z[i]);
        sw.f1[3 + i] = sw.f2[3 + i] = x[i];
        sw.f1[6 + i] = sw.f2[6 + i] = y[i];
    }
    Bar_section s;
    const double signs[4][2] = {{1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
    for (const auto &sg : signs)
        for (int i = 0; i < 3; ++i) s.corners.push_back(centre[i] + sg[0] * a * x[i] + sg[1] * b * y[i]);
    make_bar(s, sw, "gpr", element, layer, colour, gco_data, num_ents, ier);
}
