// The options report of the progress file and the entity and layer masks it
// shows: init_masks sets the masks up before the mask file is read, and
// print_options writes one row for every option that differs from its
// default or is always reported, through the OPTS printer, so the report
// follows the options switch and its text, classify or XML form.
#include "runtime/options.h"
#include "runtime/program_options.h"

#include <cstdio>
#include <cstring>

#include "runtime/hooks.h"
#include "runtime/masks.h"
#include "runtime/progress.h"
#include "runtime/progress_buffer.h"
#include "runtime/runtime_state.h"

#ifndef KS_VIEWER_PRODUCT
// This default applies unless the build has already defined the macro. It must stay a string
// literal, because the viewer row joins it to "Processing for " at compile time. Like other row
// text it must hold no percent sign, and the joined text should fit the 33 description characters;
// the default makes 29.
#define KS_VIEWER_PRODUCT "Korvale Viewer"
#endif

// These four names are references to members of runtime_state, so a write through either name
// changes the same storage. The array references keep the size in their type, which is what lets
// init_masks run a range for over laymask.
int (&entmask)[ENTMASK_SIZE] = runtime_state.entmask;
int (&laymask)[LAYMASK_SIZE] = runtime_state.laymask;
int &noshow_mask = runtime_state.noshow_mask;
char (&draft_name)[DRAFT_NAME_SIZE] = runtime_state.draft_name;

// ---- masks ------------------------------------------------------------------------------

int init_masks(const char *mask_path)
{
    // The loop includes entry MASK_LAST_CLASS itself and gives every class the same start value.
    // The special entries below must therefore be set after it, or it could overwrite them.
    for (int k = 0; k <= MASK_LAST_CLASS; ++k) entmask[k] = MASK_ON;
    for (int &layer : laymask) layer = MASK_ON;
    // This is only a provisional value: after the mask file has been read, the last step of this
    // function turns solids on again when the Brep entry is MASK_ON.
    entmask[MASK_SOLID] = MASK_OFF;
    entmask[MASK_ISOL] = MASK_ON;
    // The draft entry is tested here rather than given a fixed default. A positive value passes
    // through; the report reads 1 as one named draft and 2 as all drafts. Zero or less also
    // switches MASK_DRAW off and is brought to 0, so -1 and 0 look the same afterwards.
    if (entmask[MASK_DRAFT] <= 0) {
        entmask[MASK_DRAW] = MASK_OFF;
        entmask[MASK_DRAFT] = 0;
    }
    // The noshow word survives into the mask reading; a NOSHOW line of the
    // mask file may still change it.
    noshow_mask = translator_options.noshow ? 1 : 0;
    entmask[MASK_FILTER] = -1;

    // The reader runs after the defaults are in place, so what it sets wins over them. It is
    // handed an empty string in place of a null path. With no reader installed the defaults stand,
    // and the result of report_empty_hook becomes the result of this function.
    int result = mask_reader_hooks.read_mask_file
                     ? mask_reader_hooks.read_mask_file(mask_path ? mask_path : "")
                     : report_empty_hook(MASK_READER_HOOKS_NAME, "read_mask_file");

    // Solids are read whenever exact solids are, and the exact-solid passes
    // run for an entry of 1 only.
    if (entmask[MASK_BREP] == MASK_ON) entmask[MASK_SOLID] = MASK_ON;
    // The reader's result is handed on only after the Brep rule has been applied, so that rule
    // holds for the masks even when the read reports a failure.
    return result;
}

// ---- row writers -------------------------------------------------------------------------
// A row is '|', a 15-character label field, '|', a 20-character value field,
// '|', a 34-character description field, '|' and a line end. Rows go to the
// OPTS printer with the value's printf field left in the format, so that the
// XML form can take the fields apart and format the value on its own.

constexpr size_t ROW_SIZE = 256;
constexpr int VALUE_FIELD = 19;  // the value field after its leading blank

// The finished row is passed on as the format itself, with no values behind it. Label, value and
// description must therefore be fixed texts without a percent sign; text that comes from the user
// goes through text_row or path_row instead. The widths are minimums, so a label of more than 14
// characters pushes the bars to the right.
static void opt_row(const char *label, const char *value, const char *description)
{
    char row[ROW_SIZE];
    std::snprintf(row, sizeof row, "| %-14s| %-19s| %-33s|\n", label, value, description);
    print_progress_opts(row);
}

static void on_row(const char *label, const char *description) { opt_row(label, "ON", description); }
static void off_row(const char *label, const char *description) { opt_row(label, "OFF", description); }
// Continues the description of the row above, with the label and value fields left blank.
static void more_row(const char *description) { opt_row("", "", description); }

