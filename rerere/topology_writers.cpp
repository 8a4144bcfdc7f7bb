// The face, shell and B-rep solid writers: a gco face as a database face on
// its spline surface (or, with unface, as that bare surface), a shell of a
// solid as a database shell whose faces share edges and vertices, and a
// whole solid shell by shell or, when it is invalid or break_breps is on,
// face by face. The definition records come from face_defdata.cpp.
#include "rerere/topology_writers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "brep/output_prep.h"
#include "geometry/surface_query.h"
#include "rerere/writer.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

// Buffered progress lines reach the file at once, so they are there even if the next step ends the
// program. Without an open progress file this does nothing.
void flush_progress_file()
{
    if (progress_file) std::fflush(progress_file);
}

// The solid when the id names a live closed or open B-rep whose shell
// counts agree with its face list and whose faces are in range.
Gco_brep *checked_brep(Gco_data *gco_data, int num_ents, int brep_id)
{
    // The id is range-checked before it indexes gco_data, so a caller may pass an id straight from
    // the model. A null result covers a bad id, an empty entry, another entity type and bad shell
    // counts alike.
    if (brep_id < 0 || brep_id >= num_ents || !gco_data[brep_id].header || !gco_data[brep_id].entity) return nullptr;
    const int type = gco_data[brep_id].header->entity_type;
    if (type != GCO_BSOLID && type != GCO_OPEN_SOLID) return nullptr;
    Gco_brep *brep = static_cast<Gco_brep *>(gco_data[brep_id].entity);
    // A solid with no shells passes even when its arrays are null, since the loops over its shells
    // then run zero times. With one shell or more both arrays must exist.
    if (brep->nshells < 0 || (brep->nshells > 0 && (!brep->nfaces || !brep->faceid))) return nullptr;
    for (int s = 0; s < brep->nshells; ++s)
        if (brep->nfaces[s] < 0) return nullptr;
    return brep;
}


// Names a created face's surface after the gco face's base surface.
void name_face_surface(const DbasisFace &face, Gco_data *gco_data, int surface_id)
{
    DbasisRelPtr surface = face.get_surface();
    if (surface.is_null()) return;
    write_rerere_name(DbasisEntity::cast(DbasisSplSrf::cast(surface)), gco_data, surface_id);
}

// Checks neither the id nor the entity. The callers in this file reach it after a face or shell
// has been created from that same face_id.
int face_surface_id(Gco_data *gco_data, int face_id)
{
    return static_cast<const Gco_face *>(gco_data[face_id].entity)->surfid;
}

}  // namespace

// ---- unfaced surfaces ----------------------------------------------------------------------------------

int classify_uv_curve_on_boundary(const Gco_pcurve *uv, const Gco_psurface *psurface, double tolerance, int *side)
{
    *side = 0;
    // Without points there is nothing to test, so the answer is 0, no side, which makes the caller
    // keep the face as a face.
    if (!uv || !uv->points || uv->npoints < 1 || !psurface) return 0;
    double domain[4];
    get_psurface_extents(psurface, domain);
    const double bound[4] = {domain[0], domain[1], domain[2], domain[3]};
    // Sides with s = 0 and 2 compare the first coordinate, s = 1 and 3 the second, each with
    // domain[s]. For a domain of {0, 0, 1, 2}, a curve whose points all have second coordinate 2
    // fails s = 0, 1 and 2, matches s = 3 and gives side 4. Testing the poles is enough: a spline
    // whose poles all lie on a line lies on that line itself.
    for (int s = 0; s < 4; ++s) {
        bool on_side = true;
        for (int i = 0; i < uv->npoints && on_side; ++i) {
            // Absolute uv: the points are stored relative to the curve's origin.
            const double value = uv->points[4 * i + (s % 2)] + uv->origin[s % 2];
            on_side = std::fabs(value - bound[s]) <= tolerance;
        }
        // The first matching side wins, so a curve shrunk to a corner of the domain gets the lower
        // number. The result and *side are the same number, 1 to 4.
        if (on_side) {
            *side = s + 1;
            return *side;
        }
    }
    return 0;
}

