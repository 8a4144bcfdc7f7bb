// The read leg's run state: every value the reader keeps from one call to
// the next gathered into one record, a sub-record for each file that keeps
// any. The start of a run puts all of them back by assigning a fresh record
// (after closing the files and freeing the C allocations the record holds),
// so a value added here later is put back without anyone remembering it.
// The end of a model read assigns the sub-records that belong to one model.
// Only the files of the read leg include this header.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "catia4/read/cat_annotations.h"
#include "catia4/read/cat_assembly.h"
#include "catia4/read/cat_dim2_value_text.h"
#include "catia4/read/cat_drawings.h"
#include "catia4/read/cat_elements.h"
#include "catia4/read/cat_exact_solids.h"
#include "catia4/read/cat_faces.h"
#include "catia4/read/cat_features.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_solids.h"
#include "catia4/read/cat_traverse.h"
#include "platform/platform.h"
#include "runtime/masks.h"

// ---- the model file and its blocks (cat_records.cpp) ------------------------------------------

struct Cat_block {
    unsigned char *data;  // every byte of the block; null while it is read through windows
    int size;             // bytes
    // Bytes hot_start .. hot_end - 1 of the block are at hot: the whole
    // block when it is held whole, else the window it was read from last
    // (none when hot_end is 0). Every item access tries this range first.
    const unsigned char *hot;
    size_t hot_start, hot_end;
    bool windowed;        // read through windows from fd, starting at offset
    bool keep_windows;    // a whole copy was wanted but could not be made
    int fd;
    long long offset;
    long long window_reads;  // bytes read into windows so far
    long long served;        // bytes taken out of the block so far
};

constexpr int CAT_WINDOW_COUNT = 16;

struct Cat_window {
    int kind;   // 0 while empty
    int number;
    int bytes;  // held; the last window of a block is short
    unsigned long long used;
};

struct Cat_window_store {
    unsigned char *bytes;  // CAT_WINDOW_COUNT windows
    Cat_window windows[CAT_WINDOW_COUNT];
    unsigned long long clock;
};

struct Cat_block_cache {
    Cat_block blocks[4];  // by kind 1 Model, 2 Data, 3 Index; slot 0 unused
};

struct Cat_records_run {
    int debug_level = 0;
    FILE *model_file = nullptr;
    long long model_file_size = 0;
    Cat_block_cache block_cache = {};
    Cat_window_store window_store = {};
    unsigned long long block_generation = 0;
};

// ---- the model's sections and the walks over them -------------------------------------------------

inline constexpr Cat_model_state CAT_MODEL_START = {
    0, 0, 0, CAT_MASTER_WORKSPACE_RESET, 0, 0, 0, {0, 0}, "", 0, 0, {}, 0.1, 0.001, 10000.0, 0, false, 0,
};

// What the walk of one INDEX record's ring ended on, by record: only a
// cache of get_ent_set's ring walks, kept while the blocks and the walk
// bound stay as they were (cat_ident.cpp). An open-addressed table keyed by
// the record's byte address; the walk's own records wait in it as pending
// until the walk ends.
struct Ring_owner_entry {
    int record;     // INDEX byte address; -1 for a free slot
    int owner;      // the record the walk ended on (-1 a link that cannot be read)
    int distance;   // ring steps from the record to the walk's end
    int8_t end;     // how the walk ended (cat_ident.cpp)
    int8_t kind;    // the set kind of a set owner, else 0
    int8_t passable;  // its own type was read: a walk goes on through it
};

struct Ring_owner_memo {
    unsigned long long generation = 0;
    int max_index_records = -1;
    size_t used = 0;
    std::vector<Ring_owner_entry> slots;   // a power of two, or empty
    std::vector<size_t> path;              // the slots of the walk under way
    long long steps = 0;                   // ring steps read, for the tests
    // The set the link-1 chain of the owner asked last leads to.
    bool chain_valid = false;
    int chain_owner = 0, chain_set = -2, chain_kind = 0, chain_code = 0;
    // The DATA address of the owner asked last.
    bool data_valid = false;
    int data_owner = 0, data_address = 0;
};

