// Per-face steps that make a face and its geometry fit for writing: the
// closing of small uv gaps between consecutive edge curves, the NURBS form
// of a face's base surface, the rational flags of pcurves and psurfaces, the
// error dump of a face and the sewing tolerance of a solid. The rebuild of
// a face's uv edge data lives with the other face edge drivers
// (face_edge_data.cpp); the surface trims in face_surface_trim.cpp.
#include "brep/output_prep.h"

#include "brep/brep.h"
#include "brep/conversion_services.h"
#include "brep/face_edge_internal.h"
#include "gco/attributes.h"
#include "gco/freeform.h"
#include "geometry/convert.h"
#include "geometry/curve_ops.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "geometry/transform.h"
#include "runtime/progress.h"

#include <cmath>
#include <utility>
#include <vector>

using namespace face_edge;

namespace {

// ---- uv gap closing --------------------------------------------------------------------------------

// The end of one uv curve that meets the next curve of its loop.
struct Curve_end {
    double point[2];     // absolute uv of the end control point
    double leg[2];       // its end segment, pointing along the curve
    bool uiso = false;   // runs along constant u
    bool viso = false;   // runs along constant v
};

bool usable_uv_curve(const Gco_pcurve *c) { return c && c->points && c->npoints >= 2; }

void classify_iso(const Gco_pcurve *c, double tu, double tv, Curve_end *end)
{
    double a[2], b[2];
    uv_start(c, a);
    uv_end(c, b);
    const double du = std::fabs(b[0] - a[0]), dv = std::fabs(b[1] - a[1]);
    end->uiso = du < tu && dv > 100.0 * tv;
    end->viso = dv < tv && du > 100.0 * tu;
}

Curve_end curve_start(const Gco_pcurve *c, double tu, double tv)
{
    Curve_end e;
    double next[2];
    uv_control_point(c, 0, e.point);
    uv_control_point(c, 1, next);
    e.leg[0] = next[0] - e.point[0];
    e.leg[1] = next[1] - e.point[1];
    classify_iso(c, tu, tv, &e);
    return e;
}

Curve_end curve_end(const Gco_pcurve *c, double tu, double tv)
{
    Curve_end e;
    double before[2];
    uv_control_point(c, -1, e.point);
    uv_control_point(c, -2, before);
    e.leg[0] = e.point[0] - before[0];
    e.leg[1] = e.point[1] - before[1];
    classify_iso(c, tu, tv, &e);
    return e;
}

// The common value in coordinate k (0 u, 1 v) of a previous curve's end and
// this curve's start, or false when they are too far apart to be one point.
bool joint_value(const Curve_end &prev, const Curve_end &cur, int k, double tol, double lo, double hi, double *value)
{
    const double a = prev.point[k], b = cur.point[k];
    if (!(std::fabs(b - a) < 0.01)) return false;
    const bool prev_iso = k == 0 ? prev.uiso : prev.viso;
    const bool cur_iso = k == 0 ? cur.uiso : cur.viso;
    if (prev_iso && !cur_iso) {
        *value = a;
        return true;
    }
    if (cur_iso && !prev_iso) {
        *value = b;
        return true;
    }
    double t = 0.0, s = 0.0, x[2];
    double candidate = 0.5 * (a + b);
    if (intersect_2d_lines_dir(cur.point, cur.leg, prev.point, prev.leg, &t, &s, x) == 1 &&
        std::fabs(x[k] - b) < 0.2 * std::fabs(cur.leg[k]))
        candidate = x[k];
    // A meeting point on the boundary of the surface goes exactly onto it.
    const double snap = 0.01 * tol;
    if (std::fabs(candidate - lo) < snap || std::fabs(b - lo) < snap || std::fabs(a - lo) < snap) *value = lo;
    else if (std::fabs(candidate - hi) < snap || std::fabs(b - hi) < snap || std::fabs(a - hi) < snap) *value = hi;
    else *value = candidate;
    return true;
}

// Writes the joint's value in coordinate k into the previous curve's last
// control point and this curve's first. Both hold it relative to their own
// origins, and a curve whose origin lies far from the joint cannot hold
// every value: the joint then takes the value that curve holds, so that
// the two ends meet exactly and the next closing finds no gap to move.
void set_joint(Gco_pcurve *prev, Gco_pcurve *cur, int k, double value)
{
    double *end = prev->points + 4 * (prev->npoints - 1) + k, *start = cur->points + k;
    *end = value - prev->origin[k];
    const double held = prev->origin[k] + *end;
    *start = held - cur->origin[k];
    if (cur->origin[k] + *start != held) *start = value - cur->origin[k];
}

// ---- face dump --------------------------------------------------------------------------------------

const char *const END_LINE = "---------------------- END ---------------------------\n";

// The surface at the 3 x 3 grid of its uv range; true when the points were
// printed. closing adds the END line or the line that says nothing could be shown.
bool print_surface_grid(Gco_data *gco_data, int surface, bool closing)
{
    if (!edge_uv::record_type(gco_data, surface)) {
        if (closing) print_progress_error("Not enough data present to output any points\n");
        return false;
    }
    double range[4];
    get_surface_uv_range(gco_data, surface, range);
    double uv[18], xyz[27];
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            uv[2 * (3 * j + i)] = range[0] + 0.5 * i * (range[2] - range[0]);
            uv[2 * (3 * j + i) + 1] = range[1] + 0.5 * j * (range[3] - range[1]);
        }
    const bool printed = eval_surface_points(gco_data, surface, 9, uv, xyz) == 0;
    if (printed) {
        print_progress_error("Points from Face surface instead:\n");
        for (int k = 0; k < 9; ++k) print_progress_error("   %f %f %f\n", xyz[3 * k], xyz[3 * k + 1], xyz[3 * k + 2]);
    } else {
        print_progress_error("*    UNABLE TO EVALUATE SURFACE AT 2D POINTS\n");
    }
    if (closing) print_progress_error(printed ? END_LINE : "Not enough data present to output any points\n");
    return printed;
}

