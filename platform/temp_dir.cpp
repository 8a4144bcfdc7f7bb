// The system's own temporary directory, apart from the variables that the
// translators read themselves: callers that apply their own rules to
// KSC_TEMP_DIR, TEMP and TMP fall back to it when none of those qualifies.
#include "platform/platform.h"

const char *plat_system_temp_dir(void)
{
    const char *v = plat_getenv("TMPDIR");
    if (v && *v) return v;
    return "/tmp";
}
