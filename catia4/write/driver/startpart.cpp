// The start part reader. The file is untrusted: every position and length
// taken from it is checked against the file's size before it is read, and
// the search for the header always moves forward.
#include "catia4/write/driver/startpart.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "catia4/write/catia_write.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/write_options.h"
#include "runtime/utils.h"
#include "platform/platform.h"


namespace {

const unsigned char ASCII_CATIA[6] = {0x43, 0x41, 0x54, 0x49, 0x41, 0x20};
const unsigned char EBCDIC_CATIA[6] = {0xC3, 0xC1, 0xE3, 0xC9, 0xC1, 0x40};
const unsigned char ASCII_BLANKS[6] = {0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
const unsigned char SPOOL[6] = {0x53, 0x50, 0x4F, 0x4F, 0x4C, 0x20};
const unsigned char PROJEC[6] = {0x50, 0x52, 0x4F, 0x4A, 0x45, 0x43};

// Assembles the value by shifting, so the result does not depend on the byte order of the host.
// The bits are copied with memcpy because reading them through a double pointer would break the
// aliasing rules.
double be_double(const unsigned char *p)
{
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | p[i];
    double d;
    memcpy(&d, &bits, sizeof d);
    return d;
}

// The word is set only when 0 is returned; otherwise the code of stp_read_bytes is passed on.
int read_word(long long offset, int32_t *word)
{
    unsigned char b[4];
    if (int s = stp_read_bytes(offset, 4, b)) return s;
    *word = read_be32(b);
    return 0;
}

// A section length word rounded to whole records plus the length record.
long long section_length(int32_t word) { return (static_cast<long long>(word) + 159) / 80 * 80; }

// Addresses use the low 24 bits; the top byte is masked off, so 0x01000010 yields 16.
int32_t address_of(const unsigned char *record, int offset) { return read_be32(record + offset) & 0x00ffffff; }

void free_header(void)
{
    free(startpart.header);
    // The pointer must be cleared, because stp_is_open and stp_header_record take a non-null
    // header as a loaded one.
    startpart.header = nullptr;
}

}  // namespace

void reset_startpart_state(void)
{
    // File and buffer are released before the assignment, which overwrites the only pointers to
    // them.
    if (startpart.file) fclose(startpart.file);
    free(startpart.header);
    startpart = STARTPART_CLOSED;
}

// All reads of the file's content pass through here, so this is where positions are held against
// file_size. Returns -1 when the range runs past the end of the file, and -2 for a closed file, a
// negative argument or a failed seek or read.
int stp_read_bytes(long long offset, long long length, void *buffer)
{
    if (!startpart.file || offset < 0 || length < 0) return -2;
    if (offset + length > startpart.file_size) return -1;
    if (fseek(startpart.file, long(offset), SEEK_SET) != 0) return -2;
    size_t n = fread(buffer, 1, size_t(length), startpart.file);
    if (n == size_t(length)) return 0;
    if (ferror(startpart.file)) {
        // The stream stays open for later reads, so its error flag is cleared; otherwise a later
        // short read would be taken for this same error.
        clearerr(startpart.file);
        return -2;
    }
    if (feof(startpart.file)) {
        clearerr(startpart.file);
        return -1;
    }
    return 0;
}

int stp_marker_kind(const unsigned char first[6], const unsigned char second[6])
{
    if (memcmp(first, ASCII_CATIA, 6) == 0) return STARTPART_ASCII;
    if (memcmp(first, EBCDIC_CATIA, 6) == 0) return STARTPART_EBCDIC;
    // The second marker matters only when the first is blank. The value 5 is not among the kinds
    // stp_find_header accepts, so the search moves on past such a block.
    if (memcmp(first, ASCII_BLANKS, 6) == 0) {
        if (memcmp(second, SPOOL, 6) == 0) return STARTPART_SPOOL;
        if (memcmp(second, PROJEC, 6) == 0) return 5;
    }
    return 0;
}

// Walks from length word to length word until a block carries an accepted marker. In each block
// the marker stands 80 bytes and the length word 240 bytes from the block's start. On success
// position is the byte after the length record and found_length the rounded section length; the
// kind is stored in startpart.
int stp_find_header(long long *position, long long *found_length)
{
    unsigned char first[6] = {0}, second[6] = {0};
    int32_t word = 0;
    if (int s = stp_read_bytes(80, 6, first)) return s;
    if (int s = stp_read_bytes(136, 6, second)) return s;
    if (int s = read_word(240, &word)) return s;
    long long pos = 240;
    bool first_block = true;
    for (;;) {
        long long length = section_length(word);
        int kind = stp_marker_kind(first, second);
        if (kind == STARTPART_ASCII || kind == STARTPART_SPOOL || kind == STARTPART_EBCDIC) {
            // A header found after the first block gets a kind of its own, which tells
            // stp_copy_leading_part that there is data in front of it.
            if (first_block) startpart.kind = kind;
            else if (kind == STARTPART_ASCII) startpart.kind = STARTPART_ASCII_BEHIND;
            else if (kind == STARTPART_EBCDIC) startpart.kind = STARTPART_EBCDIC_BEHIND;
            *position = pos + 80;
            *found_length = length;
            return 0;
        }
        // The markers are cleared so that the old block's values are not tested again while the
        // search steps through its sections. The second marker is never read again, so a spool can
        // be recognised only in the first block.
        memset(first, 0, sizeof first);
        memset(second, 0, sizeof second);
        first_block = false;
        // A damaged length word would hold the search in place for ever.
        if (length <= 0) return -3;
        pos += length;
        if (int s = read_word(pos, &word)) return s;
        // A word of -1 ends a block; any other value is the length of a further section to step
        // over.
        if (word != -1) continue;
        pos += 80;
        // Two end words in consecutive records mean that no further block follows, so the header
        // was not found.
        if (read_word(pos, &word) == 0 && word == -1) return -3;
        pos += 80;
        // The next block starts 80 bytes after the end word at P. Its marker is read at P + 160
        // and its length word at P + 320, the same 80 and 240 bytes into the block as at the start
        // of the file.
        if (int s = stp_read_bytes(pos, 6, first)) return s;
        pos += 160;
        if (int s = read_word(pos, &word)) return s;
    }
}

int stp_locate_sections(void)
{
    long long p = 0, length = 0;
    if (int s = stp_find_header(&p, &length)) return s;
    // A spool's two leading records stand before its header: a spool found
    // in the first block leaves no room for them, and its offset falls
    // before the file's start, which the header read refuses.
    startpart.header_offset = startpart.kind == STARTPART_SPOOL ? p - 560 : p - 320;
    startpart.first_section_length = length;
    // The header's section is followed by the data section and then the index section, each behind
    // its own length record. With a length word of 100 at byte 240, p is 320 and length 240: the
    // data's length word is at 480 and data_start is 560.
    startpart.data_start = p + length;
    int32_t word = 0;
    if (int s = read_word(startpart.data_start - 80, &word)) return s;
    startpart.data_length = section_length(word);
    if (startpart.data_length <= 0) return -3;
    startpart.index_start = startpart.data_start + startpart.data_length;
    if (int s = read_word(startpart.index_start - 80, &word)) return s;
    startpart.index_length = section_length(word);
    if (startpart.index_length <= 0) return -3;
    return 0;
}

// Needs the kind and offset set by stp_locate_sections. Returns 0, or a code that names the step
// that failed; a failed record read gives 7 plus the record's index and frees the buffer.
int stp_read_header_records(void)
{
    Startpart_reader &sp = startpart;
    sp.header_count = sp.kind == STARTPART_SPOOL ? 27 : 25;
    if (!sp.file) return 2;
    if (sp.header_offset < 0) return 4;
    // Sized for the larger count of 27, so a buffer kept from an earlier file fits either kind.
    if (!sp.header) sp.header = static_cast<unsigned char *>(malloc(27 * STARTPART_HEADER_RECORD));
    if (!sp.header) return 5;
    for (int i = 0; i < sp.header_count; ++i) {
        if (stp_read_bytes(sp.header_offset + 80LL * i, 80, sp.header + 80 * i) != 0) {
            free_header();
            return 7 + i;
        }
    }
    // A spool's two extra records take the numbers -1 and 0, so the numbered records mean the same
    // for both kinds. Record 12 is at byte 880 of the buffer normally and at 1040 for a spool.
    int first_number = sp.kind == STARTPART_SPOOL ? -1 : 1;
    auto record = [&](int number) { return sp.header + 80 * (number - first_number); };
    const unsigned char *r12 = record(12), *r13 = record(13), *r14 = record(14), *r15 = record(15);
    sp.ira[0] = read_be32(r12 + 24);
    sp.ira[3] = read_be32(r12 + 32);
    sp.ira[4] = read_be32(r12 + 52);
    sp.ira[5] = read_be32(r12 + 68);
    sp.ira[6] = read_be32(r12 + 40);
    sp.ira[7] = read_be32(r12 + 44);
    sp.ira[2] = read_be32(r13 + 8);
    sp.ira[8] = read_be32(r13 + 60);
    // Several addresses stand in the header more than once. A disagreement is only printed: the
    // value already stored in ira is kept and the read still succeeds.
    if (read_be32(r13 + 56) != sp.ira[2]) printf("Error master work space STP_IRA %d %d\n", sp.ira[2], read_be32(r13 + 56));
    if (read_be32(r13 + 16) != sp.ira[3] || read_be32(r13 + 64) != sp.ira[3])
        printf("Error draft STP_IRA %d %d %d\n", sp.ira[3], read_be32(r13 + 16), read_be32(r13 + 64));
    if (read_be32(r13 + 72) != sp.ira[6]) printf("Error axis STP_IRA %d %d\n", sp.ira[6], read_be32(r13 + 72));
    if (read_be32(r13 + 76) != sp.ira[7]) printf("Error second misc STP_IRA %d %d\n", sp.ira[7], read_be32(r13 + 76));
    if (read_be32(r14 + 4) != sp.ira[4]) printf("Error view STP_IRA %d %d\n", sp.ira[4], read_be32(r14 + 4));
    if (read_be32(r14 + 20) != sp.ira[5]) printf("Error set STP_IRA %d %d\n", sp.ira[5], read_be32(r14 + 20));
    sp.ira[1] = read_be32(r15 + 72);
    const unsigned char *r20 = record(20);
    sp.units = be_double(r20 + 8);
    sp.model_dimension = be_double(r20 + 16);
    sp.dimension_from_startpart = 1;
    // Compared with a tolerance because units is a floating-point value. A unit that is neither 1
    // nor 25.4 leaves both flags false, and the factor is still passed on.
    sp.metric = std::fabs(sp.units - 1.0) < 1e-7;
    sp.inch = std::fabs(sp.units - 25.4) < 1e-7;
    startpart_units_factor = sp.units;
    return 0;
}

int stp_open(const char *path)
{
    if (!path || !path[0]) return STARTPART_NO_PATH;
    Startpart_reader &sp = startpart;
    if (sp.file) fclose(sp.file);
    sp.file = plat_fopen_input(path, "rb");
    if (!sp.file) return STARTPART_OPEN_FAILED;
    fseek(sp.file, 0, SEEK_END);
    // The size must be known before the sections are located, since stp_read_bytes checks each
    // range against it.
    sp.file_size = ftell(sp.file);
    sp.kind = 0;
    sp.header_offset = -1;
    if (sp.file_size < 0 || stp_locate_sections() != 0) {
        stp_close();
        return STARTPART_HEADER_FAILED;
    }
    if (int s = stp_read_header_records()) {
        stp_close();
        return s;
    }
    bool mainframe = catia_write_options.mvs != 0;
    // Unlike the failures above, the two platform refusals leave the file and header open, so
    // stp_close is still needed after them.
    if (mainframe && (sp.kind == STARTPART_ASCII || sp.kind == STARTPART_ASCII_BEHIND || sp.kind == STARTPART_SPOOL))
        return STARTPART_WRONG_PLATFORM;
    if (!mainframe && (sp.kind == STARTPART_EBCDIC || sp.kind == STARTPART_EBCDIC_BEHIND))
        return STARTPART_WRONG_PLATFORM;
    return STARTPART_VALID;
}

int stp_close(void)
{
    // Returns 1 when there was nothing to close, and then leaves the header buffer alone.
    if (!startpart.file) return 1;
    fclose(startpart.file);
    startpart.file = nullptr;
    free_header();
    return 0;
}

int stp_is_open(void) { return startpart.file && startpart.header ? 1 : 0; }

const unsigned char *stp_header_record(int n)
{
    if (!startpart.header || n < 1 || n > startpart.header_count) return nullptr;
    // The pointer leads into the reader's own buffer: it must not be freed and is no longer valid
    // after stp_close.
    return startpart.header + 80 * (n - 1);
}

unsigned char *stp_read_index_record(int address)
{
    if (!startpart.file || startpart.index_start <= 0 || address <= 0) return nullptr;
    // Addresses count 8-byte units from 1, so address 3 is 16 bytes into the index section.
    // Address 0 stands for no record and was refused above.
    long long at = startpart.index_start + 8LL * (address - 1);
    unsigned char head[40];
    if (stp_read_bytes(at, 40, head) != 0) return nullptr;
    int links = read_be16(head + 32);
    // The links follow the 40-byte head in pairs of 8 bytes, an odd count being rounded up: 3
    // links take 16 bytes and make a record of 56. The caller frees the record.
    long long size = 40 + (links > 0 ? 8LL * ((links + 1) / 2) : 0);
    auto record = static_cast<unsigned char *>(malloc(size_t(size)));
    if (!record) return nullptr;
    memcpy(record, head, 40);
    if (size > 40 && stp_read_bytes(at + 40, size - 40, record + 40) != 0) {
        free(record);
        return nullptr;
    }
    return record;
}

unsigned char *stp_read_data_record(int address, int *size)
{
    *size = 0;
    const Startpart_reader &sp = startpart;
    if (!sp.file || sp.data_start <= 0 || address <= 0) return nullptr;
    const long long at = 8LL * (address - 1);
    unsigned char head[16];
    if (at + 16 > sp.data_length || stp_read_bytes(sp.data_start + at, 16, head) != 0) return nullptr;
    // The length word is the file's: the record must lie inside the data
    // section, and hold at least its own head.
    const long long units = read_be32(head + 4);
    // The length counts 8-byte units, and 2 units are the 16-byte head just read. The upper limit
    // of 1 << 24 units is 128 MiB, which keeps the byte size within an int.
    if (units < 2 || at + 8 * units > sp.data_length || units > (1 << 24)) return nullptr;
    auto record = static_cast<unsigned char *>(malloc(size_t(8 * units)));
    if (!record) return nullptr;
    if (stp_read_bytes(sp.data_start + at, 8 * units, record) != 0) {
        free(record);
        return nullptr;
    }
    *size = int(8 * units);
    return record;
}

// Goes from the header's address to an index record and from there to its data record, which the
// caller frees. Any step that fails gives null with a size of 0.
unsigned char *stp_ira_data_record(int slot, int *size)
{
    *size = 0;
    if (!stp_is_open() || slot < 0 || slot >= STARTPART_IRA_SLOTS) return nullptr;
    unsigned char *index = stp_read_index_record(startpart.ira[slot]);
    if (!index) return nullptr;
    const int data = stp_index_data_ptr(index);
    free(index);
    return stp_read_data_record(data, size);
}

int stp_index_data_ptr(const unsigned char *record) { return record ? address_of(record, 20) : 0; }
int stp_index_link_ptr(const unsigned char *record) { return record ? address_of(record, 24) : 0; }
int stp_index_ring_next(const unsigned char *record) { return record ? address_of(record, 28) : 0; }

int stp_next_index_record(const unsigned char *record)
{
    // The next address is the word at byte 36 plus the half-word at byte 0. A null record gives 0,
    // which stp_read_index_record refuses, so a loop over the records can end there.
    return record ? read_be32(record + 36) + read_be16(record) : 0;
}

void stp_index_type(const unsigned char *record, int *type, int *subtype)
{
    // Without a record both outputs keep their old values, so the caller should set them
    // beforehand.
    if (!record) return;
    *type = record[4];
    *subtype = record[5];
}

int stp_copy_leading_part(FILE *output)
{
    if (!output) return 1;
    // Only a header behind the first block has data in front of it. The bytes from the file's
    // start up to header_offset are copied unchanged, and output stays open for the caller.
    if (startpart.kind != STARTPART_ASCII_BEHIND && startpart.kind != STARTPART_EBCDIC_BEHIND) return 2;
    if (startpart.header_offset <= 0) return 2;
    auto bytes = static_cast<unsigned char *>(malloc(size_t(startpart.header_offset)));
    if (!bytes) return 3;
    int result = 0;
    if (stp_read_bytes(0, startpart.header_offset, bytes) != 0) result = 4;
    else if (fwrite(bytes, 1, size_t(startpart.header_offset), output) != size_t(startpart.header_offset)) result = 5;
    free(bytes);
    return result;
}
