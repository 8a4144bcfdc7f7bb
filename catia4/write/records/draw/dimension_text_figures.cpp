// A dimension's texts laid out as text figures of a symbol: each line of
// sub-texts is cut into runs, each run into chunks that one graphism of the
// font map can show; frames and scores become line figures. Counts and
// indices come from the read leg's dimension and are checked before use.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "catia4/write/catia_writer.h"
#include "catia4/write/driver/tgid_map.h"
#include "catia4/write/elements/drawing_elements.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/draw/draw_texts.h"
#include "catia4/write/records/draw/symbol_records.h"
#include "catia4/write/records/encoders/element_records.h"
#include "gco/gco.h"
#include "platform/platform.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

namespace {

// The limit serves twice: sub-texts are joined only up to this many characters, and one text
// figure takes no more than this.
constexpr int RUN_LIMIT = 132;
constexpr int BLANK = 32;
constexpr int GRAPHISM_KIND = 6;
constexpr int TARGET_TEXT = -9999;
// Sub-texts are joined only if their origins differ by less than this in y, so that a raised or
// lowered piece keeps its own position.
constexpr double JOIN_TOLERANCE = 0.1;

// The sub-text's character codes: one int each, or the bytes of UTF-8 text.
int char_at(const Gco_dim2_subtext *t, int k)
{
    // Read as unsigned, so that bytes from 128 up do not become negative codes. The index must be
    // below chars_of, as nothing is checked here.
    if (t->params.font_id == GCO_FONT_UTF8) return reinterpret_cast<const unsigned char *>(t->string->gco_chars)[k];
    return t->string->gco_chars[k];
}

int chars_of(const Gco_dim2_subtext *t)
{
    // A missing sub-text, string or array counts as empty, which lets the callers loop over the
    // characters without tests of their own.
    return t && t->string && t->string->gco_chars && t->string->nchars > 0 ? t->string->nchars : 0;
}

bool wide_lower_case(const char *graphism, int code)
{
    return code >= 98 && code <= 122 &&
           (!strcmp(graphism, "DSFT") || !strcmp(graphism, "DSIS") || !strcmp(graphism, "DSES"));
}

bool same_font(const Gco_dim2_subtext *a, const Gco_dim2_subtext *b)
{
    // The comparison is bounded by the size of the name field, so a name that fills it without a
    // closing zero is not read past its end.
    return a->params.font_id == b->params.font_id &&
           strncmp(a->params.font_name, b->params.font_name, GCO_DIM2_FONT_NAME_SIZE) == 0;
}

// What one call keeps: the dimension, its settings and the graphism list.
struct Layout {
    // Pointers to the caller's data and results sit beside the graphism list, which
    // append_dimension_text_figures fetches and releases. chunks counts the text figures laid out
    // and turns the position sums into means at the end.
    Gco_data *gco_data;
    int id;
    Gco_dimension2 *dim;
    int layer;
    int *flags;
    double scale;
    int override_colour;
    bool concatenate, cumulative, debug;
    int fonts;
    int *numbers;
    char **names;
    int chunks;
    double *mean_x, *mean_y, *size;
    int *body_length;
    uint8_t **body;
};

bool held_by_any(const Layout &l, int code)
{
    // Tells whether a character needs another graphism or has to be replaced, which decides how
    // take_chunk ends a chunk.
    int position = 0;
    for (int g = 0; g < l.fonts; ++g)
        if (find_font_char_index(GRAPHISM_KIND, &position, 0, l.names[g], code) == 0) return true;
    return false;
}

void mark_drawn(const Layout &l, int graphic)
{
    // The indices come from the dimension's own data, so one out of range is ignored, and so is a
    // call without a flag array.
    if (l.flags && graphic >= 0 && graphic < l.dim->ngraphics) l.flags[graphic] = 0;
}

// One line figure of a frame or score; its result.
int line_figure(const Layout &l, const double a[2], const double b[2], const Gco_dim2_frame *frame,
                const Gco_dim2_score *score)
{
    // Exactly one of frame and score is given, and the attributes come from that one. The layout's
    // override colour, when it is not 0, replaces the figure's own.
    const int density = frame ? frame->line_density : score->line_density;
    const int font = frame ? frame->line_font : score->line_font;
    double width = frame ? frame->line_width : score->line_width;
    const int colour = l.override_colour ? l.override_colour : frame ? frame->colour : score->colour;
    // The width is passed by address, as the mapping may change it along with the thickness.
    const int thickness = map_line_density(density, &width);
    int error = 0;
    add_nfig_line(a, 1, b, 1, thickness, map_line_font(font), l.layer, colour, l.body_length, l.body, &error);
    if (error == 0) l.gco_data[l.id].tg_id = tgid_map_add(l.id, TARGET_TEXT);
    return error;
}

// A chunk of the run from m on: its CATIA codes, its width and graphism
// name; m moves to its end. false when the run ends without a chunk.
struct Chunk {
    std::vector<char> text;
    double width;
    char graphism[24];
    bool last;
};

void name_graphism(const char *name, char *out)
{
    // The output holds 24 bytes including the closing zero, and a longer name is cut. DSUS becomes
    // CHR_DSUS, while a name starting with neither D nor K gets NLS_.
    snprintf(out, 24, "%s%s", name[0] == 'D' || name[0] == 'K' ? "CHR_" : "NLS_", name);
}

void take_chunk(const Layout &l, std::vector<int> &run, int *m, double wd, double sp, Chunk *c)
{
    c->text.clear();
    c->width = 0.0;
    c->last = false;
    const int n = int(run.size());
    // g moves on only while the chunk is empty, so the first graphism that holds the first
    // character serves the whole chunk. A later character that it lacks ends the chunk there, and
    // the next call starts again from the first graphism.
    int g = 0, pos = *m, position = 0;
    while (pos < n) {
        if (g < l.fonts && find_font_char_index(GRAPHISM_KIND, &position, 0, l.names[g], run[size_t(pos)]) == 0) {
            c->text.push_back(char(position));
            // The wide factor is tested on the font's code, not on the source character. With
            // width 2 and spacing 1.5 a wide letter adds 3.75 and any other 3.
            c->width += (wide_lower_case(l.names[g], position) ? 1.25 : 1.0) * wd * sp;
            ++pos;
            continue;
        }
        if (c->text.empty()) {
            if (++g < l.fonts) continue;
            break;
        }
        // A blank that no graphism holds would be replaced by itself for
        // ever: the chunk ends before it, as before a character another
        // graphism holds.
        if (run[size_t(pos)] == BLANK || held_by_any(l, run[size_t(pos)])) break;
        // No graphism holds this character, so a blank takes its place in the run itself, and the
        // loop tries the same position again.
        run[size_t(pos)] = BLANK;
    }
    // An empty run also ends here, with no text but a valid graphism name, and the caller then
    // supplies a blank. DSFT stands in when the graphism list is empty.
    if (!c->text.empty() || pos >= n) {
        name_graphism(g < l.fonts ? l.names[g] : "DSFT", c->graphism);
        *m = pos;
        return;
    }
    // No graphism of the list holds the character at which the chunk would
    // start: the rest of the run goes through DSUS as one chunk.
    for (int k = pos; k < n; ++k)
        c->text.push_back(find_font_char_index(GRAPHISM_KIND, &position, 0, "DSUS", run[size_t(k)]) == 0
                              ? char(position)
                              : '*');
    c->width = (n - pos) * wd * sp;
    strcpy(c->graphism, "CHR_DSFT");
    if (l.debug) print_progress_warn("Warning unable to map text\n");
    // Tells the caller's loop that the run is used up.
    c->last = true;
    *m = n;
}

// Lays out one text block; false when a chunk's last figure failed.
bool lay_out_text(Layout &l, Gco_char_block2 *text, int *h_code, int *v_code)
{
    switch (text->params.justification) {
    case 'c': *h_code = 4; break;
    case 'l': *h_code = 1; break;
    case 'r': *h_code = 7; break;
    default: print_progress_error("Error with Horizontal justification\n");
    }
    switch (text->params.vjustification) {
    case 'b': *v_code = 2; break;
    case 'm': *v_code = 1; break;
    case 't': *v_code = 0; break;
    default: print_progress_error("Error with Vertical justification\n");
    }
    // The sum is different for each pair: left and top give 1, centre and middle 5, right and
    // bottom 9.
    catia_writer.text_justification = *h_code + *v_code;
    // px and py are the pen, which moves along the line, while lx and ly keep the start of the
    // current line, from which the next one is stepped.
    double px = text->origin.x, py = text->origin.y, lx = px, ly = py;
    const double c = std::cos(text->params.base_angle), s = std::sin(text->params.base_angle);
    const double angle = text->params.base_angle * 180 / PI;
    bool first = true;
    int previous_line = 0;
    std::vector<int> run;
    Chunk chunk;
    const int n_sub = text->stxt ? text->nstxt : 0;
    for (int k = 0; k < n_sub;) {
        Gco_dim2_subtext *t = text->stxt[k];
        if (!t) {
            ++k;
            continue;
        }
        run.clear();
        const int own = chars_of(t);
        for (int i = 0; i < own; ++i) run.push_back(char_at(t, i));
        int counted = own, next = k + 1;
        if (l.concatenate)
            for (; next < n_sub; ++next) {
                const Gco_dim2_subtext *u = text->stxt[next];
                // Joining stops at the first sub-text that differs in line, font or height of
                // origin, that has a frame or score, or that would exceed the limit: 100
                // characters followed by 40 stay apart. Frames and scores need the extent of their
                // own text, so such pieces are never merged.
                if (!u || u->nline != t->nline || counted + chars_of(u) > RUN_LIMIT || !same_font(t, u) ||
                    text->frame || t->frame || t->score || u->frame || u->score ||
                    std::fabs(t->origin.y - u->origin.y) >= JOIN_TOLERANCE)
                    break;
                // One blank separates the pieces unless either side already has one: AB and CD
                // become AB CD.
                if (chars_of(u) > 0 && !run.empty() && run.back() != BLANK && char_at(u, 0) != BLANK)
                    run.push_back(BLANK);
                for (int i = 0; i < chars_of(u); ++i) run.push_back(char_at(u, i));
                counted += chars_of(u);
            }
        const bool joined = next > k + 1;
        // A joined run takes its sizes, and further down its colour and origin, from its first
        // sub-text.
        const double h = t->params.height, wd = t->params.width, sp = t->params.inter_char_spacing,
                     ls = t->params.line_spacing;
        const bool kanji = strncmp(t->params.font_name, "KANJ", GCO_DIM2_FONT_NAME_SIZE) == 0;
        int m = 0;
        // The body runs at least once, so an empty sub-text still gives a text figure and can
        // carry its frame.
        do {
            // The estimated length of the characters already written: 10 characters of width 2 at
            // spacing 1 give 24. It is used only with an own origin, since otherwise the pen has
            // already moved by the width of each chunk.
            const double offset = m > 0 && l.cumulative ? m * wd * 1.2 * sp : 0.0;
            if (m > 0 && l.cumulative) print_progress_info("INFO : cumulative text adjustment applied\n");
            if (kanji) {
                chunk.text.clear();
                // Kanji text bypasses the font map: the low byte of each code goes out unchanged,
                // and the whole run is one chunk, which ends the loop.
                for (int code : run) chunk.text.push_back(char(code & 0xFF));
                chunk.text.push_back(' ');
                chunk.text.push_back(' ');
                chunk.width = 0.0;
                strcpy(chunk.graphism, "CHR_KANJ");
                m = int(run.size());
            } else {
                take_chunk(l, run, &m, wd, sp, &chunk);
            }
            if (l.debug) print_progress_debug("Using graphism %s\n", chunk.graphism);
            int index = 0, last = 0, found = 0;
            get_next_graphism(0, &index, &last, &found);
            if (chunk.text.empty()) chunk.text.push_back(' ');
            const int n = int(chunk.text.size()) > RUN_LIMIT ? RUN_LIMIT : int(chunk.text.size());
            const bool dsft = !strcmp(chunk.graphism, "CHR_DSFT") || !strcmp(chunk.graphism, "CHR_DSIS") ||
                              !strcmp(chunk.graphism, "CHR_DSES");
            const double fh = h * l.scale * (t->frame && dsft ? 0.75 : 1.0), fw = wd * l.scale;
            // The line pitch. With height 10 and spacing 1.2 a plain line takes 12 and a framed
            // one 13.
            const double q = t->frame ? h * (1 + 1.5 * (ls - 1)) : h * ls;
            const double w = chunk.width;
            if (t->origin_in_use == 1) {
                px = t->origin.x + offset * c;
                py = t->origin.y + offset * s;
                // The origin belongs to the first sub-text alone, so centred and right-justified
                // joined text is shifted for the characters added. With 4 own characters of 10 and
                // width 2, the shift is 10.8 for right and 5.4 for centred text, times the cosine
                // of the angle.
                if (*h_code != 1 && joined && l.concatenate) px += (n - own) * wd * 0.9 * c * (*h_code == 4 ? 0.5 : 1);
            } else if (first) {
                // The block's origin belongs to its last line, so the first line starts higher by
                // the lines that follow: three lines of pitch 12 start 24 above it at angle 0.
                px -= q * (text->nlines - 1) * s;
                py += q * (text->nlines - 1) * c;
                lx = px;
                ly = py;
            } else if (t->nline > previous_line) {
                lx += q * s;
                ly -= q * c;
                px = lx;
                py = ly;
            }
            // Kept before the pen moves on, as the frame and the score are placed from the start
            // of this chunk.
            const double fx = px, fy = py;
            const int colour = l.override_colour ? l.override_colour : t->params.colour;
            const double position[2] = {px, py}, sizes[2] = {fh, fw};
            int result = append_dimension_text(position, angle, n, chunk.text.data(), sizes, colour, chunk.graphism,
                                               t->params.font_id, l.body, l.body_length);
            if (result != 0) print_progress_error("Error text create failed\n");
            else l.gco_data[l.id].tg_id = tgid_map_add(l.id, TARGET_TEXT);
            *l.mean_x += px;
            *l.mean_y += py;
            ++l.chunks;
            // The size only grows, to the largest quarter of width plus pitch: width 30 and pitch
            // 12 give 10.5.
            if ((std::fabs(w) + std::fabs(q)) / 4 > *l.size) *l.size = (std::fabs(w) + std::fabs(q)) / 4;
            if (t->origin_in_use != 1) {
                px += w * c;
                py += w * s;
            }
            first = false;
            if (t->frame && t->frame->ngraphics < 1) {
                // The extra character and line spacing widen the frame to the left and downwards.
                // With width 2, spacing 1.5, height 10 and line spacing 1.2, the first corner lies
                // 1 left of and 2 below the text at angle 0.
                const double a = wd * (sp - 1), b = h * (ls - 1);
                const double c0[2] = {fx - (a * c - b * s), fy - (a * s + b * c)};
                const double c1[2] = {c0[0] + w * c, c0[1] + w * s};
                const double c2[2] = {c1[0] - q * s, c1[1] + q * c}, c3[2] = {c0[0] - q * s, c0[1] + q * c};
                const double *corners[5] = {c0, c1, c2, c3, c0};
                for (int e = 0; e < 4; ++e) result = line_figure(l, corners[e], corners[e + 1], t->frame, nullptr);
            } else if (t->frame) {
                // A frame with graphics of its own is not drawn as lines here; only the flags of
                // those graphics are cleared.
                for (int g = 0; t->frame->graphics && g < t->frame->ngraphics; ++g) mark_drawn(l, t->frame->graphics[g]);
            }
            if (own > 0 && t->score && t->score->type != -1) {
                if (t->score->graphics < 0) {
                    const double a = 0.5 * wd * (sp - 1), b = 0.5 * h * (ls - 1);
                    // How far up the pitch the line lies: type 1 runs through the middle, type 2
                    // along the top, and other types along the bottom.
                    const double o = t->score->type == 1 ? 0.5 : t->score->type == 2 ? 1.0 : 0.0;
                    const double s0[2] = {fx - (a * c - b * s) - o * q * s, fy - (a * s + b * c) + o * q * c};
                    const double s1[2] = {s0[0] + w * c, s0[1] + w * s};
                    result = line_figure(l, s0, s1, nullptr, t->score);
                } else {
                    mark_drawn(l, t->score->graphics);
                }
            }
            previous_line = t->nline;
            if (result != 0) return false;
        } while (m < int(run.size()) && !chunk.last);
        // Skips the sub-texts that were joined into this run.
        k = next;
    }
    return true;
}

}  // namespace

