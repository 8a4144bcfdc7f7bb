// The structure dumps: every GCO data structure written field by field, one
// line per field, through the INFO printer, so that a debug run can be read
// against the data model. A field line is the field's C type in angle
// brackets, the access path of the field and its value. The dumps print
// what they find and check nothing.
#include "gco/dumps.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "runtime/progress.h"

// ---- common layout ------------------------------------------------------------------------------

static const char *const END_E1 = "---------------------- END ---------------------------\n";
// The closing rule belongs to the structure's layout: point, plane, vertex, espace and cst dumps
// end with this one, header, conic and curve dumps with END_E1, edge, brep and fsol dumps with
// END_E3. Swapping them changes the text of a dump even though its values stay the same.
static const char *const END_E2 = "---------------------------------------------------\n";
static const char *const END_E3 = "-------------------------------------------------\n";

// The access path of a field, formatted into a value that lives until the
// end of the statement that asked for it.
namespace {
// The text is stored inside the object rather than in a shared static buffer, so several paths can
// be alive in one statement without overwriting each other.
struct Field_path {
    char text[160];
    // This conversion lets a path be handed straight to the field functions, which take const char
    // pointers. It does not apply to a variadic argument, so a Field_path must not be passed
    // directly to print_progress_info for a %s. The pointer is valid only as long as the object
    // itself.
    operator const char *() const { return text; }
};
}  // namespace
// The format attribute makes GCC and Clang check the arguments against the format string as they
// do for printf: the format is argument 1 and the values start at argument 2.
static Field_path path(const char *format, ...) __attribute__((format(printf, 1, 2)));
static Field_path path(const char *format, ...)
{
    Field_path p;
    va_list args;
    va_start(args, format);
    // vsnprintf cuts the text to 159 characters plus the terminating zero, so a path that is too
    // long loses its tail instead of overrunning the buffer.
    std::vsnprintf(p.text, sizeof p.text, format, args);
    va_end(args);
    return p;
}

// The text goes through "%s", so a percent sign in it is printed as it stands and not read as a
// format. Text passed here must bring its own line end.
static void line(const char *text) { print_progress_info("%s", text); }
// The type tag with its padding fills ten columns in these helpers, so that the access paths start
// in the same column whatever the type. A new helper should keep that width.
static void field_int(const char *p, int v) { print_progress_info("<int>     %s = %d\n", p, v); }
// For integer fields whose declared type is not int, such as "<long>" or "<short>". The tag is
// padded to nine columns and one blank follows, which gives the same ten columns as the fixed
// tags; a longer tag pushes the path to the right.
static void field_tagged_int(const char *tag, const char *p, int v) { print_progress_info("%-9s %s = %d\n", tag, p, v); }
static void field_double(const char *p, double v) { print_progress_info("<double>  %s = %f\n", p, v); }
// Eight decimals instead of the six of field_double, used for conic geometry: 0.00000012 appears
// here as 0.00000012 but would appear as 0.000000 through field_double.
static void field_double8(const char *p, double v) { print_progress_info("<double>  %s = %.8f\n", p, v); }
// %g keeps six significant digits and changes to an exponent for very small or very large values,
// so 1e-9 is printed as 1e-09 where %f would show 0.000000.
static void field_double_g(const char *p, double v) { print_progress_info("<double>  %s = %g\n", p, v); }
static void field_char(const char *p, char c) { print_progress_info("<char>    %s = '%c'\n", p, c); }
// A null string is replaced by the word NULL, since passing a null pointer to %s is undefined
// behaviour.
static void field_text(const char *p, const char *s) { print_progress_info("<char*>   %s = %s\n", p, s ? s : "NULL"); }
static void field_pointer(const char *tag, const char *p, const void *v)
{
    // Only the presence of the block is reported, not its address, so the line does not change
    // between two runs that merely allocate at different places.
    print_progress_info("%-9s %s = %s\n", tag, p, v ? "Allocated" : "NULL");
}
// A coded field: the code and its name ("unknown" outside its table).
static void field_named(const char *p, int v, const char *name)
{
    // A null name covers two cases, a code outside its table and a null entry inside one; both end
    // up as "unknown". The number is printed in either case, so the raw code is never lost.
    print_progress_info("<int>     %s = %d %s\n", p, v, name ? name : "unknown");
}

// The name of value v in a table of names for first .. first + n - 1.
static const char *table_name(int v, int first, const char *const *names, int n)
{
    // The value is checked against both ends before it is turned into an index. With first = -1
    // and three names, -1 gives entry 0, 1 gives entry 2, and 2 gives a null pointer.
    return v >= first && v < first + n ? names[v - first] : nullptr;
}
// The entry count comes from sizeof, so names has to be a real array visible at the point of use.
// A pointer or an array parameter would give a false count. Adding a name to the end of a table
// extends its range with no other change.
#define NAME_OF(v, first, names) table_name((v), (first), (names), static_cast<int>(sizeof(names) / sizeof(names[0])))

// Mask words after their label, each followed by a comma.
static void print_mask(const char *label, int count, const uint16_t *mask)
{
    // The label, the words and the line end are separate print calls that together make one output
    // line. The line end is therefore printed even when the mask is null or has no words.
    print_progress_info("<ushort>  %s = ", label);
    // count is a number of bits, rounded up to whole 16-bit words: 256 bits give 16 words, 17 bits
    // give 2. A zero or negative count gives no words.
    int words = count > 0 ? (count + 15) / 16 : 0;
    for (int k = 0; mask && k < words; ++k) print_progress_info("%u,", static_cast<unsigned>(mask[k]));
    line("\n");
}

// ---- value names of annotations and views ----------------------------------------------------------

static const char *const dim_type_names[] = {
    "undefined", "linear", "radius / diameter", "angular", "arc length", "folded", "slope", "chamfer",
    "thickness", "ordinate", "text", "gdt", "datum feature", "datum target", "balloon", "roughness",
    "weld", "assorted parts", "pattern", "centre line", "bolt circle", "point", "arrow", "section line",
    "rendered text/sym", "rendered dim", "splice", "weld line", "noa", "locator_designator", "symbol",
    "CuttingPlaneSymbol", "restricted area"};
// In the sub type tables the position of a name is its code, so a new name may only be added at
// the end. Which table applies, and whether it counts from 0 or 1, is decided in
// dim_sub_type_name.
static const char *const sub_linear[] = {"horizontal", "vertical", "pnt to pnt", "variable axis",
                                         "parallel / length (1 datum)", "perpendicular / distance (2 datums)"};
static const char *const sub_radius[] = {
    "Radial outer", "Diameter outer", "Radial inner", "Diameter inner", "Diameter Hole",
    "Diameter Concentric circles", "Diameter Cylinder", "Diameter Tangential", "Diameter Cone", "Diameter Edge",
    "Radius Hole", "Radius Concentric circles", "Radius Cylinder", "Radius Tangential", "Radius Edge"};
static const char *const sub_slope[] = {"slope", "conical"};
static const char *const sub_chamfer[] = {"C1 type (distance)", "2 X 4 type (distance / distance)",
                                          "2 X 45* type (distance / angle)", "45* X 2 type (angle / distance)"};
static const char *const sub_ordinate[] = {"horizontal", "vertical", "origin"};
static const char *const sub_datum_feature[] = {"iso", "ansi"};
static const char *const sub_pattern[] = {"cross hatching", "area fill", "solid fill"};
static const char *const sub_centre_line[] = {"centre line", "linear", "full circle", "part circle", "cylinder",
                                              "symmetrical"};
static const char *const sub_bolt_circle[] = {"full circle", "part circle"};
static const char *const sub_point[] = {"intersection point", "target point", "offset centre point", "draft point"};

// A sub type has no meaning without its dimension type: sub type 2 is "pnt to pnt" for type 0 but
// "origin" for type 8. The case numbers are the codes of dim_type_names, which counts from -1, so
// 0 is "linear" and 20 is "point".
static const char *dim_sub_type_name(int dim_type, int sub_type)
{
    // The two codes -1 and 99 are answered before the switch because they mean the same for any
    // dimension type, including types that have no table of their own.
    if (sub_type == -1) return "undefined";
    if (sub_type == 99) return "Rendered";
    switch (dim_type) {
    case 0: return NAME_OF(sub_type, 0, sub_linear);
    case 1: return NAME_OF(sub_type, 0, sub_radius);
    case 5: return NAME_OF(sub_type, 0, sub_slope);
    case 6: return NAME_OF(sub_type, 0, sub_chamfer);
    case 8: return NAME_OF(sub_type, 0, sub_ordinate);
    case 11: return NAME_OF(sub_type, 0, sub_datum_feature);
    case 17: return NAME_OF(sub_type, 0, sub_pattern);
    case 18: return NAME_OF(sub_type, 0, sub_centre_line);
    case 19: return NAME_OF(sub_type, 0, sub_bolt_circle);
    // This is the one sub type table that counts from 1: code 1 is "intersection point" and code 4
    // is "draft point", while code 0 falls outside and is printed as "unknown".
    case 20: return NAME_OF(sub_type, 1, sub_point);
    // Dimension types without a table, such as 2 or 15, return null, which field_named prints as
    // "unknown" after the number.
    default: return nullptr;
    }
}

// Read with first = 0, as are the appearance tables after it up to text_pos_names, so the first
// entry stands for code 0, whether that is a real choice as here or "none".
static const char *const standard_names[] = {"ISO  (International Standard)", "JIS  (Japanese Standard)",
                                             "ANSI (American Standard)", "     (Structural Standard)", "DIN", "ASME"};
static const char *const dual_display_names[] = {"Do not display", "Display dual dimensions", "Bracket secondary",
                                                 "Primary / secondary"};
static const char *const dual_position_names[] = {"Do not display", "Below", "Above", "After", "Before"};
static const char *const value_show_names[] = {"none", "Decimal", "2/3 fraction", "3/4 fraction", "fraction"};
static const char *const tolerance_type_names[] = {"Unknown", "(-LIM +LIM)", "(+LIM -LIM)", "(+LIM / -LIM)",
                                                   "(-LIM / +LIM)", "(+-TOL)", "(+TOL / -TOL)", "(+TOL / -.000)",
                                                   "(+.000 / -TOL)", "Basic", "Ref"};
static const char *const tolerance_site_names[] = {"none", "Below", "After", "Above"};
static const char *const presentation_names[] = {"single value", "chained", "stacked", "cumulative"};
static const char *const folded_names[] = {"none", "Parallel", "Converging"};
static const char *const text_pos_names[] = {"AB", "CD"};
static const char *const graphic_type_names[] = {"dimension", "extension", "leader",     "symbol",       "frame",
                                                 "score",     "separator", "dual bracket", "basic tol", "iso",
                                                 "added",     "render",    "render txt"};
// print_graphic uses sub_type twice, through this table for the name and through the DIM_GRAPHIC
// constants for the member to read. The order of the names has to follow those constants.
static const char *const graphic_sub_type_names[] = {"line", "arc", "conic", "pcurve", "fsol"};
// Counts from 0 with "undefined" first, so 1 is "solid". Shared by graphic elements, frames,
// scores and terminal symbols; a change here shows in each of them.
static const char *const line_font_names[] = {"undefined",   "solid",       "dashed",        "phantom", "centre line",
                                              "dotted",      "long dashed", "dotted dashed", "break"};
static const char *const line_density_names[] = {"Specified", "Normal", "Heavy", "Thin"};
// Read with first = -1, so -1 is "Undefined", 0 is "None" and 1 is "Arrow". It does not apply to
// weld dimensions, whose symbol types are looked up in weld_symbol_names.
static const char *const symbol_type_names[] = {"Undefined", "None", "Arrow", "Cross", "Dot",
                                                "Circle",    "Triangle", "X", "/"};
static const char *const symbol_sub_type_names[] = {"None", "Open", "Closed / Empty", "Filled", "Clipped",
                                                    "Cross in circle"};
