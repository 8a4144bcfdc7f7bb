// The reports' run state and its reset.
#include "reports/report_state.h"

#include "platform/platform.h"
#include "reports/reports.h"
#include "runtime/run_state.h"

#include <cstdlib>

Report_state report_state;

// The name the read legs know the warning flag by.
int &read_warnings_found = report_state.read_warnings_found;

namespace {

// LIST_ENTITIES as a listing level: unset 0, empty 2, digits their number
// (at most 1000000), anything else 0.
int listing_level_of(const char *v)
{
    if (!v) return 0;
    if (!*v) return 2;
    for (const char *p = v; *p; ++p)
        if (*p < '0' || *p > '9') return 0;
    long level = std::strtol(v, nullptr, 10);
    return level > 1000000 ? 1000000 : static_cast<int>(level);
}

}  // namespace

void reset_report_state(void)
{
    report_state = Report_state{};
    report_state.listing_level = listing_level_of(plat_getenv("LIST_ENTITIES"));
    report_state.time_date = plat_read_env_text("KS_TIME_DATE");
    report_state.feature_audit_name = plat_read_env_text("KS_FEATURE_AUDIT_FILE");
    report_state.search_path = plat_read_env_text("KS_SEARCH_PATH");
    report_state.pdn_path = plat_read_env_text("PDN_PATH");
    report_state.catia_search_path = plat_read_env_text(CATIA_SEARCH_PATH_VARIABLE);
}

namespace {
[[maybe_unused]] const int report_state_registered = register_layer_reset(RUN_LAYER_REPORTS, reset_report_state);
}  // namespace
