// The B-rep layer's run-wide values, kept in one record so that the start of
// a run puts every one of them back with one assignment: a value added here
// later is reset without anyone having to remember it.
#pragma once

#include <vector>

// Work room of the segment distribution of the facetting: reused from call
// to call and grown only when a larger curve comes. Only room: no value in
// it outlives the call that fills it.
struct Distribution_work {
    std::vector<double> counts, params, knots, table;
    std::vector<int> flags;
};

// Work room of the (u,v) polygon triangulation, grown only, so that facetting
// a block allocates nothing per polygon. Only room, like the above.
struct Triangulation_work {
    std::vector<double> convexity, cut_lengths, cut_dirs, uv;
    std::vector<int> ear_flags, indices;
    // A polygon facet of a faceted solid in its plane: its points' (u,v),
    // their indices and the triangle slots cut from it.
    std::vector<double> facet_uv;
    std::vector<int> facet_indices, facet_slots;
};

// Work room of the uv cubic fits: control points (x, y, z, w) and knots of
// the curve being built, and the straight-line test's samples as 3D points
// with their chord parameters. Only room, like the above.
struct Uv_fit_work {
    std::vector<double> fit_points, fit_knots;
    std::vector<double> line_points, line_params;
};

struct Brep_state {
    // The facetting settings (facet_tolerance, facet_debug_switch,
    // facet_span_switch; brep/facet.h says what each means).
    double facet_tolerance = -1.0;
    int facet_debug_switch = 0;
    int facet_span_switch = 0;
    // 1 while split_degenerate_face runs (brep/face_split.h).
    int degenerate_split_active = 0;
    // 1 during a sewing call that traces (KS_DEBUG_SEW_SOLID).
    int sew_debug = 0;
    // Nesting of the composite curve length, which stops composites that
    // name each other.
    int comp_crv_depth = 0;
    // KS_MAX_FACE_UV as the solid initialisation took it for this run
    // (0 until the first initialisation).
    int max_face_uv = 0;

    // Environment, read once at the start of the run.
    bool validation_off = false;       // KSC_VALIDATE is exactly "OFF"
    bool edge_uv_dump = false;         // DEBUG_FIX_SOLID set and not exactly "OFF"
    bool triangulation_trace = false;  // DEBUG_FIX_SOLID set at all
    bool sew_debug_wanted = false;     // KS_DEBUG_SEW_SOLID set
    bool fillet_debug = false;         // KS_FILLET_DEBUG set
    bool scale_fsol = false;           // KS_SCALE_FSOL set
    bool tgroup_off = false;           // KS_TGROUP_OFF set
    int max_face_uv_setting = 0;       // KS_MAX_FACE_UV as a number, 0 when unset

    Distribution_work distribution;
    Triangulation_work triangulation;
    Uv_fit_work uv_fit;
};

extern Brep_state brep_state;
