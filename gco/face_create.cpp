// The face constructor of the entity library: an empty face, or a face
// with room for its loops and slots that the caller fills (the readers, the
// face copy, the repairs).
#include "gco/gco.h"
#include "gco/record_copy.h"

#include <cstdarg>

Gco_face *create_face(int mode, ...)
{
    Gco_face *f = gco_new_record<Gco_face>("create_face");
    if (!f) return nullptr;
    f->gco_type = GCO_FACE;
    f->dirn = 1;
    if (mode == 0 || mode == -1) return f;
    if (mode != GCO_CREATE_FACE) {
        print_gco_error(GCO_ERR_BAD_CREATE, "create_face");
        return f;
    }
    std::va_list ap;
    va_start(ap, mode);
    f->solid = va_arg(ap, int);
    f->surfid = va_arg(ap, int);
    f->ndom = va_arg(ap, int);
    const int total = va_arg(ap, int);
    f->dirn = va_arg(ap, int);
    va_end(ap);
    const int loops = f->ndom < 1 ? 1 : f->ndom;
    const int n = total < 1 ? 1 : total;
    f->nedges = gco_new_array<int>(loops);
    f->edgeptr = gco_new_array<int>(n);
    f->direction = static_cast<int *>(gco_malloc(sizeof(int) * static_cast<size_t>(n)));
    f->edgecurve = gco_new_array<Gco_pcurve *>(n);
    if (!f->nedges || !f->edgeptr || !f->direction || !f->edgecurve) {
        // A face whose arrays are missing would be read past by every caller.
        print_gco_error(GCO_ERR_MALLOC, "create_face");
        free_face(&f);
        return nullptr;
    }
    for (int k = 0; k < n; ++k) f->direction[k] = 1;
    return f;
}
