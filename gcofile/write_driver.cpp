// The viewer file writer's driver: the file header, one entity frame (id
// marker, ids, header, relations and attributes records) and body per
// record, the optional facet section, the close and the summary. One sticky
// status word runs through every record writer: the first failure stops the
// writing and is what the summary reports.
#include "gcofile/gcofile.h"
#include "gcofile/status_values.h"

#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "runtime/run_state.h"

// Turns a list of entity records into one viewer file. write_gco_file opens the writer, puts the
// file header, then loops over the records, sending each one's frame through the record writers
// here and its body through put_body, which picks the writer by entity type. Optional facets
// follow, and closing the writer puts the finished file in place or discards it. The writers share
// one status word that the caller sets to 0 first. Settings come from gco_file_state and
// translator_options, so both must be filled before a write starts.
Gco_file_state gco_file_state;
// Stays valid across resets, because reset_gco_file_state assigns into the same object instead of
// replacing it.
Gco_file_write_options &gco_file_write_options = gco_file_state.write_options;

void reset_gco_file_state(void)
{
    // Must come before the assignment below, which overwrites the pointer and would leak the
    // words.
    free_config_words(gco_file_state.viewer_word_count, gco_file_state.viewer_words);
    gco_file_state = Gco_file_state{};
    Gco_file_state &s = gco_file_state;
    if (const char *temp = plat_getenv("TEMP")) s.temp_folder = temp;
    // Text that does not start with a number parses as 0, which put_debug_level treats as no
    // debugging.
    if (const char *debug = plat_getenv("PUTGCODEBUG")) s.put_debug_value = std::strtol(debug, nullptr, 10);
    // Only the variable's presence counts, so a value of 0 switches appending on just as 1 does.
    // open_gco_file_write looks at the flag for the ASCII form only.
    s.append_to_confirm_file = plat_getenv("KS_APPEND_TO_CONFIRM_FILE") != nullptr;
}

namespace {
// The initialiser is there for its side effect of registering the reset during static
// initialisation; nothing here reads the value.
[[maybe_unused]] const int gco_file_state_registered = register_layer_reset(RUN_LAYER_GCOFILE, reset_gco_file_state);
}  // namespace

// ---- frame records ------------------------------------------------------------------------------

int put_entity_header_record(Gco_file_writer *w, const Gco_entity_header *h, int *status)
{
    // A missing header is a failure, but an earlier failure code is kept, so the caller still sees
    // the first one.
    if (!h) {
        if (*status == 0) *status = -1;
        return *status;
    }
    // The order of these eight values is the file layout; the entity type comes right after the
    // record version.
    put_int_s(w, GCO_HEADER_RECORD_VERSION, status);
    put_char_s(w, h->entity_type, status);
    put_int_s(w, h->layer_number, status);
    put_char_s(w, h->realm, status);
    put_int_s(w, h->realm_id, status);
    put_char_s(w, h->status, status);
    put_char_s(w, h->visible, status);
    put_char_s(w, h->usage, status);
    return *status;
}

// Writes the tag, the count and then three values per relation, so two relations give the tag, 2
// and six more values. An empty list still writes its tag and a 0, which keeps the frame's shape
// the same for every record.
int put_relations_record(Gco_file_writer *w, const Gco_relations *r, int *status)
{
    put_int_s(w, GCO_RELATIONS_TAG, status);
    if (r && r->count != 0 && r->records) {
        // A negative count goes out as 0, so the written count agrees with the loop below.
        int n = r->count > 0 ? r->count : 0;
        put_int_s(w, n, status);
        for (int k = 0; k < n && *status == 0; ++k) {
            put_char_s(w, r->records[k].kind, status);
            put_int_s(w, r->records[k].id, status);
            put_int_s(w, r->records[k].value, status);
        }
    } else {
        put_int_s(w, 0, status);
    }
    return *status;
}

