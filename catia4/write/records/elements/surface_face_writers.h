// The element writers of the CATIA V4 model file that the surface, face and
// skin creators call, gathered for them: surfaces, planes, conics and
// curves (freeform_writers.h), and the support surface, edge curves, edge
// elements, face element and skin records of a face (face_writers.h).
#pragma once

#include "catia4/write/records/elements/face_writers.h"
#include "catia4/write/records/elements/freeform_writers.h"
