// The contour curves of the contour primitives: composite curves replaced
// by their members, every curve turned into GCO curves appended to the
// block, polynomial curves one pcurve per segment with tangent-continuous
// neighbours merged again.
//
// Segment tables are validated against the data array's length before any
// segment is read; limits that run past the curve's end go at most one
// turn around it.
#include "catia4/read/cat_solids.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "catia4/read/cat_elements.h"
#include "catia4/read/cat_exact_solids.h"
#include "catia4/read/cat_freeform.h"
#include "catia4/read/cat_model.h"
#include "catia4/read/cat_walk_internal.h"
#include "gco/freeform.h"
#include "gco/gco.h"
#include "runtime/options.h"
#include "runtime/progress.h"

namespace {

// The segment table starts at double slot 4. Slot 3 holds the segment count in its first half
// word, read as xmat_half index 12, since a slot number times 4 gives the index of its first half
// word.
constexpr int SEG_TABLE_SLOT = 4;
constexpr int DEBUG_CONTOUR = 21;

double units()
{
    // join_tangent_pcurves divides by this value, so a zero or negative setting counts as 1.
    return translator_options.units > 0.0 ? translator_options.units : 1.0;
}

bool is_composite(int type)
{
    return type == 24 || type == 212;
}

// Heads of the segments of a validated table.
std::vector<int> segment_heads(const double *xmat, int nseg)
{
    // The first half word of a head is the segment's length in double slots, so adding up the
    // lengths gives the heads: lengths 13 and 10 put three heads at 4, 17 and 27. Nothing is
    // checked here, so crv_seg_table_order must have accepted the table first.
    std::vector<int> heads(static_cast<size_t>(nseg));
    long long p = SEG_TABLE_SLOT;
    for (int s = 0; s < nseg; ++s) {
        heads[static_cast<size_t>(s)] = static_cast<int>(p);
        p += xmat_half(xmat, static_cast<int>(4 * p));
    }
    return heads;
}

// One run of tangent-joined pieces [a, b] as one pcurve; null when it
// cannot be made.
Gco_pcurve *merge_run(Gco_pcurve **pieces, int a, int b, const std::vector<double> &ratio)
{
    // The first piece gives degree, origin and rational flag for the whole run. That holds for the
    // degree because join_tangent_pcurves marks a join only between pieces of equal degree.
    const Gco_pcurve *first = pieces[a];
    const int p = first->degree;
    std::vector<double> points, knots;
    double f = 0, end_param = 0, last_scale = 1, last_k0 = 0, last_f = 0;
    for (int j = a; j <= b; ++j) {
        const Gco_pcurve *c = pieces[j];
        const int n = c->npoints;
        double shift[3];
        // Poles are stored relative to their own piece's origin, so those of later pieces are
        // moved into the frame of the first one.
        for (int k = 0; k < 3; ++k) shift[k] = c->origin[k] - first->origin[k];
        // At a tangent join the shared pole lies on the line between its neighbours and is not
        // needed. The pole that ends the previous piece goes, and the loop below skips the one
        // that starts this piece. Taking one knot away leaves p - 1 knots at the join, which keeps
        // the first derivative continuous there.
        if (j > a) {
            points.resize(points.size() - 4);
            knots.pop_back();
        }
        for (int i = j == a ? 0 : 1; i < n; ++i) {
            for (int k = 0; k < 3; ++k) points.push_back(c->points[4 * i + k] + shift[k]);
            points.push_back(c->points[4 * i + 3]);
        }
        const double k0 = c->knots[0];
        double s = 1;
        if (j == a) {
            f = k0;
            // A piece has p + n - 1 knots, without an extra one at either end. The first p are
            // copied just for the first piece. Two cubics with knots 0,0,0,1,1,1 merge to 6 poles
            // and 3 + 6 - 1 = 8 knots.
            for (int i = 0; i < p; ++i) knots.push_back(c->knots[i]);
        } else {
            const double width = c->knots[p] - k0;
            // The first knot span is stretched so that the speed at the start matches the speed at
            // the end of the previous piece. With a previous length of 1 and a leg ratio of 3, the
            // new span is 3 and two cubics get the knots 0,0,0,1,1,4,4,4. A span without width
            // falls back to scale 1.
            s = width > 0 ? end_param * ratio[static_cast<size_t>(j - 1)] / width : 1;
        }
        for (int i = p; i <= p + n - 2; ++i) knots.push_back(f + (c->knots[i] - k0) * s);
        last_scale = s;
        last_k0 = k0;
        last_f = f;
        const double end = f + (c->knots[p + n - 2] - k0) * s;
        // The length is kept in merged parameters, after scaling, because the next piece's scale
        // is built on it.
        end_param = end - f;
        f = end;
    }
    const int npoints = static_cast<int>(points.size() / 4);
    double extents[2] = {knots.front(), knots.back()};
    int trim = 0;
    if (first->trim) {
        // The first piece keeps its own parameters (scale 1, start k0), so its lower trim limit
        // carries over unchanged.
        extents[0] = first->extents[0];
        trim = 1;
    }
    const Gco_pcurve *last = pieces[b];
    if (last->trim) {
        // The upper trim limit goes through the same mapping as the last piece's knots. With
        // last_f 1, last_k0 0 and scale 3, a limit of 0.5 becomes 2.5.
        extents[1] = last_f + (last->extents[1] - last_k0) * last_scale;
        trim = 1;
    }
    return create_pcurve(GCO_CREATE_PCURVE_N, p, npoints, points.data(), knots.data(), first->origin, trim, extents,
                         0, first->rational, 0, first->iges_type, 0);
}

}  // namespace

