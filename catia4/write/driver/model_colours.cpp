// The colour pass of a model: every colour attribute becomes a CATIA V4
// colour index, and a solid's colour goes down to its faces, surfaces and
// edge curves.
#include "catia4/write/driver/model_file.h"

#include "catia4/write/elements/colour_mapping.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/write_options.h"
#include "gco/annotation.h"
#include "gco/attributes.h"
#include "gco/facetted.h"
#include "gco/topology.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

bool debug2() { return catia_write_options.debug_level == 2; }

bool valid_id(const GCO_block_struct *block, int id)
{
    return id >= 0 && id < block->num_ents && block->gco_data[id].header && block->gco_data[id].he_id >= 0;
}

// Gives an entity the solid's colour: added when it has none (or one of
// kind 9), otherwise overwritten unless keep_own.
void hand_down(GCO_block_struct *block, int id, int kind, int colour, bool keep_own, bool face)
{
    if (!valid_id(block, id)) return;
    int k = 0, c = 0;
    if (get_colour_attribute(block->gco_data, id, &k, &c) != 0 || k == 9) {
        if (get_colour_attribute(block->gco_data, id, &k, &c) == 0)
            set_colour_attribute(block->gco_data, id, kind, colour);
        else
            add_colour_attribute(block->gco_data, id, kind, colour);
        if (face && debug2()) print_progress_debug("DEBUG: face %d colour set to %d\n", id, colour);
    } else if (!keep_own) {
        set_colour_attribute(block->gco_data, id, kind, colour);
        if (face && debug2()) print_progress_debug("DEBUG: face %d colour changed to %d\n", id, colour);
    } else if (face && debug2()) {
        print_progress_debug("DEBUG: face %d colour %d\n", id, c);
    }
}

// A facet colour at or above this value continues the face of the facet
// before it; the colour proper is the value less the mark. The written
// facet byte tells the two apart: an index below 128 starts a face, 256
// less the index continues one.
constexpr int FACET_CONTINUES = 0x02000000;
constexpr int FACET_BYTE_SPAN = 256;

int map_part_colour(int *colour, void *kind) { return map_colour_by_kind(*static_cast<const int *>(kind), colour); }

// The facet colours of an fsol take the mapping of its own colour kind. A
// facet whose colour has no index keeps its place in the faces: one that
// starts a face starts it with index 0 (no colour), one that continues a
// face carries no colour, as a continued index 0 has no byte.
int map_facet_colours(Gco_fsol *fsol, int kind)
{
    int sum = 0;
    for (int k = 0; fsol->facets && k < fsol->nfac; ++k) {
        int &colour = fsol->facets[k].colour;
        if (colour == FACET_NO_COLOUR || (colour > FACET_NO_COLOUR && colour < FACET_CONTINUES)) continue;
        const bool continues = colour >= FACET_CONTINUES;
        int value = continues ? colour - FACET_CONTINUES : colour;
        const int mapped = map_colour_by_kind(kind, &value);
        sum += mapped;
        if (!continues)
            colour = mapped == 0 ? value : 0;
        else
            colour = mapped == 0 && value > 0 ? FACET_BYTE_SPAN - value : FACET_NO_COLOUR;
    }
    return sum;
}

int entity_pass(GCO_block_struct *block)
{
    const bool face_colours = catia_write_options.face_colours != 0;
    int sum = 0;
    Gco_data *data = block->gco_data;
    for (int i = 0; i < block->num_ents; ++i) {
        Gco_data &r = data[i];
        int kind = 0, value = 0;
        if (r.he_id < 0 || !r.header || get_colour_attribute(data, i, &kind, &value) != 0) continue;
        const int type = r.header->entity_type;
        if (type == 25 && face_colours && r.entity) {
            const int solid = static_cast<const Gco_face *>(r.entity)->solid;
            int sk = 0, sv = 0;
            if (value > 16777215 && valid_id(block, solid) && get_colour_attribute(data, solid, &sk, &sv) == 0) {
                kind = sk;
                value = sv;
                if (debug2()) print_progress_debug("DEBUG: face %d set to solid colour\n", i);
            } else if (debug2()) {
                print_progress_debug("DEBUG: face %d colour %d\n", i, value);
            }
        }
        const int mapped = map_colour_by_kind(kind, &value);
        sum += mapped;
        if (type == 36 && catia_write_options.default_colour == 2) value = 0;
        if (mapped != 0) continue;
        if (type == GCO_DIMENSION2 && r.entity)
            sum += visit_dimension2_colours(static_cast<Gco_dimension2 *>(r.entity), false, map_part_colour, &kind);
        else if (type == GCO_FSOL && r.entity)
            sum += map_facet_colours(static_cast<Gco_fsol *>(r.entity), kind);
        sum += set_colour_attribute(data, i, 1, value);
    }
    return sum;
}

void solid_pass(GCO_block_struct *block)
{
    const bool face_colours = catia_write_options.face_colours != 0;
    Gco_data *data = block->gco_data;
    for (int i = 0; i < block->num_ents; ++i) {
        Gco_data &r = data[i];
        if (r.he_id < 0 || !r.header || !r.entity || (r.header->entity_type != 26 && r.header->entity_type != 27))
            continue;
        int kind = 0, colour = 0;
        if (get_colour_attribute(data, i, &kind, &colour) != 0) continue;
        if (face_colours) set_colour_attribute(data, i, kind, 0);
        const Gco_brep *brep = static_cast<const Gco_brep *>(r.entity);
        int at = 0;
        for (int s = 0; s < brep->nshells && brep->nfaces && brep->faceid; ++s)
            for (int f = 0; f < brep->nfaces[s]; ++f, ++at) {
                const int face_id = brep->faceid[at];
                if (!valid_id(block, face_id) || data[face_id].header->entity_type != 25 || !data[face_id].entity)
                    continue;
                hand_down(block, face_id, kind, colour, face_colours, true);
                const Gco_face *face = static_cast<const Gco_face *>(data[face_id].entity);
                hand_down(block, face->surfid, kind, colour, false, false);
                int e = 0;
                for (int d = 0; d < face->ndom && face->nedges && face->edgeptr; ++d)
                    for (int k = 0; k < face->nedges[d]; ++k, ++e) {
                        const int edge = face->edgeptr[e] > 0 ? face->edgeptr[e] : -face->edgeptr[e];
                        if (face->edgeptr[e] <= 0 || !valid_id(block, edge) || !data[edge].entity ||
                            data[edge].header->entity_type != 24)
                            continue;
                        hand_down(block, static_cast<const Gco_edge *>(data[edge].entity)->curvid, kind, colour,
                                  false, false);
                    }
            }
    }
}

}  // namespace

int prepare_model_colours(GCO_block_struct *block)
{
    const int sum = entity_pass(block);
    solid_pass(block);
    return sum;
}
