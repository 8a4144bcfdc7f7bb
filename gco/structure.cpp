// Design, detail, group and ditto entities: the records that carry the
// structure of a model rather than its geometry.
#include "gco/gco.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

// ---- design --------------------------------------------------------------------------------

Gco_design *create_design(int mode, ...)
{
    Gco_design *d = gco_new_structure<Gco_design>(GCO_DESIGN, "create_design");
    if (!d) return nullptr;
    // The mode is compared as a short, so only its low 16 bits choose the case: 66436 acts like
    // 900.
    short m = static_cast<short>(mode);
    const char *name = nullptr;
    if (m == -1) {
        name = "GCODESIGN";
        d->creation_date = d->last_modification_date = static_cast<int>(std::time(nullptr));
        d->units_factor = 1.0;
    } else if (m == 900) {
        // The arguments are read by position, so callers must pass exactly these types: an integer
        // 1 for units_factor would not be read as 1.0. design_code travels as int and is narrowed
        // here, so 200 is stored as -56.
        va_list ap;
        va_start(ap, mode);
        name = va_arg(ap, const char *);
        d->design_code = static_cast<signed char>(va_arg(ap, int));
        d->creation_date = va_arg(ap, int);
        d->last_modification_date = va_arg(ap, int);
        d->units_factor = va_arg(ap, double);
        va_end(ap);
    } else if (m != 0) {
        // An unknown mode is reported but not fatal: name stays null and the caller still gets the
        // bare record, as with mode 0.
        print_gco_error(GCO_ERR_BAD_CREATE, "create_design");
    }
    if (name) {
        // The record takes its own duplicate, because free_design later releases name with the
        // record.
        d->name = gco_strdup(name);
        if (!d->name) {
            print_gco_error(GCO_ERR_MALLOC, "create_design");
            std::free(d);
            return nullptr;
        }
    }
    return d;
}

Gco_design *copy_design(Gco_design **design)
{
    if (check_gco_structure(GCO_DESIGN, design) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_design");
        return nullptr;
    }
    const Gco_design *s = *design;
    // A source for which check_null_structure returns 0 is copied as a bare mode 0 record, without
    // reading its fields.
    Gco_design *copy = (check_null_structure(GCO_DESIGN, design) == 0)
                           ? create_design(0)
                           : create_design(900, s->name, static_cast<int>(s->design_code), s->creation_date,
                                           s->last_modification_date, s->units_factor);
    if (!copy) print_gco_error(GCO_ERR_BAD_OBJECT, "copy_design");
    return copy;
}

void free_design(Gco_design **design)
{
    if (check_gco_structure(GCO_DESIGN, design) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "free_design");
        return;
    }
    // name must go first, since its pointer lives inside the record.
    std::free((*design)->name);
    std::free(*design);
    *design = nullptr;
}

// ---- detail and group ----------------------------------------------------------------------------

Gco_detail *create_detail(int mode, ...)
{
    short m = static_cast<short>(mode);
    // Details and groups share one record layout; only the type differs. Any mode outside these
    // three, even an unknown one, yields a detail.
    bool group = (m == 2 || m == -2 || m == 2701);
    Gco_detail *d = gco_new_structure<Gco_detail>(group ? GCO_GROUP : GCO_DETAIL, "create_detail");
    if (!d) return nullptr;
    if (m == 0 || m == -1 || m == 2 || m == -2) return d;
    if (m != 2700 && m != 2701) {
        print_gco_error(GCO_ERR_BAD_CREATE, "create_detail");
        return d;
    }
    va_list ap;
    va_start(ap, mode);
    int count = va_arg(ap, int);
    const int *ids = va_arg(ap, const int *);
    va_end(ap);
    // The count is stored before it is tested, so -3 gives a record with num_ents -3 and no id
    // array. A null list is an error only for a positive count.
    d->num_ents = count;
    if (count <= 0) return d;
    if (!ids) {
        print_gco_error(GCO_ERR_NULL_POINTER, "create_detail");
        std::free(d);
        return nullptr;
    }
    d->gco_ids = static_cast<int *>(gco_malloc(sizeof(int) * count));
    if (!d->gco_ids) {
        print_gco_error(GCO_ERR_MALLOC, "create_detail");
        std::free(d);
        return nullptr;
    }
    // The ids are copied, so the caller keeps its own array and the record owns this one.
    std::memcpy(d->gco_ids, ids, sizeof(int) * count);
    return d;
}

