// Faceted solids: the description block of an fsol element (its packed
// points, faces, facets and edge table copied into the data array, with the
// per-facet colours gathered on the side), the rewriting of the
// edge-referenced facet loops into vertex loops, and the decoding of the
// vertex-loop form into a GCO fsol.
//
// Every count in a packed solid (points, faces, facets, loops, edges, edge
// and vertex numbers) comes from the file: each is checked against the
// sub-record or the array before it is used, and the working lists grow to
// what a facet really needs.
#include "catia4/read/cat_elements.h"
#include "catia4/read/cat_read_state.h"
#include "catia4/read/cat_record_layout.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "catia4/read/cat_model.h"
#include "runtime/options.h"
#include "runtime/progress.h"

Fsol_facet_colours &fsol_facet_colours = cat_read_state.looks.fsol_facet_colours;

namespace {

constexpr int CONTINUES_FACE = 0x2000000;
using cat_record::NO_FACET_COLOUR_BYTE;
constexpr unsigned FACE_COLOUR_GIVEN = 0x8000;

// ---- the packed solid in the DATA block -----------------------------------------------------

struct Last_subrecord {
    int kind;
    Cat_desc_head head;
    bool found;
};

int visit_last(const Cat_desc_head *head, void *context)
{
    auto *last = static_cast<Last_subrecord *>(context);
    if (head->kind == last->kind) {
        last->head = *head;
        last->found = true;
    }
    return 0;
}

// The copy of a packed solid: source and output positions in double words.
struct Fsol_copy {
    int data;        // byte address of the sub-record's first data double
    long long words; // W: the sub-record's data words
    double *xmat;
    int capacity;    // slots of xmat
    long long out;   // next output slot
    long long in;    // next source data double
};

// The 16-bit numbers of data double k.
int read_halves(const Fsol_copy &c, long long k, int halves[4])
{
    if (2 * (k + 1) > c.words) return CAT_IER_BAD_FSOL;
    unsigned char b[8];
    if (get_block_items(CAT_BLOCK_DATA, 1, static_cast<int>(c.data + 8 * k), 8, b) != 0) return CAT_IER_BAD_FSOL;
    for (int q = 0; q < 4; ++q) halves[q] = static_cast<int16_t>(static_cast<uint16_t>((b[2 * q] << 8) | b[2 * q + 1]));
    return 0;
}

// Copies n source doubles to the output, both checked against W and the array.
int copy_through(Fsol_copy &c, long long n)
{
    if (n <= 0) return 0;
    if (2 * (c.in + n) > c.words || 2 * (c.out + n) > c.words || c.out + n > c.capacity) return CAT_IER_BAD_FSOL;
    if (get_block_items(CAT_BLOCK_DATA, 1, static_cast<int>(c.data + 8 * c.in), static_cast<int>(8 * n),
                        c.xmat + c.out) != 0)
        return CAT_IER_BAD_FSOL;
    c.in += n;
    c.out += n;
    return 0;
}

void put_halves(double *xmat, long long slot, const int halves[4])
{
    for (int q = 0; q < 4; ++q) set_xmat_half(xmat, static_cast<int>(4 * slot + q), halves[q]);
}

int grow_facet_colours(int count)
{
    auto *grown = static_cast<unsigned char *>(std::realloc(fsol_facet_colours.bytes, count > 0 ? count : 1));
    if (!grown) return -1;
    fsol_facet_colours.bytes = grown;
    return 0;
}

// One facet: its header (loop count negated for a face's first facet), the
// normal, then loop-stream doubles until the loops' counts are covered.
int copy_facet(Fsol_copy &c, bool first_of_face)
{
    int head[4];
    if (read_halves(c, c.in, head) != 0) return CAT_IER_BAD_FSOL;
    const int loops = head[1];
    if (loops < 1 || 2 * c.out + 8 > c.words) return CAT_IER_BAD_FSOL;
    const long long head_slot = c.out;
    if (copy_through(c, 4) != 0) return CAT_IER_BAD_FSOL;
    if (first_of_face) {
        head[1] = -loops;
        put_halves(c.xmat, head_slot, head);
    }
    int loops_left = loops;
    int edges_left = 0;
    while (loops_left > 0 || edges_left > 0) {
        int halves[4];
        if (read_halves(c, c.in, halves) != 0 || copy_through(c, 1) != 0) return CAT_IER_BAD_FSOL;
        if (!step_loop_stream(halves, &loops_left, &edges_left)) return CAT_IER_BAD_FSOL;
    }
    return 0;
}

}  // namespace

