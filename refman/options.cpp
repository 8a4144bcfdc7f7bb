// tolbrek's options: the run settings main starts from, the option parser
// (the options core's keyword chains with tolbrek's own rows in place of
// the third group, which are the CATIA V4 reader's and the RERERE writer's
// in the other programs) and tolbrek's rows of the options table.
#include "refman/refman.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gcofile/gcofile.h"
#include "refman/refman_state.h"
#include "runtime/options.h"
#include "runtime/program_options.h"
#include "runtime/progress.h"

namespace refman {

namespace {

using M = Option_match;

// The settings the row handlers fill during one parse.
Refman_settings *&parsing = refman_state.parsing;

// The result is a malloc'd copy that whoever holds it releases with free. A null text gives null,
// and so does a failed allocation, so a caller can't tell the two apart.
char *copy_text(const char *text)
{
    if (!text) return nullptr;
    // The length includes the terminating zero, so the memcpy below brings it along: "abc" copies
    // 4 bytes.
    const size_t n = std::strlen(text) + 1;
    char *copy = static_cast<char *>(std::malloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

// The field owns its text, so it must hold null or malloc'd memory on entry. A keyword given twice
// therefore keeps only its last value and leaks nothing.
void replace_text(char **field, const char *value)
{
    // The old text goes before the new one is copied, so value must not point into *field. If the
    // copy fails the field is left null, as if the option had not been given.
    std::free(*field);
    *field = copy_text(value);
}

// ---- the keywords tolbrek takes differently from the core --------------------------------------

void set_stroked_pmi_only(Option_word_list &, const Option_row &row)
{
    // One row value drives both flags: write_stroked_pmi sets the two to 1, write_non_stroked_pmi
    // sets the two to 0.
    translator_options.stroke_pmi = translator_options.pp_pmi = row.value;
}

// The row is ignored here: the off_ditto rows carry 0, yet the flag is set to 1.
void set_remove_structure(Option_word_list &, const Option_row &) { translator_options.off_ditto = 1; }

// Tested before the core's chain: these words the core takes with more
// effect, or takes at all, and tolbrek does not.
const Option_row core_departures[] = {
    {"write_stroked_pmi", M::word, nullptr, 1, nullptr, set_stroked_pmi_only},
    {"write_non_stroked_pmi", M::word, nullptr, 0, nullptr, set_stroked_pmi_only},
    {"stroke_debug", M::contains, nullptr, 0, nullptr, nullptr},
    {"alt_messages_off", M::word, nullptr, 0, nullptr, nullptr},
    {"no_level0_msg", M::word, nullptr, 0, nullptr, nullptr},
    {"order_domain", M::begins, nullptr, 0, nullptr, nullptr},
    {"orderdomain", M::begins, nullptr, 0, nullptr, nullptr},
    {"off_ditto", M::any_case, nullptr, 0, nullptr, set_remove_structure},
    {"offditto", M::any_case, nullptr, 0, nullptr, set_remove_structure},
};

// ---- tolbrek's own keywords ----------------------------------------------------------------------------

void set_int(Option_word_list &, const Option_row &row, int Refman_settings::*field) { parsing->*field = row.value; }

// A row holds a plain function of two arguments, so each field needs its own small wrapper to pass
// set_int the member to store into. Keywords sharing a wrapper overwrite each other: no_stl stores
// 0 and stl stores 1 in the same field, and the one applied last stands.
void set_fsols(Option_word_list &s, const Option_row &r) { set_int(s, r, &Refman_settings::fsols); }
void set_read_v5(Option_word_list &s, const Option_row &r) { set_int(s, r, &Refman_settings::read_v5); }
void set_read_icem(Option_word_list &s, const Option_row &r) { set_int(s, r, &Refman_settings::read_icem); }
// The modes stored are 0 for no_iges, 1 for iges_v5 and 2 for iges_icem; print_tolbrek_options
// tests for the same numbers.
void set_iges_mode(Option_word_list &s, const Option_row &r) { set_int(s, r, &Refman_settings::iges_mode); }
// Here 0 is no_edf, 1 is edf_iges and 2 is edf_icem, so 1 does not name the same reader as it does
// for iges_mode.
void set_edf_mode(Option_word_list &s, const Option_row &r) { set_int(s, r, &Refman_settings::edf_mode); }
void set_read_stl(Option_word_list &s, const Option_row &r) { set_int(s, r, &Refman_settings::read_stl); }
void set_vis_mask(Option_word_list &s, const Option_row &r) { set_int(s, r, &Refman_settings::include_vis_mask); }
void set_list_variants(Option_word_list &s, const Option_row &r) { set_int(s, r, &Refman_settings::list_variants); }
void set_variant_clean(Option_word_list &s, const Option_row &r) { set_int(s, r, &Refman_settings::variant_clean); }
void set_use_cmd_files(Option_word_list &s, const Option_row &r) { set_int(s, r, &Refman_settings::use_cmd_files); }
void set_reference_only(Option_word_list &s, const Option_row &r) { set_int(s, r, &Refman_settings::reference_only); }
void set_dont_copy_parts(Option_word_list &s, const Option_row &r) { set_int(s, r, &Refman_settings::dont_copy_parts); }

// The bits add up over several keywords: gco_files_merge followed by gco_files_delete leaves both
// set.
void add_gco_files_bit(Option_word_list &, const Option_row &row) { parsing->gco_files |= static_cast<unsigned>(row.value); }
// Clears the delete bit alone; merge, rerun and multi stay as earlier keywords left them.
void keep_gco_files(Option_word_list &, const Option_row &) { parsing->gco_files &= ~GCO_FILES_DELETE; }

// read_material...: materials on, and the next word, when there is one, is
// always the materials file.
void parse_read_materials(Option_word_list &s, const Option_row &)
{
    // Set before the next word is looked at, so the keyword standing last on the line still turns
    // materials on and leaves material_file as it was.
    parsing->read_materials = 1;
    if (const char *v = option_value_word(s)) {
        replace_text(&parsing->material_file, v);
        consume_option_value(s);
    }
}

// Only the flag is cleared. A material_file taken from an earlier keyword stays in the settings
// and is still freed with them.
void dont_read_materials(Option_word_list &, const Option_row &) { parsing->read_materials = 0; }

void parse_output_materials(Option_word_list &s, const Option_row &)
{
    // As the last word the keyword does nothing, and a value given earlier stays.
    if (const char *v = option_value_word(s)) {
        replace_text(&parsing->output_materials, v);
        consume_option_value(s);
    }
}

void parse_variant(Option_word_list &s, const Option_row &)
{
    if (const char *v = option_value_word(s)) {
        replace_text(&parsing->variant, v);
        consume_option_value(s);
    }
}

void parse_reference_directory(Option_word_list &s, const Option_row &)
{
    // The value is copied into the settings, which own it from then on; free_refman_settings
    // releases it.
    if (const char *v = option_value_word(s)) {
        replace_text(&parsing->reference_directory, v);
        consume_option_value(s);
    }
}

// A count below 1 allows one process. The next word is always the value;
// one that is not a number is named, and the count keeps its value: taken
// as 1 it would run the parts one at a time without a word.
void parse_max_processes(Option_word_list &s, const Option_row &)
{
    // The infinite bounds leave the range to this function, so that a number too small or too
    // large is clamped below rather than refused.
    double n = 0.0;
    const int taken =
        take_option_number(s, "max_processes", -HUGE_VAL, HUGE_VAL, Option_number_form::leading_number, &n);
    // A refused word is still stepped over, or the walk would go on to try it as a keyword.
    if (taken == OPTION_NUMBER_REFUSED) consume_option_value(s);
    if (taken != OPTION_NUMBER_TAKEN) return;
    // The clamp works on the double before the cast, because converting a value beyond the range
    // of int is undefined. Thus -3 and 0.5 give 1, 2.7 gives 2 and 5000000 gives 1000000.
    parsing->max_processes = n < 1 ? 1 : (n > 1000000 ? 1000000 : static_cast<int>(n));
}

// A config keyword's slot points at its value word; the last word is taken
// without effect.
void parse_config(Option_word_list &s, const Option_row &row)
{
    // configs is used without a test here, which holds because apply_tolbrek_group tries
    // config_rows only when the block exists.
    const char *v = option_value_word(s);
    if (!v) return;
    // The pointer is stored, not a copy, so the text must outlive the settings. This is unlike the
    // other text options, and is why free_refman_settings frees the block but not its slots.
    parsing->configs->slots[row.value] = v;
    consume_option_value(s);
}

// The number in a row is what set_int stores or add_gco_files_bit ORs in. The parse_ handlers,
// keep_gco_files and dont_read_materials don't read it, so their 0 means nothing.
const Option_row own_rows[] = {
    {"fsols", M::any_case, nullptr, 1, nullptr, set_fsols},
    {"no_v5", M::any_case, nullptr, 0, nullptr, set_read_v5},
    {"no_icem", M::any_case, nullptr, 0, nullptr, set_read_icem},
    {"no_iges", M::any_case, nullptr, 0, nullptr, set_iges_mode},
    {"no_edf", M::any_case, nullptr, 0, nullptr, set_edf_mode},
    {"no_stl", M::any_case, nullptr, 0, nullptr, set_read_stl},
    {"stl", M::any_case, nullptr, 1, nullptr, set_read_stl},
    {"iges_v5", M::any_case, nullptr, 1, nullptr, set_iges_mode},
    {"iges_icem", M::any_case, nullptr, 2, nullptr, set_iges_mode},
    {"edf_iges", M::any_case, nullptr, 1, nullptr, set_edf_mode},
    {"edf_icem", M::any_case, nullptr, 2, nullptr, set_edf_mode},
    {"gco_files_delete", M::any_case, nullptr, GCO_FILES_DELETE, nullptr, add_gco_files_bit},
    {"gco_files_rerun", M::any_case, nullptr, GCO_FILES_RERUN, nullptr, add_gco_files_bit},
    {"gco_files_merge", M::any_case, nullptr, GCO_FILES_MERGE, nullptr, add_gco_files_bit},
    {"gco_files_multi", M::any_case, nullptr, GCO_FILES_MULTI, nullptr, add_gco_files_bit},
    {"gco_files_keep", M::any_case, nullptr, 0, nullptr, keep_gco_files},
    {"include_vis_mask", M::any_case, nullptr, 1, nullptr, set_vis_mask},
    {"read_material", M::begins_any_case, nullptr, 0, nullptr, parse_read_materials},
    {"dont_read_materials", M::any_case, nullptr, 0, nullptr, dont_read_materials},
    {"output_materials", M::any_case, nullptr, 0, nullptr, parse_output_materials},
    {"max_processes", M::any_case, nullptr, 0, nullptr, parse_max_processes},
    {"list_variants", M::any_case, nullptr, 1, nullptr, set_list_variants},
    {"variant", M::any_case, nullptr, 0, nullptr, parse_variant},
    {"variant_clean", M::any_case, nullptr, 1, nullptr, set_variant_clean},
    {"use_cmd_files", M::any_case, nullptr, 1, nullptr, set_use_cmd_files},
    {"use_vwr_cmd_files", M::any_case, nullptr, 1, nullptr, set_use_cmd_files},
    {"reference_only", M::any_case, nullptr, 1, nullptr, set_reference_only},
    {"reference_directory", M::any_case, nullptr, 0, nullptr, parse_reference_directory},
    {"dont_copy_parts", M::any_case, nullptr, 1, nullptr, set_dont_copy_parts},
};

// Keywords only while the configuration block exists.
const Option_row config_rows[] = {
    {"config_v5", M::any_case, nullptr, CONFIG_V5, nullptr, parse_config},
    {"config_icem", M::any_case, nullptr, CONFIG_ICEM, nullptr, parse_config},
    {"config_iges", M::any_case, nullptr, CONFIG_IGES, nullptr, parse_config},
    {"config_edf_icem", M::any_case, nullptr, CONFIG_IGES, nullptr, parse_config},
    {"config_edf_iges", M::any_case, nullptr, CONFIG_ICEM, nullptr, parse_config},
    {"config_edf", M::any_case, nullptr, CONFIG_ICEM, nullptr, parse_config},
};

// N is deduced from the array, so a row added to a table is counted without any other change.
template <size_t N>
bool apply_rows(Option_word_list &s, const Option_row (&rows)[N])
{
    return apply_option_rows(s, rows, static_cast<int>(N));
}

// The two stages of tolbrek's walk that are its own: the departures from
// the core, and its keywords in place of the core's third group.
bool apply_core_departures(Option_word_list &s, void *) { return apply_rows(s, core_departures); }

bool apply_tolbrek_group(Option_word_list &s, void *)
{
    // The order matters: a word is offered to the next group only when the one before did not take
    // it. The test of configs must stand before config_rows, since parse_config writes through
    // that pointer.
    return apply_rows(s, own_rows) || (parsing->configs && apply_rows(s, config_rows)) ||
           apply_viewer_file_option(s, "dez_prep");
}

// The defaults of every option: the core's (no environment read), materials
// on and eight processes, the binary form without rendering data.
void set_tolbrek_defaults(char *mask_file, Refman_settings *settings)
{
    // set_core_option_defaults empties the progress-file name too; main's
    // choice is kept across it.
    std::string progress = progress_file_path;
    set_core_option_defaults();
    std::snprintf(progress_file_path, PROGRESS_PATH_SIZE, "%s", progress.c_str());
    // Empties the caller's buffer so that no mask from before the parse is left in it.
    if (mask_file) mask_file[0] = '\0';
    // Only these two settings are reset here. The others keep what init_refman_settings or an
    // earlier parse put there, so the settings must be initialised before the first parse.
    settings->read_materials = 1;
    settings->max_processes = 8;
    reset_gco_file_state();
}

}  // namespace

// ---- settings ---------------------------------------------------------------------------------------

void init_refman_settings(Refman_settings *settings)
{
    *settings = Refman_settings{};
    // These are the defaults that differ from zero: IGES data goes through V5 (1) and EDF data
    // through ICEM (2). The assignment above overwrites the pointers without freeing them, so
    // settings already in use must go through free_refman_settings first.
    settings->read_v5 = 1;
    settings->read_icem = 1;
    settings->iges_mode = 1;
    settings->edf_mode = 2;
    settings->read_stl = 1;
    settings->max_processes = 8;
    settings->current_variant_transform = 1;
    // calloc leaves the slots null, which print_tolbrek_options takes as not given. Failure is not
    // fatal: configs stays null, the config keywords are not recognised and the options table says
    // so.
    settings->configs = static_cast<Refman_configs *>(std::calloc(1, sizeof(Refman_configs)));
    if (!settings->configs) std::printf("Error: unable to define configurations\n");
}

// The pointers are set to null after the free, so a second call does nothing. The numeric settings
// keep their values.
void free_refman_settings(Refman_settings *settings)
{
    std::free(settings->material_file);
    std::free(settings->output_materials);
    std::free(settings->variant);
    std::free(settings->reference_directory);
    std::free(settings->configs);
    settings->material_file = settings->output_materials = settings->variant = settings->reference_directory = nullptr;
    settings->configs = nullptr;
}

// ---- the parse --------------------------------------------------------------------------------------

int parse_tolbrek_options(int count, char **words, char *mask_file, char **progress_file, Refman_settings *settings)
{
    // The result reflects only the argument check below; a refused or unknown word does not change
    // it. When mask_file is given it must have room for as many bytes as translator_options.mask,
    // the bound of the copy into it.
    int result = 0;
    if (count < 2 || !words || !settings) {
        result = TOLBREK_EXIT_USAGE;
    } else {
        set_tolbrek_defaults(mask_file, settings);
        // The row handlers receive no settings argument and write through this shared pointer
        // untested, so it must be set before the walk. Two parses can't overlap for the same
        // reason.
        parsing = settings;
        // Words from the output on, walked as the core walks its words.
        walk_option_words(count, words, Option_walk{2, 0, apply_core_departures, apply_tolbrek_group, nullptr, 0});
        // Cleared so that the shared state keeps no pointer to the caller's settings once the
        // parse ends.
        parsing = nullptr;
        // The core's mask keyword fills the run's mask buffer; main's buffer
        // gets its value.
        if (mask_file && mask_file != translator_options.mask)
            std::snprintf(mask_file, sizeof translator_options.mask, "%s", translator_options.mask);
    }
    // This runs after a usage error too, so the caller gets the current progress path either way.
    // *progress_file must be null or malloc'd on entry; the new copy belongs to the caller and is
    // null if the allocation failed.
    if (progress_file) {
        std::free(*progress_file);
        *progress_file = copy_text(progress_file_path);
    }
    return result;
}

// ---- the options table --------------------------------------------------------------------------------

void print_tolbrek_options(const char *mask_file, const Refman_settings *s)
{
    print_options_table_start(mask_file);
    print_viewer_file_option_rows();
    // Rows like this one appear only when the option is on, while the readers below print a row
    // for either state.
    if (s->fsols) print_progress_opts("| fsols         | ON                 | Read fsolids only                |\n");
    print_progress_opts(s->read_v5 ? "| v5            | ON                 | Read v5 data                     |\n"
                                   : "| v5            | OFF                | Dont read v5 data                |\n");
    print_progress_opts(s->read_icem ? "| icem          | ON                 | Read icem data                   |\n"
                                     : "| icem          | OFF                | Dont read icem data              |\n");
    // Any mode other than 1 or 2 is shown as OFF.
    if (s->iges_mode == 1) print_progress_opts("| iges          | V5                 | Read iges data using V5          |\n");
    else if (s->iges_mode == 2) print_progress_opts("| iges          | ICEM               | Read iges data using ICEM        |\n");
    else print_progress_opts("| iges          | OFF                | Dont read iges data              |\n");
    if (s->edf_mode == 2) print_progress_opts("| edf           | ICEM               | Read edf data using ICEM         |\n");
    else if (s->edf_mode == 1) print_progress_opts("| edf           | IGES               | Read edf data using iges         |\n");
    else print_progress_opts("| edf           | OFF                | Dont read edf data               |\n");
    print_progress_opts(s->read_stl ? "| stl           | ON                 | Read stl data                    |\n"
                                    : "| stl           | OFF                | Dont read stl data               |\n");
    // The delete bit is reported only together with merge; gco_files_delete alone adds no row to
    // the table.
    if (s->gco_files & GCO_FILES_MERGE) {
        print_progress_opts("| gco_files     | MERGE              | Merge created subnode GCO files  |\n");
        if (s->gco_files & GCO_FILES_DELETE)
            print_progress_opts("| gco_files     | DELETE             | Delete created subnode GCO files |\n");
        else
            print_progress_opts("| gco_files     | KEEP               | Delete created subnode GCO files |\n");
    }
    if (s->gco_files & GCO_FILES_RERUN)
        print_progress_opts("| gco_files     | RE_RUN             | Recreate all subnode GCO files   |\n");
    if (s->gco_files & GCO_FILES_MULTI)
        print_progress_opts("| gco_files     | MULTI              | Run all subnode GCO files siingle|\n");
    if (s->read_materials) print_progress_opts("| read_materials| read_materials     | Read materials                   |\n");
    if (s->output_materials) print_progress_opts("| output_materials| %s |\n", s->output_materials);
    // After a parse the count is at least 1, so this row is left out only for settings whose count
    // was set to 0 elsewhere.
    if (s->max_processes != 0)
        print_progress_opts("| max_processes | %-5d              | Maximum number processes         |\n", s->max_processes);
    if (s->list_variants) print_progress_opts("| list_variants | ON                 | Creates List of variants         |\n");
    if (s->variant_clean) print_progress_opts("| variant_clean | ON                 | Removes hidden instances         |\n");
    if (s->use_cmd_files) print_progress_opts("| use_cmd_files | ON                 | Run command from the cmd files   |\n");
    print_progress_opts(s->current_variant_transform ? "| current_variant_transform | ON     | Apply current variant transforms |\n"
                                                     : "| current_variant_transform | OFF    | Apply current variant transforms |\n");
    if (s->reference_only) print_progress_opts("| reference_only  | ON                | External references only         |\n");
    // The width pads but does not cut: a name longer than 53 characters is printed whole and
    // pushes the closing bar to the right.
    if (s->variant) print_progress_opts("| variant       | %-53s |\n", s->variant);
    if (s->configs) {
        // The texts are indexed by slot number. A slot added to CONFIG_SLOTS needs its text here,
        // since an array element without one would be a null pointer handed to %s.
        static const char *const kinds[CONFIG_SLOTS] = {"Catia V5 data", "ICEM data", "IGES data", "EDF data", ""};
        for (int k = 0; k < CONFIG_SLOTS; ++k)
            if (s->configs->slots[k])
                print_progress_opts("| config_v5     | %17s  | Config used for %-16s |\n", s->configs->slots[k], kinds[k]);
    } else {
        print_progress_opts("| configs       | Unable to define configuratiobns                    |\n");
    }
    print_options_table_end();
}

}  // namespace refman
