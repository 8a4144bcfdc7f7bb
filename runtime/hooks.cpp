// The report of an empty hook entry, the start check of a table, and the
// options core's own table of mask readers with its emptying at the start
// of a run (see runtime/hooks.h and runtime/masks.h).
#include "runtime/hooks.h"

#include <cstdio>

#include "platform/platform.h"
#include "platform/platform_hooks.h"
#include "runtime/frame.h"
#include "runtime/masks.h"
#include "runtime/progress.h"
#include "runtime/run_state.h"

namespace {

int read_no_mask_file(const char *) { return 0; }
void take_no_name_mask(const char *, int) {}
void set_no_default_mask(int) {}
void print_no_set_mask_table(void) {}
void print_no_tag_mask_table(FILE *) {}

// Value-initialization nulls all the pointers, so a table not refilled after the reset is caught
// by check_mask_reader_hooks.
void empty_mask_reader_hooks(void) { mask_reader_hooks = Mask_reader_hooks{}; }

// Nothing reads this constant; its initializer exists to make the registration call during static
// initialization.
[[maybe_unused]] const int mask_hooks_registered = register_layer_reset(RUN_LAYER_RUNTIME, empty_mask_reader_hooks);

}  // namespace

Mask_reader_hooks mask_reader_hooks;

// Entries are positional and must follow the member order of Mask_reader_hooks; swapping set and
// tag routines of equal signature would still compile.
const Mask_reader_hooks no_mask_readers{read_no_mask_file,   take_no_name_mask,       set_no_default_mask,
                                        take_no_name_mask,   set_no_default_mask,     print_no_set_mask_table,
                                        print_no_tag_mask_table};

// The -1 comes back even when the error category is off or no progress file is open and nothing is
// written.
int report_empty_hook(const char *table, const char *entry)
{
    print_progress_error(PLAT_EMPTY_HOOK_FORMAT, table, entry);
    return -1;
}

void check_hook_table(const char *table, const char *empty_entry)
{
    if (!empty_entry) return;
    // A longer message is cut to 159 characters.
    char message[160];
    std::snprintf(message, sizeof message, PLAT_EMPTY_HOOK_FORMAT, table, empty_entry);
    end_run_with_message(message, EXIT_TRANSLATION_FAILED);
}

// Tests run in member order, so a table holding only read_mask_file yields "add_set_mask"; a new
// member needs its own test here.
const char *empty_mask_reader_hook(void)
{
    const Mask_reader_hooks &h = mask_reader_hooks;
    if (!h.read_mask_file) return "read_mask_file";
    if (!h.add_set_mask) return "add_set_mask";
    if (!h.set_default_set_mask) return "set_default_set_mask";
    if (!h.add_tag_mask) return "add_tag_mask";
    if (!h.set_default_tag_mask) return "set_default_tag_mask";
    if (!h.print_set_mask_table) return "print_set_mask_table";
    if (!h.print_tag_mask_table) return "print_tag_mask_table";
    return nullptr;
}

void check_mask_reader_hooks(void) { check_hook_table(MASK_READER_HOOKS_NAME, empty_mask_reader_hook()); }
