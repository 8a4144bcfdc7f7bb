// Revolve primitives as B-rep solids: a planar profile turned about an axis.
// One engine serves the six builders (closed or open profile; a full turn,
// more or less than half a turn): no face of revolution spans more than half
// a turn, so a full turn has two faces per profile curve and a sweep above
// half a turn is split in its middle. The angles at which the profile's
// copies stand are the stations; between two stations lies a span.
#include "brep/primitives/primitive_parts.h"
#include "brep/primitives/primitives.h"

#include "brep/analysis.h"
#include "brep/edge_uv_internal.h"
#include "gco/gco.h"
#include "gco/vector.h"
#include "geometry/curve_ops.h"
#include "geometry/curves.h"
#include "geometry/transform.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

#include <cmath>
#include <vector>

namespace {

using edge_uv::record_type;

// Turns a planar profile into a boundary solid held as one array of linked records. prswp_to_brep
// validates the primitive and picks one of six entry points by sweep and closedness, and all of
// them reach run_revolve. There prepare() fixes frame, stations and turned points, layout() then
// gives every record its id, and faces(), edges() and vertices() fill the slots. Because those
// steps refer to each other purely by computed ids, the id formulas in Revolve and the counts in
// layout() must change together. Preparation may also move profile ends in the model's own curves,
// so it has to precede any copying.
enum Sweep_kind { SWEEP_FULL, SWEEP_MAJOR, SWEEP_MINOR };

// ---- shared preparation ------------------------------------------------------------------------

int revolve_profile_frame(const Gco_prswp *p, double *n, double *r)
{
    // Entries 3 to 8 of the contour's axes hold the two in-plane directions; their cross product
    // is the plane normal n.
    const double *frame = p->contour->axes;
    // Fails when the two plane directions give no usable normal.
    if (vec3_unit_cross(frame + 3, frame + 6, n, 1e-9) != 0) return -1;
    // r is perpendicular to both the axis and n, so it lies in the profile plane and points
    // straight away from the axis. An axis parallel to n has no such direction and fails the
    // build.
    return vec3_unit_cross(p->axis_direction, n, r, 1e-9);
}

// R(phi): the turn by phi about the axis line, right-handed about A, as a
// row-vector transform (3x3 part, then the translation row).
void make_axis_rotation(const double *C, const double *A, double phi, double m[4][3])
{
    // Rodrigues' formula, which is a rotation only when A has unit length; a longer or shorter
    // axis would scale the result as well.
    const double c = std::cos(phi), s = std::sin(phi);
    // Column-vector rotation R; the row-vector part is its transpose.
    double R[3][3];
    // K is the cross-product matrix of A: K times v equals A x v.
    const double K[3][3] = {{0, -A[2], A[1]}, {A[2], 0, -A[0]}, {-A[1], A[0], 0}};
    // With A = (0, 0, 1) and phi = 90 degrees, R sends (1, 0, 0) to (0, 1, 0), the right-handed
    // sense.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) R[i][j] = (i == j ? c : 0.0) + s * K[i][j] + (1.0 - c) * A[i] * A[j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = R[j][i];
    // The translation is C minus the turned C, which keeps the axis point fixed. For C = (1, 0,
    // 0), A = z and 90 degrees it is (1, -1, 0), so (2, 0, 0) goes to (1, 1, 0).
    for (int k = 0; k < 3; ++k) m[3][k] = C[k] - (C[0] * m[0][k] + C[1] * m[1][k] + C[2] * m[2][k]);
}

// p and out must be different buffers: out is written component by component while p is still
// being read.
void turn_point(const double m[4][3], const double *p, double *out)
{
    for (int k = 0; k < 3; ++k) out[k] = p[0] * m[0][k] + p[1] * m[1][k] + p[2] * m[2][k] + m[3][k];
}

// The axis is passed to the projection as two points, the axis point and that point advanced by
// the direction; the line parameter and the distance are not used.
void axis_foot(const Gco_prswp *p, const double *point, double *foot)
{
    double t, dist;
    double B[3];
    for (int k = 0; k < 3; ++k) B[k] = p->axis_point[k] + p->axis_direction[k];
    project_point_to_line(p->axis_point, B, point, 3, foot, &t, &dist);
}

// Moves the profile end (which 0 start, 1 end) onto its foot on the axis,
// in the model's curve itself; an arc keeps its geometry.
void snap_profile_end_to_axis(Gco_data *gco_data, int id, int which, const double *foot)
{
    // The reference reaches into the model, so the move outlasts this build, even one that fails
    // later.
    Gco_data &record = gco_data[id];
    const int type = record_type(gco_data, id);
    if (type == GCO_STRING) {
        Gco_string *s = static_cast<Gco_string *>(record.entity);
        if (s->nsections < 1 || !s->sections) return;
        // The start lies in the first section and the end in the last, so a string of several
        // sections is changed at its outer points alone.
        Gco_string_section &sec = s->sections[which == 0 ? 0 : s->nsections - 1];
        if (sec.npoints < 1 || !sec.points) return;
        double *q = sec.points + (which == 0 ? 0 : 3 * (sec.npoints - 1));
        for (int k = 0; k < 3; ++k) q[k] = foot[k];
    } else if (type == GCO_PCURVE) {
        Gco_pcurve **pc = reinterpret_cast<Gco_pcurve **>(&record.entity);
        // A trimmed curve's outer control points need not be its visible ends, so the trim is
        // applied first. This may replace the curve, which is why the record's own pointer is
        // passed and read again afterwards.
        if ((*pc)->trim == 1 && trim_pcurve(pc) != 0) return;
        Gco_pcurve *c = *pc;
        if (c->npoints < 1 || !c->points) return;
        // Control points take four values each, x, y, z and w; the weight is left as it is.
        double *q = c->points + (which == 0 ? 0 : 4 * (c->npoints - 1));
        const bool nurbs = c->type == 'n';
        // Points of an 'n' curve are stored relative to its origin, so the foot is converted
        // before it is written.
        for (int k = 0; k < 3; ++k) q[k] = foot[k] - (nurbs ? c->origin[k] : 0.0);
        // Segment data belonging to the shape before the move must not survive it.
        free_pcurve_segment_data(&c->segment_data);
    }
}

// k0 and k1 of an open profile: 1 for an end (P0, Pa) off the axis, 0 for
// one within 0.25 mm of it, which is snapped onto its foot in the model's
// curve and in the profile points. The feet F0 and Fa are set either way.
void check_profile_ends_on_axis(const Gco_prswp *p, Gco_data *gco_data, const int *ids, int a, const double *r,
                                double *P, int *k0, int *k1, double *F0, double *Fa)
{
    const double *C = p->axis_point;
    // The 0.25 goes through model_tol, so the comparison with off is made in the model's own
    // measure.
    const double tol = edge_uv::model_tol(0.25);
    int *flags[2] = {k0, k1};
    for (int e = 0; e < 2; ++e) {
        const int j = e == 0 ? 0 : a;
        double d[3], off;
        vec3_sub(&P[3 * j], C, d);
        // r is a unit vector square to the axis, so for a point in the profile plane the size of
        // this product is its distance from the axis.
        vec3_dot(d, r, &off);
        *flags[e] = std::fabs(off) < tol ? 0 : 1;
        double *foot = e == 0 ? F0 : Fa;
        axis_foot(p, &P[3 * j], foot);
        if (!*flags[e]) {
            // The start belongs to the first curve and the end to the last; with a single curve
            // both calls may edit the same record.
            snap_profile_end_to_axis(gco_data, ids[e == 0 ? 0 : a - 1], e, foot);
            // The profile point follows the curve, so vertices, edges and caps built later all
            // meet at the same foot.
            for (int k = 0; k < 3; ++k) P[3 * j + k] = foot[k];
        }
    }
}

// The revolve frame from the reference point Q: the side sign s (-1 when Q
// lies on the +r side of the axis), x = -s r toward the profile, y = z x,
// z = A.
void make_revolve_frame(const double *C, const double *A, const double *r, const double *Q, double *x, double *y,
                        double *z, int *s)
{
    // For Q at +5 along r, side is 5, s is -1 and x = r; for Q at -5, s is 1 and x = -r. A Q
    // exactly on the axis counts as the second case.
    double d[3], side;
    vec3_sub(Q, C, d);
    vec3_dot(d, r, &side);
    *s = side > 0.0 ? -1 : 1;
    for (int k = 0; k < 3; ++k) {
        x[k] = -*s * r[k];
        z[k] = A[k];
    }
    // y = z x x makes the frame right-handed, so angles counted from x towards y agree with
    // make_axis_rotation.
    vec3_cross(z, x, y);
}

// The np profile points of a sweep split in its middle, turned to theta_s
// (by R(theta_s)) and from there twice by R(h): to theta_s + h and theta_e.
void place_points_start_mid_end(const double *C, const double *A, double ts, double h, const double *P, int np,
                                std::vector<double> *placed)
{
    double start[4][3], half[4][3];
    make_axis_rotation(C, A, ts, start);
    // One half-turn matrix is applied twice, so the end points come from the middle ones. With ts
    // = 0 and h = 135 degrees the copies stand at 0, 135 and 270.
    make_axis_rotation(C, A, h, half);
    for (int t = 0; t < 3; ++t) placed[t].assign(static_cast<size_t>(np) * 3, 0.0);
    for (int j = 0; j < np; ++j) {
        turn_point(start, &P[3 * j], &placed[0][3 * j]);
        turn_point(half, &placed[0][3 * j], &placed[1][3 * j]);
        turn_point(half, &placed[1][3 * j], &placed[2][3 * j]);
    }
}

// ---- the engine ---------------------------------------------------------------------------------

struct Revolve {
    // Input.
    const Gco_prswp *p;
    Gco_data *gco_data;
    const int *ids;
    // Number of profile curves; the points are numbered so that curve i starts at point i.
    int a;
    bool closed;
    Sweep_kind kind;
    // Frame and profile.
    double n[3] = {}, r[3] = {}, x[3] = {}, y[3] = {}, z[3] = {};
    // Besides orienting x, s sets the sense of the faces: walls use s, and end faces and caps use
    // s or -s.
    int s = 1;
    // 1 while the end is off the axis. The values are added into ids and counts as numbers, so
    // they must stay 0 or 1.
    int k0 = 1, k1 = 1;
    std::vector<double> P = {};     // profile points, 3 each
    double F0[3] = {}, Fa[3] = {};
    // Stations and spans.
    int S = 0, spans = 0;
    // Just the first S entries are meaningful; a minor or full sweep leaves the third unused.
    double station_angle[3] = {};
    // Both the surfaces of revolution and the arc edges take their limits from these, which keeps
    // the two in agreement.
    double span_from[2] = {}, span_to[2] = {};
    double turn[3][4][3] = {};      // R at each station
    std::vector<double> placed[3] = {};   // the profile points at each station
    // Layout.
    int npoints = 0, noff = 0, G = 0, E0 = 0, NE = 0, V0 = 0, NV = 0, N = 0;
    std::vector<int> off_index = {};   // per profile point, its index among the off-axis points, -1 for a pole
    // Ids of the face records; the surface of each face is at the id before it.
    std::vector<int> curve_face = {};  // [span * a + i]
    int end_face[2][2] = {{0, 0}, {0, 0}};   // [span][0 for P0, 1 for Pa] (discs: span 0 holds P0's, span 1 Pa's)
    // The cap at the first station and the cap at the last; both stay 0 for a full turn, which has
    // none.
    int cap_face[2] = {0, 0};