struct Cat_model_run {
    Cat_model_state model_state = CAT_MODEL_START;      // cat_sections.cpp
    Ring_owner_memo ring_owners;                         // cat_ident.cpp; only a cache
    int mvs_part = 0;                                    // cat_encoding.cpp
    double ibm_converted_value = 0.0;                    // cat_encoding.cpp: the shared result of convert_ibm_double
    int csg_read_mode = 0;                               // cat_types.cpp
    int skin_read_mode = 0;                              // cat_types.cpp
    int single_entity = 0;                               // cat_search.cpp
    int single_link_cursor = 3;                          // cat_search.cpp
    Cat_draft_table draft_table = {0, 0, nullptr};       // cat_search.cpp
    Cat_stack_store *stack_store = nullptr;              // cat_stacks.cpp
    Cat_preloaded_elem preloaded_elem = {0, 0, 0, nullptr};  // cat_index.cpp; points into a block
    int layer_filter_steps = 0;                          // cat_props.cpp
    char *current_model_path = nullptr;                  // cat_open.cpp; heap copy
    int open_failure_code = 0;                           // cat_open.cpp: the code of the last failed open
    int section_cut_short = 0;                           // cat_sections.cpp: a section load met the file's end
};

// Everything a walk step reads besides the blocks' bytes (cat_entity_walk.cpp).
struct Walk_stamp {
    unsigned long long blocks;
    int model, workspace, plane, visualisation, csg_mode, skin_mode, csg_entity, cvm, drawing, max_index, data_end;
    unsigned environment;
    bool operator==(const Walk_stamp &) const = default;
};

// Sixteen bytes a step: a large model's walk keeps one for each element.
struct Walk_step {
    int element;  // the element found; -1 where the walk ended
    int lmat;
    int16_t colour;
    int16_t type;
    uint8_t layer;
    int8_t subtype;
    uint8_t flags;  // STEP_SHOWN, STEP_COLOUR_DEFAULT, STEP_SETS_RING, STEP_ASK_AGAIN
};
static_assert(sizeof(Walk_step) == 16);
constexpr size_t CAT_WALK_NO_STEP = SIZE_MAX;

// The steps of the walks of the model, in walk order with what they
// answered: only a cache, a later walk under the same stamp takes them.
struct Walk_log {
    Walk_stamp stamp{};
    std::vector<Walk_step> steps;
    std::vector<std::pair<size_t, int>> ring_starts;  // step, the workspace start it left behind
    size_t cursor = CAT_WALK_NO_STEP;                 // the step that answered last
    bool open = false;                                // steps may still be added at the end
};

struct Cat_walk_run {
    Walk_log log;
};

// ---- masks (cat_masks.cpp) ---------------------------------------------------------------------

struct Cat_masks_run {
    char layer_filter_name[LAYER_FILTER_NAME_SIZE] = {};
    Name_mask_list set_mask = {0, nullptr, nullptr, MASK_ON};
    Name_mask_list tag_mask = {0, nullptr, nullptr, MASK_ON};
    Name_mask_list draft_mask = {0, nullptr, nullptr, MASK_OFF};
};

// ---- session and assembly files ----------------------------------------------------------------

struct Ses_state {
    FILE *file = nullptr;
    long long file_size = 0;
    int kind = CAT_KIND_NONE;
    long long ira_offset = -1;
    long long data_offset = 0;
    long long index_offset = 0;
    long long model_length = 0;
    long long data_length = 0;
    long long index_length = 0;
    int nira = 0;
    std::vector<unsigned char> ira;   // nira records of 80 bytes
    int ira_ptr[SES_IRA_SLOTS] = {};
    int model_count = 0;
};

struct Cat_assembly_run {
    Ses_state ses;                                     // cat_file_kinds.cpp
    int ebcdic_session = 0;                            // cat_file_kinds.cpp
    // The assembly files being read, outermost first, and the reads of this run.
    std::vector<std::string> files_being_read;         // cat_assembly.cpp
    int assembly_reads = 0;
    // Component reads of this run, counted for the test-only fault hook.
    int component_reads = 0;                           // cat_component_read.cpp
    int (*component_model_reader)(const char *path, GCO_block_struct *block) = read_model_into_block;
    int component_pending = 1;                         // cat_component_search.cpp
    int inside_component = 0;
    Search_path_list search_path = {0, 0, nullptr};
    std::string last_model_path;
    int detail_reading = 0;                            // cat_ditto.cpp
    int component_found = 0;
    static constexpr int MAX_DETAIL_NESTING = 64;
    int detail_stack[MAX_DETAIL_NESTING] = {};
    int detail_depth = 0;
};

