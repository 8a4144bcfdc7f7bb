// Faces made writable as CATIA V4 faces: every face's surface becomes a
// psurface in piecewise Bezier form on unit breakpoints (or a plane), and
// every uv edge curve is refitted to the surface's patches. Edges too small
// for the model are removed where the topology allows.
#include "catia4/write/driver/catia_prepare.h"

#include "brep/brep.h"
#include "brep/catia_conversions.h"
#include "brep/face_geometry.h"
#include "brep/facet.h"
#include "brep/output_prep.h"
#include "brep/prepare/prepare.h"
#include "brep/solid_checks.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/write_options.h"
#include "gco/gco.h"
#include "geometry/surface_query.h"
#include "runtime/options.h"
#include "runtime/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The length that this step's tolerances scale with. At a model size of 10000 the edge tolerance
// tp of refit_slot is 1e-7 * 10000 = 0.001, and its widest test, 50 tp, is 0.05.
double size_d() { return prep_model_size(); }
// Patches smaller than this are removed.
double small_patch_tol() { return std::min(1e-6 * size_d(), 0.002 / prep_unit_factor()); }

// Setting he_id to -1 is how this step drops a face: the record stays in the table, but kind()
// then gives 0 and face_at() null for it, so later passes skip it.
bool is_live(Gco_data *g, int id) { return id >= 0 && g[id].he_id >= 0 && g[id].header && g[id].entity; }
int kind(Gco_data *g, int id) { return is_live(g, id) ? g[id].header->entity_type : 0; }
Gco_face *face_at(Gco_data *g, int id) { return kind(g, id) == GCO_FACE ? static_cast<Gco_face *>(g[id].entity) : nullptr; }

// edgeptr, direction and edgecurve are flat arrays that run through all loops in order. Loops of 4
// and 3 edges take slots 0 to 3 and 4 to 6, 7 in total.
int slots_of(const Gco_face *f)
{
    int total = 0;
    for (int k = 0; k < f->ndom; ++k) total += f->nedges[k];
    return total;
}

// The breakpoint sets of the face's surface: values (in the uv curves'
// parameters) and patch coordinates, with the surface lengths.
struct Face_breaks {
    // Counts of 0 mean that no breakpoints were found, and the caller then leaves the face's
    // curves alone. The struct owns its four arrays, so it is handed on by reference; a copy would
    // free them twice.
    int nbu = 0, nbv = 0;
    double *u = nullptr, *uc = nullptr, *v = nullptr, *vc = nullptr;
    double Lu = 0.0, Lv = 0.0;
    ~Face_breaks() { release(); }
    void release()
    {
        std::free(u);
        std::free(uc);
        std::free(v);
        std::free(vc);
        u = uc = v = vc = nullptr;
        nbu = nbv = 0;
    }
};

// Takes the empty slots out of the face's first loop.
void drop_empty_first_loop_slots(Gco_face *f)
{
    // Only the first loop is compacted, but the slots of the later loops must move down with it
    // because the arrays are shared. The order of the kept edges does not change.
    if (f->ndom < 1) return;
    int w = 0;
    const int total = slots_of(f);
    const int n0 = f->nedges[0];
    for (int k = 0; k < n0; ++k) {
        // A loop with a single slot keeps it even when it is empty.
        if (f->edgeptr[k] == 0 && f->nedges[0] > 1) {
            // The uv curve goes with its slot; it is freed here because a later slot's pointer may
            // overwrite this one.
            if (f->edgecurve) free_pcurve(&f->edgecurve[k]);
            continue;
        }
        f->edgeptr[w] = f->edgeptr[k];
        f->direction[w] = f->direction[k];
        if (f->edgecurve) f->edgecurve[w] = f->edgecurve[k];
        ++w;
    }
    const int removed = n0 - w;
    if (removed == 0) return;
    // With a first loop of 4 slots, one of them removed, and 7 slots in total, slots 4 to 6 move
    // to 3 to 5.
    for (int k = n0; k < total; ++k) {
        f->edgeptr[k - removed] = f->edgeptr[k];
        f->direction[k - removed] = f->direction[k];
        if (f->edgecurve) f->edgecurve[k - removed] = f->edgecurve[k];
    }
    // The vacated end still holds pointers that now belong to lower slots. Clearing them leaves
    // each curve with one owner.
    for (int k = total - removed; k < total; ++k)
        if (f->edgecurve) f->edgecurve[k] = nullptr;
    f->nedges[0] = w;
}

