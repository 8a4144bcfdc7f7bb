// The texts step of the annotation reader: every text of an annotation
// becomes a sub-text of one of the dimension2's text blocks (one block per
// text type, with a companion block for texts that may belong to the dual
// value), with its characters in GCO codes, font, origin, size, frame and
// score. Also the emulated text-information routine that the step asks for
// each text and the justification of a new block.
//
// The step's warnings and debug lines go straight into the progress file,
// whatever the message switches, as the annotation reader always wrote them.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_dim2_internal.h"
#include "catia4/read/cat_model.h"
#include "gco/library.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

// ---- text information ----------------------------------------------------------------------------------

void util_dim_text_info(const int *model, const int *ident, const int *index, Dim2_text_info *info, int *status)
{
    (void)model;
    *status = 0;
    // Only ident decides where the annotation lies; model is not used. The kind found at that
    // address then picks the routine that fills info.
    const int address = dim2_address(*ident);
    int kind = 0, sub_kind = 0;
    if (util_dim_type(address, &kind, &sub_kind) != 0) {
        *status = DIM2_STATUS_FAILED;
        // This early return leaves info as the caller passed it, so info may only be used when
        // status is 0.
        return;
    }
    // Kinds 1 to 6 get their texts from the layout builder, kinds 9 and 15 from the note routine.
    // Any other kind ends with DIM2_STATUS_NO_KIND, which the texts step handles like a failure:
    // it warns and skips the text.
    if (kind >= 1 && kind <= 6) {
        int dual_line = 0;
        // A text kind from the layout can carry whole hundreds, while kind_types knows only small
        // numbers. The loop takes them off: 206 becomes 106 and then 6, but 100 itself stays 100.
        if (util_dim_build_text_layout(address, *index, info, &dual_line) != 0) *status = DIM2_STATUS_FAILED;
        else
            while (info->kind > 100) info->kind -= 100;
    } else if (kind == 9 || kind == 15) {
        if (util_dim_note_text_info(address, *index, info) != 0) *status = DIM2_STATUS_FAILED;
    } else {
        *status = DIM2_STATUS_NO_KIND;
    }
    if (info->n < 0) info->n = 0;
    // The texts step writes a terminator at characters[n] and allocates n codes, so n has to be
    // held between 0 and DIM2_TEXT_MAX before anyone indexes with it.
    if (info->n > DIM2_TEXT_MAX) info->n = DIM2_TEXT_MAX;
    // Double-byte fonts pad a text with two blanks.
    const int n = info->n;
    // One pair of blanks goes at most: "AB" followed by four blanks drops from 6 characters to 4.
    // The test n >= 2 keeps the two look-backs inside the array.
    if (*status == 0 && std::strstr(info->font_name, "KAN") && n >= 2 && info->characters[n - 1] == ' ' &&
        info->characters[n - 2] == ' ')
        info->n -= 2;
}

// ---- block justification ------------------------------------------------------------------------------

