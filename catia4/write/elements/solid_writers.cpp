// The writers of entities that become several CATIA V4 elements: open
// solids as skins of their faces, brep solids as a VOLume (and, in solide
// mode, the isolated solid made from it), primitive solids converted to a
// brep on the fly, and dittos of details and of groups written as details.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "brep/primitives/primitives.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/driver/catia_prepare.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/elements/element_creators.h"
#include "catia4/write/elements/entity_writers.h"
#include "catia4/write/elements/solid_writers.h"
#include "catia4/write/write_options.h"
#include "gco/attributes.h"
#include "gco/entities.h"
#include "gco/features.h"
#include "gco/topology.h"
#include "runtime/progress.h"

namespace {

// The entity_type a record must have for live_face to accept it as a face.
constexpr int GCO_FACE_TYPE = 25;

// The range is tested before the record is read, against the writer's entity count. A record that
// passes has a header and an entity, so the caller may dereference both.
bool live_face(const Gco_data *gco_data, int id)
{
    if (id < 0 || id >= catia_writer.entity_count) return false;
    const Gco_data &r = gco_data[id];
    return r.he_id >= 0 && r.header && r.entity && r.header->entity_type == GCO_FACE_TYPE;
}

// A failure prints the warning and reaches the caller only through a non-null status. Callers
// passing null treat the element as written even if it stays visible.
void hide(int model, int element, const char *warning, int *status)
{
    int error = 0;
    set_element_show(model, element, 0, &error);
    if (error != 0) {
        print_progress_warn("%s", warning);
        if (status) *status = error;
    }
}

}  // namespace

// ---- open solids ---------------------------------------------------------------------------------

