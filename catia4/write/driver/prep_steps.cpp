// The preparation steps that make a GCO block writable as CATIA V4
// elements, run on the whole block before any model is written. Each step
// walks the block once; an entity that cannot be prepared is dropped (he_id
// -1) and counted, and the step goes on with the next one.
#include "catia4/write/driver/catia_prepare.h"

#include "brep/analysis.h"
#include "brep/brep.h"
#include "brep/catia_conversions.h"
#include "brep/face_edge.h"
#include "brep/face_geometry.h"
#include "brep/face_segments.h"
#include "brep/facet.h"
#include "brep/output_prep.h"
#include "brep/prepare/brep_copy.h"
#include "brep/prepare/prepare.h"
#include "brep/seam_split.h"
#include "brep/sew/sew.h"
#include "brep/solid_checks.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/write_options.h"
#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/curve_query.h"
#include "geometry/surface_query.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// A units setting that is zero, negative or not a number counts as 1, so the result is positive
// and the lengths below can be divided by it.
double prep_unit_factor() { return translator_options.units > 0.0 ? translator_options.units : 1.0; }

// The configured model size wins when it is positive. Otherwise the size is 10000 divided by the
// unit factor: a factor of 25.4 gives about 393.7.
double prep_model_size()
{
    if (catia_writer.model_size > 0.0) return catia_writer.model_size;
    return 10000.0 / prep_unit_factor();
}

namespace {

double unit() { return prep_unit_factor(); }
double model_dimension() { return prep_model_size(); }
// The first two tolerances grow with the model and the third depends on the unit alone. With a
// factor of 1 and the default size of 10000 they come to 1e-3, 1e-4 and 1e-3.
double point_tol() { return 1e-7 * model_dimension(); }
double edge_data_tol() { return 1e-8 * model_dimension(); }
double length_tol() { return 0.001 / unit(); }

bool draw_lines_in_force()
{
    return catia_write_options.draw_lines != 0 || catia_write_options.hesk_options != 0;
}

// A record is live only with a non-negative he_id, a header and an entity. The id is checked
// against 0 but not against the end of the array, so the caller must pass one inside the block.
bool valid(Gco_data *g, int id)
{
    return id >= 0 && g[id].he_id >= 0 && g[id].header && g[id].entity;
}

// Returns 0 for a dropped or incomplete record, so a loop that compares the type passes over
// entities that an earlier step dropped without testing for them.
int type_of(Gco_data *g, int id) { return valid(g, id) ? g[id].header->entity_type : 0; }

bool is_solid_type(int type) { return type == GCO_BSOLID || type == GCO_OPEN_SOLID; }

Gco_face *face_of(Gco_data *g, int id) { return type_of(g, id) == GCO_FACE ? static_cast<Gco_face *>(g[id].entity) : nullptr; }

// The loops of a face lie one behind the other in edgeptr and edgecurve, and the sum of nedges is
// the number of slots in each: loops of 4 and 1 edges use slots 0 to 4.
int slot_total(const Gco_face *f)
{
    int total = 0;
    for (int k = 0; k < f->ndom; ++k) total += f->nedges[k];
    return total;
}

// Flattens the shells into one list. The result is a copy, so it stays usable while a step edits
// or replaces the solid. It can hold ids of faces already dropped, which callers filter out with
// face_of.
std::vector<int> solid_faces(Gco_data *g, int solid)
{
    std::vector<int> faces;
    if (!is_solid_type(type_of(g, solid))) return faces;
    const Gco_brep *s = static_cast<const Gco_brep *>(g[solid].entity);
    int total = 0;
    for (int k = 0; k < s->nshells; ++k) total += s->nfaces[k];
    for (int i = 0; i < total; ++i) faces.push_back(s->faceid[i]);
    return faces;
}

// Frees the curves but keeps the edgecurve array. The slot count comes from nedges, so the loops
// must still match the array when this runs.
void free_face_uv_curves(Gco_face *f)
{
    if (!f->edgecurve) return;
    const int slots = slot_total(f);
    for (int k = 0; k < slots; ++k) free_pcurve(&f->edgecurve[k]);
}

// Room for records that a repair appends at the end of the block.
bool ensure_room(GCO_block_struct *block, int extra)
{
    // Asks for at least as many new records as the block holds, which keeps repeated growth rare:
    // with 1000 records and an extra of 100 it asks for 1000. Growing may move the array, so
    // callers fetch gco_data again afterwards.
    if (block->nalloc - block->num_ents >= extra) return true;
    return grow_gco_data(block, std::max(extra, block->num_ents)) == 0 &&
           block->nalloc - block->num_ents >= extra;
}

// Dropping only sets he_id to -1: the entity stays in memory and solids still list the id. A null
// message suppresses the report, but the failure is counted all the same.
void remove_face(Gco_data *g, int face, int *failures, const char *message)
{
    g[face].he_id = -1;
    ++*failures;
    if (message) print_progress_error(message, face);
}

}  // namespace

