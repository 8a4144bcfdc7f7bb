// The run-wide option values of a program and the routines that set them:
// the defaults of the family's shared options core and of each program, the
// progress switches taken from the environment, the ks_cfile entries and the
// command-line words. What the legs do with a value is theirs; this file only
// says what the values are and where they come from.
#pragma once


// ---- the option values --------------------------------------------------------
// Every field is named after its option word. Strings marked "owned" are
// malloc'ed copies (null when unset) freed by the next reset of the defaults.
struct Translator_options {
    // selection and units
    int from;                   // GCO id to start output at (-1 none)
    int to;                     // GCO id to end output at (-1 none)
    double units;               // millimetres per model unit
    double scale;
    char mask[1024];            // mask file path, "" for none
    int print_mask;             // 1 entity mask table, 2 also the layer table
    int component;              // 1 component, 2 components, 3 subassy, 4 entity_list
    char *component_name;       // owned
    int struct_read;
    int viewer;                 // processing for the viewer (changes the run header)
    int model;                  // CATIA V4 model number
    int mvs;

    // messages and run control
    int quiet;                  // suppress selective output; no write-leg elements
    int ent_messages;
    int no_level0_msg;
    int max_nerr;
    int debug_level;
    int confirm;
    int alt_messages;
    char *alt_messages_dir;     // owned
    int progress_bar;           // progress-bar state requested by the option words
    int append_progress_file;   // the progress file must exist and is appended to
    int read_errors;            // a read error or missing option value was met
    int write_errors;           // the write leg reported a failure
    char equip_id[256];
    char env_file[32768];

    // CATIA V4 read leg
    int smart;
    int smart_sketch;
    int csg_brep;
    int ditto_structure;        // 1 keep ditto/detail structure, 0 explode (offditto)
    int off_ditto;
    int add_refassyname;
    int set_read;
    int noshow;
    int prim_surf;              // PRIM_SURF_ON when on
    int node_value;             // CNODE_ON (cnode) or PPOINT_ON (ppoint), 0 none
    int prop;
    int cont;
    double cont_tol;
    int cvm;
    int dim_realm;              // DIM_VIEW_REALM or 0 (dim_draw_realm)
    int heal_degen_surf;
    double heal_value;
    int show_info;
    int merge_edges;
    int surf_check;
    int surf_check_report;      // 1 summary, 2 or more full
    char *surf_check_file;      // owned
    double surf_check_tol;
    int plot_surf_check_error_pts;
    char *catia_fonts;          // owned
    int only_use_search_path;
    int face_colours;
    int keep_cntr_form;
    int csg_entity;
    int fea_analysis;
    int pdegen;
    double pdegen_tol;
    int pipelines;              // 0 ungroup, 1 group segments, 2 group pipes
    int use_axs_txt_name;
    int pipeline_layer;
    int facet_colour;
    int gvp;
    int gvp_subtract;
    int gvp_absolute;
    int gvp_noshow;
    char *gvp_outfile;          // owned
    char *gvp_repfile;          // owned
    int props;
    char *props_file;           // owned
    double model_dimension;
    double ident_curve_tol;
    double ident_point_tol;
    int read2d;                 // READ2D_ON when on
    int fixup;                  // FIXUP_ON, 0 after no_fixup
    int bsp_to_mc;              // BSP_TO_MC_ON when on
    int unlink_edges;           // UNLINK_EDGES_ON when on

    // RERERE write leg
    int sdb_diags;
    int ascii;
    int write_names;
    int ensure_bezier;          // bit 1 splines, bit 2 surfaces
    int pln_to_wpln;            // plane conversion: 1 work planes, 2 surfaces (pln_to_srf)
    double plane_length;        // side length for pln_to_srf
    int trim_face_surfs;
    int unface;
    double unface_tol;
    double edge_tol;
    double edge_tight_tol;
    int check_rational;
    int break_breps;
    int resolve_dup_names;
    int write_material;
    int explode_nx_groups;

    // shared processing and reporting
    int simplify_faces;         // 1 psurf->srev->analytic, 2 srev and tcyl, 3 srev
    int simplify_edges;
    double simp_faces_tol;
    double simp_edges_tol;
    int simplify_diags;
    int analyse;
    double analyse_tol;
    int validate;
    int mfclt_check;
    int make_face_force;
    int edge_fit_forcing;       // 1 while a forced uv fit runs (not an option word)
    int pt_assoc;
    int assoc;                  // NON_ASSOC or 0 (assoc)
    int mprops;                 // MPROPS_ON when on
    double mprops_tol;
    int face_feat_attr;
    int groups;
    int cycle_layer;
    int base_layer;
    int density;
    int entity_colour[3];       // red, green, blue; -1 none
    int generate_bom_property;
    char *attributes_file;      // owned
    char *attr_file_include;    // owned
    int remove_ks_attrs;        // 0 after keep_ks_attrs
    char *search_path;          // owned
    int no_exploded_views;      // 0 after the word

