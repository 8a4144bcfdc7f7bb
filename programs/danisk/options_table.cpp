// danisk's options table "Print of Selected and Default Options": the
// heading and shared rows of the options core, then danisk's rows for the
// RERERE read options and the CATIA V4 write options. Rows go through the
// OPTS printer one whole row per call, so that the XML form gets one
// element per row.
#include "programs/danisk/danisk.h"

#include <cmath>
#include <string>

#include "catia4/write/catia_writer.h"
#include "catia4/write/write_options.h"
#include "rerere/read/read_options.h"
#include "runtime/program_options.h"
#include "runtime/progress.h"

namespace {

// ---- value names, each padded to 19 characters --------------------------------------------

const char *line_type_name(int type, bool with_phantom)
{
    // The line type code is used directly as the index, so 0 reads Solid and 3 reads Dot Dashed.
    // Changing the order would change what every stored code is reported as.
    static const char *const names[] = {"Solid              ", "Dotted             ", "Dashed             ",
                                        "Dot Dashed         ", "Phantom            "};
    // Phantom, code 4, is accepted only where the caller allows it. The plane, surface and face
    // rows pass false, so a 4 there prints Unknown, while the wireframe and drawing rows pass true
    // and print Phantom.
    int last = with_phantom ? 4 : 3;
    // The range is tested before the table is indexed, so a negative or too large code gives a
    // padded Unknown and never reads outside the array.
    return (type >= 0 && type <= last) ? names[type] : "Unknown            ";
}

// Point types have their own code table: 2 is a cross here but Dashed in line_type_name, so the
// two lookups must not be swapped.
const char *point_type_name(int type)
{
    static const char *const names[] = {". Dot              ", "+ Plus             ", "x Cross            ",
                                        "* Star             "};
    return (type >= 0 && type <= 3) ? names[type] : "Unknown            ";
}

// A row written as label piece, value name and description piece. None of
// the pieces holds a printf specifier, so the row is its own format.
void named_row(const char *label, const char *name, const char *description)
{
    // The pieces are joined first so that the printer gets the row in a single call. Since the row
    // is also the format, a literal percent sign added to any piece would have to be doubled.
    std::string row = std::string(label) + name + description;
    print_progress_opts(row.c_str());
}

// ---- CATIA V4 write options --------------------------------------------------------------------

void print_output_rows(void)
{
    const Catia_write_options &o = catia_write_options;
    print_solid_facet_option_rows();
    // A file type outside these four prints no row at all, so a new type needs its own branch to
    // show up in the table.
    if (o.file_type == CATIA_FILE_MODEL)
        print_progress_opts("| file type     | model              | Produce a CATIA model            |\n");
    else if (o.file_type == CATIA_FILE_SESSION)
        print_progress_opts("| file type     | session            | Produce a CATIA sessions file    |\n");
    else if (o.file_type == CATIA_FILE_EXPORT) {
        print_progress_opts("| file type     | export             | Produce a CATIA export file      |\n");
        // The header is looked at only for export files; with another file type it stays out of
        // the table even when set. The width of 53 is a minimum, so a longer header pushes the
        // closing bar to the right.
        if (o.export_header) print_progress_opts("| export_header | %-53s |\n", o.export_header);
    } else if (o.file_type == CATIA_FILE_PS_ASSY)
        print_progress_opts("| file type     | ps_assy            | Produce an _ps CADDS Structure   |\n");
    // This tests whether a version is present, not its first character as startpart does below, so
    // an empty version string would still give a row.
    if (o.version)
        print_progress_opts("| version       | %3s                 | Produce a specific   CATIA model |\n", o.version);
    // Only 0 and 1 have rows; with any other value the table says nothing about mvs.
    if (o.mvs == 0)
        print_progress_opts("| mvs           | OFF                | Produce a UNIX (AIX) CATIA model |\n");
    else if (o.mvs == 1)
        print_progress_opts("| mvs           | ON                 | Produce a Mainframe (MVS) model  |\n");
    if (o.catiav3 == 0)
        print_progress_opts("| catiav3       | OFF                | Produce a CATIA V4 model         |\n");
    else if (o.catiav3 == CATIAV3_ON)
        print_progress_opts("| catiav3       | ON                 | Produce a CATIA V3 model         |\n");
    // The switch and its tolerance are separate fields, and the tolerance is shown only when the
    // switch is exactly 1. The %-7g format pads to seven characters but does not cut: 0.01 fits,
    // while 0.0000123456 prints as 1.23456e-05 and widens the row.
    if (o.surfopt == 1)
        print_progress_opts("| surfopt       | %-7g            | Tolerance - Surface Optimisation |\n", o.surfopt_tol);
    if (o.maxtol == MAXTOL_ON)
        print_progress_opts("| maxtol        | %-7g            | Maximum Tolerance-Solid Facetting|\n", o.maxtol_value);
    // The value is printed as stored, without conversion; the unit only picks the label, and any
    // unit other than mm or inch is shown as part units.
    if (o.mdim == MDIM_ON) {
        if (o.mdim_unit == MDIM_UNIT_MM)
            print_progress_opts("| mdim          | %-7g mm         | Model Dimension Value            |\n", o.mdim_value);
        else if (o.mdim_unit == MDIM_UNIT_INCH)
            print_progress_opts("| mdim          | %-7g inches     | Model Dimension Value            |\n", o.mdim_value);
        else
            print_progress_opts("| mdim          | %-7g part units | Model Dimension Value            |\n", o.mdim_value);
    }
    // The first character decides, so an empty name leaves the row out. That character is read
    // without a null test, here and for the prefix below.
    if (o.startpart[0])
        print_progress_opts("| startpart     | %-18s | Start Part File name             |\n", o.startpart);
    if (o.startpartprefix[0])
        print_progress_opts("| startpartprefix| %-17s | Start Part Prefix File name    |\n", o.startpartprefix);
    // The width is shown with four decimals: 0.5 prints as 0.5000, which just fills the six
    // characters.
    if (o.tarnwick_min == 1)
        print_progress_opts("| tarnwick_opt    | MIN-PATCH %6.4f   | Refit with minimum patch width   |\n",
                            o.tarnwick_min_width);
    // From here to the edge curves row, a flag is reported only when it is on; a flag that is off
    // leaves no trace in the table.
    if (o.solide != 0)
        print_progress_opts("| solide        | ON                 | Create solide's                  |\n");
    if (o.solidm)
        print_progress_opts("| solidm        | ON                 | Create solidm's                  |\n");
    if (o.colour_table)
        print_progress_opts("| colour table  | Stored             | Stores RGB values                |\n");
    if (o.nurbs)
        print_progress_opts("| create nurbs  | True               | Creates nurbs                    |\n");
    if (o.tmp_files)
        print_progress_opts("| Keep tmp/files| True               | Keeps temporary files            |\n");
    if (o.no_sigtrp)
        print_progress_opts("| No Signal Trap| True               | Signal trapping not invoked      |\n");
    if (o.create_edge_curves)
        print_progress_opts("| Edge curves   | Created            | Create geometric edge curves     |\n");
    if (o.simplify == 1)
        print_progress_opts("| simplify      | %-7g            | Tol. for simplify (Korvale)      |\n", o.simplify_tol);
}

// Most rows here appear only when a setting differs from a value that counts as normal, and that
// value is not the same for each kind of entity. A missing row therefore means the setting has its
// normal value, not that it was left unchecked.
void print_display_rows(void)
{
    const Display_setting &plane = display_settings[DISPLAY_PLANE];
    const Display_setting &surf = display_settings[DISPLAY_SURFACE];
    const Display_setting &face = display_settings[DISPLAY_FACE];
    const Display_setting &wire = display_settings[DISPLAY_WIREFRAME];
    if (display_settings[DISPLAY_VOLUME].ids_shown == 1)
        print_progress_opts("| Volume ids    | Displayed          | Display volume ids               |\n");
    if (plane.ids_shown == 1)
        print_progress_opts("| Plane ids     | Displayed          | Display plane ids                |\n");
    // Only 0 gives the row; any other value counts as visible.
    if (plane.boundary_visible == 0)
        print_progress_opts("| Plane boundary| Invisible          | Display plane boundary           |\n");
    // Solid, code 0, is the silent case. Any other code prints a row, including one out of range,
    // which shows as Unknown.
    if (plane.boundary_line_type != 0)
        named_row("| Plane type    | ", line_type_name(plane.boundary_line_type, false),
                  "| Solid plane boundary type    |\n");
    if (surf.boundary_visible == 0)
        print_progress_opts("| Surf boundary | Invisible          | Display surface boundary         |\n");
    if (surf.boundary_pick == 1)
        print_progress_opts("| Surf b pick   | Pick               | No pick surface boundary         |\n");
    if (surf.boundary_line_type != 0)
        named_row("| Surf b type   | ", line_type_name(surf.boundary_line_type, false),
                  "| Displayed surface boundary type  |\n");
    // The u and v counts are tested separately: with u at 1 and v at 5 only the nv row appears.
    if (surf.isoparms_u != 1)
        print_progress_opts("| Surf nu parms | %-5d            | Surface isoparms along u      |\n", surf.isoparms_u);
    if (surf.isoparms_v != 1)
        print_progress_opts("| Surf nv parms | %-5d            | Surface isoparms along v      |\n", surf.isoparms_v);
    if (surf.isoparm_pick != 1)
        print_progress_opts("| Surf i pick   | Pick off           | Pick surface isoparms            |\n");
    // For surface isoparms the silent value is 2, Dashed, so a Solid type does print a row here.
    if (surf.isoparm_line_type != 2)
        named_row("| Surf i type   | ", line_type_name(surf.isoparm_line_type, false),
                  "| Displayed surface isoparm type   |\n");
    if (face.ids_shown == 1)
        print_progress_opts("| Face ids      | Displayed          | Display face ids                 |\n");
    if (face.boundary_visible == 0)
        print_progress_opts("| Face boundary | Invisible          | Display face boundary         |\n");
    if (face.boundary_pick == 1)
        print_progress_opts("| Face b pick   | Pick                 | No pick face boundary              |\n");
    if (face.boundary_line_type != 0)
        named_row("| Face b type   | ", line_type_name(face.boundary_line_type, false),
                  "| Displayed face boundary type     |\n");
    if (face.isoparms_u != 1)
        print_progress_opts("| Face nu parms | %-5d            | Face isoparms along u      |\n", face.isoparms_u);
    if (face.isoparms_v != 1)
        print_progress_opts("| Face nv parms | %-5d            | Face isoparms along v      |\n", face.isoparms_v);
    if (face.isoparm_pick != 1)
        print_progress_opts("| Face i pick   | No Pick              | Pick face isoparms              |\n");
    if (face.surfaces_masked != 1)
        print_progress_opts("| Face surface  | Mask Off             | Don't Mask face surfaces        |\n");
    // For face isoparms the silent value is 1, Dotted, unlike the 2 used for surfaces above.
    if (face.isoparm_line_type != 1)
        named_row("| Face i type   | ", line_type_name(face.isoparm_line_type, false),
                  "| Displayed face isoparm type      |\n");
    if (wire.ids_shown == 1)
        print_progress_opts("| Point ids     | Displayed          | Display point ids                |\n");
    // In the wireframe slot the boundary line type field holds the point type, so it goes through
    // the point table.
    if (wire.boundary_line_type != 0)
        named_row("| Point type    | ", point_type_name(wire.boundary_line_type), "| Displayed point type             |\n");
    if (wire.edge_line_type != 0)
        named_row("| Line type     | ", line_type_name(wire.edge_line_type, true), "| Displayed line type              |\n");
    // The wireframe slot keeps its curve type in the isoparm line type field, and unlike the
    // surface and face rows it may be Phantom.
    if (wire.isoparm_line_type != 0)
        named_row("| Curve type    | ", line_type_name(wire.isoparm_line_type, true),
                  "| Displayed curve type             |\n");
}

// The drawing types that the row reports as "Unknown" go back to 0, so
// that the write leg never sees a type it cannot store.
void print_drawing_type_rows(void)
{
    // The reference is not const because this function also writes to the options. It has to run
    // before the write leg reads the drawing types.
    Catia_write_options &o = catia_write_options;
    // The stored number is in tenths, so 5 prints as 0.5. Dividing by 10.0 rather than 10 keeps
    // the fraction even if the field is an integer. A stored 2, or 0.2, is the silent value.
    if (o.thickness != 2)
        print_progress_opts("| Thickness     | %-7g            | Thickness                        |\n", o.thickness / 10.0);
    if (o.draw_point_type != 0)
        named_row("| Draw Point type | ", point_type_name(o.draw_point_type), "| Displayed draw point type dot   |\n");
    // The reset comes after the row so that the table still reports the bad value: a type of 7
    // prints Unknown and then becomes 0. A second call would print no row for it.
    if (o.draw_point_type < 0 || o.draw_point_type > 3) o.draw_point_type = 0;
    if (o.draw_line_type != 0)
        named_row("| Draw Line type | ", line_type_name(o.draw_line_type, true),
                  "| Displayed draw line type solid   |\n");
    // The limit of 4 has to match the last code line_type_name accepts with phantom allowed;
    // otherwise a type could be named in the table and then reset, or shown as Unknown and kept.
    if (o.draw_line_type < 0 || o.draw_line_type > 4) o.draw_line_type = 0;
    if (o.draw_curve_type != 0)
        named_row("| Draw Curve type | ", line_type_name(o.draw_curve_type, true),
                  "| Displayed draw curve type solid  |\n");
    if (o.draw_curve_type < 0 || o.draw_curve_type > 4) o.draw_curve_type = 0;
    if (o.draw_thickness != 2)
        print_progress_opts("| Draw Thickness | %-7g            | Draw Thickness 0.2mm                |\n",
                            o.draw_thickness / 10.0);
}

void print_solid_rows(void)
{
    const Catia_write_options &o = catia_write_options;
    if (o.face_colours == 1)
        print_progress_opts("| Face colours  | Used               | Display face colours             |\n");
    if (o.default_colour == 1)
        print_progress_opts("| Entity colour | Set to default     | Make entities use default colour |\n");
    if (o.catia_fonts) print_progress_opts("| Font file     | %53s !\n", o.catia_fonts);
    // Unlike most options here, this one prints a row in both states, since the choice decides
    // which kind of entity open solids become.
    if (o.skins)
        print_progress_opts("| Skin Create   | On                 | Create *SKI for open solids      |\n");
    else
        print_progress_opts("| Skin Create   | Off                | Create *FAC for open solids      |\n");
    // Shading is kept with the face display settings, not with the write options, though its row
    // belongs to this group.
    if (display_settings[DISPLAY_FACE].shaded)
        print_progress_opts("| Shade Faces   | On                 | Shade faces for open solids      |\n");
    if (o.plane_create == 0)
        print_progress_opts("| Plane Surfs   | Off                | Don't conv 2x2 psurfs to planes  |\n");
    // The comparison allows a small difference because the value is floating point: 0.0001005 is
    // only 0.0000005 away from 0.0001 and prints nothing, while 0.0002 gets a row.
    if (std::fabs(o.pcurve_to_arc - 0.0001) >= 0.000001)
        print_progress_opts("| pcurve_to_arc | %-7g            | Tolerance - Pcurve to Arc conv   |\n", o.pcurve_to_arc);
    if (o.ident_curve_tol > 0.0)
        print_progress_opts("| Ident crve tol| %-7g            | Tolerance - Identical Curves     |\n",
                            o.ident_curve_tol);
    if (o.catia_fillet == 1) {
        // The tolerance is shown only when positive; at zero or below the row just says ON.
        if (o.catia_fillet_tol > 0.0)
            print_progress_opts("| Catia fillet  | ON Tol %-7g     | Recognize and replace fillets    |\n",
                                o.catia_fillet_tol);
        else
            print_progress_opts("| Catia fillet  | ON                 | Recognize and replace fillets    |\n");
    }
    if (o.trim_face_surfs == 1)
        print_progress_opts("| Surf trimming | ON                 | Trim surfs to face extents       |\n");
    if (o.split_brep == 1)
        print_progress_opts("| Split Brep    | ON                 | Split volume to faces            |\n");
    // Mode 1 derives its tolerance from the model dimension, so a dimension of 10000 shows 0.1. It
    // uses the stored dimension whether or not the mdim row was printed. Mode 2 shows its own
    // tolerance instead.
    if (o.sew_check == 1)
        print_progress_opts("| Sew Checking  | ON Tol %-11g | Check edge sewing to model dim   |\n", 0.00001 * o.mdim_value);
    else if (o.sew_check == 2)
        print_progress_opts("| Sew Checking  | ON Tol %-7g     | Check edge sewing to tolerance   |\n", o.sew_check_tol);
    if (o.tag_names == 1)
        print_progress_opts("| Tag names     | ON                 | Tag names will be written        |\n");
    if (o.nsmooth == 1)
        print_progress_opts("| Nsmooth       | ON                 | Use new edge nsmooth algorythm   |\n");
    if (o.routed == 0)
        print_progress_opts("| routed        | OFF                | Dont write routed geometry BREP  |\n");
    else if (o.routed == 1)
        print_progress_opts("| routed        | NO INNER RADIUS    | Ignore routed inner radius       |\n");
    else if (o.routed == 2)
        print_progress_opts("| routed        | ON                 | Write routed geometry as BREP    |\n");
    // The centres row is considered only when conic edges are not switched off. Its layer must be
    // from 0 to 254, so -1 or 255 prints nothing.
    if (o.conic_edges == 0)
        print_progress_opts("| no_edge_conics| ON                 | Write solid edge conic as Pcrv |\n");
    else if (o.conic_centers >= 0 && o.conic_centers <= 254)
        print_progress_opts("| conic_centers | ON Layer %-5d     | Create conic edge centers    |\n", o.conic_centers);
    // This row is always printed. ON carries a trailing blank to match the three characters of OFF
    // and keep the columns aligned.
    print_progress_opts("| facet_colour  | %s                | Write separate facet colours     |\n",
                        o.facet_colour ? "ON " : "OFF");
}

void print_drawing_rows(void)
{
    const Catia_write_options &o = catia_write_options;
    if (o.draw_symbols != 0)
        print_progress_opts("| draw_symdols  | ON                 | Create dimensions draw syms      |\n");
    // Layer 0 is a real layer and is printed; a negative number leaves the row out.
    if (o.draw_layer >= 0)
        print_progress_opts("| draw_layer    | %-5d              | Create dimensions on layer       |\n", o.draw_layer);
    if (o.draw_lines != 0)
        print_progress_opts("| draw_lines    | ON                 | Create draw symbols on layer     |\n");
    if (o.draw_nfigs != 0)
        print_progress_opts("| draw_nfigs    | ON                 | Create draw symbols for NFIGS    |\n");
    // The text writing rules exclude each other, so at most one of the three rows appears, and a
    // value outside 1 to 3 prints none.
    if (o.draw_wr == 1)
        print_progress_opts("| draw_wr_0_360 | ON                 | Text writing rule 0 - 360        |\n");
    else if (o.draw_wr == 2)
        print_progress_opts("| draw_wr_90_90 | ON                 | Text writing rule -90 - +90      |\n");
    else if (o.draw_wr == 3)
        print_progress_opts("| draw_wr_geo   | ON                 | Text writing rule geometric      |\n");
    // Both states get a row here and for ignore_model_text below, so the table always states how
    // model text is treated.
    if (o.draw_model_text)
        print_progress_opts("| draw_model_text| ON                | Create model text on drawing     |\n");
    else
        print_progress_opts("| draw_model_text| OFF               | Dont Create model text on drawing|\n");
    if (o.ignore_model_text)
        print_progress_opts("| ignore_model_text| ON              | Ignore model text on drawing     |\n");
    else
        print_progress_opts("| ignore_model_text| OFF             | Dont Ignore model text on drawing|\n");
    if (o.noshow_ents) print_progress_opts("| Noshow file   | %53s !\n", o.noshow_ents);
}

}  // namespace

namespace danisk {

// Beyond printing, this call changes the options, because print_drawing_type_rows resets drawing
// types that are out of range. The start and end calls must enclose all the row functions, which
// add their rows to the table in the order they are called.
void print_options(const char *mask_path)
{
    print_options_table_start(mask_path);
    print_rerere_read_option_rows();
    print_output_rows();
    print_display_rows();
    print_drawing_type_rows();
    print_solid_rows();
    print_drawing_rows();
    print_options_table_end();
}

}  // namespace danisk
