// Cross hatches and facetted solids: create, copy and free of the xhatch,
// fsol and fsol2 records, the fsol type read from an entity's attributes,
// the transformation of an fsol and the rotation of a point entity.
#include "gco/gco.h"
#include "gco/record_copy.h"
#include "gco/vector.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// ---- loop lists -------------------------------------------------------------------------------------

int fsol_loop_list_length(const int *loops, int nloops)
{
    // A list stores each loop as its vertex count followed by that many indices. A null list has
    // length 0, and so does one with a loop count of zero or less, because the walk never starts.
    if (!loops) return 0;
    // The running length doubles as the position of the next loop's count. For the list 4, a, b,
    // c, d, 3, e, f, g with two loops it goes 0, 5, 9, and 9 is returned.
    long long length = 0;
    for (int l = 0; l < nloops; ++l) {
        // A negative vertex count would walk the list backwards; it holds
        // no indices.
        const int n = loops[length];
        // The extra 1 is the count entry itself, so a loop with a zero or negative count still
        // moves the walk on by one entry.
        length += (n > 0 ? n : 0) + 1;
    }
    return static_cast<int>(length);
}

// A copy of a loop list of nloops loops; ok false when storage failed.
static int *copy_loop_list(const int *loops, int nloops, bool *ok)
{
    *ok = true;
    const int length = fsol_loop_list_length(loops, nloops);
    // An empty list gives null with ok still true, so callers must test ok and not the pointer to
    // detect a failure.
    if (length <= 0) return nullptr;
    int *copy = gco_copy_array(loops, length);
    if (!copy) *ok = false;
    return copy;
}

// ---- cross hatch -------------------------------------------------------------------------------------

static const char *const hatch_type_names[] = {
    "Undefined", "Unknown", "Iron/General Use", "Steel", "Copper/Brass", "Rubber/Plastic",
    "Titanm/Refractory", "Marble/Slate/Glass", "Lead", "Al/Magnesium", "Electrical Windings",
    "Thermal Insulation", "Aluminium 2", "Brick", "Herringbone", "Hexagon", "Ply", "Soil",
    "Dashed", "Solid", "Dot"};

// Codes start at -1, so the table index is the code plus one: -1 gives "Undefined", 1 gives
// "Iron/General Use" and 19, the last, gives "Dot". Codes outside -1 to 19 give null, which
// callers must handle. A new name belongs at the end of the table, or the codes after it shift.
const char *xhatch_type_name(int hatch_type)
{
    const int i = hatch_type + 1;
    if (i < 0 || i >= static_cast<int>(sizeof hatch_type_names / sizeof hatch_type_names[0]))
        return nullptr;
    return hatch_type_names[i];
}

// Mode -1 presets hatch type 1 and mode 0 presets -1, the undefined type. Another mode is
// reported, but the record is still returned, so null means only that the record could not be
// made.
Gco_xhatch *create_xhatch(int mode)
{
    Gco_xhatch *x = gco_new_record<Gco_xhatch>("create_xhatch");
    if (!x) return nullptr;
    x->gco_type = GCO_XHATCH;
    if (mode == -1)
        x->hatch_type = 1;
    else if (mode == 0)
        x->hatch_type = -1;
    else
        print_gco_error(GCO_ERR_BAD_CREATE, "create_xhatch");
    return x;
}

// Takes the nested parts down before the arrays that point to them, using the record's own counts.
// A count must therefore never exceed the entries its array really has. Null arguments are ignored
// without a report.
void free_xhatch(Gco_xhatch **xhatch)
{
    if (!xhatch || !*xhatch) return;
    Gco_xhatch *x = *xhatch;
    std::free(x->nbnd_graphics);
    if (x->graphics) {
        for (int i = 0; i < x->ngraphics; ++i) free_dim_graphic(&x->graphics[i]);
        std::free(x->graphics);
    }
    std::free(x->ent_list);
    if (x->lines) {
        for (int i = 0; i < x->nlines; ++i) std::free(x->lines[i]);
        std::free(x->lines);
    }
    std::free(x);
    *xhatch = nullptr;
}

