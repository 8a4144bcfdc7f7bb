// The definition plane's INDEX record of a conic element.
#include "catia4/write/records/elements/conic_definition.h"

#include <cstdlib>

#include "catia4/read/cat_record_layout.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/elements/element_basics.h"

using namespace cat_record;

int make_definition_index_record(uint8_t **record, int data_size, int *data_position)
{
    *record = nullptr;
    // Zeroed memory matters here: the fields not set below stay 0 in the record.
    auto *r = static_cast<uint8_t *>(calloc(40, 1));
    if (!r) return 3;
    put_be16(r, IX_LENGTH, 5);
    put_be16(r, IX_KIND, IX_RECORD_KIND);
    r[IX_TYPE] = 4;
    r[IX_SUBTYPE] = 24;
    r[IX_LAYER] = uint8_t(catia_writer.current_layer);
    r[IX_GRAPHIC] = 1;
    r[IX_THICKNESS] = 2;
    // The size is kept in words below the top byte, which holds 1: 88 bytes give 0x0100000B.
    put_be32(r, IX_DATA_MARK, (1u << 24) | (uint32_t(data_size / 8) & POINTER_MASK));
    // Both positions are the writer's current ends, so this must run before the pair is appended.
    put_be32(r, IX_DATA, uint32_t(catia_writer.data_words));
    put_be32(r, IX_OWN_POSITION, uint32_t(catia_writer.index_words));
    // On failure the record is freed here and *record stays null.
    const int status = add_record_pointer(0, catia_writer.index_words);
    if (status != 0) {
        free(r);
        return status;
    }
    *data_position = catia_writer.data_words;
    *record = r;
    return 0;
}
