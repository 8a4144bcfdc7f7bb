// The writers of surface-like entities: psurfaces as spline surfaces,
// tabulated cylinders and surfaces of revolution converted to psurfaces for
// good and then written as such, planes as working planes or square spline
// surfaces, axis systems as working planes, and faceted solids as scans.
#include "rerere/writer.h"

#include <cstdlib>
#include <vector>

#include "brep/facet.h"
#include "geometry/convert.h"
#include "gco/vector.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

// A spline surface from a psurface; the record is released on every path.
// The display parameters follow the surface when asked for.
int write_spline_surface(const DbasisEntry &entry, int gco_id, Gco_data *gco_data, int *written_id, bool display)
{
    const Gco_psurface *psurface = static_cast<const Gco_psurface *>(gco_data[gco_id].entity);
    DbasisDefDataSplSurface record;
    if (get_psurface_spline_data(psurface, &record) != 0) {
        print_progress_error("Error: Unable to obtain surface definition data for gco id %d\n", gco_id);
        count_rerere_failed(DBASIS_SPLINE_SURFACE);
        return -1;
    }
    DbasisErrorDescription err;
    DbasisRelPtr created = DbasisM::create_splsrf(entry, &err, record, false);
    if (display && !err.is_error() && !created.is_null())
        write_rerere_display(entry, DbasisEntity::cast(created), gco_data, gco_id);
    return finish_rerere_entity(created, err, DBASIS_SPLINE_SURFACE, gco_data, gco_id, written_id, nullptr);
}

// A tabulated cylinder or surface of revolution converted to a psurface
// that takes its place in the model for good (type 7 from then on, also
// when the write then fails), and written as one without display
// parameters. A failed conversion leaves the entity as it was.
template <class Surface>
int write_generated_surface(const DbasisEntry &entry, int gco_id, Gco_data *gco_data, int *written_id,
                            int (*convert)(Surface *, Gco_psurface **), void (*free_surface)(Surface **),
                            const char *failure)
{
    Surface *generated = static_cast<Surface *>(gco_data[gco_id].entity);
    Gco_psurface *psurface = nullptr;
    if (convert(generated, &psurface) != 0 || !psurface) {
        print_progress_error(failure, gco_id);
        count_rerere_failed(DBASIS_SPLINE_SURFACE);
        return -1;
    }
    free_surface(&generated);
    gco_data[gco_id].entity = psurface;
    gco_data[gco_id].header->entity_type = GCO_PSURFACE;
    return write_spline_surface(entry, gco_id, gco_data, written_id, false);
}

// A working plane from origin, x direction and normal.
DbasisRelPtr create_plane_entity(const DbasisEntry &entry, DbasisErrorDescription *err, const double origin[3],
                                 const double x_direction[3], const double normal[3])
{
    DbasisDefDataWPlane record(origin, x_direction, normal, 0.0);
    return DbasisM::create_working_plane(entry, err, record);
}

// The plane as a square spline surface of the pln_to_srf side, centred on
// its origin, parameters 0 .. 1 in both directions whatever the side.
int write_plane_surface(const DbasisEntry &entry, int gco_id, Gco_data *gco_data, int *written_id)
{
    const Gco_plane *plane = static_cast<const Gco_plane *>(gco_data[gco_id].entity);
    const double side = translator_options.plane_length > 0.0 ? translator_options.plane_length : 1.0;
    Gco_psurface *square = nullptr;
    if (plane_to_psurface(plane, side, &square) != 0 || !square) {
        print_progress_error("Error: Unable to convert Plane to Psurface\n");
        count_rerere_failed(DBASIS_WORK_PLANE);
        return -1;
    }
    if (square->uknots && square->ncols + square->degree_u - 1 >= 2) square->uknots[1] = 1.0;
    if (square->vknots && square->nrows + square->degree_v - 1 >= 2) square->vknots[1] = 1.0;

    int result = -1;
    DbasisDefDataSplSurface record;
    if (get_psurface_spline_data(square, &record) != 0) {
        print_progress_error("Error: Unable to obtain surface definition for Plane\n");
        count_rerere_failed(DBASIS_WORK_PLANE);
    } else {
        DbasisErrorDescription err;
        DbasisRelPtr created = DbasisM::create_splsrf(entry, &err, record, false);
        if (err.is_error() || created.is_null()) {
            print_progress_error("Error: %s\n", err.get_message());
            count_rerere_failed(DBASIS_WORK_PLANE);
        } else {
            result = finish_rerere_entity(created, err, DBASIS_SPLINE_SURFACE, gco_data, gco_id, written_id, nullptr);
        }
    }
    free_psurface(&square);
    return result;
}

}  // namespace

int write_rerere_psurface(DbasisEntry entry, int gco_id, Gco_data *gco_data, int *written_id)
{
    return write_spline_surface(entry, gco_id, gco_data, written_id, translator_options.write_material != 0);
}

int write_rerere_tcylinder(DbasisEntry entry, int gco_id, Gco_data *gco_data, int *written_id)
{
    return write_generated_surface(entry, gco_id, gco_data, written_id, &tcyl_to_psurface, &free_tcylinder,
                                   "Error: Unable to convert Tcyl gco id %d to Nurbs\n");
}