int crv_seg_to_pcurve(const double *xmat, int head, int coefficients, double t0, double t1, Gco_pcurve **pcurve)
{
    *pcurve = nullptr;
    // The second half word of the head is the number of coefficients per coordinate. A segment of
    // degree n has m = n + 1 of them, and fewer than two give no curve.
    const int m = xmat_half(xmat, 4 * head + 1);
    if (m < 2) return -1;
    std::vector<double> X(static_cast<size_t>(m)), Y(X.size()), Z(X.size());
    for (int i = 0; i < m; ++i) {
        // The coefficients lie in three runs of m values, first X, then Y, then Z. For m = 4 they
        // start at offsets 0, 4 and 8 from coefficients.
        X[static_cast<size_t>(i)] = xmat_real(xmat, coefficients + i);
        Y[static_cast<size_t>(i)] = xmat_real(xmat, coefficients + m + i);
        Z[static_cast<size_t>(i)] = xmat_real(xmat, coefficients + 2 * m + i);
    }
    // The trim flag is taken from the limits as passed in, before their addresses go to
    // poly_segs_to_bezier. The extents below use the values as they are after that call.
    const int trim = t0 > 0 || t1 < 1;
    const int n = m - 1;
    int npoints = 0;
    std::vector<double> points(3 * static_cast<size_t>(m)), knots(2 * static_cast<size_t>(n));
    double origin[3];
    // The knot array is sized for 2n values and the point array for m points, so a result with
    // another point count is refused before the poles are copied.
    if (poly_segs_to_bezier(1, n, X.data(), Y.data(), Z.data(), &t0, &t1, 0, 0, &npoints, points.data(), origin,
                            knots.data()) != 0 ||
        npoints != m)
        return -1;
    std::vector<double> poles(4 * static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) {
        for (int k = 0; k < 3; ++k) poles[4 * static_cast<size_t>(i) + k] = points[3 * static_cast<size_t>(i) + k];
        // The Bezier points have three coordinates, while pcurve poles have four. The weight is 1
        // because the curve is polynomial.
        poles[4 * static_cast<size_t>(i) + 3] = 1;
    }
    const double extents[2] = {t0, t1};
    *pcurve = create_pcurve(GCO_CREATE_PCURVE_N, n, m, poles.data(), knots.data(), origin, trim, extents, 0, 0, 0, 0,
                            0);
    return *pcurve ? 0 : -1;
}

int curve_segs_to_pcurves(const double *xmat, int nseg, int limited, int first, int last, double t0, double t1,
                          Gco_pcurve **pieces, int *count)
{
    const std::vector<int> heads = segment_heads(xmat, nseg);
    for (int i = 0; i < nseg; ++i) {
        double a = 0, b = 1;
        if (limited) {
            // Both limits are exclusive: first = 1 and last = 4 take segments 2 and 3, the former
            // from t0 and the latter up to t1. If a single segment is left, both parameters trim
            // it.
            if (!(first < i && i < last)) continue;
            if (i == first + 1) a = t0;
            if (i + 1 == last) b = t1;
        }
        const int head = heads[static_cast<size_t>(i)];
        // The count goes up after a piece is complete. On failure the pieces already made stay in
        // the array, and curve_to_pcurves frees them.
        if (crv_seg_to_pcurve(xmat, head, head + 1, a, b, &pieces[*count]) != 0) return -1;
        ++*count;
    }
    return 0;
}

