// The per-view visibility of a standalone model entity in the drafts'
// views: the erase list (16-byte entries: the entity hidden in a view) and
// the z-clip list (32-byte entries: hidden and visible parameter ranges,
// from the views' z limits and the entity's ENT_VIS_ATTR records), which
// the element's record builders read while the element is written.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_record_layout.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/drawing_elements.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/elements/view_visibility.h"
#include "brep/face_segments.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/curve_query.h"
#include "geometry/curves.h"
#include "gco/freeform.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

namespace {

// Entry sizes in bytes. Both lists are flat byte buffers whose lengths count bytes, not entries,
// so every walk over them steps by these values.
constexpr int ERASE_ENTRY = 16;
constexpr int ZCLIP_ENTRY = 32;
// Points taken along an entity to find where it crosses a z limit. The buffers in sample_view_z
// are sized by it, so no caller may ask for more points at once.
constexpr int SAMPLES = 20;
// Two parameters closer than this count as equal. It also decides in add_zclip_segment whether a
// record carries a range or stands for the whole entity.
constexpr double ZERO_RANGE = 1e-4;
constexpr double SHORT_RANGE = 1e-5;
constexpr double LINE_TOL = 0.01;

// The room kept for each list outlives a single call, so a list that is cleared and filled again
// for the next entity reuses its buffer.
constexpr View_list_room &erase_room = catia_write_state.drawing.erase_room;
constexpr View_list_room &zclip_room = catia_write_state.drawing.zclip_room;

// Returns a zeroed entry at the end of the list and adds it to the length. The pointer holds only
// until the next call, since realloc may move the buffer. When memory runs out it returns null and
// leaves the list and its length as they were.
uint8_t *grow_list(uint8_t **list, int *length, View_list_room &room, int entry)
{
    // If the list pointer is not the one last seen here, the remembered capacity belongs to
    // another buffer. Only the bytes in use can then be counted on, or none for a null list.
    if (*list != room.known) room.capacity = *list ? *length : 0;
    if (*length + entry > room.capacity) {
        // Doubling keeps the number of reallocations low, and the second term gives an empty list
        // its first room. With 32-byte entries the capacity goes from 0 to 256 and then to 512.
        const int capacity = std::max(2 * room.capacity, *length + 8 * entry);
        auto *grown = static_cast<uint8_t *>(realloc(*list, size_t(capacity)));
        if (!grown) return nullptr;
        *list = grown;
        room.capacity = capacity;
    }
    room.known = *list;
    uint8_t *r = *list + *length;
    *length += entry;
    // The callers set only the bytes they need and rely on the rest being zero, because realloc
    // does not clear the memory it adds.
    memset(r, 0, size_t(entry));
    return r;
}

// The view number is stored high byte first. The cast to int16_t restores the sign, so that a
// negative number compares equal to the int it was written from.
int entry_view(const uint8_t *r) { return int16_t((r[0] << 8) | r[1]); }

bool debug20() { return catia_write_options.debug_level == 20; }

// The parameter range of a conic, string or pcurve, a start next to 0
// taken as 0.
void full_range(const Gco_data &r, double *s, double *e)
{
    // Both ends come from the entity itself. Only the start is snapped: 0.00005 becomes 0, while
    // an end of 0.99995 stays as it is.
    entity_parameter_range(r, s, e);
    if (std::fabs(*s) < ZERO_RANGE) *s = 0.0;
}

// z in the view of the entity's points at the given parameters; false when
// the entity cannot be evaluated.
bool sample_view_z(Gco_data *gco_data, int num_ents, int gco_id, int view_number, const double *params, int n,
                   double *z)
{
    // Room for SAMPLES points of three coordinates, so n must not be greater than SAMPLES.
    double points[3 * SAMPLES];
    const int type = gco_data[gco_id].header->entity_type;
    int status = -1;
    if (type == GCO_CONIC) {
        double derivs[6 * SAMPLES];
        status = eval_conic_derivs(static_cast<Gco_conic *>(gco_data[gco_id].entity), n, params, 0, derivs);
        // The conic evaluator fills six doubles for each parameter, of which the first three are
        // the point. They are packed to three per point here so that all entity types share the
        // loop below.
        for (int k = 0; k < n; ++k)
            for (int c = 0; c < 3; ++c) points[3 * k + c] = derivs[6 * k + c];
    } else if (type == GCO_STRING) {
        status = eval_string_points(static_cast<Gco_string *>(gco_data[gco_id].entity), n, params, 1, points);
    } else {
        status = eval_pcurve_points(static_cast<Gco_pcurve *>(gco_data[gco_id].entity), n, params, 0, points);
    }
    if (status != 0) return false;
    for (int k = 0; k < n; ++k) {
        // The point is transformed in place, so its third coordinate is the depth in the view
        // afterwards. One failure rejects the whole set, as a partly filled z would give false
        // crossings.
        if (model_point_to_view(gco_data, num_ents, view_number, points + 3 * k) != 0) return false;
        z[k] = points[3 * k + 2];
    }
    return true;
}

// Equal neighbours pass, so a curve of constant depth counts as increasing. Only a drop between
// two samples rejects it.
bool increasing(const double *z, int n)
{
    for (int k = 1; k < n; ++k)
        if (z[k] < z[k - 1]) return false;
    return true;
}

// One view's progress through the entity. clip_by_view may narrow the range and move last, then
// walk_vis_ranges goes on from there, and build_zclip_list reads last to close the records with a
// visible remainder.
struct Clip_state {
    double s, e;        // the range being walked
    double last;        // the end of the last range recorded
    double kept_end;    // the end before a clip moved it
    bool end_clipped;
};

// The clipping of one view's z limits; true when the entity lies wholly
// outside (its hidden record added).
bool clip_by_view(Gco_data *gco_data, int num_ents, int gco_id, const Gco_view *view, int record_view,
                  Clip_state &c)
{
    // Compares the entity's depth in the view with the view's z limits and records what is hidden.
    // There are three outcomes: wholly outside gives one record and true, wholly inside gives
    // nothing and false, and a partial overlap is clipped approximately at sample points and also
    // gives false. After false the caller still applies the entity's own visibility ranges.
    const Gco_data &r = gco_data[gco_id];
    const int type = r.header->entity_type;
    double box[6] = {1, 1, 1, -1, -1, -1};
    bbox_of_curve_entity(r, box);
    double lo[3] = {box[0], box[1], box[2]}, hi[3] = {box[3], box[4], box[5]};
    if (model_point_to_view(gco_data, num_ents, view->number, lo) != 0 ||
        model_point_to_view(gco_data, num_ents, view->number, hi) != 0)
        return false;
    const double zlow = std::min(lo[2], hi[2]), zhigh = std::max(lo[2], hi[2]);
    const bool reversed = hi[2] < lo[2];
    if (zlow > view->zmax || zhigh < view->zmin) {
        if (debug20())
            print_progress_debug("DEBUG gco id %d z-clipped view %d\n     z-extents %f, %f, z-clip %f, %f\n", gco_id,
                                 record_view, zlow, zhigh, view->zmin, view->zmax);
        // The range 0 to 0 is how a record says that the whole entity is meant.
        add_zclip_segment(type, record_view, 1, 0.0, 0.0);
        return true;
    }
    // Both limits enclose the extents, so there is nothing to cut and no need to sample.
    if (!(view->zmin > zlow || view->zmax < zhigh)) return false;
    double s = c.s, e = c.e;
    // Swapping the ends makes the samples run from low to high depth, which the increasing test
    // below expects. Only the local ends are swapped, and the range in c keeps its order.
    if (reversed) {
        std::swap(s, e);
        if (debug20())
            print_progress_debug(type == GCO_PCURVE  ? "DEBUG - pcurve is reversed in z coord\n"
                                 : type == GCO_CONIC ? "DEBUG - arc is reversed in z coord\n"
                                                     : "DEBUG - entity is reversed in z coord\n");
    }
    double params[SAMPLES], z[SAMPLES];
    // The step is a twentieth of the range, so the far end itself is not sampled. For a range of 0
    // to 1 the parameters are 0, 0.05 and so on up to 0.95, and for a swapped range 1, 0.95 and so
    // on down to 0.05.
    for (int t = 0; t < SAMPLES; ++t) params[t] = s + t * (e - s) / SAMPLES;
    bool clippable = false;
    if (type == GCO_STRING) {
        clippable = true;
    } else if (type == GCO_PCURVE) {
        // The sampled test first: a straight pcurve always passes it, so the
        // line test (which builds a string) runs only for the others.
        if (sample_view_z(gco_data, num_ents, gco_id, view->number, params, SAMPLES, z) && increasing(z, SAMPLES)) {
            clippable = true;
            if (debug20()) print_progress_debug("DEBUG gco id %d pcurve (z-increasing) for approx zclip\n", gco_id);
        } else {
            // The second chance of a pcurve: it is accepted if it can be replaced by a straight
            // line within LINE_TOL. The string built for the test is used for nothing else and is
            // released whatever the result.
            Gco_string *line = nullptr;
            if (simplify_pcurve_to_line(static_cast<Gco_pcurve *>(r.entity), LINE_TOL, &line) == 0) {
                clippable = true;
                if (debug20()) print_progress_debug("DEBUG gco id %d pcurve -> string for approx zclip\n", gco_id);
            }
            free_string(&line);
        }
    } else if (type == GCO_CONIC) {
        const auto *conic = static_cast<const Gco_conic *>(r.entity);
        // An arc qualifies only if it spans less than half a turn and its depth never falls
        // between samples, so that it crosses each limit at most once.
        if (conic->type == 'a' && std::fabs(c.e - c.s) < PI &&
            sample_view_z(gco_data, num_ents, gco_id, view->number, params, SAMPLES, z) && increasing(z, SAMPLES)) {
            clippable = true;
            if (debug20()) print_progress_debug("DEBUG gco id %d arc (z-increasing) for approx zclip\n", gco_id);
        }
    }
    // Sampled here for all types, because a string has not been sampled yet and a pcurve accepted
    // as a line may have failed its sampling before. If the points cannot be evaluated, the entity
    // is left unclipped.
    if (!clippable || !sample_view_z(gco_data, num_ents, gco_id, view->number, params, SAMPLES, z)) return false;
    print_progress_info("DEBUG gco id %d partial z-clipped view %d\n     z-extents %f, %f, z-clip %f, %f\n", gco_id,
                        record_view, zlow, zhigh, view->zmin, view->zmax);
    // Records keep their ranges in increasing parameter order whichever
    // way the samples ran.
    auto hide = [&](double a, double b) { add_zclip_segment(type, record_view, 1, std::min(a, b), std::max(a, b)); };
    // Index of the first sample strictly beyond the limit on the side asked for, or -1 when there
    // is none. A sample lying exactly on the limit is not beyond it.
    auto first_where = [&](bool above, double limit) {
        for (int t = 0; t < SAMPLES; ++t)
            if (above ? z[t] > limit : z[t] < limit) return t;
        return -1;
    };
    if (view->zmin > zlow) {
        // The side on which the first sample lies tells whether the hidden part is at the start of
        // the samples or at their end.
        const bool starts_below = z[0] < view->zmin;
        // With zmin 5 and depths 0, 1, 2 up to 19, the first sample above is number 6. The step
        // back below gives 5, so the range from the start to params[5] is hidden. With depths 19
        // down to 0, the first sample below is number 15, and the part from params[15] on is
        // hidden.
        int m = starts_below ? first_where(true, view->zmin) : first_where(false, view->zmin);
        if (starts_below && m >= 0) m -= 1;
        // -1 means that no sample crosses the limit, and 0 would hide a range of no length, so
        // neither gives a record.
        if (m > 0) {
            if (starts_below) {
                hide(s, params[m]);
                c.last = params[m];
                print_progress_info("DEBUG gco id %d min lower clipped param %f z %f\n", gco_id, params[m], z[m]);
            } else {
                // The end that a first clip moved is the entity's own.
                if (!c.end_clipped) c.kept_end = c.e;
                c.e = params[m];
                c.end_clipped = true;
                // The part below the limit is hidden as it is when the
                // curve runs the other way (or meets the upper limit):
                // the clip must not depend on the curve's direction.
                hide(params[m], c.kept_end);
                print_progress_info("DEBUG gco id %d min upper clipped param %f z %f\n", gco_id, params[m], z[m]);
            }
        }
    }
    // The same search against the upper limit, with the roles exchanged: a curve that starts below
    // is cut where it first rises above zmax, and one that starts above is hidden up to the last
    // sample before it drops below. Both limits may cut the same entity.
    if (zhigh > view->zmax) {
        const bool starts_below = z[0] < view->zmax;
        int m = starts_below ? first_where(true, view->zmax) : first_where(false, view->zmax);
        if (!starts_below && m >= 0) m -= 1;
        if (m > 0) {
            if (starts_below) {
                // The end that a first clip moved is the entity's own.
                if (!c.end_clipped) c.kept_end = c.e;
                c.e = params[m];
                c.end_clipped = true;
                hide(params[m], c.kept_end);
                print_progress_info("DEBUG gco id %d max upper clipped param %f z %f\n", gco_id, params[m], z[m]);
            } else {
                hide(s, params[m]);
                print_progress_info("DEBUG gco id %d max lower clipped param %f z %f\n", gco_id, params[m], z[m]);
            }
            c.last = params[m];
        }
    }
    return false;
}

// The ENT_VIS_ATTR ranges that apply to one view; the number applied (0:
// none walked), the mapped font of a font change in font.
int walk_vis_ranges(Gco_data *gco_data, int gco_id, int attr_view, int record_view, Clip_state &c, int *font)
{
    // Each attribute record either changes the font or hides a range. For hidden ranges the
    // visible gap before them is recorded first, so the records run along the entity in turn. The
    // gap is measured from the end of the previous range, which needs the attributes to come in
    // rising parameter order. The part after the last range is left to the caller.
    const Gco_data &r = gco_data[gco_id];
    const int type = r.header->entity_type;
    // The shortest hidden arc worth recording, in proportion to the model: a model size of 10000
    // gives 0.001.
    const double tiny = 1e-7 * catia_writer.model_size;
    int applied = 0;
    int position = -1;
    while (find_next_attribute(gco_data, gco_id, ATTR_COLOUR_RECORD, &position) == 0) {
        Vis_record v;
        if (!read_vis_record(gco_data, gco_id, position, &v)) continue;
        // A record with view -1 applies to every view.
        if (v.view != attr_view && v.view != -1) continue;
        // first refers to the first record read for this view, not to the first one that gives a
        // segment. Records skipped further down, and font changes, count as applied too.
        const bool first = applied == 0;
        ++applied;
        if (debug20())
            print_progress_debug("DEBUG gco id %d type %d view %d bpln %d seg %d start %g seg %d end %g font %d "
                                 "thick %d col %d nseg %d\n",
                                 gco_id, type, attr_view, record_view, v.start_segment, v.start, v.end_segment, v.end,
                                 v.font, v.thickness, v.colour, applied);
        // A font change carries no hidden range. It is only handed back, because it can be applied
        // only once the visible records of the view exist. If there are several, the last one
        // wins.
        if (v.font != 0) {
            *font = map_line_font(v.font);
            continue;
        }
        // Segment number and fraction add up to one parameter: segment 2 with start 0.25 gives
        // 2.25.
        double rs = v.start_segment + v.start, re = v.end_segment + v.end;
        // Ends that nearly meet the entity's own are snapped to them, so that rounding neither
        // leaves a sliver of visible curve nor defeats the whole-entity tests below.
        if (std::fabs(rs - c.s) < ZERO_RANGE) rs = c.s;
        if (std::fabs(re - c.e) < ZERO_RANGE) re = c.e;
        // This also drops ranges whose end lies before their start.
        if (re - rs <= SHORT_RANGE) continue;
        if (type == GCO_STRING) {
            const double span = c.e - c.s;
            // A string of no span has no fractions to take.
            if (span == 0.0) continue;
            // Records of a string hold fractions of its length in parameters, not the parameters
            // themselves. On a string from 0 to 4, a range of 1 to 3 becomes 0.25 to 0.75. From
            // here on last is a fraction as well.
            rs = (rs - c.s) / span;
            re = (re - c.s) / span;
            if (debug20()) print_progress_debug("DEBUG start %g end %g limit %g %g\n", rs, re, 0.0, 1.0);
            if (rs <= 0.0 && re >= 1.0) {
                add_zclip_segment(type, record_view, 1, 0.0, 0.0);
                return applied;
            }
            if (first && rs >= 1.0) {
                print_progress_write("Greater than line\n");
                continue;
            }
            if (first && rs <= 0.0 && re <= 1e-6) {
                print_progress_write("Less than line\n");
                continue;
            }
            // Hidden ranges of 0.25 to 0.5 and 0.7 to 0.8 give visible 0 to 0.25, hidden 0.25 to
            // 0.5, visible 0.5 to 0.7 and hidden 0.7 to 0.8. The caller then adds visible 0.8 to
            // 1.
            if (first && rs > 0.0) add_zclip_segment(type, record_view, 0, 0.0, rs);
            else if (!first && rs > c.last) add_zclip_segment(type, record_view, 0, c.last, rs);
            add_zclip_segment(type, record_view, 1, rs, re);
            c.last = re;
            continue;
        }
        if (type == GCO_CONIC) {
            if (debug20()) print_progress_debug("DEBUG start %g end %g limit %g %g\n", rs, re, c.s, c.e);
            // A conic's range is normally in angles, but exactly 0 to 1 is read as the whole conic
            // whatever its angles are.
            const bool cadds = std::fabs(rs) < SHORT_RANGE && std::fabs(re - 1.0) < SHORT_RANGE;
            if ((rs <= c.s && re >= c.e) || cadds) {
                if (cadds && debug20()) print_progress_debug("Cadds conic\n");
                add_zclip_segment(type, record_view, 1, 0.0, 0.0);
                return applied;
            }
            if (re < c.s) {
                if (debug20()) print_progress_debug("Debug: Less than conic\n");
                continue;
            }
            if (rs > c.e) {
                if (debug20()) print_progress_debug("Debug: Greater than conic\n");
                continue;
            }
            // The hidden part is measured on a copy, so the entity keeps its own angles. An angle
            // may pass the range test above and still be too short to matter: 0.00002 radians at
            // radius 1 is below the limit of 0.001 for a model of size 10000.
            Gco_conic cut = *static_cast<const Gco_conic *>(r.entity);
            cut.start_angle = rs;
            cut.end_angle = re;
            double length = 0.0;
            if (get_conic_length(&cut, &length) == 0 && length <= tiny) continue;
        } else {
            if (debug20()) {
                print_progress_debug("DEBUG start %g end %g limit %g %g\n", rs, re, c.s, c.e);
                print_progress_debug("DEBUG start %g end %g limit %g %g\n", rs, re, c.s, c.e);
            }
            // A pcurve range of 0 to 1 likewise means the whole curve, even if the curve's own
            // parameters run further.
            if (std::fabs(rs) < ZERO_RANGE && std::fabs(re - 1.0) < ZERO_RANGE) {
                if (debug20()) print_progress_debug("Debug: pcurve 0.0 1.0\n");
                add_zclip_segment(type, record_view, 1, 0.0, 0.0);
                return applied;
            }
            if (rs <= c.s && re >= c.e) {
                add_zclip_segment(type, record_view, 1, 0.0, 0.0);
                // With last at or beyond the end, the caller finds no visible remainder to add,
                // unless a z limit has moved the end.
                c.last = re;
                return applied;
            }
            if (rs >= c.e) {
                if (debug20()) print_progress_debug("Debug: Greater than pcurve\n");
                continue;
            }
            if (re < c.s) {
                if (debug20()) print_progress_debug("Debug: Less than pcurve\n");
                continue;
            }
        }
        if (first && rs > c.s) add_zclip_segment(type, record_view, 0, c.s, rs);
        else if (!first && rs > c.last) add_zclip_segment(type, record_view, 0, c.last, rs);
        // A range that begins before the entity is trimmed to its start.
        if (re <= c.e) {
            add_zclip_segment(type, record_view, 1, std::max(c.s, rs), re);
            c.last = re;
        } else {
            // A range that overruns the end stops there. Its start needs no trimming, since a
            // range covering both ends has already returned above.
            add_zclip_segment(type, record_view, 1, rs, c.e);
            c.last = c.e;
        }
    }
    return applied;
}

}  // namespace

