// The face edge data drivers: the per-type dispatcher of one edge's uv
// curve, the standard driver with its pole fallback and forced retry, and
// the sampling driver. Both fill every slot (edges, then vertex loops, then
// degenerate slots from their neighbours) and align the loops across seams.
#include "brep/face_edge.h"
#include "brep/face_edge_internal.h"
#include "brep/brep.h"
#include "brep/output_prep.h"
#include "brep/conversion_services.h"
#include "brep/edge_uv.h"
#include "brep/seam_split.h"
#include "brep/face_geometry.h"

#include "gco/freeform.h"
#include "geometry/curve_ops.h"
#include "geometry/surface_query.h"
#include "runtime/options.h"
#include "runtime/progress.h"

#include <cstdarg>
#include <cstdio>

using namespace face_edge;

namespace {

constexpr int FACE_EDGE_DATA_FAILED = -9999;
constexpr int FACE_EDGE_DATA_RETRIED = -9998;

// The drivers' own lines go straight into the progress file, whatever the
// message switches say.
void progress_line(const char *format, int face_id)
{
    if (!progress_file) return;
    std::fprintf(progress_file, format, face_id);
}

void store(Gco_face *f, int slot, Gco_pcurve *c)
{
    release_uv_curve(&f->edgecurve[slot]);
    f->edgecurve[slot] = c;
}

// STANDARD and SAMPLING build the edge data of a face as read; OUTPUT
// rebuilds it for writing with the caller's fitting tolerance and prints
// its lines only when asked to; SIMPLE fills only the empty slots of a face
// for facetting, by sampling.
enum class Method { STANDARD, SAMPLING, OUTPUT, SIMPLE };

// Fitting tolerance of the pole fallback when the caller gives none.
constexpr double DEFAULT_POLE_FIT_TOLERANCE = 5e-5;

int edge_by_type(Gco_data *gco_data, int sid, int cid, int dir, double tol, Method method, double *ends,
                 Gco_pcurve **c)
{
    if (method == Method::OUTPUT) return make_edge_uv_curve_by_type(gco_data, sid, cid, dir, tol, ends, c);
    return make_edge_uv_curve_by_type_fixed_tol(gco_data, sid, cid, dir, ends, c);
}

// On a flat bilinear net, a slot's uv curve whose exact image is the
// edge's 3D curve is that edge's uv curve already: a rebuild could only
// round it, and so move the face on every write.
bool slot_curve_maps_onto_edge(Gco_data *gco_data, const Gco_face *f, int slot, int curve_id)
{
    Gco_pcurve *uv = f->edgecurve[slot];
    if (!uv || uv->type != 'n' || edge_uv::record_type(gco_data, f->surfid) != GCO_PSURFACE ||
        edge_uv::record_type(gco_data, curve_id) != GCO_PCURVE)
        return false;
    Gco_plane frame{};
    if (!get_psurface_plane_frame(static_cast<const Gco_psurface *>(gco_data[f->surfid].entity), frame.org,
                                  frame.uvec, frame.vvec))
        return false;
    Gco_pcurve *run = f->direction[slot] < 1 ? copy_pcurve(&uv) : uv;
    if (!run) return false;
    if (run != uv) reverse_pcurve(&run);
    Gco_pcurve *image = nullptr;
    create_plane_edge_curve(run, &frame, &image);
    if (run != uv) free_pcurve(&run);
    const Gco_pcurve *edge = static_cast<const Gco_pcurve *>(gco_data[curve_id].entity);
    const bool same = image && image->type == edge->type && image->trim == edge->trim &&
                      compare_pcurves(image, edge, 0.0) == 1;
    free_pcurve(&image);
    return same;
}

int edge_slot(Gco_data *gco_data, Gco_face *f, int slot, double pole_tol, double tol, Method method)
{
    Gco_edge *e = edge_record(gco_data, f->edgeptr[slot]);
    if (!e) return -1;
    const int sid = f->surfid, cid = e->curvid, dir = f->direction[slot];
    if (method == Method::OUTPUT && slot_curve_maps_onto_edge(gco_data, f, slot, cid)) return 0;
    double ends[6];
    Gco_pcurve *c = nullptr;
    if (method == Method::SAMPLING || method == Method::SIMPLE)
        return edge_uv_curve_by_sampling(gco_data, sid, cid, dir, ends, &c) == 0 ? (store(f, slot, c), 0) : -1;
    if (edge_by_type(gco_data, sid, cid, dir, tol, method, ends, &c) == 0 ||
        make_edge_uv_curve_at_poles(gco_data, sid, cid, dir, pole_tol, tol, ends, &c) == 0) {
        store(f, slot, c);
        return 0;
    }
    if (translator_options.make_face_force) {
        int r;
        {
            Edge_fit_forcing_scope forcing;
            r = edge_by_type(gco_data, sid, cid, dir, tol, method, ends, &c);
        }
        if (r == 0) {
            store(f, slot, c);
            return 0;
        }
    }
    return -1;
}

// flag 1 lets the OUTPUT driver print its lines.
int run_driver(Gco_data *gco_data, int face_id, Method method, double tol = DEFAULT_POLE_FIT_TOLERANCE, int flag = 1)
{
    Gco_face *f = face_record(gco_data, face_id);
    if (!f || !f->nedges || !f->edgeptr || !f->direction || !f->edgecurve) return -1;
    Gco_data &record = gco_data[face_id];
    auto report = [&](const char *format) {
        if (method == Method::SAMPLING || method == Method::SIMPLE) print_progress_error(format, face_id);
        else if (method == Method::STANDARD || flag == 1) progress_line(format, face_id);
    };
    if ((method == Method::SAMPLING || method == Method::SIMPLE) && record.he_id == FACE_EDGE_DATA_FAILED)
        record.he_id = FACE_EDGE_DATA_RETRIED;
    const double units = translator_options.units;
    const double pole_tol = units > 0.0 && units < 1000.0 ? 0.01 / units : 0.01;
    if (method == Method::STANDARD && edge_uv::record_type(gco_data, f->surfid) == GCO_PSURFACE) {
        Gco_psurface *ps = static_cast<Gco_psurface *>(gco_data[f->surfid].entity);
        // A cached "not degenerate" is tested afresh.
        if (ps->degenerate_codes == 1) ps->degenerate_codes = 0;
    }

    int result = 0;
    for (int s = 0, n = total_slots(f); s < n; ++s) {
        if (method == Method::SIMPLE && f->edgecurve[s]) continue;
        if (f->edgeptr[s] > 0) {
            if (edge_slot(gco_data, f, s, pole_tol, tol, method) == 0) continue;
            result = -1;
            if (!f->edgecurve[s]) {
                report(method == Method::SIMPLE ? "Error in generation of face %d simple edge data\n"
                                                : "Error in generation of face %d edge data\n");
                record.he_id = FACE_EDGE_DATA_FAILED;
            }
        } else if (f->edgeptr[s] < 0) {
            Gco_pcurve *c = nullptr;
            if (make_vertex_loop_uv_line(gco_data, f->surfid, -f->edgeptr[s], &c) == 0) {
                store(f, s, c);
                continue;
            }
            report("Error in generation of face %d vertex loop data\n");
            record.he_id = FACE_EDGE_DATA_FAILED;
            result = -1;
        }
    }
    // Degenerate slots take their lines from the neighbours' curves; a slot
    // of no length is removed, so the loop is walked by position.
    for (int loop = 0; loop < f->ndom; ++loop) {
        for (int p = 0; p < f->nedges[loop]; ++p) {
            const int s = loop_first_slot(f, loop) + p;
            if (f->edgeptr[s] != 0 || (method == Method::SIMPLE && f->edgecurve[s])) continue;
            const int before = f->nedges[loop];
            if (make_degenerate_edge_uv_line(gco_data, face_id, loop, p, s) != 0) {
                report("Error in generation of face %d degenerate edge data\n");
                record.he_id = FACE_EDGE_DATA_FAILED;
                result = -1;
            } else if (f->nedges[loop] < before) {
                --p;
            }
        }
    }
    if (record.he_id == FACE_EDGE_DATA_FAILED) return -1;
    align_face_uv_periods(f, gco_data);
    return result;
}

// A face whose uv box leaves its surface's range widened by 1% in u or v
// cannot be written; its uv curves are dropped so that the writer falls
// back to the 3D edges.
void drop_uv_curves_outside_surface(Gco_data *gco_data, int face_id)
{
    Gco_face *f = face_record(gco_data, face_id);
    int uclosed = 0, vclosed = 0;
    double range[4], box[4];
    if (!f || check_surface_closed(gco_data, f->surfid, &uclosed, &vclosed, range) != 0) return;
    if (face_uv_extents(f, box) != 0) return;
    const double du = 0.01 * (range[2] - range[0]), dv = 0.01 * (range[3] - range[1]);
    if (!(box[0] < range[0] - du || box[1] < range[1] - dv || box[2] > range[2] + du || box[3] > range[3] + dv))
        return;
    bool any = false;
    for (int s = 0, n = total_slots(f); s < n; ++s) {
        if (!f->edgecurve[s]) continue;
        release_uv_curve(&f->edgecurve[s]);
        any = true;
    }
    if (any) progress_line("WARNING: Special mfclt check failure for Face gco %d\n", face_id);
}

}  // namespace

