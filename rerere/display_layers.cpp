// Finishing touches that the entity writers give a new database entity:
// display parameters whose shading material is the material number that the
// materials pass stored on the gco entity, and the layers of everything a
// written face consists of (surface, loops, directed edges, curves, edges,
// vertices). Neither fails the entity; refusals are reported and passed.
#include "rerere/writer.h"

#include <new>

#include "runtime/progress.h"

namespace {

const Gco_entity_header *header_of(Gco_data *gco_data, int gco_id)
{
    return gco_data && gco_id >= 0 ? gco_data[gco_id].header : nullptr;
}

// The material number of the entity: its MATERIAL_GUMID, or for a B-rep
// solid that of its first face when that face carries one.
int display_material_of(Gco_data *gco_data, int gco_id)
{
    int number = get_named_int_attribute(gco_data, gco_id, "MATERIAL_GUMID");
    const Gco_entity_header *h = header_of(gco_data, gco_id);
    if (h->entity_type != GCO_BSOLID && h->entity_type != GCO_OPEN_SOLID) return number;
    const Gco_brep *brep = static_cast<const Gco_brep *>(gco_data[gco_id].entity);
    if (!brep || brep->nshells < 1 || !brep->nfaces || brep->nfaces[0] < 1 || !brep->faceid) return number;
    int face = brep->faceid[0];
    const Gco_entity_header *fh = header_of(gco_data, face);
    if (!fh || fh->entity_type != GCO_FACE) return number;
    int face_number = get_named_int_attribute(gco_data, face, "MATERIAL_GUMID");
    return face_number != RERERE_NO_INT_ATTRIBUTE ? face_number : number;
}

// Builds the display record of one kind from its attribute and creates the
// display parameters; the message names the creator when none came back.
template <class Attribute, class Record>
void create_display(const Attribute &attribute, const DbasisEntry &entry, const DbasisEntity &entity,
                    DbasisRelPtr (*create)(const DbasisEntry &, DbasisErrorDescription *, const DbasisRelPtr &,
                                           const Record &),
                    const char *creator, int gco_id)
{
    Record record;
    IcDaGaDbasisMap::map_attribute(attribute, record);
    // The entity stands without its display parameters, so this error
    // neither fails it nor raises the error flag: a raised flag would end
    // the write as one with failed entities.
    if (create(entry, nullptr, entity, record).is_null())
        print_progress_error("Error: Failed to %s gco_id %d\n", creator, gco_id);
}

template <class Attribute, class Record>
void create_surface_display(int number, const DbasisEntry &entry, const DbasisEntity &entity,
                            DbasisRelPtr (*create)(const DbasisEntry &, DbasisErrorDescription *,
                                                   const DbasisRelPtr &, const Record &),
                            const char *creator, int gco_id)
{
    Attribute attribute;
    attribute.get_shading().set_material(number);
    create_display(attribute, entry, entity, create, creator, gco_id);
}

// The layer of a gco entity, when it has a header.
bool layer_of(Gco_data *gco_data, int gco_id, int *layer)
{
    const Gco_entity_header *h = header_of(gco_data, gco_id);
    if (!h) return false;
    *layer = h->layer_number;
    return true;
}

// The layer of the 3D curve of a gco edge.
bool edge_curve_layer(Gco_data *gco_data, int edge_id, int *layer)
{
    const Gco_entity_header *h = header_of(gco_data, edge_id);
    if (!h || h->entity_type != GCO_EDGE || !gco_data[edge_id].entity) return false;
    return layer_of(gco_data, static_cast<const Gco_edge *>(gco_data[edge_id].entity)->curvid, layer);
}

// Sets one layer; a refusal is a warning with the entity's identifier.
void set_layer(const DbasisRelPtr &entity, int layer, const char *warning)
{
    DbasisErrorDescription err;
    if (!DbasisM::set_entity_layer_number(&err, entity, layer, true))
        print_rerere_warning(warning, DbasisEntity::cast(entity).get_id());
}

}  // namespace

