// Stand-in for the colour table record of the override_colour option; the
// model keeps its default colour table until it is built.
#include "catia4/write/elements/element_basics.h"

#include <cstdlib>

// PENDING: replaced by the colour table record of the colour mapping.
int build_colour_table_record(uint8_t **record, int *size)
{
    *record = nullptr;
    *size = 0;
    return 1;
}
