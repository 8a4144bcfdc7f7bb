// The writers of wireframe entities: points, conics (as ellipse curves),
// strings (as lines, working vectors or polygon curves), pcurves (as spline
// curves, or polygon curves for degree-1 machining curves), constrained
// point strings (cst) and composite curves with their members. Each stores
// one gco entity in the database and counts it in the statistics table.
#include "rerere/writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

// Type of a record with data; 0 for a free or empty record.
int record_type(Gco_data *gco_data, int gco_id)
{
    if (gco_id < 0 || !gco_data[gco_id].header || !gco_data[gco_id].entity) return 0;
    return gco_data[gco_id].header->entity_type;
}

// Room for n polygon points of three doubles; null after the message. The
// string and curve writers leave the error flag to their caller, which sets
// it for every entity that was not written; the cst writer sets it itself.
double *new_polygon_points(int n)
{
    double *points = static_cast<double *>(std::malloc(sizeof(double) * 3 * static_cast<size_t>(n > 0 ? n : 1)));
    if (!points) print_progress_error("Memory allocation error\n");
    return points;
}

// A polygon curve of type 1 through the points, which it frees.
int write_polygon(const DbasisEntry &entry, int n, double *points, int gco_id, Gco_data *gco_data,
                  int *written_id, DbasisRelPtr *handle)
{
    DbasisErrorDescription err;
    DbasisRelPtr created = DbasisM::create_polygoncrv(entry, &err, 1, n, points);
    std::free(points);
    return finish_rerere_entity(created, err, DBASIS_POLYGON, gco_data, gco_id, written_id, handle);
}

// A two-point string is an axis line when its first attribute of either
// kind says so.
bool is_axis_line(Gco_data *gco_data, int gco_id)
{
    const Gco_attributes *list = gco_data[gco_id].attributes;
    if (!list || !list->records) return false;
    for (int i = 0; i < list->count; ++i) {
        const Gco_attribute &a = list->records[i];
        if (a.value_type != 't') continue;
        if (a.code == 10161121) return true;
        if (a.code == 21114 && std::strcmp(a.name, "SPEC_TYPE") == 0 && a.count >= 1 && a.values &&
            a.values[0].t && std::strcmp(a.values[0].t, "GSMAxisLine") == 0)
            return true;
    }
    return false;
}

void flush_progress()
{
    if (progress_file) std::fflush(progress_file);
}

// One member of a composite curve by its type; the type word goes to *word.
int write_comp_crv_member(const DbasisEntry &entry, int member, Gco_data *gco_data, int *written_id,
                          DbasisRelPtr *handle, const char **word)
{
    switch (record_type(gco_data, member)) {
    case GCO_CONIC:
        *word = "conic";
        return write_rerere_conic(entry, member, gco_data, written_id, handle);
    case GCO_STRING:
        *word = "string";
        return write_rerere_string(entry, member, gco_data, written_id, handle);
    case GCO_PCURVE:
        *word = "curve";
        return write_rerere_pcurve(entry, member, gco_data, written_id, handle);
    default:
        *word = "UNSUPPORTED";
        return -1;
    }
}

}  // namespace

int write_rerere_point(DbasisEntry entry, int gco_id, Gco_data *gco_data, int *written_id)
{
    const Gco_point *point = static_cast<const Gco_point *>(gco_data[gco_id].entity);
    const double position[3] = {point->x, point->y, point->z};
    DbasisErrorDescription err;
    DbasisRelPtr created = DbasisM::create_point(entry, &err, position);
    return finish_rerere_entity(created, err, DBASIS_POINT, gco_data, gco_id, written_id, nullptr);
}

int write_rerere_conic(DbasisEntry entry, int gco_id, Gco_data *gco_data, int *written_id, DbasisRelPtr *handle)
{
    double centre[3], major[3], minor[3], ratio, angles[2];
    if (get_conic_ellipse_data(gco_data, gco_id, centre, major, minor, &ratio, angles) != 0) {
        count_rerere_failed(DBASIS_ELLIPSE);
        return -1;
    }
    DbasisErrorDescription err;
    DbasisRelPtr created = DbasisM::create_ellcrv(entry, &err, centre, major, minor, ratio, angles);
    return finish_rerere_entity(created, err, DBASIS_ELLIPSE, gco_data, gco_id, written_id, handle);
}

int write_rerere_string(DbasisEntry entry, int gco_id, Gco_data *gco_data, int *written_id, DbasisRelPtr *handle)
{
    const Gco_string *string = static_cast<const Gco_string *>(gco_data[gco_id].entity);
    const Gco_string_section *section = string->nsections >= 1 && string->sections ? &string->sections[0] : nullptr;
    const int n = section && section->points ? section->npoints : 0;

    if (n == 2) {
        const double *p0 = section->points;
        const double v[3] = {p0[3] - p0[0], p0[4] - p0[1], p0[5] - p0[2]};
        DbasisErrorDescription err;
        if (is_axis_line(gco_data, gco_id)) {
            const double components[6] = {v[0], v[1], v[2], p0[0], p0[1], p0[2]};
            DbasisRelPtr created = DbasisM::create_working_vector(entry, &err, components);
            return finish_rerere_entity(created, err, DBASIS_WORKING_VECTOR, gco_data, gco_id, written_id, handle);
        }
        DbasisRelPtr created = DbasisM::create_lincrv(entry, &err, p0, v);
        return finish_rerere_entity(created, err, DBASIS_LINE, gco_data, gco_id, written_id, handle);
    }

    double *points = new_polygon_points(n);
    if (!points) return -1;
    if (n > 0) std::memcpy(points, section->points, sizeof(double) * 3 * static_cast<size_t>(n));
    return write_polygon(entry, n, points, gco_id, gco_data, written_id, handle);
}