// ---- the records the steps walk ----------------------------------------------------------------------
namespace {

// Relies on the order of the type constants: what lies from GCO_VERTEX to GCO_OPEN_SOLID counts as
// topology, so a constant added in that range joins it.
bool is_topology_type(int type) { return type >= GCO_VERTEX && type <= GCO_OPEN_SOLID; }

// The types that a block without topology gives the steps work on: the
// pcurves of step 4 and the surfaces that step 9 turns into psurfaces.
bool is_walked_type(int type) { return type == GCO_PCURVE || converts_to_psurface(type); }

// Looks at the records from w.covered to the block's end; false once every
// record must be walked. A record without its parts may still be being made,
// so it counts as one that could become anything.
bool index_prep_records(Prep_walk_index &w, const GCO_block_struct *block)
{
    // Resumes at w.covered, so records appended during a step cost one look each. One topology
    // record is enough to give up the index, because the topology walks must then visit the block.
    const Gco_data *g = block->gco_data;
    for (int i = w.covered; i < block->num_ents; ++i) {
        const Gco_data &r = g[i];
        // he_id and the pointers lie in the array itself: a vacant record
        // is passed over without a look at a header elsewhere in memory.
        const bool whole = r.he_id >= 0 && r.header && r.entity;
        // The comma expression sets the flag and then returns false. Only records appended after
        // begin_prep_walks trigger this; an incomplete one that was there at the start is simply
        // skipped.
        if (!whole && i >= w.covered_at_start) return w.every_record = true, false;
        if (!whole) continue;
        const int type = r.header->entity_type;
        if (is_topology_type(type)) return w.every_record = true, false;
        // Ids are appended in ascending order, which the binary search in next_prep_record depends
        // on.
        if (is_walked_type(type)) w.ids.push_back(i);
    }
    w.covered = block->num_ents;
    return true;
}

}  // namespace

// Builds the index that the steps share through catia_write_state, so it must run before the first
// walk that is to profit from it. If memory runs out, every_record is set and the walks visit each
// id: slower, but nothing is missed.
void begin_prep_walks(GCO_block_struct *block)
{
    Prep_walk_index &w = catia_write_state.driver.prep_walk;
    w = Prep_walk_index{};
    if (!block || block->num_ents < 0) return;
    w.block = block;
    w.every_record = false;
    w.covered_at_start = block->num_ents;
    try {
        index_prep_records(w, block);
    } catch (const std::bad_alloc &) {
        w.every_record = true;
    }
}

// Clears the id list together with the block pointer, so that ids gathered for one block are not
// applied to another.
void end_prep_walks(void) { catia_write_state.driver.prep_walk = Prep_walk_index{}; }

// Returns the first id at or after the given one that the walk should visit, or num_ents when none
// is left. With indexed ids 3, 8 and 20, asking from 4 gives 8. Without a usable index it returns
// the id unchanged, so callers must still check the type themselves.
int next_prep_record(GCO_block_struct *block, Prep_walk_kind kind, int id)
{
    Prep_walk_index &w = catia_write_state.driver.prep_walk;
    if (w.every_record || w.block != block) return id;
    // A block that lost records may reuse their ids for anything.
    if (block->num_ents < w.covered) w.every_record = true;
    else if (block->num_ents > w.covered) {
        try {
            index_prep_records(w, block);
        } catch (const std::bad_alloc &) {
            w.every_record = true;
        }
    }
    if (w.every_record) return id;
    // Reaching this point means the index met no topology record, so a topology walk ends at once.
    if (kind == PREP_WALK_TOPOLOGY) return block->num_ents;
    const auto at = std::lower_bound(w.ids.begin(), w.ids.end(), id);
    return at == w.ids.end() ? block->num_ents : *at;
}

// Every face's surface is converted and reparameterised for that face's
// uv curves: a surface that several faces use would be changed under the
// uv curves of all but the first, so each further face gets its own copy.
void separate_shared_surfaces(GCO_block_struct *block)
{
    // The count is fixed on entry: the loop ignores the copies it appends, and seen needs no entry
    // for them.
    const int n = block->num_ents;
    std::vector<char> seen(static_cast<size_t>(n), 0);
    for (int face = next_prep_record(block, PREP_WALK_TOPOLOGY, 0); face < n;
         face = next_prep_record(block, PREP_WALK_TOPOLOGY, face + 1)) {
        Gco_face *f = face_of(block->gco_data, face);
        if (!f || f->surfid < 0 || f->surfid >= n || !valid(block->gco_data, f->surfid)) continue;
        if (!seen[f->surfid]) {
            seen[f->surfid] = 1;
            continue;
        }
        // Grows by a quarter of the block, at least 16 records, so 1000 records gain 250. If
        // growing or copying fails the pass ends, and the remaining faces keep the surface they
        // had.
        if (block->nalloc <= block->num_ents && grow_gco_data(block, std::max(16, block->num_ents / 4)) != 0) return;
        const int copy = block->num_ents;
        // The face is looked up again because growing may have moved the records.
        const int s = face_of(block->gco_data, face)->surfid;
        if (copy_gco_data_entity(block->gco_data, s, block->gco_data, copy) != 0) return;
        // The copy takes over the source's he_id, as a record counts as live only with a
        // non-negative one. num_ents rises only after the copy has succeeded, so a failed copy
        // never becomes part of the block.
        block->gco_data[copy].he_id = block->gco_data[s].he_id;
        ++block->num_ents;
        face_of(block->gco_data, face)->surfid = copy;
    }
}

namespace {

// ---- step 1 ---------------------------------------------------------------------------------------
// Recognises the psurface at id as a surface of revolution or an analytic
// surface and puts that in its record. 1 replaced (sense < 0 in *sense when
// a face on it must turn over), 0 not.
int simplify_psurface_record(Gco_data *g, int id, double tol, int *sense)
{
    *sense = 1;
    // Works in two stages: psurface to surface of revolution, then revolution to analytic surface.
    // If the first stage fails, the record is left as it was.
    if (type_of(g, id) != GCO_PSURFACE) return 0;
    Gco_psurface *ps = static_cast<Gco_psurface *>(g[id].entity);
    Gco_srevolution *srev = nullptr;
    if (simplify_psurface_to_srev(ps, &srev, tol) != 0 || !srev) return 0;
    void *analytic = nullptr;
    int type = 0;
    // A revolution with no analytic equivalent is itself the result. The sense goes back to 1
    // then, since the failed attempt may have written to it.
    if (simplify_srev_to_analytic(srev, tol, &analytic, &type, sense) != 0 || type < 1 || !analytic) {
        free_psurface(&ps);
        g[id].entity = srev;
        g[id].header->entity_type = GCO_SREVOLUTION;
        *sense = 1;
        return 1;
    }
    // The record takes over the analytic surface, so both the psurface and the intermediate
    // revolution are released here.
    free_psurface(&ps);
    free_srevolution(&srev);
    g[id].entity = analytic;
    g[id].header->entity_type = static_cast<signed char>(type);
    return 1;
}

}  // namespace

