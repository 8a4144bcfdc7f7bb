// The open model file and its three cached blocks. A model's Model, Data and
// Index sections are each read with one seek and one read into one buffer;
// after that every reader routine takes items out of the buffers by index,
// and every access is checked against the bytes actually held. A section
// larger than the window store is not held whole: its bytes are read on
// demand into a few fixed windows, so a large model does not cost its own
// size in memory while it is read. This file knows records and blocks only;
// what the sections mean is the section and record layers' business.
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_read_state.h"

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "runtime/progress.h"

int &cat_debug_level = cat_read_state.records.debug_level;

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


// Sections above the store's bytes are read through its windows. A window
// is refilled only when a walk leaves it, so each pass front to back over a
// model reads each byte once. Small reads all over a block (window reads
// beyond twice its size and beyond WASTED_READS times the bytes taken out)
// take the whole block into memory after all, so reading never costs much
// more than the bytes its callers use.
constexpr int WINDOW_BYTES = 64 * 1024;
constexpr int WINDOW_COUNT = CAT_WINDOW_COUNT;
constexpr long long WINDOWED_ABOVE = CAT_WINDOWED_BLOCK_ABOVE;
static_assert(WINDOWED_ABOVE == static_cast<long long>(WINDOW_BYTES) * WINDOW_COUNT);
constexpr long long WASTED_READS = 16;
constexpr int WINDOW_FAILED = -1;
constexpr int WINDOW_WHOLE = -2;




FILE *&model_file = cat_read_state.records.model_file;
long long &model_file_size = cat_read_state.records.model_file_size;
Cat_block_cache &cat_block_cache = cat_read_state.records.block_cache;
Cat_window_store &window_store = cat_read_state.records.window_store;
unsigned long long &block_generation = cat_read_state.records.block_generation;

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
    return block->data || block->windowed ? block : nullptr;
}

void drop_windows(int kind)
{
    for (Cat_window &w : window_store.windows)
        if (w.kind == kind) w = Cat_window{0, 0, 0, 0};
}

// The store goes with the last block that reads through it.
void release_unused_window_store(void)
{
    for (int k = CAT_BLOCK_MODEL; k <= CAT_BLOCK_INDEX; ++k)
        if (cat_block_cache.blocks[k].windowed) return;
    std::free(window_store.bytes);
    window_store = Cat_window_store{};
}

void end_windows(int kind)
{
    Cat_block *block = &cat_block_cache.blocks[kind];
    if (!block->windowed) return;
    plat_close_descriptor(block->fd);
    block->windowed = false;
    block->fd = -1;
    block->hot_end = 0;
    drop_windows(kind);
    release_unused_window_store();
}

void free_block(int kind)
{
    ++block_generation;
    Cat_block *block = &cat_block_cache.blocks[kind];
    end_windows(kind);
    std::free(block->data);
    *block = Cat_block{};
    block->fd = -1;
}

void hold_whole(Cat_block *block, unsigned char *data)
{
    block->data = data;
    block->hot = data;
    block->hot_start = 0;
    block->hot_end = static_cast<size_t>(block->size);
}

void report_access_error(void)
{
    if (cat_debug_level == 4) print_progress_error("Error: catia model file access error occured\n");
}

// Reads the whole of a windowed block into memory; false (the block stays
// windowed) when there is no memory for it or the file no longer holds it.
bool take_whole_block(int kind, Cat_block *block)
{
    unsigned char *data = static_cast<unsigned char *>(std::malloc(block->size > 0 ? static_cast<size_t>(block->size) : 1));
    if (!data) return false;
    if (plat_read_at(block->fd, data, static_cast<size_t>(block->size), block->offset) != block->size) {
        std::free(data);
        report_access_error();
        return false;
    }
    end_windows(kind);
    hold_whole(block, data);
    return true;
}

void make_hot(Cat_block *block, int k)
{
    Cat_window &w = window_store.windows[k];
    w.used = ++window_store.clock;
    block->hot = window_store.bytes + static_cast<size_t>(k) * WINDOW_BYTES;
    block->hot_start = static_cast<size_t>(w.number) * WINDOW_BYTES;
    block->hot_end = block->hot_start + static_cast<size_t>(w.bytes);
}

