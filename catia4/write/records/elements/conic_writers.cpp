// Conic elements: a definition plane, then an identifier pair and a
// geometry pair per pass. The four kinds differ only in their value and
// record builders, so one writer walks a table of them.
#include <cmath>
#include <cstdlib>

#include "catia4/read/cat_model.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/records/elements/freeform_writers.h"
#include "catia4/write/records/encoders/element_records.h"
#include "catia4/write/records/format/record_format.h"
#include "catia4/write/records/model_records.h"
#include "gco/entities.h"
#include "gco/freeform.h"
#include "geometry/curve_query.h"
#include "runtime/progress.h"

namespace {

// The steps of one conic kind, called in the order values, header, data, index. The values are
// built once per element, the other three run once per pass.
struct Conic_kind {
    int (*values)(const double frame[9], const Conic_values *v, double **values, int *count, int *width,
                  char **identifier);
    // Circles take no pass: the same geometry record on both passes.
    int (*data)(int count, const double *values, uint8_t **record, int *size, int pass);
    // header_position is the own position that the pass's header builder reported, and
    // plane_position is that of the definition plane shared by the passes.
    int (*index)(uint8_t **record, int data_size, int header_position, int plane_position, int pass);
    // Hyperbolas count only pass 2 as a repeat pass for their header.
    int (*header)(uint8_t **record, int ident_size, int *own_position, int *data_position, int pass);
};

// These adapters give the four value builders one signature, each picking from Conic_values just
// what its kind needs; a circle leaves out b and theta.
int circle_values(const double frame[9], const Conic_values *v, double **values, int *count, int *width,
                  char **identifier)
{
    return make_circle_values(frame, v->centre, v->a, v->start, v->end, values, count, width, identifier);
}
int ellipse_values(const double frame[9], const Conic_values *v, double **values, int *count, int *width,
                   char **identifier)
{
    return make_ellipse_values(frame, v->centre, v->a, v->b, v->theta, v->start, v->end, values, count, width,
                               identifier);
}
// A parabola has a single size value, so b is not passed on.
int parabola_values(const double frame[9], const Conic_values *v, double **values, int *count, int *width,
                    char **identifier)
{
    return make_parabola_values(frame, v->centre, v->a, v->theta, v->start, v->end, values, count, width,
                                identifier);
}
int hyperbola_values(const double frame[9], const Conic_values *v, double **values, int *count, int *width,
                     char **identifier)
{
    return make_hyperbola_values(frame, v->centre, v->a, v->b, v->theta, v->start, v->end, values, count, width,
                                 identifier);
}
int circle_data(int count, const double *values, uint8_t **record, int *size, int)
{
    return make_circle_data_record(count, values, record, size);
}

// The entries follow the field order of Conic_kind: values, data, index, header.
const Conic_kind CIRCLE = {circle_values, circle_data, make_circle_geometry_index_record, lend_curve_header_record};
const Conic_kind ELLIPSE = {ellipse_values, make_conic_data_record, make_ellipse_geometry_index_record,
                            lend_curve_header_record};
const Conic_kind PARABOLA = {parabola_values, make_conic_data_record, make_parabola_data_header,
                             lend_curve_header_record};
// Hyperbolas share the parabola's index builder, whatever its name says; they differ from
// parabolas in the value builder and the header builder.
const Conic_kind HYPERBOLA = {hyperbola_values, make_conic_data_record, make_parabola_data_header,
                              lend_hyperbola_header_record};

// Writes four records: the identifier's DATA and INDEX, then the geometry's DATA and INDEX. Each
// step runs only while s is 0, so the first failure is the code returned, but records appended
// before it stay in the streams.
int write_conic_pass(const Conic_kind &kind, int width, const char *identifier, int count, const double *values,
                     int plane, int pass, int *slot)
{
    int own = 0;
    // This has to come first, as it sets own, the header position that the geometry's INDEX record
    // refers to.
    int s = write_curve_identifier_pair(width, identifier, pass, kind.header, &own, slot);
    uint8_t *data = nullptr, *index = nullptr;
    int size = 0;
    if (s == 0) s = kind.data(count, values, &data, &size, pass);
    if (s == 0) s = kind.index(&index, size, own, plane, pass);
    // 64 is the size in bytes of the geometry's INDEX record.
    if (s == 0) s = append_element_records(data, size, index, 64);
    // Unlike the identifier pair's lent records, these two belong to this function; they start as
    // null, so freeing them is right after a failure at any step.
    free(data);
    free(index);
    return s;
}

void write_conic_element(const Conic_kind &kind, double frame[9], const Conic_values *v, int slots[2], int *result)
{
    double *values = nullptr;
    char *identifier = nullptr;
    int count = 0, width = 0, plane = 0;
    int s = kind.values(frame, v, &values, &count, &width, &identifier);
    // One definition plane serves both passes, also when only the repeat
    // pass is written.
    if (s == 0) s = write_conic_definition_block(frame, &plane);
    if (s == 0) {
        // The buffers are converted in place, once, before the passes. Doing it inside
        // write_conic_pass would convert them a second time when both passes run and spoil the
        // second copy.
        doubles_to_big_endian(values, count);
        if (catia_writer.mvs) {
            doubles_to_ibm(values, count);
            convert_ebcdic_ascii(identifier, width, 1);
        }
    }
    // Modes 0 and 1 write only the first pass, 2 writes both, and 3 only the repeat pass. The slot
    // of a pass that is not written keeps the caller's value.
    const int mode = catia_writer.solide;
    if (s == 0 && mode != 3) s = write_conic_pass(kind, width, identifier, count, values, plane, 0, &slots[0]);
    // The mode itself, 2 or 3, is handed on as the pass number, which lets the builders tell the
    // two cases apart.
    if (s == 0 && mode > 1) s = write_conic_pass(kind, width, identifier, count, values, plane, mode, &slots[1]);
    free(values);
    free(identifier);
    *result = s;
}

}  // namespace

