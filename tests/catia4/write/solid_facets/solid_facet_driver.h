// Test and benchmark support: a small driver that facets one B-rep solid
// into a CATIA V4 facetted solid in the order of the writer's solid
// preparation (face, edge and vertex records, edge segment counts, size
// estimate, facet list, edge facet points, face facetting, topology check,
// creation), so that the facetting is shown on whole solids.
#pragma once

#include "brep/facet.h"
#include "gco/gco.h"

#include <vector>

struct Test_block;
struct Brep_model;

struct Solid_facet_run {
    int faces = 0;            // result of facet_solid_faces
    int topology = 0;         // result of check_facet_topology
    int created = -1;         // result of create_fsol_from_facets
    int estimate_points = 0, estimate_facets = 0;
    int npoints = 0, nfacets = 0;
    std::vector<int> first_facet;
};

// Fills in the uv edge curves a face lacks and puts the analytic surfaces
// on surfaces of revolution, as the writer's preparation leaves them.
int prepare_solid_for_facets(GCO_block_struct *block, int solid, double tol);
// Facets the solid at tol. When keep is given the facet list is handed
// over to it (the caller frees it with free_facet_point_set). 0 when every
// step succeeded and the solid record became a facetted solid.
int facet_solid_for_catia(GCO_block_struct *block, int solid, double tol, Solid_facet_run *run,
                          Facet_point_set *keep = nullptr);
// The volume enclosed by the facets of a facetted solid (signed fans of
// every loop, so that holes subtract).
double fsol_volume(const Gco_fsol *fsol);

// Closed solids as the writer's preparation leaves them, their loops
// anticlockwise in their surfaces' (u, v): a sphere of two hemispheres
// that meet at the equator, each running over its seam meridian to its
// pole (a degenerate side); a torus of one face over both its seams.
Brep_model build_closed_sphere(Test_block &b, double radius);
Brep_model build_closed_torus(Test_block &b, double major_radius, double minor_radius);
