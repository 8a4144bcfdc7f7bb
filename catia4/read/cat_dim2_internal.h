// The readers behind dr_cat_dim_v4: the second-form annotation (element type
// 98) is kept as parameters in its sub-records 160 to 167, and these
// routines rebuild from them what CATIA V4 shows, in the manner of the CATIA
// V4 annotation interface routines they stand in for.
//
// Conventions shared by every routine here:
// - An element is named by its ident n; its DATA address is n x 8 - 8.
// - Each reader fetches its sub-records afresh (get_elem_subrecord) and frees
//   them before it returns.
// - Routines that stand in for interface routines take every argument by
//   address and set a status of 1994 on failure. Internal readers return 0,
//   -2 for a missing sub-record, small negative codes of their own, or a
//   failing callee's code lowered by a step offset (-10, -20, ...).
// - The sub-records are untrusted: a field at an offset computed from a count
//   in the file that lies beyond the sub-record reads as a missing
//   sub-record, never outside the copy.
//
// Not for callers outside the annotation reader; the annotation pass calls
// dr_cat_dim_v4 (cat_dim2.h) only.
#pragma once

#include <string>
#include <vector>

#include "gco/gco.h"

// ============================================================================
// Element addresses and sub-records
// ============================================================================

constexpr int DIM2_ELEMENT_TYPE = 98;
constexpr int DIM2_CHAIN_MEMBER_TYPE = -123;   // raw type 133
constexpr int DIM2_CHAIN_LINK_KIND = 122;
constexpr int DIM2_STATUS_FAILED = 1994;       // the interface routines' failure
constexpr int DIM2_STATUS_NO_KIND = 1995;      // text of an annotation kind without texts
constexpr int DIM2_TEXT_MAX = 132;             // characters of one text or sub-text string

int dim2_address(int ident);

// One sub-record copy of an annotation element, freed with the record. Every
// read is checked against the copy's length; one beyond it gives 0 and sets
// `overrun`, which the reader then reports as a missing sub-record.
struct Dim2_subrecord {
    unsigned char *data = nullptr;
    int length = 0;
    int status = 0;
    mutable bool overrun = false;

    Dim2_subrecord(int address, int type);
    ~Dim2_subrecord();
    Dim2_subrecord(const Dim2_subrecord &) = delete;
    Dim2_subrecord &operator=(const Dim2_subrecord &) = delete;

    bool missing() const { return data == nullptr; }
    bool has(long long offset, long long size) const;
    int word(long long k) const;        // signed 16-bit word k (bytes 2k, 2k + 1)
    int uword(long long k) const;
    int high(long long k) const { return byte(2 * k); }
    int low(long long k) const { return byte(2 * k + 1); }
    int byte(long long b) const;        // unsigned
    int sbyte(long long b) const;
    double real8(long long b) const;    // IBM under the mvs flag, else IEEE
    double real4(long long b) const;
    // n bytes from b into out (cut to capacity); false when beyond the copy.
    bool bytes(long long b, int n, char *out) const;
};

// Offsets into the areas of sub-record 161, from its counts.
struct Dim2_areas {
    long long A;   // first four-byte real, in four-byte units
    long long W;   // first word of the word area
    long long B;   // first byte of the byte area
};
Dim2_areas dim2_areas(const Dim2_subrecord &s161);
// Sub-record copies made by the annotation readers since the run began (a
// measure of the work an annotation costs).
long long dim2_subrecord_fetches(void);

// ============================================================================
// Annotation head and chain (sub-records 160, 163; INDEX links)
// ============================================================================

int util_dim_type(int address, int *kind, int *sub_kind);
int util_dim_chain_flag(int address, int *flag);
int util_dim_radius_form(int address, int *flag);
int util_dim_one_ext_line(int address, int *flag);
int util_dim_symbol_count(int address, int *count);
// The word of sub-record 163 that holds the symbol count (the symbol items
// follow it) for an annotation of this kind and sub-kind, with one
// extension line or two: 0, or the radius form's code.
int dim2_symbol_count_index(int address, const Dim2_subrecord &s163, int kind, int sub_kind, int one,
                            long long *index);