// Handles the surfaces under solids first, because their faces must follow the change, and then
// the remaining psurfaces marked 'n'. It takes the bare array rather than the block, so it cannot
// append records.
int prep_simplify_surfaces(Gco_data *g, int num_ents, double tol)
{
    for (int s = 0; s < num_ents; ++s) {
        if (!is_solid_type(type_of(g, s))) continue;
        for (int face : solid_faces(g, s)) {
            Gco_face *f = face_of(g, face);
            if (!f) continue;
            int sense = 1;
            if (simplify_psurface_record(g, f->surfid, tol, &sense) == 0) continue;
            // The uv curves belong to the parameters of the old surface, so they are freed and
            // generated anew once the surface has changed. Failure to generate them is reported,
            // but the face stays.
            if (sense < 0) reverse_face(&f);
            free_face_uv_curves(f);
            if (generate_face_edge_data(g, face) != 0)
                print_progress_error("ERROR : Failure to create uv edges for simplified face %d \n", face);
        }
    }
    // No face is adjusted in this loop, so the sense is received and ignored.
    for (int id = 0; id < num_ents; ++id) {
        int sense = 1;
        if (type_of(g, id) == GCO_PSURFACE && g[id].header->usage == 'n') simplify_psurface_record(g, id, tol, &sense);
    }
    return 0;
}

// Returns 0 when the solid is sound, was replaced by sewn bodies, or could not be sewn and stays
// as it was. It returns -1 when the check, a copy or the explosion into pieces fails.
int prep_sew_check(GCO_block_struct *block, int solid, double tol)
{
    const Sew_check check = sew_check_edges(block, solid, tol);
    if (check == SEW_CHECK_FAILED) return -1;
    if (check == SEW_CHECK_SOUND) return 0;
    // Exploding and sewing happen in a separate block, so the original solid is untouched until a
    // usable set of bodies exists.
    GCO_block_struct copy{nullptr, 0, 0, 10};
    if (copy_brep_block(block->gco_data, solid, &copy) != 0) {
        free_gco_block(&copy);
        return -1;
    }
    copy.read_leg_code = 10;
    if (explode_solid(&copy, 0) != 0) {
        free_gco_block(&copy);
        return -1;
    }
    std::vector<int> bodies;
    for (int i = 0; i < copy.num_ents; ++i)
        if (type_of(copy.gco_data, i) == GCO_OPEN_SOLID) bodies.push_back(i);
    int count = static_cast<int>(bodies.size());
    // Sewing uses nine tenths of the tolerance of the check: 0.001 becomes 0.0009. The count is
    // passed by address and read again below, because sewing can leave fewer bodies. A failure
    // here is no error; the original is kept.
    if (count == 0 || sew_brep_bodies(&copy, bodies.data(), &count, 0.9 * tol) != 0) {
        free_gco_block(&copy);
        return 0;
    }
    Gco_data *g = block->gco_data;
    // Retires the old faces with their surfaces, edges and curves before the sewn bodies are
    // added, otherwise the same geometry would be written twice.
    for (int face : solid_faces(g, solid)) {
        Gco_face *f = face_of(g, face);
        if (!f) continue;
        if (valid(g, f->surfid)) g[f->surfid].he_id = -1;
        const int slots = slot_total(f);
        for (int k = 0; k < slots; ++k) {
            // edgeptr holds signed ids, so the record is found by magnitude: -57 means edge 57. An
            // edge met again from its second face is no longer live and is passed over.
            const int e = std::abs(f->edgeptr[k]);
            if (type_of(g, e) != GCO_EDGE) continue;
            const int c = static_cast<Gco_edge *>(g[e].entity)->curvid;
            if (valid(g, c)) g[c].he_id = -1;
            g[e].he_id = -1;
        }
        g[face].he_id = -1;
    }
    clear_entity(g, solid);
    int result = 0;
    // Each body goes through a block of its own, so that only the records belonging to it are
    // appended to the target. The first failure stops the loop.
    for (int i = 0; i < count && result == 0; ++i) {
        GCO_block_struct body{nullptr, 0, 0, 10};
        if (copy_brep_block(copy.gco_data, bodies[i], &body) != 0 || copy_gco_block(&body, block) != 0) result = -1;
        free_gco_block(&body);
    }
    free_gco_block(&copy);
    return result;
}

