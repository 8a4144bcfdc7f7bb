// Record makers of the conversion subsystem for the entity library: the
// parameters of a material and the edges and points of a variable fillet.
// Each reports through print_gco_error with its own name.
#pragma once

struct Gco_material_parameter;
struct Gco_fillet_edge;
struct Gco_fillet_point;

// (0 | -1) an empty parameter; (3601, unknown, type, ctype, format, numitems,
// packed values); (3602, const Gco_material_parameter *) a deep copy.
Gco_material_parameter *create_material_parameter(int mode, ...);
// (2600, edge_type, int2, int3, v1, t1, v2, t2, npoints, points) copies the
// texts and every fillet point; 0 and -1 a zeroed record.
Gco_fillet_edge *create_fillet_edge(int mode, int edge_type = 0, int int2 = 0, int int3 = 0,
                                    double v1 = 0, const char *t1 = nullptr, double v2 = 0,
                                    const char *t2 = nullptr, int npoints = 0,
                                    Gco_fillet_point *const *points = nullptr);
// (2600, radius, radius_text, lambda, tangency_type, tangency).
Gco_fillet_point *create_fillet_point(int mode, double radius = 0, const char *radius_text = nullptr,
                                      double lambda = 0, int tangency_type = 0,
                                      double tangency = 0);
