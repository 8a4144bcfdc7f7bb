// Test support for the block operations and the post-read reports: small
// builders of topology, details, dittos and attributes on a Test_block, so
// that a test states its model in a few lines.
#pragma once

#include <initializer_list>
#include <vector>

#include "gco/gco.h"
#include "tests/support/gco_records.h"

// A face record data as the reader leaves it: one entry per domain, each the
// list of its edge ids (negative for reversed). The arrays are malloc'ed so
// that free_face releases them.
Gco_face *make_face(int solid, int surfid, const std::vector<std::vector<int>> &domains);
// A body with one shell of the given faces.
Gco_brep *make_body(const std::vector<int> &faces);

int add_point(Test_block &b, double x, double y, double z, char usage = 'n');
int add_detail(Test_block &b, std::initializer_list<int> members, const char *name = nullptr);
// A ditto of the detail with identity matrix times scale and a translation.
int add_ditto(Test_block &b, int detail, double scale, const double translation[3], char usage = 'n');
void set_usage(Test_block &b, int index, char usage);
// A detail holding one cross hatch (which detail copies refuse), placed by
// two standalone dittos at the origin; the detail's id.
int add_hatched_detail_placed_twice(Test_block &b);
void set_name(Test_block &b, int index, const char *name);
// The point data of record index (fails the test when it is not a point).
const Gco_point *point_at(Gco_data *gco_data, int index);
