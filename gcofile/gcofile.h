// The GCO viewer file: the family's own file form of one whole GCO model, in
// an ASCII form (text lines of at most 80 characters) and a big-endian binary
// form with the same logical content. Here are the writer and the reader with
// their value and record operations, the body records of every entity type,
// the source-system step that the reader applies to the model's design and
// the polygon split after a read. The writer and the reader keep nothing
// between calls: tolbrek, haldrin and sorbeth link them as well.
//
// Not here: the programs that use them (programs/pellory, programs/vinscar).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "gco/gco.h"
#include "runtime/options.h"

// ---- layout constants ------------------------------------------------------------------------
constexpr char GCO_FILE_MAGIC_ASCII[] = "KSC GCO ";
constexpr char GCO_FILE_MAGIC_BINARY[] = "ksc gco ";
constexpr int GCO_FILE_VERSION = 9;
constexpr int GCO_ASCII_LINE = 80;       // characters of an ASCII line, line end excluded
constexpr int GCO_BINARY_BLOCK = 800;    // bytes handed to and taken from the file at once
constexpr int GCO_HEADER_RECORD_VERSION = 2;
constexpr int GCO_RELATIONS_TAG = 10;
constexpr int GCO_ATTRIBUTES_TAG = 1;
constexpr int GCO_ID_MARKER_LIMIT = 16777216;  // ids below it carry the '#' marker byte
// Body record versions that differ from 1.
constexpr int GCO_BREP_RECORD_VERSION = 666999666;
constexpr int GCO_FSOL_RECORD_VERSION = 666999667;
constexpr int GCO_FSOL_OLD_RECORD_VERSION = 666999666;
constexpr int GCO_STRUCTURE_RECORD_VERSION = 3;   // espace, detail, group, ditto
constexpr int GCO_COMP_CRV_RECORD_VERSION = 9;
// The fsol facet attribute that asks for the polygon split, and the codes of
// the source-system step.
constexpr int ATTR_SPLIT_POLYGONS = 46241;
constexpr int ATTR_READ_LEG_CODE = 30313;
constexpr int ATTR_CAD_SOURCE = 30317;
constexpr int READ_LEG_CATIA_V4 = 1;
constexpr int READ_LEG_GCO_FILE = 10;

// ---- the writer ---------------------------------------------------------------------------------
// The file is written under a temporary name beside the target and renamed
// into place by a close that follows a complete write; anything else leaves
// no file under the target name.
struct Gco_file_writer {
    int ascii;                 // 1 ASCII form, 0 binary
    FILE *file;
    char buffer[GCO_BINARY_BLOCK + 1];
    int length;                // characters or bytes held
    int capacity;              // 80 ASCII, 800 binary
    char marker;               // '#'
    int debug_level;           // PUTGCODEBUG less 20000, or 0
    char *path;                // target path (owned)
    char *temp_path;           // what is written until the close (owned)
};

// Result codes of report_gco_write, the footer's codes.
enum Gco_write_result : int {
    GCO_WRITE_INCOMPLETE = 0,
    GCO_WRITE_COMPLETE = 1,
    GCO_WRITE_NOTHING = 2,
};

// The run settings the writer reads; pellory's option stage sets them, the
// other programs leave the defaults.
struct Gco_file_write_options {
    int forced_unit;           // 0 none, 1 mm, 2 inch, 3 m
    int viewer_prep;           // 1: the facet section is written
    double viewer_tolerance;   // -1 unset
    int ascii_form;            // the form the option words chose, 1 ASCII; the program passes it as the mode
};
// Every run-wide value of the viewer file leg in one record, so that a
// fresh record is a fresh leg.
struct Gco_file_state {
    Gco_file_write_options write_options = {0, 0, -1.0, 0};
    // The reader's notes made once per run.
    bool polygons_note_made = false;
    bool type0_scan_made = false;
    // The viewer program's option words (owned; text options keep pointers
    // into them until the next run).
    char **viewer_words = nullptr;
    int viewer_word_count = 0;
    // The environment, read once at the start of the run:
    std::string temp_folder;        // TEMP: the folder of the confirm files ("" unset)
    long put_debug_value = 0;       // PUTGCODEBUG as a number (0 unset)
    bool append_to_confirm_file = false;  // KS_APPEND_TO_CONFIRM_FILE set: a target's text carried over
};
extern Gco_file_state gco_file_state;
extern Gco_file_write_options &gco_file_write_options;  // gco_file_state.write_options
// The leg's record to a fresh one (the option words freed, the environment
// read).
void reset_gco_file_state(void);