void print_edge_ends(const double *ends)
{
    print_progress_error("  Edge start   =   %f %f %f\n", ends[0], ends[1], ends[2]);
    print_progress_error("  Edge end     =   %f %f %f\n", ends[3], ends[4], ends[5]);
}

// The 3D ends of the first loop's edges and vertex loops; true when any
// point was printed.
bool print_3d_edge_ends(Gco_data *gco_data, const Gco_face *f)
{
    bool printed = false;
    print_progress_error("Dumping end points of any 3D edges ...\n");
    for (int s = 0; s < f->nedges[0]; ++s) {
        const int id = f->edgeptr[s];
        if (id < 0) {
            const Gco_vertex *v = vertex_record(gco_data, -id);
            if (!v) continue;
            print_progress_error("  Vertex Loop =  %f %f %f\n", v->org[0], v->org[1], v->org[2]);
            printed = true;
            continue;
        }
        const Gco_edge *e = edge_record(gco_data, id);
        if (!e || e->curvid < 0) continue;
        double ends[6];
        if (get_curve_end_points(gco_data, e->curvid, ends) == 0) {
            if (f->direction[s] == -1)
                for (int k = 0; k < 3; ++k) std::swap(ends[k], ends[k + 3]);
            print_edge_ends(ends);
            printed = true;
            continue;
        }
        print_progress_error("*    UNABLE TO EVALUATE 3D EDGE %d END POINTS\n", e->curvid);
        const Gco_vertex *a = vertex_record(gco_data, e->vertid[0]);
        const Gco_vertex *b = vertex_record(gco_data, e->vertid[1]);
        if (!a || !b) continue;
        print_progress_error("Dumping Vertices instead ...\n");
        print_progress_error("  Start vertex =  %f %f %f\n", a->org[0], a->org[1], a->org[2]);
        print_progress_error("  End vertex   =  %f %f %f\n", b->org[0], b->org[1], b->org[2]);
        printed = true;
    }
    return printed;
}

// The first loop's uv curve ends evaluated on the surface; true when any
// pair was printed.
bool print_2d_edge_ends(Gco_data *gco_data, const Gco_face *f)
{
    bool printed = false;
    print_progress_error("Evaluating 2D edge end points on surface ...\n");
    for (int s = 0; s < f->nedges[0]; ++s) {
        Gco_pcurve *c = f->edgecurve[s];
        if (!c) continue;
        double ends[6], uv[4], xyz[6];
        if (get_pcurve_end_points(c, ends) == 0) {
            uv[0] = ends[0], uv[1] = ends[1], uv[2] = ends[3], uv[3] = ends[4];
            if (eval_surface_points(gco_data, f->surfid, 2, uv, xyz) == 0) {
                print_edge_ends(xyz);
                printed = true;
                continue;
            }
        }
        print_progress_error("*    UNABLE TO EVALUATE SURFACE AT 2D EDGE END POINTS\n");
    }
    return printed;
}

bool has_uv_curves(const Gco_face *f)
{
    for (int s = 0, n = total_slots(f); s < n; ++s)
        if (f->edgecurve[s]) return true;
    return false;
}

// ---- analytic surfaces as psurfaces ------------------------------------------------------------------

// Narrowest uv box side the conversions of planes and analytic surfaces take.
constexpr double MIN_BOX_SIDE = 0.01;
// Fitting tolerance of the uv curves made only to find a face's extents.
constexpr double EXTENT_CURVE_TOLERANCE = 0.001;

