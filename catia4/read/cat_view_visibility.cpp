// How each converted entity shows in the views of the drafts being read:
// its bit in every view's "VIEW ENT VIS BITMASK", cleared where a view hides
// it, and "ENT VIS ATTR" attributes for each piece drawn otherwise than
// plain, visible and solid. Also the growth of the block while CATIA V4 is
// read, which must grow every view mask with it.
//
// The display sub-records are untrusted: entries are read only within the
// sub-record, a curve's segments are checked against its knot vector, and a
// mask too small for an entity is grown before its bit is touched.
#include "catia4/read/cat_record_layout.h"
#include "catia4/read/cat_read_state.h"
#include "catia4/read/cat_drawings.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_traverse.h"
#include "runtime/masks.h"
#include "runtime/progress.h"
#include "runtime/utils.h"
#include "platform/math_constants.h"

namespace {

constexpr int ENT_VIS_ATTR = 2;
constexpr int DISPLAY_SUBRECORD = 44;
constexpr int OWN_ENTRY_BYTES = 16;
// Bytes of an entry as read below: plane at 0, validity at 2, flags at 6 and 7, arc numbers at 8
// and 10, colour at 13, thickness at 14, line type in the high half of 15, and two stored reals at
// 16 and 24.
constexpr int CURVE_ENTRY_BYTES = 32;


// Element 0 means nothing is held. The key is the element number alone, so the bytes must be
// dropped before the same number can mean another element.
Held_display &held_display = cat_read_state.drawings.held_display;

// A sub-record that is not there (as against one that cannot be read).
bool display_missing(int found)
{
    return found == -5 || found == -6;
}

// The curve's display entries, held until another element is asked for:
// none when it has no display sub-record; *status the code of a lookup or
// read that failed (nothing is held then).
const std::vector<unsigned char> &display_entries(int element, int *status)
{
    *status = 0;
    // An empty result is a hit too, so a curve without display data is not looked up again for
    // each further view.
    if (held_display.element == element) return held_display.bytes;
    held_display.element = element;
    held_display.bytes.clear();
    const int data = get_elem_data_addr(element);
    const int index = data >= 0 ? get_elem_index_addr(data) : -1;
    // A curve's display data hangs on the record its link 1 names, not on its own data as in
    // add_own_piece.
    const int target = index >= 0 ? get_index_link_addr(index, 1) : -1;
    const int target_data = target > 0 ? get_index_data_addr(target) : -1;
    if (target_data < 0) return held_display.bytes;
    int address = 0, length = 0;
    const int found = find_elem_subrecord(target_data, DISPLAY_SUBRECORD, 1, &address, &length);
    if (found != 0) {
        // A missing sub-record leaves the element held with no bytes; a failed lookup releases it,
        // so that the next call tries again instead of taking the failure for an empty list.
        if (!display_missing(found)) {
            held_display.element = 0;
            *status = found;
        }
        return held_display.bytes;
    }
    if (length < CURVE_ENTRY_BYTES) return held_display.bytes;
    try {
        held_display.bytes.resize(static_cast<size_t>(length));
    } catch (const std::bad_alloc &) {
        print_progress_error("Error: no memory for the view display data of element %d\n", element);
        held_display.element = 0;
        held_display.bytes.clear();
        *status = -1;
        return held_display.bytes;
    }
    const int read = read_data_bytes(address, length, held_display.bytes.data());
    if (read != 0) {
        held_display.element = 0;
        held_display.bytes.clear();
        *status = read;
    }
    return held_display.bytes;
}

using cat_record::be16_signed;

// Reals in the file are IBM floating point or big-endian IEEE, as cat_mvs_part says, so raw bytes
// must pass through here before any arithmetic.
double stored_real(const unsigned char *p)
{
    return cat_mvs_part ? ibm_to_ieee_double(p) : read_be_double(p);
}

// Chooses between the two layouts: these types are read by add_curve_pieces in 32-byte entries,
// the rest by add_own_piece in 16-byte ones.
bool is_curve_type(int type)
{
    return type == 2 || type == 3 || (type >= 20 && type <= 24) || type == 103;
}

// Types outside this list get no per-view pieces at all; only the entity-wide part made in
// set_entity_view_visibility applies to them.
bool has_view_pieces(int type)
{
    switch (type) {
    case 1: case 2: case 3: case 5: case 6: case 7: case 13: case 17: case 20: case 21: case 22: case 23: case 24:
    case 103: case 117: case 317: return true;
    default: return false;
    }
}

// A piece's limit in the entity's own parameters.
void convert_parameter(const Gco_data &record, int type, const double *xmat, int lmat, bool limited, bool is_start,
                       int segment, double parameter, int *arc, double *value)
{
    *arc = 0;
    if (type == 2) {
        double t = is_start ? 0.0 : 1.0;
        // The data array holds the line's parameter range as stored reals,
        // in the model's number format.
        const double r0 = xmat && lmat >= 2 ? stored_real(reinterpret_cast<const unsigned char *>(xmat)) : 0.0;
        const double r1 = xmat && lmat >= 2 ? stored_real(reinterpret_cast<const unsigned char *>(xmat + 1)) : 0.0;
        // Maps the limit to 0..1 along the line: with a range of 10 to 30, parameter 15 gives
        // 0.25, and 35 gives 1.25, which is cut to 1. An empty range would divide by zero, so it
        // keeps the full line.
        if (limited && xmat && lmat >= 2 && r1 != r0) {
            t = (parameter - r0) / (r1 - r0);
            t = t < 0 ? 0 : (t > 1 ? 1 : t);
        }
        *value = t;
        return;
    }
    if ((type >= 20 && type <= 23) || type == 103) {
        // Limits are stored in degrees, so 90 becomes PI / 2. An unlimited piece takes the angles
        // of the converted conic, or 0 and 1 when the entity is not one.
        if (limited) {
            *value = parameter * PI / 180.0;
        } else if (record.header && record.header->entity_type == 2 && record.entity) {
            const Gco_conic *c = static_cast<const Gco_conic *>(record.entity);
            *value = is_start ? c->start_angle : c->end_angle;
        } else {
            *value = is_start ? 0.0 : 1.0;
        }
        return;
    }
    double result = is_start ? 0.0 : 1.0;
    if (record.header && record.header->entity_type == 6 && record.entity) {
        const Gco_pcurve *p = static_cast<const Gco_pcurve *>(record.entity);
        const int nknots = p->knots ? p->degree + p->npoints - 1 : 0;
        if (nknots >= 1) {
            const double lo = p->trim == 1 ? p->extents[0] : p->knots[0];
            const double hi = p->trim == 1 ? p->extents[1] : p->knots[nknots - 1];
            result = is_start ? lo : hi;
            // Segments count from 1 and span degree knots each. With degree 3, segment 2 runs from
            // knots[3] to knots[6]; if these are 1 and 2, parameter 0.5 gives 1.5, returned as arc
            // 1 and remainder 0.5. A segment outside the knot vector leaves the curve's own end in
            // place. The products are 64-bit because the segment number comes from the file.
            const long long a = static_cast<long long>(p->degree) * (segment - 1);
            const long long b = static_cast<long long>(p->degree) * segment;
            if (limited && segment >= 1 && b < nknots) {
                const double h = p->knots[a];
                result = parameter * (p->knots[b] - h) + h;
            }
        }
    }
    // A limit of damaged knots (NaN, 1e30) has no arc number: it stays on
    // the first arc.
    if (double_to_int(std::floor(result), arc) != 0) *arc = 0;
    *value = result - *arc;
}

// Value 0 of the attribute is the highest bit index the mask holds, not a count of bits, so an
// index equal to it still fits. Value 1 is the mask itself.
void clear_bit_in(Gco_attribute &a, int index, int plane)
{
    if (a.count < 2 || !a.values || !a.values[1].mask) return;
    int nbits = a.values[0].i;
    if (nbits < index) {
        print_progress_warn("Warning: View %d VIEW ENT VIS BITMASK is too small\n", plane);
        // The bit at nbits belongs to another entity: the mask grows to
        // hold this one, its new bits visible.
        const size_t old_bytes = static_cast<size_t>((static_cast<long long>(nbits < 0 ? 0 : nbits) + 8) / 8);
        // From highest bit 10 to index 20 the mask goes from 2 bytes to 3, and byte 2 is filled.
        // As index is above nbits here, the new size is never below the old one and the fill
        // length cannot wrap.
        const size_t bytes = static_cast<size_t>(index / 8 + 1);
        unsigned char *mask = static_cast<unsigned char *>(std::realloc(a.values[1].mask, bytes));
        // A failed realloc leaves the old mask valid and still owned by the attribute; going on
        // would write past its end.
        if (!mask) return;
        std::memset(mask + old_bytes, 0xFF, bytes - old_bytes);
        a.values[1].mask = mask;
        a.values[0].i = index;
    }
    unsigned char *mask = a.values[1].mask;
    // Bit 0 is the top bit of byte 0: index 10 clears 0x20 in byte 1.
    mask[index / 8] = static_cast<unsigned char>(mask[index / 8] & ~(0x80 >> (index % 8)));
}

// Turns an exception from the vector into false, so that callers can hand back -1 as they do for
// other failures.
bool append_subpart(std::vector<Subpart> &parts, const Subpart &s, const char *message)
{
    try {
        parts.push_back(s);
    } catch (...) {
        print_progress_error("%s", message);
        print_progress_error("      insufficient memory available.\n");
        return false;
    }
    return true;
}

// The pieces of a curve on the current plane.
int add_curve_pieces(const Gco_data &record, int element, int type, const double *xmat, int lmat, int plane,
                     Gco_data *gco_data, int view_slot, int index, std::vector<Subpart> &parts)
{
    int status = 0;
    const std::vector<unsigned char> &d = display_entries(element, &status);
    if (status != 0) return status;
    // The division drops an incomplete entry at the end of the sub-record.
    const size_t entries = d.size() / CURVE_ENTRY_BYTES;
    bool matched = false;
    int piece = 0;
    for (size_t e = 0; e < entries; ++e) {
        const unsigned char *p = d.data() + e * CURVE_ENTRY_BYTES;
        if (be16_signed(p) != plane) {
            // Entries of one plane are taken to stand together, so the first entry of another
            // plane after a match ends the scan.
            if (matched) break;
            continue;
        }
        matched = true;
        ++piece;
        int start_arc = be16_signed(p + 8), end_arc = be16_signed(p + 10);
        double t0 = stored_real(p + 16), t1 = stored_real(p + 24);
        if (type == 3 && get_curve_kind(get_elem_index_word(element)) == 103) {
            t0 *= DEGREES_PER_RADIAN;
            t1 *= DEGREES_PER_RADIAN;
        }
        // An entry with all limits zero means the whole curve; it is given the same -1 arc numbers
        // as one stored without limits.
        if (start_arc == 0 && end_arc == 0 && std::fabs(t0) < 1e-6 && std::fabs(t1) < 1e-6) start_arc = end_arc = -1;
        const bool limited = start_arc != -1 || end_arc != -1;
        Subpart s{plane, piece, 0, 0.0, 0, 1.0, -1, -1, -1, -1};
        convert_parameter(record, type, xmat, lmat, limited, true, start_arc, t0, &s.start_arc, &s.start_parameter);
        convert_parameter(record, type, xmat, lmat, limited, false, end_arc, t1, &s.end_arc, &s.end_parameter);
        const bool valid = p[2] != 0;
        const bool hidden = (p[7] & 0x08) != 0;
        // -1 stands for "not stated", here and in the three fields below; such a field does not by
        // itself lead to an attribute.
        s.isho = valid ? (hidden ? 0 : 1) : -1;
        s.icol = (p[7] & 0x20) ? p[13] : -1;
        s.ithk = (p[6] & 0x04) ? p[14] : -1;
        if (p[7] & 0x01) {
            // The high half of the byte is the line type plus one: 0x30 gives 2. Halves 0 and 1
            // give -1, and those above 7 fall back to line type 1.
            const int lt = (p[15] >> 4) - 1;
            s.ilnt = lt >= 1 && lt <= 6 ? lt : (lt >= 7 ? 1 : -1);
        }
        if (!append_subpart(parts, s, "Error: in malloc subpart_struct\n")) return -1;
        // One hidden piece is enough to clear the entity's bit for the whole view; the attributes
        // then describe the pieces one by one.
        if (s.isho == 0) clear_view_mask_bit(gco_data, view_slot, index);
    }
    return 0;
}

// A non-curve element's own display entry for the current plane.
int add_own_piece(int element, int plane, Gco_data *gco_data, int view_slot, int index, std::vector<Subpart> &parts)
{
    const int data = get_elem_data_addr(element);
    int address = 0, length = 0;
    if (data < 0) return 0;
    // No display sub-record: no pieces. One that cannot be read ends the
    // pieces with its code.
    const int found = find_elem_subrecord(data, DISPLAY_SUBRECORD, 1, &address, &length);
    if (found != 0) return display_missing(found) ? 0 : found;
    unsigned char entry[OWN_ENTRY_BYTES];
    int isho = -1;
    for (int at = 0; at + OWN_ENTRY_BYTES <= length; at += OWN_ENTRY_BYTES) {
        if (const int read = read_data_bytes(address + at, OWN_ENTRY_BYTES, entry); read != 0) return read;
        // The first entry for the plane decides, even when its validity byte is zero and isho
        // stays -1.
        if (be16_signed(entry) != plane) continue;
        if (entry[2] != 0) isho = (entry[7] & 0x08) ? 0 : 1;
        break;
    }
    // Only a hidden element needs a part; a visible or unstated one keeps its mask bit.
    if (isho != 0) return 0;
    if (!append_subpart(parts, Subpart{plane, -1, 0, 0.0, 1, 0.0, 0, -1, -1, -1}, "Error: in malloc subpart_struct\n"))
        return -1;
    clear_view_mask_bit(gco_data, view_slot, index);
    return 0;
}

// Writes attributes for the parts that pass the filter. A failure stops the loop, but attributes
// already added stay.
void add_vis_attributes(Gco_data *gco_data, int index, const std::vector<Subpart> &parts)
{
    for (const Subpart &s : parts) {
        if (!(s.isho == 0 || s.icol == 0 || s.ithk > 0 || s.ilnt > 1)) continue;
        // Font 0 marks a hidden piece whatever its line type; -1 means no font given. Thickness
        // below 1 becomes -1 likewise.
        const int font = s.isho == 0 ? 0 : (s.ilnt < 1 ? -1 : s.ilnt);
        const int thickness = s.ithk < 1 ? -1 : s.ithk;
        if (add_entity_attribute(gco_data, index, ENT_VIS_ATTR, ATTR_KNOWN, "ENT VIS ATTR", 'i', 8, s.bpln, s.start_arc,
                                 0, s.end_arc, 0, font, thickness, -1) != 0) {
            print_progress_error("Error: in malloc/realloc for visiblity attributes\n");
            return;
        }
        // The attribute is created with integers only, zeros holding places 2 and 4. The two real
        // parameters are then written into the record just appended, which is the last in the
        // list.
        Gco_attributes *list = gco_data[index].attributes;
        Gco_attribute &a = list->records[list->count - 1];
        a.values[2].d = s.start_parameter;
        a.values[4].d = s.end_parameter;
    }
}

}  // namespace

