// The line parts of second-form annotations, byte by byte, for the reader's
// tests, the benchmarks and the fuzz seeds: the geometric description of
// sub-record 163 (dimension line points, centre, extension origins, leader
// layout, symbol items, the leader entries of a text with leader and their
// per-symbol attribute entries), a sub-record 161 made of its four areas,
// the parameter places of a plain dimension, and the chain data of
// sub-record 167. Each result is a whole sub-record, to be handed to an
// annotation through Cat_dim2_def::replace. Knows nothing of the reader.
//
// Layouts written (offsets in the sub-record data, words big-endian):
// - 163, kinds 1 to 6: byte 1 end code (also the pair selector), byte 2
//   plot type, byte 4 leader layout code, byte 5 the number of components, 8-byte
//   reals P1 (8, 16), P2 (24, 32), centre (40, 48), byte 42 (58 for plot
//   type 2) leader segments, byte 69 chamfer layout code; extension origins
//   as 8-byte reals numbered r + 10, r + 11 and r + 15, r + 16 (the real
//   numbered k at byte 8k; r = 2 for angles and arc lengths, 3 more after a
//   leader layout code 2 except for chamfers); the one-line word at 24 (+8
//   angles, +12 after a leader layout code 2, +8 radius form); the symbol
//   count word at 48 with one extension line, else 68 (+8 angles, +12 after
//   a leader layout code 2, +8 arc lengths, +8 or +16 radius and diameter
//   sub-kind 2, +8 radius form), its items from 4 words further: role code,
//   form, then the form's length in words.
// - 163, kind 15: word 24 the number of leader entries, entries from byte
//   56: a 16-byte head (byte 8 the item count, byte 11 8 for the short
//   head), 8 more head bytes with the thickness (4-byte real at 16) and
//   colour (word at 20), the 24-byte point items (x at 8, y at 16); then the
//   per-symbol attribute entries: a count word in 8 bytes, then each entry
//   a 4-byte head (flags F1 at 2, F2 at 3), its optional 4-byte fields (F2
//   0x04 a real, F2 0x08 a code in its second byte, F1 0x01 the width, F1
//   0x02 two colour words) and 4 closing bytes.
// - 161: counts w0 and w1 in words 0 and 1 (w0 + w1 8-byte reals from byte
//   16), w2 and w4 in words 2 and 4, then w2 four-byte reals, w4 words and
//   the bytes.
// - 167: high byte of word 2 the chain mode; bytes 29, 30, 31 the chain
//   symbol code, its marker and flag.
#pragma once

#include <vector>

#include "tests/support/cat_dim2_builder.h"

struct Cat_dim2_point {
    double x = 0, y = 0;
};

struct Cat_dim2_symbol_item {
    int role = 257;
    int form = 0;            // the item's length follows from it
};

struct Cat_dim2_leader_points {
    std::vector<Cat_dim2_point> points;
    bool attributes = false; // the longer head
    double thickness = 0;
    int colour = 0;
    int negative_count = 0;  // written as the item count when not 0
};

struct Cat_dim2_symbol_attrs {
    int code = -1;           // written when 0 or more
    double width = -1;       // written when above -1
    int colour_1 = -1, colour_2 = -1;   // written when either is 0 or more
};

struct Cat_dim2_lines_def {
    int end_code = 1;
    int plot = 1;
    int leader_code = 0;
    int secondary = 1;       // dimension line components (byte 5)
    int leader_segments = 0;
    int chamfer_code = 0;
    int radius_form = 0;     // byte 2 = 4 when set
    Cat_dim2_point p1, p2{10, 0}, centre;
    Cat_dim2_point origin1, origin2;
    bool one_ext_line = false;
    std::vector<Cat_dim2_symbol_item> symbols;
    int symbol_count = -1;   // the count word when 0 or more, else the items'
    std::vector<Cat_dim2_leader_points> leaders;
    std::vector<Cat_dim2_symbol_attrs> symbol_attrs;
};

// Sub-record 163 for the annotation's kind and sub-kind.
Cat_subrecord cat_dim2_line_geometry(const Cat_dim2_def &d, const Cat_dim2_lines_def &l, int mvs);

// Sub-record 161 made of its areas; unset values are 0.
struct Cat_dim2_param_areas {
    int w1 = 0;
    std::vector<double> reals8 = std::vector<double>(10, 0.0);   // w0 + w1 of them
    std::vector<double> reals4 = std::vector<double>(48, 0.0);
    std::vector<int> words = std::vector<int>(16, 0);
    std::vector<int> bytes = std::vector<int>(64, 0);
};
Cat_subrecord cat_dim2_param_subrecord(const Cat_dim2_param_areas &a, int mvs);
// Areas whose every place tells its own number, so that a value read names
// the place it came from: four-byte real k holds 100 + k (80 of them), word
// k 300 + k (40), byte k 10 + k (100); 8-byte reals 5 and 6 (the stored
// angles) hold 0.5 and 0.75, the others 0.
Cat_dim2_param_areas cat_dim2_numbered_areas(int w1);

// The line and symbol parameters of a plain dimension (no score, frame,
// dual value, added texts or chain) of drafting standard 1 in the places
// the reader finds them, for kinds 1 to 6.
struct Cat_dim2_plain_params {
    double offset = 0;        // dimension line offset (8-byte real 1)
    double gap = 0, overrun = 0;
    double ext_thickness = 0.1;
    int ext_colour = 0;
    double x2 = 0;            // second extension of the main component
    double dim_thickness = 0.2;
    int dim_colour = 0;
    int symbol_code = 3;
    double symbol_length = 3.5, vertex = 0.5235988, symbol_width = 0.15, symbol_scale = 1;
    int symbol_colour = 0;
    int leader = 0;           // the leader layout flag of the annotation
};
Cat_dim2_param_areas cat_dim2_plain_areas(int kind, const Cat_dim2_plain_params &p);

// A dimension annotation (subtype 2, no texts) with the line geometry and
// parameter areas given; a chamfer gets one value.
Cat_dim2_def cat_dim2_line_dimension(int kind, int sub_kind, const Cat_dim2_lines_def &l, const Cat_dim2_param_areas &a,
                                     int mvs);
// A distance annotation of standard 1 from (0, 0) to (20, 0) with extension
// lines from (0, -10) and (20, -10) (gap 1, overrun 2, offset 10) and filled
// arrows of length 3.5 and vertex angle 30 degrees at both ends.
Cat_dim2_def cat_dim2_arrowed_distance(int mvs);

// Sub-record 167 of a chain's head.
Cat_subrecord cat_dim2_chain_data(int mode, int symbol_code = 0, int marker = 0, int flag = 0);
