// Draw point grids and draw line grids: one element holding an origin, two
// directions, two steps and counts, expanded into one GCO point per node or
// one two-point string per line, carried into model space unless the grid
// lies on a drawing's own plane.
//
// The counts come from the file: the node and line totals are computed in
// 64 bits, and a grid the block cannot be grown for is refused before any
// entity is made.
#include "catia4/read/cat_drawings.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_elements.h"
#include "catia4/read/cat_model.h"
#include "brep/brep_transform.h"
#include "runtime/progress.h"

namespace {

constexpr int GRID_MIN_WORDS = 7;

struct Grid_frame {
    int plane;
    bool on_drawing;
    double transform[4][3];
};

// The common start of both readers; 0, or the reader's result.
int grid_frame(int model, int element, int lmat, int type, GCO_block_struct *block, const char *what, Grid_frame *f)
{
    if (lmat < GRID_MIN_WORDS) return -1;
    const int status = entity_bpln(model, element, type, 0, &f->plane);
    if (status != 0) {
        print_progress_error("Error: %d evaluating %s bpln\n", status, what);
        return status;
    }
    if (!bpln_in_drawing(f->plane, block->gco_data, block->num_ents)) {
        print_progress_info("This draw element is not on a required background plane\n");
        return -1;
    }
    f->on_drawing = is_draw_bpln(block->gco_data, block->num_ents, f->plane) != 0;
    if (!f->on_drawing) get_bpln_transform(model, f->plane, f->transform);
    return 0;
}

// Room for need more records, the block grown by twice that when short.
bool grid_room(GCO_block_struct *block, long long need, int ndrawings, int *drawings)
{
    const long long free_slots = static_cast<long long>(block->nalloc) - block->num_ents;
    if (free_slots >= need) return true;
    const long long capacity = static_cast<long long>(block->nalloc) + 2 * need;
    if (capacity > INT_MAX / 64) return false;
    realloc_gco_data(block, static_cast<int>(capacity), ndrawings, drawings);
    return static_cast<long long>(block->nalloc) - block->num_ents >= need;
}

// One point or line at the next slot; false when its transform failed (the
// slot is then free again).
bool write_grid_entity(int element, int layer, const Grid_frame &f, GCO_block_struct *block, const double *a,
                       const double *b)
{
    const int slot = block->num_ents;
    Gco_data &r = block->gco_data[slot];
    void *entity = nullptr;
    if (b) {
        const double ends[6] = {a[0], a[1], 0.0, b[0], b[1], 0.0};
        entity = create_line_string(ends);
    } else {
        entity = create_point_xyz(a[0], a[1], 0.0);
    }
    Gco_entity_header *h = create_entity_header(600, b ? 3 : 1, layer, f.on_drawing ? 'd' : 'v', 'y', 'y', 'n');
    if (!entity || !h) {
        if (b) {
            Gco_string *s = static_cast<Gco_string *>(entity);
            free_string(&s);
        } else {
            Gco_point *p = static_cast<Gco_point *>(entity);
            free_point(&p);
        }
        free_entity_header(&h);
        return false;
    }
    h->realm_id = f.plane;
    r = Gco_data{element, 0, h, nullptr, nullptr, entity};
    if (!f.on_drawing && transform_entity(&r, f.transform) != 0) {
        delete_gco_entity(block->gco_data, slot);
        r = Gco_data{GCO_ID_VACANT, GCO_ID_VACANT, nullptr, nullptr, nullptr, nullptr};
        return false;
    }
    ++block->num_ents;
    return true;
}

void grid_counts(const double *xmat, int c[4])
{
    for (int k = 0; k < 4; ++k) c[k] = xmat_half(xmat, 24 + k);
}

}  // namespace

