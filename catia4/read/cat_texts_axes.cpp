// 3D texts and axis systems. Texts are the text records of an element's
// first sub-record 4: each becomes a dimension2 text placed in space. An
// axis system becomes a named espace; its name may come from its own first
// text record.
//
// Every record length and character count is checked against the
// sub-record before it is used, and character buffers are sized from the
// count, so a damaged text ends the element's texts rather than reading or
// writing past a buffer.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_elements.h"
#include "catia4/read/cat_kanji_table.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_traverse.h"
#include "catia4/read/cat_walk_internal.h"
#include "gco/annotation.h"
#include "gco/attributes.h"
#include "gco/dumps.h"
#include "gco/entities.h"
#include "gco/vector.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

namespace {

constexpr int TEXT_HEAD = 40;   // bytes in front of a text record's characters
// An axis name: at most 80 characters and the string end.
constexpr size_t AXIS_NAME_SIZE = 81;

constexpr int TEXT_SUBRECORD = 4;

// Where an element's text sub-record is looked for: an element's texts lie
// in its own record or its one continuation element; an axis system's name
// text anywhere along its chain of continuations.
enum class Text_search { element, chain };

// The element's first text sub-record (kind 4) as stored; false with the
// search's status when it has none.
bool read_text_subrecord(int element, Text_search search, std::vector<unsigned char> *bytes, int *status)
{
    if (search == Text_search::element) {
        const int a = get_elem_data_addr(element);
        if (a < 0) {
            *status = CAT_IER_BROKEN;
            return false;
        }
        int length = 0;
        unsigned char *data = get_elem_subrecord(a, TEXT_SUBRECORD, 1, &length, status);
        if (!data) return false;
        bytes->assign(data, data + length);
        std::free(data);
        return true;
    }
    Cat_subrecord_head head{};
    *status = find_chained_subrecord(element, TEXT_SUBRECORD, 0, &head);
    if (*status != 0) return false;
    if (head.length < 1) {
        *status = CAT_IER_BROKEN;
        return false;
    }
    bytes->assign(8 * static_cast<size_t>(head.length - 1), 0);
    if (!bytes->empty() && read_data_bytes(head.address + 8, static_cast<int>(bytes->size()), bytes->data()) != 0) {
        *status = CAT_IER_BROKEN;
        return false;
    }
    return true;
}

unsigned be16(const unsigned char *p)
{
    return (unsigned{p[0]} << 8) | p[1];
}

int32_t be32(const unsigned char *p)
{
    return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]);
}

// Byte offset and length of text record j (from 1); false when the walk
// runs out of the sub-record or meets a record of no length.
bool locate_text_record(const std::vector<unsigned char> &s, int j, size_t *offset, size_t *length)
{
    size_t at = 0;
    for (int k = 1; at + 4 <= s.size(); ++k) {
        const size_t len = 8 * static_cast<size_t>(be16(&s[at + 2]));
        if (len == 0) return false;
        if (k == j) {
            *offset = at;
            *length = len;
            return at + len <= s.size() && len >= TEXT_HEAD;
        }
        at += len;
    }
    return false;
}

// One text record as read.
struct Text3d {
    std::string chars;
    double position[3], base[3], up[3];
    char font[9];
    int colour, angle, thickness, size, centred, fixed, italic, shown, own_colour;
};

double stored_real(const unsigned char *p)
{
    return decode_cat_double(p);
}

