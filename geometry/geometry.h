// The geometry kernel: vector and matrix helpers, evaluation, projection and
// the queries that the model's curves and surfaces answer.
#pragma once

#include "gco/vector.h"
#include "geometry/surface_query.h"
#include "geometry/curve_query.h"
#include "geometry/patches.h"
