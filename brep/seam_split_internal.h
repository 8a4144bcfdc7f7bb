// Helpers shared by the seam split files of brep/: moving a uv curve along
// one direction, the ends of a slot's uv curve and the reordering of a
// face's loops. Not for use outside brep/.
#pragma once

struct Gco_face;
struct Gco_pcurve;

namespace seam {

// Moves every control point of the uv curve by delta in direction (1 u, 2 v)
// and drops its evaluation cache, which holds model points.
void move_uv_curve(Gco_pcurve *uv_curve, int direction, double delta);
// Control point i of the uv curve (plus origin) in coordinate k (0 u, 1 v);
// i < 0 counts from the end.
double control_coord(const Gco_pcurve *c, int i, int k);
// Gap term of the segment from a to b in the face-area sum (the term the uv
// area of a curve is summed from).
inline double gap_area_term(const double *a, const double *b) { return (b[0] - a[0]) * (a[1] + b[1]); }
// Sum of the gap and area terms of a loop walked from its last curve's end;
// false when a curve is missing.
bool loop_area_sum(Gco_face *face, int loop, double *sum);
// The loop's slots moved in front of the others. false when storage runs out.
bool move_loop_to_front(Gco_face *face, int loop);

}  // namespace seam
