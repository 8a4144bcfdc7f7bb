// The database file: both forms load back unchanged, damaged files are
// refused, saves are atomic and the programs recognise the files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/icem/dbasis.h"
#include "platform/icem/dbasis_file.h"
#include "runtime/frame.h"
#include "tests/icem/icem_model.h"
#include "tests/support/program_runner.h"

namespace {

DbasisMApplication make_app()
{
    return DbasisMApplication(nullptr, DbasisAllocationScheme(0), "morvelt", "Korvale", "27.0.001", nullptr, nullptr);
}

std::vector<std::string> list_dir(const std::string &dir)
{
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

// Writes a sample database to path in one form; returns its ASCII image
// taken just before the save.
std::string save_sample(const std::string &path, bool ascii)
{
    DbasisMApplication app = make_app();
    DbasisDatabase *db = app.open_database(nullptr, nullptr, path.c_str(), 1, nullptr);
    EXPECT_NE(db, nullptr);
    build_sample_database(db);
    std::string image = image_of(*db, true);
    DbasisErrorDescription err;
    EXPECT_TRUE(app.save_and_close_database(&err, db, true, true, ascii, nullptr, nullptr, false)) << err.get_message();
    return image;
}

bool loads(const std::string &bytes)
{
    std::string msg;
    return dbasis_parse(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), msg) != nullptr;
}

}  // namespace

TEST(IcemFile, BothFormsLoadBackWithEveryEntityUnchanged)
{
    Scratch_dir dir("icem_roundtrip");
    const std::string ascii_path = dir.file("model_a"), binary_path = dir.file("model_b");
    std::string image = save_sample(ascii_path, true);
    EXPECT_EQ(save_sample(binary_path, false), image);
    // The ASCII file is the image itself.
    EXPECT_EQ(read_file(ascii_path), image);
    EXPECT_EQ(read_file(binary_path).substr(0, 10), "//_0xKSDB\n");

    for (const std::string &path : {ascii_path, binary_path}) {
        DbasisApplication reader(nullptr, DbasisAllocationScheme(0), nullptr, nullptr, nullptr, nullptr);
        DbasisErrorDescription err;
        DbasisFileInfo info;
        ASSERT_TRUE(DbasisApplication::get_db_info(nullptr, path.c_str(), info)) << path;
        EXPECT_EQ(info.ascii, path == ascii_path ? 1 : 0);
        DbasisDatabase *db = reader.open_database(&err, path.c_str(), nullptr, 1, nullptr);
        ASSERT_NE(db, nullptr) << err.get_message();
        // Everything, field by field: the ASCII image of the loaded database
        // is the one of the database that was saved (ASCII -> load -> ASCII
        // is byte-identical).
        EXPECT_EQ(image_of(*db, true), image) << path;
        // Doubles read back from text are the same bits: the binary image of
        // the database loaded from ASCII is the binary file.
        EXPECT_EQ(image_of(*db, false), read_file(binary_path)) << path;

        // A few values as a reader sees them.
        IcArray<DbasisRelPtr> top, sub;
        DbasisGroup::cast(db->get_top_level_group()).get_members(0, top, false);
        DbasisGroup g = DbasisGroup::cast(top[0]);
        ASSERT_FALSE(g.is_null());
        EXPECT_STREQ(g.get_name(), "Wing \"A\"\n\xc3\xa9");
        g.get_members(0, sub, false);
        EXPECT_STREQ(DbasisEntity::cast(sub[0]).get_name(), "P1");
        EXPECT_EQ(DbasisEntity::cast(sub[0]).get_layer_number(), 7);
        EXPECT_EQ(DbasisPoint::cast(sub[0]).get_position_ptr()[2], 1e-300);
        DbasisDisplayGroupPar gp = DbasisDisplayGroupPar::cast(g.get_display_parameter(0));
        DbasisDefDataDisplayGroupPar gdata;
        gp.get_parameter_data(gdata);
        IcDaGaSet set;
        IcDaGaDbasisMap::map_attribute(gp.get_version(), gdata, set);
        EXPECT_EQ(set.get_surface_attrib()->get_shading().get_material(), 2);

        DbasisMaterialTable table = DbasisMaterialTable::cast(db->get_active_material_table());
        EXPECT_STREQ(table.get_name(), "material_table");
        EXPECT_STREQ(DbasisEntity::cast(table.get_material(1)).get_name(), "Red");
        EXPECT_TRUE(table.get_material(3).is_null());
        DbasisDefDataMaterial m;
        DbasisDefDataMaterialTextures t;
        DbasisMaterial::cast(table.get_material(2)).get_material_data(m, t);
        EXPECT_EQ(m.diffuse[0], 1 / 255.0);
        EXPECT_EQ(m.transparency, 0.25);

        // The composite's attributes: a tolerance and a dormant angle.
        DbasisEntity comp = DbasisEntity::cast(sub[5]);
        IcArray<DbasisRelPtr> doubles;
        ASSERT_EQ(comp.get_attribs(doubles, 110), 2);
        EXPECT_EQ(DbasisDoubleAttrib::cast(doubles[0]).get_value(), 0.0254);
        EXPECT_FALSE(DbasisEntity::cast(doubles[0]).is_dormant());
        EXPECT_EQ(DbasisDoubleAttrib::cast(doubles[1]).get_type_identifier(), 5);
        EXPECT_TRUE(DbasisEntity::cast(doubles[1]).is_dormant());
    }
    // Neither save left a temporary file behind.
    EXPECT_EQ(list_dir(dir.path).size(), 2u);
}

