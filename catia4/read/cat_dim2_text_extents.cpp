// The text list of a dimension annotation (every piece of its values and
// tolerances and every text item, in display order, with kind, font, width
// and height) and the widths and heights of its primary and dual lines;
// also the size of the whole text block that the line rebuilders keep free.
//
// The layout asks for the list once per text and the masks and graphics
// once per text again, so the list of the annotation being read is kept
// until the next annotation; it is a pure function of the element, so the
// kept list is the one a rebuild would give.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "catia4/read/cat_dim2_value_text.h"
#include "catia4/read/cat_read_state.h"
#include "runtime/options.h"

namespace {

// The item kinds' places in the text items result.
enum Item {
    // These values index the width, height, font, count and text arrays of the text items, so
    // their order must match that result. PREFIX and SUFFIX have no dual partner, which is why the
    // dual line's width and height leave them out.
    ABOVE, DUAL_ABOVE, BEFORE, DUAL_BEFORE, AFTER, DUAL_AFTER, BELOW, DUAL_BELOW, INSERT, DUAL_INSERT, PREFIX,
    SUFFIX
};

// Everything both the list and the block size are made from.
struct Extent_inputs {
    Dim2_value_text v;
    Dim2_text_items items;
    float d = 0, g = 0;
    int dual = 0, kind = 0;
    float m = 0;                          // chamfer sign size
    int value_first[DIM2_VALUES_MAX + 1] = {};   // first piece of each value
    // V are the value widths, T the tolerance widths and W the whole line widths, 1 for the
    // primary line and 2 for the dual one.
    float V1 = 0, V2 = 0, T1 = 0, T2 = 0;
    float W1 = 0, W2 = 0;

    Extent_inputs() = default;
    // The destructor frees the texts held by v and items, so a copy would free them twice. It also
    // cleans up when read_extent_inputs returns halfway with an error.
    Extent_inputs(const Extent_inputs &) = delete;
    Extent_inputs &operator=(const Extent_inputs &) = delete;
    ~Extent_inputs()
    {
        dim2_free_value_text(&v);
        dim2_free_text_items(&items);
    }
    float value_sum(int i) const   // widths of value i (0-based)
    {
        float sum = 0;
        if (i >= v.nvalues) return 0;
        for (int p = value_first[i]; p < value_first[i + 1]; ++p) sum += v.value_width[p];
        return sum;
    }
    // A value or tolerance that does not exist counts as height 0, which lets callers ask for
    // index 3 without testing the count first.
    float h(int i) const { return i < v.nvalues ? v.value_height[i] : 0.0f; }
    float t(int j) const { return j < v.ntols ? v.tol_height[j] : 0.0f; }
};

// The pieces of all tolerances lie end to end, so those of earlier tolerances are skipped first.
// With 2 and 1 pieces, tolerance 1 is piece 2 alone. A missing tolerance has width 0.
float tol_sum(const Dim2_value_text &v, int j)
{
    int first = 0;
    for (int k = 0; k < j && k < v.ntols; ++k) first += v.tol_pieces[k];
    float sum = 0;
    if (j >= v.ntols) return 0;
    for (int p = first; p < first + v.tol_pieces[j]; ++p) sum += v.tol_width[p];
    return sum;
}

// Inputs and the widths every caller needs (steps up to the line widths).
int read_extent_inputs(int address, Extent_inputs *in)
{
    // Each source's code is lowered by its own ten, -10 to -50, so the result tells which one
    // failed.
    const int vc = util_dim_value_text(address, &in->v);
    if (vc != 0) return vc - 10;
    const int ic = util_dim_text_items(address, &in->items);
    if (ic != 0) return ic - 20;
    float offset = 0;
    int position = 0;
    const int dc = util_dim_text_distances(address, &in->d, &in->g, &offset, &position);
    if (dc != 0) return dc - 30;
    const int fc = util_dim_dual_flag(address, &in->dual);
    if (fc != 0) return fc - 40;
    int sub_kind = 0;
    const int kc = util_dim_type(address, &in->kind, &sub_kind);
    if (kc != 0) return kc - 50;

    Dim2_value_text &v = in->v;
    const int N = v.nvalues;
    const bool chamfer = in->kind == 6;
    // A running total: piece counts 2, 1 and 3 give 0, 2, 3 and 6, so value i covers the pieces
    // from value_first[i] up to value_first[i + 1].
    for (int i = 0; i < N; ++i) in->value_first[i + 1] = in->value_first[i] + v.value_pieces[i];
    // Only these chamfers measure the sign: four values, or two without a dual line. A width that
    // cannot be read counts as 0 and does not stop the list.
    if (chamfer && (N == 4 || (N == 2 && !in->dual))) {
        float m = 0;
        in->m = util_dim_chamfer_sign_width(address, &m) < 0 ? 0.0f : m;
        int at = 0;
        for (int p = 0; p < in->value_first[N]; ++p) {
            if (v.value_length[p] > 0 && static_cast<unsigned char>(v.value_text[at]) == DIM2_CHAMFER_SIGN)
                v.value_width[p] = in->m;
            // The character position must move past each piece, also one that is not a sign, or
            // the next test looks at the wrong text.
            at += v.value_length[p];
        }
    }
    // Room on both sides of the chamfer sign; a sign of size 2 gives 3.428. Where no sign was
    // measured, m and so the room are 0.
    const float room = 2 * 0.857f * in->m;
    in->V1 = room;
    in->V2 = N == 4 ? room : 0.0f;
    // Four values are two pairs: 0 and 2 make the primary line, 1 and 3 the dual one. With two
    // values and a dual line, each line has one.
    if (chamfer && N == 4) {
        in->V1 += in->value_sum(0) + in->value_sum(2);
        in->V2 += in->value_sum(1) + in->value_sum(3);
    } else if (chamfer && N == 2 && in->dual) {
        in->V1 += in->value_sum(0);
        in->V2 += in->value_sum(1);
    } else if (chamfer) {
        for (int i = 0; i < N; ++i) in->V1 += in->value_sum(i);
    } else {
        in->V1 += in->value_sum(0);
        if (in->dual) in->V2 += in->value_sum(1);
    }
    // The upper and lower tolerance share one column, so the wider of them counts and not their
    // sum.
    in->T1 = std::max(tol_sum(v, 0), tol_sum(v, 1));
    in->T2 = in->dual ? std::max(tol_sum(v, 2), tol_sum(v, 3)) : 0.0f;
    const float *w = in->items.width;
    in->W1 = w[BEFORE] + w[PREFIX] + in->V1 + w[INSERT] + in->T1 + w[SUFFIX] + w[AFTER];
    // The gap g is added once, whether there is a prefix, a suffix or both.
    if (w[PREFIX] > 0 || w[SUFFIX] > 0) in->W1 += in->g;
    in->W2 = in->dual ? w[DUAL_BEFORE] + in->V2 + w[DUAL_INSERT] + in->T2 + w[DUAL_AFTER] : 0.0f;
    return 0;
}

// ---- the list --------------------------------------------------------------------------------------------

struct List_builder {
    Dim2_text_list *list;
    std::vector<char> *chars;
    bool full = false;

