// The progress file of a run: its default name, its opening (new or
// appended), the boxed run header, the XML section elements, the progress-bar
// lines on the standard error stream and the one way a fatal error ends the
// process. The messages written between the sections go through the category
// printers of messages.cpp.
#include "runtime/progress.h"
#include "runtime/progress_buffer.h"

#include "platform/platform.h"
#include "platform/held_lines.h"
#include "runtime/frame.h"
#include "runtime/options.h"
#include "runtime/progress_text.h"
#include "runtime/runtime_state.h"

#include <cstdio>
#include <cstring>
#include <string>

// ---- run-wide state ----------------------------------------------------------------

Gco_progress_globals &gco_progress_globals = runtime_state.progress_switches;
char (&progress_file_path)[PROGRESS_PATH_SIZE] = runtime_state.progress_file_path;
FILE *&progress_file = runtime_state.progress_file;
int &progress_append = runtime_state.options.append_progress_file;
int &progress_bar_state = runtime_state.options.progress_bar;

void flush_progress_buffer(void)
{
    if (progress_file) plat_flush_stream(progress_file);
}

void write_progress_buffer_now(void) { plat_write_held_lines_now(&runtime_state.progress_lines); }

namespace {

// Characters that may stand in a progress-file name built from the program
// code; any other code falls back to a name with the process id.
const char PROGRESS_NAME_CHARS[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_{}[]#()%;.+-^~!=,' ";

// Longest directory taken from the environment: room is left for the name.
constexpr size_t PROGRESS_DIR_MAX = 32752;

bool is_progress_name_char(char c)
{
    return c != '\0' && std::strchr(PROGRESS_NAME_CHARS, c) != nullptr;
}

bool length_between(const char *text, size_t low, size_t high)
{
    if (!text) return false;
    size_t n = std::strlen(text);
    return n >= low && n <= high;
}

const char *progress_temp_dir(void)
{
    for (Runtime_env name : {ENV_KSC_TEMP_DIR, ENV_TEMP, ENV_TMP}) {
        const char *value = runtime_env(name);
        if (length_between(value, 2, PROGRESS_DIR_MAX)) return value;
    }
    return plat_system_temp_dir();
}

std::string star_line(size_t width)
{
    return std::string(width + 4, '*');
}

// "  * text   *": the closing star in the star line's last column.
int boxed_width(size_t box_width, size_t text_length)
{
    return static_cast<int>(box_width - text_length + 2);
}

bool xml_form(void)
{
    return gco_progress_globals.progress_xml != 0;
}

void write_leg_start(const char *element, const char *name, const char *version, int section)
{
    if (!xml_form()) {
        flush_progress_buffer();
        return;
    }
    gco_progress_globals.xml_section = section;
    if (!progress_file) return;
    std::fprintf(progress_file, "<%s Name=\"", element);
    write_progress_xml_text(name);
    std::fputs("\" Version=\"", progress_file);
    write_progress_xml_text(version);
    std::fputs("\">\n", progress_file);
    flush_progress_buffer();
}

// The end of a section: its lines reach the file now, in either form.
void write_section_end(const char *element)
{
    if (xml_form()) {
        gco_progress_globals.xml_section = XML_SECTION_NONE;
        if (progress_file) std::fprintf(progress_file, "</%s>\n", element);
    }
    flush_progress_buffer();
}

} // namespace

// ---- progress file name and opening -------------------------------------------------------

namespace {

// Opened to be written anew. The default file is one name in a shared
// directory: a run holds it locked, and a run that finds it held writes a
// file of its own beside it, so that concurrent batch runs never write into
// each other's log. Every user may put a file under that name there, so
// only a file of the run's user that no other name leads to is written
// (links are never followed, whichever file is opened). A file the user
// named is opened as named.
FILE *open_new_progress_file(int *status)
{
    const char *default_path = runtime_state.default_progress_path;
    const bool shared = default_path[0] != '\0' && std::strcmp(progress_file_path, default_path) == 0;
    const int flags = shared ? PLAT_LOG_LOCK | PLAT_LOG_OWN_ONLY : 0;
    FILE *file = plat_fopen_log(progress_file_path, 0, flags, status);
    if (file || *status != PLAT_LOG_LOCKED) return file;

    // kscprogress1v.log -> kscprogress1v_<pid>.log
    std::string own = progress_file_path;
    const size_t dot = own.rfind('.');
    const size_t base = plat_path_basename_offset(progress_file_path);
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "_%d", plat_getpid());
    own.insert(dot != std::string::npos && dot >= base ? dot : own.size(), suffix);
    if (own.size() >= PROGRESS_PATH_SIZE) return nullptr;
    std::memcpy(progress_file_path, own.c_str(), own.size() + 1);
    print_screen_message("Progress file in use by another run, writing %s\n", progress_file_path);
    return plat_fopen_log(progress_file_path, 0, flags, status);
}

// Why a progress file could not be opened, when the status tells more than
// the permissions: the line of report_file_error. 1 when one was written.
int report_progress_refusal(int status)
{
    const char *reason = status == PLAT_LOG_LINK           ? "it is a symbolic link"
                         : status == PLAT_LOG_OTHER_OWNER ? "it belongs to another user"
                         : status == PLAT_LOG_OTHER_NAMES ? "another name links to it"
                                                          : nullptr;
    if (reason) report_file_error("Progress file", progress_file_path, "cannot be opened", reason);
    return reason ? 1 : 0;
}

}  // namespace