    // A partial sweep has one station more than it has spans; a full turn has as many of one as of
    // the other.
    bool partial() const { return kind != SWEEP_FULL; }
    // Only this case has radial edges, feet on the axis and an axis edge, because its caps must be
    // closed along the axis.
    bool open_partial() const { return !closed && partial(); }
    // A closed profile's last point is its first and is not counted twice.
    int point_count() const { return closed ? a : a + 1; }
    // Depends on k0 and k1, so it is valid only after prepare() has tested the ends.
    bool on_axis(int j) const { return !closed && ((j == 0 && !k0) || (j == a && !k1)); }
    // In a full turn the second span ends at station 0 again; in a partial sweep k + 1 stays below
    // S and nothing wraps.
    int next_station(int k) const { return (k + 1) % S; }

    // ids
    int copy_edge(int i, int t) const { return E0 + t * (G + noff) + (open_partial() ? k0 : 0) + i; }
    // Each station owns a block of G + noff ids: the radial of P0 if there is one, the curve
    // copies, the radial of Pa if there is one, then the arcs leaving the station. With a = 3,
    // both ends off the axis, a minor sweep and E0 = 15, station 0 has radials 15 and 19, copies
    // 16 to 18 and arcs 20 to 23.
    int radial_edge(int end, int t) const { return E0 + t * (G + noff) + (end == 0 ? 0 : k0 + a); }
    // A pole sweeps no arc. Its 0 is the solid's own id, so it cannot be mistaken for an edge.
    int arc_edge(int j, int k) const { return on_axis(j) ? 0 : E0 + k * (G + noff) + G + off_index[j]; }
    // The single axis edge follows the last station, whose block has no arcs in a partial sweep.
    // In the example at radial_edge it is 15 + 2 * 5 + 1 * 4 = 29.
    int axis_edge() const { return E0 + S * G + spans * noff; }
    int vertex(int j, int t) const
    {
        // Station 0 holds every profile point, poles included. Later stations hold just the
        // off-axis points, and a pole answers with its station 0 id wherever it is asked for.
        if (t == 0 || on_axis(j)) return V0 + j;
        return V0 + npoints + (t - 1) * noff + off_index[closed ? j % a : j];
    }
    // Feet come after the vertices of all stations; the foot of Pa moves up one place only if P0
    // has a foot as well.
    int foot_vertex(int end) const { return V0 + npoints + (S - 1) * noff + (end == 0 ? 0 : k0); }
    // The last curve of a closed profile ends where the first begins: with a = 4, curve 3 ends at
    // point 0.
    int point_of_curve_end(int i) const { return closed ? (i + 1) % a : i + 1; }

