// The open model file and its three cached blocks. A model's Model, Data and
// Index sections are each read with one seek and one read into one buffer;
// after that every reader routine takes items out of the buffers by index,
// and every access is checked against the bytes actually held. This file
// knows records and blocks only; what the sections mean is the section and
// record layers' business.
#include "catia4/read/cat_model.h"

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "runtime/progress.h"

int cat_debug_level = 0;

void cat_progress_direct(const char *format, ...)
{
    if (!progress_file) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(progress_file, format, args);
    va_end(args);
}

// ---- module state ------------------------------------------------------------

namespace {

struct Cat_block {
    unsigned char *data;
    int size;  // bytes
};

struct Cat_block_cache {
    Cat_block blocks[4];  // by kind 1 Model, 2 Data, 3 Index; slot 0 unused
};

FILE *model_file = nullptr;
long long model_file_size = 0;
Cat_block_cache cat_block_cache = {};

const char *block_name(int kind)
{
    switch (kind) {
    case CAT_BLOCK_MODEL: return "Model";
    case CAT_BLOCK_DATA: return "Data";
    case CAT_BLOCK_INDEX: return "Index";
    default: return "Unknown";
    }
}

Cat_block *cached_block(int kind)
{
    if (kind < CAT_BLOCK_MODEL || kind > CAT_BLOCK_INDEX) return nullptr;
    Cat_block *block = &cat_block_cache.blocks[kind];
    return block->data ? block : nullptr;
}

void free_block(int kind)
{
    Cat_block *block = &cat_block_cache.blocks[kind];
    std::free(block->data);
    block->data = nullptr;
    block->size = 0;
}

bool valid_item_size(int size)
{
    return size == 1 || size == 2 || size == 4;
}

void report_missing_block(int kind)
{
    if (cat_debug_level == 4) print_progress_error("Error: %s block does not exist\n", block_name(kind));
}

}  // namespace

// ---- the file -------------------------------------------------------------------

int open_model_file(const char *path)
{
    if (!path) return 2;
    if (model_file) {
        std::fclose(model_file);
        model_file = nullptr;
    }
    model_file = std::fopen(path, "rb");
    if (!model_file) {
        if (cat_debug_level == 4) print_progress_error("Error: Opeining catia model file %s\n", path);
        return 1;
    }
    // The size bounds every section: a length record may claim anything.
    model_file_size = 0;
    if (std::fseek(model_file, 0, SEEK_END) == 0) {
        const long size = std::ftell(model_file);
        if (size > 0) model_file_size = size;
    }
    std::rewind(model_file);
    return 0;
}

int read_model_bytes(long long offset, int length, void *buffer)
{
    if (!model_file || offset < 0 || length < 0 || offset > LONG_MAX) {
        if (cat_debug_level == 4) print_progress_error("Error: catia model file access error occured\n");
        return -2;
    }
    std::clearerr(model_file);
    if (std::fseek(model_file, static_cast<long>(offset), SEEK_SET) != 0) {
        if (cat_debug_level == 4) print_progress_error("Error: catia model file access error occured\n");
        return -2;
    }
    const size_t got = std::fread(buffer, 1, static_cast<size_t>(length), model_file);
    if (got < static_cast<size_t>(length)) {
        // Never leave unread bytes behind in a caller's buffer.
        std::memset(static_cast<unsigned char *>(buffer) + got, 0, static_cast<size_t>(length) - got);
        if (std::ferror(model_file)) {
            if (cat_debug_level == 4) print_progress_error("Error: catia model file access error occured\n");
            return -2;
        }
        if (std::feof(model_file)) {
            if (cat_debug_level == 4) print_progress_error("Error: catia model end of file found\n");
            return -1;
        }
    }
    return 0;
}

int read_model_record(int n, void *record)
{
    if (n < 1) return CAT_ERR_RECORD_READ;
    const int status = read_model_bytes(static_cast<long long>(n - 1) * CAT_RECORD_SIZE, CAT_RECORD_SIZE, record);
    if (status == -1) return CAT_ERR_END_OF_FILE;
    if (status != 0) return CAT_ERR_RECORD_READ;
    return 0;
}

