// tolbrek's run: the command line (input and output as the first two
// words, then options), the progress file beside the output, the run
// header and options table, the search for the installation's launcher
// scripts, the reading of the reference file into the assembly block, the
// assembly viewer file and the exit code.
//
// The output must be an absolute path: the per-part conversions are started
// from other folders and write their files beside it.
#include "refman/refman.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gcofile/gcofile.h"
#include "platform/platform.h"
#include "refman/refman_state.h"
#include "reports/reports.h"
#include "runtime/frame.h"
#include "runtime/options.h"
#include "runtime/program_options.h"
#include "runtime/progress.h"
#include "runtime/traps.h"

namespace refman {

namespace {

GCO_block_struct &run_block = refman_state.run_block;

std::string folder_of(const char *path)
{
    const size_t base = path_name_offset(path);
    return base > 0 ? std::string(path, base - 1) : std::string(path);
}

// The installation's bin folder joined with name.
std::string in_bin(const char *installation, const char *name)
{
    std::string path = installation;
    if (!plat_is_separator(path.back())) path += '/';
    return path + "bin/" + name;
}

// The last of the CATIA V5 run-list launchers in version order, so that the
// choice among several does not depend on the order the folder lists them.
std::string find_v5_launcher(const char *installation)
{
    const std::string bin = in_bin(installation, "");
    char **names = nullptr;
    list_directory(bin.substr(0, bin.size() - 1).c_str(), &names, "trelmo_c5r*_vwr.cmd");
    std::string chosen;
    for (char **p = names; p && *p; ++p)
        if (chosen.empty() || plat_version_compare(*p, chosen.c_str()) > 0) chosen = *p;
    free_name_list(names);
    return chosen;
}

// 1 when the block holds a part: a reference file that names none leaves
// only its design entity.
bool holds_part(const GCO_block_struct &block)
{
    for (int i = 0; i < block.num_ents; ++i) {
        const Gco_data &r = block.gco_data[i];
        if (r.he_id >= 0 && r.header && r.header->entity_type == GCO_DETAIL) return true;
    }
    return false;
}

void print_usage(const char *program, const char *input_kind)
{
    std::printf("Usage: \n       %s <%s> <Output VWR File>\n", program, input_kind);
    std::fflush(stdout);
}

}  // namespace

int run_reference_manager(int argc, char **argv, const Ref_paths *paths, GCO_block_struct *block,
                          const Refman_settings *settings)
{
    grow_gco_data(block, 100);
    if (argc < 2 || !paths->input) {
        print_progress_error("Error: No input filename\n");
        return REFMAN_NOT_STARTED;
    }
    print_progress_debug("Info: Running read\n");
    if (!block->gco_data) {
        print_progress_error("Error: GCO Data NULL\n");
        return REFMAN_OK;
    }

    const Refman_environment &env = refman_state.environment;
    const char *installation = env.ks_inst.empty() ? nullptr : env.ks_inst.c_str();
    if (!installation) {
        std::printf("No KS_INST\n");
        print_screen_message("       No KS_INST\n");
        report_run_error("Error: KS_INST is not set, so no launcher can be found\n");
        return REFMAN_NOT_STARTED;
    }
    print_progress_debug("Info: Using KS_INST %s\n", installation);

    std::string launcher = in_bin(installation, "trelmo.cmd");
    if (!plat_path_exists(launcher.c_str())) {
        if (gco_progress_globals.debug) std::printf("Debug: %s not present\n", launcher.c_str());
        launcher = in_bin(installation, "trelmo_UI.cmd");
    }
    if (!plat_path_exists(launcher.c_str())) {
        if (gco_progress_globals.debug) std::printf("Debug: %s not present\n", launcher.c_str());
        std::printf("No TRELMO\n");
        print_screen_message("       No TRELMO\n");
        report_run_error("Error: no launcher %s or %s\n", in_bin(installation, "trelmo.cmd").c_str(), launcher.c_str());
        return REFMAN_NOT_STARTED;
    }
    print_progress_debug("Debug: Using %s\n", launcher.c_str());

    const std::string v5_launcher = find_v5_launcher(installation);
    const char *release = launcher.find("trelmo_UI.exe") == std::string::npos ? (env.catia5_version ? env.catia5_version->c_str() : nullptr) : nullptr;

    const std::string input_folder = folder_of(paths->input);
    char **icem_listing = nullptr;
    if (settings->read_materials && !settings->material_file) {
        icem_listing = list_matching_files((input_folder + "/*.icem").c_str());
        if (!icem_listing) {
            // Under the warnings switch, as the material search's own
            // "Warn:" lines are, not the info switch of the run's others.
            print_progress_warn("Warn: read_materials requested but no material file defined and no other files in input "
                                "directory\n");
            print_screen_message("    Material processing disabled see progress file\n\n");
        }
    }

    if (!paths->output || paths->output[0] != '/') {
        // The program's one usage, as a run without words prints it: the
        // family's copy of this refusal named another program's input ("<Input
        // Jt .vf Session File>"), which tells a user of tolbrek to give a file
        // it does not read. The line after it is the family's own, word for
        // word.
        print_usage(argv[0], "Input ICEM Reference File");
        print_screen_message("       Output file name needd to be an absolute paths\n");
        report_run_error("Error: output file name %s is not an absolute path\n", paths->output ? paths->output : "");
        free_name_list(icem_listing);
        return REFMAN_NOT_STARTED;
    }
    const std::string output_folder = folder_of(paths->output);

    const std::string run_list =
        settings->gco_files & GCO_FILES_MULTI ? side_file_name(paths->output, ".v5_run_list.txt") : std::string();
    const std::string missing = side_file_name(paths->output, ".missing_files.txt");
    const std::string processed = side_file_name(paths->output, ".processed.csv");
    const std::string snapshot = side_file_name(paths->output, ".snap_shot.xml");
    const std::string variant_list = side_file_name(paths->output, ".variant_list.txt");

    int status = REFMAN_OK;
    // Only a regular file that opens for reading can be read: a folder
    // reads as nothing, a pipe would hold the run, and a file without read
    // permission would pass here only for its reader to fail on it. The
    // line before the error lines names the reason.
    if (check_input_file(paths->input) != PLAT_INPUT_READABLE) {
        print_progress_error("Error: Error Cannot access input file for read %s\n", paths->input);
        std::printf("  Error Cannot access file:-\n      %s\n\n", paths->input);
        std::fflush(stdout);
        status = REFMAN_INPUT_MISSING;
    } else {
        print_progress_info("Info: Input file %s exists\n", paths->input);
        const int read = read_reference_file(
            paths, release, snapshot.c_str(), variant_list.c_str(), launcher.c_str(), block, settings, icem_listing,
            static_cast<int>(input_folder.size()), input_folder.c_str(), output_folder.c_str(),
            run_list.empty() ? nullptr : run_list.c_str(), missing.c_str(), processed.c_str(),
            v5_launcher.empty() ? nullptr : v5_launcher.c_str());
        status = read < 0 ? read : REFMAN_OK;
    }
    free_name_list(icem_listing);

    if (status >= 0 && settings->variant && settings->variant_clean) clean_variant_instances(block);
    if (status >= 0 && (settings->gco_files & GCO_FILES_MERGE) && settings->include_vis_mask)
        extend_view_visibility(block);
    return status;
}

int tolbrek_main(int argc, char **argv, void (*fill_hooks)(void))
{
    const long long start = plat_time_now();
    start_viewer_program("tolbrek", TOLBREK_CODE_SUFFIX, "ICEM id", TOLBREK_VERSION, fill_hooks);
    set_run_file_codes(TOLBREK_EXIT_USAGE, TOLBREK_EXIT_PROGRESS_FILE);
    Refman_settings settings;
    init_refman_settings(&settings);
    const char *program = argc > 0 && argv && argv[0] ? argv[0] : "tolbrek";

    int code = TOLBREK_EXIT_USAGE;
    char *progress_name = nullptr;
    // A request for help is answered as a run without words: no file is
    // opened or written.
    if (argc < 2 || !argv || is_help_request(argc, argv)) {
        print_usage(program, "Input ICEM Reference File");
    } else {
        std::string derived;
        // Only an absolute output gives its name to the log: any other is
        // refused once the log is open, and a log beside it would be a file
        // of a failed run in the current folder (with one word the log
        // would lie beside the input). Such a run writes the default log.
        const char *named_output = argc > 2 ? argv[2] : nullptr;
        if (refman_state.environment.progress_file.empty() && named_output && named_output[0] == '/') {
            const std::string name = std::string(named_output) + ".progva.log";
            if (name.size() < PROGRESS_PATH_SIZE) {
                std::snprintf(progress_file_path, PROGRESS_PATH_SIZE, "%s", name.c_str());
                derived = name;
            }
        }
        if (!progress_file_path[0]) set_progress_file_name();
        progress_name = gco_strdup(progress_file_path);
        parse_tolbrek_options(argc, argv, translator_options.mask, &progress_name, &settings);
        // Two runs on one output would write one log: it is held as the
        // shared default is, unless an option named another.
        if (!derived.empty() && derived == progress_file_path) take_progress_path_as_default();

        // The traps (installed at the start) end the part runs this run
        // started before the run ends, and remove the confirm folder and a
        // viewer file still being written.
        if (progress_path_conflicts(progress_file_path, argv[1], argc > 2 ? argv[2] : nullptr)) {
            code = TOLBREK_EXIT_USAGE;
        } else if (open_progress_file() != 0) {
            print_screen_message(" Error opening progress file %s\n", progress_file_path);
            code = TOLBREK_EXIT_PROGRESS_FILE;
        } else {
            refresh_signal_report();
            flush_option_messages();
            const Ref_paths paths{argv[1], argc > 2 ? argv[2] : nullptr};
            const std::string input = std::string(paths.input).substr(0, 4095);
            const std::string output = paths.output ? std::string(paths.output).substr(0, 4095) : std::string();
            const char *labels[] = {"ICEM Reference File", "VWR File"};
            const char *values[] = {input.c_str(), output.c_str()};
            print_translator_header("ICEM .rms", "", "VWR", "", TOLBREK_VERSION, 2, labels, values);
            print_tolbrek_options(translator_options.mask, &settings);

            // The family's read and write leg sections hold the run's lines in
            // an XML progress file (in text they write nothing).
            print_read_leg_start("ICEM .rms", TOLBREK_VERSION);
            const int r = run_reference_manager(argc, argv, &paths, &run_block, &settings);
            print_read_leg_end();
            // The side files take their names only when the run has done
            // what it was asked: written the viewer file, or listed the
            // variants.
            bool keep_side_files = false;
            if (r < 0) {
                code = -r;
            } else if (run_block.num_ents == 0) {
                code = TOLBREK_EXIT_EMPTY;
            } else if (settings.list_variants) {
                code = r;
                keep_side_files = r == 0;
            } else {
                if (!holds_part(run_block))
                    report_run_error("Error: No parts found in reference file %s, no viewer file written\n",
                                     paths.input);
                list_gco_entities(&run_block);
                std::fflush(progress_file);
                print_write_leg_start("VWR", TOLBREK_VERSION);
                // A viewer file written for an assembly whose parts failed is
                // not a success, whatever the writer says of its entities.
                const bool written = write_gco_file(paths.output, 1, run_block.gco_data, run_block.num_ents) == 0;
                code = !written || conversion_result != 0 ? TOLBREK_EXIT_WRITE_FAILED : r;
                keep_side_files = written;
                print_write_leg_end();
            }
            end_side_files(keep_side_files);
            if (refman_state.environment.free_block) free_gco_block(&run_block);
            print_progress_end();
            code = end_progress_file(code);
        }
    }
    free_refman_settings(&settings);
    std::free(progress_name);
    std::printf("Process took %lld seconds\n", plat_time_now() - start);
    std::fflush(stdout);
    return code;
}

}  // namespace refman
