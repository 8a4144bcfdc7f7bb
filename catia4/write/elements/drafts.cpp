// Drafts and views: every GCO drawing becomes a draft with its own view,
// every GCO view of it a view with its background plane, scale, clipping
// box, translation and layer filter. The views of the model are kept in
// the writer's background plane table (view element, view number) with the
// current view; each view's plane also takes its entry in the master
// workspace's placement table, where the 2D writers look its axes up.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_record_layout.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/driver/startpart.h"
#include "catia4/write/driver/model_file.h"
#include "catia4/write/driver/tgid_map.h"
#include "catia4/write/driver/write_driver.h"
#include "catia4/write/elements/detail_dispatch.h"
#include "catia4/write/elements/drawing_elements.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/model_records.h"
#include "catia4/write/records/elements/view_visibility.h"
#include "catia4/write/records/format/record_format.h"
#include "catia4/write/records/model/initial_records.h"
#include "catia4/write/records/model/layer_filter_records.h"
#include "catia4/write/records/model/startpart_copies.h"
#include "catia4/write/write_options.h"
#include "gco/dumps.h"
#include "gco/vector.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

namespace {

constexpr int DRAFT_NAME_MAX = 16;
constexpr int VIEW_NAME_MAX = 70;
// A rename adds "_%02d", three characters, so a cut at 13 fills the 16 of DRAFT_NAME_MAX exactly.
constexpr int RENAME_AT = 13;
constexpr int SUBTYPE_VIEW = 7680;          // 30, 0
constexpr int SUBTYPE_CURRENT_VIEW = 7808;  // 30, 128
// A scale or box value within this of 0 is taken for none and not written.
constexpr double VIEW_ZERO = 1e-5;

// ---- small record helpers -------------------------------------------------------------------

using cat_record::put_be16;
using cat_record::put_be32;
using cat_record::put_subrecord_head;

// Singles too small for a normal float are stored as 0.
void single(uint8_t *r, int byte, double v)
{
    // Narrowing comes first, so a double that only becomes subnormal as a float is caught by the
    // test too.
    float f = float(v);
    if (std::fabs(f) < 1.1754943508222875e-38f) f = 0.0f;
    put_model_single(f, catia_writer.mvs, r + byte);
}

// A zeroed DATA record of units 8-byte words with its frame; the element
// counter advances.
// The name of the view being created; empty for a numbered "*VU ".
constexpr std::string &next_view_name = catia_write_state.drawing.next_view_name;

// Bytes 0-3 take the index position current at this moment, which is how set_view_subtype later
// gets from a DATA record to its INDEX record. Build the record before its pair is appended. The
// caller's units must count the two words of this frame as well as all subrecords.
std::vector<uint8_t> data_record(int units, int subrecords)
{
    std::vector<uint8_t> r(size_t(units) * 8, 0);
    put_be32(r.data(), 0, uint32_t(catia_writer.index_words));
    put_be32(r.data(), 4, uint32_t(units));
    put_be16(r.data(), 8, 1);
    put_be16(r.data(), 10, subrecords);
    put_be32(r.data(), 12, uint32_t(catia_writer.sequence_number++));
    return r;
}

// The frame of an INDEX record of 5 + extra words.
std::vector<uint8_t> index_record(int extra_words, int subtype, int number, int layer_word, int flags, int tail,
                                  int data_units, int data_position)
{
    // data_position has to be the value of data_words from before the DATA record is appended,
    // because that is where the record will start.
    std::vector<uint8_t> r(size_t(5 + extra_words) * 8, 0);
    uint8_t *p = r.data();
    put_be16(p, 0, 5 + extra_words);
    put_be16(p, 2, 191);
    put_be16(p, 4, subtype);
    put_be16(p, 6, number);
    put_be16(p, 10, layer_word);
    put_be16(p, 12, flags);
    put_be16(p, 14, tail);
    // The top byte holds 1 and the length keeps the low 24 bits: 17 units give 0x01000011.
    put_be32(p, 16, (1u << 24) | (uint32_t(data_units) & 0xFFFFFFu));
    put_be32(p, 20, uint32_t(data_position));
    put_be32(p, 36, uint32_t(catia_writer.index_words));
    return r;
}

// A blank-padded identifier of n characters in 8-byte units, converted for
// MVS; at least one unit.
std::vector<uint8_t> padded_name(const char *name, int n)
{
    // Rounds up to whole units: 8 characters take one unit, 9 take two, and an empty name takes
    // one unit of blanks.
    const int units = std::max(1, (n + 7) / 8);
    std::vector<uint8_t> t(size_t(units) * 8, ' ');
    if (n > 0) memcpy(t.data(), name, size_t(n));
    // Converted after the padding, so that the blanks are translated along with the name.
    if (catia_writer.mvs) convert_ebcdic_ascii(reinterpret_cast<char *>(t.data()), int(t.size()), 1);
    return t;
}

// The flag word of a background plane's INDEX record: shown (0x67) unless
// a noshow file turned planes off (0x23). A file that does not name planes
// leaves them as they are.
int background_plane_flags(void)
{
    return noshow_class_state(NOSHOW_CLASS_PLANES) == 0 ? 0x2300 : 0x6700;
}

// A failed DATA write returns 4 before the index stream is touched; otherwise the result is the
// status of the index write. Callers note index_words and data_words beforehand, since those are
// the positions the two records will have.
int append_pair(const std::vector<uint8_t> &data, const std::vector<uint8_t> &index)
{
    if (write_data_record(data_stream(), data.data(), int(data.size())) != 0) return 4;
    return write_index_record(index_stream(), index.data(), int(index.size()));
}

// ---- the model's views ------------------------------------------------------------------------

int find_view(int element)
{
    // The table is a flat array of pairs: the view's element at 2k, its number at 2k + 1. The
    // search goes by element because a number can occur more than once; create_draft_records
    // reuses the first view's.
    const Catia_writer &w = catia_writer;
    for (int k = 0; k < w.bpln_count; ++k)
        if (w.bpln_table[2 * k] == element) return k;
    return -1;
}

int highest_view_number(void)
{
    // An empty table gives 0, so the first view numbered from here becomes 1. Gaps are not filled:
    // after 1, 2 and 5 the next view is 6.
    const Catia_writer &w = catia_writer;
    int n = 0;
    for (int k = 0; k < w.bpln_count; ++k) n = std::max(n, int(w.bpln_table[2 * k + 1]));
    return n;
}

// The subtype word of the view's INDEX record; 0, or -3 / -4.
int set_view_subtype(int element, int subtype)
{
    // Goes from the DATA record to the INDEX record through the position stored in its first word.
    // -3 stands for a failed read, -4 for a failed write.
    uint8_t word[4];
    // File words are 4 bytes and count from 1, elements are 8-byte units that also count from 1,
    // so word 2 * element - 1 is the first word of the record.
    if (read_file_word(data_stream(), nullptr, 2L * element - 1, word) != 0) return -3;
    const long index = long(read_be32u(word));
    const long position = 2 * index;  // bytes 4-7 of the record
    if (read_file_word(index_stream(), nullptr, position, word) != 0) return -3;
    // The word also holds the view number in its lower half. Reading it first and changing just
    // the upper two bytes keeps that number.
    word[0] = uint8_t(subtype >> 8);
    word[1] = uint8_t(subtype);
    if (write_file_words(index_stream(), nullptr, position, 1, word) != 0) return -4;
    return 0;
}

// ---- the model's draft table ----------------------------------------------------------------

constexpr std::vector<Draft_table_entry> &drafts = catia_write_state.drawing.drafts;
// Each group points into the matching list of view_group_entries, so the two must be cleared and
// rebuilt together.
constexpr std::vector<View_group> &view_groups = catia_write_state.drawing.view_groups;
constexpr std::vector<std::vector<View_group_entry>> &view_group_entries = catia_write_state.drawing.view_group_entries;

void mark_run_failed(void) { translator_options.write_errors = 1; }

// Factor from drawing units to model units. With the option at 1, a drawing of 25.4 gives 25.4;
// with both at 25.4 it gives 1. A missing drawing, or one without positive units, counts as 1, and
// so does an option that is not positive.
double unit_ratio(const Gco_drawing *d)
{
    const double u = translator_options.units > 0 ? translator_options.units : 1.0;
    return d && d->units > 0 ? d->units / u : 1.0 / u;
}

// A drawing without an id list has no listed views, whatever its view_count says.
bool view_listed(const Gco_drawing *d, int he_id)
{
    for (int k = 0; k < d->view_count && d->view_ids; ++k)
        if (d->view_ids[k] == he_id) return true;
    return false;
}

// Turns the rows of each draft into the group handed out by drawing_view_groups. It looks numbers
// up in the background plane table, so it has to run after the drafts are created.
void rebuild_view_groups(void)
{
    view_groups.clear();
    view_group_entries.clear();
    for (const Draft_table_entry &d : drafts) {
        // A placeholder fills entry 0, so the views count from 1 just as in the draft's rows,
        // where row 0 is the draft's own view. A draft that failed has no rows and keeps the
        // placeholder alone.
        std::vector<View_group_entry> e(1, View_group_entry{-1, 0, 0});
        for (int k = 1; k < d.row_count; ++k) {
            const int at = find_view(d.rows[k].v[3]);
            // The model's number of the view, found by its element; the GCO number stands in when
            // the element is not in the table.
            const int number = at >= 0 ? catia_writer.bpln_table[2 * at + 1] : d.rows[k].v[1];
            e.push_back(View_group_entry{d.rows[k].v[0], d.rows[k].v[1], number});
        }
        view_group_entries.push_back(std::move(e));
    }
    // Pointers are taken once all the lists are in place. The count leaves out the placeholder:
    // three rows give a group of 2.
    for (const auto &e : view_group_entries) view_groups.push_back(View_group{int(e.size()) - 1, e.data()});
}

}  // namespace

