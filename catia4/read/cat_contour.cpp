// The contour definition that the contour primitives (prism, pyramid, pipe,
// vase) and the sweep share: curve count, closure, domain count and the
// contour frame, read from the primitive's definition sub-record by the
// primitive's contour form.
//
// Every word taken from the sub-record is checked against its length; a
// form the reader does not know fails like a missing sub-record.
#include "catia4/read/cat_solids.h"
#include "catia4/read/cat_features.h"

#include <cmath>
#include <cstdlib>

#include "catia4/read/cat_model.h"

namespace {

constexpr int DEFINITION_KIND = 14;
constexpr int SUPPORT_GEOMETRY_KIND = 2;
constexpr int RELIMITATION_SUPPORT = 13;

// Word w of a sub-record's data as two 16-bit halves; false when the
// sub-record does not hold it.
bool data_halves(const Cat_subrecord_head &head, int w, int *first, int *second)
{
    if (w < 0 || w + 1 > 2 * (head.length - 1)) return false;
    int word = 0;
    if (read_block_word(CAT_BLOCK_DATA, head.address + 8 + 4 * w, &word) != 0) return false;
    *first = static_cast<int>((static_cast<unsigned>(word) >> 16) & 0xFFFF);
    *second = static_cast<int>(static_cast<unsigned>(word) & 0xFFFF);
    return true;
}

// The plane equation a, b, c, d held in words w .. w + 7, decoded.
bool data_plane_equation(const Cat_subrecord_head &head, int w, double equation[4])
{
    if (w < 0 || w + 8 > 2 * (head.length - 1)) return false;
    for (int k = 0; k < 4; ++k) {
        double stored = 0;
        if (get_block_items(CAT_BLOCK_DATA, 1, head.address + 8 + 4 * w + 8 * k, 8, &stored) != 0) return false;
        equation[k] = decode_model_double(&stored);
        if (!std::isfinite(equation[k])) return false;
    }
    return true;
}

void store_frame(const double origin[3], const double u[3], const double v[3], double *frame)
{
    for (int i = 0; i < 3; ++i) {
        get_model_double(&origin[i], &frame[3 * i]);
        get_model_double(&u[i], &frame[3 * i + 1]);
        get_model_double(&v[i], &frame[3 * i + 2]);
    }
}

void xy_frame(double *frame)
{
    const double origin[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    store_frame(origin, u, v, frame);
}

// The frame of a contour whose plane is its supporting plane element; the
// XY plane when the support cannot be resolved.
void support_frame(int model, int primitive, double *frame)
{
    xy_frame(frame);
    const int data = get_elem_data_addr(primitive);
    const int index = data < 0 ? -1 : get_elem_index_addr(data);
    if (index < 0) return;
    int nfaces = 0, ier = 0;
    int *faces = resolve_relimited_edge(RELIMITATION_SUPPORT, 1, index, &nfaces, &ier);
    const int first = faces && nfaces > 0 ? faces[0] : 0;
    std::free(faces);
    if (first <= 0) return;
    int support = 0, type = 0;
    ier = 0;
    get_support_element(&model, &first, &support, &type, &ier);
    if (ier != 0 || support <= 0) return;
    Cat_subrecord_head head{};
    int owner = -1;
    if (find_primitive_subrecord(support, SUPPORT_GEOMETRY_KIND, &head, &owner) != 0 || head.length < 10) return;
    double stored[9];
    if (get_block_items(CAT_BLOCK_DATA, 1, head.address + 8, 8 * 9, stored) != 0) return;
    for (int k = 0; k < 9; ++k) frame[k] = stored[k];
}

}  // namespace

int equation_to_stored_frame(const double equation[4], double *frame)
{
    double origin[3], u[3], v[3];
    if (plane_equation_frame(equation, origin, u, v) != 0) return -1;
    store_frame(origin, u, v, frame);
    return 0;
}

int plane_equation_frame(const double equation[4], double origin[3], double u[3], double v[3])
{
    const double n[3] = {equation[0], equation[1], equation[2]};
    for (int i = 0; i < 3; ++i) origin[i] = -equation[3] * n[i];
    const double ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
    // The zeroed component, and the two left in exchanged places.
    int zero = 2;
    if (ax <= ay && ax <= az)
        zero = 0;
    else if (ay < ax && ay <= az)
        zero = 1;
    const int i = zero == 0 ? 1 : 0, j = zero == 2 ? 1 : 2;
    double w[3] = {0, 0, 0};
    w[i] = n[j];
    w[j] = n[i];
    if (std::fabs(w[j]) > std::fabs(w[i]))
        w[j] = -w[j];
    else
        w[i] = -w[i];
    const double len = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    if (!(len > 0) || !std::isfinite(len)) return -1;
    for (int k = 0; k < 3; ++k) u[k] = w[k] / len;
    v[0] = n[1] * u[2] - n[2] * u[1];
    v[1] = n[2] * u[0] - n[0] * u[2];
    v[2] = n[0] * u[1] - n[1] * u[0];
    return 0;
}

namespace {

// The contour frame of the plane equation at word w; false when it is
// missing or names no plane.
bool equation_frame(const Cat_subrecord_head &head, int w, double *frame)
{
    double equation[4], origin[3], u[3], v[3];
    if (!data_plane_equation(head, w, equation) || plane_equation_frame(equation, origin, u, v) != 0) return false;
    store_frame(origin, u, v, frame);
    return true;
}

// The readers of the five contour forms; false when the sub-record does not
// hold what the form asks.
bool get_contour_form4(const Cat_subrecord_head &head, int *nbct, double *frame, int *iclos, int *nbdom)
{
    int first = 0, second = 0;
    *iclos = 1;
    if (!data_halves(head, 36, &first, &second)) return false;
    *nbdom = first;
    // The domain counts run on two to a word from the second half of word 36.
    int total = 0;
    for (int d = 0; d < *nbdom; ++d) {
        const int pos = d + 1;
        int a = 0, b = 0;
        if (!data_halves(head, 36 + pos / 2, &a, &b)) return false;
        total += pos % 2 ? b : a;
    }
    *nbct = total;
    return equation_frame(head, 28, frame);
}

bool get_contour_form6(const Cat_subrecord_head &head, int *nbct, double *frame, int *iclos, int *nbdom)
{
    int first = 0;
    *iclos = 1;
    *nbdom = 1;
    return data_halves(head, 20, &first, nbct) && equation_frame(head, 12, frame);
}

bool get_contour_form8(const Cat_subrecord_head &head, int *nbct, int *iclos)
{
    return data_halves(head, 8, iclos, nbct);
}

bool get_contour_form10(const Cat_subrecord_head &head, int *nbct, double *frame, int *iclos, int *nbdom)
{
    *nbdom = 1;
    return data_halves(head, 30, iclos, nbct) && equation_frame(head, 22, frame);
}

bool get_contour_form24(int model, int primitive, const Cat_subrecord_head &head, int *nbct, double *frame,
                        int *iclos, int *nbdom)
{
    int first = 0;
    *iclos = 1;
    *nbdom = 1;
    if (!data_halves(head, 10, &first, nbct)) return false;
    support_frame(model, primitive, frame);
    return true;
}

}  // namespace

void get_contour_data_catia(const int *model, const int *, const int *primitive, int *nbct, double *frame,
                            int *iclos, int *nbdom, int *ier)
{
    *ier = 0;
    *nbct = 0;
    *iclos = 0;
    *nbdom = 0;
    for (int k = 0; k < 9; ++k) frame[k] = 0;
    Cat_subrecord_head head{};
    const int found = find_elem_subrecord_head(*primitive, DEFINITION_KIND, &head);
    if (found != 0) {
        *ier = found;
        return;
    }
    const int data = get_elem_data_addr(*primitive);
    const int index = data < 0 ? -1 : get_elem_index_addr(data);
    const int form = index < 0 ? -1 : get_elem_subtype_at(index);
    bool ok = false;
    switch (form) {
    case 4: ok = get_contour_form4(head, nbct, frame, iclos, nbdom); break;
    case 6: ok = get_contour_form6(head, nbct, frame, iclos, nbdom); break;
    case 8: ok = get_contour_form8(head, nbct, iclos); break;
    case 10: ok = get_contour_form10(head, nbct, frame, iclos, nbdom); break;
    case 24: ok = get_contour_form24(*model, *primitive, head, nbct, frame, iclos, nbdom); break;
    default: break;
    }
    if (!ok) {
        *nbct = 0;
        *iclos = 0;
        *nbdom = 0;
        *ier = CAT_IER_BROKEN;
    }
}