// The format of a row whose value is printed with spec, a printf field that
// prints width characters.
static void value_row_format(char *format, size_t size, const char *label, const char *spec, int width,
                             const char *description)
{
    // The blanks fill up what spec leaves of the value field: a 7-character field gets 19 - 7 =
    // 12, an 18-character one gets 1. The clamp matters because printf takes a negative star width
    // as left justification with the positive width, so -3 would add three blanks.
    int blanks = VALUE_FIELD - width;
    if (blanks < 0) blanks = 0;
    // Since spec goes in through a string field, its own percent sign survives, and the result is
    // a new format that still waits for its value. The label and description become part of that
    // format, so they must hold no percent sign.
    std::snprintf(format, size, "| %-14s| %s%*s| %-33s|\n", label, spec, blanks, "", description);
}

// The spec must take exactly one int, and width must be the minimum width written in it, since
// nothing checks the two against each other. A longer value is not cut: 12345678 under "%-7d"
// takes 8 characters and moves the rest of the row by one.
static void int_row(const char *label, const char *spec, int width, const char *description, int value)
{
    char format[ROW_SIZE];
    value_row_format(format, sizeof format, label, spec, width, description);
    print_progress_opts(format, value);
}

static void double_row(const char *label, const char *spec, int width, const char *description, double value)
{
    char format[ROW_SIZE];
    value_row_format(format, sizeof format, label, spec, width, description);
    print_progress_opts(format, value);
}

// The value travels as an argument, not as part of the format, so percent signs in it print as
// they are. A null value prints as blanks, which callers such as the component row rely on. Text
// beyond 18 characters widens the row.
static void text_row(const char *label, const char *description, const char *value)
{
    char format[ROW_SIZE];
    value_row_format(format, sizeof format, label, "%-18s", 18, description);
    print_progress_opts(format, value ? value : "");
}

// "| label | path |": a file or path across the value and description fields.
static void path_row(const char *label, const char *path)
{
    // The doubled percent sign becomes a single one here, leaving a string field for the path to
    // fill in the next call; the path itself is never read as a format. The 53 characters and a
    // blank on each side make 55, the same as the value field, a bar and the description field (20
    // + 1 + 34). Callers test for null first.
    char format[ROW_SIZE];
    std::snprintf(format, sizeof format, "| %-14s| %%-53s |\n", label);
    print_progress_opts(format, path);
}

// Any value other than zero counts as on, negative ones included. Both texts are three characters
// long, so the rows that place them with a plain string field keep their bars in line.
static const char *on_off(int value) { return value ? "ON " : "OFF"; }

// The dashes follow the 15, 20 and 34 character fields of a row. The text is passed as a format,
// so it must stay free of percent signs.
static const char TABLE_RULE[] = "+---------------+--------------------+----------------------------------+\n";

// ---- mask tables ---------------------------------------------------------------------------

static const char *const mask_class_labels[MASK_LAST_CLASS + 1] = {
    "",          "Point",     "Line",      "Arc",        "Conic",  "Curve",  "Surface",  "Face",
    "Solid",     "Csg",       "Axis",      "Brep",       "Dpoint", "Dline",  "Dcircle",  "Daxis",
    "Dellipse",  "Dparabola", "Dhyperbola", "Pipe",      "Draw",   "View",   "Isol",     "Dcurve",
    "Dimension", "Dtext",     "Text",      "Skin",       "CST",    "GPR",    "STR",      "COMP_CRV",
    "GROUP",
};

// Curve and Surface rows: OFF when no bit is set, else one ON row per bit.
static void mask_bits_rows(int value, const char *plain, const char *bspline, const char *nurbs)
{
    if (value == 0) {
        opt_row(plain, "OFF", "");
        return;
    }
    // The bits are tested independently: 5 prints the plain and the Nurbs rows, 6 the B-spline and
    // Nurbs rows without the plain one. A value with none of these three bits, such as 8, prints
    // no row at all.
    if (value & 1) opt_row(plain, "ON ", "");
    if (value & 2) opt_row(bspline, "ON ", "");
    if (value & 4) opt_row(nurbs, "ON ", "");
}

