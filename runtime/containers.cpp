// The small container classes of the runtime and the heap-string functions
// that complete them. Storage is malloc'ed so that strings handed out by
// release() can be freed by C code with free().
#include "runtime/containers.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "runtime/runtime_state.h"

// ---- small helpers --------------------------------------------------------------------

static char *dup_text(const char *str)
{
    // A null input comes back as null, just as a failed malloc does, so callers that accept null
    // strings must test their own argument to tell the two apart, as set() and new_string_node()
    // do.
    if (!str) return nullptr;
    size_t n = std::strlen(str) + 1;
    char *copy = static_cast<char *>(std::malloc(n));
    if (copy) std::memcpy(copy, str, n);
    return copy;
}

// Byte-wise comparison on unsigned bytes; a null string sorts first.
static int compare_bytes(const char *a, const char *b)
{
    // A null pointer is worth 0 and a real one 1: null against "x" gives 0 - 1 = -1, and two nulls
    // give 0.
    if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
    const unsigned char *x = reinterpret_cast<const unsigned char *>(a);
    const unsigned char *y = reinterpret_cast<const unsigned char *>(b);
    // Testing *x alone is enough. If the other string ends first, its terminator differs from *x
    // and the loop stops there.
    while (*x && *x == *y) { ++x; ++y; }
    return static_cast<int>(*x) - static_cast<int>(*y);
}

// ---- Generic_String_List ------------------------------------------------------------------

Generic_String_List::Generic_String_List() : count_(0), head_(nullptr), tail_(nullptr) {}

// Splits the text into words of the bytes 33 to 126; blanks, control characters and bytes above
// 126 all separate words. "a b\tc" gives three nodes. When memory runs out, the list keeps the
// words gathered so far.
Generic_String_List::Generic_String_List(const char *text) : Generic_String_List()
{
    if (!text) return;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    while (*p) {
        while (*p && (*p < 33 || *p > 126)) ++p;
        const unsigned char *start = p;
        while (*p >= 33 && *p <= 126) ++p;
        // Reached with an empty word when the text ends in separators: p already stands on the
        // terminator, so the outer loop then ends without adding a node.
        if (p == start) continue;
        size_t len = static_cast<size_t>(p - start);
        char *copy = static_cast<char *>(std::malloc(len + 1));
        if (!copy) return;
        std::memcpy(copy, start, len);
        copy[len] = '\0';
        Generic_String_Node *node = static_cast<Generic_String_Node *>(std::malloc(sizeof(Generic_String_Node)));
        if (!node) { std::free(copy); return; }
        *node = Generic_String_Node{copy, nullptr};
        if (tail_) tail_->next = node; else head_ = node;
        tail_ = node;
        ++count_;
    }
}

Generic_String_List::~Generic_String_List() { clear(); }

// Builds an unlinked node that owns its copy of str. A null str is a legal entry and gives a node
// whose string is null; a null return therefore means only that memory ran out.
static Generic_String_Node *new_string_node(const char *str)
{
    Generic_String_Node *node = static_cast<Generic_String_Node *>(std::malloc(sizeof(Generic_String_Node)));
    if (!node) return nullptr;
    node->str = nullptr;
    node->next = nullptr;
    if (str) {
        node->str = dup_text(str);
        if (!node->str) { std::free(node); return nullptr; }
    }
    return node;
}

// Appends a copy and returns 1, or returns 0 with the list unchanged when memory runs out. The
// tail pointer spares a walk through the list.
int Generic_String_List::add(const char *str)
{
    Generic_String_Node *node = new_string_node(str);
    if (!node) return 0;
    if (tail_) tail_->next = node; else head_ = node;
    tail_ = node;
    ++count_;
    return 1;
}

int Generic_String_List::addFront(const char *str)
{
    Generic_String_Node *node = new_string_node(str);
    if (!node) return 0;
    node->next = head_;
    head_ = node;
    // In an empty list the new node is the tail as well. Without this, the next add() would find
    // no tail and overwrite head_, losing this node.
    if (!tail_) tail_ = node;
    ++count_;
    return 1;
}

Generic_String_Node *Generic_String_List::nodeAt(int i) const
{
    if (i < 0 || i >= count_) return nullptr;
    Generic_String_Node *node = head_;
    while (node && i-- > 0) node = node->next;
    return node;
}

char *Generic_String_List::get(int i) const
{
    Generic_String_Node *node = nodeAt(i);
    return node ? node->str : nullptr;
}

