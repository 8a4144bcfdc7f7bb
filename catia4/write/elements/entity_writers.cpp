// The 3D entity writers that stand on the point and line elements, and the
// services every writer and the dispatch share.
#include "catia4/write/elements/entity_writers.h"

#include <initializer_list>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catia4/write/catia_writer.h"
#include "catia4/write/driver/tgid_map.h"
#include "catia4/write/elements/drawing_elements.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/elements/face_writers.h"
#include "catia4/write/records/model_records.h"
#include "catia4/read/cat_model.h"
#include "catia4/write/write_options.h"
#include "gco/attributes.h"
#include "gco/dumps.h"
#include "gco/entities.h"
#include "gco/freeform.h"
#include "geometry/curve_query.h"
#include "geometry/curves.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

// The common tail of a writer: hide the new element of an invisible entity.
void hide_if_invisible(int model, const Gco_data &record, int element, int *status, const char *warning)
{
    // Only a run that has succeeded so far is touched, so an earlier error code reaches the caller
    // unchanged. Only the value 'n' hides; with any other value the element keeps the show state
    // it was written with.
    if (*status != 0 || !record.header || record.header->visible != 'n') return;
    int error = 0;
    set_element_show(model, element, 0, &error);
    if (error != 0) {
        // The element exists by now and stays written; the failed hide becomes the writer's
        // result, and the message is only a warning.
        print_progress_warn("%s", warning);
        *status = error;
    }
}