// The box-limited conversions keep the names the geometry layer gives them
// (plane_patch_to_psurface, cylinder_to_srevolution ... torus_to_srevolution),
// also where the face preparation knows them as plane_to_psurface_on_box and
// cylinder_to_srev_on_box ... torus_to_srev_on_box: one search finds them.
int analytic_to_psurface(Gco_data *gco_data, int surface, const double *box, Gco_psurface **psurface)
{
    void *e = gco_data[surface].entity;
    Gco_srevolution *srev = nullptr;
    int r = -1;
    switch (edge_uv::record_type(gco_data, surface)) {
    case GCO_PLANE: return plane_patch_to_psurface(static_cast<Gco_plane *>(e), box, psurface);
    case GCO_CYLINDER: r = cylinder_to_srevolution(static_cast<Gco_cylinder *>(e), box, &srev); break;
    case GCO_CONE: {
        Gco_cone cone = *static_cast<Gco_cone *>(e);
        r = cone_to_srevolution(&cone, box, &srev);
        break;
    }
    case GCO_SPHERE: {
        // The builder tidies the frame it is given; the face's surface stays as it is.
        Gco_sphere sphere = *static_cast<Gco_sphere *>(e);
        r = sphere_to_srevolution(&sphere, box, &srev);
        break;
    }
    case GCO_TORUS: {
        Gco_torus torus = *static_cast<Gco_torus *>(e);
        r = torus_to_srevolution(&torus, box, &srev);
        break;
    }
    default: return -1;
    }
    if (r == 0 && srev) r = srev_to_psurface_exact(srev, psurface);
    else r = -1;
    if (srev) free_srevolution(&srev);
    return r;
}

void free_all_uv_curves(Gco_face *f)
{
    for (int s = 0, n = total_slots(f); s < n; ++s) release_uv_curve(&f->edgecurve[s]);
}

bool rational_weights(const double *points, int count)
{
    for (int i = 0; i < count; ++i)
        if (std::fabs(points[4 * i + 3] - 1.0) > 1e-8) return true;
    return false;
}

}  // namespace

// ---- public routines ------------------------------------------------------------------------------------

int check_face_uv_domains(Gco_data *gco_data, int face)
{
    Gco_face *f = face_record(gco_data, face);
    if (!f || f->ndom < 1 || !f->nedges || !f->edgecurve) return 0;
    double range[4];
    get_surface_uv_range(gco_data, f->surfid, range);
    const double tu = 1e-6 * (range[2] - range[0]), tv = 1e-6 * (range[3] - range[1]);
    for (int loop = 0; loop < f->ndom; ++loop) {
        const int first = loop_first_slot(f, loop), n = f->nedges[loop];
        if (n < 1) continue;
        // Slots without a usable curve (a failed rebuild, curves dropped by
        // the mfclt check) break the chain: no gap is closed across them.
        Gco_pcurve *prev = f->edgecurve[first + n - 1];
        if (!usable_uv_curve(prev)) prev = nullptr;
        // A curve keeps the iso kinds it had when its own joint began: the
        // small move of its start there must not turn an iso line into a
        // slanted one at its far joint.
        bool prev_uiso = false, prev_viso = false;
        if (prev) {
            const Curve_end e = curve_end(prev, tu, tv);
            prev_uiso = e.uiso, prev_viso = e.viso;
        }
        for (int k = 0; k < n; ++k) {
            Gco_pcurve *cur = f->edgecurve[first + k];
            if (!usable_uv_curve(cur)) {
                prev = nullptr;
                continue;
            }
            const Curve_end b = curve_start(cur, tu, tv);
            if (prev) {
                Curve_end a = curve_end(prev, tu, tv);
                a.uiso = prev_uiso, a.viso = prev_viso;
                double value;
                for (int c = 0; c < 2; ++c)
                    if (joint_value(a, b, c, c == 0 ? tu : tv, range[c], range[c + 2], &value))
                        set_joint(prev, cur, c, value);
                free_pcurve_segment_data(&prev->segment_data);
                free_pcurve_segment_data(&cur->segment_data);
            }
            prev = cur;
            prev_uiso = b.uiso, prev_viso = b.viso;
        }
    }
    return 0;
}

