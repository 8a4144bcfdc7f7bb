// The text creator: one text element per line of a GCO text, or of the one
// text block of a dimension2, each character turned into the byte that
// stands for it in the CATIA font "DSUS". The lines of a text of several
// lines step down its frame by height times line spacing.
#include <cmath>
#include <cstdlib>

#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/draw/draw_texts.h"
#include "catia4/write/records/elements/element_writers.h"
#include "catia4/write/records/encoders/element_records.h"
#include "catia4/write/records/model_records.h"
#include "gco/annotation.h"
#include "gco/entities.h"
#include "platform/platform.h"
#include "runtime/progress.h"
#include "runtime/utils.h"
#include "platform/math_constants.h"

namespace {

// Characters of one text element; a longer line is cut with a warning.
constexpr int LINE_ROOM = 256;
constexpr int FONT_KIND = 6;
constexpr const char *FONT_NAME = "DSUS";
constexpr int PLAIN_SIZE_VALUE = 2;
constexpr int LARGE_SIZE_VALUE = 60;


// What the creator takes from either kind of text.
struct Text_source {
    double frame[3][3];   // the text's orient, transposed: rows are its axes
    double angle;         // radians
    int nlines;
    double origin[3];     // in the text's own frame
    double height, spacing;
    const Gco_char_block *text;
    const Gco_char_block2 *block;
};

bool text_source(const Gco_data &record, Text_source *t)
{
    *t = Text_source{};
    const double (*orient)[3] = nullptr;
    if (record.header->entity_type == GCO_TEXT) {
        const auto *c = static_cast<const Gco_char_block *>(record.entity);
        t->text = c;
        t->angle = c->params.base_angle;
        t->nlines = c->nlines;
        t->origin[0] = c->origin.x, t->origin[1] = c->origin.y, t->origin[2] = c->origin.z;
        t->height = c->params.height;
        t->spacing = c->params.line_spacing;
        orient = c->orient;
    } else if (record.header->entity_type == GCO_DIMENSION2) {
        const auto *d = static_cast<const Gco_dimension2 *>(record.entity);
        if (d->ntext < 1 || !d->text || !d->text[0]) return false;
        const Gco_char_block2 *b = d->text[0];
        t->block = b;
        t->angle = b->params.base_angle;
        t->nlines = b->nlines;
        t->origin[0] = b->origin.x, t->origin[1] = b->origin.y, t->origin[2] = b->origin.z;
        if (b->nstxt >= 1 && b->stxt && b->stxt[0]) {
            t->height = b->stxt[0]->params.height;
            t->spacing = b->stxt[0]->params.line_spacing;
        }
        orient = b->orient;
    } else {
        return false;
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) t->frame[i][j] = orient[j][i];
    return true;
}

// Row vector times the frame: a point or direction of the text's frame in
// model space.
void to_model(const double frame[3][3], const double in[3], double out[3])
{
    for (int j = 0; j < 3; ++j) out[j] = in[0] * frame[0][j] + in[1] * frame[1][j] + in[2] * frame[2][j];
}

// Appends the font byte of code, or '?' for a code the font lacks.
void put_font_byte(int code, char *line, int *n)
{
    if (*n >= LINE_ROOM) {
        ++*n;   // counted, so that the cut can be reported
        return;
    }
    int position = 0;
    line[(*n)++] = find_font_char_index(FONT_KIND, &position, 0, FONT_NAME, code) == 0 ? char(position) : '?';
}

// The codes of a UTF-8 sub-text: its character array holds nchars bytes,
// so it is read as bytes, one code per encoded character.
void put_utf8_bytes(const Gco_text_string &s, char *line, int *n)
{
    const auto *b = reinterpret_cast<const unsigned char *>(s.gco_chars);
    for (int k = 0; k < s.nchars;) {
        const unsigned lead = b[k++];
        if (lead < 0x80) {
            put_font_byte(int(lead), line, n);
            continue;
        }
        if (lead < 0xC0) continue;   // a stray continuation byte
        const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
        unsigned code = lead & (0x3Fu >> more);
        for (int m = 0; m < more && k < s.nchars && (b[k] & 0xC0) == 0x80; ++m) code = code << 6 | (b[k++] & 0x3F);
        put_font_byte(int(code), line, n);
    }
}

void put_codes(const Gco_text_string &s, char *line, int *n)
{
    for (int k = 0; k < s.nchars; ++k) put_font_byte(s.gco_chars[k], line, n);
}

// The font bytes of line i (count before the cut in *n); false, with the
// stored count in *n, when the line has no character array.
bool line_bytes(const Text_source &t, int i, char *line, int *n)
{
    *n = 0;
    if (t.text) {
        if (!t.text->string) return false;
        if (!t.text->string[i].gco_chars) {
            *n = t.text->string[i].nchars;
            return false;
        }
        if (t.text->string[i].nchars > 0) put_codes(t.text->string[i], line, n);
        return true;
    }
    // A line of a dimension2 text is the run of its sub-texts of that line.
    bool found = false;
    for (int k = 0; t.block->stxt && k < t.block->nstxt; ++k) {
        const Gco_dim2_subtext *s = t.block->stxt[k];
        if (!s || s->nline != i || !s->string || !s->string->gco_chars) continue;
        found = true;
        if (s->string->nchars <= 0) continue;
        if (s->params.font_id == GCO_FONT_UTF8)
            put_utf8_bytes(*s->string, line, n);
        else
            put_codes(*s->string, line, n);
    }
    return found;
}

}  // namespace

