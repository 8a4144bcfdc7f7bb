// The value and tolerance texts of a dimension annotation as it displays
// them, with the character count and width of every piece; the text items
// of sub-record 165 that stand around the value; and the sign of a chained
// dimension that points against its chain.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_dim2.h"
#include "catia4/read/cat_read_state.h"
#include "catia4/read/cat_dim2_lines.h"
#include "catia4/read/cat_dim2_value_text.h"

// ---- chain direction ----------------------------------------------------------------------------------

namespace {

// The direction of the chain's reference dimension (the member at chain
// position 1 read last); the members after it are compared with it.
double (&chain_reference)[2] = cat_read_state.dim2.chain_reference;

}  // namespace

void reset_dim2_run_state(void)
{
    // The state is assigned in place, so chain_reference stays bound to the same storage and the
    // direction kept from an earlier chain is replaced by the initial one.
    cat_read_state.dim2 = Cat_dim2_run{};
}

// Gives 2 for a dimension that needs no reversal and 1 for one that points against its chain. The
// member at position 1 stores the reference, so it must be read before the members compared with
// it. Codes of the position call are lowered by 10 and those of the type call by 20, which tells
// the failing step apart.
int util_dim_chain_direction(int address, int *direction)
{
    int position = 0;
    const int pc = util_dim_chain_position(address, &position);
    if (pc != 0) return pc - 10;
    // Positions 0 and 4 are answered without reading sub-record 163 or touching the stored
    // reference.
    if (position == 0 || position == 4) {
        *direction = 2;
        return 0;
    }
    Dim2_subrecord s(address, 163);
    if (s.missing()) return -2;
    int kind = 0, sub_kind = 0;
    const int kc = util_dim_type(address, &kind, &sub_kind);
    if (kc != 0) return kc - 20;
    const int code = s.low(0);
    // Kind 3 has no vector to compare: the code in the sub-record is itself the direction, and 0
    // counts as a failure.
    if (kind == 3) {
        if (s.overrun) return -2;
        if (code == 0) return -3;
        *direction = code;
        return 0;
    }
    // The vector runs from the point at offsets 24 and 32 to the point at 8 and 16. Code 1
    // reverses it below. Overrun is tested once after all four reads, before any result is used.
    double x = s.real8(8) - s.real8(24), y = s.real8(16) - s.real8(32);
    if (s.overrun) return -2;
    if (code == 1) x = -x, y = -y;
    const double length = std::hypot(x, y);
    // Two equal points leave the vector at (0, 0) instead of dividing by zero. Compared with a
    // reference of length 1 it matches neither way and ends in -3.
    if (length > 0) x /= length, y /= length;
    if (position == 1) {
        chain_reference[0] = x, chain_reference[1] = y;
        *direction = 2;
        return 0;
    }
    // Both are unit vectors, so comparing components is enough. With the reference (1, 0), a
    // member (1, 0) gives 2, (-1, 0) gives 1, and (0, 1) lies across the chain and gives -3.
    if (std::fabs(x - chain_reference[0]) < 0.0001 && std::fabs(y - chain_reference[1]) < 0.0001) {
        *direction = 2;
    } else if (std::fabs(x + chain_reference[0]) < 0.0001 && std::fabs(y + chain_reference[1]) < 0.0001) {
        *direction = 1;
    } else {
        return -3;
    }
    return 0;
}

// ---- value text ---------------------------------------------------------------------------------------

void dim2_free_value_text(Dim2_value_text *r)
{
    // Clearing the pointers afterwards lets this be called again on the same result, as
    // util_dim_value_text does at its start.
    std::free(r->value_text);
    std::free(r->tol_text);
    r->value_text = r->tol_text = nullptr;
}

namespace {

// A text that grows by 256 bytes whenever the next part would not fit.
struct Grown_text {
    // Points at the result's own pointer, so the buffer belongs to the result from the first
    // allocation on. That pointer must be null at the start because room begins at 0.
    char **text;
    int used = 0, room = 0;

