// The per-part conversions: at the first Variant every referenced part
// (an empty detail) is converted into a viewer file of its own by a run of
// the installation's launcher (through icutility first for IGES and EDF
// parts that go the ICEM way), up to max_processes at once, or gathered
// with reference_only. An up-to-date viewer file is reused; CATIA V5 parts
// can be collected in a run list; parts that cannot be found go to the
// missing-files list.
//
// Every file written, replaced or deleted for a part lies in the output
// folder under a name made from the last component of the part's path; a
// part whose last component is empty, "." or ".." is a missing file, so
// that no name from the reference file can reach outside that folder.
#include "refman/refman.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "refman/refman_state.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace refman {

int &conversion_result = refman_state.conversion_result;

namespace {

bool exists(const std::string &path) { return !path.empty() && plat_path_exists(path.c_str()); }

std::string text_attribute(GCO_block_struct *block, int index, const char *name, bool *found)
{
    char *t = get_named_text_attribute(block->gco_data, index, name);
    *found = t != nullptr;
    std::string s = t ? t : "";
    std::free(t);
    return s;
}

// The part's own name: its path's last component; empty when that is
// empty, "." or "..".
std::string part_leaf(const std::string &name)
{
    const std::string leaf = name.substr(path_name_offset(name.c_str()));
    return leaf == "." || leaf == ".." ? std::string() : leaf;
}

std::string in_folder(const std::string &folder, const std::string &name)
{
    if (folder.empty()) return name;
    return plat_is_separator(folder.back()) ? folder + name : folder + plat_path_separator() + name;
}

long long mtime_of(const std::string &path)
{
    long long t = 0;
    return plat_file_mtime(path.c_str(), &t) == 0 ? t : 0;
}

void debug_times(const std::string &input, const std::string &output)
{
    if (!gco_progress_globals.debug) return;
    char a[64], b[64];
    const time_t ti = static_cast<time_t>(mtime_of(input)), to = static_cast<time_t>(mtime_of(output));
    std::snprintf(a, sizeof a, "%s", std::asctime(std::localtime(&ti)));
    std::snprintf(b, sizeof b, "%s", std::asctime(std::localtime(&to)));
    print_progress_debug("\n%s %s", input.c_str(), a);
    print_progress_debug("%s %s\n", output.c_str(), b);
}

void missing_line(FILE *missing, int *missing_count, const std::string &name)
{
    if (!missing) return;
    std::fprintf(missing, "%s\n", name.c_str());
    ++*missing_count;
}

std::string quoted_if_blank(const std::string &name)
{
    return name.find(' ') == std::string::npos ? name : "\"" + name + "\"";
}

}  // namespace

// ---- finding a part's file ------------------------------------------------------------------------------------

std::string resolve_part_file(const char *system_name, int input_folder_length, const char *input_folder,
                              const std::string &part_name, std::string *leaf)
{
    const std::string folder(input_folder ? input_folder : "",
                             input_folder ? static_cast<size_t>(input_folder_length) : 0);
    *leaf = part_leaf(part_name);
    if (leaf->empty()) return std::string();
    if (exists(part_name)) return part_name;
    std::string path = in_folder(folder, *leaf);
    const size_t base = path_name_offset(part_name.c_str());
    if (!exists(path) && base > 0) {
        // The part's own subfolder inside the input folder.
        const std::string directory = part_name.substr(0, base - 1);
        const size_t up = path_name_offset(directory.c_str());
        if (up == 0) print_progress_info("Warn: No subdirectory on input name\n");
        const std::string last = directory.substr(up);
        if (!last.empty() && last != "." && last != "..") path = in_folder(in_folder(folder, last), *leaf);
    }
    if (!exists(path))
        print_progress_error("Error: Error Leaf node file doesn't exist\n[%s file]: %s\n", system_name ? system_name : "",
                             path.c_str());
    return path;
}

