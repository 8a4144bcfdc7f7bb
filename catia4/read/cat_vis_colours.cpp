// The colour of an element whose own colour is 0: by the model's colour
// visualisation mode, the colour of its set, its layer, its element type or
// the view it lies in. The tables the lookups build (the misc1 colour table,
// the colour cache and the backplane view cache) are kept for the run and
// freed at the end of every model read; the mode itself is kept for the run.
//
// The misc1 table comes from the file: positions are checked against the
// length read, and the INDEX scan for a view ends at a record length below 1.
#include "catia4/read/cat_drawings.h"
#include "catia4/read/cat_read_state.h"

#include <cstdlib>

#include "catia4/read/cat_elements.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_traverse.h"
#include "gco/library.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

constexpr int MISC1 = 1;
constexpr int MISC1_COLOURS = 15;
constexpr int LAYERS = 256;
constexpr int IER_LAYER_RANGE = 351;
constexpr int IER_UNSUPPORTED_TYPE = 408;
constexpr int IER_UNKNOWN_MODE = 463;
constexpr int VIEW_SET_SUBTYPE = 36;

int &visualisation_mode = cat_read_state.looks.visualisation_mode;

Misc1_table &misc1 = cat_read_state.looks.misc1;


// Pairs (key, colour) in Set and View modes; one entry per layer or per
// element type otherwise (-1 not yet looked up).
Int_cache &colour_cache = cat_read_state.looks.colour_cache;
// Per backplane number, the INDEX address of its view (-1 not looked up).
Int_cache &backplane_views = cat_read_state.looks.backplane_views;

// Grows the cache to wanted entries, new ones set to fill; false, the cache
// unchanged, when it cannot grow.
bool grow_cache(Int_cache &cache, int wanted, int fill)
{
    if (wanted <= cache.count) return true;
    void *grown = gco_realloc(cache.items, sizeof(int) * static_cast<size_t>(wanted));
    if (!grown) return false;
    cache.items = static_cast<int *>(grown);
    for (int k = cache.count; k < wanted; ++k) cache.items[k] = fill;
    cache.count = wanted;
    return true;
}

void free_cache(Int_cache &cache)
{
    std::free(cache.items);
    cache = Int_cache{};
}

const char *mode_name(int mode)
{
    switch (mode) {
    case CVM_SET: return "Set";
    case CVM_LAYER: return "Layer";
    case CVM_ETYPE: return "Element Type";
    case CVM_VIEW: return "View";
    default: return "";
    }
}

bool is_drafting_type(int type)
{
    switch (type) {
    case 80: case 81: case 82: case 85: case 86: case 87: case 88: case 89: case 90: case 91: case 92: case 95:
    case 98: case 99: case 100: case 102: case 182: case 186: case 188: return true;
    default: return false;
    }
}

int load_misc1(void)
{
    if (misc1.loaded) return 0;
    int status = 0;
    unsigned char *data = read_misc1_subrecord(MISC1, MISC1_COLOURS, 1, &status);
    if (!data || status != 0) {
        std::free(data);
        return status != 0 ? status : -1;
    }
    int address = 0, length = 0, misc = 0;
    find_misc_subrecord(MISC1, &misc);
    // The subrecord was read above; should its length not be found again it
    // stays 0, and no colour is taken from the bytes.
    (void)find_elem_subrecord(misc, MISC1_COLOURS, 1, &address, &length);
    misc1.bytes = data;
    misc1.length = length > 0 ? length : 0;
    misc1.loaded = true;
    for (bool &flag : misc1.info) flag = true;
    return 0;
}

