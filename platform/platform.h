// The only layer that talks to the operating system. The translators were
// written against Windows and the C runtime; this layer gives the rest of the
// code the few services it needs (file queries, paths, environment, time,
// process exit and signal traps) so that no other folder includes a system
// header beyond the C and C++ standard libraries.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <string>

// ---- environment -----------------------------------------------------------
// Value of an environment variable, or null when it is not set.
const char *plat_getenv(const char *name);
// Sets (value not null) or removes (value null) a variable; tests use it.
int plat_setenv(const char *name, const char *value);

// A variable's text kept as it was when read. Every layer reads its
// variables once, at the start of a run, into its state record in this
// form: the run goes on with the values it started with, whatever changes
// the environment meanwhile, and the next run takes the new ones.
struct Env_text {
    bool set = false;
    std::string value;
    // The text, or null when the variable was not set.
    const char *get() const { return set ? value.c_str() : nullptr; }
};
// The variable's text now.
Env_text plat_read_env_text(const char *name);

// ---- file queries ----------------------------------------------------------
// 1 when something exists at the path (file, directory or other), else 0.
int plat_path_exists(const char *path);
// 1 when anything stands at the name, a symbolic link to nothing included
// (the link is not followed), else 0.
int plat_name_exists(const char *path);
// 1 when the path names a directory.
int plat_is_directory(const char *path);
// 1 when the path names a regular file (a directory is not a file).
int plat_is_regular_file(const char *path);
// Size in bytes from the file's status, -1 when it cannot be read.
long long plat_file_size(const char *path);
// What stands at a run's input path (plat_check_input_file).
enum Plat_input_kind : int {
    PLAT_INPUT_READABLE = 0,   // a regular file that opens for reading
    PLAT_INPUT_MISSING,        // nothing there (a link to nothing included)
    PLAT_INPUT_UNREADABLE,     // there, but its status or an open for reading fails
    PLAT_INPUT_DIRECTORY,
    PLAT_INPUT_FIFO,
    PLAT_INPUT_DEVICE,
    PLAT_INPUT_OTHER,          // a socket or another kind of node
};
// Tells what stands at path, never waiting on it: only a regular file is
// opened (for reading, without waiting, and closed again), so that a FIFO
// without a writer or a device cannot hold the run. The system's code of a
// failed status query or open goes to *error (0 otherwise; may be null).
int plat_check_input_file(const char *path, int *error);
// Opens a file the run reads (a configuration or a mask file) with the
// mode ("r", "rb"), only when plat_check_input_file finds a readable
// regular file there: never waiting on a FIFO or a device. Null otherwise.
FILE *plat_fopen_input(const char *path, const char *mode);
// Creates the file exclusively (fails when it exists), owner read and write
// permission, and closes it again. 0 on success, -1 on failure.
int plat_create_file_exclusive(const char *path);
// Removes a file. 0 on success.
int plat_remove_file(const char *path);
// Renames a file over another. 0 on success.
int plat_rename_file(const char *from, const char *to);
// Opens a file for writing without following a symbolic link at the final
// component: a link planted under the name makes the open fail. mode is
// "w" (create or empty) or "a" (append to an existing file). Only a regular
// file is opened, and never with a wait (a FIFO fails at once). Null on
// failure.
FILE *plat_fopen_write_nofollow(const char *path, const char *mode);
// Results of plat_fopen_log.
enum Plat_log_status : int {
    PLAT_LOG_OPEN = 0,
    PLAT_LOG_FAILED = -1,       // missing (append), no permission
    PLAT_LOG_NOT_REGULAR = -2,  // a FIFO, a device or a directory
    PLAT_LOG_LOCKED = -3,       // lock asked for and held by another process
    PLAT_LOG_LINK = -4,         // a symbolic link stands at the name
    PLAT_LOG_OTHER_OWNER = -5,  // PLAT_LOG_OWN_ONLY: the file belongs to another user
    PLAT_LOG_OTHER_NAMES = -6,  // PLAT_LOG_OWN_ONLY: another name (a hard link) leads to the file
};
// What plat_fopen_log is asked for, or-ed together.
enum Plat_log_flags : int {
    PLAT_LOG_LOCK = 1,       // an exclusive lock, taken without waiting and held while open
    PLAT_LOG_OWN_ONLY = 2,   // only a file of this user that no other name leads to
};
// plat_fopen_write_nofollow with append (else create or empty) and the
// flags; the file is emptied only once it is known to be a regular file
// that may be written and, with the lock, once the lock is held. Null on
// failure with the reason in *status (may be null).
FILE *plat_fopen_log(const char *path, int append, int flags, int *status);
// 1 when the two paths name one file: the same path, the same device and
// inode, or - when neither exists - the same name in the same directory (a
// symbolic link to nothing counting as the name it leads to).
int plat_same_file(const char *a, const char *b);
// The streams of plat_fopen_log and plat_fopen_write_nofollow keep the
// system's code of their first failed write: 0 when none failed.
int plat_stream_write_error(FILE *file);
// Flushes and closes a stream: 0, or the system's code of why not all of
// its text reached the file (the first failed write, else the failed flush
// or close).
int plat_close_stream(FILE *file);
// The system's text for such a code ("No space left on device").
const char *plat_error_text(int code);
// The most bytes one write hands to the file system. The system caches a
// larger write in larger pieces of memory, and those come from memory
// that lay unused for a while, which a virtual machine handing idle memory
// back to its host must fetch again: 180 MB written 1 MB or more at a time
// took 0.1 to 0.8 s of system time, 256 KB at a time 0.06 s, and a large
// output took ever more time per byte than a small one.
constexpr size_t PLAT_WRITE_PIECE = size_t{256} << 10;
// The descriptor under any stream, those above included; -1 for null.
int plat_stream_descriptor(FILE *file);
// Cuts the open stream's file to length bytes (after flushing it); 0 on
// success. The stream's position is left where it was.
int plat_truncate_file(FILE *file, long long length);
// Current working directory into buf; 0 on success.
int plat_getcwd(char *buf, size_t size);

