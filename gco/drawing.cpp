// Drawing, view, view_3d and espace entities: how a model is shown rather
// than what it is. Create, copy and free.
#include "gco/gco.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "runtime/progress.h"

// ---- shared pieces ------------------------------------------------------------------------------

// Default masks cover 256 ids or layers, all shown.
constexpr int DEFAULT_MASK_BITS = 256;

// Masks are stored in 16-bit words and the count is rounded up: 256 bits need 16 words and 17 bits
// need 2. The sum is made in long long so that a count near the int limit cannot overflow.
static int mask_words(int bits)
{
    return bits > 0 ? static_cast<int>((static_cast<long long>(bits) + 15) / 16) : 0;
}

// A new mask of the words that bits needs, copied from source or (when
// source is null and fill is set) with every bit set. Null with *failed set
// after reporting when storage or the source is missing.
static uint16_t *new_mask(int bits, const uint16_t *source, bool fill, const char *routine, bool *failed)
{
    int words = mask_words(bits);
    // A mask without bits is null and leaves *failed alone, so callers must look at the flag and
    // not at the pointer.
    if (words == 0) return nullptr;
    // Only this case is reported here. When storage runs out, the flag is set silently and the
    // caller makes the report, telling the two cases apart by whether it passed a source.
    if (!source && !fill) {
        print_gco_error(GCO_ERR_NULL_POINTER, routine);
        *failed = true;
        return nullptr;
    }
    uint16_t *mask = static_cast<uint16_t *>(gco_malloc(sizeof(uint16_t) * words));
    if (!mask) {
        *failed = true;
        return nullptr;
    }
    // Whole words are copied, so the source must hold all of them: for 20 bits two words are read,
    // and the 12 spare bits of the second come along unchanged.
    for (int k = 0; k < words; ++k) mask[k] = source ? source[k] : 0xFFFF;
    return mask;
}

// Starting value for the matrices of a view and an espace, so that a record made without a matrix
// of its own maps coordinates onto themselves.
static void set_identity(double m[3][3])
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = (i == j) ? 1.0 : 0.0;
}

// A copy of name (null stays null); *failed when storage is exhausted.
static char *copy_name(const char *name, bool *failed)
{
    if (!name) return nullptr;
    char *copy = gco_strdup(name);
    // The flag is raised but never cleared, so one flag can gather the outcome of several steps.
    if (!copy) *failed = true;
    return copy;
}

// ---- drawing ------------------------------------------------------------------------------------------

static void release_drawing(Gco_drawing *d)
{
    // Works on a drawing at any stage of building as long as its unset pointers are null, and
    // tests neither the type nor d itself. The creation failures and free_drawing share it.
    std::free(d->name);
    std::free(d->view_ids);
    std::free(d->layer_mask);
    std::free(d->entity_mask);
    std::free(d);
}

