// The values step of the annotation reader: the value part of a
// dimension2's appearance (units, dual value, drafting standard, how values
// show, the foreshortened presentation), filled from the named drafting
// parameters, and the value arrays sized for the values the annotation
// reports.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_dim2_internal.h"
#include "catia4/read/cat_model.h"
#include "gco/library.h"
#include "runtime/options.h"
#include "runtime/progress.h"

// Answers zero for each count and 1 as status, whatever model and ident are. In
// dr_cat_dim_values_v4 the array size is therefore just d->nvals, for example 3 + 0 = 3.
void util_dim_counts(const int *model, const int *ident, int *count_1, int *count_2, int *values, int *count_4,
                     int *parents, int *status)
{
    (void)model;
    (void)ident;
    *count_1 = *count_2 = *values = *count_4 = *parents = 0;
    *status = 1;
}

namespace {

// Grows through a temporary pointer, so when the allocation fails *array still points at the old
// block and its owner can still free it. A size of zero or less counts as success and leaves the
// array as it is.
bool resize(double **array, int n)
{
    if (n <= 0) return true;
    auto *grown = static_cast<double *>(gco_realloc(*array, sizeof(double) * static_cast<size_t>(n)));
    if (!grown) return false;
    *array = grown;
    return true;
}

void debug(const char *format, const char *a, const char *b = "")
{
    if (cat_debug_level == 10) print_progress_debug(format, a, b);
}

// The record is zero-filled first, so a field not set below reads as zero. Returns null when the
// allocation fails; otherwise the caller owns the record.
Gco_dim2_value_format *new_dual_value(void)
{
    auto *f = static_cast<Gco_dim2_value_format *>(gco_calloc(1, sizeof(Gco_dim2_value_format)));
    if (!f) return nullptr;
    f->value_show = 1;
    f->linear_precision = 1;
    f->toler_precision = 1;
    f->fraction_denominator = 1;
    f->angular_precision = 'd';
    f->decimal_separator = '.';
    f->suppress_trailing_zeros = 'n';
    f->tolerance_show = 'n';
    f->tolerance_type = 0;
    f->tolerance_site = 1;
    std::strcpy(f->units, "MM");
    return f;
}

// Maps a blank-padded drafting standard name to its code: "ISO     " is trimmed to three
// characters and gives 0. An unlisted name gives -1, which the caller must not store; 3 belongs to
// no name here.
int standard_code(const char *name)
{
    static const struct {
        const char *name;
        int code;
    } names[] = {{"ISO", 0}, {"JIS", 1}, {"ANSI", 2}, {"DIN", 4}, {"ASME", 5}};
    size_t n = std::strlen(name);
    while (n > 0 && name[n - 1] == ' ') --n;
    // The lengths must agree as well, so that a name that merely begins like an entry does not
    // match.
    for (const auto &entry : names)
        if (std::strlen(entry.name) == n && std::strncmp(entry.name, name, n) == 0) return entry.code;
    return -1;
}

}  // namespace

