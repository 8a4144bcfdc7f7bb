// The wrapped record builders (see record_builder_stand_in.h). The linker
// sends each call of a builder to its __wrap_ name and keeps the builder
// under its __real_ name; the names are the builders' mangled names.
#include "tests/catia4/write/record_builder_stand_in.h"

#include "catia4/write/records/elements/element_writers.h"
#include "catia4/write/records/elements/freeform_writers.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/write_options.h"

// Intercepts the writer's record builders so that a test can see the arguments they were given. A
// wrapper copies the arguments into a Builder_call, adds it to this one global object, and then
// either answers with a made-up element number or passes the call on to the real builder. A
// Recording_builders object switches this on for its lifetime and finds calls again by builder
// name. The object is shared by all wrappers and has no locking, so one recorder at a time is the
// rule. The face iso line wrapper differs: it records display switches and passes every call on.
Record_builder_stand_in record_builder_stand_in;

Recording_builders::Recording_builders(bool stand_in)
{
    // Starts from a fresh object, so calls and element numbers left by an earlier recorder cannot
    // leak into this one.
    record_builder_stand_in = Record_builder_stand_in{};
    record_builder_stand_in.recording = true;
    record_builder_stand_in.standing_in = stand_in;
}

// Puts the whole object back to its initial state, which also drops the recorded calls; whatever
// is needed later must be copied out through of() first.
Recording_builders::~Recording_builders() { record_builder_stand_in = Record_builder_stand_in{}; }

// Returns copies in the order the calls were made, so the result stays valid when later calls are
// recorded. A name that was never recorded gives an empty vector.
std::vector<Builder_call> Recording_builders::of(const std::string &builder) const
{
    std::vector<Builder_call> found;
    for (const Builder_call &c : record_builder_stand_in.calls)
        if (c.builder == builder) found.push_back(c);
    return found;
}

namespace {

// The wrappers call this before the builder runs, so a call is kept even if the builder then
// reports a failure.
void record(Builder_call call)
{
    if (record_builder_stand_in.recording) record_builder_stand_in.calls.push_back(std::move(call));
}

// True when the call was answered here instead of by the builder.
bool answered(int *element, int *result)
{
    // The outputs are left untouched here, because the real builder is about to fill them.
    if (!record_builder_stand_in.standing_in) return false;
    *element = ++record_builder_stand_in.next_element;
    *result = 0;
    // The number is raised before it is handed out, so counting from 0 the first answered call
    // gets element 1, and next_element always equals the last number given.
    return true;
}

// A null pointer or a count of 0 or less adds nothing, so an argument that was left out shortens
// the values instead of being read.
void append(std::vector<double> &to, const double *values, int n)
{
    if (values && n > 0) to.insert(to.end(), values, values + n);
}

}  // namespace