    // False when the frame or a curve evaluation fails. Must run before layout(), which depends on
    // the kind's spans and on k0 and k1.
    bool prepare();
    // Assigns ids without making any record; faces(), edges() and vertices() rely on its result.
    void layout();

    int faces(Primitive_records &out);
    int edges(Primitive_records &out);
    int vertices(Primitive_records &out);
    // A new curve owned by the caller, or null; type receives the kind of the returned curve,
    // which may differ from the model's.
    void *turned_copy(int i, int t, int *type);
};

// Works from the frame to the profile points, the snapping of the ends, the side of the axis and
// finally the stations. Each stage uses the one before, the snap in particular altering points
// that Q and the placed copies read.
bool Revolve::prepare()
{
    if (revolve_profile_frame(p, n, r) != 0) return false;
    const int np = point_count();
    P.assign(static_cast<size_t>(np) * 3, 0.0);
    for (int j = 0; j < np; ++j) {
        // Every point is taken at the start of its curve, except the last one of an open profile,
        // which is the end of the last curve. The curves are therefore expected to be chained head
        // to tail.
        const double t = j < a ? 0.0 : 1.0;
        if (eval_curve_points(gco_data, ids[j < a ? j : a - 1], 1, &t, 1, &P[3 * j]) != 0) return false;
    }
    const double *C = p->axis_point, *A = p->axis_direction;
    // Closed profiles skip this and keep k0 = k1 = 1.
    if (!closed) check_profile_ends_on_axis(p, gco_data, ids, a, r, P.data(), &k0, &k1, F0, Fa);
    double Q[3];
    if (closed) {
        for (int k = 0; k < 3; ++k) Q[k] = P[k];
    } else if (a == 1 && !k0 && !k1) {
        // With both ends of a single curve on the axis, such as a half circle turned into a
        // sphere, the chord gives no side, so the middle of the curve decides.
        const double half = 0.5;
        if (eval_curve_points(gco_data, ids[0], 1, &half, 1, Q) != 0) return false;
    } else {
        // The middle of the first chord is normally off the axis even when P0 itself lies on it.
        for (int k = 0; k < 3; ++k) Q[k] = 0.5 * (P[k] + P[3 + k]);
    }
    make_revolve_frame(C, A, r, Q, x, y, z, &s);

    const double ts = p->param1.value, te = p->param2.value;
    if (kind == SWEEP_FULL) {
        // The seams at the profile itself and half a turn on; the faces
        // meet exactly there whatever the small difference of the sweep.
        S = 2;
        // The start and end parameters are not used for a full turn; its seams stand at 0 and PI
        // whatever the start angle.
        spans = 2;
        station_angle[0] = 0.0;
        station_angle[1] = PI;
        span_from[0] = 0.0;
        span_to[0] = PI;
        span_from[1] = PI;
        span_to[1] = 2.0 * PI;
    } else if (kind == SWEEP_MAJOR) {
        // A sweep from 0 to 270 degrees gives h = 135 and the spans 0 to 135 and 135 to 270.
        const double h = (te - ts) / 2.0;
        S = 3;
        spans = 2;
        station_angle[0] = ts;
        station_angle[1] = ts + h;
        station_angle[2] = te;
        span_from[0] = ts;
        span_to[0] = ts + h;
        span_from[1] = ts + h;
        span_to[1] = te;
    } else {
        S = 2;
        spans = 1;
        station_angle[0] = ts;
        station_angle[1] = te;
        span_from[0] = ts;
        span_to[0] = te;
    }
    // These matrices turn the curves and caps, whereas the vertices come from placed; both have to
    // describe the same angles.
    for (int t = 0; t < S; ++t) make_axis_rotation(C, A, station_angle[t], turn[t]);
    if (kind == SWEEP_MAJOR) {
        place_points_start_mid_end(C, A, ts, (te - ts) / 2.0, P.data(), np, placed);
    } else {
        // A full turn keeps the profile's own points at 0; a minor sweep turns
        // them to theta_s and on by the sweep.
        double step[4][3];
        // The turn from the first station to the second: PI for a full turn, the whole sweep for a
        // minor one.
        make_axis_rotation(C, A, station_angle[1] - station_angle[0], step);
        for (int t = 0; t < 2; ++t) placed[t].assign(P.size(), 0.0);
        for (int j = 0; j < np; ++j) {
            if (kind == SWEEP_FULL) {
                // Copied rather than multiplied, so that the points at angle 0 carry no rounding.
                for (int k = 0; k < 3; ++k) placed[0][3 * j + k] = P[3 * j + k];
            } else {
                turn_point(turn[0], &P[3 * j], &placed[0][3 * j]);
            }
            turn_point(step, &placed[0][3 * j], &placed[1][3 * j]);
        }
    }
    return true;
}

// Record 0 is the solid, then come the surface and face pairs, the edges, their curves and the
// vertices. A closed profile of four curves in a full turn has 8 faces, so E0 = 17, NE = 16, V0 =
// 49, NV = 8 and N = 57.
void Revolve::layout()
{
    npoints = point_count();
    // Numbering the off-axis points without gaps keeps the arc and vertex blocks dense when an end
    // is a pole.
    off_index.assign(npoints, -1);
    noff = 0;
    for (int j = 0; j < npoints; ++j)
        if (!on_axis(j)) off_index[j] = noff++;
    // Number of off-axis ends, each of which adds one radial per station and one foot in an open
    // partial sweep.
    const int K = closed ? 0 : k0 + k1;
    G = a + (open_partial() ? K : 0);
    // Arcs are counted per span and curve copies per station. An open minor sweep with a = 3 and
    // both ends off the axis has 2 * 5 + 1 * 4 + 1 = 15 edges.
    NE = S * G + spans * noff + (open_partial() ? 1 : 0);
    // For the same open profile this is 4 + 1 * 4 + 2 = 10 vertices.
    NV = npoints + (S - 1) * noff + (open_partial() ? K : 0);
    // Faces in building order.
    int f = 0;
    curve_face.assign(static_cast<size_t>(spans) * a, 0);
    // Yields 2, 4, 6 and so on; the odd id below each belongs to the face's surface.
    auto next_face = [&f] { return 2 * (f++) + 2; };
    for (int k = 0; k < spans; ++k) {
        // An end of a full turn is one whole disc, not a face per span, so each disc is numbered
        // just once.
        if (!closed && !partial()) {
            if (k == 0 && k0) end_face[0][0] = next_face();
            if (k == 1 && k1) end_face[1][1] = next_face();
        } else if (!closed && k0) {
            // In a partial sweep every span has its own sector at an off-axis end.
            end_face[k][0] = next_face();
        }
        for (int i = 0; i < a; ++i) curve_face[k * a + i] = next_face();
        if (open_partial() && k1) end_face[k][1] = next_face();
    }
    if (partial()) {
        // Caps take the last face ids, after the faces of all spans.
        cap_face[0] = next_face();
        cap_face[1] = next_face();
    }
    // f pairs fill the ids 1 to 2 f, so the first edge comes right after them.
    E0 = 2 * f + 1;
    V0 = E0 + 2 * NE;
    // Total record count, used as the size of the allocation; an id formula reaching N or beyond
    // would leave the array.
    N = V0 + NV;
}

// The end face (disc or sector) of profile end e (0 or 1) over span k.
int end_face_of(const Revolve &rv, int e, int k)
{
    // Both spans of a full turn border the same disc, so k has no influence there.
    if (!rv.partial()) return e == 0 ? rv.end_face[0][0] : rv.end_face[1][1];
    return rv.end_face[k][e];
}

// Makes the walls, then the end discs or sectors, then the caps. Each finished pair goes into out
// at once, so a later failure leaves its release to the result array.
int Revolve::faces(Primitive_records &out)
{
    const int sense = s;
    for (int k = 0; k < spans; ++k)
        for (int i = 0; i < a; ++i) {
            const int face_id = curve_face[k * a + i];
            const int tk1 = next_station(k);
            // The loop goes along the curve at the span's start, over the arc of the curve's end,
            // back along the turned copy and over the arc of its start. At a pole the arc's id is
            // 0 and the face has one side fewer.
            const int edges[4] = {copy_edge(i, k), arc_edge(point_of_curve_end(i), k), copy_edge(i, tk1),
                                  arc_edge(i, k)};
            Gco_srevolution *surface = nullptr;
            Gco_face *face = nullptr;
            if (create_srev_face(p, gco_data[ids[i]], span_from[k], span_to[k], 0, face_id - 1, edges, sense, &surface,
                                 &face) != 0)
                return -1;
            out.put(face_id - 1, GCO_SREVOLUTION, surface);
            out.put(face_id, GCO_FACE, face);
        }
    if (!closed) {
        for (int e = 0; e < 2; ++e) {
            // An end on the axis sweeps out a point and needs no face.
            if (!(e == 0 ? k0 : k1)) continue;
            const int j = e == 0 ? 0 : a;
            // The two ends face opposite ways along the axis, hence the opposite senses.
            const int end_sense = e == 0 ? s : -s;
            Gco_plane *plane = nullptr;
            Gco_face *face = nullptr;
            if (!partial()) {
                const int face_id = end_face_of(*this, e, 0);
                // The rim of a disc consists of the two half-turn arcs of its profile point.
                const int edges[2] = {arc_edge(j, 0), arc_edge(j, 1)};
                if (create_disc_face(p, r, 0, face_id - 1, edges, end_sense, &P[3 * j], &plane, &face) != 0) return -1;
                out.put(face_id - 1, GCO_PLANE, plane);
                out.put(face_id, GCO_FACE, face);
                continue;
            }
            for (int k = 0; k < spans; ++k) {
                const int face_id = end_face_of(*this, e, k);
                // Bounded by the radial at the start of the span, the arc and the radial at its
                // end. Here k + 1 is always a station, since a partial sweep has one more station
                // than spans.
                const int edges[3] = {radial_edge(e, k), arc_edge(j, k), radial_edge(e, k + 1)};
                // Span angles count from x, which is -r when s is 1, while the sector is given r.
                // Half a turn makes up the difference: 0 to 90 degrees becomes 180 to 270.
                const double shift = s == 1 ? PI : 0.0;
                if (create_sector_face(p, r, 0, face_id - 1, edges, end_sense, span_from[k] + shift,
                                       span_to[k] + shift, &P[3 * j], &plane, &face) != 0)
                    return -1;
                out.put(face_id - 1, GCO_PLANE, plane);
                out.put(face_id, GCO_FACE, face);
            }
        }
    }
    if (!partial()) return 0;
    for (int c = 0; c < 2; ++c) {
        const int t = c == 0 ? 0 : S - 1;
        // The start and end caps look out of the solid in opposite directions along the turn.
        const int cap_sense = c == 0 ? -s : s;
        const int face_id = cap_face[c];
        Gco_plane *plane = nullptr;
        Gco_face *face = nullptr;
        std::vector<int> edges;
        if (closed) {
            for (int i = 0; i < a; ++i) edges.push_back(copy_edge(i, t));
            if (create_profile_cap_face(p, gco_data, ids, a, cap_sense, 0, face_id - 1, edges.data(), turn[t], &plane,
                                        &face) != 0)
                return -1;
        } else {
            // The loop runs from the foot of P0 out to the profile, along the curves, back to the
            // foot of Pa and home along the axis. A radial is left out at an end that is itself on
            // the axis.
            if (k0) edges.push_back(radial_edge(0, t));
            for (int i = 0; i < a; ++i) edges.push_back(copy_edge(i, t));
            if (k1) edges.push_back(radial_edge(1, t));
            edges.push_back(axis_edge());
            // The straight sides are given in the untransformed profile plane, like the model's
            // curves; turn[t] accompanies them to place the cap.
            const double first[6] = {F0[0], F0[1], F0[2], P[0], P[1], P[2]};
            const double last[6] = {Fa[0], Fa[1], Fa[2], P[3 * a], P[3 * a + 1], P[3 * a + 2]};
            // Runs from Fa to F0, the same direction as the axis edge made in edges().
            const double axis[6] = {Fa[0], Fa[1], Fa[2], F0[0], F0[1], F0[2]};
            Gco_string *strings[3] = {create_line_string(first), create_line_string(last), create_line_string(axis)};
            const int status =
                strings[0] && strings[1] && strings[2]
                    ? create_open_profile_cap_face(p, gco_data, ids, a, k0, k1, strings[0], strings[1], strings[2],
                                                   cap_sense, 0, face_id - 1, edges.data(), turn[t], &plane, &face)
                    : -1;
            // The strings serve only the call above and are freed on success and failure alike;
            // null ones are skipped.
            for (Gco_string *&str : strings) free_if_made(&str, free_string);
            if (status != 0) return -1;
        }
        out.put(face_id - 1, GCO_PLANE, plane);
        out.put(face_id, GCO_FACE, face);
    }
    return 0;
}

// Copies first and turns the copy, so the model's curve stays as it is. A null result makes
// edges() give up the build.
void *Revolve::turned_copy(int i, int t, int *type)
{
    Gco_data &record = gco_data[ids[i]];
    *type = record_type(gco_data, ids[i]);
    // At station 0 of a full turn the transform is the identity and is skipped to avoid rounding.
    const bool unturned = kind == SWEEP_FULL && t == 0;
    switch (*type) {
    case GCO_CONIC: {
        Gco_conic *c = static_cast<Gco_conic *>(record.entity);
        // Of the conics only type 'a' is handled; the others reach the message below.
        if (c->type != 'a') break;
        Gco_conic *copy = copy_conic(&c);
        if (copy && !unturned) transform_conic(turn[t], &copy);
        return copy;
    }
    case GCO_STRING: {
        Gco_string *str = static_cast<Gco_string *>(record.entity);
        Gco_string *copy = copy_string(&str);
        if (copy && !unturned) transform_string(turn[t], &copy);
        return copy;
    }
    case GCO_PCURVE: {
        Gco_pcurve *pc = static_cast<Gco_pcurve *>(record.entity);
        Gco_pcurve *copy = copy_pcurve(&pc);
        if (!copy) return nullptr;
        if (!unturned) transform_pcurve(turn[t], &copy);
        // Done after the turn, so that the origin is the turned first control point.
        rebase_pcurve_origin(copy);
        // The closed major sweep keeps its last copy as it is.
        if (closed && kind == SWEEP_MAJOR && t == S - 1) return copy;
        Gco_conic *arc = nullptr;
        // A pcurve that is an arc within the tolerance is replaced by a conic. The type changes
        // with it, because the caller files the record under that type.
        if (simplify_pcurve_to_arc(copy, edge_uv::model_tol(0.001), &arc) == 0 && arc) {
            free_if_made(&copy, free_pcurve);
            *type = GCO_CONIC;
            return arc;
        }
        return copy;
    }
    default: break;
    }
    print_progress_error("Unsupported curve type %d\n", *type);
    return nullptr;
}

// Each edge lists the face after it in the direction of the turn, then the face before it, and
// names the curve record NE places further on.
int Revolve::edges(Primitive_records &out)
{
    const double *C = p->axis_point, *A = p->axis_direction;
    // Written row by row, so x, y and the axis form the columns.
    const double orient[9] = {x[0], y[0], A[0], x[1], y[1], A[1], x[2], y[2], A[2]};
    for (int t = 0; t < S; ++t) {
        // Faces on the two sides of station t.
        const int before = partial() ? (t == 0 ? -1 : t - 1) : (t + spans - 1) % spans;
        // -1 stands for the open side of a partial sweep, where a cap takes the place of a span.
        // In a full turn station 0 has span 0 after it and span 1 before it.
        const int after = partial() ? (t == S - 1 ? -1 : t) : t;
        // i selects a curve's wall, or with -1 the sector at the given end. A negative span arises
        // only at the first or last station, so testing t == 0 is enough to choose the cap.
        auto side_face = [&](int span, int i, int end) {
            if (span >= 0) return i >= 0 ? curve_face[span * a + i] : end_face_of(*this, end, span);
            return cap_face[t == 0 ? 0 : 1];
        };
        for (int i = 0; i < a; ++i) {
            const int id = copy_edge(i, t);
            const int faces[2] = {side_face(after, i, 0), side_face(before, i, 0)};
            const int verts[2] = {vertex(i, t), vertex(closed ? point_of_curve_end(i) : i + 1, t)};
            int type = 0;
            // turned_copy may change type, so it must run before the curve is stored.
            void *curve = turned_copy(i, t, &type);
            // An edge without a curve (an unsupported profile curve) ends the
            // build as a failed record does: the caller rejects -1, where a
            // record without geometry would reach the check and the writer.
            if (!out.put(id, GCO_EDGE, create_edge(GCO_CREATE_EDGE, id + NE, 2, faces, verts)) ||
                !out.put(id + NE, type, curve)) {
                // If storing the edge fails, the curve has not yet passed to out and would leak
                // without this.
                free_curve_data(type, &curve);
                return -1;
            }
        }
        if (open_partial())
            for (int e = 0; e < 2; ++e) {
                if (!(e == 0 ? k0 : k1)) continue;
                const int id = radial_edge(e, t), j = e == 0 ? 0 : a;
                const int faces[2] = {side_face(after, -1, e), side_face(before, -1, e)};
                const int verts[2] = {foot_vertex(e), vertex(j, t)};
                double line[6];
                // The foot is on the axis and is the same at every station; only the outer end of
                // the radial is turned.
                const double *foot = e == 0 ? F0 : Fa;
                for (int k = 0; k < 3; ++k) line[k] = foot[k];
                for (int k = 0; k < 3; ++k) line[3 + k] = placed[t][3 * j + k];
                if (!out.put(id, GCO_EDGE, create_edge(GCO_CREATE_EDGE, id + NE, 2, faces, verts)) ||
                    !out.put(id + NE, GCO_STRING, create_line_string(line)))
                    return -1;
            }
        // The last station of a partial sweep starts no span and has no arcs.
        if (t >= spans) continue;
        for (int j = 0; j < npoints; ++j) {
            if (on_axis(j)) continue;
            const int id = arc_edge(j, t);
            // An arc separates the walls of the two curves meeting at its point. At the ends of an
            // open profile one of them is missing and the disc or sector takes its place.
            const int prev_curve = j > 0 ? j - 1 : (closed ? a - 1 : -1);
            const int next_curve = j < a ? j : -1;
            const int faces[2] = {next_curve >= 0 ? curve_face[t * a + next_curve] : end_face_of(*this, 1, t),
                                  prev_curve >= 0 ? curve_face[t * a + prev_curve] : end_face_of(*this, 0, t)};
            const int verts[2] = {vertex(j, t), vertex(j, next_station(t))};
            double d[3], along, radius;
            // The arc's centre is the point's foot on the axis and its radius the distance between
            // them. With C = (0, 0, 5), A = z and a point (3, 0, 7), along is 2, the foot (0, 0,
            // 7) and the radius 3.
            vec3_sub(&P[3 * j], C, d);
            vec3_dot(d, A, &along);
            double foot[3];
            for (int k = 0; k < 3; ++k) foot[k] = C[k] + along * A[k];
            vec3_distance(&P[3 * j], foot, &radius);
            double vertex_in_frame[3];
            // These are the centre's coordinates in the frame x, y, A: those of C, with the
            // distance along the axis added to the third. In the example above the third is 5 + 2
            // = 7.
            vec3_dot(C, x, &vertex_in_frame[0]);
            vec3_dot(C, y, &vertex_in_frame[1]);
            vec3_dot(C, A, &vertex_in_frame[2]);
            vertex_in_frame[2] += along;
            if (!out.put(id, GCO_EDGE, create_edge(GCO_CREATE_EDGE, id + NE, 2, faces, verts)) ||
                !out.put(id + NE, GCO_CONIC, create_arc(vertex_in_frame, radius, span_from[t], span_to[t], orient)))
                return -1;
        }
    }
    if (open_partial()) {
        const int id = axis_edge();
        const int faces[2] = {cap_face[0], cap_face[1]};
        // Where an end lies on the axis there is no foot vertex, and the pole itself bounds the
        // edge.
        const int verts[2] = {k1 ? foot_vertex(1) : vertex(a, 0), k0 ? foot_vertex(0) : vertex(0, 0)};
        const double line[6] = {Fa[0], Fa[1], Fa[2], F0[0], F0[1], F0[2]};
        if (!out.put(id, GCO_EDGE, create_edge(GCO_CREATE_EDGE, id + NE, 2, faces, verts)) ||
            !out.put(id + NE, GCO_STRING, create_line_string(line)))
            return -1;
    }
    return 0;
}

// The edge lists must mirror the vertex pairs given in edges(): an edge that names a vertex has to
// appear in that vertex's list.
int Revolve::vertices(Primitive_records &out)
{
    for (int t = 0; t < S; ++t)
        for (int j = 0; j < npoints; ++j) {
            // A pole is one vertex shared by all stations, made at the first.
            if (t > 0 && on_axis(j)) continue;
            std::vector<int> edges;
            if (on_axis(j)) {
                // A pole touches one profile curve, whose copies from all stations meet there,
                // joined by the axis edge in a partial sweep.
                const int i = j == 0 ? 0 : a - 1;
                for (int st = 0; st < S; ++st) edges.push_back(copy_edge(i, st));
                if (partial()) edges.push_back(axis_edge());
            } else {
                const int prev_curve = j > 0 ? j - 1 : (closed ? a - 1 : -1);
                const int next_curve = j < a ? j : -1;
                // At the end of an open profile the radial replaces the missing curve; a full turn
                // has no radials, so its vertex simply has one edge less.
                if (prev_curve >= 0) edges.push_back(copy_edge(prev_curve, t));
                else if (partial()) edges.push_back(radial_edge(0, t));
                if (next_curve >= 0) edges.push_back(copy_edge(next_curve, t));
                else if (partial()) edges.push_back(radial_edge(1, t));
                // Station 0 of a full turn is reached by the arc of span 1, that of a partial
                // sweep by none. An inner profile point at the middle station of a major sweep has
                // two curve copies and two arcs, four edges in all.
                const int arriving = partial() ? t - 1 : (t + spans - 1) % spans;
                if (arriving >= 0) edges.push_back(arc_edge(j, arriving));
                if (!partial() || t < spans) edges.push_back(arc_edge(j, t));
            }
            double point[3];
            for (int k = 0; k < 3; ++k) point[k] = placed[t][3 * j + k];
            // The snapped profile point is used directly, so that a pole coincides exactly with
            // the end of the axis edge.
            if (on_axis(j))
                for (int k = 0; k < 3; ++k) point[k] = P[3 * j + k];
            const int id = vertex(j, t);
            if (!out.put(id, GCO_VERTEX,
                         create_vertex(GCO_CREATE_VERTEX, point, 0, static_cast<int>(edges.size()), edges.data())))
                return -1;
        }
    if (open_partial())
        for (int e = 0; e < 2; ++e) {
            if (!(e == 0 ? k0 : k1)) continue;
            std::vector<int> edges;
            // A foot joins its radials from all stations and the axis edge: three edges in a minor
            // sweep, four in a major one.
            for (int t = 0; t < S; ++t) edges.push_back(radial_edge(e, t));
            edges.push_back(axis_edge());
            if (!out.put(foot_vertex(e), GCO_VERTEX,
                         create_vertex(GCO_CREATE_VERTEX, e == 0 ? F0 : Fa, 0, static_cast<int>(edges.size()),
                                       edges.data())))
                return -1;
        }
    return 0;
}

// ---- the builders' steps -------------------------------------------------------------------------
// The six builders differ only in what prepare() and layout() set up for
// their profile and sweep; each names its face-set, edge and vertex step.

using Revolve_step = int (*)(Revolve &, Primitive_records &);
// run_revolve calls the three in this order and stops at the first that returns nonzero.
struct Revolve_steps {
    Revolve_step faces, edges, vertices;
};

// All eighteen steps forward to the same three methods; the differences between the builders are
// already in rv when they run.
int build_faces_closed_full(Revolve &rv, Primitive_records &out) { return rv.faces(out); }
int build_edges_closed_full(Revolve &rv, Primitive_records &out) { return rv.edges(out); }
int build_vertices_closed_full(Revolve &rv, Primitive_records &out) { return rv.vertices(out); }
int build_faces_closed_major(Revolve &rv, Primitive_records &out) { return rv.faces(out); }
int build_edges_closed_major(Revolve &rv, Primitive_records &out) { return rv.edges(out); }
int build_vertices_closed_major(Revolve &rv, Primitive_records &out) { return rv.vertices(out); }
int build_faces_closed_minor(Revolve &rv, Primitive_records &out) { return rv.faces(out); }
int build_edges_closed_minor(Revolve &rv, Primitive_records &out) { return rv.edges(out); }
int build_vertices_closed_minor(Revolve &rv, Primitive_records &out) { return rv.vertices(out); }
int build_faces_open_full(Revolve &rv, Primitive_records &out) { return rv.faces(out); }
int build_edges_open_full(Revolve &rv, Primitive_records &out) { return rv.edges(out); }
int build_vertices_open_full(Revolve &rv, Primitive_records &out) { return rv.vertices(out); }
int build_faces_open_major(Revolve &rv, Primitive_records &out) { return rv.faces(out); }
int build_edges_open_major(Revolve &rv, Primitive_records &out) { return rv.edges(out); }
int build_vertices_open_major(Revolve &rv, Primitive_records &out) { return rv.vertices(out); }
int build_faces_open_minor(Revolve &rv, Primitive_records &out) { return rv.faces(out); }
int build_edges_open_minor(Revolve &rv, Primitive_records &out) { return rv.edges(out); }
int build_vertices_open_minor(Revolve &rv, Primitive_records &out) { return rv.vertices(out); }

// Preparation, the result array and headers, the solid, then the builder's
// faces (with their surfaces), edges (with their curves) and vertices.
int run_revolve(const Gco_data &record, Gco_data *gco_data, Sweep_kind kind, bool closed, const Revolve_steps &steps,
                Gco_data **out_entities, int *out_count)
{
    *out_entities = nullptr;
    *out_count = 0;
    // Nothing is tested on this path to the curves, so the caller must have made the checks found
    // in prswp_to_brep.
    const Gco_prswp *p = static_cast<const Gco_prswp *>(static_cast<const Gco_psol *>(record.entity)->data);
    const Gco_cont_dom *domain = p->contour->solutions[0]->domains[0];
    // The member order of Revolve decides what each value means here.
    Revolve rv{p, gco_data, domain->ids, domain->count, closed, kind};
    if (!rv.prepare()) return -1;
    rv.layout();
    Primitive_records out;
    // The solid carries the primitive's id (plus the solution's index, 0,
    // for a closed profile).
    if (out.allocate(record, rv.N, record.he_id) != 0) return -1;
    // Faces fill the even ids from 2 up to E0 - 1: with E0 = 17 there are 8, numbered 2 to 16.
    const int nfaces = (rv.E0 - 1) / 2;
    std::vector<int> face_ids(nfaces);
    for (int k = 0; k < nfaces; ++k) face_ids[k] = 2 * k + 2;
    // All faces form a single shell. Their ids can be listed before the faces exist because
    // layout() has fixed them.
    if (!out.put(0, GCO_BSOLID, create_bsolid(GCO_CREATE_BSOLID, 0, 1, &nfaces, face_ids.data()))) return -1;
    if (steps.faces(rv, out) != 0 || steps.edges(rv, out) != 0 || steps.vertices(rv, out) != 0) return -1;
    // Reached only when every step succeeded; on the earlier returns out frees whatever was built
    // and the caller keeps null and 0.
    out.hand_out(out_entities, out_count);
    return 0;
}

}  // namespace

