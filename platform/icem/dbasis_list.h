// Inside the ICEM Surf database layer: the number lists of an entity record,
// the block store that holds the records and the arena that holds the
// numbers of small records. A list keeps up to N numbers inside the record
// itself, or borrows room from the arena, and moves to the heap only beyond
// that, so the points, lines and small topology records that make up most
// databases cost no allocation of their own; records and their numbers come
// in large blocks instead of one allocation each. Only the layer's own
// sources include this.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>

// Room that is not handed out is poisoned for AddressSanitizer, so that a
// list reaching past its own numbers is still caught there.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define DBASIS_ASAN_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define DBASIS_ASAN_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define DBASIS_ASAN_POISON(p, n) ((void)(p), (void)(n))
#define DBASIS_ASAN_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

// ---- a list with inline storage ----------------------------------------------------

// The subset of std::vector that the layer uses, for trivially copyable T.
// Room borrowed from an arena (adopt) is never freed by the list: the arena
// outlives it, and a list that outgrows it moves to the heap.
template <class T, unsigned N>
class Dbasis_list {
    static_assert(std::is_trivially_copyable_v<T> && N > 0, "numbers only");

public:
    using value_type = T;
    using iterator = T *;
    using const_iterator = const T *;

    Dbasis_list() = default;
    Dbasis_list(std::initializer_list<T> values) { assign(values.begin(), values.end()); }
    Dbasis_list(const Dbasis_list &other) { assign(other.begin(), other.end()); }
    Dbasis_list(Dbasis_list &&other) noexcept { take(other); }
    Dbasis_list &operator=(const Dbasis_list &other)
    {
        if (this != &other) assign(other.begin(), other.end());
        return *this;
    }
    Dbasis_list &operator=(Dbasis_list &&other) noexcept
    {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    Dbasis_list &operator=(const std::vector<T> &values)
    {
        assign(values.begin(), values.end());
        return *this;
    }
    Dbasis_list &operator=(std::initializer_list<T> values)
    {
        assign(values.begin(), values.end());
        return *this;
    }
    ~Dbasis_list() { release(); }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T *data() { return outside() ? heap_ : inline_; }
    const T *data() const { return outside() ? heap_ : inline_; }
    size_t capacity() const { return cap_ & ~BORROWED; }
    bool borrowed() const { return (cap_ & BORROWED) != 0; }
    T *begin() { return data(); }
    T *end() { return data() + size_; }
    const T *begin() const { return data(); }
    const T *end() const { return data() + size_; }
    T &operator[](size_t i) { return data()[i]; }
    const T &operator[](size_t i) const { return data()[i]; }
    T &front() { return data()[0]; }
    const T &front() const { return data()[0]; }
    T &back() { return data()[size_ - 1]; }
    const T &back() const { return data()[size_ - 1]; }

    void reserve(size_t n)
    {
        if (n <= capacity()) return;
        if (n > MAX_SIZE) throw std::bad_alloc();
        T *fresh = static_cast<T *>(std::malloc(n * sizeof(T)));
        if (!fresh) throw std::bad_alloc();
        if (size_) std::memcpy(static_cast<void *>(fresh), data(), size_ * sizeof(T));
        release();
        heap_ = fresh;
        cap_ = static_cast<uint32_t>(n);
    }
    void clear() { size_ = 0; }
    void push_back(const T &value)
    {
        if (size_ == capacity()) {
            const T copy = value;   // value may lie in the storage that moves
            grow(size_ + 1);
            data()[size_++] = copy;
            return;
        }
        data()[size_++] = value;
    }
    void pop_back() { --size_; }
    void resize(size_t n, const T &value = T())
    {
        if (n > size_) {
            const T copy = value;
            grow(n);
            std::fill(data() + size_, data() + n, copy);
        }
        size_ = static_cast<uint32_t>(n);
    }
    template <class It>
    void assign(It first, It last)
    {
        const size_t n = static_cast<size_t>(std::distance(first, last));
        // A source inside this list survives the copy through a temporary.
        std::vector<T> hold;
        if (n > capacity() && size_ && overlaps(&*first)) {
            hold.assign(first, last);
            size_ = 0;
            reserve(n);
            std::copy(hold.begin(), hold.end(), data());
        } else {
            size_ = 0;
            reserve(n);
            std::copy(first, last, data());
        }
        size_ = static_cast<uint32_t>(n);
    }
    void assign(size_t n, const T &value)
    {
        const T copy = value;
        size_ = 0;
        reserve(n);
        std::fill(data(), data() + n, copy);
        size_ = static_cast<uint32_t>(n);
    }
    // Insertion at any position; first .. last must not lie in this list.
    template <class It>
    T *insert(T *pos, It first, It last)
    {
        const size_t at = static_cast<size_t>(pos - data());
        const size_t n = static_cast<size_t>(std::distance(first, last));
        grow(size_ + n);
        T *d = data();
        std::memmove(static_cast<void *>(d + at + n), d + at, (size_ - at) * sizeof(T));
        std::copy(first, last, d + at);
        size_ += static_cast<uint32_t>(n);
        return d + at;
    }
    T *insert(T *pos, size_t n, const T &value)
    {
        const T copy = value;
        const size_t at = static_cast<size_t>(pos - data());
        grow(size_ + n);
        T *d = data();
        std::memmove(static_cast<void *>(d + at + n), d + at, (size_ - at) * sizeof(T));
        std::fill(d + at, d + at + n, copy);
        size_ += static_cast<uint32_t>(n);
        return d + at;
    }
    bool operator==(const Dbasis_list &other) const { return std::equal(begin(), end(), other.begin(), other.end()); }

    // Takes room for n numbers (more than fit inline) that someone else owns
    // and that stays valid as long as the list uses it; the numbers held so
    // far move there.
    void adopt(T *room, size_t n)
    {
        if (n <= N || n > MAX_SIZE || n < size_) return;
        if (size_) std::memcpy(static_cast<void *>(room), data(), size_ * sizeof(T));
        release();
        heap_ = room;
        cap_ = static_cast<uint32_t>(n) | BORROWED;
    }

private:
    static constexpr uint32_t BORROWED = uint32_t{1} << 31;
    static constexpr size_t MAX_SIZE = BORROWED - 1;

    bool outside() const { return capacity() > N; }
    // Amortised growth: at least doubling once the numbers leave the record.
    void grow(size_t n)
    {
        if (n <= capacity()) return;
        reserve(std::max<size_t>(n, 2 * capacity()));
    }
    bool overlaps(const T *p) const { return p >= begin() && p < end(); }
    void release()
    {
        if (cap_ & BORROWED) DBASIS_ASAN_POISON(heap_, capacity() * sizeof(T));
        else if (outside()) std::free(heap_);
        cap_ = N;
    }
    void take(Dbasis_list &other)
    {
        size_ = other.size_;
        if (other.outside()) {
            heap_ = other.heap_;
            cap_ = other.cap_;
            other.cap_ = N;
        } else {
            std::memcpy(static_cast<void *>(inline_), other.inline_, sizeof inline_);
            cap_ = N;
        }
        other.size_ = 0;
    }

    uint32_t size_ = 0;
    uint32_t cap_ = N;   // N: the numbers are inline
    union {
        T inline_[N];
        T *heap_;
    };
};

// ---- records in blocks -------------------------------------------------------------

// Records by position (entity number - 1) in blocks of up to 4 MB; a record
// keeps its address for the life of the store. A block is taken from the
// system untouched and its records are made as they are added, so that a
// database costs only the pages it fills. A block holds a power of two of
// records, so that finding one by its position, done at every query, costs
// no division. Shrinking ends the records beyond the new end; records added
// again are made clean.
template <class R>
class Dbasis_block_store {
public:
    static constexpr size_t BLOCK_BYTES = size_t{4} << 20;
    static constexpr size_t BLOCK_RECORDS = BLOCK_BYTES / sizeof(R) > 0 ? std::bit_floor(BLOCK_BYTES / sizeof(R)) : 1;

