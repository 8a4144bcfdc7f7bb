// The two ends of a CATIA V4 model file's life in the writer: the initial
// records of a new model, and the close that finishes its record streams
// and puts the model file together from its five temporary files.
#pragma once

#include <cstdint>
#include <cstdio>

// The initial records of a new model (and, with a start part, its copied
// standards and rings; with symbols, the CH-SYMBD pair). 0, or the failing
// step's code plus that record's base (410 ... 490, 500, the start part's
// bases).
int write_initial_model_records(FILE *data, FILE *index);
// The model settings and model parameters DATA records (malloc'd, size in
// bytes); 0, 1 when memory fails.
int build_model_settings_record(uint8_t **record, int *size);
int build_model_parameters_record(uint8_t **record, int *size);
// The master workspace record, kept by the writer until the close; its size
// out. 0, -1 when memory fails.
int build_master_record(int *size);

// The last DATA records, the section length records and the closing
// records; 0 or the first failing step's code.
int finish_model_sections(FILE *data_control, FILE *data, FILE *index_control, FILE *index);
// Closes the five temporary files; 99 when a close fails.
int close_temp_files(FILE *files[5]);
// Opens the five temporary files again for reading; 711 to 715.
int reopen_temp_files(FILE *files[5]);
// The model file from its export header (when asked for) and the five
// temporary files; 0, or 801 to 806.
int copy_model_sections(FILE *model, FILE *files[5]);
// Closes the model file (99) and frees the writer's per-model buffers.
int close_model_output(FILE *model);

// The close of a model: the title into the header, the streams finished,
// the header records written, the file assembled and published under its
// name. status: 0 or the first failing step's code. finish_model_streams
// leaves the temporary files open when the model is assembled from the
// bytes they hold in memory (they are removed after it, unwritten), and
// closes them otherwise; assemble_model_file copies from the open files, or
// reopens the closed ones.
void close_catia_model(int model, const char *title, int *status);
int finish_model_streams(FILE *model, FILE *files[5]);
int assemble_model_file(FILE *model, FILE *files[5]);