// The entry points take sweep kind and closedness from their name and do not compare them with the
// record, so the caller must have chosen to match.
int revolve_closed_full(Gco_data record, Gco_data *gco_data, Gco_data **out_entities, int *out_count)
{
    const Revolve_steps steps{build_faces_closed_full, build_edges_closed_full, build_vertices_closed_full};
    return run_revolve(record, gco_data, SWEEP_FULL, true, steps, out_entities, out_count);
}

int revolve_closed_major(Gco_data record, Gco_data *gco_data, Gco_data **out_entities, int *out_count)
{
    const Revolve_steps steps{build_faces_closed_major, build_edges_closed_major, build_vertices_closed_major};
    return run_revolve(record, gco_data, SWEEP_MAJOR, true, steps, out_entities, out_count);
}

int revolve_closed_minor(Gco_data record, Gco_data *gco_data, Gco_data **out_entities, int *out_count)
{
    const Revolve_steps steps{build_faces_closed_minor, build_edges_closed_minor, build_vertices_closed_minor};
    return run_revolve(record, gco_data, SWEEP_MINOR, true, steps, out_entities, out_count);
}

// The open variants leave k0 and k1 to prepare(), so one entry point serves profiles with none,
// one or both ends on the axis.
int revolve_open_full(Gco_data record, Gco_data *gco_data, Gco_data **out_entities, int *out_count)
{
    const Revolve_steps steps{build_faces_open_full, build_edges_open_full, build_vertices_open_full};
    return run_revolve(record, gco_data, SWEEP_FULL, false, steps, out_entities, out_count);
}