void util_dim_text_justification(int model, int ident, Gco_char_block2 *block, const double size[5],
                                 const int flags[5], int *horizontal, int *vertical)
{
    // Without validation the anchor is not looked up at all: the block is centred both ways, and
    // the codes 1 and 1 make the debug lines say "centre".
    if (!translator_options.validate) {
        block->params.justification = 'c';
        block->params.vjustification = 'm';
        *horizontal = *vertical = 1;
    } else {
        int anchor = 0;
        // A missing anchor gives the same centred block, but the codes become -2 so that
        // debug_placement reports the justification as unknown. An anchor outside 1 to 9 changes
        // neither the block nor the two codes.
        if (!dim2_lookup_int(model, ident, "SPTACT  ", "justification", &anchor)) {
            block->params.justification = 'c';
            block->params.vjustification = 'm';
            *horizontal = *vertical = -2;
        } else if (anchor >= 1 && anchor <= 9) {
            static const char columns[3] = {'l', 'c', 'r'};
            static const char rows[3] = {'t', 'm', 'b'};
            // Anchors run down the columns: 1 to 3 are left, 4 to 6 centre, 7 to 9 right, each
            // from top to bottom. Anchor 6 gives c = 1 and r = 2, hence 'c' and 'b'. The vertical
            // code counts from the bottom instead, so it becomes 2 - 2 = 0.
            const int c = (anchor - 1) / 3, r = (anchor - 1) % 3;
            block->params.justification = columns[c];
            block->params.vjustification = rows[r];
            *horizontal = c;
            *vertical = 2 - r;
        }
    }
    int writing = 0;
    // This is the alignment of the writing itself, separate from the anchor above. It falls back
    // to left when there is no entry, and a value outside 1 to 3 leaves horiz_just as the block
    // was created.
    if (!dim2_lookup_int(model, ident, "SJUSTE  ", "writing justification", &writing)) {
        block->params.horiz_just = 'l';
    } else if (writing >= 1 && writing <= 3) {
        static const char justs[3] = {'l', 'c', 'r'};
        static const char *const names[3] = {"left", "centre", "right"};
        block->params.horiz_just = justs[writing - 1];
        if (cat_debug_level == 10) cat_progress_direct("Debug: text writing justification %s\n", names[writing - 1]);
    }
    block->params.proportional = flags[0] == 2 ? 1 : 0;
    // A flag of 1 means not mirrored in that direction, as the debug lines of debug_placement also
    // read it. Both flags at 1 therefore give 'n', only the horizontal one gives 'y', only the
    // vertical one 'x', and neither gives 'b'.
    const bool h = flags[1] == 1, v = flags[2] == 1;
    block->params.mirror = h && v ? 'n' : h ? 'y' : v ? 'x' : 'b';
    block->params.direction = flags[3] == 1 ? 'l' : 'r';
    double a = size[4];
    int rule = 0;
    // The writing rule counts only for blocks of type 0, so text_type must be set before this
    // routine is called. For other types the angle is used as it was read.
    if (block->text_type == 0 && dim2_lookup_int(model, ident, "SECRIT  ", "writing justification", &rule)) {
        // Rule 2 turns a text that would stand upside down by half a turn: 120 degrees becomes 300
        // and 200 becomes 20. Exactly 90 stays, while 270 becomes 90.
        if (rule == 2) {
            if (a > 90 && a <= 180) a += 180;
            else if (a > 180 && a <= 270) a -= 180;
        } else if (rule == 3 && cat_debug_level == 10) {
            cat_progress_direct("WARNING text writing rule geometrical mode not handled\n");
        }
        if (cat_debug_level == 10) {
            static const char *const rules[3] = {"0 - 360", "-90 - 90", "geometrical"};
            cat_progress_direct("Debug: text writing rule application %s\n",
                                rule >= 1 && rule <= 3 ? rules[rule - 1] : "UNKNOWN");
        }
    }
    // The angle arrives in degrees and is stored in radians, after the writing rule has been
    // applied, so that base_angle and the matrix below agree.
    block->params.base_angle = a * PI / 180;
    const double c = std::cos(block->params.base_angle), s = std::sin(block->params.base_angle);
    // A counter-clockwise rotation about z, for column vectors: at 90 degrees c is 0 and s is 1,
    // so the x axis is carried onto the y axis.
    const double orient[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
    std::memcpy(block->orient, orient, sizeof orient);
}

// ---- the texts step --------------------------------------------------------------------------------------

namespace {

// The pair of block types that one text kind can go to; the texts step looks up or makes a block
// for main, and for dual only when it is above 0.
struct Kind_types {
    int main;   // text_type of the main block
    int dual;   // of the dual block; -1 none, 0 none but searched as a simple text
};

// Maps a text kind to its block types. Where a real dual type exists it is the main type plus 10,
// as in 11 and 21. Several kinds may share one block, such as 2 and 4.
Kind_types kind_types(int kind)
{
    switch (kind) {
    case 1: return {1, -1};
    case 2: case 4: return {2, -1};
    case 3: case 5: return {3, -1};
    case 6: return {11, 21};
    case 7: return {6, 16};
    case 8: return {7, 17};
    case 9: return {9, 19};
    case 10: return {10, 20};
    case 11: return {8, 18};
    case 15: return {4, -1};
    case 16: return {5, -1};
    // Dual 0 makes the texts step call util_dim_text_lines for the main type without creating a
    // second block. Main type 0 is also the one for which the writing rule is looked up.
    case 17: return {0, 0};
    // Unlisted kinds are not dropped: their texts gather in a block whose type is -1.
    default: return {-1, -1};
    }
}

// Returns the first block of the type, which stays owned by the dimension2. Null slots are passed
// over.
Gco_char_block2 *find_block(const Gco_dimension2 *d, int text_type)
{
    for (int k = 0; k < d->ntext; ++k)
        if (d->text[k] && d->text[k]->text_type == text_type) return d->text[k];
    return nullptr;
}

// Sets both orientation fields to 1 first and changes them only when the model has an entry, so a
// block without entries still ends with defined values.
void set_orientation(int model, int ident, Gco_char_block2 *block)
{
    int reference = 0, mode = 0;
    block->orientation_relative_to = 1;
    if (dim2_lookup_int(model, ident, "SRFDI6  ", "dimension text directional reference", &reference)) {
        const char *name = reference == 1   ? "screen"
                           : reference == 3 ? "dim line"
                           : reference == 4 ? "view"
                                            : "unknown";
        // References 1 and 3 become codes 2 and 3; 4 and every unknown value fall back to 1,
        // although the debug line still tells them apart.
        block->orientation_relative_to = reference == 1 ? 2 : reference == 3 ? 3 : 1;
        if (cat_debug_level == 10) cat_progress_direct("Debug: dimension text direction reference wrt %s\n", name);
    }
    block->text_orientation = 1;
    if (dim2_lookup_int(model, ident, "SMODO6  ", "dimension text orientation mode", &mode)) {
        static const char *const names[5] = {"parallel", "perpendicular", "horizontal", "vertical", "angle"};
        // Five modes fold into three codes: parallel and horizontal share 1, perpendicular and
        // vertical share 2, and angle is 3. Mode 4, for example, reads codes[3], which is 2.
        static const int codes[5] = {1, 2, 1, 2, 3};
        const bool known = mode >= 1 && mode <= 5;
        block->text_orientation = known ? codes[mode - 1] : 1;
        if (cat_debug_level == 10)
            cat_progress_direct("Debug: dimension text orientation reference wrt %s\n",
                                known ? names[mode - 1] : "unknown");
    }
}

// Prints character by character, so the text needs no terminator. Unprintable codes are left out
// of the string line but appear in the list below it with a blank and their number, which keeps
// every position visible.
void debug_text(const Dim2_text_info &info, int n)
{
    cat_progress_direct("Debug: text string has %d chars\n", n);
    cat_progress_direct("Debug: text string is: ");
    for (int k = 0; k < n; ++k) {
        const unsigned char c = static_cast<unsigned char>(info.characters[k]);
        if (c >= 32 && c < 127) cat_progress_direct("%c", c);
    }
    cat_progress_direct("\n");
    for (int k = 0; k < n; ++k) {
        const unsigned char c = static_cast<unsigned char>(info.characters[k]);
        cat_progress_direct("Debug: character %i - %c %i\n", k, c >= 32 && c < 127 ? c : ' ', c);
    }
}

// The two codes come from util_dim_text_justification: horizontal counts from the left and
// vertical from the bottom, 0 to 2 each. A code of -2 prints "unknown", and any other value prints
// no line.
void debug_placement(const Dim2_text_info &info, const Gco_dim2_subtext *s, int horizontal, int vertical)
{
    cat_progress_direct("Debug: positioning point x %8.4f y %8.4f\n", s->origin.x, s->origin.y);
    cat_progress_direct("Debug: text length is %8.4f\n", info.size[0]);
    cat_progress_direct("Debug: text height is %8.4f\n", info.size[1]);
    cat_progress_direct("Debug: text slant is %8.4f\n", info.size[2]);
    cat_progress_direct("Debug: character spacing %8.4f\n", info.size[3]);
    cat_progress_direct("Debug: text at an angle %8.4f\n", info.size[4]);
    cat_progress_direct("Debug: interline spacing %8.4f\n", s->params.line_spacing);
    static const char *const across[3] = {"left", "centre", "right"};
    static const char *const up[3] = {"bottom", "centre", "top"};
    if (horizontal >= 0 && horizontal <= 2) cat_progress_direct("Debug: horizontal just %s\n", across[horizontal]);
    else if (horizontal == -2) cat_progress_direct("Debug: horizontal just unknown\n");
    if (vertical >= 0 && vertical <= 2) cat_progress_direct("Debug: vertical just   %s\n", up[vertical]);
    else if (vertical == -2) cat_progress_direct("Debug: vertical just unknown\n");
    cat_progress_direct("%s", info.flags[0] == 1 ? "Debug: font is fixed spacing\n"
                                                : "Debug: font is proportionally spaced\n");
    cat_progress_direct("%s", info.flags[1] == 1 ? "Debug: no horizontal mirroring\n"
                                                : "Debug: text is mirrored horizontally\n");
    cat_progress_direct("%s", info.flags[2] == 1 ? "Debug: no vertical mirroring\n"
                                                : "Debug: text is mirrored vertically\n");
    cat_progress_direct("%s", info.flags[3] == 1 ? "Debug: text written left to right\n"
                                                : "Debug: text written right to left\n");
    cat_progress_direct("Debug: text thickness is %8.4f\n", info.thickness);
    cat_progress_direct("Debug: text colour code is %d\n", info.colour);
    cat_progress_direct("Debug: text texture code is %d\n", info.texture);
}

// The characters of a text as GCO codes in the sub-text's string; false when
// the string cannot hold them (warned).
bool fill_string(Gco_dim2_subtext *s, Dim2_text_info &info, int n)
{
    if (!s->string) {
        cat_progress_direct("Warning: string structure not allocated\n");
        return false;
    }
    s->string->nchars = n;
    // An empty text gets a null pointer on purpose, which is why the failure test below also asks
    // for n > 0.
    s->string->gco_chars = n > 0 ? static_cast<int *>(gco_malloc(sizeof(int) * static_cast<size_t>(n))) : nullptr;
    if (n > 0 && !s->string->gco_chars) {
        // The count must not promise characters that were never allocated.
        s->string->nchars = 0;
        cat_progress_direct("Warning: allocating char structre\n");
        return false;
    }
    // The dump comes before the conversions below, so it shows the characters as they were read;
    // on an MVS part these may still be EBCDIC codes.
    if (cat_debug_level == 10) debug_text(info, n);
    // The name reaches us blank-padded or cut short by its terminator.
    for (int k = 7; k >= 0 && (info.font_name[k] == ' ' || info.font_name[k] == '\0'); --k) info.font_name[k] = '\0';
    // At most one conversion runs. Kanji fonts take precedence over EBCDIC, and texts marked as
    // formatted skip the EBCDIC step. The prefix test relies on the name having been trimmed only
    // at its end.
    if (std::strncmp(info.font_name, "KANK", 4) == 0 || std::strncmp(info.font_name, "KANJ", 4) == 0)
        convert_kanji_text(info.characters, n);
    else if (cat_mvs_part && !info.formatted)
        convert_ebcdic_ascii(info.characters, n, 0);
    // Has to come last: it turns the converted characters into GCO codes, one int for each of the
    // n places allocated above.
    map_font_chars(6, info.characters, n, -1, info.font_name, s->string->gco_chars);
    return true;
}

// Size, origin and font of a sub-text from the text information.
void fill_params(int model, int ident, Gco_dim2_subtext *s, const Dim2_text_info &info, int n, int colour)
{
    // The font is given by name, copied from info after fill_string has trimmed it; font_id is set
    // to -1.
    s->params.font_id = -1;
    std::snprintf(s->params.font_name, sizeof s->params.font_name, "%s", info.font_name);
    if (cat_debug_level == 10) cat_progress_direct("Debug: font name is %s\n", s->params.font_name);
    s->origin_in_use = 1;
    // Linear writing takes the first pair of position, circular writing the second. Any other mode
    // leaves the origin as the sub-text was created, though origin_in_use is already set.
    if (info.mode == 1) {
        s->origin.x = info.position[0];
        s->origin.y = info.position[1];
        if (cat_debug_level == 10) cat_progress_direct("Debug: writing is linear\n");
    } else if (info.mode == 2) {
        s->origin.x = info.position[2];
        s->origin.y = info.position[3];
        if (cat_debug_level == 10) cat_progress_direct("Debug: writing is circular\n");
    }
    s->params.height = info.size[1];
    s->params.slant = info.size[2];
    // A text of no characters has no pitch: its width and spacing stay 0.
    const double pitch = n > 0 ? info.size[0] / n : 0;
    // The pitch is the length per character, and size[3] is the gap as a share of the height.
    // Length 20, 10 characters, height 2.5 and gap 0.2 give a pitch of 2, a gap of 0.5 and a width
    // of 1.5; the spacing below is then 2 / 1.5 = 1.33.
    s->params.width = n > 0 ? pitch - info.size[3] * info.size[1] : 0;
    // The spacing is a ratio of pitch to width, so a width of 0 must be kept out of the division.
    s->params.inter_char_spacing = s->params.width != 0 ? pitch / s->params.width : 0;
    double spacing = 0;
    // An entry that is missing or practically zero falls back to 1.2.
    s->params.line_spacing =
        dim2_lookup_real(model, ident, "UPACLN  ", "interline spacing", &spacing) && std::fabs(spacing) > 1e-5
            ? spacing
            : 1.2;
    s->params.colour = colour;
    s->params.text_density = 0;
    s->params.text_width = info.thickness;
}

// Appends p to a counted pointer list; false when it cannot grow.
template <class T>
bool append(T ***list, int *count, T *p)
{
    // List and count change only after the growth has succeeded. On false the caller still owns p
    // and has to free it.
    auto *grown = static_cast<T **>(gco_realloc(*list, sizeof(T *) * static_cast<size_t>(*count + 1)));
    if (!grown) return false;
    *list = grown;
    grown[(*count)++] = p;
    return true;
}

}  // namespace

void dr_cat_dim_texts_v4(int model, int ident, int ntexts, int nframes, Gco_dimension2 *d, Gco_data *gco_data,
                         int colour)
{
    (void)gco_data;
    // These live outside the loop because a text that joins an existing block computes no
    // justification; its debug lines then repeat the codes of the last new block. line_count
    // likewise keeps its value for kinds that never ask util_dim_text_lines.
    int line_count = 1, horizontal = 0, vertical = 0;
    // Text numbers start at 1. A text that fails is skipped with a warning, and the remaining
    // texts are still read.
    for (int i = 1; i <= ntexts; ++i) {
        Dim2_text_info info;
        int status = 0;
        util_dim_text_info(&model, &ident, &i, &info, &status);
        if (status != 0) {
            cat_progress_direct("Warning: reading annotation text %d information\n", i);
            continue;
        }
        // Colour 0 means the text has none of its own and takes the annotation's colour. Any other
        // code is converted in place through the model.
        int text_colour = info.colour;
        if (text_colour != 0) cat_colour_to_rgb(model, &text_colour);
        else text_colour = colour;
        const Kind_types types = kind_types(info.kind);
        const int T = types.main, D = types.dual;
        // A block made here stays outside d->text until its first sub-text is in it, so that no
        // empty block is left behind when a later step fails.
        Gco_char_block2 *main = find_block(d, T);
        const bool main_new = !main;
        if (main_new) {
            main = create_gco_char_block2(0);
            if (!main) cat_progress_direct("Warning: mallocing memory for text\n");
        }
        Gco_char_block2 *dual = nullptr;
        bool dual_new = false;
        if (D > 0) {
            dual = find_block(d, D);
            dual_new = !dual;
            if (dual_new) {
                dual = create_gco_char_block2(0);
                if (!dual) cat_progress_direct("Warning: mallocing memory for dual text\n");
            }
        }
        // Frees only the blocks made for this text. Blocks that were found belong to d and may
        // already hold the sub-texts of earlier texts.
        auto release_new = [&]() {
            if (main_new && main) free_gco_char_block2(&main);
            if (dual_new && dual) free_gco_char_block2(&dual);
        };
        if (!main || (D > 0 && !dual)) {
            release_new();
            continue;
        }
        if (main_new) {
            // The type goes in before the justification, which reads it to decide whether the
            // writing rule applies.
            main->text_type = T;
            util_dim_text_justification(model, ident, main, info.size, info.flags, &horizontal, &vertical);
            set_orientation(model, ident, main);
        }
        // The debug lines give the anchor codes of the newest block, a new
        // dual block's too.
        if (dual_new) {
            dual->text_type = D;
            util_dim_text_justification(model, ident, dual, info.size, info.flags, &horizontal, &vertical);
        }
        Gco_dim2_subtext *s = create_dimension2_stxt(0);
        if (!s) {
            cat_progress_direct("Warning: allocating sub text structure\n");
            release_new();
            continue;
        }
        const int n = info.n;
        // util_dim_text_lines receives the characters without a count, so the text has to be
        // terminated.
        info.characters[n] = '\0';
        s->nline = 0;
        // Must run before fill_params, which copies the font name trimmed here. The result is not
        // tested: a text whose characters could not be stored still gets its font, size and
        // origin.
        fill_string(s, info, n);
        fill_params(model, ident, s, info, n, text_colour);
        if (cat_debug_level == 10) debug_placement(info, s, horizontal, vertical);
        s->frame = util_dim_frame(model, ident, nframes, i, d, colour);

        Gco_char_block2 *chosen = main;
        bool chosen_new = main_new;
        // The main type is tried first, and only an answer other than 1 leads to a second try with
        // the dual type. A text of kind 6 is asked as 11 and then as 21; if neither answers 1, it
        // stays in the main block.
        if (D >= 0) {
            const int found = util_dim_text_lines(model, ident, T, info.characters, s, &line_count, colour);
            if (found != 1 && D != 0 &&
                util_dim_text_lines(model, ident, D, info.characters, s, &line_count, colour) == 1) {
                chosen = dual;
                chosen_new = dual_new;
            }
        }
        // The block not taken goes when it was made for this text.
        if (chosen == main && dual_new) free_gco_char_block2(&dual);
        // chosen is never null here, so this cannot match for a text that has no dual block.
        if (chosen == dual && main_new) free_gco_char_block2(&main);

        if (!append(&chosen->stxt, &chosen->nstxt, s)) {
            cat_progress_direct("Warning: allocating sub text pointers\n");
            // The sub-text is in no list yet and must be freed on its own; a found block stays in
            // d unchanged.
            free_dimension2_stxt(&s);
            if (chosen_new) free_gco_char_block2(&chosen);
            continue;
        }
        chosen->nlines = line_count;
        // A found block is already in d->text, and appending it again would list it twice.
        if (!chosen_new) continue;
        if (!append(&d->text, &d->ntext, chosen)) {
            cat_progress_direct("Warning: allocating text pointers\n");
            // The sub-text already hangs on this block, so it is not freed separately.
            free_gco_char_block2(&chosen);
            continue;
        }
        // The block's own frame is requested with -1 in place of a text number, once, when the
        // block joins d.
        chosen->frame = util_dim_frame(model, ident, nframes, -1, d, colour);
        // Types 2 and 3 come from text kinds 2 to 5. The first block of either type switches on
        // the tolerance display of the first value.
        if (d->appearance && d->appearance->first_value && (chosen->text_type == 2 || chosen->text_type == 3))
            d->appearance->first_value->tolerance_show = 'y';
    }
    if (!translator_options.pt_assoc) return;
    // With pt_assoc set, every block that has sub-texts takes over the origin of its first one.
    // This waits until all texts are read and also covers blocks that d held before the call.
    for (int k = 0; k < d->ntext; ++k) {
        Gco_char_block2 *b = d->text[k];
        if (b && b->nstxt > 0 && b->stxt[0]) {
            b->origin.x = b->stxt[0]->origin.x;
            b->origin.y = b->stxt[0]->origin.y;
        }
    }
}