// A flat 2 x 2 psurface as a plane; the old surface comes back when the
// face's edge data do not follow.
void make_plane(Gco_data *g, int face, int s)
{
    Gco_psurface *ps = static_cast<Gco_psurface *>(g[s].entity);
    Gco_plane *plane = nullptr;
    // A surface that is not flat within the tolerance stays a psurface, and nothing has been
    // changed yet at this point.
    if (bilinear_psurface_to_plane(ps, &plane, 1e-8 * size_d()) != 0 || !plane) return;
    Gco_face *f = face_at(g, face);
    // Both the slot removal and the regeneration below work on the face in place, so the way back
    // needs a full copy taken before either.
    Gco_face *saved = copy_face(&f);
    if (!saved) {
        free_plane(&plane);
        return;
    }
    int ucode = 0, vcode = 0;
    double domain[4];
    // A collapsed side of the psurface can stand in the loop as an empty slot. A plane has no such
    // side, so these slots go before the edge data are made anew. The test has to run while the
    // psurface is still at hand.
    check_psurface_degenerate(ps, 1e-7 * size_d(), &ucode, &vcode, domain);
    if (ucode != 0 || vcode != 0) drop_empty_first_loop_slots(f);
    g[s].entity = plane;
    g[s].header->entity_type = GCO_PLANE;
    // Kept so that the face can be made live again should the failed regeneration have marked it
    // as dropped.
    const int he_id = g[face].he_id;
    if (regenerate_face_edge_data(g, face, 1e-8 * size_d(), 0) == 0) {
        free_face(&saved);
        free_psurface(&ps);
        return;
    }
    // Undoes the exchange as a whole: the record gets its id, the psurface and its type back, and
    // the saved copy replaces the altered face, which is freed.
    g[face].he_id = he_id;
    g[s].entity = ps;
    g[s].header->entity_type = GCO_PSURFACE;
    free_plane(&plane);
    free_face(&f);
    g[face].entity = saved;
}