// Text record j of the element; 0, or a status (1992 no such record or a
// damaged one).
int read_text_record(int element, Text_search search, int j, Text3d *t)
{
    std::vector<unsigned char> s;
    int status = 0;
    if (!read_text_subrecord(element, search, &s, &status)) return status;
    size_t at = 0, len = 0;
    if (!locate_text_record(s, j, &at, &len)) return CAT_IER_BROKEN;
    const unsigned char *r = &s[at];
    const size_t n = be16(r + 34);
    if (TEXT_HEAD + n > len) return CAT_IER_BROKEN;
    for (int i = 0; i < 3; ++i) t->position[i] = stored_real(r + 8 + 8 * i);
    t->angle = be32(r + 36);
    t->chars.assign(reinterpret_cast<const char *>(r + TEXT_HEAD), n);
    const size_t a = TEXT_HEAD + 8 * ((n + 7) / 8);
    if (a + 64 <= len) {
        t->colour = r[a + 1];
        t->size = r[a + 2] + 1;
        t->thickness = r[a + 3] + 1;
        t->centred = r[a + 4] & 1;
        t->own_colour = (r[a + 4] & 0x80) ? 0 : 1;
        t->fixed = r[a + 6] & 1;
        t->shown = (r[a + 6] >> 1) & 1;
        t->italic = r[a + 7] == 1;
        std::memcpy(t->font, r + a + 8, 8);
        t->font[8] = '\0';
        if (cat_mvs_part) convert_ebcdic_ascii(t->font, 8, 0);
        for (int i = 0; i < 3; ++i) {
            t->base[i] = stored_real(r + a + 16 + 8 * i);
            t->up[i] = stored_real(r + a + 40 + 8 * i);
        }
        // The colour index is stored less one; an index of its own only
        // when the text says it has one.
        t->colour = t->own_colour ? t->colour + 1 : 0;
    } else {
        t->colour = 0;
        t->own_colour = 0;
        t->size = 1;
        t->thickness = 1;
        t->centred = 1;
        t->fixed = 0;
        t->shown = 1;
        t->italic = 0;
        std::strcpy(t->font, "CHR_DSUS");
        const double base[3] = {1, 0, 0}, up[3] = {0, 0, 1};
        std::memcpy(t->base, base, sizeof base);
        std::memcpy(t->up, up, sizeof up);
    }
    return 0;
}

void cut_trailing_blanks(char *text)
{
    size_t n = std::strlen(text);
    while (n > 1 && text[n - 1] == ' ') text[--n] = '\0';
}


}  // namespace

// ---- 3D texts --------------------------------------------------------------------------------------

void count_text3d(int model, int element, int *count, int *ier)
{
    (void)model;
    *count = 0;
    std::vector<unsigned char> s;
    if (!read_text_subrecord(element, Text_search::element, &s, ier)) return;
    size_t at = 0;
    while (at + 4 <= s.size()) {
        const size_t len = 8 * static_cast<size_t>(be16(&s[at + 2]));
        if (len == 0) break;
        ++*count;
        at += len;
    }
}

void convert_kanji_text(char *text, int n)
{
    auto *characters = reinterpret_cast<unsigned char *>(text);
    if (n <= 0 || characters[0] > 0x80) return;
    int i = 0;
    for (; i + 1 < n; i += 2) {
        const unsigned v = (unsigned{characters[i]} << 8) | characters[i + 1];
        const unsigned sjis = (v >= CAT_KANJI_FIRST && v < CAT_KANJI_FIRST + CAT_KANJI_TABLE_SIZE)
                                  ? cat_kanji_table[v - CAT_KANJI_FIRST]
                                  : 0x8140u;
        characters[i] = static_cast<unsigned char>(sjis >> 8);
        characters[i + 1] = static_cast<unsigned char>(sjis & 0xFF);
    }
    if (i < n && characters[i] == 0x40) characters[i] = 0x14;
}

namespace {

bool font_starts(const char *font, const char *prefix)
{
    return std::strncmp(font, prefix, std::strlen(prefix)) == 0;
}

void print_text_debug(int element, int j, const Text3d &t, int status)
{
    print_progress_debug("Debug: entity %d text %d\n", element, j);
    print_progress_debug("Debug: number of chars %d\n", static_cast<int>(t.chars.size()));
    print_progress_debug("Debug: characters %s\n", t.chars.c_str());
    print_progress_debug("Debug: position %f %f %f\n", t.position[0], t.position[1], t.position[2]);
    print_progress_debug("Debug: base %f %f %f\n", t.base[0], t.base[1], t.base[2]);
    print_progress_debug("Debug: up %f %f %f\n", t.up[0], t.up[1], t.up[2]);
    print_progress_debug("Debug: font %s\n", t.font);
    print_progress_debug("Debug: colour %d\n", t.colour);
    print_progress_debug("Debug: angle %d\n", t.angle);
    print_progress_debug("Debug: thickness %d\n", t.thickness);
    print_progress_debug("Debug: size %d\n", t.size);
    print_progress_debug("Debug: centre %d\n", t.centred);
    print_progress_debug("Debug: fixed %d\n", t.fixed);
    print_progress_debug("Debug: italic %d\n", t.italic);
    print_progress_debug("Debug: show %d\n", t.shown);
    print_progress_debug("Debug: error %d\n", status);
}

// The frame of a text: the unit base direction, the unit normal of base and
// up, and the unit up direction made perpendicular to the base.
struct Text_frame {
    double base[3], up[3], normal[3];
};

// False when the base and up directions span no plane (either of them zero
// or not a number, or the two parallel): the text has no frame.
bool make_text_frame(const Text3d &t, Text_frame *f)
{
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(t.base[i]) || !std::isfinite(t.up[i])) return false;
    std::memcpy(f->base, t.base, sizeof f->base);
    vec3_make_unit(f->base);
    return vec3_unit_cross(f->base, t.up, f->normal, 1e-9) == 0 && vec3_unit_cross(f->normal, f->base, f->up, 1e-9) == 0;
}