// ---- step 3 -----------------------------------------------------------------------------------------
namespace {

// Pass A treats such a surface like a sphere and splits the face's edges at the poles.
bool srev_with_conic(Gco_data *g, int s)
{
    if (type_of(g, s) != GCO_SREVOLUTION) return false;
    const Gco_srevolution *r = static_cast<const Gco_srevolution *>(g[s].entity);
    return r->generator && r->generator->gen_type == GCO_CONIC;
}

// Counts and reports a failed repair but keeps the face, unlike remove_face.
void report_face_step(int status, int face, int *failures)
{
    if (status == 0) return;
    print_progress_error("Error in face preparation - face gco id %d\n", face);
    ++*failures;
}

// Replaces a rational psurface that is a surface of revolution by its CATIA
// form, keeping the old one when the face's edge data do not follow.
void rebuild_rational_revolution(Gco_data *g, int face, int s, int *failures)
{
    const Catia_write_options &wo = catia_write_options;
    const double d = model_dimension();
    // For a model size of 10000 the default is 1e-6. surfopt_tol takes over only above 1e-4, at a
    // hundredth of its value, so 0.01 gives 1e-4 and the tolerance never falls below the default.
    double tol = 1e-10 * d;
    if (wo.surfopt && wo.surfopt_tol > 100.0 * 1e-10 * d) tol = 0.01 * wo.surfopt_tol;
    Gco_psurface *old = static_cast<Gco_psurface *>(g[s].entity);
    Gco_srevolution *srev = nullptr;
    if (simplify_psurface_to_srev(old, &srev, tol) != 0 || !srev) {
        // A surface that is not a revolution may still be a fillet. This is tried only on request,
        // and an unset tolerance becomes 1e-4 divided by the unit factor.
        if (wo.catia_fillet) {
            const double ft = wo.catia_fillet_tol > 0.0 ? wo.catia_fillet_tol : 1e-4 / unit();
            if (recognise_fillet_face(g, face, ft) == 1)
                print_progress_write("Face %d surface id %d identified as fillet surface and modified\n", face, s);
        }
        return;
    }
    // The optimised form is tried first when requested, and the plain form serves as fallback. If
    // neither can be made, the old surface stays in place.
    Gco_psurface *ps = nullptr;
    if ((!wo.surfopt || srev_to_psurface_catia_opt(srev, wo.surfopt_tol, &ps) != 0) &&
        srev_to_psurface_catia(srev, &ps) != 0)
        ps = nullptr;
    free_srevolution(&srev);
    if (!ps) return;
    g[s].entity = ps;
    // he_id is remembered so that it can be put back before the retry. The old surface is freed
    // only once the edge data fit the new one; until then it is the way back.
    const int he_id = g[face].he_id;
    if (regenerate_face_edge_data(g, face, edge_data_tol(), 0) == 0) {
        free_psurface(&old);
        return;
    }
    g[s].entity = old;
    free_psurface(&ps);
    g[face].he_id = he_id;
    if (regenerate_face_edge_data(g, face, edge_data_tol(), 0) != 0)
        remove_face(g, face, failures, "Error - face %d is not fully defined\n");
}

}  // namespace