void gyratp(const int *model, const int *ident, int *kind, int *sub_kind, int *status);
void util_dim_chain_next(const int *model, const int *head, const int *previous, int *current, int *end,
                         int *status);

// ============================================================================
// Drafting standard and named drafting parameters
// ============================================================================

constexpr int DIM2_PARAM_INT = 4;
constexpr int DIM2_PARAM_REAL = 8;
constexpr int DIM2_PARAM_TEXT8 = 18;
constexpr int DIM2_PARAM_SLOT = 16;            // bytes of answer room per requested value

// A new answer buffer of count x 16 bytes (the caller frees it), or null
// with a non-zero status.
unsigned char *util_dim_yrepn(int model, int ident, const char *name, int size, int count, const char *description,
                              int *result, int *status);
void util_dim_param_value(const int *model, const int *ident, const char *name, const int *size, const int *count,
                          unsigned char *answer, int *result, int *status);
// Value i of an answer buffer.
int dim2_param_int(const unsigned char *answer, int i);
double dim2_param_real(const unsigned char *answer, int i);
// One integer or one real looked up; false when the lookup failed.
bool dim2_lookup_int(int model, int ident, const char *name, const char *description, int *value);
bool dim2_lookup_real(int model, int ident, const char *name, const char *description, double *value);

int util_dim_standard(int address, int *standard);
const char *dim2_standard_name(int standard);
int util_dim_chamfer_type(int address, int *type);
// reals: the text, frame and score line widths; ints: their colours.
int util_dim_text_params(int address, int kind, double reals[3], int ints[3], int *justification, int *before,
                         int *direction, int *orientation, int *writing);
int util_dim_symbol_params(int address, int codes[3], int classes[3], int *further, int *further_copy, int *flag,
                           double *real_v1, double *real_v, double *length, double *scale);

// ============================================================================
// Shared component decoders
// ============================================================================

constexpr int DIM2_TEXT_KIND_FLAGS = 12;
constexpr int DIM2_VALUES_MAX = 4;

int util_dim_line_comp_count(int address, int *count);
int util_dim_frame_count(int address, int *count);
int util_dim_geom_count(int address, int *count);
int util_dim_note_text_count(int address, int *count);
int util_dim_mask_count(int address, int *count);
int util_dim_text_kinds(int address, int flags[DIM2_TEXT_KIND_FLAGS]);
int util_dim_comp_layout(int address, int *leader, int *dual, int *score, int *frame, int *added_first,
                         int *added_dual, int *length_arc, int *chain);

// The group sizes that sub-record 166's word 3 gives the description items.
struct Dim2_desc_groups {
    int L, H, cL, cH, eL, eH, mL, mH, T, GL, GH;
};
Dim2_desc_groups dim2_desc_groups(int word3, int dual);
int util_dim_desc_scan(int address, int kind, int sub_kind, int dual, int *score, int *score_position, int *frame,
                       int *frame_kind);
// Forgets the last scan; every annotation read starts with it.
void reset_dim_desc_scan(void);

// The kind, sub-kind and dual flag of an annotation and what its
// description items announce (a score and its position code, a frame and
// its kind code): 0, -2 kind, -3 dual flag or -10 scan not readable.
struct Dim2_scan {
    int kind = 0, sub_kind = 0, dual = 0;
    int score = 0, position = 0, frame = 0, frame_kind = 0;
};
int dim2_scan_items(int address, Dim2_scan *scan);

