// The property queries of the emulated CATIA V4 interface: description-block
// size (`cirsiz`), graphic attributes (`cirvis`), layer (`cirlay`), the curve
// of an edge (`cirmnp`) and the layer filters (`circfi` and the named
// filters). Each reads the INDEX and DATA records of the current model; the
// decoders of the element types own the sizes of their own blocks.
#include "catia4/read/cat_read.h"
#include "catia4/read/cat_read_state.h"
#include "catia4/read/cat_record_layout.h"
#include "catia4/read/cat_model.h"

#include <cstring>

#include "platform/platform.h"

namespace {


constexpr int MODEL_LAYER_FILTER = 1024;
constexpr int LAYER_BITS_BYTES = CAT_LAYER_COUNT / 8;

// Byte offsets in an INDEX record.
using cat_record::IX_GRAPHIC;
using cat_record::IX_LAYER;

bool is_planar_draw_type(int t)
{
    return t == 80 || t == 81 || t == 83 || t == 89 || t == 182 || t == 186 || t == 187 || t == 188;
}

// Layer sets are bit strings, most significant bit first from layer 0; a
// clear bit gives the flag 1, a set bit 0. At most `capacity` flags.
void layer_bits_to_flags(const unsigned char *bits, int nbytes, unsigned char *flags, int capacity)
{
    int n = 0;
    for (int k = 0; k < nbytes && n < capacity; ++k)
        for (int bit = 7; bit >= 0 && n < capacity; --bit) flags[n++] = ((bits[k] >> bit) & 1) ? 0 : 1;
}

// The plane number (bytes 6-7) of the record at word index i.
int elem_plane_number(int i)
{
    return get_index_owner_num(4 * i);
}

}  // namespace

// ---- description-block size ------------------------------------------------------------

void cirsiz(const int *model, const int *element, int *size, int *ier)
{
    (void)model;
    Cat_elem_lookup ref = cat_elem_lookup(*element);
    cirsiz_of(&ref, size, ier);
}

void cirsiz_of(Cat_elem_lookup *ref, int *size, int *ier)
{
    *ier = 0;
    *size = 0;
    const int i = ref->i;
    if (i < 0) {
        *ier = CAT_IER_BAD_ELEMENT;
        return;
    }
    const int t = cat_elem_lookup_type(ref);
    if (is_planar_draw_type(t) && elem_plane_number(i) != cat_model_state.current_plane) {
        *ier = CAT_IER_OTHER_PLANE;
        return;
    }
    const int b = get_elem_data_addr(ref->element);
    const int w = b / 4;
    switch (t) {
    case 1: *size = 3; break;
    case 2:
    case 202: *size = 8; break;
    case 3:
    case 203: {
        int kind = get_curve_kind(i);
        if (t == 203 && kind == 3) kind = 203;
        if (t == 203 && kind == 103) kind = 204;
        if (kind == 3 || kind == 203)
            *size = cirsiz_curve(w);
        else if (kind == 103 || kind == 204)
            *size = 16;
        else
            *ier = CAT_IER_EMPTY;
        break;
    }
    case 4: *size = 9; break;
    case 5: *size = cirsiz_surface(w); break;
    case 6: *size = cirsiz_face(w); break;
    case 7: *size = cirsiz_volume(w); break;
    case 8: *size = 12; break;
    case 12: *size = cirsiz_edge(w); break;
    case 14: *size = cirsiz_constraint(w); break;
    case 18: *size = cirsiz_str(w); break;
    case 80: *size = 2; break;
    case 81: *size = 5; break;
    case 83: *size = 6; break;
    // Grids: origin, angles and steps, then the counts word and, for point
    // grids, the subdivisions word, as the grid readers take them. The size
    // table lacks both types (an unknown type is ier 153), yet the traversal
    // reads them through the element data read: the grid readers' own
    // layout (8 and 7 words) gives their sizes here, so that they get their
    // blocks.
    case 85: *size = 8; break;
    case 92: *size = 7; break;
    case 89: *size = cirsiz_dcurve(b); break;
    case 94: *size = cirsiz_type94(b); break;
    case 100: *size = cirsiz_darrow(b); break;
    case 102: *size = cirsiz_dshape(b); break;
    case 117:
    case 217: *size = cirsiz_fsol(w); break;
    case 163:
    case 164:
        *size = cirsiz_pipe(w);
        if (*size == 0) *ier = CAT_IER_NO_MEMORY;
        break;
    case 165: *size = cirsiz_type165(w); break;
    case 182: *size = 5; break;
    case 186:
    case 187:
    case 188: *size = 7; break;
    case -2: *size = cirsiz_type_neg2(w); break;
    default: *ier = CAT_IER_UNKNOWN_TYPE; break;
    }
    // A size that is not positive (a sub-record missing) is no block to
    // read. The drafting size routines answer -1 for it, meant to reach the
    // reader's own "sub-record missing" (-2); but every caller sizes and
    // clears its buffer by this length before any reader runs, and -1 would
    // be a negative buffer: the element is refused here as empty instead.
    if (*ier == 0 && *size <= 0) *ier = CAT_IER_EMPTY;
}

