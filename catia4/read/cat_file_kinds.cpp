// The session-file layer: the kind of a block from its three header words,
// the walk over the sections of a file to the block wanted, the block's
// record table (SES_IRA), DATA and INDEX areas, and single records read from
// them. It keeps its own open file and state, apart from the model-file
// layer that reads the models themselves.
//
// Every length and pointer comes from the file: section lengths below -1 end
// a walk, areas must lie inside the file, and a record is only returned when
// it lies wholly inside its area.
#include "catia4/read/cat_assembly.h"
#include "catia4/read/cat_read_state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catia4/read/cat_model.h"
#include "platform/platform.h"
#include "runtime/utils.h"

// ---- state ------------------------------------------------------------------------------------

namespace {

constexpr long long RECORD = 80;
constexpr int MODEL_IRA_RECORDS = 25;
constexpr int SESSION_IRA_RECORDS = 27;
constexpr long long DATA_HEAD = 16;
constexpr long long INDEX_HEAD = 40;


Ses_state &ses = cat_read_state.assembly.ses;


bool is_model_kind(int kind) { return kind == CAT_KIND_MODEL || kind == CAT_KIND_MVS_MODEL || kind == CAT_KIND_SESSION; }

// The size a section of data length L occupies with its length record;
// false for a length that no section can have.
bool section_size(int length, long long *size)
{
    if (length < -1) return false;
    *size = (static_cast<long long>(length) + 159) / RECORD * RECORD;
    return true;
}

// Header words of the first block, and the changing first word.
struct Header_words {
    char word1[6];
    char word2[6];
    char word3[6];
};

// The walk over blocks shared by find_model_block and ses_list_models: calls
// visit at the first section of every block with its kind and the offset of
// its record 0; visit returns true to stop there. Statuses as find_model_block.
template <typename Visit> int walk_blocks(Visit visit)
{
    Header_words h;
    int length = 0;
    unsigned char word[4];
    if (int s = ses_read_cat_file(80, 6, h.word1)) return s;
    if (int s = ses_read_cat_file(136, 6, h.word2)) return s;
    if (int s = ses_read_cat_file(320, 6, h.word3)) return s;
    if (int s = ses_read_cat_file(240, 4, word)) return s;
    length = read_be32(word);
    long long position = 240;     // the current section's length record
    long long block_start = 0;
    bool first_section = true;    // of its block
    bool first_block = true;
    for (;;) {
        long long size = 0;
        if (!section_size(length, &size)) return -2;
        // The header word is shown by its first character; once cleared for
        // the block's further sections it shows as a blank, not as a NUL
        // byte. The offset is printed whole, so that a file beyond 2 GB
        // shows where it is.
        if (cat_debug_level == 30)
            std::printf("find_model_block 1 %lld %d %8c\n", position, length, first_section ? h.word1[0] : ' ');
        if (first_section) {
            const int kind = cat_file_kind(h.word1, h.word2, h.word3);
            if (visit(kind, first_block, block_start, position + RECORD, size)) return 0;
            // Further sections of the block are not blocks of their own.
            std::memset(h.word1, 0, sizeof h.word1);
            first_section = false;
        }
        position += size;
        int s = ses_read_cat_file(position, 4, word);
        if (s == -1) return 7;
        if (s) return s;
        length = read_be32(word);
        if (length != -1) continue;
        s = ses_read_cat_file(position + RECORD, 4, word);
        if (s == -1) return 7;
        if (s) return s;
        if (read_be32(word) == -1) return -3;
        block_start = position + RECORD;
        if ((s = ses_read_cat_file(block_start + RECORD, 6, h.word1)) != 0) return s == -1 ? 7 : s;
        if ((s = ses_read_cat_file(block_start + 3 * RECORD, 4, word)) != 0) return s == -1 ? 7 : s;
        length = read_be32(word);
        position = block_start + 3 * RECORD;
        first_section = true;
        first_block = false;
    }
}

// Word w (from 0) of SES_IRA record r as the block kind numbers the records.
int ira_word(int r, int w)
{
    const int at = ses.kind == CAT_KIND_SESSION ? r + 1 : r - 1;
    if (at < 0 || at >= ses.nira || w < 0 || w >= 20) return 0;
    return read_be32(ses.ira.data() + static_cast<size_t>(at) * RECORD + 4 * static_cast<size_t>(w));
}

// An owned copy of length bytes at offset inside an area; empty when the
// bytes do not lie inside it or cannot be read.
Ses_record read_area_bytes(long long area, long long area_length, long long offset, long long length)
{
    if (offset < 0 || length <= 0 || offset + length > area_length || area + offset + length > ses.file_size)
        return {};
    Ses_record record(static_cast<size_t>(length));
    if (ses_read_cat_file(area + offset, length, record.data()) != 0) return {};
    return record;
}

}  // namespace

