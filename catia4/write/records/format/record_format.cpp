// Record appenders, in-place sequence stamps and the target encodings.
#include "catia4/write/records/format/record_format.h"

#include <cstring>

#include "catia4/read/cat_model.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/model_records.h"
#include "runtime/progress.h"
#include "runtime/utils.h"

namespace {

// The first record a stream refused decides the model: the writers below
// map a failure to codes of their own, and a model missing one record (or
// holding a DATA record that no index names) is no model.
int refuse_record(int failure)
{
    if (catia_writer.record_failure == 0) catia_writer.record_failure = failure;
    return failure;
}

// One append: the record's own length in units gives the bytes written; the
// counter moves only when the whole record reached the stream. Past the
// position limit the model is full (7), which no disk space mends.
int append_record(FILE *stream, const uint8_t *record, int size, long units, int *counter, const char *kind)
{
    if (!stream || !record || units < 1 || units * 8 > size) return 4;
    const int limit = catia_writer.position_limit > 0 ? catia_writer.position_limit : RECORD_POSITION_LIMIT;
    if (long(*counter) + units >= limit) {
        // The screen names the cause once; the entity lines that follow
        // in the progress file each name their own record.
        if (catia_writer.record_failure == 0)
            print_screen_message("  Error: %s record at position %d would pass the model's position limit\n", kind,
                                 *counter);
        print_progress_error("  Error: %s record at position %d would pass the model's position limit\n", kind,
                             *counter);
        return refuse_record(7);
    }
    if (append_file_bytes(stream, record, size_t(units) * 8) != 0) return refuse_record(4);
    *counter += int(units);
    return 0;
}

}  // namespace

int write_data_record(FILE *data, const uint8_t *record, int size)
{
    if (!record || size < 8) return 4;
    return append_record(data, record, size, long(read_be32(record + 4)), &catia_writer.data_words, "data");
}

int write_index_record(FILE *index, const uint8_t *record, int size)
{
    if (!record || size < 2) return 4;
    return append_record(index, record, size, long((record[0] << 8) | record[1]), &catia_writer.index_words,
                         "index");
}

void doubles_to_big_endian(void *values, int n)
{
    auto *p = static_cast<unsigned char *>(values);
    for (int k = 0; k < n; ++k) bswap64_inplace(p + 8 * k);
}

int doubles_to_ibm(void *values, int n)
{
    auto *p = static_cast<unsigned char *>(values);
    for (int k = 0; k < n; ++k) ieee_to_ibm_double(p + 8 * k);
    return 0;
}

void float_to_ibm32(void *p)
{
    unsigned char b[4];
    std::memcpy(b, p, 4);
    bswap32_inplace(b);
    float f;
    std::memcpy(&f, b, 4);
    unsigned char wide[8];
    const double widened = f;
    encode_model_double(&widened, 1, wide);
    std::memcpy(p, wide, 4);
}

int int_power(int a, int n)
{
    int r = 1;
    for (int k = 0; k < n; ++k) r *= a;
    return r;
}

void put_model_double(double value, int mvs, void *out) { encode_model_double(&value, mvs, out); }

void put_model_single(float value, int mvs, void *out)
{
    std::memcpy(out, &value, 4);
    bswap32_inplace(out);
    if (mvs) float_to_ibm32(out);
}

int find_record_subrecord(const uint8_t *record, int size, int type, int ordinal)
{
    if (!record || size < 16) return -1;
    const int count = (record[10] << 8) | record[11];
    long at = 16;
    for (int k = 1; k <= count; ++k) {
        if (at + 8 > size) return -1;
        const int t = (record[at + 2] << 8) | record[at + 3];
        if (ordinal > 0 ? k == ordinal : t == type) return int(at);
        const long units = long(read_be32(record + at + 4));
        if (units < 1) return -1;
        at += units * 8;
    }
    return -1;
}

long find_stream_subrecord(FILE *data, long d, int type, int ordinal)
{
    if (d < 1) return -2;
    unsigned char w[4];
    if (read_file_word(data, nullptr, 2 * d + 1, w) != 0) return -3;
    const int count = read_be32(w) & 0xFFFF;
    long head = 2 * d + 3;
    for (int k = 1; k <= count; ++k) {
        if (read_file_word(data, nullptr, head, w) != 0) return -4;
        if (ordinal > 0 ? k == ordinal : (read_be32(w) & 0xFFFF) == type) return head;
        if (read_file_word(data, nullptr, head + 1, w) != 0) return -5;
        const long units = read_be32(w);
        // A length below one unit would step onto the same head again.
        if (units < 1) return -5;
        head += 2 * units;
    }
    return 0;
}

namespace {

// The data position of the element whose index record is at r.
long data_position_of(int r)
{
    unsigned char w[4];
    if (r < 1 || read_file_word(index_stream(), nullptr, 2L * r + 4, w) != 0) return -2;
    return read_be32(w);
}

int write_sequence_at(long head)
{
    const uint32_t v = uint32_t(swap_int4(catia_writer.sequence_number));
    return write_file_word(data_stream(), nullptr, head + 2, v) == 0 ? 0 : -4;
}

}  // namespace

int stamp_ring_sequence(int r)
{
    const long d = data_position_of(r);
    if (d < 0) return -2;
    const long head = find_stream_subrecord(data_stream(), d, 0, 2);
    if (head < 0) return -3;
    if (head == 0) return 0;
    // Only a second sub-record of type 108 holds a sequence number: the head
    // of the symbol ring is a symbol definition when no CH-SYMBD record
    // leads it, and word 2 of its second sub-record (the type-49 figure
    // body) is a figure's word, which a stamp would corrupt.
    unsigned char w[4];
    if (read_file_word(data_stream(), nullptr, head, w) != 0) return -3;
    if ((read_be32(w) & 0xFFFF) != 108) return 0;
    return write_sequence_at(head);
}

int stamp_model_sequence(int r)
{
    const long d = data_position_of(r);
    if (d < 0) return -2;
    const long head = find_stream_subrecord(data_stream(), d, 108, 0);
    if (head < 0) return int(head);
    if (head == 0) return 0;
    return write_sequence_at(head) == 0 ? 0 : -6;
}

int stamp_symbol_ring_sequence(void)
{
    const Record_pointer_list &l = catia_writer.lists[5];
    if (!l.values || l.last < 0) return 0;
    int r = l.values[0];
    return stamp_ring_sequence(r < 0 ? -r : r);
}

int update_list2_element_count(void)
{
    const Record_pointer_list &l = catia_writer.lists[2];
    if (!l.values || l.last < 0 || l.values[0] == 0) return 0;
    const int r = l.values[0];
    return stamp_model_sequence(r < 0 ? -r : r);
}
