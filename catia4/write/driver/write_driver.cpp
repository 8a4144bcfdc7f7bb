// The entry of the CATIA V4 write leg: name limits, side files, start part,
// unit-dependent settings, the preparation steps in their fixed order, the
// writing of the model and the write report.
#include "catia4/write/driver/write_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catia4/write/catia_write.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/driver/assembly_outputs.h"
#include "catia4/write/driver/catia_prepare.h"
#include "brep/prepare/prepare.h"
#include "catia4/write/driver/model_file.h"
#include "catia4/write/driver/startpart.h"
#include "catia4/write/driver/tgid_map.h"
#include "catia4/write/write_options.h"
#include "brep/brep_transform.h"
#include "brep/explode.h"
#include "gco/block_ops.h"
#include "gco/dumps.h"
#include "gco/entities.h"
#include "gco/vector.h"
#include "gco/topology.h"
#include "platform/platform.h"
#include "reports/reports.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/text_file.h"
#include "runtime/traps.h"
#include "runtime/utils.h"

namespace {

void screen_and_progress_error(const std::string &message)
{
    // The progress file takes the leading newline as its own line.
    print_screen_message("%s", message.c_str());
    print_progress_error("\n");
    print_progress_error("%s", message.c_str() + (message[0] == '\n' ? 1 : 0));
}

// Index of the last '.' after s, or the end of the name.
int extension_start(const char *name, int s)
{
    const char *dot = strrchr(name + s + 1, '.');
    return dot ? int(dot - name) : int(strlen(name));
}

// The output name limits; -1 when a limit is exceeded.
int check_output_name(char *name)
{
    const int mode = catia_write_options.file_type;
    int s = last_dir_separator(name);
    if (mode == CATIA_FILE_SESSION && s > 44) {
        name[s] = '\0';
        screen_and_progress_error(std::string("\nError: Unable to create session file because directory\n        ") +
                                  name + "\n       exceeds CATIA limit (44 chars)\n");
        return -1;
    }
    int e = extension_start(name, s);
    if (mode == CATIA_FILE_PS_ASSY) {
        str_to_lower(name);
    } else if (mode == CATIA_FILE_SESSION) {
        for (int i = s + 1; i < e; ++i)
            if (name[i] >= 'a' && name[i] <= 'z') name[i] = char(name[i] - 'a' + 'A');
    }
    if (e - s > 80) {
        screen_and_progress_error(std::string("\nError: file name exceeds CATIA 80 character limit\n       ") + name +
                                  "\n");
        return -1;
    }
    return 0;
}

}  // namespace

int check_catia_output_name(const char *output_path)
{
    // The test changes the case of the name in some write modes: the
    // caller's words stay as they are.
    const std::string words(output_path ? output_path : "");
    std::vector<char> name(words.begin(), words.end());
    name.push_back('\0');
    return check_output_name(name.data());
}

namespace {

// The start part named by startpartprefix, opened and reported.
void settle_start_part(double u)
{
    const Catia_write_options &wo = catia_write_options;
    if (wo.startpart[0] || !wo.startpartprefix[0]) return;
    std::string name = std::string(wo.startpartprefix) + "_" + (std::fabs(u - 25.4) < 0.5 ? "in.model" : "mm.model");
    const char *n = name.c_str();
    if (!startpart_file_readable(n)) return;
    int result = stp_open(n);
    if (result == STARTPART_VALID) {
        print_progress_opts("\nUsing start part %s\n", n);
        return;
    }
    char text[STARTPART_SIZE + 64];
    switch (result) {
    case STARTPART_NO_PATH: snprintf(text, sizeof text, "Error STARTPART %s not defined\n", n); break;
    case STARTPART_OPEN_FAILED: snprintf(text, sizeof text, "Error failed to open STARTPART %s\n", n); break;
    case STARTPART_HEADER_FAILED: snprintf(text, sizeof text, "Error failed to read STARTPART %s\n", n); break;
    case STARTPART_WRONG_PLATFORM: snprintf(text, sizeof text, "Error STARTPART not valid format\n"); break;
    case STARTPART_BAD_OPTION: snprintf(text, sizeof text, "Error STARTPART not valid option\n"); break;
    default: snprintf(text, sizeof text, "Error reading STARTPART %s\n", n); break;
    }
    print_screen_message("\n%s", text);
    if (result == STARTPART_NO_PATH) print_progress_error("\n");
    else print_progress_opts("\n");
    print_progress_continue("%s", text);
    if (result == STARTPART_WRONG_PLATFORM) stp_close();
}

}  // namespace