// ---- the views' placement ---------------------------------------------------------------------

int put_view_placement(int view_number, const double origin[3], const double u[3], const double v[3])
{
    // Writes one view's origin and axes into the placement table inside the master record held in
    // memory. Entries are 80 bytes each and stay sorted by view number; a number already present
    // is overwritten in place. Returns -1 when the table is absent, does not fit in the record or
    // cannot grow.
    Catia_writer &w = catia_writer;
    if (!w.master_record || w.master_draft_word < 0) return -1;
    // master_draft_word counts 4-byte words, the rest of this function works in bytes.
    const int at = 4 * w.master_draft_word;
    if (at + 8 > w.master_size) return -1;
    uint8_t *r = w.master_record;
    const long units = long(read_be32u(r + at + 4));
    // The length in units covers a head of one unit and ten units per entry, so 21 units mean two
    // entries.
    const int entries = int(std::max(0L, (units - 1) / 10));
    if (at + 8 + 80L * entries > w.master_size) return -1;
    // Stays at the end of the table when no entry has the same or a higher number.
    int slot = entries;
    bool same = false;
    for (int k = 0; k < entries; ++k) {
        const int number = int16_t(read_be16u(r + at + 8 + 80 * k));
        if (number == view_number) {
            slot = k;
            same = true;
            break;
        }
        // The first higher number marks the insertion point: with 1, 2 and 5 present, view 4 goes
        // to slot 2 and 5 moves up.
        if (number > view_number) {
            slot = k;
            break;
        }
    }
    if (!same) {
        // The record must come from malloc. If growing fails, master_record still owns the old
        // block, since the pointer is replaced after the check.
        auto *grown = static_cast<uint8_t *>(realloc(r, size_t(w.master_size) + 80));
        if (!grown) return -1;
        r = grown;
        w.master_record = r;
        // Moves the later entries and also whatever follows the table in the master record.
        const int from = at + 8 + 80 * slot;
        memmove(r + from + 80, r + from, size_t(w.master_size - from));
        w.master_size += 80;
        // Two lengths cover the inserted entry, that of the whole record and that of the table,
        // and both grow by its 10 units.
        put_be32(r, 4, read_be32u(r + 4) + 10);
        put_be32(r, at + 4, uint32_t(units + 10));
    }
    uint8_t *e = r + at + 8 + 80 * slot;
    // Clears the old values when an entry is reused and the bytes after the number when it is new.
    memset(e, 0, 80);
    put_be16(e, 0, view_number);
    // The vectors are stored interleaved by component: origin x, u x, v x, then the y values, then
    // z. The nine doubles fill bytes 8 to 79.
    for (int c = 0; c < 3; ++c) {
        put_model_double(origin[c], w.mvs, e + 8 + 24 * c);
        put_model_double(u[c], w.mvs, e + 16 + 24 * c);
        put_model_double(v[c], w.mvs, e + 24 + 24 * c);
    }
    return 0;
}