// Runs four passes whose order matters. A brings each surface and its uv curves into agreement, B
// converts analytic faces, C marks and splits the faces of solids, and D splits loops of a single
// edge. B marks every face 'n', so C must come later for its 'g' marks to last.
int prep_faces_initial(GCO_block_struct *block, int *failures)
{
    const bool rebuild_all = catia_write_env(CW_ENV_QRN_MAKE_FACE_CURVELIST) != nullptr;
    separate_shared_surfaces(block);
    const Catia_write_options &wo = catia_write_options;
    const double tp = point_tol();
    // Faces per surface, for the trim of a surface that one face alone uses;
    // without the list no surface counts as unshared, and the step goes on.
    const int nusers = block->num_ents;
    const std::unique_ptr<int, decltype(&std::free)> users(
        nusers > 0 ? static_cast<int *>(gco_calloc(size_t(nusers), sizeof(int))) : nullptr, &std::free);
    if (users)
        for (int face = next_prep_record(block, PREP_WALK_TOPOLOGY, 0); face < block->num_ents;
             face = next_prep_record(block, PREP_WALK_TOPOLOGY, face + 1))
            if (Gco_face *f = face_of(block->gco_data, face); f && f->surfid >= 0 && f->surfid < nusers)
                ++users.get()[f->surfid];
    // Pass A.
    for (int face = next_prep_record(block, PREP_WALK_TOPOLOGY, 0); face < block->num_ents;
         face = next_prep_record(block, PREP_WALK_TOPOLOGY, face + 1)) {
        Gco_data *g = block->gco_data;
        Gco_face *f = face_of(g, face);
        if (!f) continue;
        const int s = f->surfid;
        const int stype = type_of(g, s);
        if (srev_with_conic(g, s) || stype == GCO_SPHERE) {
            // The split appends records and reports the new end through count. Taking the larger
            // value keeps the block from shrinking, and the array and the face are fetched again
            // because the split may have moved them.
            int count = block->num_ents;
            report_face_step(split_face_edges_at_poles(face, block, &count) != 0 ? -1 : 0, face, failures);
            block->num_ents = std::max(block->num_ents, count);
            g = block->gco_data;
            f = face_of(g, face);
            if (!f) continue;
        } else if (stype == GCO_PSURFACE) {
            report_face_step(rescale_flat_psurface(g, face, s), face, failures);
            if (type_of(g, s) == GCO_PSURFACE)
                report_face_step(remove_excess_psurface_knots(static_cast<Gco_psurface *>(g[s].entity), tp), face,
                                 failures);
            f = face_of(g, face);
            if (!f) continue;
        }
        bool rebuild = rebuild_all;
        // Off planes, one rational uv curve or one of degree above 8 is enough to rebuild them:
        // degree 8 is kept, degree 9 is not.
        const int slots = slot_total(f);
        if (stype != GCO_PLANE && f->ndom > 0 && f->edgecurve)
            for (int k = 0; k < slots; ++k)
                if (f->edgecurve[k] && (f->edgecurve[k]->rational || f->edgecurve[k]->degree > 8)) rebuild = true;
        if (f->ndom > 0) {
            if (rebuild) free_face_uv_curves(f);
            bool missing = !f->edgecurve || !f->edgecurve[0];
            for (int k = 0; !missing && k < slots; ++k)
                if (!f->edgecurve[k]) missing = true;
            // A single absent curve is enough to regenerate the edge data. A face that cannot get
            // them is dropped, since the alignment and seam steps below work on these curves.
            if (missing && regenerate_face_edge_data(g, face, edge_data_tol(), 0) != 0) {
                remove_face(g, face, failures, "Error - face %d is not fully defined\n");
                continue;
            }
        }
        f = face_of(g, face);
        if (!f) continue;
        align_face_uv_periods(f, g);
        if (g[face].he_id >= 0) {
            close_face_uv_loops(g, face);
            report_face_step(fix_face_periodic_seam_tol(g, face, tp), face, failures);
        }
        // Trimming changes the surface itself, so it is allowed only where no other face would see
        // the change. A failed trim is reported but not counted.
        const bool alone = users && s >= 0 && s < nusers && users.get()[s] == 1;
        if (alone && wo.trim_face_surfs && trim_face_surface_to_domain(g, face) != 0)
            print_progress_error("Error in trimming surface for face extents on face %s%d\n", source_id_label,
                                 g[face].he_id);
        // The type is read again instead of using stype, because the steps above may have replaced
        // the surface.
        if (type_of(g, s) == GCO_PSURFACE && static_cast<Gco_psurface *>(g[s].entity)->rational)
            rebuild_rational_revolution(g, face, s, failures);
        if (g[face].he_id >= 0 && type_of(g, s) == GCO_PSURFACE) {
            Gco_psurface *ps = static_cast<Gco_psurface *>(g[s].entity);
            // The call receives the pointer by address and may replace the surface, so the record
            // is updated before the result is looked at.
            const int r = split_rational_psurface(&ps);
            g[s].entity = ps;
            if (r != 0)
                print_progress_error("Error in rational surface split processing on face %s%d\n", source_id_label,
                                     g[face].he_id);
        }
    }
    // Pass B.
    for (int face = next_prep_record(block, PREP_WALK_TOPOLOGY, 0); face < block->num_ents;
         face = next_prep_record(block, PREP_WALK_TOPOLOGY, face + 1)) {
        Gco_data *g = block->gco_data;
        if (!face_of(g, face)) continue;
        g[face].header->usage = 'n';
        if (convert_analytic_face(g, face) != 0) remove_face(g, face, failures, nullptr);
    }
    // Pass C.
    for (int solid = next_prep_record(block, PREP_WALK_TOPOLOGY, 0); solid < block->num_ents;
         solid = next_prep_record(block, PREP_WALK_TOPOLOGY, solid + 1)) {
        Gco_data *g = block->gco_data;
        if (!is_solid_type(type_of(g, solid))) continue;
        // An open solid goes out as a skin of its faces whatever the Brep
        // setting: its faces are never written on their own as well.
        if (entmask[MASK_BREP] == 1 || type_of(g, solid) == GCO_OPEN_SOLID)
            for (int face : solid_faces(g, solid))
                if (face_of(g, face)) g[face].header->usage = 'g';
        // Reserves 20 records for each id the solid spans, counting at least 10, plus 100: a solid
        // at 50 whose last entity is 80 asks for 700. A solid without that room is passed over.
        if (!ensure_room(block, 20 * std::max(last_solid_entity_index(g, solid) - solid, 10) + 100)) continue;
        g = block->gco_data;
        int pass = 0, count = block->num_ents;
        const int r = split_closed_surface_faces(g, solid, &pass, &count, draw_lines_in_force() ? 1 : 0);
        block->num_ents = std::max(block->num_ents, count);
        if (r != 0) {
            ++*failures;
            g[solid].he_id = -1;
            print_progress_error("Error - solid %d is not acceptably defined\n", solid);
        }
    }
    // Pass D.
    for (int face = next_prep_record(block, PREP_WALK_TOPOLOGY, 0); face < block->num_ents;
         face = next_prep_record(block, PREP_WALK_TOPOLOGY, face + 1)) {
        Gco_face *f = face_of(block->gco_data, face);
        if (!f) continue;
        // Each loop may need new records, so room is reserved by their number: a face with 2 loops
        // asks for 9.
        if (!ensure_room(block, 3 * f->ndom + 3)) continue;
        int next = block->num_ents;
        const int r = split_single_edge_domains(block->gco_data, face, &next);
        block->num_ents = std::max(block->num_ents, next);
        if (r != 0) remove_face(block->gco_data, face, failures, "Error - face %d is not acceptably defined\n");
    }
    return 0;
}

