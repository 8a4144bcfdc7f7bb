// The steps of the facet section's building, for the writer and its tests:
// the numbering, the levels of one face, the grid facets of a surface
// entity and the triangles of a faceted solid. Definitions are Ogl_fsurf
// records; their facets' surface field is the record's face_id.
#pragma once

#include "brep/facet.h"

struct Gco_data;
struct Gco_fsol;

// One record of the section: a facetted definition. Its facets' surface
// field is written as the facet's face_id.
struct Gco_ogl_surface_record {
    Ogl_fsurf fsurf;
};

// Sets every tg_id: -1, -2 for a numbered detail, or the first surface
// number of a facettable entity. The number of facetted surfaces.
int collect_ogl_surfaces(Gco_data *gco_data, int count);
// Fine and coarse level of one face (both made empty first). 0, or -1.
int facet_face_ogl_levels(Gco_data *gco_data, int count, int face, Ogl_fsurf *fine, Ogl_fsurf *coarse);
// Two triangles per grid cell of a whole surface entity at the run's facet
// tolerance; 0 also when nothing could be facetted, -1 when memory ran out.
int facet_surface_entity(Gco_data *gco_data, int index, Ogl_fsurf *definition);
void set_ogl_triangle_normal(Ogl_fsurf *definition, int facet);
void free_ogl_facetted_surface(Ogl_fsurf *definition);
void set_ogl_face_ids(Ogl_fsurf *definition, int face_id);
// uv needs 2 doubles per index of the facet's loops plus two pairs. 0, or -1.
int project_fsol_facet_2d(const Gco_fsol *fsol, int facet, double *uv, int *count);
int triangulate_fsol_facets(Gco_fsol *fsol);
int facet_fsol_entity(Gco_fsol *fsol, Ogl_fsurf *definition);
// Every face of the brep solid s, facetted at the run's tolerance, into the
// one definition (face_id 0). 0, or -1 when s is no solid or a face cannot be
// copied or initialised.
int facet_brep_solid_ogl(Gco_data *gco_data, int count, int s, Ogl_fsurf *definition);
int facet_pipe_primitive(Gco_data *gco_data, int index, Ogl_fsurf *definition);
// The definition of one record of a built section.
const Ogl_fsurf *ogl_surface_record_fsurf(const Gco_ogl_surface_record *record);
