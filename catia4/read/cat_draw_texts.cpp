// Drawing texts and notes: a draw text becomes a dimension2 of kind text
// with one text block whose sub-texts are the pieces of the element, laid
// out line by line; a note adds its leaders and arrowheads. Also the text
// blocks of a first-form dimension from its text table.
//
// Sub-texts and leaders are read only within the text's sub-record, and
// their buffers are sized from the record: a long string keeps all its
// characters and a note all its leaders.
#include "catia4/read/cat_annotations.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_drawings.h"
#include "catia4/read/cat_model.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

namespace {

double unit_factor()
{
    return translator_options.units > 0 ? translator_options.units : 1.0;
}

bool font_starts(const char *font, const char *prefix)
{
    return std::strncmp(font, prefix, std::strlen(prefix)) == 0;
}

// The whole text sub-record of an element; false when it is missing or
// cannot be read (ier 1994) or held (1998).
bool load_text_record(int element, std::vector<unsigned char> *bytes, int *ier)
{
    // Elements count from 1 and stand for 8-byte words, so element 1 has address 0. The product is
    // formed in 64 bits, so an element too large for the int address is refused by the test below
    // instead of wrapping to a wrong place.
    const long long address = 8LL * (element - 1);
    if (element < 1 || address > INT32_MAX) {
        *ier = CAT_IER_NO_DATA;
        return false;
    }
    const int words = text_subrecord_size(static_cast<int>(address));
    if (words < 1) {
        *ier = CAT_IER_NO_DATA;
        return false;
    }
    // The size comes from the record, so the allocation may fail; catching that here turns it into
    // an ier value, the way the callers learn of every other failure of this function.
    try {
        bytes->assign(8 * static_cast<size_t>(words), 0);
    } catch (...) {
        *ier = CAT_IER_NO_MEMORY;
        return false;
    }
    if (read_text_subrecord(static_cast<int>(address), 8 * words, bytes->data()) != 0) {
        *ier = CAT_IER_NO_DATA;
        return false;
    }
    *ier = 0;
    return true;
}

// Left leaders are counted in byte 6 and right leaders in byte 7, and only when byte 5 is 1. Each
// leader takes 8 bytes from offset 40, so this count also tells where the sub-text items begin.
int leader_count(const Dim_bytes &r)
{
    return r.byte(5) == 1 ? r.byte(6) + r.byte(7) : 0;
}

// Appends item to a counted array of pointers; false without memory (the
// array stays as it was).
template <class T>
bool append_pointer(T ***array, int *count, T *item)
{
    // The pointer goes back to the caller only after realloc has succeeded. On failure the old
    // array and its count stay valid, and item still belongs to the caller, who must free it.
    auto **grown = static_cast<T **>(std::realloc(*array, sizeof(T *) * (static_cast<size_t>(*count) + 1)));
    if (!grown) return false;
    *array = grown;
    grown[(*count)++] = item;
    return true;
}

bool append_block(Gco_dimension2 *d, Gco_char_block2 *block)
{
    return append_pointer(&d->text, &d->ntext, block);
}

bool append_subtext(Gco_char_block2 *block, Gco_dim2_subtext *stxt)
{
    return append_pointer(&block->stxt, &block->nstxt, stxt);
}

// The characters as GCO codes on the sub-text's string; false without memory.
bool set_string(Gco_dim2_subtext *stxt, const char *chars, int count, const char *font)
{
    // One code more than count, zeroed, so an empty string also gets an array of its own. The old
    // array is freed only after the new one is filled.
    int *codes = static_cast<int *>(std::calloc(static_cast<size_t>(count) + 1, sizeof(int)));
    if (!codes) return false;
    map_font_chars(6, chars, count, -1, font, codes);
    std::free(stxt->string->gco_chars);
    stxt->string->gco_chars = codes;
    stxt->string->nchars = count;
    return true;
}

// Left, bottom, left-to-right, fixed pitch, not mirrored: the placing of
// every text block read here.
void set_block_params(Gco_char_block2 *block)
{
    block->params.justification = 'l';
    block->params.vjustification = 'b';
    block->params.horiz_just = 'l';
    block->params.proportional = 'n';
    block->params.mirror = 'n';
    block->params.direction = 'l';
}

// Returns null without memory, which add_term_symbol accepts and ignores. The angle is in degrees;
// fields not set here are zero from calloc.
Gco_dim2_symbol *note_arrowhead(int colour, Gco_xy at, double degrees)
{
    auto *s = static_cast<Gco_dim2_symbol *>(std::calloc(1, sizeof(Gco_dim2_symbol)));
    if (!s) return nullptr;
    s->type = 1;
    s->sub_type = 1;
    s->location = 1;
    s->visible = 'y';
    s->length = 3.0 / unit_factor();
    s->diam = 2.0 / unit_factor();
    s->angle = degrees;
    s->colour = colour;
    s->line_font = 1;
    s->line_width = 0.2;
    s->position = at;
    return s;
}

}  // namespace