int wr_txt_catia(int model, Gco_data record, int *count, int **elements)
{
    *count = 0;
    *elements = nullptr;
    if (!record.header || !record.entity) return -1;
    const bool use_angle = catia_write_env(CW_ENV_KS_CATIAV4_USE_TEXT_ANGLE) != nullptr;
    Text_source t;
    if (!text_source(record, &t) || t.nlines < 1) return 0;
    int status = 0;
    set_current_layer(model, record.header->layer_number, &status);
    *elements = static_cast<int *>(calloc(size_t(t.nlines), sizeof(int)));
    if (!*elements) return ENCODER_NO_DATA_MEMORY;
    *count = t.nlines;

    double origin[3], down[3] = {0, 0, 0};
    to_model(t.frame, t.origin, origin);
    if (t.nlines >= 2) {
        const double local[3] = {std::sin(t.angle), -std::cos(t.angle), 0.0};
        to_model(t.frame, local, down);
        const double norm = std::sqrt(down[0] * down[0] + down[1] * down[1] + down[2] * down[2]);
        for (double &c : down) c = norm > 0 ? c / norm : 0.0;
    }
    // The angle and the frame's first two axes reach the element only with
    // the angle setting; a single line of a dimension2 then keeps its own
    // height and unmapped origin.
    const bool own_size = use_angle && t.block && t.nlines == 1;
    const int size_value = !own_size ? PLAIN_SIZE_VALUE : t.height < 256 ? clamped_int(t.height, -32768, 255) : LARGE_SIZE_VALUE;
    double values[10];
    values[3] = t.angle * 180.0 / PI;
    // The first six entries of the text's own matrix, as it is stored.
    for (int j = 0; j < 3; ++j) values[4 + j] = t.frame[j][0], values[7 + j] = t.frame[j][1];

    status = 0;
    for (int i = 0; i < t.nlines && status == 0; ++i) {
        char line[LINE_ROOM];
        int n = 0;
        const bool present = line_bytes(t, i, line, &n);
        if (!present || n < 1) {
            print_progress_warn("Warning text entity with %d characters%s not created\n", n,
                                present ? "" : " but NULL pointer");
            continue;
        }
        if (n > LINE_ROOM) {
            print_progress_warn("Warning text line %d of entity %d has %d characters - cut to %d\n", i + 1,
                                record.he_id, n, LINE_ROOM);
            n = LINE_ROOM;
        }
        const double step = t.height * t.spacing * i;
        for (int j = 0; j < 3; ++j) values[j] = own_size ? t.origin[j] : origin[j] + down[j] * step;
        write_text_element(&(*elements)[i], n, line, values, size_value, &status);
    }
    return status;
}