int revolve_open_major(Gco_data record, Gco_data *gco_data, Gco_data **out_entities, int *out_count)
{
    const Revolve_steps steps{build_faces_open_major, build_edges_open_major, build_vertices_open_major};
    return run_revolve(record, gco_data, SWEEP_MAJOR, false, steps, out_entities, out_count);
}

int revolve_open_minor(Gco_data record, Gco_data *gco_data, Gco_data **out_entities, int *out_count)
{
    const Revolve_steps steps{build_faces_open_minor, build_edges_open_minor, build_vertices_open_minor};
    return run_revolve(record, gco_data, SWEEP_MINOR, false, steps, out_entities, out_count);
}

// A sweep within 0.01 radian of 2 PI counts as full: 6.28 does, while 6.27 is 0.013 short and is
// major. Exactly PI is still minor, since one face may span half a turn.
int choose_revolve_builder(double start_angle, double end_angle)
{
    const double sweep = end_angle - start_angle;
    if (std::fabs(sweep - 2.0 * PI) < 0.01) return SWEEP_FULL;
    return sweep > PI ? SWEEP_MAJOR : SWEEP_MINOR;
}

// Returns -1 for a record of the wrong kind or a profile without curves, and 0 with a null array
// when there is no contour to turn. A caller has to look at *out_count as well as the status.
int prswp_to_brep(Gco_data record, Gco_data *gco_data, Gco_data **out_entities, int *out_count)
{
    *out_entities = nullptr;
    *out_count = 0;
    const Gco_psol *psol = static_cast<const Gco_psol *>(record.entity);
    if (!gco_data || !psol || psol->kind != PSOL_VASE || !psol->data) return -1;
    const Gco_prswp *p = static_cast<const Gco_prswp *>(psol->data);
    // Nothing to turn: an empty result, not a failure.
    if (!p->contour || p->contour->count < 1 || !p->contour->solutions || !p->contour->solutions[0]) return 0;
    const Gco_cont_sol *solution = p->contour->solutions[0];
    // Only a solution with exactly one domain is built; any other count gives the empty result
    // too.
    if (solution->count != 1 || !solution->domains || !solution->domains[0]) return 0;
    // A profile needs at least one curve.
    if (solution->domains[0]->count < 1 || !solution->domains[0]->ids) return -1;
    // A positive flag marks a closed profile, which has no ends to test against the axis.
    const bool closed = solution->flag > 0;
    switch (choose_revolve_builder(p->param1.value, p->param2.value)) {
    case SWEEP_FULL:
        return closed ? revolve_closed_full(record, gco_data, out_entities, out_count)
                      : revolve_open_full(record, gco_data, out_entities, out_count);
    case SWEEP_MAJOR:
        return closed ? revolve_closed_major(record, gco_data, out_entities, out_count)
                      : revolve_open_major(record, gco_data, out_entities, out_count);
    default:
        return closed ? revolve_closed_minor(record, gco_data, out_entities, out_count)
                      : revolve_open_minor(record, gco_data, out_entities, out_count);
    }
}
