// The faceted solid element: the facet buffer a GCO fsol is packed into,
// the domains, edge numbers and box that the solid's record encoders take
// from it, and the writer that runs those encoders in order.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "catia4/read/cat_model.h"
#include "catia4/read/cat_record_layout.h"
#include "catia4/write/catia_writer.h"
#include "catia4/write/records/elements/element_writers.h"
#include "catia4/write/records/elements/facet_buffer.h"
#include "catia4/write/records/encoders/element_records.h"
#include "catia4/write/records/encoders/encoder_support.h"
#include "catia4/write/records/model_records.h"
#include "catia4/write/write_options.h"
#include "gco/facetted.h"

namespace {

using cat_record::NO_FACET_COLOUR_BYTE;

// The index k counts 16-bit halves, as in facet_half, not bytes. Numbers above 32767 keep their
// bit pattern in the narrowing: 40000 is stored as -25536 and comes back as 40000 when the reader
// casts to uint16_t.
void set_half(uint8_t *buffer, long k, int value)
{
    const int16_t h = int16_t(value);
    memcpy(buffer + 2 * k, &h, 2);
}

// The packing steps of the facet buffer: a 16-bit value or a double in host
// order at the running byte offset, which they advance.
void append_int16(int value, uint8_t *buffer, long *offset)
{
    const int16_t h = int16_t(value);
    memcpy(buffer + *offset, &h, 2);
    *offset += 2;
}

void append_double(double value, uint8_t *buffer, long *offset)
{
    memcpy(buffer + *offset, &value, 8);
    *offset += 8;
}

// Open edges by point pair: the entries in the order of the open list
// (removal moves the last entry into the hole), each found through a hash
// of its key. Among entries of one key the one nearest the list's front is
// taken, as a search of the list from its start would take it.
struct Open_edges {
    // An entry sits in two structures at once: next links it into its hash chain, position is its
    // index in list. Both must be kept in step when entries come and go.
    struct Entry {
        uint32_t key;
        int edge, domain, next, position;
    };
    // Removed entries stay here unused, so an id remains a valid index for the life of the table.
    std::vector<Entry> entries;
    std::vector<int> list;      // entry ids in list order
    std::vector<int> buckets;   // first entry of each chain, -1 none
    uint32_t mask = 0;

    // slots must be an upper limit on the calls of add for the reserved room to suffice. The
    // bucket count is a power of two, so that mask can cut a hash to an index, and at least twice
    // slots to keep chains short: 24 slots give 64 buckets.
    explicit Open_edges(long slots)
    {
        size_t n = 16;
        while (n < size_t(2 * slots)) n *= 2;
        buckets.assign(n, -1);
        mask = uint32_t(n - 1);
        entries.reserve(size_t(slots));
        list.reserve(size_t(slots));
    }
    // The key has a direction: 1 to 2 gives 0x00010002, while 2 to 1 gives 0x00020001. Matching an
    // edge walked the other way therefore needs the points swapped by the caller.
    static uint32_t key_of(int from, int to) { return (uint32_t(uint16_t(from)) << 16) | uint16_t(to); }
    uint32_t bucket(uint32_t key) const { return (key * 0x9E3779B1u) >> 7 & mask; }

    // The whole chain is searched, because chain order says nothing about list order: add puts new
    // entries at the chain's head, and remove can move a late entry to the front of the list.
    // Gives -1 when the key is not open.
    int find(uint32_t key) const
    {
        int best = -1;
        for (int e = buckets[bucket(key)]; e >= 0; e = entries[size_t(e)].next)
            if (entries[size_t(e)].key == key && (best < 0 || entries[size_t(e)].position < entries[size_t(best)].position))
                best = e;
        return best;
    }
    void add(uint32_t key, int edge, int domain)
    {
        const int id = int(entries.size());
        const uint32_t b = bucket(key);
        entries.push_back({key, edge, domain, buckets[b], int(list.size())});
        buckets[b] = id;
        list.push_back(id);
    }
    // The id must still be open, since the walk along its chain ends only on finding it. Removing
    // entry 1 from the list 0 1 2 3 leaves 0 3 2; if the entry is itself the last, it is written
    // over itself and then popped.
    void remove(int id)
    {
        Entry &e = entries[size_t(id)];
        int *link = &buckets[bucket(e.key)];
        while (*link != id) link = &entries[size_t(*link)].next;
        *link = e.next;
        const int last = list.back();
        list[size_t(e.position)] = last;
        entries[size_t(last)].position = e.position;
        list.pop_back();
    }
};

}  // namespace

