// PENDING: the entity library (headers, relations, attributes and every
// type's data routines) replaces these stand-ins; they only keep the
// program frame linking until it lands.
#include "gco/gco.h"

#include <cstdlib>

void free_entity_data(Gco_data *gco_data, int index)
{
    // PENDING: dispatch on the header's entity type to the type's free routine.
    (void)gco_data;
    (void)index;
}

void free_entity_header(Gco_entity_header **header)
{
    // PENDING: the header routines of the entity library replace this.
    if (!header) return;
    std::free(*header);
    *header = nullptr;
}
