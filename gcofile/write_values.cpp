// The writer's buffer and value encodings: every value is formatted into the
// writer's own buffer, which goes to the file a line (ASCII) or an 800-byte
// block (binary) at a time. Nothing here allocates per value. Also the open
// and close of the output, which is written under a temporary name and put
// in place only when complete.
#include "gcofile/gcofile.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "runtime/frame.h"
#include "runtime/progress.h"
#include "runtime/traps.h"

// ---- buffer ------------------------------------------------------------------------------------

int flush_gco_buffer(Gco_file_writer *w)
{
    if (w->length == 0) return 0;
    int result = 0;
    if (w->ascii) {
        // A line end after every line; on this platform a bare line feed.
        w->buffer[w->length] = '\n';
        if (std::fwrite(w->buffer, 1, w->length + 1, w->file) != static_cast<size_t>(w->length + 1)) result = -1;
    } else {
        if (std::fwrite(w->buffer, 1, w->length, w->file) != static_cast<size_t>(w->length)) result = -1;
    }
    w->length = 0;
    return result;
}

// Copies n bytes; in the ASCII form a carriage return or line feed becomes a
// blank so that a text never breaks the line structure.
static void copy_gco_bytes(Gco_file_writer *w, const char *p, int n)
{
    char *dst = w->buffer + w->length;
    if (w->ascii) {
        for (int k = 0; k < n; ++k) dst[k] = (p[k] == '\r' || p[k] == '\n') ? ' ' : p[k];
    } else {
        std::memcpy(dst, p, n);
    }
    w->length += n;
}

int append_gco_bytes(Gco_file_writer *w, const char *p, int n)
{
    if (n <= 0) return 0;
    if (w->ascii && w->length > 0 && w->length + n > w->capacity) {
        if (flush_gco_buffer(w) != 0) return -1;
    }
    while (w->length + n > w->capacity) {
        int part = w->capacity - w->length;
        copy_gco_bytes(w, p, part);
        p += part;
        n -= part;
        if (flush_gco_buffer(w) != 0) return -1;
    }
    copy_gco_bytes(w, p, n);
    return 0;
}

// ---- values ----------------------------------------------------------------------------------------

// The comma before every value of an ASCII line but its first.
static int put_separator(Gco_file_writer *w)
{
    if (w->length > 0) return append_gco_bytes(w, ",", 1);
    return 0;
}

static int put_big_endian(Gco_file_writer *w, uint64_t bits, int n)
{
    char bytes[8];
    for (int k = 0; k < n; ++k) bytes[k] = static_cast<char>((bits >> (8 * (n - 1 - k))) & 0xFF);
    return append_gco_bytes(w, bytes, n);
}

int put_gco_int(Gco_file_writer *w, int value)
{
    if (!w->ascii) return put_big_endian(w, static_cast<uint32_t>(value), 4);
    char text[16];
    auto end = std::to_chars(text, text + sizeof text, value).ptr;
    if (put_separator(w) != 0) return -1;
    return append_gco_bytes(w, text, static_cast<int>(end - text));
}

int put_gco_double(Gco_file_writer *w, double value)
{
    if (!w->ascii) {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return put_big_endian(w, bits, 8);
    }
    // Sixteen significant digits in the shortest form, as printf's %.16g.
    char text[40];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 16);
    if (result.ec != std::errc()) return -1;
    if (put_separator(w) != 0) return -1;
    return append_gco_bytes(w, text, static_cast<int>(result.ptr - text));
}

int put_gco_char(Gco_file_writer *w, int value)
{
    signed char byte = static_cast<signed char>(value);
    if (!w->ascii) return append_gco_bytes(w, reinterpret_cast<const char *>(&byte), 1);
    return put_gco_int(w, byte);
}

int put_gco_short(Gco_file_writer *w, int value) { return put_gco_int(w, static_cast<int16_t>(value)); }

int put_gco_string(Gco_file_writer *w, const char *text)
{
    size_t n = text ? std::strlen(text) : 0;
    if (n > 0x7FFFFFFF) return -1;
    if (put_gco_int(w, static_cast<int>(n)) != 0) return -1;
    if (w->ascii && put_separator(w) != 0) return -1;
    return append_gco_bytes(w, text ? text : "", static_cast<int>(n));
}

int put_gco_id(Gco_file_writer *w, int index)
{
    if (!w->ascii) {
        uint32_t bits = static_cast<uint32_t>(index);
        if (index >= 0 && index < GCO_ID_MARKER_LIMIT) bits = (bits & 0x00FFFFFFu) | (static_cast<uint32_t>(w->marker & 0xFF) << 24);
        return put_big_endian(w, bits, 4);
    }
    char text[16];
    text[0] = w->marker;
    auto end = std::to_chars(text + 1, text + sizeof text, index).ptr;
    if (put_separator(w) != 0) return -1;
    return append_gco_bytes(w, text, static_cast<int>(end - text));
}

static int put_doubles(Gco_file_writer *w, const double *v, int n, int *status)
{
    for (int k = 0; k < n && *status == 0; ++k) *status = put_gco_double(w, v ? v[k] : 0.0);
    return *status;
}