static void layer_mask_rows(void)
{
    constexpr int LAYERS_PER_ROW = 25;
    // Only full groups of 25 are printed, which keeps the index first + k inside laymask. With 60
    // entries, for example, the loop would stop after the groups starting at 0 and 25.
    for (int first = 0; first + LAYERS_PER_ROW <= LAYMASK_SIZE; first += LAYERS_PER_ROW) {
        char row[ROW_SIZE];
        int n = std::snprintf(row, sizeof row, "| Layer %3d-%3d |", first, first + LAYERS_PER_ROW);
        // snprintf returns the length it wanted to write, so n may pass the end of the buffer. The
        // test stops the loop before the remaining size, which is unsigned, could wrap to a huge
        // number; it also stops after a failed heading, where n is negative.
        for (int k = 0; k < LAYERS_PER_ROW && n > 0 && n < static_cast<int>(sizeof row); ++k) {
            // A dot in place of the blank before cells 5, 10, 15 and 20 splits the row into groups
            // of five, so a layer can be found by counting.
            char separator = (k == 5 || k == 10 || k == 15 || k == 20) ? '.' : ' ';
            n += std::snprintf(row + n, sizeof row - static_cast<size_t>(n), "%c%d", separator,
                               laymask[first + k]);
        }
        // With one-digit masks the heading takes 17 characters and the 25 cells take 50. Five
        // blanks and the bar bring the row to 73, the width of the table rule. A mask value of two
        // digits or more pushes the last bar out.
        if (n > 0 && n < static_cast<int>(sizeof row))
            std::snprintf(row + n, sizeof row - static_cast<size_t>(n), "     |\n");
        print_progress_opts(row);
    }
    print_progress_opts(TABLE_RULE);
}

void print_mask_table(void)
{
    print_progress_opts("+-Mask-Entity---+-Mask-State---------+----------------------------------+\n");
    // Entry 0 has an empty label and is left out. The labels are looked up by mask number, so a
    // new class needs its label at the matching position of mask_class_labels.
    for (int k = 1; k <= MASK_LAST_CLASS; ++k) {
        if (k == MASK_CURVE) {
            mask_bits_rows(entmask[k], "Curve", "Bspline curve", "Nurbs curve");
            // Composite curves have a mask entry of their own and are not a bit of the curve
            // entry, so this row prints even when the curve entry is 0.
            opt_row("Comp_crv", on_off(entmask[MASK_COMP_CRV]), "");
        } else if (k == MASK_SURFACE) {
            mask_bits_rows(entmask[k], "Surface", "Bspline surf", "Nurbs surface");
        } else {
            opt_row(mask_class_labels[k], on_off(entmask[k]), "");
        }
    }
    print_progress_opts(TABLE_RULE);
    // The layer table is added for exactly 2. The entity table above has no such test, since its
    // caller has already checked print_mask.
    if (translator_options.print_mask == 2) layer_mask_rows();
}

// ---- the options report ------------------------------------------------------------------------

static void print_options_heading(void)
{
    // In text form the system information comes before the table and no switch is tested here. In
    // XML form the function itself checks the options switch, because it writes its tag straight
    // to the file, and the system information follows the opening tag so that it lands inside the
    // element.
    Gco_progress_globals &g = gco_progress_globals;
    if (!g.progress_xml) {
        print_system_info();
        print_progress_opts("\n");
        print_progress_opts("+-----------------------------------------------------------------------+\n");
        print_progress_opts("|     Print of Selected and Default Options                             |\n");
        print_progress_opts("+-----------------------------------------------------------------------+\n");
        print_progress_opts("| Option        | Value              | Description                      |\n");
        print_progress_opts(TABLE_RULE);
    } else if (g.options) {
        // The section stays set while the row functions run and is put back to none by
        // print_options_closing, so every heading needs its closing call.
        g.xml_section = XML_SECTION_OPTIONS;
        if (progress_file) {
            std::fputs("<ks_options Description=\"Print of Selected and Default Options\">\n", progress_file);
            std::fflush(progress_file);
        }
        print_system_info();
    }
}

static void print_options_closing(void)
{
    // The tests mirror those of print_options_heading. The XML form and the options switch must
    // not change between the two calls, or the element is left open or closed without having been
    // opened. The flush at the end runs in every form, even when nothing was closed.
    Gco_progress_globals &g = gco_progress_globals;
    if (!g.progress_xml) {
        print_progress_opts("+---------------+--------------------+----------------------------------+\n\n");
    } else if (g.options) {
        if (progress_file) std::fputs("</ks_options>\n", progress_file);
        g.xml_section = XML_SECTION_NONE;
    }
    flush_progress_buffer();
}

