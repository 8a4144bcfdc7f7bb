// Builds the value side of second-form dimension annotations for the
// reader's tests, the benchmarks and the fuzz seeds: the value records of
// sub-record 164 with their tolerance entries, the text parameters of
// sub-record 161, and a dimension (kind 1 to 6) whose value, texts, text
// parameters and lines are given. Knows nothing of the reader's code.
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
// - 161 (the areas of cat_dim2_builder_lines.h), for a dimension without
//   score, frame, added texts or leader: the texts' colour (word 2, 4 with a
//   dual value), thickness (four-byte real 12 for kinds 1 and 2, 11 for 3,
//   14 for 4 and 6, 15 for 5; 5 more with a dual value, 7 for a chamfer),
//   gap (four-byte real 7, 9 for kinds 4 and 5), line distance (four-byte
//   real 14 for kinds 1 and 2, 13, 16, 17 for 3, 4, 5, 16 for 6; 5 more with
//   a dual value; none under standard 2), orientation mode (byte 14 for
//   kinds 1 to 3, 12, 16, 20 for 4, 5, 6; 8, 8, 8, 10, 10, 14 under standard
//   2; 6 more with a dual value, one less under standard 2) with its
//   direction reference 4 bytes further, and the stored angle (8-byte real 5).
#pragma once

#include <vector>

#include "tests/support/cat_dim2_builder.h"
#include "tests/support/cat_dim2_builder_lines.h"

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
void cat_dim2_put_text_params(Cat_dim2_param_areas &a, const Cat_dim2_text_params &p);

// A dimension annotation: the head of def (kind, standard, ...), its text
// items, and its values, parameter areas and lines.
struct Cat_dim2_dimension {
    Cat_dim2_def def;
    Cat_dim2_values_def values;
    Cat_dim2_param_areas areas;
    Cat_dim2_lines_def lines;
};
// def with sub-records 161, 163 and 164 made from the rest (unless
// def.replace already holds that type).
Cat_dim2_def cat_dim2_dimension_def(const Cat_dim2_dimension &d, int mvs);
// A distance annotation of standard 1 from (0, 0) to (20, 0) with extension
// lines from (0, -10) and (20, -10) (gap 1, overrun 2, offset 10), arrows
// at both ends and the value 12.5 (precision 0.01) in characters of height
// 3.5 (text scale), one unit above the line and parallel to it; in parts,
// so that a caller can add to them before cat_dim2_dimension_def.
Cat_dim2_dimension cat_dim2_valued_distance(void);