// The dimension2 of one text in slot n; false when a structure could not be
// made (nothing kept).
bool store_text(int model, int element, int layer, int colour, Text3d &t, const Text_frame &frame, Gco_data *gco_data,
                int n)
{
    const int nchars = static_cast<int>(t.chars.size());
    Gco_dimension2 *dim = create_dimension2(-1);
    Gco_char_block2 *block = dim ? create_gco_char_block2(0) : nullptr;
    Gco_dim2_subtext *stxt = block ? create_dimension2_stxt(0) : nullptr;
    auto **blocks = static_cast<Gco_char_block2 **>(std::calloc(1, sizeof(Gco_char_block2 *)));
    auto **stxts = static_cast<Gco_dim2_subtext **>(std::calloc(1, sizeof(Gco_dim2_subtext *)));
    int *codes = static_cast<int *>(std::calloc(static_cast<size_t>(nchars) + 1, sizeof(int)));
    Gco_entity_header *header =
        create_entity_header(GCO_CREATE_HEADER, 37, layer, 'm', 'y', t.shown ? 'y' : 'n', 'n');
    if (!dim || !block || !stxt || !stxt->string || !blocks || !stxts || !codes || !header) {
        // Each part goes to its owner, so that one release frees them all.
        if (block && stxt && stxts) {
            stxts[0] = stxt;
            block->stxt = stxts;
            block->nstxt = 1;
            stxts = nullptr;
        }
        if (dim && block && blocks) {
            blocks[0] = block;
            dim->text = blocks;
            dim->ntext = 1;
            blocks = nullptr;
            block = nullptr;
        }
        if (dim) free_dimension2(&dim);
        if (block) free_gco_char_block2(&block);
        std::free(blocks);
        std::free(stxts);
        std::free(codes);
        if (header) free_entity_header(&header);
        return false;
    }
    stxts[0] = stxt;
    block->stxt = stxts;
    block->nstxt = 1;
    blocks[0] = block;
    dim->text = blocks;
    dim->ntext = 1;
    dim->dim_type = 9;
    block->text_type = 0;
    block->nlines = 1;
    const double *base = frame.base, *up = frame.up, *normal = frame.normal;
    for (int i = 0; i < 3; ++i) {
        block->orient[i][0] = base[i];
        block->orient[i][1] = up[i];
        block->orient[i][2] = normal[i];
    }
    const double *p = t.position;
    block->origin.x = p[0] * base[0] + p[1] * base[1] + p[2] * base[2];
    block->origin.y = p[0] * up[0] + p[1] * up[1] + p[2] * up[2];
    block->origin.z = p[0] * normal[0] + p[1] * normal[1] + p[2] * normal[2];
    block->params.justification = t.centred ? 'c' : 'l';
    block->params.vjustification = 'b';
    block->params.proportional = t.fixed ? 'n' : 'y';
    block->params.base_angle = t.angle * PI / 180.0;

    char font[9];
    std::memcpy(font, t.font, sizeof font);
    for (int k = 7; k > 0 && font[k] == ' '; --k) font[k] = '\0';
    std::string chars = t.chars;
    if (font_starts(font, "KANK") || font_starts(font, "KANJ")) {
        convert_kanji_text(chars.data(), nchars);
    } else {
        if (font_starts(font, "$$OL")) {
            block->params.justification = 'l';
            block->params.vjustification = 'm';
        }
        if (cat_mvs_part) convert_ebcdic_ascii(chars.data(), nchars, 0);
    }
    if (map_font_chars(6, chars.data(), nchars, -1, font, codes) != 0 &&
        map_font_chars(6, chars.data(), nchars, -1, font + 4, codes) != 0)
        print_progress_warn("Warning: failed to translate font %s\n", font);

    stxt->nline = 1;
    std::free(stxt->string->gco_chars);
    stxt->string->gco_chars = codes;
    stxt->string->nchars = nchars;
    stxt->origin_in_use = 0;
    stxt->origin.x = 0.0;
    stxt->origin.y = 0.0;
    stxt->params.height = t.size;
    stxt->params.width = t.size;
    stxt->params.slant = t.italic ? 0.5235987755982988 : 0.0;
    stxt->params.line_spacing = 0.0;
    stxt->params.inter_char_spacing = 1.0;
    stxt->params.colour = colour_as_rgb(model, t.own_colour ? t.colour : colour);
    stxt->params.font_id = -1;
    std::snprintf(stxt->params.font_name, sizeof stxt->params.font_name, "%s", font);
    stxt->params.text_density = 1;
    stxt->params.text_width = t.thickness;

    place_gco_entity(&gco_data[n], dim, header, element);
    return true;
}

}  // namespace

