// Feeds any byte string to the CATIA V4 model file layer as a model file and
// runs every query of the layer over what it finds: model selection, the
// header words, the entity search, and each element's type, size,
// attributes, links and structures, plus every INDEX record read directly.
// Then the read leg reads the same file as morvelt does (checked open,
// get_cat_gco with either ditto mode, end of read) into a block that is freed.
// Each loop of the harness is capped, since a damaged model may make a walk
// of the callers' own (such as repeated gisetl calls) cycle; the layer's
// own walks are bounded by the model. Any sanitizer report is a fault.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "brep/hooks.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_progress.h"
#include "catia4/read/cat_elements.h"
#include "catia4/read/cat_exact_solids.h"
#include "catia4/read/cat_faces.h"
#include "catia4/read/cat_features.h"
#include "catia4/read/cat_solids.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_read.h"
#include "gco/features.h"
#include "gco/gco.h"
#include "gco/topology.h"
#include "platform/platform.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

constexpr int MAX_CALLS = 256;
constexpr int MAX_RECORDS = 2048;
constexpr int MAX_ARRAY = 1 << 16;

void exercise_subrecords(int element)
{
    const int a = get_elem_data_addr(element);
    static const int types[] = {1, 2, 3, 11, 14, 21, 75, 160};
    for (int type : types) {
        for (int n = 1; n <= 2; ++n) {
            int length = 0, status = 0;
            unsigned char *copy = get_elem_subrecord(a, type, n, &length, &status);
            std::free(copy);
        }
    }
    unsigned char bytes[40];
    int status = 0, length = 0, kind = 0;
    read_elem_subrecord_bytes(a, 2, bytes, sizeof bytes, &status);
    char ident[81];
    read_ent_ident(&element, &length, ident, 80, &status);
    get_bspline_block_len(&element, &length, &status);
    get_elem_flag14_kind(&element, &kind, &status);
    get_continuation_data_addr(a);
}

void exercise_structures(int model, int element)
{
    int a = 0, b = 0, c = 0, d = 0, e = 0, ier = 0;
    get_ccv_curve_count(&model, &element, &a, &ier);
    count_pipe_segments(&model, &element, &a, &ier);
    int previous = 0;
    for (int k = 0; k < MAX_CALLS; ++k) {
        next_pipe_segment(&model, &element, &previous, &a, &b, &c, &d, &ier);
        if (d || ier || a == 0) break;
        previous = a;
    }
    int count = 0;
    count_csg_operations(&model, &element, &count, &ier);
    if (count > 64) count = 64;
    int triples[3 * 64];
    const int solid_and_owner[2] = {element, 0};
    get_csg_operations(&model, solid_and_owner, &count, triples, &ier);
    int transform[24];
    get_ditto_info(&model, &element, &a, transform, &ier);
    double placement[6];
    get_dditto_info(&model, &element, &a, placement, &ier);
    int current = 0;
    for (int k = 0; k < MAX_CALLS; ++k) {
        next_boundary_entity(&model, &element, &current, &a, &d, &ier);
        if (d || ier || a == 0) break;
        current = a;
    }
    get_support_element(&model, &element, &a, &b, &ier);
    (void)e;
}

void exercise_element(int model, int element)
{
    int type = 0, subtype = 0, spare = 0, ier = 0;
    cirtps(&model, &element, &type, &subtype, &spare, &ier);
    cat_csg_read_mode = 1;
    cirtps(&model, &element, &type, &subtype, &spare, &ier);
    cat_csg_read_mode = 0;
    int size = 0;
    cirsiz(&model, &element, &size, &ier);
    int v[6];
    cirvis(&model, &element, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &ier);
    cirlay(&model, &element, &v[0], &ier);
    cirmnp(&model, &element, &v[0], &v[1], &ier);
    unsigned char flags[CAT_LAYER_FLAG_CAPACITY];
    circfi(&model, &element, &v[0], flags, &ier);
    read_layer_filter_flags(&model, &element, flags, &ier);
    exercise_subrecords(element);
    exercise_structures(model, element);

    // The links of the element as single-entity mode reads them.
    cat_single_entity = element;
    cat_single_link_cursor = 3;
    const int q = 0;
    int previous = 0, found = 0, end = 0;
    for (int k = 0; k < 16; ++k) {
        gisetl(&model, &q, nullptr, &spare, &previous, &found, &end, &ier);
        if (end || ier) break;
    }
    cat_single_entity = 0;
}

