// The text items of a second-form annotation (sub-record 165), the order in
// which a text annotation shows its texts line by line (the description
// items of sub-record 166), and the text angle and anchor point of the
// annotation head (sub-record 160).
//
// Item characters are cut to DIM2_TEXT_MAX: the callers hold them in buffers
// of that size.
#include <algorithm>
#include <cstring>
#include <vector>

#include "catia4/read/cat_dim2_internal.h"
#include "catia4/read/cat_drawings.h"
#include "runtime/progress.h"

// Finds texts by category and ordinal, and works out separately on which line each text is shown.
// dim2_category_code maps a category of 0 to 10 to the code stored with the items (0 gives 9, 7
// gives 15, out of range gives -1), and find_item walks to the n-th item of that code; the string
// and details readers both go through this pair. The line order reader joins the two sub-records
// instead, numbering the code 9 and 15 items in walking order. No state is kept between calls, and
// a negative return tells which step failed.
int dim2_category_code(int category)
{
    static const int codes[11] = {9, 3, 4, 6, 2, 5, 14, 15, 17, 13, 16};
    return category >= 0 && category <= 10 ? codes[category] : -1;
}

namespace {

// The n-th item (from 1) of a code; 0 found, 1 not there, -2 beyond the data.
int find_item(const Dim2_subrecord &s, int code, int n, Dim2_text_item *found)
{
    int seen = 0;
    bool hit = false;
    const int walked = dim2_walk_text_items(s, [&](const Dim2_text_item &item) {
        // The counter moves only on a matching code: with codes 9, 3, 9 and n = 2 the third item
        // is copied. An n below 1 gives the first match.
        if (item.code != code || ++seen < n) return true;
        *found = item;
        hit = true;
        return false;
    });
    if (walked < 0) return walked;
    return hit ? 0 : 1;
}

}  // namespace

// No terminating zero is added here: the length is in *count, which stays 0 on every failure.
int util_dim_text_entry_string(int address, int category, int n, int *count, char *characters)
{
    *count = 0;
    Dim2_subrecord s(address, 165);
    if (s.missing()) return -2;
    const int code = dim2_category_code(category);
    if (code < 0) return -4;
    Dim2_text_item item{};
    const int found = find_item(s, code, n, &item);
    if (found < 0) return found;
    // An item that exists but has no characters counts as not there, whereas
    // util_dim_text_entry_details accepts it.
    if (found != 0 || item.n == 0) return -5;
    const int kept = std::min(item.n, DIM2_TEXT_MAX);
    if (!s.bytes(2 * item.p + 20, kept, characters)) return -2;
    *count = kept;
    return 0;
}

