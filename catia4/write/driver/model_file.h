// The life of one CATIA V4 model file.
#pragma once

#include <cstddef>
#include <cstdio>

#include "catia4/write/catia_writer.h"
#include "gco/gco.h"


// The temporary directory when neither KSC_TEMP_DIR nor TEMP names one:
// the system's, as the directory part of a unique name made there.
char *system_temp_directory(char *out, size_t size);
void set_logon_user(const char *user);
// Creates path for binary writing into *slot; 0, or -1 when it cannot be
// created (a link is not followed).
[[nodiscard]] int open_binary_output(const char *path, FILE **slot);
// The CATIA V4 interface calls this writer answers itself: a data set is
// never allocated (-1), a model never replaced (-1), the tolerances are all
// 0 (status 0) and the session end reports -1, which callers discard.
void dataset_allocate_stub(int *status);
void replace_model_stub(int *status);
void get_model_tolerances(double *tolcv, double *tolpt, double *tolin, double *sag, double *dist, int *status);
void end_model_session(int *status);
// Creates the model file under a temporary name beside path; 0 or -1.
[[nodiscard]] int open_model_output(const char *path);
// Moves the finished model file into place; 0, or -1 (nothing left).
[[nodiscard]] int publish_model_output(void);
// Removes an unfinished model file.
void discard_model_output(void);
[[nodiscard]] int allocate_model_file(const char *kind, const char *path, char *file_name, size_t size);
int init_model_writer(double unit_factor, double model_dimension);
int open_model_temp_files(void);
int open_temp_files_and_records(void);
int create_new_model(double unit_factor, double model_dimension);
[[nodiscard]] int open_catia_model(const char *path, const char *title, double model_dimension, double unit_factor,
                                   int *replaced);

// Steps of later parts of the writer.
void fit_model_view(Gco_data *gco_data, int num_ents, double box[6]);
int prepare_model_colours(GCO_block_struct *block);
int put_drafts(GCO_block_struct *block, int *written);
int put_draft_contents(GCO_block_struct *block, int *written);
int write_model_details(int kind, int detail_switch, GCO_block_struct *block, int *written, int *errors);
int close_model_file(const char *path, const char *title, int switch_on, int replaced);