// Builds a deep copy that shares no array with the source. Unlike the fsol copies, a part that
// fails does not discard the result: the caller may get a hatch with fewer parts and learns of it
// only through the error report.
Gco_xhatch *copy_xhatch(Gco_xhatch **xhatch)
{
    if (!xhatch || !*xhatch) return nullptr;
    const Gco_xhatch *s = *xhatch;
    Gco_xhatch *c = create_xhatch(0);
    if (!c) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_xhatch");
        return nullptr;
    }
    c->hatch_type = s->hatch_type;
    c->angle = s->angle;
    c->offset = s->offset;
    c->tolerance = s->tolerance;
    // Each part that cannot be copied is reported and left out with its count.
    auto lost = [](int &count) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_xhatch");
        count = 0;
    };
    if (s->nbnds > 0 && s->nbnd_graphics) {
        c->nbnds = s->nbnds;
        // The count is set before the array is copied, and lost puts it back to 0 on failure, so
        // the copy never claims entries it does not have.
        if (!(c->nbnd_graphics = gco_copy_array(s->nbnd_graphics, s->nbnds))) lost(c->nbnds);
    }
    if (s->nents > 0 && s->ent_list) {
        c->nents = s->nents;
        if (!(c->ent_list = gco_copy_array(s->ent_list, s->nents))) lost(c->nents);
    }
    if (s->ngraphics > 0 && s->graphics) {
        c->ngraphics = s->ngraphics;
        if (!(c->graphics = gco_new_array<Gco_dim_graphic *>(s->ngraphics)))
            lost(c->ngraphics);
        // The bound is the copy's count, not the source's: after a failed allocation it is 0 and
        // the loop does not touch the null array. The lines below work the same way.
        for (int i = 0; i < c->ngraphics; ++i)
            c->graphics[i] = copy_dim_graphic(s->graphics[i], "copy_xhatch");
    }
    if (s->nlines > 0 && s->lines) {
        c->nlines = s->nlines;
        if (!(c->lines = gco_new_array<Gco_xhatch_line *>(s->nlines))) lost(c->nlines);
        for (int i = 0; i < c->nlines; ++i) {
            if (!s->lines[i]) continue;
            c->lines[i] = gco_copy_array(s->lines[i], 1);
            // A single line that cannot be copied leaves a null entry and keeps its place, so
            // nlines and the positions of the other lines stay as in the source.
            if (!c->lines[i]) print_gco_error(GCO_ERR_BAD_OBJECT, "copy_xhatch");
        }
    }
    return c;
}

// ---- fsol -----------------------------------------------------------------------------------------------

Gco_fsol *create_fsol(int mode, int npts, int nfac)
{
    Gco_fsol *f = gco_new_record<Gco_fsol>("create_fsol");
    if (!f) return nullptr;
    f->gco_type = GCO_FSOL;
    if (mode == 0 || mode == -1) return f;
    // A wrong mode or a negative count is reported and yields the empty record, not null. The
    // counts are stored only after this test.
    if (mode != GCO_CREATE_FSOL || npts < 0 || nfac < 0) {
        print_gco_error(GCO_ERR_BAD_CREATE, "create_fsol");
        return f;
    }
    f->npts = npts;
    f->nfac = nfac;
    f->points = static_cast<double (*)[3]>(npts > 0 ? gco_malloc(sizeof(double[3]) * npts) : nullptr);
    f->facets = gco_new_array<Gco_fsol_facet>(nfac);
    // Null arrays count as failure only when their count is positive; an fsol without points or
    // facets is valid.
    if ((npts > 0 && !f->points) || (nfac > 0 && !f->facets)) {
        print_gco_error(GCO_ERR_MALLOC, "create_fsol");
        std::free(f->points);
        std::free(f->facets);
        std::free(f);
        return nullptr;
    }
    for (int i = 0; i < nfac; ++i) f->facets[i].colour = FACET_NO_COLOUR;
    return f;
}

// A null argument is reported as a misuse, while a pointer that is already null is accepted
// silently. Each facet owns its loop list, so the lists go before the facet array.
void free_fsol(Gco_fsol **fsol)
{
    if (!fsol) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "free_fsol");
        return;
    }
    Gco_fsol *f = *fsol;
    if (!f) return;
    if (f->facets) {
        for (int i = 0; i < f->nfac; ++i) std::free(f->facets[i].loops);
        std::free(f->facets);
    }
    std::free(f->points);
    std::free(f);
    *fsol = nullptr;
}

