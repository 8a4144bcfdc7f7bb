// The quality report of the analyse option: every brep and open solid of
// the block is checked for topology, measured for gaps and face shapes, and
// reported with the numbered "#AMSG" lines, per solid and for the whole
// part, followed by a check of the model's B-spline curves for hooked ends.
#include "brep/analysis.h"
#include "brep/face_edge.h"
#include "brep/face_edge_internal.h"
#include "brep/solid_checks.h"
#include "gco/attributes.h"
#include "gco/gco.h"
#include "gco/vector.h"
#include "geometry/surface_query.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Findings of one solid. analyse_solids makes a fresh one for each solid, the face checks add to
// it and print_solid_summary prints it. Each band array is raised together with the count before
// it, so its four entries add up to that count; print_bands relies on this.
struct Solid_counts {
    int edge_gaps = 0, vertex_gaps = 0;
    // Bands are indexed by band_of: 0 holds the smallest values, 3 those nearest the reporting
    // limit.
    int angles = 0, angle_bands[4] = {0, 0, 0, 0};
    int slivers = 0, sliver_bands[4] = {0, 0, 0, 0};
    // Findings rather than faces: one face can add to self_intersecting or pinched from more than
    // one attribute, and to spikes once per slot.
    int self_intersecting = 0, pinched = 0, spikes = 0;
    int small_edges = 0, edge_bands[4] = {0, 0, 0, 0};
    // The first two count joints between neighbouring loop slots, wrongly_oriented counts faces.
    int connectivity = 0, double_edges = 0, wrongly_oriented = 0;
};

// Sums over all solids, added up by print_solid_summary and printed once by print_part_summary.
// The bands and the double edges are reported per solid only and have no sum here.
struct Part_totals {
    int slivers = 0, self_intersecting = 0, small_edges = 0, angles = 0, pinched = 0, spikes = 0;
    int connectivity = 0, edge_gaps = 0, vertex_gaps = 0, wrongly_oriented = 0;
    // rebuildable_bodies is a subset of bad_bodies, so it can't be the greater of the two.
    int bad_bodies = 0, rebuildable_bodies = 0;
};

// The common gate to the records: it gives the record only if it is in use, has a header and an
// entity, and is of the wanted type. Everything else comes back as null, so callers need one test
// instead of five.
Gco_data *live_record(Gco_data *gco_data, int id, int type)
{
    // Only the lower end is checked, because the length of the array isn't known here. A caller
    // with an id that may be too large has to compare it with num_ents first, as analyse_solids
    // does for face ids.
    if (id < 0) return nullptr;
    Gco_data *r = &gco_data[id];
    if (r->he_id < 0 || !r->header || !r->entity || r->header->entity_type != type) return nullptr;
    return r;
}

// The cast is unchecked: T has to be the struct that belongs to the type code, or the entity is
// read with the wrong layout.
template <typename T>
T *entity_of(Gco_data *gco_data, int id, int type)
{
    Gco_data *r = live_record(gco_data, id, type);
    return r ? static_cast<T *>(r->entity) : nullptr;
}

// Gives 0 for a face without an edge list, so the slot loops end at once and never touch the null
// edgeptr.
int slot_count(const Gco_face *face)
{
    return face->edgeptr ? face_edge::total_slots(face) : 0;
}

// An id that is no live vertex gives the origin, so the messages can print three coordinates
// without a test; a printed 0,0,0 may thus mean a missing vertex. The pointer leads into the
// vertex itself and must not outlive it.
const double *vertex_position(Gco_data *gco_data, int id)
{
    static const double origin[3] = {0, 0, 0};
    const Gco_vertex *v = entity_of<Gco_vertex>(gco_data, id, GCO_VERTEX);
    return v ? v->org : origin;
}

// 1 missing, 0 read, -1 there but not readable as count values of the kind.
int read_doubles(Gco_data *gco_data, int id, int code, int count, double *values)
{
    // The callers stay silent on 1, since an attribute that was not stored is no finding, and
    // print an "#AMSG01" error line on -1.
    int position = -1;
    if (find_attribute(gco_data, id, code, &position) != 0) return 1;
    int c = 0, kind = 0, stored = 0;
    // Kind and count are compared before the values are fetched, so an attribute of another size
    // is refused rather than read into the caller's array.
    if (get_attribute_info(gco_data, id, position, &c, &kind, &stored) != 0 || kind != 'd' || stored != count)
        return -1;
    int n = count;
    // n goes in as the room in values and is compared again afterwards, so a short read counts as
    // unreadable.
    return get_double_attribute_values(gco_data, id, position, &n, values) == 0 && n == count ? 0 : -1;
}

// The same three results as read_doubles, for an attribute that holds exactly one integer.
int read_int(Gco_data *gco_data, int id, int code, int *value)
{
    int position = -1;
    if (find_attribute(gco_data, id, code, &position) != 0) return 1;
    int c = 0, kind = 0, stored = 0;
    if (get_attribute_info(gco_data, id, position, &c, &kind, &stored) != 0 || kind != 'i' || stored != 1) return -1;
    int n = 1;
    return get_int_attribute_values(gco_data, id, position, &n, value) == 0 && n == 1 ? 0 : -1;
}

// The three limits must ascend, and each is the open upper end of its band. With limits 0.005,
// 0.05 and 0.5, a value of 0.02 fails the first test and passes the second, giving band 1; exactly
// 0.05 belongs to band 2, and 0.5 or more to band 3.
int band_of(double x, const double *limits)
{
    for (int b = 0; b < 3; ++b)
        if (x < limits[b]) return b;
    return 3;
}

// faceid is one flat list, shell after shell, so k runs on across the shells. With nfaces of 6 and
// 2, entries 0 to 5 belong to the first shell and 6 and 7 to the second. The ids are passed on
// unchecked; the callers test their range.
void faces_of_solid(const Gco_brep *b, std::vector<int> &faces)
{
    // Cleared before the early return, so a brep without shells or faces leaves an empty list and
    // not the faces of the solid before.
    faces.clear();
    if (b->nshells <= 0 || !b->nfaces || !b->faceid) return;
    int k = 0;
    for (int s = 0; s < b->nshells; ++s)
        for (int j = 0; j < b->nfaces[s]; ++j) faces.push_back(b->faceid[k++]);
}

// ---- checks of one face ----------------------------------------------------------------------------------------