struct Dim2_values {
    int n = 0, m = 0;
    double value[DIM2_VALUES_MAX] = {};
    double tolerance_1[DIM2_VALUES_MAX] = {};
    double tolerance_2[DIM2_VALUES_MAX] = {};
    double precision[DIM2_VALUES_MAX] = {};
    int format[DIM2_VALUES_MAX] = {};
    int precision_type[DIM2_VALUES_MAX] = {};
    double size_factor[DIM2_VALUES_MAX] = {};
    int form = 0;
    int separator_first = 0, separator_dual = 0;
};
int util_dim_values(int address, Dim2_values *values);
bool dim2_format_angular(int format);
int util_dim_dual_flag(int address, int *flag);
int util_dim_unit_kinds(int address, int kind, int *separator_first, int *separator_dual);
int util_dim_unit_class(int format_first, int format_dual, int *separator_first, int *separator_dual);
int util_dim_chain_position(int address, int *position);
int util_dim_line_codes(int address, int codes[4]);

// ============================================================================
// Text items (sub-record 165) and text order (sub-record 166)
// ============================================================================

// One text item as the item walk meets it.
struct Dim2_text_item {
    long long p;      // word index of its length word
    int n;            // characters
    int font;         // graphism id
    int code;         // item code (the category's code)
    int layout;       // layout flag
};
// Walks the items of sub-record 165, calling visit(item) for each until it
// returns false. Returns 0 when the announced number of items was walked,
// 1 when the data ended first, -2 for an item beyond the sub-record.
template <class Visit>
int dim2_walk_text_items(const Dim2_subrecord &s165, Visit visit);

int dim2_category_code(int category);   // -1 outside 0-10
int util_dim_text_entry_string(int address, int category, int n, int *count, char *characters);

struct Dim2_entry_details {
    int found = 0, marker = 0, font_id = 0;
    char font_name[9] = {};
    double height = 0;
    int flag = 0, mark = 0, score_kind = 0;
    double widths[3] = {};
    int colours[3] = {};
    double length = 0;
    int anchor = 0, line_just = 0;
};
int util_dim_text_entry_details(int address, int category, int n, Dim2_entry_details *details);
int util_dim_text_order(int address, int m, int *lines, int *counts, int *indices);
int util_dim_note_text_angle(int address, double *angle);
int util_dim_anchor_point(int address, double *x, double *y);

// ============================================================================
// Texts: line search, text information, placement and the texts step
// ============================================================================

// The text information of one text (the items util_dim_text_info returns).
struct Dim2_text_info {
    int kind = 0;
    int n = 0;
    char characters[DIM2_TEXT_MAX + 1] = {};
    char font_name[9] = "       ";
    int mode = 0;
    double position[4] = {};
    double size[5] = {};        // length, height, slant, spacing, angle (degrees)
    int flags[5] = {};
    double thickness = 0;
    int colour = 0;
    int texture = 0;
    // The characters were made by the reader (formatted values, tolerances,
    // marks, chamfer signs), not read from the model: never converted.
    bool formatted = false;
};
void util_dim_text_info(const int *model, const int *ident, const int *index, Dim2_text_info *info, int *status);
int util_dim_note_text_info(int address, int i, Dim2_text_info *info);
// The positioning point of text i of a text annotation of T texts: anchor
// point, text length L and height H, anchor code g, line justification h;
// for T > 1 the text order of util_dim_text_order.
struct Dim2_note_place {
    double px, py, angle, L, H;
    int g, h, T;
    const int *lines, *counts, *indices;
    int i;
};
void dim2_note_position(const Dim2_note_place &place, double *x, double *y);
void util_dim_text_justification(int model, int ident, Gco_char_block2 *block, const double size[5],
                                 const int flags[5], int *horizontal, int *vertical);
int dim2_text_category(int text_type);   // -1 for a type without one
int util_dim_text_lines(int model, int ident, int text_type, const char *characters, Gco_dim2_subtext *subtext,
                        int *line_count, int colour);
void util_dim_text_line_count(const int *model, const int *ident, const int *spare, const int *category,
                              int *count, int *status);
void util_dim_line_subtext_count(const int *model, const int *ident, const int *spare, const int *category,
                                 const int *line, int *count);
