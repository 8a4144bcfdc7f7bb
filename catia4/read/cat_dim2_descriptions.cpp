// Named drafting descriptions (framing, character, display format and
// tolerance descriptions) as real, integer and string lists, with their echo
// at debug level 10. The count and value queries behind them are interface
// routines this reader does not provide, so every description reads empty;
// the echo still decodes whatever a description holds, position by
// position, leaving out positions beyond its counts.
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "catia4/read/cat_dim2_internal.h"
#include "catia4/read/cat_model.h"
#include "runtime/progress.h"

namespace {

// The description character values come in fixed slots of this size.
constexpr int DESC_SLOT = 17;

// Keeps a reference, not a copy, so the description has to outlive the echo object. Positions
// beyond the lists print nothing, which lets the functions below ask for a fixed layout without
// testing sizes first.
struct Desc_echo {
    const Dim2_description &d;

    // The size is cast to int so that a negative position compares as negative instead of turning
    // into a huge unsigned number.
    bool has_i(int k) const { return k >= 0 && k < static_cast<int>(d.tabi.size()); }
    bool has_r(int k) const { return k >= 0 && k < static_cast<int>(d.tabr.size()); }
    // Position -1, which word() passes on when a word carries no value, gives 0.0 here; a
    // printf-style format without %f ignores that surplus argument.
    double r(int k) const { return has_r(k) ? d.tabr[k] : 0.0; }