    void add(int kind, int font, float width, float height, const char *text, int count)
    {
        if (list->n >= DIM2_TEXT_LIST_MAX) {
            // Entries past the limit are dropped and only noted here. build_list goes on to its
            // end and then reports the list as full.
            full = true;
            return;
        }
        const int k = list->n++;
        list->kind[k] = kind;
        list->font[k] = font;
        list->width[k] = width;
        list->height[k] = height;
        list->count[k] = count;
        // An offset is kept instead of a pointer, because the character buffer can move as it
        // grows.
        list->start[k] = static_cast<int>(chars->size());
        chars->insert(chars->end(), text, text + count);
    }
};

// The pieces of one run (value i, or tolerances j0 and j0 + 1) with their
// fraction state: whole part, numerator, denominator.
struct Piece_run {
    const int *lengths;
    const float *widths;
    const char *text;
    int first, count, at;   // first piece, pieces, first character
};

// Adds the pieces of one run and, for precision type 2, marks the parts of a fraction in their
// kinds. With base 1, three plain pieces get kinds 1, 401 and 501, and a fourth starts again at 1.
void add_run(List_builder &b, const Piece_run &r, int base, int precision_type, float height, int font)
{
    int state = 0;
    int at = r.at;
    for (int p = r.first; p < r.first + r.count; ++p) {
        const int n = r.lengths[p];
        const unsigned char c = n > 0 ? static_cast<unsigned char>(r.text[at]) : 0;
        // A mark is a whole part itself, so the state is cleared before it is added and not after.
        if (dim2_is_mark(c)) state = 0;
        b.add(state + base, font, r.widths[p], height, r.text + at, n);
        if (precision_type == 2) {
            // After a degree or minute mark the next piece is a whole number again. Another mark
            // counts as the whole part, and the piece after it becomes a numerator.
            const bool reset = c == DIM2_DEGREE_MARK || c == DIM2_MINUTE_MARK;
            state = reset ? 0 : state == 0 ? 400 : state == 400 ? 500 : 0;
        }
        at += n;
    }
}

void add_chamfer_run(List_builder &b, const Piece_run &r, int kind, float height, float m, int font)
{
    int at = r.at;
    for (int p = r.first; p < r.first + r.count; ++p) {
        // The last piece is told apart by kind + 16, so 101 becomes 117, and takes the sign size m
        // as its height.
        const bool last = p == r.first + r.count - 1;
        b.add(last ? kind + 16 : kind, font, r.widths[p], last ? m : height, r.text + at, r.lengths[p]);
        at += r.lengths[p];
    }
}

// Builds the list from nothing: line heights first, then the character offsets, then the entries
// in display order. If the inputs cannot be read, list and chars are left as they were.
int build_list(int address, Dim2_text_list *list, std::vector<char> *chars)
{
    Extent_inputs in;
    const int code = read_extent_inputs(address, &in);
    if (code != 0) return code;
    const Dim2_value_text &v = in.v;
    const Dim2_text_items &it = in.items;
    const int N = v.nvalues;
    const bool chamfer = in.kind == 6;
    const int F1 = N > 0 ? v.precision_type[0] : 0, F2 = N > 1 ? v.precision_type[1] : 0;
    const float m = in.m, d = in.d;

    float A1 = in.h(0), A2 = 0;
    // A line that holds two chamfer values is as high as the tallest of both values and the sign.
    if (chamfer) {
        if (N == 2 && !in.dual) A1 = std::max({in.h(0), in.h(1), m});
        else if (N == 4) A1 = std::max({in.h(0), in.h(2), m});
        if (N == 2 && in.dual) A2 = in.h(1);
        else if (N == 4) A2 = std::max({in.h(1), in.h(3), m});
    } else {
        // Precision type 2 sets its values as fractions, which take 2.5 times the text height.
        if (F1 == 2) A1 *= 2.5f;
        if (in.dual) A2 = in.h(1) * (F2 == 2 ? 2.5f : 1.0f);
    }
    // Two stacked tolerances take 2.5 times their height and a small share of the distance d. A
    // height of 2 with d = 1 gives 5.05, and as fractions 12.625.
    float B1 = 2.5f * in.t(0) + 0.05f * d;
    if (F1 == 2) B1 *= 2.5f;
    float B2 = 0;
    if (in.dual) {
        B2 = 2.5f * in.t(2) + 0.05f * d;
        if (F2 == 2) B2 *= 2.5f;
    }
    const float *ih = it.height;
    // Texts beside each other share the tallest height, while those above and below the line add 3
    // times their own.
    const float H1 = std::max({A1, B1, ih[BEFORE], ih[PREFIX], ih[SUFFIX], ih[INSERT], ih[AFTER]}) +
                     3 * (ih[ABOVE] + ih[BELOW]);
    const float H2 = std::max({A2, B2, ih[DUAL_BEFORE], ih[DUAL_INSERT], ih[DUAL_AFTER]}) +
                     3 * (ih[DUAL_ABOVE] + ih[DUAL_BELOW]);

    *list = Dim2_text_list{};
    chars->clear();
    list->W1 = in.W1;
    list->W2 = in.W2;
    list->H1 = H1;
    list->H2 = H2;
    List_builder b{list, chars};
    // Where the characters of value i and tolerance j start.
    int value_at[DIM2_VALUES_MAX + 1] = {}, tol_first[DIM2_VALUES_MAX + 1] = {}, tol_at[DIM2_VALUES_MAX + 1] = {};
    for (int i = 0; i < N; ++i) {
        value_at[i + 1] = value_at[i];
        for (int p = in.value_first[i]; p < in.value_first[i + 1]; ++p) value_at[i + 1] += v.value_length[p];
    }
    for (int j = 0; j < v.ntols; ++j) {
        tol_first[j + 1] = tol_first[j] + v.tol_pieces[j];
        tol_at[j + 1] = tol_at[j];
        for (int p = tol_first[j]; p < tol_first[j + 1]; ++p) tol_at[j + 1] += v.tol_length[p];
    }
    auto value_run = [&](int i) {
        return Piece_run{v.value_length, v.value_width, v.value_text, in.value_first[i],
                         i < N ? v.value_pieces[i] : 0, value_at[i]};
    };
    auto tol_runs = [&](int j0) {
        // The two tolerances lie next to each other in the piece arrays, so one run covers both.
        // The clamped indexes let a pair that does not exist come out as an empty run.
        const int count = (j0 < v.ntols ? v.tol_pieces[j0] : 0) + (j0 + 1 < v.ntols ? v.tol_pieces[j0 + 1] : 0);
        return Piece_run{v.tol_length, v.tol_width, v.tol_text, tol_first[std::min(j0, v.ntols)], count,
                         tol_at[std::min(j0, v.ntols)]};
    };
    auto add_tolerances = [&](int j0, int precision_type, float height) {
        // Upper pieces take base 2, lower ones base 3; the state runs on.
        Piece_run r = tol_runs(j0);
        const int upper = j0 < v.ntols ? v.tol_pieces[j0] : 0;
        int state = 0, at = r.at;
        for (int p = r.first; p < r.first + r.count; ++p) {
            const int n = v.tol_length[p];
            const unsigned char c = n > 0 ? static_cast<unsigned char>(v.tol_text[at]) : 0;
            if (dim2_is_mark(c)) state = 0;
            b.add(state + (p - r.first < upper ? 2 : 3), v.font, v.tol_width[p], height, v.tol_text + at, n);
            // Unlike in add_run, a mark of any sort sends the state back to 0 here, so the piece
            // after it counts as a whole part.
            if (precision_type == 2) state = dim2_is_mark(c) ? 0 : state == 0 ? 400 : state == 400 ? 500 : 0;
            at += n;
        }
    };
    auto add_item = [&](int item, int kind) {
        if (it.count[item] > 0)
            b.add(kind, it.font[item], it.width[item], it.height[item], it.text[item], it.count[item]);
    };

    if (N > 0) add_run(b, value_run(0), 1, F1, in.h(0), v.font);
    add_tolerances(0, F1, in.t(0));
    add_item(PREFIX, 15);
    add_item(SUFFIX, 16);
    add_item(BEFORE, 7);
    add_item(AFTER, 8);
    add_item(INSERT, 11);
    add_item(ABOVE, 9);
    add_item(BELOW, 10);
    if (in.dual) {
        // s is the index of the first dual entry: entries before it belong to the primary line and
        // those from it on to the dual line. It must be taken before anything dual is added.
        list->s = list->n;
        if (N > 1) add_run(b, value_run(1), 1, F2, in.h(1), v.font);
        add_tolerances(2, F2, in.t(2));
        add_item(DUAL_BEFORE, 7);
        add_item(DUAL_AFTER, 8);
        add_item(DUAL_INSERT, 11);
        add_item(DUAL_ABOVE, 9);
        add_item(DUAL_BELOW, 10);
        // The second values of the two pairs come after all other entries, so the primary line's
        // value 2 also lies behind s. Base kinds 101 and 201 tell the two apart.
        if (N == 4) {
            add_chamfer_run(b, value_run(2), 101, in.h(2), m, v.font);
            add_chamfer_run(b, value_run(3), 201, in.h(3), m, v.font);
        }
    } else if (N == 2) {
        add_chamfer_run(b, value_run(1), 101, in.h(1), m, v.font);
    }
    if (b.full) return DIM2_TEXT_LIST_FULL;
    return 0;
}

Kept_list &kept = cat_read_state.dim2.kept_list;

}  // namespace

