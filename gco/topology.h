// B-rep topology and solid records: vertices, edges, faces and bodies, the
// primitive and CSG solids, the small curve operations that topology code
// shares (split a curve entity in two, reverse it, take its end points, find
// an edge in a face), the face copy, the marking of a body's members, the
// removal log of B-rep repairs and the body record line of the feature audit
// file. The face constructor itself belongs to the B-rep repair code
// (brep/brep.h). The later entity families (annotations, facetted solids,
// structure entities, feature primitives, library services) come with the
// headers included at the end. Included by gco/gco.h.
#pragma once

#include <cstdio>

struct Gco_data;
struct Gco_pcurve;

// ---- creation codes of this family ---------------------------------------------------------
constexpr int GCO_CREATE_FACE = 2100;
constexpr int GCO_CREATE_EDGE = 2200;
constexpr int GCO_CREATE_VERTEX = 2300;
constexpr int GCO_CREATE_BSOLID = 2400;
constexpr int GCO_CREATE_PSOL = 2600;      // also every feature-primitive record
constexpr int GCO_CREATE_CSOL = 2800;

// ---- vertex and edge --------------------------------------------------------------------------
struct Gco_vertex {
    int gco_type;          // 23
    double org[3];         // position
    int solid;             // gco id of the body
    int ncurves;           // edges meeting here
    int *edgelist;         // ncurves gco ids of those edges; owned
};

struct Gco_edge {
    int gco_type;          // 24
    int curvid;            // gco id of the 3D curve
    int nface;             // faces using the edge: 0, 1 or 2
    int faceid[2];         // an entry beyond nface is -1
    int vertid[2];         // start and end vertex
    int reserved[4];       // 0 on creation and in every copy; the viewer file stores them
};

// create_vertex(2300, org, solid, ncurves, edgelist) copies the edge list;
// 0 and -1 give an empty vertex. A bad mode reports GCO_ERR 2 and returns
// the empty vertex.
Gco_vertex *create_vertex(int mode, const double *org = nullptr, int solid = 0, int ncurves = 0,
                          const int *edgelist = nullptr);
Gco_vertex *copy_vertex(Gco_vertex **vertex);
void free_vertex(Gco_vertex **vertex);
// create_edge(2200, curvid, nface, faceid, vertid): faceid holds nface ids
// (at most two, a larger count is refused with GCO_ERR 2), vertid two.
Gco_edge *create_edge(int mode, int curvid = 0, int nface = 0, const int *faceid = nullptr,
                      const int *vertid = nullptr);
Gco_edge *copy_edge(Gco_edge **edge);
void free_edge(Gco_edge **edge);

// ---- face ----------------------------------------------------------------------------------------
// The face owns nedges, edgeptr, direction, edgecurve and the pcurves it
// points to. Slot k of domain j is at the sum of the nedges of the domains
// before j plus k.
struct Gco_face {
    int gco_type;              // 25
    int solid;                 // gco id of the owning body
    int surfid;                // gco id of the surface
    int ndom;                  // domains (loops)
    int *nedges;               // edges per domain
    int *edgeptr;              // edge ids of all domains; negative for an edge used reversed
    int *direction;            // one per edge
    Gco_pcurve **edgecurve;    // (u,v) curve per edge, each possibly null
    int dirn;                  // face sense
};

// create_face(0 | -1): an empty face (dirn 1). create_face(2100, solid,
// surfid, ndom, total edges, dirn): nedges for ndom domains (at least one),
// edgeptr 0, direction 1 and edgecurve null for every edge (at least one).
Gco_face *create_face(int mode, ...);
void free_face(Gco_face **face);
// A new independent face (uv curves copied), or null.
Gco_face *copy_face(Gco_face **face);
// 0 with the domain, the position in it and the position in the face's flat
// lists of the first entry equal to edge (a reversed edge by its negative
// id); -1 when absent (only *domain written, to -1).
int find_face_edge(const Gco_face *face, int edge, int *domain, int *position, int *index);
// Removes the entry of edge from the face, with its uv curve; a domain left
// without edges is removed. 0, or -1 when the face does not use the edge.
int remove_face_edge(Gco_face *face, int edge);

// ---- B-rep body ------------------------------------------------------------------------------------
struct Gco_brep {
    int gco_type;          // 26 for every body, open solids too: the header alone tells 26 from 27
    int complet;           // completeness flag given by the creator
    int nshells;
    int *nfaces;           // faces per shell
    int *faceid;           // face ids, shell after shell
};

Gco_brep *create_bsolid(int mode, int complet = 0, int nshells = 0, const int *nfaces = nullptr,
                        const int *faceid = nullptr);