void write_rerere_display(DbasisEntry entry, const DbasisEntity &entity, Gco_data *gco_data, int gco_id)
{
    if (!header_of(gco_data, gco_id)) return;
    int number = display_material_of(gco_data, gco_id);
    if (number < 0) return;
    if (!entity.get_display_parameter(0).is_null() || !entity.is_a(DBASIS_KIND_GOBJECT)) return;

    switch (entity.get_entity_type()) {
    case DBASIS_GROUP: {
        IcDaGaSet set;
        set.get_surface_attrib()->get_shading().set_material(number);
        create_display(set, entry, entity, &DbasisMDisplay::create_group_display_parameter,
                       "create_group_display_parameter", gco_id);
        break;
    }
    case DBASIS_SPLINE_SURFACE:
        create_surface_display<IcDaGaSplineSurfaceAttrib>(number, entry, entity,
                                                          &DbasisMDisplay::create_surface_display_parameter,
                                                          "create_surface_display_parameter", gco_id);
        break;
    case DBASIS_SCAN:
        create_surface_display<IcDaGaScanAttrib>(number, entry, entity, &DbasisMDisplay::create_scan_display_parameter,
                                                 "create_scan_display_parameter", gco_id);
        break;
    case DBASIS_SHELL:
        create_surface_display<IcDaGaShellAttrib>(number, entry, entity,
                                                  &DbasisMDisplay::create_shell_display_parameter,
                                                  "create_shell_display_parameter", gco_id);
        break;
    case DBASIS_FACE:
        create_surface_display<IcDaGaFaceAttrib>(number, entry, entity, &DbasisMDisplay::create_face_display_parameter,
                                                 "create_face_display_parameter", gco_id);
        break;
    default:
        break;
    }
}

int set_rerere_layers(Gco_data *gco_data, int face_id, const DbasisFace &face)
{
    int face_layer = 0;
    if (!layer_of(gco_data, face_id, &face_layer)) return 0;
    const Gco_face *gface = static_cast<const Gco_face *>(gco_data[face_id].entity);

    set_layer(face, face_layer, "Unable to set layer for Face #%d\n");
    int surface_layer = 0;
    if (gface && layer_of(gco_data, gface->surfid, &surface_layer))
        set_layer(DbasisSplSrf::cast(face.get_surface()), surface_layer, "Unable to set layer for Surface #%d\n");

    IcArray<DbasisRelPtr> loops, diredges;
    try {
        face.get_loops(1, loops);
        face.get_loops(2, loops);
        for (int i = 0; i < loops.get_size(); ++i) {
            set_layer(loops[i], face_layer, "Unable to set layer for Loop #%d\n");
            DbasisLoop::cast(loops[i]).get_diredges(diredges);
        }
    } catch (const std::bad_alloc &) {
        print_progress_error("Memory allocation error\n");
        return -1;
    }

    // Directed edges follow the gco face's edge slots, domain after domain.
    int slots = 0;
    if (gface && gface->nedges && gface->edgeptr)
        for (int d = 0; d < gface->ndom; ++d) slots += gface->nedges[d];

    for (int i = 0; i < diredges.get_size(); ++i) {
        DbasisDirEdge diredge = DbasisDirEdge::cast(diredges[i]);
        int edge_id = i < slots ? gface->edgeptr[i] : 0;
        int curve_layer = 0;
        bool has_curve_layer = edge_id > 0 && edge_curve_layer(gco_data, edge_id, &curve_layer);

        set_layer(diredge, face_layer, "Unable to set layer for d_edge #%d\n");
        set_layer(DbasisSplSCrv::cast(diredge.get_surface_curve()), face_layer, "Unable to set layer for 2D curve #%d\n");

        DbasisEdge edge = DbasisEdge::cast(diredge.get_edge());
        if (edge.is_null()) {
            DbasisRelPtr geometry = diredge.get_geometry_3d();
            if (has_curve_layer && !geometry.is_null())
                set_layer(geometry, curve_layer, "Unable to set layer for edge #%d\n");
            continue;
        }
        set_layer(edge, face_layer, "Unable to set layer for edge #%d\n");
        DbasisRelPtr curve = edge.get_curve();
        if (has_curve_layer && !curve.is_null()) set_layer(curve, curve_layer, "Unable to set layer for edge #%d\n");
        for (bool start : {true, false}) {
            DbasisVertex vertex = DbasisVertex::cast(edge.get_vertex(start));
            set_layer(vertex, face_layer, "Unable to set layer for vertex #%d\n");
            set_layer(vertex.get_point(), face_layer, "Unable to set layer for vertex point #%d\n");
        }
    }
    return 0;
}
