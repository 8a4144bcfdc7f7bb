// The annotation pass of a drawing read: after the element walk, every
// selected annotation element of the workspace that lies on a plane of the
// drawings being read goes to the reader of its kind; the results are put
// in the view realm or carried into the draw realm with their view's scale,
// rotation and translation.
//
// Views and drawings are found through the drawing index that follows the
// block, and the block is grown before every append.
#include "catia4/read/cat_annotations.h"
#include "catia4/read/cat_read_state.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "brep/brep_transform.h"
#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_dim2.h"
#include "catia4/read/cat_drawings.h"
#include "catia4/read/cat_walk_internal.h"
#include "gco/dumps.h"
#include "gco/facetted.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

// Turns annotation elements into gco records and, on request, carries dimensions from view into
// draw coordinates. read_all_ann_gco walks and filters the elements and hands each accepted one to
// read_ann_gco, which picks a reader by element type, labels the new records with their realm and
// gives their slots back when the reader fails. In draw mode move_dim_to_draw fetches the view's
// data into draw_view_transform, and the smaller move helpers read scale, angle (degrees) and
// translation from there. That shared state must therefore be set for the right view before any
// helper is called. The count in block->num_ents is also the next free slot and passes from one
// annotation to the next.
Draw_view_transform &draw_view_transform = cat_read_state.drawings.view_transform;

namespace {

// Room kept in front of one annotation's reader.
constexpr int ANNOTATION_HEADROOM = 4;

// Moves one text in place. The origin takes the full scale, rotation and translation, while the
// angle, in radians, takes only the rotation and its snapping to a readable direction.
void move_text_to_draw(const char *name, int index, Vector *origin, double *angle)
{
    if (cat_debug_level == 4) print_progress_debug("Debug: %s_text[%d]->origin %f, %f ", name, index, origin->x, origin->y);
    Gco_xy p{origin->x, origin->y};
    move_point_to_draw(&p);
    origin->x = p.x;
    origin->y = p.y;
    *angle = move_text_angle_to_draw(*angle);
    if (cat_debug_level == 4) print_progress_continue("Debug: => %f, %f \n", origin->x, origin->y);
}

// Records start .. count - 1 go back to free slots.
void discard_records(Gco_data *gco_data, int start, int count)
{
    // The range is half open: start 40 and count 43 release slots 40, 41 and 42, and equal values
    // release nothing, so a reader that failed before it added a record needs no special case.
    for (int id = start; id < count; ++id) release_gco_slot(gco_data, id);
}

// Besides the message for this element, the global read_errors flag is raised, so the failure
// stays visible after the pass has gone on to the next annotation.
void fail_annotation(int model, int element, int type)
{
    report_cat_ent_error(model, element, type);
    translator_options.read_errors = 1;
}

void debug_dump(Gco_data *record)
{
    if (cat_debug_level != 2 || !record->header || !record->entity) return;
    // The entity type decides the cast: 38 is read as a hatch and everything else as a
    // Gco_dimension2.
    if (record->header->entity_type == 38) print_gco_xhatch(static_cast<const Gco_xhatch *>(record->entity));
    else print_gco_dimension2(static_cast<const Gco_dimension2 *>(record->entity));
}

}  // namespace

// ---- the draw realm -------------------------------------------------------------------------------

void move_point_to_draw(Gco_xy *point)
{
    // The order is scale, rotate, translate, so the translation is itself neither scaled nor
    // turned. With scale 2, angle 90 and translation (10, 5), the point (3, 0) becomes (6, 0),
    // then (0, 6), and ends at (10, 11).
    const Draw_view_transform &t = draw_view_transform;
    const double phi = t.angle * PI / 180.0;
    const double c = std::cos(phi), s = std::sin(phi);
    // Row vector times matrix: x' = x cos - y sin, y' = x sin + y cos.
    const double turn[3][3] = {{c, s, 0.0}, {-s, c, 0.0}, {0.0, 0.0, 1.0}};
    Gco_point p{1, t.scale * point->x, t.scale * point->y, 0.0};
    if (cat_debug_level == 4) {
        print_progress_debug("\n");
        print_progress_debug("Debug: rotate point %f, %f, %f ", p.x, p.y, p.z);
    }
    Gco_point *turned = &p;
    transform_point(turn, &turned);
    if (cat_debug_level == 4) print_progress_continue("Debug: now  %f,%f,%f\n", p.x, p.y, p.z);
    point->x = p.x + t.tr[0];
    point->y = p.y + t.tr[1];
}

