// danisk's option stage: every option value of the run to its default, the
// progress switches from the environment, the ks_cfile entries in front of
// the command line, and the word loop that offers each word to six stages
// in turn (the core keywords, the progress keywords, the RERERE read
// options, two groups of CATIA V4 write options, the progress keywords
// again). The values live with the legs that read them; this file only sets
// them.
#include "programs/danisk/danisk.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "catia4/write/catia_write.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/write_options.h"
#include "platform/platform.h"
#include "rerere/read/read_options.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/program_options.h"
#include "runtime/progress.h"
#include "runtime/run_state.h"
#include "runtime/utils.h"

namespace {

using M = Option_match;
using Word_list = Option_word_list;

// ---- the words of the run -------------------------------------------------------------
// Text options keep pointers into this list, so it lives until the next run.
char **&run_words = danisk::danisk_state.run_words;
int &run_word_count = danisk::danisk_state.run_word_count;

// ---- numbers ------------------------------------------------------------------------------
// Values are read with the decimal conversions: the leading number of the
// word ("12mm" is 12), 0 for a word that holds none.

double number_of(const char *w)
{
    double v = 0.0;
    option_number_of(w, -HUGE_VAL, HUGE_VAL, Option_number_form::leading_number, &v);
    return v;
}

int int_of(const char *w)
{
    char *end = nullptr;
    long v = std::strtol(w, &end, 10);
    if (end == w) return 0;
    if (v > 2147483647L) return 2147483647;
    if (v < -2147483647L) return -2147483647;
    return static_cast<int>(v);
}

// Whole tenths of a millimetre from a thickness in millimetres; fallback
// when they lie outside 1 to most (tested before the cast, which a huge
// value would overflow).
int tenths_of(const char *w, int most, int fallback)
{
    const double tenths = std::trunc(10.0 * number_of(w));
    if (tenths < 1.0 || tenths > most) return fallback;
    return static_cast<int>(tenths);
}

// ---- messages --------------------------------------------------------------------------------
// Messages of the write options go to the screen printer (the solid
// facetting words, shared with sorbeth, write theirs to standard output).

void screen_message(const char *text) { print_screen_message("%s", text); }

constexpr char TOLERANCE_MISSING_TAIL[] =
    "************************\n"
    "A tolerance must be given with this option "
    "************************\n";

// ---- named values ------------------------------------------------------------------------------

struct Named_code {
    const char *name;
    int code;
};

constexpr int BOUNDARY_OFF = -1;
const Named_code boundary_words[] = {
    {"off", BOUNDARY_OFF}, {"solid", 0}, {"dotted", 1}, {"dashed", 2}, {"dot-dash", 3},
};
const Named_code line_type_words[] = {
    {"solid", 0}, {"dotted", 1}, {"dashed", 2}, {"dot-dash", 3}, {"phantom", 4},
};
const Named_code point_type_words[] = {
    {"dot", 0}, {".", 0}, {"plus", 1}, {"+", 1}, {"cross", 2}, {"x", 2}, {"star", 3}, {"*", 3},
};

// The code of w among the first n names of the table, or -2.
template <size_t N> int code_of(const char *w, const Named_code (&table)[N], size_t n = N)
{
    if (!w) return -2;
    for (size_t k = 0; k < n && k < N; ++k)
        if (option_word_matches(w, table[k].name, M::word)) return table[k].code;
    return -2;
}

// ---- value rows -------------------------------------------------------------------------------

// A tolerance that is taken only when it is above 0; invalid and missing
// values are reported through report. True when taken.
bool take_positive(Word_list &s, double *field, const char *invalid, const char *missing,
                   void (*report)(const char *))
{
    const char *v = option_value_word(s);
    if (!v) {
        if (missing) report(missing);
        return false;
    }
    double value = number_of(v);
    if (value <= 0.0) {
        if (invalid) report(invalid);
        return false;
    }
    *field = value;
    consume_option_value(s);
    return true;
}

// A tolerance taken when it is not 0: the value when above 0, else
// otherwise. The value 0 and a missing word are reported on the screen.
void take_non_zero(Word_list &s, double *field, double otherwise, const char *invalid, const char *missing_head)
{
    const char *v = option_value_word(s);
    if (!v) {
        screen_message(missing_head);
        screen_message(TOLERANCE_MISSING_TAIL);
        return;
    }
    double value = number_of(v);
    if (value == 0.0) {
        screen_message(invalid);
        return;
    }
    *field = value > 0.0 ? value : otherwise;
    consume_option_value(s);
}

// A word kept as it stands (a file name, a header text); missing is
// reported on the screen when not null.
void take_word(Word_list &s, const char **field, const char *missing)
{
    const char *v = option_value_word(s);
    if (!v) {
        if (missing) screen_message(missing);
        return;
    }
    *field = v;
    consume_option_value(s);
}

// A boundary or edge display: visible and solid first; off hides it, a line
// type word gives the type.
void take_visibility(Word_list &s, int *visible, int *type)
{
    *visible = 1;
    *type = 0;
    int code = code_of(option_value_word(s), boundary_words);
    if (code == -2) return;
    consume_option_value(s);
    if (code == BOUNDARY_OFF) *visible = 0;
    else *type = code;
}

// A line or point type from a word of table (its first n names).
template <size_t N>
void take_type(Word_list &s, int *type, const Named_code (&table)[N], size_t n, const char *missing)
{
    const char *v = option_value_word(s);
    if (!v) {
        screen_message(missing);
        return;
    }
    int code = code_of(v, table, n);
    if (code == -2) return;
    *type = code;
    consume_option_value(s);
}

// A count of isoparms: 1 outside 0 to 99.
void take_isoparm_count(Word_list &s, int *count, const char *missing)
{
    const char *v = option_value_word(s);
    if (!v) {
        screen_message(missing);
        return;
    }
    int n = int_of(v);
    *count = (n < 0 || n > 99) ? 1 : n;
    consume_option_value(s);
}

// ---- stage 4: CATIA V4 write options, first group -------------------------------------------------

Catia_write_options &wo = catia_write_options;

void parse_debug_level(Word_list &s, const Option_row &)
{
    const char *v = option_value_word(s);
    if (!v) {
        screen_message("DEBUG_LEVEL option specified with no value\n");
        return;
    }
    int level = int_of(v);
    wo.debug_level = level ? level : 1;
    consume_option_value(s);
}

void set_mvs(Word_list &, const Option_row &) { wo.file_type = CATIA_FILE_MODEL; }

void parse_catiav3(Word_list &, const Option_row &)
{
    if (entmask[MASK_DRAFT] != -1)
        screen_message("Incompatable arguments DRAFT and V3 used. Drawings will not be translated.\n");
    if (wo.solide) {
        wo.solide = 0;
        screen_message("Incompatable arguments SOLIDE and V3 used. Solide will not be created.\n");
    }
}

void parse_surfopt(Word_list &s, const Option_row &)
{
    const char *v = option_value_word(s);
    if (!v) {
        screen_message("SURFOPT option specified with no tolerance ");
        screen_message(TOLERANCE_MISSING_TAIL);
        return;
    }
    double value = number_of(v);
    if (value == 0.0) {
        screen_message("Invalid SURFOPT tolerance supplied\n");
        return;
    }
    wo.surfopt = 1;
    wo.surfopt_tol = value > 0.0 ? value : -1.0;
    consume_option_value(s);
}

void parse_maxtol(Word_list &s, const Option_row &)
{
    if (take_positive(s, &wo.maxtol_value, "Invalid MAXTOL tolerance value supplied\n",
                      "MAXTOL option specified with no tolerance value\n", screen_message))
        wo.maxtol = MAXTOL_ON;
}

// The unit that a word names: "mm" 1, "inch" 2 (as written or in upper
// case); contained says whether the name may stand inside the word.
int unit_of(const char *w, bool contained)
{
    if (contained) {
        if (std::strstr(w, "mm") || std::strstr(w, "MM")) return MDIM_UNIT_MM;
        if (std::strstr(w, "inch") || std::strstr(w, "INCH")) return MDIM_UNIT_INCH;
        return 0;
    }
    if (option_word_matches(w, "mm", M::word)) return MDIM_UNIT_MM;
    if (option_word_matches(w, "inch", M::word)) return MDIM_UNIT_INCH;
    return 0;
}

void parse_model_dimension(Word_list &s, const Option_row &)
{
    if (!take_positive(s, &wo.mdim_value, "Invalid MODEL_DIMENSION value supplied\n",
                       "MODEL_DIMENSION option specified with no dimension value\n", screen_message))
        return;
    wo.mdim = MDIM_ON;
    // The unit follows as a word of its own, or stands in the value itself
    // when that is the last word.
    if (const char *unit_word = option_value_word(s)) {
        if (int unit = unit_of(unit_word, false)) {
            wo.mdim_unit = unit;
            consume_option_value(s);
        }
    } else if (int unit = unit_of(s.words[s.i], true)) {
        wo.mdim_unit = unit;
    }
}

const Option_row write_option_rows_a[] = {
    {"debug_level", M::word, nullptr, 0, nullptr, parse_debug_level},
    {"mvs", M::word, &wo.mvs, 1, nullptr, set_mvs},
    {"catiav3", M::word, &wo.catiav3, CATIAV3_ON, nullptr, parse_catiav3},
    {"catia_v3", M::word, &wo.catiav3, CATIAV3_ON, nullptr, parse_catiav3},
    {"v3", M::word, &wo.catiav3, CATIAV3_ON, nullptr, parse_catiav3},
    {"surfopt", M::word, nullptr, 0, nullptr, parse_surfopt},
    {"maxtol", M::word, nullptr, 0, nullptr, parse_maxtol},
    {"max_tol", M::word, nullptr, 0, nullptr, parse_maxtol},
    {"model_dimension", M::word, nullptr, 0, nullptr, parse_model_dimension},
    {"modeldimension", M::word, nullptr, 0, nullptr, parse_model_dimension},
    {"mdim", M::word, nullptr, 0, nullptr, parse_model_dimension},
};

// ---- stage 5: CATIA V4 write options, second group -------------------------------------------------

// Copies a start-part text into its fixed field; an over-long one is
// refused and the field keeps its value.
bool copy_startpart_text(char *field, const char *value, const char *option)
{
    size_t n = std::strlen(value);
    if (n >= static_cast<size_t>(STARTPART_SIZE)) {
        print_screen_message("Error - '%s' value too long - %zu characters, at most %d allowed\n", option, n,
                             STARTPART_SIZE - 1);
        return false;
    }
    std::memcpy(field, value, n + 1);
    return true;
}

void parse_startpart(Word_list &s, const Option_row &)
{
    const char *v = option_value_word(s);
    if (!v) {
        screen_message("STARTPART option specified with no filename\n");
        return;
    }
    if (!startpart_file_readable(v)) return;
    switch (stp_open(v)) {
    case STARTPART_VALID:
        if (copy_startpart_text(wo.startpart, v, "startpart")) consume_option_value(s);
        else stp_close();
        break;
    case STARTPART_NO_PATH: print_screen_message("\nError STARTPART %s not defined\n", v); break;
    case STARTPART_OPEN_FAILED: print_screen_message("\nError failed to open STARTPART %s\n", v); break;
    case STARTPART_HEADER_FAILED: print_screen_message("\nError failed to read STARTPART %s\n", v); break;
    case STARTPART_WRONG_PLATFORM:
        screen_message("\nError STARTPART not valid format\n");
        stp_close();
        break;
    case STARTPART_BAD_OPTION: screen_message("\nError STARTPART not valid option\n"); break;
    default: print_screen_message("\nError reading STARTPART %s\n", v); break;
    }
}

void parse_startpartprefix(Word_list &s, const Option_row &)
{
    const char *v = option_value_word(s);
    if (!v) screen_message("STARTPART option specified with no filename\n");
    else if (copy_startpart_text(wo.startpartprefix, v, "startpartprefix")) consume_option_value(s);
}

void parse_tarnwick_min(Word_list &s, const Option_row &)
{
    const char *v = option_value_word(s);
    if (!v) return;
    if (number_of(v) > 0.0) {
        wo.tarnwick_min_width = number_of(v);
        consume_option_value(s);
    } else {
        wo.tarnwick_min = 0;
    }
}

// solide and solidv are refused once catiav3 is on.
void parse_solide(Word_list &, const Option_row &row)
{
    if (!wo.catiav3) return;
    wo.solide = 0;
    screen_message(row.value == SOLIDE_ON ? "Incompatable arguments SOLIDE and V3 used.\n"
                                          : "Incompatable arguments SOLIDV and V3 used.\n");
    screen_message("Solide will not be created.\n");
}

void parse_version(Word_list &s, const Option_row &)
{
    // A release such as "4.1": three characters and above 1.5.
    const char *v = option_value_word(s);
    wo.version = nullptr;
    if (v && std::strlen(v) == 3 && number_of(v) > 1.5) {
        wo.version = v;
        consume_option_value(s);
    }
}

void parse_simplify(Word_list &s, const Option_row &)
{
    take_positive(s, &wo.simplify_tol, nullptr, nullptr, screen_message);
}

// The session word's directory test: the write leg's own, so that the
// option and the writer agree on what names a session directory (an
// existing directory, or a name not yet used in one).
int check_dir_path(const char *path) { return path_dir_exists(path); }

void parse_session(Word_list &s, const Option_row &)
{
    wo.session_dsname = nullptr;
    wo.mvs = 0;
    const char *v = option_value_word(s);
    if (v && check_dir_path(v)) {
        wo.session_dsname = v;
        consume_option_value(s);
    }
}

void set_export(Word_list &, const Option_row &) { wo.mvs = 0; }

void parse_export_header(Word_list &s, const Option_row &)
{
    wo.mvs = 0;
    take_word(s, &wo.export_header, nullptr);
}

void parse_thickness(Word_list &s, const Option_row &)
{
    if (const char *v = option_value_word(s)) {
        wo.thickness = tenths_of(v, 60, 2);
        consume_option_value(s);
    }
}

void parse_draw_thickness(Word_list &s, const Option_row &)
{
    if (const char *v = option_value_word(s)) {
        wo.draw_thickness = tenths_of(v, 32, 2);
        consume_option_value(s);
    }
}

void parse_catia_fonts(Word_list &s, const Option_row &) { take_word(s, &wo.catia_fonts, "  No font file given\n"); }
void parse_noshow_ents(Word_list &s, const Option_row &) { take_word(s, &wo.noshow_ents, nullptr); }

// tidy and leaf_nodes count only once the output is a session or a
// structure.
void set_for_sessions(Word_list &, const Option_row &row)
{
    if (wo.file_type != CATIA_FILE_SESSION && wo.file_type != CATIA_FILE_PS_ASSY) return;
    if (row.value == 1) wo.tidy = 1;
    else wo.leaf_nodes = 1;
}

void parse_pcurve_to_arc(Word_list &s, const Option_row &)
{
    take_non_zero(s, &wo.pcurve_to_arc, 0.0001, "Invalid PCURVE_TO_ARC tolerance supplied\n",
                  "PCURVE_TO_ARC option specified with no tolerance ");
}

void parse_ident_curve_tol(Word_list &s, const Option_row &)
{
    take_non_zero(s, &wo.ident_curve_tol, -1.0, "Invalid IDENT_CURVE_TOL tolerance supplied\n",
                  "IDENT_CURVE_TOL option specified with no tolerance ");
}

void parse_catia_fillet(Word_list &s, const Option_row &)
{
    wo.catia_fillet_tol = -1.0;
    const char *v = option_value_word(s);
    if (v && number_of(v) == 0.0) screen_message("Invalid CATIA_FILLET tolerance supplied\n");
    take_positive(s, &wo.catia_fillet_tol, nullptr, nullptr, screen_message);
}

void parse_sew_check(Word_list &s, const Option_row &)
{
    wo.sew_check_tol = 0.0;
    if (take_positive(s, &wo.sew_check_tol, nullptr, nullptr, screen_message)) wo.sew_check = 2;
}

void set_use_tag(Word_list &, const Option_row &)
{
    wo.tag_length = 0;
    wo.tag_text[0] = '\0';
}

// A layer word: the layer when the next word is exactly "0" or an int
// within [low, high] that is not 0; taken then.
void take_layer(Word_list &s, int *field, int low, int high)
{
    const char *v = option_value_word(s);
    int layer = 0;
    if (v && (std::strcmp(v, "0") == 0 || (option_word_int(v, &layer) && layer != 0 && layer >= low && layer <= high))) {
        *field = layer;
        consume_option_value(s);
    }
}

void parse_conic_centers(Word_list &s, const Option_row &) { take_layer(s, &wo.conic_centers, 1, 254); }
void parse_draw_layer(Word_list &s, const Option_row &) { take_layer(s, &wo.draw_layer, -2147483647, 2147483647); }

void parse_hesk_options(Word_list &s, const Option_row &)
{
    wo.draw_model_text = 1;
    wo.draw_nfigs = 1;
    wo.draw_wr = 3;
    wo.draw_lines = 2;
    wo.draw_layer = 9;
    wo.draw_symbols = 1;
    wo.colour_table = 1;
    entmask[MASK_DRAFT] = 2;
    const char *v = option_value_word(s);
    if (v && file_exists(v)) {
        wo.catia_fonts = v;
        consume_option_value(s);
    }
}

// ---- display settings ----

// The words of the messages that name a kind.
const char *kind_word(int kind)
{
    switch (kind) {
    case DISPLAY_FACE: return "FACE";
    case DISPLAY_SKIN: return "SKIN";
    case DISPLAY_SURFACE: return "SURFACE";
    default: return "VOL";
    }
}

void toggle_ids(Word_list &, const Option_row &row)
{
    display_settings[row.value].ids_shown = !display_settings[row.value].ids_shown;
}

void toggle_shaded(Word_list &, const Option_row &row)
{
    display_settings[row.value].shaded = !display_settings[row.value].shaded;
}

void parse_boundary(Word_list &s, const Option_row &row)
{
    Display_setting &d = display_settings[row.value];
    take_visibility(s, &d.boundary_visible, &d.boundary_line_type);
}

void parse_edge(Word_list &s, const Option_row &row)
{
    Display_setting &d = display_settings[row.value];
    take_visibility(s, &d.edge_visible, &d.edge_line_type);
}

// Surfaces keep their type when the word is missing; the other kinds start
// from solid, and volumes show their isoparms.
void parse_isoparm_type(Word_list &s, const Option_row &row)
{
    Display_setting &d = display_settings[row.value];
    if (row.value != DISPLAY_SURFACE) d.isoparm_line_type = 0;
    if (row.value == DISPLAY_VOLUME) d.isoparms_visible = 1;
    char missing[96];
    std::snprintf(missing, sizeof missing, "%s ISOPARM DISPLAY TYPE option specified with no value\n",
                  kind_word(row.value));
    take_type(s, &d.isoparm_line_type, line_type_words, 4, missing);
}

void parse_isoparms_along(Word_list &s, int kind, int *count, const char *direction)
{
    char missing[96];
    std::snprintf(missing, sizeof missing, "%s ISOPARM %s option specified with no value\n", kind_word(kind),
                  direction);
    take_isoparm_count(s, count, missing);
}

void parse_isoparms_u(Word_list &s, const Option_row &row)
{
    parse_isoparms_along(s, row.value, &display_settings[row.value].isoparms_u, "NU");
}

void parse_isoparms_v(Word_list &s, const Option_row &row)
{
    parse_isoparms_along(s, row.value, &display_settings[row.value].isoparms_v, "NV");
}

// Point, line and curve types, of the display and of drawings: the row's
// value indexes this table.
struct Type_option {
    int *field;
    bool points;
    size_t line_types;
    const char *missing;
};
const Type_option type_options[] = {
    {&display_settings[DISPLAY_WIREFRAME].boundary_line_type, true, 0,
     "POINT DISPLAY TYPE option specified with no value\n"},
    {&display_settings[DISPLAY_WIREFRAME].edge_line_type, false, 5, "LINE DISPLAY TYPE option specified with no value\n"},
    {&display_settings[DISPLAY_WIREFRAME].isoparm_line_type, false, 5,
     "CURVE DISPLAY TYPE option specified with no value\n"},
    {&catia_write_options.draw_point_type, true, 0, "DRAW POINT DISPLAY TYPE option specified with no value\n"},
    {&catia_write_options.draw_line_type, false, 5, "DRAW LINE DISPLAY TYPE option specified with no value\n"},
    {&catia_write_options.draw_curve_type, false, 5, "DRAW CURVE DISPLAY TYPE option specified with no value\n"},
};

void parse_type(Word_list &s, const Option_row &row)
{
    const Type_option &t = type_options[row.value];
    if (t.points) take_type(s, t.field, point_type_words, std::size(point_type_words), t.missing);
    else take_type(s, t.field, line_type_words, t.line_types, t.missing);
}

Display_setting &face_ds = display_settings[DISPLAY_FACE];
Display_setting &plane_ds = display_settings[DISPLAY_PLANE];
Display_setting &wire_ds = display_settings[DISPLAY_WIREFRAME];
Display_setting &skin_ds = display_settings[DISPLAY_SKIN];
Display_setting &surf_ds = display_settings[DISPLAY_SURFACE];
Display_setting &vol_ds = display_settings[DISPLAY_VOLUME];

// The first match ends the stage.
const Option_row write_option_rows_b[] = {
    {"startpart", M::word, nullptr, 0, nullptr, parse_startpart},
    {"start-part", M::word, nullptr, 0, nullptr, parse_startpart},
    {"start_part", M::word, nullptr, 0, nullptr, parse_startpart},
    {"startpartprefix", M::word, nullptr, 0, nullptr, parse_startpartprefix},
    {"start-part-prefix", M::word, nullptr, 0, nullptr, parse_startpartprefix},
    {"start_part_prefix", M::word, nullptr, 0, nullptr, parse_startpartprefix},
    {"tarnwick_min", M::word, &wo.tarnwick_min, 1, nullptr, parse_tarnwick_min},
    {"solide", M::word, &wo.solide, SOLIDE_ON, nullptr, parse_solide},
    {"solidv", M::word, &wo.solide, SOLIDV_ON, nullptr, parse_solide},
    {"solidm", M::word, &wo.solidm, 1, nullptr, nullptr},
    {"version", M::word, nullptr, 0, nullptr, parse_version},
    {"override_colour", M::word, &wo.colour_table, 1, nullptr, nullptr},
    {"override_colours", M::word, &wo.colour_table, 1, nullptr, nullptr},
    {"overide_colour", M::word, &wo.colour_table, 1, nullptr, nullptr},
    {"overide_colours", M::word, &wo.colour_table, 1, nullptr, nullptr},
    {"use_default_colours", M::word, &wo.default_colour, 1, nullptr, nullptr},
    {"use_default_colour", M::word, &wo.default_colour, 1, nullptr, nullptr},
    {"use_default_ditto_colours", M::word, &wo.default_colour, 2, nullptr, nullptr},
    {"use_default_ditto_colour", M::word, &wo.default_colour, 2, nullptr, nullptr},
    {"nurbs", M::word, &wo.nurbs, 1, nullptr, nullptr},
    {"tmp_files", M::word, &wo.tmp_files, 1, nullptr, nullptr},
    {"no_sigtrp", M::word, &wo.no_sigtrp, 1, nullptr, nullptr},
    {"create_edge_curves", M::word, &wo.create_edge_curves, 1, nullptr, nullptr},
    {"simplify", M::word, &wo.simplify, 1, nullptr, parse_simplify},
    {"vol_ids", M::word, &vol_ds.ids_shown, 1, nullptr, nullptr},
    {"skin_ids", M::word, nullptr, DISPLAY_SKIN, nullptr, toggle_ids},
    {"fac_ids", M::word, &face_ds.ids_shown, 1, nullptr, nullptr},
    {"face_ids", M::word, &face_ds.ids_shown, 1, nullptr, nullptr},
    {"face_colours", M::word, &wo.face_colours, 1, nullptr, nullptr},
    {"solid_colours", M::word, &wo.face_colours, 0, nullptr, nullptr},
    {"solid_colour", M::word, &wo.face_colours, 0, nullptr, nullptr},
    {"session", M::word, &wo.file_type, CATIA_FILE_SESSION, nullptr, parse_session},
    {"export", M::word, &wo.file_type, CATIA_FILE_EXPORT, nullptr, set_export},
    {"export_header", M::word, &wo.file_type, CATIA_FILE_EXPORT, nullptr, parse_export_header},
    {"plane_ids", M::word, &plane_ds.ids_shown, 1, nullptr, nullptr},
    {"plane_boundary", M::word, nullptr, DISPLAY_PLANE, nullptr, parse_boundary},
    {"surface_boundary", M::word, nullptr, DISPLAY_SURFACE, nullptr, parse_boundary},
    {"surface_boundary_pick", M::word, &surf_ds.boundary_pick, 1, nullptr, nullptr},
    {"surface_isoparms", M::word, nullptr, DISPLAY_SURFACE, nullptr, parse_isoparm_type},
    {"surface_isoparms_nopick", M::word, &surf_ds.isoparm_pick, 0, nullptr, nullptr},
    {"surface_isoparms_nu", M::word, nullptr, DISPLAY_SURFACE, nullptr, parse_isoparms_u},
    {"surface_isoparms_nv", M::word, nullptr, DISPLAY_SURFACE, nullptr, parse_isoparms_v},
    {"face_boundary", M::word, nullptr, DISPLAY_FACE, nullptr, parse_boundary},
    {"face_boundary_pick", M::word, &face_ds.boundary_pick, 1, nullptr, nullptr},
    {"face_isoparms", M::word, nullptr, DISPLAY_FACE, nullptr, parse_isoparm_type},
    {"face_isoparms_nopick", M::word, &face_ds.isoparm_pick, 0, nullptr, nullptr},
    {"face_isoparms_nu", M::word, nullptr, DISPLAY_FACE, nullptr, parse_isoparms_u},
    {"face_isoparms_nv", M::word, nullptr, DISPLAY_FACE, nullptr, parse_isoparms_v},
    {"point_ids", M::word, &wire_ds.ids_shown, 1, nullptr, nullptr},
    {"point_type", M::word, nullptr, 0, nullptr, parse_type},
    {"line_type", M::word, nullptr, 1, nullptr, parse_type},
    {"curve_type", M::word, nullptr, 2, nullptr, parse_type},
    {"thickness", M::word, nullptr, 0, nullptr, parse_thickness},
    {"draw_point_type", M::word, nullptr, 3, nullptr, parse_type},
    {"draw_line_type", M::word, nullptr, 4, nullptr, parse_type},
    {"draw_curve_type", M::word, nullptr, 5, nullptr, parse_type},
    {"draw_thickness", M::word, nullptr, 0, nullptr, parse_draw_thickness},
    {"catia_fonts", M::word, nullptr, 0, nullptr, parse_catia_fonts},
    {"skins", M::word, &wo.skins, 1, nullptr, nullptr},
    {"skin", M::word, &wo.skins, 1, nullptr, nullptr},
    {"noskins", M::word, &wo.skins, 0, nullptr, nullptr},
    {"no_skins", M::word, &wo.skins, 0, nullptr, nullptr},
    {"noskin", M::word, &wo.skins, 0, nullptr, nullptr},
    {"no_skin", M::word, &wo.skins, 0, nullptr, nullptr},
    {"mask_face_surfaces", M::word, &face_ds.surfaces_masked, 1, nullptr, nullptr},
    {"dont_mask_face_surfaces", M::word, &face_ds.surfaces_masked, 0, nullptr, nullptr},
    {"shade_faces", M::word, &face_ds.shaded, 1, nullptr, nullptr},
    {"shadefaces", M::word, &face_ds.shaded, 1, nullptr, nullptr},
    {"shade_vol", M::word, nullptr, DISPLAY_VOLUME, nullptr, toggle_shaded},
    {"shadevol", M::word, nullptr, DISPLAY_VOLUME, nullptr, toggle_shaded},
    {"shade_skin", M::word, nullptr, DISPLAY_SKIN, nullptr, toggle_shaded},
    {"shadeskin", M::word, nullptr, DISPLAY_SKIN, nullptr, toggle_shaded},
    {"shade_surf", M::word, nullptr, DISPLAY_SURFACE, nullptr, toggle_shaded},
    {"shadesurf", M::word, nullptr, DISPLAY_SURFACE, nullptr, toggle_shaded},
    {"no_plane_create", M::word, &wo.plane_create, 0, nullptr, nullptr},
    {"vol_edge", M::word, nullptr, DISPLAY_VOLUME, nullptr, parse_edge},
    {"vol_edge_nopick", M::word, &vol_ds.edge_pick, 0, nullptr, nullptr},
    {"vol_isoparms", M::word, nullptr, DISPLAY_VOLUME, nullptr, parse_isoparm_type},
    {"vol_isoparms_pick", M::word, &vol_ds.isoparm_pick, 1, nullptr, nullptr},
    {"vol_isoparms_nu", M::word, nullptr, DISPLAY_VOLUME, nullptr, parse_isoparms_u},
    {"vol_isoparms_nv", M::word, nullptr, DISPLAY_VOLUME, nullptr, parse_isoparms_v},
    {"skin_boundary", M::word, nullptr, DISPLAY_SKIN, nullptr, parse_boundary},
    {"skin_boundary_pick", M::word, &skin_ds.boundary_pick, 1, nullptr, nullptr},
    {"skin_edge", M::word, nullptr, DISPLAY_SKIN, nullptr, parse_edge},
    {"skin_edge_pick", M::word, &skin_ds.edge_pick, 1, nullptr, nullptr},
    {"skin_isoparms", M::word, nullptr, DISPLAY_SKIN, nullptr, parse_isoparm_type},
    {"skin_isoparms_nopick", M::word, &skin_ds.isoparm_pick, 0, nullptr, nullptr},
    {"skin_isoparms_nv", M::word, nullptr, DISPLAY_SKIN, nullptr, parse_isoparms_v},
    {"skin_isoparms_nu", M::word, nullptr, DISPLAY_SKIN, nullptr, parse_isoparms_u},
    {"ps_assy", M::word, &wo.file_type, CATIA_FILE_PS_ASSY, nullptr, nullptr},
    {"tidy", M::word, nullptr, 1, nullptr, set_for_sessions},
    {"leaf_nodes", M::word, nullptr, 2, nullptr, set_for_sessions},
    {"pcurve_to_arc", M::word, nullptr, 0, nullptr, parse_pcurve_to_arc},
    {"ident_curve_tol", M::word, nullptr, 0, nullptr, parse_ident_curve_tol},
    {"catia_fillet", M::word, &wo.catia_fillet, 1, nullptr, parse_catia_fillet},
    {"cat_fillet", M::word, &wo.catia_fillet, 1, nullptr, parse_catia_fillet},
    {"trim_face_surfs", M::word, &wo.trim_face_surfs, 1, nullptr, nullptr},
    {"no_trim_face_surfs", M::word, &wo.trim_face_surfs, 0, nullptr, nullptr},
    {"split_brep", M::word, &wo.split_brep, 1, nullptr, nullptr},
    {"sew_check", M::word, &wo.sew_check, 1, nullptr, parse_sew_check},
    {"use_tag", M::word, &wo.tag_names, 1, nullptr, set_use_tag},
    {"no_use_tag", M::word, &wo.tag_names, 0, nullptr, nullptr},
    {"nsmooth", M::word, &wo.nsmooth, 1, nullptr, nullptr},
    {"no_nsmooth", M::word, &wo.nsmooth, 0, nullptr, nullptr},
    {"no_routed", M::word, &wo.routed, 0, nullptr, nullptr},
    {"no_routed_inner_radius", M::word, &wo.routed, 1, nullptr, nullptr},
    {"routed", M::word, &wo.routed, 2, nullptr, nullptr},
    {"no_conic_edges", M::word, &wo.conic_edges, 0, nullptr, nullptr},
    {"conic_centers", M::word, &wo.conic_centers, 254, nullptr, parse_conic_centers},
    {"gvp", M::word, &wo.gvp, 1, nullptr, nullptr},
    {"no_facet_colour", M::word, &wo.facet_colour, 0, nullptr, nullptr},
    {"no_draw_symbols", M::word, &wo.draw_symbols, 0, nullptr, nullptr},
    {"draw_symbols", M::word, &wo.draw_symbols, 1, nullptr, nullptr},
    {"draw_symbol_texts", M::word, &wo.draw_symbols, 2, nullptr, nullptr},
    {"draw_layer", M::word, &wo.draw_layer, 9, nullptr, parse_draw_layer},
    {"draw_lines", M::word, &wo.draw_lines, 1, nullptr, nullptr},
    {"draw_2d_lines", M::word, &wo.draw_lines, 2, nullptr, nullptr},
    {"draw_wr_0_360", M::word, &wo.draw_wr, 1, nullptr, nullptr},
    {"draw_nfigs", M::word, &wo.draw_nfigs, 1, nullptr, nullptr},
    {"draw_wr_90_90", M::word, &wo.draw_wr, 2, nullptr, nullptr},
    {"draw_wr_geo", M::lower_word, &wo.draw_wr, 3, nullptr, nullptr},
    {"DRAW_WR_geo", M::lower_word, &wo.draw_wr, 3, nullptr, nullptr},
    {"draw_model_text", M::word, &wo.draw_model_text, 1, nullptr, nullptr},
    {"ignore_model_text", M::word, &wo.ignore_model_text, 1, nullptr, nullptr},
    {"dont_draw_model_text", M::word, &wo.draw_model_text, 0, nullptr, nullptr},
    {"hesk_options", M::word, &wo.hesk_options, 1, nullptr, parse_hesk_options},
    {"noshow_ents", M::word, nullptr, 0, nullptr, parse_noshow_ents},
};

// One stage at position j: the position after it (the value word it took,
// or j); *taken becomes true when one of its rows took the word.
template <size_t N> int apply_stage(int count, char **words, int j, const Option_row (&rows)[N], bool *taken)
{
    Word_list s{count, words, j};
    if (apply_option_rows(s, rows, static_cast<int>(N))) *taken = true;
    return s.i;
}

}  // namespace

