// The state of the CATIA V4 model writer: one model at a time, set up when
// the model's temporary record files are created and read and extended by
// the element creators and the record builders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "catia4/write/driver/startpart.h"
#include "catia4/write/driver/tgid_map.h"
#include "catia4/write/elements/drawing_elements.h"
#include "catia4/write/write_options.h"

struct Gco_pcurve;
struct Gco_psurface;

constexpr int RECORD_POINTER_LISTS = 8;
constexpr int MODEL_TEMP_FILES = 5;
constexpr int MODEL_TEMP_PATH_SIZE = 4096;

struct Record_pointer_list {
    int32_t *values;    // INDEX addresses; a negative value starts a ring
    int capacity;
    int last;           // index of the last used entry, -1 when empty
    int cursor;         // read position while the lists are chained
    int ring_first;     // bounds of the ring at the cursor (lists of
    int ring_last;      // several rings); -1 before the first
};

// What the volume of a solide leaves for its solid records: the solid's box
// (xmin, ymin, zmin, xmax, ymax, zmax), its domains with their face counts,
// and the data positions of the volume step's elements (E0 the volume, E1
// and E2 its repeat passes).
struct Solide_step_values {
    double box[6];
    int domains;
    int *domain_faces;
    int domain_capacity;
    int face_total;
    int e0, e1, e2;
};

struct Record_slot {
    uint8_t *bytes;
    long capacity;
};

// The per-kind element counters of a model; a counter holds the next
// element's number (elements written plus 1).
enum Model_count_kind {
    MODEL_POINTS, MODEL_LINES, MODEL_CURVES, MODEL_PLANES, MODEL_SURFACES, MODEL_FACES, MODEL_EDGES,
    MODEL_SKINS, MODEL_VOLUMES, MODEL_SOLIDS, MODEL_DETAILS, MODEL_DITTOS, MODEL_AXES, MODEL_DRAFTS,
    MODEL_VIEWS, MODEL_SETS, MODEL_CST, MODEL_COUNT_KINDS
};
// Slots 1 to 10 of the initial record positions (slot 0 unused).
constexpr int INITIAL_POSITION_SLOTS = 11;

// The flags word of an element written a moment ago, as its INDEX record
// holds it (element 0: none).
struct Element_flags_copy {
    int element;
    long position;
    unsigned char flags[4];
};
constexpr int RECENT_ELEMENT_FLAGS = 4;

