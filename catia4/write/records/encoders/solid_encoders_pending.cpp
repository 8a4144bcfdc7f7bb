// Stand-ins for the record encoders of texts, dittos, volumes, csts, axis
// systems and faceted solids until they are built: each answers its
// no-memory code, so that the element writer stops at that step and
// appends nothing.
#include <cstdlib>

#include "catia4/write/records/encoders/element_records.h"

// PENDING: replaced by the text sub-record encoder.
int add_text_subrecords(int, char *, const double *, int, uint8_t **, int *) { return ENCODER_NO_DATA_MEMORY; }

// PENDING: replaced by the ditto element encoders.
int prepare_ditto_element(const double *, int *width, char **identifier, int *words, double *)
{
    *width = *words = 0;
    *identifier = nullptr;
    return ENCODER_NO_MEMORY;
}
// PENDING: replaced by the ditto element encoders.
int make_ditto_data_record(int, const char *, int, const double *, uint8_t **record, int *size)
{
    *record = nullptr;
    *size = 0;
    return ENCODER_NO_DATA_MEMORY;
}
// PENDING: replaced by the ditto element encoders.
int make_ditto_index_record(int, int, uint8_t **record, int *element)
{
    *record = nullptr;
    *element = 0;
    return ENCODER_NO_INDEX_MEMORY;
}

// PENDING: replaced by the volume element encoders.
int prepare_volume_element(int, const int *, int *faces, uint16_t **table, int *words, int *width,
                           char **identifier)
{
    *faces = *words = *width = 0;
    *table = nullptr;
    *identifier = nullptr;
    return ENCODER_NO_MEMORY;
}
// PENDING: replaced by the volume element encoders.
int make_volume_data_record(int, const char *, int, const uint16_t *, uint8_t **record, int *size)
{
    *record = nullptr;
    *size = 0;
    return ENCODER_NO_DATA_MEMORY;
}
// PENDING: replaced by the volume element encoders.
int make_volume_index_record(int, const int *, int, uint8_t **record, int *element)
{
    *record = nullptr;
    *element = 0;
    return ENCODER_NO_INDEX_MEMORY;
}
// PENDING: replaced by the volume element encoders.
int make_volume_geometry_data_record(int, const int *, int *faces, uint8_t **record, int *size)
{
    *faces = 0;
    *record = nullptr;
    *size = 0;
    return ENCODER_NO_DATA_MEMORY;
}
// PENDING: replaced by the volume element encoders.
int make_volume_geometry_index_record(int, const int *, int, uint8_t **record, int *element)
{
    *record = nullptr;
    *element = 0;
    return ENCODER_NO_INDEX_MEMORY;
}

// PENDING: replaced by the cst element encoders.
int prepare_cst_element(const Cst_points *, int *width, char **identifier, int *words, double **data)
{
    *width = *words = 0;
    *identifier = nullptr;
    *data = nullptr;
    return ENCODER_NO_MEMORY;
}
// PENDING: replaced by the cst element encoders.
void cst_data_to_big_endian(double *, int) {}
// PENDING: replaced by the cst element encoders.
void cst_data_to_ibm(double *, int) {}
// PENDING: replaced by the cst element encoders.
int make_cst_data_record(int, const char *, int, const double *, uint8_t **record, int *size)
{
    *record = nullptr;
    *size = 0;
    return ENCODER_NO_DATA_MEMORY;
}
// PENDING: replaced by the cst element encoders.
int make_cst_index_record(int, uint8_t **record, int *element)
{
    *record = nullptr;
    *element = 0;
    return ENCODER_NO_INDEX_MEMORY;
}

// PENDING: replaced by the axis-system element encoders.
int make_axis_data_record(const double *, const double *, const double *, const double *, uint8_t **record,
                          int *size)
{
    *record = nullptr;
    *size = 0;
    return ENCODER_NO_MEMORY;
}
// PENDING: replaced by the axis-system element encoders.
int make_axis_index_record(int, int, uint8_t **record, int *element)
{
    *record = nullptr;
    *element = 0;
    return ENCODER_NO_INDEX_MEMORY;
}

// PENDING: replaced by the faceted solid element encoders.
int prepare_solid_element(int *width, char **identifier)
{
    *width = 0;
    *identifier = nullptr;
    return ENCODER_NO_MEMORY;
}
// PENDING: replaced by the faceted solid element encoders.
int make_solid_date_block(const uint8_t *, uint8_t **block, int *words)
{
    *block = nullptr;
    *words = 0;
    return ENCODER_NO_DATA_MEMORY;
}
// PENDING: replaced by the faceted solid element encoders.
int make_solid_geometry_block(uint8_t *, double **block, int *words)
{
    *block = nullptr;
    *words = 0;
    return ENCODER_NO_DATA_MEMORY;
}
// PENDING: replaced by the faceted solid element encoders.
void solid_block_to_big_endian(double *, int) {}
// PENDING: replaced by the faceted solid element encoders.
void solid_blocks_to_ibm(uint8_t *, double *, int) {}
// PENDING: replaced by the faceted solid element encoders.
int make_solid_header_data_record(int, const char *, int, const uint8_t *, uint8_t **record, int *size)
{
    *record = nullptr;
    *size = 0;
    return ENCODER_NO_DATA_MEMORY;
}
// PENDING: replaced by the faceted solid element encoders.
int make_solid_header_index_record(int, uint8_t **record, int *own_position, int *element)
{
    *record = nullptr;
    *own_position = *element = 0;
    return ENCODER_NO_INDEX_MEMORY;
}
// PENDING: replaced by the faceted solid element encoders.
int make_solid_geometry_index_record(int, int, uint8_t **record)
{
    *record = nullptr;
    return ENCODER_NO_INDEX_MEMORY;
}