// ---- attributes, colours and fonts ----------------------------------------------------------------

struct Discrete_def {
    int number;
    int comments;
    char added_by[9];
    char comment[2][71];
    char ident[17];
    char value[81];
};

struct Numeric_def {
    int number;
    char added_by[9];
    char unit[9];
    char ident[17];
    char comment[81];
};

struct Text_def {
    int number;
    char added_by[9];
    char ident[17];
    char value[81];
};

struct Cat_attribute_map {
    std::vector<Discrete_def> discrete;
    std::vector<Numeric_def> numeric;
    std::vector<Text_def> text;
    std::vector<Text_def> binary;
};

constexpr int CAT_COLOUR_TABLE_UNREAD = -1;
constexpr int CAT_MISC1_POSITIONS = 383;

struct Misc1_table {
    bool loaded = false;
    unsigned char *bytes = nullptr;   // the sub-record as read
    int length = 0;
    bool info[CAT_MISC1_POSITIONS] = {};
};

// A run-wide int array grown with the entity library's allocator (so that
// a failed growth can be provoked).
struct Int_cache {
    int *items = nullptr;
    int count = 0;
};

struct Cat_looks_run {
    Cat_attribute_map attribute_map;                   // cat_attributes.cpp
    int attribute_map_state = 0;                       // 0 not tried, 1 loaded, -1 failed
    double (*colour_table)[3] = nullptr;               // cat_colours.cpp
    int colour_table_state = CAT_COLOUR_TABLE_UNREAD;
    int default_colour_warned = 0;
    int visualisation_mode = 0;                        // cat_vis_colours.cpp
    // The model's own colour mode as read under a block generation (only a
    // cache of the walk's stamp).
    unsigned long long model_mode_generation = ~0ull;
    int model_mode = 0;
    Misc1_table misc1;
    // Pairs (key, colour) in Set and View modes; one entry per layer or per
    // element type otherwise (-1 not yet looked up). Only a cache.
    Int_cache colour_cache;
    // Per backplane number, the INDEX address of its view (-1 not looked
    // up). Only a cache.
    Int_cache backplane_views;
    // The built-in font records, made at the first need; their reported
    // flags for the run (cat_fonts.cpp).
    Font_record builtin_records[BUILTIN_FONT_COUNT] = {};
    bool builtin_made = false;
    // The table: entry pointers grown with the entity library's allocator,
    // so that a failed growth can be provoked; a null entry is an empty
    // position.
    Font_record **font_table = nullptr;
    int font_count = 0;
    int font_capacity = 0;
    // The font ids that get_font_info has seen in the run.
    int *used_font_ids = nullptr;
    int used_font_count = 0;
    Fsol_facet_colours fsol_facet_colours = {nullptr, 0};  // cat_fsol.cpp
};

// ---- solids and faces -----------------------------------------------------------------------------

struct Local_table {
    int workspace;
    std::vector<int> triples;
    std::vector<Local_solid_record> records;
};

// The valid bodies of the element last walked: a solid of n bodies is read
// body by body, and each body would otherwise walk the n before it again.
// Only a cache.
struct Body_list {
    int element = 0;
    int status = 0;      // the walk's end: CAT_WALK_CHAIN_END, or its error
    bool last_ok = true; // the last body sub-record met was valid
    std::vector<std::pair<int, int>> bodies;   // head address, size S
};

constexpr int CAT_LAYER_TABLE_SIZE = 256;

