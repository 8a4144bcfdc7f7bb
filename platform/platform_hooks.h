// What the platform offers the hook tables and the parts of the platform
// that keep values of their own: the registration of their run reset, and
// the one error text of a hook table entry found empty.
#pragma once

// A platform part that keeps values of its own (a stand-in library)
// registers their reset from the file that defines them, at static
// initialisation; reset_platform_state (platform.h) runs them in the order
// they registered. Returns the number registered so far (0 when the table
// is full).
int register_platform_reset(void (*reset)(void));
// Runs the registered resets; the platform's own reset calls it.
void run_platform_resets(void);

// The error line of a hook table entry found empty: the table's name, then
// the entry's. One text for every layer's tables.
constexpr char PLAT_EMPTY_HOOK_FORMAT[] = "Error %s hook table has no %s routine\n";
