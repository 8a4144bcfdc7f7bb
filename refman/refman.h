// The ICEM reference manager behind tolbrek: an ICEM reference file (a text
// description of an assembly of referenced part files, nodes, variants and
// a material database) read into one GCO block of details and dittos, the
// merge of each converted part's viewer file into its detail, tolbrek's
// options and attribute tables, and the run that ties them together.
//
// Everything lives in namespace refman: several routines share their names
// with the RERERE legs' routines but follow tolbrek's own tables, and a
// program may link both. Not here: the viewer file itself (gcofile/), the
// per-part conversion runs, variants and materials (their placeholders are
// in the *_pending.cpp files of this folder).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "gco/gco.h"

namespace refman {

constexpr char TOLBREK_VERSION[] = "26.3.001";
// Source 'v', target 'a', version characters "l3".
constexpr char TOLBREK_CODE_SUFFIX[] = "val3";

// ---- exit codes and run results -------------------------------------------------------------
enum Tolbrek_exit : int {
    TOLBREK_EXIT_OK = 0,
    TOLBREK_EXIT_NO_REFERENCE_FILE = 1,   // the reader could not open the file
    TOLBREK_EXIT_WRITE_FAILED = 2,        // entities failed in the viewer file
    TOLBREK_EXIT_NO_VARIANT = 4,          // the variant asked for is not in the file
    TOLBREK_EXIT_EMPTY = 15,              // nothing was read
    TOLBREK_EXIT_USAGE = 25,
    TOLBREK_EXIT_PROGRESS_FILE = 26,
};
// run_reference_manager's results besides the reader's negative ones.
enum Refman_status : int {
    REFMAN_OK = 0,
    REFMAN_INPUT_MISSING = 1,
    REFMAN_NOT_STARTED = 25,
};
// read_reference_file's failures.
constexpr int REFERENCE_FILE_NOT_OPENED = -1;
constexpr int REFERENCE_VARIANT_MISSING = -4;

// ---- run settings ------------------------------------------------------------------------------
// gco_files bits.
constexpr unsigned GCO_FILES_DELETE = 1;
constexpr unsigned GCO_FILES_RERUN = 2;
constexpr unsigned GCO_FILES_MERGE = 4;
constexpr unsigned GCO_FILES_MULTI = 8;

// The configuration file per kind of part; each slot points at the option's
// value word in the command line, not at a copy.
enum Refman_config_slot : int { CONFIG_V5 = 0, CONFIG_ICEM = 1, CONFIG_IGES = 2, CONFIG_EDF = 3, CONFIG_SLOTS = 5 };
struct Refman_configs {
    const char *slots[CONFIG_SLOTS];
};

struct Refman_settings {
    int fsols;
    int read_v5;
    int read_icem;
    int iges_mode;              // 0 off, 1 through CATIA V5, 2 through ICEM
    int edf_mode;               // 0 off, 1 through IGES, 2 through ICEM
    int read_stl;
    unsigned gco_files;         // GCO_FILES_* bits
    int include_vis_mask;
    int read_materials;
    char *material_file;        // owned
    char *output_materials;     // owned
    int max_processes;
    int list_variants;
    Refman_configs *configs;    // owned; null when it could not be made
    char *variant;              // owned
    int variant_clean;
    int current_variant_transform;
    int use_cmd_files;
    int reference_only;
    char *reference_directory;  // owned
    int dont_copy_parts;
};

// The values main starts from, the configuration block included (null after
// "Error: unable to define configurations" when it cannot be made).
void init_refman_settings(Refman_settings *settings);
// Frees the owned texts and the configuration block.
void free_refman_settings(Refman_settings *settings);

// ---- options -------------------------------------------------------------------------------------
// words are main's (word 0 the program, 1 and 2 input and output). Sets
// every option to its default, then walks the words from word 2 as the
// core's parser does with tolbrek's keywords in place of the third group.
// mask_file receives the mask keyword's value; *progress_file is replaced
// by a new copy of the run's progress-file name. 25 when count is below 2,
// else 0.
int parse_tolbrek_options(int count, char **words, char *mask_file, char **progress_file, Refman_settings *settings);
void print_tolbrek_options(const char *mask_file, const Refman_settings *settings);

// ---- attribute tables and helpers -------------------------------------------------------------
// tolbrek's forms of the shared named-attribute routines: the shared tables
// with tolbrek's differing rows.
int add_named_int_attribute(Gco_data *gco_data, int index, const char *name, int value, char flag);
char *get_named_text_attribute(Gco_data *gco_data, int index, const char *name);
// report: each attribute added is also written as an Info line.
int add_named_text_attribute(int report, Gco_data *gco_data, int index, const char *name, const char *value);
int text_attribute_code(const char *name, char *flag);
// The record emptied and marked deleted (he_id -999), its header kept.
int clear_entity(Gco_data *gco_data, int index);
// The value is UTF-8 text here; a null value adds an empty text.
int add_named_text_attribute_w(int report, Gco_data *gco_data, int index, const char *name, const char *value);
// 1 with the first value and flag of the first attribute with the name's
// int code; else 0.
int get_named_int_attribute(Gco_data *gco_data, int index, const char *name, int *value, char *flag);
// The view visibility mask; the attribute takes over *bits (nulled). 0, -2
// when the entity has one already.
int add_visibility_mask_attribute(Gco_data *gco_data, int index, int bit_count, unsigned char **bits);
// Bit n lives in byte n / 8 under the mask 0x80 >> n % 8.
int test_mask_bit(int n, const unsigned char *bits);
void set_mask_bit(int n, unsigned char *bits);
void clear_mask_bit(int n, unsigned char *bits);
void write_xml_escaped(FILE *file, const char *text);
// Full names folder/entry of the entries matching pattern ("*" when null),
// into *list as a new null-terminated array (free with free_name_list), or
// null when nothing matches.
void list_directory(const char *folder, char ***list, const char *pattern);
// The bare names matching a wildcard path (folder, separator, pattern), as
// list_directory gives them.
char **list_matching_files(const char *wildcard_path);
void free_name_list(char **list);

// ---- paths ------------------------------------------------------------------------------------------
// File names are split at '/' and at '\', so that a Windows path read from
// a reference file names its part the same here.
// The offset of the name after the last separator.
size_t path_name_offset(const char *path);
// The name without folder and extension.
std::string path_stem(const char *path);
// The extension with its dot ("" without one).
std::string path_extension(const char *path);
// The output path with its extension (a '.' after the last separator)
// replaced by suffix.
std::string side_file_name(const char *output, const char *suffix);

// ---- side files ----------------------------------------------------------------------------------------
// The run's side files (the lists, the snapshot, the materials file) are
// side files of the platform layer: written under temporary names beside
// their own, never through a link, into a FIFO or over another user's
// file. They are kept back until the run ends: only a run that wrote its
// viewer file (or, with list_variants, read the reference file) puts them
// under their names, so that a failed or interrupted run leaves none of
// them and those of the last run that succeeded stay as they were.
// The open file, or null (the reason said once per name) when the name
// cannot be written.
FILE *open_side_file(const char *path);
// keep: the file waits for the end of the run; else it is dropped now.
void close_side_file(FILE *file, int keep);
// The file takes its name at once, for a list that another program reads
// during the run; a run that then fails removes it again. 0, or -1 (said).
int place_side_file_now(FILE *file);
// The file at path goes at the end of a run that keeps its side files: a
// list that has nothing to list leaves no older one behind.
void remove_side_file_at_end(const char *path);
// The run's end: keep puts every kept file under its name and removes the
// names asked for (each failure said); else every kept file is dropped and
// every file placed at once removed again. 0, or -1 when one could not be
// put in place.
int end_side_files(int keep);

// ---- the reference file --------------------------------------------------------------------------
struct Ref_paths {
    const char *input;
    const char *output;
};

// The reading position in the reference file: its current line, read
// whole however long, and the cursor in it.
struct Reference_text {
    FILE *file;
    std::string line;
    size_t cursor;
};

// ---- materials -------------------------------------------------------------------------------------
// One colour of a database's colour table: red, green, blue and the fourth
// value, fractions as the database gives them.
struct Material_colour {
    std::string name;
    double rgba[4];
};

// One material; an empty texture or name text stands for none.
struct Material_entry {
    std::string name;
    double diffuse[4];   // red, green, blue, coefficient
    double ambient[4];
    double specular[4];
    double emissive[4];
    double shininess;
    double opacity;      // 1 - the material's transparency
    double bump_intensity, bump_softness, reflection, refraction;
    int backface, texture_mode;
    std::string colour_texture, bumpmap_texture, material_group, material_type, reflmap_texture;
};

// The materials of a run, in database order, and the colour table read
// last (empty: the built-in table serves).
struct Material_list {
    std::vector<Material_colour> colours;
    std::vector<Material_entry> materials;
    int disabled;  // the search found nothing and switched material processing off
};

constexpr int MATERIAL_ATTRIBUTE_PRESENT = -2;
constexpr int BUILTIN_COLOURS = 138;
// 1 with the colour's name and four values; 0 when the index is not in the
// table in force (the database's, 1-based, else the built-in one, 0-based).
int find_colour_by_index(const Material_list *materials, int index, const char **name, double rgba[4]);
// Appends a copy of the entry; nothing for an entry without a name.
void add_material_entry(Material_list *materials, const Material_entry *entry);
// The first material of the name, exactly; null when there is none.
const Material_entry *find_material(const Material_list *materials, const char *name);
// The packed colour red * 65536 + green * 256 + blue of fractions.
int pack_colour(const double rgb[3]);
int add_material_colour_attribute(Gco_data *gco_data, int gco_id, int packed_colour, int code);
int add_material_coefficient_attribute(Gco_data *gco_data, int gco_id, double value, int code);

// The reading rules that every block of the file shares (keywords matched
// by prefix at the reading position).
bool at_keyword(const char *token, const char *keyword);
void advance(Reference_text *text, size_t n);
// A token not allowed where it stands: its line is passed over.
void pass_over_line(Reference_text *text);
// Takes an opening brace at the reading position; false when another token
// or the end of the file comes first.
bool take_open_brace(Reference_text *text);
// The next item of a block whose brace was taken; null at its closing brace
// (taken) or at the end of the file.
const char *next_block_item(Reference_text *text);
// The rest of a block whose brace was taken, nested blocks included.
void skip_to_block_end(Reference_text *text);
// The text between the double quote at the reading position and the next.
std::string take_quoted(Reference_text *text);
// A value block of one quoted text; false when none was found.
bool take_quoted_block(Reference_text *text, std::string *value);
// A bare word: up to the next blank, brace or double quote.
std::string take_word(Reference_text *text);

int read_reference_file(const Ref_paths *paths, const char *catia5_release, const char *snapshot_name,
                        const char *variant_list_name, const char *launcher_script, GCO_block_struct *block,
                        const Refman_settings *settings, char **icem_listing, int input_folder_length,
                        const char *input_folder, const char *output_folder, const char *run_list_name,
                        const char *missing_name, const char *processed_name, const char *v5_launcher);
int read_reference(Reference_text *text, GCO_block_struct *block, int reference_index);
int read_node(Reference_text *text, GCO_block_struct *block, int node_number);
// The first non-blank character at or after the cursor, reading further
// lines as needed; null at the end of the file.
const char *next_reference_token(Reference_text *text);
int find_detail_by_name(GCO_block_struct *block, const char *name);
int find_ditto_by_name(GCO_block_struct *block, const char *name);
void add_detail_name(int gco_id, const char *name);
void add_ditto_name(int gco_id, const char *name);
// The name tables forgotten; the reader does it on entry and on return.
void reset_reference_names(void);
// The manager's record to a fresh one, at the start of a run: the run's
// block freed and a confirm folder left by an earlier run removed.
void reset_refman_state(void);

// ---- part model merge -------------------------------------------------------------------------------
int merge_part_block(int detail, const char *part_name, GCO_block_struct *assembly, GCO_block_struct *part);
void move_design_attributes(GCO_block_struct *assembly, int design, int detail);
int merge_attributes(Gco_attributes **destination, Gco_attributes **source);

// ---- the run --------------------------------------------------------------------------------------
int run_reference_manager(int argc, char **argv, const Ref_paths *paths, GCO_block_struct *block,
                          const Refman_settings *settings);
// tolbrek's run; fill_hooks is the program's routine that fills its hook
// tables after the run's reset.
int tolbrek_main(int argc, char **argv, void (*fill_hooks)(void));

// ---- variants, snapshots, materials and part conversions ------------------------------------------
int read_variant(Reference_text *text, FILE *snapshot_file, Material_list *materials, GCO_block_struct *block,
                 int reference_count, const int *reference_ditto_gco_ids, int include_vis_mask,
                 const char *requested_variant, FILE *variant_list_file, int converted_count,
                 const int *converted_details, const int *converted_flags, int all_converted);
int read_current_variant(Reference_text *text, Material_list *materials, GCO_block_struct *block, int reference_count,
                         const int *reference_ditto_gco_ids, int include_vis_mask, const char *requested_variant);
// One Reference's values in one state.
struct Variant_record {
    std::string material_name;
    bool has_material = false;
    int ditto_id = -1;  // set by the Visible value; -1: no instance in this state
    int colour_index = -1;
    int transform = 1;
    int visible = 0;
    int rm_display = 0;
    int converted = 0;
};
void apply_variant_record(GCO_block_struct *block, const Material_list *materials, const Variant_record *record,
                          int with_textures);
// The NGID of every subordinate ditto below the detail: parent_ngid, ':'
// and its TAG.
void assign_ngid_paths(GCO_block_struct *block, int detail_gco_id, const char *parent_ngid);
// Every top-level ditto's NGID (its TAG), and the paths below it.
void assign_top_level_ngids(GCO_block_struct *block);
void clean_variant_instances(GCO_block_struct *block);
void extend_view_visibility(GCO_block_struct *block);
int read_icem_materials(const char *input_path, int read_materials, const char *database_name,
                        Material_list *materials);
void search_material_database(const Ref_paths *paths, char **icem_listing, int input_folder_length,
                              const char *input_folder, const Refman_settings *settings, Material_list *materials);
void write_materials_file(const Material_list *materials, const char *path);
void free_material_list(Material_list *materials);
int run_part_conversions(const char *launcher, const char *release, int input_folder_length, const char *input_folder,
                         const char *output_folder, const char *run_list_name, const char *missing_name,
                         const char *processed_name, const char *v5_launcher, GCO_block_struct *block,
                         const Refman_settings *settings, int capacity, int **pending_details, int **statuses,
                         int *all_fresh, int *pending_count);
// ---- conversion commands and process control ------------------------------------------------------
constexpr int PART_RUN_TIMEOUT_DEFAULT = 3600;  // seconds; KSC_ICEM_REFMAN_TIMEOUT, 0 for none

// One conversion run that may go on in parallel; the thread id is the
// process id here.
struct Part_process_slot {
    int detail;      // -1 or 0: free
    int confirm;     // 0 or less: no run
    long long start; // seconds since 1970
    int pid;
    int thread;
};

// The words of a command and the file its standard output goes to (none
// when empty).
struct Part_command {
    std::vector<std::string> words;
    std::string redirect;
};
// The words joined as a command line would need them (a word with a blank
// in double quotes, ">" and the redirection last): for the "Command:"
// lines and the command files only.
std::string join_part_command(const Part_command *command);
// A command file's line back into its words (double quotes group, a word
// beginning with ">" is the redirection).
Part_command split_part_command(const std::string &line);

// The run-wide side of the runs: a private folder for the confirm files
// (handed to every run as its TEMP) and the time limit. begin: 0, or -1
// when the folder cannot be made; end: every run still going is ended and
// the folder removed. The folder is on the scratch list meanwhile, so that
// the trap of an interrupt removes it after ending the runs.
int begin_part_runs(void);
void end_part_runs(void);
const char *part_runs_temp_dir(void);
// The screen log of the run with the process id, once the run has ended,
// takes its name (made as a side file, it was written under a temporary
// one); nothing for a run without one.
void end_screen_log(int pid);
// The time limit of a run in seconds (KSC_ICEM_REFMAN_TIMEOUT; 0 none).
int part_run_timeout(void);
// Waited-for runs that were ended at the time limit so far.
int part_runs_timed_out(void);
// A progress line whatever the switches.
void progress_always(const char *format, ...) __attribute__((format(printf, 1, 2)));

std::string confirm_file_name(const char *temp_dir, int number);
// 1 with the run's result from the confirm file's first line (the number
// before the first comma, or a bare number; -1 otherwise); 0 when there is
// no file yet, or its line is not whole while the run goes on.
int read_confirm_result(const char *path, int process_ended, int *result);
// The condition index shown for a result and its text.
int confirm_condition(int result, const char **text);
int start_process(const Part_command *command, int debug, int no_wait, Part_process_slot *slot);
void report_timed_out(const Part_process_slot *slot);
int run_part_command(const char *temp_dir, int read_materials, FILE **processed, const char *processed_name,
                     GCO_block_struct *block, int pid, int detail, const char *launcher, const char *system_name,
                     const char *config, const char *input, const char *output, const char *part_name,
                     const Refman_settings *options, int item, int n, int icutility, int use_cmd_files,
                     Part_process_slot *slot, int *error_flag);
void monitor_processes(int poll_ms, const char *temp_dir, GCO_block_struct *block, int a, int *running,
                       Part_process_slot *slots, int *issues);
// The part's file: its name as written, else its last component in the
// input folder, else in the input folder's subfolder of the name's last
// folder; the last path tried ("" for a name whose last component is
// empty, "." or ".."), its last component in *leaf.
std::string resolve_part_file(const char *system_name, int input_folder_length, const char *input_folder,
                              const std::string &part_name, std::string *leaf);
enum Intermediate_state : int {
    INTERMEDIATE_SOURCE_MISSING = 0,
    INTERMEDIATE_TO_MAKE = 1,     // the intermediate file must be made
    INTERMEDIATE_UP_TO_DATE = 2,  // the viewer file (or the intermediate file) is up to date
};
[[nodiscard]] Intermediate_state check_intermediate_conversion(FILE *missing, int *missing_count, int item,
                                                               int detail, const Refman_settings *options,
                                                               const char *output_folder, const std::string &source,
                                                               const std::string &leaf, const char *target_extension,
                                                               std::string *viewer, std::string *intermediate);
// The part files gathered into the reference directory (reference_only):
// 0 when every part with a name was handled, 1 when one failed.
int copy_reference_parts(const char *input_directory, const char *output_directory, GCO_block_struct *block,
                         const Refman_settings *options, const int *pending, int pending_count);

// What the run's part conversions gave (run_part_conversions' result): 0,
// or 1, 2 or 15 when a part failed; the viewer file is then written with
// failures. Reset at the start of every reference file.
extern int &conversion_result;  // refman_state.conversion_result
// The block of a Variant or CurrentVariant, nested braces included, from
// the cursor (before or at its opening brace) to its closing brace.
void skip_reference_block(Reference_text *text);

}  // namespace refman
