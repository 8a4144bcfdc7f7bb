// Test support for the close-approach search: segment trees of strings and
// pcurves built as the B-rep analysis builds them (level-1 pieces with end
// points, end derivatives and boxes), and the records a search left in a
// tree and its child trees.
#pragma once

#include "gco/gco.h"
#include "brep/segment_tree.h"

#include <vector>

// One piece per leg of the string's first section (parameters k .. k + 1).
// Freed with free_curve_segment_tree; null when the string has no leg.
Curve_segment_tree *make_string_segment_tree(Gco_string *string);
// count equal parameter pieces over the pcurve's range, boxes holding the
// inner Hermite points. Null when the curve cannot be evaluated.
Curve_segment_tree *make_pcurve_segment_tree(Gco_pcurve *pcurve, int count);
// Every record of the tree and of its child trees, in piece order.
std::vector<const Segment_intersection *> collect_segment_records(const Curve_segment_tree *tree);