int &ses_ebcdic_session = cat_read_state.assembly.ebcdic_session;

// ---- kinds ---------------------------------------------------------------------------------------

int cat_file_kind(const char *word1, const char *word2, const char *word3)
{
    static const char ebcdic_catia[6] = {'\xC3', '\xC1', '\xE3', '\xC9', '\xC1', '\x40'};
    const bool modses = std::memcmp(word3, "MODSES", 6) == 0;
    int kind = CAT_KIND_NONE;
    if (std::memcmp(word1, "CATIA ", 6) == 0 && !modses) kind = CAT_KIND_MODEL;
    else if (std::memcmp(word1, ebcdic_catia, 6) == 0 && !modses) kind = CAT_KIND_MVS_MODEL;
    else if (std::memcmp(word1, "      ", 6) == 0) {
        if (std::memcmp(word2, "SPOOL ", 6) == 0 && modses) kind = CAT_KIND_SESSION;
        else if (std::memcmp(word2, "PROJEC", 6) == 0) kind = CAT_KIND_EXPORT;
    } else if (modses) kind = CAT_KIND_SESSION;

    if (const char *forced = cat_read_state.env.file_type.get()) {
        if (std::strcmp(forced, "model") == 0) kind = CAT_KIND_MODEL;
        else if (std::strcmp(forced, "mvs_model") == 0) kind = CAT_KIND_MVS_MODEL;
        else if (std::strcmp(forced, "session") == 0) kind = CAT_KIND_SESSION;
        else if (std::strcmp(forced, "export") == 0) kind = CAT_KIND_EXPORT;
    }
    return kind;
}

// ---- open and close ---------------------------------------------------------------------------------

int ses_open(const char *path, int n)
{
    if (path && !ses.file) {
        ses.file = plat_fopen_input(path, "rb");
        const long long size = ses.file ? plat_file_size(path) : -1;
        if (ses.file && size < 0) {
            std::fclose(ses.file);
            ses.file = nullptr;
        }
        ses.file_size = size;
    }
    if (!ses.file) return 2;
    ses.kind = CAT_KIND_NONE;
    ses.ira_offset = -1;
    ses.data_offset = ses.index_offset = 0;
    ses.model_length = ses.data_length = ses.index_length = 0;
    int result = ses_find_blocks(n) != 0 ? 3 : ses_read_ira();
    if (result == 0) {
        const bool ebcdic_kind = ses.kind == CAT_KIND_MVS_MODEL || ses.kind == CAT_KIND_MVS_LATER;
        if (ses_ebcdic_session == 1 && !ebcdic_kind) result = 6;
        if (ses_ebcdic_session == 0 && ebcdic_kind) result = 6;
    }
    if (cat_debug_level == 30) cat_debug_level = 0;
    return result;
}

int ses_close(void)
{
    if (!ses.file) return 1;
    std::fclose(ses.file);
    ses = Ses_state{};
    return 0;
}

int ses_is_open(void) { return ses.file ? 1 : 0; }

int ses_read_cat_file(long long offset, long long count, void *buffer)
{
    if (cat_debug_level == 30) std::printf("ses_read_cat_file 0 addr %lld nbytes %lld\n", offset, count);
    if (!ses.file || offset < 0 || count < 0) return -2;
    if (std::fseek(ses.file, static_cast<long>(offset), SEEK_SET) != 0) return -2;
    if (std::fread(buffer, 1, static_cast<size_t>(count), ses.file) != static_cast<size_t>(count))
        return std::feof(ses.file) ? -1 : -2;
    return 0;
}

