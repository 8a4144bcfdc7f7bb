// The reader's buffer and value decodings: an ASCII line or an 800-byte
// binary block at a time, every value parsed in place. Also the check that
// bounds every count read from the file by the bytes the file still holds,
// which runs before anything is allocated with such a count.
#include "gcofile/gcofile.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "runtime/progress.h"

// ---- open and close -------------------------------------------------------------------------------

int open_gco_stream_read(FILE *file, const char *path, Gco_file_reader *r)
{
    *r = Gco_file_reader{};
    r->path = path;
    r->file = file;
    if (!file) {
        print_progress_error("Error - failure to open file %s for read access\n", path);
        return -1;
    }
    r->file_size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        long size = std::ftell(file);
        if (size >= 0) r->file_size = size;
    }
    std::rewind(file);
    char magic[8];
    if (std::fread(magic, 1, 8, file) != 8) {
        print_progress_error("Error - failure to read header from file %s \n", path);
        return -1;
    }
    if (std::memcmp(magic, GCO_FILE_MAGIC_ASCII, 8) == 0) {
        r->ascii = 1;
        r->count = GCO_ASCII_LINE;
    } else if (std::memcmp(magic, GCO_FILE_MAGIC_BINARY, 8) == 0) {
        r->ascii = 0;
        r->count = GCO_BINARY_BLOCK;
    } else {
        print_progress_error("Error - failure to find gco header in file %s \n", path);
        return -1;
    }
    // The rest of the first ASCII line begins with the comma before the
    // version; an empty remainder (or none) is refused by the first value
    // read, so the fill's own result is not needed.
    (void)fill_gco_buffer(r);
    return 0;
}

int open_gco_file_read(const char *path, Gco_file_reader *r)
{
    return open_gco_stream_read(plat_fopen_input(path, "rb"), path, r);
}

int close_gco_file_read(Gco_file_reader *r)
{
    if (!r->file) return 0;
    int result = std::fclose(r->file);
    r->file = nullptr;
    if (result != 0) {
        print_progress_error("Error in close of gco file\n");
        return -1;
    }
    return 0;
}

// ---- buffer ------------------------------------------------------------------------------------------

int read_gco_line(FILE *file, char *buffer, int *count)
{
    // Room for 80 characters, a carriage return and the line feed; a longer
    // line of a damaged file is taken in pieces.
    if (!std::fgets(buffer, 83, file)) return -1;
    size_t n = std::strlen(buffer);
    if (n > 0 && buffer[n - 1] == '\n') --n;
    if (n > 0 && buffer[n - 1] == '\r') --n;
    buffer[n] = '\0';
    *count = static_cast<int>(n);
    return 0;
}

int fill_gco_buffer(Gco_file_reader *r)
{
    r->position = 0;
    if (r->ascii) {
        int n = 0;
        if (read_gco_line(r->file, r->buffer, &n) != 0) {
            r->count = 0;
            return -1;
        }
        r->count = n;
        return 0;
    }
    size_t got = std::fread(r->buffer, 1, GCO_BINARY_BLOCK, r->file);
    r->count = static_cast<int>(got);
    if (got > 0) return 0;
    return std::feof(r->file) ? -1 : -2;
}

// ---- bounds ---------------------------------------------------------------------------------------------

static long long gco_bytes_left(const Gco_file_reader *r)
{
    if (r->file_size < 0) return LLONG_MAX;
    long at = std::ftell(r->file);
    if (at < 0) return LLONG_MAX;
    long long left = r->file_size - at + (r->count - r->position);
    return left > 0 ? left : 0;
}

int check_gco_count(const Gco_file_reader *r, long long count, int values_per_item, int bytes_per_item)
{
    if (count < 0) return -1;
    long long per = r->ascii ? values_per_item : bytes_per_item;
    if (per <= 0) per = 1;
    if (count > LLONG_MAX / per) return -1;
    return count * per <= gco_bytes_left(r) ? 0 : -1;
}

