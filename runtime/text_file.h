// Small text outputs (structure files, procedure files, confirm files) that
// are written line by line and must never be seen half-written: each is a
// side file of the platform layer, written under a temporary name beside
// its target and moved over the target when it is closed, and never
// written through a link, into a FIFO or over another user's file. An
// abandoned output leaves the target as it was.
#pragma once

#include <cstdio>

// Opens path for writing through a temporary file beside it; with append
// the existing file's text is carried over first and the new lines follow.
// Quiet; 0, or the Plat_side_status of why not (report_side_file_refusal
// tells it).
[[nodiscard]] int start_text_output(const char *path, int append, FILE **file);
// Closes the file and moves it over its target; 0, or the Plat_side_status
// of why not (the target is then left as it was).
[[nodiscard]] int finish_text_output(FILE *file);
// Closes the file and drops it; the target is left as it was.
void abandon_text_output(FILE *file);

// start_text_output, appending when KS_APPEND_TO_CONFIRM_FILE was set (any
// value) at the start of the run, else creating or replacing; failures
// reported to the progress file. 0 or -1.
[[nodiscard]] int open_text_file(const char *path, FILE **file);
// finish_text_output with its failure reported; 0 or -1.
int close_text_file(FILE *file);
// The text and a line end.
void write_text_line(FILE *file, const char *text);
// Says on standard error and in the progress file that the side file at
// path (what: "Side file", "Confirm file" ...) cannot be written, and why:
// status is a Plat_side_status, PLAT_SIDE_FAILED taking the system's
// reason of the last failed call.
void report_side_file_refusal(const char *what, const char *path, int status);
// start_text_output and finish_text_output for a side file that a run
// goes on without: a refusal is said (report_side_file_refusal, what naming
// the kind of file). The open file or null; 0 or the Plat_side_status.
FILE *open_side_output(const char *what, const char *path, int append);
int place_side_output(const char *what, FILE *file);
// Moves the text from its first non-blank character to the front.
void strip_leading_blanks(char *text);
