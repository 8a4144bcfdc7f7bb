// Writes seed files for the database loader's and the read leg's fuzz
// targets: an empty database, the tests' sample database, and a database of
// what the read leg's harder paths take (a seam face, a face on a surface
// with a collapsed side, trimmed and kinked edges, an inner loop, shells
// with attributes, scans by vertex and by edge references, polygons of
// every type and a composite curve), each in both file forms.
#include <cstdio>
#include <string>

#include "platform/icem/dbasis.h"
#include "platform/icem/dbasis_file.h"
#include "tests/icem/icem_model.h"
#include "tests/rerere/read/db_builder.h"

static bool put(const std::string &path, const std::string &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

static void build_read_leg_database(Rerere_db_builder &b)
{
    using B = Rerere_db_builder;
    b.face(B::tube_face(), "tube");
    B::Face_def apex = B::planar_face(0, 0, 4, 2);
    for (int k : {6, 9}) apex.poles[k] = apex.poles[k + 1] = 2.0;
    b.face(apex, "apex");
    B::Face_def holed = B::planar_face(10, 0, 14, 4);
    B::Uv_curve trimmed = B::uv_line(0, 0, 1, 0);
    trimmed.range = {0.25, 0.75};
    trimmed.reversed = true;
    holed.loops.push_back({B::uv_line(0.25, 0.25, 0.25, 0.75), B::uv_line(0.25, 0.75, 0.75, 0.75),
                           B::uv_line(0.75, 0.75, 0.25, 0.25), trimmed});
    B::Uv_curve kink;
    kink.degree = 3;
    kink.poles = {0, 0, 0.2, 0, 0.4, 0, 0.5, 0, 0.5, 0.1, 0.5, 0.1, 1, 0};
    kink.mults = {4, 3, 4};
    kink.knots = {0, 0.5, 1};
    holed.loops[0][0] = kink;
    b.export_attribute(b.face(holed, "holed"), "body_1");
    const DbasisRelPtr box = b.shell(B::grid_box_faces(1), 0.01, "box");
    b.double_attribute(box, 0.1, 5, true);
    b.double_attribute(box, 0.2, 5);
    b.export_attribute(box, "NX");
    b.shell({B::planar_face(0, 20, 1, 21)}, 0.0, "skin");
    const double square[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    b.scan(0, 3, std::vector<double>(square, square + 12), {}, {1, 2, 3, 1, 3, 4});
    b.scan(1, 3, std::vector<double>(square, square + 12), {1, 2, 2, 3, 3, 1}, {1, 2, 3});
    const int record[5] = {3, 4, 6, 7, 3};  // doubles per point by type
    for (int type = 1; type <= 5; ++type) {
        std::vector<double> values;
        for (int i = 0; i < 3 * record[type - 1]; ++i) values.push_back(0.5 * i + type);
        b.polygon_of_type(type, values);
    }
    const double o[3] = {0, 0, 0}, x[3] = {1, 0, 0}, p1[3] = {1, 0, 0}, y[3] = {-1, 1, 0}, p2[3] = {0, 1, 0},
                 back[3] = {0, -1, 0};
    b.composite_curve({b.line(o, x), b.line(p1, y), b.line(p2, back)}, "triangle");
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: icem_seed_corpus DIRECTORY\n");
        return 2;
    }
    std::string dir = argv[1];
    DbasisMApplication app(nullptr, DbasisAllocationScheme(0), "morvelt", "K", "27.0.001", nullptr, nullptr);
    DbasisDatabase *db = app.open_database(nullptr, nullptr, (dir + "/unused").c_str(), 1, nullptr);
    bool ok = put(dir + "/empty_ascii", dbasis_serialise(*db, true)) && put(dir + "/empty_binary", dbasis_serialise(*db, false));
    build_sample_database(db);
    ok = ok && put(dir + "/sample_ascii", dbasis_serialise(*db, true)) &&
         put(dir + "/sample_binary", dbasis_serialise(*db, false));
    Rerere_db_builder read_leg;
    build_read_leg_database(read_leg);
    ok = ok && put(dir + "/read_leg_ascii", dbasis_serialise(*read_leg.db(), true)) &&
         put(dir + "/read_leg_binary", dbasis_serialise(*read_leg.db(), false));
    return ok ? 0 : 1;
}