// The view visibility mask: its bit count and (nbits + 8) / 8 bytes. The
// layout fixes the value count at 2 whatever the model holds.
static void put_mask_values(Gco_file_writer *w, const Gco_attribute &a, int *status)
{
    // Slot 0 holds the bit count and slot 1 the mask. With no slots the bit count is 0, and with
    // no mask the bytes below are written as zeros, so the length still fits the bit count.
    int nbits = (a.values && a.count >= 1) ? a.values[0].i : 0;
    if (nbits < 0) nbits = 0;
    const unsigned char *mask = (a.values && a.count >= 2) ? a.values[1].mask : nullptr;
    put_int_s(w, 2, status);
    put_int_s(w, nbits, status);
    // There is at least one byte, and an exact multiple of 8 adds one more: 0 or 7 bits give 1
    // byte, 8 give 2, 16 give 3. A mask held by the model must be that long, since all these bytes
    // are read.
    int bytes = nbits / 8 + 1;
    // Each byte goes out as an integer of its own with its sign kept, so 0xFF is written as -1.
    for (int k = 0; k < bytes && *status == 0; ++k) put_int_s(w, mask ? static_cast<signed char>(mask[k]) : 0, status);
}

// The colour record's eight slots; missing slots are written as 0.
static void put_colour_record_values(Gco_file_writer *w, const Gco_attribute &a, int *status)
{
    put_int_s(w, 8, status);
    for (int k = 0; k < 8 && *status == 0; ++k) {
        // With a count of 3, slots 0 to 2 come from the list and 3 to 7 are written as zeros; a
        // negative count holds no slot.
        bool held = a.values && k < a.count;
        // Slots 2 and 4 are doubles and the rest integers. A missing slot keeps its kind, because
        // the two differ in size in the binary form.
        if (k == 2 || k == 4) put_double_s(w, held ? a.values[k].d : 0.0, status);
        else put_int_s(w, held ? a.values[k].i : 0, status);
    }
}

static void put_attribute_values(Gco_file_writer *w, const Gco_attribute &a, int *status)
{
    int n = a.count > 0 ? a.count : 0;
    put_int_s(w, a.count, status);
    // A list without value slots is written as neutral values, so that the
    // count the reader goes by still matches what follows.
    for (int k = 0; k < n && *status == 0; ++k) {
        const Gco_attr_value v = a.values ? a.values[k] : Gco_attr_value{};
        switch (a.value_type) {
        case 'c': put_char_s(w, v.c, status); break;
        case 'd': put_double_s(w, v.d, status); break;
        // Widened so that floats and doubles share one encoding in the file.
        case 'f': put_double_s(w, static_cast<double>(v.f), status); break;
        case 'i': put_int_s(w, v.i, status); break;
        case 's': put_int_s(w, v.s, status); break;
        case 't':
            // put_gco_string returns its result instead of taking the status word, so the test is
            // made here; without it a later success would overwrite an earlier failure with 0.
            if (*status == 0) *status = put_gco_string(w, v.t);
            break;
        default: break;
        }
    }
}

int put_attributes_record(Gco_file_writer *w, const Gco_attributes *list, int *status)
{
    put_int_s(w, GCO_ATTRIBUTES_TAG, status);
    if (!list || list->count == 0 || !list->records) {
        put_int_s(w, 0, status);
        return *status;
    }
    // Clamped before it is written, so a negative count gives an empty list and no loop passes.
    int n = list->count > 0 ? list->count : 0;
    put_int_s(w, n, status);
    for (int k = 0; k < n && *status == 0; ++k) {
        const Gco_attribute &a = list->records[k];
        put_char_s(w, a.known, status);
        put_int_s(w, a.code, status);
        if (*status == 0) *status = put_gco_string(w, a.name);
        put_char_s(w, a.value_type, status);
        // The attribute code is looked at before the value type: these two codes have fixed
        // layouts and ignore the value type just written, while the others are laid out by it.
        if (a.code == ATTR_VIEW_VISIBILITY) put_mask_values(w, a, status);
        else if (a.code == ATTR_COLOUR_RECORD) put_colour_record_values(w, a, status);
        else put_attribute_values(w, a, status);
    }
    return *status;
}

// ---- entity types ---------------------------------------------------------------------------------

static bool has_body_layout(int type)
{
    // Eight of the 48 numbers are left out below, which leaves 40 types, as many as put_body has
    // cases. Keep the two in step: a type accepted here without a case there would get a frame and
    // no body, with no error.
    if (type < 1 || type > 48) return false;
    return !(type == 5 || type == 12 || (type >= 17 && type <= 21) || type == 43);
}