// Selection, messages and run control.
static void print_general_rows(const char *mask_path)
{
    const Translator_options &o = translator_options;
    if (mask_path && *mask_path) path_row("mask", mask_path);
    if (o.print_mask) print_mask_table();
    // The unset value is -1, so an id of 0 is a real choice and gets its row.
    if (o.from >= 0) int_row("from", "%-7d", 7, "GCO id to start output from", o.from);
    if (o.to >= 0) int_row("to", "%-7d", 7, "GCO id to end output at", o.to);
    // The comparison is exact, so the slightest difference from 1.0 prints the row. For a model in
    // inches the value is 25.4. A factor such as 1.0000001 also gets a row, though six significant
    // digits show it as 1.
    if (o.units != 1.0) double_row("units", "%-7g", 7, "Units Factor (1.0 = mm.)", o.units);
    if (o.scale != 1000.0) double_row("scale", "%-7g", 7, "Scale Factor (Default 1000)", o.scale);
    if (o.assoc == 0) on_row("assoc", "Produce Associative Dimensions");
    if (o.pt_assoc == 1) on_row("pt assoc dim", "Allow point associative dims");
    if (o.smart == 1) on_row("smart solids", "Feature processing enabled");
    if (o.smart && o.csg_brep == 1) on_row("Brep back-up", "Breps created as back-up for CSG");
    if (o.smart_sketch == 1) on_row("smart sketch", "Use sketches for feature creation");
    if (o.quiet == 1) on_row("quiet", "Suppress selective screen output");
    if (o.mprops == MPROPS_ON) on_row("mprops", "Print Mass Properties");
    // Stroking all PMI takes precedence: with both options set, only this row appears.
    if (o.stroke_all_pmi == 1) on_row("Stroke all PMI", "Stroke ALL PMI data");
    else if (o.stroke_pmi == 1) on_row("Stroke PMI", "Stroke PMI data");
    if (o.pp_pmi == 1) on_row("PreProc PMI", "Pre-process PMI data");
    if (o.pmi_attr == 1) on_row("PMI attr", "PMI polyline attr processing");
    if (o.density) on_row("Density", "Exchange Solid Density");
    if (o.confirm > 0) on_row("confirm", "Create file containing exit code");
    // The draft choice is read from the mask array, not from the options, so the row shows what
    // init_masks and the mask reader left there. Only the value 1 uses draft_name.
    if (entmask[MASK_DRAFT] == 2) on_row("draft", "Process ALL drafts");
    else if (entmask[MASK_DRAFT] == 1) text_row("draft", "Name of draft to process", draft_name);

    struct Component_row { const char *label; const char *description; };
    static const Component_row component_rows[] = {
        {"component", "Geometry from component only"},
        {"components", "Exploded geom from comp and below"},
        {"subassy", "Assembly/geom from comp and below"},
        {"entity_list", "Entities specified in file only"},
    };
    // The range test guards the index below. The rows of component_rows follow the option values 1
    // to 4, so value 3 picks index 2, the subassy row; a new kind needs both a row in the same
    // order and a higher limit.
    if (o.component >= 1 && o.component <= 4) {
        const Component_row &c = component_rows[o.component - 1];
        text_row(c.label, c.description, o.component_name);
    }
    if (o.struct_read == 1) on_row("struct_read", "Read structure only (no geometry)");
    if (o.viewer == 1) on_row("viewer", "Processing for " KS_VIEWER_PRODUCT);
    // The 50 here stands for the value that goes unreported. If the default is changed, this test
    // must change with it, or the report will list the default and hide a chosen 50.
    if (o.max_nerr != 50) int_row("max no. err's", "%-18d", 18, "Maximnum number of err's", o.max_nerr);
    // Pairs of tests like this one give a row to 0 and to 1. Any other value, such as -1 for an
    // option left unset, matches neither and prints nothing.
    if (o.concat_assy == 0) off_row("concat_assy", "Assy toplevel name NOT prefixed");
    else if (o.concat_assy == 1) on_row("concat_assy", "Assy toplevel name prefixed");
    if (o.delete_parts == 0) off_row("delete_parts", "Use pre-existing assembly parts");
    else if (o.delete_parts == 1) on_row("delete_parts", "Delete existing assembly parts");
    if (o.search_path) path_row("search_path", o.search_path);
    if (o.map_font_stroked) path_row("Stroked map", o.map_font_stroked);
    // The field is an array inside the options, never a null pointer, so an unset name is
    // recognised by its empty first character.
    if (o.env_file[0]) path_row("env_file", o.env_file);
}

