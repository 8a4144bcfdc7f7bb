// Builds the frame, score and arc-symbol parts of second-form annotations
// (CATIA V4 element type 98) byte by byte: the description items of
// sub-record 166 that announce a frame and a score, and their parameters in
// the areas of sub-record 161. Knows nothing of the reader's code.
//
// Layouts written (sub-record 161: A, W and B the starts of its four-byte
// reals, words and bytes from its counts w0, w1, w2 and w4; S 1 with a
// score item, F 1 with a frame item, D 1 for a dual annotation; o = 3 under
// standard 2, else 5, plus S):
// - frame: frame code byte B + o, line code B + o + 1 (dual only), chamfer
//   code B + o + 2; line width real 2S; contour colour word W, interior
//   colour word W + 1.
// - score: first score form byte B + 3 (B + 1 under standard 2), dual score
//   form byte B + g (g = 3F + 11, or 3F + 5 under standard 2, with +2 for
//   kind 2 sub-kind 2, +2 for kind 5 (+3 sub-kind 6), +6 for kind 6, and for
//   kind 4 +4 under standard 2 with sub-kind 1 and -2 unless the radius form
//   is set); offset real 0, extension before real 1, width real F + 2,
//   extension after real F + 3, colour word W + 2F.
// - arc symbol (kind 2 sub-kind 2): present byte (2) at B + S + 3F + 5 (B +
//   S + 3F + 3 under standard 2); with k = 6 + 4S + F the minimum and
//   maximum chord at reals k and k + 2, height and offset at k + 4 and k + 6
//   (under standard 2 no chords, height and offset at k + 2 and k + 4).
// - sub-record 166: word 1 low byte the item count, word 3 zero, one item
//   of type 1 at word 5 whose byte 11 holds 128 with a frame plus the score
//   code (9 through, 10 over, 12 under); with a frame the item is 10 words
//   long and the frame kind code stands in the low byte of its word 7.
#pragma once

#include <vector>

#include "tests/support/cat_dim2_builder_lines.h"
#include "tests/support/cat_model_builder.h"

struct Cat_dim2_frames {
    int kind = 1, sub_kind = 0;    // the annotation's kind and sub-kind
    int standard = 1;
    bool dual = false;
    bool radius_form = false;      // kind 4 only
    // Frame (frame_kind 0: none).
    int frame_kind = 0;
    int frame_code = 1, line_code = 0, chamfer_code = 0;
    double frame_width = 0.35;
    int contour = 0, interior = 0;
    // Score (score_code 0: none).
    int score_code = 0;
    int first_form = 2, dual_form = 1;
    double score_offset = 0.5, score_before = 1, score_after = 2, score_width = 0.25;
    int score_colour = 0;
    // Arc-length symbol.
    bool arc_symbol = false;
    double arc_min = 4, arc_max = 12, arc_height = 1.5, arc_offset = 0.75;
};

// Sub-record 161 with room for every field above (24 reals, 8 words, 48
// bytes) and those fields written.
Cat_subrecord cat_dim2_frame_params(const Cat_dim2_frames &f, int mvs);
// Writes the fields into an existing sub-record 161, using its own counts;
// the byte area grows at the end when it is too short.
void cat_dim2_put_frame_params(Cat_subrecord &s161, const Cat_dim2_frames &f, int mvs);
// The frame's fields opened in the areas of an annotation without a score
// (f.score_code 0): the line width becomes four-byte real 0, the contour
// and interior colours words 0 and 1, and the frame, line and chamfer codes
// bytes o to o + 2 (o = 3 under standard 2, else 5; the line code only
// with a dual value, the chamfer code only for kind 6, else 0). Every field
// laid before for a frameless annotation moves on by one real, two words
// or three bytes, as a frame moves the positions the reader takes.
void cat_dim2_open_frame_fields(Cat_dim2_param_areas &a, const Cat_dim2_frames &f);
// Sub-record 166 holding the frame and score item (none when neither).
Cat_subrecord cat_dim2_frame_items(const Cat_dim2_frames &f);

// The preloaded form (as cat_dim2_preloaded) of the sub-records given.
Cat_bytes cat_dim2_preloaded_subrecords(const std::vector<Cat_subrecord> &subrecords);

// Annotations of the dimension kinds with frames of several kind codes,
// scores under, over and through their texts, dual values and an
// arc-length symbol, on one drawing (the fuzz seeds' model).
Cat_model_image cat_dim2_frames_model(int mvs);
// A drawing holding the linear first-form dimension (line (0, 0)-(25.5, 0),
// projection lines along y) with datum links to visible points of the part
// at (x, -10, 0) for each x given.
Cat_model_image cat_datum_dimension_model(int mvs, const std::vector<double> &xs);
