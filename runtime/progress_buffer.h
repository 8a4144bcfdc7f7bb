// The buffer in front of the progress file.
#pragma once

// The progress file's lines wait in a buffer and reach the file in
// batches: at the end of each section (this call), at least a second apart
// while lines are written, before a run is started and when the file is
// closed. Nothing for no progress file.
void flush_progress_buffer(void);
// For a signal handler that ends the run: the complete lines waiting in the
// buffer go to the file (async-signal-safe).
void write_progress_buffer_now(void);
