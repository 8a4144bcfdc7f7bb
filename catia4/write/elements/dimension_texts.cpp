// Dimension arrows and texts: the arrow element between two draw points,
// the text elements of a dimension2's text blocks in runs of one graphism
// each, with their frames and scores, and the line density mapping that
// the dimension, symbol and text writers share.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_drawings.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/driver/tgid_map.h"
#include "catia4/write/elements/drawing_elements.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/model_records.h"
#include "catia4/write/records/draw/draw_texts.h"
#include "catia4/write/records/draw/symbol_records.h"
#include "catia4/write/records/elements/draw_point_records.h"
#include "catia4/write/write_options.h"
#include "gco/annotation.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

namespace {

// A run stores at most this many characters. add_char ignores the rest, so the chars array of
// Text_run needs no other bound.
constexpr int RUN_LIMIT = 132;
constexpr int FONT_KIND_GRAPHISM = 6;

// These three graphisms are treated apart in two places: next_text_run gives their letters 'b' to
// 'z' a wider step, and write_dimension_texts lowers their height to three quarters inside a
// frame.
bool wide_font(const char *graphism)
{
    return strcmp(graphism, "CHR_DSFT") == 0 || strcmp(graphism, "CHR_DSIS") == 0 ||
           strcmp(graphism, "CHR_DSES") == 0;
}

// The prefix depends on the first letter alone: DSFT becomes CHR_DSFT, while a name starting with
// anything but D or K gets NLS_. The result is cut to the size given.
void graphism_of(const char *font, char *out, size_t size)
{
    snprintf(out, size, "%s%s", font[0] == 'D' || font[0] == 'K' ? "CHR_" : "NLS_", font);
}

// The fonts of the graphism kind, read once per dimension.
struct Font_list {
    // Filled by list_fonts_of_kind, which hands over both arrays. They are released when the list
    // leaves scope, and a count of zero or less means there is nothing to free.
    Text_fonts fonts{0, nullptr, nullptr};
    ~Font_list()
    {
        if (fonts.count > 0) free_font_list(fonts.count, fonts.numbers, fonts.names);
    }
};

// A full run takes no more characters, but its advance still grows. The loops in next_text_run
// therefore end on the length of the text, not on the room left in the run.
void add_char(Text_run &run, int code, double step)
{
    if (run.n < RUN_LIMIT) run.chars[run.n++] = char(code);
    run.advance += step;
}

}  // namespace

// Takes the next stretch of a sub-text that one font can show, starting at *at, and moves *at past
// it. The caller repeats until *at reaches the character count. Each call on remaining text
// consumes at least one character, because a font is chosen only if it has the first one and the
// fallback takes everything, so the caller's loop ends.
void next_text_run(const Text_fonts &fonts, const Gco_dim2_subtext *st, int *at, Text_run &run)
{
    run.n = 0;
    run.advance = 0.0;
    run.graphism[0] = '\0';
    const Gco_dim2_subtext_params &p = st->params;
    const double step = p.width * p.inter_char_spacing;
    // A missing string or a negative length counts as empty, so codes is never read in that case.
    const int count = st->string && st->string->gco_chars ? std::max(0, st->string->nchars) : 0;
    const int *codes = count > 0 ? st->string->gco_chars : nullptr;
    // The name must be exactly KANJ, hence the test of the fifth character. Such text skips the
    // font lookup and keeps its codes as they are. The test comes before the one for empty text,
    // so an empty KANJ sub-text yields just the two closing blanks.
    if (strncmp(p.font_name, "KANJ", 4) == 0 && p.font_name[4] == '\0') {
        snprintf(run.graphism, sizeof run.graphism, "CHR_KANJ");
        for (; *at < count; ++*at) add_char(run, codes[*at], step);
        // The closing blanks have a step of zero: they are stored in the run but do not move the
        // text that follows.
        add_char(run, ' ', 0.0);
        add_char(run, ' ', 0.0);
        return;
    }
    if (*at >= count) {
        // An empty sub-text is written as one blank.
        snprintf(run.graphism, sizeof run.graphism, "CHR_DSFT");
        add_char(run, ' ', 0.0);
        return;
    }
    const int first = *at;
    for (int f = 0; f < fonts.count; ++f) {
        int position = 0;
        // The first font in list order that has the first character wins, even if a later font
        // could take a longer stretch.
        if (find_font_char_index(FONT_KIND_GRAPHISM, &position, fonts.numbers[f], fonts.names[f], codes[first]) != 0)
            continue;
        graphism_of(fonts.names[f], run.graphism, sizeof run.graphism);
        const bool wide = wide_font(run.graphism);
        // If a font has the first two of three characters, the run ends with *at two further on.
        // The next call then searches the whole list again for the third.
        while (*at < count) {
            const int c = codes[*at];
            if (find_font_char_index(FONT_KIND_GRAPHISM, &position, fonts.numbers[f], fonts.names[f], c) != 0) break;
            // The run stores the character's place in the font, not its code, while the wide step
            // is judged by the code. With a step of 2, a 'm' in a wide font advances 2.5 and an
            // 'A' advances 2.
            add_char(run, position, (wide && c >= 'b' && c <= 'z' ? 1.25 : 1.0) * step);
            ++*at;
        }
        return;
    }
    // No font of the list takes the rest: it goes through DSUS as one run.
    if (catia_write_options.debug_level == 20) print_progress_warn("Warning unable to map text\n");
    snprintf(run.graphism, sizeof run.graphism, "CHR_DSFT");
    while (*at < count) {
        const int c = codes[*at];
        int position = 0;
        // A character that DSUS lacks as well keeps its own code, so nothing is left out of the
        // run for want of a mapping.
        add_char(run, find_font_char_index(FONT_KIND_GRAPHISM, &position, 0, "DSUS", c) == 0 ? position : c, step);
        ++*at;
    }
}