// Errors of the later steps are shifted by 10, 20, 30, 40 or 50 to tell them apart. They come
// after found is set to 1, so found alone does not mean that the whole structure is filled; the
// return value must be 0 too.
int util_dim_text_entry_details(int address, int category, int n, Dim2_entry_details *out)
{
    out->found = 0;
    Dim2_subrecord s(address, 165);
    if (s.missing()) return -2;
    int standard = 0;
    if (util_dim_standard(address, &standard) != 0) return -4;
    const int code = dim2_category_code(category);
    if (code < 0) return -5;
    Dim2_text_item item{};
    const int found = find_item(s, code, n, &item);
    if (found < 0) return found;
    if (found != 0) return -6;
    out->found = 1;
    out->marker = -1;
    out->flag = 1;
    out->score_kind = 1;
    out->mark = 0;
    out->widths[1] = out->widths[2] = 0;
    out->colours[1] = out->colours[2] = 0;
    // The item's height lies 28 bytes ahead of its characters, which start at 2 * p + 20. The one
    // overrun test covers both reads.
    const double scale = s.real4(8), item_height = s.real4(2 * item.p - 8);
    if (s.overrun) return -2;
    out->font_id = item.font;
    int font_kind = 0;
    float height_factor = 1, width_factor = 1, spacing_factor = 1;
    char name[16] = {};
    get_graphism_font(item.font, 8, name, &font_kind, &height_factor, &width_factor, &spacing_factor);
    std::memcpy(out->font_name, name, 8);
    out->font_name[8] = '\0';
    out->height = scale * item_height * height_factor;
    const double width_ratio = 0.7285714 * width_factor, spacing_ratio = 0.2 * spacing_factor;
    int kind = 0, sub_kind = 0;
    const int kc = util_dim_type(address, &kind, &sub_kind);
    if (kc != 0) return kc - 10;
    // Kinds 9 and 15 take their widths and colours from the text parameters, and only they set
    // anchor and line_just. For other kinds entry 0 is the text, 1 the frame and 2 the score; an
    // absent frame or score keeps the zeros set above.
    if (kind == 9 || kind == 15) {
        int justification = 0, before = 0, direction = 0, orientation = 0, writing = 0;
        const int tp = util_dim_text_params(address, kind, out->widths, out->colours, &justification, &before,
                                            &direction, &orientation, &writing);
        if (tp != 0) return tp - 20;
        out->anchor = justification;
        out->line_just = before;
    } else {
        out->colours[0] = 0;
        out->widths[0] = standard == 2 ? 0.8128 : 0.2;
        int L = 0, D = 0, S = 0, F = 0, P = 0, Q = 0, K = 0, C = 0;
        const int layout = util_dim_comp_layout(address, &L, &D, &S, &F, &P, &Q, &K, &C);
        if (layout != 0) return layout - 30;
        if (F == 1) {
            int frame_kind = 0, score = 0, position = 0, frame = 0;
            // The scan goes first because frame_kind is passed on from it to util_dim_frame_attrs.
            util_dim_desc_scan(address, kind, sub_kind, D, &score, &position, &frame, &frame_kind);
            int fp = 0, fq = 0, fc = 0, interior = 0;
            const int fa = util_dim_frame_attrs(address, &frame_kind, &fp, &fq, &fc, &out->widths[1],
                                                &out->colours[1], &interior);
            if (fa != 0) return fa - 40;
        }
        if (S == 1) {
            int position = 0, q = 0, r = 0;
            double before = 0, after = 0, offset = 0;
            const int sp = util_dim_score_params(address, &position, &q, &r, &out->widths[2], &out->colours[2],
                                                 &before, &after, &offset);
            if (sp != 0) return sp - 50;
        }
    }
    // There is one gap fewer than characters. With height 10, factors of 1 and 5 characters: 10 *
    // (5 * 0.7285714 + 4 * 0.2) = 44.43. item.n is the stored count, not the one cut to
    // DIM2_TEXT_MAX.
    out->length = out->height * (item.n * width_ratio + (item.n - 1) * spacing_ratio);
    return 0;
}

// ---- text order -----------------------------------------------------------------------------------------

namespace {

bool text_opcode(int c)
{
    return c == 61 || c == 71 || c == 81 || c == 189 || c == 199 || c == 209;
}

// Bytes of a description item of variable size at byte q.
long long variable_item_size(const Dim2_subrecord &s, long long q)
{
    // Each flag bit adds 4 bytes to a base of 16. The byte e exists only when the top bit of b1 is
    // set, and lies behind the optional words of b2. For b1 = 0x90, b2 = 1 and e = 1 it is read at
    // q + 18, and four bits give a size of 32.
    const int b1 = s.byte(q - 1), b2 = s.byte(q + 1);
    const int e = (b1 & 0x80) ? s.byte(q + 14 + 4 * (b2 & 1) + 4 * ((b2 >> 1) & 1)) : 0;
    const int bits = (b2 & 1) + ((b2 >> 1) & 1) + ((b1 >> 4) & 1) + ((b1 >> 5) & 1) + ((b1 >> 7) & 1) + (e & 1) +
                     ((e >> 1) & 1);
    return 16 + 4LL * bits;
}

}  // namespace