int regenerate_face_edge_data(Gco_data *gco_data, int face, double tolerance, int flag)
{
    if (!face_record(gco_data, face)) return -1;
    const int result = run_driver(gco_data, face, Method::OUTPUT, tolerance, flag);
    // A face marked failed is its caller's to restore or delete as it stands.
    if (gco_data[face].he_id != FACE_EDGE_DATA_FAILED && translator_options.mfclt_check)
        drop_uv_curves_outside_surface(gco_data, face);
    return result;
}


int make_edge_uv_curve_by_type_fixed_tol(Gco_data *gco_data, int surface_id, int curve_id, int direction,
                                         double *end_points, Gco_pcurve **uv_curve)
{
    const int type = edge_uv::record_type(gco_data, curve_id);
    switch (type) {
    case GCO_CONIC: return make_edge_uv_curve_fixed_tol(gco_data, surface_id, curve_id, direction, end_points, uv_curve);
    case GCO_STRING: {
        const int r = make_string_edge_uv_curve(gco_data, surface_id, curve_id, direction, end_points, uv_curve);
        if (r != -1) return r;
        return make_edge_uv_curve_fixed_tol(gco_data, surface_id, curve_id, direction, end_points, uv_curve);
    }
    case GCO_PCURVE: {
        if (make_pcurve_edge_uv_curve(gco_data, surface_id, curve_id, direction, end_points, uv_curve) == 0) return 0;
        const int r = edge_uv_curve_by_sampling(gco_data, surface_id, curve_id, direction, end_points, uv_curve);
        if (r == 0) print_progress_info("  - Alternate method OK, ignore last error(s)\n");
        return r;
    }
    default:
        print_progress_error("Error in creation of edge curve ");
        print_progress_error("- unsupported curve type %d\n", type);
        return -1;
    }
}

int generate_face_edge_data(Gco_data *gco_data, int face_id) { return run_driver(gco_data, face_id, Method::STANDARD); }

int generate_face_simple_edge_data(Gco_data *gco_data, int face)
{
    return run_driver(gco_data, face, Method::SIMPLE);
}

int generate_face_edge_data_by_sampling(Gco_data *gco_data, int face_id)
{
    return run_driver(gco_data, face_id, Method::SAMPLING);
}
