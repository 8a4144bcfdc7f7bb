// The reporting that follows every read leg and the services the read legs
// call around their work on one input: the entity listing with its
// sub-listings, the attributes file and its filter, the bill of materials,
// the colour change and the surface check, the source-file attributes, the
// feature audit file, the search path and the trimming of unused slots.
#pragma once

#include <cstdio>

#include "gco/gco.h"
#include "reports/report_state.h"

class Generic_Char_List;
class Generic_Char_Big_Buffer;

// ---- run state ------------------------------------------------------------------------------
// Every run-wide value of the reports (report_state: flags, the attribute
// filter names, the walk of nested details, the environment) to its start
// value, the environment read again. The feature audit stream is the entity
// library's and closed by its reset.
void reset_report_state(void);

// ---- run-wide flags --------------------------------------------------------------------------
// Set by the readers when an element gave a warning worth telling at the end
// (the read-error flag is translator_options.read_errors).
extern int &read_warnings_found;

// ---- entity listing ------------------------------------------------------------------------------------
// The post-read listing of the run's block and the services after it. A
// negative count says the read leg failed; a model without a counted kind
// leaves the count 0. It takes the block, not its array and count: the
// analysis appends the edges it splits at surface poles and may move the
// array, which a caller that kept only the array would read on freed.
void list_gco_entities(GCO_block_struct *block);
// LIST_ENTITIES read as a listing level: unset 0, empty 2, digits their
// number, anything else 0.
int get_listing_level(void);

// ---- attributes file ----------------------------------------------------------------------------------
// A view of a block for the reports: the records and how many are in use.
struct Gco_block_view {
    Gco_data *gco_data;
    int num_ents;
};

void write_attributes_file(Gco_block_view block);
// Appends the key and value of every attribute of record id (-1: nothing)
// to the two lists, filtered by the attribute filter file when one is named.
void collect_entity_attributes(Gco_block_view block, int id, Generic_Char_Big_Buffer *keys,
                               Generic_Char_Big_Buffer *values);
// Writes attribute j of record id into buffer (size bytes) as text; 1 when a
// value was written, 0 when the buffer is left empty.
int format_attribute_value(Gco_data *gco_data, int id, int j, char *buffer, size_t size);
// Adds the lines of the file (cut at their line end) to the list. 0.
int read_lines_into_list(const char *path, Generic_Char_List *list);

// ---- colour change ---------------------------------------------------------------------------------------
// The first colour change of the run (report_state.colour_change_announced)
// announces the colour, or reports invalid components, once.
int apply_entity_colour(Gco_data *gco_data, int id);
int set_dimension2_colour(Gco_dimension2 *dimension2, int packed);
int set_fsol_colour(Gco_fsol *fsol, int packed);
int set_fsol2_colour(Gco_fsol2 *fsol2, int packed);
int set_view_colour(Gco_view *view, int packed);

// ---- surface check ------------------------------------------------------------------------------------------
struct Surface_check_face {
    int gco_id;
    int he_id;
    char label[8];          // "PSURF ", "PLANE " ... from the surface's type
    int npoints;
    double first[3];        // the closest pair of points
    double second[3];
    double distance;        // 1000000.0 until computed
};

struct Surface_check_body {
    int gco_id;             // the faces' solid
    int he_id;
    int nfaces;
    double max_distance;    // filled by the summary
    int max_face;           // index of the face record that has it, -1 none
    Surface_check_face *faces;
};

// Adds the face's record (and its body's, on first use) with its point
// count; count records of gco_data may be read. 0; -1 when the check is off
// or the face has no points.
int check_face_points(Gco_data *gco_data, int count, int face, int *nbodies, Surface_check_body **bodies);
int collect_face_points(Gco_data *gco_data, int face, int *npoints, double **points);
int find_closest_point_pair(int npoints, const double *points, double *distance, double pair[6]);
int print_read_leg_summary(int nbodies, Surface_check_body *bodies);
void free_surface_check_bodies(int *nbodies, Surface_check_body **bodies);
void print_time_stamp(void);

// ---- bill of materials -----------------------------------------------------------------------------------------
struct Ditto_occurrence {
    int length;             // depth below the top level plus 1
    int *ditto_ids;         // from the top-level ditto down to this one
    int *ditto_he_ids;
};

int add_bom_properties(Gco_block_view block);
int count_ditto_occurrences(Gco_block_view block, int id);
// Appends the occurrence records below and of ditto id (children first);
// *depth starts at -1. The records array grows as needed.
void collect_ditto_paths(Gco_block_view block, int id, int *depth, int *count,
                         Ditto_occurrence **records);
int is_assembly_detail(Gco_block_view block, int id);

// ---- source-file attributes, audit file, search path ------------------------------------------------------------
// 1 added, 0 the entity had owner or save-time attributes already (only MTIME
// is added then), -1 no name or the file's status cannot be read.
int add_file_attributes(const char *file_name, Gco_data *gco_data, int id);
int add_text_attribute(Gco_data *gco_data, int id, int code, const char *name, const char *text);

// Opens the run's feature audit stream (feature_audit_file, declared with
// the solid records) on the file named by KS_FEATURE_AUDIT_FILE. 0, also
// when none is named; -1 when it cannot be opened.
int open_feature_audit_file(void);

struct Search_path_list {
    int count;
    int capacity;
    char **entries;         // owned copies, in search order
};

// The CATIA V4 read leg's own search path variable.
constexpr char CATIA_SEARCH_PATH_VARIABLE[] = "KS_CATIA_SEARCH_PATH";
// Fills the list from the search_path option, the variable named by
// variable, KS_SEARCH_PATH or PDN_PATH (a value naming a file gives one entry
// per line), each as it was at the start of the run: the legs' variables
// are read then with the others, so a name that is no leg's stands for an
// unset variable. The number of entries; -1 allocation failure, -2 / -3 a
// search-path file that cannot be read.
int get_search_path(const char *variable, Search_path_list *list);
void free_search_path(Search_path_list *list);

// Gives back the slots beyond 5 x num_ents + 1000.
void trim_gco_block_slots(GCO_block_struct *block);