double distance(const double *a, const double *b)
{
    const double dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// Capitalises the whole text in place, then brings it down to limit in stages, each run only while
// characters are still in excess: trailing blanks, inner blanks, underscores, and last a plain
// cut. With limit 5, "ab c_de" becomes "AB C_DE", loses its blank, then its underscore, and ends
// as "ABCDE". A text within the limit is only capitalised and keeps its blanks.
void shorten_catia_name(char *text, int limit)
{
    int n = int(strlen(text));
    // The programs keep the C locale's character classes, where only a to
    // z have capitals; the test in line spares a library call per letter of
    // every element's name.
    for (int i = 0; i < n; ++i)
        if (text[i] >= 'a' && text[i] <= 'z') text[i] = char(text[i] - 'a' + 'A');
    int excess = n - limit;
    if (excess <= 0) return;
    // Trailing blanks first, never into the part that is kept.
    while (excess > 0 && n > limit && text[n - 1] == ' ') {
        text[--n] = '\0';
        --excess;
    }
    // One pass per character kind; the character shifted into a removed
    // one's place is not looked at again in that pass.
    for (char drop : {' ', '_'}) {
        // Removal runs from the left and stops as soon as the text fits, so later blanks or
        // underscores can survive. Of two neighbours one stays in a pass: "A  B C" with limit 4
        // ends as "A BC".
        for (int i = 0; i < n && excess > 0; ++i) {
            if (text[i] != drop) continue;
            // The count takes in the terminator, so the text stays a valid string after every
            // removal.
            memmove(text + i, text + i + 1, size_t(n - i));
            --n;
            --excess;
        }
    }
    // Reached with excess left only when the text is still longer than limit, so the index lies
    // inside the string.
    if (excess > 0) text[limit] = '\0';
}

void normalise_ditto_name(char *text) { shorten_catia_name(text, 68); }

// Makes the entity's TAG the current tag that the next written element takes for its identifier.
// The length is cleared first and set last, so each early return leaves no tag current instead of
// the previous entity's.
void set_current_tag(Gco_data *gco_data, int index)
{
    catia_writer.tag_length = 0;
    if (!catia_write_options.tag_names) return;
    // A TAG of any length: cut at a size that leaves the shortening its
    // whole excess to work on yet stays within the stack buffer.
    char text[1024];
    if (copy_tag_attribute(gco_data, index, text, sizeof text) != 0 || text[0] == '\0') return;
    // Tested on the name before it is shortened, so an entity is listed even if dropping blanks
    // alone makes its name fit.
    if (strlen(text) > 80) catia_write_state.driver.names_cut.push_back(index);
    shorten_catia_name(text, 80);
    const int n = int(strlen(text));
    if (n == 0) return;
    // Rounds the length up to a multiple of 8, the rest being filled with blanks: 8 characters
    // stay 8, 9 become 16, and the longest, 80, stays 80. The tag buffer therefore needs 81 bytes
    // with the terminator.
    const int filled = ((n - 1) / 8 + 1) * 8;
    memset(catia_writer.tag, ' ', size_t(filled));
    memcpy(catia_writer.tag, text, size_t(n));
    catia_writer.tag[filled] = '\0';
    catia_writer.tag_length = filled;
}

// Reports one written element or its failure. Status 0 with an element number below 1 means
// nothing was written and prints nothing, and neither does a negative status; only codes from 1 up
// give an error line.
void report_entity_write(int model, int gco_id, int he_id, int element, int status, const char *type_word)
{
    // The WRITE line of an element is made only where the progress file
    // takes it: reading the identifier back is most of an element's report,
    // and a run writes one per element. The printer is still called, for
    // the progress bar's first line.
    const bool shown = gco_progress_globals.write_ents && progress_file;
    char source[48] = "";
    const size_t label = strlen(source_id_label);
    // A label that is empty or longer than 19 characters leaves the source part blank; within that
    // range label, blank and number fit the buffer easily.
    if (shown && label >= 1 && label <= 19) snprintf(source, sizeof source, "%s %d", source_id_label, he_id);
    if (status == 0 && element >= 1) {
        char ident[88];
        // The order of the test matters: the identifier is read back only when the line will be
        // shown. Otherwise the call below goes out with the "no ident" wording.
        if (shown && read_element_identifier(model, element, ident, sizeof ident) == 0)
            print_progress_write("gco id %d %s catia id %d ident %s    ent type %s\n", gco_id, source, element, ident,
                                 type_word);
        else
            print_progress_write("gco id %d %s catia id %d no ident    ent type %s\n", gco_id, source, element,
                                 type_word);
    } else if (status >= 1) {
        print_progress_error("Catia write error %d on gco id %d  type %s\n", status, gco_id, type_word);
        if (status == 4 || status == 3004 || status == 4004) print_progress_info("Check file system - disk may be full\n");
    }
}

// Returns -1 without writing when the record lacks its entity or header, which the other writers
// here do as well. The layer is not an argument of the element call, so it has to be made current
// before the element is written.
int wr_point_entity(int model, Gco_data record, int *element)
{
    int status = 0;
    *element = 0;
    const Gco_point *p = static_cast<const Gco_point *>(record.entity);
    if (!p || !record.header) return -1;
    set_current_layer(model, record.header->layer_number, &status);
    const double xyz[3] = {p->x, p->y, p->z};
    write_point_element(model, xyz, element, &status);
    hide_if_invisible(model, record, *element, &status, "Warning failed to noshow point\n");
    return status;
}

int wr_string_entity(int model, Gco_data record, int *element)
{
    int status = 0;
    *element = 0;
    const Gco_string *s = static_cast<const Gco_string *>(record.entity);
    if (!s || !record.header) return -1;
    // A section that cannot make a line or curve is this entity's error,
    // never a read outside its points.
    for (int i = 0; i < s->nsections; ++i)
        if (!s->sections || s->sections[i].npoints < 2 || !s->sections[i].points) {
            print_progress_error("Error - string section %d has %d points\n", i + 1,
                                 s->sections ? int(s->sections[i].npoints) : 0);
            // The whole string is checked before anything is written, so one bad section leaves no
            // partly written string behind.
            return 1;
        }
    set_current_layer(model, record.header->layer_number, &status);
    // The creators fill two slots; only the first, the element itself, is handed back, shown or
    // hidden here.
    int pair[2] = {0, 0};
    status = write_string_elements(model, s, pair);
    *element = pair[0];
    hide_if_invisible(model, record, *element, &status, "Warning failed to noshow string\n");
    return status;
}

// Returns 0 with a terminated identifier free of trailing blanks, or -1 with ident empty if size
// is at least 1. An identifier longer than the buffer is cut to size - 1 characters and still
// counts as read.
int read_element_identifier(int, int element, char *ident, int size)
{
    if (size < 1) return -1;
    ident[0] = '\0';
    // At most 80 characters: the longest tag an identifier carries.
    char text[80];
    int length = 0, error = 0;
    read_element_ident(element, &length, text, int(sizeof text), &error);
    if (error != 0 || length < 1) return -1;
    // Has to come before the trimming below, which compares with the ASCII blank; an EBCDIC blank
    // has another code and would be left on.
    if (catia_writer.mvs) convert_ebcdic_ascii(text, length, 0);
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\0')) --length;
    // An identifier of nothing but blanks or null bytes counts as none.
    if (length < 1) return -1;
    if (length > size - 1) length = size - 1;
    memcpy(ident, text, size_t(length));
    ident[length] = '\0';
    return 0;
}

int wr_curve_entity(int model, Gco_data record, int nurbs, int *element)
{
    int status = 0;
    *element = 0;
    auto *c = static_cast<Gco_pcurve *>(record.entity);
    if (!c || !record.header) return -1;
    set_current_layer(model, record.header->layer_number, &status);
    int pair[2] = {0, 0};
    status = create_catia_curve(model, c, nurbs, pair);
    *element = pair[0];
    hide_if_invisible(model, record, *element, &status, "Warning failed to noshow curve\n");
    return status;
}

// Writes a conic as its own kind of element when its vertex lies within the model size, and as a
// converted curve when it does not. The length test and the choice by type apply only to the first
// way.
int wr_conic_entity(int model, Gco_data record, int *element)
{
    int status = 0;
    *element = 0;
    auto *c = static_cast<Gco_conic *>(record.entity);
    if (!c || !record.header) return -1;
    const double limit = catia_writer.model_size;
    // Each coordinate must lie within plus or minus the model size. A NaN fails the comparison too
    // and so takes the conversion.
    const bool placed = std::fabs(c->vertex.x) <= limit && std::fabs(c->vertex.y) <= limit &&
                        std::fabs(c->vertex.z) <= limit;
    int pair[2] = {0, 0};
    if (!placed) {
        print_progress_warn("Warn: Found conic on invalid plane converting to pcurve\n");
        Gco_pcurve *curve = nullptr;
        if (conic_to_poly_pcurve_order(c, 11, &curve) != 0 || !curve) {
            print_progress_error("Error failed to convert conic to pcurve\n");
            return 1;
        }
        if (catia_write_options.debug_level == 20) {
            print_gco_conic(c);
            print_gco_pcurve(curve);
        }
        // The views' hidden ranges were taken as angles of the conic.
        if (catia_writer.pending_curve_views) adjust_zclip_trims_to_pcurve(c, curve);
        set_current_layer(model, record.header->layer_number, &status);
        status = create_catia_curve(model, curve, 0, pair);
        // The converted curve belongs to this function and is needed only until the creator
        // returns; it is freed whether or not the creator succeeded.
        free_pcurve(&curve);
        *element = pair[0];
        hide_if_invisible(model, record, *element, &status, "Warning failed to noshow curve\n");
        return status;
    }
    const char *kind = c->type == 'a' ? "Arc" : c->type == 'e' ? "Ellipse" : c->type == 'h' ? "Hyperbola"
                     : c->type == 'p' ? "Parabola" : nullptr;
    // An unknown type is passed over, not failed: result 0 with element 0, for which the report
    // prints nothing. It also means that the default case of the switch below can only be a
    // parabola.
    if (!kind) return 0;
    double length = 0.0;
    // The shortest length allowed grows with the model: a model size of 10000 gives 0.1. A conic
    // whose length cannot be computed is turned away here as well.
    if (get_conic_length(c, &length) != 0 || length < 1e-5 * limit) {
        print_progress_warn("Warning - %s length too small - %f\n", kind, length);
        // No curve will be written to use up the pending views, so they are dropped here; pointer
        // and length are reset together so that the next curve does not take over views of this
        // one.
        free(catia_writer.pending_curve_views);
        catia_writer.pending_curve_views = nullptr;
        catia_writer.pending_curve_views_length = 0;
        return ELEMENT_TOO_SMALL;
    }
    set_current_layer(model, record.header->layer_number, &status);
    switch (c->type) {
    case 'a': status = create_catia_arc(model, c, pair); break;
    case 'e': status = create_catia_ellipse(model, c, pair); break;
    case 'h': status = create_catia_hyperbola(model, c, pair); break;
    default: status = create_catia_parabola(model, c, pair); break;
    }
    *element = pair[0];
    char warning[48];
    snprintf(warning, sizeof warning, "Warning failed to noshow %s\n",
             c->type == 'a' ? "arc" : c->type == 'e' ? "ellipse" : c->type == 'h' ? "hyperbola" : "parabola");
    hide_if_invisible(model, record, *element, &status, warning);
    return status;
}

// Writes the first section of a string as separate line elements. Every line but the one ending at
// the last point is reported, coloured and counted here; that last one is only returned in
// element, for the caller to finish. The caller must set written to its starting value, as it is
// only added to.
int wr_string_lines(int model, Gco_data *gco_data, int index, int *element, int *written)
{
    Gco_data &record = gco_data[index];
    *element = 0;
    const Gco_string *s = static_cast<const Gco_string *>(record.entity);
    if (!s || !record.header || s->nsections < 1 || !s->sections || !s->sections[0].points) return -1;
    const Gco_string_section &sec = s->sections[0];
    const double units = translator_options.units > 0 ? translator_options.units : 1.0;
    // The shortest line is 0.001 divided by the units factor, so with a factor of 1 it is 0.001 in
    // model coordinates.
    const double min_length = 0.001 / units;
    int status = 0;
    set_current_layer(model, record.header->layer_number, &status);
    const int last = sec.npoints - 1;
    int start = 0;
    while (start < last) {
        int end = start + 1;
        int pair[2] = {0, 0};
        // The start point stays put while end moves past points too close to it, so the next line
        // bridges them without a gap. With units 1 and points at x = 0, 0.0002, 5 and 9, the
        // second is skipped and the lines run 0 to 5 and 5 to 9.
        for (; end <= last; ++end) {
            const double *a = sec.points + 3 * start, *b = sec.points + 3 * end;
            const double length = distance(a, b);
            if (length < min_length) {
                print_progress_error("Error - line length too small - %f segment %d\n", length, end);
                status = ELEMENT_TOO_SMALL;
                continue;
            }
            // Clears the code left by a skipped point, since a long enough line has now been
            // found.
            status = 0;
            write_line_element(model, a, 0, 0, b, pair, &status);
            // Only the first line of a string carries the use_tag name.
            catia_writer.tag_length = 0;
            break;
        }
        // No remaining point is far enough from the start, so there is no line to finish and the
        // too-small code is the result.
        if (end > last) break;
        hide_if_invisible(model, record, pair[0], &status, "Warning failed to noshow string\n");
        if (end < last) {
            report_entity_write(model, index, record.he_id, pair[0], status, "string");
            if (status == 0 && pair[0] > 0) {
                attach_entity_colour(gco_data, index, model, pair[0]);
                *element = pair[0];
                ++*written;
            }
        } else {
            *element = pair[0];
        }
        start = end;
    }
    return status;
}

// Writes a text that may become several elements, one per line. On return element is the last one
// written, or -1 if there is none; the array from the text writer is freed here on both ways out.
int wr_text_entity(int model, Gco_data *gco_data, int index, int *element)
{
    *element = -1;
    Gco_data &record = gco_data[index];
    if (!record.header || !record.entity) return -1;
    int count = 0;
    int *elements = nullptr;
    int status = wr_txt_catia(model, record, &count, &elements);
    if (count < 1 || status != 0) {
        free(elements);
        return status;
    }
    // Every written line takes the entity's colour and show state and is
    // booked for it; the last one is left to the dispatch. A line left out
    // with its warning has no element.
    int last = -1;
    for (int i = 0; i < count; ++i) {
        if (elements[i] <= 0) continue;
        // Each element is booked only once a later one turns up, which is how the last stays
        // unbooked. For elements 40, 0 and 52, 40 is coloured, 0 is skipped, then 40 is booked and
        // 52 coloured and returned.
        if (last > 0) record.tg_id = tgid_map_add(index, last);
        status = attach_entity_colour(gco_data, index, model, elements[i]);
        hide_if_invisible(model, record, elements[i], &status, "Warning failed to noshow text\n");
        last = elements[i];
    }
    free(elements);
    *element = last;
    return status;
}

// An entity without a usable colour attribute gets colour 0, which clears the element's colour. A
// failure is reported here and returned as -1 instead of the colour code.
int attach_entity_colour(Gco_data *gco_data, int index, int model, int element)
{
    int first = 0, packed = 0, colour = 0;
    if (get_colour_attribute(gco_data, index, &first, &packed) == 0 && first == 1) colour = packed;
    int status = 0;
    set_element_colour(model, element, colour, &status);
    if (status != 0) {
        print_progress_error("Error in attachment of colour %d to entity %d\n", colour, element);
        return -1;
    }
    if (catia_write_options.debug_level == 1) print_progress_info("Colour %d attached to entity %d\n", colour, element);
    return 0;
}

// Searches the entity's attributes of this kind for the first whose value 0 is -1 and value 5 is
// not 0, applies its line type and thickness, and stops. Finding none is not an error.
int apply_ent_vis_attr(int model, int element, Gco_data *gco_data, int index)
{
    int result = 0;
    int position = 0;
    bool found = find_attribute(gco_data, index, ATTR_COLOUR_RECORD, &position) == 0;
    while (found) {
        int values[8];
        int n = 8;
        // Fewer than 8 values would leave the later entries unset. The search goes on after such
        // an attribute, but result keeps 1 even if a later one is applied.
        if (get_int_attribute_values(gco_data, index, position, &n, values) != 0 || n < 8) {
            print_progress_error("Error retrieving ENT_VIS_ATTR for gco entity %d\n", index);
            result = 1;
        } else if (values[0] == -1 && values[5] != 0) {
            int error = 0;
            set_element_line_type(model, element, map_line_font(values[5]), &error);
            if (error != 0) {
                print_progress_error("ERROR failure to modify line style\n");
                result = error;
            }
            // The thickness is tried even when the line type failed; if both fail, the thickness
            // code is the one returned.
            error = 0;
            set_element_thickness(model, element, thickness_width_code(values[6]), &error);
            if (error != 0) {
                print_progress_error("ERROR failure to modify line thickness\n");
                result = error;
            }
            break;
        }
        // The position found last is where the next search carries on, so each attribute is looked
        // at once.
        found = find_next_attribute(gco_data, index, ATTR_COLOUR_RECORD, &position) == 0;
    }
    return result;
}