namespace {

// Sets thickness, line type and colour one after the other. Each has its own error value, so a
// failure is reported under the name in what and the remaining settings are still tried.
void style_line(int model, int element, int density, double width, int font, int colour, const char *what)
{
    // A 2D line element's records keep the thickness code in the index
    // record's flag word and have no place for a width: only the figures of
    // a symbol and a text's dependent graphism carry one.
    double w = width;
    const int code = map_line_density(density, &w);
    int error = 0;
    set_element_thickness(model, element, code, &error);
    if (error != 0) print_progress_error("Error %d failed to modify %s thickness\n", error, what);
    error = 0;
    set_element_line_type(model, element, map_line_font(font), &error);
    if (error != 0) print_progress_error("Error %d failed to modify %s style\n", error, what);
    error = 0;
    set_element_colour(model, element, colour, &error);
    if (error != 0) print_progress_error("Error %d failed to modify %s colour\n", error, what);
}

// Zeroes the caller's mark for a graphic of the dimension that a frame or score refers to. A null
// array or an index outside the graphics changes nothing.
void clear_mark(int *marks, int ngraphics, int index)
{
    if (marks && index >= 0 && index < ngraphics) marks[index] = 0;
}

}  // namespace

// Finds the ends of a score line for text at (x, y) running along (cs, sn). The start moves back
// by half the extra character spacing and down by half the extra line spacing, so spacings of 1
// leave it on the text point. At angle 0 with w 2, h 4 and both spacings 1.5, it starts at x -
// 0.5, y - 1.
void text_score_line(double x, double y, double cs, double sn, double w, double h, double s, double l,
                     double length, double d, int type, double a[2], double e[2])
{
    a[0] = x - (0.5 * w * (s - 1) * cs - 0.5 * h * (l - 1) * sn);
    a[1] = y - (0.5 * w * (s - 1) * sn + 0.5 * h * (l - 1) * cs);
    e[0] = a[0] + length * cs;
    e[1] = a[1] + length * sn;
    // Types 1 and 2 lie half and a whole line advance across the text.
    const double f = type == 1 ? 0.5 : type == 2 ? 1.0 : 0.0;
    // Both ends move by the same amount at right angles to the text, so the line keeps its length
    // and direction. With d 6 at angle 0, type 1 raises it by 3 and type 2 by 6.
    a[0] -= f * d * sn;
    a[1] += f * d * cs;
    e[0] -= f * d * sn;
    e[1] += f * d * cs;
}

// Returns the thickness code and sets the matching width. Density 0 leaves *width alone, so the
// caller must put a usable value there first.
int map_line_density(int density, double *width)
{
    switch (density) {
    case 0: return 3;
    case 1: *width = 0.2; return 2;
    case 3: *width = 0.1; return 1;
    default: *width = 0.4; return 3;
    }
}

