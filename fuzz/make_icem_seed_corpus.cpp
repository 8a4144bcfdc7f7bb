// Writes seed files for the database loader's fuzz target: an empty
// database and the tests' sample database, each in both file forms.
#include <cstdio>
#include <string>

#include "platform/icem/dbasis.h"
#include "platform/icem/dbasis_file.h"
#include "tests/icem/icem_model.h"

static bool put(const std::string &path, const std::string &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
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
    return ok ? 0 : 1;
}