// ---- interface calls -----------------------------------------------------------------------------

void cinrgc(const int *model, char fonts[16], int *visualisation, double *symbol_angle, double *symbol_length,
            int *ier)
{
    (void)model;
    // On failure none of the outputs but ier is written. dr_cat_text starts them at zero, and so
    // goes on with empty font names.
    Dim_standard s{};
    if (read_drafting_standard(168, &s) != 0) {
        *ier = CAT_IER_NO_DATA;
        return;
    }
    *ier = 0;
    std::memcpy(fonts, s.font, 16);
    *visualisation = 2;
    *symbol_angle = s.half_angle * 180.0 / SINGLE_PI;
    *symbol_length = s.arrow_length;
}

// Reads sub-text l, counted from 1, of a text element. Strings vary in length and further values
// follow them, so each call loads the record and walks its strings from the start. The characters
// come back as raw bytes, which dr_cat_text converts. An error can leave some outputs filled, so
// ier has to be tested first.
void cirdts(const int *model, const int *element, const int *l, int *line, int *count, std::string *characters,
            double point[2], double *angle, int *charset, double size[2], double *spacing, double *slant, int *ier)
{
    (void)model;
    *count = 0;
    characters->clear();
    std::vector<unsigned char> bytes;
    if (!load_text_record(*element, &bytes, ier)) return;
    const Dim_bytes r{bytes.data(), static_cast<long long>(bytes.size())};
    const int n = r.byte(1), leaders_flag = r.byte(5);
    if ((leaders_flag != 0 && leaders_flag != 1) || *l < 1 || *l > n) {
        *ier = CAT_IER_NO_DATA;
        return;
    }
    const int g = leader_count(r);
    // Behind the leaders lies one 8-byte item per sub-text, starting with its line number. With
    // two leaders the items begin at byte 56, and that of sub-text 3 is at 72.
    const long long items = 40 + 8LL * g;
    int number = r.word(items + 8LL * (*l - 1));
    const int from_end = r.byte(26);
    if (from_end == 2 || from_end == 5 || from_end == 8) number = r.half(24) - number;
    *line = number;
    long long at = items + 8LL * n;
    // The walk goes on after sub-text l has been copied, since at must reach the end of the last
    // string to place the character set.
    for (int k = 1; k <= n; ++k) {
        const int length = r.byte(at + 1);
        // Each string is a byte, a length byte and the characters. The end is checked before the
        // copy, so a length that runs past the record fails the call.
        if (r.bad || at + 2 + length > r.size) {
            *ier = CAT_IER_NO_DATA;
            return;
        }
        if (k == *l) {
            characters->assign(reinterpret_cast<const char *>(bytes.data() + at + 2), static_cast<size_t>(length));
            *count = length;
        }
        at += 2 + length;
    }
    // Rounds up to the next 8-byte word, where the block with the character set begins: 61 becomes
    // 64, and 64 stays 64.
    const long long b = (at + 7) / 8 * 8;
    *charset = leaders_flag == 1 ? r.byte(b + 8LL * (r.word(b) / 2) + 9) : r.byte(b + 1);
    point[0] = r.real4(8);
    point[1] = r.real4(12);
    *angle = r.real4(16) * 180.0 / SINGLE_PI;
    *spacing = r.real4(r.size - 16);
    *slant = r.real4(r.size - 12);
    // The last 16 bytes of the record are four reals: spacing, slant, height and width. They are
    // addressed from the end because the strings before them vary in length.
    size[0] = r.real4(r.size - 8);
    size[1] = r.real4(r.size - 4);
    if (r.bad) *ier = CAT_IER_NO_DATA;
}

