// Model preparation for the RERERE write: prepare_rerere_model changes the
// GCO model in place, once, after the database is open and before anything
// is written, so that every solid, face and curve can be expressed in the
// database. Free slots are marked, layers forced into range, arc edges and
// awkward conics become pcurves, face edge data is rebuilt and repaired
// with a tolerance chosen per solid, solids are validated, edges are split
// at the corners of their pcurves, analytic face surfaces become NURBS and
// single-patch surfaces are normalised to Bezier patches on the unit
// square. A failed step is reported and counted and the model is written
// as far as it goes; only exhausted memory ends the write.
#include "rerere/rerere.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "brep/brep.h"
#include "brep/output_prep.h"
#include "geometry/bspline.h"
#include "geometry/curve_ops.h"
#include "geometry/curves.h"
#include "geometry/surface_query.h"
#include "gco/vector.h"
#include "platform/platform.h"
#include "rerere/driver.h"
#include "rerere/writer.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

// Edge tolerance in millimetres when the options give none.
constexpr double DEFAULT_EDGE_TOLERANCE = 0.00254;
constexpr int LAYER_FIRST = 0;
constexpr int LAYER_LAST = 1023;
// An ellipse this much longer than wide is written as a pcurve.
constexpr double ELLIPSE_AXIS_RATIO_LIMIT = 1000.0;
// A corner at a knot: both control legs at least this long, and the sine of
// the angle between them at least this.
constexpr double CORNER_TOLERANCE = 0.001;
constexpr double CORNER_KNOT_TOLERANCE = 1e-8;
// A face narrower than this many tolerances is a sliver.
constexpr double SLIVER_FACTOR = 1.05;

// Step results: go on, stopped by max_nerr, memory ran out.
enum Step { STEP_OK = 0, STEP_STOPPED = 1, STEP_NO_MEMORY = -1 };

bool error_limit_exceeded(const int *errors)
{
    return translator_options.max_nerr > 0 && *errors > translator_options.max_nerr;
}