// ---- blocks ------------------------------------------------------------------------------------------

int find_model_block(int n, long long *position, long long *length)
{
    int count = 1;
    return walk_blocks([&](int kind, bool first_block, long long, long long first_data, long long size) {
        if (!is_model_kind(kind)) return false;
        if (count++ != n) return false;
        if (first_block) ses.kind = kind;
        else if (kind == CAT_KIND_MODEL) ses.kind = CAT_KIND_EXPORT;
        else if (kind == CAT_KIND_MVS_MODEL) ses.kind = CAT_KIND_MVS_LATER;
        *position = first_data;
        *length = size;
        return true;
    });
}

namespace {

// The section whose first data record is at position: its size with the
// length record, and the length of its data.
int read_section_length(long long position, long long *size, long long *data_length)
{
    unsigned char word[4];
    if (int s = ses_read_cat_file(position - RECORD, 4, word)) return s;
    const int length = read_be32(word);
    if (cat_debug_level == 30) std::printf("ses_get_block_length %lld %d %d\n", position, length, 0);
    if (!section_size(length, size)) return -2;
    *data_length = length > 0 ? length : 0;
    return 0;
}

}  // namespace

int ses_get_block_length(long long position, long long *size)
{
    long long data_length = 0;
    return read_section_length(position, size, &data_length);
}

int ses_find_blocks(int n)
{
    long long position = 0, size = 0;
    if (int s = find_model_block(n, &position, &size)) return s;
    ses.ira_offset = position - 320;
    ses.model_length = 0;
    if (ses.kind == CAT_KIND_SESSION) {
        ses.model_length += size;
        position += size;
        if (int s = ses_get_block_length(position, &size)) return s;
    }
    ses.model_length += size;
    position += size;
    // An area is the data of its section: the section's size also counts
    // its length record, which belongs to no record of the area.
    long long data_size = 0, index_size = 0, data_length = 0, index_length = 0;
    if (int s = read_section_length(position, &data_size, &data_length)) return s;
    if (int s = read_section_length(position + data_size, &index_size, &index_length)) return s;
    if (position + data_length > ses.file_size || position + data_size + index_length > ses.file_size) return -2;
    ses.data_offset = position;
    ses.data_length = data_length;
    ses.index_offset = position + data_size;
    ses.index_length = index_length;
    return 0;
}

int ses_read_ira(void)
{
    if (!ses.file) return 2;
    if (ses.ira_offset < 0) return 5;
    const int nira = ses.kind == CAT_KIND_SESSION ? SESSION_IRA_RECORDS : MODEL_IRA_RECORDS;
    ses.ira.assign(static_cast<size_t>(nira) * RECORD, 0);
    ses.nira = 0;
    for (int i = 0; i < nira; ++i) {
        if (ses_read_cat_file(ses.ira_offset + i * RECORD, RECORD, ses.ira.data() + static_cast<size_t>(i) * RECORD) !=
            0) {
            ses.ira.clear();
            return 7 + i;
        }
    }
    ses.nira = nira;
    int *p = ses.ira_ptr;
    p[0] = ira_word(12, 6);
    p[1] = ira_word(15, 18);
    p[2] = ira_word(13, 2);
    p[3] = ira_word(12, 8);
    p[4] = ira_word(12, 13);
    p[5] = ira_word(12, 17);
    p[6] = ira_word(12, 10);
    p[7] = ira_word(12, 11);
    p[8] = ira_word(13, 15);
    p[9] = ira_word(15, 10);
    // Records 13 and 14 repeat some pointers; a difference is only shown.
    if (ira_word(13, 14) != p[2]) std::printf("Error master work space SES_IRA %d %d\n", p[2], ira_word(13, 14));
    if (ira_word(13, 4) != p[3] || ira_word(13, 16) != p[3])
        std::printf("Error draft SES_IRA %d %d %d\n", p[3], ira_word(13, 4), ira_word(13, 16));
    if (ira_word(13, 18) != p[6]) std::printf("Error axis SES_IRA %d %d %d\n", p[6], ira_word(13, 18), 18);
    if (ira_word(13, 19) != p[7]) std::printf("Error misc 2 SES_IRA %d %d %d\n", p[7], ira_word(13, 19), 19);
    if (ira_word(14, 1) != p[4]) std::printf("Error view SES_IRA %d %d %d\n", p[4], ira_word(14, 1), 1);
    if (ira_word(14, 5) != p[5]) std::printf("Error set SES_IRA %d %d %d\n", p[5], ira_word(14, 5), 5);
    return 0;
}

