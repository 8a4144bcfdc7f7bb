// The option setup of a run: the defaults of the shared options core and of
// morvelt, the progress switches from the environment, the ks_cfile words put
// in front of the command line, the parse and the adjustments after it, and
// the application identity handed to the database writer. The parser itself
// is option_parser.cpp; the configuration file reader config_file.cpp.
#include "runtime/options.h"
#include "runtime/program_options.h"

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "runtime/masks.h"
#include "runtime/progress.h"
#include "runtime/runtime_state.h"

#ifndef KS_VENDOR_NAME
#define KS_VENDOR_NAME ""
#endif

Translator_options &translator_options = runtime_state.options;

// ---- owned strings ------------------------------------------------------------------

// Every malloc'ed string of the options, so that a reset frees them all.
static char *Translator_options::*const owned_option_strings[] = {
    &Translator_options::component_name,   &Translator_options::alt_messages_dir,
    &Translator_options::surf_check_file,  &Translator_options::catia_fonts,
    &Translator_options::gvp_outfile,      &Translator_options::gvp_repfile,
    &Translator_options::props_file,       &Translator_options::attributes_file,
    &Translator_options::attr_file_include, &Translator_options::search_path,
    &Translator_options::map_font_stroked, &Translator_options::cops_data,
    &Translator_options::as_command,       &Translator_options::as_out_dir,
    &Translator_options::as_out_type,      &Translator_options::as_leaf_node_args,
    &Translator_options::as_top_level_args, &Translator_options::as_update_file,
    &Translator_options::as_top_level_name, &Translator_options::assembly_info_file,
    &Translator_options::material_mapping_file, &Translator_options::app_name,
    &Translator_options::app_vendor,       &Translator_options::app_version,
};

void free_option_strings(Translator_options &o)
{
    for (char *Translator_options::*field : owned_option_strings) {
        std::free(o.*field);
        o.*field = nullptr;
    }
}