// ---- graphic attributes and layer ------------------------------------------------------------

void cirvis(const int *model, const int *element, int *show, int *pick, int *colour, int *blank, int *thickness,
            int *line_type, int *ier)
{
    (void)model;
    Cat_elem_lookup ref = cat_elem_lookup(*element);
    cirvis_of(&ref, show, pick, colour, blank, thickness, line_type, ier);
}

void cirvis_of(Cat_elem_lookup *ref, int *show, int *pick, int *colour, int *blank, int *thickness, int *line_type,
                int *ier)
{
    *ier = 0;
    unsigned char g[4];
    const int i = ref->i;
    if (i < 0 || read_block_bytes(CAT_BLOCK_INDEX, 4 * i + IX_GRAPHIC, 4, g) != 0) {
        *ier = CAT_IER_BAD_ELEMENT;
        return;
    }
    const int type = cat_elem_lookup_type(ref);
    const int index = g[1] & 0x7F;
    *show = (type == 13 || type == 163) ? (g[0] >> 6) & 1 : (g[0] >> 2) & 1;
    *pick = (g[0] >> 1) & 1;
    *colour = (g[0] & 0x80) ? index + 1 : 0;
    *blank = g[1] >> 7;
    *thickness = g[2];
    *line_type = (g[3] >> 4) + 1;
    if (index < 125) return;

    if (type == 6 && cat_read_state.env.catia4_catia5_faces.set) {
        *colour = 0;
    } else if (type == 7 || type == 13 || type == 28 || type == 117 || type == 317) {
        *colour = 0;
    } else if (index == 127 && cat_read_state.env.catia5_catia4.set) {
        *colour = type == -2 ? 127 : 0;
    } else {
        *show = 0;
        *pick = 0;
    }
}

void cirlay(const int *model, const int *element, int *layer, int *ier)
{
    (void)model;
    cirlay_of(cat_elem_lookup(*element), layer, ier);
}

void cirlay_of(const Cat_elem_lookup &ref, int *layer, int *ier)
{
    *ier = 0;
    *layer = 0;
    const int i = ref.i;
    if (i < 0 || read_block_byte(CAT_BLOCK_INDEX, 4 * i + IX_LAYER, layer) != 0) *ier = CAT_IER_BAD_ELEMENT;
}

// ---- the curve of an edge ----------------------------------------------------------------------

void cirmnp(const int *model, const int *edge, int *curve, int *count, int *ier)
{
    (void)model;
    *ier = 0;
    *curve = 0;
    *count = 0;
    const int own = get_elem_index_word(*edge);
    if (own < 0) {
        *ier = CAT_IER_BROKEN;
        return;
    }
    int from = own;
    for (int step = 0; step < cat_model_state.max_index_records - 1; ++step) {
        const int target = get_index_ptr(from, 11);
        if (target < 0) {
            *ier = CAT_IER_BROKEN;
            return;
        }
        if (target == from) return;
        const int type = get_elem_type(target);
        if (type == 12) {
            if (target == own) return;
            from = target;
            continue;
        }
        int record = target;
        if (type < 0) {
            record = get_index_ptr(target, 10);
            if (record < 0) {
                *ier = CAT_IER_BROKEN;
                return;
            }
        }
        *curve = get_index_elem_number_at(record);
        *count = type == 24 ? 2 : 1;
        return;
    }
    *ier = CAT_IER_BOUND;
}