// Mode 0 returns the record as allocated, -1 fills in defaults, and 1000 reads every field from
// the arguments. The name, view ids and masks passed in are duplicated, so the caller keeps its
// own.
Gco_drawing *create_drawing(int mode, ...)
{
    Gco_drawing *d = gco_new_structure<Gco_drawing>(GCO_DRAWING, "create_drawing");
    if (!d) return nullptr;
    short m = static_cast<short>(mode);
    bool failed = false;
    if (m == 0) return d;
    if (m == -1) {
        d->name = copy_name("GCODRAWING", &failed);
        d->units = 1.0;
        d->extents = Gco_extents{{0.0, 0.0}, {118.9, 84.1}};
        d->scale = 1.0;
        d->layer_mask_count = d->entity_mask_count = DEFAULT_MASK_BITS;
        // Each step runs only if the earlier ones succeeded, and a single test at the end reports
        // and releases whatever was built.
        if (!failed) d->layer_mask = new_mask(DEFAULT_MASK_BITS, nullptr, true, "create_drawing", &failed);
        if (!failed) d->entity_mask = new_mask(DEFAULT_MASK_BITS, nullptr, true, "create_drawing", &failed);
        // Both dates get the same value from one clock reading, narrowed to the int that the
        // record stores.
        d->creation_date = d->last_modification_date = static_cast<int>(std::time(nullptr));
        if (failed) {
            print_gco_error(GCO_ERR_MALLOC, "create_drawing");
            release_drawing(d);
            return nullptr;
        }
        return d;
    }
    // An unknown mode is reported and leaves before any argument is read; the caller still gets
    // the unfilled record.
    if (m != 1000) {
        print_gco_error(GCO_ERR_BAD_CREATE, "create_drawing");
        return d;
    }
    va_list ap;
    va_start(ap, mode);
    // The arguments must come in exactly this order and with these types, as nothing checks them.
    // copy_drawing passes the same sequence, so a new field has to be added in both places.
    const char *name = va_arg(ap, const char *);
    d->number = va_arg(ap, int);
    d->units = va_arg(ap, double);
    d->extents.min_extent.x = va_arg(ap, double);
    d->extents.min_extent.y = va_arg(ap, double);
    d->extents.max_extent.x = va_arg(ap, double);
    d->extents.max_extent.y = va_arg(ap, double);
    d->scale = va_arg(ap, double);
    d->view_count = va_arg(ap, int);
    const int *view_ids = va_arg(ap, const int *);
    int layer_bits = va_arg(ap, int);
    const uint16_t *layer_mask = va_arg(ap, const uint16_t *);
    int entity_bits = va_arg(ap, int);
    const uint16_t *entity_mask = va_arg(ap, const uint16_t *);
    d->creation_date = va_arg(ap, int);
    d->last_modification_date = va_arg(ap, int);
    va_end(ap);
    // Each failed allocation is named in the progress file before the library's report.
    const char *failure = nullptr;
    d->name = copy_name(name, &failed);
    if (failed) failure = "DEBUG Error in malloc rd->name\n";
    // A count of 0 or less leaves view_ids null and does not look at the pointer. A positive count
    // with a null pointer is a caller's error, reported as a null pointer and not as lack of
    // storage.
    if (!failed && d->view_count > 0) {
        if (!view_ids) {
            print_gco_error(GCO_ERR_NULL_POINTER, "create_drawing");
            release_drawing(d);
            return nullptr;
        }
        d->view_ids = static_cast<int *>(gco_malloc(sizeof(int) * d->view_count));
        if (d->view_ids) std::memcpy(d->view_ids, view_ids, sizeof(int) * d->view_count);
        else failed = true, failure = "Error in malloc rd->view_ids\n";
    }
    bool missing = false;
    // A negative count is stored as 0, which agrees with the null mask that new_mask returns for
    // it.
    d->layer_mask_count = layer_bits > 0 ? layer_bits : 0;
    d->entity_mask_count = entity_bits > 0 ? entity_bits : 0;
    if (!failed) {
        d->layer_mask = new_mask(layer_bits, layer_mask, false, "create_drawing", &failed);
        if (failed && layer_mask) failure = "DEBUG Error in malloc rd->layer_mask\n";
        // Marks a failure that new_mask has already reported as a null pointer, so that the common
        // exit below does not report it again as lack of storage.
        missing = failed && !layer_mask;
    }
    if (!failed) {
        d->entity_mask = new_mask(entity_bits, entity_mask, false, "create_drawing", &failed);
        if (failed && entity_mask) failure = "DEBUG Error in malloc rd->entity_mask\n";
        missing = failed && !entity_mask;
    }
    if (failed) {
        // When this branch runs, failure has been set by whichever step ran out of storage: the
        // name, the view ids or one of the masks.
        if (!missing) {
            print_progress_error("%s", failure);
            print_gco_error(GCO_ERR_MALLOC, "create_drawing");
        }
        release_drawing(d);
        return nullptr;
    }
    return d;
}

Gco_drawing *copy_drawing(Gco_drawing **drawing)
{
    if (check_gco_structure(GCO_DRAWING, drawing) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_drawing");
        return nullptr;
    }
    const Gco_drawing *s = *drawing;
    Gco_drawing *copy;
    // A drawing for which check_null_structure gives 0 is rebuilt in mode 0, so none of its fields
    // are passed on. Any other goes through mode 1000, which duplicates the name, view ids and
    // masks.
    if (check_null_structure(GCO_DRAWING, drawing) == 0)
        copy = create_drawing(0);
    else
        copy = create_drawing(1000, s->name, s->number, s->units, s->extents.min_extent.x, s->extents.min_extent.y,
                              s->extents.max_extent.x, s->extents.max_extent.y, s->scale, s->view_count,
                              s->view_ids, s->layer_mask_count, s->layer_mask, s->entity_mask_count,
                              s->entity_mask, s->creation_date, s->last_modification_date);
    // The check only adds a report. The result is returned either way, so the caller must still
    // test it for null.
    if (check_gco_structure(GCO_DRAWING, &copy) != 0) print_gco_error(GCO_ERR_BAD_OBJECT, "copy_drawing");
    return copy;
}