// The element's data array decoded into a slot of its own, whatever its
// type: the decoders the traversal never reaches (face edges, draw curves
// outside drafts) run too.
void decode_element(int model, int element)
{
    int type = 0, subtype = 0, spare = 0, ier = 0, lmat = 0;
    cirtps(&model, &element, &type, &subtype, &spare, &ier);
    cirsiz(&model, &element, &lmat, &ier);
    if (ier != 0 || lmat <= 0 || lmat > MAX_ARRAY) return;
    std::vector<double> xmat(static_cast<size_t>(lmat));
    read_cat_ent_data(&model, &element, &lmat, xmat.data(), &ier);
    if (ier != 0) return;
    GCO_block_struct block{nullptr, 0, 0, 1};
    if (grow_gco_data(&block, 1) != 0 || block.nalloc < 1) return;
    for (int stype : {1, 2}) {
        if (dr_cat_ent(model, element, xmat.data(), lmat, type, stype, 0, 'n', &block.gco_data[0]) == 0) {
            // A face edge is a pcurve under an edge header, for the face
            // reader to take over: released as what it is.
            Gco_data &slot = block.gco_data[0];
            if (type == 12 && slot.entity) {
                Gco_pcurve *uv = static_cast<Gco_pcurve *>(slot.entity);
                free_pcurve(&uv);
                slot.entity = nullptr;
            }
            block.num_ents = 1;
            free_gco_block(&block);
            if (grow_gco_data(&block, 1) != 0 || block.nalloc < 1) return;
        }
    }
    free_gco_block(&block);
    free_fsol_facet_colours();
}


// ---- exact faces, volumes, skins and Skd elements ---------------------------------------------

constexpr int MAX_FACE_EDGES = 2000;
constexpr int MAX_VOLUME_FACES = 64;

// Room for one face's worst case: base surface, face, and per edge a
// curve, a record and a vertex, plus the repairs of a face on its own.
bool reserve_face_room(GCO_block_struct *block, int model, int face, int *lmat)
{
    int type = 0, subtype = 0, layer = 0, show = 0, colour = 0, colour_default = 0;
    if (entity_info(model, face, &type, &subtype, lmat, &layer, &show, &colour, &colour_default) != 0 || type != 6 ||
        *lmat <= 0 || *lmat > MAX_ARRAY)
        return false;
    std::vector<double> xmat(static_cast<size_t>(*lmat));
    int size = *lmat, ier = 0;
    read_cat_ent_data(&model, &face, &size, xmat.data(), &ier);
    if (ier != 0) return false;
    const int loops = xmat_half(xmat.data(), 0);
    if (loops < 0 || loops + 1 > 4 * *lmat) return false;
    long long edges = 0;
    for (int l = 1; l <= loops; ++l) edges += std::max(0, xmat_half(xmat.data(), l));
    if (edges > MAX_FACE_EDGES) return false;
    const int need = block->num_ents + face_slots_needed(static_cast<int>(edges), true) + 2;
    return need <= block->nalloc || grow_gco_data(block, need - block->num_ents) == 0;
}

void free_face_block(GCO_block_struct *block)
{
    for (int id = 0; id < block->num_ents; ++id) {
        Gco_data &slot = block->gco_data[id];
        // An edge record that still holds its uv curve.
        if (slot.header && slot.header->entity_type == GCO_EDGE && slot.entity &&
            *static_cast<int *>(slot.entity) == GCO_PCURVE) {
            auto *uv = static_cast<Gco_pcurve *>(slot.entity);
            free_pcurve(&uv);
            slot.entity = nullptr;
        }
    }
    free_gco_block(block);
}