namespace {

// Inside a signal: the model's record files go (unless kept for
// inspection); the handler removes the unfinished model file itself.
void remove_temp_files_now(void)
{
    if (catia_write_options.tmp_files) return;
    for (int i = 0; i < MODEL_TEMP_FILES && i < catia_writer.n_temp_paths; ++i)
        if (catia_writer.temp_paths[i][0]) plat_unlink_now(catia_writer.temp_paths[i]);
}

// The Hesk_CHECK listing of a validate run: records without data, and the
// records whose tg_id the selector asks for with the elements written for
// them. The selector is -1 to -5 for DEBUG_1 to DEBUG_5, else 0 (every
// negative tg_id). 1 when the variable is exactly DEBUG.
int print_validate_map_checks(GCO_block_struct *block)
{
    const char *check = catia_write_env(CW_ENV_HESK_CHECK);
    if (!check || strncmp(check, "DEBUG", 5) != 0) return 0;
    int selector = 0;
    if (check[5] == '_' && check[6] >= '1' && check[6] <= '5' && check[7] == '\0') selector = -(check[6] - '0');
    for (int i = 0; i < block->num_ents; ++i) {
        const Gco_data &r = block->gco_data[i];
        if (!r.entity) {
            print_progress_info("MAP: %d NULL\n", i);
            continue;
        }
        if (selector < 0 ? r.tg_id != selector : r.tg_id >= 0) continue;
        std::string line = "MAP: gco_id " + std::to_string(i) + " he_id " + std::to_string(r.he_id) + " tg_id " +
                           std::to_string(r.tg_id) + " jele";
        const int n = tgid_map_num_jele(r.tg_id);
        for (int k = 0; k < n; ++k) {
            line += ' ';
            line += std::to_string(tgid_map_get_nth_jele(r.tg_id, k));
        }
        print_progress_info("%s\n", line.c_str());
        print_gco_data(&r);
    }
    return strcmp(check, "DEBUG") == 0;
}

}  // namespace

int live_record_of_type(const Gco_data *gco_data, int num_ents, int id, int type)
{
    if (!gco_data || id < 0 || id >= num_ents) return 0;
    const Gco_data &r = gco_data[id];
    return r.he_id >= 0 && r.header && r.entity && r.header->entity_type == type;
}

void free_subpart_list(Subpart_node **head)
{
    while (*head) {
        Subpart_node *next = (*head)->next;
        free(*head);
        *head = next;
    }
}

int write_ditto_subpart(const char *model_name, char *title, double model_dimension, int *written, int *errors,
                        GCO_block_struct *block, int detail, const double matrix[3][3], double scale,
                        int *subpart_count, Subpart_node **subparts, int *replaced)
{
    const Catia_write_options &wo = catia_write_options;
    double determinant = 0;
    mat3_determinant(matrix, &determinant);
    const int mirror = determinant < 0 ? -1 : 1;
    const std::string name(model_name);
    const bool framed = !wo.no_sigtrp;
    // The frame only names this model in the trap's lines: a signal still
    // ends the run, as the state the write leaves after a fault cannot be
    // trusted for the next sub-part.
    if (framed) push_signal_recovery(name.c_str());
    char file_name[SUBPART_FILE_NAME_SIZE + 8] = "";
    int result = 0;
    // A ditto of no detail places nothing; the walk goes on with the next.
    if (!live_record_of_type(block->gco_data, block->num_ents, detail, GCO_DETAIL)) {
        print_progress_error("Error copying detail to gco block\n");
        ++*errors;
        if (framed) pop_signal_recovery();
        return 0;
    }
    const int refused = subpart_names_refused;
    const int named = name_subpart_file(name.c_str(), block->gco_data, detail, mirror, scale, file_name, subparts);
    *errors += subpart_names_refused - refused;
    if (named == 0 || (wo.file_type == CATIA_FILE_PS_ASSY && translator_options.struct_read)) {
        if (framed) pop_signal_recovery();
        return 0;
    }
    if (plat_path_exists(file_name) && !translator_options.delete_parts) {
        if (!subparts_found_warned)
            print_screen_message("Warn: Sub-parts found which already exists these will be used in the assembly\n");
        subparts_found_warned = 1;
        print_screen_message("%s\n", file_name);
        print_progress_warn("Warn: Sub-part already exists this will be used in the assemby\n%s\n", file_name);
        ++*subpart_count;
        if (framed) pop_signal_recovery();
        return 0;
    }
    GCO_block_struct copy{nullptr, 0, 0, block->read_leg_code};
    if (copy_detail_to_block(block, detail, &copy) != 0) {
        print_progress_error("Error copying detail to gco block\n");
        result = -1;
    } else if (std::fabs(scale * mirror - 1.0) > 1e-7) {
        double m[4][3] = {};
        for (int k = 0; k < 3; ++k) m[k][k] = scale * mirror;
        if (copy.num_ents > 0 && transform_entity_range(copy.gco_data, 0, copy.num_ents, m) != 0) {
            print_progress_error("Error scaling detail \n");
            result = -1;
        }
    }
    if (result == 0) {
        int model_errors = 0;
        write_catia_model(file_name, title, model_dimension, 1, 0, &copy, written, &model_errors, replaced);
        *errors += model_errors;
        ++*subpart_count;
    }
    free_gco_block(&copy);
    if (framed) pop_signal_recovery();
    return result;
}