void set_progress_file_name(void)
{
    runtime_state.default_progress_path[0] = '\0';
    const char *named = runtime_env(ENV_KSC_PROG_FILE);
    if (length_between(named, 2, PROGRESS_PATH_SIZE - 1)) {
        std::snprintf(progress_file_path, PROGRESS_PATH_SIZE, "%s", named);
        return;
    }
    char name[64];
    if (is_progress_name_char(program_code[6]) && is_progress_name_char(program_code[7]))
        std::snprintf(name, sizeof name, "kscprogress%c%c.log", program_code[6], program_code[7]);
    else
        std::snprintf(name, sizeof name, "kscprogress_%d.log", plat_getpid());
    // A directory too long for the name gives way to the system's own.
    if (plat_path_join(progress_file_path, PROGRESS_PATH_SIZE, progress_temp_dir(), name) != 0)
        plat_path_join(progress_file_path, PROGRESS_PATH_SIZE, plat_system_temp_dir(), name);
    take_progress_path_as_default();
}

void take_progress_path_as_default(void)
{
    std::memcpy(runtime_state.default_progress_path, progress_file_path, sizeof runtime_state.default_progress_path);
}

int open_progress_file(void)
{
    int exists = plat_path_exists(progress_file_path);
    int status = PLAT_LOG_FAILED;
    // The default file lives in a shared temporary directory: a link planted
    // under its name must not redirect the run's writing.
    if (progress_append) {
        if (!exists) {
            print_screen_message("Failed To Append Progress File [%s] (dosnt exists)\n", progress_file_path);
            report_file_error("Progress file", progress_file_path, "cannot be opened", "No such file or directory");
            return -1;
        }
        progress_file = plat_fopen_log(progress_file_path, 1, 0, &status);
        const int error = progress_file ? 0 : plat_last_error();
        if (progress_file) plat_hold_stream_lines(progress_file, &runtime_state.progress_lines);
        if (!progress_file && status == PLAT_LOG_NOT_REGULAR) {
            print_screen_message("Progress file [%s] is not a regular file\n", progress_file_path);
            report_file_error("Progress file", progress_file_path, "cannot be opened", "not a regular file");
            return -1;
        }
        if (!progress_file && report_progress_refusal(status)) return -1;
        if (!progress_file) {
            print_screen_message("Failed To Append Progress File [%s] (permissions ?)\n", progress_file_path);
            report_file_error("Progress file", progress_file_path, "cannot be opened",
                          error ? plat_error_text(error) : "it cannot be created or written");
            return -1;
        }
        flush_option_messages();
        return 0;
    }
    progress_file = open_new_progress_file(&status);
    const int error = progress_file ? 0 : plat_last_error();
    if (progress_file) plat_hold_stream_lines(progress_file, &runtime_state.progress_lines);
    if (!progress_file) {
        if (status == PLAT_LOG_NOT_REGULAR) {
            print_screen_message("Progress file [%s] is not a regular file\n", progress_file_path);
            report_file_error("Progress file", progress_file_path, "cannot be opened", "not a regular file");
            return -1;
        }
        if (report_progress_refusal(status)) return -1;
        print_screen_message("Failed To Open %s Progress File\n", exists ? "Existing" : "New");
        print_screen_message("Check permissions on file [%s]\n", progress_file_path);
        report_file_error("Progress file", progress_file_path, "cannot be opened",
                          error ? plat_error_text(error) : "it cannot be created or written");
        return -1;
    }
    if (xml_form()) {
        std::fputs("<?xml version=\"1.0\" ?>\n", progress_file);
        std::fputs("<ks_progress>\n", progress_file);
        std::fflush(progress_file);
    }
    // Batch users read the progress file, not the screen: what the option
    // setup reported before the file existed goes in first.
    flush_option_messages();
    return 0;
}

// ---- run header ------------------------------------------------------------------------

