// The records that finish the data and index streams of a CATIA V4 model:
// end marker and fill, section length records, closing records.
#pragma once

#include <cstdio>

// The end marker and filler words up to the end of the stream's current
// physical record, for a stream whose position counter is counter; 610.
int write_record_padding(FILE *stream, int counter);
// One section length record (word 0 = 8 x counter, filler words after);
// 620 for the data section, 640 for the index section (index_section 1).
int write_section_length_record(FILE *stream, int counter, int index_section);
// Two closing records (word 0 = -1, filler words after); 650.
int write_closing_records(FILE *index);
