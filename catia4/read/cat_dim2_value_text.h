// The displayed texts of a dimension annotation, which the model keeps as
// numbers and parameters only: the formatted values and tolerances cut into
// pieces, the text items, the placement parameters of the texts, the text
// list with its line extents, and the per-annotation memory of that list.
//
// Readers here follow the conventions of cat_dim2_internal.h (element
// address first, 0 or a negative code, callee codes lowered by step
// offsets). Not for callers outside the annotation reader.
#pragma once

#include "catia4/read/cat_dim2_internal.h"

// ============================================================================
// Formatting of numbers and angles
// ============================================================================

constexpr int DIM2_NUMBER_PIECES = 4;
// Degrees and minutes of one piece each (whole numbers), seconds of up to a
// fraction's four pieces, and their three marks.
constexpr int DIM2_ANGLE_PIECES = 9;
constexpr int DIM2_FORMAT_NO_BUFFER = -1;
// A value or precision the formatter cannot print in finite time or room
// (not finite, or a decimal step of 0 or below).
constexpr int DIM2_FORMAT_UNPRINTABLE = -2;

constexpr unsigned char DIM2_DEGREE_MARK = 239;
constexpr unsigned char DIM2_MINUTE_MARK = 39;
constexpr unsigned char DIM2_SECOND_MARK = 34;
constexpr unsigned char DIM2_CHAMFER_SIGN = 164;

// text receives a malloc'd, NUL-terminated buffer that the caller frees.
int util_dim_format_number(double value, int format, int precision_type, double precision, int separator,
                           int *npieces, int pieces[DIM2_NUMBER_PIECES], char **text);
int util_dim_format_angle(double value, int format, int precision_type, double precision, int separator,
                          int *npieces, int pieces[DIM2_ANGLE_PIECES], char **text);
void util_dim_reduce_fraction(double *numerator, double *denominator);
bool dim2_is_mark(unsigned char c);

// ============================================================================
// Value text and text items
// ============================================================================

constexpr int DIM2_VALUE_PIECES_MAX = 36;
constexpr int DIM2_TOL_PIECES_MAX = 32;
// The value text would need more pieces than its arrays hold.
constexpr int DIM2_VALUE_TEXT_FULL = -3;

struct Dim2_value_text {
    int nvalues = 0;
    int precision_type[DIM2_VALUES_MAX] = {};
    int value_pieces[DIM2_VALUES_MAX] = {};
    float value_height[DIM2_VALUES_MAX] = {};
    int value_length[DIM2_VALUE_PIECES_MAX] = {};
    float value_width[DIM2_VALUE_PIECES_MAX] = {};
    char *value_text = nullptr;   // no terminator; malloc'd, the caller frees
    int ntols = 0;
    int tol_pieces[DIM2_VALUES_MAX] = {};
    float tol_height[DIM2_VALUES_MAX] = {};
    int tol_length[DIM2_TOL_PIECES_MAX] = {};
    float tol_width[DIM2_TOL_PIECES_MAX] = {};
    char *tol_text = nullptr;
    int font = 0;                 // word 15 of sub-record 164: the values' graphism
};
int util_dim_value_text(int address, Dim2_value_text *result);
void dim2_free_value_text(Dim2_value_text *result);
int util_dim_chain_direction(int address, int *direction);

// The twelve item kinds in result order: 2, 13, 3, 14, 4, 15, 5, 16, 6, 17, 10, 11.
constexpr int DIM2_ITEM_KINDS = 12;
struct Dim2_text_items {
    int count[DIM2_ITEM_KINDS] = {};
    int font[DIM2_ITEM_KINDS] = {};
    float width[DIM2_ITEM_KINDS] = {};
    float height[DIM2_ITEM_KINDS] = {};
    char *text[DIM2_ITEM_KINDS] = {};   // NUL-terminated copies, caller frees
};
int util_dim_text_items(int address, Dim2_text_items *items);
void dim2_free_text_items(Dim2_text_items *items);
int util_dim_chamfer_sign_width(int address, float *width);

// Character metrics of a text of height h.
inline float dim2_char_width(float h) { return 0.7285714f * h; }
inline float dim2_piece_width(int n, float h) { return n * dim2_char_width(h) + (n - 1) * (0.2f * h); }

// ============================================================================
// Placement parameters
// ============================================================================

int util_dim_text_orient(int address, int *mode, int *reference, double *angle);
// asin of x held to [-1, 1] (a NaN goes to 1), and an angle brought into
// [0, 2 pi) with values within 0.0001 of 0 taken as 0 (not finite: 0).
double dim2_asin(double x);
double dim2_normalise_angle(double angle);

int util_dim_text_line(int address, int component_class, int *plot_type, double coordinates[6]);

// ============================================================================
// Text list and extents
// ============================================================================

constexpr int DIM2_TEXT_LIST_MAX = 72;
constexpr int DIM2_NO_DUAL_LINE = 9999;
// The list would need more texts than it holds.
constexpr int DIM2_TEXT_LIST_FULL = -5;

struct Dim2_text_list {
    int n = 0, s = DIM2_NO_DUAL_LINE;
    double W1 = 0, W2 = 0, H1 = 0, H2 = 0;
    int kind[DIM2_TEXT_LIST_MAX] = {};
    int font[DIM2_TEXT_LIST_MAX] = {};
    float width[DIM2_TEXT_LIST_MAX] = {};
    float height[DIM2_TEXT_LIST_MAX] = {};
    int count[DIM2_TEXT_LIST_MAX] = {};
    int start[DIM2_TEXT_LIST_MAX] = {};   // first character in chars
    char *chars = nullptr;                // the texts back to back
    int chars_size = 0;
};

// The text list as the callers ask it: arrays of n entries and the
// characters, malloc'd and owned by the caller on success.
int util_dim_text_extents(int address, double *W1, double *W2, double *H1, double *H2, int *n, int *s, int **kinds,
                          int **fonts, float **widths, float **heights, int **counts, char **chars);
// The text list of an annotation, built once per annotation and kept until
// the next annotation (or a reset): 0 and the list, or the building code.
int dim2_text_list(int address, const Dim2_text_list **list);
// Forgets the kept text list and layout frame; every annotation read starts with it.
void reset_dim_text_list(void);
void reset_dim_text_layout(void);
