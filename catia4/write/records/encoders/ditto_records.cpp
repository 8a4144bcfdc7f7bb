// The ditto element: the identifier and the placement of a detail, and an
// INDEX record linked to the detail's workspace, whose reference count it
// raises.
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_record_layout.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/encoders/element_records.h"
#include "catia4/write/records/encoders/encoder_support.h"
#include "catia4/write/records/format/record_format.h"
#include "catia4/write/records/model_records.h"
#include "runtime/utils.h"

using namespace cat_record;

// The count lies eight 4-byte words past the start of the INDEX record: position 5 starts at word
// 9, as in the 2p - 1 used for DATA positions, and its count is word 17. *count is not touched on
// failure.
int read_reference_count(int index_position, uint32_t *count)
{
    unsigned char word[4];
    if (index_position < 1 || read_file_word(index_stream(), nullptr, 2L * index_position + 7, word) != 0)
        return 952;
    *count = read_be32u(word);
    return 0;
}

// Swapped before writing because read_reference_count reads the word as big-endian. The position
// is not tested here; callers first read the count at the same position.
int write_reference_count(int index_position, uint32_t count)
{
    const uint32_t stored = uint32_t(swap_int4(int(count)));
    return write_file_word(index_stream(), nullptr, 2L * index_position + 7, stored) != 0 ? 953 : 0;
}

// Works in two passes: the first fetches all links and checks that their counts can be read, the
// second raises the counts. An unusable id is thus found before the file has changed. With n = 0
// nothing happens and the result is 0.
int link_counted_records(const int *ids, int n, uint8_t *links)
{
    FILE *data = data_stream();
    for (int k = 0; k < n; ++k) {
        unsigned char word[4];
        // The first word of an element's DATA record holds the link to its INDEX record. It is
        // copied with its upper bits as it stands; the mask strips them where a position is
        // needed.
        if (ids[k] < 1 || read_file_word(data, nullptr, 2L * ids[k] - 1, word) != 0) return 951;
        memcpy(links + 4 * k, word, 4);
        uint32_t count = 0;
        const int status = read_reference_count(int(read_be32u(word) & POINTER_MASK), &count);
        if (status != 0) return status;
    }
    // The records are read again for their counts: an element may be
    // linked twice (a seam edge), and each link counts.
    for (int k = 0; k < n; ++k) {
        const int position = int(read_be32u(links + 4 * k) & POINTER_MASK);
        uint32_t count = 0;
        // For an element linked twice with a count of 3, this reads 3 and writes 4, then reads 4
        // and writes 5.
        int status = read_reference_count(position, &count);
        if (status == 0) status = write_reference_count(position, count + 1);
        if (status != 0) {
            // Undoes the raises made before record k, reading each count afresh so that an element
            // linked twice is lowered twice.
            for (int j = k - 1; j >= 0; --j) {
                const int back = int(read_be32u(links + 4 * j) & POINTER_MASK);
                if (read_reference_count(back, &count) == 0) (void)write_reference_count(back, count - 1);
            }
            return status;
        }
    }
    return 0;
}

int make_linked_index_record(int type, int subtype, int graphic, int colour, int references, int leads, int list,
                             int data_size, const int *ids, int n, uint8_t **record, int *element)
{
    *record = nullptr;
    *element = 0;
    const int links = n + leads;
    // Links are padded to an even number to keep the record a multiple of 8 bytes: 3 links take 40
    // + 16 = 56 bytes.
    const int size = 40 + 4 * (links + links % 2);
    uint8_t *r = new_record(size);
    if (!r) return ENCODER_NO_INDEX_MEMORY;
    put_index_fields(r, size, type, subtype, catia_writer.current_layer, graphic, colour, 2, 0, data_size, links);
    put_be16(r, IX_REFERENCE_COUNT, references);
    // The lead links come first and point to the record itself; the counted links follow them
    // directly.
    for (int k = 0; k < leads; ++k)
        put_be32(r, IX_FIRST_LINK + 4 * k, link_word(LINK_PAIR, uint32_t(catia_writer.index_words)));
    int status = link_counted_records(ids, n, r + IX_FIRST_LINK + 4 * leads);
    if (status == 0) status = add_record_pointer(list, catia_writer.index_words);
    if (status != 0) {
        free(r);
        return status;
    }
    *element = catia_writer.data_words;
    *record = r;
    return 0;
}