// Shared processing and reporting.
static void print_processing_rows(void)
{
    const Translator_options &o = translator_options;
    if (o.analyse) {
        on_row("analyse option", "Perform quality checks on solids");
        if (o.analyse_tol > 0.0) {
            double_row("analyse tol", "%-7g", 7, "Upper limit for gaps", o.analyse_tol);
            more_row("Lower limit for entity magnitude");
        }
    }
    if (o.ent_messages == 0) off_row("ent_messages", "No entity conversion messages");
    if (o.bsh == 1) on_row("BSH option", "B/S/H special processing required");
    if (o.map_fig == 1) {
        on_row("Figure mapping", "Sub Figures will be mapped to");
        more_row("target system according to");
        more_row("mapping file defined by env");
        more_row("KS_PATTERN_MAP_FILE  or");
        more_row("KS_EXTREF_MAP_FILE (Plant Design)");
    }
    if (o.map_font == 1) {
        on_row("Font mapping", "Curve fonts will be mapped to");
        more_row("target system according to");
        more_row("mapping file defined by env");
        more_row("KS_FONT_MAP_FILE");
    }
    if (o.merge_sewn_edges == 0) off_row("Merge edges", "No merging of sewn edges");
    if (o.surf_check == 1) {
        on_row("Surf_Check", "Check accuracy of points stored");
        more_row("on original surfaces against new");
        // These rows are written out in full because their label has 15 characters and fills the
        // whole label field. opt_row puts a blank in front and pads to 14, so the same label would
        // push the bars out by one.
        if (o.surf_check_report == 1)
            print_progress_opts("|Surf_Check Info| ON                 | Summary Surf Check Report        |\n");
        else if (o.surf_check_report >= 2)
            print_progress_opts("|Surf_Check Info| ON                 | Full Surf Check Report           |\n");
        // Ten significant digits are shown instead of the usual six, so that a fine tolerance is
        // not rounded in the report. The 15-character field leaves 4 blanks of padding.
        if (o.surf_check_tol > 0.0)
            double_row("Surf_Check_Tol", "%-15.10g", 15, "Surf Checking tolerance", o.surf_check_tol);
        if (o.plot_surf_check_error_pts) {
            on_row("Surf Check Pts", "Plot any points outside of the");
            more_row("Surf Checking tolerance");
        }
    }
    if (o.face_feat_attr == 1) on_row("Face Feat Attr", "Add feature attributes to faces");
    if (o.groups == 1) on_row("Hierarchy", "Create Group hierarchy");
    if (o.cycle_layer == 1) on_row("Cycle Layers", "Cycle out of range layers");
    if (o.base_layer >= 0) int_row("Base Layer", "%-18d", 18, "Out of range layers to base lay", o.base_layer);
    if (o.progress_bar > 0) on_row("Progress Bar", "Output progress bar data");
    if (o.cops_data) {
        opt_row("COPS data file", "Required", "Create COPS data in defined file");
        // The file name runs across the value and description fields: a blank and 54 characters
        // make the 55 between the outer bars.
        print_progress_opts("|               | %-54s|\n", o.cops_data);
    }
    if (o.make_face_force > 0)
        print_progress_opts("|make_face_force| ON                 | Force edge calcs to converge     |\n");
    static const char *const simplify_faces_descriptions[] = {
        "Simplify Psurf->Srev->Analytic", "Simplify Psurf->Srev & Tcyl", "Simplify Psurf->Srev"};
    // The descriptions are in the order of the option values, so 2 selects index 1. The tolerance
    // row below tests only for a value other than 0 and does not depend on this range check.
    if (o.simplify_faces >= 1 && o.simplify_faces <= 3)
        on_row("simplify_faces", simplify_faces_descriptions[o.simplify_faces - 1]);
    if (o.simplify_faces != 0)
        double_row("simp_faces_tol", "%-7g", 7, "Simplify Faces Tolerance", o.simp_faces_tol);
    if (o.simplify_edges) {
        on_row("simplify_edges", "Simplify Pcurve->Arc & Lines");
        double_row("simp_edges_tol", "%-7g", 7, "Simplify Edges Tolerance", o.simp_edges_tol);
    }
    if (o.simplify_diags) on_row("simplify_diags", "Output simplify statistics");
    if (o.validate == 1) {
        on_row("validate", "Translation verify/validate");
        if (o.check_tol > 0.0) double_row("check_tol", "%-7g", 7, "Validation checking tolerance", o.check_tol);
    }
    if (o.assy_script == 1) on_row("assy_script", "Produce assy script list and end");
    if (o.as_command) path_row("as_command", o.as_command);
    if (o.as_out_dir) path_row("as_out_dir", o.as_out_dir);
    if (o.as_out_type) path_row("as_out_type", o.as_out_type);
    if (o.as_leaf_node_args) path_row("leaf_node_args", o.as_leaf_node_args);
    if (o.as_top_level_args) path_row("top_level_args", o.as_top_level_args);
    if (o.as_update_file) path_row("as_update_file", o.as_update_file);
    if (o.as_top_level_name) path_row("top_level_name", o.as_top_level_name);
    if (o.tess_output == 1) on_row("tess_output", "Tessellate Brep data");
    if (o.line_tol > 0.0) double_row("line_tol", "%-7g", 7, "Line checking tolerance", o.line_tol);
    if (o.strip_val > 0.0) double_row("strip value", "%-7g", 7, "Solid stripping comparison value", o.strip_val);
    if (o.strip_voids == 1) on_row("strip_voids", "Strip out voids in solids");
    // An option name too long for the 14 label characters is split over two rows, here append_ and
    // progress_file. The second call uses opt_row with a blank value, so ON is shown once.
    if (o.append_progress_file == 1) {
        on_row("append_", "Open existing progress file and");
        opt_row("progress_file", "", "append to it.");
    }
    if (o.mfclt_check == 1) on_row("mfclt_check", "Special check on faces");
    // Red alone decides whether a colour was given, since -1 means none.
    if (o.entity_colour[0] >= 0) {
        char format[ROW_SIZE];
        // The three fields and the two blanks between them print 3 + 1 + 3 + 1 + 3 = 11
        // characters, which leaves 8 of padding. int_row passes a single value, so this row builds
        // its format directly and must supply three arguments in the same order.
        value_row_format(format, sizeof format, "entity colour", "%-3d %-3d %-3d", 11, "Colour all entities");
        print_progress_opts(format, o.entity_colour[0], o.entity_colour[1], o.entity_colour[2]);
    }
    if (o.mprops_tol > 0.0) double_row("Mprops tol", "%-7g", 7, "Mprops calculation tolerance", o.mprops_tol);
    if (o.assembly_info_file) path_row("assy info file", o.assembly_info_file);
    // The field works in reverse: the option word sets it to 0, so 0 is what reports the option as
    // ON. The rows for keep_ks_attrs and direct indexing follow the same pattern.
    if (o.no_exploded_views == 0) {
        on_row("no_exploded_", "Do not process any exploded view");
        opt_row("views", "", "data.");
    }
    if (o.remove_ks_attrs == 0) on_row("keep_ks_attrs", "Keep attrs added by Korvale");
    if (o.material_mapping_file) {
        on_row("material_", "Use material names to lookup");
        opt_row("mapping_file", "", "material values from named file.");
    }
    if (o.generate_bom_property == 1)
        print_progress_opts("|BOM properties | ON                 | Add BOM property attributes      |\n");
    if (o.remove_features == 1)
        print_progress_opts("|remove_features| ON                 | Remove face inner domains        |\n");
    if (o.orient_open_solids == 1)
        print_progress_opts("|orient_open_solids| ON                 | Reorient open solids          |\n");
    if (o.create_quads) {
        on_row("Create Quads", "Create Quads");
        double_row("Feat. Ang", "%-7g", 7, "Quads Feature Angle", o.quads_feature_angle);
        int_row("Num. Threads", "%-6d", 6, "Num. threads for tri. to. quads", o.n_threads);
        if (o.any_quads == 1) on_row("Any Quads", "Any Quads");
        else if (o.any_quads == 0) off_row("Any Quads", "Any Quads");
        if (o.beautiful_quads == 1) on_row("Beautiful Quad", "Beautify quads");
        else if (o.beautiful_quads == 0) off_row("Beautiful Quad", "Beaufity quads");
    }
    if (o.dev_debug == 1) on_row("Dev Debug", "Print current routine");
    if (o.reuse_vertices == 0)
        print_progress_opts("|Direct Indexing| ON                 | Don't reuse vertices             |\n");
    if (o.polys_to_tris == 1) on_row("Polys to tris", "Convert polygons to tristrips");
    if (o.off_ditto == 1) on_row("off_ditto", "Remove Assembly Structure");
    if (o.tag_holes == 1) on_row("tag_holes", "Add pnts to identify unique holes");
    else if (o.tag_holes == 3) on_row("tag_all_holes", "Add pnts to identify all holes");
    if (o.create_materials == 1) {
        on_row("create_", "Create material entities - to be");
        opt_row("materials", "", "referenced by solids etc");
    } else if (o.create_materials == 0) {
        // The second line of the OFF form has no label, as second lines have
        // unless the row names one; the ON form names the option's rest.
        off_row("create_", "Dont create material entities -");
        more_row("store colours on solids");
    }
    if (o.attributes_file) {
        on_row("dump_attribute", "Create file listing attributes");
        opt_row("_file", "", "");
    }
    // This row has no condition around it, so the report always shows the state, on or off, with
    // the rest of the option name on the row below.
    print_progress_opts("| remove_axis_  | %s               | Create file listing attributes   |\n",
                        on_off(o.remove_groups_with_axis_systems));
    print_progress_opts("| system_groups |                    |                                  |\n");
}

