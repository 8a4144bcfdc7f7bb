// The start of a cold psurface inversion from the surface's cache: the
// bounding boxes of its knot-span cells in a binary tree, searched nearest
// box first, with a short Newton iteration inside each cell whose box is
// nearer than the best point found so far. A span of a B-spline lies in the
// hull of the poles it weighs (positive weights for a rational one), so no
// cell left out can hold a nearer point: the start is the nearest foot's
// neighbourhood, found without making a curve or allocating anything once
// the tree exists. The tree is kept in the segment table until the surface
// changes. A surface's first searches use a small tree over blocks of cells
// with the boxes of their poles, cheap to make and to hold; in a block a
// search reaches, each cell is ruled out by the box of its poles, then by
// the much tighter box of its Bezier poles, before it is iterated in. Once
// the surface has been searched often enough to pay for it, the tree of
// every cell with its tight box takes the block tree's place. Whatever the
// boxes, a search ends on the cell whose Newton point is nearest of all (a
// box only rules out cells that cannot beat the best point so far), so the
// start does not depend on them.
#include "geometry/surface_query.h"

#include "gco/gco.h"
#include "geometry/bspline.h"
#include "geometry/surface_query_internal.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

using namespace surface_query;

namespace {

// Inner node: first and second are children. Leaf: first is -1 - the u
// index of its cell (or block of cells), second the v index.
struct Cell_node {
    double lo[3], hi[3];
    int first, second;
};

// One block: this header, the cell boundaries of each direction, each
// cell's first poles, each span's Bezier matrix (made when first needed)
// with the matrices' states, the nodes of the block tree and, once made at
// the end, those of the whole tree. A surface the search cannot serve keeps
// a header with no nodes, so that it is not examined again.
struct Cell_tree {
    int ncu, ncv;
    int nblock_nodes;          // nodes of the tree over the blocks
    int nnodes;                // nodes of the tree over the cells; 0 until made
    double *ub, *vb;           // ncu + 1 and ncv + 1 increasing parameters
    int *first_pole_u, *first_pole_v;   // per cell, the first pole it weighs
    double *mu, *mv;           // per span (p + 1)^2 values, valid where made
    unsigned char *mu_state, *mv_state;   // per span: MATRIX_*
    Cell_node *block_nodes;    // leaves: blocks (first -1 - the u block, second the v block)
    Cell_node *nodes;          // leaves: cells with their tight boxes
    int searches;              // searches served
};

enum : unsigned char { MATRIX_UNKNOWN = 0, MATRIX_MADE, MATRIX_NONE };

// The searches after which the tree over the cells is made: a first query
// on a surface (and one after its cache was dropped) reaches a few dozen of
// its cells, a surface queried more pays once for the whole tree, whose
// tight inner boxes prune the most.
constexpr int WHOLE_TREE_SEARCHES = 4;

// Cells per block and direction: a few dozen blocks on the common nets and
// a few hundred on the largest keep the first search's tree a few pages,
// and a block reached costs a few hundred pole visits.
constexpr int BLOCK = 8;

// Beyond a modest degree the Bernstein system is too ill-conditioned to
// trust and the poles' hull serves.
constexpr int MAX_BEZIER_DEGREE = 7;

constexpr int STACK = 128;

std::size_t round_up(std::size_t n) { return (n + 15) & ~static_cast<std::size_t>(15); }

// Distinct span ends of a clamped direction, in its domain K[p-1] .. K[n-1];
// 0 when the direction is not clamped (its domain then reaches spans whose
// poles the cells would not name).
int count_cells(const double *K, int n, int p)
{
    const int m = n + p - 1;
    for (int i = 1; i < p; ++i)
        if (K[i] != K[0]) return 0;
    for (int i = n; i < m; ++i)
        if (K[i] != K[n - 1]) return 0;
    int cells = 0;
    for (int i = p - 1; i + 1 <= n - 1; ++i)
        if (K[i + 1] > K[i]) ++cells;
    return cells;
}

// The boundaries and each cell's first pole: over K[i] .. K[i + 1] the
// poles i - p + 1 .. i + 1 carry weight.
void fill_cells(const double *K, int n, int p, double *bounds, int *first_pole)
{
    int c = 0;
    for (int i = p - 1; i + 1 <= n - 1; ++i)
        if (K[i + 1] > K[i]) {
            bounds[c] = K[i];
            bounds[c + 1] = K[i + 1];
            first_pole[c] = i - p + 1;
            ++c;
        }
}

// The matrix taking a span's p + 1 B-spline poles (from first) to its
// Bezier poles: row j is Bezier pole j as weights of those poles. Found by
// matching the basis at p + 1 even points of the span against the
// Bernstein polynomials; false when that system is singular.
bool bezier_matrix(const double *K, int p, int first, double a, double b, double *M)
{
    const int n = p + 1;
    if (p < 1 || p > MAX_BEZIER_DEGREE) return false;
    double A[(MAX_BEZIER_DEGREE + 1) * (MAX_BEZIER_DEGREE + 1)], N[(MAX_BEZIER_DEGREE + 1) * (MAX_BEZIER_DEGREE + 1)];
    double row[MAX_BEZIER_DEGREE + 1];
    for (int l = 0; l < n; ++l) {
        const double s = static_cast<double>(l) / p;
        eval_basis_derivs_at_span(p, K, a + s * (b - a), 0, first, row);
        double binomial = 1.0;
        for (int j = 0; j < n; ++j) {
            A[l * n + j] = binomial * std::pow(s, j) * std::pow(1.0 - s, p - j);
            binomial = binomial * (p - j) / (j + 1);
            N[l * n + j] = row[j];
        }
    }
    // Gaussian elimination with partial pivoting: A M = N.
    for (int c = 0; c < n; ++c) {
        int pivot = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(A[r * n + c]) > std::fabs(A[pivot * n + c])) pivot = r;
        if (!(std::fabs(A[pivot * n + c]) > 1e-12)) return false;
        for (int k = 0; k < n; ++k) {
            std::swap(A[c * n + k], A[pivot * n + k]);
            std::swap(N[c * n + k], N[pivot * n + k]);
        }
        for (int r = 0; r < n; ++r) {
            if (r == c) continue;
            const double f = A[r * n + c] / A[c * n + c];
            if (f == 0.0) continue;
            for (int k = 0; k < n; ++k) {
                A[r * n + k] -= f * A[c * n + k];
                N[r * n + k] -= f * N[c * n + k];
            }
        }
    }
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k) M[j * n + k] = N[j * n + k] / A[j * n + j];
    return true;
}

