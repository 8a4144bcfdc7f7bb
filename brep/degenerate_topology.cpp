// Healing of solids whose vertices lie near, not on, the poles of degenerate
// surfaces: the vertices move onto the poles, the curves ending there are
// made to end at them, and edges that became short are deleted.
#include "brep/face_edge.h"
#include "brep/face_edge_internal.h"
#include "brep/face_geometry.h"
#include "brep/solid_checks.h"

#include "gco/freeform.h"
#include "gco/gco.h"
#include "gco/topology.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "geometry/curves.h"
#include "geometry/patches.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "runtime/progress.h"
#include "runtime/run_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using edge_uv::record_type;
using face_edge::edge_record;
using face_edge::face_record;
using face_edge::vertex_record;

Gco_brep *solid_of(Gco_data *gco_data, int id)
{
    const int type = record_type(gco_data, id);
    return type == GCO_BSOLID || type == GCO_OPEN_SOLID ? static_cast<Gco_brep *>(gco_data[id].entity) : nullptr;
}

// Negative shell counts are taken as 0, and without a face list the total is 0, so loops bounded
// by it do not read a null faceid.
int total_faces(const Gco_brep *solid)
{
    int n = 0;
    for (int s = 0; s < solid->nshells && solid->nfaces; ++s) n += std::max(solid->nfaces[s], 0);
    return solid->faceid ? n : 0;
}

// The check's own lines go straight into the progress file.
void progress_line(const char *text)
{
    if (progress_file) std::fputs(text, progress_file);
}

double distance3(const double *a, const double *b) { return std::sqrt(edge_uv::dist2_3(a, b)); }

// The side codes are packed as v + 4 * u, each from 0 to 3: 12 is u 3 and v 0, 7 is u 1 and v 3.
// Both pass, as one direction has two poles.
bool has_code3(int combined) { return combined / 4 == 3 || combined % 4 == 3; }

// Up to two poles of a face, one xyz after the other. A lone pole sits at index 0 whether it lies
// on the low or the high side; index 1 is filled when both sides of the direction collapse.
struct Face_poles {
    int count = 0;
    int code = 0;  // v code + 4 u code
    double points[6] = {0, 0, 0, 0, 0, 0};
};

Face_poles face_poles(Gco_data *gco_data, int face_id, double tol)
{
    Face_poles p;
    const Gco_face *face = face_record(gco_data, face_id);
    if (!face) return p;
    int ucode = 0, vcode = 0;
    double domain[4];
    get_surface_extents(gco_data, face->surfid, tol, &ucode, &vcode, domain);
    p.code = vcode + 4 * ucode;
    // The u direction wins when both have collapsed sides. A corner of the domain serves either
    // direction: (umin, vmin) lies on the low u line and the low v line alike, and (umax, vmax) on
    // both high ones.
    const int code = ucode != 0 ? ucode : vcode;
    double uv[4];
    int n = 0;
    if (code == 1 || code == 3) {
        uv[2 * n] = domain[0];
        uv[2 * n + 1] = domain[1];
        ++n;
    }
    if (code == 2 || code == 3) {
        uv[2 * n] = domain[2];
        uv[2 * n + 1] = domain[3];
        ++n;
    }
    if (n > 0 && eval_surface_points(gco_data, face->surfid, n, uv, p.points) == 0) p.count = n;
    return p;
}

} // namespace

// Finds the highest id among the solid and its faces, surfaces, edges, curves and vertices, or -1
// if the id is no solid. The check below sizes its tables by this value plus one, so a kind of
// record left out here would fall outside them.
int last_solid_entity_index(Gco_data *gco_data, int solid_id)
{
    const Gco_brep *solid = solid_of(gco_data, solid_id);
    if (!solid) return -1;
    int last = solid_id;
    const int nf = total_faces(solid);
    for (int f = 0; f < nf; ++f) {
        const int face_id = solid->faceid[f];
        const Gco_face *face = face_record(gco_data, face_id);
        if (!face) continue;
        last = std::max({last, face_id, face->surfid});
        const int slots = face_edge::total_slots(face);
        for (int s = 0; s < slots && face->edgeptr; ++s) {
            const int ptr = face->edgeptr[s];
            if (ptr < 0 && ptr > -2147483647) {
                last = std::max(last, -ptr);
            } else if (const Gco_edge *edge = edge_record(gco_data, ptr)) {
                last = std::max({last, ptr, edge->curvid, edge->vertid[0], edge->vertid[1]});
            }
        }
    }
    return last;
}

