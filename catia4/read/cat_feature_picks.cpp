// Pick records of feature primitives: the functional and trimming edges a
// fillet or chamfer carries among its links, the picks of its pick table
// (two faces meeting at an edge), and the face picks of drafts, shells,
// thickness and until features, each face reference resolved to face
// elements as it is read.
//
// Pick tables come from the file: entries are read only within their
// sub-record, link positions only within the primitive's link count, and a
// pick whose relimited edge cannot be read ends the table with what was
// made so far.
#include "catia4/read/cat_record_layout.h"
#include "catia4/read/cat_features.h"

#include <cstdlib>
#include <new>
#include <vector>

#include "catia4/read/cat_model.h"
#include "runtime/progress.h"

namespace {

// Shells keep their faces in a sub-record of this kind with its own layout; the other face
// features use PICK_TABLE_KIND.
constexpr int SHELL_TABLE_KIND = 14;
// This and the next two values are compared with byte 7 of a relimited edge's sub-record. The
// first two yield a pick, while END_OF_EDGES ends the scan over the primitive's links.
constexpr int FUNCTIONAL_EDGE = 250;
constexpr int TRIMMING_EDGE = 7;
constexpr int END_OF_EDGES = 251;
// Fillet and chamfer are accepted only by read_feature_edge_picks, the other four only by
// read_feature_face_picks.
constexpr int SUBTYPE_FILLET = 26, SUBTYPE_CHAMFER = 30, SUBTYPE_DRAFT = 28, SUBTYPE_SHELL = 32,
              SUBTYPE_UNTIL = 36, SUBTYPE_THICKNESS = 40;

using cat_record::be16;
using cat_record::be16_signed;

// Reads four bytes, high byte first, so p must have four readable bytes. The shifts are done
// unsigned because a high byte of 128 or more would not fit a signed int. Bytes 0, 0, 1, 2 give
// 258, and 255, 255, 255, 253 give -3, which is how a shell entry holds a negative link.
int be32(const unsigned char *p)
{
    return static_cast<int>((static_cast<unsigned>(p[0]) << 24) | (static_cast<unsigned>(p[1]) << 16) |
                            (static_cast<unsigned>(p[2]) << 8) | p[3]);
}

// Turns an index address into the entity number shown in messages, taking 8 bytes per entry and
// counting from 1: address 16 prints as 3.
int print_number(int index_address)
{
    return index_address / 8 + 1;
}


// Positions count from 1. A position outside the link count, or an index address that is not
// positive, gives -1, so positions taken from the file can be passed in unchecked.
int link_of(int index_address, int link)
{
    const int count = index_address > 0 ? get_index_link_count(index_address) : 0;
    if (link < 1 || link > count) return -1;
    return get_index_link_addr(index_address, link);
}

void list_face_set(const Pick_face_set &set, const char *indent)
{
    print_progress_debug("%stype %3d pos %3d prim %6d nface %3d", indent, set.type, set.number,
                         print_number(set.element), set.nfaces);
    for (int k = 0; k < set.nfaces; ++k) {
        // Starts a new output line before every tenth face, including the first.
        if (k % 10 == 0) print_progress_continue("\nDebug: Faces ");
        print_progress_continue("%6d ", set.faces[k]);
    }
    print_progress_continue("\n");
}

// Stores the type, number and element beside the resolved faces because same_set later compares
// these three, not the face lists. The set owns the faces array, which free_pick_face_set releases
// with free().
void resolve_set(Pick_face_set *set, int type, int number, int element, int *ier)
{
    set->type = type;
    set->number = number;
    set->element = element;
    set->faces = resolve_relimited_edge(type, number, element, &set->nfaces, ier);
    if (cat_debug_level == 22) list_face_set(*set, "");
}

Feature_pick *new_pick(int kind)
{
    // The nothrow form makes a failed allocation come back as null, which callers test for,
    // instead of as an exception.
    auto *pick = new (std::nothrow) Feature_pick;
    if (pick) pick->kind = kind;
    return pick;
}

// Moves the records into a plain array owned by the caller. No records gives null with a count of
// 0. If the array cannot be allocated, the records are freed here, since nobody else would hold
// them, and the result is again null and 0.
Feature_pick **as_array(std::vector<Feature_pick *> &records, int *count)
{
    *count = 0;
    if (records.empty()) return nullptr;
    // Must come from malloc because free_feature_picks releases the array with free().
    auto **out = static_cast<Feature_pick **>(std::malloc(records.size() * sizeof(Feature_pick *)));
    if (!out) {
        for (Feature_pick *p : records) free_feature_pick(p);
        records.clear();
        return nullptr;
    }
    for (size_t k = 0; k < records.size(); ++k) out[k] = records[k];
    *count = static_cast<int>(records.size());
    return out;
}

bool same_set(const Pick_face_set &a, int type, int number, int element)
{
    return a.type == type && a.number == number && a.element == element;
}

struct Face_ref {
    int type, number, element;
};

// A pick of the table that names the two faces of a functional or trimming
// edge adds nothing.
bool duplicates_edge(const std::vector<Feature_pick *> &edges, const Face_ref &a, const Face_ref &b)
{
    for (const Feature_pick *e : edges) {
        // The order of the two faces carries no meaning, so an edge between A and B also matches a
        // pick naming B and then A.
        const bool same = same_set(e->face1, a.type, a.number, a.element) &&
                          same_set(e->face2, b.type, b.number, b.element);
        const bool swapped = same_set(e->face1, b.type, b.number, b.element) &&
                             same_set(e->face2, a.type, a.number, a.element);
        if (same || swapped) return true;
    }
    return false;
}

}  // namespace