// ---- paths -----------------------------------------------------------------
// 1 when c is a path separator: both '/' and '\' are accepted everywhere.
int plat_is_separator(char c);
// The separator the system writes between a directory and a name.
char plat_path_separator(void);
// Joins dir and name with one separator into out (size bytes). 0 on success,
// -1 when the result does not fit.
int plat_path_join(char *out, size_t size, const char *dir, const char *name);
// Offset of the last path component in path (0 when there is no separator).
size_t plat_path_basename_offset(const char *path);
// The directory for temporary files: KSC_TEMP_DIR, TEMP, TMP, else the
// system's own temporary directory. Never null.
const char *plat_temp_dir(void);

// ---- time and process ------------------------------------------------------
// The local time in the 24-character form "Wed Dec 16 20:09:59 2026"
// followed by a line end, into buf (at least 26 bytes).
void plat_local_time_text(char *buf, size_t size);
// Seconds since the epoch.
long long plat_time_now(void);
int plat_getpid(void);
// Pauses the process for the milliseconds given.
void plat_sleep_ms(int milliseconds);
// The name of the operating system the program runs on ("Linux" ...), cut
// to the buffer; "Unknown" when the system does not tell.
void plat_system_name(char *buf, size_t size);
// Ends the process with the code; standard streams are flushed.
[[noreturn]] void plat_exit(int code);
// Ends the process at once without running exit handlers (for signal paths).
[[noreturn]] void plat_exit_now(int code);

// ---- signal traps ----------------------------------------------------------
// Registers handler for the signal, every other signal held off while it
// runs; 0 on success.
int plat_install_signal(int sig, void (*handler)(int));
// While hold is 1, SIGINT, SIGTERM and SIGHUP wait; 0 lets them through
// (those that came meanwhile are handled then). For a step that must not
// be cut in two, such as making a file and telling the handler its name.
// Holds nest: the signals come through at the 0 that matches the first 1.
void plat_hold_interrupts(int hold);
// Writes text with the async-signal-safe write call to standard output.
void plat_write_stdout_raw(const char *text);
// The same to an open file descriptor (nothing for a negative one).
void plat_write_raw(int fd, const char *text);
// The descriptor of an open stream, -1 for null.
int plat_file_descriptor(FILE *file);
// A descriptor of its own on the open stream's file (close-on-exec), -1 on
// failure; close it with plat_close_descriptor.
int plat_share_descriptor(FILE *file);
// Up to length bytes from offset into buffer, without moving any stream's
// position: the count read (less only where the file ends), -1 on an error.
long long plat_read_at(int fd, void *buffer, size_t length, long long offset);
void plat_close_descriptor(int fd);
// Removes the file with the async-signal-safe unlink call.
void plat_unlink_now(const char *path);

// ---- processes ---------------------------------------------------------------
// Runs argv[0] with the argument vector argv (null-terminated, no shell),
// standard output and error redirected to the named files (null keeps the
// caller's), and waits for it. The exit code goes to *exit_code; a process
// ended by a signal gives 128 + the signal number. 0 when it could be run.
int plat_run_process(const char *const *argv, const char *stdout_path, const char *stderr_path,
                     int *exit_code);
