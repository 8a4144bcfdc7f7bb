// The facet buffer a faceted solid is packed into (16-bit values and
// doubles in host order: point and facet counts, the points, then per facet
// a head of 16 halves - signed loop count, 1, 0, 0, the normal - and its
// loops, each a count and that many point or edge numbers, padded to whole
// words), and the walk over its facets that the solid's writers share.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

constexpr int FACET_HEAD_HALVES = 16;

inline int16_t facet_half(const uint8_t *buffer, long k)
{
    int16_t h;
    std::memcpy(&h, buffer + 2 * k, 2);
    return h;
}

// f(facet number, half of its head, loop count as stored, half past its
// loops) for every facet in order.
template <typename F> void walk_facets(const uint8_t *buffer, F f)
{
    const int npts = uint16_t(facet_half(buffer, 0)), nfac = uint16_t(facet_half(buffer, 1));
    long k = 12L * npts + 4;
    for (int i = 0; i < nfac; ++i) {
        const int count = facet_half(buffer, k);
        long at = k + FACET_HEAD_HALVES;
        for (int l = 0; l < std::abs(count); ++l) at += 1 + uint16_t(facet_half(buffer, at));
        f(i, k, count, at);
        k += (at - k + 3) / 4 * 4;
    }
}
