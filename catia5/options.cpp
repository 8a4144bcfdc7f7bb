// The option parsers of haldrin and sorbeth: the shared core keywords and
// progress keywords, then each program's own group (haldrin the RERERE
// writer keywords, sorbeth the RERERE reader keywords with its four solid
// settings shared with danisk), a configuration-file pass through the library, and the same
// words handed to the library's argument object. Both programs set fixed
// progress switches and read no environment for them.
#include "catia5/catia5.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "catia4/write/write_options.h"
#include "rerere/read/read_options.h"
#include "runtime/frame.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/program_options.h"
#include "runtime/progress.h"

namespace {

using M = Option_match;
using Word_list = Option_word_list;

constexpr std::string &config_file_name = catia5_state.config_file_name;

enum class Program { haldrin, sorbeth };

// A word that the library's argument object takes (with the words it takes
// after it) is an option of the run too, though the program itself does
// not know it; the walk counts it as taken.
bool library_takes(const Word_list &s, void *args)
{
    const char *next = s.i + 1 < s.count ? s.words[s.i + 1] : nullptr;
    return args && static_cast<const Catia5_args *>(args)->valid_arg(s.words[s.i], next) > 0;
}

bool apply_sorbeth_group(Word_list &s, void *args)
{
    return apply_solid_facet_option(s) || apply_rerere_read_option(s) || library_takes(s, args);
}

bool apply_haldrin_group(Word_list &s, void *args) { return apply_rerere_write_option(s) || library_takes(s, args); }

// ---- defaults ---------------------------------------------------------------------------------

// The core's defaults with the drivers' fixed progress switches; the
// progress-bar state that the driver's own scan set survives.
void set_catia5_core_defaults(void)
{
    int bar_state = progress_bar_state;
    set_core_option_defaults();
    progress_bar_state = bar_state;
    Gco_progress_globals &g = gco_progress_globals;
    g.header = g.footer = g.list_ents = g.errors = g.warnings = g.info = 1;
    g.read_ents = g.write_ents = g.options = g.screen_print = 1;
    g.debug = g.classify = g.progress_xml = 0;
}

void set_haldrin_group_defaults(void)
{
    Translator_options &o = translator_options;
    o.read2d = 0;
    o.fixup = FIXUP_ON;
    o.bsp_to_mc = 0;
    o.unlink_edges = 0;
    o.sdb_diags = 0;
    o.ascii = 0;
    o.write_names = 0;
    o.ensure_bezier = 1;
    o.pln_to_wpln = 0;
    o.trim_face_surfs = 0;
    o.unface = 0;
    o.unface_tol = -1.0;
    o.edge_tol = 0.00001;
    o.edge_tight_tol = -1.0;
    o.check_rational = 0;
    o.break_breps = 1;
    o.resolve_dup_names = 0;
    o.plane_length = -1.0;
    o.write_material = 1;
    o.explode_nx_groups = 1;
}

void set_sorbeth_group_defaults(void)
{
    set_catia_write_option_defaults();
    set_rerere_read_option_defaults();
    rerere_read_options.read_names = 0;
    rerere_read_options.sew_shells = 0;
}

// ---- the parser -------------------------------------------------------------------------------------

struct Parser {
    Program program;
    Catia5_args *args;
    const char *key;
};

int parse_catia5_options(const Parser &p, int count, char **words, char *mask_file, const char **config_file,
                         const char *version);

void print_catia5_usage(const Parser &p, int count, char **words, const char *version)
{
    const char *path = count > 0 && words && words[0] ? words[0] : "";
    // The parser's usage names the files in its own words; the drivers'
    // usage lines keep theirs ("rerere_IpartA_file", "rerere_file_Name").
    if (p.program == Program::haldrin) {
        KSC_usage(path, "Catia5 ", "RERERE", "-i Catia5_Part_Name", "-o Rerere_IpartA_file", version, "", "");
        if (count > 1 && words && words[1] && std::strcmp(words[1], "-help") == 0)
            static_cast<catia5_read_args *>(p.args)->print_help_read_args(nullptr);
    } else {
        KSC_usage(path, "RERERE ", "Catia5 ", "-i RERERE_File_Name", "-o CATIA5_File_Name", version, "", "");
    }
}

// The configuration file's words through a second pass of the parser.
int run_configuration_pass(const Parser &p, int count, char **words, int start, char *mask_file,
                           const char *version)
{
    char *named = nullptr;
    for (int k = start + 1; k <= count - 2; ++k)
        if (words[k] && (std::strcmp(words[k], "ks_cfile") == 0 || std::strcmp(words[k], "KS_CFILE") == 0))
            named = words[k + 1];
    char *path = named;
    int file_count = 0;
    char **file_words = nullptr;
    if (KSC_process_config_file(&path, p.key, 1, &file_count, &file_words, 1, nullptr) != 0) {
        // Without a name the library's default file was only looked for, and
        // the run goes on. A file the user named and that cannot be read is
        // never passed over in silence: sorbeth goes on with the command
        // line, its result saying read errors; haldrin's end is the result
        // of the program it runs, which is never handed the loss, so haldrin
        // ends (it would convert otherwise and still end as a success). No
        // progress file is open yet: the line is on standard error.
        if (!named) {
            report_run_warning("Error: processing config file \n");
            return CATIA5_OPTIONS_PARSED;
        }
        if (p.program == Program::sorbeth) {
            print_option_refusal("Error: processing config file %s\n", named);
            translator_options.read_errors = 1;
            return CATIA5_OPTIONS_PARSED;
        }
        report_run_error("Error: processing config file %s\n", named);
        return CATIA5_OPTIONS_CONFIG_FAILED;
    }
    if (path) config_file_name = path;
    if (path != named) std::free(path);
    int result = CATIA5_OPTIONS_PARSED;
    if (file_count > 0) result = parse_catia5_options(p, file_count, file_words, mask_file, nullptr, version);
    for (int k = 0; k < file_count; ++k) std::free(file_words[k]);
    std::free(file_words);
    return result;
}

int parse_catia5_options(const Parser &p, int count, char **words, char *mask_file, const char **config_file,
                         const char *version)
{
    const int start = config_file ? 2 : 0;
    if (count < start || (count > 1 && words && words[1] && std::strcmp(words[1], "-help") == 0)) {
        print_catia5_usage(p, count, words, version);
        return CATIA5_OPTIONS_USAGE;
    }
    mask_file[0] = '\0';
    int config_result = CATIA5_OPTIONS_PARSED;
    bool had_config_pass = false;
    if (config_file) {
        set_catia5_core_defaults();
        if (p.program == Program::haldrin) {
            auto *read_args = static_cast<catia5_read_args *>(p.args);
            read_args->set_default_read_args();
            set_haldrin_group_defaults();
            read_args->set_read_arg(190, 1);
            read_args->set_read_arg(184, 0);
            read_args->set_read_arg(145, 0);
            translator_options.edge_tol = 0.00001;
            translator_options.ensure_bezier = 1;
        } else {
            set_sorbeth_group_defaults();
            static_cast<catia5_write_args *>(p.args)->set_default_write_args();
            translator_options.groups = 1;
            rerere_read_options.sew_shells = 0;
            static_cast<catia5_write_args *>(p.args)->set_write_arg(113, 0);
        }
        config_file_name.clear();
        *config_file = nullptr;
        config_result = run_configuration_pass(p, count, words, start, mask_file, version);
        had_config_pass = true;
        if (!config_file_name.empty()) *config_file = config_file_name.c_str();
        if (config_result == CATIA5_OPTIONS_CONFIG_FAILED) return config_result;
    }
    if (start < count || p.program == Program::sorbeth) {
        // The values of the fixed arguments are names, never options.
        walk_option_words(count, words,
                          Option_walk{start, 1, nullptr,
                                      p.program == Program::haldrin ? apply_haldrin_group : apply_sorbeth_group,
                                      p.args, 0});
        if (start < count) {
            const int flag = config_file ? 0 : 1;
            if (p.program == Program::haldrin)
                static_cast<catia5_read_args *>(p.args)->process_read_args(start, count, words, flag, entmask);
            else
                static_cast<catia5_write_args *>(p.args)->process_write_args(start, count, words, flag);
        }
    }
    if (p.program == Program::sorbeth) {
        entmask[MASK_DRAFT] = -1;  // the draft keyword has no effect here
        auto *write_args = static_cast<catia5_write_args *>(p.args);
        if (rerere_read_options.sew_tol > 0.0 && write_args->get_write_arg(CATIA5_WRITE_ARG_SEW) == 1) {
            write_args->set_write_arg(CATIA5_WRITE_ARG_SEW, 2);
            write_args->set_write_arg(CATIA5_WRITE_ARG_SEW_TOL, rerere_read_options.sew_tol);
        }
    }
    std::snprintf(mask_file, CATIA5_MASK_FILE_SIZE, "%s", translator_options.mask);
    if (p.program == Program::sorbeth && had_config_pass) return config_result;
    return CATIA5_OPTIONS_PARSED;
}

}  // namespace

int parse_haldrin_options(int count, char **words, catia5_read_args *args, char *mask_file, const char **config_file,
                          const char *version)
{
    return parse_catia5_options(Parser{Program::haldrin, args, "yv"}, count, words, mask_file, config_file, version);
}

int parse_sorbeth_options(int count, char **words, catia5_write_args *args, char *mask_file, const char **config_file,
                          const char *version)
{
    return parse_catia5_options(Parser{Program::sorbeth, args, "vy"}, count, words, mask_file, config_file, version);
}