void start_box(Cell_node &node)
{
    for (int c = 0; c < 3; ++c) {
        node.lo[c] = DBL_MAX;
        node.hi[c] = -DBL_MAX;
    }
}

void grow_box(Cell_node &node, const double *x, const double *origin)
{
    for (int c = 0; c < 3; ++c) {
        const double y = x[c] + origin[c];
        if (y < node.lo[c]) node.lo[c] = y;
        if (y > node.hi[c]) node.hi[c] = y;
    }
}

// The box of the cell's Bezier poles, much tighter than that of the poles it
// weighs (a cubic span weighs poles over four spans); widened by a hair for
// the rounding of the conversion. False when a Bezier weight is not positive.
bool bezier_box(const Gco_psurface *ps, const Cell_tree &t, const double *Mu, const double *Mv, int iu, int iv,
                Cell_node &node)
{
    const int nu = ps->degree_u + 1, nv = ps->degree_v + 1;
    const int pu = t.first_pole_u[iu], pv = t.first_pole_v[iv];
    double G[4 * (MAX_BEZIER_DEGREE + 1) * (MAX_BEZIER_DEGREE + 1)] = {};
    // Along u: G[r][j] = sum_k Mu[j][k] H[r][k], H homogeneous.
    for (int r = 0; r < nv; ++r)
        for (int k = 0; k < nu; ++k) {
            const double *Q = ps->rows[pv + r] + 4 * (pu + k);
            const double w = ps->rational ? Q[3] : 1.0;
            const double h[4] = {Q[0] * w, Q[1] * w, Q[2] * w, w};
            for (int j = 0; j < nu; ++j)
                for (int c = 0; c < 4; ++c) G[4 * (r * nu + j) + c] += Mu[j * nu + k] * h[c];
        }
    start_box(node);
    double span = 0.0;
    for (int i = 0; i < nv; ++i)
        for (int j = 0; j < nu; ++j) {
            double B[4] = {0, 0, 0, 0};
            for (int r = 0; r < nv; ++r)
                for (int c = 0; c < 4; ++c) B[c] += Mv[i * nv + r] * G[4 * (r * nu + j) + c];
            if (!(B[3] > 0.0)) return false;
            const double x[3] = {B[0] / B[3], B[1] / B[3], B[2] / B[3]};
            grow_box(node, x, ps->origin);
            for (int c = 0; c < 3; ++c) span = std::fmax(span, std::fabs(x[c] + ps->origin[c]));
        }
    const double pad = 1e-9 * (1.0 + span);
    for (int c = 0; c < 3; ++c) {
        node.lo[c] -= pad;
        node.hi[c] += pad;
    }
    return true;
}