    // A heading and the word of tabi[k] (codes first .. first + n - 1); a
    // word may carry one %f, filled from tabr[real] (real < 0: no value).
    void word(const char *heading, int k, const char *const *words, int n, int first = 1, int real = -1) const
    {
        // Both lists are tested before the heading goes out, so a heading is not left hanging
        // without its word. With tabi[1] present but tabr[0] missing, the framing width line is
        // dropped whole.
        if (!has_i(k) || (real >= 0 && !has_r(real))) return;
        print_progress_debug("%s", heading);
        const int code = d.tabi[k];
        // The table index is the code less first: with first = 1 and n = 8, code 8 takes words[7]
        // and code 9 prints "Unknown 9". The words bring their own line end.
        if (code >= first && code < first + n) print_progress_continue(words[code - first], r(real));
        else print_progress_continue("Unknown %d\n", code);
    }
    // The format must hold exactly one integer conversion, since the value is handed on unchecked.
    void integer(const char *format, int k) const
    {
        if (has_i(k)) print_progress_debug(format, d.tabi[k]);
    }
    // The counterpart for tabr; here the one conversion has to be a floating-point one.
    void real(const char *format, int k) const
    {
        if (has_r(k)) print_progress_debug(format, d.tabr[k]);
    }
};

const char *const no_display[2] = {"no display\n", "display\n"};
// Both words contain %f, so a call with this table has to name the position in tabr that fills it.
const char *const fixed_or_overlap[2] = {"fixed %f\n", "with an absolute overlapping %f\n"};

// Splits on the type code: 1 to 3 read two sizes and their codes, while the rest read a radius.
// The same positions therefore mean different things in the two branches.
void echo_framing(const Desc_echo &e)
{
    static const char *const types[8] = {"global rectangular\n", "indicator panel\n", "oblong\n",
                                         "circular\n", "square\n", "equilateral triangle\n", "diamond\n",
                                         "datum target circle\n"};
    static const char *const sides[3] = {"left side\n", "right side\n", "left & right side\n"};
    static const char *const radius[2] = {"fixed %f\n", "function of the space occupied %f\n"};
    e.word("Debug: Framing type: ", 0, types, 8);
    // Read without a size test; dim2_echo_description returns before this call when tabi is empty.
    const int t = e.d.tabi[0];
    if (t >= 1 && t <= 3) {
        // Codes and values are paired with an offset of one: the width has its code in tabi[1] and
        // its value in tabr[0], the height uses tabi[2] and tabr[1].
        e.word("Debug: Rectangular squaring width: ", 1, fixed_or_overlap, 2, 1, 0);
        e.word("Debug: Rectangular squaring height: ", 2, fixed_or_overlap, 2, 1, 1);
        if (t != 1) e.word("Debug: Side of given rectangle: ", 3, sides, 3);
        if (t == 2) e.real("Debug: Triangular height %f\n", 2);
        return;
    }
    // Codes outside the table are drawn as circles, so they echo as one.
    e.word("Debug: Radius of written circle: ", 1, radius, 2, 1, 1);
    // tabr[0] is the angle for a diamond but the width for types 1 to 3. The text spans two lines,
    // so the value is tested first to keep the first half from appearing alone.
    if (t == 7 && e.has_r(0)) {
        print_progress_debug("Debug: Angle of the diamond high lhs, related\n");
        e.real("Debug: to the text horizontal display %f\n", 0);
    }
}

// The type line is written by hand rather than through word(), because its value sits in tabr[2]
// and a missing value must drop only that line. The lines after the branches apply to whatever
// type was found.
void echo_character(const Desc_echo &e)
{
    static const char *const links[3] = {"User ratio %f\n", "Character font implicit ratio\n",
                                         "Independant height and width %f\n"};
    static const char *const spacing[4] = {"and slant cannot be modified\n", "can be modified, slant cannot\n",
                                           "cannot be modified, slant can\n", "and slant can be modified\n"};
    const int t = e.d.tabi[0];
    if (t == 1) {
        if (e.has_r(2)) {
            print_progress_debug("Debug: Character type: ");
            print_progress_continue("fixed spaced font height %f\n", e.r(2));
        }
        const int link = e.has_i(1) ? e.d.tabi[1] : 0;
        // Picks the position in tabr that fills the word's %f: link 1 takes tabr[3], link 3 takes
        // tabr[4], and any other link takes none. With link 3 and only four reals, word() prints
        // nothing.
        const int real = link == 1 ? 3 : link == 3 ? 4 : -1;
        e.word("Debug: Link between the character height and width: ", 1, links, 3, 1, real);
    } else if (t == 2) {
        if (e.has_r(2)) {
            print_progress_debug("Debug: Character type: ");
            print_progress_continue("proportionally spaced font height %f\n", e.r(2));
        }
        e.real("Debug: extension rate %f\n", 3);
    } else {
        print_progress_debug("Debug: Character type: ");
        print_progress_continue("Unknown %d\n", t);
    }
    e.word("Debug: Character spacing ", 2, spacing, 4);
    e.real("Debug: Character slant angle %f\n", 0);
    e.real("Debug: Inter - character spacing %f\n", 1);
    // Only the first string is taken as the font name; further strings show up just in the raw
    // listing.
    if (!e.d.tabc.empty()) print_progress_debug("Debug: Character font name %s\n", e.d.tabc[0].c_str());
}

// These codes count from 0, so word() is called with first = 0 and code 18 reaches the last entry.
// The 19 passed with the table must follow its size.
const char *const separator_words[19] = {
    "NONE\n", "/\n", ":\n", "(\n", ")\n", "\"\n", ",\n", "<\n", ">\n", ")(\n",
    "*\n", ".\n", ";\n", "+\n", "open brackets\n", "closed brackets\n", "-\n", "_\n", "(blank character)\n"};

void echo_display_format(const Desc_echo &e)
{
    static const char *const types[3] = {"distance\n", "angle\n", "other\n"};
    static const char *const units[5] = {"mm\n", "inch\n", "radian\n", "degree\n", "grade\n"};
    static const char *const thousands[2] = {"no separator\n", "existing separator\n"};
    static const char *const last[2] = {"before\n", "after\n"};
    static const char *const align[3] = {"at the left\n", "at the centre\n", "at the right\n"};
    static const char *const rests[2] = {"numerator and denominator side by side\n",
                                         "superimposed numerator and denominator\n"};
    e.word("Debug: Display format type: ", 0, types, 3);
    e.word("Debug: Factor unit: ", 1, units, 5);
    e.integer("Debug: Factor number %i\n", 2);
    e.word("Debug: Existing separator for thousands: ", 3, thousands, 2);
    // A missing factor number counts as one factor, which leaves out the lines for the second and
    // third.
    const int factors = e.has_i(2) ? e.d.tabi[2] : 1;
    // Spelled out as 2 or 3, so an odd value such as 4 echoes the first factor only instead of
    // reading positions for factors that may not exist.
    const bool second = factors == 2 || factors == 3;
    e.integer("Debug: Character graphism: %i\n", 4);
    if (second) e.integer("Debug: Second Character graphism: %i\n", 5);
    if (factors == 3) e.integer("Debug: Third Character graphism: %i\n", 6);
    e.word("Debug: Display of first factor: ", 7, no_display, 2);
    if (second) e.word("Debug: Display of second factor: ", 8, no_display, 2);
    // The position jumps from 8 to 13; positions 9 to 12 are not decoded and appear only in the
    // raw listing.
    e.word("Debug: Display of any other factor: ", 13, no_display, 2);
    e.word("Debug: Position of last separator related to what is left: ", 14, last, 2);
    e.word("Debug: Aligining the fractionary rests: ", 15, align, 3);
    e.word("Debug: Type of fractionary rests: ", 16, rests, 2);
    e.word("Debug: Displaying the rest final zeros: ", 17, no_display, 2);
    e.word("Debug: Decimal separator: ", 18, separator_words, 19, 0);
    e.word("Debug: thousands separator ", 19, separator_words, 19, 0);
    // The four factors depend on the length of tabr alone, so they can be printed even where the
    // factor number says fewer are in use.
    e.real("Debug: Global multiplying factor %f\n", 0);
    e.real("Debug: First factor %f\n", 1);
    e.real("Debug: Second factor %f\n", 2);
    e.real("Debug: Third factor %f\n", 3);
}

// Decodes the anchor and symbol counts for each kind, then goes on to zeros, signs and distances
// only for the numerical kinds 1 to 4.
void echo_simple_tolerance(const Desc_echo &e)
{
    static const char *const kinds[7] = {
        "simple numerical side by side values\n", "simple numerical super imposed values\n",
        "resolve numerical side by side values\n", "resolve numerical super imposed values\n",
        "mono text alpha-numeric\n", "alpha numeric for two text side by side\n",
        "alpha numeric for two text super imposed\n"};
    static const char *const zeros[3] = {"final zeros displayed\n", "final zeros not displayed\n",
                                         "same as dimension\n"};
    static const char *const opposite[2] = {"display +/- sign and one value\n", "display both tolerance values\n"};
    static const char *const zero_value[3] = {"value displayed with sign before\n", "value displayed with no sign\n",
                                              "value not displayed\n"};
    e.word("Debug: Simple tolerance description: ", 0, kinds, 7);
    const int t = e.d.tabi[0];
    e.integer("Debug: Anchor point on dimension value %i\n", 1);
    e.integer("Debug: Anchor point on tolerance %i\n", 2);
    e.integer("Debug: No. of separate symbols placed before tolerance %i\n", 3);
    e.integer("Debug: No. of separate symbols placed after tolerance %i\n", 4);
    // tabi[5] has two meanings: a fraction dash for the superimposed kinds 2, 4 and 7, and a
    // symbol count for the others. An unknown kind is read as side by side.
    if (t == 2 || t == 4 || t == 7) {
        e.integer("Debug: Existing fraction dash between the two tolerance values %i\n", 5);
    } else {
        e.integer("Debug: No. of separator symbols before the 1st tolerance wording %i\n", 5);
        e.integer("Debug: No. of separator symbols between two tolerance wording    %i\n", 6);
        e.integer("Debug: No. of separator symbols after the 2nd tolerance wording    %i\n", 7);
    }
    if (t < 1 || t > 4) return;
    // These codes start at 0, unlike those of the two lines after it, which start at 1.
    e.word("Debug: Display mode for tolerance final zeros ", 8, zeros, 3, 0);
    e.word("Debug: Display of tolerance with same value opposite sign", 9, opposite, 2);
    e.word("Debug: Display of tolerance with value equal to zero ", 10, zero_value, 3);
    e.real("Debug: Vertical distance between tolerance values %f\n", 0);
    e.real("Debug: Horizontal distance between tolerance values %f\n", 1);
    e.real("Debug: Vertical distance between dimension and tolerance values %f\n", 2);
    e.real("Debug: Horizontal distance between dimension and tolerance values %f\n", 3);
    e.real("Debug: Ratio between character height of separator and of value %f\n", 4);
    e.real("Debug: Ratio between character height of tolerance and of value %f\n", 5);
}

}  // namespace