// Returns 1 for a type with a body and 0 otherwise. Type 0 also gives 0 but logs nothing, so a
// caller counting omissions has to test for it first. The record must have a header.
int check_gco_entity_type(Gco_data *gco_data, int index)
{
    int type = gco_data[index].header->entity_type;
    if (type == 0) return 0;
    if (has_body_layout(type)) return 1;
    if (type == 5) print_progress_error("Unsupported entity id %d - %s\n", index, "Design Instance");
    else if (type == 12) print_progress_error("Unsupported entity id %d - %s\n", index, "Complex");
    else {
        char name[24];
        std::snprintf(name, sizeof name, "type %d", type);
        print_progress_error("Unsupported entity id %d - %s\n", index, name);
    }
    return 0;
}

// The body writer of the type; null for type 0 and the types without a body.
static int put_body(Gco_file_writer *w, int type, const void *data, int *status)
{
    // The type alone decides how the untyped pointer is read, so the header and the entity behind
    // it must agree. Results travel in the status word, and write_gco_file ignores the return
    // value.
    switch (type) {
    case GCO_POINT: return put_point(w, static_cast<const Gco_point *>(data), status);
    case GCO_CONIC: return put_conic(w, static_cast<const Gco_conic *>(data), status);
    case GCO_STRING: return put_string(w, static_cast<const Gco_string *>(data), status);
    case GCO_TEXT: return put_text(w, static_cast<const Gco_char_block *>(data), status);
    case GCO_PCURVE: return put_pcurve(w, static_cast<const Gco_pcurve *>(data), status);
    case GCO_PSURFACE: return put_psurface(w, static_cast<const Gco_psurface *>(data), status);
    case GCO_TCYLINDER: return put_tcylinder(w, static_cast<const Gco_tcylinder *>(data), status);
    case GCO_SREVOLUTION: return put_srevolution(w, static_cast<const Gco_srevolution *>(data), status);
    case GCO_RSURFACE: return put_rsurface(w, static_cast<const Gco_rsurface *>(data), status);
    case GCO_DIMENSION: return put_dimension(w, data, status);
    case GCO_DESIGN: return put_design(w, static_cast<const Gco_design *>(data), status);
    case GCO_DRAWING: return put_drawing(w, static_cast<const Gco_drawing *>(data), status);
    case GCO_VIEW: return put_view(w, static_cast<const Gco_view *>(data), status);
    case GCO_ESPACE: return put_espace(w, static_cast<const Gco_espace *>(data), status);
    case GCO_PLANE: return put_plane(w, static_cast<const Gco_plane *>(data), status);
    case GCO_VERTEX: return put_vertex(w, static_cast<const Gco_vertex *>(data), status);
    case GCO_EDGE: return put_edge(w, static_cast<const Gco_edge *>(data), status);
    case GCO_FACE: return put_face(w, static_cast<const Gco_face *>(data), status);
    case GCO_BSOLID:
    case GCO_OPEN_SOLID: return put_brep(w, static_cast<const Gco_brep *>(data), status);
    case GCO_FSOL: return put_fsol(w, static_cast<const Gco_fsol *>(data), status);
    case GCO_PSOL: return put_psol(w, static_cast<const Gco_psol *>(data), status);
    case GCO_CSOL: return put_csol(w, static_cast<const Gco_csol *>(data), status);
    case GCO_CYLINDER:
    case GCO_SPHERE: return put_cylinder(w, static_cast<const Gco_cylinder *>(data), status);
    case GCO_CONE: return put_cone(w, static_cast<const Gco_cone *>(data), status);
    case GCO_TORUS:
        // The torus lays out its two radii where the cone has radius and angle.
        return put_cone(w, static_cast<const Gco_cone *>(data), status);
    case GCO_DETAIL:
    case GCO_GROUP: return put_detail(w, static_cast<const Gco_detail *>(data), status);
    case GCO_DITTO: return put_ditto(w, static_cast<const Gco_ditto *>(data), status);
    case GCO_DIMENSION2: return put_dimension2(w, data, status);
    case GCO_XHATCH: return put_xhatch(w, data, status);
    case GCO_CST: return put_cst(w, data, status);
    case GCO_CONSTRAINT: return put_constraint(w, data, status);
    case GCO_SKETCH: return put_sketch(w, data, status);
    case GCO_EXPRESSION: return put_expression(w, data, status);
    case GCO_COMP_CRV: return put_comp_crv(w, static_cast<const Gco_comp_crv *>(data), status);
    case GCO_VIEW_3D: return put_view_3d(w, static_cast<const Gco_view_3d *>(data), status);
    case GCO_FSOL2: return put_fsol2(w, static_cast<const Gco_fsol2 *>(data), status);
    case GCO_MATERIAL: return put_material(w, data, status);
    default: return *status;
    }
}