// The four entry points share one signature; the leading int is not used.
void write_circle_element(int, double frame[9], const Conic_values *v, int slots[2], int *result)
{
    write_conic_element(CIRCLE, frame, v, slots, result);
}
void write_ellipse_element(int, double frame[9], const Conic_values *v, int slots[2], int *result)
{
    write_conic_element(ELLIPSE, frame, v, slots, result);
}
void write_parabola_element(int, double frame[9], const Conic_values *v, int slots[2], int *result)
{
    write_conic_element(PARABOLA, frame, v, slots, result);
}
void write_hyperbola_element(int, double frame[9], const Conic_values *v, int slots[2], int *result)
{
    write_conic_element(HYPERBOLA, frame, v, slots, result);
}

int create_catia_conic(int model, Gco_conic *conic, int slots[2])
{
    const double limit = catia_writer.model_size;
    // Reads the vertex as an array, which relies on its three coordinates lying next to each other
    // in the struct, x first.
    const double *vertex = &conic->vertex.x;
    // Each coordinate is tested by itself, not the distance from the origin: with a limit of 1000
    // a vertex at (900, 900, 0) still passes.
    if (std::fabs(vertex[0]) > limit || std::fabs(vertex[1]) > limit || std::fabs(vertex[2]) > limit) {
        // A conic whose plane cannot be placed in the model still shows as
        // a curve of the same shape.
        print_progress_warn("Warn: Found conic on invalid plane converting to pcurve\n");
        Gco_pcurve *curve = nullptr;
        // A failed conversion and one that yields no curve both end as -1, with no slot set.
        if (conic_to_poly_pcurve_order(conic, 11, &curve) != 0 || !curve) return -1;
        const int s = create_catia_curve(model, curve, 0, slots);
        // The converted curve is owned here, so it is freed once written, whatever status is
        // returned.
        free_pcurve(&curve);
        return s;
    }
    switch (conic->type) {
    case 'a': return write_gco_circle(conic, slots);
    case 'e': return write_gco_ellipse(conic, slots);
    case 'h': return write_gco_hyperbola(conic, slots);
    case 'p': return write_gco_parabola(conic, slots);
    // An unknown type letter writes nothing, leaves the slots as they were and still returns 0.
    default: return 0;
    }
}