struct Cat_solids_run {
    int csg_step_position = 0;                         // cat_csg.cpp
    int csg_operand_ordinal = 0;
    std::vector<Local_table> local_tables;
    // CSG solids being read, one inside the other: a macro primitive reads
    // the CSG solids of its detail inside the history of the solid that
    // holds it. An inner solid keeps a table of its own and frees only
    // that, so that the outer solid's table stays where its history loop
    // points.
    int csg_solid_depth = 0;
    fillet_chamfer_node *fillet_chamfer_list = nullptr;  // cat_fillet_values.cpp
    Body_list body_list;                               // cat_isol.cpp
    int primitive_room = 0;                            // cat_prism.cpp
    GCO_block_struct *exact_block = nullptr;           // cat_exact_common.cpp; not owned
    int relimitation_depth = 0;                        // cat_relimited.cpp
    // The composite curves being expanded, outermost first, and the
    // members left to read under the outermost one (cat_ccv.cpp).
    std::vector<int> ccv_stack;
    int ccv_budget = 0;
    int item_start = 0;                                // cat_face_reader.cpp
    int face_geom_lay_counts[CAT_LAYER_TABLE_SIZE] = {};
    int *face_geom_lay_lists[CAT_LAYER_TABLE_SIZE] = {};
    std::FILE *surf_check_file = nullptr;              // cat_surf_check.cpp
    bool surf_check_refused = false;                   // its name may not be written: said once
};

// ---- drawings and their annotations -----------------------------------------------------------------

// The plane table of the current workspace, read once per workspace and
// model: every drafting element asks for its plane's transform. Only a cache.
struct Plane_table_cache {
    bool valid = false;
    int workspace = 0;
    int status = 0;
    std::vector<double> reals;
};

// The drawing (type 14) and view (type 15) records of the block, in slot
// order, kept in step with the block by scanning only what was appended
// since the last question. Each entry is checked against its record when it
// is used, so a record deleted or replaced since is passed over. Only a
// cache.
struct Drawing_index {
    const Gco_data *base = nullptr;
    int scanned = 0;
    std::vector<int> drawings;
    std::vector<int> views;
};

// The background planes of each workspace asked for, walked once: every
// drafting element of the walk tries them in ring order. Only a cache.
struct Workspace_planes {
    int workspace;
    std::vector<int> planes;
    std::vector<int> codes;   // cisbpl's code for each plane
};

// The display sub-record of the last curve asked for, held until another
// element is asked for. Only a cache.
struct Held_display {
    int element = 0;
    std::vector<unsigned char> bytes;
};

struct Subpart {
    int bpln;
    int number;
    int start_arc;
    double start_parameter;
    int end_arc;
    double end_parameter;
    int isho;
    int icol;
    int ithk;
    int ilnt;
};

struct Cat_drawings_run {
    int drawing_counter = -1;                          // cat_drafts.cpp
    Plane_table_cache plane_cache;
    Drawing_index drawing_index;
    std::vector<Workspace_planes> plane_lists;         // cat_bpln.cpp
    Held_display held_display;                         // cat_view_visibility.cpp
    // Scratch for every element in turn: its room is kept, so that elements
    // after the first make no allocation of their own. Only a cache.
    std::vector<Subpart> subparts;
    Draw_view_transform view_transform = {1.0, 0.0, {0.0, 0.0}};  // cat_annotation_pass.cpp
    int decimal_separator_code = 0;                    // cat_dim_records.cpp
};

// The last completed description scan, by element address. The driver
// empties it at every annotation, so an answer never belongs to another
// element. Only a cache.
struct Desc_scan_cache {
    bool valid = false;
    int address = 0;
    int score = 0, position = 0, frame = 0, frame_kind = 0;
};

// Placed flags of the annotation being read, symbol numbers 1 to n; absent
// between annotations.
struct Placed_flags {
    bool present = false;
    bool failed = false;   // could not be made: the line calls tie nothing
    std::vector<int> flags;
};

// The text list of the annotation read last, by element address. Only a cache.
struct Kept_list {
    bool valid = false;
    int address = 0;
    int status = 0;
    Dim2_text_list list;
    std::vector<char> chars;
};

struct Dim2_vec {
    double x = 0, y = 0;
};

// The frame of one line of texts: where it starts and which way it runs.
struct Line_frame {
    int status = 0;
    Dim2_vec u, v, Q;
    double angle = 0;   // degrees
};

