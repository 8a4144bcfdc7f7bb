// The RERERE read leg's option values and the run state that its entity
// readers share. The option stage of the program that reads databases sets
// them before the read; the readers only read them (the run state is theirs
// to change while they work). Both start clean at every run.
#pragma once

#include <memory>

#include "platform/icem/dbasis.h"
#include "rerere/writer.h"
#include "runtime/options.h"

// ---- read options ---------------------------------------------------------------
// Values stored when raw data (polygon curves) are to be converted; the
// polygon-curve reader compares with exactly these numbers.
constexpr int MC_TO_BSP_ON = 250299;
constexpr int MC_TO_LIN_ON = 200202;
constexpr int MC_TO_CST_ON = 10600;

struct Rerere_read_options {
    double icem_tol;        // geometric tolerance of the read
    double icem_tight_tol;  // geometric tolerance for marked surfaces
    double sew_tol;         // shell sewing tolerance; -1: each shell's own edge tolerance
    int mc_to_bsp;          // MC_TO_BSP_ON: raw data become B-splines
    int mc_to_lin;          // MC_TO_LIN_ON: raw data become lines
    int mc_to_cst;          // MC_TO_CST_ON: raw data become CST entities
    int break_shells;       // 1: shells are broken into separate faces
    int read_names;         // 1: entity names become TAG attributes
    int auto_face;          // 1: free Bezier patches are faced
    int sew_shells;         // 1: shells are sewn after reading
    int read_material;      // 1: material data are read
    int split_face;         // 1 split a face with a common edge, 2 merge common edges, 0 neither
    int read_variants;      // 1: variants are listed as views
    int reference_only;     // 1: external references only (reported, not acted on)
    int reference_directory;  // 1: set by its word, which takes no value
    int refit3d;            // REFIT3D_READ_ON when on
    int read2d;             // READ2D_READ_ON when on
};
constexpr int REFIT3D_READ_ON = 121196;
constexpr int READ2D_READ_ON = 221196;
extern Rerere_read_options &rerere_read_options;  // rerere_read_state.options

// Every read option to its default.
void set_rerere_read_option_defaults(void);
// The read options' stage of a program's option loop: the first row that
// matches the current word acts (a tolerance takes the next word when it is
// a positive number, and the list's position moves to it). True when one did.
bool apply_rerere_read_option(Option_word_list &list);
// Their rows of the options table.
void print_rerere_read_option_rows(void);

// ---- reader run state -------------------------------------------------------------
// Row 0 of the read statistics holds this mark while a read runs.
constexpr unsigned RERERE_READ_MARK = 240603;

// Every run-wide value of the read leg in one record, so that a fresh record
// is a fresh reader. Layer numbers outside [lowest_layer, highest_layer] are
// replaced by base_layer.
// The material attributes of the material an entity was given last, made
// once as one list (only a cache, read_attributes.cpp): the next entity of
// that material takes copies of the whole list.
struct Rerere_material_memo {
    DbasisRelPtr table;
    int number = 0;
    bool valid = false;
    std::shared_ptr<Gco_attributes> list;   // null where the material gives none
};

struct Rerere_read_state {
    // The read options of the run (rerere_read_options): zero until the
    // program's option stage sets the defaults; kept from one read to the
    // next within a run.
    Rerere_read_options options = {};
    int current_group_id = -1;            // gco id of the group receiving new entities, -1 none
    int reading_comp_curve_members = 0;  // set while composite-curve members are read
    int reading_work_planes = 0;         // set while the work-plane step runs
    int reading_face_surface = 0;        // set while a face's base surface is read
    int reading_shell_faces = 0;         // set while a shell's faces are read
    DbasisRelPtr active_material_table;  // the table material numbers refer to
    Rerere_material_memo material_memo;
    int base_layer = 0;
    int lowest_layer = 0;
    int highest_layer = 2147483647;
    int group_depth = 0;  // groups open in the group walk
    // Entities read per database entity type: standalone, subordinate, failed.
    unsigned statistics[RERERE_STATS_ROWS][3] = {{RERERE_READ_MARK}};
};
extern Rerere_read_state rerere_read_state;

// The run state as it must be before a read starts: a fresh record that
// keeps the run's read options.
void reset_rerere_read_state(void);
// The layer's reset at the start of a run: a fresh record, the read
// options with it.
void reset_rerere_read_run(void);