// The entities the run wrote to models before its structure is written:
// with none, a structure that places no sub-part model, or one that is
// missing, stands on nothing and the run fails.
static constexpr int &ps_models_written = catia_write_state.driver.ps_models_written;

// The sub-part list keeps a detail's tag as the naming pass copied it: cut
// to the list's field, trailing blanks and all. The structure table keeps the
// whole tag without trailing blanks. Both are one detail's name when they
// agree up to the field's length and their trailing blanks.
static bool same_detail_name(const char *listed, const char *tag)
{
    size_t n = strlen(listed);
    while (n > 0 && listed[n - 1] == ' ') --n;
    size_t m = std::min(strlen(tag), sizeof(Subpart_node::detail_name) - 1);
    while (m > 0 && tag[m - 1] == ' ') --m;
    return n == m && memcmp(listed, tag, n) == 0;
}

int write_ps_assembly(int switch_on, const char *output, char *title, int subpart_count, GCO_block_struct *block,
                      Subpart_node *subparts)
{
    (void)switch_on;
    (void)title;
    (void)subpart_count;
    ps_assembly_complete = 0;
    reset_ps_names();
    int details = 0, standalone = 0;
    for (int i = 0; i < block->num_ents; ++i) {
        const Gco_data &r = block->gco_data[i];
        if (r.he_id < 0 || !r.header) continue;
        const int type = r.header->entity_type;
        if (type == GCO_DETAIL) ++details;
        else if (r.header->usage == 'n' && type != GCO_DITTO && type != GCO_DESIGN) ++standalone;
    }
    std::vector<Ps_detail_entry> table(size_t(2 * details + 1), Ps_detail_entry{});
    int count = 0;
    char root_model[24] = "";
    int code = 3;
    int absent = 0;
    const bool folder_there = plat_is_directory(output) != 0;
    if (build_detail_table(block, table.data(), &count) == 0) {
        // Each placed detail's sub-part model, as the sub-part pass named it.
        for (int k = 0; k < count; ++k) {
            Ps_detail_entry &e = table[size_t(k)];
            const Subpart_node *node = subparts;
            while (node && !same_detail_name(node->detail_name, e.tag_name)) node = node->next;
            if (node) e.file_name = strdup(node->file_name);
            const std::string model = std::string(node ? node->file_name : e.tag_name) + ".model";
            if (!translator_options.struct_read && (!node || !plat_path_exists(model.c_str()))) {
                print_progress_warn("Warning - Cannot find %s\n", model.c_str());
                e.absent = 1;
                ++absent;
            }
        }
        // A run that fails leaves no structure naming models that are not
        // there, and no folder made for it.
        if (ps_models_written == 0 && (count == 0 || absent > 0)) {
            print_progress_error("Error - no part models written for the _ps file\n");
            code = 2;
        } else {
            code = write_assembly_structure(output, block, table.data(), count, standalone, root_model, -1) == 0 ? 1
                                                                                                                : 3;
        }
    }
    if (code == 3 && ps_models_written == 0 && !folder_there && plat_is_directory(output)) plat_remove_tree(output);
    // A structure whose every placed part is there (or that was asked for
    // alone) is a finished output, also when no model was written now.
    ps_assembly_complete = code == 1 && count > 0 && absent == 0;
    ps_models_written = 0;
    free_detail_table(table.data(), std::min(count, int(table.size())));
    print_translator_footer("CATIA _ps", "", output, 0, code);
    return 0;
}

