// Point, conic and string entities: create, copy, modify and free.
#include "gco/gco.h"
#include "platform/math_constants.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

// ---- point ---------------------------------------------------------------------------------

Gco_point *create_point(int mode, ...)
{
    Gco_point *p = gco_new_structure<Gco_point>(GCO_POINT, "create_point");
    if (!p) return nullptr;
    va_list ap;
    va_start(ap, mode);
    // Mode 100 is followed by three doubles, mode 101 by one pointer to three doubles; 0 and -1
    // take nothing more. va_arg does not convert, so a caller of mode 100 must write 0.0 and not
    // 0.
    switch (static_cast<short>(mode)) {
    case 100:
        p->x = va_arg(ap, double);
        p->y = va_arg(ap, double);
        p->z = va_arg(ap, double);
        break;
    case 101: {
        const double *xyz = va_arg(ap, const double *);
        if (!xyz) {
            print_gco_error(GCO_ERR_NULL_POINTER, "create_point");
            // The switch is still left through break, so that va_end runs before the null is
            // returned.
            std::free(p);
            p = nullptr;
            break;
        }
        p->x = xyz[0];
        p->y = xyz[1];
        p->z = xyz[2];
        break;
    }
    case 0:
    case -1:
        break;
    default:
        print_gco_error(GCO_ERR_BAD_CREATE, "create_point");
        break;
    }
    va_end(ap);
    return p;
}

// Passes only the three coordinates on to a new point, which the caller then owns and releases
// with free_point.
Gco_point *ks_copy_point(Gco_point **point)
{
    if (check_gco_structure(GCO_POINT, point) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "ks_copy_point");
        return nullptr;
    }
    Gco_point *copy = create_point_xyz((*point)->x, (*point)->y, (*point)->z);
    if (!copy) print_gco_error(GCO_ERR_BAD_OBJECT, "ks_copy_point");
    return copy;
}

// Clears the caller's pointer along with the memory; other copies of that pointer are not reached
// and must not be used afterwards.
void free_point(Gco_point **point)
{
    if (check_gco_structure(GCO_POINT, point) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "free_point");
        return;
    }
    std::free(*point);
    *point = nullptr;
}

// ---- conic ------------------------------------------------------------------------------------

// Rebuilds orient as a right-handed orthonormal frame: Z keeps its direction,
// X becomes the part of the first column perpendicular to Z, Y = Z x X. The
// given second column is not read. 0, or -1 for a degenerate frame.
static int orthonormalise_conic_orient(double orient[3][3])
{
    double x[3] = {orient[0][0], orient[1][0], orient[2][0]};
    double z[3] = {orient[0][2], orient[1][2], orient[2][2]};
    double y[3];
    // Each cross product writes to the one vector it does not read, so the order matters: Y needs
    // the given X, then X is replaced, then Z is brought to unit length. With Z = (0,0,2) and X =
    // (3,0,4), Y becomes (0,1,0), X becomes (1,0,0) and Z becomes (0,0,1). A failure leaves orient
    // as it was.
    if (vec3_unit_cross(z, x, y, 1e-9) != 0) return -1;
    if (vec3_unit_cross(y, z, x, 1e-9) != 0) return -1;
    if (vec3_unit_cross(x, y, z, 1e-9) != 0) return -1;
    for (int i = 0; i < 3; ++i) {
        orient[i][0] = x[i];
        orient[i][1] = y[i];
        orient[i][2] = z[i];
    }
    return 0;
}

// The conic's vertex and frame as given, the frame's rounding dust
// dropped; the caller rebuilds the frame.
static void place_conic(Gco_conic *c, const double *vertex, const double *orient)
{
    c->vertex = Vector{vertex[0], vertex[1], vertex[2]};
    // The nine values run row by row with the axes as columns: k = 5 goes to row 1, column 2, the
    // y component of Z. A tiny entry is skipped, not written as zero, so the conic's frame must be
    // all zeros on entry.
    for (int k = 0; k < 9; ++k)
        if (std::fabs(orient[k]) > 1e-15) c->orient[k / 3][k % 3] = orient[k];
}