// ---- the lists ------------------------------------------------------------------------------

void clear_view_lists(void)
{
    // Only the lengths are reset. The buffers stay allocated for the next entity.
    catia_writer.pending_surface_views_length = 0;
    catia_writer.pending_curve_views_length = 0;
}

void add_view_erase_record(int type, int view_number, int hidden)
{
    (void)type;
    Catia_writer &w = catia_writer;
    uint8_t *r = grow_list(&w.pending_surface_views, &w.pending_surface_views_length, erase_room, ERASE_ENTRY);
    if (!r) return;
    cat_record::put_be16(r, 0, view_number);
    r[2] = uint8_t(hidden);
    cat_record::put_be32(r, 4, uint32_t(hidden * 8));
    // The entry number printed is for tracing only and does not go into the record.
    if (debug20())
        print_progress_debug("DEBUG %d %s\n", w.pending_surface_views_length / ZCLIP_ENTRY,
                             hidden ? "Hidden " : "Visible");
}

void add_zclip_segment(int type, int view_number, int hidden, double start, double end)
{
    Catia_writer &w = catia_writer;
    // A range running backwards is dropped rather than turned round, so callers must order the
    // ends first, as the clipping does with min and max.
    if (start > end) {
        if (debug20())
            print_progress_debug("DEBUG %d %s ERROR start %g > end %g\n", w.pending_curve_views_length / ZCLIP_ENTRY,
                                 hidden ? "Hidden " : "Visible", start, end);
        return;
    }
    uint8_t *r = grow_list(&w.pending_curve_views, &w.pending_curve_views_length, zclip_room, ZCLIP_ENTRY);
    if (!r) return;
    // Both ends next to 0 mean the whole entity, and byte 3 stays 0. A range of 0 to 0.5 sets it
    // to 1.
    const bool range = !(std::fabs(start) < ZERO_RANGE && std::fabs(end) < ZERO_RANGE);
    cat_record::put_be16(r, 0, view_number);
    r[2] = uint8_t(hidden);
    r[3] = range ? 1 : 0;
    // Written high byte first, this leaves 8 in byte 7 for a hidden record and 0 for a visible
    // one. add_zclip_hidden_view recognises hidden records by that byte.
    cat_record::put_be32(r, 4, uint32_t(hidden * 8));
    if (range && type != GCO_CONIC) r[9] = r[11] = 1;
    // The ends are copied in the machine's own byte order, unlike the numbers above, and
    // adjust_zclip_trims_to_pcurve reads them back the same way. A change here must be made there
    // too.
    memcpy(r + 16, &start, 8);
    memcpy(r + 24, &end, 8);
    if (debug20())
        print_progress_debug("DEBUG %d %s start %g end %g\n", w.pending_curve_views_length / ZCLIP_ENTRY,
                             hidden ? "Hidden " : "Visible", start, end);
}

