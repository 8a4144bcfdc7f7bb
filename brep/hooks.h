// The B-rep layer's routines that the layers below call through their hook
// tables (geometry/hooks.h). Every program's hook routine calls
// install_brep_hooks right after the run's reset, which empties the table.
#pragma once

void install_brep_hooks(void);
