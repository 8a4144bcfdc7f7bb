// Dimension (type 11) and dimension2 (type 37) entities: the release of the
// older dimension, the creation of dimension2 records, text blocks and
// sub-texts, the deep copy of a dimension2 with every part it owns, and its
// release. The graphic element copy is shared with the cross hatch.
#include "gco/gco.h"
#include "gco/record_copy.h"
#include "runtime/progress.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Builds, duplicates and destroys trees of heap records for two kinds of dimension, and lets a
// caller visit the colours held in a dimension2. Creation takes a mode that decides which fields
// and sub-records are filled in. Copying borrows the source's pointers and counts, then replaces
// each pointer with a duplicate that the new record owns; release walks the same pointers from the
// leaves up to the record. The count kept beside each list drives both copy and release, so the
// two must change together. Null list entries are passed over by the copy, release and colour
// walks.
static const char *const create_name = "create_dimension2";
static const char *const copy_name = "copy_dimension2";

// ---- small releases ---------------------------------------------------------------------------------

// Releases each of the n records of a pointer list and the list; null entries
// are skipped.
template <class T>
static void free_pointer_list(T **&list, int n, void (*release)(T *))
{
    // A null list ends the call whatever n says, so a half-built record whose count was stored
    // before its array existed can still be released here.
    if (!list) return;
    for (int i = 0; i < n; ++i)
        if (list[i]) release(list[i]);
    std::free(list);
    // The list is taken by reference, so this clears the caller's own variable or field and a
    // second release through it does nothing.
    list = nullptr;
}

// Gives std::free the typed signature that free_pointer_list expects, for records that are
// released with a single free.
template <class T>
static void release_plain(T *p)
{
    std::free(p);
}

// Text blocks and sub-texts both own a frame of this type, so both release paths come through
// here. The graphics list has to go first, because its only pointer lies inside the frame.
static void free_frame(Gco_dim2_frame *&frame)
{
    if (!frame) return;
    std::free(frame->graphics);
    std::free(frame);
    frame = nullptr;
}

// Expects a non-null sub-text, which its callers check. The string may be null; when it is
// present, its characters are a separate allocation and are freed before the string record that
// points to them.
static void release_subtext(Gco_dim2_subtext *s)
{
    if (s->string) {
        std::free(s->string->gco_chars);
        std::free(s->string);
    }
    free_frame(s->frame);
    std::free(s->score);
    std::free(s);
}

// free_gco_char_block2 takes the address of a pointer and clears it. A local pointer is handed
// over here, so the list slot keeps its old value until free_pointer_list frees the whole array.
static void release_char_block2(Gco_char_block2 *b)
{
    Gco_char_block2 *p = b;
    free_gco_char_block2(&p);
}

// Accepts a null address as well as a null record. The terminal symbol list is an array of
// integers, so one free releases it; no symbol record is reached through it.
void free_dim_graphic(Gco_dim_graphic **graphic)
{
    if (!graphic || !*graphic) return;
    std::free((*graphic)->term_symbols);
    std::free(*graphic);
    *graphic = nullptr;
}

static void release_graphic(Gco_dim_graphic *g)
{
    free_dim_graphic(&g);
}

static void release_symbol(Gco_dim2_symbol *s)
{
    std::free(s->graphics);
    std::free(s);
}

// Passes the address of its own parameter because free_text works through a pointer to a pointer.
// The list slot itself is not touched.
static void release_text(Gco_char_block *t)
{
    free_text(&t);
}

// ---- type 11 dimension ---------------------------------------------------------------------------------

