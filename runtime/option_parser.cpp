// The command-line option parser: turns the word list (ks_cfile words, then
// the command line) into option values and progress switches. Three tables
// are tested on each word in turn: the general options, the progress words
// and the options of the read and write legs. Unknown words are passed over
// so that the fixed arguments can stay in the list; their value words are
// skipped so that a path is never read as an option. Later words win.
#include "runtime/options.h"
#include "runtime/program_options.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/masks.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

namespace {

// ---- the word list --------------------------------------------------------------------

struct Word_list {
    int count;
    char **words;
    int i;  // the current word; a consumed value moves it on
};

const char *current_word(const Word_list &s) { return s.words[s.i]; }

// The word after the current one, or null at the end of the list.
const char *value_word(const Word_list &s)
{
    return s.i + 1 < s.count ? s.words[s.i + 1] : nullptr;  // a null word ends the list too
}

void consume_value(Word_list &s) { ++s.i; }

// ---- word tests -------------------------------------------------------------------------
// A keyword is accepted as written (lower case) or in upper case; some rows
// accept it in lower case only, a few in any case.

char upper_char(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char lower_char(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_upper(const char *w, const char *kw, size_t n)
{
    for (size_t k = 0; k < n; ++k)
        if (w[k] != upper_char(kw[k])) return false;
    return true;
}

// w is kw, or kw in upper case.
bool is_word(const char *w, const char *kw)
{
    if (std::strcmp(w, kw) == 0) return true;
    size_t n = std::strlen(kw);
    return std::strlen(w) == n && same_upper(w, kw, n);
}

bool is_lower_word(const char *w, const char *kw) { return std::strcmp(w, kw) == 0; }

bool is_any_case(const char *w, const char *kw)
{
    for (; *w && *kw; ++w, ++kw)
        if (lower_char(*w) != lower_char(*kw)) return false;
    return *w == '\0' && *kw == '\0';
}

// w begins with stem (as written or in upper case).
bool begins(const char *w, const char *stem)
{
    size_t n = std::strlen(stem);
    if (std::strlen(w) < n) return false;
    return std::strncmp(w, stem, n) == 0 || same_upper(w, stem, n);
}

bool begins_any_case(const char *w, const char *stem)
{
    for (; *stem; ++w, ++stem)
        if (*w == '\0' || lower_char(*w) != lower_char(*stem)) return false;
    return true;
}

// w holds stem (as written or in upper case).
bool contains(const char *w, const char *stem)
{
    if (std::strstr(w, stem)) return true;
    std::string upper = stem;
    for (char &c : upper) c = upper_char(c);
    return std::strstr(w, upper.c_str()) != nullptr;
}

// ---- values -------------------------------------------------------------------------------

// The whole word as an int; false for anything else.
bool word_int(const char *w, int *v)
{
    if (!w || !*w) return false;
    errno = 0;
    char *end = nullptr;
    long n = std::strtol(w, &end, 10);
    if (errno != 0 || *end != '\0' || n < -2147483647L - 1 || n > 2147483647L) return false;
    *v = static_cast<int>(n);
    return true;
}

// The whole word as a finite number; false for anything else.
bool word_double(const char *w, double *v)
{
    if (!w || !*w) return false;
    errno = 0;
    char *end = nullptr;
    double d = std::strtod(w, &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(d)) return false;
    *v = d;
    return true;
}

// The word's number for rows that take "the value" whatever the word is:
// a word that is no number counts as 0.
int int_or_zero(const char *w)
{
    int v = 0;
    return word_int(w, &v) ? v : 0;
}

double double_or_zero(const char *w)
{
    double v = 0.0;
    return word_double(w, &v) ? v : 0.0;
}

// ---- messages -----------------------------------------------------------------------------

// The general options report to the screen (print_screen_message): the
// progress file is not open while the start-up parse runs.
// The read and write options report to the progress file when it is open;
// during the start-up parse it is not, and the screen shows them instead.
void leg_message(const char *format, ...) __attribute__((format(printf, 1, 2)));
void leg_message(const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (progress_file) print_progress_info("%s", text);
    else print_screen_message("%s", text);
}

// ---- storing values -------------------------------------------------------------------------

// Copies a value into a fixed-size field; an over-long value is refused
// with a message and the field keeps its previous value.
bool copy_option_text(char *field, size_t size, const char *value, const char *option)
{
    size_t n = std::strlen(value);
    if (n >= size) {
        print_screen_message("Error - '%s' value too long - %zu characters, at most %zu allowed\n", option, n,
                        size - 1);
        return false;
    }
    std::memcpy(field, value, n + 1);
    return true;
}

void set_owned_text(char **field, const char *value)
{
    std::free(*field);
    size_t n = std::strlen(value) + 1;
    *field = static_cast<char *>(std::malloc(n));
    if (*field) std::memcpy(*field, value, n);
    else print_screen_message("Memory allocation error\n");
}

// A row whose value is a file or name: stored (and consumed) when present.
bool take_owned_value(Word_list &s, char **field)
{
    const char *v = value_word(s);
    if (!v) return false;
    set_owned_text(field, v);
    consume_value(s);
    return true;
}

// A tolerance row: the value is stored (and consumed) when lo < v and
// (v < hi, or v <= hi when hi_inclusive); otherwise the field becomes
// otherwise_value (when not null).
void take_tolerance(Word_list &s, double *field, double lo, double hi, bool hi_inclusive,
                    const double *otherwise_value)
{
    double v = 0.0;
    const char *w = value_word(s);
    if (w && word_double(w, &v) && v > lo && (hi_inclusive ? v <= hi : v < hi)) {
        *field = v;
        consume_value(s);
    } else if (otherwise_value) {
        *field = *otherwise_value;
    }
}

// A path option of the progress file: the path goes into the progress-file
// path; false (and read_errors) when there is no value.
bool take_progress_path(Word_list &s, const char *option)
{
    const char *v = value_word(s);
    if (!v) {
        print_screen_message("Error - '%s' option specified but no filename supplied\n", option);
        translator_options.read_errors = 1;
        return false;
    }
    consume_value(s);
    return copy_option_text(progress_file_path, sizeof progress_file_path, v, option);
}

// A name for the CATIA V4 set or tag list: the list routines change the
// name in place, so they get a copy rather than the caller's word.
std::vector<char> mutable_copy(const char *w) { return std::vector<char>(w, w + std::strlen(w) + 1); }

// ---- fixed arguments ------------------------------------------------------------------------

// The program's own arguments whose next word is a value (input, output,
// progress file, title ...), never an option.
bool is_fixed_argument(const char *w)
{
    static const char *const fixed[] = {"-i", "-o", "-l", "-s", "-pn", "-t"};
    for (const char *f : fixed)
        if (std::strcmp(w, f) == 0) return true;
    return false;
}

// ---- table A: general options ---------------------------------------------------------------

struct Unit_name { const char *name; double factor; };
const Unit_name unit_names[] = {
    {"mm", 1.0}, {"m", 1000.0}, {"metre", 1000.0}, {"metres", 1000.0},
    {"inches", 25.4}, {"feet", 304.8}, {"yards", 914.4},
};

void parse_units(Word_list &s)
{
    const char *v = value_word(s);
    if (!v) {
        print_screen_message("Error - Units option specified but no value supplied\n");
        translator_options.read_errors = 1;
        return;
    }
    for (const Unit_name &u : unit_names) {
        if (is_word(v, u.name)) {
            translator_options.units = u.factor;
            consume_value(s);
            return;
        }
    }
    double factor = 0.0;
    if (word_double(v, &factor) && factor > 0.0) {
        translator_options.units = factor;
        consume_value(s);
        return;
    }
    print_screen_message("Error - Units value invalid - %s\n", v);
}

void parse_from_to(Word_list &s, int *field, const char *name)
{
    const char *v = value_word(s);
    if (!v) {
        print_screen_message("Error - %s option specified but no value supplied\n", name);
        translator_options.read_errors = 1;
        return;
    }
    int n = 0;
    if (word_int(v, &n) && n >= 0) {
        *field = n;
        consume_value(s);
    } else {
        print_screen_message("Error - %s parameter invalid - %s\n", name, v);
    }
}

void parse_component(Word_list &s, int mode, const char *upper_name)
{
    const char *v = value_word(s);
    if (!v) {
        print_screen_message("%s command line argument specified with no name - ignored", upper_name);
        return;
    }
    translator_options.component = mode;
    set_owned_text(&translator_options.component_name, v);
    consume_value(s);
}

void parse_simplify(Word_list &s, int faces_mode, bool edges)
{
    Translator_options &o = translator_options;
    if (faces_mode) o.simplify_faces = faces_mode;
    if (edges) o.simplify_edges = 1;
    double tol = 0.0;
    const char *v = value_word(s);
    if (!v || !word_double(v, &tol) || tol <= 0.0 || tol >= 10.0) return;
    if (faces_mode && edges) {
        o.simp_faces_tol = tol;
        o.simp_edges_tol = tol / 10.0;
    } else if (faces_mode) {
        o.simp_faces_tol = tol;
    } else {
        o.simp_edges_tol = tol;
    }
    consume_value(s);
}

// The general options; true when a row matched the word.
bool parse_general_option(Word_list &s)
{
    Translator_options &o = translator_options;
    Gco_progress_globals &g = gco_progress_globals;
    const char *w = current_word(s);
    const double minus_one = -1.0;

    if (is_lower_word(w, "mask") || is_lower_word(w, "-mF") || is_lower_word(w, "MASK")) {
        const char *v = value_word(s);
        if (!v) {
            print_screen_message("MASK option specified with no file defined\n");
        } else {
            consume_value(s);
            copy_option_text(o.mask, sizeof o.mask, v, "mask");
        }
    } else if (is_word(w, "from")) {
        parse_from_to(s, &o.from, "FROM");
    } else if (is_word(w, "to")) {
        parse_from_to(s, &o.to, "TO");
    } else if (is_word(w, "progress_file")) {
        take_progress_path(s, "progress_file");
    } else if (is_word(w, "equip_id")) {
        const char *v = value_word(s);
        if (v) {
            consume_value(s);
            copy_option_text(o.equip_id, sizeof o.equip_id, v, "equip_id");
        }
    } else if (is_word(w, "env_file")) {
        const char *v = value_word(s);
        if (!v) {
            print_screen_message("Error - 'env_file' option specified but no filename supplied\n");
            o.read_errors = 1;
        } else {
            consume_value(s);
            copy_option_text(o.env_file, sizeof o.env_file, v, "env_file");
        }
    } else if (is_word(w, "units") || is_word(w, "unit")) {
        parse_units(s);
    } else if (is_word(w, "scale")) {
        const char *v = value_word(s);
        double factor = 0.0;
        if (!v) {
            print_screen_message("Error - Scale option specified but no value supplied\n");
            o.read_errors = 1;
        } else if (word_double(v, &factor) && factor > 0.0) {
            o.scale = factor;
            consume_value(s);
        } else {
            print_screen_message("Error - Scale value invalid - %s\n", v);
        }
    } else if (contains(w, "_stroked_pmi")) {
        if (is_word(w, "write_stroked_pmi")) o.write_stroked_pmi = o.pp_pmi = o.stroke_pmi = 1;
        else if (is_word(w, "write_non_stroked_pmi")) o.write_stroked_pmi = o.pp_pmi = o.stroke_pmi = 0;
    } else if (is_word(w, "stroke_pmi")) {
        o.stroke_pmi = 1;
    } else if (is_word(w, "stroke_all_pmi")) {
        o.stroke_pmi = o.stroke_all_pmi = 1;
    } else if (is_word(w, "pp_pmi")) {
        o.pp_pmi = 1;
    } else if (contains(w, "stroke_debug")) {
        if (is_word(w, "stroke_debug") || is_word(w, "stroke_debug_on")) o.stroke_debug = 1;
        else if (is_word(w, "no_stroke_debug") || is_word(w, "stroke_debug_off")) o.stroke_debug = 0;
    } else if (is_word(w, "pmi_attr")) {
        o.pmi_attr = 1;
    } else if (begins(w, "mprops")) {
        if (is_word(w, "mprops")) o.mprops = MPROPS_ON;
        else if (is_word(w, "mprops_off")) o.mprops = 0;
        else if (is_word(w, "mprops_tol")) take_tolerance(s, &o.mprops_tol, 0.0, HUGE_VAL, false, nullptr);
    } else if (begins(w, "smart")) {
        if (is_word(w, "smart")) o.smart = 1;
        else if (is_word(w, "smart_sketch")) o.smart_sketch = o.smart = 1;
    } else if (contains(w, "assoc")) {
        if (is_word(w, "non_assoc")) o.assoc = NON_ASSOC;
        else if (is_word(w, "assoc")) o.assoc = 0;
        else if (is_word(w, "pt_assoc")) o.pt_assoc = 1;
        else if (is_word(w, "no_pt_assoc")) o.pt_assoc = 0;
    } else if (is_word(w, "quiet")) {
        o.quiet = 1;
    } else if (is_word(w, "verbose")) {
        o.quiet = 0;
    } else if (is_word(w, "confirm")) {
        // The next word is the confirm number whatever it is.
        const char *v = value_word(s);
        o.confirm = 1;
        if (v) {
            int n = int_or_zero(v);
            o.confirm = n < 1 ? 1 : n;
            consume_value(s);
        }
    } else if (is_word(w, "draft")) {
        entmask[MASK_DRAFT] = 2;
    } else if (is_word(w, "component")) {
        parse_component(s, 1, "COMPONENT");
    } else if (is_word(w, "components")) {
        parse_component(s, 2, "COMPONENTS");
    } else if (is_word(w, "subassy")) {
        parse_component(s, 3, "SUBASSY");
    } else if (is_word(w, "entity_list")) {
        parse_component(s, 4, "ENTITY_LIST");
    } else if (is_word(w, "struct_read")) {
        o.struct_read = 1;
    } else if (is_word(w, "viewer")) {
        o.viewer = 1;
    } else if (is_word(w, "max_nerr")) {
        int n = 0;
        const char *v = value_word(s);
        if (v && word_int(v, &n)) {
            o.max_nerr = n;
            consume_value(s);
        } else {
            o.max_nerr = 50;
        }
    } else if (begins(w, "print_mask")) {
        if (is_word(w, "print_mask")) o.print_mask = 1;
        else if (is_word(w, "print_mask_layer")) o.print_mask = 2;
    } else if (contains(w, "concat_assy") || contains(w, "contained")) {
        if (is_word(w, "no_concat_assy") || is_word(w, "uncontained")) o.concat_assy = 0;
        else if (is_word(w, "concat_assy") || is_word(w, "contained")) o.concat_assy = 1;
    } else if (contains(w, "_parts") || contains(w, "overwrite")) {
        if (is_word(w, "delete_parts") || is_word(w, "overwrite")) o.delete_parts = 1;
        else if (is_word(w, "use_parts") || is_word(w, "no_overwrite")) o.delete_parts = 0;
    } else if (is_word(w, "search_path")) {
        if (!take_owned_value(s, &o.search_path)) print_screen_message("  No search path given\n");
    } else if (begins_any_case(w, "alt_messages")) {
        if (is_word(w, "alt_messages_off")) {
            o.alt_messages = 0;
        } else if (is_word(w, "alt_messages_dir")) {
            if (!take_owned_value(s, &o.alt_messages_dir))
                print_screen_message("ALT_MESSAGES_DIR argument specified with no name - ignored\n");
        }
    } else if (is_word(w, "analyse")) {
        o.analyse = 1;
        take_tolerance(s, &o.analyse_tol, 0.0, HUGE_VAL, false, &minus_one);
    } else if (is_word(w, "no_level0_msg")) {
        o.no_level0_msg = 0;
    } else if (contains(w, "ent_messages")) {
        if (is_word(w, "ent_messages")) o.ent_messages = g.read_ents = g.write_ents = 1;
        else if (is_word(w, "no_ent_messages")) o.ent_messages = g.read_ents = g.write_ents = 0;
    } else if (is_word(w, "bsh")) {
        o.bsh = 1;
    } else if (begins(w, "map_fig") || begins(w, "mapfig")) {
        o.map_fig = 1;
    } else if (begins(w, "map_font") || begins(w, "mapfont")) {
        if (is_word(w, "map_font") || is_word(w, "mapfont")) {
            o.map_font = 1;
        } else if (is_word(w, "map_font_stroked")) {
            if (!take_owned_value(s, &o.map_font_stroked))
                print_screen_message("  No 'map_font_stroked' filename given\n");
        }
    } else if (begins(w, "order_domain") || begins(w, "orderdomain")) {
        o.order_domain = 1;
    } else if (is_word(w, "csg_brep")) {
        o.csg_brep = 1;
    } else if (is_word(w, "merge_sewn_edges")) {
        o.merge_sewn_edges = 1;
    } else if (is_word(w, "surf_check") || is_word(w, "surf_chck")) {
        o.surf_check = 1;
    } else if (is_word(w, "surf_check_diags") || is_word(w, "surf_chck_diags")) {
        o.surf_check_report += 1;
    } else if (is_word(w, "surf_check_diags_all") || is_word(w, "surf_chck_diags_all")) {
        o.surf_check_report += 2;
    } else if (is_word(w, "plot_surf_check_error_pts") || is_word(w, "plot_surf_chck_error_pts")) {
        o.plot_surf_check_error_pts = 1;
    } else if (is_word(w, "surf_check_tol") || is_word(w, "surf_chck_tol")) {
        const char *v = value_word(s);
        double tol = 0.0;
        if (!v) {
            print_screen_message("Error - surf_check_tol option specified but no value supplied\n");
            o.read_errors = 1;
        } else if (word_double(v, &tol)) {
            o.surf_check_tol = tol;
            consume_value(s);
        }
    } else if (is_word(w, "face_feat_attr")) {
        o.face_feat_attr = 1;
    } else if (is_word(w, "groups_on")) {
        o.groups = 1;
    } else if (is_word(w, "groups_off")) {
        o.groups = 0;
    } else if (is_word(w, "cycle_layer")) {
        o.cycle_layer = 1;
    } else if (is_word(w, "base_layer")) {
        const char *v = value_word(s);
        int layer = 0;
        if (!v) {
            print_screen_message("Error - base_layer option specified but no value supplied\n");
            o.read_errors = 1;
        } else if (word_int(v, &layer) && layer >= 0) {
            o.base_layer = layer;
            consume_value(s);
        } else {
            print_screen_message("Error - base_layer invalid - %s\n", v);
        }
    } else if (is_word(w, "density")) {
        o.density = 1;
    } else if (is_word(w, "progress_bar")) {
        o.progress_bar = 1;
    } else if (is_lower_word(w, "progress_bar_rd")) {
        o.progress_bar = 11;
    } else if (is_lower_word(w, "progress_bar_wr")) {
        o.progress_bar = 21;
    } else if (is_word(w, "cops_data")) {
        take_owned_value(s, &o.cops_data);
    } else if (is_word(w, "make_face_force")) {
        o.make_face_force = 1;
    } else if (is_word(w, "simplify_solids")) {
        parse_simplify(s, 1, true);
    } else if (is_word(w, "simplify_faces")) {
        parse_simplify(s, 1, false);
    } else if (is_word(w, "simplify_faces_cadds")) {
        parse_simplify(s, 2, false);
    } else if (is_word(w, "simplify_faces_srev")) {
        parse_simplify(s, 3, false);
    } else if (is_word(w, "simplify_edges")) {
        parse_simplify(s, 0, true);
    } else if (is_word(w, "simplify_diags")) {
        o.simplify_diags = 1;
    } else if (is_word(w, "validate")) {
        o.validate = 1;
    } else if (is_word(w, "assy_script")) {
        o.assy_script = 1;
    } else if (is_word(w, "as_command")) {
        take_owned_value(s, &o.as_command);
    } else if (is_word(w, "as_out_dir")) {
        take_owned_value(s, &o.as_out_dir);
    } else if (is_word(w, "as_out_type")) {
        take_owned_value(s, &o.as_out_type);
    } else if (is_word(w, "as_leaf_node_args")) {
        take_owned_value(s, &o.as_leaf_node_args);
    } else if (is_word(w, "as_top_level_args")) {
        take_owned_value(s, &o.as_top_level_args);
    } else if (is_word(w, "as_update_file")) {
        take_owned_value(s, &o.as_update_file);
    } else if (is_word(w, "as_top_level_name")) {
        take_owned_value(s, &o.as_top_level_name);
    } else if (is_word(w, "tess_output")) {
        o.tess_output = 1;
    } else if (is_word(w, "check_tol")) {
        take_tolerance(s, &o.check_tol, 0.0, 10.0, false, nullptr);
    } else if (is_word(w, "line_tol")) {
        take_tolerance(s, &o.line_tol, 0.0, 10.0, false, nullptr);
    } else if (begins(w, "strip_")) {
        if (is_word(w, "strip_val")) take_tolerance(s, &o.strip_val, 0.0, HUGE_VAL, false, nullptr);
        else if (is_word(w, "strip_voids")) o.strip_voids = 1;
    } else if (is_word(w, "append_progress_file")) {
        if (take_progress_path(s, "append_progress_file")) o.append_progress_file = 1;
    } else if (is_word(w, "mfclt_check")) {
        o.mfclt_check = 1;
    } else if (is_word(w, "entity_colour") || is_word(w, "entity_color")) {
        if (s.i + 3 < s.count) {
            for (int k = 0; k < 3; ++k) o.entity_colour[k] = int_or_zero(s.words[s.i + 1 + k]);
            s.i += 3;
        } else {
            print_screen_message("ENTITY_COLOUR command line argument specified requires 3 integer args [0-255] - ignored");
        }
    } else if (is_lower_word(w, "assembly_info_file")) {
        take_owned_value(s, &o.assembly_info_file);
    } else if (is_lower_word(w, "material_mapping_file")) {
        take_owned_value(s, &o.material_mapping_file);
    } else if (is_lower_word(w, "no_exploded_views")) {
        o.no_exploded_views = 0;
    } else if (is_lower_word(w, "keep_ks_attrs")) {
        o.remove_ks_attrs = 0;
    } else if (is_lower_word(w, "generate_bom_property")) {
        o.generate_bom_property = 1;
    } else if (std::strncmp(w, "remove_features", 15) == 0) {
        if (is_lower_word(w, "remove_features_orig")) o.remove_features = 1;
        else if (is_lower_word(w, "remove_features")) o.remove_features = 2;
    } else if (is_lower_word(w, "orient_open_solids")) {
        o.orient_open_solids = 1;
    } else if (is_lower_word(w, "create_quads")) {
        o.create_quads = 1;
    } else if (is_lower_word(w, "wod")) {
        o.wod = 1;
    } else if (is_lower_word(w, "quads_feature_angle")) {
        double angle = 0.0;
        const char *v = value_word(s);
        if (v && word_double(v, &angle) && angle >= 0.0 && angle < 90.0) {
            o.quads_feature_angle = angle;
            consume_value(s);
        }
    } else if (is_lower_word(w, "n_threads")) {
        int n = 0;
        const char *v = value_word(s);
        if (v && word_int(v, &n)) {
            o.n_threads = n;
            consume_value(s);
        }
    } else if (is_lower_word(w, "beautiful_quads") || is_lower_word(w, "bq")) {
        o.beautiful_quads = 1;
        o.any_quads = 0;
    } else if (is_lower_word(w, "any_quads") || is_lower_word(w, "aq")) {
        o.any_quads = 1;
        o.beautiful_quads = 0;
    } else if (is_any_case(w, "dev_debug") || is_word(w, "print_routine")) {
        o.dev_debug = 1;
    } else if (is_word(w, "direct_indexing")) {
        o.reuse_vertices = 0;
    } else if (is_word(w, "polys_to_tris_off")) {
        o.polys_to_tris = 0;
    } else if (is_any_case(w, "off_ditto") || is_any_case(w, "offditto")) {
        o.off_ditto = 1;
        g.off_ditto = 1;
    } else if (begins_any_case(w, "tag_")) {
        static const char *const tag_words[] = {"tag_holes", "tag_holes_xml", "tag_all_holes"};
        for (int k = 0; k < 3; ++k) {
            if (is_any_case(w, tag_words[k])) {
                o.remove_features = 1;
                o.tag_holes = k + 1;
            }
        }
    } else if (begins(w, "create_materials")) {
        if (is_word(w, "create_materials")) o.create_materials = 1;
        else if (is_word(w, "create_materials_off")) o.create_materials = 0;
    } else if (is_word(w, "attributes_file")) {
        take_owned_value(s, &o.attributes_file);
    } else if (is_word(w, "attr_file_include")) {
        take_owned_value(s, &o.attr_file_include);
    } else if (begins(w, "remove_groups_with_axis_systems")) {
        if (is_word(w, "remove_groups_with_axis_systems")) o.remove_groups_with_axis_systems = 1;
        else if (is_word(w, "remove_groups_with_axis_systems_off")) o.remove_groups_with_axis_systems = 0;
    } else {
        return false;
    }
    return true;
}

// ---- table B: progress words ----------------------------------------------------------------

struct Progress_word {
    const char *on;
    const char *off;
    int Gco_progress_globals::*field;
};
const Progress_word progress_words[] = {
    {"header", "noheader", &Gco_progress_globals::header},
    {"footer", "nofooter", &Gco_progress_globals::footer},
    {"listents", "nolistents", &Gco_progress_globals::list_ents},
    {"readents", "noreadents", &Gco_progress_globals::read_ents},
    {"writeents", "nowriteents", &Gco_progress_globals::write_ents},
    {"errors", "noerrors", &Gco_progress_globals::errors},
    {"warnings", "nowarnings", &Gco_progress_globals::warnings},
    {"info", "noinfo", &Gco_progress_globals::info},
    {"debug", "nodebug", &Gco_progress_globals::debug},
    {"classify", "noclassify", &Gco_progress_globals::classify},
    {"screenprint", "noscreenprint", &Gco_progress_globals::screen_print},
    {"options", "nooptions", &Gco_progress_globals::options},
    {"progress_xml", "noprogress_xml", &Gco_progress_globals::progress_xml},
};

void parse_progress_option(const char *w)
{
    Gco_progress_globals &g = gco_progress_globals;
    if (is_word(w, "noprogress")) {
        g.header = g.footer = g.list_ents = g.errors = g.warnings = 0;
        g.info = g.read_ents = g.write_ents = g.options = g.debug = 0;
        return;
    }
    if (is_word(w, "summary")) {
        g.header = g.footer = g.list_ents = g.errors = g.options = 1;
        g.warnings = g.info = g.debug = g.read_ents = g.write_ents = 0;
        return;
    }
    for (const Progress_word &p : progress_words) {
        if (is_word(w, p.on)) g.*p.field = 1;
        else if (is_word(w, p.off)) g.*p.field = 0;
    }
}

// ---- table C: read and write legs -----------------------------------------------------------

void parse_cvm(Word_list &s)
{
    Translator_options &o = translator_options;
    const char *v = value_word(s);
    if (!v) {
        leg_message("  CVM option specified with no argument\n");
        leg_message("  Default level 0 - assumed\n");
        o.cvm = 0;
        return;
    }
    static const char *const mode_names[] = {"SET", "LAYER", "ETYPE", "VIEW"};
    for (int k = 0; k < 4; ++k) {
        if (is_any_case(v, mode_names[k])) {
            o.cvm = k + 1;
            consume_value(s);
            return;
        }
    }
    int mode = 0;
    if (word_int(v, &mode) && mode >= 1) {
        o.cvm = mode <= 4 ? mode : 0;
        consume_value(s);
    } else {
        o.cvm = 0;
    }
}

void parse_name_mask(Word_list &s, void (*set_default)(int), void (*add)(const char *, int),
                     const char *missing)
{
    const char *v = value_word(s);
    if (!v) {
        leg_message("%s", missing);
        return;
    }
    // Without a read leg that keeps such masks the name is taken and unused.
    if (set_default && add) {
        std::vector<char> name = mutable_copy(v);
        set_default(0);
        add(name.data(), 1);
    }
    consume_value(s);
}

void parse_leg_file(Word_list &s, char **field, const char *missing)
{
    if (!take_owned_value(s, field)) leg_message("%s", missing);
}

// The read and write options; true when a row matched the word.
bool parse_leg_option(Word_list &s)
{
    Translator_options &o = translator_options;
    const char *w = current_word(s);
    const double minus_one = -1.0;

    if (is_word(w, "model")) {
        const char *v = value_word(s);
        if (!v) {
            leg_message("  MODEL option specified with no model number\n");
            leg_message("  Default model 1 assumed\n");
        } else {
            int n = int_or_zero(v);
            o.model = n ? n : 1;
            if (n) consume_value(s);
        }
    } else if (is_word(w, "mvs")) {
        o.mvs = 1;
    } else if (begins(w, "cnode")) {
        o.node_value = CNODE_ON;
    } else if (begins(w, "ppoin")) {
        o.node_value = PPOINT_ON;
    } else if (is_lower_word(w, "READ_ATTR") || is_lower_word(w, "read_attr") || is_lower_word(w, "PROPS") ||
               is_lower_word(w, "props")) {
        o.props = 1;
        const char *v = value_word(s);
        if (v && file_exists(v)) {
            set_owned_text(&o.props_file, v);
            consume_value(s);
        }
    } else if (begins(w, "prop")) {
        const char *v = value_word(s);
        if (v) {
            o.prop = int_or_zero(v);
            if (o.prop) consume_value(s);
        }
    } else if (is_word(w, "cont")) {
        o.cont = 1;
        double tol = double_or_zero(value_word(s));
        o.cont_tol = tol != 0.0 ? tol : -1.0;
        if (tol != 0.0) consume_value(s);
    } else if (is_word(w, "debug_level")) {
        const char *v = value_word(s);
        gco_progress_globals.debug = 1;
        if (!v) {
            leg_message("  DEBUG_LEVEL option specified with no number\n");
            leg_message("  Default level 10 assumed\n");
            o.debug_level = 10;
        } else {
            int n = int_or_zero(v);
            o.debug_level = n ? n : 10;
            if (n) consume_value(s);
        }
    } else if (is_word(w, "prim_surf") || is_word(w, "primsurf")) {
        o.prim_surf = PRIM_SURF_ON;
    } else if (is_word(w, "offditto") || is_word(w, "off_ditto")) {
        o.ditto_structure = 0;
    } else if (is_word(w, "cvm")) {
        parse_cvm(s);
    } else if (is_word(w, "dim_view_realm")) {
        o.dim_realm = DIM_VIEW_REALM;
    } else if (is_word(w, "dim_draw_realm")) {
        o.dim_realm = 0;
    } else if (is_word(w, "set_read") || is_word(w, "keep_sets")) {
        o.set_read = 1;
    } else if (is_word(w, "heal_degen_surf")) {
        o.heal_degen_surf = 1;
        double value = double_or_zero(value_word(s));
        o.heal_value = value != 0.0 ? value : 0.1;
        if (value != 0.0) consume_value(s);
    } else if (is_word(w, "show_info")) {
        o.show_info = 1;
    } else if (is_word(w, "read_set")) {
        parse_name_mask(s, mask_reader_hooks.set_default_set_mask, mask_reader_hooks.add_set_mask, "  No set name given\n");
    } else if (is_word(w, "read_tag")) {
        parse_name_mask(s, mask_reader_hooks.set_default_tag_mask, mask_reader_hooks.add_tag_mask, "  No tag name given\n");
    } else if (is_word(w, "merge_edges")) {
        o.merge_edges = 1;
    } else if (is_word(w, "surf_check_file")) {
        o.surf_check = 1;
        parse_leg_file(s, &o.surf_check_file, "  No surf check file given\n");
    } else if (is_word(w, "catia_fonts")) {
        parse_leg_file(s, &o.catia_fonts, "  No font file given\n");
    } else if (is_lower_word(w, "only_use_search_path")) {
        o.only_use_search_path = 1;
    } else if (is_word(w, "face_colours") || is_word(w, "face_colour")) {
        o.face_colours = 1;
    } else if (is_word(w, "solid_colours") || is_word(w, "solid_colour")) {
        o.face_colours = 0;
    } else if (is_word(w, "convert_cntr_form")) {
        o.keep_cntr_form = 0;
    } else if (is_word(w, "keep_cntr_form")) {
        o.keep_cntr_form = 1;
    } else if (is_word(w, "csg_entity")) {
        const char *v = value_word(s);
        o.csg_entity = v ? int_or_zero(v) : 0;
        if (o.csg_entity) consume_value(s);
    } else if (is_word(w, "fea_analysis")) {
        o.fea_analysis = 1;
    } else if (begins(w, "pdegen")) {
        o.pdegen = 1;
        take_tolerance(s, &o.pdegen_tol, 0.0, 1.0, true, &minus_one);
    } else if (begins(w, "group_pipes")) {
        o.pipelines = 2;
    } else if (begins(w, "group_pipelines")) {
        o.pipelines = 1;
    } else if (begins(w, "ungroup_pipelines")) {
        o.pipelines = 0;
    } else if (begins(w, "use_axs_txt_name")) {
        o.use_axs_txt_name = 1;
    } else if (begins(w, "use_axs_name")) {
        o.use_axs_txt_name = 0;
    } else if (begins(w, "pipeline_layer")) {
        o.pipeline_layer = 1;
    } else if (is_word(w, "facet_colour")) {
        o.facet_colour = 1;
    } else if (begins(w, "no_facet_colour")) {
        o.facet_colour = 0;
    } else if (begins(w, "read_pmi")) {
        entmask[MASK_TEXT] = 1;
    } else if (is_word(w, "gvp")) {
        o.gvp = 1;
    } else if (is_word(w, "gvp_dont_subtract")) {
        o.gvp = 1;
        o.gvp_subtract = 0;
    } else if (is_word(w, "gvp_absolute")) {
        o.gvp = o.gvp_absolute = 1;
    } else if (is_word(w, "gvp_noshow")) {
        o.gvp = o.gvp_noshow = 1;
    } else if (is_word(w, "gvp_repfile")) {
        o.gvp = 1;
        parse_leg_file(s, &o.gvp_repfile, "  No gvp report file given\n");
    } else if (is_word(w, "gvp_outfile")) {
        o.gvp = 1;
        parse_leg_file(s, &o.gvp_outfile, "  No output model file given\n");
    } else if (is_word(w, "noshow")) {
        o.noshow = 1;
    } else if (is_word(w, "add_refassyname")) {
        o.add_refassyname = 1;
    } else if (is_word(w, "read2d")) {
        o.read2d = READ2D_ON;
    } else if (is_word(w, "fixup")) {
        o.fixup = FIXUP_ON;
    } else if (is_word(w, "no_fixup")) {
        o.fixup = 0;
    } else if (is_word(w, "bsp_to_mc")) {
        o.bsp_to_mc = BSP_TO_MC_ON;
    } else if (is_word(w, "unlink_edges")) {
        o.unlink_edges = UNLINK_EDGES_ON;
    } else if (is_word(w, "sdb_diags")) {
        o.sdb_diags = 1;
    } else if (is_word(w, "ascii")) {
        o.ascii = 1;
    } else if (is_word(w, "write_names")) {
        o.write_names = 1;
    } else if (is_word(w, "no_write_names")) {
        o.write_names = 0;
    } else if (is_word(w, "ensure_bezier")) {
        if (o.ensure_bezier == 0 || o.ensure_bezier == 2) o.ensure_bezier |= 1;
    } else if (is_word(w, "no_ensure_bezier")) {
        if (o.ensure_bezier == 1 || o.ensure_bezier == 3) o.ensure_bezier &= ~1;
    } else if (is_word(w, "ensure_bezier_surfs")) {
        if (o.ensure_bezier == 0 || o.ensure_bezier == 1) o.ensure_bezier |= 2;
    } else if (is_word(w, "no_ensure_bezier_surfs")) {
        if (o.ensure_bezier == 2 || o.ensure_bezier == 3) o.ensure_bezier &= ~2;
    } else if (is_word(w, "ensure_bezier_both")) {
        o.ensure_bezier = 3;
    } else if (is_word(w, "pln_to_wpln")) {
        o.pln_to_wpln = 1;
    } else if (is_word(w, "no_pln_to_wpln")) {
        o.pln_to_wpln = 0;
    } else if (is_word(w, "trim_face_surfs")) {
        o.trim_face_surfs = 1;
    } else if (is_word(w, "no_trim_face_surfs")) {
        o.trim_face_surfs = 0;
    } else if (is_word(w, "unface")) {
        o.unface = 1;
        take_tolerance(s, &o.unface_tol, 0.0, 1.0, true, &minus_one);
    } else if (is_word(w, "edge_tol")) {
        take_tolerance(s, &o.edge_tol, 0.0, 1.0, true, &minus_one);
    } else if (is_word(w, "edge_tight_tol")) {
        take_tolerance(s, &o.edge_tight_tol, 0.0, 1.0, true, &minus_one);
    } else if (is_word(w, "check_rational")) {
        o.check_rational = 1;
    } else if (is_word(w, "break_breps")) {
        o.break_breps = 1;
    } else if (is_word(w, "no_break_breps")) {
        o.break_breps = 0;
    } else if (is_word(w, "resolve_dup_names")) {
        o.resolve_dup_names = 1;
    } else if (is_word(w, "pln_to_srf")) {
        o.pln_to_wpln = 2;
        take_tolerance(s, &o.plane_length, 0.0, 10000.0, true, &minus_one);
    } else if (begins(w, "write_material_brep")) {
        o.write_material = 2;
    } else if (begins(w, "write_material")) {
        o.write_material = 1;
    } else if (begins(w, "dont_write_material")) {
        o.write_material = 0;
    } else if (is_word(w, "dont_explode_nx_groups")) {
        o.explode_nx_groups = 0;
    } else if (is_word(w, "explode_nx_groups")) {
        o.explode_nx_groups = 1;
    } else {
        return false;
    }
    return true;
}

}  // namespace

// ---- the parse ----------------------------------------------------------------------------------

void parse_options(int count, char **words)
{
    if (!words || count <= 0) return;
    Word_list s{count, words, 0};
    for (; s.i < s.count; ++s.i) {
        if (!s.words[s.i]) continue;
        if (is_fixed_argument(s.words[s.i])) {
            if (s.i + 1 < s.count) ++s.i;
            continue;
        }
        // A row that takes a value leaves s.i on it, and the value word is
        // then tested as a progress word and a leg option in its own right.
        parse_general_option(s);
        parse_progress_option(current_word(s));
        if (!parse_leg_option(s)) parse_progress_option(current_word(s));
    }
}

// ---- the shared chains for programs with an option loop of their own --------------------------

bool option_word_is(const char *w, const char *kw) { return w && kw && is_word(w, kw); }

bool option_word_begins(const char *w, const char *stem) { return w && stem && begins(w, stem); }

bool option_word_is_fixed_argument(const char *w) { return w && is_fixed_argument(w); }

int parse_core_keyword(int count, char **words, int i)
{
    if (!words || i < 0 || i >= count || !words[i]) return i;
    Word_list s{count, words, i};
    parse_general_option(s);
    return s.i;
}

void parse_progress_keyword(const char *w)
{
    if (w) parse_progress_option(w);
}