void free_bsolid(Gco_brep **brep);
// Writes 1 into table[id - base] for every face, surface, edge and (for edges
// used forward) curve and vertex that the body at index needs. 0.
int mark_brep_members(Gco_data *gco_data, int index, int base, int *table);
// The same marking under the name the body copy calls it by: table[id - first]
// for the body at solid.
inline int mark_brep_entities(Gco_data *gco_data, int solid, int first, int *table)
{
    return mark_brep_members(gco_data, solid, first, table);
}

// ---- primitive solid ----------------------------------------------------------------------------------
enum Gco_psol_kind : int {
    PSOL_NONE = 0, PSOL_SPHERE = 1, PSOL_PPIPED = 2, PSOL_CYLINDER = 3, PSOL_CONE = 4,
    PSOL_TORUS = 5, PSOL_VASE = 6, PSOL_PIPE = 7, PSOL_PRISM = 8, PSOL_PYRAMID = 9,
    PSOL_PLANE = 10, PSOL_CLOSE = 11, PSOL_OFFSET = 12, PSOL_PROJECT = 13, PSOL_VOLUME = 14,
    PSOL_ISOL = 15, PSOL_HOLE = 16, PSOL_SLOT = 17, PSOL_GROOVE = 18, PSOL_POCKET = 19,
    PSOL_BOSS = 20, PSOL_PAD = 21, PSOL_USER = 22, PSOL_FILLET = 23, PSOL_DRAFT = 24,
    PSOL_CHAMFER = 25, PSOL_SHELL = 26, PSOL_SWEEP = 27, PSOL_INSTANCE = 28,
    PSOL_TRANSFORM = 29, PSOL_VFILLET = 30, PSOL_THICKNESS = 31
};

struct Gco_psol {
    int gco_type;          // 29
    int kind;              // Gco_psol_kind
    union {
        void *data;        // the kind's feature-primitive record (a Gco_plane for kind 10)
        int id;            // kinds 14 and 15: entity id of a body or a facetted solid
    };
};

// create_psol(2600, kind) leaves data for the caller; 0 and -1 give kind 0.
Gco_psol *create_psol(int mode, int kind = 0);
Gco_psol *copy_psol(Gco_psol **psol);
void free_psol(Gco_psol **psol);

// ---- CSG solid ---------------------------------------------------------------------------------------
struct Gco_csol {
    int gco_type;          // 30
    int count;             // history steps
    int *nodes;            // three ints per step (operation, operand 1, operand 2); room for count + 1
    int *node_values;      // status per step: 0 read, -1 primitive not read, -2 unsupported; count + 1
    int nvals;
    int *vals;             // nvals entity ids; null when nvals is 0
};

Gco_csol *create_csol(int mode, int count = 0, const int *nodes = nullptr,
                      const int *node_values = nullptr, int nvals = 0, const int *vals = nullptr);
Gco_csol *copy_csol(Gco_csol **csol);
void free_csol(Gco_csol **csol);

// ---- removal log of B-rep repairs ----------------------------------------------------------------------
struct Gco_removed_entity_node {
    int index;
    int gco_id;
    int flag;
    int type;              // entity type
    Gco_removed_entity_node *next;
};

struct Gco_removed_entity_log {
    Gco_removed_entity_node *head;
    Gco_removed_entity_node *tail;
    int count;
    int edges_removed;
    int faces_removed;
    int vertices_removed;
    int solids_removed;    // bodies of type 26 or 27
    int incomplete;        // 1 when a node could not be allocated
};

// The run's log (gco_state.removed_entity_log) is null until
// create_removed_entity_log makes it.
// Makes a zeroed log the run's log (releasing an earlier one); on failure
// the repair status becomes -1 and the log stays absent.
void create_removed_entity_log(void);
Gco_removed_entity_node *new_removed_entity_node(int index, int gco_id, int flag, int type);
// Releases the run's log and its nodes; the log becomes null.
void free_removed_entity_log(void);

// The repair code's run-wide status is gco_state.repair_status: 0 at start,
// -1 when the removal log could not be allocated.

// ---- feature audit file ------------------------------------------------------------------------------------
// The run-wide audit stream (the source-file services of the reports open
// it, the read leg closes it); null when no audit file is in use.
extern FILE *&feature_audit_file;
// Appends "#BODY_RECORD name,id,seconds,steps,read,not read,unsupported,0#"
// and 255 blanks to the run's feature audit stream, name being the part of
// file_name after its last separator. The result of the seek to the end of
// the stream (0), or -1 when no audit file is open.
int write_body_record(const char *file_name, int catia_id, int seconds, int steps, int steps_read,
                      int primitives_not_read, int unsupported);

#include "gco/annotation.h"
#include "gco/facetted.h"
#include "gco/misc_entities.h"
#include "gco/features.h"
#include "gco/library_services.h"