// ---- records --------------------------------------------------------------------------------------

Ses_record ses_read_data_rec(int pointer_word)
{
    int kind = 0, p = 0;
    ses_split_ptr(pointer_word, &kind, &p);
    if (p <= 0 || ses.data_offset < 0 || !ses.file) return {};
    const long long at = (static_cast<long long>(p) - 1) * 8;
    Ses_record head = read_area_bytes(ses.data_offset, ses.data_length, at, DATA_HEAD);
    if (head.empty()) return {};
    const long long length = static_cast<long long>(ses_be32(head, 4)) * 8;
    if (length < DATA_HEAD) return {};
    return read_area_bytes(ses.data_offset, ses.data_length, at, length);
}

Ses_record ses_read_index_rec(int pointer)
{
    if (pointer <= 0 || ses.index_offset < 0 || !ses.file) return {};
    const long long at = (static_cast<long long>(pointer) - 1) * 8;
    Ses_record head = read_area_bytes(ses.index_offset, ses.index_length, at, INDEX_HEAD);
    if (head.empty()) return {};
    const int links = ses.kind == CAT_KIND_SESSION ? ses_byte(head, 33) : ses_be16(head, 32) & 0xFFFF;
    if (links <= 0) return head;
    return read_area_bytes(ses.index_offset, ses.index_length, at, INDEX_HEAD + (links + 1) / 2 * 8);
}

int ses_get_ira_pointer(int slot)
{
    if (slot < 0 || slot >= SES_IRA_SLOTS) return 0;
    int kind = 0, pointer = 0;
    ses_split_ptr(ses.ira_ptr[slot], &kind, &pointer);
    return pointer;
}

Ses_record ses_get_ira_index_rec(int slot)
{
    return ses_read_index_rec(ses_get_ira_pointer(slot));
}

Ses_record ses_get_ira_data_rec(int slot)
{
    Ses_record index = ses_get_ira_index_rec(slot);
    if (index.empty()) return {};
    return ses_read_data_rec(ses_be32(index, 20));
}

const unsigned char *ses_get_ira_record(int n)
{
    if (n < 1 || n > ses.nira) return nullptr;
    return ses.ira.data() + static_cast<size_t>(n - 1) * RECORD;
}

// ---- state -----------------------------------------------------------------------------------------

void ses_get_state(Ses_state_view *state)
{
    *state = Ses_state_view{ses.kind,         ses.nira,         ses.ira_offset,  ses.index_offset,
                            ses.data_offset,  ses.model_length, ses.index_length, ses.data_length};
}

int ses_list_models(std::vector<std::string> *titles)
{
    titles->clear();
    walk_blocks([&](int kind, bool, long long block_start, long long, long long) {
        if (!is_model_kind(kind)) return false;
        char record[RECORD];
        if (ses_read_cat_file(block_start, RECORD, record) != 0) return false;
        convert_ebcdic_ascii(record, 72, 0);
        titles->emplace_back(record, 72);
        return false;
    });
    ses.model_count = static_cast<int>(titles->size());
    return ses.model_count;
}

long long ses_set_offset(int which, long long value)
{
    if (which == 1) ses.ira_offset = value;
    else if (which == 2) ses.data_offset = value;
    else if (which == 3) ses.index_offset = value;
    return value;
}

long long ses_set_length(int which, long long value)
{
    if (which == 1) ses.model_length = value;
    else if (which == 2) ses.data_length = value;
    else if (which == 3) ses.index_length = value;
    return value;
}

// ---- record fields ------------------------------------------------------------------------------------