void read_note_geometry(const int *model, const int *element, int *isymb, double left[2], double right[2],
                        int *naleft, int *naright, std::vector<double> *ends, int *ier)
{
    (void)model;
    // left carries the view scale in and the left point out, so the scale must be taken before
    // left is written; 0 counts as 1. dr_cat_note passes the scale this way.
    const double s = left[0] != 0.0 ? left[0] : 1.0;
    ends->clear();
    *naleft = *naright = 0;
    std::vector<unsigned char> bytes;
    if (!load_text_record(*element, &bytes, ier)) return;
    const Dim_bytes r{bytes.data(), static_cast<long long>(bytes.size())};
    const int leaders_flag = r.byte(5);
    if (leaders_flag != 0 && leaders_flag != 1) {
        *ier = CAT_IER_NO_DATA;
        return;
    }
    const double x = r.real4(8), y = r.real4(12), theta = r.real4(16);
    const double f = r.real4(r.size - 8), k = r.real4(28);
    const int g = leader_count(r);
    const double a = r.real4(40 + 8LL * g + 4);
    const double m32 = r.real4(32), m36 = r.real4(36);
    // Indexed by the code at byte 24; codes outside 1 to 8 count as (0, 0). Both columns are
    // shares of f, which is the same text height that cirdts returns as size[0].
    static const double attach[9][2] = {{0, 0},   {0, 0.5}, {0, 1},   {0.5, 0}, {0.5, 0.5},
                                        {0.5, 1}, {1, 0},   {1, 0.5}, {1, 1}};
    const int code = r.byte(24);
    const double d = code >= 1 && code <= 8 ? attach[code][0] : 0.0;
    const double c = code >= 1 && code <= 8 ? attach[code][1] : 0.0;
    const double t = (d * f + k) * std::sin(theta);
    // At theta 0 both points have the same y. With x 10, y 20, s 2, m32 4, m36 30, c 0.5, f 3 and
    // k 1, the left point is (8, 18.75) and the right point (25, 18.75).
    left[0] = x - (m32 * std::cos(theta) + t) / s;
    left[1] = y + (a * std::sin(theta) - (c * f + k) * std::cos(theta)) / s;
    right[0] = x + (m36 * std::cos(theta) + t) / s;
    right[1] = left[1] + m36 * std::sin(theta) / s;
    *isymb = 1;
    if (leaders_flag == 1) {
        *naleft = r.byte(6);
        *naright = r.byte(7);
    }
    ends->reserve(2 * static_cast<size_t>(g));
    for (int i = 0; i < g; ++i) {
        // A leader is an angle, counted from the text's own angle, and a length. The first naleft
        // leaders start at the left point and the others at the right. Each end is measured from
        // that point and not from the end before it.
        const double angle = r.real4(40 + 8LL * i), length = r.real4(44 + 8LL * i);
        const double *from = i < *naleft ? left : right;
        ends->push_back(from[0] + length / s * std::cos(theta + angle));
        ends->push_back(from[1] + length / s * std::sin(theta + angle));
    }
    if (r.bad) *ier = CAT_IER_NO_DATA;
}

