// Defaults of the RERERE read options and the start of the reader's run
// state. What each value means is the reader's; this file only says where
// every run starts.
#include "rerere/read/read_options.h"

Rerere_read_options rerere_read_options;
Rerere_read_state rerere_read_state;

void set_rerere_read_option_defaults(void)
{
    Rerere_read_options &o = rerere_read_options;
    o = Rerere_read_options{};
    o.icem_tol = 0.0025;
    o.icem_tight_tol = 0.0025;
    o.sew_tol = -1.0;
    o.read_names = 1;
    o.sew_shells = 1;
    o.read_material = 1;
    o.split_face = 1;
}

void reset_rerere_read_state(void)
{
    rerere_read_state = Rerere_read_state{};
    rerere_read_state.current_group_id = -1;
    rerere_read_state.highest_layer = 2147483647;
}