// Replaces the string of node i; a null str stores a null entry. Returns 0, with the old string
// kept, for an index out of range or on failed memory.
int Generic_String_List::set(int i, const char *str)
{
    Generic_String_Node *node = nodeAt(i);
    if (!node) return 0;
    char *copy = nullptr;
    if (str) {
        copy = dup_text(str);
        if (!copy) return 0;
    }
    // Freed only after the copy is made, so str may point into the very string being replaced.
    std::free(node->str);
    node->str = copy;
    return 1;
}

int Generic_String_List::find(const char *str) const
{
    int i = 0;
    for (Generic_String_Node *node = head_; node; node = node->next, ++i) {
        // The pointer test also matches null with null, so find(nullptr) gives the index of the
        // first null entry. The strcmp below needs both pointers to be real.
        if (node->str == str) return i;
        if (node->str && str && std::strcmp(node->str, str) == 0) return i;
    }
    return -1;
}

void Generic_String_List::clear()
{
    Generic_String_Node *node = head_;
    while (node) {
        Generic_String_Node *next = node->next;
        std::free(node->str);
        std::free(node);
        node = next;
    }
    head_ = tail_ = nullptr;
    count_ = 0;
}

int Generic_String_List::removeFirst()
{
    if (!head_) return 0;
    Generic_String_Node *node = head_;
    head_ = node->next;
    // When the only node goes, tail_ must go with it, or the next add() would link onto freed
    // memory.
    if (!head_) tail_ = nullptr;
    std::free(node->str);
    std::free(node);
    --count_;
    return 1;
}

// The nodes link forward only, so the new tail is found by walking from the head, and the cost
// grows with the length of the list. A single node is left to removeFirst(), which resets both
// ends.
int Generic_String_List::removeLast()
{
    if (!head_) return 0;
    if (head_ == tail_) return removeFirst();
    Generic_String_Node *prev = head_;
    while (prev->next != tail_) prev = prev->next;
    std::free(tail_->str);
    std::free(tail_);
    prev->next = nullptr;
    tail_ = prev;
    --count_;
    return 1;
}

// Forgets the nodes without freeing them. Whoever wants the strings must have taken the pointers
// beforehand and then owns them; the destructor finds an empty list and frees nothing.
int Generic_String_List::release()
{
    head_ = tail_ = nullptr;
    count_ = 0;
    return 0;
}

// How one join writes a string (Join_kind): plain, always quoted, or quoted
// when it holds a blank. Its result is kept in the run's record until the
// next join of the kind.
static char *join_nodes(Generic_String_Node *head, const char *sep, Join_kind quoting)
{
    // One slot per kind serves all lists. The returned text belongs to the run's record, so a
    // caller must not free it, and must copy it if it is to outlive the next join of that kind,
    // even one on another list. Joining an empty list also drops the former text and returns null.
    char **keep = &runtime_state.joined[quoting];
    std::free(*keep);
    *keep = nullptr;
    if (!head) return nullptr;
    const size_t sep_len = sep ? std::strlen(sep) : 0;
    // An upper bound: one byte for the terminator, then for each node its length, a separator and
    // two quotes. For "a" and "b c" joined with ", " that is 1 + 5 + 7 = 13 bytes, while the
    // space-quoting join writes 8 characters and the terminator.
    size_t size = 1;
    for (Generic_String_Node *n = head; n; n = n->next)
        size += (n->str ? std::strlen(n->str) : 0) + sep_len + 2;
    char *out = static_cast<char *>(std::malloc(size));
    if (!out) return nullptr;
    char *w = out;
    // Tracks whether an entry has been counted yet, not whether this is the head node. With a null
    // entry followed by "b" and the separator ",", the plain join gives "b" while the
    // space-quoting join gives ",b".
    bool first = true;
    for (Generic_String_Node *n = head; n; n = n->next) {
        // The space-quoting join puts the separator before every node but the
        // first, null strings included; the others skip null strings.
        if (!n->str && quoting != JOIN_QUOTE_SPACES) continue;
        if (!first && sep_len) { std::memcpy(w, sep, sep_len); w += sep_len; }
        first = false;
        if (!n->str) continue;
        bool quote = quoting == JOIN_QUOTED || (quoting == JOIN_QUOTE_SPACES && std::strchr(n->str, ' '));
        size_t len = std::strlen(n->str);
        if (quote) *w++ = '"';
        std::memcpy(w, n->str, len);
        w += len;
        if (quote) *w++ = '"';
    }
    *w = '\0';
    *keep = out;
    return out;
}

char *Generic_String_List::join(const char *sep) { return join_nodes(head_, sep, JOIN_PLAIN); }