bool step_loop_stream(const int halves[4], int *loops_left, int *edges_left)
{
    for (int q = 0; q < 4 && (*loops_left > 0 || *edges_left > 0); ++q) {
        if (*edges_left > 0) {
            --*edges_left;
            continue;
        }
        if (halves[q] < 0) return false;
        *edges_left = halves[q];
        --*loops_left;
    }
    return true;
}

namespace {

// ---- the vertex-loop form -----------------------------------------------------------------------

// The facet's colour from its colour byte.
int facet_colour_of(int workspace, unsigned byte)
{
    if (byte == NO_FACET_COLOUR_BYTE) return FACET_NO_COLOUR;
    int colour = byte < NO_FACET_COLOUR_BYTE ? static_cast<int>(byte) : 256 - static_cast<int>(byte);
    cat_colour_to_rgb(workspace, &colour);
    return byte < NO_FACET_COLOUR_BYTE ? colour : colour + CONTINUES_FACE;
}

bool colour_list_active()
{
    return translator_options.facet_colour && fsol_facet_colours.bytes;
}

// ---- the edge-referenced form ---------------------------------------------------------------------

struct Edge_table {
    const double *xmat;
    long long start;  // half word of edge 1
    long long end;    // half words available
};

bool edge_points(const Edge_table &t, int q, int *from, int *to)
{
    if (q < 1) return false;
    const long long h = t.start + 3LL * (q - 1);
    if (h + 1 >= t.end) return false;
    *from = xmat_half(t.xmat, static_cast<int>(h));
    *to = xmat_half(t.xmat, static_cast<int>(h + 1));
    return true;
}

int chain_incorrect()
{
    print_progress_error("Error: Processing Solid - facets chain incorrect\n");
    return -1;
}

// Rewrites the loop at half word h (e edges) into its vertices in loop order.
int rewrite_edge_loop(double *xmat, long long h, int e, const Edge_table &edges)
{
    int w = 0, t = 0, u = 0, v = 0;
    if (!edge_points(edges, xmat_half(xmat, static_cast<int>(h + 1)), &w, &t) ||
        !edge_points(edges, xmat_half(xmat, static_cast<int>(h + 2)), &u, &v))
        return -1;
    int end;
    if (t == u) {
        end = v;
    } else if (t == v) {
        end = u;
    } else if (w == u || w == v) {
        end = w == u ? v : u;
        const int swap = w;
        w = t;
        t = swap;
    } else {
        print_progress_error("Error: Facet edges do not match, pts %d %d %d %d\n", w, t, u, v);
        return -1;
    }
    set_xmat_half(xmat, static_cast<int>(h + 1), w);
    set_xmat_half(xmat, static_cast<int>(h + 2), t);
    for (int l = 3; l < e; ++l) {
        int d = 0, f = 0;
        if (!edge_points(edges, xmat_half(xmat, static_cast<int>(h + l)), &d, &f)) return -1;
        int start;
        if (end == d) {
            start = d;
            end = f;
        } else if (end == f) {
            start = f;
            end = d;
        } else {
            print_progress_error("Error: Facet edges do not match, pts %d %d %d\n", end, d, f);
            return -1;
        }
        set_xmat_half(xmat, static_cast<int>(h + l), start);
    }
    // The last edge is not read: its start is where the chain has arrived.
    set_xmat_half(xmat, static_cast<int>(h + e), end);
    return 0;
}

}  // namespace

void free_fsol_facet_colours(void)
{
    std::free(fsol_facet_colours.bytes);
    fsol_facet_colours.bytes = nullptr;
    fsol_facet_colours.count = 0;
}

// ---- the description block --------------------------------------------------------------------------

