// The text sub-record that turns a point element into one line of a 3D
// text: the line's position, size, angle and characters appended to the
// point's DATA record before its INDEX record is built, so that the INDEX
// record carries the grown length.
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_record_layout.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/records/encoders/element_records.h"
#include "catia4/write/records/encoders/encoder_support.h"
#include "catia4/write/records/format/record_format.h"
#include "platform/platform.h"
#include "runtime/utils.h"

using namespace cat_record;

namespace {

constexpr int TEXT_SUBRECORD = 4;
constexpr int TEXT_HEAD_WORDS = 6;       // head, marks, position, count and angle
constexpr int ANGLE_BLOCK_WORDS = 8;     // display head, "DSDC    ", six values
constexpr int TEXT_MARK = 103;
constexpr int DEFAULT_TEXT_SIZE = 60;

}  // namespace

int add_text_subrecords(int count, char *characters, const double *values, int size_value, uint8_t **record,
                        int *size)
{
    // The switch is read on every call: a run may set it between models.
    const bool angle = catia_write_env(CW_ENV_KS_CATIAV4_USE_TEXT_ANGLE) != nullptr;
    if (count < 1 || count > RECORD_WORDS_LIMIT) return refuse_element("text", "character count", count);
    if (!all_finite(values, angle ? 10 : 3)) return refuse_element("text", "value not finite", 0);
    const int text_words = (count + 7) / 8;
    const int words = text_words + TEXT_HEAD_WORDS + (angle ? ANGLE_BLOCK_WORDS : 0);
    const long grown_size = long(*size) + 8L * words;
    if (*size < DA_FIRST_HEAD || grown_size / 8 > RECORD_WORDS_LIMIT)
        return refuse_element("text", "record too long, words", grown_size / 8);
    auto *r = static_cast<uint8_t *>(realloc(*record, size_t(grown_size)));
    if (!r) return ENCODER_NO_DATA_MEMORY;
    *record = r;
    const int at = *size;
    memset(r + at, 0, size_t(grown_size - at));
    const int ordinal = be16(r + DA_SUBRECORD_COUNT) + 1;
    put_be32(r, DA_LENGTH, uint32_t(grown_size / 8));
    put_be16(r, DA_SUBRECORD_COUNT, ordinal);

    uint8_t *s = r + at;
    put_subrecord_head(r, at, ordinal, TEXT_SUBRECORD, words);
    put_be16(s, 8, 1);
    put_be16(s, 10, words - 1);
    s[12] = TEXT_MARK;
    s[14] = 2;
    s[15] = uint8_t((size_value * 8) % 256);
    for (int k = 0; k < 3; ++k) put_model_double(values[k], catia_writer.mvs, s + 16 + 8 * k);
    put_be32(s, 40, uint32_t(count));
    if (angle) put_be16(s, 46, clamped_int(values[3], -32768, 32767));
    char *text = reinterpret_cast<char *>(s + 48);
    memcpy(text, characters, size_t(count));
    if (catia_writer.mvs) convert_ebcdic_ascii(text, count, 1);
    if (angle) {
        uint8_t *d = s + 48 + 8 * text_words;
        d[1] = 16;
        d[2] = uint8_t(size_value < 1 || size_value > 255 ? DEFAULT_TEXT_SIZE : size_value);
        d[3] = 1;
        d[6] = 2;
        memcpy(d + 8, "DSDC    ", 8);
        for (int k = 0; k < 6; ++k) put_model_double(values[4 + k], catia_writer.mvs, d + 16 + 8 * k);
    }
    *size = int(grown_size);
    return 0;
}