// ---- step 4 ---------------------------------------------------------------------------------------
namespace {

double pcurve_range_start(const Gco_pcurve *c) { return c->trim ? c->extents[0] : c->knots[0]; }
// These curves store npoints + degree - 1 knots, so this index is the last one: a cubic with 4
// points has 6 knots and ends at index 5.
double pcurve_range_end(const Gco_pcurve *c) { return c->trim ? c->extents[1] : c->knots[c->npoints + c->degree - 2]; }

// The code-2 parameter pairs of a record that becomes a line, onto the line's parameters.
void remap_line_parameters(Gco_data *g, int id, Gco_pcurve *pc, Gco_string *line)
{
    Gco_attributes *a = g[id].attributes;
    if (!a) return;
    const double lo = pcurve_range_start(pc), hi = pcurve_range_end(pc);
    for (int i = 0; i < a->count; ++i) {
        Gco_attribute &at = a->records[i];
        if (at.code != 2 || at.value_type != 'd' || at.count < 4 || !at.values) continue;
        Gco_attr_value *v = at.values;
        // Each end of the pair is stored as two numbers that are added together.
        double s = v[0].d + v[1].d, e = v[2].d + v[3].d;
        // A pair that already runs from 0 to 1 covers the whole line and needs no change.
        if (std::fabs(s) < 1e-5 && std::fabs(e - 1.0) < 1e-5) continue;
        // A pair outside the curve's range, or a curve with an empty range, collapses to zero
        // length. This also keeps the division below from meeting a zero range.
        if (e < lo || s > hi || !(hi > lo)) {
            e = s;
        } else {
            // Clips the pair to the range and scales it to 0..1: on a curve from 2 to 6, the pair
            // 3 to 8 becomes 0.25 and 1.
            s = (std::max(s, lo) - lo) / (hi - lo);
            e = (std::min(e, hi) - lo) / (hi - lo);
            // The line need not run at the same speed as the curve, so both ends are evaluated and
            // projected onto it. Unless both projections succeed, the scaled fractions stand.
            double ends[2] = {s, e}, pt[6];
            if (eval_pcurve_points(pc, 2, ends, 1, pt) == 0) {
                double foot[3], p0 = 0.0, p1 = 0.0, dist = 0.0;
                if (project_point_to_string_ext(line, pt, foot, &p0, &dist) == 0 &&
                    project_point_to_string_ext(line, pt + 3, foot, &p1, &dist) == 0) {
                    s = p0;
                    e = p1;
                }
            }
        }
        // The first number of each end is zeroed so that the sum of the two is the new parameter.
        v[0].d = 0.0;
        v[1].d = s;
        v[2].d = 0.0;
        v[3].d = e;
    }
}

// Excess knots of a NURBS pcurve: a run longer than the degree loses knots
// and control points.
void remove_excess_pcurve_knots(Gco_pcurve *c)
{
    const int d = c->degree;
    int m = c->npoints + d - 1;
    // Knots closer than 1e-7 of the whole knot span count as equal.
    const double g = 1e-7 * (c->knots[m - 1] - c->knots[0]);
    int run = 1;
    for (int i = 1; i < m;) {
        if (c->knots[i] - c->knots[i - 1] < g) ++run;
        else run = 1;
        if (run > d && c->npoints > d + 1) {
            // Drops one knot of the run and the control point at the run's first index. For degree
            // 3 with i = 5 and a run of 4, the knots from 6 on slide down and point 2 goes. i
            // stays, because the next knot now lies there. At least degree + 1 points remain.
            const int drop = i - run + 1;
            std::memmove(c->knots + i, c->knots + i + 1, sizeof(double) * (m - i - 1));
            std::memmove(c->points + 4 * drop, c->points + 4 * (drop + 1), sizeof(double) * 4 * (c->npoints - drop - 1));
            --c->npoints;
            --m;
            --run;
            free_pcurve_segment_data(&c->segment_data);
            continue;
        }
        ++i;
    }
}

// A curve of degree 1 becomes a line if it is straight, otherwise it gets chord-length knots.
// Higher degrees may become arcs. What remains a pcurve of type 'n' then loses its excess knots.
void prepare_pcurve(Gco_data *g, int id, bool arcs)
{
    Gco_pcurve *pc = static_cast<Gco_pcurve *>(g[id].entity);
    if (!pc->points || !pc->knots || pc->npoints < 2 || pc->degree < 1) return;
    const double D = model_dimension();
    if (pc->degree == 1) {
        Gco_string *line = nullptr;
        if (simplify_pcurve_to_line(pc, 0.01 * length_tol(), &line) == 0 && line) {
            // The remapping evaluates the old curve, so it must come before the curve is freed.
            if (draw_lines_in_force()) remap_line_parameters(g, id, pc, line);
            free_pcurve(&pc);
            g[id].entity = line;
            g[id].header->entity_type = GCO_STRING;
            return;
        }
        const int n = pc->npoints;
        std::vector<double> cum(static_cast<size_t>(n), 0.0);
        for (int b = 1; b < n; ++b) {
            const double *p = pc->points + 4 * (b - 1), *q = pc->points + 4 * b;
            cum[b] = cum[b - 1] + std::sqrt((q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) +
                                            (q[2] - p[2]) * (q[2] - p[2]));
        }
        // A polygon without length keeps its knots: the chord rule would divide by 0.
        if (cum[n - 1] > 0.0) {
            // At degree 1 there is one knot per point. The end knots stay and the inner ones
            // follow the distance travelled: lengths 0, 1 and 4 on knots from 0 to 1 put the
            // middle knot at 0.25.
            const double k0 = pc->knots[0], k1 = pc->knots[n - 1];
            for (int b = 1; b <= n - 2; ++b) pc->knots[b] = k0 + cum[b] / cum[n - 1] * (k1 - k0);
            free_pcurve_segment_data(&pc->segment_data);
        }
    } else if (arcs && g[id].header->realm == 'm') {
        double tol = catia_write_options.pcurve_to_arc;
        // The negated test also replaces a value that is not a number.
        if (!(tol > 0.0)) tol = 0.0001;
        tol /= unit();
        Gco_conic *arc = nullptr;
        if (simplify_pcurve_to_arc(pc, tol, &arc) == 0 && arc) {
            const double r = arc->hmajor;
            // Radii that are tiny or huge for the model are refused: with a size of 10000, only
            // those between 0.05 and 100000 are taken. A refused arc is freed and the pcurve is
            // kept.
            const bool take = r > 5e-6 * D && r < 10.0 * D;
            if (catia_write_options.debug_level == 21)
                print_progress_debug(take ? "<FEAT> : Changing Pcurve Gco id %d to arc Radius = %f\n"
                                          : "<FEAT> : NOT Changing Pcurve Gco id %d to arc Radius = %f\n",
                                     id, r);
            if (take) {
                free_pcurve(&pc);
                g[id].entity = arc;
                g[id].header->entity_type = GCO_CONIC;
                return;
            }
            free_conic(&arc);
        }
    }
    if (pc->type == 'n') remove_excess_pcurve_knots(pc);
}

}  // namespace