// Every face of the boundary list of element (a volume, a skin, or the
// face itself) through the face reader into one block, then the topology.
void read_exact_item(int model, int element, bool single_face)
{
    const int size = get_block_size(CAT_BLOCK_DATA) / 8 + 2;
    std::vector<int> gco_ids(static_cast<size_t>(size) + 1, -1);
    gco_ids[0] = -size;
    GCO_block_struct block{nullptr, 0, 0, 1};
    if (grow_gco_data(&block, 16) != 0) return;
    block.num_ents = 2;
    item_start = 2;
    std::vector<int> faces;
    int current = 0;
    for (int k = 0; k < MAX_VOLUME_FACES; ++k) {
        int face = element, end = 0, ier = 0;
        if (!single_face) {
            next_boundary_entity(&model, &element, &current, &face, &end, &ier);
            if (end || ier || face <= 0) break;
            current = face;
        }
        int lmat = 0;
        if (reserve_face_room(&block, model, face, &lmat)) {
            int layer = 0, ngco = block.num_ents;
            const int result = RD_face_CATIA(model, face, lmat, layer, 1, gco_ids.data(), block.gco_data, &ngco, nullptr);
            if (result == 0 || result == FACE_READ_DROPPED) block.num_ents = ngco;
            if (result == 0 && face <= size) faces.push_back(gco_ids[face]);
            if (result == 0 && single_face) {
                int next = ngco;
                if (split_single_edge_loops(gco_ids[face], block.gco_data, &next) == 0)
                    fill_degenerate_loop_edges(gco_ids[face], block.gco_data, &next);
                block.num_ents = std::max(block.num_ents, next);
            }
        }
        if (single_face) break;
    }
    const int n = static_cast<int>(faces.size());
    if (n > 0) {
        if (pair_volume_edges(n, faces.data(), block.gco_data, block.num_ents, gco_ids.data()) != 0)
            util_skin_sort(n, faces.data(), block.gco_data, block.num_ents);
        int nshells = 0, *per_shell = nullptr;
        sort_faces_into_shells(n, faces.data(), block.gco_data, block.num_ents, &nshells, &per_shell);
        std::free(per_shell);
        close_shared_face_surfaces(n, faces.data(), block.gco_data);
    }
    item_start = 0;
    free_face_block(&block);
}

// The element through the exact-solid reader of its kind into a block sized
// for its worst case: volumes (with the re-read of their faces), standalone
// faces, skins and Skd elements, and the body list of a SOLIDE.
void read_exact_element(int model, int element, int type, int raw)
{
    const int size = get_block_size(CAT_BLOCK_DATA) / 8 + 2;
    std::vector<int> gco_ids(static_cast<size_t>(size) + 1, -1);
    gco_ids[0] = -size;
    if (raw == 17 || type == 317) {
        int count = 0;
        count_solid_bodies(element, &count);
        set_nosolide_gco(model, element, gco_ids.data());
        return;
    }
    if (type != 6 && type != 13 && type != 35 && raw != -2 && raw != 7) return;
    const int need = exact_slots_needed(model, element, true);
    if (need > MAX_ARRAY) return;
    GCO_block_struct block{nullptr, 0, 0, 1};
    if (grow_gco_data(&block, 2 * need + 16) != 0) return;
    block.num_ents = 1;
    {
        Exact_block_scope scope(&block);
        int n = 1, lmat = 0, t = 0, st = 0, layer = 0, show = 0, colour = 0, cdef = 0;
        double sum[5] = {0.0, -1.0, 0.0, 0.0, 0.0};
        if (type == 6) {
            if (entity_info(model, element, &t, &st, &lmat, &layer, &show, &colour, &cdef) == 0)
                RD_face_tsurf_CATIA(model, element, lmat, layer, gco_ids.data(), block.gco_data, &n);
        } else if (type == 13) {
            RD_skin_CATIA(model, element, element & 1, 3, 0, 13, gco_ids.data(), block.gco_data, &n, sum);
        } else if (type == 35) {
            RD_skd_CATIA(model, element, 3, 0, gco_ids.data(), block.gco_data, &n, sum);
        } else {
            const int r = RD_volume_CATIA(model, element, gco_ids.data(), 3, block.gco_data, &n);
            if (r < 0) RD_volume_faces_CATIA(model, element, gco_ids.data(), block.gco_data, &n);
        }
        block.num_ents = std::max(block.num_ents, n);
    }
    item_start = 0;
    free_face_block(&block);
}

