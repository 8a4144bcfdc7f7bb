// Body records of the geometry, topology, mesh and structure entities, and
// of the design: per type the writer (what it takes from the structure, in
// file order) and the reader (what it reads and builds with the entity
// library's create routine). Every count read from the file is checked
// against what the file still holds before it sizes an allocation, and a
// reader that fails frees what it built.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gcofile/gcofile.h"
#include "gcofile/status_values.h"
#include "runtime/progress.h"

namespace {

// ---- reading helpers ------------------------------------------------------------------------------

int read_ints(Gco_file_reader *r, int *v, int n)
{
    // Stops at the first failed read and leaves the values from there on unset; n of 0 or less
    // reads nothing and counts as success.
    for (int k = 0; k < n; ++k)
        if (read_gco_int(r, &v[k]) != 0) return -1;
    return 0;
}

int read_doubles(Gco_file_reader *r, double *v, long long n)
{
    // The count is 64 bits wide because callers pass products: a surface of 32767 by 32767 points
    // has 4294705156 doubles, more than an int holds.
    for (long long k = 0; k < n; ++k)
        if (read_gco_double(r, &v[k]) != 0) return -1;
    return 0;
}

// A count read from the file and found plausible for items of the given
// size; -1 for a negative count or one the file cannot hold.
int read_count(Gco_file_reader *r, int *count, int values_per_item, int bytes_per_item)
{
    // A result of 0 does not mean that the count is usable: a negative one comes back with 0 and
    // unchecked, so the caller has to test the sign before it sizes an array.
    if (read_gco_int(r, count) != 0) return -1;
    if (*count < 0) return 0;  // the caller decides what a negative count means
    return check_gco_count(r, *count, values_per_item, bytes_per_item);
}

// An int array of n values read from the file (n checked by the caller); null
// for n 0. *ok false on a failed read or allocation.
int *read_int_array(Gco_file_reader *r, int n, bool *ok)
{
    *ok = true;
    // Null with *ok true is the normal answer for an empty list, so callers must test ok and not
    // the pointer.
    if (n <= 0) return nullptr;
    int *v = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(n)));
    if (!v || read_ints(r, v, n) != 0) {
        // Freeing null does nothing, so this line serves the failed allocation as well as the
        // failed read.
        std::free(v);
        *ok = false;
        return nullptr;
    }
    // The array comes from malloc and passes to the caller, who has to release it with free.
    return v;
}

// Returns the -1 of a failed reader, so a reader can report and leave in one statement.
int creation_failed(const char *type)
{
    print_progress_error("Error in creation of %s object\n", type);
    return -1;
}

// Counts and degrees arrive as full integers; the curve and surface readers refuse those outside
// -32768 to 32767 before they go to a create routine.
bool fits_short(int v) { return v >= SHRT_MIN && v <= SHRT_MAX; }

// ---- curves nested in other bodies ------------------------------------------------------------------

int put_curve_body(Gco_file_writer *w, int gen_type, const void *curve, int *status)
{
    // The pointer carries no type of its own, so gen_type must name what it really points to; the
    // casts check nothing.
    switch (gen_type) {
    case GCO_POINT: return put_point(w, static_cast<const Gco_point *>(curve), status);
    case GCO_CONIC: return put_conic(w, static_cast<const Gco_conic *>(curve), status);
    case GCO_STRING: return put_string(w, static_cast<const Gco_string *>(curve), status);
    case GCO_PCURVE: return put_pcurve(w, static_cast<const Gco_pcurve *>(curve), status);
    case GCO_PSURFACE: return put_psurface(w, static_cast<const Gco_psurface *>(curve), status);
    default:
        // The code is set just when no error stands yet, so the first error of a record is the one
        // that gets reported.
        if (*status == 0) *status = 10;
        return *status;
    }
}

// Counterpart of put_curve_body and to be extended together with it. An unknown type returns -1
// without reading a body, since its length cannot be told.
int get_curve_body(Gco_file_reader *r, int gen_type, void **curve)
{
    switch (gen_type) {
    case GCO_POINT: return get_point(r, curve);
    case GCO_CONIC: return get_conic(r, curve);
    case GCO_STRING: return get_string(r, curve);
    case GCO_PCURVE: return get_pcurve(r, curve);
    case GCO_PSURFACE: return get_psurface(r, curve);
    default: return -1;
    }
}


}  // namespace

// ---- point --------------------------------------------------------------------------------------------

int put_point(Gco_file_writer *w, const Gco_point *p, int *status)
{
    if (missing_body_s(p, status)) return *status;
    // The leading 1 is the record version, which get_point reads and passes over.
    put_int_s(w, 1, status);
    double xyz[3] = {p->x, p->y, p->z};
    return put_gco_vec3(w, xyz, status);
}

int get_point(Gco_file_reader *r, void **out)
{
    int version;
    double xyz[3];
    // Both reads share one test, so a short record and a failed creation give the same message.
    if (read_gco_int(r, &version) != 0 || read_gco_vec3(r, xyz) != 0) return creation_failed("point");
    Gco_point *p = create_point_at(xyz);
    if (!p) return creation_failed("point");
    *out = p;
    return 0;
}

// ---- conic ------------------------------------------------------------------------------------------------

int put_conic(Gco_file_writer *w, const Gco_conic *c, int *status)
{
    if (missing_body_s(c, status)) return *status;
    put_int_s(w, 1, status);
    // The cast keeps a letter from going out as a negative number where char is signed; get_conic
    // compares the integer with the same letters, such as 97 for 'a'.
    put_int_s(w, static_cast<unsigned char>(c->type), status);
    double vertex[3] = {c->vertex.x, c->vertex.y, c->vertex.z};
    put_gco_vec3(w, vertex, status);
    // The order fixes the indices in get_conic: v[0] theta, v[1] and v[2] the two half axes, v[3]
    // and v[4] the angles.
    double values[5] = {c->theta, c->hmajor, c->hminor, c->start_angle, c->end_angle};
    put_doubles_s(w, values, 5, status);
    return put_gco_mat3(w, &c->orient[0][0], status);
}

// The creator rebuilds the frame it is given; a frame that was written
// orthonormal comes back from that a unit in the last place away, and a
// model handed on and read again would drift with every trip. The stored
// frame is kept when the rebuilt one differs from it by rounding alone.
static void keep_stored_conic_frame(Gco_conic *c, const double orient[9])
{
    // Index k runs through the frame row by row: k of 5 is row 1, column 2. The test is written as
    // a negated comparison so that a NaN, which fails every comparison, also counts as a
    // difference and keeps the creator's frame.
    for (int k = 0; k < 9; ++k)
        if (!(std::fabs(c->orient[k / 3][k % 3] - orient[k]) <= 1e-12)) return;
    // Copying starts after the nine elements have passed, so the frame is never a mixture of
    // stored and rebuilt values.
    for (int k = 0; k < 9; ++k) c->orient[k / 3][k % 3] = orient[k];
}