char *Generic_String_List::joinQuoted(const char *sep) { return join_nodes(head_, sep, JOIN_QUOTED); }

char *Generic_String_List::joinQuotingSpaces(const char *sep) { return join_nodes(head_, sep, JOIN_QUOTE_SPACES); }

void Generic_String_List::print() const
{
    for (Generic_String_Node *node = head_; node; node = node->next) {
        if (node->str) std::printf("%s  \n", node->str);
        else std::printf(" *0 \n");
    }
}

// Exchange sort over the nodes' strings: for every i and every j > i the pair
// is exchanged when swap_if says so.
template <typename Swap_if>
static void exchange_sort_nodes(Generic_String_Node *head, int count, Swap_if swap_if)
{
    // Only the strings change places; the nodes and their links stay, so head_ and tail_ remain
    // right. A node pointer held across a sort may therefore show another string afterwards.
    std::vector<Generic_String_Node *> nodes;
    nodes.reserve(static_cast<size_t>(count));
    for (Generic_String_Node *n = head; n; n = n->next) nodes.push_back(n);
    for (size_t i = 0; i < nodes.size(); ++i)
        for (size_t j = i + 1; j < nodes.size(); ++j)
            if (swap_if(nodes[i]->str, nodes[j]->str)) std::swap(nodes[i]->str, nodes[j]->str);
}

void Generic_String_List::sort(int flag)
{
    // Flag 0 exchanges a pair whose first string is the smaller, which leaves the list in
    // descending order with null strings last; any other flag gives ascending order with nulls
    // first. For "a", "b" and flag 0 the comparison is -1, so the result is "b", "a".
    exchange_sort_nodes(head_, count_, [flag](const char *a, const char *b) {
        int c = compare_bytes(a, b);
        return flag == 0 ? c < 0 : c > 0;
    });
}

void Generic_String_List::sortNumeric(int flag)
{
    // The flag works the other way round from sort(): 0 gives ascending numbers, anything else
    // descending. "10", "9" with flag 0 becomes "9", "10", as 10 > 9 exchanges them. Null strings
    // and text that does not start with a number count as 0.
    exchange_sort_nodes(head_, count_, [flag](const char *a, const char *b) {
        int x = a ? std::atoi(a) : 0;
        int y = b ? std::atoi(b) : 0;
        return flag != 0 ? x < y : x > y;
    });
}

// ---- Generic_Char_List ---------------------------------------------------------------------

static Generic_Char_List_Chunk *new_char_chunk()
{
    // Zeroed memory is what makes a chunk valid: a null slot means a free one, full is 0 and next
    // ends the chain.
    Generic_Char_List_Chunk *chunk = static_cast<Generic_Char_List_Chunk *>(std::calloc(1, sizeof(Generic_Char_List_Chunk)));
    return chunk;
}

Generic_Char_List::Generic_Char_List() : count_(0), first_(new_char_chunk())
{
    if (!first_) std::printf("ERROR : Generic_Char_List() malloc failed\n");
}

Generic_Char_List::~Generic_Char_List() { freeChunks(); }

// Frees the chunks and their strings but leaves count_ as it was, so a caller that goes on using
// the list must reset the count and supply a new first chunk, as clear() does.
void Generic_Char_List::freeChunks()
{
    Generic_Char_List_Chunk *chunk = first_;
    while (chunk) {
        Generic_Char_List_Chunk *next = chunk->next;
        for (char *s : chunk->slots) std::free(s);
        std::free(chunk);
        chunk = next;
    }
    first_ = nullptr;
}

// Stores a copy of a string not yet held, in the first free slot of the chain. Slots emptied by
// remove() are filled again before a new chunk is made, so the order of the slots need not be the
// order of adding. Returns 0 for null, for a duplicate and on failed memory.
int Generic_Char_List::addTo(const char *str)
{
    if (!str || !first_ || contains(str)) return 0;
    char **slot = nullptr;
    Generic_Char_List_Chunk *last = nullptr;
    for (Generic_Char_List_Chunk *chunk = first_; chunk && !slot; chunk = chunk->next) {
        last = chunk;
        if (chunk->full) continue;
        for (char *&s : chunk->slots)
            if (!s) { slot = &s; break; }
        // The mark is set late, by the first search that finds no free slot here, and lets later
        // searches skip the chunk. remove() must clear it again, or the slot it frees would not be
        // reused.
        if (!slot) chunk->full = 1;
    }
    if (!slot) {
        Generic_Char_List_Chunk *chunk = new_char_chunk();
        if (!chunk) {
            std::printf("ERROR Generic_Char_List::addTo malloc failed\n");
            return 0;
        }
        // Here the loop above has run to the end of the chain, so last is its final chunk; the
        // test of first_ at the top guarantees that there is one.
        last->next = chunk;
        slot = &chunk->slots[0];
    }
    // The copy comes before the slot and the count are touched. If it fails, a chunk just linked
    // simply stays empty and serves the next call.
    char *copy = dup_text(str);
    if (!copy) {
        std::printf("ERROR Generic_Char_List::addTo malloc failed\n");
        return 0;
    }
    *slot = copy;
    ++count_;
    return 1;
}