static char *copy_text(const char *text)
{
    if (!text) text = "";
    size_t n = std::strlen(text) + 1;
    char *copy = static_cast<char *>(std::malloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

// ---- defaults -------------------------------------------------------------------------

static void set_progress_defaults(void)
{
    Gco_progress_globals &g = gco_progress_globals;
    g.header = 1;
    g.footer = 1;
    g.list_ents = 1;
    g.errors = 1;
    g.warnings = 1;
    g.info = 1;
    g.debug = 0;
    g.read_ents = 1;
    g.write_ents = 1;
    g.classify = 0;
    g.screen_print = 1;
    g.options = 1;
    g.message_printed = 0;
    g.progress_xml = 0;
    g.xml_section = 0;
    g.off_ditto = 0;
}

void set_core_option_defaults(void)
{
    Translator_options &o = translator_options;
    free_option_strings(o);
    // Every field not named below (flags, owned strings, text buffers) is 0,
    // null or empty by default.
    o = Translator_options{};

    o.from = -1;
    o.to = -1;
    o.units = 1.0;
    o.scale = 1000.0;
    o.model = 1;

    o.ent_messages = 1;
    o.no_level0_msg = 1;
    o.max_nerr = 50;
    o.alt_messages = 1;

    o.ditto_structure = 1;
    o.prop = PROP_DEFAULT;
    o.cont_tol = -1.0;
    o.heal_value = 0.1;
    o.show_info = 1;
    o.pdegen_tol = -1.0;
    o.use_axs_txt_name = 1;
    o.gvp_subtract = 1;
    o.model_dimension = 10000.0;
    o.ident_curve_tol = 0.1;
    o.ident_point_tol = 0.001;
    o.fixup = FIXUP_ON;

    o.plane_length = -1.0;
    o.unface_tol = -1.0;
    o.edge_tol = -1.0;
    o.edge_tight_tol = -1.0;
    o.break_breps = 1;
    o.write_material = 1;
    o.explode_nx_groups = 1;

    o.simp_faces_tol = -1.0;
    o.simp_edges_tol = -1.0;
    o.analyse_tol = -1.0;
    o.assoc = NON_ASSOC;
    o.mprops_tol = -1.0;
    o.base_layer = -1;
    o.entity_colour[0] = o.entity_colour[1] = o.entity_colour[2] = -1;
    o.remove_ks_attrs = 1;
    o.no_exploded_views = 1;

    o.merge_sewn_edges = 1;
    o.check_tol = -1.0;
    o.line_tol = -1.0;
    o.strip_val = -1.0;
    o.n_threads = 1;
    o.beautiful_quads = 1;
    o.reuse_vertices = 1;
    o.polys_to_tris = 1;

    // The draft mode lives in the entity mask; -1 until the options say.
    entmask[MASK_DRAFT] = -1;
    draft_name[0] = '\0';

    set_progress_defaults();
}

void set_morvelt_option_defaults(void)
{
    Translator_options &o = translator_options;
    o.dim_realm = DIM_VIEW_REALM;
    o.ditto_structure = 0;
    gco_progress_globals.read_ents = 0;
    gco_progress_globals.write_ents = 0;
    o.node_value = CNODE_ON;
    o.write_names = 1;
    o.ensure_bezier = 1;
    o.use_axs_txt_name = 0;
    o.pln_to_wpln = 1;
}

// ---- environment ----------------------------------------------------------------------

// The variable's value when it is set and longer than one character.
static const char *progress_env(Runtime_env name)
{
    const char *value = runtime_env(name);
    return (value && std::strlen(value) > 1) ? value : nullptr;
}

void read_progress_environment(void)
{
    Gco_progress_globals &g = gco_progress_globals;

    if (const char *v = progress_env(ENV_KS_PROGRESS)) {
        if (std::strcmp(v, "NONE") == 0) {
            g.header = g.footer = g.list_ents = g.errors = g.warnings = 0;
            g.info = g.debug = g.read_ents = g.write_ents = g.options = 0;
        } else if (std::strcmp(v, "FULL") == 0) {
            g.header = g.footer = g.list_ents = g.errors = g.warnings = 1;
            g.info = g.read_ents = g.write_ents = g.options = 1;
        }
        if (std::strcmp(v, "SUMMARY") == 0) {
            g.header = g.footer = g.list_ents = g.errors = g.options = 1;
            g.warnings = g.info = g.debug = g.read_ents = g.write_ents = 0;
        }
    }

    struct Env_switch { Runtime_env name; int Gco_progress_globals::*field; };
    static const Env_switch switches[] = {
        {ENV_KS_PROGRESS_MESSAGE_HEADER, &Gco_progress_globals::header},
        {ENV_KS_PROGRESS_MESSAGE_FOOTER, &Gco_progress_globals::footer},
        {ENV_KS_PROGRESS_MESSAGE_LIST_ENTS, &Gco_progress_globals::list_ents},
        {ENV_KS_PROGRESS_MESSAGE_READ_ENTS, &Gco_progress_globals::read_ents},
        {ENV_KS_PROGRESS_MESSAGE_WRITE_ENTS, &Gco_progress_globals::write_ents},
        {ENV_KS_PROGRESS_MESSAGE_ERRORS, &Gco_progress_globals::errors},
        {ENV_KS_PROGRESS_MESSAGE_WARNINGS, &Gco_progress_globals::warnings},
        {ENV_KS_PROGRESS_MESSAGE_INFO, &Gco_progress_globals::info},
        {ENV_KS_PROGRESS_MESSAGE_DEBUG, &Gco_progress_globals::debug},
        {ENV_KS_SCREEN_PRINT, &Gco_progress_globals::screen_print},
        {ENV_KS_PROGRESS_OPTIONS, &Gco_progress_globals::options},
        {ENV_KS_PROGRESS_CLASSIFY, &Gco_progress_globals::classify},
        {ENV_KS_PROGRESS_XML, &Gco_progress_globals::progress_xml},
    };
    for (const Env_switch &s : switches) {
        const char *v = progress_env(s.name);
        if (!v) continue;
        if (std::strcmp(v, "ON") == 0) g.*s.field = 1;
        else if (std::strcmp(v, "OFF") == 0) g.*s.field = 0;
    }
}

// ---- option setup of a run -------------------------------------------------------------

// argv[1..argc-1] copied behind the first count words of list.
static int append_command_words(char **list, int &count, int argc, char **argv)
{
    for (int k = 1; k < argc; ++k) {
        list[count] = copy_text(argv[k]);
        if (!list[count]) return -1;
        ++count;
    }
    return 0;
}

// argv[1..argc-1] alone; 0, or -1 after "Memory allocation error".
static int build_command_words(int argc, char **argv, int &count, char **&words)
{
    count = 0;
    words = static_cast<char **>(std::calloc(static_cast<size_t>(argc), sizeof(char *)));
    if (!words || append_command_words(words, count, argc, argv) != 0) {
        free_config_words(count, words);
        words = nullptr;
        count = 0;
        print_screen_message("Memory allocation error\n");
        return -1;
    }
    return 0;
}

// The words to parse: the ks_cfile words, when the command line names a
// configuration file and one is found, followed by argv[1..argc-1].
int build_option_words(int argc, char **argv, int &count, char **&words)
{
    count = 0;
    words = nullptr;
    char suffix[3] = "";
    if (std::strlen(program_code) >= 8) {
        suffix[0] = program_code[6];
        suffix[1] = program_code[7];
    }

    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "KS_CFILE") != 0 && std::strcmp(argv[k], "ks_cfile") != 0) continue;
        const char *path = k + 1 < argc ? argv[k + 1] : nullptr;
        if (process_config_file(path, suffix, argc, &count, &words) != 0) {
            // A settings file that cannot be read is said where the user
            // looks, whatever the screen switch, and the run goes on with
            // the words it has (those of a file found in the named one's
            // place, then the command line's). Its result says so: a run
            // under other settings than its user named is no clean
            // conversion.
            const char *named = path ? path : runtime_env(ENV_KS_CFILE);
            print_option_refusal("Error: processing config file %s\n", named ? named : "");
            translator_options.read_errors = 1;
        }
        if (count > 0) {
            // The file's array has room for argc more words behind its own.
            if (append_command_words(words, count, argc, argv) != 0) {
                free_config_words(count, words);
                print_screen_message("Memory allocation error\n");
                return -1;
            }
        } else {
            free_config_words(count, words);
            words = nullptr;
        }
        break;
    }
    if (words) return 0;
    return build_command_words(argc, argv, count, words);
}


int init_program_options(int argc, char **argv, void (*program_defaults)(void))
{
    set_core_option_defaults();
    if (program_defaults) program_defaults();
    read_progress_environment();

    // Only words beyond -i, the input, -o and the output hold options.
    if (argc > 5 && argv) {
        int count = 0;
        char **words = nullptr;
        if (build_option_words(argc, argv, count, words) != 0) return -1;
        parse_options(count, words);
        free_config_words(count, words);
    }

    Translator_options &o = translator_options;
    if (!o.write_names) o.node_value = 0;

    o.app_name = copy_text(program_name);
    o.app_vendor = copy_text(KS_VENDOR_NAME);
    o.app_version = copy_text(program_version);
    if (!o.app_name || !o.app_vendor || !o.app_version) return -1;
    return 0;
}

int init_options(int argc, char **argv)
{
    return init_program_options(argc, argv, set_morvelt_option_defaults);
}
