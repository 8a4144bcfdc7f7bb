// A stand-in of the outside CATIA V5 libraries (catia5quorvanta and
// catia5auxlib) that haldrin and sorbeth link. No CATIA V5 installation
// exists on this machine: this layer offers the calls the two drivers make,
// with their names and arguments, and keeps the library's objects in memory
// so that every path of the drivers runs in tests.
//
// A "document" here is a file of our own: a first line naming the stand-in
// format and its version, then the model as a binary GCO viewer file. This
// layer includes nothing above itself: the GCO block passes through as an
// opaque pointer, and the body of a document is written and read through two
// hooks that the program fills at start (catia5_set_document_hooks) and the
// run's reset empties. Real
// CATIA V5 files are neither read nor written.
//
// Knobs for tests (environment variables, see the README):
//   KS_CATIA5_NO_COMMAND        set: no RERERE program command
//   KS_CATIA5_COMMAND_1 / _2    the command that mode 1 (writer) or 2 (reader) gives
//   KS_CATIA5_VERSION           the library version text (default "27.0.001")
//   KS_CATIA5_VERSION_CALL      "0": the version call answers 0
//   KS_CATIA5_BUILD_RELEASE     the build release (default "R28")
//   KS_CATIA5_RUN_RELEASE       the run release (default "R28"; may be empty)
//   KS_CATIA5_READ_RESULT       the read result r (non-zero: nothing is read)
//   KS_CATIA5_READ_ERROR_FLAG   non-zero: the read sets its error flag
//   KS_CATIA5_WRITE_RESULT      the write result h (non-zero: nothing is written)
//   KS_CATIA5_WRITE_ERRORS      added to the write's error count
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

struct GCO_block_struct;  // the GCO model; opaque here
struct CATDocument;       // a loaded CATIA V5 document; never made by the stand-in

// ---- the stand-in document format ------------------------------------------------------
// The first line of every stand-in document, line end included.
constexpr char CATIA5_STANDIN_MAGIC[] = "KS CATIA5 STAND-IN DOCUMENT 1\n";
constexpr char CATIA5_STANDIN_NAME[] = "CATIA V5 stand-in library";

// Writes the block as a viewer file at path (0 written), and reads the
// viewer file at path into the block (0 read and not empty of records it
// refuses). Filled by the program; both null until then. An empty entry
// is an error naming it in the driver's progress file, and the read or
// write fails.
struct Catia5_document_hooks {
    int (*write_body)(const char *path, GCO_block_struct *block);
    int (*read_body)(const char *path, GCO_block_struct *block);
};
constexpr char CATIA5_DOCUMENT_HOOKS_NAME[] = "CATIA V5 document";
void catia5_set_document_hooks(const Catia5_document_hooks &hooks);
// The name of the first empty entry, or null when the table is filled.
const char *empty_catia5_document_hook(void);

// Read results of KSC_get_CATIA5_gco_block besides 0 and the knob's value.
enum Catia5_read_result : int {
    CATIA5_READ_OK = 0,
    CATIA5_READ_NOT_A_DOCUMENT = 1,  // missing, unreadable or not a stand-in document
    CATIA5_READ_BODY_REFUSED = 3,    // the viewer-file body was refused
};
// Write results of KSC_put_CATIA5_gco_block besides 0 and the knob's value.
enum Catia5_write_result : int {
    CATIA5_WRITE_OK = 0,
    CATIA5_WRITE_FAILED = 1,
};

// ---- argument objects --------------------------------------------------------------------
// An argument value: an int, a double or a text.
struct Catia5_arg_value {
    char kind;  // 'i', 'd' or 't'
    int i;
    double d;
    std::string t;
};

// Argument ids the drivers name; any other id is accepted as well.
enum Catia5_read_arg_type : int {
    CATIA5_READ_ARG_FLAGS = 0,          // bit 0x20: list (show the command, keep files)
    CATIA5_READ_ARG_OUTPUT_NAME = 166,
    CATIA5_READ_ARG_ENTITY_MESSAGES = 188,
};
enum Catia5_write_arg_type : int {
    CATIA5_WRITE_ARG_FLAGS = 0,         // bit 0x20: list
    CATIA5_WRITE_ARG_ENTITY_MESSAGES = 40,
    CATIA5_WRITE_ARG_SEW = 60,
    CATIA5_WRITE_ARG_SEW_TOL = 61,
};

// The test keyword of both argument objects: "catia5_arg <id>=<value>" sets
// the argument id to the value (an int, else a double, else the text).
constexpr char CATIA5_ARG_KEYWORD[] = "catia5_arg";

class Catia5_args {
public:
    // How many words the object takes at word (next the word after it, or
    // null): 2 for -i, -o, -s, -pn, -t and -l with a value and for the test
    // keyword with its value; 0 otherwise.
    int valid_arg(const char *word, const char *next) const;
    int get_arg(int id) const;                     // an int argument (a double cut), else 0
    double get_arg_double(int id) const;           // a number argument, else 0
    void set_arg(int id, int value);
    void set_arg(int id, double value);
    void set_arg(int id, const char *text);
    // Takes the test keywords among words[first..count-1].
    void process_args(int first, int count, char **words);
    // The rows of the options table naming the stand-in and the arguments
    // set away from their defaults.
    void print_args(FILE *progress, const char *title) const;

protected:
    std::map<int, Catia5_arg_value> values_;
};