// Tags an edge's id with -1, a vertex's with -2 and the rest with -10. Because tags are counted at
// the end, and not slots, an edge shared by two faces counts once. marks must hold size entries;
// ids beyond that are passed over.
void mark_shell_topology(Gco_data *gco_data, int size, const int *faces, int nfaces, int *marks, int *nedges,
                         int *nvertices)
{
    std::fill(marks, marks + size, -10);
    auto mark = [&](int id, int value) {
        if (id >= 0 && id < size) marks[id] = value;
    };
    for (int f = 0; f < nfaces; ++f) {
        const Gco_face *face = face_record(gco_data, faces[f]);
        if (!face || !face->edgeptr) continue;
        const int slots = face_edge::total_slots(face);
        for (int s = 0; s < slots; ++s) {
            const int ptr = face->edgeptr[s];
            if (ptr < 0 && ptr > -2147483647) {
                mark(-ptr, -2);
            } else if (const Gco_edge *edge = edge_record(gco_data, ptr)) {
                mark(edge->vertid[0], -2);
                mark(edge->vertid[1], -2);
                mark(ptr, -1);
            }
        }
    }
    *nedges = static_cast<int>(std::count(marks, marks + size, -1));
    *nvertices = static_cast<int>(std::count(marks, marks + size, -2));
}

// matches holds pairs of face position and pole index, and poles six doubles per face. One match
// moves the vertex alone; several put the vertex at the mean of the poles and move collapsed
// control points there too, so that the surfaces share one point.
int snap_vertex_to_poles(Gco_data *gco_data, Gco_vertex *vertex, int nmatches, const int *matches,
                         const double *poles, const int *codes, const int *faceid)
{
    if (nmatches < 1) return -1;
    if (nmatches == 1) {
        const int fp = matches[0], pole = matches[1];
        // Index 1 exists just for faces with a code 3. For face position 2 and pole 1 the point is
        // read from places 15 to 17.
        if (pole == 1 && !has_code3(codes[fp])) return -1;
        std::copy(poles + 6 * fp + 3 * pole, poles + 6 * fp + 3 * pole + 3, vertex->org);
        return 0;
    }
    double mean[3] = {0, 0, 0};
    for (int m = 0; m < nmatches; ++m)
        for (int c = 0; c < 3; ++c) mean[c] += poles[6 * matches[2 * m] + 3 * matches[2 * m + 1] + c] / nmatches;
    std::copy(mean, mean + 3, vertex->org);
    for (int m = 0; m < nmatches; ++m) {
        const int fp = matches[2 * m], pole = matches[2 * m + 1];
        if (pole == 1 && !has_code3(codes[fp])) break;
        const Gco_face *face = face_record(gco_data, faceid[fp]);
        if (!face || record_type(gco_data, face->surfid) != GCO_PSURFACE) break;
        Gco_psurface *ps = static_cast<Gco_psurface *>(gco_data[face->surfid].entity);
        if (!ps->rows) break;
        const int ucode = codes[fp] / 4, vcode = codes[fp] % 4;
        auto set = [&](int row, int col) {
            double *p = ps->rows[row] + 4 * col;
            for (int c = 0; c < 3; ++c) p[c] = mean[c] - ps->origin[c];
        };
        // The whole side moves, not one point of it, or it would no longer be collapsed. Columns
        // go with u and rows with v, so the low u side is column 0 of every row. The u code is
        // tried first because face_poles numbers the poles that way.
        if (ucode == 1 || (ucode == 3 && pole == 0)) {
            for (int r = 0; r < ps->nrows; ++r) set(r, 0);
        } else if (ucode == 2 || (ucode == 3 && pole == 1)) {
            for (int r = 0; r < ps->nrows; ++r) set(r, ps->ncols - 1);
        } else if (ucode == 0 && (vcode == 1 || (vcode == 3 && pole == 0))) {
            for (int c = 0; c < ps->ncols; ++c) set(0, c);
        } else if (ucode == 0 && (vcode == 2 || (vcode == 3 && pole == 1))) {
            for (int c = 0; c < ps->ncols; ++c) set(ps->nrows - 1, c);
        }
    }
    return 0;
}

