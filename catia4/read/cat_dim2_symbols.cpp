// Terminator symbols of second-form annotations: the arrows, dots, circles,
// slashes, crosses and triangles that end dimension, extension and leader
// lines. The lines step offers every line graphic it stores, and a symbol
// that lies on it is appended to the dimension2 tied to that graphic; the
// driver's last call appends the symbols no line took, untied. The placed
// flags of the annotation being read keep a symbol from being appended
// twice.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "catia4/read/cat_annotations.h"
#include "catia4/read/cat_read_state.h"
#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_dim2_lines.h"
#include "catia4/read/cat_model.h"
#include "geometry/curve_query.h"
#include "gco/vector.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

namespace {

// A row is found by symbol code. type and sub_type go into the stored symbol as they are, and
// components and the angle choice serve chained symbols.
struct Symbol_row {
    const char *name;
    int type, sub_type, components;
    int chain_angle;   // 0 none, 1 30 (18 under standard 2), 2 45 degrees
};
// The position in the table is the symbol code, 0 to 13, so the order must not change: row_of and
// util_dim_chain_symbol index it directly. Code 3, for instance, gives type 1, sub-type 3.
const Symbol_row symbol_rows[14] = {
    {"none", 0, 0, 0, 0},          {"arrow open", 1, 1, 2, 1},      {"arrow closed", 1, 2, 3, 1},
    {"arrow filled", 1, 3, 3, 1},  {"arrow clipped", 1, 4, 3, 1},   {"slash", 7, 0, 1, 2},
    {"circle clipped", 4, 4, 1, 0}, {"circle filled", 4, 3, 1, 0},  {"circle empty", 4, 2, 1, 0},
    {"circle x", 4, 5, 3, 0},      {"triangle empty", 5, 2, 3, 0}, {"triangle filled", 5, 3, 3, 0},
    {"cross", 2, 0, 2, 1},         {"x", 6, 0, 2, 1},
};
// A code no row names (a text leader's own code can bring one).
const Symbol_row unknown_row{"unknown", 0, 0, 0, 0};

// Takes codes the table does not reach, negative ones included, so a caller need not test first.
// Such a code still yields a symbol, with type and sub-type 0.
const Symbol_row &row_of(int code)
{
    return code >= 0 && code <= 13 ? symbol_rows[code] : unknown_row;
}

// A reference into the shared read state, so the flags live on from one call of the step to the
// next while one annotation is being read.
Placed_flags &placed = cat_read_state.dim2.placed;

// Item lengths in words of the symbol item forms.
int item_words(int form)
{
    // An unlisted form gives 0. util_dim_symbol turns that into -7, since without a length it
    // cannot find where the next item starts.
    switch (form) {
    case 0: return 4;
    case 8: return 6;
    case 12: case 256: case 512: case 768: return 8;
    case 780: return 12;
    case 1799: return 16;
    default: return 0;
    }
}

}  // namespace

// Drops the flags and also the mark of a failed allocation, so the next annotation tries again
// from nothing.
void reset_dim_symbols(void)
{
    placed = Placed_flags{};
}

// ---- angles ---------------------------------------------------------------------------------------------

void util_dim_build_implant_angle(Dim2_xy p, Dim2_xy q, bool reversed, double *angle)
{
    // Gives the direction from p to q in degrees, counted from the positive x axis up to 360. The
    // sign tests that follow undo the half turn atan cannot see: (1, -1) gives -45, then 135, then
    // 315, and (-1, 1) gives -45, then 135.
    double dx = q.x - p.x, dy = q.y - p.y;
    if (reversed) dx = -dx, dy = -dy;
    // A nearly vertical direction skips the division, which could be by zero. A downward one still
    // comes out as 270, because the dy test adds its half turn.
    double a = std::fabs(dx) < 0.0001 ? PI_V4 / 2 : std::atan(dy / dx);
    // The test for a == 0 catches a direction straight to the left, where atan gives 0 but the
    // angle is 180.
    if (a < 0 || (dx < 0 && a == 0)) a += PI_V4;
    if (dy < 0) a += PI_V4;
    *angle = 180 * a / PI_V4;
}