void check_edge_gaps(Gco_data *gco_data, int face_id, const Gco_face *face, double tol, Solid_counts &c)
{
    // All slots of all loops are walked in one run; the loop a slot belongs to doesn't matter for
    // gaps.
    const int total = slot_count(face);
    for (int s = 0; s < total; ++s) {
        const int id = face->edgeptr[s];
        const Gco_edge *e = id > 0 ? entity_of<Gco_edge>(gco_data, id, GCO_EDGE) : nullptr;
        // An edge between two faces is met from both of them. Only the face it names first reports
        // it, which keeps the second face from repeating the lines and the count.
        if (!e || e->faceid[0] != face_id) continue;
        // gapped asks for the description of the edge further down, while counted keeps an edge
        // that exceeds both tolerances at one edge gap.
        bool gapped = false, counted = false;
        double value = 0.0;
        int status = read_doubles(gco_data, id, EDGE_TOL, 1, &value);
        if (status < 0) {
            print_progress_info("#AMSG01 Edge %d edge tol value - ERROR\n", id);
        } else if (status == 0 && value > tol) {
            if (e->nface < 2)
                print_progress_info("#AMSG02 Edge %d face %d edge to surface tol (gap) %f\n", id, e->faceid[0], value);
            else
                print_progress_info("#AMSG02 Edge %d faces %d %d edge to surface tol (gap) %f\n", id, e->faceid[0],
                                    e->faceid[1], value);
            ++c.edge_gaps;
            gapped = counted = true;
        }
        status = read_doubles(gco_data, id, FACE_EDGE_TOL, 1, &value);
        if (status < 0) {
            print_progress_info("#AMSG01 Edge %d face edge tol value - ERROR\n", id);
        } else if (status == 0 && value > tol) {
            print_progress_info("#AMSG02 Edge %d face %d to face %d edge tol (gap) %f\n", id, e->faceid[0],
                                e->faceid[1], value);
            gapped = true;
            if (e->nface < 2 && !counted) ++c.edge_gaps;
        }
        if (gapped) {
            int k = -1;
            // A missing or unreadable type becomes -1, which matches none of the ranges below, so
            // only the end points are printed.
            if (read_int(gco_data, id, EDGE_TYPE_AND_FORM, &k) != 0) k = -1;
            // The partially parallel codes are the parallel ones moved up by 100. Taking the 100
            // off lets both share the decoding below: 255 becomes 155 and is then read like any
            // other two-face code.
            if (k >= 200 && k <= 999) {
                print_progress_info("#AMSG02 Edge %d is partially parallel edge for faces\n", id);
                k -= 100;
            } else if (k >= 100 && k <= 199) {
                print_progress_info("#AMSG02 Edge %d is parallel edge for faces\n", id);
            }
            if (k == 1) print_progress_info("#AMSG02 Edge %d is intersecting edge for faces\n", id);
            else if (k == 100) print_progress_info("#AMSG02 Edge %d is general curve for both faces\n", id);
            else if (k == 1000) print_progress_info("#AMSG02 Edge %d is general curve on a single face\n", id);
            else if (k >= 1001 && k <= 1004) print_progress_info("#AMSG02 Edge %d is boundary curve on a single face\n", id);
            else if (k >= 1005) print_progress_info("#AMSG02 Edge %d is isoparametric curve on a single face\n", id);
            // For two faces the part above 100 carries a tens figure for the first face and a
            // units digit for the second.
            if (k >= 101 && k <= 999) {
                // A code of 123 gives q = 2 and r = 3, both from 1 to 4, so the edge is a boundary
                // curve of both surfaces. A code of 155 gives 5 and 5, an isoparametric curve on
                // both.
                const int q = (k - 100) / 10, r = (k - 100) % 10;
                // 1 to 4 stand for a surface boundary, 5 and more for an isoparametric curve, and
                // 0 gives no line for that face.
                const bool qb = q >= 1 && q <= 4, rb = r >= 1 && r <= 4;
                if (qb && rb) {
                    print_progress_info("#AMSG02 Edge %d is surface boundary curve for both faces\n", id);
                } else if (qb) {
                    print_progress_info("#AMSG02 Edge %d is surface boundary curve for face %d\n", id, e->faceid[0]);
                } else if (rb) {
                    // Boundaries are tested before isoparametric curves, so a code of 152 (q = 5,
                    // r = 2) prints only the boundary line of the second face.
                    print_progress_info("#AMSG02 Edge %d is surface boundary curve for face %d\n", id, e->faceid[1]);
                } else if (q >= 5) {
                    print_progress_info("#AMSG02 Edge %d is isoparametric curve for face %d\n", id, e->faceid[0]);
                    if (r >= 5) print_progress_info("#AMSG02        and isoparametric curve for face %d\n", e->faceid[1]);
                } else if (r >= 5) {
                    print_progress_info("#AMSG02 Edge %d is isoparametric curve for face %d\n", id, e->faceid[1]);
                }
            }
            const double *a = vertex_position(gco_data, e->vertid[0]);
            const double *b = vertex_position(gco_data, e->vertid[1]);
            print_progress_info("#AMSG02 Edge %d ends at %.3f,%.3f,%.3f :", id, a[0], a[1], a[2]);
            print_progress_info(" %.3f,%.3f,%.3f\n", b[0], b[1], b[2]);
        }
        for (int j = 0; j < 2; ++j) {
            const int vid = e->vertid[j];
            // A closed edge names its one vertex twice; it is one vertex gap.
            if (j == 1 && vid == e->vertid[0]) break;
            const Gco_vertex *v = entity_of<Gco_vertex>(gco_data, vid, GCO_VERTEX);
            // A vertex is shared by several edges. Only the edge at the head of its edgelist
            // reports it, so the other edges don't count the same gap again.
            if (!v || v->ncurves < 1 || !v->edgelist || v->edgelist[0] != id) continue;
            status = read_doubles(gco_data, vid, VERTEX_TOL, 1, &value);
            if (status < 0) {
                print_progress_info("#AMSG01 Vertex %d edge %d face %d vertex tol value - ERROR\n", vid, id, face_id);
            } else if (status == 0 && value > tol) {
                print_progress_info("#AMSG02 Vertex %d tolerance (gap) %f\n", vid, value);
                print_progress_info("#AMSG02 Vertex position %.3f,%.3f,%.3f\n", v->org[0], v->org[1], v->org[2]);
                ++c.vertex_gaps;
            }
        }
    }
}

