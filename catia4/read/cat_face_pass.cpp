// The standalone faces of the main workspace: every face element that passes
// the masks and that no volume, skin or solid has read is read as a one-face
// body, which then takes the face's tag, colour and view visibility. The
// block is grown before each face for the most one face body can take.
#include "catia4/read/cat_drawings.h"

#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_exact_internal.h"
#include "catia4/read/cat_faces.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_solids.h"
#include "catia4/read/cat_walk_internal.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

// Slots one standalone face may take: its face reader's worst case for the
// face's edge links, the body and a shell record.
int face_body_slots(int face)
{
    const int data = get_elem_data_addr(face);
    const int index = data >= 0 ? get_elem_index_addr(data) : -1;
    int links = index >= 0 ? get_index_link_count(index) : 0;
    if (links < 1) links = 1;
    return face_slots_needed(links - 1, true) + 2;
}

}  // namespace

int read_fac_gco_block(int model, int *gco_ids, GCO_block_struct *block, int ndrawings, int *drawings)
{
    Translator_options &o = translator_options;
    if (cat_debug_level == 4) print_progress_debug("Debug: in read_fac_gco_block\n");
    const int limit = block->nalloc;
    int failures = 0;
    int jent = 0;
    for (int step = 0; step < limit && jent >= 0; ++step) {
        if (3LL * block->num_ents > 2LL * block->nalloc)
            realloc_gco_data(block, 3 * block->num_ents, ndrawings, drawings);
        Cat_element_props e{};
        e.jent = jent;
        const int code = next_element(model, &e);
        jent = e.jent;
        if (code != 0 && code != CAT_IER_OTHER_PLANE) {
            print_progress_error("Error: next entity search error %d entity %d\n", code, jent);
            o.read_errors = 1;
            return -2;
        }
        if (cat_debug_level == 4) print_progress_debug("Debug: in read_fac_gco_block jent %d\n", jent);
        if (!cat_exact::standalone_face_wanted(model, jent, e.type, e.subtype, e.layer, e.sho, gco_ids)) continue;
        if (cat_debug_level == 4) print_progress_debug("Debug: in read_fac_gco_block ichk 1\n");
        if (!ensure_free_slots(block, face_body_slots(jent), ndrawings, drawings)) {
            report_block_full(jent);
            ++failures;
            continue;
        }
        int n = block->num_ents;
        const int r = RD_face_tsurf_CATIA(model, jent, e.lmat, e.layer, gco_ids, block->gco_data, &n);
        if (r == FACE_READ_NO_MEMORY) return -1;
        if (n >= block->num_ents && n <= block->nalloc) block->num_ents = n;
        if (r < 0) {
            ++failures;
            continue;
        }
        Gco_data *gco_data = block->gco_data;
        const int body = cat_exact::finish_standalone_face(model, jent, e.colour, gco_ids, gco_data, block->num_ents,
                                                           true);
        if (body < 0) continue;
        set_entity_view_visibility(model, gco_data, block->num_ents, body, jent, nullptr, 0, e.type, ndrawings,
                                   drawings);
        const Gco_brep *brep = static_cast<const Gco_brep *>(gco_data[body].entity);
        const int face = brep && brep->nshells > 0 && brep->nfaces && brep->nfaces[0] > 0 && brep->faceid
                             ? brep->faceid[0]
                             : -1;
        if (face >= 0 && face < block->num_ents)
            set_entity_view_visibility(model, gco_data, block->num_ents, face, jent, nullptr, 0, e.type, ndrawings,
                                       drawings);
    }
    if (failures > 0) o.read_errors = 1;
    return 0;
}
