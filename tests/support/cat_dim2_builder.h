// Builds second-form annotations of CATIA V4 drawings (raw type 98, and the
// members of a chain, raw type 133) into model images for the reader's
// tests, the benchmarks and the fuzz seeds: sub-records 160 to 167 laid out
// byte by byte, single annotations, chains linked through kind-122 links,
// and the preloaded form that the drawing reader hands over for a draw
// symbol's members. Knows nothing of the reader's code.
//
// Layouts written (offsets in the sub-record data, words big-endian):
// - 160: word 0 low byte drafting standard; word 2 kind (high byte) and
//   sub-kind (low byte); word 9 low byte chain code (2 in a chain); the
//   8-byte reals text angle (radians) at 24, anchor x and y at 32 and 40.
// - 161: counts w0 = w1 = 0, w2 = 16 four-byte reals from byte 16, w4 = 4
//   words from byte 80, then 32 bytes; the text parameters of a text
//   annotation without score or frame at real 6 (line width), word 0
//   (colour) and bytes B + 6 (orientation mode), B + 8 (line
//   justification), B + 9 (anchor code), B + 10 (directional reference),
//   B + 13 / B + 14 (writing rule, kind 9 / 15), B the byte area; the byte
//   positions move by -2 under standard 2 and +1 under standard 3.
// - 163: 64 bytes and the leader entries of a text with leader from byte 56.
// - 164: 32 bytes, no values.
// - 165: item count (word 1), text scale (4-byte real at 8), items from
//   word 12: height (4-byte real 8 bytes before the length word), length
//   word, font id, item code (byte 4), layout flag (byte 7), characters
//   from byte 20; the next item 14 + 2 ((n + 3) div 4) words on, 4 more when
//   its layout flag differs from the first item's.
// - 166: the description items: the text structure item (type 39 at word
//   5, structure code 39 in byte 10, the number of lines M in byte 13 and
//   the line starts 2 .. M + 1 from word 7), then one group item per line
//   (flags 18 and score code in the word before the opcode 61, the count of
//   texts, their text numbers).
#pragma once

#include <string>
#include <vector>

#include "tests/support/cat_model_builder.h"

struct Cat_dim2_text {
    std::string chars;
    int line = 1;            // text annotations: the line it stands on
    double height = 5;       // the item's height before the text scale
    int font = 1;            // graphism id
    int code = 9;            // item code: 9 the texts of a text annotation
    int layout = 0;          // layout flag
};

struct Cat_dim2_leader {
    int items = 0;           // point items of 24 bytes
    bool long_head = false;  // byte 11 other than 8: 8 more head bytes
};

struct Cat_dim2_def {
    int kind = 9;
    int sub_kind = 0;
    int subtype = 1;
    int standard = 1;
    int plane = 1;
    double anchor[2] = {0, 0};
    double angle = 0;        // radians
    double text_scale = 1;
    std::vector<Cat_dim2_text> texts{{"ABCD"}};
    // Text parameters of a text annotation (sub-record 161).
    int anchor_code = 1;
    int line_just = 2;
    int orientation = 3;
    int direction = 4;
    int writing_rule = 1;
    double line_width = 0.25;
    int text_colour = 0;
    int score_code = 0;      // low nibble of the group items' byte before the opcode
    std::vector<Cat_dim2_leader> leaders;
    int layer = 0;
    int colour = 1;
    // Sub-records left out (160 to 167) and raw replacements.
    std::vector<int> omit;
    std::vector<Cat_subrecord> replace;
};

// The sub-records of an annotation, in type order; chain_code is written in
// word 9 of sub-record 160.
std::vector<Cat_subrecord> cat_dim2_subrecords(const Cat_dim2_def &d, int mvs, int chain_code = 0);
// The sub-records one at a time.
Cat_subrecord cat_dim2_head(const Cat_dim2_def &d, int mvs, int chain_code = 0);
Cat_subrecord cat_dim2_params(const Cat_dim2_def &d, int mvs);
Cat_subrecord cat_dim2_geometry(const Cat_dim2_def &d);
Cat_subrecord cat_dim2_values(void);
Cat_subrecord cat_dim2_items(const Cat_dim2_def &d, int mvs);
Cat_subrecord cat_dim2_order(const Cat_dim2_def &d);

// An annotation (raw type 98, the def's subtype) on its plane.
Cat_elem_ref cat_add_dim2(Cat_model_image &m, const Cat_dim2_def &d);
// A chained annotation: a head (raw type 98, subtype 3, sub-record 160 of
// the first member and its sub-record 167, if any) and members (raw type 133) in a ring of kind-122 links
// (link 1 the previous element, link 2 the next). close = false leaves the
// last member's next link pointing at itself.
Cat_elem_ref cat_add_dim2_chain(Cat_model_image &m, const std::vector<Cat_dim2_def> &members, bool close = true);
// The preloaded form: 8 double words whose odd 32-bit words hold the
// lengths (double words) of sub-records 160 to 166, then their data.
Cat_bytes cat_dim2_preloaded(const Cat_dim2_def &d, int mvs);

// A drawing model (one draft, one view on plane 1) holding a draw line and
// the annotations given; chains when chain is set.
Cat_model_image cat_dim2_model(int mvs, const std::vector<Cat_dim2_def> &annotations,
                               const std::vector<std::vector<Cat_dim2_def>> &chains = {});