int get_conic(Gco_file_reader *r, void **out)
{
    int version, type;
    double vertex[3], v[5], orient[9];
    if (read_gco_int(r, &version) != 0 || read_gco_int(r, &type) != 0 || read_gco_vec3(r, vertex) != 0 ||
        read_doubles(r, v, 5) != 0 || read_gco_mat3(r, orient) != 0)
        return creation_failed("conic");
    Gco_conic *c = nullptr;
    switch (type) {
    // An arc has one radius, taken from v[1]; theta and the second half axis are in the record but
    // not used for it. The parabola below leaves out v[2] in the same way.
    case 'a': c = create_arc(vertex, v[1], v[3], v[4], orient); break;
    case 'e': c = create_ellipse(vertex, v[0], v[1], v[2], v[3], v[4], orient); break;
    case 'h': c = create_hyperbola(vertex, v[0], v[1], v[2], v[3], v[4], orient); break;
    case 'p': c = create_parabola(vertex, v[0], v[1], v[3], v[4], orient); break;
    // An unknown letter leaves c null and ends in the failure below.
    default: break;
    }
    if (!c) return creation_failed("conic");
    // Must come after the null test, as it reads and writes the frame of the new conic.
    keep_stored_conic_frame(c, orient);
    *out = c;
    return 0;
}

// ---- string ----------------------------------------------------------------------------------------------------

int put_string(Gco_file_writer *w, const Gco_string *s, int *status)
{
    if (missing_body_s(s, status)) return *status;
    put_int_s(w, 1, status);
    // Without a section array the count goes out as 0 whatever nsections says, so the loop does
    // not go through a null pointer.
    int n = s->sections ? s->nsections : 0;
    put_int_s(w, n, status);
    for (int k = 0; k < n && *status == 0; ++k)
        put_gco_point_list(w, s->sections[k].npoints, s->sections[k].points, status);
    return *status;
}

int get_string(Gco_file_reader *r, void **out)
{
    int version, nsections;
    if (read_gco_int(r, &version) != 0 || read_gco_int(r, &nsections) != 0) return creation_failed("string");
    // One section is the form accepted here; another count is refused before a point list is read.
    if (nsections != 1) {
        print_progress_error("Error in string read for nsegs %d\n", nsections);
        return creation_failed("string");
    }
    int count = 0;
    double *points = nullptr;
    // The point count is tested after the list has been read, so a count out of range still leaves
    // a list to free.
    if (read_gco_point_list(r, &count, &points) != 0 || !fits_short(count)) {
        std::free(points);
        return creation_failed("string");
    }
    // A negative count passes the range test above and is turned into 0 here.
    Gco_string *s = create_polyline_string(count > 0 ? count : 0, points);
    // The list belongs to this reader and is released whether or not the string was created.
    std::free(points);
    if (!s) return creation_failed("string");
    *out = s;
    return 0;
}

// ---- pcurve --------------------------------------------------------------------------------------------------------

int put_pcurve(Gco_file_writer *w, const Gco_pcurve *c, int *status)
{
    if (missing_body_s(c, status)) return *status;
    put_int_s(w, 1, status);
    put_int_s(w, static_cast<unsigned char>(c->type), status);
    put_int_s(w, c->degree, status);
    // The cleaned count is used for the header, the points and the knots alike, so a negative
    // npoints gives a consistent empty list.
    int n = c->npoints > 0 ? c->npoints : 0;
    put_int_s(w, n, status);
    // A point takes four doubles, so 10 points are 40 values.
    put_doubles_s(w, c->points, 4 * n, status);
    // Types other than 'n' end after their points; get_pcurve branches on the same letter.
    if (c->type != 'n') return *status;
    // The knot count is not stored, the reader derives it with the same formula: degree 3 and 10
    // points give 12 knots. Changing it on one side would misplace the origin and the rest.
    int nknots = c->degree + n - 1;
    put_doubles_s(w, c->knots, nknots > 0 ? nknots : 0, status);
    put_gco_vec3(w, c->origin, status);
    put_int_s(w, c->trim, status);
    put_doubles_s(w, c->extents, 2, status);
    int flags[5] = {c->uniform, c->rational, c->closed, c->iges_type, c->planar};
    put_ints_s(w, flags, 5, status);
    return *status;
}

int get_pcurve(Gco_file_reader *r, void **out)
{
    int version, type, degree, npoints;
    if (read_gco_int(r, &version) != 0 || read_gco_int(r, &type) != 0 || read_gco_int(r, &degree) != 0 ||
        read_gco_int(r, &npoints) != 0)
        return creation_failed("pcurve");
    // The tests run from left to right, so the count is known to be between 1 and 32767 before it
    // is checked against the file and sizes the array. A curve without points is refused.
    if (npoints <= 0 || !fits_short(npoints) || !fits_short(degree) || (type != 's' && type != 'z' && type != 'n') ||
        check_gco_count(r, npoints, 4, 32) != 0)
        return creation_failed("pcurve");
    std::vector<double> points(4 * static_cast<size_t>(npoints));
    if (read_doubles(r, points.data(), 4LL * npoints) != 0) return creation_failed("pcurve");
    Gco_pcurve *c = nullptr;
    if (type == 'n') {
        // A degree may be negative and still fit a short, so the derived count can fall below
        // zero: degree -5 with 3 points gives -3, which is refused.
        long long nknots = static_cast<long long>(degree) + npoints - 1;
        if (nknots < 0 || check_gco_count(r, nknots, 1, 8) != 0) return creation_failed("pcurve");
        // At least one element is allocated, so data() points to a real double even when there are
        // no knots.
        std::vector<double> knots(nknots > 0 ? nknots : 1);
        double origin[3], extents[2];
        int trim, flags[5];
        // This is the order of put_pcurve after the knots: origin, trim, the two extents, then the
        // five flags.
        if (read_doubles(r, knots.data(), nknots) != 0 || read_gco_vec3(r, origin) != 0 ||
            read_gco_int(r, &trim) != 0 || read_doubles(r, extents, 2) != 0 || read_ints(r, flags, 5) != 0)
            return creation_failed("pcurve");
        c = create_pcurve(GCO_CREATE_PCURVE_N, degree, npoints, points.data(), knots.data(), origin, trim, extents,
                          flags[0], flags[1], flags[2], flags[3], flags[4]);
    } else {
        // The types 's' and 'z' differ in the creation code alone; both are made from degree and
        // points.
        c = create_pcurve(type == 's' ? GCO_CREATE_PCURVE_S : GCO_CREATE_PCURVE_Z, degree, npoints, points.data());
    }
    if (!c) return creation_failed("pcurve");
    *out = c;
    return 0;
}

// ---- psurface ------------------------------------------------------------------------------------------------------

int put_psurface(Gco_file_writer *w, const Gco_psurface *s, int *status)
{
    if (missing_body_s(s, status)) return *status;
    put_int_s(w, 1, status);
    put_int_s(w, static_cast<unsigned char>(s->type), status);
    // Both counts are cleaned before use, so the sizes in the header agree with the rows and knots
    // that follow.
    int ncols = s->ncols > 0 ? s->ncols : 0;
    int nrows = s->nrows > 0 ? s->nrows : 0;
    int sizes[4] = {s->degree_u, s->degree_v, ncols, nrows};
    put_ints_s(w, sizes, 4, status);
    put_double_s(w, s->extra_value, status);
    // The rows are separate arrays in memory but go out one after the other, which lets
    // get_psurface read them as one block of ncols times nrows points.
    for (int j = 0; j < nrows && *status == 0; ++j) put_doubles_s(w, s->rows ? s->rows[j] : nullptr, 4 * ncols, status);
    if (s->type != 'n') return *status;
    // The knot counts are not stored: 6 columns of degree 3 give 8 knots in u, and v follows from
    // the rows in the same way.
    int nu = ncols + s->degree_u - 1;
    int nv = nrows + s->degree_v - 1;
    put_doubles_s(w, s->uknots, nu > 0 ? nu : 0, status);
    put_doubles_s(w, s->vknots, nv > 0 ? nv : 0, status);
    put_gco_vec3(w, s->origin, status);
    int flags[7] = {s->uniform_u, s->uniform_v, s->rational, s->uclosed, s->vclosed, s->iges_type, s->planar};
    put_ints_s(w, flags, 7, status);
    return *status;
}

