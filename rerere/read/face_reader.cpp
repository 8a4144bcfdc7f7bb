// The face reader of the RERERE read leg: a trimmed face of the database
// becomes a GCO face on its spline surface, with 3D edge curves made from
// its (u,v) edges, edges and vertices numbered around the loops and, for a
// face that stands alone, an open solid of its own. A seam (one 3D edge used
// twice) is either split along the surface's knot lines or merged into one
// shared edge.
#include "rerere/read/rerere_read.h"
#include "rerere/read/read_support.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "brep/face_geometry.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/surface_eval.h"
#include "geometry/surface_query.h"
#include "gco/vector.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

constexpr double kNoPoint = -0.123456789;
constexpr double kSameTol = 1e-4;

int memory_error()
{
    print_progress_error("Memory allocation error\n");
    return -1;
}

bool place(Gco_data *gco_data, int id, int type, void *entity, int layer, int he_id, char usage)
{
    Gco_entity_header *h = create_entity_header(600, type, layer, 'm', 'y', 'y', usage);
    if (!h) return false;
    gco_data[id].header = h;
    gco_data[id].entity = entity;
    gco_data[id].he_id = he_id;
    return true;
}

double dist3(const double *a, const double *b)
{
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return vec3_length(d);
}

// Start and end of a pcurve's control polygon in its (u,v) plane.
void uv_ends(const Gco_pcurve *c, double start[2], double end[2])
{
    const double *last = c->points + 4 * static_cast<size_t>(c->npoints - 1);
    for (int k = 0; k < 2; ++k) {
        start[k] = c->points[k] + c->origin[k];
        end[k] = last[k] + c->origin[k];
    }
}

double uv_chord(const Gco_pcurve *c)
{
    double s[2], e[2];
    uv_ends(c, s, e);
    return std::hypot(e[0] - s[0], e[1] - s[1]);
}

// The working lists of one face, taken once and released together.
struct Face_lists {
    std::vector<int> loop_sizes;
    std::vector<Gco_pcurve *> uv;
    std::vector<Gco_pcurve *> curves;
    ~Face_lists()
    {
        for (Gco_pcurve *&c : uv)
            if (c) free_pcurve(&c);
        for (Gco_pcurve *&c : curves)
            if (c) free_pcurve(&c);
    }
};

// Interior distinct knots of a pcurve whose multiplicity equals its degree:
// the candidates for a cut at a kink. False when some interior knot has
// another multiplicity.
bool kink_knots(const Gco_pcurve *c, std::vector<std::pair<double, int>> &knots)
{
    knots.clear();
    const int d = c->degree, nk = c->degree + c->npoints - 1;
    if (d <= 1 || c->npoints <= d + 1 || !c->knots) return false;
    const double tol = 1e-6 * (c->knots[nk - 1] - c->knots[0]);
    int i = d;  // first interior knot
    int index = 0;
    while (i < nk - d) {
        int m = 1;
        while (i + m < nk - d && std::fabs(c->knots[i + m] - c->knots[i]) <= tol) ++m;
        ++index;
        if (m != d) return false;
        knots.push_back({c->knots[i], index});
        i += m;
    }
    return !knots.empty();
}

}  // namespace

int read_surface_curve_pcurve(const DbasisDirEdge &diredge, Gco_pcurve **pcurve)
{
    *pcurve = nullptr;
    double range[2] = {0.0, 0.0};
    DbasisRelPtr ptr = diredge.get_surface_curve(range);
    const DbasisEntity entity = DbasisEntity::cast(ptr);
    if (ptr.is_null() || entity.get_entity_type() != DBASIS_SURFACE_CURVE) {
        print_progress_error("Error: Unsupported surface curve type, #%d\n", ptr.is_null() ? -1 : entity.get_id());
        translator_options.read_errors = 1;
        return -1;
    }
    const DbasisSplSCrv curve = DbasisSplSCrv::cast(ptr);
    const int degree = curve.get_degree(), n = curve.get_n_control_points(), nbp = curve.get_n_bp();
    const double *bp = curve.get_bp_val_ptr();
    const int *mults = curve.get_bp_mult_ptr();
    const double *cp = curve.get_control_points_ptr();
    const bool rational = curve.is_rational();
    const double *w = curve.get_weights_ptr();
    auto refuse = [&]() {
        print_progress_error("Error: Unable to create pcurve for Surface Curve #%d\n", entity.get_id());
        translator_options.read_errors = 1;
        return -1;
    };
    if (degree < 1 || n < 2 || nbp < 2 || !bp || !mults || !cp || (rational && !w)) return refuse();
    std::vector<double> knots;
    if (!knots_from_breakpoints(degree, n, nbp, bp, mults, knots)) return refuse();

    std::vector<double> points(4 * static_cast<size_t>(n));
    const double origin[3] = {cp[0], cp[1], 0.0};
    for (int i = 0; i < n; ++i) {
        points[4 * i] = cp[2 * i] - origin[0];
        points[4 * i + 1] = cp[2 * i + 1] - origin[1];
        points[4 * i + 2] = 0.0;
        points[4 * i + 3] = rational ? w[i] : 1.0;
    }
    const double tol = 1e-6 * (bp[nbp - 1] - bp[0]);
    const bool trimmed = std::fabs(range[0] - bp[0]) > tol || std::fabs(range[1] - bp[nbp - 1]) > tol;
    if (trimmed && std::fabs(range[1] - range[0]) < tol) return 10;
    const double extents[2] = {trimmed ? range[0] : bp[0], trimmed ? range[1] : bp[nbp - 1]};
    Gco_pcurve *c = create_pcurve(702, degree, n, points.data(), knots.data(), origin, trimmed ? 1 : 0, extents, 0,
                                  rational ? 1 : 0, 0, 126, 1);
    if (!c) return refuse();
    if (trimmed) trim_pcurve(&c);
    if (diredge.is_reversed_from_loop()) reverse_pcurve(&c);
    *pcurve = c;
    return 0;
}

