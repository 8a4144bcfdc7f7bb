// Decoders of the space conic elements: circles, ellipses, parabolas and
// hyperbolas given in a support frame (element types 20 to 23, angles in
// degrees), and the general conic array (types 103 and 204) that places its
// centre by plane coordinates and chooses its kind by the eccentricity.
// Each builds one GCO conic in the frame that make_conic_orient derives from
// the support axes.
#include "catia4/read/cat_elements.h"

#include <cmath>

#include "catia4/read/cat_model.h"
#include "geometry/curves.h"
#include "runtime/progress.h"

namespace {

// The ten-decimal pi of the stored degree values, not the machine constant.
constexpr double STORED_PI = 3.1415926536;
// Support axes shorter than this (squared) give no frame.
constexpr double MIN_AXIS_SQUARED = 1e-4;
constexpr int DEBUG_ARC = 4;

constexpr int CIRCLE_LMAT = 15;
constexpr int ELLIPSE_LMAT = 17;
constexpr int PARABOLA_LMAT = 16;
constexpr int HYPERBOLA_LMAT = 17;
constexpr int CONIC_LMAT = 16;

double radians(double degrees)
{
    return degrees * STORED_PI / 180.0;
}

struct Conic_frame {
    double vertex[3];
    double orient[3][3];
};

// Frame of a support: X = (w1, w4, w7), Y = (w2, w5, w8), both scaled to
// unit length, and the centre; 0 or -1 for short or parallel axes.
int make_support_frame(const double *xmat, const double centre[3], Conic_frame *frame)
{
    double x[3], y[3];
    double xx = 0, yy = 0;
    for (int i = 0; i < 3; ++i) {
        x[i] = xmat_real(xmat, 3 * i + 1);
        y[i] = xmat_real(xmat, 3 * i + 2);
        xx += x[i] * x[i];
        yy += y[i] * y[i];
    }
    if (!(xx >= MIN_AXIS_SQUARED) || !(yy >= MIN_AXIS_SQUARED)) return -1;
    const double lx = std::sqrt(xx), ly = std::sqrt(yy);
    for (int i = 0; i < 3; ++i) {
        x[i] /= lx;
        y[i] /= ly;
    }
    return make_conic_orient(centre, x, y, frame->vertex, frame->orient) == 0 ? 0 : -1;
}

// Types 20 to 23: the centre is stored whole in slots 9-11.
int make_space_frame(const double *xmat, Conic_frame *frame)
{
    const double centre[3] = {xmat_real(xmat, 9), xmat_real(xmat, 10), xmat_real(xmat, 11)};
    return make_support_frame(xmat, centre, frame);
}

// The conic array: the centre at plane coordinates (w10, w11) of the frame
// origin and the axes as stored, before they are scaled.
int make_plane_frame(const double *xmat, Conic_frame *frame)
{
    const double u = xmat_real(xmat, 10), v = xmat_real(xmat, 11);
    double centre[3];
    for (int i = 0; i < 3; ++i)
        centre[i] = xmat_real(xmat, 3 * i) + xmat_real(xmat, 3 * i + 1) * u + xmat_real(xmat, 3 * i + 2) * v;
    return make_support_frame(xmat, centre, frame);
}

int store_conic(Gco_conic *conic, void **entity)
{
    if (!conic) return -1;
    *entity = conic;
    return 0;
}

int make_arc(const Conic_frame &f, double radius, double start, double end, void **entity)
{
    return store_conic(create_arc(f.vertex, radius, start, end, &f.orient[0][0]), entity);
}

int make_ellipse(const Conic_frame &f, double theta, double a, double b, double start, double end, void **entity)
{
    return store_conic(create_ellipse(f.vertex, theta, a, b, start, end, &f.orient[0][0]), entity);
}

int make_parabola(const Conic_frame &f, double theta, double p, double start, double end, void **entity)
{
    return store_conic(create_parabola(f.vertex, theta, p, start, end, &f.orient[0][0]), entity);
}

int make_hyperbola(const Conic_frame &f, double theta, double a, double b, double start, double end, void **entity)
{
    return store_conic(create_hyperbola(f.vertex, theta, a, b, start, end, &f.orient[0][0]), entity);
}

}  // namespace

// atan(sinh t): the closed form keeps large |t| finite (pi/2 in the limit).
double hyperbolic_param_angle(double t)
{
    return std::atan(std::sinh(t));
}

// ---- conics in a support frame, angles in degrees ----------------------------------------------