int join_tangent_pcurves(Gco_pcurve **pieces, int *count)
{
    const int n = *count;
    if (n < 2) return 0;
    // The distance tolerance is 0.001 divided by the unit factor.
    const double tol = 0.001 / units();
    std::vector<char> joins(static_cast<size_t>(n), 0);
    std::vector<double> ratio(static_cast<size_t>(n), 1.0);
    for (int j = 0; j + 1 < n; ++j) {
        const Gco_pcurve *a = pieces[j], *b = pieces[j + 1];
        if (a->degree != b->degree || a->npoints < 2 || b->npoints < 2) continue;
        double A[3], B[3];
        for (int k = 0; k < 3; ++k) {
            // A is the last leg of the control polygon of one piece, and B is the first leg of the
            // next. The end tangents have their directions.
            A[k] = a->points[4 * (a->npoints - 1) + k] - a->points[4 * (a->npoints - 2) + k];
            B[k] = b->points[4 + k] - b->points[k];
        }
        const double d = std::sqrt(A[0] * A[0] + A[1] * A[1] + A[2] * A[2]);
        const double c = std::sqrt(B[0] * B[0] + B[1] * B[1] + B[2] * B[2]);
        // A zero d would make o zero and the ratio below a division by zero. A first leg within
        // tolerance is too short to give a direction.
        if (!(c > tol) || !(d > 0)) continue;
        const double o = d / (c + d);
        double e = 0;
        for (int k = 0; k < 3; ++k) {
            // This measures how far the shared pole lies from the point that divides the line
            // between its neighbours in the ratio d to c. For A = (2,0,0) and B = (6,0,0), o is
            // 0.25 and the distance 0. For B = (0,6,0) it is about 2.12, so a corner stays.
            const double r = A[k] - o * (A[k] + B[k]);
            e += r * r;
        }
        if (std::sqrt(e) < tol) {
            joins[static_cast<size_t>(j)] = 1;
            // This equals c / d, the next leg over the previous one, which merge_run uses to scale
            // the knots.
            ratio[static_cast<size_t>(j)] = (1 - o) / o;
        }
    }
    // Results are packed towards the front of the same array. Since out does not pass a, no piece
    // is overwritten before it has been read or freed.
    int out = 0;
    for (int a = 0; a < n;) {
        int b = a;
        while (b + 1 < n && joins[static_cast<size_t>(b)]) ++b;
        if (b == a) {
            pieces[out++] = pieces[a];
            ++a;
            continue;
        }
        // The originals are freed only after merge_run has succeeded, as it reads their poles and
        // knots.
        Gco_pcurve *merged = merge_run(pieces, a, b, ratio);
        if (!merged) {
            // The pieces stay apart rather than be lost.
            for (int j = a; j <= b; ++j) pieces[out++] = pieces[j];
        } else {
            for (int j = a; j <= b; ++j) free_pcurve(&pieces[j]);
            pieces[out++] = merged;
        }
        a = b + 1;
    }
    // Slots behind the result may still hold pointers that were moved forward. Clearing them
    // leaves one owner per curve, so the caller can free the whole array.
    for (int j = out; j < n; ++j) pieces[j] = nullptr;
    *count = out;
    return 0;
}

int curve_to_pcurves(const double *xmat, int lmat, int *count, Gco_pcurve ***pieces)
{
    *count = 0;
    *pieces = nullptr;
    if (lmat < SEG_TABLE_SLOT + 1) return -1;
    const int nseg = xmat_half(xmat, 12);
    // This check has to come before the limits and the segments are read, because segment_heads
    // follows the stored lengths without a bound.
    if (crv_seg_table_order(xmat, lmat, nseg, 3, 1) < 2) return -1;
    int first = -1, last = nseg;
    double t0 = 0, t1 = 1;
    const int limited = get_crv_seg_limits(xmat, lmat, nseg, &first, &last, &t0, &t1);
    // Limits in reverse order are no error: the result is zero pieces and a null array.
    if (limited && last < first) return 0;
    // Limits running past the end wrap to the start once at most.
    if (limited && (last > 2 * nseg || first < -1 || first >= nseg)) return -1;
    // A limited range holds last - first - 1 segments, so this leaves spare slots. The calloc
    // zeroes them, which lets the error path free the full room.
    const int room = limited ? last - first + 2 : nseg;
    auto **array = static_cast<Gco_pcurve **>(std::calloc(static_cast<size_t>(room > 0 ? room : 1), sizeof(Gco_pcurve *)));
    if (!array) return -1;
    int made = 0;
    int r = curve_segs_to_pcurves(xmat, nseg, limited, first, last, t0, t1, array, &made);
    // The second pass takes the segments past the end from the start of the curve. With nseg = 5,
    // first = 3 and last = 7, the first pass makes segment 4 from t0, and this one makes segments
    // 0 and 1, the latter ending at t1.
    if (r == 0 && limited && last > nseg) r = curve_segs_to_pcurves(xmat, last - nseg, 1, -1, last - nseg, 0, t1, array, &made);
    if (r == 0) r = join_tangent_pcurves(array, &made);
    if (r != 0) {
        for (int j = 0; j < room; ++j) free_pcurve(&array[j]);
        std::free(array);
        return -1;
    }
    *count = made;
    *pieces = array;
    return 0;
}