int make_edge_curve_3d(Gco_data *gco_data, int surface, Gco_pcurve *uv, Gco_pcurve **curve, double start[3],
                       double tolerance)
{
    *curve = nullptr;
    Gco_data copy = gco_data[surface];
    const int r = create_edge_curve_from_uv(uv, &copy, tolerance, curve);
    if (r == 1) {
        start[0] = start[1] = start[2] = kNoPoint;
        return 0;
    }
    if (r != 0 || !*curve) return -1;
    for (int k = 0; k < 3; ++k) start[k] = (*curve)->points[k] + (*curve)->origin[k];
    return 0;
}

int split_uv_edges_at_kinks(std::vector<Gco_pcurve *> &edges, std::vector<int> &loop_sizes, int nloops, int *n)
{
    std::vector<std::pair<double, int>> knots;
    bool any = false;
    for (int k = 0; k < *n && !any; ++k) any = kink_knots(edges[k], knots);
    if (!any) return 0;

    std::vector<Gco_pcurve *> result;
    std::vector<int> sizes(static_cast<size_t>(nloops), 0);
    auto discard = [&]() {
        for (Gco_pcurve *&c : result) free_pcurve(&c);
    };
    int k = 0;
    for (int loop = 0; loop < nloops; ++loop) {
        for (int j = 0; j < loop_sizes[loop]; ++j, ++k) {
            Gco_pcurve *edge = edges[k];
            std::vector<double> cuts;
            if (kink_knots(edge, knots)) {
                for (const auto &[value, index] : knots) {
                    const int d = edge->degree;
                    const double *p = edge->points + 4 * static_cast<size_t>(index * d);
                    const double a[3] = {p[-4] - p[0], p[-3] - p[1], 0.0};
                    const double b[3] = {p[4] - p[0], p[5] - p[1], 0.0};
                    double x[3];
                    vec3_cross(a, b, x);
                    if (vec3_length(x) > 1e-5 || vec3_length(a) < 1e-5 || vec3_length(b) < 1e-5)
                        cuts.push_back(value);
                }
            }
            Gco_pcurve *piece = copy_pcurve(&edge);
            if (!piece) {
                discard();
                return memory_error();
            }
            // trim_pcurve starts every cut piece at 0, so each later cut value
            // is reduced by the one just used.
            double used = 0.0;
            for (double value : cuts) {
                const double cut = value - used;
                used = value;
                Gco_pcurve *rest = copy_pcurve(&piece);
                if (!rest) {
                    free_pcurve(&piece);
                    discard();
                    return memory_error();
                }
                piece->trim = 1;
                piece->extents[1] = cut;
                rest->trim = 1;
                rest->extents[0] = cut;
                if (trim_pcurve(&piece) != 0 || trim_pcurve(&rest) != 0) {
                    free_pcurve(&piece);
                    free_pcurve(&rest);
                    discard();
                    return 10;
                }
                result.push_back(piece);
                ++sizes[loop];
                piece = rest;
            }
            result.push_back(piece);
            ++sizes[loop];
        }
    }
    for (Gco_pcurve *&c : edges)
        if (c) free_pcurve(&c);
    edges = result;
    loop_sizes = sizes;
    *n = static_cast<int>(result.size());
    return 0;
}