void free_dimension(Gco_dimension **dimension)
{
    if (!dimension) return;
    Gco_dimension *d = *dimension;
    if (d) {
        std::free(d->value);
        std::free(d->lower_tol_value);
        std::free(d->upper_tol_value);
        // Each value has four text slots in every family: nvals 3 means 12 entries to look at.
        // With nvals of 0 or less no entry is read, yet the arrays themselves are still freed,
        // since allocate_dimension_values makes them at least one element long.
        const int slots = d->nvals > 0 ? 4 * d->nvals : 0;
        // These are copies of the five pointers, so free_pointer_list clears the local array and
        // not the fields of d. That is enough because d itself is freed further down.
        Gco_char_block **families[] = {d->value_text, d->upper_tol_text, d->lower_tol_text,
                                       d->prefix, d->suffix};
        for (Gco_char_block **family : families) free_pointer_list(family, slots, release_text);
        // This array has a fixed number of slots that does not depend on nvals;
        // allocate_dimension_values allocates it with the same constant.
        free_pointer_list(d->text, GCO_DIM_TEXT_SLOTS, release_text);
        free_pointer_list(d->dimline, d->ndimline, release_plain<Gco_dim_line>);
        free_pointer_list(d->extline, d->nextline, release_plain<Gco_dim_line>);
        free_pointer_list(d->dimarc, d->ndimarc, release_plain<Gco_dim_arc>);
        free_pointer_list(d->datum, d->ndatum, release_plain<Gco_dim_datum>);
        std::free(d->appearance);
        std::free(d);
    }
    *dimension = nullptr;
}

// ---- creation --------------------------------------------------------------------------------------------

Gco_dimension2 *create_dimension2(int mode)
{
    Gco_dimension2 *d = gco_new_record<Gco_dimension2>(create_name);
    if (!d) return nullptr;
    d->gco_type = GCO_DIMENSION2;
    // The mode is judged by its low 16 bits: 65536 acts as 0, and 65535 acts as -1.
    const int16_t m = static_cast<int16_t>(mode);
    // A mode outside -2 to 1 is reported, but the caller still gets a record, with nothing but its
    // type set. A non-null result therefore does not prove that the mode was accepted.
    if (m < -2 || m > 1) {
        print_gco_error(GCO_ERR_BAD_CREATE, create_name);
        return d;
    }
    d->associative = 'n';
    // Modes 0 and 1 mark the type as unset with -1, while modes -1 and -2 start it at 0.
    d->dim_type = (m == 0 || m == 1) ? -1 : 0;
    d->sub_type = -1;
    // Modes 0 and -1 end here without an appearance. copy_dimension2 starts from mode 0 and
    // attaches its own appearance, so adding one to that mode would leak it there.
    if (m != 1 && m != -2) return d;

    Gco_dim2_appearance *a = static_cast<Gco_dim2_appearance *>(gco_calloc(1, sizeof *a));
    // The format is tried only once the appearance exists, so the failure branch has just a and d
    // to free; f is null in every case that gets there.
    Gco_dim2_value_format *f =
        a ? static_cast<Gco_dim2_value_format *>(gco_calloc(1, sizeof *f)) : nullptr;
    if (!a || !f) {
        print_gco_error(GCO_ERR_MALLOC, create_name);
        std::free(a);
        std::free(d);
        return nullptr;
    }
    a->first_value = f;
    // Mode 1 blanks the character options with spaces, leaving the caller to fill them in. Mode -2
    // gives usable defaults instead, such as a point as decimal separator and units in MM.
    if (m == 1) {
        f->angular_precision = f->decimal_separator = ' ';
        f->suppress_trailing_zeros = f->tolerance_show = ' ';
    } else {
        a->break_pos = 0.5;
        f->value_show = 1;
        f->angular_precision = 'l';
        f->decimal_separator = '.';
        f->suppress_trailing_zeros = 'y';
        f->tolerance_show = 'n';
        std::strcpy(f->units, "MM");
    }
    d->appearance = a;
    return d;
}

// The record of a text block or sub-text: zeroed, with *known false (after
// GCO_ERR 2) when the mode is not 0, the one mode both have. The mode is a
// 16-bit value, as in every creator of the dimension records. Null after
// GCO_ERR 6.
template <class T>
static T *new_dimension2_part(int mode, bool *known)
{
    // The flag is written even when the allocation fails, so callers never read it uninitialised.
    // They still have to test the pointer before they touch the record.
    T *part = gco_new_record<T>(create_name);
    *known = (static_cast<int16_t>(mode) == 0);
    if (part && !*known) print_gco_error(GCO_ERR_BAD_CREATE, create_name);
    return part;
}

Gco_char_block2 *create_gco_char_block2(int mode)
{
    bool known;
    Gco_char_block2 *b = new_dimension2_part<Gco_char_block2>(mode, &known);
    // With an unknown mode the block is returned without these two defaults, and the error has
    // already been reported by new_dimension2_part.
    if (b && known) {
        b->params.proportional = 'y';
        b->params.mirror = 'n';
    }
    return b;
}

