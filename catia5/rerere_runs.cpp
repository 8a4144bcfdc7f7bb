// The runs of the RERERE programs: haldrin writes its block as a viewer file
// and runs the RERERE-writing program on it; sorbeth runs the RERERE-reading
// program into a viewer file and reads that back. Both build one command
// line of words (each appended so that the library's split gives it back as
// one argument; no shell ever sees it), pass on the option words the library
// did not take, and copy the program's log into their progress file. The
// viewer file and the log lie under short temporary names of their own
// beside the output and the progress file, never under names that a file
// of the user's may hold.
#include "catia5/catia5.h"

#include <cstdlib>
#include <cstring>

#include "gco/block_ops.h"
#include "gcofile/gcofile.h"
#include "platform/platform.h"
#include "rerere/rerere.h"
#include "runtime/frame.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/progress_text.h"

namespace {

constexpr char GCO_LIST_TITLE[] = "  List of gco entities :-";
constexpr char READER_TABLE_RULE[] = "  -----------  -------  ----------  -----------";
constexpr char READER_OPTIONS_RULE[] = "+---------------+--------------------+----------------------------------+";
constexpr char READER_COMPLETION[] = "UG->VWR returning completion code";
// The family's own reading program ends its log with this one: left in, it
// made the reader's completion line the last line of the driver's file.
constexpr char RERERE_READER_COMPLETION[] = "RERERE->VWR returning completion code";
constexpr int LOG_LINE = 256;  // 255 characters and the NUL

bool is_word(const char *w, const char *lower, const char *upper)
{
    return w && (std::strcmp(w, lower) == 0 || std::strcmp(w, upper) == 0);
}

// Walks words[first..count-1] by the pass-on rule; each word that goes on is
// handed to pass. The position of the value after the last ks_cfile walked
// goes to *config_at (-1 when none).
template <typename Pass>
void walk_passed_on_words(int first, int count, char **words, const Catia5_args &args, int writer, int smart,
                          Pass pass, int *config_at)
{
    if (config_at) *config_at = -1;
    for (int k = first; k < count;) {
        const char *w = words[k];
        if (!w) {
            ++k;
            continue;
        }
        if (is_word(w, "progress_file", "PROGRESS_FILE")) {
            k += 2;
            continue;
        }
        const char *next = k + 1 < count ? words[k + 1] : nullptr;
        int taken = args.valid_arg(w, next);
        if (taken > 0) {
            k += taken;
            continue;
        }
        if (config_at && is_word(w, "ks_cfile", "KS_CFILE") && next) *config_at = k + 1;
        if (is_word(w, "progress_xml", "PROGRESS_XML")) {
        } else if (is_word(w, "icem_defaults", "ICEM_DEFAULTS")) {
            if (writer) {
                pass("write_names");
            } else {
                pass("mc_to_lin");
                pass("read_names");
            }
        } else if (!writer && is_word(w, "smart", "SMART") && !smart) {
        } else if (!writer && is_word(w, "confirm", "CONFIRM") && next) {
            // The reading program's line would name the viewer file, an
            // intermediate of this run: sorbeth writes its own, naming the
            // CATIA V5 part.
            k += 2;
            continue;
        } else {
            pass(w);
        }
        ++k;
    }
}

// The configuration words for the RERERE program: the file named after the
// last ks_cfile of the argument words (haldrin) or the library's default
// file (sorbeth, path null).
struct Config_words {
    int count = 0;
    char **words = nullptr;
    char *path = nullptr;
    char *named = nullptr;

