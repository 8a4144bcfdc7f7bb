// The hook tables of a test: what a program without a CATIA V4 read leg
// fills at start (no mask readers, the B-rep routines for the kernel). The
// progress fixture fills them after its reset; a test of the CATIA V4 read
// leg adds the leg's mask readers (install_cat_mask_hooks) as morvelt does.
#pragma once

void fill_test_hook_tables(void);