int get_psurface(Gco_file_reader *r, void **out)
{
    int version, type, sizes[4];
    double aux;
    if (read_gco_int(r, &version) != 0 || read_gco_int(r, &type) != 0 || read_ints(r, sizes, 4) != 0 ||
        read_gco_double(r, &aux) != 0)
        return creation_failed("psurface");
    int du = sizes[0], dv = sizes[1], ncols = sizes[2], nrows = sizes[3];
    // The product is formed in 64 bits because it is computed before the two counts have been
    // tested; the product of two ints fits there.
    long long npoints = static_cast<long long>(ncols) * nrows;
    if (ncols <= 0 || nrows <= 0 || !fits_short(ncols) || !fits_short(nrows) || !fits_short(du) || !fits_short(dv) ||
        (type != 's' && type != 'z' && type != 'n') || check_gco_count(r, npoints, 4, 32) != 0)
        return creation_failed("psurface");
    std::vector<double> points(4 * static_cast<size_t>(npoints));
    if (read_doubles(r, points.data(), 4 * npoints) != 0) return creation_failed("psurface");
    Gco_psurface *s = nullptr;
    if (type == 'n') {
        long long nu = static_cast<long long>(ncols) + du - 1;
        long long nv = static_cast<long long>(nrows) + dv - 1;
        // The two knot vectors are checked by their sum, as each alone might fit into what the
        // file still holds while both together do not.
        if (nu < 0 || nv < 0 || check_gco_count(r, nu + nv, 1, 8) != 0) return creation_failed("psurface");
        // An empty knot vector still gets one element, as in get_pcurve.
        std::vector<double> uknots(nu > 0 ? nu : 1), vknots(nv > 0 ? nv : 1);
        double origin[3];
        int flags[7];
        if (read_doubles(r, uknots.data(), nu) != 0 || read_doubles(r, vknots.data(), nv) != 0 ||
            read_gco_vec3(r, origin) != 0 || read_ints(r, flags, 7) != 0)
            return creation_failed("psurface");
        // Besides the counts and knots, the 'n' form passes the seven flags in file order: the two
        // uniform ones, rational, the two closed ones, the IGES type and planar.
        s = create_psurface(GCO_CREATE_PSURFACE_N, du, dv, ncols, nrows, points.data(), aux, uknots.data(),
                            vknots.data(), origin, flags[0], flags[1], flags[2], flags[3], flags[4], flags[5], flags[6]);
    } else {
        s = create_psurface(type == 's' ? GCO_CREATE_PSURFACE_S : GCO_CREATE_PSURFACE_Z, du, dv, ncols, nrows,
                            points.data(), aux);
    }
    if (!s) return creation_failed("psurface");
    *out = s;
    return 0;
}

// ---- generator and generated surfaces --------------------------------------------------------------------------------

int put_generator(Gco_file_writer *w, const Gco_generator *g, int *status)
{
    // A generator is its curve type followed by a complete curve body with a version of its own,
    // so the reader must know the type before it can read on.
    if (missing_body_s(g, status)) return *status;
    put_int_s(w, 1, status);
    put_int_s(w, g->gen_type, status);
    return put_curve_body(w, g->gen_type, g->curve, status);
}

int get_generator(Gco_file_reader *r, Gco_generator **out)
{
    int version, gen_type;
    void *curve = nullptr;
    Gco_generator *g = nullptr;
    // A failed step ends the chain and leaves g null, so the test below covers both reading and
    // creation.
    if (read_gco_int(r, &version) == 0 && read_gco_int(r, &gen_type) == 0 && get_curve_body(r, gen_type, &curve) == 0) {
        g = create_generator(GCO_CREATE_GENERATOR, gen_type, &curve);
        // The curve read from the file is released after the creation, whatever its outcome; it
        // must not be used from here on.
        free_generator_curve(gen_type, &curve);
    }
    if (!g) {
        print_progress_error("Error in creation of generator object\n");
        return -1;
    }
    *out = g;
    return 0;
}

int put_tcylinder(Gco_file_writer *w, const Gco_tcylinder *t, int *status)
{
    // The directrix goes out before the generator. Both are bodies of the same form, so exchanging
    // them would go unnoticed by the reader.
    if (missing_body_s(t, status)) return *status;
    put_int_s(w, 1, status);
    put_double_s(w, t->low_bound, status);
    put_double_s(w, t->high_bound, status);
    put_generator(w, t->directrix, status);
    return put_generator(w, t->generator, status);
}

int get_tcylinder(Gco_file_reader *r, void **out)
{
    int version;
    double low, high;
    Gco_generator *directrix = nullptr, *generator = nullptr;
    Gco_tcylinder *t = nullptr;
    // The arguments go through directrix and generator, which is allowed because both readers
    // returned 0 and get_generator sets its pointer in that case.
    if (read_gco_int(r, &version) == 0 && read_gco_double(r, &low) == 0 && read_gco_double(r, &high) == 0 &&
        get_generator(r, &directrix) == 0 && get_generator(r, &generator) == 0)
        t = create_tcylinder(GCO_CREATE_TCYLINDER, low, high, directrix->gen_type, &directrix->curve,
                             generator->gen_type, &generator->curve);
    // Both are working copies of this reader and are released on success too; one that was not
    // reached is still null.
    if (directrix) free_generator(&directrix);
    if (generator) free_generator(&generator);
    if (!t) return creation_failed("tcylinder");
    *out = t;
    return 0;
}

int put_srevolution(Gco_file_writer *w, const Gco_srevolution *s, int *status)
{
    if (missing_body_s(s, status)) return *status;
    put_int_s(w, 1, status);
    // The axis is a full string body with its own version, so get_srevolution can read it with
    // get_string.
    put_string(w, s->axis, status);
    put_double_s(w, s->start_angle, status);
    put_double_s(w, s->end_angle, status);
    return put_generator(w, s->generator, status);
}

int get_srevolution(Gco_file_reader *r, void **out)
{
    int version;
    double start, end;
    void *axis = nullptr;
    Gco_generator *generator = nullptr;
    Gco_srevolution *s = nullptr;
    if (read_gco_int(r, &version) == 0 && get_string(r, &axis) == 0 && read_gco_double(r, &start) == 0 &&
        read_gco_double(r, &end) == 0 && get_generator(r, &generator) == 0) {
        // The creator wants the address of a typed pointer, while get_string fills an untyped one;
        // the local pointer bridges the two, and the release below goes through axis.
        Gco_string *string = static_cast<Gco_string *>(axis);
        s = create_srevolution(GCO_CREATE_SREVOLUTION, start, end, &string, &generator);
    }
    free_generator_curve(GCO_STRING, &axis);
    if (generator) free_generator(&generator);
    if (!s) return creation_failed("srevolution");
    *out = s;
    return 0;
}

