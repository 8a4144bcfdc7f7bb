// The start part: a template CATIA V4 model whose header records,
// standards and structural records every new model copies. One is open at a
// time, for the whole run; every read seeks to an absolute offset, and every
// offset and length taken from the file is checked against it first.
#pragma once

#include <cstdint>
#include <cstdio>

// Kinds of start part.
constexpr int STARTPART_ASCII = 1;
constexpr int STARTPART_SPOOL = 2;
constexpr int STARTPART_EBCDIC = 3;
constexpr int STARTPART_ASCII_BEHIND = 5;
constexpr int STARTPART_EBCDIC_BEHIND = 6;

constexpr int STARTPART_IRA_SLOTS = 9;
constexpr int STARTPART_HEADER_RECORD = 80;

struct Startpart_reader {
    FILE *file;
    long long file_size;
    int kind;
    int header_count;        // 25, or 27 for a spool
    long long header_offset; // negative: not found
    unsigned char *header;   // header_count x 80 bytes
    long long first_section_length;
    long long data_start, data_length;
    long long index_start, index_length;
    int32_t ira[STARTPART_IRA_SLOTS];
    double units;            // start-part units
    double model_dimension;
    int dimension_from_startpart;
    int metric;              // units within 1e-7 of 1
    int inch;                // units within 1e-7 of 25.4
};
// No STARTPART open.
constexpr Startpart_reader STARTPART_CLOSED = {nullptr, 0, 0, 0, -1, nullptr, 0, 0, 0, 0, 0, {}, 0.0, 0.0, 0, 0, 0};

int stp_is_open(void);
// Header record n (from 1) inside the reader's copy; null when none loaded.
const unsigned char *stp_header_record(int n);
// A new copy of the INDEX record at a double-word address (head and links);
// null when nothing is open, for address 0 or less, or when it cannot be read.
unsigned char *stp_read_index_record(int address);
// A new copy of the DATA record at a double-word address (size in bytes
// out), checked to lie inside the data section; null when it cannot be had.
unsigned char *stp_read_data_record(int address, int *size);
// The DATA record of initial record slot (0 to 8) of the open start part.
unsigned char *stp_ira_data_record(int slot, int *size);
int stp_index_data_ptr(const unsigned char *record);
int stp_index_link_ptr(const unsigned char *record);
int stp_index_ring_next(const unsigned char *record);
int stp_next_index_record(const unsigned char *record);
void stp_index_type(const unsigned char *record, int *type, int *subtype);
int stp_copy_leading_part(FILE *output);
int stp_read_bytes(long long offset, long long length, void *buffer);

// Steps of stp_open, exposed for the tests.
int stp_find_header(long long *position, long long *section_length);
int stp_locate_sections(void);
int stp_read_header_records(void);
int stp_marker_kind(const unsigned char first[6], const unsigned char second[6]);

void reset_startpart_state(void);
