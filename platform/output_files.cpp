// The files a run writes beside its work: the log opened so that it can
// never block the run or land in anything but a regular file, its stream
// keeping the reason of a failed write for the end of the run, record files
// whose bytes are held in memory until they are closed, and an output made
// under a temporary name of its own and published under its final name
// only while that name is still free. Nothing here ever replaces a file
// that another process put at a path.
#include "platform/platform.h"
#include "platform/held_lines.h"
#include "platform/platform_state.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The directory part of path ("." when it has none), into out.
int directory_of(const char *path, char *out, size_t size)
{
    const size_t base = plat_path_basename_offset(path);
    if (base == 0) return std::snprintf(out, size, ".") < static_cast<int>(size) ? 0 : -1;
    // "/name": the root; otherwise the text before the last separator.
    const size_t n = base == 1 ? 1 : base - 1;
    if (n >= size) return -1;
    std::memcpy(out, path, n);
    out[n] = '\0';
    return 0;
}

// The name a symbolic link to nothing leads to, link after link (16 at
// most): the file that writing through the path would make. Any other
// path is itself.
std::string name_written_through(const char *path)
{
    std::string at = path;
    for (int depth = 0; depth < 16; ++depth) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        char target[4096];
        const ssize_t n = readlink(at.c_str(), target, sizeof target - 1);
        if (n <= 0) break;
        target[n] = '\0';
        if (target[0] == '/') {
            at = target;
            continue;
        }
        char dir[4096];
        if (directory_of(at.c_str(), dir, sizeof dir) != 0) break;
        at = std::string(dir) + "/" + target;
    }
    return at;
}

}  // namespace

// ---- identity of two paths ------------------------------------------------------------------

