// vinscar: a GCO viewer file to an ICEM Surf database (RERERE). The family's
// program frame with vinscar's option set (the shared core, the RERERE
// writer's options and the source-system words), its mask file, the viewer
// file reader and the RERERE writer. Its routines live in their own
// namespace.
#pragma once

constexpr char VINSCAR_VERSION[] = "27.0.001";

namespace vinscar {

// Every run-wide value of vinscar's own in one record, put back to a fresh
// one (and the environment read) at the start of every run.
struct Vinscar_state {
    int source_system = 10;       // the source-system code the options chose
    bool sleep_before_read = false;  // KS_RERERE_SLEEP set: the input named and a second's pause first
};
extern Vinscar_state vinscar_state;
void reset_vinscar_state(void);

// Fills the hook tables of the program and checks them; called right after
// the run's reset, which empties them.
void fill_hook_tables(void);
void vinscar_set_identity(void);
// Defaults, environment, words and parse, and the three identity strings.
// 0, 10 for a usage error or -1 when memory ran out.
int vinscar_init_options(int argc, char **argv, const char *version);
void vinscar_parse_options(int count, char **words);
// The mask file of vinscar's own form; it only fills the options table.
// 0, or -1 when a named file cannot be opened.
int vinscar_read_mask_file(const char *path);
void vinscar_print_options(const char *mask_path);
// The usage line on standard output.
void vinscar_print_usage(void);
// The source-system code the options chose (10 by default).
int source_system_code(void);
void vinscar_translate(const char *input, const char *output, const char *version);
// The whole run through the viewer programs' frame; its exit code
// (Viewer_exit).
int vinscar_main(int argc, char **argv);

}  // namespace vinscar