// Gives the direction of the arc's tangent at p, in degrees. p and q are taken as angles about the
// centre c, and x, in radians, decides which of the two opposite tangents is meant.
void util_dim_build_arc_implant_angle(Dim2_xy p, Dim2_xy q, Dim2_xy c, double x, double *angle)
{
    constexpr double tol = 0.0001;
    // Angle of d from 0 up to a full turn. The absolute ratio gives a first-quadrant angle and the
    // signs then place it: (-1, 1) gives 180 - 45 = 135 and (1, -1) gives 360 - 45 = 315.
    // Components within tol of zero count as not negative.
    auto quadrant = [&](Dim2_xy d) {
        double a = std::fabs(d.x) < tol ? PI_V4 / 2 : std::atan(std::fabs(d.y / d.x));
        if (d.x < -tol) a = d.y < -tol ? a + PI_V4 : PI_V4 - a;
        else if (d.y < -tol) a = 2 * PI_V4 - a;
        return a;
    };
    const double a1 = quadrant(p - c), a2 = quadrant(q - c);
    double r = 0;
    // If the plain difference of the two angles is x, the arc does not cross angle 0 and the
    // tangent heads straight for q; otherwise it heads the other way round. With p at 30 and q at
    // 80 degrees and x equal to 50 degrees, r is -60 and the half turn below makes it 120, that is
    // 30 + 90. With another x, r is 120 and ends as 300.
    if (std::fabs(std::fabs(a1 - a2) - x) > tol) r = a1 > a2 ? a1 - PI_V4 / 2 : a1 + PI_V4 / 2;
    else r = a1 > a2 ? a1 + PI_V4 / 2 : a1 - PI_V4 / 2;
    // r lies between -90 and 450 degrees here, so one half turn up or down is enough to bring it
    // into a single positive turn.
    r = r < PI_V4 ? r + PI_V4 : r - PI_V4;
    *angle = 180 * r / PI_V4;
}

// ---- chained symbol -------------------------------------------------------------------------------------

int util_dim_chain_symbol(int address, int *code, int *count, double *angle)
{
    *code = -1;
    *count = 0;
    *angle = 0;
    int head = 0;
    // The answer 1 gets a code of its own, -7; other nonzero answers pass through unchanged.
    const int hc = dim2_chain_head(address, &head);
    if (hc == 1) return -7;
    if (hc != 0) return hc;
    // The symbol is read from the chain's head, not from the annotation asked about, so members
    // with the same head get the same symbol.
    Dim2_subrecord s(head, 167);
    if (s.missing()) return -6;
    const int marker = s.byte(30), stored = s.byte(29), flag = s.byte(31);
    if (s.overrun) return -6;
    // Success with code still -1 means the chain names no symbol. util_dim_symbol tests for that
    // and keeps the symbol of the standard.
    if (marker != 2) return 0;
    int c = stored;
    // A stored 0 means code 1 only when the flag byte is 128. Otherwise it stays 0, a valid code
    // that replaces the standard's symbol with none.
    if (c == 0 && flag == 128) c = 1;
    int standard = 0;
    if (util_dim_standard(address, &standard) != 0) return -8;
    // The chain's vertex angles are held in single precision.
    const float thirty = static_cast<float>(PI_V4 / 6), eighteen = static_cast<float>(PI_V4 / 10);
    const float forty_five = static_cast<float>(PI_V4 / 4);
    // The code comes from an unsigned byte, so only the upper bound needs a test before the table
    // is indexed. Larger codes get the values of an open arrow at 30 degrees, whatever the
    // standard.
    if (c > 13) {
        *code = 1;
        *count = 2;
        *angle = thirty;
        return 0;
    }
    const Symbol_row &row = symbol_rows[c];
    *code = c;
    *count = row.components;
    *angle = row.chain_angle == 1 ? (standard == 2 ? eighteen : thirty) : row.chain_angle == 2 ? forty_five : 0.0f;
    return 0;
}

// ---- one symbol -----------------------------------------------------------------------------------------