    // values the programs store and report only
    int concat_assy;
    int delete_parts;
    char *map_font_stroked;     // owned: the stroked font map
    int bsh;
    int map_fig;                // figure mapping
    int map_font;               // font mapping
    int order_domain;
    int merge_sewn_edges;
    char *cops_data;            // owned
    int assy_script;
    char *as_command;           // owned, and the six below
    char *as_out_dir;
    char *as_out_type;
    char *as_leaf_node_args;
    char *as_top_level_args;
    char *as_update_file;
    char *as_top_level_name;
    int tess_output;
    double check_tol;
    double line_tol;
    double strip_val;
    int strip_voids;
    int stroke_pmi;
    int stroke_all_pmi;
    int pp_pmi;                 // pre-process PMI
    int pmi_attr;
    int write_stroked_pmi;
    int stroke_debug;
    char *assembly_info_file;   // owned
    char *material_mapping_file; // owned
    int remove_features;        // 1 remove_features_orig (and tag_ words), 2 remove_features
    int orient_open_solids;
    int create_quads;
    double quads_feature_angle;
    int n_threads;
    int wod;
    int beautiful_quads;
    int any_quads;
    int dev_debug;
    int reuse_vertices;         // 0 after direct_indexing
    int polys_to_tris;
    int tag_holes;              // 1 tag_holes, 2 tag_holes_xml, 3 tag_all_holes
    int create_materials;
    int remove_groups_with_axis_systems;

    // application identity handed to the database writer, which frees them
    char *app_name;             // owned
    char *app_vendor;           // owned
    char *app_version;          // owned
};
extern Translator_options &translator_options;  // runtime_state.options

// Date-like values that some options store when switched on; the code that
// acts on them compares with exactly these numbers.
constexpr int PRIM_SURF_ON = 230597;
constexpr int CNODE_ON = 51095;
constexpr int PPOINT_ON = 61095;
constexpr int PROP_DEFAULT = 36902;
constexpr int DIM_VIEW_REALM = 231097;
constexpr int READ2D_ON = 141196;
constexpr int FIXUP_ON = 281098;
constexpr int BSP_TO_MC_ON = 290200;
constexpr int UNLINK_EDGES_ON = 140801;
constexpr int NON_ASSOC = 25497;
constexpr int MPROPS_ON = 11295;

// ---- defaults and environment -------------------------------------------------
// Every option value and progress switch to the shared core's default;
// strings left by an earlier call are freed.
void set_core_option_defaults(void);
// morvelt's own defaults over the core's.
void set_morvelt_option_defaults(void);
// The progress switches from KS_PROGRESS and its companions, as the start
// of the run found them.
void read_progress_environment(void);

// ---- option setup of a run ------------------------------------------------------
// Defaults (core, then program_defaults when not null), environment, the
// ks_cfile words in front of argv[1..], the parse and its adjustments, and
// the identity strings. The ks_cfile suffix is program-code characters 6-7.
// 0, or -1 when memory for the word list or the identity strings failed.
int init_program_options(int argc, char **argv, void (*program_defaults)(void));
// morvelt's option setup: init_program_options with morvelt's defaults.
int init_options(int argc, char **argv);

// ---- command-line option parser -----------------------------------------------------
// Turns the words into option values; unknown words are passed over, and the
// value words of -i, -o, -l, -s, -pn and -t are skipped.
void parse_options(int count, char **words);

// ---- option tables ---------------------------------------------------------------------
// Each stage of a parse is a table of rows tested in order on the current
// word; the first row that matches acts and ends the stage for that word.
// A program adds a stage of its own by writing a table and applying it.
struct Option_word_list {
    int count;
    char **words;
    int i;  // the current word; a row that takes a value moves it on
};

// How a row's word is matched against the current word.
enum class Option_match {
    word,             // exactly, or the row's word in upper case
    lower_word,       // exactly as the row writes it
    any_case,         // in any mix of cases
    begins,           // begins with the row's word, as written or in upper case
    begins_lower,     // begins with the row's word exactly as written
    begins_any_case,  // begins with the row's word in any mix of cases
    contains,         // holds the row's word, as written or in upper case
};

struct Option_row;
using Option_handler = void (*)(Option_word_list &list, const Option_row &row);

// A row with neither field nor text nor handler still matches: it stops the
// stage for a family of words whose members the rows above it handle.
struct Option_row {
    const char *word;
    Option_match match;
    int *field;              // set to value when not null
    int value;
    char **text;             // a malloc'ed copy of the next word goes here when not null
    Option_handler handler;  // then called when not null
};

