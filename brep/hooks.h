// The B-rep layer's routines that the layers below call through their hook
// tables (geometry/hooks.h). A program that links the B-rep layer calls
// install_brep_hooks once at start, before the first conversion.
#pragma once

void install_brep_hooks(void);
