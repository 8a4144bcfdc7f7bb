// A work array of doubles for the evaluators: on the stack up to N entries,
// from the heap only beyond that, so that evaluation of ordinary curves and
// surfaces never allocates. data is null when a heap block was needed and
// could not be had; callers test it.
#pragma once

#include <cstddef>
#include <cstdlib>

template <std::size_t N>
struct Work_array {
    double stack[N];
    double *heap = nullptr;
    double *data = stack;

    explicit Work_array(std::size_t count)
    {
        if (count > N) {
            heap = static_cast<double *>(std::malloc(count * sizeof(double)));
            data = heap;
        }
    }
    ~Work_array()
    {
        if (heap) std::free(heap);
    }
    Work_array(const Work_array &) = delete;
    Work_array &operator=(const Work_array &) = delete;
};