// Turns the measurements stored as attributes on the face and its edges into message lines and
// counts; orientation and loop joints are worked out on the spot. face_id must be a live face
// within the block, as the lookup is used without a test; analyse_solids has made sure of that.
void check_face_shapes(GCO_block_struct *block, int face_id, double tol, Solid_counts &c)
{
    Gco_data *gco_data = block->gco_data;
    const Gco_face *face = entity_of<Gco_face>(gco_data, face_id, GCO_FACE);
    const int total = slot_count(face);
    // One buffer for both attributes that hold a value per slot, the corner angles and the
    // edge-edge widths; its index is the index into edgeptr.
    std::vector<double> values(total > 0 ? total : 1);

    // Corner angles.
    int position = -1, code = 0, kind = 0, stored = 0;
    // Only an attribute that exists is renewed; a face that was never measured gets no angles
    // here. Without the renewal read_doubles would refuse the old count and the face would end in
    // an error line instead of its angles.
    if (total > 0 && find_attribute(gco_data, face_id, FACE_EDGE_ANGLES, &position) == 0 &&
        get_attribute_info(gco_data, face_id, position, &code, &kind, &stored) == 0 && stored != total) {
        // The face changed since the angles were measured.
        compute_face_edge_angles(gco_data, face_id, tol, values.data());
        // The attribute has to get its new length before the new values can be stored in it.
        if (resize_attribute_values(gco_data, face_id, position, total, 'd') == 0)
            set_double_attribute_values(gco_data, face_id, position, total, values.data());
    }
    // A face without slots is treated like one without the attribute, so it passes silently.
    int status = total > 0 ? read_doubles(gco_data, face_id, FACE_EDGE_ANGLES, total, values.data()) : 1;
    if (status < 0) {
        print_progress_info("#AMSG01 Face %d edge angle values - ERROR\n", face_id);
    } else if (status == 0) {
        // Band limits in degrees; print_solid_summary names the same figures in its own table, so
        // the two must change together.
        static const double limits[3] = {0.005, 0.05, 0.5};
        for (int s = 0; s < total; ++s) {
            const int id = face->edgeptr[s];
            const Gco_edge *e = id > 0 ? entity_of<Gco_edge>(gco_data, id, GCO_EDGE) : nullptr;
            if (!e) continue;
            // The stored angles are in radians. A slot whose angle could not be measured holds a
            // full turn, about 360 degrees, and so never gets below the limit.
            const double degrees = values[s] * 180.0 / 3.14159;
            // Written as a negated comparison so that a NaN is dropped too instead of being
            // reported as a small angle.
            if (!(degrees < 5.0)) continue;
            print_progress_info("#AMSG03 Face %d edge %d has angle value %f degrees\n", face_id, id, degrees);
            // The angle belongs to the corner where the loop enters the edge. That is vertid[0]
            // when the loop follows the edge, and vertid[1] when it runs the edge backwards.
            const double *p = vertex_position(gco_data, face->direction && face->direction[s] > 0 ? e->vertid[0]
                                                                                                  : e->vertid[1]);
            print_progress_info("#AMSG03     at vertex position %.4f, %.4f, %.4f\n", p[0], p[1], p[2]);
            ++c.angles;
            ++c.angle_bands[band_of(degrees, limits)];
        }
    }
    // Each band is a tenth of the next: a tolerance of 0.01 gives 0.00001, 0.0001 and 0.001.
    // Sliver widths and small edges share them, and the lengths table in print_solid_summary must
    // hold the same steps.
    const double length_limits[3] = {0.001 * tol, 0.01 * tol, 0.1 * tol};

    // Sliver width.
    double w = 0.0;
    // The upper end has 0.1 percent of slack: at a tolerance of 0.01 a width of 0.010005 is still
    // a sliver and falls into the last band. Widths of 1e-8 of the tolerance or less are left out
    // as zero.
    status = read_doubles(gco_data, face_id, FACE_SLIVER_WIDTH, 1, &w);
    if (status < 0) {
        print_progress_info("#AMSG01 Face %d sliver width value - ERROR\n", face_id);
    } else if (status == 0 && tol * 1e-8 < w && w < tol * 1.001) {
        print_progress_info("#AMSG04 Face %d has sliver width value %f\n", face_id, w);
        print_face_edge_points(gco_data, face_id, 5, tol, "#AMSG04         ");
        ++c.slivers;
        ++c.sliver_bands[band_of(w, length_limits)];
    }

    // Self-intersection and minimum width.
    double v[9];
    // There is no threshold here: that the attribute exists is already the finding. Values 2 to 4
    // are the place of the intersection.
    status = read_doubles(gco_data, face_id, FACE_SELF_INTERSECT, 5, v);
    if (status < 0) {
        print_progress_info("#AMSG01 Face %d self intersect values - ERROR\n", face_id);
    } else if (status == 0) {
        print_progress_info("#AMSG05 Pinched face %d has self intersect at %.4f, %.4f, %.4f\n", face_id, v[2], v[3],
                            v[4]);
        ++c.self_intersecting;
    }
    // Value 2 is the width and values 3 to 5 are the place where it was found.
    status = read_doubles(gco_data, face_id, FACE_MIN_WIDTH, 9, v);
    if (status < 0) {
        print_progress_info("#AMSG01 Face %d minimum width values - ERROR\n", face_id);
    } else if (status == 0) {
        // A width this close to zero means that the boundary touches itself, so it counts as a
        // self-intersection and not as a narrow place. At a tolerance of 0.01 the border lies at
        // 1e-7.
        if (v[2] < tol * 1e-5) {
            print_progress_info("#AMSG05 Pinched face %d has self intersect at %.4f, %.4f, %.4f\n", face_id, v[3],
                                v[4], v[5]);
            ++c.self_intersecting;
        } else {
            print_progress_info("#AMSG06 Pinched face %d has minimum width %f\n", face_id, v[2]);
            print_progress_info("#AMSG06                 at %.4f, %.4f, %.4f\n", v[3], v[4], v[5]);
            ++c.pinched;
        }
    }
    status = read_doubles(gco_data, face_id, FACE_SPLIT_DOMAINS, 3, v);
    if (status < 0) {
        print_progress_info("#AMSG01 Face %d split domain values - ERROR\n", face_id);
    } else if (status == 0 && v[2] >= 0.0 && v[2] < block->num_ents) {
        // The third value is a vertex id kept as a double. Its range is tested before the cast,
        // because converting a double that doesn't fit an int is undefined, and because entity_of
        // has no upper check of its own.
        const int vid = static_cast<int>(v[2]);
        if (const Gco_vertex *vx = entity_of<Gco_vertex>(gco_data, vid, GCO_VERTEX)) {
            print_progress_info("#AMSG06 Split domain face %d has self intersect at %.4f, %.4f, %.4f\n", face_id,
                                vx->org[0], vx->org[1], vx->org[2]);
            ++c.pinched;
        }
    }

    // Spikes.
    status = total > 0 ? read_doubles(gco_data, face_id, FACE_EDGE_EDGE_WIDTH, total, values.data()) : 1;
    if (status < 0) {
        print_progress_info("#AMSG01 Face %d edge-edge width values - ERROR\n", face_id);
    } else if (status == 0) {
        for (int s = 0; s < total; ++s) {
            const int id = face->edgeptr[s];
            if (id <= 0 || !entity_of<Gco_edge>(gco_data, id, GCO_EDGE)) continue;
            // z is a copy of the stored width that can be pushed out of the spike range without
            // changing the attribute values.
            double z = values[s], length = 0.0;
            // Beside a very short edge the width is small merely because the edge is. With a
            // tolerance of 0.01, a width of 0.004 on an edge of length 0.008 is raised to 0.1 and
            // fails the next test; the edge itself is reported under the small edges.
            if (tol * 1e-5 < z && z < tol * 1.01 && read_doubles(gco_data, id, EDGE_CURVE_LENGTH, 1, &length) == 0 &&
                length < tol * 1.01)
                z = 10.0 * tol;   // a short edge is no spike
            // The range is open at both ends: widths near zero are no spikes, and the upper end
            // has one percent of slack. The negation also drops a NaN.
            if (!(tol * 1e-5 < z && z < tol * 1.01)) continue;
            print_progress_info("#AMSG07 Face %d edge %d spike width %f\n", face_id, id, z);
            print_edge_points(gco_data, id, face->direction ? face->direction[s] : 1, 5, tol, "#AMSG07         ");
            ++c.spikes;
        }
    }

    // Small edges.
    for (int s = 0; s < total; ++s) {
        const int id = face->edgeptr[s];
        const Gco_edge *e = id > 0 ? entity_of<Gco_edge>(gco_data, id, GCO_EDGE) : nullptr;
        // As with the gaps, a shared edge is left to the face it names first.
        if (!e || e->faceid[0] != face_id) continue;
        double length = 0.0;
        // An edge whose length was never stored is passed over silently; it isn't measured here.
        status = read_doubles(gco_data, id, EDGE_CURVE_LENGTH, 1, &length);
        if (status < 0) {
            print_progress_info("#AMSG01 Edge %d length value - ERROR\n", id);
        } else if (status == 0 && length < tol) {
            print_progress_info("#AMSG08 Small edge %d curve %d - length %f\n", id, e->curvid, length);
            for (int j = 0; j < 2; ++j) {
                const double *p = vertex_position(gco_data, e->vertid[j]);
                print_progress_info("#AMSG08         %.4f, %.4f, %.4f\n", p[0], p[1], p[2]);
            }
            ++c.small_edges;
            ++c.edge_bands[band_of(length, length_limits)];
        }
    }

    // Orientation, then the loop joints. The area leaves the face as it
    // found it: uv curves it builds for the test are freed again, and a
    // build that fails leaves no failure mark, so the analysis neither adds
    // curves nor makes a writer drop a face it only looked at.
    double area = 0.0;
    // A positive area in the surface's parameters is taken as a boundary that runs the wrong way
    // round. A face whose area can't be computed is not reported, and an area of exactly 0 isn't
    // either.
    if (total > 0 && compute_face_uv_area(block->gco_data, face_id, &area) == 0 && area > 0.0) {
        print_progress_info("#AMSG3  Face %d has incorrect orientation\n", face_id);
        ++c.wrongly_oriented;
    }
    // The routine prints its own lines for each broken joint; here only the number is added, and
    // only if the loops could be walked.
    int broken = 0;
    if (check_face_vertex_connectivity(block, face_id, &broken) == 0) c.connectivity += broken;
    int doubled = 0;
    if (check_face_edge_adjacency(block, face_id, &doubled) == 0) {
        c.double_edges += doubled;
        // One closing line for the face, after the line that the adjacency check has printed for
        // each doubled joint.
        if (doubled > 0) print_progress_info("#AMSG4 Face %d as double edges\n", face_id);
    }
}