// The pick side of smart solids: a CSG solid's local-solid table, then
// its feature primitives' picks resolved on the solid before them, in a
// block of their own; relimited edges resolved wherever they are met.
void exercise_smart_solid(int model, int element)
{
    const int index = relim_index_address(element);
    const int type = relim_elem_type(index);
    if (type == RELIM_EDGE) {
        int t = 0, n = 0, referenced = 0, count = 0, ier = 0;
        if (read_relimited_edge(index, &t, &n, &referenced) == 0)
            std::free(resolve_relimited_edge(t, n, referenced, &count, &ier));
        return;
    }
    if (type != 117) return;
    int updated = 0, status = 0;
    build_local_solid_table(model, element, &updated, &status);
    int end = 0;
    get_model_data_end(&end);
    const int elements = end > 0 && end < MAX_ARRAY ? end + 2 : MAX_ARRAY;
    std::vector<int> gco_ids(static_cast<size_t>(elements) + 1, -1);
    gco_ids[0] = -elements;
    const int links = get_index_link_count(index);
    for (int l = 3; l <= links && l < 16; ++l) {
        const int primitive = relim_elem_number(get_index_link_addr(index, l));
        const int subtype = relim_elem_subtype(relim_index_address(primitive));
        if (primitive <= 0 || relim_elem_type(relim_index_address(primitive)) != RELIM_PRIMITIVE) continue;
        csg_step_position = 0;
        csg_operand_ordinal = 2;
        GCO_block_struct block{nullptr, 0, 0, 1};
        if (grow_gco_data(&block, 10) != 0) continue;
        Gco_feature_info *info = create_feature_info(0);
        Gco_psol *psol = create_psol(2600, PSOL_FILLET);
        if (psol) psol->data = create_pfill(2600, info, 1.0, "1");
        free_feature_info(&info);
        block.gco_data[0].entity = psol;
        block.gco_data[0].header = create_entity_header(600, GCO_PSOL, 1, 'm', 'y', 'y', 'n');
        block.num_ents = 1;
        int ier = 0;
        if (subtype == 26 || subtype == 30) {
            fillet_chamfer_node node{};
            resolve_feature_edge_picks(model, subtype, primitive, &node, gco_ids.data(), &block, 0, &ier);
        } else {
            int n = 0;
            Feature_pick **picks = read_feature_face_picks(primitive, &n, &ier);
            for (int p = 0; p < n; ++p) {
                int count = 0;
                std::free(find_pick_faces(model, subtype, picks[p], gco_ids.data(), &block, &count, &ier));
            }
            free_feature_picks(picks, n);
        }
        free_gco_block(&block);
    }
    free_local_solid_tables();
}

void exercise_exact_element(int model, int element)
{
    int type = 0, subtype = 0, spare = 0, ier = 0;
    cirtps(&model, &element, &type, &subtype, &spare, &ier);
    if (ier != 0) return;
    if (type == 6) read_exact_item(model, element, true);
    const int data_address = get_elem_data_addr(element);
    const int index = data_address < 0 ? -1 : get_elem_index_addr(data_address);
    const int raw = index < 0 ? 0 : get_elem_type_at(index);
    if (raw == -2 || raw == 7) {
        int nfaces = 0, *colours = nullptr;
        read_volume_face_colours(model, element, &nfaces, &colours, &ier);
        std::free(colours);
        int nshells = 0, per_shell[MAX_VOLUME_FACES], elements[MAX_VOLUME_FACES], senses[MAX_VOLUME_FACES];
        get_volume_shells(model, element, &nshells, per_shell, elements, senses, &ier, MAX_VOLUME_FACES);
        read_exact_item(model, element, false);
    }
    read_exact_element(model, element, type, raw);
    cat_skin_read_mode = 1;
    cirtps(&model, &element, &type, &subtype, &spare, &ier);
    if (ier == 0 && type == 13) read_exact_element(model, element, type, raw);
    int faces = 0, signs = 0, offsets = 0;
    get_skin_faces(model, element, &faces, &signs, &offsets, &ier);
    int stack = element;
    get_skd_skins(model, 3, static_cast<int>(element & 1), &stack, &ier);
    cat_skin_read_mode = 0;
    const int all = 0;
    cat_stack_delete(&all, &ier);
}

void exercise_index_records(void)
{
    const int words = get_block_size(CAT_BLOCK_INDEX) / 4;
    for (int i = 0, n = 0; i < words && n < MAX_RECORDS; i += 2, ++n) {
        get_elem_type(i);
        get_curve_kind(i);
        get_linked_data_ptr(i);
        for (int k = 0; k < 16; ++k) get_index_ptr(i, k);
        find_index_link_word(i, 0, 1);
        find_index_link_of_kind(4 * i, 122, 2);
        int kind = 0;
        (void)get_index_link_kind(4 * i, 1, &kind);
        get_index_word6_addr(4 * i);
    }
}