static const char *const weld_sub_type_names[] = {"none", "above", "below"};
// Read with first = 0, unlike symbol_type_names: type 1 is "Groove - V" on a weld dimension and
// "Arrow" on others. print_gco_dimension2 picks the table by the dimension type.
static const char *const weld_symbol_names[] = {
    "None", "Groove - V", "Groove - Bevel", "Groove - U", "Groove - J", "Groove - Flare V (Edge)",
    "Groove - Flare Bevel (Corner)", "Groove - V (Broad Root Face)", "Groove - Bevel (Broad Root Face)",
    "Groove - Square", "Other  - Fillet", "Other  - Plug or Slot", "Other  - Spot", "Other  - Seam",
    "Other  - Backing (Sealing)", "Other  - Melt-Through", "Other  - Flange (Edge)", "Other  - Flange (Corner)",
    "Other  - Surfacing", "On Line - Spot", "On Line - Seam ", "On Line - Stud", "Other  - Scarf", "Other  - Stud",
    "Combination - V + Fillet", "Combination - Bevel + Fillet", "Combination - V (Broad Root Face) + Fillet",
    "Combination - Bevel (Broad Root Face) + Fillet", "Combination - Flare Bevel + Fillet",
    "V (Steep-flanked)         (DIN only)", "Bevel (Steep-flanked)     (DIN only)",
    "Edge                      (DIN only)", "Joint - Surface           (DIN only)",
    "Joint - Inclined          (DIN only)", "Joint - Folded            (DIN only)", "Contour - Flat",
    "Contour - Convex", "Contour - Concave", "Contour - Toes Notch-Free (DIN only)"};
static const char *const location_names[] = {"Undefined", "Start", "End"};
static const char *const symbol_in_names[] = {"in", "out"};
// The null entries at 0 and 4 hold the places of codes without a name, so that the later names
// keep their positions. Both codes are printed as "unknown".
static const char *const datum_type_names[] = {nullptr, "tangent point", "point", "line", nullptr,
                                               "arc",   "conic",         "spline", "edge", "face"};
static const char *const text_type_names[] = {
    "Simple", "Dimension value", "Upper tolerance", "Lower tolerance", "Prefix", "Suffix", "Before", "After",
    "Insert", "Above", "Below", "Fake", "Dual Dimension value", "Dual Upper tolerance", "Dual Lower tolerance",
    "Dual Suffix", "Dual Before", "Dual After", "Dual Insert", "Dual Above", "Dual Below", "Dual Fake",
    "Upper Limit", "Lower Limit", "Dual Upper Limit", "Dual Lower Limit", "Dual Prefix"};
static const char *const origin_in_use_names[] = {"relative", "absolute", "upper", "lower"};
static const char *const relative_to_names[] = {"none", "View", "Screen", "Dim line"};
static const char *const text_orientation_names[] = {"none", "Horizontal / Aligned", "Vertical / Perpendicular",
                                                     "By angle"};
// Read with first = -1: -1 is "Use graphics" and 0 is "Rectangular".
static const char *const frame_type_names[] = {
    "Use graphics", "Rectangular", "Pointed front", "Pointed both", "Pointed back", "Round front", "Round both",
    "Round back", "Circle", "Triangle up", "Triangle down", "Triangle left", "Triangle right", "Square",
    "Rhombus", "Hexagon", "Split Circle", "Split Square", "Split Hexagon", "Qtr circle", "Qtr square",
    "Rectangular Composite", "Ellipse"};
static const char *const score_type_names[] = {"Undefined", "Under", "Through", "Over"};

static const char *const hidden_line_names[] = {"undefined", "display hidden lines", "remove hidden lines"};
static const char *const smooth_edge_names[] = {"undefined", "remove smooth edges", "display smooth edges"};
static const char *const silhouette_names[] = {"undefined", "remove silhouettes", "display silhouettes"};
static const char *const background_names[] = {"undefined", "remove background", "display background"};
static const char *const xhatch_names[] = {"undefined", "remove cross_hatch", "display cross_hatch"};
static const char *const view_font_names[] = {"solid", "dashed", "phantom", "centre line", "dotted", "long dashed",
                                              "dotted dashed", "break"};
static const char *const view_density_names[] = {"Normal", "Heavy", "Thin"};
static const char *const view_type_names[] = {"undefined", "normal", "section", "detail"};

// View fonts count from 1, so 1 is "solid" and 8 is "break". Values below 1 get a text of their
// own, while values above 8 return null and are printed as plain "unknown".
static const char *view_font_name(int v) { return v < 1 ? "unknown style" : NAME_OF(v, 1, view_font_names); }
// The same split as for the fonts: 1 to 3 are named, 0 and below read "unknown density", and 4 and
// above come out as "unknown".
static const char *view_density_name(int v) { return v < 1 ? "unknown density" : NAME_OF(v, 1, view_density_names); }

// ---- points, conics, strings, planes --------------------------------------------------------------------

void print_gco_header(const Gco_entity_header *hd)
{
    // A null structure prints nothing at all, not even its title. The public dumps share this
    // rule, so a caller may pass an optional pointer without testing it first.
    if (!hd) return;
    line("----------- GCO HEADER OBJECT STRUCTURE -----------\n");
    field_int("hd->entity_type", hd->entity_type);
    field_tagged_int("<long>", "hd->layer_number", hd->layer_number);
    print_progress_info("<char>    hd->realm = %c\n", hd->realm);
    print_progress_info("<int>     hd->realm_id = '%d'\n", hd->realm_id);
    field_char("hd->status", hd->status);
    field_char("hd->visible", hd->visible);
    print_progress_info("<char>    hd->usage = %c\n", hd->usage);
    line(END_E1);
}

void print_gco_point(const Gco_point *point)
{
    if (!point) return;
    line("----------- GCO POINT OBJECT STRUCTURE -----------\n");
    print_progress_info("<int>     point->x = %f\n", point->x);
    print_progress_info("<int>     point->y = %f\n", point->y);
    print_progress_info("<int>     point->z = %f\n", point->z);
    line(END_E2);
}

void print_gco_conic(const Gco_conic *conic)
{
    // The vertex, angles and half axes are written as stored, with eight decimals and without
    // conversion. conic->type is printed as its raw character and does not change which fields are
    // shown.
    if (!conic) return;
    line("----------- GCO CONIC OBJECT STRUCTURE -----------\n");
    field_char("conic->type", conic->type);
    field_double8("conic->vertex.x", conic->vertex.x);
    field_double8("conic->vertex.y", conic->vertex.y);
    field_double8("conic->vertex.z", conic->vertex.z);
    field_double8("conic->theta", conic->theta);
    field_double8("conic->hmajor", conic->hmajor);
    field_double8("conic->hminor", conic->hminor);
    field_double8("conic->start_angle", conic->start_angle);
    field_double8("conic->end_angle", conic->end_angle);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) field_double8(path("conic->orient[%d][%d]", r, c), conic->orient[r][c]);
    line(END_E1);
}

// The points of a section are packed as x, y, z triples in one array, so point p starts at 3 * p
// and a section needs 3 * npoints doubles. A section without points still takes its closing blank
// line.
static void print_string_sections(const Gco_string *string)
{
    print_progress_info("number of sections %d\n", string->nsections);
    for (int s = 0; string->sections && s < string->nsections; ++s) {
        const Gco_string_section &section = string->sections[s];
        // The heading appears only when there is more than one section. Sections and points are
        // numbered from 1 in the output, although the arrays count from 0; the control points of a
        // pcurve are numbered from 0.
        if (string->nsections > 1) print_progress_info("Segment %d\n", s + 1);
        for (int p = 0; section.points && p < section.npoints; ++p)
            print_progress_info("      %d   %.8f %.8f %.8f\n", p + 1, section.points[3 * p], section.points[3 * p + 1],
                                section.points[3 * p + 2]);
        line(" \n");
    }
}

void print_gco_string(const Gco_string *string)
{
    if (!string) return;
    line("----------- GCO STRING OBJECT STRUCTURE -----------\n");
    print_string_sections(string);
    line(END_E1);
}

void print_gco_plane(const Gco_plane *plane)
{
    if (!plane) return;
    line("----------- GCO PLANE OBJECT STRUCTURE -----------\n");
    field_double("plane->a", plane->a);
    field_double("plane->b", plane->b);
    field_double("plane->c", plane->c);
    field_double("plane->d", plane->d);
    for (int k = 0; k < 3; ++k) field_double(path("plane->org[%d]", k), plane->org[k]);
    for (int k = 0; k < 3; ++k) field_double(path("plane->uvec[%d]", k), plane->uvec[k]);
    for (int k = 0; k < 3; ++k) field_double(path("plane->vvec[%d]", k), plane->vvec[k]);
    line(END_E2);
}

// ---- analytic surfaces ------------------------------------------------------------------------------------

static void print_axis_lines(const double *point, const double *vector, const double *axis)
{
    // Shared by the cylinder, sphere, cone and torus dumps. Each argument must point to three
    // doubles, and none of them is tested for null.
    print_progress_info("Centre line point  %f %f %f \n", point[0], point[1], point[2]);
    print_progress_info("Centre line vector  %f %f %f \n", vector[0], vector[1], vector[2]);
    print_progress_info("Reference axis      %f %f %f \n", axis[0], axis[1], axis[2]);
}

void print_gco_cylinder(const Gco_cylinder *cylinder)
{
    if (!cylinder) return;
    line("----------- GCO CYLINDER OBJECT STRUCTURE -------\n");
    print_progress_info("   radius %f\n", cylinder->radius);
    print_axis_lines(cylinder->centre_point, cylinder->centre_vector, cylinder->ref_axis);
    line("----- CYLINDER-------- END ---------------------------\n");
}

void print_gco_sphere(const Gco_sphere *sphere)
{
    if (!sphere) return;
    line("----------- GCO SPHERE   OBJECT STRUCTURE -------\n");
    print_progress_info("   radius %f\n", sphere->radius);
    print_axis_lines(sphere->centre_point, sphere->centre_vector, sphere->ref_axis);
    line("----- SPHERE   ------- END ---------------------------\n");
}

void print_gco_cone(const Gco_cone *cone)
{
    if (!cone) return;
    line("----------- GCO CONE OBJECT STRUCTURE -----------\n");
    print_progress_info("   radius %f   cone angle %f\n", cone->radius, cone->cone_angle);
    print_axis_lines(cone->centre_point, cone->centre_vector, cone->ref_axis);
    line("----- CONE ----------- END ---------------------------\n");
}

void print_gco_torus(const Gco_torus *torus)
{
    if (!torus) return;
    line("----------- GCO TORUS    OBJECT STRUCTURE -------\n");
    print_progress_info("   major radius %f   minor radius %f\n", torus->major_radius, torus->minor_radius);
    print_axis_lines(torus->centre_point, torus->centre_vector, torus->ref_axis);
    line("----- TORUS    ------- END ---------------------------\n");
}

// ---- pcurves and psurfaces ----------------------------------------------------------------------------------

// Knot values with a line end after the first `first_line` and then after
// every `per_line`, and a closing " \n" when the last line is open.
static void print_knots(const double *knots, int n, const char *format, int first_line, int per_line)
{
    // With limits 5 and 6, eleven knots fill a line of five and a line of six and need no closing.
    // Twelve leave one knot on an open third line, which the final test closes. The first limit is
    // smaller because the caller's label already takes up part of that line.
    int on_line = 0, limit = first_line;
    for (int k = 0; knots && k < n; ++k) {
        // The format comes from the caller and must consume exactly one double, as " %.9f" and "
        // %f" do. Being a variable, it cannot be checked against its argument where it is used.
        print_progress_info(format, knots[k]);
        if (++on_line == limit) {
            line(" \n");
            on_line = 0;
            limit = per_line;
        }
    }
    if (on_line > 0) line(" \n");
}