// A sub-text of mode 0 comes with a string record attached, whereas one made with an unknown mode
// has none. That is why release_subtext tests the string before it looks inside.
Gco_dim2_subtext *create_dimension2_stxt(int mode)
{
    bool known;
    Gco_dim2_subtext *s = new_dimension2_part<Gco_dim2_subtext>(mode, &known);
    if (!s || !known) return s;
    s->string = gco_new_record<Gco_text_string>(create_name);
    // Nothing else hangs from the sub-text yet, so a plain free undoes the creation.
    if (!s->string) {
        std::free(s);
        return nullptr;
    }
    return s;
}

void free_dimension2_stxt(Gco_dim2_subtext **subtext)
{
    // release_subtext reads through its argument without a test, so null has to be stopped here.
    if (!subtext || !*subtext) return;
    release_subtext(*subtext);
    *subtext = nullptr;
}

// ---- copy parts ---------------------------------------------------------------------------------------------

// A new record holding the source's fields (the pointers inside still the
// source's, for the caller to replace); reported and null when storage fails.
template <class T>
static T *copy_fields(const T *source, const char *routine)
{
    // The storage need not be zeroed, because the assignment below overwrites every field at once.
    T *copy = static_cast<T *>(gco_malloc(sizeof(T)));
    if (!copy) {
        print_gco_error(GCO_ERR_BAD_OBJECT, routine);
        return nullptr;
    }
    *copy = *source;
    return copy;
}

// Replaces list (n entries) by a copy of its own; when that cannot be had the
// failure is reported and the count becomes 0.
static void own_int_list(int *&list, int &n, const char *routine)
{
    // On entry list still points at the source's array. It must be cleared even when there is
    // nothing to copy, or releasing the copy would free storage that belongs to the source.
    if (n <= 0 || !list) {
        list = nullptr;
        return;
    }
    int *copy = gco_copy_array(list, n);
    // On failure the null result is still stored below, so the copy ends with no list and a count
    // of 0 and never keeps the source's pointer.
    if (!copy) {
        print_gco_error(GCO_ERR_BAD_OBJECT, routine);
        n = 0;
    }
    list = copy;
}

static Gco_dim2_frame *copy_frame(const Gco_dim2_frame *source, const char *routine)
{
    if (!source) return nullptr;
    // If only the graphics list fails to copy, the frame is still returned with an empty list; a
    // null result for a non-null source means the frame record itself could not be allocated.
    Gco_dim2_frame *f = copy_fields(source, routine);
    if (f) own_int_list(f->graphics, f->ngraphics, routine);
    return f;
}

static Gco_dim2_score *copy_score(const Gco_dim2_score *source, const char *routine)
{
    // A score is released with a single free everywhere in these routines, so copying its fields
    // is enough. Giving it an owned pointer would mean changing this copy and both release paths.
    return source ? copy_fields(source, routine) : nullptr;
}

// A string of nchars character codes, or of nchars UTF-8 bytes and a NUL when
// the sub-text's font is GCO_FONT_UTF8: the UTF-8 form is copied by bytes,
// so that a buffer sized for the text is never read past its end.
static Gco_text_string *copy_text_string(const Gco_text_string *source, int font_id)
{
    Gco_text_string *s = static_cast<Gco_text_string *>(gco_calloc(1, sizeof *s));
    if (!s) {
        print_gco_error(GCO_ERR_BAD_OBJECT, copy_name);
        return nullptr;
    }
    // An absent or empty source still yields a string record, with no characters. A null result
    // therefore means only that the record could not be allocated.
    if (!source || source->nchars <= 0 || !source->gco_chars) return s;
    s->nchars = source->nchars;
    if (font_id == GCO_FONT_UTF8) {
        const size_t bytes = static_cast<size_t>(source->nchars);
        // Rounds up to whole ints while leaving room for at least one byte after the text. With
        // 4-byte ints, 5 bytes give (5 + 4) / 4 = 2 ints, or 8 bytes, and 8 bytes give 12 / 4 = 3
        // ints, or 12 bytes.
        s->gco_chars = gco_new_array<int>((static_cast<long long>(bytes) + sizeof(int)) / sizeof(int));
        if (s->gco_chars) std::memcpy(s->gco_chars, source->gco_chars, bytes);
    } else {
        s->gco_chars = gco_copy_array(source->gco_chars, source->nchars);
    }
    // The count goes back to 0 so that it agrees with the null array. The sub-text survives with
    // an empty string.
    if (!s->gco_chars) {
        print_gco_error(GCO_ERR_BAD_OBJECT, copy_name);
        s->nchars = 0;
    }
    return s;
}

