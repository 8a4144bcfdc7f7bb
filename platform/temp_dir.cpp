// The system's own temporary directory, apart from the variables that the
// translators read themselves: callers that apply their own rules to
// KSC_TEMP_DIR, TEMP and TMP fall back to it when none of those qualifies.
#include "platform/platform.h"
#include "platform/platform_state.h"

const char *plat_system_temp_dir(void)
{
    const std::string &dir = platform_environment().system_temp_dir;
    return dir.empty() ? "/tmp" : dir.c_str();
}