// Must agree byte for byte with what pack_facet_buffer writes, as that function checks no bounds.
// A cube with 8 points and 6 four-sided facets takes 8 + 192 bytes for counts and points, then 32
// + 16 per facet (5 halves rounded up to 2 words), 488 in all.
long facet_buffer_size(const Gco_fsol *fsol)
{
    long size = 8 + 24L * fsol->npts;
    for (int i = 0; i < fsol->nfac; ++i) {
        const Gco_fsol_facet &f = fsol->facets[i];
        long halves = 0;
        const int *loop = f.loops;
        for (int l = 0; l < std::abs(f.nloops); ++l) {
            halves += 1 + loop[0];
            loop += 1 + loop[0];
        }
        size += 32 + 8 * ((halves + 3) / 4);
    }
    return size;
}

// The buffer must hold facet_buffer_size(fsol) bytes. Besides filling it, this leaves one colour
// byte per facet in the writer's facet_colours when the colour option is on.
void pack_facet_buffer(const Gco_fsol *fsol, uint8_t *buffer)
{
    Catia_writer &w = catia_writer;
    const bool colours = catia_write_options.facet_colour != 0;
    if (colours && w.facet_colour_capacity < fsol->nfac) {
        auto *grown = static_cast<uint8_t *>(realloc(w.facet_colours, size_t(fsol->nfac > 0 ? fsol->nfac : 1)));
        if (grown) {
            w.facet_colours = grown;
            w.facet_colour_capacity = fsol->nfac;
        }
    }
    // If the array could not grow, the old one stays with its smaller capacity; the colour count
    // then becomes 0 and packing goes on without stored colours.
    const bool keep_colours = colours && w.facet_colour_capacity >= fsol->nfac;
    w.facet_colour_count = keep_colours ? fsol->nfac : 0;
    long at = 0;
    append_int16(fsol->npts, buffer, &at);
    append_int16(fsol->nfac, buffer, &at);
    append_int16(0, buffer, &at);
    append_int16(0, buffer, &at);
    for (int p = 0; p < fsol->npts; ++p)
        for (int c = 0; c < 3; ++c) append_double(fsol->points[p][c], buffer, &at);
    for (int i = 0; i < fsol->nfac; ++i) {
        const Gco_fsol_facet &f = fsol->facets[i];
        const uint8_t colour = f.colour == FACET_NO_COLOUR ? NO_FACET_COLOUR_BYTE : uint8_t(f.colour);
        if (keep_colours) w.facet_colours[i] = colour;
        // The solid keeps its own counts and indices: a second packing (the
        // solid written for a second detail, or again after a failure) must
        // give the same buffer.
        int count = f.nloops;
        // A negative loop count marks the first facet of a domain. The first facet gets it
        // whenever it has loops, a later one when it carries a colour of its own; counts already
        // negative stay so. A first facet with 2 loops is stored as -2, and readers take the
        // absolute value for the number of loops.
        if ((i == 0 && count > 0) || (i > 0 && colours && colour < NO_FACET_COLOUR_BYTE)) count = -std::abs(count);
        const long head = at;
        append_int16(count, buffer, &at);
        append_int16(1, buffer, &at);
        append_int16(0, buffer, &at);
        append_int16(0, buffer, &at);
        for (int c = 0; c < 3; ++c) append_double(f.normal[c], buffer, &at);
        const int *loop = f.loops;
        for (int l = 0; l < std::abs(f.nloops); ++l) {
            append_int16(loop[0], buffer, &at);
            // Point indices are 0-based in the solid and 1-based in the buffer.
            for (int p = 1; p <= loop[0]; ++p) append_int16(loop[p] + 1, buffer, &at);
            loop += 1 + loop[0];
        }
        while ((at - head) % 8) append_int16(0, buffer, &at);
    }
}

// Counts the facets with a negative loop count; a buffer that has none, such as one without
// facets, still counts as one domain.
void count_solid_domains(const uint8_t *buffer, int *count)
{
    int n = 0;
    walk_facets(buffer, [&](int, long, int loops, long) { n += loops < 0 ? 1 : 0; });
    *count = n > 0 ? n : 1;
}