void exercise_model(int model)
{
    for (int t = -1; t <= 9; ++t) get_model_ira(t);
    int mode = 0, ier = 0, words[2];
    (void)get_model_colour_mode(&mode);
    get_model_unit_raw(&model, words, &ier);
    unsigned char flags[CAT_LAYER_FLAG_CAPACITY];
    const int zero = 0;
    circfi(&model, &zero, &mode, flags, &ier);
    set_master_workspace(&model, &ier);
    int workspace = cat_model_state.current_workspace, number = 0;
    get_workspace_number(&workspace, &number);

    int types[CAT_WANTED_TYPES_MAX], counts[CAT_WANTED_TYPES_MAX];
    for (int drawing = 0; drawing <= 1; ++drawing) {
        int q = drawing ? build_wanted_types(1, types, counts) : 0;
        int previous = 0;
        const int spare = 0;
        for (int k = 0; k < MAX_CALLS; ++k) {
            int element = 0, end = 0;
            gisetl(&model, &q, types, &spare, &previous, &element, &end, &ier);
            if (end || ier) break;
            if (drawing) {
                exercise_element(model, element);
            } else {
                decode_element(model, element);
                exercise_exact_element(model, element);
                exercise_smart_solid(model, element);
            }
            previous = element;
        }
    }
    int plane = 0;
    for (int k = 0; k < MAX_CALLS; ++k) {
        int next = 0, end = 0;
        cisbpl(&model, &plane, &next, &end, &ier);
        if (end || ier) break;
        plane = next;
    }
    int element = 0;
    for (int k = 0; k < MAX_CALLS; ++k) {
        int filter = 0, end = 0;
        next_layer_filter(&model, &element, &filter, &end, &ier);
        if (end || ier) break;
        read_layer_filter_flags(&model, &filter, flags, &ier);
    }
    int draft = 0, end = 0;
    get_next_draft(&model, &zero, &draft, &end, &ier);
    exercise_index_records();
}

// The whole read of the model as morvelt makes it.
void read_whole_model(const std::string &path, int keep_dittos, int variant)
{
    static const bool options_set = [] {
        install_cat_mask_hooks();
        install_brep_hooks();
        set_core_option_defaults();
        set_morvelt_option_defaults();
        init_masks("");
        return true;
    }();
    (void)options_set;
    // Surface primitives redefine their psurfaces on one half of the runs.
    translator_options.prim_surf = keep_dittos ? PRIM_SURF_ON : 0;
    translator_options.ditto_structure = keep_dittos;
    translator_options.units = 1.0;
    // Plain, B-spline and NURBS curves and surfaces, with and without the
    // continuity conversion.
    entmask[MASK_CURVE] = entmask[MASK_SURFACE] = variant & 1 ? 7 : 1;
    translator_options.cont = variant & 2 ? 1 : 0;
    translator_options.cont_tol = -1.0;
    // Pipes alone, grouped in a detail, or chained by their groups.
    translator_options.pipelines = variant % 3;
    // Sweeps are read in feature mode only.
    translator_options.smart = (variant ^ (variant >> 1)) & 1;
    // Drawings with their annotations, kept in their views or carried into
    // the drawing.
    entmask[MASK_DRAFT] = variant & 2 ? 2 : 0;
    translator_options.dim_realm = variant & 1 ? DIM_VIEW_REALM : 0;
    reset_cat_model_state();
    cat_mvs_part = 0;
    char title[CAT_TITLE_SIZE] = "";
    GCO_block_struct block{nullptr, 0, 0, 1};
    if (open_cat_model_checked(title, path.c_str(), 1) == 0) (void)get_cat_gco(&block);
    end_cat_read();
    free_gco_block(&block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = fuzz_scratch_path("cat_model", "model");
    // Every message line of the layer is written, so that its arguments are
    // checked too; the file is rewritten from its start for each input.
    static FILE *progress = std::fopen(fuzz_scratch_path("cat_model", "progress").c_str(), "w");
    const Fuzz_progress_loan loan(progress);
    if (progress) {
        Gco_progress_globals &g = gco_progress_globals;
        g.errors = g.warnings = g.info = g.debug = 1;
    }
    static const int debug_levels[7] = {0, 4, 20, 19, 8, 2, 21};
    cat_debug_level = debug_levels[size % 7];

    if (!fuzz_write_input(path, data, size)) return 0;

    reset_cat_model_state();
    cat_mvs_part = 0;
    int status = 0;
    open_cat_model_file(path.c_str(), &status);
    for (int model = 1; status == 0 && model <= 3; ++model) {
        char title[CAT_TITLE_SIZE];
        set_current_model(&model, title, &status);
        if (status == 0) exercise_model(model);
    }
    close_cat_model(&status);
    reset_cat_model_state();
    const int all = 0;
    cat_stack_delete(&all, &status);

    read_whole_model(path, static_cast<int>(size / 3 % 2), static_cast<int>(size / 6 % 4));
    cat_stack_delete(&all, &status);
    return 0;
}
