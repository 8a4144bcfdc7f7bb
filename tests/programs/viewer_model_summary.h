// What a round trip through the viewer programs must keep of a model, read
// from a viewer file: per entity its type, layer, name and colour and its
// geometry's values in order. Shared by the whole-program tests of the
// programs that hand models through viewer files.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gco/gco.h"
#include "gcofile/gcofile.h"

namespace viewer_summary {

struct Read_model {
    GCO_block_struct block{nullptr, 0, 0, 0};
    explicit Read_model(const std::string &path) { EXPECT_GT(read_gco_file(path.c_str(), &block), 0) << path; }
    ~Read_model() { free_gco_block(&block); }
};

// The values that must survive: per entity its type, layer, name and colour
// and its geometry's doubles, in order.
struct Entity_summary {
    int type;
    int layer;
    std::string name;
    int colour;
    std::vector<double> values;
};

inline std::vector<Entity_summary> summarise(const std::string &path)
{
    Read_model m(path);
    std::vector<Entity_summary> out;
    for (int i = 1; i < m.block.num_ents; ++i) {  // entity 0 is the design, named after the file
        Gco_data &r = m.block.gco_data[i];
        Entity_summary e{r.header->entity_type, r.header->layer_number, "", -1, {}};
        char name[128] = "";
        if (copy_tag_attribute(m.block.gco_data, i, name, sizeof name) == 0) e.name = name;
        int first = 0, packed = -1;
        if (get_colour_attribute(m.block.gco_data, i, &first, &packed) == 0) e.colour = packed;
        switch (e.type) {
        case GCO_POINT: {
            auto p = static_cast<Gco_point *>(r.entity);
            e.values = {p->x, p->y, p->z};
            break;
        }
        case GCO_CONIC: {
            auto c = static_cast<Gco_conic *>(r.entity);
            e.values = {c->vertex.x, c->vertex.y, c->vertex.z, c->hmajor, c->hminor, c->start_angle, c->end_angle};
            for (int k = 0; k < 9; ++k) e.values.push_back(c->orient[k / 3][k % 3]);
            break;
        }
        case GCO_STRING: {
            auto s = static_cast<Gco_string *>(r.entity);
            for (int k = 0; k < 3 * s->sections[0].npoints; ++k) e.values.push_back(s->sections[0].points[k]);
            break;
        }
        case GCO_PCURVE: {
            auto c = static_cast<Gco_pcurve *>(r.entity);
            for (int k = 0; k < 4 * c->npoints; ++k) e.values.push_back(c->points[k]);
            break;
        }
        case GCO_PSURFACE: {
            auto s = static_cast<Gco_psurface *>(r.entity);
            for (int j = 0; j < s->nrows; ++j)
                for (int k = 0; k < 4 * s->ncols; ++k) e.values.push_back(s->rows[j][k]);
            break;
        }
        default: break;
        }
        out.push_back(e);
    }
    return out;
}

inline void expect_same_models(const std::vector<Entity_summary> &a, const std::vector<Entity_summary> &b, double tolerance)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a[i].type, b[i].type);
        EXPECT_EQ(a[i].layer, b[i].layer);
        EXPECT_EQ(a[i].name, b[i].name);
        EXPECT_EQ(a[i].colour, b[i].colour);
        ASSERT_EQ(a[i].values.size(), b[i].values.size());
        for (size_t k = 0; k < a[i].values.size(); ++k) {
            if (tolerance == 0.0) EXPECT_EQ(a[i].values[k], b[i].values[k]);
            else EXPECT_NEAR(a[i].values[k], b[i].values[k], tolerance * std::fabs(a[i].values[k]));
        }
    }
}


}  // namespace viewer_summary