Gco_fsol *copy_fsol(Gco_fsol **fsol)
{
    if (!fsol || !*fsol) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_fsol");
        return nullptr;
    }
    const Gco_fsol *s = *fsol;
    Gco_fsol *c = create_fsol(GCO_CREATE_FSOL, s->npts, s->nfac);
    if (!c) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_fsol");
        return nullptr;
    }
    if (s->npts > 0 && s->points) std::memcpy(c->points, s->points, sizeof(double[3]) * s->npts);
    for (int i = 0; i < s->nfac && s->facets; ++i) {
        const Gco_fsol_facet &sf = s->facets[i];
        Gco_fsol_facet &cf = c->facets[i];
        cf.nloops = sf.nloops;
        cf.colour = sf.colour;
        std::memcpy(cf.normal, sf.normal, sizeof cf.normal);
        bool ok;
        // The loop count may be negative here. The copy keeps the sign in nloops, and only the
        // magnitude says how many loops to walk: -2 still copies two loops.
        cf.loops = copy_loop_list(sf.loops, std::abs(sf.nloops), &ok);
        if (!ok) {
            print_gco_error(GCO_ERR_BAD_OBJECT, "copy_fsol");
            // Releases the loop lists copied so far along with the record. Facets not yet reached
            // must still have null loops for this to work, which relies on gco_new_array handing
            // out cleared entries.
            free_fsol(&c);
            return nullptr;
        }
    }
    return c;
}

// ---- fsol2 -------------------------------------------------------------------------------------------------

Gco_fsol2 *create_fsol2(int mode, int npts, int nfac)
{
    Gco_fsol2 *f = gco_new_record<Gco_fsol2>("create_fsol2");
    if (!f) return nullptr;
    f->gco_type = GCO_FSOL2;
    if (mode == 0 || mode == -1) return f;
    if (mode != GCO_CREATE_FSOL2 || npts < 0 || nfac < 0) {
        print_gco_error(GCO_ERR_BAD_CREATE, "create_fsol2");
        return f;
    }
    f->npts = npts;
    f->nfac = nfac;
    if (npts > 0) {
        f->points = static_cast<Avector>(gco_malloc(sizeof(double[3]) * npts));
        f->normals = static_cast<Avector>(gco_malloc(sizeof(double[3]) * npts));
    }
    f->facets = gco_new_array<Facet2>(nfac);
    if ((npts > 0 && (!f->points || !f->normals)) || (nfac > 0 && !f->facets)) {
        print_gco_error(GCO_ERR_MALLOC, "create_fsol2");
        // The counts are already set at this point, so free_fsol2 has to cope with either array
        // being null, which its tests do.
        free_fsol2(&f);
        return nullptr;
    }
    for (int i = 0; i < nfac; ++i) f->facets[i] = Facet2{-1, 0, -1, -1, nullptr, FACET_NO_COLOUR};
    return f;
}

// Besides the points, normals and facets, the record owns a table of per-face facet lists with
// nfaces entries. Entries may be null; each other one is released list first, then the entry, then
// the table.
void free_fsol2(Gco_fsol2 **fsol2)
{
    if (!fsol2) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "free_fsol2");
        return;
    }
    Gco_fsol2 *f = *fsol2;
    if (!f) return;
    if (f->facets) {
        for (int i = 0; i < f->nfac; ++i) std::free(f->facets[i].loops);
        std::free(f->facets);
    }
    std::free(f->points);
    std::free(f->normals);
    if (f->ffac) {
        for (int i = 0; i < f->nfaces; ++i) {
            if (!f->ffac[i]) continue;
            std::free(f->ffac[i]->facets);
            std::free(f->ffac[i]);
        }
        std::free(f->ffac);
    }
    std::free(f);
    *fsol2 = nullptr;
}