// Writes count records of gco_data to path: mode 1 the ASCII form, any other
// the binary form. 0 when the whole file was written and put in place,
// non-zero otherwise (the run's write-failure flag is then set). Entities
// without header get one; types without a body layout become type 0.
[[nodiscard]] int write_gco_file(const char *path, int mode, Gco_data *gco_data, int count);
[[nodiscard]] int open_gco_file_write(const char *path, int mode, Gco_file_writer *writer);
// complete: the file holds everything and is renamed into place; otherwise
// it is removed. 0, or -1.
[[nodiscard]] int close_gco_file_write(Gco_file_writer *writer, int complete);
[[nodiscard]] int append_gco_bytes(Gco_file_writer *writer, const char *bytes, int n);
[[nodiscard]] int flush_gco_buffer(Gco_file_writer *writer);
// Value writers: 0 or -1.
[[nodiscard]] int put_gco_int(Gco_file_writer *writer, int value);
[[nodiscard]] int put_gco_double(Gco_file_writer *writer, double value);
[[nodiscard]] int put_gco_char(Gco_file_writer *writer, int value);
[[nodiscard]] int put_gco_short(Gco_file_writer *writer, int value);
[[nodiscard]] int put_gco_string(Gco_file_writer *writer, const char *text);
[[nodiscard]] int put_gco_id(Gco_file_writer *writer, int index);
// Compound writers: nothing once *status is non-zero; the first failure
// stays in it and is returned.
int put_gco_vec3(Gco_file_writer *writer, const double *v, int *status);
int put_gco_mat3(Gco_file_writer *writer, const double *m, int *status);
int put_gco_point_list(Gco_file_writer *writer, int count, const double *points, int *status);
int put_gco_vec4(Gco_file_writer *writer, const double *v, int *status);
// Frame records.
int put_entity_header_record(Gco_file_writer *writer, const Gco_entity_header *header, int *status);
int put_relations_record(Gco_file_writer *writer, const Gco_relations *relations, int *status);
int put_attributes_record(Gco_file_writer *writer, const Gco_attributes *attributes, int *status);
// 1 when the record's type has a body layout; 0 for type 0 and for types
// without one (reported, type 0 excepted).
int check_gco_entity_type(Gco_data *gco_data, int index);
int report_gco_write(const char *path, int status, int reached, int omitted);

// ---- the reader ---------------------------------------------------------------------------------
struct Gco_file_reader {
    int ascii;
    FILE *file;
    char buffer[GCO_BINARY_BLOCK + 1];
    int count;                 // characters or bytes held
    int position;              // next unread one
    long long file_size;       // bytes of the file, for the checks of counts read from it
    const char *path;
};

// Reads the viewer file into the caller's block (every field overwritten).
// The entity count, or -1 after a reported failure; a partly read model then
// stays in the block for the caller to free.
[[nodiscard]] int read_gco_file(const char *path, GCO_block_struct *block);
// The same on an open stream positioned at its start; the stream is closed.
[[nodiscard]] int read_gco_stream(FILE *file, const char *path, GCO_block_struct *block);
[[nodiscard]] int open_gco_file_read(const char *path, Gco_file_reader *reader);
[[nodiscard]] int open_gco_stream_read(FILE *file, const char *path, Gco_file_reader *reader);
int close_gco_file_read(Gco_file_reader *reader);
// 0, -1 at the end of the file, -2 when a binary read fails before it.
[[nodiscard]] int fill_gco_buffer(Gco_file_reader *reader);
[[nodiscard]] int read_gco_line(FILE *file, char *buffer, int *count);
// Value readers: 0, or non-zero.
[[nodiscard]] int read_gco_int(Gco_file_reader *reader, int *value);
[[nodiscard]] int read_gco_double(Gco_file_reader *reader, double *value);
[[nodiscard]] int read_gco_char(Gco_file_reader *reader, int *value);
[[nodiscard]] int read_gco_id(Gco_file_reader *reader, int *value);
// A new NUL-terminated text the caller frees; its length in *length when
// not null.
[[nodiscard]] int read_gco_string(Gco_file_reader *reader, char **text, int *length = nullptr);
// The characters of a string whose length n the caller has read already
// (a body that tells a marker from a length by its value).
[[nodiscard]] int read_gco_string_chars(Gco_file_reader *reader, int n, char **text, int *length = nullptr);
[[nodiscard]] int read_gco_vec3(Gco_file_reader *reader, double *v);
[[nodiscard]] int read_gco_vec4(Gco_file_reader *reader, double *v);
[[nodiscard]] int read_gco_mat3(Gco_file_reader *reader, double *m);
// A count and a new array of count points (3 doubles each; none for a count
// of 0 or less).
[[nodiscard]] int read_gco_point_list(Gco_file_reader *reader, int *count, double **points);
// 0 when count items of values_per_item values each (binary: bytes_per_item
// bytes) can still be in the file: every value takes at least one
// character or byte. Counts read from the file are checked so before
// anything is allocated with them.
[[nodiscard]] int check_gco_count(const Gco_file_reader *reader, long long count, int values_per_item,
                                  int bytes_per_item);