void join_box(Cell_node &node, const Cell_node &a, const Cell_node &b)
{
    for (int c = 0; c < 3; ++c) {
        node.lo[c] = a.lo[c] < b.lo[c] ? a.lo[c] : b.lo[c];
        node.hi[c] = a.hi[c] > b.hi[c] ? a.hi[c] : b.hi[c];
    }
}

// The box of the poles u0 .. u1 x v0 .. v1 (inclusive), which holds every
// cell weighing only them. The origin is added to the bounds alone: a
// rounded sum grows with its term, so the bounds are those of the moved
// poles.
void pole_box(const Gco_psurface *ps, int u0, int u1, int v0, int v1, Cell_node &node)
{
    double lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (int r = v0; r <= v1; ++r) {
        const double *row = ps->rows[r];
        for (int k = u0; k <= u1; ++k)
            for (int c = 0; c < 3; ++c) {
                const double x = row[4 * k + c];
                lo[c] = x < lo[c] ? x : lo[c];
                hi[c] = x > hi[c] ? x : hi[c];
            }
    }
    for (int c = 0; c < 3; ++c) {
        node.lo[c] = lo[c] + ps->origin[c];
        node.hi[c] = hi[c] + ps->origin[c];
    }
}

void cell_pole_box(const Gco_psurface *ps, const Cell_tree &t, int iu, int iv, Cell_node &node)
{
    pole_box(ps, t.first_pole_u[iu], t.first_pole_u[iu] + ps->degree_u, t.first_pole_v[iv],
             t.first_pole_v[iv] + ps->degree_v, node);
}

// Builds the subtree of leaves [u0, u1) x [v0, v1) at node index *next,
// leaf_box giving each leaf its box; returns its index. Children come after
// their parent.
template <class Leaf_box>
int build_node(Cell_node *nodes, int u0, int u1, int v0, int v1, int *next, const Leaf_box &leaf_box)
{
    const int at = (*next)++;
    if (u1 - u0 == 1 && v1 - v0 == 1) {
        leaf_box(u0, v0, nodes[at]);
        nodes[at].first = -1 - u0;
        nodes[at].second = v0;
        return at;
    }
    int a, b;
    if (u1 - u0 >= v1 - v0) {
        const int mid = (u0 + u1) / 2;
        a = build_node(nodes, u0, mid, v0, v1, next, leaf_box);
        b = build_node(nodes, mid, u1, v0, v1, next, leaf_box);
    } else {
        const int mid = (v0 + v1) / 2;
        a = build_node(nodes, u0, u1, v0, mid, next, leaf_box);
        b = build_node(nodes, u0, u1, mid, v1, next, leaf_box);
    }
    join_box(nodes[at], nodes[a], nodes[b]);
    nodes[at].first = a;
    nodes[at].second = b;
    return at;
}