Intermediate_state check_intermediate_conversion(FILE *missing, int *missing_count, int item, int detail,
                                                 const Refman_settings *options, const char *output_folder,
                                                 const std::string &source, const std::string &leaf,
                                                 const char *target_extension, std::string *viewer,
                                                 std::string *intermediate)
{
    if (!exists(source) || leaf.empty()) {
        print_progress_info("Warn: Unable to run item %d detail gco id %4d input file %s doesnt exist\n", item + 1, detail,
                            source.c_str());
        missing_line(missing, missing_count, source);
        return INTERMEDIATE_SOURCE_MISSING;
    }
    const long long source_time = mtime_of(source);
    *viewer = in_folder(output_folder ? output_folder : "", leaf + ".vwr");
    if (exists(*viewer) && ((options->gco_files & GCO_FILES_RERUN) || mtime_of(*viewer) < source_time))
        plat_remove_file(viewer->c_str());
    if (exists(*viewer)) return INTERMEDIATE_UP_TO_DATE;
    *intermediate = in_folder(output_folder ? output_folder : "", leaf + target_extension);
    if (options->gco_files & GCO_FILES_MERGE) return INTERMEDIATE_TO_MAKE;
    if (options->gco_files & GCO_FILES_RERUN) plat_remove_file(intermediate->c_str());
    if (!exists(*intermediate)) {
        print_progress_info("Info: %4d detail gco id %4d %s file doesn't exist \n", item + 1, detail, intermediate->c_str());
        return INTERMEDIATE_TO_MAKE;
    }
    if (mtime_of(*intermediate) >= source_time) {
        print_progress_info("Info: %4d detail gco id %4d %s file exists and is newer than %s\n", item + 1, detail,
                            intermediate->c_str(), source.c_str());
        debug_times(source, *intermediate);
        return INTERMEDIATE_UP_TO_DATE;
    }
    print_progress_info("Info: %4d detail gco id %4d %s file exists and is older than %s\n", item + 1, detail,
                        intermediate->c_str(), source.c_str());
    debug_times(source, *intermediate);
    plat_remove_file(intermediate->c_str());
    return INTERMEDIATE_TO_MAKE;
}

// ---- the driver ---------------------------------------------------------------------------------------------