// The characters need no clearing, because an invalid list is built again before it is handed out.
void reset_dim_text_list(void)
{
    reset_dim_text_layout();
    kept.valid = false;
    kept.address = 0;
    kept.status = 0;
    kept.list = Dim2_text_list{};
}

// Hands out a pointer into the shared read state. It holds only until another address is asked for
// or the list is reset, and the returned status must be tested before the list is used.
int dim2_text_list(int address, const Dim2_text_list **list)
{
    if (!kept.valid || kept.address != address) {
        kept.valid = true;
        kept.address = address;
        // The status is kept with the list, so a failed build is not repeated for the same address
        // but answers with the same code.
        kept.status = build_list(address, &kept.list, &kept.chars);
        // The pointer is set only after the build, when the buffer has stopped growing and will
        // not move.
        kept.list.chars = kept.chars.data();
        kept.list.chars_size = static_cast<int>(kept.chars.size());
    }
    *list = &kept.list;
    return kept.status;
}

// Builds its own list and leaves the kept one alone. On success the caller gets six malloc blocks
// and must free each of them; on failure no output is written. The characters have no closing
// zero, so start positions follow from adding up the counts.
int util_dim_text_extents(int address, double *W1, double *W2, double *H1, double *H2, int *n, int *s, int **kinds,
                          int **fonts, float **widths, float **heights, int **counts, char **chars)
{
    Dim2_text_list list;
    std::vector<char> buffer;
    const int code = build_list(address, &list, &buffer);
    if (code != 0) return code;
    // At least one entry is allocated, because malloc may answer a size of 0 with null, which
    // would look like a lack of memory.
    const size_t entries = static_cast<size_t>(std::max(list.n, 1));
    int *k = static_cast<int *>(std::malloc(entries * sizeof(int)));
    int *f = static_cast<int *>(std::malloc(entries * sizeof(int)));
    float *w = static_cast<float *>(std::malloc(entries * sizeof(float)));
    float *h = static_cast<float *>(std::malloc(entries * sizeof(float)));
    int *c = static_cast<int *>(std::malloc(entries * sizeof(int)));
    char *t = static_cast<char *>(std::malloc(std::max<size_t>(buffer.size(), 1)));
    if (!k || !f || !w || !h || !c || !t) {
        std::free(k), std::free(f), std::free(w), std::free(h), std::free(c), std::free(t);
        return -1;
    }
    const size_t bytes = static_cast<size_t>(list.n);
    std::memcpy(k, list.kind, bytes * sizeof(int));
    std::memcpy(f, list.font, bytes * sizeof(int));
    std::memcpy(w, list.width, bytes * sizeof(float));
    std::memcpy(h, list.height, bytes * sizeof(float));
    std::memcpy(c, list.count, bytes * sizeof(int));
    // An empty vector may have no storage, and memcpy must not be given a null pointer.
    if (!buffer.empty()) std::memcpy(t, buffer.data(), buffer.size());
    *W1 = list.W1, *W2 = list.W2, *H1 = list.H1, *H2 = list.H2;
    *n = list.n, *s = list.s;
    *kinds = k, *fonts = f, *widths = w, *heights = h, *counts = c, *chars = t;
    return 0;
}