// ---- records --------------------------------------------------------------------------------

void make_view_current(int model, int view_element, int *status)
{
    (void)model;
    Catia_writer &w = catia_writer;
    // A view that is not in the table is refused before either stream is touched.
    const int k = find_view(view_element);
    if (k < 0) {
        *status = VIEW_NOT_IN_TABLE;
        return;
    }
    // The former current view goes back to the plain subtype first, so that one view carries the
    // current mark. Nothing to do when there is none yet or when it is the same view.
    if (w.current_view_data > 0 && w.current_view_data != view_element &&
        set_view_subtype(w.current_view_data, SUBTYPE_VIEW) != 0) {
        *status = VIEW_NOT_IN_TABLE;
        return;
    }
    if (set_view_subtype(view_element, SUBTYPE_CURRENT_VIEW) != 0) {
        *status = VIEW_NOT_IN_TABLE;
        return;
    }
    // The writer's state follows after both subtype changes have succeeded. reset_view_parameters
    // finds its target through current_view_data.
    w.current_view_data = view_element;
    w.current_view_number = w.bpln_table[2 * k + 1];
    *status = 0;
}

// Writes a view, its placement entry and its background plane, and makes the view current. On
// input *view_number chooses the numbering: 0 takes the next free number, a negative value the
// number of the first view in the table, a positive value is used as it is. The three results are
// set on success alone.
void create_view_records(int model, const double origin[3], const double u[3], const double v[3], int show,
                         int *view_number, int *view_element, int *plane_element, int *status)
{
    (void)model;
    Catia_writer &w = catia_writer;
    *status = DRAW_RECORD_FAILED;
    // The status already says failure here, so each early return below reports one without setting
    // it again.
    double normal[3], second[3], axis[3] = {u[0], u[1], u[2]};
    if (vec3_unit_cross(u, v, normal, 1e-8) != 0) {
        // Parallel axes: the normal is the x axis, but the z axis for a u
        // along x, whose plane the x axis would leave without a second axis.
        const bool along_x = std::fabs(u[1]) <= 1e-8 && std::fabs(u[2]) <= 1e-8;
        normal[0] = along_x ? 0 : 1, normal[1] = 0, normal[2] = along_x ? 1 : 0;
    }
    // The second axis is rebuilt at right angles to u, in the plane of u and v: u = (1,0,0) with v
    // = (1,1,0) gives the normal (0,0,1) and the second axis (0,1,0).
    if (vec3_unit_cross(normal, u, second, 1e-8) != 0) {
        // Reached for example with a zero u, whose cross product vanishes for whichever normal was
        // picked.
        second[0] = 1, second[1] = 0, second[2] = 0;
    }
    int number = *view_number;
    int subtype = SUBTYPE_CURRENT_VIEW;
    if (number == 0) {
        number = highest_view_number() + 1;
        // The plain subtype is provisional, because make_view_current at the end raises the view
        // to the current one.
        subtype = SUBTYPE_VIEW;
    } else if (number < 0) {
        number = w.bpln_count > 0 ? w.bpln_table[1] : 1;
    }
    // Done before any record is written, so a failure here leaves both streams and the view
    // counter as they were.
    if (put_view_placement(number, origin, axis, second) != 0) return;

    // The view: identifier, orientation with translation and scale, and
    // all layers on.
    char ident[VIEW_NAME_MAX + 1];
    const char *name = ident;
    int n = 0;
    // create_catia_view leaves the GCO name here before its call. The draft's own view comes with
    // an empty name and gets a numbered one.
    if (!next_view_name.empty()) {
        n = std::min(int(next_view_name.size()), VIEW_NAME_MAX);
        name = next_view_name.c_str();
    } else {
        // The name counts views created, which need not agree with the view number chosen above.
        // Up to 9999 the prefix and four digits fit in 8 characters; larger counters get 16.
        const int counter = w.counters[MODEL_VIEWS] + 1;
        n = counter < 10000 ? 8 : 16;
        // The tag length is 0 for this one name and is put back at once, because it is shared by
        // the whole writer.
        const int saved_tag = w.tag_length;
        w.tag_length = 0;
        make_element_name("*VU ", counter, ident, n);
        w.tag_length = saved_tag;
    }
    ++w.counters[MODEL_VIEWS];
    const std::vector<uint8_t> text = padded_name(name, n);
    const int name_units = int(text.size()) / 8;
    // Two units of frame, 1 + name_units for the identifier, 8 for the orientation and 5 for the
    // layers: an 8-character name makes 17 units.
    std::vector<uint8_t> data = data_record(16 + name_units, 3);
    uint8_t *p = data.data();
    put_subrecord_head(p, 16, 1, 1, 1 + name_units);
    memcpy(p + 24, text.data(), text.size());
    int at = 24 + 8 * name_units;
    // Kind 6 is what set_view_description searches for when it overwrites these defaults, so kind
    // and layout must stay in step with it.
    put_subrecord_head(p, at, 2, 6, 8);
    put_be16(p, at + 8, show == 1 ? 256 : 0);
    // The default box reaches ten model sizes each way: a size of 1000 gives -10000 to 10000.
    const double d = 10.0 * w.model_size;
    // Values 5 and 6 are the translation, 7 is the scale and 9 to 12 are the box as min x, max x,
    // min y, max y. A scale or box that set_view_description leaves out therefore stays at 1 or at
    // the wide box.
    const double values[13] = {0, 1, 0, 0, 1, 0, 0, 1, 0, -d, d, -d, d};
    for (int k = 0; k < 13; ++k) single(p, at + 12 + 4 * k, values[k]);
    at += 64;
    // Kind 21 holds the layer mask of 32 bytes, which apply_layer_filter replaces with that of the
    // filter.
    put_subrecord_head(p, at, 3, 21, 5);
    memset(p + at + 8, 0xFF, 32);
    std::vector<uint8_t> index = index_record(1, subtype, number, 256, 0x4500, 0x8220, int(data.size()) / 8,
                                              w.data_words);
    put_be16(index.data(), 32, 1);
    put_be16(index.data(), 40, 0x5000);
    put_be16(index.data(), 42, 11);
    // Both positions are noted before the append, as they name the records about to be written.
    const int view_index = w.index_words;
    const int view_data = w.data_words;
    if (append_pair(data, index) != 0) return;
    // List 3 holds views as positive and drafts as negative index positions, in order of creation.
    if (add_record_pointer(3, view_index) != 0) return;
    const Record_pointer_list &l3 = w.lists[3];
    int head = 0;
    // Walks back to the latest draft, which is the one this view belongs to: in -5, 12, -30, 41
    // the search from the end stops at -30 and the head is 30.
    for (int k = l3.last; k >= 0; --k)
        if (l3.values[k] < 0) {
            head = -l3.values[k];
            break;
        }
    // Without a draft in the list its first entry serves as the head.
    if (head == 0 && l3.last >= 0) head = std::abs(l3.values[0]);
    (void)stamp_ring_sequence(head);
    // Has to precede make_view_current, which refuses a view that is not in the table.
    if (add_background_plane(view_data, number) != 0) return;

    // Its background plane.
    std::vector<uint8_t> plane = data_record(11, 2);
    uint8_t *q = plane.data();
    put_subrecord_head(q, 16, 1, 2, 7);
    // Interleaved like the placement entry, but without an origin: x of both axes, then y, then z,
    // up to byte 71.
    for (int c = 0; c < 3; ++c) {
        put_model_double(axis[c], w.mvs, q + 24 + 16 * c);
        put_model_double(second[c], w.mvs, q + 32 + 16 * c);
    }
    put_subrecord_head(q, 72, 2, 4, 2);
    put_be16(q, 80, 14);
    put_be16(q, 82, 28);
    // The plane carries the same number as its view, which ties the two together.
    std::vector<uint8_t> plane_index =
        index_record(0, 21377, number, 256, background_plane_flags(), 512, 11, w.data_words);
    const int plane_index_at = w.index_words;
    const int plane_data = w.data_words;
    if (append_pair(plane, plane_index) != 0) return;
    if (add_record_pointer(0, plane_index_at) != 0) return;

    int error = 0;
    make_view_current(model, view_data, &error);
    if (error != 0) return;
    *view_number = number;
    *view_element = view_data;
    *plane_element = plane_data;
    *status = 0;
}