int wr_skin_entity(int model, Gco_data *gco_data, int index, int *element)
{
    Catia_writer &w = catia_writer;
    const Catia_write_options &wo = catia_write_options;
    Gco_data &record = gco_data[index];
    const Gco_brep *b = static_cast<const Gco_brep *>(record.entity);
    // Missing lists are accepted when there are no shells. The loop then does nothing and the
    // result is 0 with element 0.
    if (!b || b->nshells < 0 || (b->nshells > 0 && (!b->nfaces || !b->faceid))) return -1;
    Display_setting &face_display = display_settings[DISPLAY_FACE];
    int failures = 0, last = 0, at = 0;
    for (int s = 0; s < b->nshells; ++s) {
        // The face ids of all shells lie in one flat list, and at is where the current shell
        // starts. With counts 2 and 3 the second shell reads entries 2 to 4. A negative count is
        // taken as 0.
        const int n = b->nfaces[s] > 0 ? b->nfaces[s] : 0;
        const int *faces = b->faceid + at;
        at += n;
        bool valid = true;
        // One bad id rules out the skin of the whole shell, while its good faces are still
        // written. This test does not look at the entity type, so a record that is no face is
        // merely left out of the skin by live_face.
        for (int k = 0; k < n; ++k)
            if (faces[k] < 0 || faces[k] >= w.entity_count || gco_data[faces[k]].he_id < 0) valid = false;
        std::vector<int> elements, orientations;
        std::vector<double> zeros;
        // Everything is reserved before the first face is written. When memory fails, the shell
        // counts as one failure and the next shell is still tried, since at has already moved on.
        try {
            elements.reserve(size_t(n));
            orientations.reserve(size_t(n));
            zeros.assign(size_t(n), 0.0);
        } catch (...) {
            ++failures;
            continue;
        }
        // The centre is cleared for each shell because it is divided below by the number of that
        // shell's elements.
        for (double &c : w.skin_centre) c = 0.0;
        // A shell of several faces becomes a skin whenever skins are enabled, but one of a single
        // face needs the attribute as well. Otherwise its faces stay separate elements.
        const bool skin = ((n == 1 && has_single_face_skin_attr(gco_data, index)) || n > 1) && wo.skins;
        for (int k = 0; k < n; ++k) {
            const int face = faces[k];
            if (!live_face(gco_data, face)) continue;
            // The display settings are shared by the whole writer. They are saved here and put
            // back after the face is written, so that the skin's values do not reach later
            // entities.
            const int shaded = face_display.shaded, boundary = face_display.boundary_visible;
            const int isoparms = face_display.isoparms_visible;
            if (skin) {
                face_display.shaded = 0;
                face_display.boundary_visible = 1;
                face_display.isoparms_visible = 1;
            }
            char *tag = nullptr;
            if (wo.tag_names) {
                // The face's own tag replaces the current one just for this write. The saved tag
                // must go back under the same option test, or later elements would carry the
                // face's tag.
                tag = save_element_tag();
                set_current_tag(gco_data, face);
            }
            int pair[2] = {0, 0};
            const int status = wr_face_entity(model, gco_data, face, skin ? 1 : 0, pair);
            if (wo.tag_names) restore_element_tag(tag);
            face_display.shaded = shaded;
            face_display.boundary_visible = boundary;
            face_display.isoparms_visible = isoparms;
            const Gco_face *f = static_cast<const Gco_face *>(gco_data[face].entity);
            const int orientation = wo.debug_level == 101 ? 1 : f->dirn;
            print_progress_info("INFO: Face id %d gco %d orient %d\n", pair[0], face, orientation);
            report_entity_write(model, face, gco_data[face].he_id, pair[0], status, "face");
            // The skin joins the faces that were written: a failed face has
            // no element to take part.
            if (status == 0 && pair[0] > 0) {
                // With face colours on, the colour comes from the face, otherwise from the solid.
                // A colour that fails makes the result -1, but the face still joins the skin.
                if (attach_entity_colour(gco_data, wo.face_colours ? face : index, model, pair[0]) != 0) ++failures;
                elements.push_back(pair[0]);
                orientations.push_back(orientation);
                last = pair[0];
            }
            // A failed face does not stop the loop. The remaining faces are still written and the
            // failure shows in the return value.
            if (status != 0) ++failures;
        }
        if (skin && valid) {
            int layer_error = 0, status = 0, count = int(elements.size()), element_out = 0;
            set_current_layer(model, record.header->layer_number, &layer_error);
            // The sum becomes an average over the faces actually written, which may be fewer than
            // n. The test keeps an empty shell from dividing by zero.
            if (count > 0)
                for (double &c : w.skin_centre) c /= count;
            // Elements and orientations were filled in pairs, so entry k of both belongs to the
            // same face. The zeros array has n entries, never fewer than count.
            if (count > 0)
                create_catia_skin(model, &count, elements.data(), zeros.data(), orientations.data(), &element_out,
                                  &status);
            // A skin with no written face is a failure even though nothing was attempted.
            if (count < 1 || status != 0) {
                ++failures;
            } else {
                report_entity_write(model, index, record.he_id, element_out, status, "skin");
                if (attach_entity_colour(gco_data, index, model, element_out) != 0) ++failures;
                if (record.header->visible == 'n') hide(model, element_out, "Warning failed to noshow skin entity\n", nullptr);
                last = element_out;
            }
        } else if (skin) {
            print_progress_error("Error: failed to generate skin invalid face found\n");
        }
    }
    // On failure the caller's element is left alone, although elements already written are not
    // removed here.
    if (failures > 0) return -1;
    *element = last;
    return 0;
}

void print_validation_properties(int model, GCO_block_struct *block, int index, int element)
{
    FILE *props = catia_writer.props_file;
    if (!props || element < 1) return;
    char ident[96];
    int length = 0, status = 0;
    get_element_ident(model, element, &length, ident, &status);
    double v[5];
    // Without mass properties neither file gets a line. On success v holds the volume, the area
    // and the three coordinates of the centre.
    if (get_mass_properties(block->gco_data, index, v) != 0) return;
    // The props file gets one line per solid in a fixed order, with six significant digits. A
    // volume of 1234567.8 appears there as 1.23457e+06, while the progress file shows eight
    // digits.
    fprintf(props, "%g %g %g %g %g %s\n", v[0], v[1], v[2], v[3], v[4], ident);
    print_progress_info("Info: VALIDATION PROPERTIES PRINT %s\n", ident);
    print_progress_info("Info: Total volume      : %-15.8g mm**3\n", v[0]);
    print_progress_info("Info: Wetted Area       : %-15.8g mm**2\n", v[1]);
    print_progress_info("Info: Centre of gravity : %-15.8g %-15.8g %-15.8g mm\n", v[2], v[3], v[4]);
    if (progress_file) fflush(progress_file);
}