int add_publish_attribute(Gco_data *gco_data, int id, const char *text)
{
    int position = -1;
    if (find_attribute(gco_data, id, 21104, &position) == 0) return -2;
    return add_text_attribute_k_u(gco_data, id, 21104, "PUBLISH", text, 'u') == 0 ? 0 : -1;
}

// ---- the steps of one face ----------------------------------------------------------------------

namespace {

// What the steps of one face read hand on to each other.
struct Face_read {
    const DbasisFace &face;
    GCO_block_struct *block;
    int *next_id;
    double tolerance;
    int E = 0;                  // the face's database id
    const char *name = "";
    DbasisRelPtr surface_ptr;
    DbasisEntity surface_entity;
    int nloops = 0;
    Face_lists w;
    int n = 0;                  // 2D edges kept
    int surface = -1;           // the base surface's gco id
    double domain[4] = {0, 0, 1, 1};
    bool degenerate = false;    // the surface has a degenerate side
    std::vector<double> starts, samples;
    std::vector<int> same, curve_ids;
    bool identical = false;
    int layer = 0;
    int solid = -1;
    int fid = -1;
    Gco_face *gface = nullptr;
    std::vector<int> edge_ids;

    Face_read(const DbasisFace &f, GCO_block_struct *b, int *next, double tol)
        : face(f), block(b), next_id(next), tolerance(tol)
    {
    }
};

// Only a spline surface can carry a face. 0; -1 after the error.
int check_face_surface(Face_read &f)
{
    f.E = f.face.get_id();
    f.name = f.face.get_name() ? f.face.get_name() : "";
    f.surface_ptr = f.face.get_surface();
    f.surface_entity = DbasisEntity::cast(f.surface_ptr);
    const int surface_type = f.surface_ptr.is_null() ? -1 : f.surface_entity.get_entity_type();
    if (surface_type == DBASIS_SPLINE_SURFACE) return 0;
    count_rerere_read(surface_type, RERERE_FAILED);
    print_progress_error("Error: Unsupported surface type, rerere id #%d\n",
                         f.surface_ptr.is_null() ? -1 : f.surface_entity.get_id());
    print_progress_error("       Base surface of Face %s\n", f.name);
    translator_options.read_errors = 1;
    return -1;
}

// The 2D edges of every loop, outer loops first, in loop order; edges
// trimmed to nothing are dropped with a warning. 0; -1 after the error.
int read_face_uv_edges(Face_read &f)
{
    IcArray<DbasisRelPtr> loops;
    f.face.get_loops(1, loops);
    f.face.get_loops(2, loops);
    f.nloops = loops.get_size();
    IcArray<DbasisRelPtr> diredges;
    std::vector<int> raw_sizes;
    for (int l = 0; l < f.nloops; ++l) {
        const int before = diredges.get_size();
        DbasisLoop::cast(loops[l]).get_diredges(diredges);
        raw_sizes.push_back(diredges.get_size() - before);
    }
    f.w.loop_sizes = raw_sizes;
    int k = 0;
    for (int l = 0; l < f.nloops; ++l) {
        for (int j = 0; j < raw_sizes[l]; ++j, ++k) {
            const DbasisDirEdge de = DbasisDirEdge::cast(diredges[k]);
            Gco_pcurve *pc = nullptr;
            const int r = read_surface_curve_pcurve(de, &pc);
            if (r == -1) {
                count_rerere_read(DBASIS_DIREDGE, RERERE_FAILED);
                count_rerere_read(DBASIS_SURFACE_CURVE, RERERE_FAILED);
                print_progress_error("Error: Unable to read Surface Curve for Directed Edge #%d\n", de.get_id());
                print_progress_error("       Surface Curve of Face %s\n", f.name);
                translator_options.read_errors = 1;
                return -1;
            }
            if (r == 10) {
                count_rerere_read(DBASIS_DIREDGE, RERERE_FAILED);
                count_rerere_read(DBASIS_SURFACE_CURVE, RERERE_FAILED);
                print_progress_error("Warning: Surface Curve for Directed Edge #%d ignored. Trimmed too short.\n",
                                     de.get_id());
                print_progress_error("         Surface Curve of Face %s\n", f.name);
                --f.w.loop_sizes[l];
                continue;
            }
            count_rerere_read(DBASIS_DIREDGE, RERERE_SUBORDINATE);
            count_rerere_read(DBASIS_SURFACE_CURVE, RERERE_SUBORDINATE);
            f.w.uv.push_back(pc);
        }
    }
    f.n = static_cast<int>(f.w.uv.size());
    return 0;
}

// The base surface as the next record (usage 'g'), then its (u,v) domain and
// whether a side of it is degenerate. 0; -1 after the error.
int read_face_base_surface(Face_read &f)
{
    GCO_block_struct *block = f.block;
    if (block->nalloc - *f.next_id < 10 && grow_gco_data(block, 40) != 0) return -1;
    rerere_read_state.reading_face_surface = 1;
    const int sr = read_rerere_spline_surface(DbasisSplSrf::cast(f.surface_ptr), block->gco_data, f.next_id);
    rerere_read_state.reading_face_surface = 0;
    if (sr != 0) {
        count_rerere_read(DBASIS_SPLINE_SURFACE, RERERE_FAILED);
        print_progress_error("Error reading Spline Surface #%d\n", f.surface_entity.get_id());
        print_progress_error("      Spline Surface of Face %s\n", f.name);
        translator_options.read_errors = 1;
        return -1;
    }
    f.surface = *f.next_id - 1;
    count_rerere_read(DBASIS_SPLINE_SURFACE, RERERE_SUBORDINATE);
    if (translator_options.ent_messages)
        print_progress_read("  base surface rerere id #%d read - gco id %d\n", f.surface_entity.get_id(), f.surface);

    int ucode = 0, vcode = 0;
    get_surface_extents(block->gco_data, f.surface, f.tolerance, &ucode, &vcode, f.domain);
    f.degenerate = ucode + vcode > 0;
    return 0;
}

// On a surface with a degenerate side the outer loop must close: each 2D
// edge ends within half the chord of the one before of the next one's start.
// 0; -1 after the error.
int check_outer_loop(Face_read &f)
{
    if (!f.degenerate || f.nloops == 0) return 0;
    const std::vector<Gco_pcurve *> &uv = f.w.uv;
    const int m = f.w.loop_sizes[0];
    bool fault = m < 1;
    double limit = -1000000.0;
    for (int e = 0; e < m - 1 && !fault; ++e) {
        const double c = uv_chord(uv[e]);
        if (uv[e]->degree == 1 && c < 1e-6) {
            fault = true;
            break;
        }
        limit = c / 2;
        double s0[2], e0[2], s1[2], e1[2];
        uv_ends(uv[e], s0, e0);
        uv_ends(uv[e + 1], s1, e1);
        if (std::fabs(e0[0] - s1[0]) > limit || std::fabs(e0[1] - s1[1]) > limit) fault = true;
    }
    if (!fault && m >= 1) {
        double s0[2], e0[2], s1[2], e1[2];
        uv_ends(uv[m - 1], s1, e1);
        uv_ends(uv[0], s0, e0);
        if (std::fabs(e1[0] - s0[0]) > limit || std::fabs(e1[1] - s0[1]) > limit) fault = true;
    }
    if (!fault) return 0;
    count_rerere_read(DBASIS_DIREDGE, RERERE_FAILED);
    count_rerere_read(DBASIS_SURFACE_CURVE, RERERE_FAILED);
    print_progress_error("Error: Invalid outer loop for Face with base surface #%d\n", f.surface_entity.get_id());
    translator_options.read_errors = 1;
    return -1;
}

// The kink step: a failed cut leaves the face with its edges as they were.
// 0; -1 after the error.
int cut_face_edges_at_kinks(Face_read &f)
{
    const int r = split_uv_edges_at_kinks(f.w.uv, f.w.loop_sizes, f.nloops, &f.n);
    if (r == 0) return 0;
    print_progress_error("Error whilst splitting 2D edges of Face rerere id #%d\n", f.E);
    translator_options.read_errors = 1;
    if (r == 10) {
        print_progress_error("... continuing with original edges for this Face\n");
        return 0;
    }
    print_progress_error("      2D edges of Face %s\n", f.name);
    return -1;
}

// The 3D curve of every 2D edge with its start point and three samples; a
// 2D edge whose image is a point is dropped on a surface without a
// degenerate side and kept as a degenerate edge on one with. 0; -1 after
// the error.
int make_face_edge_curves(Face_read &f)
{
    Gco_data *d = f.block->gco_data;
    Face_lists &w = f.w;
    w.curves.reserve(static_cast<size_t>(f.n));
    f.starts.reserve(3 * static_cast<size_t>(f.n));
    f.samples.reserve(9 * static_cast<size_t>(f.n));
    std::vector<Gco_pcurve *> kept;
    kept.reserve(static_cast<size_t>(f.n));
    int looked = 0, e = 0;
    for (int l = 0; l < f.nloops; ++l) {
        const int size = w.loop_sizes[l];
        for (int j = 0; j < size; ++j, ++e, ++looked) {
            Gco_pcurve *curve = nullptr;
            double start[3];
            if (make_edge_curve_3d(d, f.surface, w.uv[e], &curve, start, f.tolerance) != 0) {
                print_progress_error("Error whilst creating 3D edges of Face rerere id #%d\n", f.E);
                print_progress_error("      Face name %s\n", f.name);
                if (!f.starts.empty()) {
                    print_progress_error("      3D edge vertices obtained so far:\n");
                    for (size_t s = 0; s < f.starts.size(); s += 3)
                        print_progress_error("        %f %f %f\n", f.starts[s], f.starts[s + 1], f.starts[s + 2]);
                }
                translator_options.read_errors = 1;
                for (size_t r = static_cast<size_t>(e); r < w.uv.size(); ++r) kept.push_back(w.uv[r]);
                w.uv = kept;
                return -1;
            }
            if (!curve && !f.degenerate) {
                print_progress_warn("Warning: Short 2D edge [%d], length %.13f, of Face #%d removed\n", looked,
                                    uv_chord(w.uv[e]), f.E);
                free_pcurve(&w.uv[e]);
                --w.loop_sizes[l];
                continue;
            }
            double s[9] = {kNoPoint, kNoPoint, kNoPoint, kNoPoint, kNoPoint, kNoPoint, kNoPoint, kNoPoint, kNoPoint};
            if (curve) {
                const double params[3] = {0.0, 0.5, 1.0};
                eval_pcurve_points(curve, 3, params, 1, s);
            }
            kept.push_back(w.uv[e]);
            w.curves.push_back(curve);
            f.starts.insert(f.starts.end(), start, start + 3);
            f.samples.insert(f.samples.end(), s, s + 9);
        }
    }
    w.uv = kept;
    f.n = static_cast<int>(kept.size());
    return 0;
}

// A face left without 2D edges: the error, and where its surface lies.
void report_face_without_edges(Face_read &f)
{
    print_progress_error("Error: Cannot read Face #%d, name %s - No valid edges\n", f.E, f.name);
    translator_options.read_errors = 1;
    Gco_data *d = f.block->gco_data;
    if (!d[f.surface].header) return;
    const double *domain = f.domain;
    const double um = 0.5 * (domain[0] + domain[2]), vm = 0.5 * (domain[1] + domain[3]);
    const double uvs[18] = {domain[0], domain[1], um, domain[1], domain[2], domain[1],
                            domain[0], vm,        um, vm,        domain[2], vm,
                            domain[0], domain[3], um, domain[3], domain[2], domain[3]};
    double pts[27];
    if (eval_surface_points(d, f.surface, 9, uvs, pts) != 0) return;
    print_progress_error("       Points from Face surface instead:\n");
    for (int p = 0; p < 9; ++p)
        print_progress_error("          %f %f %f\n", pts[3 * p], pts[3 * p + 1], pts[3 * p + 2]);
}

// A loop none of whose 2D edges has a 3D edge has no vertex to start its
// numbering from: such a face is not read. 0; -1 after the error.
int check_loops_have_edges(Face_read &f)
{
    int e = 0;
    for (int l = 0; l < f.nloops; ++l) {
        bool any = false;
        for (int j = 0; j < f.w.loop_sizes[l]; ++j, ++e) any = any || f.w.curves[e] != nullptr;
        if (f.w.loop_sizes[l] > 0 && !any) {
            print_progress_error("Error: Cannot read Face #%d, name %s - loop %d has no 3D edge\n", f.E, f.name, l + 1);
            translator_options.read_errors = 1;
            return -1;
        }
    }
    return 0;
}

// The first earlier 3D curve identical to curve e by its three samples
// (midpoints together, the ends together in the same or in the opposite
// sense); -1 when there is none.
int find_identical_edge(const Face_read &f, int e)
{
    const double *a = &f.samples[9 * static_cast<size_t>(e)];
    for (int j = 0; j < e; ++j) {
        if (f.curve_ids[j] < 0) continue;  // no 3D curve
        const double *b = &f.samples[9 * static_cast<size_t>(j)];
        if (dist3(a + 3, b + 3) > kSameTol) continue;
        const bool ss = dist3(a, b) <= kSameTol, ee = dist3(a + 6, b + 6) <= kSameTol;
        const bool se = dist3(a, b + 6) <= kSameTol, es = dist3(a + 6, b) <= kSameTol;
        if ((ss && ee && !se && !es) || (!ss && !ee && se && es)) return j;
    }
    return -1;
}

// The 3D curves as pcurve records, each linked to the first earlier
// identical one. 0; -1 after the error.
int place_edge_curves(Face_read &f)
{
    Gco_data *d = f.block->gco_data;
    f.layer = rerere_read_layer(f.face.get_layer_number());
    f.same.assign(static_cast<size_t>(f.n), -1);
    f.curve_ids.assign(static_cast<size_t>(f.n), -1);
    for (int e = 0; e < f.n; ++e) {
        if (!f.w.curves[e]) continue;
        f.same[e] = find_identical_edge(f, e);
        if (f.same[e] >= 0) f.identical = true;
        if (!place(d, *f.next_id, GCO_PCURVE, f.w.curves[e], f.layer, f.E, 'g')) return memory_error();
        f.w.curves[e] = nullptr;
        f.curve_ids[e] = (*f.next_id)++;
    }
    return 0;
}

// A standalone face's open solid, holding the face that comes next, with
// the attribute of the face's source. 0; -1 after the error.
int make_face_open_solid(Face_read &f, const char *source_name)
{
    Gco_data *d = f.block->gco_data;
    const int nf[1] = {1}, fid[1] = {*f.next_id + 1};
    Gco_brep *brep = create_bsolid(GCO_CREATE_BSOLID, 1, 1, nf, fid);
    if (!brep || !place(d, *f.next_id, GCO_OPEN_SOLID, brep, f.layer, f.E, 'n')) {
        free_bsolid(&brep);
        return memory_error();
    }
    f.solid = (*f.next_id)++;
    const char *src = source_name ? source_name : "";
    if (*src && std::strcmp(src, "RERERE") != 0 && std::strcmp(src, "NX") != 0)
        add_publish_attribute(d, f.solid, src);
    else
        add_named_text_attribute(d, f.solid, "ICEM_SRC", std::strcmp(src, "NX") == 0 ? "NX" : "RERERE");
    return 0;
}

// The face record with its name and material. 0; -1 after the error.
int make_face_record(Face_read &f)
{
    Gco_data *d = f.block->gco_data;
    f.gface = create_face(2100, f.solid, f.surface, f.nloops, f.n, 1);
    if (!f.gface || !place(d, *f.next_id, GCO_FACE, f.gface, f.layer, f.E, 'g')) {
        free_face(&f.gface);
        if (f.solid >= 0) d[f.solid].he_id = -1;
        return memory_error();
    }
    f.fid = (*f.next_id)++;
    if (rerere_read_options.read_names && *f.name) add_tag_attribute(d, f.fid, f.name);
    if (translator_options.ent_messages) print_progress_read("Rerere id #%d type face read - gco id %d\n", f.E, f.fid);
    if (rerere_read_options.read_material && !rerere_read_state.active_material_table.is_null()) {
        const int material = rerere_face_material(f.face);
        if (material >= 0) add_rerere_material_attributes(d, f.fid, material);
    }
    return 0;
}

// Edges follow the face and vertices follow the edges: each 3D edge starts
// at the next vertex id, ends at the next one's start, and the loop closes
// on its first vertex. The face takes its 2D edges. 0; -1 after the error.
int make_face_topology(Face_read &f)
{
    Gco_data *d = f.block->gco_data;
    Gco_face *gface = f.gface;
    const int n = f.n;
    const std::vector<int> &sizes = f.w.loop_sizes;
    int nedge3 = 0;
    for (int e = 0; e < n; ++e) nedge3 += f.curve_ids[e] >= 0;
    for (int l = 0; l < f.nloops; ++l) gface->nedges[l] = sizes[l];
    const int first_edge = *f.next_id, first_vertex = first_edge + nedge3;
    f.edge_ids.assign(static_cast<size_t>(n), -1);
    std::vector<int> start_vertex(static_cast<size_t>(n), -1), end_vertex(static_cast<size_t>(n), -1);
    {
        int e = 0, vid = first_vertex, eid = first_edge;
        for (int l = 0; l < f.nloops; ++l) {
            const int loop_first_vertex = vid;
            int prev = -1;
            for (int j = 0; j < sizes[l]; ++j, ++e) {
                if (f.curve_ids[e] < 0) continue;
                start_vertex[e] = vid++;
                f.edge_ids[e] = eid++;
                if (prev >= 0) end_vertex[prev] = start_vertex[e];
                prev = e;
            }
            if (prev >= 0) end_vertex[prev] = loop_first_vertex;
        }
    }
    for (int e = 0; e < n; ++e) {
        gface->direction[e] = 1;
        gface->edgeptr[e] = f.edge_ids[e] >= 0 ? f.edge_ids[e] : -1;
        if (f.curve_ids[e] < 0) continue;
        const int faces[2] = {f.fid, -1}, verts[2] = {start_vertex[e], end_vertex[e]};
        Gco_edge *edge = create_edge(2200, f.curve_ids[e], 1, faces, verts);
        if (!edge || !place(d, f.edge_ids[e], GCO_EDGE, edge, f.layer, f.E, 'g')) {
            free_edge(&edge);
            return memory_error();
        }
        *f.next_id = f.edge_ids[e] + 1;
    }
    {
        int e = 0;
        std::vector<int> loop_edges;
        loop_edges.reserve(static_cast<size_t>(n));
        for (int l = 0; l < f.nloops; ++l) {
            loop_edges.clear();
            for (int j = 0; j < sizes[l]; ++j, ++e)
                if (f.edge_ids[e] >= 0) loop_edges.push_back(e);
            for (size_t i = 0; i < loop_edges.size(); ++i) {
                const int own = loop_edges[i];
                const int prev = loop_edges[(i + loop_edges.size() - 1) % loop_edges.size()];
                const int list[2] = {f.edge_ids[prev], f.edge_ids[own]};
                Gco_vertex *v = create_vertex(2300, &f.starts[3 * static_cast<size_t>(own)], f.solid, 2, list);
                if (!v || !place(d, start_vertex[own], GCO_VERTEX, v, f.layer, f.E, 'g')) {
                    free_vertex(&v);
                    return memory_error();
                }
                *f.next_id = start_vertex[own] + 1;
            }
        }
    }
    for (int e = 0; e < n; ++e) {
        gface->edgecurve[e] = f.w.uv[e];
        f.w.uv[e] = nullptr;
    }
    f.block->num_ents = *f.next_id;
    for (int l = 0; l < f.nloops; ++l) count_rerere_read(DBASIS_LOOP, RERERE_SUBORDINATE);
    return 0;
}

// A seam face cut along its surface's knot lines: the pieces follow it in
// the block.
void split_seam_face(Face_read &f, int standalone)
{
    GCO_block_struct *block = f.block;
    const int r = standalone ? split_solid_face_surfaces(block, f.solid, 2)
                             : split_face_surface(block, f.fid, 2, nullptr, nullptr);
    if (r == 0) *f.next_id = block->num_ents;
}

// Both uses of a seam become one shared edge: the second use names the
// first use's edge, against it, and the duplicate's vertices hand their
// other edges over. 0; 1 when a face of one loop of two edges whose
// vertices already match is given up (sewing is then switched off for the
// run); -1 after the error.
int merge_common_edges(Face_read &f)
{
    Gco_data *d = f.block->gco_data;
    Gco_face *gface = f.gface;
    const int fid = f.fid;
    bool matched = false;
    for (int e = 0; e < f.n; ++e) {
        const int j = f.same[e];
        if (j < 0 || f.edge_ids[e] < 0 || f.edge_ids[j] < 0) continue;
        const int G = f.edge_ids[e], H = f.edge_ids[j];
        Gco_edge *g = static_cast<Gco_edge *>(d[G].entity);
        Gco_edge *h = static_cast<Gco_edge *>(d[H].entity);
        gface->edgeptr[e] = H;
        if (h->nface == 1) {
            h->nface = 2;
            h->faceid[1] = h->faceid[0];
        }
        int o[2] = {g->vertid[1], g->vertid[0]};
        if (gface->direction[e] != 1) {
            o[0] = g->vertid[0];
            o[1] = g->vertid[1];
        }
        const bool first = o[0] == h->vertid[0], second = o[1] == h->vertid[1];
        auto org = [&](int v) { return static_cast<Gco_vertex *>(d[v].entity)->org; };
        if (first && second) {
            print_progress_error("Face error - gco id %d Found identical edge but vertices already match\n", fid);
            print_progress_error("Vertex gco id %d %g,%g,%g Vertex gco id %d %g,%g,%g\n", o[0], org(o[0])[0],
                                 org(o[0])[1], org(o[0])[2], o[1], org(o[1])[0], org(o[1])[1], org(o[1])[2]);
            matched = true;
            continue;
        }
        if (first || second) {
            print_progress_error("Face error - gco id %d Found identical edge for %s but vertices already match\n",
                                 fid, first ? "1st" : "2nd");
            const int a = h->vertid[0], b = o[1], c = h->vertid[1];
            print_progress_error("Vertex gco id %d %g,%g,%g Vertex gco id %d %g,%g,%g Vertex gco id %d %g,%g,%g\n", a,
                                 org(a)[0], org(a)[1], org(a)[2], b, org(b)[0], org(b)[1], org(b)[2], c, org(c)[0],
                                 org(c)[1], org(c)[2]);
            matched = true;
            continue;
        }
        if (gface->direction[j] == gface->direction[e]) gface->direction[e] = -gface->direction[e];
        for (int end = 0; end < 2; ++end) {
            const int N = h->vertid[end], O = o[end];
            if (N == O) {
                print_progress_error("Face error - gco id %d Found identical edge with 1 matching vertex\n", fid);
                print_progress_error("Vertex gco id %d %g,%g,%g\n", N, org(N)[0], org(N)[1], org(N)[2]);
                continue;
            }
            Gco_vertex *ov = static_cast<Gco_vertex *>(d[O].entity);
            Gco_vertex *nv = static_cast<Gco_vertex *>(d[N].entity);
            std::vector<int> list(nv->edgelist, nv->edgelist + nv->ncurves);
            bool has_h = false;
            for (int x : list) has_h = has_h || x == H;
            if (!has_h) list.push_back(H);
            for (int c = 0; c < ov->ncurves; ++c) {
                const int other = ov->edgelist[c];
                if (other == G) continue;
                Gco_edge *oe = static_cast<Gco_edge *>(d[other].entity);
                for (int &v : oe->vertid)
                    if (v == O) v = N;
                list.push_back(other);
            }
            int *fresh = static_cast<int *>(std::malloc(list.size() * sizeof(int)));
            if (!fresh) return memory_error();
            std::memcpy(fresh, list.data(), list.size() * sizeof(int));
            std::free(nv->edgelist);
            nv->edgelist = fresh;
            nv->ncurves = static_cast<int>(list.size());
        }
    }
    if (!(matched && f.nloops == 1 && f.n == 2)) return 0;
    rerere_read_options.sew_shells = 0;
    // The face is given up: nothing made for it stays behind.
    GCO_block_struct *block = f.block;
    for (int id = f.surface; id < *f.next_id; ++id)
        if (block->gco_data[id].header) delete_gco_entity(block->gco_data, id);
    *f.next_id = f.surface;
    block->num_ents = f.surface;
    return 1;
}

// Every face from the one read to the end of the block (the pieces split
// off it included) holds 0, never -1, in a slot without an edge.
void zero_missing_edge_slots(GCO_block_struct *block, int fid)
{
    for (int id = fid; id < block->num_ents; ++id) {
        const Gco_data &r = block->gco_data[id];
        if (!r.header || r.header->entity_type != GCO_FACE || !r.entity) continue;
        Gco_face *face = static_cast<Gco_face *>(r.entity);
        int total = 0;
        for (int l = 0; l < face->ndom; ++l) total += face->nedges[l];
        for (int e = 0; e < total; ++e)
            if (face->edgeptr[e] == -1) face->edgeptr[e] = 0;
    }
}

}  // namespace

