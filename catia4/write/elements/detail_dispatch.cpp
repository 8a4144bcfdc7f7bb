// The entity loop of a CATIA V4 workspace: which entities are written, by
// which writer, and how each result is booked.
#include "catia4/write/elements/detail_dispatch.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "catia4/write/catia_writer.h"
#include "catia4/write/driver/tgid_map.h"
#include "catia4/write/elements/drawing_elements.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/elements/element_creators.h"
#include "catia4/write/elements/entity_writers.h"
#include "catia4/write/elements/solid_writers.h"
#include "catia4/write/write_options.h"
#include "gco/annotation.h"
#include "gco/attributes.h"
#include "gco/entities.h"
#include "gco/facetted.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/progress.h"

int check_gco_mask(const Gco_data &record)
{
    if (!record.header) return 0;
    if (!catia_writer.write_masking) return 1;
    int cls = 1;
    switch (record.header->entity_type) {
    case GCO_POINT: cls = entmask[MASK_POINT]; break;
    case GCO_CONIC: {
        const Gco_conic *c = static_cast<const Gco_conic *>(record.entity);
        cls = entmask[c && c->type == 'a' ? MASK_ARC : MASK_CONIC];
        break;
    }
    case GCO_STRING: cls = entmask[MASK_LINE]; break;
    case GCO_PCURVE: cls = entmask[MASK_CURVE] & 7 ? 1 : 0; break;
    case 7: case 8: case 9: case 22: cls = entmask[MASK_SURFACE] & 7 ? 1 : 0; break;
    case 23: case 24: case 25: case 27: cls = entmask[MASK_FACE]; break;
    case 26: cls = entmask[MASK_BREP]; break;
    case 28: cls = entmask[MASK_SOLID]; break;
    default: break;
    }
    const int layer = record.header->layer_number;
    const int layer_switch = layer >= 0 && layer < LAYMASK_SIZE ? laymask[layer] : 0;
    return cls * layer_switch;
}

void normalise_detail_name(char *name) { shorten_catia_name(name, 16); }

void make_ditto_names_unique(Gco_data *gco_data, int num_ents)
{
    int dittos = 0;
    for (int i = 0; i < num_ents; ++i)
        if (gco_data[i].he_id >= 0 && gco_data[i].header && gco_data[i].header->entity_type == GCO_DITTO) ++dittos;
    if (dittos == 0) return;
    using Name = char[72];
    Name *table = static_cast<Name *>(calloc(size_t(dittos), sizeof(Name)));
    if (!table) {
        print_progress_error("Error - no memory to check ditto names\n");
        return;
    }
    int count = 0;
    char tag[1024];
    for (int i = 0; i < num_ents && count < dittos; ++i) {
        Gco_data &r = gco_data[i];
        if (r.he_id < 0 || !r.header || r.header->entity_type != GCO_DITTO) continue;
        char *name = table[count];
        name[0] = '\0';
        if (copy_tag_attribute(gco_data, i, tag, sizeof tag) == 0 && tag[0]) {
            char work[1024];
            memcpy(work, tag, sizeof work);
            normalise_ditto_name(work);
            const size_t length = strnlen(work, 68);
            memcpy(name, work, length);
            name[length] = '\0';
            const int passes = count < 9 ? count : 9;
            for (int pass = 0; pass < passes && name[0]; ++pass) {
                const size_t limit = pass == 0 ? 68 : 70;
                for (int j = 0; j < count && name[0]; ++j) {
                    if (strcmp(name, table[j]) != 0) continue;
                    const size_t n = strlen(name);
                    if (n >= limit)
                        name[0] = '\0';
                    else if (pass == 0)
                        memcpy(name + n, "-1", 3);
                    else
                        name[n - 1] = char('0' + pass + 1);
                }
            }
            if (strcmp(name, tag) != 0) {
                int position = 0;
                if (find_attribute(gco_data, i, ATTR_TAG, &position) == 0) delete_attribute(gco_data, i, position);
                if (name[0]) add_tag_attribute(gco_data, i, name);
            }
        }
        ++count;
    }
    free(table);
}

