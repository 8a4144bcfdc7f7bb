// Numbers and angles of dimension annotations printed as CATIA V4 shows
// them (decimals without trailing zeros, fractions as whole part,
// numerator and denominator, degrees with minutes and seconds) and cut into
// the pieces that the text layout places one by one. Pure numerics apart
// from the unit conversion that the run's options ask for.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_dim2_value_text.h"
#include "catia4/read/cat_model.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

namespace {

// Millimetres to inches as the annotation interface converts them.
constexpr double INCH_PER_MM = 0.03937;

// Decimal digits of a finite number >= 0 (0 has none).
int digits(double x)
{
    int n = 0;
    // Counts divisions by ten: 250 goes to 25, 2.5 and 0.25, so the answer is 3.
    while (x >= 1) {
        x /= 10;
        ++n;
    }
    return n;
}

// Halves go towards plus infinity: 2.5 gives 3, but -2.5 gives -2.
double round_half_up(double x)
{
    return std::floor(x + 0.5);
}

// Measures the text with a first pass, then prints into a buffer of exactly that size, which the
// caller must free. The first pass uses up its argument list, so the second needs the copy. Null
// comes back when formatting or allocation fails.
char *print(const char *format, int *length, ...)
{
    va_list args, again;
    va_start(args, length);
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    char *out = n >= 0 ? static_cast<char *>(std::malloc(static_cast<size_t>(n) + 1)) : nullptr;
    if (out) std::vsnprintf(out, static_cast<size_t>(n) + 1, format, again);
    va_end(again);
    *length = n;
    return out;
}

// Piece lengths leave out a leading minus sign, so for a negative number their sum is one less
// than the length of the text.
int unsigned_length(const char *text, int length)
{
    return length > 0 && text[0] == '-' ? length - 1 : length;
}

// One number in a decimal or fraction display, already in display units.
int format_plain(double d, int precision_type, double precision, int separator, int *npieces,
                 int pieces[DIM2_NUMBER_PIECES], char **text)
{
    *npieces = 0;
    *text = nullptr;
    // A number that is not finite never ends the digit count, and a decimal
    // step of 0 or below never reaches 1 by tens.
    if (!std::isfinite(d) || !std::isfinite(precision) || (precision_type == 1 && precision <= 0))
        return DIM2_FORMAT_UNPRINTABLE;
    // At least one digit is reserved, because 0 and 0.25 have no whole digits by the count but
    // still print a 0.
    const int f = std::max(1, digits(std::floor(std::fabs(d))));
    char format[64];
    int length = 0;
    if (precision_type == 1) {
        int i = 0;
        // The precision only sets how many decimals are shown; the number is not rounded to
        // multiples of it. 0.01 gives i = 2, 0.5 gives 1, and 1 or more gives 0.
        for (double p = precision; p < 1; p *= 10) ++i;
        const double g = d * std::pow(10.0, i);
        if (!std::isfinite(g)) return DIM2_FORMAT_UNPRINTABLE;
        double l = round_half_up(g);
        int zeros = 0;
        // The scaled value shows which decimals are trailing zeros: 2.5 at 0.01 becomes 250, loses
        // one zero and prints with one decimal. The bound on zeros keeps the whole digits, and it
        // ends the loop for a value of 0.
        while (zeros < i && std::fmod(l, 10.0) == 0) {
            l /= 10;
            ++zeros;
        }
        const int m = i - zeros;
        std::snprintf(format, sizeof format, "%%%d.%df", f + m + (m > 0 ? 1 : 0), m);
        *text = print(format, &length, d);
        if (!*text) return DIM2_FORMAT_NO_BUFFER;
        *npieces = 1;
        // Taken from the printed text, since the width in the format is only a minimum: 9.996 at
        // 0.01 reserves one digit but prints as 10.
        pieces[0] = unsigned_length(*text, length);
        if (m > 0 && separator == 2)
            if (char *point = std::strchr(*text, '.')) *point = ',';
        return 0;
    }
    // Here the precision is the denominator. The split works on the absolute value so that a
    // negative number rounds like a positive one: -2.5 in sixteenths gives I = -2 and N = 8, later
    // reduced to 1 over 2.
    const double whole = std::floor(std::fabs(d));
    const double I = d < 0 ? -whole : whole;
    double N = round_half_up((std::fabs(d) - whole) * precision);
    double P = precision;
    // An infinite numerator would keep digits() from ending further down.
    if (!std::isfinite(N)) return DIM2_FORMAT_UNPRINTABLE;
    util_dim_reduce_fraction(&N, &P);
    // The fraction rounded away, as for 3.01 in sixteenths, where 0.16 becomes 0; only the whole
    // number is printed.
    if (N < 1) {
        std::snprintf(format, sizeof format, "%%%d.0f", f);
        *text = print(format, &length, d);
        if (!*text) return DIM2_FORMAT_NO_BUFFER;
        *npieces = 1;
        pieces[0] = unsigned_length(*text, length);
        return 0;
    }
    const int dn = digits(N), dp = digits(P);
    if (I != 0) {
        const int di = digits(std::fabs(I));
        // The parts are printed without anything between them, so only the piece lengths tell them
        // apart: 2 1/2 is the text 212 with pieces 0, 1, 1, 1.
        std::snprintf(format, sizeof format, "%%%d.0f%%%d.0f%%%d.0f", di, dn, dp);
        *text = print(format, &length, I, N, P);
        *npieces = 4;
        pieces[0] = 0, pieces[1] = di, pieces[2] = dn, pieces[3] = dp;
    } else {
        // Without a whole part the sign has to go on the numerator: -0.75 in eighths prints as -34
        // with pieces 0, 1, 1.
        std::snprintf(format, sizeof format, "%%%d.0f%%%d.0f", dn, dp);
        *text = print(format, &length, d < 0 ? -N : N, P);
        *npieces = 3;
        pieces[0] = 0, pieces[1] = dn, pieces[2] = dp;
    }
    return *text ? 0 : DIM2_FORMAT_NO_BUFFER;
}

}  // namespace