int Generic_Char_List::contains(const char *str) const
{
    // The null test is needed because indexOf() answers 0 for a null string, which would otherwise
    // read as a match in the first slot.
    return str && indexOf(str) >= 0 ? 1 : 0;
}

// Gives the n-th string held, stepping over empty slots, whereas indexOf() numbers the slots
// themselves. After "a" is removed from "a", "b", get(0) is "b" but indexOf("b") is still 1, so
// the two numberings agree only while no gap lies before the string.
char *Generic_Char_List::get(int n) const
{
    if (n < 0 || n >= count_) return nullptr;
    for (Generic_Char_List_Chunk *chunk = first_; chunk; chunk = chunk->next)
        for (char *s : chunk->slots)
            if (s && n-- == 0) return s;
    return nullptr;
}

int Generic_Char_List::indexOf(const char *str) const
{
    if (!str) return 0;
    int base = 0;
    for (Generic_Char_List_Chunk *chunk = first_; chunk; chunk = chunk->next, base += GENERIC_CHAR_CHUNK_SIZE)
        for (int k = 0; k < GENERIC_CHAR_CHUNK_SIZE; ++k)
            if (chunk->slots[k] && std::strcmp(chunk->slots[k], str) == 0) return base + k;
    return -1;
}

// Leaves a gap instead of moving later strings up, so the slot numbers of the others do not
// change. Returns 1 when the string was found.
int Generic_Char_List::remove(const char *str)
{
    if (!str) return 0;
    for (Generic_Char_List_Chunk *chunk = first_; chunk; chunk = chunk->next)
        for (char *&s : chunk->slots)
            if (s && std::strcmp(s, str) == 0) {
                std::free(s);
                s = nullptr;
                chunk->full = 0;
                --count_;
                return 1;
            }
    return 0;
}

// An already empty list keeps its chunks and returns 0. Otherwise all strings are freed and a
// fresh first chunk is made, since addTo() refuses to work without one.
int Generic_Char_List::clear()
{
    if (count_ == 0) return 0;
    freeChunks();
    count_ = 0;
    first_ = new_char_chunk();
    if (!first_) std::printf("ERROR : Generic_Char_List() malloc failed\n");
    return 1;
}

void Generic_Char_List::print() const
{
    for (Generic_Char_List_Chunk *chunk = first_; chunk; chunk = chunk->next) {
        for (char *s : chunk->slots) {
            if (s) std::printf("%s  ", s);
            else std::printf(" *0 ");
        }
        std::printf("\n");
    }
}

// ---- Generic_UInt_List ---------------------------------------------------------------------

static Generic_UInt_List_Block *new_uint_block()
{
    return static_cast<Generic_UInt_List_Block *>(std::calloc(1, sizeof(Generic_UInt_List_Block)));
}

// The bounds start inverted, the maximum at 0 and the minimum at the largest 32-bit value, so that
// the first value added sets them both.
Generic_UInt_List::Generic_UInt_List()
    : max_(0), min_(0xFFFFFFFFu), blocks_(0), count_(0), head_(new_uint_block()), tail_(head_)
{
    if (head_) blocks_ = 1;
    else std::printf("ERROR : Generic_UInt_List() malloc failed\n");
}

Generic_UInt_List::~Generic_UInt_List()
{
    Generic_UInt_List_Block *block = head_;
    while (block) {
        Generic_UInt_List_Block *next = block->next;
        std::free(block);
        block = next;
    }
}

int Generic_UInt_List::contains(unsigned int value) const
{
    // Outside [min, max] nothing can match; the bounds are trusted only once
    // a few values are held.
    if (count_ > 2 && (value > max_ || value < min_)) return 0;
    for (Generic_UInt_List_Block *block = head_; block; block = block->next)
        for (int k = 0; k < block->used; ++k)
            if (block->values[k] == value) return 1;
    return 0;
}