int startpart_file_readable(const char *path)
{
    if (!plat_path_exists(path)) {
        print_screen_message("Error STARTPART %s doesn't exist\n", path);
        print_progress_error("Error STARTPART %s doesn't exist\n", path);
        return 0;
    }
    // Tested without waiting: a FIFO or a device would hold the run here.
    if (plat_check_input_file(path, nullptr) != PLAT_INPUT_READABLE) {
        print_screen_message("Error User cannot read STARTPART %s\n", path);
        print_progress_error("Error User cannot read STARTPART %s\n", path);
        return 0;
    }
    return 1;
}

void clear_edge_work_fields(Gco_data *gco_data, int num_ents)
{
    for (int i = 0; i < num_ents; ++i) {
        Gco_data &r = gco_data[i];
        if (r.he_id == GCO_ID_VACANT || !r.header || r.header->entity_type != GCO_EDGE || !r.entity) continue;
        Gco_edge *edge = static_cast<Gco_edge *>(r.entity);
        for (int &w : edge->reserved) w = 0;
    }
}

int last_dir_separator(const char *text)
{
    if (!text) return -1;
    const char *p = strrchr(text, '/');
    const char *q = strrchr(text, '\\');
    if (q && (!p || q > p)) p = q;
    return p ? int(p - text) : -1;
}

double settle_model_dimension(double u)
{
    Catia_write_options &wo = catia_write_options;
    double dimension;
    if (std::fabs(u - 25.4) < 0.5) {
        dimension = translator_options.smart ? 100.0 : 400.0;
        if (wo.soltol < 0) wo.soltol = std::fabs(u - 25.4) < 0.1 ? 0.01 : 0.25 / u;
    } else {
        dimension = (translator_options.smart ? 2540.0 : 10000.0) / u;
        if (wo.soltol < 0) wo.soltol = std::fabs(u - 1.0) < 0.1 ? 0.25 : 0.25 / u;
    }
    double value = 0;
    int kind = 0;
    if (wo.mdim == MDIM_ON && wo.mdim_value > 0) {
        value = wo.mdim_value;
        kind = wo.mdim_unit == MDIM_UNIT_MM || wo.mdim_unit == MDIM_UNIT_INCH ? wo.mdim_unit : 0;
    } else if (stp_is_open() && startpart.dimension_from_startpart && startpart.model_dimension > 0) {
        value = startpart.model_dimension;
        kind = startpart.metric ? 1 : startpart.inch ? 2 : 0;
        if (kind && std::fabs(startpart.units - u) > 1e-6) {
            const char *unit = kind == 1 ? "mm" : "inch";
            print_screen_message("\nWarning: Start part units of %s inconsistent with model !\n\n", unit);
            print_progress_warn("\n");
            if (kind == 1) {
                print_progress_warn("Warning: Start part units of mm inconsistent with model !\n\n");
            } else {
                print_progress_warn("Warning: Start part units of inch inconsistent with model !\n");
                print_progress_warn("\n");
            }
        }
    }
    if (value > 0) {
        if (kind == 1) dimension = std::fabs(u - 1.0) < 1e-7 ? value : value / u;
        else if (kind == 2) dimension = std::fabs(u - 25.4) < 1e-7 ? value : value * 25.4 / u;
        else dimension = value;
    }
    if (wo.surfopt && wo.surfopt_tol < 0) wo.surfopt_tol = 0.001 / u;
    const int scaled[] = {DISPLAY_FACE, DISPLAY_SKIN, DISPLAY_SURFACE, DISPLAY_VOLUME};
    for (int k : scaled)
        for (double &v : catia_standard_values[k]) v /= u;
    return dimension;
}

// One warning for the run's names that an element identifier could not
// hold whole (each entity counted once, however many elements it made).
static void report_names_cut(void)
{
    std::vector<int> &cut = catia_write_state.driver.names_cut;
    std::sort(cut.begin(), cut.end());
    const long count = std::unique(cut.begin(), cut.end()) - cut.begin();
    if (count > 0) print_progress_warn("Warning: %ld names longer than 80 characters were cut to 80\n", count);
    cut.clear();
}