int prep_curves_and_tolerances(GCO_block_struct *block, int *failures)
{
    // The environment variable turns arcs off by being set at all; its value is not looked at.
    const bool arcs = !draw_lines_in_force() && catia_write_env(CW_ENV_KS_DONT_CONVERT_PCURVES_TO_ARCS) == nullptr;
    const double lt = length_tol();
    for (int s = next_prep_record(block, PREP_WALK_TOPOLOGY, 0); s < block->num_ents;
         s = next_prep_record(block, PREP_WALK_TOPOLOGY, s + 1)) {
        Gco_data *g = block->gco_data;
        const int type = type_of(g, s);
        if (!(type == GCO_OPEN_SOLID || (type == GCO_BSOLID && entmask[MASK_BREP] == 1))) continue;
        if (remove_short_edges(g, s, lt) != 0) continue;
        // The brep is read only after short edges were removed, since that may have changed its
        // face lists.
        const Gco_brep *b = static_cast<const Gco_brep *>(g[s].entity);
        int total = 0;
        for (int k = 0; k < b->nshells; ++k) total += b->nfaces[k];
        // The face list changes while faces are repaired: work on a copy.
        int *ids = static_cast<int *>(std::malloc(sizeof(int) * std::max(total, 1)));
        // At least one element is requested, so null means that memory ran out and not that the
        // solid has no faces.
        if (!ids) {
            print_progress_error("Error in processing - insufficient memory\n");
            ++*failures;
            continue;
        }
        std::memcpy(ids, b->faceid, sizeof(int) * total);
        int sum = 0;
        for (int i = 0; i < total; ++i) {
            // Only a face with a single loop of exactly two edges is tested for being thin. It is
            // looked up afresh each time, as an earlier removal may have dropped it.
            Gco_face *f = face_of(g, ids[i]);
            if (f && f->ndom == 1 && f->nedges[0] == 2) sum += remove_thin_face(g, s, ids[i], lt);
        }
        std::free(ids);
        if (sum != 0) {
            print_progress_error("Error processing edge and face tolerance for solid %d\n", s);
            ++*failures;
        }
        // A solid whose faces have all gone was smaller than the tolerance. It is dropped with a
        // warning and not counted as a failure.
        bool any = false;
        for (int face : solid_faces(g, s))
            if (face_of(g, face)) any = true;
        if (!any) {
            print_progress_warn("Warning Tiny Solid %d removed\n", s);
            g[s].he_id = -1;
        }
    }
    Gco_data *g = block->gco_data;
    for (int v = next_prep_record(block, PREP_WALK_TOPOLOGY, 0); v < block->num_ents;
         v = next_prep_record(block, PREP_WALK_TOPOLOGY, v + 1)) {
        if (type_of(g, v) != GCO_VERTEX) continue;
        Gco_vertex *vx = static_cast<Gco_vertex *>(g[v].entity);
        if (vx->solid >= 0 && vx->solid < block->num_ents && g[vx->solid].he_id < 0) continue;
        // Negative ids at the end of the list are cut off, and one further inside blocks the
        // improvement: 5, 9, -1 becomes 5, 9 and is used, while 5, -1, 9 leaves the vertex where
        // it is.
        for (int i = 0; i < vx->ncurves; ++i)
            if (vx->edgelist[i] < 0) print_progress_error("Error: Vertex gco id %d has invalid edge pointer\n", v);
        while (vx->ncurves > 0 && vx->edgelist[vx->ncurves - 1] < 0) --vx->ncurves;
        // A negative id left inside the list would be followed as an edge.
        bool sound = true;
        for (int i = 0; i < vx->ncurves; ++i)
            if (vx->edgelist[i] < 0 || vx->edgelist[i] >= block->num_ents) sound = false;
        if (sound) improve_vertex_position(g, v, lt);
    }
    for (int id = next_prep_record(block, PREP_WALK_CURVES_SURFACES, 0); id < block->num_ents;
         id = next_prep_record(block, PREP_WALK_CURVES_SURFACES, id + 1))
        if (type_of(g, id) == GCO_PCURVE) prepare_pcurve(g, id, arcs);
    return 0;
}

// ---- steps 5, 7, 8 --------------------------------------------------------------------------------
namespace {

// The first of the variables that is set, or null.
const char *first_env(std::initializer_list<Catia_write_env> variables)
{
    // The first variable that is set decides, whatever its value: an earlier one set to OFF hides
    // a later one set to ON.
    for (Catia_write_env v : variables)
        if (const char *value = catia_write_env(v)) return value;
    return nullptr;
}

}  // namespace

