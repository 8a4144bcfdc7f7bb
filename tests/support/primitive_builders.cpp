/*
 * Builds psol records from the bottom up: ids of curves already on the block go into a contour or
 * pipe, a contour goes into a sweep, and add_psol puts the result on the block. Contours and pipes
 * refer to curves by id alone. The sweep builders use their contour as a temporary and free it
 * once the sweep is made.
 */
#include "tests/support/primitive_builders.h"

#include "gco/features.h"
#include "tests/support/brep_builders.h"

#include <cmath>

namespace {

const double XY_FRAME[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
// The second axis is z, matching the y = 0 lines of add_xz_polyline.
const double XZ_FRAME[9] = {0, 0, 0, 1, 0, 0, 0, 0, 1};
const double ORIGIN[3] = {0, 0, 0}, Z_DIR[3] = {0, 0, 1};

}  // namespace

Gco_cont_def *make_contour(const std::vector<std::vector<int>> &loops, const double *frame, int closed)
{
    std::vector<Gco_cont_dom *> domains;
    for (const std::vector<int> &ids : loops) {
        const std::vector<double> values(ids.size(), 0.0);
        const std::vector<const char *> texts(ids.size(), nullptr);
        domains.push_back(create_cont_dom(GCO_CREATE_PSOL, static_cast<int>(ids.size()), ids.data(), values.data(),
                                          texts.data()));
    }
    Gco_cont_sol *solution =
        create_cont_sol(GCO_CREATE_PSOL, static_cast<int>(domains.size()), domains.data(), closed);
    Gco_cont_def *contour = create_cont_def(GCO_CREATE_PSOL, 1, &solution, frame);
    // Each level is freed once the next is built from it, so the contour is all the caller has to
    // free.
    for (Gco_cont_dom *&d : domains) free_cont_dom(&d);
    free_cont_sol(&solution);
    return contour;
}

int add_psol(Test_block &b, int kind, void *data)
{
    Gco_psol *psol = create_psol(GCO_CREATE_PSOL, kind);
    psol->data = data;
    const int id = b.add(GCO_PSOL, psol);
    // The header comes from add, so the layer can only be set afterwards.
    b.data()[id].header->layer_number = 7;
    return id;
}

std::vector<int> add_polygon(Test_block &b, const std::vector<double> &xy)
{
    std::vector<int> ids;
    const size_t n = xy.size() / 2;
    for (size_t i = 0; i < n; ++i) {
        // With four corners, i = 3 gives j = 0, so the last line returns to the first corner.
        const size_t j = (i + 1) % n;
        ids.push_back(add_string_curve(b, {xy[2 * i], xy[2 * i + 1], 0.0, xy[2 * j], xy[2 * j + 1], 0.0}));
    }
    return ids;
}

std::vector<int> add_xz_polyline(Test_block &b, const std::vector<double> &xz, bool closed)
{
    std::vector<int> ids;
    // Three points give two lines when open and three when closed, the third running from point 2
    // back to point 0.
    const size_t n = xz.size() / 2, count = closed ? n : n - 1;
    for (size_t i = 0; i < count; ++i) {
        const size_t j = (i + 1) % n;
        ids.push_back(add_string_curve(b, {xz[2 * i], 0.0, xz[2 * i + 1], xz[2 * j], 0.0, xz[2 * j + 1]}));
    }
    return ids;
}

int add_prism(Test_block &b, const std::vector<std::vector<int>> &loops, double dz, int mode)
{
    Gco_cont_def *contour = make_contour(loops, XY_FRAME, 1);
    // The sign of dz goes into the direction and its size into the length: dz = -5 sweeps 5 along
    // (0, 0, -1), with the end plane at z = -5.
    const double direction[3] = {0, 0, dz > 0 ? 1.0 : -1.0};
    const double start_plane[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const double end_plane[9] = {0, 0, dz, 1, 0, 0, 0, 1, 0};
    Gco_plswp *sweep = create_plswp(GCO_CREATE_PSOL, nullptr, contour, direction, mode, 0.0, nullptr,
                                    std::fabs(dz), nullptr, start_plane, end_plane);
    free_cont_def(&contour);
    return add_psol(b, PSOL_PRISM, sweep);
}

int add_pipe(Test_block &b, const std::vector<int> &ids, double radius, double inner)
{
    Gco_ppipe *pipe = create_ppipe(GCO_CREATE_PSOL, nullptr, static_cast<int>(ids.size()), ids.data(), radius,
                                   nullptr, inner, nullptr, 0.0);
    return add_psol(b, PSOL_PIPE, pipe);
}

int add_revolve(Test_block &b, const std::vector<int> &ids, int closed, double start, double end)
{
    Gco_cont_def *contour = make_contour({ids}, XZ_FRAME, closed);
    Gco_prswp *sweep = create_prswp(GCO_CREATE_PSOL, nullptr, contour, ORIGIN, Z_DIR, start, nullptr, end);
    free_cont_def(&contour);
    return add_psol(b, PSOL_VASE, sweep);
}