namespace {

// The symbol parameters of the drafting standard, as the symbol takes them.
struct Standard_symbols {
    // The three slots belong to different places: 0 to the ends with roles 257, 258 and 769 and to
    // text leaders, 1 to the leader role 1283, 2 to roles 1025 and 1026. The vertex is in radians,
    // and util_dim_symbol converts it to degrees.
    int codes[3] = {0, 0, 0}, classes[3] = {0, 0, 0};
    int further = 0, flag = 0;
    double width = 0, vertex = 0;
};

// The copy, length and scale answers are dropped here. The step looks up length and scale itself
// through symbol_real.
int read_standard_symbols(int address, Standard_symbols *p)
{
    int copy = 0;
    double length = 0, scale = 0;
    return util_dim_symbol_params(address, p->codes, p->classes, &p->further, &copy, &p->flag, &p->width,
                                  &p->vertex, &length, &scale);
}

// A text with leader: the symbol sits where the leader starts, and its own
// attribute entry may change its code, width and colour.
int leader_symbol(int address, const Dim2_subrecord &s, int b, Dim2_symbol_info *info)
{
    double tx = 0, ty = 0;
    util_dim_anchor_point(address, &tx, &ty);
    Dim2_xy A, B;
    int N = 0;
    // A trails B by one non-empty entry, so the last such entry decides. An entry with a single
    // point makes that point the symbol's place, and the direction then runs from it to the text
    // anchor. N adds up the items of all entries and becomes the component number.
    const long long end = dim2_walk_leaders(s, [&](const Dim2_leader_entry &e) {
        if (e.items > 0) {
            A = B;
            B = dim2_leader_point(s, e, 0);
        }
        if (e.items == 1) {
            A = B;
            B = {tx, ty};
        }
        N += e.items;
    });
    // The overrun mark must be tested before the has call below, because a failed has sets it too,
    // and a sub-record without attribute entries is no error. It simply leaves the four values at
    // -1.
    if (end < 0 || s.overrun) return -2;
    // The attribute entries follow the leader entries: a count word in 8
    // bytes, then one entry a symbol.
    int code = -1, colour_1 = -1, colour_2 = -1;
    double width = -1.0;
    if (s.has(end, 2)) {
        const int M = s.word(end / 2);
        long long at = end + 8;
        // Entries differ in length, so the ones before entry b must be stepped through to find it.
        // If there are fewer than b, the standard's values stand.
        for (int k = 1; k <= M && k <= b; ++k) {
            const int F1 = s.byte(at + 2), F2 = s.byte(at + 3);
            long long field = at + 4;
            int entry_code = -1, entry_colour_1 = -1, entry_colour_2 = -1;
            double entry_width = -1.0;
            // The two flag bytes say which 4-byte fields are present, and the order of these tests
            // is the order of the fields. With only the code and width flags set, the code is at
            // byte at + 5, the width at at + 8, and the next entry starts at at + 16.
            if (F2 & 0x04) field += 4;
            if (F2 & 0x08) {
                entry_code = s.sbyte(field + 1);
                field += 4;
            }
            if (F1 & 0x01) {
                entry_width = s.real4(field);
                field += 4;
            }
            if (F1 & 0x02) {
                entry_colour_1 = s.word(field / 2);
                entry_colour_2 = s.word(field / 2 + 1);
                field += 4;
            }
            at = field + 4;
            // The step includes 4 closing bytes after the last field, so an entry cut short is
            // refused even when its own fields could be read.
            if (s.overrun || at > s.length) return -2;
            if (k == b) {
                code = entry_code;
                width = entry_width;
                colour_1 = entry_colour_1;
                colour_2 = entry_colour_2;
            }
        }
    }
    // With a vertex of 0 the step uses the full symbol length, since cos 0 is 1, and gives the
    // symbol a diameter of 0.
    info->vertex = 0;
    info->x = A.x;
    info->y = A.y;
    util_dim_build_implant_angle(A, B, false, &info->implant);
    info->component_kind = 2;
    info->component = N;
    Standard_symbols p;
    const int pc = read_standard_symbols(address, &p);
    // A failure takes back the place and component already written, so a caller does not mistake
    // them for a symbol that was found.
    if (pc != 0) {
        info->x = info->y = 0;
        info->component_kind = info->component = 0;
        return pc - 50;
    }
    info->code = p.codes[0];
    info->count = p.classes[0];
    info->colour = info->int_colour = p.further;
    info->font = p.flag;
    info->width = p.width;
    // Only values the entry really brought replace those of the standard. If both colour words are
    // set the second one wins, while int_colour keeps the standard's colour. The component count
    // is not adapted to a changed code.
    if (code >= 0) info->code = code;
    if (colour_1 >= 0) info->colour = colour_1;
    if (colour_2 >= 0) info->colour = colour_2;
    if (width > -1) info->width = width;
    return 0;
}

}  // namespace