int dr_cat_arc(const double *xmat, int lmat, void **entity)
{
    if (lmat < CIRCLE_LMAT) return -1;
    if (cat_debug_level == DEBUG_ARC)
        for (int k = 0; k < CIRCLE_LMAT; ++k)
            print_progress_debug("Debug: in dr_cat_arc xmat[%d] = %f\n", k, xmat_real(xmat, k));
    Conic_frame frame;
    if (make_space_frame(xmat, &frame) != 0) return -1;
    return make_arc(frame, xmat_real(xmat, 12), radians(xmat_real(xmat, 13)), radians(xmat_real(xmat, 14)), entity);
}

int dr_cat_ellipse(const double *xmat, int lmat, void **entity)
{
    if (lmat < ELLIPSE_LMAT) return -1;
    Conic_frame frame;
    if (make_space_frame(xmat, &frame) != 0) return -1;
    return make_ellipse(frame, radians(xmat_real(xmat, 14)), xmat_real(xmat, 12), xmat_real(xmat, 13),
                        radians(xmat_real(xmat, 15)), radians(xmat_real(xmat, 16)), entity);
}

// The stored end word gives the start: both parameters change sign.
int dr_cat_parabola(const double *xmat, int lmat, void **entity)
{
    if (lmat < PARABOLA_LMAT) return -1;
    Conic_frame frame;
    if (make_space_frame(xmat, &frame) != 0) return -1;
    const double p = xmat_real(xmat, 12);
    return make_parabola(frame, radians(xmat_real(xmat, 13)), p, -xmat_real(xmat, 15) * p, -xmat_real(xmat, 14) * p,
                         entity);
}

// The minor axis from the asymptote angle: b = a tan(angle).
int dr_cat_hyperbola(const double *xmat, int lmat, void **entity)
{
    if (lmat < HYPERBOLA_LMAT) return -1;
    Conic_frame frame;
    if (make_space_frame(xmat, &frame) != 0) return -1;
    const double a = xmat_real(xmat, 12);
    return make_hyperbola(frame, radians(xmat_real(xmat, 14)), a, a * std::tan(radians(xmat_real(xmat, 13))),
                          hyperbolic_param_angle(xmat_real(xmat, 15)), hyperbolic_param_angle(xmat_real(xmat, 16)),
                          entity);
}

// ---- the general conic array, angles and parameters as stored ----------------------------------

int dr_cat_conic(const double *xmat, int lmat, void **entity)
{
    if (lmat < CONIC_LMAT) return -1;
    const double e = xmat_real(xmat, 9);
    if (e == 0.0) return dr_cat_conic_circle(xmat, lmat, entity);
    if (e > 0.0 && e < 1.0) return dr_cat_conic_ellipse(xmat, lmat, entity);
    if (e == 1.0) return dr_cat_conic_parabola(xmat, lmat, entity);
    if (e > 1.0) return dr_cat_conic_hyperbola(xmat, lmat, entity);
    return -1;
}

int dr_cat_conic_circle(const double *xmat, int lmat, void **entity)
{
    if (lmat < CONIC_LMAT) return -1;
    Conic_frame frame;
    if (make_plane_frame(xmat, &frame) != 0) return -1;
    return make_arc(frame, xmat_real(xmat, 12), xmat_real(xmat, 14), xmat_real(xmat, 15), entity);
}

int dr_cat_conic_ellipse(const double *xmat, int lmat, void **entity)
{
    if (lmat < CONIC_LMAT) return -1;
    Conic_frame frame;
    if (make_plane_frame(xmat, &frame) != 0) return -1;
    const double e = xmat_real(xmat, 9), a = xmat_real(xmat, 12);
    return make_ellipse(frame, xmat_real(xmat, 13), a, std::sqrt(a * a * (1.0 - e * e)), xmat_real(xmat, 14),
                        xmat_real(xmat, 15), entity);
}

int dr_cat_conic_parabola(const double *xmat, int lmat, void **entity)
{
    if (lmat < CONIC_LMAT) return -1;
    Conic_frame frame;
    if (make_plane_frame(xmat, &frame) != 0) return -1;
    const double p = xmat_real(xmat, 12);
    return make_parabola(frame, xmat_real(xmat, 13), p, xmat_real(xmat, 14) * p, xmat_real(xmat, 15) * p, entity);
}

int dr_cat_conic_hyperbola(const double *xmat, int lmat, void **entity)
{
    if (lmat < CONIC_LMAT) return -1;
    Conic_frame frame;
    if (make_plane_frame(xmat, &frame) != 0) return -1;
    const double e = xmat_real(xmat, 9), a = xmat_real(xmat, 12);
    return make_hyperbola(frame, xmat_real(xmat, 13), a, std::sqrt(e * e - 1.0) * std::fabs(a),
                          hyperbolic_param_angle(xmat_real(xmat, 14)), hyperbolic_param_angle(xmat_real(xmat, 15)),
                          entity);
}