// Writes the draft record and its first view. The name is cut to 16 characters and changed if a
// draft of the start part has it. Both elements are set on success alone.
void create_draft_records(int model, int name_length, const char *name, int *view_element, int *draft_element,
                          int *status)
{
    (void)model;
    Catia_writer &w = catia_writer;
    *status = DRAW_RECORD_FAILED;
    char text[DRAFT_NAME_MAX + 1] = {};
    int n = std::clamp(name_length, 0, DRAFT_NAME_MAX);
    memcpy(text, name, size_t(n));
    const std::string old(text, size_t(n));
    int serial = 0;
    bool renamed = false;
    // Each rename starts the search over, since the new name has to be checked against all the
    // taken ones. The limit of 100 keeps the serial to two digits.
    for (int k = 0; k < startpart_draft_name_count() && serial < 100;) {
        const char *taken = startpart_draft_name(k);
        // Taken when the name matches a taken one over its own length.
        if (taken && strncmp(taken, text, size_t(n)) == 0) {
            // Short names keep all their characters, long ones lose their tail: PLAN becomes
            // PLAN_00, ABCDEFGHIJKLMNO becomes ABCDEFGHIJKLM_00.
            const int from = std::min(n, RENAME_AT);
            snprintf(text + from, sizeof text - size_t(from), "_%02d", serial++);
            n = int(strlen(text));
            renamed = true;
            k = 0;
            continue;
        }
        ++k;
    }
    if (renamed) print_progress_warn("Warning: Draft \"%s\" has been used renamed to \"%s\"\n", old.c_str(), text);

    const std::vector<uint8_t> ident = padded_name(text, n);
    const int name_units = int(ident.size()) / 8;
    // Two units of frame, 1 + name_units for the identifier and 2 for the closing subrecord.
    std::vector<uint8_t> data = data_record(5 + name_units, 2);
    uint8_t *p = data.data();
    put_subrecord_head(p, 16, 1, 1, 1 + name_units);
    memcpy(p + 24, ident.data(), ident.size());
    put_subrecord_head(p, 24 + 8 * name_units, 2, 108, 2);
    std::vector<uint8_t> index =
        index_record(0, stp_is_open() ? 33 : 161, 0, 0, 0x6700, 512, int(data.size()) / 8, w.data_words);
    const int draft_index = w.index_words;
    const int draft_data = w.data_words;
    if (append_pair(data, index) != 0) return;
    // The minus sign marks a draft. create_view_records looks for it to find the draft of a new
    // view, so it must be in the list before the draft's views.
    if (add_record_pointer(3, -draft_index) != 0) return;
    // Without a start part the model's first draft is the one the header
    // names as the model's draft.
    if (!stp_is_open() && w.counters[MODEL_DRAFTS] <= 1) w.initial_positions[4] = draft_index;
    ++w.counters[MODEL_DRAFTS];

    // The draft's first view, numbered as the model's first view.
    std::vector<uint8_t> view = data_record(17, 3);
    uint8_t *v = view.data();
    put_subrecord_head(v, 16, 1, 1, 2);
    const std::vector<uint8_t> vu = padded_name("*VU 1   ", 8);
    memcpy(v + 24, vu.data(), 8);
    put_subrecord_head(v, 32, 2, 6, 8);
    const double d = 10.0 * w.model_size;
    const double values[13] = {0, 1, 0, 0, 1, 0, 0, 1, 0, -d, d, -d, d};
    for (int k = 0; k < 13; ++k) single(v, 44 + 4 * k, values[k]);
    put_subrecord_head(v, 96, 3, 21, 5);
    memset(v + 104, 0xFF, 32);
    // Reuses the number of the first view in the table, or 1 for an empty table, so several drafts
    // can have first views with equal numbers.
    const int first_number = w.bpln_count > 0 ? w.bpln_table[1] : 1;
    std::vector<uint8_t> view_index = index_record(1, SUBTYPE_VIEW, first_number, 256, 0x4500, 0x8220, 17, w.data_words);
    put_be16(view_index.data(), 32, 1);
    put_be16(view_index.data(), 40, 0x5000);
    put_be16(view_index.data(), 42, 11);
    const int first_view_index = w.index_words;
    const int first_view = w.data_words;
    if (append_pair(view, view_index) != 0) return;
    if (add_record_pointer(3, first_view_index) != 0) return;
    (void)stamp_ring_sequence(draft_index);
    // This view gets a table entry but neither a plane record nor a placement entry here, and it
    // is not made current.
    if (add_background_plane(first_view, first_number) != 0) return;
    *view_element = first_view;
    *draft_element = draft_data;
    *status = 0;
}