// Scaling, turning and shifting keep a line straight, so moving its two ends is enough.
void move_line_to_draw(Gco_xy *start, Gco_xy *end)
{
    move_point_to_draw(start);
    move_point_to_draw(end);
}

void move_arc_to_draw(Gco_xy *centre, double *start_angle, double *end_angle)
{
    move_point_to_draw(centre);
    // The view angle is kept in degrees but arc angles are in radians. Both ends get the same turn
    // and neither is wrapped, so the difference between end and start, and with it the sweep,
    // stays as it was.
    const double turn = draw_view_transform.angle * PI / 180.0;
    *start_angle += turn;
    *end_angle += turn;
}

double move_angle_to_draw(double degrees)
{
    // Works in degrees and folds opposite directions together, as a line at 200 degrees has the
    // direction of one at 20. A sum of 380 becomes 20, 300 becomes 120, and anything left above
    // 179 becomes 0, so that a nearly horizontal angle does not come out as almost a half turn.
    // Negative sums pass through unchanged.
    double a = degrees + draw_view_transform.angle;
    if (a > 360.0) a -= 360.0;
    if (a > 180.0) a -= 180.0;
    if (a > 179.0) a = 0.0;
    return a;
}

double move_text_angle_to_draw(double radians)
{
    // The argument and result are radians, the view angle degrees. Only the upside-down cases near
    // the axes are turned over: within 0.01 of PI gives 0, and within 0.01 of 3 PI / 2 gives PI /
    // 2. Text at 90 degrees in a view turned by 180 reaches 270 and is set back to 90, whereas
    // text at 200 degrees keeps its angle.
    double a = radians + draw_view_transform.angle * PI / 180.0;
    if (a > 2 * PI) a -= 2 * PI;
    if (std::fabs(a - PI) < 0.01) a = 0.0;
    if (std::fabs(a - 3 * PI / 2) < 0.01) a = PI / 2;
    return a;
}