// ---- texts -----------------------------------------------------------------------------------------

int dr_cat_text(int model, int element, int layer, char usage, double view_angle, int plane, int colour, int count,
                Gco_data *gco_data, Gco_dimension2 *d)
{
    if (cat_debug_level == 25)
        print_progress_debug("Debug: in dr_cat_text mnum %d,jent %d, layer %d, usage %d, ingco %d,bpln %d\n", model,
                             element, layer, usage, count, plane);
    // Until append_block hands it to d, the block belongs to this function: each early return
    // after this point has to free it, and with it the sub-texts already appended.
    Gco_char_block2 *block = create_gco_char_block2(0);
    if (!block) {
        print_progress_warn("Warning: mallocing memory for text\n");
        return -1;
    }
    block->text_type = 0;
    set_block_params(block);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) block->orient[i][j] = i == j ? 1.0 : 0.0;
    block->orientation_relative_to = 1;
    block->text_orientation = 3;

    // The scale of the view on the text's plane, the one the annotation pass
    // reads for it: a drawing record never bears a plane's number (drawing
    // numbers are negative), so a scale looked up among the drawings would
    // always be 1 and a text in a scaled view would come out at full size.
    double view_scale = 1.0;
    if (!is_draw_bpln(gco_data, count, plane)) {
        const int view = find_view_on_plane(gco_data, count, plane);
        if (view >= 0) {
            const double s = static_cast<const Gco_view *>(gco_data[view].entity)->scale.x;
            if (s > 0) view_scale = s;
        }
    }
    if (cat_debug_level == 4) print_progress_debug("Debug: calling cinrgc - mnum %d\n", model);
    char fonts[17] = {};
    int visualisation = 0, ier = 0;
    double symbol_angle = 0, symbol_length = 0;
    cinrgc(&model, fonts, &visualisation, &symbol_angle, &symbol_length, &ier);
    if (cat_debug_level > 2)
        print_progress_debug("Debug: cinrgc - mnum %d ivisu %d symang %f symlen %f\n", model, visualisation,
                             symbol_angle, symbol_length);
    // Five characters for each name, so that the zero after the four copied ones ends the string.
    char names[4][5] = {};
    for (int k = 0; k < 4; ++k) {
        std::memcpy(names[k], fonts + 4 * k, 4);
        if (cat_debug_level == 4) print_progress_debug("Debug: font name %d is %s\n", k + 1, names[k]);
    }
    if (cat_debug_level == 4) print_progress_debug("Debug: calling cirdtg - mnum %d\n", model);
    int ityptx = 0, iboxed = 0, nstext = 0, ipar = 0, istand = 0, iustv = 0, iusth = 0;
    double pt[2] = {0, 0}, angle = 0, xlinsp = 0;
    cirdtg(&model, &element, &ityptx, &iboxed, &nstext, &ipar, pt, &angle, &istand, &xlinsp, &iustv, &iusth, &ier);
    if (cat_debug_level == 4) {
        print_progress_debug("Debug: cirdtg - mnum %d jent %d ityptx %d iboxed %d nstext %d ipar %d pt %f %f ang %f "
                             "istand %d xlinsp %f iustv %d iusth %d\n",
                             model, element, ityptx, iboxed, nstext, ipar, pt[0], pt[1], angle, istand, xlinsp, iustv,
                             iusth);
        print_progress_debug("Debug: returned nstext %d\n", nstext);
    }
    if (iboxed == 1) {
        auto *frame = static_cast<Gco_dim2_frame *>(std::calloc(1, sizeof(Gco_dim2_frame)));
        if (!frame) {
            print_progress_warn("Warning: unable to malloc frame structure\n");
        } else {
            frame->colour = colour;
            frame->line_font = map_catia_line_type(0);
            frame->line_width = 0.2 / unit_factor();
            block->frame = frame;
        }
    }
    int line_index = -1, previous_line = 0;
    double offset_x = 0, offset_y = 0;
    std::string chars;
    for (int l = 1; l <= nstext; ++l) {
        Gco_dim2_subtext *stxt = create_dimension2_stxt(0);
        if (!stxt || !append_subtext(block, stxt)) {
            if (stxt) {
                // Not yet the block's: its parts go back one by one.
                if (stxt->string) std::free(stxt->string->gco_chars);
                std::free(stxt->string);
                std::free(stxt);
            }
            free_gco_char_block2(&block);
            return -1;
        }
        int number = 0, nbchar = 0, icset = 0;
        double p[2] = {0, 0}, a = 0, size[2] = {0, 0}, cspa = 0, slant = 0;
        cirdts(&model, &element, &l, &number, &nbchar, &chars, p, &a, &icset, size, &cspa, &slant, &ier);
        if (ier != 0) {
            // A sub-text that cannot be read leaves the text unread.
            free_gco_char_block2(&block);
            return -1;
        }
        if (cat_debug_level == 4) {
            print_progress_debug("Debug: cirdts - mnum %d jent %d, l %d, numlin %d, nbchar %d, ltext[0] %c, pt1 %f %f, "
                                 "ang %f, icset1 %d, size[] %f,%f, cspa1 %f, slant %f\n",
                                 model, element, l, number, nbchar, chars.empty() ? ' ' : chars[0], p[0], p[1], a,
                                 icset, size[0], size[1], cspa, slant);
            print_progress_debug("Debug: cirdts returned nbchar %d\n", nbchar);
        }
        // Brings the angle into one turn by adding or taking 360 once. Anything within 1 degree of
        // 360 becomes 0, so 359.5 does not come out as a nearly full turn.
        if (std::fabs(a - 360.0) <= 1.0) a = 0.0;
        else if (a > 360.0) a -= 360.0;
        else if (a < 0.0) a += 360.0;
        // Turns text that would read upside down by half a turn: 135 becomes 315 and 200 becomes
        // 20, while 90 and 270 stay.
        if (a > 90.0 && a < 180.0) a += 180.0;
        else if (a >= 180.0 && a < 270.0) a -= 180.0;
        a *= PI / 180.0;
        if (l == 1) block->params.base_angle = a;
        const double height = size[0] / view_scale;
        stxt->params.height = height;
        stxt->params.width = size[1] / view_scale;
        stxt->params.slant = slant * PI / 180.0;
        // Line spacing is a multiple of the height: height 5 and xlinsp 2.5 give 1.5. A height of
        // 0 gives 1 instead of a division by zero.
        stxt->params.line_spacing = size[0] != 0.0 ? 1.0 + xlinsp / size[0] : 1.0;
        stxt->params.inter_char_spacing = cspa;
        stxt->params.colour = colour;
        stxt->params.font_id = -1;
        stxt->params.text_density = 0;
        stxt->params.text_width = 0.2 / unit_factor();
        stxt->nline = number;
        stxt->origin_in_use = 1;
        if (l == 1 || number != previous_line) {
            line_index += l == 1 ? 1 : std::abs(number - previous_line);
            const double dd = stxt->params.line_spacing * line_index * height;
            offset_x = dd * std::sin(a);
            offset_y = -dd * std::cos(a);
        }
        previous_line = number;
        stxt->origin = {pt[0] + offset_x, pt[1] + offset_y};
        if (l == 1) block->origin = {stxt->origin.x, stxt->origin.y, 0.0};
        const char *font = icset >= 1 && icset <= 4 ? names[icset - 1] : "";
        std::snprintf(stxt->params.font_name, sizeof stxt->params.font_name, "%s", font);
        if (cat_debug_level == 4) print_progress_debug("Debug: using text font icset %d %s\n", icset, font);
        int per_char = 1;
        // The bytes are converted in place in chars, so this must come before set_string maps them
        // to codes. A kanji character takes two bytes, which per_char passes on to the advance.
        if (font_starts(font, "KANK") || font_starts(font, "KANJ")) {
            convert_kanji_text(chars.data(), nbchar);
            per_char = 2;
        } else if (cat_mvs_part) {
            convert_ebcdic_ascii(chars.data(), nbchar, 0);
        }
        if (!set_string(stxt, chars.data(), nbchar, font)) {
            free_gco_char_block2(&block);
            return -1;
        }
        // Moves the start of the next piece on the same line: six bytes of kanji at width 4
        // advance by 12, the same six bytes in another font by 24.
        const double advance = static_cast<double>(nbchar / per_char) * stxt->params.width;
        offset_x += advance * std::cos(a);
        offset_y += advance * std::sin(a);
    }
    block->nlines = line_index + 1;
    block->params.justification = iusth == 2 ? 'c' : iusth == 3 ? 'r' : 'l';
    block->params.vjustification = iustv == 2 ? 'm' : iustv == 3 ? 't' : 'b';
    if (istand == 1) block->params.base_angle -= view_angle * PI / 180.0;
    if (!append_block(d, block)) {
        free_gco_char_block2(&block);
        print_progress_warn("Warning: mallocing memory for text\n");
        return -1;
    }
    // Only the first text appended to the dimension sets its angle, turned back into degrees.
    if (d->ntext == 1) d->dim_angle = block->params.base_angle * 180.0 / PI;
    return 0;
}