// ---- records ---------------------------------------------------------------------------------

void free_pick_face_set(Pick_face_set *set)
{
    // Clearing the pointer and count after the free leaves an empty set, so a second call on the
    // same set does no harm.
    if (!set) return;
    std::free(set->faces);
    set->faces = nullptr;
    set->nfaces = 0;
}

void free_feature_pick(Feature_pick *pick)
{
    if (!pick) return;
    free_pick_face_set(&pick->face1);
    free_pick_face_set(&pick->face2);
    // The face lists of the trims have to go before the array that holds them. Lists come from
    // malloc and the trims array from new[], so each needs its own form of release.
    for (int k = 0; k < pick->ntrims; ++k) free_pick_face_set(&pick->trims[k]);
    delete[] pick->trims;
    delete pick;
}

// Releases what the two read functions return: each pick first, then the array. Null entries are
// accepted because free_feature_pick ignores them.
void free_feature_picks(Feature_pick **picks, int n)
{
    if (!picks) return;
    for (int k = 0; k < n; ++k) free_feature_pick(picks[k]);
    std::free(picks);
}

// ---- functional and trimming edges --------------------------------------------------------------

Feature_pick *read_functional_edge(int single_auto_pick, int index_address, int *ier)
{
    // The subtype is read only for a positive address; otherwise -1 stands in and fails the test
    // below.
    const int type = relim_elem_type(index_address), subtype = index_address > 0 ? relim_elem_subtype(index_address) : -1;
    if (type != RELIM_EDGE || subtype != 0) {
        *ier = 1;
        print_progress_error("Error: Failed to get trimming edge from entity %6d type %6d %6d\n",
                             print_number(index_address), type, subtype);
        return nullptr;
    }
    const Feature_subrecord sub(index_address, RELIMITED_EDGE_KIND);
    // Eight bytes are the least that covers the item count at offset 2 and the kind at offset 7.
    if (!sub.p || sub.length < 8) {
        *ier = 2;
        print_progress_error("Error: Failed to get subrecord for trimming relimited edge %6d\n",
                             print_number(index_address));
        return nullptr;
    }
    const int kind = sub.p[7], items = be16(sub.p + 2);
    // Code 4 makes the link loop in read_feature_edge_picks stop, without an error message since
    // this is the normal end of the edges.
    if (kind == END_OF_EDGES) {
        *ier = 4;
        return nullptr;
    }
    if (kind != FUNCTIONAL_EDGE && kind != TRIMMING_EDGE) {
        *ier = 3;
        print_progress_error("Error: Unrecognised subrecord for trimming relimited edge %6d\n",
                             print_number(index_address));
        return nullptr;
    }
    // A functional edge counts with 7 to 11 items, or with exactly 6 when single_auto_pick is set.
    // Any other count is passed over with code 0, so the caller goes on to the next link.
    const bool functional_count = (items >= 7 && items <= 11) || (items == 6 && single_auto_pick);
    if (kind == FUNCTIONAL_EDGE && !functional_count) {
        print_progress_debug("<HERE>: FOUND EDGE %d\n", print_number(index_address));
        *ier = 0;
        return nullptr;
    }
    // The face blocks follow the items marked 1 and a further 16 bytes.
    size_t at = 8;
    // With two items marked 1, the position moves from 8 to 24, and the 16 bytes skipped
    // afterwards put the first face block at 40. Its type is then read at 44 and its number at 52.
    while (at + 8 <= static_cast<size_t>(sub.length) && be16(sub.p + at) == 1) {
        if (cat_debug_level == 22)
            print_progress_debug("Info: %6d %6d %6d %6d\n", be16(sub.p + at), be16(sub.p + at + 2),
                                 be16(sub.p + at + 4), be16(sub.p + at + 6));
        at += 8;
    }
    at += 16;
    std::vector<Face_ref> blocks;
    // A block is taken only if all its 16 bytes lie within the sub-record, so a partial block at
    // the end is ignored.
    for (; at + 16 <= static_cast<size_t>(sub.length); at += 16) {
        const int t = be32(sub.p + at + 4);
        if (cat_debug_level == 22) {
            print_progress_debug("Info:");
            for (int w = 0; w < 8; ++w) print_progress_continue(" %6d", be16(sub.p + at + 2 * w));
            print_progress_continue("\n");
        }
        // After the two faces, trims run while the high half of the type is 0.
        if (kind == TRIMMING_EDGE && blocks.size() >= 2 && (static_cast<unsigned>(t) >> 16) != 0) break;
        // The element stays 0 here because the block does not hold it; it is taken from the
        // primitive's links when the set is resolved.
        blocks.push_back({t, be32(sub.p + at + 12), 0});
    }
    // Six items get this far only with single_auto_pick set, and such an edge needs just one face
    // block.
    const bool one_face = kind == FUNCTIONAL_EDGE && items == 6;
    const size_t needed = one_face ? 1 : 2;
    if (blocks.size() < needed) {
        *ier = 3;
        print_progress_error("Error: Unrecognised subrecord for trimming relimited edge %6d\n",
                             print_number(index_address));
        return nullptr;
    }
    if (kind == FUNCTIONAL_EDGE) print_progress_debug("<HERE>: FOUND FUNCTIONAL EDGE %d\n", print_number(index_address));
    Feature_pick *pick = new_pick(2);
    if (!pick) {
        *ier = 2;
        return nullptr;
    }
    if (one_face) {
        // The single face goes into face2, and face1 is left as an empty set with no array to
        // free.
        pick->face1 = Pick_face_set{0, 0, 0, 0, nullptr};
        resolve_set(&pick->face2, blocks[0].type, blocks[0].number, link_of(index_address, 2), ier);
        return pick;
    }
    // Blocks and links run in step: block 0 pairs with link 2, block 1 with link 3 and the trims
    // with link 4 onwards. Five blocks therefore give two faces and three trims at links 4, 5 and
    // 6.
    resolve_set(&pick->face1, blocks[0].type, blocks[0].number, link_of(index_address, 2), ier);
    resolve_set(&pick->face2, blocks[1].type, blocks[1].number, link_of(index_address, 3), ier);
    if (kind != TRIMMING_EDGE || blocks.size() == 2) return pick;
    const size_t ntrims = blocks.size() - 2;
    pick->trims = new (std::nothrow) Pick_face_set[ntrims];
    if (!pick->trims) return pick;
    // The count is set only once the array exists, because free_feature_pick uses it to walk the
    // trims.
    pick->ntrims = static_cast<int>(ntrims);
    for (size_t k = 0; k < ntrims; ++k) {
        if (cat_debug_level == 22) print_progress_debug("%26s", "");
        resolve_set(&pick->trims[k], blocks[2 + k].type, blocks[2 + k].number,
                    link_of(index_address, 4 + static_cast<int>(k)), ier);
    }
    return pick;
}