void add_zclip_font_change(int view_number, int font, double start, double end)
{
    (void)start;
    (void)end;
    Catia_writer &w = catia_writer;
    bool any = false;
    // Visible records of the view are turned into font records, while hidden ones stay hidden. As
    // byte 2 becomes 1, a second font change for the same view finds nothing left to alter.
    for (int k = 0; k + ZCLIP_ENTRY <= w.pending_curve_views_length; k += ZCLIP_ENTRY) {
        uint8_t *r = w.pending_curve_views + k;
        if (entry_view(r) != view_number) continue;
        any = true;
        if (r[2] != 0) continue;
        r[2] = 1;
        r[3] = 1;
        r[7] = 1;
        // The font goes into the upper half of the byte: font 3 gives 32. Only fonts 1 to 16 fit,
        // as 17 would wrap round to 0.
        r[15] = uint8_t((font - 1) * 16);
    }
    // A view that has records, even if all of them are hidden, gets no further one. Only a view
    // without records needs a new one, which covers the whole entity because byte 3 stays 0.
    if (any) return;
    uint8_t *r = grow_list(&w.pending_curve_views, &w.pending_curve_views_length, zclip_room, ZCLIP_ENTRY);
    if (!r) return;
    cat_record::put_be16(r, 0, view_number);
    r[2] = 1;
    cat_record::put_be32(r, 4, 1);
    r[15] = uint8_t((font - 1) * 16);
}

