// Named drafting parameters of second-form annotations: the one lookup entry
// (util_dim_yrepn) and the eleven names it answers from the annotation's own
// sub-records and constants; every other name fails, so that the asking
// reader falls back on its own default. Also the drafting standard with its
// environment override, the chamfer measure type and the text and symbol
// parameter blocks of sub-record 161 that only the lookup and a few readers
// need.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_dim2_internal.h"
#include "catia4/read/cat_read_state.h"
#include "catia4/read/cat_dim2_lines.h"
#include "catia4/read/cat_model.h"
#include "runtime/progress.h"

// ---- answer buffers -----------------------------------------------------------------------------------

int dim2_param_int(const unsigned char *answer, int i)
{
    int v = 0;
    // Integers lie packed at four bytes each, not one per answer slot, so value i is found at byte
    // 4 * i. Copying the bytes avoids reading an int through a character pointer that need not be
    // aligned for it.
    std::memcpy(&v, answer + 4 * i, sizeof v);
    return v;
}

// Reals are packed at eight bytes each. The same buffer read with the integer reader gives other
// values, so the reader has to match the size code the lookup was asked with.
double dim2_param_real(const unsigned char *answer, int i)
{
    double v = 0;
    std::memcpy(&v, answer + 8 * i, sizeof v);
    return v;
}

namespace {

void put_int(unsigned char *answer, int i, int value)
{
    std::memcpy(answer + 4 * i, &value, sizeof value);
}

void put_real(unsigned char *answer, int i, double value)
{
    std::memcpy(answer + 8 * i, &value, sizeof value);
}

// Compares exactly eight characters, so a name has to arrive padded with blanks: "SECRIT" closed
// by a zero after six letters does not match, while anything after the eighth character is
// ignored.
bool is_name(const char *name, const char *wanted)
{
    return std::strncmp(name, wanted, 8) == 0;
}

}  // namespace

namespace {

// Asks for a single value, copies it out with the reader that fits T and releases the buffer. On
// failure *value is not touched, so a default the caller put there beforehand survives.
template <class T>
bool lookup_one(int model, int ident, const char *name, int size, const char *description, T *value,
                T (*take)(const unsigned char *, int))
{
    int result = 0, status = 0;
    unsigned char *answer = util_dim_yrepn(model, ident, name, size, 1, description, &result, &status);
    if (!answer) return false;
    *value = take(answer, 0);
    std::free(answer);
    return true;
}

}  // namespace

bool dim2_lookup_int(int model, int ident, const char *name, const char *description, int *value)
{
    return lookup_one(model, ident, name, DIM2_PARAM_INT, description, value, dim2_param_int);
}

bool dim2_lookup_real(int model, int ident, const char *name, const char *description, double *value)
{
    return lookup_one(model, ident, name, DIM2_PARAM_REAL, description, value, dim2_param_real);
}

// ---- the lookup -----------------------------------------------------------------------------------------

unsigned char *util_dim_yrepn(int model, int ident, const char *name, int size, int count, const char *description,
                              int *result, int *status)
{
    *status = 0;
    // A count the file cannot mean still gets a buffer: the lookup fails it.
    const int slots = count > 0 && count < 4096 ? count : 1;
    // The zero fill is relied on: several names write only their first value, and the further ones
    // a caller asked for then read as 0.
    auto *answer = static_cast<unsigned char *>(std::calloc(static_cast<size_t>(slots), DIM2_PARAM_SLOT));
    if (!answer) {
        if (cat_debug_level == 20) print_progress_warn("Warning: mallocing memory in util_dim_yrepn\n");
        *status = DIM2_STATUS_FAILED;
        return nullptr;
    }
    util_dim_param_value(&model, &ident, name, &size, &count, answer, result, status);
    if (*status != 0) {
        // A failed lookup hands out no buffer, so a null return leaves the caller nothing to free;
        // the status still tells that it failed.
        std::free(answer);
        if (cat_debug_level == 20)
            print_progress_warn("Warning: %d getting %s parameter for %s\n", *status, name, description);
        return nullptr;
    }
    // A size code above 10 stands for a text of size - 10 characters. Each slot gets a closing
    // zero right after them, for example at byte 8 for code 18, and the second test keeps that
    // zero inside its own slot.
    if (size > 10 && size - 10 < DIM2_PARAM_SLOT)
        for (int k = 0; k < slots; ++k) answer[k * DIM2_PARAM_SLOT + size - 10] = '\0';
    // Ownership passes to the caller, who releases the buffer with std::free as lookup_one does.
    return answer;
}