int put_rsurface(Gco_file_writer *w, const Gco_rsurface *s, int *status)
{
    if (missing_body_s(s, status)) return *status;
    put_int_s(w, 1, status);
    put_int_s(w, s->jdir, status);
    put_int_s(w, s->pform, status);
    put_double_s(w, s->Vstart, status);
    put_double_s(w, s->Vend, status);
    put_string(w, s->ref_string, status);
    // A missing generator array passes null on, so put_generator meets it as a missing body and
    // the array is not indexed.
    put_generator(w, s->generators ? s->generators[0] : nullptr, status);
    return put_generator(w, s->generators ? s->generators[1] : nullptr, status);
}

int get_rsurface(Gco_file_reader *r, void **out)
{
    int version, jdir, pform;
    double vstart, vend;
    void *string = nullptr;
    Gco_generator *g1 = nullptr, *g2 = nullptr;
    Gco_rsurface *s = nullptr;
    // The chain keeps the file order of put_rsurface: direction, form, the V range, the reference
    // string, then the two generators.
    if (read_gco_int(r, &version) == 0 && read_gco_int(r, &jdir) == 0 && read_gco_int(r, &pform) == 0 &&
        read_gco_double(r, &vstart) == 0 && read_gco_double(r, &vend) == 0 && get_string(r, &string) == 0 &&
        get_generator(r, &g1) == 0 && get_generator(r, &g2) == 0) {
        Gco_string *ref = static_cast<Gco_string *>(string);
        s = create_rsurface(GCO_CREATE_RSURFACE, jdir, pform, vstart, vend, &ref, &g1, &g2);
    }
    // The parts read are released on every path; those behind a failed read are still null.
    free_generator_curve(GCO_STRING, &string);
    if (g1) free_generator(&g1);
    if (g2) free_generator(&g2);
    if (!s) return creation_failed("rsurface");
    *out = s;
    return 0;
}

// ---- plane and analytic surfaces --------------------------------------------------------------------------------------

int put_plane(Gco_file_writer *w, const Gco_plane *p, int *status)
{
    if (missing_body_s(p, status)) return *status;
    put_int_s(w, 1, status);
    // The four plane coefficients and the three vectors make 13 doubles, which get_plane reads in
    // one go.
    double abcd[4] = {p->a, p->b, p->c, p->d};
    put_doubles_s(w, abcd, 4, status);
    put_gco_vec3(w, p->org, status);
    put_gco_vec3(w, p->uvec, status);
    return put_gco_vec3(w, p->vvec, status);
}

int get_plane(Gco_file_reader *r, void **out)
{
    int version;
    double v[13];
    // A failed read returns -1 without a message of its own, while a failed creation reports one.
    if (read_gco_int(r, &version) != 0 || read_doubles(r, v, 13) != 0) return -1;
    // v[0] to v[3] are the coefficients, then come the origin at v + 4, the u vector at v + 7 and
    // the v vector at v + 10.
    Gco_plane *p = create_plane(2500, v[0], v[1], v[2], v[3], v + 4, v + 7, v + 10);
    if (!p) return creation_failed("plane");
    *out = p;
    return 0;
}

int put_cylinder(Gco_file_writer *w, const Gco_cylinder *c, int *status)
{
    if (missing_body_s(c, status)) return *status;
    put_int_s(w, 1, status);
    // The radius is the one leading double; the point, reference axis and centre vector follow in
    // the order that read_analytic expects.
    put_double_s(w, c->radius, status);
    put_gco_vec3(w, c->centre_point, status);
    put_gco_vec3(w, c->ref_axis, status);
    return put_gco_vec3(w, c->centre_vector, status);
}

int put_cone(Gco_file_writer *w, const Gco_cone *c, int *status)
{
    if (missing_body_s(c, status)) return *status;
    put_int_s(w, 1, status);
    // A cone has two leading doubles, so get_cone asks read_analytic for 2 where get_cylinder asks
    // for 1.
    put_double_s(w, c->radius, status);
    put_double_s(w, c->cone_angle, status);
    put_gco_vec3(w, c->centre_point, status);
    put_gco_vec3(w, c->ref_axis, status);
    return put_gco_vec3(w, c->centre_vector, status);
}

namespace {

// The values of an analytic surface body: version, n leading doubles, then
// the centre line point, reference axis and centre line vector.
int read_analytic(Gco_file_reader *r, int n, double *values, double *vectors, const char *type)
{
    // The version is read to get past it and is not handed back. The vectors array must have room
    // for nine doubles and values for n.
    int version;
    if (read_gco_int(r, &version) != 0 || read_doubles(r, values, n) != 0 || read_doubles(r, vectors, 9) != 0)
        return creation_failed(type);
    return 0;
}

// Common end of the analytic readers: null from the creator becomes a message and -1, otherwise
// the entity goes to the caller. *out stays as it was on failure.
template <typename T> int store_analytic(T *made, void **out, const char *type)
{
    if (!made) return creation_failed(type);
    *out = made;
    return 0;
}

}  // namespace

int get_cylinder(Gco_file_reader *r, void **out)
{
    double v[1], x[9];
    // read_analytic has reported the failure already, so nothing is printed here.
    if (read_analytic(r, 1, v, x, "cylinder") != 0) return -1;
    // x, x + 3 and x + 6 are the centre line point, the reference axis and the centre line vector.
    return store_analytic(create_cylinder(3000, v[0], x, x + 3, x + 6), out, "cylinder");
}

int get_sphere(Gco_file_reader *r, void **out)
{
    // Like the cylinder, the sphere has one leading value before its three vectors.
    double v[1], x[9];
    if (read_analytic(r, 1, v, x, "sphere") != 0) return -1;
    return store_analytic(create_sphere(3200, v[0], x, x + 3, x + 6), out, "sphere");
}

int get_cone(Gco_file_reader *r, void **out)
{
    double v[2], x[9];
    // v[0] is the radius and v[1] the cone angle, as put_cone wrote them.
    if (read_analytic(r, 2, v, x, "cone") != 0) return -1;
    return store_analytic(create_cone(3100, v[0], v[1], x, x + 3, x + 6), out, "cone");
}

int get_torus(Gco_file_reader *r, void **out)
{
    double v[2], x[9];
    // Two leading values again, passed to create_torus in file order.
    if (read_analytic(r, 2, v, x, "torus") != 0) return -1;
    return store_analytic(create_torus(3300, v[0], v[1], x, x + 3, x + 6), out, "torus");
}

// ---- vertex and edge --------------------------------------------------------------------------------------------------------

int put_vertex(Gco_file_writer *w, const Gco_vertex *v, int *status)
{
    if (missing_body_s(v, status)) return *status;
    put_int_s(w, 1, status);
    put_gco_vec3(w, v->org, status);
    put_int_s(w, v->solid, status);
    // The curve count goes out as 0 when the list is missing, so the reader does not look for ids
    // that were not written.
    int n = v->edgelist && v->ncurves > 0 ? v->ncurves : 0;
    put_int_s(w, n, status);
    put_ints_s(w, v->edgelist, n, status);
    return *status;
}

int get_vertex(Gco_file_reader *r, void **out)
{
    int version, solid, ncurves;
    double org[3];
    // read_count lets a negative number through, hence the sign test at the end of the chain.
    if (read_gco_int(r, &version) != 0 || read_gco_vec3(r, org) != 0 || read_gco_int(r, &solid) != 0 ||
        read_count(r, &ncurves, 1, 4) != 0 || ncurves < 0)
        return -1;
    bool ok;
    int *list = read_int_array(r, ncurves, &ok);
    if (!ok) return -1;
    Gco_vertex *v = nullptr;
    if (ncurves > 0) {
        v = create_vertex(GCO_CREATE_VERTEX, org, solid, ncurves, list);
    } else {
        int one = 1;
        v = create_vertex(GCO_CREATE_VERTEX, org, solid, 1, &one);
        if (v) v->ncurves = 0;
    }
    // The list is null for a vertex without curves, which free accepts.
    std::free(list);
    if (!v) return creation_failed("vertex");
    *out = v;
    return 0;
}

