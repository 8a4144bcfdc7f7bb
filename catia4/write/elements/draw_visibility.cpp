// The visibility of a drawing entity in its view, from its ENT_VIS_ATTR
// records: the hidden and visible parameter intervals that the 2D writers
// draw, and the line style and thickness its first styled record gives.
#include <cmath>
#include <cstdlib>

#include "catia4/write/elements/drawing_elements.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/catia_writer.h"
#include "gco/freeform.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

// Walks an entity's visibility records for two separate purposes. One path decodes each record,
// keeps the hidden portions that name the requested view and lays them over the entity's parameter
// range, filling the gaps with visible intervals. That list grows one interval at a time in
// malloc'd arrays, which the caller releases through the matching free function. The other path
// ignores the view, takes the first record with a non-zero font and sets the line type and
// thickness of a given element from it.
constexpr double SNAP = 1e-5;
constexpr double WHOLE = 1e-4;
// Affects the debug print alone, where shorter intervals are starred; they stay in the list.
constexpr double SHORT_INTERVAL = 0.001;

}  // namespace

bool read_vis_record(Gco_data *gco_data, int gco_id, int position, Vis_record *out)
{
    const Gco_attributes *list = gco_data[gco_id].attributes;
    if (!list || position < 0 || position >= list->count) return false;
    const Gco_attribute &a = list->records[position];
    // Slots 2 and 4 are read as doubles although the record's type tag must be 'i'. On false, out
    // is left untouched.
    if (a.count < 8 || !a.values || a.value_type != 'i') return false;
    out->view = a.values[0].i;
    out->start_segment = a.values[1].i;
    out->start = a.values[2].d;
    out->end_segment = a.values[3].i;
    out->end = a.values[4].d;
    out->font = a.values[5].i;
    out->thickness = a.values[6].i;
    out->colour = a.values[7].i;
    return true;
}

void entity_parameter_range(const Gco_data &r, double *l0, double *l1)
{
    *l0 = 0.0;
    *l1 = 1.0;
    if (!r.header || !r.entity) return;
    if (r.header->entity_type == GCO_CONIC) {
        const auto *c = static_cast<const Gco_conic *>(r.entity);
        *l0 = c->start_angle;
        *l1 = c->end_angle;
    } else if (r.header->entity_type == GCO_PCURVE) {
        const auto *p = static_cast<const Gco_pcurve *>(r.entity);
        // An active trim wins over the knots. Otherwise the last knot used is npoints + degree -
        // 2, so 4 points with degree 4 end at knots[6]; the guard keeps that index from going
        // negative.
        if (p->trim == 1) {
            *l0 = p->extents[0];
            *l1 = p->extents[1];
        } else if (p->knots && p->npoints + p->degree - 1 > 0) {
            *l0 = p->knots[0];
            *l1 = p->knots[p->npoints + p->degree - 2];
        }
    }
}

// The list must start with null pointers or hold earlier results of this function. With n = 2,
// flags grows to 4 ints and pairs to 6 doubles, and the new interval lands in pairs[4] and
// pairs[5]. When memory runs out the interval is dropped without a report.
void add_vis_interval(int hidden, double start, double end, Vis_intervals *list)
{
    const int n = list->flags ? list->flags[0] : 0;
    auto *flags = static_cast<int *>(realloc(list->flags, sizeof(int) * size_t(n + 2)));
    if (!flags) return;
    if (!list->flags) flags[0] = 0;
    // Stored before pairs is grown, because realloc may have moved the block. The count in
    // flags[0] rises last, so a failed second realloc leaves the old list valid.
    list->flags = flags;
    auto *pairs = static_cast<double *>(realloc(list->pairs, sizeof(double) * 2 * size_t(n + 1)));
    if (!pairs) return;
    list->pairs = pairs;
    flags[n + 1] = hidden;
    pairs[2 * n] = start;
    pairs[2 * n + 1] = end;
    flags[0] = n + 1;
}

void free_vis_intervals(Vis_intervals *list)
{
    free(list->flags);
    free(list->pairs);
    list->flags = nullptr;
    list->pairs = nullptr;
}

