// The element colour table: a CATIA V4 colour index (1-125) becomes the
// packed 0xRRGGBB of the model's own colour table, read once per model from
// its misc1 record, or of the built-in default table when the model keeps
// none (one warning per run). Colour conversion never fails.
#include "catia4/read/cat_read.h"
#include "catia4/read/cat_read_state.h"
#include "catia4/read/cat_elements.h"

#include <cstdlib>

#include "catia4/read/cat_model.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

namespace {

constexpr int COLOUR_COUNT = 126;
constexpr int COLOUR_TABLE_KIND = 17;
constexpr int MISC1 = 1;
// Model block bytes that must both be 1 when a table is stored.
constexpr int MODEL_COLOUR_FLAG_1 = 892;
constexpr int MODEL_COLOUR_FLAG_2 = 893;

constexpr int STATE_UNREAD = CAT_COLOUR_TABLE_UNREAD;
constexpr int STATE_FAILED = 0;
constexpr int STATE_BUILT = 1;
constexpr int STATE_ABSENT = 2;

double (*&colour_table)[3] = cat_read_state.looks.colour_table;
int &colour_table_state = cat_read_state.looks.colour_table_state;
int &default_colour_warned = cat_read_state.looks.default_colour_warned;

// The levels k/15 as the built-in table writes them, six decimals.
constexpr double LEVEL[16] = {0.0,      0.066667, 0.133333, 0.2,      0.266667, 0.333333, 0.4,      0.466667,
                              0.533333, 0.6,      0.666667, 0.733333, 0.8,      0.866667, 0.933333, 1.0};

// Entry i of the built-in table: the six fixed colours, then ramps of 15
// levels of grey, red, green, blue, yellow, magenta, cyan and blue on green.
void default_rgb(int i, double rgb[3])
{
    static const double fixed[6][3] = {{1, 1, 1}, {1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
    if (i < 6) {
        for (int k = 0; k < 3; ++k) rgb[k] = fixed[i][k];
        return;
    }
    const int ramp = (i - 6) / 15;
    const int level = (i - 6) % 15 + 1;
    const double v = LEVEL[level];
    switch (ramp) {
    case 0: {
        const double g = level == 1 ? 0.07 : level == 2 ? 0.13 : v;
        rgb[0] = rgb[1] = rgb[2] = g;
        return;
    }
    case 1: rgb[0] = v, rgb[1] = 0, rgb[2] = 0; return;
    case 2: rgb[0] = 0, rgb[1] = v, rgb[2] = 0; return;
    case 3: rgb[0] = 0, rgb[1] = 0, rgb[2] = v; return;
    case 4: rgb[0] = v, rgb[1] = v, rgb[2] = 0; return;
    case 5: rgb[0] = v, rgb[1] = 0, rgb[2] = v; return;
    case 6: rgb[0] = 0, rgb[1] = v, rgb[2] = v; return;
    default: rgb[0] = 0, rgb[1] = LEVEL[7], rgb[2] = v; return;
    }
}

// 255 times the component, truncated; a stored component above 1 (a blue
// byte above 15) is held at 255 so that the packed value stays 0xRRGGBB.
int colour_byte(double component)
{
    return clamped_int(255.0 * component, 0, 255);
}

void debug_line(const char *text)
{
    if (cat_debug_level != 20 || !progress_file) return;
    std::fputs(text, progress_file);
}

// Reads the model's table once: 466 when the model keeps none.
int load_colour_table()
{
    if (get_block_item(CAT_BLOCK_MODEL, 1, MODEL_COLOUR_FLAG_1) != 1 ||
        get_block_item(CAT_BLOCK_MODEL, 1, MODEL_COLOUR_FLAG_2) != 1) {
        colour_table_state = STATE_FAILED;
        debug_line("Debug: Colour table not stored in model file\n");
        return CAT_IER_NO_COLOUR_TABLE;
    }
    // The copy comes without its length: the sub-record is measured first.
    int data_address = 0, address = 0, length = 0, status = 0;
    unsigned char *subrecord = nullptr;
    if (find_misc_subrecord(MISC1, &data_address) == 0 &&
        find_elem_subrecord(data_address, COLOUR_TABLE_KIND, 1, &address, &length) == 0)
        subrecord = read_misc1_subrecord(MISC1, COLOUR_TABLE_KIND, 1, &status);
    if (!subrecord || status != 0) {
        std::free(subrecord);
        colour_table_state = STATE_FAILED;
        debug_line("Debug: Colour table not found in model file\n");
        return CAT_IER_NO_COLOUR_TABLE;
    }
    colour_table = static_cast<double (*)[3]>(std::malloc(sizeof(double[3]) * COLOUR_COUNT));
    if (!colour_table) {
        std::free(subrecord);
        colour_table_state = STATE_FAILED;
        debug_line("Debug: Colour table not created\n");
        return CAT_IER_NO_COLOUR_TABLE;
    }
    const int filled = fill_colour_table(subrecord, length, colour_table);
    std::free(subrecord);
    if (filled != 0) {
        std::free(colour_table);
        colour_table = nullptr;
        colour_table_state = STATE_FAILED;
        debug_line("Debug: Colour table not found in model file\n");
        return CAT_IER_NO_COLOUR_TABLE;
    }
    colour_table_state = STATE_BUILT;
    return 0;
}

}  // namespace

// ---- the model's table ------------------------------------------------------------------

// Entry i (6-125): blue from byte 4i + 10, red from the low and green from
// the high four bits of byte 4i + 11, each divided by 15.
int fill_colour_table(const unsigned char *subrecord, int length, double table[][3])
{
    if (!subrecord || length < 4 * (COLOUR_COUNT - 1) + 12) return -1;
    for (int i = 0; i < 6; ++i) default_rgb(i, table[i]);
    for (int i = 6; i < COLOUR_COUNT; ++i) {
        const unsigned blue = subrecord[4 * i + 10];
        const unsigned red_green = subrecord[4 * i + 11];
        table[i][0] = (red_green & 0x0F) / 15.0;
        table[i][1] = (red_green >> 4) / 15.0;
        table[i][2] = blue / 15.0;
    }
    return 0;
}

// A model without a usable table answers 466 every time: the call never
// reports success without having written the three components.
void get_colour_table_rgb(int workspace, int *index, double *r, double *g, double *b, int *ier)
{
    (void)workspace;
    if (!colour_table && colour_table_state == STATE_UNREAD) {
        const int status = load_colour_table();
        if (status != 0) {
            *ier = status;
            return;
        }
    }
    if (!colour_table && colour_table_state == STATE_FAILED) colour_table_state = STATE_ABSENT;
    if (colour_table && colour_table_state == STATE_BUILT && *index >= 0 && *index < COLOUR_COUNT) {
        *r = colour_table[*index][0];
        *g = colour_table[*index][1];
        *b = colour_table[*index][2];
        if (cat_debug_level == 20 && progress_file)
            std::fprintf(progress_file, "Debug: Colour index %3d => RGB %f %f %f\n", *index, *r, *g, *b);
        return;
    }
    *ier = CAT_IER_NO_COLOUR_TABLE;
}

void free_colour_table(void)
{
    if (colour_table && colour_table_state == STATE_BUILT) std::free(colour_table);
    colour_table = nullptr;
    colour_table_state = STATE_UNREAD;
}

// ---- index to packed colour ---------------------------------------------------------------------

void cat_colour_to_rgb(int workspace, int *colour)
{
    int index = *colour;
    if (index < 1 || index > 125) index = 1;
    double rgb[3] = {0, 0, 0};
    int ier = 0;
    get_colour_table_rgb(workspace, &index, &rgb[0], &rgb[1], &rgb[2], &ier);
    if (ier == CAT_IER_NO_COLOUR_TABLE) {
        default_rgb(index, rgb);
        if (!default_colour_warned) {
            default_colour_warned = 1;
            print_progress_warn("Warning: No colour table saved in model using default RGB values\n");
        }
    }
    const int red = colour_byte(rgb[0]), green = colour_byte(rgb[1]), blue = colour_byte(rgb[2]);
    *colour = red * 65536 + green * 256 + blue;
    if (cat_debug_level == 20)
        print_progress_debug("Debug: Colour RGB Index %d %d %d -> %d \n", red, green, blue, *colour);
}