void util_dim_subtext_exists(const int *model, const int *ident, const int descriptor[4], int *flag_1, int *flag_2,
                             int *status);
void util_dim_subtext_string(const int *model, const int *ident, const int descriptor[4], int *length,
                             char *characters, int *status);
void util_dim_subtext_details(const int *model, const int *ident, const int descriptor[4],
                              Dim2_entry_details *details, int *status);
int util_dim_simple_line_count(int address, int *count);
void dr_cat_dim_texts_v4(int model, int ident, int ntexts, int nframes, Gco_dimension2 *d, Gco_data *gco_data,
                         int colour);

// ============================================================================
// Driver
// ============================================================================

struct Dim2_classification {
    const char *type_name = "";
    const char *sub_name = "";
};
// Sets dim_type and sub_type from the kind and sub-kind; the names are those
// of the debug lines.
Dim2_classification dim2_classify(int model, int ident, int kind, int sub_kind, Gco_dimension2 *d);
void dr_cat_dim_counts_v4(const int *model, const int *ident, int *texts, int *ext_lines, int *dim_lines,
                          int *symbols, int *frames, int *geometric, int *masks, int *status);

// ============================================================================
// Boxes around texts and the scores along them
// ============================================================================

// A box that takes no text of the annotation: it has no place to be drawn.
constexpr int DIM2_BOX_EMPTY = -8;

// One laid-out text as the boxes see it.
struct Dim2_box_text {
    int kind;
    int dual_line;         // 0 the first line, 1 the dual line
    double length, height;
    double centre[2];
};
// The texts of an annotation in list order, the text direction u of the
// first, its normal v and the gap between a prefix or suffix and its
// neighbour.
struct Dim2_box_texts {
    std::vector<Dim2_box_text> texts;
    double u[2], v[2];
    double gap;
};
// 0, -1 out of memory, the text count's code - 20, a text layout's code - 30,
// -39 when the gap cannot be read.
int dim2_read_box_texts(int address, Dim2_box_texts *texts);

// A box grown text by text: A its upper-right and B its lower-left corner,
// L its length along u and H its height; Q the largest height of the texts
// in line; the tolerance rows and fraction columns wait for the finish.
struct Dim2_box {
    bool started = false;
    double A[2] = {0, 0}, B[2] = {0, 0};
    double L = 0, H = 0, Q = 0;
    bool has_numerator = false;
    Dim2_box_text numerator{};
    double Tu = 0, Tl = 0, Hu = 0, Hl = 0;
    double Fv = 0, Sv = 0, Ft = 0, St = 0;
};
// Adds the next text. A box starts on a value text (and, with
// second_values_start, on the second values of a two-value annotation) or
// on a fraction; texts before it are passed over.
void dim2_box_add(Dim2_box *box, const Dim2_box_text &text, const double *u, const double *v, double gap,
                  bool second_values_start);
// Adds the tolerance rows and the fraction columns.
void dim2_box_finish(Dim2_box *box, const double *u, const double *v);

// The box of the texts that frame code 1-6 and line code select: corners
// upper-left, lower-left, lower-right, upper-right (eight doubles), its
// centre and the text direction. 0, or a failure code.
int util_dim_text_box(int address, int frame_code, int line_code, double *box, double *centre, double *direction);
// A score line (position 1 under, 2 over, 3 through) along the box of the
// texts of text line `line` that the value (0 first, 1 second) and extent (3
// the whole text) select, extended by e1 before and e2 after and offset by
// m: x1, y1, x2, y2, 0, 0. 0, -2 for a text kind without a rule, or a
// failure code.
int util_dim_build_score(int address, int position, int line, int value, int extent, double e1, double e2,
                         double m, double *coordinates);

// ============================================================================
// Frames
// ============================================================================