// lines, counts and indices need room for m entries. The number filled is not returned, and
// entries past it are left as they were.
int util_dim_text_order(int address, int m, int *lines, int *counts, int *indices)
{
    Dim2_subrecord s165(address, 165);
    Dim2_subrecord s166(address, 166);
    if (s165.missing() || s166.missing()) return -2;
    std::vector<int> item_counts;
    const int walked = dim2_walk_text_items(s165, [&](const Dim2_text_item &item) {
        if (static_cast<int>(item_counts.size()) >= m) return false;
        // The place in this vector is the text number less one, so the items must be pushed in
        // walking order.
        if (item.code == 9 || item.code == 15) item_counts.push_back(item.n);
        return true;
    });
    if (walked < 0) return walked;
    if (s166.byte(10) != 39) return s166.overrun ? -2 : -6;
    const int N = s166.word(1), M = s166.byte(13);
    // The first item lies behind the table of line starts, whose length depends on M: M = 3 gives
    // byte 24, or 28 when the high half of byte 11 is 8.
    long long q = 16 + 4LL * ((M + 2) / 2) + ((s166.byte(11) >> 4) == 8 ? 4 : 0);
    std::vector<int> starts(static_cast<size_t>(M));
    for (int k = 0; k < M; ++k) starts[static_cast<size_t>(k)] = s166.word(7 + k);
    if (s166.overrun) return -2;
    // One more than N, so that item numbers index the arrays directly. A negative N gives empty
    // arrays and the loop below does not run.
    const int size = N >= 0 ? N + 1 : 0;
    std::vector<int> line_of(static_cast<size_t>(size)), text_of(static_cast<size_t>(size)),
        order(static_cast<size_t>(size));
    auto in = [&](long long t) { return t >= 0 && t < size; };
    int k = 0, L = 0;
    for (int j = 2; j <= N; ++j) {
        const int c = s166.byte(q), f = s166.byte(q - 2), g = s166.byte(q + 1);
        if (s166.overrun) return -2;
        long long step = 0;
        if (text_opcode(c)) {
            const auto start = std::find(starts.begin(), starts.end(), j);
            if (start != starts.end()) L = static_cast<int>(start - starts.begin()) + 1;
            if (f == 40) {
                if (in(k)) order[static_cast<size_t>(k)] = j;
                ++k;
                // An item with f = 40 takes a line to itself, so L moves on at once.
                line_of[static_cast<size_t>(j)] = L++;
                text_of[static_cast<size_t>(j)] = s166.word(q / 2 + 1);
                step = variable_item_size(s166, q);
            } else {
                for (int v = 0; v < g; ++v) {
                    const int t = s166.word(q / 2 + 1 + v);
                    if (in(k)) order[static_cast<size_t>(k)] = t;
                    ++k;
                    if (in(t)) {
                        // k has already moved on, so this is the text's reading position from 1.
                        // It is a default: a later item 79 with the same number replaces it with a
                        // stored text number.
                        text_of[static_cast<size_t>(t)] = k;
                        line_of[static_cast<size_t>(t)] = L;
                    }
                }
                // The texts of one group share a line; only f = 18 ends it.
                if (f == 18) ++L;
                step = 16 + 4LL * (g / 2);
            }
        } else if (c == 79) {
            text_of[static_cast<size_t>(j)] = s166.word(q / 2 + 1);
            step = variable_item_size(s166, q);
        } else {
            return -7;
        }
        if (s166.overrun) return -2;
        q += step;
    }
    int o = 0;
    for (int j = 0; j < size; ++j) {
        // This pass only counts the items that have a line. What is written comes from order[o],
        // the reading order, not from j. Beyond m entries each further item is reported and
        // dropped, and the function still returns 0.
        if (line_of[static_cast<size_t>(j)] == 0) continue;
        if (o >= m) {
            print_progress_error("Text overflow for Catia Entity - Space allocated %d Index %d\n", m, o);
            continue;
        }
        const int t = in(o) ? order[static_cast<size_t>(o)] : -1;
        lines[o] = in(t) ? line_of[static_cast<size_t>(t)] : 0;
        const int index = in(t) ? text_of[static_cast<size_t>(t)] - 1 : -1;
        indices[o] = index;
        counts[o] = index >= 0 && index < static_cast<int>(item_counts.size()) ? item_counts[static_cast<size_t>(index)]
                                                                               : 0;
        ++o;
    }
    return 0;
}

// ---- annotation head reals ----------------------------------------------------------------------------

int util_dim_note_text_angle(int address, double *angle)
{
    Dim2_subrecord s(address, 160);
    // Read into a local first, so *angle keeps its old value when -2 is returned.
    const double a = s.real8(24);
    if (s.missing() || s.overrun) return -2;
    *angle = a;
    return 0;
}

int util_dim_anchor_point(int address, double *x, double *y)
{
    Dim2_subrecord s(address, 160);
    // Both coordinates are read before either is stored, so a failure never leaves half a point.
    const double px = s.real8(32), py = s.real8(40);
    if (s.missing() || s.overrun) return -2;
    *x = px;
    *y = py;
    return 0;
}