// Picks the group of names by the size code and then compares names within that group only, so a
// known name asked with the wrong size fails like an unknown one. The annotation's kind decides
// whether a value comes from its sub-records or is a fixed answer.
void util_dim_param_value(const int *model, const int *ident, const char *name, const int *size, const int *count,
                          unsigned char *answer, int *result, int *status)
{
    (void)model;
    *status = 0;
    const int address = dim2_address(*ident);
    int kind = 0, sub_kind = 0;
    util_dim_type(address, &kind, &sub_kind);
    int justification = 0, before = 0, direction = 0, orientation = 0, writing = 0;
    // The text parameters are read before the name is looked at. For kinds 9 and 15 an unreadable
    // sub-record 161 therefore fails every name, even one with a constant answer.
    if (kind == 9 || kind == 15) {
        double reals[3];
        int ints[3];
        if (util_dim_text_params(address, kind, reals, ints, &justification, &before, &direction, &orientation,
                                 &writing) != 0) {
            *status = DIM2_STATUS_FAILED;
            return;
        }
    }
    const int n = *count;
    // The answer buffer holds 16 bytes a value; more values than that the
    // caller never asks for, and a count below 1 names none.
    if (n < 1 || n > 4096) {
        *status = DIM2_STATUS_FAILED;
        return;
    }
    const bool text = kind == 9 || kind == 15;
    if (*size == DIM2_PARAM_INT) {
        int standard = 0;
        // An unreadable standard counts as 1 (ISO) here, while UNMSTD below answers UNKNOWN in the
        // same case.
        if (util_dim_standard(address, &standard) != 0) standard = 1;
        if (is_name(name, "SPTACT  ")) {
            // Only kind 9 answers with its stored justification; kind 15 gets the fixed value like
            // the other kinds. The test is for standard 2 alone, so ASME (5) gives 5, not 3.
            put_int(answer, 0, kind == 9 ? justification : standard == 2 ? 3 : 5);
        } else if (is_name(name, "SRFDI6  ")) {
            put_int(answer, 0, text ? direction : 0);
        } else if (is_name(name, "SMODO6  ")) {
            put_int(answer, 0, text ? orientation : 5);
        } else if (is_name(name, "SECRIT  ")) {
            put_int(answer, 0, text ? writing : 1);
        } else if (is_name(name, "UFDUAL  ")) {
            int dual = 0;
            if (util_dim_dual_flag(address, &dual) != 0) dual = 0;
            // The answer counts from 1: 2 with dual values, 1 without. A flag that cannot be read
            // counts as no dual values.
            put_int(answer, 0, dual == 1 ? 2 : 1);
        } else if (is_name(name, "SMECHA  ") || is_name(name, "SMESRE  ")) {
            // Kinds other than 6 succeed with all zeros; only a chamfer goes on to fill in a
            // value.
            for (int i = 0; i < n; ++i) put_int(answer, i, 0);
            if (kind == 6) {
                int type = 0;
                if (util_dim_chamfer_type(address, &type) < 0) {
                    *status = DIM2_STATUS_FAILED;
                    return;
                }
                if (is_name(name, "SMECHA  ")) {
                    put_int(answer, 0, type);
                } else {
                    int f = 0, s = 0;
                    const bool read = util_dim_line_comp_count(address, &f) == 0 &&
                                      util_dim_symbol_count(address, &s) == 0;
                    // Accepted are one symbol with one or two line components, or two symbols with
                    // one component. Any other pair of counts has no answer value and fails the
                    // lookup.
                    if (!read || s < 1 || s > 2 || f < 1 || f > 2 || (s == 2 && f == 2)) {
                        *status = DIM2_STATUS_FAILED;
                        return;
                    }
                    // The chamfer type selects the place and the counts select the value: one
                    // symbol gives f, two give 3. Type 2 with two symbols and one component, four
                    // values asked, answers 0, 3, 0, 0. Type 0, or a place beyond the values asked
                    // for, leaves all zeros and still succeeds.
                    if (type >= 1 && type <= 4 && type - 1 < n) put_int(answer, type - 1, s == 1 ? f : 3);
                }
            }
        } else {
            *status = DIM2_STATUS_FAILED;
            return;
        }
    } else if (*size == DIM2_PARAM_REAL) {
        if (is_name(name, "UPACLN  ")) {
            put_real(answer, 0, 1.4);
        } else if (is_name(name, "SSYLO1  ") || is_name(name, "SECHE5  ")) {
            int codes[3] = {}, classes[3] = {}, further = 0, copy = 0, flag = 0;
            double v1 = 0, v = 0, length = 0, scale = 0;
            if (util_dim_symbol_params(address, codes, classes, &further, &copy, &flag, &v1, &v, &length, &scale) !=
                0) {
                *status = DIM2_STATUS_FAILED;
                return;
            }
            if (is_name(name, "SECHE5  ")) {
                // Only the first value is set, however many were asked for.
                put_real(answer, 0, scale);
            } else if (codes[0] > 0) {
                // With a first symbol present each value asked for gets the same length; without
                // one only the first does.
                for (int i = 0; i < n; ++i) put_real(answer, i, length);
            } else {
                put_real(answer, 0, length);
            }
        } else {
            *status = DIM2_STATUS_FAILED;
            return;
        }
    } else if (*size == DIM2_PARAM_TEXT8) {
        if (!is_name(name, "UNMSTD  ")) {
            *status = DIM2_STATUS_FAILED;
            return;
        }
        int standard = 0;
        if (util_dim_standard(address, &standard) != 0) standard = 0;
        // The longest name, UNKNOWN, takes eight bytes with its closing zero. A longer name added
        // to dim2_standard_name has to be checked against the slot size and the text length of the
        // size code.
        std::strcpy(reinterpret_cast<char *>(answer), dim2_standard_name(standard));
    }
    *result = 2;
}

