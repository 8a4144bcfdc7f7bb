// The run-wide map from GCO entities to the CATIA V4 elements written for
// them. With the validate option on, an entity's tg_id is the slot of its
// entry here; with it off, nothing is stored and tg_id is the element
// number itself, so every routine answers from its arguments.
#pragma once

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
extern Tgid_map catia_tgid_map;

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

// Test hook: when set, the next allocation of the entry array fails.
extern int tgid_map_fail_next_growth;
