// Stand-ins for the model record builders until the record layer is built.
#include "catia4/write/records/model_records.h"

// PENDING: replaced by the curve element creator; until then no curve is
// written.
int create_catia_curve(int, Gco_pcurve *, int element[2])
{
    element[0] = 0;
    return -1;
}
