// Surface-check points of the faces the CATIA V4 reader builds: a face is
// facetted, a sample of its facets is taken, and the centre of each sampled
// facet, put onto the face's surface, is stored on the face as a FACET_POINT
// attribute with its surface parameters; the points may also go to the
// surface-check file. The post-read report and the face splitting read these
// attributes back.
#include "catia4/read/cat_faces.h"
#include "catia4/read/cat_read_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "brep/conversion_services.h"
#include "brep/facet.h"
#include "brep/seam_split.h"
#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_faces_internal.h"
#include "gco/attributes.h"
#include "gco/vector.h"
#include "geometry/surface_query.h"
#include "platform/platform.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/text_file.h"

using cat_faces::mm;
using cat_faces::slot_as;

namespace {

constexpr double SMALLEST_FACET_TOL = 1e-5;
constexpr int TAG_SIZE = 256;

std::FILE *&surf_check_file = cat_read_state.solids.surf_check_file;

bool debug_on()
{
    return cat_read_state.env.surf_debug.set;
}

// The run's facet tolerance, fixed at the first call: KSL_SURF_FACET_TOL
// when it is usable, else 0.01 mm in model units.
void fix_facet_tolerance()
{
    if (facet_tolerance < SMALLEST_FACET_TOL) {
        // The tolerance nobody set is shown as 0.
        print_progress_info("<INFO> - facet tol %f too small, using default '0.01/units'\n",
                            facet_tolerance > 0.0 ? facet_tolerance : 0.0);
        facet_tolerance = -1.0;
    }
    if (facet_tolerance > 0.0) return;
    const char *given = cat_read_state.env.surf_facet_tol.get();
    if (given) {
        const double value = std::atof(given);
        if (value < SMALLEST_FACET_TOL) {
            facet_tolerance = mm(0.01);
            print_progress_info("<INFO> - Error - facet tol supplied %f too small, using default '0.01/units' = %f\n",
                                value, facet_tolerance);
        } else {
            facet_tolerance = value;
        }
    } else {
        facet_tolerance = mm(0.01);
    }
    print_progress_info("<SURF_CHCK> - Facetting tol set to '%f'\n", facet_tolerance);
    print_progress_info("<SURF_CHCK>      - can be set with command-line arg 'facet_tol'\n");
    print_progress_info("<SURF_CHCK>      -   or, env variable 'KSL_SURF_FACET_TOL'\n");
}

// The slots a face reaches (its body, surface, edges, curves, vertices):
// the facetting works on a block that covers them all.
int face_reach(Gco_data *gco_data, int face_id)
{
    int top = face_id;
    const Gco_face *face = static_cast<const Gco_face *>(gco_data[face_id].entity);
    top = std::max({top, face->solid, face->surfid});
    int total = 0;
    for (int l = 0; l < face->ndom; ++l) total += face->nedges[l];
    for (int k = 0; k < total; ++k) {
        const int e = face->edgeptr[k];
        top = std::max(top, e);
        const Gco_edge *edge = slot_as<Gco_edge>(gco_data, e, GCO_EDGE);
        if (!edge) continue;
        top = std::max({top, edge->curvid, edge->vertid[0], edge->vertid[1]});
    }
    return top + 1;
}

}  // namespace

void close_surf_check_file(void)
{
    if (surf_check_file) place_side_output("Surface check file", surf_check_file);
    surf_check_file = nullptr;
}

void reset_cat_face_state(void)
{
    close_surf_check_file();
    item_start = 0;
    clear_face_geom_lays();
}