// The first rows of the RERERE writer's options: its edge and curve fixes.
static void print_writer_fix_rows(void)
{
    const Translator_options &o = translator_options;
    // The test is for the exact marker constant, not for any value other than zero, so a plain 1
    // stored in this field would go unreported. The bsp_to_mc and unlink_edges rows compare in the
    // same way.
    if (o.read2d == READ2D_ON) on_row("read2d", "Do NOT refit 2D edges of Faces");
    if (o.fixup == 0) on_row("no_fixup", "Do NOT fix short segments");
    if (o.bsp_to_mc == BSP_TO_MC_ON) on_row("bsp_to_mc", "Deg 1 B-Splines to Machining Crvs");
    if (o.unlink_edges == UNLINK_EDGES_ON) on_row("unlink_edges", "Make CATIA 3D edges independent");
}

// The CATIA V4 read leg.
static void print_read_leg_rows(void)
{
    const Translator_options &o = translator_options;
    if (o.model > 0) int_row("model", "%-7d", 7, "CATIA model number to process", o.model);
    if (o.cont > 0) double_row("cont", "%-7g", 7, "Tolerance for Continuity Checks", o.cont_tol);
    if (o.debug_level > 0) int_row("debug_level", "%-7d", 7, "Level of Debugging Messages", o.debug_level);
    if (o.prim_surf > 0) on_row("prim_surf", "Redefine Primitive Surfaces");
    if (o.ditto_structure == 0) on_row("offditto", "Explode ditto/detail Structure");
    static const char *const cvm_values[] = {"1", "2", "3", "4"};
    static const char *const cvm_descriptions[] = {
        "Set Colour Visualization Mode", "Layer Colour Visualization Mode",
        "Element Colour Visualization Mode", "View Colour Visualization Mode"};
    // The range test guards both lookups, which share one index: mode 3 reads index 2 and prints
    // "3" with the element colour description.
    if (o.cvm >= 1 && o.cvm <= 4) opt_row("cvm", cvm_values[o.cvm - 1], cvm_descriptions[o.cvm - 1]);
    if (o.set_read == 1) on_row("set_read", "Process Catia SETS");
    if (o.heal_degen_surf == 1)
        print_progress_opts("| heal_degen_surf | %-7g          | Heal degenerate surfaces         |\n", o.heal_value);
    if (o.pdegen == 1) on_row("pdegen", "Fix partially degenerate surfaces");
    if (o.show_info == 1) on_row("show info", "Display Comment page for model");
    if (o.merge_edges == 1) on_row("merge edges", "Merge ill defined edges in volume");
    if (o.face_colours == 1) on_row("read face col", "Use solide face colours");
    if (o.keep_cntr_form == 1) on_row("keep cntr form", "Keep contours in original form");
    if (o.fea_analysis == 1) on_row("FEA_ANALYSIS", "Read FEA Data contained in model");
    if (o.surf_check_file) {
        // A name of up to 49 characters stays in the row. A longer one is printed uncut on a line
        // of its own below a blank row, so the table keeps its shape. The font file does the same
        // with a limit of 31, as only the description field is free there.
        if (std::strlen(o.surf_check_file) > 49)
            print_progress_opts("| surf check file |                                                     |\n%s\n",
                                o.surf_check_file);
        else
            print_progress_opts("| surf check file | %-50s |\n", o.surf_check_file);
    }
    if (o.catia_fonts) {
        if (std::strlen(o.catia_fonts) > 31)
            print_progress_opts("| font file     | Use font file      |                                  |\n%s\n",
                                o.catia_fonts);
        else
            print_progress_opts("| font file     | Use font file      | %-32s |\n", o.catia_fonts);
    }
    if (o.only_use_search_path == 1) opt_row("Search path", "Only use", "Use only search path directories");
    // This option always has a row: 2 reports group_pipes, 1 GROUP, and everything else UNGROUP.
    // GROUP is padded to the seven characters of UNGROUP so that the bars stay in line.
    if (o.pipelines == 2)
        opt_row("Pipelines", "group_pipes", "Maintain pipe groups");
    else
        print_progress_opts("| Pipelines     | %s            | Group pipeline segments in detail|\n",
                            o.pipelines == 1 ? "GROUP  " : "UNGROUP");
    if (o.use_axs_txt_name == 1) on_row("Axis Txt name", "Use name from Text ent not Axis");
    else if (o.use_axs_txt_name == 0) off_row("Axis Txt name", "Use name from Axis not Text ent");
    if (o.pipeline_layer == 1) on_row("pipeline_layer", "Use pipeline layer for pipe segs");
    if (o.props == 1) {
        on_row("Props", "Read user properties / attributes");
        if (o.props_file) print_progress_opts("| %70s |\n", o.props_file);
    }
    print_progress_opts("| facet_colour  | %s                | Read facet colour on SOLIDM's    |\n",
                        on_off(o.facet_colour));
    // An empty hook is reported and the rest of the report still prints.
    if (mask_reader_hooks.print_set_mask_table) mask_reader_hooks.print_set_mask_table();
    else report_empty_hook(MASK_READER_HOOKS_NAME, "print_set_mask_table");
    // This hook writes to the stream it is given, so it is called only when the progress file is
    // open. A hook that is not installed is reported whether or not there is a file.
    if (!mask_reader_hooks.print_tag_mask_table) report_empty_hook(MASK_READER_HOOKS_NAME, "print_tag_mask_table");
    else if (progress_file) mask_reader_hooks.print_tag_mask_table(progress_file);
    // In the full report the writer's edge and curve rows come here, after the mask tables and
    // before the write leg. print_rerere_write_option_rows calls the same function itself, because
    // it does not go through the read-leg rows.
    print_writer_fix_rows();
}