// ---- summary blocks ---------------------------------------------------------------------------------------------

struct Band_lines {
    // The formats for one list of bands. The all_ formats take limits only, the count_ formats
    // take the count first; the _first ones take one limit, the _mid ones two. A format with other
    // placeholders would not match the arguments print_bands passes.
    const char *all_first, *all_mid, *count_first, *count_mid;
};

// limits needs five ascending values, with band b lying between limits[b] and limits[b + 1]. If
// one band holds everything its line gives the range only: of 4 edges, bands 4,0,0,0 print one
// line without a number, while 1,3,0,0 print two lines with theirs. total must be above 0, or
// empty bands would compare equal to it; the callers test that.
void print_bands(const int *bands, int total, const double *limits, const Band_lines &l)
{
    for (int b = 0; b < 3; ++b) {
        if (bands[b] == total) {
            if (b == 0) print_progress_info(l.all_first, limits[1]);
            else print_progress_info(l.all_mid, limits[b], limits[b + 1]);
        } else if (bands[b] > 0) {
            if (b == 0) print_progress_info(l.count_first, bands[b], limits[1]);
            else print_progress_info(l.count_mid, bands[b], limits[b], limits[b + 1]);
        }
    }
    // If everything lies in the last band nothing is printed, because the heading above has
    // already said that the values are below the limit.
    if (bands[3] > 0 && bands[3] != total) print_progress_info(l.count_mid, bands[3], limits[3], limits[4]);
}

// One counted line of a summary block, after its blank tag line; nothing
// for a count of 0. value is the tolerance of the formats that show one.
void print_counted(const char *blank, const char *format, int count, double value)
{
    if (count <= 0) return;
    print_progress_info("%s", blank);
    // value is handed over even to formats that show only the count; by the rules of printf a
    // surplus argument is ignored. The count must come first in every format.
    print_progress_info(format, count, value);
}

// The edge and vertex gap lines of a gap block (tag "#AMSG12" or "#AMSG22").
void print_gap_counts(const char *tag, int edge_gaps, int vertex_gaps, double tol)
{
    // A kind without gaps prints nothing, and each line brings its own blank tag line, so the two
    // are independent of each other.
    if (edge_gaps > 0) {
        print_progress_info("%s %5d edge gaps > tolerance (%f) were found\n", tag, edge_gaps, tol);
        print_progress_info("%s\n", tag);
    }
    if (vertex_gaps > 0) {
        print_progress_info("%s %5d vertex gaps > tolerance (%f) were found\n", tag, vertex_gaps, tol);
        print_progress_info("%s\n", tag);
    }
}

