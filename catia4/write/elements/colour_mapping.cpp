// The colour table of a CATIA V4 model and the mapping of GCO colours onto
// its indices.
#include "catia4/write/elements/colour_mapping.h"

#include <cstdlib>
#include <cstring>

#include "catia4/write/catia_writer.h"
#include "catia4/write/driver/startpart.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/write_options.h"
#include "gco/attributes.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

namespace {

enum { TABLE_NOT_TRIED = 0, TABLE_LOADED = 1, TABLE_BUILT_IN = 2 };
constexpr int COLOUR_TABLE_SUBRECORD = 17;

// Bytes are combined high byte first, whatever the byte order of the host.
uint16_t be16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Fills entries 0 to 5, which are the same in both kinds of table; set_colour_table_entry refuses
// to change them.
void set_fixed_colours()
{
    static const double fixed[6][3] = {{1, 1, 1}, {1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
    memcpy(catia_writer.colour_rgb, fixed, sizeof fixed);
}

void build_in_table()
{
    set_fixed_colours();
    // Ramps of fifteen steps each: greys, red, green, blue, yellow, magenta,
    // cyan, and blue over a fixed green.
    static const double ramps[8][3] = {{1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                       {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {0, 0, 1}};
    for (int g = 0; g < 8; ++g)
        for (int k = 1; k <= 15; ++k) {
            // The ramps follow the six fixed colours without a gap: g 0 and k 1 give entry 6, g 7
            // and k 15 give entry 125, the last one.
            double *e = catia_writer.colour_rgb[6 + 15 * g + k - 1];
            for (int c = 0; c < 3; ++c) e[c] = ramps[g][c] * k / 15.0;
            // The last ramp varies only in blue, so its green is set here for all fifteen steps.
            if (g == 7) e[1] = 7.0 / 15.0;
        }
    // The two darkest greys get rounded values in place of 1/15 and 2/15. This must follow the
    // loop, which would overwrite them.
    catia_writer.colour_rgb[6][0] = catia_writer.colour_rgb[6][1] = catia_writer.colour_rgb[6][2] = 0.07;
    catia_writer.colour_rgb[7][0] = catia_writer.colour_rgb[7][1] = catia_writer.colour_rgb[7][2] = 0.13;
    catia_writer.colour_state = TABLE_BUILT_IN;
}

void debug20(const char *text)
{
    if (catia_write_options.debug_level == 20) print_progress_debug("%s", text);
}

// The start part's table, read only within its record; false when it has
// none that can be used.
bool load_from_startpart()
{
    // The header is only looked at and not freed here, while the data record fetched below is
    // freed on every path once it has been obtained.
    const unsigned char *header = stp_header_record(16);
    if (!header) {
        debug20("DEBUG Model record 16 not found in start part\n");
        return false;
    }
    if (!(header[12] == 1 && header[13] == 1)) {
        debug20("DEBUG Colour table not stored in start part\n");
        return false;
    }
    int size = 0;
    uint8_t *record = stp_ira_data_record(1, &size);
    if (!record) {
        debug20("DEBUG misc1 record not found in start part\n");
        return false;
    }
    // The result counts 32-bit words, hence the factor 4 in the byte offsets. For w = 4 the last
    // entry ends at byte 16 + 16 + 500 + 4 = 536, so a shorter record is refused.
    const int w = find_colour_table_subrecord(record, size);
    // Every entry read below must lie inside the record.
    const long last_entry_end = 4L * w + 16 + 4L * 125 + 4;
    if (w == 0 || last_entry_end > size) {
        debug20("DEBUG Colour table not found in start part\n");
        free(record);
        return false;
    }
    // The table is first touched here, after all checks have passed.
    set_fixed_colours();
    for (int i = 6; i <= 125; ++i) {
        const uint8_t *e = record + 4 * w + 16 + 4 * i;
        // Red is the low half of byte 3, green its high half and blue the whole of byte 2. A byte
        // 3 of 0x5A gives red 10/15 and green 5/15.
        catia_writer.colour_rgb[i][0] = (e[3] & 0x0f) / 15.0;
        catia_writer.colour_rgb[i][1] = (e[3] >> 4) / 15.0;
        catia_writer.colour_rgb[i][2] = e[2] / 15.0;
        catia_writer.colour_words[i] = be16(record + 4 * i);
    }
    free(record);
    catia_writer.colour_state = TABLE_LOADED;
    return true;
}

// Loads the table on first use, so callers need not call load_colour_table beforehand.
bool ensure_table()
{
    if (catia_writer.colour_state == TABLE_NOT_TRIED) load_colour_table();
    return catia_writer.colour_state != TABLE_NOT_TRIED;
}

// The highest index in use under override_colour. The floor of 5 covers the fixed colours and is
// stored back, because map_rgb_colour increments the field itself: the first added colour gets
// index 6.
int table_size()
{
    if (catia_writer.colour_table_size < 5) catia_writer.colour_table_size = 5;
    return catia_writer.colour_table_size;
}

}  // namespace

int find_colour_table_subrecord(const uint8_t *record, int size)
{
    // Twelve bytes are the least that hold the sub-record count at bytes 10 and 11.
    if (!record || size < 12) return 0;
    const int count = be16(record + 10);
    long w = 4;
    for (int k = 0; k < count; ++k) {
        // Only the 8-byte head of the sub-record is checked here; the caller must check that the
        // entries it reads lie within the record.
        if (4 * w + 8 > size) return 0;
        const uint8_t *sub = record + 4 * w;
        if (be16(sub + 2) == COLOUR_TABLE_SUBRECORD) return int(w);
        const uint32_t length = be32(sub + 4);
        // A zero length would leave the walk standing on the same sub-record, so it ends the
        // search.
        if (length == 0) return 0;
        // Lengths are in units of 8 bytes and w in words of 4: a length of 3 moves w on by 6.
        w += 2L * length;
    }
    return 0;
}

void load_colour_table(void)
{
    // The first call settles the table for good; a reload would discard colours added since.
    if (catia_writer.colour_state != TABLE_NOT_TRIED) return;
    // Any failure to read the start part falls through to the built-in table, so a table exists
    // after this call.
    if (stp_is_open() && load_from_startpart()) return;
    build_in_table();
}

// Reports the state without loading anything, unlike the functions that go through ensure_table.
void colour_table_ready(int *ready) { *ready = catia_writer.colour_state != TABLE_NOT_TRIED ? 1 : 0; }

void store_colour_entry_word(int index, int value)
{
    // The limits match the 128 entries that build_colour_table_record writes. An index outside
    // them is ignored, and the value is cut to its low 16 bits.
    if (index >= 0 && index <= 127) catia_writer.colour_words[index] = uint16_t(value);
}

void get_colour_table_entry(int *index, double *red, double *green, double *blue, int *status)
{
    *red = *green = *blue = 0;
    if (!ensure_table()) return;
    // The caller's index is itself changed to 1, so it agrees with the white that is returned.
    if (*index < 0 || *index > 125) {
        if (catia_write_options.debug_level == 20)
            print_progress_warn("WARNING Invalid Colour index setting to white\n");
        *index = 1;
    }
    // Index 0 names no colour: the components stay 0, and status 1 tells this from a black entry.
    if (*index == 0) {
        *status = 1;
        return;
    }
    const double *e = catia_writer.colour_rgb[*index];
    *red = e[0];
    *green = e[1];
    *blue = e[2];
    *status = 0;
}

// Takes the components as percentages, 0 to 100, and stores them as fractions. Status 466 means no
// table, 452 an index outside 6 to 125, and 459, 460 or 461 a red, green or blue out of range.
void set_colour_table_entry(int index, double red, double green, double blue, int *status)
{
    if (!ensure_table()) {
        *status = 466;
        return;
    }
    if (index < 6 || index > 125) {
        *status = 452;
        return;
    }
    const double parts[3] = {red, green, blue};
    // All three components are checked before any is stored, so a refused colour leaves the entry
    // as it was.
    for (int c = 0; c < 3; ++c)
        if (parts[c] < 0 || parts[c] > 100) {
            *status = 459 + c;
            return;
        }
    for (int c = 0; c < 3; ++c) catia_writer.colour_rgb[index][c] = parts[c] / 100.0;
    print_progress_info("set col %d %f %f %f\n", index, red, green, blue);
    *status = 0;
}

// Takes the first entry within 8 of the wanted colour in each component, else the one at the least
// squared distance. With the built-in table (250, 5, 3) gives index 2, pure red, as the
// differences are 5, 5 and 3. On failure value is left unchanged.
int map_rgb_colour(int *value)
{
    if (!ensure_table()) return -1;
    int rgb[3];
    unpack_rgb(*value, rgb);
    const bool override_colour = catia_writer.override_colour != 0;
    // Under override_colour only the entries in use are searched; those above them are free to be
    // given to new colours.
    const int last = override_colour ? table_size() : 125;
    // 195075 is 3 x 255 x 255, the squared distance from black to white.
    int best = 195075, chosen = -1;
    bool close = false;
    for (int i = 1; i <= last; ++i) {
        const double *e = catia_writer.colour_rgb[i];
        // A damaged table value (NaN, 1e30) is held in range before the cast.
        const int a = clamped_int(255 * e[0], -65535, 65535), b = clamped_int(255 * e[1], -65535, 65535),
                  c = clamped_int(255 * e[2], -65535, 65535);
        if (abs(rgb[0] - a) <= 8 && abs(rgb[1] - b) <= 8 && abs(rgb[2] - c) <= 8) {
            chosen = i;
            close = true;
            break;
        }
        const int d = (rgb[0] - a) * (rgb[0] - a) + (rgb[1] - b) * (rgb[1] - b) + (rgb[2] - c) * (rgb[2] - c);
        if (catia_write_options.debug_level == 20)
            print_progress_debug("DEBUG RGB %d %d %d to %d %d %d %f %d\n", rgb[0], rgb[1], rgb[2], a, b, c, double(d),
                                 best);
        // The strict comparison keeps the lower index when two entries are equally near.
        if (d < best) {
            best = d;
            chosen = i;
        }
    }
    if (catia_write_options.debug_level == 20)
        print_progress_debug("DEBUG mapping RGB %d %d %d to colour id %d\n", rgb[0], rgb[1], rgb[2], chosen);
    // A colour without a close match gets an entry of its own until index 125 is used; after that,
    // the nearest entry serves.
    if (override_colour && !close && table_size() < 125) {
        const int index = ++catia_writer.colour_table_size;
        int status = 0;
        // The bytes become percentages, 128 giving about 50.2. A later request for the same colour
        // then finds this entry by the close match and adds no second one.
        set_colour_table_entry(index, 100.0 * rgb[0] / 255, 100.0 * rgb[1] / 255, 100.0 * rgb[2] / 255, &status);
        if (status == 0) chosen = index;
    }
    if (chosen < 0) return -1;
    *value = chosen;
    return 0;
}

namespace {

int map_from_table(const int *table, int n, int *value)
{
    // A 0 in the table marks a value without an index. That and a value outside 1 to n set value
    // to 1, white, with -1 returned, so the caller still holds a valid index.
    if (*value >= 1 && *value <= n && table[*value - 1] > 0) {
        *value = table[*value - 1];
        return 0;
    }
    *value = 1;
    return -1;
}

}  // namespace

int map_kind0_colour(int *value)
{
    // Values 1 and 2 have no index and fail; value 4, for example, gives 15.
    static const int table[10] = {0, 0, 1, 15, 2, 65, 3, 95, 5, 110};
    return map_from_table(table, 10, value);
}

int map_kind5_colour(int *value)
{
    static const int table[15] = {65, 3, 110, 2, 95, 5, 1, 42, 28, 85, 80, 90, 30, 100, 15};
    return map_from_table(table, 15, value);
}

int map_kind9_colour(int *value)
{
    static const int fixed[5] = {0xffffff, 0xff0000, 0x00ff00, 0x0000ff, 0xffff00};
    for (int k = 0; k < 5; ++k)
        if ((*value & 0xffffff) == fixed[k]) {
            *value = k + 1;
            return 0;
        }
    return -1;
}

int map_colour_by_kind(int kind, int *value)
{
    // Tested before the kind, so even an unknown kind succeeds with index 0 under this option.
    if (catia_write_options.default_colour == 1) {
        *value = 0;
        return 0;
    }
    switch (kind) {
    case 0: return map_kind0_colour(value);
    case 5: return map_kind5_colour(value);
    case 9: return map_kind9_colour(value);
    case 100: return map_rgb_colour(value);
    default: return -1;
    }
}

namespace {

// A colour fraction in the fifteenths that the record holds, at most most.
// Red and green share a byte, a half each (so at most 15); blue has a byte
// of its own, and a start part's blue may be above 15 (31 is 31 / 15): it
// goes back as it came. A start part's entries are loaded as byte / 15, and
// 15 x (123 / 15) falls just short of 123 in doubles: the small allowance
// keeps such an entry too, where the truncation alone would write 122.
int colour_fifteenths(double fraction, int most) { return clamped_int(15 * fraction + 1e-9, 0, most); }

}  // namespace

// Returns 1 when memory fails. Otherwise the caller owns the 512 bytes, 128 entries of 4, and must
// free them.
int build_colour_table_record(uint8_t **record, int *size)
{
    *record = static_cast<uint8_t *>(malloc(512));
    *size = 0;
    if (!*record) return 1;
    // No colour may have been mapped yet, so the table is loaded here if need be.
    ensure_table();
    static const uint16_t first_eight[8] = {1380, 111, 1380, 4095, 15, 240, 3952, 255};
    uint8_t *r = *record;
    for (int k = 0; k < 128; ++k) {
        const uint16_t word = catia_writer.colour_words[k];
        uint16_t second = 0;
        if (k < 8) {
            second = first_eight[k];
        } else {
            // Entry k holds colour k - 2, so entries 8 to 127 take colours 6 to 125. This agrees
            // with load_from_startpart, which finds colour i 16 + 4 x i bytes into the sub-record:
            // an 8-byte head, then entry i + 2.
            const double *e = catia_writer.colour_rgb[k - 2];
            // Blue goes into the high byte, green and red share the low one. Red 1, green 1/3 and
            // blue 0 give 5 x 16 + 15 = 95.
            second = uint16_t(colour_fifteenths(e[2], 255) << 8 |
                              (colour_fifteenths(e[1], 15) * 16 + colour_fifteenths(e[0], 15)));
        }
        // Both words are stored high byte first, as be16 reads them.
        r[4 * k] = uint8_t(word >> 8);
        r[4 * k + 1] = uint8_t(word);
        r[4 * k + 2] = uint8_t(second >> 8);
        r[4 * k + 3] = uint8_t(second);
    }
    *size = 512;
    return 0;
}