// ---- drafting standard ----------------------------------------------------------------------------------

const char *dim2_standard_name(int standard)
{
    switch (standard) {
    case 1: return "ISO";
    case 2: return "ANSI";
    case 3: return "DIN";
    case 4: return "JIS";
    case 5: return "ASME";
    // Reached by 0, the value for an unreadable standard, and by any number outside 1 to 5 that
    // the record or the environment supplies.
    default: return "UNKNOWN";
    }
}

int util_dim_standard(int address, int *standard)
{
    // The override replaces only a standard that could be read: without sub-record 160 the result
    // is 0 and -2 even when a value is forced.
    const char *forced = cat_read_state.env.dim_standard.get();
    Dim2_subrecord s(address, 160);
    const int code = s.low(0);
    if (s.missing() || s.overrun) {
        *standard = 0;
        return -2;
    }
    *standard = code;
    if (forced) {
        // strtol sets errno on overflow but does not clear it on success, so an old error would
        // otherwise spoil a good value. Text without a leading number gives 0, and "2x" gives 2.
        errno = 0;
        const long v = std::strtol(forced, nullptr, 10);
        *standard = errno == 0 && v >= -2147483647L && v <= 2147483647L ? static_cast<int>(v) : 0;
    }
    return 0;
}

// ---- chamfer measure type -----------------------------------------------------------------------------