int move_dim_to_draw(int model, Gco_data *gco_data, int index, int plane)
{
    // A dimension whose plane is already a draw plane needs no move, and this counts as success
    // with the record untouched.
    if (is_draw_bpln(gco_data, index, plane)) return 0;
    if (cat_debug_level == 4) print_progress_debug("Debug: in move_dim_to_draw\n");
    Gco_data &record = gco_data[index];
    const int drawing = find_first_drawing(gco_data, index);
    const bool dimension = record.header && record.header->entity_type == 37 && record.entity;
    Gco_dimension2 *d = dimension ? static_cast<Gco_dimension2 *>(record.entity) : nullptr;
    // The view is found through picture_number as the reader left it, so this search must come
    // before that field is overwritten with the drawing number below. A record that is not a
    // filled type 37 leaves d null and takes the same error exit as a missing view.
    const int view = d ? find_view_on_plane(gco_data, index, d->picture_number) : -1;
    if (view < 0) {
        print_progress_error("Error: locating dimension view \n");
        return -1;
    }
    if (drawing < 0) {
        // No drawing to carry it into: it stays in its view.
        print_progress_error("Error: locating dimension drawing \n");
        return -1;
    }
    const int number = static_cast<const Gco_drawing *>(gco_data[drawing].entity)->number;
    int jsht = 0, jwsp = 0, ityp = 0, npl = 0, jaxs = 0, isym = 0, ishow = 0, ier = 0;
    double scale = 1, angle = 0, tr[2] = {0, 0}, clip[4];
    const int element = gco_data[view].he_id;
    get_cat_view_data(&model, &element, &jsht, &jwsp, &ityp, &npl, &jaxs, &scale, &isym, &angle, tr, clip, &ishow,
                      &ier);
    if (ier != 0) {
        print_progress_error("Error: extracting view data for dimension \n");
        return -1;
    }
    // From here on nothing returns an error: all lookups that can fail are done before the first
    // change, so a dimension is never left half moved by a -1 return. The transform must be stored
    // before the first helper call, since the helpers take no view argument.
    draw_view_transform = {scale, angle, {tr[0], tr[1]}};
    if (cat_debug_level == 4) print_progress_debug("Debug: tr[] = %f,%f ang = %f\n", tr[0], tr[1], angle);
    d->picture_number = number;
    for (int j = 0; j < d->ntext; ++j) {
        Gco_char_block2 *block = d->text[j];
        if (!block) continue;
        move_text_to_draw("Dim2", j, &block->origin, &block->params.base_angle);
        block->orientation_relative_to = 2;
        // Subtexts carry origins of their own, which do not follow the block's origin and have to
        // be moved one by one.
        for (int k = 0; k < block->nstxt; ++k) {
            Gco_dim2_subtext *s = block->stxt[k];
            if (!s) continue;
            if (cat_debug_level == 4)
                print_progress_debug("Debug: %s_text[%d]->origin %f, %f ", "Dim2", j, s->origin.x, s->origin.y);
            move_point_to_draw(&s->origin);
            if (cat_debug_level == 4) print_progress_continue("Debug: => %f, %f \n", s->origin.x, s->origin.y);
        }
    }
    d->dim_angle = move_angle_to_draw(d->dim_angle);
    d->proj_angle = move_angle_to_draw(d->proj_angle);
    for (int k = 0; k < d->ngraphics; ++k) {
        Gco_dim_graphic *g = d->graphics[k];
        if (!g) continue;
        if (g->sub_type == DIM_GRAPHIC_LINE) {
            move_line_to_draw(&g->dim_graphics.dim_line.start, &g->dim_graphics.dim_line.end);
        } else if (g->sub_type == DIM_GRAPHIC_ARC) {
            auto &arc = g->dim_graphics.dim_arc;
            move_arc_to_draw(&arc.origin, &arc.start_angle, &arc.end_angle);
        } else if (g->sub_type == DIM_GRAPHIC_CONIC && cat_debug_level == 4) {
            print_progress_debug("Debug: Warning conic not moved to drawing\n");
        } else if (g->sub_type == DIM_GRAPHIC_PCURVE && cat_debug_level == 4) {
            print_progress_debug("Debug: Warning pcurve not moved to drawing\n");
        }
    }
    for (int k = 0; k < d->nsymbols; ++k)
        if (d->term_symbols[k]) move_point_to_draw(&d->term_symbols[k]->position);
    if (cat_debug_level == 4) print_progress_debug("Debug: dim moved to DRAW\n");
    // The realm is changed last, together with its id, which now names the drawing by its number
    // instead of the view's plane.
    record.header->realm = 'd';
    record.header->realm_id = number;
    return 0;
}

// ---- one annotation ------------------------------------------------------------------------------------

