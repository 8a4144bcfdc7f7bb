// PENDING: stand-in for the Bezier evaluation of the facetting until it
// lands. It gives no numbers (NaN), which callers treat as a failed
// evaluation.
#include "brep/pending_step28.h"

#include <limits>

void eval_bezier3_deriv(const double *, int, double, double *out)
{
    // PENDING: de Casteljau point and derivative from the nearer end.
    if (!out) return;
    for (int i = 0; i < 6; ++i) out[i] = std::numeric_limits<double>::quiet_NaN();
}
