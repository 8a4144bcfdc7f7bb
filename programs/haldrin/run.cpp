// haldrin's run: confirm file, name and version checks, the argument words
// (a configuration file's entries included), the output name, options,
// progress file, file checks, the library's read into a GCO block and the
// RERERE-writing program's run on it, then the exit code and the confirm
// line. Failures before the progress file is open leave it untouched.
#include "programs/haldrin/haldrin.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "catia5/catia5.h"
#include "gco/block_ops.h"
#include "platform/platform.h"
#include "reports/reports.h"
#include "runtime/frame.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/progress_text.h"

namespace haldrin {

namespace {

const char *const progress_markers[] = {".sea", nullptr};

void print_usage(const char *path, const char *library_version)
{
    KSC_usage(path, "Catia5 ", "RERERE", "-i Catia5_Part_Name", "-o rerere_IpartA_file", library_version, "", "");
}

// Why the library could not read the document, on the screen and in the
// progress file: the exit code alone does not tell a user which file to
// look at or what is wrong with it.
void report_read_failure(const char *input, int r)
{
    std::string text;
    if (r == CATIA5_READ_NOT_A_DOCUMENT)
        text = format_progress_text("Error: %s is no CATIA V5 document or cannot be read\n", input);
    else if (r == CATIA5_READ_BODY_REFUSED)
        text = format_progress_text("Error: the geometry of CATIA V5 document %s cannot be read\n", input);
    else
        text = format_progress_text("Error: CATIA V5 document %s cannot be read, library result %d\n", input, r);
    std::printf("%s", text.c_str());
    std::fflush(stdout);
    print_progress_error("%s", text.c_str());
}

// The read, the listing and the RERERE stage on an open progress file;
// the exit code.
int convert(const char *input, const char *output, const char *command, const Catia5_words &w,
            const Catia5_versions &v, catia5_read_args &args, const char *mask_file, long long start_time,
            int *document_value, bool *write_leg_open)
{
    // Read-argument settings of every run.
    for (int id : {214, 237, 142, 207, 201, 200}) args.set_read_arg(id, 0);
    if (args.get_read_arg(55) != 0) {
        translator_options.read2d = READ2D_ON;
    } else if (args.get_read_arg(139) & 3) {
        args.set_read_arg(139, 1);
        print_progress_warn("Warn: Can't convert non nurbs surfaces unless reading 2D edges\n");
    }
    print_progress_opts("\n");
    std::printf("\n");
    std::fflush(stdout);

    // Masks: the classes haldrin reads by default, every layer; then the
    // library's mask file. The draft mode and the filter state behind the
    // classes stay as the options left them.
    args.set_read_arg(128, 1024);
    for (int k = 0; k <= MASK_LAST_CLASS; ++k) entmask[k] = MASK_OFF;
    for (int slot : {MASK_POINT, MASK_CURVE, MASK_SOLID, MASK_AXIS, MASK_SKIN, MASK_COMP_CRV}) entmask[slot] = MASK_ON;
    for (int k = 0; k < LAYMASK_SIZE; ++k) laymask[k] = MASK_ON;
    int mask_flag1 = 0, mask_flag2 = 0;
    KSC_mask_procy(mask_file, &args, &mask_flag1, &mask_flag2, entmask, laymask);
    print_haldrin_options(mask_file, &args);

    print_read_leg_start("Catia V5", v.build);
    const int list_bit = args.get_read_arg(CATIA5_READ_ARG_FLAGS) & CATIA5_LIST_BIT;
    translator_options.units = 1.0;
    for (int id : {208, 211, 212, 154}) args.set_read_arg(id, 0);
    GCO_block_struct block{nullptr, 0, 0, READ_LEG_CATIA5};
    int error_flag = 0;
    const Translator_options &o = translator_options;
    const int r = KSC_get_CATIA5_gco_block(progress_file, input, &args, entmask, laymask, mask_flag2, o.component,
                                           o.component_name ? o.component_name : "", o.struct_read, progress_file_path,
                                           o.smart, &block, document_value, &translator_options.units, o.groups,
                                           o.assy_script, entmask[MASK_DRAFT], &error_flag, 1, nullptr);
    if (r != 0) report_read_failure(input, r);
    if (progress_file) std::fflush(progress_file);
    int code = r != 0 ? EXIT_EMPTY_BLOCK + r : EXIT_OK;
    if (r != 0 || error_flag) translator_options.read_errors = 1;
    print_catia5_time("HALF TIME", start_time);
    print_read_leg_end();

    if (r == 0 && list_bit) {
        print_catia5_time("HALF TIME", start_time);
        list_gco_entities(&block);
    }
    print_write_leg_start("RERERE", "");
    *write_leg_open = true;
    if (r == 0) {
        if (block.num_ents <= 0) {
            code = EXIT_EMPTY_BLOCK;
        } else {
            int taken = 0;
            int s = run_rerere_writer_program(progress_file, output, progress_file_path, command, w.count, w.words,
                                              list_bit, &args, &block, &taken);
            code = s == 1 ? EXIT_NO_ARGUMENTS : s == 3 ? EXIT_SETUP_FAILED : s;
            // Another file took the output's name during the run: it is
            // left as it was, and the run ends as its start would have
            // ended on it.
            if (taken) {
                const int state = check_catia5_output(output);
                if (state != 0) code = state;
            }
        }
    }
    free_gco_block(&block);
    return code;
}

}  // namespace

int run(int argc, char **argv)
{
    start_catia5_run("Catia5 tag", fill_hook_tables);
    const long long start_time = plat_time_now();
    const int confirm = catia5_confirm_number(argc, argv);
    const std::string confirm_path = confirm >= 1 ? catia5_confirm_path(confirm) : std::string();
    if (confirm >= 1) remove_old_confirm_file(confirm_path);

    catia5_read_args args;
    args.set_default_read_args();
    args.set_read_arg(184, 0);
    args.set_read_arg(145, 0);

    Catia5_words w{argc, argv, 0, ""};
    Catia5_versions v{};
    char *command = nullptr;
    char *output = nullptr;
    char mask_file[CATIA5_MASK_FILE_SIZE] = "";
    const char *input = nullptr;
    int code = EXIT_OK;
    do {
        // Started under another name, haldrin says nothing.
        if (argc < 1 || !argv || !argv[0] || !std::strstr(argv[0], "haldrin")) {
            code = EXIT_NOT_STARTED;
            break;
        }
        command = KSC_get_CATIA5_gco_command(1, argv[0], "rerere");
        if (!command) {
            code = EXIT_NOT_STARTED;
            break;
        }
        if ((code = check_catia5_versions(&v, 0)) != 0) break;
        if ((code = expand_catia5_config_words(&w, "yv", 0)) != 0) break;
        if (w.count <= 1) {
            print_usage(w.words[0], v.library);
            code = EXIT_NO_ARGUMENTS;
            break;
        }
        // A request for help is answered before any file is opened.
        if (is_help_request(argc, argv)) {
            print_usage(w.words[0], v.library);
            plat_exit(EXIT_USAGE);
        }
        Catia5_arguments a;
        scan_catia5_arguments(w, &a);
        int input_position = a.input;
        if (!input_position) {
            if (w.count - 1 > 1) {
                print_usage(w.words[0], v.library);
                plat_exit(EXIT_USAGE);
            }
            input_position = 1;
        }
        input = w.words[input_position];
        // One value for both library calls: what the names call sets is
        // what the read is given.
        int document_value = 0;
        if (!KSC_get_CATIA5_file_names(progress_file, input_position, w.count, w.words, ".sea", "RERERE file", 0, 2,
                                       &output, &document_value, &args)) {
            code = EXIT_SETUP_FAILED;
            break;
        }

        set_catia5_program_code("yv", v);
        derive_catia5_progress_path(output, progress_markers, ".progyv.log");
        if (!progress_file_path[0]) set_progress_file_name();

        const char *config_name = nullptr;
        int status = parse_haldrin_options(w.count, w.words, &args, mask_file, &config_name, v.library);
        hand_progress_switches_to_library();
        if (status != 0) {
            code = EXIT_SETUP_FAILED;
            break;
        }
        // A file given as the first word is a configuration file used too,
        // although the parser sees only its entries.
        std::string config = config_name ? config_name : w.config_name;
        args.set_read_arg(CATIA5_READ_ARG_OUTPUT_NAME, output);
        translator_options.ent_messages = args.get_read_arg(CATIA5_READ_ARG_ENTITY_MESSAGES);
        rename_catia5_xml_progress_path();
        if ((code = open_catia5_progress_file(a.progress_refused, input, output)) != 0) break;

        bool write_leg_open = false;
        code = check_catia5_input(input);
        if (code == 0) code = check_catia5_output(output);
        if (code == 0) {
            const char *labels[] = {"CATIA5 Document", "RERERE     File", "Config     File"};
            const char *values[] = {input, output, config.c_str()};
            print_translator_header("CATIA5", "", "RERERE", "", CATIA5_EXECUTABLE_VERSION, config.empty() ? 2 : 3,
                                    labels, values);
            std::printf("    CATIA5 Read Leg : %s\n\n", v.library);
            print_progress_header("    CATIA5 Read Leg : %s\n\n", v.library);
            print_catia5_releases(v);
            code = convert(input, output, command, w, v, args, mask_file, start_time, &document_value,
                           &write_leg_open);
        }
        if (write_leg_open) print_write_leg_end();
        print_catia5_time("ELAPSED TIME", start_time);
        print_progress_end();
        code = end_progress_file(code);
    } while (false);

    std::free(output);
    std::free(command);
    free_catia5_words(&w);
    if (confirm >= 1)
        write_catia5_confirm_file(confirm_path, translator_options.read_errors, translator_options.write_errors,
                                  nullptr);
    return code;
}

}  // namespace haldrin