static Gco_dim2_subtext *copy_subtext(const Gco_dim2_subtext *source)
{
    // After this the string, frame and score pointers of the copy are still those of the source.
    // All three must be replaced before returning, or two records would free the same storage.
    Gco_dim2_subtext *s = copy_fields(source, copy_name);
    if (!s) return nullptr;
    // The font decides whether nchars counts bytes or whole ints, so the string cannot be copied
    // without the parameters of the sub-text that holds it.
    s->string = copy_text_string(source->string, source->params.font_id);
    // The field copy brings the name over byte for byte, so the last byte is forced to NUL in case
    // the source filled the whole field.
    s->params.font_name[GCO_DIM2_FONT_NAME_SIZE - 1] = '\0';
    s->frame = copy_frame(source->frame, copy_name);
    s->score = copy_score(source->score, copy_name);
    return s;
}

// Replaces list (n entries) by a list of copies made by copy_one; a list that
// cannot be had is reported and the count becomes 0; an element that cannot
// be copied stays null.
template <class T>
static void own_pointer_list(T **&list, int &n, T *(*copy_one)(const T *))
{
    if (n <= 0 || !list) {
        list = nullptr;
        if (n < 0) n = 0;
        return;
    }
    // list refers to the very field being replaced, so the source array has to be remembered
    // before the next line overwrites it.
    T **source = list;
    list = gco_new_array<T *>(n);
    if (!list) {
        print_gco_error(GCO_ERR_BAD_OBJECT, copy_name);
        n = 0;
        return;
    }
    // Entries keep their positions and n is unchanged: if entry 1 of 3 is null, the copy also has
    // three slots with slot 1 null, so an index into the source list fits the copy as well.
    for (int i = 0; i < n; ++i)
        if (source[i]) list[i] = copy_one(source[i]);
}

// Frame, score and sub-texts are replaced in turn, and each sub-text brings its own string, frame
// and score. A failure lower down leaves a gap and does not discard the block.
static Gco_char_block2 *copy_char_block2(const Gco_char_block2 *source)
{
    Gco_char_block2 *b = copy_fields(source, copy_name);
    if (!b) return nullptr;
    b->frame = copy_frame(source->frame, copy_name);
    b->score = copy_score(source->score, copy_name);
    own_pointer_list(b->stxt, b->nstxt, copy_subtext);
    return b;
}

Gco_dim_graphic *copy_dim_graphic(const Gco_dim_graphic *source, const char *routine)
{
    if (!source) return nullptr;
    // Zeroed storage matters here because only the geometry member chosen by sub_type is copied. A
    // sub_type outside the five cases is carried over with its geometry left at zero.
    Gco_dim_graphic *g = static_cast<Gco_dim_graphic *>(gco_calloc(1, sizeof *g));
    if (!g) {
        print_gco_error(GCO_ERR_BAD_OBJECT, routine);
        return nullptr;
    }
    g->type = source->type;
    g->sub_type = source->sub_type;
    switch (source->sub_type) {
    case DIM_GRAPHIC_LINE: g->dim_graphics.dim_line = source->dim_graphics.dim_line; break;
    case DIM_GRAPHIC_ARC: g->dim_graphics.dim_arc = source->dim_graphics.dim_arc; break;
    case DIM_GRAPHIC_CONIC: g->dim_graphics.dim_conic = source->dim_graphics.dim_conic; break;
    case DIM_GRAPHIC_PCURVE: g->dim_graphics.dim_pcurve = source->dim_graphics.dim_pcurve; break;
    case DIM_GRAPHIC_FSOL: g->dim_graphics.dim_fsol = source->dim_graphics.dim_fsol; break;
    default: break;
    }
    g->visible = source->visible;
    g->colour = source->colour;
    g->line_font = source->line_font;
    g->line_density = source->line_density;
    g->line_width = source->line_width;
    g->nsymbols = source->nsymbols;
    // The source's pointer is borrowed only for the next call, which reads it and puts an owned
    // array, or null, in its place.
    g->term_symbols = source->term_symbols;
    own_int_list(g->term_symbols, g->nsymbols, routine);
    return g;
}