// ---- the face reader ------------------------------------------------------------------------------

int read_rerere_face(const DbasisFace &face, GCO_block_struct *gco_block, int *next_id, int standalone,
                     int *face_id, double tolerance, const char *source_name)
{
    Face_read f(face, gco_block, next_id, tolerance);
    if (check_face_surface(f) != 0 || read_face_uv_edges(f) != 0 || read_face_base_surface(f) != 0 ||
        check_outer_loop(f) != 0 || cut_face_edges_at_kinks(f) != 0)
        return -1;
    if (gco_block->nalloc - *next_id < 3 * f.n + 3 && grow_gco_data(gco_block, 4 * f.n + 4) != 0) return -1;
    if (make_face_edge_curves(f) != 0) return -1;
    if (f.n == 0) {
        report_face_without_edges(f);
        return -1;
    }
    if (check_loops_have_edges(f) != 0 || place_edge_curves(f) != 0) return -1;
    if (standalone && make_face_open_solid(f, source_name) != 0) return -1;
    if (make_face_record(f) != 0) return -1;
    *face_id = f.fid;
    if (make_face_topology(f) != 0) return -1;

    if (f.identical && rerere_read_options.split_face == 1) {
        split_seam_face(f, standalone);
    } else if (f.identical && rerere_read_options.split_face == 2) {
        const int merged = merge_common_edges(f);
        if (merged != 0) {
            if (merged == 1) *face_id = -1;
            return merged;
        }
    }
    zero_missing_edge_slots(gco_block, f.fid);
    // The solid joins the group only once its face is read: a face given up
    // or failed must not leave the group naming a deleted or free record.
    if (f.solid >= 0 && translator_options.groups && rerere_read_state.current_group_id >= 0 &&
        !rerere_read_state.reading_shell_faces)
        add_group_member(gco_block->gco_data, rerere_read_state.current_group_id, f.solid);
    return 0;
}
