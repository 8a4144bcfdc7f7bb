// The line search of annotation texts: for a text that may belong to the
// main or to the dual value, or to a line of a simple text, the sub-texts of
// its category are walked line by line and compared with its characters; a
// match gives the line number and the score. The line and sub-text routines
// stand in for the CATIA V4 text interface over the text items.
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_dim2_internal.h"
#include "catia4/read/cat_model.h"
#include "runtime/progress.h"

// Turns an annotation text type into a category number from 0 to 12, or -1 for a type that has
// none, and that number steers the routines below. util_dim_text_lines drives the search: it asks
// for the line count, then builds a descriptor of category, line and sub-text and passes it to the
// string reader and, after a match, to the details reader. Category 0 takes its line count from
// sub-record 166, categories 1 to 10 have at most one line, and 11 and 12 report none. Results
// leave through pointers, and one status variable is shared by the steps of the loop.
int dim2_text_category(int text_type)
{
    switch (text_type) {
    case 0: return 0;
    case 4: return 1;
    case 5: return 2;
    case 8: return 3;
    case 9: return 4;
    case 10: return 5;
    case 26: return 6;
    case 15: return 7;
    case 18: return 8;
    case 19: return 9;
    case 20: return 10;
    case 11: return 11;
    case 21: return 12;
    default: return -1;
    }
}

// The count is byte 13 of sub-record 166. When -4 is returned, for an absent record or a read past
// its end, *count keeps the caller's value.
int util_dim_simple_line_count(int address, int *count)
{
    Dim2_subrecord s(address, 166);
    const int n = s.byte(13);
    if (s.missing() || s.overrun) return -4;
    *count = n;
    return 0;
}

// *count starts at 0, so a category without a stored text gives zero lines and status 0. The
// failed status is kept for a record that cannot be read and for a category outside 0 to 12.
void util_dim_text_line_count(const int *model, const int *ident, const int *spare, const int *category, int *count,
                              int *status)
{
    (void)model;
    (void)spare;
    *count = 0;
    *status = 0;
    const int address = dim2_address(*ident);
    const int c = *category;
    if (c == 0) {
        if (util_dim_simple_line_count(address, count) != 0) *status = DIM2_STATUS_FAILED;
    } else if (c >= 1 && c <= 10) {
        int flags[DIM2_TEXT_KIND_FLAGS];
        if (util_dim_text_kinds(address, flags) != 0) {
            *status = DIM2_STATUS_FAILED;
            return;
        }
        const int code = dim2_category_code(c);
        // Entry k names the kind code that flags[k] answers for, so the order here has to agree
        // with what util_dim_text_kinds fills in. For a category whose code is 5, flags[4]
        // decides: 2 gives one line, another value gives none.
        static const int kinds[DIM2_TEXT_KIND_FLAGS] = {3, 4, 6, 2, 5, 14, 15, 17, 13, 16, 10, 11};
        for (int k = 0; k < DIM2_TEXT_KIND_FLAGS; ++k)
            if (kinds[k] == code && flags[k] == 2) *count = 1;
    } else if (c != 11 && c != 12) {
        *status = DIM2_STATUS_FAILED;
    }
}

void util_dim_line_subtext_count(const int *, const int *, const int *, const int *, const int *, int *count)
{
    *count = 1;
}

void util_dim_subtext_exists(const int *, const int *, const int *, int *flag_1, int *flag_2, int *status)
{
    *flag_1 = 1;
    *flag_2 = 1;
    *status = 0;
}

void util_dim_subtext_string(const int *model, const int *ident, const int descriptor[4], int *length,
                             char *characters, int *status)
{
    (void)model;
    *status = 0;
    const int category = descriptor[1];
    // These two categories report a length of 1 and leave the character buffer unwritten. The line
    // search does not come here for them, since their line count is 0.
    if (category == 11 || category == 12) {
        *length = 1;
        return;
    }
    if (util_dim_text_entry_string(dim2_address(*ident), category, descriptor[2], length, characters) != 0)
        *status = DIM2_STATUS_FAILED;
}

void util_dim_subtext_details(const int *model, const int *ident, const int descriptor[4],
                              Dim2_entry_details *details, int *status)
{
    (void)model;
    *details = Dim2_entry_details{};
    *status = 0;
    const int category = descriptor[1];
    if (category == 11 || category == 12) return;
    if (util_dim_text_entry_details(dim2_address(*ident), category, descriptor[2], details) != 0)
        *status = DIM2_STATUS_FAILED;
}

namespace {

void debug_characters(const char *text, int n)
{
    print_progress_debug("Debug: ");
    for (int k = 0; k < n; ++k) {
        // Going through unsigned char keeps bytes above 127 positive, so byte 0xE9 is listed as
        // 233 with a blank in place of the character.
        const unsigned char c = static_cast<unsigned char>(text[k]);
        if (c >= 32 && c < 127) print_progress_continue("%c", c);
    }
    print_progress_continue("\n");
    for (int k = 0; k < n; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[k]);
        print_progress_debug("Debug: character %i - %c %i\n", k, c >= 32 && c < 127 ? c : ' ', c);
    }
}