    void read(char *name, const char *key)
    {
        named = path = name;
        if (KSC_process_config_file(&path, key, 1, &count, &words, 1, nullptr) != 0) {
            std::printf("Error: processing config file %s\n", name ? name : "");
            std::fflush(stdout);
            count = 0;
            words = nullptr;
        }
    }
    ~Config_words()
    {
        for (int k = 0; k < count; ++k) std::free(words[k]);
        std::free(words);
        if (path != named) std::free(path);
    }
};

void show_command(const std::string &line)
{
    std::printf("Command: %s\n", line.c_str());
    std::fflush(stdout);
    print_progress_info("Command: %s\n", line.c_str());
    if (progress_file) std::fflush(progress_file);
}

// A file handed between the driver and its program (the viewer file, the
// program's log): made empty under a short name of its own in the folder of
// the file it belongs to, so that any name there works and no file of the
// user's is ever opened, replaced or removed; on the scratch list, so that
// an interrupt removes it, until it is removed or kept.
struct Intermediate_file {
    char path[4096] = "";
    bool made = false;
};

int make_intermediate_file(const char *beside, Intermediate_file *f)
{
    f->made = plat_create_temp_beside(beside, f->path, sizeof f->path) == 0;
    if (f->made) return 0;
    std::printf("Error: no temporary file can be made beside %s\n", beside ? beside : "");
    std::fflush(stdout);
    print_progress_error("Error: no temporary file can be made beside %s\n", beside ? beside : "");
    return -1;
}

// Removed, or kept (the list bit): under the name kept when nothing stands
// there (never over a file), else under its own, and named on the screen
// and in the progress file.
void end_intermediate_file(Intermediate_file *f, int keep, const std::string &kept)
{
    if (!f->made) return;
    f->made = false;
    if (!keep) {
        plat_remove_file(f->path);
        return;
    }
    const char *name = f->path;
    if (!kept.empty() && plat_publish_file(f->path, kept.c_str()) == 0) name = kept.c_str();
    else plat_drop_scratch_path(f->path);
    std::printf("Intermediate file kept as %s\n", name);
    std::fflush(stdout);
    print_progress_info("Intermediate file kept as %s\n", name);
}

// haldrin: from the first line holding the listing title to the end. 1
// when the log says that a file took the output's name (at the program's
// start, or as it stored the database), else 0.
int copy_writer_log(FILE *log, const char *output_name)
{
    // The lines without their end, as an XML log holds them.
    std::string stored = format_progress_text(RERERE_OUTPUT_TAKEN_LINE, output_name ? output_name : "");
    std::string at_start = output_path_refusal(OUTPUT_PATH_EXISTS);
    stored.pop_back();
    at_start.pop_back();
    char line[LOG_LINE];
    bool copying = false;
    int taken = 0;
    while (std::fgets(line, sizeof line, log)) {
        if (std::strstr(line, stored.c_str()) || std::strstr(line, at_start.c_str())) taken = 1;
        const bool title = std::strstr(line, GCO_LIST_TITLE) != nullptr;
        copying = copying || title;
        if (!copying) continue;
        if (title) print_progress_info("\n");
        print_progress_info("%s", line);
    }
    return taken;
}

// sorbeth: the entity table of the reading program's log, between its
// rulers, without its completion line.
void copy_reader_log(FILE *log)
{
    char line[LOG_LINE];
    int k = 4;
    while (k > 0 && std::fgets(line, sizeof line, log)) {
        if (std::strstr(line, READER_TABLE_RULE)) {
            --k;
            if (k == 0) {
                print_progress_info("%s\n", line);
                break;
            }
        } else if (k > 2) {
            if (std::strstr(line, READER_OPTIONS_RULE)) --k;
            continue;
        }
        if ((k == 1 || k == 2) && !std::strstr(line, READER_COMPLETION) && !std::strstr(line, RERERE_READER_COMPLETION))
            print_progress_info("%s", line);
    }
}

// The program's run. Its log is a temporary file that the driver copies
// into its own progress file and removes: the program leaves the line on
// where its reasons are to the driver, whose own last line names them.
int run_rerere_program(const std::string &line, const char *log_path, int list_bit)
{
    set_caller_reports_for_runs(1);
    const int s = KSC_create_subprocess(line.c_str(), log_path, list_bit, 0, 0, nullptr);
    set_caller_reports_for_runs(0);
    return s;
}

}  // namespace

void append_passed_on_words(std::string &line, int count, char **words, const Catia5_args &args, int writer,
                            int smart)
{
    if (!words) return;
    walk_passed_on_words(3, count, words, args, writer, smart, [&](const char *w) { KSC_strscat(line, w); },
                         nullptr);
}

std::string writer_viewer_file_name(const char *output_name)
{
    std::string name = std::string(output_name ? output_name : "") + ".gco";
    const char separator = KSC_get_directory_separator();
    for (size_t i = name.size(); i-- > 1;) {
        if (name[i] == separator) break;
        if (name[i] == ' ') name[i] = '_';
    }
    return name;
}