// Lists the raw values for any type first, so even a type outside 1 to 5 leaves a trace, then
// decodes the known types.
void dim2_echo_description(int type, const Dim2_description &d)
{
    for (size_t i = 0; i < d.tabi.size(); ++i) print_progress_debug("Debug: tabi[%i] = %i\n", int(i), d.tabi[i]);
    for (size_t i = 0; i < d.tabr.size(); ++i) print_progress_debug("Debug: tabr[%i] = %f\n", int(i), d.tabr[i]);
    for (size_t i = 0; i < d.tabc.size(); ++i)
        print_progress_debug("Debug: tabc[%i] = %s\n", int(i), d.tabc[i].c_str());
    if (type < 1 || type > 5) return;
    print_progress_debug("\n");
    const Desc_echo e{d};
    // Handled before the test for an empty tabi, so its heading is printed whatever the lists
    // hold.
    if (type == 5) {
        print_progress_debug("Debug: Multiple tolerance description: ");
        // It has no fields to echo: the heading's line is ended here.
        print_progress_continue("\n");
        return;
    }
    // The decoders below read tabi[0] directly and rely on this return.
    if (d.tabi.empty()) return;
    switch (type) {
    case 1: echo_framing(e); break;
    case 2: echo_character(e); break;
    case 3: echo_display_format(e); break;
    default: echo_simple_tolerance(e); break;
    }
}

