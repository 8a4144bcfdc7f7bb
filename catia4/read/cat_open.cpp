// The model open of the read leg as morvelt and the assembly reader call it:
// the checked open with its error messages, the open through the reader's
// emulation of the CATIA V4 interface (model selection, title and unit), the
// title print, and the end of a model read that returns the reader to its
// start state.
#include "catia4/read/cat_read.h"
#include "catia4/read/cat_read_state.h"
#include "catia4/read/cat_faces.h"
#include "catia4/read/cat_traverse.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_assembly.h"
#include "catia4/read/cat_elements.h"
#include "catia4/read/cat_exact_solids.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_solids.h"
#include "platform/platform.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

// CAT_TITLE_SIZE counts the closing NUL, so this is the number of title characters a buffer of
// that size can hold.
constexpr int TITLE_CHARS = CAT_TITLE_SIZE - 1;
// Byte position in the Model block of the eight-byte stored unit that take_model_unit decodes.
constexpr int MODEL_UNIT = 1208;

// The path of the model file last opened with its checks; heap copy.
char *&current_model_path = cat_read_state.model.current_model_path;

// The copy is made before the old path is freed, so path may be the current path itself, and a
// failed allocation leaves the old path in place.
void replace_current_model_path(const char *path)
{
    const size_t n = std::strlen(path);
    char *copy = static_cast<char *>(std::malloc(n + 1));
    if (!copy) return;
    std::memcpy(copy, path, n + 1);
    std::free(current_model_path);
    current_model_path = copy;
}

