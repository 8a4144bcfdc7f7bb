// What the reader does with the model after the frames: the source-system
// step on the first design (the block's read-leg code and the CAD_SOURCE
// attribute) and the split of marked fsols' polygon facets into triangles.
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "gcofile/gcofile.h"
#include "runtime/options.h"
#include "runtime/program_options.h"
#include "runtime/progress.h"

// ---- system characters ----------------------------------------------------------------------------

static int system_code_of(char c)
{
    // Digits give 0 to 9, lower-case letters 10 to 35 and upper-case letters 36 to 61, so case
    // matters: 'b' gives 11 and 'B' gives 37. Any other character gives -1.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 36;
    return -1;
}

// Inverse of system_code_of for codes 0 to 61. There is no range check: a negative code would give
// a character below '0', so add_cad_source handles negative codes before it calls this.
static char system_char_of(int code)
{
    if (code < 10) return static_cast<char>('0' + code);
    if (code < 36) return static_cast<char>('a' + code - 10);
    // The code comes from the file: widened, so that no value can overflow.
    return static_cast<char>(static_cast<long long>(code) + 29);
}

void cad_system_name(char system, char *name, size_t size)
{
    if (size == 0) return;
    name[0] = '\0';
    append_system_name(system, name, size);
    // These comparisons need the capitals as spelled here, so they come before the lower-casing
    // below. Callers then compare against lower-case names only.
    if (std::strcmp(name, "DirectModel") == 0) std::snprintf(name, size, "%s", "jt");
    else if (std::strcmp(name, "Parasolid") == 0) std::snprintf(name, size, "%s", "ps");
    else if (std::strcmp(name, "ProductView") == 0) std::snprintf(name, size, "%s", "pview");
    for (char *p = name; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
}

// Settles the read-leg code and then adds a CAD_SOURCE attribute if the design has none. The code
// can change even when nothing is added, because the program's own character is applied before the
// attribute list is looked at.
void add_cad_source(Gco_data *design, int *read_leg_code)
{
    const char program_system = program_code[6];
    // Only the plain GCO file code is replaced by the program's own. The alphanumeric test keeps a
    // -1 from system_code_of out of the result.
    if (*read_leg_code == READ_LEG_GCO_FILE && std::isalnum(static_cast<unsigned char>(program_system)))
        *read_leg_code = system_code_of(program_system);
    Gco_attributes *list = design->attributes;
    if (!list) return;
    bool has_source = false;
    // The loop runs on after a CAD_SOURCE is found, since a read-leg code later in the list must
    // still reach the caller. With several such codes the last one wins.
    for (int k = 0; k < list->count && list->records; ++k) {
        const Gco_attribute &a = list->records[k];
        if (a.code == ATTR_READ_LEG_CODE && a.value_type == 'i' && a.count >= 1 && a.values) *read_leg_code = a.values[0].i;
        if (a.code == ATTR_CAD_SOURCE && a.value_type == 't') has_source = true;
    }
    if (has_source) return;
    // A negative code has no system character, so the program's own stands in for it.
    char system = *read_leg_code < 0 ? program_system : system_char_of(*read_leg_code);
    char name[64];
    cad_system_name(system, name, sizeof name);
    if (std::strcmp(name, "ug") == 0) std::snprintf(name, sizeof name, "%s", "NX");
    else if (std::strcmp(name, "catia5") == 0) std::snprintf(name, sizeof name, "%s", "CatiaV5");
    else if (std::strcmp(name, "catia6") == 0) std::snprintf(name, sizeof name, "%s", "3D Experience");
    else if (std::strcmp(name, "proe") == 0) std::snprintf(name, sizeof name, "%s", "Creo");
    Gco_attributes *source = create_attributes(1900, 1, ATTR_CAD_SOURCE, static_cast<int>(ATTR_KNOWN), "CAD_SOURCE",
                                               static_cast<int>('t'), 1, static_cast<const char *>(name));
    if (!source) return;
    modify_attributes(&design->attributes, 'c', &source);
    free_attributes(&source);
}

// ---- polygon split --------------------------------------------------------------------------------

namespace {

// The notes made once per run.
bool &polygons_note_made = gco_file_state.polygons_note_made;
bool &type0_scan_made = gco_file_state.type0_scan_made;

bool progress_debug(void) { return gco_progress_globals.debug != 0; }

// The vertex count of a facet's first loop, 0 without one.
int first_loop_count(const Gco_fsol_facet &facet)
{
    // loops[0] holds the vertex count and the vertex indices follow it. A negative count is
    // treated as 0, so the callers' loops simply do not run.
    if (facet.nloops == 0 || !facet.loops) return 0;
    return facet.loops[0] > 0 ? facet.loops[0] : 0;
}

}  // namespace

// Replaces the facets by triangle fans around each first loop's first vertex. Further loops are
// dropped, and so are facets with fewer than three vertices. Returns 0 on success or when there is
// no entity, and -1 with the old facets untouched when the count is too large or memory runs out.
int split_fsol_facets(Gco_data *gco_data, int index)
{
    Gco_fsol *fsol = static_cast<Gco_fsol *>(gco_data[index].entity);
    if (!fsol) return 0;
    if (!polygons_note_made) {
        polygons_note_made = true;
        if (progress_debug()) print_progress_info("Polygons found during read. Converting to tris\n");
        else print_progress_warn("Polygons found during read. Converting to tris\n");
        print_screen_message("Polygons found during read. Converting to tris\n");
    }
    if (progress_debug()) print_progress_debug("Converting gco_id %d from polygon to tris\n", index);
    // Summed in a wider type so that the total can be tested against INT_MAX before it becomes the
    // int nfac.
    long long ntris = 0;
    for (int k = 0; k < fsol->nfac; ++k) {
        int n = first_loop_count(fsol->facets[k]);
        if (n >= 3) ntris += n - 2;
    }
    if (ntris > INT_MAX) return -1;
    // At least one element is requested, because calloc may return null for zero elements and that
    // would look like a failure.
    Gco_fsol_facet *tris = static_cast<Gco_fsol_facet *>(std::calloc(ntris > 0 ? ntris : 1, sizeof(Gco_fsol_facet)));
    if (!tris) return -1;
    int t = 0;
    bool ok = true;
    for (int k = 0; k < fsol->nfac && ok; ++k) {
        const Gco_fsol_facet &facet = fsol->facets[k];
        int n = first_loop_count(facet);
        const int *v = facet.loops ? facet.loops + 1 : nullptr;
        // A loop of n vertices gives n - 2 triangles, matching the count above. For vertices 5, 6,
        // 7, 8, j = 1 gives 5, 6, 7 and j = 2 gives 5, 7, 8. Below three vertices the body never
        // runs, so a null v is not read.
        for (int j = 1; j + 1 < n; ++j) {
            Gco_fsol_facet &tri = tris[t++];
            std::memcpy(tri.normal, facet.normal, sizeof tri.normal);
            // A triangle is one loop, whatever the polygon held.
            tri.nloops = 1;
            tri.colour = facet.colour;
            tri.loops = static_cast<int *>(std::malloc(4 * sizeof(int)));
            if (!tri.loops) {
                ok = false;
                break;
            }
            tri.loops[0] = 3;
            tri.loops[1] = v[0];
            tri.loops[2] = v[j];
            tri.loops[3] = v[j + 1];
        }
    }
    if (!ok) {
        // t already counts the triangle whose allocation failed; its loops pointer is null, which
        // free accepts.
        for (int k = 0; k < t; ++k) std::free(tris[k].loops);
        std::free(tris);
        return -1;
    }
    // The old loops are freed only now that every triangle has its own copy of the indices and
    // normal. From here the fsol owns the new array.
    for (int k = 0; k < fsol->nfac; ++k) std::free(fsol->facets[k].loops);
    std::free(fsol->facets);
    fsol->facets = tris;
    fsol->nfac = static_cast<int>(ntris);
    return 0;
}

// Returns 1 only for type 1 or 2 carrying the split attribute, and removes that attribute on the
// way, so asking is not free of side effects. Other types always give 0 and are at most reported.
int fsol_split_wanted(Gco_data *gco_data, int index)
{
    int type = get_fsol_type(&gco_data[index]);
    if (type == 1 || type == 2) {
        int position = -1;
        if (find_attribute(gco_data, index, ATTR_SPLIT_POLYGONS, &position) != 0) return 0;
        delete_attribute(gco_data, index, position);
        return 1;
    }
    // Outside debug only the first fsol to get here is scanned, whether or not it holds polygons;
    // in debug each one is.
    if (type0_scan_made && !progress_debug()) return 0;
    type0_scan_made = true;
    const Gco_fsol *fsol = static_cast<const Gco_fsol *>(gco_data[index].entity);
    for (int k = 0; fsol && k < fsol->nfac; ++k) {
        // Three vertices are already a triangle. One larger facet is enough for the message, so
        // the scan stops there.
        if (first_loop_count(fsol->facets[k]) > 3) {
            if (progress_debug())
                print_progress_warn("Warning: Fsol gco_id %d is type 0 and contained polygons. Did not attempt to tesselate\n",
                                    index);
            else
                print_progress_info("Info: Fsol gco_id %d is type 0 and contained polygons. Did not attempt to tesselate\n",
                                    index);
            break;
        }
    }
    return 0;
}

// Works in two passes: the first design's read-leg code can call off the whole conversion, so it
// is looked up before any fsol is changed or loses its split attribute.
void split_fsol_polygons(Gco_data *gco_data, int count)
{
    if (!gco_data || translator_options.polys_to_tris == 0) return;
    for (int i = 0; i < count; ++i) {
        const Gco_data &r = gco_data[i];
        if (!r.header || r.header->entity_type != GCO_DESIGN) continue;
        int code = -1;
        for (int k = 0; r.attributes && r.attributes->records && k < r.attributes->count; ++k) {
            const Gco_attribute &a = r.attributes->records[k];
            if (a.code == ATTR_READ_LEG_CODE && a.value_type == 'i' && a.count >= 1 && a.values) code = a.values[0].i;
        }
        if (code == READ_LEG_CATIA_V4) {
            if (progress_debug())
                print_progress_warn("Warning: Read leg code: CatiaV4. Will not convert polygons to tris");
            else
                print_progress_info("Info: Read leg code: CatiaV4. Will not convert polygons to tris");
            return;
        }
        // Only the first design counts; later ones are not consulted.
        break;
    }
    print_progress_debug("Converting polygons to tris. Starting search for polygons\n");
    for (int i = 0; i < count; ++i) {
        const Gco_data &r = gco_data[i];
        if (!r.header || r.he_id < 0 || r.header->entity_type != GCO_FSOL || !r.entity) continue;
        // The split's result is not used: an fsol that could not be split keeps its polygons and
        // the loop goes on to the next.
        if (fsol_split_wanted(gco_data, i)) split_fsol_facets(gco_data, i);
    }
    print_progress_debug("Converting polygons to tris. Completed search for polygons\n");
}