// ---- edge picks ------------------------------------------------------------------------------

Feature_pick **read_feature_edge_picks(int primitive, int single_auto_pick, int *count, int *ier)
{
    *count = 0;
    const int index = relim_index_address(primitive);
    const int type = relim_elem_type(index), subtype = index > 0 ? relim_elem_subtype(index) : -1;
    if (type != RELIM_PRIMITIVE || (subtype != SUBTYPE_FILLET && subtype != SUBTYPE_CHAMFER)) {
        *ier = 1;
        print_progress_error("ERROR  : Failed to get primitive edges for entity %6d type %6d %6d\n", primitive,
                             type, subtype);
        return nullptr;
    }
    const Feature_subrecord table(index, PICK_TABLE_KIND);
    if (!table.p || table.length < 8) {
        *ier = 2;
        print_progress_error("ERROR  : Failed to get subrecord for primitive %6d\n", primitive);
        return nullptr;
    }
    const int links = get_index_link_count(index);
    std::vector<Feature_pick *> records;
    records.reserve(links > 0 ? static_cast<size_t>(links) : 0);
    *ier = 0;
    // The edges are taken from the front of the link list, and the first nonzero code ends the
    // scan. That code is cleared after the loop, so reaching the end of the edges is not reported
    // as a failure.
    for (int l = 1; l <= links && *ier == 0; ++l) {
        if (cat_debug_level == 22) print_progress_debug("Debug: xtra %6d %6d ", l, print_number(index));
        Feature_pick *edge = read_functional_edge(single_auto_pick, link_of(index, l), ier);
        if (edge) records.push_back(edge);
    }
    *ier = 0;
    const size_t nedges = records.size();
    // Once functional or trimming edges were found, they hold kind 2 and the table's own kind 2
    // picks are stored as kind 3. Without such edges, kind 2 is kept.
    const int primary = nedges > 0 ? 3 : 2;
    const int highest = be16(table.p + 4), entries = be16(table.p + 6);
    if (entries % 2 != 0) print_progress_warn("WARNING: Check sr 224 %6d type %6d %6d\n", primitive, type, subtype);
    // The table counts single faces of 6 bytes each, and a pick takes two of them, or 12 bytes. An
    // odd one left over is dropped.
    int picks = entries / 2;
    // Limits the count to what fits after the 24 byte header. A length of 60 holds (60 - 24) / 12
    // = 3 picks, even if the header claims more.
    if (picks > (table.length - 24) / 12) picks = table.length > 24 ? (table.length - 24) / 12 : 0;
    bool gap = false;
    // A copy taken before the table is read, so table picks are compared with the edges only and
    // not with each other.
    const std::vector<Feature_pick *> edges(records.begin(), records.end());
    for (int i = 0; i < picks; ++i) {
        const unsigned char *p = table.p + 24 + 12 * i;
        const int kind = be16(p), number = be16(p + 2);
        // From the third pick on, a number more than one above that of the pick before it sets the
        // flag for the rest of the table. Numbers 1, 2, 5 set it at 5. After that, picks matching
        // an edge are no longer dropped. The comparison uses the raw table, so a skipped pick
        // still counts as the one before.
        if (i >= 2 && !gap && number > be16(p - 12 + 2) + 1) gap = true;
        if (number > highest || (kind != 2 && kind != 3)) {
            if (number > highest && cat_debug_level > 21) print_progress_warn("WARNING: Exceeded pick num\n");
            continue;
        }
        if (cat_debug_level > 21) {
            if (be16(p + 6) != kind) print_progress_warn("WARNING: Non matching pick type\n");
            if (be16(p + 8) != number) print_progress_warn("WARNING: Non matching pick num\n");
        }
        Face_ref refs[2]{};
        int code = 0;
        // Each half holds kind, number and link, so the two links sit at offsets 4 and 10. The
        // second is not read if the first fails.
        for (int s = 0; s < 2 && code == 0; ++s)
            code = read_relimited_edge(link_of(index, be16_signed(p + 4 + 6 * s)), &refs[s].type, &refs[s].number,
                                       &refs[s].element);
        if (code != 0) {
            *ier = code;
            break;
        }
        // Checked before a pick is allocated or its faces resolved, so a dropped duplicate leaves
        // nothing to free. Kind 3 picks are kept even when they match an edge.
        if (!gap && kind != 3 && duplicates_edge(edges, refs[0], refs[1])) continue;
        Feature_pick *pick = new_pick(kind == 3 ? 3 : primary);
        if (!pick) {
            *ier = 2;
            print_progress_error("ERROR  : Failed to malloc memory for primitive %6d\n", primitive);
            break;
        }
        if (cat_debug_level == 22) print_progress_debug("Debug: xtra %6d %6d ", i, print_number(index));
        resolve_set(&pick->face1, refs[0].type, refs[0].number, refs[0].element, ier);
        resolve_set(&pick->face2, refs[1].type, refs[1].number, refs[1].element, ier);
        records.push_back(pick);
    }
    // Edges come first in the result, followed by the table picks in file order. The caller
    // releases them with free_feature_picks.
    return as_array(records, count);
}

