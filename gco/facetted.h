// Facetted solids: the fsol (type 28), a point array with facets of vertex
// loops, and the fsol2 (type 47), with a normal per point and facets grouped
// by face; the fsol's type taken from its entity's attributes, its
// transformation, and the rotation of a point entity. Included by
// gco/topology.h.
#pragma once

struct Gco_data;
struct Gco_point;

// The colour of a facet without a colour of its own.
constexpr int FACET_NO_COLOUR = 0x01000000;

constexpr int GCO_CREATE_FSOL = 2851;
constexpr int GCO_CREATE_FSOL2 = 2861;

// Loop list of a facet: for each loop its vertex count n followed by n point
// indices counting from 0.
struct Gco_fsol_facet {
    double normal[3];
    int nloops;            // stored negated for facets the source marks; |nloops| loops
    int *loops;
    int colour;            // FACET_NO_COLOUR when the facet has none
};

struct Gco_fsol {
    int gco_type;          // 28
    int npts;
    int nfac;
    double (*points)[3];   // npts points
    Gco_fsol_facet *facets;   // nfac facets held by value
};

typedef double (*Avector)[3];

struct Facet2 {
    int int1;              // -1 on creation; carried, read by none of the library's routines
    int nloops;            // 0 on creation
    int int2, int3;        // -1 on creation
    int *loops;
    int colour;            // FACET_NO_COLOUR on creation
};

struct Face_facets {
    int face;
    int nfacets;
    int *facets;           // facet indices; null when nfacets is 0
};

struct Gco_fsol2 {
    int gco_type;          // 47
    int npts;
    int nfac;
    Avector points;        // npts
    Avector normals;       // npts, one per point
    Facet2 *facets;        // nfac held by value
    int nfaces;
    Face_facets **ffac;    // nfaces
};

// create_fsol(2851, npts, nfac) allocates the points (not set) and facets
// (no loops, no colour); 0 and -1 an empty fsol.
Gco_fsol *create_fsol(int mode, int npts = 0, int nfac = 0);
Gco_fsol *copy_fsol(Gco_fsol **fsol);
void free_fsol(Gco_fsol **fsol);
// create_fsol2(2861, npts, nfac) allocates points, normals and facets.
Gco_fsol2 *create_fsol2(int mode, int npts = 0, int nfac = 0);
Gco_fsol2 *copy_fsol2(Gco_fsol2 **fsol2);
void free_fsol2(Gco_fsol2 **fsol2);

// Number of ints of a loop list holding nloops loops.
int fsol_loop_list_length(const int *loops, int nloops);

// 2 when the entity has a "TEXTURE_UV" text attribute (46239), 1 when it has
// a "CGR_FLAG" text attribute (46238) whose first value is exactly "CGR",
// else 0. Type 1 points hold positions then normals, type 2 positions,
// normals and texture coordinates.
int get_fsol_type(Gco_data *record);
// p becomes p M (row vector), no translation. 0, or -1 for a null point.
int transform_point(const double m[][3], Gco_point **point);
