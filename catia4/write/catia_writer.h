// The state of the CATIA V4 model writer: one model at a time, set up when
// the model's temporary record files are created and read and extended by
// the element creators and the record builders.
#pragma once

#include <cstdint>
#include <cstdio>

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

struct Catia_writer {
    double unit_factor;     // millimetres per model unit
    double scale;
    double model_size;      // the model dimension settled for the run
    int data_words;         // 8-byte address of the next DATA record
    int index_words;        // 8-byte address of the next INDEX record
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
};
extern Catia_writer catia_writer;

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