Gco_detail *copy_detail(Gco_detail **detail)
{
    if (!detail || !*detail) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_detail");
        return nullptr;
    }
    // Mode 2700 always gives the copy the detail type; copy_group passes 2701 to get a group.
    Gco_detail *copy = create_detail(2700, (*detail)->num_ents, (*detail)->gco_ids);
    if (!copy) print_gco_error(GCO_ERR_BAD_OBJECT, "copy_detail");
    return copy;
}

// Stores the new group straight into the slot at index instead of returning it. The caller
// supplies a slot inside the table; an entity already there is overwritten, not released.
int copy_group(Gco_data *gco_data, int index, Gco_detail **group)
{
    if (!gco_data || index < 0 || !group || !*group) return -1;
    Gco_detail *copy = create_detail(2701, (*group)->num_ents, (*group)->gco_ids);
    if (!copy) return -1;
    gco_data[index].entity = copy;
    // The copy's array holds exactly its members: the next member grows it.
    set_num_alloc(gco_data, index, copy->num_ents);
    return 0;
}

// Serves groups too, as both types own the same id array. A null record is accepted silently,
// unlike in free_design.
void free_detail(Gco_detail **detail)
{
    if (!detail) return;
    if (*detail) {
        std::free((*detail)->gco_ids);
        std::free(*detail);
    }
    *detail = nullptr;
}

// ---- ditto ----------------------------------------------------------------------------------------

Gco_ditto *create_ditto(int mode, ...)
{
    Gco_ditto *d = gco_new_structure<Gco_ditto>(GCO_DITTO, "create_ditto");
    if (!d) return nullptr;
    short m = static_cast<short>(mode);
    if (m == 0 || m == -1) {
        for (int i = 0; i < 3; ++i) d->matrix[i][i] = 1.0;
        return d;
    }
    if (m != 2710) {
        print_gco_error(GCO_ERR_BAD_CREATE, "create_ditto");
        return d;
    }
    va_list ap;
    va_start(ap, mode);
    // The detail is held as an int, not a pointer, so the ditto does not own it.
    d->detail = va_arg(ap, int);
    d->scale = va_arg(ap, double);
    const double *twelve = va_arg(ap, const double *);
    va_end(ap);
    if (!twelve) {
        print_gco_error(GCO_ERR_NULL_POINTER, "create_ditto");
        std::free(d);
        return nullptr;
    }
    // The twelve values are the matrix row by row, then the translation: k = 5 goes to
    // matrix[1][2], and twelve[9] to translation[0].
    for (int k = 0; k < 9; ++k) d->matrix[k / 3][k % 3] = twelve[k];
    for (int k = 0; k < 3; ++k) d->translation[k] = twelve[9 + k];
    return d;
}

Gco_ditto *copy_ditto(Gco_ditto **ditto)
{
    if (!ditto || !*ditto) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_ditto");
        return nullptr;
    }
    const Gco_ditto *s = *ditto;
    double twelve[12];
    // Flattens in the same order that create_ditto unpacks, so the two loops must change together.
    for (int k = 0; k < 9; ++k) twelve[k] = s->matrix[k / 3][k % 3];
    for (int k = 0; k < 3; ++k) twelve[9 + k] = s->translation[k];
    Gco_ditto *copy = create_ditto(2710, s->detail, s->scale, static_cast<const double *>(twelve));
    if (!copy) print_gco_error(GCO_ERR_BAD_OBJECT, "copy_ditto");
    return copy;
}

void free_ditto(Gco_ditto **ditto)
{
    if (!ditto) return;
    // The record owns no further memory, and free ignores a null pointer, so an already released
    // ditto passes through.
    std::free(*ditto);
    *ditto = nullptr;
}
