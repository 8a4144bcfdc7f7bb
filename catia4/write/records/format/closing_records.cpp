// Fill, length and closing records: whole physical records of 20 words.
#include "catia4/write/records/format/closing_records.h"

#include <cstdint>
#include <cstring>

#include "catia4/write/elements/element_basics.h"

namespace {

constexpr int RECORD_WORDS = 20;

// Leaves the words before from_word alone; 0x40 is the EBCDIC blank.
void fill_words(unsigned char *bytes, int from_word)
{
    memset(bytes + 4 * from_word, 0x40, size_t(4 * (RECORD_WORDS - from_word)));
}

void put_word0(unsigned char *bytes, int value)
{
    const uint32_t v = uint32_t(value);
    bytes[0] = uint8_t(v >> 24);
    bytes[1] = uint8_t(v >> 16);
    bytes[2] = uint8_t(v >> 8);
    bytes[3] = uint8_t(v);
}

bool put_record(FILE *stream, const unsigned char *bytes, size_t n)
{
    // A null stream is reported as a failed write, so callers need no check of their own.
    return stream && append_file_bytes(stream, bytes, n) == 0;
}

}  // namespace

int write_record_padding(FILE *stream, int counter)
{
    // A counter of 0 would make used -2 and the write longer than the buffer.
    if (counter < 1) return 610;
    // The counter is one-based and counts 8-byte units, ten to a record. Counter 4 means 6 words
    // are used and 56 bytes follow; counter 10 leaves room for the 8-byte marker alone.
    const int used = 2 * ((counter - 1) % 10);
    unsigned char bytes[4 * RECORD_WORDS];
    memset(bytes, 0, 8);
    fill_words(bytes, 2);
    return put_record(stream, bytes, size_t(4 * (RECORD_WORDS - used))) ? 0 : 610;
}

int write_section_length_record(FILE *stream, int counter, int index_section)
{
    unsigned char bytes[4 * RECORD_WORDS];
    put_word0(bytes, 8 * counter);
    fill_words(bytes, 1);
    return put_record(stream, bytes, sizeof bytes) ? 0 : (index_section ? 640 : 620);
}

int write_closing_records(FILE *index)
{
    unsigned char bytes[4 * RECORD_WORDS];
    put_word0(bytes, -1);
    fill_words(bytes, 1);
    // A failure on the second record leaves the first one written.
    for (int k = 0; k < 2; ++k)
        if (!put_record(index, bytes, sizeof bytes)) return 650;
    return 0;
}
