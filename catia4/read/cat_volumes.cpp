// A CATIA V4 volume (a standalone volume element or a body of a SOLIDE)
// read into one GCO B-rep solid: every face through the face reader, the
// faces' edges made shared and the shells consistent, the stored domain
// table compared and the solid turned outwards; closed (type 26) when all
// of that holds, open (type 27) otherwise. When a volume cannot be read its
// faces can be read one by one as one-face bodies instead.
//
// The boundary list and the shell table come from the file: the table must
// list exactly the faces of the boundary, and a volume whose table does not
// add up fails with its message before any face is read. Every record the
// volume wrote is emptied again on failure and the map entries of its
// elements go back to "not read", found through the records themselves so
// that a failure costs only the volume's own records.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <unordered_set>
#include <vector>

#include "brep/solid_checks.h"
#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_read_state.h"
#include "catia4/read/cat_elements.h"
#include "catia4/read/cat_exact_internal.h"
#include "catia4/read/cat_exact_solids.h"
#include "catia4/read/cat_faces.h"
#include "catia4/read/cat_model.h"
#include "gco/attributes.h"
#include "gco/topology.h"
#include "platform/platform.h"
#include "runtime/options.h"
#include "runtime/progress.h"

using namespace cat_exact;

// Only entries that name the record itself: a curve made from an edge's uv
// curve carries its surface's GCO id as he_id, which is no element.
void reset_gco_ids(Gco_data *gco_data, int from, int to, int *gco_ids)
{
    for (int id = from; id < to; ++id) {
        const int element = gco_data[id].he_id;
        if (element > 0 && map_get(gco_ids, element) == id) map_set(gco_ids, element, -1);
    }
}