namespace {

struct Part_route {
    int slot;                 // configuration slot, -1 none
    bool v5_system;           // "CATIA5" + release, else "RereRE"
    const char *intermediate; // icutility target extension, or null
    bool unrecognised;
    bool skipped;
};

Part_route route_of(const std::string &type, const Refman_settings *o)
{
    if (type == ".CATPart" || type == ".CATProduct") return {0, true, nullptr, false, !o->read_v5};
    if (type == ".icem") return {1, false, nullptr, false, !o->read_icem};
    if (type == ".igs") {
        if (o->iges_mode == 1) return {2, true, nullptr, false, false};
        if (o->iges_mode == 2) return {2, false, ".icem", false, false};
        return {2, false, nullptr, false, true};
    }
    if (type == ".edf") {
        if (o->edf_mode == 1) return {3, true, ".igs", false, false};
        if (o->edf_mode == 2) return {3, false, ".icem", false, false};
    }
    if (type == ".stl" && o->read_stl && o->read_icem) return {1, false, nullptr, false, false};
    // An STL part with ICEM parts off has no route either: it is reported
    // as unrecognised, as one with STL parts off is, not passed over.
    return {-1, false, nullptr, true, false};
}

const char *config_of(const Refman_settings *o, int slot)
{
    if (!o->configs || slot < 0 || slot >= CONFIG_EDF) return nullptr;
    return o->configs->slots[slot];
}

int poll_interval_ms(void)
{
    const char *value = refman_state.environment.poll_sleep.c_str();
    long seconds = 5;
    if (*value) {
        char *end = nullptr;
        seconds = std::strtol(value, &end, 10);
        if (end == value) seconds = 0;
    }
    // An hour at the most: the interval is kept in milliseconds in an int.
    if (seconds > 3600) seconds = 3600;
    return seconds > 0 ? static_cast<int>(seconds) * 1000 : 0;
}

// The details that stand for parts: detail entities without members.
bool is_empty_detail(GCO_block_struct *block, int i)
{
    const Gco_data &r = block->gco_data[i];
    if (r.he_id < 0 || !r.header || r.header->entity_type != GCO_DETAIL || !r.entity) return false;
    return static_cast<const Gco_detail *>(r.entity)->num_ents == 0;
}

// The missing-files summary goes to the progress file as well as to the
// screen, so that both list the same parts (in one piece, one element of
// an XML progress file).
void show_missing_files(FILE *missing)
{
    // The list is read back from the file it is written to, which takes its
    // name only at the end of the run.
    std::fflush(missing);
    FILE *file = plat_fopen_input(plat_side_file_temp_name(missing), "r");
    if (!file) return;
    std::string summary = "\n  Missing Files    : ";
    std::string line;
    for (int c = std::fgetc(file);; c = std::fgetc(file)) {
        if (c != EOF && c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        if (!line.empty()) summary += line + "                       ";
        line.clear();
        if (c == EOF) break;
    }
    std::fclose(file);
    summary += "\n";
    print_screen_message("%s", summary.c_str());
    progress_always("%s", summary.c_str());
}

// What the conversions of one Variant share, and what they count.
struct Variant_conversions {
    GCO_block_struct *block;
    const Refman_settings *settings;
    int input_folder_length;
    const char *input_folder;
    const char *launcher;
    const char *processed_name;
    const char *temp_dir;
    int pid;
    int poll_ms;
    int n;  // runs at once
    bool merge;
    std::string v5_system;
    std::string out_folder;
    std::vector<Part_process_slot> slots;
    int *status;
    FILE *run_list = nullptr;
    FILE *missing = nullptr;
    FILE *processed = nullptr;
    int running = 0, issues = 0, error_flag = 0, missing_count = 0, run_list_entries = 0;
    int fresh = 1;
};

// An STL part is read through the .icem file beside it, which becomes the
// part's name; without one the part has no route.
void take_icem_twin(Variant_conversions &r, Part_route *route, std::string *part_name)
{
    std::string leaf;
    const std::string stl = resolve_part_file("", r.input_folder_length, r.input_folder, *part_name, &leaf);
    const std::string twin = stl.empty() ? stl : stl.substr(0, stl.rfind('.')) + ".icem";
    if (!exists(stl)) {
        route->unrecognised = true;
    } else if (!exists(twin)) {
        progress_always("Warn: STL type referneced but no .icem version %s\n", twin.c_str());
        route->unrecognised = true;
    } else {
        print_progress_warn("Info: STL type but using .icem version %s\n", twin.c_str());
        const std::string used = part_name->substr(0, part_name->rfind('.')) + ".icem";
        if (r.missing) {
            std::fprintf(r.missing, "%s - Used %s\n", part_name->c_str(), used.c_str());
            ++r.missing_count;
        }
        *part_name = used;
    }
}

// The icutility run that makes the file the launcher reads (into *input)
// for a part that goes that way; false when the part goes no further (its
// viewer file is up to date, or the file could not be made).
bool convert_intermediate(Variant_conversions &r, int item, int detail, const Part_route &route,
                          const std::string &type, const std::string &part_name, std::string *leaf,
                          std::string *input)
{
    const std::string source = resolve_part_file("", r.input_folder_length, r.input_folder, part_name, leaf);
    std::string viewer, intermediate;
    const Intermediate_state check =
        check_intermediate_conversion(r.missing, &r.missing_count, item, detail, r.settings, r.out_folder.c_str(), source,
                                      *leaf, route.intermediate, &viewer, &intermediate);
    if (check == INTERMEDIATE_TO_MAKE && !intermediate.empty()) {
        print_progress_info("info: [%s file]: %s\n", "", source.c_str());
        Part_process_slot &s = r.slots[static_cast<size_t>(r.running < r.n ? r.running : r.n - 1)];
        s = Part_process_slot{detail, 0, plat_time_now(), 0, 0};
        run_part_command(r.temp_dir, r.settings->read_materials, &r.processed, r.processed_name, r.block, r.pid, detail,
                         nullptr, "", nullptr, source.c_str(), intermediate.c_str(), part_name.c_str(), r.settings,
                         item, r.n, 1, r.settings->use_cmd_files, &s, &r.error_flag);
        s = Part_process_slot{-1, 0, 0, 0, 0};
    }
    if (exists(intermediate)) {
        *input = intermediate;
        return true;
    }
    if (check == INTERMEDIATE_UP_TO_DATE) {
        add_named_text_attribute(0, r.block->gco_data, detail, "EXT_GCO_FILE", viewer.c_str());
        return false;
    }
    // The text names the part's own type (a missing source has no
    // intermediate name).
    progress_always(type == ".igs" ? "Error EDF type but failed in creation of iges file %s\n"
                                   : "Error EDF type but failed in creation of edf file %s\n",
                    intermediate.c_str());
    return false;
}

// Whether the part's viewer file is to be made: 0 not (it is up to date),
// 1 made, 2 made again in place of an older one.
int viewer_run_status(Variant_conversions &r, int item, int detail, const std::string &input,
                      const std::string &output)
{
    if (r.merge) return 1;
    add_named_text_attribute(0, r.block->gco_data, detail, "EXT_GCO_FILE", output.c_str());
    if (r.settings->gco_files & GCO_FILES_RERUN) plat_remove_file(output.c_str());
    if (!exists(output)) {
        print_progress_info("Info: %4d detail gco id %4d %s file doesn't exist \n", item + 1, detail, output.c_str());
        return 1;
    }
    const bool older = mtime_of(input) > mtime_of(output);
    print_progress_info(older ? "Info: %4d detail gco id %4d %s file exists and is older than %s\n"
                              : "Info: %4d detail gco id %4d %s file exists and is newer than %s\n",
                        item + 1, detail, output.c_str(), input.c_str());
    debug_times(input, output);
    if (!older) return 0;
    plat_remove_file(output.c_str());
    return 2;
}

// The part's conversion: a line of the run list for a CATIA V5 part when
// there is one, else a run of the launcher, kept among the running ones
// when several may run at once.
void start_part_run(Variant_conversions &r, int item, int detail, const Part_route &route,
                    const std::string &system, const std::string &input, const std::string &output,
                    const std::string &part_name, int run_status)
{
    if (r.run_list && route.v5_system) {
        std::fprintf(r.run_list, "%s %s progress_file %s\n", quoted_if_blank(input).c_str(),
                     quoted_if_blank(output).c_str(), quoted_if_blank(output + ".log").c_str());
        ++r.run_list_entries;
        return;
    }
    add_named_text_attribute_w(0, r.block->gco_data, detail, "REFASSYNAME", input.c_str());
    print_progress_info("info: [%s file]: %s\n", system.c_str(), input.c_str());
    Part_process_slot &s = r.slots[static_cast<size_t>(r.running < r.n ? r.running : r.n - 1)];
    s = Part_process_slot{detail, 0, plat_time_now(), 0, 0};
    run_part_command(r.temp_dir, r.settings->read_materials, &r.processed, r.processed_name, r.block, r.pid, detail,
                     r.launcher, system.c_str(), config_of(r.settings, route.slot), input.c_str(), output.c_str(),
                     part_name.c_str(), r.settings, item, r.n, 0, r.settings->use_cmd_files, &s, &r.error_flag);
    if (r.n > 1 && s.confirm > 0) {
        if (r.poll_ms > 0) plat_sleep_ms(r.poll_ms);
        ++r.running;
    } else {
        s = Part_process_slot{-1, 0, 0, 0, 0};
    }
    r.status[item] = run_status;
}

// One referenced part, the item-th empty detail (entity detail).
void convert_part(Variant_conversions &r, int item, int detail)
{
    GCO_block_struct *block = r.block;
    if (r.running > 0) {
        std::printf("======> Wait %d processes running\n", r.running);
        std::fflush(stdout);
        monitor_processes(r.poll_ms, r.temp_dir, block, r.n, &r.running, r.slots.data(), &r.issues);
    }
    if (!is_empty_detail(block, detail)) {
        if (!block->gco_data[detail].header || block->gco_data[detail].header->entity_type != GCO_DETAIL)
            print_progress_info("Warn: %d reference item Detail -> gco id %d isnt a detail \n", item, detail);
        return;
    }
    bool found = false;
    std::string part_name = text_attribute(block, detail, "REFASSYNAME", &found);
    if (!found) {
        print_progress_info("Warn: Unable to run item %d detail gco id %4d has no input file\n", item + 1, detail);
        return;
    }
    std::string type = text_attribute(block, detail, "REFASSYTYPE", &found);
    if (!found) {
        print_progress_info("Warn: %d reference item Detail -> gco id %d hase no file extension \n", item, detail);
        return;
    }
    Part_route route = route_of(type, r.settings);
    std::string leaf, input;

    if (type == ".stl" && !route.unrecognised) take_icem_twin(r, &route, &part_name);
    if (route.unrecognised) {
        print_progress_error("Error unrecognised type %s\n", type.c_str());
        // The part is listed under the missing files on the screen too:
        // the screen says why, as the progress file does.
        print_screen_message("Error unrecognised type %s\n", type.c_str());
        missing_line(r.missing, &r.missing_count, part_name);
        return;
    }
    if (route.skipped) return;
    if (route.intermediate && !convert_intermediate(r, item, detail, route, type, part_name, &leaf, &input)) return;

    const std::string system = route.v5_system ? r.v5_system : std::string("RereRE");
    if (input.empty())
        input = resolve_part_file(system.c_str(), r.input_folder_length, r.input_folder, part_name, &leaf);
    if (input.empty() || leaf.empty() || !exists(input)) {
        print_progress_info("Warn: Unable to run item %d detail gco id %4d input file %s doesnt exist\n", item + 1,
                            detail, input.empty() ? part_name.c_str() : input.c_str());
        missing_line(r.missing, &r.missing_count, input.empty() ? part_name : input);
        r.fresh = 0;
        return;
    }
    const std::string output = in_folder(r.out_folder, leaf + ".vwr");
    const int run_status = viewer_run_status(r, item, detail, input, output);
    if (run_status == 0) {
        r.fresh = 0;
        return;
    }
    start_part_run(r, item, detail, route, system, input, output, part_name, run_status);
}

// After the last part: the runs still going are waited for, the run list
// is handed to the CATIA V5 launcher, the missing files are shown, and the
// result is told.
int finish_part_runs(Variant_conversions &r, const char *run_list_name, const char *missing_name,
                     const char *v5_launcher, int *all_fresh)
{
    if (r.n > 1 && r.running > 0) {
        std::printf("======> Wait whilst last %d processes finish %d\n", r.running, r.n);
        std::fflush(stdout);
        monitor_processes(r.poll_ms, r.temp_dir, r.block, 0, &r.running, r.slots.data(), &r.issues);
    }
    // The run list takes its name at once: the CATIA V5 launcher's run reads it.
    if (r.run_list && place_side_file_now(r.run_list) == 0) {
        if (v5_launcher && r.run_list_entries > 0) {
            Part_process_slot s{-1, 0, 0, 0, 0};
            run_part_command(r.temp_dir, r.settings->read_materials, &r.processed, r.processed_name, r.block, r.pid, 0,
                             v5_launcher, "", nullptr, nullptr, run_list_name, nullptr, r.settings, 0, r.n, 0, 0, &s,
                             &r.error_flag);
        }
    }
    if (r.missing) {
        // Nothing to list: no list, and no older one left to mislead.
        if (r.missing_count == 0) remove_side_file_at_end(missing_name);
        else show_missing_files(r.missing);
        close_side_file(r.missing, r.missing_count > 0);
    }
    close_side_file(r.processed, 1);
    r.issues += part_runs_timed_out();
    end_part_runs();
    if (all_fresh) *all_fresh = r.fresh;
    if (r.issues > 0) {
        progress_always("Warn: %d processes reported issues\n", r.issues);
        return 2;
    }
    progress_always("Info: All processes finished successfully\n");
    return r.error_flag;
}

}  // namespace

int run_part_conversions(const char *launcher, const char *release, int input_folder_length, const char *input_folder,
                         const char *output_folder, const char *run_list_name, const char *missing_name,
                         const char *processed_name, const char *v5_launcher, GCO_block_struct *block,
                         const Refman_settings *settings, int capacity, int **pending_details, int **statuses,
                         int *all_fresh, int *pending_count)
{
    if (pending_details) *pending_details = nullptr;
    if (statuses) *statuses = nullptr;
    if (pending_count) *pending_count = 0;
    if (all_fresh) *all_fresh = 1;
    if (!block || !settings || settings->list_variants) return 0;
    if (block->num_ents == 0) {
        print_progress_info("Warn: Failed read reference file\n");
        return 0;
    }
    if (capacity < 0) return 0;

    const int poll_ms = poll_interval_ms();
    const int pid = plat_getpid();
    std::vector<int> details;
    for (int i = 0; i < block->num_ents; ++i)
        if (is_empty_detail(block, i)) details.push_back(i);
    const int count = static_cast<int>(details.size());
    // Sized by the empty details found, not by the caller's count of
    // references, so that the lists always hold every detail entered.
    int *pending = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(count + 1)));
    int *status = static_cast<int *>(std::calloc(static_cast<size_t>(count + 1), sizeof(int)));
    if (!pending || !status) {
        std::free(pending);
        std::free(status);
        print_progress_info("Warn: Failed to malloc memory for list of details\n");
        return 0;
    }
    for (int k = 0; k < count; ++k) pending[k] = details[static_cast<size_t>(k)];
    if (pending_details) *pending_details = pending;
    else std::free(pending);
    if (statuses) *statuses = status;
    if (pending_count) *pending_count = count;

    if (translator_options.struct_read || settings->reference_only) {
        if (!settings->reference_only) return 0;
        return copy_reference_parts(std::string(input_folder ? input_folder : "", input_folder ? input_folder_length : 0).c_str(),
                                    output_folder, block, settings, details.data(), count);
    }

    // Without the confirm files' folder no run could report its end: none
    // is started, and the result is that of a run that failed to start.
    if (begin_part_runs() != 0) {
        end_part_runs();
        return 1;
    }
    const bool merge = settings->gco_files & GCO_FILES_MERGE;
    const int n = merge ? 1 : (settings->max_processes > 0 ? settings->max_processes : 1);
    Variant_conversions r{block,
                          settings,
                          input_folder_length,
                          input_folder,
                          launcher,
                          processed_name,
                          part_runs_temp_dir(),
                          pid,
                          poll_ms,
                          n,
                          merge,
                          std::string("CATIA5") + (release && *release ? release : "ZZ"),
                          output_folder ? output_folder : "",
                          std::vector<Part_process_slot>(static_cast<size_t>(n), Part_process_slot{-1, 0, 0, 0, 0}),
                          status};
    r.run_list = run_list_name ? open_side_file(run_list_name) : nullptr;
    r.missing = missing_name ? open_side_file(missing_name) : nullptr;
    for (int item = 0; item < count; ++item) convert_part(r, item, details[static_cast<size_t>(item)]);
    return finish_part_runs(r, run_list_name, missing_name, v5_launcher, all_fresh);
}

}  // namespace refman