// Replaces the point numbers in the loops by 1-based edge numbers, so it can run only once on a
// packed buffer, and whatever needs the points of a loop must come before it. The table has three
// ints per edge: from point, to point, and 1 if both uses lie in one domain. The caller frees it.
int number_facet_edges(uint8_t *buffer, int *edge_count, int **table)
{
    *edge_count = 0;
    *table = nullptr;
    long slots = 0;
    walk_facets(buffer, [&](int, long head, int, long end) { slots += end - head - FACET_HEAD_HALVES; });
    // Each loop half, counts included, is taken as a possible edge, which can only overestimate.
    // The cube's 30 halves give 90 ints, rounded up to 92. calloc leaves the third int of each
    // edge 0 until a second use in the same domain is met.
    const long room = (3 * slots + 3) / 4 * 4;
    int *edges = static_cast<int *>(calloc(size_t(room > 0 ? room : 4), sizeof(int)));
    if (!edges) return ENCODER_NO_MEMORY;
    Open_edges open(slots);
    int n = 0, domain = 0;
    walk_facets(buffer, [&](int, long head, int loops, long end) {
        const long first = head + FACET_HEAD_HALVES;
        if (loops < 0) ++domain;
        for (long at = first; at < end;) {
            const int points = uint16_t(facet_half(buffer, at));
            // Starting from the loop's last point makes the first slot stand for the closing edge.
            // It has to be read now, because that slot holds an edge number by the end of the
            // loop.
            int previous = uint16_t(facet_half(buffer, at + points));
            for (long s = at + 1; s <= at + points; ++s) {
                const int cur = uint16_t(facet_half(buffer, s));
                // A neighbouring facet runs along a shared edge in the opposite direction, hence
                // the swapped points. Loop 1 2 3 opens edges 1 (3-1), 2 (1-2) and 3 (2-3); a
                // following loop 1 3 4 opens 4 (4-1), finds edge 1 for 1-3 and opens 5 (3-4), so
                // its slots become 4 1 5.
                const int found = open.find(Open_edges::key_of(cur, previous));
                if (found >= 0) {
                    const Open_edges::Entry &e = open.entries[size_t(found)];
                    set_half(buffer, s, e.edge);
                    if (e.domain == domain) edges[3 * (e.edge - 1) + 2] = 1;
                    // An edge is closed by its second use; a third facet on the same two points
                    // starts a new edge number.
                    open.remove(found);
                } else {
                    ++n;
                    edges[3 * (n - 1)] = previous;
                    edges[3 * (n - 1) + 1] = cur;
                    open.add(Open_edges::key_of(previous, cur), n, domain);
                    set_half(buffer, s, n);
                }
                previous = cur;
            }
            at += 1 + points;
        }
    });
    *edge_count = n;
    *table = edges;
    return 0;
}

// The box is ordered low, high for x, then y, then z. Without points it is a small box around the
// origin.
void faceted_solid_box(const uint8_t *buffer, float box[6])
{
    const int npts = uint16_t(facet_half(buffer, 0));
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (int p = 0; p < npts; ++p) {
        double xyz[3];
        memcpy(xyz, buffer + 8 + 24 * size_t(p), sizeof xyz);
        for (int c = 0; c < 3; ++c) {
            lo[c] = p == 0 ? xyz[c] : std::min(lo[c], xyz[c]);
            hi[c] = p == 0 ? xyz[c] : std::max(hi[c], xyz[c]);
        }
    }
    const double u = catia_writer.unit_factor > 0 ? catia_writer.unit_factor : 1.0;
    // The margin is absolute for small coordinates and relative for large ones, where single
    // precision gets coarser. With a unit factor of 1, a low value of 5000 moves out by 0.005,
    // more than the fixed 0.001, to 4999.995.
    const double g = std::fabs(u - 25.4) <= 0.1 ? 4e-5 : 0.001 / u;
    for (int c = 0; c < 3; ++c) {
        set_native_single(&box[2 * c], lo[c] - std::max(g, 1e-6 * std::fabs(lo[c])));
        set_native_single(&box[2 * c + 1], hi[c] + std::max(g, 1e-6 * std::fabs(hi[c])));
    }
}

// Each step runs only while s is 0, so the first failing code reaches result and the frees at the
// end serve every path. The header pair is appended before the geometry pair, whose INDEX record
// needs the header position. The buffer stays with the caller.
void write_faceted_solid_element(uint8_t *buffer, int *data_position, int *result)
{
    *data_position = 0;
    int width = 0;
    char *identifier = nullptr;
    uint8_t *date = nullptr;
    double *block = nullptr;
    int date_words = 0, block_words = 0;
    uint8_t *data = nullptr, *index = nullptr;
    int size = 0, header = 0;
    int s = prepare_solid_element(&width, &identifier);
    if (s == 0) s = make_solid_date_block(buffer, &date, &date_words);
    if (s == 0) s = make_solid_geometry_block(buffer, &block, &block_words);
    if (s == 0) solid_block_to_big_endian(block, block_words);
    if (s == 0 && catia_writer.mvs) {
        solid_blocks_to_ibm(date, block, block_words);
        convert_ebcdic_ascii(identifier, width, 1);
    }
    if (s == 0) s = make_solid_header_data_record(width, identifier, date_words, date, &data, &size);
    if (s == 0) s = make_solid_header_index_record(size, &index, &header, data_position);
    if (s == 0) s = write_data_record(data_stream(), data, size);
    if (s == 0) s = write_index_record(index_stream(), index, 48);
    free(data);
    free(index);
    // The second pair may be skipped after a failure, and the frees below would then release the
    // header records twice if these pointers were not cleared.
    data = index = nullptr;
    if (s == 0) s = make_geometry_data_record(block_words, block, &data, &size);
    if (s == 0) s = make_solid_geometry_index_record(size, header, &index);
    if (s == 0) s = write_data_record(data_stream(), data, size);
    if (s == 0) s = write_index_record(index_stream(), index, 48);
    free(data);
    free(index);
    free(identifier);
    free(date);
    free(block);
    *result = s;
}