int put_gco_vec3(Gco_file_writer *w, const double *v, int *status) { return put_doubles(w, v, 3, status); }
int put_gco_vec4(Gco_file_writer *w, const double *v, int *status) { return put_doubles(w, v, 4, status); }
int put_gco_mat3(Gco_file_writer *w, const double *m, int *status) { return put_doubles(w, m, 9, status); }

int put_gco_point_list(Gco_file_writer *w, int count, const double *points, int *status)
{
    if (*status == 0) *status = put_gco_int(w, count);
    if (count > 0 && !points && *status == 0) *status = -1;
    for (int k = 0; k < count && *status == 0; ++k) put_gco_vec3(w, points + 3 * k, status);
    return *status;
}

// ---- open and close ------------------------------------------------------------------------------------

static char *copy_text(const char *text)
{
    size_t n = std::strlen(text);
    char *copy = static_cast<char *>(std::malloc(n + 1));
    if (copy) std::memcpy(copy, text, n + 1);
    return copy;
}

static void release_writer_paths(Gco_file_writer *w)
{
    std::free(w->path);
    std::free(w->temp_path);
    w->path = nullptr;
    w->temp_path = nullptr;
}

// The text the target holds now, copied to the head of the new file: the
// text form appends to an existing file while KS_APPEND_TO_CONFIRM_FILE is
// set, and the target is still only replaced when the whole file is there.
static int carry_over_target_text(const char *path, FILE *to)
{
    if (!plat_is_regular_file(path)) return 0;
    FILE *from = std::fopen(path, "rb");
    if (!from) return -1;
    char chunk[8192];
    int result = 0;
    size_t n;
    while (result == 0 && (n = std::fread(chunk, 1, sizeof chunk, from)) > 0)
        if (std::fwrite(chunk, 1, n, to) != n) result = -1;
    if (std::ferror(from)) result = -1;
    std::fclose(from);
    return result;
}

int open_gco_file_write(const char *path, int mode, Gco_file_writer *w)
{
    *w = Gco_file_writer{};
    w->ascii = mode == 1;
    w->capacity = w->ascii ? GCO_ASCII_LINE : GCO_BINARY_BLOCK;
    w->marker = '#';
    const char *open_error = w->ascii ? "Error - failure to open text file for write access\n"
                                      : "Error - failure to open binary file for write access\n";
    // The temporary beside the target, so that the rename stays within one
    // file system and a reader never sees a half-written file by its name;
    // its short name of its own fits wherever the target's name fits.
    w->path = copy_text(path);
    const size_t temp_size = std::strlen(path) + 32;
    w->temp_path = static_cast<char *>(std::malloc(temp_size));
    if (w->path && w->temp_path) {
        // An interrupt between the making of the file and the handler's
        // knowing of it would leave the file behind.
        plat_hold_interrupts(1);
        if (plat_create_temp_beside(path, w->temp_path, temp_size) == 0) {
            set_signal_output_path(w->temp_path);
            w->file = plat_fopen_write_nofollow(w->temp_path, "w");
            if (!w->file) {
                plat_remove_file(w->temp_path);
                set_signal_output_path(nullptr);
            }
        }
        plat_hold_interrupts(0);
    }
    if (!w->file) {
        print_progress_error("%s", open_error);
        print_progress_error("File name %s\n", path);
        release_writer_paths(w);
        return -1;
    }
    if (w->ascii && gco_file_state.append_to_confirm_file && carry_over_target_text(path, w->file) != 0) {
        print_progress_error("%s", open_error);
        print_progress_error("File name %s\n", path);
        // Already failing: only the unfinished file is removed.
        (void)close_gco_file_write(w, 0);
        return -1;
    }
    const char *magic = w->ascii ? GCO_FILE_MAGIC_ASCII : GCO_FILE_MAGIC_BINARY;
    if (append_gco_bytes(w, magic, 8) != 0) {
        print_progress_error("Error - failure to write file header\n");
        (void)close_gco_file_write(w, 0);
        return -1;
    }
    return 0;
}

int close_gco_file_write(Gco_file_writer *w, int complete)
{
    if (!w->file) {
        release_writer_paths(w);
        return -1;
    }
    int result = flush_gco_buffer(w);
    const bool failed_before = std::ferror(w->file) != 0;
    // The reason of the first failed write (a full file system ...), kept
    // by the stream since the write that met it.
    const int error = plat_close_stream(w->file);
    w->file = nullptr;
    if (error != 0) {
        if (!failed_before) print_progress_error("Error in close of gco file\n");
        print_progress_error("Error - failure to write gco file %s: %s\n", w->path, plat_error_text(error));
        result = -1;
    }
    // A run whose log is lost (a full file system) ends with the progress
    // file's code, and a failed run keeps no output.
    if (complete && result == 0 && progress_file_write_error() != 0) result = -1;
    if (complete && result == 0) {
        if (plat_rename_file(w->temp_path, w->path) != 0) {
            print_progress_error("Error - failure to put gco file %s in place\n", w->path);
            result = -1;
        }
    }
    if (!complete || result != 0) plat_remove_file(w->temp_path);
    set_signal_output_path(nullptr);
    release_writer_paths(w);
    return result;
}