int prep_solids_to_facets(GCO_block_struct *block, int *failures)
{
    const char *keep = first_env({CW_ENV_KSC_SOLID_FACE, CW_ENV_KSC_SOLID_FACES, CW_ENV_KS_SOLID_FACE, CW_ENV_KS_SOLID_FACES});
    const bool faces_stay = keep && std::strcmp(keep, "ON") == 0;
    const Catia_write_options &wo = catia_write_options;
    const double max_tol = wo.maxtol == MAXTOL_ON ? wo.maxtol_value : -1.0;
    for (int s = next_prep_record(block, PREP_WALK_TOPOLOGY, 0); s < block->num_ents;
         s = next_prep_record(block, PREP_WALK_TOPOLOGY, s + 1)) {
        Gco_data *g = block->gco_data;
        if (type_of(g, s) != GCO_BSOLID) continue;
        // The faces are listed before the conversion, which may replace the brep they are read
        // from.
        const std::vector<int> faces = solid_faces(g, s);
        if (brep_to_fsol(g, s, wo.soltol, max_tol) != 0) {
            ++*failures;
            continue;
        }
        // The faces are dropped so that they are not written beside the facetted solid, unless the
        // environment asks to keep them.
        if (!faces_stay)
            for (int face : faces)
                if (face >= 0 && face < block->num_ents) g[face].he_id = -1;
    }
    return 0;
}

int prep_planar_solids(GCO_block_struct *block, int *failures)
{
    const char *fix = first_env({CW_ENV_KSC_PLANAR_SOLID_FIX, CW_ENV_KSC_FIX_PLANAR_SOLID, CW_ENV_KS_PLANAR_SOLID_FIX,
                                CW_ENV_KS_FIX_PLANAR_SOLID});
    if (!fix || std::strcmp(fix, "ON") != 0) return 0;
    for (int s = next_prep_record(block, PREP_WALK_TOPOLOGY, 0); s < block->num_ents;
         s = next_prep_record(block, PREP_WALK_TOPOLOGY, s + 1)) {
        Gco_data *g = block->gco_data;
        if (type_of(g, s) != GCO_BSOLID) continue;
        const std::vector<int> faces = solid_faces(g, s);
        // A solid without faces does not count as planar. Faces already dropped are ignored, while
        // one live face on another kind of surface rules the solid out.
        bool planar = !faces.empty();
        for (int face : faces) {
            Gco_face *f = face_of(g, face);
            if (f && type_of(g, f->surfid) != GCO_PLANE) planar = false;
        }
        if (!planar) continue;
        if (brep_to_fsol(g, s, catia_write_options.soltol, -1.0) != 0) {
            ++*failures;
            continue;
        }
        // Here the faces are marked 'g' and stay live, unlike in prep_solids_to_facets, which
        // drops them.
        for (int face : faces)
            if (face_of(g, face)) g[face].header->usage = 'g';
    }
    return 0;
}

void fix_solide_catia(GCO_block_struct *block)
{
    const bool debug = catia_write_options.debug_level == 11;
    if (debug) print_progress_debug("DEBUG in fix_solide_catia\n");
    Gco_data *g = block->gco_data;
    for (int s = next_prep_record(block, PREP_WALK_TOPOLOGY, 0); s < block->num_ents;
         s = next_prep_record(block, PREP_WALK_TOPOLOGY, s + 1)) {
        if (type_of(g, s) != GCO_BSOLID) continue;
        Gco_brep *b = static_cast<Gco_brep *>(g[s].entity);
        if (debug) {
            print_progress_debug("DEBUG in fix_solide_catia gco id %d BREP\n", s);
            print_gco_brep(b);
        }
        // This index runs through the face list across all shells, while j counts within one
        // shell. Both stand still after a removal, because the next face has moved into the gap.
        int at = 0;
        for (int shell = 0; shell < b->nshells; ++shell) {
            for (int j = 0; j < b->nfaces[shell];) {
                const int face = b->faceid[at];
                Gco_face *f = face_of(g, face);
                if (f) g[face].header->usage = 'g';
                // Ids are signed (a reversed edge, a vertex loop), so they
                // are summed by size: ids that cancel still bound the face.
                long sum = 0;
                if (f)
                    for (int k = 0, n = slot_total(f); k < n; ++k) sum += std::labs(long(f->edgeptr[k]));
                if (f && sum == 0) {
                    if (debug) print_progress_debug("DEBUG in fix_solide_catia fixing gco face %d\n", face);
                    // The total is summed before the shell's count is lowered, as it sets how many
                    // ids must move: removing 7 from 4, 7, 9 moves one id and leaves 4, 9. Only
                    // the list entry goes; the face record stays.
                    int total = 0;
                    for (int k = 0; k < b->nshells; ++k) total += b->nfaces[k];
                    std::memmove(b->faceid + at, b->faceid + at + 1, sizeof(int) * (total - at - 1));
                    --b->nfaces[shell];
                    continue;
                }
                ++j;
                ++at;
            }
        }
    }
}

// The walk can also deliver pcurves, and without an index every record, so surface_to_psurface
// must return 0 for those it does not convert; any other result drops the record.
int prep_convert_surfaces(GCO_block_struct *block, int *failures)
{
    for (int id = next_prep_record(block, PREP_WALK_CURVES_SURFACES, 0); id < block->num_ents;
         id = next_prep_record(block, PREP_WALK_CURVES_SURFACES, id + 1)) {
        Gco_data *g = block->gco_data;
        if (!valid(g, id)) continue;
        if (surface_to_psurface(g, id, 1) != 0) {
            g[id].he_id = -1;
            ++*failures;
        }
    }
    return 0;
}

int prep_layers(GCO_block_struct *block)
{
    // The remapping takes no base layer as an argument, so an unusable one is replaced in the
    // global options for the length of the call and put back afterwards.
    int &base = translator_options.base_layer;
    const int saved = base;
    if (base > 254) {
        print_progress_warn("Warn: base_layer %d above 254 ignored\n", base);
        base = -1;
    }
    const int r = remap_layers_to_range(block->gco_data, block->num_ents, 0, 254);
    base = saved;
    return r;
}