int put_edge(Gco_file_writer *w, const Gco_edge *e, int *status)
{
    if (missing_body_s(e, status)) return *status;
    put_int_s(w, 1, status);
    // The order matters to get_edge, which takes the faces from v + 2 and the vertices from v + 4.
    int v[10] = {e->curvid,    e->nface,       e->faceid[0],   e->faceid[1],   e->vertid[0],
                 e->vertid[1], e->reserved[0], e->reserved[1], e->reserved[2], e->reserved[3]};
    put_ints_s(w, v, 10, status);
    return *status;
}

int get_edge(Gco_file_reader *r, void **out)
{
    int version, v[10];
    // Ten integers are read although six go into the creation; the four reserved ones must be
    // consumed so that reading goes on behind the record.
    if (read_gco_int(r, &version) != 0 || read_ints(r, v, 10) != 0) return creation_failed("edge");
    Gco_edge *e = create_edge(GCO_CREATE_EDGE, v[0], v[1], v + 2, v + 4);
    if (!e) return creation_failed("edge");
    *out = e;
    return 0;
}

// ---- face ------------------------------------------------------------------------------------------------------------------------

int put_face(Gco_file_writer *w, const Gco_face *f, int *status)
{
    if (missing_body_s(f, status)) return *status;
    put_int_s(w, 1, status);
    put_int_s(w, f->solid, status);
    put_int_s(w, f->surfid, status);
    // Without the edge count array the face is written with no domains, whatever ndom says.
    int ndom = f->nedges && f->ndom > 0 ? f->ndom : 0;
    put_int_s(w, ndom, status);
    int n = 0;
    // n is the total over the domains: edge counts of 4 and 3 give 7 edge ids and 7 directions,
    // stored as two plain lists without counts of their own.
    for (int k = 0; k < ndom; ++k) n += f->nedges[k] > 0 ? f->nedges[k] : 0;
    put_ints_s(w, f->nedges, ndom, status);
    put_ints_s(w, f->edgeptr, n, status);
    put_ints_s(w, f->direction, n, status);
    // The parameter curves go out together or not at all: a single null among them sets the flag
    // to 0, since the record has no place to mark one as missing.
    bool uv = n > 0 && f->edgecurve;
    for (int k = 0; uv && k < n; ++k) uv = f->edgecurve[k] != nullptr;
    put_int_s(w, uv ? 1 : 0, status);
    for (int k = 0; uv && k < n && *status == 0; ++k) put_pcurve(w, f->edgecurve[k], status);
    put_int_s(w, f->dirn, status);
    return *status;
}

int get_face(Gco_file_reader *r, void **out)
{
    int version, solid, surfid, ndom;
    if (read_gco_int(r, &version) != 0 || read_gco_int(r, &solid) != 0 || read_gco_int(r, &surfid) != 0 ||
        read_count(r, &ndom, 1, 4) != 0 || ndom < 0)
        return -1;
    int flag, dirn;
    if (ndom == 0) {
        // With no domains the three lists are empty, so the flag and the direction follow the
        // count directly.
        if (read_gco_int(r, &flag) != 0 || read_gco_int(r, &dirn) != 0) return -1;
        // The face is created with one domain and one edge, then the counts are cleared; the
        // arrays exist but describe nothing.
        Gco_face *f = create_face(GCO_CREATE_FACE, solid, surfid, 1, 1, dirn);
        if (!f) return creation_failed("face");
        f->ndom = 0;
        f->nedges[0] = 0;
        *out = f;
        return 0;
    }
    bool ok;
    int *nedges = read_int_array(r, ndom, &ok);
    if (!ok) return -1;
    // The sum is kept in 64 bits, so many large edge counts cannot wrap round to a small total.
    long long n = 0;
    for (int k = 0; k < ndom; ++k) {
        // A negative edge count would let every walker of the face's lists
        // run outside them.
        if (nedges[k] < 0) {
            print_progress_error("Error in face domain %d edge count %d\n", k, nedges[k]);
            std::free(nedges);
            return -1;
        }
        n += nedges[k];
    }
    // Edge ids and directions take n integers each, hence 2 * n. With n beyond INT_MAX refused as
    // well, the casts to int below keep their value.
    if (n > INT_MAX || check_gco_count(r, 2 * n, 1, 4) != 0) {
        std::free(nedges);
        return -1;
    }
    // The arrays are sized here for the total, at least 1. The last argument is a provisional
    // direction, replaced when dirn is read at the end.
    Gco_face *f = create_face(GCO_CREATE_FACE, solid, surfid, ndom, static_cast<int>(n > 0 ? n : 1), 1);
    if (!f) {
        std::free(nedges);
        return creation_failed("face");
    }
    // The real edge counts go in before the lists are read, so the face is consistent with them if
    // a later read fails.
    std::memcpy(f->nedges, nedges, sizeof(int) * ndom);
    std::free(nedges);
    int result = read_ints(r, f->edgeptr, static_cast<int>(n));
    if (result == 0) result = read_ints(r, f->direction, static_cast<int>(n));
    if (result == 0) result = read_gco_int(r, &flag);
    // result is tested first, because flag has no value when an earlier read failed.
    for (int k = 0; result == 0 && flag == 1 && k < n; ++k) {
        void *curve = nullptr;
        // get_pcurve sets its pointer on success alone, so a failed curve leaves null in the slot
        // and the face can be released as it stands.
        result = get_pcurve(r, &curve);
        f->edgecurve[k] = static_cast<Gco_pcurve *>(curve);
    }
    if (result == 0) result = read_gco_int(r, &f->dirn);
    if (result != 0) {
        // The face owns the curves stored so far, so it is released as a whole and *out is not
        // touched.
        free_face(&f);
        return -1;
    }
    *out = f;
    return 0;
}

// ---- brep solid ------------------------------------------------------------------------------------------------------------------

int put_brep(Gco_file_writer *w, const Gco_brep *b, int *status)
{
    if (missing_body_s(b, status)) return *status;
    put_int_s(w, GCO_BREP_RECORD_VERSION, status);
    put_int_s(w, b->complet, status);
    int nshells = b->nfaces && b->nshells > 0 ? b->nshells : 0;
    put_int_s(w, nshells, status);
    int m = 0;
    // Face ids are stored in one list over the shells: 6 and 2 faces give 8 ids. A negative count
    // adds nothing, and get_brep sums in the same way.
    for (int k = 0; k < nshells; ++k) m += b->nfaces[k] > 0 ? b->nfaces[k] : 0;
    put_ints_s(w, b->nfaces, nshells, status);
    put_ints_s(w, b->faceid, m, status);
    return *status;
}