int ses_be16(const Ses_record &record, size_t offset)
{
    if (offset + 2 > record.size()) return 0;
    return read_be16(record.data() + offset);
}

int ses_be32(const Ses_record &record, size_t offset)
{
    if (offset + 4 > record.size()) return 0;
    return read_be32(record.data() + offset);
}

int ses_byte(const Ses_record &record, size_t offset)
{
    return offset < record.size() ? record[offset] : 0;
}

void ses_split_ptr(int word, int *kind, int *pointer)
{
    *kind = static_cast<signed char>(static_cast<unsigned>(word) >> 24);
    *pointer = word & 0xFFFFFF;
}

int ses_data_rec_id(const Ses_record &record) { return ses_be32(record, 0); }

int ses_next_data_rec(int pointer, const Ses_record &record)
{
    if (record.empty()) return 0;
    return pointer + ses_be32(record, 4);
}

int ses_get_data_ptr(const Ses_record &index_record)
{
    if (index_record.empty()) return 0;
    int kind = 0, pointer = 0;
    if (ses.kind != CAT_KIND_SESSION) {
        ses_split_ptr(ses_be32(index_record, 20), &kind, &pointer);
        return pointer;
    }
    // A session's data records are found by walking them in order; each
    // step moves forward, and the walk ends with the area.
    const int wanted = ses_be32(index_record, 36);
    int p = 1;
    for (;;) {
        Ses_record data = ses_read_data_rec(p);
        if (data.empty()) return 0;
        if (ses_data_rec_id(data) == wanted) return p;
        const int next = ses_next_data_rec(p, data);
        if (next <= p) return 0;
        p = next;
    }
}

int ses_index_end(const Ses_record &index_record)
{
    if (index_record.empty()) return 0;
    const int extra = ses.kind == CAT_KIND_SESSION ? ses_byte(index_record, 1) : ses_be16(index_record, 0);
    return ses_be32(index_record, 36) + extra;
}

int ses_index_ring(const Ses_record &index_record)
{
    if (index_record.empty()) return 0;
    if (ses.kind == CAT_KIND_SESSION) return ses_be16(index_record, 30);
    int kind = 0, pointer = 0;
    ses_split_ptr(ses_be32(index_record, 28), &kind, &pointer);
    return pointer;
}

int ses_index_word6(const Ses_record &index_record)
{
    if (index_record.empty()) return 0;
    if (ses.kind == CAT_KIND_SESSION) return ses_be16(index_record, 26);
    int kind = 0, pointer = 0;
    ses_split_ptr(ses_be32(index_record, 24), &kind, &pointer);
    return pointer;
}

void ses_index_type(const Ses_record &index_record, int *type, int *subtype)
{
    if (ses.kind == CAT_KIND_SESSION) {
        *type = ses_byte(index_record, 5);
        *subtype = 0;
    } else {
        *type = ses_byte(index_record, 4);
        *subtype = ses_byte(index_record, 5);
    }
}

// ---- sub-records and names ------------------------------------------------------------------------------

bool ses_find_subrecord(const Ses_record &record, int type, Ses_subrecord *found)
{
    const int count = ses_be16(record, 10);
    size_t head = DATA_HEAD;
    for (int k = 0; k < count && head + 8 <= record.size(); ++k) {
        const int length = ses_be32(record, head + 4);
        if ((ses_be16(record, head + 2) & 0xFFFF) == type) {
            *found = Ses_subrecord{head, length};
            return true;
        }
        // A head of no length would hold the walk in place.
        if (length <= 0) return false;
        head += 8 * static_cast<size_t>(length);
    }
    return false;
}

std::string ses_data_rec_name(const Ses_record &record)
{
    // The first head's length counts the head too; the name is its data only.
    const long long words = ses_be32(record, 20);
    if (words <= 1 || record.size() <= 24) return {};
    long long length = (words - 1) * 8;
    if (24 + length > static_cast<long long>(record.size())) length = static_cast<long long>(record.size()) - 24;
    std::string name(reinterpret_cast<const char *>(record.data()) + 24, static_cast<size_t>(length));
    const size_t nul = name.find('\0');
    if (nul != std::string::npos) name.resize(nul);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}