// ---- ASCII numbers ----------------------------------------------------------------------------------------

// Positions the reader on the first character of the next number: a line
// used up is replaced by the next, one separating comma and any blanks are
// passed over. -1 when the file ends first.
static int seek_ascii_number(Gco_file_reader *r)
{
    if (r->position >= r->count && fill_gco_buffer(r) != 0) return -1;
    if (r->position < r->count && r->buffer[r->position] == ',') ++r->position;
    while (r->position < r->count && r->buffer[r->position] == ' ') ++r->position;
    if (r->position >= r->count && fill_gco_buffer(r) != 0) return -1;
    return r->position < r->count ? 0 : -1;
}

// The number ends at the next comma or blank, which is left for the next value.
static void skip_ascii_number(Gco_file_reader *r)
{
    while (r->position < r->count && r->buffer[r->position] != ',' && r->buffer[r->position] != ' ') ++r->position;
}

static int parse_ascii_int(Gco_file_reader *r, int *value)
{
    if (seek_ascii_number(r) != 0) return -1;
    const char *p = r->buffer + r->position;
    const char *end = r->buffer + r->count;
    if (*p == '+') ++p;
    auto result = std::from_chars(p, end, *value);
    if (result.ec != std::errc()) return -1;
    skip_ascii_number(r);
    return 0;
}

// ---- binary bytes ---------------------------------------------------------------------------------------------

static int take_binary(Gco_file_reader *r, unsigned char *out, int n)
{
    for (int k = 0; k < n;) {
        if (r->position >= r->count && fill_gco_buffer(r) != 0) return -1;
        int part = r->count - r->position;
        if (part > n - k) part = n - k;
        std::memcpy(out + k, r->buffer + r->position, part);
        r->position += part;
        k += part;
    }
    return 0;
}

static int take_binary_bits(Gco_file_reader *r, uint64_t *bits, int n)
{
    unsigned char bytes[8];
    // Most values lie wholly in the block: take them without the copy loop.
    if (r->count - r->position >= n) {
        std::memcpy(bytes, r->buffer + r->position, n);
        r->position += n;
    } else if (take_binary(r, bytes, n) != 0) {
        return -1;
    }
    uint64_t v = 0;
    for (int k = 0; k < n; ++k) v = (v << 8) | bytes[k];
    *bits = v;
    return 0;
}

// ---- values ---------------------------------------------------------------------------------------------------

int read_gco_int(Gco_file_reader *r, int *value)
{
    if (r->ascii) return parse_ascii_int(r, value);
    uint64_t bits;
    if (take_binary_bits(r, &bits, 4) != 0) return -1;
    *value = static_cast<int32_t>(static_cast<uint32_t>(bits));
    return 0;
}

int read_gco_char(Gco_file_reader *r, int *value)
{
    if (r->ascii) {
        if (parse_ascii_int(r, value) != 0) return -1;
        // A character is written as its byte, signed or not; anything wider
        // is damage that keeping the low byte would hide.
        if (*value < -128 || *value > 255) {
            print_progress_error("Error - character value %d out of range\n", *value);
            return -1;
        }
        return 0;
    }
    uint64_t bits;
    if (take_binary_bits(r, &bits, 1) != 0) return -1;
    *value = static_cast<int>(bits);
    return 0;
}

// A value that is not a number or is infinite is damage: no writer of the
// family makes one, and past the reader it would reach knot searches,
// divisions and integer conversions that cannot hold it. The caller's
// failure names the entity.
static int check_gco_double(double value)
{
    if (std::isfinite(value)) return 0;
    print_progress_error("Error - value %g is not a finite number\n", value);
    return -1;
}