// A pair-cache lookup; the colour, or read and appended when new.
int pair_colour(int model, int key, int mode)
{
    for (int k = 0; k + 1 < colour_cache.count; k += 2)
        if (colour_cache.items[k] == key) return colour_cache.items[k + 1];
    int colour = 0, ier = 0;
    read_visualisation_colour(model, key, mode, &colour, &ier);
    if (ier != 0) colour = 0;
    if (!grow_cache(colour_cache, colour_cache.count + 2, 0)) {
        // The colour is still right; the key is only read again next time.
        print_progress_error("Error: no memory for the colour cache\n");
        return colour;
    }
    colour_cache.items[colour_cache.count - 2] = key;
    colour_cache.items[colour_cache.count - 1] = colour;
    return colour;
}

// A slot-cache lookup (layers, element types).
int slot_colour(int model, int key, int mode, int slot)
{
    if (!grow_cache(colour_cache, slot + 1, -1)) {
        // Without the cache the colour is read at every lookup.
        print_progress_error("Error: no memory for the colour cache\n");
        int colour = 0, ier = 0;
        read_visualisation_colour(model, key, mode, &colour, &ier);
        return ier != 0 ? 0 : colour;
    }
    if (colour_cache.items[slot] == -1) {
        int colour = 0, ier = 0;
        read_visualisation_colour(model, key, mode, &colour, &ier);
        colour_cache.items[slot] = ier != 0 ? 0 : colour;
    }
    return colour_cache.items[slot];
}

}  // namespace

void reset_visualisation_mode(void)
{
    visualisation_mode = 0;
}

int current_visualisation_mode(void)
{
    return visualisation_mode;
}

int walk_visualisation_mode(void)
{
    if (visualisation_mode != 0) return visualisation_mode;
    if (translator_options.cvm != 0) return translator_options.cvm;
    Cat_looks_run &looks = cat_read_state.looks;
    if (looks.model_mode_generation != cat_block_generation()) {
        // A mode that cannot be read is 0, the default one.
        (void)get_model_colour_mode(&looks.model_mode);
        looks.model_mode_generation = cat_block_generation();
    }
    return looks.model_mode;
}

int get_visualisation_colour(int model, int element, int type)
{
    if (visualisation_mode == 0) {
        // The mode the walk was told it would be (0, the default, when the
        // model's cannot be read); only one taken from the model is named.
        const bool from_model = translator_options.cvm == 0;
        visualisation_mode = walk_visualisation_mode();
        if (from_model) print_progress_info("Info: Colour visualisation mode: %s\n", mode_name(visualisation_mode));
    }
    int colour = 0;
    switch (visualisation_mode) {
    case CVM_SET: {
        int set = 0, kind = 0, owner = -1, info = 0, ier = 0;
        get_ent_set(&element, &set, &kind, &owner, &info, &ier);
        if (ier == 0 && owner > 0) colour = pair_colour(model, owner, CVM_SET);
        break;
    }
    case CVM_LAYER: {
        int layer = 0, ier = 0;
        cirlay(&model, &element, &layer, &ier);
        // The colour cache holds the layers 0 to 255; any other layer the
        // file names is looked up directly.
        if (layer >= 0 && layer < LAYERS) colour = slot_colour(model, layer, CVM_LAYER, layer);
        else read_visualisation_colour(model, layer, CVM_LAYER, &colour, &ier);
        break;
    }
    case CVM_ETYPE:
        if (type > 0) colour = slot_colour(model, type, CVM_ETYPE, type - 1);
        break;
    case CVM_VIEW: {
        int key = 1, ier = 0;
        if (is_drafting_type(type)) {
            int set = 0;
            find_backplane_view(model, element, &set, &key, &ier);
        }
        if (ier == 0) colour = pair_colour(model, key, CVM_VIEW);
        break;
    }
    default: break;
    }
    if (cat_debug_level == 5) print_progress_debug("Debug: Adjusted colour to %d\n", colour);
    return colour;
}

