// The drawing side of CATIA V4 model images: see cat_drawing_builder.h.
#include "tests/support/cat_drawing_builder.h"

#include <cstring>

namespace {

// Builds drawing content inside an in-memory model image: planes, lines and grids, drafts with
// their views, and the sub-records that describe them. Elements are added first and then tied
// together through their index entries, by circular next links, plane numbers and a link from each
// view to its workspace. So a workspace comes after the elements it rings, and a draft after its
// workspace. The two sample models at the end show the full sequence, finishing with the choice of
// master workspace.
constexpr int MODEL_LIST_HEAD = 584;
constexpr int MODEL_COLOUR_MODE = 923;
constexpr int VIEW_LINK_KIND = 80;
constexpr int MISC_RAW_TYPE = 0xCA;   // type code -54

uint32_t model_word(const Cat_model_image &m, size_t offset)
{
    // A word that would run past the image reads as 0, which cat_add_misc1 takes for an empty
    // list.
    if (offset + 4 > m.model.size()) return 0;
    return (uint32_t{m.model[offset]} << 24) | (uint32_t{m.model[offset + 1]} << 16) |
           (uint32_t{m.model[offset + 2]} << 8) | m.model[offset + 3];
}

int ring_next(const Cat_model_image &m, int index)
{
    // Only the low 24 bits hold the index, so the top byte is masked off.
    return static_cast<int>(cat_get_index_word(m, index, 7) & 0xFFFFFF);
}

Cat_subrecord view_record(const Cat_view_def &v, int mvs)
{
    Cat_subrecord s{6, Cat_bytes(112, 0)};
    cat_put_byte(s.data, 0, static_cast<unsigned>(v.ishow) & 0xFF);
    cat_put_short_real(s.data, 8, v.cosine, mvs);
    cat_put_short_real(s.data, 12, v.sine, mvs);
    cat_put_short_real(s.data, 24, v.tr[0], mvs);
    cat_put_short_real(s.data, 28, v.tr[1], mvs);
    cat_put_short_real(s.data, 32, v.scale, mvs);
    cat_put_short_real(s.data, 40, v.clip[0], mvs);
    cat_put_short_real(s.data, 44, v.clip[1], mvs);
    cat_put_short_real(s.data, 48, v.clip[2], mvs);
    cat_put_short_real(s.data, 52, v.clip[3], mvs);
    return s;
}

// The layer filter: a set bit is a layer switched off.
Cat_subrecord layer_filter(const std::vector<int> &off)
{
    Cat_subrecord s{21, Cat_bytes(32, 0)};
    // Bits run from the high end of each byte: layer 10 sets 0x20 in byte 1. Layers outside 0 to
    // 255 are skipped, as the 32 bytes have no bit for them.
    for (int layer : off)
        if (layer >= 0 && layer < 256) s.data[layer / 8] |= static_cast<unsigned char>(0x80 >> (layer % 8));
    return s;
}

}  // namespace

void cat_put_short_real(Cat_bytes &bytes, size_t offset, double value, int mvs)
{
    // The first four bytes of an IBM hexadecimal double form a valid short real, with the same
    // sign and exponent and the fraction cut off, not rounded. The other branch rounds to an IEEE
    // single, so 1.0 becomes 3F 80 00 00.
    if (mvs) {
        const Cat_bytes ibm = cat_ibm_double_bytes(value);
        for (size_t k = 0; k < 4; ++k) cat_put_byte(bytes, offset + k, ibm[k]);
        return;
    }
    const float f = static_cast<float>(value);
    uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    cat_put_be32(bytes, offset, bits);
}

std::vector<double> cat_plane_table_reals(const std::vector<Cat_plane_def> &planes)
{
    std::vector<double> reals;
    for (const Cat_plane_def &p : planes) {
        // Each plane takes ten reals, this leading zero and then three triples.
        reals.push_back(0.0);
        // The vectors are interleaved by coordinate: origin x, axis1 x, axis2 x, then the y
        // values, then the z values.
        for (int j = 0; j < 3; ++j) {
            reals.push_back(p.origin[j]);
            reals.push_back(p.axis1[j]);
            reals.push_back(p.axis2[j]);
        }
    }
    return reals;
}

// An empty name or table leaves out its sub-record, but the data record is added either way.
void cat_set_workspace_data(Cat_model_image &m, int workspace, const std::string &name,
                            const std::vector<double> &plane_reals)
{
    std::vector<Cat_subrecord> subrecords;
    if (!name.empty()) subrecords.push_back(cat_ident_subrecord(m, name));
    if (!plane_reals.empty()) subrecords.push_back(cat_reals_subrecord(9, plane_reals, m.mvs));
    cat_add_data_record(m, workspace, subrecords);
}