bool weights_positive(const Gco_psurface *ps)
{
    if (!ps->rational) return true;
    for (int r = 0; r < ps->nrows; ++r)
        for (int k = 0; k < ps->ncols; ++k)
            if (!(ps->rows[r][4 * k + 3] > 0.0)) return false;
    return true;
}

struct Cell_sizes {
    int ncu, ncv, nbu, nbv;
    std::size_t su, sv;        // values of one span's Bezier matrix, 0 for none
};

std::size_t block_node_count(const Cell_sizes &z)
{
    const std::size_t blocks = static_cast<std::size_t>(z.nbu) * z.nbv;
    return blocks > 0 ? 2 * blocks - 1 : 0;
}

std::size_t cell_node_count(const Cell_sizes &z)
{
    const std::size_t cells = static_cast<std::size_t>(z.ncu) * z.ncv;
    return cells > 0 ? 2 * cells - 1 : 0;
}

// Points the header's arrays into its block, the nodes of the tree over the
// cells last so that the block can grow to take them; the size of the
// block, those nodes included when whole.
std::size_t lay_out(const Cell_sizes &z, bool whole, char *block)
{
    std::size_t size = round_up(sizeof(Cell_tree));
    const std::size_t bounds_at = size;
    size += round_up(sizeof(double) * (z.ncu + 1 + z.ncv + 1));
    const std::size_t poles_at = size;
    size += round_up(sizeof(int) * (z.ncu + z.ncv));
    const std::size_t matrices_at = size;
    size += round_up(sizeof(double) * (z.su * z.ncu + z.sv * z.ncv));
    const std::size_t states_at = size;
    size += round_up(z.ncu + z.ncv);
    const std::size_t blocks_at = size;
    size += round_up(sizeof(Cell_node) * block_node_count(z));
    const std::size_t nodes_at = size;
    if (whole) size += sizeof(Cell_node) * cell_node_count(z);
    if (block) {
        Cell_tree *t = reinterpret_cast<Cell_tree *>(block);
        t->ub = reinterpret_cast<double *>(block + bounds_at);
        t->vb = t->ub + z.ncu + 1;
        t->first_pole_u = reinterpret_cast<int *>(block + poles_at);
        t->first_pole_v = t->first_pole_u + z.ncu;
        t->mu = reinterpret_cast<double *>(block + matrices_at);
        t->mv = t->mu + z.su * z.ncu;
        t->mu_state = reinterpret_cast<unsigned char *>(block + states_at);
        t->mv_state = t->mu_state + z.ncu;
        t->block_nodes = reinterpret_cast<Cell_node *>(block + blocks_at);
        t->nodes = whole ? reinterpret_cast<Cell_node *>(block + nodes_at) : nullptr;
    }
    return size;
}

Cell_sizes cell_sizes(const Gco_psurface *ps, int ncu, int ncv)
{
    const int pu = ps->degree_u, pv = ps->degree_v;
    return {ncu, ncv, (ncu + BLOCK - 1) / BLOCK, (ncv + BLOCK - 1) / BLOCK,
            pu <= MAX_BEZIER_DEGREE ? static_cast<std::size_t>(pu + 1) * (pu + 1) : 0,
            pv <= MAX_BEZIER_DEGREE ? static_cast<std::size_t>(pv + 1) * (pv + 1) : 0};
}

// The cells of block (bu, bv): [*u0, *u1) x [*v0, *v1).
void block_cells(const Cell_tree &t, int bu, int bv, int *u0, int *u1, int *v0, int *v1)
{
    *u0 = bu * BLOCK;
    *u1 = *u0 + BLOCK < t.ncu ? *u0 + BLOCK : t.ncu;
    *v0 = bv * BLOCK;
    *v1 = *v0 + BLOCK < t.ncv ? *v0 + BLOCK : t.ncv;
}