// Zero scale and zero box mean "leave as recorded" to set_view_description. A zero translation is
// written like any other.
void clear_view_parameters(double *scale, double *angle, double translation[2], double clip[4])
{
    *scale = 0.0;
    *angle = 0.0;
    translation[0] = translation[1] = 0.0;
    for (int k = 0; k < 4; ++k) clip[k] = 0.0;
}

// Overwrites the view's orientation in the data stream. The caller passes clip as min x, max x,
// max y, min y and gets it back with the last two exchanged, so the array should not be used again
// in its old order.
void set_view_description(int model, int view_element, double scale, int unused_a, double angle,
                          const double translation[2], double clip[4], int unused_b, int *status)
{
    (void)model;
    (void)unused_a;
    (void)unused_b;
    (void)angle;
    *status = DRAW_RECORD_FAILED;
    const long head = find_stream_subrecord(data_stream(), view_element, 6, 0);
    if (head <= 0) return;
    // Words of the orientation block: translation at 7-8, scale at 9, box
    // at 11-14 (its third and fourth values exchanged).
    auto put = [&](long word, double value) {
        // word counts from the subrecord's head: word 8 is byte 32, the sixth of the 13 values
        // that create_view_records stored.
        uint8_t b[4];
        single(b, 0, value);
        return write_file_words(data_stream(), nullptr, head + word, 1, b) == 0;
    };
    if (!put(8, translation[0]) || !put(9, translation[1])) return;
    // A negative scale is left out too, as the test is not on the absolute value.
    if (scale > VIEW_ZERO && !put(10, scale)) return;
    if (std::fabs(clip[0]) > VIEW_ZERO || std::fabs(clip[1]) > VIEW_ZERO || std::fabs(clip[2]) > VIEW_ZERO ||
        std::fabs(clip[3]) > VIEW_ZERO) {
        // One value away from zero is enough to write all four: 0, 420, 297, 0 goes out as 0, 420,
        // 0, 297.
        std::swap(clip[2], clip[3]);
        for (int k = 0; k < 4; ++k)
            if (!put(12 + k, clip[k])) return;
    }
    *status = 0;
}