// Gives the arrow type of a terminator, or 0 for an unknown type. An unlisted sub-type falls back
// to the default of its type. Type 3 and type 4 with sub-type 3 share arrow 9 and differ only in
// size: the former is drawn at a quarter.
int terminator_arrow_type(int type, int sub_type, double *size_factor)
{
    *size_factor = 1.0;
    switch (type) {
    case 1:
        switch (sub_type) {
        case 2: return 1;
        case 3: return 2;
        case 4: return 6;
        default: return 5;
        }
    case 2: case 7: return 12;
    case 3: *size_factor = 0.25; return 9;
    case 4:
        switch (sub_type) {
        case 2: return 7;
        case 3: return 9;
        case 5: return 10;
        default: return 8;
        }
    case 5: return sub_type == 3 ? 4 : 3;
    case 6: return 11;
    default: return 0;
    }
}

double arrow_size_divisor(void)
{
    // A unit factor of zero or less counts as 1, which keeps the division below valid. With the
    // option on, a factor of 2 gives a divisor of 1.5.
    const double u = catia_writer.unit_factor > 0 ? catia_writer.unit_factor : 1.0;
    return catia_write_options.hesk_options ? 3.0 / u : 3.0;
}

// The error is set to failed at the start and cleared only after both records are written, so
// every early return reports failure and leaves *element untouched. Of order, only whether it is
// null matters; its contents are not read.
void write_arrow_element(int model, int first_point, int second_point, double size, int arrow_type,
                         const int *order, int *element, int *error)
{
    (void)model;
    *error = DRAW_RECORD_FAILED;
    double a[2], b[2];
    // With the order given the arrow stands at the second point and points
    // back to the first: a reader puts the terminator at the far end of the
    // arrow, half a turn round, so it comes back where it was.
    const int from = order ? second_point : first_point, to = order ? first_point : second_point;
    if (read_draw_point_coords(from, &a[0], &a[1]) != 0 || read_draw_point_coords(to, &b[0], &b[1]) != 0) return;
    double plane[9], values[5];
    const int bpln = catia_writer.current_view_number;
    if (get_bpln_matrix_catia(bpln, plane) != 0) return;
    if (make_arrow_geometry(plane, b, a, size, values) != 0) return;
    uint8_t *data = nullptr, *index = nullptr;
    int data_size = 0, position = 0;
    // The data record is built first because the index record needs its size.
    if (make_arrow_data_record(values, &data, &data_size) != 0) return;
    if (make_arrow_index_record(&index, data_size, arrow_type, bpln, &position) != 0) {
        free(data);
        return;
    }
    // The index record is appended only once the data record is in its stream, so no index is
    // written for data that failed. Both buffers belong to this function and are freed either way.
    const bool ok = write_data_record(data_stream(), data, data_size) == 0 &&
                    write_index_record(index_stream(), index, 40) == 0;
    free(data);
    free(index);
    if (!ok) return;
    *element = position;
    *error = 0;
}