// The uv curve of one slot refitted to the breakpoints; the replacement
// rules of the face preparation. Returns true when the slot's edge went
// (the slot is examined again), and sets *stop when the face went.
bool refit_slot(GCO_block_struct *block, int face, int k, int smooth, Face_breaks &fb, bool *stop)
{
    Gco_data *g = block->gco_data;
    Gco_face *f = face_at(g, face);
    const double tp = 1e-7 * size_d();
    // The slot holds a signed edge id, and 0 stands for an empty slot; the records are looked up
    // by the absolute value.
    int edge = std::abs(f->edgeptr[k]);
    if (edge > 0 && is_degenerate_edge(g, edge, tp) == -1) {
        // The slot is empty from now on; its uv curve still follows the
        // surface's new parameters, by the route of an empty slot.
        f->edgeptr[k] = 0;
        edge = 0;
    }
    Gco_pcurve *uv = f->edgecurve ? f->edgecurve[k] : nullptr;
    if (!uv) return false;
    const Patch_table ut{fb.nbu, fb.u, fb.uc}, vt{fb.nbv, fb.v, fb.vc};
    Gco_pcurve *fixed = nullptr;
    const int s = f->surfid;
    const int curve = edge > 0 && kind(g, edge) == GCO_EDGE ? static_cast<Gco_edge *>(g[edge].entity)->curvid : 0;
    int status;
    // The edge's own curve takes part only when the surface was found not smooth and that curve is
    // live. In all other cases, empty slots included, the uv curve is refitted alone.
    if (smooth == 0 && edge > 0 && is_live(g, curve))
        status = fix_edge_curve_segments(g, s, curve, edge, face, uv, &ut, &vt, 1, tp, fb.Lu, fb.Lv, &fixed);
    else
        status = fix_uv_curve_segments(uv, &ut, &vt, edge > 0 ? 1 : 0, &g[s], tp, fb.Lu, fb.Lv, &fixed);
    // The slot owns its curve, so the old one is freed before the exchange. This comes ahead of
    // the status tests: a refitted curve is kept even when a warning or an edge removal follows.
    if (fixed) {
        free_pcurve(&f->edgecurve[k]);
        f->edgecurve[k] = fixed;
    }
    // Only -2 leads on to the removal of the edge. Any other nonzero status is reported, and the
    // slot stays as it is.
    if (status != -2) {
        if (status != 0) {
            print_progress_warn("Warning for edge %d of face %s %d, ", k + 1, source_id_label, g[face].he_id);
            if (edge > 0 && is_live(g, curve)) print_progress_continue("curve %s %d", source_id_label, g[curve].he_id);
            print_progress_continue(" - warning only\n");
        }
        return false;
    }
    if (edge <= 0) return false;
    // The remedies go from mild to severe: delete the edge at 2 tp, collapse it at 50 tp, then
    // remove the whole face as a sliver narrower than 50 tp. True tells the caller to look at the
    // same slot number again, since another edge may stand there now.
    if (delete_short_edge(g, edge, 2.0 * tp) == 0) return true;
    if (is_degenerate_edge(g, edge, 50.0 * tp) == -1) {
        if (collapse_short_edge(g, edge, 50.0 * tp, 50.0 * tp) == 1) return true;
        // The edge is too short to keep but could not be collapsed, so the slot is emptied. False
        // lets the caller move on to the next slot.
        f->edgeptr[k] = 0;
        return false;
    }
    double width = 0.0;
    const int solid = f->solid;
    if (get_face_sliver_width(g, face, -1, 50.0 * tp, &width) == 0 && width < 50.0 * tp &&
        split_merge_face_edges(block, solid, face, 50.0 * tp) == 0) {
        print_progress_warn("Sliver face gco id %d %s %d removed\n", face, source_id_label, block->gco_data[face].he_id);
        *stop = true;
        return false;
    }
    // A split that went through before a failed merge can have grown the
    // block, and moved its entity table.
    g = block->gco_data;
    const Gco_edge *e = static_cast<const Gco_edge *>(g[edge].entity);
    if (is_live(g, curve)) print_progress_warn("Warning cannot remove small edge %d of face %s %d, curve %s %d\n", k + 1,
                                               source_id_label, g[face].he_id, source_id_label, g[curve].he_id);
    else print_progress_warn("Warning cannot remove small edge %d of face %s %d\n", k + 1, source_id_label, g[face].he_id);
    for (int end = 0; end < 2; ++end)
        if (kind(g, e->vertid[end]) == GCO_VERTEX) {
            const double *o = static_cast<const Gco_vertex *>(g[e->vertid[end]].entity)->org;
            print_progress_warn(end == 0 ? "Edge curve start location %f %f %f\n" : "Edge curve end location %f %f %f\n",
                                o[0], o[1], o[2]);
        }
    return false;
}