void print_gco_pcurve(const Gco_pcurve *pcurve)
{
    if (!pcurve) return;
    line("----------- GCO PCURVE OBJECT STRUCTURE -----------\n");
    // The type letter decides how much can be dumped. 'z', 's' and 'n' go on to the control
    // points, and only 'n' has its knots and flags printed as well.
    switch (pcurve->type) {
    case 'z': line("Bezier curve\n"); break;
    case 's': line("Bspline curve\n"); break;
    case 'n': line("Nurbs curve\n"); break;
    default:
        // For an unknown letter none of the other fields is read, and the dump is closed here with
        // the same ending as a complete one.
        line("Unknown curve type\n");
        line(" \n");
        line(END_E1);
        return;
    }
    print_progress_info("pcurve  degree u %d\n", pcurve->degree);
    print_progress_info("pcurve  npoints %d\n", pcurve->npoints);
    print_progress_info("      origin %.9f %.9f %.9f\n", pcurve->origin[0], pcurve->origin[1], pcurve->origin[2]);
    line("Control points\n");
    for (int p = 0; pcurve->points && p < pcurve->npoints; ++p) {
        // A control point takes four doubles whether or not the curve is rational, so the step is
        // always 4. The fourth value, the weight, is shown only for a rational curve.
        const double *q = pcurve->points + 4 * p;
        if (pcurve->rational) print_progress_info("      %d   %.9f %.9f %.9f %f\n", p, q[0], q[1], q[2], q[3]);
        else print_progress_info("      %d   %.9f %.9f %.9f\n", p, q[0], q[1], q[2]);
    }
    if (pcurve->type == 'n') {
        line(" \nknots     ");
        // The knot array is taken to hold npoints + degree - 1 values: 4 points of degree 3 give 6
        // knots. A curve that follows another convention would be printed short or read past its
        // end, so whoever fills the structure must keep to this count.
        print_knots(pcurve->knots, pcurve->npoints + pcurve->degree - 1, " %.9f", 5, 6);
        line(pcurve->trim == 1 ? "  trim flag set\n" : "  trim flag not set\n");
        print_progress_info("  extents %.9f %.9f\n", pcurve->extents[0], pcurve->extents[1]);
        print_progress_info("  uniform %d\n", pcurve->uniform);
        print_progress_info("  rational %d\n", pcurve->rational);
        print_progress_info("  closed %d\n", pcurve->closed);
        print_progress_info("  iges_type %d\n", pcurve->iges_type);
        print_progress_info("  planar %d\n", pcurve->planar);
    }
    line(" \n");
    line(END_E1);
}

// The control net is held as an array of row pointers, nrows rows of ncols points, with four
// doubles per point as in a pcurve. Columns run along u and rows along v, as the knot counts
// further down show.
void print_gco_psurface(const Gco_psurface *s)
{
    if (!s) return;
    line("----------- GCO PSURFACE OBJECT STRUCTURE -----------\n");
    print_progress_info("psurface  degree u %d,  v %d\n", s->degree_u, s->degree_v);
    print_progress_info("psurface  ncols %d,  nrows %d\n", s->ncols, s->nrows);
    print_progress_info("psurface  uclosed %d,  vclosed %d\n", s->uclosed, s->vclosed);
    print_progress_info("      origin %.9f %.9f %.9f\n", s->origin[0], s->origin[1], s->origin[2]);
    for (int r = 0; s->rows && r < s->nrows; ++r) {
        print_progress_info("Row %d\n", r);
        // The row pointer is tested inside the loop condition, so a null row leaves just its "Row"
        // heading and the dump goes on with the next row.
        for (int c = 0; s->rows[r] && c < s->ncols; ++c) {
            const double *q = s->rows[r] + 4 * c;
            if (s->rational) print_progress_info("      %d   %.9f %.9f %.9f %f\n", c, q[0], q[1], q[2], q[3]);
            else print_progress_info("      %d   %.9f %.9f %.9f\n", c, q[0], q[1], q[2]);
        }
    }
    // Knots and flags are printed for type 'n' only. The degrees, sizes and control points above
    // are printed for any type, without the early return that print_gco_pcurve makes for an
    // unknown letter.
    if (s->type == 'n') {
        line(" \nU knots ");
        // The u knots go with the columns and the v knots with the rows, each by the rule points +
        // degree - 1. A net of 4 columns and 6 rows of degree 3 both ways has 6 u knots and 8 v
        // knots.
        print_knots(s->uknots, s->ncols + s->degree_u - 1, " %f", 7, 8);
        line(" \nV knots ");
        print_knots(s->vknots, s->nrows + s->degree_v - 1, " %f", 7, 8);
        print_progress_info("\n\n  uniform in u %d\n", s->uniform_u);
        print_progress_info("  uniform in v %d\n", s->uniform_v);
        print_progress_info("  rational %d\n", s->rational);
        print_progress_info("  uclosed %d\n", s->uclosed);
        print_progress_info("  vclosed %d\n", s->vclosed);
        print_progress_info("  iges_type %d\n", s->iges_type);
        print_progress_info("  planar %d", s->planar);
        line(" \n");
        line(" \n");
    }
    line(END_E1);
}

// ---- generated surfaces ----------------------------------------------------------------------------------------

static void print_generator(const Gco_generator *g)
{
    // A missing generator or a generator without a curve prints nothing. The headings are written
    // by the callers beforehand, so an empty place in the dump still shows which curve is absent.
    if (!g || !g->curve) return;
    // curve is an untyped pointer and gen_type alone says what it points to, so the two must be
    // set together. A type that is not listed here is passed over without a message.
    switch (g->gen_type) {
    case GCO_POINT: print_gco_point(static_cast<const Gco_point *>(g->curve)); break;
    case GCO_CONIC: print_gco_conic(static_cast<const Gco_conic *>(g->curve)); break;
    case GCO_STRING: print_gco_string(static_cast<const Gco_string *>(g->curve)); break;
    case GCO_PCURVE: print_gco_pcurve(static_cast<const Gco_pcurve *>(g->curve)); break;
    case GCO_PSURFACE: print_gco_psurface(static_cast<const Gco_psurface *>(g->curve)); break;
    default: break;
    }
}

void print_gco_tcylinder(const Gco_tcylinder *t)
{
    if (!t) return;
    line("----------- GCO TCYL OBJECT STRUCTURE -----------\n \n");
    print_progress_info("   low bound %f   high bound %f\n", t->low_bound, t->high_bound);
    line("Directrix \n");
    // The directrix and the generator both go through print_generator, so each may be any of the
    // types handled there, and each is dumped in full with its own title and end line inside this
    // dump.
    print_generator(t->directrix);
    line("Generator curve \n");
    print_generator(t->generator);
    line("----- TCYLINDER   ---- END ---------------------------\n");
}

void print_gco_srevolution(const Gco_srevolution *s)
{
    if (!s) return;
    line("----------- GCO SREV OBJECT STRUCTURE -----------\n");
    print_progress_info("   start angle %f   end angle %f\n", s->start_angle, s->end_angle);
    line("Axis \n");
    // The axis is passed directly to the string dump and not through print_generator: it has a
    // fixed type and no type code beside it. A null axis leaves only the heading.
    print_gco_string(s->axis);
    line("Generator curve \n");
    print_generator(s->generator);
    line("----- SREVOLUTION ---- END ---------------------------\n");
}

void print_gco_rsurface(const Gco_rsurface *s)
{
    if (!s) return;
    line("----------- GCO RSURFACE OBJECT STRUCTURE -----------\n");
    // Values other than 0 and 1 are printed as numbers with "unknown type", so an unset or damaged
    // flag can be seen in the dump. pform is treated the same way.
    if (s->jdir == 0) line("   jdir = 0 => start of curve 1 joined to start of curve 2\n");
    else if (s->jdir == 1) line("   jdir = 1 => start of curve 1 joined to end of curve 2\n");
    else print_progress_info("   jdir = %d unknown type\n", s->jdir);
    if (s->pform == 0) line("   pform = 0 => relative parameter on each curve joined\n");
    else if (s->pform == 1) line("   pform = 1 => relative distance on each curve joined\n");
    else print_progress_info("   pform = %d unknown type\n", s->pform);
    print_progress_info("   Vstart %f  Vend %f\n\n", s->Vstart, s->Vend);
    line("Generator curve 1\n");
    // When the generators array exists it must have two entries, since only the array itself is
    // tested. A null entry is allowed and leaves its heading empty.
    if (s->generators) print_generator(s->generators[0]);
    line(" \nGenerator curve 2\n");
    if (s->generators) print_generator(s->generators[1]);
    line(" \n----- RSURFACE ---- END ---------------------------\n");
}

// ---- topology and solids ----------------------------------------------------------------------------------------

void print_gco_vertex(const Gco_vertex *v)
{
    if (!v) return;
    line("----------- GCO VERTEX OBJECT STRUCTURE -----------\n");
    for (int k = 0; k < 3; ++k) print_progress_info("<int>     vertex->org[%d] = %.9f\n", k, v->org[k]);
    field_int("vertex->solid", v->solid);
    field_int("vertex->ncurves", v->ncurves);
    // ncurves is the length of edgelist, and the count is printed before the list. A null list
    // with a positive count therefore shows as a count with no entries after it; the other counted
    // lists are handled in the same manner.
    for (int k = 0; v->edgelist && k < v->ncurves; ++k) field_int(path("vertex->edgelist[%d]", k), v->edgelist[k]);
    line(END_E2);
}

void print_gco_edge(const Gco_edge *e)
{
    if (!e) return;
    line("----------- GCO EDGE OBJECT STRUCTURE -----------\n");
    field_int("edge->curvid", e->curvid);
    field_int("edge->nface", e->nface);
    // Both face slots and both vertex slots are written whatever nface says, so a slot that is not
    // in use shows the value it happens to hold.
    field_int("edge->faceid[0]", e->faceid[0]);
    field_int("edge->faceid[1]", e->faceid[1]);
    field_int("edge->vertid[0]", e->vertid[0]);
    field_int("edge->vertid[1]", e->vertid[1]);
    line(END_E3);
}

void print_gco_face(const Gco_face *face)
{
    if (!face) return;
    line("----------- GCO FACE OBJECT STRUCTURE -----------\n");
    print_progress_info("face->solid  %d\n", face->solid);
    print_progress_info("face->surfid %d\n", face->surfid);
    print_progress_info("face->dirn   %d\n", face->dirn);
    print_progress_info("face->ndom   %d\n", face->ndom);
    // The edges of all domains follow each other in edgeptr, direction and edgecurve, and this
    // index runs on across domains. With nedges = {4, 3}, edge 0 of domain 1 is entry 4. Resetting
    // it per domain would print the edges of the first domain again.
    int index = 0;
    for (int d = 0; face->nedges && d < face->ndom; ++d) {
        print_progress_info("domain %d\n", d);
        print_progress_info("   face->nedges[%d] %d\n", d, face->nedges[d]);
        // index advances in the loop header together with k, so the continue for an edge without a
        // curve still moves on to the next entry.
        for (int k = 0; k < face->nedges[d]; ++k, ++index) {
            print_progress_info("   edge   %d\n", k);
            // A missing edgeptr array counts as 0 for each edge, the same value that marks an edge
            // without geometry, so both cases are reported as a null geometry edge. The edge's
            // curve, if there is one, is still printed.
            int edge = face->edgeptr ? face->edgeptr[index] : 0;
            print_progress_info("     edgeptr %d, direction %d\n", edge, face->direction ? face->direction[index] : 0);
            if (edge == 0) line("   null geometry edge\n");
            const Gco_pcurve *c = face->edgecurve ? face->edgecurve[index] : nullptr;
            if (!c) continue;
            print_progress_info("     edgecurve degree %d\n", c->degree);
            print_progress_info("     edgecurve npts %d\n", c->npoints);
            print_progress_info("      origin %f %f %f\n", c->origin[0], c->origin[1], c->origin[2]);
            // Points are stored with the same step of four doubles as in print_gco_pcurve, but
            // only the first two coordinates are shown, followed by the weight q[3] when the curve
            // is rational. The third coordinate is left out of this dump.
            for (int p = 0; c->points && p < c->npoints; ++p) {
                const double *q = c->points + 4 * p;
                if (c->rational) print_progress_info("      %d   %f %f %f\n", p, q[0], q[1], q[3]);
                else print_progress_info("      %d   %f %f\n", p, q[0], q[1]);
            }
            // The same knot count as in print_gco_pcurve: 2 points of degree 1 give 2 knots. A
            // result of 1 or less prints no knots, which covers curves whose counts are still
            // zero.
            int nknots = c->npoints + c->degree - 1;
            for (int k2 = 0; c->knots && nknots > 1 && k2 < nknots; ++k2)
                print_progress_info("      knot %d  %f \n", k2, c->knots[k2]);
            // The extents are shown only for a trimmed curve, recognised by a positive trim value.
            if (c->trim > 0) print_progress_info("      trim params %f %f\n", c->extents[0], c->extents[1]);
        }
    }
    line(END_E1);
}

