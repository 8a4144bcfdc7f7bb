// PENDING: stand-ins for the conic and string evaluators until the curve
// evaluation of conics and strings lands; each fails and writes nothing, so
// a surface generated from a conic or string reports a failed evaluation.
#include "geometry/curves.h"

int eval_conic_points(Gco_conic *, int, const double *, int, double *)
{
    // PENDING: conic points in model space by kind replace this.
    return -1;
}

int eval_conic_derivs(Gco_conic *, int, const double *, int, double *)
{
    // PENDING: conic points and first derivatives in model space replace this.
    return -1;
}

int eval_string_points(Gco_string *, int, const double *, int, double *)
{
    // PENDING: polyline points by segment index and fraction replace this.
    return -1;
}

int eval_string_derivs(Gco_string *, int, const double *, int, double *)
{
    // PENDING: polyline points and segment difference vectors replace this.
    return -1;
}