    bool append(const char *chars, int n)
    {
        // With 250 bytes used and room for 256, adding 10 needs 260 and raises the room to 512. If
        // realloc fails, the old buffer stays with the result and is freed there.
        if (used + n > room) {
            int wanted = room;
            while (used + n > wanted) wanted += 256;
            char *grown = static_cast<char *>(std::realloc(*text, static_cast<size_t>(wanted)));
            if (!grown) return false;
            *text = grown;
            room = wanted;
        }
        std::memcpy(*text + used, chars, static_cast<size_t>(n));
        used += n;
        return true;
    }
};

// Kind 3 is shown as an angle whatever its format. For kind 6 the format of each single value
// decides, so one annotation can mix lengths and angles.
bool angle_display(int kind, int format)
{
    if (kind == 3) return true;
    return kind == 6 && (format == 6 || format == 7 || format == 8 || format == 9 || format == 12 || format == 13);
}

// The pieces array has the size the angle formatter needs, which also covers the smaller one of
// the number formatter. On success the caller frees text.
int format_any(int kind, double value, int format, int precision_type, double precision, int separator,
               int *npieces, int pieces[DIM2_ANGLE_PIECES], char **text)
{
    if (angle_display(kind, format))
        return util_dim_format_angle(value, format, precision_type, precision, separator, npieces, pieces, text);
    return util_dim_format_number(value, format, precision_type, precision, separator, npieces, pieces, text);
}

// The sign of a chained distance or angular dimension: '-' against the
// chain's reference direction, '+' along it when the chain shows both, or
// none. Failures only mean no sign.
char chain_sign(int address, int kind)
{
    if (kind != 1 && kind != 3) return 0;
    int chain = 0;
    if (util_dim_chain_flag(address, &chain) != 0 || !chain) return 0;
    int codes[4] = {0, 0, 0, 0};
    const int mode = util_dim_line_codes(address, codes) == 0 ? codes[3] : 0;
    // Mode is the fourth line code: below 2 no sign is shown, 2 shows only the minus, and higher
    // values show plus as well. If the line codes cannot be read, mode is 0.
    if (mode < 2) return 0;
    int direction = 0;
    if (util_dim_chain_direction(address, &direction) != 0) return 0;
    if (mode == 2 && direction == 2) return 0;
    return direction == 1 ? '-' : '+';
}

// Chooses between the two separators by the place k of the value. Kind 6 with four values uses the
// first for places 0 and 1 and the dual one for 2 and 3; with two values, the second takes the
// dual one only when the dual flag is set.
int value_separator(int kind, int n, int dual, int k, const Dim2_values &v)
{
    if (kind == 6) {
        if (n == 4) return k < 2 ? v.separator_first : v.separator_dual;
        if (n == 2 && k == 1 && dual) return v.separator_dual;
        return v.separator_first;
    }
    return k == 0 ? v.separator_first : v.separator_dual;
}

// Stores the pieces of one value or tolerance from `first` on. Every
// character that the text holds beyond its digits (a sign, a minus) counts
// on the first piece, so that texts and piece lengths always agree.
bool store_pieces(const int *pieces, int n, int extra, float h, int *lengths, float *widths, int *used, int max)
{
    // The room is tested before anything is written, so a refusal leaves the arrays and used
    // untouched. Pieces {2, 3} with extra 2 are stored as lengths 4 and 3.
    if (*used + n > max) return false;
    for (int j = 0; j < n; ++j) {
        const int length = pieces[j] + (j == 0 ? extra : 0);
        lengths[*used] = length;
        widths[*used] = dim2_piece_width(length, h);
        ++*used;
    }
    return true;
}

}  // namespace

