// The registered run resets of the platform's parts (see platform_hooks.h).
#include "platform/platform_hooks.h"

namespace {

// Plain zero-initialised storage, ready before any file's static
// initialisation registers into it.
constexpr int MAX_PLATFORM_RESETS = 16;
void (*platform_resets[MAX_PLATFORM_RESETS])(void);
int platform_reset_count = 0;

}  // namespace

int register_platform_reset(void (*reset)(void))
{
    if (!reset || platform_reset_count >= MAX_PLATFORM_RESETS) return 0;
    for (int k = 0; k < platform_reset_count; ++k)
        if (platform_resets[k] == reset) return platform_reset_count;
    platform_resets[platform_reset_count++] = reset;
    return platform_reset_count;
}

void run_platform_resets(void)
{
    for (int k = 0; k < platform_reset_count; ++k) platform_resets[k]();
}
