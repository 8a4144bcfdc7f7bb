// Test support for the sewing: loose faces built in code, each face a
// one-face open solid (type 27) with its own vertices, edges and curves,
// the way a shell reader or an exploded solid hands them over. Neighbouring
// faces lie a small gap apart so that matching within a tolerance is
// needed. Every builder returns the ids of the bodies it made.
#pragma once

#include "tests/support/brep_builders.h"

#include <vector>

// An open solid (type 27, complet 1) of one shell of the faces; the faces
// and their vertices name it.
int add_open_solid(Test_block &b, const std::vector<int> &faces);

// A planar face through the corners (3 doubles each) in loop order: one
// vertex and one two-point string edge per corner, a plane through the
// first corner with u along the first side.
int add_loose_polygon_face(Test_block &b, const std::vector<double> &corners);

// The unit cube [0, 1]^3 (offset by origin) as nfaces (5 or 6) loose square
// faces, each moved outwards by gap. The faces' loops run counter-clockwise
// about their outward normals.
std::vector<int> build_exploded_box(Test_block &b, const double *origin, double gap, int nfaces = 6);
// A closed cylinder of radius 1 about z from 0 to 2 as three loose faces: a
// lateral face on a surface of revolution (seam forward, top circle, seam
// reversed, bottom circle reversed) and two planar discs, moved apart by gap.
std::vector<int> build_exploded_cylinder(Test_block &b, double gap);
// A horizontal face whose boundary from (0, 0, 0) to (2, 0, 0) has a vertex
// at (1, 0, 0), and a vertical face below it whose one edge spans that
// boundary, gap apart.
std::vector<int> build_t_junction(Test_block &b, double gap);
// Two unit squares in z = 0 touching only at the corner (1, 1, 0).
std::vector<int> build_sheets_touching_at_vertex(Test_block &b, double gap);
// The squares [0, 1] x [0, 1] and [1, 2] x [0, 1] whose common side has a
// middle vertex at (1, 0.5, 0): two collinear two-point strings on each.
std::vector<int> build_faces_with_middle_vertex(Test_block &b, double gap);
// Moves the faces of the given one-face bodies into one open solid (the
// bodies are emptied) and returns its id.
int gather_into_one_body(Test_block &b, const std::vector<int> &bodies);

// The edges and vertices of the block that are in use (he_id 0 or above).
struct Live {
    std::vector<int> edges, vertices;
};
Live live_topology(Test_block &b);
