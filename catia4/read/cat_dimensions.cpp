// First-form CATIA V4 dimensions (element type 91) into dimension2
// entities: the dispatch by kind, and the distance, angle and radius or
// diameter readers, which ask the emulated interface calls for the
// dimension's data, have its graphic tables filled, and turn the tables into
// line and arc graphics, terminator symbols and text blocks; with the ANSI
// text placements, which move the texts clear of the dimension lines.
//
// The tables are walked by their entries' lengths: an entry whose length is
// below 1 ends the walk. With fewer than two terminator positions the
// dimension-line pieces that need two are left out with a warning, and the
// rest of the dimension is kept.
#include "catia4/read/cat_annotations.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_decode.h"
#include "catia4/read/cat_dim2.h"
#include "catia4/read/cat_drawings.h"
#include "catia4/read/cat_model.h"
#include "gco/vector.h"
#include "geometry/transform.h"
#include "runtime/options.h"
#include "runtime/progress.h"
#include "platform/math_constants.h"

namespace {

using Pt = Dim_xy;

// Falls back to 1.0 for zero, negative or NaN options, so callers may divide widths and tolerances
// by the result without a check of their own.
double unit_factor()
{
    return translator_options.units > 0 ? translator_options.units : 1.0;
}

// The rotation of the working frame of the ANSI placements.
struct Frame {
    double c = 1, s = 0;
    // to turns a view point by the angle whose cosine and sine are c and s, and back undoes it.
    // With c 0 and s 1, (1, 0) goes to (0, 1) and back returns (1, 0). Lengths and fractions along
    // a line are the same in both frames, so a parameter found in one may be used in the other.
    Pt to(Pt p) const { return {p.x * c - p.y * s, p.y * c + p.x * s}; }
    Pt back(Pt p) const { return {p.x * c + p.y * s, p.y * c - p.x * s}; }
};

// The six tables of one dimension, freed when it is done.
struct Dim_tables {
    // The order is that of the counts and lengths cirdgl delivers, which read_tables relies on
    // when it sizes the tables by index. Slots stay null until then, and free accepts null. A copy
    // of this struct would free the same slots twice, so it is handed on by reference.
    Dim_table t[6];
    ~Dim_tables()
    {
        for (Dim_table &x : t) std::free(x.slots);
    }
    Dim_table &wit() { return t[0]; }
    Dim_table &ldl() { return t[1]; }
    Dim_table &cdl() { return t[2]; }
    Dim_table &vdl() { return t[3]; }
    Dim_table &smb() { return t[4]; }
    Dim_table &txt() { return t[5]; }
};

// A write outside the table is dropped silently, so the placements can address slots from an
// entry's start without testing the table's end.
void put_real(Dim_table &t, int slot, double v)
{
    if (slot >= 0 && slot < t.length) t.slots[slot] = v;
}

void put_ints(Dim_table &t, int slot, int a, int b)
{
    if (slot < 0 || slot >= t.length) return;
    // Two 32-bit integers share one 8-byte slot: count and used length in slot 0, code and length
    // at the start of an entry. They are copied as bytes because the slot's type is double, and
    // storing them as a number would change the bits.
    const int32_t v[2] = {a, b};
    std::memcpy(t.slots + slot, v, 8);
}

int entry_count(const Dim_table &t)
{
    // The count is the one the table declares in slot 0, not one found by walking. It stays 0 if
    // the read delivers nothing.
    int a = 0, b = 0;
    dim_table_ints(t, 0, &a, &b);
    return a;
}

// The walk of a table's entries from slot 1; visit(slot, code, length).
template <class Visit>
void walk_entries(const Dim_table &t, Visit visit)
{
    int count = 0, declared = 0;
    dim_table_ints(t, 0, &count, &declared);
    // The smaller of the declared and the allocated length bounds the walk. With a declared length
    // of 11 and entries of length 5, visits happen at slots 1 and 6, and slot 11 ends it.
    const int end = declared < t.length ? declared : t.length;
    for (int slot = 1; slot < end;) {
        int code = 0, length = 0;
        dim_table_ints(t, slot, &code, &length);
        // Without this stop an entry of length 0 would be visited for ever, and a negative length
        // would walk backwards out of the table.
        if (length < 1) break;
        visit(slot, code, length);
        slot += length;
    }
}

// What the symbol walk leaves: every terminator of the dimension has the
// last arrowhead's, slash's or circle's kind and sizes.
struct Symbol_walk {
    // These values stand when the table holds no arrowhead, slash or circle. A slash or a circle
    // leaves half alone, so the length made from it is then the default or that of an earlier
    // arrowhead.
    int type = 1, sub_type = 1;
    double diam = 1.5, half = 4.0;
    std::vector<Pt> positions;
};

void walk_symbols(const Dim_table &t, int room, Symbol_walk *w)
{
    // The declared symbol count only sizes the reservation. The number of terminators is what the
    // walk really finds, and callers must test positions.size().
    w->positions.reserve(static_cast<size_t>(room > 0 ? room : 0));
    walk_entries(t, [&](int slot, int code, int) {
        const auto at = [&](int k) { return dim_table_real(t, slot + k); };
        static const char *const names[] = {"arrowhead", "slash", "circle", "iso cumln", "ansi cumln",
                                            "frame box", "gdt targt", "gdt featr", "tnode"};
        if (cat_debug_level == 4 && code >= 1 && code <= 9)
            print_progress_debug("Debug: %s at block double word %d\n", names[code - 1], slot);
        if (code == 1) {
            // An arrowhead is stored as wing, tip, wing. Wings at (0, 1) and (0, -1) with the tip
            // at (4, 0) give diam 2, the wing distance, and half 4, the distance from the tip to
            // the middle of the wings; make_symbol then writes a length of 8. The tip is the
            // terminator position.
            const Pt w1{at(1), at(2)}, tip{at(3), at(4)}, w2{at(5), at(6)};
            int closed = 0, unused = 0;
            dim_table_ints(t, slot + 7, &closed, &unused);
            w->diam = std::hypot(w1.x - w2.x, w1.y - w2.y);
            const Pt mid = 0.5 * (w1 + w2);
            w->half = std::hypot(tip.x - mid.x, tip.y - mid.y);
            w->sub_type = closed != 0 ? 2 : 1;
            w->type = 1;
            w->positions.push_back(tip);
        } else if (code == 2) {
            // A slash is placed by the middle of its stroke, so the position lies on the dimension
            // line and not at an end of the stroke.
            const Pt a{at(1), at(2)}, b{at(3), at(4)};
            w->type = 7;
            w->sub_type = 0;
            w->diam = std::hypot(b.x - a.x, b.y - a.y);
            w->positions.push_back(0.5 * (a + b));
        } else if (code == 3) {
            w->type = 4;
            w->sub_type = 3;
            w->diam = at(3);
            w->positions.push_back({at(1), at(2)});
        }
    });
}

Gco_dim2_symbol *make_symbol(const Symbol_walk &w, int location, double angle, Pt position, int colour,
                             int symbol_in)
{
    // calloc leaves the fields not set below at zero. The null returned without memory travels on
    // to add_term_symbol as it is.
    auto *s = static_cast<Gco_dim2_symbol *>(std::calloc(1, sizeof(Gco_dim2_symbol)));
    if (!s) return nullptr;
    s->type = w.type;
    s->sub_type = w.sub_type;
    s->location = location;
    s->visible = 'y';
    s->length = 2 * w.half;
    s->diam = w.diam;
    s->angle = angle;
    s->symbol_in = symbol_in;
    s->colour = colour;
    s->line_font = 1;
    s->line_width = 0.2;
    s->position = {position.x, position.y};
    return s;
}

// Returns what dr_cat_dim_grapics gives back, which callers pass to add_term_symbol to tie a
// terminator to this line. Kind is 0 for dimension lines and 1 for witness lines.
int add_line(Gco_dimension2 *d, int kind, double width, int colour, Pt a, Pt b)
{
    const double points[4] = {a.x, a.y, b.x, b.y};
    return dr_cat_dim_grapics(kind, width, colour, 1, 1, points, &d->ngraphics, &d->graphics);
}

// Takes start, end and centre in that order. The fifth argument, 2 here and 1 for a line, goes
// with six coordinates in place of four.
int add_arc(Gco_dimension2 *d, double width, int colour, Pt a, Pt b, Pt centre)
{
    const double points[6] = {a.x, a.y, b.x, b.y, centre.x, centre.y};
    return dr_cat_dim_grapics(0, width, colour, 1, 2, points, &d->ngraphics, &d->graphics);
}

// The smallest e from 1 to 19 with preci x 10^e above 1; fallback when none.
int linear_precision(double preci, int fallback)
{
    // For 0.05 the products are 0.5 and then 5, so the answer is 2. A precision of 0 or below
    // never gets above 1 and takes the fallback, as does one too small for 19 steps.
    double power = 1.0;
    for (int e = 1; e <= 19; ++e) {
        power *= 10.0;
        if (preci * power > 1.0) return e;
    }
    return fallback;
}

// ---- the frame shared by the three readers ------------------------------------------------------------

struct Dim_common {
    // The first fields come from read_interface and must be filled before the values are read;
    // counts and lengths come from read_tables, in the order of Dim_tables. The zeros remain
    // wherever an interface call delivers nothing.
    int ityp = 0, nbval = 0, nbtxt = 0, nbpar = 0, nbwit = 0, iwitns = 0, itolm[2] = {0, 0};
    int istand = 0, ifram = 0, itprec = 0;
    double preci[2] = {0, 0}, unit[2] = {0, 0};
    int counts[6] = {}, lengths[6] = {};
};

Gco_dim2_value_format *first_value(Gco_dimension2 *d)
{
    return d->appearance ? d->appearance->first_value : nullptr;
}

// Runs before the dimension is read, so that read_values can switch tolerance_show to 'y' later;
// in the other order this preset would hide the tolerances again.
void preset_value_format(Gco_dimension2 *d, bool pt_units)
{
    if (d->appearance) d->appearance->dual_mode_display = 0;
    Gco_dim2_value_format *f = first_value(d);
    if (!f) return;
    f->value_show = 1;
    const char *units = "MM";
    // IN is written only if the caller asks for it and the unit factor differs from 1 by more than
    // 0.001. Otherwise the label stays MM, whatever the factor is.
    if (pt_units && std::fabs(unit_factor() - 1.0) > 0.001) units = "IN";
    std::snprintf(f->units, sizeof f->units, "%s", units);
    f->decimal_separator = '.';
    f->tolerance_show = 'n';
}

// The datums that are among the converted entities; the others are dropped
// with a warning. type_of gives each accepted datum's type.
template <class Type_of>
void read_datums(int model, int element, int plane, int count, Gco_data *gco_data, Gco_dimension2 *d,
                 const char *debug, Type_of type_of)
{
    // On entry ndatum is the number asked for, on return the number accepted. It is zeroed first
    // so that an early return, with no datum array, leaves a count that agrees with it.
    const int wanted = d->ndatum;
    d->ndatum = 0;
    if (wanted <= 0) return;
    d->datum = static_cast<Gco_dim_datum **>(std::calloc(static_cast<size_t>(wanted), sizeof(Gco_dim_datum *)));
    if (!d->datum) return;
    // The interface numbers datums from 1, while the debug output counts from 0.
    for (int n = 1; n <= wanted; ++n) {
        int datum = 0, ier = 0;
        cirdie(&model, &element, &n, &datum, &ier);
        // A datum cirdie cannot answer has no element number: looked up as
        // it stands it could match an entity without one (he_id 0) and make
        // the dimension associative to nothing, so its answer is examined.
        int found = -1;
        // The first record with a header and a matching number wins, so a datum must have been
        // converted before the dimension that refers to it.
        for (int k = 0; k < count && found < 0; ++k)
            if (gco_data[k].header && gco_data[k].he_id == datum) found = k;
        if (ier != 0 || found < 0) {
            print_progress_warn("Warning: Dimension datum CATIA id %d not accessable in GCO\n", datum);
            continue;
        }
        if (cat_debug_level == 4) print_progress_debug(debug, n - 1, datum);
        auto *record = static_cast<Gco_dim_datum *>(std::calloc(1, sizeof(Gco_dim_datum)));
        if (!record) continue;
        *record = Gco_dim_datum{datum, plane, type_of(gco_data[found]), 0};
        // Accepted records are packed at the front. With three datums asked for and the second
        // refused, slots 0 and 1 are filled, slot 2 stays null and ndatum is 2.
        d->datum[d->ndatum++] = record;
    }
}

// Values and tolerances into the dimension2; false without memory.
bool read_values(int model, int element, Gco_dimension2 *d, const int itolm[2], const char *tolerance_debug)
{
    // One element more than needed is allocated, because calloc of zero elements may return null,
    // and a dimension without values would then look like a lack of memory. On a false return the
    // arrays already made stay with d, which dr_cat_dimension hands to free_dimension2.
    const size_t n = static_cast<size_t>(d->nvals > 0 ? d->nvals : 0);
    d->value = static_cast<double *>(std::calloc(n + 1, sizeof(double)));
    d->lower_tol_value = static_cast<double *>(std::calloc(n + 1, sizeof(double)));
    d->upper_tol_value = static_cast<double *>(std::calloc(n + 1, sizeof(double)));
    if (!d->value || !d->lower_tol_value || !d->upper_tol_value) return false;
    for (int i = 1; i <= d->nvals; ++i) {
        int ier = 0;
        cirdiv(&model, &element, &i, &d->value[i - 1], &ier);
        if (cat_debug_level == 4)
            print_progress_debug("Debug: cirdiv - jent %d i %d value[%d] %f\n", element, i, i - 1, d->value[i - 1]);
    }
    // Without a tolerance kind both tolerance arrays keep their zeros and tolerance_show keeps the
    // preset 'n'. Kinds 1 and 2 become types 5 and 4; another nonzero kind shows the tolerance but
    // leaves the type as it was.
    if (itolm[0] != 0) {
        Gco_dim2_value_format *f = first_value(d);
        if (f) {
            f->tolerance_show = 'y';
            if (itolm[0] == 1) f->tolerance_type = 5;
            else if (itolm[0] == 2) f->tolerance_type = 4;
        }
        for (int i = 1; i <= d->nvals; ++i) {
            int ier = 0;
            cirdit(&model, &element, &i, &d->lower_tol_value[i - 1], &d->upper_tol_value[i - 1], &ier);
            if (cat_debug_level == 4)
                print_progress_debug(tolerance_debug, element, i, i - 1, d->lower_tol_value[i - 1], i - 1,
                                     d->upper_tol_value[i - 1]);
        }
    }
    return true;
}

// cirdgl, the six tables and cirdgv; false after the reader's error line.
bool read_tables(int model, int element, Dim_common &c, Dim_tables &tables, int ldl_factor)
{
    int ier = 0;
    // The sizes have to be asked for before the tables, since cirdgv below fills memory that is
    // allocated from these lengths.
    cirdgl(&model, &element, c.counts, c.lengths, &ier);
    if (cat_debug_level == 4)
        print_progress_debug("Debug: cirdgl - nbwit %d nbldl %d nbcdl %d nbvdl %d nbsmb %d nbtxt %d lenwit %d lenldl %d "
                             "lencdl %d lenvdl %d lensmb %d lentxt %d \n",
                             c.counts[0], c.counts[1], c.counts[2], c.counts[3], c.counts[4], c.counts[5],
                             c.lengths[0], c.lengths[1], c.lengths[2], c.lengths[3], c.lengths[4], c.lengths[5]);
    if (ier != 0) {
        print_progress_error("Error: reading annotation data\n");
        return false;
    }
    for (int k = 0; k < 6; ++k) {
        // Each table gets at least one slot, because the header in slot 0 is read even for an
        // empty table. The line table may be given double room: three lines need 16 slots, and 32
        // slots hold six, so each line can be split in two.
        const int length = (k == 1 ? ldl_factor : 1) * (c.lengths[k] > 0 ? c.lengths[k] : 1);
        tables.t[k].slots = static_cast<double *>(std::calloc(static_cast<size_t>(length), sizeof(double)));
        tables.t[k].length = tables.t[k].slots ? length : 0;
        if (!tables.t[k].slots) {
            print_progress_error("Error: in malloc for annotation data tables\n");
            // Tables allocated before the failure are released by the destructor of the caller's
            // Dim_tables.
            return false;
        }
    }
    cirdgv(&model, &element, &tables.wit(), &tables.ldl(), &tables.cdl(), &tables.vdl(), &tables.smb(),
           &tables.txt(), &ier);
    if (cat_debug_level == 4)
        print_progress_debug("Debug: cirdgv - tbwit %f tbldl %f tbcdl %f tbvdl %f tbsmb %f tbtxt %f \n",
                             tables.wit().slots[0], tables.ldl().slots[0], tables.cdl().slots[0],
                             tables.vdl().slots[0], tables.smb().slots[0], tables.txt().slots[0]);
    if (ier != 0) {
        print_progress_error("Error: reading annotation tables\n");
        return false;
    }
    return true;
}

// Values, tolerances, the six tables and the standard; false after the
// reader's error line.
bool read_dimension_data(int model, int element, Gco_dimension2 *d, Dim_common &c, Dim_tables &tables,
                         int ldl_factor, const char *tolerance_debug, const char *preci_debug)
{
    // read_interface must have run, because the value count and the tolerance kind are taken from
    // d and c. The standard is set last and becomes 2 for istand 1, which is also what selects the
    // ANSI placements.
    if (!read_values(model, element, d, c.itolm, tolerance_debug)) return false;
    if (!read_tables(model, element, c, tables, ldl_factor)) return false;
    if (d->appearance) d->appearance->standard = c.istand == 1 ? 2 : 0;
    if (cat_debug_level == 4)
        print_progress_debug(preci_debug, c.preci[0], c.preci[1], c.itprec, c.unit[0], c.unit[1]);
    return true;
}

void read_interface(int model, int element, Gco_dimension2 *d, Dim_common &c, const char *cirdig_debug)
{
    int ier = 0;
    cirdig(&model, &element, &c.ityp, &c.nbval, &c.nbtxt, &c.nbpar, &c.nbwit, &c.iwitns, c.itolm, &ier);
    // These two counts drive the loops of read_values and read_datums. At this point ndatum is
    // still the number of datums asked for.
    d->nvals = c.nbval;
    d->ndatum = c.nbpar;
    if (cat_debug_level == 4)
        print_progress_debug(cirdig_debug, element, c.ityp, d->nvals, c.nbtxt, d->ndatum, c.nbwit, c.iwitns,
                             c.itolm[0], c.itolm[1]);
    cirdis(&model, &element, &c.istand, &c.ifram, c.preci, &c.itprec, c.unit, &ier);
    if (cat_debug_level == 4)
        print_progress_debug("Debug: cirdis - jent %d istand %d ifram %d preci %f %f itprec %d unit %f %f\n", element,
                             c.istand, c.ifram, c.preci[0], c.preci[1], c.itprec, c.unit[0], c.unit[1]);
    d->value_factor = c.unit[0];
}

// The rotation of the view whose plane holds the dimension, radians; 0 in
// the draw realm.
double view_rotation(char realm, int plane, int count, Gco_data *gco_data)
{
    if (realm != 'v') return 0.0;
    // A plane on which no view is found also gives 0, so the texts are then placed as in an
    // unturned view.
    const int view = find_view_on_plane(gco_data, count, plane);
    return view >= 0 ? static_cast<const Gco_view *>(gco_data[view].entity)->draw_angle : 0.0;
}

// ---- ANSI text placement of distance dimensions -------------------------------------------------------

struct Text_box {
    double minx, maxx, miny, maxy;
    void extend_x(double v)
    {
        // The else is right only while the minimum is not above the maximum. A box therefore has
        // to start as a point, as the caller does with the first text's origin, and not with
        // inverted limits.
        if (v < minx) minx = v;
        else if (v > maxx) maxx = v;
    }
    void extend_y(double v)
    {
        if (v < miny) miny = v;
        else if (v > maxy) maxy = v;
    }
};

struct Text_entry {
    int slot;
    Pt origin;
    double h, cw, wf, angle;
    int n;
    // The extent along the reading direction: n 5, cw 2 and wf 0.8 give 8.
    double length() const { return n * cw * wf; }
};

std::vector<Text_entry> text_entries(const Dim_table &t)
{
    std::vector<Text_entry> entries;
    walk_entries(t, [&](int slot, int code, int) {
        // Entries with other codes are skipped but still walked by their length. The slot is kept
        // so that set_text can write the new place into the same entry.
        if (code < 1 || code > 7) return;
        int n = 0, unused = 0;
        dim_table_ints(t, slot + 9, &n, &unused);
        entries.push_back({slot, {dim_table_real(t, slot + 1), dim_table_real(t, slot + 2)}, dim_table_real(t, slot + 3),
                           dim_table_real(t, slot + 4), dim_table_real(t, slot + 7), dim_table_real(t, slot + 5), n});
    });
    return entries;
}

// Only origin and angle change; size and characters stay as read. It must be called before
// dim_texts_from_table, which turns the table into text blocks.
void set_text(Dim_table &t, int slot, Pt origin, double degrees)
{
    put_real(t, slot + 1, origin.x);
    put_real(t, slot + 2, origin.y);
    put_real(t, slot + 5, degrees);
}

struct Piece {
    Pt a, b;
};

// Intersections of line p + t d with an edge q + u e: t along the line.
bool cross(Pt p, Pt d, Pt q, Pt e, double *t, double *u, Pt *at)
{
    const double pp[2] = {p.x, p.y}, dd[2] = {d.x, d.y}, qq[2] = {q.x, q.y}, ee[2] = {e.x, e.y};
    double point[2] = {0, 0};
    // A result other than 1 counts as no crossing, and the point behind at then keeps its former
    // value.
    if (intersect_2d_lines_dir(pp, dd, qq, ee, t, u, point) != 1) return false;
    *at = {point[0], point[1]};
    return true;
}

// Callers take t as 0 at a and 1 at b, so a value outside that range means the foot lies beyond
// one end of the segment.
void project(Pt a, Pt b, Pt p, double *t, Pt *foot)
{
    const double aa[2] = {a.x, a.y}, bb[2] = {b.x, b.y}, pp[2] = {p.x, p.y};
    double f[2] = {0, 0}, dist = 0;
    project_point_to_line(aa, bb, pp, 2, f, t, &dist);
    *foot = {f[0], f[1]};
}

// The breaks (lo, hi) where the line P + t D leaves the box around foot f.
void box_breaks(Pt p, Pt d, Pt f, double w, double hm, double t, double *lo, double *hi, bool *changed)
{
    // The box is w wide and 1.5 hm high around f. Every edge is given by its middle and its full
    // length, so a parameter between -0.5 and 0.5 lies on the edge itself.
    const Pt bases[4] = {{f.x, f.y + 0.75 * hm}, {f.x, f.y - 0.75 * hm}, {f.x - 0.5 * w, f.y}, {f.x + 0.5 * w, f.y}};
    const Pt dirs[4] = {{w, 0}, {w, 0}, {0, 1.5 * hm}, {0, 1.5 * hm}};
    for (int k = 0; k < 4; ++k) {
        double along = 0, edge = 0;
        Pt at{0, 0};
        if (!cross(p, d, bases[k], dirs[k], &along, &edge, &at)) continue;
        if (!(edge > -0.5 && edge < 0.5)) continue;
        // The limits only move towards t, so the values the caller presets are the widest possible
        // result. A line from (0, 0) to (100, 0) with the foot at (50, 0), w 20 and t 0.5 meets
        // the sides at x 40 and 60, which gives lo 0.4 and hi 0.6.
        if (t < along && along < *hi) {
            *hi = along;
            if (changed) *changed = true;
        } else if (*lo < along && along < t) {
            *lo = along;
            if (changed) *changed = true;
        }
    }
}

// Moves the texts of a distance dimension clear of its line; breaks gets
// the two break points when the placement made them (true).
bool ansi_distance_texts(Dim_table &tbtxt, const std::vector<Pt> &symbols, std::vector<Piece> &pieces, double beta,
                         Pt breaks[2])
{
    // Turning by the view's rotation gives a frame in which the finished text is level. Table and
    // pieces stay in view coordinates, so every result goes through back before it is stored.
    const Frame fr{std::cos(beta), std::sin(beta)};
    const std::vector<Text_entry> entries = text_entries(tbtxt);
    if (entries.empty() || symbols.size() < 2) return false;
    const Pt first = fr.to(entries[0].origin);
    Text_box box{first.x, first.x, first.y, first.y};
    double w = 0, hm = 0;
    for (const Text_entry &e : entries) {
        const double theta = e.angle * PI / 180.0 + beta;
        const Pt xy = fr.to(e.origin);
        const double l = e.length();
        // w is the sum of the text lengths, as for one row. The entry in slot 1, the first of the
        // table, adds half a character as a margin.
        w += l + (e.slot == 1 ? 0.5 * e.cw * e.wf : 0.0);
        if (e.h > hm) hm = e.h;
        // The corners of the turned text rectangle follow: a is the x of its start less half a
        // character, b that of its end, and the terms with e.h step to the upper corners.
        const double a = xy.x - 0.5 * e.cw * e.wf * std::cos(theta), b = xy.x + l * std::cos(theta);
        box.extend_x(a);
        box.extend_x(a - e.h * std::sin(theta));
        box.extend_x(b);
        box.extend_x(b - e.h * std::sin(theta));
        const double d = xy.y + l * std::sin(theta);
        box.extend_y(xy.y);
        box.extend_y(xy.y + e.h * std::cos(theta));
        box.extend_y(d);
        box.extend_y(d + e.h * std::cos(theta));
    }
    const Pt centre{(box.minx + box.maxx) / 2, (box.miny + box.maxy) / 2};
    Pt target = centre;
    bool made_breaks = false;
    const auto tiny = [](const Piece &p) { return std::fabs(p.b.x - p.a.x) + std::fabs(p.b.y - p.a.y) <= 0.001; };
    // With a line part outside the terminators the text goes onto that part. Otherwise it goes
    // between the terminators, and the line is broken around it.
    if (!pieces.empty() && !tiny(pieces[0])) {
        const Pt m = fr.to(0.5 * (symbols[0] + symbols[1]));
        for (size_t k = 0; k < pieces.size(); ++k) {
            Piece &piece = pieces[k];
            const Pt p = fr.to(piece.a), q = fr.to(piece.b), d = q - p;
            double t = 0;
            Pt f{0, 0};
            project(p, q, centre, &t, &f);
            // The first piece beside which the text stands is taken and the loop ends there. A
            // sole piece is taken even when the foot falls outside it. If none fits, target
            // remains the centre and the texts are only levelled about it.
            if (!((t > 0 && t < 1) || pieces.size() == 1)) continue;
            const Pt dback = fr.back(d);
            int state = 0;
            // A cut that is not allowed moves the piece only while no earlier
            // move did (state 0): after a vertical move the horizontal one
            // keeps the piece where that left it. The piece's ends are view
            // coordinates and move by the direction turned back; the foot f
            // is a working-frame point and slides by the working-frame
            // direction d, so that the text stays on its line in a turned
            // view (the direction turned back would set it beside the line).
            const auto start_rule = [&](double u, Pt at, bool allow) {
                // With u 1.2 a cut is refused: the start moves to 0.95 of the piece and the text
                // slides back by 0.25 of its length, so that its edge, formerly at 1.2, meets the
                // new start at 0.95. A twentieth of the piece thus remains. The end rule mirrors
                // this with 0.05.
                if (allow) piece.a = fr.back(at);
                else if (state == 0) {
                    piece.a = piece.a + 0.95 * dback;
                    f = f - (u - 0.95) * d;
                }
            };
            const auto end_rule = [&](double u, Pt at, bool allow) {
                if (allow) piece.b = fr.back(at);
                else if (state == 0) {
                    piece.b = piece.b - 0.95 * dback;
                    f = f - (u - 0.05) * d;
                }
            };
            double u = 0, edge = 0;
            Pt at{0, 0};
            if (m.y > box.maxy || m.y < box.miny) {
                const bool above = m.y > box.maxy;
                const Pt base{f.x, f.y + (above ? 0.75 : -0.75) * hm};
                if (cross(p, d, base, {1, 0}, &u, &edge, &at)) {
                    // The end that is cut is the one away from the terminators' middle m. With m
                    // above the text and a piece that rises, the start moves up to the text's
                    // upper edge, and the part leading towards the terminators is kept.
                    const bool move_start = above ? d.y > 0 : d.y <= 0;
                    if (move_start) {
                        start_rule(u, at, u < 0.95);
                        state = 1;
                    } else {
                        end_rule(u, at, u > 0.05);
                        state = 2;
                    }
                }
            }
            if (box.minx > m.x || m.x > box.maxx) {
                const bool left = box.minx > m.x;
                const Pt base{f.x + (left ? -0.5 : 0.5) * w, f.y};
                if (cross(p, d, base, {0, 1}, &u, &edge, &at)) {
                    const bool end_side = left ? d.x > 0 : d.x <= 0;
                    if (end_side) end_rule(u, at, (state == 2 && u > 1) || (state == 0 && u > 0.05));
                    else start_rule(u, at, (state == 1 && u < 0) || (state == 0 && u < 0.95));
                }
            }
            target = f;
            break;
        }
    } else {
        const Pt p = fr.to(symbols[0]), q = fr.to(symbols[1]), d = q - p;
        double t = 0;
        Pt f{0, 0};
        project(p, q, centre, &t, &f);
        // A text whose foot is not between the terminators is brought to the middle of the line,
        // since the break has to lie inside it.
        if (t < 0 || t > 1) {
            f = 0.5 * (p + q);
            t = 0.5;
        }
        // These limits keep at least a fortieth of the line at either terminator, even when the
        // text is wider than the whole line. Both halves therefore have a length and can carry
        // their arrow.
        double lo = 0.025, hi = 0.975;
        box_breaks(p, d, f, w, hm, t, &lo, &hi, nullptr);
        breaks[0] = fr.back(p + lo * d);
        breaks[1] = fr.back(p + hi * d);
        made_breaks = true;
        target = f;
    }
    for (const Text_entry &e : entries) {
        const double theta = e.angle * PI / 180.0 + beta;
        const Pt xy = fr.to(e.origin);
        const double dx = xy.x - centre.x, dy = xy.y - centre.y;
        // The offset from the old centre is turned back by the text's own angle, which levels the
        // group while its arrangement holds. A text at 90 degrees that starts 5 below the centre
        // ends up starting 5 to the left of the target.
        const double a = dx * std::cos(theta) + dy * std::sin(theta);
        const double b = -dx * std::sin(theta) + dy * std::cos(theta);
        set_text(tbtxt, e.slot, fr.back({target.x + a, target.y + b}), -beta * 180.0 / PI);
    }
    return made_breaks;
}

// ---- ANSI text placement of angle dimensions ------------------------------------------------------------

void ansi_angle_texts(Dim_table &tbtxt, const Gco_dimension2 *d, int pairs, Pt c, double radius, double a0,
                      std::vector<double> &breaks)
{
    // Two breaks belong to a pair of terminators. The extra element keeps breaks[0] valid without
    // any pair, because the text position is taken from it below.
    breaks.assign(2 * static_cast<size_t>(pairs) + 1, a0);
    double a = a0;
    for (int j = 0; j < pairs; ++j) {
        const double f = (j < d->nvals ? d->value[j] : 0.0) * PI / 180.0;
        // Both breaks start at the middle of their arc, which means no gap. A start of 0 with
        // values of 60 and 40 degrees gives 30, 30, 80, 80, held in radians.
        breaks[2 * j] = breaks[2 * j + 1] = a + f / 2;
        a += f;
    }
    const double tol = 0.001 * (a - a0);
    const auto p_of = [&](double theta) { return Pt{c.x + radius * std::cos(theta), c.y + radius * std::sin(theta)}; };
    const Pt m = p_of(breaks[0]);
    Pt rf{0, 0}, base{0, 0};
    double phi = 0.0;
    double lo = breaks[0], hi = breaks[0];
    int i = 0;
    walk_entries(tbtxt, [&](int slot, int code, int) {
        // Entries are matched with values by their place in the table, counting other codes as
        // well. Entries after the last value are left as they are.
        if (i >= d->nvals) return;
        const double e = a0 + d->value[i] * PI / 180.0;
        if (code >= 1 && code <= 7) {
            int n = 0, unused = 0;
            dim_table_ints(tbtxt, slot + 9, &n, &unused);
            const Pt origin{dim_table_real(tbtxt, slot + 1), dim_table_real(tbtxt, slot + 2)};
            const double h = dim_table_real(tbtxt, slot + 3);
            const double l = n * dim_table_real(tbtxt, slot + 4) * dim_table_real(tbtxt, slot + 7);
            const double top = m.y + 0.65 * h, bottom = m.y - 0.65 * h, left = m.x - l / 2, right = m.x + l / 2;
            // The first entry sets the reference: its text is centred on m, and later texts keep
            // their offset from it, turned back by its angle phi. Every text is written with angle
            // 0.
            if (slot == 1) {
                rf = origin;
                phi = dim_table_real(tbtxt, slot + 5) * PI / 180.0;
                base = {m.x - l / 2, m.y - 0.5 * h};
            }
            lo = hi = breaks[0];
            const auto count_candidate = [&](double theta) {
                // An angle is tried one turn up and down because the arc may pass 360 degrees. For
                // an arc from 350 to 390 with its middle at 370, a crossing at 5 counts as 365 and
                // becomes the lower limit. The limits move outwards only, so the outermost
                // crossings remain.
                for (double t : {theta, theta + 2 * PI, theta - 2 * PI})
                    if (t > a0 && t < lo) {
                        lo = t;
                        break;
                    }
                for (double t : {theta, theta + 2 * PI, theta - 2 * PI})
                    if (t > hi && t < e) {
                        hi = t;
                        break;
                    }
            };
            for (double y : {top, bottom}) {
                // An edge that does not reach the circle is skipped. The strict test also keeps
                // the argument of acos below 1 and excludes a radius of 0 before the division.
                if (!(std::fabs(c.y - y) < radius)) continue;
                const double alpha = std::acos(std::fabs(c.y - y) / radius);
                const double b0 = y > c.y ? PI / 2 : 3 * PI / 2;
                // The two crossings lie alpha to either side of the vertical. With the centre at
                // the origin, radius 10 and an edge at y 5, alpha is 60 degrees and the crossings
                // are at 30 and 150; they count if their x is within the text's width.
                for (double theta : {b0 - alpha, b0 + alpha}) {
                    const double x = c.x + radius * std::cos(theta);
                    if (left < x && x < right) count_candidate(theta);
                }
            }
            for (double x : {left, right}) {
                if (!(std::fabs(c.x - x) < radius)) continue;
                const double alpha = std::acos(std::fabs(c.x - x) / radius);
                // For the upright edges the angles are measured from the horizontal, on the side
                // of the centre where the edge lies.
                const double c1 = x < c.x ? PI - alpha : -alpha, c2 = x < c.x ? PI + alpha : alpha;
                for (double theta : {c1, c2}) {
                    const double y = c.y + radius * std::sin(theta);
                    if (bottom < y && y < top) count_candidate(theta);
                }
            }
            const double dx = origin.x - rf.x, dy = origin.y - rf.y;
            set_text(tbtxt, slot, base + Pt{dx * std::cos(phi) + dy * std::sin(phi), dy * std::cos(phi) - dx * std::sin(phi)},
                     0.0);
        }
        // There may be more values than terminator pairs, hence the bound. A break is replaced
        // only when the new limit lies beyond it by more than a thousandth of the whole swept
        // angle.
        if (2 * i + 1 < static_cast<int>(breaks.size())) {
            if (lo < breaks[2 * i] - tol) breaks[2 * i] = lo;
            if (hi > breaks[2 * i + 1] + tol) breaks[2 * i + 1] = hi;
        }
        ++i;
    });
}

// ---- ANSI text placement of radius dimensions ------------------------------------------------------------

void ansi_radius_texts(Dim_table &tbtxt, Dim_table &tbldl, int *n, const std::vector<Pt> &symbols, int ityprd,
                       double beta)
{
    const Frame fr{std::cos(beta), std::sin(beta)};
    const std::vector<Text_entry> entries = text_entries(tbtxt);
    if (entries.empty()) return;
    // This is the same reach that dr_cat_dim_radius uses to attach the terminators. The two must
    // agree, or a line could be cut off at an end where a terminator is drawn afterwards.
    const double near = 0.1 / unit_factor();
    const auto line_at = [&](int k, Pt *a, Pt *b) {
        *a = {dim_table_real(tbldl, 2 + 5 * k), dim_table_real(tbldl, 3 + 5 * k)};
        *b = {dim_table_real(tbldl, 4 + 5 * k), dim_table_real(tbldl, 5 + 5 * k)};
    };
    const auto set_line = [&](int k, Pt a, Pt b) {
        // Line k occupies slots 1 + 5k to 5 + 5k: the code and length pair, then the two end
        // points. line_at reads the same layout.
        put_ints(tbldl, 1 + 5 * k, 1, 5);
        put_real(tbldl, 2 + 5 * k, a.x);
        put_real(tbldl, 3 + 5 * k, a.y);
        put_real(tbldl, 4 + 5 * k, b.x);
        put_real(tbldl, 5 + 5 * k, b.y);
    };
    const auto meets = [&](Pt p) {
        for (const Pt &s : symbols)
            if (std::fabs(s.x - p.x) <= near && std::fabs(s.y - p.y) <= near) return true;
        return false;
    };
    Pt target = fr.to(entries[0].origin);
    double w = 0, hm = 0;
    for (const Text_entry &e : entries) {
        w += e.length() + (e.slot == 1 ? 0.5 * e.cw * e.wf : 0.0);
        if (e.h > hm) hm = e.h;
    }
    const double cc = entries[0].cw * entries[0].wf;
    int index = 0;
    // With several lines, except for ityprd 1 and 4, the text moves to the second line and the
    // first is not cut. For a line to the right with w 10 and cc 1.5 the target is 5 + 3 = 8 from
    // its start. If cc is not between 0 and 10, only the height is taken from the line.
    if (!(*n == 1 || ityprd == 1 || ityprd == 4)) {
        index = 1;
        Pt a{0, 0}, b{0, 0};
        line_at(1, &a, &b);
        Pt xy = fr.to(a);
        if (fr.to(b).x - xy.x > 0) {
            xy.x += 0.5 * w;
            if (cc > 0 && cc < 10) target.x = xy.x + 2 * cc;
        } else {
            xy.x -= 0.5 * w;
            if (cc > 0 && cc < 10) target.x = xy.x - 2 * cc;
        }
        target.y = xy.y;
    }
    // The number of lines the table has room for, one slot being the header: 32 slots hold six.
    const int capacity = (tbldl.length - 1) / 5;
    Pt foot = target;
    // Splitting appends lines that are visited in turn. Each pass raises index or lowers the line
    // count, which cannot grow past capacity; guard limits the passes as well.
    for (int guard = 0; index < *n && guard < 4 * capacity + 4; ++guard) {
        Pt start{0, 0}, end{0, 0};
        line_at(index, &start, &end);
        const bool start_flag = meets(start), end_flag = meets(end);
        const Pt p = fr.to(start), q = fr.to(end);
        double t = 0;
        // foot is kept beyond the loop, so the texts are finally placed at the projection on the
        // line visited last.
        project(p, q, target, &t, &foot);
        // An end that carries a terminator keeps at least a fortieth of the line, while an end
        // without one may be cut away entirely.
        double hi = end_flag ? 0.975 : 1.0, lo = start_flag ? 0.025 : 0.0;
        bool changed = false;
        box_breaks(p, q - p, foot, w, hm, t, &lo, &hi, &changed);
        if (!changed) {
            ++index;
            continue;
        }
        if (!start_flag && lo < 0.1) {
            if (!end_flag && hi > 0.9) {
                // The line lies under the text: it goes, the lines after it
                // move down one place.
                for (int k = index; k + 1 < *n; ++k) {
                    Pt a{0, 0}, b{0, 0};
                    line_at(k + 1, &a, &b);
                    set_line(k, a, b);
                }
                --*n;
                continue;
            }
            // The part before the text is short and carries no terminator, so it is dropped and
            // the line now starts behind the text.
            set_line(index, start + hi * (end - start), end);
        } else {
            // Here the start part stays. On a line of 100 with the text from 40 to 60, slot group
            // index keeps 0 to 40, and 60 to 100 is appended. A remainder of under a tenth without
            // a terminator is not worth a line, and none is added once the table is full.
            if ((end_flag || hi <= 0.9) && *n < capacity) {
                set_line(*n, start + hi * (end - start), end);
                ++*n;
            }
            set_line(index, start, start + lo * (end - start));
        }
        ++index;
    }
    // The header must follow the new count, because later readers take the extent of the table
    // from it: three lines use 16 slots.
    put_ints(tbldl, 0, *n, 5 * *n + 1);
    // The factor sets how far below the foot the first text starts, in units of the greatest text
    // height; 0.5 centres that height on the foot.
    const double k = (ityprd == 1 || ityprd == 4) ? 0.75 : 0.5;
    const Pt f{foot.x - 0.5 * w, foot.y - k * hm};
    const Pt first = fr.to(entries[0].origin);
    for (const Text_entry &e : entries) {
        const double theta = e.angle * PI / 180.0 + beta;
        const Pt xy = fr.to(e.origin) - first;
        const double a = xy.x * std::cos(theta) + xy.y * std::sin(theta);
        const double b = -xy.x * std::sin(theta) + xy.y * std::cos(theta);
        const Pt placed{f.x + a, f.y + b};
        if (cat_debug_level == 4)
            print_progress_debug("INS LINE : X%fY%f,X%f,Y%f,X%f\n", placed.x, placed.y, placed.x + w, placed.y + hm,
                                 placed.x + w);
        set_text(tbtxt, e.slot, fr.back(placed), -beta * 180.0 / PI);
    }
}

void add_witness_lines(Gco_dimension2 *d, Dim_table &tbwit, int colour, double beta, bool report)
{
    const int nw = entry_count(tbwit);
    const double width = 0.2 / unit_factor();
    // Witness entries use the five-slot layout of the lines, and the bound makes sure the last
    // coordinate of entry k exists. The graphics stay in view coordinates; beta only turns the
    // point that is printed.
    for (int k = 0; k < nw && 5 * k + 5 < tbwit.length; ++k) {
        const Pt a{dim_table_real(tbwit, 5 * k + 2), dim_table_real(tbwit, 5 * k + 3)};
        const Pt b{dim_table_real(tbwit, 5 * k + 4), dim_table_real(tbwit, 5 * k + 5)};
        add_line(d, 1, width, colour, a, b);
        if (report)
            print_progress_info("X%fY%f\n", b.x * std::cos(beta) - b.y * std::sin(beta),
                                b.y * std::cos(beta) + b.x * std::sin(beta));
    }
}

}  // namespace