// ---- face picks ------------------------------------------------------------------------------

Feature_pick **read_feature_face_picks(int primitive, int *count, int *ier)
{
    *count = 0;
    const int index = relim_index_address(primitive);
    const int type = relim_elem_type(index), subtype = index > 0 ? relim_elem_subtype(index) : -1;
    if (type != RELIM_PRIMITIVE || (subtype != SUBTYPE_DRAFT && subtype != SUBTYPE_SHELL &&
                                    subtype != SUBTYPE_UNTIL && subtype != SUBTYPE_THICKNESS)) {
        *ier = 1;
        print_progress_error("ERROR  : Failed to get primitive faces for entity %6d type %6d %6d\n", primitive,
                             type, subtype);
        return nullptr;
    }
    const bool shell = subtype == SUBTYPE_SHELL;
    const Feature_subrecord table(index, shell ? SHELL_TABLE_KIND : PICK_TABLE_KIND);
    // A shell table needs 44 bytes because its 16-bit count sits at offset 42; the other layout
    // needs 8 to reach the count at offset 6.
    if (!table.p || table.length < (shell ? 44 : 8)) {
        *ier = 2;
        print_progress_error("ERROR  : Failed to get subrecord for primitive %6d\n", primitive);
        return nullptr;
    }
    // Common form of both table layouts, so that the loop below handles them alike.
    struct Entry {
        int kind, number, link;
    };
    std::vector<Entry> entries;
    int highest = 0;
    if (shell) {
        const int n = be16(table.p + 42);
        highest = n;
        // Shell entries are bare 4 byte links from offset 48, so kind 2 and a running number are
        // filled in. The numbers stay below n and therefore pass the later check against highest.
        // A length of 60 admits at most three entries.
        for (int k = 0; k < n && 48 + 4 * static_cast<size_t>(k) + 4 <= static_cast<size_t>(table.length); ++k)
            entries.push_back({2, k, be32(table.p + 48 + 4 * k)});
    } else {
        highest = be16(table.p + 4);
        const int n = be16(table.p + 6);
        // Here each entry is one face of 6 bytes, not a pair as in the edge table, and the link is
        // signed because negative values have their own meaning below.
        for (int k = 0; k < n && 24 + 6 * static_cast<size_t>(k) + 6 <= static_cast<size_t>(table.length); ++k) {
            const unsigned char *p = table.p + 24 + 6 * k;
            entries.push_back({be16(p), be16(p + 2), be16_signed(p + 4)});
        }
    }
    const int links = get_index_link_count(index);
    std::vector<Feature_pick *> records;
    records.reserve(links > 0 ? static_cast<size_t>(links) : 0);
    for (size_t k = 0; k < entries.size(); ++k) {
        const Entry &e = entries[k];
        if (e.number > highest) {
            if (cat_debug_level > 21) print_progress_warn("WARNING: Exceeded pick num\n");
            continue;
        }
        // Kinds 2 and 3 serve drafts, shells and thickness, kind 4 only until features, and kind
        // 10 only thickness.
        const bool used = ((e.kind == 2 || e.kind == 3) && subtype != SUBTYPE_UNTIL) ||
                          (e.kind == 4 && subtype == SUBTYPE_UNTIL) ||
                          (e.kind == 10 && subtype == SUBTYPE_THICKNESS);
        // A link value of 0 names no link: position 0 does not exist.
        if (!used || e.link == 0) continue;
        Feature_pick *pick = nullptr;
        // A positive link leads to a relimited edge, whose type, number and element are resolved
        // to faces. Only face1 is filled, as these picks name one face.
        if (e.link > 0) {
            int t = 0, n = 0, referenced = 0;
            const int code = read_relimited_edge(link_of(index, e.link), &t, &n, &referenced);
            if (code != 0) {
                *ier = code;
                break;
            }
            if (cat_debug_level > 21 && e.kind != 2 && e.kind != 3) print_progress_warn("WARNING: Unknown pick type\n");
            pick = new_pick(e.kind);
            if (!pick) break;
            if (cat_debug_level == 22) print_progress_debug("Debug: xtra %6d %6d ", static_cast<int>(k), print_number(index));
            resolve_set(&pick->face1, t, n, referenced, ier);
        } else {
            // The element at link -2 x value is the picked face itself.
            pick = new_pick(e.kind);
            if (!pick) break;
            // A link of -3 gives position 6. The position is still checked by link_of against the
            // link count.
            const int position = -2 * e.link;
            const int face = relim_elem_number(link_of(index, position));
            // Built directly, without resolve_set: the number holds the link position and the
            // element is the primitive's own index address.
            pick->face1 = Pick_face_set{10, position, index, 0, nullptr};
            // Without a positive face number the pick is still added, with an empty face list, so
            // readers of the result must check nfaces.
            if (face > 0) {
                // A list of one face, from malloc because free_pick_face_set releases it with
                // free().
                pick->face1.faces = static_cast<int *>(std::malloc(sizeof(int)));
                if (pick->face1.faces) {
                    pick->face1.faces[0] = face;
                    pick->face1.nfaces = 1;
                }
            }
        }
        records.push_back(pick);
    }
    // After a break the picks made so far are still returned, so a caller may get both a nonzero
    // code and records to free.
    return as_array(records, count);
}