int util_dim_value_text(int address, Dim2_value_text *r)
{
    // Frees what the result still holds, so r must have been initialised before the first call; it
    // can then be reused for one annotation after another.
    dim2_free_value_text(r);
    *r = Dim2_value_text{};
    Dim2_subrecord s165(address, 165);
    if (s165.missing()) return -2;
    const float H = static_cast<float>(s165.real4(8));
    if (s165.overrun) return -2;
    Dim2_values v;
    const int vc = util_dim_values(address, &v);
    // Each callee's codes are lowered by its own step: 10 for the values, 20 for the type, 30 for
    // the dual flag and 40 for the formatter.
    if (vc != 0) return vc - 10;
    int kind = 0, sub_kind = 0;
    const int kc = util_dim_type(address, &kind, &sub_kind);
    if (kc != 0) return kc - 20;
    int dual = 0;
    const int dc = util_dim_dual_flag(address, &dual);
    if (dc != 0) return dc - 30;
    r->font = v.form;

    const int n = v.n;
    // For kind 6 the sign closes the last value when there are four values, or two that are not
    // dual. With four values the third one gets a sign too, through with_sign in the loop.
    bool chamfer_sign = kind == 6 && (n == 4 || (n == 2 && !dual));
    const char sign_char[1] = {static_cast<char>(DIM2_CHAMFER_SIGN)};
    Grown_text values{&r->value_text};
    int used = 0;
    float cw = 0;
    int status = 0;
    for (int k = 0; k < n && status == 0; ++k) {
        const float h = static_cast<float>(v.size_factor[k]) * H;
        cw = dim2_char_width(h);
        int count = 0, pieces[DIM2_ANGLE_PIECES];
        char *text = nullptr;
        const int fc = format_any(kind, v.value[k], v.format[k], v.precision_type[k], v.precision[k],
                                  value_separator(kind, n, dual, k, v), &count, pieces, &text);
        if (fc != 0) {
            status = fc - 40;
            break;
        }
        // Empty pieces are squeezed out in place: {2, 0, 3} becomes {2, 3} with 5 digits. kept
        // never runs ahead of j, so no unread piece is overwritten.
        int kept = 0, digits = 0;
        for (int j = 0; j < count; ++j)
            if (pieces[j] != 0) digits += pieces[kept++] = pieces[j];
        const char sign = chain_sign(address, kind);
        const int length = static_cast<int>(std::strlen(text));
        // A text of 6 characters with pieces {2, 3} and a chain sign gives 1 + 6 - 5 = 2. The
        // first piece then counts 4, and the lengths add up to the 7 characters appended.
        const int extra = (sign ? 1 : 0) + length - digits;
        const bool with_sign = kind == 6 && n == 4 && k == 2;
        const int before = used;
        bool ok = store_pieces(pieces, kept, extra, h, r->value_length, r->value_width, &used, DIM2_VALUE_PIECES_MAX);
        if (ok && with_sign) {
            const int one = 1;
            ok = store_pieces(&one, 1, 0, h, r->value_length, r->value_width, &used, DIM2_VALUE_PIECES_MAX);
            if (ok) r->value_width[used - 1] = cw;
        }
        if (!ok) {
            used = before;
            std::free(text);
            status = DIM2_VALUE_TEXT_FULL;
            break;
        }
        r->value_pieces[k] = used - before;
        r->value_height[k] = h;
        r->precision_type[k] = v.precision_type[k];
        r->nvalues = k + 1;
        // Sign, text and closing sign must be appended in the order in which the pieces were
        // stored. The text has no terminator, so the lengths are the only way to cut it up.
        const bool appended = (!sign || values.append(&sign, 1)) && values.append(text, length) &&
                              (!with_sign || values.append(sign_char, 1));
        std::free(text);
        if (!appended) status = -1;
    }
    if (status == 0 && chamfer_sign && n > 0) {
        const int one = 1;
        if (!store_pieces(&one, 1, 0, 0, r->value_length, r->value_width, &used, DIM2_VALUE_PIECES_MAX)) {
            status = DIM2_VALUE_TEXT_FULL;
        } else {
            // The piece was stored with height 0, so its width is set here to one character of the
            // last value; cw is declared outside the loop for this.
            r->value_width[used - 1] = cw;
            ++r->value_pieces[n - 1];
            if (!values.append(sign_char, 1)) status = -1;
        }
    }
    // After a failure the tolerances are not attempted. What was built so far stays in r until the
    // caller frees it.
    if (status != 0) return status;

    Grown_text tolerances{&r->tol_text};
    used = 0;
    for (int j = 0; j < v.m && j < DIM2_VALUES_MAX && status == 0; ++j) {
        // Tolerances come in pairs for each value, the upper one first: j = 3 is the lower
        // tolerance of value 1.
        const int k = j / 2;
        const bool upper = j % 2 == 0;
        const double tolerance = upper ? v.tolerance_1[k] : v.tolerance_2[k];
        // Tolerances are written at 0.7 of the height of their value.
        const float h = 0.7f * static_cast<float>(v.size_factor[k]) * H;
        const int separator = j < 2 ? v.separator_first : v.separator_dual;
        int count = 0, pieces[DIM2_ANGLE_PIECES];
        char *text = nullptr;
        const int fc = format_any(kind, tolerance, v.format[k], v.precision_type[k], v.precision[k], separator,
                                  &count, pieces, &text);
        if (fc != 0) {
            status = fc - 40;
            break;
        }
        // Unlike with the values, the first piece is kept even when it is empty, because it has to
        // carry the sign counted in extra.
        int kept = count > 0 ? 1 : 0, digits = count > 0 ? pieces[0] : 0;
        for (int c = 1; c < count; ++c)
            if (pieces[c] != 0) digits += pieces[kept++] = pieces[c];
        // The sign's place before a tolerance: its own minus, else '+' for an
        // upper or positive lower tolerance and a blank for a lower zero.
        char sign = 0;
        // A lower tolerance below zero whose text shows no minus gets the blank as well, since
        // only the leading character and the number's sign are tested.
        if (text[0] != '-') sign = upper || tolerance > 0 ? '+' : ' ';
        const int length = static_cast<int>(std::strlen(text));
        const int extra = (sign ? 1 : 0) + length - digits;
        const int before = used;
        if (!store_pieces(pieces, kept, extra, h, r->tol_length, r->tol_width, &used, DIM2_TOL_PIECES_MAX)) {
            std::free(text);
            status = DIM2_VALUE_TEXT_FULL;
            break;
        }
        r->tol_pieces[j] = used - before;
        r->tol_height[j] = h;
        r->ntols = j + 1;
        const bool appended = (!sign || tolerances.append(&sign, 1)) && tolerances.append(text, length);
        std::free(text);
        if (!appended) status = -1;
    }
    return status;
}

