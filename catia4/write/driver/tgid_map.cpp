// The target id map. Entries keep the slot order in which entities arrived
// and a chain by gco id; the element records are chained by element number
// once at the end of the run. Entities usually arrive in gco-id order, which
// makes the walks from slot 0 quadratic, so an index by gco id gives the
// same stop entry in log time, and the sort orders records by number so that
// the chain order (equal numbers included) comes out as the walk would give.
#include "catia4/write/driver/tgid_map.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "catia4/write/catia_writer.h"
#include "runtime/options.h"

namespace {

Gco_id_index &gco_index() { return catia_write_state.tgid.index; }

// The element numbers of the sorted array, for searches that touch no record.
std::vector<int> &sorted_numbers() { return catia_write_state.tgid.sorted_numbers; }

bool map_on() { return translator_options.validate != 0; }

bool valid_slot(int tg_id)
{
    return tg_id >= 0 && tg_id < catia_tgid_map.n_entries && catia_tgid_map.entries[tg_id];
}

// Grows the entry array by 10 slots, each with a fresh entry.
bool grow_entries()
{
    Tgid_map &m = catia_tgid_map;
    bool creating = m.entries == nullptr;
    int n_new = m.n_alloc + 10;
    // The slots grow by 10; the array under them doubles, so that a run of
    // many entities does not copy it over and over.
    int &capacity = catia_write_state.tgid.capacity;
    if (creating) capacity = 0;
    Tgid_entry **grown = m.entries;
    if (tgid_map_fail_next_growth) {
        tgid_map_fail_next_growth = 0;
        grown = nullptr;
    } else if (n_new > capacity) {
        int wanted = std::max(n_new, 2 * capacity);
        grown = static_cast<Tgid_entry **>(realloc(m.entries, sizeof(Tgid_entry *) * size_t(wanted)));
        if (grown) capacity = wanted;
    }
    if (!grown) {
        printf(creating ? "Error in malloc of catia_tgid_map\n" : "Error in realloc of catia_tgid_map\n");
        return false;
    }
    m.entries = grown;
    for (int i = m.n_alloc; i < n_new; ++i) {
        Tgid_entry *e = static_cast<Tgid_entry *>(calloc(1, sizeof(Tgid_entry)));
        if (e) {
            e->index = i;
            e->gco_id = -1;
        } else {
            printf("Error in malloc of %d ith catia_tgid_map\n", i);
        }
        m.entries[i] = e;
    }
    m.n_alloc = n_new;
    return true;
}

int list_by_flag(int flag, int **out)
{
    const Tgid_map &m = catia_tgid_map;
    *out = nullptr;
    if (!m.sorted) return 0;
    int n = 0;
    for (int i = 0; i < m.n_sorted; ++i) n += m.sorted[i]->flag == flag;
    if (n == 0) return 0;
    int *list = static_cast<int *>(malloc(sizeof(int) * n));
    if (!list) return 0;
    int k = 0;
    for (int i = 0; i < m.n_sorted; ++i)
        if (m.sorted[i]->flag == flag) list[k++] = m.sorted[i]->jele;
    *out = list;
    return n;
}

}  // namespace

int tgid_entry_add_jele(Tgid_entry *entry, int jele)
{
    for (int i = 0; i < entry->n_elements; ++i) {
        if (entry->elements[i]->jele == jele) {
            ++entry->elements[i]->occurrences;
            return 0;
        }
    }
    if (entry->n_elements == entry->n_alloc) {
        int n_new = entry->n_alloc ? entry->n_alloc * 2 : 2;
        auto grown = static_cast<Tgid_element **>(realloc(entry->elements, sizeof(Tgid_element *) * n_new));
        if (!grown) return -1;
        entry->elements = grown;
        entry->n_alloc = n_new;
    }
    auto rec = static_cast<Tgid_element *>(calloc(1, sizeof(Tgid_element)));
    if (!rec) return -1;
    rec->jele = jele;
    rec->gco_id = entry->gco_id;
    rec->occurrences = 1;
    entry->elements[entry->n_elements++] = rec;
    return 0;
}

Tgid_element *tgid_map_find_element(int jele)
{
    const Tgid_map &m = catia_tgid_map;
    if (!m.sorted) return nullptr;
    const int position = tgid_map_search_jele(jele);
    if (position < 0 || position >= m.n_sorted) return nullptr;
    Tgid_element *r = m.sorted[position];
    return r->jele == jele ? r : nullptr;
}

void tgid_map_link_element(Tgid_element *below, Tgid_element *record)
{
    Tgid_map &m = catia_tgid_map;
    record->lower = below;
    record->higher = below ? below->higher : nullptr;
    if (below) below->higher = record;
    if (record->higher) record->higher->lower = record;
    if (!below || !m.head || record->jele < m.head->jele) m.head = record;
}

