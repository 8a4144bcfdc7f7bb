// Small containers for the runtime utilities: lists of names, paths, command
// words and entity ids. Each class owns the strings it stores (heap copies
// made on insertion, freed on removal and destruction); none has a base class
// or virtual operations. Lookups are linear scans: these are meant for the
// short lists of one run, not for per-entity work in hot loops. Print
// operations and allocation-failure messages go to the standard output, not
// to the progress file, because the lists are also used before it is open.
#pragma once

// ---- linked list of owned strings (insertion order, duplicates allowed) ----------
struct Generic_String_Node {
    char *str;
    Generic_String_Node *next;
};

class Generic_String_List {
public:
    Generic_String_List();
    // Splits text into words: maximal runs of bytes 33..126; every other
    // byte separates. A null or empty text gives an empty list.
    explicit Generic_String_List(const char *text);
    ~Generic_String_List();
    Generic_String_List(const Generic_String_List &) = delete;
    Generic_String_List &operator=(const Generic_String_List &) = delete;

    int add(const char *str);        // 1, or 0 when an allocation fails
    int addFront(const char *str);   // 1, or 0
    char *get(int i) const;          // null when i is out of range
    int set(int i, const char *str); // 1, or 0 when i is out of range or the copy fails
    int find(const char *str) const; // index of the first equal string, -1 when none
    int count() const { return count_; }
    // The first node, so that a caller can take the nodes before release().
    Generic_String_Node *first() const { return head_; }
    void clear();
    int removeFirst();
    int removeLast();
    // Forgets the nodes without freeing them (whoever holds them owns them).
    int release();
    // Joined texts. Each join keeps its result in a buffer of its own, shared
    // by all lists, that the next call of the same join (or the start of the
    // next run) frees: a result stays valid until then. Null for an empty
    // list.
    char *join(const char *sep);
    char *joinQuoted(const char *sep);
    char *joinQuotingSpaces(const char *sep);
    void print() const;
    // Exchange sorts: flag 0 descending, any other flag ascending (byte-wise).
    void sort(int flag);
    // By atoi value: flag non-zero descending, flag 0 ascending.
    void sortNumeric(int flag);

private:
    Generic_String_Node *nodeAt(int i) const;
    int count_;
    Generic_String_Node *head_;
    Generic_String_Node *tail_;
};

// ---- set of unique strings kept in chunks of 20 -------------------------------------
constexpr int GENERIC_CHAR_CHUNK_SIZE = 20;

struct Generic_Char_List_Chunk {
    char *slots[GENERIC_CHAR_CHUNK_SIZE]; // null = free slot
    Generic_Char_List_Chunk *next;
    int full;
};

class Generic_Char_List {
public:
    Generic_Char_List();
    ~Generic_Char_List();
    Generic_Char_List(const Generic_Char_List &) = delete;
    Generic_Char_List &operator=(const Generic_Char_List &) = delete;

    // 1 when added; 0 for a null string, one already held or a failed copy.
    int addTo(const char *str);
    int contains(const char *str) const;
    // The n-th held string counting occupied slots only, null when n >= count.
    char *get(int n) const;
    // Slot position (20 x chunk + slot, free slots counted), -1 when absent,
    // 0 for a null argument.
    int indexOf(const char *str) const;
    int remove(const char *str);
    int clear();
    void print() const;
    int count() const { return count_; }

private:
    void freeChunks();
    int count_;
    Generic_Char_List_Chunk *first_;
};

// ---- set of unique unsigned numbers in blocks of 1000 -------------------------------
constexpr int GENERIC_UINT_BLOCK_SIZE = 1000;

struct Generic_UInt_List_Block {
    unsigned int values[GENERIC_UINT_BLOCK_SIZE];
    Generic_UInt_List_Block *next;
    int used;
};

class Generic_UInt_List {
public:
    Generic_UInt_List();
    ~Generic_UInt_List();
    Generic_UInt_List(const Generic_UInt_List &) = delete;
    Generic_UInt_List &operator=(const Generic_UInt_List &) = delete;