// Writes each text block as runs of one graphism, each run a text element with its own colour,
// frame and score. The result is 0 in every case: failures are only reported as messages, and a
// text element that cannot be created ends the loops.
int write_dimension_texts(int model, Gco_data *gco_data, int gco_id, int *marks, double scale)
{
    Gco_data &r = gco_data[gco_id];
    auto *dim = static_cast<Gco_dimension2 *>(r.entity);
    if (!dim || !dim->text || dim->ntext < 1) return 0;
    prepare_dimension2_texts(gco_data, gco_id);
    int error = 0;
    set_current_layer(model, drawing_layer(r), &error);
    // A failed layer setting must not stop the texts: the loops below run only while error is 0.
    error = 0;
    Font_list fonts;
    fonts.fonts.count = list_fonts_of_kind(FONT_KIND_GRAPHISM, &fonts.fonts.numbers, &fonts.fonts.names);
    // A failed listing becomes an empty list, so non-empty text outside KANJ takes the DSUS
    // fallback and the destructor frees nothing.
    if (fonts.fonts.count < 0) fonts.fonts.count = 0;
    // This option is global and a mirrored block changes it below. There is no return between here
    // and the line that restores it, and none should be added.
    const int saved_direction = catia_write_options.draw_wr;
    const bool debug = catia_write_options.debug_level == 20;
    int last_text = 0;
    for (int b = 0; b < dim->ntext && error == 0; ++b) {
        Gco_char_block2 *block = dim->text[b];
        if (!block || block->nlines <= 0 || !block->stxt) continue;
        double angle = block->params.base_angle;
        if (block->params.mirror == 'b') {
            catia_write_options.draw_wr = 1;
            angle += PI;
        }
        // The two parts add up to a code from 1 to 9: left and top give 1, centre and middle 5,
        // right and bottom 9. An unknown letter is reported and treated as left or bottom.
        int h = 0, v = 0;
        switch (block->params.justification) {
        case 'l': h = 1; break;
        case 'c': h = 4; break;
        case 'r': h = 7; break;
        default: print_progress_error("Error with Horizontal justification\n"); h = 1;
        }
        switch (block->params.vjustification) {
        case 't': v = 0; break;
        case 'm': v = 1; break;
        case 'b': v = 2; break;
        default: print_progress_error("Error with Vertical justification\n"); v = 2;
        }
        catia_writer.text_justification = h + v;
        const double cs = std::cos(angle), sn = std::sin(angle);
        // x and y are the pen, where the next run on the same line starts. line_x and line_y keep
        // the start of the current line, from which the next line is stepped.
        double x = block->origin.x, y = block->origin.y;
        double line_x = x, line_y = y;
        int previous_line = -1;
        bool first_run = true;
        for (int s = 0; s < block->nstxt && error == 0; ++s) {
            Gco_dim2_subtext *st = block->stxt[s];
            if (!st) continue;
            const Gco_dim2_subtext_params &p = st->params;
            const int count = st->string && st->string->gco_chars ? std::max(0, st->string->nchars) : 0;
            int at = 0;
            // The test comes last so that an empty sub-text still writes its one blank.
            do {
                Text_run run{};
                next_text_run(fonts.fonts, st, &at, run);
                if (debug) print_progress_debug("Using graphism %s\n", run.graphism);
                const bool framed = st->frame != nullptr;
                // The height is reduced before d is taken from it, so the line advance shrinks
                // too.
                double height = p.height * scale;
                if (framed && wide_font(run.graphism)) height *= 0.75;
                // A frame stretches the extra line spacing by half. With height 4 and spacing 1.5,
                // the advance is 7 in a frame and 6 without one.
                const double d = framed ? height * (1.0 + 1.5 * (p.line_spacing - 1.0)) : height * p.line_spacing;
                double px, py;
                if (st->origin_in_use == 1) {
                    px = st->origin.x;
                    py = st->origin.y;
                } else if (first_run) {
                    // The block's origin belongs to its last line, so the first is raised by the
                    // lines below it. Three lines with an advance of 6 at angle 0 start at y + 12,
                    // then y + 6, then y.
                    px = x - d * (block->nlines - 1) * sn;
                    py = y + d * (block->nlines - 1) * cs;
                    line_x = px;
                    line_y = py;
                } else if (st->nline > previous_line && previous_line >= 0) {
                    // A new line starts one advance below the start of the previous line, not
                    // below the pen. Further runs of the same sub-text keep its line number and so
                    // continue at the pen.
                    px = line_x + d * sn;
                    py = line_y - d * cs;
                    line_x = px;
                    line_y = py;
                } else {
                    px = x;
                    py = y;
                }
                first_run = false;
                previous_line = st->nline;
                // The run's font values are what its text element and the
                // amendments of that element read.
                Catia_writer &cw = catia_writer;
                cw.text_font_number = get_font_info(run.graphism, p.font_id, &cw.text_font_kind, &cw.text_height_factor,
                                                    &cw.text_width_factor, &cw.text_font_proportion);
                int text = 0, result = 0;
                // The element takes its angle in degrees, while cs and sn come from radians.
                write_draw_text_element(angle * 180.0 / PI, px, py, run.n, run.chars, &text, &result);
                if (result != 0) {
                    print_progress_error("Error text create failed\n");
                    // The break leaves only the run loop. The error value stops the two outer
                    // loops, and the steps after them still run.
                    error = result;
                    break;
                }
                last_text = text;
                // Every run adds its own element to the map under the same entity, and tg_id keeps
                // what the last addition returned.
                r.tg_id = tgid_map_add(gco_id, text);
                // A sub-text with its own origin leaves the pen alone, so later sub-texts continue
                // where the flow stood before it.
                if (st->origin_in_use != 1) {
                    x = px + run.advance * cs;
                    y = py + run.advance * sn;
                }
                Draw_text_params params{};
                reset_text_params(text, &params, &result);
                if (result != 0) print_progress_error("Error text height mod failed\n");
                if (debug) print_progress_debug("DEBUG Colour = %i\n", p.colour);
                int colour_error = 0;
                set_element_colour(model, text, p.colour, &colour_error);
                if (colour_error != 0) print_progress_error("Error %d failed to set text colour\n", colour_error);
                // Starts as the text's own width, which density 0 keeps; every other density
                // replaces it.
                double line_width = p.text_width;
                (void)map_line_density(p.text_density, &line_width);
                const double w = p.width * scale, ls = p.line_spacing, sp = p.inter_char_spacing;
                int frame_kind = 1;
                if (framed) {
                    const Gco_dim2_frame *f = st->frame;
                    // A frame without graphics of its own is drawn here as four lines, and
                    // frame_kind stays 1. Otherwise its graphics are only unmarked and the kind
                    // becomes 2.
                    if (f->ngraphics < 1) {
                        double c[4][2];
                        // The corners run round the box: start and end of the text's lower edge,
                        // then the same two in reverse order, raised by d. With spacings of 1 the
                        // first corner is the text point itself.
                        c[0][0] = px - (w * (sp - 1) * cs - height * (ls - 1) * sn);
                        c[0][1] = py - (w * (sp - 1) * sn + height * (ls - 1) * cs);
                        c[1][0] = c[0][0] + run.advance * cs;
                        c[1][1] = c[0][1] + run.advance * sn;
                        c[2][0] = c[1][0] - d * sn;
                        c[2][1] = c[1][1] + d * cs;
                        c[3][0] = c[0][0] - d * sn;
                        c[3][1] = c[0][1] + d * cs;
                        for (int k = 0; k < 4; ++k) {
                            int line = 0, e = 0;
                            // The modulo joins the last corner back to the first. A side that
                            // fails is skipped without a style, and the others are still drawn.
                            write_2d_line_element(model, c[k], 1, c[(k + 1) % 4], 1, &line, &e);
                            if (e == 0) style_line(model, line, f->line_density, f->line_width, f->line_font, f->colour,
                                                   "frame");
                        }
                    } else {
                        frame_kind = 2;
                        for (int k = 0; k < f->ngraphics && f->graphics; ++k)
                            clear_mark(marks, dim->ngraphics, f->graphics[k]);
                    }
                }
                // 1 stands for no score, and a score of type t gives t + 2, so type 0 becomes 2.
                // Empty text gets no score.
                int score_kind = 1;
                if (count > 0 && st->score && st->score->type != -1) {
                    const Gco_dim2_score *sc = st->score;
                    score_kind = sc->type + 2;
                    // A negative index means the score has no graphic of its own, so a line is
                    // drawn for it.
                    if (sc->graphics < 0) {
                        double a[2], e[2];
                        text_score_line(px, py, cs, sn, w, height, sp, ls, run.advance, d, sc->type, a, e);
                        int line = 0, le = 0;
                        write_2d_line_element(model, a, 1, e, 1, &line, &le);
                        if (le == 0)
                            style_line(model, line, sc->line_density, sc->line_width, sc->line_font, sc->colour,
                                       "score");
                    } else {
                        clear_mark(marks, dim->ngraphics, sc->graphics);
                    }
                }
                // The draw text records hold no frame or score kind, colour
                // or line width of the dependent graphism: its amendment
                // rewrites the height and width ratios, the second one the
                // height and the font number.
                snprintf(params.graphism, sizeof params.graphism, "%.15s", run.graphism);
                params.frame = frame_kind;
                params.score = score_kind;
                params.colour = p.colour;
                params.line_width = line_width;
                params.height = height;
                params.width = w;
                params.slant = p.slant;
                params.spacing = sp;
                amend_text_font_ratios(text, params.height, params.width, params.slant, params.spacing, &result);
                if (result != 0) print_progress_error("Error Dependant graphism text amend failed\n");
                amend_text_height_and_font(text, run.graphism, params.height, &result);
                if (result != 0) print_progress_error("Error text amend failed\n");
            } while (at < count && error == 0);
        }
        if (last_text > 0 && r.header && r.header->visible == 'n') {
            int e = 0;
            set_element_show(model, last_text, 0, &e);
            if (e != 0) print_progress_warn("Warning failed to noshow entity\n");
        }
    }
    // Reached after a failed text as well, so the setting of a mirrored block does not outlast
    // this dimension.
    catia_write_options.draw_wr = saved_direction;
    return 0;
}
