// The cut uv curves of a face on a closed surface sorted into the faces
// they bound: every curve gets the half-period cell it lies in, every curve
// end either a link to the adjoining curve of its loop or the seam line it
// lies on with its position along that line. The new faces are then traced
// and built from these records by the quadrant split services, the first of
// them taking the face's own id.
#include "brep/seam_split.h"
#include "brep/seam_split_internal.h"

#include "brep/face_edge_internal.h"
#include "brep/face_split.h"
#include "brep/quadrant_split.h"
#include "gco/gco.h"
#include "gco/topology.h"
#include "runtime/options.h"
#include "runtime/progress.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace face_edge;
using seam::control_coord;

namespace {

// Negative, so that an end not yet sorted does not read as a seam line code, since those codes are
// positive. It also fills the positions, where only seam ends get real values.
constexpr int UNSET = -10000;


void report_sort_error() { print_progress_error("Error in sort of split seam face edges\n"); }

}  // namespace

// ---- cells and seam lines -------------------------------------------------------------------------------

void get_uv_curve_half_cell(Gco_pcurve *uv_curve, const double *box, int direction, int *cell)
{
    *cell = 1;
    // A curve without points keeps cell 1. box holds the low, middle and high lines as three u, v
    // pairs, so the lines of coordinate k are at k, 2 + k and 4 + k.
    if (!uv_curve || uv_curve->npoints < 1 || !uv_curve->points) return;
    const int k = direction == 2 ? 1 : 0, o = 1 - k;
    const double lo = box[k], mid = box[2 + k], hi = box[4 + k], e = 5e-6 * (hi - lo);
    const double s = control_coord(uv_curve, 0, k);
    double line;
    int which;  // 0 low, 1 middle, 2 high line
    // A start at or below the low line counts as lying on it, and one at or beyond the high line
    // as lying on that. Only a start clearly between two lines settles the cell at once.
    if (s > lo + e) {
        if (s < mid - e) return;
        if (std::fabs(s - mid) <= e) line = mid, which = 1;
        else if (s < hi - e) {
            *cell = 2;
            return;
        } else {
            line = hi, which = 2;
        }
    } else {
        line = lo, which = 0;
    }
    for (int i = 1; i < uv_curve->npoints; ++i) {
        const double p = control_coord(uv_curve, i, k);
        if (std::fabs(p - line) > e) {
            *cell = mid > 0.5 * (line + p) ? 1 : 2;
            return;
        }
    }
    // The curve runs along the line: its sense tells the side of the face,
    // which lies to the left of a counter-clockwise loop.
    const double first = control_coord(uv_curve, 0, o), last = control_coord(uv_curve, -1, o);
    // True when the lower coordinates lie to the left of the curve: that is increasing v along a u
    // line, but decreasing u along a v line.
    const bool up = k == 0 ? last > first : last < first;
    const double period = hi - lo;
    switch (which) {
    case 0:
        *cell = up ? 2 : 1;
        // The face lies below the low line, which one period on is the upper half, so the curve
        // moves to the high line. This edits the face's own curve: read end points only after the
        // cells are found.
        if (up) seam::move_uv_curve(uv_curve, direction, period);
        break;
    case 1: *cell = up ? 1 : 2; break;
    default:
        *cell = up ? 2 : 1;
        if (!up) seam::move_uv_curve(uv_curve, direction, -period);
        break;
    }
}

// The lines come back as indices into box: 0, 2, 4 for u and 1, 3, 5 for v, or -1 for none. Both
// are set at a corner of two seam lines. Directions that are not closed are not tested.
int find_uv_point_seam_lines(const double *box, int uclosed, int vclosed, const double *uv, int *uline, int *vline)
{
    *uline = *vline = -1;
    if (uclosed == 1) {
        const double tol = 1e-5 * (box[4] - box[0]);
        for (int pos : {0, 2, 4})
            if (std::fabs(uv[0] - box[pos]) <= tol) {
                *uline = pos;
                break;
            }
    }
    if (vclosed == 1) {
        const double tol = 1e-5 * (box[5] - box[1]);
        for (int pos : {1, 3, 5})
            if (std::fabs(uv[1] - box[pos]) <= tol) {
                *vline = pos;
                break;
            }
    }
    return *uline >= 0 || *vline >= 0 ? 1 : 0;
}