void free_drawing(Gco_drawing **drawing)
{
    if (check_gco_structure(GCO_DRAWING, drawing) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "free_drawing");
        return;
    }
    // A record that passes the check above but carries another type is left alone, and the caller
    // keeps its pointer.
    if ((*drawing)->gco_type != GCO_DRAWING) return;
    release_drawing(*drawing);
    *drawing = nullptr;
}

// ---- view ------------------------------------------------------------------------------------------------

static void release_view(Gco_view *v)
{
    // Does for a view what release_drawing does for a drawing: unset pointers must be null, since
    // the creation failures come through here with a partly built record.
    std::free(v->name);
    std::free(v->layer_mask);
    std::free(v->entity_mask);
    std::free(v->parms);
    std::free(v);
}

// The explicit modes build on each other: 1600 ends with the entity mask, 1601 adds four drawing
// values, and 1602 adds the display parameters, the view type and two references. Modes 0 and -1
// read no arguments.
Gco_view *create_view(int mode, ...)
{
    Gco_view *v = gco_new_structure<Gco_view>(GCO_VIEW, "create_view");
    if (!v) return nullptr;
    short m = static_cast<short>(mode);
    bool failed = false;
    // Rejected modes leave before the identity matrix and the -1 references are set, so their
    // record lacks even the mode 0 values.
    if (m != 0 && m != -1 && (m < 1600 || m > 1602)) {
        print_gco_error(GCO_ERR_BAD_CREATE, "create_view");
        return v;
    }
    set_identity(v->model_to_draw);
    // Set for every accepted mode. Only 1602 reads these two from the arguments, so views made by
    // 1600 and 1601 keep -1 for both.
    v->parent_view = -1;
    v->section_line = -1;
    if (m == 0) return v;
    // The default view gets a name and full masks but no parms record; copy_view depends on parms
    // being null to recognise such a view.
    if (m == -1) {
        v->name = copy_name("GCOVIEW", &failed);
        v->extents = Gco_extents{{0.0, 0.0}, {84.1, 118.9}};
        v->zmin = -10000.0;
        v->zmax = 10000.0;
        v->scale = Gco_xy{1.0, 1.0};
        v->layer_mask_count = v->entity_mask_count = DEFAULT_MASK_BITS;
        if (!failed) v->layer_mask = new_mask(DEFAULT_MASK_BITS, nullptr, true, "create_view", &failed);
        if (!failed) v->entity_mask = new_mask(DEFAULT_MASK_BITS, nullptr, true, "create_view", &failed);
        if (failed) {
            print_gco_error(GCO_ERR_MALLOC, "create_view");
            release_view(v);
            return nullptr;
        }
        return v;
    }
    va_list ap;
    va_start(ap, mode);
    const char *name = va_arg(ap, const char *);
    v->number = va_arg(ap, int);
    v->drawing_id = va_arg(ap, int);
    v->extents.min_extent.x = va_arg(ap, double);
    v->extents.min_extent.y = va_arg(ap, double);
    v->extents.max_extent.x = va_arg(ap, double);
    v->extents.max_extent.y = va_arg(ap, double);
    v->zmin = va_arg(ap, double);
    v->zmax = va_arg(ap, double);
    v->scale.x = va_arg(ap, double);
    v->scale.y = va_arg(ap, double);
    v->model_origin.x = va_arg(ap, double);
    v->model_origin.y = va_arg(ap, double);
    const double *model_to_draw = va_arg(ap, const double *);
    v->layer_mask_count = va_arg(ap, int);
    const uint16_t *layer_mask = va_arg(ap, const uint16_t *);
    v->entity_mask_count = va_arg(ap, int);
    const uint16_t *entity_mask = va_arg(ap, const uint16_t *);
    // Neutral values for modes 1600 and 1601, which pass no display parameters but still end up
    // with a parms record of their own.
    Gco_view_parms parms{-1, -1, -1, -1, 0.0, -1, -1, -1, -1, 0.0, -1, -1, -1};
    // The test is a lower bound because the arguments of 1602 begin with those of 1601. Reading
    // them in any other order would shift everything after them.
    if (m >= 1601) {
        v->draw_data = va_arg(ap, int);
        v->draw_angle = va_arg(ap, double);
        v->draw_tr[0] = va_arg(ap, double);
        v->draw_tr[1] = va_arg(ap, double);
    }
    if (m == 1602) {
        parms.hidden_line = va_arg(ap, int);
        parms.hidden_line_colour = va_arg(ap, int);
        parms.hidden_line_font = va_arg(ap, int);
        parms.hidden_line_density = va_arg(ap, int);
        parms.hidden_line_width = va_arg(ap, double);
        parms.smooth_edges = va_arg(ap, int);
        parms.smooth_edge_colour = va_arg(ap, int);
        parms.smooth_edge_font = va_arg(ap, int);
        parms.smooth_edge_density = va_arg(ap, int);
        parms.smooth_edge_width = va_arg(ap, double);
        parms.silhouettes = va_arg(ap, int);
        parms.section_background = va_arg(ap, int);
        parms.section_xhatch = va_arg(ap, int);
        v->view_type = va_arg(ap, int);
        v->parent_view = va_arg(ap, int);
        v->section_line = va_arg(ap, int);
    }
    va_end(ap);
    // Checked after the argument list has been closed, so this early return needs no further
    // clean-up than the view itself.
    if (!model_to_draw) {
        print_gco_error(GCO_ERR_NULL_POINTER, "create_view");
        release_view(v);
        return nullptr;
    }
    // The nine values run row by row: k = 5 lands in row 1, column 2. copy_view passes the address
    // of the first element of such a matrix, which gives the same order.
    for (int k = 0; k < 9; ++k) v->model_to_draw[k / 3][k % 3] = model_to_draw[k];
    // A negative layer count is kept; its mask is sized by the magnitude.
    long long magnitude = v->layer_mask_count < 0 ? -static_cast<long long>(v->layer_mask_count) : v->layer_mask_count;
    // The magnitude of the lowest int is 2147483648, one more than an int can hold, so it is
    // capped. An ordinary count such as -256 gives 256 bits, or 16 words, while the stored count
    // stays negative.
    int layer_bits = magnitude > INT32_MAX ? INT32_MAX : static_cast<int>(magnitude);
    bool missing = false;
    v->name = copy_name(name, &failed);
    if (!failed) {
        v->layer_mask = new_mask(layer_bits, layer_mask, false, "create_view", &failed);
        // Remembers that new_mask has already reported a null source, which keeps the exit below
        // from adding a storage error.
        missing = failed && !layer_mask;
    }
    if (!failed) {
        v->entity_mask = new_mask(v->entity_mask_count, entity_mask, false, "create_view", &failed);
        missing = failed && !entity_mask;
    }
    if (!failed) {
        // Made for all three explicit modes, so parms is null only in views from modes 0 and -1,
        // rejected modes, or copies of views that had none.
        v->parms = static_cast<Gco_view_parms *>(gco_malloc(sizeof(Gco_view_parms)));
        if (v->parms) *v->parms = parms;
        else failed = true;
    }
    if (failed) {
        if (!missing) print_gco_error(GCO_ERR_MALLOC, "create_view");
        release_view(v);
        return nullptr;
    }
    return v;
}