// ---- text items ---------------------------------------------------------------------------------------

namespace {

// The place of a code in this table is its index in every array of Dim2_text_items; code 14, for
// example, goes to index 3.
constexpr int item_kinds[DIM2_ITEM_KINDS] = {2, 13, 3, 14, 4, 15, 5, 16, 6, 17, 10, 11};

}  // namespace

void dim2_free_text_items(Dim2_text_items *items)
{
    // The loop variable is a reference, so the slot itself is cleared and a second call frees
    // nothing twice.
    for (char *&t : items->text) {
        std::free(t);
        t = nullptr;
    }
}

int util_dim_text_items(int address, Dim2_text_items *items)
{
    // The text pointers are not cleared here because a new copy frees the old one further down.
    // They must therefore be null or malloc'd when the routine is called.
    for (int k = 0; k < DIM2_ITEM_KINDS; ++k) {
        items->count[k] = 0;
        items->width[k] = items->height[k] = 0;
    }
    Dim2_subrecord s(address, 165);
    if (s.missing()) return -2;
    const float H = static_cast<float>(s.real4(8));
    if (s.overrun) return -2;
    const int walked = dim2_walk_text_items(s, [&](const Dim2_text_item &item) {
        int k = 0;
        while (k < DIM2_ITEM_KINDS && item_kinds[k] != item.code) ++k;
        // Codes that are not in the table are passed over and the walk goes on.
        if (k == DIM2_ITEM_KINDS) return true;
        // All reads of an item are relative to this offset: a p of 10 gives 12, so the scale is
        // read at 12 and the characters from 40.
        const long long entry = 2 * item.p - 8;
        const float scale = static_cast<float>(s.real4(entry));
        char *copy = static_cast<char *>(std::malloc(static_cast<size_t>(item.n) + 1));
        if (copy && !s.bytes(entry + 28, item.n, copy)) {
            std::free(copy);
            return false;
        }
        // A code that occurs twice keeps its last text; the earlier copy is freed first.
        std::free(items->text[k]);
        items->text[k] = copy;
        // An item whose copy cannot be made is taken as absent.
        if (!copy) {
            items->count[k] = 0;
            items->width[k] = items->height[k] = 0;
            return true;
        }
        copy[item.n] = '\0';
        items->count[k] = item.n;
        items->font[k] = item.font;
        // Only the character width follows the item's scale, while the gaps depend on H alone.
        // Four characters at scale 2 with H = 1 give 5.83 + 0.6 = 6.43.
        items->width[k] = item.n * scale * (0.7285714f * H) + (item.n - 1) * (0.2f * H);
        items->height[k] = scale * H;
        return true;
    });
    if (walked < 0 || s.overrun) return -2;
    return 0;
}

// The width is a constant, so the address is not looked at and the call cannot fail.
int util_dim_chamfer_sign_width(int, float *width)
{
    *width = 1.75f;
    return 0;
}