// ---- summary ----------------------------------------------------------------------------------------

int report_gco_write(const char *path, int status, int reached, int omitted)
{
    // This notice appears in every mode, for failures and omissions alike; the longer messages
    // below are for viewer runs.
    if (status != 0 || omitted > 0) {
        std::fputs(" \n  Write errors found - see progress file\n \n", stderr);
        std::fflush(stderr);
    }
    if (translator_options.viewer) {
        if (status != 0) {
            const char *lines[2] = {"  Failure to write entities to VWR file\n", nullptr};
            // reached is the 1-based number of the last record begun. At 0 or 1 the single general
            // line is printed; from 2 on, the pair saying that part of the model went out.
            if (reached > 1) {
                lines[0] = "  VWR write failure during part output\n";
                lines[1] = "  Not all of part has been output\n";
            }
            for (const char *line : lines) {
                if (!line) continue;
                std::fputs(line, stderr);
                print_progress_error("%s", line);
            }
        } else {
            const char *ruler = "  *******************************************\n";
            const char *screen = omitted == 0 ? "  *   Model successfully processed          *\n"
                                              : "  *       Model processed  with omissions   *\n";
            const char *footer = omitted == 0 ? "  *   Model successfully processed          *\n"
                                              : "  *       Model processed with omissions    *\n";
            std::fputs(ruler, stderr);
            std::fputs(screen, stderr);
            std::fputs(ruler, stderr);
            print_progress_footer("%s", ruler);
            print_progress_footer("%s", footer);
            print_progress_footer("%s", ruler);
        }
        std::fflush(stderr);
    }
    // A failed write leaves no file, however far it got.
    int code = GCO_WRITE_COMPLETE;
    // Failure outranks omission: a status of -1 with three omitted records still reports that
    // nothing was written.
    if (status != 0) code = GCO_WRITE_NOTHING;
    else if (omitted > 0) code = GCO_WRITE_INCOMPLETE;
    if (!translator_options.viewer && !translator_options.quiet) print_translator_footer("VWR", "", path, 1, code);
    return code;
}

// ---- driver -------------------------------------------------------------------------------------------

static void set_forced_units(void)
{
    // Other values leave the units as they are. The result goes into the shared options, which the
    // file header and the facet tolerance read later, so this has to run before both.
    switch (gco_file_write_options.forced_unit) {
    case 1: translator_options.units = 1.0; break;
    case 2: translator_options.units = 25.4; break;
    case 3: translator_options.units = 1000.0; break;
    default: break;
    }
}

static int put_debug_level(void)
{
    const long level = gco_file_state.put_debug_value;
    // Values up to 20000 mean no debugging, and the upper bound keeps the cast below within int.
    // For example, 20003 gives level 3.
    if (level <= 20000 || level > 2147483647L) return 0;
    print_screen_message("DEBUG put gco debug level %ld\n", level);
    print_progress_debug("DEBUG put gco debug level %ld\n", level);
    return static_cast<int>(level - 20000);
}