int util_dim_chamfer_type(int address, int *type)
{
    int kind = 0, sub_kind = 0;
    if (util_dim_type(address, &kind, &sub_kind) != 0) return -2;
    if (kind != 6) return -3;
    Dim2_values v;
    const int code = util_dim_values(address, &v);
    // Offsetting the codes by 10 here and by 20 for the dual flag keeps the failing step
    // recognisable beside the plain -2 and -3.
    if (code != 0) return code - 10;
    int n = v.n;
    // Two values may be one measure and its dual. They then count as a single measure, which gives
    // type 1.
    if (n == 2) {
        int dual = 0;
        const int d = util_dim_dual_flag(address, &dual);
        if (d != 0) return d - 20;
        if (dual) n = 1;
    }
    if (n == 1) {
        *type = 1;
    } else if (n == 2 || n == 4) {
        // With four values the second measure is taken from index 2, with two from index 1. An
        // angular first format wins over the second: four values with only format[2] angular give
        // type 3, with format[0] angular type 4, with neither type 2.
        const int second = n == 2 ? v.format[1] : v.format[2];
        *type = dim2_format_angular(v.format[0]) ? 4 : dim2_format_angular(second) ? 3 : 2;
    } else {
        *type = 0;
    }
    return 0;
}

// ---- text parameters of a text annotation -------------------------------------------------------------

int util_dim_text_params(int address, int kind, double reals[3], int ints[3], int *justification, int *before,
                         int *direction, int *orientation, int *writing)
{
    // The fields wanted have no fixed place: score and frame each put fields of their own into the
    // sub-record. The branches below pick the indices for the four combinations; index 1 of reals
    // and ints belongs to the frame, index 2 to the score, and either is 0 when its part is
    // absent.
    Dim2_subrecord s(address, 161);
    if (s.missing()) return -2;
    int score = 0, position = 0, frame = 0, frame_kind = 0;
    const int scan = util_dim_desc_scan(address, kind, 0, 0, &score, &position, &frame, &frame_kind);
    if (scan != 0) return scan - 10;
    int standard = 0;
    const int st = util_dim_standard(address, &standard);
    if (st != 0) return st - 20;
    const Dim2_areas a = dim2_areas(s);
    auto real = [&](int k) { return s.real4(4 * (a.A + k)); };
    auto word = [&](int k) { return s.word(a.W + k); };
    long long p = 0;
    if (score && frame) {
        reals[0] = real(11), reals[1] = real(3), reals[2] = real(2);
        ints[0] = word(3), ints[1] = word(0), ints[2] = word(2);
        p = a.B + 13;
    } else if (score) {
        reals[0] = real(10), reals[1] = 0, reals[2] = real(2);
        ints[0] = word(1), ints[1] = 0, ints[2] = word(0);
        p = a.B + 10;
    } else if (frame) {
        reals[0] = real(7), reals[1] = real(0), reals[2] = 0;
        ints[0] = word(2), ints[1] = word(0), ints[2] = 0;
        p = a.B + 12;
    } else {
        reals[0] = real(6), reals[1] = 0, reals[2] = 0;
        ints[0] = word(0), ints[1] = 0, ints[2] = 0;
        p = a.B + 9;
    }
    // The standard shifts the byte fields again. With score and frame under standard 2, p comes to
    // a.B + 11, so orientation is read at a.B + 8 and writing at a.B + 15, or a.B + 16 for kind
    // 15.
    if (standard == 2) p -= 2;
    if (standard == 3) p += 1;
    *orientation = s.byte(p - 3);
    *before = s.byte(p - 1);
    *justification = s.byte(p);
    *direction = s.byte(p + 1);
    *writing = s.byte(p + (kind == 15 ? 5 : 4));
    // Tested after the reads, so on an overrun the outputs already hold values that the caller
    // must discard.
    return s.overrun ? -2 : 0;
}

// ---- terminator symbol parameters ---------------------------------------------------------------------

namespace {

// Groups the codes: 0 alone is class 0, 5 to 8 are class 1, 1, 12 and 13 are class 2, and the
// rest, such as 2 to 4 and 9 to 11, are class 3.
int symbol_class(int code)
{
    if (code == 0) return 0;
    if (code >= 5 && code <= 8) return 1;
    if (code == 1 || code == 12 || code == 13) return 2;
    return 3;
}

}  // namespace