// A database far larger than the chunks a binary save hands to the file:
// the file is the one-buffer image byte for byte, checksum included.
TEST(IcemFile, LargeBinarySaveIsTheWholeImageByteForByte)
{
    Scratch_dir dir("icem_large_save");
    const std::string path = dir.file("model");
    DbasisMApplication app = make_app();
    DbasisDatabase *db = app.open_database(nullptr, nullptr, path.c_str(), 1, nullptr);
    ASSERT_NE(db, nullptr);
    DbasisEntry entry;
    entry.set_db(db);
    DbasisErrorDescription err;
    for (int i = 0; i < 40000; ++i) {
        const double p[3] = {i * 0.5, -i * 0.25, 1.0 / (i + 1)}, v[3] = {1, 2, 3};
        DbasisRelPtr e = (i % 2) ? DbasisM::create_lincrv(entry, &err, p, v) : DbasisM::create_point(entry, &err, p);
        ASSERT_FALSE(e.is_null()) << err.get_message();
        DbasisM::change_name(&err, e, ("entity " + std::to_string(i)).c_str(), true);
    }
    const std::string image = image_of(*db, false);
    ASSERT_GT(image.size(), 3u << 20);
    ASSERT_TRUE(app.save_and_close_database(&err, db, true, true, false, nullptr, nullptr, false)) << err.get_message();
    const std::string file = read_file(path);
    EXPECT_EQ(file.size(), image.size());
    EXPECT_TRUE(file == image);
    EXPECT_TRUE(loads(file));
}

// The checksum against the bitwise form of the polynomial, for every length
// around the sixteen-byte steps and every alignment of the start, and the
// standard check value.
TEST(IcemFile, ChecksumIsTheBitwiseCrcForEveryLengthAndAlignment)
{
    auto bitwise = [](const unsigned char *p, size_t n) {
        unsigned c = 0xffffffffu;
        for (size_t i = 0; i < n; ++i) {
            c ^= p[i];
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
        }
        return c ^ 0xffffffffu;
    };
    EXPECT_EQ(dbasis_crc32(reinterpret_cast<const unsigned char *>("123456789"), 9), 0xcbf43926u);
    EXPECT_EQ(dbasis_crc32(nullptr, 0), 0u);
    std::vector<unsigned char> bytes(4096 + 64);
    unsigned seed = 12345;
    for (unsigned char &b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<unsigned char>(seed >> 16);
    }
    for (size_t offset = 0; offset < 16; ++offset)
        for (size_t n = 0; n <= 70; ++n)
            ASSERT_EQ(dbasis_crc32(bytes.data() + offset, n), bitwise(bytes.data() + offset, n)) << offset << " " << n;
    EXPECT_EQ(dbasis_crc32(bytes.data() + 3, 4096), bitwise(bytes.data() + 3, 4096));
}

TEST(IcemFile, BothFormsAreRecognisedAsIcemSurfDatabases)
{
    Scratch_dir dir("icem_sniff");
    save_sample(dir.file("sniff_a"), true);
    save_sample(dir.file("sniff_b"), false);
    EXPECT_EQ(get_cad_file_type(dir.file("sniff_a").c_str()), CAD_FILE_ICEM_SURF);
    EXPECT_EQ(get_cad_file_type(dir.file("sniff_b").c_str()), CAD_FILE_ICEM_SURF);
}

TEST(IcemFile, TruncatedOrBitFlippedFilesAreRefused)
{
    // A small database, so that every cut and every bit can be tried.
    {
        DbasisMApplication app = make_app();
        Scratch_dir dir("icem_damage");
        DbasisDatabase *d = app.open_database(nullptr, nullptr, dir.file("x").c_str(), 1, nullptr);
        DbasisEntry e;
        e.set_db(d);
        const double p[3] = {1, 2, 3}, v[3] = {0, 0, 1};
        DbasisM::change_name(nullptr, DbasisM::create_point(e, nullptr, p), "pt", true);
        DbasisM::create_lincrv(e, nullptr, p, v);
        for (bool ascii : {true, false}) {
            std::string bytes = image_of(*d, ascii);
            ASSERT_TRUE(loads(bytes));
            for (size_t n = 0; n < bytes.size(); n++) EXPECT_FALSE(loads(bytes.substr(0, n))) << ascii << " cut " << n;
            for (size_t i = 0; i < bytes.size(); i++) {
                for (int b = 0; b < 8; b++) {
                    std::string flipped = bytes;
                    flipped[i] = static_cast<char>(flipped[i] ^ (1 << b));
                    EXPECT_FALSE(loads(flipped)) << ascii << " byte " << i << " bit " << b;
                }
            }
        }
    }
}