// layers must have 255 entries, nonzero for a visible layer. *element is set when both records
// have been written.
void create_layer_filter(int model, int name_length, const char *name, const int *layers, int *element,
                         int *status)
{
    (void)model;
    *status = DRAW_RECORD_FAILED;
    uint8_t visible[255];
    for (int k = 0; k < 255; ++k) visible[k] = layers[k] ? 1 : 0;
    uint8_t *data = nullptr, *index = nullptr;
    int data_size = 0, index_size = 0, position = 0;
    // The order matters: the index record needs the data size and yields the element's position,
    // and the data is written before the index. The first failure stops the chain and leaves the
    // status at failure.
    if (build_layer_filter_record(std::min(name_length, VIEW_NAME_MAX), name, visible, &data, &data_size) == 0 &&
        build_layer_filter_index_record(&index, data_size, &position) == 0 &&
        write_data_record(data_stream(), data, data_size) == 0 &&
        write_index_record(index_stream(), index, index_size > 0 ? index_size : 40) == 0) {
        *element = position;
        *status = 0;
    }
    // The buffers belong to this function on success and failure alike; one that was not built is
    // still null, which free accepts.
    free(data);
    free(index);
}

// Copies the filter's mask over the view's own. The codes 901 to 906 tell which step failed, with
// separate codes for a failed search and a subrecord that is not there.
void apply_layer_filter(int model, int filter_element, int skip, int view_element, int *status)
{
    (void)model;
    *status = 0;
    if (skip) return;
    const long filter = find_stream_subrecord(data_stream(), filter_element, 2, 0);
    if (filter < 0) {
        *status = 901;
        return;
    }
    if (filter == 0) {
        *status = 902;
        return;
    }
    uint8_t mask[32];
    // The mask follows the two words of the subrecord's head: 8 words, 256 bits, copied unchanged.
    if (read_file_words(data_stream(), nullptr, filter + 2, 8, mask) != 0) {
        *status = 903;
        return;
    }
    const long view = find_stream_subrecord(data_stream(), view_element, 21, 0);
    if (view < 0) {
        *status = 904;
        return;
    }
    if (view == 0) {
        *status = 905;
        return;
    }
    if (write_file_words(data_stream(), nullptr, view + 2, 8, mask) != 0) *status = 906;
}

// Clips the current view to the drawing's extents. It works on current_view_data and not on
// view_number, so the draft's view has to be current when it is called.
int reset_view_parameters(int model, int view_number, GCO_block_struct *block, int drawing)
{
    (void)view_number;
    const auto *d = static_cast<const Gco_drawing *>(block->gco_data[drawing].entity);
    double scale, angle, tr[2], clip[4];
    clear_view_parameters(&scale, &angle, tr, clip);
    const double f = unit_ratio(d);
    // In the order set_view_description expects, max y before min y.
    clip[0] = d->extents.min_extent.x * f;
    clip[1] = d->extents.max_extent.x * f;
    clip[2] = d->extents.max_extent.y * f;
    clip[3] = d->extents.min_extent.y * f;
    int status = 0;
    set_view_description(model, catia_writer.current_view_data, scale, 0, angle, tr, clip, 0, &status);
    if (status != 0 && status != VIEW_DESCRIPTION_SKIPPED) {
        print_progress_error("ERROR ***** Clipping reset failed in view_parms\n");
        return status;
    }
    return 0;
}