// The store's window that holds window `number` of a windowed block, filled
// from the file when none does: its index, WINDOW_WHOLE when the block was
// taken into memory instead, WINDOW_FAILED when the file no longer holds
// the bytes (it was cut after the section was opened).
int window_holding(int kind, Cat_block *block, int number)
{
    Cat_window_store &store = window_store;
    int victim = 0;
    for (int k = 0; k < WINDOW_COUNT; ++k) {
        Cat_window &w = store.windows[k];
        if (w.kind == kind && w.number == number) {
            make_hot(block, k);
            return k;
        }
        if (w.used < store.windows[victim].used) victim = k;
    }
    if (!block->keep_windows && block->window_reads > 2LL * block->size &&
        block->window_reads > WASTED_READS * block->served) {
        if (take_whole_block(kind, block)) return WINDOW_WHOLE;
        block->keep_windows = true;
    }
    const long long start = static_cast<long long>(number) * WINDOW_BYTES;
    const long long rest = block->size - start;
    const int bytes = rest < WINDOW_BYTES ? static_cast<int>(rest) : WINDOW_BYTES;
    Cat_window &w = store.windows[victim];
    // A block whose hot range lies in the window gives it up with it.
    if (w.kind) {
        Cat_block &owner = cat_block_cache.blocks[w.kind];
        if (owner.hot == store.bytes + static_cast<size_t>(victim) * WINDOW_BYTES) owner.hot_end = 0;
    }
    w = Cat_window{0, 0, 0, 0};
    block->window_reads += bytes;
    if (plat_read_at(block->fd, store.bytes + static_cast<size_t>(victim) * WINDOW_BYTES, static_cast<size_t>(bytes),
                     block->offset + start) != bytes) {
        report_access_error();
        return WINDOW_FAILED;
    }
    w = Cat_window{kind, number, bytes, 0};
    make_hot(block, victim);
    return victim;
}

// Copies length bytes from byte start of a windowed block whose bounds the
// caller has checked; false when the file no longer holds them. Kept out of
// line: the items of blocks held whole are taken without it.
__attribute__((noinline)) bool copy_window_bytes(int kind, Cat_block *block, size_t start, size_t length,
                                                 void *destination)
{
    unsigned char *out = static_cast<unsigned char *>(destination);
    while (length > 0) {
        if (block->data) {
            std::memcpy(out, block->data + start, length);
            return true;
        }
        const int k = window_holding(kind, block, static_cast<int>(start / WINDOW_BYTES));
        if (k == WINDOW_WHOLE) continue;
        if (k == WINDOW_FAILED) return false;
        const size_t at = start % WINDOW_BYTES;
        size_t n = static_cast<size_t>(window_store.windows[k].bytes) - at;
        if (n > length) n = length;
        std::memcpy(out, window_store.bytes + static_cast<size_t>(k) * WINDOW_BYTES + at, n);
        block->served += static_cast<long long>(n);
        out += n;
        start += n;
        length -= n;
    }
    return true;
}

// Opens a block of more than the window store's bytes for reading through
// windows; false when it is small or no descriptor or store can be had.
bool open_windowed_block(int kind, long long offset, long long size)
{
    if (size <= WINDOWED_ABOVE) return false;
    if (!window_store.bytes) {
        window_store.bytes = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(WINDOWED_ABOVE)));
        if (!window_store.bytes) return false;
    }
    const int fd = plat_share_descriptor(model_file);
    if (fd < 0) {
        release_unused_window_store();
        return false;
    }
    Cat_block &block = cat_block_cache.blocks[kind];
    block = Cat_block{};
    block.size = static_cast<int>(size);
    block.windowed = true;
    block.fd = fd;
    block.offset = offset;
    return true;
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
    model_file = plat_fopen_input(path, "rb");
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
    ++block_generation;
    if (cached_block(kind)) {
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
    // A section above the window store's size is not read here but through
    // the windows as its items are asked for, so that a large model does not
    // cost its size in memory. Its load therefore succeeds without reading;
    // the part of the file that is missing now was cut off by the clamp
    // above (the end of file below), and bytes that cannot be read later
    // reach the callers as the item accessors' failures (3 from
    // get_block_items, -1 from get_block_item, -2 from the byte readers).
    const bool windowed = open_windowed_block(kind, offset, size);
    unsigned char *data = nullptr;
    if (!windowed) {
        data = static_cast<unsigned char *>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1));
        if (!data) {
            if (cat_debug_level == 4)
                print_progress_error("Error: failed to malloc memory for %s block\n", block_name(kind));
            return CAT_ERR_NO_MEMORY;
        }
    }
    if (cat_debug_level == 20) {
        print_progress_debug("Debug: %s block malloc'ed %dK ", block_name(kind), static_cast<int>(size / 1024));
        print_progress_continue(" read start %d, length %d\n", static_cast<int>(offset), static_cast<int>(size));
    }
    int status = windowed ? 0 : read_model_bytes(offset, static_cast<int>(size), data);
    if (status == 0 && size < wanted) {
        if (cat_debug_level == 4) print_progress_error("Error: catia model end of file found\n");
        status = -1;
    }
    if (!windowed) {
        cat_block_cache.blocks[kind].size = static_cast<int>(size);
        hold_whole(&cat_block_cache.blocks[kind], data);
    }
    return status;
}

unsigned long long cat_block_generation(void)
{
    return block_generation;
}

int get_block_size(int kind)
{
    const Cat_block *block = cached_block(kind);
    return block ? block->size : 0;
}

// ---- item access ----------------------------------------------------------------------

