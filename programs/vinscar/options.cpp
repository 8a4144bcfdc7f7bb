// vinscar's option set: the shared core, the RERERE writer's options that
// vinscar shares with morvelt (with vinscar's defaults), the source-system
// words, and the entity and layer mask file of vinscar's own form, which
// only the options table shows.
#include "programs/vinscar/vinscar.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gcofile/gcofile.h"
#include "platform/platform.h"
#include "runtime/frame.h"
#include "runtime/masks.h"
#include "runtime/options.h"
#include "runtime/program_options.h"
#include "runtime/progress.h"
#include "runtime/run_state.h"
#include "runtime/utils.h"

namespace {

using M = Option_match;

// An alias into the state struct, so the option rows and the options table work on the same field.
// The reset assigns a fresh struct to the same object, which keeps this reference valid from run
// to run.
int &source_system = vinscar::vinscar_state.source_system;

void set_source(Option_word_list &, const Option_row &row) { source_system = row.value; }

// The number in each row is the code that set_source stores. Only from_ug is matched by its
// beginning; the others must be the whole word. A new code also needs a case in
// vinscar_print_options if it is to appear in the options table.
const Option_row source_rows[] = {
    {"from_cadds", M::word, nullptr, 0, nullptr, set_source},
    {"from_catia5", M::word, nullptr, 34, nullptr, set_source},
    {"from_catia", M::word, nullptr, 1, nullptr, set_source},
    {"from_ug", M::begins, nullptr, 5, nullptr, set_source},
    {"from_ps", M::word, nullptr, 6, nullptr, set_source},
    {"from_ideas", M::word, nullptr, 12, nullptr, set_source},
    {"from_proe", M::word, nullptr, 22, nullptr, set_source},
    {"from_inv", M::word, nullptr, 32, nullptr, set_source},
    {"from_dgn", M::word, nullptr, 39, nullptr, set_source},
};

// The copy comes from malloc, so its holder releases it with std::free; null means no memory was
// left. The text itself must not be null.
char *copy_text(const char *text)
{
    size_t n = std::strlen(text);
    char *copy = static_cast<char *>(std::malloc(n + 1));
    if (copy) std::memcpy(copy, text, n + 1);
    return copy;
}


// ---- mask file ----------------------------------------------------------------------------------

// The words of a piece: runs of characters other than blanks (a tab is no
// blank: "OFF<tab>POI" is one word).
int split_words(char *piece, char **words, int most)
{
    // Cuts the piece in place: the words point into it and live only as long as it does. Words
    // beyond the limit are dropped.
    int n = 0;
    for (char *p = piece; *p && n < most;) {
        while (*p == ' ') ++p;
        // Trailing blanks end here; without this test they would add an empty last word.
        if (!*p) break;
        words[n++] = p;
        while (*p && *p != ' ') ++p;
        if (*p) *p++ = '\0';
    }
    return n;
}

// The word's first three characters, all capitals or all lower case.
bool begins3(const char *word, const char *upper)
{
    // The pattern must be three capital letters, since the lower-case form is made by shifting
    // each one. "POINTS" and "poi" both match "POI", while "Poi" does not.
    char lower[4];
    for (int k = 0; k < 3; ++k) lower[k] = static_cast<char>(upper[k] - 'A' + 'a');
    lower[3] = '\0';
    return std::strncmp(word, upper, 3) == 0 || std::strncmp(word, lower, 3) == 0;
}

void apply_mask_piece(char *piece)
{
    // Taken before the split, which puts terminators into the piece. The layer branch needs the
    // uncut line, because its number list may contain blanks.
    char text[80];
    std::snprintf(text, sizeof text, "%s", piece);
    char *words[40];
    int n = split_words(piece, words, 40);
    if (n < 2) return;
    int value;
    // Only the beginning is compared, so "ONLY" switches on as well. A line starting with anything
    // else, such as a comment or "On", is ignored.
    if (std::strncmp(words[0], "ON", 2) == 0 || std::strncmp(words[0], "on", 2) == 0) value = 1;
    else if (std::strncmp(words[0], "OFF", 3) == 0 || std::strncmp(words[0], "off", 3) == 0) value = 0;
    else return;
    static const char *const classes[8] = {"POI", "LIN", "ARC", "CON", "CUR", "SUR", "FAC", "SOL"};
    if (begins3(words[1], "ALL")) {
        // With two words there is no words[2], and this flag keeps the tests below from reading
        // it. "OFF ALL" clears classes and layers, "OFF ALL LAY" the layers alone.
        bool all = n == 2;
        if (all || begins3(words[2], "ENT"))
            for (int k = 0; k <= MASK_LAST_CLASS; ++k) entmask[k] = value;
        if (all || begins3(words[2], "LAY"))
            for (int k = 0; k < LAYMASK_SIZE; ++k) laymask[k] = value;
        if (!all && begins3(words[2], "DRA")) entmask[MASK_DRAFT] = value ? 2 : 0;
        return;
    }
    if (begins3(words[1], "LAY")) {
        if (n < 3) return;
        // The text from the third word to the end of the piece.
        const char *from = std::strstr(text, words[2]);
        int flags[LAYMASK_SIZE];
        parse_number_ranges(from ? from : words[2], LAYMASK_SIZE, flags);
        // Only the flagged layers change, the rest keep what earlier lines gave them, so the lines
        // of a mask file add up in their order.
        for (int k = 0; k < LAYMASK_SIZE; ++k)
            if (flags[k]) laymask[k] = value;
        return;
    }
    for (int k = 0; k < 8; ++k) {
        if (begins3(words[1], classes[k])) {
            // Slot 0 belongs to no class word, hence the shift by one: "OFF CUR" finds k = 4 and
            // clears entmask[5].
            entmask[k + 1] = value;
            return;
        }
    }
    // A single draft is chosen by name: "ON DRA sheet1" stores 1 and "sheet1". A name containing a
    // blank makes four words and the line has no effect.
    if (begins3(words[1], "DRA") && n == 3 && value == 1) {
        entmask[MASK_DRAFT] = 1;
        std::snprintf(draft_name, sizeof draft_name, "%.79s", words[2]);
    }
}

}  // namespace