// The emulated frame information of frame number `frame`: the shape code
// (left as it was for a kind code outside the shapes), line width, CATIA
// contour and interior colours, line type, segment count and the text index
// it belongs to (-1, the whole text); status 0 or 1994.
void util_dim_frame_info(const int *model, const int *ident, const int *frame, int *shape, double *width,
                         int *contour, int *interior, int *texture, int *segments, int *text_index, int *status);
// Segment `segment` of a frame: plot type 1 line or 2 arc, x1, y1, x2, y2,
// xc, yc; status 0 or 1994.
void util_dim_build_frame_segment(const int *model, const int *ident, const int *frame, const int *segment,
                                  int *plot, double *geometry, int *status);
// The codes one frame segment is built from: the frame kind code, the frame
// number, the frame and line codes as read, the chamfer code and the frame
// code after the chamfer's adjustment.
struct Dim2_frame_codes {
    int kind = 0, frame = 1, frame_read = 0, line_read = 0, chamfer = 0, frame_code = 0;
};
// Segment `segment` about the text box (corners upper-left, lower-left,
// lower-right, upper-right; widened or pulled back in place), its centre
// and the text direction: 0, or 1994 when the box cannot be widened.
int dim2_frame_geometry(const Dim2_frame_codes &codes, int segment, double *box, const double *centre,
                        const double *direction, int *plot, double *geometry);
// The length and height of a frame from its description (code 1 a text
// block's frame, 2 a sub-text's).
void util_dim_frame_desc(int model, int ident, int code, Gco_dim2_frame *frame);

// ============================================================================
// Graphic components: separator, arc-length symbol, scores, fraction bars
// ============================================================================

// One graphic component as the graphics step receives it: kind 4 separator
// or fraction bar, 5 arc-length symbol, 1-3 a score's position code; a CATIA
// colour index (0 none), a CATIA line type, plot type 1 line or 2 arc and
// x1, y1, x2, y2, xc, yc; status 0 or 1994.
struct Dim2_component {
    int kind = 0;
    double thickness = 0;
    int colour = 0;
    int texture = 1;
    int plot = 1;
    double coordinates[6] = {0, 0, 0, 0, 0, 0};
    int status = 0;
};
void util_dim_graphic_component(const int *model, const int *ident, const int *number, Dim2_component *component);
int util_dim_build_dual_separator(int address, double *coordinates);
int util_dim_arc_symbol_params(int address, double *thickness, int *colour, double *height, double *offset,
                               double *min_chord, double *max_chord);
int util_dim_build_arc_symbol(int address, double *thickness, int *colour, int *plot, double *coordinates);
int util_dim_build_fraction_bar(int address, int bar, double *thickness, int *colour, double *coordinates);
// The geometry the builders above lay out: the separator halfway between
// the boxes of the first and the dual line (corners as util_dim_text_box
// gives them); the arc-length symbol over its chord x1, y1, x2, y2 (0, or
// -30 when there is no chord or no centre); the bar over a denominator of
// kind 501-505 of the given centre, length, height and angle (degrees).
void dim2_separator_geometry(const double *first, const double *dual, const double *u, double *coordinates);
int dim2_arc_symbol_geometry(const double *chord, double height, double offset, double min_chord, double max_chord,
                             double *coordinates);
void dim2_fraction_bar_geometry(int kind, const double *centre, double length, double height, double angle,
                                double *coordinates);

// ============================================================================
// Named drafting descriptions
// ============================================================================

// The contents of one named description: reals, integers and character
// values, their meaning by position fixed by the description type (1
// framing, 2 character, 3 display format, 4 simple tolerance, 5 multiple
// tolerance).
struct Dim2_description {
    std::vector<double> tabr;
    std::vector<int> tabi;
    std::vector<std::string> tabc;
};
// 0 with the lists, or a non-zero status with empty lists.
int util_dim_description(int type, const char *name, Dim2_description *description);
// The Debug echo of a description's values and of the positions its type
// gives a meaning.
void dim2_echo_description(int type, const Dim2_description &description);

// ============================================================================
// The steps the driver calls, and the readers they share
// ============================================================================