int read_ann_gco(int model, int element, int type, int subtype, const double *data, int length, int layer,
                 int colour, int plane, GCO_block_struct *block, int *num_ents, int realm_mode, int quiet,
                 int nviews, int *views)
{
    // The count at entry is the first slot this annotation may use. Every record from start up to
    // n belongs to it, which is what lets a failure be undone without touching earlier
    // annotations.
    const int start = *num_ents;
    block->num_ents = start;
    double view_scale = 1.0, view_angle = 0.0;
    if (realm_mode != -1) {
        const int view = find_view_on_plane(block->gco_data, start, plane);
        if (view >= 0) {
            int jsht = 0, jwsp = 0, ityp = 0, npl = 0, jaxs = 0, isym = 0, ishow = 0, ier = 0;
            double tr[2], clip[4];
            const int view_element = block->gco_data[view].he_id;
            get_cat_view_data(&model, &view_element, &jsht, &jwsp, &ityp, &npl, &jaxs, &view_scale, &isym,
                              &view_angle, tr, clip, &ishow, &ier);
            if (ier != 0) {
                print_progress_error("Error: extracting view data for draw arrow\n");
                // The call may have written to these before it failed, so both go back to the
                // neutral values and the annotation is read unscaled and unturned rather than
                // given up.
                view_scale = 1.0;
                view_angle = 0.0;
            }
        }
    }
    // Words passed in are registered as the preloaded element only in mode -1. Each way out after
    // this point has to clear them again, or a later read could still find them.
    const bool preloaded = realm_mode == -1 && data;
    if (preloaded) set_preloaded_elem(type, subtype, length, reinterpret_cast<const unsigned char *>(data));
    int result = 0;
    // This must come before any pointer or reference into gco_data is taken, because growing the
    // block can move the array. Types that the switch does not handle are let through when there
    // is no room, since they add no record and return 0.
    const bool room = ensure_free_slots(block, ANNOTATION_HEADROOM, nviews, views);
    if (!room && (type == 91 || type == 98 || type == 99 || type == 100 || type == 102)) {
        result = report_block_full(element);
        if (preloaded) clear_preloaded_elem();
        return result;
    }
    int n = start;
    switch (type) {
    case 91:
    case 98: {
        if (cat_debug_level == 4) {
            print_progress_debug("\n");
            print_progress_debug("Debug: draw dim catia id %d, start gco %d, view back plane %d\n", element, start,
                                 plane);
        }
        // The reader for 91 gets the block itself, while the one for 98 gets just the array and so
        // depends on the slots secured above. Both advance n past the records they add.
        result = type == 91 ? dr_cat_dimension(model, element, layer, 'n', plane, colour, &n, block)
                            : dr_cat_dim_v4(model, element, subtype, layer, 'n', plane, colour, &n, block->gco_data);
        block->num_ents = n;
        if (result == 0 && n > start) {
            // The last record added is taken as the dimension: with start 40 and n 42 it is record
            // 41, and realm, colour and log line go to that one alone.
            const int id = n - 1;
            if (realm_mode == 1) {
                // A failed move is reported but leaves result at 0, so the dimension is kept and
                // not discarded at the end.
                if (move_dim_to_draw(model, block->gco_data, id, plane) != 0)
                    print_progress_error("Error: moving dimension to DRAW realm\n");
            } else if (block->gco_data[id].header) {
                block->gco_data[id].header->realm = 'v';
                block->gco_data[id].header->realm_id = plane;
            }
            if (!quiet) print_cat_ent_processed(model, element, layer, type == 91 ? "dimension" : "dimension2", id);
            add_colour_attribute(block->gco_data, id, 100, colour);
            debug_dump(&block->gco_data[id]);
        }
        break;
    }
    case 99: {
        if (cat_debug_level == 4)
            print_progress_debug("Debug: draw text catia id %d, start gco %d, view back plane %d\n", element, start,
                                 plane);
        result = dr_cat_draw_text(model, element, layer, 'n', view_angle, view_scale, colour, &n, block, plane);
        block->num_ents = n;
        if (result != 0) {
            if (cat_debug_level == 4) print_progress_debug("Debug: in read_ann_gco text read error %d\n", result);
            break;
        }
        // Fetched after the reader has run, because the reader is given the block and may have
        // caused the array to be moved.
        Gco_data *gco_data = block->gco_data;
        if (realm_mode == 1) {
            if (is_draw_bpln(gco_data, n, plane)) {
                for (int id = start; id < n; ++id) {
                    gco_data[id].header->realm = 'd';
                    gco_data[id].header->realm_id = plane;
                }
            } else {
                double matrix[4][3];
                // Without the plane's matrix the text cannot be placed, so its records are
                // released and n returns to start here. The result stays 0, which keeps the common
                // failure code at the end from reporting and releasing a second time.
                if (get_bpln_transform(model, plane, matrix) != 0) {
                    report_cat_ent_error(model, element, type);
                    discard_records(gco_data, start, n);
                    n = start;
                    block->num_ents = n;
                    break;
                }
                if (cat_debug_level == 4) print_progress_debug("Debug: in VIEW mode\n");
                for (int id = start; id < n; ++id) {
                    if (gco_data[id].header->entity_type != 4) transform_entity(&gco_data[id], matrix);
                    gco_data[id].header->realm = 'v';
                    gco_data[id].header->realm_id = plane;
                }
            }
        }
        if (!quiet) print_cat_ent_processed(model, element, layer, "draw text", start);
        for (int id = start; id < n; ++id) add_colour_attribute(gco_data, id, 100, colour);
        if (n > start) debug_dump(&gco_data[n - 1]);
        break;
    }
    case 100:
    case 102: {
        if (cat_debug_level == 4)
            print_progress_debug("Debug: draw arrow catia id %d, gco %d, view back plane %d\n", element, start, plane);
        std::vector<double> own;
        const double *words = data;
        int words_length = length;
        // With no words handed in, as in the full pass, they are read from the model into own,
        // which lives to the end of this case and so outlasts the reader that uses them.
        if (!words) {
            if (length < 1) {
                result = -1;
                break;
            }
            // Failure to allocate becomes an ordinary error result, so that the clean-up after the
            // switch still runs instead of being skipped by an exception.
            try {
                own.assign(static_cast<size_t>(length), 0.0);
            } catch (...) {
                result = -1;
                break;
            }
            int ier = 0;
            dr_cat_data(&model, &element, &words_length, own.data(), &ier);
            if (ier != 0) {
                result = -1;
                break;
            }
            words = own.data();
        }
        // The reference stays valid because the two readers below do not receive the block and so
        // cannot grow it.
        Gco_data &slot = block->gco_data[start];
        void *entity = nullptr;
        result = type == 100 ? dr_cat_draw_arrow(model, subtype, plane, view_scale, view_angle, words, words_length,
                                                 colour, &entity)
                             : dr_cat_draw_area(model, subtype, plane, view_scale, view_angle, words, words_length,
                                                colour, &entity);
        if (result == -1 && type == 100) print_progress_warn("Warning: unknown draw arrow type %d\n", subtype);
        if (result != 0) break;
        Gco_entity_header *header = create_entity_header(600, type == 100 ? 37 : 38, layer, 'v', 'y', 'y', 'n');
        // The entity has no slot yet, so it is still owned here and has to be freed by its own
        // kind: an arrow is a Gco_dimension2, an area a Gco_xhatch. As n still equals start, the
        // clean-up below has nothing to release.
        if (!header) {
            if (type == 100) {
                Gco_dimension2 *d = static_cast<Gco_dimension2 *>(entity);
                free_dimension2(&d);
            } else {
                Gco_xhatch *x = static_cast<Gco_xhatch *>(entity);
                free_xhatch(&x);
            }
            result = -2;
            break;
        }
        header->realm_id = plane;
        place_gco_entity(&slot, entity, header, element);
        n = start + 1;
        block->num_ents = n;
        if (realm_mode == 1 && move_dim_to_draw(model, block->gco_data, start, plane) != 0)
            print_progress_error("Error: moving dimension to DRAW realm\n");
        if (!quiet) print_cat_ent_processed(model, element, layer, "draw arrow", start);
        add_colour_attribute(block->gco_data, start, 100, colour);
        debug_dump(&block->gco_data[start]);
        break;
    }
    default: break;
    }
    if (preloaded) clear_preloaded_elem();
    // Common end for reader failures: whatever was added between start and n is released, and the
    // count returns to its value at entry, so the next annotation reuses the same slots.
    if (result != 0) {
        fail_annotation(model, element, type);
        discard_records(block->gco_data, start, n);
        n = start;
    }
    block->num_ents = n;
    *num_ents = n;
    return result;
}