int read_gco_double(Gco_file_reader *r, double *value)
{
    if (r->ascii) {
        if (seek_ascii_number(r) != 0) return -1;
        const char *p = r->buffer + r->position;
        if (*p == '+') ++p;
        auto result = std::from_chars(p, r->buffer + r->count, *value);
        // A value out of the double's range takes what the text conversion
        // gives it: an underflow its nearest value, an overflow the infinity
        // that is then refused.
        if (result.ec == std::errc::result_out_of_range) *value = std::strtod(p, nullptr);
        else if (result.ec != std::errc()) return -1;
        skip_ascii_number(r);
        return check_gco_double(*value);
    }
    uint64_t bits;
    if (take_binary_bits(r, &bits, 8) != 0) return -1;
    std::memcpy(value, &bits, sizeof *value);
    return check_gco_double(*value);
}

int read_gco_id(Gco_file_reader *r, int *value)
{
    if (!r->ascii) {
        uint64_t bits;
        if (take_binary_bits(r, &bits, 4) != 0) return -1;
        uint32_t id = static_cast<uint32_t>(bits);
        if ((id >> 24) == '#') id &= 0x00FFFFFFu;
        *value = static_cast<int32_t>(id);
        return 0;
    }
    if (r->position > 0 && r->position < r->count) ++r->position;
    while (r->position < r->count && r->buffer[r->position] == ' ') ++r->position;
    if (r->position >= r->count && fill_gco_buffer(r) != 0) return -1;
    if (r->position >= r->count || r->buffer[r->position] != '#') return -1;
    ++r->position;
    return parse_ascii_int(r, value);
}

int read_gco_string(Gco_file_reader *r, char **text, int *length)
{
    *text = nullptr;
    int n = 0;
    if (read_gco_int(r, &n) != 0) return -1;
    return read_gco_string_chars(r, n, text, length);
}

int read_gco_string_chars(Gco_file_reader *r, int n, char **text, int *length)
{
    *text = nullptr;
    if (n < 0 || check_gco_count(r, n, 1, 1) != 0) return -1;
    char *s = static_cast<char *>(std::malloc(static_cast<size_t>(n) + 1));
    if (!s) return -1;
    if (r->ascii) {
        bool comma_taken = false;
        if (r->position < r->count) {
            ++r->position;
            comma_taken = true;
        }
        if (n > r->count - r->position || (n == 0 && r->position >= r->count)) {
            if (fill_gco_buffer(r) != 0) {
                if (n > 0) {
                    std::free(s);
                    return -1;
                }
            } else if (!comma_taken && r->count > 0) {
                ++r->position;
            }
        }
    }
    for (int k = 0; k < n;) {
        if (r->position >= r->count && fill_gco_buffer(r) != 0) {
            std::free(s);
            return -1;
        }
        int part = r->count - r->position;
        if (part > n - k) part = n - k;
        std::memcpy(s + k, r->buffer + r->position, part);
        r->position += part;
        k += part;
    }
    s[n] = '\0';
    *text = s;
    if (length) *length = n;
    return 0;
}

static int read_doubles(Gco_file_reader *r, double *v, int n)
{
    for (int k = 0; k < n; ++k)
        if (read_gco_double(r, &v[k]) != 0) return -1;
    return 0;
}

int read_gco_vec3(Gco_file_reader *r, double *v) { return read_doubles(r, v, 3); }
int read_gco_vec4(Gco_file_reader *r, double *v) { return read_doubles(r, v, 4); }
int read_gco_mat3(Gco_file_reader *r, double *m) { return read_doubles(r, m, 9); }

int read_gco_point_list(Gco_file_reader *r, int *count, double **points)
{
    *points = nullptr;
    if (read_gco_int(r, count) != 0) return -1;
    if (*count <= 0) return 0;
    if (check_gco_count(r, *count, 3, 24) != 0) return -1;
    double *p = static_cast<double *>(std::malloc(static_cast<size_t>(*count) * 3 * sizeof(double)));
    if (!p) return -1;
    if (read_doubles(r, p, 3 * *count) != 0) {
        std::free(p);
        return -1;
    }
    *points = p;
    return 0;
}