// Appends a value that is not yet held; returns 0 for a duplicate or on failed memory. A non-zero
// flag leaves count_ alone: remove() uses it to move values that are already counted.
int Generic_UInt_List::addTo(unsigned int value, int flag)
{
    if (!tail_ || contains(value)) return 0;
    if (tail_->used >= GENERIC_UINT_BLOCK_SIZE) {
        Generic_UInt_List_Block *block = new_uint_block();
        if (!block) {
            std::printf("ERROR : Generic_UInt_List::addTo - failed to malloc space\n");
            return 0;
        }
        tail_->next = block;
        tail_ = block;
        ++blocks_;
    }
    updateMinMax(value, 1);
    tail_->values[tail_->used++] = value;
    if (!flag) ++count_;
    return 1;
}

unsigned int Generic_UInt_List::get(int i) const
{
    // Out of range also yields 0, which may be a stored value as well, so a caller that must tell
    // them apart has to check the index itself.
    if (i < 0 || i >= count_) return 0;
    Generic_UInt_List_Block *block = head_;
    // Plain division finds the block only because every block before the tail is full, the rule
    // that remove() takes care to keep.
    for (int b = i / GENERIC_UINT_BLOCK_SIZE; block && b > 0; --b) block = block->next;
    int slot = i % GENERIC_UINT_BLOCK_SIZE;
    if (!block || slot >= block->used) return 0;
    return block->values[slot];
}

int Generic_UInt_List::indexOf(unsigned int value) const
{
    int base = 0;
    for (Generic_UInt_List_Block *block = head_; block; block = block->next, base += GENERIC_UINT_BLOCK_SIZE)
        for (int k = 0; k < block->used; ++k)
            if (block->values[k] == value) return base + k;
    return -1;
}

// Takes out one value and returns 1, or 0 when it is not held. Removing from the tail block keeps
// the order of the rest; removing from an earlier block moves that block's other values to the
// end, so indexes taken before the call no longer hold.
int Generic_UInt_List::remove(unsigned int value)
{
    Generic_UInt_List_Block *prev = nullptr;
    Generic_UInt_List_Block *block = head_;
    int slot = -1;
    for (; block; prev = block, block = block->next) {
        for (int k = 0; k < block->used; ++k)
            if (block->values[k] == value) { slot = k; break; }
        // Leaves before the loop's step runs, so that prev still names the block just before the
        // one found.
        if (slot >= 0) break;
    }
    if (!block) return 0;
    if (block->next) {
        // A block in the middle is dropped whole; its other values go to the
        // end of the order, so that every block but the tail stays full.
        if (prev) prev->next = block->next; else head_ = block->next;
        // With blocks of three, removing 2 from [1 2 3][4 5] unlinks the first block and adds 1
        // and 3 again, giving [4 5 1][3]. The block count drops here and rises again if addTo()
        // needs a new block.
        --blocks_;
        findTail();
        for (int k = 0; k < block->used; ++k)
            if (k != slot) addTo(block->values[k], 1);
        // The block must be unlinked before its values are added again, or addTo() would find them
        // as duplicates, and freed only after the loop has read them.
        std::free(block);
    } else {
        // The ranges overlap, hence memmove. For the last value in the block the length is 0 and
        // only the used count changes.
        std::memmove(&block->values[slot], &block->values[slot + 1],
                     sizeof(unsigned int) * static_cast<size_t>(block->used - slot - 1));
        --block->used;
    }
    // The removed value may have been a bound, and the next smaller or larger one is not recorded,
    // so both bounds are worked out afresh from the values left.
    updateMinMax(0, 0);
    findTail();
    --count_;
    return 1;
}

// A non-zero flag widens the bounds to take in value. Flag 0 ignores value and rescans all blocks;
// for an empty list that restores the inverted starting bounds.
void Generic_UInt_List::updateMinMax(unsigned int value, int flag)
{
    if (flag) {
        if (value > max_) max_ = value;
        if (value < min_) min_ = value;
        return;
    }
    max_ = 0;
    min_ = 0xFFFFFFFFu;
    for (Generic_UInt_List_Block *block = head_; block; block = block->next)
        for (int k = 0; k < block->used; ++k) {
            if (block->values[k] > max_) max_ = block->values[k];
            if (block->values[k] < min_) min_ = block->values[k];
        }
}

void Generic_UInt_List::findTail()
{
    tail_ = head_;
    while (tail_ && tail_->next) tail_ = tail_->next;
}

void Generic_UInt_List::print() const
{
    for (Generic_UInt_List_Block *block = head_; block; block = block->next) {
        for (int k = 0; k < block->used; ++k) std::printf("%d, ", static_cast<int>(block->values[k]));
        std::printf("\n");
    }
}