// Returns the index, which workspace rings need; lines and views refer to the plane by its number
// instead.
int cat_add_background_plane(Cat_model_image &m, int number, int subtype)
{
    const Cat_elem_ref plane = cat_add_element(m, 83, subtype, 0, {cat_ident_subrecord(m, "BPL")});
    cat_set_index_number(m, plane.index, number);
    return plane.index;
}

// Chains the draft and its views in a ring, in the order given. View references are appended to
// view_refs, which isn't cleared first.
Cat_elem_ref cat_add_draft(Cat_model_image &m, const std::string &ident, int workspace,
                           const std::vector<Cat_view_def> &views, int subtype, std::vector<Cat_elem_ref> *view_refs)
{
    const Cat_elem_ref draft = cat_add_element(m, 0, subtype, 0, {cat_ident_subrecord(m, ident)});
    int previous = draft.index;
    for (const Cat_view_def &v : views) {
        std::vector<Cat_subrecord> subrecords{cat_ident_subrecord(m, v.ident), view_record(v, m.mvs)};
        if (v.with_filter) subrecords.push_back(layer_filter(v.layers_off));
        const Cat_elem_ref view = cat_add_element(m, 30, 0, 1, subrecords);
        cat_set_link(m, view.index, 1, workspace, VIEW_LINK_KIND);
        cat_set_index_number(m, view.index, v.plane);
        cat_set_ring_next(m, previous, view.index);
        previous = view.index;
        if (view_refs) view_refs->push_back(view);
    }
    // Closes the ring; without views the draft points to itself.
    cat_set_ring_next(m, previous, draft.index);
    return draft;
}

Cat_elem_ref cat_add_draw_line(Cat_model_image &m, int plane, double nx, double ny, double d, double t0, double t1,
                               int layer, int colour)
{
    const Cat_elem_ref line = cat_add_element(m, 81, 0, 0, {cat_reals_subrecord(2, {nx, ny, d, t0, t1}, m.mvs)});
    cat_set_index_number(m, line.index, plane);
    cat_set_index_layer(m, line.index, layer);
    // Colours count from 1 here but are stored from 0, so colour 4 is written as 3; passing 0
    // would wrap round to a huge unsigned value.
    cat_set_index_graphics(m, line.index, 0x86, static_cast<unsigned>(colour - 1));
    return line;
}

Cat_elem_ref cat_add_grid(Cat_model_image &m, int raw_type, const Cat_grid_def &grid, int layer)
{
    Cat_subrecord s = cat_reals_subrecord(2, {grid.origin[0], grid.origin[1], grid.a1, grid.a2, grid.h1, grid.h2},
                                          m.mvs);
    // The six reals fill bytes 0 to 47, so the counts take 48 to 55. The mask keeps a negative
    // count as its 16-bit two's complement, -1 as 0xFFFF.
    for (int k = 0; k < 4; ++k) cat_put_be16(s.data, 48 + 2 * static_cast<size_t>(k), static_cast<unsigned>(grid.counts[k]) & 0xFFFF);
    if (raw_type == 85) {
        cat_put_be16(s.data, 56, static_cast<unsigned>(grid.subdivisions[0]) & 0xFFFF);
        cat_put_be16(s.data, 58, static_cast<unsigned>(grid.subdivisions[1]) & 0xFFFF);
        s.data.resize(64, 0);
    }
    const Cat_elem_ref ref = cat_add_element(m, raw_type, 0, 0, {s});
    cat_set_index_layer(m, ref.index, layer);
    cat_set_index_graphics(m, ref.index, 0x86, 0);
    return ref;
}

Cat_subrecord cat_display_subrecord(const std::vector<Cat_display_entry> &entries)
{
    Cat_subrecord s{44, {}};
    for (size_t k = 0; k < entries.size(); ++k) {
        cat_put_be16(s.data, 16 * k, static_cast<unsigned>(entries[k].plane));
        cat_put_byte(s.data, 16 * k + 2, 1);
        cat_put_byte(s.data, 16 * k + 7, entries[k].hidden ? 0x08 : 0x00);
        // The data starts empty and grows as bytes are put, so this zero stretches the entry to
        // its full 16 bytes.
        cat_put_byte(s.data, 16 * k + 15, 0);
    }
    return s;
}