TEST(IcemFile, LoaderRefusesInconsistentContentBehindAValidChecksum)
{
    // Damage that a checksum cannot see: a file rewritten by someone else
    // with a fresh checksum. Each case edits the ASCII image of a small
    // database and re-seals it.
    DbasisMApplication app = make_app();
    Scratch_dir dir("icem_content");
    DbasisDatabase *d = app.open_database(nullptr, nullptr, dir.file("x").c_str(), 1, nullptr);
    DbasisEntry e;
    e.set_db(d);
    const double p[3] = {1, 2, 3};
    DbasisRelPtr g = DbasisM::create_group(e, nullptr, 0, 0, 0);
    e.set_group(g);
    DbasisM::create_point(e, nullptr, p);
    std::string base = image_of(*d, true);
    auto reseal = [](std::string body) {
        body = body.substr(0, body.rfind("end "));
        char crc[16];
        std::snprintf(crc, sizeof crc, "%08x", dbasis_crc32(reinterpret_cast<const unsigned char *>(body.data()), body.size()));
        return body + "end " + crc + "\n";
    };
    ASSERT_TRUE(loads(reseal(base)));
    struct Case { const char *from, *to, *why; };
    const Case cases[] = {
        {"entity 3 10 layer 0 owner 2", "entity 3 10 layer 0 owner 1", "point claims another group"},
        {"entity 2 1 layer 0 owner 1", "entity 2 1 layer 0 owner 3", "group owned by a point"},
        {"entity 2 1 layer 0 owner 1", "entity 2 1 layer 0 owner 2", "group owning itself"},
        {"refs 1 3", "refs 1 4", "member beyond the last entity"},
        {"refs 1 3", "refs 2 3 3", "member listed twice"},
        {"reals 3 1 2 3", "reals 2 1 2", "point with two values"},
        {"reals 3 1 2 3", "reals 3 1 2 nan", "value not finite"},
        {"entities 3", "entities 4", "entity count too high"},
        {"entity 3 10", "entity 4 10", "entity out of sequence"},
        {"entity 3 10", "entity 3 99", "unknown type"},
        {"top 1", "top 2", "top group owned by another"},
        {"materials 0", "materials 3", "active material table not a table"},
        {"colors 0", "colors 3", "active colour table not a table"},
        {"//_ICEM_SURF 2", "//_ICEM_SURF 3", "unknown version"},
    };
    for (const Case &c : cases) {
        std::string edited = base;
        size_t at = edited.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.why;
        edited.replace(at, std::strlen(c.from), c.to);
        EXPECT_FALSE(loads(reseal(edited))) << c.why;
    }
    // A file of the first version, written before colour tables were kept,
    // still loads.
    std::string first = base;
    first.replace(first.find("//_ICEM_SURF 2"), 14, "//_ICEM_SURF 1");
    const size_t colours = first.find(" colors 0");
    ASSERT_NE(colours, std::string::npos);
    first.erase(colours, 9);
    EXPECT_TRUE(loads(reseal(first)));
}

TEST(IcemFile, SaveIntoMissingDirectoryFailsAndLeavesNoFile)
{
    Scratch_dir dir("icem_missing_dir");
    std::string path = dir.file("no_such_dir/model");
    DbasisMApplication app = make_app();
    DbasisDatabase *db = app.open_database(nullptr, nullptr, path.c_str(), 1, nullptr);
    ASSERT_NE(db, nullptr);
    build_sample_database(db);
    DbasisErrorDescription err;
    EXPECT_FALSE(app.save_and_close_database(&err, db, true, true, true, nullptr, nullptr, false));
    EXPECT_TRUE(err.is_error());
    EXPECT_NE(std::string(err.get_message()).find("Unable to create database file"), std::string::npos)
        << err.get_message();
    EXPECT_TRUE(list_dir(dir.path).empty());
}

TEST(IcemFile, RefusedSaveLeavesExistingTargetUntouched)
{
    Scratch_dir dir("icem_keep_target");
    std::string path = dir.file("model");
    write_file(path, "precious");
    // The target exists but is no database: opening it fails.
    DbasisMApplication app = make_app();
    DbasisErrorDescription err;
    EXPECT_EQ(app.open_database(&err, nullptr, path.c_str(), 1, nullptr), nullptr);
    EXPECT_TRUE(err.is_error());
    // A database opened elsewhere and saved without overwrite is refused.
    std::string other = dir.file("other");
    DbasisDatabase *db = app.open_database(nullptr, nullptr, other.c_str(), 1, nullptr);
    db->path = path;
    EXPECT_FALSE(app.save_and_close_database(&err, db, false, true, false, nullptr, nullptr, false));
    EXPECT_EQ(read_file(path), "precious");
    EXPECT_EQ(list_dir(dir.path).size(), 1u);
}