// The start and the end of plat_run_process apart, for a caller that acts on
// the process while it runs: its process id (-1 when it cannot be started),
// and the wait for it (0 when it was waited for).
int plat_start_process(const char *const *argv, const char *stdout_path, const char *stderr_path);
int plat_wait_process(int pid, int *exit_code);
// The general form: the command of a run in full, with its output files,
// its environment and its process group.
struct Plat_run_command {
    const char *const *argv;    // null-terminated; argv[0] the program's path
    const char *stdout_path;    // null: the caller's standard output
    const char *stderr_path;    // null: the caller's standard error
    const char *const *envp;    // null-terminated "NAME=value"; null: the caller's environment
    int own_group;              // 1: the run and what it starts form a process group of their own
    int stdout_fd = -1;         // 0 or more: the open file the run's standard output goes to (stdout_path unused)
};
// Why a start failed.
enum Plat_start_failure : int {
    PLAT_START_OK = 0,
    PLAT_START_NOT_FOUND,        // no program at the path
    PLAT_START_TOO_LONG,         // argument list or environment too long
    PLAT_START_NOT_EXECUTABLE,   // not a program the system can run
    PLAT_START_NO_MEMORY,
    PLAT_START_INVALID,
    PLAT_START_OTHER,
};
// Starts the run; its process id, or -1 with the reason in *failure (may
// be null).
int plat_spawn(const Plat_run_command *run_command, int *failure);
// Waits for a run up to timeout_ms (0 polls, negative waits without
// limit): 0 when it ended (and is reaped; its exit code in *exit_code, 128
// + the signal for a run ended by a signal), 1 when it still runs, -1 when
// it is no child of this process.
int plat_wait_process_for(int pid, int timeout_ms, int *exit_code);
// Ends a run started in a group of its own with everything in the group:
// SIGTERM, then SIGKILL once grace_ms have passed; the run is reaped.
// Safe inside a signal handler.
void plat_end_process_group(int pid, int grace_ms);
// The same for every such run not yet reaped, all at once: each gets its
// SIGTERM before any is waited for, and they share the grace (for the end
// of an interrupted program; safe inside a signal handler).
void plat_end_started_processes(int grace_ms);
// The process's environment, null-terminated "NAME=value" entries.
const char *const *plat_environment(void);
// The system's code of the last failed call (errno here).
int plat_last_error(void);
// The full path of the running program; 0, or -1 when it cannot be told.
int plat_program_path(char *buf, size_t size);
// Sends the signal to the process; 0 on success.
int plat_signal_process(int pid, int sig);
// The largest resident set, in kilobytes, of the child processes waited for
// so far (the benchmarks' measure of a whole run's memory); -1 unknown.
long plat_children_peak_memory_kb(void);
// The largest resident set, in kilobytes, of the last child process waited
// for, -1 before any. A child started from a large process counts that
// process's peak as its own, so a benchmark that wants one run's memory
// keeps itself small and reads this after that run's wait.
long plat_last_child_peak_memory_kb(void);
// The minor page faults and the processor time (user and system, in
// seconds; and the system part alone) of the child processes waited for so
// far; -1 unknown. A run's share is the difference across its wait.
long plat_children_minor_faults(void);
double plat_children_cpu_seconds(void);
double plat_children_system_seconds(void);

// ---- system directories --------------------------------------------------------
// The system's temporary directory without looking at KSC_TEMP_DIR, TEMP or
// TMP (TMPDIR, else /tmp here). Never null.
const char *plat_system_temp_dir(void);

// ---- file times ------------------------------------------------------------------
// The file's last modification time in seconds since 1970-01-01 UTC. 0, or
// -1 when its status cannot be read.
int plat_file_mtime(const char *path, long long *seconds);

// ---- file owner --------------------------------------------------------------
// Copies the account name of the owner of the existing file name into out
// (size bytes with the NUL) and returns 1; 0 when the name is null, the file
// cannot be opened, the owner has no name, or the name does not fit. system
// names the machine whose user database is asked; null (or any name here:
// only the local database exists) means this machine.
int get_file_owner(const char *name, char *out, size_t size, const char *system);