void print_gco_brep(const Gco_brep *brep)
{
    if (!brep) return;
    line("----------- GCO BREP OBJECT STRUCTURE -----------\n");
    field_int("brep->complet", brep->complet);
    field_int("brep->nshells", brep->nshells);
    // The face ids of all shells lie in one array, so its length is the sum of the face counts of
    // the shells: nfaces = {6, 2} means 8 ids. Without nfaces the total stays 0 and no id is read.
    int total = 0;
    for (int s = 0; brep->nfaces && s < brep->nshells; ++s) {
        field_int(path("brep->nfaces[%d]", s), brep->nfaces[s]);
        // A negative count is printed as found but adds nothing, so it cannot shorten the part of
        // the list that belongs to the other shells.
        total += brep->nfaces[s] > 0 ? brep->nfaces[s] : 0;
    }
    // The index is padded to three places, as in faceid[  7], which keeps the values in one column
    // up to index 999.
    for (int k = 0; brep->faceid && k < total; ++k) field_int(path("brep->faceid[%3d]", k), brep->faceid[k]);
    line(END_E3);
}

// Takes the whole record and not just the entity, unlike the other structure dumps, because the
// type of the solid is obtained from the record by get_fsol_type.
void print_gco_fsol(const Gco_data *record)
{
    if (!record || !record->entity) return;
    const Gco_fsol *fsol = static_cast<const Gco_fsol *>(record->entity);
    line("----------- GCO FSOL OBJECT STRUCTURE -----------\n");
    field_int("fsol->npts", fsol->npts);
    field_int("fsol->nfac", fsol->nfac);
    // Points and facets are reported only as allocated or NULL; their contents are not listed, so
    // the dump stays short however large npts and nfac are.
    field_pointer("<double*>", "fsol->points", fsol->points);
    field_pointer("<Facet*>", "fsol->facets", fsol->facets);
    line("\n");
    // get_fsol_type takes a pointer to a non-const record, so the const is cast away for this
    // call. The record must not be an object that was itself defined const if the call writes to
    // it.
    print_progress_info("         fsol type %d\n", get_fsol_type(const_cast<Gco_data *>(record)));
    line("\n");
    line(END_E3);
}

void print_gco_fsol2(const Gco_fsol2 *fsol2)
{
    if (!fsol2) return;
    line("----------- GCO FSOL2 OBJECT STRUCTURE -----------\n");
    field_int("fsol2->npts", fsol2->npts);
    field_int("fsol2->nfac", fsol2->nfac);
    field_pointer("<Avector>", "fsol2->points", fsol2->points);
    field_pointer("<Avector>", "fsol2->normals", fsol2->normals);
    field_pointer("<Facet2>", "fsol->facets", fsol2->facets);
    field_int("fsol2->nfaces", fsol2->nfaces);
    field_pointer("<Face_facets>", "fsol->ffac", fsol2->ffac);
    line("\n");
    line(END_E3);
}

// ---- structure entities --------------------------------------------------------------------------------------------

void print_gco_detail(const Gco_detail *detail)
{
    if (!detail) return;
    line("----------- GCO DETAIL OBJECT STRUCTURE -----------\n");
    print_progress_info("Info: num_ents %d\n", detail->num_ents);
    for (int k = 0; detail->gco_ids && k < detail->num_ents; ++k) {
        // Each id is preceded by its line break instead of followed by one, and the single "\n"
        // after the loop ends the last line. An empty detail leaves one blank line. This dump has
        // no closing rule.
        line("\nInfo: ");
        print_progress_info("%d ", detail->gco_ids[k]);
    }
    line("\n");
}

void print_gco_ditto(const Gco_ditto *ditto)
{
    if (!ditto) return;
    line("----------- GCO DITTO OBJECT STRUCTURE -----------\n");
    // Only the id of the detail is printed; the detail is not looked up or dumped, so a ditto
    // cannot lead to nested output.
    print_progress_info("Info: Detail id %d\n", ditto->detail);
    print_progress_info("Info: Scale %g\n", ditto->scale);
    for (int r = 0; r < 3; ++r)
        print_progress_info("Info: %g, %g, %g\n", ditto->matrix[r][0], ditto->matrix[r][1], ditto->matrix[r][2]);
    print_progress_info("Info: %g, %g, %g\n", ditto->translation[0], ditto->translation[1], ditto->translation[2]);
}

void print_gco_espace(const Gco_espace *e)
{
    if (!e) return;
    line("----------- GCO ESPACE OBJECT STRUCTURE -----------\n");
    print_progress_info("<char *>  espace->name = %s\n", e->name ? e->name : "NULL");
    print_progress_info("<Vector>  espace->offset = %g %g %g\n", e->offset.x, e->offset.y, e->offset.z);
    print_progress_info("<Scale>   espace->scale = %g %g %g\n", e->scale.x, e->scale.y, e->scale.z);
    for (int r = 0; r < 3; ++r)
        print_progress_info("<Mat3x3>  espace->mapping[%d] = %g %g %g\n", r, e->mapping[r][0], e->mapping[r][1],
                            e->mapping[r][2]);
    line(END_E2);
}

void print_gco_comp_crv(const Gco_comp_crv *c)
{
    if (!c) return;
    line("--------- GCO COMP_CRV OBJECT STRUCTURE ---------\n");
    field_int("comp_crv->ncurves", c->ncurves);
    // curve_ids, directions and continuity are parallel arrays with ncurves entries each. They are
    // printed as three separate blocks, so a missing array drops its own block and leaves the
    // others complete.
    for (int k = 0; c->curve_ids && k < c->ncurves; ++k) field_int(path("comp_crv->curve_ids[%d]", k), c->curve_ids[k]);
    for (int k = 0; c->directions && k < c->ncurves; ++k)
        field_int(path("comp_crv->directions[%d]", k), c->directions[k]);
    for (int k = 0; c->continuity && k < c->ncurves; ++k)
        field_int(path("comp_crv->continuity[%d]", k), c->continuity[k]);
    field_int("comp_crv->closed", c->closed);
    field_double("comp_crv->tolerance", c->tolerance);
    line(END_E3);
}

void print_gco_cst(const Gco_cst *cst)
{
    if (!cst) return;
    line("------------ GCO CST OBJECT STRUCTURE ------------\n");
    field_int("cst->num_points", cst->num_points);
    field_int("cst->inv_dir", cst->inv_dir);
    for (int p = 0; cst->cst_pt_blk && p < cst->num_points; ++p) {
        const Gco_cst_point &b = cst->cst_pt_blk[p];
        for (int k = 0; k < 3; ++k)
            print_progress_info("<dbl>     cst->cst_pt_blk[%d].cst_pt[%d] = %f\n", p, k, b.cst_pt[k]);
        field_int(path("cst->cst_pt_blk[%d].pt_lock_con", p), b.pt_lock_con);
        field_int(path("cst->cst_pt_blk[%d].constraints", p), b.constraints);
        // The constraints code packs several facts into one decimal number: 100 or more counts as
        // one vector, a remainder above 9 as another, and what is left after taking off 10 marks a
        // curve value. Code 112 gives two vectors and a curve value, 110 two vectors only, 5 a
        // curve value only, 0 nothing.
        int c = b.constraints;
        int rest = c < 100 ? c : c - 100;
        int nvec = (rest > 9 ? 1 : 0) + (c > 99 ? 1 : 0);
        int remainder = rest > 9 ? rest - 10 : rest;
        int ncrv = remainder > 0 ? 1 : 0;
        field_int("num_vec_constraints", nvec);
        field_int("num_crv_constraints", ncrv);
        // The number of vectors is derived from the code and not stored, so cst_vec must have been
        // allocated to match it. A code changed without its vectors would make this loop read
        // beyond them.
        for (int v = 0; b.cst_vec && v < nvec; ++v) {
            print_progress_info("<dbl>     cst->cst_pt_blk[%d].cst_vec[%d].i = %f\n", p, v, b.cst_vec[v].i);
            print_progress_info("<dbl>     cst->cst_pt_blk[%d].cst_vec[%d].j = %f\n", p, v, b.cst_vec[v].j);
            print_progress_info("<dbl>     cst->cst_pt_blk[%d].cst_vec[%d].k = %f\n", p, v, b.cst_vec[v].k);
        }
        // cst_crv points to a single double, not to an array. It is read only when the code leaves
        // a remainder, so a pointer kept from an earlier code is not followed.
        if (ncrv && b.cst_crv) print_progress_info("<dbl>     cst->cst_pt_blk[%d].cst_crv = %f\n", p, *b.cst_crv);
    }
    line(END_E2);
}

void print_gco_material(const Gco_material *m)
{
    if (!m) return;
    line("----------- GCO MATERIAL OBJECT STRUCTURE ------------\n");
    field_text("rd->name", m->name);
    field_text("rd->family", m->family);
    field_tagged_int("<short>", "rd->type", m->type);
    // Both parameter lists have the same layout, so one loop prints them. The label does double
    // duty: "analysis" yields the paths rd->num_analysis_parameters and rd->analysis[0]. A third
    // list would need only another row and a larger array size.
    const struct {
        const char *label;
        int count;
        Gco_material_parameter *const *list;
    } groups[2] = {{"analysis", m->num_analysis_parameters, m->analysis}, {"render", m->num_render_parameters, m->render}};
    for (const auto &g : groups) {
        field_int(path("rd->num_%s_parameters", g.label), g.count);
        for (int k = 0; g.list && k < g.count; ++k) {
            const Gco_material_parameter *p = g.list[k];
            // Empty slots are skipped while k keeps counting, so the index in a path is the true
            // position in the list.
            if (!p) continue;
            field_char(path("rd->%s[%d]->unknown", g.label, k), p->unknown);
            field_int(path("rd->%s[%d]->type", g.label, k), p->type);
            field_text(path("rd->%s[%d]->ctype", g.label, k), p->ctype);
            field_char(path("rd->%s[%d]->format", g.label, k), p->format);
            field_int(path("rd->%s[%d]->numitems", g.label, k), p->numitems);
            for (int i = 0; p->item && i < p->numitems; ++i) {
                const Gco_material_item &it = p->item[i];
                // The format letter selects which member of the item holds the value, and no other
                // member is read. For an unlisted letter the items print nothing, but the letter
                // and numitems above still show that they exist.
                switch (p->format) {
                case 'c': field_char(path("rd->%s[%d]->item[%d].char_value", g.label, k, i), it.char_value); break;
                case 's': field_int(path("rd->%s[%d]->item[%d].short_value", g.label, k, i), it.short_value); break;
                case 'i': field_int(path("rd->%s[%d]->item[%d].int_value", g.label, k, i), it.int_value); break;
                case 'f':
                    field_double_g(path("rd->%s[%d]->item[%d].float_value", g.label, k, i), it.float_value);
                    break;
                case 'd':
                    field_double_g(path("rd->%s[%d]->item[%d].double_value", g.label, k, i), it.double_value);
                    break;
                case 't': field_text(path("rd->%s[%d]->item[%d].text_value", g.label, k, i), it.text_value); break;
                default: break;
                }
            }
        }
    }
    line(END_E1);
}