// The run's side files (properties and face check, beside the output, and
// the feature audit) and its signal guard, ended together on every way out.
struct Write_side_files {
    FILE *props = nullptr, *fcp = nullptr;
    bool guard_pushed = false;
    void close()
    {
        if (guard_pushed) pop_signal_recovery();
        guard_pushed = false;
        if (props) place_side_output("Properties file", props);
        if (fcp) place_side_output("Face check file", fcp);
        catia_writer.props_file = catia_writer.face_check_file = nullptr;
        if (feature_audit_file) fclose(feature_audit_file);
        feature_audit_file = nullptr;
        props = fcp = nullptr;
        end_prep_walks();
    }
};

// Side files take the output name up to its last '.' (not its first character).
static void open_side_files(const std::vector<char> &name, double u, Write_side_files *side)
{
    Translator_options &o = translator_options;
    const char *dot = name.size() > 2 ? strrchr(name.data() + 1, '.') : nullptr;
    if (dot) {
        std::string base(name.data(), size_t(dot - name.data()));
        // Made as outputs are: never through a link, into a FIFO or over
        // another user's file.
        if (o.gvp && (side->props = open_side_output("Properties file", (base + ".props").c_str(), 0)))
            fprintf(side->props, "%g Units\n", u);
        if (o.surf_check) side->fcp = open_side_output("Face check file", (base + ".fcp").c_str(), 0);
    }
    catia_writer.props_file = side->props;
    catia_writer.face_check_file = side->fcp;
}

static void settle_debug_level(void)
{
    Catia_write_options &wo = catia_write_options;
    if (const char *env = catia_write_env(CW_ENV_PUTCATDEBUG); env && wo.debug_level == 0) {
        wo.debug_level = atoi(env);
        if (wo.debug_level > 20000) {
            print_progress_debug("DEBUG put catia debug level %d\n", wo.debug_level);
            wo.debug_level -= 20000;
        }
    }
}

// The block made ready for the element writers: simplified, sewn, its faces,
// curves, solids and surfaces in forms CATIA takes. 0, or the write's
// result: -6 (memory), -5, -4 or -3 (a failed step).
static int prepare_block(GCO_block_struct *gco_block, double u, double model_dimension, int *errors)
{
    Catia_write_options &wo = catia_write_options;
    if (wo.debug_level == 100)
        for (int i = 0; i < gco_block->num_ents; ++i) {
            print_progress_info("\nInfo: GCO_ID %d\n", i);
            print_gco_data(&gco_block->gco_data[i]);
        }
    if (wo.simplify) {
        const double tol = wo.simplify_tol > 0 ? wo.simplify_tol : 0.01 / u;
        if (prep_simplify_surfaces(gco_block->gco_data, gco_block->num_ents, tol) != 0) {
            print_progress_error("Error simplifying solid\n");
        } else {
            print_progress_info("Following simplification:-\n");
            print_screen_message("  Following simplification:-\n");
            list_gco_entities(gco_block);
        }
    }
    if (gco_block->nalloc < 5 * gco_block->num_ents || gco_block->nalloc < 1000) {
        if (grow_gco_data(gco_block, std::max(2 * gco_block->num_ents, 1000)) != 0) {
            print_progress_error("Error in processing - insufficient memory\n");
            return -6;
        }
    }
    if (wo.sew_check) {
        const double tol = wo.sew_check == 2 && wo.sew_check_tol > 0 ? wo.sew_check_tol : 1e-5 * model_dimension;
        for (int i = 0; i < gco_block->num_ents; ++i) {
            const Gco_data &r = gco_block->gco_data[i];
            if (r.he_id >= 0 && r.header && r.entity &&
                (r.header->entity_type == GCO_BSOLID || r.header->entity_type == GCO_OPEN_SOLID))
                prep_sew_check(gco_block, i, tol);
        }
    }
    if (const char *env = catia_write_env(CW_ENV_KS_FIX_SMALL_FEATURES)) {
        print_progress_info("Info: FIX_SMALL_FEATURES invoked by environment variable KS_FIX_SMALL_FEATURES = %s\n",
                            env);
        const double size = *env ? atof(env) : 0.01;
        if (size > 0) fix_small_features(gco_block, size);
    }
    // The steps that follow add, change and drop records, but look at few
    // kinds of them: they walk the records that may need their work.
    begin_prep_walks(gco_block);
    if (prep_faces_initial(gco_block, errors) != 0) {
        print_progress_error("Error in initial data pre-processing\n");
        return -5;
    }
    if (prep_curves_and_tolerances(gco_block, errors) == -1) return -3;
    if (wo.debug_level == 4)
        print_progress_debug("DEBUG MASK_SOLID = %d , MASK_BREP = %d\n", entmask[MASK_SOLID], entmask[MASK_BREP]);
    if (entmask[MASK_SOLID] == 1 && entmask[MASK_BREP] == 0 && prep_solids_to_facets(gco_block, errors) == -1)
        return -3;
    if ((entmask[MASK_FACE] == 1 || entmask[MASK_BREP] == 1) && prep_faces_catia(gco_block, errors) == -1) return -3;
    if (entmask[MASK_BREP] == 1) {
        if (prep_planar_solids(gco_block, errors) == -1) print_progress_error("Error in planar solid conversion\n");
        fix_solide_catia(gco_block);
    }
    if (prep_convert_surfaces(gco_block, errors) == -1) return -4;
    prep_layers(gco_block);
    end_prep_walks();
    if (wo.noshow_ents) read_noshow_file(wo.noshow_ents, gco_block);
    return 0;
}

