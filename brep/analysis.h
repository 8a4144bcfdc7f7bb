// B-rep analysis and simplification: the quality analysis of the analyse
// option and the simplification of face surfaces and edge curves to simpler
// forms, as the post-read listing calls them.
#pragma once

struct GCO_block_struct;
struct Gco_data;

// The topology and tolerance checks of every brep and open solid of the
// block (id -1) or of one entity, with their numbered messages and
// tolerance attributes. 0, or -1.
int analyse_solids(GCO_block_struct *block, double tolerance, int id);
// Replaces face surfaces and edge curves of the solids among the first
// count records by simpler forms, as the run's simplification modes ask.
// The number of entities simplified (never negative).
int simplify_solids(Gco_data *gco_data, int count, double surface_tolerance, double curve_tolerance);

struct Gco_face;
// Turns the face over in place: dirn and every slot's direction negated,
// each slot's (u,v) curve reversed, the slots of each loop (edge ids,
// directions, curves) put in reverse order.
void reverse_face(Gco_face **face);