// ---- drawings and views ----------------------------------------------------------------------------------------------

void print_gco_drawing(const Gco_drawing *rd)
{
    if (!rd) return;
    line("----------- GCO DRAWING OBJECT STRUCTURE -----------\n");
    field_text("rd->name", rd->name);
    field_int("rd->number", rd->number);
    field_double("rd->units", rd->units);
    field_double("rd->extents.min_extent.x", rd->extents.min_extent.x);
    field_double("rd->extents.min_extent.y", rd->extents.min_extent.y);
    field_double("rd->extents.max_extent.x", rd->extents.max_extent.x);
    field_double("rd->extents.max_extent.y", rd->extents.max_extent.y);
    field_double("rd->scale", rd->scale);
    field_int("rd->view_count", rd->view_count);
    for (int k = 0; rd->view_ids && k < rd->view_count; ++k) field_int(path("rd->view_ids[%d]", k), rd->view_ids[k]);
    field_int("rd->layer_mask_count", rd->layer_mask_count);
    // layer_mask_count is in bits and not in words; print_mask does the conversion, so the array
    // must hold the count divided by 16, rounded up.
    print_mask("rd->layer_mask", rd->layer_mask_count, rd->layer_mask);
    field_int("rd->entity_mask_count", rd->entity_mask_count);
    print_mask("rd->entity_mask", rd->entity_mask_count, rd->entity_mask);
    field_int("rd->creation_date", rd->creation_date);
    field_int("rd->last_modification_date", rd->last_modification_date);
    line(END_E1);
}

void print_gco_view(const Gco_view *rd)
{
    if (!rd) return;
    line("----------- GCO VIEW OBJECT STRUCTURE -----------\n");
    field_text("rd->name", rd->name);
    field_int("rd->number", rd->number);
    field_int("rd->drawing_id", rd->drawing_id);
    field_double("rd->extents.min_extent.x", rd->extents.min_extent.x);
    field_double("rd->extents.min_extent.y", rd->extents.min_extent.y);
    field_double("rd->extents.max_extent.x", rd->extents.max_extent.x);
    field_double("rd->extents.max_extent.y", rd->extents.max_extent.y);
    field_double("rd->zmin", rd->zmin);
    field_double("rd->zmax", rd->zmax);
    field_double("rd->scale.x", rd->scale.x);
    field_double("rd->scale.y", rd->scale.y);
    field_double("rd->model_origin.x", rd->model_origin.x);
    field_double("rd->model_origin.y", rd->model_origin.y);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) field_double(path("rd->model_to_draw[%d][%d]", r, c), rd->model_to_draw[r][c]);
    field_int("rd->layer_mask_count", rd->layer_mask_count);
    // The layer count of a view may be negative, and the mask is then as long as its magnitude:
    // -256 is printed as -256 on the line before and followed by 16 words. The entity mask has no
    // such rule, so a negative count there shows no words.
    print_mask("rd->layer_mask", rd->layer_mask_count < 0 ? -rd->layer_mask_count : rd->layer_mask_count, rd->layer_mask);
    field_int("rd->entity_mask_count", rd->entity_mask_count);
    print_mask("rd->entity_mask", rd->entity_mask_count, rd->entity_mask);
    field_int("rd->draw_data", rd->draw_data);
    field_double("rd->draw_angle", rd->draw_angle);
    field_double("rd->draw_tr[0]", rd->draw_tr[0]);
    field_double("rd->draw_tr[1]", rd->draw_tr[1]);
    if (const Gco_view_parms *p = rd->parms) {
        // The parameter block is optional. Its on/off codes go through tables that start at -1,
        // while fonts and densities start at 1 and have their own lookup functions.
        field_named("rd->parms->hidden_line", p->hidden_line, NAME_OF(p->hidden_line, -1, hidden_line_names));
        field_int("rd->parms->hidden_line_colour", p->hidden_line_colour);
        field_named("rd->parms->hidden_line_font", p->hidden_line_font, view_font_name(p->hidden_line_font));
        field_named("rd->parms->hidden_line_density", p->hidden_line_density, view_density_name(p->hidden_line_density));
        field_double("rd->parms->hidden_line_width", p->hidden_line_width);
        field_named("rd->parms->smooth_edges", p->smooth_edges, NAME_OF(p->smooth_edges, -1, smooth_edge_names));
        field_int("rd->parms->smooth_edge_colour", p->smooth_edge_colour);
        field_named("rd->parms->smooth_edge_font", p->smooth_edge_font, view_font_name(p->smooth_edge_font));
        field_named("rd->parms->smooth_edge_density", p->smooth_edge_density, view_density_name(p->smooth_edge_density));
        field_double("rd->parms->smooth_edge_width", p->smooth_edge_width);
        field_named("rd->parms->silhouettes", p->silhouettes, NAME_OF(p->silhouettes, -1, silhouette_names));
        field_named("rd->parms->section_background", p->section_background,
                    NAME_OF(p->section_background, -1, background_names));
        field_named("rd->parms->section_xhatch", p->section_xhatch, NAME_OF(p->section_xhatch, -1, xhatch_names));
    } else {
        // The line takes the place of the whole block, so a reader can tell a view without
        // parameters from one whose parameters are zero.
        line("<int>\t\t rd->parms-> NULL\n");
    }
    field_named("rd->view_type", rd->view_type, NAME_OF(rd->view_type, -1, view_type_names));
    field_int("rd->parent_view", rd->parent_view);
    field_int("rd->section_line", rd->section_line);
    line(END_E1);
}

void print_gco_view_3d(const Gco_view_3d *rd)
{
    if (!rd) return;
    line("----------- GCO VIEW 3D OBJECT STRUCTURE -----------\n");
    field_text("rd->name", rd->name);
    // Each vector is put on one line in fixed columns of 15 characters with eight significant
    // digits, instead of one line per component as in print_gco_view.
    print_progress_info("<double>  rd->origin[] = %15.8g %15.8g %15.8g\n", rd->origin[0], rd->origin[1], rd->origin[2]);
    print_progress_info("<double>  rd->xvec[] = %15.8g %15.8g %15.8g\n", rd->xvec[0], rd->xvec[1], rd->xvec[2]);
    print_progress_info("<double>  rd->yvec [] = %15.8g %15.8g %15.8g\n", rd->yvec[0], rd->yvec[1], rd->yvec[2]);
    field_int("rd->autofit", rd->autofit);
    field_double_g("rd->scale", rd->scale);
    field_int("rd->zclip", rd->zclip);
    field_double_g("rd->zmin", rd->zmin);
    field_double_g("rd->zmax", rd->zmax);
    field_int("rd->perspective", rd->perspective);
    field_double_g("rd->pdist", rd->pdist);
    field_double_g("rd->xmin", rd->xmin);
    field_double_g("rd->xmax", rd->xmax);
    field_double_g("rd->ymin", rd->ymin);
    field_double_g("rd->ymax", rd->ymax);
    line(END_E1);
}

// ---- texts ------------------------------------------------------------------------------------------------------------

// One character code, with the character when it is printable.
static void print_char_code(const char *p, int code)
{
    // Only codes 32 to 126, the printable ASCII range, are shown as a character: 65 gives 65 'A',
    // while 10 gives just the number. A line feed or other control code written as a character
    // would break up the lines of the dump.
    if (code >= 32 && code <= 126) print_progress_info("<int>     %s = %d '%c'\n", p, code, static_cast<char>(code));
    else print_progress_info("<int>     %s = %d\n", p, code);
}

void print_gco_text(const Gco_char_block *rd)
{
    if (!rd) return;
    line("----------- GCO TEXT OBJECT STRUCTURE -----------\n");
    field_int("rd->nlines", rd->nlines);
    // A text is a list of lines, each with its own character count and array. A line without
    // characters still prints its nchars, so empty lines remain visible.
    for (int l = 0; rd->string && l < rd->nlines; ++l) {
        field_int(path("rd->string[%d].nchars", l), rd->string[l].nchars);
        for (int c = 0; rd->string[l].gco_chars && c < rd->string[l].nchars; ++c)
            print_char_code(path("rd->string[%d].gco_chars[%d]", l, c), rd->string[l].gco_chars[c]);
    }
    field_double("rd->origin.x", rd->origin.x);
    field_double("rd->origin.y", rd->origin.y);
    field_double("rd->origin.z", rd->origin.z);
    field_char("rd->params.justification", rd->params.justification);
    field_char("rd->params.vjustification", rd->params.vjustification);
    field_char("rd->params.proportional", rd->params.proportional);
    field_char("rd->params.mirror", rd->params.mirror);
    field_double("rd->params.height", rd->params.height);
    field_double("rd->params.thickness", rd->params.thickness);
    field_double("rd->params.slant", rd->params.slant);
    field_double("rd->params.width", rd->params.width);
    field_double("rd->params.base_angle", rd->params.base_angle);
    field_double("rd->params.line_spacing", rd->params.line_spacing);
    field_double("rd->params.inter_char_spacing", rd->params.inter_char_spacing);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) field_double(path("rd->orient[%d][%d]", r, c), rd->orient[r][c]);
    field_int("rd->font_id", rd->font_id);
    // The precision limits the read to the size of the name field, so a name that fills the field
    // completely needs no terminating zero.
    print_progress_info("<char*>   rd->font_name = %.*s\n", GCO_FONT_NAME_SIZE, rd->font_name);
    line(END_E1);
}

// ---- dimensions ---------------------------------------------------------------------------------------------------------

static void print_dim_line(const char *family, int k, const Gco_dim_line *l)
{
    // family is the array's name in the access path, "dimline" or "extline", as both arrays hold
    // the same structure. A null entry is skipped, and the caller goes on with the next one.
    if (!l) return;
    field_char(path("rd->%s[%d]->visible", family, k), l->visible);
    field_char(path("rd->%s[%d]->start_arrow", family, k), l->start_arrow);
    field_char(path("rd->%s[%d]->end_arrow", family, k), l->end_arrow);
    field_double(path("rd->%s[%d]->start.x", family, k), l->start.x);
    field_double(path("rd->%s[%d]->start.y", family, k), l->start.y);
    field_double(path("rd->%s[%d]->end.x", family, k), l->end.x);
    field_double(path("rd->%s[%d]->end.y", family, k), l->end.y);
}

static void print_text_family(const char *family, Gco_char_block *const *slots, int n)
{
    // The list ends at the first null slot, so the texts must be packed from the front: a text
    // behind a gap is not printed. The lines, arcs and datums of a dimension are treated
    // differently, as their null entries are skipped over.
    for (int k = 0; slots && k < n && slots[k]; ++k) {
        print_progress_info("<Gco_char_block>  rd->%s[%d] ====> \n", family, k);
        print_gco_text(slots[k]);
    }
}