void read_desc_fsol(int w, double *xmat, int *lmat, int *ier)
{
    Last_subrecord last{2, {}, false};
    const int walk = walk_element_subrecords(w, CAT_WALK_FSOL_CHAIN, visit_last, &last);
    if (walk != CAT_WALK_CHAIN_END) {
        *ier = walk;
        return;
    }
    if (!last.found) {
        *ier = CAT_IER_BROKEN;
        return;
    }
    // The packed solid must lie inside the DATA block by its own length.
    if (last.head.length32 < 1 || last.head.address + 8 * last.head.length32 > get_block_size(CAT_BLOCK_DATA)) {
        *ier = CAT_IER_BAD_FSOL;
        return;
    }
    Fsol_copy c{desc_data_address(last.head.address, 0), 2 * last.head.length32 - 2, xmat, *lmat, 0, 0};
    int counts[4];
    *ier = CAT_IER_BAD_FSOL;
    if (c.words < 2 || read_halves(c, 0, counts) != 0) return;
    const int nv = counts[0], nf = counts[1], ne = counts[2];
    if (nv < 4 || nf < 1 || ne < 6) return;
    if (2 + 6LL * nv > c.words) return;

    const bool colours = translator_options.facet_colour != 0;
    if (colours) free_fsol_facet_colours();
    if (copy_through(c, 1) != 0) return;
    c.in = 5;
    if (copy_through(c, 3LL * nv) != 0) return;

    int total = 0;
    for (int f = 0; f < nf; ++f) {
        // Face header: the facet count in the low half of its first word,
        // the colour value in the high half of its second.
        int face[4];
        if (read_halves(c, c.in, face) != 0) return;
        const int facets = face[1];
        const unsigned value = static_cast<unsigned>(face[2]) & 0xFFFF;
        c.in += 2;
        if (facets < 1 || facets > INT32_MAX - total) return;
        if (colours && grow_facet_colours(total + facets) != 0) return;
        // A face without a colour of its own gives every facet the byte
        // that means no colour: as 128 + 1 and 256 - 129 its facets would
        // decode as white, the first one marked as continuing a face.
        const bool given = (value & FACE_COLOUR_GIVEN) != 0;
        const int colour = static_cast<int>(value - FACE_COLOUR_GIVEN);
        for (int k = 0; k < facets; ++k) {
            if (colours) {
                fsol_facet_colours.bytes[total + k] = static_cast<unsigned char>(
                    !given ? NO_FACET_COLOUR_BYTE : k == 0 ? colour + 1 : 256 - (colour + 1));
                fsol_facet_colours.count = total + k + 1;
            }
            if (copy_facet(c, k == 0) != 0) return;
        }
        total += facets;
    }
    if (total > 32767) return;
    counts[3] = total;
    put_halves(xmat, 0, counts);
    if (copy_through(c, (3LL * ne + 3) / 4) != 0) return;
    *lmat = static_cast<int>(c.out);
    *ier = 0;
}

// ---- decoders ----------------------------------------------------------------------------------------