void read_text3d(int model, int element, int j, int *n, char *characters, double *position, double *base, double *up,
                 char *font, int *colour, int *angle, int *thickness, int *size, int *centred, int *fixed, int *italic,
                 int *shown, int *ier)
{
    (void)model;
    Text3d t{};
    *ier = read_text_record(element, Text_search::element, j, &t);
    // The stored count is 16 bits, so the characters always fit.
    *n = static_cast<int>(t.chars.size());
    std::memcpy(characters, t.chars.data(), t.chars.size());
    characters[t.chars.size()] = '\0';
    std::memcpy(position, t.position, sizeof t.position);
    std::memcpy(base, t.base, sizeof t.base);
    std::memcpy(up, t.up, sizeof t.up);
    std::memcpy(font, t.font, sizeof t.font);
    *colour = t.colour;
    *angle = t.angle;
    *thickness = t.thickness;
    *size = t.size;
    *centred = t.centred;
    *fixed = t.fixed;
    *italic = t.italic;
    *shown = t.shown;
}

int dr_cat_text3d(int model, int element, int layer, int colour, int *num_ents, Gco_data *gco_data, int type,
                  int nviews, int *views)
{
    if (entmask[MASK_TEXT] <= 0) return 0;
    int count = 0, ier = 0;
    count_text3d(model, element, &count, &ier);
    // Most elements carry no text: skip the 64 KB character buffer for them.
    if (count <= 0) return 0;
    std::vector<char> characters(TEXT3D_MAX_CHARS + 1);
    for (int j = 1; j <= count; ++j) {
        Text3d t{};
        int n = 0, status = 0;
        read_text3d(model, element, j, &n, characters.data(), t.position, t.base, t.up, t.font, &t.colour, &t.angle,
                    &t.thickness, &t.size, &t.centred, &t.fixed, &t.italic, &t.shown, &status);
        t.chars.assign(characters.data(), static_cast<size_t>(n));
        t.own_colour = t.colour != 0;
        if (cat_debug_level == 20) {
            print_text_debug(element, j, t, status);
        } else {
            print_progress_info("Info: 3D txt: %s\n", t.chars.c_str());
            print_progress_info("Info: 3D pos: %f %f %f\n", t.position[0], t.position[1], t.position[2]);
        }
        if (status != 0) break;
        if (t.chars.empty()) continue;
        Text_frame frame;
        if (!make_text_frame(t, &frame)) {
            // Refused as a damaged element is, and the element's other texts
            // still read.
            print_progress_error("Error: 3D text invalid vector definition\n");
            report_cat_ent_error(model, element, type);
            translator_options.read_errors = 1;
            continue;
        }
        const int slot = *num_ents;
        if (!store_text(model, element, layer, colour, t, frame, gco_data, slot)) continue;
        add_colour_attribute(gco_data, slot, 100, colour_as_rgb(model, t.own_colour ? t.colour : colour));
        set_entity_view_visibility(model, gco_data, slot + 1, slot, element, nullptr, 0, type, nviews, views);
        if (cat_debug_level == 20) print_gco_dimension2(static_cast<Gco_dimension2 *>(gco_data[slot].entity));
        *num_ents = slot + 1;
    }
    return 0;
}

// ---- axis systems ----------------------------------------------------------------------------------

