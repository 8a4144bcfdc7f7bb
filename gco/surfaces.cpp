// Plane and analytic surfaces (cylinder, cone, sphere, torus): create, copy
// and free, with the repair of frames that are not unit or not perpendicular.
#include "gco/gco.h"
#include "platform/math_constants.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

// ---- plane --------------------------------------------------------------------------------------

static void set_default_plane(Gco_plane *p)
{
    p->a = p->b = p->d = 0.0;
    p->c = 1.0;
    for (int k = 0; k < 3; ++k) {
        p->org[k] = 0.0;
        p->uvec[k] = (k == 0) ? 1.0 : 0.0;
        p->vvec[k] = (k == 1) ? 1.0 : 0.0;
    }
}

// Makes uvec and vvec unit; a degenerate one is rebuilt from the normal and
// the other. The normal itself is left as given. 0, or -1 when no frame can be made.
static int repair_plane_frame(Gco_plane *p)
{
    int u_bad = vec3_make_unit(p->uvec);
    int v_bad = vec3_make_unit(p->vvec);
    if (!u_bad && !v_bad) return 0;
    double n[3] = {p->a, p->b, p->c};
    if (vec3_make_unit(n) != 0) return -1;
    if (!u_bad) return vec3_unit_cross(n, p->uvec, p->vvec, 1e-6);
    if (!v_bad) return vec3_unit_cross(p->vvec, n, p->uvec, 1e-6);
    // Both degenerate: try the x direction, then the y direction, as uvec.
    p->uvec[0] = 1.0;
    if (vec3_unit_cross(n, p->uvec, p->vvec, 1e-6) != 0) {
        p->uvec[0] = 0.0;
        p->uvec[1] = 1.0;
        if (vec3_unit_cross(n, p->uvec, p->vvec, 1e-6) != 0) return -1;
    }
    return vec3_unit_cross(p->vvec, n, p->uvec, 1e-6);
}

Gco_plane *create_plane(int mode, double a, double b, double c, double d, const double *org,
                        const double *uvec, const double *vvec)
{
    Gco_plane *p = gco_new_structure<Gco_plane>(GCO_PLANE, "create_plane");
    if (!p) return nullptr;
    set_default_plane(p);
    if (mode == 0 || mode == -1) return p;
    if (mode != 2500) {
        print_gco_error(GCO_ERR_BAD_CREATE, "create_plane");
        return p;
    }
    if (!org || !uvec || !vvec) {
        print_gco_error(GCO_ERR_NULL_POINTER, "create_plane");
        std::free(p);
        return nullptr;
    }
    p->a = a;
    p->b = b;
    p->c = c;
    p->d = d;
    std::memcpy(p->org, org, sizeof p->org);
    std::memcpy(p->uvec, uvec, sizeof p->uvec);
    std::memcpy(p->vvec, vvec, sizeof p->vvec);
    if (repair_plane_frame(p) != 0) {
        std::free(p);
        print_gco_error(GCO_ERR_BAD_CREATE, "create_plane");
        return nullptr;
    }
    return p;
}

Gco_plane *copy_plane(Gco_plane **plane)
{
    if (!plane || !*plane) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_plane");
        return nullptr;
    }
    const Gco_plane *s = *plane;
    return create_plane(2500, s->a, s->b, s->c, s->d, s->org, s->uvec, s->vvec);
}

void free_plane(Gco_plane **plane)
{
    if (!plane || !*plane) return;
    std::free(*plane);
    *plane = nullptr;
}

// ---- analytic surfaces ------------------------------------------------------------------------------

// Which axis of the given frame keeps its direction in the repair.
enum Frame_kept { AXIS_KEPT, REFERENCE_KEPT };

// Repairs X = ref_axis and Z = centre_vector into a unit perpendicular pair.
// Cylinders and cones keep the axis and make X the part of the reference
// direction perpendicular to it; spheres and tori keep the reference
// direction. 0, or -1 for a zero vector or parallel directions.
static int repair_analytic_frame(double *x, double *z, Frame_kept kept)
{
    double t[3];
    if (kept == AXIS_KEPT) {
        if (vec3_make_unit(z) != 0) return -1;
        if (vec3_unit_cross(z, x, t, 1e-7) != 0) return -1;
        return vec3_unit_cross(t, z, x, 1e-7);
    }
    if (vec3_make_unit(x) != 0) return -1;
    if (vec3_unit_cross(z, x, t, 1e-7) != 0) return -1;
    return vec3_unit_cross(x, t, z, 1e-7);
}

// The shared part of the four creators: reads the frame arguments by mode
// into the record (which has the type set and the values stored by the
// caller for known modes). Returns the record, or null after freeing it.
template <typename T>
static T *finish_analytic(T *r, short mode, short full, va_list *ap, Frame_kept kept, const char *routine)
{
    static const double x_axis[3] = {1, 0, 0}, z_axis[3] = {0, 0, 1};
    std::memcpy(r->ref_axis, x_axis, sizeof r->ref_axis);
    std::memcpy(r->centre_vector, z_axis, sizeof r->centre_vector);
    if (mode == -1) return r;
    const double *cp = va_arg(*ap, const double *);
    const double *ra = (mode == full) ? va_arg(*ap, const double *) : nullptr;
    const double *cv = (mode == full) ? va_arg(*ap, const double *) : nullptr;
    if (!cp || (mode == full && (!ra || !cv))) {
        print_gco_error(GCO_ERR_NULL_POINTER, routine);
        std::free(r);
        return nullptr;
    }
    std::memcpy(r->centre_point, cp, sizeof r->centre_point);
    if (mode != full) return r;
    std::memcpy(r->ref_axis, ra, sizeof r->ref_axis);
    std::memcpy(r->centre_vector, cv, sizeof r->centre_vector);
    if (repair_analytic_frame(r->ref_axis, r->centre_vector, kept) != 0) {
        std::free(r);
        return nullptr;
    }
    return r;
}

