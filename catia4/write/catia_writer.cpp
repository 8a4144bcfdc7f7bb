// The model writer's state and its reset.
#include "catia4/write/catia_writer.h"

#include <cstdlib>
#include <cstring>

#include "catia4/write/driver/model_file.h"
#include "catia4/write/driver/startpart.h"
#include "catia4/write/driver/tgid_map.h"
#include "catia4/write/elements/drawing_elements.h"
#include "catia4/write/records/elements/face_writers.h"
#include "catia4/write/records/model/startpart_copies.h"
#include "platform/platform.h"
#include "runtime/run_state.h"

// Holds the single state object of the CATIA V4 write leg and the routines that empty it. The
// references in the header, such as catia_writer, name parts of this object, so the code here
// works on it directly. Release is layered: the pointer lists go within the model's lists, those
// within the writer's buffers, and those within the run reset. The reset ends by reading the
// environment, which later look-ups take from the stored copy.
Catia_write_state catia_write_state;

namespace {

// Indexed by Catia_write_env, so both must keep the same order: entry 3, "KS_INST", answers
// CW_ENV_KS_INST.
constexpr const char *ENV_NAMES[CW_ENV_COUNT] = {
    "QRN_KS_SORT_VOLUME", "KS_CATIA_EXPORT_HEADER", "KS_CATIA_EXPORT_HDR", "KS_INST", "KS_INCLUDE_2DP",
    "KS_DONT_INCLUDE_2DP", "KS_CATIAV4_USE_TEXT_ANGLE", "KS_DONT_COPY_DIM_STD", "KS_DONT_CONCAT_STXT",
    "KS_NO_CUM_WIDTH_CALC", "QRN_DONT_INCLUDE_SR32", "KS_CATIA_REPCHAR", "KS_CATIA_OUTCHARS",
    "KS_CATIA_PREFIX", "CADDS_REP_CHAR", "Hesk_CHECK", "PUTCATDEBUG", "KS_FIX_SMALL_FEATURES",
    "QRN_MAKE_FACE_CURVELIST", "KS_DONT_CONVERT_PCURVES_TO_ARCS", "KSC_SOLID_FACE", "KSC_SOLID_FACES",
    "KS_SOLID_FACE", "KS_SOLID_FACES", "KSC_PLANAR_SOLID_FIX", "KSC_FIX_PLANAR_SOLID", "KS_PLANAR_SOLID_FIX",
    "KS_FIX_PLANAR_SOLID", "KSC_CAT_PTOL", "KSC_TEMP_DIR", "TEMP", "KS_TEST_RAISE_SIGNAL",
    "KS_TEST_POSITION_LIMIT"
};

}  // namespace

void read_catia_write_environment(void)
{
    Catia_write_environment &e = catia_write_state.environment;
    for (int v = 0; v < CW_ENV_COUNT; ++v) {
        const char *value = plat_getenv(ENV_NAMES[v]);
        // Kept apart from the text so that a variable set to an empty string still differs from
        // one not set.
        e.set[v] = value != nullptr;
        e.text[v] = value ? value : "";
    }
}

const char *catia_write_env(Catia_write_env variable)
{
    const Catia_write_environment &e = catia_write_state.environment;
    // The pointer leads into the stored string, so it holds only until the environment is read
    // again or the state is reset.
    return e.set[variable] ? e.text[variable].c_str() : nullptr;
}

int init_record_pointer_lists(void)
{
    static const int capacities[RECORD_POINTER_LISTS] = {100, 1000, 100, 100, 100, 10, 10, 10};
    // Drops lists left from an earlier model, whose storage would otherwise leak.
    free_record_pointer_lists();
    for (int i = 0; i < RECORD_POINTER_LISTS; ++i) {
        Record_pointer_list &l = catia_writer.lists[i];
        l.values = static_cast<int32_t *>(calloc(size_t(capacities[i]), sizeof(int32_t)));
        if (!l.values) {
            // All or nothing: if list 5 fails, lists 0 to 4 are released too.
            free_record_pointer_lists();
            return 4;
        }
        l.capacity = capacities[i];
        // Lists 0 to 3 start with entry 0 in use, its value the zero from calloc; -1 marks the
        // others empty.
        l.last = i < 4 ? 0 : -1;
        l.cursor = 0;
        l.ring_first = l.ring_last = -1;
    }
    return 0;
}

void free_record_pointer_lists(void)
{
    for (Record_pointer_list &l : catia_writer.lists) {
        free(l.values);
        // The null pointer makes a repeated call harmless.
        l = Record_pointer_list{nullptr, 0, -1, 0, -1, -1};
    }
}

int free_model_lists(void)
{
    Catia_writer &w = catia_writer;
    free_record_pointer_lists();
    free(w.bpln_table);
    w.bpln_table = nullptr;
    w.bpln_count = w.bpln_capacity = 0;
    reset_startpart_copy_lists();
    return 0;
}

void free_model_writer(void)
{
    Catia_writer &w = catia_writer;
    (void)free_model_lists();
    reset_edge_curve_table();
    reset_drawing_state();
    free(w.master_record);
    free(w.relocations);
    w.master_record = nullptr;
    w.master_size = 0;
    w.master_draft_word = -1;
    w.relocations = nullptr;
    w.relocation_count = w.relocation_capacity = 0;
    free(w.pending_curve_views);
    free(w.pending_surface_views);
    w.pending_curve_views = w.pending_surface_views = nullptr;
    w.pending_curve_views_length = w.pending_surface_views_length = 0;
    // Only forgotten, not freed here, unlike the buffers around them.
    w.current_curve = nullptr;
    w.current_surface = nullptr;
    free(w.face_iso_data);
    w.face_iso_data = nullptr;
    w.face_iso_words = 0;
    free(w.axis_name_copy);
    w.axis_name_copy = nullptr;
    // Cleared with the copy, since it may point into it.
    w.axis_name = nullptr;
    for (Record_slot &slot : w.record_slots) {
        free(slot.bytes);
        slot = Record_slot{nullptr, 0};
    }
    for (Record_pointer_list &l : w.saved_lists) {
        free(l.values);
        l = Record_pointer_list{nullptr, 0, -1, 0, -1, -1};
    }
    w.master_lists_saved = 0;
    w.current_standard = 0;
    free(w.solide_step.domain_faces);
    // Clears the freed domain_faces pointer together with its counts and box.
    w.solide_step = Solide_step_values{};
    free(w.facet_colours);
    w.facet_colours = nullptr;
    w.facet_colour_count = w.facet_colour_capacity = 0;
    free(w.face_senses);
    free(w.face_colours);
    w.face_senses = w.face_colours = nullptr;
    w.face_list_count = 0;
}

void reset_catia_write_state(void)
{
    // What owns a file or memory lets it go first; then one assignment puts
    // every value back, the ones added later included.
    for (FILE *&f : catia_writer.files) {
        if (f) fclose(f);
        f = nullptr;
    }
    discard_model_output();
    free_model_writer();
    tgid_map_free();
    reset_startpart_state();
    // Assigns in place, so the header's references stay valid.
    catia_write_state = Catia_write_state{};
    // Must follow the assignment, which empties the stored environment.
    read_catia_write_environment();
}

namespace {
// Exists for its initialiser, which registers the reset during static initialisation.
[[maybe_unused]] const int catia_write_state_registered = register_layer_reset(RUN_LAYER_CATIA4_WRITE, reset_catia_write_state);
}  // namespace
