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

struct Material_entry;
// The materials of a run; filled by the material readers.
struct Material_list {
    int count;
    int capacity;
    Material_entry *entries;
};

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
void reset_refman_state(void);

// ---- part model merge -------------------------------------------------------------------------------
int merge_part_block(int detail, const char *part_name, GCO_block_struct *assembly, GCO_block_struct *part);
void move_design_attributes(GCO_block_struct *assembly, int design, int detail);
int merge_attributes(Gco_attributes **destination, Gco_attributes **source);

// ---- the run --------------------------------------------------------------------------------------
int run_reference_manager(int argc, char **argv, const Ref_paths *paths, GCO_block_struct *block,
                          const Refman_settings *settings);
int tolbrek_main(int argc, char **argv);

// ---- variants, snapshots, materials and part conversions ------------------------------------------
int read_variant(Reference_text *text, FILE *snapshot_file, Material_list *materials, GCO_block_struct *block,
                 int reference_count, const int *reference_ditto_gco_ids, int include_vis_mask,
                 const char *requested_variant, FILE *variant_list_file, int converted_count,
                 const int *converted_details, const int *converted_flags, int all_converted);
int read_current_variant(Reference_text *text, Material_list *materials, GCO_block_struct *block, int reference_count,
                         const int *reference_ditto_gco_ids, int include_vis_mask, const char *requested_variant);
void clean_variant_instances(GCO_block_struct *block);
void extend_view_visibility(GCO_block_struct *block);
int read_icem_materials(const char *input_path, int read_materials, const char *database_name,
                        Material_list *materials);
void search_material_database(const Ref_paths *paths, char **icem_listing, int input_folder_length,
                              const char *input_folder, const Refman_settings *settings, Material_list *materials);
void write_materials_file(Material_list *materials, const char *path);
void free_material_list(Material_list *materials);
int run_part_conversions(const char *launcher, const char *release, int input_folder_length, const char *input_folder,
                         const char *output_folder, const char *run_list_name, const char *missing_name,
                         const char *processed_name, const char *v5_launcher, GCO_block_struct *block,
                         const Refman_settings *settings, int capacity, int **pending_details, int **statuses,
                         int *all_fresh);
// The block of a Variant or CurrentVariant, nested braces included, from
// the cursor (before or at its opening brace) to its closing brace.
void skip_reference_block(Reference_text *text);

}  // namespace refman
