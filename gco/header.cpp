// Entity headers and relation lists: their create, copy and free routines.
#include "gco/gco.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

// ---- entity header ------------------------------------------------------------------------

// Headers come from the pool of small arrays: made one after another, they
// lie side by side, and the many walks over a block's headers (preparation,
// colours, layers, listings) then read memory in order rather than one
// scattered line per record. Every header is given back through
// free_entity_header (or delete_gco_entity), which takes heap storage too.
Gco_entity_header *create_entity_header(int mode, ...)
{
    Gco_entity_header *h = static_cast<Gco_entity_header *>(gco_small_calloc(1, sizeof *h));
    if (!h) {
        print_gco_error(GCO_ERR_MALLOC, "create_entity_header");
        return nullptr;
    }
    // Mode 0 overwrites this with 0, the type check_null_structure takes as empty, and an unknown
    // mode leaves it in place.
    h->entity_type = GCO_KIND_HEADER;   // until the mode sets the real type
    va_list ap;
    va_start(ap, mode);
    // The cast keeps only the low 16 bits of mode, so 66136 (65536 + 600) selects the same case as
    // 600.
    switch (static_cast<short>(mode)) {
    case 0:
        h->entity_type = 0;
        break;
    case 600:
        // The six values are read in the order type, layer, realm, status, visible, usage. Each is
        // fetched as int because char and short arguments are promoted in a variadic call.
        h->entity_type = static_cast<signed char>(va_arg(ap, int));
        h->layer_number = va_arg(ap, int);
        h->realm = static_cast<char>(va_arg(ap, int));
        h->status = static_cast<char>(va_arg(ap, int));
        h->visible = static_cast<char>(va_arg(ap, int));
        h->usage = static_cast<char>(va_arg(ap, int));
        h->realm_id = 0;
        break;
    case 601:
    case -1:
        // Mode -1 takes no further argument and makes a point header; 601 reads the type as its
        // one extra argument.
        h->entity_type = (static_cast<short>(mode) == -1)
                             ? static_cast<signed char>(GCO_POINT)
                             : static_cast<signed char>(va_arg(ap, int));
        h->layer_number = 0;
        h->realm = 'm';
        h->realm_id = 0;
        h->status = 'y';
        h->visible = 'y';
        h->usage = 'n';
        break;
    default:
        // The header is still returned here, zeroed apart from its type, so the caller owns it and
        // has to release it.
        print_gco_error(GCO_ERR_BAD_CREATE, "create_entity_header");
        break;
    }
    va_end(ap);
    return h;
}

Gco_entity_header *copy_entity_header(Gco_entity_header **header)
{
    // This also rejects a null *header, so s can be dereferenced below.
    if (check_gco_structure(GCO_KIND_HEADER, header) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_entity_header");
        return nullptr;
    }
    const Gco_entity_header *s = *header;
    Gco_entity_header *h;
    if (check_null_structure(GCO_KIND_HEADER, header) == 0)
        h = create_entity_header(0);
    else
        h = create_entity_header(600, static_cast<int>(s->entity_type), static_cast<int>(s->layer_number),
                                 static_cast<int>(s->realm), static_cast<int>(s->status),
                                 static_cast<int>(s->visible), static_cast<int>(s->usage));
    // Null here means the allocation failed, so error 6 from the create routine is printed before
    // this error 1.
    if (!h) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_entity_header");
        return nullptr;
    }
    // Mode 600 sets realm_id to 0 and has no argument for it, so it is carried over separately.
    h->realm_id = s->realm_id;
    return h;
}

void free_entity_header(Gco_entity_header **header)
{
    if (check_gco_structure(GCO_KIND_HEADER, header) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "free_entity_header");
        return;
    }
    // A pooled header lies inside a larger block, so std::free can't take it. Clearing the
    // caller's pointer makes a second call end in error 1 rather than a second release.
    gco_small_free(*header);
    *header = nullptr;
}

// ---- relations -----------------------------------------------------------------------------------

Gco_relations *create_relations(int mode, ...)
{
    Gco_relations *list = static_cast<Gco_relations *>(gco_calloc(1, sizeof *list));
    if (!list) {
        print_gco_error(GCO_ERR_MALLOC, "create_relations");
        return nullptr;
    }
    // The zeroed structure is already a valid empty list: count 0 and no records.
    if (mode == 0 || mode == -1) return list;
    // Unknown modes are turned away before va_start, so this return needs no va_end.
    if (mode != 1700 && mode != 1701 && mode != 1703) {
        print_gco_error(GCO_ERR_BAD_CREATE, "create_relations");
        std::free(list);
        return nullptr;
    }
    va_list ap;
    va_start(ap, mode);
    // The count is stored as a 16-bit value; the records follow the stored count.
    int16_t n = static_cast<int16_t>(va_arg(ap, int));
    int id = 0, kind = 0;
    const void *array = nullptr;
    // Mode 1700 reads nothing here; its id, kind and value triples are taken one by one in the
    // loop below.
    if (mode == 1701) array = va_arg(ap, const Gco_relation *);
    if (mode == 1703) {
        id = va_arg(ap, int);
        kind = va_arg(ap, int);
        array = va_arg(ap, const int *);
    }
    // A null array is an error only with a positive count. The list is still returned, but empty.
    if (n > 0 && mode != 1700 && !array) {
        print_gco_error(GCO_ERR_NULL_POINTER, "create_relations");
        n = 0;
    }
    if (n > 0) {
        list->records = static_cast<Gco_relation *>(gco_calloc(n, sizeof(Gco_relation)));
        if (!list->records) {
            print_gco_error(GCO_ERR_MALLOC, "create_relations");
            // With n at 0 the loop is skipped and the caller gets an empty list, not null.
            n = 0;
        }
    }
    for (int i = 0; i < n; ++i) {
        Gco_relation &r = list->records[i];
        if (mode == 1700) {
            r.id = va_arg(ap, int);
            r.kind = static_cast<char>(va_arg(ap, int));
            r.value = va_arg(ap, int);
        } else if (mode == 1701) {
            r = static_cast<const Gco_relation *>(array)[i];
        } else {
            // All records share one id and kind: id 7, kind 2 and values 4, 9 give (7, 2, 4) and
            // (7, 2, 9).
            r.id = id;
            r.kind = static_cast<char>(kind);
            r.value = static_cast<const int *>(array)[i];
        }
    }
    va_end(ap);
    // A passed count of 40000 wraps to -25536 in 16 bits and is stored as 0, matching the null
    // records.
    list->count = n > 0 ? n : 0;
    return list;
}

Gco_relations *copy_relations(Gco_relations **relations)
{
    if (check_gco_structure(GCO_KIND_RELATIONS, relations) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "copy_relations");
        return nullptr;
    }
    Gco_relations *copy;
    if (check_null_structure(GCO_KIND_RELATIONS, relations) == 0)
        copy = create_relations(0);
    else
        copy = create_relations(1701, static_cast<int>((*relations)->count), (*relations)->records);
    // Both modes used above are accepted, so null can only mean that the list structure itself
    // could not be allocated.
    if (!copy) print_gco_error(GCO_ERR_BAD_OBJECT, "copy_relations");
    return copy;
}

void free_relations(Gco_relations **relations)
{
    if (check_gco_structure(GCO_KIND_RELATIONS, relations) != 0) {
        print_gco_error(GCO_ERR_BAD_OBJECT, "free_relations");
        return;
    }
    // The records go first because their pointer is read through the list; an empty list passes
    // null, which free ignores.
    std::free((*relations)->records);
    std::free(*relations);
    *relations = nullptr;
}