// Line type 2 becomes font 5. A type outside 1 to 6 comes back negated, so 7 gives -7, which
// add_vis_attributes turns into "no font".
int map_catia_line_type(int type)
{
    static const int fonts[6] = {1, 5, 2, 7, 3, 8};
    return type >= 1 && type <= 6 ? fonts[type - 1] : -type;
}

void forget_held_display(void)
{
    held_display.element = 0;
    held_display.bytes.clear();
    held_display.bytes.shrink_to_fit();
}

// view_slot must be the slot of a view record, since its entity is read as a Gco_view unchecked. A
// view without attributes is left as it is.
void clear_view_mask_bit(Gco_data *gco_data, int view_slot, int index)
{
    Gco_attributes *list = gco_data[view_slot].attributes;
    if (!list || !list->records) return;
    const int plane = static_cast<const Gco_view *>(gco_data[view_slot].entity)->number;
    for (int k = 0; k < list->count; ++k)
        if (list->records[k].code == ATTR_VIEW_VISIBILITY) clear_bit_in(list->records[k], index, plane);
}

// Never shrinks the block. On failure the block keeps its old array and nalloc, which is how a
// caller can tell; on success, pointers into the old array are stale.
void realloc_gco_data(GCO_block_struct *block, int capacity, int ndrawings, int *drawings)
{
    const int old = block->nalloc;
    if (capacity <= old) return;
    Gco_data *grown = static_cast<Gco_data *>(std::realloc(block->gco_data, sizeof(Gco_data) * static_cast<size_t>(capacity)));
    if (!grown) {
        print_progress_error("Error: realloc gco_data failed for %d to %d\n", old, capacity);
        return;
    }
    for (int k = old; k < capacity; ++k)
        grown[k] = Gco_data{GCO_ID_VACANT, GCO_ID_VACANT, nullptr, nullptr, nullptr, nullptr};
    block->gco_data = grown;
    block->nalloc = capacity;
    // One byte more than capacity / 8, so that bit index capacity itself fits: 100 gives 13 bytes,
    // bits 0 to 103.
    const size_t bytes = static_cast<size_t>(capacity / 8 + 1);
    for (int d = 0; drawings && d < ndrawings; ++d) {
        const int slot = drawings[d];
        if (slot < 0 || slot >= block->num_ents || !grown[slot].header || grown[slot].header->entity_type != 14 ||
            !grown[slot].entity)
            continue;
        const Gco_drawing *drawing = static_cast<const Gco_drawing *>(grown[slot].entity);
        for (int v = 0; v < drawing->view_count; ++v) {
            const int view = find_view_record(grown, block->num_ents, drawing->view_ids[v]);
            if (view < 0) continue;
            Gco_attributes *list = grown[view].attributes;
            // New bits follow the view's own state, so entities added later start hidden in a view
            // that is not visible.
            const unsigned char fill = grown[view].header->visible == 'n' ? 0x00 : 0xFF;
            for (int k = 0; list && list->records && k < list->count; ++k) {
                Gco_attribute &a = list->records[k];
                if (a.code != ATTR_VIEW_VISIBILITY || a.count < 2 || !a.values) continue;
                const int nbits = a.values[0].i < 0 ? 0 : a.values[0].i;
                if (nbits >= capacity) continue;
                unsigned char *mask = static_cast<unsigned char *>(std::realloc(a.values[1].mask, bytes));
                if (!mask) {
                    print_progress_error("Error: realloc view %d vis bit mask failed for %d to %d\n", view, nbits,
                                         capacity);
                    // This view keeps its old mask and bit index, so clear_bit_in can still grow
                    // it when an entity beyond it is hidden.
                    continue;
                }
                const size_t from = static_cast<size_t>((static_cast<long long>(nbits) + 8) / 8);
                if (from < bytes) std::memset(mask + from, fill, bytes - from);
                a.values[1].mask = mask;
                a.values[0].i = capacity;
            }
        }
    }
}