namespace {

struct Volume_switches {
    bool allow_solid_failure, allow_face_failure, original, check, eval;
};

Volume_switches read_volume_switches()
{
    const Cat_read_env &env = cat_read_state.env;
    return {env.allow_solide_failure.set, env.allow_face_failure.set, env.original_solid.set, env.check_solid.set,
            env.eval_solid.set};
}

struct Free_ints {
    void operator()(int *p) const { std::free(p); }
};

constexpr int IER_LOOPING_LIST = 1993;

// The elements of a boundary list in order; false after a walk error or
// when the list comes back to an element it named before.
bool boundary_elements(int model, int element, std::vector<int> *out, int *code)
{
    out->clear();
    std::unordered_set<int> seen;
    int current = 0;
    const int bound = boundary_walk_bound(element);
    for (int step = 0; step <= bound; ++step) {
        int next = 0, end = 0, ier = 0;
        next_boundary_entity(&model, &element, &current, &next, &end, &ier);
        if (ier != 0) {
            *code = ier;
            return false;
        }
        if (end != 0) break;
        if (!seen.insert(next).second) {
            *code = IER_LOOPING_LIST;
            return false;
        }
        out->push_back(next);
        current = next;
    }
    return true;
}

// Everything the volume wrote is given back; the result passes through.
int abandon_volume(Gco_data *gco_data, int *gco_ids, int first, int next, int result)
{
    reset_gco_ids(gco_data, first, next, gco_ids);
    empty_records(gco_data, gco_ids, first, next);
    return result;
}

// The colour index of the face at position k.
int face_colour_index(int k, int cv, int caller, const int *table, int ntable, int own)
{
    if (translator_options.face_colours != 1) return own;
    if (table) {
        if (k < ntable && table[k] != 0 && cv != 127) return table[k];
        if (cv == 127) return caller;
        return cv;
    }
    return cv > 0 ? cv : own;
}

// Orientation check after a domain difference or without a data array:
// the status it leaves (0 or the failure's).
int check_domains_and_orientation(int model, int volume, int nfaces, Gco_data *gco_data, int first,
                                  int *own_colour)
{
    int type = 0, stype = 0, lmat = 0, layer = 0, show = 0, colour = 0, colour_default = 0;
    const bool info = entity_info(model, volume, &type, &stype, &lmat, &layer, &show, &colour, &colour_default) == 0;
    if (info) *own_colour = colour;
    if (info && lmat > 0) {
        int capacity = lmat + (type == 7 ? nfaces : 0);
        double *xmat = static_cast<double *>(std::malloc(sizeof(double) * static_cast<size_t>(capacity)));
        if (xmat && util_dr_data(model, volume, lmat, &xmat, &capacity) == 0) {
            const int length = 8 * std::min(lmat, capacity);
            const int d = check_volume_domains(gco_data, first, reinterpret_cast<const unsigned char *>(xmat), length);
            std::free(xmat);
            if (d == 0) return 0;
            if (d == -2)
                print_progress_warn("Warning: VOLUME domain face count\n");
            else if (d == -1)
                print_progress_warn("Warning: VOLUME domain count\n");
            else
                print_progress_warn("Warning: VOLUME face normal direction gco id %d\n", d);
            return check_volume_orientation(gco_data, first) < 0 ? 3 : 0;
        }
        std::free(xmat);
    }
    return check_volume_orientation(gco_data, first) < 0 ? 4 : 0;
}

// The colour table of a volume's faces (cv the volume's own colour, or the
// caller's).
void read_face_colour_table(int model, int volume, int colour, int *cv, int *ntable,
                            std::unique_ptr<int, Free_ints> *table)
{
    int type = 0, stype = 0, lmat = 0, layer = 0, show = 0, cdef = 0;
    const bool info = entity_info(model, volume, &type, &stype, &lmat, &layer, &show, cv, &cdef) == 0;
    if (!info || *cv == 0 || (cdef && translator_options.cvm == 2)) *cv = colour;
    if (info && type == -2) {
        int *colours = nullptr, ier = 0;
        read_volume_face_colours(model, volume, ntable, &colours, &ier);
        if (ier == 0) table->reset(colours);
        else std::free(colours);
    }
}

// The shell table: faces per shell, the faces in boundary order and their
// senses, and each face's shell. It must hold exactly the boundary's count
// faces: false (after its message) when it does not.
bool read_shell_table(int model, int volume, int count, int *nshells, std::vector<int> &per_shell,
                      std::vector<int> &elements, std::vector<int> &senses, std::vector<int> &shell_of)
{
    int ier = 0;
    get_volume_shells(model, volume, nshells, per_shell.data(), elements.data(), senses.data(), &ier, count);
    long long total = 0;
    for (int s = 0; ier == 0 && s < *nshells; ++s) total += per_shell[s];
    if (ier != 0 || total != count) {
        print_progress_error("Error: volume %d shell table does not match its %d faces\n", volume, count);
        return false;
    }
    int at = 0;
    for (int s = 0; s < *nshells; ++s) {
        if (per_shell[s] < 1) print_progress_warn("Warn: volume %d shell %d has 0 faces removing shell\n", volume, s);
        for (int k = 0; k < per_shell[s]; ++k) shell_of[at++] = s;
    }
    return true;
}

// The face records from g0 up to next, made by reading one face, take its
// colour (index c) and, when the shell table gave one (sense not null), its
// sense (1 along the face, else against it).
void colour_face_records(int model, int face, int c, const int *sense, Gco_data *gco_data, int g0, int next)
{
    if (cat_debug_level == 4) print_progress_debug("DEBUG: Face %d has colour %d ", face, c);
    c = rgb_of(model, c);
    if (cat_debug_level == 4) print_progress_debug(" %d\n", c);
    for (int g = g0; g < next; ++g) {
        if (record_type(gco_data, g) != GCO_FACE || !gco_data[g].entity) continue;
        auto *gf = static_cast<Gco_face *>(gco_data[g].entity);
        if (sense) gf->dirn = *sense == 1 ? 1 : -1;
        add_colour_attribute(gco_data, g, 100, c);
        if (translator_options.face_colours == 1 && gf->surfid > 0 && gf->surfid < next && gco_data[gf->surfid].header)
            force_colour(gco_data, gf->surfid, c);
    }
}

// Shells: from the stored table, or by edge pairing and grouping; each
// shell's faces made consistent. The status: 0, or 1 (edges not paired) or
// 2 (faces not sorted into shells).
int group_shells(const Volume_switches &sw, int nshells, const std::vector<int> &per_shell, bool failed_face,
                 std::vector<int> &faces, Gco_data *gco_data, int next, int *gco_ids, std::vector<int> *shells)
{
    const int nfaces = static_cast<int>(faces.size());
    for (int s = 0; s < nshells; ++s)
        if (per_shell[s] > 0) shells->push_back(per_shell[s]);
    int status = 0;
    if ((sw.check || sw.original) && !failed_face) {
        int ns = 0, *counts = nullptr;
        if (pair_volume_edges(nfaces, faces.data(), gco_data, next, gco_ids) != 0) {
            shells->assign(1, nfaces);
            status = 1;
        } else if (sort_faces_into_shells(nfaces, faces.data(), gco_data, next, &ns, &counts) != 0) {
            shells->assign(1, nfaces);
            status = 2;
        } else {
            shells->assign(counts, counts + ns);
        }
        std::free(counts);
    } else if (sw.original) {
        shells->assign(1, nfaces);
    }
    if (!sw.original && (!sw.check || status != 0 || failed_face)) {
        int at = 0;
        for (int n : *shells) {
            if (at + n > nfaces) break;
            if (util_skin_sort(n, faces.data() + at, gco_data, next) != 0) status = 2;
            at += n;
        }
    }
    return status;
}

}  // namespace