int dr_cat_note(int model, int element, int layer, char usage, double view_angle, double view_scale, int plane,
                int colour, int count, Gco_data *gco_data, Gco_dimension2 *d)
{
    if (cat_debug_level == 20) print_progress_debug("Debug: in dr_cat_note \n");
    const int status = dr_cat_text(model, element, layer, usage, view_angle, plane, colour, count, gco_data, d);
    if (status != 0) return status;
    int isymb = 0, naleft = 0, naright = 0, ier = 0;
    double left[2] = {view_scale, 0}, right[2] = {0, 0};
    std::vector<double> ends;
    read_note_geometry(&model, &element, &isymb, left, right, &naleft, &naright, &ends, &ier);
    if (ier != 0) {
        print_progress_error("Error: %d reading note geometry \n", ier);
        return ier;
    }
    // Without leaders the note is its text alone and gets no joining line.
    if (naleft + naright <= 0) return 0;
    if (cat_debug_level == 20) {
        print_progress_debug("Debug: note geom : isymb %d, naleft %d, naright %d\n", isymb, naleft, naright);
        print_progress_debug("                : ptleft  %f %f\n", left[0], left[1]);
        print_progress_debug("                : ptright %f %f\n", right[0], right[1]);
        for (int i = 0; i < naleft + naright; ++i)
            print_progress_debug(i < naleft ? "                : left end %f %f\n"
                                            : "                : right end %f %f\n",
                                 ends[2 * i], ends[2 * i + 1]);
    }
    const double join[4] = {left[0], left[1], right[0], right[1]};
    dr_cat_dim_grapics(2, 0.2, colour, 1, 1, join, &d->ngraphics, &d->graphics);
    // ends holds the left leaders first and then the right ones, so the right side begins at index
    // naleft. The leaders of one side are drawn as a chain, each from the end of the one before.
    for (int side = 0; side < 2; ++side) {
        const int first = side == 0 ? 0 : naleft, n = side == 0 ? naleft : naright;
        double from[2] = {side == 0 ? left[0] : right[0], side == 0 ? left[1] : right[1]};
        int last = -1;
        double direction = 0.0;
        for (int i = first; i < first + n; ++i) {
            const double segment[4] = {from[0], from[1], ends[2 * i], ends[2 * i + 1]};
            last = dr_cat_dim_grapics(2, 0.2, colour, 1, 1, segment, &d->ngraphics, &d->graphics);
            direction = std::atan2(segment[3] - segment[1], segment[2] - segment[0]);
            from[0] = segment[2];
            from[1] = segment[3];
        }
        // One arrowhead per side, at the free end of its chain. The symbol angle looks back along
        // the last segment: a segment running along +x gives 180. If the last segment could not be
        // added, there is no graphic to bind to and no arrowhead.
        if (n > 0 && last >= 0)
            add_term_symbol(d, note_arrowhead(colour, {from[0], from[1]}, 180.0 + direction * 180.0 / PI), last);
    }
    return 0;
}

