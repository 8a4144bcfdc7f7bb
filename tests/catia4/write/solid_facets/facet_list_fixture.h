// Test support for the solid facetting: a facet list that frees itself,
// filled from plain points and loops, and a fixture with a progress file.
#pragma once

#include "brep/facet.h"
#include "catia4/write/solid_facets/solid_facets.h"
#include "catia4/write/write_options.h"
#include "gco/gco.h"
#include "geometry/surface_eval.h"
#include "tests/support/progress_fixture.h"

#include <cstdlib>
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

// Edge records of one face (block 0) from point ids: loops of edges, each
// edge its point ids in loop order; the (u, v) of a point are its x and y
// (the surface, when given, then moves every point onto itself at them).
struct Face_records {
    std::vector<Ogl_edge_record> edges;
    Ogl_surface_block block{};
    std::vector<int> loop_edges, list;
    Face_records(Facet_point_set &points, const std::vector<std::vector<std::vector<int>>> &loops,
                 Gco_data *gco_data = nullptr, int surface = -1)
    {
        std::vector<double> uv(2 * static_cast<size_t>(points.npoints));
        for (int k = 0; k < points.npoints; ++k) {
            uv[2 * k] = points.points[k].xyz[0];
            uv[2 * k + 1] = points.points[k].xyz[1];
        }
        for (const auto &loop : loops) {
            loop_edges.push_back(static_cast<int>(loop.size()));
            for (const auto &ids : loop) {
                Ogl_edge_record e{};
                const int n = static_cast<int>(ids.size());
                e.npoints = n;
                e.point_ids = static_cast<int *>(std::malloc(sizeof(int) * n));
                e.uv = static_cast<double *>(std::calloc(4 * n, sizeof(double)));
                for (int k = 0; k < n; ++k) {
                    e.point_ids[k] = ids[k];
                    e.uv[2 * k] = uv[2 * ids[k]];
                    e.uv[2 * k + 1] = uv[2 * ids[k] + 1];
                }
                e.block[0] = 0;
                e.block[1] = -1;
                e.face[0] = e.face[1] = -1;
                e.range[0][0] = 0.0;
                e.range[0][1] = 1.0;
                edges.push_back(e);
            }
        }
        const int n = static_cast<int>(edges.size());
        for (int q = 0; q < n; ++q) list.push_back(surface >= 0 ? surface : 100 + q);
        for (int q = 0; q < n; ++q) list.push_back(q);
        block.surface = surface;
        block.surface_type = GCO_PSURFACE;
        block.direction = 1;
        block.nloops = static_cast<int>(loops.size());
        block.loop_edges = loop_edges.data();
        block.edges = list.data();
        if (gco_data && surface >= 0)
            for (int k = 0; k < points.npoints; ++k) eval_surface_points(gco_data, surface, 1, &uv[2 * k], points.points[k].xyz);
    }
    ~Face_records()
    {
        for (Ogl_edge_record &e : edges) {
            std::free(e.point_ids);
            std::free(e.uv);
        }
    }
    Face_records(const Face_records &) = delete;
    Face_records &operator=(const Face_records &) = delete;
};