int dr_cat_dpg(int model, int element, int lmat, double *xmat, int layer, GCO_block_struct *block, int ndrawings,
               int *drawings)
{
    Grid_frame f{};
    const int start = grid_frame(model, element, lmat, 85, block, "pointgrid", &f);
    if (start != 0) return start;
    int c[4];
    grid_counts(xmat, c);
    // The subdivisions sit in word 7, which a 7-word array does not hold.
    const int s1 = lmat > 7 ? xmat_half(xmat, 28) : 0;
    const int s2 = lmat > 7 ? xmat_half(xmat, 29) : 0;
    const long long u = (static_cast<long long>(s1) + 1) * (static_cast<long long>(c[2]) - c[0]);
    const long long v = (static_cast<long long>(s2) + 1) * (static_cast<long long>(c[3]) - c[1]);
    const long long nodes = (u < 0 || v < 0) ? 0 : (u + 1) * (v + 1);
    if (nodes > INT_MAX / 4 || !grid_room(block, nodes, ndrawings, drawings)) {
        print_progress_error("Error: draw point grid %d has too many points for the entity block\n", element);
        return -1;
    }
    const double a1 = xmat_real(xmat, 2), a2 = xmat_real(xmat, 3);
    const double du[2] = {xmat_real(xmat, 4) * std::cos(a1) / (s1 + 1.0), xmat_real(xmat, 4) * std::sin(a1) / (s1 + 1.0)};
    const double dv[2] = {xmat_real(xmat, 5) * std::cos(a2) / (s2 + 1.0), xmat_real(xmat, 5) * std::sin(a2) / (s2 + 1.0)};
    const double k1 = (s1 + 1.0) * c[0], k2 = (s2 + 1.0) * c[1];
    const double p1[2] = {xmat_real(xmat, 0) - k1 * du[0] - k2 * dv[0], xmat_real(xmat, 1) - k1 * du[1] - k2 * dv[1]};
    int result = 0;
    for (long long i = 0; i <= u && nodes > 0; ++i) {
        for (long long j = 0; j <= v; ++j) {
            const double p[2] = {p1[0] + i * du[0] + j * dv[0], p1[1] + i * du[1] + j * dv[1]};
            if (!write_grid_entity(element, layer, f, block, p, nullptr)) {
                print_progress_error("Error: processing draw point in grid\n");
                result = -1;
            }
        }
    }
    return result;
}

int dr_cat_dlg(int model, int element, int lmat, double *xmat, int layer, GCO_block_struct *block, int ndrawings,
               int *drawings)
{
    Grid_frame f{};
    const int start = grid_frame(model, element, lmat, 92, block, "linegrid", &f);
    if (start != 0) return start;
    int c[4];
    grid_counts(xmat, c);
    const long long u = static_cast<long long>(c[0]) + c[2];
    const long long v = static_cast<long long>(c[1]) + c[3];
    // A negative line count is no grid: lines the other way would run
    // backwards across a width below zero, so none are drawn.
    const long long lines = (u < 0 || v < 0) ? 0 : u + v + 2;
    // Room for the lines written: U + V + 2 of them outnumber the (U + 1)
    // x (V + 1) nodes whenever U or V is 0.
    const long long room = (u < 0 || v < 0) ? 0 : std::max(lines, (u + 1) * (v + 1));
    if (lines > INT_MAX / 4 || !grid_room(block, room, ndrawings, drawings)) {
        print_progress_error("Error: draw line grid %d has too many lines for the entity block\n", element);
        return -1;
    }
    const double a1 = xmat_real(xmat, 2), a2 = xmat_real(xmat, 3);
    const double du[2] = {xmat_real(xmat, 4) * std::cos(a1), xmat_real(xmat, 4) * std::sin(a1)};
    const double dv[2] = {xmat_real(xmat, 5) * std::cos(a2), xmat_real(xmat, 5) * std::sin(a2)};
    const double p1[2] = {xmat_real(xmat, 0) - c[0] * du[0] - c[1] * dv[0],
                          xmat_real(xmat, 1) - c[0] * du[1] - c[1] * dv[1]};
    int result = 0;
    for (long long k = 0; k <= u && lines > 0; ++k) {
        const double a[2] = {p1[0] + k * du[0], p1[1] + k * du[1]};
        const double b[2] = {a[0] + v * dv[0], a[1] + v * dv[1]};
        if (!write_grid_entity(element, layer, f, block, a, b)) {
            print_progress_error("Error: processing draw line in grid\n");
            result = -1;
        }
    }
    for (long long m = 0; m <= v && lines > 0; ++m) {
        const double a[2] = {p1[0] + m * dv[0], p1[1] + m * dv[1]};
        const double b[2] = {a[0] + u * du[0], a[1] + u * du[1]};
        if (!write_grid_entity(element, layer, f, block, a, b)) {
            print_progress_error("Error: processing draw line in grid\n");
            result = -1;
        }
    }
    return result;
}