void add_zclip_hidden_view(int type, int view_number, int hidden)
{
    (void)type;
    (void)hidden;
    Catia_writer &w = catia_writer;
    bool marked = false;
    // Stays 1 when the view has no record yet, so the new record then hides the entity.
    int last_hidden = 1;
    for (int k = 0; k + ZCLIP_ENTRY <= w.pending_curve_views_length; k += ZCLIP_ENTRY) {
        uint8_t *r = w.pending_curve_views + k;
        if (entry_view(r) != view_number) continue;
        last_hidden = r[2];
        // Font records of this view become hidden ones. Once a hidden record is present, no other
        // is added.
        if (r[7] == 1) r[7] = 8;
        if (r[7] == 8) marked = true;
    }
    if (marked) return;
    uint8_t *r = grow_list(&w.pending_curve_views, &w.pending_curve_views_length, zclip_room, ZCLIP_ENTRY);
    if (!r) return;
    cat_record::put_be16(r, 0, view_number);
    r[2] = uint8_t(last_hidden);
    cat_record::put_be32(r, 4, uint32_t(last_hidden * 8));
    if (debug20())
        print_progress_debug("DEBUG %d %s start %g end %g\n", w.pending_curve_views_length / ZCLIP_ENTRY,
                             last_hidden ? "Hidden " : "Visible", 0.0, 0.0);
}