// Fixes the routine name so that copy_dim_graphic fits the one-argument callback of
// own_pointer_list.
static Gco_dim_graphic *copy_graphic(const Gco_dim_graphic *source)
{
    return copy_dim_graphic(source, copy_name);
}

static Gco_dim2_symbol *copy_symbol(const Gco_dim2_symbol *source)
{
    Gco_dim2_symbol *s = copy_fields(source, copy_name);
    if (s) own_int_list(s->graphics, s->ngraphics, copy_name);
    return s;
}

static Gco_dim_datum *copy_datum(const Gco_dim_datum *source)
{
    return copy_fields(source, copy_name);
}

static Gco_dim2_value_format *copy_value_format(const Gco_dim2_value_format *source)
{
    if (!source) return nullptr;
    Gco_dim2_value_format *f = copy_fields(source, copy_name);
    // The units text may be filled to its last byte in the source, so the copy is terminated
    // explicitly.
    if (f) f->units[sizeof f->units - 1] = '\0';
    return f;
}

// The value arrays of the copy: all that the copy needs, or none and no values.
static void copy_values(const Gco_dimension2 *s, Gco_dimension2 *c)
{
    // Needs nvals and the appearance of the copy to be in place already, so copy_dimension2 calls
    // it after both.
    if (c->nvals <= 0) return;
    // The dual tolerances are copied only as a pair, and only when the copy has its own dual
    // format. If that format could not be copied, or one of the two arrays is null in the source,
    // both are left out.
    const bool dual = c->appearance && c->appearance->dual_value && s->dual_lower_tol_value &&
                      s->dual_upper_tol_value;
    const double *sources[] = {s->value, s->lower_tol_value, s->upper_tol_value,
                               dual ? s->dual_lower_tol_value : nullptr,
                               dual ? s->dual_upper_tol_value : nullptr};
    double **targets[] = {&c->value, &c->lower_tol_value, &c->upper_tol_value,
                          &c->dual_lower_tol_value, &c->dual_upper_tol_value};
    bool complete = true;
    for (int i = 0; i < 5; ++i) {
        // An array that the source lacks is not a failure; the copy's pointer simply stays null.
        if (!sources[i]) continue;
        *targets[i] = gco_copy_array(sources[i], c->nvals);
        if (!*targets[i]) complete = false;
    }
    if (complete) return;
    print_gco_error(GCO_ERR_BAD_OBJECT, copy_name);
    // One failed array discards them all, so that nvals never promises values that are missing.
    // Targets that were never allocated are null, and freeing null does nothing.
    for (double **t : targets) {
        std::free(*t);
        *t = nullptr;
    }
    c->nvals = 0;
}

// ---- dimension2 copy and free ------------------------------------------------------------------------------

Gco_dimension2 *copy_dimension2(Gco_dimension2 **dimension2)
{
    if (!dimension2 || !*dimension2) return nullptr;
    const Gco_dimension2 *s = *dimension2;
    Gco_dimension2 *c = create_dimension2(0);
    if (!c) {
        print_gco_error(GCO_ERR_BAD_OBJECT, copy_name);
        return nullptr;
    }
    c->dim_type = s->dim_type;
    c->sub_type = s->sub_type;
    c->picture_number = s->picture_number;
    c->nvals = s->nvals;
    c->value_factor = s->value_factor;
    c->dim_angle = s->dim_angle;
    c->proj_angle = s->proj_angle;
    c->associative = s->associative;

    // The two formats are separate allocations, so their pointers are replaced right after the
    // field copy. If the appearance itself cannot be copied, the copy goes on without one.
    if (s->appearance) {
        c->appearance = copy_fields(s->appearance, copy_name);
        if (c->appearance) {
            c->appearance->first_value = copy_value_format(s->appearance->first_value);
            c->appearance->dual_value = copy_value_format(s->appearance->dual_value);
        }
    }
    copy_values(s, c);

    // Count and pointer are borrowed first because own_pointer_list finds its source in the fields
    // it replaces; the three lists below follow the same pattern. Failures in them are reported
    // but do not stop the copy, so a non-null result can lack some parts.
    c->ntext = s->ntext;
    c->text = s->text;
    own_pointer_list(c->text, c->ntext, copy_char_block2);
    c->ngraphics = s->ngraphics;
    c->graphics = s->graphics;
    own_pointer_list(c->graphics, c->ngraphics, copy_graphic);
    c->nsymbols = s->nsymbols;
    c->term_symbols = s->term_symbols;
    own_pointer_list(c->term_symbols, c->nsymbols, copy_symbol);
    c->ndatum = s->ndatum;
    c->datum = s->datum;
    own_pointer_list(c->datum, c->ndatum, copy_datum);
    return c;
}