// An arc is rebuilt to end at the point. Other conics stay unchanged and are accepted if their end
// already lies there.
int set_conic_end_point(Gco_conic *conic, const double *point, int end)
{
    if (end != 0 && end != 1) return -1;
    if (conic->type != 'a') {
        const double t = end;
        double p[3];
        if (eval_conic_points(conic, 1, &t, 1, p) != 0) return -1;
        // The limit applies to the squared distance, so it allows a miss of about 0.0003.
        return edge_uv::dist2_3(p, point) < 1e-7 ? 0 : -1;
    }
    // The new arc goes through the moved end, the old middle and the old other end; the middle
    // point keeps it going the same way round. Place 6 * end is the first or the third point.
    const double params[3] = {0.0, 0.5, 1.0};
    double points[9];
    if (eval_conic_points(conic, 3, params, 1, points) != 0) return -1;
    std::copy(point, point + 3, points + 6 * end);
    Gco_conic *arc = nullptr;
    const int result = create_arc_from_3_points(points, &arc);
    if (result != 0 || !arc) return result != 0 ? result : -1;
    // The shape is copied field by field, so the record keeps its address and its other fields,
    // and the helper arc can be freed.
    conic->vertex = arc->vertex;
    conic->theta = arc->theta;
    conic->hmajor = arc->hmajor;
    conic->hminor = arc->hminor;
    conic->start_angle = arc->start_angle;
    conic->end_angle = arc->end_angle;
    std::copy(&arc->orient[0][0], &arc->orient[0][0] + 9, &conic->orient[0][0]);
    free_conic(&arc);
    return 0;
}

int set_string_end_point(Gco_string *string, const double *point, int end)
{
    if ((end != 0 && end != 1) || !string || string->nsections < 1 || !string->sections) return -1;
    Gco_string_section &s = string->sections[end == 0 ? 0 : string->nsections - 1];
    if (s.npoints < 1 || !s.points) return -1;
    // Either the first point of the first section or the last point of the last one is replaced;
    // with 4 points in the last section the write starts at 9.
    std::copy(point, point + 3, s.points + (end == 0 ? 0 : 3 * (s.npoints - 1)));
    return 0;
}

int set_curve_end_point(Gco_data *gco_data, int curve_id, const double *point, int end)
{
    void *curve = gco_data && curve_id >= 0 ? gco_data[curve_id].entity : nullptr;
    switch (record_type(gco_data, curve_id)) {
    case GCO_CONIC: return set_conic_end_point(static_cast<Gco_conic *>(curve), point, end);
    case GCO_STRING: return set_string_end_point(static_cast<Gco_string *>(curve), point, end);
    case GCO_PCURVE: return set_pcurve_end_point(static_cast<Gco_pcurve *>(curve), point, end);
    default: return -1;
    }
}

