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
#include <initializer_list>
#include <iterator>

#include "catia4/write/catia_write.h"
#include "catia4/write/write_options.h"
#include "platform/platform.h"
#include "rerere/read/read_options.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/program_options.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

namespace {

// ---- the words of the run -------------------------------------------------------------
// Text options keep pointers into this list, so it lives until the next
// option stage (the end of the run).
char **run_words = nullptr;
int run_word_count = 0;

// One stage's view of the list: the word at position j and the one after it.
struct Stage_words {
    int count;
    char **words;
    int j;
};

const char *word_at(const Stage_words &s) { return s.words[s.j]; }

// The next word, or null at the end of the list.
const char *next_word(const Stage_words &s) { return s.j + 1 < s.count ? s.words[s.j + 1] : nullptr; }

// The next word becomes the stage's position: it is a value, not a keyword.
void take_next(Stage_words &s) { ++s.j; }

bool is(const char *w, const char *kw) { return option_word_is(w, kw); }

bool is_any(const char *w, std::initializer_list<const char *> keywords)
{
    for (const char *kw : keywords)
        if (is(w, kw)) return true;
    return false;
}

// ---- numbers ------------------------------------------------------------------------------
// Values are read with the decimal conversions: the leading number of the
// word ("12mm" is 12), 0 for a word that holds none.

double number_of(const char *w)
{
    char *end = nullptr;
    double v = std::strtod(w, &end);
    return (end == w || !std::isfinite(v)) ? 0.0 : v;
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

// The whole word as an int; false for anything else.
bool whole_int(const char *w, int *v)
{
    if (!*w) return false;
    char *end = nullptr;
    long n = std::strtol(w, &end, 10);
    if (*end != '\0' || n > 2147483647L || n < -2147483647L) return false;
    *v = static_cast<int>(n);
    return true;
}

// Tenths of a millimetre from a thickness in millimetres; fallback outside
// 1 to most tenths.
int tenths_of(const char *w, int most, int fallback)
{
    double tenths = 10.0 * number_of(w);
    if (tenths < 1.0 || tenths > most) return fallback;
    return static_cast<int>(tenths);
}

// ---- messages --------------------------------------------------------------------------------
// Messages of the write options go to the screen printer, some to standard
// output whatever the switches say.

void stdout_message(const char *text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
}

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
        if (is(w, table[k].name)) return table[k].code;
    return -2;
}

// ---- value rows -------------------------------------------------------------------------------

// A tolerance that is taken only when it is above 0; invalid and missing
// values are reported through report. True when taken.
bool take_positive(Stage_words &s, double *field, const char *invalid, const char *missing,
                   void (*report)(const char *))
{
    const char *v = next_word(s);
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
    take_next(s);
    return true;
}

// A tolerance taken when it is not 0: the value when above 0, else
// otherwise. The value 0 and a missing word are reported on the screen.
void take_non_zero(Stage_words &s, double *field, double otherwise, const char *invalid, const char *missing_head)
{
    const char *v = next_word(s);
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
    take_next(s);
}

// A word kept as it stands (a file name, a header text); missing is
// reported on the screen when not null.
void take_word(Stage_words &s, const char **field, const char *missing)
{
    const char *v = next_word(s);
    if (!v) {
        if (missing) screen_message(missing);
        return;
    }
    *field = v;
    take_next(s);
}

// A boundary or edge display: visible and solid first; off hides it, a line
// type word gives the type.
void take_visibility(Stage_words &s, int *visible, int *type)
{
    *visible = 1;
    *type = 0;
    int code = code_of(next_word(s), boundary_words);
    if (code == -2) return;
    take_next(s);
    if (code == BOUNDARY_OFF) *visible = 0;
    else *type = code;
}

// A line or point type from a word of table (its first n names).
template <size_t N>
void take_type(Stage_words &s, int *type, const Named_code (&table)[N], size_t n, const char *missing)
{
    const char *v = next_word(s);
    if (!v) {
        screen_message(missing);
        return;
    }
    int code = code_of(v, table, n);
    if (code == -2) return;
    *type = code;
    take_next(s);
}

// A count of isoparms: 1 outside 0 to 99.
void take_isoparm_count(Stage_words &s, int *count, const char *missing)
{
    const char *v = next_word(s);
    if (!v) {
        screen_message(missing);
        return;
    }
    int n = int_of(v);
    *count = (n < 0 || n > 99) ? 1 : n;
    take_next(s);
}

// ---- stage 3: RERERE read options ---------------------------------------------------------------

// A read tolerance: taken when the next word's value is above 0, silently
// ignored otherwise.
void take_read_tolerance(Stage_words &s, double *field)
{
    const char *v = next_word(s);
    if (v && number_of(v) > 0.0) {
        *field = number_of(v);
        take_next(s);
    }
}

void set_raw_data_conversion(int bsp, int lin, int cst)
{
    rerere_read_options.mc_to_bsp = bsp;
    rerere_read_options.mc_to_lin = lin;
    rerere_read_options.mc_to_cst = cst;
}

int parse_read_options(int count, char **words, int j)
{
    Rerere_read_options &o = rerere_read_options;
    Stage_words s{count, words, j};
    const char *w = word_at(s);
    // Tested in this order: a word that begins with an earlier prefix is
    // taken by it.
    if (is(w, "icem_tol")) take_read_tolerance(s, &o.icem_tol);
    else if (is(w, "icem_tight_tol")) take_read_tolerance(s, &o.icem_tight_tol);
    else if (is(w, "mc_to_bsp")) set_raw_data_conversion(MC_TO_BSP_ON, 0, 0);
    else if (is(w, "mc_to_lin")) set_raw_data_conversion(0, MC_TO_LIN_ON, 0);
    else if (is(w, "mc_to_cst")) set_raw_data_conversion(0, 0, MC_TO_CST_ON);
    else if (is(w, "break_shells")) o.break_shells = 1;
    else if (is(w, "sew_tol")) take_read_tolerance(s, &o.sew_tol);
    else if (is(w, "read_names")) o.read_names = 1;
    else if (is(w, "no_read_names")) o.read_names = 0;
    else if (is(w, "auto_face")) o.auto_face = 1;
    else if (is(w, "no_auto_face")) o.auto_face = 0;
    else if (is(w, "sew_shells")) o.sew_shells = 1;
    else if (is(w, "no_sew_shells")) o.sew_shells = 0;
    else if (option_word_begins(w, "read_material")) o.read_material = 1;
    else if (option_word_begins(w, "dont_read_material")) o.read_material = 0;
    else if (option_word_begins(w, "merge_common_edges")) o.split_face = 2;
    else if (option_word_begins(w, "split_face")) o.split_face = 1;
    else if (option_word_begins(w, "no_split_face")) o.split_face = 0;
    else if (is(w, "read_variants")) o.read_variants = 1;
    else if (is(w, "reference_only")) o.reference_only = 1;
    return s.j;
}

// ---- stage 4: CATIA V4 write options, first group -------------------------------------------------

void parse_catiav3(void)
{
    Catia_write_options &o = catia_write_options;
    o.catiav3 = CATIAV3_ON;
    if (entmask[MASK_DRAFT] != -1)
        screen_message("Incompatable arguments DRAFT and V3 used. Drawings will not be translated.\n");
    if (o.solide) {
        o.solide = 0;
        screen_message("Incompatable arguments SOLIDE and V3 used. Solide will not be created.\n");
    }
}

void parse_surfopt(Stage_words &s)
{
    Catia_write_options &o = catia_write_options;
    const char *v = next_word(s);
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
    o.surfopt = 1;
    o.surfopt_tol = value > 0.0 ? value : -1.0;
    take_next(s);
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
    if (is(w, "mm")) return MDIM_UNIT_MM;
    if (is(w, "inch")) return MDIM_UNIT_INCH;
    return 0;
}

void parse_model_dimension(Stage_words &s)
{
    Catia_write_options &o = catia_write_options;
    if (!take_positive(s, &o.mdim_value, "Invalid MODEL_DIMENSION value supplied\n",
                       "MODEL_DIMENSION option specified with no dimension value\n", screen_message))
        return;
    o.mdim = MDIM_ON;
    // The unit follows as a word of its own, or stands in the value itself
    // when that is the last word.
    if (const char *unit_word = next_word(s)) {
        if (int unit = unit_of(unit_word, false)) {
            o.mdim_unit = unit;
            take_next(s);
        }
    } else if (int unit = unit_of(word_at(s), true)) {
        o.mdim_unit = unit;
    }
}

int parse_write_options_a(int count, char **words, int j)
{
    Catia_write_options &o = catia_write_options;
    Stage_words s{count, words, j};
    const char *w = word_at(s);
    if (is_any(w, {"force", "force_cont"})) {
        o.force_cont = 1;
    } else if (is(w, "noforce")) {
        o.force_cont = 0;
    } else if (is_any(w, {"soltol", "sol_tol", "facet_tol"})) {
        take_positive(s, &o.soltol, "Invalid SOLTOL supplied\n", "SOLTOL option specified with no tolerance value\n",
                      stdout_message);
    } else if (is_any(w, {"edgetol", "curve_tol", "curvetol", "edge_tol"})) {
        take_positive(s, &o.edge_tol, "Invalid EDGE_TOL supplied\n",
                      "EDGETOL option specified with no tolerance value\n", stdout_message);
    } else if (is_any(w, {"soldiags", "soldiag"})) {
        o.soldiags = 1;
    } else if (is(w, "debug_level")) {
        if (const char *v = next_word(s)) {
            int level = int_of(v);
            o.debug_level = level ? level : 1;
            take_next(s);
        } else {
            screen_message("DEBUG_LEVEL option specified with no value\n");
        }
    } else if (is(w, "mvs")) {
        o.mvs = 1;
        o.file_type = CATIA_FILE_MODEL;
    } else if (is_any(w, {"catiav3", "catia_v3", "v3"})) {
        parse_catiav3();
    } else if (is(w, "surfopt")) {
        parse_surfopt(s);
    } else if (is_any(w, {"maxtol", "max_tol"})) {
        if (take_positive(s, &o.maxtol_value, "Invalid MAXTOL tolerance value supplied\n",
                          "MAXTOL option specified with no tolerance value\n", screen_message))
            o.maxtol = MAXTOL_ON;
    } else if (is_any(w, {"model_dimension", "modeldimension", "mdim"})) {
        parse_model_dimension(s);
    }
    return s.j;
}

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

void parse_startpart(Stage_words &s)
{
    const char *v = next_word(s);
    if (!v) {
        screen_message("STARTPART option specified with no filename\n");
        return;
    }
    if (!plat_path_exists(v)) {
        print_screen_message("Error STARTPART %s doesn't exist\n", v);
        print_progress_error("Error STARTPART %s doesn't exist\n", v);
        return;
    }
    if (!file_exists(v)) {
        print_screen_message("Error User cannot read STARTPART %s\n", v);
        print_progress_error("Error User cannot read STARTPART %s\n", v);
        return;
    }
    switch (int result = stp_open(v)) {
    case STARTPART_VALID:
        if (copy_startpart_text(catia_write_options.startpart, v, "startpart")) take_next(s);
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
    default:
        (void)result;
        print_screen_message("\nError reading STARTPART %s\n", v);
        break;
    }
}

void parse_session(Stage_words &s)
{
    Catia_write_options &o = catia_write_options;
    o.file_type = CATIA_FILE_SESSION;
    o.session_dsname = nullptr;
    o.mvs = 0;
    const char *v = next_word(s);
    if (v && check_dir_path(v)) {
        o.session_dsname = v;
        take_next(s);
    }
}

void parse_solide(int value, const char *incompatible)
{
    Catia_write_options &o = catia_write_options;
    o.solide = value;
    if (o.catiav3) {
        o.solide = 0;
        screen_message(incompatible);
        screen_message("Solide will not be created.\n");
    }
}

void parse_hesk_options(Stage_words &s)
{
    Catia_write_options &o = catia_write_options;
    o.hesk_options = 1;
    o.draw_model_text = 1;
    o.draw_nfigs = 1;
    o.draw_wr = 3;
    o.draw_lines = 2;
    o.draw_layer = 9;
    o.draw_symbols = 1;
    o.colour_table = 1;
    entmask[MASK_DRAFT] = 2;
    const char *v = next_word(s);
    if (v && file_exists(v)) {
        o.catia_fonts = v;
        take_next(s);
    }
}

// A layer word: true with the layer when it is an int the caller accepts.
bool layer_word(const char *v, int *layer) { return v && whole_int(v, layer); }

// Stage B's display rows, one kind at a time.
bool parse_display_option(Stage_words &s)
{
    Display_setting &face = display_settings[DISPLAY_FACE];
    Display_setting &plane = display_settings[DISPLAY_PLANE];
    Display_setting &wire = display_settings[DISPLAY_WIREFRAME];
    Display_setting &skin = display_settings[DISPLAY_SKIN];
    Display_setting &surf = display_settings[DISPLAY_SURFACE];
    Display_setting &vol = display_settings[DISPLAY_VOLUME];
    const size_t four_types = 4;
    const size_t five_types = 5;
    const char *w = word_at(s);

    if (is(w, "vol_ids")) vol.ids_shown = 1;
    else if (is(w, "skin_ids")) skin.ids_shown = !skin.ids_shown;
    else if (is_any(w, {"fac_ids", "face_ids"})) face.ids_shown = 1;
    else if (is(w, "plane_ids")) plane.ids_shown = 1;
    else if (is(w, "plane_boundary")) take_visibility(s, &plane.boundary_visible, &plane.boundary_line_type);
    else if (is(w, "surface_boundary")) take_visibility(s, &surf.boundary_visible, &surf.boundary_line_type);
    else if (is(w, "surface_boundary_pick")) surf.boundary_pick = 1;
    else if (is(w, "surface_isoparms"))
        take_type(s, &surf.isoparm_line_type, line_type_words, four_types,
                  "SURFACE ISOPARM DISPLAY TYPE option specified with no value\n");
    else if (is(w, "surface_isoparms_nopick")) surf.isoparm_pick = 0;
    else if (is(w, "surface_isoparms_nu"))
        take_isoparm_count(s, &surf.isoparms_u, "SURFACE ISOPARM NU option specified with no value\n");
    else if (is(w, "surface_isoparms_nv"))
        take_isoparm_count(s, &surf.isoparms_v, "SURFACE ISOPARM NV option specified with no value\n");
    else if (is(w, "face_boundary")) take_visibility(s, &face.boundary_visible, &face.boundary_line_type);
    else if (is(w, "face_boundary_pick")) face.boundary_pick = 1;
    else if (is(w, "face_isoparms")) {
        face.isoparm_line_type = 0;
        take_type(s, &face.isoparm_line_type, line_type_words, four_types,
                  "FACE ISOPARM DISPLAY TYPE option specified with no value\n");
    } else if (is(w, "face_isoparms_nopick")) face.isoparm_pick = 0;
    else if (is(w, "face_isoparms_nu"))
        take_isoparm_count(s, &face.isoparms_u, "FACE ISOPARM NU option specified with no value\n");
    else if (is(w, "face_isoparms_nv"))
        take_isoparm_count(s, &face.isoparms_v, "FACE ISOPARM NV option specified with no value\n");
    else if (is(w, "point_ids")) wire.ids_shown = 1;
    else if (is(w, "point_type"))
        take_type(s, &wire.boundary_line_type, point_type_words, std::size(point_type_words),
                  "POINT DISPLAY TYPE option specified with no value\n");
    else if (is(w, "line_type"))
        take_type(s, &wire.edge_line_type, line_type_words, five_types,
                  "LINE DISPLAY TYPE option specified with no value\n");
    else if (is(w, "curve_type"))
        take_type(s, &wire.isoparm_line_type, line_type_words, five_types,
                  "CURVE DISPLAY TYPE option specified with no value\n");
    else if (is(w, "mask_face_surfaces")) face.surfaces_masked = 1;
    else if (is(w, "dont_mask_face_surfaces")) face.surfaces_masked = 0;
    else if (is_any(w, {"shade_faces", "shadefaces"})) face.shaded = 1;
    else if (is_any(w, {"shade_vol", "shadevol"})) vol.shaded = !vol.shaded;
    else if (is_any(w, {"shade_skin", "shadeskin"})) skin.shaded = !skin.shaded;
    else if (is_any(w, {"shade_surf", "shadesurf"})) surf.shaded = !surf.shaded;
    else if (is(w, "vol_edge")) take_visibility(s, &vol.edge_visible, &vol.edge_line_type);
    else if (is(w, "vol_edge_nopick")) vol.edge_pick = 0;
    else if (is(w, "vol_isoparms")) {
        vol.isoparms_visible = 1;
        vol.isoparm_line_type = 0;
        take_type(s, &vol.isoparm_line_type, line_type_words, four_types,
                  "VOL ISOPARM DISPLAY TYPE option specified with no value\n");
    } else if (is(w, "vol_isoparms_pick")) vol.isoparm_pick = 1;
    else if (is(w, "vol_isoparms_nu"))
        take_isoparm_count(s, &vol.isoparms_u, "VOL ISOPARM NU option specified with no value\n");
    else if (is(w, "vol_isoparms_nv"))
        take_isoparm_count(s, &vol.isoparms_v, "VOL ISOPARM NV option specified with no value\n");
    else if (is(w, "skin_boundary")) take_visibility(s, &skin.boundary_visible, &skin.boundary_line_type);
    else if (is(w, "skin_boundary_pick")) skin.boundary_pick = 1;
    else if (is(w, "skin_edge")) take_visibility(s, &skin.edge_visible, &skin.edge_line_type);
    else if (is(w, "skin_edge_pick")) skin.edge_pick = 1;
    else if (is(w, "skin_isoparms")) {
        skin.isoparm_line_type = 0;
        take_type(s, &skin.isoparm_line_type, line_type_words, four_types,
                  "SKIN ISOPARM DISPLAY TYPE option specified with no value\n");
    } else if (is(w, "skin_isoparms_nopick")) skin.isoparm_pick = 0;
    else if (is(w, "skin_isoparms_nv"))
        take_isoparm_count(s, &skin.isoparms_v, "SKIN ISOPARM NV option specified with no value\n");
    else if (is(w, "skin_isoparms_nu"))
        take_isoparm_count(s, &skin.isoparms_u, "SKIN ISOPARM NU option specified with no value\n");
    else return false;
    return true;
}

// Stage B's drawing rows.
bool parse_drawing_option(Stage_words &s)
{
    Catia_write_options &o = catia_write_options;
    const char *w = word_at(s);
    const size_t five_types = 5;
    if (is(w, "draw_point_type"))
        take_type(s, &o.draw_point_type, point_type_words, std::size(point_type_words),
                  "DRAW POINT DISPLAY TYPE option specified with no value\n");
    else if (is(w, "draw_line_type"))
        take_type(s, &o.draw_line_type, line_type_words, five_types,
                  "DRAW LINE DISPLAY TYPE option specified with no value\n");
    else if (is(w, "draw_curve_type"))
        take_type(s, &o.draw_curve_type, line_type_words, five_types,
                  "DRAW CURVE DISPLAY TYPE option specified with no value\n");
    else if (is(w, "draw_thickness")) {
        if (const char *v = next_word(s)) {
            o.draw_thickness = tenths_of(v, 32, 2);
            take_next(s);
        }
    } else if (is(w, "no_draw_symbols")) o.draw_symbols = 0;
    else if (is(w, "draw_symbols")) o.draw_symbols = 1;
    else if (is(w, "draw_symbol_texts")) o.draw_symbols = 2;
    else if (is(w, "draw_layer")) {
        o.draw_layer = 9;
        int layer = 0;
        const char *v = next_word(s);
        if (v && (std::strcmp(v, "0") == 0 || (layer_word(v, &layer) && layer != 0))) {
            o.draw_layer = layer;
            take_next(s);
        }
    } else if (is(w, "draw_lines")) o.draw_lines = 1;
    else if (is(w, "draw_2d_lines")) o.draw_lines = 2;
    else if (is(w, "draw_wr_0_360")) o.draw_wr = 1;
    else if (is(w, "draw_nfigs")) o.draw_nfigs = 1;
    else if (is(w, "draw_wr_90_90")) o.draw_wr = 2;
    else if (std::strcmp(w, "draw_wr_geo") == 0 || std::strcmp(w, "DRAW_WR_geo") == 0) o.draw_wr = 3;
    else if (is(w, "draw_model_text")) o.draw_model_text = 1;
    else if (is(w, "ignore_model_text")) o.ignore_model_text = 1;
    else if (is(w, "dont_draw_model_text")) o.draw_model_text = 0;
    else if (is(w, "hesk_options")) parse_hesk_options(s);
    else if (is(w, "noshow_ents")) take_word(s, &o.noshow_ents, nullptr);
    else return false;
    return true;
}

int parse_write_options_b(int count, char **words, int j)
{
    Catia_write_options &o = catia_write_options;
    Stage_words s{count, words, j};
    const char *w = word_at(s);
    // The first match ends the stage.
    if (is_any(w, {"startpart", "start-part", "start_part"})) {
        parse_startpart(s);
    } else if (is_any(w, {"startpartprefix", "start-part-prefix", "start_part_prefix"})) {
        const char *v = next_word(s);
        if (!v) screen_message("STARTPART option specified with no filename\n");
        else if (copy_startpart_text(o.startpartprefix, v, "startpartprefix")) take_next(s);
    } else if (is(w, "tarnwick_min")) {
        o.tarnwick_min = 1;
        if (const char *v = next_word(s)) {
            if (number_of(v) > 0.0) {
                o.tarnwick_min_width = number_of(v);
                take_next(s);
            } else {
                o.tarnwick_min = 0;
            }
        }
    } else if (is(w, "solide")) {
        parse_solide(SOLIDE_ON, "Incompatable arguments SOLIDE and V3 used.\n");
    } else if (is(w, "solidv")) {
        parse_solide(SOLIDV_ON, "Incompatable arguments SOLIDV and V3 used.\n");
    } else if (is(w, "solidm")) {
        o.solidm = 1;
    } else if (is(w, "version")) {
        // A release such as "4.1": three characters and above 1.5.
        const char *v = next_word(s);
        o.version = nullptr;
        if (v && std::strlen(v) == 3 && number_of(v) > 1.5) {
            o.version = v;
            take_next(s);
        }
    } else if (is_any(w, {"override_colour", "override_colours", "overide_colour", "overide_colours"})) {
        o.colour_table = 1;
    } else if (is_any(w, {"use_default_colours", "use_default_colour"})) {
        o.default_colour = 1;
    } else if (is_any(w, {"use_default_ditto_colours", "use_default_ditto_colour"})) {
        o.default_colour = 2;
    } else if (is(w, "nurbs")) {
        o.nurbs = 1;
    } else if (is(w, "tmp_files")) {
        o.tmp_files = 1;
    } else if (is(w, "no_sigtrp")) {
        o.no_sigtrp = 1;
    } else if (is(w, "create_edge_curves")) {
        o.create_edge_curves = 1;
    } else if (is(w, "simplify")) {
        o.simplify = 1;
        take_positive(s, &o.simplify_tol, nullptr, nullptr, screen_message);
    } else if (is(w, "face_colours")) {
        o.face_colours = 1;
    } else if (is_any(w, {"solid_colours", "solid_colour"})) {
        o.face_colours = 0;
    } else if (is(w, "session")) {
        parse_session(s);
    } else if (is(w, "export")) {
        o.file_type = CATIA_FILE_EXPORT;
        o.mvs = 0;
    } else if (is(w, "export_header")) {
        o.file_type = CATIA_FILE_EXPORT;
        o.mvs = 0;
        take_word(s, &o.export_header, nullptr);
    } else if (parse_display_option(s)) {
    } else if (is(w, "thickness")) {
        if (const char *v = next_word(s)) {
            o.thickness = tenths_of(v, 60, 2);
            take_next(s);
        }
    } else if (is(w, "catia_fonts")) {
        take_word(s, &o.catia_fonts, "  No font file given\n");
    } else if (is_any(w, {"skins", "skin"})) {
        o.skins = 1;
    } else if (is_any(w, {"noskins", "no_skins", "noskin", "no_skin"})) {
        o.skins = 0;
    } else if (is(w, "no_plane_create")) {
        o.plane_create = 0;
    } else if (is(w, "ps_assy")) {
        o.file_type = CATIA_FILE_PS_ASSY;
    } else if (is(w, "tidy")) {
        if (o.file_type == CATIA_FILE_SESSION || o.file_type == CATIA_FILE_PS_ASSY) o.tidy = 1;
    } else if (is(w, "leaf_nodes")) {
        if (o.file_type == CATIA_FILE_SESSION || o.file_type == CATIA_FILE_PS_ASSY) o.leaf_nodes = 1;
    } else if (is(w, "pcurve_to_arc")) {
        take_non_zero(s, &o.pcurve_to_arc, 0.0001, "Invalid PCURVE_TO_ARC tolerance supplied\n",
                      "PCURVE_TO_ARC option specified with no tolerance ");
    } else if (is(w, "ident_curve_tol")) {
        take_non_zero(s, &o.ident_curve_tol, -1.0, "Invalid IDENT_CURVE_TOL tolerance supplied\n",
                      "IDENT_CURVE_TOL option specified with no tolerance ");
    } else if (is_any(w, {"catia_fillet", "cat_fillet"})) {
        o.catia_fillet = 1;
        o.catia_fillet_tol = -1.0;
        const char *v = next_word(s);
        if (v && number_of(v) == 0.0) screen_message("Invalid CATIA_FILLET tolerance supplied\n");
        take_positive(s, &o.catia_fillet_tol, nullptr, nullptr, screen_message);
    } else if (is(w, "trim_face_surfs")) {
        o.trim_face_surfs = 1;
    } else if (is(w, "no_trim_face_surfs")) {
        o.trim_face_surfs = 0;
    } else if (is(w, "split_brep")) {
        o.split_brep = 1;
    } else if (is(w, "sew_check")) {
        o.sew_check = 1;
        o.sew_check_tol = 0.0;
        if (take_positive(s, &o.sew_check_tol, nullptr, nullptr, screen_message)) o.sew_check = 2;
    } else if (is(w, "use_tag")) {
        o.tag_names = 1;
        o.tag_length = 0;
        o.tag_text[0] = '\0';
    } else if (is(w, "no_use_tag")) {
        o.tag_names = 0;
    } else if (is(w, "nsmooth")) {
        o.nsmooth = 1;
    } else if (is(w, "no_nsmooth")) {
        o.nsmooth = 0;
    } else if (is(w, "no_routed")) {
        o.routed = 0;
    } else if (is(w, "no_routed_inner_radius")) {
        o.routed = 1;
    } else if (is(w, "routed")) {
        o.routed = 2;
    } else if (is(w, "no_conic_edges")) {
        o.conic_edges = 0;
    } else if (is(w, "conic_centers")) {
        o.conic_centers = 254;
        int layer = 0;
        const char *v = next_word(s);
        if (v && (std::strcmp(v, "0") == 0 || (layer_word(v, &layer) && layer >= 1 && layer <= 254))) {
            o.conic_centers = layer;
            take_next(s);
        }
    } else if (is(w, "gvp")) {
        o.gvp = 1;
    } else if (is(w, "no_facet_colour")) {
        o.facet_colour = 0;
    } else if (parse_drawing_option(s)) {
    }
    return s.j;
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
            if (i + 1 < count) ++i;
            continue;
        }
        // A stage that takes a value moves j to it; that word is a value and
        // is not offered to the later stages as a keyword. A word no stage
        // took is parsed as a keyword in its own turn.
        int j = parse_core_keyword(count, words, i);
        if (j == i) parse_progress_keyword(words[j]);
        if (j == i) j = parse_read_options(count, words, j);
        if (j == i) j = parse_write_options_a(count, words, j);
        if (j == i) j = parse_write_options_b(count, words, j);
        if (j == i) parse_progress_keyword(words[j]);
        i = j;
    }
}

int init_options(int argc, char **argv)
{
    // The argument scan may have switched the progress bar on already; the
    // reset of the core options must not lose that.
    int bar_state = progress_bar_state;
    set_core_option_defaults();
    progress_bar_state = bar_state;

    set_rerere_read_option_defaults();
    reset_rerere_read_state();
    set_catia_write_option_defaults();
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