// ---- temporary files -------------------------------------------------------------
// Replaces the trailing X characters of name by characters that make a path
// nothing exists under; the name only, nothing is created. 0, or -1 (name
// emptied) when there are no X characters or no free name was found.
int plat_make_unique_name(char *name);
// Creates path exclusively for reading and writing, owner-only, never
// through a link or over an existing file; null when it cannot.
FILE *plat_fopen_exclusive_rw(const char *path);
// The same file, but the stream's bytes are held in memory: reading,
// writing and seeking through it make no system call, and the bytes reach
// the file in one pass when the stream is closed (plat_close_stream gives
// the system's code when they could not). For a record file that is
// appended to and then read back and patched word by word.
FILE *plat_fopen_held_rw(const char *path);
// Closes a held stream without its bytes reaching its file, for a file
// that is removed next (it keeps what it held when opened: nothing); the
// result is plat_close_stream's. Any other stream is closed as
// plat_close_stream closes it.
int plat_drop_held_stream(FILE *file);
// Results of plat_held_read and plat_held_patch.
enum Plat_held_result : int {
    PLAT_HELD_DONE = 0,
    PLAT_HELD_NOT_HELD = -1,   // the stream is no held one
    PLAT_HELD_OUTSIDE = -2,    // the range runs past the stream's end
    PLAT_HELD_FAILED = -3,     // the stream's buffer could not be flushed
};
// Copies length bytes at byte offset of a held stream into buffer, or
// over the bytes there, without moving the stream's position; a patch
// never makes the stream longer. Nothing is copied unless the result is
// PLAT_HELD_DONE.
int plat_held_read(FILE *file, long long offset, void *buffer, size_t length);
int plat_held_patch(FILE *file, long long offset, const void *bytes, size_t length);
// Writes length bytes at the position of a held stream, as a write through
// the library would (past the end, the gap reads as zeros), and moves the
// position past them; PLAT_HELD_FAILED when memory runs out (the close then
// reports it). The library's own calls on a held stream see what these
// routines did only after an fseek: a writer that uses them keeps to them.
int plat_held_write(FILE *file, const void *bytes, size_t length);
// Puts the position of a held stream at offset from the start, the
// position or the end (SEEK_SET, SEEK_CUR, SEEK_END) and tells it in
// *position; PLAT_HELD_OUTSIDE for a position before the start.
int plat_held_seek(FILE *file, long long offset, int whence, long long *position);
// Creates an empty file under a short unique name of its own in the
// directory of target and puts its path into out (size bytes); the file is
// on the scratch list until it is published, renamed or removed. 0, or -1
// when the directory takes no file or the path does not fit.
int plat_create_temp_beside(const char *target, char *out, size_t size);
// Moves the finished file from to the name to, only while nothing exists
// there, in one step (no moment where to holds part of the file). 0 moved,
// 1 to exists (from is left as it is), -1 failed.
int plat_publish_file(const char *from, const char *to);
// Flushes the stream and has the system write its data to the disk; 0, or
// -1 when either fails.
int plat_sync_file(FILE *file);
// The local time broken down; plat_fix_local_time (seconds since 1970, -1
// for the clock again) fixes it for tests.
void plat_local_time_fields(struct tm *fields);
void plat_fix_local_time(long long seconds);

// ---- side files -------------------------------------------------------------------
// The files a run makes for itself beside its outputs: lists, reports,
// procedures, command files, a run's screen log, a confirm file. Their
// names lie in folders that others may write to, so each is made as an
// output is: what stands at the name is looked at without following it,
// and only nothing or a regular file of the run's user is replaced (never a
// symbolic link, a FIFO, a device or another user's file); the text goes to
// a temporary file beside it (on the scratch list, so that an interrupt
// removes it) that is renamed over the name once it is whole, so that no
// reader ever sees part of one.
enum Plat_side_status : int {
    PLAT_SIDE_OK = 0,
    PLAT_SIDE_FAILED = -1,        // no temporary file, a failed write, close or rename (the code in plat_last_error)
    PLAT_SIDE_NOT_REGULAR = -2,   // a FIFO, a device, a folder or a socket stands at the name
    PLAT_SIDE_LINK = -4,          // a symbolic link stands at the name
    PLAT_SIDE_OTHER_OWNER = -5,   // another user's file stands at the name
    PLAT_SIDE_TAKEN = -7,         // PLAT_SIDE_IF_FREE: something stands at the name
};
// How the file takes its name.
enum Plat_side_mode : int {
    PLAT_SIDE_REPLACE = 0,   // a file of the user's at the name is replaced
    PLAT_SIDE_APPEND = 1,    // the same, its text carried over first and the new text after it
    PLAT_SIDE_IF_FREE = 2,   // only while nothing stands at the name
};
// What stands at path, the final component not followed: PLAT_SIDE_OK for
// nothing or a regular file of the run's user, else why it may not be
// written.
int plat_check_side_name(const char *path);
// A write stream on a new temporary file beside path, once the name passes
// the check (PLAT_SIDE_IF_FREE: once nothing stands there); null with the
// reason in *status (may be null). The stream keeps its first failed
// write as plat_fopen_log's do.
FILE *plat_open_side_file(const char *path, int mode, int *status);
// Closes the stream and puts its file under its name: PLAT_SIDE_OK, or why
// not (the temporary file is then removed and the name left as it was).
// The name is looked at again first, so that a link or a FIFO put there
// meanwhile is refused; a rename never writes through what it replaces.
int plat_place_side_file(FILE *file);
// Closes the stream and removes its temporary file; the name is left as
// it was.
void plat_drop_side_file(FILE *file);
// The name an open side file is to take, and the temporary file that
// holds its text meanwhile (for a run that reads back what it wrote, once
// it has flushed the stream); "" for any other stream, valid while it is
// open.
const char *plat_side_file_name(FILE *file);
const char *plat_side_file_temp_name(FILE *file);
// Removes the regular file of the run's user at path, for a list that a
// run with nothing to list does not leave behind: PLAT_SIDE_OK (also when
// nothing stands there), or why the name was left alone.
int plat_remove_side_file(const char *path);