class catia5_read_args : public Catia5_args {
public:
    catia5_read_args();
    ~catia5_read_args();
    void set_default_read_args();
    void set_read_arg(int id, int value) { set_arg(id, value); }
    void set_read_arg(int id, const char *text) { set_arg(id, text); }
    int get_read_arg(int id) const { return get_arg(id); }
    // flag: 1 in a configuration-file pass; the entity-class mask is
    // recorded, not changed.
    void process_read_args(int first, int count, char **words, int flag, int *entity_mask);
    void print_read_args(FILE *progress) const;
    void print_help_read_args(const char *text) const;
};

class catia5_write_args : public Catia5_args {
public:
    catia5_write_args();
    ~catia5_write_args();
    void set_default_write_args();
    void set_write_arg(int id, int value) { set_arg(id, value); }
    void set_write_arg(int id, double value) { set_arg(id, value); }
    int get_write_arg(int id) const { return get_arg(id); }
    void process_write_args(int first, int count, char **words, int flag);
    void print_write_args(FILE *progress) const;
};

// ---- catia5quorvanta -------------------------------------------------------------------------
// The RERERE program of mode 1 (writer, vinscar) or 2 (reader, pellory): the
// program in the running program's folder when it is there, else the bare
// name; a newly allocated text the caller frees, or null.
char *KSC_get_CATIA5_gco_command(int mode, const char *program_path, const char *kind);
// Fills the library version [16], the version characters [8], the build
// release [24] and the run release [24]; non-zero when compatible.
int KSC_get_CATIA5_version(char *library_version, char *version_chars, char *build_release, char *run_release);
// Reads the words of the configuration file *path (null: "ks_cfile.<key>" in
// the current folder, when there is one; its path is then put into *path for
// the caller to free). With a word list given (*count > 0), the new list is
// its first word, the file's words and its words from the fourth on (the
// "ks_cfile <path>" pair left out). 0 and the new list (every word and the
// list malloc'ed), or 1 when a named file cannot be read.
int KSC_process_config_file(char **path, const char *key, int flag, int *count, char ***words, int flag2,
                            void *reserved);
void KSC_usage(const char *program_path, const char *source, const char *target, const char *input_usage,
               const char *output_usage, const char *library_version, const char *extra1, const char *extra2);
// The output name: the word after -o, else the input (words[input_position])
// with its extension replaced by extension. Non-zero and a malloc'ed name,
// or 0 when there is no input.
int KSC_get_CATIA5_file_names(FILE *progress, int input_position, int count, char **words, const char *extension,
                              const char *description, int flag1, int flag2, char **output_name, int *document_value,
                              catia5_read_args *args);
// The part name: output when given, else the input with a listed extension
// (the list ends with "") replaced by ".CATPart" (appended when none ends
// it). 0 and a malloc'ed name in *part_name, or -1.
int KSC_get_CATIA5_part_name(catia5_write_args *args, const char *input, const char *output, int flag,
                             const char *const *extensions, char **part_name);
// Reads the stand-in document into the block (units factor 1.0; the block's
// read-leg code is kept). r: 0, the knob's value, or a Catia5_read_result.
int KSC_get_CATIA5_gco_block(FILE *progress, const char *input, catia5_read_args *args, int *entity_mask,
                             int *layer_mask, int mask_flag, int component_mode, const char *component_name,
                             int structure_only, const char *progress_path, int smart, GCO_block_struct *block,
                             int *document_value, double *units, int groups, int assy_script, int draft,
                             int *error_flag, int flag, CATDocument *document);
// Writes the block as a stand-in document at the part name, under a
// temporary name renamed into place when complete. h: 0, the knob's value or
// CATIA5_WRITE_FAILED; the error count grows by the knob's count.
int KSC_put_CATIA5_gco_block(FILE *&progress, long long start_time, catia5_write_args *args, const char *run_release,
                             double units, double solid_tol, double edge_tol, const char *program_name,
                             const char *part_name, int concat_assy, int smart, GCO_block_struct *block,
                             int &error_count, int flag);
// Records the mask file (flag 1 when it can be read); the masks themselves are
// not changed and the read does not apply them.
int KSC_mask_procy(const char *mask_file, catia5_read_args *args, int *mask_flag1, int *mask_flag2, int *entity_mask,
                   int *layer_mask);
void KSC_util_sys_v5_info(FILE **progress);
// Closes the progress file.
void KSC_close_tmp(FILE *progress, long long start_time, const char *progress_path);
void KSC_strscpy(std::string &destination, const char *text);
// Appends word as one word of a command line: after a blank, and in double
// quotes (with '"' and '\' escaped by '\') when it is empty or holds a
// blank, a quote or a backslash.
void KSC_strscat(std::string &destination, const char *word);

// ---- catia5auxlib -------------------------------------------------------------------------------
// Splits the command line into words (honouring what KSC_strscat wrote) and
// runs it from that argument vector, never through a shell; a first word
// without a separator is looked up in PATH. The exit code, or -1 when the
// program cannot be started.
int KSC_create_subprocess(const char *command, const char *log_name, int verbose, int flag1, int flag2,
                          void *reserved);
void KSC_set_gco_progress_globals(int header, int footer, int list_ents, int errors, int warnings, int info,
                                  int read_ents, int write_ents, int options, int debug, int classify,
                                  int screen_print, int message_printed, int progress_xml, int xml_section,
                                  int off_ditto);
char KSC_get_directory_separator(void);

// ---- stand-in helpers, also for tests ----------------------------------------------------------
// The words of a command line as KSC_create_subprocess splits it.
std::vector<std::string> catia5_split_command(const char *command);
// The stand-in's state to its start, its knobs read again (hooks kept): the
// platform's reset at the start of every run calls it.
void reset_catia5_standin(void);