// The tree of the installed surface in one block, with the tree over its
// blocks of cells and their poles' boxes; null when out of memory.
Cell_tree *make_cell_tree(const Gco_psurface *ps, const Psurface_inversion_context *ctx)
{
    const int nu = ps->ncols, nv = ps->nrows, pu = ps->degree_u, pv = ps->degree_v;
    int ncu = count_cells(ctx->knots_u, nu, pu), ncv = count_cells(ctx->knots_v, nv, pv);
    // The depth of the search's stack bounds the tree: 2^40 cells is beyond any surface.
    if (!weights_positive(ps) || ncu > (1 << 20) || ncv > (1 << 20)) ncu = ncv = 0;
    if (static_cast<std::size_t>(ncu) * ncv == 0) ncu = ncv = 0;
    const Cell_sizes z = cell_sizes(ps, ncu, ncv);
    char *block = static_cast<char *>(std::malloc(lay_out(z, false, nullptr)));
    if (!block) return nullptr;
    Cell_tree *t = new (block) Cell_tree{};
    if (ncu == 0) return t;
    lay_out(z, false, block);
    std::memset(t->mu_state, 0, ncu + ncv);
    if (z.su == 0) std::memset(t->mu_state, MATRIX_NONE, ncu);
    if (z.sv == 0) std::memset(t->mv_state, MATRIX_NONE, ncv);
    fill_cells(ctx->knots_u, nu, pu, t->ub, t->first_pole_u);
    fill_cells(ctx->knots_v, nv, pv, t->vb, t->first_pole_v);
    t->ncu = ncu;
    t->ncv = ncv;
    int next = 0;
    build_node(t->block_nodes, 0, z.nbu, 0, z.nbv, &next, [&](int bu, int bv, Cell_node &node) {
        int u0, u1, v0, v1;
        block_cells(*t, bu, bv, &u0, &u1, &v0, &v1);
        pole_box(ps, t->first_pole_u[u0], t->first_pole_u[u1 - 1] + pu, t->first_pole_v[v0],
                 t->first_pole_v[v1 - 1] + pv, node);
    });
    t->nblock_nodes = next;
    return t;
}

// A span's Bezier matrix, made when first asked for; null where there is none.
const double *span_matrix(const double *K, int p, const double *bounds, const int *first, double *store,
                          unsigned char *state, int c)
{
    const std::size_t size = static_cast<std::size_t>(p + 1) * (p + 1);
    if (state[c] == MATRIX_UNKNOWN) {
        const bool made = bezier_matrix(K, p, first[c], bounds[c], bounds[c + 1], store + c * size);
        state[c] = made ? MATRIX_MADE : MATRIX_NONE;
    }
    return state[c] == MATRIX_MADE ? store + c * size : nullptr;
}

// Gives a cell the box of its Bezier poles where they can be had; the box
// it has (of its poles) stays otherwise.
void tighten_box(const Gco_psurface *ps, Cell_tree &t, const Psurface_inversion_context *ctx, int iu, int iv,
                 Cell_node &node)
{
    const double *Mu = span_matrix(ctx->knots_u, ps->degree_u, t.ub, t.first_pole_u, t.mu, t.mu_state, iu);
    const double *Mv = span_matrix(ctx->knots_v, ps->degree_v, t.vb, t.first_pole_v, t.mv, t.mv_state, iv);
    if (!Mu || !Mv) return;
    Cell_node tight = node;
    if (bezier_box(ps, t, Mu, Mv, iu, iv, tight)) {
        for (int c = 0; c < 3; ++c) {
            node.lo[c] = tight.lo[c];
            node.hi[c] = tight.hi[c];
        }
    }
}