int RD_volume_CATIA(int model, int volume, int *gco_ids, int colour, Gco_data *gco_data, int *num_ents)
{
    const Volume_switches sw = read_volume_switches();
    const Translator_options &o = translator_options;
    debug4("Debug: in RD_volume_CATIA()\n");
    const int first = *num_ents;
    int next = first + 1;
    const int room = exact_read_room(gco_data);
    if (first >= room) {
        print_progress_error("Error: no room in the block for volume %d\n", volume);
        return -1;
    }
    item_start = first;
    char ident[IDENT_SIZE];
    const bool ident_ok = element_ident(volume, ident);
    int opaque = 1, tstatus = 0;
    get_transparency_catia(model, volume, &opaque, &tstatus);
    const bool transparent = tstatus == 0 && !opaque;

    int cv = 0, ntable = 0;
    std::unique_ptr<int, Free_ints> table;
    if (o.face_colours == 1) read_face_colour_table(model, volume, colour, &cv, &ntable, &table);

    std::vector<int> boundary;
    int code = 0;
    if (!boundary_elements(model, volume, &boundary, &code)) {
        print_progress_error("Error: whilst processing volume %d, error %d\n", volume, code);
        return -1;
    }
    const int count = static_cast<int>(boundary.size());

    // The shell table: faces per shell, the faces in boundary order and
    // their senses. It must hold exactly the boundary's faces.
    std::vector<int> per_shell(static_cast<size_t>(count) + 1, 0), elements(static_cast<size_t>(count) + 1, 0),
        senses(static_cast<size_t>(count) + 1, 1), shell_of(static_cast<size_t>(count) + 1, -1);
    int nshells = 0;
    if (!sw.original && !read_shell_table(model, volume, count, &nshells, per_shell, elements, senses, shell_of))
        return -1;

    std::vector<int> faces;
    faces.reserve(static_cast<size_t>(count));
    double vsum[5] = {0.0, -1.0, 0.0, 0.0, 0.0};
    bool failed_face = false;
    int last_layer = -1;
    for (int k = 0; k < count; ++k) {
        const int face = (sw.check || sw.original) ? boundary[k] : elements[k];
        const int g0 = next;
        int type = 0, stype = 0, lmat = 0, layer = 0, show = 0, fcolour = 0, cdef = 0;
        if (entity_info(model, face, &type, &stype, &lmat, &layer, &show, &fcolour, &cdef) != 0) {
            print_progress_error("Error: Volume %d face %d processing failed \n", volume, face);
            return abandon_volume(gco_data, gco_ids, first, next, VOLUME_FACE_INFO_FAILED);
        }
        if (type != 6) {
            print_progress_error("Error: volume %d face %d is not face\n", volume, face);
            return abandon_volume(gco_data, gco_ids, first, next, VOLUME_NOT_A_FACE);
        }
        last_layer = layer;
        const int edges = std::max(count_face_edges(model, face), 0);
        if (static_cast<long long>(next) + face_slots_needed(edges, false) > room) {
            print_progress_error("Error: no room in the block for face %d of volume %d\n", face, volume);
            return abandon_volume(gco_data, gco_ids, first, next, -1);
        }
        const int r = RD_face_CATIA(model, face, lmat, layer, first, gco_ids, gco_data, &next, vsum);
        if (r < 0) {
            print_progress_error("Error: whilst reading face %d for volume %d\n", face, volume);
            // Out of memory is no failed face to leave out, even where face
            // failures are allowed: every pass stops on it, so the volume
            // goes with it rather than standing as a solid without faces.
            if (!sw.allow_face_failure || r == FACE_READ_NO_MEMORY)
                return abandon_volume(gco_data, gco_ids, first, next, r == FACE_READ_NO_MEMORY ? r : r - 100);
            map_set(gco_ids, face, -1);
            failed_face = true;
            if (!sw.original) {
                if (shell_of[k] >= 0) --per_shell[shell_of[k]];
                abandon_volume(gco_data, gco_ids, g0, next, 0);
                next = g0;
            } else {
                // The face's surface and curves stay; its edge records, which
                // lost their uv curves, must not stay as headers without data.
                for (int g = g0; g < next; ++g)
                    if (gco_data[g].header && !gco_data[g].entity) empty_records(gco_data, gco_ids, g, g + 1);
            }
        }
        const int f = map_get(gco_ids, face);
        if (f <= 0) continue;
        const int c = face_colour_index(k, cv, colour, table.get(), ntable, fcolour);
        colour_face_records(model, face, c, sw.original ? nullptr : &senses[k], gco_data, g0, next);
        faces.push_back(f);
    }
    const int nfaces = static_cast<int>(faces.size());
    debug4("Debug: in RD_volume_CATIA() after loop thro faces\n");

    std::vector<int> shells;
    int status = group_shells(sw, nshells, per_shell, failed_face, faces, gco_data, next, gco_ids, &shells);
    if (status != 0 && sw.allow_solid_failure) {
        print_progress_debug("DEBUG: KS_ALLOW_CATIA_SOLIDE_FAILURE set\n");
        return abandon_volume(gco_data, gco_ids, first, next, -1);
    }
    if (status == 0 && !failed_face) close_shared_face_surfaces(nfaces, faces.data(), gco_data);
    debug4("Debug: in RD_volume_CATIA() after util_vol_sort() \n");

    if (last_layer < 0) {
        int type = 0, stype = 0, lmat = 0, show = 0, vc = 0, cdef = 0;
        if (entity_info(model, volume, &type, &stype, &lmat, &last_layer, &show, &vc, &cdef) != 0) last_layer = 0;
    }
    gco_data[first].entity = create_bsolid(GCO_CREATE_BSOLID, 0, static_cast<int>(shells.size()), shells.data(),
                                           faces.data());
    debug4("Debug: in RD_volume_CATIA() after create_bsolid() \n");
    const int type = status == 0 && !failed_face ? GCO_BSOLID : GCO_OPEN_SOLID;
    gco_data[first].header = create_entity_header(600, type, last_layer, static_cast<int>('m'), static_cast<int>('y'),
                                                  static_cast<int>('y'), static_cast<int>('n'));
    gco_data[first].relations = nullptr;
    gco_data[first].attributes = nullptr;
    gco_data[first].tg_id = 0;
    map_set(gco_ids, volume, first);
    gco_data[first].he_id = volume;

    int solid_colour = colour;
    if (failed_face && status == 0) status = VOLUME_FACES_LEFT_OUT;
    if (status == 0 && !failed_face) {
        int own = 0;
        status = check_domains_and_orientation(model, volume, nfaces, gco_data, first, &own);
        if (own > 0) solid_colour = own;
        if (status != 0) {
            gco_data[first].header->entity_type = GCO_OPEN_SOLID;
            if (sw.allow_solid_failure) {
                print_progress_debug("DEBUG: KS_ALLOW_CATIA_SOLIDE_FAILURE set\n");
                return abandon_volume(gco_data, gco_ids, first, next, -1);
            }
        }
    }
    if (ident[0] && ident_ok && names_on()) add_tag_attribute(gco_data, first, ident);
    const int rgb = rgb_of(model, solid_colour);
    add_colour_attribute(gco_data, first, 100, rgb);
    for (int f : faces) {
        add_colour_attribute(gco_data, f, 100, rgb);
        if (transparent) add_material_attribute(gco_data, f, OPACITY_TRANSPARENT, OPACITY_TRANSPARENT, MATERIAL_OPACITY);
        if (o.surf_check) surf_check_face(model, gco_data, f);
    }
    // Its findings go to the progress file; the volume is kept whatever they are.
    if (sw.eval) (void)check_solid_topology(gco_data, first);
    debug4("Debug: in RD_volume_CATIA() after util_vol_io() \n");
    *num_ents = next;
    return status;
}