// ---- Generic_Char_Big_Buffer -----------------------------------------------------------------

Generic_Char_Big_Buffer::Generic_Char_Big_Buffer() : count_(0), first_(nullptr), last_(nullptr) {}

Generic_Char_Big_Buffer::~Generic_Char_Big_Buffer() { clear(); }

// Turns an index into a block number and a slot in it. This works without a search because add()
// fills the blocks in order and removal happens only at the end.
void Generic_Char_Big_Buffer::locateIndex(int i, int *block, int *slot)
{
    *block = i / GENERIC_BIG_BUFFER_BLOCK_SIZE;
    *slot = i % GENERIC_BIG_BUFFER_BLOCK_SIZE;
}

Generic_Char_Big_Buffer_Block *Generic_Char_Big_Buffer::blockAt(int b) const
{
    Generic_Char_Big_Buffer_Block *block = first_;
    while (block && b-- > 0) block = block->next;
    return block;
}

int Generic_Char_Big_Buffer::add(const char *str)
{
    if (!str) return 0;
    char *copy = dup_text(str);
    if (!copy) return 0;
    // A count that is a multiple of the block size means that there is no block yet or that the
    // last one is full. This relies on removeLast() freeing a block as soon as it is empty.
    if (count_ % GENERIC_BIG_BUFFER_BLOCK_SIZE == 0) {
        Generic_Char_Big_Buffer_Block *block =
            static_cast<Generic_Char_Big_Buffer_Block *>(std::calloc(1, sizeof(Generic_Char_Big_Buffer_Block)));
        if (!block) { std::free(copy); return 0; }
        if (last_) last_->next = block; else first_ = block;
        last_ = block;
    }
    last_->slots[count_ % GENERIC_BIG_BUFFER_BLOCK_SIZE] = copy;
    ++count_;
    return 1;
}

char *Generic_Char_Big_Buffer::get(int i) const
{
    if (i < 0 || i >= count_) return nullptr;
    int b, s;
    locateIndex(i, &b, &s);
    Generic_Char_Big_Buffer_Block *block = blockAt(b);
    return block ? block->slots[s] : nullptr;
}

// Unlike add(), this accepts a null str and stores a null entry. The new copy is made before the
// old string is freed, so a failure changes nothing and str may be the entry's own text.
int Generic_Char_Big_Buffer::set(int i, const char *str)
{
    if (i < 0 || i >= count_) return 0;
    int b, s;
    locateIndex(i, &b, &s);
    Generic_Char_Big_Buffer_Block *block = blockAt(b);
    if (!block) return 0;
    char *copy = dup_text(str);
    if (str && !copy) return 0;
    std::free(block->slots[s]);
    block->slots[s] = copy;
    return 1;
}

// The block before last_, or null when last_ is the first.
static Generic_Char_Big_Buffer_Block *block_before(Generic_Char_Big_Buffer_Block *first,
                                                   Generic_Char_Big_Buffer_Block *last)
{
    if (first == last) return nullptr;
    Generic_Char_Big_Buffer_Block *b = first;
    while (b && b->next != last) b = b->next;
    return b;
}

int Generic_Char_Big_Buffer::removeLast()
{
    if (count_ == 0 || !last_) return 0;
    int s = (count_ - 1) % GENERIC_BIG_BUFFER_BLOCK_SIZE;
    std::free(last_->slots[s]);
    last_->slots[s] = nullptr;
    // Slot 0 was the last string left in the block, so the block goes too. With blocks of size S
    // and S + 1 strings, s is S % S = 0, the second block is freed, and the next add() sees a
    // count of S and makes a new one.
    if (s == 0) {
        Generic_Char_Big_Buffer_Block *prev = block_before(first_, last_);
        std::free(last_);
        last_ = prev;
        if (prev) prev->next = nullptr; else first_ = nullptr;
    }
    --count_;
    return 1;
}

// Drops the last block with whatever strings it holds, from one up to a full block. The blocks
// that remain are full, so the new count is their number times the block size.
void Generic_Char_Big_Buffer::removeLastBlock()
{
    if (!last_) return;
    for (char *s : last_->slots) std::free(s);
    Generic_Char_Big_Buffer_Block *prev = block_before(first_, last_);
    std::free(last_);
    last_ = prev;
    if (prev) prev->next = nullptr; else first_ = nullptr;
    int remaining = 0;
    for (Generic_Char_Big_Buffer_Block *b = first_; b; b = b->next) ++remaining;
    count_ = GENERIC_BIG_BUFFER_BLOCK_SIZE * remaining;
}