// ---- brep solids ------------------------------------------------------------------------------------

int WR_solide_CATIA(int model, GCO_block_struct *block, int index, int *element)
{
    Catia_writer &w = catia_writer;
    const Catia_write_options &wo = catia_write_options;
    if (wo.debug_level != 0) print_progress_debug("DEBUG in WR_solide_CATIA solid id %d\n", index);
    // The mode, armed from the options when the model was opened, stays
    // negative between solids: positive only while this solid's elements
    // are written.
    if (w.solide < 0) w.solide = -w.solide;
    // create_catia_volume fills up to three elements. The first stands for the volume as a whole
    // when no isolated solid is made.
    int volume[3] = {0, 0, 0};
    int status = create_catia_volume(model, block, index, volume);
    if (status != 0) {
        // The absolute value makes this right whatever the sign is now. A mode of 2 goes back to
        // -2, and 0, which means no solide mode, stays 0.
        w.solide = -std::abs(w.solide);
        return status;
    }
    int solid = 0;
    if (w.solide > 0) {
        create_catia_isolated_solid(model, volume, &solid, &status);
        // The mode is turned negative again before the status is tested, so the error return
        // leaves it armed for the next solid too.
        w.solide = -w.solide;
        if (status != 0) {
            print_progress_error("Error %d creating isolated solid from VOLume\n", status);
            print_progress_error("      VOLume created.\n");
            *element = volume[0];
            return status;
        }
        if (w.face_check_file) {
            char ident[96];
            int length = 0, s = 0;
            get_element_ident(model, solid, &length, ident, &s);
            strip_trailing_blanks(ident);
            fprintf(w.face_check_file, "%s\n", ident);
        }
    }
    const bool hidden = block->gco_data[index].header->visible == 'n';
    if (solid > 0) {
        // The volume elements remain in the model beside the isolated solid, so a hidden solid
        // needs the first two of them hidden as well. Otherwise its shape would still be seen.
        if (hidden) {
            hide(model, solid, "Warning failed to noshow solide\n", nullptr);
            hide(model, volume[0], "Warning failed to noshow volume\n", nullptr);
            hide(model, volume[1], "Warning failed to noshow volume\n", nullptr);
        }
        *element = solid;
    } else {
        if (hidden) hide(model, volume[0], "Warning failed to noshow volume\n", nullptr);
        *element = volume[0];
    }
    // These lists belong to the solid just written. Clearing the pointers and the count keeps the
    // next solid from reading or freeing them again.
    free(w.face_senses);
    free(w.face_colours);
    w.face_senses = w.face_colours = nullptr;
    w.face_list_count = 0;
    return status;
}

// ---- primitive solids ---------------------------------------------------------------------------------