struct Catia_writer {
    double unit_factor;     // millimetres per model unit
    double scale;
    double model_size;      // the model dimension settled for the run
    int data_words;         // 8-byte address of the next DATA record
    int index_words;        // 8-byte address of the next INDEX record
    // The positions both counters stay below; 0: the format's own limit.
    int position_limit;
    // The first record a stream refused (7 the model is full, 4 the write
    // failed); 0 while every record went in.
    int record_failure;
    int sequence_number;    // next element sequence number (4 at model open)
    int mvs;                // 1 while the target platform is MVS
    int counters[MODEL_COUNT_KINDS];
    int initial_positions[INITIAL_POSITION_SLOTS];  // R1 to R10 of the header
    int last_view_sequence; // sequence number of the last view written
    char title[81];         // the model title as given
    int model_dimension_given;  // a positive MODEL_DIMENSION overrides a STARTPART
    int override_colour;
    int drafts_written;
    double view_scale;      // view parameters from the model's extents
    double view_centre[3];
    int hide_axes;          // the mask file turns axis systems off
    FILE *files[MODEL_TEMP_FILES];
    char temp_paths[MODEL_TEMP_FILES + 1][MODEL_TEMP_PATH_SIZE];
    int n_temp_paths;       // names made so far
    Record_pointer_list lists[RECORD_POINTER_LISTS];
    int current_layer;      // 0 to 254
    int current_colour;     // 0 none, 1 to 125
    int write_masking;      // 1: entmask and laymask select what is written
    // The colour table of the run: red, green, blue fractions per index
    // (0 unused), the start part's entry words, state and size in use.
    double colour_rgb[126][3];
    uint16_t colour_words[128];
    int colour_state;       // 0 not tried, 1 loaded, 2 built in
    int colour_table_size;  // usable entries under override_colour
    // The noshow file's class switches (index 1 to 14: 1 on, 0 off, -1 not
    // named); held only while the file switched a class.
    int noshow_classes[15];
    int noshow_table_held;
    int show;               // 1 new INDEX records are shown
    char tag[256];          // current tag of the use_tag option
    int tag_length;         // a multiple of 8; 0 for none
    int solide;             // solide mode while a solid is written
    // Header texts of a new model, in the stored character set.
    char format_tag[4];
    char blank_field[2];
    char creation_date[14];
    char creation_date_copy[14];
    char version_text[49];
    int version_length;
    char logon_user[8];
    // The model file: written under a temporary name beside its target and
    // moved into place only when complete.
    FILE *model_file;
    char model_temp_path[MODEL_TEMP_PATH_SIZE];
    char model_final_path[MODEL_TEMP_PATH_SIZE];
    // The records of a new model that later steps come back to.
    int graphic_table_data;     // data position of the graphic table record
    int last_chain_element;     // -1 until the model's chain has an element
    uint8_t *master_record;     // kept in memory until the close
    int master_size;            // bytes held (its length word may say less)
    int master_draft_word;      // 0-based word of its draft table's head, -1 none
    // Background planes: (data position, view number) per view, the last
    // made current; grown on demand.
    int32_t *bpln_table;
    int bpln_count;
    int bpln_capacity;
    int current_view_number;
    int current_view_data;
    // (old, new) index positions of records taken from a start part.
    int32_t *relocations;
    int relocation_count;
    int relocation_capacity;
    // What the element record encoders read besides the above: the pick
    // switch of the next elements (1 from a model's start), the display
    // total of the last curve, the view visibility entries waiting for the
    // next curve or conic (32-byte entries) and surface, plane or face
    // (16-byte entries) DATA record, and the pcurve or psurface being written
    // as a NURBS element, which its boxes evaluate.
    int pick;
    int last_curve_display_total;
    uint8_t *pending_curve_views;
    int pending_curve_views_length;
    uint8_t *pending_surface_views;
    int pending_surface_views_length;
    Gco_pcurve *current_curve;
    Gco_psurface *current_surface;
    // The draw text settings: the justification code of the next draw
    // text (3 from the start), and what the last font look-up gave: the
    // font's kind (style), its third proportion value, its number
    // (negative for none) and its height and width factors (1.0 for none).
    int text_justification;
    int text_font_kind;
    double text_font_proportion;
    int text_font_number;
    double text_height_factor;
    double text_width_factor;
    // The iso-line data of the face being written (malloc'd, 8-byte words
    // in file order), left by the face's boundary step for its DATA record.
    double *face_iso_data;
    int face_iso_words;
    // The name of the axis system being written, or null for "*AXI" and
    // its number; cleared once the axis system is written. axis_name_copy
    // holds the name that catia_axis_name set.
    const char *axis_name;
    char *axis_name_copy;
    // The name of the ditto being written, or null (or empty) for "*DIT"
    // and its number; cleared once the ditto is written. ditto_name_text
    // holds the name that catia_ditto_name set, cut to 70 characters.
    const char *ditto_name;
    char ditto_name_text[71];
    // Record storage that the point and line builders lend out, grown on
    // demand and kept for the model, so that a point or line costs no
    // allocation of its own: one slot for the DATA record, one for the INDEX
    // record of the pair being built.
    Record_slot record_slots[2];
    // The master workspace's pointer lists 0 and 1, kept aside while a
    // detail's elements gather in its own rings.
    Record_pointer_list saved_lists[2];
    int master_lists_saved;
    Solide_step_values solide_step;
    // The new index position of the first standard copied from a STARTPART;
    // 0 when none was (records then take the master workspace record).
    int current_standard;
    // One colour byte per facet of the faceted solid packed last (0x80 for
    // none), while facet colours are on.
    uint8_t *facet_colours;
    int facet_colour_count;
    int facet_colour_capacity;
    // What the face, skin and volume records read of the faces written: the
    // centre sums of the faces since the last skin (divided by their count
    // just before the skin is made), the box of the face being written and
    // of the solid being written (xmin, ymin, zmin, xmax, ymax, zmax), the
    // sense and colour of each face of the solid being written in the order
    // of its face elements, and 1 while a standalone face is shaded.
    double skin_centre[3];
    double face_box[6];
    // The centre of the face being written: the identifier display point
    // of its face element.
    double face_centre[3];
    double volume_box[6];
    int *face_senses;
    int *face_colours;
    int face_list_count;
    int face_shading;
    // The run's validation properties (".props") and face check (".fcp")
    // files, null when not asked for; owned by the write leg's entry.
    FILE *props_file;
    FILE *face_check_file;
    // Records of the block being written, against which the ids that faces,
    // edges and solids hold are checked before they are followed.
    int entity_count;
    // The flags words of the last elements whose records were appended: the
    // dispatch sets an element's colour right after writing it, and these
    // copies spare reading its DATA and INDEX words back. Every patch of
    // the streams keeps them true.
    Element_flags_copy recent_flags[RECENT_ELEMENT_FLAGS];
    int next_recent_flags;
};