int write_rerere_srevolution(DbasisEntry entry, int gco_id, Gco_data *gco_data, int *written_id)
{
    return write_generated_surface(entry, gco_id, gco_data, written_id, &srev_to_psurface_exact, &free_srevolution,
                                   "Error: Unable to convert Srev gco id %d to Nurbs\n");
}

int write_rerere_axis(DbasisEntry entry, int gco_id, Gco_data *gco_data, int *written_id)
{
    const Gco_espace *espace = static_cast<const Gco_espace *>(gco_data[gco_id].entity);
    double determinant = 0.0;
    mat3_determinant(espace->mapping, &determinant);
    if (determinant <= 0.0) {
        // A warning that still fails the entity: it raises both flags.
        print_rerere_warning("Warning: Axis gco %d ignored as it is mirrored\n", gco_id);
        count_rerere_failed(DBASIS_WORK_PLANE);
        return -1;
    }
    const double origin[3] = {espace->offset.x, espace->offset.y, espace->offset.z};
    DbasisErrorDescription err;
    DbasisRelPtr created = create_plane_entity(entry, &err, origin, espace->mapping[0], espace->mapping[2]);
    if (err.is_error() || created.is_null()) {
        print_progress_error("Error: %s\n", err.get_message());
        count_rerere_failed(DBASIS_WORK_PLANE);
        return -1;
    }
    DbasisEntity plane = DbasisEntity::cast(created);
    *written_id = plane.get_id();
    // An axis system keeps its own name, not its TAG.
    if (translator_options.write_names && espace->name) {
        DbasisErrorDescription name_err;
        DbasisM::change_name(&name_err, plane, espace->name, true);
    }
    count_rerere_written(DBASIS_WORK_PLANE);
    return 0;
}

int write_rerere_plane(DbasisEntry entry, int gco_id, Gco_data *gco_data, int *written_id)
{
    if (translator_options.pln_to_wpln == 2) return write_plane_surface(entry, gco_id, gco_data, written_id);

    const Gco_plane *plane = static_cast<const Gco_plane *>(gco_data[gco_id].entity);
    double x[3] = {plane->uvec[0], plane->uvec[1], plane->uvec[2]};
    double v[3] = {plane->vvec[0], plane->vvec[1], plane->vvec[2]};
    vec3_normalise(x);
    vec3_normalise(v);
    double normal[3];
    vec3_cross(x, v, normal);
    DbasisErrorDescription err;
    DbasisRelPtr created = create_plane_entity(entry, &err, plane->org, x, normal);
    return finish_rerere_entity(created, err, DBASIS_WORK_PLANE, gco_data, gco_id, written_id, nullptr);
}

int write_rerere_fsol(DbasisEntry entry, int gco_id, Gco_data *gco_data, int *written_id)
{
    const Gco_fsol *fsol = static_cast<const Gco_fsol *>(gco_data[gco_id].entity);
    DbasisErrorDescription err;
    DbasisRelPtr created = DbasisM::create_scan(entry, &err, false);
    if (err.is_error() || created.is_null()) {
        print_progress_error("Error: %s\n", err.get_message());
        count_rerere_failed(DBASIS_SCAN);
        return -1;
    }
    DbasisScan scan = DbasisScan::cast(created);
    if (!scan.setup_scan1_implementation(0, 3, true)) return -1;
    DbasisDataScan1 data = scan.get_scan1_implementation();

    // Vertices in millimetres, the scan's unit.
    const int npts = fsol->points ? fsol->npts : 0;
    const double units = translator_options.units;
    std::vector<double> vertices(static_cast<size_t>(npts) * 3);
    for (int i = 0; i < npts; ++i)
        for (int c = 0; c < 3; ++c) vertices[3 * static_cast<size_t>(i) + c] = fsol->points[i][c] * units;
    data.add_vertices(npts, vertices.data());

    // The scan holds triangles only: a polygon facet (or one with holes)
    // goes in as the triangles of its plane, so that no facet is lost.
    // Vertices are numbered from 1.
    std::vector<int> face3s;
    const int nfac = fsol->facets ? fsol->nfac : 0;
    int refused = 0;
    for (int f = 0; f < nfac; ++f) {
        const size_t before = face3s.size();
        if (triangulate_fsol_facet(fsol, f, &face3s) != 0) {
            face3s.resize(before);
            ++refused;
        }
    }
    for (int &corner : face3s) ++corner;
    if (refused > 0)
        print_rerere_warning("Warning: %d facets of fsol gco id %d could not be cut into triangles; left out\n",
                             refused, gco_id);
    data.add_face3s(face3s.data(), static_cast<int>(face3s.size() / 3));

    DbasisEntity entity = DbasisEntity::cast(created);
    *written_id = entity.get_id();
    count_rerere_written(DBASIS_SCAN);
    DbasisM::move_to_final_list(&err, entity);
    if (translator_options.write_material != 0) write_rerere_display(entry, entity, gco_data, gco_id);
    write_rerere_name(entity, gco_data, gco_id);
    return 0;
}
