// Datums of dimensions: the parents step of the second-form annotation
// reader, and the test that tells a first-form distance dimension which of
// its datum candidates its displayed lines reach, and at which end.
//
// A datum counts as reached when it lies, within 0.1 across the projection
// direction, on the projection line through an end of a dimension line (or
// at the extension-line offset from the one through an end of an extension
// line), after it has been brought into the plane of the dimension's view.
#include <cmath>
#include <exception>
#include <vector>

#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_dim2.h"
#include "catia4/read/cat_dim2_internal.h"
#include "catia4/read/cat_model.h"
#include "gco/vector.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

namespace {

constexpr double DATUM_TOLERANCE = 0.1;

// Debug lines of the datum test are written at exactly one level each.
bool at_level(int level)
{
    return cat_debug_level == level;
}

struct Datum_location {
    bool present = false;
    double p[3] = {0, 0, 0};
};

// The first and the last point of a string, when it has any.
void string_ends(const Gco_string *s, Datum_location *start, Datum_location *end)
{
    if (!s || s->nsections < 1 || !s->sections) return;
    const Gco_string_section &first = s->sections[0];
    const Gco_string_section &last = s->sections[s->nsections - 1];
    if (first.npoints < 1 || !first.points || last.npoints < 1 || !last.points) return;
    start->present = end->present = true;
    for (int k = 0; k < 3; ++k) {
        start->p[k] = first.points[k];
        end->p[k] = last.points[3 * (last.npoints - 1) + k];
    }
}

// Into the plane: less the origin, then along the plane's three axes.
void into_plane(const double transform[4][3], Datum_location *l)
{
    if (!l->present) return;
    double d[3];
    for (int k = 0; k < 3; ++k) d[k] = l->p[k] - transform[3][k];
    mat3_mul_vec3(transform, d, l->p);
}

struct Line_end {
    double p[3];
    double expected;
};

int datum_result(int found, int type, bool start_valid, bool end_valid)
{
    if (!found || (!start_valid && !end_valid)) return -1;
    if (type == 1) {
        if (at_level(4)) print_progress_debug("Debug: POINT\n");
        return start_valid ? 0 : -1;
    }
    if (type != 3) return -1;
    if (at_level(4)) print_progress_debug("Debug: STRING\n");
    return start_valid && end_valid ? 0 : start_valid ? 1 : 2;
}

}  // namespace