// Three-way result: 1 when the bare surface was written, 0 when the face does not qualify and
// nothing was tried, -1 when it qualified but the surface write failed. On 0 the caller goes on to
// write an ordinary face.
int write_face_as_unfaced_surface(DbasisEntry entry, int face_id, Gco_data *gco_data, int num_ents, int *written_id)
{
    if (face_id < 0 || face_id >= num_ents || !gco_data[face_id].header || !gco_data[face_id].entity ||
        gco_data[face_id].header->entity_type != GCO_FACE)
        return 0;
    const Gco_face *face = static_cast<const Gco_face *>(gco_data[face_id].entity);
    // Candidates have a single domain with at least four edges; a face with holes or with three
    // edges stays a face. The uv curves are required too, because the boundary test below reads
    // them.
    if (face->ndom != 1 || !face->nedges || face->nedges[0] <= 3 || !face->edgecurve) return 0;
    // Only a face on a psurface has a parameter domain whose sides the test can use.
    const int surface_id = face->surfid;
    if (surface_id < 0 || surface_id >= num_ents || !gco_data[surface_id].header || !gco_data[surface_id].entity ||
        gco_data[surface_id].header->entity_type != GCO_PSURFACE)
        return 0;
    const Gco_psurface *psurface = static_cast<const Gco_psurface *>(gco_data[surface_id].entity);
    // A setting outside the range above 0 up to 1 is replaced by 1e-5. The tolerance is absolute
    // in uv, not scaled to the size of the domain.
    const double tol = translator_options.unface_tol > 0.0 && translator_options.unface_tol <= 1.0
                           ? translator_options.unface_tol
                           : 1e-5;
    // Starts as 1 so that the loop is entered; the first curve that lies on no side sets it to 0
    // and ends the loop. A missing uv curve also gives 0.
    int result = 1;
    for (int k = 0; k < face->nedges[0] && result > 0; ++k) {
        int side = 0;
        result = classify_uv_curve_on_boundary(face->edgecurve[k], psurface, tol, &side);
    }
    if (result <= 0) return 0;
    return write_rerere_psurface(entry, surface_id, gco_data, written_id) == 0 ? 1 : -1;
}

// ---- faces -------------------------------------------------------------------------------------------------

int write_rerere_face(DbasisEntry entry, int face_id, Gco_data *gco_data, int num_ents, int *id_map, int *written_id)
{
    // The map is scratch space shared by successive calls. It is cleared before this face's
    // entities are gathered, because count_written_face_entities reads it at the end and would
    // otherwise meet entries of an earlier face.
    reset_face_scratch_map(id_map, num_ents);
    if (translator_options.unface) {
        const int unfaced = write_face_as_unfaced_surface(entry, face_id, gco_data, num_ents, written_id);
        // A failed surface write ends the face here. Only the result 0 falls through to the
        // ordinary face below.
        if (unfaced < 0) {
            print_progress_error("Error attempting to write base surface of Face gco id %d\n", face_id);
            print_face_data(gco_data, face_id);
            count_rerere_failed(DBASIS_FACE);
            return -1;
        }
        if (unfaced == 1) {
            count_written_face_entities(gco_data, id_map, num_ents, rerere_writing_group);
            print_progress_write("gco id %d type face written as unfaced surface rerere id #%d\n", face_id,
                                 *written_id);
            return 0;
        }
    }

    DbasisDefDataFace *record = nullptr;
    // The two null arguments are the shell's edge and vertex lists, which a lone face does not
    // have. On success the record belongs to this function, and the unique_ptr frees it on the
    // failure paths as well.
    if (get_face_defdata(gco_data, num_ents, face_id, id_map, &record, nullptr, nullptr) == 0) {
        std::unique_ptr<DbasisDefDataFace> owned(record);
        DbasisErrorDescription err;
        DbasisRelPtr created;
        // The lambda itself returns 0, so a nonzero result comes from run_allocating_step, which
        // was handed its own message. That is why the text of err is printed only when made is 0.
        const int made = run_allocating_step("Memory allocation error\n", [&] {
            created = DbasisM::create_face(entry, &err, *owned, nullptr, false, nullptr);
            return 0;
        });
        if (made == 0 && (err.is_error() || created.is_null())) {
            print_progress_error("Error: %s\n", err.get_message());
        } else if (made == 0) {
            // The definition record is not read after creation, so its arrays are released before
            // the attributes are written.
            owned.reset();
            DbasisEntity entity = DbasisEntity::cast(created);
            *written_id = entity.get_id();
            if (translator_options.write_material != 0) write_rerere_display(entry, entity, gco_data, face_id);
            write_rerere_name(entity, gco_data, face_id);
            DbasisFace face = DbasisFace::cast(created);
            set_rerere_layers(gco_data, face_id, face);
            name_face_surface(face, gco_data, face_surface_id(gco_data, face_id));
            print_progress_write("gco id %d type face written as rerere id #%d\n", face_id, *written_id);
            count_written_face_entities(gco_data, id_map, num_ents, rerere_writing_group);
            return 0;
        }
    }
    // Reached both when the definition record could not be built and when the database refused the
    // face. The success path has already returned.
    rerere_error_flag = 1;
    // The id has not been checked in this function, and print_face_data is given it as an index
    // into gco_data.
    if (face_id >= 0 && face_id < num_ents) print_face_data(gco_data, face_id);
    count_rerere_failed(DBASIS_FACE);
    return -1;
}