// The surface of the face brought into its CATIA form with its breakpoints.
// -1 when the psurface conversion failed, 1 when the face went, else 0.
int prepare_face_surface(Gco_data *g, int face, int old_type, Face_breaks &fb, int *failures)
{
    const Catia_write_options &wo = catia_write_options;
    const int s = face_at(g, face)->surfid;
    // The plane test comes first because it may change the record's type; a surface that became a
    // plane then passes by the psurface branches and takes its breakpoints from the plane maps.
    if (kind(g, s) == GCO_PSURFACE && wo.plane_create) {
        const Gco_psurface *ps = static_cast<Gco_psurface *>(g[s].entity);
        if (ps->ncols == 2 && ps->nrows == 2) make_plane(g, face, s);
    }
    if (kind(g, s) == GCO_PSURFACE && static_cast<Gco_psurface *>(g[s].entity)->type == 'n') {
        Gco_psurface *ps = static_cast<Gco_psurface *>(g[s].entity);
        Gco_psurface *bezier = nullptr;
        if (refit_nurbs_psurface(ps, &bezier) == 0 && bezier) {
            free_psurface(&ps);
            g[s].entity = ps = bezier;
        }
        const int cols = ps->ncols, rows = ps->nrows;
        reduce_small_patches(ps, g, face, small_patch_tol());
        // Fewer poles show that patches were taken out. The face's edge data are then made anew on
        // the changed surface, and a face for which this fails is dropped and counted.
        if (ps->ncols != cols || ps->nrows != rows) {
            print_progress_write("Surface %s %d has been ", source_id_label, g[s].he_id);
            print_progress_continue("modified to avoid small patches\n");
            if (regenerate_face_edge_data(g, face, 1e-8 * size_d(), 0) != 0) {
                g[face].he_id = -1;
                ++*failures;
                print_progress_error("Error - face %d is not fully defined\n", face);
                return 1;
            }
        }
        if (wo.tarnwick_min && wo.tarnwick_min_width > 0.0 &&
            ((ps->ncols == 2 && ps->nrows > 2) || (ps->ncols > 2 && ps->nrows == 2)))
            print_progress_write("Tarnwick surface approximation may take place on surface with gco id %d\n", s);
        Gco_psurface *converted = nullptr;
        double *new_u = nullptr, *new_v = nullptr;
        const double width = wo.tarnwick_min && wo.tarnwick_min_width > 0.0 ? wo.tarnwick_min_width : -1.0;
        if (convert_psurface_for_catia(ps, width, &fb.nbu, &fb.u, &new_u, &fb.nbv, &fb.v, &new_v, &converted) != 0 ||
            !converted) {
            print_progress_error("Error in Psurface conversion - original ent id : %d\n", g[s].he_id);
            ++*failures;
            // Unlike the 1 for a single lost face, -1 makes prep_faces_catia give up at once,
            // leaving the remaining faces unprepared.
            return -1;
        }
        // The breakpoint set takes over the new arrays and frees them when the caller is done with
        // the face.
        fb.uc = new_u;
        fb.vc = new_v;
        free_psurface(&ps);
        g[s].entity = converted;
        // The lengths are set for converted surfaces only; on the other routes they stay 0 and
        // reach the curve refit as such.
        fb.Lu = psurface_polygon_length(converted, 1);
        fb.Lv = psurface_polygon_length(converted, 2);
        rescale_psurface_params(converted, g, face, fb.nbu, fb.u, fb.nbv, fb.v);
    } else if (kind(g, s) == GCO_PSURFACE) {
        if (psurface_breakpoints(static_cast<Gco_psurface *>(g[s].entity), &fb.nbu, &fb.u, &fb.uc, &fb.nbv, &fb.v,
                                 &fb.vc) != 0)
            return 0;
    } else if (kind(g, s) == GCO_PLANE) {
        if (plane_breakpoint_maps(static_cast<Gco_plane *>(g[s].entity), &fb.nbu, &fb.u, &fb.uc, &fb.nbv, &fb.v,
                                  &fb.vc) != 0)
            return 0;
    }
    (void)old_type;
    return 0;
}

}  // namespace