    class iterator {
    public:
        iterator(const Dbasis_block_store *s, size_t i) : s_(s), i_(i) {}
        R *operator*() const { return (*s_)[i_]; }
        iterator &operator++()
        {
            ++i_;
            return *this;
        }
        bool operator!=(const iterator &o) const { return i_ != o.i_; }

    private:
        const Dbasis_block_store *s_;
        size_t i_;
    };

    Dbasis_block_store() = default;
    Dbasis_block_store(const Dbasis_block_store &) = delete;
    Dbasis_block_store &operator=(const Dbasis_block_store &) = delete;
    ~Dbasis_block_store()
    {
        resize(0);
        for (R *b : blocks_) ::operator delete(static_cast<void *>(b));
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    R *operator[](size_t i) const { return blocks_[i / BLOCK_RECORDS] + i % BLOCK_RECORDS; }
    R *back() const { return (*this)[size_ - 1]; }
    iterator begin() const { return iterator(this, 0); }
    iterator end() const { return iterator(this, size_); }

    // A clean record at the end.
    R *emplace_back()
    {
        if (size_ == blocks_.size() * BLOCK_RECORDS) {
            blocks_.reserve(blocks_.size() + 1);
            void *raw = ::operator new(BLOCK_RECORDS * sizeof(R));
            blocks_.push_back(static_cast<R *>(raw));
        }
        R *r = new ((*this)[size_]) R();
        ++size_;
        return r;
    }
    void resize(size_t n)
    {
        while (size_ > n) (*this)[--size_]->~R();
    }

private:
    std::vector<R *> blocks_;
    size_t size_ = 0;
};

// ---- numbers in blocks -------------------------------------------------------------

// Room for the numbers of small records, handed out in order from blocks and
// given back only with the arena, so a record's numbers keep their address
// and cost no allocation of their own. Blocks start small, so that a small
// database costs little, and double up to 2 MB. Room that records no
// longer use is not reused: lists leave it only when they outgrow it or
// their record ends.
class Dbasis_number_arena {
public:
    static constexpr size_t FIRST_BLOCK_BYTES = size_t{16} << 10;
    static constexpr size_t BLOCK_BYTES = size_t{2} << 20;
    // Larger requests are left to the heap, which can give them back.
    static constexpr size_t MAX_TAKE = 64;