namespace {

// True when every facet of the solid carries a colour of its own (after the
// colour pass: an index, or 256 less one for a facet continuing its face).
bool every_facet_coloured(const Gco_fsol *fsol)
{
    if (!fsol || !fsol->facets) return false;
    for (int k = 0; k < fsol->nfac; ++k)
        if (fsol->facets[k].colour == FACET_NO_COLOUR || fsol->facets[k].colour == 0) return false;
    return true;
}

// The row of the detail table that holds a detail's gco id, or -1.
int find_detail(int id, int n_details, const int *detail_ids)
{
    for (int k = 0; k < n_details && detail_ids; ++k)
        if (detail_ids[k] == id) return k;
    return -1;
}

// A CSG solid of plain nodes goes out as its primitives, each its own
// element; the solid itself gets none.
void write_csol_primitives(int model, GCO_block_struct *block, int index, int *written, int *errors)
{
    Gco_data *data = block->gco_data;
    const Gco_csol *c = static_cast<const Gco_csol *>(data[index].entity);
    if (!c || c->count < 1 || !c->nodes) return;
    for (int s = 0; s < c->count; ++s)
        if (c->nodes[3 * s] != 0) return;
    for (int s = 0; s < c->count; ++s) {
        const int p = c->nodes[3 * s + 1];
        if (p < 0 || p >= block->num_ents) continue;
        Gco_data &r = data[p];
        if (r.he_id < 0 || !r.header || !r.entity || r.header->entity_type != 29) continue;
        int element = 0;
        wr_primitive_solid(model, block, p, &element);
        report_entity_write(model, p, r.he_id, element, 0, "routed");
        if (element > 0) {
            r.tg_id = tgid_map_add(p, element);
            if (attach_entity_colour(data, p, model, element) != 0) ++*errors;
            ++*written;
        }
    }
}

// Per-loop settings read once, not per entity.
struct Loop_options {
    int max_nerr;
    bool use_tag;
    bool lines;      // strings one line per segment
    bool nurbs;
    bool ignore_model_text;
};

// The rows of the dispatch whose entity is first projected into the
// drafts' views.
bool projected_row(const Gco_data &r, const Loop_options &opt)
{
    if (r.header->realm != 'm') return false;
    switch (r.header->entity_type) {
    case GCO_POINT: case GCO_CONIC: case GCO_PCURVE: case 7: case 8: case 9: case 22: case 27: return true;
    case GCO_STRING: return !opt.lines;
    case 26: return entmask[MASK_BREP] == 1;
    case GCO_DIMENSION2:
        return !opt.ignore_model_text && static_cast<const Gco_dimension2 *>(r.entity)->ntext == 1;
    default: return false;
    }
}

// Where the details' elements are: a ditto or a group refers to the
// element of its detail.
struct Detail_table {
    int detail_switch;
    int n_details;
    const int *detail_ids;
    const int *det_addresses;
};

// The writers that make an element of a model-realm record alone, and the
// names their writes are reported under.
struct Record_writer {
    int type;
    const char *kind;
    int (*write)(int model, Gco_data record, int *element);
};
constexpr Record_writer RECORD_WRITERS[] = {
    {GCO_POINT, "point", wr_point_entity}, {8, "tcyl", wr_tcyl_entity},    {9, "srev", wr_srev_entity},
    {GCO_ESPACE, "axis", wr_axis_entity},  {22, "plane", wr_plane_entity}, {28, "fsolid", wr_fsolid_entity},
    {39, "cst", wr_cst_entity},
};

// Entity i by the writer of its type: the writer's result, with *element
// the element made (-1 for an entity that has none) and *kind the name the
// write is reported under (null: not reported).
int write_entity(int model, GCO_block_struct *block, Gco_data *data, int i, int type, const Loop_options &opt,
                 const Detail_table &details, int *element, const char **kind, int *written, int *errors)
{
    Gco_data &r = data[i];
    const Catia_write_options &wo = catia_write_options;
    const bool model_realm = r.header->realm == 'm';
    for (const Record_writer &w : RECORD_WRITERS)
        if (w.type == type) {
            if (!model_realm) return 0;
            *kind = w.kind;
            return w.write(model, r, element);
        }
    int result = 0;
    switch (type) {
    case GCO_CONIC:
        if (!model_realm) break;
        *kind = "conic";
        result = wr_conic_entity(model, r, element);
        if (result == 0 && *element > 0) apply_ent_vis_attr(model, *element, data, i);
        break;
    case GCO_STRING:
        if (!model_realm) break;
        *kind = "string";
        if (opt.lines) {
            result = wr_string_lines(model, data, i, element, written);
        } else {
            result = wr_string_entity(model, r, element);
            if (result == 0 && *element > 0) apply_ent_vis_attr(model, *element, data, i);
        }
        break;
    case GCO_TEXT:
        if (!model_realm) break;
        *kind = "text";
        result = wr_text_entity(model, data, i, element);
        break;
    case GCO_PCURVE:
        if (!model_realm) break;
        *kind = "curve";
        result = wr_curve_entity(model, r, opt.nurbs, element);
        if (result == 0 && *element > 0) apply_ent_vis_attr(model, *element, data, i);
        break;
    case GCO_DIMENSION2: {
        if (!model_realm || opt.ignore_model_text) break;
        const Gco_dimension2 *d = static_cast<const Gco_dimension2 *>(r.entity);
        if (d->ntext != 1) break;
        *kind = "text";
        result = wr_text_entity(model, data, i, element);
        break;
    }
    case 7:
        if (!model_realm) break;
        *kind = "surface";
        result = wr_surface_entity(model, r, opt.nurbs, element);
        break;
    case 25: {
        if (!model_realm) break;
        *kind = "face";
        int pair[2] = {0, 0};
        result = wr_face_entity(model, data, i, 0, pair);
        *element = pair[0];
        break;
    }
    case 26:
        if (!model_realm) {
            print_progress_warn("Warning - Solid id %d not model realm ignored\n", i);
            *element = -1;
            break;
        }
        if (entmask[MASK_BREP] != 1) break;
        *kind = "solide";
        if (wo.debug_level == 4) print_progress_debug("DEBUG brep %d %d\n", i, *element);
        result = WR_solide_CATIA(model, block, i, element);
        if (wo.debug_level == 4) print_progress_debug("DEBUG brep %d %d\n", i, *element);
        if (result == 0 && *element > 0) print_validation_properties(model, block, i, *element);
        break;
    case 27:
        if (!model_realm) break;
        *kind = "opensol";
        result = wr_skin_entity(model, data, i, element);
        if (result == 0 && *element > 0) {
            print_validation_properties(model, block, i, *element);
            r.tg_id = tgid_map_add(i, *element);
        }
        *element = 0;
        ++*written;
        break;
    case 29:
        if (wo.routed == 0) break;
        *kind = "routed";
        wr_primitive_solid(model, block, i, element);
        result = 0;
        break;
    case 30:
        if (wo.routed == 0) {
            print_progress_error("ERROR : CSG write NOT available\n");
            result = -1;
            *element = -1;
        } else {
            write_csol_primitives(model, block, i, written, errors);
        }
        break;
    case GCO_DITTO:
        if (model_realm && details.detail_switch) {
            *kind = "ditto";
            const Gco_ditto *d = static_cast<const Gco_ditto *>(r.entity);
            const int k = find_detail(d->detail, details.n_details, details.detail_ids);
            result = k < 0 ? -9 : wr_ditto_entity(model, data, i, details.det_addresses[k], element);
        } else if (r.header->realm == 'd' && translator_options.validate) {
            r.tg_id = -3;
        }
        break;
    case GCO_GROUP:
        if (model_realm && details.detail_switch) {
            *kind = "group";
            const int k = find_detail(i, details.n_details, details.detail_ids);
            result = k < 0 ? -9 : wr_group_ditto(model, data, i, details.det_addresses[k], element);
        }
        break;
    default:
        *element = -1;
        break;
    }
    return result;
}

// A write booked: the element is mapped to its entity and takes its colour
// (each one written counts), an element too small marks the entity, and a
// solid whose volume failed counts as written and as an error. The result
// the loop goes on with.
int book_entity_write(int model, Gco_data *data, int i, int type, int element, int result, const char *kind,
                      int *written, int *errors)
{
    Gco_data &r = data[i];
    report_entity_write(model, i, r.he_id, element, result, kind);
    if (result == 0 && element > 0) {
        r.tg_id = tgid_map_add(i, element);
        // The faces of an fsol carry their colours; the element takes the
        // solid's own as well unless every face has one, so that a solid
        // coloured as a whole keeps its colour.
        const bool facet_coloured = type == 28 && catia_write_options.facet_colour &&
                                    every_facet_coloured(static_cast<const Gco_fsol *>(r.entity));
        if (!facet_coloured && attach_entity_colour(data, i, model, element) != 0) ++*errors;
        ++*written;
    } else if (result == ELEMENT_TOO_SMALL) {
        r.tg_id = -4;
    } else if (type == 26 && (result == VOLUME_FAILED || result == VOLUME_AS_SKIN)) {
        // A solid whose volume failed, or that went out as a skin, counts
        // as written and as one error here.
        ++*written;
        ++*errors;
        result = 0;
    }
    return result;
}

}  // namespace

