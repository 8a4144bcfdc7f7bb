// The run-wide entity-class and layer masks that tell the CATIA V4 read leg
// which elements to convert, with the no-show state and the draft name. The
// options core presets and prints them (draft, noshow, init_masks); the mask
// file reader and the traversal of the CATIA V4 reader change and test them.
// They live here because the shared options core writes them in every
// program, with or without that reader.
#pragma once

#include <cstdio>

// ---- mask values ----------------------------------------------------------------
constexpr int MASK_OFF = 0;
constexpr int MASK_ON = 1;
constexpr int MASK_ONLY = 2;

// ---- entity mask slots ------------------------------------------------------------
// Slots 1-32 are entity classes (slot 0 has no class but is set with them);
// Curve and Surface hold bit sets: 1 plain, 2 B-spline, 4 NURBS.
constexpr int MASK_POINT = 1;
constexpr int MASK_LINE = 2;
constexpr int MASK_ARC = 3;
constexpr int MASK_CONIC = 4;
constexpr int MASK_CURVE = 5;
constexpr int MASK_SURFACE = 6;
constexpr int MASK_FACE = 7;
constexpr int MASK_SOLID = 8;
constexpr int MASK_CSG = 9;
constexpr int MASK_AXIS = 10;
constexpr int MASK_BREP = 11;
constexpr int MASK_DPOINT = 12;
constexpr int MASK_DLINE = 13;
constexpr int MASK_DCIRCLE = 14;
constexpr int MASK_DAXIS = 15;
constexpr int MASK_DELLIPSE = 16;
constexpr int MASK_DPARABOLA = 17;
constexpr int MASK_DHYPERBOLA = 18;
constexpr int MASK_PIPE = 19;
constexpr int MASK_DRAW = 20;
constexpr int MASK_VIEW = 21;
constexpr int MASK_ISOL = 22;
constexpr int MASK_DCURVE = 23;
constexpr int MASK_DIMENSION = 24;
constexpr int MASK_DTEXT = 25;
constexpr int MASK_TEXT = 26;
constexpr int MASK_SKIN = 27;
constexpr int MASK_CST = 28;
constexpr int MASK_GPR = 29;
constexpr int MASK_STR = 30;
constexpr int MASK_COMP_CRV = 31;
constexpr int MASK_GROUP = 32;
constexpr int MASK_FILTER = 33;  // state of the named layer filter, -1 none
constexpr int MASK_DRAFT = 34;   // draft mode: -1 unset, 0 none, 1 named drafts, 2 all

constexpr int MASK_LAST_CLASS = 32;
constexpr int ENTMASK_SIZE = 35;
constexpr int LAYMASK_SIZE = 1025;  // layers 0-1024
constexpr int DRAFT_NAME_SIZE = 84;

// ---- mask state -------------------------------------------------------------------
// Members of the runtime's state record (runtime_state.h), reset with it.
extern int (&entmask)[ENTMASK_SIZE];
extern int (&laymask)[LAYMASK_SIZE];
// 0 no-show elements are skipped; 1 or 2 read; -(n+1) read on layer n.
extern int &noshow_mask;
// The one draft to read when the draft mode is 1 (kept by the read leg).
extern char (&draft_name)[DRAFT_NAME_SIZE];

// ---- mask readers of the read leg -------------------------------------------------
// The options core reads the mask file and the set and tag masks through
// these, so that it needs no read leg of its own. The program fills the
// table at start (runtime/hooks.h): with the read leg's readers, or with
// no_mask_readers when it has no read leg that keeps such masks. The run
// reset empties it.
struct Mask_reader_hooks {
    int (*read_mask_file)(const char *path);
    void (*add_set_mask)(const char *name, int value);
    void (*set_default_set_mask)(int value);
    void (*add_tag_mask)(const char *name, int value);
    void (*set_default_tag_mask)(int value);
    void (*print_set_mask_table)(void);
    void (*print_tag_mask_table)(FILE *file);
};
extern Mask_reader_hooks mask_reader_hooks;
constexpr char MASK_READER_HOOKS_NAME[] = "mask reader";

// The readers of a program without masks of its own: no mask file is read
// (read_mask_file answers 0, nothing to read), set and tag names are taken
// and unused, and the options table shows no mask rows.
extern const Mask_reader_hooks no_mask_readers;

// The name of the first empty entry, or null when the table is filled.
const char *empty_mask_reader_hook(void);
// Ends the run when an entry is empty (check_hook_table).
void check_mask_reader_hooks(void);
