// The line readers of second-form annotations: extension and leader lines,
// dimension line components with their parameters, the line masks and the
// terminator symbols that end the lines. The annotation driver calls the
// lines and symbols steps (cat_dim2_internal.h); the text and graphic
// readers call the component rebuilders declared there. What is declared
// here is for the line readers and their tests only.
#pragma once

#include "catia4/read/cat_dim2_internal.h"

// ============================================================================
// Points of the view plane
// ============================================================================

struct Dim2_xy {
    double x = 0, y = 0;
};
inline Dim2_xy operator+(Dim2_xy a, Dim2_xy b) { return {a.x + b.x, a.y + b.y}; }
inline Dim2_xy operator-(Dim2_xy a, Dim2_xy b) { return {a.x - b.x, a.y - b.y}; }
inline Dim2_xy operator*(double k, Dim2_xy a) { return {k * a.x, k * a.y}; }
double dim2_length(Dim2_xy a);
// a / |a|; false (and a left as it is) for a vector of no length, whose
// direction is undefined.
bool dim2_unit(Dim2_xy a, Dim2_xy *u);
// a turned counter-clockwise by angle radians.
Dim2_xy dim2_turn(Dim2_xy a, double angle);

// ============================================================================
// What places the fields of sub-record 161
// ============================================================================

// The eight outputs of util_dim_comp_layout in its order, the kind, the
// sub-kind and the drafting standard: 0, or the layout's code - 10, the
// kind's code - 20, the standard's code - 30.
struct Dim2_layout {
    int leader = 0, dual = 0, score = 0, frame = 0, added_first = 0, added_dual = 0, length_arc = 0, chain = 0;
    int kind = 0, sub_kind = 0, standard = 0;
};
int dim2_read_layout(int address, Dim2_layout *l);

// ============================================================================
// Sub-record 163: points and leader entries
// ============================================================================

// The dimension line's points and centre (8-byte reals at bytes 8 to 48).
Dim2_xy dim2_point_1(const Dim2_subrecord &s163);
Dim2_xy dim2_point_2(const Dim2_subrecord &s163);
Dim2_xy dim2_centre(const Dim2_subrecord &s163);

// One leader entry of a text with leader, as the entry walk meets it.
struct Dim2_leader_entry {
    long long head;   // byte offset of its head
    int items;        // point items
    bool attributes;  // the longer head, with thickness and colour
    long long first;  // byte offset of its first point item
};
// Walks the leader entries of a text with leader (word 24 of them from
// byte 56), calling visit(entry) for each. Returns the byte offset after
// the last entry, or -2 when an entry's item count is negative or an entry
// runs beyond the sub-record: a damaged entry ends the walk.
template <class Visit>
long long dim2_walk_leaders(const Dim2_subrecord &s163, Visit visit)
{
    const int entries = s163.word(24);
    if (s163.overrun) return -2;
    long long at = 56;
    for (int e = 0; e < entries; ++e) {
        const int c = s163.sbyte(at + 8);
        const bool attributes = s163.byte(at + 11) != 8;
        if (s163.overrun || c < 0) return -2;
        const long long first = at + 16 + (attributes ? 8 : 0);
        const long long next = first + 24LL * c;
        if (next > s163.length) return -2;
        visit(Dim2_leader_entry{at, c, attributes, first});
        at = next;
    }
    return at;
}
inline Dim2_xy dim2_leader_point(const Dim2_subrecord &s163, const Dim2_leader_entry &e, int m)
{
    const long long item = e.first + 24LL * m;
    return {s163.real8(item + 8), s163.real8(item + 16)};
}

// ============================================================================
// Chains of chained annotations (sub-record 167 of the head)
// ============================================================================

int util_dim_chain_member_pos(int address, int *position);
// The DATA address of the head of the chain that the element is a member
// of: 0 and *head set; 1 when the element is no chain member; -2 no INDEX
// record, -3 a missing link (also after as many links as the model has
// INDEX records, or when a member comes round again), -4 a chain that does
// not end at an annotation element, -5 a head without data.
int dim2_chain_head(int address, int *head);

// ============================================================================
// Extension and leader lines
// ============================================================================

int util_dim_build_ext_line(int address, int component, int *line_number, double offset, double overrun,
                            double gap, double *coordinates, double *thickness, int *colour);
void util_dim_ext_line_comp(const int *model, const int *ident, const int *component, int *line_number,
                            double *thickness, int *colour, int *texture, int *plot_type, double *coordinates,
                            int *status);

// ============================================================================
// Dimension line components
// ============================================================================

constexpr int DIM2_DEGENERATE_LINE = -5;   // stored points that give no direction

struct Dim2_line_params {
    double e1 = 0, e2 = 0, e3 = 0, a1 = 0, a2 = 0;
    int o = 0;
    double x2 = 0;
    int chain = 0;
};
int util_dim_line_comp_params(int address, int secondary, int leaders, int component_class, Dim2_line_params *p,
                              double *thickness, int *colour, int *texture);
int util_dim_line_component(int address, int component, int component_class, int *kind, double *thickness,
                            int *colour, int *texture, int *plot_type, double *coordinates);
void util_dim_build_offset_point(const double base[2], double length, double angle, const double direction[2],
                                 double result[2]);
void cygadk(const int *model, const int *ident, const int *component, int *kind, double *thickness, int *colour,
            int *texture, int *plot_type, double *coordinates, int *status);

// ============================================================================
// Storing lines, masks
// ============================================================================

void dr_cat_dim_store_lines_v4(int model, int ident, int graphic_type, int component, double thickness, int colour,
                               int texture, int plot_type, double *coordinates, int masks, int symbols,
                               bool with_symbols, Gco_dimension2 *d);
void cygami(const int *model, const int *ident, const int *mask, int *mask_type, int *edges, int *third,
            int *status);
void cygamg(const int *model, const int *ident, const int *mask, const int *edge, int *flag, double *record,
            int *status);
// A crossing of a straight component with a mask edge: the point and its
// parameter along the component (0 at its start, 1 at its end).
struct Dim2_crossing {
    double x, y, t;
};
// The pieces of a straight component that two crossings leave outside the
// mask (the whole component with fewer or more crossings); their number.
// With reach_box a box wholly beyond one end draws the component out to it.
int dim2_mask_pieces(const double *xy, const Dim2_crossing crossings[2], int found, bool reach_box,
                     double pieces[2][6]);

// ============================================================================
// Terminator symbols
// ============================================================================

// What cygayi returns of one symbol.
struct Dim2_symbol_info {
    int code = 0;
    double width = 0;
    int colour = 0, int_colour = 0, font = 0;
    double vertex = 0, implant = 0, x = 0, y = 0;   // degrees, degrees, anchor
    int count = 0;                                  // drawn components
    int component_kind = 0, component = 0;
};
int util_dim_symbol(int address, int symbol, Dim2_symbol_info *info);
void cygayi(const int *model, const int *ident, const int *symbol, Dim2_symbol_info *info, int *status);
void util_dim_symbol_graphic(const int *model, const int *ident, const int *symbol, const int *component,
                             int *plot_type, double *coordinates, int *status);
int util_dim_chain_symbol(int address, int *code, int *count, double *angle);
void util_dim_build_implant_angle(Dim2_xy p, Dim2_xy q, bool reversed, double *angle);
void util_dim_build_arc_implant_angle(Dim2_xy p, Dim2_xy q, Dim2_xy c, double x, double *angle);
// Forgets the placed flags of an annotation whose symbols step never ended.
void reset_dim_symbols(void);