// ---- shells ------------------------------------------------------------------------------------------------

int write_rerere_shell(DbasisEntry entry, int brep_id, int shell_index, Gco_data *gco_data, int num_ents, int *id_map,
                       int *written_id)
{
    // Cleared once per shell and not per face: the faces below go through the same map, which is
    // how an edge or vertex met in one face can be recognised in its neighbour.
    reset_face_scratch_map(id_map, num_ents);
    const Gco_brep *brep = checked_brep(gco_data, num_ents, brep_id);
    if (!brep || shell_index < 0 || shell_index >= brep->nshells) {
        print_progress_error("Error: gco id %d has no shell %d\n", brep_id, shell_index);
        rerere_error_flag = 1;
        count_rerere_failed(DBASIS_SHELL);
        return -1;
    }
    // faceid lists the faces of all shells one after another, so a shell's first face lies after
    // those of the shells before it. With nfaces {6, 4, 5}, shell 2 starts at 6 + 4 = 10 and uses
    // faceid[10] to faceid[14].
    const int n = brep->nfaces[shell_index];
    int first = 0;
    for (int s = 0; s < shell_index; ++s) first += brep->nfaces[s];

    // The string is freed with std::free on every return below. It can be null, hence the tests
    // before it is printed.
    std::unique_ptr<char, decltype(&std::free)> name(get_tag_attribute(gco_data, brep_id), &std::free);
    double sewing = 0.0;
    // Any result other than 1 counts as no sewing tolerance, and both tolerances of the shell are
    // then 0.
    if (get_sewing_tolerance_attribute(gco_data, brep_id, &sewing) != 1) sewing = 0.0;

    DbasisDefDataShell shell;
    shell.faces.set_size(n);
    shell.tolerance_a = sewing;
    shell.tolerance_b = sewing;
    for (int i = 0; i < n; ++i) {
        const int face_id = brep->faceid[first + i];
        DbasisDefDataFace *face = nullptr;
        // Passing the same two lists for each face gathers the edges and vertices in the shell
        // record, so that adjoining faces refer to common entries. One face that fails gives up
        // the whole shell before anything is created in the database.
        if (get_face_defdata(gco_data, num_ents, face_id, id_map, &face, &shell.shell_edge_list,
                             &shell.shell_vertex_list) != 0) {
            rerere_error_flag = 1;
            if (name) print_progress_error("Face belongs to Solid name %s\n", name.get());
            if (face_id >= 0 && face_id < num_ents) {
                print_face_data(gco_data, face_id);
                // Never written again, not even by the invalid-solid fallback.
                gco_data[face_id].he_id = -1;
            }
            // Both the shell and the face are counted here. The mark of -1 keeps the fallback from
            // trying this face again and counting it a second time.
            count_rerere_failed(DBASIS_SHELL);
            count_rerere_failed(DBASIS_FACE);
            return -1;
        }
        shell.faces[i] = face;
    }
    // Diagnostic output only: an invalid record is reported but still handed to create_shell.
    if (translator_options.sdb_diags) {
        DbasisErrorDescription problem;
        print_progress_debug(shell.is_valid(&problem, true, false, nullptr, nullptr) ? "Shell defdata OK for gcoid %d\n"
                                                                                     : "Shell defdata is INVALID for gcoid %d\n",
                             brep_id);
    }

    DbasisErrorDescription err;
    DbasisRelPtr created;
    const int made = run_allocating_step("Memory allocation error\n", [&] {
        created = DbasisM::create_shell(entry, &err, shell, nullptr);
        return 0;
    });
    if (made != 0 || err.is_error() || created.is_null()) {
        if (made == 0) print_progress_error("Error: %s\n", err.get_message());
        if (name) print_progress_error("Solid name %s\n", name.get());
        rerere_error_flag = 1;
        count_rerere_failed(DBASIS_SHELL);
        return -1;
    }
    DbasisEntity entity = DbasisEntity::cast(created);
    *written_id = entity.get_id();
    // A lone shell stands for the whole solid and so carries its name and attributes. With several
    // shells the name goes to the group that write_rerere_brep_solid creates.
    if (brep->nshells == 1) {
        if (translator_options.write_material != 0) write_rerere_display(entry, entity, gco_data, brep_id);
        write_rerere_name(entity, gco_data, brep_id);
        write_export_attribute(entity, gco_data, brep_id);
        double angle = 0.0;
        const int found = get_angle_tolerance_attribute(gco_data, brep_id, &angle);
        if (found != 0) write_double_attribute(entity, angle, 5, found == 2 ? 1 : 0);
    }

    IcArray<DbasisRelPtr> faces;
    DbasisShell::cast(created).get_faces(faces);
    // The loop below pairs faces[i] with faceid[first + i], so the counts must agree before either
    // is indexed. The shell already exists at this point; the -1 makes the caller end its
    // transaction as failed.
    if (faces.get_size() != n) {
        // The error flag is not raised here: the solid writer raises it for
        // every shell that fails.
        print_progress_error("Unable to set layers of constituent entities of Shell %d\n", *written_id);
        if (name) print_progress_error("Shell name %s\n", name.get());
        return -1;
    }
    for (int i = 0; i < n; ++i) {
        const int face_id = brep->faceid[first + i];
        DbasisFace face = DbasisFace::cast(faces[i]);
        set_rerere_layers(gco_data, face_id, face);
        write_rerere_name(DbasisEntity::cast(faces[i]), gco_data, face_id);
        name_face_surface(face, gco_data, face_surface_id(gco_data, face_id));
    }
    if (gco_data[brep_id].header->entity_type == GCO_OPEN_SOLID)
        print_progress_write("gco id %d type open solid written as rerere id #%d\n", brep_id, *written_id);
    else
        print_progress_write("gco id %d type brep solid, shell index %d written as rerere id #%d\n", brep_id,
                             shell_index, *written_id);
    // These faces are counted as subordinate to the shell, whereas a face written alone is counted
    // with rerere_writing_group.
    count_written_face_entities(gco_data, id_map, num_ents, RERERE_SUBORDINATE);
    count_rerere_written(DBASIS_SHELL);
    return 0;
}

