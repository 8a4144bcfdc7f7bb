// sorbeth's run: confirm file, name and version checks, the argument words
// (a configuration file's entries included), the part name, options, a new
// progress file, the output check, the RERERE-reading program's run and the
// read-back of its viewer file, the library's write of the CATIA V5
// document, then the exit code and the confirm line.
#include "programs/sorbeth/sorbeth.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catia4/write/catia_writer.h"
#include "catia4/write/write_options.h"
#include "catia5/catia5.h"
#include "gco/block_ops.h"
#include "platform/platform.h"
#include "reports/reports.h"
#include "rerere/read/read_options.h"
#include "runtime/frame.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace sorbeth {

namespace {

const char *const input_extensions[] = {".icem", ".ICEM", ".sea", ".SEA", ""};
const char *const progress_markers[] = {".CATPart", ".catpart", ".CATPART", ".CATProduct", ".catproduct",
                                        ".CATPRODUCT", ".sea", ".SEA", nullptr};

[[noreturn]] void exit_with_usage(const char *path, const char *library_version)
{
    KSC_usage(path, "RERERE ", "Catia5 ", "-i rerere_file_Name", "-o CATIA5_File_Name", library_version, "", "");
    plat_exit(EXIT_USAGE);
}

// The RERERE stage, the read-back and the library's write on an open
// progress file; the exit code.
int convert(const char *input, const char *part_name, const char *command, const Catia5_words &w,
            const Catia5_versions &v, catia5_write_args &args, long long start_time, bool *write_leg_open)
{
    Translator_options &o = translator_options;
    print_read_leg_start("RERERE", "");
    const int list_bit = args.get_write_arg(CATIA5_WRITE_ARG_FLAGS) & CATIA5_LIST_BIT;
    GCO_block_struct block{nullptr, 0, 0, READ_LEG_RERERE};
    const int s = run_rerere_reader_program(progress_file, &args, input, part_name, progress_file_path, command,
                                            w.count, w.words, o.smart, list_bit, &block);
    if (s != 0 || block.num_ents <= 0) o.read_errors = 1;
    if (progress_file) std::fflush(progress_file);
    print_catia5_time("HALF TIME", start_time);
    print_read_leg_end();
    if (gco_progress_globals.progress_xml) list_gco_entities(&block);
    print_write_leg_start("Catia V5", v.build);
    *write_leg_open = true;

    int code = EXIT_OK;
    if (block.num_ents <= 0) {
        // A program that failed may have read the database whole and then
        // been unable to write its viewer file (a full file system): its
        // reasons, copied into the progress file, are the cause.
        if (s != 0)
            report_run_error("Error: %s ended with exit code %d and left no viewer file of RERERE file %s, no CATIA V5 "
                             "document written, its reasons are in progress file %s\n",
                             command, s, input, progress_file_path);
        else
            report_run_error("Error: No entities read from RERERE file %s, no CATIA V5 document written\n", input);
        code = EXIT_EMPTY_BLOCK;
    } else if ((code = check_catia5_output(part_name)) != 0) {
        // Another file took the output's name while the RERERE program
        // ran: it is left as it was, and the run ends as its start would
        // have ended on it.
        o.write_errors = 1;
    } else {
        int errors = o.read_errors ? 1 : 0;
        const int h = KSC_put_CATIA5_gco_block(progress_file, start_time, &args, v.run, o.units, catia_write_options.soltol,
                                               catia_write_options.edge_tol, program_name, part_name, o.concat_assy,
                                               o.smart, &block, errors, 1);
        if (errors > 0) {
            o.write_errors = 1;
            code = EXIT_ERRORS;
            if (h == 0) report_run_error("Error: CATIA V5 document %s written with %d errors\n", part_name, errors);
        }
        if (h != 0) {
            o.write_errors = 1;
            code = (h == 3 || h == 4) ? EXIT_EMPTY_BLOCK + h : EXIT_WRITE_FAILED;
        }
        if (h > 0) {
            std::fputs(" Errors occurred accessing CATIA5\n", stdout);
            std::fflush(stdout);
            if (progress_file) print_progress_info("\n Errors occured accessing CATIA5\n\n");
        }
        if (h != 0) report_run_error("Error: CATIA V5 document %s not written, library result %d\n", part_name, h);
        // The library stores the document only whole and only where nothing
        // stands: a file there after a failed write took the name meanwhile.
        if (h != 0 && plat_path_exists(part_name)) {
            const int state = check_catia5_output(part_name);
            if (state != 0) code = state;
        }
    }
    // The end of the run on the screen names the document, as the other
    // programs' result box names their output.
    if (code == EXIT_OK || code == EXIT_ERRORS)
        print_translator_footer("CATIA5", "", part_name, 1, o.write_errors ? 0 : 1);
    free_gco_block(&block);
    return code;
}

}  // namespace

const char *progress_name_source(const char *part_name, int count, char *const *words)
{
    if (part_name && *part_name) return part_name;
    if (count > 2 && words && words[1] && std::strcmp(words[1], "-i") != 0) return words[2];
    return nullptr;
}

