// Builds the value side of second-form dimension annotations for the
// reader's tests, the benchmarks and the fuzz seeds: the value records of
// sub-record 164 with their tolerance entries, sub-record 161 with its
// parameter areas filled at chosen places, and a dimension (kind 1 to 6)
// whose value, texts and text parameters are given. Knows nothing of the
// reader's code.
//
// Layouts written (offsets in the sub-record data, words big-endian):
// - 164: word 1 the number of values n, word 2 the number of tolerance
//   entries m; value record i at byte 8 + 32 i (40 i in the long form, where
//   word 15 holds 48; else word 15 holds the values' graphism): value
//   (8-byte real), precision (8-byte real at +8), size factor (4-byte real
//   at +16), format (word at +20), precision type (low byte of the word at
//   +24), angle sub-code (high byte of the word at +26); then the tolerance
//   entries of 16 bytes: value number (word at +2), code (high byte of the
//   word at +4), tolerance (8-byte real at +8).
// - 161: words 0 to 4 the area counts w0 (8-byte reals after the head), w1
//   (0), w2 (four-byte reals), w3 (0), w4 (words); 8-byte real n at byte
//   16 + 8 n; the four-byte reals from A = 2 (w0 + w1 + 2) (in four-byte
//   units), the words from W = 2 (A + w2), the bytes from B = 2 (W + w4).
// - 163: the dimension line end points (8-byte reals at 8, 16, 24, 32),
//   word 0 low byte the selector, word 2 low byte the number of dimension
//   line components; 200 bytes.
#pragma once

#include <map>
#include <vector>

#include "tests/support/cat_dim2_builder.h"

struct Cat_dim2_value {
    double value = 0;
    double precision = 0.01;
    double size_factor = 1;
    int format = 1;
    int precision_type = 1;
    int angle_code = 0;
};

struct Cat_dim2_tolerance {
    int value_number = 1;
    int code = 1;            // 1 or 7 the first (upper), 2 or 8 the second (lower)
    double tolerance = 0;
};

struct Cat_dim2_values_def {
    std::vector<Cat_dim2_value> values;
    std::vector<Cat_dim2_tolerance> tolerances;
    bool long_form = false;  // 40-byte value records
    int font = 1;            // graphism of the values (short form only)
};

Cat_subrecord cat_dim2_value_records(const Cat_dim2_values_def &v, int mvs);

// Sub-record 161 with its areas and the fields given by number.
struct Cat_dim2_areas_def {
    int reals8 = 8;          // 8-byte reals after the head
    int reals = 64;          // four-byte reals
    int words = 48;
    int bytes = 128;
    std::map<int, double> real8;
    std::map<int, double> real4;
    std::map<int, int> word;
    std::map<int, int> byte;
};

Cat_subrecord cat_dim2_areas(const Cat_dim2_areas_def &a, int mvs);

// The text parameters of a dimension without score, frame, added texts or
// leader (kinds 1 to 3 and 6; radius and diameter of the plain form):
// colour, thickness, gap, line distance, orientation mode and reference,
// stored angle. dual moves them as a shown dual value does; standard 2
// has no line distance.
struct Cat_dim2_text_params {
    int kind = 1;
    int standard = 1;
    bool dual = false;
    int colour = 0;
    double thickness = 0.25;
    double gap = 1;
    double line_distance = 1;
    int orientation = 1;     // 1 parallel ... 5 by the stored angle
    int reference = 3;       // 3 the dimension line
    double angle = 0;
};
void cat_dim2_put_text_params(Cat_dim2_areas_def &a, const Cat_dim2_text_params &p);

// Sub-record 163 of a straight dimension line from p1 to p2 with n
// components.
Cat_subrecord cat_dim2_line_geometry(const double p1[2], const double p2[2], int components = 1, int selector = 1,
                                     int mvs = 0);

// A dimension annotation: the head of def (kind, standard, ...), its text
// items, and the given values, parameters and line geometry.
struct Cat_dim2_dimension {
    Cat_dim2_def def;
    Cat_dim2_values_def values;
    Cat_dim2_areas_def areas;
    double p1[2] = {0, 0}, p2[2] = {20, 0};
    int components = 1;
};
// Fills def.replace with sub-records 161, 163 and 164 (unless def.replace
// already holds that type) and returns the def.
Cat_dim2_def cat_dim2_dimension_def(const Cat_dim2_dimension &d, int mvs);