// Prints the findings of one solid and adds them to the part totals in the same pass, so it must
// run exactly once per solid; a second call would count its findings twice.
void print_solid_summary(Gco_data *gco_data, int solid_id, double tol, const Solid_counts &c, Part_totals &part)
{
    // Only size and connectivity findings decide this block. Gaps, double edges and orientation
    // have blocks of their own below.
    if (c.slivers == 0 && c.self_intersecting == 0 && c.small_edges == 0 && c.angles == 0 && c.pinched == 0 &&
        c.spikes == 0 && c.connectivity == 0) {
        print_progress_info("#AMSG10 Solid id %d : No entity size exceptions\n", solid_id);
    } else {
        print_progress_info("#AMSG1\n");
        print_progress_info("#AMSG1 ********************************************************************\n");
        print_progress_info("#AMSG1  Entity size exceptions for solid id %d ...\n", solid_id);
        // Entries 1 to 3 repeat the limits by which check_face_shapes sorted the values, and entry
        // 4 is the reporting limit itself.
        const double lengths[5] = {0.0, 0.001 * tol, 0.01 * tol, 0.1 * tol, tol};
        if (c.small_edges > 0) {
            print_progress_info("#AMSG1\n");
            print_progress_info("#AMSG1  %5d Small edges  (length < tolerance %f)\n", c.small_edges, tol);
            print_bands(c.edge_bands, c.small_edges, lengths,
                        {"#AMSG1                     (length < %f)\n", "#AMSG1                     (%f < length < %f)\n",
                         "#AMSG1        %5d edges  (length < %f)\n", "#AMSG1        %5d edges  (%f < length < %f)\n"});
        }
        if (c.slivers > 0) {
            print_progress_info("#AMSG1\n");
            print_progress_info("#AMSG1  %5d Sliver faces (width < tolerance %f)\n", c.slivers, tol);
            print_bands(c.sliver_bands, c.slivers, lengths,
                        {"#AMSG1                     ( width < %f)\n", "#AMSG1                     (%f < width < %f)\n",
                         "#AMSG1        %5d faces  ( width < %f)\n", "#AMSG1        %5d faces  (%f < width < %f)\n"});
        }
        print_counted("#AMSG1\n", "#AMSG1  %5d Pinched faces (gap between unconnected edge points < %f)\n", c.pinched,
                      tol);
        print_counted("#AMSG1\n", "#AMSG1  %5d Self intersecting faces (edge intersections not at vertices )\n",
                      c.self_intersecting, tol);
        print_counted("#AMSG1\n", "#AMSG1  %5d Face spikes (max gap between adjacent face edges < %f)\n", c.spikes, tol);
        print_counted("#AMSG1\n", "#AMSG1  %5d Edge topological connectivity errors\n", c.connectivity, tol);
        if (c.angles > 0) {
            // The middle three are the angle limits of check_face_shapes and 5.0 is its reporting
            // limit.
            static const double degrees[5] = {0.0, 0.005, 0.05, 0.5, 5.0};
            print_progress_info("#AMSG1\n");
            print_progress_info("#AMSG1  %5d Small angles ( angle < %f degrees)\n", c.angles, 5.0);
            print_bands(c.angle_bands, c.angles, degrees,
                        {"#AMSG1                     ( angle < %f degrees)\n",
                         "#AMSG1                     (%f < angle < %f degrees)\n",
                         "#AMSG1        %5d angles ( angle < %f degrees)\n",
                         "#AMSG1        %5d angles (%f < angle < %f degrees)\n"});
        }
        print_progress_info("#AMSG1\n");
        // The row of stars is made by two calls, and the line break comes with the second one;
        // nothing may be printed between them.
        print_progress_info("#AMSG1 *****************************************************************");
        print_progress_info("*****\n#AMSG1\n");
    }
    // Added outside the branches, as a solid without findings just adds zeros.
    part.slivers += c.slivers;
    part.self_intersecting += c.self_intersecting;
    part.small_edges += c.small_edges;
    part.angles += c.angles;
    part.pinched += c.pinched;
    part.spikes += c.spikes;
    part.connectivity += c.connectivity;

    if (c.edge_gaps == 0 && c.vertex_gaps == 0) {
        print_progress_info("#AMSG12 Solid id %d : No body tolerance (gap) size exceptions\n", solid_id);
    } else {
        print_progress_info("#AMSG12\n");
        print_progress_info("#AMSG12 *******************************************************************\n");
        print_progress_info("#AMSG12 Body tolerance (gap) exceptions for solid id %d ...\n", solid_id);
        print_progress_info("#AMSG12\n");
        print_gap_counts("#AMSG12", c.edge_gaps, c.vertex_gaps, tol);
        print_progress_info("#AMSG12 ****************************************************************");
        print_progress_info("*****\n#AMSG12\n");
    }
    part.edge_gaps += c.edge_gaps;
    part.vertex_gaps += c.vertex_gaps;

    if (c.double_edges > 0) {
        print_progress_info("#AMSG53\n");
        print_progress_info("#AMSG53 *******************************************************************\n");
        print_progress_info("#AMSG53\n");
        print_progress_info("#AMSG53  Solid id %d : This solid has %d face double edge conditions\n", solid_id,
                            c.double_edges);
    }
    if (c.wrongly_oriented > 0) {
        print_progress_info("#AMSG13\n");
        print_progress_info("#AMSG13 *******************************************************************\n");
        print_progress_info("#AMSG13\n");
        if (c.wrongly_oriented == 1)
            print_progress_info("#AMSG13  Solid id %d : This solid has 1 incorrectly oriented face\n", solid_id);
        else
            print_progress_info("#AMSG13  Solid id %d : This solid has %d incorrectly oriented faces\n", solid_id,
                                c.wrongly_oriented);
        print_progress_info("#AMSG13\n");
        print_progress_info("#AMSG13 *******************************************************************\n");
        part.wrongly_oriented += c.wrongly_oriented;
    }
    // The record may have been emptied before this call, so the header can be null. Passing the
    // record's own type to entity_of lets closed and open solids through the same lookup.
    const Gco_entity_header *h = gco_data[solid_id].header;
    const Gco_brep *b = h ? entity_of<Gco_brep>(gco_data, solid_id, h->entity_type) : nullptr;
    if (b && b->nshells > 1) {
        print_progress_info("#AMSG14\n");
        print_progress_info("#AMSG14 Solid id %d : This solid has multiple shells or voids\n", solid_id);
        // Starts at 1, as the first shell is taken as the outer one; a further shell that points
        // outwards is what gets the warning. Shells are numbered from 1 in the message, so index 1
        // is printed as shell 2.
        for (int s = 1; s < b->nshells; ++s) {
            int sense = 0;
            // A shell whose direction can't be decided gets no line. Open solids fall under this
            // too, because the check accepts closed solids only.
            if (check_shell_orientation(gco_data, solid_id, s, &sense) == 0 && sense == 1)
                print_progress_info("#AMSG14 Solid id %d : shell %d MAY point outwards (based on simple check)\n",
                                    solid_id, s + 1);
        }
        print_progress_info("#AMSG14\n");
    }
}