// Fills info for symbol b, counted from 1: it finds the item's role, takes the place and direction
// from it, and then the looks from the standard or the chain. The codes of the routines it calls
// are lowered by different tens, so a result such as -52 points to the standard's parameters
// failing with -2.
int util_dim_symbol(int address, int b, Dim2_symbol_info *info)
{
    *info = Dim2_symbol_info{};
    Dim2_subrecord s(address, 163);
    if (s.missing()) return -2;
    int kind = 0, sub_kind = 0;
    if (util_dim_type(address, &kind, &sub_kind) != 0) return -6;
    int one = 0;
    const int oc = util_dim_one_ext_line(address, &one);
    if (oc != 0) return oc - 10;
    int position = 0;
    const int pc = util_dim_chain_position(address, &position);
    if (pc != 0) return pc - 20;
    if (kind == 15) return leader_symbol(address, s, b, info);

    // Only the arc routine uses x, to choose between the two tangents; kinds other than 3 leave it
    // at 0.
    double x = 0;
    if (kind == 3) {
        Dim2_subrecord s164(address, 164);
        if (s164.missing()) return -2;
        x = s164.real8(8);
        if (s164.overrun) return -2;
    }
    // The symbol items follow the symbol count.
    long long P = 0;
    const int fc = dim2_symbol_count_index(address, s, kind, sub_kind, one, &P);
    if (fc != 0) return fc - 30;
    const int count = s.word(P);
    // P is the word that holds the count, and the items start 4 words after it. Each begins with
    // its role and its form. With P = 48 the first item is at 52, and if its form is 12 (8 words)
    // the second is at 60.
    long long at = P + 4;
    int role = 0;
    for (int i = 0; i < count && i < b; ++i) {
        role = s.word(at);
        const int form = s.word(at + 1);
        if (s.overrun) return -2;
        // Only an item stepped over needs a known length; the last item's
        // form is never asked.
        if (i + 1 < count) {
            const int words = item_words(form);
            if (words == 0) return -7;
            at += words;
        }
    }
    if (s.overrun) return -2;
    int chain_code = 0;
    const int mc = util_dim_chain_mode(address, &chain_code);
    if (mc != 0) return mc - 60;
    // For kind 3 outside chain modes 1 and 2, the low byte of word 0 tells which stored point
    // comes first. A value other than 1 swaps the two points in the roles below.
    const int o = kind == 3 && chain_code != 1 && chain_code != 2 ? s.low(0) : 1;
    const Dim2_xy P1 = dim2_point_1(s), P2 = dim2_point_2(s), C = dim2_centre(s);
    if (s.overrun) return -2;
    const bool curved = kind == 3 || (kind == 2 && sub_kind == 2);
    Dim2_xy A, B;
    bool reversed = false;
    // A is where the symbol sits and B the other end, which gives the direction. Roles 1025 and
    // 1026 sit at the same points as 257 and 258 but with the straight direction turned round.
    // With no items the role is still 0 and the answer is -8.
    switch (role) {
    case 257: case 769: case 1025:
        A = o == 1 ? P1 : P2;
        B = o == 1 ? P2 : P1;
        reversed = role == 1025;
        break;
    case 258: case 1026:
        A = o == 1 ? P2 : P1;
        B = o == 1 ? P1 : P2;
        reversed = role == 1026;
        break;
    case 1283: break;
    default: return -8;
    }
    if (role == 1283) {
        // The leader's symbol sits where its first segment starts.
        int codes[4] = {0, 0, 0, 0};
        if (position != 0) {
            const int lc = util_dim_line_codes(address, codes);
            if (lc != 0) return lc - 90;
        }
        // Number 2 is the usual choice; 1 is taken only for a positive position whose third line
        // code is 1. With position 0 the codes are not read at all.
        const int number = position > 0 && codes[2] == 1 ? 1 : 2;
        int ckind = 0, colour = 0, texture = 0, plot = 0;
        double thickness = 0, xy[6] = {0, 0, 0, 0, 0, 0};
        const int cc = util_dim_line_component(address, number, 1, &ckind, &thickness, &colour, &texture, &plot, xy);
        if (cc != 0) return cc - 40;
        A = {xy[0], xy[1]};
        util_dim_build_implant_angle(A, {xy[2], xy[3]}, false, &info->implant);
        info->component_kind = 2;
        info->component = 2;
    } else {
        if (curved) util_dim_build_arc_implant_angle(A, B, C, x, &info->implant);
        else util_dim_build_implant_angle(A, B, reversed, &info->implant);
        info->component_kind = 1;
        info->component = 1;
    }
    info->x = A.x;
    info->y = A.y;
    Standard_symbols p;
    const int sc = read_standard_symbols(address, &p);
    if (sc != 0) {
        info->x = info->y = 0;
        info->component_kind = info->component = 0;
        return sc - 50;
    }
    // In chain mode 3 the chain's own symbol may replace the one in slot 0.
    if ((role == 257 || role == 258) && chain_code == 3) {
        int code = -1, components = 0;
        double angle = 0;
        const int cc = util_dim_chain_symbol(address, &code, &components, &angle);
        if (cc != 0) return cc - 70;
        if (code >= 0) {
            int member = 0;
            const int mp = util_dim_chain_member_pos(address, &member);
            if (mp != 0) return mp - 80;
            // Member position 2 changes both ends, position 1 only role 258 and position 3 only
            // role 257. The remaining two ends keep the symbol of the standard.
            if ((role == 258 && member == 1) || (role == 257 && member == 3) || member == 2) {
                p.codes[0] = code;
                p.classes[0] = components;
                p.vertex = angle;
            }
        }
    }
    // The stored vertex is in degrees; the step turns it back into radians before using it.
    info->vertex = 180 * p.vertex / PI_V4;
    const int which = role == 1025 || role == 1026 ? 2 : role == 1283 ? 1 : 0;
    info->code = p.codes[which];
    info->count = p.classes[which];
    info->colour = info->int_colour = p.further;
    info->font = p.flag;
    info->width = p.width;
    return 0;
}