// The writer at the start of a run: all zero but for the scales, the
// switches that start on and the first sequence number and text settings.
constexpr Catia_writer catia_writer_start(void)
{
    Catia_writer w{};
    for (Record_pointer_list &l : w.lists) l.last = -1;
    w.scale = 1.0;
    w.unit_factor = 1.0;
    w.show = 1;
    w.pick = 1;
    w.data_words = 1;
    w.index_words = 1;
    w.sequence_number = 4;
    w.text_justification = 3;
    w.text_font_kind = 1;
    w.text_font_proportion = 1.0;
    w.text_font_number = -1;
    w.text_height_factor = 1.0;
    w.text_width_factor = 1.0;
    return w;
}

// ---- the run state of the write leg ---------------------------------------------------------

// The room of the pending view lists; a pointer that another owner replaced
// or freed is taken at its used length.
struct View_list_room {
    const uint8_t *known;
    int capacity;
};

// What the drawing writers keep between calls: the draft table and the
// view groups of the model (rows malloc'd, freed by reset_drawing_state),
// the name of the view being created (empty for a numbered "*VU "), the 2D
// entities already written into a view, the room of the pending view lists
// and the symbols asked for so far.
struct Drawing_run {
    std::vector<Draft_table_entry> drafts;
    std::vector<View_group> view_groups;
    std::vector<std::vector<View_group_entry>> view_group_entries;
    std::string next_view_name;
    std::vector<char> taken_2d;
    View_list_room erase_room, zclip_room;
    int symbols_asked;
};

// The edge curves of the faces written: every entry in order (as the model
// wrote them) and an index by curve to its last entry, so that a shell of
// many faces finds its curves without a scan per edge.
struct Edge_curve_entry {
    int curve, display_count, normal, repeat;
};
struct Edge_curve_table {
    std::vector<Edge_curve_entry> entries;
    std::unordered_map<int, size_t> last_of_curve;
};

// What the STARTPART copies leave for the model until it is closed: the
// draft names and the subtype-38 ring's (old, new) index positions.
struct Startpart_copy_lists {
    std::vector<std::string> draft_names;
    std::vector<int32_t> symbol_relocations;
};

// The target id map with its index by gco id and the element numbers of its
// sorted array (both only caches of the map, rebuilt from it), the room
// under its entry array, and a test switch that fails the next growth.
struct Tgid_run {
    Tgid_map map = {nullptr, 0, 0, nullptr, 0, nullptr, -1, -1};
    Gco_id_index index;
    std::vector<int> sorted_numbers;
    int capacity = 0;
    int fail_next_growth = 0;  // test hook: the next growth of the entry array fails
};

// The records the preparation steps of the entry walk. A block without
// vertices, edges, faces or solids gives the steps nothing to do but turn
// its pcurves and convertible surfaces: for such a block the walks look at
// those records alone (ids, in gco-id order, of the records up to covered),
// and a walk for topology looks at none. Records appended later are looked
// at when a walk meets them; one that is topology, or not yet a whole
// record, sends every walk from then on over every record again. Null
// block: every walk goes over every record, as for the temporary blocks of
// primitive solids.
struct Prep_walk_index {
    const void *block = nullptr;
    bool every_record = true;
    int covered = 0;
    int covered_at_start = 0;
    std::vector<int> ids;
};

// The write driver's values for the run.
struct Write_driver_run {
    Prep_walk_index prep_walk;
    // The status the last model ended with (its close, or its passes when
    // nothing was written); 0 for a model written whole.
    int last_model_status = 0;
    // 1 once a model could not be stored because a file took its name
    // during the run.
    int model_output_taken = 0;
    // 1 when the last write_ps_assembly wrote the structure of placed
    // details whose sub-part models are all there (or the structure alone
    // was asked); the models it found written.
    int ps_assembly_complete = 0;
    int ps_models_written = 0;
    // The warning that sub-parts were found already written, given once a run.
    int subparts_found_warned = 0;
    // Sub-part names refused in this run because they did not fit; each one
    // counts as an error of the run.
    int subpart_names_refused = 0;
    // The gco ids whose names were longer than an element identifier takes
    // and so were cut, for the one warning of the run.
    std::vector<int> names_cut;
    // The replacement character of the part names (0 until first asked
    // for), the assembly's root item name and the next session procedure
    // entry.
    int replacement_char = 0;
    std::string root_item_name;
    int session_entry_counter = 1;
};