// ---- solids ------------------------------------------------------------------------------------------------

namespace {

// The valid faces of the shells from first_shell on, each alone in a
// transaction of its own.
void write_valid_faces(const DbasisEntry &entry, const Gco_brep *brep, int first_shell, int last_shell,
                       Gco_data *gco_data, int *id_map, int num_ents)
{
    // A position in faceid is carried along with the shell and face counters. It starts after the
    // faces of the skipped shells and advances in the loop header, so a face passed over by
    // continue still moves it on.
    DbasisDatabase *db = entry.get_db();
    int at = 0;
    for (int s = 0; s < first_shell; ++s) at += brep->nfaces[s];
    for (int s = first_shell; s <= last_shell; ++s) {
        for (int i = 0; i < brep->nfaces[s]; ++i, ++at) {
            const int face_id = brep->faceid[at];
            // A negative he_id marks a face as invalid; write_rerere_shell sets it on a face whose
            // definition failed.
            if (face_id < 0 || face_id >= num_ents || gco_data[face_id].he_id < 0) continue;
            DbasisMTransaction::begin_transaction(db, false, 0);
            int written_id = -1;
            const int result = write_rerere_face(entry, face_id, gco_data, num_ents, id_map, &written_id);
            if (result != 0) {
                // The face writer has counted the failed face already; a
                // second count here would make one face two failures.
                print_progress_error("Error writing face gco id %d\n", face_id);
                flush_progress_file();
                rerere_error_flag = 1;
            }
            // The second argument is 1 for a written face and 0 for a failed one. With a
            // transaction per face, one failure does not touch the faces written before it.
            DbasisMTransaction::end_transaction(db, result == 0 ? 1 : 0, true, 0);
        }
    }
}

}  // namespace