int run(int argc, char **argv)
{
    start_catia5_run("RERERE id", fill_hook_tables);
    const long long start_time = plat_time_now();
    const int confirm = catia5_confirm_number(argc, argv);
    const std::string confirm_path = confirm >= 1 ? catia5_confirm_path(confirm) : std::string();
    if (confirm >= 1) remove_old_confirm_file(confirm_path);

    Catia5_words w{argc, argv, 0, ""};
    Catia5_versions v{};
    char *command = nullptr;
    char *part_name = nullptr;
    char mask_file[CATIA5_MASK_FILE_SIZE] = "";
    int code = EXIT_OK;
    catia5_write_args args;
    do {
        // Unlike haldrin, which says nothing, sorbeth ends these with 65,
        // the code of a failed set-up: its reason is on standard error.
        if (argc < 1 || !argv || !argv[0] || !std::strstr(argv[0], "sorbeth")) {
            report_run_error("Error: started as %s, not as sorbeth\n", argc >= 1 && argv && argv[0] ? argv[0] : "");
            code = EXIT_SETUP_FAILED;
            break;
        }
        command = KSC_get_CATIA5_gco_command(2, argv[0], "rerere");
        if (!command) {
            report_run_error("Error: the CATIA V5 library names no RERERE reading program\n");
            code = EXIT_SETUP_FAILED;
            break;
        }
        args.set_default_write_args();
        if ((code = check_catia5_versions(&v, 1)) != 0) break;
        if ((code = expand_catia5_config_words(&w, "vy", 1)) != 0) break;
        if (w.count <= 1 || is_help_request(argc, argv)) exit_with_usage(w.words[0], v.library);

        Catia5_arguments a;
        scan_catia5_arguments(w, &a);
        const int argument_words = w.count - 1;
        if ((!a.input || !a.output) && argument_words > 2) exit_with_usage(w.words[0], v.library);
        const char *input = a.input ? w.words[a.input] : w.words[1];
        const char *output_word = a.output ? w.words[a.output] : nullptr;
        if (!a.input && !a.output && argument_words == 2) output_word = w.words[2];
        KSC_get_CATIA5_part_name(&args, input, output_word, 0, input_extensions, &part_name);

        set_catia5_program_code("vy", v);
        derive_catia5_progress_path(progress_name_source(part_name, w.count, w.words), progress_markers,
                                    ".progvy.log");
        if (!progress_file_path[0]) set_progress_file_name();

        const char *config_name = nullptr;
        int status = parse_sorbeth_options(w.count, w.words, &args, mask_file, &config_name, v.library);
        hand_progress_switches_to_library();
        if (status != 0) {
            code = EXIT_SETUP_FAILED;
            break;
        }
        // The option defaults of the parse came after the configuration file
        // of the first word was found unreadable; the result still says so.
        if (w.config_unread) translator_options.read_errors = 1;
        // A file given as the first word is a configuration file used too,
        // although the parser sees only its entries.
        std::string config = config_name ? config_name : w.config_name;
        std::free(part_name);
        part_name = nullptr;
        if (KSC_get_CATIA5_part_name(&args, input, output_word, 0, input_extensions, &part_name) != 0) {
            code = EXIT_SETUP_FAILED;
            break;
        }
        if (rerere_read_options.sew_shells != 0) rerere_read_options.sew_shells = 2;
        translator_options.ent_messages = args.get_write_arg(CATIA5_WRITE_ARG_ENTITY_MESSAGES);
        rename_catia5_xml_progress_path();
        // Always a new file, whatever the options ask.
        progress_append = 0;
        if ((code = open_catia5_progress_file(a.progress_refused, input, part_name)) != 0) break;

        bool write_leg_open = false;
        code = check_catia5_output(part_name);
        if (code == 0) {
            const char *labels[] = {"RERERE   File", "CATIA5   Part", "Config   file"};
            const char *values[] = {input, part_name, config.c_str()};
            print_translator_header("RERERE", "", "CATIA5", "", CATIA5_EXECUTABLE_VERSION, config.empty() ? 2 : 3,
                                    labels, values);
            print_catia5_releases(v);
            // Numbers are written with a '.' whatever the user's locale.
            std::setlocale(LC_NUMERIC, "C");
            args.set_write_arg(138, 1);
            read_sorbeth_mask_file(mask_file);
            print_sorbeth_options(mask_file, &args);
            code = convert(input, part_name, command, w, v, args, start_time, &write_leg_open);
        }
        if (write_leg_open) print_write_leg_end();
        print_catia5_time("ELAPSED TIME", start_time);
        print_progress_end();
        // The file rules' close says when not all of the log reached the
        // file; the library's close then has nothing left to close.
        code = end_progress_file(code);
        KSC_close_tmp(progress_file, start_time, progress_file_path);
    } while (false);

    // The line names the part: the reading program's would have named its
    // viewer file, an intermediate of this run, and it is given no confirm.
    if (confirm >= 1)
        write_catia5_confirm_file(confirm_path, translator_options.read_errors, translator_options.write_errors,
                                  part_name);
    std::free(part_name);
    std::free(command);
    free_catia5_words(&w);
    return code;
}

}  // namespace sorbeth