void read_axis_text(int model, int element, int *length, char *characters, double *position, int *first_half,
                    int *upright, int *status)
{
    (void)model;
    *length = 0;
    *first_half = 0;
    *upright = 0;
    Text3d t{};
    *status = read_text_record(element, Text_search::chain, 1, &t);
    if (*status != 0) return;
    // characters holds IDENT_TEXT_SIZE bytes; a longer name is cut there.
    const size_t n = t.chars.size() < AXIS_NAME_SIZE - 1 ? t.chars.size() : AXIS_NAME_SIZE - 1;
    std::memcpy(characters, t.chars.data(), n);
    characters[n] = '\0';
    *length = static_cast<int>(n);
    std::memcpy(position, t.position, sizeof t.position);
    // No caller uses the first half-word and nothing says what it would
    // hold for a name text: it is given as 0.
    *first_half = 0;
    *upright = t.angle == 90;
}

int get_axis_text_name(int model, int element, int number, char *name, double *position)
{
    (void)number;
    int length = 0, first_half = 0, upright = 0, status = 0;
    read_axis_text(model, element, &length, name, position, &first_half, &upright, &status);
    // The status is the chain search's own, which answers 1992 for a record
    // without sub-records (the search is the element blocks' continuation
    // walk, and that is its answer), not 1997: only failure against success
    // counts here, and either way the name then comes from the ident.
    if (status != 0) return -1;
    name[length] = '\0';
    if (cat_mvs_part) convert_ebcdic_ascii(name, length, 0);
    return 0;
}

int dr_cat_axis(int model, int element, double *xmat, int lmat, int layer, char usage, Gco_data *slot)
{
    char name[AXIS_NAME_SIZE] = "";
    bool from_text = false;
    if (translator_options.use_axs_txt_name) {
        double position[3];
        if (get_axis_text_name(model, element, 1, name, position) == 0) {
            name[std::strlen(name) > 80 ? 80 : std::strlen(name)] = '\0';
            from_text = name[0] != '\0';
        }
    }
    if (!from_text) {
        char ident[96] = "";
        int length = 0, ier = 0;
        get_ent_ident(&element, &length, ident, &ier);
        if (ier != 0 || length <= 0) return -1;
        if (std::strncmp(ident, "*AXS1", 5) == 0 && (ident[5] == '\0' || ident[5] == ' ')) return 1000;
        std::snprintf(name, sizeof name, "%.80s", ident);
    }
    cut_trailing_blanks(name);
    if (lmat * 8 <= 88) {
        print_progress_error("Error: Insufficient data for axis %d\n", lmat * 8);
        return -1;
    }
    double x[3], y[3], z[3], o[3];
    for (int i = 0; i < 3; ++i) {
        x[i] = xmat_real(xmat, i);
        y[i] = xmat_real(xmat, 3 + i);
        z[i] = xmat_real(xmat, 6 + i);
        o[i] = xmat_real(xmat, 9 + i);
    }
    // Written so that a direction that is not a number fails too.
    if (!(x[0] * x[0] + x[1] * x[1] + x[2] * x[2] >= 1e-4) || !(y[0] * y[0] + y[1] * y[1] + y[2] * y[2] >= 1e-4)) {
        print_progress_error("Error: Axis data invalid vector definition\n");
        print_progress_error("Error: Axis origin  %f %f %f\n", o[0], o[1], o[2]);
        print_progress_error("Error: Axis vectors %f %f %f\n", x[0], x[1], x[2]);
        print_progress_error("Error: %f %f %f\n", y[0], y[1], y[2]);
        return -1;
    }
    vec3_make_unit(x);
    vec3_make_unit(y);
    vec3_make_unit(z);
    double n[3];
    vec3_cross(x, y, n);
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(n[i]) > 1e-5 && std::fabs(z[i]) > 1e-5 && std::fabs(n[i] + z[i]) < 1e-5) {
            for (double &c : n) c = -c;
            break;
        }
    }
    const double mapping[9] = {x[0], x[1], x[2], y[0], y[1], y[2], n[0], n[1], n[2]};
    Gco_espace *espace = create_espace(1800, name, o[0], o[1], o[2], 1.0, 1.0, 1.0, mapping);
    Gco_entity_header *header = create_entity_header(GCO_CREATE_HEADER, 16, layer, 'm', 'y', 'y', usage);
    if (!espace || !header) {
        if (espace) free_espace(&espace);
        if (header) free_entity_header(&header);
        return -1;
    }
    slot->entity = espace;
    slot->header = header;
    if (from_text) {
        print_progress_info("Info: 3d text catia id %d text ", element);
        const size_t len = std::strlen(name);
        if (len <= 54) print_progress_continue("%s\n", name);
        else if (len > 74) print_progress_continue(" \n%s\n", name);
        else print_progress_continue(" \n     %s\n", name);
    }
    return 0;
}