Cat_elem_ref cat_add_misc1(Cat_model_image &m, const std::vector<Cat_subrecord> &subrecords, int mode)
{
    const Cat_elem_ref misc = cat_add_element(m, MISC_RAW_TYPE, 1, 0, subrecords);
    const int head = static_cast<int>(model_word(m, MODEL_LIST_HEAD));
    if (head == 0) {
        cat_set_model_word(m, MODEL_LIST_HEAD, static_cast<uint32_t>(misc.index));
        cat_set_ring_next(m, misc.index, misc.index);
    } else {
        // Later elements go in directly after the head, which stays the same: adding A, B, C gives
        // A, C, B and back to A. The old successor has to be read before the head is relinked.
        const int next = ring_next(m, head);
        cat_set_ring_next(m, misc.index, next != 0 ? next : head);
        cat_set_ring_next(m, head, misc.index);
    }
    // Mode is stored less one; 0 or below leaves the model's byte as it was.
    if (mode > 0) cat_put_byte(m.model, MODEL_COLOUR_MODE, static_cast<unsigned>(mode - 1));
    return misc;
}

Cat_subrecord cat_misc1_colour_subrecord(const std::vector<std::pair<int, int>> &position_bytes)
{
    Cat_subrecord s{15, Cat_bytes(384, 0)};
    // Positions outside 0 to 382 are dropped, so the last byte stays 0; for a repeated position
    // the later pair wins.
    for (const auto &[position, byte] : position_bytes)
        if (position >= 0 && position < 383) s.data[static_cast<size_t>(position)] = static_cast<unsigned char>(byte);
    return s;
}

// Lists the workspace first, then the indices reached through word 11, until a zero or the
// workspace itself.
std::vector<int> cat_ring_starts(const Cat_model_image &m, int workspace)
{
    std::vector<int> starts{workspace};
    for (int r = static_cast<int>(cat_get_index_word(m, workspace, 11) & 0xFFFFFF); r != 0 && r != workspace;
         r = static_cast<int>(cat_get_index_word(m, r, 11) & 0xFFFFFF)) {
        starts.push_back(r);
        // Stops a damaged chain that loops without coming back to the workspace.
        if (starts.size() > 10000) break;
    }
    return starts;
}

Cat_model_image cat_draft_model(int mvs, int ishow)
{
    Cat_model_image m = cat_new_model("KS DRAFT MODEL", mvs);
    const int plane = cat_add_background_plane(m, 1);
    const Cat_elem_ref line = cat_add_draw_line(m, 1, 0, 1, 5, 0, 10, 3, 4);
    const int workspace = cat_add_workspace(m, {{plane, line.index}});
    cat_set_workspace_data(m, workspace, "", cat_plane_table_reals({Cat_plane_def{}}));
    Cat_view_def view;
    view.ident = "FRONT";
    view.cosine = 0;
    view.sine = 1;
    view.tr[0] = 10;
    view.tr[1] = 20;
    view.ishow = ishow;
    cat_add_draft(m, "SHEET1", workspace, {view});
    cat_set_master_workspace(m, workspace);
    return m;
}

Cat_model_image cat_draft_lines_model(int drawings, int views, int count, int mvs)
{
    Cat_model_image m = cat_new_model("KS DRAFT LINES", mvs);
    // Each view gets a plane of its own. Both factors must be at least 1 when lines are wanted,
    // since the line loop takes a remainder by this product.
    const int planes = drawings * views;
    std::vector<int> ring;
    std::vector<Cat_plane_def> table;
    for (int p = 1; p <= planes; ++p) {
        ring.push_back(cat_add_background_plane(m, p));
        Cat_plane_def def;
        def.origin = {static_cast<double>(p), 0, 0};
        table.push_back(def);
    }
    // Lines are dealt to the planes in turn, so the views' line counts differ by at most one.
    for (int k = 0; k < count; ++k)
        ring.push_back(cat_add_draw_line(m, 1 + k % planes, 0, 1, k % 100, 0, 1 + k % 7, 1, 2).index);
    const int workspace = cat_add_workspace(m, {ring});
    cat_set_workspace_data(m, workspace, "", cat_plane_table_reals(table));
    for (int d = 0; d < drawings; ++d) {
        std::vector<Cat_view_def> defs;
        for (int v = 0; v < views; ++v) {
            Cat_view_def def;
            def.ident = "VIEW" + std::to_string(v + 1);
            // With 3 views per drawing, the first view of the second drawing gets plane 1 + 1 * 3
            // + 0 = 4.
            def.plane = 1 + d * views + v;
            defs.push_back(def);
        }
        cat_add_draft(m, "SHEET" + std::to_string(d + 1), workspace, defs);
    }
    cat_set_master_workspace(m, workspace);
    return m;
}