// ---- block loading -----------------------------------------------------------------

int load_model_block(int kind, int record, int count)
{
    if (kind < CAT_BLOCK_MODEL || kind > CAT_BLOCK_INDEX) return 4;
    if (cat_block_cache.blocks[kind].data) {
        free_block(kind);
        if (cat_debug_level == 20) print_progress_debug("Debug: %s block already exists\n", block_name(kind));
    }
    if (!model_file) {
        if (cat_debug_level == 4) print_progress_error("Error: catia model file not opened\n");
        return CAT_ERR_NOT_OPEN;
    }
    if (record < 0 || count < 0) return -2;
    const long long offset = static_cast<long long>(record) * CAT_RECORD_SIZE;
    long long size = static_cast<long long>(count) * CAT_RECORD_SIZE;
    // A section that runs past the end of the file is read as far as the file
    // goes (the read then reports the end of file); the buffer is never sized
    // by the length record alone.
    long long present = model_file_size - offset;
    if (present < 0) present = 0;
    const long long wanted = size;
    if (size > present) size = present;
    if (size > INT_MAX - 800) {
        if (cat_debug_level == 4)
            print_progress_error("Error: failed to malloc memory for %s block\n", block_name(kind));
        return CAT_ERR_NO_MEMORY;
    }
    unsigned char *data = static_cast<unsigned char *>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1));
    if (!data) {
        if (cat_debug_level == 4)
            print_progress_error("Error: failed to malloc memory for %s block\n", block_name(kind));
        return CAT_ERR_NO_MEMORY;
    }
    plat_advise_bulk_memory(data, static_cast<size_t>(size));
    if (cat_debug_level == 20) {
        print_progress_debug("Debug: %s block malloc'ed %dK ", block_name(kind), static_cast<int>(size / 1024));
        print_progress_continue(" read start %d, length %d\n", static_cast<int>(offset), static_cast<int>(size));
    }
    int status = read_model_bytes(offset, static_cast<int>(size), data);
    if (status == 0 && size < wanted) {
        if (cat_debug_level == 4) print_progress_error("Error: catia model end of file found\n");
        status = -1;
    }
    cat_block_cache.blocks[kind].data = data;
    cat_block_cache.blocks[kind].size = static_cast<int>(size);
    return status;
}

int get_block_size(int kind)
{
    const Cat_block *block = cached_block(kind);
    return block ? block->size : 0;
}

// ---- item access ----------------------------------------------------------------------

int get_block_items(int kind, int item_size, int index, int count, void *destination)
{
    const Cat_block *block = cached_block(kind);
    if (!block) {
        report_missing_block(kind);
        return 4;
    }
    if (!valid_item_size(item_size) || count < 0) return 3;
    const long long items = block->size / item_size;
    if (index < 0 || index >= items) {
        if (cat_debug_level == 4)
            print_progress_error("%s: Invalid index for %s block %d size %d\n",
                                 index == items ? "Warning" : "Error", block_name(kind), index, count);
        return 3;
    }
    if (static_cast<long long>(index) + count - 1 >= items) return 3;
    if (count > 0)
        std::memcpy(destination, block->data + static_cast<size_t>(index) * item_size,
                    static_cast<size_t>(count) * item_size);
    return 0;
}

