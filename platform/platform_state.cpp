// The platform layer's state record and its reset (see platform_state.h).
#include "platform/platform_state.h"

#include "platform/platform.h"
#include "platform/platform_hooks.h"

#include <cstdlib>

// Keeps the run's values in one record and fills its environment part on demand: the first lookup
// or a reset reads the variables, later lookups return the stored strings.
Platform_state platform_state;

namespace {

std::string environment_value(const char *name)
{
    const char *value = std::getenv(name);
    // A null from getenv must not reach std::string's constructor.
    return value ? value : "";
}

void read_environment(Platform_environment &e)
{
    static const char *const temp_names[] = {"KSC_TEMP_DIR", "TEMP", "TMP"};
    for (int k = 0; k < 3; ++k) e.temp_dirs[k] = environment_value(temp_names[k]);
    e.system_temp_dir = environment_value("TMPDIR");
#ifndef NDEBUG
    e.no_space_if = environment_value("KS_PLAT_NO_SPACE_IF");
#endif
    // Set even when all were unset, so empty values are not fetched again.
    e.read = true;
}

}  // namespace

const Platform_environment &platform_environment(void)
{
    if (!platform_state.environment.read) read_environment(platform_state.environment);
    return platform_state.environment;
}

void plat_reread_environment(void) { read_environment(platform_state.environment); }

void reset_platform_state(void)
{
    // This also empties the environment strings, so the read comes after it; the registered resets
    // run last and find both renewed.
    platform_state = Platform_state{};
    read_environment(platform_state.environment);
    run_platform_resets();
}