// Prints the sums once all solids are through. The blocks share their rows of stars: each ends
// with one, and a later block prints an opening row only if no block stands before it.
void print_part_summary(double tol, const Part_totals &p)
{
    const int size_total = p.small_edges + p.slivers + p.pinched + p.self_intersecting + p.spikes + p.connectivity +
                           p.angles;
    if (size_total > 0) {
        print_progress_info("#AMSG2\n");
        print_progress_info("#AMSG2 **********************************************************");
        print_progress_info("*******\n");
        print_progress_info("#AMSG2 Entity size exceptions for complete part  ...\n");
        print_counted("#AMSG2\n", "#AMSG2 %5d Small edges  (length < %f)\n", p.small_edges, tol);
        print_counted("#AMSG2\n", "#AMSG2 %5d Sliver faces (width < %f)\n", p.slivers, tol);
        print_counted("#AMSG2\n", "#AMSG2 %5d Pinched faces (gap between unconnected edge points < %f)\n", p.pinched,
                      tol);
        print_counted("#AMSG2\n", "#AMSG2 %5d Self intersecting faces (edge intersections not at vertices )\n",
                      p.self_intersecting, tol);
        print_counted("#AMSG2\n", "#AMSG2 %5d Face spikes (max gap between adjacent face edges < %f)\n", p.spikes, tol);
        print_counted("#AMSG2\n", "#AMSG2  %5d Edge topological connectivity errors\n", p.connectivity, tol);
        // This limit is an angle in degrees, not the length tolerance of the other lines.
        print_counted("#AMSG2\n", "#AMSG2 %5d Small angles (angle between adjacent edges of face < %f)\n", p.angles,
                      5.0);
        print_progress_info("#AMSG2 **********************************************************");
        print_progress_info("*******\n#AMSG2\n");
    }
    if (p.edge_gaps != 0 || p.vertex_gaps != 0) {
        print_progress_info("#AMSG22\n");
        // If the size block was printed, its last row of stars already serves as the top of this
        // one.
        if (size_total == 0)
            print_progress_info("#AMSG22 *******************************************************************\n");
        print_progress_info("#AMSG22 Body tolerance (gap) exceptions for complete part...\n");
        print_progress_info("#AMSG22\n");
        print_gap_counts("#AMSG22", p.edge_gaps, p.vertex_gaps, tol);
        print_progress_info("#AMSG22 ****************************************************************");
        print_progress_info("*****\n#AMSG22\n");
    }
    // Tells whether one of the first two blocks was printed, which decides the opening row of the
    // blocks below.
    const bool others = size_total != 0 || p.edge_gaps != 0 || p.vertex_gaps != 0;
    if (p.wrongly_oriented > 0) {
        print_progress_info("#AMSG23\n");
        if (!others) {
            print_progress_info("#AMSG23 *******************************************************************\n");
            print_progress_info("#AMSG23\n");
        }
        if (p.wrongly_oriented == 1)
            print_progress_info("#AMSG23 There was 1 incorrectly oriented face boundary in the complete part\n");
        else
            print_progress_info("#AMSG23 There were %d incorrectly oriented face boundaries in the complete part\n",
                                p.wrongly_oriented);
        print_progress_info("#AMSG23\n");
        print_progress_info("#AMSG23 *******************************************************************\n");
        print_progress_info("#AMSG23\n");
    }
    if (p.bad_bodies > 0) {
        print_progress_info("#AMSG24\n");
        // The orientation block also ends with stars, so it has to be absent too before an opening
        // row is needed.
        if (!others && p.wrongly_oriented == 0) {
            print_progress_info("#AMSG24 *******************************************************************\n");
            print_progress_info("#AMSG24\n");
        }
        if (p.bad_bodies == 1) {
            print_progress_info("#AMSG24     1 Body had topology errors\n");
            if (p.rebuildable_bodies > 0)
                print_progress_info("#AMSG24       The body may be reconstructable from its faces\n");
        } else {
            print_progress_info("#AMSG24 %5d Bodies had topology errors\n", p.bad_bodies);
            if (p.rebuildable_bodies == 1)
                print_progress_info("#AMSG24       Of these 1 body may be reconstructable from its faces\n");
            else if (p.rebuildable_bodies > 1)
                print_progress_info("#AMSG24       Of these %d bodies may be reconstructable from their faces\n",
                                    p.rebuildable_bodies);
        }
        print_progress_info("#AMSG24\n");
        print_progress_info("#AMSG24 *******************************************************************\n");
    }
}

// A control polygon that turns back by more than a right angle at an end
// makes a curve that doubles back on itself there.
void check_pcurve_hooks(GCO_block_struct *block)
{
    // Goes over the whole block, so curves that belong to no solid are checked as well. It changes
    // nothing and adds to no count.
    for (int i = 0; i < block->num_ents; ++i) {
        const Gco_pcurve *pc = entity_of<Gco_pcurve>(block->gco_data, i, GCO_PCURVE);
        // Low degrees and curves with the fewest possible control points are skipped. A cubic
        // needs at least 5 points, so the two corners tested below are different points.
        if (!pc || !pc->points || pc->degree < 3 || pc->npoints < pc->degree + 2) continue;
        const int n = pc->npoints;
        // The inner point next to each end, where the first and the last two legs of the polygon
        // meet. With 7 points these are points 1 and 5.
        const int middles[2] = {1, n - 2};
        for (int m : middles) {
            // Points are stored four doubles apart; only the first three, the coordinates, are
            // used.
            const double *a = pc->points + 4 * (m - 1), *b = pc->points + 4 * m, *c = pc->points + 4 * (m + 1);
            double dot = 0.0;
            // The dot product of two successive legs is negative when they turn by more than 90
            // degrees. Legs (1,0,0) and (-0.5,0,0) give -0.5, a hook; a right angle or a leg of
            // zero length gives 0 and passes.
            for (int k = 0; k < 3; ++k) dot += (b[k] - a[k]) * (c[k] - b[k]);
            if (!(dot < 0.0)) continue;
            print_progress_info("#AMSG09 Pcurve %d has hooked end \n", i);
            // The control points are stored relative to the curve's origin, which is added back to
            // print the place in the model.
            print_progress_info("#AMSG09 location around %.4f %.4f %.4f\n", b[0] + pc->origin[0],
                                b[1] + pc->origin[1], b[2] + pc->origin[2]);
        }
    }
}

} // namespace

// ---- public routines --------------------------------------------------------------------------------------------

int split_pole_edges_of_solid(GCO_block_struct *block, int solid_index)
{
    // Returns -1 for an id that is no solid or when the array can't grow, otherwise the sum of
    // what the splits return. If growing fails halfway, the faces already split stay split.
    if (!block || solid_index < 0 || solid_index >= block->num_ents) return -1;
    Gco_data &r = block->gco_data[solid_index];
    if (r.he_id < 0 || !r.header || !r.entity ||
        (r.header->entity_type != GCO_BSOLID && r.header->entity_type != GCO_OPEN_SOLID))
        return -1;
    std::vector<int> faces;
    // The ids are copied before the first split, so the loop doesn't depend on records that change
    // while it runs.
    faces_of_solid(static_cast<const Gco_brep *>(r.entity), faces);
    int result = 0;
    for (int f : faces) {
        if (f < 0 || f >= block->num_ents) continue;
        const Gco_face *face = entity_of<Gco_face>(block->gco_data, f, GCO_FACE);
        if (!face || face->surfid < 0 || face->surfid >= block->num_ents) continue;
        const Gco_data &s = block->gco_data[face->surfid];
        if (!s.header || !s.entity) continue;
        // The type is copied out now, because s refers into the record array and may be stale once
        // that array has grown.
        const int type = s.header->entity_type;
        if (type != GCO_SREVOLUTION && type != GCO_SPHERE) continue;
        // Room for six new records is made before each split. With 995 records in 1000 places, 995
        // + 6 is above 1000 and the array grows. It may move when it does, so the references r and
        // s must not be used after this line; the surface is looked up again.
        if (block->nalloc < block->num_ents + 6 && grow_gco_data(block, 6) != 0) return -1;
        const Gco_srevolution *srev = type == GCO_SREVOLUTION
                                          ? static_cast<const Gco_srevolution *>(block->gco_data[face->surfid].entity)
                                          : nullptr;
        // A sphere is always handed to the split, a surface of revolution only if its generator is
        // a conic.
        if (type == GCO_SPHERE || (srev && srev->generator && srev->generator->gen_type == GCO_CONIC))
            result += split_face_edges_at_poles(f, block, &block->num_ents);
    }
    return result;
}

int split_pole_edges_of_all_solids(GCO_block_struct *block)
{
    int result = 0;
    // num_ents is read anew on each turn because a split can add records; the added ones are then
    // looked at too and skipped unless they are solids. r is taken afresh each time for the same
    // reason.
    for (int i = 0; i < block->num_ents; ++i) {
        const Gco_data &r = block->gco_data[i];
        if (r.he_id < 0 || !r.header || (r.header->entity_type != GCO_BSOLID && r.header->entity_type != GCO_OPEN_SOLID))
            continue;
        result += split_pole_edges_of_solid(block, i);
    }
    return result;
}