int check_datum_dim_catia(int model, int element, int count, Gco_data *gco_data, int datum, int plane,
                          Gco_dimension2 *d)
{
    if (at_level(20)) print_progress_debug("Debug: in check_datum_dim_catia jpar %d\n", datum);
    int found = 0, type = 0, realm_id = 0;
    char realm = ' ';
    Datum_location start, end;
    for (int j = 0; j < count && gco_data; ++j) {
        const Gco_data &g = gco_data[j];
        if (g.he_id != datum) continue;
        found = 1;
        if (g.header) {
            type = g.header->entity_type;
            realm = g.header->realm;
            realm_id = g.header->realm_id;
        }
        if (at_level(4)) {
            print_progress_debug("Debug: found j %d\n", j);
            print_progress_debug("Debug: type %d realm %c realm_id %d\n", type, realm, realm_id);
        }
        if (type == 1 && g.entity) {
            const auto *p = static_cast<const Gco_point *>(g.entity);
            start.present = true;
            start.p[0] = p->x;
            start.p[1] = p->y;
            start.p[2] = p->z;
        } else if (type == 3) {
            string_ends(static_cast<const Gco_string *>(g.entity), &start, &end);
        }
        break;
    }
    if (at_level(20)) print_progress_debug("Debug: found = %d\n", found);
    if (!found || !d) return -1;
    if (at_level(20)) {
        print_progress_debug("Debug: in check_datum_dim_catia datum gco found\n");
        print_progress_debug("Debug: datum realm %c realm_id %d\n", realm, realm_id);
        if (start.present)
            print_progress_debug("Debug: start_loc %f, %f, %f\n", start.p[0], start.p[1], start.p[2]);
        if (end.present) print_progress_debug("Debug: end_loc %f, %f, %f\n", end.p[0], end.p[1], end.p[2]);
    }
    const double theta = d->proj_angle * PI / 180.0;
    const double direction[2] = {std::cos(theta), std::sin(theta)};
    const char dim_realm = is_draw_bpln(gco_data, count, plane) ? 'd' : 'v';
    if (at_level(4)) print_progress_debug("Debug: dim realm %c realm_id %d\n", dim_realm, plane);

    double offset = 0;
    if (!dim2_lookup_real(model, element, "SPELRB  ", "extension line offset", &offset)) offset = 0;

    std::vector<Line_end> ends;
    try {
        for (int k = 0; k < d->ngraphics && d->graphics; ++k) {
            const Gco_dim_graphic *g = d->graphics[k];
            if (!g || (g->type != 0 && g->type != 1) || g->sub_type != 0) continue;
            const double expected = g->type == 0 ? 0.0 : offset;
            for (const Gco_xy &p : {g->dim_graphics.dim_line.start, g->dim_graphics.dim_line.end}) {
                ends.push_back({{p.x, p.y, 0.0}, expected});
                if (at_level(4))
                    print_progress_debug("Debug: dim_loc[%d] %f, %f\n", static_cast<int>(ends.size()) - 1, p.x,
                                         p.y);
            }
        }
    } catch (const std::exception &) {
        // Without its work list the test cannot tell; the datum is dropped.
        return -1;
    }

    double transform[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    if (dim_realm == 'v') {
        if (realm == 'm') {
            if (at_level(4)) print_progress_debug("Debug: tran bpln1\n");
        } else if (realm == 'v' && realm_id == plane) {
            if (at_level(4)) print_progress_debug("Debug: tran bpln2\n");
        } else {
            return -1;
        }
        get_bpln_transform(model, plane, transform);
    } else if (realm == 'm') {
        if (at_level(4)) print_progress_debug("Debug: tran bpln3\n");
        get_bpln_transform(model, plane, transform);
    } else if (realm == 'v') {
        return -1;
    } else if (at_level(4)) {
        print_progress_debug("Debug: unit trans2\n");
    }
    if (at_level(4))
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c) print_progress_debug("Debug: transform[%d][%d] %f\n", r, c, transform[r][c]);
    into_plane(transform, &start);
    into_plane(transform, &end);
    if (at_level(4)) {
        if (start.present)
            print_progress_debug("Debug: new start_loc %f, %f, %f\n", start.p[0], start.p[1], start.p[2]);
        if (end.present) print_progress_debug("Debug: new end_loc %f, %f, %f\n", end.p[0], end.p[1], end.p[2]);
    }

    bool start_valid = false, end_valid = false;
    for (const Line_end &e : ends) {
        const double along[3] = {e.p[0] + direction[0], e.p[1] + direction[1], 0.0};
        double foot[3], t = 0, dist = 0;
        if (start.present) {
            project_point_to_line(e.p, along, start.p, 2, foot, &t, &dist);
            if (std::fabs(dist - e.expected) < DATUM_TOLERANCE) start_valid = true;
            if (at_level(4)) print_progress_debug("Debug: dist %f start_valid %d\n", dist, start_valid ? 1 : 0);
        }
        if (end.present) {
            project_point_to_line(e.p, along, end.p, 2, foot, &t, &dist);
            if (std::fabs(dist - e.expected) < DATUM_TOLERANCE) end_valid = true;
            if (at_level(4)) print_progress_debug("Debug: dist %f end_valid %d\n", dist, end_valid ? 1 : 0);
        }
    }
    const int result = datum_result(found, type, start_valid, end_valid);
    if (at_level(4)) print_progress_debug("Debug: in check_datum_dim_catia dim_point found %d\n", result);
    return result;
}

int dr_cat_dim_par_v4(int model, int ident, int view, int count, Gco_data *gco_data, Gco_dimension2 *d)
{
    (void)view;
    (void)count;
    (void)gco_data;
    (void)d;
    int counts[5] = {0, 0, 0, 0, 0}, status = 0;
    util_dim_counts(&model, &ident, &counts[0], &counts[1], &counts[2], &counts[3], &counts[4], &status);
    // The count query reports no parents for any annotation (status 1), so
    // the parents of a second-form annotation are never read one by one and
    // it keeps no datum.
    return status;
}