// Frame records into record i.
[[nodiscard]] int get_entity_ids(Gco_file_reader *reader, Gco_data *record);
[[nodiscard]] int get_entity_header_record(Gco_file_reader *reader, Gco_data *record);
[[nodiscard]] int get_relations_record(Gco_file_reader *reader, Gco_data *record);
[[nodiscard]] int get_attributes_record(Gco_file_reader *reader, Gco_data *record);
// The post-read split of marked fsols' polygons into triangles.
void split_fsol_polygons(Gco_data *gco_data, int count);
int fsol_split_wanted(Gco_data *gco_data, int index);
int split_fsol_facets(Gco_data *gco_data, int index);

// ---- the viewer programs' frame ------------------------------------------------------------------
// The run state of every layer the program links to its start, the
// program's hook tables filled and checked (fill_hooks, the program's own
// routine), the identity (code from the product prefix and the suffix,
// default progress file name, source id label, version text).
void start_viewer_program(const char *name, const char *code_suffix, const char *label, const char *version,
                          void (*fill_hooks)(void));
// The progress file of a run whose input and output are the first two
// words: refused (said on the screen) when it would be either of them,
// else opened. 0, or -1 when it is not open.
int open_viewer_progress_file(int argc, char **argv);
// The completion line "<legs> returning completion code <code>" and the
// progress file's end and close, when it is open; the code, or the
// progress-file code of the run's file rules when not all of the progress
// file's text could be written.
int end_viewer_program(const char *legs, int code);

// Exit codes of the viewer programs' runs.
enum Viewer_exit : int { VIEWER_EXIT_OK = 0, VIEWER_EXIT_ERRORS = 1, VIEWER_EXIT_STOPPED = 3 };
// What one viewer program does its own way; run_viewer_program runs the
// family's steps in their order around these.
struct Viewer_program {
    const char *source;        // the read leg's system name ("RERERE", "GCO")
    const char *legs;          // the completion line's "<legs> returning completion code"
    void (*set_identity)(void);
    // 0, or non-zero when the options failed.
    int (*init_options)(int argc, char **argv);
    // The run header, unless quiet.
    void (*print_header)(char **argv);
    // The mask file's step before the options table; null for none.
    int (*read_mask_file)(const char *path);
    void (*print_options)(const char *mask_path);
    // The conversion of words 1 and 2 (or the program's hand-over of the run).
    void (*convert)(int argc, char **argv);
    // true when the run state left by the conversion makes a failed run.
    bool (*run_failed)(void);
    // The usage line, for a run that asks for help.
    void (*print_usage)(void);
};
// The whole run of a viewer program: identity, options, progress file (a
// run that stops before converting ends with VIEWER_EXIT_STOPPED and its
// confirm line), header, mask, options table, read-leg start, conversion,
// the exit rule and the completion line; the exit code.
int run_viewer_program(int argc, char **argv, const Viewer_program *program);
// The run header of a viewer program: the two systems and the two file
// names, labelled "<system> File".
void print_viewer_program_header(const char *source, const char *target, char **argv);
// The run's option words: the ks_cfile entries before the command line's
// (the command line alone when the named file cannot be read); they live
// until the next call. 0, or -1 when the list cannot be made.
int build_viewer_option_words(int argc, char **argv, int *count, char ***words);
// The option loop: at each word the core keywords, the progress switches,
// the leg's option group, the program's own rows and the progress switches
// again, all on the word the core left current (a keyword's value word).
void parse_viewer_program_options(int count, char **words, bool (*group)(Option_word_list &), const Option_row *own,
                                  int own_count);

// The viewer-file words of the programs that write viewer files, one stage
// of their option loops: ascii and binary, vwr_prep (and VWR_prep) with an
// optional tolerance, force_units_mm, _inch and _m; prep_word, when given,
// is the program's own other name of vwr_prep (in lower case or capitals).
// true when a word was taken.
bool apply_viewer_file_option(Option_word_list &list, const char *prep_word);
// Their rows of the options table: the form, the rendering data, the units.
void print_viewer_file_option_rows(void);