void wr_primitive_solid(int model, GCO_block_struct *block, int index, int *element)
{
    const Catia_write_options &wo = catia_write_options;
    if (wo.routed == 0) return;
    Gco_data *gco_data = block->gco_data;
    Gco_data &record = gco_data[index];
    const Gco_psol *psol = static_cast<const Gco_psol *>(record.entity);
    if (!psol) return;
    Gco_data *entities = nullptr;
    // The starting value of -1 makes an unsupported kind, or a pipe without data, leave by the
    // same return as a failed builder.
    int count = 0, built = -1;
    switch (psol->kind) {
    case PSOL_VASE: built = prswp_to_brep(record, gco_data, &entities, &count); break;
    case PSOL_PIPE:
        if (Gco_ppipe *pipe = static_cast<Gco_ppipe *>(psol->data)) {
            // A vanishing inner radius would make a wall of no thickness;
            // a pipe without one (0) stays a full pipe.
            if (pipe->param2.value > 0.0 && pipe->param2.value < 0.001) pipe->param2.value = 0.1;
            // This runs after the small radius was raised, so in mode 1 the pipe is full in any
            // case: 0.0005 becomes 0.1 and then 0. The pointer leads into the model's own record,
            // which therefore keeps the new value.
            if (wo.routed == 1) pipe->param2.value = 0.0;
            built = ppipe_to_brep(record, gco_data, &entities, &count);
        }
        break;
    case PSOL_PRISM: built = plswp_to_brep(record, gco_data, &entities, &count); break;
    default: print_progress_info("PRIM SOLID : gco sub type [%d] not supported\n", psol->kind); break;
    }
    if (built != 0 || !entities || count < 1) return;
    // The builder's array holds exactly count records, none spare.
    GCO_block_struct temporary{entities, count, count, 1};
    // The solid is record 0 of the temporary block. The check, the copied attributes and the write
    // below all rely on that.
    if (check_brep_solid(temporary.gco_data, 0) == 0) {
        for (int i = 0; i < temporary.num_ents; ++i) {
            Gco_data &r = temporary.gco_data[i];
            r.tg_id = -3;
            // The builders leave most parts without lists; freeing a
            // missing list is a fault of its own.
            if (r.attributes) free_attributes(&r.attributes);
            if (r.relations) free_relations(&r.relations);
        }
        // The attributes are copied after the loop, which would otherwise free them. A copy is
        // needed because the temporary block is released at the end, while the source record lives
        // on.
        if (record.attributes) temporary.gco_data[0].attributes = copy_attributes(&record.attributes);
        const int n = temporary.num_ents;
        // The preparation steps may need room for new records. For 7 records 1000 are asked for,
        // for 600 it is 1200. Growing can replace the array, so from here on it is reached through
        // the block and not through entities.
        if (temporary.nalloc < 5 * n || temporary.nalloc < 1000) {
            if (grow_gco_data(&temporary, 2 * n > 1000 ? 2 * n : 1000) != 0)
                print_progress_error("Error in processing - insufficient memory\n");
        }
        // What a step cannot prepare shows when the solid is written.
        int failures = 0;
        // All steps work on the same block, in this order, before the solid is written from it. A
        // return of -1 prints a message and the sequence goes on.
        prep_faces_initial(&temporary, &failures);
        if (prep_curves_and_tolerances(&temporary, &failures) == -1)
            print_progress_error("Error: Converting curves for routed geometry\n");
        if (prep_faces_catia(&temporary, &failures) == -1) print_progress_error("Error: Converting face for routed geometry\n");
        if (prep_planar_solids(&temporary, &failures) == -1)
            print_progress_error("Error: Converting planar solid for routed geometry\n");
        fix_solide_catia(&temporary);
        if (prep_convert_surfaces(&temporary, &failures) == -1)
            print_progress_error("Error: Converting surface for routed geometry\n");
        const int status = WR_solide_CATIA(model, &temporary, 0, element);
        if (wo.debug_level == 4) print_progress_debug("DEBUG primsol %d %d\n", *element, status);
    }
    free_gco_block(&temporary);
}

// ---- dittos ---------------------------------------------------------------------------------------

int wr_ditto_entity(int model, Gco_data *gco_data, int index, int detail_element, int *element)
{
    Gco_data &record = gco_data[index];
    const Gco_ditto *ditto = static_cast<const Gco_ditto *>(record.entity);
    if (!ditto) return -1;
    // The name the ditto's records take; it lives only while they are made.
    char name[71] = "";
    // The buffer takes 70 characters and the terminator. A failed copy may have left something in
    // it, so the name is emptied.
    if (copy_tag_attribute(gco_data, index, name, sizeof name) != 0) name[0] = '\0';
    catia_writer.ditto_name = name;
    int status = create_catia_ditto(model, ditto, detail_element, element);
    // The name is a local buffer, so the shared pointer would dangle once this function returns.
    catia_writer.ditto_name = nullptr;
    // Here the status is passed on, so a ditto that cannot be hidden returns an error although it
    // was written and its element is set.
    if (status == 0 && record.header->visible == 'n') hide(model, *element, "Warning failed to noshow ditto\n", &status);
    return status;
}

int wr_group_ditto(int model, Gco_data *gco_data, int index, int detail_element, int *element)
{
    // No name is set for the ditto of a group, unlike in wr_ditto_entity, and the placement is the
    // identity.
    int status = create_catia_ditto_identity(model, detail_element, element);
    if (status == 0 && gco_data[index].header->visible == 'n') {
        int error = 0;
        set_element_show(model, *element, 0, &error);
        if (error != 0) {
            if (progress_file) fprintf(progress_file, "Warning failed to noshow ditto\n");
            status = error;
        }
    }
    return status;
}