void free_gco_char_block2(Gco_char_block2 **block)
{
    if (!block) return;
    Gco_char_block2 *b = *block;
    if (b) {
        // The sub-texts go first because the list and its count are stored in the block that is
        // freed last.
        free_pointer_list(b->stxt, b->nstxt, release_subtext);
        free_frame(b->frame);
        std::free(b->score);
        std::free(b);
    }
    *block = nullptr;
}

void free_dimension2(Gco_dimension2 **dimension2)
{
    if (!dimension2) return;
    Gco_dimension2 *d = *dimension2;
    if (d) {
        // The appearance owns its two value formats, so they must be released while the pointers
        // to them can still be read.
        if (d->appearance) {
            std::free(d->appearance->first_value);
            std::free(d->appearance->dual_value);
            std::free(d->appearance);
            d->appearance = nullptr;
        }
        double **values[] = {&d->value, &d->lower_tol_value, &d->upper_tol_value,
                             &d->dual_lower_tol_value, &d->dual_upper_tol_value};
        for (double **v : values) {
            std::free(*v);
            *v = nullptr;
        }
        // Each list is paired with the release that knows what its records own. A record type that
        // gains an owned pointer needs its release here and its copy function changed together.
        free_pointer_list(d->text, d->ntext, release_char_block2);
        free_pointer_list(d->graphics, d->ngraphics, release_graphic);
        free_pointer_list(d->term_symbols, d->nsymbols, release_symbol);
        free_pointer_list(d->datum, d->ndatum, release_plain<Gco_dim_datum>);
        std::free(d);
    }
    *dimension2 = nullptr;
}

// ---- type 11 creation ------------------------------------------------------------------------------------

namespace {

const char *const dimension_create_name = "create_dimension";

// A text field of the appearance; a longer text is cut to the field, with a
// warning, rather than written past it.
void set_dimension_field(char (&field)[8], const char *text, const char *what)
{
    // A null text is taken as an empty one, so the field always ends up terminated.
    const char *t = text ? text : "";
    const size_t n = std::strlen(t);
    if (n >= sizeof field) print_progress_warn("Warning - dimension %s \"%s\" cut to %d characters\n", what, t,
                                               static_cast<int>(sizeof field) - 1);
    // The field holds 7 characters and a NUL: a text of 7 is kept whole, while one of 8 gives a
    // warning and loses its last character.
    const size_t keep = n < sizeof field ? n : sizeof field - 1;
    std::memcpy(field, t, keep);
    field[keep] = '\0';
}

// The three value arrays and the six text arrays of nvals values. false
// after an allocation failure.
bool allocate_dimension_values(Gco_dimension *d, int nvals)
{
    // The count is stored before any array exists. If a later allocation fails, free_dimension
    // meets null arrays, which it skips.
    d->nvals = nvals;
    // A count of 0 or less still gets one-element arrays below, so a null pointer can only mean
    // that storage ran out.
    const size_t n = nvals > 0 ? static_cast<size_t>(nvals) : 0;
    double **values[] = {&d->value, &d->lower_tol_value, &d->upper_tol_value};
    for (double **v : values) {
        *v = static_cast<double *>(gco_calloc(n > 0 ? n : 1, sizeof(double)));
        if (!*v) return false;
    }
    // Each of these families gets four slots per value, the same factor that free_dimension uses
    // when it walks them. Changing one without the other would leak texts or read past the arrays.
    Gco_char_block ***texts[] = {&d->value_text, &d->upper_tol_text, &d->lower_tol_text, &d->prefix, &d->suffix};
    for (Gco_char_block ***t : texts) {
        *t = static_cast<Gco_char_block **>(gco_calloc(4 * n > 0 ? 4 * n : 1, sizeof(Gco_char_block *)));
        if (!*t) return false;
    }
    d->text = static_cast<Gco_char_block **>(gco_calloc(GCO_DIM_TEXT_SLOTS, sizeof(Gco_char_block *)));
    return d->text != nullptr;
}

// count new records made by make; the count is kept, the array null for a
// count of 0 or less. false after an allocation failure.
template <class T>
bool allocate_dimension_records(T **&list, int &stored, int count, void (*make)(T *))
{
    stored = count;
    list = nullptr;
    if (count <= 0) return true;
    list = static_cast<T **>(gco_calloc(static_cast<size_t>(count), sizeof(T *)));
    if (!list) {
        stored = 0;
        return false;
    }
    // If a record fails here, stored keeps the full count and the remaining slots are null from
    // the zeroed array, so free_dimension can release what was built.
    for (int k = 0; k < count; ++k) {
        list[k] = static_cast<T *>(gco_calloc(1, sizeof(T)));
        if (!list[k]) return false;
        make(list[k]);
    }
    return true;
}

void make_dimension_line(Gco_dim_line *l) { l->visible = l->start_arrow = l->end_arrow = 'y'; }
// Extension lines share the record type of dimension lines but start without arrows, which is why
// each has its own initialiser.
void make_extension_line(Gco_dim_line *l)
{
    l->visible = 'y';
    l->start_arrow = l->end_arrow = 'n';
}
void make_dimension_arc(Gco_dim_arc *a) { a->visible = a->start_arrow = a->end_arrow = 'y'; }
// Datum records need no defaults beyond zeroes; this only satisfies the callback that
// allocate_dimension_records calls for each new record.
void make_dimension_datum(Gco_dim_datum *) {}

// Handles a dimension at any stage of building, since its unset pointers are null from the zeroed
// allocation. It returns null so that create_dimension can report, clean up and leave in one
// statement.
Gco_dimension *dimension_malloc_failed(Gco_dimension *d)
{
    print_gco_error(GCO_ERR_MALLOC, dimension_create_name);
    free_dimension(&d);
    return nullptr;
}

}  // namespace