// What the mode asks for: one model (dittos exploded when asked), or a
// sub-part per ditto and then the ps_assy structure or the master model and
// its session. The model result; the master model's own result in
// *master_result.
static int write_models(int mode, char *name, const char *title, std::vector<char> &title_buffer,
                        double model_dimension, GCO_block_struct *gco_block, int *written, int *errors, int *subparts,
                        int *replaced, Subpart_node **subpart_list, int *master_result)
{
    Translator_options &o = translator_options;
    if (mode == CATIA_FILE_MODEL || mode == CATIA_FILE_EXPORT || o.off_ditto) {
        if (o.off_ditto) {
            print_progress_info("Remove Ditto Structure ...\n");
            explode_dittos(gco_block);
        }
        return write_catia_model(name, title_buffer.data(), model_dimension, 0, 1, gco_block, written, errors,
                                 replaced);
    }
    const int max_nerr = o.max_nerr > 0 ? o.max_nerr : 50;
    for (int i = 0; i < gco_block->num_ents && *errors < max_nerr; ++i) {
        Gco_data &r = gco_block->gco_data[i];
        if (r.he_id < 0 || !r.header || r.header->entity_type != GCO_DITTO || !r.entity) continue;
        const Gco_ditto *ditto = static_cast<const Gco_ditto *>(r.entity);
        print_progress_info("DITTO found GCO id %d, detail %d, scale %g\n", i, ditto->detail, ditto->scale);
        if (progress_file) fflush(progress_file);
        title_buffer[0] = '\0';
        if (write_ditto_subpart(name, title_buffer.data(), model_dimension, written, errors, gco_block, ditto->detail,
                                ditto->matrix, ditto->scale, subparts, subpart_list, replaced) != 0) {
            print_progress_error("Error creating scaled detail \n");
            break;
        }
    }
    if (mode == CATIA_FILE_PS_ASSY) {
        ps_models_written = *written;
        write_ps_assembly(1, name, title_buffer.data(), *subparts, gco_block, *subpart_list);
        return 0;
    }
    // The buffer still holds the last sub-part's file name, which is no
    // title for the master model: it takes the run's title (or, without
    // one, its own file name).
    snprintf(title_buffer.data(), title_buffer.size(), "%s", title ? title : "");
    const int master = write_catia_model(name, title_buffer.data(), model_dimension, 0, 0, gco_block, written, errors,
                                         replaced);
    ++*subparts;
    const int procedure = write_session_procedure(name, gco_block, *subpart_list, *errors, title_buffer.data(),
                                                  *subparts, *written);
    // A master model that could not be made is the session's failure,
    // whatever its files did: its box must not call it made.
    *master_result = master;
    return master != 0 ? master : procedure;
}

