// Reproducible random inputs for the kernel benchmarks, so that two
// benchmarks given the same seed measure the same parameters.
#pragma once

#include <random>
#include <vector>

// count values spread uniformly over lo .. hi from the given seed.
inline std::vector<double> bench_uniform(int count, double lo, double hi, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> u(lo, hi);
    std::vector<double> v(count);
    for (double &x : v) x = u(random);
    return v;
}