// The trailing arguments depend on the mode: none for 0, a single int count for -1, and the full
// list for GCO_CREATE_DIMENSION. The types must match exactly, because the compiler does not check
// variadic arguments.
Gco_dimension *create_dimension(int mode, ...)
{
    Gco_dimension *d = static_cast<Gco_dimension *>(gco_calloc(1, sizeof(Gco_dimension)));
    if (!d) {
        print_gco_error(GCO_ERR_MALLOC, dimension_create_name);
        return nullptr;
    }
    d->gco_type = GCO_DIMENSION;
    // Allocated before the mode is examined, so every dimension returned has an appearance, even
    // for mode 0 or an unknown mode.
    d->appearance = static_cast<Gco_dim_appearance *>(gco_calloc(1, sizeof(Gco_dim_appearance)));
    if (!d->appearance) return dimension_malloc_failed(d);
    Gco_dim_appearance &a = *d->appearance;
    const int16_t m = static_cast<int16_t>(mode);
    if (m == 0) return d;
    // An unknown mode leaves before any argument is read, as their number and types cannot be
    // known. The caller receives the zeroed record along with the error report.
    if (m != -1 && m != GCO_CREATE_DIMENSION) {
        print_gco_error(GCO_ERR_BAD_CREATE, dimension_create_name);
        return d;
    }
    va_list ap;
    va_start(ap, mode);
    if (m == -1) {
        const int nvals = va_arg(ap, int);
        // The only argument has been read, so the list is closed before the allocation, which may
        // return early.
        va_end(ap);
        d->value_factor = 1.0;
        if (!allocate_dimension_values(d, nvals)) return dimension_malloc_failed(d);
        a.value_show = 'y';
        a.prefix_show = a.suffix_show = a.text_show = 'n';
        a.linear_precision = 1;
        a.toler_precision = 3;
        a.angular_precision = 's';
        a.decimal_separator = '.';
        a.tolerance_show = 'y';
        set_dimension_field(a.tolerance_type, "+-", "tolerance_type");
        a.dual_mode = 'n';
        set_dimension_field(a.first_mode, "MM", "first_mode");
        set_dimension_field(a.second_mode, "IN", "second_mode");
        a.arrow_type = 1;
        a.arrows_in = 'y';
        a.arrow_diam = 1.5;
        a.arrow_length = 5.0;
        d->associative = 'y';
        return d;
    }
    d->value_factor = va_arg(ap, double);
    // The counts wait in locals because the allocation helpers store each one together with its
    // array, once all arguments have been read.
    const int nvals = va_arg(ap, int);
    const int ndimline = va_arg(ap, int);
    const int nextline = va_arg(ap, int);
    const int ndimarc = va_arg(ap, int);
    const int ndatum = va_arg(ap, int);
    d->dim_type = va_arg(ap, int);
    d->sub_type = va_arg(ap, int);
    a.standard = va_arg(ap, int);
    // A char passed through an ellipsis arrives as an int, so it has to be read as int and
    // narrowed afterwards.
    a.value_show = static_cast<char>(va_arg(ap, int));
    a.prefix_show = static_cast<char>(va_arg(ap, int));
    a.suffix_show = static_cast<char>(va_arg(ap, int));
    a.text_show = static_cast<char>(va_arg(ap, int));
    a.linear_precision = va_arg(ap, int);
    a.toler_precision = va_arg(ap, int);
    a.angular_precision = static_cast<char>(va_arg(ap, int));
    a.decimal_separator = static_cast<char>(va_arg(ap, int));
    a.tolerance_show = static_cast<char>(va_arg(ap, int));
    set_dimension_field(a.tolerance_type, va_arg(ap, const char *), "tolerance_type");
    a.dual_mode = static_cast<char>(va_arg(ap, int));
    set_dimension_field(a.first_mode, va_arg(ap, const char *), "first_mode");
    set_dimension_field(a.second_mode, va_arg(ap, const char *), "second_mode");
    a.arrow_type = va_arg(ap, int);
    a.arrows_in = static_cast<char>(va_arg(ap, int));
    a.arrow_diam = va_arg(ap, double);
    a.arrow_length = va_arg(ap, double);
    d->picture_number = va_arg(ap, int);
    d->dim_angle = va_arg(ap, double);
    d->proj_angle = va_arg(ap, double);
    d->associative = static_cast<char>(va_arg(ap, int));
    va_end(ap);
    // The tests stop at the first failure, so later lists stay null with a count of 0 and the
    // clean-up passes over them.
    if (!allocate_dimension_values(d, nvals) ||
        !allocate_dimension_records(d->dimline, d->ndimline, ndimline, make_dimension_line) ||
        !allocate_dimension_records(d->extline, d->nextline, nextline, make_extension_line) ||
        !allocate_dimension_records(d->dimarc, d->ndimarc, ndimarc, make_dimension_arc) ||
        !allocate_dimension_records(d->datum, d->ndatum, ndatum, make_dimension_datum))
        return dimension_malloc_failed(d);
    return d;
}