// Folds the detailed negative codes into one failed status, so whoever needs the reason must call
// util_dim_symbol itself.
void cygayi(const int *model, const int *ident, const int *symbol, Dim2_symbol_info *info, int *status)
{
    (void)model;
    *status = util_dim_symbol(dim2_address(*ident), *symbol, info) != 0 ? DIM2_STATUS_FAILED : 0;
}

void util_dim_symbol_graphic(const int *model, const int *ident, const int *symbol, const int *component,
                             int *plot_type, double *coordinates, int *status)
{
    (void)model;
    (void)ident;
    (void)symbol;
    (void)component;
    (void)plot_type;
    (void)coordinates;
    // The drawn components of a symbol are not read: the symbol keeps only
    // its type, size and place.
    *status = 1;
}

// ---- the step -------------------------------------------------------------------------------------------

namespace {

// Where the anchor lies along the graphic: t from 0 at its start to 1 at its
// end, d its distance from it; the graphic's length for the default size.
void project_on_graphic(const Gco_dim_graphic *g, double x, double y, double *t, double *d, double *length)
{
    const double p[3] = {x, y, 0};
    if (g->sub_type == DIM_GRAPHIC_ARC) {
        const auto &arc = g->dim_graphics.dim_arc;
        const double s = arc.start_angle;
        // The end is moved one turn up when it lies below the start, so the span is positive: 350
        // to 10 degrees becomes 350 to 370, a span of 20.
        double e = arc.end_angle;
        if (s > e) e += TWO_PI;
        Gco_conic conic{};
        conic.gco_type = 2;
        conic.type = 'a';
        conic.vertex = {arc.origin.x, arc.origin.y, 0};
        conic.hmajor = arc.radius;
        conic.hminor = arc.radius;
        conic.start_angle = s;
        conic.end_angle = e;
        for (int k = 0; k < 3; ++k) conic.orient[k][k] = 1;
        double foot[3] = {0, 0, 0}, a = s, distance = 0;
        project_point_to_arc(&conic, p, foot, &a, &distance);
        *t = e != s ? (a - s) / (e - s) : 0;
        *d = std::fabs(distance);
        // The length of an arc is the distance between its two ends, not the length along the
        // curve. A half circle of radius 10 gives 20.
        const double sx = arc.origin.x + arc.radius * std::cos(s), sy = arc.origin.y + arc.radius * std::sin(s);
        const double ex = arc.origin.x + arc.radius * std::cos(e), ey = arc.origin.y + arc.radius * std::sin(e);
        *length = std::hypot(ex - sx, ey - sy);
        return;
    }
    const auto &line = g->dim_graphics.dim_line;
    const double a[3] = {line.start.x, line.start.y, 0}, b[3] = {line.end.x, line.end.y, 0};
    double foot[3] = {0, 0, 0}, distance = 0;
    project_point_to_line(a, b, p, 2, foot, t, &distance);
    *d = std::fabs(distance);
    *length = std::hypot(b[0] - a[0], b[1] - a[1]);
}

// Looks up one real parameter of the symbol's drafting standard; the first
// value of the answer, false when the lookup fails.
bool symbol_real(int model, int ident, const char *name, int count, const char *description, double *value)
{
    // The answer is a block this routine must free once the value is copied out. On failure value
    // is left untouched, so the caller's default stands.
    int result = 0, status = 0;
    unsigned char *answer = util_dim_yrepn(model, ident, name, DIM2_PARAM_REAL, count, description, &result, &status);
    if (!answer) return false;
    *value = dim2_param_real(answer, 0);
    std::free(answer);
    return true;
}

}  // namespace