Tgid_entry *tgid_map_new_entry(int gco_id, int jele)
{
    Tgid_map &m = catia_tgid_map;
    if (m.n_entries >= m.n_alloc && !grow_entries()) return nullptr;
    Tgid_entry *e = m.entries[m.n_entries];
    if (!e) return nullptr;
    e->gco_id = gco_id;
    ++m.n_entries;
    gco_index().insert(gco_id, e);
    tgid_entry_add_jele(e, jele);
    return e;
}

Tgid_entry *tgid_map_find_entry(int gco_id)
{
    const Tgid_map &m = catia_tgid_map;
    if (m.n_entries == 0) return nullptr;
    const Gco_id_index &index = gco_index();
    // Above every entry (the usual arrival): the walk ends at the highest.
    if (index.empty()) return nullptr;
    if (index.highest()->gco_id < gco_id) return index.highest();
    Tgid_entry *at = index.at_or_above(gco_id);
    if (at->gco_id == gco_id) return at;
    // The walk from slot 0 stops on the near side of the wanted id.
    if (gco_id < m.entries[0]->gco_id) return at;
    return index.below(gco_id);
}

int tgid_map_add(int gco_id, int jele)
{
    if (!map_on()) return jele;
    Tgid_map &m = catia_tgid_map;
    if (m.n_entries == 0) {
        Tgid_entry *n = tgid_map_new_entry(gco_id, jele);
        return n ? n->index : -3;
    }
    Tgid_entry *e = tgid_map_find_entry(gco_id);
    if (e->gco_id == gco_id) {
        tgid_entry_add_jele(e, jele);
        return e->index;
    }
    Tgid_entry *n = tgid_map_new_entry(gco_id, jele);
    if (!n) return -3;
    if (e->gco_id > gco_id) {
        n->lower = e->lower;
        if (n->lower) n->lower->higher = n;
        n->higher = e;
        e->lower = n;
    } else {
        n->higher = e->higher;
        if (n->higher) n->higher->lower = n;
        n->lower = e;
        e->higher = n;
    }
    return n->index;
}

int tgid_map_get_jele(int tg_id)
{
    if (!map_on()) return tg_id;
    if (!valid_slot(tg_id)) return -1;
    const Tgid_entry *e = catia_tgid_map.entries[tg_id];
    if (e->n_elements == 0) {
        printf("Warn: NO JELE for %d %d\n", tg_id, catia_tgid_map.n_entries);
        return -1;
    }
    return e->elements[0]->jele;
}

int tgid_map_replace_jele(int gco_id, int old_jele, int new_jele)
{
    if (!map_on()) return old_jele;
    Tgid_entry *e = tgid_map_find_entry(gco_id);
    if (!e) return -1;
    if (e->gco_id == gco_id) {
        for (int i = 0; i < e->n_elements; ++i) {
            if (e->elements[i]->jele == old_jele) {
                e->elements[i]->jele = new_jele;
                break;
            }
        }
    }
    return e->index;
}

int tgid_map_get_nth_jele(int tg_id, int n)
{
    if (!map_on()) return -1;
    const Tgid_map &m = catia_tgid_map;
    if (m.n_entries == 0 || !valid_slot(tg_id)) {
        printf("Warn: NO JELE for %d %d\n", tg_id, m.n_entries);
        return -1;
    }
    const Tgid_entry *e = m.entries[tg_id];
    if (n < 0 || n >= e->n_elements) {
        printf("Warn: NO JELE for %d %d %d\n", tg_id, n, m.n_entries);
        return -1;
    }
    return e->elements[n]->jele;
}

int tgid_map_num_jele(int tg_id)
{
    if (!map_on()) {
        printf("Warn: n JELE %d %d\n", tg_id, catia_tgid_map.n_entries);
        return -1;
    }
    if (!valid_slot(tg_id)) return -1;
    int n = catia_tgid_map.entries[tg_id]->n_elements;
    return n > 0 ? n : -1;
}

int tgid_map_find_entry_index(int gco_id)
{
    if (!map_on()) return -1;
    const Tgid_entry *e = tgid_map_find_entry(gco_id);
    return e ? e->index : -1;
}

