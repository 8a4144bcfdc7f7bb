// The 3D entity writers of surfaces, planes, faces, faceted solids, csts
// and axis systems: each sets the layer, calls its element creator and
// hides the element of an invisible entity.
#include <cstdlib>
#include <cstring>

#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/elements/element_creators.h"
#include "catia4/write/elements/entity_writers.h"
#include "catia4/write/write_options.h"
#include "gco/entities.h"
#include "gco/facetted.h"
#include "gco/freeform.h"
#include "runtime/progress.h"

namespace {

// Acts only while the status is still 0 and the header's flag is 'n'. A failed hide replaces that
// 0 with its own error, so the caller then sees a failure although the element has been created.
void hide_invisible(int model, const Gco_data &record, int element, int *status, const char *warning)
{
    if (*status != 0 || record.header->visible != 'n') return;
    int error = 0;
    set_element_show(model, element, 0, &error);
    if (error != 0) {
        print_progress_warn("%s", warning);
        *status = error;
    }
}

// The common frame of a writer: layer, creator, hide; the element out.
template <typename Create>
int write_with(int model, const Gco_data &record, int *element, const char *warning, Create create)
{
    *element = 0;
    // The element is already 0 here, so a record without header or entity gives -1 with no element
    // and leaves the current layer as it was.
    if (!record.header || !record.entity) return -1;
    int status = 0;
    set_current_layer(model, record.header->layer_number, &status);
    // The creator's result replaces the status of the layer call, so from here on only the creator
    // and the hide decide what the writer returns.
    status = create();
    // Reads the element only after the creator has run, so each callable passed in must have
    // stored it through the same pointer by the time it returns.
    hide_invisible(model, record, *element, &status, warning);
    return status;
}

}  // namespace

// The creator answers with a pair of elements, and the first one is both returned and hidden. The
// patch counts are asked for because the creator fills them, and are then dropped.
int wr_surface_entity(int model, Gco_data record, int nurbs, int *element)
{
    return write_with(model, record, element, "Warning failed to noshow surface\n", [&] {
        int pair[2] = {0, 0}, patches_u = 0, patches_v = 0;
        const int s = create_catia_surface(model, static_cast<Gco_psurface *>(record.entity), nurbs, pair,
                                           &patches_u, &patches_v);
        *element = pair[0];
        return s;
    });
}

int wr_tcyl_entity(int model, Gco_data record, int *element)
{
    return write_with(model, record, element, "Warning failed to noshow generator curve\n", [&] {
        return create_catia_tcyl(model, static_cast<const Gco_tcylinder *>(record.entity), element);
    });
}

int wr_srev_entity(int model, Gco_data record, int *element)
{
    return write_with(model, record, element, "Warning failed to noshow generator curve\n", [&] {
        return create_catia_srev(model, static_cast<const Gco_srevolution *>(record.entity), element);
    });
}

int wr_plane_entity(int model, Gco_data record, int *element)
{
    return write_with(model, record, element, "Warning failed to noshow plane\n", [&] {
        // Starts at zero so that a creator that stops before filling the pair still leaves a
        // defined element for the caller.
        int pair[2] = {0, 0};
        const int s = create_catia_plane(model, static_cast<const Gco_plane *>(record.entity), pair);
        *element = pair[0];
        return s;
    });
}

int wr_fsolid_entity(int model, Gco_data record, int *element)
{
    return write_with(model, record, element, "Warning failed to noshow solid\n", [&] {
        return create_catia_fsol(model, static_cast<const Gco_fsol *>(record.entity), element);
    });
}

// Does not use write_with because both side steps are softer here: a failed layer call or a failed
// hide gives a warning, and the creator's status alone is returned.
int wr_cst_entity(int model, Gco_data record, int *element)
{
    *element = 0;
    if (!record.header || !record.entity) return -1;
    int error = 0;
    set_current_layer(model, record.header->layer_number, &error);
    if (error != 0) print_progress_warn("Warning failed to set layer for cst\n");
    const int status = create_catia_cst(model, static_cast<const Gco_cst *>(record.entity), element);
    // A cst that cannot be hidden is still written: the warning is all.
    int hidden = status;
    // Works on a copy of the creator's status: a failed creation skips the hide, and a failed hide
    // cannot reach the returned value.
    hide_invisible(model, record, *element, &hidden, "Warning failed to noshow cst\n");
    return status;
}

int wr_axis_entity(int model, Gco_data record, int *element)
{
    *element = 0;
    if (!record.header || !record.entity) return -1;
    const Gco_espace *espace = static_cast<const Gco_espace *>(record.entity);
    // The axis record takes the espace's whole name while it is made.
    char *name = espace->name ? strdup(espace->name) : nullptr;
    // The global borrows the copy only for the creator call. It is cleared before the copy is
    // freed, so no later writer can read a dangling name.
    catia_writer.axis_name = name;
    int status = 0;
    set_current_layer(model, record.header->layer_number, &status);
    const int created = create_catia_axis(model, espace, element);
    catia_writer.axis_name = nullptr;
    free(name);
    if (created == 0) hide_invisible(model, record, *element, &status, "Warning failed to noshow axis\n");
    return status;
}

// Takes the whole entity array and an index, since the face creator is given both, and fills two
// elements. It changes the shared surface display settings for the length of that call.
int wr_face_entity(int model, Gco_data *gco_data, int index, int skin, int element[2])
{
    element[0] = element[1] = 0;
    const Gco_data &record = gco_data[index];
    if (!record.header || !record.entity) return -1;
    // The face's support surface is shaded only when face surfaces are not
    // masked; the face's own display is set by its creator.
    Display_setting &surface = display_settings[DISPLAY_SURFACE];
    // Saved after the early return and before the change, so any new exit added below must also
    // restore these values.
    const int shaded = surface.shaded, boundary = surface.boundary_visible, isoparms = surface.isoparms_visible;
    surface.shaded = display_settings[DISPLAY_FACE].surfaces_masked ? 0 : 1;
    int status = 0;
    set_current_layer(model, record.header->layer_number, &status);
    status = create_catia_face(model, gco_data, index, skin, element);
    // A visible face is hidden too when solide is above 0, or when edge curves are created and
    // skin is set. That is why hide_invisible, which tests the visible flag alone, does not serve
    // here.
    const bool hide = record.header->visible == 'n' || catia_writer.solide > 0 ||
                      (catia_write_options.create_edge_curves && skin);
    if (status == 0 && hide) {
        int error = 0;
        // Only the first of the two elements is hidden.
        set_element_show(model, element[0], 0, &error);
        if (error != 0) {
            print_progress_warn("Warning failed to noshow face entity\n");
            status = error;
        }
    }
    // All three flags go back, though only shaded is set here, so the next surface starts from the
    // settings this face found.
    surface.shaded = shaded;
    surface.boundary_visible = boundary;
    surface.isoparms_visible = isoparms;
    return status;
}
