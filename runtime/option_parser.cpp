// The command-line option parser: turns the word list (ks_cfile words, then
// the command line) into option values and progress switches. Three stages
// are tested on each word in turn: the general options, the progress words
// and the options of the read and write legs; the first and the last are
// tables of rows (word, how it is matched, the value it sets, its handler),
// tested in order. Unknown words are passed over so that the fixed arguments
// can stay in the list; their value words are skipped so that a path is
// never read as an option. Later words win.
#include "runtime/options.h"
#include "runtime/program_options.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/hooks.h"
#include "runtime/masks.h"
#include "runtime/progress.h"
#include "runtime/progress_text.h"
#include "runtime/run_state.h"
#include "runtime/runtime_state.h"
#include "runtime/utils.h"

// ---- start-up messages ------------------------------------------------------------------

namespace {

// The text goes through "%s" rather than as the format itself, because it holds the user's words
// and a percent sign in one of them would be read as a conversion.
void write_option_message(bool error, const char *text)
{
    if (error) print_progress_error("%s", text);
    else print_progress_warn("%s", text);
}

// Where a message of the option setup shows at once: through the screen
// printer (its switch decides), or on standard error always.
enum class Option_message_screen { screen, error_stream };

// Written into the open progress file, or kept until it is open.
void keep_option_text(bool error, const char *text)
{
    // An open file is the only test here, so the order of messages holds: the kept ones wait in
    // the list, and flush_option_messages writes them in the order they came.
    if (progress_file) write_option_message(error, text);
    else runtime_state.option_messages.push_back({error, text});
}

// The message is formatted once, and the same text goes to the screen and to the progress file or
// the kept list. The return value speaks for the screen alone: what the screen printer returned,
// or 1 for standard error. The list in args is used up here, so callers may only end it
// afterwards.
int keep_option_message(bool error, Option_message_screen screen, const char *format, va_list args)
{
    // Whole, however long: a refusal names the user's word, which no
    // buffer bounds, and a cut one would lose its line end.
    const std::string text = format_progress_text_v(format, args);
    int printed = 0;
    if (screen == Option_message_screen::screen) {
        printed = print_screen_message("%s", text.c_str());
    } else {
        // Standard output is buffered apart from standard error; flushing it first puts the
        // refusal after the lines printed before it when both go to the same terminal.
        std::fflush(stdout);
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
        printed = 1;
    }
    // The text is kept whatever the screen printer returned, so a message its switch held back
    // still reaches the progress file.
    keep_option_text(error, text.c_str());
    return printed;
}

}  // namespace

// The screen printer's switch decides whether this one is seen at once; use print_option_refusal
// for a message that has to show regardless of it.
int print_option_error(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int printed = keep_option_message(true, Option_message_screen::screen, format, args);
    va_end(args);
    return printed;
}

// Differs from print_option_error only in the flag kept with the text, which later picks
// print_progress_warn instead of print_progress_error.
int print_option_warning(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int printed = keep_option_message(false, Option_message_screen::screen, format, args);
    va_end(args);
    return printed;
}

// For the progress file alone: nothing is printed on the screen, and the text is taken as it
// stands, without formatting.
void keep_option_error(const char *text) { keep_option_text(true, text); }

void keep_option_warning(const char *text) { keep_option_text(false, text); }

// Writes to standard error past the screen switch, so a value the user typed wrongly is named even
// in a run with a silent screen.
int print_option_refusal(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int printed = keep_option_message(true, Option_message_screen::error_stream, format, args);
    va_end(args);
    return printed;
}

// To be called once the progress file is open. Before that it returns and leaves the list whole,
// so an early call loses nothing. Clearing the list at the end keeps a second call from writing
// the same messages twice.
void flush_option_messages(void)
{
    if (!progress_file) return;
    for (const Kept_option_message &m : runtime_state.option_messages) write_option_message(m.error, m.text.c_str());
    runtime_state.option_messages.clear();
}

// ---- word tests -------------------------------------------------------------------------
// A keyword is accepted as written (lower case) or in upper case; some rows
// accept it in lower case only, a few in any case.