Gco_view *copy_view(Gco_view **view)
{
    if (check_gco_structure(GCO_VIEW, view) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_view");
        return nullptr;
    }
    const Gco_view *s = *view;
    Gco_view *copy;
    if (check_null_structure(GCO_VIEW, view) == 0) {
        copy = create_view(0);
    } else {
        // A view without parms (the default view) is rebuilt with neutral
        // parms, which the copy then drops so that it equals its source.
        const Gco_view_parms none{-1, -1, -1, -1, 0.0, -1, -1, -1, -1, 0.0, -1, -1, -1};
        const Gco_view_parms &p = s->parms ? *s->parms : none;
        // Mode 1602 has the longest argument list, so one call carries every field across,
        // whichever mode made the source. The sequence must follow the reads in create_view
        // exactly.
        copy = create_view(1602, s->name, s->number, s->drawing_id, s->extents.min_extent.x,
                           s->extents.min_extent.y, s->extents.max_extent.x, s->extents.max_extent.y, s->zmin,
                           s->zmax, s->scale.x, s->scale.y, s->model_origin.x, s->model_origin.y,
                           &s->model_to_draw[0][0], s->layer_mask_count, s->layer_mask, s->entity_mask_count,
                           s->entity_mask, s->draw_data, s->draw_angle, s->draw_tr[0], s->draw_tr[1],
                           p.hidden_line, p.hidden_line_colour, p.hidden_line_font, p.hidden_line_density,
                           p.hidden_line_width, p.smooth_edges, p.smooth_edge_colour, p.smooth_edge_font,
                           p.smooth_edge_density, p.smooth_edge_width, p.silhouettes, p.section_background,
                           p.section_xhatch, s->view_type, s->parent_view, s->section_line);
        // Freed on the copy alone; copy may be null here if the creation failed, hence the first
        // test.
        if (copy && !s->parms) {
            std::free(copy->parms);
            copy->parms = nullptr;
        }
    }
    if (check_gco_structure(GCO_VIEW, &copy) != 0) print_gco_error(GCO_ERR_BAD_OBJECT, "copy_view");
    return copy;
}

