// One program run per referenced part: the confirm number and file that
// tell tolbrek how a run ended, the words of the launcher, icutility and
// run-list commands, the command file kept beside each viewer file, the
// start of the run and the wait for it, the read-back of a finished part,
// and the polling of runs that go on in parallel.
//
// A command is an argument vector from start to end: the words are never
// joined into a line that a command interpreter would read, so no part or
// folder name can run anything. The joined text, with the double quotes a
// command line would need, is made only for the "Command:" lines and the
// command files; a command file is split back into its words.
//
// Confirm files live in a folder of the run's own (owner only), handed to
// every run as its TEMP: in a shared folder another user could fake a
// result, and two tolbrek runs could take each other's numbers. Every run
// has a time limit; a run past it is ended with everything it started.
#include "refman/refman.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gcofile/gcofile.h"
#include "platform/platform.h"
#include "refman/refman_state.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/text_file.h"

namespace refman {

namespace {

// ---- run-wide state -----------------------------------------------------------------------------------------

Part_runs &runs = refman_state.runs;

constexpr int END_GRACE_MS = 2000;
constexpr size_t COMMAND_LIMIT = 32768;

bool exists(const std::string &path) { return !path.empty() && plat_path_exists(path.c_str()); }

}  // namespace

void progress_always(const char *format, ...)
{
    if (!progress_file) return;
    char small[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string text = n >= 0 && static_cast<size_t>(n) < sizeof small ? std::string(small) : std::string();
    if (n >= 0 && static_cast<size_t>(n) >= sizeof small) {
        text.resize(static_cast<size_t>(n) + 1);
        va_start(args, format);
        std::vsnprintf(&text[0], text.size(), format, args);
        va_end(args);
        text.resize(static_cast<size_t>(n));
    }
    if (gco_progress_globals.progress_xml) {
        while (!text.empty() && text.back() == '\n') text.pop_back();
        write_progress_element("ks_info", text.c_str());
    } else {
        std::fputs(text.c_str(), progress_file);
    }
}

int begin_part_runs(void)
{
    end_part_runs();
    runs.timeout_seconds = part_run_timeout();
    const char *temp = refman_state.environment.temp.c_str();
    if (!*temp) temp = plat_system_temp_dir();
    char dir[4096];
    // Made and listed in one step: an interrupt in between would leave it.
    plat_hold_interrupts(1);
    const int made = plat_make_private_dir(temp, "tolbrek_confirm_", dir, sizeof dir);
    if (made == 0) plat_add_scratch_path(dir, PLAT_SCRATCH_FOLDER);
    plat_hold_interrupts(0);
    if (made != 0) {
        print_progress_error("Error: Failed to make a folder for the confirm files in %s\n", temp);
        return -1;
    }
    runs.confirm_dir = dir;
    for (const char *const *e = plat_environment(); e && *e; ++e)
        if (std::strncmp(*e, "TEMP=", 5) != 0) runs.environment.push_back(*e);
    runs.environment.push_back("TEMP=" + runs.confirm_dir);
    for (const std::string &e : runs.environment) runs.envp.push_back(e.c_str());
    runs.envp.push_back(nullptr);
    return 0;
}

void end_part_runs(void)
{
    plat_end_started_processes(END_GRACE_MS);
    // The runs are gone: what they showed takes its name.
    while (!runs.screen_logs.empty()) end_screen_log(runs.screen_logs.front().first);
    if (!runs.confirm_dir.empty()) plat_remove_tree(runs.confirm_dir.c_str());
    runs = Part_runs();
}

void end_screen_log(int pid)
{
    for (size_t k = 0; k < runs.screen_logs.size(); ++k) {
        if (runs.screen_logs[k].first != pid) continue;
        FILE *log = runs.screen_logs[k].second;
        runs.screen_logs.erase(runs.screen_logs.begin() + static_cast<long>(k));
        place_side_output("Screen log", log);
        return;
    }
}

const char *part_runs_temp_dir(void) { return runs.confirm_dir.c_str(); }

int part_runs_timed_out(void) { return runs.timed_out; }

// ---- commands -----------------------------------------------------------------------------------------------

namespace {

// Appends the word, in double quotes when it holds a blank.
void append_quoted(std::string &line, const std::string &word)
{
    const bool blank = word.find(' ') != std::string::npos;
    if (blank) line.push_back('"');
    line.append(word);
    if (blank) line.push_back('"');
}

}  // namespace

std::string join_part_command(const Part_command *command)
{
    std::string line;
    for (size_t k = 0; k < command->words.size(); ++k) {
        if (k) line.push_back(' ');
        append_quoted(line, command->words[k]);
    }
    if (!command->redirect.empty()) {
        line.push_back('>');
        append_quoted(line, command->redirect);
    }
    return line;
}

Part_command split_part_command(const std::string &line)
{
    Part_command command;
    std::string word;
    bool quoted_word = false, any = false, redirect_next = false;
    auto finish = [&]() {
        if (!any && word.empty()) return;
        if (redirect_next) {
            command.redirect = word;
            redirect_next = false;
        } else if (word[0] == '>' && !quoted_word) {
            if (word.size() > 1) command.redirect = word.substr(1);
            else redirect_next = true;
        } else {
            command.words.push_back(word);
        }
        word.clear();
        any = false;
        quoted_word = false;
    };
    bool in_quotes = false;
    for (char c : line) {
        if (c == '"') {
            in_quotes = !in_quotes;
            any = true;
            if (word.empty()) quoted_word = true;
        } else if (!in_quotes && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            finish();
        } else if (!in_quotes && c == '>' && !word.empty()) {
            // name>file: the redirection follows the word.
            finish();
            word.push_back('>');
        } else {
            word += c;
        }
    }
    finish();
    return command;
}

// ---- confirm files ------------------------------------------------------------------------------------------

std::string confirm_file_name(const char *temp_dir, int number)
{
    std::string path = temp_dir ? temp_dir : "";
    if (!path.empty() && !plat_is_separator(path.back())) path += plat_path_separator();
    return path + "ks_confirm" + std::to_string(number);
}

int read_confirm_result(const char *path, int process_ended, int *result)
{
    FILE *file = std::fopen(path, "rb");
    if (!file) return 0;
    char line[5000] = {0};
    const bool got = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    const bool whole = got && std::strchr(line, '\n');
    // A line still being written is taken only once its run has ended.
    if (!whole && !process_ended) return 0;
    line[std::strcspn(line, "\r\n")] = '\0';
    *result = -1;
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(line, &end, 10);
    if (end == line) return 1;
    // A code no int holds is no code: it must not wrap round to success.
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX) return 1;
    const char *comma = std::strchr(line, ',');
    // "code,text", or a bare code (with blanks after it at most): the
    // family's programs write a bare code when they know no output name, and
    // the CATIA V5 driver always does, so reading a bare code as "no code"
    // would count each of their successful runs as an issue.
    if (comma ? end == comma : end[std::strspn(end, " \t")] == '\0') *result = static_cast<int>(value);
    return 1;
}

int confirm_condition(int result, const char **text)
{
    static const char *const TEXTS[25] = {"Successfull", "Read Error", "Write Error", "Read & Write Error", "No Output",
                                          "", "", "Failed to Open File", "", "", "", "Segv", "User Interupt",
                                          "Invalid Args", "General Error", "No Ents Found", "", "", "", "", "", "",
                                          "Startup Error", "General Error", "Nostrct Error"};
    int index = result;
    if (result >= -999 && result <= -996) index = result + 1020;
    *text = index >= 0 && index <= 24 ? TEXTS[index] : "Unknown";
    return index;
}

// ---- starting a run -----------------------------------------------------------------------------------------

namespace {

int start_result(int failure)
{
    switch (failure) {
    case PLAT_START_NOT_FOUND: return 104;
    case PLAT_START_TOO_LONG: return 102;
    case PLAT_START_NOT_EXECUTABLE: return 105;
    case PLAT_START_NO_MEMORY: return 106;
    case PLAT_START_INVALID: return 103;
    default: return 101;
    }
}

long long elapsed(const Part_process_slot *slot) { return plat_time_now() - slot->start; }

}  // namespace

void report_timed_out(const Part_process_slot *slot)
{
    const std::string name = confirm_file_name(part_runs_temp_dir(), slot->confirm);
    std::printf("ERROR: Detail %5d -> process id %6d thread %6d timed out %5d sec %s\n", slot->detail, slot->pid,
                slot->thread, static_cast<int>(elapsed(slot)), name.c_str());
    std::fflush(stdout);
    print_progress_error("ERROR: Detail %5d -> process id %6d thread %6d timed out %5d sec %s\n", slot->detail,
                         slot->pid, slot->thread, static_cast<int>(elapsed(slot)), name.c_str());
}

int start_process(const Part_command *command, int debug, int no_wait, Part_process_slot *slot)
{
    const std::string line = join_part_command(command);
    if (line.size() > COMMAND_LIMIT) {
        print_screen_message("Command exceeds maximum length 32768\n");
        print_progress_info("Info: Command exceeds maximum length 32768\n");
        if (progress_file) std::fflush(progress_file);
        if (debug) print_progress_debug("Command: %s\n", line.c_str());
        return -1;
    }
    if (debug) {
        print_progress_debug("Command: %s\n", line.c_str());
        if (progress_file) std::fflush(progress_file);
    }
    std::vector<const char *> argv;
    for (const std::string &w : command->words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    // The screen log lies beside the part's files, in a folder others may
    // write to: it is made as a side file, and a name that may not be
    // written (a link, a FIFO, another user's file) starts no run.
    FILE *log = nullptr;
    if (!command->redirect.empty()) {
        log = open_side_output("Screen log", command->redirect.c_str(), 0);
        if (!log) return start_result(PLAT_START_OTHER);
    }
    const char *const *envp = runs.envp.empty() ? nullptr : runs.envp.data();
    const Plat_run_command run_command{argv.data(), nullptr, nullptr, envp, 1, log ? plat_stream_descriptor(log) : -1};
    int failure = PLAT_START_OK;
    const int pid = command->words.empty() ? -1 : plat_spawn(&run_command, &failure);
    if (pid <= 0) {
        plat_drop_side_file(log);
        return start_result(command->words.empty() ? PLAT_START_INVALID : failure);
    }
    slot->pid = slot->thread = pid;
    slot->start = plat_time_now();
    if (no_wait) {
        if (log) runs.screen_logs.emplace_back(pid, log);
        if (debug) print_progress_info("Info: Subprocess started pid %d thread %d\n", pid, pid);
        return 1;
    }
    const int limit_ms = runs.timeout_seconds > 0 ? runs.timeout_seconds * 1000 : -1;
    int code = 0;
    const int waited = plat_wait_process_for(pid, limit_ms, &code);
    if (waited == 1) plat_end_process_group(pid, END_GRACE_MS);
    if (log) place_side_output("Screen log", log);
    const char *wait_error = "";
    int result = code;
    if (waited == 1) {
        report_timed_out(slot);
        ++runs.timed_out;
        wait_error = "Error: WaitForSingleObject: Time out";
        result = 109;
    } else if (waited != 0) {
        wait_error = "Error: WaitForSingleObject: Failed";
        result = plat_last_error();
    }
    if (debug && result != 0) print_screen_message("Warn: Subprocess exited with %d\n%s\n", result, wait_error);
    return result;
}

// ---- one part's run -----------------------------------------------------------------------------------------

namespace {

// The command file's first line as the command; false when it cannot be read.
bool read_command_file(const std::string &path, Part_command *command)
{
    // A FIFO put at the name would hold the run in the open.
    FILE *file = plat_fopen_input(path.c_str(), "rb");
    if (!file) return false;
    std::string line;
    for (int c = std::fgetc(file); c != EOF && c != '\n'; c = std::fgetc(file)) line += static_cast<char>(c);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    if (!ok) return false;
    *command = split_part_command(line);
    return !command->words.empty();
}

void write_command_file(const std::string &path, const std::string &line)
{
    if (FILE *file = open_side_output("Command file", path.c_str(), 0)) {
        std::fprintf(file, "%s\n", line.c_str());
        place_side_output("Command file", file);
    }
}

// The viewer file's name with its last extension replaced.
std::string with_extension(const std::string &path, const char *extension)
{
    const size_t base = path_name_offset(path.c_str());
    const size_t dot = path.rfind('.');
    return (dot != std::string::npos && dot >= base ? path.substr(0, dot) : path) + extension;
}

void read_back(GCO_block_struct *block, int detail, int item, const char *part_name, const std::string &output,
               const Refman_settings *options, const char *system_name, int *error_flag)
{
    if (options->gco_files & GCO_FILES_MERGE) {
        GCO_block_struct part{nullptr, 0, 0, 0};
        if (read_gco_file(output.c_str(), &part) < 1) {
            print_progress_error("Error: Failed to read gco file %s\n", output.c_str());
            *error_flag = 15;
        } else {
            merge_part_block(detail, part_name ? part_name : "", block, &part);
            print_progress_info("Info: Reference %d Detail id %d %s \n\n", item + 1, detail, output.c_str());
        }
        free_gco_block(&part);
    } else {
        print_progress_info("Info: Reference %d Detail id %d %s %i \n\n", item + 1, detail, output.c_str(),
                            static_cast<int>(plat_time_now()));
    }
    if (options->gco_files & GCO_FILES_DELETE) plat_remove_file(output.c_str());
    if (system_name && std::strncmp(system_name, "CATIA5", 6) == 0)
        plat_remove_file(with_extension(output, ".progya.log").c_str());
}

}  // namespace

int run_part_command(const char *temp_dir, int read_materials, FILE **processed, const char *processed_name,
                     GCO_block_struct *block, int pid, int detail, const char *launcher, const char *system_name,
                     const char *config, const char *input, const char *output, const char *part_name,
                     const Refman_settings *options, int item, int n, int icutility, int use_cmd_files,
                     Part_process_slot *slot, int *error_flag)
{
    int number = input ? pid + detail : pid - 1;
    while (exists(confirm_file_name(temp_dir, number))) ++number;
    const std::string out = output ? output : "";
    const bool merge = options->gco_files & GCO_FILES_MERGE;
    const bool redirect = !(merge && n == 1);
    slot->confirm = number;

    const char *surf_acn = refman_state.environment.surf_acn.c_str();
    if (icutility && !*surf_acn) {
        progress_always("Error icutility file but SURF_ACN not defined\n");
        slot->confirm = 0;
        return number;
    }

    Part_command command;
    bool waited = true, run = true;
    if (!input) {
        // The run list: one run for every part it names.
        if (!exists(out) || !launcher) {
            slot->confirm = 0;
            return number;
        }
        command.words = {launcher, "run_list", out, "progress_file", out + ".log"};
        if (read_materials) command.words.push_back("read_materials");
        command.words.push_back("confirm");
        command.words.push_back(std::to_string(number));
        if (redirect) command.redirect = out + "_screen.log";
    } else if (exists(out)) {
        run = false;
    } else {
        const std::string command_file = out + ".cmd";
        if (use_cmd_files && exists(command_file)) {
            if (!read_command_file(command_file, &command)) {
                print_progress_error("Error: Failed to read command file %s\n", command_file.c_str());
                slot->confirm = 0;
                return number;
            }
        } else {
            if (icutility) {
                std::string program = surf_acn;
                if (!plat_is_separator(program.back())) program += '/';
                command.words = {program + "code/bin/icutility.exe", "-i", input, "-o", out, "-l", out + ".log", "-q"};
            } else {
                command.words = {launcher ? launcher : "", std::string(system_name ? system_name : "") + "_Read",
                                 "-i", input, "-o", out, "progress_file", out + ".log"};
                if (config && *config) {
                    command.words.push_back("-c");
                    command.words.push_back(config);
                }
                if (read_materials) command.words.push_back("read_materials");
                command.words.push_back("confirm");
                command.words.push_back(std::to_string(number));
                if (redirect) command.redirect = out + "_screen.log";
            }
            write_command_file(command_file, join_part_command(&command));
        }
        waited = icutility || n <= 1 || merge;
    }

    int result = 0;
    if (run) {
        const std::string line = join_part_command(&command);
        progress_always("Command: %s\n", line.c_str());
        if (input) progress_always("Converted: %s to %s\n", input, out.c_str());
        if (progress_file) std::fflush(progress_file);
        slot->detail = detail;
        slot->start = plat_time_now();
        result = start_process(&command, gco_progress_globals.debug, !waited, slot);
        if (!*processed && processed_name) *processed = open_side_file(processed_name);
        if (*processed) std::fprintf(*processed, "%s\n", out.c_str());
        if (static_cast<unsigned>(result) > 1) {
            *error_flag = 1;
            print_progress_error("Error Failed to run full_command\nCommand: %s\n", line.c_str());
        } else if (merge && result == 1 && !exists(out)) {
            print_progress_error("Error: Command Finished with Write Errors\nCommand: %s\n", line.c_str());
        }
        // A run that did not start, or was waited for, holds no slot.
        if (waited || result != 1) slot->confirm = 0;
        if (!input || result == 109) return number;  // a timed-out run's output is not read back
    }
    if (input && waited && !icutility && exists(out))
        read_back(block, detail, item, part_name, out, options, system_name, error_flag);
    return number;
}

// ---- runs in parallel -----------------------------------------------------------------------------------------

void monitor_processes(int poll_ms, const char *temp_dir, GCO_block_struct *block, int a, int *running,
                       Part_process_slot *slots, int *issues)
{
    auto waiting = [&]() { return a != 0 ? *running == a : *running > 0; };
    if (!running || !slots || !waiting()) return;
    for (;;) {
        const int passes = a != 0 ? a : *running;
        for (int k = 0; k < passes; ++k) {
            Part_process_slot &s = slots[k];
            if (s.confirm <= 0) {
                s.detail = -1;
                continue;
            }
            int code = 0;
            const bool ended = plat_wait_process_for(s.pid, 0, &code) != 1;
            const std::string name = confirm_file_name(temp_dir, s.confirm);
            int result = -1;
            if (read_confirm_result(name.c_str(), ended, &result)) {
                if (!ended && plat_wait_process_for(s.pid, END_GRACE_MS, &code) == 1) plat_end_process_group(s.pid, END_GRACE_MS);
                if (result != 0) ++*issues;
                const char *text = nullptr;
                const int index = confirm_condition(result, &text);
                const char *kind = index == 0 ? "Info" : "Warn";
                // Both copies of the completed line follow the progress
                // file and its info switch.
                if (progress_file && gco_progress_globals.info) {
                    std::printf("%s: Detail %5d -> process id %6d thread %6d completed condition %3d %s %5d sec\n",
                                kind, s.detail, s.pid, s.thread, index, text, static_cast<int>(elapsed(&s)));
                    std::fflush(stdout);
                }
                print_progress_info("%s: Detail %5d -> process id %6d thread %6d completed condition %3d %s %5d sec\n",
                                    kind, s.detail, s.pid, s.thread, index, text, static_cast<int>(elapsed(&s)));
                if (block && block->gco_data)
                    add_named_int_attribute(block->gco_data, s.detail, "KS_ATTR_FILESAVETIME",
                                            static_cast<int>(plat_time_now()), ATTR_KNOWN);
                plat_remove_file(name.c_str());
                end_screen_log(s.pid);
                s = Part_process_slot{-1, 0, 0, 0, 0};
            } else if (!ended && runs.timeout_seconds > 0 && elapsed(&s) >= runs.timeout_seconds) {
                plat_end_process_group(s.pid, END_GRACE_MS);
                report_timed_out(&s);
                ++*issues;
                end_screen_log(s.pid);
                s = Part_process_slot{-1, 0, 0, 0, 0};
            } else if (ended) {
                // A run that ended without its confirm file never frees its
                // slot otherwise; it counts as an issue, since nothing says
                // its part was converted (the summary would call it success).
                std::printf("ERROR: Detail %5d -> process id %6d thread %6d not running %5d sec %s\n", s.detail, s.pid,
                            s.thread, static_cast<int>(elapsed(&s)), name.c_str());
                std::fflush(stdout);
                print_progress_error("ERROR: Detail %5d -> process id %6d thread %6d not running %5d sec %s\n", s.detail,
                                     s.pid, s.thread, static_cast<int>(elapsed(&s)), name.c_str());
                ++*issues;
                end_screen_log(s.pid);
                s = Part_process_slot{-1, 0, 0, 0, 0};
            } else {
                // The screen shows the poll whatever the switches; only the
                // progress file's copy follows the info switch.
                std::printf("Info: Detail %5d -> process id %6d thread %6d running   %5d sec\n", s.detail, s.pid,
                            s.thread, static_cast<int>(elapsed(&s)));
                print_progress_info("Info: Detail %5d -> process id %6d thread %6d running   %5d sec %s\n", s.detail,
                                    s.pid, s.thread, static_cast<int>(elapsed(&s)), name.c_str());
            }
        }
        int kept = 0;
        for (int k = 0; k < passes; ++k)
            if (slots[k].confirm > 0) slots[kept++] = slots[k];
        for (int k = kept; k < passes; ++k) slots[k] = Part_process_slot{0, 0, 0, 0, 0};
        *running = kept;
        if (!waiting()) return;
        std::printf("***----> %5d current processes\n", *running);
        std::fflush(stdout);
        print_progress_info("%5d current processes\n", *running);
        // An interval of 0 polls at once; a short pause still keeps the
        // loop from taking a whole processor while the runs work.
        plat_sleep_ms(poll_ms > 0 ? poll_ms : 20);
    }
}

}  // namespace refman