void tgid_map_sort_elements(void)
{
    if (!map_on()) return;
    Tgid_map &m = catia_tgid_map;
    free(m.sorted);
    m.sorted = nullptr;
    m.n_sorted = 0;
    m.head = nullptr;
    // Linking walks from the first record linked (start value s): a number
    // below s goes before the records of equal number, a number at or above
    // s goes just before the last of them, else it opens its own group. So
    // a run of equal numbers below s is in reverse arrival order, and one at
    // or above s in arrival order with its first arrival moved to the end.
    std::vector<Tgid_element *> order;
    for (int i = 0; i < m.n_entries; ++i) {
        const Tgid_entry *e = m.entries[i];
        if (!e) continue;
        order.insert(order.end(), e->elements, e->elements + e->n_elements);
    }
    const int total = int(order.size());
    std::stable_sort(order.begin(), order.end(),
                     [](const Tgid_element *a, const Tgid_element *b) { return a->jele < b->jele; });
    const int start = total ? m.entries[0]->elements[0]->jele : 0;
    for (int i = 0; i < total;) {
        int j = i + 1;
        while (j < total && order[size_t(j)]->jele == order[size_t(i)]->jele) ++j;
        if (j - i > 1) {
            if (order[size_t(i)]->jele < start) std::reverse(order.begin() + i, order.begin() + j);
            else std::rotate(order.begin() + i, order.begin() + i + 1, order.begin() + j);
        }
        i = j;
    }
    m.last_jele = -1;
    m.last_position = -1;
    if (total == 0) return;
    m.sorted = static_cast<Tgid_element **>(malloc(sizeof(Tgid_element *) * total));
    if (!m.sorted) return;
    Tgid_element *prev = nullptr;
    auto &numbers = sorted_numbers();
    numbers.clear();
    for (Tgid_element *r : order) {
        tgid_map_link_element(prev, r);
        m.sorted[m.n_sorted++] = r;
        numbers.push_back(r->jele);
        prev = r;
    }
}

int tgid_map_search_jele(int jele)
{
    Tgid_map &m = catia_tgid_map;
    if (!m.sorted) return 0;
    if (jele == m.last_jele) return m.last_position;
    const auto &numbers = sorted_numbers();
    if (int(numbers.size()) != m.n_sorted) return -1;
    int lo = int(std::lower_bound(numbers.begin(), numbers.end(), jele) - numbers.begin());
    if (lo >= m.n_sorted || numbers[size_t(lo)] != jele) return -1;
    m.last_jele = jele;
    m.last_position = lo;
    return lo;
}

int tgid_map_get_gco_id(int jele)
{
    if (!map_on()) return -1;
    const Tgid_element *r = tgid_map_find_element(jele);
    return r ? r->gco_id : -1;
}

int tgid_map_count_shared_jele(int jele)
{
    const Tgid_map &m = catia_tgid_map;
    if (!m.sorted) return 0;
    if (!tgid_map_find_element(jele)) return 0;
    const int p = tgid_map_search_jele(jele);
    int n = 0;
    while (p + 1 + n < m.n_sorted && m.sorted[p + 1 + n]->jele == jele) ++n;
    return n;
}

int tgid_map_jele_occurrences(int tg_id, int jele)
{
    if (!map_on() || !valid_slot(tg_id)) return -1;
    const Tgid_entry *e = catia_tgid_map.entries[tg_id];
    for (int i = 0; i < e->n_elements; ++i)
        if (e->elements[i]->jele == jele) return e->elements[i]->occurrences;
    return -1;
}

void tgid_map_flag_jele(int jele)
{
    Tgid_element *r = tgid_map_find_element(jele);
    if (r) r->flag = 1;
}

int tgid_map_get_jele_flag(int jele)
{
    const Tgid_element *r = tgid_map_find_element(jele);
    return r ? r->flag : 0;
}

int tgid_map_list_flagged_jele(int **out) { return list_by_flag(1, out); }
int tgid_map_list_unflagged_jele(int **out) { return list_by_flag(0, out); }

void tgid_map_free(void)
{
    Tgid_map &m = catia_tgid_map;
    for (int i = 0; i < m.n_alloc; ++i) {
        Tgid_entry *e = m.entries[i];
        if (!e) continue;
        for (int k = 0; k < e->n_elements; ++k) free(e->elements[k]);
        free(e->elements);
        free(e);
    }
    free(m.entries);
    free(m.sorted);
    m = Tgid_map{nullptr, 0, 0, nullptr, 0, nullptr, -1, -1};
    gco_index().clear();
    sorted_numbers().clear();
    tgid_map_fail_next_growth = 0;
}

void tgid_map_print_entries(void)
{
    const Tgid_map &m = catia_tgid_map;
    for (int i = 0; i < m.n_entries; ++i) {
        const Tgid_entry *e = m.entries[i];
        if (!e) {
            printf("%d NULL\n", i);
            continue;
        }
        printf("%d %d %d %d %d %d\n", i, e->index, e->gco_id, e->n_elements, e->lower ? e->lower->index : -1,
               e->higher ? e->higher->index : -1);
    }
}

void tgid_map_print_elements(void)
{
    int n = 0;
    for (const Tgid_element *r = catia_tgid_map.head; r; r = r->higher, ++n) printf("%d %d\n", r->jele, r->gco_id);
    printf("Total = %d\n", n);
}