// Fills a conic the caller owns; nothing is allocated. Null arguments give -1 before anything is
// touched, but a degenerate frame gives -1 after the old contents have been replaced.
int fill_arc_conic(Gco_conic *c, const double vertex[3], double radius, double start, double end,
                   const double orient[9])
{
    if (!c || !vertex || !orient) return -1;
    *c = Gco_conic{};
    c->gco_type = GCO_CONIC;
    c->type = 'a';
    c->hmajor = radius;
    c->start_angle = start;
    c->end_angle = end;
    place_conic(c, vertex, orient);
    return orthonormalise_conic_orient(c->orient);
}

Gco_conic *create_conic(int mode, const double *vertex, ...)
{
    Gco_conic *c = gco_new_structure<Gco_conic>(GCO_CONIC, "create_conic");
    if (!c) return nullptr;
    short m = static_cast<short>(mode);
    va_list ap;
    va_start(ap, vertex);
    const double *orient = nullptr;
    bool filled = (m == 200 || m == 204 || m == 206 || m == 208);
    if (filled) {
        c->type = (m == 200) ? 'a' : (m == 204) ? 'e' : (m == 206) ? 'h' : 'p';
        // The arguments come in the order theta, hmajor, hminor, start, end, orient, and those a
        // mode lacks are left out of the call altogether: 200 has neither theta nor hminor, 208
        // has no hminor. One argument too many or too few shifts all that follow.
        if (m != 200) c->theta = va_arg(ap, double);
        c->hmajor = va_arg(ap, double);
        if (m == 204 || m == 206) c->hminor = va_arg(ap, double);
        c->start_angle = va_arg(ap, double);
        c->end_angle = va_arg(ap, double);
        orient = va_arg(ap, const double *);
    }
    va_end(ap);
    // Only the filled modes need a vertex and a frame; modes 0 and -1 may be called with a null
    // vertex, as copy_conic does.
    if (filled && (!vertex || !orient)) {
        print_gco_error(GCO_ERR_NULL_POINTER, "create_conic");
        std::free(c);
        return nullptr;
    }
    if (filled) {
        place_conic(c, vertex, orient);
    } else if (m == 0 || m == -1) {
        // Sets only the diagonal, and so counts on the other six terms being zero in a new conic.
        for (int i = 0; i < 3; ++i) c->orient[i][i] = 1.0;
        if (m == -1) {
            c->type = 'a';
            c->hmajor = 1.0;
            c->end_angle = TWO_PI;
        }
    } else {
        print_gco_error(GCO_ERR_BAD_CREATE, "create_conic");
    }
    // Every conic that is returned has passed this step, so its frame is right-handed and
    // orthonormal even when the given columns were skewed or scaled.
    if (orthonormalise_conic_orient(c->orient) != 0) {
        std::free(c);
        return nullptr;
    }
    return c;
}

Gco_conic *copy_conic(Gco_conic **conic)
{
    if (check_gco_structure(GCO_CONIC, conic) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_conic");
        return nullptr;
    }
    const Gco_conic *s = *conic;
    const double vertex[3] = {s->vertex.x, s->vertex.y, s->vertex.z};
    const double *orient = &s->orient[0][0];
    Gco_conic *copy;
    // When this check answers 0 the copy is a blank mode 0 conic, and none of the source's values
    // are carried over.
    if (check_null_structure(GCO_CONIC, conic) == 0) {
        copy = create_conic(0, nullptr);
    } else {
        switch (s->type) {
        case 'a': copy = create_arc(vertex, s->hmajor, s->start_angle, s->end_angle, orient); break;
        case 'e':
        case 'h':
            copy = create_conic(s->type == 'e' ? 204 : 206, vertex, s->theta, s->hmajor, s->hminor,
                                s->start_angle, s->end_angle, orient);
            break;
        case 'p': copy = create_parabola(vertex, s->theta, s->hmajor, s->start_angle, s->end_angle, orient); break;
        default:
            // Returns at once, so that an unknown letter is not reported a second time as a failed
            // creation.
            print_gco_error(GCO_ERR_BAD_COPY, "copy_conic");
            return nullptr;
        }
    }
    if (!copy) print_gco_error(GCO_ERR_BAD_OBJECT, "copy_conic");
    return copy;
}

