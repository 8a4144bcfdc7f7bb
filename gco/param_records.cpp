// Constructors of the records that hang below an entity: the fillet points
// and edges of a variable fillet and the analysis and render parameters of a
// material. They follow the entity library's conventions: the mode first
// (read as a 16-bit value), 0 or -1 for an empty record, the creation code
// to fill it, a bad mode reported as GCO_ERR 2 with the empty record
// returned, and a failed allocation reported as GCO_ERR 6 with null.
#include "gco/param_records.h"

#include "gco/gco.h"

#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int FILLET_CREATE = 2600;

enum Mode_kind { MODE_EMPTY, MODE_FILL, MODE_COPY, MODE_BAD };

Mode_kind mode_kind(int mode, int fill, int copy, const char *routine)
{
    const int16_t m = static_cast<int16_t>(mode);
    if (m == 0 || m == -1) return MODE_EMPTY;
    if (m == fill) return MODE_FILL;
    if (copy != 0 && m == copy) return MODE_COPY;
    print_gco_error(GCO_ERR_BAD_CREATE, routine);
    return MODE_BAD;
}

// A new copy of text in *target (a null text stays null); false after
// GCO_ERR 6 under the routine's name.
bool dup_text(char **target, const char *text, const char *routine)
{
    *target = nullptr;
    if (!text) return true;
    *target = gco_strdup(text);
    if (*target) return true;
    print_gco_error(GCO_ERR_MALLOC, routine);
    return false;
}

// Bytes of one packed source value of the format; 0 for formats that store none.
size_t packed_size(char format)
{
    switch (format) {
    case 'c': return 1;
    case 's': return 2;
    case 'i':
    case 'f': return 4;
    case 'd': return 8;
    case 't': return sizeof(char *);
    default: return 0;
    }
}

// Fills the slots from packed values (from_slots false) or from the slots
// of another parameter; texts are duplicated. false after GCO_ERR 6.
bool fill_items(Gco_material_parameter *p, const void *source, bool from_slots, const char *routine)
{
    const size_t size = packed_size(p->format);
    if (size == 0 || !source) return true;
    const unsigned char *bytes = static_cast<const unsigned char *>(source);
    for (int i = 0; i < p->numitems; ++i) {
        const unsigned char *src = bytes + (from_slots ? sizeof(Gco_material_item) : size) * i;
        if (p->format == 't') {
            const char *text;
            std::memcpy(&text, src, sizeof text);
            if (!dup_text(&p->item[i].text_value, text, routine)) return false;
        } else {
            std::memcpy(&p->item[i], src, size);
        }
    }
    return true;
}

}  // namespace

Gco_material_parameter *create_material_parameter(int mode, ...)
{
    const char *name = "create_material_parameter";
    Gco_material_parameter *p = static_cast<Gco_material_parameter *>(gco_calloc(1, sizeof *p));
    if (!p) {
        print_gco_error(GCO_ERR_MALLOC, name);
        return nullptr;
    }
    p->unknown = 'u';
    p->format = 'c';
    const Mode_kind kind = mode_kind(mode, GCO_CREATE_MATERIAL_PARAMETER, GCO_COPY_MATERIAL_PARAMETER, name);
    if (kind == MODE_EMPTY || kind == MODE_BAD) {
        p->ctype = gco_strdup("");
        if (!p->ctype) {
            print_gco_error(GCO_ERR_MALLOC, name);
            std::free(p);
            return nullptr;
        }
        return p;
    }

    va_list ap;
    va_start(ap, mode);
    const char *ctype = nullptr;
    const void *values = nullptr;
    bool from_slots = false;
    int count = 0;
    if (kind == MODE_FILL) {
        p->unknown = static_cast<char>(va_arg(ap, int));
        p->type = va_arg(ap, int);
        ctype = va_arg(ap, const char *);
        p->format = static_cast<char>(va_arg(ap, int));
        count = static_cast<int16_t>(va_arg(ap, int));
        values = va_arg(ap, const void *);
    } else {
        const Gco_material_parameter *source = va_arg(ap, const Gco_material_parameter *);
        if (source) {
            p->unknown = source->unknown;
            p->type = source->type;
            ctype = source->ctype;
            p->format = source->format;
            count = source->numitems;
            values = source->item;
            from_slots = true;
        }
    }
    va_end(ap);

    // A negative count would size the slot array from garbage: nothing is kept.
    if (count < 0) count = 0;
    p->numitems = static_cast<int16_t>(count);
    bool ok = dup_text(&p->ctype, ctype, name);
    if (ok) {
        p->item = static_cast<Gco_material_item *>(gco_calloc(count > 0 ? count : 1, sizeof(Gco_material_item)));
        if (!p->item) {
            print_gco_error(GCO_ERR_MALLOC, name);
            ok = false;
        }
    }
    if (ok) ok = fill_items(p, values, from_slots, name);
    if (!ok) {
        free_material_parameter(&p);
        return nullptr;
    }
    return p;
}

Gco_fillet_point *create_fillet_point(int mode, double radius, const char *radius_text, double lambda,
                                      int tangency_type, double tangency)
{
    const char *name = "create_fillet_point";
    Gco_fillet_point *p = static_cast<Gco_fillet_point *>(gco_calloc(1, sizeof *p));
    if (!p) {
        print_gco_error(GCO_ERR_MALLOC, name);
        return nullptr;
    }
    if (mode_kind(mode, FILLET_CREATE, 0, name) != MODE_FILL) return p;
    p->radius = radius;
    p->lambda = lambda;
    p->tangency_type = tangency_type;
    p->tangency = tangency;
    if (!dup_text(&p->radius_text, radius_text, name)) {
        free_fillet_point(&p);
        return nullptr;
    }
    return p;
}

Gco_fillet_edge *create_fillet_edge(int mode, int edge_type, int int2, int int3, double v1, const char *t1,
                                    double v2, const char *t2, int npoints, Gco_fillet_point *const *points)
{
    const char *name = "create_fillet_edge";
    Gco_fillet_edge *e = static_cast<Gco_fillet_edge *>(gco_calloc(1, sizeof *e));
    if (!e) {
        print_gco_error(GCO_ERR_MALLOC, name);
        return nullptr;
    }
    if (mode_kind(mode, FILLET_CREATE, 0, name) != MODE_FILL) return e;
    e->edge_type = edge_type;
    e->int2 = int2;
    e->int3 = int3;
    e->param1.value = v1;
    e->param2.value = v2;
    bool ok = dup_text(&e->param1.text, t1, name) && dup_text(&e->param2.text, t2, name);
    if (ok && npoints > 0) {
        e->points = static_cast<Gco_fillet_point **>(gco_calloc(npoints, sizeof(Gco_fillet_point *)));
        if (!e->points) {
            print_gco_error(GCO_ERR_MALLOC, name);
            ok = false;
        } else {
            e->npoints = npoints;
        }
    }
    // The source points stay the caller's; each gets its own copy here. A
    // copy that fails has been reported by the point's constructor, where
    // the allocation failed.
    for (int i = 0; ok && i < e->npoints; ++i) {
        const Gco_fillet_point *s = points ? points[i] : nullptr;
        if (!s) continue;
        e->points[i] = create_fillet_point(FILLET_CREATE, s->radius, s->radius_text, s->lambda, s->tangency_type,
                                           s->tangency);
        ok = e->points[i] != nullptr;
    }
    if (!ok) {
        free_fillet_edge(&e);
        return nullptr;
    }
    return e;
}
