// The progress file and its category printers: the run-wide progress state,
// the file's name, opening, header, XML section elements, progress-bar lines
// and the fatal end of a run, and the printers through which every message of
// a run passes. What is written between the sections belongs to the callers.
#pragma once

#include <cstdio>

// ---- run-wide progress switches ---------------------------------------------
// The category switches (0/1) and modes read by every printer. These and
// the other run-wide names below are references to members of the
// runtime's state record (runtime_state.h), which the start of a run
// resets.
struct Gco_progress_globals {
    int header;
    int footer;
    int list_ents;
    int errors;
    int warnings;
    int info;
    int read_ents;
    int write_ents;
    int options;
    int debug;
    int classify;
    int screen_print;
    int message_printed;
    int progress_xml;
    int xml_section;  // 0 none, 1 ks_header, 3 ks_options, 4 ks_read_leg, 6 ks_write_leg
    int off_ditto;
};
extern Gco_progress_globals &gco_progress_globals;

constexpr int XML_SECTION_NONE = 0;
constexpr int XML_SECTION_HEADER = 1;
constexpr int XML_SECTION_OPTIONS = 3;
constexpr int XML_SECTION_READ_LEG = 4;
constexpr int XML_SECTION_WRITE_LEG = 6;

// ---- progress file state ------------------------------------------------------
constexpr int PROGRESS_PATH_SIZE = 32768;
extern char (&progress_file_path)[PROGRESS_PATH_SIZE];
extern FILE *&progress_file;          // null until open_progress_file succeeds
// The append flag and the progress-bar state are the option values of the
// same names (translator_options); these names refer to that one store so
// that the frame, the option parser and the printers never disagree.
extern int &progress_append;          // append_progress_file given
extern int &progress_bar_state;       // 0 off, 1 run, 11 read only, 21 write only (advanced by the printers)

// ---- program identity ---------------------------------------------------------
// The ten-character program code (product prefix, source and target system
// characters, two version characters), the version text and the label that
// other subsystems print in front of a source-system id.
extern char (&program_code)[12];
extern char (&program_version)[12];
extern char (&source_id_label)[24];
extern const char *&program_name;     // "morvelt" ...

// ---- progress file --------------------------------------------------------------
void set_progress_file_name(void);
// The progress path now in force is one the run chose itself (after the
// output, say), not one the user named: like the default of
// set_progress_file_name it is locked while the run writes it, and a run
// that finds it held by another writes a file of its own beside it.
void take_progress_path_as_default(void);
int open_progress_file(void);
void print_translator_header(const char *source, const char *source_suffix, const char *target,
                             const char *target_suffix, const char *version, int count,
                             const char *const *labels, const char *const *values);
void print_read_leg_start(const char *name, const char *version);
void print_read_leg_end(void);
void print_write_leg_start(const char *name, const char *version);
void print_write_leg_end(void);
void print_progress_end(void);
void print_translation_end(int code);
// Closes the progress file (end_progress_file, which may turn the code into
// the progress-file error code), writes the progress bar's end line and ends
// the process with the code.
[[noreturn]] void exit_translation(int code);
void print_system_info(void);

// ---- category printers ----------------------------------------------------------
// Each takes a printf format and returns the value it stored in message_printed.
int print_progress_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
int print_progress_warn(const char *format, ...) __attribute__((format(printf, 1, 2)));
int print_progress_info(const char *format, ...) __attribute__((format(printf, 1, 2)));
int print_progress_debug(const char *format, ...) __attribute__((format(printf, 1, 2)));
int print_progress_read(const char *format, ...) __attribute__((format(printf, 1, 2)));
int print_progress_write(const char *format, ...) __attribute__((format(printf, 1, 2)));
int print_progress_header(const char *format, ...) __attribute__((format(printf, 1, 2)));
int print_progress_footer(const char *format, ...) __attribute__((format(printf, 1, 2)));
int print_progress_list(const char *format, ...) __attribute__((format(printf, 1, 2)));
int print_progress_opts(const char *format, ...);
int print_screen_message(const char *format, ...) __attribute__((format(printf, 1, 2)));
int print_progress_continue(const char *format, ...) __attribute__((format(printf, 1, 2)));

// ---- XML and text helpers ---------------------------------------------------------
// Writes "<ks_name> text </ks_name>" with the XML specials as entities.
void write_progress_element(const char *name, const char *text);
// New malloc'ed copy with bytes 128-255 as two-byte UTF-8; null for null.
char *latin1_to_utf8(const char *text);
// 1 when the text is well-formed UTF-8 by its lead and continuation bytes.
int is_valid_utf8(const char *text);

// ---- end-of-run summary and small leg helpers ---------------------------------------
// The starred result box on the screen and the footer (or "ks_foot") in the
// progress file. name may be null; parts is the number of files created.
int print_translator_footer(const char *output_type, const char *suffix, const char *name,
                            int parts, int code);
// Removes the blanks at the end of text in place.
void strip_trailing_blanks(char *text);