// Creates one GCO view with its plane, description and layer filter. A nonzero return, which makes
// create_draft give up, comes just from the view records; trouble with the description or the
// filter is reported and the view is kept.
int create_catia_view(int model, GCO_block_struct *block, int view, int *view_element, int drawing,
                      int *plane_element)
{
    Gco_data *g = block->gco_data;
    const auto *v = static_cast<const Gco_view *>(g[view].entity);
    const auto *d = static_cast<const Gco_drawing *>(g[drawing].entity);
    const double f = unit_ratio(d);
    const double origin[3] = {0, 0, 0};
    // The first two rows of the matrix are the view's axes; create_view_records squares up the
    // second.
    const double u[3] = {v->model_to_draw[0][0], v->model_to_draw[0][1], v->model_to_draw[0][2]};
    const double w2[3] = {v->model_to_draw[1][0], v->model_to_draw[1][1], v->model_to_draw[1][2]};
    const int show = g[view].header && g[view].header->visible == 'y' ? 1 : 0;
    // Handed over through shared state, as create_view_records has no name parameter. strnlen
    // reads at most 70 characters of the name.
    next_view_name = v->name ? std::string(v->name, strnlen(v->name, VIEW_NAME_MAX)) : std::string();
    // The model's own numbering: a GCO view's number may already be taken
    // by a view of the start or of another draft.
    int number = 0;
    int status = 0;
    create_view_records(model, origin, u, w2, show, &number, view_element, plane_element, &status);
    // Cleared on success and failure alike, or the next draft's own view would inherit this name.
    next_view_name.clear();
    if (status != 0) {
        print_progress_error("ERROR ***** failure to create background plane for view %i\n", v->number);
        return status;
    }
    const bool debug = catia_write_options.debug_level == 20;
    if (debug) {
        print_progress_debug("DEBUG: Created view %s\n", v->name ? v->name : "");
        print_progress_debug("DEBUG: at pos  %g %g %g\n", origin[0], origin[1], origin[2]);
        print_progress_debug("DEBUG: u vec   %g %g %g\n", u[0], u[1], u[2]);
        print_progress_debug("DEBUG: v vec   %g %g %g\n", w2[0], w2[1], w2[2]);
        print_progress_debug("DEBUG: show %d plane %d jview %d jaxis %d\n", show, *plane_element, *view_element, 0);
    }
    const double scale = v->scale.x;
    // Lengths are converted to model units; the scale is a plain ratio and is not.
    const double tr[2] = {v->model_origin.x * f, v->model_origin.y * f};
    double clip[4] = {v->extents.min_extent.x * f, v->extents.max_extent.x * f, v->extents.max_extent.y * f,
                      v->extents.min_extent.y * f};
    if (debug) {
        print_progress_debug("DEBUG: scale %g angle %d\n", scale, 0);
        print_progress_debug("DEBUG: clip %g %g %g %g\n", clip[0], clip[1], clip[2], clip[3]);
        print_progress_debug("DEBUG: trans %g %g\n", tr[0], tr[1]);
    }
    set_view_description(model, *view_element, scale, 0, 0.0, tr, clip, 0, &status);
    if (status != 0 && status != VIEW_DESCRIPTION_SKIPPED)
        print_progress_error("ERROR ***** modifying description of view number %i\n", v->number);
    // Later writers reach the CATIA view from the GCO view through this entry.
    g[view].tg_id = tgid_map_add(view, *view_element);

    int layers[255];
    for (int k = 0; k < 255; ++k) layers[k] = is_layer_visible_in_view(g, view, k) != 0 ? 1 : 0;
    char name[VIEW_NAME_MAX + 3];
    if (v->name && v->name[0]) snprintf(name, sizeof name, "f_%s", v->name);
    else snprintf(name, sizeof name, "f_%10d", v->number);
    // The prefix "f_" counts towards the 70 characters, so a view name longer than 68 loses its
    // end.
    const int n = std::min(int(strlen(name)), VIEW_NAME_MAX);
    int filter = 0, error = 0;
    create_layer_filter(model, n, name, layers, &filter, &error);
    if (error != 0) {
        print_progress_error("ERROR %d Failed to created layer filter %s\n", error, name);
        // The view keeps the mask with all layers on that it was created with.
        return 0;
    }
    apply_layer_filter(model, filter, 0, *view_element, &error);
    if (error != 0) print_progress_error("ERROR %d Failed to apply view layer filter %s\n", error, name);
    else if (debug) print_progress_debug("DEBUG Created layer filter %s\n", name);
    return 0;
}