// The code is the box index plus one, so it is positive and can share an array with slot links,
// which are zero or negative. On a box from 0 to 1, closed in u only, the point (0.5, 0.3) gets
// code 3 and position 0.3.
int get_uv_point_seam_code(const double *box, int uclosed, int vclosed, const double *uv, int cell, int end,
                           int *code, double *position)
{
    int ul = -1, vl = -1;
    if (!find_uv_point_seam_lines(box, uclosed, vclosed, uv, &ul, &vl)) return -1;
    if (ul >= 0 && vl < 0) {
        *code = ul + 1;
        *position = uv[1];
        return 0;
    }
    if (vl >= 0 && ul < 0) {
        *code = vl + 1;
        *position = uv[0];
        return 0;
    }
    // At a corner the point alone cannot tell which of the two lines the curve end belongs to, so
    // the cell and the end (1 start, 2 end) go along to decide.
    return corner_line_code(box, ul, vl, cell, end, code, position) == 0 ? 0 : -1;
}

int is_right_turn_between_uv_curves(const Gco_pcurve *a, const Gco_pcurve *b)
{
    if (!a || !b || a->npoints < 1 || b->npoints < 1) return 0;
    double a0[2], a1[2], b0[2], b1[2];
    // Directions are chords over up to three control points at the end of a and the start of b.
    // Their cross product is negative for a right turn: (1, 0) followed by (0, -1) gives -1.
    uv_control_point(a, a->npoints >= 3 ? -3 : 0, a0);
    uv_control_point(a, -1, a1);
    uv_control_point(b, 0, b0);
    uv_control_point(b, b->npoints >= 3 ? 2 : 1, b1);
    const double au = a1[0] - a0[0], av = a1[1] - a0[1], bu = b1[0] - b0[0], bv = b1[1] - b0[1];
    return bv * au - bu * av < 0.0 ? 1 : 0;
}

// ---- sorting the curve ends ---------------------------------------------------------------------------------