// The facet section after the last frame.
static void put_facet_section(Gco_file_writer *w, Gco_data *gco_data, int count, int *status)
{
    double factor = translator_options.units;
    double tolerance = gco_file_write_options.viewer_tolerance;
    // The limits scale with the units. At 25.4 the least is about 3.9e-10, and a tolerance of 0 is
    // replaced by 0.1 / 25.4, about 0.0039. A factor of 0 or less is not divided by.
    double least = factor > 0.0 ? 1e-8 / factor : 1e-8;
    if (tolerance < least) tolerance = factor > 0.0 ? 0.1 / factor : 0.1;
    Gco_ogl_surface_record *records = nullptr;
    int nrecords = 0;
    // A section without the definitions it was asked for is a failed file
    // (the builder reported why).
    if (build_ogl_fsurfs(gco_data, count, tolerance, &records, &nrecords) != 0 && *status == 0) *status = -1;
    // Ends the current ASCII line so that the section starts on a new one; the binary form has no
    // lines and goes on filling its block.
    if (*status == 0 && w->ascii) *status = flush_gco_buffer(w);
    if (*status == 0) *status = put_gco_string(w, "KSL OGL ");
    put_int_s(w, 1, status);
    put_int_s(w, nrecords, status);
    if (nrecords > 0 && *status == 0) {
        print_progress_write("Writing %d facetted surfaces data to file\n", nrecords);
        for (int k = 0; k < nrecords && *status == 0; ++k) put_ogl_surface_record(w, ogl_surface_record_at(records, k), status);
    }
    // Reached after a failure too, so the records are released on every path.
    free_ogl_fsurfs(records, nrecords);
}

// Returns 0 when the file is in place and nonzero otherwise. The caller's records can change: a
// missing header is created and kept, and an unsupported type becomes 0.
int write_gco_file(const char *path, int mode, Gco_data *gco_data, int count)
{
    set_forced_units();
    Gco_file_writer writer;
    Gco_file_writer *w = &writer;
    int opened = open_gco_file_write(path, mode, w);
    // Has to follow the open, which starts by resetting the whole writer and would clear the
    // level.
    w->debug_level = put_debug_level();
    int status = 0;
    if (opened != 0 || !gco_data || count <= 0) {
        // A refused model leaves no file at the output's name: an empty
        // file there would pass for a made one with a batch that looks
        // for the output.
        if (opened == 0) (void)close_gco_file_write(w, 0);
        translator_options.write_errors = 1;
        report_gco_write(path, -1, 0, 0);
        return -1;
    }

    // The open has already put the magic text. The count covers omitted records as well, since
    // they still get a frame.
    put_int_s(w, GCO_FILE_VERSION, &status);
    put_int_s(w, count, &status);
    put_double_s(w, translator_options.units, &status);
    // Ends the header line. The next value then starts without a comma, because the separator is
    // written only into a buffer that holds something.
    if (status == 0 && w->ascii) status = flush_gco_buffer(w);

    int reached = 0;
    int omitted = 0;
    for (int i = 0; i < count && status == 0; ++i) {
        Gco_data &r = gco_data[i];
        reached = i + 1;
        if (!r.header) {
            r.header = create_entity_header(600, 0, 0, 'm', 'y', 'y', 'g');
            if (!r.header) {
                status = -1;
                break;
            }
        } else if (r.header->entity_type != 0 && !check_gco_entity_type(gco_data, i)) {
            // The record keeps its frame and its place, so the indices and the count in the header
            // still hold, but type 0 skips the body. A record of type 17, for instance, is logged,
            // written as type 0 and counted once.
            r.header->entity_type = 0;
            ++omitted;
        }
        // The marker carries the record's zero-based index; in ASCII the third record starts with
        // #2.
        if (status == 0) status = put_gco_id(w, i);
        put_int_s(w, r.he_id, &status);
        put_int_s(w, r.tg_id, &status);
        put_entity_header_record(w, r.header, &status);
        put_relations_record(w, r.relations, &status);
        put_attributes_record(w, r.attributes, &status);
        // Closes the frame's line so that the body begins on its own.
        if (status == 0 && w->ascii) status = flush_gco_buffer(w);
        if (status == 0 && r.header->entity_type != 0) put_body(w, r.header->entity_type, r.entity, &status);
        if (status == 0 && w->ascii) status = flush_gco_buffer(w);
    }
    if (status == 0) reached = count;

    if (gco_file_write_options.viewer_prep) put_facet_section(w, gco_data, count, &status);
    // The temporary file is renamed to its target only if the status is still 0; otherwise it is
    // removed. A failure in the close itself becomes the status below, so the summary has to come
    // after it.
    int closed = close_gco_file_write(w, status == 0);
    if (status == 0 && closed != 0) status = -1;
    if (status != 0) translator_options.write_errors = 1;
    report_gco_write(path, status, reached, omitted);
    return status;
}