// The environment variables the write leg reads, each read once at the
// start of a run.
enum Catia_write_env {
    CW_ENV_QRN_KS_SORT_VOLUME, CW_ENV_KS_CATIA_EXPORT_HEADER, CW_ENV_KS_CATIA_EXPORT_HDR, CW_ENV_KS_INST,
    CW_ENV_KS_INCLUDE_2DP, CW_ENV_KS_DONT_INCLUDE_2DP, CW_ENV_KS_CATIAV4_USE_TEXT_ANGLE,
    CW_ENV_KS_DONT_COPY_DIM_STD, CW_ENV_KS_DONT_CONCAT_STXT, CW_ENV_KS_NO_CUM_WIDTH_CALC,
    CW_ENV_QRN_DONT_INCLUDE_SR32, CW_ENV_KS_CATIA_REPCHAR, CW_ENV_KS_CATIA_OUTCHARS, CW_ENV_KS_CATIA_PREFIX,
    CW_ENV_CADDS_REP_CHAR, CW_ENV_HESK_CHECK, CW_ENV_PUTCATDEBUG, CW_ENV_KS_FIX_SMALL_FEATURES,
    CW_ENV_QRN_MAKE_FACE_CURVELIST, CW_ENV_KS_DONT_CONVERT_PCURVES_TO_ARCS, CW_ENV_KSC_SOLID_FACE,
    CW_ENV_KSC_SOLID_FACES, CW_ENV_KS_SOLID_FACE, CW_ENV_KS_SOLID_FACES, CW_ENV_KSC_PLANAR_SOLID_FIX,
    CW_ENV_KSC_FIX_PLANAR_SOLID, CW_ENV_KS_PLANAR_SOLID_FIX, CW_ENV_KS_FIX_PLANAR_SOLID, CW_ENV_KSC_CAT_PTOL,
    CW_ENV_KSC_TEMP_DIR, CW_ENV_TEMP, CW_ENV_KS_TEST_RAISE_SIGNAL, CW_ENV_KS_TEST_POSITION_LIMIT,
    CW_ENV_COUNT
};
// The environment as the run found it at its start.
struct Catia_write_environment {
    bool set[CW_ENV_COUNT];
    std::string text[CW_ENV_COUNT];
};
// The value of a variable as the run found it at its start, or null when it
// was not set.
const char *catia_write_env(Catia_write_env variable);
// Reads the environment into the run state: the last step of the reset, and
// what a test that changed a variable calls to let the leg see it.
void read_catia_write_environment(void);

// Every value the write leg keeps for a run, put back by one assignment in
// reset_catia_write_state, so that a value added here is reset with the rest.
struct Catia_write_state {
    Catia_writer writer = catia_writer_start();
    Catia_write_settings settings{};
    Startpart_reader startpart = STARTPART_CLOSED;
    Tgid_run tgid;
    Drawing_run drawing{};
    Edge_curve_table edge_curves;
    Startpart_copy_lists startpart_copies;
    Write_driver_run driver;
    Catia_write_environment environment{};
};
extern Catia_write_state catia_write_state;

// The names the leg has always used for the parts of its state.
inline constexpr Catia_writer &catia_writer = catia_write_state.writer;
inline constexpr Catia_write_options &catia_write_options = catia_write_state.settings.options;
inline constexpr Display_setting (&display_settings)[DISPLAY_KINDS] = catia_write_state.settings.display;
inline constexpr double (&catia_standard_values)[DISPLAY_KINDS][4] = catia_write_state.settings.standard_values;
inline constexpr double &startpart_units_factor = catia_write_state.settings.startpart_units_factor;
inline constexpr int &surfopt_parameter = catia_write_state.settings.surfopt_parameter;
inline constexpr int &write_drawings = catia_write_state.settings.write_drawings;
inline constexpr Startpart_reader &startpart = catia_write_state.startpart;
inline constexpr Tgid_map &catia_tgid_map = catia_write_state.tgid.map;
inline constexpr int &tgid_map_fail_next_growth = catia_write_state.tgid.fail_next_growth;
inline constexpr int &last_model_status = catia_write_state.driver.last_model_status;
inline constexpr int &model_output_taken = catia_write_state.driver.model_output_taken;
inline constexpr int &ps_assembly_complete = catia_write_state.driver.ps_assembly_complete;
inline constexpr int &subparts_found_warned = catia_write_state.driver.subparts_found_warned;
inline constexpr int &subpart_names_refused = catia_write_state.driver.subpart_names_refused;

// The two record streams among the temporary files.
inline FILE *data_stream(void) { return catia_writer.files[2]; }
inline FILE *index_stream(void) { return catia_writer.files[4]; }

// The pointer lists at their start sizes (lists 0-3 hold entry 0, 4-7 are
// empty); 4 when memory fails.
int init_record_pointer_lists(void);
void free_record_pointer_lists(void);

// Releases the lists of one model: the eight pointer lists, the background
// plane table, the STARTPART's draft names and the symbol relocation map,
// left empty for the next model. Always 0.
int free_model_lists(void);
// Releases the writer's per-model buffers (the model's lists above, master
// record, relocation list and the writers' scratch); the counters stay.
void free_model_writer(void);

// Writer state, target id map and the other run-wide objects of the write
// leg back to their start values; open temporary files are closed.
void reset_catia_write_state(void);
