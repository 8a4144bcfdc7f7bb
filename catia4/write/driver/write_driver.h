// The end of a model's writing: its report and its temporary files.
#pragma once

// The failure lines that fit the outcome, then the result box. status is
// the writer's status (4 disk write failure, 7 part full), result the write
// result, replaced non-zero when an existing model file was replaced.
void print_model_write_report(const char *name, int entities, int status, int result, int errors, int replaced);

// Removes the five temporary record files unless tmp_files keeps them; 0, or
// 98 when any removal failed.
int remove_temp_record_files(void);