// Trims the curve to the stretch between the edge's two vertices, both projected onto it. The
// start has to come before the end in parameter, which takes extra steps when the edge crosses the
// seam of a closed curve.
int fit_edge_curve_to_vertices(Gco_data *gco_data, int edge_id)
{
    const Gco_edge *edge = edge_record(gco_data, edge_id);
    if (!edge) return -1;
    const Gco_vertex *v0 = vertex_record(gco_data, edge->vertid[0]), *v1 = vertex_record(gco_data, edge->vertid[1]);
    if (!v0 || !v1) return -1;
    const int curve_id = edge->curvid;
    double foot[3], ps, pe, d;
    if (project_point_to_curve_fixed_tol(gco_data, curve_id, v0->org, foot, &ps, &d) != 0 ||
        project_point_to_curve_fixed_tol(gco_data, curve_id, v1->org, foot, &pe, &d) != 0)
        return -1;
    double start = ps, end = pe;
    if (ps > pe - 1e-9) {
        int closed = 0;
        double range[2] = {0.0, 0.0};
        {
            Gco_pcurve *p = record_type(gco_data, curve_id) == GCO_PCURVE
                                ? static_cast<Gco_pcurve *>(gco_data[curve_id].entity)
                                : nullptr;
            // The trim flag is cleared for the check, so that the whole curve is judged and not
            // its trimmed stretch, and then put back.
            const short trim = p ? p->trim : 0;
            if (p) p->trim = 0;
            if (check_curve_closed(gco_data + curve_id, &closed, range) != 0) closed = 0;
            if (p) p->trim = trim;
        }
        if (closed == 1) {
            const double l = range[0], h = range[1], m = h - l;
            // An edge that leaves a vertex at the seam and returns to it already uses the whole
            // curve.
            if (edge->vertid[0] == edge->vertid[1] && (std::fabs(ps - l) <= 0.001 * m || std::fabs(ps - h) <= 0.001 * m))
                return 0;
            // One period is added to the end, or taken from the start if that sits at the top of
            // the range. In a range 0 to 1, 0.8 and 0.3 give 0.8 to 1.3, while 1.0 and 0.3 give
            // 0.0 to 0.3.
            if ((l < ps && ps < h) || ps <= l)
                end = pe + m;
            else
                start = ps - m;
            if ((start < l - 1e-6 * m || end > h + 1e-6 * m) && record_type(gco_data, curve_id) == GCO_PCURVE) {
                Gco_pcurve *p = static_cast<Gco_pcurve *>(gco_data[curve_id].entity);
                Gco_pcurve *restarted = nullptr;
                // The stretch reaches past the curve's range, so the curve is made to begin at the
                // first vertex instead. The old curve is then freed and the record holds the new
                // one.
                if (restart_closed_pcurve(p, v0->org, &restarted) != 0) return -1;
                if (restarted) {
                    free_pcurve(&p);
                    gco_data[curve_id].entity = restarted;
                    double lo, hi;
                    if (get_pcurve_extents(restarted, &lo, &hi) != 0) return -1;
                    // The end moves by as much as the start, which must still have its old value
                    // here: 0.8 to 1.3 with lo = 0 becomes 0 to 0.5.
                    end += lo - start;
                    start = lo;
                }
            }
        }
    }
    return trim_curve_to_range(gco_data, curve_id, start, end);
}

// Gives 0 once the edge is gone and a negative value on failure, unless a face collapse hands back
// its own result. An edge that is not short at twice tol gets a second chance: its curve is fitted
// to the vertices and measured again.
int delete_short_edge(Gco_data *gco_data, int edge_id, double tol)
{
    const Gco_edge *edge = edge_record(gco_data, edge_id);
    if (!edge) return -1;
    if (is_short_edge(gco_data, edge_id, 2.0 * tol) != 1) {
        if (fit_edge_curve_to_vertices(gco_data, edge_id) == 0) {
            if (is_short_edge(gco_data, edge_id, 2.0 * tol) != 1) return -1;
        } else {
            double range[2];
            // After a failed fit the edge goes on to deletion just when its parameter range is
            // empty or reversed.
            if (get_edge_param_range(gco_data, edge_id, range) != 0 || range[1] > range[0]) return -1;
        }
    }
    // A face whose one loop has one or two slots would lose its proper boundary with this edge, so
    // it is collapsed as a whole if the slot that would remain is short or has no edge.
    for (int k = 0; k < std::min(edge->nface, 2); ++k) {
        const int face_id = edge->faceid[k];
        const Gco_face *face = face_record(gco_data, face_id);
        if (!face || face->ndom != 1 || !face->nedges || !face->edgeptr) continue;
        if (face->nedges[0] == 2) {
            const int other = face->edgeptr[0] == edge_id ? face->edgeptr[1] : face->edgeptr[0];
            if (other == 0) return collapse_short_edge_face(gco_data, face_id, tol);
            if (other < 0) continue;
            const int short_other = is_short_edge(gco_data, other, tol);
            if (short_other < 0) return -1;
            // This edge passed at twice tol above, but a collapse needs it to pass at tol as well;
            // otherwise the result is -2.
            if (short_other == 1)
                return is_short_edge(gco_data, edge_id, tol) == 1 ? collapse_short_edge_face(gco_data, face_id, tol)
                                                                 : -2;
        } else if (face->nedges[0] == 1 && face->edgeptr[0] == edge_id && is_short_edge(gco_data, edge_id, tol) == 1) {
            return collapse_short_edge_face(gco_data, face_id, tol);
        }
    }
    const Gco_vertex *v0 = vertex_record(gco_data, edge->vertid[0]), *v1 = vertex_record(gco_data, edge->vertid[1]);
    if (!v0 || !v1) return -1;
    double middle[3];
    // Taken before the removal, which may change the vertex records.
    for (int c = 0; c < 3; ++c) middle[c] = 0.5 * (v0->org[c] + v1->org[c]);
    for (int k = 0; k < std::min(edge->nface, 2); ++k) {
        const Gco_face *face = face_record(gco_data, edge->faceid[k]);
        if (!face) continue;
        int ucode = 0, vcode = 0;
        double domain[4];
        get_surface_extents(gco_data, face->surfid, tol, &ucode, &vcode, domain);
        const int type = record_type(gco_data, face->surfid);
        if (type == GCO_PSURFACE && (ucode != 0 || vcode != 0))
            collapse_degenerate_psurface_edges(static_cast<Gco_psurface *>(gco_data[face->surfid].entity), ucode,
                                               vcode);
        else if (type == GCO_SREVOLUTION)
            snap_srev_generator_to_axis(gco_data, face->surfid, tol, &ucode, &vcode, domain);
    }
    const int keep = edge->vertid[1];
    if (remove_edge_from_topology(gco_data, edge_id, edge->vertid[0]) != 0) {
        print_progress_error("Error in deletion of short edge %d\n", edge_id);
        return -1;
    }
    // When the kept vertex cannot be placed on its curves' common point it
    // goes to the middle of the deleted edge: not back to where it was, as
    // the position improvement leaves a vertex it fails on, for that would
    // keep the gap the deletion closes.
    if (improve_vertex_position(gco_data, keep, 0.1 * tol) != 0) {
        if (Gco_vertex *kept = vertex_record(gco_data, keep)) std::copy(middle, middle + 3, kept->org);
    }
    return 0;
}

