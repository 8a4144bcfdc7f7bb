// The per-type table of entity data routines. Each row names the free and
// copy routines of one entity type and whether copy_entity_list and
// copy_gco_data_entity copy it; a type whose routines are not built yet has
// null entries and counts as a type without data routines.
#include "gco/entity_table.h"

#include <array>
#include <iterator>

namespace {

// Adapters from the typed routines to the table's untyped slots.
template <typename T, void (*Free)(T **)>
void free_as(void **data)
{
    T *p = static_cast<T *>(*data);
    Free(&p);
    *data = p;
}

template <typename T, T *(*Copy)(T **)>
void *copy_as(void **data)
{
    T *p = static_cast<T *>(*data);
    return Copy(&p);
}

int copy_group_into_slot(Gco_data *gco_data, int index, void **data)
{
    Gco_detail *group = static_cast<Gco_detail *>(*data);
    return copy_group(gco_data, index, &group);
}

#define ROUTINES(T, free_routine, copy_routine) free_as<T, free_routine>, copy_as<T, copy_routine>

constexpr Gco_entity_routines entity_routines[] = {
    // type              free, copy                                      slot copy  list   record
    {GCO_POINT, ROUTINES(Gco_point, free_point, ks_copy_point), nullptr, true, true},
    {GCO_CONIC, ROUTINES(Gco_conic, free_conic, copy_conic), nullptr, true, true},
    {GCO_STRING, ROUTINES(Gco_string, free_string, copy_string), nullptr, true, true},
    {GCO_TEXT, ROUTINES(Gco_char_block, free_text, copy_text), nullptr, true, true},
    {GCO_PCURVE, ROUTINES(Gco_pcurve, free_pcurve, copy_pcurve), nullptr, true, true},
    {GCO_PSURFACE, ROUTINES(Gco_psurface, free_psurface, copy_psurface), nullptr, true, true},
    {GCO_TCYLINDER, ROUTINES(Gco_tcylinder, free_tcylinder, copy_tcylinder), nullptr, true, true},
    {GCO_SREVOLUTION, ROUTINES(Gco_srevolution, free_srevolution, copy_srevolution), nullptr, true, true},
    {GCO_RSURFACE, ROUTINES(Gco_rsurface, free_rsurface, copy_rsurface), nullptr, true, true},
    // Dimensions come only from the viewer file and are never copied.
    {GCO_DIMENSION, free_as<Gco_dimension, free_dimension>, nullptr, nullptr, false, false},
    {GCO_DESIGN, ROUTINES(Gco_design, free_design, copy_design), nullptr, false, true},
    {GCO_DRAWING, ROUTINES(Gco_drawing, free_drawing, copy_drawing), nullptr, false, false},
    {GCO_VIEW, ROUTINES(Gco_view, free_view, copy_view), nullptr, false, false},
    {GCO_ESPACE, ROUTINES(Gco_espace, free_espace, copy_espace), nullptr, false, true},
    {GCO_PLANE, ROUTINES(Gco_plane, free_plane, copy_plane), nullptr, true, true},
    {GCO_VERTEX, ROUTINES(Gco_vertex, free_vertex, copy_vertex), nullptr, false, true},
    {GCO_EDGE, ROUTINES(Gco_edge, free_edge, copy_edge), nullptr, false, true},
    {GCO_FACE, ROUTINES(Gco_face, free_face, copy_face), nullptr, false, true},
    // The block copy rebuilds solids itself.
    {GCO_BSOLID, free_as<Gco_brep, free_bsolid>, nullptr, nullptr, false, false},
    {GCO_OPEN_SOLID, free_as<Gco_brep, free_bsolid>, nullptr, nullptr, false, false},
    {GCO_FSOL, ROUTINES(Gco_fsol, free_fsol, copy_fsol), nullptr, true, true},
    {GCO_PSOL, ROUTINES(Gco_psol, free_psol, copy_psol), nullptr, false, true},
    {GCO_CSOL, ROUTINES(Gco_csol, free_csol, copy_csol), nullptr, false, false},
    {GCO_CYLINDER, ROUTINES(Gco_cylinder, free_cylinder, copy_cylinder), nullptr, true, true},
    {GCO_CONE, ROUTINES(Gco_cone, free_cone, copy_cone), nullptr, true, true},
    {GCO_SPHERE, ROUTINES(Gco_sphere, free_sphere, copy_sphere), nullptr, true, true},
    {GCO_TORUS, ROUTINES(Gco_torus, free_torus, copy_torus), nullptr, true, true},
    {GCO_DETAIL, ROUTINES(Gco_detail, free_detail, copy_detail), nullptr, false, true},
    {GCO_DITTO, ROUTINES(Gco_ditto, free_ditto, copy_ditto), nullptr, false, true},
    {GCO_DIMENSION2, ROUTINES(Gco_dimension2, free_dimension2, copy_dimension2), nullptr, false, true},
    {GCO_XHATCH, ROUTINES(Gco_xhatch, free_xhatch, copy_xhatch), nullptr, false, true},
    {GCO_CST, ROUTINES(Gco_cst, free_cst, copy_cst), nullptr, false, true},
    {GCO_CONSTRAINT, ROUTINES(Gco_constraint, free_constraint, copy_constraint), nullptr, false, true},
    {GCO_SKETCH, ROUTINES(Gco_sketch, free_sketch, copy_sketch), nullptr, false, true},
    {GCO_EXPRESSION, ROUTINES(Gco_expression, free_expression, copy_expression), nullptr, false, true},
    {GCO_COMP_CRV, ROUTINES(Gco_comp_crv, free_comp_crv, copy_comp_crv), nullptr, true, true},
    // A group shares the detail's data; its copy goes into the slot, which also gets NUM_ALLOC.
    {GCO_GROUP, free_as<Gco_detail, free_detail>, nullptr, copy_group_into_slot, false, true},
    {GCO_VIEW_3D, ROUTINES(Gco_view_3d, free_view_3d, copy_view_3d), nullptr, true, true},
    {GCO_FSOL2, ROUTINES(Gco_fsol2, free_fsol2, copy_fsol2), nullptr, true, true},
    {GCO_MATERIAL, ROUTINES(Gco_material, free_material, copy_material), nullptr, true, true},
};

// The row of each type code, -1 for none: a block release or copy looks a
// type up once per entity.
constexpr int TYPE_CODES = GCO_MATERIAL + 1;
constexpr std::array<signed char, TYPE_CODES> row_of_type = [] {
    std::array<signed char, TYPE_CODES> rows{};
    rows.fill(-1);
    for (size_t i = 0; i < std::size(entity_routines); ++i)
        rows[size_t(entity_routines[i].entity_type)] = static_cast<signed char>(i);
    return rows;
}();

}  // namespace

const Gco_entity_routines *find_entity_routines(int entity_type)
{
    if (entity_type < 0 || entity_type >= TYPE_CODES) return nullptr;
    const int row = row_of_type[size_t(entity_type)];
    return row < 0 ? nullptr : &entity_routines[row];
}