int util_chk_ccv(int model, int nbdom, int *counts, int **curves, int **sources, int *changed, int *ier)
{
    *changed = 0;
    // The first pass only counts members, so contours without composite curves return with arrays
    // and counts untouched.
    int total = 0, members = 0;
    for (int d = 0; d < nbdom; ++d) total += counts[d];
    for (int i = 0; i < total; ++i) {
        int type = 0, stype = 0, lmat = 0, layer = 0, show = 0, colour = 0, source = 0;
        const int code = entity_info(model, (*curves)[i], &type, &stype, &lmat, &layer, &show, &colour, &source);
        if (code != 0) {
            print_progress_error("Contour curve processing read error %d\n", code);
            *ier = code;
            return -1;
        }
        if (!is_composite(type)) continue;
        int count = 0;
        get_ccv_curve_count(&model, &(*curves)[i], &count, ier);
        if (*ier != 0 || count < 0) {
            print_progress_error("util_chk_ccv: Contour curve processing error %d\n", *ier);
            return -1;
        }
        members += count;
    }
    if (members == 0) return 0;
    std::vector<int> list, from;
    list.reserve(static_cast<size_t>(members + total));
    from.reserve(list.capacity());
    int at = 0;
    for (int d = 0; d < nbdom; ++d) {
        const size_t before = list.size();
        for (int k = 0; k < counts[d]; ++k, ++at) {
            // Here at runs through the old arrays across the domains, while list and from grow in
            // the same order. Curves 10 and 20, where 20 has members 31, 32 and 33, become 10, 31,
            // 32, 33 with sources 10, 20, 20, 20 and a count of 4.
            const int e = (*curves)[at];
            int type = 0, stype = 0, lmat = 0, layer = 0, show = 0, colour = 0, source = 0;
            entity_info(model, e, &type, &stype, &lmat, &layer, &show, &colour, &source);
            if (!is_composite(type)) {
                list.push_back(e);
                from.push_back((*sources)[at]);
                continue;
            }
            int count = 0;
            get_ccv_curve_count(&model, &e, &count, ier);
            if (*ier != 0 || count < 0) {
                print_progress_error("Contour curve processing error\n");
                return -1;
            }
            int *got = nullptr;
            get_ccv_curves(model, e, &count, &got, ier);
            if (*ier != 0 || !got) {
                std::free(got);
                print_progress_error("Contour curve processing error\n");
                return -1;
            }
            // Members keep the source of the composite curve they replace,
            // so that those of a nested one still name the contour's element.
            for (int m = 0; m < count; ++m) {
                // A member that is itself composite goes in as it stands. It takes another call to
                // open it, and *changed tells that something was replaced.
                list.push_back(got[m]);
                from.push_back((*sources)[at]);
            }
            std::free(got);
        }
        counts[d] = static_cast<int>(list.size() - before);
    }
    auto *new_curves = static_cast<int *>(std::malloc(sizeof(int) * (list.size() + 1)));
    auto *new_sources = static_cast<int *>(std::malloc(sizeof(int) * (list.size() + 1)));
    if (!new_curves || !new_sources) {
        std::free(new_curves);
        std::free(new_sources);
        *ier = CAT_IER_NO_MEMORY;
        return -1;
    }
    std::copy(list.begin(), list.end(), new_curves);
    std::copy(from.begin(), from.end(), new_sources);
    // The caller's arrays are freed and replaced, so they must come from malloc, and the caller
    // has to free the new ones.
    std::free(*curves);
    std::free(*sources);
    *curves = new_curves;
    *sources = new_sources;
    *changed = 1;
    return 0;
}