int assemble_split_seam_faces(Gco_data *gco_data, int face_id, int *lowest_id, int *next_id, int uclosed,
                              int vclosed, const double *dom, int *count, std::vector<int> *new_faces)
{
    *count = 0;
    Gco_face *f = face_record(gco_data, face_id);
    if (!f || !f->nedges) return -1;
    const double box[6] = {dom[0], dom[1], 0.5 * (dom[0] + dom[2]), 0.5 * (dom[1] + dom[3]), dom[2], dom[3]};
    const int n = total_slots(f);
    // Two entries per slot: 2 * s for the start of its curve and 2 * s + 1 for the end. A value
    // above zero is a seam line code, any other set value the negated slot of the neighbour.
    std::vector<int> cells(n, 1), links(2 * static_cast<size_t>(n), UNSET);
    std::vector<double> positions(2 * static_cast<size_t>(n), UNSET);
    std::vector<int> loop_flags(std::max(0, f->ndom), 0);

    // All cells are found before any ends are compared, because finding a cell may move a curve by
    // a period.
    for (int s = 0; s < n; ++s) {
        int ucell = 1, vcell = 1;
        if (f->edgecurve[s]) {
            if (uclosed == 1) get_uv_curve_half_cell(f->edgecurve[s], box, 1, &ucell);
            if (vclosed == 1) get_uv_curve_half_cell(f->edgecurve[s], box, 2, &vcell);
        }
        // Numbers the quadrants 1 to 4 with u running fastest: halves u 2, v 1 give 2 and u 1, v 2
        // give 3. A direction that is not closed stays in half 1.
        cells[s] = ucell + 2 * vcell - 2;
    }

    bool failed = false;
    int seam_ends = 0;
    for (int l = 0, first = 0; l < f->ndom; first += f->nedges[l], ++l) {
        const int m = f->nedges[l];
        loop_flags[l] = m == 0 ? 1 : 0;
        if (m < 1) continue;
        // A slot without a uv curve has no ends to join: the loop cannot be
        // sorted, which is reported as the sort error it leads to.
        bool missing = false;
        for (int s = first; s < first + m; ++s) missing = missing || !f->edgecurve[s];
        if (missing) {
            report_sort_error();
            failed = true;
            continue;
        }
        // Starting from the end of the last curve makes the first slot compare with its neighbour
        // round the loop.
        double prev_end[2];
        uv_end(f->edgecurve[first + m - 1], prev_end);
        for (int s = first; s < first + m; ++s) {
            const int prev = s == first ? first + m - 1 : s - 1;
            double S[2];
            uv_start(f->edgecurve[s], S);
            int ul = -1, vl = -1;
            const bool on_line = find_uv_point_seam_lines(box, uclosed, vclosed, S, &ul, &vl) == 1;
            const double D = (S[0] - prev_end[0]) * (S[0] - prev_end[0]) + (S[1] - prev_end[1]) * (S[1] - prev_end[1]);
            const bool same_cell = cells[s] == cells[prev];
            auto join = [&]() {
                links[2 * s] = -prev;
                links[2 * prev + 1] = -s;
            };
            // D is a squared distance, so this means closer than 1e-4. At a right turn on a seam
            // line the face's inner angle exceeds a half turn, so the line runs on into the face
            // there and both ends must stay open to it.
            if (D < 1e-8 && same_cell &&
                (!on_line || !is_right_turn_between_uv_curves(f->edgecurve[prev], f->edgecurve[s]))) {
                join();
            } else if (!on_line) {
                // An end off the lines still joins a neighbour it nearly meets.
                if (D < 1e-4 && same_cell) {
                    join();
                } else {
                    report_sort_error();
                    failed = true;
                }
            } else {
                ++seam_ends;
                loop_flags[l] = 1;
                // Each end is coded from its own point and cell, since at a seam crossing the
                // previous curve may stop on the high line while this one starts on the low line.
                get_uv_point_seam_code(box, uclosed, vclosed, S, cells[s], 1, &links[2 * s], &positions[2 * s]);
                if (get_uv_point_seam_code(box, uclosed, vclosed, prev_end, cells[prev], 2, &links[2 * prev + 1],
                                           &positions[2 * prev + 1]) != 0) {
                    report_sort_error();
                    failed = true;
                }
            }
            double &pe = positions[2 * prev + 1], &ps = positions[2 * s];
            // Gives the two ends one common position, so 0.30000 and 0.30004 both become 0.30002.
            // Joined ends both still hold UNSET and are left as they are.
            if (!failed && std::fabs(pe - ps) < 1e-4) pe = ps = 0.5 * (pe + ps);
            uv_end(f->edgecurve[s], prev_end);
        }
    }
    if (failed) return -1;
    // No curve end lies open on a seam line and the outer loop has edges, so the face stays whole.
    // An empty outer loop stands for the whole period box and must still be divided.
    if (seam_ends == 0 && f->ndom >= 1 && f->nedges[0] >= 1) return 0;
    return create_split_seam_faces(gco_data, face_id, lowest_id, next_id, n, cells.data(), links.data(),
                                   positions.data(), uclosed + 2 * vclosed, box, count, new_faces);
}

// ---- building the faces ---------------------------------------------------------------------------------------