// Takes the solid and the tolerance, as the healing itself is specified; the
// readers that also pass an entity count call it with the solid they read.
int check_degenerate_surface_topology(Gco_data *gco_data, int solid_id, double tol)
{
    const Gco_brep *solid = solid_of(gco_data, solid_id);
    if (!solid) return -1;
    // poles, pole_points and codes are indexed by position in faceid over all shells, not by face
    // id. The two flat copies are what snap_vertex_to_poles reads.
    const int nf = total_faces(solid);
    std::vector<Face_poles> poles(nf);
    std::vector<double> pole_points(6 * static_cast<size_t>(nf));
    std::vector<int> codes(nf);
    for (int f = 0; f < nf; ++f) {
        poles[f] = face_poles(gco_data, solid->faceid[f], tol);
        std::copy(poles[f].points, poles[f].points + 6, pole_points.begin() + 6 * f);
        codes[f] = poles[f].code;
    }
    const int size = last_solid_entity_index(gco_data, solid_id) + 1;
    std::vector<int> marks(size);
    std::vector<std::vector<int>> uses(size);
    std::vector<int> candidates;
    int result = 0;

    int first = 0;
    for (int shell = 0; shell < solid->nshells; first += std::max(solid->nfaces[shell], 0), ++shell) {
        const int count = std::max(solid->nfaces[shell], 0);
        int nedges = 0, nvertices = 0;
        mark_shell_topology(gco_data, size, solid->faceid + first, count, marks.data(), &nedges, &nvertices);
        for (auto &u : uses) u.clear();
        for (int fp = first; fp < first + count; ++fp) {
            const Gco_face *face = face_record(gco_data, solid->faceid[fp]);
            if (!face || !face->edgeptr || !face->direction) continue;
            const int slots = face_edge::total_slots(face);
            for (int s = 0; s < slots; ++s) {
                const int ptr = face->edgeptr[s];
                if (ptr == 0) continue;
                int v;
                if (ptr < 0) {
                    v = ptr > -2147483647 ? -ptr : -1;
                    // The vertex of a vertex loop must not have been used by an earlier slot of
                    // this shell.
                    if (v < 0 || v >= size || !uses[v].empty()) {
                        progress_line("Error in vertex topology check for degenerate surface\n");
                        return -1;
                    }
                } else {
                    const Gco_edge *edge = edge_record(gco_data, ptr);
                    if (!edge) continue;
                    // Taking the vertex a slot starts from counts a junction once. The corner of a
                    // cube gets 3 uses from 3 faces and has 3 edges, so more uses than ncurves
                    // means that the topology does not fit together.
                    v = face->direction[s] > 0 ? edge->vertid[0] : edge->vertid[1];
                    const Gco_vertex *vertex = vertex_record(gco_data, v);
                    if (!vertex || v >= size) continue;
                    if (static_cast<int>(uses[v].size()) >= vertex->ncurves) {
                        if (progress_file)
                            std::fprintf(progress_file,
                                         "Error in vertex gco_id %d x,y,z %g, %g, %g topology check for degenerate "
                                         "surfaces\n",
                                         v, vertex->org[0], vertex->org[1], vertex->org[2]);
                        return -1;
                    }
                }
                uses[v].push_back(fp);
            }
        }
        for (int v = 0; v < size; ++v) {
            if (marks[v] != -2 || uses[v].empty()) continue;
            Gco_vertex *vertex = vertex_record(gco_data, v);
            if (!vertex) continue;
            std::vector<int> faces_seen, matches;
            bool off = false;
            for (int fp : uses[v]) {
                // A face can start several slots from one vertex, for example along a seam. It is
                // matched once, so that its pole does not count double in the mean.
                if (std::find(faces_seen.begin(), faces_seen.end(), fp) != faces_seen.end()) continue;
                faces_seen.push_back(fp);
                for (int p = 0; p < poles[fp].count; ++p) {
                    const double d = distance3(vertex->org, poles[fp].points + 3 * p);
                    if (!(d < tol)) continue;
                    matches.push_back(fp);
                    matches.push_back(p);
                    // A vertex within 1e-10 of its poles is not moved, yet its curves are still
                    // checked below.
                    off = off || d > 1e-10;
                }
            }
            if (off && snap_vertex_to_poles(gco_data, vertex, static_cast<int>(matches.size() / 2), matches.data(),
                                            pole_points.data(), codes.data(), solid->faceid) != 0) {
                progress_line("Error in processing degenerate surface data\n");
                rerere_error_flag = 1;
            }
            if (matches.empty()) continue;
            for (int k = 0; k < vertex->ncurves && vertex->edgelist; ++k) {
                const int edge_id = vertex->edgelist[k];
                const Gco_edge *edge = edge_record(gco_data, edge_id);
                if (!edge) continue;
                double foot[3], p, d;
                if (project_point_to_curve_fixed_tol(gco_data, edge->curvid, vertex->org, foot, &p, &d) != 0) continue;
                const Gco_vertex *a = vertex_record(gco_data, edge->vertid[0]), *b = vertex_record(gco_data, edge->vertid[1]);
                if (!a || !b) continue;
                // The distance between the edge's vertices decides. Above tol the curve is made to
                // end at the vertex; below it the edge is noted for deletion, which waits until
                // the shells are done because it changes the lists walked here.
                const double span = distance3(a->org, b->org);
                if (span > tol) {
                    double s, e;
                    if (get_curve_extents(gco_data, edge->curvid, &s, &e) != 0) return -1;
                    const bool at_start = edge->vertid[0] == v;
                    const double lo = at_start ? p : s, hi = at_start ? e : p;
                    // How far the end moves in parameter, as a share of the curve's length: 0.002
                    // on a range 0 to 2 is 0.001. That exceeds 1e-5, so the curve is trimmed even
                    // if the vertex lies on it.
                    const double shift = e > s ? std::fabs((at_start ? s : e) - p) / (e - s) : 0.0;
                    if (d > 1e-10 || shift > 1e-5) {
                        // Trimming comes first, since it makes the new end, which is then put
                        // exactly on the vertex.
                        if (trim_curve_to_range(gco_data, edge->curvid, lo, hi) != 0 ||
                            set_curve_end_point(gco_data, edge->curvid, vertex->org, at_start ? 0 : 1) != 0)
                            result = -1;
                    }
                } else if (span < tol) {
                    candidates.push_back(edge_id);
                }
            }
        }
    }

    // A short edge can be noted from both of its vertices; after sorting and removing repeats it
    // is tried once.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    int deleted = 0;
    for (int edge_id : candidates) {
        // An earlier deletion may have taken this edge with it or moved its vertices, so it is
        // looked up and measured again.
        if (!edge_record(gco_data, edge_id) || is_short_edge(gco_data, edge_id, 2.5 * tol) != 1) continue;
        const int r = delete_short_edge(gco_data, edge_id, 2.5 * tol);
        if (r == 0) ++deleted;
        result += r;
    }
    // Deletions move vertices and change the faces around them, so the whole check starts again on
    // the changed solid. A further round needs at least one deleted edge, which ends the
    // recursion. The solid is looked up first in case it is no longer there.
    if (deleted > 0 && solid_of(gco_data, solid_id))
        result += check_degenerate_surface_topology(gco_data, solid_id, tol);
    return result;
}