    Dbasis_number_arena() = default;
    Dbasis_number_arena(const Dbasis_number_arena &) = delete;
    Dbasis_number_arena &operator=(const Dbasis_number_arena &) = delete;
    ~Dbasis_number_arena()
    {
        for (size_t i = 0; i < blocks_.size(); i++) {
            const size_t bytes = block_bytes(i);
            DBASIS_ASAN_UNPOISON(blocks_[i], bytes);
            ::operator delete(static_cast<void *>(blocks_[i]));
        }
    }

    // Room for n numbers (1 .. MAX_TAKE), or null when n is out of range.
    double *take(size_t n)
    {
        if (n == 0 || n > MAX_TAKE) return nullptr;
        if (blocks_.empty() || block_bytes(blocks_.size() - 1) / sizeof(double) - used_ < n) {
            blocks_.reserve(blocks_.size() + 1);
            const size_t bytes = block_bytes(blocks_.size());
            void *raw = ::operator new(bytes);
            DBASIS_ASAN_POISON(raw, bytes);
            blocks_.push_back(static_cast<double *>(raw));
            used_ = 0;
        }
        double *room = blocks_.back() + used_;
        used_ += n;
        DBASIS_ASAN_UNPOISON(room, n * sizeof(double));
        return room;
    }
    size_t blocks() const { return blocks_.size(); }
    // The bytes of the block at the position: doubling from the first size.
    static size_t block_bytes(size_t position)
    {
        constexpr size_t doublings = std::bit_width(BLOCK_BYTES / FIRST_BLOCK_BYTES) - 1;
        return position >= doublings ? BLOCK_BYTES : FIRST_BLOCK_BYTES << position;
    }

private:
    std::vector<double *> blocks_;
    size_t used_ = 0;
};

// ---- names in blocks -----------------------------------------------------------------

// The names of a database's entities, each kept once with its length and a
// terminating zero in blocks that never move, so that a name keeps its
// address while others are added. An index fits in 30 bits: 0 is the empty
// name, short names are found by their place in the blocks, and a name too
// long for a block has a block of its own in a second list.
class Dbasis_name_table {
public:
    static constexpr size_t NAME_BLOCK_BYTES = size_t{64} << 10;
    static constexpr uint32_t LONG = uint32_t{1} << 29;
    static constexpr size_t MAX_BLOCKS = LONG / NAME_BLOCK_BYTES;

    // The index of a new copy of name (0 for the empty name); throws
    // std::bad_alloc when the table is full.
    uint32_t add(const char *name, size_t size)
    {
        if (size == 0) return 0;
        if (size > UINT32_MAX - HEAD - 1) throw std::bad_alloc();
        const size_t need = HEAD + size + 1;
        if (need > NAME_BLOCK_BYTES) {
            if (long_.size() >= LONG - 1) throw std::bad_alloc();
            long_.emplace_back(new char[need]);
            fill(long_.back().get(), name, size);
            return LONG | static_cast<uint32_t>(long_.size() - 1);
        }
        if (blocks_.empty() || NAME_BLOCK_BYTES - used_ < need) {
            if (blocks_.size() >= MAX_BLOCKS) throw std::bad_alloc();
            blocks_.emplace_back(new char[NAME_BLOCK_BYTES]);
            used_ = blocks_.size() == 1 ? 1 : 0;   // place 0 stays the empty name
        }
        const size_t at = (blocks_.size() - 1) * NAME_BLOCK_BYTES + used_;
        fill(blocks_.back().get() + used_, name, size);
        used_ += need;
        return static_cast<uint32_t>(at);
    }
    // The name at the index, zero-terminated; empty for 0 or an index that
    // names nothing.
    std::string_view at(uint32_t index) const
    {
        const char *p = nullptr;
        if (index & LONG) {
            const size_t k = index & ~LONG;
            if (k < long_.size()) p = long_[k].get();
        } else if (index != 0 && index / NAME_BLOCK_BYTES < blocks_.size()) {
            p = blocks_[index / NAME_BLOCK_BYTES].get() + index % NAME_BLOCK_BYTES;
        }
        if (!p) return std::string_view("", 0);
        uint32_t size;
        std::memcpy(&size, p, HEAD);
        return std::string_view(p + HEAD, size);
    }

private:
    static constexpr size_t HEAD = sizeof(uint32_t);
    static void fill(char *p, const char *name, size_t size)
    {
        const uint32_t n = static_cast<uint32_t>(size);
        std::memcpy(p, &n, HEAD);
        std::memcpy(p + HEAD, name, size);
        p[HEAD + size] = '\0';
    }

    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t used_ = 0;
    std::vector<std::unique_ptr<char[]>> long_;
};
