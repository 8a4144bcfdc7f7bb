// The read leg's run state and its reset at the start of a run.
#include "catia4/read/cat_read_state.h"

#include <cstdlib>

#include "catia4/read/cat_read.h"
#include "reports/reports.h"
#include "runtime/run_state.h"

// Holds the single record of run state and puts it back to its start values. ENV_NAMES pairs
// members of the environment sub-record with variable names, and take_cat_read_environment walks
// that table. The reset releases what the record points to, assigns a fresh record and then reads
// the environment again, in that order. It is registered with the run state code when the program
// loads.
Cat_read_state cat_read_state;

namespace {

// A pointer to member lets one loop fill every field of the table.
struct Env_name {
    Cat_env_value Cat_read_env::*member;
    const char *name;
};

// A member added to Cat_read_env needs a row here, or it keeps its default value.
const Env_name ENV_NAMES[] = {
    {&Cat_read_env::allow_pol_ent, "KS_ALLOW_CATIA_POL_ENT"},
    {&Cat_read_env::catia4_catia5_faces, "KS_CATIA4_CATIA5_FACES"},
    {&Cat_read_env::catia5_catia4, "KS_CATIA5_CATIA4"},
    {&Cat_read_env::full_dra, "KS_QRN_FULL_DRA"},
    {&Cat_read_env::allow_face_failure, "KS_ALLOW_CATIA_FACE_FAILURE"},
    {&Cat_read_env::allow_solide_failure, "KS_ALLOW_CATIA_SOLIDE_FAILURE"},
    {&Cat_read_env::original_solid, "KS_ORIGINAL_SOLID"},
    {&Cat_read_env::check_solid, "KS_CHECK_CATIA_SOLID"},
    {&Cat_read_env::eval_solid, "KS_EVAL_CATIA_SOLID"},
    {&Cat_read_env::dont_check_skins, "KS_DONT_CHECK_CATIA_SKINS"},
    {&Cat_read_env::var_fill, "KS_CATIA_VAR_FILL"},
    {&Cat_read_env::end_face_for_sweep, "KS_USE_END_FACE_FOR_SWEEP"},
    {&Cat_read_env::check_tangential, "KS_CHECK_CURVES_ARE_TANGENTIAL"},
    {&Cat_read_env::underlying_surface, "KS_USE_UNDERLYING_SURFACE"},
    {&Cat_read_env::keep_single_auto_picks, "KS_DONT_DELETE_SINGLE_AUTO_PICKS"},
    {&Cat_read_env::surf_debug, "KSL_DEBUG"},
    {&Cat_read_env::surf_facet_tol, "KSL_SURF_FACET_TOL"},
    {&Cat_read_env::max_facets, "KSL_MAX_FACETS"},
    {&Cat_read_env::dim_standard, "KS_CATIA4_DIM_STD"},
    {&Cat_read_env::fonts_file_only, "KS_QRN_FONTS"},
    {&Cat_read_env::catia_fonts, "KS_CATIA_FONTS"},
    {&Cat_read_env::draw_dev, "KSC_DEV"},
    {&Cat_read_env::debug_level, "GETCATDEBUG"},
    {&Cat_read_env::slot_factor, "QRN_KS_COUNT"},
    {&Cat_read_env::file_type, "QRN_CATIA_FILE_TYPE"},
    {&Cat_read_env::fault_component, "KS_TEST_FAULT_COMPONENT"},
};

}  // namespace

// Overwrites each listed member, so it can be called again to pick up changed variables.
void take_cat_read_environment(void)
{
    Cat_read_env &env = cat_read_state.env;
    for (const Env_name &e : ENV_NAMES) {
        env.*e.member = plat_read_env_text(e.name);
    }
}

void reset_cat_read_state(void)
{
    // What the record holds outside itself goes first: the model, session
    // and check files are closed and the C allocations freed; then a fresh
    // record puts every value back.
    end_cat_read();
    ses_close();
    // The path is a heap copy held by a raw pointer, which the assignment below would otherwise
    // lose.
    std::free(cat_read_state.model.current_model_path);
    free_fsol_facet_colours();
    reset_cat_stacks();
    reset_cat_face_state();
    reset_font_reports();
    free_set_mask();
    free_tag_mask();
    free_draft_mask();
    free_search_path(&catia_search_path);
    cat_read_state = Cat_read_state{};
    // Has to follow the assignment, which also wipes the environment values.
    take_cat_read_environment();
}

namespace {
// The variable exists only for its initialiser, which registers the reset during static
// initialisation.
[[maybe_unused]] const int cat_read_state_registered = register_layer_reset(RUN_LAYER_CATIA4_READ, reset_cat_read_state);
}  // namespace