void Generic_Char_Big_Buffer::clear()
{
    while (last_) removeLastBlock();
    count_ = 0;
}

void Generic_Char_Big_Buffer::print() const
{
    if (count_ == 0) {
        std::printf("Generic_Char_Big_Buffer - EMPTY\n");
        return;
    }
    std::printf("Generic_Char_Big_Buffer = \n");
    for (int i = 0; i < count_; ++i) {
        int b, s;
        locateIndex(i, &b, &s);
        const char *str = get(i);
        std::printf("\t[%d][%d] = [%s]\n", b, s, str ? str : "");
    }
}

// Exchanges the strings between their slots and leaves the blocks in place. Flag 0 gives
// descending order and any other flag ascending, as in Generic_String_List::sort(). Pairs with a
// null entry are not compared.
void Generic_Char_Big_Buffer::sortByPrefix(int n, int flag)
{
    std::vector<char **> slots;
    slots.reserve(static_cast<size_t>(count_));
    int i = 0;
    for (Generic_Char_Big_Buffer_Block *b = first_; b && i < count_; b = b->next)
        for (int s = 0; s < GENERIC_BIG_BUFFER_BLOCK_SIZE && i < count_; ++s, ++i) slots.push_back(&b->slots[s]);
    for (size_t a = 0; a < slots.size(); ++a)
        for (size_t c = a + 1; c < slots.size(); ++c) {
            const char *x = *slots[a];
            const char *y = *slots[c];
            if (!x || !y) continue;
            // The prefix is n characters, cut to the shorter string.
            long len = n;
            long lx = static_cast<long>(std::strlen(x)), ly = static_cast<long>(std::strlen(y));
            if (lx < len) len = lx;
            if (ly < len) len = ly;
            // With n at 0 or below, or an empty string in the pair, there is nothing to compare
            // and the pair stays. "ab" and "abc" with n = 3 are compared over 2 characters and
            // count as equal.
            if (len <= 0) continue;
            int cmp = std::strncmp(x, y, static_cast<size_t>(len));
            if ((flag == 0 && cmp < 0) || (flag != 0 && cmp > 0)) std::swap(*slots[a], *slots[c]);
        }
}

// ---- Generic_String ----------------------------------------------------------------------------

Generic_String::Generic_String() : data_(nullptr), size_(0) {}

Generic_String::Generic_String(const char *text) : data_(nullptr), size_(0) { assign(text); }

// The members must be empty before the assignment, because operator= compares size_ and may free
// data_.
Generic_String::Generic_String(const Generic_String &other) : data_(nullptr), size_(0) { *this = other; }

Generic_String::~Generic_String() { clear(); }

int Generic_String::clear()
{
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
    return 0;
}

Generic_String &Generic_String::operator=(const Generic_String &other)
{
    if (this == &other) return *this;
    // size_ counts the terminator and is 0 when there is no buffer. Equal sizes reuse the buffer.
    // For different sizes the old text is freed first, so on failed memory the string ends up
    // empty, whereas assign() then keeps its old text.
    if (size_ != other.size_) {
        std::free(data_);
        data_ = nullptr;
        size_ = 0;
        if (other.size_ > 0) {
            data_ = static_cast<char *>(std::malloc(static_cast<size_t>(other.size_)));
            if (!data_) return *this;
            size_ = other.size_;
            data_[0] = '\0';
        }
    }
    if (other.data_ && data_) std::memcpy(data_, other.data_, static_cast<size_t>(other.size_));
    return *this;
}

void Generic_String::assign(const char *text)
{
    if (!text) { clear(); return; }
    int size = static_cast<int>(std::strlen(text)) + 1;
    // A text of the same length is written over the old one: "abc" has size 4, and assigning "xyz"
    // needs no new buffer.
    if (size != size_ || !data_) {
        char *buffer = static_cast<char *>(std::malloc(static_cast<size_t>(size)));
        if (!buffer) return;
        std::free(data_);
        data_ = buffer;
        size_ = size;
    }
    std::memcpy(data_, text, static_cast<size_t>(size));
}