Gco_fsol2 *copy_fsol2(Gco_fsol2 **fsol2)
{
    Gco_fsol2 *c = nullptr;
    // A null argument skips the creation and so ends in the same report as a failed one. Past that
    // test the source is known to exist.
    if (fsol2 && *fsol2) c = create_fsol2(GCO_CREATE_FSOL2, (*fsol2)->npts, (*fsol2)->nfac);
    if (!c) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_fsol2");
        return nullptr;
    }
    const Gco_fsol2 *s = *fsol2;
    if (s->npts > 0) {
        if (s->points) std::memcpy(c->points, s->points, sizeof(double[3]) * s->npts);
        if (s->normals) std::memcpy(c->normals, s->normals, sizeof(double[3]) * s->npts);
    }
    bool ok = true;
    for (int i = 0; i < s->nfac && s->facets && ok; ++i) {
        const Facet2 &sf = s->facets[i];
        Facet2 &cf = c->facets[i];
        // The assignment briefly leaves the copy pointing at the source's loop list. The next
        // statement must replace it at once, with a new list or null, or freeing the copy would
        // release the source's loops.
        cf = sf;
        cf.loops = copy_loop_list(sf.loops, sf.nloops, &ok);
    }
    if (ok && s->nfaces > 0 && s->ffac) {
        c->ffac = gco_new_array<Face_facets *>(s->nfaces);
        ok = c->ffac != nullptr;
        // Set only once the table exists, because free_fsol2 walks nfaces entries of it if a later
        // step fails.
        if (ok) c->nfaces = s->nfaces;
        for (int i = 0; i < c->nfaces && ok; ++i) {
            if (!s->ffac[i]) continue;
            Face_facets *ff = gco_copy_array(s->ffac[i], 1);
            c->ffac[i] = ff;
            ok = ff != nullptr;
            if (!ok) break;
            // The copied entry still holds the source's facets pointer, so it is overwritten in
            // both cases, with null when the list is empty.
            ff->facets = (ff->nfacets > 0) ? gco_copy_array(s->ffac[i]->facets, ff->nfacets) : nullptr;
            if (ff->nfacets > 0 && s->ffac[i]->facets && !ff->facets) ok = false;
        }
    }
    // The steps above only clear ok, so a failure is reported once here and the partial copy is
    // released, which leaves c null for the return.
    if (!ok) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_fsol2");
        free_fsol2(&c);
    }
    return c;
}

// ---- fsol type and transformation ---------------------------------------------------------------------

constexpr int ATTR_CGR_FLAG = 46238;
constexpr int ATTR_TEXTURE_UV = 46239;

// Returns 2 for a TEXTURE_UV attribute, 1 for a CGR_FLAG whose first value is the text "CGR", and
// 0 otherwise, also when there are no attributes. An attribute counts only if its code, name and
// value type 't' all match.
int get_fsol_type(Gco_data *record)
{
    if (!record || !record->attributes || !record->attributes->records) return 0;
    const Gco_attributes *list = record->attributes;
    bool cgr = false;
    for (int i = 0; i < list->count; ++i) {
        const Gco_attribute &a = list->records[i];
        if (a.value_type != 't') continue;
        if (a.code == ATTR_TEXTURE_UV && std::strcmp(a.name, "TEXTURE_UV") == 0) return 2;
        // This match is only remembered, since a TEXTURE_UV further down the list takes
        // precedence: CGR_FLAG followed by TEXTURE_UV gives 2, not 1.
        if (a.code == ATTR_CGR_FLAG && std::strcmp(a.name, "CGR_FLAG") == 0 && a.count >= 1 &&
            a.values && a.values[0].t && std::strcmp(a.values[0].t, "CGR") == 0)
            cgr = true;
    }
    return cgr ? 1 : 0;
}

// Changes the point in place by way of a three-element array, the form rotate_points_mat3 takes.
// Returns 0, or -1 with the point untouched when an argument is null.
int transform_point(const double m[][3], Gco_point **point)
{
    if (!point || !*point || !m) return -1;
    Gco_point *p = *point;
    double v[3] = {p->x, p->y, p->z};
    rotate_points_mat3(v, 1, m);
    p->x = v[0];
    p->y = v[1];
    p->z = v[2];
    return 0;
}