static void print_validate_checks(GCO_block_struct *gco_block)
{
    const bool exactly_debug = print_validate_map_checks(gco_block) != 0;
    tgid_map_sort_elements();
    if (exactly_debug) {
        printf("Find gco id index  %d has ntgid %d tgid 1 %d tgid 2 %d\n", tgid_map_find_entry_index(-1),
               tgid_map_num_jele(1), tgid_map_get_nth_jele(1, 0), tgid_map_get_nth_jele(1, 1));
        printf("Find  %d\n", tgid_map_get_gco_id(231));
        printf("Find  %d\n", tgid_map_get_gco_id(225));
    }
}

int put_catia_gco_block(const char *output_path, const char *title, GCO_block_struct *gco_block)
{
    Catia_write_options &wo = catia_write_options;
    Translator_options &o = translator_options;
    open_feature_audit_file();
    subparts_found_warned = 0;
    subpart_names_refused = 0;
    ps_assembly_complete = 0;
    model_output_taken = 0;
    int written = 0, errors = 0, subparts = 0, replaced = 0, result = 0;
    Write_side_files side;
    if (o.validate)
        for (int i = 0; i < gco_block->num_ents; ++i) gco_block->gco_data[i].tg_id = -2;

    std::string name_copy(output_path ? output_path : "");
    name_copy.reserve(name_copy.size() + 10);
    std::vector<char> name(name_copy.begin(), name_copy.end());
    name.push_back('\0');
    const double u = o.units > 0 ? o.units : 1.0;
    open_side_files(name, u, &side);
    if (check_output_name(name.data()) != 0) {
        side.close();
        return -1;
    }
    if (wo.mvs && entmask[MASK_DRAFT] > 0) {
        screen_and_progress_error("\nCreation of MVS 2D is not allowed defaulting to AIX\n\n");
        wo.mvs = 0;
    }
    entmask[MASK_BREP] = wo.solidm ? 0 : 1;

    // A signal ends the run through the program's trap, which reports it,
    // removes the temporary record files and the unfinished model file.
    const bool guarded = !wo.no_sigtrp;
    if (guarded) {
        set_signal_cleanup(remove_temp_files_now);
        push_signal_recovery("EXITING");
        side.guard_pushed = true;
    }
    settle_start_part(u);
    settle_debug_level();
    if (source_id_label[0] == '\0' || strlen(source_id_label) > 19)
        snprintf(source_id_label, sizeof source_id_label, "%s", "original id");

    const double model_dimension = settle_model_dimension(u);
    catia_writer.model_size = model_dimension;
    clear_edge_work_fields(gco_block->gco_data, gco_block->num_ents);
    if (const int prepared = prepare_block(gco_block, u, model_dimension, &errors); prepared != 0) {
        side.close();
        return prepared;
    }

    std::vector<char> title_buffer(512, '\0');
    snprintf(title_buffer.data(), title_buffer.size(), "%s", title ? title : "");
    last_model_status = 0;
    Subpart_node *subpart_list = nullptr;
    const int mode = wo.file_type;
    int master_result = 0;
    int model_result = write_models(mode, name.data(), title, title_buffer, model_dimension, gco_block, &written,
                                    &errors, &subparts, &replaced, &subpart_list, &master_result);
    print_solid_processing_summary();
    report_names_cut();
    free_subpart_list(&subpart_list);
    // A failed close (a full disk among others) is no success: its status
    // reaches the report and the write result.
    int status = result;
    if (model_result == 0 && last_model_status != 0) {
        status = last_model_status;
        model_result = last_model_status;
        result = last_model_status;
    }
    // Nor does the run end as if that master had been made.
    if (result == 0) result = master_result;

    if (wo.file_type != CATIA_FILE_PS_ASSY)
        print_model_write_report(title_buffer.data(), written, status, model_result, errors, replaced);
    if (o.validate) print_validate_checks(gco_block);
    // The structure file is a ps_assy run's output: one whose every placed
    // part is on disk is a finished result also when every part model was
    // there before, and "nothing written" would fail the run and take away
    // the structure just made.
    if (written == 0 && !(mode == CATIA_FILE_PS_ASSY && !o.off_ditto && ps_assembly_complete))
        result = CATIA_WRITE_NOTHING_WRITTEN;
    // Whatever was written, a model that a file took the name of is lost.
    if (model_output_taken) result = CATIA_WRITE_OUTPUT_TAKEN;
    side.close();
    return result;
}