int convert_face_analytic_surface(Gco_data *gco_data, int face, Gco_psurface **psurface)
{
    if (psurface) *psurface = nullptr;
    Gco_face *f = face_record(gco_data, face);
    if (!f || !psurface) return -1;
    const int surface = f->surfid;
    const int type = edge_uv::record_type(gco_data, surface);
    const bool analytic =
        type == GCO_PLANE || type == GCO_CYLINDER || type == GCO_CONE || type == GCO_SPHERE || type == GCO_TORUS;
    void *e = type ? gco_data[surface].entity : nullptr;
    if (!analytic) {
        switch (type) {
        case GCO_PSURFACE: {
            Gco_psurface *source = static_cast<Gco_psurface *>(e);
            *psurface = copy_psurface(&source);
            return *psurface ? 0 : -1;
        }
        case GCO_TCYLINDER: return tcyl_to_psurface(static_cast<Gco_tcylinder *>(e), psurface);
        case GCO_SREVOLUTION: return srev_to_psurface_exact(static_cast<Gco_srevolution *>(e), psurface);
        case GCO_RSURFACE: return rsurface_to_psurface(static_cast<Gco_rsurface *>(e), psurface);
        default: return -1;
        }
    }
    const bool made_curves = total_slots(f) > 0 && f->edgecurve && !f->edgecurve[0];
    const int he_id = gco_data[face].he_id;
    double box[4];
    int r = -1;
    if ((!made_curves || regenerate_face_edge_data(gco_data, face, EXTENT_CURVE_TOLERANCE, 0) == 0) &&
        face_uv_extents(f, box) == 0) {
        if (box[2] - box[0] < MIN_BOX_SIDE) box[2] = box[0] + MIN_BOX_SIDE;
        if (box[3] - box[1] < MIN_BOX_SIDE) box[3] = box[1] + MIN_BOX_SIDE;
        r = analytic_to_psurface(gco_data, surface, box, psurface);
    }
    // The face leaves as it came: curves made here only served the extents,
    // and a failure to make them is this routine's, not a mark on the face.
    if (made_curves) {
        free_all_uv_curves(f);
        gco_data[face].he_id = he_id;
    }
    if (r != 0 && *psurface) free_psurface(psurface);
    return r == 0 ? 0 : -1;
}

int update_rational_flag(Gco_data *gco_data, int id)
{
    const int type = edge_uv::record_type(gco_data, id);
    if (type == GCO_PCURVE) {
        Gco_pcurve *c = static_cast<Gco_pcurve *>(gco_data[id].entity);
        if (c->points && c->npoints > 0) c->rational = rational_weights(c->points, c->npoints) ? 1 : 0;
    } else if (type == GCO_PSURFACE) {
        Gco_psurface *ps = static_cast<Gco_psurface *>(gco_data[id].entity);
        if (ps->rows && ps->nrows > 0 && ps->ncols > 0) {
            bool rational = false;
            for (int r = 0; r < ps->nrows && !rational; ++r) rational = rational_weights(ps->rows[r], ps->ncols);
            ps->rational = rational ? 1 : 0;
        }
    }
    return 0;
}

void print_face_data(Gco_data *gco_data, int face)
{
    Gco_face *f = face_record(gco_data, face);
    char tag[256];
    if (copy_tag_attribute(gco_data, face, tag, sizeof tag) == 0 && tag[0])
        print_progress_error("Data for Face: %s, gco id %d\n", tag, face);
    else
        print_progress_error("Data for Face: gco id %d\n", face);
    if (!f) return;
    const int surface = f->surfid;
    if (f->ndom < 1 || !f->nedges || !f->edgeptr || !f->direction || !f->edgecurve) {
        print_progress_error("  Face has no edge data\n");
        const bool grid = print_surface_grid(gco_data, surface, false);
        print_progress_error("Face has no edges\n");
        if (grid) print_progress_error("%s", END_LINE);
        else print_surface_grid(gco_data, surface, true);
        return;
    }
    if (f->nedges[0] < 1) {
        print_progress_error("Face has no edges\n");
        print_surface_grid(gco_data, surface, true);
        return;
    }
    if (print_3d_edge_ends(gco_data, f)) {
        print_progress_error("%s", END_LINE);
        return;
    }
    print_progress_error("Face has no 3D edges ...\n");
    if (!has_uv_curves(f)) {
        print_progress_error("Face has no 2D edge curves\n");
        print_surface_grid(gco_data, surface, true);
        return;
    }
    if (print_2d_edge_ends(gco_data, f)) {
        print_progress_error("%s", END_LINE);
        return;
    }
    print_progress_error("Face has no 2D edges\n");
    print_surface_grid(gco_data, surface, true);
}

int get_sewing_tolerance_attribute(Gco_data *gco_data, int solid, double *tolerance)
{
    int position = 0;
    if (!gco_data || solid < 0 || find_attribute(gco_data, solid, ATTR_SEWING_TOLERANCE, &position) != 0) return 0;
    int code = 0, value_type = 0, count = 0;
    if (get_attribute_info(gco_data, solid, position, &code, &value_type, &count) != 0 || value_type != 'd' ||
        count < 1)
        return 0;
    std::vector<double> values(static_cast<size_t>(count));
    int n = count;
    if (get_double_attribute_values(gco_data, solid, position, &n, values.data()) != 0 || n < 1) return 0;
    *tolerance = values[0];
    return 1;
}
