// Writes a conversion benchmark's model in a process of its own, so that
// the benchmark that runs the conversion stays small and a run's peak memory
// is the run's alone: points and lines (half each), cubic spline curves or
// bicubic spline surfaces, count elements in one workspace.
#include "tests/support/cat_model_builder.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A cubic Bezier curve as a NURBS curve, moved a little with k so that no
// two are alike.
Cat_nurbs_curve spline_curve(int k)
{
    const double x = std::fmod(k * 0.37, 1000.0), y = std::fmod(k * 0.11, 500.0), z = 0.01 * (k % 100);
    Cat_nurbs_curve c;
    c.degree = 3;
    c.rational = 0;
    c.poles = {{x, y, z}, {x + 1.0, y + 2.0, z}, {x + 3.0, y - 1.0, z + 0.5}, {x + 4.0, y + 1.0, z + 1.0}};
    c.weights = {1, 1, 1, 1};
    c.mults = {4, 4};
    c.knots = {0, 1};
    return c;
}

// A bicubic Bezier patch as a NURBS surface over a unit square moved with k.
Cat_nurbs_surface spline_surface(int k)
{
    const double x = std::fmod(k * 0.37, 1000.0), y = std::fmod(k * 0.11, 500.0), z = 0.01 * (k % 100);
    Cat_nurbs_surface s;
    s.degree_u = s.degree_v = 3;
    s.nu = s.nv = 4;
    s.rational = 0;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            s.poles.push_back({x + i / 3.0, y + j / 3.0, z + 0.2 * ((i + j) % 3) - 0.1 * (i * j % 2)});
    s.weights.assign(16, 1.0);
    s.umults = s.vmults = {4, 4};
    s.uknots = s.vknots = {0, 1};
    return s;
}

Cat_model_image freeform_model(int count, bool surfaces)
{
    Cat_model_image m = cat_new_model(surfaces ? "KS SURFACES" : "KS SPLINES", 0);
    std::vector<int> members;
    members.reserve(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        const std::string number = std::to_string(k + 1);
        const Cat_elem_ref e = surfaces ? cat_add_nurbs_surface_element(m, spline_surface(k), "SURFACE." + number)
                                        : cat_add_nurbs_curve_element(m, spline_curve(k), "CURVE." + number);
        cat_set_index_layer(m, e.index, 1 + k % 7);
        cat_set_index_graphics(m, e.index, 0xC6, 0x05);
        members.push_back(e.index);
    }
    cat_set_master_workspace(m, cat_add_workspace(m, {members}));
    return m;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s entity-count model-path [points_lines|splines|surfaces]\n", argv[0]);
        return 2;
    }
    const int count = std::atoi(argv[1]);
    const char *kind = argc == 4 ? argv[3] : "points_lines";
    if (count <= 0) return 2;
    Cat_model_image model;
    if (std::strcmp(kind, "points_lines") == 0) model = cat_points_lines_model(count);
    else if (std::strcmp(kind, "splines") == 0) model = freeform_model(count, false);
    else if (std::strcmp(kind, "surfaces") == 0) model = freeform_model(count, true);
    else return 2;
    return cat_write_bytes(argv[2], cat_model_file_bytes({model})) ? 0 : 1;
}