// Returns 0 only when the text has filled a slot of the block's table; otherwise num_ents stays as
// it was and a dimension already made is freed.
int dr_cat_draw_text(int model, int element, int layer, char usage, double view_angle, double view_scale,
                     int colour, int *num_ents, GCO_block_struct *block, int plane)
{
    int ityptx = 0, iboxed = 0, nstext = 0, ipar = 0, istand = 0, iustv = 0, iusth = 0, ier = 0;
    double pt[2] = {0, 0}, angle = 0, xlinsp = 0;
    cirdtg(&model, &element, &ityptx, &iboxed, &nstext, &ipar, pt, &angle, &istand, &xlinsp, &iustv, &iusth, &ier);
    if (ier != 0) {
        print_progress_error("Error: in cirdtg reading text general data\n");
        return -1;
    }
    Gco_dimension2 *d = create_dimension2(-1);
    if (!d) return -1;
    d->dim_type = 9;
    d->sub_type = 0;
    d->picture_number = plane;
    d->nvals = 0;
    d->associative = 'n';
    int result = -1;
    Gco_data *gco_data = block->gco_data;
    switch (ityptx) {
    case 0:
        if (cat_debug_level == 4) print_progress_debug("Debug: NOTE text processed\n");
        result = dr_cat_note(model, element, layer, usage, view_angle, view_scale, plane, colour, *num_ents, gco_data,
                             d);
        break;
    case 1:
        if (cat_debug_level == 4) print_progress_debug("Debug: Text processed\n");
        result = dr_cat_text(model, element, layer, usage, view_angle, plane, colour, *num_ents, gco_data, d);
        break;
    case 2: print_progress_warn("Warning: v3 G.D.&T. FEATURE text not processed\n"); break;
    case 3: print_progress_warn("Warning: v3 DATUM TARGET text not processed\n"); break;
    case 4: print_progress_warn("Warning: v3 TEXT FIELD not processed\n"); break;
    case 5: print_progress_warn("Warning: v3 TEXT NODE not processed\n"); break;
    default: print_progress_error("Error: unrecognised text type %d jent %d\n", ityptx, element); break;
    }
    Gco_entity_header *header =
        result == 0 ? create_entity_header(600, 37, layer, 'v', 'y', 'y', static_cast<int>(usage)) : nullptr;
    // The table is not grown here: when it is full, a finished text is dropped too, and the result
    // becomes -1 although the decoding gave 0.
    if (!header || *num_ents >= block->nalloc) {
        if (header) free_entity_header(&header);
        free_dimension2(&d);
        return result != 0 ? result : -1;
    }
    header->realm_id = plane;
    Gco_data &slot = gco_data[*num_ents];
    slot.header = header;
    slot.entity = d;
    slot.he_id = element;
    ++*num_ents;
    return 0;
}