int read_contour_curves(int model, int nbdom, int *counts, int *curves, int *sources, int *gco_ids,
                        Gco_data *gco_data, int *num_ents, int room, int *ier)
{
    int capacity = 500;
    double *xmat = static_cast<double *>(std::malloc(sizeof(double) * static_cast<size_t>(capacity)));
    if (!xmat) {
        *ier = CAT_IER_NO_MEMORY;
        return -1;
    }
    // The lambda captures xmat by reference, so it frees the buffer as it is after util_dr_data
    // may have exchanged it. Entities already appended stay in gco_data and are counted by
    // num_ents.
    auto fail = [&](int code) {
        std::free(xmat);
        *ier = code;
        return -1;
    };
    int total = 0;
    for (int d = 0; d < nbdom; ++d) total += counts[d];
    int at = 0;
    for (int d = 0; d < nbdom; ++d) {
        if (cat_debug_level == DEBUG_CONTOUR) {
            print_progress_debug("<FEAT> : Contour curves ");
            for (int k = 0; k < counts[d]; ++k) print_progress_continue(" %d", curves[at + k]);
            print_progress_continue(" \n");
            print_progress_debug("<FEAT> : Original ids   ");
            for (int k = 0; k < counts[d]; ++k) print_progress_continue(" %d", sources[at + k]);
            print_progress_continue(" \n");
        }
        int made_in_domain = 0;
        const int listed = counts[d];
        for (int k = 0; k < listed; ++k) {
            const int element = curves[at], source = sources[at];
            int type = 0, stype = 0, lmat = 0, layer = 0, show = 0, colour = 0, csource = 0;
            int code = entity_info(model, element, &type, &stype, &lmat, &layer, &show, &colour, &csource);
            if (code != 0) {
                print_progress_error("ERROR  : in contour curve processing %d", code);
                print_progress_continue("  curve %d\n", element);
                return fail(code);
            }
            code = util_dr_data(model, element, lmat, &xmat, &capacity);
            if (code != 0) {
                print_progress_error("ERROR  : in contour curve access %d", code);
                print_progress_continue("  curve %d\n", element);
                // After this code the buffer must not be freed again, so the pointer is cleared
                // before fail reaches it.
                if (code == CAT_IER_NO_MEMORY) xmat = nullptr;
                return fail(code);
            }
            int made = 0;
            if (type == 3 || type == 203) {
                Gco_pcurve **pieces = nullptr;
                int npieces = 0;
                // On failure curve_to_pcurves leaves a zero count and a null array, so the cleanup
                // below serves both that case and a block without enough room.
                if (curve_to_pcurves(xmat, lmat, &npieces, &pieces) != 0 || *num_ents + npieces > room) {
                    for (int j = 0; j < npieces; ++j) free_pcurve(&pieces[j]);
                    std::free(pieces);
                    print_progress_error("ERROR  : in contour curve read - catia id %d type %d\n", source, type);
                    return fail(-1);
                }
                for (int j = 0; j < npieces; ++j) {
                    Gco_data &slot = gco_data[*num_ents];
                    slot.header = create_entity_header(600, 6, layer, 'm', 'y', 'y', 'g');
                    if (!slot.header) {
                        // Pieces before j already belong to gco_data, so just the rest is freed.
                        for (int i = j; i < npieces; ++i) free_pcurve(&pieces[i]);
                        std::free(pieces);
                        return fail(-1);
                    }
                    slot.entity = pieces[j];
                    slot.he_id = source;
                    // The count is raised once header, entity and id are set, so it covers
                    // complete slots only.
                    ++*num_ents;
                    ++made;
                }
                std::free(pieces);
            } else {
                if (*num_ents + 1 > room ||
                    dr_cat_ent(model, element, xmat, lmat, type, stype, layer, 'g', &gco_data[*num_ents]) != 0) {
                    print_progress_error("ERROR  : in contour curve read - catia id %d type %d\n", source, type);
                    return fail(-1);
                }
                gco_data[*num_ents].he_id = source;
                ++*num_ents;
                made = 1;
            }
            if (made == 0) {
                // Nothing of the curve lies inside its limits.
                for (int j = at; j + 1 < total; ++j) {
                    curves[j] = curves[j + 1];
                    sources[j] = sources[j + 1];
                }
                --total;
                continue;
            }
            if (element != source) {
                // A member of a composite curve was a synthetic element: its
                // deletion is asked for, which the reader cannot carry out.
                int ignored = 0;
                catia_call_unavailable(&model, &element, &ignored);
            }
            // If a curve gave several pieces, the id registered and stored in curves is that of
            // the last one.
            const int id = *num_ents - 1;
            set_gco_id(gco_ids, source, id);
            curves[at] = id;
            if (cat_debug_level == DEBUG_CONTOUR)
                print_progress_debug("<FEAT> : contour curve catia id %d type %d - gco id %d\n", source, type, id);
            made_in_domain += made;
            ++at;
        }
        // The new count is that of the GCO entities made, not of the entries kept in curves: a
        // curve left in three pieces adds 3 here but fills one entry.
        counts[d] = made_in_domain;
    }
    std::free(xmat);
    return 0;
}