void util_dim_reduce_fraction(double *numerator, double *denominator)
{
    const double a = std::trunc(*numerator), b = std::trunc(*denominator);
    // Only a common divisor of 2 or more reduces; the divisor comes from
    // Euclid's algorithm, as a denominator from the file may be very large.
    if (!(std::isfinite(a) && std::isfinite(b)) || std::min(a, b) < 2) return;
    double x = a, y = b;
    while (y != 0) {
        // For 6 and 8 the pair runs 8 6, 6 2, 2 0, which leaves the divisor 2 and the fraction 3
        // over 4.
        const double r = std::fmod(x, y);
        x = y;
        y = r;
    }
    if (x < 2) return;
    *numerator = std::trunc(a / x);
    *denominator = std::trunc(b / x);
}

bool dim2_is_mark(unsigned char c)
{
    return c == DIM2_DEGREE_MARK || c == DIM2_MINUTE_MARK || c == DIM2_SECOND_MARK;
}

int util_dim_format_number(double value, int format, int precision_type, double precision, int separator,
                           int *npieces, int pieces[DIM2_NUMBER_PIECES], char **text)
{
    double d = value;
    if (translator_options.pt_assoc) {
        const double units = translator_options.units;
        // Units within 0.001 of 1 convert as they do without pt_assoc: only format 3 changes, and
        // 1 becomes about 25.40005. With other units only format 1 changes, and 25.4 becomes
        // 0.999998.
        if (std::fabs(units - 1) < 0.001) {
            if (format == 3) d = value / INCH_PER_MM;
        } else if (format == 1) {
            d = value * INCH_PER_MM;
        }
        if (cat_debug_level == 10)
            print_progress_debug("value = %f, dimval = %f, units = %f, unit = %d\n", value, d, units, format);
    } else if (format == 3) {
        d = value / INCH_PER_MM;
    }
    return format_plain(d, precision_type, precision, separator, npieces, pieces, text);
}