// ---- distance -----------------------------------------------------------------------------------------------

int dr_cat_dim_distance(int model, int element, int plane, char realm, int colour, int count, Gco_data *gco_data,
                        Gco_dimension2 *d)
{
    const double f = unit_factor();
    d->dim_type = 0;
    d->sub_type = 4;
    d->associative = 'y';
    d->proj_angle = 0.0;
    // The other two readers pass false here, so inches can appear as the label of distance
    // dimensions only.
    preset_value_format(d, translator_options.pt_assoc == 1);
    Dim_common c;
    read_interface(model, element, d, c,
                   "Debug: cirdig - jent %d ityp %d dim->nvals %d nbtxt %d dim->ndatum %d nbwit %d iwitns %d itolm "
                   "%d %d\n");
    double point[2] = {0, 0};
    int ier = 0;
    cirddl(&model, &element, point, &d->dim_angle, &d->proj_angle, &ier);
    if (cat_debug_level == 4)
        print_progress_debug("Debug: cirddl - jent %d dimpt %f %f dim->dim_angle %f dim->proj_angle %f\n", element,
                             point[0], point[1], d->dim_angle, d->proj_angle);
    read_datums(model, element, plane, count, gco_data, d, "Debug: cirdie found jpar[%d] = %d\n",
                [](const Gco_data &) { return 2; });
    // Judged from the datums found among the converted entities. The check against the geometry
    // near the end may still reduce their number without changing this flag.
    if (d->ndatum == 0) d->associative = 'n';
    Dim_tables tables;
    if (!read_dimension_data(model, element, d, c, tables, 1,
                             "Debug: cirdit - jent %d i %d dim->lower_tol_value[%d] %f dim->upper_tol_value[%d] %f\n",
                             "Debug: preci[] %f,%f, itprec %d, unit %f,%f\n"))
        return -1;
    Gco_dim2_value_format *fv = first_value(d);
    if (fv) {
        // Codes 0 and 4 ask for decimal digits, applied to value and tolerance alike; codes 1 to 3
        // set the angular letter and leave the digits as created.
        if (c.itprec == 0 || c.itprec == 4) fv->linear_precision = fv->toler_precision = linear_precision(c.preci[0], 4);
        else if (c.itprec == 1) fv->angular_precision = 'd';
        else if (c.itprec == 2) fv->angular_precision = 'm';
        else if (c.itprec == 3) fv->angular_precision = 's';
        if (cat_debug_level == 4)
            print_progress_debug("Debug: linear_precision %d,angular_precision '%c'\n", fv->linear_precision,
                                 fv->angular_precision ? fv->angular_precision : ' ');
    }
    Symbol_walk walk;
    walk_symbols(tables.smb(), c.counts[4], &walk);
    const int s = static_cast<int>(walk.positions.size());
    d->picture_number = plane;

    std::vector<Piece> pieces;
    // A length above 5 means that the header and one whole line entry are present.
    if (c.counts[1] > 0 && c.lengths[1] > 5 && s >= 2) {
        const Pt a{dim_table_real(tables.ldl(), 2), dim_table_real(tables.ldl(), 3)};
        const Pt b{dim_table_real(tables.ldl(), 4), dim_table_real(tables.ldl(), 5)};
        double t0 = 0, t1 = 0;
        Pt f0{0, 0}, f1{0, 0};
        project(a, b, walk.positions[0], &t0, &f0);
        project(a, b, walk.positions[1], &t1, &f1);
        // Terminators may be stored against the direction of the line. Parameter and foot are
        // swapped together so that each piece still ends at its own terminator.
        if (t0 > t1) {
            std::swap(t0, t1);
            std::swap(f0, f1);
        }
        // Overhangs of up to a twentieth of the line are ignored. Terminators at 20 and 80 on a
        // line of 100 give the pieces 0 to 20 and 80 to 100; at 3 and 100 there are none.
        if (t0 > 0.05) pieces.push_back({a, f0});
        if (t1 < 0.95) pieces.push_back({f1, b});
    }
    if (s < 2)
        print_progress_warn("Warning: dimension %d has %d terminator positions, its dimension line is left out\n",
                            element, s);
    Pt breaks[2] = {{0, 0}, {0, 0}};
    bool have_breaks = false;
    // The placement changes the text table and trims the pieces, so it has to run before the text
    // blocks and the lines are made.
    if (c.istand == 1 && s >= 2)
        have_breaks = ansi_distance_texts(tables.txt(), walk.positions, pieces,
                                          view_rotation(realm, plane, count, gco_data), breaks);
    dim_texts_from_table(d, colour, tables.txt());
    const double line_width = c.istand == 0 ? 0.1 / f : 0.2 / f;
    for (int i = 0; i < d->nvals && s >= 2; ++i) {
        // Each value takes the next two terminators, and surplus values share the last pair: four
        // positions and three values start at 0, 2 and 2. With fewer than two positions s - 2
        // would be negative, hence the condition in the loop.
        const int q = 2 * i < s - 2 ? 2 * i : s - 2;
        const Pt a = walk.positions[q], b = walk.positions[q + 1];
        Gco_dim2_symbol *start = make_symbol(walk, 1, d->dim_angle, a, colour, 0);
        Gco_dim2_symbol *end = make_symbol(walk, 2, d->dim_angle - 180.0, b, colour, 0);
        // The broken line is drawn only when there are no outer pieces, with each arrow tied to
        // its own half. In the other case both arrows refer to the one unbroken line.
        if (c.istand == 1 && have_breaks && pieces.empty()) {
            add_term_symbol(d, start, add_line(d, 0, line_width, colour, a, breaks[0]));
            add_term_symbol(d, end, add_line(d, 0, line_width, colour, breaks[1], b));
        } else {
            const int g = add_line(d, 0, line_width, colour, a, b);
            add_term_symbol(d, start, g);
            add_term_symbol(d, end, g);
        }
    }
    for (const Piece &p : pieces)
        if (std::fabs(p.b.x - p.a.x) + std::fabs(p.b.y - p.a.y) > 0.001) add_line(d, 0, 0.2 / f, colour, p.a, p.b);
    add_witness_lines(d, tables.wit(), colour, 0.0, false);

    int kept = 0;
    for (int k = 0; k < d->ndatum; ++k) {
        Gco_dim_datum *datum = d->datum[k];
        if (cat_debug_level == 4) print_progress_debug("Debug: get datum info for datum %i\n", k);
        // A datum that yields no point on the dimension is freed and the rest move forward. Slots
        // from kept onwards hold old pointers afterwards, so only the first ndatum entries may be
        // used.
        const int position = check_datum_dim_catia(model, element, count, gco_data, datum->he_id, plane, d);
        if (position == -1) {
            std::free(datum);
            continue;
        }
        datum->picture = plane;
        datum->type = 2;
        datum->dim_point = position;
        d->datum[kept++] = datum;
        if (cat_debug_level == 4) {
            print_progress_debug("Debug: set datum info for datum %i\n", k);
            print_progress_debug("Debug: he_id %d pict %d 2 dim_pt %d\n", datum->he_id, plane, position);
        }
    }
    d->ndatum = kept;
    return 0;
}

