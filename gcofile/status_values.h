// Value writers under the sticky status word, shared by the frame records and
// the body writers: each writes only while the status is 0 and leaves the
// first failure in it.
#pragma once

#include <cstdlib>

#include "gcofile/gcofile.h"

inline void put_int_s(Gco_file_writer *w, int v, int *status)
{
    if (*status == 0) *status = put_gco_int(w, v);
}
inline void put_char_s(Gco_file_writer *w, int v, int *status)
{
    if (*status == 0) *status = put_gco_char(w, v);
}
inline void put_double_s(Gco_file_writer *w, double v, int *status)
{
    if (*status == 0) *status = put_gco_double(w, v);
}
inline void put_string_s(Gco_file_writer *w, const char *text, int *status)
{
    if (*status == 0) *status = put_gco_string(w, text);
}
inline void put_ints_s(Gco_file_writer *w, const int *v, int n, int *status)
{
    for (int k = 0; k < n && *status == 0; ++k) *status = put_gco_int(w, v ? v[k] : 0);
}
inline void put_doubles_s(Gco_file_writer *w, const double *v, int n, int *status)
{
    for (int k = 0; k < n && *status == 0; ++k) *status = put_gco_double(w, v ? v[k] : 0.0);
}
// Ends the current ASCII line (the fixed line ends inside some bodies).
inline void end_line_s(Gco_file_writer *w, int *status)
{
    if (*status == 0 && w->ascii) *status = flush_gco_buffer(w);
}
// A body without data fails the write.
inline bool missing_body_s(const void *data, int *status)
{
    if (data) return false;
    if (*status == 0) *status = -1;
    return true;
}

// ---- the reading side of the bodies ----------------------------------------------------------------

// true when all n doubles could be read.
inline bool read_gco_doubles(Gco_file_reader *r, double *v, int n)
{
    for (int k = 0; k < n; ++k)
        if (read_gco_double(r, &v[k]) != 0) return false;
    return true;
}

// A text read from the file, freed with its holder on every way out.
struct Gco_read_text {
    char *p = nullptr;
    Gco_read_text() = default;
    Gco_read_text(const Gco_read_text &) = delete;
    Gco_read_text &operator=(const Gco_read_text &) = delete;
    ~Gco_read_text() { std::free(p); }
};
