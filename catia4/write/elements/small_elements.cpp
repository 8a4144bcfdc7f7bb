// The element creators of dittos, the isolated solid of a volume, csts and
// axis systems: each turns its GCO record into the values the element
// writer of its kind takes.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_creators.h"
#include "catia4/write/records/elements/element_writers.h"
#include "gco/entities.h"
#include "gco/misc_entities.h"
#include "gco/vector.h"
#include "runtime/progress.h"

// ---- dittos ----------------------------------------------------------------------------------

void ditto_placement(const Gco_ditto *ditto, double placement[12])
{
    // The scale goes into the nine matrix terms, row by row, and not into the translation. A unit
    // matrix with scale 2 gives 2 in slots 0, 4 and 8.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) placement[3 * row + col] = ditto->matrix[row][col] * ditto->scale;
    for (int k = 0; k < 3; ++k) placement[9 + k] = ditto->translation[k];
}

int create_catia_ditto(int, const Gco_ditto *ditto, int detail_element, int *element)
{
    double placement[12];
    ditto_placement(ditto, placement);
    int data_position = 0, status = 0;
    write_ditto_element(placement, detail_element, &data_position, &status);
    // The caller's element changes only on success, so after a failure it still holds what it held
    // before.
    if (status == 0) *element = data_position;
    return status;
}

int create_catia_ditto_identity(int, int detail_element, int *element)
{
    // The same layout as ditto_placement fills, with a unit matrix and no shift, so the detail
    // appears in its own coordinates.
    const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    int data_position = 0, status = 0;
    write_ditto_element(identity, detail_element, &data_position, &status);
    if (status == 0) *element = data_position;
    return status;
}

// ---- the isolated solid of a volume -----------------------------------------------------------

void create_catia_isolated_solid(int, const int volume[3], int *solid, int *status)
{
    // The three volume elements travel through the writer's shared state, because
    // create_catia_solid takes nothing but its output. They must be stored before the call.
    Solide_step_values &v = catia_writer.solide_step;
    v.e0 = volume[0];
    v.e1 = volume[1];
    v.e2 = volume[2];
    *solid = 0;
    // Whatever code the solid's creator returns, the caller sees the single code
    // ISOLATED_SOLID_FAILED.
    const int s = create_catia_solid(solid);
    *status = s == 0 ? 0 : ISOLATED_SOLID_FAILED;
}

// ---- csts --------------------------------------------------------------------------------------

void split_cst_constraints(const Gco_cst_point &p, double first[3], int *has_first, double second[3],
                           int *has_second, double *value, int *has_value)
{
    *has_first = *has_second = *has_value = 0;
    // The code names what the point holds, in order: a direction (100),
    // another direction (10), a curve value (1). A code without its data is
    // taken as far as the data goes.
    int ndirections = 0, with_value = 0;
    cst_code_layout(p.constraints, &ndirections, &with_value);
    int code = p.constraints, taken = 0;
    // Both calls share the taken count, so directions are handed out in stored order. With code 10
    // the first call is skipped and the second direction receives cst_vec[0]. With code 110 it
    // receives cst_vec[1], if the layout allows two.
    const auto take = [&](double *out, int *has) {
        if (!p.cst_vec || taken >= ndirections) return;
        const Gco_cst_vector &d = p.cst_vec[taken++];
        out[0] = d.i;
        out[1] = d.j;
        out[2] = d.k;
        *has = 1;
    };
    // Each step removes its digit before the next test. Code 101 takes a first direction, leaves
    // 1, skips the second direction and then takes the curve value.
    if (code >= 100) {
        code -= 100;
        take(first, has_first);
    }
    if (code >= 10) {
        code -= 10;
        take(second, has_second);
    }
    if (code >= 1 && p.cst_crv) {
        *value = *p.cst_crv;
        *has_value = 1;
    }
}

int create_catia_cst(int, const Gco_cst *cst, int *element)
{
    *element = 0;
    // A null cst and a missing point block count as zero points, so they take the same refusal as
    // an empty cst.
    const int n = cst && cst->cst_pt_blk ? cst->num_points : 0;
    if (n < 1) {
        print_progress_error("Error - cst has no points\n");
        return -1;
    }
    std::vector<double> xyz, first, second, value;
    std::vector<int> lock, has_first, has_second, has_value;
    // All arrays get their full size here, before any is filled. Slots of a point without a
    // direction or value keep the zeros assigned now.
    try {
        xyz.assign(3 * size_t(n), 0.0);
        first.assign(3 * size_t(n), 0.0);
        second.assign(3 * size_t(n), 0.0);
        value.assign(size_t(n), 0.0);
        lock.assign(size_t(n), 0);
        has_first.assign(size_t(n), 0);
        has_second.assign(size_t(n), 0);
        has_value.assign(size_t(n), 0);
    } catch (...) {
        return -1;
    }
    for (int k = 0; k < n; ++k) {
        const Gco_cst_point &p = cst->cst_pt_blk[k];
        memcpy(&xyz[3 * size_t(k)], p.cst_pt, sizeof p.cst_pt);
        lock[size_t(k)] = p.pt_lock_con;
        split_cst_constraints(p, &first[3 * size_t(k)], &has_first[size_t(k)], &second[3 * size_t(k)],
                              &has_second[size_t(k)], &value[size_t(k)], &has_value[size_t(k)]);
    }
    // The struct holds pointers into the vectors above, so it can be used only while they live and
    // keep their size.
    const Cst_points points{n,
                            xyz.data(),
                            lock.data(),
                            first.data(),
                            has_first.data(),
                            second.data(),
                            has_second.data(),
                            value.data(),
                            has_value.data(),
                            cst->inv_dir};
    int status = 0;
    write_cst_element(&points, element, &status);
    return status;
}

// ---- axis systems --------------------------------------------------------------------------------

int axis_handedness(const Gco_espace *espace)
{
    const double *x = espace->mapping[0], *y = espace->mapping[1], *w = espace->mapping[2];
    // Starting from zero means that a cross product left unset never counts as reversed.
    double z[3] = {0, 0, 0};
    (void)vec3_unit_cross(x, y, z, 1e-8);
    // With x (1,0,0) and y (0,1,0) the cross product is (0,0,1), and a third axis of (0,0,-1)
    // cancels it, giving 2. The two size tests pass over components that are zero in both vectors,
    // which would otherwise cancel as well.
    for (int k = 0; k < 3; ++k)
        if (std::fabs(w[k] + z[k]) < 1e-8 && std::fabs(w[k]) > 1e-8 && std::fabs(z[k]) > 1e-8) return 2;
    return 0;
}

int create_catia_axis(int, const Gco_espace *espace, int *element)
{
    // Only the first two axes are handed on as vectors. The third is reduced to the handedness
    // code.
    const double origin[3] = {espace->offset.x, espace->offset.y, espace->offset.z};
    int status = 0;
    write_axis_element(origin, espace->mapping[0], espace->mapping[1], axis_handedness(espace), element, &status);
    return status;
}