int get_brep(Gco_file_reader *r, void **out)
{
    int version, complet, nshells;
    if (read_gco_int(r, &version) != 0 || read_gco_int(r, &complet) != 0 || read_gco_int(r, &nshells) != 0) return -1;
    // No shells is the form of a solid without data: success is returned, *out stays untouched,
    // and nothing is left to read because both lists are empty.
    if (nshells <= 0) return 0;
    if (check_gco_count(r, nshells, 1, 4) != 0) return creation_failed("brep");
    bool ok;
    int *nfaces = read_int_array(r, nshells, &ok);
    if (!ok) return creation_failed("brep");
    long long m = 0;
    for (int k = 0; k < nshells; ++k) m += nfaces[k] > 0 ? nfaces[k] : 0;
    int *faceid = nullptr;
    // The comma makes ok decide and not the pointer, which is rightly null for m of 0. The range
    // test stands first, so the cast to int is reached just by a total that fits.
    if (m > INT_MAX || check_gco_count(r, m, 1, 4) != 0 || !(faceid = read_int_array(r, static_cast<int>(m), &ok), ok)) {
        std::free(nfaces);
        return creation_failed("brep");
    }
    // Shells of a negative face count hold none in the model either.
    for (int k = 0; k < nshells; ++k)
        if (nfaces[k] < 0) nfaces[k] = 0;
    // Comes after the negative counts were set to 0, so the face counts add up to the length of
    // the id list.
    Gco_brep *b = create_bsolid(GCO_CREATE_BSOLID, complet, nshells, nfaces, faceid);
    // Both arrays are released before the result is tested, so the failure path needs no clean-up
    // of its own.
    std::free(nfaces);
    std::free(faceid);
    if (!b) return creation_failed("brep");
    *out = b;
    return 0;
}

// ---- facet loops ------------------------------------------------------------------------------------------------------------------------

namespace {

void put_loops(Gco_file_writer *w, const int *loops, int nloops, int *status)
{
    int at = 0;
    for (int l = 0; l < nloops && *status == 0; ++l) {
        // Loops lie packed in one array, a count followed by its indices. With 3 0 1 2 4 0 1 2 3
        // the first loop starts at 0 and the second at 4. A null array writes a zero count per
        // loop.
        int count = loops ? loops[at] : 0;
        if (count < 0) count = 0;
        put_int_s(w, count, status);
        put_ints_s(w, loops ? loops + at + 1 : nullptr, count, status);
        // The step covers the count itself and its indices. A negative count has been set to 0, so
        // the position moves on by one and cannot run backwards.
        if (loops) at += 1 + count;
    }
}

// Reads nloops loops into the scratch list and gives the facet its own copy.
// Every point index must name one of the npts points.
int get_loops(Gco_file_reader *r, int nloops, int npts, std::vector<int> &scratch, int **loops)
{
    *loops = nullptr;
    // A loop takes at least its own count, so nloops values are the least the file must still
    // hold.
    if (check_gco_count(r, nloops, 1, 4) != 0) return -1;
    // The caller keeps one scratch list for the facets; clearing it drops the loops of the facet
    // before.
    scratch.clear();
    for (int l = 0; l < nloops; ++l) {
        int count;
        if (read_count(r, &count, 1, 4) != 0 || count < 0) return -1;
        // The count is stored in front of its indices, which gives the packed form that put_loops
        // walks.
        scratch.push_back(count);
        for (int k = 0; k < count; ++k) {
            int index;
            if (read_gco_int(r, &index) != 0) return -1;
            // Indices count from 0: with 8 points, 7 is accepted and 8 refused. Later code may
            // then index the points without a test.
            if (index < 0 || index >= npts) {
                print_progress_error("Error - facet point index %d outside the %d points\n", index, npts);
                return -1;
            }
            scratch.push_back(index);
        }
    }
    // A facet without loops keeps the null pointer set at the start and counts as success.
    if (scratch.empty()) return 0;
    *loops = static_cast<int *>(std::malloc(sizeof(int) * scratch.size()));
    if (!*loops) return -1;
    std::memcpy(*loops, scratch.data(), sizeof(int) * scratch.size());
    return 0;
}

// The sign of nloops stays in the facet but does not count here: -2 means two loops. The smallest
// int has no positive counterpart, so callers must keep it out.
int loop_count_of(int nloops) { return nloops < 0 ? -nloops : nloops; }

// ---- what the two facetted solid records share -------------------------------------------------------------

// The record version and the point and facet counts, each counted only
// while its array is there.
void put_facetted_counts(Gco_file_writer *w, int npts, const void *points, int nfac, const void *facets, int *status)
{
    put_int_s(w, GCO_FSOL_RECORD_VERSION, status);
    // put_fsol and put_fsol2 derive their loop limits by the same rule; if the two drift apart,
    // the header announces other numbers than follow.
    put_int_s(w, points && npts > 0 ? npts : 0, status);
    put_int_s(w, facets && nfac > 0 ? nfac : 0, status);
}

// One point (or normal) a line; a missing array writes zeros.
void put_point_lines(Gco_file_writer *w, const double (*points)[3], int n, int *status)
{
    for (int k = 0; k < n && *status == 0; ++k) {
        // The line is ended before the values, so a point starts on a fresh line and the counts
        // keep theirs.
        end_line_s(w, status);
        put_gco_vec3(w, points ? points[k] : nullptr, status);
    }
}

// A facet's end: its loops and its colour.
void put_facet_end(Gco_file_writer *w, const int *loops, int nloops, int colour, int *status)
{
    // The caller has already written nloops with its sign; here the magnitude tells how many loops
    // follow.
    put_loops(w, loops, loop_count_of(nloops), status);
    put_int_s(w, colour, status);
}

// The record version and the point and facet counts, each checked for the
// values (or binary bytes) a point and a facet take at the least, and the
// two together.
struct Facetted_sizes {
    // The least that one point and one facet take, counted in values and in binary bytes.
    int point_values, point_bytes, facet_values, facet_bytes;
};

int get_facetted_counts(Gco_file_reader *r, const Facetted_sizes &z, int *version, int *npts, int *nfac)
{
    if (read_gco_int(r, version) != 0 || read_count(r, npts, z.point_values, z.point_bytes) != 0 ||
        read_count(r, nfac, z.facet_values, z.facet_bytes) != 0)
        return -1;
    // The counts may pass singly and still be too much together. For a fsol with 8 points and 6
    // facets this asks for 3 * 8 + 4 * 6, that is 48 values. The 1LL factors keep the products
    // from overflowing an int.
    if (*npts < 0 || *nfac < 0 || check_gco_count(r, 1LL * z.point_values * *npts + 1LL * z.facet_values * *nfac, 1, 1) != 0)
        return -1;
    return 0;
}

// A facet's end: its loops over the npts points and its colour, which the
// oldest record version does not hold.
int get_facet_end(Gco_file_reader *r, int version, int nloops, int npts, std::vector<int> &scratch, int **loops,
                  int *colour)
{
    // The smallest int is refused before loop_count_of negates it, as its negative does not fit.
    if (nloops == INT_MIN || get_loops(r, loop_count_of(nloops), npts, scratch, loops) != 0) return -1;
    // The old version has no colour in the file, so reading one would swallow the first value of
    // the next facet.
    if (version == GCO_FSOL_OLD_RECORD_VERSION) {
        *colour = FACET_NO_COLOUR;
        return 0;
    }
    return read_gco_int(r, colour);
}

}  // namespace

// ---- fsol ------------------------------------------------------------------------------------------------------------------------------------

