// The chain header of a model's or a detail's solides: the record pair that
// heads the solide chain (pointer list 4) of a workspace, linked between
// the workspace record and its set record, and the block reader of the
// record files that the detail close copies through.
#include <cstdlib>
#include <cstring>

#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/detail_dispatch.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/elements/element_creators.h"
#include "catia4/write/records/encoders/element_records.h"
#include "catia4/write/records/model_records.h"
#include "catia4/write/write_options.h"

namespace {

constexpr int CHAIN_RECORD_BYTES = 56;
constexpr int CHAIN_RECORD_KIND = 191;
constexpr int MODEL_CHAIN_TYPE = 153;
constexpr int DETAIL_CHAIN_TYPE = 25;
constexpr uint32_t LINK_TAG = 0x7Au << 24;
constexpr uint32_t POSITION_MASK = 0xFFFFFFu;
constexpr int CHAIN_FAILED = 490;
// What the link words of the neighbours answer when they cannot be had.
constexpr int LINK_UNREAD = 952;
constexpr int LINK_UNWRITTEN = 953;

void put16(uint8_t *r, int at, int value)
{
    r[at] = uint8_t(value >> 8);
    r[at + 1] = uint8_t(value);
}

void put32(uint8_t *r, int at, uint32_t value)
{
    for (int k = 0; k < 4; ++k) r[at + k] = uint8_t(value >> (24 - 8 * k));
}

uint32_t get32(const uint8_t *w) { return uint32_t(w[0]) << 24 | uint32_t(w[1]) << 16 | uint32_t(w[2]) << 8 | w[3]; }

int write_index_word(long position, uint32_t value)
{
    uint8_t word[4];
    put32(word, 0, value);
    return write_file_words(index_stream(), nullptr, position, 1, word) == 0 ? 0 : LINK_UNWRITTEN;
}

}  // namespace

int make_link_data_record(uint8_t **record, int *size)
{
    // The identifier record of a solid pass carries no text: the same 16
    // bytes, one sequence number taken.
    return make_ident_record(0, nullptr, record, size, 2) == 0 ? 0 : 1;
}

int make_chain_index_record(int kind, int previous, int next, uint8_t **record, int data_size)
{
    Catia_writer &w = catia_writer;
    *record = nullptr;
    if (kind == 1) {
        previous = w.last_chain_element > 0 ? w.last_chain_element : w.initial_positions[3];
        next = w.initial_positions[6];
    }
    // Both neighbours must be records already in the stream; a link word
    // outside it is refused before anything is changed.
    if (previous < 1 || next < 1 || previous >= w.index_words || next >= w.index_words) return LINK_UNREAD;
    auto *r = static_cast<uint8_t *>(calloc(CHAIN_RECORD_BYTES, 1));
    if (!r) return ENCODER_NO_INDEX_MEMORY;
    const uint32_t own = uint32_t(w.index_words);
    put16(r, 0, CHAIN_RECORD_BYTES / 8);
    put16(r, 2, CHAIN_RECORD_KIND);
    r[5] = uint8_t(kind == 1 ? MODEL_CHAIN_TYPE : DETAIL_CHAIN_TYPE);
    put16(r, 10, (w.current_layer & 0xFF) * 256);
    r[12] = uint8_t(0x22 * (w.pick ? 1 : 0) + 1);
    put16(r, 14, 512);
    put32(r, 16, (1u << 24) | (uint32_t(data_size / 8) & POSITION_MASK));
    put32(r, 20, uint32_t(w.data_words));
    put16(r, 32, 3);
    put32(r, 36, own);
    put32(r, 40, LINK_TAG | (uint32_t(next) & POSITION_MASK));
    put32(r, 44, LINK_TAG | (uint32_t(previous) & POSITION_MASK));
    put32(r, 48, uint32_t(next));

    // The workspace record forwards to the header, the set record counts
    // one more link and points back at it.
    uint8_t count[4];
    int status = read_file_word(index_stream(), nullptr, 2L * next + 7, count) == 0 ? 0 : LINK_UNREAD;
    if (status == 0) status = write_index_word(2L * previous + 9, LINK_TAG | own);
    if (status == 0) status = write_index_word(2L * next + 7, get32(count) + 1);
    if (status == 0) status = write_index_word(2L * next + 10, LINK_TAG | own);
    if (status == 0) status = add_record_pointer(4, int32_t(own));
    if (status != 0) {
        free(r);
        return status;
    }
    *record = r;
    return 0;
}

int read_record_block(void *buffer, int length, FILE *file)
{
    if (!file || length < 0) return -99;
    const size_t n = fread(buffer, 1, size_t(length), file);
    if (n == size_t(length)) return 0;
    if (ferror(file)) return -99;
    if (feof(file) && n == 0) return -1;
    return 0;
}

int write_solide_chain_header(int level, int detail_element, int detail_position)
{
    Catia_writer &w = catia_writer;
    const int mode = catia_write_options.solide;
    if (w.lists[4].last < 0 || (mode != SOLIDE_ON && mode != SOLIDV_ON)) return 0;
    uint8_t *data = nullptr, *index = nullptr;
    int size = 0;
    int status = make_link_data_record(&data, &size);
    if (status == 0)
        status = make_chain_index_record(level == 1 ? 1 : 2, detail_element, detail_position, &index, size);
    if (status == 0) {
        w.initial_positions[10] = w.index_words;
        status = write_data_record(data_stream(), data, size);
        if (status == 0) status = write_index_record(index_stream(), index, CHAIN_RECORD_BYTES);
    }
    free(data);
    free(index);
    return status > 0 ? CHAIN_FAILED + status : status;
}