void print_gco_dimension(const Gco_dimension *rd)
{
    if (!rd) return;
    line("----------- GCO DIMENSION OBJECT STRUCTURE -----------\n");
    field_int("rd->dim_type", rd->dim_type);
    field_int("rd->sub_type", rd->sub_type);
    // An absent appearance leaves no trace in this dump, while print_gco_dimension2 writes a line
    // saying so.
    if (const Gco_dim_appearance *a = rd->appearance) {
        field_int("rd->appearance->standard", a->standard);
        field_char("rd->appearance->value_show", a->value_show);
        field_char("rd->appearance->prefix_show", a->prefix_show);
        field_char("rd->appearance->suffix_show", a->suffix_show);
        field_char("rd->appearance->text_show", a->text_show);
        field_int("rd->appearance->linear_precision", a->linear_precision);
        field_int("rd->appearance->toler_precision", a->toler_precision);
        field_char("rd->appearance->angular_precision", a->angular_precision);
        field_char("rd->appearance->decimal_separator", a->decimal_separator);
        field_char("rd->appearance->tolerance_show", a->tolerance_show);
        // The %.8s reads at most eight characters, so a short code field that is completely filled
        // and has no terminating zero can still be printed. The two mode fields below are read in
        // the same way.
        print_progress_info("<char*>   rd->appearance->tolerance_type = %.8s\n", a->tolerance_type);
        field_char("rd->appearance->dual_mode", a->dual_mode);
        print_progress_info("<char*>   rd->appearance->first_mode = %.8s\n", a->first_mode);
        print_progress_info("<char*>   rd->appearance->second_mode = %.8s\n", a->second_mode);
        field_int("rd->appearance->arrow_type", a->arrow_type);
        field_char("rd->appearance->arrows_in", a->arrows_in);
        field_double("rd->appearance->arrow_diam", a->arrow_diam);
        field_double("rd->appearance->arrow_length", a->arrow_length);
    }
    field_int("rd->picture_number", rd->picture_number);
    field_double("rd->value_factor", rd->value_factor);
    field_int("rd->nvals", rd->nvals);
    // The three arrays are parallel, and each is tested on its own, so a value without tolerances
    // prints only its value line. The lines are grouped by k, which puts a value next to its own
    // tolerances.
    for (int k = 0; k < rd->nvals; ++k) {
        if (rd->value) field_double(path("rd->value[%d]", k), rd->value[k]);
        if (rd->lower_tol_value) field_double(path("rd->lower_tol_value[%d]", k), rd->lower_tol_value[k]);
        if (rd->upper_tol_value) field_double(path("rd->upper_tol_value[%d]", k), rd->upper_tol_value[k]);
    }
    // Each value may have up to four texts in each family, so two values give 8 slots. The slot
    // arrays must be that long or have a null slot earlier, since print_text_family stops at
    // whichever comes first.
    const int slots = rd->nvals > 0 ? 4 * rd->nvals : 0;
    print_text_family("value_text", rd->value_text, slots);
    print_text_family("upper_tol_text", rd->upper_tol_text, slots);
    print_text_family("lower_tol_text", rd->lower_tol_text, slots);
    print_text_family("prefix", rd->prefix, slots);
    print_text_family("suffix", rd->suffix, slots);
    // The free texts do not depend on nvals; their array has a fixed number of slots and is listed
    // even when the dimension has no values.
    print_text_family("text", rd->text, GCO_DIM_TEXT_SLOTS);
    field_double("rd->dim_angle", rd->dim_angle);
    field_double("rd->proj_angle", rd->proj_angle);
    field_char("rd->associative", rd->associative);
    field_int("rd->ndimline", rd->ndimline);
    // At most 20 entries are printed, though the count above shows the full number. The extension
    // lines, arcs and datums below have the same limit.
    for (int k = 0; rd->dimline && k < rd->ndimline && k < 20; ++k) print_dim_line("dimline", k, rd->dimline[k]);
    field_int("rd->nextline", rd->nextline);
    for (int k = 0; rd->extline && k < rd->nextline && k < 20; ++k) print_dim_line("extline", k, rd->extline[k]);
    field_int("rd->ndimarc", rd->ndimarc);
    for (int k = 0; rd->dimarc && k < rd->ndimarc && k < 20; ++k) {
        const Gco_dim_arc *a = rd->dimarc[k];
        if (!a) continue;
        field_char(path("rd->dimarc[%d]->visible", k), a->visible);
        field_char(path("rd->dimarc[%d]->start_arrow", k), a->start_arrow);
        field_char(path("rd->dimarc[%d]->end_arrow", k), a->end_arrow);
        field_double(path("rd->dimarc[%d]->origin.x", k), a->origin.x);
        field_double(path("rd->dimarc[%d]->origin.y", k), a->origin.y);
        field_double(path("rd->dimarc[%d]->radius", k), a->radius);
        field_double(path("rd->dimarc[%d]->start_angle", k), a->start_angle);
        field_double(path("rd->dimarc[%d]->end_angle", k), a->end_angle);
    }
    field_int("rd->ndatum", rd->ndatum);
    for (int k = 0; rd->datum && k < rd->ndatum && k < 20; ++k) {
        const Gco_dim_datum *d = rd->datum[k];
        if (!d) continue;
        field_int(path("rd->datum[%d]->he_id", k), d->he_id);
        field_int(path("rd->datum[%d]->picture", k), d->picture);
        field_int(path("rd->datum[%d]->type", k), d->type);
        field_int(path("rd->datum[%d]->dim_point", k), d->dim_point);
    }
    line(END_E1);
}

// which is the member name, "first_value" or "dual_value", and goes into each path, so one
// function serves both formats. A missing format is reported as 0, which is how a dimension
// without dual values appears.
static void print_value_format(const char *which, const Gco_dim2_value_format *f)
{
    if (!f) {
        print_progress_info("<int>    rd->appearance->%s = 0\n", which);
        return;
    }
    field_named(path("rd->appearance->%s->value_show", which), f->value_show, NAME_OF(f->value_show, 0, value_show_names));
    field_int(path("rd->appearance->%s->linear_precision", which), f->linear_precision);
    field_int(path("rd->appearance->%s->toler_precision", which), f->toler_precision);
    field_int(path("rd->appearance->%s->fraction_denominator", which), f->fraction_denominator);
    // Each of these words carries its own line end, because the format that prints them has none.
    // A word added without "\n" would run into the next field.
    const char *word = f->angular_precision == 'd'   ? "decimal\n"
                       : f->angular_precision == 'l' ? "linear\n"
                       : f->angular_precision == 'm' ? "minutes\n"
                       : f->angular_precision == 's' ? "seconds\n"
                                                     : "Unknown\n";
    print_progress_info("<char>    rd->appearance->%s->angular_precision = '%c' %s", which, f->angular_precision, word);
    field_char(path("rd->appearance->%s->decimal_separator", which), f->decimal_separator);
    // Only the letter 'n' means that zeros are kept; any other character, an unset one included,
    // reads as "suppressed". The raw character is printed too, so the two can be told apart.
    // tolerance_show follows the same pattern.
    print_progress_info("<char>    rd->appearance->%s->suppress_trailing_zeros = '%c' %s\n", which,
                        f->suppress_trailing_zeros, f->suppress_trailing_zeros == 'n' ? "don't suppress" : "suppressed");
    print_progress_info("<char>    rd->appearance->%s->tolerance_show = '%c' %s\n", which, f->tolerance_show,
                        f->tolerance_show == 'n' ? "don't show" : "show");
    field_named(path("rd->appearance->%s->tolerance_type", which), f->tolerance_type,
                NAME_OF(f->tolerance_type, 0, tolerance_type_names));
    field_named(path("rd->appearance->%s->tolerance_site", which), f->tolerance_site,
                NAME_OF(f->tolerance_site, 0, tolerance_site_names));
    print_progress_info("<char*>   rd->appearance->%s->units = %.8s\n", which, f->units);
}

// The graphic element lines from type to line width (no symbol lines for a
// cross hatch, whose dim_graphics lines end without a blank).
static void print_graphic(const char *owner, int k, const Gco_dim_graphic *g, bool with_symbols)
{
    // owner is the access path of the structure that holds the graphics. k is only a label here,
    // so the caller may pass a number that runs on across several boundaries, as print_gco_xhatch
    // does.
    if (!g) return;
    field_named(path("%s->graphics[%d]->type", owner, k), g->type, NAME_OF(g->type, 0, graphic_type_names));
    field_named(path("%s->graphics[%d]->sub_type", owner, k), g->sub_type,
                NAME_OF(g->sub_type, 0, graphic_sub_type_names));
    const char *end = with_symbols ? " \n" : "\n";
    // The path is kept in a named object because prefix is used in many statements. Taking the
    // pointer directly from path() would leave it pointing into a temporary that is gone at the
    // end of that statement.
    const Field_path prefix_path = path("%s->graphics[%d]->dim_graphics", owner, k);
    const char *prefix = prefix_path;
    // sub_type says which member of dim_graphics is filled in, and only that member is read. Lines
    // and arcs carry their geometry in place; conic, pcurve and fsol are a single integer each.
    switch (g->sub_type) {
    case DIM_GRAPHIC_LINE:
        print_progress_info("<double>  %s.dim_line.start.x = %f%s", prefix, g->dim_graphics.dim_line.start.x, end);
        print_progress_info("<double>  %s.dim_line.start.y = %f%s", prefix, g->dim_graphics.dim_line.start.y, end);
        print_progress_info("<double>  %s.dim_line.end.x = %f%s", prefix, g->dim_graphics.dim_line.end.x, end);
        print_progress_info("<double>  %s.dim_line.end.y = %f%s", prefix, g->dim_graphics.dim_line.end.y, end);
        break;
    case DIM_GRAPHIC_ARC:
        print_progress_info("<double>  %s.dim_arc.origin.x = %f%s", prefix, g->dim_graphics.dim_arc.origin.x, end);
        print_progress_info("<double>  %s.dim_arc.origin.y = %f%s", prefix, g->dim_graphics.dim_arc.origin.y, end);
        print_progress_info("<double>  %s.dim_arc.radius = %f%s", prefix, g->dim_graphics.dim_arc.radius, end);
        print_progress_info("<double>  %s.dim_arc.start_angle = %f%s", prefix, g->dim_graphics.dim_arc.start_angle, end);
        print_progress_info("<double>  %s.dim_arc.end_angle = %f%s", prefix, g->dim_graphics.dim_arc.end_angle, end);
        break;
    case DIM_GRAPHIC_CONIC: print_progress_info("<int>     %s.dim_conic = %d%s", prefix, g->dim_graphics.dim_conic, end); break;
    case DIM_GRAPHIC_PCURVE:
        print_progress_info("<int>     %s.dim_pcurve = %d%s", prefix, g->dim_graphics.dim_pcurve, end);
        break;
    case DIM_GRAPHIC_FSOL: print_progress_info("<int>     %s.dim_fsol = %d%s", prefix, g->dim_graphics.dim_fsol, end); break;
    // An unknown sub type gets a message in place of the geometry, and the dump then goes on with
    // the visibility, colour and line fields, which do not depend on it.
    default: line("Error - sub_type is not a valid value\n"); break;
    }
    print_progress_info("<char>    %s->graphics[%d]->visible = '%c' %s\n", owner, k, g->visible,
                        g->visible == 'n' ? "invisible" : "visible");
    field_int(path("%s->graphics[%d]->colour", owner, k), g->colour);
    field_named(path("%s->graphics[%d]->line_font", owner, k), g->line_font, NAME_OF(g->line_font, 0, line_font_names));
    field_named(path("%s->graphics[%d]->line_density", owner, k), g->line_density,
                NAME_OF(g->line_density, 0, line_density_names));
    field_double(path("%s->graphics[%d]->line_width", owner, k), g->line_width);
    if (!with_symbols) return;
    field_int(path("%s->graphics[%d]->nsymbols", owner, k), g->nsymbols);
    for (int s = 0; g->term_symbols && s < g->nsymbols; ++s)
        field_int(path("%s->graphics[%d]->term_symbols[%d]", owner, k, s), g->term_symbols[s]);
}

static void print_frame(const char *owner, const Gco_dim2_frame *f)
{
    if (!f) return;
    // Used for the frame of a whole text with owner "rd" and for the frame of one subtext with
    // owner "rd->stxt[k]", which is why each path is built from owner. A null frame prints nothing
    // in either case.
    field_named(path("%s->frame->type", owner), f->type, NAME_OF(f->type, -1, frame_type_names));
    field_double(path("%s->frame->length", owner), f->length);
    field_double(path("%s->frame->height", owner), f->height);
    field_double(path("%s->frame->end_size", owner), f->end_size);
    field_int(path("%s->frame->colour", owner), f->colour);
    field_int(path("%s->frame->int_colour", owner), f->int_colour);
    field_named(path("%s->frame->line_font", owner), f->line_font, NAME_OF(f->line_font, 0, line_font_names));
    field_named(path("%s->frame->line_density", owner), f->line_density, NAME_OF(f->line_density, 0, line_density_names));
    field_double(path("%s->frame->line_width", owner), f->line_width);
    field_int(path("%s->frame->ngraphics", owner), f->ngraphics);
    // The graphics of a frame are integers and not pointers to elements, so they are printed as
    // numbers and no element is followed from here.
    for (int k = 0; f->graphics && k < f->ngraphics; ++k) field_int(path("%s->frame->graphics[%d]", owner, k), f->graphics[k]);
}