bool option_word_matches(const char *word, const char *row_word, Option_match match);
// Applies the first row that matches the current word; true when one did.
bool apply_option_rows(Option_word_list &list, const Option_row *rows, int count);

// The word after the current one, or null at the end of the list.
const char *option_value_word(const Option_word_list &list);
void consume_option_value(Option_word_list &list);
// The whole word as an int or a finite number; false for anything else.
bool option_word_int(const char *word, int *value);
bool option_word_double(const char *word, double *value);

// The value of a numeric option, as every program tests it: taken when the
// word reads as a number above lo and at most hi, refused when it is no
// number (by its form) or outside, missing for no word.
enum Option_number_result : int {
    OPTION_NUMBER_TAKEN = 0,
    OPTION_NUMBER_MISSING = 1,
    OPTION_NUMBER_REFUSED = 2,
};
enum class Option_number_form {
    whole_word,      // the whole word is the number
    leading_number,  // the number the word begins with ("12mm" is 12)
};
// *value is set only when taken.
int option_number_of(const char *word, double lo, double hi, Option_number_form form, double *value);
// The next word as the value of keyword: taken (consumed, *value set), or
// refused with "Invalid <KEYWORD> value <word> supplied" on standard error
// and in the progress file, the word left for the next option and *value
// as it was (its default); missing changes nothing.
int take_option_number(Option_word_list &list, const char *keyword, double lo, double hi, Option_number_form form,
                       double *value);
// The value of an option that may stand without one: the next word is
// taken as take_option_number takes it. A word it refuses may be the next
// option rather than a value, so it is named (as take_option_number names
// it) only once the walk has tried it and no stage took it as a keyword;
// when one did, the option has no value and *value becomes *without_value
// (stays as it was when that is null). The walk settles the word with
// settle_option_refusal.
int take_optional_option_number(Option_word_list &list, const char *keyword, double lo, double hi,
                                Option_number_form form, double *value, const double *without_value);
// The walk over list tried the word at index first with every stage and
// went on to list.i: taken when a stage took that word (as a keyword, or
// as a value when first < list.i). Settles a refusal left open for a word
// from first to list.i.
void settle_option_refusal(const Option_word_list &list, int first, bool taken);
// The end of a walk over words: a refusal still open for them is named.
void finish_option_refusals(char **words);

// The RERERE writer's option group (read2d ... explode_nx_groups), one
// stage of an option loop; true when a row took the word. Their table rows
// follow with print_rerere_write_option_rows.
bool apply_rerere_write_option(Option_word_list &list);
void print_rerere_write_option_rows(void);

// ---- start-up messages -------------------------------------------------------------------
// A message of the option setup shows on the screen at once; it is also kept
// and written into the progress file, in order, under the error or warning
// switch, as soon as the file is open (or at once when it already is).
int print_option_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
int print_option_warning(const char *format, ...) __attribute__((format(printf, 1, 2)));
// A refused option value: on standard error, whatever the screen switch
// says, and kept for the progress file as an error.
int print_option_refusal(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Only kept for the progress file as an error (a warning): its caller
// showed it itself.
void keep_option_error(const char *text);
void keep_option_warning(const char *text);
// Writes the kept messages into the open progress file and forgets them.
void flush_option_messages(void);

// ---- options table --------------------------------------------------------------------
// Entity and layer masks to their defaults, then the mask file; its result.
int init_masks(const char *mask_path);
// The options report through the OPTS printer.
void print_options(const char *mask_path);
// The entity mask table and, when print_mask is 2, the layer table.
void print_mask_table(void);

// ---- configuration file (ks_cfile) --------------------------------------------------
constexpr int CFILE_READ_ERROR = 101;   // a file named or found was not read
constexpr int CFILE_MEMORY_ERROR = 102;
constexpr int CFILE_REWIND_ERROR = 103;
// A newly malloc'ed path of an existing configuration file named by name
// (a file, or a directory holding "ks_cfile." + suffix), or null.
char *find_config_file(const char *name, const char *suffix);
// Reads the first configuration file found (path, KS_CFILE, the current
// directory, HOME; the variables as the start of the run found them) into
// a malloc'ed word array with room for argc more words behind the file's;
// 0 (count 0 when no file), 102 memory, 103 rewind. 101 when path (or
// KS_CFILE) names a file that is not there, with the words of the file
// found in its place (count 0 for none), or when the file found cannot be
// opened or read (count 0).
int process_config_file(const char *path, const char *suffix, int argc, int *count, char ***words);
// Frees a word array of process_config_file and its words.
void free_config_words(int count, char **words);
