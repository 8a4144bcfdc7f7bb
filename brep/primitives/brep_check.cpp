// The check the writer runs on each solid it built from a primitive before
// it translates it: links between solid, faces, edges and vertices, edge
// senses, and vertices on their edge curves, uv curve ends and surfaces.
// It reads only; every fault is one line, so one run lists all of them.
#include "brep/primitives/primitives.h"

#include "brep/face_edge_internal.h"
#include "brep/solid_checks.h"

#include "gco/gco.h"
#include "gco/topology.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "runtime/progress.h"

#include <cmath>

namespace {

using edge_uv::record_type;
using face_edge::edge_record;
using face_edge::face_record;

// Leaves the root untaken so that callers can compare with a squared tolerance; they take it only
// for a distance they report.
double squared_distance(const double *a, const double *b)
{
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// Starts the line with the solid, face and edge, and the branch taken adds the reason and the line
// break. The nface count is printed only for an edge without two faces; for two equal senses the
// result code itself is printed.
void report_edge_senses(int result, int solid_id, int face_no, int face_id, int edge_no, int edge_id, int nface)
{
    print_progress_error("Error - solid %d face %d (id %d) edge %d (id %d) ", solid_id, face_no, face_id, edge_no,
                         edge_id);
    if (result == EDGE_SENSES_NOT_TWO_FACES)
        print_progress_error("- nfaces incorrect %d\n", nface);
    else if (result == EDGE_SENSES_BOTH_FORWARD || result == EDGE_SENSES_BOTH_REVERSED)
        print_progress_error("- usage incorrect %d\n", result);
    else if (result == EDGE_SENSES_UNLINKED)
        print_progress_error("- linkage incorrect\n");
    else
        print_progress_error(" \n");
}

// Finishes a line that check_brep_consistency has already begun with the solid, face and edge, so
// each case must end in a line break. The distance means something only for the three off-curve
// and off-surface codes.
void report_vertex_code(int code, int vertex_no, int vertex_id, double distance)
{
    switch (code) {
    case VERTEX_LINKS_NOT_A_VERTEX:
        print_progress_error("vertex %d (id %d) is not a vertex\n", vertex_no, vertex_id);
        break;
    case VERTEX_LINKS_EDGE_NOT_LISTED:
        print_progress_error("vertex %d (id %d) does not link to edge\n", vertex_no, vertex_id);
        break;
    case VERTEX_LINKS_OTHER_SOLID:
        print_progress_error("vertex %d (id %d) does not link to solid\n", vertex_no, vertex_id);
        break;
    case VERTEX_OFF_EDGE_CURVE:
        print_progress_error("vertex %d (id %d) not on curve %f\n", vertex_no, vertex_id, distance);
        break;
    case VERTEX_OFF_UV_CURVE:
        print_progress_error("vertex %d (id %d) not on face uv curve %f\n", vertex_no, vertex_id, distance);
        break;
    case VERTEX_OFF_SURFACE:
        print_progress_error("vertex %d (id %d) not on surface %f\n", vertex_no, vertex_id, distance);
        break;
    default: print_progress_error(" \n"); break;
    }
}

}  // namespace

// Tests links first, then the edge curve, then the uv curve and surface, and returns the first
// fault found. Writes *distance only with the three VERTEX_OFF codes, so the caller must set it
// beforehand. A curve or surface that cannot be evaluated is passed over and not reported as a
// fault.
int check_vertex_on_edge(Gco_data *gco_data, int vertex_id, int edge_id, int face_id, int solid_id,
                         double tolerance, int slot, double *distance)
{
    const Vertex_links links = check_vertex_links(gco_data, vertex_id, edge_id, solid_id);
    if (links != VERTEX_LINKS_SOUND) return links;
    const Gco_vertex *vertex = static_cast<const Gco_vertex *>(gco_data[vertex_id].entity);
    const Gco_edge *edge = edge_record(gco_data, edge_id);
    const Gco_face *face = face_record(gco_data, face_id);
    if (!edge || !face) return VERTEX_LINKS_SOUND;
    const double t2 = tolerance * tolerance;
    const bool first = edge->vertid[0] == vertex_id;

    double point[3];
    // The edge curve is taken to run from vertid[0] at 0 to vertid[1] at 1.
    const double end = first ? 0.0 : 1.0;
    if (eval_curve_points(gco_data, edge->curvid, 1, &end, 1, point) == 0) {
        const double d2 = squared_distance(point, vertex->org);
        if (d2 > t2) {
            *distance = std::sqrt(d2);
            return VERTEX_OFF_EDGE_CURVE;
        }
    }

    // A negative slot limits the check to the links and the edge curve, as does a face without a
    // uv curve in that slot.
    if (slot < 0 || !face->edgecurve || !face->edgecurve[slot]) return VERTEX_LINKS_SOUND;
    const bool reversed = face->direction && face->direction[slot] < 1;
    // The uv curve follows the face's loop, so a reversed edge meets its first vertex at the far
    // end. First vertex: 0 when forward, 1 when reversed; second vertex: 1 when forward, 0 when
    // reversed.
    const double at = first == reversed ? 1.0 : 0.0;
    double uvw[3], on_surface[3];
    if (eval_pcurve_points(face->edgecurve[slot], 1, &at, 1, uvw) != 0) return VERTEX_LINKS_SOUND;
    double uv[2] = {uvw[0], uvw[1]};
    if (eval_surface_points(gco_data, face->surfid, 1, uv, on_surface) != 0) return VERTEX_LINKS_SOUND;
    const double h2 = squared_distance(on_surface, vertex->org);
    if (h2 <= t2) return VERTEX_LINKS_SOUND;
    const double h = std::sqrt(h2);

    double frame[9];
    // The uv end misses the vertex, so the projection decides which of the two is off. With
    // tolerance 0.001, a uv end 0.5 away and a surface 0.0002 away, the uv curve is reported with
    // 0.5; were the surface 0.3 away, the surface would be reported with 0.3. If the projection
    // fails, the uv curve is reported.
    if (project_point_to_surface(vertex->org, gco_data, face->surfid, 1e-6, 1, 1, frame, uv) != 0) {
        *distance = h;
        return VERTEX_OFF_UV_CURVE;
    }
    const double f2 = squared_distance(frame, vertex->org);
    if (f2 > t2) {
        *distance = std::sqrt(f2);
        return VERTEX_OFF_SURFACE;
    }
    *distance = h;
    return VERTEX_OFF_UV_CURVE;
}

// Returns 0 when no fault was found, otherwise -1. It carries on after a fault, leaving out only
// the tests that need the bad record. An edge is tested from each face that uses it, so one fault
// can give several lines.
int check_brep_consistency(Gco_data *gco_data, int solid_id, double tolerance)
{
    if (record_type(gco_data, solid_id) != GCO_BSOLID) {
        print_progress_error("Error - entity %d is not a brep solid\n", solid_id);
        return -1;
    }
    const Gco_brep *solid = static_cast<const Gco_brep *>(gco_data[solid_id].entity);
    bool fault = false;
    double largest = 0.0;
    int face_no = 0;
    for (int shell = 0; shell < solid->nshells && solid->nfaces && solid->faceid; ++shell) {
        // The face ids of all shells lie in one list, so face_no is not reset per shell: with
        // nfaces {6, 4} the second shell starts at faceid[6].
        for (int f = 0; f < solid->nfaces[shell]; ++f, ++face_no) {
            const int face_id = solid->faceid[face_no];
            const Gco_face *face = face_record(gco_data, face_id);
            if (!face) {
                print_progress_error("Error - solid %d face %d (id %d) is not a face\n", solid_id, face_no, face_id);
                fault = true;
                continue;
            }
            if (!face->nedges || !face->edgeptr) continue;
            const int nslots = face_edge::total_slots(face);
            for (int slot = 0; slot < nslots; ++slot) {
                const int edge_id = face->edgeptr[slot];
                // A slot without a positive edge id is skipped and does not count as a fault.
                if (edge_id <= 0) continue;
                const Gco_edge *edge = edge_record(gco_data, edge_id);
                if (!edge) {
                    print_progress_error("Error - solid %d face %d (id %d) edge %d (id %d) is not a edge\n",
                                         solid_id, face_no, face_id, slot, edge_id);
                    fault = true;
                    continue;
                }
                bool linked = false;
                // Reads at most two face ids, whatever nface claims.
                for (int k = 0; k < edge->nface && k < 2; ++k) linked = linked || edge->faceid[k] == face_id;
                if (!linked) {
                    print_progress_error("Error - solid %d face %d (id %d) edge %d (id %d) does not link to face\n",
                                         solid_id, face_no, face_id, slot, edge_id);
                    fault = true;
                }
                const Edge_face_senses senses = check_edge_face_senses(gco_data, edge_id);
                if (senses != EDGE_SENSES_OPPOSED) {
                    report_edge_senses(senses, solid_id, face_no, face_id, slot, edge_id, edge->nface);
                    fault = true;
                }
                for (int v = 0; v < 2; ++v) {
                    const int vertex_id = edge->vertid[v];
                    if (vertex_id < 1) {
                        print_progress_error("Error - solid %d face %d (id %d) edge %d (id %d) vertex %d (id %d) "
                                             "invalid\n",
                                             solid_id, face_no, face_id, slot, edge_id, v, vertex_id);
                        fault = true;
                        continue;
                    }
                    double distance = 0.0;
                    const int code = check_vertex_on_edge(gco_data, vertex_id, edge_id, face_id, solid_id,
                                                          tolerance, slot, &distance);
                    if (code == VERTEX_LINKS_SOUND) continue;
                    print_progress_error("Error - solid %d face %d (id %d) edge %d (id %d) ", solid_id, face_no,
                                         face_id, slot, edge_id);
                    report_vertex_code(code, v, vertex_id, distance);
                    // The literal range depends on the numeric values of the codes, so renumbering
                    // them changes which distances reach the maximum.
                    if (code >= 4 && code <= 6 && distance > largest) largest = distance;
                    fault = true;
                }
            }
        }
    }
    // Distances are recorded only once they exceed the tolerance, so this adds a closing summary
    // to faults already listed.
    if (largest > tolerance) {
        print_progress_error("Maximum distance error found was %f\n", largest);
        fault = true;
    }
    return fault ? -1 : 0;
}

int check_brep_solid(Gco_data *gco_data, int solid_id)
{
    // About 0.000316, which squares back to 1e-7 in the vertex tests: a gap of 0.0003 (9e-8)
    // passes, one of 0.0004 (1.6e-7) is reported.
    return check_brep_consistency(gco_data, solid_id, std::sqrt(1e-7));
}