namespace vinscar {

void vinscar_print_usage(void)
{
    std::fputs("  Usage - vinscar GCO_file_name Rerere_file_name\n", stdout);
    std::fflush(stdout);
}

Vinscar_state vinscar_state;

void reset_vinscar_state(void)
{
    vinscar_state = Vinscar_state{};
    // Only the presence of the variable counts; its value is not looked at.
    vinscar_state.sleep_before_read = plat_getenv("KS_RERERE_SLEEP") != nullptr;
}

namespace {
// The initializer runs the registration during static initialization, so the reset is enrolled
// without a call from the run code. The constant itself is never read.
[[maybe_unused]] const int vinscar_state_registered = register_layer_reset(RUN_LAYER_PROGRAM, reset_vinscar_state);
}  // namespace

int source_system_code(void) { return source_system; }

void vinscar_parse_options(int count, char **words)
{
    parse_viewer_program_options(count, words, apply_rerere_write_option, source_rows, static_cast<int>(sizeof source_rows / sizeof source_rows[0]));
}

int vinscar_init_options(int argc, char **argv, const char *version)
{
    // The order matters: the core defaults come first, vinscar's own values replace some of them,
    // and the command words are parsed last so that they can override both.
    set_core_option_defaults();
    Translator_options &o = translator_options;
    // The RERERE writer's options with vinscar's defaults.
    o.write_names = 1;
    o.ensure_bezier = 1;
    o.pln_to_wpln = 0;
    o.fixup = FIXUP_ON;
    o.break_breps = 1;
    o.write_material = 1;
    o.explode_nx_groups = 1;
    o.unface = 0;
    o.trim_face_surfs = 0;
    o.check_rational = 0;
    o.resolve_dup_names = 0;
    o.sdb_diags = 0;
    o.ascii = 0;
    o.read2d = 0;
    o.bsp_to_mc = 0;
    o.unlink_edges = 0;
    o.unface_tol = o.edge_tol = o.edge_tight_tol = o.plane_length = -1.0;
    read_progress_environment();

    int result = 0;
    if (argc < 3 || !argv) {
        vinscar_print_usage();
        // No early return here: the application fields below are still filled before the 10 is
        // handed back.
        result = 10;
    } else {
        int count = 0;
        char **words = nullptr;
        if (build_viewer_option_words(argc, argv, &count, &words) != 0) return -1;
        vinscar_parse_options(count, words);
    }
    // The fields own malloc'd text, so the old strings are released before being replaced. As this
    // follows the parse, these values stand whatever the words set.
    std::free(o.app_name);
    std::free(o.app_vendor);
    std::free(o.app_version);
    o.app_name = copy_text("zentrofalk");
    o.app_vendor = copy_text("Korvale Solutions Ltd");
    o.app_version = copy_text(version);
    if (!o.app_name || !o.app_vendor || !o.app_version) return -1;
    return result;
}

int vinscar_read_mask_file(const char *path)
{
    // Set before the path is looked at, so the classes are on even if the file cannot be opened.
    // As everything starts on, a file that wants curves alone needs "OFF ALL ENT" first and "ON
    // CUR" after it.
    for (int k = 0; k <= MASK_LAST_CLASS; ++k) entmask[k] = 1;
    entmask[MASK_DRAFT] = -1;
    if (!path || !*path) {
        for (int k = 0; k < LAYMASK_SIZE; ++k) laymask[k] = 1;
        return 0;
    }
    // A FIFO or a device would hold the run in the open.
    FILE *file = plat_fopen_input(path, "r");
    if (!file) {
        // The run goes on with the defaults, and its result says so: a run
        // under other settings than its user named is no clean conversion.
        report_run_warning("    Mask file defined - cannot be opened => %s\n", path);
        translator_options.read_errors = 1;
        return -1;
    }
    for (int k = 0; k < LAYMASK_SIZE; ++k) laymask[k] = 1;
    char piece[80];
    // A piece holds at most 79 characters; a longer line arrives in several pieces, each applied
    // as a line of its own.
    while (std::fgets(piece, sizeof piece, file)) {
        size_t n = std::strlen(piece);
        if (n > 0 && piece[n - 1] == '\n') piece[--n] = '\0';
        // A file with CR LF line ends would otherwise leave the CR on the last word, and a draft
        // name would be stored with it.
        if (n > 0 && piece[n - 1] == '\r') piece[--n] = '\0';
        apply_mask_piece(piece);
    }
    std::fclose(file);
    return 0;
}

void vinscar_print_options(const char *mask_path)
{
    print_options_table_start(mask_path);
    // Written straight into the file, whatever the options switch says.
    const char *row = nullptr;
    // Codes without a case, such as 32, 34 and 39, leave the row null, and the table then has no
    // source line.
    switch (source_system) {
    case 0:
    case 1: row = "| GCO_READ      | FROM Catia         |                                  |\n"; break;
    case 5: row = "| GCO_READ      | FROM UG            |                                  |\n"; break;
    case 6: row = "| GCO_READ      | FROM Parasolid     |                                  |\n"; break;
    case 12: row = "| GCO_READ      | FROM Ideas         |                                  |\n"; break;
    case 22: row = "| GCO_READ      | FROM ProEngineer   |                                  |\n"; break;
    default: break;
    }
    if (row && progress_file) std::fputs(row, progress_file);
    print_rerere_write_option_rows();
    print_options_table_end();
}

}  // namespace vinscar