int create_split_seam_faces(Gco_data *gco_data, int face_id, int *lowest_id, int *next_id, int nslots, int *cells,
                            int *links, double *positions, int closure, const double *box, int *count,
                            std::vector<int> *new_faces)
{
    *count = 0;
    Gco_face *parent = face_record(gco_data, face_id);
    if (!parent) return -1;
    const int surface = parent->surfid;
    // faces, face_cells and offsets run in parallel, with two offsets per face; whatever adds a
    // face must extend all three.
    std::vector<int> used(static_cast<size_t>(nslots), 0), faces, face_cells;
    std::vector<double> offsets;
    std::vector<Grid_edge> grid;
    int corners[4] = {-1, -1, -1, -1};
    if (closure == 3) find_grid_corner_vertices(parent, nslots, box, gco_data, links, positions, corners);

    auto has_seam_end = [&](int s) { return links[2 * s] > 0 || links[2 * s + 1] > 0; };
    auto next_start = [&]() {
        for (int s = 0; s < nslots; ++s)
            if (!used[s] && has_seam_end(s)) return s;
        return -1;
    };
    int start = next_start();
    // A face closed both ways whose loops leave no seam end has no curve to start tracing from, so
    // its first quadrant is built directly in cell 1 under the face's own id.
    if (start < 0 && closure == 3) {
        double offset[2] = {0.0, 0.0};
        if (create_first_quadrant_face(gco_data, lowest_id, next_id, box, corners, face_id, parent, cells, links,
                                       positions, &grid, offset) != 0)
            return -1;
        faces.push_back(face_id);
        face_cells.push_back(1);
        offsets.insert(offsets.end(), offset, offset + 2);
    }
    while (start >= 0 && static_cast<int>(faces.size()) < 2 * nslots) {
        int id = faces.empty() ? 0 : -1;
        double offset[2] = {0.0, 0.0};
        if (assemble_quadrant_face(gco_data, face_id, lowest_id, next_id, nslots, cells, links, positions, closure, box,
                                   corners, start, used.data(), &id, parent, &grid, offset) != 0)
            return -1;
        // Marks the start even if the tracing did not, so that next_start moves on and the loop
        // ends.
        used[start] = std::max(used[start], 1);
        faces.push_back(id);
        face_cells.push_back(cells[start]);
        offsets.insert(offsets.end(), offset, offset + 2);
        start = next_start();
    }
    if (closure == 3 &&
        create_free_edge_faces(&grid, corners, gco_data, face_id, surface, lowest_id, next_id, box, &offsets, &faces,
                               &face_cells) != 0)
        return -1;
    // Slots still unused belong to loops without a seam end. They are handed over with the cells
    // and the faces made so far, to become inner loops.
    for (int s = 0; s < nslots; ++s) {
        if (used[s]) continue;
        GCO_block_struct view{gco_data, *next_id, *next_id, 1};
        if (assemble_internal_domain(&view, faces.data(), face_cells.data(), static_cast<int>(faces.size()), parent,
                                     cells, used.data(), nslots, s, links) != 0)
            return -1;
        used[s] = std::max(used[s], 1);
    }
    remove_small_split_edges(&grid, gco_data);

    // Quadrant surfaces of psurfaces start at their own corner: their faces'
    // uv curves move with them.
    if (edge_uv::record_type(gco_data, surface) == GCO_PSURFACE) {
        for (size_t i = 0; i < faces.size() && 2 * i + 1 < offsets.size(); ++i) {
            Gco_face *nf = face_record(gco_data, faces[i]);
            if (!nf) continue;
            for (int s = 0, n = total_slots(nf); s < n; ++s) {
                seam::move_uv_curve(nf->edgecurve[s], 1, -offsets[2 * i]);
                seam::move_uv_curve(nf->edgecurve[s], 2, -offsets[2 * i + 1]);
            }
        }
    }
    // The parent supplies loops and curves until here. It is freed only when a new record has
    // taken its place under face_id, otherwise it is still in use.
    if (!faces.empty() && gco_data[face_id].entity != parent) free_face(&parent);
    *count = faces.empty() ? 0 : static_cast<int>(faces.size()) - 1;
    if (*count > 0) new_faces->insert(new_faces->end(), faces.begin() + 1, faces.end());

    const double units = translator_options.units;
    // The gap tolerance is 0.001 divided by the unit factor, so a factor of 10 gives 0.0001. A
    // factor outside the accepted range leaves 0.001.
    const double gap_tol = units > 0.0 && units < 100000.0 ? 0.001 / units : 0.001;
    for (int id : faces)
        if (close_split_face_vertex_gaps(gco_data, id, gap_tol) != 0) break;
    return 0;
}