void read_visualisation_colour(int model, int key, int mode, int *colour, int *ier)
{
    (void)model;
    *ier = 0;
    if (mode == CVM_SET || mode == CVM_VIEW) {
        if (key <= 0) return;
        int address = -1;
        if (mode == CVM_SET) {
            const int data = get_elem_data_addr(key);
            address = data >= 0 ? get_elem_index_addr(data) : -1;
        } else {
            address = 8 * (key - 1);
        }
        int byte = 0;
        if (address < 0 || read_block_byte(CAT_BLOCK_INDEX, address + 13, &byte) != 0) {
            *ier = CAT_IER_NO_DATA;
            return;
        }
        *colour = byte;
        return;
    }
    if (mode != CVM_LAYER && mode != CVM_ETYPE) {
        *ier = IER_UNKNOWN_MODE;
        return;
    }
    const int status = load_misc1();
    if (status != 0) {
        *ier = status;
        return;
    }
    int position = -1;
    if (mode == CVM_LAYER) {
        if (key < 0 || key > 255) {
            *ier = IER_LAYER_RANGE;
            if (cat_debug_level == 20) print_progress_error("Error: Layer index %d out of range\n", key);
            return;
        }
        position = key;
    } else {
        if (key >= 1 && key <= 127) position = 255 + key;
        else if (key == 317) position = 272;
        else {
            *ier = IER_UNSUPPORTED_TYPE;
            if (cat_debug_level == 20) print_progress_error("Error: Unsupported element type %d\n", key);
            return;
        }
    }
    if (position >= misc1.length) {
        *ier = CAT_IER_NO_DATA;
        return;
    }
    *colour = static_cast<signed char>(misc1.bytes[position]) + 1;
    if (misc1.info[position]) {
        print_progress_info("Info: %s %3d has colour index %3d\n", mode == CVM_LAYER ? "Layer" : "Element type", key,
                            *colour);
        misc1.info[position] = false;
    }
}

void find_backplane_view(int model, int element, int *set, int *view, int *ier)
{
    (void)model;
    *ier = 0;
    int kind = 0, owner = -1, info = 0;
    get_ent_set(&element, set, &kind, &owner, &info, ier);
    const int data = get_elem_data_addr(element);
    const int own = data >= 0 ? get_elem_index_addr(data) : -1;
    const int backplane = own >= 0 ? get_index_owner_num(own) : -1;
    int result = -1;
    const int set_address = 8 * (*set - 1);
    if (*ier == 0 && *set > 0 && get_elem_subtype_at(set_address) == VIEW_SET_SUBTYPE) *ier = -1;
    if (*ier == 0 && backplane >= 0) {
        const bool cached = grow_cache(backplane_views, backplane + 1, -1);
        // Without the cache the view is searched at every lookup.
        if (!cached) print_progress_error("Error: no memory for the backplane view cache\n");
        if (cached && backplane_views.items[backplane] != -1) {
            result = backplane_views.items[backplane];
        } else {
            const long long size = get_block_size(CAT_BLOCK_INDEX);
            long long address = 0;
            while (address + 8 <= size) {
                const int at = static_cast<int>(address);
                int type = 0, subtype = 0, number = 0;
                if (get_index_type_info(at, &type, &subtype, &number) != 0) break;
                if (type == 30 && (subtype == 0 || subtype == 128) && number == backplane) {
                    int link_kind = 0;
                    const int target = get_index_link_kind(at, 1, &link_kind);
                    if (target >= 0 && target == set_address) {
                        result = at;
                        break;
                    }
                }
                int length = 0;
                if (read_block_half(CAT_BLOCK_INDEX, at, &length) != 0 || length <= 0) break;
                address += 8LL * length;
            }
            if (cached) backplane_views.items[backplane] = result;
        }
    }
    *view = result / 8 + 1;
}

void free_misc1_table(void)
{
    std::free(misc1.bytes);
    misc1.bytes = nullptr;
    misc1.length = 0;
    misc1.loaded = false;
}

void free_colour_cache(void)
{
    free_cache(colour_cache);
}

void free_backplane_views(void)
{
    free_cache(backplane_views);
}
