// The simplification driver of the simplify options: freeform face surfaces
// become surfaces of revolution, analytic surfaces, tabulated cylinders or
// planes, and, after the edges with too large a gap have been rebuilt on
// their faces' intersection, pcurve edge curves become lines and arcs. Every
// change and a summary are reported with "SIMP : " lines when asked for.
#include "brep/analysis.h"
#include "brep/face_edge.h"
#include "brep/face_edge_internal.h"
#include "brep/face_segments.h"
#include "gco/gco.h"
#include "runtime/options.h"
#include "runtime/progress.h"

#include <cstdarg>
#include <cstdio>
#include <unordered_map>
#include <vector>

namespace {

// Converts geometry records in place inside the Gco block, so faces and edges go on naming the
// same ids while the data behind those ids changes type. simplify_solids runs the face pass and
// then the edge pass. Both walk the faces of live solids, hand candidate records to the fitting
// routines and store a successful fit through replace_entity_data. One Simplify_counts travels by
// reference through both passes, and the summary lines and the return value are computed from it.
struct Simplify_counts {
    int psurfs_tried = 0, srevs_tried = 0, pcurves_tried = 0;
    int psurf_to[4] = {0, 0, 0, 0};   // cylinder, cone, sphere, torus
    int psurf_to_srev = 0, psurf_to_tcyl = 0, psurf_to_plane = 0;
    int srev_to[4] = {0, 0, 0, 0};
    int lines = 0, arcs = 0;
};

// Indexed by entity type minus GCO_CYLINDER, as are psurf_to and srev_to, so the order here must
// follow the type codes: GCO_CYLINDER + 2 gives "Sphere".
const char *const ANALYTIC_NAMES[4] = {"Cylinder", "Cone", "Sphere", "Torus"};

// The attribute lets the compiler check the arguments against the format string, as it does for
// printf.
void simp_info(const char *format, ...) __attribute__((format(printf, 1, 2)));
void simp_info(const char *format, ...)
{
    if (!translator_options.simplify_diags) return;
    char line[512];
    va_list ap;
    va_start(ap, format);
    // Longer text is cut to 511 characters and stays terminated.
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    // The finished text goes in as an argument, so a percent sign in it is not read as a format
    // again.
    print_progress_info("%s", line);
}

bool is_live_solid(const Gco_data &r)
{
    return r.he_id >= 0 && r.header && r.entity &&
           (r.header->entity_type == GCO_BSOLID || r.header->entity_type == GCO_OPEN_SOLID);
}

// Returns null for an id outside the block as well as for a record that is not a live face, so ids
// can be passed in unchecked.
Gco_face *live_face(Gco_data *gco_data, int count, int id)
{
    if (id < 0 || id >= count) return nullptr;
    Gco_data &r = gco_data[id];
    if (r.he_id < 0 || !r.header || !r.entity || r.header->entity_type != GCO_FACE) return nullptr;
    return static_cast<Gco_face *>(r.entity);
}

// The solid must already have passed is_live_solid, because its entity is cast here without a
// test.
template <typename Visit>
void for_each_solid_face(Gco_data *gco_data, int count, int solid, Visit visit)
{
    const Gco_brep *b = static_cast<const Gco_brep *>(gco_data[solid].entity);
    if (b->nshells <= 0 || !b->nfaces || !b->faceid) return;
    // faceid holds the faces of all shells back to back, so k runs on across shells: with nfaces
    // {2, 3} the second shell starts at k = 2.
    int k = 0;
    for (int s = 0; s < b->nshells; ++s)
        for (int j = 0; j < b->nfaces[s]; ++j) {
            // k advances for skipped faces too, otherwise the later ones would be read from the
            // wrong position.
            const int f = b->faceid[k++];
            if (live_face(gco_data, count, f)) visit(f);
        }
}

// Stores new data of the given type in the surface record, freeing the old.
void replace_entity_data(Gco_data *gco_data, int id, void *data, int type)
{
    // The old data is freed while the header still carries its old type. Pointers to it are dead
    // afterwards, and the record owns the new data, so callers must not free that.
    free_entity_data(gco_data, id);
    gco_data[id].entity = data;
    gco_data[id].header->entity_type = static_cast<signed char>(type);
}

// Every live face on a converted surface keeps its orientation and gets
// uv curves on the new surface, not only the face that led to it.
void update_faces_on_surface(Gco_data *gco_data, const std::vector<int> &faces, int sense)
{
    for (int f : faces) {
        // reverse_face gets the address of the record's own entity pointer, so a change it makes
        // to that pointer lands in the record.
        Gco_face **face = reinterpret_cast<Gco_face **>(&gco_data[f].entity);
        // Noted before the reversal; a face that had no uv curves gets none here.
        const bool had_uv = (*face)->edgecurve && (*face)->edgecurve[0];
        if (sense < 0) reverse_face(face);
        if (had_uv && generate_face_edge_data(gco_data, f) != 0)
            print_progress_error("ERROR : Failure to create uv edges for simplified face %d \n", f);
    }
}

// 1 changed, 0 not. sense gets the orientation the new surface needs.
int simplify_surface(Gco_data *gco_data, int surface, int mode, double tol, Simplify_counts &c, int *sense)
{
    *sense = 1;
    Gco_data &r = gco_data[surface];
    const int type = r.header->entity_type;
    if (type == GCO_PSURFACE) {
        // Counts attempts rather than surfaces: an unconvertible surface shared by three faces
        // adds 3.
        ++c.psurfs_tried;
        Gco_psurface *ps = static_cast<Gco_psurface *>(r.entity);
        Gco_srevolution *srev = nullptr;
        // The surface of revolution is the step towards an analytic surface in mode 1 and the
        // final form in modes 2 and 3.
        if (simplify_psurface_to_srev(ps, &srev, tol) == 0 && srev) {
            void *analytic = nullptr;
            int analytic_type = 0;
            // A zero return is not enough; the type must also be positive before it is used as an
            // index.
            if (mode == 1 && simplify_srev_to_analytic(srev, tol, &analytic, &analytic_type, sense) == 0 &&
                analytic_type > 0) {
                replace_entity_data(gco_data, surface, analytic, analytic_type);
                // The record now holds the analytic surface, so the intermediate one is released
                // here.
                free_srevolution(&srev);
                simp_info("SIMP : Psurf entity %d changed to surface type %s\n", surface,
                          ANALYTIC_NAMES[analytic_type - GCO_CYLINDER]);
                ++c.psurf_to[analytic_type - GCO_CYLINDER];
                return 1;
            }
            *sense = 1;
            // The record takes over srev, which is why this path does not free it. In mode 1 a
            // later face on this surface finds a GCO_SREVOLUTION and tries the analytic step
            // again.
            replace_entity_data(gco_data, surface, srev, GCO_SREVOLUTION);
            simp_info("SIMP : Psurf entity %d changed to srev\n", surface);
            ++c.psurf_to_srev;
            return 1;
        }
        Gco_tcylinder *tcyl = nullptr;
        // Reached only when no surface of revolution was found, and tried in mode 2 alone.
        if (mode == 2 && simplify_psurface_to_tcylinder(ps, &tcyl, tol) == 0 && tcyl) {
            Gco_plane *plane = nullptr;
            if (simplify_tcylinder_to_plane(tcyl, &plane) == 0 && plane) {
                replace_entity_data(gco_data, surface, plane, GCO_PLANE);
                // The plane replaced the surface, so the tabulated cylinder it was derived from is
                // freed; in the other branch the record keeps it.
                free_tcylinder(&tcyl);
                simp_info("SIMP : Psurf entity %d changed to surface type plane\n", surface);
                ++c.psurf_to_plane;
            } else {
                replace_entity_data(gco_data, surface, tcyl, GCO_TCYLINDER);
                simp_info("SIMP : Psurf entity %d changed to surface type Tcyl\n", surface);
                ++c.psurf_to_tcyl;
            }
            return 1;
        }
        return 0;
    }
    if (type == GCO_SREVOLUTION && mode == 1) {
        ++c.srevs_tried;
        void *analytic = nullptr;
        int analytic_type = 0;
        if (simplify_srev_to_analytic(static_cast<Gco_srevolution *>(r.entity), tol, &analytic, &analytic_type,
                                      sense) == 0 &&
            analytic_type > 0) {
            replace_entity_data(gco_data, surface, analytic, analytic_type);
            simp_info("SIMP : Srev entity %d changed to surface type %s\n", surface,
                      ANALYTIC_NAMES[analytic_type - GCO_CYLINDER]);
            ++c.srev_to[analytic_type - GCO_CYLINDER];
            return 1;
        }
        *sense = 1;
    }
    return 0;
}

void simplify_faces(Gco_data *gco_data, int count, int mode, double tol, Simplify_counts &c)
{
    // The faces of every surface, found in one pass over the block.
    std::unordered_map<int, std::vector<int>> faces_on;
    // Covers the whole block, so a live face listed in no solid is also updated when its surface
    // changes.
    for (int i = 0; i < count; ++i)
        if (Gco_face *f = live_face(gco_data, count, i)) faces_on[f->surfid].push_back(i);
    // Every face tries its surface and counts, also when an earlier face
    // met it and left it as it was; the faces of a converted surface were
    // all updated with it.
    for (int i = 0; i < count; ++i) {
        if (!is_live_solid(gco_data[i])) continue;
        for_each_solid_face(gco_data, count, i, [&](int f) {
            const int surface = live_face(gco_data, count, f)->surfid;
            // Guards simplify_surface, which reads the header and entity without testing them.
            if (surface < 0 || surface >= count || !gco_data[surface].header || !gco_data[surface].entity) return;
            int sense = 1;
            if (simplify_surface(gco_data, surface, mode, tol, c, &sense))
                update_faces_on_surface(gco_data, faces_on[surface], sense);
        });
    }
}

void simplify_edges(Gco_data *gco_data, int count, double tol, Simplify_counts &c)
{
    const double units = translator_options.units > 0.0 ? translator_options.units : 1.0;
    for (int i = 0; i < count; ++i) {
        if (!is_live_solid(gco_data[i])) continue;
        clear_solid_tolerance_attributes(gco_data, i);
        // The edges are held to a tenth of the curve tolerance: tol 0.01 gives t = 0.001.
        const double t = 0.1 * tol;
        // A failure ends the edge pass for all remaining solids; conversions already made stay and
        // are still summarised.
        if (check_viewer_tols(gco_data, i, t, t, t) != 0) return;
        // Must come before the walk below, so that lines and arcs are fitted to the curves as the
        // rebuild leaves them.
        improve_solid_edge_tolerances(gco_data, i, t, 0);
        for_each_solid_face(gco_data, count, i, [&](int f) {
            Gco_face *face = live_face(gco_data, count, f);
            const int total = face->edgeptr ? face_edge::total_slots(face) : 0;
            for (int s = 0; s < total; ++s) {
                const int id = face->edgeptr[s];
                if (id <= 0 || id >= count || !gco_data[id].header || !gco_data[id].entity ||
                    gco_data[id].header->entity_type != GCO_EDGE)
                    continue;
                const Gco_edge *e = static_cast<const Gco_edge *>(gco_data[id].entity);
                const int curve = e->curvid;
                // An edge shared by two faces is met from both, but only its first listed face
                // handles it, so its curve is not tried twice through the same edge.
                if (e->faceid[0] != f || curve < 0 || curve >= count || !gco_data[curve].header ||
                    !gco_data[curve].entity || gco_data[curve].header->entity_type != GCO_PCURVE)
                    continue;
                ++c.pcurves_tried;
                Gco_pcurve *pc = static_cast<Gco_pcurve *>(gco_data[curve].entity);
                Gco_string *line = nullptr;
                Gco_conic *arc = nullptr;
                // The line is tried first; the arc fit runs only when it fails.
                if (simplify_pcurve_to_line(pc, tol, &line) == 0 && line) {
                    replace_entity_data(gco_data, curve, line, GCO_STRING);
                    simp_info("SIMP : Pcurve entity %d changed to string\n", curve);
                    ++c.lines;
                } else if (simplify_pcurve_to_arc(pc, tol, &arc) == 0 && arc) {
                    // A huge radius is a nearly straight curve that only
                    // passed the arc test by its tolerance.
                    if (arc->hmajor < 100000.0 / units) {
                        replace_entity_data(gco_data, curve, arc, GCO_CONIC);
                        simp_info("SIMP : Pcurve entity %d changed to arc\n", curve);
                        ++c.arcs;
                    } else {
                        // The rejected arc was never stored, so it is freed here; the pcurve stays
                        // and counts only as tried.
                        free_conic(&arc);
                    }
                }
            }
        });
    }
}

} // namespace