void free_view(Gco_view **view)
{
    if (check_gco_structure(GCO_VIEW, view) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "free_view");
        return;
    }
    // As with drawings, a record of another type that got past the check is neither freed nor
    // cleared.
    if ((*view)->gco_type != GCO_VIEW) return;
    release_view(*view);
    *view = nullptr;
}

// ---- view_3d ------------------------------------------------------------------------------------------------

Gco_view_3d *create_view_3d(int mode, const char *name, const double *origin, const double *xvec,
                            const double *yvec, ...)
{
    // The name and the three vectors are ordinary parameters and the rest is variadic. Mode 3401
    // needs nothing more, while 3402 and 3403 read the view settings and then the four limits.
    Gco_view_3d *v = gco_new_structure<Gco_view_3d>(GCO_VIEW_3D, "create_view_3d");
    if (!v) return nullptr;
    short m = static_cast<short>(mode);
    if (m != 0 && m != -1 && (m < 3401 || m > 3403)) {
        print_gco_error(GCO_ERR_BAD_CREATE, "create_view_3d");
        return v;
    }
    // Mode 0 values; the filled modes overwrite what their arguments give.
    v->xvec[0] = 1.0;
    v->yvec[1] = 1.0;
    v->autofit = 1;
    v->scale = 1.0;
    v->pdist = 1000.0;
    v->xmin = v->xmax = v->ymin = v->ymax = -1000.0;
    bool failed = false;
    // The name and vectors passed by the caller are not looked at in these modes, which is why
    // copy_view_3d can pass null for all four.
    if (m == 0 || m == -1) {
        v->name = copy_name("", &failed);
    } else {
        // Tested before the name is duplicated, so the record is the only thing to free.
        if (!origin || !xvec || !yvec) {
            print_gco_error(GCO_ERR_NULL_POINTER, "create_view_3d");
            std::free(v);
            return nullptr;
        }
        std::memcpy(v->origin, origin, sizeof v->origin);
        std::memcpy(v->xvec, xvec, sizeof v->xvec);
        std::memcpy(v->yvec, yvec, sizeof v->yvec);
        v->name = copy_name(name, &failed);
        va_list ap;
        va_start(ap, yvec);
        // In this mode the number of arguments depends on the values already read. With autofit 1,
        // zclip 0 and perspective 0 the caller passes just those three ints before the limits;
        // with 0, 1 and 1 the scale, both z limits and the distance must follow their flags. A
        // value passed without its flag would shift all later reads.
        if (m == 3402) {
            v->autofit = va_arg(ap, int);
            if (v->autofit == 0) v->scale = va_arg(ap, double);
            v->zclip = va_arg(ap, int);
            if (v->zclip == 1) {
                v->zmin = va_arg(ap, double);
                v->zmax = va_arg(ap, double);
            }
            v->perspective = va_arg(ap, int);
            if (v->perspective == 1) v->pdist = va_arg(ap, double);
        } else if (m == 3403) {
            // This mode reads all seven settings whatever the flags say. A copy made through it
            // therefore keeps, for example, a scale that is stored while autofit is on.
            v->autofit = va_arg(ap, int);
            v->scale = va_arg(ap, double);
            v->zclip = va_arg(ap, int);
            v->zmin = va_arg(ap, double);
            v->zmax = va_arg(ap, double);
            v->perspective = va_arg(ap, int);
            v->pdist = va_arg(ap, double);
        }
        // Mode 3401 passes no limits and keeps the defaults set above.
        if (m != 3401) {
            v->xmin = va_arg(ap, double);
            v->xmax = va_arg(ap, double);
            v->ymin = va_arg(ap, double);
            v->ymax = va_arg(ap, double);
        }
        va_end(ap);
    }
    // The flag is raised only when the name could not be duplicated, so there is no name to free
    // here.
    if (failed) {
        print_gco_error(GCO_ERR_MALLOC, "create_view_3d");
        std::free(v);
        return nullptr;
    }
    return v;
}

