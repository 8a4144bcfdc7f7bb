// Builders of small models for the block operation and report tests.
#include "tests/support/block_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Flattens the domains into one edge list with nedges holding their lengths: {{4, 5}, {-6}} gives
// ndom 2, nedges {2, 1} and edgeptr {4, 5, -6}. The direction stays 1 for a negative id too, so
// the sign alone marks a reversed edge. The edgecurve entries stay zeroed.
Gco_face *make_face(int solid, int surfid, const std::vector<std::vector<int>> &domains)
{
    Gco_face *f = static_cast<Gco_face *>(std::calloc(1, sizeof(Gco_face)));
    f->gco_type = GCO_FACE;
    f->solid = solid;
    f->surfid = surfid;
    f->dirn = 1;
    f->ndom = static_cast<int>(domains.size());
    size_t total = 0;
    for (const auto &d : domains) total += d.size();
    // The extra element keeps a face without domains or edges from asking calloc for zero bytes,
    // which may return null.
    f->nedges = static_cast<int *>(std::calloc(domains.size() + 1, sizeof(int)));
    f->edgeptr = static_cast<int *>(std::calloc(total + 1, sizeof(int)));
    f->direction = static_cast<int *>(std::calloc(total + 1, sizeof(int)));
    f->edgecurve = static_cast<Gco_pcurve **>(std::calloc(total + 1, sizeof(Gco_pcurve *)));
    size_t k = 0;
    for (size_t d = 0; d < domains.size(); ++d) {
        f->nedges[d] = static_cast<int>(domains[d].size());
        for (int e : domains[d]) {
            f->direction[k] = 1;
            f->edgeptr[k++] = e;
        }
    }
    return f;
}

// n is passed by address as the face count of the one shell, so it stands for a one-element array.
// The body is returned without being added to a block.
Gco_brep *make_body(const std::vector<int> &faces)
{
    int n = static_cast<int>(faces.size());
    return create_bsolid(GCO_CREATE_BSOLID, 1, 1, &n, faces.data());
}

int add_point(Test_block &b, double x, double y, double z, char usage)
{
    int i = b.add(GCO_POINT, create_point(GCO_CREATE_POINT, x, y, z));
    set_usage(b, i, usage);
    return i;
}

int add_detail(Test_block &b, std::initializer_list<int> members, const char *name)
{
    std::vector<int> ids(members);
    int i = b.add(GCO_DETAIL, create_detail(GCO_CREATE_DETAIL, static_cast<int>(ids.size()), ids.data()));
    // The name is attached by record index, so the detail has to be in the block first.
    if (name) set_name(b, i, name);
    return i;
}

int add_ditto(Test_block &b, int detail, double scale, const double translation[3], char usage)
{
    // Three unscaled matrix rows, then the translation in elements 9 to 11; scale goes to
    // create_ditto on its own.
    const double twelve[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, translation[0], translation[1], translation[2]};
    int i = b.add(GCO_DITTO, create_ditto(GCO_CREATE_DITTO, detail, scale, twelve));
    set_usage(b, i, usage);
    return i;
}

void set_usage(Test_block &b, int index, char usage)
{
    b.data()[index].header->usage = usage;
}

int add_hatched_detail_placed_twice(Test_block &b)
{
    int hatch = b.add(GCO_XHATCH, create_xhatch(0));
    set_usage(b, hatch, 'g');
    int detail = add_detail(b, {hatch}, "HATCHED");
    const double zero[3] = {0, 0, 0};
    add_ditto(b, detail, 1.0, zero);
    add_ditto(b, detail, 1.0, zero);
    return detail;
}

void set_name(Test_block &b, int index, const char *name)
{
    EXPECT_EQ(add_tag_attribute(b.data(), index, name), 0);
}

const Gco_point *point_at(Gco_data *gco_data, int index)
{
    const Gco_data &r = gco_data[index];
    EXPECT_TRUE(r.header && r.header->entity_type == GCO_POINT && r.entity) << "record " << index;
    return static_cast<const Gco_point *>(r.entity);
}