int check_face_facet_points(int model, Gco_data *gco_data, int face_id, Ogl_fsurf *facets)
{
    (void)model;
    const bool debug = debug_on();
    Gco_face *face = slot_as<Gco_face>(gco_data, face_id, GCO_FACE);
    if (!face) return -1;
    if (debug) {
        double box[4] = {0.0, 0.0, 0.0, 0.0};
        face_uv_extents(face, box);
        print_progress_info("UV extents from gco = %f %f %f %f\n", box[0], box[2], box[1], box[3]);
    }
    const int F = facets->ngroups;
    int n = F;
    if (const char *limit = cat_read_state.env.max_facets.get()) {
        // A limit of 0 or below counts as no limit.
        const int value = std::atoi(limit);
        if (value > 0) n = std::min(F, value);
    }
    std::vector<int> corners, samples;
    try {
        corners.resize(3 * static_cast<size_t>(n));
        samples.resize(static_cast<size_t>(n));
    } catch (...) {
        print_progress_error("<MALLOC ERR> - facet point processing failed\n");
        return -1;
    }
    if (debug) print_progress_info("No. of facets = %d\n", n);
    int result = 0;
    for (int j = 0; j < n; ++j) {
        const int d = static_cast<int>(static_cast<long long>(j) * F / n);
        samples[j] = d;
        const Ogl_facet_group &g = facets->groups[d];
        // The loop list starts with its length; its entries 1-3 are the corners.
        if (g.nloops < 1 || !g.loops || g.loops[0] < 3) continue;
        double C[3] = {0.0, 0.0, 0.0};
        bool inside = true;
        for (int c = 0; c < 3; ++c) {
            const int p = g.loops[1 + c];
            corners[3 * j + c] = p;
            if (p < 0 || p >= facets->npoints) inside = false;
        }
        if (!inside) continue;
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) C[k] += facets->points[3 * corners[3 * j + c] + k] / 3.0;
        if (debug) {
            print_progress_info("Facet id '%d'\n", d);
            print_progress_info("   Pt ids '%d %d %d'\n", corners[3 * j], corners[3 * j + 1], corners[3 * j + 2]);
            print_progress_info("<SURF_CHCK> - Median Facet Pt = %f %f %f\n", C[0], C[1], C[2]);
        }
        double out[9] = {}, uv[2] = {0.0, 0.0};
        result = project_point_to_surface(C, gco_data, face->surfid, 1e-4, 0, 0, out, uv);
        // A centre that cannot be put onto the surface has no parameters to
        // store.
        if (result != 0) {
            result = -1;
            continue;
        }
        double dist = 0.0;
        vec3_distance(C, out, &dist);
        if (debug) {
            print_progress_info("<SURF_CHCK> - Dist from gco = %f\n", dist);
            print_progress_info("<SURF_CHCK> - Pt on surf from gco = %f %f %f\n", out[0], out[1], out[2]);
            print_progress_info("<SURF_CHCK> - UV on surf from gco = %f %f\n", uv[0], uv[1]);
        }
        if (dist > 1e-6)
            for (int k = 0; k < 3; ++k) C[k] = out[k];
        add_facet_point_attribute(gco_data, face_id, C, uv);
        if (surf_check_file) std::fprintf(surf_check_file, "%g %g %g\n", C[0], C[1], C[2]);
    }
    return result;
}

int surf_check_face(int model, Gco_data *gco_data, int face_id)
{
    fix_facet_tolerance();
    Gco_face *face = slot_as<Gco_face>(gco_data, face_id, GCO_FACE);
    if (!face) return 0;
    Ogl_fsurf facets{};
    if (debug_on())
        print_progress_info("<SURF_CHCK> - solid %d face gco_id %d miptr %d\n", face->solid, face_id,
                            gco_data[face_id].he_id);
    const int reach = face_reach(gco_data, face_id);
    GCO_block_struct block{gco_data, reach, reach, 1};
    if (facet_face(&block, face_id, &facets) != 0)
        print_progress_info("<SURF_CHCK> - Error in processing face %d of solid %d\n", face_id, face->solid);
    bool &refused = cat_read_state.solids.surf_check_refused;
    if (!surf_check_file && !refused && translator_options.surf_check_file && translator_options.surf_check_file[0]) {
        surf_check_file = open_side_output("Surface check file", translator_options.surf_check_file, 0);
        refused = !surf_check_file;
    }
    int result = 0;
    if (facets.ngroups > 0) {
        if (surf_check_file) {
            char tag[TAG_SIZE];
            if (copy_tag_attribute(gco_data, face_id, tag, sizeof tag) != 0) std::snprintf(tag, sizeof tag, "%s", "No *FACE ident");
            std::fprintf(surf_check_file, "%s\n", tag);
        }
        if (debug_on())
            print_progress_info("<SURF_CHCK> - face %d fsol points total %d   facets total %d\n", 0, facets.npoints,
                                facets.ngroups);
        result = check_face_facet_points(model, gco_data, face_id, &facets);
    }
    free_ogl_facets(&facets);
    return result;
}