// The RERERE write leg.
static void print_write_leg_rows(void)
{
    const Translator_options &o = translator_options;
    if (o.sdb_diags == 1) on_row("sdb_diags", "Perform diagnostics");
    if (o.ascii == 1) on_row("ascii", "Output ascii SEA file");
    if (o.write_names == 1) on_row("write_names", "Use ent names from source system");
    else if (o.write_names == 0) off_row("write_names", "Use default entity names");
    // The value 3 has both bits set and prints both rows, one for splines and one for surfaces.
    if (o.ensure_bezier == 1 || o.ensure_bezier == 3) on_row("ensure_bezier", "Single seg splines to Bezier");
    if (o.ensure_bezier == 2 || o.ensure_bezier == 3) on_row("ensure_bezier", "Single patch surfaces to Bezier");
    if (o.pln_to_wpln == 1) on_row("pln_to_wpln", "Convert free Planes to WPlanes");
    if (o.trim_face_surfs == 1) on_row("trim surfs", "Trim Face surfs to Face limits");
    if (o.unface == 1) on_row("unface", "Unface isolated Faces");
    if (o.edge_tol > 0.0)
        print_progress_opts("| edge tol      | %-7g            | 2D edge refit tolerance             |\n", o.edge_tol);
    if (o.edge_tight_tol > 0.0)
        print_progress_opts("| edge tight tol| %-7g            | 2D tighter edge refit toleranc      |\n",
                            o.edge_tight_tol);
    if (o.check_rational == 1) on_row("check_rational", "Check crvs/surfs for rationality");
    if (o.break_breps == 0) off_row("break_breps", "Convert Brep Solids to Shells");
    if (o.resolve_dup_names == 1) on_row("resolve names", "Resolve names for split Faces");
    // One field holds both plane conversions, so this row and the pln_to_wpln row above cannot
    // both appear. The side length matters only for conversion to surfaces, and -1.0 is the value
    // that gets no row.
    if (o.pln_to_wpln == 2) {
        on_row("pln_to_srf", "Convert free Planes to Surfaces");
        if (o.plane_length != -1.0)
            double_row("plength", "%-7g", 7, "Side length of Surfs from Planes", o.plane_length);
    }
    if (o.write_material == 1) on_row("write material", "Writes colour to material table");
    if (o.explode_nx_groups == 1) {
        on_row("explode_groups", "Explodes NX feature groups from");
        more_row("level 2 bottom up");
    }
}

// Writes the whole report in a fixed order between one heading and one closing. The masks must
// have been set by init_masks beforehand, because the mask table and the draft row read them as
// they stand. A null or empty mask_path just leaves out the mask row.
void print_options(const char *mask_path)
{
    print_options_heading();
    print_general_rows(mask_path);
    print_processing_rows();
    print_read_leg_rows();
    print_write_leg_rows();
    print_options_closing();
}

// ---- the shared part for programs with rows of their own ----------------------------------------

void print_options_table_start(const char *mask_path)
{
    // Leaves the table open after the shared rows, without those of the read and write legs. The
    // caller adds its own rows through the OPTS printer and must then call
    // print_options_table_end.
    print_options_heading();
    print_general_rows(mask_path);
    print_processing_rows();
}

// Ends what print_options_table_start began: it prints the bottom rule or the closing tag, resets
// the XML section and flushes the progress buffer. Rows printed after this call fall outside the
// table.
void print_options_table_end(void) { print_options_closing(); }

void print_rerere_write_option_rows(void)
{
    // The fix rows come first, as they do in print_options. This function prints neither heading
    // nor closing, so it belongs between print_options_table_start and print_options_table_end.
    print_writer_fix_rows();
    print_write_leg_rows();
}
