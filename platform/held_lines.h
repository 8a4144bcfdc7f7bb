// Logs whose lines are held in memory and reach the file in batches.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdio>

// ---- logs whose lines are held ------------------------------------------------
// A log written line by line (the progress file) would cost a system call
// per line if every line were flushed. Its lines are held here instead and
// reach the file in one write per batch: when plat_flush_stream is called
// (the end of a section), when a line ends at least a second after the last
// batch, when the room is full, before a seek, before a run is started, and
// when the stream is closed or the process exits. A signal handler that
// ends the process writes the lines complete so far with
// plat_write_held_lines_now, so that no whole line is lost or written twice.
// The record is plain memory owned by the caller (it must outlive the
// stream): the handler reads it without any library call.
constexpr size_t PLAT_HELD_LINES_SIZE = size_t(1) << 16;
struct Plat_held_lines {
    char bytes[PLAT_HELD_LINES_SIZE];
    volatile sig_atomic_t length;     // bytes held
    volatile sig_atomic_t complete;   // of them, those up to and with the last line end
    volatile sig_atomic_t fd;         // the stream's descriptor; -1 when no stream holds its lines here
    long long last_batch_ns;          // monotonic time of the last batch written
};
// Holds the lines of a stream of plat_fopen_log in lines, from now on; call
// it before anything is written. 0, or -1 when the stream is no such stream
// (its lines then go as before).
int plat_hold_stream_lines(FILE *stream, Plat_held_lines *lines);
// Writes what the stream holds (its held lines and the library's buffer)
// to its file: 0, or -1 when the stream is null or the write failed.
int plat_flush_stream(FILE *stream);
// The complete lines held, with the async-signal-safe write call, for a
// handler that ends the process; the held bytes are then dropped.
void plat_write_held_lines_now(Plat_held_lines *lines);
// Writes the held lines of every stream: before a run is started, so that
// what it writes to the same file comes after them.
void plat_flush_held_streams(void);