namespace {

constexpr int DITTO_WORDS = 16;
constexpr int DITTO_REALS = 12;

}  // namespace

// Writes 16 words to data: the 12 reals of the transformation and four filler words. On success
// the caller owns *identifier, which is either generated or the writer's ditto name padded with
// blanks.
int prepare_ditto_element(const double *transform, int *width, char **identifier, int *words, double *data)
{
    *width = *words = 0;
    *identifier = nullptr;
    if (!all_finite(transform, DITTO_REALS)) return refuse_element("ditto", "transformation value not finite", 0);
    const char *name = catia_writer.ditto_name;
    const size_t n = name ? strlen(name) : 0;
    if (n == 0) {
        const int status = make_counted_identifier("*DIT", MODEL_DITTOS, width, identifier);
        if (status == ENCODER_NAME_FAILED) return DITTO_NAME_FAILED;
        if (status != 0) return status;
    } else {
        // Rounds up to whole 8-byte words: a name of 10 characters gets a width of 16. The extra
        // byte allocated is for the terminator, which the width leaves out.
        const int w = int((n + 7) / 8 * 8);
        char *text = static_cast<char *>(malloc(size_t(w) + 1));
        if (!text) return ENCODER_NO_MEMORY;
        memset(text, ' ', size_t(w));
        memcpy(text, name, n);
        text[w] = '\0';
        ++catia_writer.counters[MODEL_DITTOS];
        *width = w;
        *identifier = text;
    }
    memcpy(data, transform, DITTO_REALS * sizeof(double));
    // The IBM conversion works on values already in big-endian order, so the two steps cannot
    // change places.
    doubles_to_big_endian(data, DITTO_REALS);
    if (catia_writer.mvs) doubles_to_ibm(data, DITTO_REALS);
    // Set after the conversions, which cover the 12 reals only, so the filler bytes are the same
    // with or without mvs.
    memset(data + DITTO_REALS, 0xFF, (DITTO_WORDS - DITTO_REALS) * sizeof(double));
    *words = DITTO_WORDS;
    return 0;
}

int make_ditto_data_record(int width, const char *identifier, int words, const double *data, uint8_t **record,
                           int *size)
{
    return make_named_data_record(width, identifier, words, data, record, size);
}

int make_ditto_index_record(int data_size, int detail_position, uint8_t **record, int *element)
{
    *record = nullptr;
    *element = 0;
    uint32_t count = 0;
    // Reading the count first turns away a bad detail position before memory is taken, and keeps
    // the old value for restoring it below.
    int status = read_reference_count(detail_position, &count);
    if (status != 0) return status;
    uint8_t *r = new_record(48);
    if (!r) return ENCODER_NO_INDEX_MEMORY;
    int graphic = 0, colour = 0;
    element_graphic_bytes(0, &graphic, &colour);
    put_index_fields(r, 48, 28, 0, 255, graphic, colour, 2, 0, data_size, 1);
    put_be32(r, IX_FIRST_LINK, uint32_t(detail_position) & POINTER_MASK);
    // The count is raised before the pointer entry is made. If that entry fails, the count goes
    // back from count + 1 to count.
    status = write_reference_count(detail_position, count + 1);
    if (status == 0) {
        status = add_record_pointer(1, catia_writer.index_words);
        // A ditto that is not written places nothing.
        if (status != 0) (void)write_reference_count(detail_position, count);
    }
    if (status != 0) {
        free(r);
        return status;
    }
    *element = catia_writer.data_words;
    *record = r;
    return 0;
}