// What one annotation's layout is made from.
struct Layout_inputs {
    int address = 0;
    int status = 0;                 // first failing input, or 0
    bool attributes = false;        // colour, thickness and texture were read
    int colour = 0, texture = 0;
    double thickness = 0;
    const Dim2_text_list *list = nullptr;
    int plot = 0;
    double p[6] = {};
    float d = 0, g = 0, lambda = 0;
    int mu = 0;
    int sigma = 0;
    bool ansi_dual = false;
    double theta_l = 0, theta_t = 0;
    int t = 0, sub = 0;
    Line_frame line[2];
};

struct Cat_dim2_run {
    Desc_scan_cache desc_scan_cache;                   // cat_dim2_decoders.cpp
    long long subrecord_fetches = 0;                   // cat_dim2_records.cpp
    Placed_flags placed;                               // cat_dim2_symbols.cpp
    Kept_list kept_list;                               // cat_dim2_text_extents.cpp
    bool layout_kept_valid = false;                    // cat_dim2_text_layout.cpp; only a cache
    Layout_inputs layout_kept;
    // The direction of the chain's reference dimension (the member at
    // chain position 1 read last); the members after it are compared with
    // it (cat_dim2_value_text.cpp).
    double chain_reference[2] = {0, 0};
};

// ---- the environment ----------------------------------------------------------------------------------

// An environment variable as it stood at the start of the run.
using Cat_env_value = Env_text;

// The environment variables the read leg looks at, read once at the start
// of the run.
struct Cat_read_env {
    Cat_env_value allow_pol_ent;           // KS_ALLOW_CATIA_POL_ENT
    Cat_env_value catia4_catia5_faces;     // KS_CATIA4_CATIA5_FACES
    Cat_env_value catia5_catia4;           // KS_CATIA5_CATIA4
    Cat_env_value full_dra;                // KS_QRN_FULL_DRA
    Cat_env_value allow_face_failure;      // KS_ALLOW_CATIA_FACE_FAILURE
    Cat_env_value allow_solide_failure;    // KS_ALLOW_CATIA_SOLIDE_FAILURE
    Cat_env_value original_solid;          // KS_ORIGINAL_SOLID
    Cat_env_value check_solid;             // KS_CHECK_CATIA_SOLID
    Cat_env_value eval_solid;              // KS_EVAL_CATIA_SOLID
    Cat_env_value dont_check_skins;        // KS_DONT_CHECK_CATIA_SKINS
    Cat_env_value var_fill;                // KS_CATIA_VAR_FILL
    Cat_env_value end_face_for_sweep;      // KS_USE_END_FACE_FOR_SWEEP
    Cat_env_value check_tangential;        // KS_CHECK_CURVES_ARE_TANGENTIAL
    Cat_env_value underlying_surface;      // KS_USE_UNDERLYING_SURFACE
    Cat_env_value keep_single_auto_picks;  // KS_DONT_DELETE_SINGLE_AUTO_PICKS
    Cat_env_value surf_debug;              // KSL_DEBUG
    Cat_env_value surf_facet_tol;          // KSL_SURF_FACET_TOL
    Cat_env_value max_facets;              // KSL_MAX_FACETS
    Cat_env_value dim_standard;            // KS_CATIA4_DIM_STD
    Cat_env_value fonts_file_only;         // KS_QRN_FONTS
    Cat_env_value catia_fonts;             // KS_CATIA_FONTS
    Cat_env_value draw_dev;                // KSC_DEV
    Cat_env_value debug_level;             // GETCATDEBUG
    Cat_env_value slot_factor;             // QRN_KS_COUNT
    Cat_env_value file_type;               // QRN_CATIA_FILE_TYPE
    Cat_env_value fault_component;         // KS_TEST_FAULT_COMPONENT (test builds)
};

// ---- the record ------------------------------------------------------------------------------------

struct Cat_read_state {
    Cat_read_env env;
    Cat_records_run records;
    Cat_model_run model;
    Cat_walk_run walk;
    Cat_masks_run masks;
    Cat_assembly_run assembly;
    Cat_looks_run looks;
    Cat_solids_run solids;
    Cat_drawings_run drawings;
    Cat_dim2_run dim2;
};

extern Cat_read_state cat_read_state;
