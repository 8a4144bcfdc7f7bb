// The text entity's record (also the text members of dimensions): lines of
// character codes with origin, parameters, orientation and font.
#include "gco/gco.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

// Creates, copies and frees text records, each owning an array of lines whose character codes are
// allocated separately. Creation fills the header and, in mode 500, records the line count; the
// lines themselves are attached afterwards. Copying therefore creates a header first, then adds
// orientation and lines. Freeing walks nlines entries, so that count must match the attached
// array.
static void set_font_name(Gco_char_block *t, const char *name)
{
    // The record holds 19 characters and the NUL; a longer name is cut.
    std::memset(t->font_name, 0, sizeof t->font_name);
    if (name) std::strncpy(t->font_name, name, sizeof t->font_name - 1);
}

Gco_char_block *create_text(int mode, ...)
{
    Gco_char_block *t = gco_new_structure<Gco_char_block>(GCO_TEXT, "create_text");
    if (!t) return nullptr;
    short m = static_cast<short>(mode);
    if (m == 0) return t;
    if (m == -1) {
        // The values are matched to members by position, so reordering Gco_text_params would
        // change these defaults.
        t->params = Gco_text_params{'l', 'b', '\0', 'n', 4.0, 1.0, 0.0, 2.5, 0.0, 1.5, 0.0};
        for (int i = 0; i < 3; ++i) t->orient[i][i] = 1.0;
        return t;
    }
    if (m != 500) {
        print_gco_error(GCO_ERR_BAD_CREATE, "create_text");
        return t;
    }
    va_list ap;
    va_start(ap, mode);
    // Only the count is stored here; string is left for the caller to attach with this many lines.
    t->nlines = va_arg(ap, int);
    t->origin.x = va_arg(ap, double);
    t->origin.y = va_arg(ap, double);
    t->origin.z = va_arg(ap, double);
    Gco_text_params &p = t->params;
    // A char is promoted to int in a variable argument list, so these four must be read as int and
    // narrowed.
    p.justification = static_cast<char>(va_arg(ap, int));
    p.vjustification = static_cast<char>(va_arg(ap, int));
    p.proportional = static_cast<char>(va_arg(ap, int));
    p.mirror = static_cast<char>(va_arg(ap, int));
    p.height = va_arg(ap, double);
    p.thickness = va_arg(ap, double);
    p.slant = va_arg(ap, double);
    p.width = va_arg(ap, double);
    p.base_angle = va_arg(ap, double);
    p.line_spacing = va_arg(ap, double);
    p.inter_char_spacing = va_arg(ap, double);
    t->font_id = va_arg(ap, int);
    set_font_name(t, va_arg(ap, const char *));
    va_end(ap);
    // Orientation is not among the arguments, so the diagonal starts at 1.0 and a caller wanting
    // another one sets it afterwards.
    for (int i = 0; i < 3; ++i) t->orient[i][i] = 1.0;
    return t;
}

// Releases the lines of a text (nlines records, when attached) and nulls them.
static void free_text_lines(Gco_char_block *t)
{
    // Testing string in the loop condition lets a record with a positive nlines but no attached
    // lines pass.
    for (int i = 0; t->string && i < t->nlines; ++i) std::free(t->string[i].gco_chars);
    std::free(t->string);
    t->string = nullptr;
}

Gco_char_block *copy_text(Gco_char_block **text)
{
    if (check_gco_structure(GCO_TEXT, text) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_text");
        return nullptr;
    }
    const Gco_char_block *s = *text;
    const Gco_text_params &p = s->params;
    // The source's name is passed bounded: a record filled by hand may lack its NUL.
    char font_name[GCO_FONT_NAME_SIZE];
    std::memcpy(font_name, s->font_name, sizeof font_name);
    font_name[sizeof font_name - 1] = '\0';
    Gco_char_block *copy = create_text(500, s->nlines, s->origin.x, s->origin.y, s->origin.z,
                                       static_cast<int>(p.justification), static_cast<int>(p.vjustification),
                                       static_cast<int>(p.proportional), static_cast<int>(p.mirror), p.height,
                                       p.thickness, p.slant, p.width, p.base_angle, p.line_spacing,
                                       p.inter_char_spacing, s->font_id, static_cast<const char *>(font_name));
    if (!copy) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_text");
        return nullptr;
    }
    // Replaces the default orientation that mode 500 has just set.
    std::memcpy(copy->orient, s->orient, sizeof copy->orient);
    // A record made in mode 500 whose lines were never attached has none to copy.
    if (s->nlines <= 0 || !s->string) return copy;
    // The array starts zeroed so that lines skipped or not yet reached hold null, which the
    // cleanup below depends on.
    copy->string = static_cast<Gco_text_string *>(gco_calloc(s->nlines, sizeof(Gco_text_string)));
    bool failed = !copy->string;
    for (int i = 0; !failed && i < s->nlines; ++i) {
        const Gco_text_string &line = s->string[i];
        // An empty line keeps its slot, so later lines stay at the same index as in the source.
        if (line.nchars <= 0 || !line.gco_chars) continue;
        copy->string[i].gco_chars = static_cast<int *>(gco_malloc(sizeof(int) * line.nchars));
        if (!copy->string[i].gco_chars) {
            failed = true;
            break;
        }
        std::memcpy(copy->string[i].gco_chars, line.gco_chars, sizeof(int) * line.nchars);
        copy->string[i].nchars = line.nchars;
    }
    if (failed) {
        print_gco_error(GCO_ERR_MALLOC, "copy_text");
        free_text(&copy);
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_text");
        return nullptr;
    }
    return copy;
}

void free_text(Gco_char_block **text)
{
    if (!text || !*text) return;
    free_text_lines(*text);
    std::free(*text);
    *text = nullptr;
}
