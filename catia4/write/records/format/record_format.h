// Framing, stamps and encodings of the CATIA V4 model records the writer
// appends to its data and index streams. IBM and EBCDIC work is the
// reader's own (cat_model.h); these are loops and wrappers over it. The
// byte reversals are inline, since a record reverses every value it holds.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

// Positions (data and index counters) must stay below this: links hold 24 bits.
constexpr int RECORD_POSITION_LIMIT = 1 << 24;

// Reverses each of n native doubles at values into big-endian order.
void doubles_to_big_endian(void *values, int n);
// Rewrites each of n big-endian IEEE doubles as IBM long hexadecimal; 0.
int doubles_to_ibm(void *values, int n);
// Reverses the byte order of the 4-byte field at p.
inline void bswap32_inplace(void *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}
// Reverses the byte order of the 8-byte field at p.
inline void bswap64_inplace(void *p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}
// Rewrites the big-endian IEEE single at p as an IBM short hexadecimal value
// (the first four bytes of the IBM long form of the widened value).
void float_to_ibm32(void *p);
// a to the power n by repeated multiplication; 1 for n <= 0.
int int_power(int a, int n);

// Stores a native double / single at out in the target platform's form.
void put_model_double(double value, int mvs, void *out);
void put_model_single(float value, int mvs, void *out);

// Locates the sub-record of a given type inside a data record in memory
// (size bytes): its byte offset, or -1 when there is none or the record's
// heads do not fit inside it. ordinal > 0 asks for that ordinal instead of
// a type (type is then ignored).
int find_record_subrecord(const uint8_t *record, int size, int type, int ordinal);
// The same over a data record in the data stream at data position d: the
// 1-based stream word of the sub-record's head, 0 when there is none, or a
// negative code (-2 d below 1, -3 the count word, -4 a sub-record's head
// word, -5 its length word, or a length below one unit).
long find_stream_subrecord(FILE *data, long d, int type, int ordinal);

// Refreshes the next free sequence number held in word 2 of a record's
// sub-record: of the second sub-record when it is of type 108 (index
// position r), of the type-108 sub-record (stamp_model_sequence), of the
// first record of list 5 (stamp_symbol_ring_sequence). 0 or a negative code.
int stamp_ring_sequence(int r);
int stamp_model_sequence(int r);
int stamp_symbol_ring_sequence(void);