// Works out where the symbol fields lie in sub-record 161 by adding up what each optional part
// puts before them: c indexes the words, u the scale, and v the length and the two further reals.
// After the kind's base position come corrections for the standard and for special forms, and only
// then are the fields read.
int util_dim_symbol_params(int address, int codes[3], int classes[3], int *further, int *further_copy, int *flag,
                           double *real_v1, double *real_v, double *length, double *scale)
{
    Dim2_subrecord s(address, 161);
    if (s.missing()) return -2;
    Dim2_layout l;
    const int lc = dim2_read_layout(address, &l);
    if (lc != 0) return lc;
    const int L = l.leader, D = l.dual, S = l.score, F = l.frame, P = l.added_first, Q = l.added_dual;
    const int K = l.length_arc, C = l.chain, kind = l.kind, sub_kind = l.sub_kind, standard = l.standard;
    const int w1 = s.word(1);
    // N6 switches the leader terms off for kind 6, T counts the added parts once even when both
    // are present, and Z is 1 for standard 2 only.
    const int N6 = kind != 6 ? 1 : 0, T = P > 0 || Q > 0 ? 1 : 0, Z = standard == 2 ? 1 : 0;
    const int E = S + T + 2 * F + 2 * D + L * N6;
    const int M = F + 4 * S + 8 * K - 2 * K * Z + 5 * D + T + 2 * P + 2 * Q + 2 * D * (1 - N6) + L * N6;
    // The chain terms enter O but not M, so a chain moves v and leaves u alone. Kind 1 with no
    // optional part gives c = 3, u = 13, v = 25; score and frame together make that 6, 18 and 30.
    const int O = M + 3 * C + 5 * L * N6 * C - L * N6;
    int c = E + 3, u = 0, v = 0;
    switch (kind) {
    case 1: case 2: u = M + 13, v = O + 25; break;
    case 3: u = M + 12, v = O + 24; break;
    case 4: case 6: u = M + 15, v = O + 27; break;
    case 5: u = M + 16, v = O + 28; break;
    case 15: u = M + 2, v = O + 14; break;
    // Kinds without a known base position, kind 9 among them, stop here, so SSYLO1 and SECHE5 fail
    // for them.
    default: return -4;
    }
    if (Z) v -= 1;
    if (kind == 4) {
        // Each extra part costs one word and three reals, and the radius form costs twice that, so
        // both together move c by 3 and u and v by 9.
        if (w1 == 2) c += 1, u += 3, v += 3;
        int form = 0;
        if (util_dim_radius_form(address, &form) != 0) return -5;
        if (form) c += 2, u += 6, v += 6;
    } else if (kind == 5) {
        // Sub-kind 6 takes the shift whatever w1 holds, and dual values add two more reals.
        if (sub_kind == 6) {
            c += 1, u += 3, v += 3;
            if (D == 1) u += 2, v += 2;
        } else if (w1 == 2) {
            c += 1, u += 3, v += 3;
        }
    }
    const Dim2_areas a = dim2_areas(s);
    const int first = s.word(a.W + c);
    // With a leader the second code stands three words before the first: kind 1 with a leader only
    // has c = 4 and finds it at word 1.
    int second = kind == 6 ? first : L == 1 ? s.word(a.W + c - 3) : 0;
    // A chain's code takes the word after the first symbol's code and pushes the further word one
    // place on.
    int chain = C ? s.word(a.W + c + 1) : 0;
    *further = C ? s.word(a.W + c + 2) : s.word(a.W + c + 1);
    *further_copy = *further;
    *scale = s.real4(4 * (a.A + u));
    *length = s.real4(4 * (a.A + v - 1));
    *real_v = s.real4(4 * (a.A + v));
    *real_v1 = s.real4(4 * (a.A + v + 1));
    if (s.overrun) return -2;
    // Codes outside 0 to 13 are replaced rather than refused: the first and a leader's second by
    // 1, a chain's by 9. A damaged code therefore still yields a symbol and not an error.
    codes[0] = first >= 0 && first <= 13 ? first : 1;
    if (L == 1 && (second < 0 || second > 13)) second = 1;
    codes[1] = second;
    codes[2] = C && (chain < 0 || chain > 13) ? 9 : chain;
    classes[0] = symbol_class(codes[0]);
    if (L == 1) classes[1] = symbol_class(codes[1]);
    else if (kind != 6) classes[1] = 0;
    classes[2] = C ? symbol_class(codes[2]) : 0;
    *flag = 1;
    return 0;
}