static void print_score(const char *owner, const Gco_dim2_score *s)
{
    if (!s) return;
    // Score types start at -1, so 0 is "Under" and 2 is "Over". The density of a score is printed
    // as a bare number, while a frame also gets its name.
    field_named(path("%s->score->type", owner), s->type, NAME_OF(s->type, -1, score_type_names));
    field_int(path("%s->score->colour", owner), s->colour);
    field_double(path("%s->score->dist", owner), s->dist);
    field_named(path("%s->score->line_font", owner), s->line_font, NAME_OF(s->line_font, 0, line_font_names));
    field_int(path("%s->score->line_density", owner), s->line_density);
    field_double(path("%s->score->line_width", owner), s->line_width);
    field_int(path("%s->score->graphics", owner), s->graphics);
}

void print_gco_dimension2_text(const Gco_char_block2 *rd)
{
    if (!rd) return;
    line("----------- GCO DIMENSION2 TEXT OBJECT STRUCTURE -----------\n");
    field_named("rd->text_type", rd->text_type, NAME_OF(rd->text_type, 0, text_type_names));
    field_int("rd->nlines", rd->nlines);
    field_int("rd->nstxt", rd->nstxt);
    for (int k = 0; rd->stxt && k < rd->nstxt; ++k) {
        // Null subtexts are skipped without renumbering, so the index in the path remains the
        // position in stxt.
        const Gco_dim2_subtext *s = rd->stxt[k];
        if (!s) continue;
        // The prefix is formatted once into a local buffer because it is needed for all the lines
        // of this subtext and by print_frame and print_score. "rd->stxt[" with the largest int and
        // the closing bracket fits easily into 48 characters.
        char owner[48];
        std::snprintf(owner, sizeof owner, "rd->stxt[%d]", k);
        field_int(path("%s->nline", owner), s->nline);
        const Gco_text_string *str = s->string;
        // A missing string is reported as zero characters, so it looks the same here as an empty
        // one.
        field_int(path("%s->string->nchars", owner), str ? str->nchars : 0);
        if (str && str->gco_chars) {
            // With the UTF-8 font, gco_chars is read as a run of bytes and printed as one string.
            // That string must end with a zero byte, as nchars does not limit the output. With any
            // other font each element is one character code and nchars is the bound.
            if (s->params.font_id == GCO_FONT_UTF8)
                print_progress_info("<utf8>   %s->string->chars = %s\n", owner,
                                    reinterpret_cast<const char *>(str->gco_chars));
            else
                for (int c = 0; c < str->nchars; ++c)
                    print_char_code(path("%s->string->gco_chars[%d]", owner, c), str->gco_chars[c]);
        }
        field_named(path("%s->origin_in_use", owner), s->origin_in_use, NAME_OF(s->origin_in_use, 0, origin_in_use_names));
        field_double(path("%s->origin.x", owner), s->origin.x);
        field_double(path("%s->origin.y", owner), s->origin.y);
        field_double(path("%s->radius", owner), s->radius);
        field_double(path("%s->params.height", owner), s->params.height);
        field_double(path("%s->params.slant", owner), s->params.slant);
        field_double(path("%s->params.width", owner), s->params.width);
        field_double(path("%s->params.line_spacing", owner), s->params.line_spacing);
        field_double(path("%s->params.inter_char_spacing", owner), s->params.inter_char_spacing);
        field_int(path("%s->params.colour", owner), s->params.colour);
        field_int(path("%s->params.font_id", owner), s->params.font_id);
        print_progress_info("<char*>   %s->params.font_name = %.*s\n", owner, GCO_DIM2_FONT_NAME_SIZE, s->params.font_name);
        field_named(path("%s->params.text_density", owner), s->params.text_density,
                    NAME_OF(s->params.text_density, 0, line_density_names));
        field_double(path("%s->params.text_width", owner), s->params.text_width);
        print_frame(owner, s->frame);
        print_score(owner, s->score);
    }
    field_double("rd->origin.x", rd->origin.x);
    field_double("rd->origin.y", rd->origin.y);
    field_double("rd->origin.z", rd->origin.z);
    field_char("rd->params.justification", rd->params.justification);
    field_char("rd->params.vjustification", rd->params.vjustification);
    field_char("rd->params.horiz_just", rd->params.horiz_just);
    field_char("rd->params.proportional", rd->params.proportional);
    field_char("rd->params.mirror", rd->params.mirror);
    field_char("rd->params.direction", rd->params.direction);
    field_double("rd->params.base_angle", rd->params.base_angle);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) field_double(path("rd->orient[%d][%d]", r, c), rd->orient[r][c]);
    field_named("rd->orientation_relative_to", rd->orientation_relative_to,
                NAME_OF(rd->orientation_relative_to, 0, relative_to_names));
    field_named("rd->text_orientation", rd->text_orientation, NAME_OF(rd->text_orientation, 0, text_orientation_names));
    field_double("rd->text_to_dim_line_dist", rd->text_to_dim_line_dist);
    // The frame and score of the text as a whole, printed after those of its subtexts. The shorter
    // owner "rd" is what tells them apart in the dump.
    print_frame("rd", rd->frame);
    print_score("rd", rd->score);
    line(END_E1);
}

static void print_datum(int k, const Gco_dim_datum *d)
{
    if (!d) return;
    field_int(path("rd->datum[%d]->he_id", k), d->he_id);
    field_int(path("rd->datum[%d]->picture", k), d->picture);
    // The table starts at 0 and has no names for 0 and 4, so these codes, and the -1 that the note
    // below treats as the origin, are printed as "unknown".
    field_named(path("rd->datum[%d]->type", k), d->type, NAME_OF(d->type, 0, datum_type_names));
    const char *note;
    // The order of the tests matters. For type 1, dim_point is a parameter and not a vertex, so a
    // value of 2 must not be reported as "End 2". The origin test comes after those for 0, 1 and
    // 2, so an origin datum with dim_point 0 gets the note "All vertices".
    if (d->type == 1) note = "(tangency parameter (0-100))";
    else if (d->dim_point == 0) note = "All vertices";
    else if (d->dim_point == 1) note = "End 1";
    else if (d->dim_point == 2) note = "End 2";
    else if (d->type == -1) note = "(Origin)";
    else note = "(= vertex id)";
    print_progress_info("<int>     rd->datum[%d]->dim_point = %d %s\n", k, d->dim_point, note);
}

void print_gco_dimension2(const Gco_dimension2 *rd)
{
    if (!rd) return;
    line("----------- GCO DIMENSION2 OBJECT STRUCTURE ----------\n");
    field_named("rd->dim_type", rd->dim_type, NAME_OF(rd->dim_type, -1, dim_type_names));
    // The sub type name needs both codes, since each dimension type has its own list. For type 18
    // and sub type 2, for example, the line ends in "full circle".
    field_named("rd->sub_type", rd->sub_type, dim_sub_type_name(rd->dim_type, rd->sub_type));
    const Gco_dim2_appearance *a = rd->appearance;
    // The pointer is kept in a because the dual tolerance test further down needs it as well and
    // has to allow for it being null.
    if (!a) {
        line("<int>    rd->appearance = 0\n");
    } else {
        field_named("rd->appearance->standard", a->standard, NAME_OF(a->standard, 0, standard_names));
        field_named("rd->appearance->dual_mode_display", a->dual_mode_display,
                    NAME_OF(a->dual_mode_display, 0, dual_display_names));
        field_named("rd->appearance->dual_mode_position", a->dual_mode_position,
                    NAME_OF(a->dual_mode_position, 0, dual_position_names));
        print_value_format("first_value", a->first_value);
        print_value_format("dual_value", a->dual_value);
        field_named("rd->appearance->presentation_type", a->presentation_type,
                    NAME_OF(a->presentation_type, 0, presentation_names));
        field_named("rd->appearance->folded", a->folded, NAME_OF(a->folded, 0, folded_names));
        field_named("rd->appearance->text_pos", a->text_pos, NAME_OF(a->text_pos, 0, text_pos_names));
        field_double("rd->appearance->break_pos", a->break_pos);
    }
    field_int("rd->picture_number", rd->picture_number);
    field_int("rd->nvals", rd->nvals);
    field_double("rd->value_factor", rd->value_factor);
    // The dual tolerances are shown only if the appearance has a format for dual values. Without
    // one, the arrays are not read even when they are allocated.
    const bool dual = a && a->dual_value;
    for (int k = 0; k < rd->nvals; ++k) {
        if (rd->value) field_double(path("rd->value[%d]", k), rd->value[k]);
        if (rd->lower_tol_value) field_double(path("rd->lower_tol_value[%d]", k), rd->lower_tol_value[k]);
        if (rd->upper_tol_value) field_double(path("rd->upper_tol_value[%d]", k), rd->upper_tol_value[k]);
        if (dual && rd->dual_lower_tol_value)
            field_double(path("rd->dual_lower_tol_value[%d]", k), rd->dual_lower_tol_value[k]);
        if (dual && rd->dual_upper_tol_value)
            field_double(path("rd->dual_upper_tol_value[%d]", k), rd->dual_upper_tol_value[k]);
    }
    field_int("rd->ntext", rd->ntext);
    for (int k = 0; rd->text && k < rd->ntext; ++k) {
        print_progress_info("<Gco_char_block2>  rd->text[%d] ====> \n", k);
        print_gco_dimension2_text(rd->text[k]);
    }
    field_double("rd->dim_angle", rd->dim_angle);
    field_double("rd->proj_angle", rd->proj_angle);
    field_char("rd->associative", rd->associative);
    field_int("rd->ngraphics", rd->ngraphics);
    // Up to 100 graphics are listed in full. Above that, the list is cut to the first 100 unless
    // gco_state.dim2_all_graphics is set: 250 elements give 100 dumps and then the notice.
    // ngraphics above shows the true number either way.
    const bool all = rd->ngraphics <= 100 || gco_state.dim2_all_graphics;
    const int shown = all ? rd->ngraphics : 100;
    for (int k = 0; rd->graphics && k < shown; ++k) print_graphic("rd", k, rd->graphics[k], true);
    if (!all) {
        line("\n    :      :       :       :  \n");
        line("\n    :      :       :       :  \n");
        line(" Graphics dump restricted to 1st 100 graphics\n");
        line("\n    :      :       :       :  \n");
    }
    field_int("rd->nsymbols", rd->nsymbols);
    // 15 is "weld" in dim_type_names. It changes the meaning of the symbol codes, so the flag
    // selects the name tables for both type and sub_type below.
    const bool weld = rd->dim_type == 15;
    for (int k = 0; rd->term_symbols && k < rd->nsymbols; ++k) {
        const Gco_dim2_symbol *s = rd->term_symbols[k];
        if (!s) continue;
        // The two tables also start at different codes, 0 for welds and -1 for the others, so the
        // start value must be chosen together with the table.
        field_named(path("rd->term_symbols[%d]->type", k), s->type,
                    weld ? NAME_OF(s->type, 0, weld_symbol_names) : NAME_OF(s->type, -1, symbol_type_names));
        field_named(path("rd->term_symbols[%d]->sub_type", k), s->sub_type,
                    weld ? NAME_OF(s->sub_type, 0, weld_sub_type_names) : NAME_OF(s->sub_type, 0, symbol_sub_type_names));
        field_int(path("rd->term_symbols[%d]->assoc_graphics", k), s->assoc_graphics);
        field_named(path("rd->term_symbols[%d]->location", k), s->location, NAME_OF(s->location, 0, location_names));
        field_char(path("rd->term_symbols[%d]->visible", k), s->visible);
        field_double(path("rd->term_symbols[%d]->length", k), s->length);
        field_double(path("rd->term_symbols[%d]->diam", k), s->diam);
        field_double(path("rd->term_symbols[%d]->angle", k), s->angle);
        field_named(path("rd->term_symbols[%d]->symbol_in", k), s->symbol_in, NAME_OF(s->symbol_in, 0, symbol_in_names));
        field_int(path("rd->term_symbols[%d]->colour", k), s->colour);
        field_int(path("rd->term_symbols[%d]->int_colour", k), s->int_colour);
        field_named(path("rd->term_symbols[%d]->line_font", k), s->line_font, NAME_OF(s->line_font, 0, line_font_names));
        field_named(path("rd->term_symbols[%d]->line_density", k), s->line_density,
                    NAME_OF(s->line_density, 0, line_density_names));
        field_double(path("rd->term_symbols[%d]->line_width", k), s->line_width);
        field_double(path("rd->term_symbols[%d]->position.x", k), s->position.x);
        field_double(path("rd->term_symbols[%d]->position.y", k), s->position.y);
        field_int(path("rd->term_symbols[%d]->ngraphics", k), s->ngraphics);
        // The symbol refers to its graphics by integer, so just the numbers are listed.
        for (int g = 0; s->graphics && g < s->ngraphics; ++g)
            field_int(path("rd->term_symbols[%d]->graphics[%d]", k, g), s->graphics[g]);
    }
    field_int("rd->ndatum", rd->ndatum);
    for (int k = 0; rd->datum && k < rd->ndatum; ++k) print_datum(k, rd->datum[k]);
    line(END_E1);
}