// ---- scratch files ------------------------------------------------------------------
// Files and folders that a run makes beside its work and that must not
// outlive a run a signal ends: the handler removes everything listed with
// plat_remove_scratch_paths_now. plat_create_temp_beside lists the file it
// makes; plat_publish_file and plat_rename_file drop the name they move
// away, plat_remove_file and plat_remove_tree the name they remove.
enum Plat_scratch_kind : int {
    PLAT_SCRATCH_FILE = 0,   // a file the run made: removed
    PLAT_SCRATCH_FOLDER,     // a folder the run made: removed with what it holds
    PLAT_SCRATCH_PENDING,    // a name the run is about to write: the file that stands there
                             // when it is listed stays while it is unchanged; anything else
                             // found there is the run's and is removed
};
// Lists the path (again, with the new kind, when it is listed already);
// 0, or -1 when the path is too long or the list full (the path is then not
// removed by an interrupt). List a file once it exists, with the
// interrupts held from its making to here.
int plat_add_scratch_path(const char *path, int kind);
// Takes the path off the list; nothing when it is not on it.
void plat_drop_scratch_path(const char *path);
// Removes every listed path. Only async-signal-safe calls: for a handler.
void plat_remove_scratch_paths_now(void);

// ---- private folders and copies ---------------------------------------------------
// Makes a new folder <parent>/<prefix>XXXXXX (the X made unique) that only
// its owner can enter, its path into out (size bytes). 0, or -1.
int plat_make_private_dir(const char *parent, const char *prefix, char *out, size_t size);
// Makes the folder path (its parent must exist), readable by all as the
// system's defaults allow. 0, also when a folder is there already; -1.
int plat_make_directory(const char *path);
// Removes the folder and everything in it, 16 folders deep at most (a
// file or a link: itself); it leaves the scratch list. 0, also when nothing
// is there; -1.
int plat_remove_tree(const char *path);
// Copies the file over to (replacing it) through a temporary file beside
// it, so that to never holds part of a copy. 0, or -1.
int plat_copy_file(const char *from, const char *to);

// ---- test knobs --------------------------------------------------------------------
// When the environment variable KS_PLAT_NO_SPACE_IF holds text that the
// path holds, every later write through fd fails as on a full file system
// (ENOSPC). Called on every file the platform layer opens for writing. Only
// builds with assertions (the test builds) have the knob; in a Release
// build the call does nothing.
void plat_apply_write_knobs(int fd, const char *path);

// ---- folder listings -------------------------------------------------------------
// Calls visit(name, context) for every entry of the folder in the order the
// system gives them, "." and ".." left out; the working directory is not
// changed. A visit that returns non-zero stops the listing. 0, or -1 when
// the folder cannot be read.
int plat_list_folder(const char *folder, int (*visit)(const char *name, void *context), void *context);
// 1 when name matches the shell wildcard pattern ('*', '?', '[...]'),
// compared with its case; else 0.
int plat_name_matches(const char *pattern, const char *name);
// Compares two names as version strings: runs of digits by their value
// ("r9" before "r10"), everything else byte by byte. <0, 0 or >0.
int plat_version_compare(const char *a, const char *b);

// ---- run state -------------------------------------------------------------------
// Puts the platform's values of a run back to their start values (the
// environment knobs read again); the first step of reset_run_state.
void reset_platform_state(void);
