// Services of the B-rep layer that the kernel needs while answering a curve
// or surface question: the length of a composite curve (the composite's
// members are measured by the face uv-edge code) and the recognition of a
// straight pcurve (by the analysis). The kernel knows no B-rep, so it asks
// through this table, which the program fills at start with the B-rep
// layer's routines (install_brep_hooks, brep/hooks.h) and the run reset
// empties. An entry found empty is reported as an error naming it
// (runtime/hooks.h): the length is then unknown, the pcurve not simplified.
#pragma once

struct Gco_data;
struct Gco_pcurve;
struct Gco_string;

struct Geometry_hooks {
    // 0 with the sum of the members' lengths, or -1.
    int (*get_comp_crv_length)(Gco_data *gco_data, int id, double *length);
    // 0 with a new two-point string when the pcurve is straight within tol.
    int (*simplify_pcurve_to_line)(Gco_pcurve *pcurve, double tol, Gco_string **line);
};
extern Geometry_hooks geometry_hooks;
constexpr char GEOMETRY_HOOKS_NAME[] = "geometry";

// The name of the first empty entry, or null when the table is filled.
const char *empty_geometry_hook(void);
// Ends the run when an entry is empty (check_hook_table).
void check_geometry_hooks(void);