// The step's messages go through the category printers rather than
// straight into the progress file: a raw line would break the file's XML
// form.
int prep_faces_catia(GCO_block_struct *block, int *failures)
{
    const Catia_write_options &wo = catia_write_options;
    const double D = size_d();
    // Must come first: the loop below converts surfaces and their parameters in place, which would
    // spoil the uv curves of a second face on the same surface.
    separate_shared_surfaces(block);
    for (int face = next_prep_record(block, PREP_WALK_TOPOLOGY, 0); face < block->num_ents;
         face = next_prep_record(block, PREP_WALK_TOPOLOGY, face + 1)) {
        Gco_data *g = block->gco_data;
        Gco_face *f = face_at(g, face);
        if (!f) continue;
        g[face].header->usage = 'n';
        const int s = f->surfid;
        // Stays 1 unless the option asks for the test and the test succeeds. It is made here, on
        // the surface as it was before its conversion.
        int smooth = 1;
        if (wo.nsmooth) {
            int flag = 1;
            if (surface_is_smooth(g, s, &flag) == 0) smooth = flag;
        }
        // Noted now because the conversion may change the record's type, and the steps after it
        // depend on what the surface was.
        const int old_type = kind(g, s);
        if (surface_to_psurface(g, s, 0) != 0 || !is_live(g, s)) {
            g[face].he_id = -1;
            ++*failures;
            continue;
        }
        f = face_at(g, face);
        // Only the first slot is looked at; if its uv curve is missing, the edge data of the whole
        // face are regenerated.
        const bool first_missing = f->ndom > 0 && (!f->edgecurve || !f->edgecurve[0]);
        if (old_type == GCO_RSURFACE || first_missing) {
            if (regenerate_face_edge_data(g, face, 1e-8 * D, 0) != 0) {
                g[face].he_id = -1;
                ++*failures;
                print_progress_error("Error - face %d is not fully defined\n", face);
                continue;
            }
            if (old_type == GCO_RSURFACE) fit_surface_range_to_face(g, face);
        } else if (old_type == GCO_PSURFACE) {
            fit_surface_range_to_face(g, face);
        }
        if (kind(g, s) == GCO_PLANE) {
            const double *o = static_cast<Gco_plane *>(g[s].entity)->org;
            // One coordinate beyond the model size is enough: with D = 10000, an origin at (12000,
            // 0, 0) has the plane moved.
            if (std::fabs(o[0]) > D || std::fabs(o[1]) > D || std::fabs(o[2]) > D) {
                print_progress_warn("Warn: Found face gco id %d on invalid plane gco id %d\n", face, s);
                print_progress_continue("      Moving plane to face\n");
                move_plane_to_face(g, face);
            }
        }
        Face_breaks fb;
        const int prepared = prepare_face_surface(g, face, old_type, fb, failures);
        if (prepared == -1) return -1;
        // Fewer than two breakpoints in a direction bound no patch to fit curves to. Such a face
        // also skips the patch reduction and domain ordering below.
        if (prepared == 1 || fb.nbu < 2 || fb.nbv < 2) continue;
        // Every slot in order; a removed edge makes the same slot come again.
        bool stop = false;
        // Since a removed edge repeats its slot without advancing k, this bounds the rounds: a
        // face with 6 slots gets 4 * 6 + 16 = 40.
        int guard = 4 * slots_of(face_at(block->gco_data, face)) + 16;
        for (int k = 0; !stop && guard-- > 0;) {
            // Face and slot count are read anew each round, as the last refit may have moved the
            // table, removed the face or shortened its loops.
            f = face_at(block->gco_data, face);
            if (!f || k >= slots_of(f)) break;
            if (!refit_slot(block, face, k, smooth, fb, &stop)) ++k;
        }
        g = block->gco_data;
        f = face_at(g, face);
        if (f) {
            bool empty = true;
            for (int k = 0, n = slots_of(f); k < n; ++k)
                if (f->edgeptr[k] != 0) empty = false;
            if (empty) print_progress_warn("Small edge deletion leads to removal of face %s %d\n", source_id_label, g[face].he_id);
            if (kind(g, s) == GCO_PSURFACE)
                reduce_small_patches(static_cast<Gco_psurface *>(g[s].entity), g, face, small_patch_tol());
            if (translator_options.order_domain && order_face_domains(g, face) != 0)
                print_progress_error("Error in domain ordering process for face id %d\n", g[face].he_id);
        }
    }
    Gco_data *g = block->gco_data;
    // Faces of open solids lose the 'n' that the main loop gave them. fit_model_view and
    // read_noshow_file take 'n' records as standalone entities, so these faces are left to their
    // solid.
    for (int solid = next_prep_record(block, PREP_WALK_TOPOLOGY, 0); solid < block->num_ents;
         solid = next_prep_record(block, PREP_WALK_TOPOLOGY, solid + 1)) {
        if (kind(g, solid) != GCO_OPEN_SOLID) continue;
        const Gco_brep *b = static_cast<const Gco_brep *>(g[solid].entity);
        int total = 0;
        // The face ids of all shells lie in one array: shells of 3 and 2 faces give 5 ids.
        for (int k = 0; k < b->nshells; ++k) total += b->nfaces[k];
        for (int i = 0; i < total; ++i)
            if (face_at(g, b->faceid[i])) g[b->faceid[i]].header->usage = 'g';
    }
    return 0;
}