void free_conic(Gco_conic **conic)
{
    if (check_gco_structure(GCO_CONIC, conic) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "free_conic");
        return;
    }
    std::free(*conic);
    *conic = nullptr;
}

// ---- string ---------------------------------------------------------------------------------------

// Appends a section of n points (none for n <= 0) and returns its point
// array to be filled, or sets *failed after GCO_ERR 6.
static double *append_string_section(Gco_string *s, int n, const char *routine, bool *failed)
{
    *failed = false;
    int count = s->nsections > 0 ? s->nsections : 0;
    // Both counts are stored as int16_t. With 32767 sections the next count would be 32768 and
    // would not fit, so that string is full, while a section may still have exactly 32767 points.
    if (count >= SHRT_MAX || n > SHRT_MAX) {
        print_gco_error(GCO_ERR_MALLOC, routine);
        *failed = true;
        return nullptr;
    }
    // Stays null for a section without points, which is a success. Callers must therefore test the
    // failed flag and not the returned pointer.
    double *points = nullptr;
    if (n > 0) {
        points = static_cast<double *>(gco_malloc(3 * sizeof(double) * n));
        if (!points) {
            print_gco_error(GCO_ERR_MALLOC, routine);
            *failed = true;
            return nullptr;
        }
    }
    // The points are allocated before the array grows, so a failure of either leaves the string's
    // section count as it was, and only the new points have to be freed.
    Gco_string_section *grown = static_cast<Gco_string_section *>(
        gco_realloc(s->sections, (count + 1) * sizeof(Gco_string_section)));
    if (!grown) {
        print_gco_error(GCO_ERR_MALLOC, routine);
        std::free(points);
        *failed = true;
        return nullptr;
    }
    s->sections = grown;
    s->sections[count].npoints = static_cast<int16_t>(n > 0 ? n : 0);
    s->sections[count].points = points;
    s->nsections = static_cast<int16_t>(count + 1);
    return points;
}

// Releases the sections and the string itself.
static void release_string(Gco_string *s)
{
    for (int i = 0; s->sections && i < s->nsections; ++i) std::free(s->sections[i].points);
    std::free(s->sections);
    std::free(s);
}