// ---- the pass ------------------------------------------------------------------------------------------

int read_decimal_separator(int model, int *code, int *ier)
{
    (void)model;
    // An error already set by the caller is passed back at once, and code is left alone, as it is
    // on every failure here.
    if (*ier != 0) return *ier;
    int status = 0;
    unsigned char *data = read_misc1_subrecord(1, 2, 1, &status);
    int misc = 0, address = 0, length = 0;
    // The length comes from a separate lookup of the same subrecord and must exceed 42, because
    // byte 42 is read below. The buffer is freed on both ways out, and freeing a null one is
    // harmless.
    const bool long_enough = find_misc_subrecord(1, &misc) == 0 &&
                             find_elem_subrecord(misc, 2, 1, &address, &length) == 0 && length > 42;
    if (!data || status != 0 || !long_enough) {
        std::free(data);
        *ier = -11;
        return *ier;
    }
    *code = data[42] + 1;
    std::free(data);
    return 0;
}

int read_all_ann_gco(int model, int capacity, int *gco_ids, GCO_block_struct *block, int *num_ents, int nviews,
                     int *views)
{
    int ier = 0;
    // The status is not checked: when the separator cannot be read, decimal_separator_code keeps
    // its earlier value and the pass goes on.
    read_decimal_separator(model, &decimal_separator_code, &ier);
    const int realm_mode = translator_options.dim_realm == DIM_VIEW_REALM ? 0 : 1;
    block->num_ents = *num_ents;
    // The capacity at entry can be below the element count of the
    // workspace: bounded by it alone, the walk would drop the annotations
    // that come late in silence.
    const int bound = capacity > cat_walk_bound() ? capacity : cat_walk_bound();
    int jent = 0;
    for (int step = 0; step < bound && jent >= 0; ++step) {
        int type = 0, subtype = 0, lmat = 0, layer = 0, sho = 0, colour = 0, colour_default = 0;
        const int code = next_entity(model, &jent, &type, &subtype, &lmat, &layer, &sho, &colour, &colour_default);
        if (code != 0) {
            print_progress_error("Error: next entity error %d\n", code);
            // Code 14 is reported but the walk continues with whatever jent holds. Any other code
            // ends the pass with -1, and the records read so far stay counted.
            if (code != 14) {
                translator_options.read_errors = 1;
                *num_ents = block->num_ents;
                return -1;
            }
        }
        if (jent <= 0) continue;
        // Only annotations are read here; any other element that the walk
        // left unconverted has been reported by it already, and its plane
        // search would report it a second time.
        const bool annotation = type == 91 || type == 98 || type == 99 || type == 100 || type == 102;
        // gco_ids_has is asked first, so the table is not indexed for an element it does not
        // cover. A negative entry means that the element has no record yet.
        const bool unread = !gco_ids_has(gco_ids, jent) || gco_ids[jent] < 0;
        // The mask check gets layer by address, so the value it leaves there is the one passed on
        // to the reader.
        if (!annotation || !unread || gcheck_mask_cat(type, subtype, &layer, sho) != 1 ||
            check_set_mask(model, jent) == 0) {
            if (cat_debug_level == 4) print_progress_debug("Debug: entity masked out or already processed\n");
            continue;
        }
        int plane = 0;
        const int found = entity_bpln(model, jent, type, subtype, &plane);
        if (found == 0 && bpln_in_drawing(plane, block->gco_data, block->num_ents)) {
            // The conversion works in place, so it is done on a copy of the element's colour.
            int rgb = colour;
            cat_colour_to_rgb(model, &rgb);
            int n = block->num_ents;
            // The result is deliberately not used to stop the walk: one unreadable annotation has
            // been reported and undone inside the call, and block->num_ents already holds the
            // right count for the next.
            read_ann_gco(model, jent, type, subtype, nullptr, lmat, layer, rgb, plane, block, &n, realm_mode, 0, nviews,
                         views);
        } else if (found == 5063) {
            print_progress_error("Error: unrecognised dimension type\n");
        } else if (found == 5064) {
            print_progress_error("Error: unsupported dimension type\n");
        } else if (found != 0) {
            print_progress_error("Error: accessing entity back-plane\n");
        } else if (cat_debug_level == 4) {
            print_progress_error("Debug: not on required background plane\n");
        }
    }
    *num_ents = block->num_ents;
    return 0;
}