    // 1 when added, 0 when held already (or storage is exhausted). A non-zero
    // flag stores a value that the count already includes.
    int addTo(unsigned int value, int flag = 0);
    int contains(unsigned int value) const;
    unsigned int get(int i) const;     // 0 when i is out of range
    int indexOf(unsigned int value) const;
    int remove(unsigned int value);
    // flag non-zero: widen max and min by value; flag 0: recompute both.
    void updateMinMax(unsigned int value, int flag);
    void findTail();
    int count() const { return count_; }
    unsigned int max() const { return max_; }
    unsigned int min() const { return min_; }
    int blocks() const { return blocks_; }
    void print() const;

private:
    unsigned int max_;
    unsigned int min_;
    int blocks_;
    int count_;
    Generic_UInt_List_Block *head_;
    Generic_UInt_List_Block *tail_;
};

// ---- indexed buffer of owned strings in blocks of 1000 -------------------------------
constexpr int GENERIC_BIG_BUFFER_BLOCK_SIZE = 1000;

struct Generic_Char_Big_Buffer_Block {
    char *slots[GENERIC_BIG_BUFFER_BLOCK_SIZE];
    Generic_Char_Big_Buffer_Block *next;
};

class Generic_Char_Big_Buffer {
public:
    Generic_Char_Big_Buffer();
    ~Generic_Char_Big_Buffer();
    Generic_Char_Big_Buffer(const Generic_Char_Big_Buffer &) = delete;
    Generic_Char_Big_Buffer &operator=(const Generic_Char_Big_Buffer &) = delete;

    int add(const char *str);         // 1; 0 for a null string or exhausted storage
    char *get(int i) const;           // null when i is out of range
    int set(int i, const char *str);  // 1; 0 when i is out of range
    int removeLast();                 // 1; 0 when empty
    void removeLastBlock();
    void clear();
    void reset() { clear(); }
    int count() const { return count_; }
    void print() const;
    // Exchange sort over leading characters: flag 0 descending, else ascending.
    void sortByPrefix(int n, int flag);
    // Block and slot of element i (0 and 0 for index 0).
    static void locateIndex(int i, int *block, int *slot);

private:
    Generic_Char_Big_Buffer_Block *blockAt(int b) const;
    int count_;
    Generic_Char_Big_Buffer_Block *first_;
    Generic_Char_Big_Buffer_Block *last_;
};

// ---- an owned string ---------------------------------------------------------------
class Generic_String {
public:
    Generic_String();
    explicit Generic_String(const char *text);
    Generic_String(const Generic_String &other);
    ~Generic_String();
    Generic_String &operator=(const Generic_String &other);

    int clear();
    void assign(const char *text);
    void append(const char *text);
    void append(int value);
    // printf-formatted text of any length; a null fmt clears. 0.
    int format(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    // -1 when either has no buffer, 0 when equal, 1 otherwise.
    int compare(const Generic_String &other) const;
    char *text() const { return data_; }
    int length() const { return data_ ? size_ - 1 : 0; }
    int isEmpty() const { return size_ == 0; }
    void toLower();
    // Keeps the first n characters; -1 when n is not below the size.
    int truncate(int n);

private:
    char *data_;
    int size_; // bytes of the buffer including the NUL; 0 without a buffer
};

// ---- heap-string functions -----------------------------------------------------------
// Replaces *str by a new heap string holding it followed by suffix, when both
// exist and are not empty; 1, else 0 and no change.
int str_append_alloc(char **str, const char *suffix);
void str_replace_char(char *str, char from, char to);
// Heap copy with room for extra more characters; null for null.
char *str_dup_extra(const char *str, int extra);
// New string: slashes become backslashes, and a backslash not followed by
// another backslash is written twice. Null for null.
char *str_to_backslash_path(const char *str);