int put_fsol(Gco_file_writer *w, const Gco_fsol *f, int *status)
{
    if (missing_body_s(f, status)) return *status;
    // These limits repeat the rule of put_facetted_counts and must stay equal to it.
    const int npts = f->points && f->npts > 0 ? f->npts : 0;
    const int nfac = f->facets && f->nfac > 0 ? f->nfac : 0;
    put_facetted_counts(w, f->npts, f->points, f->nfac, f->facets, status);
    put_point_lines(w, f->points, npts, status);
    for (int k = 0; k < nfac && *status == 0; ++k) {
        const Gco_fsol_facet &facet = f->facets[k];
        end_line_s(w, status);
        // The loop count goes out with its sign, and the normal stands between it and the loops
        // themselves.
        put_int_s(w, facet.nloops, status);
        put_gco_vec3(w, facet.normal, status);
        put_facet_end(w, facet.loops, facet.nloops, facet.colour, status);
    }
    return *status;
}

int get_fsol(Gco_file_reader *r, void **out)
{
    int version, npts, nfac;
    // A point is three doubles, 24 bytes; a facet at least its loop count and normal, four values
    // in 4 + 24 = 28 bytes. Loops and colour are left out, because a facet may lack them.
    if (get_facetted_counts(r, {3, 24, 4, 28}, &version, &npts, &nfac) != 0) return -1;
    Gco_fsol *f = create_fsol(GCO_CREATE_FSOL, npts, nfac);
    if (!f) return creation_failed("fsol");
    // The points are read as one run of doubles, three to a point, without regard to the line ends
    // that put_fsol sets.
    int result = read_doubles(r, &f->points[0][0], 3LL * npts);
    std::vector<int> scratch;
    for (int k = 0; result == 0 && k < nfac; ++k) {
        Gco_fsol_facet &facet = f->facets[k];
        result = read_gco_int(r, &facet.nloops);
        if (result == 0) result = read_gco_vec3(r, facet.normal);
        // facet.nloops keeps the sign it was read with; the loops become the facet's own array.
        if (result == 0) result = get_facet_end(r, version, facet.nloops, npts, scratch, &facet.loops, &facet.colour);
    }
    if (result != 0) {
        // Releases the solid together with the facets and loops read so far.
        free_fsol(&f);
        return -1;
    }
    *out = f;
    return 0;
}

// ---- fsol2 ---------------------------------------------------------------------------------------------------------------------------------------------

int put_fsol2(Gco_file_writer *w, const Gco_fsol2 *f, int *status)
{
    if (missing_body_s(f, status)) return *status;
    const int npts = f->points && f->npts > 0 ? f->npts : 0;
    const int nfac = f->facets && f->nfac > 0 ? f->nfac : 0;
    put_facetted_counts(w, f->npts, f->points, f->nfac, f->facets, status);
    put_point_lines(w, f->points, npts, status);
    // Normals are written one per point, so they share npts and carry no count; a missing array
    // gives zeros and keeps the record's length.
    put_point_lines(w, f->normals, npts, status);
    for (int k = 0; k < nfac && *status == 0; ++k) {
        const Facet2 &facet = f->facets[k];
        end_line_s(w, status);
        // The loop count is the second of the four integers, not the first as in a fsol; get_fsol2
        // picks it from four[1].
        int four[4] = {facet.int1, facet.nloops, facet.int2, facet.int3};
        put_ints_s(w, four, 4, status);
        put_facet_end(w, facet.loops, facet.nloops, facet.colour, status);
    }
    int nfaces = f->ffac && f->nfaces > 0 ? f->nfaces : 0;
    put_int_s(w, nfaces, status);
    for (int k = 0; k < nfaces && *status == 0; ++k) {
        const Face_facets *face = f->ffac[k];
        end_line_s(w, status);
        // A missing face or a face without a list is written with a count of 0, so the number of
        // entries still matches nfaces.
        int n = face && face->facets && face->nfacets > 0 ? face->nfacets : 0;
        put_int_s(w, face ? face->face : 0, status);
        put_int_s(w, n, status);
        put_ints_s(w, n ? face->facets : nullptr, n, status);
    }
    return *status;
}

namespace {

int read_face_facets(Gco_file_reader *r, Gco_fsol2 *f, int nfaces)
{
    // The zeroed array makes entries that are not reached null, which lets a half-read solid be
    // released.
    f->ffac = static_cast<Face_facets **>(std::calloc(nfaces, sizeof(Face_facets *)));
    if (!f->ffac) {
        print_progress_error("Error in creation of fsol2 (Face_facets) object\n");
        return -1;
    }
    // Set after the array exists, so the solid does not announce faces without having a place for
    // them.
    f->nfaces = nfaces;
    for (int k = 0; k < nfaces; ++k) {
        Face_facets *face = static_cast<Face_facets *>(std::calloc(1, sizeof(Face_facets)));
        if (!face) {
            print_progress_error("Error in creation of fsol2 (Face_faces_struct [%d of %d]) object\n", k, nfaces);
            return -1;
        }
        // The entry is hung into the solid before it is filled; on a failure below, get_fsol2
        // releases it with the rest.
        f->ffac[k] = face;
        if (read_gco_int(r, &face->face) != 0 || read_count(r, &face->nfacets, 1, 4) != 0 || face->nfacets < 0)
            return -1;
        bool ok;
        face->facets = read_int_array(r, face->nfacets, &ok);
        if (!ok) {
            // The list could not be read, so the count is cleared to match the null pointer.
            face->nfacets = 0;
            return -1;
        }
        for (int j = 0; j < face->nfacets; ++j) {
            // A face lists facets by their index in this solid, so the limit is its facet count
            // and not the number of points.
            if (face->facets[j] < 0 || face->facets[j] >= f->nfac) {
                print_progress_error("Error - face facet %d outside the %d facets\n", face->facets[j], f->nfac);
                return -1;
            }
        }
    }
    return 0;
}

}  // namespace

int get_fsol2(Gco_file_reader *r, void **out)
{
    int version, npts, nfac;
    // A point counts with its normal here, six doubles or 48 bytes; a facet is taken as five
    // integers, 20 bytes.
    if (get_facetted_counts(r, {6, 48, 5, 20}, &version, &npts, &nfac) != 0) return -1;
    Gco_fsol2 *f = create_fsol2(GCO_CREATE_FSOL2, npts, nfac);
    if (!f) return creation_failed("fsol2");
    // The address of the first point is formed just when there is one; with npts of 0 nothing is
    // read.
    int result = read_doubles(r, npts ? &f->points[0][0] : nullptr, 3LL * npts);
    if (result == 0 && npts > 0) result = read_doubles(r, &f->normals[0][0], 3LL * npts);
    std::vector<int> scratch;
    for (int k = 0; result == 0 && k < nfac; ++k) {
        Facet2 &facet = f->facets[k];
        int four[4];
        // Read into a local array first, because the members of the facet are not filled in one
        // run.
        result = read_ints(r, four, 4);
        if (result == 0) {
            facet.int1 = four[0];
            facet.nloops = four[1];
            facet.int2 = four[2];
            facet.int3 = four[3];
            result = get_facet_end(r, version, facet.nloops, npts, scratch, &facet.loops, &facet.colour);
        }
    }
    int nfaces = 0;
    // A face entry is at least its number and its facet count, two integers in eight bytes.
    if (result == 0) result = read_count(r, &nfaces, 2, 8);
    // Zero and negative counts both leave the solid without face lists.
    if (result == 0 && nfaces > 0) result = read_face_facets(r, f, nfaces);
    if (result != 0) {
        free_fsol2(&f);
        return -1;
    }
    *out = f;
    return 0;
}

// ---- espace, detail, group, ditto ---------------------------------------------------------------------------------------------------------------