// The result is -1 only when the group for several shells cannot be created. Failed shells or
// faces, and an id that is no B-rep solid, still return 0 and show through rerere_error_flag, so a
// caller must not read 0 as fully written.
int write_rerere_brep_solid(DbasisEntry entry, int brep_id, Gco_data *gco_data, int *id_map, int num_ents)
{
    print_progress_write("Beginning write of gco id %d type brep solid\n", brep_id);
    flush_progress_file();
    DbasisDatabase *db = entry.get_db();
    const Gco_brep *brep = checked_brep(gco_data, num_ents, brep_id);
    if (!brep) {
        print_progress_error("Error: gco id %d is not a B-rep solid\n", brep_id);
        rerere_error_flag = 1;
        return 0;
    }
    // Read once, before any shell is written. The he_id set to -1 further down for a failed shell
    // therefore does not change the path of this call.
    const bool invalid = gco_data[brep_id].he_id < 0;
    const bool break_breps = translator_options.break_breps != 0;
    if (invalid && !break_breps)
        print_rerere_warning("Warning: Solid is invalid. Valid Faces will be written seperately\n");

    if (invalid || break_breps) {
        write_valid_faces(entry, brep, 0, brep->nshells - 1, gco_data, id_map, num_ents);
    } else {
        // Kept so that entry can be pointed back at its earlier group once the shells are done.
        DbasisRelPtr former_group = entry.get_group();
        // Only a solid with several shells needs a group to hold them together. It is made in a
        // transaction that ends before the first shell starts, so a shell that fails later does
        // not take the group with it.
        if (brep->nshells > 1) {
            DbasisMTransaction::begin_transaction(db, false, 0);
            DbasisErrorDescription err;
            DbasisRelPtr group = DbasisM::create_group(entry, &err, 0, 0, 0);
            if (err.is_error() || group.is_null()) {
                print_progress_error("Error: %s ...\n", err.get_message());
                print_progress_error("  ... whilst creating Group for Brep-with-voids gco id %d\n", brep_id);
                rerere_error_flag = 1;
                count_rerere_failed(DBASIS_GROUP);
                DbasisMTransaction::end_transaction(db, 0, true, 0);
                return -1;
            }
            // From here on, whatever is created through entry goes to the new group, including
            // faces written by the fallback below.
            entry.set_group(group);
            write_rerere_name(DbasisEntity::cast(group), gco_data, brep_id);
            DbasisMTransaction::end_transaction(db, 1, true, 0);
        }
        for (int s = 0; s < brep->nshells; ++s) {
            DbasisMTransaction::begin_transaction(db, false, 0);
            int written_id = -1;
            const int result = write_rerere_shell(entry, brep_id, s, gco_data, num_ents, id_map, &written_id);
            if (result == 0) {
                DbasisMTransaction::end_transaction(db, 1, true, 0);
                continue;
            }
            print_progress_error("Error writing shell %d for Brep gco id %d\n", s, brep_id);
            flush_progress_file();
            rerere_error_flag = 1;
            // Marks the solid as invalid for code that looks at it later; the loop itself carries
            // on with the next shell.
            gco_data[brep_id].he_id = -1;
            // The failed shell's transaction is ended before the fallback starts, because
            // write_valid_faces opens one of its own for each face.
            DbasisMTransaction::end_transaction(db, 0, true, 0);
            // Only this shell falls back to its valid faces: the shells
            // already written stay, the later ones are still written as
            // shells, so that no face reaches the database twice.
            print_rerere_warning("Warning: Solid is invalid. Valid Faces will be written seperately\n");
            write_valid_faces(entry, brep, s, s, gco_data, id_map, num_ents);
        }
        // The group is counted once, after its shells, and also when some of them fell back to
        // single faces.
        if (brep->nshells > 1) {
            entry.set_group(former_group);
            count_rerere_written(DBASIS_GROUP);
        }
    }
    print_progress_write("gco id %d type brep solid write completed\n", brep_id);
    return 0;
}
