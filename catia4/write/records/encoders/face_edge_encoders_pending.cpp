// Stand-ins for the face and edge element encoders until they are built:
// each answers its no-memory result, so that a face or edge element is not
// written and its writer reports the failure.
#include "catia4/write/records/encoders/face_edge_encoders.h"

#include "catia4/write/records/encoders/element_records.h"

// PENDING: replaced by the edge curve check and its display count.
int compute_edge_curve_display(const Gco_data *, int) { return -2; }
// PENDING: replaced by the edge (u, v) segment record.
int make_edge_uv_record(Gco_pcurve *, int, int, int, double, double **record)
{
    *record = nullptr;
    return ENCODER_NO_DATA_MEMORY;
}
// PENDING: replaced by the edge element's record pairs.
int write_edge_element(double *, const int *, const int *, int *) { return ENCODER_NO_DATA_MEMORY; }
// PENDING: replaced by the face identifier and loop table.
int prepare_face_element(int, const int *, int *edges, uint16_t **table, int *words, int *width, char **identifier)
{
    *edges = *words = *width = 0;
    *table = nullptr;
    *identifier = nullptr;
    return ENCODER_NO_MEMORY;
}
// PENDING: replaced by the face's iso-line data hand-over.
void get_face_iso_data(double **data, int *words)
{
    *data = nullptr;
    *words = 0;
}
// PENDING: replaced by the face display-parameter block.
int make_face_display_data(int, double **block, int *words)
{
    *block = nullptr;
    *words = 0;
    return ENCODER_NO_DATA_MEMORY;
}
// PENDING: replaced by the MVS conversion of the face blocks.
void convert_face_data_to_ibm(double *, int, double *) {}
// PENDING: replaced by the face DATA record.
int make_face_data_record(int, const char *, int, const uint16_t *, int, const double *, int, const double *,
                          const double *, const double *, uint8_t **record, int *size, int)
{
    *record = nullptr;
    *size = 0;
    return ENCODER_NO_DATA_MEMORY;
}
// PENDING: replaced by the face INDEX record.
int make_face_index_record(int, const int *, int, int, uint8_t **record, int *)
{
    *record = nullptr;
    return ENCODER_NO_INDEX_MEMORY;
}
// PENDING: replaced by the face iso-line data.
int make_face_iso_lines(int, const int *, double *, int, int, int, double **data, int *words)
{
    *data = nullptr;
    *words = 0;
    return ENCODER_NO_DATA_MEMORY;
}