Gco_view_3d *copy_view_3d(Gco_view_3d **view_3d)
{
    if (check_gco_structure(GCO_VIEW_3D, view_3d) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_view_3d");
        return nullptr;
    }
    const Gco_view_3d *s = *view_3d;
    Gco_view_3d *copy;
    // The explicit branch uses 3403 and not 3402, because a fixed argument list can be written as
    // one call whatever the flags of the source are.
    if (check_null_structure(GCO_VIEW_3D, view_3d) == 0)
        copy = create_view_3d(0, nullptr, nullptr, nullptr, nullptr);
    else
        copy = create_view_3d(3403, s->name, s->origin, s->xvec, s->yvec, s->autofit, s->scale, s->zclip, s->zmin,
                              s->zmax, s->perspective, s->pdist, s->xmin, s->xmax, s->ymin, s->ymax);
    if (check_gco_structure(GCO_VIEW_3D, &copy) != 0) print_gco_error(GCO_ERR_BAD_OBJECT, "copy_view_3d");
    return copy;
}

void free_view_3d(Gco_view_3d **view_3d)
{
    // Unlike the other releases here, this one makes no structure check: it accepts a null record
    // without a report and does not look at the type.
    if (!view_3d) return;
    if (*view_3d) {
        std::free((*view_3d)->name);
        std::free(*view_3d);
    }
    *view_3d = nullptr;
}

// ---- espace ------------------------------------------------------------------------------------------------

Gco_espace *create_espace(int mode, ...)
{
    Gco_espace *e = gco_new_structure<Gco_espace>(GCO_ESPACE, "create_espace");
    if (!e) return nullptr;
    short m = static_cast<short>(mode);
    // As in the other creators, an unknown mode is reported and returns the record before any
    // default is set or argument read.
    if (m != 0 && m != -1 && m != 1800) {
        print_gco_error(GCO_ERR_BAD_CREATE, "create_espace");
        return e;
    }
    // Stands for modes 0 and -1, while 1800 replaces it with the caller's matrix.
    set_identity(e->mapping);
    bool failed = false;
    if (m == -1) {
        e->name = copy_name("GCOESPACE", &failed);
        e->scale = Scale{1.0, 1.0, 1.0};
    } else if (m == 1800) {
        va_list ap;
        va_start(ap, mode);
        const char *name = va_arg(ap, const char *);
        e->offset.x = va_arg(ap, double);
        e->offset.y = va_arg(ap, double);
        e->offset.z = va_arg(ap, double);
        e->scale.x = va_arg(ap, double);
        e->scale.y = va_arg(ap, double);
        e->scale.z = va_arg(ap, double);
        const double *mapping = va_arg(ap, const double *);
        va_end(ap);
        // The name has not been duplicated yet and the argument list is closed, so freeing the
        // record undoes everything.
        if (!mapping) {
            print_gco_error(GCO_ERR_NULL_POINTER, "create_espace");
            std::free(e);
            return nullptr;
        }
        // Nine values in row order, as for a view: k = 3 goes to row 1, column 0. copy_espace
        // relies on this when it passes the matrix by its first element.
        for (int k = 0; k < 9; ++k) e->mapping[k / 3][k % 3] = mapping[k];
        e->name = copy_name(name, &failed);
    }
    if (failed) {
        print_gco_error(GCO_ERR_MALLOC, "create_espace");
        std::free(e);
        return nullptr;
    }
    return e;
}

Gco_espace *copy_espace(Gco_espace **espace)
{
    if (check_gco_structure(GCO_ESPACE, espace) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_espace");
        return nullptr;
    }
    const Gco_espace *s = *espace;
    Gco_espace *copy;
    // Only the branch for a filled espace passes the fields on. The mapping handed over is read
    // during the call, so the copy shares no storage with the source.
    if (check_null_structure(GCO_ESPACE, espace) == 0)
        copy = create_espace(0);
    else
        copy = create_espace(1800, s->name, s->offset.x, s->offset.y, s->offset.z, s->scale.x, s->scale.y, s->scale.z,
                             &s->mapping[0][0]);
    if (check_gco_structure(GCO_ESPACE, &copy) != 0) print_gco_error(GCO_ERR_BAD_OBJECT, "copy_espace");
    return copy;
}

void free_espace(Gco_espace **espace)
{
    if (check_gco_structure(GCO_ESPACE, espace) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "free_espace");
        return;
    }
    // The name is the only separate allocation of an espace, as the mapping lies inside the
    // record.
    std::free((*espace)->name);
    std::free(*espace);
    *espace = nullptr;
}