// The linker's names for the builders and for the wrappers of them.
extern "C" {
// The mangled names spell out the parameter types, so changing a builder's parameters changes its
// symbol: the __real_ declaration, the wrapper and the linker's wrap setting must then change
// together. The return type is not part of the name, and a mismatch there would go unnoticed by
// the linker.
void __real__Z19write_ditto_elementPKdiPiS1_(const double *, int, int *, int *);
void __real__Z17write_cst_elementPK10Cst_pointsPiS2_(const Cst_points *, int *, int *);
void __real__Z18write_axis_elementPKdS0_S0_iPiS1_(const double *, const double *, const double *, int, int *,
                                                   int *);
void __real__Z19write_plane_elementiPKdS0_S0_PiS1_(int, const double *, const double *, const double *, int *,
                                                    int *);
void __real__Z27write_nurbs_surface_elementiiPKdiS0_iiiiiPKiS0_ddiiiS2_S0_ddPiS3_(
    int, int, const double *, int, const double *, int, int, int, int, int, const int *, const double *, double,
    double, int, int, int, const int *, const double *, double, double, int *, int *);
int __real__Z19make_face_iso_linesiPKiPdiiiPS1_Pi(int, const int *, double *, int, int, int, double **, int *);

void __wrap__Z19write_ditto_elementPKdiPiS1_(const double *transform, int detail_position, int *data_position,
                                              int *result)
{
    Builder_call call{"ditto", {detail_position}, {}};
    // Twelve values in one run: the nine of the matrix and then the three of the translation.
    append(call.values, transform, 12);
    record(std::move(call));
    if (!answered(data_position, result))
        __real__Z19write_ditto_elementPKdiPiS1_(transform, detail_position, data_position, result);
}

void __wrap__Z17write_cst_elementPK10Cst_pointsPiS2_(const Cst_points *points, int *data_position, int *result)
{
    // Per point: its coordinates, then each flag followed by what it
    // flags (first vector, second vector, curve value).
    Builder_call call{"cst", {points->count, points->inv_dir}, {}};
    // Each point adds one lock to ints and 13 values, 3 + 1 + 3 + 1 + 3 + 1 + 1. The vectors are
    // copied even when their flag is 0, so the values of point k start at 13 * k whatever the
    // flags are.
    for (int k = 0; k < points->count; ++k) {
        call.ints.push_back(points->lock[k]);
        append(call.values, points->xyz + 3 * k, 3);
        call.values.push_back(points->has_first[k]);
        append(call.values, points->first + 3 * k, 3);
        call.values.push_back(points->has_second[k]);
        append(call.values, points->second + 3 * k, 3);
        call.values.push_back(points->has_value[k]);
        call.values.push_back(points->value[k]);
    }
    record(std::move(call));
    if (!answered(data_position, result)) __real__Z17write_cst_elementPK10Cst_pointsPiS2_(points, data_position, result);
}

void __wrap__Z18write_axis_elementPKdS0_S0_iPiS1_(const double *origin, const double *x_axis, const double *y_axis,
                                                   int kind, int *data_position, int *result)
{
    // The kind goes into ints, so a test can check the handedness apart from the nine values of
    // origin, x and y.
    Builder_call call{"axis", {kind}, {}};
    append(call.values, origin, 3);
    append(call.values, x_axis, 3);
    append(call.values, y_axis, 3);
    record(std::move(call));
    if (!answered(data_position, result))
        __real__Z18write_axis_elementPKdS0_S0_iPiS1_(origin, x_axis, y_axis, kind, data_position, result);
}

void __wrap__Z19write_plane_elementiPKdS0_S0_PiS1_(int model, const double *origin, const double *u,
                                                    const double *v, int *slots, int *result)
{
    // The model argument is not recorded, so ints stays empty for a plane.
    Builder_call call{"plane", {}, {}};
    append(call.values, origin, 3);
    append(call.values, u, 3);
    append(call.values, v, 3);
    record(std::move(call));
    // A plane has two result slots, but standing in gives out a single number; the second slot is
    // set to 0 so that the caller does not read an old value.
    if (answered(&slots[0], result))
        slots[1] = 0;
    else
        __real__Z19write_plane_elementiPKdS0_S0_PiS1_(model, origin, u, v, slots, result);
}

void __wrap__Z27write_nurbs_surface_elementiiPKdiS0_iiiiiPKiS0_ddiiiS2_S0_ddPiS3_(
    int npolu, int npolv, const double *poles, int irat, const double *weights, int ndegu, int ndegv, int nbvnsu,
    int iuniu, int imodu, const int *multu, const double *valuesu, double ustart, double uend, int nbvnsv, int iuniv,
    int imodv, const int *multv, const double *valuesv, double vstart, double vend, int *slots, int *result)
{
    // ints: the pole counts, the rational flag, the degrees, then per
    // direction its distinct knot count, uniform and mode flags and the
    // running multiplicities; values: per direction the full knot vector
    // (as long as the last running multiplicity says, within the poles'
    // and degree's count) and its range, then the weights.
    Builder_call call{"nurbs surface", {npolu, npolv, irat, ndegu, ndegv}, {}};
    // Runs once for u and once for v, and the order of the two calls below fixes the layout that
    // tests compare against. The poles are not recorded.
    const auto direction = [&](int distinct, int uniform, int mode, const int *mult, const double *knots, double start,
                               double end, int npol, int degree) {
        call.ints.insert(call.ints.end(), {distinct, uniform, mode});
        for (int k = 0; mult && k < distinct; ++k) call.ints.push_back(mult[k]);
        // The last running multiplicity is the length of the full knot vector: for multiplicities
        // 4 and 8 it is 8, which is also 4 poles + degree 3 + 1. The cap on the next line keeps a
        // larger multiplicity from reading beyond that count, and without multiplicities no knots
        // are copied.
        int full = distinct > 0 && mult ? mult[distinct - 1] : 0;
        if (full > npol + degree + 1) full = npol + degree + 1;
        append(call.values, knots, full);
        call.values.insert(call.values.end(), {start, end});
    };
    direction(nbvnsu, iuniu, imodu, multu, valuesu, ustart, uend, npolu, ndegu);
    direction(nbvnsv, iuniv, imodv, multv, valuesv, vstart, vend, npolv, ndegv);
    // The weights are read only for a rational surface, one per pole, so a patch of 4 x 4 adds 16
    // values.
    if (irat) append(call.values, weights, npolu * npolv);
    record(std::move(call));
    if (answered(&slots[0], result))
        slots[1] = 0;
    else
        __real__Z27write_nurbs_surface_elementiiPKdiS0_iiiiiPKiS0_ddiiiS2_S0_ddPiS3_(
            npolu, npolv, poles, irat, weights, ndegu, ndegv, nbvnsu, iuniu, imodu, multu, valuesu, ustart, uend,
            nbvnsv, iuniv, imodv, multv, valuesv, vstart, vend, slots, result);
}

int __wrap__Z19make_face_iso_linesiPKiPdiiiPS1_Pi(int loops, const int *points_per_loop, double *uv, int plane,
                                                   int nu, int nv, double **data, int *words)
{
    // The switches are read at the moment of the call and copied into the record, so a later
    // change of the global settings does not alter what was recorded.
    const Display_setting &face = display_settings[DISPLAY_FACE];
    record(Builder_call{"face switches", {face.shaded, face.boundary_visible, face.isoparms_visible}, {}});
    // Passed on even when standing in, since the caller needs the data and word count that only
    // the real function produces.
    return __real__Z19make_face_iso_linesiPKiPdiiiPS1_Pi(loops, points_per_loop, uv, plane, nu, nv, data, words);
}
}