// values needs room for one double per slot. An id that is no face also returns 0 and leaves
// values untouched.
int compute_face_edge_angles(Gco_data *gco_data, int face_id, double tol, double *values)
{
    const Gco_face *face = entity_of<Gco_face>(gco_data, face_id, GCO_FACE);
    if (!face) return 0;
    const int total = slot_count(face);
    for (int s = 0; s < total; ++s) {
        // The full turn stays for vertex slots and for corners that can't be measured, and lies
        // far above every limit for small angles.
        values[s] = TWO_PI;
        double angle = 0.0;
        int wide = 0;
        if (face->edgeptr[s] > 0 && get_loop_vertex_angle(gco_data, face_id, s, tol, &angle, &wide) == 0)
            values[s] = angle;
    }
    return 0;
}

// Prints nothing if the edge or its parameter range can't be found; the listing is only an aid
// beside a message already given.
void print_edge_points(Gco_data *gco_data, int edge_id, int direction, int count, double spacing, const char *prefix)
{
    const Gco_edge *e = entity_of<Gco_edge>(gco_data, edge_id, GCO_EDGE);
    if (!e) return;
    double range[2];
    if (get_edge_param_range(gco_data, edge_id, range) != 0) return;
    // With the ends swapped the points come out in the order in which the loop runs along the
    // edge.
    if (direction < 0) std::swap(range[0], range[1]);
    print_curve_points(gco_data, e->curvid, range, count, spacing, prefix);
}

void print_face_edge_points(Gco_data *gco_data, int face_id, int count, double spacing, const char *prefix)
{
    const Gco_face *face = entity_of<Gco_face>(gco_data, face_id, GCO_FACE);
    if (!face) return;
    // Slots with 0 or a negative entry hold no edge and are passed over; the others follow in loop
    // order.
    const int total = slot_count(face);
    for (int s = 0; s < total; ++s)
        if (face->edgeptr[s] > 0)
            print_edge_points(gco_data, face->edgeptr[s], face->direction ? face->direction[s] : 1, count, spacing,
                              prefix);
}

namespace {

// Start and end vertex of a slot's edge in the loop's sense.
void slot_ends(Gco_data *gco_data, const Gco_face *face, int slot, int *start, int *end)
{
    const Gco_edge *e = entity_of<Gco_edge>(gco_data, face->edgeptr[slot], GCO_EDGE);
    *start = *end = -1;
    // Both ends stay -1 if the slot holds no live edge.
    if (!e) return;
    // A face without direction flags is read as using all its edges forwards.
    const bool forward = !face->direction || face->direction[slot] > 0;
    *start = forward ? e->vertid[0] : e->vertid[1];
    *end = forward ? e->vertid[1] : e->vertid[0];
}

// Calls visit(face, prev, s) for each edge slot s and the slot before it in the same loop. Both
// joint checks use it, so they agree on which joints exist. Returns -1 if there is no such face,
// and 0 otherwise, even if no joint was found.
template <typename Visit>
int for_each_loop_joint(GCO_block_struct *block, int face_id, Visit visit)
{
    if (!block || face_id < 0 || face_id >= block->num_ents) return -1;
    const Gco_face *face = entity_of<Gco_face>(block->gco_data, face_id, GCO_FACE);
    if (!face) return -1;
    int first = 0;
    for (int loop = 0; loop < face->ndom && face->nedges && face->edgeptr; ++loop) {
        const int n = face->nedges[loop] > 0 ? face->nedges[loop] : 0;
        // The slots of all loops lie in one row. With loops of 4 and 2 edges the first has slots 0
        // to 3 and the second 4 and 5.
        const int last = first + n - 1;
        for (int s = first; s <= last; ++s) {
            if (face->edgeptr[s] <= 0) continue;
            int prev = -1;
            // The slot found must be another one of the same loop. A loop of a single edge has no
            // joint between two edges and is therefore not visited.
            if (prev_loop_edge(face, s, loop, first, last, &prev) != 0 || prev == s || prev < first || prev > last)
                continue;
            visit(face, prev, s);
        }
        // Advanced by the same n that was used for last, so a loop with a negative count takes no
        // slots and the next one still starts in the right place.
        first += n;
    }
    return 0;
}

} // namespace

// A joint is sound when the edge before ends at the vertex where the next one starts, both taken
// in loop direction. count is the number of joints that fail this.
int check_face_vertex_connectivity(GCO_block_struct *block, int face_id, int *count)
{
    *count = 0;
    // Null only without a block, and then for_each_loop_joint returns -1 before the lambda could
    // use it.
    Gco_data *gco_data = block ? block->gco_data : nullptr;
    return for_each_loop_joint(block, face_id, [&](const Gco_face *face, int prev, int s) {
        int ps, pe, ss, se;
        slot_ends(gco_data, face, prev, &ps, &pe);
        slot_ends(gco_data, face, s, &ss, &se);
        if (pe == ss) return;
        ++*count;
        const int pedge = face->edgeptr[prev], sedge = face->edgeptr[s];
        print_progress_error("#AMSG4  Face %d edge %d to %d vertex connectivity error\n", face_id, pedge, sedge);
        // Which ends do coincide tells what to reverse. Edges 7 to 8 and 7 to 9 share their
        // starts, so reversing the first gives 8 to 7 to 9. Shared ends call for reversing the
        // second, and a start that equals the other's end for reversing both. Without a common
        // vertex there is no advice.
        if (ps == ss)
            print_progress_info("#AMSG4     Reverse edge %d to achieve vertex connectivity\n", pedge);
        else if (pe == se)
            print_progress_info("#AMSG4     Reverse edge %d to achieve vertex connectivity\n", sedge);
        else if (ps == se)
            print_progress_info("#AMSG4     Reverse edges %d and %d to achieve vertex connectivity\n", pedge, sedge);
    });
}

// Looks for neighbouring slots that hold the same edge id. The same edge twice in one loop with
// others in between is not counted.
int check_face_edge_adjacency(GCO_block_struct *block, int face_id, int *count)
{
    *count = 0;
    return for_each_loop_joint(block, face_id, [&](const Gco_face *face, int prev, int s) {
        if (face->edgeptr[prev] != face->edgeptr[s]) return;
        ++*count;
        print_progress_info("#AMSG4  Face %d edge %d used twice in adjacent positions\n", face_id, face->edgeptr[s]);
    });
}