// ---- the confirm file ----------------------------------------------------------------------------
// The run's error state (translator_options.read_errors) besides 0 and 1.
constexpr int ERROR_STATE_NO_ENTITIES = -997;
constexpr int ERROR_STATE_STOPPED = -998;
// Confirm codes; the family's callers compare with these.
enum Confirm_code : int {
    CONFIRM_OK = 0,
    CONFIRM_ERRORS = 1,
    CONFIRM_WRITE_FAILED = 2,
    CONFIRM_STOPPED = 13,
    CONFIRM_NO_ENTITIES = 14,
};
// The code of the run: 2 after a write failure, else by the error state.
int confirm_code(void);
// The confirm file of number n: ks_confirm<n> in TEMP's folder, or the
// system's temporary folder when TEMP is not set.
std::string confirm_file_path(int number);
// Appends the run's line (code, and ",name" for a name of at most 1000
// characters) to the confirm file of the run's confirm number; nothing for
// a number below 1. 0, or -1 when the file cannot be opened.
int write_confirm_file(const char *output_name);
// The confirm step of a run that stopped before converting: the number from
// the options or from the words "confirm <n>" of the command line.
void confirm_after_failure(int argc, char **argv, const char *output_name);

// ---- running another program ------------------------------------------------------------------------
constexpr int RUN_TIMED_OUT = -2;
// Starts words[0] with the null-ended word list (no shell between; with a
// limit, in a process group of its own) and waits for it, up to timeout_seconds (0 or
// less: no limit): its exit code, the system's error code when it cannot
// be started, or RUN_TIMED_OUT when it was ended at the limit.
int run_command_and_wait(const char *const *words, int timeout_seconds);

// ---- source system ------------------------------------------------------------------------------
void add_cad_source(Gco_data *design, int *read_leg_code);
void cad_system_name(char system, char *name, size_t size);

// ---- bodies -----------------------------------------------------------------------------------------
// Writers put_<type>(writer, data, status): nothing once *status is
// non-zero, the first failure left in it and returned; a body without data
// sets -1. Readers get_<type>(reader, out): 0 and the new structure in *out,
// or non-zero with nothing left behind.
int put_point(Gco_file_writer *writer, const Gco_point *point, int *status);
int put_conic(Gco_file_writer *writer, const Gco_conic *conic, int *status);
int put_string(Gco_file_writer *writer, const Gco_string *string, int *status);
int put_pcurve(Gco_file_writer *writer, const Gco_pcurve *pcurve, int *status);
int put_psurface(Gco_file_writer *writer, const Gco_psurface *psurface, int *status);
int put_generator(Gco_file_writer *writer, const Gco_generator *generator, int *status);
int put_tcylinder(Gco_file_writer *writer, const Gco_tcylinder *tcylinder, int *status);
int put_srevolution(Gco_file_writer *writer, const Gco_srevolution *srevolution, int *status);
int put_rsurface(Gco_file_writer *writer, const Gco_rsurface *rsurface, int *status);
int put_plane(Gco_file_writer *writer, const Gco_plane *plane, int *status);
int put_cylinder(Gco_file_writer *writer, const Gco_cylinder *cylinder, int *status);
int put_cone(Gco_file_writer *writer, const Gco_cone *cone, int *status);
int put_vertex(Gco_file_writer *writer, const Gco_vertex *vertex, int *status);
int put_edge(Gco_file_writer *writer, const Gco_edge *edge, int *status);
int put_face(Gco_file_writer *writer, const Gco_face *face, int *status);
int put_brep(Gco_file_writer *writer, const Gco_brep *brep, int *status);
int put_fsol(Gco_file_writer *writer, const Gco_fsol *fsol, int *status);
int put_fsol2(Gco_file_writer *writer, const Gco_fsol2 *fsol2, int *status);
int put_espace(Gco_file_writer *writer, const Gco_espace *espace, int *status);
int put_detail(Gco_file_writer *writer, const Gco_detail *detail, int *status);
int put_ditto(Gco_file_writer *writer, const Gco_ditto *ditto, int *status);
int put_comp_crv(Gco_file_writer *writer, const Gco_comp_crv *comp_crv, int *status);
int put_design(Gco_file_writer *writer, const Gco_design *design, int *status);

