// Stand-ins for the dimension standard and 2DP records of a model with
// drafts; the close goes on without them.
#include "catia4/write/records/model/standard_records.h"

namespace {

int none(uint8_t **record, int *size, int code)
{
    *record = nullptr;
    *size = 0;
    return code;
}

}  // namespace

// PENDING: replaced by the built-in and start part DIM STD record.
int build_dim_std_record(uint8_t **record, int *size) { return none(record, size, 1); }
// PENDING: replaced by the DIM STD index record.
int build_dim_std_index_record(int, uint8_t **record, int *size) { return none(record, size, 3); }
// PENDING: replaced by the 2DP record.
int build_2dp_record(uint8_t **record, int *size) { return none(record, size, 1); }
// PENDING: replaced by the 2DP index record.
int build_2dp_index_record(int, uint8_t **record, int *size) { return none(record, size, 3); }
