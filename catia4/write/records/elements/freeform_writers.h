// The element writers of free-form geometry in the CATIA V4 model file:
// pcurves as polynomial or NURBS curve elements, the four conic elements on
// their definition planes, psurfaces as polynomial or NURBS surface elements,
// and plane elements. The converters turn a GCO pcurve or psurface into the
// native segment or patch record the encoders take; the writers call the
// encoders in order, append each DATA record before its INDEX record, and
// hand back the DATA positions of the element's normal pass (slot 0) and of
// its solide repeat pass (slot 1).
//
// Converters never fail with a code: a curve that cannot be converted (its
// counts disagree, it collapses, its trim is inverted) comes back as an
// empty record, whose first and last segment numbers are 0. Records are
// malloc'd and belong to the caller (free()).
//
// Writers give 0 or the first failing step's code (1 / 3 no memory for a
// DATA / INDEX record, 4 a stream or pointer list, 1001 an identifier, the
// encoders' refusals); records already appended stay in the streams.
#pragma once

#include <cstdint>

struct Gco_pcurve;
struct Gco_psurface;
struct Gco_conic;

// Appends a built record pair, the DATA record first; 0 or the append's
// code (4).
int append_element_records(const uint8_t *data, int data_size, const uint8_t *index, int index_size);

// ---- curves -------------------------------------------------------------------------------------

// Words of a native curve record (4 for an empty one); the segment heads
// give it.
int curve_record_words(const double *record);
bool curve_record_is_empty(const double *record);

// Bezier: one segment of the curve's order; the trim as stored.
double *bezier_to_catia_curve_data(Gco_pcurve *curve);
// Uniform B-spline: the stored knots are ignored for clamped uniform ones.
double *bspline_to_catia_curve_data(Gco_pcurve *curve);
// NURBS (and any pcurve with its knots): its own knot vector; a trim
// slightly outside the knot range is clamped (written back into curve).
double *pcurve_to_catia_curve_data(Gco_pcurve *curve);

// The record is turned into file order in place (it is spent afterwards).
void write_poly_curve_element(double *record, int slots[2], int *result);
// The knots as the record holds them: vn the full vector (npol + ndeg + 1
// values) and mult, per distinct value, the 1-based position of its last
// copy in vn. The curve being written must be registered as
// catia_writer.current_curve (its boxes are evaluated on it). The uniform
// and mode flags are not used.
void write_nurbs_curve_element(int npol, const double *poles, int irat, const double *weights, int ndeg, int nbvns,
                               int iuni, int imod, const int *mult, const double *vn, double start, double end,
                               int slots[2], int *result);

// The identifier pair of one pass of a curve or conic element, its header
// INDEX record made by header; own = the header's index position, slot its
// DATA position (the element's). The identifier record is lent from the
// writer's DATA slot and header must lend its record too (a lend_ builder
// of element_records.h): neither is freed.
using Curve_header_builder = int (*)(uint8_t **record, int ident_size, int *own_position, int *data_position,
                                     int pass);
int write_curve_identifier_pair(int width, const char *identifier, int pass, Curve_header_builder header, int *own,
                                int *slot);

// ---- conics -------------------------------------------------------------------------------------

// The conic's frame (nine values by rows x, y, z of origin, first axis,
// second axis) and the kind's geometry values, as the value builders take
// them: circle centre, radius, start and end in degrees; ellipse centre,
// half-axes, axis angle, start and end in degrees; parabola vertex, focal
// value, axis angle and its negated end and start; hyperbola centre, half
// axis, asymptote angle, axis angle, start and end.
struct Conic_values {
    double centre[3];
    double a, b, theta, start, end;
};
void write_circle_element(int model, double frame[9], const Conic_values *values, int slots[2], int *result);
void write_ellipse_element(int model, double frame[9], const Conic_values *values, int slots[2], int *result);
void write_parabola_element(int model, double frame[9], const Conic_values *values, int slots[2], int *result);
void write_hyperbola_element(int model, double frame[9], const Conic_values *values, int slots[2], int *result);
// A conic outside the model's box goes out as an order-11 polynomial curve
// after a warning; otherwise by its kind. 0 for a kind it does not know.
int create_catia_conic(int model, Gco_conic *conic, int slots[2]);

// ---- surfaces and planes -----------------------------------------------------------------------------

int surface_record_words(const double *record);
double *bezier_to_catia_surface_data(Gco_psurface *surface);
double *bspline_to_catia_surface_data(Gco_psurface *surface);
// NURBS with its own knots (approximated within the surfopt tolerance when
// that option is on and the surface is rational); 0, or -1 (no record).
int psurface_to_catia_surface_data(Gco_psurface *surface, double **record);
// The record is turned into file order in place.
void write_poly_surface_element(double *record, int slots[2], int *result);
// Knots per direction as for curves; catia_writer.current_surface the
// psurface being written.
void write_nurbs_surface_element(int npolu, int npolv, const double *poles, int irat, const double *weights,
                                 int ndegu, int ndegv, int nbvnsu, int iuniu, int imodu, const int *multu,
                                 const double *valuesu, double ustart, double uend, int nbvnsv, int iuniv,
                                 int imodv, const int *multv, const double *valuesv, double vstart, double vend,
                                 int slots[2], int *result);
// Axes normalised and orthogonal; a plane is unnamed (pointer list 0, no
// identifier) when slot 0 holds a non-zero value on entry.
void write_plane_element(int model, const double origin[3], const double u[3], const double v[3], int slots[2],
                         int *result);
// Tabulated cylinders have no surface element of their own: -1, nothing
// written, slot untouched.
void write_tcyl_element(int model, const int *generator, const double direction[3], double low, double high,
                        int *slot, int *result);