// Called with graphic 0 or more for a stored line graphic, and with a negative graphic as the last
// call of an annotation. n must be the same in all of these calls, since the flags are sized by
// it. The return value is n, however many symbols were appended.
int dr_cat_dim_symbols_v4(int model, int ident, int component_kind, int n, int component, int graphic,
                          Gco_dimension2 *d, int colour)
{
    // The first call for an annotation makes the flags. They have n + 1 entries because symbols
    // count from 1 and entry 0 stays unused. A failed allocation is remembered and not tried again
    // until the reset.
    if (!placed.present && !placed.failed && n >= 0) {
        try {
            placed.flags.assign(static_cast<size_t>(n) + 1, 0);
            placed.present = true;
        } catch (...) {
            placed.failed = true;
        }
    }
    // Without flags a line call cannot tell what it placed: it ties nothing,
    // and the last call appends every symbol once.
    const bool tracked = placed.present && static_cast<int>(placed.flags.size()) == n + 1;
    if (graphic >= 0 && !tracked) return n;
    double default_length = 1.0;
    for (int j = 1; j <= n; ++j) {
        Dim2_symbol_info info;
        int status = 0;
        cygayi(&model, &ident, &j, &info, &status);
        double t = 0, dist = 0;
        if (status == 0) {
            // Colour 0 means none of its own, so the caller's colour is taken as it is; another
            // value is converted in place.
            if (info.colour == 0) info.colour = colour;
            else cat_colour_to_rgb(model, &info.colour);
            if (info.int_colour == 0) info.int_colour = colour;
            else cat_colour_to_rgb(model, &info.int_colour);
            if (graphic >= 0) {
                // A symbol of another component cannot lie on this graphic. It is skipped here and
                // remains free for a later call.
                if (info.component != component || info.component_kind != component_kind ||
                    graphic >= d->ngraphics || !d->graphics[graphic]) {
                    status = -1;
                } else {
                    double length = 0;
                    project_on_graphic(d->graphics[graphic], info.x, info.y, &t, &dist, &length);
                    // If no length can be looked up, the symbol gets a twentieth of its graphic: 5
                    // for a graphic of 100. The last call has no graphic and falls back to 1.
                    default_length = length / 20;
                }
            }
        }
        if (status != 0) {
            if (cat_debug_level == 4) print_progress_warn("Warning: in dr_cat_dim_symbols_v4 from cygayi %d\n", status);
            continue;
        }
        const bool free_flag = !tracked || placed.flags[static_cast<size_t>(j)] == 0;
        // The anchor must lie within 0.001 of the graphic and between its ends, with the same
        // margin on t, so that rounding does not lose a symbol placed exactly on an end.
        if (!free_flag || (graphic >= 0 && !(dist < 0.001 && t > -0.001 && t < 1.001))) continue;

        auto *symbol = static_cast<Gco_dim2_symbol *>(std::calloc(1, sizeof(Gco_dim2_symbol)));
        if (!symbol) continue;
        const Symbol_row &row = row_of(info.code);
        symbol->type = row.type;
        symbol->sub_type = row.sub_type;
        // 1 marks the start of the graphic and 2 its end; 0 stands for a place between them and
        // for a symbol without a graphic.
        symbol->location = graphic < 0 ? 0 : std::fabs(t) < 0.001 ? 1 : std::fabs(t - 1) < 0.001 ? 2 : 0;
        symbol->visible = 'y';
        // The looked-up length is taken as the side of the symbol, and the cosine gives its reach
        // along the axis. With a side of 3 and a vertex of 30 degrees, the length is 3 * cos 15 =
        // 2.898 and the diameter 2 * 2.898 * sin 15 = 1.5.
        const double v = PI * info.vertex / 180;
        double length = default_length, value = 0;
        // Every code takes the one length the answer holds (the answer of a
        // standard whose first code is 0 holds it in its first entry only).
        if (info.code >= 1 && symbol_real(model, ident, "SSYLO1  ", 13, "symbol length", &value))
            length = value * std::cos(v / 2);
        // The scale also applies to the default length when only the length lookup failed.
        if (info.code >= 1 && symbol_real(model, ident, "SECHE5  ", 1, "symbol scale", &value)) length *= value;
        int reversal = 0;
        // A failed lookup gives 0, the same as a reversal of 1. The debug print below calls 0
        // "in".
        symbol->symbol_in = dim2_lookup_int(model, ident, "USYPOS  ", "symbol reversal", &reversal) && reversal != 1
                                ? 1
                                : 0;
        symbol->colour = info.colour;
        symbol->int_colour = info.int_colour;
        symbol->line_font = info.font;
        symbol->line_density = 0;
        symbol->line_width = info.width;
        symbol->position = {info.x, info.y};
        symbol->angle = info.implant;
        symbol->length = std::fabs(length);
        symbol->diam = std::fabs(2 * length * std::sin(v / 2));
        symbol->ngraphics = 0;
        symbol->graphics = nullptr;
        if (cat_debug_level == 10) {
            print_progress_debug("Debug: Symbol type %s\n", row.name);
            if (info.code >= 1) {
                print_progress_debug("Debug: symbol length %f\n", symbol->length);
                print_progress_debug("Debug: symbol diameter %f\n", symbol->diam);
                print_progress_debug("Debug: symbol colour %d\n", info.colour);
                print_progress_debug("Debug: symbol internal colour %d\n", info.int_colour);
                print_progress_debug("Debug: symbol font   %d\n", info.font);
                print_progress_debug("Debug: symbol width  %f\n", info.width);
                print_progress_debug("Debug: Symbols are %s\n", symbol->symbol_in == 0 ? "in" : "out");
                print_progress_debug("Debug: symbol vertex angle %f\n", info.vertex);
                print_progress_debug("Debug: symbol implant angle %f\n", info.implant);
                print_progress_debug("Debug: symbol at %f, %f\n", info.x, info.y);
                print_progress_debug("Debug: symbol on component %d\n", info.component);
            }
        }
        // util_dim_symbol_graphic only answers with status 1, so this loop adds nothing to the
        // symbol.
        for (int k = 1; k <= info.count; ++k) {
            int plot = 0, graphic_status = 0;
            double xy[6] = {0, 0, 0, 0, 0, 0};
            util_dim_symbol_graphic(&model, &ident, &j, &k, &plot, xy, &graphic_status);
        }
        // Growth of the count is the sign that the symbol was taken. Only then is it flagged, so
        // one that was not appended can still be offered by a later call.
        const int before = d->nsymbols;
        add_term_symbol(d, symbol, graphic);
        if (d->nsymbols > before && tracked) placed.flags[static_cast<size_t>(j)] = 1;
    }
    // The last call ends the annotation. Without this reset the next one with the same n would
    // find its symbols already marked as placed.
    if (graphic < 0) reset_dim_symbols();
    return n;
}
