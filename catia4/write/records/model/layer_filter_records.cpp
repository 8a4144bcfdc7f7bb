// The layer filter of a drawing view: its name and the mask of the layers
// the view hides, on the model's ring.
#include "catia4/write/records/model/layer_filter_records.h"

#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_record_layout.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_basics.h"
#include "catia4/write/records/encoders/encoder_support.h"

using namespace cat_record;

namespace {

// Turns a layer filter into a DATA record and the INDEX record that points to it. The DATA builder
// packs the padded name and the layer mask into two sub-records and gives back the size that the
// INDEX builder needs. Both read the writer's state, and the INDEX builder has to run while
// data_words still stands at the filter's DATA position.
constexpr int FILTER_TYPE = 251;
constexpr int FILTER_NAME_LIMIT = 70;
constexpr int FILTER_MASK_BYTES = 32;
constexpr int FILTER_LIST = 2;

}  // namespace

int build_layer_filter_record(int n, const char *name, const uint8_t visible[255], uint8_t **record, int *size)
{
    *record = nullptr;
    *size = 0;
    if (n < 0 || !name) n = 0;
    if (n > FILTER_NAME_LIMIT) n = FILTER_NAME_LIMIT;
    // The name is rounded up to whole 8-byte words: 10 characters give m = 2 and 64 + 16 = 80
    // bytes, or m + 8 = 10 words.
    const int m = (n + 7) / 8;
    const int bytes = 64 + 8 * m;
    uint8_t *r = new_record(bytes);
    if (!r) return -1;
    put_data_head(r, catia_writer.index_words, m + 8, 128, 1, 2, take_sequence_number());
    put_subrecord_head(r, DA_FIRST_HEAD, 1, 1, m + 1);
    uint8_t *text = r + DA_FIRST_HEAD + HEAD_SIZE;
    memset(text, ' ', size_t(8 * m));
    if (n > 0) memcpy(text, name, size_t(n));
    if (catia_writer.mvs && n > 0) convert_ebcdic_ascii(reinterpret_cast<char *>(text), n, 1);
    const int at = DA_FIRST_HEAD + HEAD_SIZE + 8 * m;
    put_subrecord_head(r, at, 2, 2, 5);
    uint8_t *mask = r + at + HEAD_SIZE;
    // A set bit hides its layer; layer 255 is never hidden.
    for (int j = 0; j < FILTER_MASK_BYTES; ++j) {
        int byte = 0xFF;
        for (int k = 0; k < 8; ++k) {
            const int layer = 8 * j + k;
            // Layer 10 is bit 0x20 of mask[1]. Testing for 255 first also keeps the read inside
            // visible, which ends at 254.
            if (layer == 255 || visible[layer]) byte &= ~(0x80 >> k);
        }
        mask[j] = uint8_t(byte);
    }
    *record = r;
    *size = bytes;
    return 0;
}

int build_layer_filter_index_record(uint8_t **record, int data_size, int *data_position)
{
    *record = nullptr;
    *data_position = 0;
    uint8_t *r = new_record(40);
    if (!r) return -1;
    const Catia_writer &w = catia_writer;
    const int graphic = GRAPHIC_BASE + GRAPHIC_PICK * (w.pick ? 1 : 0) + GRAPHIC_SHOW * (w.show ? 1 : 0);
    put_index_fields(r, 40, FILTER_TYPE, 0, w.current_layer, graphic, 0, 2, 0, data_size, 0);
    const int status = add_record_pointer(FILTER_LIST, w.index_words);
    if (status != 0) {
        // The record is not handed out until it is listed, so it is freed here.
        free(r);
        return status;
    }
    *data_position = w.data_words;
    *record = r;
    return 0;
}