void build_view_erase_list(Gco_data *gco_data, int num_ents, int gco_id, int ngroups, const View_group *groups)
{
    // Starting from an empty list keeps the previous entity's records out of this one.
    catia_writer.pending_surface_views_length = 0;
    const int type = gco_data[gco_id].header ? gco_data[gco_id].header->entity_type : 0;
    for (int g = 0; g < ngroups; ++g) {
        // The entries of a group are numbered from 1 to count, so index 0 is not used.
        for (int k = 1; k <= groups[g].count; ++k) {
            const View_group_entry &v = groups[g].entries[k];
            // An entry may name no valid entity, and its index must be checked before it is used
            // on the model's array.
            if (v.gco_id < 0 || v.gco_id >= num_ents) continue;
            if (is_ent_erased_in_view(gco_data[v.gco_id].attributes, gco_id) == 1)
                add_view_erase_record(type, v.record_view, 1);
        }
    }
}

void build_zclip_list(Gco_data *gco_data, int num_ents, int gco_id, int ngroups, const View_group *groups)
{
    // Reset before the early returns, so that an entity of another type leaves an empty list and
    // not that of the entity before it.
    catia_writer.pending_curve_views_length = 0;
    const Gco_data &r = gco_data[gco_id];
    if (!r.header || !r.entity) return;
    const int type = r.header->entity_type;
    if (type != GCO_CONIC && type != GCO_STRING && type != GCO_PCURVE) return;
    double s0, e0;
    full_range(r, &s0, &e0);
    const double size = catia_writer.model_size;
    for (int g = 0; g < ngroups; ++g) {
        for (int k = 1; k <= groups[g].count; ++k) {
            const View_group_entry &entry = groups[g].entries[k];
            if (entry.gco_id < 0 || entry.gco_id >= num_ents) continue;
            const Gco_data &vr = gco_data[entry.gco_id];
            // Each view starts from the whole range: what an earlier view
            // clipped says nothing of this one.
            Clip_state c{s0, e0, s0, e0, false};
            // Erasure in the view outranks everything else: one hidden record is enough, and
            // neither z limits nor ranges are looked at.
            if (is_ent_erased_in_view(vr.attributes, gco_id) == 1) {
                add_zclip_hidden_view(type, entry.record_view, 1);
                continue;
            }
            if (vr.header && vr.header->entity_type == GCO_VIEW && vr.entity) {
                const auto *view = static_cast<const Gco_view *>(vr.entity);
                // Limits that reach at least the model size on both sides cannot cut anything, so
                // only tighter ones are tested. With size 1000, a view from -1000 to 1000 is
                // skipped. When the entity lies wholly outside, its attribute ranges are passed
                // over.
                if ((view->zmin > -size || view->zmax < size) &&
                    clip_by_view(gco_data, num_ents, gco_id, view, entry.record_view, c))
                    continue;
            }
            int font = 0;
            const int applied = walk_vis_ranges(gco_data, gco_id, entry.attr_view, entry.record_view, c, &font);
            if (applied > 0 && catia_writer.pending_curve_views) {
                if (type == GCO_STRING) {
                    // The visible rest of a string, in fractions. Font changes alone also lead
                    // here: an unclipped string starting at 0 then gets a visible 0 to 1, which
                    // the font change below marks.
                    if (c.last < 1.0) add_zclip_segment(type, entry.record_view, 0, c.last, 1.0);
                } else if (c.last < c.e) {
                    if (c.end_clipped) c.e = c.kept_end;
                    add_zclip_segment(type, entry.record_view, 0, c.last, c.e);
                } else if (c.end_clipped && c.last < c.kept_end) {
                    add_zclip_segment(type, entry.record_view, 0, c.last, c.kept_end);
                }
            }
            // This must come last, as it alters the visible records already in the list, including
            // the remainder just added.
            if (font != 0) add_zclip_font_change(entry.record_view, font, 0.0, 0.0);
        }
    }
}