namespace danisk {

void parse_options(int count, char **words)
{
    if (!words || count <= 0) return;
    for (int i = 0; i < count; ++i) {
        if (!words[i]) continue;
        // The words after the fixed arguments are paths and titles, never
        // options (a title "export" does not switch export mode).
        if (option_word_is_fixed_argument(words[i])) {
            const int first = i;
            if (i + 1 < count) ++i;
            settle_option_refusal(Word_list{count, words, i}, first, true);
            continue;
        }
        // A stage that takes a value moves j to it; that word is a value and
        // is not offered to the later stages as a keyword. A word no stage
        // took is parsed as a keyword in its own turn.
        bool taken = false;
        int j = parse_core_keyword(count, words, i, &taken);
        if (j == i && parse_progress_keyword(words[j])) taken = true;
        if (j == i) {
            Word_list s{count, words, j};
            if (apply_rerere_read_option(s)) taken = true;
            j = s.i;
        }
        if (j == i) {
            Word_list s{count, words, j};
            if (apply_solid_facet_option(s)) taken = true;
            j = s.i;
        }
        if (j == i) j = apply_stage(count, words, j, write_option_rows_a, &taken);
        if (j == i) j = apply_stage(count, words, j, write_option_rows_b, &taken);
        if (j == i && parse_progress_keyword(words[j])) taken = true;
        settle_option_refusal(Word_list{count, words, j}, i, taken);
        i = j;
    }
    finish_option_refusals(words);
}

Danisk_state danisk_state;

void reset_danisk_state(void)
{
    free_config_words(danisk_state.run_word_count, danisk_state.run_words);
    danisk_state = Danisk_state{};
}

namespace {
[[maybe_unused]] const int danisk_state_registered = register_layer_reset(RUN_LAYER_PROGRAM, reset_danisk_state);
}  // namespace

int init_options(int argc, char **argv)
{
    // The argument scan may have switched the progress bar on already; the
    // reset of the core options must not lose that.
    int bar_state = progress_bar_state;
    set_core_option_defaults();
    progress_bar_state = bar_state;

    set_rerere_read_option_defaults();
    set_catia_write_option_defaults();
    // The words of an earlier option stage in this run (a test may run it
    // twice) are not kept.
    free_config_words(run_word_count, run_words);
    run_words = nullptr;
    run_word_count = 0;

    translator_options.merge_sewn_edges = 0;
    gco_progress_globals.read_ents = 0;
    gco_progress_globals.write_ents = 0;
    rerere_read_options.read_names = 1;
    catia_write_options.tag_names = 1;
    read_progress_environment();

    int result = 0;
    if (argc > 6 && argv) {
        if (build_option_words(argc, argv, run_word_count, run_words) != 0) {
            run_words = nullptr;
            run_word_count = 0;
            return -1;
        }
        parse_options(run_word_count, run_words);
    } else {
        print_usage();
        result = 1;
    }

    if (rerere_read_options.read_names == 0) catia_write_options.tag_names = 0;
    catia_write_options.raw_data_lines = rerere_read_options.mc_to_lin;
    // danisk never builds a group hierarchy, whatever the words say.
    translator_options.groups = 0;
    return result;
}

}  // namespace danisk