// ---- angle --------------------------------------------------------------------------------------------------

int dr_cat_dim_angle(int model, int element, int plane, char realm, int colour, int count, Gco_data *gco_data,
                     Gco_dimension2 *d)
{
    (void)realm;
    const double f = unit_factor();
    d->dim_type = 2;
    d->sub_type = -1;
    d->associative = 'y';
    d->proj_angle = 0.0;
    preset_value_format(d, false);
    Dim_common c;
    read_interface(model, element, d, c,
                   "Debug: cirdig - jent %d ityp %d nvals %d nbtxt %d dim->ndatum %d nbwit %d iwitns %d itolm %d "
                   "%d\n");
    double point[2] = {0, 0}, radius = 0;
    int ier = 0;
    // Supplies the centre, the angle in degrees at which the first arc starts, and the radius; the
    // arcs are built from these alone.
    cirdan(&model, &element, point, &d->dim_angle, &radius, &ier);
    if (cat_debug_level == 4)
        print_progress_debug("Debug: cirdan - jent %d dimpt %f %f dim->dim_angle %f dimrad %f\n", element, point[0],
                             point[1], d->dim_angle, radius);
    read_datums(model, element, plane, count, gco_data, d, "Debug: cirdie found datum[%d] = %d\n",
                [](const Gco_data &g) {
                    const int t = g.header ? g.header->entity_type : 0;
                    return t == 2 ? 5 : t == 3 ? 3 : 2;
                });
    Dim_tables tables;
    if (!read_dimension_data(model, element, d, c, tables, 1, "Debug: cirdit - jent %d i %d tolmin[%d] %f tolmax[%d] %f\n",
                             "Debug: preci[] %f,%f, itprec %d, unit %f,%f\n"))
        return -1;
    Gco_dim2_value_format *fv = first_value(d);
    if (fv) {
        if (c.itprec >= 1 && c.itprec <= 3) {
            fv->angular_precision = c.itprec == 1 ? 'd' : c.itprec == 2 ? 'm' : 's';
            fv->linear_precision = 0;
        } else if (c.itprec == 0 || c.itprec == 4) {
            fv->angular_precision = 'l';
            // Very small precisions go straight to one digit; 0.000005 would otherwise give 6.
            const int e = c.preci[0] < 1e-5 ? 1 : linear_precision(c.preci[0], 1);
            fv->linear_precision = fv->toler_precision = e;
        }
        if (cat_debug_level == 4)
            print_progress_debug("Debug: inear_precision %d,angular_precision '%c'\n", fv->linear_precision,
                                 fv->angular_precision ? fv->angular_precision : ' ');
    }
    Symbol_walk walk;
    walk_symbols(tables.smb(), c.counts[4], &walk);
    // Only the number of terminators, their kind and their sizes are used: the positions are
    // computed from centre, radius and angles. An odd one at the end makes no pair.
    const int pairs = static_cast<int>(walk.positions.size()) / 2;
    d->picture_number = plane;
    const Pt centre{point[0], point[1]};
    const double a0 = d->dim_angle * PI / 180.0;
    std::vector<double> breaks;
    if (c.istand == 1) ansi_angle_texts(tables.txt(), d, pairs, centre, radius, a0, breaks);
    dim_texts_from_table(d, colour, tables.txt());
    const auto p_of = [&](double theta) {
        return Pt{centre.x + radius * std::cos(theta), centre.y + radius * std::sin(theta)};
    };
    double a = a0;
    for (int j = 0; j < pairs && j < d->nvals; ++j) {
        const double b = a + d->value[j] * PI / 180.0;
        // The symbols stand along the tangent of the arc, a quarter turn ahead of the start angle
        // and a quarter turn behind the end angle.
        Gco_dim2_symbol *start = make_symbol(walk, 1, (a + PI / 2) * 180.0 / PI, p_of(a), colour, 0);
        Gco_dim2_symbol *end = make_symbol(walk, 2, (b - PI / 2) * 180.0 / PI, p_of(b), colour, 0);
        if (c.istand == 1 && 2 * j + 1 < static_cast<int>(breaks.size())) {
            // Two arcs leave the gap between the breaks free for the text, and each terminator is
            // tied to the arc that touches it.
            add_term_symbol(d, start, add_arc(d, 0.2 / f, colour, p_of(a), p_of(breaks[2 * j]), centre));
            add_term_symbol(d, end, add_arc(d, 0.2 / f, colour, p_of(breaks[2 * j + 1]), p_of(b), centre));
        } else {
            const int g = add_arc(d, 0.1 / f, colour, p_of(a), p_of(b), centre);
            add_term_symbol(d, start, g);
            add_term_symbol(d, end, g);
        }
        // Arcs follow one another: a start of 30 degrees with values 40 and 20 gives 30 to 70 and
        // then 70 to 90.
        a = b;
    }
    add_witness_lines(d, tables.wit(), colour, 0.0, false);
    return 0;
}