// Appends to list, so the caller passes it empty. Gaps are filled correctly only if the records
// come in ascending order, as nothing sorts them. For a conic from 0 to 2 with 0.5 to 1 hidden,
// the result is visible 0 to 0.5, hidden 0.5 to 1, visible 1 to 2.
void get_view_vis_intervals(int view_realm, Gco_data *gco_data, int gco_id, Vis_intervals *list)
{
    const Gco_data &r = gco_data[gco_id];
    const int type = r.header ? r.header->entity_type : 0;
    double l0, l1;
    entity_parameter_range(r, &l0, &l1);
    const bool debug = catia_write_options.debug_level == 20;
    const Gco_pcurve *pc = type == GCO_PCURVE ? static_cast<const Gco_pcurve *>(r.entity) : nullptr;
    int spans = 1;
    // Seven points with degree 4 give 2 spans; the degree test avoids a division by zero.
    if (pc && pc->degree >= 2) spans = (pc->npoints - 1) / (pc->degree - 1);
    int used = 0;
    bool whole_hidden = false;
    double last = l0;
    int position = -1;
    while (find_next_attribute(gco_data, gco_id, ATTR_COLOUR_RECORD, &position) == 0) {
        Vis_record v;
        if (!read_vis_record(gco_data, gco_id, position, &v)) continue;
        if (v.view != view_realm) continue;
        if (debug)
            print_progress_debug("DEBUG 2D gco id %d type %d view %d seg %d start %g seg %d end %g font %d thick %d "
                                 "col %d\n",
                                 gco_id, type, v.view, v.start_segment, v.start, v.end_segment, v.end, v.font,
                                 v.thickness, v.colour);
        if (v.font != 0) continue;
        const bool first = used == 0;
        ++used;
        double s = v.start_segment + v.start;
        double e = v.end_segment + v.end;
        // Snapping lets the exact comparisons below treat an end that misses the range limit by
        // rounding as lying on it, so no sliver of a visible interval appears.
        if (std::fabs(s - l0) < SNAP) s = l0;
        if (std::fabs(e - l1) < SNAP) e = l1;
        const bool bspline_first = pc && pc->type == 's' && first && spans > 1;
        if (pc) {
            if (bspline_first) {
                if (v.start_segment > 0) s -= 1.0;
                if (v.end_segment > 0) e -= 1.0;
            }
            if (std::fabs(s) < WHOLE && std::fabs(e - 1.0) < WHOLE) {
                whole_hidden = true;
                break;
            }
        }
        if (l0 >= s && e >= l1) {
            whole_hidden = true;
            break;
        }
        // Nothing of the range is left to hide. The tail after the loop then adds the visible rest
        // from last to l1.
        if (s >= l1 && (type == GCO_CONIC || type == GCO_PCURVE || first)) break;
        if (type == GCO_CONIC && std::fabs(s) < SNAP && std::fabs(e) < SNAP) {
            last = l0;
        } else if (l0 >= s && l0 >= e) {
            last = l0;
        } else {
            if (first && l0 < s) add_vis_interval(0, l0, s, list);
            else if (!first && s > last) add_vis_interval(0, last, s, list);
            add_vis_interval(1, s, e, list);
            last = e;
        }
        // Only the first record was shifted down by one, so last returns to the unshifted
        // numbering that the later records use.
        if (bspline_first && v.end_segment > 0) last += 1.0;
    }
    if (used == 0 || whole_hidden) {
        // The walk may have added intervals before it found the entity
        // wholly hidden: one hidden interval over the range replaces them.
        if (list->flags) list->flags[0] = 0;
        add_vis_interval(whole_hidden ? 1 : 0, l0, l1, list);
    } else if (l1 > last) {
        add_vis_interval(0, last, l1, list);
    }
    if (debug && list->flags) {
        for (int k = 0; k < list->flags[0]; ++k) {
            const double a = list->pairs[2 * k], b = list->pairs[2 * k + 1];
            const char *kind = list->flags[k + 1] ? "HID" : "VIS";
            if (b - a < SHORT_INTERVAL) print_progress_debug("DEBUG 2D vis %s start %g end %g ***********\n", kind, a, b);
            else print_progress_debug("DEBUG 2D vis %s start %g end %g\n", kind, a, b);
        }
    }
}

// Without a styled record the element gets line type 1 and thickness 2. An unreadable record makes
// the result 1 but does not stop the search, and both setters still run. A later setter error
// replaces the earlier result.
int apply_ent_vis_style(int model, int element, Gco_data *gco_data, int gco_id)
{
    int line_type = 1, thickness = 2, result = 0;
    int position = -1;
    while (find_next_attribute(gco_data, gco_id, ATTR_COLOUR_RECORD, &position) == 0) {
        Vis_record v;
        if (!read_vis_record(gco_data, gco_id, position, &v)) {
            print_progress_error("Error retrieving ENT_VIS_ATTR for gco entity %d\n", gco_id);
            result = 1;
            continue;
        }
        if (v.font != 0) {
            line_type = map_line_font(v.font);
            thickness = v.thickness;
            break;
        }
    }
    int error = 0;
    set_element_line_type(model, element, line_type, &error);
    if (error != 0) {
        print_progress_error("ERROR failure to modify line style\n");
        result = error;
    }
    error = 0;
    set_element_thickness(model, element, thickness_width_code(thickness), &error);
    if (error != 0) {
        print_progress_error("ERROR failure to modify line thickness\n");
        result = error;
    }
    return result;
}
