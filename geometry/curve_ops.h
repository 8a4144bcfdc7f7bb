// Operations that change or interrogate a single curve entity in place: the
// end points of a pcurve, its trim made explicit, and the reversal of
// pcurves, strings and conics.
#pragma once

struct Gco_pcurve;
struct Gco_string;
struct Gco_conic;

// Start x, y, z then end x, y, z of the pcurve (origin included). 0, or -1
// for an unknown kind.
int get_pcurve_end_points(Gco_pcurve *pcurve, double *out);
// Cuts a pcurve whose trim flag is set so that its knot range equals its
// extents, and clears the flag. 0, or -1 after its messages.
int trim_pcurve(Gco_pcurve **pcurve);
// Reverses the pcurve's direction (its evaluation cache with it).
void reverse_pcurve(Gco_pcurve **pcurve);
// Reverses the order of the points of the first section.
void reverse_string(Gco_string *string);
// Keeps the conic in place and reverses its direction.
void reverse_conic(Gco_conic *conic);