int prepare_dimension2_texts(Gco_data *gco_data, int id)
{
    Gco_data &r = gco_data[id];
    if (!r.header || r.header->entity_type != 37 || !r.entity) return 0;
    Gco_dimension2 *dim = static_cast<Gco_dimension2 *>(r.entity);
    for (int i = 0; dim->text && i < dim->ntext; ++i) {
        Gco_char_block2 *text = dim->text[i];
        if (!text || text->nlines <= 0 || text->nstxt <= 0 || !text->stxt) continue;
        for (int k = 0; k < text->nstxt; ++k) {
            Gco_dim2_subtext *t = text->stxt[k];
            if (!t) continue;
            // Values 2 and 3 are turned into plain flow text, and 3 also moves the sub-text to the
            // next line. As both end up as 0, a second call changes nothing.
            if (t->origin_in_use == 2) {
                t->origin_in_use = 0;
            } else if (t->origin_in_use == 3) {
                t->origin_in_use = 0;
                ++t->nline;
                // The layout finds the height of the first line from nlines, so it has to cover
                // the line just moved to.
                if (text->nlines < t->nline) text->nlines = t->nline;
            }
        }
    }
    return 0;
}

int append_dimension_text_figures(Gco_data *gco_data, int id, int *graphic_flags, double scale, double *mean_x,
                                  double *mean_y, double *size, int *body_length, uint8_t **body)
{
    // Set before the checks, so that a dimension without usable text leaves this value and not
    // that of an earlier one. It equals left and bottom, the codes the layout starts with.
    catia_writer.text_justification = 3;
    Gco_data &r = gco_data[id];
    if (!r.header || r.header->entity_type != 37 || !r.entity) return 0;
    // Must come before the layout, which reads the line numbers and origin settings changed here.
    prepare_dimension2_texts(gco_data, id);
    Layout l{};
    l.gco_data = gco_data;
    l.id = id;
    l.dim = static_cast<Gco_dimension2 *>(r.entity);
    l.layer = r.header->layer_number;
    l.flags = graphic_flags;
    l.scale = scale;
    int first = 0, packed = 0;
    if (get_colour_attribute(gco_data, id, &first, &packed) == 0 && first == 1) l.override_colour = packed;
    // Both are on by default, and the presence of the setting turns them off, whatever its value.
    l.concatenate = !catia_write_env(CW_ENV_KS_DONT_CONCAT_STXT);
    l.cumulative = !catia_write_env(CW_ENV_KS_NO_CUM_WIDTH_CALC);
    l.debug = catia_write_options.debug_level == 20;
    l.fonts = list_fonts_of_kind(GRAPHISM_KIND, &l.numbers, &l.names);
    // A failed listing is treated as an empty list, and the texts then go through the DSUS
    // fallback in take_chunk.
    if (l.fonts < 0) l.fonts = 0;
    l.mean_x = mean_x;
    l.mean_y = mean_y;
    l.size = size;
    l.body_length = body_length;
    l.body = body;
    // The codes of the last valid justification stay in use.
    int h_code = 1, v_code = 2;
    for (int i = 0; l.dim->text && i < l.dim->ntext; ++i) {
        Gco_char_block2 *text = l.dim->text[i];
        if (!text || text->nlines <= 0) continue;
        if (!lay_out_text(l, text, &h_code, &v_code)) break;
    }
    free_font_list(l.fonts, l.numbers, l.names);
    // The layout adds each position to what the caller passed in, so the sums must start at 0 for
    // these to be means. Without any chunk they are left alone, which avoids dividing by zero.
    if (l.chunks > 0) {
        *mean_x /= l.chunks;
        *mean_y /= l.chunks;
    }
    return 0;
}