int plat_same_file(const char *a, const char *b)
{
    if (!a || !b || !*a || !*b) return 0;
    if (std::strcmp(a, b) == 0) return 1;
    struct stat sa, sb;
    const bool has_a = stat(a, &sa) == 0, has_b = stat(b, &sb) == 0;
    if (has_a && has_b) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (has_a != has_b) return 0;
    // Neither exists yet: the same name in the same directory, however the
    // directory is spelt; a link to nothing counts as the name it leads to,
    // which writing through it would make.
    const std::string through_a = name_written_through(a), through_b = name_written_through(b);
    a = through_a.c_str();
    b = through_b.c_str();
    if (std::strcmp(a, b) == 0) return 1;
    const char *na = a + plat_path_basename_offset(a), *nb = b + plat_path_basename_offset(b);
    if (std::strcmp(na, nb) != 0) return 0;
    char da[4096], db[4096];
    if (directory_of(a, da, sizeof da) != 0 || directory_of(b, db, sizeof db) != 0) return 0;
    if (stat(da, &sa) != 0 || stat(db, &sb) != 0) return std::strcmp(da, db) == 0;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// ---- streams that keep the reason of a failed write ----------------------------------------
//
// The C library drops a stream's buffer when a write fails and keeps only a
// flag, so by the end of a run the system's reason (a full file system, a
// quota, an I/O error) is gone. A log or output stream is therefore made on
// write and seek routines of our own that keep the first failure's code.

namespace {

struct Held_bytes;

struct Kept_stream {
    FILE *stream;
    int fd;
    int error;      // the system's code of the first failed write or close
    bool in_use;
    Held_bytes *held;   // the bytes of a held stream, null for the others
    Plat_held_lines *lines;   // where a log's lines wait for their batch; null: written at once
};

// Streams open at once: a run has its progress file and an output or two.
// A stream that finds no free entry is an ordinary one.
constexpr int KEPT_STREAMS = 32;
Kept_stream kept_streams[KEPT_STREAMS];

// The two entries found last: a writer goes to and fro between its data
// and index streams, a few words at a time.
Kept_stream *kept_found[2];

Kept_stream *find_kept_stream(FILE *file)
{
    if (!file) return nullptr;
    for (Kept_stream *k : kept_found)
        if (k && k->in_use && k->stream == file) return k;
    for (Kept_stream &k : kept_streams)
        if (k.in_use && k.stream == file) {
            kept_found[1] = kept_found[0];
            kept_found[0] = &k;
            return &k;
        }
    return nullptr;
}

// Writes the bytes to fd, the system's code of a failure into *error (0
// when none); the count written. Async-signal-safe.
size_t write_fully(int fd, const char *data, size_t size, int *error)
{
    size_t done = 0;
    *error = 0;
    while (done < size) {
        // At most a write piece at once: held record files come here a
        // megabyte block at a time, which handed over whole costs the
        // system more per byte the larger the file.
        const ssize_t n = write(fd, data + done, std::min(size - done, PLAT_WRITE_PIECE));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    return done;
}

// Writes the bytes to the stream's file at once, keeping the first failure.
ssize_t write_through(Kept_stream *k, const char *data, size_t size)
{
    int error = 0;
    const size_t done = write_fully(k->fd, data, size, &error);
    if (error && !k->error) k->error = error;
    // The library takes a short count (0 included) as the failure.
    return static_cast<ssize_t>(done);
}

long long monotonic_ns(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

constexpr long long HELD_LINES_WAIT_NS = 1000000000LL;

// Writes the held lines (all held bytes, or only the complete lines) and
// keeps the rest. The interrupts wait meanwhile: a handler that came
// between the write and the drop of what it wrote would write it again.
void write_held_lines(Kept_stream *k, bool all)
{
    Plat_held_lines &h = *k->lines;
    plat_hold_interrupts(1);
    const size_t length = static_cast<size_t>(h.length);
    const size_t n = all ? length : static_cast<size_t>(h.complete);
    if (n > 0) {
        write_through(k, h.bytes, n);
        std::memmove(h.bytes, h.bytes + n, length - n);
        h.length = static_cast<sig_atomic_t>(length - n);
        h.complete = 0;
    }
    h.last_batch_ns = monotonic_ns();
    plat_hold_interrupts(0);
}

ssize_t kept_stream_write(void *cookie, const char *data, size_t size)
{
    Kept_stream *k = static_cast<Kept_stream *>(cookie);
    if (!k->lines) return write_through(k, data, size);
    Plat_held_lines &h = *k->lines;
    bool line_ended = false;
    size_t done = 0;
    while (done < size) {
        if (static_cast<size_t>(h.length) == PLAT_HELD_LINES_SIZE) {
            // Full: the complete lines go; a line longer than the room goes in parts.
            write_held_lines(k, h.complete == 0);
        }
        const size_t at = static_cast<size_t>(h.length);
        const size_t part = std::min(size - done, PLAT_HELD_LINES_SIZE - at);
        std::memcpy(h.bytes + at, data + done, part);
        const char *end = static_cast<const char *>(memrchr(data + done, '\n', part));
        // The bytes are in place before the lengths that let a handler see them.
        std::atomic_signal_fence(std::memory_order_release);
        h.length = static_cast<sig_atomic_t>(at + part);
        if (end) {
            h.complete = static_cast<sig_atomic_t>(at + static_cast<size_t>(end - (data + done)) + 1);
            line_ended = true;
        }
        done += part;
    }
    // One clock reading per write that ends a line: no system call (the
    // clock is read in user space).
    if (line_ended && monotonic_ns() - h.last_batch_ns >= HELD_LINES_WAIT_NS) write_held_lines(k, false);
    return static_cast<ssize_t>(size);
}

int kept_stream_seek(void *cookie, off64_t *offset, int whence)
{
    Kept_stream *k = static_cast<Kept_stream *>(cookie);
    // The file's position is the one after every byte the stream was given.
    if (k->lines) write_held_lines(k, true);
    const off_t at = lseek(k->fd, static_cast<off_t>(*offset), whence);
    if (at == static_cast<off_t>(-1)) return -1;
    *offset = at;
    return 0;
}

int kept_stream_close(void *cookie)
{
    Kept_stream *k = static_cast<Kept_stream *>(cookie);
    if (k->lines) {
        write_held_lines(k, true);
        plat_hold_interrupts(1);
        k->lines->fd = -1;
        k->lines->length = 0;
        k->lines->complete = 0;
        k->lines = nullptr;
        plat_hold_interrupts(0);
    }
    const int closed = close(k->fd);
    if (closed != 0 && !k->error) k->error = errno;
    // The entry is free again; its code stays readable until it is reused.
    k->in_use = false;
    k->stream = nullptr;
    k->fd = -1;
    return closed;
}

// A write stream on the open descriptor fd ("w" or "a"), one that keeps
// its failure where an entry is free, else the library's own; it owns fd.
// Null on failure (fd left open).
FILE *open_kept_stream(int fd, const char *mode)
{
    for (Kept_stream &k : kept_streams) {
        if (k.in_use) continue;
        k = Kept_stream{nullptr, fd, 0, true, nullptr, nullptr};
        const cookie_io_functions_t io{nullptr, kept_stream_write, kept_stream_seek, kept_stream_close};
        k.stream = fopencookie(&k, mode, io);
        if (!k.stream) k = Kept_stream{nullptr, -1, 0, false, nullptr, nullptr};
        return k.stream;
    }
    return fdopen(fd, mode);
}

}  // namespace

// ---- record files held in memory ----------------------------------------------------------------
//
// A writer that appends records and then reads back and patches words of
// them would, on an ordinary stream, pay a seek, a read or a write and a
// flush of the stream's buffer for every word. Its file's bytes are held
// here instead, in blocks of HELD_BLOCK bytes (a block is never moved, so
// growth copies nothing), and reach the file in one pass at the close.

namespace {

constexpr size_t HELD_BLOCK = size_t(1) << 20;

struct Held_bytes {
    std::vector<unsigned char *> blocks;
    long long length = 0;     // bytes written so far
    long long position = 0;   // the stream's position, possibly past the end
    // The library has read through the stream since it was last flushed
    // here: its buffer may hold bytes read ahead, and bytes it was given
    // since may land elsewhere than at the position.
    bool read_ahead = false;
    // The file is removed next: the close frees the bytes unwritten.
    bool dropped = false;
};

// Blocks enough for end bytes; false when memory runs out.
bool reserve_held(Held_bytes &h, long long end)
{
    while (static_cast<long long>(h.blocks.size() * HELD_BLOCK) < end) {
        unsigned char *block = static_cast<unsigned char *>(std::malloc(HELD_BLOCK));
        if (!block) return false;
        try {
            h.blocks.push_back(block);
        } catch (...) {
            std::free(block);
            return false;
        }
    }
    return true;
}

// Copies n bytes at offset out of (into, when in is set) the held bytes,
// whose blocks cover the range.
void copy_held(Held_bytes &h, long long offset, unsigned char *out, const unsigned char *in, size_t n)
{
    if (n == 0) return;
    // Most copies are a record or a word inside one block.
    const size_t first = static_cast<size_t>(offset) % HELD_BLOCK;
    if (first + n <= HELD_BLOCK) {
        unsigned char *block = h.blocks[static_cast<size_t>(offset) / HELD_BLOCK] + first;
        if (in) std::memcpy(block, in, n);
        else std::memcpy(out, block, n);
        return;
    }
    while (n > 0) {
        const size_t at = static_cast<size_t>(offset) % HELD_BLOCK;
        const size_t part = std::min(n, HELD_BLOCK - at);
        unsigned char *block = h.blocks[static_cast<size_t>(offset) / HELD_BLOCK] + at;
        if (in) {
            std::memcpy(block, in, part);
            in += part;
        } else {
            std::memcpy(out, block, part);
            out += part;
        }
        offset += static_cast<long long>(part);
        n -= part;
    }
}

ssize_t held_stream_read(void *cookie, char *data, size_t size)
{
    Held_bytes &h = *static_cast<Kept_stream *>(cookie)->held;
    if (h.position >= h.length) return 0;
    h.read_ahead = true;
    const size_t n = std::min(size, static_cast<size_t>(h.length - h.position));
    copy_held(h, h.position, reinterpret_cast<unsigned char *>(data), nullptr, n);
    h.position += static_cast<long long>(n);
    return static_cast<ssize_t>(n);
}

// Writes the bytes at the position and moves it past them.
ssize_t held_stream_write(void *cookie, const char *data, size_t size)
{
    Kept_stream *k = static_cast<Kept_stream *>(cookie);
    Held_bytes &h = *k->held;
    const long long end = h.position + static_cast<long long>(size);
    if (end > static_cast<long long>(h.blocks.size() * HELD_BLOCK) && !reserve_held(h, end)) {
        if (!k->error) k->error = ENOMEM;
        return 0;
    }
    // Written past the end: the gap reads as zeros, as in a file.
    if (h.position > h.length) {
        const std::vector<unsigned char> zeros(static_cast<size_t>(h.position - h.length), 0);
        copy_held(h, h.length, nullptr, zeros.data(), zeros.size());
    }
    copy_held(h, h.position, nullptr, reinterpret_cast<const unsigned char *>(data), size);
    h.position = end;
    if (end > h.length) h.length = end;
    return static_cast<ssize_t>(size);
}

int held_stream_seek(void *cookie, off64_t *offset, int whence)
{
    Held_bytes &h = *static_cast<Kept_stream *>(cookie)->held;
    const long long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? h.position : h.length;
    const long long to = base + static_cast<long long>(*offset);
    if (to < 0) {
        errno = EINVAL;
        return -1;
    }
    h.position = to;
    *offset = to;
    return 0;
}

// The held bytes go to the file, then the file is closed as any kept one.
int held_stream_close(void *cookie)
{
    Kept_stream *k = static_cast<Kept_stream *>(cookie);
    Held_bytes *h = k->held;
    for (size_t b = 0; b < h->blocks.size(); ++b) {
        const long long start = static_cast<long long>(b * HELD_BLOCK);
        if (!k->error && !h->dropped && start < h->length) {
            const size_t n = static_cast<size_t>(std::min<long long>(h->length - start, HELD_BLOCK));
            if (kept_stream_write(k, reinterpret_cast<const char *>(h->blocks[b]), n) != static_cast<ssize_t>(n) &&
                !k->error)
                k->error = EIO;
        }
        std::free(h->blocks[b]);
    }
    delete h;
    k->held = nullptr;
    const int closed = kept_stream_close(k);
    return k->error ? -1 : closed;
}

// A read-write file made exclusively for its owner, never through a link;
// -1 when it cannot be.
int open_exclusive_rw(const char *path)
{
    if (!path || !*path) return -1;
    const int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd >= 0) plat_apply_write_knobs(fd, path);
    return fd;
}

// Flushes the library's buffer of a held stream, so that the held bytes
// and the position are all the stream holds; false when the flush failed.
bool flush_held(FILE *file, Held_bytes &h)
{
    if (std::fflush(file) != 0) return false;
    h.read_ahead = false;
    return true;
}

// The entry of a held stream, its buffer flushed; null for any other
// stream, and for one whose flush failed (*failed then set).
Kept_stream *flushed_entry(FILE *file, bool *failed)
{
    *failed = false;
    Kept_stream *k = find_kept_stream(file);
    if (!k || !k->held) return nullptr;
    if ((__fpending(file) != 0 || k->held->read_ahead) && !flush_held(file, *k->held)) {
        *failed = true;
        return nullptr;
    }
    return k;
}

// The held stream of an entry, flushed where that is needed for the n
// bytes at offset to be read or patched in the held bytes; null for any
// other stream, and for one whose flush failed (*failed then set).
Held_bytes *flushed_held(FILE *file, long long offset, size_t n, bool *failed)
{
    *failed = false;
    Kept_stream *k = find_kept_stream(file);
    if (!k || !k->held) return nullptr;
    Held_bytes &h = *k->held;
    // Bytes the library was given and still buffers go to the position
    // when they are flushed: a range of held bytes clear of them needs no
    // flush, which spares one per word that a writer reads back or patches
    // between its appends. A stream that was read keeps no stale bytes in
    // its buffer either: the flush drops them.
    const long long end = offset + static_cast<long long>(n);
    const long long pending = static_cast<long long>(__fpending(file));
    const bool clear = end <= h.length && (pending == 0 || end <= h.position || offset >= h.position + pending);
    if ((h.read_ahead || !clear) && !flush_held(file, h)) {
        *failed = true;
        return nullptr;
    }
    return &h;
}

// True when n bytes at offset lie inside the held bytes.
bool inside_held(const Held_bytes &h, long long offset, size_t n)
{
    return offset >= 0 && offset <= h.length && static_cast<unsigned long long>(h.length - offset) >= n;
}

}  // namespace

FILE *plat_fopen_exclusive_rw(const char *path)
{
    const int fd = open_exclusive_rw(path);
    if (fd < 0) return nullptr;
    FILE *f = fdopen(fd, "w+b");
    if (!f) close(fd);
    return f;
}

FILE *plat_fopen_held_rw(const char *path)
{
    const int fd = open_exclusive_rw(path);
    if (fd < 0) return nullptr;
    for (Kept_stream &k : kept_streams) {
        if (k.in_use) continue;
        Held_bytes *h = new (std::nothrow) Held_bytes;
        if (!h) break;
        k = Kept_stream{nullptr, fd, 0, true, h, nullptr};
        const cookie_io_functions_t io{held_stream_read, held_stream_write, held_stream_seek, held_stream_close};
        k.stream = fopencookie(&k, "w+b", io);
        if (k.stream) return k.stream;
        delete h;
        k = Kept_stream{nullptr, -1, 0, false, nullptr, nullptr};
        break;
    }
    // No entry free: an ordinary stream on the file does the same, slower.
    FILE *f = fdopen(fd, "w+b");
    if (!f) close(fd);
    return f;
}

int plat_held_read(FILE *file, long long offset, void *buffer, size_t length)
{
    bool failed = false;
    Held_bytes *h = flushed_held(file, offset, length, &failed);
    if (!h) return failed ? PLAT_HELD_FAILED : PLAT_HELD_NOT_HELD;
    if (!inside_held(*h, offset, length)) return PLAT_HELD_OUTSIDE;
    copy_held(*h, offset, static_cast<unsigned char *>(buffer), nullptr, length);
    return PLAT_HELD_DONE;
}

int plat_held_patch(FILE *file, long long offset, const void *bytes, size_t length)
{
    bool failed = false;
    Held_bytes *h = flushed_held(file, offset, length, &failed);
    if (!h) return failed ? PLAT_HELD_FAILED : PLAT_HELD_NOT_HELD;
    if (!inside_held(*h, offset, length)) return PLAT_HELD_OUTSIDE;
    copy_held(*h, offset, nullptr, static_cast<const unsigned char *>(bytes), length);
    return PLAT_HELD_DONE;
}

int plat_held_write(FILE *file, const void *bytes, size_t length)
{
    bool failed = false;
    Kept_stream *k = flushed_entry(file, &failed);
    if (!k) return failed ? PLAT_HELD_FAILED : PLAT_HELD_NOT_HELD;
    if (length == 0) return PLAT_HELD_DONE;
    const ssize_t n = held_stream_write(k, static_cast<const char *>(bytes), length);
    return n == static_cast<ssize_t>(length) ? PLAT_HELD_DONE : PLAT_HELD_FAILED;
}

int plat_held_seek(FILE *file, long long offset, int whence, long long *position)
{
    bool failed = false;
    Kept_stream *k = flushed_entry(file, &failed);
    if (!k) return failed ? PLAT_HELD_FAILED : PLAT_HELD_NOT_HELD;
    off64_t at = offset;
    if (held_stream_seek(k, &at, whence) != 0) return PLAT_HELD_OUTSIDE;
    if (position) *position = at;
    return PLAT_HELD_DONE;
}

int plat_stream_descriptor(FILE *file)
{
    if (!file) return -1;
    if (const Kept_stream *k = find_kept_stream(file)) return k->fd;
    return fileno(file);
}

// ---- logs whose lines are held ----------------------------------------------------------------

namespace {

void write_all_held_lines(void)
{
    for (Kept_stream &k : kept_streams)
        if (k.in_use && k.lines) write_held_lines(&k, true);
}

}  // namespace

int plat_hold_stream_lines(FILE *stream, Plat_held_lines *lines)
{
    Kept_stream *k = find_kept_stream(stream);
    if (!k || k->held || !lines) return -1;
    // Every byte the library is given reaches the writer at once, so that
    // the held lines are all the stream holds.
    if (std::setvbuf(stream, nullptr, _IONBF, 0) != 0) return -1;
    // A process that ends without closing the stream still writes its
    // lines: registered once per process, not per run.
    static const bool at_exit_registered = std::atexit(write_all_held_lines) == 0;
    (void)at_exit_registered;
    plat_hold_interrupts(1);
    lines->length = 0;
    lines->complete = 0;
    lines->last_batch_ns = monotonic_ns();
    lines->fd = k->fd;
    k->lines = lines;
    plat_hold_interrupts(0);
    return 0;
}

int plat_flush_stream(FILE *stream)
{
    if (!stream) return -1;
    int result = std::fflush(stream) == 0 ? 0 : -1;
    Kept_stream *k = find_kept_stream(stream);
    if (k && k->lines) {
        const int before = k->error;
        write_held_lines(k, true);
        if (k->error != before) result = -1;
    }
    return result;
}

void plat_flush_held_streams(void) { write_all_held_lines(); }

void plat_write_held_lines_now(Plat_held_lines *lines)
{
    if (!lines || lines->fd < 0) return;
    const size_t n = static_cast<size_t>(lines->complete);
    std::atomic_signal_fence(std::memory_order_acquire);
    int error = 0;
    write_fully(lines->fd, lines->bytes, n, &error);
    lines->length = 0;
    lines->complete = 0;
}

int plat_stream_write_error(FILE *file)
{
    const Kept_stream *k = find_kept_stream(file);
    return k ? k->error : 0;
}

int plat_close_stream(FILE *file)
{
    if (!file) return 0;
    Kept_stream *k = find_kept_stream(file);
    const bool failed_before = std::ferror(file) != 0;
    errno = 0;
    int error = std::fflush(file) != 0 ? errno : 0;
    if (std::fclose(file) != 0 && !error) error = errno;
    // The first failure is the reason; a later one may only be its echo.
    if (k && k->error) error = k->error;
    if (!error && failed_before) error = EIO;
    return error;
}

int plat_drop_held_stream(FILE *file)
{
    if (Kept_stream *k = file ? find_kept_stream(file) : nullptr; k && k->held) k->held->dropped = true;
    return plat_close_stream(file);
}

const char *plat_error_text(int code) { return std::strerror(code); }

// ---- test knobs ---------------------------------------------------------------------------------

// Test builds (with assertions) only: a stray variable in a user's
// environment must never fake a full disk in a Release build.
void plat_apply_write_knobs(int fd, const char *path)
{
#ifndef NDEBUG
    const std::string &text = platform_environment().no_space_if;
    if (fd < 0 || !path || text.empty() || !std::strstr(path, text.c_str())) return;
    // Every write through the descriptor now fails as on a full file system.
    // Opened for reading too, so that a read-write stream still takes it.
    const int full = open("/dev/full", O_RDWR | O_CLOEXEC);
    if (full < 0) return;
    dup3(full, fd, O_CLOEXEC);
    close(full);
#else
    (void)fd;
    (void)path;
#endif
}

// ---- log files --------------------------------------------------------------------------------

FILE *plat_fopen_log(const char *path, int append, int flags, int *status)
{
    int ignored;
    if (!status) status = &ignored;
    *status = PLAT_LOG_FAILED;
    if (!path || !*path) return nullptr;
    // Non-blocking, so that a FIFO or a device under the name cannot stop
    // the run in the open; nothing is emptied before the file is known to
    // be a regular one that this run holds.
    int open_flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    if (!append) open_flags |= O_CREAT;
    const int fd = open(path, open_flags, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    if (fd < 0) {
        if (errno == ENXIO || errno == EISDIR) *status = PLAT_LOG_NOT_REGULAR;
        if (errno == ELOOP) *status = PLAT_LOG_LINK;
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        *status = PLAT_LOG_NOT_REGULAR;
        close(fd);
        return nullptr;
    }
    // A name in a folder that every user can write to may have been given
    // to another user's file, or to a second name of a file elsewhere:
    // emptied or written, it would be that file that is lost.
    if ((flags & PLAT_LOG_OWN_ONLY) && (st.st_uid != geteuid() || st.st_nlink > 1)) {
        *status = st.st_uid != geteuid() ? PLAT_LOG_OTHER_OWNER : PLAT_LOG_OTHER_NAMES;
        close(fd);
        return nullptr;
    }
    if ((flags & PLAT_LOG_LOCK) && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) *status = PLAT_LOG_LOCKED;
        close(fd);
        return nullptr;
    }
    const int mode_flags = fcntl(fd, F_GETFL);
    if (mode_flags == -1 || fcntl(fd, F_SETFL, (mode_flags & ~O_NONBLOCK) | (append ? O_APPEND : 0)) != 0 ||
        (!append && ftruncate(fd, 0) != 0)) {
        close(fd);
        return nullptr;
    }
    plat_apply_write_knobs(fd, path);
    FILE *f = open_kept_stream(fd, append ? "a" : "w");
    if (!f) {
        close(fd);
        return nullptr;
    }
    *status = PLAT_LOG_OPEN;
    return f;
}

FILE *plat_fopen_write_nofollow(const char *path, const char *mode)
{
    if (!mode) return nullptr;
    return plat_fopen_log(path, mode[0] == 'a', 0, nullptr);
}

// ---- outputs under a temporary name ---------------------------------------------------------

int plat_create_temp_beside(const char *target, char *out, size_t size)
{
    if (!target || !*target || !out || size == 0) return -1;
    out[0] = '\0';
    char dir[4096];
    if (directory_of(target, dir, sizeof dir) != 0) return -1;
    // A short name of its own, so that any target name that fits the file
    // system has a temporary name that fits too.
    char name[4352];
    if (plat_path_join(name, sizeof name, dir, ".ks_XXXXXX") != 0) return -1;
    // Made and listed in one step: an interrupt in between would leave it.
    plat_hold_interrupts(1);
    const int fd = mkstemp(name);
    if (fd >= 0) plat_add_scratch_path(name, PLAT_SCRATCH_FILE);
    plat_hold_interrupts(0);
    if (fd < 0) return -1;
    // mkstemp makes the file readable by its owner only; the published
    // output gets the mode any new file of the user would get.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    if (std::strlen(name) >= size) {
        plat_remove_file(name);
        return -1;
    }
    std::memcpy(out, name, std::strlen(name) + 1);
    return 0;
}

int plat_sync_file(FILE *file)
{
    if (!file || fflush(file) != 0) return -1;
    return fsync(plat_stream_descriptor(file)) == 0 ? 0 : -1;
}

int plat_publish_file(const char *from, const char *to)
{
    if (!from || !to || !*from || !*to) return -1;
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
        plat_drop_scratch_path(from);
        return 0;
    }
    if (errno == EEXIST) return 1;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
    // A file system without the exclusive rename: a hard link is made only
    // where no name exists, and the temporary name then goes.
    if (link(from, to) != 0) return errno == EEXIST ? 1 : -1;
    plat_remove_file(from);
    return 0;
}