// Returns 0 or the first failing code. Attributes are added after all views succeed, so an error
// leaves none, though mask bits cleared by then stay cleared.
int set_entity_view_visibility(int model, Gco_data *gco_data, int count, int index, int element, double *xmat,
                               int lmat, int type, int ndrawings, int *drawings)
{
    int show = 0, pick = 0, colour = 0, blank = 0, thickness = 0, line_type = 0, ier = 0;
    cirvis(&model, &element, &show, &pick, &colour, &blank, &thickness, &line_type, &ier);
    if (ier != 0) return ier;
    // Scratch for every element in turn: its room is kept, so that elements
    // after the first make no allocation of their own here.
    std::vector<Subpart> &parts = cat_read_state.drawings.subparts;
    parts.clear();
    // The first part describes the entity outside any view, with plane -1 and the full range, from
    // arc 0 at 0.0 to arc 0 at 1.0.
    if (!append_subpart(parts,
                        Subpart{-1, -1, 0, 0.0, 0, 1.0, show, colour, thickness, map_catia_line_type(line_type)},
                        "Error: in malloc or realloc subpart_struct\n"))
        return -1;
    const Gco_data &record = gco_data[index];
    if (entmask[MASK_DRAFT] > 0 && record.header && record.header->realm == 'm' && ndrawings > 0 && drawings &&
        has_view_pieces(type)) {
        for (int d = 0; d < ndrawings; ++d) {
            const int slot = drawings[d];
            // A slot that is no drawing is an error here, whereas realloc_gco_data passes over it.
            if (slot < 0 || slot >= count || !gco_data[slot].header || gco_data[slot].header->entity_type != 14 ||
                !gco_data[slot].entity)
                return -1;
            const Gco_drawing *drawing = static_cast<const Gco_drawing *>(gco_data[slot].entity);
            for (int v = 0; v < drawing->view_count; ++v) {
                const int view = find_view_record(gco_data, count, drawing->view_ids[v]);
                if (view < 0) return -1;
                const int plane = static_cast<const Gco_view *>(gco_data[view].entity)->number;
                cicbpl(&model, &plane, &ier);
                if (ier != 0) return ier;
                const int r = is_curve_type(type)
                                  ? add_curve_pieces(record, element, type, xmat, lmat, plane, gco_data, view, index,
                                                     parts)
                                  : add_own_piece(element, plane, gco_data, view, index, parts);
                if (r != 0) return r;
            }
        }
    }
    add_vis_attributes(gco_data, index, parts);
    return 0;
}