// ---- layer filters --------------------------------------------------------------------------------

void circfi(const int *model, const int *element, int *mode, unsigned char *flags, int *ier)
{
    (void)model;
    *mode = 1;
    *ier = 0;
    unsigned char bits[LAYER_BITS_BYTES];
    if (*element == 0) {
        if (read_block_bytes(CAT_BLOCK_MODEL, MODEL_LAYER_FILTER, LAYER_BITS_BYTES, bits) != 0) {
            *ier = -2;
            return;
        }
        layer_bits_to_flags(bits, LAYER_BITS_BYTES, flags, CAT_LAYER_COUNT);
        return;
    }
    const int i = get_elem_index_word(*element);
    if (i < 0) {
        *ier = CAT_IER_BAD_ELEMENT;
        return;
    }
    const int plane = elem_plane_number(i);
    int address = 0, length = 0;
    *ier = find_elem_subrecord(get_elem_data_addr(*element), 21, 1, &address, &length);
    if (*ier != 0) return;
    // A filter shorter than its 256 bits is a damaged element.
    if (length < LAYER_BITS_BYTES || read_data_bytes(address, LAYER_BITS_BYTES, bits) != 0) {
        *ier = -2;
        return;
    }
    layer_bits_to_flags(bits, LAYER_BITS_BYTES, flags, CAT_LAYER_COUNT);

    const int c = cat_model_state.current_layer;
    const bool c_valid = c >= 0 && c < CAT_LAYER_COUNT;
    const int c_flag = c_valid ? flags[c] : 1;
    if (c_valid && flags[c] == 1 && plane != cat_model_state.current_plane) flags[c] = 0;
    bool others_off = false;
    for (int k = 0; k < CAT_LAYER_COUNT; ++k)
        if (k != c && flags[k] == 0) others_off = true;
    if (c_flag == 1)
        *mode = others_off ? 0 : 1;
    else
        *mode = others_off ? 3 : 2;
}

// Steps counted since the walk over the filter list last started from its
// head; the bound of a walk that is continued call after call.
namespace {
int &layer_filter_steps = cat_read_state.model.layer_filter_steps;
}  // namespace

void next_layer_filter(const int *model, int *element, int *filter, int *end, int *ier)
{
    *end = 0;
    set_current_model(model, nullptr, ier);
    if (*ier != 0) return;
    int current;
    if (*element == 0) {
        layer_filter_steps = 0;
        const int head = get_model_ira(1);
        current = head < 0 ? -1 : pointer_word_index(static_cast<long long>(head) + 1);
        if (current < 0) {
            *end = 1;
            return;
        }
    } else {
        current = get_elem_index_word(*element);
        if (current < 0) {
            *ier = CAT_IER_BROKEN;
            return;
        }
    }
    for (;;) {
        if (++layer_filter_steps > cat_model_state.max_index_records - 1) {
            *ier = CAT_IER_BOUND;
            return;
        }
        const int next = get_index_ptr(current, 7);
        if (next == 0) {
            *end = 1;
            return;
        }
        if (next < 0) {
            *ier = CAT_IER_BROKEN;
            return;
        }
        const int number = get_index_elem_number_at(next);
        *element = number;
        if (get_elem_type(next) == -5) {
            *filter = number;
            return;
        }
        current = next;
    }
}

void read_layer_filter_flags(const int *model, const int *filter, unsigned char *flags, int *ier)
{
    (void)model;
    *ier = 0;
    int address = 0, length = 0;
    if (find_elem_subrecord(get_elem_data_addr(*filter), 2, 1, &address, &length) != 0) {
        *ier = -2;
        return;
    }
    // The caller's buffer holds CAT_LAYER_FLAG_CAPACITY flags; bytes beyond
    // those it can take are not read.
    unsigned char bits[(CAT_LAYER_FLAG_CAPACITY + 7) / 8];
    const int nbytes = length < static_cast<int>(sizeof bits) ? length : static_cast<int>(sizeof bits);
    if (read_data_bytes(address, nbytes, bits) != 0) {
        *ier = -3;
        return;
    }
    layer_bits_to_flags(bits, nbytes, flags, CAT_LAYER_FLAG_CAPACITY);
}
