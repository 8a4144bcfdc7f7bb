// The run-wide map from GCO entities to the CATIA V4 elements written for
// them. With the validate option on, an entity's tg_id is the slot of its
// entry here; with it off, nothing is stored and tg_id is the element
// number itself, so every routine answers from its arguments.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

struct Tgid_element {
    int jele;           // element number; -9999 holds a place taken over later
    int gco_id;
    int occurrences;
    int flag;
    Tgid_element *lower;    // sorted chain, empty until tgid_map_sort_elements
    Tgid_element *higher;
};

struct Tgid_entry {
    int index;          // slot, fixed at creation
    int gco_id;         // -1 in a fresh slot
    int n_elements;
    int n_alloc;
    Tgid_element **elements;   // in the order first recorded
    Tgid_entry *lower;  // neighbours by gco id
    Tgid_entry *higher;
};

struct Tgid_map {
    Tgid_entry **entries;
    int n_entries;
    int n_alloc;
    Tgid_element **sorted;
    int n_sorted;
    Tgid_element *head;
    int last_jele;       // lookup memory of tgid_map_search_jele
    int last_position;
};

int tgid_map_add(int gco_id, int jele);
int tgid_map_get_jele(int tg_id);
int tgid_map_replace_jele(int gco_id, int old_jele, int new_jele);
int tgid_map_get_nth_jele(int tg_id, int n);
int tgid_map_num_jele(int tg_id);
int tgid_map_find_entry_index(int gco_id);
void tgid_map_sort_elements(void);
int tgid_map_get_gco_id(int jele);

int tgid_map_search_jele(int jele);
int tgid_map_count_shared_jele(int jele);
int tgid_map_jele_occurrences(int tg_id, int jele);
void tgid_map_flag_jele(int jele);
int tgid_map_get_jele_flag(int jele);
int tgid_map_list_flagged_jele(int **out);
int tgid_map_list_unflagged_jele(int **out);
void tgid_map_free(void);
void tgid_map_print_entries(void);
void tgid_map_print_elements(void);

// Internal steps, exposed for the tests.
Tgid_entry *tgid_map_new_entry(int gco_id, int jele);
int tgid_entry_add_jele(Tgid_entry *entry, int jele);
Tgid_entry *tgid_map_find_entry(int gco_id);
// The first record of the sorted array with that number, or null (also
// before the sort).
Tgid_element *tgid_map_find_element(int jele);
// Links record into the sorted chain directly above below (null: record
// starts the chain); the head is the lowest record linked.
void tgid_map_link_element(Tgid_element *below, Tgid_element *record);

// Entries by gco id. Ids of a block are small and dense: they sit in a table
// indexed by the id, with two levels of bits for the nearest present id on
// either side, so that a search costs the same at any map size and in any
// arrival order. Other ids (negative or very large) go to an ordered map.
class Gco_id_index {
public:
    void clear()
    {
        slots_.clear();
        bits_.clear();
        summary_.clear();
        sparse_.clear();
        highest_ = nullptr;
    }
    bool empty() const { return highest_ == nullptr; }
    Tgid_entry *highest() const { return highest_; }
    void insert(int id, Tgid_entry *e)
    {
        if (id >= 0 && id < DENSE_LIMIT) {
            const size_t i = size_t(id);
            if (i >= slots_.size()) {
                const size_t n = std::max(i + 1, 2 * slots_.size());
                slots_.resize(n, nullptr);
                bits_.resize((n + 63) / 64, 0);
                summary_.resize((bits_.size() + 63) / 64, 0);
            }
            slots_[i] = e;
            bits_[i / 64] |= uint64_t(1) << (i % 64);
            summary_[i / 4096] |= uint64_t(1) << ((i / 64) % 64);
        } else {
            sparse_[id] = e;
        }
        if (!highest_ || highest_->gco_id <= id) highest_ = e;
    }
    // The entry of the smallest id >= id, or null.
    Tgid_entry *at_or_above(int id) const
    {
        Tgid_entry *dense = id < DENSE_LIMIT ? dense_at_or_above(id < 0 ? 0 : size_t(id)) : nullptr;
        auto it = sparse_.lower_bound(id);
        Tgid_entry *other = it == sparse_.end() ? nullptr : it->second;
        if (!dense) return other;
        if (!other) return dense;
        return other->gco_id < dense->gco_id ? other : dense;
    }
    // The entry of the largest id < id, or null.
    Tgid_entry *below(int id) const
    {
        Tgid_entry *dense = id > 0 && !slots_.empty()
                                ? dense_at_or_below(std::min(size_t(id) - 1, slots_.size() - 1))
                                : nullptr;
        auto it = sparse_.lower_bound(id);
        Tgid_entry *other = it == sparse_.begin() ? nullptr : std::prev(it)->second;
        if (!dense) return other;
        if (!other) return dense;
        return other->gco_id > dense->gco_id ? other : dense;
    }

private:
    static constexpr int DENSE_LIMIT = 1 << 26;

    Tgid_entry *dense_at_or_above(size_t i) const
    {
        if (i >= slots_.size()) return nullptr;
        size_t w = i / 64;
        uint64_t word = bits_[w] & (~uint64_t(0) << (i % 64));
        if (!word) {
            // The next non-empty word after w, by the summary.
            const size_t next = w + 1;
            size_t s = next / 64;
            if (s >= summary_.size()) return nullptr;
            uint64_t sum = summary_[s] & (~uint64_t(0) << (next % 64));
            while (!sum) {
                if (++s >= summary_.size()) return nullptr;
                sum = summary_[s];
            }
            w = s * 64 + size_t(__builtin_ctzll(sum));
            word = bits_[w];
        }
        return slots_[w * 64 + size_t(__builtin_ctzll(word))];
    }
    Tgid_entry *dense_at_or_below(size_t i) const
    {
        size_t w = i / 64;
        const unsigned shift = unsigned(63 - i % 64);
        uint64_t word = bits_[w] & (~uint64_t(0) >> shift);
        if (!word) {
            if (w == 0) return nullptr;
            size_t s = (w - 1) / 64;
            const unsigned top = unsigned(63 - (w - 1) % 64);
            uint64_t sum = summary_[s] & (~uint64_t(0) >> top);
            while (!sum) {
                if (s == 0) return nullptr;
                sum = summary_[--s];
            }
            w = s * 64 + size_t(63 - __builtin_clzll(sum));
            word = bits_[w];
        }
        return slots_[w * 64 + size_t(63 - __builtin_clzll(word))];
    }

    std::vector<Tgid_entry *> slots_;
    std::vector<uint64_t> bits_;     // bit i: an entry for id i
    std::vector<uint64_t> summary_;  // bit w: word w of bits_ holds one
    std::map<int, Tgid_entry *> sparse_;
    Tgid_entry *highest_ = nullptr;
};