// Writes a draft, then its own view, then the listed GCO views. Row 0 describes the own view: GCO
// index, drawing number, view number, view element. The other rows hold GCO index, view number,
// plane element, view element. On success the caller owns *rows and releases it with free; on
// failure it is null with a count of 0.
int create_draft(int model, int drawing, GCO_block_struct *block, int num_ents, int unused, int *row_count,
                 Draft_row **rows)
{
    (void)unused;
    *row_count = 0;
    *rows = nullptr;
    Gco_data *g = block->gco_data;
    // The range test stands first because the later ones index the block.
    if (drawing < 0 || drawing >= num_ents || !g[drawing].header || g[drawing].header->entity_type != GCO_DRAWING ||
        g[drawing].he_id < 0 || !g[drawing].entity) {
        print_progress_error("Error %d invalid drawing id, id was %i\n", -1, drawing);
        mark_run_failed();
        return DRAFT_BAD_DRAWING;
    }
    const auto *d = static_cast<const Gco_drawing *>(g[drawing].entity);
    const char *dname = d->name ? d->name : "";
    print_progress_info("Drawing id %i %s found\n", drawing, dname);
    if (catia_write_options.debug_level == 20) print_gco_drawing(d);
    char name[DRAFT_NAME_MAX + 1];
    // A missing name counts as empty. Drawing 7 with a name of under two characters becomes d_7.
    if (strlen(dname) >= 2) {
        snprintf(name, sizeof name, "%s", dname);
    } else {
        snprintf(name, sizeof name, "d_%d", d->number);
        print_progress_warn("Warning drawing name %s invalid < 2 characters changed to %s\n", dname, name);
    }
    int first_view = 0, draft = 0, status = 0;
    create_draft_records(model, int(strlen(name)), name, &first_view, &draft, &status);
    if (status != 0) {
        print_progress_error("Error %d failure to create draft %s\n", status, name);
        mark_run_failed();
        return DRAFT_RECORDS_FAILED;
    }
    g[drawing].tg_id = tgid_map_add(drawing, first_view);
    if (catia_write_options.gvp || translator_options.validate) (void)tgid_map_add(drawing, draft);

    const double origin[3] = {0, 0, 0}, u[3] = {1, 0, 0}, v[3] = {0, 1, 0};
    // 0 asks create_view_records for the next free number.
    int own_number = 0, own_view = 0, own_plane = 0;
    create_view_records(model, origin, u, v, 0, &own_number, &own_view, &own_plane, &status);
    if (status != 0) {
        print_progress_error("Error %d failure to create draft view %i\n", status, own_number);
        mark_run_failed();
        return DRAFT_VIEW_FAILED;
    }
    make_view_current(model, own_view, &status);
    if (status != 0) {
        print_progress_error("Error %d view reset to draft view failed\n", status);
        mark_run_failed();
        return DRAFT_VIEW_NOT_CURRENT;
    }
    if (translator_options.validate) (void)tgid_map_add(drawing, own_view);

    std::vector<Draft_row> table(1, Draft_row{{drawing, d->number, own_number, own_view}});
    // Rows follow the order of the block, not that of view_ids. The search ends once view_count
    // views are found; row 0 is not counted.
    for (int k = 0; k < num_ents && int(table.size()) - 1 < d->view_count; ++k) {
        if (!g[k].header || g[k].header->entity_type != GCO_VIEW || !g[k].entity) continue;
        if (!view_listed(d, g[k].he_id)) continue;
        const auto *view = static_cast<const Gco_view *>(g[k].entity);
        if (catia_write_options.debug_level == 20) print_gco_view(view);
        table.push_back(Draft_row{{k, view->number, 0, 0}});
    }
    // Has to come before the loop below, in which each new view becomes the current one and the
    // reset would hit the wrong view.
    status = reset_view_parameters(model, own_number, block, drawing);
    if (status != 0) {
        print_progress_error("Error %d unable to reset draft view parameters\n", status);
        mark_run_failed();
        return DRAFT_RESET_FAILED;
    }
    for (size_t k = 1; k < table.size(); ++k) {
        int plane = 0, element = 0;
        status = create_catia_view(model, block, table[k].v[0], &element, drawing, &plane);
        if (status != 0) {
            print_progress_error("Error %d unable to create view number %i\n", status, table[k].v[1]);
            mark_run_failed();
            return DRAFT_VIEW_CREATE_FAILED;
        }
        table[k].v[2] = plane;
        table[k].v[3] = element;
        const auto *view = static_cast<const Gco_view *>(g[table[k].v[0]].entity);
        print_progress_info("Drawing View %i gco id %d %s id is %d bpln %d\n", int(k), table[k].v[0],
                            view->name ? view->name : "", table[k].v[1], plane);
    }
    print_progress_info("View create process found %i views\n", int(table.size()) - 1);
    // malloc and not new, because reset_drawing_state releases the rows with free.
    auto *out = static_cast<Draft_row *>(malloc(sizeof(Draft_row) * table.size()));
    if (!out) return DRAFT_RECORDS_FAILED;
    memcpy(out, table.data(), sizeof(Draft_row) * table.size());
    *rows = out;
    *row_count = int(table.size());
    return 0;
}

// ---- the draft and drawing passes -----------------------------------------------------------

int draft_table_count(void) { return int(drafts.size()); }

// The pointer holds until the table changes, for instance by the next put_drafts.
const Draft_table_entry *draft_table_entry(int k)
{
    return k >= 0 && k < int(drafts.size()) ? &drafts[size_t(k)] : nullptr;
}

// The groups belong to the writer and last until the next reset or rebuild.
int drawing_view_groups(const View_group **groups)
{
    *groups = view_groups.empty() ? nullptr : view_groups.data();
    return int(view_groups.size());
}

void reset_drawing_state(void)
{
    // The entries hold plain pointers, so the rows are freed before the table drops them. After
    // the clear a second call finds nothing to free.
    for (Draft_table_entry &d : drafts) free(d.rows);
    drafts.clear();
    view_groups.clear();
    view_group_entries.clear();
}

namespace {

// Drawings that fail this test are passed over silently, whereas create_draft reports an invalid
// one as an error.
bool drawing_to_write(const Gco_data &r)
{
    return r.he_id >= 0 && r.header && r.header->usage != 'g' && r.header->entity_type == GCO_DRAWING &&
           check_gco_mask(r) != 0;
}

}  // namespace

int put_drafts(GCO_block_struct *block, int *written)
{
    (void)written;
    // Drops the tables of a previous run, which would otherwise be mixed with the new drafts.
    reset_drawing_state();
    int status = 0;
    for (int k = 0; k < block->num_ents; ++k) {
        if (!drawing_to_write(block->gco_data[k])) continue;
        Draft_table_entry e{0, k, 0, nullptr};
        const auto *d = static_cast<const Gco_drawing *>(block->gco_data[k].entity);
        e.number = d ? d->number : 0;
        status = create_draft(1, k, block, block->num_ents, 0, &e.row_count, &e.rows);
        // A failed draft is entered too, with no rows, before the loop stops at it.
        drafts.push_back(e);
        if (status != 0) break;
    }
    // Runs after a failure as well, so the groups match the drafts entered so far.
    rebuild_view_groups();
    if (catia_write_options.debug_level == 4) print_progress_debug("DEBUG put draft complete\n");
    return status;
}