// ---- radius and diameter ---------------------------------------------------------------------------------------

int dr_cat_dim_radius(int model, int element, int plane, char realm, int colour, int count, Gco_data *gco_data,
                      Gco_dimension2 *d)
{
    const double f = unit_factor();
    d->dim_type = 1;
    d->associative = 'y';
    d->proj_angle = 0.0;
    preset_value_format(d, false);
    Dim_common c;
    read_interface(model, element, d, c,
                   "Debug: cirdig - jent %d ityp %d nvals %d nbtxt %d ndatum %d nbwit %d iwitns %d itolm %d %d\n");
    // Reduced to 0 or 1 because istand + 1 is used below as the room factor of the line table;
    // another standard would otherwise enlarge it without need.
    if (c.istand != 1) c.istand = 0;
    if (d->appearance) d->appearance->standard = c.istand == 1 ? 2 : 0;
    int ityprd = 0, icir = 0, ier = 0;
    double point[2] = {0, 0}, xlen1 = 0, xlen2 = 0, ang2 = 0;
    cirdrd(&model, &element, &ityprd, &icir, point, &d->dim_angle, &xlen1, &xlen2, &ang2, &ier);
    if (cat_debug_level == 4)
        print_progress_debug("Debug: cirdrd - jent %d ityprd %d icir %d dimpt %f %f dim->dim_angle %f xlen1 %f xlen2 "
                             "%f ang2 %f ier %d\n",
                             element, ityprd, icir, point[0], point[1], d->dim_angle, xlen1, xlen2, ang2, ier);
    static const int sub_types[] = {-1, 3, 1, 1, 2, 0, 0};
    static const int diameter_flags[] = {0, 0, 1, 1, 0, 1, 1, 0};
    // The range tests guard the table lookups. A value outside 1 to 6 leaves sub_type as
    // create_dimension2 set it, and one outside 1 to 7 gives symbol_in 0.
    if (ityprd >= 1 && ityprd <= 6) d->sub_type = sub_types[ityprd];
    const int symbol_in = ityprd >= 1 && ityprd <= 7 ? diameter_flags[ityprd] : 0;
    read_datums(model, element, plane, count, gco_data, d, "Debug: cirdie found jpar[%d] = %d\n",
                [](const Gco_data &) { return 5; });
    Dim_tables tables;
    if (!read_dimension_data(model, element, d, c, tables, c.istand + 1,
                             "Debug: cirdit - jent %d i %d mintol[%d] %f maxtol[%d] %f\n",
                             "Debug: preci[] %f, %f, itprec %d, unit %f, %f\n"))
        return -1;
    Gco_dim2_value_format *fv = first_value(d);
    if (fv) {
        if (c.itprec == 0) fv->linear_precision = fv->toler_precision = linear_precision(c.preci[0], 4);
        else if (c.itprec == 1) fv->angular_precision = 'd';
        else if (c.itprec == 2) fv->angular_precision = 'm';
        else if (c.itprec == 3) fv->angular_precision = 's';
        if (cat_debug_level == 4)
            print_progress_debug("Debug: linear_precision %d, angular_precision '%c'\n", fv->linear_precision,
                                 fv->angular_precision ? fv->angular_precision : ' ');
    }
    Symbol_walk walk;
    walk_symbols(tables.smb(), c.counts[4], &walk);
    int n = entry_count(tables.ldl());
    d->picture_number = plane;
    const double beta = c.istand == 1 ? view_rotation(realm, plane, count, gco_data) : 0.0;
    // May split or remove lines and updates n to match, so the drawing loop below has to come
    // after it.
    if (c.istand == 1) ansi_radius_texts(tables.txt(), tables.ldl(), &n, walk.positions, ityprd, beta);
    dim_texts_from_table(d, colour, tables.txt());
    const double width = c.istand == 0 ? 0.1 / f : 0.2 / f;
    const double near = 0.1 / f;
    for (int k = 0; k < n && 5 * k + 5 < tables.ldl().length; ++k) {
        const Pt a{dim_table_real(tables.ldl(), 5 * k + 2), dim_table_real(tables.ldl(), 5 * k + 3)};
        const Pt b{dim_table_real(tables.ldl(), 5 * k + 4), dim_table_real(tables.ldl(), 5 * k + 5)};
        const int g = add_line(d, 0, width, colour, a, b);
        for (const Pt &p : walk.positions) {
            Gco_dim2_symbol *symbol = nullptr;
            // The start is tested first, so on a line shorter than the reach a terminator counts
            // as standing at the start. One near neither end still gets a symbol, at its own
            // position and with location 0.
            if (std::fabs(p.x - a.x) <= near && std::fabs(p.y - a.y) <= near) {
                symbol = make_symbol(walk, 1, d->dim_angle + 180.0, a, colour, symbol_in);
                print_progress_info("ANS POINT : X%fY%f\n", a.x, a.y);
            } else if (std::fabs(p.x - b.x) <= near && std::fabs(p.y - b.y) <= near) {
                symbol = make_symbol(walk, 2, d->dim_angle, b, colour, symbol_in);
                print_progress_info("ANS POINT : X%fY%f\n", b.x, b.y);
            } else {
                symbol = make_symbol(walk, 0, d->dim_angle + 180.0, p, colour, symbol_in);
            }
            add_term_symbol(d, symbol, g);
        }
    }
    add_witness_lines(d, tables.wit(), colour, beta, true);
    return 0;
}