// Returns the number of conversions made, whether or not diagnostics are on. Null or empty input
// gives 0 and no summary.
int simplify_solids(Gco_data *gco_data, int count, double surface_tolerance, double curve_tolerance)
{
    if (!gco_data || count <= 0) return 0;
    const int mode = translator_options.simplify_faces;
    Simplify_counts c;
    // Any other mode value skips the face pass, while the edge pass depends on its own option.
    if (mode >= 1 && mode <= 3) simplify_faces(gco_data, count, mode, surface_tolerance, c);
    if (translator_options.simplify_edges) simplify_edges(gco_data, count, curve_tolerance, c);

    simp_info("SIMP : Summary :-\n");
    const int p = c.psurf_to[0] + c.psurf_to[1] + c.psurf_to[2] + c.psurf_to[3] + c.psurf_to_srev + c.psurf_to_tcyl +
                  c.psurf_to_plane;
    if (p > 0) simp_info("SIMP : %d Psurfs out of %d simplified ....\n", p, c.psurfs_tried);
    // Stays 0 outside mode 1, the only mode in which surfaces of revolution are tried.
    int r = 0;
    if (mode == 1) {
        if (p > 0)
            simp_info("SIMP : .... to %d Srevs, %d Cylinders, %d Cones, %d Spheres and %d Tori\n", c.psurf_to_srev,
                      c.psurf_to[0], c.psurf_to[1], c.psurf_to[2], c.psurf_to[3]);
        r = c.srev_to[0] + c.srev_to[1] + c.srev_to[2] + c.srev_to[3];
        if (r > 0) {
            simp_info("SIMP : %d Srevs out of %d simplified to ....\n", r, c.srevs_tried);
            simp_info("SIMP : .... to %d Cylinders, %d Cones, %d Spheres and %d Tori\n", c.srev_to[0], c.srev_to[1],
                      c.srev_to[2], c.srev_to[3]);
        }
    } else if (p > 0) {
        simp_info("SIMP : .... to %d Srevs, %d Tcyls and %d Planes\n", c.psurf_to_srev, c.psurf_to_tcyl,
                  c.psurf_to_plane);
    }
    if (c.lines + c.arcs > 0) {
        simp_info("SIMP : %d Pcurves out of %d simplified ....\n", c.lines + c.arcs, c.pcurves_tried);
        simp_info("SIMP : .... to %d Lines and %d Arcs\n", c.lines, c.arcs);
    }
    // Adds up conversions, not distinct records: a surface that went to srev and later to a
    // cylinder would count in both p and r.
    const int n = p + r + c.lines + c.arcs;
    if (n > 0) simp_info("SIMP : %d Entities successfully simplified \n", n);
    return n;
}