int rgb_or_default(int model, int colour, int default_colour)
{
    // Colour 0 means that none is stored; the default is then returned as given, without the RGB
    // conversion.
    if (colour == 0) return default_colour;
    cat_colour_to_rgb(model, &colour);
    return colour;
}

}  // namespace

// Returns 1 when at least one line equals the characters, otherwise 0. For a type without a
// category it returns before *line_count is written.
int util_dim_text_lines(int model, int ident, int text_type, const char *characters, Gco_dim2_subtext *subtext,
                        int *line_count, int colour)
{
    int category = dim2_text_category(text_type);
    if (category < 0) return 0;
    const bool debug = cat_debug_level == 10;
    const int spare = 0;
    int status = 0;
    util_dim_text_line_count(&model, &ident, &spare, &category, line_count, &status);
    if (status != 0) {
        print_progress_warn("Warning: reading no. line of text %d\n", status);
        *line_count = 1;
    } else if (debug) {
        print_progress_debug("Debug: Number of lines %d\n", *line_count);
    }
    int result = 0;
    for (int l = 1; l <= *line_count; ++l) {
        int subtexts = 0;
        util_dim_line_subtext_count(&model, &ident, &spare, &category, &l, &subtexts);
        if (status != 0) {
            print_progress_warn("Warning: reading no. sub texts on line %d\n", status);
            break;
        }
        if (debug) print_progress_debug("Debug: Line %d has %d sub texts\n", l, subtexts);
        const int s = 1;
        const int descriptor[4] = {0, category, l, s};
        int flag_1 = 0, flag_2 = 0, length = 0;
        char string[DIM2_TEXT_MAX + 1];
        util_dim_subtext_exists(&model, &ident, descriptor, &flag_1, &flag_2, &status);
        util_dim_subtext_string(&model, &ident, descriptor, &length, string, &status);
        if (status != 0) {
            if (debug) print_progress_warn("Warning: reading sub text %d on line %d\n", s, l);
            continue;
        }
        if (length < 0) length = 0;
        // The buffer has one byte more than DIM2_TEXT_MAX, so a length cut to that limit still
        // leaves room for the terminator that strcmp needs.
        if (length > DIM2_TEXT_MAX) length = DIM2_TEXT_MAX;
        string[length] = '\0';
        if (debug) {
            print_progress_debug("Debug: Line %d Sub text %d\n", l, s);
            print_progress_debug("Debug: text string has %i characters\n", length);
            print_progress_debug("Debug: sub text string is: %s\n", string);
            debug_characters(string, length);
        }
        // The comparison is exact, blanks and case included. The loop does not stop at a match, so
        // a later equal line replaces the line number and score of an earlier one.
        if (std::strcmp(characters, string) != 0) continue;
        // Set before the details are read: if that read fails, the text still counts as found, but
        // nline and score stay as they were.
        result = 1;
        Dim2_entry_details details;
        util_dim_subtext_details(&model, &ident, descriptor, &details, &status);
        if (status != 0) {
            if (debug) print_progress_warn("Warning: reading sub text details %d\n", status);
            continue;
        }
        int colours[3];
        for (int k = 0; k < 3; ++k) colours[k] = rgb_or_default(model, details.colours[k], colour);
        subtext->nline = l;
        // The old score is released here, so on entry the pointer must be null or come from malloc
        // or calloc. Clearing it next matters because the exits below would otherwise leave it
        // dangling.
        std::free(subtext->score);
        subtext->score = nullptr;
        if (details.score_kind == 0) continue;
        auto *score = static_cast<Gco_dim2_score *>(std::calloc(1, sizeof(Gco_dim2_score)));
        if (!score) continue;
        const int kind = details.score_kind;
        // Stored kinds 2, 3 and 4 become types 0, 1 and 2; any other non-zero kind becomes -1.
        score->type = kind == 2 ? 0 : kind == 3 ? 1 : kind == 4 ? 2 : -1;
        score->colour = colours[2];
        score->line_font = 1;
        score->dist = 0;
        score->line_density = 0;
        score->line_width = details.widths[2];
        score->graphics = -1;
        int result_code = 0;
        unsigned char *answer =
            util_dim_yrepn(model, ident, "ISTDIS  ", DIM2_PARAM_REAL, 1, "score position", &result_code, &status);
        // Kind 3 keeps distance 0 whatever the query returned. Without an answer the other kinds
        // get 1.0; with one, kinds 2 and 4 take its real at index 0.
        if (kind == 3) {
            score->dist = 0;
        } else if (!answer) {
            score->dist = 1.0;
        } else if (kind == 2 || kind == 4) {
            score->dist = dim2_param_real(answer, 0);
            if (debug) print_progress_debug("Debug: score position %f\n", score->dist);
        }
        std::free(answer);
        subtext->score = score;
    }
    return result;
}