// A counted failure: the message, the error flag, the dump of the face when
// one is named (face -1: none), one more error. True when max_nerr is now
// exceeded.
__attribute__((format(printf, 4, 5))) bool count_failure(GCO_block_struct *block, int *errors, int face,
                                                          const char *format, ...)
{
    char text[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    print_progress_error("%s", text);
    rerere_error_flag = 1;
    if (face >= 0) print_face_data(block->gco_data, face);
    (*errors)++;
    return error_limit_exceeded(errors);
}

Step no_memory()
{
    print_progress_error("Memory allocation error\n");
    return STEP_NO_MEMORY;
}

Gco_data *record(GCO_block_struct *block, int id) { return &block->gco_data[id]; }

int entity_type(GCO_block_struct *block, int id)
{
    if (id < 0 || id >= block->num_ents || !block->gco_data[id].header) return 0;
    return block->gco_data[id].header->entity_type;
}

// The conic record becomes the exact pcurve of its conic; false (and the
// conic kept) when it cannot be converted.
bool convert_conic_record(Gco_data *gco_data, int id)
{
    Gco_conic *conic = static_cast<Gco_conic *>(gco_data[id].entity);
    Gco_pcurve *pcurve = nullptr;
    if (conic_to_pcurve(conic, &pcurve) != 0 || !pcurve) return false;
    free_conic(&conic);
    gco_data[id].entity = pcurve;
    gco_data[id].header->entity_type = GCO_PCURVE;
    return true;
}

// ---- steps over solids ------------------------------------------------------------------------------

// The ids of the block's solids (closed and open), in order. Found by one
// walk over the records so that the solid steps below visit only them, not
// every record of a large model of loose geometry; no step makes a solid,
// so the list holds for the whole preparation.
using Solid_ids = std::vector<int>;

bool list_solids(GCO_block_struct *block, Solid_ids *solids)
{
    try {
        for (int s = 0; s < block->num_ents; ++s)
            if (rerere_solid_of(block->gco_data, block->num_ents, s)) solids->push_back(s);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// Calls visit(solid, face id, face) for every live face of every solid, in
// the order of each solid's face list as it was before its first visit (a
// visit may split faces or grow the block). The first result that is not
// STEP_OK ends the walk.
template <class Visit> Step for_each_solid_face(GCO_block_struct *block, const Solid_ids &solids, Visit visit)
{
    for (int s : solids) {
        Gco_brep *brep = rerere_solid_of(block->gco_data, block->num_ents, s);
        if (!brep) continue;
        Rerere_face_list faces;
        if (!faces.take(brep)) return no_memory();
        for (int f : faces) {
            Gco_face *face = rerere_live_face(block->gco_data, block->num_ents, f);
            if (!face) continue;
            Step step = visit(s, f, face);
            if (step != STEP_OK) return step;
        }
    }
    return STEP_OK;
}

// The face's edge data rebuilt with the solid's tolerance; a failure is
// counted (the message after an analytic surface's conversion names the
// face first). True when max_nerr is now exceeded.
bool regenerate_face_counted(GCO_block_struct *block, int *errors, int s, int f, bool after_conversion)
{
    const double tol = rerere_solid_tolerance(block->gco_data, s);
    if (regenerate_face_edge_data(block->gco_data, f, tol, 0) == 0) return false;
    if (after_conversion)
        return count_failure(block, errors, f,
                             "Error - unable to recreate edges for gco face %d solid %d for RERERE write\n", f, s);
    return count_failure(block, errors, f,
                         "Error - unable to recreate edges for gco solid %d face %d for RERERE write\n", s, f);
}

// Face edge data of faces that have no uv curves. The write preparation's
// own order holds here, not the face preparation's: every face without any
// uv curve is rebuilt, a failure is counted and the face keeps its failure
// mark, and its solid is marked deleted with the other broken ones at the
// end (remove_sliver_faces), so the count reaches max_nerr as it should.
Step regenerate_missing_edge_data(GCO_block_struct *block, const Solid_ids &solids, int *errors)
{
    return for_each_solid_face(block, solids, [&](int s, int f, Gco_face *face) {
        if (face_has_uv_curves(face)) return STEP_OK;
        return regenerate_face_counted(block, errors, s, f, false) ? STEP_STOPPED : STEP_OK;
    });
}

// A solid without faces is not validated, but the write preparation's own
// rule holds for it: it is reported as a failed validation, counted and
// deleted, as there is nothing of it to write as a solid.
Step validate_solids(GCO_block_struct *block, const Solid_ids &solids, int *errors)
{
    const bool names = translator_options.write_names != 0;
    for (int s : solids) {
        Gco_brep *brep = rerere_solid_of(block->gco_data, block->num_ents, s);
        if (!brep || record(block, s)->he_id < 0) continue;
        const int total = rerere_solid_face_count(brep);
        const int shells = brep->nshells;
        int *counts = nullptr;
        if (names && !(counts = save_shell_face_counts(brep))) return no_memory();
        if (total == 0 || validate_gco_solid(block, s) != 0) {
            std::free(counts);
            record(block, s)->he_id = -1;
            if (count_failure(block, errors, -1, "Solid validation error for gco solid %d\n", s)) return STEP_STOPPED;
            continue;
        }
        if (names) resolve_split_face_names(block->gco_data, block->num_ents, s, counts, shells);
        std::free(counts);
    }
    return STEP_OK;
}

Step split_solid_edges(GCO_block_struct *block, const Solid_ids &solids, int *errors)
{
    return for_each_solid_face(block, solids, [&](int s, int f, Gco_face *) {
        int split = 0;
        int result = split_face_pcurve_edges(block, f, &split);
        // Exhausted memory ends the preparation; it is not one more failed face.
        if (result == -4 || result == -5) return no_memory();
        if (result != 0) {
            if (count_failure(block, errors, f,
                              "Error - whilst splitting edges for gco solid %d face %d for RERERE write\n", s, f))
                return STEP_STOPPED;
        } else if (split && translator_options.ent_messages) {
            print_progress_info("Solid %d face %d has had one or more edges split\n", s, f);
        }
        return STEP_OK;
    });
}

// As in the rebuild of missing edge data, the write preparation's own rules
// hold: with read2d only the faces without any uv curve are rebuilt (a face
// with a curve in a later slot keeps what was read), and a failure is
// counted; the face and its solid are not marked deleted here, the
// rebuild's own failure mark deletes the solid at the end.
Step repair_faces(GCO_block_struct *block, const Solid_ids &solids, int *errors)
{
    const bool read2d = translator_options.read2d == READ2D_ON;
    return for_each_solid_face(block, solids, [&](int s, int f, Gco_face *face) {
        if ((!read2d || !face_has_uv_curves(face)) && regenerate_face_counted(block, errors, s, f, false))
            return STEP_STOPPED;
        if (check_face_uv_domains(block->gco_data, f) != 0 &&
            count_failure(block, errors, f, "Error - unable to fix gco solid %d face %d for RERERE write\n", s, f))
            return STEP_STOPPED;
        if (fix_face_periodic_seam(block->gco_data, f) != 0 &&
            count_failure(block, errors, f, "Error - unable to fix gco solid %d face %d for RERERE write\n", s, f))
            return STEP_STOPPED;
        return STEP_OK;
    });
}

// A face whose surface cannot be converted is counted and left as it is,
// by the write preparation's rule; a failed rebuild after a conversion
// leaves the face's failure mark, which deletes its solid at the end.
Step convert_analytic_surfaces(GCO_block_struct *block, const Solid_ids &solids, int *errors)
{
    return for_each_solid_face(block, solids, [&](int s, int f, Gco_face *face) {
        const int surface = face->surfid;
        if (entity_type(block, surface) == GCO_PSURFACE) return STEP_OK;
        Gco_psurface *psurface = nullptr;
        // The surface's record takes the new data, so it must be one of the block's.
        const bool in_block = surface >= 0 && surface < block->num_ents && record(block, surface)->header;
        if (!in_block || convert_face_analytic_surface(block->gco_data, f, &psurface) != 0 || !psurface) {
            if (psurface) free_psurface(&psurface);
            return count_failure(block, errors, f, "Error converting Surface %d for Face %d of Solid %d\n", surface, f,
                                 s)
                       ? STEP_STOPPED
                       : STEP_OK;
        }
        free_entity_data(block->gco_data, surface);
        record(block, surface)->entity = psurface;
        record(block, surface)->header->entity_type = GCO_PSURFACE;
        return regenerate_face_counted(block, errors, s, f, true) ? STEP_STOPPED : STEP_OK;
    });
}

// ---- steps over curves and surfaces ------------------------------------------------------------------------

void convert_awkward_conics(GCO_block_struct *block)
{
    for (int id = 0; id < block->num_ents; ++id) {
        const Gco_conic *conic =
            static_cast<const Gco_conic *>(rerere_entity_of(block->gco_data, block->num_ents, id, GCO_CONIC));
        if (!conic || record(block, id)->he_id < 0) continue;
        const bool awkward = conic->type == 'p' || conic->type == 'h' ||
                             (conic->type == 'e' && conic->hmajor > ELLIPSE_AXIS_RATIO_LIMIT * conic->hminor);
        if (awkward) convert_conic_record(block->gco_data, id);
    }
}

Step check_composite_curves(GCO_block_struct *block, int *errors)
{
    for (int id = 0; id < block->num_ents; ++id) {
        if (entity_type(block, id) != GCO_COMP_CRV || record(block, id)->he_id < 0) continue;
        if (check_comp_crv_members(block->gco_data, id, block->num_ents) != 0 &&
            count_failure(block, errors, -1, "Error checking members of Comp_crv gco id %d\n", id))
            return STEP_STOPPED;
    }
    return STEP_OK;
}

// Face surfaces cut down to their faces; a surface that two faces share is
// left whole.
Step trim_face_surfaces(GCO_block_struct *block)
{
    const int n = block->num_ents;
    int *users = static_cast<int *>(std::calloc(n > 0 ? static_cast<size_t>(n) : 1, sizeof(int)));
    if (!users) return no_memory();
    for (int f = 0; f < n; ++f) {
        const Gco_face *face = static_cast<const Gco_face *>(rerere_entity_of(block->gco_data, n, f, GCO_FACE));
        if (face && face->surfid >= 0 && face->surfid < n) users[face->surfid]++;
    }
    for (int f = 0; f < n; ++f) {
        const Gco_face *face = rerere_live_face(block->gco_data, n, f);
        if (!face || face->surfid < 0 || face->surfid >= n || users[face->surfid] != 1) continue;
        if (trim_face_surface_to_domain(block->gco_data, f) != 0) {
            print_progress_error("Error in trimming surface for face gco %d\n", f);
            rerere_error_flag = 1;
            print_face_data(block->gco_data, f);
        }
    }
    std::free(users);
    return STEP_OK;
}

bool single_patch(const Gco_psurface *ps)
{
    return ps->rows && ps->ncols == ps->degree_u + 1 && ps->nrows == ps->degree_v + 1;
}

// Knots of one direction of a single patch: degree zeros, then degree ones.
bool set_bezier_knots(double **knots, int degree)
{
    if (!*knots) {
        *knots = static_cast<double *>(std::malloc(sizeof(double) * 2 * static_cast<size_t>(degree)));
        if (!*knots) return false;
    }
    for (int i = 0; i < 2 * degree; ++i) (*knots)[i] = i < degree ? 0.0 : 1.0;
    return true;
}

bool make_bezier_patch(Gco_psurface *ps)
{
    if (!set_bezier_knots(&ps->uknots, ps->degree_u) || !set_bezier_knots(&ps->vknots, ps->degree_v)) return false;
    free_psurface_segment_data(&ps->segment_data);
    ps->type = 'z';
    return true;
}

// A uv curve of a face on the surface mapped from the surface's old uv
// range to the unit square.
void map_uv_curve_to_unit_square(Gco_pcurve *uv, const double range[4])
{
    const double du = range[2] - range[0], dv = range[3] - range[1];
    uv->origin[0] = (uv->origin[0] - range[0]) / du;
    uv->origin[1] = (uv->origin[1] - range[1]) / dv;
    for (int i = 0; i < uv->npoints; ++i) {
        uv->points[4 * i] *= 1.0 / du;
        uv->points[4 * i + 1] *= 1.0 / dv;
    }
    free_pcurve_segment_data(&uv->segment_data);
}

// The single-patch psurface made a Bezier patch on the unit square, with
// the uv curves of every face on it mapped along. A surface without a
// parameter range is left as it is. False when memory ran out.
bool normalise_face_surface(GCO_block_struct *block, int surface)
{
    Gco_psurface *ps = static_cast<Gco_psurface *>(record(block, surface)->entity);
    double range[4];
    get_surface_uv_range(block->gco_data, surface, range);
    if (!(range[2] - range[0] > 0.0) || !(range[3] - range[1] > 0.0)) return true;
    if (!make_bezier_patch(ps)) return false;
    for (int f = 0; f < block->num_ents; ++f) {
        Gco_face *face = static_cast<Gco_face *>(rerere_entity_of(block->gco_data, block->num_ents, f, GCO_FACE));
        if (!face || face->surfid != surface || !face->edgecurve) continue;
        const int slots = rerere_face_slot_count(face);
        for (int k = 0; k < slots; ++k)
            if (face->edgecurve[k] && face->edgecurve[k]->points) map_uv_curve_to_unit_square(face->edgecurve[k], range);
    }
    return true;
}

Step ensure_bezier_surfaces(GCO_block_struct *block)
{
    const int n = block->num_ents;
    int *used = static_cast<int *>(std::calloc(n > 0 ? static_cast<size_t>(n) : 1, sizeof(int)));
    if (!used) {
        rerere_error_flag = 1;
        return no_memory();
    }
    Step step = STEP_OK;
    for (int f = 0; f < n && step == STEP_OK; ++f) {
        const Gco_face *face = static_cast<const Gco_face *>(rerere_entity_of(block->gco_data, n, f, GCO_FACE));
        if (!face || face->surfid < 0 || face->surfid >= n) continue;
        used[face->surfid] = 1;
        if (record(block, f)->he_id < 0) continue;
        const Gco_psurface *ps =
            static_cast<const Gco_psurface *>(rerere_entity_of(block->gco_data, n, face->surfid, GCO_PSURFACE));
        if (ps && ps->type != 'z' && single_patch(ps) && !normalise_face_surface(block, face->surfid)) step = STEP_NO_MEMORY;
    }
    for (int id = 0; id < n && step == STEP_OK; ++id) {
        Gco_psurface *ps = static_cast<Gco_psurface *>(rerere_entity_of(block->gco_data, n, id, GCO_PSURFACE));
        if (!ps || used[id] || record(block, id)->he_id < 0 || ps->type == 'z') continue;
        // A surface of several patches is no Bezier patch and keeps its kind.
        if (single_patch(ps) && !make_bezier_patch(ps)) step = STEP_NO_MEMORY;
    }
    std::free(used);
    if (step == STEP_NO_MEMORY) {
        rerere_error_flag = 1;
        return no_memory();
    }
    return STEP_OK;
}

// ---- sliver faces ------------------------------------------------------------------------------------------

bool sliver_candidate_solid(GCO_block_struct *block, int s)
{
    if (!rerere_solid_of(block->gco_data, block->num_ents, s)) return false;
    return entity_type(block, s) == GCO_OPEN_SOLID || record(block, s)->he_id >= 0;
}

Step remove_sliver_faces(GCO_block_struct *block, const Solid_ids &solids)
{
    for (int s : solids) {
        if (!sliver_candidate_solid(block, s)) continue;
        const double tol = rerere_solid_tolerance(block->gco_data, s);
        const int total = rerere_solid_face_count(rerere_solid_of(block->gco_data, block->num_ents, s));
        Rerere_face_list faces;
        if (!faces.take(rerere_solid_of(block->gco_data, block->num_ents, s))) return no_memory();
        for (int f : faces) {
            if (!rerere_live_face(block->gco_data, block->num_ents, f)) continue;
            double width = 0.0;
            if (get_face_sliver_width(block->gco_data, f, -1, tol, &width) != 0 || width >= SLIVER_FACTOR * tol)
                continue;
            if (split_merge_face_edges(block, s, f, tol) != 0) continue;
            if (rerere_solid_face_count(rerere_solid_of(block->gco_data, block->num_ents, s)) < total)
                print_progress_info("Sliver face id %d width %f deleted from body %d\n", f, width, s);
        }
    }
    // A solid left with an invalid face can no longer be written whole.
    for (int s : solids) {
        if (!sliver_candidate_solid(block, s)) continue;
        const Gco_brep *brep = rerere_solid_of(block->gco_data, block->num_ents, s);
        const int total = rerere_solid_face_count(brep);
        for (int i = 0; i < total; ++i) {
            const int f = brep->faceid[i];
            if (f < 0 || f >= block->num_ents || record(block, f)->he_id < 0) {
                record(block, s)->he_id = -1;
                break;
            }
        }
    }
    return STEP_OK;
}

// ---- edge splitting at pcurve corners ---------------------------------------------------------------------

// The trace lines of the edge splitting, shown only when asked for.
__attribute__((format(printf, 1, 2))) void trace_split(const char *format, ...)
{
    if (!rerere_state.trace_edge_splits) return;
    char text[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    print_progress_info("%s", text);
}

// The first slot of the face other than skip that holds the edge: its loop
// and its index in the face's whole slot sequence. False when none does.
bool find_edge_slot(const Gco_face *face, int edge, int skip, int *loop, int *slot)
{
    if (!face->nedges || !face->edgeptr) return false;
    int flat = 0;
    for (int d = 0; d < face->ndom; ++d) {
        const int n = face->nedges[d] > 0 ? face->nedges[d] : 0;
        for (int k = 0; k < n; ++k, ++flat) {
            if (flat != skip && face->edgeptr[flat] == edge) {
                *loop = d;
                *slot = flat;
                return true;
            }
        }
    }
    return false;
}

int loop_of_slot(const Gco_face *face, int slot)
{
    int flat = 0;
    for (int d = 0; d < face->ndom; ++d) {
        flat += face->nedges[d] > 0 ? face->nedges[d] : 0;
        if (slot < flat) return d;
    }
    return -1;
}

// The knot values of the pcurve at which it has a corner: interior knots of
// degree-fold multiplicity inside its used range where the control polygon
// turns. -4 when memory ran out, else 0.
int find_corner_knots(const Gco_pcurve *pc, int curve_id, std::vector<double> &corners)
{
    const int p = pc->degree, n = pc->npoints, m = p + n - 1;
    int nd = 0;
    double *values = nullptr;
    int *mults = nullptr;
    compress_knot_vector(pc->knots, m, CORNER_KNOT_TOLERANCE, &nd, &values, &mults);
    if (nd == 0) return -4;
    if (nd == 2) {
        trace_split("   3D edge %d has only one seg. No need to split.\n", curve_id);
    } else if (nd > 3) {
        // Two segments have a single interior knot: "throughout" would say
        // nothing of it.
        bool throughout = true;
        for (int d = 1; d < nd - 1; ++d)
            if (mults[d] != p) throughout = false;
        if (throughout) trace_split("   3D edge %d has DEG MULTS THROUGHOUT.\n", curve_id);
        else trace_split("   3D edge %d does NOT have deg mults throughout.\n", curve_id);
    }

    double start = 0.0, end = 0.0;
    get_pcurve_extents(pc, &start, &end);
    int point = p;
    for (int d = 1; d < nd - 1; ++d) {
        if (mults[d] == p && point >= 1 && point + 1 < n && values[d] > start && values[d] < end) {
            const double *at = pc->points + 4 * point;
            double before[3], after[3], cross[3];
            for (int c = 0; c < 3; ++c) {
                before[c] = pc->points[4 * (point - 1) + c] - at[c];
                after[c] = pc->points[4 * (point + 1) + c] - at[c];
            }
            if (vec3_unit_cross(before, after, cross, CORNER_TOLERANCE) == 0) {
                try {
                    corners.push_back(values[d]);
                } catch (const std::bad_alloc &) {
                    std::free(values);
                    std::free(mults);
                    return -4;
                }
            }
        }
        point += mults[d];
    }
    std::free(values);
    std::free(mults);
    return 0;
}

// One use of the edge being split: the face, its loop and the slot.
struct Edge_use {
    int face;
    int loop;
    int slot;
};

}  // namespace

// ---- preparation entry points ------------------------------------------------------------------------------

double rerere_solid_tolerance(Gco_data *gco_data, int solid)
{
    const Translator_options &o = translator_options;
    char *source = get_named_text_attribute(gco_data, solid, "ICEM_SRC");
    const bool nx = source && std::strcmp(source, "NX") == 0;
    std::free(source);
    double tol = DEFAULT_EDGE_TOLERANCE;
    if (nx && o.edge_tight_tol > 0.0) tol = o.edge_tight_tol;
    else if (o.edge_tol > 0.0) tol = o.edge_tol;
    return o.units > 0.0 ? tol / o.units : tol;
}

void convert_solid_arc_edges(GCO_block_struct *block)
{
    Gco_data *gco_data = block->gco_data;
    const int n = block->num_ents;
    for (int s = 0; s < n; ++s) {
        const Gco_brep *brep = rerere_solid_of(gco_data, n, s);
        const int faces = rerere_solid_face_count(brep);
        for (int i = 0; i < faces; ++i) {
            const Gco_face *face = rerere_live_face(gco_data, n, brep->faceid[i]);
            const int slots = rerere_face_slot_count(face);
            for (int k = 0; k < slots; ++k) {
                // An id below 1 is an empty slot (0) or a vertex loop (negative),
                // whatever record that number would name.
                if (face->edgeptr[k] < 1) continue;
                const Gco_edge *edge = static_cast<const Gco_edge *>(rerere_entity_of(gco_data, n, face->edgeptr[k], GCO_EDGE));
                if (!edge) continue;
                const Gco_conic *conic =
                    static_cast<const Gco_conic *>(rerere_entity_of(gco_data, n, edge->curvid, GCO_CONIC));
                if (conic && conic->type == 'a') convert_conic_record(gco_data, edge->curvid);
            }
        }
    }
}

int split_face_pcurve_edges(GCO_block_struct *block, int face_id, int *split)
{
    const Gco_face *face = static_cast<const Gco_face *>(rerere_entity_of(block->gco_data, block->num_ents, face_id, GCO_FACE));
    const int slots = rerere_face_slot_count(face);
    if (slots == 0) return 0;
    std::vector<int> curves;
    try {
        curves.resize(static_cast<size_t>(slots), -1);
    } catch (const std::bad_alloc &) {
        return -4;
    }
    for (int k = 0; k < slots; ++k) {
        const Gco_edge *edge = static_cast<const Gco_edge *>(
            rerere_entity_of(block->gco_data, block->num_ents, face->edgeptr[k], GCO_EDGE));
        if (face->edgeptr[k] >= 1 && edge) curves[k] = edge->curvid;
    }
    int position = 0;
    for (int k = 0; k < slots; ++k, ++position) {
        int result = split_trimmed_edge_pcurve(block, face_id, curves[k], &position, split);
        if (result != 0) {
            print_progress_error("  Error - whilst splitting edge %d of gco Face %d .\n", k + 1, face_id);
            rerere_error_flag = 1;
            return result;
        }
    }
    return 0;
}

int split_trimmed_edge_pcurve(GCO_block_struct *block, int face_id, int curve_id, int *slot, int *split)
{
    if (curve_id < 0) return 0;
    Gco_pcurve *pc = static_cast<Gco_pcurve *>(rerere_entity_of(block->gco_data, block->num_ents, curve_id, GCO_PCURVE));
    if (!pc) {
        trace_split("   3D edge %d not a Pcurve. No need to split.\n", curve_id);
        return 0;
    }
    if (!pc->knots || !pc->points || pc->degree < 1 || pc->npoints < pc->degree + 1) return 0;

    // The slot must still hold an edge on this curve: a listed curve that an
    // earlier split in the same face has moved is left alone.
    const Gco_face *face = static_cast<const Gco_face *>(rerere_entity_of(block->gco_data, block->num_ents, face_id, GCO_FACE));
    const int slots = rerere_face_slot_count(face);
    if (*slot < 0 || *slot >= slots) return 0;
    const int edge_id = face->edgeptr[*slot];
    const Gco_edge *edge0 = static_cast<const Gco_edge *>(rerere_entity_of(block->gco_data, block->num_ents, edge_id, GCO_EDGE));
    if (!edge0 || edge0->curvid != curve_id) return 0;

    std::vector<double> corners;
    if (int result = find_corner_knots(pc, curve_id, corners); result != 0) return result;
    const int k = static_cast<int>(corners.size());
    if (k == 0) return 0;
    trace_split("   3D edge %d about to be split %d times.\n", curve_id, k);

    // The uses of the edge in its faces, this slot first.
    std::vector<Edge_use> uses;
    try {
        uses.push_back({face_id, loop_of_slot(face, *slot), *slot});
        bool this_slot_taken = false;
        for (int i = 0; i < edge0->nface && i < 2; ++i) {
            const int other = edge0->faceid[i];
            if (other == face_id && !this_slot_taken) {
                this_slot_taken = true;
                continue;
            }
            const Gco_face *of = static_cast<const Gco_face *>(rerere_entity_of(block->gco_data, block->num_ents, other, GCO_FACE));
            Edge_use use{other, -1, -1};
            if (!of || !find_edge_slot(of, edge_id, other == face_id ? *slot : -1, &use.loop, &use.slot)) return -1;
            uses.push_back(use);
        }
    } catch (const std::bad_alloc &) {
        return -4;
    }
    trace_split("    Equivalent 2D edge in %d face(s) about to be split %d times.\n", static_cast<int>(uses.size()), k);

    if (block->num_ents + 3LL * k > block->nalloc && grow_gco_data(block, 3 * k) != 0) return -1;
    Gco_data *gco_data = block->gco_data;

    // The pieces between consecutive corners, each cut from a copy of the
    // curve as it was; the curve itself keeps the piece after the last
    // corner and comes last. Every piece is cut, and every header copied,
    // before the block is touched: a piece that cannot be cut (a corner a
    // hair inside the curve's end leaves nothing to cut) fails the split as
    // one counted error, not as exhausted memory, and leaves the curve as it
    // was with no stray copies in the block.
    std::vector<Gco_pcurve *> cut;
    std::vector<Gco_entity_header *> headers;
    auto discard = [&]() {
        for (Gco_pcurve *&piece : cut) free_pcurve(&piece);
        for (Gco_entity_header *&header : headers) free_entity_header(&header);
    };
    try {
        cut.reserve(static_cast<size_t>(k) + 1);
        headers.reserve(static_cast<size_t>(k));
    } catch (const std::bad_alloc &) {
        return -5;
    }
    double start = 0.0, end = 0.0;
    get_pcurve_extents(pc, &start, &end);
    for (int j = 0; j <= k; ++j) {
        Gco_pcurve *piece = copy_pcurve(&pc);
        if (!piece) {
            discard();
            return -5;
        }
        cut.push_back(piece);
        piece->extents[0] = j == 0 ? start : corners[j - 1];
        piece->extents[1] = j < k ? corners[j] : end;
        piece->trim = 1;
        if (trim_pcurve(&cut.back()) != 0) {
            discard();
            return -1;
        }
        if (j < k) {
            Gco_entity_header *header = copy_entity_header(&gco_data[curve_id].header);
            if (!header) {
                discard();
                return -5;
            }
            headers.push_back(header);
        }
    }

    std::vector<int> pieces;
    try {
        pieces.reserve(static_cast<size_t>(k) + 1);
    } catch (const std::bad_alloc &) {
        discard();
        return -5;
    }
    for (int j = 0; j < k; ++j) {
        const int id = block->num_ents++;
        Gco_data &r = gco_data[id];
        r.header = headers[j];
        r.he_id = gco_data[curve_id].he_id;
        r.entity = cut[j];
        pieces.push_back(id);
    }
    free_pcurve(&pc);
    gco_data[curve_id].entity = cut[k];
    pieces.push_back(curve_id);

    Gco_edge *edge = static_cast<Gco_edge *>(gco_data[edge_id].entity);
    edge->curvid = pieces[0];
    int previous = edge_id;
    for (int j = 1; j <= k; ++j) {
        const int new_edge = block->num_ents++;
        const int new_vertex = block->num_ents++;
        // The new vertex sits where the piece starts.
        const Gco_pcurve *piece = static_cast<const Gco_pcurve *>(gco_data[pieces[j]].entity);
        const double at[3] = {piece->points[0] + piece->origin[0], piece->points[1] + piece->origin[1],
                              piece->points[2] + piece->origin[2]};
        create_split_edge_and_vertex(gco_data, previous, pieces[j], at, new_edge, new_vertex);
        for (size_t u = 0; u < uses.size(); ++u) {
            Edge_use &use = uses[u];
            Gco_face *f = static_cast<Gco_face *>(gco_data[use.face].entity);
            const Gco_pcurve *uv = f->edgecurve ? f->edgecurve[use.slot] : nullptr;
            double middle = 0.0;
            if (uv && uv->knots && uv->npoints >= 1) middle = 0.5 * (uv->knots[0] + uv->knots[uv->degree + uv->npoints - 2]);
            const bool forward = f->direction && f->direction[use.slot] > 0;
            if (split_face_edge_slot(gco_data, use.face, use.loop, use.slot, middle, new_edge) != 0) return -7;
            // The slot that follows the loop onto the rest of the edge.
            for (Edge_use &other : uses)
                if (&other != &use && other.face == use.face && other.slot > use.slot) other.slot++;
            if (forward) use.slot++;
        }
        previous = new_edge;
    }
    *split = 1;
    *slot += k;
    return 0;
}

int prepare_rerere_model(GCO_block_struct *block, int *error_count)
{
    const Translator_options &o = translator_options;

    for (int id = 0; id < block->num_ents; ++id)
        if (block->gco_data[id].he_id == -1) block->gco_data[id].he_id = -2;
    remap_layers_to_range(block->gco_data, block->num_ents, LAYER_FIRST, LAYER_LAST);
    if (o.check_rational)
        for (int id = 0; id < block->num_ents; ++id) update_rational_flag(block->gco_data, id);
    convert_solid_arc_edges(block);

    Solid_ids solids;
    if (!list_solids(block, &solids)) {
        no_memory();
        return -1;
    }
    Step step = regenerate_missing_edge_data(block, solids, error_count);
    if (step == STEP_OK) step = validate_solids(block, solids, error_count);
    if (step == STEP_OK && o.read2d != READ2D_ON) step = split_solid_edges(block, solids, error_count);
    if (step == STEP_OK) step = repair_faces(block, solids, error_count);
    if (step == STEP_OK) step = convert_analytic_surfaces(block, solids, error_count);
    if (step == STEP_OK) {
        convert_awkward_conics(block);
        step = check_composite_curves(block, error_count);
    }
    // The write preparation's own order holds, not the face preparation's:
    // the sliver repair runs last, after the conics, composite curves, names
    // and Bezier patches, not straight after the surface trims.
    if (step == STEP_OK && o.trim_face_surfs) step = trim_face_surfaces(block);
    if (step == STEP_OK) {
        uppercase_espace_names(block->gco_data, block->num_ents);
        if (o.ensure_bezier == 2 || o.ensure_bezier == 3) step = ensure_bezier_surfaces(block);
    }
    if (step == STEP_OK) step = remove_sliver_faces(block, solids);
    return step == STEP_NO_MEMORY ? -1 : 0;
}