// Adds up the heights in its own way, with the distance d after each text, and so does not give
// the H1 and H2 of the list.
int util_dim_text_block_size(int address, double *width, double *height)
{
    Extent_inputs in;
    const int code = read_extent_inputs(address, &in);
    if (code != 0) return code;
    const Dim2_value_text &v = in.v;
    const int N = v.nvalues;
    const float m = in.m;
    float d = in.d;
    // A distance of 0 would leave no gaps, so 2 divided by the unit setting stands in for it.
    if (d == 0) d = static_cast<float>(2 / translator_options.units);
    float E = 0;
    if (in.kind == 6) {
        if (N == 2 && in.dual) E = in.h(0) + in.h(1) + 2 * d;
        else if (N == 2) E = std::max({in.h(0), in.h(1), m}) + d;
        else if (N == 3 || N == 4) E = std::max({in.h(0), in.h(2), m}) + d + std::max({in.h(1), in.h(3), m}) + d;
        else E = in.h(0) + d;
    } else {
        // A dual annotation has both values on top of each other: two heights of 3 with d = 1 give
        // 8.
        E = in.dual ? in.h(0) + in.h(1) + 2 * d : in.h(0) + d;
    }
    float B = 2.5f * in.t(0) + 0.05f * d;
    // The dual tolerances add their share only when they have a height, so an annotation without
    // them gets no extra gap.
    if (in.t(2) != 0) B += 2.5f * in.t(2) + 0.05f * d;
    const float *ih = in.items.height;
    // An item without text takes no room, not even the distance.
    auto part = [&](int item) { return in.items.count[item] > 0 ? ih[item] + d : 0.0f; };
    const float parts[5] = {part(BEFORE) + part(DUAL_BEFORE), part(PREFIX), part(INSERT) + part(DUAL_INSERT),
                            part(SUFFIX), part(AFTER) + part(DUAL_AFTER)};
    // Values, tolerances and items stand side by side, so the tallest of them sets the height.
    // Only the texts above and below are added on top, each at twice its height.
    float tallest = std::max(E, B);
    for (float p : parts) tallest = std::max(tallest, p);
    *width = std::max(in.W1, in.W2);
    *height = tallest + 2 * (ih[ABOVE] + ih[DUAL_ABOVE] + ih[BELOW] + ih[DUAL_BELOW]);
    return 0;
}
