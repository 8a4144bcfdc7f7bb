// Stand-ins for the model record builders until the record layer is built.
#include "catia4/write/records/model_records.h"

// PENDING: replaced by the point record builder of the record layer; until
// then no point record can be built.
int build_point_data_record(const char *, int, const double *, uint8_t **record, int *size)
{
    *record = nullptr;
    *size = 0;
    return 1001;
}

// PENDING: replaced by the point INDEX record builder of the record layer.
int build_point_index_record(const uint8_t *, uint8_t **record, int *size, int *element)
{
    *record = nullptr;
    *size = 0;
    *element = 0;
    return 1001;
}

// PENDING: replaced by the line record builder of the record layer.
int build_line_data_record(const char *, int, const double *, int, uint8_t **record, int *size)
{
    *record = nullptr;
    *size = 0;
    return 1001;
}

// PENDING: replaced by the line INDEX record builder of the record layer.
int build_line_index_record(const uint8_t *, int, uint8_t **record, int *size, int *element)
{
    *record = nullptr;
    *size = 0;
    *element = 0;
    return 1001;
}


// PENDING: replaced by the curve element creator; until then no curve is
// written.
int create_catia_curve(int, Gco_pcurve *, int element[2])
{
    element[0] = 0;
    return -1;
}