int write_detail_entities(int model, GCO_block_struct *block, int detail_id, int mode, int usage_filter,
                          int set_address, int det_address, int axis_address, int n_details, int detail_switch,
                          const int *detail_ids, const int *det_addresses, int *written, int *errors)
{
    *written = 0;
    *errors = 0;
    Gco_data *data = block->gco_data;
    catia_writer.entity_count = block->num_ents;
    const Catia_write_options &wo = catia_write_options;
    const Loop_options opt{translator_options.max_nerr, wo.tag_names != 0, wo.raw_data_lines != 0, wo.nurbs != 0,
                           wo.ignore_model_text != 0};
    const int *members = nullptr;
    int count = block->num_ents;
    if (mode == 2) {
        if (detail_id < 0 || detail_id >= block->num_ents || !data[detail_id].entity) return -101;
        const Gco_detail *d = static_cast<const Gco_detail *>(data[detail_id].entity);
        members = d->gco_ids;
        count = members ? d->num_ents : 0;
        if (begin_detail_pointer_lists(det_address, set_address, axis_address) != 0) return -101;
    }
    // The draw projection gives standalone model entities their visibility
    // in the drafts' views.
    const bool project = wo.draw_lines != 0 && entmask[MASK_DRAW] == 1 && entmask[MASK_DRAFT] > 0 &&
                         wo.catiav3 != CATIAV3_ON && usage_filter == 1;
    const Detail_table details{detail_switch, n_details, detail_ids, det_addresses};
    int result = 0;
    for (int k = 0; k < count; ++k) {
        // A record the streams refused ends the loop, whatever code its
        // writer made of it: the model is given up.
        if (result == 7 || result == 4 || result == -101 || catia_writer.record_failure != 0) break;
        if (opt.max_nerr != 0 && *errors >= opt.max_nerr) break;
        if (result != 0) {
            ++*errors;
            result = 0;
        }
        const int i = members ? members[k] : k;
        if (i < 0 || i >= block->num_ents) continue;
        Gco_data &r = data[i];
        if (r.he_id < 0 || !r.header || !r.entity) continue;
        if (usage_filter == 1 && r.header->usage != 'n') continue;
        if (usage_filter == 2 && r.header->usage != 'g') continue;
        if (check_gco_mask(r) == 0) continue;
        const int type = r.header->entity_type;
        if (catia_write_options.debug_level == 1234) print_progress_debug("DEBUG i %d type %d\n", i, type);
        if (opt.use_tag) set_current_tag(data, i);
        int element = 0;
        const char *kind = nullptr;
        const bool projected = project && r.header->usage == 'n' && projected_row(r, opt);
        if (projected) project_entity_into_views(data, block->num_ents, i);
        result = write_entity(model, block, data, i, type, opt, details, &element, &kind, written, errors);
        if (kind) result = book_entity_write(model, data, i, type, element, result, kind, written, errors);
        catia_writer.tag_length = 0;
        if (projected) clear_view_lists();
    }
    if (opt.max_nerr != 0 && *errors >= opt.max_nerr) print_progress_error("Error Maximum number of errors exceeded\n");
    const int level = mode == 2 ? 2 : 1;
    if (int code = write_solide_chain_header(level, det_address, set_address))
        print_progress_error("Error %d writing solide chain header entity\n", code);
    if (mode == 2) {
        const int tg = data[detail_id].tg_id;
        // Slot 0 of the target id map is a booking like any other.
        if (int code = close_detail_write(tg >= 0 ? tgid_map_get_jele(tg) : 0))
            print_progress_error("Close detail write error %d\n", code);
    }
    return result;
}
