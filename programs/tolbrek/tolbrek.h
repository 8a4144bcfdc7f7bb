// tolbrek: an ICEM reference file to one assembly GCO viewer file. The run
// itself is the reference manager's (refman/); the program adds its hook
// tables.
#pragma once

namespace tolbrek {

// Fills the hook tables of the program and checks them; called right after
// the run's reset, which empties them.
void fill_hook_tables(void);

}  // namespace tolbrek
