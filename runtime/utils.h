// Small routines on C strings and files that the read legs, the writers and
// the reporting share: ASCII case conversion, splitting a path into its
// directory, name and extension, copying one word of a pre-split line,
// turning a list of numbers and ranges into flags, two file tests, the
// checked conversion of a double to an int, and the big-endian words of the
// file formats. None of them allocates memory.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- strings ----------------------------------------------------------------------
// ASCII 'A'-'Z' to 'a'-'z' in place (other bytes unchanged); null is ignored.
void str_to_lower(char *text);
// ASCII 'a'-'z' to 'A'-'Z' in place (other bytes unchanged); null is ignored.
void str_to_upper(char *text);

// Splits path in place at its last separator ('/' or '\') and the last '.'
// of its final component. dir and ext are null when absent; a final
// component starting with '.' gives an empty name. 0, or -1 for an empty
// (or null) path.
int split_file_path(char *path, char **dir, char **name, char **ext);

// Copies word i of line (offset offsets[i], length lengths[i]) into dest of
// dest_size bytes, NUL-terminated; dest is cleared first. A word that does
// not fit is cut to dest_size - 1 characters; a negative offset or length
// gives an empty word.
void get_word(int i, const int *offsets, const int *lengths, const char *line, char *dest,
              size_t dest_size);

// Clears the n flags, then sets flag k for every value k (0 <= k < n) that
// the text lists as a number or as a range a-b (separated by blanks or
// commas). Other text is skipped.
void parse_number_ranges(const char *text, int n, int *flags);

// ---- files ------------------------------------------------------------------------
// 1 when the path names something that can be opened for reading as a file
// (a directory gives 0), else 0.
int file_exists(const char *path);
// The file's size in bytes from its status; 0 when path is null or the
// status cannot be read. Sizes beyond the int range give INT_MAX.
int file_size(const char *path);

// ---- doubles to integers ----------------------------------------------------------
// A double as an int, truncated toward zero: 0 with *out set when the value
// is finite and its truncation lies in the int range, else -1 with *out
// untouched. Counts, indices and ids computed from a damaged file (NaN,
// 1e20) go through here, since the plain cast of such a value is undefined.
inline int double_to_int(double value, int *out)
{
    if (!(value > -2147483649.0 && value < 2147483648.0)) return -1;
    *out = static_cast<int>(value);
    return 0;
}
// A double held to low .. high, then truncated toward zero; NaN gives low.
// For a routine that has no failure result and clamps its value anyway.
inline int clamped_int(double value, int low, int high)
{
    if (!(value > low)) return low;
    return value >= high ? high : static_cast<int>(value);
}

// ---- big-endian words ----------------------------------------------------------------
// The files the legs read and write store their words most significant byte
// first, whatever the machine; the caller has checked that the bytes are there.
inline uint32_t read_be32u(const unsigned char *p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
inline int read_be32(const unsigned char *p) { return static_cast<int32_t>(read_be32u(p)); }
inline unsigned read_be16u(const unsigned char *p) { return (unsigned{p[0]} << 8) | p[1]; }
inline int read_be16(const unsigned char *p) { return static_cast<int16_t>(read_be16u(p)); }
inline void write_be32(unsigned char *p, uint32_t value)
{
    p[0] = static_cast<unsigned char>(value >> 24);
    p[1] = static_cast<unsigned char>(value >> 16);
    p[2] = static_cast<unsigned char>(value >> 8);
    p[3] = static_cast<unsigned char>(value);
}