// Allocates the record with its type; for a mode that is neither full, short
// nor -1 reports GCO_ERR 2 and sets *only_type.
template <typename T>
static T *new_analytic(int type, short mode, short full, const char *routine, bool *only_type)
{
    T *r = gco_new_structure<T>(type, routine);
    if (!r) return nullptr;
    *only_type = !(mode == full || mode == full + 2 || mode == -1);
    if (*only_type) print_gco_error(GCO_ERR_BAD_CREATE, routine);
    return r;
}

// Cylinders and spheres share one layout and one creator.
static Gco_cylinder *create_round(int type, short full, Frame_kept kept, const char *routine, int mode,
                                  double radius, va_list *ap)
{
    short m = static_cast<short>(mode);
    bool only_type;
    Gco_cylinder *r = new_analytic<Gco_cylinder>(type, m, full, routine, &only_type);
    if (!r || only_type) return r;
    r->radius = (m == -1) ? 1.0 : radius;
    return finish_analytic(r, m, full, ap, kept, routine);
}

Gco_cylinder *create_cylinder(int mode, double radius, ...)
{
    va_list ap;
    va_start(ap, radius);
    Gco_cylinder *r = create_round(GCO_CYLINDER, 3000, AXIS_KEPT, "create_cylinder", mode, radius, &ap);
    va_end(ap);
    return r;
}

Gco_sphere *create_sphere(int mode, double radius, ...)
{
    va_list ap;
    va_start(ap, radius);
    Gco_sphere *r = create_round(GCO_SPHERE, 3200, REFERENCE_KEPT, "create_sphere", mode, radius, &ap);
    va_end(ap);
    return r;
}

Gco_cone *create_cone(int mode, double radius, double cone_angle, ...)
{
    short m = static_cast<short>(mode);
    bool only_type;
    Gco_cone *r = new_analytic<Gco_cone>(GCO_CONE, m, 3100, "create_cone", &only_type);
    if (!r || only_type) return r;
    r->radius = (m == -1) ? 1.0 : radius;
    r->cone_angle = (m == -1) ? QUARTER_PI : cone_angle;
    va_list ap;
    va_start(ap, cone_angle);
    r = finish_analytic(r, m, 3100, &ap, AXIS_KEPT, "create_cone");
    va_end(ap);
    return r;
}

Gco_torus *create_torus(int mode, double major_radius, double minor_radius, ...)
{
    short m = static_cast<short>(mode);
    bool only_type;
    Gco_torus *r = new_analytic<Gco_torus>(GCO_TORUS, m, 3300, "create_torus", &only_type);
    if (!r || only_type) return r;
    r->major_radius = (m == -1) ? 1.0 : major_radius;
    r->minor_radius = (m == -1) ? 0.1 : minor_radius;
    va_list ap;
    va_start(ap, minor_radius);
    r = finish_analytic(r, m, 3300, &ap, REFERENCE_KEPT, "create_torus");
    va_end(ap);
    return r;
}

// The copies rebuild the record through the full mode, so the frame repair runs again.
template <typename T, typename Make>
static T *copy_analytic(T **record, const char *routine, Make make)
{
    if (!record || !*record) {
        print_gco_error(GCO_ERR_BAD_OBJECT, routine);
        return nullptr;
    }
    T *copy = make(*record);
    if (!copy) print_gco_error(GCO_ERR_BAD_OBJECT, routine);
    return copy;
}

Gco_cylinder *copy_cylinder(Gco_cylinder **cylinder)
{
    return copy_analytic(cylinder, "copy_cylinder", [](const Gco_cylinder *s) {
        return create_cylinder(3000, s->radius, s->centre_point, s->ref_axis, s->centre_vector);
    });
}

Gco_sphere *copy_sphere(Gco_sphere **sphere)
{
    return copy_analytic(sphere, "copy_sphere", [](const Gco_sphere *s) {
        return create_sphere(3200, s->radius, s->centre_point, s->ref_axis, s->centre_vector);
    });
}

Gco_cone *copy_cone(Gco_cone **cone)
{
    return copy_analytic(cone, "copy_cone", [](const Gco_cone *s) {
        return create_cone(3100, s->radius, s->cone_angle, s->centre_point, s->ref_axis, s->centre_vector);
    });
}

Gco_torus *copy_torus(Gco_torus **torus)
{
    return copy_analytic(torus, "copy_torus", [](const Gco_torus *s) {
        return create_torus(3300, s->major_radius, s->minor_radius, s->centre_point, s->ref_axis,
                            s->centre_vector);
    });
}

template <typename T>
static void free_analytic(T **record, const char *routine)
{
    if (!record || !*record) {
        print_gco_error(GCO_ERR_BAD_OBJECT, routine);
        return;
    }
    std::free(*record);
    *record = nullptr;
}

void free_cylinder(Gco_cylinder **cylinder) { free_analytic(cylinder, "free_cylinder"); }
void free_cone(Gco_cone **cone) { free_analytic(cone, "free_cone"); }
void free_sphere(Gco_sphere **sphere) { free_analytic(sphere, "free_sphere"); }
void free_torus(Gco_torus **torus) { free_analytic(torus, "free_torus"); }