int get_block_items(int kind, int item_size, int index, int count, void *destination)
{
    Cat_block *block = cached_block(kind);
    if (!block) {
        report_missing_block(kind);
        return 4;
    }
    // A negative count names no range of items.
    if (!valid_item_size(item_size) || count < 0) return 3;
    const long long items = block->size / item_size;
    if (index < 0 || static_cast<long long>(index) + count - 1 >= items) {
        // Only an index outside the block is reported; a range that starts
        // inside it and runs past its end is refused quietly.
        if (cat_debug_level == 4 && (index < 0 || index >= items))
            print_progress_error("%s: Invalid index for %s block %d size %d\n",
                                 index == items ? "Warning" : "Error", block_name(kind), index, count);
        return 3;
    }
    if (count == 0) return 0;
    const size_t start = static_cast<size_t>(index) * item_size, length = static_cast<size_t>(count) * item_size;
    if (start >= block->hot_start && start + length <= block->hot_end) {
        std::memcpy(destination, block->hot + (start - block->hot_start), length);
        block->served += static_cast<long long>(length);
    } else if (!copy_window_bytes(kind, block, start, length, destination)) {
        return 3;
    }
    return 0;
}

int get_block_item(int kind, int item_size, int index)
{
    Cat_block *block = cached_block(kind);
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
    const size_t start = static_cast<size_t>(index) * item_size;
    unsigned char window_bytes[4];
    const unsigned char *p = window_bytes;
    if (start >= block->hot_start && start + item_size <= block->hot_end) {
        p = block->hot + (start - block->hot_start);
        block->served += item_size;
    } else if (!copy_window_bytes(kind, block, start, static_cast<size_t>(item_size), window_bytes)) {
        return -1;
    }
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
    // A write into a block that is not there is answered with its status
    // alone: only the readers of the items report a missing block.
    if (!block) return 4;
    if (!valid_item_size(item_size) || count < 0) return 3;
    ++block_generation;
    // Items are written into a whole copy of the block, never into a window.
    if (block->windowed && !take_whole_block(kind, block)) {
        print_progress_error("Error: Failed to reallocate %s block to %d\n", block_name(kind), block->size);
        return 4;
    }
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
        block->size = static_cast<int>(new_size);
        hold_whole(block, grown);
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

namespace {

// The n bytes at a byte address when they lie in a block's hot range, else
// null. The hot range lies inside the block, so every byte found here would
// pass the bounds checks of get_block_items; the element walks take most of
// their words this way, without the checks and the copy.
inline const unsigned char *hot_bytes(int kind, int address, size_t n)
{
    if (kind < CAT_BLOCK_MODEL || kind > CAT_BLOCK_INDEX || address < 0) return nullptr;
    Cat_block &block = cat_block_cache.blocks[kind];
    const size_t start = static_cast<size_t>(address);
    if (start < block.hot_start || start + n > block.hot_end) return nullptr;
    block.served += static_cast<long long>(n);
    return block.hot + (start - block.hot_start);
}

}  // namespace

int read_block_bytes(int kind, int address, int length, void *destination)
{
    if (length > 0) {
        if (const unsigned char *hot = hot_bytes(kind, address, static_cast<size_t>(length))) {
            std::memcpy(destination, hot, static_cast<size_t>(length));
            return 0;
        }
    }
    const int status = get_block_items(kind, 1, address, length, destination);
    if (status == 3) return -2;
    if (status == 4) return -3;
    return status;
}

namespace {

// The n bytes at a byte address: in place when they lie in the hot range,
// else copied into copy; null with the read_block_bytes status when they
// cannot be read.
inline const unsigned char *block_bytes_at(int kind, int address, int n, unsigned char *copy, int *status)
{
    if (const unsigned char *hot = hot_bytes(kind, address, static_cast<size_t>(n))) return hot;
    *status = read_block_bytes(kind, address, n, copy);
    return *status == 0 ? copy : nullptr;
}

}  // namespace

int read_block_word(int kind, int address, int *value)
{
    unsigned char copy[4];
    int status = 0;
    const unsigned char *b = block_bytes_at(kind, address, 4, copy, &status);
    if (!b) return status;
    *value = static_cast<int>((uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3]);
    return 0;
}

int read_block_half(int kind, int address, int *value)
{
    unsigned char copy[2];
    int status = 0;
    const unsigned char *b = block_bytes_at(kind, address, 2, copy, &status);
    if (!b) return status;
    *value = static_cast<int16_t>(static_cast<uint16_t>((b[0] << 8) | b[1]));
    return 0;
}

int read_block_byte(int kind, int address, int *value)
{
    unsigned char copy;
    int status = 0;
    const unsigned char *b = block_bytes_at(kind, address, 1, &copy, &status);
    if (!b) return status;
    *value = *b;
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
    reset_cat_walk_log();
    free_misc1_table();
    free_colour_table();
    free_font_table();
    free_colour_cache();
    free_backplane_view_cache();
    const int result = close_model_file();
    if (status) *status = result;
}