// The callback gets the address of each colour, so it can change the colour as well as read it.
// The return value is the sum of what the callback returned, so a callback that returns 1 per
// change yields the number of changes. With fills set, a sub-text that has a frame and a score
// causes 4 calls; without it, 3.
int visit_dimension2_colours(Gco_dimension2 *d, bool fills, int (*visit)(int *colour, void *context), void *context)
{
    if (!d) return 0;
    int sum = 0;
    // The list is tested in the loop condition, so a null list with a positive count is passed
    // over; the loops below do the same.
    for (int t = 0; d->text && t < d->ntext; ++t) {
        Gco_char_block2 *block = d->text[t];
        for (int k = 0; block && block->stxt && k < block->nstxt; ++k) {
            Gco_dim2_subtext *s = block->stxt[k];
            if (!s) continue;
            sum += visit(&s->params.colour, context);
            if (s->frame) {
                sum += visit(&s->frame->colour, context);
                if (fills) sum += visit(&s->frame->int_colour, context);
            }
            if (s->score) sum += visit(&s->score->colour, context);
        }
    }
    for (int g = 0; d->graphics && g < d->ngraphics; ++g)
        if (d->graphics[g]) sum += visit(&d->graphics[g]->colour, context);
    for (int k = 0; d->term_symbols && k < d->nsymbols; ++k)
        if (Gco_dim2_symbol *s = d->term_symbols[k]) {
            sum += visit(&s->colour, context);
            if (fills) sum += visit(&s->int_colour, context);
        }
    return sum;
}
