// The geometry layer's run state: every value the kernel keeps from one
// call to the next, in one record. reset_geometry_state (surface_query.h)
// puts a fresh record in its place at the start of a run, so a value added
// here later is reset with the others. Single-threaded, as the kernel is.
// Not for use outside geometry/.
#pragma once

#include "geometry/catia_fit_tables.h"
#include "geometry/surface_query.h"

// The span of the last pcurve evaluated: the next parameter on the same
// record starts its span search there. Only a hint: a span is taken only
// where a search would name it too.
struct Pcurve_span_hint {
    const Gco_pcurve *curve = nullptr;
    int span = -1;
};

// The spans of the last psurface evaluated, a hint in the same way.
struct Psurface_span_hint {
    const Gco_psurface *surface = nullptr;
    int cu = -1, cv = -1;
};

struct Geometry_state {
    // The psurface being inverted (one inversion at a time).
    Psurface_inversion_context inversion_context{};
    // Caches: the last spans evaluated, per kind.
    Pcurve_span_hint pcurve_span_hint;
    Psurface_span_hint psurface_span_hint;
    // Cache: the Bezier fit tables of each order, made on first use.
    Catia_fit_tables fit_tables[CATIA_FIT_SAMPLES + 1];
    // Scratch of the rational patch conversions (no value outlives a call):
    // large, so kept here rather than on the stack.
    Catia_patch_work patch_work, patch_work_tol;
    // Scratch of the power-basis segments and patches (no value outlives a
    // call), whose arrays keep their room from call to call.
    Catia_chain_work chain_work;
    Catia_net_work net_work;
    // Composite curves being walked for their end points, against a file
    // whose composite curve holds itself.
    int comp_crv_nesting = 0;
    // KSL_DEBUG was set at the start of the run: feature transforms list
    // what they do.
    bool debug_features = false;
};

extern Geometry_state geometry_state;