namespace {

// Only the letters a to z change, whatever the locale; digits, underscores and hyphens stand for
// themselves, so "no_level0_msg" becomes "NO_LEVEL0_MSG".
char upper_char(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char lower_char(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only kw is turned to capitals, not w, which is what shuts out mixed case: "UNITS" matches
// "units" but "Units" does not. Both callers have checked that w holds at least n characters.
bool same_upper(const char *w, const char *kw, size_t n)
{
    for (size_t k = 0; k < n; ++k)
        if (w[k] != upper_char(kw[k])) return false;
    return true;
}

// w is kw, or kw in upper case.
bool is_word(const char *w, const char *kw)
{
    // The lengths must agree as well, because same_upper looks at no more than n characters and
    // would accept "SCALE2" for "scale".
    if (std::strcmp(w, kw) == 0) return true;
    size_t n = std::strlen(kw);
    return std::strlen(w) == n && same_upper(w, kw, n);
}

// Both sides are folded, so "Off_Ditto" is accepted. The loop stops at the end of the shorter
// word, and the last test then refuses a word that is only the start of the other.
bool is_any_case(const char *w, const char *kw)
{
    for (; *w && *kw; ++w, ++kw)
        if (lower_char(*w) != lower_char(*kw)) return false;
    return *w == '\0' && *kw == '\0';
}

// w begins with stem (as written or in upper case).
bool begins(const char *w, const char *stem)
{
    // A word equal to the stem begins with it too, so a begins row also takes the bare stem:
    // "map_fig" and "map_figures" both match the "map_fig" row.
    size_t n = std::strlen(stem);
    if (std::strlen(w) < n) return false;
    return std::strncmp(w, stem, n) == 0 || same_upper(w, stem, n);
}

// The end of w is tested before its character is compared, so a word shorter than the stem is
// refused without reading past its end.
bool begins_any_case(const char *w, const char *stem)
{
    for (; *stem; ++w, ++stem)
        if (*w == '\0' || lower_char(*w) != lower_char(*stem)) return false;
    return true;
}

// w holds stem (as written or in upper case).
bool contains(const char *w, const char *stem)
{
    // The search is case sensitive, so the stem is tried as written and then in capitals; a word
    // that has the stem in mixed case is not found.
    if (std::strstr(w, stem)) return true;
    std::string upper = stem;
    for (char &c : upper) c = upper_char(c);
    return std::strstr(w, upper.c_str()) != nullptr;
}

}  // namespace

// The one place where a row's kind of match gets its meaning. The lower_word kind is an exact
// comparison with the text of the row, so a row may hold capitals: "-mF", "MASK" and "READ_ATTR"
// depend on it. Likewise begins_lower compares the stem exactly as the row spells it.
bool option_word_matches(const char *w, const char *kw, Option_match match)
{
    switch (match) {
    case Option_match::word: return is_word(w, kw);
    case Option_match::lower_word: return std::strcmp(w, kw) == 0;
    case Option_match::any_case: return is_any_case(w, kw);
    case Option_match::begins: return begins(w, kw);
    case Option_match::begins_lower: return std::strncmp(w, kw, std::strlen(kw)) == 0;
    case Option_match::begins_any_case: return begins_any_case(w, kw);
    case Option_match::contains: return contains(w, kw);
    }
    // A kind of match without a case above matches no word.
    return false;
}

// ---- the word list and values ---------------------------------------------------------------

const char *option_value_word(const Option_word_list &s)
{
    // Looks ahead without moving, so a handler can judge the word and leave it for the walk. With
    // count 3 and the keyword at index 2 there is no value, and the result is null.
    return s.i + 1 < s.count ? s.words[s.i + 1] : nullptr;  // a null word ends the list too
}

// Leaves the position on the value word, not after it, as the loop of the walk adds the last step.
// Call it only after option_value_word gave a word; otherwise the position can run to count, and
// the stages that read the current word next would go past the list.
void consume_option_value(Option_word_list &s) { ++s.i; }

// Accepts a word only when all of it is one decimal number that fits a 32-bit int. *v is written
// on success alone, so callers may preset their fall-back value.
bool option_word_int(const char *w, int *v)
{
    // The empty word has to be refused here: strtol would return 0 with end on the terminator,
    // which looks just like a number read to its end.
    if (!w || !*w) return false;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    char *end = nullptr;
    long n = std::strtol(w, &end, 10);
    // "12mm" fails because end stops at the m. The explicit bounds matter where long has 64 bits:
    // 3000000000 raises no error there, yet would not survive the cast to int.
    if (errno != 0 || *end != '\0' || n < -2147483647L - 1 || n > 2147483647L) return false;
    *v = static_cast<int>(n);
    return true;
}

// The same contract as option_word_int for a floating value: the whole word or nothing, with *v
// untouched on refusal.
bool option_word_double(const char *w, double *v)
{
    if (!w || !*w) return false;
    errno = 0;
    char *end = nullptr;
    double d = std::strtod(w, &end);
    // strtod also reads "inf" and "nan" as whole words without an error, so isfinite has to turn
    // them away; "1e999" is already stopped by errno.
    if (errno != 0 || *end != '\0' || !std::isfinite(d)) return false;
    *v = d;
    return true;
}

// The range leaves out lo and takes in hi: with 0 and 1, the word 0 is refused and 1 is taken. A
// missing word and a refused one give different results, since callers name a refused word but
// have nothing to name for a missing one. *value is written only when the number is taken.
int option_number_of(const char *word, double lo, double hi, Option_number_form form, double *value)
{
    if (!word) return OPTION_NUMBER_MISSING;
    double v = 0.0;
    bool number = false;
    if (form == Option_number_form::whole_word) {
        number = option_word_double(word, &v);
    } else {
        // The number the word begins with ("12mm" is 12).
        char *end = nullptr;
        // errno is not looked at here: an overflow comes back as an infinity, which isfinite
        // refuses. When the word begins with no number, end stays at its start, so "mm" is refused
        // rather than read as 0.
        v = std::strtod(word, &end);
        number = end != word && std::isfinite(v);
    }
    if (!number || !(v > lo) || v > hi) return OPTION_NUMBER_REFUSED;
    *value = v;
    return OPTION_NUMBER_TAKEN;
}

namespace {

// Makes the name used in refusals, so the message reads "Invalid EDGE_TOL value" however the user
// typed the keyword. A null keyword gives an empty name.
std::string keyword_in_capitals(const char *keyword)
{
    std::string upper = keyword ? keyword : "";
    for (char &c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// Shared by the immediate and the delayed refusals, so both read alike and both go to standard
// error past the screen switch.
void name_refused_value(const std::string &keyword, const char *word)
{
    print_option_refusal("Invalid %s value %s supplied\n", keyword.c_str(), word);
}

// The next word as a number value: taken (consumed, *value set), refused or
// missing, with nothing named.
int take_number_value(Option_word_list &list, double lo, double hi, Option_number_form form, double *value)
{
    // On a refusal the position stays on the keyword. Both callers count on this: the refused word
    // is still the one after list.i, and the walk will offer it to the stages as a word of its
    // own.
    double v = 0.0;
    const int result = option_number_of(option_value_word(list), lo, hi, form, &v);
    if (result == OPTION_NUMBER_TAKEN) {
        *value = v;
        consume_option_value(list);
    }
    return result;
}

}  // namespace

// Names a refused word at once, so it suits options whose value cannot be left out. A missing
// value is only returned, not reported; that message is left to the caller.
int take_option_number(Option_word_list &list, const char *keyword, double lo, double hi, Option_number_form form,
                       double *value)
{
    const int result = take_number_value(list, lo, hi, form, value);
    if (result == OPTION_NUMBER_REFUSED) name_refused_value(keyword_in_capitals(keyword), option_value_word(list));
    return result;
}

// For options that may stand without a number. A refused word is not named yet but noted in
// runtime_state.pending_refusal; settle_option_refusal decides at the step where the walk reaches
// the word. The value pointer is kept until then, so it must point to something that outlives the
// call, such as an option field.
int take_optional_option_number(Option_word_list &list, const char *keyword, double lo, double hi,
                                Option_number_form form, double *value, const double *without_value)
{
    const int result = take_number_value(list, lo, hi, form, value);
    if (result == OPTION_NUMBER_REFUSED) {
        // "icem_tol read_names" gives no value: read_names is the next
        // option. Whether the word is one is known only once the walk has
        // offered it to every stage.
        Pending_option_refusal &p = runtime_state.pending_refusal;
        // There is room for one waiting refusal. An earlier one that no step has settled is named
        // now, as the lines below would overwrite it unseen.
        if (p.words) finish_option_refusals(p.words);
        p.words = list.words;
        p.index = list.i + 1;
        p.keyword = keyword_in_capitals(keyword);
        p.value = value;
        // The fall-back number is copied, so the caller's pointer need not last. The flag is
        // stored beside it because 0.0 alone could not tell "no fall-back" from a fall-back of
        // zero.
        p.has_without_value = without_value != nullptr;
        p.without_value = without_value ? *without_value : 0.0;
    }
    return result;
}

// The walk calls this at the end of each step, with first as the index where the step began and
// list.i where it ended. Take "edge_tol ascii" at indexes 4 and 5: step 4 notes index 5, which
// lies beyond list.i, so the refusal waits. Step 5 begins on "ascii", a stage takes it, and the
// word is not named.
void settle_option_refusal(const Option_word_list &list, int first, bool taken)
{
    Pending_option_refusal &p = runtime_state.pending_refusal;
    // The word pointer shows which list the refusal belongs to, so a walk over another list leaves
    // it alone.
    if (!p.words || p.words != list.words || p.index < first || p.index > list.i) return;
    // A word a stage took as the value of another option is no stray word either.
    if (p.index != first) taken = true;
    if (taken) {
        // The refused word was an option, so the keyword stood without a value and gets the number
        // that goes with that, if the caller gave one. In the other branch the word is named and
        // the field is not touched here.
        if (p.has_without_value) *p.value = p.without_value;
    } else {
        name_refused_value(p.keyword, list.words[p.index]);
    }
    // Clearing the record resets the word pointer, which is the mark that nothing is waiting.
    p = Pending_option_refusal{};
}

// Closes a walk: a refusal still open for this list is named, without storing the fall-back, since
// no stage has shown the word to be an option. A program with its own loop has to make this call
// itself.
void finish_option_refusals(char **words)
{
    Pending_option_refusal &p = runtime_state.pending_refusal;
    if (!p.words || p.words != words) return;
    name_refused_value(p.keyword, p.words[p.index]);
    p = Pending_option_refusal{};
}

namespace {

using Word_list = Option_word_list;

// Reads the position afresh. After a handler has consumed a value this gives the value word, not
// the keyword, and the later stages of walk_option_words then test that word.
const char *current_word(const Word_list &s) { return s.words[s.i]; }
const char *value_word(const Word_list &s) { return option_value_word(s); }
void consume_value(Word_list &s) { consume_option_value(s); }
bool word_int(const char *w, int *v) { return option_word_int(w, v); }
bool word_double(const char *w, double *v) { return option_word_double(w, v); }

// The word's number for rows that take "the value" whatever the word is:
// a word that is no number counts as 0.
int int_or_zero(const char *w)
{
    int v = 0;
    return word_int(w, &v) ? v : 0;
}

// Null is accepted here as well, so parse_cont and parse_heal_degen_surf can pass the next word
// without testing for it first.
double double_or_zero(const char *w)
{
    double v = 0.0;
    return word_double(w, &v) ? v : 0.0;
}

// ---- messages -----------------------------------------------------------------------------

// The read and write options report to the progress file when it is open;
// during the start-up parse it is not, and the screen shows them instead
// until the file opens.
void leg_message(const char *format, ...) __attribute__((format(printf, 1, 2)));
void leg_message(const char *format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Without an open file the text goes through print_option_warning, which also keeps it, so the
    // line reaches the progress file later through flush_option_messages.
    if (progress_file) print_progress_info("%s", text);
    else print_option_warning("%s", text);
}

// ---- storing values -------------------------------------------------------------------------

// Copies a value into a fixed-size field; an over-long value is refused
// with a message and the field keeps its previous value.
bool copy_option_text(char *field, size_t size, const char *value, const char *option)
{
    size_t n = std::strlen(value);
    // The terminator needs a byte of its own, so a field of 256 bytes takes 255 characters; the
    // same bound, size - 1, is named in the message. The copy below includes the terminator
    // through n + 1.
    if (n >= size) {
        print_option_error("Error - '%s' value too long - %zu characters, at most %zu allowed\n", option, n,
                           size - 1);
        return false;
    }
    std::memcpy(field, value, n + 1);
    return true;
}

// The field owns its text: it must hold null or a block from malloc, as the old one is freed here.
// The value must not point into that old text, because it is read after the free. If the
// allocation fails, the field ends up null and a message is given.
void set_owned_text(char **field, const char *value)
{
    std::free(*field);
    size_t n = std::strlen(value) + 1;
    *field = static_cast<char *>(std::malloc(n));
    if (*field) std::memcpy(*field, value, n);
    else print_option_error("Memory allocation error\n");
}

// A row whose value is a file or name: stored (and consumed) when present.
bool take_owned_value(Word_list &s, char **field)
{
    // Without a next word neither the field nor the position changes, and false lets the caller
    // choose its own message.
    const char *v = value_word(s);
    if (!v) return false;
    set_owned_text(field, v);
    consume_value(s);
    return true;
}

// A tolerance row: the value is stored (and consumed) when lo < v and
// (v < hi, or v <= hi when hi_inclusive); otherwise the field becomes
// otherwise_value (when not null).
void take_tolerance(Word_list &s, double *field, double lo, double hi, bool hi_inclusive,
                    const double *otherwise_value)
{
    double v = 0.0;
    const char *w = value_word(s);
    // option_number_of includes the upper bound, so the exclusive form needs the extra test below:
    // check_tol with an upper bound of 10 takes 9.9 but not 10. With HUGE_VAL as the bound, every
    // finite number above lo passes. A word that is not taken stays in the list, and nothing is
    // printed about it.
    const int read = option_number_of(w, lo, hi, Option_number_form::whole_word, &v);
    if (read == OPTION_NUMBER_TAKEN && (hi_inclusive || v < hi)) {
        *field = v;
        consume_value(s);
    } else if (otherwise_value) {
        *field = *otherwise_value;
    }
}

// A named object rather than a literal, because take_tolerance takes the fall-back by address and
// reads null as "keep the field".
const double minus_one = -1.0;

// The tolerance rows of the read and write legs: (0, 1], else -1.
void take_unit_tolerance(Word_list &s, double *field) { take_tolerance(s, field, 0.0, 1.0, true, &minus_one); }

// An edge tolerance: anything but a value above 0 and up to 1 leaves it
// without one (-1), whatever it held before, as its own rule says; the
// general rule that a refused number keeps the previous value is for the
// options that give no such value of their own. The refused word is still
// named (unless it is the next option), so that a mistyped tolerance is
// never passed over in silence.
void take_named_unit_tolerance(Word_list &s, const char *keyword, double *field)
{
    // No fall-back is handed over, since the field gets -1 right here on any result but a taken
    // number. What waits in the pending refusal then serves only to name the word.
    if (take_optional_option_number(s, keyword, 0.0, 1.0, Option_number_form::whole_word, field, nullptr) !=
        OPTION_NUMBER_TAKEN)
        *field = minus_one;
}

// A path option of the progress file: the path goes into the progress-file
// path; false (and read_errors) when there is no value.
bool take_progress_path(Word_list &s, const char *option)
{
    const char *v = value_word(s);
    if (!v) {
        print_option_error("Error - '%s' option specified but no filename supplied\n", option);
        translator_options.read_errors = 1;
        return false;
    }
    // The word is consumed before its length is checked, so a path too long for the field is still
    // used up and not tested as a general option.
    consume_value(s);
    return copy_option_text(progress_file_path, sizeof progress_file_path, v, option);
}

// A name for the CATIA V4 set or tag list: the list routines change the
// name in place, so they get a copy rather than the caller's word.
std::vector<char> mutable_copy(const char *w) { return std::vector<char>(w, w + std::strlen(w) + 1); }

// ---- fixed arguments ------------------------------------------------------------------------

// The program's own arguments whose next word is a value (input, output,
// progress file, title ...), never an option.
bool is_fixed_argument(const char *w)
{
    // These are compared exactly, with no form in capitals. The walk skips the word after them, so
    // a title or file name such as "overwrite" does not set that option.
    static const char *const fixed[] = {"-i", "-o", "-l", "-s", "-pn", "-t"};
    for (const char *f : fixed)
        if (std::strcmp(w, f) == 0) return true;
    return false;
}

// ---- handlers of the general options ----------------------------------------------------------

// The record's members themselves, so that the option tables below are
// constant tables.
constexpr Translator_options &opt = runtime_state.options;
// Some words set switches of the option record and of the progress record together; this reference
// lets the handlers reach the second one.
constexpr Gco_progress_globals &prog = runtime_state.progress_switches;

// The factor is the length of one unit in millimetres, so "inches" stores 25.4 and "feet" stores
// 304.8.
struct Unit_name { const char *name; double factor; };
const Unit_name unit_names[] = {
    {"mm", 1.0}, {"m", 1000.0}, {"metre", 1000.0}, {"metres", 1000.0},
    {"inches", 25.4}, {"feet", 304.8}, {"yards", 914.4},
};

// A unit name is tried first, then any number above 0, so "units inches" and "units 25.4" store
// the same factor. A missing value sets read_errors; an unknown one is only reported.
void parse_units(Word_list &s, const Option_row &)
{
    const char *v = value_word(s);
    if (!v) {
        print_option_error("Error - Units option specified but no value supplied\n");
        opt.read_errors = 1;
        return;
    }
    for (const Unit_name &u : unit_names) {
        if (is_word(v, u.name)) {
            opt.units = u.factor;
            consume_value(s);
            return;
        }
    }
    double factor = 0.0;
    if (word_double(v, &factor) && factor > 0.0) {
        opt.units = factor;
        consume_value(s);
        return;
    }
    // The word is not consumed and the previous factor stays, so the walk goes on to test this
    // word as an option of its own.
    print_option_error("Error - Units value invalid - %s\n", v);
}

// Takes any finite factor above 0. As with the units, only a missing value sets read_errors, and a
// refused word is left for the walk.
void parse_scale(Word_list &s, const Option_row &)
{
    const char *v = value_word(s);
    double factor = 0.0;
    if (!v) {
        print_option_error("Error - Scale option specified but no value supplied\n");
        opt.read_errors = 1;
    } else if (word_double(v, &factor) && factor > 0.0) {
        opt.scale = factor;
        consume_value(s);
    } else {
        print_option_error("Error - Scale value invalid - %s\n", v);
    }
}

// Both ends of the range go through here, and zero is accepted. The two fields are not compared
// with each other, since either word may come first in the list.
void parse_from_to(Word_list &s, int *field, const char *name)
{
    const char *v = value_word(s);
    if (!v) {
        print_option_error("Error - %s option specified but no value supplied\n", name);
        opt.read_errors = 1;
        return;
    }
    int n = 0;
    if (word_int(v, &n) && n >= 0) {
        *field = n;
        consume_value(s);
    } else {
        print_option_error("Error - %s parameter invalid - %s\n", name, v);
    }
}

void parse_from(Word_list &s, const Option_row &) { parse_from_to(s, &opt.from, "FROM"); }
void parse_to(Word_list &s, const Option_row &) { parse_from_to(s, &opt.to, "TO"); }

void parse_mask(Word_list &s, const Option_row &)
{
    const char *v = value_word(s);
    // A missing mask file is only a warning and does not set read_errors, unlike a missing
    // env_file.
    if (!v) {
        print_option_warning("MASK option specified with no file defined\n");
        return;
    }
    consume_value(s);
    copy_option_text(opt.mask, sizeof opt.mask, v, "mask");
}

// The identifier is stored only and takes no value word: it is word 1 of
// the list, and the word after the keyword is read as an option of its own.
void parse_equip_id(Word_list &s, const Option_row &)
{
    // The list must hold at least two words before word 1 can be read, wherever the keyword itself
    // stands.
    if (s.count < 2 || !s.words[1]) return;
    copy_option_text(opt.equip_id, sizeof opt.equip_id, s.words[1], "equip_id");
}

void parse_env_file(Word_list &s, const Option_row &)
{
    const char *v = value_word(s);
    if (!v) {
        print_option_error("Error - 'env_file' option specified but no filename supplied\n");
        opt.read_errors = 1;
        return;
    }
    consume_value(s);
    copy_option_text(opt.env_file, sizeof opt.env_file, v, "env_file");
}

void parse_progress_file(Word_list &s, const Option_row &) { take_progress_path(s, "progress_file"); }

void parse_append_progress_file(Word_list &s, const Option_row &)
{
    // The append switch is set only once the path is stored; a missing or over-long path leaves it
    // as it was.
    if (take_progress_path(s, "append_progress_file")) opt.append_progress_file = 1;
}

// The component words: the row's value is the component mode, its word in
// upper case names it in the message.
void parse_component(Word_list &s, const Option_row &row)
{
    // Four words share one mode and one name, so a later one replaces both: "component A subassy
    // B" ends with mode 3 and the name B.
    const char *v = value_word(s);
    if (!v) {
        std::string upper = row.word;
        for (char &c : upper) c = upper_char(c);
        print_option_warning("%s command line argument specified with no name - ignored", upper.c_str());
        return;
    }
    opt.component = row.value;
    set_owned_text(&opt.component_name, v);
    consume_value(s);
}

// The simplify words: the row's value is the faces mode (0 none), plus 10
// when the edges are simplified too.
void parse_simplify(Word_list &s, const Option_row &row)
{
    // The value packs two choices: 11 gives faces mode 1 with edges, 10 gives edges alone, and 3
    // gives faces mode 3 without edges.
    int faces_mode = row.value % 10;
    bool edges = row.value >= 10;
    if (faces_mode) opt.simplify_faces = faces_mode;
    if (edges) opt.simplify_edges = 1;
    double tol = 0.0;
    const char *v = value_word(s);
    // The modes are already set at this point, so the keyword works without a number. A tolerance
    // must lie strictly between 0 and 10; any other word is left unconsumed and the stored
    // tolerances stay.
    if (!v || !word_double(v, &tol) || tol <= 0.0 || tol >= 10.0) return;
    if (faces_mode && edges) {
        opt.simp_faces_tol = tol;
        // When both are simplified, the edges get a tenth of the given tolerance: "simplify_solids
        // 0.5" stores 0.5 for the faces and 0.05 for the edges.
        opt.simp_edges_tol = tol / 10.0;
    } else if (faces_mode) {
        opt.simp_faces_tol = tol;
    } else {
        opt.simp_edges_tol = tol;
    }
    consume_value(s);
}

// The diagnostics words add up rather than set.
void add_surf_check_report(Word_list &, const Option_row &row) { opt.surf_check_report += row.value; }

// One row can set one field, so this handler spreads the value over three. The "non" word stores 0
// in all of them and so also undoes an earlier stroke_pmi or pp_pmi.
void set_stroked_pmi(Word_list &, const Option_row &row)
{
    opt.write_stroked_pmi = opt.pp_pmi = opt.stroke_pmi = row.value;
}

// Stroking everything includes the plain stroking, so both switches go on and the user need not
// give both words.
void set_stroke_all_pmi(Word_list &, const Option_row &) { opt.stroke_pmi = opt.stroke_all_pmi = 1; }

void set_smart_sketch(Word_list &, const Option_row &) { opt.smart_sketch = opt.smart = 1; }

// no_ent_messages turns the entity messages off in every leg, the RERERE
// writer's own switch included: the word's own rule says so. The writer's
// account of the switches it reads has both words leave it on, but that
// only lists what the writer reads, and the word is the parser's; a user who
// asks for no entity lines gets none from the write either.
void set_ent_messages(Word_list &, const Option_row &row)
{
    opt.ent_messages = prog.read_ents = prog.write_ents = row.value;
}

// The same word has a second effect in parse_options: nothing is consumed here, so the read and
// write group then tests it too, and its off_ditto and offditto rows set ditto_structure to 0.
// That table knows the lower-case and upper-case forms only, while this one takes any case.
void set_off_ditto(Word_list &, const Option_row &) { opt.off_ditto = prog.off_ditto = 1; }

// The two switches are kept opposite, so the last of these words decides and they cannot both be
// left on by them.
void set_quads(Word_list &, const Option_row &row)
{
    opt.beautiful_quads = row.value;
    opt.any_quads = !row.value;
}

// Tagging needs feature removal in mode 1, so this replaces a mode 2 that an earlier
// remove_features has set. The row's value, 1 to 3, tells the kinds of tagging apart.
void set_tag_holes(Word_list &, const Option_row &row)
{
    opt.remove_features = 1;
    opt.tag_holes = row.value;
}

// Any finite number above 0 is taken. Otherwise the tolerance stays as it was and the next word is
// left for the walk.
void parse_mprops_tol(Word_list &s, const Option_row &)
{
    take_tolerance(s, &opt.mprops_tol, 0.0, HUGE_VAL, false, nullptr);
}

void parse_confirm(Word_list &s, const Option_row &)
{
    // The next word is the confirm number whatever it is.
    const char *v = value_word(s);
    opt.confirm = 1;
    if (v) {
        int n = int_or_zero(v);
        // "confirm 3" stores 3, while "confirm 0", "confirm -2" and "confirm abc" all store 1. The
        // word is consumed in each case.
        opt.confirm = n < 1 ? 1 : n;
        consume_value(s);
    }
}

void parse_max_nerr(Word_list &s, const Option_row &)
{
    int n = 0;
    const char *v = value_word(s);
    if (v && word_int(v, &n)) {
        opt.max_nerr = n;
        consume_value(s);
    } else {
        // Without a number the limit is set to 50, replacing an earlier one, and the next word is
        // left in place. A number is stored without a range test, so 0 and negative values pass.
        opt.max_nerr = 50;
    }
}

void parse_search_path(Word_list &s, const Option_row &)
{
    if (!take_owned_value(s, &opt.search_path)) print_option_warning("  No search path given\n");
}

void parse_alt_messages_dir(Word_list &s, const Option_row &)
{
    if (!take_owned_value(s, &opt.alt_messages_dir))
        print_option_warning("ALT_MESSAGES_DIR argument specified with no name - ignored\n");
}

// The row has already switched the analysis on; this adds the tolerance, or -1 when no number
// above 0 follows. An earlier tolerance is thus dropped by a later bare "analyse".
void parse_analyse(Word_list &s, const Option_row &)
{
    take_tolerance(s, &opt.analyse_tol, 0.0, HUGE_VAL, false, &minus_one);
}

void parse_map_font_stroked(Word_list &s, const Option_row &)
{
    if (!take_owned_value(s, &opt.map_font_stroked)) print_option_warning("  No 'map_font_stroked' filename given\n");
}

void parse_surf_check_tol(Word_list &s, const Option_row &)
{
    const char *v = value_word(s);
    double tol = 0.0;
    if (!v) {
        print_option_error("Error - surf_check_tol option specified but no value supplied\n");
        opt.read_errors = 1;
    } else if (word_double(v, &tol)) {
        // No range applies here: 0 and negative numbers are stored too. A word that is no number
        // is left for the walk, without a message.
        opt.surf_check_tol = tol;
        consume_value(s);
    }
}

void parse_base_layer(Word_list &s, const Option_row &)
{
    const char *v = value_word(s);
    int layer = 0;
    if (!v) {
        print_option_error("Error - base_layer option specified but no value supplied\n");
        opt.read_errors = 1;
    } else if (word_int(v, &layer) && layer >= 0) {
        opt.base_layer = layer;
        consume_value(s);
    } else {
        print_option_error("Error - base_layer invalid - %s\n", v);
    }
}

// Both ends are left out, so 0 and 10 are refused. A refusal is silent and keeps the previous
// tolerance.
void parse_check_tol(Word_list &s, const Option_row &) { take_tolerance(s, &opt.check_tol, 0.0, 10.0, false, nullptr); }
void parse_line_tol(Word_list &s, const Option_row &) { take_tolerance(s, &opt.line_tol, 0.0, 10.0, false, nullptr); }

void parse_strip_val(Word_list &s, const Option_row &)
{
    take_tolerance(s, &opt.strip_val, 0.0, HUGE_VAL, false, nullptr);
}

void parse_entity_colour(Word_list &s, const Option_row &)
{
    // All three words must be there: with the keyword at index 4, the count must be at least 8 for
    // words 5 to 7. With fewer, none is taken. A word that is no number counts as 0, and the 0 to
    // 255 named in the message is not checked here.
    if (s.i + 3 < s.count) {
        for (int k = 0; k < 3; ++k) opt.entity_colour[k] = int_or_zero(s.words[s.i + 1 + k]);
        // The position ends on the third number, as after a single consumed value, so the step of
        // the walk moves past it.
        s.i += 3;
    } else {
        print_option_warning(
            "ENTITY_COLOUR command line argument specified requires 3 integer args [0-255] - ignored");
    }
}

void parse_quads_feature_angle(Word_list &s, const Option_row &)
{
    double angle = 0.0;
    const char *v = value_word(s);
    // Written out rather than passed to take_tolerance because an angle of 0 is allowed, and the
    // lower bound there is left out of the range.
    if (v && word_double(v, &angle) && angle >= 0.0 && angle < 90.0) {
        opt.quads_feature_angle = angle;
        consume_value(s);
    }
}

void parse_n_threads(Word_list &s, const Option_row &)
{
    int n = 0;
    const char *v = value_word(s);
    // Any whole number is stored, with no limit at either end; without one the previous count
    // stays.
    if (v && word_int(v, &n)) {
        opt.n_threads = n;
        consume_value(s);
    }
}

// ---- table A: general options ---------------------------------------------------------------
// A family of words that share a stem is one stem row (no field, no
// handler) below its members: a word of the stem that is no member stops
// the stage and sets nothing.

using M = Option_match;

// The first matching row ends the search, so order matters. The exact words of a family must stand
// above its stem row: below {"mprops", begins}, the row for "mprops_tol" could not be reached. A
// contains row reaches further still, as any later word with "assoc" in it would stop there. A
// stem row still counts as a match, so "mprops_x" ends the stage without setting anything.
const Option_row general_options[] = {
    {"mask", M::lower_word, nullptr, 0, nullptr, parse_mask},
    {"-mF", M::lower_word, nullptr, 0, nullptr, parse_mask},
    {"MASK", M::lower_word, nullptr, 0, nullptr, parse_mask},
    {"from", M::word, nullptr, 0, nullptr, parse_from},
    {"to", M::word, nullptr, 0, nullptr, parse_to},
    {"progress_file", M::word, nullptr, 0, nullptr, parse_progress_file},
    {"equip_id", M::word, nullptr, 0, nullptr, parse_equip_id},
    {"env_file", M::word, nullptr, 0, nullptr, parse_env_file},
    {"units", M::word, nullptr, 0, nullptr, parse_units},
    {"unit", M::word, nullptr, 0, nullptr, parse_units},
    {"scale", M::word, nullptr, 0, nullptr, parse_scale},
    {"write_stroked_pmi", M::word, nullptr, 1, nullptr, set_stroked_pmi},
    {"write_non_stroked_pmi", M::word, nullptr, 0, nullptr, set_stroked_pmi},
    {"_stroked_pmi", M::contains, nullptr, 0, nullptr, nullptr},
    {"stroke_pmi", M::word, &opt.stroke_pmi, 1, nullptr, nullptr},
    {"stroke_all_pmi", M::word, nullptr, 0, nullptr, set_stroke_all_pmi},
    {"pp_pmi", M::word, &opt.pp_pmi, 1, nullptr, nullptr},
    {"stroke_debug", M::word, &opt.stroke_debug, 1, nullptr, nullptr},
    {"stroke_debug_on", M::word, &opt.stroke_debug, 1, nullptr, nullptr},
    {"no_stroke_debug", M::word, &opt.stroke_debug, 0, nullptr, nullptr},
    {"stroke_debug_off", M::word, &opt.stroke_debug, 0, nullptr, nullptr},
    {"stroke_debug", M::contains, nullptr, 0, nullptr, nullptr},
    {"pmi_attr", M::word, &opt.pmi_attr, 1, nullptr, nullptr},
    {"mprops", M::word, &opt.mprops, MPROPS_ON, nullptr, nullptr},
    {"mprops_off", M::word, &opt.mprops, 0, nullptr, nullptr},
    {"mprops_tol", M::word, nullptr, 0, nullptr, parse_mprops_tol},
    {"mprops", M::begins, nullptr, 0, nullptr, nullptr},
    {"smart", M::word, &opt.smart, 1, nullptr, nullptr},
    {"smart_sketch", M::word, nullptr, 0, nullptr, set_smart_sketch},
    {"smart", M::begins, nullptr, 0, nullptr, nullptr},
    {"non_assoc", M::word, &opt.assoc, NON_ASSOC, nullptr, nullptr},
    {"assoc", M::word, &opt.assoc, 0, nullptr, nullptr},
    {"pt_assoc", M::word, &opt.pt_assoc, 1, nullptr, nullptr},
    {"no_pt_assoc", M::word, &opt.pt_assoc, 0, nullptr, nullptr},
    {"assoc", M::contains, nullptr, 0, nullptr, nullptr},
    {"quiet", M::word, &opt.quiet, 1, nullptr, nullptr},
    {"verbose", M::word, &opt.quiet, 0, nullptr, nullptr},
    {"confirm", M::word, nullptr, 0, nullptr, parse_confirm},
    {"draft", M::word, &entmask[MASK_DRAFT], 2, nullptr, nullptr},
    {"component", M::word, nullptr, 1, nullptr, parse_component},
    {"components", M::word, nullptr, 2, nullptr, parse_component},
    {"subassy", M::word, nullptr, 3, nullptr, parse_component},
    {"entity_list", M::word, nullptr, 4, nullptr, parse_component},
    {"struct_read", M::word, &opt.struct_read, 1, nullptr, nullptr},
    {"viewer", M::word, &opt.viewer, 1, nullptr, nullptr},
    {"max_nerr", M::word, nullptr, 0, nullptr, parse_max_nerr},
    {"print_mask", M::word, &opt.print_mask, 1, nullptr, nullptr},
    {"print_mask_layer", M::word, &opt.print_mask, 2, nullptr, nullptr},
    {"print_mask", M::begins, nullptr, 0, nullptr, nullptr},
    {"no_concat_assy", M::word, &opt.concat_assy, 0, nullptr, nullptr},
    {"uncontained", M::word, &opt.concat_assy, 0, nullptr, nullptr},
    {"concat_assy", M::word, &opt.concat_assy, 1, nullptr, nullptr},
    {"contained", M::word, &opt.concat_assy, 1, nullptr, nullptr},
    {"concat_assy", M::contains, nullptr, 0, nullptr, nullptr},
    {"contained", M::contains, nullptr, 0, nullptr, nullptr},
    {"delete_parts", M::word, &opt.delete_parts, 1, nullptr, nullptr},
    {"overwrite", M::word, &opt.delete_parts, 1, nullptr, nullptr},
    {"use_parts", M::word, &opt.delete_parts, 0, nullptr, nullptr},
    {"no_overwrite", M::word, &opt.delete_parts, 0, nullptr, nullptr},
    {"_parts", M::contains, nullptr, 0, nullptr, nullptr},
    {"overwrite", M::contains, nullptr, 0, nullptr, nullptr},
    {"search_path", M::word, nullptr, 0, nullptr, parse_search_path},
    {"alt_messages_off", M::word, &opt.alt_messages, 0, nullptr, nullptr},
    {"alt_messages_dir", M::word, nullptr, 0, nullptr, parse_alt_messages_dir},
    {"alt_messages", M::begins_any_case, nullptr, 0, nullptr, nullptr},
    {"analyse", M::word, &opt.analyse, 1, nullptr, parse_analyse},
    {"no_level0_msg", M::word, &opt.no_level0_msg, 0, nullptr, nullptr},
    {"ent_messages", M::word, nullptr, 1, nullptr, set_ent_messages},
    {"no_ent_messages", M::word, nullptr, 0, nullptr, set_ent_messages},
    {"ent_messages", M::contains, nullptr, 0, nullptr, nullptr},
    {"bsh", M::word, &opt.bsh, 1, nullptr, nullptr},
    {"map_fig", M::begins, &opt.map_fig, 1, nullptr, nullptr},
    {"mapfig", M::begins, &opt.map_fig, 1, nullptr, nullptr},
    {"map_font", M::word, &opt.map_font, 1, nullptr, nullptr},
    {"mapfont", M::word, &opt.map_font, 1, nullptr, nullptr},
    {"map_font_stroked", M::word, nullptr, 0, nullptr, parse_map_font_stroked},
    {"map_font", M::begins, nullptr, 0, nullptr, nullptr},
    {"mapfont", M::begins, nullptr, 0, nullptr, nullptr},
    {"order_domain", M::begins, &opt.order_domain, 1, nullptr, nullptr},
    {"orderdomain", M::begins, &opt.order_domain, 1, nullptr, nullptr},
    {"csg_brep", M::word, &opt.csg_brep, 1, nullptr, nullptr},
    {"merge_sewn_edges", M::word, &opt.merge_sewn_edges, 1, nullptr, nullptr},
    {"surf_check", M::word, &opt.surf_check, 1, nullptr, nullptr},
    {"surf_chck", M::word, &opt.surf_check, 1, nullptr, nullptr},
    {"surf_check_diags", M::word, nullptr, 1, nullptr, add_surf_check_report},
    {"surf_chck_diags", M::word, nullptr, 1, nullptr, add_surf_check_report},
    {"surf_check_diags_all", M::word, nullptr, 2, nullptr, add_surf_check_report},
    {"surf_chck_diags_all", M::word, nullptr, 2, nullptr, add_surf_check_report},
    {"plot_surf_check_error_pts", M::word, &opt.plot_surf_check_error_pts, 1, nullptr, nullptr},
    {"plot_surf_chck_error_pts", M::word, &opt.plot_surf_check_error_pts, 1, nullptr, nullptr},
    {"surf_check_tol", M::word, nullptr, 0, nullptr, parse_surf_check_tol},
    {"surf_chck_tol", M::word, nullptr, 0, nullptr, parse_surf_check_tol},
    {"face_feat_attr", M::word, &opt.face_feat_attr, 1, nullptr, nullptr},
    {"groups_on", M::word, &opt.groups, 1, nullptr, nullptr},
    {"groups_off", M::word, &opt.groups, 0, nullptr, nullptr},
    {"cycle_layer", M::word, &opt.cycle_layer, 1, nullptr, nullptr},
    {"base_layer", M::word, nullptr, 0, nullptr, parse_base_layer},
    {"density", M::word, &opt.density, 1, nullptr, nullptr},
    {"progress_bar", M::word, &opt.progress_bar, 1, nullptr, nullptr},
    {"progress_bar_rd", M::lower_word, &opt.progress_bar, 11, nullptr, nullptr},
    {"progress_bar_wr", M::lower_word, &opt.progress_bar, 21, nullptr, nullptr},
    {"cops_data", M::word, nullptr, 0, &opt.cops_data, nullptr},
    {"make_face_force", M::word, &opt.make_face_force, 1, nullptr, nullptr},
    {"simplify_solids", M::word, nullptr, 11, nullptr, parse_simplify},
    {"simplify_faces", M::word, nullptr, 1, nullptr, parse_simplify},
    {"simplify_faces_cadds", M::word, nullptr, 2, nullptr, parse_simplify},
    {"simplify_faces_srev", M::word, nullptr, 3, nullptr, parse_simplify},
    {"simplify_edges", M::word, nullptr, 10, nullptr, parse_simplify},
    {"simplify_diags", M::word, &opt.simplify_diags, 1, nullptr, nullptr},
    {"validate", M::word, &opt.validate, 1, nullptr, nullptr},
    {"assy_script", M::word, &opt.assy_script, 1, nullptr, nullptr},
    {"as_command", M::word, nullptr, 0, &opt.as_command, nullptr},
    {"as_out_dir", M::word, nullptr, 0, &opt.as_out_dir, nullptr},
    {"as_out_type", M::word, nullptr, 0, &opt.as_out_type, nullptr},
    {"as_leaf_node_args", M::word, nullptr, 0, &opt.as_leaf_node_args, nullptr},
    {"as_top_level_args", M::word, nullptr, 0, &opt.as_top_level_args, nullptr},
    {"as_update_file", M::word, nullptr, 0, &opt.as_update_file, nullptr},
    {"as_top_level_name", M::word, nullptr, 0, &opt.as_top_level_name, nullptr},
    {"tess_output", M::word, &opt.tess_output, 1, nullptr, nullptr},
    {"check_tol", M::word, nullptr, 0, nullptr, parse_check_tol},
    {"line_tol", M::word, nullptr, 0, nullptr, parse_line_tol},
    {"strip_val", M::word, nullptr, 0, nullptr, parse_strip_val},
    {"strip_voids", M::word, &opt.strip_voids, 1, nullptr, nullptr},
    {"strip_", M::begins, nullptr, 0, nullptr, nullptr},
    {"append_progress_file", M::word, nullptr, 0, nullptr, parse_append_progress_file},
    {"mfclt_check", M::word, &opt.mfclt_check, 1, nullptr, nullptr},
    {"entity_colour", M::word, nullptr, 0, nullptr, parse_entity_colour},
    {"entity_color", M::word, nullptr, 0, nullptr, parse_entity_colour},
    {"assembly_info_file", M::lower_word, nullptr, 0, &opt.assembly_info_file, nullptr},
    {"material_mapping_file", M::lower_word, nullptr, 0, &opt.material_mapping_file, nullptr},
    {"no_exploded_views", M::lower_word, &opt.no_exploded_views, 0, nullptr, nullptr},
    {"keep_ks_attrs", M::lower_word, &opt.remove_ks_attrs, 0, nullptr, nullptr},
    {"generate_bom_property", M::lower_word, &opt.generate_bom_property, 1, nullptr, nullptr},
    {"remove_features_orig", M::lower_word, &opt.remove_features, 1, nullptr, nullptr},
    {"remove_features", M::lower_word, &opt.remove_features, 2, nullptr, nullptr},
    {"remove_features", M::begins_lower, nullptr, 0, nullptr, nullptr},
    {"orient_open_solids", M::lower_word, &opt.orient_open_solids, 1, nullptr, nullptr},
    {"create_quads", M::lower_word, &opt.create_quads, 1, nullptr, nullptr},
    {"wod", M::lower_word, &opt.wod, 1, nullptr, nullptr},
    {"quads_feature_angle", M::lower_word, nullptr, 0, nullptr, parse_quads_feature_angle},
    {"n_threads", M::lower_word, nullptr, 0, nullptr, parse_n_threads},
    {"beautiful_quads", M::lower_word, nullptr, 1, nullptr, set_quads},
    {"bq", M::lower_word, nullptr, 1, nullptr, set_quads},
    {"any_quads", M::lower_word, nullptr, 0, nullptr, set_quads},
    {"aq", M::lower_word, nullptr, 0, nullptr, set_quads},
    {"dev_debug", M::any_case, &opt.dev_debug, 1, nullptr, nullptr},
    {"print_routine", M::word, &opt.dev_debug, 1, nullptr, nullptr},
    {"direct_indexing", M::word, &opt.reuse_vertices, 0, nullptr, nullptr},
    {"polys_to_tris_off", M::word, &opt.polys_to_tris, 0, nullptr, nullptr},
    {"off_ditto", M::any_case, nullptr, 0, nullptr, set_off_ditto},
    {"offditto", M::any_case, nullptr, 0, nullptr, set_off_ditto},
    {"tag_holes", M::any_case, nullptr, 1, nullptr, set_tag_holes},
    {"tag_holes_xml", M::any_case, nullptr, 2, nullptr, set_tag_holes},
    {"tag_all_holes", M::any_case, nullptr, 3, nullptr, set_tag_holes},
    {"tag_", M::begins_any_case, nullptr, 0, nullptr, nullptr},
    {"create_materials", M::word, &opt.create_materials, 1, nullptr, nullptr},
    {"create_materials_off", M::word, &opt.create_materials, 0, nullptr, nullptr},
    {"create_materials", M::begins, nullptr, 0, nullptr, nullptr},
    {"attributes_file", M::word, nullptr, 0, &opt.attributes_file, nullptr},
    {"attr_file_include", M::word, nullptr, 0, &opt.attr_file_include, nullptr},
    {"remove_groups_with_axis_systems", M::word, &opt.remove_groups_with_axis_systems, 1, nullptr, nullptr},
    {"remove_groups_with_axis_systems_off", M::word, &opt.remove_groups_with_axis_systems, 0, nullptr, nullptr},
    {"remove_groups_with_axis_systems", M::begins, nullptr, 0, nullptr, nullptr},
};

// ---- table B: progress words ----------------------------------------------------------------

struct Progress_word {
    // Two spellings set one switch to 1 or 0. The member pointer names the switch without tying
    // the table to a particular record.
    const char *on;
    const char *off;
    int Gco_progress_globals::*field;
};
const Progress_word progress_words[] = {
    {"header", "noheader", &Gco_progress_globals::header},
    {"footer", "nofooter", &Gco_progress_globals::footer},
    {"listents", "nolistents", &Gco_progress_globals::list_ents},
    {"readents", "noreadents", &Gco_progress_globals::read_ents},
    {"writeents", "nowriteents", &Gco_progress_globals::write_ents},
    {"errors", "noerrors", &Gco_progress_globals::errors},
    {"warnings", "nowarnings", &Gco_progress_globals::warnings},
    {"info", "noinfo", &Gco_progress_globals::info},
    {"debug", "nodebug", &Gco_progress_globals::debug},
    {"classify", "noclassify", &Gco_progress_globals::classify},
    {"screenprint", "noscreenprint", &Gco_progress_globals::screen_print},
    {"options", "nooptions", &Gco_progress_globals::options},
    {"progress_xml", "noprogress_xml", &Gco_progress_globals::progress_xml},
};

// True when w is a progress keyword.
bool parse_progress_option(const char *w)
{
    Gco_progress_globals &g = gco_progress_globals;
    // The two group words set ten switches and leave classify, screen_print and progress_xml
    // alone. As the words act in list order, "noprogress errors" keeps the error lines, while
    // "errors noprogress" turns them off.
    if (is_word(w, "noprogress")) {
        g.header = g.footer = g.list_ents = g.errors = g.warnings = 0;
        g.info = g.read_ents = g.write_ents = g.options = g.debug = 0;
        return true;
    }
    if (is_word(w, "summary")) {
        g.header = g.footer = g.list_ents = g.errors = g.options = 1;
        g.warnings = g.info = g.debug = g.read_ents = g.write_ents = 0;
        return true;
    }
    bool taken = false;
    // The loop does not stop at a match; the words in the table all differ, so at most one row
    // acts on w.
    for (const Progress_word &p : progress_words) {
        if (is_word(w, p.on)) {
            g.*p.field = 1;
            taken = true;
        } else if (is_word(w, p.off)) {
            g.*p.field = 0;
            taken = true;
        }
    }
    return taken;
}

// ---- handlers of the read and write options ---------------------------------------------------

void parse_model(Word_list &s, const Option_row &)
{
    const char *v = value_word(s);
    if (!v) {
        leg_message("  MODEL option specified with no model number\n");
        leg_message("  Default model 1 assumed\n");
        return;
    }
    // "model 3" stores 3 and uses up the word. "model 0" or "model ascii" stores 1 and leaves the
    // word for the walk.
    int n = int_or_zero(v);
    opt.model = n ? n : 1;
    if (n) consume_value(s);
}

void parse_props(Word_list &s, const Option_row &)
{
    const char *v = value_word(s);
    // The row has already set props to 1, and the file name is optional. Whether the next word is
    // one is decided by asking if such a file exists; if not, it stays in the list as the next
    // option.
    if (v && file_exists(v)) {
        set_owned_text(&opt.props_file, v);
        consume_value(s);
    }
}

void parse_prop(Word_list &s, const Option_row &)
{
    const char *v = value_word(s);
    if (!v) return;
    // This row matches any word that begins with "prop", so the exact rows for "props" must stay
    // above it in the table. A next word that is 0 or no number stores 0 and is not consumed.
    opt.prop = int_or_zero(v);
    if (opt.prop) consume_value(s);
}

void parse_cont(Word_list &s, const Option_row &)
{
    double tol = double_or_zero(value_word(s));
    // The value -1 stands for "no tolerance given". Any other number than 0 is taken, negative
    // ones included, and a word that reads as 0 is left for the walk.
    opt.cont_tol = tol != 0.0 ? tol : -1.0;
    if (tol != 0.0) consume_value(s);
}

void parse_debug_level(Word_list &s, const Option_row &)
{
    const char *v = value_word(s);
    // The debug lines go on even when no level follows or the level is unusable; the level is then
    // 10, as it also is for a typed 0.
    prog.debug = 1;
    if (!v) {
        leg_message("  DEBUG_LEVEL option specified with no number\n");
        leg_message("  Default level 10 assumed\n");
        opt.debug_level = 10;
        return;
    }
    int n = int_or_zero(v);
    opt.debug_level = n ? n : 10;
    if (n) consume_value(s);
}

void parse_cvm(Word_list &s, const Option_row &)
{
    const char *v = value_word(s);
    if (!v) {
        leg_message("  CVM option specified with no argument\n");
        leg_message("  Default level 0 - assumed\n");
        opt.cvm = 0;
        return;
    }
    // The position in this list plus one is the mode, so "SET" gives 1 and "VIEW" gives 4, in any
    // case. Reordering the names would change the stored numbers.
    static const char *const mode_names[] = {"SET", "LAYER", "ETYPE", "VIEW"};
    for (int k = 0; k < 4; ++k) {
        if (is_any_case(v, mode_names[k])) {
            opt.cvm = k + 1;
            consume_value(s);
            return;
        }
    }
    int mode = 0;
    if (word_int(v, &mode) && mode >= 1) {
        // The numbers 1 to 4 are stored as they are. A larger one, such as 7, is consumed but
        // stores 0. Below 1, or with a word that is no number, the mode is 0 too, but the word is
        // left for the walk.
        opt.cvm = mode <= 4 ? mode : 0;
        consume_value(s);
    } else {
        opt.cvm = 0;
    }
}

void parse_heal_degen_surf(Word_list &s, const Option_row &)
{
    double value = double_or_zero(value_word(s));
    // The row has already switched the healing on; without a number other than 0 the value becomes
    // 0.1.
    opt.heal_value = value != 0.0 ? value : 0.1;
    if (value != 0.0) consume_value(s);
}

// Shared by the set and tag words. Both functions come from a hook table and may be empty; then
// the first empty one is reported by its name and no mask changes. The name is consumed either
// way, so it is not left behind as an option.
void parse_name_mask(Word_list &s, void (*set_default)(int), void (*add)(const char *, int),
                     const char *set_default_entry, const char *add_entry, const char *missing)
{
    const char *v = value_word(s);
    if (!v) {
        leg_message("%s", missing);
        return;
    }
    if (!set_default || !add) {
        report_empty_hook(MASK_READER_HOOKS_NAME, set_default ? add_entry : set_default_entry);
    } else {
        // The copy lasts until the end of this block, which covers the call that may change it.
        // The default is set before the name is added, and it is set again for each such word in
        // the list.
        std::vector<char> name = mutable_copy(v);
        set_default(0);
        add(name.data(), 1);
    }
    consume_value(s);
}

void parse_read_set(Word_list &s, const Option_row &)
{
    // The hooks are read when the word is met, so they must be filled before the options are
    // parsed.
    parse_name_mask(s, mask_reader_hooks.set_default_set_mask, mask_reader_hooks.add_set_mask,
                    "set_default_set_mask", "add_set_mask", "  No set name given\n");
}

void parse_read_tag(Word_list &s, const Option_row &)
{
    parse_name_mask(s, mask_reader_hooks.set_default_tag_mask, mask_reader_hooks.add_tag_mask,
                    "set_default_tag_mask", "add_tag_mask", "  No tag name given\n");
}

// Without a file name the field keeps its text and only the message is given. Switches in the row
// are set before this, so "surf_check_file" turns the surface check on even with no name after it.
void parse_leg_file(Word_list &s, char **field, const char *missing)
{
    if (!take_owned_value(s, field)) leg_message("%s", missing);
}

void parse_surf_check_file(Word_list &s, const Option_row &)
{
    parse_leg_file(s, &opt.surf_check_file, "  No surf check file given\n");
}

void parse_catia_fonts(Word_list &s, const Option_row &)
{
    parse_leg_file(s, &opt.catia_fonts, "  No font file given\n");
}

void parse_gvp_repfile(Word_list &s, const Option_row &)
{
    parse_leg_file(s, &opt.gvp_repfile, "  No gvp report file given\n");
}

void parse_gvp_outfile(Word_list &s, const Option_row &)
{
    parse_leg_file(s, &opt.gvp_outfile, "  No output model file given\n");
}

void parse_csg_entity(Word_list &s, const Option_row &)
{
    const char *v = value_word(s);
    // Zero means that no entity is chosen: it is stored when the value is missing, is 0 or is no
    // number, and in the last two cases the word is left for the walk.
    opt.csg_entity = v ? int_or_zero(v) : 0;
    if (opt.csg_entity) consume_value(s);
}

// This tolerance and the one for unface fall back to -1 in silence, while the two edge tolerances
// below also name the word they refuse.
void parse_pdegen(Word_list &s, const Option_row &) { take_unit_tolerance(s, &opt.pdegen_tol); }
void parse_unface(Word_list &s, const Option_row &) { take_unit_tolerance(s, &opt.unface_tol); }
void parse_edge_tol(Word_list &s, const Option_row &) { take_named_unit_tolerance(s, "edge_tol", &opt.edge_tol); }
void parse_edge_tight_tol(Word_list &s, const Option_row &)
{
    take_named_unit_tolerance(s, "edge_tight_tol", &opt.edge_tight_tol);
}

void parse_pln_to_srf(Word_list &s, const Option_row &)
{
    // The upper bound is included here, so 10000 is taken and 10000.5 gives -1. The row has set
    // pln_to_wpln to 2 before this runs.
    take_tolerance(s, &opt.plane_length, 0.0, 10000.0, true, &minus_one);
}

// The rows of these three words also set gvp to 1, so a modifier turns the main switch on by
// itself and "gvp" need not be given with it.
void set_gvp_dont_subtract(Word_list &, const Option_row &) { opt.gvp_subtract = 0; }
void set_gvp_absolute(Word_list &, const Option_row &) { opt.gvp_absolute = 1; }
void set_gvp_noshow(Word_list &, const Option_row &) { opt.gvp_noshow = 1; }

// The bezier words: the row's value is the bit; a row turns it on only from
// the states where it is off (and off from those where it is on), as the
// two bits are set apart.
void set_ensure_bezier(Word_list &, const Option_row &row)
{
    // The sign of the row's value tells on from off, and its size is the bit: 1 or 2. From state
    // 3, "no_ensure_bezier" (-1) leaves 2; from state 1, "ensure_bezier_surfs" (2) gives 3.
    int bit = row.value < 0 ? -row.value : row.value;
    bool has = (opt.ensure_bezier & bit) != 0;
    // Only the states 0 to 3 are made of these two bits; any other value in the field is left as
    // it is.
    if (opt.ensure_bezier < 0 || opt.ensure_bezier > 3) return;
    if (row.value > 0 && !has) opt.ensure_bezier |= bit;
    else if (row.value < 0 && has) opt.ensure_bezier &= ~bit;
}

// ---- table C: read and write legs -----------------------------------------------------------

const Option_row leg_options[] = {
    {"model", M::word, nullptr, 0, nullptr, parse_model},
    {"mvs", M::word, &opt.mvs, 1, nullptr, nullptr},
    {"cnode", M::begins, &opt.node_value, CNODE_ON, nullptr, nullptr},
    {"ppoin", M::begins, &opt.node_value, PPOINT_ON, nullptr, nullptr},
    {"READ_ATTR", M::lower_word, &opt.props, 1, nullptr, parse_props},
    {"read_attr", M::lower_word, &opt.props, 1, nullptr, parse_props},
    {"PROPS", M::lower_word, &opt.props, 1, nullptr, parse_props},
    {"props", M::lower_word, &opt.props, 1, nullptr, parse_props},
    {"prop", M::begins, nullptr, 0, nullptr, parse_prop},
    {"cont", M::word, &opt.cont, 1, nullptr, parse_cont},
    {"debug_level", M::word, nullptr, 0, nullptr, parse_debug_level},
    {"prim_surf", M::word, &opt.prim_surf, PRIM_SURF_ON, nullptr, nullptr},
    {"primsurf", M::word, &opt.prim_surf, PRIM_SURF_ON, nullptr, nullptr},
    {"offditto", M::word, &opt.ditto_structure, 0, nullptr, nullptr},
    {"off_ditto", M::word, &opt.ditto_structure, 0, nullptr, nullptr},
    {"cvm", M::word, nullptr, 0, nullptr, parse_cvm},
    {"dim_view_realm", M::word, &opt.dim_realm, DIM_VIEW_REALM, nullptr, nullptr},
    {"dim_draw_realm", M::word, &opt.dim_realm, 0, nullptr, nullptr},
    {"set_read", M::word, &opt.set_read, 1, nullptr, nullptr},
    {"keep_sets", M::word, &opt.set_read, 1, nullptr, nullptr},
    {"heal_degen_surf", M::word, &opt.heal_degen_surf, 1, nullptr, parse_heal_degen_surf},
    {"show_info", M::word, &opt.show_info, 1, nullptr, nullptr},
    {"read_set", M::word, nullptr, 0, nullptr, parse_read_set},
    {"read_tag", M::word, nullptr, 0, nullptr, parse_read_tag},
    {"merge_edges", M::word, &opt.merge_edges, 1, nullptr, nullptr},
    {"surf_check_file", M::word, &opt.surf_check, 1, nullptr, parse_surf_check_file},
    {"catia_fonts", M::word, nullptr, 0, nullptr, parse_catia_fonts},
    {"only_use_search_path", M::lower_word, &opt.only_use_search_path, 1, nullptr, nullptr},
    {"face_colours", M::word, &opt.face_colours, 1, nullptr, nullptr},
    {"face_colour", M::word, &opt.face_colours, 1, nullptr, nullptr},
    {"solid_colours", M::word, &opt.face_colours, 0, nullptr, nullptr},
    {"solid_colour", M::word, &opt.face_colours, 0, nullptr, nullptr},
    {"convert_cntr_form", M::word, &opt.keep_cntr_form, 0, nullptr, nullptr},
    {"keep_cntr_form", M::word, &opt.keep_cntr_form, 1, nullptr, nullptr},
    {"csg_entity", M::word, nullptr, 0, nullptr, parse_csg_entity},
    {"fea_analysis", M::word, &opt.fea_analysis, 1, nullptr, nullptr},
    {"pdegen", M::begins, &opt.pdegen, 1, nullptr, parse_pdegen},
    {"group_pipes", M::begins, &opt.pipelines, 2, nullptr, nullptr},
    {"group_pipelines", M::begins, &opt.pipelines, 1, nullptr, nullptr},
    {"ungroup_pipelines", M::begins, &opt.pipelines, 0, nullptr, nullptr},
    {"use_axs_txt_name", M::begins, &opt.use_axs_txt_name, 1, nullptr, nullptr},
    {"use_axs_name", M::begins, &opt.use_axs_txt_name, 0, nullptr, nullptr},
    {"pipeline_layer", M::begins, &opt.pipeline_layer, 1, nullptr, nullptr},
    {"facet_colour", M::word, &opt.facet_colour, 1, nullptr, nullptr},
    {"no_facet_colour", M::begins, &opt.facet_colour, 0, nullptr, nullptr},
    {"read_pmi", M::begins, &entmask[MASK_TEXT], 1, nullptr, nullptr},
    {"gvp", M::word, &opt.gvp, 1, nullptr, nullptr},
    {"gvp_dont_subtract", M::word, &opt.gvp, 1, nullptr, set_gvp_dont_subtract},
    {"gvp_absolute", M::word, &opt.gvp, 1, nullptr, set_gvp_absolute},
    {"gvp_noshow", M::word, &opt.gvp, 1, nullptr, set_gvp_noshow},
    {"gvp_repfile", M::word, &opt.gvp, 1, nullptr, parse_gvp_repfile},
    {"gvp_outfile", M::word, &opt.gvp, 1, nullptr, parse_gvp_outfile},
    {"noshow", M::word, &opt.noshow, 1, nullptr, nullptr},
    {"add_refassyname", M::word, &opt.add_refassyname, 1, nullptr, nullptr},
};

// ---- table D: the RERERE writer's options (morvelt's and vinscar's) --------------------------------

const Option_row rerere_write_options[] = {
    {"read2d", M::word, &opt.read2d, READ2D_ON, nullptr, nullptr},
    {"fixup", M::word, &opt.fixup, FIXUP_ON, nullptr, nullptr},
    {"no_fixup", M::word, &opt.fixup, 0, nullptr, nullptr},
    {"bsp_to_mc", M::word, &opt.bsp_to_mc, BSP_TO_MC_ON, nullptr, nullptr},
    {"unlink_edges", M::word, &opt.unlink_edges, UNLINK_EDGES_ON, nullptr, nullptr},
    {"sdb_diags", M::word, &opt.sdb_diags, 1, nullptr, nullptr},
    {"ascii", M::word, &opt.ascii, 1, nullptr, nullptr},
    {"write_names", M::word, &opt.write_names, 1, nullptr, nullptr},
    {"no_write_names", M::word, &opt.write_names, 0, nullptr, nullptr},
    {"ensure_bezier", M::word, nullptr, 1, nullptr, set_ensure_bezier},
    {"no_ensure_bezier", M::word, nullptr, -1, nullptr, set_ensure_bezier},
    {"ensure_bezier_surfs", M::word, nullptr, 2, nullptr, set_ensure_bezier},
    {"no_ensure_bezier_surfs", M::word, nullptr, -2, nullptr, set_ensure_bezier},
    {"ensure_bezier_both", M::word, &opt.ensure_bezier, 3, nullptr, nullptr},
    {"pln_to_wpln", M::word, &opt.pln_to_wpln, 1, nullptr, nullptr},
    {"no_pln_to_wpln", M::word, &opt.pln_to_wpln, 0, nullptr, nullptr},
    {"trim_face_surfs", M::word, &opt.trim_face_surfs, 1, nullptr, nullptr},
    {"no_trim_face_surfs", M::word, &opt.trim_face_surfs, 0, nullptr, nullptr},
    {"unface", M::word, &opt.unface, 1, nullptr, parse_unface},
    {"edge_tol", M::word, nullptr, 0, nullptr, parse_edge_tol},
    {"edge_tight_tol", M::word, nullptr, 0, nullptr, parse_edge_tight_tol},
    {"check_rational", M::word, &opt.check_rational, 1, nullptr, nullptr},
    {"break_breps", M::word, &opt.break_breps, 1, nullptr, nullptr},
    {"no_break_breps", M::word, &opt.break_breps, 0, nullptr, nullptr},
    {"resolve_dup_names", M::word, &opt.resolve_dup_names, 1, nullptr, nullptr},
    {"pln_to_srf", M::word, &opt.pln_to_wpln, 2, nullptr, parse_pln_to_srf},
    {"write_material_brep", M::begins, &opt.write_material, 2, nullptr, nullptr},
    {"write_material", M::begins, &opt.write_material, 1, nullptr, nullptr},
    {"dont_write_material", M::begins, &opt.write_material, 0, nullptr, nullptr},
    {"dont_explode_nx_groups", M::word, &opt.explode_nx_groups, 0, nullptr, nullptr},
    {"explode_nx_groups", M::word, &opt.explode_nx_groups, 1, nullptr, nullptr},
};

// The row count is deduced from the array, so a table can grow without a separate number to keep
// in step.
template <size_t N>
bool apply_rows(Word_list &s, const Option_row (&rows)[N])
{
    return apply_option_rows(s, rows, static_cast<int>(N));
}

}  // namespace

// ---- applying a table ---------------------------------------------------------------------------

bool apply_option_rows(Option_word_list &s, const Option_row *rows, int count)
{
    // The keyword is read once, before any handler moves the position, so matching does not depend
    // on what a row consumes. The caller must keep s.i below the count.
    const char *w = s.words[s.i];
    if (!w) return false;
    for (int k = 0; k < count; ++k) {
        const Option_row &row = rows[k];
        if (!option_word_matches(w, row.word, row.match)) continue;
        // The switch first: a handler then takes the row's value word.
        if (row.field) *row.field = row.value;
        // The result is not looked at: a text row with no word after it still counts as matched,
        // keeps its old text and prints nothing.
        if (row.text) take_owned_value(s, row.text);
        if (row.handler) row.handler(s, row);
        // True says that the word was recognised, not that a value was stored; stem rows and
        // refused values end here too.
        return true;
    }
    return false;
}

// ---- the parse ----------------------------------------------------------------------------------

void walk_option_words(int count, char **words, const Option_walk &walk)
{
    if (!words || count <= 0) return;
    // A negative start is taken as 0. The list is a small record of its own, so handlers move s.i
    // and not the caller's variables.
    Word_list s{count, words, walk.start < 0 ? 0 : walk.start};
    for (; s.i < s.count; ++s.i) {
        if (!s.words[s.i]) continue;
        // Kept before any stage moves s.i: settle_option_refusal needs both ends of the step to
        // see whether the refused word was covered by it.
        const int first = s.i;
        if (walk.skip_fixed_arguments && is_fixed_argument(s.words[s.i])) {
            // The bound keeps a fixed argument at the end of the list from moving past it. The
            // step counts as taken, so in "edge_tol -o" the word "-o" is seen as the next option
            // and not named as a bad tolerance.
            if (s.i + 1 < s.count) ++s.i;
            settle_option_refusal(s, first, true);
            continue;
        }
        // A row that takes a value leaves s.i on it, and the value word is
        // then tested as a progress word and a word of the program's group
        // in its own right; a value that group took is a value only.
        bool keyword = walk.before_core && walk.before_core(s, walk.context);
        // The program's early group goes first and can replace a general option of the same name.
        // The progress words and the own group are tested even when it matched.
        if (!keyword) keyword = apply_rows(s, general_options);
        // The call stands on the left so that it runs whatever keyword holds; with the operands
        // swapped, a matched option would skip the progress test.
        keyword = parse_progress_option(current_word(s)) || keyword;
        const bool taken = walk.own_group && walk.own_group(s, walk.context);
        // When the own group took the word, s.i may stand on the value it consumed, so the
        // progress words are tested again only if the walk asks for it. When it took nothing, the
        // second test normally meets the same word and sets the same switch once more.
        if (!taken || walk.progress_again_always) parse_progress_option(current_word(s));
        // This comes after all stages, because only then is it known whether the word was an
        // option of any of them.
        settle_option_refusal(s, first, keyword || taken);
    }
    finish_option_refusals(words);
}

namespace {

// The general read and write rows go first, and the writer's table is tried only for a word they
// do not match. The walk calls this with its current position, which may be a value word that a
// general option has just consumed.
bool apply_leg_options(Word_list &s, void *)
{
    return apply_rows(s, leg_options) || apply_rows(s, rerere_write_options);
}

}  // namespace

void parse_options(int count, char **words)
{
    // The walk starts at word 0, skips the values of the fixed arguments, has no early group and
    // does not test progress words again after the leg group took a word.
    walk_option_words(count, words, Option_walk{0, 1, nullptr, apply_leg_options, nullptr, 0});
}

// ---- the shared chains for programs with an option loop of their own --------------------------

bool option_word_is_fixed_argument(const char *w) { return w && is_fixed_argument(w); }

// Runs the general table on one word and returns the index of the last word used, so the caller's
// loop adds its own step: "scale 2" at index 4 returns 5. The index alone cannot show a match, as
// an option without a value returns i just like an unknown word; taken tells them apart. Progress
// words are not tested here.
int parse_core_keyword(int count, char **words, int i, bool *taken)
{
    if (taken) *taken = false;
    if (!words || i < 0 || i >= count || !words[i]) return i;
    Word_list s{count, words, i};
    const bool matched = apply_rows(s, general_options);
    if (taken) *taken = matched;
    return s.i;
}

// The edge tolerance rows may leave a refusal waiting. Inside walk_option_words it is settled
// there; a caller with its own loop has to call settle_option_refusal or finish_option_refusals,
// or the refused word is not named at that point.
bool apply_rerere_write_option(Option_word_list &list) { return apply_rows(list, rerere_write_options); }

// Adds the null test that parse_progress_option leaves out, so a gap in the word list counts as no
// keyword.
bool parse_progress_keyword(const char *w) { return w && parse_progress_option(w); }
