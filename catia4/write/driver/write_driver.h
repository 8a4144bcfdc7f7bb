// The end of a model's writing: its report and its temporary files.
#pragma once

// The failure lines that fit the outcome, then the result box. status is
// the writer's status (4 disk write failure, 7 part full), result the write
// result, replaced non-zero when an existing model file was replaced.
void print_model_write_report(const char *name, int entities, int status, int result, int errors, int replaced);

// Removes the five temporary record files unless tmp_files keeps them; 0, or
// 98 when any removal failed.
int remove_temp_record_files(void);

#include "catia4/write/catia_writer.h"
#include "gco/gco.h"

// Index of the last directory separator ('/' or '\\') in text; -1 when there
// is none or text is null.
int last_dir_separator(const char *text);

// The four trailing work words of every edge in use back to 0.
void clear_edge_work_fields(Gco_data *gco_data, int num_ents);

// One model file from the block: -1 the file cannot be allocated, -2 the
// model cannot be created, else 0 (the outcome goes to the write report).
int write_catia_model(const char *path, char *title, double model_dimension, int kind, int detail_switch,
                      GCO_block_struct *block, int *written, int *errors, int *replaced);

// The run's sub-part models: one node per distinct detail name and scale.
constexpr int SUBPART_FILE_NAME_SIZE = 258;
struct Subpart_node {
    char detail_name[86];
    char file_name[SUBPART_FILE_NAME_SIZE];  // without ".model"
    double scale;
    Subpart_node *next;
};
void free_subpart_list(Subpart_node **head);

// The detail placed by a ditto as a sub-part model of its own (named, then
// copied, scaled and mirrored, and written unless it exists already). 0, or
// -1 when the copy or the scaling failed. A signal while it runs is
// reported with the model's name and ends the run through the trap; the
// walk over the other dittos does not go on.
int write_ditto_subpart(const char *model_name, char *title, double model_dimension, int *written, int *errors,
                        GCO_block_struct *block, int detail, const double matrix[3][3], double scale,
                        int *subpart_count, Subpart_node **subparts, int *replaced);
// The sub-part file name of a detail at a scale (".model" included, in a
// buffer of SUBPART_FILE_NAME_SIZE + 8); 1 for a new name, 0 for a name
// made before in the run or none.
int name_subpart_file(const char *model_name, Gco_data *gco_data, int detail, int mirror, double scale,
                      char *file_name, Subpart_node **subparts);
// 1 when id names a live record (not vacant or deleted) of the entity type
// among the first num_ents records of gco_data.
int live_record_of_type(const Gco_data *gco_data, int num_ents, int id, int type);
// The naming rules behind name_subpart_file. make_unique_subpart_name fills
// file_name (SUBPART_FILE_NAME_SIZE bytes, no extension); 1 when it made a
// new name and recorded it in the list, else 0 (the name made before, or
// none could be made). name_flag 0 for a detail with a name, -1 without.
int make_unique_subpart_name(char *file_name, const char *part_name, const char *detail_name, int *number_used,
                             const char *prefix, const char *model_name, int detail, int name_flag, double scale,
                             int max_length, Subpart_node **list);
// 0 for "" and for '#' followed by digits only, else 1.
int is_usable_part_name(const char *text);
// Trailing blanks off, then every character CATIA V4 does not take in a
// name replaced (lower-case letters by their capitals).
void map_catia_name_chars(char *text);
// The session construction procedure and its companion files; 0, 1 when a
// file cannot be created, 2 when memory fails.
int write_session_procedure(const char *output, GCO_block_struct *block, Subpart_node *subparts, int errors,
                            char *title, int subpart_count, int written);
// The assembly text outputs of ps_assy mode; always 0.
int write_ps_assembly(int switch_on, const char *output, char *title, int subpart_count, GCO_block_struct *block,
                      Subpart_node *subparts);

int read_noshow_file(const char *path, GCO_block_struct *block);
// The noshow file's switch of class index (1 to 14): 1 on, 0 off, -1 when
// the file did not name it or switched no class.
int noshow_class_state(int index);
// The noshow class of planes.
constexpr int NOSHOW_CLASS_PLANES = 6;

// The model dimension and facet tolerance of step 11 for unit factor u.
double settle_model_dimension(double u);