int put_espace(Gco_file_writer *w, const Gco_espace *e, int *status)
{
    if (missing_body_s(e, status)) return *status;
    put_int_s(w, GCO_STRUCTURE_RECORD_VERSION, status);
    put_string_s(w, e->name, status);
    // Offset first, then scale; get_espace passes the six on in this order.
    double v[6] = {e->offset.x, e->offset.y, e->offset.z, e->scale.x, e->scale.y, e->scale.z};
    put_doubles_s(w, v, 6, status);
    return put_gco_mat3(w, &e->mapping[0][0], status);
}

int get_espace(Gco_file_reader *r, void **out)
{
    int version;
    char *name = nullptr;
    double v[6], mapping[9];
    if (read_gco_int(r, &version) != 0 || read_gco_string(r, &name) != 0 || read_doubles(r, v, 6) != 0 ||
        read_gco_mat3(r, mapping) != 0) {
        // name starts as null, so this also holds when the version could not be read and no name
        // was allocated.
        std::free(name);
        return -1;
    }
    Gco_espace *e = create_espace(1800, name, v[0], v[1], v[2], v[3], v[4], v[5], mapping);
    // The name belongs to this reader and is released after the creation, whether it succeeded or
    // not.
    std::free(name);
    if (!e) return creation_failed("espace");
    *out = e;
    return 0;
}

int put_detail(Gco_file_writer *w, const Gco_detail *d, int *status)
{
    // There is no test for a missing body here: a null detail is written as a version and a count
    // of 0.
    put_int_s(w, GCO_STRUCTURE_RECORD_VERSION, status);
    int n = d && d->gco_ids && d->num_ents > 0 ? d->num_ents : 0;
    put_int_s(w, n, status);
    put_ints_s(w, n ? d->gco_ids : nullptr, n, status);
    return *status;
}

int get_detail(Gco_file_reader *r, void **out)
{
    int version, n;
    if (read_gco_int(r, &version) != 0 || read_count(r, &n, 1, 4) != 0) return -1;
    // A negative count marks a detail without data: success with *out untouched. A count of 0 goes
    // on and creates an empty detail.
    if (n < 0) return 0;
    bool ok;
    int *ids = read_int_array(r, n, &ok);
    if (!ok) return -1;
    Gco_detail *d = create_detail(2700, n, ids);
    std::free(ids);
    if (!d) return creation_failed("detail");
    *out = d;
    return 0;
}

int put_ditto(Gco_file_writer *w, const Gco_ditto *d, int *status)
{
    put_int_s(w, GCO_STRUCTURE_RECORD_VERSION, status);
    // A null ditto and one with a negative detail number are written alike, as a version and -1,
    // and the other values are left out.
    if (!d || d->detail < 0) {
        put_int_s(w, -1, status);
        return *status;
    }
    put_int_s(w, d->detail, status);
    put_double_s(w, d->scale, status);
    put_gco_mat3(w, &d->matrix[0][0], status);
    return put_gco_vec3(w, d->translation, status);
}

int get_ditto(Gco_file_reader *r, void **out)
{
    int version, detail;
    if (read_gco_int(r, &version) != 0 || read_gco_int(r, &detail) != 0) return -1;
    // The record ends at a negative number, so reading on would take values of the next one.
    if (detail < 0) return 0;
    // The twelve values are the nine of the matrix followed by the three of the translation, as
    // put_ditto writes them.
    double scale, twelve[12];
    if (read_gco_double(r, &scale) != 0 || read_doubles(r, twelve, 12) != 0) return -1;
    Gco_ditto *d = create_ditto(2710, detail, scale, twelve);
    if (!d) return creation_failed("ditto");
    *out = d;
    return 0;
}

// ---- comp_crv ----------------------------------------------------------------------------------------------------------------------------------------

int put_comp_crv(Gco_file_writer *w, const Gco_comp_crv *c, int *status)
{
    if (missing_body_s(c, status)) return *status;
    int n = c->ncurves > 0 ? c->ncurves : 0;
    put_int_s(w, GCO_COMP_CRV_RECORD_VERSION, status);
    put_int_s(w, n, status);
    // The three lists run in parallel: entry k of each one describes curve k. One count serves
    // them all.
    put_ints_s(w, c->curve_ids, n, status);
    put_ints_s(w, c->directions, n, status);
    put_ints_s(w, c->continuity, n, status);
    put_int_s(w, c->closed, status);
    put_double_s(w, c->tolerance, status);
    return *status;
}

int get_comp_crv(Gco_file_reader *r, void **out)
{
    int version, n;
    // A curve takes one integer in each list, so three values or 12 bytes. A composite curve
    // without curves is refused here.
    if (read_gco_int(r, &version) != 0 || read_count(r, &n, 3, 12) != 0 || n <= 0) return -1;
    // The pointers start as null, so the release at the end works when an allocation has failed.
    int *lists[3] = {};
    bool ok = true;
    for (int k = 0; k < 3; ++k) {
        lists[k] = static_cast<int *>(std::malloc(sizeof(int) * n));
        if (!lists[k]) ok = false;
    }
    if (!ok) print_progress_error("Memory allocation error\n");
    int closed = 0;
    double tolerance = 0.0;
    for (int k = 0; ok && k < 3; ++k) ok = read_ints(r, lists[k], n) == 0;
    // Runs after the three lists, which must have been read in full for the file to stand at the
    // closed flag.
    if (ok) ok = read_gco_int(r, &closed) == 0 && read_gco_double(r, &tolerance) == 0;
    Gco_comp_crv *c = nullptr;
    if (ok) {
        c = create_comp_crv(GCO_CREATE_COMP_CRV, n, lists[0], lists[1], lists[2], closed, tolerance);
        // Just the creation reports here; a failed read returns -1 without this message.
        if (!c) creation_failed("comp_crv");
    }
    // The lists are working copies and are released on every path before the result is tested.
    for (int *list : lists) std::free(list);
    if (!c) return -1;
    *out = c;
    return 0;
}

// ---- design --------------------------------------------------------------------------------------------------------------------------------------------

int put_design(Gco_file_writer *w, const Gco_design *d, int *status)
{
    if (missing_body_s(d, status)) return *status;
    put_int_s(w, 1, status);
    put_string_s(w, d->name, status);
    // The design code is written as a character, not as an integer, so get_design has to read it
    // with the matching call.
    put_char_s(w, d->design_code, status);
    put_int_s(w, d->creation_date, status);
    put_int_s(w, d->last_modification_date, status);
    put_double_s(w, d->units_factor, status);
    return *status;
}

int get_design(Gco_file_reader *r, void **out)
{
    int version, code, created, modified;
    double factor;
    char *name = nullptr;
    // The chain follows the order of put_design: name, code, the two dates, then the units factor.
    if (read_gco_int(r, &version) != 0 || read_gco_string(r, &name) != 0 || read_gco_char(r, &code) != 0 ||
        read_gco_int(r, &created) != 0 || read_gco_int(r, &modified) != 0 || read_gco_double(r, &factor) != 0) {
        std::free(name);
        return -1;
    }
    // The cast to signed char restores the sign of a code stored as one byte: 200 read from the
    // file goes on as -56, while 65 stays 65.
    Gco_design *d = create_design(900, name, static_cast<int>(static_cast<signed char>(code)), created, modified, factor);
    std::free(name);
    // create_design reports its own failure.
    if (!d) return -1;
    *out = d;
    return 0;
}