void print_translator_header(const char *source, const char *source_suffix, const char *target,
                             const char *target_suffix, const char *version, int count,
                             const char *const *labels, const char *const *values)
{
    source = source ? source : "";
    source_suffix = source_suffix ? source_suffix : "";
    target = target ? target : "";
    target_suffix = target_suffix ? target_suffix : "";
    version = version ? version : "";
    const int viewer = translator_options.viewer;

    std::string translator;
    if (viewer && std::strcmp(source, "GCO") != 0)
        translator = format_progress_text("%s%s Read Version %s", source, source_suffix, version);
    else if (viewer)
        translator = format_progress_text("%s%s Write Version %s", target, target_suffix, version);
    else
        translator = format_progress_text("%s%s - %s%s Quorvanta Version %s", source, source_suffix, target,
                                          target_suffix, version);
    const std::string notice = KS_NOTICE_LINE;
    const size_t width = translator.size() > notice.size() ? translator.size() : notice.size();
    const std::string stars = star_line(width);

    print_screen_message("\n");
    print_screen_message("  %s\n", stars.c_str());
    print_screen_message("  * %s%*c\n", notice.c_str(), boxed_width(width, notice.size()), '*');
    print_screen_message("  * %s%*c\n", translator.c_str(), boxed_width(width, translator.size()), '*');
    print_screen_message("  %s\n\n", stars.c_str());

    char time_text[64];
    plat_local_time_text(time_text, sizeof time_text);
    if (xml_form()) {
        std::string time_line(time_text);
        if (!time_line.empty() && time_line.back() == '\n') time_line.pop_back();
        gco_progress_globals.xml_section = XML_SECTION_HEADER;
        if (progress_file) {
            std::fputs("<ks_header Translator=\"", progress_file);
            write_progress_xml_text(translator.c_str());
            std::fputs("\" Time=\"", progress_file);
            write_progress_xml_text(time_line.c_str());
            std::fputs("\">\n", progress_file);
            std::fflush(progress_file);
        }
    } else {
        print_progress_header("\n");
        print_progress_header("  %s\n", stars.c_str());
        print_progress_header("  * %s%*c\n", notice.c_str(), boxed_width(width, notice.size()), '*');
        print_progress_header("  * %s%*c\n", translator.c_str(), boxed_width(width, translator.size()), '*');
        print_progress_header("  %s\n\n", stars.c_str());
        print_progress_header("  %s", time_text);
        print_progress_header(" \n");
    }
    print_screen_message("  %s", time_text);
    print_screen_message(" \n");

    size_t label_width = 13;
    for (int i = 0; i < count; ++i) {
        size_t n = labels && labels[i] ? std::strlen(labels[i]) : 0;
        if (n > label_width) label_width = n;
    }
    print_screen_message("  Input \n");
    print_progress_header("  Input \n");
    for (int i = 0; i < count; ++i) {
        const char *label = labels && labels[i] ? labels[i] : "";
        const char *value = values && values[i] ? values[i] : "";
        if (viewer && std::strstr(label, "GCO")) continue;
        int pad = static_cast<int>(label_width - std::strlen(label) + 2);
        print_screen_message("    %s%*c %s\n", label, pad, ':', value);
        print_progress_header("    %s%*c %s\n", label, pad, ':', value);
    }
    if (!viewer) {
        int pad = static_cast<int>(label_width) - 12;
        if (pad < 1) pad = 1;
        print_screen_message("    Progress File%*c: %s\n", pad, ' ', progress_file_path);
        print_progress_header("    Progress File%*c: %s\n", pad, ' ', progress_file_path);
    }
    print_screen_message(" \n");
    print_progress_header(" \n");
    write_section_end("ks_header");
    std::fflush(stdout);
}

// ---- section elements ----------------------------------------------------------------------

void print_read_leg_start(const char *name, const char *version)
{
    write_leg_start("ks_read_leg", name, version, XML_SECTION_READ_LEG);
}

void print_read_leg_end(void) { write_section_end("ks_read_leg"); }

void print_write_leg_start(const char *name, const char *version)
{
    write_leg_start("ks_write_leg", name, version, XML_SECTION_WRITE_LEG);
}

void print_write_leg_end(void) { write_section_end("ks_write_leg"); }

void print_progress_end(void)
{
    if (!xml_form() || !progress_file) return;
    std::fputs("</ks_progress>\n", progress_file);
    flush_progress_buffer();
}

// ---- end of the run ------------------------------------------------------------------------

void print_translation_end(int code)
{
    // Only the whole-run progress bar (states 1 to 10) reports a normal end.
    if (progress_bar_state >= 1 && progress_bar_state <= 10) {
        std::fprintf(stderr, "KS_Translation_End: %d\n", code);
        std::fflush(stderr);
    }
}

void exit_translation(int code)
{
    code = end_progress_file(code);
    if (progress_bar_state > 0) {
        std::fprintf(stderr, "KS_Translation_End: %d\n", code);
        std::fflush(stderr);
    }
    plat_exit(code);
}

void print_system_info(void)
{
    char system[128];
    plat_system_name(system, sizeof system);
    if (progress_file) {
        int info = gco_progress_globals.info;
        gco_progress_globals.info = 1;
        print_progress_info("\n");
        print_progress_info("  System Information   : %s\n", system);
        gco_progress_globals.info = info;
    } else {
        print_screen_message("\n");
        print_screen_message("  System Information   : %s\n", system);
    }
}