int util_dim_format_angle(double value, int format, int precision_type, double precision, int separator,
                          int *npieces, int pieces[DIM2_ANGLE_PIECES], char **text)
{
    *npieces = 0;
    *text = nullptr;
    // Format 9 brings degrees; the other formats bring radians.
    const double degrees = format == 9 ? value : value / PI_V4 * 180;
    int n = 0, p[DIM2_NUMBER_PIECES];
    char *t = nullptr;
    if (format == 8 || format == 9) {
        const int code = format_plain(degrees, precision_type, precision, separator, &n, p, &t);
        if (code != 0) return code - 10;
        const size_t length = std::strlen(t);
        if (format == 8) {
            // Two more bytes hold the degree mark and the terminator. If realloc fails the old
            // text is still owned here and has to be freed.
            char *grown = static_cast<char *>(std::realloc(t, length + 2));
            if (!grown) {
                std::free(t);
                return DIM2_FORMAT_NO_BUFFER;
            }
            t = grown;
            t[length] = static_cast<char>(DIM2_DEGREE_MARK);
            t[length + 1] = '\0';
            // The mark is a piece of its own. A fraction with a whole part already fills four
            // entries, so the array needs room for a fifth.
            p[n++] = 1;
        }
        std::memcpy(pieces, p, sizeof(int) * static_cast<size_t>(n));
        *npieces = n;
        *text = t;
        return 0;
    }
    // Half of the smallest step shown: 0.005 for a precision of 0.01, and 1/16 for eighths.
    const double half_step = precision_type == 1 ? precision / 2 : 1 / (2 * precision);
    const double A = std::fabs(degrees);
    double D = std::floor(A);
    double M = 60 * (A - D);
    // Minutes that would print as 60 are carried into the degrees: 29.99995 at 0.01 gives M =
    // 59.997 and becomes 30 degrees.
    if (std::fabs(M - 60) < half_step) {
        D += 1;
        M = 0;
    }
    double Mi = M, S = 0;
    // Only format 6 splits off seconds. For 12.51 degrees it gives 30 minutes and about 36
    // seconds, while the other formats reaching this point keep 30.6 minutes.
    if (format == 6) {
        Mi = std::floor(M);
        S = 60 * (M - Mi);
        if (std::fabs(S - 60) < half_step) {
            // This cannot lift the minutes to 60, as a value that close to 60 was carried above.
            Mi += 1;
            S = 0;
        }
    }
    const double parts[3] = {D, Mi, S};
    const unsigned char marks[3] = {DIM2_DEGREE_MARK, DIM2_MINUTE_MARK, DIM2_SECOND_MARK};
    char *texts[3] = {nullptr, nullptr, nullptr};
    int total = 0, status = 0;
    for (int k = 0; k < 3 && status == 0; ++k) {
        // Minutes or seconds of exactly 0 are left out with their mark; degrees are printed even
        // when 0.
        if (k > 0 && parts[k] == 0) continue;
        const int code = format_plain(parts[k], precision_type, precision, separator, &n, p, &texts[k]);
        if (code != 0) {
            // The shift tells which part failed: 20 for degrees, 30 for minutes, 40 for seconds.
            status = code - 20 - 10 * k;
            break;
        }
        for (int j = 0; j < n; ++j) total += pieces[(*npieces)++] = p[j];
        pieces[(*npieces)++] = 1;
        total += 1;
    }
    if (status == 0) {
        // The total covers digits and marks only, so the extra room must hold at least a minus
        // sign and the terminator.
        char *out = static_cast<char *>(std::malloc(static_cast<size_t>(total) + 8));
        if (!out) {
            status = DIM2_FORMAT_NO_BUFFER;
        } else {
            size_t at = 0;
            // The parts were cut from the absolute angle, so the sign is put back once, in front,
            // and is not counted in the pieces.
            if (degrees < 0) out[at++] = '-';
            for (int k = 0; k < 3; ++k) {
                if (!texts[k]) continue;
                const size_t length = std::strlen(texts[k]);
                std::memcpy(out + at, texts[k], length);
                at += length;
                out[at++] = static_cast<char>(marks[k]);
            }
            out[at] = '\0';
            *text = out;
        }
    }
    for (char *t2 : texts) std::free(t2);
    if (status != 0) *npieces = 0;
    return status;
}