// For a conic that is written as a pcurve: the ranges recorded as angles are turned into curve
// parameters by evaluating the conic at each angle and projecting the point onto the pcurve. The
// records are changed in place.
void adjust_zclip_trims_to_pcurve(Gco_conic *conic, Gco_pcurve *pcurve)
{
    Catia_writer &w = catia_writer;
    int closed = 0;
    double range[2] = {0.0, 1.0};
    check_pcurve_closed(pcurve, &closed, range);
    for (int k = 0; k + ZCLIP_ENTRY <= w.pending_curve_views_length; k += ZCLIP_ENTRY) {
        uint8_t *r = w.pending_curve_views + k;
        double ends[2];
        memcpy(ends, r + 16, sizeof ends);
        // Two zero ends mean the whole entity, which holds for the pcurve as well.
        if (!(std::fabs(ends[0]) > 1e-6 || std::fabs(ends[1]) > 1e-6)) continue;
        for (int side = 0; side < 2; ++side) {
            double d[6], foot[3], param = 0.0, distance = 0.0;
            if (eval_conic_derivs(conic, 1, &ends[side], 0, d) != 0 ||
                project_point_to_pcurve_fixed_tol(pcurve, d, foot, &param, &distance) != 0) {
                if (debug20())
                    print_progress_debug(side == 0 ? "Debug: Failed to project conic start point to pcurve\n"
                                                   : "Debug: Failed to project conic end point to pcurve\n");
                continue;
            }
            // On a closed curve the first and the last point coincide, so the end of a range may
            // project to the first parameter. On a curve from 0 to 1, an end found at 0 is set to
            // 1, or the range would finish before it starts.
            if (side == 1 && closed && std::fabs(param - range[0]) < 1e-6) {
                if (debug20()) print_progress_debug("Adjusting trim closed end from %g to %g\n", ends[1], range[1]);
                param = range[1];
            } else if (debug20()) {
                print_progress_debug(side == 0 ? "Adjusting trim start from %g to %g\n"
                                               : "Adjusting trim end from %g to %g\n",
                                     ends[side], param);
            }
            ends[side] = param;
        }
        memcpy(r + 16, ends, sizeof ends);
    }
}