int RD_volume_faces_CATIA(int model, int volume, int *gco_ids, Gco_data *gco_data, int *num_ents)
{
    debug4("Debug: in RD_volume_faces_CATIA()\n");
    int next = *num_ents;
    std::vector<int> boundary;
    int code = 0;
    if (!boundary_elements(model, volume, &boundary, &code)) {
        print_progress_error("Error: whilst processing volume faces %d, error %d\n", volume, code);
        return -1;
    }
    for (int face : boundary) {
        if (map_get(gco_ids, face) != -1) continue;
        int type = 0, stype = 0, lmat = 0, layer = 0, show = 0, colour = 0, cdef = 0;
        if (entity_info(model, face, &type, &stype, &lmat, &layer, &show, &colour, &cdef) != 0) {
            print_progress_error("Error: Volume %d face %d processing failed \n", volume, face);
            *num_ents = next;
            return VOLUME_FACE_INFO_FAILED;
        }
        if (type != 6) {
            print_progress_error("Error: volume %d face %d is not face\n", volume, face);
            *num_ents = next;
            return VOLUME_NOT_A_FACE;
        }
        if (RD_face_tsurf_CATIA(model, face, lmat, layer, gco_ids, gco_data, &next) < 0) {
            print_progress_error("Error: whilst reading face %d of volume %d\n", face, volume);
            continue;
        }
        const int g = map_get(gco_ids, face);
        if (g <= 0) continue;
        char ident[IDENT_SIZE];
        if (names_on() && element_ident(face, ident) && ident[0]) add_tag_attribute(gco_data, g, ident);
        add_colour_attribute(gco_data, g, 100, rgb_of(model, colour));
    }
    *num_ents = next;
    return 0;
}