int dr_cat_fsol(int workspace, const double *xmat, int lmat, void **entity)
{
    if (lmat < 1) return -1;
    const int npts = xmat_half(xmat, 0), nfac = xmat_half(xmat, 1);
    if (npts < 0 || nfac < 0 || 3LL * npts + 1 > lmat) return -1;
    Gco_fsol *fsol = create_fsol(GCO_CREATE_FSOL, npts, nfac);
    if (!fsol || fsol->npts != npts || fsol->nfac != nfac) {
        free_fsol(&fsol);
        return -1;
    }
    for (int p = 0; p < npts; ++p)
        for (int k = 0; k < 3; ++k) fsol->points[p][k] = xmat_real(xmat, 1 + 3 * p + k);

    const bool colours = colour_list_active();
    const long long halves_end = 4LL * lmat;
    std::vector<int> list;
    list.reserve(static_cast<size_t>(npts) + 1);
    long long i = 3LL * npts + 1;
    int j = 0;
    int status = 0;
    for (; j < nfac && i < lmat && status == 0; ++j) {
        if (colours && j < fsol_facet_colours.count)
            fsol->facets[j].colour = facet_colour_of(workspace, fsol_facet_colours.bytes[j]);
        const int loops = std::abs(xmat_half(xmat, static_cast<int>(4 * i)));
        i += 1;
        if (i + 3 > lmat) break;
        for (int k = 0; k < 3; ++k) fsol->facets[j].normal[k] = xmat_real(xmat, static_cast<int>(i + k));
        i += 3;
        long long h = 4 * i;
        list.clear();
        bool complete = true;
        for (int l = 0; l < loops && complete; ++l) {
            if (h >= halves_end) {
                complete = false;
                break;
            }
            const int count = std::abs(xmat_half(xmat, static_cast<int>(h)));
            if (h + count >= halves_end) {
                complete = false;
                break;
            }
            list.push_back(count);
            for (int v = 1; v <= count; ++v) {
                const int vertex = xmat_half(xmat, static_cast<int>(h + v)) - 1;
                // A vertex outside the point list would send every later
                // consumer of the solid outside its points.
                if (vertex < 0 || vertex >= npts) status = -1;
                list.push_back(vertex);
            }
            h += count + 1;
        }
        if (!complete) break;
        i = (h + 3) / 4;
        auto *loops_copy = static_cast<int *>(std::malloc(sizeof(int) * (list.empty() ? 1 : list.size())));
        if (!loops_copy) {
            status = -1;
            break;
        }
        if (!list.empty()) std::memcpy(loops_copy, list.data(), sizeof(int) * list.size());
        fsol->facets[j].nloops = loops;
        fsol->facets[j].loops = loops_copy;
    }
    // The colour list belongs to this solid alone: freed on failure too, so
    // that a stale list cannot colour the next solid read.
    if (colours) free_fsol_facet_colours();
    if (status != 0) {
        free_fsol(&fsol);
        return -1;
    }
    if (j < nfac) {
        print_screen_message("Fsolid xmat expired before all facets defined \n");
        free_fsol(&fsol);
        return -1;
    }
    *entity = fsol;
    return 0;
}

int dr_cat_fsol_edges(int workspace, double *xmat, int lmat, void **entity)
{
    if (lmat < 1) return -1;
    const int npts = xmat_half(xmat, 0), nfac = xmat_half(xmat, 3);
    if (npts < 0 || nfac < 0) return -1;
    set_xmat_half(xmat, 1, nfac);
    set_xmat_half(xmat, 2, 0);
    set_xmat_half(xmat, 3, 0);

    // The facet records by their lengths: what follows them is the edge table.
    const long long first = 3LL * npts + 1;
    long long pos = first;
    for (int k = 0; k < nfac; ++k) {
        if (pos >= lmat) return chain_incorrect();
        const int length = xmat_half(xmat, static_cast<int>(4 * pos));
        // A record of no length holds the walk on one facet and takes facets
        // for the edge table: as broken a chain as a set sign bit.
        if (length < 1) return chain_incorrect();
        pos += length;
        if (pos > lmat) return chain_incorrect();
    }
    const Edge_table edges{xmat, 4 * pos, 4LL * lmat};

    // The loops may not reach into the edge table they are rewritten from.
    pos = first;
    for (int k = 0; k < nfac; ++k) {
        if (pos + 4 > edges.start / 4) return chain_incorrect();
        const long long head = 4 * pos;
        const int loops = xmat_half(xmat, static_cast<int>(head + 1));
        set_xmat_half(xmat, static_cast<int>(head), loops);
        set_xmat_half(xmat, static_cast<int>(head + 1), 0);
        long long h = 4 * (pos + 4);
        for (int l = 0; l < std::abs(loops); ++l) {
            if (h >= edges.start) return chain_incorrect();
            const int e = xmat_half(xmat, static_cast<int>(h));
            if (e < 2 || h + e >= edges.start) return chain_incorrect();
            if (rewrite_edge_loop(xmat, h, e, edges) != 0) return -1;
            h += e + 1;
        }
        pos = (h + 3) / 4;
    }
    return dr_cat_fsol(workspace, xmat, static_cast<int>(pos), entity);
}