bool file_is_readable(const char *path)
{
    // Opening a directory for reading succeeds on some systems, so the trial open below would not
    // be enough to turn one away.
    if (plat_is_directory(path)) return false;
    FILE *f = plat_fopen_input(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// The screen line and the ERROR line of one open failure.
void open_failure(const char *screen, const char *error)
{
    print_screen_message("%s", screen);
    print_progress_error("%s", error);
}

// The path lines come first for any code. The two too-big codes then print their own text and
// return, damage codes share one text pattern, and the remaining codes print the title and the
// number.
void report_open_code(int code, char *title, const char *path)
{
    print_screen_message("  Error opening the required CATIA model file\n   %s\n", path);
    print_progress_error("Error: opening the required CATIA model file\n    %s\n", path);
    const char *damage = nullptr;
    switch (code) {
    case CAT_ERR_LENGTH_NEGATIVE: damage = "Internal pointer not positive"; break;
    case CAT_ERR_LENGTH_NOT_WORDS: damage = "Internal pointer not divisible by 4"; break;
    case CAT_ERR_LENGTH_RECORD_TEXT: damage = "Invalid character in pointer record"; break;
    case CAT_ERR_END_OF_FILE: damage = "Unexpected end of file found"; break;
    case CAT_ERR_DATA_TOO_BIG:
        open_failure("  Model data too big\n", "Error: Model data too big\n");
        return;
    case CAT_ERR_INDEX_TOO_BIG:
        open_failure("  Model index too big\n", "Error: Model index too big\n");
        return;
    default: break;
    }
    if (damage) {
        print_screen_message("  The binary file is not a valid CATIA file\n");
        print_screen_message("  %s\n", damage);
        print_progress_error("Error: %s\n", damage);
        print_progress_error("\n\nNote : This can be caused by ascii FTP to a PC\n");
        return;
    }
    // This trims title in place, so the length tested next is what is left: a title of blanks has
    // become empty and just the code is printed.
    print_cat_title(title);
    if (std::strlen(title) >= 2) {
        print_screen_message("%s\n  Error code %d\n", title, code);
        print_progress_error("%s\nError: code %d\n", title, code);
    } else {
        print_screen_message("  Error code %d\n", code);
        print_progress_error("Error: code %d\n", code);
    }
}

// The model's unit, millimetres per model unit, from the Model header; the
// run's factor stays as it is when the stored value is no usable unit.
void take_model_unit(void)
{
    // Eight raw bytes as stored; they are no host double until decode_cat_double has converted
    // them.
    unsigned char stored[8];
    if (read_block_bytes(CAT_BLOCK_MODEL, MODEL_UNIT, 8, stored) != 0) return;
    const double unit = decode_cat_double(stored);
    // NaN, infinity, zero and negative values are refused because the factor is used as a divisor,
    // for instance in the tolerance of dr_cat_pipe_group.
    if (std::isfinite(unit) && unit > 0.0) translator_options.units = unit;
}

}  // namespace

// ---- open -----------------------------------------------------------------------------------------

const char *get_current_model_path(void)
{
    // The pointer belongs to this module and is freed by the next successful
    // open_cat_model_checked, so a caller that needs the path for longer must copy it.
    return current_model_path ? current_model_path : "";
}

// title goes in and out: it must end in a NUL on entry and have room for CAT_TITLE_SIZE bytes,
// because success overwrites it. A failure returns the status of the step that failed and leaves
// title as it was.
int open_cat_model(const char *file_kind, char *title, const char *path, int model)
{
    (void)file_kind;
    // A debug level set earlier wins; the option is taken over while the level is still 0.
    if (cat_debug_level == 0) cat_debug_level = translator_options.debug_level;
    // The mvs word presets the part kind; the model's signature replaces it.
    cat_mvs_part = translator_options.mvs ? 1 : 0;
    if (cat_debug_level == 9) print_screen_message("ddname : %s\n", path);

    char titl[CAT_TITLE_SIZE];
    // The title goes to the model selection as a fixed-width field: a long one is cut and a short
    // one filled with blanks, so a 4-character title is followed by 76 blanks.
    size_t n = std::strlen(title);
    if (n > TITLE_CHARS) n = TITLE_CHARS;
    std::memcpy(titl, title, n);
    std::memset(titl + n, ' ', TITLE_CHARS - n);
    titl[TITLE_CHARS] = '\0';
    if (cat_debug_level == 9) {
        print_screen_message("title  : \"%s\"\n", title);
        print_screen_message("titl   : \"%s\"\n", titl);
    }

    int status = 0;
    open_cat_model_file(path, &status);
    if (status != 0) {
        print_screen_message("  Cannot open specified model - check title\n");
        print_screen_message("  %s\n", title);
        return status;
    }
    if (cat_debug_level == 21) print_progress_info("INFO: Attempting read with lindex %d ldata %d \n", 0, 0);
    // model is this function's own copy, so passing its address cannot change the caller's number.
    // titl may come back changed, and it is what the caller receives below.
    set_current_model(&model, titl, &status);
    if (status != 0) {
        print_progress_error("ERROR: Reading the model file\n");
        translator_options.read_errors = 1;
        return status;
    }
    // Runs after the selection has succeeded, since the unit is read from the selected model's own
    // block.
    take_model_unit();
    std::memcpy(title, titl, CAT_TITLE_SIZE);
    title[TITLE_CHARS] = '\0';
    return 0;
}

// Returns 0 or -1; the detailed code goes to open_failure_code, from which cat_open_failure_reason
// makes its text. With report 0 the function prints none of its own failure messages, but those of
// open_cat_model still appear.
int open_cat_model_checked(char *title, const char *path, int report)
{
    if (!path || !plat_path_exists(path)) {
        if (report) {
            print_screen_message("  Error in accessing file - check file name\n");
            print_progress_error("Error: in accessing file - check file name\n%s\n", path ? path : "");
        }
        return -1;
    }
    if (!file_is_readable(path)) {
        if (report) {
            print_screen_message("  Error in reading file - check permissions\n");
            print_progress_error("Error: in reading file - check permissions\n%s\n", path);
        }
        return -1;
    }
    // Cleared before the open, so that the flag cat_open_failure_reason looks at describes this
    // attempt and no earlier one.
    cat_read_state.model.section_cut_short = 0;
    const int code = open_cat_model("MODEL   ", title, path, translator_options.model);
    cat_read_state.model.open_failure_code = code;
    if (code != 0) {
        if (report) report_open_code(code, title, path);
        return -1;
    }
    // Reached on success alone: after a failed open get_current_model_path still gives the last
    // model that did open.
    replace_current_model_path(path);
    return 0;
}

const char *cat_open_failure_reason(void)
{
    // The two too-big codes have two causes each, and section_cut_short tells them apart: a file
    // that ends early, or a section that is really too large.
    const Cat_model_run &m = cat_read_state.model;
    switch (m.open_failure_code) {
    case 0: return "";
    case CAT_ERR_LENGTH_NEGATIVE:
    case CAT_ERR_LENGTH_NOT_WORDS:
    case CAT_ERR_LENGTH_RECORD_TEXT: return "not a valid CATIA V4 model file";
    case CAT_ERR_END_OF_FILE: return "the file ends before its model does";
    case CAT_ERR_DATA_TOO_BIG:
        return m.section_cut_short ? "the file ends inside its model data" : "Model data too big";
    case CAT_ERR_INDEX_TOO_BIG:
        return m.section_cut_short ? "the file ends inside its model index" : "Model index too big";
    default: return "the model cannot be opened";
    }
}

// ---- title -----------------------------------------------------------------------------------------

void print_cat_title(char *title)
{
    // The title is trimmed and converted in place, so the caller's buffer is changed. It needs
    // CAT_TITLE_SIZE bytes, as the NUL may land behind the last title character.
    int n = 0;
    // At most the title's 80 characters are read, whether or not a NUL ends them.
    while (n < TITLE_CHARS && title[n]) ++n;
    while (n > 0 && (title[n - 1] == ' ' || static_cast<unsigned char>(title[n - 1]) == 0x40)) --n;
    // Trimming came before the conversion, which is why 0x40, the EBCDIC blank, counted as a blank
    // there beside the ASCII one.
    title[n] = '\0';
    convert_ebcdic_ascii(title, n, 0);
    if (n == 0) return;
    // The label takes 20 characters, so a title of 56 still gives a line of 76; a longer one gets
    // a line of its own.
    if (n <= 56) {
        print_screen_message("    CATIA title   : %s\n", title);
        print_progress_info("    CATIA title   : %s\n", title);
    } else {
        print_screen_message("    CATIA title   : \n    %s\n", title);
        print_progress_info("    CATIA title   : \n    %s\n", title);
    }
    print_screen_message(" \n");
    print_progress_info(" \n");
}

// ---- end of read ------------------------------------------------------------------------------------

void end_cat_read(void)
{
    close_surf_check_file();
    reset_cat_model_state();
    reset_csg_reader();
    free_misc1_table();
    free_colour_table();
    free_font_table();
    free_colour_cache();
    free_backplane_view_cache();
    // The close status is not looked at, and the draft table below is released whatever it says.
    int status = 0;
    close_cat_model(&status);
    // The pointer is reset together with the counts, so a second call frees a null pointer, which
    // does nothing.
    std::free(cat_draft_table.entries);
    cat_draft_table = Cat_draft_table{0, 0, nullptr};
}