[[nodiscard]] int get_point(Gco_file_reader *reader, void **out);
[[nodiscard]] int get_conic(Gco_file_reader *reader, void **out);
[[nodiscard]] int get_string(Gco_file_reader *reader, void **out);
[[nodiscard]] int get_pcurve(Gco_file_reader *reader, void **out);
[[nodiscard]] int get_psurface(Gco_file_reader *reader, void **out);
int get_generator(Gco_file_reader *reader, Gco_generator **out);
[[nodiscard]] int get_tcylinder(Gco_file_reader *reader, void **out);
[[nodiscard]] int get_srevolution(Gco_file_reader *reader, void **out);
[[nodiscard]] int get_rsurface(Gco_file_reader *reader, void **out);
[[nodiscard]] int get_plane(Gco_file_reader *reader, void **out);
[[nodiscard]] int get_cylinder(Gco_file_reader *reader, void **out);
[[nodiscard]] int get_sphere(Gco_file_reader *reader, void **out);
[[nodiscard]] int get_cone(Gco_file_reader *reader, void **out);
[[nodiscard]] int get_torus(Gco_file_reader *reader, void **out);
[[nodiscard]] int get_vertex(Gco_file_reader *reader, void **out);
[[nodiscard]] int get_edge(Gco_file_reader *reader, void **out);
[[nodiscard]] int get_face(Gco_file_reader *reader, void **out);
[[nodiscard]] int get_brep(Gco_file_reader *reader, void **out);
[[nodiscard]] int get_fsol(Gco_file_reader *reader, void **out);
[[nodiscard]] int get_fsol2(Gco_file_reader *reader, void **out);
[[nodiscard]] int get_espace(Gco_file_reader *reader, void **out);
[[nodiscard]] int get_detail(Gco_file_reader *reader, void **out);
[[nodiscard]] int get_ditto(Gco_file_reader *reader, void **out);
[[nodiscard]] int get_comp_crv(Gco_file_reader *reader, void **out);
[[nodiscard]] int get_design(Gco_file_reader *reader, void **out);

// Bodies of the primitive, feature, constraint, drawing and
// annotation types and the facet section (gcofile/ogl_facets.cpp).
int put_text(Gco_file_writer *writer, const Gco_char_block *text, int *status);
int put_dimension(Gco_file_writer *writer, const void *dimension, int *status);
int put_drawing(Gco_file_writer *writer, const Gco_drawing *drawing, int *status);
int put_view(Gco_file_writer *writer, const Gco_view *view, int *status);
int put_dimension2(Gco_file_writer *writer, const void *dimension2, int *status);
int put_xhatch(Gco_file_writer *writer, const void *xhatch, int *status);
int put_view_3d(Gco_file_writer *writer, const Gco_view_3d *view_3d, int *status);
int put_psol(Gco_file_writer *writer, const Gco_psol *psol, int *status);
int put_csol(Gco_file_writer *writer, const Gco_csol *csol, int *status);
int put_cst(Gco_file_writer *writer, const void *cst, int *status);
int put_constraint(Gco_file_writer *writer, const void *constraint, int *status);
int put_sketch(Gco_file_writer *writer, const void *sketch, int *status);
int put_expression(Gco_file_writer *writer, const void *expression, int *status);
int put_material(Gco_file_writer *writer, const void *material, int *status);
[[nodiscard]] int get_text(Gco_file_reader *reader, void **out);
[[nodiscard]] int get_dimension(Gco_file_reader *reader, void **out);
[[nodiscard]] int get_drawing(Gco_file_reader *reader, void **out);
[[nodiscard]] int get_view(Gco_file_reader *reader, void **out);
[[nodiscard]] int get_dimension2(Gco_file_reader *reader, void **out);
[[nodiscard]] int get_xhatch(Gco_file_reader *reader, void **out);
[[nodiscard]] int get_view_3d(Gco_file_reader *reader, void **out);
[[nodiscard]] int get_psol(Gco_file_reader *reader, void **out);
[[nodiscard]] int get_csol(Gco_file_reader *reader, void **out);
[[nodiscard]] int get_cst(Gco_file_reader *reader, void **out);
[[nodiscard]] int get_constraint(Gco_file_reader *reader, void **out);
[[nodiscard]] int get_sketch(Gco_file_reader *reader, void **out);
[[nodiscard]] int get_expression(Gco_file_reader *reader, void **out);
[[nodiscard]] int get_material(Gco_file_reader *reader, void **out);
// The facet section's surface records of the model; their number in *count
// and a new array in *records. 0, or -1.
struct Gco_ogl_surface_record;
int build_ogl_fsurfs(Gco_data *gco_data, int count, double tolerance, Gco_ogl_surface_record **records, int *nrecords);
int put_ogl_surface_record(Gco_file_writer *writer, const Gco_ogl_surface_record *record, int *status);
void free_ogl_fsurfs(Gco_ogl_surface_record *records, int nrecords);
// Record k of an array that build_ogl_fsurfs made.
const Gco_ogl_surface_record *ogl_surface_record_at(const Gco_ogl_surface_record *records, int k);