// Reads a list of item codes, each followed by its operands, and makes one section per known item:
// 302, six doubles, 304 gives one section of two points. Codes 300 and 301 start with a point
// count, 302 and 303 imply two; 300 and 302 list the coordinates, 301 and 303 point to them.
Gco_string *create_string(int code, ...)
{
    Gco_string *s = gco_new_structure<Gco_string>(GCO_STRING, "create_string");
    if (!s) return nullptr;
    // As the first code, 0 and -1 stand alone, and no closing 304 is read after them.
    if (code == 0) return s;
    bool failed = false;
    if (code == -1) {
        double *p = append_string_section(s, 2, "create_string", &failed);
        if (failed) {
            release_string(s);
            return nullptr;
        }
        const double line[6] = {0, 0, 0, 1, 1, 1};
        std::memcpy(p, line, sizeof line);
        return s;
    }
    va_list ap;
    va_start(ap, code);
    // Only 304 ends a list: a 0 after the first code is an item code that
    // is not known, reported like any other, so every caller ends with 304.
    while (code != 304) {
        switch (code) {
        case 300:
        case 302: {
            int n = (code == 300) ? va_arg(ap, int) : 2;
            double *p = append_string_section(s, n, "create_string", &failed);
            for (int k = 0; !failed && k < 3 * n; ++k) p[k] = va_arg(ap, double);
            break;
        }
        case 301:
        case 303: {
            int n = (code == 301) ? va_arg(ap, int) : 2;
            const double *array = va_arg(ap, const double *);
            // A null array is accepted when the count is 0 or less; an empty section is then
            // added.
            if (n > 0 && !array) {
                print_gco_error(GCO_ERR_NULL_POINTER, "create_string");
                failed = true;
                break;
            }
            double *p = append_string_section(s, n, "create_string", &failed);
            if (!failed && n > 0) std::memcpy(p, array, 3 * sizeof(double) * n);
            break;
        }
        default:
            print_gco_error(GCO_ERR_BAD_CREATE, "create_string");
            break;
        }
        if (failed) break;
        code = va_arg(ap, int);
    }
    va_end(ap);
    // One failed item discards the whole string, including the sections already added.
    if (failed) {
        release_string(s);
        return nullptr;
    }
    return s;
}

Gco_string *copy_string(Gco_string **string)
{
    if (check_gco_structure(GCO_STRING, string) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_string");
        return nullptr;
    }
    const Gco_string *s = *string;
    if (check_null_structure(GCO_STRING, string) == 0 || s->nsections < 0) {
        Gco_string *copy = create_string(0);
        if (!copy) print_gco_error(GCO_ERR_BAD_OBJECT, "copy_string");
        return copy;
    }
    if (!s->sections) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_string");
        return nullptr;
    }
    Gco_string *copy =
        create_polyline_string(static_cast<int>(s->sections[0].npoints), s->sections[0].points);
    if (!copy) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_string");
        return nullptr;
    }
    for (int i = 1; i < s->nsections; ++i) {
        // modify_string returns the string whether or not the append worked, so its result says
        // nothing here and the section count is tested instead. After i = 1 it must be 2.
        modify_string(&copy, 1, static_cast<int>(s->sections[i].npoints), s->sections[i].points);
        // A section that could not be added makes the copy unequal to its source.
        if (copy->nsections != i + 1) {
            print_gco_error(GCO_ERR_BAD_OBJECT, "copy_string");
            release_string(copy);
            return nullptr;
        }
    }
    return copy;
}

Gco_string *modify_string(Gco_string **string, int action, ...)
{
    if (!string) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "modify_string");
        return nullptr;
    }
    va_list ap;
    va_start(ap, action);
    switch (action) {
    case 1: {
        // Both operands are taken from the list before any test. A null string stays null, without
        // a message.
        int n = va_arg(ap, int);
        const double *points = va_arg(ap, const double *);
        if (!*string) break;
        if (!points) {
            print_gco_error(GCO_ERR_NULL_POINTER, "modify_string");
            break;
        }
        bool failed;
        double *p = append_string_section(*string, n, "modify_string", &failed);
        if (!failed && n > 0) std::memcpy(p, points, 3 * sizeof(double) * n);
        break;
    }
    case 61: {
        Gco_string **other = va_arg(ap, Gco_string **);
        if (!other || !*other) {
            print_gco_error(GCO_ERR_BAD_OBJECT, "modify_string");
            break;
        }
        // Copied before the current string goes, in case the two are one string.
        Gco_string *copy = copy_string(other);
        // A failed copy leaves the current string in place.
        if (!copy) break;
        if (*string) free_string(string);
        *string = copy;
        break;
    }
    default:
        print_gco_error(GCO_ERR_BAD_MODIFY, "modify_string");
        break;
    }
    va_end(ap);
    return *string;
}

void free_string(Gco_string **string)
{
    if (check_gco_structure(GCO_STRING, string) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "free_string");
        return;
    }
    release_string(*string);
    *string = nullptr;
}