// Sets sense to 1 for a shell that points outwards and to -1 for inwards. If it returns -1 the
// question is undecided and sense stays 0. It is a vote of up to three vertices and not a proof.
int check_shell_orientation(Gco_data *gco_data, int solid_id, int shell, int *sense)
{
    *sense = 0;
    const Gco_brep *b = entity_of<Gco_brep>(gco_data, solid_id, GCO_BSOLID);
    if (!b || b->complet != 0 || shell < 0 || shell >= b->nshells || !b->nfaces || !b->faceid) return -1;
    // The faces of the earlier shells come first in faceid and have to be skipped.
    int offset = 0;
    for (int s = 0; s < shell; ++s) offset += b->nfaces[s];
    // The vertices with the greatest x, y and z: the shell's outermost
    // points, where its normal must point away along that axis.
    int extreme[3] = {-1, -1, -1};
    // A vertex counts only if its coordinate is above this start value. An axis that finds none
    // keeps the id -1, which the lookup below turns into null and passes over.
    double best[3] = {-1000000.0, -1000000.0, -1000000.0};
    auto consider = [&](int vid) {
        const Gco_vertex *v = entity_of<Gco_vertex>(gco_data, vid, GCO_VERTEX);
        if (!v) return;
        for (int a = 0; a < 3; ++a)
            if (v->org[a] > best[a]) {
                // A tie keeps the vertex found first, and one vertex may be the extreme of several
                // axes.
                best[a] = v->org[a];
                extreme[a] = vid;
            }
    };
    for (int j = 0; j < b->nfaces[shell]; ++j) {
        const int f = b->faceid[offset + j];
        const Gco_face *face = entity_of<Gco_face>(gco_data, f, GCO_FACE);
        if (!face) continue;
        const int total = slot_count(face);
        for (int s = 0; s < total; ++s) {
            const int id = face->edgeptr[s];
            // A negative slot stands for a single vertex with the sign turned, such as -12 for
            // vertex 12; a face may have no other boundary there.
            if (id < 0) {
                consider(-id);
                continue;
            }
            const Gco_edge *e = id > 0 ? entity_of<Gco_edge>(gco_data, id, GCO_EDGE) : nullptr;
            if (!e || e->faceid[0] != f) continue;
            consider(e->vertid[0]);
            consider(e->vertid[1]);
        }
    }
    int vote = 0;
    for (int a = 0; a < 3; ++a) {
        const Gco_vertex *v = entity_of<Gco_vertex>(gco_data, extreme[a], GCO_VERTEX);
        if (!v || !v->edgelist) continue;
        // Two edges at a vertex usually share a face. The list keeps each face to one projection
        // per axis.
        std::vector<int> seen;
        double largest = 0.0;
        int dirn = 0;
        for (int k = 0; k < v->ncurves; ++k) {
            const Gco_edge *e = entity_of<Gco_edge>(gco_data, v->edgelist[k], GCO_EDGE);
            if (!e) continue;
            for (int j = 0; j < 2; ++j) {
                const int f = e->faceid[j];
                if (f == -1 || std::find(seen.begin(), seen.end(), f) != seen.end()) continue;
                seen.push_back(f);
                const Gco_face *face = entity_of<Gco_face>(gco_data, f, GCO_FACE);
                if (!face) continue;
                double frame[9], uv[2] = {0, 0}, normal[3];
                if (project_point_to_surface(v->org, gco_data, face->surfid, 1e-5, 0, 1, frame, uv) != 0) continue;
                // The two tangent vectors from the projection are crossed to get the normal. Where
                // they vanish or are parallel, as at a pole, there is none and the face is left
                // out.
                if (vec3_unit_cross(frame + 3, frame + 6, normal, 1e-5) != 0) continue;
                // Of the faces at the vertex, the one whose normal lies closest to the axis is the
                // most reliable witness. The size is compared without sign, but the sign is kept
                // for the vote.
                if (std::fabs(normal[a]) > std::fabs(largest)) {
                    largest = normal[a];
                    dirn = face->dirn;
                }
            }
        }
        // dirn turns the surface normal into the normal of the face. A component of -0.9 with dirn
        // -1 gives 0.9, so the face looks away from the shell and votes outwards. An axis without
        // a usable normal has no vote.
        if (largest != 0.0) vote += largest * dirn > 0.0 ? 1 : -1;
    }
    // Two votes against one decide; one vote each way, with the third axis silent, is a tie and
    // leaves the result open.
    if (vote == 0) return -1;
    *sense = vote > 0 ? 1 : -1;
    return 0;
}

// Runs the whole report and returns 0 in every case, also without a block; findings and errors
// show only in the messages. It isn't read-only: edges may be split at poles, angle attributes
// renewed and empty solids cleared.
int analyse_solids(GCO_block_struct *block, double tol)
{
    if (!block) return 0;
    // Comes before everything else, because splitting changes the edges that the checks below
    // count and measure.
    if (split_pole_edges_of_all_solids(block) != 0) print_progress_error("Error in preparation of data for analysis\n");
    // The factor is compared with a margin of 0.001: 25.4 is reported as inches, 1.0 as
    // millimetres, and other values are printed as they are.
    const double f = translator_options.units;
    if (std::fabs(f - 25.4) < 0.001) print_progress_info("#AMSG99 Part units are in inches\n");
    else if (std::fabs(f - 1.0) < 0.001) print_progress_info("#AMSG99 Part units are in mms\n");
    else print_progress_info("#AMSG99 Part unit factor is %f\n", f);

    Part_totals part;
    std::vector<int> faces;
    for (int i = 0; i < block->num_ents; ++i) {
        Gco_data &r = block->gco_data[i];
        if (r.he_id < 0 || !r.header || !r.entity ||
            (r.header->entity_type != GCO_BSOLID && r.header->entity_type != GCO_OPEN_SOLID))
            continue;
        Solid_counts counts;
        // Emptied here because the list is filled only for sound solids and would otherwise still
        // hold the faces of the one before.
        faces.clear();
        const Solid_topology topology = check_solid_topology(block->gco_data, i);
        // The face checks rely on faces, edges and vertices that refer to each other correctly, so
        // a solid that fails the topology check is only counted. Of the failing results just
        // SOLID_TOPOLOGY_FAULTY counts as rebuildable.
        if (topology != SOLID_TOPOLOGY_SOUND) {
            ++part.bad_bodies;
            if (topology == SOLID_TOPOLOGY_FAULTY) ++part.rebuildable_bodies;
        } else {
            // Has to run before the face checks below. A failure is reported, and the checks still
            // go on with what is stored.
            if (check_viewer_tols(block->gco_data, i, tol, tol, tol) != 0)
                print_progress_error("Error in analysis for solid id %d\n", i);
            faces_of_solid(static_cast<const Gco_brep *>(block->gco_data[i].entity), faces);
            for (int face_id : faces) {
                if (face_id < 0 || face_id >= block->num_ents) continue;
                const Gco_face *face = entity_of<Gco_face>(block->gco_data, face_id, GCO_FACE);
                if (!face) continue;
                // Both checks add to the same counts, so the summary has to wait until the last
                // face is done.
                check_edge_gaps(block->gco_data, face_id, face, tol, counts);
                check_face_shapes(block, face_id, tol, counts);
            }
        }
        // A sound solid without faces is only an empty shell record: it goes
        // before its summary, which then has no shells to report.
        if (topology == 0 && faces.empty()) clear_entity(block->gco_data, i);
        print_solid_summary(block->gco_data, i, tol, counts, part);
    }
    // The sums are complete only after the last solid has gone through its summary.
    print_part_summary(tol, part);
    check_pcurve_hooks(block);
    return 0;
}