void dr_cat_dim_values_v4(int model, int ident, Gco_dimension2 *d)
{
    Gco_dim2_appearance *a = d->appearance;
    // Both records must exist before this step runs, because the code below writes through a and
    // a->first_value without testing them again.
    if (!a || !a->first_value) return;
    int c1 = 0, c2 = 0, count = 0, c4 = 0, parents = 0, status = 0;
    util_dim_counts(&model, &ident, &c1, &c2, &count, &c4, &parents, &status);
    const int n = d->nvals + count;
    resize(&d->value, n);
    resize(&d->upper_tol_value, n);
    resize(&d->lower_tol_value, n);

    // A units factor within 0.001 of 1 counts as millimetres: 1.0005 gives "MM", 25.4 gives "IN".
    if (translator_options.pt_assoc)
        std::strcpy(a->first_value->units, std::fabs(translator_options.units - 1) < 0.001 ? "MM" : "IN");

    // A missing parameter and mode 1 both switch the dual display off, and mode 2 switches it on.
    // Any other number leaves display and position as they were.
    int dual = 0;
    if (!dim2_lookup_int(model, ident, "UFDUAL  ", "dual mode", &dual)) {
        a->dual_mode_display = a->dual_mode_position = 0;
    } else if (dual == 1) {
        a->dual_mode_display = a->dual_mode_position = 0;
        debug("Debug: no dual value\n", "");
    } else if (dual == 2) {
        a->dual_mode_display = 1;
        debug("Debug: dual value\n", "");
        // The later members of a chain find the record the first one made:
        // making another would lose it.
        if (!a->dual_value) a->dual_value = new_dual_value();
        if (a->dual_value) {
            resize(&d->dual_upper_tol_value, n);
            resize(&d->dual_lower_tol_value, n);
        } else {
            print_progress_warn("Warning: allocating dual appearance memory\n");
        }
    }

    // The values one by one would be read here; the count query reports none.

    int result = 0;
    // The answer is a heap block that this function must free, so what is needed is copied or read
    // out of it first.
    unsigned char *answer =
        util_dim_yrepn(model, ident, "UNMSTD  ", DIM2_PARAM_TEXT8, 1, "dimension standard", &result, &status);
    if (!answer) {
        a->standard = 0;
    } else {
        // Eight characters are copied into nine zeroed bytes, so the name is terminated even when
        // it fills the whole field.
        char name[9] = {};
        std::memcpy(name, answer, 8);
        std::free(answer);
        const int code = standard_code(name);
        // An unknown name keeps the standard already set, whereas a missing parameter resets it to
        // 0, the code of ISO.
        if (code >= 0) a->standard = code;
        debug("Debug: standard: %s\n", name);
    }

    answer = util_dim_yrepn(model, ident, "UPRCFA  ", DIM2_PARAM_INT, 6, "value show", &result, &status);
    if (answer) {
        // The parameter holds six integers, and the dimension type picks one: type 2 takes entry
        // 1, type 5 takes entry 2 and other types take entry 0.
        const int entry = d->dim_type == 2 ? 1 : d->dim_type == 5 ? 2 : 0;
        const char *category = entry == 1 ? "angular" : entry == 2 ? "slope" : "distance";
        const int show = dim2_param_int(answer, entry);
        std::free(answer);
        const char *shown = show == 1 ? "decimal" : "fraction";
        // The stored 1 stays 1 and 2 becomes 4; other numbers leave value_show alone. The dual
        // record gets the same mapping, which is why it has to be created before this step.
        if (show == 1 || show == 2) a->first_value->value_show = show == 1 ? 1 : 4;
        debug("Debug: value show %s %s\n", category, shown);
        if (a->dual_value) {
            if (show == 1 || show == 2) a->dual_value->value_show = show == 1 ? 1 : 4;
            debug("Debug: dual value show %s %s\n", category, shown);
        }
    }

    int position = 0;
    if (dim2_lookup_int(model, ident, "SPRLDU  ", "value position", &position)) {
        // Position 1 is stored as 1 and position 2 as 3. This must come after the dual mode step,
        // which may reset the same field to 0.
        if (position == 1 || position == 2) a->dual_mode_position = position == 1 ? 1 : 3;
        debug("Debug: dual value position %s\n", position == 1 ? "below" : "after");
    }

    int folded = 0;
    if (!dim2_lookup_int(model, ident, "STRPAR  ", "foreshortened", &folded)) {
        // A missing parameter gives the same result as a stored 1, parallel.
        a->folded = 1;
    } else {
        if (folded == 1 || folded == 2) a->folded = folded;
        debug("Debug: foreshortened %s\n", folded == 1 ? "parallel" : "converging");
    }

    double position_break = 0;
    if (!dim2_lookup_real(model, ident, "SRAPLN  ", "foreshortened break position", &position_break)) {
        a->break_pos = 0.5;
    } else {
        a->break_pos = position_break;
        if (cat_debug_level == 10) print_progress_debug("Debug: fold break position %f\n", position_break);
    }

    int text_position = 0;
    if (!dim2_lookup_int(model, ident, "SECRPC  ", "foreshortened text position", &text_position)) {
        a->text_pos = 0;
    } else {
        // The parameter counts from one and the field from zero: 1 becomes 0 and 2 becomes 1.
        // Other numbers leave the field unchanged.
        if (text_position == 1 || text_position == 2) a->text_pos = text_position - 1;
        debug("Debug: folded text pos %s\n", text_position == 1 ? "AB" : "CD");
    }
}