// ---- texts of a dimension's table ------------------------------------------------------------------

int dim_texts_from_table(Gco_dimension2 *d, int colour, const Dim_table &t)
{
    // Slot 0 holds the table's own counts, so entries start at slot 1. The declared length is cut
    // to the slots really present.
    int entries = 0, declared = 0;
    dim_table_ints(t, 0, &entries, &declared);
    const int end = declared < t.length ? declared : t.length;
    int slot = 1;
    while (slot < end) {
        int code = 0, length = 0;
        dim_table_ints(t, slot, &code, &length);
        // An entry without a positive length would not move slot on, and the loop would not end.
        if (length < 1) break;
        // The fixed part of a text entry is ten slots, slot to slot + 9, and must lie within the
        // table. Entries with other codes are stepped over by their length.
        if (code >= 1 && code <= 7 && slot + 10 <= end) {
            Gco_char_block2 *block = create_gco_char_block2(0);
            Gco_dim2_subtext *stxt = block ? create_dimension2_stxt(0) : nullptr;
            if (!block || !stxt || !append_subtext(block, stxt)) {
                print_progress_warn("Warning: mallocing memory for text\n");
                if (block) free_gco_char_block2(&block);
                slot += length;
                continue;
            }
            static const int types[] = {0, 1, 2, 3, 3, 4, 5, 0};
            block->text_type = types[code];
            block->nlines = 1;
            const double x = dim_table_real(t, slot + 1), y = dim_table_real(t, slot + 2);
            block->origin = {x, y, 0.0};
            set_block_params(block);
            const double a = dim_table_real(t, slot + 5) * PI / 180.0;
            block->params.base_angle = a;
            const double rot[3][3] = {{std::cos(a), -std::sin(a), 0}, {std::sin(a), std::cos(a), 0}, {0, 0, 1}};
            std::memcpy(block->orient, rot, sizeof rot);
            block->orientation_relative_to = 1;
            block->text_orientation = 3;
            stxt->nline = 0;
            stxt->origin_in_use = 0;
            stxt->origin = translator_options.pt_assoc == 1 ? Gco_xy{x, y} : Gco_xy{0, 0};
            stxt->params.height = dim_table_real(t, slot + 3);
            stxt->params.width = dim_table_real(t, slot + 4);
            stxt->params.slant = dim_table_real(t, slot + 6) * PI / 180.0;
            stxt->params.line_spacing = 1.5;
            stxt->params.inter_char_spacing = dim_table_real(t, slot + 7);
            stxt->params.colour = colour;
            stxt->params.font_id = 0;
            char font[5] = {};
            // Only four bytes are copied, so the fifth stays zero and ends the name.
            std::memcpy(font, t.slots + slot + 8, 4);
            std::memcpy(stxt->params.font_name, font, 5);
            stxt->params.text_density = 0;
            stxt->params.text_width = 0.2;
            int n = 0, unused = 0;
            dim_table_ints(t, slot + 9, &n, &unused);
            // Characters lie eight to a slot behind the ten fixed slots: at slot 1 with length 13
            // and end at least 14 there is room for 24. An entry shorter than its fixed part gives
            // a negative room, so the cut to 0 must follow the cut to room.
            const int room = 8 * (std::min(slot + length, end) - (slot + 10));
            if (n > room) n = room;
            if (n < 0) n = 0;
            int *codes = static_cast<int *>(std::calloc(static_cast<size_t>(n) + 1, sizeof(int)));
            if (codes) {
                // The characters go through a copy of at most eight bytes, so converting kanji
                // leaves the table unchanged; 20 characters take pieces of 8, 8 and 4. Eight is
                // even, so a two-byte character is not split between pieces.
                for (int k = 0; k < n; k += 8) {
                    char chunk[8];
                    const int size = n - k < 8 ? n - k : 8;
                    std::memcpy(chunk, t.slots + slot + 10 + k / 8, static_cast<size_t>(size));
                    if (font_starts(font, "KANK") || font_starts(font, "KANJ")) convert_kanji_text(chunk, size);
                    map_font_chars(6, chunk, size, -1, font, codes + k);
                }
                std::free(stxt->string->gco_chars);
                stxt->string->gco_chars = codes;
                stxt->string->nchars = n;
            }
            if (!append_block(d, block)) {
                print_progress_warn("Warning: mallocing memory for text\n");
                free_gco_char_block2(&block);
            }
        }
        slot += length;
    }
    return 0;
}
