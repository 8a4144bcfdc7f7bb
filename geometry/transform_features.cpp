// Transforms of feature primitives (psol records): their points move, their
// directions turn, and under a scale every length is multiplied together
// with the expression that defines it, so that number and formula still
// agree; a mirror exchanges the two sides of sweeps and offsets. Also the
// move of a primitive that is an operand of a CSG solid, which scales
// numbers only and moves the geometry the primitive references.
#include "geometry/transform.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "gco/gco.h"
#include "geometry/geometry_state.h"
#include "geometry/transform_internal.h"
#include "gco/vector.h"
#include "runtime/progress.h"

namespace {

// ---- small steps ------------------------------------------------------------------------------------------

void move_point(const double m[][3], double *p)
{
    rotate_point_mat3(p, m);
    vec3_add(p, m[3], p);
}

void turn(const double n[][3], double *v)
{
    rotate_point_mat3(v, n);
}

// An axis system of nine doubles: origin, first axis, second axis.
void move_axes(const double m[][3], const double n[][3], double *axes)
{
    move_point(m, axes);
    turn(n, axes + 3);
    turn(n, axes + 6);
}

// A value and its expression multiplied by s.
void scale_value(double *value, char **text, double s)
{
    char *scaled = scale_expression(*text, *value, s);
    std::free(*text);
    *text = scaled;
    *value *= s;
}

void scale_param(Gco_param *p, double s)
{
    scale_value(&p->value, &p->text, s);
}

// The two sides of a pair exchanged and negated, with their expressions.
void exchange_params(Gco_param *a, Gco_param *b)
{
    char *text_a = scale_expression(b->text, b->value, -1.0);
    char *text_b = scale_expression(a->text, a->value, -1.0);
    const double value_a = -b->value, value_b = -a->value;
    std::free(a->text);
    std::free(b->text);
    a->value = value_a;
    a->text = text_a;
    b->value = value_b;
    b->text = text_b;
}

bool debug_features() { return geometry_state.debug_features; }

std::string format_number(const char *format, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// The placement of the feature information: origin, then two directions.
void move_feature_info(const double m[][3], const double n[][3], Gco_feature_info *finfo)
{
    if (!finfo) return;
    move_point(m, finfo->vector1);
    turn(n, finfo->vector2);
    turn(n, finfo->vector3);
}

// The points and directions of a primitive record of the kind: points
// moved with m, directions turned with n. Kinds without a placement of
// their own (pipe, close, offset) are left alone.
void move_primitive_placement(const double m[][3], const double n[][3], int kind, void *data)
{
    switch (kind) {
    case PSOL_SPHERE: move_point(m, static_cast<Gco_prot *>(data)->origin); break;
    case PSOL_CYLINDER:
    case PSOL_CONE:
    case PSOL_TORUS: {
        Gco_prot *r = static_cast<Gco_prot *>(data);
        move_point(m, r->axis);
        move_point(m, r->origin);
        break;
    }
    case PSOL_PPIPED: {
        Gco_ppipd *r = static_cast<Gco_ppipd *>(data);
        move_point(m, r->origin);
        turn(n, r->x_axis);
        turn(n, r->y_axis);
        turn(n, r->z_axis);
        break;
    }
    case PSOL_VASE: {
        Gco_prswp *r = static_cast<Gco_prswp *>(data);
        if (r->contour) move_axes(m, n, r->contour->axes);
        move_point(m, r->axis_point);
        turn(n, r->axis_direction);
        break;
    }
    case PSOL_PRISM: {
        Gco_plswp *r = static_cast<Gco_plswp *>(data);
        if (r->contour) move_axes(m, n, r->contour->axes);
        move_axes(m, n, r->axes1);
        move_axes(m, n, r->axes2);
        turn(n, r->direction);
        break;
    }
    case PSOL_PYRAMID: {
        Gco_prmd *r = static_cast<Gco_prmd *>(data);
        move_axes(m, n, r->axes);
        move_point(m, r->apex);
        break;
    }
    case PSOL_PROJECT: {
        Gco_pproj *r = static_cast<Gco_pproj *>(data);
        move_axes(m, n, r->axes);
        turn(n, r->direction);
        break;
    }
    default: break;
    }
}

void report_unsupported(int kind)
{
    print_progress_error("Unsupported primitive type for transformation\n");
    print_progress_error(" type %d\n", kind);
}

}  // namespace

// ---- expressions -------------------------------------------------------------------------------------------

char *scale_expression(const char *expression, double value, double factor)
{
    const bool debug = debug_features();
    if (debug) {
        if (expression)
            print_progress_info("<FEAT> : Expression to be multiplied '%s' value %f factor %f \n", expression,
                                value, factor);
        else
            print_progress_info("<FEAT> : Expression to be multiplied NULL value %f factor %f \n", value, factor);
    }
    std::string result;
    if (!expression || !*expression) {
        result = format_number("%.16g", value * factor);
    } else {
        std::string copy = expression;
        // A factor that undoes one written into the formula takes it out again.
        bool removed = false;
        const char *undo = nullptr;
        if (factor > 1.9999 && factor < 2.0001) undo = "*0.5";
        if (factor > -1.0001 && factor < -0.9999) undo = "*-1";
        const size_t at = undo ? copy.find(undo) : std::string::npos;
        if (at != std::string::npos && at > 0 && copy[at - 1] != '*') {
            const size_t after = at + std::strlen(undo);
            const char next = after < copy.size() ? copy[after] : '\0';
            const bool digit = next >= '0' && next <= '9';
            const bool blocks = factor > 0 ? digit : (digit || next == ',' || next == '.');
            if (!blocks) {
                copy.erase(at, after - at);
                removed = true;
            }
        }
        const size_t equals = copy.find('=');
        if (equals != std::string::npos)
            result = removed ? copy.substr(equals + 1) : copy.substr(0, equals) + "*" + format_number("%g", factor);
        else
            result = removed ? copy : "(" + copy + ")*" + format_number("%g", factor);
    }
    if (debug) print_progress_info("<FEAT> : Multiplied expression string '%s'\n", result.c_str());
    return gco_strdup(result.c_str());
}

int translate_points(double *points, int n, const double *v)
{
    for (int i = 0; points && i < n; ++i) vec3_add(points + 3 * i, v, points + 3 * i);
    return 0;
}

// ---- psol records --------------------------------------------------------------------------------------------

int transform_psol(const double m[][3], const double n[][3], double s, Gco_psol **psol)
{
    if (!psol || !*psol) return -1;
    Gco_psol *p = *psol;
    const int kind = p->kind;
    // A kind outside the known records has no feature information to move.
    if (kind == PSOL_PLANE || kind < 1 || kind > PSOL_THICKNESS) {
        report_unsupported(kind);
        return -1;
    }
    if (kind == PSOL_VOLUME || kind == PSOL_ISOL) return 0;
    // The thickness moves its feature information like every feature
    // primitive and is then reported: its values are not transformed.
    if (kind == PSOL_THICKNESS) {
        if (p->data) move_feature_info(m, n, *static_cast<Gco_feature_info **>(p->data));
        report_unsupported(kind);
        return -1;
    }
    if (!p->data) return -1;
    double det;
    mat3_determinant(m, &det);
    const bool mirror = det < 0.0;
    const bool scaling = std::fabs(s - 1.0) > 1e-4;
    // Every record of these kinds begins with its feature information.
    move_feature_info(m, n, *static_cast<Gco_feature_info **>(p->data));
    move_primitive_placement(m, n, kind, p->data);
    switch (kind) {
    case PSOL_SPHERE:
    case PSOL_CYLINDER:
    case PSOL_CONE:
    case PSOL_TORUS: {
        Gco_prot *r = static_cast<Gco_prot *>(p->data);
        if (scaling) {
            if (kind == PSOL_CYLINDER || kind == PSOL_CONE) scale_param(&r->param3, s);
            scale_param(&r->param1, s);
            scale_param(&r->param2, s);
        }
        break;
    }
    case PSOL_PPIPED: {
        Gco_ppipd *r = static_cast<Gco_ppipd *>(p->data);
        if (scaling) {
            for (int k = 0; k < 3; ++k) scale_value(&r->lengths[k], &r->length_texts[k], s);
            scale_param(&r->param1, s);
        }
        break;
    }
    case PSOL_VASE: {
        Gco_prswp *r = static_cast<Gco_prswp *>(p->data);
        if (scaling) {
            scale_param(&r->param3, s);
            scale_param(&r->param4, s);
        }
        if (mirror) {
            exchange_params(&r->param1, &r->param2);
            exchange_params(&r->param3, &r->param4);
        }
        break;
    }
    case PSOL_PIPE: {
        Gco_ppipe *r = static_cast<Gco_ppipe *>(p->data);
        if (scaling) {
            scale_param(&r->param1, s);
            scale_param(&r->param2, s);
            r->tolerance *= s;
        }
        break;
    }
    case PSOL_PRISM: {
        Gco_plswp *r = static_cast<Gco_plswp *>(p->data);
        if (scaling)
            for (Gco_param *q : {&r->param1, &r->param2, &r->param3, &r->param4}) scale_param(q, s);
        if (mirror) {
            for (double &d : r->direction) d = -d;
            exchange_params(&r->param1, &r->param2);
            for (int k = 0; k < 9; ++k) std::swap(r->axes1[k], r->axes2[k]);
            exchange_params(&r->param3, &r->param4);
        }
        break;
    }
    case PSOL_PYRAMID:
        if (mirror)
            for (int k = 3; k < 6; ++k) static_cast<Gco_prmd *>(p->data)->axes[k] *= -1.0;
        break;
    case PSOL_OFFSET: {
        Gco_pofst *r = static_cast<Gco_pofst *>(p->data);
        if (scaling) {
            scale_param(&r->param1, s);
            scale_param(&r->param2, s);
        }
        if (mirror) exchange_params(&r->param1, &r->param2);
        break;
    }
    case PSOL_CLOSE:
    case PSOL_PROJECT: break;
    default:
        // The feature primitives keep their parameters; only their placement moved.
        print_progress_warn("WARNING : Transformation of Feature Primitives not supported\n");
        print_progress_warn(" type %d\n", kind);
        break;
    }
    return 0;
}

// ---- CSG operands ---------------------------------------------------------------------------------------------

namespace {

// A curve of a contour or pipe moved; an id that is no curve gives -1.
int move_curve(const double m[][3], Gco_data *gco_data, int count, int id)
{
    if (!gco_data || id < 0 || id >= count) return -1;
    return transform_curve_entity(m, &gco_data[id]);
}

int move_contour_curves(const double m[][3], Gco_data *gco_data, int count, const Gco_cont_def *contour)
{
    int sum = 0;
    for (int i = 0; contour && contour->solutions && i < contour->count; ++i) {
        const Gco_cont_sol *sol = contour->solutions[i];
        for (int j = 0; sol && sol->domains && j < sol->count; ++j) {
            const Gco_cont_dom *dom = sol->domains[j];
            for (int k = 0; dom && dom->ids && k < dom->count; ++k) sum += move_curve(m, gco_data, count, dom->ids[k]);
        }
    }
    return sum;
}

// The psurface of a close, offset or projection (an offset may name a face,
// whose surface is meant).
int move_operand_surface(const double m[][3], Gco_data *gco_data, int count, int id, bool face_allowed)
{
    if (face_allowed) {
        if (Gco_data *face = record_of_type(gco_data, count, id, GCO_FACE))
            id = static_cast<const Gco_face *>(face->entity)->surfid;
    }
    Gco_data *r = record_of_type(gco_data, count, id, GCO_PSURFACE);
    if (!r) return -1;
    return transform_psurface(m, reinterpret_cast<Gco_psurface **>(&r->entity));
}

}  // namespace

int transform_csol_primitive(const double m[][3], const double n[][3], double s, int id, Gco_data *gco_data,
                             int count)
{
    // An operand that is not a primitive solid has no primitive to move.
    Gco_data *record = record_of_type(gco_data, count, id, GCO_PSOL);
    if (!record) return -1;
    Gco_psol *p = static_cast<Gco_psol *>(record->entity);
    const int kind = p->kind;
    if (kind == PSOL_VOLUME) {
        print_progress_error("Unsupported primitive type for transformation\n");
        print_progress_error(" type volume\n");
        return -1;
    }
    if (kind == PSOL_ISOL) {
        Gco_data *fsol = record_of_type(gco_data, count, p->id, GCO_FSOL);
        return fsol ? transform_fsol(0, m, reinterpret_cast<Gco_fsol **>(&fsol->entity)) : -1;
    }
    const bool known = (kind >= PSOL_SPHERE && kind <= PSOL_PRISM) || kind == PSOL_CLOSE || kind == PSOL_OFFSET ||
                       kind == PSOL_PROJECT;
    if (!known) {
        report_unsupported(kind);
        return -1;
    }
    if (!p->data) return -1;
    int sum = 0;
    // The contour curves first, then the placement, then the numbers.
    if (kind == PSOL_VASE) sum += move_contour_curves(m, gco_data, count, static_cast<Gco_prswp *>(p->data)->contour);
    if (kind == PSOL_PRISM) sum += move_contour_curves(m, gco_data, count, static_cast<Gco_plswp *>(p->data)->contour);
    move_primitive_placement(m, n, kind, p->data);
    switch (kind) {
    case PSOL_SPHERE:
    case PSOL_CYLINDER:
    case PSOL_CONE:
    case PSOL_TORUS: {
        Gco_prot *r = static_cast<Gco_prot *>(p->data);
        r->param1.value *= s;
        r->param2.value *= s;
        break;
    }
    case PSOL_PPIPED: {
        Gco_ppipd *r = static_cast<Gco_ppipd *>(p->data);
        r->param1.value *= s;
        for (double &length : r->lengths) length *= s;
        break;
    }
    case PSOL_PIPE: {
        Gco_ppipe *r = static_cast<Gco_ppipe *>(p->data);
        for (int i = 0; r->ids && i < r->nids; ++i) sum += move_curve(m, gco_data, count, r->ids[i]);
        r->param1.value *= s;
        r->tolerance *= s;
        break;
    }
    case PSOL_PRISM: {
        Gco_plswp *r = static_cast<Gco_plswp *>(p->data);
        r->param1.value *= s;
        r->param2.value *= s;
        break;
    }
    case PSOL_CLOSE:
        sum += move_operand_surface(m, gco_data, count, static_cast<Gco_pclos *>(p->data)->id, false);
        break;
    case PSOL_OFFSET: {
        Gco_pofst *r = static_cast<Gco_pofst *>(p->data);
        sum += move_operand_surface(m, gco_data, count, r->id, true);
        r->param1.value *= s;
        r->param2.value *= s;
        break;
    }
    case PSOL_PROJECT:
        sum += move_operand_surface(m, gco_data, count, static_cast<Gco_pproj *>(p->data)->id, false);
        break;
    default: break;
    }
    return sum;
}
