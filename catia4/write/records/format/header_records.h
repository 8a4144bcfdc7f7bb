// The 24 header records of a CATIA V4 model file and the creation summary
// printed while they are built.
#pragma once

#include <cstdio>

constexpr int HEADER_RECORDS = 24;
constexpr int HEADER_RECORD_BYTES = 80;

// Fills header record k (1 to 24) of the model being written into record
// (80 bytes); a copy of the STARTPART's own record where one is open. 0, or
// 100 + k for a number out of range.
int build_header_record(int k, unsigned char *record);

// Builds records 1 to 24 into one buffer and writes each to the header
// stream: 0, 100 + k when record k cannot be built, 200 + k when it cannot be
// written; the first failure ends the header.
int write_model_header_records(FILE *header);
