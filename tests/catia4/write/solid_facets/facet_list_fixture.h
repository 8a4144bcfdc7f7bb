// Test support for the solid facetting: a facet list that frees itself,
// filled from plain points and loops, and a fixture with a progress file.
#pragma once

#include "brep/facet.h"
#include "catia4/write/solid_facets/solid_facets.h"
#include "catia4/write/write_options.h"
#include "tests/support/progress_fixture.h"

#include <string>
#include <vector>

struct Test_facet_list {
    Facet_point_set set{};
    explicit Test_facet_list(const std::vector<double> &points, int growth = 4)
    {
        const int n = static_cast<int>(points.size() / 3);
        alloc_facet_points(&set, n, 1, growth);
        for (int k = 0; k < n; ++k)
            for (int c = 0; c < 3; ++c) set.points[k].xyz[c] = points[3 * k + c];
        set.npoints = n;
    }
    ~Test_facet_list() { free_facet_point_set(&set); }
    Test_facet_list(const Test_facet_list &) = delete;
    Test_facet_list &operator=(const Test_facet_list &) = delete;
    // One-loop triangles through the builder, so that normals are CATIA's.
    void triangles(const std::vector<std::vector<int>> &loops)
    {
        for (const auto &t : loops) add_triangle_facet(&set, t[0], t[1], t[2], 1);
    }
    std::vector<int> loop(int facet) const
    {
        const Facet_record &f = set.facets[facet];
        return std::vector<int>(f.loops + 1, f.loops + 1 + f.loops[0]);
    }
};

class Solid_facet_test : public Progress_fixture {
protected:
    void SetUp() override
    {
        Progress_fixture::SetUp();
        open_progress("solid_facets.txt", false);
        set_catia_write_option_defaults();
    }
    bool said(const std::string &text) const { return progress_text().find(text) != std::string::npos; }
};