void Generic_String::append(const char *text)
{
    if (!text) return;
    size_t old_len = data_ ? std::strlen(data_) : 0;
    size_t add = std::strlen(text);
    // size_ already includes a terminator, so one is added only when there is no buffer yet: "ab"
    // plus "cd" takes 3 + 2 = 5 bytes, an empty string plus "cd" takes 0 + 2 + 1 = 3.
    size_t size = static_cast<size_t>(size_) + add + (data_ ? 0 : 1);
    char *buffer = static_cast<char *>(std::malloc(size));
    if (!buffer) return;
    if (data_) std::memcpy(buffer, data_, old_len);
    std::memcpy(buffer + old_len, text, add + 1);
    // The old buffer goes only after both copies, so a string may be appended to itself.
    std::free(data_);
    data_ = buffer;
    size_ = static_cast<int>(size);
}

void Generic_String::append(int value)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", value);
    append(digits);
}

int Generic_String::format(const char *fmt, ...)
{
    if (!fmt) return clear();
    va_list args;
    va_start(args, fmt);
    // The first vsnprintf only measures and uses up its argument list, so the second pass, which
    // writes, needs a copy of its own.
    va_list again;
    va_copy(again, args);
    int len = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    if (len < 0) { va_end(again); return 0; }
    std::vector<char> text(static_cast<size_t>(len) + 1);
    std::vsnprintf(text.data(), text.size(), fmt, again);
    va_end(again);
    // The result is built in a separate buffer, so an argument may be this string's own text. When
    // measuring fails, the old text stays; the return value is 0 in both cases.
    assign(text.data());
    return 0;
}

// Tests for equality only and gives no order: 0 for the same text, 1 for different text, and -1
// when either side has no buffer, two empty strings included.
int Generic_String::compare(const Generic_String &other) const
{
    if (!data_ || !other.data_) return -1;
    return std::strcmp(data_, other.data_) == 0 ? 0 : 1;
}

void Generic_String::toLower()
{
    if (!data_) return;
    // tolower() is defined only for EOF and values that fit an unsigned char, so a negative char
    // must be cast first.
    for (int i = 0; i < size_ && data_[i]; ++i)
        data_[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(data_[i])));
}

// Keeps the first n characters, with n from 0 to the present length: "abcd" cut at 2 becomes "ab"
// with size 3, while 5 is refused with -1. A buffer of exact size is made because append() and
// operator= calculate from size_.
int Generic_String::truncate(int n)
{
    if (n < 0 || n >= size_ || !data_) return -1;
    char *buffer = static_cast<char *>(std::malloc(static_cast<size_t>(n) + 1));
    if (!buffer) return -1;
    std::memcpy(buffer, data_, static_cast<size_t>(n));
    buffer[n] = '\0';
    std::free(data_);
    data_ = buffer;
    size_ = n + 1;
    return 0;
}

// ---- heap-string functions -------------------------------------------------------------------

int str_append_alloc(char **str, const char *suffix)
{
    // An empty or null string on either side leaves *str as it is and returns 0, the same answer
    // as for failed memory. On success the old block is freed, so *str must come from malloc and
    // other pointers to it become invalid.
    if (!str || !*str || !**str || !suffix || !*suffix) return 0;
    size_t a = std::strlen(*str), b = std::strlen(suffix);
    char *buffer = static_cast<char *>(std::malloc(a + b + 5));
    if (!buffer) return 0;
    std::memcpy(buffer, *str, a);
    std::memcpy(buffer + a, suffix, b + 1);
    std::free(*str);
    *str = buffer;
    return 1;
}

void str_replace_char(char *str, char from, char to)
{
    if (!str) return;
    for (; *str; ++str)
        if (*str == from) *str = to;
}

char *str_dup_extra(const char *str, int extra)
{
    if (!str) return nullptr;
    size_t len = std::strlen(str);
    // A negative extra counts as none. The spare bytes lie behind the terminator and are not
    // initialised; they let the caller lengthen the text in place.
    size_t room = extra > 0 ? static_cast<size_t>(extra) : 0;
    char *copy = static_cast<char *>(std::malloc(len + room + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, str, len + 1);
    return copy;
}

char *str_to_backslash_path(const char *str)
{
    if (!str) return nullptr;
    size_t len = std::strlen(str);
    // Each character yields at most two, so twice the length plus the terminator is enough.
    char *out = static_cast<char *>(std::malloc(2 * len + 1));
    if (!out) return nullptr;
    char *w = out;
    for (size_t i = 0; i < len; ++i) {
        if (str[i] == '/') {
            *w++ = '\\';
        } else if (str[i] == '\\') {
            *w++ = '\\';
            // A slash becomes a single backslash, but a lone backslash is doubled. At the last
            // character this reads the terminator, so a lone backslash at the end is doubled too.
            if (str[i + 1] != '\\') *w++ = '\\';
        } else {
            *w++ = str[i];
        }
    }
    *w = '\0';
    return out;
}