int write_rerere_pcurve(DbasisEntry entry, int gco_id, Gco_data *gco_data, int *written_id, DbasisRelPtr *handle)
{
    Gco_pcurve *pcurve = static_cast<Gco_pcurve *>(gco_data[gco_id].entity);

    if (translator_options.bsp_to_mc == BSP_TO_MC_ON && pcurve->degree == 1) {
        // A machining curve: the control polygon itself, trim and weights aside.
        const int n = pcurve->npoints;
        double *points = new_polygon_points(n);
        if (!points) return -1;
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) points[3 * i + c] = pcurve->points[4 * i + c] + pcurve->origin[c];
        return write_polygon(entry, n, points, gco_id, gco_data, written_id, handle);
    }

    DbasisDefDataSplCurve record;
    int result = get_pcurve_spline_data(&pcurve, 3, &record);
    gco_data[gco_id].entity = pcurve;
    if (result != 0) {
        print_progress_error("Error: Unable to obtain curve definition data for gco id %d\n", gco_id);
        count_rerere_failed(DBASIS_SPLINE_CURVE);
        return -1;
    }
    DbasisErrorDescription err;
    DbasisRelPtr created = DbasisM::create_splcrv(entry, &err, record);
    return finish_rerere_entity(created, err, DBASIS_SPLINE_CURVE, gco_data, gco_id, written_id, handle);
}

int write_rerere_cst(DbasisEntry entry, int gco_id, Gco_data *gco_data, int *written_id)
{
    const Gco_cst *cst = static_cast<const Gco_cst *>(gco_data[gco_id].entity);
    const int n = cst->cst_pt_blk ? cst->num_points : 0;
    double *points = new_polygon_points(n);
    if (!points) {
        rerere_error_flag = 1;
        return -1;
    }
    for (int i = 0; i < n; ++i) std::memcpy(points + 3 * i, cst->cst_pt_blk[i].cst_pt, sizeof(double) * 3);
    return write_polygon(entry, n, points, gco_id, gco_data, written_id, nullptr);
}

int write_rerere_comp_crv(DbasisEntry entry, int gco_id, Gco_data *gco_data, int *written_id)
{
    print_progress_write("Beginning write of gco id %d type comp crv\n", gco_id);
    DbasisDatabase *db = entry.get_db();
    const Gco_comp_crv *comp = static_cast<const Gco_comp_crv *>(gco_data[gco_id].entity);
    const int ncurves = comp->curve_ids ? comp->ncurves : 0;

    // Each member in a transaction of its own, so that written members stay
    // whatever becomes of the composite.
    IcArray<DbasisRelPtr> members;
    for (int i = 0; i < ncurves; ++i) {
        const int member = comp->curve_ids[i];
        DbasisMTransaction::begin_transaction(db, false, 0);
        if (record_type(gco_data, member) != 0) entry.set_layer_number(gco_data[member].header->layer_number);
        int member_id = -1;
        DbasisRelPtr handle;
        const char *word = "UNSUPPORTED";
        if (write_comp_crv_member(entry, member, gco_data, &member_id, &handle, &word) != 0) {
            print_progress_error("  Error: Member gco id %d type %s not written\n", member, word);
            flush_progress();
            rerere_error_flag = 1;
            DbasisMTransaction::end_transaction(db, 0, true, 0);
            continue;
        }
        members.append(DbasisGObject::cast(handle));
        print_progress_write("  Member gco id %d type %s written as rerere id #%d\n", member, word, member_id);
        flush_progress();
        DbasisMTransaction::end_transaction(db, 1, true, 0);
    }

    // The context still carries the last member's layer: the composite goes there.
    DbasisMTransaction::begin_transaction(db, false, 0);
    DbasisErrorDescription err;
    DbasisRelPtr created = DbasisM::create_curve_composite(entry, &err, members);
    if (err.is_error() || created.is_null()) {
        print_progress_error("Error: %s\n", err.get_message());
        count_rerere_failed(DBASIS_CURVE_COMPOSITE);
        DbasisMTransaction::end_transaction(db, 0, true, 0);
        return -1;
    }
    DbasisEntity composite = DbasisEntity::cast(created);
    *written_id = composite.get_id();
    write_rerere_name(composite, gco_data, gco_id);
    if (comp->tolerance > 0.0) write_double_attribute(composite, comp->tolerance, 1, 0);
    write_export_attribute(composite, gco_data, gco_id);
    double angle = 0.0;
    int angle_kind = get_angle_tolerance_attribute(gco_data, gco_id, &angle);
    if (angle_kind == 1 || angle_kind == 2) write_double_attribute(composite, angle, 5, angle_kind == 2);
    print_progress_write("gco id %d type comp crv written as rerere id #%d\n", gco_id, *written_id);
    count_rerere_written(DBASIS_CURVE_COMPOSITE);
    DbasisMTransaction::end_transaction(db, 1, true, 0);
    return 0;
}
