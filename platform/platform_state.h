// The platform layer's values of a run, in one record that the start of a
// run puts back to its start values by assignment (reset_platform_state).
//
// What is open in the process is no value of a run and outlives the reset:
// the streams open (output_files.cpp), the scratch files listed
// (scratch_paths.cpp), the runs started in groups of their own
// (processes.cpp) and the interrupt hold (platform.cpp). A reset that
// forgot them would leave files and runs behind an interrupt. They stay in
// the fixed tables of their files, which the signal handler walks.
#pragma once

#include <string>

// The environment variables the platform reads, taken at the start of a run
// (or at the first use before any reset) and again whenever plat_setenv
// changes the environment; an empty value stands for an unset one, which
// every reader treats alike.
struct Platform_environment {
    bool read = false;
    std::string temp_dirs[3];     // KSC_TEMP_DIR, TEMP, TMP, in this order of preference
    std::string system_temp_dir;  // TMPDIR
    std::string no_space_if;      // KS_PLAT_NO_SPACE_IF (test knob, test builds only)
};

struct Platform_state {
    long long fixed_time = -1;          // the local time fixed by plat_fix_local_time; -1: the clock
    unsigned unique_name_tries = 0;     // plat_make_unique_name's tries, a part of each name
    long last_child_peak_kb = -1;       // the last child's peak memory, -1 before any wait
    Platform_environment environment;
};

extern Platform_state platform_state;

// The environment values of the run, read now when they were not read yet.
const Platform_environment &platform_environment(void);
// Reads the environment values again: plat_setenv calls it, so that a
// change made through the platform is seen as a new run would see it.
void plat_reread_environment(void);