// The block grows to take the tree over every cell with its tight box;
// false (the block tree kept) when out of memory.
bool make_whole_tree(const Gco_psurface *ps, Gco_psurface_segment_data *sd, const Psurface_inversion_context *ctx)
{
    Cell_tree *t = static_cast<Cell_tree *>(sd->cell_tree);
    const Cell_sizes z = cell_sizes(ps, t->ncu, t->ncv);
    char *block = static_cast<char *>(std::realloc(sd->cell_tree, lay_out(z, true, nullptr)));
    if (!block) return false;
    sd->cell_tree = block;
    lay_out(z, true, block);
    t = reinterpret_cast<Cell_tree *>(block);
    int next = 0;
    build_node(t->nodes, 0, t->ncu, 0, t->ncv, &next, [&](int iu, int iv, Cell_node &node) {
        cell_pole_box(ps, *t, iu, iv, node);
        tighten_box(ps, *t, ctx, iu, iv, node);
    });
    t->nnodes = next;
    return true;
}

// Squared distance from P to a box; 0 inside.
double box_dist2(const double *P, const Cell_node &node)
{
    double s = 0.0;
    for (int c = 0; c < 3; ++c) {
        const double e = P[c] < node.lo[c] ? node.lo[c] - P[c] : (P[c] > node.hi[c] ? P[c] - node.hi[c] : 0.0);
        s += e * e;
    }
    return s;
}

// The nearest point of one cell by Newton steps on the first fundamental
// form, kept inside the cell; the cell's nearest (u, v) and squared
// distance of those evaluated.
double solve_in_cell(const double *P, Gco_psurface *ps, const Cell_tree &t, int iu, int iv, double *uv)
{
    const double u0 = t.ub[iu], u1 = t.ub[iu + 1], v0 = t.vb[iv], v1 = t.vb[iv + 1];
    double x[2] = {0.5 * (u0 + u1), 0.5 * (v0 + v1)};
    int hu = t.first_pole_u[iu], hv = t.first_pole_v[iv];
    double best = DBL_MAX;
    uv[0] = x[0];
    uv[1] = x[1];
    for (int it = 0; it < 8; ++it) {
        double f[9];
        eval_psurface_derivs_with_hints(x, ps, f, &hu, &hv);
        double d[3];
        sub3(P, f, d);
        const double d2 = dot3(d, d);
        if (d2 < best) {
            best = d2;
            uv[0] = x[0];
            uv[1] = x[1];
        }
        const double *Su = f + 3, *Sv = f + 6;
        const double a = dot3(Su, Su), b = dot3(Su, Sv), c = dot3(Sv, Sv);
        const double gu = dot3(d, Su), gv = dot3(d, Sv);
        const double det = a * c - b * b;
        double du = 0.0, dv = 0.0;
        if (det > 1e-12 * a * c) {
            du = (c * gu - b * gv) / det;
            dv = (a * gv - b * gu) / det;
        } else {
            // Tangents nearly parallel (or one vanishing): each on its own.
            if (a > 1e-14) du = gu / a;
            if (c > 1e-14) dv = gv / c;
        }
        const double nu = std::fmin(u1, std::fmax(u0, x[0] + du)), nv = std::fmin(v1, std::fmax(v0, x[1] + dv));
        const bool settled = std::fabs(nu - x[0]) <= 1e-9 * (u1 - u0) && std::fabs(nv - x[1]) <= 1e-9 * (v1 - v0);
        x[0] = nu;
        x[1] = nv;
        if (settled) break;
    }
    return best;
}

// A segment table for the cell tree alone: the iso-curves, which make most
// of a full table's cost, wait until an iso-curve search needs them, and so
// do a rational surface's weighted poles, which the search (reading the
// poles as they are) does not use; evaluation weighs each pole as it goes
// until the full table brings them, the same products either way.
int make_psurface_cells_table(Gco_psurface *ps)
{
    Gco_psurface_segment_data *sd =
        static_cast<Gco_psurface_segment_data *>(std::calloc(1, sizeof(Gco_psurface_segment_data)));
    if (!sd) return -1;
    sd->cells_only = 1;
    ps->segment_data = sd;
    return 0;
}

// One search's point, surface and best point so far.
struct Search {
    const double *P;
    Gco_psurface *ps;
    Cell_tree *t;
    const Psurface_inversion_context *ctx;
    double best;
    double found[2];
};

