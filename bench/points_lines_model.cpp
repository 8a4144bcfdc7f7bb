// Writes the conversion benchmark's model (points and lines, half each) in
// a process of its own, so that the benchmark that runs the conversion
// stays small and a run's peak memory is the run's alone.
#include "tests/support/cat_model_builder.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s entity-count model-path\n", argv[0]);
        return 2;
    }
    const int count = std::atoi(argv[1]);
    if (count <= 0) return 2;
    return cat_write_bytes(argv[2], cat_model_file_bytes({cat_points_lines_model(count)})) ? 0 : 1;
}
