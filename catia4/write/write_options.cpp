// Defaults of the CATIA V4 write options, the display settings of the
// element kinds and the write leg's constant start values.
#include "catia4/write/write_options.h"

#include "catia4/write/catia_writer.h"

namespace {

// Only non-zero fields are assigned after the clearing, so wireframe and the kinds without a named
// constant stay all zero.
void set_display_defaults(void)
{
    // Clearing every record first drops the settings of an earlier call, since the assignments
    // below touch only some fields.
    for (Display_setting &d : display_settings) d = Display_setting{};

    Display_setting &face = display_settings[DISPLAY_FACE];
    face.boundary_visible = 1;
    face.isoparm_pick = 1;
    face.isoparms_visible = 1;
    face.isoparm_line_type = 1;
    face.surfaces_masked = 1;
    face.isoparms_u = 1;
    face.isoparms_v = 1;

    display_settings[DISPLAY_PLANE].boundary_visible = 1;

    Display_setting &skin = display_settings[DISPLAY_SKIN];
    skin.ids_shown = 1;
    skin.boundary_visible = 1;
    skin.shaded = 1;

    Display_setting &surface = display_settings[DISPLAY_SURFACE];
    surface.boundary_visible = 1;
    surface.isoparm_pick = 1;
    surface.isoparms_visible = 1;
    surface.isoparm_line_type = 2;
    surface.isoparms_u = 1;
    surface.isoparms_v = 1;

    Display_setting &volume = display_settings[DISPLAY_VOLUME];
    volume.shaded = 1;
    volume.edge_pick = 1;
    volume.edge_visible = 1;
    volume.surfaces_masked = 1;
}

// Rows other than face, surface, skin and volume stay at 0.0 in all four columns.
void set_standard_values(void)
{
    for (auto &row : catia_standard_values)
        for (double &v : row) v = 0.0;
    // Face and surface rows: tolerance and size limit; skin and volume rows
    // add an angle and a length.
    const double plain[4] = {0.2, 100000.0, 0.0, 0.0};
    // The values are millimetres: with a unit factor of 25.4 the 100000.0 limit becomes about
    // 3937.
    const double solid[4] = {0.2, 100000.0, 30.0, 1000.0};
    for (int k = 0; k < 4; ++k) {
        catia_standard_values[DISPLAY_FACE][k] = plain[k];
        catia_standard_values[DISPLAY_SURFACE][k] = plain[k];
        catia_standard_values[DISPLAY_SKIN][k] = solid[k];
        catia_standard_values[DISPLAY_VOLUME][k] = solid[k];
    }
}

}  // namespace

// Must run before option words are stored, because it overwrites every value they set.
void set_catia_write_option_defaults(void)
{
    Catia_write_options &o = catia_write_options;
    // Fields not assigned below end as zero, null or empty text, which reads as off or not given.
    o = Catia_write_options{};
    o.force_cont = 1;
    // A given tolerance must be above 0, so -1.0 cannot be mistaken for one.
    o.soltol = -1.0;
    o.edge_tol = -1.0;
    o.surfopt_tol = 0.00001;
    o.maxtol_value = -1.0;
    o.mdim_unit = -1;
    o.simplify_tol = -1.0;
    o.skins = 1;
    o.plane_create = 1;
    o.pcurve_to_arc = 0.0001;
    o.ident_curve_tol = -1.0;
    o.tag_names = 1;
    o.nsmooth = 1;
    o.routed = 2;
    o.conic_edges = 1;
    // Off has to be -1 because 0 is a usable layer.
    o.conic_centers = -1;
    o.facet_colour = 1;
    o.draw_layer = -1;
    o.draw_wr = 2;
    // In tenths of a millimetre, so 2 means 0.2 mm.
    o.thickness = 2;
    o.draw_thickness = 2;

    set_display_defaults();
    set_standard_values();
    // These three lie outside the options record, so clearing it does not reset them.
    startpart_units_factor = 1.0;
    surfopt_parameter = 11;
    write_drawings = 1;
}