void try_cell(Search &s, int iu, int iv)
{
    double uv[2];
    const double d2 = solve_in_cell(s.P, s.ps, *s.t, iu, iv, uv);
    if (d2 < s.best) {
        s.best = d2;
        s.found[0] = uv[0];
        s.found[1] = uv[1];
    }
}

// The cells of a block nearest box first, each ruled out by the box of its
// poles, then by its tight box, made for this search alone.
void search_block(Search &s, int bu, int bv)
{
    int u0, u1, v0, v1;
    block_cells(*s.t, bu, bv, &u0, &u1, &v0, &v1);
    struct Near {
        double d2;
        int iu, iv;
        Cell_node box;
    };
    Near cells[BLOCK * BLOCK];
    int n = 0;
    for (int iu = u0; iu < u1; ++iu)
        for (int iv = v0; iv < v1; ++iv) {
            Near c;
            cell_pole_box(s.ps, *s.t, iu, iv, c.box);
            c.d2 = box_dist2(s.P, c.box);
            if (c.d2 >= s.best) continue;
            c.iu = iu;
            c.iv = iv;
            int at = n++;
            for (; at > 0 && cells[at - 1].d2 > c.d2; --at) cells[at] = cells[at - 1];
            cells[at] = c;
        }
    for (int k = 0; k < n; ++k) {
        Near &c = cells[k];
        if (c.d2 >= s.best) break;
        tighten_box(s.ps, *s.t, s.ctx, c.iu, c.iv, c.box);
        if (box_dist2(s.P, c.box) >= s.best) continue;
        try_cell(s, c.iu, c.iv);
    }
}

// Nearest box first through a tree whose leaves are cells (whole) or
// blocks of cells.
void search_tree(Search &s, const Cell_node *nodes, bool whole)
{
    struct Entry {
        int node;
        double d2;
    };
    Entry stack[STACK];
    int top = 0;
    stack[top++] = {0, box_dist2(s.P, nodes[0])};
    while (top > 0) {
        const Entry e = stack[--top];
        if (e.d2 >= s.best) continue;
        const Cell_node &node = nodes[e.node];
        if (node.first < 0) {
            if (whole) try_cell(s, -1 - node.first, node.second);
            else search_block(s, -1 - node.first, node.second);
            continue;
        }
        const double da = box_dist2(s.P, nodes[node.first]), db = box_dist2(s.P, nodes[node.second]);
        // The nearer child on top, searched first.
        const Entry near = da <= db ? Entry{node.first, da} : Entry{node.second, db};
        const Entry far = da <= db ? Entry{node.second, db} : Entry{node.first, da};
        if (far.d2 < s.best && top < STACK) stack[top++] = far;
        if (near.d2 < s.best && top < STACK) stack[top++] = near;
    }
}

}  // namespace

int estimate_psurface_uv_from_cells(const double *P, Gco_psurface *ps, double *u, double *v, double *distance)
{
    const Psurface_inversion_context *ctx = psurface_inversion_context();
    if (!ps || ctx->surface != ps || !finite3(P)) return -1;
    if (!ps->segment_data && make_psurface_cells_table(ps) != 0) return -1;
    Gco_psurface_segment_data *sd = ps->segment_data;
    if (!sd->cell_tree) sd->cell_tree = make_cell_tree(ps, ctx);
    Cell_tree *t = static_cast<Cell_tree *>(sd->cell_tree);
    if (!t || t->nblock_nodes == 0) return -1;
    Search s{P, ps, t, ctx, DBL_MAX, {0.0, 0.0}};
    if (t->nnodes > 0) search_tree(s, t->nodes, true);
    else search_tree(s, t->block_nodes, false);
    if (++t->searches >= WHOLE_TREE_SEARCHES && t->nnodes == 0) make_whole_tree(ps, sd, ctx);
    if (s.best == DBL_MAX) return -1;
    *u = s.found[0];
    *v = s.found[1];
    *distance = std::sqrt(s.best);
    return 0;
}