void print_gco_xhatch(const Gco_xhatch *rd)
{
    if (!rd) return;
    line("------------- GCO X_HATCH OBJECT STRUCTURE ------------\n");
    // The name of the hatch type comes from xhatch_type_name and not from a table in these dumps;
    // a null result would be printed as "unknown".
    field_named("rd->hatch_type", rd->hatch_type, xhatch_type_name(rd->hatch_type));
    field_int("rd->nbnds", rd->nbnds);
    for (int k = 0; rd->nbnd_graphics && k < rd->nbnds; ++k)
        field_int(path("rd->nbnd_graphics[%d]", k), rd->nbnd_graphics[k]);
    field_int("rd->ngraphics", rd->ngraphics);
    // The elements of all boundaries follow each other, numbered across them.
    if (rd->ngraphics > 0 && rd->graphics) {
        // nbnd_graphics divides the one graphics list among the boundaries. With counts {4, 1},
        // boundary 0 takes elements 0 to 3 and boundary 1 takes element 4. If the counts add up to
        // more than ngraphics, the test on g stops the reading, though the later boundary headings
        // are still printed.
        int g = 0;
        for (int b = 0; rd->nbnd_graphics && b < rd->nbnds; ++b) {
            print_progress_info("Boundary %d %d entities\n", b, rd->nbnd_graphics[b]);
            // g is the number shown in the path, so the elements keep their position in the whole
            // list and do not start again at 0 for each boundary. The false leaves out the symbol
            // lines.
            for (int k = 0; k < rd->nbnd_graphics[b] && g < rd->ngraphics; ++k, ++g)
                print_graphic("rd", g, rd->graphics[g], false);
        }
    }
    field_int("rd->nents", rd->nents);
    if (rd->nents > 0 && rd->ent_list) {
        // The entity list is divided by the same boundary counts as the graphics, with its own
        // running index and with nents as its limit.
        int e = 0;
        for (int b = 0; rd->nbnd_graphics && b < rd->nbnds; ++b) {
            print_progress_info("Boundary %d %d entities\n", b, rd->nbnd_graphics[b]);
            for (int k = 0; k < rd->nbnd_graphics[b] && e < rd->nents; ++k, ++e)
                field_int(path("rd->ent_list[%d]", e), rd->ent_list[e]);
        }
    }
    field_double("rd->angle", rd->angle);
    field_double("rd->offset", rd->offset);
    field_double("rd->tolerance", rd->tolerance);
    field_int("rd->nlines", rd->nlines);
    for (int k = 0; rd->lines && k < rd->nlines; ++k) {
        const Gco_xhatch_line *l = rd->lines[k];
        if (!l) continue;
        field_double(path("rd->lines[%d]->start.x", k), l->start.x);
        field_double(path("rd->lines[%d]->start.y", k), l->start.y);
        field_double(path("rd->lines[%d]->end.x", k), l->end.x);
        field_double(path("rd->lines[%d]->end.y", k), l->end.y);
    }
    line("-------------------------------------------------------\n");
}

// ---- dispatchers ---------------------------------------------------------------------------------------------------------

void print_gco_data(const Gco_data *record)
{
    // The two ids come first because they need neither header nor entity, so even a record that is
    // only partly filled can be identified in the output.
    if (!record) return;
    line("----------- GCO_DATA OBJECT ----------- \n");
    print_progress_info(" \n<int>     he_id  %d\n \n", record->he_id);
    print_progress_info(" \n<int>     tg_id  %d\n \n", record->tg_id);
    // Without a header the entity type is not known, and the untyped entity pointer cannot be
    // interpreted, so the dump ends here.
    if (!record->header) return;
    print_gco_header(record->header);
    const void *data = record->entity;
    // The header has been printed by this point, so for a record without data the type is still
    // known, and the line below states that the entity is missing.
    if (!data) {
        line("gco_data.entity = NULL\n");
        return;
    }
    // The entity type in the header is the only thing that says what data points to, and each cast
    // relies on it. A record whose type and entity do not match would be read with the wrong
    // layout, so the two must be changed together.
    switch (record->header->entity_type) {
    case GCO_POINT: print_gco_point(static_cast<const Gco_point *>(data)); break;
    case GCO_CONIC: print_gco_conic(static_cast<const Gco_conic *>(data)); break;
    case GCO_STRING: print_gco_string(static_cast<const Gco_string *>(data)); break;
    case GCO_TEXT: print_gco_text(static_cast<const Gco_char_block *>(data)); break;
    case GCO_PCURVE: print_gco_pcurve(static_cast<const Gco_pcurve *>(data)); break;
    case GCO_PSURFACE: print_gco_psurface(static_cast<const Gco_psurface *>(data)); break;
    case GCO_TCYLINDER: print_gco_tcylinder(static_cast<const Gco_tcylinder *>(data)); break;
    case GCO_SREVOLUTION: print_gco_srevolution(static_cast<const Gco_srevolution *>(data)); break;
    case GCO_DIMENSION: print_gco_dimension(static_cast<const Gco_dimension *>(data)); break;
    case GCO_DRAWING: print_gco_drawing(static_cast<const Gco_drawing *>(data)); break;
    case GCO_VIEW: print_gco_view(static_cast<const Gco_view *>(data)); break;
    case GCO_ESPACE: print_gco_espace(static_cast<const Gco_espace *>(data)); break;
    case GCO_PLANE: print_gco_plane(static_cast<const Gco_plane *>(data)); break;
    case GCO_VERTEX: print_gco_vertex(static_cast<const Gco_vertex *>(data)); break;
    case GCO_EDGE: print_gco_edge(static_cast<const Gco_edge *>(data)); break;
    case GCO_FACE: print_gco_face(static_cast<const Gco_face *>(data)); break;
    // Closed and open solids share the brep structure; the entity_type line of the header dump
    // shows which of the two it is.
    case GCO_BSOLID:
    case GCO_OPEN_SOLID: print_gco_brep(static_cast<const Gco_brep *>(data)); break;
    // Passes the record and not data, since print_gco_fsol needs the record to find the solid's
    // type and takes the entity from it by itself.
    case GCO_FSOL: print_gco_fsol(record); break;
    case GCO_CYLINDER: print_gco_cylinder(static_cast<const Gco_cylinder *>(data)); break;
    case GCO_CONE: print_gco_cone(static_cast<const Gco_cone *>(data)); break;
    case GCO_SPHERE: print_gco_sphere(static_cast<const Gco_sphere *>(data)); break;
    case GCO_TORUS: print_gco_torus(static_cast<const Gco_torus *>(data)); break;
    case GCO_DETAIL: print_gco_detail(static_cast<const Gco_detail *>(data)); break;
    case GCO_DITTO: print_gco_ditto(static_cast<const Gco_ditto *>(data)); break;
    case GCO_DIMENSION2: print_gco_dimension2(static_cast<const Gco_dimension2 *>(data)); break;
    case GCO_XHATCH: print_gco_xhatch(static_cast<const Gco_xhatch *>(data)); break;
    case GCO_CST: print_gco_cst(static_cast<const Gco_cst *>(data)); break;
    case GCO_COMP_CRV: print_gco_comp_crv(static_cast<const Gco_comp_crv *>(data)); break;
    case GCO_VIEW_3D: print_gco_view_3d(static_cast<const Gco_view_3d *>(data)); break;
    case GCO_FSOL2: print_gco_fsol2(static_cast<const Gco_fsol2 *>(data)); break;
    case GCO_MATERIAL: print_gco_material(static_cast<const Gco_material *>(data)); break;
    // A type without a case here leaves the ids and the header as the only output, with no
    // message.
    default: break;
    }
}

// Pushes the buffered text of the progress file out, so that a finished dump can be read even if
// the program stops abnormally afterwards. Does nothing while no file is open.
static void flush_progress()
{
    if (progress_file) std::fflush(progress_file);
}

// Dumps one curve out of an array of records, without the ids and the header that print_gco_data
// writes. Only conics, strings and pcurves count as curves; for any other type it returns with no
// output.
void print_gco_curve(const Gco_data *gco_data, int index)
{
    // The index is checked against 0 only, as the length of the array is not known here, so the
    // caller must keep it below the number of records.
    if (!gco_data || index < 0 || !gco_data[index].header) return;
    const void *data = gco_data[index].entity;
    switch (gco_data[index].header->entity_type) {
    case GCO_CONIC: print_gco_conic(static_cast<const Gco_conic *>(data)); break;
    case GCO_STRING: print_gco_string(static_cast<const Gco_string *>(data)); break;
    case GCO_PCURVE: print_gco_pcurve(static_cast<const Gco_pcurve *>(data)); break;
    default: return;
    }
    // Reached only for the curve types, as the default case has already returned. A curve with a
    // null entity prints nothing but is flushed all the same.
    flush_progress();
}

// The counterpart of print_gco_curve for surfaces, with the same conditions on the array and the
// index. It covers the psurface, the generated surfaces, the plane and the analytic surfaces.
void print_gco_surface(const Gco_data *gco_data, int index)
{
    if (!gco_data || index < 0 || !gco_data[index].header) return;
    const void *data = gco_data[index].entity;
    switch (gco_data[index].header->entity_type) {
    case GCO_PSURFACE: print_gco_psurface(static_cast<const Gco_psurface *>(data)); break;
    case GCO_TCYLINDER: print_gco_tcylinder(static_cast<const Gco_tcylinder *>(data)); break;
    case GCO_SREVOLUTION: print_gco_srevolution(static_cast<const Gco_srevolution *>(data)); break;
    // Both generator curves of this surface are dumped in full within its own dump, so a single
    // call can write a large amount of text before the flush.
    case GCO_RSURFACE: print_gco_rsurface(static_cast<const Gco_rsurface *>(data)); break;
    case GCO_PLANE: print_gco_plane(static_cast<const Gco_plane *>(data)); break;
    case GCO_CYLINDER: print_gco_cylinder(static_cast<const Gco_cylinder *>(data)); break;
    case GCO_CONE: print_gco_cone(static_cast<const Gco_cone *>(data)); break;
    case GCO_SPHERE: print_gco_sphere(static_cast<const Gco_sphere *>(data)); break;
    case GCO_TORUS: print_gco_torus(static_cast<const Gco_torus *>(data)); break;
    default: return;
    }
    flush_progress();
}
