// Generated-surface services that the face trims and the facetting's
// surface replacements call: the parameter trim of a generator curve and
// the snap of a cone's generator end onto its axis.
#pragma once

struct Gco_generator;
struct Gco_srevolution;

// Sets the generator curve's parameter range to [t0, t1]. 0, the pcurve
// trim's result, or -1 for another kind of curve.
int trim_generator_curve(Gco_generator *generator, double t0, double t1);
// Moves one end of the straight generator onto its meeting with the axis.
// 0, or -1 when the generator is no line or does not meet the axis.
int snap_cone_generator_to_axis(Gco_srevolution *srevolution);