int get_block_item(int kind, int item_size, int index)
{
    const Cat_block *block = cached_block(kind);
    if (!block) {
        report_missing_block(kind);
        return -1;
    }
    if (!valid_item_size(item_size)) return -1;
    const long long items = block->size / item_size;
    if (index < 0 || index >= items) {
        if (cat_debug_level == 4) print_progress_error("Error: Invalid index for %s block %d\n", block_name(kind), index);
        return -1;
    }
    const unsigned char *p = block->data + static_cast<size_t>(index) * item_size;
    if (item_size == 1) return *p;
    if (item_size == 2) {
        int16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

int put_block_items(int kind, int item_size, int index, int count, const int *source)
{
    Cat_block *block = cached_block(kind);
    if (!block) {
        report_missing_block(kind);
        return 4;
    }
    if (!valid_item_size(item_size) || count < 0) return 3;
    const long long items = block->size / item_size;
    const long long step = 800 / item_size;
    const long long end = static_cast<long long>(index) + count;
    if (index >= items && end <= items + step) {
        if (cat_debug_level == 20)
            print_progress_debug("Debug: %s block index %d or %d + %d are beyond bounds %d\n", block_name(kind), index,
                                 index, count, static_cast<int>(items));
        const long long new_size = items * item_size + 800;
        if (new_size > INT_MAX) {
            print_progress_error("Error: Failed to reallocate %s block to %d\n", block_name(kind), INT_MAX);
            return 4;
        }
        auto *grown = static_cast<unsigned char *>(std::realloc(block->data, static_cast<size_t>(new_size)));
        if (!grown) {
            print_progress_error("Error: Failed to reallocate %s block to %d\n", block_name(kind),
                                 static_cast<int>(new_size));
            return 4;
        }
        // The gap between the old end and the written items reads as zeros,
        // never as left-over heap contents.
        std::memset(grown + block->size, 0, static_cast<size_t>(new_size - block->size));
        block->data = grown;
        block->size = static_cast<int>(new_size);
        if (cat_debug_level == 20)
            print_progress_debug("Debug: %s block realloc'ed max index %d in %dK\n", block_name(kind),
                                 static_cast<int>(new_size / item_size), static_cast<int>(4 * (new_size / item_size)));
    }
    const long long now_items = block->size / item_size;
    if (index < 0 || end > now_items) {
        if (cat_debug_level == 4)
            print_progress_error("Error: Invalid index for %s block %d %d %d\n", block_name(kind), index, count,
                                 static_cast<int>(now_items));
        return 3;
    }
    unsigned char *p = block->data + static_cast<size_t>(index) * item_size;
    for (int k = 0; k < count; ++k, p += item_size) {
        const uint32_t v = static_cast<uint32_t>(source[k]);
        if (item_size == 1) {
            *p = static_cast<unsigned char>(v);
        } else if (item_size == 2) {
            const uint16_t h = static_cast<uint16_t>(v);
            std::memcpy(p, &h, 2);
        } else {
            std::memcpy(p, &v, 4);
        }
    }
    if (cat_debug_level == 20)
        print_progress_debug("Updated %s block %d %d %d\n", block_name(kind), index, count, static_cast<int>(now_items));
    return 0;
}

int read_block_bytes(int kind, int address, int length, void *destination)
{
    const int status = get_block_items(kind, 1, address, length, destination);
    if (status == 3) return -2;
    if (status == 4) return -3;
    return status;
}

int read_block_word(int kind, int address, int *value)
{
    unsigned char b[4];
    const int status = read_block_bytes(kind, address, 4, b);
    if (status != 0) return status;
    *value = static_cast<int>((uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3]);
    return 0;
}

int read_block_half(int kind, int address, int *value)
{
    unsigned char b[2];
    const int status = read_block_bytes(kind, address, 2, b);
    if (status != 0) return status;
    *value = static_cast<int16_t>(static_cast<uint16_t>((b[0] << 8) | b[1]));
    return 0;
}

int read_block_byte(int kind, int address, int *value)
{
    unsigned char b;
    const int status = read_block_bytes(kind, address, 1, &b);
    if (status != 0) return status;
    *value = b;
    return 0;
}

int read_data_bytes(int address, int length, void *destination)
{
    if (address < 16) return -3;
    return read_block_bytes(CAT_BLOCK_DATA, address, length, destination) == 0 ? 0 : -2;
}

// ---- closing ---------------------------------------------------------------------------

int close_model_file(void)
{
    if (!model_file) return CAT_ERR_NOT_OPEN;
    std::fclose(model_file);
    model_file = nullptr;
    model_file_size = 0;
    free_block(CAT_BLOCK_DATA);
    free_block(CAT_BLOCK_INDEX);
    free_block(CAT_BLOCK_MODEL);
    return 0;
}

void close_cat_model(int *status)
{
    free_misc1_table();
    free_colour_table();
    free_font_table();
    free_colour_cache();
    free_backplane_view_cache();
    const int result = close_model_file();
    if (status) *status = result;
}