// ---- dispatch -------------------------------------------------------------------------------------------------

int dr_cat_dimension(int model, int element, int layer, char usage, int plane, int colour, int *num_ents,
                     GCO_block_struct *block)
{
    int ier = 0;
    cicbpl(&model, &plane, &ier);
    // A failure to set the plane is merely reported in the debug output, and reading goes on.
    if (ier != 0 && cat_debug_level == 4) print_progress_debug("Debug: cicbpl - bpln %d ier %d\n", plane, ier);
    int ityp = 0, nbval = 0, nbtxt = 0, nbpar = 0, nbwit = 0, iwitns = 0, itolm[2] = {0, 0};
    cirdig(&model, &element, &ityp, &nbval, &nbtxt, &nbpar, &nbwit, &iwitns, itolm, &ier);
    if (cat_debug_level == 4) {
        print_progress_debug("Debug: cirdig - jdim %d ityp %d nbval %d nbtxt %d", element, ityp, nbval, nbtxt);
        print_progress_continue("nbpar %d nbwit %d iwitns %d itolm %d %d ier %d\n", nbpar, nbwit, iwitns, itolm[0],
                                itolm[1], ier);
    }
    // Leaves before anything is allocated, with the interface's own code as the result.
    if (ier != 0) return ier;
    Gco_dimension2 *d = create_dimension2(-2);
    // No dimension2 to fill is a failure, not an empty success.
    if (!d) return -1;
    const int count = *num_ents;
    Gco_data *gco_data = block->gco_data;
    // The realm decides whether view_rotation looks for a view, and it is also stored in the
    // entity header.
    const char realm = is_draw_bpln(gco_data, count, plane) ? 'd' : 'v';
    int result = 0;
    switch (ityp) {
    case 1:
        if (cat_debug_level == 4) print_progress_debug("Debug: DISTANCE dimension\n");
        result = dr_cat_dim_distance(model, element, plane, realm, colour, count, gco_data, d);
        break;
    case 4:
        if (cat_debug_level == 4) print_progress_debug("Debug: ANGLE dimension.\n");
        result = dr_cat_dim_angle(model, element, plane, realm, colour, count, gco_data, d);
        break;
    case 5:
        if (cat_debug_level == 4) print_progress_debug("Debug: RADIUS/DIAMETER dimension.\n");
        result = dr_cat_dim_radius(model, element, plane, realm, colour, count, gco_data, d);
        break;
    // cirdig refuses kinds 2, 3 and 7 with 5064, which ends the read above:
    // their warnings stay for a kind that comes through without a code.
    case 2:
        print_progress_warn("Warning: cumulative dimension not processed\n");
        result = -1;
        break;
    case 3:
        print_progress_warn("Warning: curvilinear along circle dimension not processed.\n");
        result = -1;
        break;
    case 6:
        print_progress_warn("Warning: curvilinear dimension not processed.\n");
        result = -1;
        break;
    case 7:
        print_progress_warn("Warning: coordinates dimension not processed.\n");
        result = -1;
        break;
    default: break;
    }
    // The header is made only after a successful read, so a refused kind costs no header and
    // prints just its warning.
    Gco_entity_header *header =
        result == 0 ? create_entity_header(600, 37, layer, static_cast<int>(realm), 'y', 'y', static_cast<int>(usage))
                    : nullptr;
    // Without a header or a free place in the block nothing is stored: both records are released
    // and num_ents is unchanged. The reader's code is passed on if there is one, otherwise -1.
    if (!header || count >= block->nalloc) {
        if (header) free_entity_header(&header);
        free_dimension2(&d);
        return result != 0 ? result : -1;
    }
    header->realm_id = plane;
    Gco_data &slot = gco_data[count];
    slot.header = header;
    slot.entity = d;
    // The element number is what read_datums searches for. From here on the block holds header and
    // dimension, so they must not be freed here.
    slot.he_id = element;
    *num_ents = count + 1;
    return 0;
}