int run_rerere_writer_program(FILE *progress, const char *output_name, const char *progress_path, const char *command,
                              int count, char **words, int list_bit, catia5_read_args *args, GCO_block_struct *block,
                              int *output_taken)
{
    if (output_taken) *output_taken = 0;
    Intermediate_file viewer, log;
    if (make_intermediate_file(output_name, &viewer) != 0) return -1;
    Gco_progress_globals &g = gco_progress_globals;
    const int write_ents = g.write_ents;
    g.write_ents = 0;
    int written = write_gco_file(viewer.path, 0, block->gco_data, block->num_ents);
    g.write_ents = write_ents;
    if (written != 0) {
        end_intermediate_file(&viewer, 0, "");
        return written;
    }
    free_gco_block(block);

    if (make_intermediate_file(progress_path, &log) != 0) {
        end_intermediate_file(&viewer, 0, "");
        return -1;
    }
    int config_at = -1;
    walk_passed_on_words(3, count, words, *args, 1, 0, [](const char *) {}, &config_at);
    Config_words config;
    config.read(config_at >= 0 ? words[config_at] : nullptr, "iy");

    std::string line;
    KSC_strscpy(line, command);
    KSC_strscat(line, viewer.path);
    KSC_strscat(line, output_name);
    line += " quiet progress_file";
    KSC_strscat(line, log.path);
    append_passed_on_words(line, count, words, *args, 1, 0);
    walk_passed_on_words(0, config.count, config.words, *args, 1, 0, [&](const char *w) { KSC_strscat(line, w); },
                         nullptr);
    line += " viewer";
    if (list_bit) show_command(line);

    int s = run_rerere_program(line, log.path, list_bit);
    if (FILE *file = std::fopen(log.path, "r")) {
        const int taken = copy_writer_log(file, output_name);
        if (output_taken) *output_taken = s != 0 && taken;
        std::fclose(file);
    }
    // The program stored the database in this run; a run whose log is lost
    // (a full file system) ends with the progress file's code, and a failed
    // run keeps no output.
    if (s == 0 && progress_file_write_error() != 0) plat_remove_file(output_name);
    // The log always goes; the viewer file stays with the list bit.
    end_intermediate_file(&log, 0, "");
    if (progress) std::fflush(progress);
    end_intermediate_file(&viewer, list_bit, writer_viewer_file_name(output_name));
    return s;
}

int run_rerere_reader_program(FILE *progress, catia5_write_args *args, const char *input_name, const char *part_name,
                              const char *progress_path, const char *command, int count, char **words, int smart,
                              int list_bit, GCO_block_struct *block)
{
    Intermediate_file viewer, log;
    if (make_intermediate_file(part_name, &viewer) != 0 || make_intermediate_file(progress_path, &log) != 0) {
        end_intermediate_file(&viewer, 0, "");
        return -1;
    }
    Config_words config;
    config.read(nullptr, "vy");

    std::string line;
    KSC_strscpy(line, command);
    KSC_strscat(line, input_name);
    KSC_strscat(line, viewer.path);
    line += " quiet progress_file";
    KSC_strscat(line, log.path);
    append_passed_on_words(line, count, words, *args, 0, smart);
    walk_passed_on_words(0, config.count, config.words, *args, 0, smart,
                         [&](const char *w) { KSC_strscat(line, w); }, nullptr);
    if (list_bit) show_command(line);

    int s = run_rerere_program(line, log.path, list_bit);
    if (FILE *file = std::fopen(log.path, "r")) {
        copy_reader_log(file);
        std::fclose(file);
    }
    end_intermediate_file(&log, list_bit, std::string(progress_path ? progress_path : "") + ".va");

    // The reader's messages are not kept: what follows overwrites them, and
    // the file is cut there so that no older text stays behind the new end.
    long position = -1;
    if (progress) {
        std::fflush(progress);
        position = std::ftell(progress);
    }
    Gco_progress_globals &g = gco_progress_globals;
    const int read_ents = g.read_ents;
    g.read_ents = 0;
    // Not examined: a failed read leaves what it could read in the block, and that is what is handed on.
    (void)read_gco_file(viewer.path, block);
    if (progress) std::fflush(progress);
    g.read_ents = read_ents;
    if (progress && position >= 0 && std::fseek(progress, position, SEEK_SET) == 0)
        plat_truncate_file(progress, position);

    end_intermediate_file(&viewer, list_bit, std::string(part_name ? part_name : "") + ".gco");
    if (progress) std::fflush(progress);
    return s;
}