// Asks twice through the same interface: first for the three counts, then for the values into
// buffers of that size. *out is emptied at the start and filled only after everything succeeded,
// so a failing call leaves it empty. Returns 0, the query's status, or -1 when an exception is
// caught.
int util_dim_description(int type, const char *name, Dim2_description *out)
{
    *out = Dim2_description{};
    if (cat_debug_level == 10) {
        print_progress_debug("\n");
        print_progress_debug("Debug: Description type %d : %s\n", type, name);
    }
    // Zeroed beforehand, so a query that writes nothing yields three empty lists and a result of
    // 0.
    int counts[3] = {0, 0, 0}, status = 0;
    cat_noop(name, &type, counts, &status);
    if (status != 0) {
        print_progress_debug("Debug: Error %d\n", status);
        return status;
    }
    if (cat_debug_level == 10)
        print_progress_debug("Debug: DEBUG number of real, int & char values %d %d %d\n", counts[0], counts[1],
                             counts[2]);
    // The counts come from outside the reader: a negative one is no list.
    for (int &c : counts)
        if (c < 0) c = 0;
    Dim2_description d;
    std::vector<char> slots;
    std::vector<int> lengths;
    // Very large counts make resize throw; the handler turns that into -1 so no exception from
    // these steps leaves the function.
    try {
        d.tabr.resize(counts[0]);
        d.tabi.resize(counts[1]);
        lengths.resize(counts[2]);
        // Widened before multiplying, because 200,000,000 strings of 17 characters exceed the
        // range of a 32-bit int.
        slots.resize(static_cast<size_t>(counts[2]) * DESC_SLOT);
        // The order is reals, integers, characters, lengths, matching the order of the counts; the
        // pointers hold only as long as none of the vectors is resized.
        void *buffers[4] = {d.tabr.data(), d.tabi.data(), slots.data(), lengths.data()};
        cat_noop(name, &type, buffers, &status);
        if (status != 0) return status;
        d.tabc.reserve(counts[2]);
        for (int i = 0; i < counts[2]; ++i) {
            int n = lengths[i];
            if (n < 0) n = 0;
            // Each length is held to its slot so a string cannot run into the next one: a length
            // of 40 becomes 17, and string 2 starts at character 34.
            if (n > DESC_SLOT) n = DESC_SLOT;
            // Built from pointer and length, as a full slot has no room for a terminating zero.
            d.tabc.emplace_back(&slots[static_cast<size_t>(i) * DESC_SLOT], static_cast<size_t>(n));
        }
    } catch (const std::exception &) {
        return -1;
    }
    if (cat_debug_level == 10) dim2_echo_description(type, d);
    *out = std::move(d);
    return 0;
}