void dr_cat_dim_values_v4(int model, int ident, Gco_dimension2 *d);
void dr_cat_dim_lines_v4(int model, int ident, int dim_lines, int ext_lines, int symbols, int masks,
                         Gco_dimension2 *d, int colour, int kind);
int dr_cat_dim_symbols_v4(int model, int ident, int component_kind, int n, int component, int graphic,
                          Gco_dimension2 *d, int colour);
void dr_cat_dim_graphics_v4(int model, int ident, int n, Gco_dimension2 *d, int colour);
int dr_cat_dim_par_v4(int model, int ident, int view, int count, Gco_data *gco_data, Gco_dimension2 *d);
int util_dim_text_count(int address, int *count);
int util_dim_ext_line_count(int address, int *count);
int util_dim_dual_layout(int address, int *flag, double *thickness, int *colour, int *alignment);
int util_dim_score_count(int address, int *count);
int util_dim_arc_symbol_flag(int address, int *flag);
int util_dim_fraction_bar_count(int address, int *count);
int util_dim_build_text_layout(int address, int i, Dim2_text_info *info, int *dual_line);
Gco_dim2_frame *util_dim_frame(int model, int ident, int nframes, int index, Gco_dimension2 *d, int colour);
int util_dim_frame_attrs(int address, int *kind_code, int *frame_code, int *line_code, int *chamfer_code,
                         double *width, int *contour, int *interior);
int util_dim_score_params(int address, int *position, int *first_form, int *dual_form, double *thickness,
                          int *colour, double *before, double *after, double *offset);
// The component rebuilders and the mask box, shared by the lines, texts and
// graphics steps.
int util_dim_build_dim_comp(int address, int component, int component_class, int *kind, double *thickness,
                            int *colour, int *texture, int *plot_type, double *coordinates);
int util_dim_build_ext_comp(int address, int component, int *line_number, double *thickness, int *colour,
                            int *texture, int *plot_type, double *coordinates);
int util_dim_build_mask_box(int address, double *u, double *box);
int util_dim_grow_box(double margin, const double *u, int order, double *box);
int util_dim_chain_mode(int address, int *mode);
int util_dim_ext_line_params(int address, int component, double *offset, double *overrun, double *gap, double *angle,
                             double *thickness, int *colour, int *texture);
void util_dim_counts(const int *model, const int *ident, int *count_1, int *count_2, int *values, int *count_4,
                     int *parents, int *status);
// The text placement readers.
int util_dim_text_attributes(int address, int *colour, double *thickness, int *texture);
int util_dim_text_distances(int address, float *distance, float *gap, float *offset, int *position);
int util_dim_text_angle(int address, double *line_angle, double *text_angle);
int util_dim_chain_text_pos(int address, int *position, double *offset, double *length2, double *angle);
int util_dim_text_block_size(int address, double *width, double *height);

// ============================================================================
// The item walk (template body)
// ============================================================================

template <class Visit>
int dim2_walk_text_items(const Dim2_subrecord &s, Visit visit)
{
    // The item count is unsigned for every walk of these items, as the items'
    // own layout gives it, not only for the text kinds.
    const int count = s.uword(1);
    if (s.overrun) return -2;
    const long long end = s.length / 2;
    long long p = 12;
    int first_layout = -1;
    for (int i = 0; i < count; ++i) {
        if (p >= end) return 1;
        Dim2_text_item item{p, s.uword(p), s.word(p + 1), s.byte(2 * p + 4), s.byte(2 * p + 7)};
        if (s.overrun) return -2;
        if (first_layout < 0) first_layout = item.layout;
        if (!visit(item)) return 0;
        long long next = p + 14 + 2 * ((item.n + 3) / 4);
        if (next < end) {
            const int n_next = s.uword(next);
            if (item.layout != first_layout || n_next + 2 * next > s.length) next += 4;
        }
        p = next;
    }
    return 0;
}
