// Stand-ins for the writers of later steps: the entity is not translated
// (element -1), which is no error.
#include "catia4/write/elements/entity_writers.h"

// PENDING: replaced by the text writer and its text elements.
int wr_text_entity(int, Gco_data *, int, int *element)
{
    *element = -1;
    return 0;
}
